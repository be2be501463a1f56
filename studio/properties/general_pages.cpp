/*
 * Implements two property pages: a small one with name, parent and two display switches, and one
 * for editing a transform. On the transform page a finished edit travels from the controls to the
 * members, through the sheet into the node, and back again, so the page shows what the node then
 * holds. Each load of the controls ends in RefreshControls, which greys whatever the locks and the
 * uniform switch rule out. The drag mode is kept in a global rather than in the page, and it
 * changes both from the radio buttons and from outside through SetMode.
 */
#include "studio/properties/general_pages.h"

#include "platform/ui/ddx.h"
#include "platform/ui/msgmap.h"
#include "platform/ui/winmsg.h"
#include "studio/document/vrml_doc.h"
#include "studio/properties/node_prop_sheet.h"
#include "studio/scene/group.h"
#include "studio/shell/dialog_data_exchange.h"

// The index of the selected drag radio: 0 for 1456, 1 for 1457, 2 for 1458, 3 for 1575.
// DoDataExchange reads it on load and stores it on save.
int g_nTransformDragMode = 0;

namespace {

const NodePageRegistration kGenRegistration(kPageGen, []() -> CNodePage* { return new CGenDlg; });
const NodePageRegistration kTransformRegistration(kPageTransformAll,
                                                  []() -> CNodePage* { return new CTransformAllDlg; });

// The drag mode of an edit mode, -1 for an edit mode that names none.
int DragModeOfEditMode(int editMode) {
  // The inverse of the radio cases in CTransformAllDlg::OnCommand: radio 1458 asks for edit mode
  // 1, and edit mode 1 gives index 2, which is that same radio. Change both together.
  switch (editMode) {
    case 1: return 2;
    case 2: return 0;
    case 3: return 1;
    case 22: return 3;
    default: return -1;
  }
}

// The ids of the transform page's controls, by axis.
constexpr int kTranslationEdits[3] = {1007, 1008, 1009};
constexpr int kTranslationZero[3] = {1871, 1875, 1876};
constexpr int kCenterEdits[3] = {1576, 1577, 1578};
constexpr int kCenterZero[3] = {1881, 1882, 1883};
constexpr int kScaleEdits[3] = {1017, 1018, 1019};
constexpr int kScaleReset[3] = {1878, 1879, 1880};
constexpr int kAxisEdits[3] = {1010, 1011, 1013};
// Two buttons per axis; the position in the table yields the number passed to RotateQuarterTurn.
constexpr int kQuarterTurns[3][2] = {{1088, 1089}, {1090, 1091}, {1092, 1093}};
// The bound buttons: the drag-mode radios, then the locks in template order.
constexpr int kBoundButtons[16] = {1456, 1457, 1458, 1575, 1874, 1873, 1872, 1607,
                                   1605, 1606, 1604, 1603, 1602, 1601, 1600, 1599};
// A click on one of these is applied to the node at once, see OnCommand.
constexpr int kLockChecks[12] = {1599, 1600, 1601, 1602, 1603, 1604, 1605, 1606, 1607, 1872, 1873, 1874};

bool IsOneOf(UINT id, const int* ids, int count) {
  for (int i = 0; i < count; ++i)
    if (static_cast<UINT>(ids[i]) == id) return true;
  return false;
}

}  // namespace

// ---------------------------------------------------------------- General

IMPLEMENT_DYNAMIC(CGenDlg, CNodePage)

CGenDlg::CGenDlg() : CNodePage(142) {}

void CGenDlg::DoDataExchange(CDataExchange* pDX) {
  CNodePage::DoDataExchange(pDX);
  // Control ids are local to a dialog: 1018 is the name here and a scale edit on the transform
  // page.
  DdxString(pDX, 1018, m_strName);
  DdxString(pDX, 1056, m_strParent);
  DDX_Check(pDX, 1065, m_bHide);
  DDX_Check(pDX, 1357, m_bWireframe);
}

const NodePageTip* CGenDlg::Tips(int& count) const {
  static const NodePageTip tips[] = {{1065, 35100}, {1056, 35101}, {1018, 35102}};
  // Must match the number of entries in the table above.
  count = 3;
  return tips;
}

