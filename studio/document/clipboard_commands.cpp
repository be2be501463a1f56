// The document's clipboards: Copy, Cut and Paste of nodes, the copy source
// of Create Reference, the appearance clipboard, the program-wide
// cross-section clipboard and the animation-key commands, with the
// animation node's copy of a current value into all keys.
#include "platform/mfc/msgbox.h"
#include "studio/document/document_panels.h"
#include "studio/document/scene_walker.h"
#include "studio/document/selection_services.h"
#include "studio/document/tool_mode.h"
#include "studio/document/vrml_doc.h"
#include "studio/modelling/edit_curve.h"
#include "studio/scene/appearance.h"
#include "studio/scene/extrusion.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/sensors_animation.h"
#include "studio/scene/generic_node.h"

// The cross-section clipboard, shared by every document for the whole run.
CCurvePointArray& CrossSectionClipboard() {
  // The array is built on the first call and lives until the program ends. Callers get a
  // reference, so whatever they write to it is what the next paste in any document reads.
  static CCurvePointArray clipboard;
  return clipboard;
}

namespace {

bool HasCrossSectionGeometry(CNode__* node) { return node && node->HasCrossSectionGeometry(); }

// Sets the context for one copy or paste and clears it after.
class CrossSectionContext {
 public:
  // The context is one global pointer, and the destructor sets it to null instead of restoring an
  // earlier value. Two contexts must therefore not be nested: the inner one would leave the outer
  // one without its carrier.
  explicit CrossSectionContext(CGroup* group) { g_pCrossSectionContext = group; }
  ~CrossSectionContext() { g_pCrossSectionContext = nullptr; }
  CrossSectionContext(const CrossSectionContext&) = delete;
  CrossSectionContext& operator=(const CrossSectionContext&) = delete;
};

}  // namespace

// Answers for a Shape by the kind of geometry it holds. A geometry node asked directly gives
// false, because the node kind is tested first.
bool CNode__::HasCrossSectionGeometry() {
  if (m_nNodeKind != kNodeShape) return false;
  const int kind = GetShapeGeometryKind();
  return kind == kNodeExtrusion || kind == kNodeSweep || kind == kNodeSculpture || kind == kNodeRevolution;
}

// ---- Copy, Cut, Paste and references ----

void CVrmlDoc::OnEditCopy() {
  if (!m_pCurrentNode) return;
  if (m_pPanels && m_pPanels->SheetMeshEditNode() && m_pPanels->HasMeshProcessor(m_pPanels->SheetMeshEditNode()))
    return;  // the mesh editor copies its own selection
  // Copying a reference makes its target the copy source, so a later Create Reference starts from
  // the real node and not from another reference. A reference without a target stays the source
  // itself.
  CNode__* source = m_pCurrentNode;
  if (source->m_nNodeKind == kNodeRef)
    if (CNode__* target = source->GetRefTarget()) source = target;
  m_pCopySource = source;
  CopyNodeToClipboard();
}

void CVrmlDoc::OnUpdateEditCopy(CCmdUI* pCmdUI) {
  if (ApplyCommonCommandState(pCmdUI)) return;
  pCmdUI->Enable(m_pCurrentNode && !IsMeshEditingBusy());
}

void CVrmlDoc::OnEditCut() {
  StopLiveModes();
  if (m_pPanels && m_pPanels->SheetMeshEditNode() && m_pPanels->HasMeshProcessor(m_pPanels->SheetMeshEditNode()))
    return;  // the mesh editor cuts its own selection
  CNode__* node = m_pCurrentNode;
  if (!node) return;
  // The carrier Transform is skipped to find the parent that counts. Nothing is cut when there is
  // no such parent or when it is the root group.
  CNode__* parent = node->GetParentSkippingTransform();
  if (!parent || parent == static_cast<CNode__*>(m_pRootGroup)) return;
  // The order matters: CopyNodeToClipboard is given no node, so it has to run while the node is
  // still current and alive. The selection is then cleared so that the document does not point at
  // a deleted node, and the local pointer carries the node to DeleteNode.
  CopyNodeToClipboard();
  SetCurrentNode(nullptr);
  DeleteNode(node, false, false, 15);
}

