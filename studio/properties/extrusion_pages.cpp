/*
 * Property pages for extrusions, revolutions and sweeps. LoadFrom copies the geometry into page
 * fields, DoDataExchange moves those fields to and from the controls, and ApplyTo hands them to
 * the geometry's setters and returns how many changes were made. Code that reacts to a control
 * must therefore read the controls before it applies the sheet. Angles are degrees on the page and
 * radians in the geometry. The sweep page also drives spine editing, and the free functions at the
 * end let the sheet reach the pages without knowing their classes.
 */
#include "studio/properties/extrusion_pages.h"

#include "platform/mfc/cmdtarget.h"
#include "platform/ui/controls.h"
#include "platform/ui/ddx.h"
#include "platform/ui/winmsg.h"
#include "studio/document/document_panels.h"
#include "studio/document/vrml_doc.h"
#include "studio/properties/node_prop_sheet.h"
#include "studio/properties/page_values.h"
#include "studio/scene/extrusion.h"
#include "studio/shell/dialog_data_exchange.h"

namespace {

// These objects are constructed during static initialization, so linking the file is enough to
// register the pages; each lambda creates a page when it is called.
const NodePageRegistration kExtrusionRegistration(kPageExtrusion, []() -> CNodePage* { return new CExtrusionDlg; });
const NodePageRegistration kRevolutionRegistration(kPageRevolution,
                                                   []() -> CNodePage* { return new CRevolutionDlg; });
const NodePageRegistration kSweepRegistration(kPageSweep, []() -> CNodePage* { return new CSweepDlg; });

void EnableFamilyControl(CWnd* page, int id, bool on) {
  // A control the page's template lacks is skipped, so callers need not check.
  if (CWnd* control = page->GetDlgItem(id)) control->EnableWindow(on ? TRUE : FALSE);
}

// The same conversion fills both the shown angle and its remembered copy, so the two are equal bit
// for bit until the user edits: pi/2 radians gives about 90 in both.
double LoadedDegrees(double radians) { return radians * page_values::kDegreesPerRadian; }

}  // namespace

// ------------------------------------------------------------- shared

IMPLEMENT_DYNAMIC(CExtrusionFamilyPage, CNodePage)

void CExtrusionFamilyPage::InitPasteButton() {
  CCmdUI state;
  // The command state serves as a probe: it starts disabled, the document's update handler may
  // enable it, and the button copies the answer. Without a document the button stays off.
  state.m_bEnabled = FALSE;
  if (m_pSheet && m_pSheet->GetDocument()) m_pSheet->GetDocument()->OnUpdatePasteCrossSection(&state);
  EnableFamilyControl(this, 1168, state.m_bEnabled != FALSE);
}

bool CExtrusionFamilyPage::HandleCrossSection(UINT nID, UINT nCode) {
  // The result says whether the command was consumed; a false sends it on to the page's own
  // handling.
  if (nCode != BN_CLICKED) return false;
  CVrmlDoc* document = m_pSheet ? m_pSheet->GetDocument() : nullptr;
  switch (nID) {
    case 1167:
      // A copy gives the document something to paste, so the button is enabled now without asking
      // the document again.
      EnableFamilyControl(this, 1168, true);
      if (document) document->CopyCrossSection();
      return true;
    case 1168:
      if (document) document->PasteCrossSection();
      return true;
    case 1027:
      if (m_pSheet) m_pSheet->EditCrossSection();
      return true;
    default:
      return false;
  }
}

// ------------------------------------------------------------- extrusion page

IMPLEMENT_DYNAMIC(CExtrusionDlg, CExtrusionFamilyPage)

CExtrusionDlg::CExtrusionDlg() : CExtrusionFamilyPage(147) {}

