/*
 * Shows the settings of one text geometry on a property page and writes the user's edits back into
 * it. SetNode picks the geometry, and DoDataExchange works both ways: with m_bSaveAndValidate
 * clear it fills the members from the geometry, with it set it stores the differences and notes
 * them in m_bChanged. OnCommand turns control notifications into such a reading, and ReadAndRedraw
 * then redraws the document's views if something changed. UpdateEnabling looks at the members, so
 * it has to follow an exchange.
 */
#include "studio/properties/text_page.h"

#include <cmath>

#include "platform/ui/controls.h"
#include "platform/ui/ddx.h"
#include "platform/ui/font_families.h"
#include "platform/ui/winmsg.h"
#include "studio/document/vrml_doc.h"
#include "studio/properties/node_prop_sheet.h"
#include "studio/properties/page_values.h"
#include "studio/scene/nurbs_text.h"
#include "studio/scene/studio_utils.h"
#include "studio/shell/dialog_data_exchange.h"

namespace {

const NodePageRegistration kTextRegistration(kPageTextNode, []() -> CNodePage* { return new CTextNodeDlg; });

// A justification is stored as a number that serves as the index into this list, so the order must
// stay: a stored 2 selects "end".
const char* const kJustifyNames[4] = {"begin", "middle", "end", "first"};

// Stores a value that differs in the text geometry; true when it did.
template <typename T>
bool StoreTextField(T& member, const T& value) {
  if (member == value) return false;
  member = value;
  return true;
}

// Kept settles which number counts, given the page's value and the stored one. A difference of up
// to 1e-7 is taken as none: with 1.0 stored, a resulting 1.00000005 leaves the geometry untouched
// and returns false.
bool StoreTextNumber(double& member, double page) {
  const double value = page_values::Kept(page, member);
  if (std::fabs(value - member) <= 1e-7) return false;
  member = value;
  return true;
}

}  // namespace

IMPLEMENT_DYNAMIC(CTextNodeDlg, CNodePage)

CTextNodeDlg::CTextNodeDlg() : CNodePage(456) {}

const NodePageTip* CTextNodeDlg::Tips(int& count) const {
  static const NodePageTip tips[] = {{1739, 36670}, {1399, 36671}, {1400, 36672}, {1743, 36673}, {1742, 36674},
                                     {1740, 36675}, {1396, 36676}, {1741, 36677}, {1744, 36678}, {1745, 36679},
                                     {1746, 36680}, {1747, 36681}};
  count = static_cast<int>(sizeof tips / sizeof tips[0]);
  return tips;
}

// The lists are filled only while empty, so a second call adds no duplicates. They come before
// UpdateData(FALSE), because an index can select only an entry that exists.
void CTextNodeDlg::InitPage() {
  for (int id : {1399, 1400})
    if (auto* list = dynamic_cast<CComboBox*>(GetDlgItem(id)); list && list->GetCount() == 0)
      for (const char* name : kJustifyNames) list->AddString(name);
  if (auto* families = dynamic_cast<CComboBox*>(GetDlgItem(1396)); families && families->GetCount() == 0) {
    CStringArray names;
    EnumTrueTypeFamilies(names);
    for (INT_PTR i = 0; i < names.GetSize(); ++i) families->AddString(names[i]);
  }
  UpdateData(FALSE);
  UpdateEnabling();
}

// Accepts a shape, whose geometry is tried first, or the text node itself. A null node or another
// kind of geometry leaves m_pText null, and the exchange then touches no geometry. Without a
// window just the pointers are set, and InitPage shows the values later.
void CTextNodeDlg::SetNode(CNode__* node, CVrmlDoc* document) {
  m_pDoc = document;
  m_pText = nullptr;
  if (node) {
    m_pText = dynamic_cast<CText*>(node->GetShapeGeometry());
    if (!m_pText) m_pText = dynamic_cast<CText*>(node);
  }
  if (HasWindow()) {
    UpdateData(FALSE);
    UpdateEnabling();
  }
}

