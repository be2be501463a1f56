/*
 * Runs the studio's modal tool dialogs and carries their values between controls and members.
 * DoDataExchange moves values both ways: UpdateData(TRUE) reads the controls, UpdateData(FALSE)
 * shows the members. Button handlers therefore read the controls before acting on the members, and
 * refresh them after changing the members. The view, cross-section and mirror dialogs can apply
 * their settings while still open, through a view pointer or a callback that is tested for null.
 * The constraint editor instead hands its result over after OK. The script dialog also shares its
 * last accepted window placement between instances through function-level statics.
 */
#include "studio/modelling/tool_dialogs.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/ui/controls.h"
#include "platform/ui/ddx.h"
#include "platform/ui/winmsg.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/group.h"
#include "studio/shell/dialog_data_exchange.h"
#include "studio/shell/studio_app.h"
#include "studio/view/vrml_view.h"

// ------------------------------------------------------------- Constraints

IMPLEMENT_DYNAMIC(CConstraintsDlg, CDialog)

CConstraintsDlg::CConstraintsDlg(CWnd* pParent) : CDialog(401, pParent) {}

BOOL CConstraintsDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_toolTip.Create(this);
  for (int i = 0; i < 12; ++i)
    if (CWnd* control = GetDlgItem(1278 + i)) m_toolTip.AddTool(control, static_cast<UINT>(35138 + i));
  return TRUE;
}

// The tool tip sees the message before the base class, which may consume it as dialog navigation.
BOOL CConstraintsDlg::PreTranslateMessage(MSG* pMsg) {
  RelayToolTipMessage(&m_toolTip, pMsg);
  return CDialog::PreTranslateMessage(pMsg);
}

void CConstraintsDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  // Control ids run in blocks of four, one block per group: three axis boxes, then the button that
  // toggles the whole group. For i = 1 the translation box is 1279 and the rotation box 1283,
  // while 1281 and 1285 are skipped.
  for (int i = 0; i < 3; ++i) {
    DDX_Check(pDX, 1278 + i, m_translation[i]);
    DDX_Check(pDX, 1282 + i, m_rotation[i]);
    DDX_Check(pDX, 1286 + i, m_scale[i]);
    DDX_Check(pDX, 1290 + i, m_center[i]);
  }
  DDX_Text(pDX, 1479, m_strLabel);
}

// Handles the four whole-group buttons. The boxes are read first, because the closing
// UpdateData(FALSE) rewrites the whole dialog and would otherwise discard ticks and text not yet
// stored.
BOOL CConstraintsDlg::OnCommand(UINT nID, UINT nCode) {
  int* groups[4] = {m_translation, m_rotation, m_scale, m_center};
  const UINT allButtons[4] = {1281, 1285, 1289, 1293};
  for (int g = 0; g < 4; ++g) {
    if (nID != allButtons[g] || nCode != BN_CLICKED) continue;
    UpdateData(TRUE);
    const int checked = groups[g][0] + groups[g][1] + groups[g][2];
    // With none or one of the three ticked, all become ticked; with two or three, all are cleared.
    // So a group with only its first box on goes to 1, 1, 1, and a second click brings it to 0, 0,
    // 0.
    for (int i = 0; i < 3; ++i) groups[g][i] = checked < 2 ? 1 : 0;
    UpdateData(FALSE);
    return TRUE;
  }
  return CDialog::OnCommand(nID, nCode);
}

// Unpacks twelve bits, three per group: translation in bits 0 to 2, rotation in 3 to 5, scale in 6
// to 8, center in 9 to 11. A mask of 17 (1 + 16) ticks m_translation[0] and m_rotation[1]. GetMask
// must keep the same layout.
void CConstraintsDlg::SetFromMask(int mask) {
  for (int i = 0; i < 3; ++i) {
    m_translation[i] = (mask >> i) & 1;
    m_rotation[i] = (mask >> (3 + i)) & 1;
    m_scale[i] = (mask >> (6 + i)) & 1;
    m_center[i] = (mask >> (9 + i)) & 1;
  }
}

