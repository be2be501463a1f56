// The mesh processor's shared operations: point and edge lookup, loading face
// sets and NURBS control nets, preparing and finishing faces, and writing
// faces back into a face set.
//
// Point and edge lookups are hashed, yet answer what a search of all points
// (or edges) from the newest to the oldest would answer: among the matches
// the newest one wins.
#include "studio/modelling/mesh_processor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <unordered_set>

#include "studio/modelling/progress_dlg.h"
#include "studio/scene/appearance.h"
#include "studio/scene/mesh_geometry.h"
#include "studio/scene/numeric.h"
#include "studio/scene/nurbs_text.h"

namespace {

// Compared with strict less-than against a sum of absolute differences, so a distance of exactly
// 1e-7 is no match.
constexpr double kPointTolerance = 1e-7;
// Cells of the point lookup: larger than the tolerance, so that a match lies
// in the point's cell or a neighbour.
constexpr double kCellSize = 1e-5;
// Dividing 1e12 by the cell size gives 1e17, which still fits a long long with room for the
// neighbour steps. A point beyond this limit gets no cell and goes into m_unhashedPoints.
constexpr double kMaxCellCoordinate = 1e12;

// Sum of the absolute differences, which is stricter than a test per axis: offsets of 4e-8 on all
// three axes add up to 1.2e-7 and so exceed the point tolerance.
double L1Distance(const double* a, const double* b) {
  return std::fabs(a[0] - b[0]) + std::fabs(a[1] - b[1]) + std::fabs(a[2] - b[2]);
}

// Returns a copy of the pointers in list order, so callers can edit the face's list while they
// walk the result. The edges stay owned by the processor's m_dirEdges.
std::vector<CBoolDirEdge*> EdgesOf(const CBoolFace* face) {
  std::vector<CBoolDirEdge*> out;
  out.reserve(static_cast<size_t>(face->m_dirEdges.GetCount()));
  for (POSITION pos = face->m_dirEdges.GetHeadPosition(); pos;)
    out.push_back(static_cast<CBoolDirEdge*>(face->m_dirEdges.GetNext(pos)));
  return out;
}

// Replaces the loop directly, without CBoolFace::AddDirEdge, so the face's bounding box keeps its
// former extent even when edges drop out.
void SetEdges(CBoolFace* face, const std::vector<CBoolDirEdge*>& edges) {
  face->m_dirEdges.RemoveAll();
  for (CBoolDirEdge* e : edges) face->m_dirEdges.AddTail(e);
}

// The cast is unchecked: the caller must name the type the list really holds.
template <typename T>
std::vector<T*> ListItems(const CObList& list) {
  std::vector<T*> out;
  out.reserve(static_cast<size_t>(list.GetCount()));
  for (POSITION pos = list.GetHeadPosition(); pos;) out.push_back(static_cast<T*>(list.GetNext(pos)));
  return out;
}

template <typename T>
void SetListItems(CObList& list, const std::vector<T*>& items) {
  list.RemoveAll();
  for (T* item : items) list.AddTail(item);
}

// For lists that own their items. Deleting through the CObject pointer reaches the right
// destructor because CObject's is virtual.
void DeleteAllFromTail(CObList& list) {
  while (!list.IsEmpty()) delete list.RemoveTail();
}

// Only membership bits count, in the face and in the mask alike. A face passes when it shares at
// least one of them, so a mask of 0 selects no face.
bool WithinMask(const CBoolFace* face, int mask) { return (face->m_flags & mask & kBoolMembershipMask) != 0; }

// The current texture matrix of the Shape above a node (2-D, six doubles).
bool ShapeTextureMatrix(CNode__* node, double* out) {
  // On failure out is left untouched. LoadFaceSet relies on this: it sets the identity first and
  // ignores the result.
  CNode__* shape = node ? node->AsShape() : nullptr;
  if (!shape) return false;
  CTextureTransform* transform = shape->GetShapeTextureTransform();
  if (!transform) return false;
  std::memcpy(out, transform->m_Matrix, sizeof(double) * 6);
  return true;
}

// Removes cyclically consecutive directed-edge pairs on one edge until none is left.
void CancelDoubledEdges(std::vector<CBoolDirEdge*>& edges) {
  // The kept edges work as a stack, so nested pairs cancel as well: a b c c b d first loses c c,
  // then b b, and ends as a d. Comparing m_edge rather than the directed edges makes the two
  // opposite directions of one edge cancel.
  std::vector<CBoolDirEdge*> kept;
  kept.reserve(edges.size());
  for (CBoolDirEdge* e : edges) {
    if (!kept.empty() && kept.back()->m_edge == e->m_edge) kept.pop_back();
    else kept.push_back(e);
  }
  // The loop is cyclic, so its last and first edges are neighbours too. For a b c a both ends are
  // trimmed and b c remains; a loop that cancels completely ends up empty.
  size_t front = 0;
  while (kept.size() - front >= 2 && kept[front]->m_edge == kept.back()->m_edge) {
    ++front;
    kept.pop_back();
  }
  edges.assign(kept.begin() + static_cast<std::ptrdiff_t>(front), kept.end());
}

}  // namespace

IMPLEMENT_SERIAL(CBoolPoint, CObject, 1)
IMPLEMENT_SERIAL(CBoolEdge, CObject, 1)
IMPLEMENT_SERIAL(CBoolDirEdge, CObject, 1)
IMPLEMENT_SERIAL(CBoolFace, CObject, 1)

// ---------------------------------------------------------------- faces

void CBoolFace::AddDirEdge(CBoolDirEdge* edge, POSITION position, int replace) {
  // Grows the box to hold a point with a margin of 1e-7 on each side. It never shrinks the box.
  auto widen = [this](const double* p) {
    for (int i = 0; i < 3; ++i) {
      if (p[i] - 1e-7 < m_boxMin[i]) m_boxMin[i] = p[i] - 1e-7;
      if (p[i] + 1e-7 > m_boxMax[i]) m_boxMax[i] = p[i] + 1e-7;
    }
  };
  if (edge->m_edge && edge->m_edge->m_start) {
    // The first edge starts the box afresh from its start point, so whatever the box held before
    // has no influence. Later edges only widen it, also when one of them replaces an older edge.
    if (m_dirEdges.IsEmpty())
      for (int i = 0; i < 3; ++i) {
        m_boxMin[i] = edge->m_edge->m_start->m_pos[i] - 1e-7;
        m_boxMax[i] = edge->m_edge->m_start->m_pos[i] + 1e-7;
      }
    widen(edge->m_edge->m_start->m_pos);
    if (edge->m_edge->m_end) widen(edge->m_edge->m_end->m_pos);
  }
  // With replace set, the edge at the position is overwritten but not deleted; otherwise the new
  // edge goes in after the position. Without a position the edge is appended in both cases.
  if (replace) {
    if (position) m_dirEdges.SetAt(position, edge);
    else m_dirEdges.AddTail(edge);
  } else if (position) {
    m_dirEdges.InsertAfter(position, edge);
  } else {
    m_dirEdges.AddTail(edge);
  }
}