// Applies a state that was set before the window existed.
void CGenDlg::InitPage() { SetNameEditable(m_bNameEditable != 0); }

void CGenDlg::SetNameEditable(bool editable) {
  // Stored even without a window, so that InitPage can catch up.
  m_bNameEditable = editable ? 1 : 0;
  if (CWnd* name = HasWindow() ? GetDlgItem(1018) : nullptr) name->EnableWindow(editable);
}

// ---------------------------------------------------------------- Transform

IMPLEMENT_DYNAMIC(CTransformAllDlg, CNodePage)

CTransformAllDlg::CTransformAllDlg() : CNodePage(496) {}

void CTransformAllDlg::SetNode(CNode__* node, CVrmlDoc* document) {
  // Just keeps the pointers and reloads nothing. With a null node, RefreshControls returns 0 and
  // ZeroRotation does nothing.
  m_pNode = node;
  m_pDoc = document;
}

void CTransformAllDlg::DoDataExchange(CDataExchange* pDX) {
  CNodePage::DoDataExchange(pDX);
  // Loading takes the shared mode, so the radios show a mode that was chosen elsewhere.
  if (!pDX->m_bSaveAndValidate) m_nDragMode = g_nTransformDragMode;
  for (int i = 0; i < 16; ++i) DDX_Control(pDX, kBoundButtons[i], m_buttons[i]);
  for (int i = 0; i < 3; ++i) DdxDouble(pDX, kTranslationEdits[i], m_translation[i]);
  // Here and for the other locks the ids of the three axes are consecutive, so the first id plus
  // the axis finds the check box.
  for (int i = 0; i < 3; ++i) DDX_Check(pDX, 1599 + i, m_translationLock[i]);
  for (int i = 0; i < 3; ++i) DdxDouble(pDX, kCenterEdits[i], m_center[i]);
  for (int i = 0; i < 3; ++i) DDX_Check(pDX, 1602 + i, m_centerLock[i]);
  for (int i = 0; i < 3; ++i) DdxDouble(pDX, kScaleEdits[i], m_scale[i]);
  for (int i = 0; i < 3; ++i) DDX_Check(pDX, 1605 + i, m_scaleLock[i]);
  DDX_Check(pDX, 1869, m_bUniform);
  for (int i = 0; i < 3; ++i) DdxDouble(pDX, kAxisEdits[i], m_axis[i]);
  DdxDouble(pDX, 1012, m_angle);
  for (int i = 0; i < 3; ++i) DDX_Check(pDX, 1872 + i, m_rotationLock[i]);
  // The value is the position within the radio group, not an id offset, which is how 1575 can be
  // number 3.
  DDX_Radio(pDX, 1456, m_nDragMode);
  if (pDX->m_bSaveAndValidate) {
    // A negative value means that no radio is selected; the shared mode then stays as it was.
    if (m_nDragMode >= 0) g_nTransformDragMode = m_nDragMode;
  } else {
    // Comes after the exchange, because the enabling is worked out from the lock members.
    RefreshControls();
  }
}

const NodePageTip* CTransformAllDlg::Tips(int& count) const {
  static const NodePageTip tips[] = {
      {1007, 35103}, {1008, 35104}, {1009, 35105}, {1871, 35106}, {1875, 35107}, {1876, 35108}, {1884, 35109},
      {1599, 61466}, {1600, 61467}, {1601, 61468}, {1576, 35114}, {1577, 35115}, {1578, 35116}, {1881, 61488},
      {1882, 61489}, {1883, 61490}, {1885, 61491}, {1602, 61476}, {1603, 61477}, {1604, 61478}, {1012, 35110},
      {1010, 35111}, {1011, 35112}, {1013, 35113}, {1088, 35117}, {1089, 35118}, {1090, 35119}, {1091, 35120},
      {1092, 35121}, {1093, 35122}, {1872, 61469}, {1873, 61470}, {1874, 61471}, {1877, 61493}, {1080, 35126},
      {1869, 35133}, {1017, 35135}, {1018, 35136}, {1019, 35137}, {1605, 61472}, {1606, 61473}, {1607, 61474},
      {1878, 35541}, {1879, 35542}, {1880, 35543}, {1456, 35544}, {1457, 35545}, {1458, 35546}, {1575, 35547}};
  count = static_cast<int>(sizeof(tips) / sizeof(tips[0]));
  return tips;
}