// Inverse of SetFromMask. The mask is built from zero, so bits above 11 in the mask that was
// loaded do not come back.
int CConstraintsDlg::GetMask() const {
  int mask = 0;
  for (int i = 0; i < 3; ++i) {
    if (m_translation[i]) mask |= 1 << i;
    if (m_rotation[i]) mask |= 1 << (3 + i);
    if (m_scale[i]) mask |= 1 << (6 + i);
    if (m_center[i]) mask |= 1 << (9 + i);
  }
  return mask;
}

// The mask is read from and written to the group that FindTransform yields, while the label shown
// is that of the node passed in. Returns false for a null node, a node without such a group, or a
// cancelled dialog; after OK the result is whether SetConstraintMask returned nonzero.
bool EditNodeConstraints(CVrmlDoc* document, CNode__* node, CWnd* parent) {
  CNode__* carrier = node ? node->FindTransform() : nullptr;
  CGroup* group = carrier ? carrier->AsGroup() : nullptr;
  if (!group) return false;
  CConstraintsDlg dialog(parent);
  if (document) dialog.m_strLabel = document->GetNodeLabel(node);
  dialog.SetFromMask(group->m_nConstraintMask);
  if (dialog.DoModal() != IDOK) return false;
  return group->SetConstraintMask(dialog.GetMask(), false) != 0;
}

// ------------------------------------------------------------- View Rotation

IMPLEMENT_DYNAMIC(CViewRotationDlg, CDialog)

CViewRotationDlg::CViewRotationDlg(CWnd* pParent) : CDialog(130, pParent) {}

void CViewRotationDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DdxDouble(pDX, 1003, m_angle);
  DDX_Radio(pDX, 1075, m_nRelative);
  // The axis radios are exchanged here: 1000, 1001 or 1002 for 0, 1 or any
  // other value.
  static const int kAxes[3] = {1000, 1001, 1002};
  // When saving, m_nAxis changes only if one of the radios is checked. When loading, a value such
  // as 7 shows the third radio, and the next save then stores 2.
  if (pDX->m_bSaveAndValidate) {
    for (int i = 0; i < 3; ++i)
      if (IsDlgButtonChecked(kAxes[i])) m_nAxis = i;
  } else {
    const int shown = m_nAxis == 0 ? 0 : m_nAxis == 1 ? 1 : 2;
    for (int i = 0; i < 3; ++i) CheckDlgButton(kAxes[i], i == shown ? 1 : 0);
  }
}

// These buttons act on the view at once and leave the dialog open. Button 1052 turns by the
// entered axis and angle; the six preset buttons pass a matrix instead, with axis and angle given
// as 0.
BOOL CViewRotationDlg::OnCommand(UINT nID, UINT nCode) {
  if (nCode == BN_CLICKED) {
    if (nID == 1052) {
      UpdateData(TRUE);
      if (m_pView) m_pView->RotateView(m_nRelative != 0, m_nAxis, m_angle, nullptr);
      return TRUE;
    }
    static const struct {
      UINT id;
      double rows[9];
    } kViews[] = {{1053, {1, 0, 0, 0, 1, 0, 0, 0, 1}},  {1056, {-1, 0, 0, 0, 1, 0, 0, 0, -1}},
                  {1054, {0, 0, 1, 0, 1, 0, -1, 0, 0}}, {1057, {0, 0, -1, 0, 1, 0, 1, 0, 0}},
                  {1055, {1, 0, 0, 0, 0, 1, 0, -1, 0}}, {1058, {1, 0, 0, 0, 0, -1, 0, 1, 0}}};
    for (const auto& v : kViews)
      if (v.id == nID) {
        UpdateData(TRUE);
        // RotateView is given twelve numbers. The nine rotation values fill the front and the last
        // three stay zero.
        double preset[12] = {0};
        std::memcpy(preset, v.rows, sizeof v.rows);
        if (m_pView) m_pView->RotateView(m_nRelative != 0, 0, 0, preset);
        return TRUE;
      }
  }
  return CDialog::OnCommand(nID, nCode);
}

