// The small accessors through which the document, the views, the node tree
// and the editors reach the page of the node property sheet that holds a
// mode they need. Each answers its neutral result while that page is absent.
#include "studio/document/vrml_doc.h"
#include "studio/properties/extrusion_pages.h"
#include "studio/properties/general_pages.h"
#include "studio/properties/multi_texture_page.h"
#include "studio/properties/node_prop_sheet.h"
#include "studio/properties/texture_page.h"

namespace {

// The edit-mode code of the transform page after the shared drag mode.
int TransformPageCode() {
  // Reverses the numbering that SetEditMode stores: mode 1 is held as drag mode 2 and comes back
  // as 1, mode 3 is held as 1, mode 22 as 3. Drag mode 0 and any other value answer 2. The two
  // switches must change together.
  switch (g_nTransformDragMode) {
    case 1: return 3;
    case 2: return 1;
    case 3: return 22;
    default: return 2;
  }
}

// Modes 6 to 9 come from the texture page and 10 to 14 from the primitive and extrusion pages.
// While the active page reports one of the listed modes, SetEditMode may bring the transform page
// forward; a face (15) or material (17) page stays in front.
bool IsWidgetEditMode(int mode) {
  return mode == 1 || mode == 2 || mode == 3 || mode == 5 || (mode >= 6 && mode <= 14) || mode == 22;
}

}  // namespace

int CNodePropSheet::GetActivePageCode() {
  CPropertyPage* active = GetActivePage();
  // Tested before the comparisons because the slot of an absent page is null as well, and a null
  // active page would match it.
  if (!active) return 0;
  if (active == m_pages[kPageTransformAll]) return TransformPageCode();
  // A flat 6 whatever the texture page drags; GetActivePageEditMode adds the drag mode to it.
  if (active == m_pages[kPageTexture]) return 6;
  if (active == m_pages[kPageMat]) return 17;
  if (active == m_pages[kPageGen]) return 16;
  if (active == m_pages[kPageTrigger]) return 18;
  if (active == m_pages[kPageMultiTexture]) return 21;
  return 0;
}

int CNodePropSheet::GetActivePageEditMode() {
  CPropertyPage* active = GetActivePage();
  if (!active) return 0;
  if (active == m_pages[kPageTransformAll]) return TransformPageCode();
  // The texture page's drag mode: 6 scale, 7 rotation, 8 center, 9 translation.
  if (auto* texture = dynamic_cast<CTextureDlg*>(m_pages[kPageTexture]); texture && active == texture)
    return 6 + texture->m_nDragMode;
  // Five pages share mode 4, so a mode cannot always be traced back to one page. The trigger page
  // is not listed and answers 0 here, while GetActivePageCode gives 18 for it.
  static const struct {
    NodePageSlot slot;
    int mode;
  } kModes[] = {{kPageBox, 10},        {kPageCone, 11},     {kPageCylinder, 12},      {kPageSphere, 13},
                {kPageExtrusion, 14},  {kPageFace, 15},     {kPageNurbsSurface, 20},  {kPageTextNode, 23},
                {kPageMat, 17},        {kPageGen, 16},      {kPageMultiTexture, 21},  {kPageSweep, 4},
                {kPageRevolution, 4},  {kPageGeoRef, 4},    {kPageElevationGrid, 4},  {kPageTriSet, 4}};
  for (const auto& e : kModes)
    if (m_pages[e.slot] && active == m_pages[e.slot]) return e.mode;
  return 0;
}

CPropertyPage* CNodePropSheet::GetPageForEditMode(int mode) {
  // Mode -1 asks for the current kind page. Modes outside the transform group, such as 10 or 17,
  // give null, and SetEditMode then leaves the front page alone.
  if (mode == -1) return m_pCurrentKindPage;
  if (mode == 1 || mode == 2 || mode == 3 || mode == 5 || mode == 22) return m_pages[kPageTransformAll];
  return nullptr;
}

int CNodePropSheet::TimelineChannelOfMode(int mode) {
  // The channels equal the drag modes that SetEditMode stores for 1, 2, 3 and 22. Mode 5 shares
  // channel 2 with mode 1, and -1 means that the mode has no channel.
  switch (mode) {
    case 1:
    case 5: return 2;
    case 2: return 0;
    case 3: return 1;
    case 22: return 3;
    default: return -1;
  }
}

void CNodePropSheet::SetEditMode(int mode) {
  // The timeline is told first, so that the early return below cannot skip it.
  FollowEditModeInTimeline(this, mode);
  if (IsWidgetEditMode(GetActivePageEditMode())) {
    // With the cone page in front (11), mode 3 activates the transform page and hands it the mode.
    // With the material page in front (17) this block is skipped and only the shared drag mode
    // changes. Without a window nothing is activated, but the transform page still gets the mode.
    CPropertyPage* page = GetPageForEditMode(mode);
    if (page && GetSafeHwnd()) ActivatePage(page);
    if (page && page == m_pages[kPageTransformAll]) {
      TransformPage()->SetMode(mode);
      return;
    }
  }
  // Reached when the transform page did not take the mode itself. The stored number is what
  // TransformPageCode later reads; mode 5 and modes of other pages leave it as it was.
  switch (mode) {
    case 1: g_nTransformDragMode = 2; break;
    case 2: g_nTransformDragMode = 0; break;
    case 3: g_nTransformDragMode = 1; break;
    case 22: g_nTransformDragMode = 3; break;
    default: break;
  }
}

void CNodePropSheet::SetEditModeQuiet(int mode, bool) {
  // Only the document's mode is recorded, with no page change and no timeline update. Calls made
  // while the sheet is updating are dropped.
  if (m_bUpdating || !m_pDoc) return;
  m_pDoc->m_nTransformMode = mode;
}

