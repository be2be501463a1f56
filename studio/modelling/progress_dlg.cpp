// The progress window of long operations and the two option dialogs of the
// mesh tools.
#include "studio/modelling/progress_dlg.h"

#include "platform/ui/ddx.h"
#include "platform/ui/input_gate.h"
#include "platform/ui/msgmap.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/mesh_geometry.h"

namespace {

// Runs a modeless progress window that a long operation drives by polling, and moves values
// between controls and members for two option dialogs. The operation sets a stage and range, calls
// Step as it advances and asks IsAborted between steps, since a press on Abort just raises a flag.
// In the face set dialog each choice is read into the members first, and the enabled state of the
// controls is then worked out from them.
std::function<bool()>& AbortSource() {
  // One source shared by every progress window, built on first use, so it can be set before a
  // window exists.
  static std::function<bool()> source;
  return source;
}

}  // namespace

// ---------------------------------------------------------------- progress

BEGIN_MESSAGE_MAP(CProgressDlg, CDialog)
  ON_BN_CLICKED(1380, OnAbort)
END_MESSAGE_MAP()

CProgressDlg::CProgressDlg(const char* title, CWnd* pParent) : CDialog(343, pParent) {
  // Creation may fail and leave no window handle, which is why the other methods test for one
  // before touching controls.
  Create(343, pParent);
  if (title && GetSafeHwnd()) SetWindowText(title);
}

void CProgressDlg::SetAbortSource(std::function<bool()> source) { AbortSource() = std::move(source); }

void CProgressDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, 1381, m_progress);
  DDX_Control(pDX, 1380, m_abortButton);
  DDX_Text(pDX, 1207, m_stage);
}

void CProgressDlg::SetStage(const char* text) {
  m_stage = text ? text : "";
  if (GetSafeHwnd()) UpdateData(FALSE);
}

void CProgressDlg::SetRange(int n) {
  if (!m_progress.GetSafeHwnd()) return;
  // The bar runs from 0 to n, so n calls of Step fill it.
  m_progress.SetRange32(0, n);
  m_progress.SetPos(0);
}

void CProgressDlg::Step() {
  if (m_progress.GetSafeHwnd()) m_progress.SetPos(m_progress.GetPos() + 1);
}

int CProgressDlg::IsAborted() {
  if (GetSafeHwnd()) {
    UpdateData(TRUE);
    if (AfxDeliverEventsWatchingPress(m_abortButton.GetSafeHwnd() ? &m_abortButton : nullptr)) m_aborted = 1;
  }
  // An empty source is skipped, so setting one turns the hook off; a source that answers true
  // counts even without a window.
  if (AbortSource() && AbortSource()()) m_aborted = 1;
  return m_aborted;
}

void CProgressDlg::OnAbort() { m_aborted = 1; }

// Runs last in the window's destruction, so the object must come from new and its pointer is dead
// afterwards.
void CProgressDlg::PostNcDestroy() { delete this; }

BOOL CProgressDlg::DestroyWindow() {
  // Without a window PostNcDestroy would not be reached, so the object is deleted here.
  if (!GetSafeHwnd()) {
    delete this;
    return FALSE;
  }
  return CDialog::DestroyWindow();
}

// ---------------------------------------------------------------- boolean options

CBooleanDlg::CBooleanDlg(CWnd* pParent) : CDialog(301, pParent) {}

void CBooleanDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Text(pDX, 1261, m_node1Label);
  DDX_Text(pDX, 1262, m_node2Label);
  DDX_Radio(pDX, 1263, m_operation);
  DDX_Radio(pDX, 1282, m_output);
}

// ---------------------------------------------------------------- face set manager

BEGIN_MESSAGE_MAP(CIFSManagerDlg, CDialog)
  ON_BN_CLICKED(1296, OnChoice)
  ON_BN_CLICKED(1297, OnChoice)
  ON_BN_CLICKED(1298, OnChoice)
  ON_BN_CLICKED(1587, OnChoice)
END_MESSAGE_MAP()

CIFSManagerDlg::CIFSManagerDlg(CVrmlDoc* document, CNode__* node, CWnd* pParent)
    : CDialog(307, pParent), m_pNode(node), m_pDocument(document) {}

void CIFSManagerDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, 1296, m_convertButton);
  DDX_Control(pDX, 1297, m_mergeButton);
  DDX_Control(pDX, 1298, m_explodeButton);
  DDX_Control(pDX, 1094, m_polygonsButton);
  DDX_Control(pDX, 1095, m_trianglesButton);
  // The radio value is the button's position in its group, counted from 1296: choosing 1298 stores
  // 2, explode.
  DDX_Radio(pDX, 1296, m_action);
  DDX_Radio(pDX, 1094, m_explodeMode);
  DDX_Text(pDX, 1193, m_nodeLabel);
  DDX_Check(pDX, 1587, m_propagate);
  DDX_Check(pDX, 1588, m_separateByAppearance);
  DDX_Check(pDX, 1589, m_separateByGroup);
}

BOOL CIFSManagerDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  if (m_pDocument && m_pNode) m_nodeLabel = m_pDocument->GetNodeLabel(m_pNode);
  UpdateControls();
  // The base class has already filled the controls, so the label set since then needs a second
  // transfer to show.
  UpdateData(FALSE);
  return TRUE;
}

void CIFSManagerDlg::OnChoice() {
  // UpdateControls reads m_action and m_propagate, not the buttons, so the members must be current
  // first.
  UpdateData(TRUE);
  UpdateControls();
}

void CIFSManagerDlg::UpdateControls() {
  CNode__* geometry = m_pNode ? m_pNode->GetShapeGeometry() : nullptr;
  const bool faceSet = geometry && geometry->m_nNodeKind == kNodeFaces;
  // The cast is reached just for a face set; one with subdivision level 0 has nothing to convert,
  // while a missing geometry leaves the choice enabled.
  const bool convert = !faceSet || static_cast<CFaces*>(geometry)->m_subdivisionLevel != 0;
  const bool group = m_pNode && m_pNode->m_nNodeKind == kNodeGroup;
  auto enable = [this](int id, bool on) {
    if (CWnd* control = GetDlgItem(id)) control->EnableWindow(on);
  };
  enable(1296, convert);
  enable(1297, group);
  enable(1587, m_action == 1);
  enable(1588, m_action == 1);
  enable(1589, m_propagate != 0);
  enable(1298, true);
  enable(1094, m_action == 2);
  enable(1095, m_action == 2);
}
