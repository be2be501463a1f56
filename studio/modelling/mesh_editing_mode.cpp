/*
 * Opens and closes an interactive mesh edit on the geometry of a Shape. Starting adds a marker
 * sphere next to the Shape's carrier, opens an undo record unless one is open, and hangs a mesh
 * processor loaded with the mesh on the geometry; ending takes these steps back and redraws the
 * views. The geometry's m_meshProcessor is the state both share: while it is set an edit runs, so
 * a second start changes nothing and an end without a start returns at once.
 */
#include "studio/modelling/mesh_editing_mode.h"

#include <algorithm>
#include <cmath>

#include "studio/document/document_panels.h"
#include "studio/document/vrml_doc.h"
#include "studio/modelling/mesh_processor.h"
#include "studio/scene/geometry.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/mesh_geometry.h"
#include "studio/scene/nurbs_text.h"

namespace {

// The kind is tested before the downcast; geometry with no parent, or under another kind of node,
// gives null, which HolderOf accepts.
CShape* EditedShape(CGeo* geometry) {
  CNode__* parent = geometry ? geometry->GetParent() : nullptr;
  return parent && parent->m_nNodeKind == kNodeShape ? static_cast<CShape*>(parent) : nullptr;
}

// The group that holds the Shape's carrier Transform, or null.
CGroup* HolderOf(CShape* shape) {
  CGroup* carrier = shape ? shape->FindTransform() : nullptr;
  if (!carrier || !carrier->IsTransformGroup()) return nullptr;
  CNode__* holder = carrier->GetParent();
  return holder ? holder->AsGroup() : nullptr;
}

// A tenth of the face set's size, for the marker sphere.
double MarkerRadius(CGeo* geometry) {
  // A NURBS surface fails this cast and gets the fixed radius of 0.1, as does a face set with no
  // points.
  auto* faces = dynamic_cast<CFaces*>(geometry);
  if (!faces || !faces->m_points || faces->m_pointCount <= 0) return 0.1;
  double lo[3], hi[3];
  for (int a = 0; a < 3; ++a) lo[a] = hi[a] = faces->m_points[a];
  for (int i = 1; i < faces->m_pointCount; ++i)
    for (int a = 0; a < 3; ++a) {
      lo[a] = std::min(lo[a], faces->m_points[3 * i + a]);
      hi[a] = std::max(hi[a], faces->m_points[3 * i + a]);
    }
  // The size is the diagonal of the bounding box: a flat box of 3 by 4 has a diagonal of 5 and so
  // a marker radius of 0.5.
  const double size = std::sqrt((hi[0] - lo[0]) * (hi[0] - lo[0]) + (hi[1] - lo[1]) * (hi[1] - lo[1]) +
                                (hi[2] - lo[2]) * (hi[2] - lo[2]));
  // Points that all coincide, or coordinates that are not finite, fall back to 0.1, so the sphere
  // has a usable radius.
  return std::isfinite(size) && size > 1e-6 ? 0.1 * size : 0.1;
}

}  // namespace

CGroup* FindMeshEditMarker(CGroup* holder) {
  if (!holder) return nullptr;
  for (POSITION pos = holder->m_Children.GetHeadPosition(); pos;) {
    auto* child = static_cast<CNode__*>(holder->m_Children.GetNext(pos));
    CGroup* group = child->ResolveLinkedNode()->AsGroup();
    // The flag and the name must both match, so an ordinary group that happens to bear the
    // marker's name is passed over.
    if (group && (group->m_nOptions & kGroupTemporaryMarker) && group->m_strDefName == kMeshEditMarkerName) return group;
  }
  return nullptr;
}

int StartMeshEditing(CGeo* geometry, CVrmlDoc* document, int /*option1*/, int /*option2*/) {
  CShape* shape = EditedShape(geometry);
  CGroup* holder = HolderOf(shape);
  // The tests up to the marker's creation change nothing, so a refused start leaves nothing to
  // take back.
  if (!document || !holder) return 0;
  if (geometry->m_nNodeKind != kNodeFaces && geometry->m_nNodeKind != kNodeNurbsSurface) return 0;
  if (geometry->m_meshProcessor) return 1;
  // The marker: a sphere in a group of its own beside the Shape's carrier.
  CGroup* marker = document->CreateWrappedGroup(holder, nullptr, nullptr);
  if (!marker) return 0;
  marker->m_strDefName = kMeshEditMarkerName;
  marker->m_nOptions |= kGroupTemporaryMarker;
  document->WrapGeometry(marker, nullptr, new CSphere(MarkerRadius(geometry), nullptr));
  // A current Shape has its edit open already.
  if (!document->m_bInEditBracket && document->m_pCurrentNode != shape) document->RecordNodeEdit(nullptr, shape);
  auto* processor = new CMeshProcessor(document);
  geometry->m_meshProcessor = processor;
  if (document->m_pPanels) document->m_pPanels->ShowMeshEditBar(true);
  if (geometry->m_nNodeKind == kNodeFaces)
    processor->LoadFaceSet(static_cast<CFaces*>(geometry), processor->m_faces1, nullptr, 0, kBoolFirstResult, 0);
  else
    processor->LoadControlGrid(static_cast<CNurbsSurface*>(geometry), processor->m_faces1);
  // The processor reaches its Shape and face set through this node; until it is set, its
  // EditedShape and EditedFaceSet give null.
  processor->m_pEditNode = geometry;
  return 1;
}

void EndMeshEditing(CGeo* geometry, CVrmlDoc* document) {
  CMeshProcessor* processor = geometry ? geometry->m_meshProcessor : nullptr;
  if (!processor) return;
  if (document && document->m_pPanels) document->m_pPanels->ShowMeshEditBar(false);
  CShape* shape = EditedShape(geometry);
  if (geometry->m_nNodeKind == kNodeFaces) {
    auto* faces = static_cast<CFaces*>(geometry);
    processor->WriteFaceSet(processor->m_faces1, faces, nullptr, kBoolFirstResult, nullptr, 0, nullptr);
    faces->m_meshStale = 1;
  }
  geometry->SetModified(1);
  if (shape) shape->InvalidateCaches();
  processor->CloseTexCoordWindow();
  // The pointer is cleared before the delete, so the document calls below meet geometry that no
  // longer refers to the processor.
  geometry->m_meshProcessor = nullptr;
  delete processor;
  if (!document) return;
  if (CGroup* marker = FindMeshEditMarker(HolderOf(shape))) document->DeleteNode(marker, true, true, 1 | 2);
  // This repeats the condition of the start with the arguments swapped, so a Shape whose edit was
  // open already is not closed here.
  if (shape && !document->m_bInEditBracket && document->m_pCurrentNode != shape) document->RecordNodeEdit(shape, nullptr);
  document->RedrawAllViews(0);
}