// Compares the shared undirected edge, so it is found whichever way the face runs along it.
bool CBoolFace::HoldsEdge(const CBoolEdge* edge) const {
  for (POSITION pos = m_dirEdges.GetHeadPosition(); pos;)
    if (static_cast<CBoolDirEdge*>(m_dirEdges.GetNext(pos))->m_edge == edge) return true;
  return false;
}

// Joins the loop of h into this face along a common edge. Here e and f must be the two directed
// edges on that edge, running in opposite directions, so that the rest of h leads from the start
// of e to its end. If either is not in its face, both faces stay as they were.
void CBoolFace::Absorb(CBoolDirEdge* e, CBoolFace* h, CBoolDirEdge* f) {
  std::vector<CBoolDirEdge*> mine = EdgesOf(this), theirs = EdgesOf(h);
  auto at = std::find(mine.begin(), mine.end(), e);
  auto from = std::find(theirs.begin(), theirs.end(), f);
  if (at == mine.end() || from == theirs.end()) return;
  // The edges of h are taken cyclically from the one after f. With this face a e b and h as x f y
  // z, the inserted part is y z x and the result a y z x b.
  std::vector<CBoolDirEdge*> inserted(from + 1, theirs.end());
  inserted.insert(inserted.end(), theirs.begin(), from);
  at = mine.erase(at);
  mine.insert(at, inserted.begin(), inserted.end());
  // When the faces share several edges in a row, the further ones now lie side by side as pairs,
  // which would leave spikes in the outline.
  CancelDoubledEdges(mine);
  SetEdges(this, mine);
  // h loses its edges but is not deleted; MergeTouchingFaces marks it with class 2 and FinishFaces
  // deletes it later.
  h->m_dirEdges.RemoveAll();
}

// ---------------------------------------------------------------- construction

CMeshProcessor::CMeshProcessor(CVrmlDoc* document) : m_pDocument(document) {}

CMeshProcessor::~CMeshProcessor() {
  if (m_pProgress) {
    m_pProgress->DestroyWindow();
    m_pProgress = nullptr;
  }
  Reset();
}

// The processor owns what is in its point, edge and face lists, whereas m_selection only refers to
// items and is merely emptied. The lookup tables hold raw pointers to the deleted records, so they
// must be cleared along with them. m_serial runs on, which does no harm because only the order of
// serials is compared.
void CMeshProcessor::Reset() {
  DeleteAllFromTail(m_points);
  DeleteAllFromTail(m_edges);
  DeleteAllFromTail(m_dirEdges);
  DeleteAllFromTail(m_faces1);
  DeleteAllFromTail(m_faces2);
  DeleteAllFromTail(m_resultFaces);
  m_selection.RemoveAll();
  m_selectedSet.clear();
  DeleteAllFromTail(m_texSelection);
  DeleteAllFromTail(m_dragSet);
  m_pPieceStart = nullptr;
  m_hover[0] = m_hover[1] = m_hover[2] = nullptr;
  m_dragState = 0;
  m_nextPointIndex = m_nextEdgeIndex = m_nextDirEdgeIndex = 1;
  m_indexMap.clear();
  m_pointCells.clear();
  m_unhashedPoints.clear();
  m_edgeLookup.clear();
}

// Leaves the running operation by throwing the int 1, so a caller has to catch an int. Without a
// progress dialog it does nothing.
void CMeshProcessor::CheckAbort() {
  if (m_pProgress && m_pProgress->IsAborted()) throw 1;
}

// ---------------------------------------------------------------- point lookup

size_t CMeshProcessor::CellHash::operator()(const CellKey& k) const {
  // The casts to unsigned make negative cell numbers and overflowing products wrap in a defined
  // way. Mixing in the earlier hash makes the order of the axes matter.
  std::uint64_t h = static_cast<std::uint64_t>(k.x) * 0x9E3779B97F4A7C15ull;
  h ^= static_cast<std::uint64_t>(k.y) * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
  h ^= static_cast<std::uint64_t>(k.z) * 0x165667B19E3779F9ull + (h << 6) + (h >> 2);
  return static_cast<size_t>(h);
}

// The hash and the pair comparison depend on the order of the two pointers, so each user of
// m_edgeLookup must put the lower address first.
size_t CMeshProcessor::PairHash::operator()(const std::pair<const void*, const void*>& k) const {
  return std::hash<const void*>()(k.first) * 31 + std::hash<const void*>()(k.second);
}

// Returns false, leaving key unchanged, for coordinates that are not finite or too large, since
// converting those to an integer could be undefined.
bool CMeshProcessor::CellOf(const double* p, CellKey& key) {
  long long c[3];
  for (int i = 0; i < 3; ++i) {
    const double scaled = p[i] / kCellSize;
    if (!std::isfinite(p[i]) || std::fabs(p[i]) > kMaxCellCoordinate) return false;
    // Floor rather than truncation keeps all cells equally wide across zero: a scaled value of
    // -0.5 falls into cell -1 and 0.5 into cell 0.
    c[i] = static_cast<long long>(std::floor(scaled));
  }
  key = {c[0], c[1], c[2]};
  return true;
}

// Appends at the end, which keeps each cell in creation order as long as points are entered in
// that order; FindNewestMatch depends on it. The point is filed under its present position.
void CMeshProcessor::EnterPoint(CBoolPoint* point) {
  CellKey key;
  if (CellOf(point->m_pos, key)) m_pointCells[key].push_back(point);
  else m_unhashedPoints.push_back(point);
}

// Needed whenever positions of existing points change, because each point stays filed under the
// cell it had when entered. Walking m_points from the head restores the creation order within the
// cells.
void CMeshProcessor::RebuildPointLookup() {
  m_pointCells.clear();
  m_unhashedPoints.clear();
  for (CBoolPoint* p : ListItems<CBoolPoint>(m_points)) EnterPoint(p);
}

// Takes over finished records, which from then on belong to the processor's lists. They get fresh
// serials in the given order, so later records count as newer in lookups. The records keep their
// own m_index values, and the next-index counters and the bounding box are not changed here.
void CMeshProcessor::EnterLoadedRecords(const std::vector<CBoolPoint*>& points, const std::vector<CBoolEdge*>& edges) {
  for (CBoolPoint* p : points) {
    p->m_serial = ++m_serial;
    m_indexMap[p->m_index] = p;
    m_points.AddTail(p);
    EnterPoint(p);
  }
  for (CBoolEdge* e : edges) {
    e->m_serial = ++m_serial;
    m_edges.AddTail(e);
    // Lower address first, the same rule as in AddDirEdge, so that an edge is found from either
    // direction.
    const std::pair<const void*, const void*> key =
        e->m_start < e->m_end ? std::make_pair<const void*, const void*>(e->m_start, e->m_end)
                              : std::make_pair<const void*, const void*>(e->m_end, e->m_start);
    m_edgeLookup[key].push_back(e);
  }
}

