// The mesh editor's topology commands: deleting triangles, removing vertices
// and filling the hole, popping or breaking away a region, turning edges,
// copying triangles (in place or into a new face set), filling gaps,
// creating a triangle, merging collocated vertices or coplanar faces,
// inverting and mirroring triangles, and the face planes.
//
// Every command records a full undo snapshot before it changes anything and
// ends by recounting the selection and marking the Shape for rebuild.
// Lookups go through maps (point to corners, edge to faces), so that the
// commands stay linear in the size of the mesh.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "studio/document/vrml_doc.h"
#include "studio/modelling/mesh_edit_page.h"
#include "studio/modelling/mesh_editor_items.h"
#include "studio/modelling/mesh_processor.h"
#include "studio/modelling/tool_dialogs.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/mesh_geometry.h"
#include "studio/scene/numeric.h"

namespace {

using mesh_editor::Corners;
using mesh_editor::Items;

// PopFaces and DuplicateTriangles take a normal or an offset no longer than this as zero, and
// MergeCollocatedVertices compares a sum of absolute coordinate differences with it. The cell
// width kCell in that merge is twice this value, so the two have to change together.
constexpr double kTolerance = 1e-7;
// The Keep Attributes merge: texture coordinates within this sum of
// absolute differences count as the same (1e-7 in single precision).
constexpr double kTexCoordTolerance = static_cast<double>(1e-7f);

// The result is a snapshot of the corner pointers, so a caller may replace corners in the face's
// list while it loops. The corners stay owned by the mesh, not by the vector.
std::vector<CBoolDirEdge*> CornersOf(const CBoolFace* face) {
  std::vector<CBoolDirEdge*> out;
  out.reserve(static_cast<size_t>(face->m_dirEdges.GetCount()));
  for (POSITION pos = face->m_dirEdges.GetHeadPosition(); pos;)
    out.push_back(static_cast<CBoolDirEdge*>(face->m_dirEdges.GetNext(pos)));
  return out;
}

// Faces made by the editor are written back with the edited node.
void MarkEdited(CBoolFace* face) {
  // A face that already has a membership bit keeps it. Null is let through because the result of
  // AddTriangle, which may be null, is passed in directly.
  if (face && !(face->m_flags & kBoolMembershipMask)) face->m_flags |= kBoolFirstResult;
}

// The plane of a triangle from its corners' start points p0, p1, p2:
// normal (p1 - p2) x (p1 - p0) normalised, offset -n . p0.
void TrianglePlaneOf(CBoolFace* face) {
  // A counterclockwise triangle gets a normal towards the viewer: for p0 (0,0,2), p1 (1,0,2), p2
  // (0,1,2) the differences are a = (1,-1,0) and b = (1,0,0), their product is (0,0,1) and the
  // offset is -2. When Corners cannot supply three corners, the old plane stays.
  CBoolDirEdge* c[3];
  if (!Corners(face, c)) return;
  const double* p0 = c[0]->StartPoint()->m_pos;
  const double* p1 = c[1]->StartPoint()->m_pos;
  const double* p2 = c[2]->StartPoint()->m_pos;
  double a[3], b[3], n[3];
  SubtractVectors(3, p1, p2, a);
  SubtractVectors(3, p1, p0, b);
  CrossProduct(a, b, n);
  NormalizeVector(3, n);
  CopyVector(3, n, face->m_plane);
  face->m_plane[3] = -DotProduct(3, n, p0);
}

double SideLength(const CBoolDirEdge* e) { return VectorDistance(3, e->StartPoint()->m_pos, e->EndPoint()->m_pos); }

}  // namespace

// ---------------------------------------------------------------- shared steps

CBoolDirEdge* CBoolFace::FindCornerByIndex(int pointIndex, float* uv) const {
  // The first corner in list order that starts at the point wins, even if the loop passes the
  // point twice. On a miss uv is left untouched, so the caller has to test the result before it
  // reads the coordinate.
  for (POSITION pos = m_dirEdges.GetHeadPosition(); pos;) {
    auto* corner = static_cast<CBoolDirEdge*>(m_dirEdges.GetNext(pos));
    CBoolPoint* p = corner->StartPoint();
    if (p && p->m_index == pointIndex) {
      if (uv) uv[0] = corner->m_u, uv[1] = corner->m_v;
      return corner;
    }
  }
  return nullptr;
}

// The modulo compares the last corner with the first: with three corners, corner 2 is checked
// against corner (2 + 1) % 3 = 0. A face without corners is not a loop, and a corner without an
// edge breaks one.
bool CBoolFace::IsClosedLoop() const {
  std::vector<CBoolDirEdge*> c = CornersOf(this);
  if (c.empty()) return false;
  for (size_t k = 0; k < c.size(); ++k)
    if (!c[k]->m_edge || c[k]->EndPoint() != c[(k + 1) % c.size()]->StartPoint()) return false;
  return true;
}

// Turning A->B, B->C, C->A round gives B->A, C->B, A->C, which form a loop again only in the
// opposite list order. Only the corners' direction flags flip; the edges are shared with the
// neighbours and stay as they are.
void InvertTriangles(const std::vector<CBoolFace*>& faces) {
  for (CBoolFace* face : faces) {
    CBoolDirEdge* c[3];
    if (!Corners(face, c)) continue;
    // The coordinates are copied first because they move between the corners: a coordinate belongs
    // to the point a corner starts at, and flipping the corner changes that point.
    const float t[3][2] = {{c[0]->m_u, c[0]->m_v}, {c[1]->m_u, c[1]->m_v}, {c[2]->m_u, c[2]->m_v}};
    for (CBoolDirEdge* e : c) e->m_reversed ^= 1;
    // c3 (now A->C) takes t1, c2 (C->B) t3, c1 (B->A) t2.
    c[2]->m_u = t[0][0], c[2]->m_v = t[0][1];
    c[1]->m_u = t[2][0], c[1]->m_v = t[2][1];
    c[0]->m_u = t[1][0], c[0]->m_v = t[1][1];
    // The list is refilled as A->C, C->B, B->A, so that each corner ends where the next starts.
    // The plane is taken after that, since its sign depends on this order.
    face->m_dirEdges.RemoveAll();
    face->m_dirEdges.AddTail(c[2]);
    face->m_dirEdges.AddTail(c[1]);
    face->m_dirEdges.AddTail(c[0]);
    TrianglePlaneOf(face);
  }
}

void CMeshProcessor::ComputeFacePlanes() {
  for (CBoolFace* face : Items<CBoolFace>(m_faces1)) TrianglePlaneOf(face);
}