void CVrmlDoc::OnUpdateEditCut(CCmdUI* pCmdUI) {
  if (ApplyCommonCommandState(pCmdUI)) return;
  pCmdUI->Enable(m_pCurrentNode && !IsEnvelopeEditing() && !IsMeshEditingBusy());
}

void CVrmlDoc::OnEditPaste() {
  StopLiveModes();
  BeginPaste();
}

void CVrmlDoc::OnUpdateEditPaste(CCmdUI* pCmdUI) {
  if (ApplyCommonCommandState(pCmdUI)) return;
  pCmdUI->Enable(CheckNodeClipboard(nullptr, nullptr, nullptr));
}

void CVrmlDoc::OnCreateReference() {
  StopLiveModes();
  // This only enters the tool mode, and only when an earlier Copy has left a source; without one
  // the command ends after stopping the live modes.
  if (m_pCopySource) SetToolMode(22, false);
}

void CVrmlDoc::OnUpdateCreateReference(CCmdUI* pCmdUI) {
  if (ApplyCommonCommandState(pCmdUI)) return;
  pCmdUI->Enable(m_pCopySource && !IsMeshEditingBusy());
}

void CVrmlDoc::OnCreateGeometryReference() {
  StopLiveModes();
  if (m_pCopySource) SetToolMode(54, false);
}

void CVrmlDoc::OnUpdateCreateGeometryReference(CCmdUI* pCmdUI) {
  if (ApplyCommonCommandState(pCmdUI)) return;
  CNode__* source = m_pCopySource;
  const bool meshEdit = m_pPanels && m_pPanels->SheetMeshEditNode();
  // The source must be a Shape with geometry of its own. A Shape that already shows a geometry
  // reference is refused, so such references do not form chains.
  pCmdUI->Enable(source && !meshEdit && source->m_nNodeKind == kNodeShape &&
                 source->GetShapeGeometryKind() != kNodeGeoRef);
}

// ---- appearance clipboard ----

void CShape::CopyAppearanceContents(CAppearance* source) {
  // Replaces the look of this shape's appearance. Textures, texture transforms and other nodes are
  // duplicated with this appearance as their owner, while the material is handed over as a pointer
  // and stays shared. The source must be a different appearance, since the old layers are released
  // before the source's lists are read.
  CAppearance* appearance = m_pAppearance;
  if (!appearance || !source) return;
  appearance->SetMaterial(source->m_pMaterial);
  appearance->ReleaseLayers();
  for (POSITION pos = source->m_Textures.GetHeadPosition(); pos;) {
    auto* texture = static_cast<CImageTexture*>(source->m_Textures.GetNext(pos));
    appearance->m_Textures.AddTail(new CImageTexture(texture, appearance, 0));
  }
  for (POSITION pos = source->m_TextureTransforms.GetHeadPosition(); pos;) {
    auto* transform = static_cast<CTextureTransform*>(source->m_TextureTransforms.GetNext(pos));
    appearance->m_TextureTransforms.AddTail(new CTextureTransform(transform, appearance, 0));
  }
  // The nodes kept by type name (a PROTO instance material, shaders) are
  // part of the look too.
  while (!appearance->m_OtherNodes.IsEmpty()) delete static_cast<CNode__*>(appearance->m_OtherNodes.RemoveHead());
  for (POSITION pos = source->m_OtherNodes.GetHeadPosition(); pos;)
    appearance->m_OtherNodes.AddTail(
        new CGenericNode(static_cast<CGenericNode*>(source->m_OtherNodes.GetNext(pos)), appearance, 0));
}

// Does nothing when either shape lacks an appearance, so a caller that needs the copy to happen
// must create the target's appearance first, as CopyAppearanceOf does with EnsureAppearance.
void CShape::CopyAppearanceFrom(CShape* source) {
  if (source && source->m_pAppearance) CopyAppearanceContents(source->m_pAppearance);
}

void CVrmlDoc::ReleaseAppearanceClipboard() {
  delete m_pAppearanceClipboard;
  m_pAppearanceClipboard = nullptr;
  // The material is only forgotten, not deleted: the clipboard points at it without owning it.
  m_pAppearanceClipboardMaterial = nullptr;
  m_bAppearanceClipboardFull = 0;
}