const NodePageTip* CExtrusionDlg::Tips(int& count) const {
  // The table is static because the caller receives a pointer into it. The count, 14 here, follows
  // from the array's size, so entries can be added without touching it.
  static const NodePageTip tips[] = {{1208, 36682}, {1209, 36683}, {1212, 36684}, {1210, 36685}, {1213, 36686},
                                     {1211, 36687}, {1027, 36688}, {1167, 36689}, {1168, 36690}, {1339, 36691},
                                     {1340, 36692}, {1341, 36692}, {1026, 36693}, {1371, 36694}};
  count = static_cast<int>(sizeof tips / sizeof tips[0]);
  return tips;
}

void CExtrusionDlg::InitPage() {
  InitPasteButton();
  UpdateEnabling();
}

void CExtrusionDlg::DoDataExchange(CDataExchange* pDX) {
  CNodePage::DoDataExchange(pDX);
  DdxDouble(pDX, 1026, m_depth);
  DdxDouble(pDX, 1211, m_creaseAngle);
  DDX_Check(pDX, 1209, m_bBeginCap);
  DDX_Check(pDX, 1210, m_bEndCap);
  DDX_Check(pDX, 1208, m_bSolid);
  DDX_Check(pDX, 1212, m_bMiddle);
  // The radio value is the index within the group that starts at 1339, so 1339, 1340 and 1341
  // stand for 0, 1 and 2; -1 means none is set.
  DDX_Radio(pDX, 1339, m_nSurfaceType);
  DDX_Check(pDX, 1213, m_bCcw);
  DdxInt(pDX, 1371, m_nTessellation);
  // Filling the controls may bring another surface type, so the enabled states are brought in line
  // afterwards. Handlers that read the controls call UpdateEnabling themselves.
  if (!pDX->m_bSaveAndValidate) UpdateEnabling();
}

void CExtrusionDlg::UpdateEnabling() {
  if (!HasWindow()) return;
  // Crease angle, caps and box 1212 go with surface type 0, the tessellation with types 1 and 2.
  // At -1 both sets are off.
  for (int id : {1211, 1209, 1212, 1210}) EnableFamilyControl(this, id, m_nSurfaceType == 0);
  EnableFamilyControl(this, 1371, m_nSurfaceType == 1 || m_nSurfaceType == 2);
}

// Fills the fields alone; the controls follow at the next UpdateData(FALSE).
void CExtrusionDlg::LoadFrom(CExtrusion* extrusion) {
  if (!extrusion) return;
  m_depth = extrusion->m_depth;
  // The second copy is the reference by which ApplyTo recognizes an unedited angle.
  m_creaseAngle = m_loadedCrease = LoadedDegrees(extrusion->m_creaseAngle);
  m_bSolid = extrusion->m_solid ? 1 : 0;
  m_bCcw = extrusion->m_ccw ? 1 : 0;
  m_bBeginCap = extrusion->m_beginCap ? 1 : 0;
  m_bEndCap = extrusion->m_endCap ? 1 : 0;
  m_bMiddle = extrusion->m_middle ? 1 : 0;
  m_nSurfaceType = extrusion->m_surfaceType;
  m_nTessellation = extrusion->m_uTessellation;
}

int CExtrusionDlg::ApplyTo(CExtrusion* extrusion) {
  if (!extrusion) return 0;
  // An angle still equal to the loaded degrees goes back as the node's own radians, so a trip
  // through degrees does not count as a change.
  const double crease = page_values::KeptAngle(m_creaseAngle, m_loadedCrease, extrusion->m_creaseAngle);
  // The extrusion has no second tessellation: it keeps its own.
  int changes = extrusion->SetOptions(crease, m_bSolid, m_bCcw, m_bBeginCap, m_bEndCap, m_bMiddle, m_nTessellation,
                                      extrusion->m_vTessellation);
  const double depth = page_values::Kept(m_depth, extrusion->m_depth);
  // SetDepth runs only for a value that differs from the current one, so an untouched depth adds
  // nothing to the count.
  if (depth != extrusion->m_depth) changes += extrusion->SetDepth(depth);
  // Without a chosen radio button the index is -1, and the extrusion keeps its type.
  if (m_nSurfaceType >= 0) changes += extrusion->SetSurfaceType(m_nSurfaceType);
  // The next apply must compare with what the extrusion holds now; a stale reference would make an
  // already applied angle look edited.
  m_loadedCrease = LoadedDegrees(extrusion->m_creaseAngle);
  SetModified(FALSE);
  return changes;
}