void CTransformAllDlg::InitPage() {
  // The first bitmap is shared by the lock buttons; the other four belong to the drag radios in
  // the order of kRadios, hence the i + 1 below.
  static const UINT kBitmapIds[5] = {494, 498, 497, 499, 500};
  for (int i = 0; i < 5; ++i) m_bitmaps[i].LoadBitmap(kBitmapIds[i]);
  for (int id : kLockChecks)
    if (auto* button = dynamic_cast<CButton*>(GetDlgItem(id)); button && m_bitmaps[0].GetSafeHandle())
      button->SetBitmap(m_bitmaps[0]);
  static const int kRadios[4] = {1456, 1457, 1458, 1575};
  for (int i = 0; i < 4; ++i)
    if (auto* button = dynamic_cast<CButton*>(GetDlgItem(kRadios[i])); button && m_bitmaps[i + 1].GetSafeHandle())
      button->SetBitmap(m_bitmaps[i + 1]);
}

void CTransformAllDlg::SetMode(int editMode) {
  const int mode = DragModeOfEditMode(editMode);
  // Leaving early for the current mode also avoids UpdateData(FALSE), which would overwrite every
  // edit with its member.
  if (mode < 0 || mode == g_nTransformDragMode) return;
  g_nTransformDragMode = mode;
  if (HasWindow()) UpdateData(FALSE);
}

// Returns 1 when the controls were updated, 0 without a window or when the node yields no
// transform.
int CTransformAllDlg::RefreshControls() {
  CGroup* group = m_pNode ? m_pNode->FindTransform() : nullptr;
  if (!group || !HasWindow()) return 0;
  auto enable = [this](int id, bool on) {
    if (CWnd* control = GetDlgItem(id)) control->EnableWindow(on);
  };
  auto all = [](const int* locks) { return locks[0] && locks[1] && locks[2]; };
  for (int i = 0; i < 3; ++i) {
    enable(kTranslationEdits[i], !m_translationLock[i]);
    enable(kTranslationZero[i], !m_translationLock[i]);
    enable(kCenterEdits[i], !m_centerLock[i]);
    enable(kCenterZero[i], !m_centerLock[i]);
    enable(kAxisEdits[i], !m_rotationLock[i]);
    enable(kQuarterTurns[i][0], !m_rotationLock[i]);
    enable(kQuarterTurns[i][1], !m_rotationLock[i]);
  }
  // The drag radio and the button for a whole group go off only when all three axes are locked;
  // with one axis free they stay usable.
  enable(1456, !all(m_translationLock));
  enable(1884, !all(m_translationLock));
  enable(1575, !all(m_centerLock));
  enable(1885, !all(m_centerLock));
  for (int id : {1012, 1457, 1080, 1877}) enable(id, !all(m_rotationLock));
  enable(1017, !m_scaleLock[0]);
  enable(1878, !m_scaleLock[0]);
  // With uniform scaling the first axis stands for all three, so the other two edits, their reset
  // buttons and, below, their locks are greyed. The first axis depends on its own lock alone.
  for (int i = 1; i < 3; ++i) {
    enable(kScaleEdits[i], !m_scaleLock[i] && !m_bUniform);
    enable(kScaleReset[i], !m_scaleLock[i] && !m_bUniform);
  }
  enable(1458, !all(m_scaleLock));
  enable(1869, !all(m_scaleLock));
  enable(1606, !m_bUniform);
  enable(1607, !m_bUniform);
  return 1;
}