void CVrmlView::OnViewDialog() {
  // The matrix is copied before the dialog opens, since its buttons can turn this view while it is
  // up. EndViewDialog then receives the starting matrix together with whether OK was pressed.
  double saved[12];
  std::memcpy(saved, m_viewMatrix, sizeof saved);
  CViewRotationDlg dialog(this);
  dialog.m_nAxis = 0;
  dialog.m_pView = this;
  const bool ok = dialog.DoModal() == IDOK;
  EndViewDialog(saved, ok);
}

// ------------------------------------------------------------- Cross Section Operations

IMPLEMENT_DYNAMIC(CCrossSectionOpsDlg, CDialog)

CCrossSectionOpsDlg::CCrossSectionOpsDlg(CVrmlView* view, CWnd* pParent) : CDialog(321, pParent), m_pView(view) {}

void CCrossSectionOpsDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Check(pDX, 1331, m_bMirrorY);
  DDX_Check(pDX, 1332, m_bMirrorX);
  DdxDouble(pDX, 1156, m_angle);
  DdxDouble(pDX, 1158, m_translateY);
  DdxDouble(pDX, 1157, m_translateX);
  DdxDouble(pDX, 1333, m_scaleX);
  DdxDouble(pDX, 1154, m_scaleY);
  DdxDouble(pDX, 1155, m_uniform);
}

// The order is fixed: translate, mirror, rotate about the origin, then scale. With m_translateX 1,
// m_bMirrorY set, 90 degrees, m_scaleY 3 and the other scales 1, the point (1, 0) becomes (2, 0),
// (-2, 0), (0, -2) and finally (0, -6).
void CCrossSectionOpsDlg::TransformPoint(double& x, double& y) const {
  x += m_translateX;
  y += m_translateY;
  if (m_bMirrorY) x = -x;
  if (m_bMirrorX) y = -y;
  const double a = m_angle * 0.017453292519944003;
  // Both results need the unrotated x and y, so they go to temporaries before either is
  // overwritten.
  const double nx = (std::cos(a) * x - std::sin(a) * y) * m_scaleX * m_uniform;
  const double ny = (std::sin(a) * x + std::cos(a) * y) * m_scaleY * m_uniform;
  x = nx;
  y = ny;
}

BOOL CCrossSectionOpsDlg::OnCommand(UINT nID, UINT nCode) {
  if (nCode == BN_CLICKED && nID == 1330) {
    UpdateData(TRUE);
    if (m_applyToView) m_applyToView(*this);
    return TRUE;
  }
  // Resets to the values with which TransformPoint returns a point unchanged. Only the dialog is
  // refreshed; m_applyToView is not called until button 1330 is clicked.
  if (nCode == BN_CLICKED && nID == 3) {
    m_bMirrorX = m_bMirrorY = 0;
    m_angle = m_translateX = m_translateY = 0;
    m_scaleX = m_scaleY = m_uniform = 1;
    UpdateData(FALSE);
    return TRUE;
  }
  return CDialog::OnCommand(nID, nCode);
}

// ------------------------------------------------------------------- Mirror

IMPLEMENT_DYNAMIC(CMirrorDlg, CDialog)

CMirrorDlg::CMirrorDlg(CVrmlDoc* document, CNode__* node, CWnd* pParent)
    : CDialog(320, pParent), m_pDoc(document), m_pNode(node) {}

BOOL CMirrorDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // A node is converted, so its mirror is never a copy; the mesh editor's
  // triangles are not converted, so the warning is not theirs.
  if (m_pNode) {
    if (CWnd* copy = GetDlgItem(1332)) copy->ShowWindow(SW_HIDE);
  } else {
    for (int id : {1307, 1308, 1309})
      if (CWnd* warning = GetDlgItem(id)) warning->ShowWindow(SW_HIDE);
  }
  return TRUE;
}

void CMirrorDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Check(pDX, 1332, m_bCopy);
  DDX_Check(pDX, 1329, m_bMirrorYZ);
  DDX_Check(pDX, 1330, m_bMirrorXZ);
  DDX_Check(pDX, 1331, m_bMirrorXY);
}

// Applies the mirror without closing the dialog. The callback gets the dialog itself, for its
// current check boxes, and m_pNode, which is null for the mesh editor's triangles.
BOOL CMirrorDlg::OnCommand(UINT nID, UINT nCode) {
  if (nCode == BN_CLICKED && nID == 1146) {
    UpdateData(TRUE);
    if (m_applyMirror) m_applyMirror(m_pDoc, *this, m_pNode);
    return TRUE;
  }
  return CDialog::OnCommand(nID, nCode);
}

// ------------------------------------------------------------- Segment Size

IMPLEMENT_DYNAMIC(CSegmentSizeDlg, CDialog)

void CSegmentSizeDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Text(pDX, 1403, m_boxSize);
}

// ------------------------------------------------------------- MovieTexture Sound

IMPLEMENT_DYNAMIC(CMovieSoundDlg, CDialog)

namespace {
// Intensity (1043) and priority (1044) are absent, so they stay editable when spatialization is
// off.
constexpr int kSpatialEdits[10] = {1047, 1048, 1049, 1042, 1045, 1046, 1041, 1040, 1039, 1038};
}

BOOL CMovieSoundDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  EnableSpatial(m_bSpatialize != 0);
  return TRUE;
}

void CMovieSoundDlg::EnableSpatial(bool on) {
  for (int id : kSpatialEdits)
    if (CWnd* control = GetDlgItem(id)) control->EnableWindow(on ? TRUE : FALSE);
}

void CMovieSoundDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Text(pDX, 1047, m_direction[0]);
  DDX_Text(pDX, 1048, m_direction[1]);
  DDX_Text(pDX, 1049, m_direction[2]);
  DDX_Text(pDX, 1042, m_location[0]);
  DDX_Text(pDX, 1045, m_location[1]);
  DDX_Text(pDX, 1046, m_location[2]);
  DDX_Text(pDX, 1043, m_intensity);
  DDX_Text(pDX, 1041, m_maxBack);
  DDX_Text(pDX, 1040, m_maxFront);
  DDX_Text(pDX, 1039, m_minBack);
  DDX_Text(pDX, 1038, m_minFront);
  DDX_Text(pDX, 1044, m_priority);
  DDX_Check(pDX, 1100, m_bSpatialize);
}

BOOL CMovieSoundDlg::OnCommand(UINT nID, UINT nCode) {
  if (nID == 1100 && nCode == BN_CLICKED) {
    // The check box is asked directly because m_bSpatialize still holds the value of the last data
    // exchange.
    EnableSpatial(IsDlgButtonChecked(1100) != 0);
    return TRUE;
  }
  return CDialog::OnCommand(nID, nCode);
}

// ------------------------------------------------------------- Script

IMPLEMENT_DYNAMIC(CScriptDlg, CDialog)

CScriptDlg::CScriptDlg(const char* functionName, CWnd* pParent)
    : CDialog(447, pParent), m_strFunction(functionName ? functionName : "") {}

// One rectangle for the whole run of the program, written on OK. The all-zero start means that no
// placement has been remembered yet.
RECT& CScriptDlg::RememberedRect() {
  static RECT rect = {0, 0, 0, 0};
  return rect;
}