BOOL CExtrusionDlg::OnCommand(UINT nID, UINT nCode) {
  if (HandleCrossSection(nID, nCode)) return TRUE;
  if (nCode == BN_CLICKED && (nID == 1339 || nID == 1340 || nID == 1341)) {
    // A surface type takes effect on the click. The order matters: the controls are read into the
    // fields, the sheet applies them, and then the NURBS form is marked stale.
    UpdateData(TRUE);
    ApplySheet();
    if (m_pSheet) m_pSheet->MarkNurbsStale();
    UpdateEnabling();
    return TRUE;
  }
  return CNodePage::OnCommand(nID, nCode);
}

// ------------------------------------------------------------- revolution page

IMPLEMENT_DYNAMIC(CRevolutionDlg, CExtrusionFamilyPage)

CRevolutionDlg::CRevolutionDlg() : CExtrusionFamilyPage(146) {}

const NodePageTip* CRevolutionDlg::Tips(int& count) const {
  static const NodePageTip tips[] = {{1208, 36682}, {1209, 36683}, {1212, 36684}, {1210, 36685},
                                     {1372, 36686}, {1211, 36687}, {1027, 36688}, {1167, 36689},
                                     {1168, 36690}, {1026, 36695}, {1025, 36696}, {1010, 36697}};
  count = static_cast<int>(sizeof tips / sizeof tips[0]);
  return tips;
}

// This page has no surface type, so no controls are switched on or off.
void CRevolutionDlg::InitPage() { InitPasteButton(); }

void CRevolutionDlg::DoDataExchange(CDataExchange* pDX) {
  CNodePage::DoDataExchange(pDX);
  DdxDouble(pDX, 1026, m_sweepAngle);
  DdxDouble(pDX, 1025, m_initialAngle);
  DDX_Check(pDX, 1209, m_bBeginCap);
  DDX_Check(pDX, 1210, m_bEndCap);
  DdxDouble(pDX, 1211, m_creaseAngle);
  DDX_Check(pDX, 1208, m_bSolid);
  DDX_Check(pDX, 1212, m_bMiddle);
  // The ccw box is 1372 on this page, but 1213 on the extrusion and sweep pages.
  DDX_Check(pDX, 1372, m_bCcw);
  DdxInt(pDX, 1010, m_nSides);
}

void CRevolutionDlg::LoadFrom(CRevolution* revolution) {
  if (!revolution) return;
  m_initialAngle = m_loadedInitial = LoadedDegrees(revolution->m_startAngle);
  m_sweepAngle = m_loadedSweep = LoadedDegrees(revolution->m_sweepAngle);
  m_creaseAngle = m_loadedCrease = LoadedDegrees(revolution->m_creaseAngle);
  m_bSolid = revolution->m_solid ? 1 : 0;
  m_bCcw = revolution->m_ccw ? 1 : 0;
  m_bBeginCap = revolution->m_beginCap ? 1 : 0;
  m_bEndCap = revolution->m_endCap ? 1 : 0;
  m_bMiddle = revolution->m_middle ? 1 : 0;
  m_nSides = revolution->m_sides;
}