// The order matters: controls into members, members into the node, node back into members, members
// into controls. The last step also runs RefreshControls, so a lock just clicked takes effect on
// the page.
void CTransformAllDlg::ApplyAndReload() {
  UpdateData(TRUE);
  if (!m_pSheet) return;
  m_pSheet->ApplyToNode(nullptr);
  m_pSheet->LoadFromNode();
  if (HasWindow()) UpdateData(FALSE);
}

void CTransformAllDlg::ZeroValues(double* values, const int* axes, int count, double value) {
  UpdateData(TRUE);
  for (int i = 0; i < count; ++i) values[axes[i]] = value;
  UpdateData(FALSE);
  ApplySheet();
}

void CTransformAllDlg::ZeroRotation() {
  CGroup* group = m_pNode && m_pDoc ? m_pNode->FindTransform() : nullptr;
  if (!group) return;
  UpdateData(TRUE);
  // Angle 0 with a unit axis, so the stored axis is not a zero vector.
  static const double kNoTurn[4] = {0, 1, 0, 0};
  // Writes straight to the transform instead of through ApplyToNode, so the views are redrawn here
  // and the page is reloaded from the node afterwards.
  group->SetNodeTransform(nullptr, kNoTurn, nullptr, nullptr, 0, 0);
  m_pDoc->RedrawAllViews(0);
  if (m_pSheet) m_pSheet->LoadFromNode();
}

void CTransformAllDlg::ChooseDragMode(int editMode) {
  // Stores the clicked radio in the shared mode first. Should SetMode then be called for the same
  // edit mode, it finds nothing to change and returns.
  UpdateData(TRUE);
  if (m_pSheet) m_pSheet->SetEditModeQuiet(editMode, false);
}

BOOL CTransformAllDlg::OnCommand(UINT nID, UINT nCode) {
  static const int kEdits[13] = {1007, 1008, 1009, 1010, 1011, 1012, 1013, 1017, 1018, 1019, 1576, 1577, 1578};
  static const int kAxes[3] = {0, 1, 2};
  if (nCode == EN_KILLFOCUS) {
    // Leaving an edit applies it, even when its text is unchanged.
    if (!IsOneOf(nID, kEdits, 13)) return FALSE;
    ApplyAndReload();
    return TRUE;
  }
  if (nCode != BN_CLICKED) return FALSE;
  if (IsOneOf(nID, kLockChecks, 12) || nID == 1869) {
    ApplyAndReload();
    return TRUE;
  }
  for (int i = 0; i < 3; ++i) {
    // The address of one kAxes entry serves as a list of length one; the comma expression makes
    // the call and then returns TRUE.
    if (nID == static_cast<UINT>(kTranslationZero[i])) return ZeroValues(m_translation, &kAxes[i], 1, 0), TRUE;
    if (nID == static_cast<UINT>(kCenterZero[i])) return ZeroValues(m_center, &kAxes[i], 1, 0), TRUE;
    if (nID == static_cast<UINT>(kScaleReset[i])) return ZeroValues(m_scale, &kAxes[i], 1, 1.0), TRUE;
    for (int sign = 0; sign < 2; ++sign)
      if (nID == static_cast<UINT>(kQuarterTurns[i][sign])) {
        // Numbers the buttons 0 to 5, two per axis: 1088 gives 0, and 1093, with i = 2 and sign =
        // 1, gives 5.
        if (m_pSheet) m_pSheet->RotateQuarterTurn(2 * i + sign);
        return TRUE;
      }
  }
  switch (nID) {
    case 1884: ZeroValues(m_translation, kAxes, 3, 0); return TRUE;
    case 1885: ZeroValues(m_center, kAxes, 3, 0); return TRUE;
    case 1877: ZeroRotation(); return TRUE;
    case 1080:
      if (m_pSheet) m_pSheet->AlignOrientation(0);
      return TRUE;
    // The argument is an edit mode, not the radio's index; DragModeOfEditMode translates it back.
    case 1456: ChooseDragMode(2); return TRUE;
    case 1457: ChooseDragMode(3); return TRUE;
    case 1458: ChooseDragMode(1); return TRUE;
    case 1575: ChooseDragMode(22); return TRUE;
    default: return FALSE;
  }
}
