// Dialog data exchange.
#include "platform/ui/ddx.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QListWidget>
#include <QRadioButton>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <locale.h>

#include "platform/mfc/exception.h"
#include "platform/mfc/msgbox.h"
#include "platform/ui/cdialog.h"
#include "platform/ui/controls.h"
#include "platform/ui/qt_bridge.h"

// Moves values between a dialog's controls and the program's variables, in the direction held by
// m_bSaveAndValidate: TRUE reads the controls, FALSE fills them. The DDX functions look up their
// control through PrepareCtrl or PrepareEditCtrl, which record its id in the CDataExchange object.
// The DDV checks and Fail work from that record, so a check has to come straight after the
// exchange of the control it judges. Rejected input shows a message, puts the focus back on the
// recorded control and leaves by exception, which ends the whole exchange.
const char* const kAfxParseIntMessage = "Please enter an integer.";
const char* const kAfxParseUIntMessage = "Please enter a positive integer.";
const char* const kAfxParseRealMessage = "Please enter a number.";

namespace {

// Created on first use and kept for the life of the program. It fixes the decimal point as '.',
// whatever locale the program has set.
locale_t CLocale() {
  static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return c;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Does not return, because Fail throws. Callers rely on this: the assignment after a failed test
// is never reached, so the variable keeps its old value.
void FailWith(CDataExchange* pDX, const char* message) {
  AfxMessageBox(message, MB_ICONEXCLAMATION);
  pDX->Fail();
}

// A missing control yields an empty text, which the strict number parsers then reject.
CString TextOf(CDataExchange* pDX, int nIDC) {
  CString text;
  if (CWnd* w = pDX->m_pDlgWnd->GetDlgItem(nIDC)) w->GetWindowText(text);
  return text;
}

void SetTextOf(CDataExchange* pDX, int nIDC, const CString& text) {
  if (CWnd* w = pDX->m_pDlgWnd->GetDlgItem(nIDC)) w->SetWindowText(text);
}

// The limits are compared in long long, so a text such as 2147483648 is still held exactly when it
// is tested against an int's upper limit of 2147483647.
void ReadSigned(CDataExchange* pDX, int nIDC, long long& value, long long lo, long long hi) {
  pDX->PrepareEditCtrl(nIDC);
  CString text = TextOf(pDX, nIDC);
  long long v = 0;
  if (!AfxParseIntStrict(text, v) || v < lo || v > hi) FailWith(pDX, kAfxParseIntMessage);
  value = v;
}

}  // namespace

// ------------------------------------------------------------------ numbers

double AfxParseDoubleLoose(LPCTSTR lpsz) {
  // Takes the number at the start of the text and ignores the rest: "12abc" gives 12, and a text
  // without a number gives 0.
  if (!lpsz) return 0.0;
  return strtod_l(lpsz, nullptr, CLocale());
}

// The whole text must be one number, with blanks allowed around it. "1.5 " gives 1.5, while "1,5"
// fails because parsing stops at the comma. On failure value is left untouched.
bool AfxParseDoubleStrict(LPCTSTR lpsz, double& value) {
  if (!lpsz) return false;
  while (IsBlank(*lpsz)) ++lpsz;
  char* end = nullptr;
  double v = strtod_l(lpsz, &end, CLocale());
  // No characters were consumed, as with an empty or blank text.
  if (end == lpsz) return false;
  while (IsBlank(*end)) ++end;
  if (*end) return false;
  value = v;
  return true;
}

bool AfxParseIntStrict(LPCTSTR lpsz, long long& value) {
  if (!lpsz) return false;
  while (IsBlank(*lpsz)) ++lpsz;
  const char* p = lpsz;
  if (*p == '+' || *p == '-') ++p;
  // Requires a digit after the optional sign. Without this test an empty text would pass as 0,
  // since strtoll consumes nothing and the end-of-text test below would succeed.
  if (*p < '0' || *p > '9') return false;
  // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
  // otherwise reject a good number.
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(lpsz, &end, 10);
  if (errno == ERANGE) return false;
  while (IsBlank(*end)) ++end;
  if (*end) return false;
  value = v;
  return true;
}

// nDigits counts significant digits, and trailing zeros are dropped: 2.5 with 15 digits gives
// "2.5", 1234567 with 6 gives "1.23457e+06". uselocale affects the calling thread only, and the
// previous locale is put back before returning.
CString AfxFormatDouble(double value, int nDigits) {
  // Formatting in the C locale whatever the program's locale is.
  locale_t old = uselocale(CLocale());
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*g", nDigits, value);
  uselocale(old);
  return CString(buf);
}

// ------------------------------------------------------------------ CDataExchange

CDataExchange::CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate)
    : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd) {}