int CRevolutionDlg::ApplyTo(CRevolution* revolution) {
  if (!revolution) return 0;
  const double crease = page_values::KeptAngle(m_creaseAngle, m_loadedCrease, revolution->m_creaseAngle);
  // The argument order differs from the extrusion's SetOptions: middle comes second and solid
  // last. The flags are plain ints on the page, so a mix-up would still compile.
  int changes = revolution->SetOptions(crease, m_bMiddle, m_bCcw, m_bBeginCap, m_bEndCap, m_bSolid);
  if (m_nSides != revolution->m_sides) changes += revolution->SetSides(m_nSides);
  const double start = page_values::KeptAngle(m_initialAngle, m_loadedInitial, revolution->m_startAngle);
  const double sweep = page_values::KeptAngle(m_sweepAngle, m_loadedSweep, revolution->m_sweepAngle);
  // Start and sweep share one setter, so a change to either passes both; the unedited one goes
  // along as its old radians.
  if (start != revolution->m_startAngle || sweep != revolution->m_sweepAngle)
    changes += revolution->SetAngles(start, sweep);
  m_loadedInitial = LoadedDegrees(revolution->m_startAngle);
  m_loadedSweep = LoadedDegrees(revolution->m_sweepAngle);
  m_loadedCrease = LoadedDegrees(revolution->m_creaseAngle);
  SetModified(FALSE);
  return changes;
}

BOOL CRevolutionDlg::OnCommand(UINT nID, UINT nCode) {
  if (HandleCrossSection(nID, nCode)) return TRUE;
  return CNodePage::OnCommand(nID, nCode);
}

// ------------------------------------------------------------- sweep page

IMPLEMENT_DYNAMIC(CSweepDlg, CExtrusionFamilyPage)

CSweepDlg::CSweepDlg() : CExtrusionFamilyPage(189) {}

const NodePageTip* CSweepDlg::Tips(int& count) const {
  // The cross-section tip sits on check box 1072 here, in place of button 1027 on the other two
  // pages.
  static const NodePageTip tips[] = {
      {1208, 36682}, {1209, 36683}, {1212, 36684}, {1210, 36685}, {1213, 36686}, {1211, 36687}, {1072, 36688},
      {1167, 36689}, {1168, 36690}, {1339, 36691}, {1340, 36692}, {1341, 36692}, {1066, 36698}, {1067, 36699},
      {1068, 36700}, {1069, 36701}, {1071, 36702}, {1070, 36703}, {1345, 36704}, {1346, 36705}, {1136, 36706},
      {1154, 36694}, {1370, 36694}};
  count = static_cast<int>(sizeof tips / sizeof tips[0]);
  return tips;
}

void CSweepDlg::InitPage() {
  InitPasteButton();
  UpdateEnabling();
}

// The page keeps plain pointers and does not delete them. LoadExtrusionPages sets them again on
// each load, so they follow the shown node.
void CSweepDlg::SetNode(CNode__* node, CVrmlDoc* document) {
  m_pNode = node;
  m_pDoc = document;
}

void CSweepDlg::DoDataExchange(CDataExchange* pDX) {
  CNodePage::DoDataExchange(pDX);
  DDX_Check(pDX, 1066, m_bEditSpine);
  DDX_Check(pDX, 1209, m_bBeginCap);
  DDX_Check(pDX, 1210, m_bEndCap);
  DDX_Check(pDX, 1208, m_bSolid);
  DdxDouble(pDX, 1211, m_creaseAngle);
  DDX_Check(pDX, 1212, m_bMiddle);
  DDX_Radio(pDX, 1339, m_nSurfaceType);
  DDX_Radio(pDX, 1345, m_nSpineFusion);
  DDX_Check(pDX, 1213, m_bCcw);
  DdxInt(pDX, 1154, m_nTessellation[0]);
  DdxInt(pDX, 1370, m_nTessellation[1]);
  DDX_Check(pDX, 1072, m_bEditCrossSection);
  if (!pDX->m_bSaveAndValidate) UpdateEnabling();
}

void CSweepDlg::UpdateEnabling() {
  if (!HasWindow()) return;
  for (int id : {1211, 1209, 1212, 1210}) EnableFamilyControl(this, id, m_nSurfaceType == 0);
  for (int id : {1154, 1370}) EnableFamilyControl(this, id, m_nSurfaceType == 1 || m_nSurfaceType == 2);
  // The vertebra step buttons 1070 and 1071 are not in this list; NextVertebra and
  // PreviousVertebra test m_bEditSpine themselves.
  for (int id : {1067, 1068, 1069, 1345, 1346, 1136}) EnableFamilyControl(this, id, m_bEditSpine != 0);
}