void CVrmlDoc::CopyAppearanceOf(CNode__* node) {
  // The flag is cleared before the node is tested, so a call with null or with something other
  // than a Shape leaves nothing to paste. The clipboard shape itself is kept and reused by the
  // next copy.
  m_bAppearanceClipboardFull = 0;
  if (!node || node->m_nNodeKind != kNodeShape) return;
  auto* shape = static_cast<CShape*>(node);
  if (!m_pAppearanceClipboard) m_pAppearanceClipboard = new CShape;
  m_pAppearanceClipboard->EnsureAppearance(static_cast<CMaterial*>(m_pCurrentMaterial));
  m_pAppearanceClipboard->CopyAppearanceFrom(shape);
  m_bAppearanceClipboardFull = 1;
  // The clipboard holds its material as a reference of its own, which the
  // deletion of that material clears; its appearance points at none.
  if (CAppearance* appearance = m_pAppearanceClipboard->m_pAppearance) {
    m_pAppearanceClipboardMaterial = appearance->m_pMaterial;
    appearance->m_pMaterial = nullptr;
  }
}

void CVrmlDoc::PasteAppearanceTo(CNode__* node) {
  if (!node || !m_bAppearanceClipboardFull || !m_pAppearanceClipboard) return;
  if (node->m_nNodeKind == kNodeShape) {
    auto* shape = static_cast<CShape*>(node);
    // A shape that is not current gets its own pair of RecordNodeEdit calls around the change. The
    // current node is left out of this, and its property sheet and the views are refreshed
    // instead.
    const bool current = shape == m_pCurrentNode;
    if (!current) RecordNodeEdit(nullptr, shape, false);
    shape->CopyAppearanceFrom(m_pAppearanceClipboard);
    if (shape->m_pAppearance) {
      // The clipboard's appearance holds no material, so the copy above has just set the shape's
      // to null and it must be filled in here. The remembered pointer is looked up in the
      // document's list before use; if the material is no longer there, the current material takes
      // its place.
      CNode__* material = m_pAppearanceClipboardMaterial;
      if (!material || !m_Materials.Find(material)) material = m_pCurrentMaterial;
      shape->m_pAppearance->SetMaterial(material);
    }
    CNode__::InvalidateOwningShape(shape, 1);
    if (!current) {
      RecordNodeEdit(shape, nullptr, false);
    } else {
      RefreshPropertySheet();
      RedrawAllViews(0);
    }
    return;
  }
  if (node->m_nNodeKind == kNodeGroup && !node->IsLODOrSwitch()) {
    CNode__* current = m_pCurrentNode;
    // The current node's edit is closed before the walk and started again after it, so the changes
    // made across the group do not fall inside that edit.
    if (current) RecordNodeEdit(current, nullptr, false);
    CSceneWalker walker(this, SceneWalkOp::PasteAppearanceToShapes, 0);
    walker.Walk(node);
    if (current) RecordNodeEdit(nullptr, current, false);
    RedrawAllViews(0);
  }
}

void CVrmlDoc::OnCopyAppearance() {
  if (!m_pCurrentNode || m_pCurrentNode->m_nNodeKind != kNodeShape) return;
  StopLiveModes();
  CopyAppearanceOf(m_pCurrentNode);
}

void CVrmlDoc::OnUpdateCopyAppearance(CCmdUI* pCmdUI) {
  if (ApplyCommonCommandState(pCmdUI)) return;
  pCmdUI->Enable(m_pCurrentNode && m_pCurrentNode->m_nNodeKind == kNodeShape);
}

namespace {

// Shared by the command and its update handler, so the menu item is enabled for the same nodes
// that PasteAppearanceTo accepts: Shapes, and groups other than LOD and Switch.
bool CanPasteAppearanceOnto(CNode__* node) {
  return node && (node->m_nNodeKind == kNodeShape || (node->m_nNodeKind == kNodeGroup && !node->IsLODOrSwitch()));
}

}  // namespace