BOOL CScriptDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  if (auto* edit = dynamic_cast<CEdit*>(GetDlgItem(1725))) edit->SetTabStops(8);
  // Placing the caret is left to a short timer, so that it happens after initialization; giving an
  // edit control the initial dialog focus can select its whole text.
  SetTimer(666, 10);
  const int ids[2] = {IDOK, IDCANCEL};
  m_nFollowers = 0;
  for (int id : ids)
    if (CWnd* button = GetDlgItem(id)) {
      m_followers[m_nFollowers].id = id;
      button->GetWindowRect(&m_followers[m_nFollowers].rect);
      ScreenToClient(&m_followers[m_nFollowers].rect);
      ++m_nFollowers;
    }
  // These sizes are the baseline for OnSize and must be recorded before the MoveWindow below,
  // which can itself trigger OnSize.
  GetClientRect(&m_clientRect);
  if (CWnd* edit = GetDlgItem(1725)) edit->GetClientRect(&m_editRect);
  m_nFollowers = 2;
  const RECT& remembered = RememberedRect();
  if (remembered.right >= 1) {
    // The window layer places the client area and reports the frame: the
    // frame's margins, measured at the last OK, come off again.
    const RECT& m = RememberedMargins();
    // For a remembered frame from x = 100 to 500 with margins of 4 on both sides, the window is
    // placed at 104 with width 392.
    MoveWindow(remembered.left + m.left, remembered.top + m.top,
               remembered.right - remembered.left - m.left - m.right,
               remembered.bottom - remembered.top - m.top - m.bottom);
  }
  return TRUE;
}

void CScriptDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Text(pDX, 1725, m_strScript);
}

void CScriptDlg::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent != 666) {
    CDialog::OnTimer(nIDEvent);
    return;
  }
  // The timer is needed once, so it is stopped before anything else.
  KillTimer(666);
  auto* edit = dynamic_cast<CEdit*>(GetDlgItem(1725));
  if (!edit) return;
  // A found function puts the caret at its offset without selecting text. An empty name or a
  // failed search leaves -1, which only removes the current selection.
  int at = -1;
  if (!m_strFunction.IsEmpty()) at = m_strScript.Find("function " + m_strFunction);
  if (at >= 0) edit->SetSel(at, at);
  else edit->SetSel(-1, 0);
  edit->ScrollCaret();
}

// Makes Tab type a tab in the script instead of moving the focus. The key press is swallowed, and
// the character is inserted on release as an undoable edit, so holding the key down does not
// repeat it.
BOOL CScriptDlg::PreTranslateMessage(MSG* pMsg) {
  CWnd* edit = GetDlgItem(1725);
  if (edit && pMsg->wParam == VK_TAB && CWnd::GetFocus() == edit) {
    if (pMsg->message == WM_KEYDOWN) return TRUE;
    if (pMsg->message == WM_KEYUP) {
      static_cast<CEdit*>(edit)->ReplaceSel("\t", TRUE);
      return TRUE;
    }
  }
  return CDialog::PreTranslateMessage(pMsg);
}

void CScriptDlg::OnSize(UINT nType, int cx, int cy) {
  CDialog::OnSize(nType, cx, cy);
  if (cx <= 0 || cy <= 0 || m_nFollowers == 0) return;
  RECT client;
  GetClientRect(&client);
  // Growth is measured from the client size recorded at start, not from the previous size, so
  // repeated resizing does not accumulate error. If the client area goes from 400 by 300 to 450 by
  // 320, dx is 50 and dy 20: a button at top 270 moves to 290 and keeps its left edge, and an edit
  // 380 wide becomes 446.
  const int dx = client.right - m_clientRect.right;
  const int dy = client.bottom - m_clientRect.bottom;
  for (int i = 0; i < m_nFollowers; ++i)
    if (CWnd* button = GetDlgItem(m_followers[i].id)) {
      const RECT& r = m_followers[i].rect;
      button->MoveWindow(r.left, r.top + dy, r.right - r.left, r.bottom - r.top);
    }
  if (CWnd* edit = GetDlgItem(1725)) {
    RECT place;
    edit->GetWindowRect(&place);
    ScreenToClient(&place);
    edit->MoveWindow(place.left, place.top, m_editRect.right - m_editRect.left + dx + 16,
                     m_editRect.bottom - m_editRect.top + dy + 16);
  }
  Invalidate(TRUE);
}

RECT& CScriptDlg::RememberedMargins() {
  static RECT margins = {0, 0, 0, 0};
  return margins;
}