// Removes the faces, their corners and the texture-selection entries for those corners, but leaves
// points and edges alone. The set lets a face be listed twice without being deleted twice. A
// corner of a doomed face must not also be in use by a face that stays, since it is deleted here.
void CMeshProcessor::EraseFaces(const std::vector<CBoolFace*>& doomed) {
  if (doomed.empty()) return;
  std::unordered_set<CBoolFace*> gone(doomed.begin(), doomed.end());
  std::unordered_set<CObject*> goneCorners;
  // The corners have to be collected while the faces still exist, as their lists go with them.
  // From here on the corner pointers serve as keys, so comparing them after the corners are
  // deleted reads no freed memory.
  for (CBoolFace* f : gone)
    for (POSITION pos = f->m_dirEdges.GetHeadPosition(); pos;) goneCorners.insert(f->m_dirEdges.GetNext(pos));
  for (POSITION pos = m_faces1.GetHeadPosition(); pos;) {
    POSITION at = pos;
    if (gone.count(static_cast<CBoolFace*>(m_faces1.GetNext(pos)))) m_faces1.RemoveAt(at);
  }
  for (CBoolFace* f : gone) delete f;
  for (POSITION pos = m_dirEdges.GetHeadPosition(); pos;) {
    POSITION at = pos;
    CObject* e = m_dirEdges.GetNext(pos);
    if (goneCorners.count(e)) {
      m_dirEdges.RemoveAt(at);
      delete e;
    }
  }
  // Texture-selection entries lose the corners that went; an entry without
  // corners goes too.
  for (POSITION pos = m_texSelection.GetHeadPosition(); pos;) {
    POSITION entryAt = pos;
    auto* entry = static_cast<CTextSel*>(m_texSelection.GetNext(pos));
    for (POSITION c = entry->m_corners.GetHeadPosition(); c;) {
      POSITION at = c;
      if (goneCorners.count(entry->m_corners.GetNext(c))) entry->m_corners.RemoveAt(at);
    }
    if (entry->m_corners.IsEmpty()) {
      m_texSelection.RemoveAt(entryAt);
      delete entry;
    }
  }
}

void CMeshProcessor::RelinkCorner(CBoolDirEdge* corner, CBoolPoint* start, CBoolPoint* end) {
  // A corner made and dropped at once: AddDirEdge finds or makes the edge.
  CBoolDirEdge* probe = AddDirEdge(start, end, corner->m_u, corner->m_v, nullptr);
  // The corner object itself is kept and only its edge and direction change, so its place in the
  // face's list and its texture coordinate stay valid.
  corner->m_edge = probe->m_edge;
  corner->m_reversed = probe->m_reversed;
  // The probe has to be the last corner in the list at this moment, so nothing may add another
  // between AddDirEdge and here. Stepping the index back leaves no gap in the corner numbering.
  m_dirEdges.RemoveTail();
  --m_nextDirEdgeIndex;
  delete probe;
}

void CMeshProcessor::RebuildEdgeLookup() {
  // The key is the pair of end points ordered by address, so a->b and b->a land in the same slot.
  // A slot holds a list because several edges may join the same two points, for example after a
  // vertex merge. Run it whenever an edge's m_start or m_end was changed directly.
  m_edgeLookup.clear();
  for (CBoolEdge* e : Items<CBoolEdge>(m_edges)) {
    const void* a = e->m_start;
    const void* b = e->m_end;
    m_edgeLookup[a < b ? std::make_pair(a, b) : std::make_pair(b, a)].push_back(e);
  }
}

void CMeshProcessor::FinishTopologyChange(int resyncMode) {
  // A negative mode skips the sync with the node. PopFaces passes -1 when it gives up, and the
  // invert and mirror commands pass it after their change. The selection is counted after the
  // sync, so the counts describe the mesh as it then stands.
  if (resyncMode >= 0) SyncWithNode(resyncMode);
  CountSelection();
  if (CShape* shape = EditedShape()) shape->InvalidateCaches();
  if (m_pDocument) m_pDocument->RedrawAllViews(0);
}

// ---------------------------------------------------------------- delete

void CMeshProcessor::DeleteTriangles(int adjacent) {
  if (m_selection.IsEmpty()) return;
  RecordFullUndo();
  FinishEdit(1, 0);
  SetSphereLock(0);
  std::vector<CBoolFace*> doomed;
  for (CBoolFace* face : Items<CBoolFace>(m_faces1)) {
    // A side counts as onSelected when both its ends are selected and as touching when at least
    // one is. With two of a triangle's points selected the counts are 1 and 3, so the triangle
    // goes only in adjacent mode; with all three selected both counts are 3 and it goes in either
    // mode.
    int onSelected = 0, touching = 0, corners = 0;
    for (CBoolDirEdge* e : CornersOf(face)) {
      ++corners;
      const bool a = IsSelected(e->StartPoint()), b = IsSelected(e->EndPoint());
      onSelected += a && b;
      touching += a || b;
    }
    // The test on corners keeps a face without corners out of the list; otherwise 0 == 0 would
    // count it as fully selected.
    if (corners && (adjacent ? touching > 0 : onSelected == corners)) doomed.push_back(face);
  }
  EraseFaces(doomed);
  // The selection is cleared only now because the choice of faces above reads it.
  ClearSelection(0);
  FinishTopologyChange(0);
}

// ---------------------------------------------------------------- remove vertex

void CMeshProcessor::TriangulatePolygon(CBoolFace* face) {
  // Splits a polygon of n corners into at most n - 2 triangles, choosing the diagonals by position
  // in the corner list and not by shape. The polygon itself is left in place, and the callers put
  // it on their list of faces to erase.
  std::vector<CBoolDirEdge*> c = CornersOf(face);
  const int n = static_cast<int>(c.size());
  if (n < 3) return;
  std::vector<CBoolPoint*> p(n);
  for (int k = 0; k < n; ++k) p[k] = c[k]->StartPoint();
  // The zig-zag strip from both ends: (n-1, 0, 1), (n-2, n-1, 1), (n-2, 1, 2) ...
  std::vector<std::array<int, 3>> triangles;
  // With n = 6 the strip is (5,0,1), (4,5,1), (4,1,2), (3,4,2): the back step lowers hi, the
  // forward step raises lo, and the loop stops when no corner is left between them. All the
  // triples follow the polygon's own cyclic order, so the triangles keep its orientation.
  int lo = 1, hi = n - 1;
  triangles.push_back({hi, 0, lo});
  for (bool back = true;; back = !back) {
    if (back) {
      if (hi - 1 <= lo) break;
      triangles.push_back({hi - 1, hi, lo});
      --hi;
    } else {
      if (lo + 1 >= hi) break;
      triangles.push_back({hi, lo, lo + 1});
      ++lo;
    }
  }
  // Each point's corner as FindCornerByIndex finds it (the first one starting
  // there), looked up once: a filled hole may have thousands of corners.
  std::unordered_map<std::int32_t, CBoolDirEdge*> byIndex;
  for (CBoolDirEdge* e : c)
    if (CBoolPoint* s = e->StartPoint()) byIndex.emplace(s->m_index, e);
  auto cornerAt = [&](const CBoolPoint* q, float* uv) {
    auto it = byIndex.find(q->m_index);
    if (it == byIndex.end()) return false;
    uv[0] = it->second->m_u;
    uv[1] = it->second->m_v;
    return true;
  };
  for (const auto& t : triangles) {
    CBoolPoint* a = p[t[0]];
    CBoolPoint* b = p[t[1]];
    CBoolPoint* d = p[t[2]];
    // A polygon may pass the same point twice, and a triple that then names one point twice has no
    // area, so it is left out.
    if (!a || !b || !d || a == b || b == d || a == d) continue;
    float uv[6];
    if (!cornerAt(a, uv) || !cornerAt(b, uv + 2) || !cornerAt(d, uv + 4)) continue;
    // The last three arguments say which uv pair belongs to which corner; here the pairs were
    // gathered in the order a, b, d.
    MarkEdited(AddTriangle(a, b, d, 1, face, uv, 0, 1, 2));
  }
}