// Records the id even when the control does not exist, and clears the edit flag left by the
// previous control.
CWnd* CDataExchange::PrepareCtrl(int nIDC) {
  m_idLastControl = nIDC;
  m_bEditLastControl = FALSE;
  return m_pDlgWnd->GetDlgItem(nIDC);
}

CWnd* CDataExchange::PrepareEditCtrl(int nIDC) {
  CWnd* w = PrepareCtrl(nIDC);
  // Has to follow PrepareCtrl, which resets the flag.
  m_bEditLastControl = TRUE;
  return w;
}

// Throws in both directions, but moves the focus only when reading. In an edit control the whole
// text is selected, so that typing replaces the rejected entry.
void CDataExchange::Fail() {
  if (m_bSaveAndValidate) {
    if (CWnd* w = m_pDlgWnd->GetDlgItem(m_idLastControl)) {
      m_pDlgWnd->GotoDlgCtrl(w);
      if (m_bEditLastControl)
        if (auto* edit = dynamic_cast<CEdit*>(w)) edit->SetSel(0, -1);
    }
  }
  AfxThrowUserException();
}

// ------------------------------------------------------------------ texts

void DDX_Text(CDataExchange* pDX, int nIDC, CString& value) {
  pDX->PrepareEditCtrl(nIDC);
  if (pDX->m_bSaveAndValidate)
    value = TextOf(pDX, nIDC);
  else
    SetTextOf(pDX, nIDC, value);
}

void DDX_Text(CDataExchange* pDX, int nIDC, int& value) {
  if (pDX->m_bSaveAndValidate) {
    long long v = 0;
    // ReadSigned prepares the control itself, which is why only the other branch calls
    // PrepareEditCtrl.
    ReadSigned(pDX, nIDC, v, INT32_MIN, INT32_MAX);
    value = static_cast<int>(v);
  } else {
    pDX->PrepareEditCtrl(nIDC);
    CString text;
    text.Format("%d", value);
    SetTextOf(pDX, nIDC, text);
  }
}

void DDX_Text(CDataExchange* pDX, int nIDC, long& value) {
  if (pDX->m_bSaveAndValidate) {
    long long v = 0;
    // The range is that of a 32-bit long even where long has 64 bits, so 3000000000 is refused.
    ReadSigned(pDX, nIDC, v, INT32_MIN, INT32_MAX);
    value = static_cast<long>(v);
  } else {
    pDX->PrepareEditCtrl(nIDC);
    CString text;
    text.Format("%ld", value);
    SetTextOf(pDX, nIDC, text);
  }
}

void DDX_Text(CDataExchange* pDX, int nIDC, UINT& value) {
  pDX->PrepareEditCtrl(nIDC);
  if (pDX->m_bSaveAndValidate) {
    CString text = TextOf(pDX, nIDC);
    long long v = 0;
    // The sign is looked for separately because "-0" parses to 0 and would pass the v < 0 test.
    // The copy is trimmed so that blanks before the sign do not hide it.
    CString trimmed = text;
    trimmed.TrimLeft();
    if (trimmed.GetAt(0) == '-' || !AfxParseIntStrict(text, v) || v < 0 || v > UINT32_MAX)
      FailWith(pDX, kAfxParseUIntMessage);
    value = static_cast<UINT>(v);
  } else {
    CString text;
    text.Format("%u", value);
    SetTextOf(pDX, nIDC, text);
  }
}

void DDX_Text(CDataExchange* pDX, int nIDC, double& value) {
  pDX->PrepareEditCtrl(nIDC);
  if (pDX->m_bSaveAndValidate) {
    double v = 0;
    if (!AfxParseDoubleStrict(TextOf(pDX, nIDC), v)) FailWith(pDX, kAfxParseRealMessage);
    value = v;
  } else {
    // Fifteen significant digits hide binary rounding: 0.1 appears as 0.1, not
    // 0.10000000000000001.
    SetTextOf(pDX, nIDC, AfxFormatDouble(value, 15));
  }
}