// Takes the newest match of each nearby cell and picks the one with the highest serial, since the
// order of the cells says nothing about age. Returns null when nothing lies within the tolerance.
CBoolPoint* CMeshProcessor::FindNewestMatch(const double* p) const {
  CBoolPoint* best = nullptr;
  auto consider = [&](CBoolPoint* candidate) {
    if (L1Distance(candidate->m_pos, p) < kPointTolerance && (!best || candidate->m_serial > best->m_serial))
      best = candidate;
  };
  CellKey key;
  if (CellOf(p, key)) {
    // All 27 cells around the point are needed: x values of 0.9999e-5 and 1.0001e-5 are only 2e-9
    // apart but lie in cells 0 and 1.
    for (long long dx = -1; dx <= 1; ++dx)
      for (long long dy = -1; dy <= 1; ++dy)
        for (long long dz = -1; dz <= 1; ++dz) {
          auto it = m_pointCells.find({key.x + dx, key.y + dy, key.z + dz});
          if (it == m_pointCells.end()) continue;
          // Within a cell the points are in creation order: the newest match is the last.
          for (auto r = it->second.rbegin(); r != it->second.rend(); ++r)
            if (L1Distance((*r)->m_pos, p) < kPointTolerance) {
              consider(*r);
              break;
            }
        }
  }
  // These points have no cell and are tested one by one. A position with a NaN or infinite
  // coordinate matches nothing, because its distance never compares below the tolerance.
  for (CBoolPoint* candidate : m_unhashedPoints) consider(candidate);
  return best;
}

// Always creates a point, even where one already exists at the same position.
CBoolPoint* CMeshProcessor::AddPoint(const double* position) {
  return MatchPoint(position, nullptr, nullptr, nullptr, -1, 1, 0.0f);
}

// Reuses the newest point within the tolerance and creates one only if there is none.
CBoolPoint* CMeshProcessor::FindOrAddPoint(const double* position) {
  return MatchPoint(position, nullptr, nullptr, nullptr, -1, 0, 0.0f);
}

// Returns an existing point near the transformed position or creates a new one. Segment ends take
// precedence over the general lookup. A matched point is returned unchanged, so the value and
// sourceIndex passed in do not overwrite its own. With noSearch set, the segment lists are ignored
// too.
CBoolPoint* CMeshProcessor::MatchPoint(const double* position, const double* matrix, CObList* segmentsA,
                                       CObList* segmentsB, int sourceIndex, int noSearch, float value) {
  double p[3] = {position[0], position[1], position[2]};
  if (matrix) TransformPoint(matrix, position, p);
  if (!noSearch) {
    CBoolPoint* match = nullptr;
    auto searchSegments = [&](CObList* list) -> CBoolPoint* {
      if (!list) return nullptr;
      for (POSITION pos = list->GetHeadPosition(); pos;) {
        auto* s = static_cast<CBoolSegment*>(list->GetNext(pos));
        // A segment end counts only while it has no entry or exit edge of its own. Unlike the
        // general lookup, the first match in list order wins here.
        if (!s->m_entryEdge && s->m_startPoint && L1Distance(s->m_startPoint->m_pos, p) < kPointTolerance)
          return s->m_startPoint;
        if (!s->m_exitEdge && s->m_endPoint && L1Distance(s->m_endPoint->m_pos, p) < kPointTolerance)
          return s->m_endPoint;
      }
      return nullptr;
    };
    match = searchSegments(segmentsA);
    // A match in the second list overrides one in the first.
    if (CBoolPoint* b = searchSegments(segmentsB)) match = b;
    if (!match) match = FindNewestMatch(p);
    if (match) {
      // Records which source points have become one, as consecutive pairs with the earlier index
      // first: source 7 landing on the point made from source 3 adds 3 and 7. Points without a
      // source index add nothing.
      if (sourceIndex >= 0 && match->m_sourceIndex >= 0) {
        m_mergedIndices.Add(static_cast<DWORD>(match->m_sourceIndex));
        m_mergedIndices.Add(static_cast<DWORD>(sourceIndex));
      }
      return match;
    }
  }
  auto* point = new CBoolPoint;
  std::memcpy(point->m_pos, p, sizeof(p));
  point->m_index = m_nextPointIndex++;
  point->m_sourceIndex = sourceIndex;
  point->m_value = value;
  // Points and edges draw on the same rising counter, and FindNewestMatch compares these numbers
  // to tell the newer point.
  point->m_serial = ++m_serial;
  // The first point sets both corners of the box, so old limits left by an earlier model are
  // dropped.
  if (m_points.IsEmpty()) {
    std::memcpy(m_boxMin, p, sizeof(p));
    std::memcpy(m_boxMax, p, sizeof(p));
  } else {
    for (int i = 0; i < 3; ++i) {
      if (p[i] < m_boxMin[i]) m_boxMin[i] = p[i];
      if (p[i] > m_boxMax[i]) m_boxMax[i] = p[i];
    }
  }
  m_indexMap[point->m_index] = point;
  m_points.AddTail(point);
  EnterPoint(point);
  return point;
}

// ---------------------------------------------------------------- edges

CBoolDirEdge* CMeshProcessor::AddDirEdge(CBoolPoint* start, CBoolPoint* end, float u, float v, CBoolEdge* candidate) {
  CBoolEdge* edge = nullptr;
  int reversed = 0;
  // Accepts an edge joining the two points in either direction and records through reversed which
  // way it runs.
  auto fits = [&](CBoolEdge* e) {
    if (e->m_start == start && e->m_end == end) {
      edge = e;
      reversed = 0;
      return true;
    }
    if (e->m_start == end && e->m_end == start) {
      edge = e;
      reversed = 1;
      return true;
    }
    return false;
  };
  const std::pair<const void*, const void*> key =
      start < end ? std::make_pair<const void*, const void*>(start, end) : std::make_pair<const void*, const void*>(end, start);
  // A given candidate is the only edge tried. If it does not join the two points, a new edge is
  // made without consulting the lookup.
  if (candidate) {
    fits(candidate);
  } else {
    auto it = m_edgeLookup.find(key);
    if (it != m_edgeLookup.end())
      for (auto r = it->second.rbegin(); r != it->second.rend(); ++r)
        if (fits(*r)) break;
  }
  if (!edge) {
    // The new edge is stored running from start to end, so its first directed edge is not
    // reversed. It must enter the lookup too, or the neighbouring face would get a second edge
    // instead of sharing this one.
    edge = new CBoolEdge(start, end, m_nextEdgeIndex++);
    edge->m_serial = ++m_serial;
    m_edges.AddTail(edge);
    m_edgeLookup[key].push_back(edge);
    reversed = 0;
  }
  // A directed edge is never shared: each call creates one, carrying the texture coordinate of its
  // start corner.
  auto* d = new CBoolDirEdge;
  d->m_index = m_nextDirEdgeIndex++;
  d->m_edge = edge;
  d->m_reversed = reversed;
  d->m_u = u;
  d->m_v = v;
  m_dirEdges.AddTail(d);
  return d;
}

