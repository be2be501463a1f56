// The mesh editor's part of the mesh processor: loading a face set (or a
// NURBS control net) for editing and writing it back, picking inside a
// triangle, the hover record, the point selection and its counters, the
// status line, the enabling of the mesh commands and the lookups.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_set>

#include "platform/ui/cwnd.h"
#include "platform/ui/winmsg.h"
#include "studio/document/vrml_doc.h"
#include "studio/modelling/mesh_edit_page.h"
#include "studio/modelling/mesh_editor_items.h"
#include "studio/modelling/mesh_processor.h"
#include "studio/scene/appearance.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/mesh_geometry.h"
#include "studio/scene/numeric.h"
#include "studio/scene/nurbs_text.h"
#include "studio/view/vrml_view.h"

namespace {

using mesh_editor::Corners;
using mesh_editor::Items;

// Measures in the screen plane: p is projected on the line through a and b, and t is clamped to
// stay on the segment. For a (0,0), b (10,0) and p (13,4), t is 1.3, clamped to 1, so the distance
// runs to b and is 5. A segment of no length takes t = 0 and measures to a, which avoids dividing
// by zero.
double SegmentDistance(const double* p, const double* a, const double* b) {
  const double dx = b[0] - a[0], dy = b[1] - a[1];
  const double len2 = dx * dx + dy * dy;
  double t = len2 > 0 ? ((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / len2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  const double x = a[0] + t * dx - p[0], y = a[1] + t * dy - p[1];
  return std::sqrt(x * x + y * y);
}

// The high bit of the key state tells that the key is down; the low bit, its toggle state, is
// masked off.
bool KeyDown(int key) { return (GetKeyState(key) & 0x8000) != 0; }

// The plane of a triangle: normal (p1 - p2) x (p1 - p0) normalised, then the offset.
void TrianglePlane(CBoolDirEdge* const* c, double* plane) {
  const double* p0 = c[0]->StartPoint()->m_pos;
  const double* p1 = c[0]->EndPoint()->m_pos;
  const double* p2 = c[1]->EndPoint()->m_pos;
  double a[3], b[3];
  SubtractVectors(3, p1, p2, a);
  SubtractVectors(3, p1, p0, b);
  CrossProduct(a, b, plane);
  NormalizeVector(3, plane);
  // A point on the plane gives zero when its product with the normal is added to this offset.
  // Corners (0,0,5), (1,0,5), (0,1,5) give the plane (0,0,1,-5); the reverse winding turns all
  // four signs round.
  plane[3] = -DotProduct(3, plane, p0);
}

}  // namespace

// ---------------------------------------------------------------- lifetime

CShape* CMeshProcessor::EditedShape() const {
  // Null when nothing is being edited or the geometry hangs under something other than a Shape;
  // callers test for it.
  CNode__* parent = m_pEditNode ? m_pEditNode->GetParent() : nullptr;
  return parent && parent->AsShape() ? static_cast<CShape*>(parent) : nullptr;
}

// Null for a NURBS surface too, which is how SyncWithNode and the texture commands leave surfaces
// alone.
CFaces* CMeshProcessor::EditedFaceSet() const {
  return m_pEditNode && m_pEditNode->m_nNodeKind == kNodeFaces ? static_cast<CFaces*>(m_pEditNode) : nullptr;
}

// Without a page the mode is 0, so the branches for modes 1 to 4 are not taken;
// SelectFacesFromPick, which wants mode 1, then does nothing.
int CMeshProcessor::GetEditMode() { return m_pPage ? m_pPage->GetMeshEditMode() : 0; }

// Accepts the Shape or its geometry. The page and the argument are kept because SyncWithNode
// passes them in again when it reloads. The result is 1 whether or not the geometry was of a kind
// that can be loaded.
int CMeshProcessor::LoadForEditing(CNode__* node, CMeshEditPage* page, int argument) {
  m_pPage = page;
  m_loadArgument = argument;
  CNode__* geometry = node;
  if (node && node->AsShape()) geometry = static_cast<CShape*>(node)->m_pGeometry;
  if (geometry && geometry->m_nNodeKind == kNodeFaces) {
    auto* faces = static_cast<CFaces*>(geometry);
    // The editor works on triangles, and the load keeps only the first
    // triangle of a longer face: such faces are split first.
    int run = 0;
    bool polygons = false;
    for (int k = 0; k < faces->m_coordIndexCount && faces->m_coordIndex && !polygons; ++k) {
      // Counts the indices since the last negative separator: 0, 1, 2, -1 reaches 3 and starts
      // again at 0, while 0, 1, 2, 3 reaches 4 and ends the search, since one longer face is
      // enough.
      run = faces->m_coordIndex[k] < 0 ? 0 : run + 1;
      polygons = run > 3;
    }
    if (polygons) faces->Triangulate(0);
    // The winding of the set goes into the load as an argument, and WriteBack marks the set
    // counterclockwise after writing; the two belong together and must change together.
    LoadFaceSet(faces, m_faces1, nullptr, faces->m_ccw ? 0 : 1, kBoolFirstResult, 1);
  } else if (geometry && geometry->m_nNodeKind == kNodeNurbsSurface) {
    LoadControlGrid(static_cast<CNurbsSurface*>(geometry), m_faces1);
  } else {
    return 1;
  }
  PrepareFaces(m_faces1);
  return 1;
}

int CMeshProcessor::WriteBack(CNode__* node, int mergeCoplanar) {
  // The undo state is taken first, before the steps below touch the faces or the node.
  RecordFullUndo();
  PrepareFaces(m_faces1);
  CNode__* geometry = node;
  if (node && node->AsShape()) geometry = static_cast<CShape*>(node)->m_pGeometry;
  if (!geometry) return 1;
  if (geometry->m_nNodeKind == kNodeFaces) {
    auto* faces = static_cast<CFaces*>(geometry);
    // Merging runs on the editor's own face list, and before the points are listed, so the numbers
    // saved below belong to the points that are there when the set is written.
    if (mergeCoplanar) FinishFaces(m_faces1, 1, kBoolFirstResult);
    // Writing numbers the points by their output position; the editor keeps
    // its own numbering, which its snapshots name the points by.
    std::vector<CBoolPoint*> points = Items<CBoolPoint>(m_points);
    std::vector<std::int32_t> indices(points.size());
    for (size_t k = 0; k < points.size(); ++k) indices[k] = points[k]->m_index;
    WriteFaceSet(m_faces1, faces, nullptr, kBoolFirstResult, nullptr, 1, nullptr);
    for (size_t k = 0; k < points.size(); ++k) points[k]->m_index = indices[k];
    faces->m_ccw = 1;
    // Merged faces can have more than three corners, while the editor works on triangles, so the
    // written set is split again.
    if (mergeCoplanar) faces->Triangulate(0);
    faces->m_meshStale = 1;
  } else if (geometry->m_nNodeKind == kNodeNurbsSurface) {
    CNurbsData* net = static_cast<CNurbsSurface*>(geometry)->m_nurbs;
    // GetControlPoints fills three floats for each point of the net, so the array must have room
    // for the full count; otherwise the net is left as it was.
    if (net && net->m_points && net->GetPointCount() > 0 && net->m_pointCapacity >= net->GetPointCount())
      GetControlPoints(net->GetPointCount(), net->m_uDimension, net->m_points);
  }
  if (CShape* shape = EditedShape()) shape->InvalidateCaches();
  geometry->SetModified(1);
  return 1;
}

// Runs a set through a temporary processor that has no document: load, prepare, finish, write into
// a new set. The new set is handed to the caller, and the processor goes at the end of the call.
// WriteFaceSet receives sourceIndices as given, and a nonzero triangulate is passed on to
// Triangulate as its argument.
CFaces* CMeshProcessor::MakeFaceSet(CFaces* node, CDWordArray* sourceIndices, int triangulate) {
  if (!node) return nullptr;
  CMeshProcessor processor(nullptr);
  processor.LoadFaceSet(node, processor.m_faces1, nullptr, node->m_ccw ? 0 : 1, kBoolFirstResult, 1);
  processor.PrepareFaces(processor.m_faces1);
  processor.FinishFaces(processor.m_faces1, 0, kBoolFirstResult);
  auto* made = new CFaces;
  // The new set keeps the options that decide how the faces look.
  made->m_solid = node->m_solid;
  made->m_creaseAngle = node->m_creaseAngle;
  // With no edit node the processor's EditedShape and EditedFaceSet give null, so the write cannot
  // reach the source set or its Shape through them.
  processor.m_pEditNode = nullptr;
  processor.WriteFaceSet(processor.m_faces1, made, nullptr, kBoolFirstResult, nullptr, 1, sourceIndices);
  made->m_ccw = 1;
  if (triangulate) made->Triangulate(triangulate);
  made->m_meshProcessor = nullptr;
  return made;
}

// Lays the positions out by source index, three doubles each. A null array is allocated here and
// becomes the caller's to release with delete[]; with a count of zero or less the argument comes
// back untouched, null included. Source points that no mesh point stands for stay at zero.
double* CMeshProcessor::GetCoordinates(int count, double* array) {
  if (count <= 0) return array;
  if (!array) array = new double[3 * static_cast<size_t>(count)];
  std::fill(array, array + 3 * static_cast<size_t>(count), 0.0);
  for (CBoolPoint* p : Items<CBoolPoint>(m_points))
    if (p->m_sourceIndex >= 0 && p->m_sourceIndex < count) std::memcpy(array + 3 * p->m_sourceIndex, p->m_pos, 24);
  // The list holds pairs of an existing and a merged source index, and the merged one takes the
  // position of the existing one. The pair 2, 7 copies doubles 6 to 8 to places 21 to 23. This
  // must follow the loop above, which fills the existing positions.
  for (INT_PTR k = 0; k + 1 < m_mergedIndices.GetSize(); k += 2) {
    const DWORD existing = m_mergedIndices[k], merged = m_mergedIndices[k + 1];
    if (existing < static_cast<DWORD>(count) && merged < static_cast<DWORD>(count))
      std::memcpy(array + 3 * static_cast<size_t>(merged), array + 3 * static_cast<size_t>(existing), 24);
  }
  return array;
}

// The float counterpart of GetCoordinates for a control net: the caller supplies room for 3 *
// count floats, and points without a mesh point become zero.
void CMeshProcessor::GetControlPoints(int count, int rowLength, float* floats) {
  if (count <= 0 || !floats) return;
  std::fill(floats, floats + 3 * static_cast<size_t>(count), 0.0f);
  for (CBoolPoint* p : Items<CBoolPoint>(m_points)) {
    const int i = p->m_sourceIndex;
    if (i < 0 || i >= count) continue;
    for (int k = 0; k < 3; ++k) floats[3 * i + k] = static_cast<float>(p->m_pos[k]);
    // In a closed grid the last point of a row repeats the first, and the mesh holds just the
    // first, so it is written to both places. With rows of 5 and 15 points, index 5 fills 5 and 9.
    if (m_closedGrid && rowLength > 1 && i % rowLength == 0 && i + rowLength - 1 < count)
      for (int k = 0; k < 3; ++k) floats[3 * (i + rowLength - 1) + k] = static_cast<float>(p->m_pos[k]);
  }
}

// ---------------------------------------------------------------- picking

bool CMeshProcessor::ProjectPoint(CVrmlView* view, const double* matrix, const double* p, double* pixel) const {
  double world[3];
  // A null matrix means that the coordinates are world coordinates already.
  if (matrix) TransformPoint(matrix, p, world);
  else CopyVector(3, p, world);
  // A projector that is set takes precedence over the view, and its result decides; with it,
  // picking works without a view.
  if (m_projector) return m_projector(world, pixel);
  if (!view) return false;
  CPoint out;
  view->WorldToScreen(&out, world);
  pixel[0] = out.x;
  pixel[1] = out.y;
  return true;
}

// Tells what lies under the cursor through how many entries of out are set: one for a vertex, two
// for an edge, three for the triangle. SetHover and SelectFacesFromPick read the record in this
// form. On a result of 0 out may be partly filled and must not be used.
int CBoolFace::PickElement(CMeshProcessor* processor, CVrmlView* view, const double* matrix, int x, int y,
                           CBoolPoint** out) {
  CBoolDirEdge* c[3];
  if (!processor || !out || !Corners(this, c)) return 0;
  // One key held alone forces its kind of element. Two or more held together switch off both the
  // vertex and the edge test, so the pick falls through to the whole triangle.
  bool vertexMode = KeyDown('Q'), edgeMode = KeyDown(VK_SPACE), triangleMode = KeyDown(VK_SHIFT);
  // Mapping type 4 pairs a pixel with a vertex, so nothing but vertices can be picked there,
  // whatever keys are down.
  if (processor->m_pPage && processor->m_pPage->IsGenerationOn() && processor->m_pPage->GetMappingType() == 4) {
    vertexMode = true;
    edgeMode = triangleMode = false;
  }
  double px[3][2];
  for (int k = 0; k < 3; ++k) {
    out[k] = c[k]->StartPoint();
    // One corner that cannot be projected spoils the distances, so the whole face is given up.
    if (!processor->ProjectPoint(view, matrix, out[k]->m_pos, px[k])) return 0;
  }
  const double cursor[2] = {static_cast<double>(x), static_cast<double>(y)};
  if (!edgeMode && !triangleMode) {
    int best = -1;
    double bestDistance = 0;
    for (int k = 0; k < 3; ++k) {
      const double d = std::hypot(px[k][0] - cursor[0], px[k][1] - cursor[1]);
      if (best < 0 || d < bestDistance) best = k, bestDistance = d;
    }
    // The vertex is tested before the edge and wins: with the cursor 8 pixels from a corner and 2
    // from an edge, the corner is taken. At exactly 10 pixels it no longer counts, unless the
    // vertex mode is forced.
    if (vertexMode || bestDistance < 10) {
      CBoolPoint* p = out[best];
      out[0] = p;
      out[1] = out[2] = nullptr;
      return 1;
    }
  }
  if (!vertexMode && !triangleMode) {
    int best = -1;
    double bestDistance = 0;
    for (int k = 0; k < 3; ++k) {
      // Side k runs from corner k to the next one, so side 2 closes the triangle back to corner 0.
      const double d = SegmentDistance(cursor, px[k], px[(k + 1) % 3]);
      if (best < 0 || d < bestDistance) best = k, bestDistance = d;
    }
    if (edgeMode || bestDistance < 10) {
      // Both ends are read before out is written. For side 2 the second end is out[0], which the
      // first assignment would overwrite.
      CBoolPoint* a = out[best];
      CBoolPoint* b = out[(best + 1) % 3];
      out[0] = a;
      out[1] = b;
      out[2] = nullptr;
      return 1;
    }
  }
  // Neither a vertex nor an edge was taken, so out still holds all three corners, which stands for
  // the triangle.
  return out[0] != nullptr;
}

void CMeshProcessor::SetHover(CBoolPoint* const* record) {
  // While some window has the mouse captured, as during a drag, or while the selection is frozen,
  // the hover record is emptied instead of set.
  if (record && !IsSelectionFrozen() && !CWnd::GetCapture()) {
    for (int k = 0; k < 3; ++k) m_hover[k] = record[k];
  } else {
    m_hover[0] = m_hover[1] = m_hover[2] = nullptr;
  }
}

// ---------------------------------------------------------------- selection

bool CMeshProcessor::IsSelected(const CBoolPoint* point) const { return m_selectedSet.count(point) != 0; }

// The list keeps the order of selection and may hold a point more than once; the map beside it
// counts the entries for quick lookup, so the two must change together. A null point clears the
// selection. The result is 1 when the selection changed here, and the edge and triangle counters
// then wait for a call of CountSelection.
int CMeshProcessor::SelectPoint(CBoolPoint* point, int remove, int allowRepeat) {
  if (IsSelectionFrozen()) return 0;
  if (!point) {
    ClearSelection(1);
    return 0;
  }
  if (remove) {
    auto found = m_selectedSet.find(point);
    if (found == m_selectedSet.end()) return 0;
    m_selectedSet.erase(found);
    // The position is kept before GetNext moves on, because RemoveAt ends the validity of the one
    // it is given. The walk goes to the end so that repeated entries go too, in step with the map
    // entry erased above.
    for (POSITION pos = m_selection.GetHeadPosition(); pos;) {
      POSITION at = pos;
      if (m_selection.GetNext(pos) == point) m_selection.RemoveAt(at);
    }
    for (POSITION pos = m_texSelection.GetHeadPosition(); pos;) {
      POSITION at = pos;
      auto* entry = static_cast<CTextSel*>(m_texSelection.GetNext(pos));
      if (entry->m_point == point) {
        m_texSelection.RemoveAt(at);
        // The texture selection owns its entries, so taking one off the list means deleting it as
        // well.
        delete entry;
      }
    }
    return 1;
  }
  if (!allowRepeat && IsSelected(point)) return 0;
  m_selection.AddTail(point);
  ++m_selectedSet[point];
  return 1;
}

// Returns how many entries the list held, repeats included. With quiet set, the page's texture
// coordinate fields keep what they show.
int CMeshProcessor::ClearSelection(int quiet) {
  const int former = static_cast<int>(m_selection.GetCount());
  m_selection.RemoveAll();
  m_selectedSet.clear();
  while (!m_texSelection.IsEmpty()) delete m_texSelection.RemoveTail();
  if (!quiet && m_pPage) m_pPage->ClearTexCoordFields();
  CountSelection();
  return former;
}

// The common way to change the selection: without flag 8 the given points replace it, with flag 8
// they are added or removed as a group. The running preview is ended first, even if the selection
// then proves to be frozen. The faces matter just for the texture selection.
void CMeshProcessor::SetSelection(const std::vector<CBoolPoint*>& given, int flags, const std::vector<CBoolFace*>* faces) {
  FinishEdit(0, 0);
  if (IsSelectionFrozen()) return;
  std::vector<CBoolPoint*> points;
  const int mode = GetEditMode();
  if (mode == 2 || mode == 3) {
    // In the sphere modes one point counts, the last one given, and clearing the flags makes it
    // replace the former selection instead of joining it.
    if (!given.empty()) points.push_back(given.back());
    flags = 0;
  } else {
    std::unordered_set<CBoolPoint*> seen;
    // Nulls and repeats are dropped while the order of the first occurrences stays, since
    // KeepLastSelected relies on which point came last.
    for (CBoolPoint* p : given)
      if (p && seen.insert(p).second) points.push_back(p);
  }
  if (!(flags & 8)) {
    m_selection.RemoveAll();
    m_selectedSet.clear();
    while (!m_texSelection.IsEmpty()) delete m_texSelection.RemoveTail();
  }
  bool remove = false;
  if (flags & 8) {
    // The group is removed if every one of its points is selected already. With A and B selected,
    // giving A and B removes both, while giving B and C leaves A, B and C. The test for emptiness
    // is needed because all_of is true for no points at all.
    remove = !points.empty() && std::all_of(points.begin(), points.end(), [&](CBoolPoint* p) { return IsSelected(p); });
  }
  bool added = false;
  if (remove) {
    // One pass over the selection for all the points to remove.
    std::unordered_set<const CBoolPoint*> going(points.begin(), points.end());
    for (const CBoolPoint* p : points) m_selectedSet.erase(p);
    for (POSITION pos = m_selection.GetHeadPosition(); pos;) {
      POSITION at = pos;
      if (going.count(static_cast<CBoolPoint*>(m_selection.GetNext(pos)))) m_selection.RemoveAt(at);
    }
    for (POSITION pos = m_texSelection.GetHeadPosition(); pos;) {
      POSITION at = pos;
      auto* entry = static_cast<CTextSel*>(m_texSelection.GetNext(pos));
      if (going.count(entry->m_point)) {
        m_texSelection.RemoveAt(at);
        delete entry;
      }
    }
  } else {
    for (CBoolPoint* p : points)
      if (!IsSelected(p)) added |= SelectPoint(p, 0, 1) != 0;
  }
  // Texture selection of the faces' corners, where a texture view shows them.
  CShape* shape = EditedShape();
  CTextureTransform* transform = shape ? shape->GetShapeTextureTransform() : nullptr;
  // These entries carry transformed texture coordinates, so without the faces, a texture view and
  // a texture transform there is nothing to build.
  if (faces && m_pTexView && transform) {
    for (CBoolFace* face : *faces) {
      CBoolDirEdge* c[3];
      if (!Corners(face, c)) continue;
      for (CBoolDirEdge* corner : c) {
        CBoolPoint* p = corner->StartPoint();
        if (remove) {
          for (POSITION pos = m_texSelection.GetHeadPosition(); pos;) {
            POSITION at = pos;
            auto* entry = static_cast<CTextSel*>(m_texSelection.GetNext(pos));
            if (entry->m_point == p) {
              m_texSelection.RemoveAt(at);
              delete entry;
            }
          }
          continue;
        }
        // Each corner gets an entry of its own, since u and v belong to the corner and not to the
        // point: a point shared by two chosen faces yields two entries.
        auto* entry = new CTextSel;
        entry->m_point = p;
        entry->m_corners.AddTail(corner);
        const float uv[2] = {corner->m_u, corner->m_v};
        TransformPoint2D(transform->m_Matrix, uv, entry->m_current);
        // The anchor starts equal to the current position, so a new entry begins with no
        // displacement.
        CopyVector(2, entry->m_current, entry->m_anchor);
        m_texSelection.AddTail(entry);
      }
    }
  }
  // The counting comes after the lists have their final content, because it also makes the page
  // refresh its controls.
  CountSelection();
  CGroup* sphere = m_pPage ? m_pPage->GetSphereNode() : nullptr;
  if (added && sphere && m_pDocument) m_pDocument->RefreshPropertySheet();
  CenterSphereOnSelection();
  if (m_pDocument) m_pDocument->RedrawAllViews(0);
}

// Gathers the points through the faces, so a point that no three-cornered face uses is left out.
// The override holds for this one call and its former value is put back. In modes 2 and 3
// SetSelection still keeps just the last point.
void CMeshProcessor::SelectAll(int override) {
  const bool saved = m_selectionOverride;
  if (override) m_selectionOverride = true;
  std::vector<CBoolPoint*> points;
  std::unordered_set<CBoolPoint*> seen;
  for (CBoolFace* face : Items<CBoolFace>(m_faces1)) {
    CBoolDirEdge* c[3];
    if (!Corners(face, c)) continue;
    for (CBoolDirEdge* corner : c)
      if (seen.insert(corner->StartPoint()).second) points.push_back(corner->StartPoint());
  }
  SetSelection(points, 0, nullptr);
  m_selectionOverride = saved;
}

void CMeshProcessor::DeselectAll() {
  ClearSelection(0);
  if (m_pDocument) m_pDocument->RedrawAllViews(0);
}

// Reduces the list and the map together to the latest entry, now counted once even if it was
// repeated. The texture selection stays as it is.
void CMeshProcessor::KeepLastSelected() {
  if (m_selection.GetCount() < 2) return;
  auto* last = static_cast<CBoolPoint*>(m_selection.GetTail());
  m_selection.RemoveAll();
  m_selectedSet.clear();
  m_selection.AddTail(last);
  m_selectedSet[last] = 1;
  CountSelection();
}

// Spreads a pick to whole faces, by the form of the record from PickElement: a vertex takes the
// triangles around it, an edge those on either side of it, a triangle those in its plane. Works in
// mode 1; the triangle case also needs the picked face.
void CMeshProcessor::SelectFacesFromPick(CBoolPoint* const* record, CBoolFace* face, int flags) {
  if (GetEditMode() != 1 || !record || !record[0]) return;
  std::vector<CBoolFace*> chosen;
  std::vector<CBoolPoint*> points;
  std::vector<CBoolFace*> faces = Items<CBoolFace>(m_faces1);
  double picked[4] = {0, 0, 0, 0};
  CBoolDirEdge* pc[3];
  const bool triangle = record[1] && record[2];
  if (triangle) {
    if (!face || !Corners(face, pc)) return;
    TrianglePlane(pc, picked);
  }
  for (CBoolFace* f : faces) {
    CBoolDirEdge* c[3];
    if (!Corners(f, c)) continue;
    bool take = false;
    if (triangle) {
      // The plane is written into the face itself, so this loop also refreshes m_plane of the
      // faces it compares.
      TrianglePlane(c, f->m_plane);
      // Normal and offset are compared together. Faces in the same plane match wherever they lie,
      // connected or not, while a face turned the other way has the opposite signs and does not.
      take = VectorDistance(4, f->m_plane, picked) < 1e-7;
    } else if (record[1]) {
      for (CBoolDirEdge* e : c) {
        CBoolPoint *a = e->StartPoint(), *b = e->EndPoint();
        // Both directions are tested because neighbouring faces usually run along their common
        // edge in opposite directions.
        if ((a == record[0] && b == record[1]) || (a == record[1] && b == record[0])) take = true;
      }
    } else {
      for (CBoolDirEdge* e : c)
        if (e->StartPoint() == record[0]) take = true;
    }
    if (!take) continue;
    chosen.push_back(f);
    for (CBoolDirEdge* e : c) points.push_back(e->StartPoint());
  }
  SetSelection(points, flags, &chosen);
}

void CMeshProcessor::SelectInRectangle(CPoint corner1, CPoint corner2, int flags, CVrmlView* view,
                                       const double* matrix) {
  // The drag may start at any corner of the rectangle, so the limits are put in order first.
  const double left = std::min(corner1.x, corner2.x), right = std::max(corner1.x, corner2.x);
  const double top = std::min(corner1.y, corner2.y), bottom = std::max(corner1.y, corner2.y);
  double towards[3];
  CopyVector(3, m_towardsViewer, towards);
  // A view supplies the direction from its camera matrix, unless a projector stands in for the
  // view; then m_towardsViewer holds.
  if (view && !m_projector) CopyVector(3, view->m_cameraToWorld + 6, towards);
  std::vector<CBoolPoint*> points;
  std::unordered_set<CBoolPoint*> seen;
  std::unordered_map<CBoolPoint*, bool> inside;
  for (CBoolFace* face : Items<CBoolFace>(m_faces1)) {
    CBoolDirEdge* c[3];
    if (!Corners(face, c)) continue;
    if (!(flags & 4)) {
      double plane[4], normal[3];
      TrianglePlane(c, plane);
      if (matrix) TransformVector(matrix, plane, normal);
      else CopyVector(3, plane, normal);
      // Without flag 4, faces turned away from the viewer are skipped. A product of -0.5 drops the
      // face, while 0, a face seen edge on, is kept; the small margin absorbs rounding. A point is
      // still taken if another face that uses it passes.
      if (DotProduct(3, normal, towards) < -1e-7) continue;
    }
    for (CBoolDirEdge* e : c) {
      CBoolPoint* p = e->StartPoint();
      // The answer is remembered for each point, so one shared by six triangles is projected once.
      auto known = inside.find(p);
      if (known == inside.end()) {
        double px[2];
        const bool in = ProjectPoint(view, matrix, p->m_pos, px) && px[0] >= left && px[0] <= right &&
                        px[1] >= top && px[1] <= bottom;
        known = inside.emplace(p, in).first;
      }
      if (known->second && seen.insert(p).second) points.push_back(p);
    }
  }
  // A rectangle that catches nothing leaves the selection as it is instead of clearing it.
  if (points.empty()) return;
  SetSelection(points, flags, nullptr);
}

// Leaves in m_editCount1 the number of triangle corners that use each edge: 1 on an open border, 2
// between two triangles. CountSelection writes the same field, so the values last until either
// runs again.
void CMeshProcessor::CountEdgeUses() {
  for (CBoolEdge* e : Items<CBoolEdge>(m_edges)) e->m_editCount1 = 0;
  for (CBoolFace* face : Items<CBoolFace>(m_faces1)) {
    CBoolDirEdge* c[3];
    if (!Corners(face, c)) continue;
    for (CBoolDirEdge* e : c) ++e->m_edge->m_editCount1;
  }
}

// Recomputes the edge counters and the numbers of selected edges and triangles from the mesh and
// the selection, then refreshes the page. Code that alters the selection without it leaves
// IsCommandEnabled and the status line with old numbers.
void CMeshProcessor::CountSelection() {
  std::vector<CBoolFace*> faces = Items<CBoolFace>(m_faces1);
  for (CBoolEdge* e : Items<CBoolEdge>(m_edges)) e->m_editCount1 = e->m_editCount2 = 0;
  for (CBoolFace* face : faces) {
    CBoolDirEdge* c[3];
    if (!Corners(face, c)) continue;
    // The counts go by the edge's own ends, whichever way the corner runs,
    // so that both nibbles are set only when both ends are selected.
    for (CBoolDirEdge* e : c) {
      ++e->m_edge->m_editCount1;
      // The low nibble counts for the start of the edge and the high one for its end. An edge
      // between two triangles with both ends selected reaches 2 + 32 = 34, and with just the start
      // selected it stays at 2 and does not count.
      if (IsSelected(e->m_edge->m_start)) e->m_edge->m_editCount2 += 1;
      if (IsSelected(e->m_edge->m_end)) e->m_edge->m_editCount2 += 16;
    }
  }
  auto selectedEdge = [](const CBoolEdge* e) { return (e->m_editCount2 & 0xF) && (e->m_editCount2 & 0xF0); };
  int edges = 0, triangles = 0;
  for (CBoolFace* face : faces) {
    CBoolDirEdge* c[3];
    if (!Corners(face, c)) continue;
    int on = 0;
    for (CBoolDirEdge* e : c)
      if (selectedEdge(e->m_edge)) ++on;
    // Edges are added up triangle by triangle, so one between two triangles adds 2. The sum serves
    // to tell whether there are any, not how many different ones.
    edges += on;
    if (on == 3) ++triangles;
  }
  m_selectedEdges = edges;
  m_selectedTriangles = triangles;
  if (m_pPage) m_pPage->RefreshControls();
}

// Copies are needed because the reload in SyncWithNode replaces the points that the selection
// refers to; the position is what a copy is matched by later. The saved list owns the copies until
// RestoreSelection deletes them.
void CMeshProcessor::SaveSelection() {
  for (CBoolPoint* p : Items<CBoolPoint>(m_selection)) {
    auto* copy = new CBoolPoint;
    CopyVector(3, p->m_pos, copy->m_pos);
    copy->m_index = p->m_index;
    copy->m_sourceIndex = p->m_sourceIndex;
    m_savedSelection.AddTail(copy);
  }
}

// Finds the saved points again by position, within 1e-7, among the corner points of the present
// mesh, and empties the saved list. Saved points without a match are dropped.
void CMeshProcessor::RestoreSelection() {
  std::vector<CBoolPoint*> corners;
  std::unordered_set<CBoolPoint*> seen;
  for (CBoolFace* face : Items<CBoolFace>(m_faces1)) {
    CBoolDirEdge* c[3];
    if (!Corners(face, c)) continue;
    for (CBoolDirEdge* e : c)
      if (seen.insert(e->StartPoint()).second) corners.push_back(e->StartPoint());
  }
  // The corner points in cells twice the tolerance wide, so that a saved
  // point's match lies in the 27 cells about it; the first corner point in
  // face order wins, as a scan would find it.
  constexpr double kCell = 2e-7;
  struct Key {
    long long x, y, z;
    bool operator==(const Key& o) const { return x == o.x && y == o.y && z == o.z; }
  };
  struct KeyHash {
    size_t operator()(const Key& k) const {
      // Unsigned products wrap where signed ones would overflow.
      const auto u = [](long long v) { return static_cast<unsigned long long>(v); };
      return std::hash<unsigned long long>()(u(k.x) * 73856093ULL ^ u(k.y) * 19349663ULL ^ u(k.z) * 83492791ULL);
    }
  };
  // Refuses coordinates that are not finite or so large that the cell number could not be held
  // exactly: the limit of 1e15 cells lies at a coordinate of 2e8. These points are compared one by
  // one instead.
  auto keyOf = [](const double* p, Key& key) {
    for (int i = 0; i < 3; ++i)
      if (!std::isfinite(p[i]) || std::fabs(p[i] / kCell) > 1e15) return false;
    key = {static_cast<long long>(std::floor(p[0] / kCell)), static_cast<long long>(std::floor(p[1] / kCell)),
           static_cast<long long>(std::floor(p[2] / kCell))};
    return true;
  };
  std::unordered_map<Key, std::vector<size_t>, KeyHash> cells;
  std::vector<size_t> unhashed;
  for (size_t k = 0; k < corners.size(); ++k) {
    Key key;
    if (keyOf(corners[k]->m_pos, key)) cells[key].push_back(k);
    else unhashed.push_back(k);
  }
  std::vector<CBoolPoint*> found;
  while (!m_savedSelection.IsEmpty()) {
    auto* copy = static_cast<CBoolPoint*>(m_savedSelection.RemoveHead());
    size_t best = SIZE_MAX;
    auto consider = [&](size_t k) {
      // Keeping the lowest index makes the result independent of the order in which the cells are
      // visited. A distance that is not a number fails the comparison and gives no match.
      if (k < best && VectorDistance(3, corners[k]->m_pos, copy->m_pos) < 1e-7) best = k;
    };
    Key key;
    if (keyOf(copy->m_pos, key)) {
      // Near points can fall on two sides of a cell border: 1.99e-7 lies in cell 0 and 2.01e-7 in
      // cell 1, though they are 2e-9 apart. Hence the neighbours on each axis are searched too.
      for (long long dx = -1; dx <= 1; ++dx)
        for (long long dy = -1; dy <= 1; ++dy)
          for (long long dz = -1; dz <= 1; ++dz) {
            auto it = cells.find({key.x + dx, key.y + dy, key.z + dz});
            if (it != cells.end())
              for (size_t k : it->second) consider(k);
          }
    }
    // The points without a cell are tried for each saved point, so a pair lying on the two sides
    // of the size limit can still meet.
    for (size_t k : unhashed) consider(k);
    if (best != SIZE_MAX) found.push_back(corners[best]);
    delete copy;
  }
  // Flag 8 follows the toggling rule of SetSelection, so the points should not be selected yet
  // when this is called; if all of them were, they would be removed.
  if (!found.empty()) SetSelection(found, 8, nullptr);
}

// ---------------------------------------------------------------- housekeeping

void CMeshProcessor::FinishEdit(int quiet, int keepPreview) {
  // The two arguments are independent: quiet leaves out the view update, keepPreview leaves the
  // document's preview running. The hover record is emptied in either case.
  if (!quiet) UpdateViews(0x10000);
  if (!keepPreview && m_pDocument) m_pDocument->EndPreview(true);
  m_hover[0] = m_hover[1] = m_hover[2] = nullptr;
}

void CMeshProcessor::UpdateViews(int hint) {
  // The bits 16 and 2 are added to whatever the caller asks for, so 0x10000 goes out as 0x10012.
  if (m_pDocument) m_pDocument->UpdateViewsForNode(EditedShape(), hint | 18);
}

void CMeshProcessor::SyncWithNode(int mode) {
  CFaces* faces = EditedFaceSet();
  if (!faces) return;
  // Mode 2 forces the reload and mode 1 does so for a subdivided mesh. In other cases it takes a
  // subdivision level that differs from the node's, or, on a subdivided node, a face count other
  // than the one loaded.
  const bool rebuild = mode == 2 || (mode == 1 && m_subdivisionLevel != 0) ||
                       faces->m_subdivisionLevel != m_subdivisionLevel ||
                       (faces->m_subdivisionLevel != 0 && faces->CountFaces() != m_facesLoaded);
  if (!rebuild) return;
  // The order matters: the selection is saved and the edits are written to the node before Reset,
  // and the selection comes back when the new points exist. The page and the load argument are
  // held in locals across Reset for the new load.
  SaveSelection();
  WriteBack(faces, 0);
  CMeshEditPage* page = m_pPage;
  const int argument = m_loadArgument;
  Reset();
  LoadForEditing(faces, page, argument);
  RestoreSelection();
}

void CMeshProcessor::SetShowBaseMesh(bool show) {
  if (show == m_bShowBaseMesh) return;
  m_bShowBaseMesh = show;
  if (m_pDocument) m_pDocument->RedrawAllViews(0);
}

// Returns false and leaves the text alone when there is no edit node or no page. The generation
// messages need mode 4 and the switch on the page; otherwise the mode chooses a sphere message or
// the selection counts.
bool CMeshProcessor::GetStatusText(CString& text) {
  if (!m_pEditNode || !m_pPage) return false;
  const bool nurbs = m_pEditNode->m_nNodeKind == kNodeNurbsSurface;
  CShape* shape = EditedShape();
  CString prefix;
  prefix.Format("%s Editor: %s: ", nurbs ? "Nurbs" : "IFS", shape ? shape->m_strDefName.GetString() : "");
  const int mode = GetEditMode();
  if (m_pPage->IsGenerationOn() && mode == 4) {
    switch (m_pPage->GetMappingType()) {
      case 1:
        text.Format("%sCylindrical Texture Coord Gen.  Adjust Position & Orientation of Reference Cylinder",
                    prefix.GetString());
        break;
      case 2:
        text.Format("%sSpherical Texture Coord Gen.  Adjust Position & Orientation Reference Sphere", prefix.GetString());
        break;
      case 3:
        text.Format("%sSpherical Environment Map Texture Coord Gen.  Adjust Position & Orientation Reference Sphere",
                    prefix.GetString());
        break;
      case 4:
        text.Format("%sMap Pixel To Vertex.  Click on Pixel and Vertex to create Mapping", prefix.GetString());
        break;
      // Mapping types other than 1 to 4 are described as planar.
      default:
        text.Format("%sPlanar Texture Coord Gen.  Adjust Orientation of Reference Plane", prefix.GetString());
        break;
    }
  } else if (mode == 2 && !m_sphereLocked) {
    text.Format("%sSphere of Influence.  Adjust Sphere to move Vertices inside Sphere", prefix.GetString());
  } else if (mode == 2) {
    text.Format("%sSphere of Influence.  Adjust Sphere to move Locked On Vertices", prefix.GetString());
  } else if (mode == 3) {
    text.Format("%sSphere of Influence.  Adjust Sphere to prepare for Vertex manipulation", prefix.GetString());
  } else {
    text.Format("%sSelection: %d Verts, %d Tris: [Ctrl] Add/Remove; [D] Rectangle Drag; [Q] Vertex; [Space] Edge; "
                "[Shift] Tri",
                prefix.GetString(), static_cast<int>(m_selection.GetCount()), static_cast<int>(m_selectedTriangles));
  }
  return true;
}

bool CMeshProcessor::IsSphereActive() {
  const int mode = GetEditMode();
  return mode == 2 || mode == 3;
}

void CMeshProcessor::OnUpdateCommand(CCmdUI* cmdUI) {
  if (!cmdUI) return;
  const UINT id = cmdUI->m_nID;
  CShape* shape = EditedShape();
  bool editable = false;
  // The texture commands below need a face set in a Shape whose first plain texture has its image
  // loaded; otherwise editable stays false.
  if (EditedFaceSet() && shape) {
    CAppearance* appearance = shape->GetEffectiveAppearance();
    CImageTexture* texture = appearance ? appearance->GetFirstPlainTexture() : nullptr;
    editable = texture && texture->m_pImage;
  }
  // The two texture commands are decided right here, so the rules of IsCommandEnabled, among them
  // the refusal in mode 4, do not reach them. This lets 33382 stay available while generation is
  // on, whereas 33286 is disabled then.
  const bool generation = m_pPage && m_pPage->IsGenerationOn();
  switch (id) {
    case 33286:
      cmdUI->Enable(editable && m_pPage && !generation);
      cmdUI->SetCheck(m_pPage && m_pPage->IsTexCoordEditorOpen() ? 1 : 0);
      return;
    case 33287:
      cmdUI->Enable(IsCommandEnabled(id));
      cmdUI->SetCheck(IsSphereActive() ? 1 : 0);
      return;
    case 33382:
      cmdUI->Enable(editable && m_pPage && m_pPage->IsGenerationAvailable());
      cmdUI->SetCheck(generation ? 1 : 0);
      return;
    default: cmdUI->Enable(IsCommandEnabled(id)); return;
  }
}

bool CMeshProcessor::IsCommandEnabled(UINT id) {
  const bool points = !m_selection.IsEmpty();
  // A NURBS surface is settled first with its own short list, so neither the mode nor the triangle
  // and edge counters matter for it.
  if (m_pEditNode && m_pEditNode->m_nNodeKind == kNodeNurbsSurface)
    return id == 33287 || id == 33381 || (id == 33297 && points);
  const int mode = GetEditMode();
  if (mode == 4) return false;
  // These come from the last CountSelection, while the point tests read the selection list
  // directly.
  const bool triangles = m_selectedTriangles > 0, edges = m_selectedEdges > 0;
  switch (id) {
    case 33287: case 33292: case 33315: case 33355: case 33377: case 33378: case 33381: return true;
    case 33288: case 33291: case 33295: case 33312: case 33313: case 33314: case 33403: case 33404: return triangles;
    case 33289: case 33290: case 33293: case 33297: return points;
    case 33294: case 33359: return edges;
    case 33296: return mode == 2 || mode == 3;
    // Together with the next case this keeps the subdivision level between 0 and 4: at 4 it cannot
    // be raised, at 0 it cannot be lowered.
    case 33298: return m_subdivisionLevel < 4;
    case 33299: return m_subdivisionLevel > 0;
    // Exactly three entries in the selection, and the next case takes over from four on, so the
    // two commands are not enabled together.
    case 33316: return m_selection.GetCount() == 3;
    case 33317: return m_selection.GetCount() > 3;
    default: return false;
  }
}

// ---------------------------------------------------------------- lookups

CBoolPoint* CMeshProcessor::FindPointByIndex(int index) {
  // The map is a shortcut that may lag behind renumbering, so its answer counts only if the point
  // still carries the index. Otherwise the list is searched from the end, and among points with
  // equal numbers the one nearest the tail is found.
  auto found = m_indexMap.find(index);
  if (found != m_indexMap.end() && found->second && found->second->m_index == index) return found->second;
  for (POSITION pos = m_points.GetTailPosition(); pos;) {
    auto* p = static_cast<CBoolPoint*>(m_points.GetPrev(pos));
    if (p->m_index == index) return p;
  }
  return nullptr;
}

// There is no map for directed edges, so each call walks the list from the tail; with equal
// numbers the one nearest the tail wins.
CBoolDirEdge* CMeshProcessor::FindDirEdgeByIndex(int index) {
  for (POSITION pos = m_dirEdges.GetTailPosition(); pos;) {
    auto* e = static_cast<CBoolDirEdge*>(m_dirEdges.GetPrev(pos));
    if (e->m_index == index) return e;
  }
  return nullptr;
}

// Appends to the list without clearing it. By default a face needs three selected corners, so
// fewer than three selected entries end the search early; with anyCorner one selected corner is
// enough.
void CMeshProcessor::CollectSelectedFaces(std::vector<CBoolFace*>& list, int anyCorner) {
  if (m_selection.GetCount() < 3 && !anyCorner) return;
  if (m_selection.IsEmpty()) return;
  for (CBoolFace* face : Items<CBoolFace>(m_faces1)) {
    int selected = 0;
    for (POSITION pos = face->m_dirEdges.GetHeadPosition(); pos;)
      if (IsSelected(static_cast<CBoolDirEdge*>(face->m_dirEdges.GetNext(pos))->StartPoint())) ++selected;
    if (anyCorner ? selected >= 1 : selected >= 3) list.push_back(face);
  }
}

// Adds the fully selected faces to the list, then makes the selection exactly the corners of the
// listed faces, each once. Faces that were in the list before the call count too, so pass an empty
// one for the selected triangles alone. The texture selection and the counters are not brought up
// to date here.
void CMeshProcessor::CollectTrianglesAndCorners(std::vector<CBoolFace*>& list) {
  CollectSelectedFaces(list, 0);
  std::vector<CBoolPoint*> corners;
  std::unordered_set<CBoolPoint*> seen;
  for (CBoolFace* face : list) {
    CBoolDirEdge* c[3];
    if (!Corners(face, c)) continue;
    for (CBoolDirEdge* e : c)
      if (seen.insert(e->StartPoint()).second) corners.push_back(e->StartPoint());
  }
  m_selection.RemoveAll();
  m_selectedSet.clear();
  for (CBoolPoint* p : corners) {
    m_selection.AddTail(p);
    m_selectedSet[p] = 1;
  }
}

void CMeshProcessor::CollectEdgesAndPoints(const std::vector<CBoolFace*>& faces, std::vector<CBoolEdge*>& edges,
                                           std::vector<CBoolPoint*>& points) {
  // One set serves edges and points alike, as separate objects have different addresses. Both
  // results are appended in the order of first meeting, without repeats from within this call.
  std::unordered_set<const void*> seen;
  for (CBoolFace* face : faces)
    for (POSITION pos = face->m_dirEdges.GetHeadPosition(); pos;) {
      auto* corner = static_cast<CBoolDirEdge*>(face->m_dirEdges.GetNext(pos));
      if (corner->m_edge && seen.insert(corner->m_edge).second) edges.push_back(corner->m_edge);
      CBoolPoint* p = corner->StartPoint();
      if (p && seen.insert(p).second) points.push_back(p);
    }
}