// Placement is remembered only here, so cancelling keeps the earlier one. If the exchange fails,
// the dialog stays open and nothing is recorded.
void CScriptDlg::OnOK() {
  if (!UpdateData(TRUE)) return;
  RECT& rect = RememberedRect();
  GetWindowRect(&rect);
  RECT client;
  GetClientRect(&client);
  POINT origin = {0, 0};
  ClientToScreen(&origin);
  RECT& m = RememberedMargins();
  // Each margin is the gap between frame and client area in screen coordinates. A frame from 100
  // to 500 around a client area from 104 to 496 gives 4 on the left and 4 on the right.
  m.left = origin.x - rect.left;
  m.top = origin.y - rect.top;
  m.right = rect.right - (origin.x + client.right);
  m.bottom = rect.bottom - (origin.y + client.bottom);
  EndDialog(IDOK);
}

// ------------------------------------------------------------- character dialogs

IMPLEMENT_DYNAMIC(CCharAnimWizardDlg, CDialog)

void CCharAnimWizardDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Check(pDX, 1179, m_bLoop);
  DDX_Text(pDX, 1180, m_period);
  DDX_Text(pDX, 1397, m_nKeys);
  // Stores the position within the radio group that starts at 1181: 0 for its first button, -1 if
  // none is checked.
  DDX_Radio(pDX, 1181, m_nStartMode);
}

IMPLEMENT_DYNAMIC(CCharCreateWizardDlg, CDialog)

BOOL CCharCreateWizardDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  const CStudioApp* app = CStudioApp::Get();
  CString path;
  path.Format("%sstf/avatatlist.txt", app ? app->m_installDir.GetString() : "");
  auto* list = dynamic_cast<CListBox*>(GetDlgItem(1405));
  if (FILE* file = std::fopen(path.GetString(), "r")) {
    char name[200], fileName[200];
    // Reads one line and strips trailing line ends, blanks and tabs, which would otherwise end up
    // in the file name. Returns false at the end of the file.
    auto readLine = [file](char* line) {
      if (!std::fgets(line, 200, file)) return false;
      size_t n = std::strlen(line);
      while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r' || line[n - 1] == ' ' || line[n - 1] == '\t'))
        line[--n] = 0;
      return true;
    };
    // Entries are pairs of lines, the shown name and then its file name; a last name without a
    // partner is dropped. OnOK uses the list position as index into m_fileNames, so the list box
    // must keep the order of insertion.
    while (readLine(name) && readLine(fileName)) {
      if (list) list->AddString(name);
      m_fileNames.Add(CString(fileName));
    }
    std::fclose(file);
  }
  // The base class exchanged data while the list was still empty, so the exchange is repeated to
  // let m_nSelected take effect.
  UpdateData(FALSE);
  return TRUE;
}

void CCharCreateWizardDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_LBIndex(pDX, 1405, m_nSelected);
  DDX_Check(pDX, 1516, m_bIncludeSites);
  DDX_Check(pDX, 1517, m_bIncludeSegments);
}

BOOL CCharCreateWizardDlg::OnCommand(UINT nID, UINT nCode) {
  if (nID == 1405 && nCode == LBN_DBLCLK) {
    OnOK();
    return TRUE;
  }
  return CDialog::OnCommand(nID, nCode);
}

// Turns the selected row into a full path under the installation directory. Without a valid
// selection m_strPath keeps its previous value, yet the dialog still ends with IDOK.
void CCharCreateWizardDlg::OnOK() {
  if (!UpdateData(TRUE)) return;
  if (m_nSelected >= 0 && m_nSelected < m_fileNames.GetSize()) {
    const CStudioApp* app = CStudioApp::Get();
    m_strPath.Format("%sstf/%s", app ? app->m_installDir.GetString() : "", m_fileNames[m_nSelected].GetString());
  }
  EndDialog(IDOK);
}

IMPLEMENT_DYNAMIC(CCharOptionsDlg, CDialog)

void CCharOptionsDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Check(pDX, 1400, m_bEnforceJointLimits);
  DDX_Check(pDX, 1401, m_bReverseLimitOrder);
}