int CNodePropSheet::GetActivePageCategory() {
  CPropertyPage* active = GetActivePage();
  if (!active) return 0;
  if (active == m_pages[kPageGen]) return 1;
  // Drag mode 2 answers 3 and drag mode 1 answers 4; drag modes 0 and 3 both answer 2.
  // FindPageOfCategory leads all three categories back to the transform page.
  if (active == m_pages[kPageTransformAll]) return g_nTransformDragMode == 2 ? 3 : g_nTransformDragMode == 1 ? 4 : 2;
  if (active == m_pages[kPageMat]) return 5;
  if (active == m_pages[kPageTexture]) return 6;
  if (active == m_pages[kPageMultiTexture]) return 9;
  if (active == m_pages[kPageTrigger] || active == m_pages[kPageBackG] || active == m_pages[kPageIFSEdit]) return 10;
  return 8;
}

CPropertyPage* CNodePropSheet::FindPageOfCategory(int category) {
  switch (category) {
    case 1: return m_pages[kPageGen];
    case 2:
    case 3:
    case 4: return m_pages[kPageTransformAll];
    case 5: return m_pages[kPageMat];
    case 6: return m_pages[kPageTexture];
    case 9: return m_pages[kPageMultiTexture];
    case 10:
      // Three pages share category 10, so the first one present wins, in this order. Category 8,
      // the answer for pages without a category of their own, finds no page.
      if (m_pages[kPageTrigger]) return m_pages[kPageTrigger];
      if (m_pages[kPageBackG]) return m_pages[kPageBackG];
      return m_pages[kPageIFSEdit];
    default: return nullptr;
  }
}

void CNodePropSheet::EditCrossSection() {
  // The cross-section editor of the shown Shape's Transform (brought
  // forward when it is open already).
  if (m_pDoc && m_pNode) m_pDoc->OpenCrossSectionEditor(m_pNode);
}

void CNodePropSheet::ReloadTransformOf(CNode__* node) {
  CGroup* group = node ? node->FindTransform() : nullptr;
  if (!group || !TransformPage()) return;
  LoadTransformPage(group);
  // The page's members are loaded in any case. UpdateData(FALSE) copies them to the controls,
  // which needs a window, so it runs only for the active page that has one.
  if (GetActivePage() == TransformPage() && TransformPage()->GetSafeHwnd()) TransformPage()->UpdateData(FALSE);
}

bool CNodePropSheet::IsUniformScale() { return TransformPage() ? TransformPage()->m_bUniform != 0 : true; }

void CNodePropSheet::SetUniformScale(int flag) {
  // Only the low byte of the flag counts: 0x100 clears the setting, 1 sets it.
  if (TransformPage()) TransformPage()->m_bUniform = (flag & 0xFF) != 0 ? 1 : 0;
}

int CNodePropSheet::RefreshTransformControls() { return TransformPage() ? TransformPage()->RefreshControls() : 0; }

void CNodePropSheet::RefreshDocument() {
  if (m_pDoc) m_pDoc->SetCurrentNode(nullptr);
}

// The Inline, sweep, generic, mesh and multi-texture pages come with their
// own pages; until then these do nothing and answer neutrally. The animation
// page's operations are with that page (studio/animation).
void CNodePropSheet::ReloadInlinePage(CNode__*) {}
void CNodePropSheet::RefreshSweepPage(CNode__*) {}
// The sweep page's modes (studio/properties/extrusion_pages.cpp).
void CNodePropSheet::MarkNurbsStale() { SweepPageMarkNurbsStale(this); }
void CNodePropSheet::SetSpineEditing(int on) { SweepPageSetEditSpine(this, on); }
int CNodePropSheet::GetSpineFusion() { return SweepPageGetSpineFusion(this); }
void CNodePropSheet::SetSpineFusion(int direction) { SweepPageSetSpineFusion(this, direction); }
int CNodePropSheet::SpineStepForward() { return SweepPageStep(this, true); }
int CNodePropSheet::SpineStepBack() { return SweepPageStep(this, false); }
void CNodePropSheet::SelectVertebraNode(CNode__*) {}
CNode__* CNodePropSheet::GetSpineKeyEditTargets(CNode__**, CObject**) { return nullptr; }
void CNodePropSheet::StartMeshEditing() {}
void CNodePropSheet::StopMeshEditing() {}
CNode__* CNodePropSheet::IsMeshEditing() { return nullptr; }
int CNodePropSheet::GetMeshEditMode() { return 0; }
int CNodePropSheet::GetMeshDisplayFlags() { return 0; }
int CNodePropSheet::GetSphereShape() { return 0; }
int CNodePropSheet::GetTexGenMode() { return 2; }
int CNodePropSheet::GetMeshEditFlag() { return 0; }
void CNodePropSheet::RefreshMeshControls() {}
void CNodePropSheet::StepSubdivisions(int) {}
void CNodePropSheet::StepTextureLayer(int step) {
  if (auto* multi = dynamic_cast<CMultiTexture*>(m_pages[kPageMultiTexture])) multi->StepLayer(step);
}
int CNodePropSheet::GetTextureLayer(CNode__* node) {
  auto* multi = dynamic_cast<CMultiTexture*>(m_pages[kPageMultiTexture]);
  // A dynamic_cast of an absent page's null slot gives null, so -1 covers both an absent page and
  // one of another type.
  return multi ? multi->GetTextureLayer(node) : -1;
}
void CNodePropSheet::SetTextureLayer(CNode__* node, int layer) {
  if (auto* multi = dynamic_cast<CMultiTexture*>(m_pages[kPageMultiTexture])) multi->SetLayer(node, layer);
}