void CMeshProcessor::RemoveVertices(const std::vector<CBoolPoint*>& points) {
  // Faces by the points their corners leave, in face order; polygons made
  // on the way are entered too, since a later point may lie on them.
  std::unordered_map<CBoolPoint*, std::vector<CBoolFace*>> leaving;
  // Comparing with the last entry is enough to keep a face from being listed twice under a point,
  // because one face is entered completely before the next.
  auto enter = [&](CBoolFace* face) {
    for (CBoolDirEdge* e : CornersOf(face)) {
      std::vector<CBoolFace*>& list = leaving[e->StartPoint()];
      if (list.empty() || list.back() != face) list.push_back(face);
    }
  };
  for (CBoolFace* face : Items<CBoolFace>(m_faces1)) enter(face);
  // 1 means the face is in a fan and not yet walked, 2 that the walk has reached it. Any mark
  // keeps the face out of later fans and has it erased at the end, whether the walk reached it or
  // not.
  std::unordered_map<CBoolFace*, int> mark;
  std::unordered_set<CObject*> stray;  // corners of polygons too short to keep
  for (CBoolPoint* v : points) {
    auto found = leaving.find(v);
    if (found == leaving.end()) continue;
    std::vector<CBoolFace*> fan;
    for (CBoolFace* f : found->second)
      if (!mark.count(f)) {
        mark[f] = 1;
        fan.push_back(f);
      }
    if (fan.empty()) continue;
    auto* polygon = new CBoolFace;
    // The polygon takes its membership and plane from the first face of the fan, and its triangles
    // are later made with the polygon as their template.
    polygon->m_flags = fan.front()->m_flags & kBoolMembershipMask;
    std::memcpy(polygon->m_plane, fan.front()->m_plane, sizeof(polygon->m_plane));
    CBoolEdge* crossed = nullptr;
    // Walks round the vertex and collects the sides opposite it. In the triangle v->a, a->b, b->v,
    // out is 0 and in is 2, so a->b is copied and the walk crosses the edge b-v into the next
    // face. Four triangles around an inner vertex thus give a polygon of four corners.
    for (CBoolFace* face = fan.front(); face;) {
      mark[face] = 2;
      std::vector<CBoolDirEdge*> c = CornersOf(face);
      const int n = static_cast<int>(c.size());
      int out = -1, in = -1;
      for (int k = 0; k < n; ++k) {
        if (out < 0 && c[k]->StartPoint() == v) out = k;
        if (in < 0 && c[k]->EndPoint() == v) in = k;
      }
      // A face that lacks either a corner leaving v or one arriving at it has no opposite run to
      // copy, so the walk ends there.
      if (out < 0 || in < 0) break;
      for (int k = (out + 1) % n; k != in; k = (k + 1) % n)
        polygon->AddDirEdge(AddDirEdge(c[k]->StartPoint(), c[k]->EndPoint(), c[k]->m_u, c[k]->m_v, c[k]->m_edge),
                            nullptr, 0);
      crossed = c[in]->m_edge;
      face = nullptr;
      for (CBoolFace* next : fan) {
        // Skipping faces that are already walked is what ends the loop once the fan has been
        // circled.
        if (mark[next] != 1) continue;
        for (CBoolDirEdge* e : CornersOf(next))
          if (e->m_edge == crossed) face = next;
        if (face) break;
      }
    }
    if (polygon->m_dirEdges.GetCount() >= 3) {
      m_faces1.AddTail(polygon);
      // Entering the polygon lets a later point of the list that lies on it take it into its own
      // fan, so neighbouring vertices can be removed in one command.
      enter(polygon);
    } else {
      // AddDirEdge has already put these corners into the mesh's list, and deleting the polygon
      // does not take them out, so they are noted for the sweep at the end.
      for (POSITION pos = polygon->m_dirEdges.GetHeadPosition(); pos;) stray.insert(polygon->m_dirEdges.GetNext(pos));
      delete polygon;
    }
  }
  // Triangulation waits until all points are done, since a polygon may still be absorbed by a
  // later fan; such a polygon is marked and goes without being split. An unmarked polygon of
  // exactly three corners is already a triangle and stays.
  std::vector<CBoolFace*> doomed;
  for (CBoolFace* face : Items<CBoolFace>(m_faces1)) {
    const auto count = face->m_dirEdges.GetCount();
    if (mark.count(face) || count < 3) {
      doomed.push_back(face);
    } else if (count > 3) {
      TriangulatePolygon(face);
      doomed.push_back(face);
    }
  }
  EraseFaces(doomed);
  if (stray.empty()) return;
  for (POSITION pos = m_dirEdges.GetHeadPosition(); pos;) {
    POSITION at = pos;
    CObject* e = m_dirEdges.GetNext(pos);
    if (stray.count(e)) {
      m_dirEdges.RemoveAt(at);
      delete e;
    }
  }
}

void CMeshProcessor::RemoveSelectedVertices() {
  if (m_selection.IsEmpty()) return;
  PrepareFaces(m_faces1);
  RecordFullUndo();
  FinishEdit(1, 0);
  SetSphereLock(0);
  // The points are copied out first because the next line empties the selection.
  const std::vector<CBoolPoint*> points = Items<CBoolPoint>(m_selection);
  ClearSelection(0);
  RemoveVertices(points);
  FinishTopologyChange(0);
}

// ---------------------------------------------------------------- pop face, break away