// Returns null and adds nothing when two corners are the same point; cornersOut is then left
// unwritten. Any list number other than 1 means m_faces2. The plane comes from the template only,
// as it is not computed here.
CBoolFace* CMeshProcessor::AddTriangle(CBoolPoint* a, CBoolPoint* b, CBoolPoint* c, int list, CBoolFace* templateFace,
                                       const float* texCoords, int ia, int ib, int ic, CBoolDirEdge** cornersOut) {
  if (a == b || b == c || a == c) return nullptr;
  auto* face = new CBoolFace;
  (list == 1 ? m_faces1 : m_faces2).AddTail(face);
  if (templateFace) {
    std::memcpy(face->m_plane, templateFace->m_plane, sizeof(face->m_plane));
    face->m_flags |= templateFace->m_flags & kBoolMembershipMask;
  }
  // Texture coordinates lie as u, v pairs, so corner index 4 reads elements 8 and 9. Without an
  // array the indices are not used and both values are 0.
  auto uv = [texCoords](int i, int k) { return texCoords ? texCoords[2 * i + k] : 0.0f; };
  CBoolPoint* corners[3] = {a, b, c};
  const int indices[3] = {ia, ib, ic};
  for (int k = 0; k < 3; ++k) {
    CBoolDirEdge* d = AddDirEdge(corners[k], corners[(k + 1) % 3], uv(indices[k], 0), uv(indices[k], 1), nullptr);
    face->AddDirEdge(d, nullptr, 0);
    if (cornersOut) cornersOut[k] = d;
  }
  return face;
}

// ---------------------------------------------------------------- loading

void CMeshProcessor::LoadFaceSet(CFaces* faces, CObList& target, const double* worldMatrix, int flip, int membership,
                                 int ignoreTextureTransform) {
  // The node is remembered even when it is null; in that case the load ends after emptying the
  // merged indices.
  m_pEditNode = faces;
  m_mergedIndices.RemoveAll();
  // Every shared corner adds a pair: grow in large steps.
  m_mergedIndices.SetSize(0, 1 << 16);
  if (!faces) return;
  m_subdivisionLevel = faces->m_subdivisionLevel;
  double identity[12];
  SetIdentityMatrix(identity);
  const double* matrix = worldMatrix ? worldMatrix : identity;
  double texMatrix[6];
  SetIdentityMatrix2D(texMatrix);
  if (m_texCoords) {
    if (!ignoreTextureTransform) ShapeTextureMatrix(faces->GetParent(), texMatrix);
    // Texture indices are read at the same position as point indices, so both arrays must be
    // equally long. If not, or if data is missing, m_texCoords is switched off for the processor,
    // and WriteFaceSet then writes no texture coordinates either.
    if (faces->m_texCoordIndexCount != faces->m_coordIndexCount || !faces->m_texCoords || faces->m_texCoordCount <= 0 ||
        !faces->m_texCoordIndex)
      m_texCoords = 0;
  }
  const int points = faces->m_points ? faces->m_pointCount : 0;
  // Only the first three corners of a face are kept. For the indices 0 1 2 3 -1 the face is the
  // triangle 0 1 2, while point 3 is still entered as a point.
  CBoolPoint* kept[3] = {nullptr, nullptr, nullptr};
  float uv[3][2] = {{0, 0}, {0, 0}, {0, 0}};
  int gathered = 0;
  bool broken = false;  // the face names a point that does not exist
  // A negative index closes a face, so corners after the last negative index form none.
  for (int k = 0; k < faces->m_coordIndexCount && faces->m_coordIndex; ++k) {
    const int index = faces->m_coordIndex[k];
    if (index >= 0) {
      // One bad index drops the whole face, but its valid corners have been or will still be
      // entered as points. The flag lasts until the closing index.
      if (index >= points) {
        broken = true;
        continue;
      }
      float value = 0.0f;
      // m_aux4 stores the bit pattern of a float in an integer array, hence the byte copy instead
      // of a conversion. WriteFaceSet stores it the same way.
      if (faces->m_aux4 && index < faces->m_aux4Count) std::memcpy(&value, &faces->m_aux4[index], sizeof(float));
      CBoolPoint* p = MatchPoint(faces->m_points + 3 * static_cast<size_t>(index), matrix, nullptr, nullptr, index, 0, value);
      if (gathered < 3) {
        kept[gathered] = p;
        uv[gathered][0] = uv[gathered][1] = 0.0f;
        if (m_texCoords) {
          const int t = faces->m_texCoordIndex[k];
          if (t >= 0 && t < faces->m_texCoordCount) {
            double out[2];
            TransformPoint2D(texMatrix, faces->m_texCoords + 2 * static_cast<size_t>(t), out);
            uv[gathered][0] = static_cast<float>(out[0]);
            uv[gathered][1] = static_cast<float>(out[1]);
          }
        }
      }
      ++gathered;
      continue;
    }
    // Corners that are distinct in the file may have merged into one point, so the points are
    // compared and not their indices.
    if (!broken && gathered >= 3 && kept[0] != kept[1] && kept[1] != kept[2] && kept[0] != kept[2]) {
      auto* face = new CBoolFace;
      face->m_flags = membership;
      target.AddTail(face);
      // Flipping walks the corners as 2 1 0, which reverses the winding. The texture coordinate is
      // taken by the same index as the point, so it stays with its corner.
      const int order[3] = {0, 1, 2}, flipped[3] = {2, 1, 0};
      const int* o = flip ? flipped : order;
      for (int c = 0; c < 3; ++c) {
        const int from = o[c], to = o[(c + 1) % 3];
        face->AddDirEdge(AddDirEdge(kept[from], kept[to], uv[from][0], uv[from][1], nullptr), nullptr, 0);
      }
    }
    gathered = 0;
    broken = false;
  }
  // Counts the whole target list, including faces that were in it before this load.
  m_facesLoaded = static_cast<std::int32_t>(target.GetCount());
}