void CTextNodeDlg::DoDataExchange(CDataExchange* pDX) {
  CNodePage::DoDataExchange(pDX);
  CText* text = m_pText;
  if (!pDX->m_bSaveAndValidate && text) {
    m_nHorizontalJustify = text->m_justifyMajor;
    m_nVerticalJustify = text->m_justifyMinor;
    m_strLanguage = text->m_language;
    m_maxExtent = text->m_maxExtent;
    m_size = text->m_size;
    m_strFamily = text->m_family;
    m_spacing = text->m_spacing;
    m_pointSize = text->m_pointSize;
    m_bSolid = text->m_solid ? 1 : 0;
    m_bExtruded = text->m_extrudedFontStyle ? 1 : 0;
    m_depth = text->m_depth;
    m_bFront = text->m_front ? 1 : 0;
    m_bSide = text->m_side ? 1 : 0;
    m_bBack = text->m_back ? 1 : 0;
    // The style packs two checks into one number: 1 is bold, 2 italic and 3 both, so a stored 3
    // sets both checks and 0 neither.
    m_bBold = text->m_style == 1 || text->m_style == 3 ? 1 : 0;
    m_bItalic = text->m_style == 2 || text->m_style == 3 ? 1 : 0;
    m_bBitmapText = text->m_screenFontStyle ? 1 : 0;
    if (m_bBitmapText) m_bExtruded = 0;
    JoinLines(text->m_strings, m_strText, TRUE);
  }
  DdxString(pDX, 1739, m_strText);
  DDX_CBIndex(pDX, 1399, m_nHorizontalJustify);
  DDX_CBIndex(pDX, 1400, m_nVerticalJustify);
  DdxString(pDX, 1743, m_strLanguage);
  DdxDouble(pDX, 1742, m_maxExtent);
  DdxDouble(pDX, 1740, m_size);
  DdxString(pDX, 1396, m_strFamily);
  DdxDouble(pDX, 1741, m_spacing);
  DDX_Check(pDX, 1744, m_bBold);
  DDX_Check(pDX, 1745, m_bItalic);
  DDX_Check(pDX, 1746, m_bBitmapText);
  DdxDouble(pDX, 1747, m_pointSize);
  DDX_Check(pDX, 1691, m_bSolid);
  DDX_Check(pDX, 1692, m_bExtruded);
  DdxDouble(pDX, 1026, m_depth);
  DDX_Check(pDX, 1856, m_bSide);
  DDX_Check(pDX, 1855, m_bFront);
  DDX_Check(pDX, 1857, m_bBack);
  if (!pDX->m_bSaveAndValidate || !text) return;

  // The page writes its geometry: each difference stored.
  bool changed = false;
  // A list without a selection gives -1, and the stored justification is then kept.
  const int horizontal = m_nHorizontalJustify >= 0 ? m_nHorizontalJustify : text->m_justifyMajor;
  const int vertical = m_nVerticalJustify >= 0 ? m_nVerticalJustify : text->m_justifyMinor;
  // With |= the call on the right runs whatever changed already holds; joining the stores with ||
  // would skip the rest after the first difference.
  changed |= text->SetJustify(horizontal, vertical) != 0;
  const int style = m_bBold && m_bItalic ? 3 : m_bItalic ? 2 : m_bBold ? 1 : 0;
  changed |= StoreTextField<std::int32_t>(text->m_style, style);
  changed |= StoreTextField(text->m_family, m_strFamily);
  changed |= StoreTextField(text->m_language, m_strLanguage);
  changed |= StoreTextNumber(text->m_maxExtent, m_maxExtent);
  changed |= StoreTextNumber(text->m_size, m_size);
  changed |= StoreTextNumber(text->m_spacing, m_spacing);
  changed |= StoreTextField<std::int32_t>(text->m_screenFontStyle, m_bBitmapText);
  changed |= StoreTextField<std::int32_t>(text->m_solid, m_bSolid);
  // The bitmap text's point size stays within 3 to 36, in the page too.
  if (m_pointSize > 36) m_pointSize = 36;
  if (m_pointSize <= 3) m_pointSize = 3;
  changed |= StoreTextNumber(text->m_pointSize, m_pointSize);
  changed |= StoreTextNumber(text->m_depth, m_depth);
  // A bitmap text shows its extruded box clear; the stored flag stays.
  if (!m_bBitmapText) changed |= StoreTextField<std::int32_t>(text->m_extrudedFontStyle, m_bExtruded);
  changed |= StoreTextField<std::int32_t>(text->m_front, m_bFront);
  changed |= StoreTextField<std::int32_t>(text->m_side, m_bSide);
  changed |= StoreTextField<std::int32_t>(text->m_back, m_bBack);
  if (changed) {
    text->SetModified(1);
    CNode__::InvalidateOwningShape(text, 1);
  }
  // The strings go back only when the text was edited: a text shown as it
  // is keeps its empty strings, which the lines of the edit cannot hold.
  CString shown;
  // Both texts are brought to "\n" before the comparison, so line ends alone do not count as an
  // edit: "a\r\nb" and "a\nb" are equal here.
  JoinLines(text->m_strings, shown, TRUE);
  CString typed = m_strText;
  typed.Replace("\r\n", "\n");
  shown.Replace("\r\n", "\n");
  bool stringsChanged = false;
  if (typed != shown) {
    CString lines = m_strText;
    CStringList strings;
    SplitLines(lines, strings);
    stringsChanged = text->SetStrings(strings) != 0;
  }
  m_bChanged = changed || stringsChanged ? 1 : 0;
}