// Edit Spine and the spine fusion are not read from the sweep: they are the page's own state, and
// ApplyTo carries Edit Spine to the sweep.
void CSweepDlg::LoadFrom(CSweep* sweep) {
  if (!sweep) return;
  m_creaseAngle = m_loadedCrease = LoadedDegrees(sweep->m_creaseAngle);
  m_bSolid = sweep->m_solid ? 1 : 0;
  m_bCcw = sweep->m_ccw ? 1 : 0;
  m_bBeginCap = sweep->m_beginCap ? 1 : 0;
  m_bEndCap = sweep->m_endCap ? 1 : 0;
  m_bMiddle = sweep->m_middle ? 1 : 0;
  m_nSurfaceType = sweep->m_surfaceType;
  m_nTessellation[0] = sweep->m_uTessellation;
  m_nTessellation[1] = sweep->m_vTessellation;
}

int CSweepDlg::ApplyTo(CSweep* sweep) {
  if (!sweep) return 0;
  int changes = m_nSurfaceType >= 0 ? sweep->SetSurfaceType(m_nSurfaceType) : 0;
  const double crease = page_values::KeptAngle(m_creaseAngle, m_loadedCrease, sweep->m_creaseAngle);
  // Unlike the extrusion, the sweep takes both tessellation counts from the page.
  changes += sweep->SetOptions(crease, m_bSolid, m_bCcw, m_bBeginCap, m_bEndCap, m_bMiddle, m_nTessellation[0],
                               m_nTessellation[1]);
  m_loadedCrease = LoadedDegrees(sweep->m_creaseAngle);
  if (sweep->m_editSpine != m_bEditSpine) {
    sweep->m_editSpine = m_bEditSpine;
    ++changes;
    // Leaving Edit Spine rebuilds the surface from its spine.
    if (!m_bEditSpine) CNode__::InvalidateOwningShape(sweep, 1);
    // The status bar is refreshed on entering as well as on leaving the mode.
    if (m_pDoc) m_pDoc->UpdateStatusBar(nullptr);
  }
  SetModified(FALSE);
  return changes;
}

// UpdateData must come first, since the enabling and the apply both work from m_bEditSpine.
void CSweepDlg::ReadAndApplyEditSpine() {
  UpdateData(TRUE);
  UpdateEnabling();
  ApplySheet();
}

void CSweepDlg::SetEditSpine(int mode) {
  // 1 or more turns the mode on, a negative value turns it off and 0 toggles: mode 0 with the mode
  // on gives 0. A request for the present state returns without applying the sheet.
  const int wanted = mode >= 1 ? 1 : mode < 0 ? 0 : !m_bEditSpine;
  if (wanted == m_bEditSpine) return;
  m_bEditSpine = wanted;
  if (HasWindow()) {
    // The check box is set first, because ReadAndApplyEditSpine reads the controls back and would
    // otherwise restore the old state.
    UpdateData(FALSE);
    ReadAndApplyEditSpine();
  } else {
    ApplySheet();
  }
}

void CSweepDlg::StepVertebra(int code) {
  // A null node, or a shape whose geometry is not a sweep, ends here, as does a step outside Edit
  // Spine.
  auto* sweep = m_pNode ? dynamic_cast<CSweep*>(m_pNode->GetShapeGeometry()) : nullptr;
  if (!sweep || !m_bEditSpine) return;
  if (CGroup* vertebra = sweep->SelectVertebra(code)) {
    // The sheet is told the new index after the sweep has moved its selection; if SelectVertebra
    // returns null, neither the sheet nor the views are touched.
    if (m_pSheet) m_pSheet->SelectSpinePoint(sweep->GetCurrentVertebraIndex(), m_pNode);
    (void)vertebra;
    if (m_pDoc) m_pDoc->RedrawAllViews(0);
  }
}

