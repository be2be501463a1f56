/*
 * Moves option values between geometry nodes and four property pages along two paths. The face and
 * NURBS pages hold copies: LoadMeshPages fills them from the geometry, and ApplyMeshPages later
 * writes them back and returns the number of changes. Smoothing is the exception on the face page,
 * since a click on one of its buttons writes it straight to the node. The elevation grid and
 * triangle set pages keep a pointer to their geometry and exchange with it inside DoDataExchange,
 * so UpdateData(FALSE) reads the node and UpdateData(TRUE) writes it.
 */
#include "studio/properties/mesh_pages.h"

#include <cmath>

#include "platform/ui/controls.h"
#include "platform/ui/ddx.h"
#include "platform/ui/winmsg.h"
#include "studio/document/vrml_doc.h"
#include "studio/properties/node_prop_sheet.h"
#include "studio/properties/page_values.h"
#include "studio/scene/aux_records.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/mesh_geometry.h"
#include "studio/scene/nurbs_text.h"
#include "studio/shell/dialog_data_exchange.h"

namespace {

// Namespace-scope objects like these are constructed during static initialisation, so each page id
// has its factory without a call from elsewhere in these pages' code.
const NodePageRegistration kFaceRegistration(kPageFace, []() -> CNodePage* { return new CFaceDlg; });
const NodePageRegistration kNurbsRegistration(kPageNurbsSurface, []() -> CNodePage* { return new CNurbsSurfaceDlg; });
const NodePageRegistration kElevationRegistration(kPageElevationGrid,
                                                  []() -> CNodePage* { return new CElevationGridDlg; });
const NodePageRegistration kTriSetRegistration(kPageTriSet, []() -> CNodePage* { return new CTriSetDlg; });

void EnableMeshControl(CWnd* page, int id, bool on) {
  if (CWnd* control = page->GetDlgItem(id)) control->EnableWindow(on ? TRUE : FALSE);
}

// Stores a value that differs in the geometry; true when it did.
bool StoreMeshInt(std::int32_t& member, int value) {
  if (member == value) return false;
  member = value;
  return true;
}

// Page_values::Kept gets both numbers first, and a result within 1e-7 of the stored one counts as
// unchanged: 0.5 against 0.50000001 stores nothing and does not mark the node modified.
bool StoreMeshDouble(double& member, double page) {
  const double value = page_values::Kept(page, member);
  if (std::fabs(value - member) <= 1e-7) return false;
  member = value;
  return true;
}

}  // namespace

// ------------------------------------------------------------- mesh page

IMPLEMENT_DYNAMIC(CFaceDlg, CNodePage)

CFaceDlg::CFaceDlg() : CNodePage(199) {}

const NodePageTip* CFaceDlg::Tips(int& count) const {
  // Static, because the caller goes on using the returned pointer after this method has ended.
  static const NodePageTip tips[] = {{1386, 36730}, {1387, 36731}, {1211, 36732}, {1208, 36733}, {1209, 36734},
                                     {1385, 36735}, {1480, 36736}, {1481, 36737}, {1482, 36738}};
  count = static_cast<int>(sizeof tips / sizeof tips[0]);
  return tips;
}

void CFaceDlg::InitPage() { UpdateEnabling(); }

// Geometry of another kind leaves a null pointer here. With refresh set, the controls get the
// values the page already holds; reading new ones from the node is LoadFrom's work.
void CFaceDlg::SetNode(CNode__* geometry, CVrmlDoc* document, bool refresh) {
  m_pGeometry = dynamic_cast<CFaces*>(geometry);
  m_pDoc = document;
  if (refresh && HasWindow()) {
    UpdateData(FALSE);
    UpdateEnabling();
  }
}

void CFaceDlg::DoDataExchange(CDataExchange* pDX) {
  CNodePage::DoDataExchange(pDX);
  DdxDouble(pDX, 1211, m_creaseAngle);
  DDX_Check(pDX, 1208, m_bSolid);
  DDX_Check(pDX, 1209, m_bCcw);
  DdxInt(pDX, 1385, m_nLevel);
  DDX_Radio(pDX, 1480, m_nSmoothing);
  DDX_Text(pDX, 1644, m_strStatistics[0]);
  DDX_Text(pDX, 1645, m_strStatistics[1]);
  DDX_Text(pDX, 1646, m_strStatistics[2]);
}