void CMeshProcessor::PopFaces(int breakAway) {
  // Lifts the selected region off the surface. Its border points get raised copies, its inner
  // points move, and with breakAway zero a band of triangles closes the gap; with breakAway set
  // the region comes loose. Only the loop that holds the first border corner is lifted this way.
  if (m_selection.GetCount() < 3) return;
  FinishEdit(1, 0);
  SetSphereLock(0);
  while (!m_texSelection.IsEmpty()) delete m_texSelection.RemoveTail();
  RecordFullUndo();
  // 1. The region and its corners.
  std::vector<CBoolFace*> region;
  CollectSelectedFaces(region, 0);
  std::unordered_map<CBoolDirEdge*, CBoolFace*> owner;
  std::unordered_map<CBoolEdge*, int> uses;
  for (CBoolFace* f : region)
    for (CBoolDirEdge* e : CornersOf(f)) {
      owner[e] = f;
      // Two neighbouring region triangles give their common edge a count of 2. An edge left at 1
      // is on the region's border, even if a face outside the region uses it as well.
      ++uses[e->m_edge];
    }
  // 2. Its boundary, by start point in face and corner order.
  std::vector<CBoolDirEdge*> boundary;
  std::unordered_map<CBoolPoint*, std::vector<CBoolDirEdge*>> starting;
  for (CBoolFace* f : region)
    for (CBoolDirEdge* e : CornersOf(f))
      if (uses[e->m_edge] == 1) {
        boundary.push_back(e);
        starting[e->StartPoint()].push_back(e);
      }
  // Up to the third of these exits no corner of the region has been changed, so -1 is passed and
  // the node is not synced.
  if (boundary.size() < 3) return FinishTopologyChange(-1);
  // 3. The chain from the first boundary corner.
  std::vector<CBoolDirEdge*> chain{boundary.front()};
  std::unordered_set<CBoolDirEdge*> used{boundary.front()};
  // At a point where the border touches itself the first unused corner is taken. The used set
  // guarantees an end, since the chain can be no longer than the border.
  while (chain.back()->EndPoint() != chain.front()->StartPoint()) {
    CBoolDirEdge* next = nullptr;
    for (CBoolDirEdge* e : starting[chain.back()->EndPoint()])
      if (!used.count(e)) {
        next = e;
        break;
      }
    if (!next) break;
    chain.push_back(next);
    used.insert(next);
  }
  if (chain.size() <= 2 || chain.back()->EndPoint() != chain.front()->StartPoint()) return FinishTopologyChange(-1);
  // 4. The offset: half the longest side along the chain's area normal.
  double longest = 0, normal[3] = {0, 0, 0};
  const double* p0 = chain.front()->StartPoint()->m_pos;
  for (size_t k = 0; k < chain.size(); ++k) {
    longest = std::max(longest, SideLength(chain[k]));
    // The cross products sum the fan of triangles seen from p0 and give twice the enclosed area.
    // For the unit square (0,0), (1,0), (1,1), (0,1) the sum is (0,0,2), its length 2 and the
    // longest side 1, so the offset d becomes (0,0,0.5).
    if (k == 0) continue;
    double a[3], b[3], c[3];
    SubtractVectors(3, chain[k - 1]->StartPoint()->m_pos, p0, a);
    SubtractVectors(3, chain[k]->StartPoint()->m_pos, p0, b);
    CrossProduct(a, b, c);
    for (int i = 0; i < 3; ++i) normal[i] += c[i];
  }
  const double length = std::sqrt(DotProduct(3, normal, normal));
  // Without a usable side length or area there is no direction to lift in, and the division below
  // would be by zero or nearly so.
  if (longest / 2 <= kTolerance || length <= kTolerance) return FinishTopologyChange(-1);
  double d[3];
  for (int i = 0; i < 3; ++i) d[i] = normal[i] / length * longest / 2;
  // 5. New points over the chain's points.
  std::unordered_map<CBoolPoint*, CBoolPoint*> lifted;
  for (CBoolDirEdge* e : chain) {
    CBoolPoint* p = e->StartPoint();
    // A point that the chain passes twice gets one raised copy, so the region stays joined there.
    if (lifted.count(p)) continue;
    double q[3];
    AddVectors(3, p->m_pos, d, q);
    lifted[p] = AddPoint(q);
  }
  // 6. The chain corners move to the new points; the side band joins old and new.
  std::unordered_set<CObject*> replaced;
  for (size_t k = 0; k < chain.size(); ++k) {
    CBoolDirEdge* e = chain[k];
    CBoolDirEdge* after = chain[(k + 1) % chain.size()];
    CBoolPoint* p = e->StartPoint();
    CBoolPoint* q = e->EndPoint();
    CBoolPoint* pn = lifted[p];
    CBoolPoint* qn = lifted[q];
    CBoolFace* face = owner[e];
    CBoolDirEdge* moved = AddDirEdge(pn, qn, e->m_u, e->m_v, nullptr);
    // The new corner takes the old one's place in the list, which keeps the order of the face's
    // loop.
    if (POSITION at = face->m_dirEdges.Find(e, nullptr)) face->m_dirEdges.SetAt(at, moved);
    // The old corners are deleted after the loop and not here: the next corner's coordinate is
    // read through after, and in the last round that is the first corner again.
    replaced.insert(e);
    // Each chain corner gives two triangles, so a border of four corners gets eight. The first
    // runs q'->p' against the raised face's p'->q', the second keeps the p->q that the region had,
    // and the two run their common diagonal in opposite directions, so the orientation agrees
    // throughout.
    if (!breakAway) {
      const float uv[4] = {e->m_u, e->m_v, after->m_u, after->m_v};
      // (q', p', q) and (p, q, p'): e's coordinate at p and p', the next corner's at q and q'.
      MarkEdited(AddTriangle(qn, pn, q, 1, nullptr, uv, 1, 0, 1));
      MarkEdited(AddTriangle(p, q, pn, 1, nullptr, uv, 0, 1, 0));
    }
  }
  for (POSITION pos = m_dirEdges.GetHeadPosition(); pos;) {
    POSITION at = pos;
    CObject* e = m_dirEdges.GetNext(pos);
    if (replaced.count(e)) {
      m_dirEdges.RemoveAt(at);
      delete e;
    }
  }
  // 7. The other region corners follow: those at boundary points are relinked,
  // the inner points used by more than two region corners move.
  std::unordered_map<CBoolPoint*, int> pointUses;
  // The counting comes before the relinking below, while corners inside the region still name the
  // old points.
  for (CBoolFace* f : region)
    for (CBoolDirEdge* e : CornersOf(f)) {
      ++pointUses[e->StartPoint()];
      ++pointUses[e->EndPoint()];
    }
  std::unordered_set<CBoolPoint*> newPoints;
  for (auto& [from, to] : lifted) newPoints.insert(to);
  std::unordered_set<CBoolPoint*> movedPoints;
  for (CBoolFace* f : region)
    for (CBoolDirEdge* e : CornersOf(f)) {
      CBoolPoint* s = e->StartPoint();
      CBoolPoint* t = e->EndPoint();
      if (newPoints.count(s) && newPoints.count(t)) continue;  // a chain corner, already moved
      auto ls = lifted.find(s), lt = lifted.find(t);
      // Inner corners with one or both ends on the lifted border are redirected in place,
      // including a diagonal that joins two border points. Corners with no lifted end need no new
      // edge, since their points move themselves.
      if (ls != lifted.end() || lt != lifted.end())
        RelinkCorner(e, ls != lifted.end() ? ls->second : s, lt != lifted.end() ? lt->second : t);
    }
  // A face adds 2 to the count of each of its points, one for the corner that starts there and one
  // for the corner that ends there. A count above 2 therefore means at least two region faces;
  // lifted points and their copies are left out, or the offset would reach them wrongly.
  for (auto& [p, count] : pointUses)
    if (count > 2 && !lifted.count(p) && !newPoints.count(p) && movedPoints.insert(p).second)
      AddVectors(3, p->m_pos, d, p->m_pos);
  // The points were moved in place, so the lookup by position no longer matches them.
  if (!movedPoints.empty()) RebuildPointLookup();
  // 8. The selection follows the boundary points.
  std::vector<CBoolPoint*> selection;
  for (CBoolPoint* p : Items<CBoolPoint>(m_selection)) {
    auto l = lifted.find(p);
    selection.push_back(l != lifted.end() ? l->second : p);
  }
  // The list and the counting set describe the same selection and have to be refilled together.
  m_selection.RemoveAll();
  m_selectedSet.clear();
  for (CBoolPoint* p : selection) {
    m_selection.AddTail(p);
    ++m_selectedSet[p];
  }
  PrepareFaces(m_faces1);
  FinishTopologyChange(0);
}

// ---------------------------------------------------------------- turn edge

void CMeshProcessor::CollectEdgeFacePairs(std::vector<std::pair<CBoolFace*, CBoolFace*>>& faces,
                                          std::vector<CBoolEdge*>& corners) {
  // For each edge with both ends selected, the first two different faces that use it are kept and
  // a third is ignored. Edges with one face are left out. The two output lists run in parallel:
  // faces[k] are the neighbours at corners[k], which holds edges.
  std::unordered_map<CBoolEdge*, std::pair<CBoolFace*, CBoolFace*>> found;
  for (CBoolFace* face : Items<CBoolFace>(m_faces1))
    for (CBoolDirEdge* e : CornersOf(face)) {
      if (!e->m_edge || !IsSelected(e->m_edge->m_start) || !IsSelected(e->m_edge->m_end)) continue;
      auto& pair = found[e->m_edge];
      if (!pair.first) pair.first = face;
      else if (!pair.second && pair.first != face) pair.second = face;
    }
  // The results follow the order of the mesh's edge list, not that of the hash map, so the outcome
  // of turning several edges does not depend on addresses.
  for (CBoolEdge* edge : Items<CBoolEdge>(m_edges)) {
    auto it = found.find(edge);
    if (it == found.end() || !it->second.second) continue;
    faces.push_back(it->second);
    corners.push_back(edge);
  }
}