// "Next" goes to the lower index, "Previous" to the higher one.
int CSweepDlg::NextVertebra() {
  // The result reports whether Edit Spine is on: 1 comes back even if the step selected nothing.
  if (!m_bEditSpine) return 0;
  StepVertebra(-2);
  return 1;
}

int CSweepDlg::PreviousVertebra() {
  if (!m_bEditSpine) return 0;
  StepVertebra(-1);
  return 1;
}

int CSweepDlg::GetSpineFusion() {
  if (HasWindow()) UpdateData(TRUE);
  // Button indexes 0, 1 and 2 become -1, 0 and 1. Outside Edit Spine the answer is 0, whatever
  // button is set.
  return m_bEditSpine ? m_nSpineFusion - 1 : 0;
}

void CSweepDlg::SetSpineFusion(int value) {
  // The inverse of GetSpineFusion: -1 selects the first button, 0 the second and 1 the third.
  m_nSpineFusion = value + 1;
  if (HasWindow()) UpdateData(FALSE);
}

void CSweepDlg::EndCrossSectionEdit() {
  if (m_bEditCrossSection) {
    // The controls are read before the box is cleared, so that writing the fields back does not
    // wipe out edits still waiting in other controls.
    if (HasWindow()) UpdateData(TRUE);
    m_bEditCrossSection = 0;
    if (HasWindow()) UpdateData(FALSE);
  }
  if (HasWindow()) ReadAndApplyEditSpine();
}

void CSweepDlg::EditCrossSectionClicked() {
  UpdateData(TRUE);
  // The box now holds its new state: checked opens the editor, unchecked closes the one open for
  // this node, if there is one.
  if (m_bEditCrossSection) {
    if (m_pNode && m_pSheet) m_pSheet->EditCrossSection();
  } else if (m_pDoc && m_pNode && m_pDoc->FindShapeCrossSectionView(m_pNode) && m_pDoc->m_pPanels) {
    m_pDoc->m_pPanels->CloseCrossSectionEditorOf(m_pNode);
  }
}

BOOL CSweepDlg::OnCommand(UINT nID, UINT nCode) {
  // Editing the cross section goes through check box 1072 here, so 1027 is kept from the shared
  // handler; copy and paste still use it.
  if (nID != 1027 && HandleCrossSection(nID, nCode)) return TRUE;
  // The tessellation counts are applied when their field loses the focus, not at each keystroke.
  if (nCode == EN_KILLFOCUS && (nID == 1154 || nID == 1370)) {
    UpdateData(TRUE);
    ApplySheet();
    return TRUE;
  }
  if (nCode != BN_CLICKED) return CNodePage::OnCommand(nID, nCode);
  switch (nID) {
    case 1339: case 1340: case 1341:
      UpdateData(TRUE);
      ApplySheet();
      if (m_pSheet) m_pSheet->MarkNurbsStale();
      UpdateEnabling();
      return TRUE;
    case 1345: case 1346: case 1136:
      // The fusion choice is only read into the page, with no apply; it is picked up later through
      // GetSpineFusion.
      UpdateData(TRUE);
      return TRUE;
    case 1066:
      ReadAndApplyEditSpine();
      return TRUE;
    case 1072:
      EditCrossSectionClicked();
      return TRUE;
    case 1067: case 1068:
      // The argument tells the two insert buttons apart: 0 for 1067 and 1 for 1068. The mode is
      // tested again here, independent of the buttons' enabled state.
      if (m_bEditSpine && m_pSheet) m_pSheet->InsertSpinePoint(nID == 1068 ? 1 : 0);
      return TRUE;
    case 1069:
      if (m_bEditSpine && m_pSheet) m_pSheet->DeleteSpinePoint();
      return TRUE;
    case 1071:
      NextVertebra();
      return TRUE;
    case 1070:
      PreviousVertebra();
      return TRUE;
    default:
      return CNodePage::OnCommand(nID, nCode);
  }
}

// ------------------------------------------------------------- the sheet's side