// Turns a control net into a triangle mesh with two triangles per cell: 4 columns and 3 rows give
// 3 x 2 cells and 12 triangles. Each point keeps its place in the net as its source index. An
// incomplete net adds nothing.
void CMeshProcessor::LoadControlGrid(CNurbsSurface* surface, CObList& target) {
  m_pEditNode = surface;
  m_mergedIndices.RemoveAll();
  CNurbsData* net = surface ? surface->m_nurbs : nullptr;
  if (!net || !net->m_points || net->m_uDimension <= 0 || net->m_vDimension <= 0 ||
      net->m_pointCapacity < net->GetPointCount()) {
    m_facesLoaded = static_cast<std::int32_t>(target.GetCount());
    return;
  }
  const int columns = net->m_uDimension, rows = net->m_vDimension;
  const float* first = net->m_points;
  const float* lastOfRow = net->m_points + 3 * static_cast<size_t>(columns - 1);
  // The first row alone decides whether the net is closed: its first and last points must
  // coincide.
  m_closedGrid = columns > 1 && VectorDistance(3, first, lastOfRow) < 1e-7 ? 1 : 0;
  std::vector<CBoolPoint*> grid(static_cast<size_t>(columns) * rows);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) {
      const size_t at = static_cast<size_t>(r) * columns + c;
      // The last column reuses the points of the first, so the triangles on both sides of the seam
      // share their edges.
      if (m_closedGrid && c == columns - 1) {
        grid[at] = grid[static_cast<size_t>(r) * columns];
        continue;
      }
      const double p[3] = {net->m_points[3 * at], net->m_points[3 * at + 1], net->m_points[3 * at + 2]};
      // Created without a search, so control points that happen to coincide remain separate points
      // with their own source indices.
      grid[at] = MatchPoint(p, nullptr, nullptr, nullptr, static_cast<int>(at), 1, 0.0f);
    }
  // AddTriangle knows its lists by number only. For a foreign target the triangles pass through
  // m_faces2, which is then emptied into the target together with anything it held before.
  const int list = &target == &m_faces1 ? 1 : 2;
  auto P = [&](int r, int c) { return grid[static_cast<size_t>(r) * columns + c]; };
  for (int r = 0; r + 1 < rows; ++r)
    for (int c = 0; c + 1 < columns; ++c) {
      // The two triangles run along their common diagonal in opposite directions, which gives both
      // the same winding.
      AddTriangle(P(r + 1, c + 1), P(r, c), P(r + 1, c), list, nullptr, nullptr, 0, 0, 0);
      AddTriangle(P(r, c + 1), P(r, c), P(r + 1, c + 1), list, nullptr, nullptr, 0, 0, 0);
    }
  // Faces made for another list than the processor's two are moved there.
  if (list == 2 && &target != &m_faces2) {
    while (!m_faces2.IsEmpty()) target.AddTail(m_faces2.RemoveHead());
  }
  m_facesLoaded = static_cast<std::int32_t>(target.GetCount());
}

// ---------------------------------------------------------------- preparing