// Replaces the common side of two triangles by the other diagonal: A->B->C and B->A->D become
// C->D->B and D->C->A. The ends of the new edges become the selection.
void CMeshProcessor::TurnEdges() {
  FinishEdit(0, 0);
  std::vector<std::pair<CBoolFace*, CBoolFace*>> pairs;
  std::vector<CBoolEdge*> edges;
  CollectEdgeFacePairs(pairs, edges);
  // Leaving before the snapshot means that a command with nothing to turn adds no undo step.
  if (pairs.empty()) return;
  RecordFullUndo();
  std::vector<CBoolPoint*> selection;
  std::unordered_set<CObject*> dropped;
  for (size_t k = 0; k < pairs.size(); ++k) {
    CBoolFace* f1 = pairs[k].first;
    CBoolFace* f2 = pairs[k].second;
    CBoolDirEdge* c1[3];
    CBoolDirEdge* c2[3];
    // The corners are looked up afresh: an earlier pair may have turned one of the faces.
    if (!Corners(f1, c1) || !Corners(f2, c2)) continue;
    int i1 = -1, i2 = -1;
    for (int i = 0; i < 3; ++i) {
      if (i1 < 0 && c1[i]->m_edge == edges[k]) i1 = i;
      if (i2 < 0 && c2[i]->m_edge == edges[k]) i2 = i;
    }
    if (i1 < 0 || i2 < 0) continue;
    CBoolDirEdge* ab = c1[i1];
    CBoolDirEdge* bc = c1[(i1 + 1) % 3];
    CBoolDirEdge* ca = c1[(i1 + 2) % 3];
    CBoolDirEdge* ba = c2[i2];
    CBoolDirEdge* ad = c2[(i2 + 1) % 3];
    CBoolDirEdge* db = c2[(i2 + 2) % 3];
    CBoolPoint* a = ab->StartPoint();
    CBoolPoint* b = ab->EndPoint();
    CBoolPoint* c = bc->EndPoint();
    CBoolPoint* d = ad->EndPoint();
    // Both faces must run the edge opposite ways, and the new edge needs two ends.
    if (ba->StartPoint() != b || ba->EndPoint() != a || c == d || c == a || c == b || d == a || d == b) continue;
    // The new corners borrow from old ones with the same start point: C->D takes the coordinate of
    // C->A, and D->C that of D->B. Passing cd's edge to the second call makes both faces share one
    // edge object.
    CBoolDirEdge* cd = AddDirEdge(c, d, ca->m_u, ca->m_v, nullptr);
    CBoolDirEdge* dc = AddDirEdge(d, c, db->m_u, db->m_v, cd->m_edge);
    // Clearing the list only takes the corners off the face. The four outer corners live on in the
    // mesh's list and are shared out anew, db moving to the first face and ca to the second.
    f1->m_dirEdges.RemoveAll();
    f1->AddDirEdge(cd, nullptr, 0);
    f1->AddDirEdge(db, nullptr, 0);
    f1->AddDirEdge(bc, nullptr, 0);
    f2->m_dirEdges.RemoveAll();
    f2->AddDirEdge(dc, nullptr, 0);
    f2->AddDirEdge(ca, nullptr, 0);
    f2->AddDirEdge(ad, nullptr, 0);
    TrianglePlaneOf(f1);
    TrianglePlaneOf(f2);
    // The two corners along the old diagonal belong to no face now. They are gathered and deleted
    // in one pass after the loop, which keeps the cost linear for many edges.
    dropped.insert(ab);
    dropped.insert(ba);
    selection.push_back(c);
    selection.push_back(d);
  }
  for (POSITION pos = m_dirEdges.GetHeadPosition(); pos && !dropped.empty();) {
    POSITION at = pos;
    CObject* e = m_dirEdges.GetNext(pos);
    if (dropped.count(e)) {
      m_dirEdges.RemoveAt(at);
      delete e;
    }
  }
  for (CTextSel* entry : Items<CTextSel>(m_texSelection))
    for (POSITION c = entry->m_corners.GetHeadPosition(); c;) {
      POSITION at = c;
      if (dropped.count(entry->m_corners.GetNext(c))) entry->m_corners.RemoveAt(at);
    }
  if (!selection.empty()) SetSelection(selection, 0, nullptr);
  FinishTopologyChange(0);
}

// ---------------------------------------------------------------- copies

void CMeshProcessor::DuplicateTriangles(std::vector<CBoolPoint*>& points, std::vector<CBoolFace*>& faces,
                                        int anyCorner, int inPlace) {
  // Copies the chosen triangles onto points of their own, so the copies share no vertex with the
  // originals, while triangles that shared a point still share its copy. New points and faces are
  // appended to the two output lists. The planes must be current on entry unless inPlace is set.
  std::vector<CBoolFace*> source;
  CollectSelectedFaces(source, anyCorner);
  if (source.empty()) return;
  double offset[3] = {0, 0, 0};
  if (!inPlace) {
    // The unit normals are summed without regard to face size, and the shift is half the longest
    // side: 1 for a longest side of 2. If the normals cancel out, as on a closed box, the offset
    // stays zero and the copies lie on the originals.
    double longest = 0, normal[3] = {0, 0, 0};
    for (CBoolFace* f : source) {
      for (CBoolDirEdge* e : CornersOf(f)) longest = std::max(longest, SideLength(e));
      AddVectors(3, normal, f->m_plane, normal);
    }
    if (NormalizeVector(3, normal) > kTolerance)
      for (int i = 0; i < 3; ++i) offset[i] = -normal[i] * longest / 2;
  }
  std::unordered_map<CBoolPoint*, CBoolPoint*> copies;
  for (CBoolFace* f : source)
    for (CBoolDirEdge* e : CornersOf(f)) {
      CBoolPoint* p = e->StartPoint();
      if (copies.count(p)) continue;
      double q[3];
      AddVectors(3, p->m_pos, offset, q);
      CBoolPoint* made = AddPoint(q);
      copies[p] = made;
      points.push_back(made);
    }
  for (CBoolFace* f : source) {
    std::vector<CBoolDirEdge*> c = CornersOf(f);
    if (c.size() < 3) continue;
    const float uv[6] = {c[0]->m_u, c[0]->m_v, c[1]->m_u, c[1]->m_v, c[2]->m_u, c[2]->m_v};
    CBoolFace* made = AddTriangle(copies[c[0]->StartPoint()], copies[c[1]->StartPoint()], copies[c[2]->StartPoint()], 1,
                                  f, uv, 0, 1, 2);
    if (!made) continue;
    MarkEdited(made);
    faces.push_back(made);
  }
}

void CMeshProcessor::CopySelectedTriangles(int inPlace) {
  if (m_selection.GetCount() < 3) return;
  FinishEdit(0, 0);
  SetSphereLock(0);
  while (!m_texSelection.IsEmpty()) delete m_texSelection.RemoveTail();
  RecordFullUndo();
  PrepareFaces(m_faces1);
  std::vector<CBoolPoint*> points;
  std::vector<CBoolFace*> faces;
  DuplicateTriangles(points, faces, 0, inPlace);
  PrepareFaces(m_faces1);
  // The copies' points become the selection, so a following edit acts on the copies and not on the
  // originals they may coincide with.
  if (!points.empty()) SetSelection(points, 0, nullptr);
  FinishTopologyChange(0);
}