void DDX_Text(CDataExchange* pDX, int nIDC, float& value) {
  pDX->PrepareEditCtrl(nIDC);
  if (pDX->m_bSaveAndValidate) {
    double v = 0;
    if (!AfxParseDoubleStrict(TextOf(pDX, nIDC), v)) FailWith(pDX, kAfxParseRealMessage);
    value = static_cast<float>(v);
  } else {
    // Six digits suit a float's precision. With 15, 0.1f would appear as 0.100000001490116.
    SetTextOf(pDX, nIDC, AfxFormatDouble(value, 6));
  }
}

// ------------------------------------------------------------------ buttons

void DDX_Check(CDataExchange* pDX, int nIDC, int& value) {
  auto* button = dynamic_cast<CButton*>(pDX->PrepareCtrl(nIDC));
  // A missing control, or one of another class, leaves the variable unchanged.
  if (!button) return;
  if (pDX->m_bSaveAndValidate)
    value = button->GetCheck();
  else
    button->SetCheck(value);
}

// The value is the zero-based position of the checked button within its group, not a control id:
// with the second of three checked it is 1, and with none checked it is -1.
void DDX_Radio(CDataExchange* pDX, int nIDC, int& value) {
  CWnd* first = pDX->PrepareCtrl(nIDC);
  if (!first) return;
  // The group: the radio buttons from nIDC up to the next group start.
  const std::vector<CWnd*>& order = pDX->m_pDlgWnd->GetControlsInOrder();
  std::vector<CButton*> group;
  bool inGroup = false;
  for (CWnd* c : order) {
    // Collecting begins at the control nIDC names and ends before the next one that starts a group
    // or is not a radio button. For radios A and B followed by a group box and radio C, the group
    // is A and B.
    if (c == first) {
      inGroup = true;
    } else if (inGroup && (c->m_bGroupStart || c->GetControlKind() != ZorvCtlKind::Radio)) {
      break;
    }
    // The cast is unchecked, so an object bound to a radio button through DDX_Control must be a
    // CButton.
    if (inGroup && c->GetControlKind() == ZorvCtlKind::Radio) group.push_back(static_cast<CButton*>(c));
  }
  if (pDX->m_bSaveAndValidate) {
    value = -1;
    for (size_t i = 0; i < group.size(); ++i)
      if (group[i]->GetCheck()) {
        value = static_cast<int>(i);
        break;
      }
  } else {
    // A value of -1 matches no index, so each button in the group is passed 0.
    for (size_t i = 0; i < group.size(); ++i) group[i]->SetCheck(static_cast<int>(i) == value ? 1 : 0);
  }
}

// ------------------------------------------------------------------ lists

void DDX_CBIndex(CDataExchange* pDX, int nIDC, int& index) {
  auto* combo = dynamic_cast<CComboBox*>(pDX->PrepareCtrl(nIDC));
  if (!combo) return;
  if (pDX->m_bSaveAndValidate)
    index = combo->GetCurSel();
  else
    combo->SetCurSel(index);
}

void DDX_CBString(CDataExchange* pDX, int nIDC, CString& value) {
  auto* combo = dynamic_cast<CComboBox*>(pDX->PrepareCtrl(nIDC));
  if (!combo) return;
  if (pDX->m_bSaveAndValidate) {
    auto* qc = qobject_cast<QComboBox*>(combo->GetQWidget());
    // A drop list yields its selected item, or an empty string when nothing is selected. An
    // editable combo is read through its window text, since the user may have typed something that
    // is not in the list.
    if (qc && !qc->isEditable()) {
      int sel = combo->GetCurSel();
      value.Empty();
      if (sel >= 0) combo->GetLBText(sel, value);
    } else {
      combo->GetWindowText(value);
    }
  } else {
    auto* qc = qobject_cast<QComboBox*>(combo->GetQWidget());
    // A negative result means no item matched. An editable combo then shows the text anyway, while
    // a drop list loses its selection.
    if (combo->SelectString(-1, value) < 0) {
      if (qc && qc->isEditable())
        combo->SetWindowText(value);
      else
        combo->SetCurSel(-1);
    }
  }
}

// Differs from DDX_CBString only when filling the control: the item is looked up with
// FindStringExact, which does not select it, hence the SetCurSel that follows.
void DDX_CBStringExact(CDataExchange* pDX, int nIDC, CString& value) {
  auto* combo = dynamic_cast<CComboBox*>(pDX->PrepareCtrl(nIDC));
  if (!combo) return;
  if (pDX->m_bSaveAndValidate) {
    DDX_CBString(pDX, nIDC, value);
  } else {
    int i = combo->FindStringExact(-1, value);
    if (i >= 0) {
      combo->SetCurSel(i);
    } else {
      auto* qc = qobject_cast<QComboBox*>(combo->GetQWidget());
      if (qc && qc->isEditable()) combo->SetWindowText(value);
      else combo->SetCurSel(-1);
    }
  }
}