void CVrmlDoc::OnPasteAppearance() {
  if (m_bAppearanceClipboardFull && !IsEnvelopeEditing() && CanPasteAppearanceOnto(m_pCurrentNode))
    PasteAppearanceTo(m_pCurrentNode);
}

void CVrmlDoc::OnUpdatePasteAppearance(CCmdUI* pCmdUI) {
  if (ApplyCommonCommandState(pCmdUI)) return;
  pCmdUI->Enable(m_bAppearanceClipboardFull && !IsEnvelopeEditing() && CanPasteAppearanceOnto(m_pCurrentNode));
}

// ---- cross-section clipboard ----

// The working curve of the node's open cross-section editor: the document's
// own editor views first, then what the windows know.
static CCurvePointArray* EditorCurveOf(CVrmlDoc* doc, CNode__* node) {
  if (CCurvePointArray* curve = doc->GetCrossSectionCurve(node)) return curve;
  return doc->m_pPanels ? doc->m_pPanels->CrossSectionEditorCurveOf(node) : nullptr;
}

void CVrmlDoc::CopyCrossSectionFromGeometry(CNode__* node) {
  if (!node) node = m_pCurrentNode;
  CGroup* carrier = node ? node->FindTransform() : nullptr;
  if (!carrier) return;
  // LoadEditCurveFromGeometry receives only the curve to fill; the carrier whose geometry it
  // should read reaches it through the context.
  CrossSectionContext context(carrier);
  LoadEditCurveFromGeometry(CrossSectionClipboard());
}

void CVrmlDoc::CopyCrossSection() {
  // An open cross-section editor of the node's Transform group gives its
  // working curve; otherwise the geometry's section serves.
  if (m_pCurrentNode && m_pCurrentNode->FindTransform())
    if (CCurvePointArray* curve = EditorCurveOf(this, m_pCurrentNode)) {
      // The points are copied out of the editor, so the clipboard takes the curve as it stands
      // there, without going through the geometry.
      CrossSectionClipboard().CopyFrom(*curve);
      return;
    }
  if (m_pCurrentNode) CopyCrossSectionFromGeometry(m_pCurrentNode);
}

void CVrmlDoc::PasteCrossSection() {
  if (m_pCurrentNode && CrossSectionClipboard().GetCount() >= 2 && HasCrossSectionGeometry(m_pCurrentNode))
    PasteCrossSectionTo(m_pCurrentNode, false);
}

void CVrmlDoc::OnUpdateCopyCrossSection(CCmdUI* pCmdUI) { pCmdUI->Enable(HasCrossSectionGeometry(m_pCurrentNode)); }

void CVrmlDoc::OnUpdatePasteCrossSection(CCmdUI* pCmdUI) {
  pCmdUI->Enable(m_pCurrentNode && CrossSectionClipboard().GetCount() >= 2 && HasCrossSectionGeometry(m_pCurrentNode));
}