void CMeshProcessor::CopyIntoNewFaceSet() {
  FinishEdit(0, 0);
  PrepareFaces(m_faces1);
  RecordFullUndo();
  // The counts are taken before anything is duplicated. The cleanup below cuts the lists back to
  // them, which depends on new points, edges and corners being added at the tail.
  const auto pointCount = m_points.GetCount(), edgeCount = m_edges.GetCount(), cornerCount = m_dirEdges.GetCount();
  std::vector<CBoolPoint*> points;
  std::vector<CBoolFace*> faces;
  DuplicateTriangles(points, faces, 0, 1);
  CShape* shape = EditedShape();
  CNode__* carrierNode = shape ? shape->GetParent() : nullptr;
  CGroup* carrier = carrierNode ? carrierNode->AsGroup() : nullptr;
  CNode__* ownerNode = carrier ? carrier->GetParent() : nullptr;
  CGroup* owner = ownerNode ? ownerNode->AsGroup() : nullptr;
  if (faces.empty() || !owner || !carrier || !m_pDocument) return FinishTopologyChange(0);
  auto* made = new CFaces;
  double identity[12];
  SetIdentityMatrix(identity);
  // The new group is placed under the carrier's parent, beside the carrier, and then takes over
  // the carrier's settings through CopyFrom.
  CGroup* group = m_pDocument->WrapGeometry(owner, identity, made);
  CNode__* parent = group ? made->GetParent() : nullptr;
  auto* newShape = parent && parent->AsShape() ? static_cast<CShape*>(parent) : nullptr;
  if (newShape) {
    newShape->CopyAppearanceFrom(shape);
    group->CopyFrom(carrier);
    // The list only borrows the faces; EraseFaces deletes them further down.
    CObList list;
    for (CBoolFace* f : faces) list.AddTail(f);
    // Writing numbers the points by output position; the editor keeps its own.
    std::vector<CBoolPoint*> all = Items<CBoolPoint>(m_points);
    std::vector<std::int32_t> indices(all.size());
    for (size_t k = 0; k < all.size(); ++k) indices[k] = all[k]->m_index;
    WriteFaceSet(list, made, nullptr, kBoolFirstResult, nullptr, 1, nullptr);
    // The numbers must be back before the cleanup, which uses m_index to take the duplicate points
    // out of m_indexMap.
    for (size_t k = 0; k < all.size(); ++k) all[k]->m_index = indices[k];
    made->m_ccw = 1;
    made->m_meshStale = 1;
  }
  // The duplicates leave the edited mesh again.
  EraseFaces(faces);
  while (m_dirEdges.GetCount() > cornerCount) delete m_dirEdges.RemoveTail();
  while (m_edges.GetCount() > edgeCount) delete m_edges.RemoveTail();
  // Points go last, after the corners and the edges that refer to them.
  while (m_points.GetCount() > pointCount) {
    auto* p = static_cast<CBoolPoint*>(m_points.RemoveTail());
    m_indexMap.erase(p->m_index);
    delete p;
  }
  // Both lookups may still hold pointers to the points and edges just deleted, so they are rebuilt
  // before anything searches them.
  RebuildPointLookup();
  RebuildEdgeLookup();
  FinishTopologyChange(2);
  // Written back, the edited mesh has its own steps; the new Shape's
  // "Create Node" step comes last, so the first undo takes the Shape away.
  // It is numbered for that step to find it again.
  if (newShape) m_pDocument->SelectNode(newShape, true);
}

// ---------------------------------------------------------------- fill gaps, create triangle

CBoolDirEdge* CMeshProcessor::FindBoundaryCornerFrom(CBoolPoint* point) {
  // Finds a corner that ends at the point and whose edge has a single use. The counts in
  // m_editCount1 must be fresh, so CountEdgeUses has to have run since the last change.
  for (CBoolFace* face : Items<CBoolFace>(m_faces1))
    for (CBoolDirEdge* e : CornersOf(face))
      if (e->m_edge && e->m_edge->m_editCount1 == 1 && e->EndPoint() == point) return e;
  return nullptr;
}

int CMeshProcessor::FillBoundaryLoops() {
  // With an empty selection all border points serve as starts; otherwise only the selected ones
  // do, so only holes reached from them are filled. The result is 1 if at least one loop of three
  // or more corners was found.
  CountEdgeUses();
  // Boundary corners by the point they end at, in face and corner order.
  std::unordered_map<CBoolPoint*, std::vector<std::pair<CBoolDirEdge*, CBoolFace*>>> ending;
  std::vector<CBoolPoint*> starts;
  std::unordered_set<CBoolPoint*> listed;
  for (CBoolFace* face : Items<CBoolFace>(m_faces1))
    for (CBoolDirEdge* e : CornersOf(face)) {
      if (!e->m_edge || e->m_edge->m_editCount1 != 1) continue;
      ending[e->EndPoint()].push_back({e, face});
      if (m_selection.IsEmpty() && listed.insert(e->StartPoint()).second) starts.push_back(e->StartPoint());
    }
  for (CBoolPoint* p : Items<CBoolPoint>(m_selection)) starts.push_back(p);
  std::unordered_map<CBoolPoint*, int> pending;  // start list entries still waiting
  for (CBoolPoint* p : starts) ++pending[p];
  // The count is tested again on each search because filling a hole sets its edges to 2, which
  // retires their entries in ending without removing them.
  auto boundaryCornerTo = [&](CBoolPoint* p) -> std::pair<CBoolDirEdge*, CBoolFace*> {
    auto it = ending.find(p);
    if (it != ending.end())
      for (auto& entry : it->second)
        if (entry.first->m_edge->m_editCount1 == 1) return entry;
    return {nullptr, nullptr};
  };
  int found = 0;
  std::vector<CBoolFace*> drop;  // polygons triangulated, and faces that were no loop
  for (CBoolPoint* start : starts) {
    auto waiting = pending.find(start);
    if (waiting == pending.end() || waiting->second <= 0) continue;
    // Starts that a walk passes are set to zero here and below, so one hole is not walked again
    // from each of its points.
    waiting->second = 0;
    std::vector<std::pair<CBoolDirEdge*, CBoolFace*>> walk;
    std::unordered_map<CBoolPoint*, size_t> endsAt;  // point to the walk corner ending there
    CBoolPoint* current = start;
    size_t loopStart = SIZE_MAX;
    for (;;) {
      auto corner = boundaryCornerTo(current);
      if (!corner.first) break;
      endsAt.emplace(current, walk.size());
      walk.push_back(corner);
      current = corner.first->StartPoint();
      if (auto w = pending.find(current); w != pending.end()) w->second = 0;
      // The walk may begin on a tail that leads into the loop. Starting at S and going on to X, Y,
      // Z and back to X, endsAt gives X the position 1, so walk entry 0 is cut off and the three
      // entries from 1 on are the loop. Stopping at the first repeated point also ends the walk
      // for certain.
      if (auto earlier = endsAt.find(current); earlier != endsAt.end()) {
        loopStart = earlier->second;
        break;
      }
    }
    if (loopStart == SIZE_MAX) continue;
    std::vector<std::pair<CBoolDirEdge*, CBoolFace*>> loop(walk.begin() + static_cast<long>(loopStart), walk.end());
    // One or two corners enclose no area, so there is nothing to fill.
    if (loop.size() <= 2) continue;
    found = 1;
    // The loop's corners reversed, each with the coordinate of the loop corner
    // before it, which starts at the same point.
    auto* face = new CBoolFace;
    face->m_flags = loop.front().second->m_flags & kBoolMembershipMask;
    MarkEdited(face);
    for (size_t k = 0; k < loop.size(); ++k) {
      CBoolDirEdge* e = loop[k].first;
      CBoolDirEdge* before = loop[(k + loop.size() - 1) % loop.size()].first;
      // The walk runs backwards along the border, so each corner turned round ends where the next
      // one begins. Passing e's edge joins the filling to its neighbour instead of laying a second
      // edge beside it.
      face->AddDirEdge(AddDirEdge(e->EndPoint(), e->StartPoint(), before->m_u, before->m_v, e->m_edge), nullptr, 0);
      // From now on the edge counts as used twice and is no border for later walks, without
      // counting the mesh again.
      e->m_edge->m_editCount1 = 2;
    }
    TrianglePlaneOf(face);
    if (face->m_dirEdges.GetCount() >= 3 && face->IsClosedLoop()) {
      m_faces1.AddTail(face);
      // A hole with three corners is filled by this face itself. A larger one is split, and the
      // polygon is erased with the rest after the loop, since every call of EraseFaces sweeps
      // whole lists.
      if (face->m_dirEdges.GetCount() > 3) {
        TriangulatePolygon(face);
        drop.push_back(face);
      }
    } else {
      m_faces1.AddTail(face);
      drop.push_back(face);
    }
  }
  EraseFaces(drop);
  return found;
}