void DDX_LBIndex(CDataExchange* pDX, int nIDC, int& index) {
  auto* list = dynamic_cast<CListBox*>(pDX->PrepareCtrl(nIDC));
  if (!list) return;
  if (pDX->m_bSaveAndValidate)
    index = list->GetCurSel();
  else
    list->SetCurSel(index);
}

void DDX_LBString(CDataExchange* pDX, int nIDC, CString& value) {
  auto* list = dynamic_cast<CListBox*>(pDX->PrepareCtrl(nIDC));
  if (!list) return;
  if (pDX->m_bSaveAndValidate) {
    // Emptied first, so that a list without a selection gives an empty string and not the old
    // value.
    value.Empty();
    int sel = list->GetCurSel();
    if (sel >= 0) list->GetText(sel, value);
  } else if (list->SelectString(-1, value) < 0) {
    list->SetCurSel(-1);
  }
}

void DDX_Scroll(CDataExchange* pDX, int nIDC, int& value) {
  auto* bar = dynamic_cast<CScrollBar*>(pDX->PrepareCtrl(nIDC));
  if (!bar) return;
  if (pDX->m_bSaveAndValidate)
    value = bar->GetScrollPos();
  else
    bar->SetScrollPos(value);
}

void DDX_Slider(CDataExchange* pDX, int nIDC, int& value) {
  auto* slider = dynamic_cast<CSliderCtrl*>(pDX->PrepareCtrl(nIDC));
  if (!slider) return;
  if (pDX->m_bSaveAndValidate)
    value = slider->GetPos();
  else
    slider->SetPos(value);
}

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl) {
  // The exchange may run many times for one dialog, and the binding is made only once, whatever
  // the direction.
  if (rControl.GetQWidget()) return;  // bound already
  CWnd* existing = pDX->PrepareCtrl(nIDC);
  if (!existing) return;
  rControl.AttachWidget(existing->GetQWidget(), existing->GetControlKind(), static_cast<UINT>(nIDC), pDX->m_pDlgWnd);
  // DDX_Radio finds the end of a group by this flag, so the replacing object must carry it over.
  rControl.m_bGroupStart = existing->m_bGroupStart;
  // From here on a lookup by this id is meant to find rControl in place of the object that held
  // the widget before.
  pDX->m_pDlgWnd->RegisterControl(static_cast<UINT>(nIDC), &rControl);
}

// ------------------------------------------------------------------ checks

void DDV_MinMaxInt(CDataExchange* pDX, int value, int minVal, int maxVal) {
  // Both limits are allowed values. By the time this fails, the preceding DDX_Text has already
  // stored the rejected number in the variable.
  if (!pDX->m_bSaveAndValidate || (value >= minVal && value <= maxVal)) return;
  CString message;
  message.Format("Please enter an integer between %d and %d.", minVal, maxVal);
  FailWith(pDX, message);
}

void DDV_MinMaxUInt(CDataExchange* pDX, UINT value, UINT minVal, UINT maxVal) {
  if (!pDX->m_bSaveAndValidate || (value >= minVal && value <= maxVal)) return;
  CString message;
  message.Format("Please enter an integer between %u and %u.", minVal, maxVal);
  FailWith(pDX, message);
}

void DDV_MinMaxDouble(CDataExchange* pDX, double const& value, double minVal, double maxVal) {
  // A NaN fails both comparisons and so is rejected as out of range.
  if (!pDX->m_bSaveAndValidate || (value >= minVal && value <= maxVal)) return;
  CString message = "Please enter a number between " + AfxFormatDouble(minVal) + " and " + AfxFormatDouble(maxVal) + ".";
  FailWith(pDX, message);
}

// Works in both directions: filling the dialog limits what can be typed into the last prepared
// control if it is a CEdit, and reading checks the length again, which also covers other controls
// such as combo boxes.
void DDV_MaxChars(CDataExchange* pDX, CString const& value, int nChars) {
  if (pDX->m_bSaveAndValidate) {
    if (value.GetLength() <= nChars) return;
    CString message;
    message.Format("Please enter no more than %d characters.", nChars);
    FailWith(pDX, message);
  } else if (auto* edit = dynamic_cast<CEdit*>(pDX->m_pDlgWnd->GetDlgItem(pDX->m_idLastControl))) {
    edit->LimitText(nChars);
  }
}