// Fills the members only; the controls follow at the next UpdateData(FALSE). Null leaves the
// earlier values in place.
void CFaceDlg::LoadFrom(CFaces* faces) {
  if (!faces) return;
  // The node keeps radians and the page shows degrees. The loaded figure is kept beside the
  // editable one so that ApplyTo can pass both on and an untouched angle need not go through the
  // conversion and back.
  m_creaseAngle = m_loadedCrease = faces->m_creaseAngle * page_values::kDegreesPerRadian;
  m_bSolid = faces->m_solid ? 1 : 0;
  m_bCcw = faces->m_ccw ? 1 : 0;
  m_nLevel = faces->m_subdivisionLevel;
  m_nSmoothing = faces->m_shading;
  // Four index entries count as one triangle, so 48 entries are shown as 12 triangles.
  m_strStatistics[0].Format("Number of Triangles: %d", faces->m_coordIndexCount / 4);
  m_strStatistics[1].Format("Number of Vertices: %d", faces->m_pointCount);
  // Emptied first, so the line stays blank unless the parent is a textured shape and the mesh has
  // texture coordinates of its own.
  m_strStatistics[2].Empty();
  CNode__* parent = faces->GetParent();
  auto* shape = parent && parent->AsShape() ? static_cast<CShape*>(parent) : nullptr;
  if (shape && shape->HasTexture() && faces->m_texCoordCount != 0)
    m_strStatistics[2].Format("Number of Texture Coordinates: %d", faces->m_texCoordCount);
}

// Writes crease, solid, ccw and level, and returns the number of changes. Smoothing is not among
// them, because SmoothingChosen has already stored it.
int CFaceDlg::ApplyTo(CFaces* faces) {
  if (!faces) return 0;
  const double crease = page_values::KeptAngle(m_creaseAngle, m_loadedCrease, faces->m_creaseAngle);
  int changes = faces->SetFaceOptions(crease, m_bSolid, m_bCcw);
  if (m_nLevel != faces->m_subdivisionLevel) changes += faces->SetSubdivision(m_nLevel, 0);
  // Taken again from the node, so the next apply compares the edit with what the mesh holds now
  // and not with the value from the first load.
  m_loadedCrease = faces->m_creaseAngle * page_values::kDegreesPerRadian;
  return changes;
}

// Levels run from 0 to 4, so the lowering button is off at 0 and the raising button at 4. The
// crease edit is on just for smoothing choice 2, and ccw is locked while a mesh edit is in
// progress.
void CFaceDlg::UpdateEnabling() {
  if (!HasWindow()) return;
  EnableMeshControl(this, 1387, m_nLevel >= 1);
  EnableMeshControl(this, 1386, m_nLevel < 4);
  EnableMeshControl(this, 1211, m_nSmoothing == 2);
  EnableMeshControl(this, 1209, !IsMeshEditInProgress());
}

// Only the sign of delta counts: 3 raises the level by one, just as 1 does. At a limit nothing is
// applied and only the buttons are brought up to date.
void CFaceDlg::StepSubdivision(int delta) {
  if (delta >= 0 ? m_nLevel < 4 : m_nLevel > 0) {
    m_nLevel += delta >= 0 ? 1 : -1;
    if (HasWindow()) {
      // The new level has to be in its edit before the sheet applies, or a read of the controls
      // would bring the old level back.
      UpdateData(FALSE);
      ApplySheet();
    }
  }
  UpdateEnabling();
}

void CFaceDlg::SmoothingChosen() {
  UpdateData(TRUE);
  // The index is negative when no radio button is set, and such a value must not reach the mesh.
  if (m_pGeometry && m_nSmoothing >= 0 && m_nSmoothing != m_pGeometry->m_shading) {
    m_pGeometry->m_shading = m_nSmoothing;
    CNode__::InvalidateOwningShape(m_pGeometry, 1);
    m_pGeometry->SetModified(1);
  }
  // Follows the store, because the reload takes the smoothing back from the node and would
  // otherwise undo the click.
  if (m_pSheet) m_pSheet->LoadFromNode();
  UpdateEnabling();
  if (m_pDoc) m_pDoc->RedrawAllViews(0);
}

BOOL CFaceDlg::OnSetActive() {
  UpdateEnabling();
  return CNodePage::OnSetActive();
}

BOOL CFaceDlg::OnCommand(UINT nID, UINT nCode) {
  if (nCode == BN_CLICKED) {
    switch (nID) {
      case 1386: StepSubdivision(1); return TRUE;
      case 1387: StepSubdivision(-1); return TRUE;
      case 1480: case 1481: case 1482: SmoothingChosen(); return TRUE;
      default: break;
    }
  }
  // A typed crease or level is applied when its edit loses the focus, not at each keystroke. The
  // buttons follow, since the typed level may have reached a limit.
  if (nCode == EN_KILLFOCUS && (nID == 1211 || nID == 1385)) {
    ApplySheet();
    UpdateEnabling();
    return TRUE;
  }
  return CNodePage::OnCommand(nID, nCode);
}

// ------------------------------------------------------------- NURBS surface page

IMPLEMENT_DYNAMIC(CNurbsSurfaceDlg, CNodePage)