void CMeshProcessor::FillGaps() {
  FinishEdit(1, 0);
  SetSphereLock(0);
  while (!m_texSelection.IsEmpty()) delete m_texSelection.RemoveTail();
  RecordFullUndo();
  if (FillBoundaryLoops()) FinishTopologyChange(0);
}

CBoolFace* CMeshProcessor::AddTriangleFromPoints(CBoolPoint* a, CBoolPoint* b, CBoolPoint* c) {
  // Adds a triangle over three existing points and returns null if one is missing or two are the
  // same.
  if (!a || !b || !c || a == b || b == c || a == c) return nullptr;
  CountEdgeUses();
  // Pair k belongs to points[k], so c has uv[4] and uv[5]. The reversed call below passes the pair
  // numbers 2, 1, 0 along with c, b, a, which keeps every coordinate with its point. A point from
  // which no corner starts keeps (0,0).
  float uv[6] = {0, 0, 0, 0, 0, 0};
  CBoolPoint* points[3] = {a, b, c};
  CBoolFace* templateFace = nullptr;
  bool continues = false;
  for (CBoolFace* face : Items<CBoolFace>(m_faces1)) {
    CBoolDirEdge* corners[3];
    if (!Corners(face, corners)) continue;
    for (CBoolDirEdge* e : corners) {
      for (int k = 0; k < 3; ++k)
        if (e->StartPoint() == points[k]) uv[2 * k] = e->m_u, uv[2 * k + 1] = e->m_v;
      if (e->m_edge->m_editCount1 != 1) continue;
      // The last triangle with a border edge becomes the template, wherever it lies in the mesh.
      templateFace = face;
      for (int k = 0; k < 3; ++k)
        if (e->StartPoint() == points[k] && e->EndPoint() == points[(k + 1) % 3]) continues = true;
    }
  }
  // Against a boundary corner running a -> b (or b -> c, c -> a) the new
  // triangle runs the other way, continuing its neighbour's orientation.
  CBoolFace* face = continues ? AddTriangle(c, b, a, 1, templateFace, uv, 2, 1, 0)
                              : AddTriangle(a, b, c, 1, templateFace, uv, 0, 1, 2);
  MarkEdited(face);
  if (face) TrianglePlaneOf(face);
  return face;
}

void CMeshProcessor::CreateTriangle() {
  if (m_selection.GetCount() != 3) return;
  FinishEdit(1, 0);
  SetSphereLock(0);
  while (!m_texSelection.IsEmpty()) delete m_texSelection.RemoveTail();
  RecordFullUndo();
  // The order of selection sets the orientation, p[0] to p[1] to p[2], unless a neighbouring
  // border corner calls for the reverse.
  std::vector<CBoolPoint*> p = Items<CBoolPoint>(m_selection);
  if (AddTriangleFromPoints(p[0], p[1], p[2])) FinishTopologyChange(0);
}

// ---------------------------------------------------------------- merges

void CMeshProcessor::MergeCollocatedVertices(int ignoreAttributes) {
  // The first point met in face order at a place is kept, and later ones within the tolerance are
  // replaced by it. The selection is saved first because its points may be among those replaced.
  SaveSelection();
  FinishEdit(1, 0);
  SetSphereLock(0);
  while (!m_texSelection.IsEmpty()) delete m_texSelection.RemoveTail();
  RecordFullUndo();
  struct Keeper {
    CBoolPoint* point;
    float uv[2];
    size_t order;
  };
  // Keepers in cells twice the tolerance wide: a match lies in the 27 cells about a point.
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
  std::unordered_map<Key, std::vector<size_t>, KeyHash> cells;
  std::vector<Keeper> keepers;
  std::vector<size_t> unhashed;
  std::unordered_map<CBoolPoint*, CBoolPoint*> mergedInto;
  std::unordered_set<CBoolPoint*> isKeeper;
  auto keyOf = [&](const double* p, Key& key) {
    // Converting an oversized or non-finite quotient to an integer is undefined, so such points
    // get no key and go into the unhashed list. The limit is reached at coordinates of about 2e8,
    // as 2e8 / 2e-7 is 1e15.
    for (int i = 0; i < 3; ++i)
      if (!std::isfinite(p[i]) || std::fabs(p[i] / kCell) > 1e15) return false;
    key = {static_cast<long long>(std::floor(p[0] / kCell)), static_cast<long long>(std::floor(p[1] / kCell)),
           static_cast<long long>(std::floor(p[2] / kCell))};
    return true;
  };
  auto matches = [&](const Keeper& k, const double* pos, const float* uv) {
    const double* q = k.point->m_pos;
    if (std::fabs(q[0] - pos[0]) + std::fabs(q[1] - pos[1]) + std::fabs(q[2] - pos[2]) >= kTolerance) return false;
    // When attributes count, a point is represented by the coordinate of the first corner that
    // starts at it; its other corners are not compared.
    if (ignoreAttributes) return true;
    return std::fabs(double(k.uv[0]) - uv[0]) + std::fabs(double(k.uv[1]) - uv[1]) <= kTexCoordTolerance;
  };
  for (CBoolFace* face : Items<CBoolFace>(m_faces1))
    for (CBoolDirEdge* e : CornersOf(face)) {
      CBoolPoint* p = e->StartPoint();
      // A point is decided at its first corner. Without this check a keeper would be found again
      // at its next corner and merged into itself.
      if (!p || isKeeper.count(p) || mergedInto.count(p)) continue;
      const float uv[2] = {e->m_u, e->m_v};
      // The lowest keeper number wins, which is the one met first, so the result does not depend
      // on the order in which cells are searched.
      size_t best = SIZE_MAX;
      Key key;
      const bool hashed = keyOf(p->m_pos, key);
      if (hashed) {
        // Neighbouring cells are needed because close points can lie on either side of a cell
        // border: x = 1.9e-7 falls in cell 0 and x = 2.1e-7 in cell 1, though they are only 0.2e-7
        // apart.
        for (long long dx = -1; dx <= 1; ++dx)
          for (long long dy = -1; dy <= 1; ++dy)
            for (long long dz = -1; dz <= 1; ++dz) {
              auto it = cells.find({key.x + dx, key.y + dy, key.z + dz});
              if (it == cells.end()) continue;
              for (size_t k : it->second)
                if (k < best && matches(keepers[k], p->m_pos, uv)) best = k;
            }
      }
      for (size_t k : unhashed)
        if (k < best && matches(keepers[k], p->m_pos, uv)) best = k;
      if (best != SIZE_MAX) {
        // The target is itself a keeper and never a merged point, so one lookup is enough later.
        // Matching is against keepers only: a point close to a merged point but too far from its
        // keeper becomes a keeper of its own.
        mergedInto[p] = keepers[best].point;
        continue;
      }
      keepers.push_back({p, {uv[0], uv[1]}, keepers.size()});
      isKeeper.insert(p);
      if (hashed) cells[key].push_back(keepers.size() - 1);
      else unhashed.push_back(keepers.size() - 1);
    }
  if (!mergedInto.empty()) {
    // Redirecting the edges is enough, because corners reach their points through their edge. Two
    // edges can end up joining the same pair of points.
    for (CBoolEdge* e : Items<CBoolEdge>(m_edges)) {
      if (auto s = mergedInto.find(e->m_start); s != mergedInto.end()) e->m_start = s->second;
      if (auto t = mergedInto.find(e->m_end); t != mergedInto.end()) e->m_end = t->second;
    }
    // The lookup is keyed by the end points that have just changed.
    RebuildEdgeLookup();
  }
  // The selection comes back by position, on the points that stayed.
  ClearSelection(1);
  RestoreSelection();
  CountSelection();
  if (CShape* shape = EditedShape()) shape->InvalidateCaches();
  if (m_pDocument) m_pDocument->RedrawAllViews(0);
}

