/*
 * Turns a text of one navigation type per line into check flags, a free text and an initial-type
 * list, and back again. OnInitDialog sorts the lines of m_strTypes into the flags and
 * m_strOtherTypes, and OnOK writes them back with the selected type first. In between, a click on
 * a check or the other-types edit losing the focus reads the controls into the members and refills
 * the list, which keeps its selection by name because the indices shift.
 */
#include "studio/properties/nav_type_dlg.h"

#include "platform/ui/controls.h"
#include "platform/ui/ddx.h"
#include "platform/ui/winmsg.h"
#include "studio/scene/studio_utils.h"

IMPLEMENT_DYNAMIC(CNavTypeDlg, CDialog)

namespace {

// The six type names, paired in this order with the allow flag and the ANY,
// WALK, FLY, EXAMINE and LOOKAT flags.
const char* const kNavTypeNames[6] = {"NONE", "ANY", "WALK", "FLY", "EXAMINE", "LOOKAT"};
// The order follows kNavTypeNames and not the numbers: FLY at index 3 is control 1629, EXAMINE at
// index 4 is 1628.
constexpr int kNavTypeCheckIds[6] = {1625, 1626, 1627, 1629, 1628, 1631};

void NavTypeLines(const CString& text, CStringList& lines) {
  CString copy = text;
  SplitLines(copy, lines);
}

void AppendNavTypeLine(CString& text, const CString& line) {
  if (!text.IsEmpty()) text += "\r\n";
  text += line;
}

}  // namespace

CNavTypeDlg::CNavTypeDlg(CWnd* pParent) : CDialog(440, pParent) {}

// Index 0 is the allow flag, which runs against its name: a NONE line clears it, while the other
// five names set theirs. The index must lie in 0 to 5.
int* CNavTypeDlg::FlagOf(int index) {
  int* flags[6] = {&m_bAllowNavigation, &m_bAny, &m_bWalk, &m_bFly, &m_bExamine, &m_bLookAt};
  return flags[index];
}

BOOL CNavTypeDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_bAllowNavigation = 1;
  m_bAny = m_bWalk = m_bFly = m_bExamine = m_bLookAt = 0;
  m_strOtherTypes.Empty();
  CString initial;
  bool found = false;
  CStringList lines;
  NavTypeLines(m_strTypes, lines);
  for (POSITION pos = lines.GetHeadPosition(); pos;) {
    const CString line = lines.GetNext(pos);
    // The initial type is the first line other than NONE and ANY, so the lines ANY, WALK, FLY give
    // WALK.
    if (!found && line != "NONE" && line != "ANY") {
      initial = line;
      found = true;
    }
    int known = -1;
    for (int i = 0; i < 6; ++i)
      if (line == kNavTypeNames[i]) known = i;
    if (known == 0) m_bAllowNavigation = 0;
    else if (known > 0) *FlagOf(known) = 1;
    else AppendNavTypeLine(m_strOtherTypes, line);
  }
  UpdateData(FALSE);
  FillList(initial);
  return TRUE;
}

void CNavTypeDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  for (int i = 0; i < 6; ++i) DDX_Check(pDX, kNavTypeCheckIds[i], *FlagOf(i));
  DDX_Text(pDX, 1632, m_strOtherTypes);
  DDX_CBIndex(pDX, 1396, m_nInitialType);
}

CString CNavTypeDlg::SelectedText() {
  CString text;
  auto* list = dynamic_cast<CComboBox*>(GetDlgItem(1396));
  if (list && list->GetCurSel() >= 0) list->GetLBText(list->GetCurSel(), text);
  return text;
}

void CNavTypeDlg::FillList(const CString& wanted) {
  auto* list = dynamic_cast<CComboBox*>(GetDlgItem(1396));
  if (!list) return;
  list->ResetContent();
  int selection = 0;
  // The index comes from AddString, so the selection is right even if the list box sorts. When the
  // wanted name is absent, entry 0 stays selected.
  auto add = [&](const CString& name) {
    const int index = list->AddString(name);
    if (name == wanted) selection = index;
  };
  if (m_bAllowNavigation) {
    const int* flags[4] = {&m_bWalk, &m_bFly, &m_bExamine, &m_bLookAt};
    const char* names[4] = {"WALK", "FLY", "EXAMINE", "LOOKAT"};
    for (int i = 0; i < 4; ++i)
      if (m_bAny || *flags[i]) add(names[i]);
    CStringList others;
  NavTypeLines(m_strOtherTypes, others);
    for (POSITION pos = others.GetHeadPosition(); pos;) add(others.GetNext(pos));
  }
  m_nInitialType = list->GetCount() == 0 ? -1 : selection;
  list->SetCurSel(m_nInitialType);
  UpdateEnabling();
}

void CNavTypeDlg::UpdateEnabling() {
  for (int id : {1626, 1627, 1628, 1629, 1631, 1632, 1396})
    if (CWnd* control = GetDlgItem(id)) control->EnableWindow(m_bAllowNavigation ? TRUE : FALSE);
}

BOOL CNavTypeDlg::OnCommand(UINT nID, UINT nCode) {
  bool refill = nCode == BN_CLICKED && (nID == 1625 || nID == 1626 || nID == 1627 || nID == 1628 || nID == 1629 ||
                                        nID == 1631);
  refill = refill || (nID == 1632 && nCode == EN_KILLFOCUS);
  if (refill) {
    // The text has to be read before FillList empties the list.
    const CString keep = SelectedText();
    UpdateData(TRUE);
    FillList(keep);
    return TRUE;
  }
  return CDialog::OnCommand(nID, nCode);
}

void CNavTypeDlg::OnOK() {
  if (!UpdateData(TRUE)) return;
  const CString selected = SelectedText();
  CString result;
  if (m_bAllowNavigation) {
    if (!selected.IsEmpty()) result = selected;
    // Starting at 1 leaves NONE out, and the selected name is skipped because it already heads the
    // result. With FLY selected and ANY and FLY checked, the result is FLY, then ANY.
    for (int i = 1; i < 6; ++i)
      if (*FlagOf(i) && selected != kNavTypeNames[i]) AppendNavTypeLine(result, kNavTypeNames[i]);
    CStringList others;
  NavTypeLines(m_strOtherTypes, others);
    for (POSITION pos = others.GetHeadPosition(); pos;) {
      const CString line = others.GetNext(pos);
      if (line != selected) AppendNavTypeLine(result, line);
    }
  } else {
    result = "NONE";
  }
  m_strTypes = result;
  EndDialog(IDOK);
}
