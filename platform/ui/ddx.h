// Stands in for MFC's dialog data exchange: CDataExchange and the DDX_ and
// DDV_ routines that move member values to controls (bSaveAndValidate false)
// and back (true). Number fields are checked when read: a text that is not a
// number shows the framework's message and fails the exchange, so that the
// dialog stays open with the focus on that control. Numbers are written and
// read in the C locale.
#pragma once

#include "platform/mfc/cstring.h"
#include "platform/ui/cwnd.h"

class CDataExchange {
 public:
  CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate);

  BOOL m_bSaveAndValidate;
  CWnd* m_pDlgWnd;

  // Notes the control that the next exchange and check concern; the control's
  // window (null when the dialog has no such control).
  CWnd* PrepareCtrl(int nIDC);
  CWnd* PrepareEditCtrl(int nIDC);
  // Ends the exchange after a failed check: focuses the last prepared control
  // and throws CUserException (caught by UpdateData).
  [[noreturn]] void Fail();

  int m_idLastControl = 0;
  BOOL m_bEditLastControl = FALSE;
};

// The framework's standard messages of a failed check.
extern const char* const kAfxParseIntMessage;    // "Please enter an integer."
extern const char* const kAfxParseUIntMessage;   // "Please enter a positive integer."
extern const char* const kAfxParseRealMessage;   // "Please enter a number."

void DDX_Text(CDataExchange* pDX, int nIDC, CString& value);
void DDX_Text(CDataExchange* pDX, int nIDC, int& value);
void DDX_Text(CDataExchange* pDX, int nIDC, UINT& value);
void DDX_Text(CDataExchange* pDX, int nIDC, long& value);
void DDX_Text(CDataExchange* pDX, int nIDC, double& value);
void DDX_Text(CDataExchange* pDX, int nIDC, float& value);
// Check boxes: 0 clear, 1 checked, 2 indeterminate.
void DDX_Check(CDataExchange* pDX, int nIDC, int& value);
// A radio group starting at nIDC (the first button of the group): the index
// of the checked button, -1 when none is checked.
void DDX_Radio(CDataExchange* pDX, int nIDC, int& value);
void DDX_CBIndex(CDataExchange* pDX, int nIDC, int& index);
// Saving takes the edit text (or the selected entry of a drop list); loading
// selects the first entry beginning with the text, or sets the edit text.
void DDX_CBString(CDataExchange* pDX, int nIDC, CString& value);
void DDX_CBStringExact(CDataExchange* pDX, int nIDC, CString& value);
void DDX_LBIndex(CDataExchange* pDX, int nIDC, int& index);
void DDX_LBString(CDataExchange* pDX, int nIDC, CString& value);
void DDX_Scroll(CDataExchange* pDX, int nIDC, int& value);
void DDX_Slider(CDataExchange* pDX, int nIDC, int& value);
// Binds a control object to the dialog's control (first exchange only).
void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl);

// Checks when saving; a value out of range shows "Please enter an integer
// between %d and %d." (or the number form) and fails.
void DDV_MinMaxInt(CDataExchange* pDX, int value, int minVal, int maxVal);
void DDV_MinMaxUInt(CDataExchange* pDX, UINT value, UINT minVal, UINT maxVal);
void DDV_MinMaxDouble(CDataExchange* pDX, double const& value, double minVal, double maxVal);
void DDV_MaxChars(CDataExchange* pDX, CString const& value, int nChars);

// C-locale number text helpers shared with the programs' own exchange
// routines. AfxParseDoubleLoose reads the longest number at the start of the
// text after blanks (as the run-time library's atof does): 0 when none.
double AfxParseDoubleLoose(LPCTSTR lpsz);
// The whole text (blanks around it allowed) as a number; false when it is not one.
bool AfxParseDoubleStrict(LPCTSTR lpsz, double& value);
bool AfxParseIntStrict(LPCTSTR lpsz, long long& value);
// "%.*g" with 15 significant digits in the C locale, as the framework shows doubles.
CString AfxFormatDouble(double value, int nDigits = 15);