// Pastes the clipboard into the geometry under the node's carrier. With strict set, an extrusion,
// sweep or sculpture accepts only a curve with its own number of points. For example, 10 points
// onto a 12-point section give a message and no change; without strict, an extrusion or sweep
// takes them at once and a sculpture asks first.
void CVrmlDoc::PasteCrossSectionTo(CNode__* node, bool strict) {
  const CCurvePointArray& clipboard = CrossSectionClipboard();
  CGroup* carrier = node ? node->FindTransform() : nullptr;
  if (clipboard.GetCount() < 3 || !carrier) return;
  CNode__* shape = carrier->GetLinkedNode();
  CNode__* geometry = shape && shape->m_nNodeKind == kNodeShape ? static_cast<CShape*>(shape)->m_pGeometry : nullptr;
  // The node may be the geometry itself, in which case it is used when the carrier's linked node
  // yields none.
  if (!geometry && node->AsGeometry()) geometry = node;
  if (!geometry) return;
  // The change is one "Edit Node: " step of the Shape.
  const bool bracket = shape && shape != m_pCurrentNode && shape->m_nNodeKind == kNodeShape;
  {
    CrossSectionContext context(carrier);
    if (bracket) RecordNodeEdit(nullptr, shape, false);
    const int kind = geometry->m_nNodeKind;
    if (kind == kNodeSculpture) {
      auto* sculpture = static_cast<CSculpture*>(geometry);
      C2DData* section = sculpture->GetCrossSection();
      if (section && section->m_pointCount == clipboard.GetCount()) {
        ApplyEditCurveToGeometry(clipboard, nullptr);
      } else if (strict) {
        AfxMessageBox("Sorry:  The number of points must match");
      } else if (AfxMessageBox("The number of points do not match.\nOK: Paste the Cross Section to all Vertebra\n"
                               "Cance: Abort Paste operation",
                               MB_OKCANCEL) == IDOK) {
        // After the user agrees, the curve is applied once for each vertebra on the spine, so all
        // of them receive the new number of points. With equal counts, the single call above names
        // no vertebra.
        for (POSITION pos = sculpture->m_spine.GetHeadPosition(); pos;)
          ApplyEditCurveToGeometry(clipboard, static_cast<CGroup*>(sculpture->m_spine.GetNext(pos)));
      }
    } else if (kind == kNodeExtrusion || kind == kNodeSweep) {
      C2DData* section = static_cast<CExtrusion*>(geometry)->GetCrossSection();
      // A missing section counts as 0 points, which can never match here because the clipboard
      // holds at least 3, so a strict paste is refused.
      const int count = section ? section->m_pointCount : 0;
      if (strict && count != clipboard.GetCount())
        AfxMessageBox("Sorry:  The number of points must match");
      else
        ApplyEditCurveToGeometry(clipboard, nullptr);
    } else if (kind == kNodeRevolution) {
      // A revolution takes a curve with any number of points, and strict makes no difference to
      // it.
      ApplyEditCurveToGeometry(clipboard, nullptr);
    }
    // Reached also after a refused or cancelled paste, so the edit opened above is always closed.
    if (bracket) RecordNodeEdit(shape, nullptr, false);
  }
  // An open cross-section editor shows the pasted section.
  if (CCurvePointArray* curve = EditorCurveOf(this, node)) {
    // The first context ended with the block above and left the global null, so reading the
    // geometry back needs a new one.
    CrossSectionContext context(carrier);
    LoadEditCurveFromGeometry(*curve);
  }
  RedrawAllViews(0);
}

// ---- animation keys ----

void CVrmlDoc::OnCopyAnimationKeys() {
  // The key commands go through a service that may not be installed, in which case they do
  // nothing. The flag selects the direction: false copies, true pastes.
  if (GetSelectionServices().animationKeys) GetSelectionServices().animationKeys(this, false);
}

void CVrmlDoc::OnPasteAnimationKeys() {
  if (GetSelectionServices().animationKeys) GetSelectionServices().animationKeys(this, true);
}

void CVrmlDoc::OnUpdateAnimationKeys(CCmdUI* pCmdUI) {
  CNode__* animation = GetKeyEditAnimation();
  pCmdUI->Enable(animation && !static_cast<CTProc*>(animation)->m_NodeKeys.IsEmpty());
}

// The value comes from the node's Transform as it stands now, not from the given key, which only
// has to exist. The channel is 1 for translation, 2 for rotation and 4 for scale. With channel 2
// and five keys, all five receive the present rotation, and null is passed for the other two
// parts.
void CTProc::CopyCurrentValueToAllKeys(int animatedNode, int key, int channel) {
  auto* record = static_cast<CNodeKeyData*>(ObListGetAt(m_NodeKeys, animatedNode));
  if (!record || !record->m_pNode || !ObListGetAt(record->m_Keys, key)) return;
  CGroup* transform = record->m_pNode->FindTransform();
  if (!transform) return;
  for (POSITION pos = record->m_Keys.GetHeadPosition(); pos;) {
    auto* keyData = static_cast<CKeyData*>(record->m_Keys.GetNext(pos));
    if (!keyData) continue;
    switch (channel) {
      case 1: keyData->SetTransform(transform->m_Translation, nullptr, nullptr); break;
      case 2: keyData->SetTransform(nullptr, transform->m_Rotation, nullptr); break;
      case 4: keyData->SetTransform(nullptr, nullptr, transform->m_Scale); break;
      default: break;
    }
  }
  SetModified(0);
}
