// Tools > ReCenter Group or Shape: the Transform above the selected object
// moves to the middle of the object's bounding box, and the contents (the
// geometry's points for a Shape, the child Transforms for a group) move the
// opposite way, so that nothing moves in the world. Both are undo steps.
#include <cmath>

#include "platform/mfc/cmdtarget.h"
#include "studio/document/tool_mode.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/extrusion.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/mesh_geometry.h"
#include "studio/scene/nurbs_text.h"
#include "studio/scene/numeric.h"
#include "studio/view/vrml_view.h"

namespace {

constexpr double kTolerance = 1e-7;

// The carrier's new translation and the change D = inverse(new) x old that
// keeps the contents in place; false (nothing changed) for an empty box, a
// box that is not finite or a pivot already at the centre. The undo bracket
// of `begin` is open when the answer is true.
bool MovePivotToCentre(CVrmlDoc* doc, CGroup* transform, CNode__* begin, double* change) {
  double boxMin[3] = {1e30, 1e30, 1e30}, boxMax[3] = {-1e30, -1e30, -1e30};
  // Light and viewpoint markers are no contents; 2-D layers stay out.
  SetExcludeMarkerBounds(true);
  transform->GetBoundingBox(boxMin, boxMax, nullptr, 1);
  SetExcludeMarkerBounds(false);
  if (!(boxMax[0] + kTolerance > boxMin[0])) return false;
  double centre[3];
  for (int i = 0; i < 3; ++i) {
    centre[i] = 0.5 * (boxMin[i] + boxMax[i]);
    // A point with NaN or infinite coordinates gives no centre to move to.
    if (!std::isfinite(centre[i])) return false;
  }
  if (VectorDistance(3, centre, transform->m_Translation) < kTolerance) return false;
  double before[12];
  CopyVector(12, transform->m_Matrix, before);
  doc->RecordNodeEdit(nullptr, begin);
  transform->SetNodeTransform(centre, nullptr, nullptr, nullptr, 0, 0);
  double inverse[12];
  InvertMatrix(transform->m_Matrix, inverse);
  MultiplyMatrices(inverse, before, change);
  return true;
}

bool IsRecenterableShapeGeometry(CNode__* geometry) {
  if (!geometry) return false;
  const int kind = geometry->m_nNodeKind;
  return kind == kNodeFaces || kind == kNodeNurbsSurface || kind == kNodeSweep || kind == kNodeSculpture;
}

}  // namespace

void CVrmlDoc::OnRecenter() {
  StopLiveModes();
  CNode__* node = m_pCurrentNode;
  if (!node) return;
  if (node->m_nNodeKind == kNodeGroup) {
    RecenterGroup(node);
  } else if (node->m_nNodeKind == kNodeShape && static_cast<CShape*>(node)->m_pGeometry) {
    RecenterShape(static_cast<CShape*>(node)->m_pGeometry);
  }
}

void CVrmlDoc::OnUpdateRecenter(CCmdUI* pCmdUI) {
  if (g_nSimulationState != 0) {
    pCmdUI->Enable(FALSE);
    return;
  }
  const bool sticky = StickyToolMode != 0 && ToolModeCommandId(StickyToolMode) == pCmdUI->m_nID;
  pCmdUI->SetCheck(sticky ? 1 : 0);
  if (sticky) {
    pCmdUI->Enable(TRUE);
    return;
  }
  if (GetSelectedSpineEditSweep() || GetKeyEditAnimation() || IsEnvelopeEditing()) {
    pCmdUI->Enable(FALSE);
    return;
  }
  CNode__* node = m_pCurrentNode;
  const bool group = node && node->m_nNodeKind == kNodeGroup &&
                     node->GetParent() != static_cast<CNode__*>(m_pRootGroup);
  pCmdUI->Enable(group || (node && node->m_nNodeKind == kNodeShape));
}

void CVrmlDoc::RecenterGroup(CNode__* node) {
  CGroup* group = node ? node->AsGroup() : nullptr;
  CGroup* transform = node ? node->FindTransform() : nullptr;
  if (!group || !transform) return;
  SetCurrentNode(nullptr);
  double change[12];
  if (!MovePivotToCentre(this, transform, node, change)) {
    SetCurrentNode(node);
    return;
  }
  RecordNodeEdit(node, nullptr);
  // The child Transforms carrying a node keep their place in the world, one
  // undo step each; lights and other direct children move with the group.
  for (POSITION pos = group->m_Children.GetHeadPosition(); pos;) {
    auto* child = static_cast<CNode__*>(group->m_Children.GetNext(pos));
    if (!child || child == transform || !child->IsTransformGroup()) continue;
    CGroup* carrier = child->AsGroup();
    CNode__* linked = carrier->m_pLinkedNode;
    if (!linked) continue;
    double moved[3];
    TransformPoint(change, carrier->m_Translation, moved);
    RecordNodeEdit(nullptr, linked);
    carrier->SetNodeTransform(moved, nullptr, nullptr, nullptr, 0, 0);
    RecordNodeEdit(linked, nullptr);
  }
  RedrawAllViews(0);
  SetCurrentNode(node);
}

void CVrmlDoc::RecenterShape(CNode__* geometry) {
  CNode__* shape = geometry ? geometry->GetParent() : nullptr;
  if (!shape || shape->m_nNodeKind != kNodeShape || !IsRecenterableShapeGeometry(geometry)) return;
  CGroup* transform = shape->FindTransform();
  if (!transform) return;
  SetCurrentNode(nullptr);
  double change[12];
  if (!MovePivotToCentre(this, transform, shape, change)) {
    SetCurrentNode(shape);
    return;
  }
  switch (geometry->m_nNodeKind) {
    case kNodeFaces: {
      auto* faces = static_cast<CFaces*>(geometry);
      for (int i = 0; faces->m_points && i < faces->m_pointCount; ++i)
        TransformPoint(change, faces->m_points + 3 * i, faces->m_points + 3 * i);
      break;
    }
    case kNodeNurbsSurface: {
      CNurbsData* nurbs = static_cast<CNurbsSurface*>(geometry)->m_nurbs;
      const int count = nurbs && nurbs->m_points ? nurbs->GetPointCount() : 0;
      for (int i = 0; i < count; ++i) TransformFloatPoint(change, nurbs->m_points + 3 * i, nurbs->m_points + 3 * i);
      break;
    }
    default: {
      auto* sweep = static_cast<CSweep*>(geometry);
      for (POSITION pos = sweep->m_spine.GetHeadPosition(); pos;) {
        auto* vertebra = static_cast<CGroup*>(sweep->m_spine.GetNext(pos));
        if (!vertebra) continue;
        double moved[3];
        TransformPoint(change, vertebra->m_Translation, moved);
        vertebra->SetNodeTransform(moved, nullptr, nullptr, nullptr, 0, 1);
      }
      sweep->m_nurbsStale = 1;
      break;
    }
  }
  geometry->SetModified(1);
  RedrawAllViews(0);
  CNode__::InvalidateOwningShape(geometry, 1);
  RecordNodeEdit(shape, nullptr);
  SetCurrentNode(shape);
}