void LoadExtrusionPages(CNodePropSheet* sheet, CNode__* node, CNode__* geometry) {
  if (!sheet || !geometry) return;
  // If the sheet has a sweep page it gets the node even when the geometry is not a sweep; its
  // fields are loaded for a sweep alone. The extrusion page is considered only without a sweep
  // page.
  if (auto* page = dynamic_cast<CSweepDlg*>(sheet->Page(kPageSweep))) {
    page->SetNode(node, sheet->GetDocument());
    if (auto* sweep = dynamic_cast<CSweep*>(geometry)) page->LoadFrom(sweep);
  } else if (auto* extrusion = dynamic_cast<CExtrusion*>(geometry)) {
    if (auto* page = dynamic_cast<CExtrusionDlg*>(sheet->Page(kPageExtrusion))) page->LoadFrom(extrusion);
  }
  if (auto* page = dynamic_cast<CRevolutionDlg*>(sheet->Page(kPageRevolution)))
    if (auto* revolution = dynamic_cast<CRevolution*>(geometry)) page->LoadFrom(revolution);
}

int ApplyExtrusionPages(CNodePropSheet* sheet, CNode__* geometry) {
  if (!sheet || !geometry) return 0;
  // Sweep, revolution and extrusion are tried in that order, and the first that has both matching
  // geometry and a page is applied. A match without its page falls through to the next test.
  if (auto* sweep = dynamic_cast<CSweep*>(geometry))
    if (auto* page = dynamic_cast<CSweepDlg*>(sheet->Page(kPageSweep))) return page->ApplyTo(sweep);
  if (auto* revolution = dynamic_cast<CRevolution*>(geometry))
    if (auto* page = dynamic_cast<CRevolutionDlg*>(sheet->Page(kPageRevolution))) return page->ApplyTo(revolution);
  if (auto* extrusion = dynamic_cast<CExtrusion*>(geometry))
    if (auto* page = dynamic_cast<CExtrusionDlg*>(sheet->Page(kPageExtrusion))) return page->ApplyTo(extrusion);
  return 0;
}

// ------------------------------------------------------------- the sheet's accessors

void SweepPageMarkNurbsStale(CNodePropSheet* sheet) {
  CNode__* node = sheet ? sheet->GetShownNode() : nullptr;
  // A shape stands for its geometry, any other node for itself. A null node gives a null geometry,
  // for which the cast below yields null and nothing is marked.
  CNode__* geometry = node && node->AsShape() ? node->GetShapeGeometry() : node;
  if (auto* extrusion = dynamic_cast<CExtrusion*>(geometry)) extrusion->m_nurbsStale = 1;
}

void SweepPageSetEditSpine(CNodePropSheet* sheet, int on) {
  auto* page = sheet ? dynamic_cast<CSweepDlg*>(sheet->Page(kPageSweep)) : nullptr;
  if (!page) return;
  // The page is activated before the mode changes, so the user sees the page whose mode is being
  // switched.
  sheet->ActivatePage(page);
  page->SetEditSpine(on);
}

int SweepPageGetSpineFusion(CNodePropSheet* sheet) {
  auto* page = sheet ? dynamic_cast<CSweepDlg*>(sheet->Page(kPageSweep)) : nullptr;
  // Without a sweep page the answer is 0, the same as outside Edit Spine.
  return page ? page->GetSpineFusion() : 0;
}

void SweepPageSetSpineFusion(CNodePropSheet* sheet, int direction) {
  if (auto* page = sheet ? dynamic_cast<CSweepDlg*>(sheet->Page(kPageSweep)) : nullptr) page->SetSpineFusion(direction);
}

int SweepPageStep(CNodePropSheet* sheet, bool forward) {
  auto* page = sheet ? dynamic_cast<CSweepDlg*>(sheet->Page(kPageSweep)) : nullptr;
  if (!page) return 0;
  // Forward means NextVertebra, which moves to the lower index. The result is 0 if there is no
  // sweep page or Edit Spine is off.
  return forward ? page->NextVertebra() : page->PreviousVertebra();
}