void CMeshProcessor::PrepareFaces(CObList& faces) {
  // Faces that fail are deleted on the way, and the survivors are written back in their old order
  // at the end.
  std::vector<CBoolFace*> kept;
  for (CBoolFace* face : ListItems<CBoolFace>(faces)) {
    std::vector<CBoolDirEdge*> edges = EdgesOf(face);
    // Drops immediate repeats of the same directed edge, which would otherwise count as corners.
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    SetEdges(face, edges);
    if (edges.size() < 3) {
      delete face;
      continue;
    }
    double normal[3] = {0, 0, 0};
    const double* planePoint = nullptr;
    bool found = false;
    // Looks for the first three consecutive corners that are not in line; leading collinear
    // corners are thus skipped. Since b points backwards along the second side, the normal has the
    // opposite sign to the product of the two sides taken in winding order.
    for (size_t i = 2; i < edges.size() && !found; ++i) {
      const double* p0 = edges[i - 2]->StartPoint()->m_pos;
      const double* p1 = edges[i - 1]->StartPoint()->m_pos;
      const double* p2 = edges[i]->StartPoint()->m_pos;
      const double a[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
      const double b[3] = {p1[0] - p2[0], p1[1] - p2[1], p1[2] - p2[2]};
      CrossProduct(a, b, normal);
      if (NormalizeVector(3, normal) >= 1e-7) {
        found = true;
        planePoint = p2;
      }
    }
    if (!found) {
      // Boolean operations need a real plane, so a face without one is removed there. Otherwise it
      // is kept with a placeholder normal and marked in m_shapeFlags.
      if (m_booleanMode) {
        delete face;
        continue;
      }
      normal[0] = 1;
      normal[1] = normal[2] = 0;
      planePoint = edges.back()->StartPoint()->m_pos;
      face->m_shapeFlags |= 1;
      if (edges.size() == 3) {
        // Turns the loop so that the longest edge comes first: lengths 1 3 2 become 3 2 1.
        // FinishFaces and MergeTouchingFaces consider only the head edge of a degenerate face. A
        // tie for the longest leaves the order as it is.
        auto length = [](CBoolDirEdge* e) { return VectorDistance(3, e->StartPoint()->m_pos, e->EndPoint()->m_pos); };
        const double l0 = length(edges[0]), l1 = length(edges[1]), l2 = length(edges[2]);
        if (l1 > l0 && l1 > l2) std::rotate(edges.begin(), edges.begin() + 1, edges.end());
        else if (l2 > l0 && l2 > l1) std::rotate(edges.begin(), edges.begin() + 2, edges.end());
        SetEdges(face, edges);
      }
    }
    std::memcpy(face->m_plane, normal, sizeof(normal));
    // Chosen so that the plane equation gives 0 at planePoint: normal 0 0 1 through a point at
    // height 5 gives -5.
    face->m_plane[3] = -(normal[0] * planePoint[0] + normal[1] * planePoint[1] + normal[2] * planePoint[2]);
    if (m_booleanMode) {
      // The frame holds the normal in elements 6 to 8 and the plane point in 9 to 11. Its inverse
      // is stored, and only in boolean mode.
      double frame[12];
      SetIdentityMatrix(frame);
      std::memcpy(frame + 6, normal, sizeof(normal));
      std::memcpy(frame + 9, planePoint, sizeof(double) * 3);
      OrthonormalizeFromZ(frame);
      InvertMatrix(frame, face->m_planeFrame);
    }
    kept.push_back(face);
  }
  SetListItems(faces, kept);
}

// ---------------------------------------------------------------- finishing

void CMeshProcessor::MergeTouchingFaces(std::vector<CBoolFace*>& group) {
  // Which group members hold each edge, in group order.
  std::unordered_map<const CBoolEdge*, std::vector<size_t>> holders;
  // A face that holds an edge twice is listed once, because its entries for the edge arrive one
  // after another.
  for (size_t g = 0; g < group.size(); ++g)
    for (CBoolDirEdge* e : EdgesOf(group[g])) {
      auto& list = holders[e->m_edge];
      if (list.empty() || list.back() != g) list.push_back(g);
    }
  // Only faces of class 1, grouped and not yet absorbed, can be merged. A degenerate face touches
  // along its head edge alone.
  auto touches = [&](size_t h, const CBoolEdge* edge) {
    CBoolFace* H = group[h];
    if (H->FaceClass() != 1) return false;
    if (!H->IsDegenerate()) return true;
    return !H->m_dirEdges.IsEmpty() && static_cast<CBoolDirEdge*>(H->m_dirEdges.GetHead())->m_edge == edge;
  };
  // A full pass starts over after every merge. Faces before F touched no
  // face when they were visited, and a merge gives them none, so the pass
  // goes on with F; only absorbing a degenerate face (whose other edges did
  // not count) sends it back to the start.
  for (size_t fi = 0; fi < group.size(); ++fi) {
    CBoolFace* F = group[fi];
    if (F->FaceClass() != 1 || F->IsDegenerate()) continue;
    bool restart = false;
    for (;;) {
      std::vector<CBoolDirEdge*> fEdges = EdgesOf(F);
      // Chooses the touching face with the lowest group number, whichever edge it touches. The
      // holder lists are sorted, so the first one that fits is the lowest for its edge.
      size_t bestH = group.size();
      for (CBoolDirEdge* e : fEdges) {
        auto it = holders.find(e->m_edge);
        if (it == holders.end()) continue;
        for (size_t h : it->second)
          if (h != fi && h < bestH && touches(h, e->m_edge)) {
            bestH = h;
            break;
          }
      }
      if (bestH == group.size()) break;
      CBoolFace* H = group[bestH];
      std::vector<CBoolDirEdge*> hEdges = EdgesOf(H);
      // Limits the pairing to the head edge, in agreement with touches.
      if (H->IsDegenerate()) hEdges.resize(1);
      CBoolDirEdge *e = nullptr, *f = nullptr;
      for (CBoolDirEdge* a : fEdges) {
        for (CBoolDirEdge* b : hEdges)
          if (a->m_edge == b->m_edge) {
            e = a;
            f = b;
            break;
          }
        if (e) break;
      }
      if (!e) break;
      // Must run before Absorb, which empties H. Its edges now belong to F; sorting and removing
      // repeats keeps the lists ascending for the next search.
      for (CBoolDirEdge* d : EdgesOf(H)) {
        auto& list = holders[d->m_edge];
        std::replace(list.begin(), list.end(), bestH, fi);
        std::sort(list.begin(), list.end());
        list.erase(std::unique(list.begin(), list.end()), list.end());
      }
      if (H->IsDegenerate()) restart = true;
      F->Absorb(e, H, f);
      H->SetFaceClass(2);
    }
    // The largest size_t wraps to 0 with the loop's increment, so the pass begins again at the
    // first face.
    if (restart) fi = static_cast<size_t>(-1);
  }
}

namespace {

struct PlaneKey {
  long long c[4];
  bool operator==(const PlaneKey& o) const { return std::equal(c, c + 4, o.c); }
};
struct PlaneKeyHash {
  size_t operator()(const PlaneKey& k) const {
    std::uint64_t h = 0;
    for (long long v : k.c) h = h * 0x9E3779B97F4A7C15ull + static_cast<std::uint64_t>(v);
    return static_cast<size_t>(h ^ (h >> 29));
  }
};
// Serves as the width of a plane cell and as the limit of the distance, so two matching planes
// differ by at most one cell in each coefficient.
constexpr double kPlaneTolerance = 0.001;

// Fails for coefficients that cannot be turned into a cell number; such faces are compared one by
// one instead.
bool PlaneCell(const double* plane, PlaneKey& key) {
  for (int i = 0; i < 4; ++i) {
    if (!std::isfinite(plane[i]) || std::fabs(plane[i]) > 1e12) return false;
    key.c[i] = static_cast<long long>(std::floor(plane[i] / kPlaneTolerance));
  }
  return true;
}

// Measured over all four coefficients, normal and offset alike. Equal planes with opposite unit
// normals are at least 2 apart, so faces looking opposite ways are not grouped.
double PlaneDistance(const double* a, const double* b) {
  double s = 0;
  for (int i = 0; i < 4; ++i) s += (a[i] - b[i]) * (a[i] - b[i]);
  return std::sqrt(s);
}

// Signed distance, valid because the plane's normal has unit length.
double PointPlaneDistance(const double* plane, const double* p) {
  return plane[0] * p[0] + plane[1] * p[1] + plane[2] * p[2] + plane[3];
}

}  // namespace

// Merges coplanar neighbours, optionally removes collinear corners, then deletes the faces used
// up. The planes must already be set, as PrepareFaces does. During the run class 0 means not yet
// grouped, 1 grouped, and 2 to be deleted. Faces outside the mask are neither changed nor removed.
void CMeshProcessor::FinishFaces(CObList& list, int removeCollinear, int mask) {
  std::vector<CBoolFace*> faces = ListItems<CBoolFace>(list);
  const size_t n = faces.size();
  for (CBoolFace* f : faces)
    if (WithinMask(f, mask)) f->SetFaceClass(0);

  // Coplanar groups: each unsorted face collects the later faces on its plane.
  std::unordered_map<PlaneKey, std::vector<size_t>, PlaneKeyHash> cells;
  std::vector<size_t> unhashed, degenerate;
  // Degenerate faces are kept apart because their placeholder plane must not be compared with real
  // ones.
  for (size_t i = 0; i < n; ++i) {
    if (!WithinMask(faces[i], mask)) continue;
    if (faces[i]->IsDegenerate()) {
      degenerate.push_back(i);
      continue;
    }
    PlaneKey key;
    if (PlaneCell(faces[i]->m_plane, key)) cells[key].push_back(i);
    else unhashed.push_back(i);
  }
  for (size_t i = 0; i < n; ++i) {
    CBoolFace* F = faces[i];
    if (!WithinMask(F, mask) || F->FaceClass() != 0 || F->IsDegenerate()) continue;
    F->SetFaceClass(1);
    std::vector<size_t> members;
    // Earlier faces have had their turn, and a face with a class other than 0 already belongs to a
    // group, so each of these faces joins one group at most.
    auto consider = [&](size_t h) {
      CBoolFace* H = faces[h];
      if (h <= i || H->FaceClass() != 0) return;
      if (PlaneDistance(H->m_plane, F->m_plane) < kPlaneTolerance) members.push_back(h);
    };
    PlaneKey key;
    if (PlaneCell(F->m_plane, key)) {
      // Visits the 3 to the power 4 neighbouring cells. The base-3 digits of d, less one, are the
      // steps per coefficient: 0 gives -1 for all four, and 40, which is 1111 in base 3, the cell
      // itself.
      for (int d = 0; d < 81; ++d) {
        PlaneKey k = key;
        int code = d;
        for (int c = 0; c < 4; ++c, code /= 3) k.c[c] += code % 3 - 1;
        auto it = cells.find(k);
        if (it != cells.end())
          for (size_t h : it->second) consider(h);
      }
    }
    for (size_t h : unhashed) consider(h);
    // A degenerate face belongs to the plane on which both ends of its head edge lie. Class 1 is
    // accepted as well, so it can be offered to several groups until one absorbs it.
    for (size_t h : degenerate) {
      CBoolFace* H = faces[h];
      if (h <= i || (H->FaceClass() != 0 && H->FaceClass() != 1) || H->m_dirEdges.IsEmpty()) continue;
      const CBoolEdge* edge = static_cast<CBoolDirEdge*>(H->m_dirEdges.GetHead())->m_edge;
      const double distance = std::fabs(PointPlaneDistance(F->m_plane, edge->m_start->m_pos)) +
                              std::fabs(PointPlaneDistance(F->m_plane, edge->m_end->m_pos));
      if (distance < kPlaneTolerance) members.push_back(h);
    }
    // The cells deliver members in no useful order; sorting restores list order, on which the
    // choice of merge partners depends.
    std::sort(members.begin(), members.end());
    std::vector<CBoolFace*> group{F};
    for (size_t h : members) {
      faces[h]->SetFaceClass(1);
      group.push_back(faces[h]);
    }
    if (group.size() > 1) MergeTouchingFaces(group);
  }

  // From here on the count tells how many remaining corners need the point. It is filled per face
  // below and then reduced by one for each record.
  for (CBoolPoint* p : ListItems<CBoolPoint>(m_points)) p->m_useCount = 0;

  // Which faces hold each edge, in list order, for the collinear test.
  std::unordered_map<const CBoolEdge*, std::vector<CBoolFace*>> holders;
  if (removeCollinear)
    for (CBoolFace* f : faces)
      if (WithinMask(f, mask) && f->FaceClass() != 2)
        for (CBoolDirEdge* e : EdgesOf(f)) {
          auto& h = holders[e->m_edge];
          if (h.empty() || h.back() != f) h.push_back(f);
        }
  // The class is checked at the time of the call, since faces may have been marked for deletion
  // after the table was built.
  auto firstOtherHolder = [&](const CBoolEdge* edge, const CBoolFace* self) -> CBoolFace* {
    auto it = holders.find(edge);
    if (it == holders.end()) return nullptr;
    for (CBoolFace* f : it->second)
      if (f != self && f->FaceClass() != 2) return f;
    return nullptr;
  };

  std::vector<CBoolCollinearVertex*> records;
  std::vector<CBoolFace*> removed;
  for (CBoolFace* face : faces) {
    if (!WithinMask(face, mask)) continue;
    if (face->FaceClass() == 2) {
      removed.push_back(face);
      continue;
    }
    if (removeCollinear) {
      std::vector<CBoolDirEdge*> edges = EdgesOf(face);
      if (edges.size() >= 3)
        for (size_t k = 0; k < edges.size(); ++k) {
          CBoolDirEdge* e = edges[k];
          CBoolDirEdge* f = edges[(k + 1) % edges.size()];
          const double* ee = e->EndPoint()->m_pos;
          const double* fe = f->EndPoint()->m_pos;
          const double* es = e->StartPoint()->m_pos;
          // Both vectors start at the common corner of e and f. The length of their cross product
          // is twice the area of the triangle, and under 1e-7 the corner counts as straight.
          const double a[3] = {ee[0] - fe[0], ee[1] - fe[1], ee[2] - fe[2]};
          const double b[3] = {ee[0] - es[0], ee[1] - es[1], ee[2] - es[2]};
          double c[3];
          CrossProduct(a, b, c);
          if (std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]) >= 1e-7) continue;
          CBoolFace* he = firstOtherHolder(e->m_edge, face);
          CBoolFace* hf = firstOtherHolder(f->m_edge, face);
          // With different faces beyond the two edges, the point is a corner between those
          // neighbours and must stay. A side without a neighbour raises no objection.
          if (he && hf && he != hf) continue;
          if (e->EndPoint() == f->StartPoint()) {
            auto* r = new CBoolCollinearVertex;
            r->m_face = face;
            r->m_e = e;
            r->m_f = f;
            records.push_back(r);
          }
        }
    }
    face->SetFaceClass(0);
    // Faces this small produced no records above, so no record refers to a face that is about to
    // be deleted.
    if (face->m_dirEdges.GetCount() < 3) {
      face->SetFaceClass(2);
      removed.push_back(face);
      continue;
    }
    if (removeCollinear)
      for (CBoolDirEdge* e : EdgesOf(face)) ++e->StartPoint()->m_useCount;
  }

  // A point can go only when every corner using it is removable. Two faces meeting along a
  // straight line give 2 - 2 = 0; a third face with a true corner there leaves 1, and the point
  // stays in all of them.
  for (CBoolCollinearVertex* r : records) --r->m_e->EndPoint()->m_useCount;

  // Removal of the collinear vertices, run by run.
  CBoolFace* current = nullptr;
  // The first edge of a run stays in the face until the run ends, while the edges after it are
  // removed. runEnd is where the run has got to so far.
  CBoolDirEdge* runFirst = nullptr;
  CBoolPoint* runEnd = nullptr;
  CBoolDirEdge* lastRemoved = nullptr;
  CBoolDirEdge* faceFirstRecord = nullptr;
  // The null record at the end makes the loop finish the last run before it stops.
  records.push_back(nullptr);
  for (CBoolCollinearVertex* r : records) {
    if (r && r->m_e->EndPoint()->m_useCount > 0) {
      delete r;
      continue;
    }
    // A run goes on when this record begins with the edge just removed: records e0 e1 and e1 e2
    // drop e1 and e2 and leave a run from the start of e0 to the end of e2.
    const bool continues = r && r->m_face == current && r->m_e == lastRemoved;
    if (!continues && runFirst && runEnd) {
      if (current && current->m_dirEdges.GetCount() == 3) {
        std::vector<CBoolDirEdge*> edges = EdgesOf(current);
        if (faceFirstRecord == lastRemoved) {
          CBoolDirEdge* closing = AddDirEdge(runFirst->StartPoint(), edges.front()->EndPoint(), runFirst->m_u,
                                             runFirst->m_v, nullptr);
          edges.insert(edges.begin() + 1, closing);
          edges.erase(edges.begin());
          edges.pop_back();
        } else {
          auto at = std::find(edges.begin(), edges.end(), runFirst);
          if (at != edges.end()) {
            // The new edge starts where runFirst did, so it takes over its texture coordinate and
            // its place. For A B C D with B in line, B to C has been dropped and A to B now
            // becomes A to C.
            CBoolDirEdge* closing = AddDirEdge(runFirst->StartPoint(), runEnd, runFirst->m_u, runFirst->m_v, nullptr);
            at = edges.insert(at + 1, closing);
            edges.erase(at - 1);
          }
        }
        SetEdges(current, edges);
      }
      // A run that ends is forgotten, so that the next face starts its own.
      runFirst = nullptr;
      runEnd = nullptr;
      lastRemoved = nullptr;
    }
    if (!r) break;
    if (r->m_face != current) {
      current = r->m_face;
      faceFirstRecord = r->m_e;
    }
    if (!runFirst) runFirst = r->m_e;
    runEnd = r->m_f->EndPoint();
    lastRemoved = r->m_f;
    // Dropping the second edge takes its start point, the collinear corner, out of the outline,
    // because the outline is read from the start points.
    POSITION pos = current->m_dirEdges.Find(r->m_f);
    if (pos) current->m_dirEdges.RemoveAt(pos);
    delete r;
  }

  // Deletion waits until here because the tables and groups above still refer to these faces.
  // Their directed edges remain in m_dirEdges.
  std::unordered_set<CBoolFace*> gone(removed.begin(), removed.end());
  std::vector<CBoolFace*> kept;
  kept.reserve(n);
  for (CBoolFace* f : faces) {
    if (gone.count(f)) delete f;
    else kept.push_back(f);
  }
  SetListItems(list, kept);
}