void CTextNodeDlg::UpdateEnabling() {
  if (!HasWindow()) return;
  auto enable = [this](int id, bool on) {
    if (CWnd* control = GetDlgItem(id)) control->EnableWindow(on ? TRUE : FALSE);
  };
  // Bitmap text and extruded text exclude each other, so checking one disables the other's check.
  // Bitmap text takes its size from 1747, other text from 1740, and the depth and face controls
  // follow the extruded check.
  enable(1740, !m_bBitmapText);
  enable(1747, m_bBitmapText != 0);
  enable(1746, !m_bExtruded);
  enable(1692, !m_bBitmapText);
  for (int id : {1026, 1855, 1856, 1857}) enable(id, m_bExtruded != 0);
}

void CTextNodeDlg::ReadAndRedraw() {
  // Cleared first, because DoDataExchange returns before setting the flag when the page has no
  // text, and a 1 left from an earlier reading would cause a redraw.
  m_bChanged = 0;
  UpdateData(TRUE);
  if (m_bChanged && m_pDoc) m_pDoc->RedrawAllViews(0);
}

void CTextNodeDlg::FamilyChosen() {
  // The other controls are stored first, since UpdateData(FALSE) at the end refills the members
  // from the geometry and would drop edits not yet read.
  UpdateData(TRUE);
  auto* families = dynamic_cast<CComboBox*>(GetDlgItem(1396));
  // The entry selected in the list overrides what the exchange read for 1396; without a selection
  // the name just read stands.
  if (families && families->GetCurSel() >= 0) families->GetLBText(families->GetCurSel(), m_strFamily);
  if (m_pText && m_pText->m_family != m_strFamily) {
    m_pText->m_family = m_strFamily;
    m_pText->SetModified(1);
    CNode__::InvalidateOwningShape(m_pText, 1);
    if (m_pDoc) m_pDoc->RedrawAllViews(0);
  }
  UpdateData(FALSE);
}

BOOL CTextNodeDlg::OnCommand(UINT nID, UINT nCode) {
  CWnd* control = GetDlgItem(static_cast<int>(nID));
  if (!control) return CNodePage::OnCommand(nID, nCode);
  if (nID == 1396 && nCode == CBN_CLOSEUP) {
    FamilyChosen();
    return TRUE;
  }
  const bool edit = nCode == EN_KILLFOCUS && control->GetControlKind() == ZorvCtlKind::Edit;
  const bool list = (nID == 1399 || nID == 1400) && nCode == CBN_SELCHANGE;
  if (edit || list || (nID == 1396 && nCode == CBN_KILLFOCUS)) {
    ReadAndRedraw();
    return TRUE;
  }
  if (nCode == BN_CLICKED && control->GetControlKind() == ZorvCtlKind::Check) {
    // Reading comes before the enabling, which looks at the members and not at the controls.
    ReadAndRedraw();
    UpdateEnabling();
    return TRUE;
  }
  return CNodePage::OnCommand(nID, nCode);
}

void LoadTextPage(CNodePropSheet* sheet, CNode__* node) {
  if (auto* page = sheet ? dynamic_cast<CTextNodeDlg*>(sheet->Page(kPageTextNode)) : nullptr)
    page->SetNode(node, sheet->GetDocument());
}
