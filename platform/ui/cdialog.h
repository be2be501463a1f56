// Stands in for MFC's CDialog: a window built from a dialog template, shown
// modally with DoModal (ended by EndDialog with IDOK, IDCANCEL or another
// result) or modeless with Create. Data exchange runs through UpdateData and
// the class's DoDataExchange.
//
// While a test responder is installed (test_responder.h), DoModal does not
// wait for a person: it builds the dialog, runs OnInitDialog and hands the
// dialog to the script that the test gave for it.
#pragma once

#include "platform/ui/controls.h"
#include "platform/ui/cwnd.h"

class CDataExchange;
struct ZorvDialogTemplate;

class CDialog : public CWnd {
  DECLARE_DYNAMIC(CDialog)
 public:
  CDialog();
  explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
  ~CDialog() override;

  // Shows the dialog modally; the value given to EndDialog, or -1 when the
  // template is missing or the dialog could not be made.
  virtual INT_PTR DoModal();
  // Makes the dialog as a modeless window; FALSE when the template is missing.
  BOOL Create(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
  void EndDialog(int nResult);

  virtual BOOL OnInitDialog();
  // Reads the controls (UpdateData(TRUE)); when that succeeds, ends with IDOK.
  virtual void OnOK();
  virtual void OnCancel();
  // The framework's data exchange: FALSE when a check failed (the message has
  // been shown and the focus is on the control).
  BOOL UpdateData(BOOL bSaveAndValidate = TRUE);
  virtual void DoDataExchange(CDataExchange* pDX);

  // Dialog units to pixels in this dialog's font.
  void MapDialogRect(LPRECT lpRect) const;
  // Moves the focus to the next or previous control.
  void NextDlgCtrl() const;
  void PrevDlgCtrl() const;
  void SetDefID(UINT nID);

  UINT GetTemplateID() const { return m_nIDTemplate; }
  // Whether the dialog runs modally and has not ended yet.
  bool IsModalRunning() const { return m_bModal && !m_bEnded; }
  bool HasEnded() const { return m_bEnded; }
  int GetEndResult() const { return m_nModalResult; }

  // Presses a button as a click does (test scripts and the demo).
  void PressButton(int nID);

  BOOL DestroyWindow() override;

 protected:
  // Builds the window and the controls from the template; FALSE when the
  // template is missing.
  BOOL CreateFromTemplate(CWnd* pParentWnd, bool bModal);
  // Destroys the window of a modal run (the object stays).
  void DestroyModalWindow();
  UINT m_nIDTemplate = 0;
  // A dialog without a template gets an empty window (the common dialogs,
  // whose own parts are the desktop's).
  bool m_bAllowEmptyTemplate = false;
  CWnd* m_pParentWndForDialog = nullptr;

  DECLARE_MESSAGE_MAP()

 private:
  friend class ZorvDialogWidget;
  bool m_bModal = false;
  bool m_bEnded = false;
  int m_nModalResult = -1;
};

// The pixel size of dialog units for the layer's dialog font.
void AfxGetDialogBaseUnits(int& baseX, int& baseY);