void CMeshProcessor::MergeCoplanarFaces() {
  CFaces* faces = EditedFaceSet();
  if (!faces) return;
  // No faces are joined in this method: it writes the mesh to its node and loads it again, and any
  // joining happens in those two steps. The selection is saved before and restored on the mesh
  // that comes back.
  SaveSelection();
  WriteBack(faces, 1);
  // The page and the load argument are read before Reset, so that LoadForEditing gets the same
  // values as the mesh was loaded with.
  CMeshEditPage* page = m_pPage;
  const int argument = m_loadArgument;
  Reset();
  LoadForEditing(faces, page, argument);
  RestoreSelection();
  CountSelection();
  if (CShape* shape = EditedShape()) shape->InvalidateCaches();
  if (m_pDocument) m_pDocument->RedrawAllViews(0);
}

// ---------------------------------------------------------------- invert, mirror

void CMeshProcessor::InvertSelectedTriangles() {
  // Turns the selected triangles round in place; points and edges keep their places, and
  // InvertTriangles renews the planes.
  if (m_selectedTriangles <= 0) return;
  if (m_pDocument) m_pDocument->BeginWaitCursor();
  RecordFullUndo();
  std::vector<CBoolFace*> faces;
  CollectTrianglesAndCorners(faces);
  InvertTriangles(faces);
  FinishTopologyChange(-1);
  if (m_pDocument) m_pDocument->EndWaitCursor();
}

void CMeshProcessor::OpenMirrorDialog() {
  if (m_selectedTriangles <= 0 || !m_pDocument) return;
  // The dialog acts through Apply, any number of times, and closes with Done.
  CMirrorDlg dialog(m_pDocument, nullptr);
  dialog.m_applyMirror = [this](CVrmlDoc*, CMirrorDlg& d, CNode__*) {
    // Mirroring in the YZ plane negates x, so that box sets axes[0]; in the same way XZ sets y and
    // XY sets z.
    const int axes[3] = {d.m_bMirrorYZ ? 1 : 0, d.m_bMirrorXZ ? 1 : 0, d.m_bMirrorXY ? 1 : 0};
    MirrorSelectedTriangles(axes, d.m_bCopy);
  };
  dialog.DoModal();
}

void CMeshProcessor::MirrorSelectedTriangles(const int* axes, int copy) {
  // The triangle count is tested again although the dialog was opened with one, because each Apply
  // comes here and the selection may have changed since the last.
  if (!axes || !(axes[0] || axes[1] || axes[2]) || m_selectedTriangles <= 0) return;
  if (m_pDocument) m_pDocument->BeginWaitCursor();
  RecordFullUndo();
  std::vector<CBoolFace*> faces;
  CollectTrianglesAndCorners(faces);
  // Negating one or three coordinates turns a triangle's orientation over, while negating two is a
  // half turn and keeps it. Only the odd cases therefore need their corners reversed.
  const bool odd = ((axes[0] != 0) + (axes[1] != 0) + (axes[2] != 0)) % 2 == 1;
  auto mirrored = [axes](const double* p, double* q) {
    // The mirror planes pass through the origin of the mesh's coordinates: with axes {1,0,0} the
    // point (1,2,3) goes to (-1,2,3).
    for (int i = 0; i < 3; ++i) q[i] = axes[i] ? -p[i] : p[i];
  };
  if (copy) {
    std::unordered_map<CBoolPoint*, CBoolPoint*> images;
    std::vector<CBoolPoint*> selection;
    for (CBoolFace* f : faces)
      for (CBoolDirEdge* e : CornersOf(f)) {
        CBoolPoint* p = e->StartPoint();
        if (images.count(p)) continue;
        double q[3];
        mirrored(p->m_pos, q);
        // A point on the mirror plane is its own image.
        CBoolPoint* image = FindOrAddPoint(q);
        images[p] = image;
        selection.push_back(image);
      }
    std::vector<CBoolFace*> made;
    for (CBoolFace* f : faces) {
      CBoolDirEdge* c[3];
      if (!Corners(f, c)) continue;
      const float uv[6] = {c[0]->m_u, c[0]->m_v, c[1]->m_u, c[1]->m_v, c[2]->m_u, c[2]->m_v};
      CBoolFace* m = AddTriangle(images[c[0]->StartPoint()], images[c[1]->StartPoint()], images[c[2]->StartPoint()], 1,
                                 f, uv, 0, 1, 2);
      if (!m) continue;
      MarkEdited(m);
      TrianglePlaneOf(m);
      made.push_back(m);
    }
    // Only the copies are turned; the originals keep their orientation.
    if (odd) InvertTriangles(made);
    m_selection.RemoveAll();
    m_selectedSet.clear();
    // FindOrAddPoint can return one image for several source points, so repeats are dropped before
    // the selection is refilled.
    std::unordered_set<CBoolPoint*> seen;
    for (CBoolPoint* p : selection)
      if (seen.insert(p).second) {
        m_selection.AddTail(p);
        m_selectedSet[p] = 1;
      }
  } else {
    std::unordered_set<CBoolPoint*> moved;
    for (CBoolFace* f : faces)
      for (CBoolDirEdge* e : CornersOf(f)) {
        CBoolPoint* p = e->StartPoint();
        // A point shared by several triangles must be mirrored once; a second pass would put it
        // back where it was.
        if (!moved.insert(p).second) continue;
        double q[3];
        mirrored(p->m_pos, q);
        CopyVector(3, q, p->m_pos);
      }
    // The coordinates were changed in place, so the lookup by position has to be renewed before
    // the next search.
    RebuildPointLookup();
    // InvertTriangles computes the planes as its last step, so they are computed separately only
    // when nothing is inverted.
    if (odd) InvertTriangles(faces);
    else
      for (CBoolFace* f : faces) TrianglePlaneOf(f);
  }
  FinishTopologyChange(-1);
  if (m_pDocument) m_pDocument->EndWaitCursor();
}