CNurbsSurfaceDlg::CNurbsSurfaceDlg() : CNodePage(327) {}

const NodePageTip* CNurbsSurfaceDlg::Tips(int& count) const {
  static const NodePageTip tips[] = {{1208, 36733}, {1209, 36734}};
  count = static_cast<int>(sizeof tips / sizeof tips[0]);
  return tips;
}

void CNurbsSurfaceDlg::DoDataExchange(CDataExchange* pDX) {
  CNodePage::DoDataExchange(pDX);
  DDX_Check(pDX, 1208, m_bSolid);
  DDX_Check(pDX, 1209, m_bCcw);
  DdxInt(pDX, 1370, m_nTessellationV);
  DdxInt(pDX, 1154, m_nTessellationU);
}

void CNurbsSurfaceDlg::LoadFrom(CNurbsSurface* surface) {
  if (!surface) return;
  m_bSolid = surface->m_solid ? 1 : 0;
  m_bCcw = surface->m_ccw ? 1 : 0;
  // Without NURBS data the edits show -4. ApplyTo skips both tessellations in that case, so this
  // figure is not written anywhere.
  m_nTessellationU = surface->m_nurbs ? surface->m_nurbs->m_uKnots.m_tessellation : -4;
  m_nTessellationV = surface->m_nurbs ? surface->m_nurbs->m_vKnots.m_tessellation : -4;
}

int CNurbsSurfaceDlg::ApplyTo(CNurbsSurface* surface) {
  if (!surface) return 0;
  int changes = surface->SetSolid(m_bSolid) + surface->SetCcw(m_bCcw);
  if (surface->m_nurbs) {
    changes += surface->m_nurbs->m_uKnots.SetTessellation(m_nTessellationU);
    changes += surface->m_nurbs->m_vKnots.SetTessellation(m_nTessellationV);
  }
  // The setters' counts are added up so that the surface is marked and its shape invalidated once
  // for the whole batch, and not at all when nothing differed.
  if (changes) {
    surface->SetModified(1);
    CNode__::InvalidateOwningShape(surface, 1);
  }
  return changes;
}

BOOL CNurbsSurfaceDlg::OnCommand(UINT nID, UINT nCode) {
  if ((nCode == BN_CLICKED && (nID == 1208 || nID == 1209)) ||
      (nCode == EN_KILLFOCUS && (nID == 1154 || nID == 1370))) {
    // The page has no pointer to its surface, so the controls are read into the members here and
    // the sheet carries them on to ApplyTo.
    UpdateData(TRUE);
    ApplySheet();
    return TRUE;
  }
  return CNodePage::OnCommand(nID, nCode);
}

// ------------------------------------------------------------- elevation grid page

IMPLEMENT_DYNAMIC(CElevationGridDlg, CNodePage)

CElevationGridDlg::CElevationGridDlg() : CNodePage(485) {}

void CElevationGridDlg::SetNode(CNode__* geometry, CVrmlDoc* document) {
  m_pGeometry = dynamic_cast<CElevationGrid*>(geometry);
  m_pDoc = document;
  if (HasWindow()) UpdateData(FALSE);
}

// Works in both directions. Loading copies the grid into the members before the controls are
// filled; saving reads the controls first and then compares with the grid. With no grid the
// controls just exchange with the members.
void CElevationGridDlg::DoDataExchange(CDataExchange* pDX) {
  CNodePage::DoDataExchange(pDX);
  CElevationGrid* grid = m_pGeometry;
  if (!pDX->m_bSaveAndValidate && grid) {
    m_bCcw = grid->m_ccw ? 1 : 0;
    m_creaseAngle = grid->m_creaseAngle;
    m_bSolid = grid->m_solid ? 1 : 0;
    m_xSpacing = grid->m_xSpacing;
    m_zSpacing = grid->m_zSpacing;
  }
  DDX_Check(pDX, 1209, m_bCcw);
  DdxDouble(pDX, 1211, m_creaseAngle);
  DDX_Check(pDX, 1208, m_bSolid);
  DdxDouble(pDX, 1212, m_xSpacing);
  DdxDouble(pDX, 1213, m_zSpacing);
  if (!pDX->m_bSaveAndValidate || !grid) return;
  bool changed = StoreMeshInt(grid->m_ccw, m_bCcw);
  // The |= operator evaluates its right side even when changed is already true. A short-circuiting
  // || would drop every edit after the first one that differs.
  changed |= StoreMeshDouble(grid->m_creaseAngle, m_creaseAngle);
  changed |= StoreMeshInt(grid->m_solid, m_bSolid);
  changed |= StoreMeshDouble(grid->m_xSpacing, m_xSpacing);
  changed |= StoreMeshDouble(grid->m_zSpacing, m_zSpacing);
  if (!changed) return;
  grid->SetModified(1);
  CNode__::InvalidateOwningShape(grid, 1);
  if (m_pDoc) m_pDoc->RedrawAllViews(0);
}