// ---------------------------------------------------------------- writing

namespace {

// Distinct texture coordinates within 1e-14 (sum of absolute differences):
// a coordinate of magnitude 1e-6 or more only matches its exact value, so
// those are keyed exactly and the small ones share a key.
struct TexKey {
  std::uint32_t u, v;
  bool operator==(const TexKey& o) const { return u == o.u && v == o.v; }
};
struct TexKeyHash {
  size_t operator()(const TexKey& k) const { return (static_cast<size_t>(k.u) << 32) ^ k.v ^ (k.v >> 7); }
};
std::uint32_t TexPart(float x) {
  // Floats near 1e-6 are about 1.1e-13 apart, more than the tolerance of 1e-14, so from there on
  // the bit pattern decides. Positive and negative zero both take the shared key.
  if (std::fabs(x) < 1e-6f) return 0x7FC00001u;  // a NaN pattern no coordinate compares with
  std::uint32_t bits;
  std::memcpy(&bits, &x, sizeof(bits));
  return bits;
}

}  // namespace

// Works in two passes over the same faces: the first numbers points and texture coordinates by
// first use and counts entries, the second fills arrays of exactly that size. The old content of
// the target is deleted first. Every point's m_index is overwritten, with -1 for unused points,
// and m_indexMap is not updated.
void CMeshProcessor::WriteFaceSet(CObList& list, CFaces* target, const double* worldMatrix, int mask,
                                  CNode__* textureNode, int ignoreShapeTextureTransform, CDWordArray* sourceIndices) {
  if (!target) return;
  target->ClearNormals();
  target->ClearColors();
  target->ClearTexCoords();
  delete[] target->m_points;
  target->m_points = nullptr;
  target->m_pointCount = 0;
  delete[] target->m_coordIndex;
  target->m_coordIndex = nullptr;
  target->m_coordIndexCount = 0;
  // Points are held in world space, so the inverse takes them back to the coordinates of the
  // target node.
  double inverse[12];
  if (worldMatrix) InvertMatrix(worldMatrix, inverse);
  else SetIdentityMatrix(inverse);
  double texMatrix[6], texInverse[6];
  SetIdentityMatrix2D(texInverse);
  if (m_texCoords) {
    // The texture node's transform comes first, then that of the target's own Shape. If neither
    // applies, the inverse stays the identity.
    if (ShapeTextureMatrix(textureNode, texMatrix) ||
        (!ignoreShapeTextureTransform && ShapeTextureMatrix(target->GetParent(), texMatrix)))
      InvertMatrix2D(texMatrix, texInverse);
  }
  std::vector<CBoolPoint*> points = ListItems<CBoolPoint>(m_points);
  for (CBoolPoint* p : points) p->m_index = -1;
  if (sourceIndices) {
    sourceIndices->RemoveAll();
    // One entry per point of the processor, used or not, so that SetAt below stays within the
    // array. Entries beyond the number of written points keep the value -1.
    for (size_t i = 0; i < points.size(); ++i) sourceIndices->Add(static_cast<DWORD>(-1));
  }
  std::vector<CBoolFace*> faces;
  for (CBoolFace* f : ListItems<CBoolFace>(list))
    if (WithinMask(f, mask)) faces.push_back(f);
  int indexed = 0;
  bool values = false;
  size_t entries = 0;
  // The texture slot of each directed edge in order: a new coordinate, or
  // the position of an earlier equal one (the edges themselves are kept).
  std::vector<std::int32_t> texSlot;
  std::vector<float> distinct;
  std::unordered_map<TexKey, std::vector<std::int32_t>, TexKeyHash> seen;
  for (CBoolFace* f : faces) {
    for (CBoolDirEdge* e : EdgesOf(f)) {
      CBoolPoint* p = e->StartPoint();
      // Numbers follow the first use: two triangles sharing an edge give 0 1 2 -1 2 1 3 -1, with 4
      // points and 8 entries.
      if (p->m_index < 0) {
        if (sourceIndices) sourceIndices->SetAt(indexed, static_cast<DWORD>(p->m_sourceIndex));
        p->m_index = indexed++;
        if (std::fabs(p->m_value) >= 1e-7) values = true;
      }
      ++entries;
      if (m_texCoords) {
        const TexKey key{TexPart(e->m_u), TexPart(e->m_v)};
        std::int32_t found = -1;
        auto& bucket = seen[key];
        // The key only narrows the search; small coordinates share one, so the actual difference
        // decides.
        for (std::int32_t d : bucket)
          if (std::fabs(distinct[2 * d] - e->m_u) + std::fabs(distinct[2 * d + 1] - e->m_v) < 1e-14) {
            found = d;
            break;
          }
        if (found < 0) {
          found = static_cast<std::int32_t>(distinct.size() / 2);
          distinct.push_back(e->m_u);
          distinct.push_back(e->m_v);
          bucket.push_back(found);
        }
        texSlot.push_back(found);
      }
    }
    ++entries;
  }
  // Too few points for a face: the target remains empty, as its old arrays are already gone.
  if (indexed < 3) {
    target->ClearLastFaceArray();
    return;
  }
  target->m_points = new double[3 * static_cast<size_t>(indexed)];
  target->m_pointCount = indexed;
  target->m_coordIndex = new std::int32_t[entries];
  target->m_coordIndexCount = static_cast<std::int32_t>(entries);
  target->ClearLastFaceArray();
  if (values) {
    target->m_aux4 = new std::int32_t[static_cast<size_t>(indexed)]();
    target->m_aux4Count = indexed;
  }
  if (m_texCoords) {
    target->m_texCoords = new double[distinct.size()];
    target->m_texCoordCount = static_cast<std::int32_t>(distinct.size() / 2);
    target->m_texCoordIndex = new std::int32_t[entries];
    target->m_texCoordIndexCount = static_cast<std::int32_t>(entries);
  }
  int written = 0, nextTex = 0;
  size_t k = 0, edgeNumber = 0;
  for (CBoolFace* f : faces) {
    for (CBoolDirEdge* e : EdgesOf(f)) {
      CBoolPoint* p = e->StartPoint();
      target->m_coordIndex[k] = p->m_index;
      // Holds only at the first use of a point, because this pass meets the points in the order in
      // which they were numbered. Each is therefore transformed once; a different order of faces
      // here would leave gaps.
      if (p->m_index == written) {
        TransformPoint(inverse, p->m_pos, target->m_points + 3 * static_cast<size_t>(written));
        if (values) std::memcpy(&target->m_aux4[written], &p->m_value, sizeof(float));
        ++written;
      }
      if (m_texCoords) {
        // The slots have no entries for the closing -1, so they need a counter of their own beside
        // k.
        const std::int32_t slot = texSlot[edgeNumber];
        // The same first-use test as for the points; later uses only write the index.
        if (slot == nextTex) {
          const double uv[2] = {distinct[2 * slot], distinct[2 * slot + 1]};
          TransformPoint2D(texInverse, uv, target->m_texCoords + 2 * static_cast<size_t>(slot));
          ++nextTex;
        }
        target->m_texCoordIndex[k] = slot;
      }
      ++k;
      ++edgeNumber;
    }
    // Closes the face in both index arrays, keeping them equally long as LoadFaceSet demands.
    target->m_coordIndex[k] = -1;
    if (m_texCoords) target->m_texCoordIndex[k] = -1;
    ++k;
  }
}
