// The edit-mode toggles that open editors for the current node: Edit Cross
// Section, Edit Spine and Enable Animation Timeline, with their command
// states, and the key-editing target of an interactive transform. The
// editors themselves (the property sheet's pages, the cross-section view)
// are reached through the document's panels.
#include "platform/mfc/cmdtarget.h"
#include "studio/document/document_panels.h"
#include "studio/document/tool_mode.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/extrusion.h"
#include "studio/scene/group.h"
#include "studio/scene/sensors_animation.h"

namespace {

// A Shape whose geometry is a sweep or a sculptured surface (kinds 6, 7).
CSweep* SweepOfShape(CNode__* node) {
  if (!node) return nullptr;
  const int kind = node->GetShapeGeometryKind();
  if (kind != kNodeSweep && kind != kNodeSculpture) return nullptr;
  return dynamic_cast<CSweep*>(node->GetShapeGeometry());
}

bool SheetOpen(const CVrmlDoc* document) { return document->m_pPanels && document->m_pPanels->HasPropertySheet(); }

}  // namespace

CNode__* CVrmlDoc::SpineEditSweepOf(CNode__* node) {
  CSweep* sweep = SweepOfShape(node);
  return sweep && sweep->m_editSpine ? sweep : nullptr;
}

bool CVrmlDoc::FindShapeCrossSectionView(CNode__* node) {
  return node && m_pPanels && m_pPanels->HasCrossSectionEditorOf(node);
}

// ---- Edit Cross Section (32917) ----

void CVrmlDoc::OnEditCrossSection() {
  CNode__* node = m_pCurrentNode;
  if (!node || !node->IsExtrusionFamilyShape()) return;
  if (!SheetOpen(this)) SetCurrentNode(node, true);
  if (!SheetOpen(this)) return;
  if (FindShapeCrossSectionView(node))
    m_pPanels->CloseCrossSectionEditorOf(node);
  else
    m_pPanels->SheetOpenCrossSectionEditor();
}

void CVrmlDoc::OnUpdateEditCrossSection(CCmdUI* pCmdUI) {
  const bool family = m_pCurrentNode && m_pCurrentNode->IsExtrusionFamilyShape();
  pCmdUI->Enable(family);
  pCmdUI->SetCheck(family && FindShapeCrossSectionView(m_pCurrentNode) ? 1 : 0);
}

// ---- Edit Spine (32873) ----

// 1: the current node is a swept or sculptured Shape; 2: an animation node
// whose keys are edited and whose current entry has per-vertebra keys; 0.
int CVrmlDoc::SpineEditCase() {
  if (SweepOfShape(m_pCurrentNode)) return 1;
  if (!GetKeyEditAnimation()) return 0;
  CNodeKeyData* entry = m_pPanels->SheetKeyEditEntry();
  return entry && entry->GetSpineKeyCount() != 0 ? 2 : 0;
}

void CVrmlDoc::OnEditSpine() {
  switch (SpineEditCase()) {
    case 1:
      if (!SheetOpen(this)) SetCurrentNode(m_pCurrentNode, true);
      if (SheetOpen(this)) m_pPanels->SheetSetSpineEditing(0);
      break;
    case 2:
      m_pPanels->SheetSetSpineEditing(0);
      break;
    default:
      break;
  }
}

void CVrmlDoc::OnUpdateEditSpine(CCmdUI* pCmdUI) {
  switch (SpineEditCase()) {
    case 1:
      pCmdUI->Enable(TRUE);
      pCmdUI->SetCheck(SpineEditSweepOf(m_pCurrentNode) ? 1 : 0);
      break;
    case 2:
      pCmdUI->Enable(TRUE);
      pCmdUI->SetCheck(GetSpineKeyEditTargets(nullptr) ? 1 : 0);
      break;
    default:
      pCmdUI->Enable(FALSE);
      pCmdUI->SetCheck(0);
      break;
  }
}

// ---- Enable Animation Timeline (32919) ----

void CVrmlDoc::ToggleAnimationTimeline() {
  CNode__* node = m_pCurrentNode;
  if (!node || node->m_nNodeKind != kNodeTProc) return;
  if (!SheetOpen(this)) SetCurrentNode(node, true);
  if (SheetOpen(this)) m_pPanels->SheetToggleTimeline();
}

void CVrmlDoc::OnUpdateAnimationTimeline(CCmdUI* pCmdUI) {
  auto* animation = m_pCurrentNode && m_pCurrentNode->m_nNodeKind == kNodeTProc
                        ? static_cast<CTProc*>(m_pCurrentNode)
                        : nullptr;
  if (!animation || animation->m_NodeKeys.IsEmpty()) {
    pCmdUI->Enable(FALSE);
    pCmdUI->SetCheck(0);
    return;
  }
  pCmdUI->Enable(TRUE);
  pCmdUI->SetCheck(GetKeyEditAnimation() ? 1 : 0);
}

// ---- the transform target ----

CNode__* CVrmlDoc::GetKeyEditTransformTarget() {
  if (!SheetOpen(this) || !m_pCurrentNode || m_pCurrentNode->m_nNodeKind != kNodeTProc) return nullptr;
  return m_pPanels->SheetKeyEditTarget();
}

CNode__* CVrmlDoc::GetTransformTarget(CNode__* node) {
  if (!node) return nullptr;
  if (CNode__* sweep = SpineEditSweepOf(node)) return static_cast<CSweep*>(sweep)->GetCurrentVertebra();
  if (CNode__* key = GetKeyEditTransformTarget()) return key;
  if (m_pPanels)
    if (CNode__* group = m_pPanels->MeshEditGroup(); group && m_pPanels->TextureDragMode() == 0) return group;
  return node->FindTransform();
}