BOOL CElevationGridDlg::OnCommand(UINT nID, UINT nCode) {
  if ((nCode == BN_CLICKED && (nID == 1208 || nID == 1209)) || (nCode == EN_KILLFOCUS && nID >= 1211 && nID <= 1213)) {
    // This one call is the whole apply step, as DoDataExchange stores into the grid, marks it and
    // redraws. The id range takes in the crease angle and both spacings.
    UpdateData(TRUE);
    return TRUE;
  }
  return CNodePage::OnCommand(nID, nCode);
}

// ------------------------------------------------------------- triangle set page

IMPLEMENT_DYNAMIC(CTriSetDlg, CNodePage)

CTriSetDlg::CTriSetDlg() : CNodePage(484) {}

void CTriSetDlg::SetNode(CNode__* geometry, CVrmlDoc* document) {
  m_pGeometry = dynamic_cast<CTriSet*>(geometry);
  m_pDoc = document;
  // Cleared first, so the type name of an earlier node does not remain when the new geometry is
  // not a triangle set.
  m_strTitle.Empty();
  if (m_pGeometry) m_pGeometry->GetTypeName(m_strTitle, 0);
  if (HasWindow()) UpdateData(FALSE);
}

void CTriSetDlg::DoDataExchange(CDataExchange* pDX) {
  CNodePage::DoDataExchange(pDX);
  CTriSet* set = m_pGeometry;
  if (!pDX->m_bSaveAndValidate && set) {
    m_bCcw = set->m_ccw ? 1 : 0;
    m_bSolid = set->m_solid ? 1 : 0;
  }
  DDX_Check(pDX, 1209, m_bCcw);
  DDX_Check(pDX, 1208, m_bSolid);
  // The title goes through the exchange for display; a save reads it back into the member but does
  // not write it to the node.
  DDX_Text(pDX, 1850, m_strTitle);
  if (!pDX->m_bSaveAndValidate || !set) return;
  bool changed = StoreMeshInt(set->m_ccw, m_bCcw);
  changed |= StoreMeshInt(set->m_solid, m_bSolid);
  if (!changed) return;
  set->SetModified(1);
  CNode__::InvalidateOwningShape(set, 1);
  if (m_pDoc) m_pDoc->RedrawAllViews(0);
}

BOOL CTriSetDlg::OnCommand(UINT nID, UINT nCode) {
  if (nCode == BN_CLICKED && (nID == 1208 || nID == 1209)) {
    UpdateData(TRUE);
    return TRUE;
  }
  return CNodePage::OnCommand(nID, nCode);
}

// ------------------------------------------------------------- the sheet's side

void LoadMeshPages(CNodePropSheet* sheet, CNode__* geometry) {
  if (!sheet || !geometry) return;
  CVrmlDoc* document = sheet->GetDocument();
  // A page the sheet does not have gives null and is passed over. For the face page, refresh is
  // false because its values are loaded only by the next call.
  if (auto* page = dynamic_cast<CFaceDlg*>(sheet->Page(kPageFace))) {
    page->SetNode(geometry, document, false);
    page->LoadFrom(dynamic_cast<CFaces*>(geometry));
  }
  if (auto* page = dynamic_cast<CNurbsSurfaceDlg*>(sheet->Page(kPageNurbsSurface)))
    page->LoadFrom(dynamic_cast<CNurbsSurface*>(geometry));
  // These two get their pointer even when the geometry is of another kind. The cast inside then
  // yields null, which detaches the page from the node it showed before.
  if (auto* page = dynamic_cast<CElevationGridDlg*>(sheet->Page(kPageElevationGrid))) page->SetNode(geometry, document);
  if (auto* page = dynamic_cast<CTriSetDlg*>(sheet->Page(kPageTriSet))) page->SetNode(geometry, document);
  if (CNodePage* page = sheet->Page(kPageIFSEdit)) page->SetEditNode(geometry, document);
}

// The elevation grid and triangle set pages are absent because they write during their own
// exchange. A page whose geometry type does not match adds nothing to the count.
int ApplyMeshPages(CNodePropSheet* sheet, CNode__* geometry) {
  if (!sheet || !geometry) return 0;
  int changes = 0;
  if (auto* page = dynamic_cast<CFaceDlg*>(sheet->Page(kPageFace)))
    if (auto* faces = dynamic_cast<CFaces*>(geometry)) changes += page->ApplyTo(faces);
  if (auto* page = dynamic_cast<CNurbsSurfaceDlg*>(sheet->Page(kPageNurbsSurface)))
    if (auto* surface = dynamic_cast<CNurbsSurface*>(geometry)) changes += page->ApplyTo(surface);
  return changes;
}
