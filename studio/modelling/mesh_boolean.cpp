// The boolean operations on two face sets: the intersection segments of every
// pair of overlapping triangles, their chains inside each face, the split of
// each cut face into pieces along its chains, the classification of the
// uncut faces from their neighbours, and the result written back.
//
// Face pairs come from a grid over the second faces' boxes, visited in the
// order of the plain nested scan (first faces in list order, for each the
// overlapping second faces in list order); the sort propagates classes
// through an edge-to-faces map, pass by pass, as a repeated scan would.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <queue>
#include <unordered_map>
#include <vector>

#include "studio/document/node_matrices.h"
#include "studio/document/vrml_doc.h"
#include "studio/modelling/mesh_processor.h"
#include "studio/modelling/progress_dlg.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/mesh_geometry.h"
#include "studio/scene/numeric.h"

namespace {

// One tolerance serves for lengths, for plane distances and for the size of the cross product of
// two normals. IntersectPair also uses it on line parameters, which are distances there because it
// scales the direction to length 1.
constexpr double BoolKTiny = 1e-7;

// The vector is a snapshot of pointers that owns nothing. SplitObjectFaces relies on this when it
// removes faces from the list it is going through. The cast is unchecked, so T must match what the
// list really holds.
template <typename T>
std::vector<T*> BoolItems(const CObList& list) {
  std::vector<T*> out;
  out.reserve(static_cast<size_t>(list.GetCount()));
  for (POSITION pos = list.GetHeadPosition(); pos;) out.push_back(static_cast<T*>(list.GetNext(pos)));
  return out;
}

double BoolDist3(const double* a, const double* b) {
  const double d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
  return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

// A point of the face mapped into its plane coordinates (x, y).
void BoolToPlane(const CBoolFace* face, const double* p, double* out2) {
  double q[3];
  TransformPoint(face->m_planeFrame, p, q);
  out2[0] = q[0];
  out2[1] = q[1];
}

// Distance from the edge's start point to the point, over the edge's length.
double BoolEdgeParam(const CBoolDirEdge* edge, const CBoolPoint* point) {
  // A segment end that lies inside the face has no edge, and its parameter is 0. So 0 alone does
  // not mean "at the edge's start"; test the edge pointer first. A point 0.5 along an edge of
  // length 2 gives 0.25.
  if (!edge || !point) return 0;
  const double length = BoolDist3(edge->StartPoint()->m_pos, edge->EndPoint()->m_pos);
  if (length < BoolKTiny) return 0;
  return BoolDist3(edge->StartPoint()->m_pos, point->m_pos) / length;
}

// The comparisons are strict, so boxes that only touch count as overlapping. A bound that is not a
// number fails both tests and also counts as overlapping, leaving the decision to the exact test.
bool BoolBoxesOverlap(const CBoolFace* a, const CBoolFace* b) {
  for (int i = 0; i < 3; ++i)
    if (a->m_boxMin[i] > b->m_boxMax[i] || b->m_boxMin[i] > a->m_boxMax[i]) return false;
  return true;
}

// The segments of a chain from s on (forwards), at most limit of them.
template <typename F>
void BoolForChain(CBoolSegment* s, size_t limit, F&& visit) {
  // The counter ends the walk on a chain that closes into a ring, where m_next never becomes null.
  // Since the test is n <= limit, up to limit + 1 segments are visited.
  for (size_t n = 0; s && n <= limit; s = s->m_next, ++n) {
    visit(s);
    if (s->m_next == nullptr) break;
  }
}

// On an open chain this gives the last segment. On a ring it stops at some member when the count
// runs out, so a caller must still check the m_exitEdge of the result.
CBoolSegment* BoolChainEnd(CBoolSegment* s, size_t limit) {
  size_t n = 0;
  while (s->m_next && n++ <= limit) s = s->m_next;
  return s;
}

CBoolSegment* BoolChainStart(CBoolSegment* s, size_t limit) {
  size_t n = 0;
  while (s->m_previous && n++ <= limit) s = s->m_previous;
  return s;
}

// Goes back to the chain's start first, so any member may be passed in. The mark is assigned and
// not combined, which wipes earlier bits. A ring is left after one round, when the next segment is
// the first again.
void BoolMarkWholeChain(CBoolSegment* s, int mark, size_t limit) {
  CBoolSegment* first = BoolChainStart(s, limit);
  size_t n = 0;
  for (CBoolSegment* t = first; t && n <= limit; t = t->m_next, ++n) {
    t->m_mark = mark;
    if (t->m_next == first) break;
  }
}

double BoolSegmentLength(const CBoolSegment* s) {
  return s->StartPoint() && s->EndPoint() ? BoolDist3(s->StartPoint()->m_pos, s->EndPoint()->m_pos) : 0;
}

// Reverses the winding of a face: its corners in the opposite order, each
// directed edge turned, the texture coordinate staying with its corner.
void BoolReverseFace(CMeshProcessor* processor, CBoolFace* face) {
  // For a triangle with edges A-B, B-C, C-A the loop yields A-C, C-B, B-A: each new edge starts
  // where e starts, carries e's u and v, and ends where the edge before e started. The CBoolEdge
  // of that earlier edge is reused, so neighbours still share the record. The old directed edges
  // are only unlinked here, not deleted.
  std::vector<CBoolDirEdge*> edges = BoolItems<CBoolDirEdge>(face->m_dirEdges);
  const size_t n = edges.size();
  if (n < 2) return;
  std::vector<CBoolDirEdge*> turned;
  turned.reserve(n);
  for (size_t k = 0; k < n; ++k) {
    // Walk backwards: the edge that ended at corner i now starts there.
    CBoolDirEdge* e = edges[(n - k) % n];  // starts at corner (n-k)
    CBoolDirEdge* before = edges[(2 * n - k - 1) % n];
    turned.push_back(processor->AddDirEdge(e->StartPoint(), before->StartPoint(), e->m_u, e->m_v, before->m_edge));
  }
  face->m_dirEdges.RemoveAll();
  for (CBoolDirEdge* d : turned) face->m_dirEdges.AddTail(d);
}

// A grid over the second faces' boxes that lists, for a box, the second
// faces whose boxes may overlap it.
class BoolFaceGrid {
 public:
  explicit BoolFaceGrid(const std::vector<CBoolFace*>& faces) : m_faces(faces), m_stamp(faces.size(), 0) {
    if (faces.empty()) return;
    for (int i = 0; i < 3; ++i) {
      m_min[i] = faces[0]->m_boxMin[i];
      m_max[i] = faces[0]->m_boxMax[i];
    }
    for (const CBoolFace* f : faces)
      for (int i = 0; i < 3; ++i) {
        m_min[i] = std::min(m_min[i], f->m_boxMin[i]);
        m_max[i] = std::max(m_max[i], f->m_boxMax[i]);
      }
    bool finite = true;
    for (int i = 0; i < 3; ++i) finite = finite && std::isfinite(m_min[i]) && std::isfinite(m_max[i]);
    // The cells per axis grow with the cube root of the face count, which keeps the number of
    // cells near the number of faces: 500 faces give 7 + 1 = 8 per axis, 512 cells in all. The
    // clamp at 128 bounds the memory.
    const int side = std::clamp(static_cast<int>(std::cbrt(static_cast<double>(faces.size()))) + 1, 1, 128);
    for (int i = 0; i < 3; ++i) {
      const double extent = m_max[i] - m_min[i];
      // An axis without extent, as with a flat mesh lying in a coordinate plane, gets a single
      // cell of size 1, so that Range never divides by a zero cell size.
      m_dims[i] = finite && extent > 0 ? side : 1;
      m_cell[i] = finite && extent > 0 ? extent / m_dims[i] : 1;
    }
    m_cells.resize(static_cast<size_t>(m_dims[0]) * m_dims[1] * m_dims[2]);
    for (size_t k = 0; k < faces.size(); ++k) {
      int lo[3], hi[3];
      if (!Range(faces[k]->m_boxMin, faces[k]->m_boxMax, lo, hi) ||
          static_cast<long long>(hi[0] - lo[0] + 1) * (hi[1] - lo[1] + 1) * (hi[2] - lo[2] + 1) > 4096) {
        // A face covering more than 4096 cells would be entered in all of them, so it goes into a
        // list that each query reads in full. A block of 16 x 16 x 16 cells is still entered cell
        // by cell, one of 17 x 16 x 16 is not.
        m_everywhere.push_back(static_cast<int>(k));
        continue;
      }
      for (int x = lo[0]; x <= hi[0]; ++x)
        for (int y = lo[1]; y <= hi[1]; ++y)
          for (int z = lo[2]; z <= hi[2]; ++z) m_cells[Index(x, y, z)].push_back(static_cast<int>(k));
    }
  }

  // The candidates for the box, in list order.
  void Query(const double* boxMin, const double* boxMax, std::vector<int>& out) {
    out.clear();
    // The round number is raised before the first Take. The stamps start at 0, so in round 0 each
    // face would look as if it had been taken already.
    ++m_round;
    for (int k : m_everywhere) Take(k, out);
    int lo[3], hi[3];
    if (Range(boxMin, boxMax, lo, hi)) {
      for (int x = lo[0]; x <= hi[0]; ++x)
        for (int y = lo[1]; y <= hi[1]; ++y)
          for (int z = lo[2]; z <= hi[2]; ++z)
            for (int k : m_cells[Index(x, y, z)]) Take(k, out);
    } else {
      // A box the grid cannot place: every face is a candidate.
      for (size_t k = 0; k < m_faces.size(); ++k) Take(static_cast<int>(k), out);
    }
    // Cells deliver the faces in spatial order. Sorting the indices restores list order, and the
    // order of the pairs decides the order in which points, edges and segments are created.
    std::sort(out.begin(), out.end());
  }

 private:
  // A face can sit in several of the visited cells. Comparing its stamp with the current round
  // lets it through once per query without clearing an array each time.
  void Take(int k, std::vector<int>& out) {
    if (m_stamp[static_cast<size_t>(k)] == m_round) return;
    m_stamp[static_cast<size_t>(k)] = m_round;
    out.push_back(k);
  }
  size_t Index(int x, int y, int z) const {
    return (static_cast<size_t>(x) * m_dims[1] + y) * m_dims[2] + z;
  }
  // The cells a box covers, clamped to the grid; false for a box not finite.
  bool Range(const double* boxMin, const double* boxMax, int* lo, int* hi) const {
    // Without faces there are no cells, and Query falls through to its loop over all faces, which
    // is then empty too.
    if (m_cells.empty()) return false;
    for (int i = 0; i < 3; ++i) {
      if (!std::isfinite(boxMin[i]) || !std::isfinite(boxMax[i])) return false;
      const double a = (boxMin[i] - m_min[i]) / m_cell[i], b = (boxMax[i] - m_min[i]) / m_cell[i];
      // Clamping happens in floating point, before the conversion to int, so a box far outside
      // cannot overflow. Such a box lands in the border cells and may bring in faces it does not
      // touch; BoolBoxesOverlap in FindIntersections drops those.
      lo[i] = static_cast<int>(std::clamp(std::floor(a), 0.0, static_cast<double>(m_dims[i] - 1)));
      hi[i] = static_cast<int>(std::clamp(std::floor(b), 0.0, static_cast<double>(m_dims[i] - 1)));
      if (hi[i] < lo[i]) return false;
    }
    return true;
  }

  // Held by reference: the vector must outlive the grid and must not change while the grid is in
  // use. FindIntersections declares its vector before the grid for that reason.
  const std::vector<CBoolFace*>& m_faces;
  double m_min[3] = {0, 0, 0}, m_max[3] = {0, 0, 0}, m_cell[3] = {1, 1, 1};
  int m_dims[3] = {1, 1, 1};
  std::vector<std::vector<int>> m_cells;
  std::vector<int> m_everywhere;
  std::vector<unsigned> m_stamp;
  unsigned m_round = 0;
};

}  // namespace

// ---------------------------------------------------------------- face geometry

void CBoolFace::ClipLine(const CBoolFace* face, const double* p, const double* d, double& low, double& high,
                         CBoolDirEdge*& entry, CBoolDirEdge*& exit) {
  // The line is p + t * d. It is given to the 2-D test as the two points p and p + d, so the
  // second parameter that comes back is t itself, and it is not limited to 0..1 because the line
  // has no ends. On return low and high are the smallest and largest t at which the line meets the
  // face's edges.
  low = high = 0;
  entry = exit = nullptr;
  const double q[3] = {p[0] + d[0], p[1] + d[1], p[2] + d[2]};
  double p2[2], q2[2];
  BoolToPlane(face, p, p2);
  BoolToPlane(face, q, q2);
  bool first = true;
  for (POSITION pos = face->m_dirEdges.GetHeadPosition(); pos;) {
    auto* e = static_cast<CBoolDirEdge*>(face->m_dirEdges.GetNext(pos));
    if (!e->StartPoint() || !e->EndPoint()) continue;
    double s2[2], e2[2], params[2];
    BoolToPlane(face, e->StartPoint()->m_pos, s2);
    BoolToPlane(face, e->EndPoint()->m_pos, e2);
    int meets = 0;
    IntersectSegments2D(s2, e2, p2, q2, params, nullptr, &meets);
    // The first parameter runs along the edge, so this keeps only crossings between the edge's two
    // corners, both included. A line through a corner therefore meets two edges at about the same
    // t; in an exact tie the edge met first stays.
    if (!meets || params[0] < 0 || params[0] > 1) continue;
    const double t = params[1];
    if (first) {
      low = high = t;
      entry = exit = e;
      first = false;
    } else if (t < low) {
      low = t;
      entry = e;
    } else if (t > high) {
      high = t;
      exit = e;
    }
  }
  // The two are equal when no edge was met or when the line only touches a corner, with one t for
  // all hits. Both come back as null pointers, which IntersectPair reads as "no crossing".
  if (entry == exit) entry = exit = nullptr;
}

// Interpolates in the face's plane from its first three corners: a line from one corner through
// the point meets the opposite side at Q, the value at Q comes from that side's two ends, and the
// result lies between the corner and Q. The result stays 0, 0 for a null face, fewer than three
// edges or a degenerate triangle.
void CBoolFace::TexCoordAt(const CBoolFace* face, const double* point, float& u, float& v) {
  u = v = 0;
  if (!face || face->m_dirEdges.GetCount() < 3) return;
  CBoolDirEdge* corner[3];
  POSITION pos = face->m_dirEdges.GetHeadPosition();
  for (auto& c : corner) c = static_cast<CBoolDirEdge*>(face->m_dirEdges.GetNext(pos));
  double C[3][2], T[3][2], P[2];
  for (int i = 0; i < 3; ++i) {
    if (!corner[i]->StartPoint()) return;
    BoolToPlane(face, corner[i]->StartPoint()->m_pos, C[i]);
    T[i][0] = corner[i]->m_u;
    T[i][1] = corner[i]->m_v;
  }
  BoolToPlane(face, point, P);
  auto dist = [](const double* a, const double* b) { return std::hypot(a[0] - b[0], a[1] - b[1]); };
  // At a corner its own values are returned unchanged. This also avoids a line from a corner
  // through itself, which would have no direction.
  for (int i = 0; i < 3; ++i)
    if (dist(P, C[i]) < BoolKTiny) {
      u = static_cast<float>(T[i][0]);
      v = static_cast<float>(T[i][1]);
      return;
    }
  int best = -1;
  double bestDistance = 0, Q[2] = {0, 0};
  for (int i = 0; i < 3; ++i) {
    const double* a = C[(i + 1) % 3];
    const double* b = C[(i + 2) % 3];
    double params[2];
    int meets = 0;
    IntersectSegments2D(C[i], P, a, b, params, nullptr, &meets);
    if (!meets) continue;
    const double q[2] = {C[i][0] + params[0] * (P[0] - C[i][0]), C[i][1] + params[0] * (P[1] - C[i][1])};
    const double distance = dist(P, q);
    // Of the three corners the one whose meeting point lies nearest to P is used. For a point on a
    // side, as the ends of a cut often are, the opposite corner gives Q = P and distance 0, so
    // only that side's two ends count.
    if (best < 0 || distance < bestDistance) {
      best = i;
      bestDistance = distance;
      Q[0] = q[0];
      Q[1] = q[1];
    }
  }
  if (best < 0) return;
  const int i = best, j = (i + 1) % 3, k = (i + 2) % 3;
  const double side = dist(C[j], C[k]);
  if (side < BoolKTiny) return;
  // With Q a quarter of the way from corner j to corner k and P halfway between corner i and Q, a
  // is 0.25 and b is 0.5. The result is then 0.5 of corner i, 0.375 of corner j and 0.125 of
  // corner k.
  const double a = dist(C[j], Q) / side;
  const double TQ[2] = {T[k][0] * a + T[j][0] * (1 - a), T[k][1] * a + T[j][1] * (1 - a)};
  const double reach = dist(C[i], Q);
  if (reach < BoolKTiny) return;
  const double b = dist(P, Q) / reach;
  u = static_cast<float>(T[i][0] * b + TQ[0] * (1 - b));
  v = static_cast<float>(T[i][1] * b + TQ[1] * (1 - b));
}

// Compares edge records by pointer and in either direction. Two edges at the same position with
// separate records do not make the faces neighbours, so the sort spreads classes only where
// records are really shared.
bool CBoolFace::SharesEdge(const CBoolFace* a, const CBoolFace* b) {
  for (POSITION pa = a->m_dirEdges.GetHeadPosition(); pa;) {
    const CBoolEdge* edge = static_cast<CBoolDirEdge*>(a->m_dirEdges.GetNext(pa))->m_edge;
    for (POSITION pb = b->m_dirEdges.GetHeadPosition(); pb;)
      if (static_cast<CBoolDirEdge*>(b->m_dirEdges.GetNext(pb))->m_edge == edge) return true;
  }
  return false;
}

// ---------------------------------------------------------------- records

CBoolEdge* CMeshProcessor::NewBoolEdge(CBoolPoint* start, CBoolPoint* end) {
  auto* edge = new CBoolEdge(start, end, -1);
  edge->m_serial = ++m_serial;
  m_edges.AddTail(edge);
  // The two point addresses are put in order, so A-B and B-A give the same key. A new record is
  // made on each call, which is why one key holds a list of edges.
  const std::pair<const void*, const void*> key =
      start < end ? std::make_pair<const void*, const void*>(start, end) : std::make_pair<const void*, const void*>(end, start);
  m_edgeLookup[key].push_back(edge);
  return edge;
}

// The edge and the reversed flag are set first, because the end points and then the parameters are
// derived from them. The segment goes on two lists: the face's, for chaining, and the processor's
// m_dirEdges, which still holds it after ChainSegments has dropped it from the face. A start point
// is required when texture coordinates are in use.
CBoolSegment* CMeshProcessor::NewSegment(CBoolFace* face, CBoolEdge* edge, int reversed, CBoolDirEdge* entry,
                                         CBoolDirEdge* exit) {
  auto* s = new CBoolSegment;
  s->m_index = 0;
  s->m_edge = edge;
  s->m_reversed = reversed;
  s->m_startPoint = s->StartPoint();
  s->m_endPoint = s->EndPoint();
  s->m_entryEdge = entry;
  s->m_exitEdge = exit;
  s->m_entryParam = BoolEdgeParam(entry, s->m_startPoint);
  s->m_exitParam = BoolEdgeParam(exit, s->m_endPoint);
  if (m_texCoords) CBoolFace::TexCoordAt(face, s->m_startPoint->m_pos, s->m_u, s->m_v);
  face->m_segments.AddTail(s);
  m_dirEdges.AddTail(s);
  return s;
}

// ---------------------------------------------------------------- intersections

void CMeshProcessor::IntersectPair(CBoolFace* A, CBoolFace* B) {
  const double* nA = A->m_plane;
  const double* nB = B->m_plane;
  double d[3];
  CrossProduct(nA, nB, d);
  const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  // Parallel planes, coplanar ones included, have no single line in common and give no segment.
  // Writing the test as a negated >= also rejects a length that is not a number.
  if (!(length >= BoolKTiny)) return;
  for (double& c : d) c /= length;
  // A point on both planes is found by setting one coordinate to 0 and solving for the other two.
  // Taking the axis where the direction is largest keeps the 2 x 2 system away from a zero
  // determinant. For the planes z = 0 and x = 2 the line runs along y, so y is set to 0 and the
  // solution gives the point (2, 0, 0).
  int m = 0;
  double largest = -10;
  for (int i = 0; i < 3; ++i)
    if (std::fabs(d[i]) > largest) {
      largest = std::fabs(d[i]);
      m = i;
    }
  const int j = (m + 1) % 3, k = (j + 1) % 3;
  const double matrix[4] = {nA[j], nB[j], nA[k], nB[k]};
  const double rhs[2] = {-nA[3], -nB[3]};
  double xy[2];
  if (!Solve2x2(matrix, rhs, xy)) return;
  double p[3];
  p[m] = 0;
  p[j] = xy[0];
  p[k] = xy[1];
  double lowA, highA, lowB, highB;
  CBoolDirEdge *entryA, *exitA, *entryB, *exitB;
  CBoolFace::ClipLine(A, p, d, lowA, highA, entryA, exitA);
  if (!entryA) return;
  CBoolFace::ClipLine(B, p, d, lowB, highB, entryB, exitB);
  if (!entryB) return;
  // The segment is the overlap of the two faces' intervals on the line: 1..4 and 2..6 give 2..4.
  // Faces that merely meet at one point of the line give start = end and no segment.
  const double start = std::max(lowA, lowB), end = std::min(highA, highB);
  if (!(start < end)) return;
  const double q0[3] = {p[0] + start * d[0], p[1] + start * d[1], p[2] + start * d[2]};
  const double q1[3] = {p[0] + end * d[0], p[1] + end * d[1], p[2] + end * d[2]};
  // Both ends are looked up with the segment lists of both faces. ChainSegments compares point
  // records and not positions, so segments can only link where they hold the same CBoolPoint. If
  // both ends come back as one point, nothing is left to cut.
  CBoolPoint* P0 = MatchPoint(q0, nullptr, &A->m_segments, &B->m_segments, -1, 0, 0.0f);
  CBoolPoint* P1 = MatchPoint(q1, nullptr, &A->m_segments, &B->m_segments, -1, 0, 0.0f);
  if (!P0 || !P1 || P0 == P1) return;
  CBoolEdge* edge = NewBoolEdge(P0, P1);
  // An end is tied to a face's edge only where it lies on that face's own boundary. With A at 1..4
  // and B at 2..6 the segment is 2..4: in A it starts inside and leaves through exitA, in B it
  // enters through entryB and ends inside. Reversing the segment swaps the roles of its ends, so
  // the two edges swap as well.
  auto place = [&](CBoolFace* face, double low, double high, CBoolDirEdge* entry, CBoolDirEdge* exit, int reverse) {
    CBoolDirEdge* in = std::fabs(start - low) < BoolKTiny ? entry : nullptr;
    CBoolDirEdge* out = std::fabs(end - high) < BoolKTiny ? exit : nullptr;
    if (reverse) std::swap(in, out);
    NewSegment(face, edge, reverse ? 1 : 0, in, out);
  };
  place(A, lowA, highA, entryA, exitA, m_reverseFirst);
  place(B, lowB, highB, entryB, exitB, m_reverseSecond);
}

void CMeshProcessor::FindIntersections() {
  std::vector<CBoolFace*> first = BoolItems<CBoolFace>(m_faces1);
  std::vector<CBoolFace*> second = BoolItems<CBoolFace>(m_faces2);
  if (m_pProgress) m_pProgress->SetRange(static_cast<int>(first.size()));
  std::unique_ptr<BoolFaceGrid> grid;
  // Both ways visit the second faces in ascending index order and apply the same box test before
  // IntersectPair. The grid only shortens the list of candidates.
  if (!m_nestedScans) grid = std::make_unique<BoolFaceGrid>(second);
  std::vector<int> candidates;
  for (size_t a = 0; a < first.size(); ++a) {
    CBoolFace* A = first[a];
    if (grid) {
      grid->Query(A->m_boxMin, A->m_boxMax, candidates);
    } else {
      candidates.resize(second.size());
      for (size_t b = 0; b < second.size(); ++b) candidates[b] = static_cast<int>(b);
    }
    for (int b : candidates) {
      CBoolFace* B = second[static_cast<size_t>(b)];
      if (!BoolBoxesOverlap(A, B)) continue;
      if (m_pairLog) m_pairLog->emplace_back(static_cast<int>(a), b);
      IntersectPair(A, B);
    }
    if (m_pProgress) m_pProgress->Step();
    CheckAbort();
  }
}

// ---------------------------------------------------------------- chains

int CMeshProcessor::ChainSegments(CBoolFace* face) {
  // Marks steer this method and the walk after it: 0 is undecided, 1 a chain from boundary to
  // boundary, 2 a closed loop, 33 a bridge, -1 a dropped duplicate. The number of chains found is
  // returned, and 0 tells SplitObjectFaces to leave the face whole.
  std::vector<CBoolSegment*> segs = BoolItems<CBoolSegment>(face->m_segments);
  const size_t limit = segs.size() + 4;
  int count = 0;

  // 1. Linking: a segment starting inside follows the first free segment
  // ending at its start point.
  {
    std::unordered_map<const CBoolPoint*, std::vector<CBoolSegment*>> endingAt;
    for (CBoolSegment* t : segs)
      if (!t->m_exitEdge) endingAt[t->EndPoint()].push_back(t);
    for (CBoolSegment* s : segs) {
      if (s->m_entryEdge) continue;
      auto it = endingAt.find(s->StartPoint());
      if (it == endingAt.end()) continue;
      // The list keeps segment order, so the first candidate without a successor wins. Each
      // segment gets at most one predecessor and one successor, so chains never branch, and one
      // that begins at the boundary cannot run into a ring.
      for (CBoolSegment* t : it->second)
        if (t != s && !t->m_next) {
          t->m_next = s;
          s->m_previous = t;
          break;
        }
    }
  }

  // 2. Chains from the boundary.
  std::vector<CBoolSegment*> openEnds, openStarts;
  for (CBoolSegment* s : segs) {
    if (s->m_mark != 0 || !s->m_entryEdge || s->m_previous) continue;
    CBoolSegment* u = BoolChainEnd(s, limit);
    // The chain counts only if its last segment leaves through an edge. Otherwise that last
    // segment is kept as an open end, to be joined to a chain that starts inside.
    if (u->m_exitEdge && u->m_mark == 0) {
      ++count;
      BoolForChain(s, limit, [](CBoolSegment* t) { t->m_mark = 1; });
    } else {
      openEnds.push_back(u);
    }
  }
  // 3. Chains that end on the boundary but start inside.
  if (!openEnds.empty())
    for (CBoolSegment* s : segs) {
      if (s->m_mark != 0 || !s->m_exitEdge || s->m_next) continue;
      CBoolSegment* first = BoolChainStart(s, limit);
      if (!(first->m_entryEdge && first->m_mark == 0)) openStarts.push_back(first);
    }
  // 4. Joining the nearest open ends and starts.
  while (!openEnds.empty() && !openStarts.empty()) {
    // Each round joins the closest remaining pair and takes both out of the lists, so the loop
    // ends when either list is empty. Chains left without a partner keep mark 0 and are dropped in
    // step 8.
    size_t bu = 0, bv = 0;
    double best = -1;
    for (size_t i = 0; i < openEnds.size(); ++i)
      for (size_t k = 0; k < openStarts.size(); ++k) {
        const double distance = BoolDist3(openEnds[i]->EndPoint()->m_pos, openStarts[k]->StartPoint()->m_pos);
        if (best < 0 || distance < best) {
          best = distance;
          bu = i;
          bv = k;
        }
      }
    CBoolSegment* u = openEnds[bu];
    CBoolSegment* v = openStarts[bv];
    openEnds.erase(openEnds.begin() + static_cast<std::ptrdiff_t>(bu));
    openStarts.erase(openStarts.begin() + static_cast<std::ptrdiff_t>(bv));
    if (u->EndPoint() == v->StartPoint()) continue;
    // The gap is closed by a straight segment with no entry or exit edge, since both its ends lie
    // inside the face. After linking, the whole chain runs from boundary to boundary and is marked
    // as one.
    CBoolSegment* join = NewSegment(face, NewBoolEdge(u->EndPoint(), v->StartPoint()), 0, nullptr, nullptr);
    segs.push_back(join);
    u->m_next = join;
    join->m_previous = u;
    join->m_next = v;
    v->m_previous = join;
    ++count;
    BoolMarkWholeChain(join, 1, limit + 1);
  }

  // 5. Duplicate chains keep the shorter; opposed single-segment slivers go.
  auto chainOf = [&](CBoolSegment* s, double& length, CBoolPoint*& from, CBoolPoint*& to) {
    length = 0;
    from = s->StartPoint();
    CBoolSegment* last = s;
    BoolForChain(s, limit, [&](CBoolSegment* t) {
      length += BoolSegmentLength(t);
      last = t;
    });
    to = last->EndPoint();
  };
  for (CBoolSegment* s : segs) {
    if (!s->m_entryEdge || s->m_mark != 1) continue;
    // Best is the chain that currently stands for this pair of end points. With lengths 3 and 2
    // the longer is marked -1 and the shorter takes its place for the remaining comparisons; in a
    // tie the one held so far stays.
    CBoolSegment* best = s;
    double bestLength;
    CBoolPoint *P, *Q;
    chainOf(s, bestLength, P, Q);
    for (CBoolSegment* t : segs) {
      if (t == s || t == best || !t->m_entryEdge || t->m_mark != 1) continue;
      double length;
      CBoolPoint *from, *to;
      chainOf(t, length, from, to);
      if (from == P && to == Q) {
        if (length < bestLength) {
          BoolForChain(best, limit, [](CBoolSegment* x) { x->m_mark = -1; });
          best = t;
          bestLength = length;
        } else {
          BoolForChain(t, limit, [](CBoolSegment* x) { x->m_mark = -1; });
        }
      } else if (!best->m_next && !t->m_next && best->m_entryEdge == t->m_exitEdge && best->m_exitEdge == t->m_entryEdge &&
                 std::fabs(best->m_entryParam - t->m_exitParam) < 0.005 &&
                 std::fabs(best->m_exitParam - t->m_entryParam) < 0.005) {
        // Here each chain is a single segment and each enters through the edge by which the other
        // leaves, at nearly the same places. Parameters 0.300 and 0.304 on an edge count as the
        // same place, 0.300 and 0.306 do not. The strip between them is too thin to be a piece, so
        // both go.
        best->m_mark = -1;
        t->m_mark = -1;
        break;
      }
    }
  }

  // 6. Closed loops inside the face.
  std::vector<CBoolSegment*> loops;
  for (CBoolSegment* s : segs) {
    if (s->m_mark != 0 || !s->m_previous || s->m_entryEdge) continue;
    bool closed = false;
    size_t n = 0;
    // Following m_next must lead back to s itself. An open chain inside the face runs out instead,
    // keeps mark 0 and is dropped in step 8.
    for (CBoolSegment* t = s->m_next; t && n <= limit; t = t->m_next, ++n)
      if (t == s) {
        closed = true;
        break;
      }
    if (!closed) continue;
    ++count;
    size_t k = 0;
    CBoolSegment* t = s;
    // Marking all members at once keeps the outer loop from finding the same loop again from
    // another segment and counting it twice.
    do {
      t->m_mark = 2;
      t = t->m_next;
    } while (t && t != s && ++k <= limit);
    loops.push_back(s);
  }

  // 7. Each loop is bridged to the face's boundary: from the loop's vertex
  // nearest to a corner, to that corner. (A bridge ending inside a boundary
  // edge would split that edge here but not in the neighbour that shares
  // it, leaving the surface open.)
  std::vector<CBoolDirEdge*> boundary = BoolItems<CBoolDirEdge>(face->m_dirEdges);
  for (CBoolSegment* loop : loops) {
    CBoolSegment* winner = nullptr;
    CBoolDirEdge* winnerEdge = nullptr;
    double best = -1;
    size_t k = 0;
    CBoolSegment* v = loop;
    do {
      double S[2];
      BoolToPlane(face, v->StartPoint()->m_pos, S);
      for (CBoolDirEdge* e : boundary) {
        double E0[2];
        BoolToPlane(face, e->StartPoint()->m_pos, E0);
        // The sum of the two coordinate differences is used, not the straight distance: offsets of
        // 3 and 4 count as 7. It only ranks candidates, and the first of equal ones stays.
        const double distance = std::fabs(S[0] - E0[0]) + std::fabs(S[1] - E0[1]);
        if (best < 0 || distance < best) {
          best = distance;
          winner = v;
          winnerEdge = e;
        }
      }
      v = v->m_next;
    } while (v && v != loop && ++k <= limit);
    if (!winner || !winner->m_previous) continue;
    // The predecessor must be saved here, because linking the bridge below overwrites
    // winner->m_previous.
    CBoolSegment* w = winner->m_previous;
    CBoolPoint* Fp = winnerEdge->StartPoint();
    CBoolPoint* V = winner->StartPoint();
    if (!Fp || Fp == V) continue;
    // One edge record carries two opposite segments, so SplitFace can recognise and cancel the two
    // sides. The order becomes corner to loop, round the loop, back to the corner. Both ends lie
    // on winnerEdge at parameter 0, so the walk can treat the loop like a chain from the boundary.
    CBoolEdge* edge = NewBoolEdge(Fp, V);
    CBoolSegment* in = NewSegment(face, edge, 0, winnerEdge, nullptr);
    CBoolSegment* out = NewSegment(face, edge, 1, nullptr, winnerEdge);
    // 33 is 1 + 32. The 1 keeps the segment in step 8; the 32 stops SplitFaceWalk from storing a
    // resume point at a bridge.
    in->m_mark = out->m_mark = 33;
    in->m_next = winner;
    winner->m_previous = in;
    out->m_previous = w;
    w->m_next = out;
    segs.push_back(in);
    segs.push_back(out);
  }

  // 8. Only the kept segments stay in the face's list.
  face->m_segments.RemoveAll();
  for (CBoolSegment* s : segs)
    if (s->m_mark >= 1) face->m_segments.AddTail(s);
  return count;
}

// ---------------------------------------------------------------- split

CBoolPoint* CMeshProcessor::AddPieceEdge(CBoolPoint* from, CBoolPoint* to, CBoolFace*& piece, CBoolFace* face,
                                         int close) {
  // Returns the point where the walk now stands, or null once the piece has closed. The piece is
  // created only with its first real edge, so a step from a point to itself adds nothing and
  // starts nothing.
  if (!from || !to) return nullptr;
  if (from == to) return to;
  if (!piece) {
    piece = new CBoolFace;
    m_resultFaces.AddTail(piece);
    m_pPieceStart = from;
    piece->m_flags = m_currentMembership & kBoolMembershipMask;
    piece->SetFaceClass(m_newPieceClass);
    // A piece lies in the plane of its source face. Copying plane and frame avoids recomputing
    // them from corners that may be almost in line.
    std::memcpy(piece->m_plane, face->m_plane, sizeof(piece->m_plane));
    std::memcpy(piece->m_planeFrame, face->m_planeFrame, sizeof(piece->m_planeFrame));
  }
  float u = 0, v = 0;
  if (m_texCoords) CBoolFace::TexCoordAt(face, from->m_pos, u, v);
  piece->AddDirEdge(AddDirEdge(from, to, u, v, nullptr), nullptr, 0);
  // Reaching the start point closes the piece only if the caller allows it. Inside a chain just
  // the last segment may close, so a chain that passes the start point halfway is not broken off
  // there.
  if (to == m_pPieceStart && close) {
    m_pPieceStart = nullptr;
    piece = nullptr;
    return nullptr;
  }
  return to;
}

void CMeshProcessor::SplitFace(CBoolFace* face) {
  // The tail is remembered before the walk, so that only the pieces this face adds are cleaned. A
  // null tail means the list was empty, and then cleaning begins at its head.
  POSITION firstNew = m_resultFaces.GetTailPosition();
  SplitFaceWalk(face);
  // A piece closed through a bridge and back holds both sides of it in a
  // row: the two cancel.
  POSITION pos = firstNew;
  if (pos) m_resultFaces.GetNext(pos);
  else pos = m_resultFaces.GetHeadPosition();
  while (pos) {
    auto* piece = static_cast<CBoolFace*>(m_resultFaces.GetNext(pos));
    std::vector<CBoolDirEdge*> edges = BoolItems<CBoolDirEdge>(piece->m_dirEdges);
    std::vector<CBoolDirEdge*> kept;
    for (CBoolDirEdge* e : edges) {
      // Works like a stack: removing a pair exposes the edge before it, so nested pairs vanish
      // too. The edges a, b, b reversed, c become a, c.
      if (!kept.empty() && kept.back()->m_edge == e->m_edge && kept.back()->m_reversed != e->m_reversed) kept.pop_back();
      else kept.push_back(e);
    }
    size_t front = 0;
    // The edge list is circular, so a pair can also be split between its two ends: bridge, x, y,
    // z, bridge reversed becomes x, y, z.
    while (kept.size() - front >= 2 && kept[front]->m_edge == kept.back()->m_edge &&
           kept[front]->m_reversed != kept.back()->m_reversed) {
      ++front;
      kept.pop_back();
    }
    if (front == 0 && kept.size() == edges.size()) continue;
    piece->m_dirEdges.RemoveAll();
    for (size_t k = front; k < kept.size(); ++k) piece->m_dirEdges.AddTail(kept[k]);
    // What is left of a piece that was only a bridge is no face.
    if (piece->m_dirEdges.GetCount() < 3) piece->SetFaceClass(2);
  }
}

void CMeshProcessor::SplitFaceWalk(CBoolFace* face) {
  // Take a triangle A, B, C with a chain from P on A-B to Q on B-C. The walk goes A, P, Q, C, A
  // and closes a piece of class 1, having stored P. It resumes at P, goes to B and Q, follows the
  // chain backwards to P and closes the second piece, now of class 2.
  std::vector<CBoolDirEdge*> edges = BoolItems<CBoolDirEdge>(face->m_dirEdges);
  std::vector<CBoolSegment*> segs = BoolItems<CBoolSegment>(face->m_segments);
  if (edges.empty()) return;
  const size_t limit = segs.size() + 4;
  auto indexOf = [&](const CBoolDirEdge* e) -> size_t {
    for (size_t i = 0; i < edges.size(); ++i)
      if (edges[i] == e) return i;
    return edges.size();
  };
  // The walk's position is edge ei and parameter t on it, with current as the point where the next
  // edge starts. All three must change together.
  size_t ei = 0;
  double t = 0;
  CBoolPoint* current = edges[0]->StartPoint();
  CBoolFace* piece = nullptr;
  m_pPieceStart = nullptr;
  CBoolSegment* lastFollowed = nullptr;
  std::vector<CBoolResumePoint> stack;
  // Each turn adds an edge or moves on; a walk this long has lost its way.
  size_t budget = 64 * (segs.size() + edges.size()) + 256;
  // Begins a new piece at the last stored point whose edge still belongs to this face; false means
  // nothing is left to walk. Clearing lastFollowed makes all chains eligible again, subject to
  // their marks.
  auto resume = [&]() -> bool {
    piece = nullptr;
    m_pPieceStart = nullptr;
    lastFollowed = nullptr;
    while (!stack.empty()) {
      CBoolResumePoint r = stack.back();
      stack.pop_back();
      const size_t at = indexOf(r.m_edge);
      if (at >= edges.size() || !r.m_point) continue;
      ei = at;
      t = r.m_param;
      current = r.m_point;
      return true;
    }
    return false;
  };
  while (budget-- > 0) {
    if (!current && !resume()) break;
    CBoolDirEdge* e = edges[ei];
    CBoolSegment* winner = nullptr;
    bool forwards = true;
    double best = 2;
    // Looks for the next chain end on this edge at or after t. Bit 8 means already walked forwards
    // and bit 16 backwards, so a chain is not taken twice in the same direction. The slack of 5e-8
    // finds a chain that sits exactly at t, and best starts at 2, above the parameters of points
    // on the edge.
    for (CBoolSegment* s : segs) {
      if (s == lastFollowed) continue;
      if (s->m_entryEdge == e && t - 5e-8 < s->m_entryParam && s->m_entryParam < best && !(s->m_mark & 8)) {
        winner = s;
        forwards = true;
        best = s->m_entryParam;
      }
      if (s->m_exitEdge == e && t - 5e-8 < s->m_exitParam && s->m_exitParam < best && !(s->m_mark & 16)) {
        winner = s;
        forwards = false;
        best = s->m_exitParam;
      }
    }
    if (winner) {
      double uvec[3] = {e->StartPoint()->m_pos[0] - e->EndPoint()->m_pos[0],
                        e->StartPoint()->m_pos[1] - e->EndPoint()->m_pos[1],
                        e->StartPoint()->m_pos[2] - e->EndPoint()->m_pos[2]};
      NormalizeVector(3, uvec);
      // Several chains can meet the edge at the same place. The vector points back along the edge,
      // so the highest score is the sharpest turn back: on an edge along +x, a chain going to
      // (-0.7, 0.7) scores 0.7 and beats one going straight up, which scores 0.
      double score = -10000;
      for (CBoolSegment* s : segs) {
        auto unitDot = [&](const double* from, const double* to) {
          double w[3] = {to[0] - from[0], to[1] - from[1], to[2] - from[2]};
          NormalizeVector(3, w);
          return w[0] * uvec[0] + w[1] * uvec[1] + w[2] * uvec[2];
        };
        if (s->m_entryEdge == e && !(s->m_mark & 8) && std::fabs(s->m_entryParam - best) < 3e-7) {
          const double value = unitDot(s->StartPoint()->m_pos, s->EndPoint()->m_pos);
          if (value > score) {
            score = value;
            winner = s;
            forwards = true;
          }
        }
        if (s->m_exitEdge == e && !(s->m_mark & 16) && std::fabs(s->m_exitParam - best) < 3e-7) {
          const double value = unitDot(s->EndPoint()->m_pos, s->StartPoint()->m_pos);
          if (value > score) {
            score = value;
            winner = s;
            forwards = false;
          }
        }
      }
      if (winner == lastFollowed) {
        // The tie search does not skip the chain just walked, and taking it would go straight
        // back. Moving t by 1e-7 puts that place 5e-8 beyond the slack, so the next turn looks
        // further along the edge.
        t += 1e-7;
        continue;
      }
      CBoolSegment* last = winner;
      if (forwards) {
        // The first time a chain is used, its place on the edge is stored, because the area on its
        // other side still has to be walked. On the second use, in the other direction, one of the
        // bits is already set.
        if (!(winner->m_mark & (8 | 16 | 32))) stack.push_back({winner->StartPoint(), best, e});
        current = AddPieceEdge(current, winner->StartPoint(), piece, face, 0);
        size_t n = 0;
        for (CBoolSegment* s = winner; s && n <= limit; s = s->m_next, ++n) {
          current = AddPieceEdge(current, s->EndPoint(), piece, face, s->m_next == nullptr);
          s->m_mark |= 8;
          last = s;
          if (!s->m_next || s->m_next == winner) break;
        }
        lastFollowed = last;
        // The piece goes on along the boundary from the place where the chain leaves the face.
        ei = indexOf(last->m_exitEdge);
        t = last->m_exitParam;
      } else {
        if (!(winner->m_mark & (8 | 16 | 32))) stack.push_back({winner->EndPoint(), best, e});
        // The piece walked backwards is dropped, also when it only begins here.
        m_newPieceClass = 2;
        current = AddPieceEdge(current, winner->EndPoint(), piece, face, 0);
        if (piece) piece->SetFaceClass(2);
        size_t n = 0;
        for (CBoolSegment* s = winner; s && n <= limit; s = s->m_previous, ++n) {
          current = AddPieceEdge(current, s->StartPoint(), piece, face, s->m_previous == nullptr);
          s->m_mark |= 16;
          last = s;
          if (!s->m_previous || s->m_previous == winner) break;
        }
        m_newPieceClass = 1;
        lastFollowed = last;
        ei = indexOf(last->m_entryEdge);
        t = last->m_entryParam;
      }
      // A chain that ends inside the face leaves the walk nowhere to go on.
      if (ei >= edges.size()) current = nullptr;
      continue;
    }
    lastFollowed = nullptr;
    // With no chain ahead on this edge, the piece takes the rest of the edge up to its corner. If
    // that closes the piece, current is null and the next turn resumes from the stack.
    current = AddPieceEdge(current, e->EndPoint(), piece, face, 1);
    if (current) {
      // The walk does not wrap past the last edge. The first piece starts at the first corner and
      // closes on coming back to it.
      if (ei + 1 >= edges.size()) break;
      ++ei;
      t = 0;
    }
  }
  m_pPieceStart = nullptr;
}

int CMeshProcessor::SplitObjectFaces(CObList& list, int membership) {
  // AddPieceEdge reads this when it creates a piece, so it must be set before any face of the list
  // is split.
  m_currentMembership = membership;
  int total = 0;
  for (CBoolFace* face : BoolItems<CBoolFace>(list)) {
    const int n = ChainSegments(face);
    total += n;
    if (n == 0) {
      // An uncut face moves as it is from the object's list to the result with class 0, to be
      // decided by its neighbours. A cut face stays in the object's list, and only its pieces go
      // to the result.
      POSITION pos = list.Find(face);
      if (pos) list.RemoveAt(pos);
      m_resultFaces.AddTail(face);
      face->m_flags = (face->m_flags & ~kBoolMembershipMask) | (membership & kBoolMembershipMask);
      face->SetFaceClass(0);
    } else {
      SplitFace(face);
    }
    if (m_pProgress) m_pProgress->Step();
    CheckAbort();
  }
  return total;
}

// ---------------------------------------------------------------- sorting

void CMeshProcessor::SortFacesNested() {
  std::vector<CBoolFace*> faces = BoolItems<CBoolFace>(m_resultFaces);
  // A class set in one pass is visible to later faces of the same pass. Each pass that changes
  // something classifies at least one face, so the bound on the number of passes is not what
  // normally ends the loop.
  for (size_t pass = 0; pass <= faces.size(); ++pass) {
    if (m_pProgress) m_pProgress->SetRange(static_cast<int>(faces.size()));
    bool changed = false;
    for (CBoolFace* f : faces) {
      if (f->FaceClass() == 0) {
        int found = 0;
        for (int c = 1; c <= 2 && !found; ++c)
          for (CBoolFace* g : faces)
            if (g->FaceClass() == c && CBoolFace::SharesEdge(f, g)) {
              found = c;
              break;
            }
        if (found) {
          f->SetFaceClass(found);
          changed = true;
        }
      }
      if (m_pProgress) m_pProgress->Step();
    }
    CheckAbort();
    if (!changed) break;
  }
}

// The classes start from the pieces of cut faces, 1 for kept and 2 for dropped, and spread across
// shared edge records to faces of class 0. At the end only class 1 survives; class 2 and faces
// that no class ever reached are deleted.
void CMeshProcessor::SortFaces() {
  if (m_nestedScans) {
    SortFacesNested();
  } else {
    std::vector<CBoolFace*> faces = BoolItems<CBoolFace>(m_resultFaces);
    const size_t n = faces.size();
    std::unordered_map<const CBoolEdge*, std::vector<std::uint32_t>> holders;
    holders.reserve(n * 2);
    for (size_t i = 0; i < n; ++i)
      for (POSITION pos = faces[i]->m_dirEdges.GetHeadPosition(); pos;) {
        auto& list = holders[static_cast<CBoolDirEdge*>(faces[i]->m_dirEdges.GetNext(pos))->m_edge];
        // Faces are entered in ascending order, so comparing with the last entry is enough to list
        // a face once, even if it uses the same edge twice.
        if (list.empty() || list.back() != i) list.push_back(static_cast<std::uint32_t>(i));
      }
    // Neighbours of each face (sharing an edge record), each once.
    std::vector<std::vector<std::uint32_t>> neighbours(n);
    for (auto& [edge, list] : holders)
      for (std::uint32_t a : list)
        for (std::uint32_t b : list)
          if (a != b) neighbours[a].push_back(b);
    for (auto& list : neighbours) {
      std::sort(list.begin(), list.end());
      list.erase(std::unique(list.begin(), list.end()), list.end());
    }
    // A face is visited in a pass (in list order) when a neighbour got its
    // class before it: earlier in the same pass, or in the pass before.
    auto classOf = [&](std::uint32_t i) {
      int found = 0;
      for (std::uint32_t g : neighbours[i]) {
        const int c = faces[g]->FaceClass();
        // A neighbour of class 1 wins over one of class 2 whatever their order, as in
        // SortFacesNested, where class 1 is searched first.
        if (c == 1) return 1;
        if (c == 2) found = 2;
      }
      return found;
    };
    std::vector<std::uint32_t> next;
    for (std::uint32_t i = 0; i < n; ++i)
      if (faces[i]->FaceClass() == 0) next.push_back(i);
    std::vector<char> queued(n, 0);
    while (!next.empty()) {
      // The queue hands out the smallest index first, which is list order. The result depends on
      // that order wherever a face has neighbours of both classes.
      std::priority_queue<std::uint32_t, std::vector<std::uint32_t>, std::greater<>> pass;
      for (std::uint32_t i : next)
        if (!queued[i]) {
          queued[i] = 1;
          pass.push(i);
        }
      next.clear();
      if (m_pProgress) m_pProgress->SetRange(static_cast<int>(pass.size()));
      while (!pass.empty()) {
        const std::uint32_t i = pass.top();
        pass.pop();
        queued[i] = 0;
        if (m_pProgress) m_pProgress->Step();
        if (faces[i]->FaceClass() != 0) continue;
        const int c = classOf(i);
        if (!c) continue;
        faces[i]->SetFaceClass(c);
        for (std::uint32_t g : neighbours[i]) {
          if (faces[g]->FaceClass() != 0) continue;
          // A face further down the list is still to come in this pass, one further up has already
          // had its turn. If face 5 gets its class, neighbour 8 is tried in this pass and
          // neighbour 3 in the next.
          if (g > i) {
            if (!queued[g]) {
              queued[g] = 1;
              pass.push(g);
            }
          } else {
            next.push_back(g);
          }
        }
      }
      CheckAbort();
    }
  }
  // Survivors are collected first, because after the deletions the list still holds pointers to
  // freed faces until it is emptied.
  std::vector<CBoolFace*> kept;
  for (CBoolFace* f : BoolItems<CBoolFace>(m_resultFaces)) {
    if (f->FaceClass() == 1) kept.push_back(f);
    else delete f;
  }
  m_resultFaces.RemoveAll();
  for (CBoolFace* f : kept) m_resultFaces.AddTail(f);
}

// ---------------------------------------------------------------- the operation

namespace {

// The face set as triangles: itself when every face has three corners, else
// a triangulated copy (owned by the caller).
CFaces* BoolTrianglesOf(CFaces* faces, std::unique_ptr<CFaces>& holder) {
  // A negative index ends a face. The indices 0 1 2 -1 give a run of 3 and count as a triangle; 0
  // 1 2 3 -1 reaches 4 and asks for a copy. The holder must live until the copy has been loaded.
  int run = 0;
  bool larger = false;
  for (int k = 0; k < faces->m_coordIndexCount && faces->m_coordIndex; ++k) {
    if (faces->m_coordIndex[k] >= 0) {
      if (++run > 3) larger = true;
    } else {
      run = 0;
    }
  }
  if (!larger) return faces;
  // The copy sits under the same Shape, whose texture transform applies.
  holder = std::make_unique<CFaces>(faces, faces->GetParent(), 0);
  holder->Triangulate(0);
  return holder.get();
}

}  // namespace

int CMeshProcessor::BooleanOperation(CFaces* first, CFaces* second, int code, int mode) {
  if (!first || !second || first == second) return 1;
  double M1[12], M2[12], jitter[12], M1j[12];
  GetNodeWorldMatrix(first, M1, true, nullptr);
  GetNodeWorldMatrix(second, M2, true, nullptr);
  // The first mesh is turned by a tiny angle about a random axis, since faces that are exactly
  // parallel yield no segments in IntersectPair. The same matrix M1j is used for loading and for
  // writing back. A random vector too short to normalise is replaced by the x axis.
  double axis[3] = {PseudoRandom() - 0.5, PseudoRandom() - 0.5, PseudoRandom() - 0.5};
  if (NormalizeVector(3, axis) < 1e-12) axis[0] = 1, axis[1] = axis[2] = 0;
  AxisAngleToMatrix(axis, 0.005, jitter);
  MultiplyMatrices(M1, jitter, M1j);

  m_booleanMode = 1;
  m_operation = code;
  // Code 0 turns the second mesh, code 2 turns both, other codes turn neither. Exactly one of the
  // two reverse flags is set, so the two segments of one cut always run in opposite directions.
  const int flipFirst = code == 2 ? 1 : 0;
  const int flipSecond = code == 0 || code == 2 ? 1 : 0;
  m_reverseFirst = code == 0 ? 0 : 1;
  m_reverseSecond = code == 0 ? 1 : 0;
  // The flags decide which face set a piece is written to. In mode 1 both meshes carry the first
  // flag and in mode 2 both carry the second, so all pieces go into one target; otherwise each
  // mesh keeps its own.
  const int flagFirst = mode == 2 ? kBoolSecondResult : kBoolFirstResult;
  const int flagSecond = mode == 1 ? kBoolFirstResult : kBoolSecondResult;

  // The faces are read as triangles wound counter-clockwise: a face set of
  // the other winding is read turned.
  std::unique_ptr<CFaces> triangulated1, triangulated2;
  CFaces* load1 = BoolTrianglesOf(first, triangulated1);
  CFaces* load2 = BoolTrianglesOf(second, triangulated2);
  const int shapeFlip1 = first->m_ccw ? 0 : 1, shapeFlip2 = second->m_ccw ? 0 : 1;
  // The turn for the operation and the one for a clockwise face set cancel out: with code 2 and
  // m_ccw off, 1 ^ 1 = 0 and the faces are read as stored.
  LoadFaceSet(load1, m_faces1, M1j, flipFirst ^ shapeFlip1, flagFirst, 0);
  LoadFaceSet(load2, m_faces2, M2, flipSecond ^ shapeFlip2, flagSecond, 0);

  int countA = 0, countB = 0;
  m_pProgress = new CProgressDlg("Boolean Operation");
  try {
    m_pProgress->SetStage("Preparing Faces");
    PrepareFaces(m_faces1);
    PrepareFaces(m_faces2);
    m_pProgress->SetStage("Finding Intersections");
    FindIntersections();
    m_pProgress->SetRange(static_cast<int>(m_faces1.GetCount() + m_faces2.GetCount()));
    countA = SplitObjectFaces(m_faces1, flagFirst);
    countB = SplitObjectFaces(m_faces2, flagSecond);
    // Both meshes must have been cut. If either has no chain, nothing is sorted and the method
    // returns below before a face set is touched.
    if (countA >= 1 && countB >= 1) {
      m_pProgress->SetStage("Sorting Faces");
      SortFaces();
    }
  } catch (int) {
    // An int thrown in any of the stages ends up here. Zero counts send it through the same early
    // return, after the progress window has been closed.
    countA = countB = 0;
  }
  m_pProgress->DestroyWindow();
  m_pProgress = nullptr;
  if (countA < 1 || countB < 1) return 1;

  CShape* shape1 = static_cast<CShape*>(first->GetParent() ? first->GetParent()->AsShape() : nullptr);
  CShape* shape2 = static_cast<CShape*>(second->GetParent() ? second->GetParent()->AsShape() : nullptr);
  if (shape1) shape1->m_bDisplayListStale = 1;
  if (shape2) shape2->m_bDisplayListStale = 1;
  CVrmlDoc* doc = m_pDocument;
  auto output = [&](CFaces* target, CShape* shape, const double* matrix, int flag) {
    // The two RecordNodeEdit calls enclose the whole change, and both are skipped when the shape
    // is already the document's current node.
    const bool bracket = doc && shape && doc->m_pCurrentNode != shape;
    if (bracket) doc->RecordNodeEdit(nullptr, shape);
    FinishFaces(m_resultFaces, 1, flag);
    // Written faces wind counter-clockwise; a face set read turned is written turned.
    if (!target->m_ccw)
      for (CBoolFace* f : BoolItems<CBoolFace>(m_resultFaces))
        if (f->m_flags & flag & kBoolMembershipMask) BoolReverseFace(this, f);
    WriteFaceSet(m_resultFaces, target, matrix, flag, nullptr, 0, nullptr);
    // Toggled only after the faces have been turned and written, because the test above needs the
    // old value. For code 2 both meshes were read turned, and the flag changes to match.
    target->m_ccw = target->m_ccw ^ (code == 2 ? 1 : 0);
    target->Triangulate(0);
    target->m_meshStale = 1;
    target->SetModified(1);
    if (shape) shape->InvalidateCaches();
    if (bracket) doc->RecordNodeEdit(shape, nullptr);
  };
  auto removeShape = [&](CShape* gone, CShape* kept) {
    if (!doc || !gone) return;
    // References to the vanishing shape are moved to the surviving one before the node is deleted,
    // so they do not go with it.
    if (kept) doc->ReplaceReferencesWithUndo(gone, kept);
    doc->DeleteNode(gone, true, true, 15);
  };
  if (mode == 1) {
    output(first, shape1, M1j, kBoolFirstResult);
    removeShape(shape2, shape1);
  } else if (mode == 2) {
    output(second, shape2, M2, kBoolSecondResult);
    removeShape(shape1, shape2);
  } else {
    // Both targets are filled from the same result list, each picking its faces by flag and using
    // the matrix its mesh was loaded with.
    output(second, shape2, M2, kBoolSecondResult);
    output(first, shape1, M1j, kBoolFirstResult);
  }
  return 1;
}
