/*
 * Refines triangle meshes, splitting each triangle into four per level, and holds the operations
 * that fill and edit render records. SubdivideMesh checks and copies the mesh, then runs
 * SubdivisionStep once per level. A step builds an edge table, orders the edges around each point,
 * places one new point per edge and writes the new triangles. Old points keep their positions.
 * With a record, the last step also writes render data from that step's edge table; without one,
 * the refined mesh replaces the face set's own.
 */
#include "studio/scene/face_subdivision.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <unordered_set>

#include "studio/scene/mesh_geometry.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// One edge of the refinement step: end points, left face (the edge runs
// first to second in it), right face (-1 when none), the new point, and the
// texture state (-1 undecided, -2 not shared, else the shared coordinate).
struct Edge {
  // The new point is numbered after the old ones, V + e for edge e, and stays -1 until
  // SubdivisionStep sets it.
  std::int32_t a, b, left, right, point, tex;
};

// The edge table with the incident lists (at most kMaxVertexEdges a vertex)
// and the edge of every triangle corner (corner i: corner i to corner i + 1).
struct EdgeTable {
  std::vector<Edge> edges;
  // One block of kMaxVertexEdges slots per vertex, of which the first count[v] are in use. A
  // vertex with more edges does not list the rest, so an edge may be missing from an end point's
  // list.
  std::vector<std::int32_t> incident;
  std::vector<std::uint8_t> count;
  std::vector<std::int32_t> cornerEdges;

  std::int32_t* List(int v) { return incident.data() + static_cast<std::size_t>(v) * kMaxVertexEdges; }
  // The edge must touch v: for any other vertex this returns a without notice.
  int Other(int e, int v) const { return edges[e].a == v ? edges[e].b : edges[e].a; }
  // The face in which the edge leaves v, and the one in which it comes in.
  int OutFace(int e, int v) const { return edges[e].a == v ? edges[e].left : edges[e].right; }
  int InFace(int e, int v) const { return edges[e].a == v ? edges[e].right : edges[e].left; }
  int RingPosition(int v, int e) {
    const std::int32_t* list = List(v);
    for (int j = 0; j < count[v]; ++j)
      if (list[j] == e) return j;
    return -1;
  }
};

// Fills the table triangle by triangle, so an edge's left face is the first that uses it.
// Afterwards each corner has an edge, even where the lists of both end points were full.
void BuildEdgeTable(const SubdivisionMesh& mesh, int V, int T, EdgeTable& table) {
  table.edges.clear();
  table.edges.reserve(static_cast<std::size_t>(3) * T);
  table.incident.assign(static_cast<std::size_t>(V) * kMaxVertexEdges, -1);
  table.count.assign(static_cast<std::size_t>(V), 0);
  table.cornerEdges.assign(static_cast<std::size_t>(3) * T, -1);
  for (int t = 0; t < T; ++t) {
    const std::int32_t* c = mesh.index.data() + 4 * static_cast<std::size_t>(t);
    for (int i = 0; i < 3; ++i) {
      const int a = c[i], b = c[(i + 1) % 3];
      int found = -1;
      // The same edge met in the opposite direction by an earlier face.
      for (int v : {a, b}) {
        const std::int32_t* list = table.List(v);
        for (int k = 0; k < table.count[v] && found < 0; ++k) {
          const Edge& e = table.edges[list[k]];
          // Only an edge run the other way and still without a right face is joined. A third face
          // on the edge, or a neighbour wound the wrong way, therefore starts an edge of its own
          // between the same points.
          if (e.a == b && e.b == a && e.right < 0) found = list[k];
        }
        if (found >= 0) break;
      }
      if (found >= 0) {
        table.edges[found].right = t;
      } else {
        found = static_cast<int>(table.edges.size());
        table.edges.push_back({a, b, t, -1, -1, -1});
      }
      for (int v : {a, b}) {
        // A found edge is normally listed already and must not be entered twice. When the list is
        // full the edge is left out, and NewEdgePoint has to cope with that.
        if (table.RingPosition(v, found) >= 0 || table.count[v] >= kMaxVertexEdges) continue;
        table.List(v)[table.count[v]++] = found;
      }
      table.cornerEdges[3 * static_cast<std::size_t>(t) + i] = found;
    }
  }
}

int CornerOf(const std::int32_t* triangle, int v) {
  for (int j = 0; j < 3; ++j)
    if (triangle[j] == v) return j;
  return -1;
}

// Puts the incident edges of v in order around it (counter-clockwise seen
// from the side the faces face): face to face across the shared edges, on
// from the first edge the other way at a border, unreached edges last.
// False when a face does not hold the edge the walk came by.
bool OrderRing(EdgeTable& table, const SubdivisionMesh& mesh, int v) {
  // Fewer than two edges have no order to establish.
  const int k = table.count[v];
  if (k < 2) return true;
  std::int32_t* list = table.List(v);
  std::int32_t forward[kMaxVertexEdges], backward[kMaxVertexEdges];
  int nf = 0, nb = 0;
  // One bit per position in the list, with bit 0 set for the starting edge. The mask has 32 bits,
  // so kMaxVertexEdges must not exceed 32.
  std::uint32_t used = 1;
  const int start = list[0];
  forward[nf++] = start;
  bool closed = false;
  for (int cur = start;;) {
    const int f = table.OutFace(cur, v);
    if (f < 0) break;
    const std::int32_t* tri = mesh.index.data() + 4 * static_cast<std::size_t>(f);
    const int j = CornerOf(tri, v);
    if (j < 0 || table.cornerEdges[3 * static_cast<std::size_t>(f) + j] != cur) return false;
    // The edge at corner j leaves v and the one two corners on comes back to it. In a triangle (v,
    // a, b) the walk passes from edge v-a to edge b-v, a counter-clockwise step.
    const int next = table.cornerEdges[3 * static_cast<std::size_t>(f) + (j + 2) % 3];
    if (next == start) {
      closed = true;
      break;
    }
    const int p = table.RingPosition(v, next);
    // Stops at an edge that the full list left out or that was already visited, which keeps the
    // walk from circling for ever on tangled meshes.
    if (p < 0 || ((used >> p) & 1u)) break;
    used |= 1u << p;
    forward[nf++] = next;
    cur = next;
  }
  if (!closed) {
    // The forward walk met a gap, so the rest is sought from the starting edge in the other
    // direction, using the incoming face at each step.
    for (int cur = start;;) {
      const int g = table.InFace(cur, v);
      if (g < 0) break;
      const std::int32_t* tri = mesh.index.data() + 4 * static_cast<std::size_t>(g);
      const int j = CornerOf(tri, v);
      if (j < 0 || table.cornerEdges[3 * static_cast<std::size_t>(g) + (j + 2) % 3] != cur) return false;
      const int previous = table.cornerEdges[3 * static_cast<std::size_t>(g) + j];
      const int p = table.RingPosition(v, previous);
      if (p < 0 || ((used >> p) & 1u)) break;
      used |= 1u << p;
      backward[nb++] = previous;
      cur = previous;
    }
  }
  std::int32_t ordered[kMaxVertexEdges];
  int n = 0;
  // These edges were gathered clockwise. Putting them reversed before the forward ones gives one
  // counter-clockwise run from border to border.
  for (int i = nb - 1; i >= 0; --i) ordered[n++] = backward[i];
  for (int i = 0; i < nf; ++i) ordered[n++] = forward[i];
  // Each edge reached set exactly one bit, so together with the unset ones exactly k entries are
  // written.
  for (int j = 0; j < k; ++j)
    if (!((used >> j) & 1u)) ordered[n++] = list[j];
  std::memcpy(list, ordered, sizeof(std::int32_t) * static_cast<std::size_t>(k));
  return true;
}

void AddScaled(double* out, const double* p, double s) {
  out[0] += s * p[0];
  out[1] += s * p[1];
  out[2] += s * p[2];
}

// The valence rule of one end point v (valence not 6) for edge e; false when
// the edge is not in v's ring or v has fewer than two edges.
bool EndPointRule(EdgeTable& table, const double* P, int v, int e, double* out) {
  // The weights go by distance round the ring from e, so OrderRing must have run for v. In each
  // case they add up to 1/4, which with 3/4 for v makes 1; for k = 5 the edge's own neighbour gets
  // (0.25 + 1 + 0.5) / 5 = 0.35.
  const int k = table.count[v];
  const int pos = table.RingPosition(v, e);
  if (k < 2 || pos < 0) return false;
  const std::int32_t* ring = table.List(v);
  out[0] = out[1] = out[2] = 0;
  AddScaled(out, P + 3 * static_cast<std::size_t>(v), 0.75);
  for (int j = 0; j < k; ++j) {
    double s;
    if (k == 2)
      s = 1.0 / 8;
    else if (k == 3)
      s = j == 0 ? 5.0 / 12 : -1.0 / 12;
    else if (k == 4)
      s = j == 0 ? 3.0 / 8 : j == 2 ? -1.0 / 8 : 0.0;
    else
      s = (0.25 + std::cos(2 * kPi * j / k) + 0.5 * std::cos(4 * kPi * j / k)) / k;
    // Step j = 0 is the other end of e itself, and the index wraps round the ring.
    const int n = table.Other(ring[(pos + j) % k], v);
    AddScaled(out, P + 3 * static_cast<std::size_t>(n), s);
  }
  return true;
}

// The number of edges at the two end points picks the rule. Six at both gives the regular weights;
// otherwise each end with another number contributes its own rule. Border points have no separate
// treatment, they are judged by their edge count alone.
void NewEdgePoint(EdgeTable& table, const double* P, int e, double w, double* out) {
  const int a = table.edges[e].a, b = table.edges[e].b;
  const int ka = table.count[a], kb = table.count[b];
  const double* A = P + 3 * static_cast<std::size_t>(a);
  const double* B = P + 3 * static_cast<std::size_t>(b);
  out[0] = out[1] = out[2] = 0;
  if (ka == 6 && kb == 6) {
    const int pa = table.RingPosition(a, e), pb = table.RingPosition(b, e);
    if (pa >= 0 && pb >= 0) {
      AddScaled(out, A, 0.5 - w);
      AddScaled(out, B, 0.5 - w);
      // These go to the ring neighbours one to four steps on from the edge. Per end they add up to
      // w, which with 0.5 - w for the end itself makes 0.5, so the whole sum is 1 for any w. With
      // w = 0 they are 1/8, -1/16, 0, -1/16.
      const double weights[4] = {1.0 / 8 + 2 * w, -1.0 / 16 - w, w, -1.0 / 16 - w};
      for (int side = 0; side < 2; ++side) {
        const int v = side == 0 ? a : b, pos = side == 0 ? pa : pb;
        const std::int32_t* ring = table.List(v);
        // Step 5 is left out because the far side's neighbour is step 1 in the other end's ring;
        // each of the two points beside the edge thus counts once.
        for (int j = 1; j <= 4; ++j)
          AddScaled(out, P + 3 * static_cast<std::size_t>(table.Other(ring[(pos + j) % 6], v)), weights[j - 1]);
      }
      return;
    }
  } else {
    double ra[3], rb[3];
    const bool ha = ka != 6 && EndPointRule(table, P, a, e, ra);
    const bool hb = kb != 6 && EndPointRule(table, P, b, e, rb);
    if (ha && hb) {
      // Two irregular ends are averaged; with only one, that end's result is used alone and the
      // regular end has no say.
      for (int i = 0; i < 3; ++i) out[i] = 0.5 * (ra[i] + rb[i]);
      return;
    }
    if (ha || hb) {
      std::memcpy(out, ha ? ra : rb, sizeof ra);
      return;
    }
  }
  // An edge left out of a full ring: the midpoint.
  for (int i = 0; i < 3; ++i) out[i] = 0.5 * (A[i] + B[i]);
}

void Cross(const double* u, const double* v, double* n) {
  n[0] = u[1] * v[2] - u[2] * v[1];
  n[1] = u[2] * v[0] - u[0] * v[2];
  n[2] = u[0] * v[1] - u[1] * v[0];
}

double Length(const double* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// The tangent normal of the ring: t1 = sum cos(2 pi j / k) p_j, t2 = sum
// sin(2 pi j / k) p_j, n = t1 x t2, turned to the side of the faces around
// (their summed normal), which also stands in when the tangents vanish.
void RingNormal(const double* P, const std::int32_t* ring, int k, const double* faceSum, double* n) {
  // The points must be given in ring order, since the angle of each is taken from its place in the
  // list.
  double t1[3] = {0, 0, 0}, t2[3] = {0, 0, 0};
  for (int j = 0; j < k; ++j) {
    AddScaled(t1, P + 3 * static_cast<std::size_t>(ring[j]), std::cos(2 * kPi * j / k));
    AddScaled(t2, P + 3 * static_cast<std::size_t>(ring[j]), std::sin(2 * kPi * j / k));
  }
  Cross(t1, t2, n);
  double l = Length(n);
  // Fewer than three points span no plane, and tangents that are parallel or zero give no
  // direction. The summed face normal is used then, and (0, 0, 1) if that vanishes too.
  if (k < 3 || l < 1e-7) {
    std::memcpy(n, faceSum, 3 * sizeof(double));
    l = Length(n);
    if (l < 1e-7) {
      n[0] = n[1] = 0;
      n[2] = 1;
      return;
    }
  } else if (n[0] * faceSum[0] + n[1] * faceSum[1] + n[2] * faceSum[2] < 0) {
    // A negative length makes the division below turn the normal round while scaling it.
    l = -l;
  }
  for (int i = 0; i < 3; ++i) n[i] /= l;
}

// The table must be the one the refined mesh was made from, with rings ordered and new points
// numbered, because the normals are read off its edges. The first oldV points are the old ones and
// the rest are the edge points.
void FillRenderData(const SubdivisionMesh& refined, EdgeTable& table, int oldV, CVertexArrayData* record) {
  const std::size_t V = refined.points.size() / 3;
  const std::size_t T = refined.index.size() / 4;
  const double* P = refined.points.data();
  // The outward normal sum of the refined faces around every point.
  std::vector<double> faceSums(3 * V, 0.0);
  for (std::size_t t = 0; t < T; ++t) {
    const std::int32_t* c = refined.index.data() + 4 * t;
    double u[3], v[3], n[3];
    for (int i = 0; i < 3; ++i) {
      u[i] = P[3 * c[1] + i] - P[3 * c[0] + i];
      v[i] = P[3 * c[2] + i] - P[3 * c[0] + i];
    }
    Cross(u, v, n);
    // The cross products are added unscaled, so larger triangles pull the sum more strongly.
    for (int k = 0; k < 3; ++k) AddScaled(faceSums.data() + 3 * static_cast<std::size_t>(c[k]), n, 1.0);
  }
  std::vector<double> normals(3 * V, 0.0);
  // Old points: the new points of their ring edges.
  for (int v = 0; v < oldV; ++v) {
    std::int32_t ring[kMaxVertexEdges];
    const int k = table.count[v];
    // Every edge at v was split, so the new points of its ring edges are v's neighbours in the
    // refined mesh, already in order.
    for (int j = 0; j < k; ++j) ring[j] = table.edges[table.List(v)[j]].point;
    RingNormal(P, ring, k, faceSums.data() + 3 * static_cast<std::size_t>(v), normals.data() + 3 * static_cast<std::size_t>(v));
  }
  // New points: an end point and the two other new points of each face.
  for (std::size_t e = 0; e < table.edges.size(); ++e) {
    const Edge& edge = table.edges[e];
    std::int32_t ring[6];
    int k = 0;
    for (int face : {edge.left, edge.right}) {
      if (face < 0) continue;
      int i = 0;
      while (i < 3 && table.cornerEdges[3 * static_cast<std::size_t>(face) + i] != static_cast<std::int32_t>(e)) ++i;
      if (i == 3) continue;
      ring[k++] = edge.a;
      ring[k++] = table.edges[table.cornerEdges[3 * static_cast<std::size_t>(face) + (i + 2) % 3]].point;
      ring[k++] = table.edges[table.cornerEdges[3 * static_cast<std::size_t>(face) + (i + 1) % 3]].point;
    }
    // A border edge closes its ring of four with the other end point.
    if (k == 3) ring[k++] = edge.b;
    RingNormal(P, ring, k, faceSums.data() + 3 * static_cast<std::size_t>(edge.point),
               normals.data() + 3 * static_cast<std::size_t>(edge.point));
  }
  // Render vertices: one a point, or one a corner for a point used with
  // several texture coordinates.
  std::int32_t keep = record->m_keepCornerMap;
  std::int32_t* runs = record->m_runs;
  std::int32_t runCount = record->m_runCount;
  // The run list is taken out before Clear and put back afterwards, so it survives the reset.
  record->m_runs = nullptr;
  record->m_runCount = 0;
  record->Clear();
  record->m_keepCornerMap = keep;
  record->m_runs = runs;
  record->m_runCount = runCount;
  const bool withTex = !refined.texIndex.empty();
  std::vector<std::int32_t> vertexOf(V, -1);
  std::vector<std::int32_t> firstTex;
  std::vector<std::uint8_t> several;
  if (withTex) {
    firstTex.assign(V, -1);
    several.assign(V, 0);
    for (std::size_t c = 0; c < refined.index.size(); ++c) {
      const std::int32_t p = refined.index[c];
      if (p < 0) continue;
      if (firstTex[p] < 0)
        firstTex[p] = refined.texIndex[c];
      else if (firstTex[p] != refined.texIndex[c])
        several[p] = 1;
    }
  }
  std::vector<std::int32_t> indices;
  indices.reserve(3 * T);
  for (std::size_t c = 0; c < refined.index.size(); ++c) {
    const std::int32_t p = refined.index[c];
    if (p < 0) continue;
    // At a seam each corner gets its own vertex, even where some corners agree on the coordinate.
    // The normal is the same for all of them, so the seam does not show in the shading.
    if (withTex && several[p]) {
      const double* tex = refined.texCoords.data() + 2 * static_cast<std::size_t>(refined.texIndex[c]);
      indices.push_back(AppendRenderVertex(record, P + 3 * static_cast<std::size_t>(p),
                                           normals.data() + 3 * static_cast<std::size_t>(p), tex, nullptr));
    } else {
      // A shared point is written when first met and its number reused after that, so vertices
      // come in order of first use and unused points are not written.
      if (vertexOf[p] < 0) {
        const double* tex = withTex ? refined.texCoords.data() + 2 * static_cast<std::size_t>(firstTex[p]) : nullptr;
        vertexOf[p] = AppendRenderVertex(record, P + 3 * static_cast<std::size_t>(p),
                                         normals.data() + 3 * static_cast<std::size_t>(p), tex, nullptr);
      }
      indices.push_back(vertexOf[p]);
    }
    if (keep) SetVertexSourcePoint(record, indices.back(), p);
  }
  SetTriangleIndices(record, static_cast<int>(indices.size()), indices.data());
}

// The face set's mesh as a working mesh; false when an index names no point
// (texture indices that name no coordinate drop the texture).
bool LoadMesh(CFaces* faces, SubdivisionMesh& mesh) {
  // Negative entries pass here, because CheckTriangles has already made sure that they stand only
  // at the ends of triangles.
  const int n = faces->m_coordIndexCount;
  for (int i = 0; i < n; ++i)
    if (faces->m_coordIndex[i] >= faces->m_pointCount) return false;
  mesh.points.assign(faces->m_points, faces->m_points + 3 * static_cast<std::size_t>(faces->m_pointCount));
  mesh.index.assign(faces->m_coordIndex, faces->m_coordIndex + n);
  mesh.texCoords.clear();
  mesh.texIndex.clear();
  if (faces->m_texCoords && faces->m_texCoordCount > 0 && faces->m_texCoordIndex && faces->m_texCoordIndexCount == n) {
    bool ok = true;
    for (int i = 0; i < n && ok; ++i) {
      const std::int32_t t = faces->m_texCoordIndex[i];
      // The fourth entry is a separator and may hold anything; the other three must name a texture
      // coordinate.
      ok = i % 4 == 3 ? true : t >= 0 && t < faces->m_texCoordCount;
    }
    if (ok) {
      mesh.texCoords.assign(faces->m_texCoords, faces->m_texCoords + 2 * static_cast<std::size_t>(faces->m_texCoordCount));
      mesh.texIndex.assign(faces->m_texCoordIndex, faces->m_texCoordIndex + n);
    }
  }
  return true;
}

template <typename T>
T* NewArray(const std::vector<T>& values) {
  if (values.empty()) return nullptr;
  T* out = new T[values.size()];
  std::copy(values.begin(), values.end(), out);
  return out;
}

// Replaces the arrays of the face set, which owns them, with new copies. The mesh holds its own
// data, so freeing the old arrays first does it no harm.
void StoreMesh(const SubdivisionMesh& mesh, CFaces* faces) {
  delete[] faces->m_points;
  delete[] faces->m_coordIndex;
  faces->ClearTexCoords();
  faces->m_points = NewArray(mesh.points);
  faces->m_pointCount = static_cast<std::int32_t>(mesh.points.size() / 3);
  faces->m_coordIndex = NewArray(mesh.index);
  faces->m_coordIndexCount = static_cast<std::int32_t>(mesh.index.size());
  if (!mesh.texIndex.empty()) {
    faces->m_texCoords = NewArray(mesh.texCoords);
    faces->m_texCoordCount = static_cast<std::int32_t>(mesh.texCoords.size() / 2);
    faces->m_texCoordIndex = NewArray(mesh.texIndex);
    faces->m_texCoordIndexCount = static_cast<std::int32_t>(mesh.texIndex.size());
  }
  // Per-face and per-point values of the old mesh name faces that are gone.
  faces->ClearFaceArrays(0);
  faces->ClearLastFaceArray();
}

// Grows the render arrays to hold `count` vertices.
void GrowRenderArrays(CVertexArrayData* record, int count, bool tex, bool colours) {
  auto grow = [&](float*& array, int width, bool wanted) {
    // An array that exists has to grow even if it is not asked for now, since all arrays must
    // reach the same capacity.
    if (!wanted && !array) return;
    // The new array starts at zero and the first m_vertexCount entries are copied, so count must
    // not be below the number of vertices in use.
    auto* bigger = new float[static_cast<std::size_t>(count) * width]();
    if (array) std::memcpy(bigger, array, sizeof(float) * width * static_cast<std::size_t>(record->m_vertexCount));
    delete[] array;
    array = bigger;
  };
  grow(record->m_vertices, 3, true);
  grow(record->m_normals, 3, true);
  grow(record->m_texCoords, 2, tex);
  grow(record->m_colors, 3, colours);
  record->m_capacity = count;
}

}  // namespace

// Returns the number of bad groups, plus one if the list is not a multiple of four long; 0 means a
// pure triangle set. It may also change the face set, reversing clockwise triangles.
int CheckTriangles(CFaces* faces) {
  if (!faces || !faces->m_coordIndex) return faces && faces->m_coordIndexCount > 0 ? 1 : 0;
  const int n = faces->m_coordIndexCount;
  std::int32_t* c = faces->m_coordIndex;
  int bad = n % 4 != 0 ? 1 : 0;
  for (int g = 0; g + 3 < n; g += 4) {
    // A triangle naming a point twice is refused as well, since it would give an edge from a point
    // to itself.
    if (c[g] < 0 || c[g + 1] < 0 || c[g + 2] < 0 || c[g + 3] >= 0 || c[g] == c[g + 1] || c[g + 1] == c[g + 2] ||
        c[g] == c[g + 2])
      ++bad;
  }
  // Clockwise triangles are turned round once, so that the refinement sees
  // counter-clockwise faces; a set that is no triangle set is left alone.
  if (!faces->m_ccw && bad == 0) {
    // Setting the flag along with the swap means a second call finds nothing to turn.
    faces->m_ccw = 1;
    const bool tex = faces->m_texCoordIndex && faces->m_texCoordIndexCount == n;
    for (int g = 0; g + 3 < n; g += 4) {
      std::swap(c[g + 1], c[g + 2]);
      // The texture indices are swapped with the points so that each corner keeps its coordinate.
      if (tex) std::swap(faces->m_texCoordIndex[g + 1], faces->m_texCoordIndex[g + 2]);
    }
  }
  return bad;
}

// Replaces the mesh with one refined once and returns a nonzero count, or returns 0 with the mesh
// and the record unchanged. SubdivideMesh only tests the result for zero.
std::int64_t SubdivisionStep(SubdivisionMesh& mesh, double w, CVertexArrayData* record) {
  const std::int64_t T = static_cast<std::int64_t>(mesh.index.size() / 4);
  const std::int64_t V = static_cast<std::int64_t>(mesh.points.size() / 3);
  if (T == 0 || V == 0 || mesh.index.size() % 4 != 0) return 0;
  // Every new array must stay within 32-bit indices.
  if (16 * T > INT_MAX || 3 * T + V > INT_MAX / 3) return 0;
  const bool withTex = !mesh.texIndex.empty() && mesh.texIndex.size() == mesh.index.size();
  EdgeTable table;
  BuildEdgeTable(mesh, static_cast<int>(V), static_cast<int>(T), table);
  const std::int64_t E = static_cast<std::int64_t>(table.edges.size());
  const std::int64_t hint = 3 * T + 2 * E;
  if (hint > INT_MAX || 3 * (V + E) > INT_MAX) return 0;
  for (int v = 0; v < V; ++v)
    if (!OrderRing(table, mesh, v)) return 0;
  SubdivisionMesh refined;
  refined.points.resize(3 * static_cast<std::size_t>(V + E));
  std::copy(mesh.points.begin(), mesh.points.end(), refined.points.begin());
  for (std::int64_t e = 0; e < E; ++e) {
    table.edges[e].point = static_cast<std::int32_t>(V + e);
    // New points are computed from the old mesh alone, so the order of the edges has no effect on
    // the result.
    NewEdgePoint(table, mesh.points.data(), static_cast<int>(e), w, refined.points.data() + 3 * static_cast<std::size_t>(V + e));
  }
  // Texture coordinates of the edge points, per face corner.
  std::vector<std::int32_t> cornerTex;
  if (withTex) {
    const std::size_t oldTex = mesh.texCoords.size() / 2;
    // An edge has at most a left and a right side, hence room for two new texture coordinates
    // each.
    const std::size_t limit = oldTex + 2 * static_cast<std::size_t>(E);
    refined.texCoords.reserve(2 * limit);
    refined.texCoords = mesh.texCoords;
    cornerTex.assign(3 * static_cast<std::size_t>(T), 0);
    auto addMidpoint = [&](int ta, int tb) -> std::int32_t {
      const std::size_t next = refined.texCoords.size() / 2;
      if (next >= limit) return 0;
      for (int i = 0; i < 2; ++i)
        refined.texCoords.push_back(0.5 * (mesh.texCoords[2 * ta + i] + mesh.texCoords[2 * tb + i]));
      return static_cast<std::int32_t>(next);
    };
    for (std::int64_t t = 0; t < T; ++t) {
      const std::int32_t* tc = mesh.texIndex.data() + 4 * t;
      for (int i = 0; i < 3; ++i) {
        const int e = table.cornerEdges[3 * t + i];
        Edge& edge = table.edges[e];
        const int ta = tc[i], tb = tc[(i + 1) % 3];
        std::int32_t result;
        // The first face to reach the edge makes the midpoint and leaves its number for the other
        // side.
        if (edge.tex == -1) {
          result = edge.tex = addMidpoint(ta, tb);
        } else if (edge.tex == -2) {
          result = addMidpoint(ta, tb);
        } else {
          // The first face of the edge is its left face.
          const std::int32_t* lc = mesh.texIndex.data() + 4 * static_cast<std::size_t>(edge.left);
          int li = 0;
          while (li < 3 && table.cornerEdges[3 * static_cast<std::size_t>(edge.left) + li] != e) ++li;
          const int la = li < 3 ? lc[li] : -1, lb = li < 3 ? lc[(li + 1) % 3] : -1;
          // The neighbour runs the edge the other way, so its pair is usually reversed: (5, 7) on
          // the left matches (7, 5) here and shares the midpoint. A pair (9, 5) is a seam and gets
          // a midpoint of its own.
          if ((la == ta && lb == tb) || (la == tb && lb == ta)) {
            result = edge.tex;
          } else {
            result = addMidpoint(ta, tb);
            edge.tex = -2;
          }
        }
        cornerTex[3 * t + i] = result;
      }
    }
  }
  refined.index.resize(16 * static_cast<std::size_t>(T));
  if (withTex) refined.texIndex.resize(16 * static_cast<std::size_t>(T));
  for (std::int64_t t = 0; t < T; ++t) {
    const std::int32_t* c = mesh.index.data() + 4 * t;
    const std::int32_t e01 = table.edges[table.cornerEdges[3 * t]].point;
    const std::int32_t e12 = table.edges[table.cornerEdges[3 * t + 1]].point;
    const std::int32_t e20 = table.edges[table.cornerEdges[3 * t + 2]].point;
    // The middle triangle comes first, followed by those at corners 1, 2 and 0. All four keep the
    // winding of the old one, and triangle t takes entries 16t to 16t + 15.
    const std::int32_t faces[16] = {e01, e12, e20, -1, c[1], e12, e01, -1, c[2], e20, e12, -1, c[0], e01, e20, -1};
    std::copy(faces, faces + 16, refined.index.begin() + 16 * t);
    if (withTex) {
      const std::int32_t* tc = mesh.texIndex.data() + 4 * t;
      const std::int32_t* m = cornerTex.data() + 3 * t;
      // Built in the same order as the point indices, so that both lists stay parallel.
      const std::int32_t tex[16] = {m[0], m[1], m[2], -1, tc[1], m[1], m[0], -1, tc[2], m[2], m[1], -1, tc[0], m[0], m[2], -1};
      std::copy(tex, tex + 16, refined.texIndex.begin() + 16 * t);
    }
  }
  // The render data is written before the move, while refined still holds its arrays.
  if (record) FillRenderData(refined, table, static_cast<int>(V), record);
  mesh = std::move(refined);
  return hint;
}

// With a record the refined mesh goes there and the face set keeps its own points; without one it
// replaces them. Either way the normals and colours are cleared, and clockwise triangles may be
// turned, even if 0 is returned.
int SubdivideMesh(CFaces* faces, CVertexArrayData* record) {
  if (!faces) return 0;
  faces->ClearNormals();
  faces->ClearColors();
  // Each level multiplies the triangles by four, so the limit of 4 means at most 256 for one.
  const int level = std::clamp(faces->m_subdivisionLevel, 0, 4);
  if (level == 0 || !faces->m_points || !faces->m_coordIndex || CheckTriangles(faces) != 0) return 0;
  SubdivisionMesh mesh;
  if (!LoadMesh(faces, mesh)) return 0;
  const double w = std::clamp(faces->m_subdivisionWeight, -1.0, 1.0);
  int done = 0;
  // Only the last level gets the record, so the earlier ones write no render data. If a step
  // fails, the record has not been touched.
  for (; done < level; ++done)
    if (!SubdivisionStep(mesh, w, done == level - 1 ? record : nullptr)) break;
  if (record) {
    if (done < level) return 0;
    // The run list counts the refined triangles: four for each, per level.
    std::vector<std::int32_t> runs;
    if (faces->m_aux0 && faces->m_aux0Count > 0) {
      runs.assign(faces->m_aux0, faces->m_aux0 + 2 * static_cast<std::size_t>(faces->m_aux0Count));
      for (std::size_t i = 1; i < runs.size(); i += 2) {
        // Each second value is a triangle count: a run of 3 becomes 48 at level 2. The shift is
        // done in 64 bits and the result held to INT_MAX.
        const std::int64_t scaled = static_cast<std::int64_t>(runs[i]) << (2 * level);
        runs[i] = static_cast<std::int32_t>(std::min<std::int64_t>(scaled, INT_MAX));
      }
    }
    CopyFaceValues(record, static_cast<int>(runs.size() / 2), runs.data());
    return 1;
  }
  // A later step may have failed, in which case the levels that succeeded are still stored, though
  // the result is 0.
  if (done > 0) {
    StoreMesh(mesh, faces);
    faces->m_meshStale = 1;
  }
  // The refinement is now part of the mesh, so the level goes to 0 to keep it from being applied
  // again.
  faces->m_subdivisionLevel = 0;
  faces->m_creaseAngle = 3.0;
  faces->m_ccw = 1;
  return done == level ? 1 : 0;
}

// The caller owns the copy. Refinement that fails is no error here: the copy is returned with
// level 0, so that it is not tried again. Null comes back only without a face set or one that
// cannot build a mesh.
CFaces* BuildSubdividedCopy(CFaces* faces) {
  if (!faces || !faces->CanBuildMesh()) return nullptr;
  auto* copy = new CFaces(faces, nullptr, 0);
  if (!SubdivideMesh(copy, nullptr)) copy->m_subdivisionLevel = 0;
  return copy;
}

// ---------------------------------------------------------------- record operations

void ReserveRenderVertices(CVertexArrayData* record, int count, bool withTexCoords, bool withColours) {
  if (!record) return;
  const bool more = count > record->m_capacity;
  // A missing texture or colour array calls for new arrays even when the capacity is enough. The
  // size is then the present capacity, or 1 if that is zero, and never smaller.
  if (more || (withTexCoords && !record->m_texCoords) || (withColours && !record->m_colors))
    GrowRenderArrays(record, more ? count : std::max(record->m_capacity, 1), withTexCoords, withColours);
}

int AppendRenderVertex(CVertexArrayData* record, const double* position, const double* normal,
                       const double* texCoord, const double* colour) {
  // Returns the new vertex's number, or -1 without a record or position or when the capacity
  // cannot double further. Earlier vertices keep their numbers, but the arrays may move, so
  // pointers into them must not be held over a call.
  if (!record || !position) return -1;
  const int n = record->m_vertexCount;
  const bool needTex = texCoord && !record->m_texCoords;
  const bool needColour = colour && !record->m_colors;
  if (n >= record->m_capacity || needTex || needColour) {
    // Doubling keeps the copying low over many calls. The first growth gives 100 places; the
    // vertex with number 100 raises that to 200.
    int capacity = record->m_capacity < 100 ? 100 : record->m_capacity;
    while (capacity <= n) {
      if (capacity > INT_MAX / 2) return -1;
      capacity *= 2;
    }
    GrowRenderArrays(record, capacity, texCoord != nullptr, colour != nullptr);
  }
  for (int i = 0; i < 3; ++i) {
    record->m_vertices[3 * n + i] = static_cast<float>(position[i]);
    record->m_normals[3 * n + i] = normal ? static_cast<float>(normal[i]) : (i == 2 ? 1.0f : 0.0f);
    // Once a record has colours, a vertex without one is white; in the same way a missing texture
    // coordinate becomes (0, 0) and a missing normal (0, 0, 1).
    if (record->m_colors) record->m_colors[3 * n + i] = colour ? static_cast<float>(colour[i]) : 1.0f;
  }
  if (record->m_texCoords) {
    record->m_texCoords[2 * n] = texCoord ? static_cast<float>(texCoord[0]) : 0.0f;
    record->m_texCoords[2 * n + 1] = texCoord ? static_cast<float>(texCoord[1]) : 0.0f;
  }
  record->m_vertexCount = n + 1;
  return n;
}

// Takes a place in coordIndex and looks up point, colour and texture coordinate for it. A bad
// colour or texture number only drops that value, whereas a separator or a bad point gives -1. The
// source point is recorded in every case, without regard to m_keepCornerMap.
int AddRenderCornerVertex(CFaces* faces, int corner, const double* normal, CVertexArrayData* record) {
  if (!faces || !record || !faces->m_coordIndex || !faces->m_points || corner < 0 || corner >= faces->m_coordIndexCount)
    return -1;
  const std::int32_t p = faces->m_coordIndex[corner];
  if (p < 0 || p >= faces->m_pointCount) return -1;
  const double* colour = nullptr;
  if (faces->m_colors && faces->m_colorCount > 0) {
    std::int32_t c = p;
    if (faces->m_colorIndex && corner < faces->m_colorIndexCount) c = faces->m_colorIndex[corner];
    if (c >= 0 && c < faces->m_colorCount) colour = faces->m_colors + 3 * static_cast<std::size_t>(c);
  }
  const double* tex = nullptr;
  if (faces->m_texCoords && faces->m_texCoordIndex && faces->m_texCoordIndexCount == faces->m_coordIndexCount) {
    const std::int32_t t = faces->m_texCoordIndex[corner];
    if (t >= 0 && t < faces->m_texCoordCount) tex = faces->m_texCoords + 2 * static_cast<std::size_t>(t);
  }
  const int v = AppendRenderVertex(record, faces->m_points + 3 * static_cast<std::size_t>(p), normal, tex, colour);
  if (v >= 0) SetVertexSourcePoint(record, v, p);
  return v;
}

// The list must have been sized with ResizeIndexList and the vertex appended before, or the call
// does nothing. Writing past the current count extends it over the gap.
void SetRenderIndex(CVertexArrayData* record, int position, int vertex) {
  if (!record || !record->m_indices || position < 0 || position >= record->m_indexCapacity || vertex < 0 ||
      vertex >= record->m_vertexCount)
    return;
  record->m_indices[position] = vertex;
  if (position >= record->m_indexCount) record->m_indexCount = position + 1;
}

void SetVertexSourcePoint(CVertexArrayData* record, int vertex, int point) {
  if (!record || vertex < 0) return;
  if (vertex >= record->m_cornerMapCapacity) {
    int capacity = record->m_cornerMapCapacity < 100 ? 100 : record->m_cornerMapCapacity;
    while (capacity <= vertex) {
      if (capacity > INT_MAX / 2) return;
      capacity *= 2;
    }
    auto* bigger = new std::int32_t[static_cast<std::size_t>(capacity)];
    // Vertices that are never assigned a point keep -1, which CopyPositionsToRenderData skips.
    std::fill(bigger, bigger + capacity, -1);
    if (record->m_cornerMap)
      std::memcpy(bigger, record->m_cornerMap, sizeof(std::int32_t) * static_cast<std::size_t>(record->m_cornerMapCapacity));
    delete[] record->m_cornerMap;
    record->m_cornerMap = bigger;
    record->m_cornerMapCapacity = capacity;
  }
  record->m_cornerMap[vertex] = point;
}

// The indices must not be the record's own list, because resizing frees that before the copy. Null
// indices with a positive count just reserve the space and leave the count at 0.
void SetTriangleIndices(CVertexArrayData* record, int count, const std::int32_t* indices) {
  if (!record) return;
  ResizeIndexList(record, count);
  if (count > 0 && indices) std::memcpy(record->m_indices, indices, sizeof(std::int32_t) * static_cast<std::size_t>(count));
  record->m_indexCount = count > 0 && indices ? count : 0;
  record->m_drawMode = 1;
}

// Sets the capacity to exactly count, also downwards, and keeps the indices that still fit. Zero
// or less frees the list.
void ResizeIndexList(CVertexArrayData* record, int count) {
  if (!record) return;
  if (count <= 0) {
    delete[] record->m_indices;
    record->m_indices = nullptr;
    record->m_indexCount = record->m_indexCapacity = 0;
    return;
  }
  auto* list = new std::int32_t[static_cast<std::size_t>(count)]();
  const int kept = std::min(count, record->m_indexCount);
  if (record->m_indices && kept > 0) std::memcpy(list, record->m_indices, sizeof(std::int32_t) * static_cast<std::size_t>(kept));
  delete[] record->m_indices;
  record->m_indices = list;
  record->m_indexCapacity = count;
  record->m_indexCount = kept;
}

// The count is in pairs, so twice as many values are copied. They must not be the record's own
// runs, which are freed first; an empty input leaves the record without runs.
void CopyFaceValues(CVertexArrayData* record, int count, const std::int32_t* values) {
  if (!record) return;
  ClearFaceValues(record);
  if (count <= 0 || !values) return;
  record->m_runs = new std::int32_t[2 * static_cast<std::size_t>(count)];
  std::memcpy(record->m_runs, values, sizeof(std::int32_t) * 2 * static_cast<std::size_t>(count));
  record->m_runCount = count;
}

void ClearFaceValues(CVertexArrayData* record) {
  if (!record) return;
  delete[] record->m_runs;
  record->m_runs = nullptr;
  record->m_runCount = 0;
}

// Empties the record but keeps its run list and the request for a corner map, by taking them out
// before Clear and putting them back.
void ResetRenderData(CVertexArrayData* record) {
  if (!record) return;
  std::int32_t* runs = record->m_runs;
  const std::int32_t runCount = record->m_runCount;
  record->m_runs = nullptr;
  record->m_runCount = 0;
  const std::int32_t keep = record->m_keepCornerMap;
  record->Clear();
  record->m_keepCornerMap = keep;
  record->m_runs = runs;
  record->m_runCount = runCount;
}

// Moves the vertices to changed points without a rebuild, so several vertices of one point move
// together. It needs the corner map and leaves normals, colours and indices as they are.
void CopyPositionsToRenderData(CVertexArrayData* record, const double* points, int count) {
  if (!record || !points || !record->m_cornerMap || !record->m_vertices) return;
  const int n = std::min(record->m_vertexCount, record->m_cornerMapCapacity);
  for (int v = 0; v < n; ++v) {
    const std::int32_t p = record->m_cornerMap[v];
    if (p >= 0 && p < count) SetRenderPosition(record, v, points + 3 * static_cast<std::size_t>(p));
  }
}

void SetRenderPosition(CVertexArrayData* record, int vertex, const double* position) {
  if (!record || !record->m_vertices || !position || vertex < 0 || vertex >= record->m_vertexCount) return;
  for (int i = 0; i < 3; ++i) record->m_vertices[3 * vertex + i] = static_cast<float>(position[i]);
}

// Each edge appears once, however many faces share it, written as two points and -1. The count is
// of entries, not lines: two triangles with a common edge have 5 edges and give 15. The caller
// owns the array, which is null when there are no edges.
void BuildLineIndices(CFaces* faces, std::int32_t*& indices, int& count) {
  indices = nullptr;
  count = 0;
  if (!faces || !faces->m_coordIndex) return;
  std::vector<std::int32_t> lines;
  std::unordered_set<std::uint64_t> seen;
  auto edge = [&](std::int32_t a, std::int32_t b) {
    if (a == b || a < 0 || b < 0 || a >= faces->m_pointCount || b >= faces->m_pointCount) return;
    // Ordering the two points makes both directions of an edge give the same key.
    const std::uint64_t lo = static_cast<std::uint32_t>(std::min(a, b)), hi = static_cast<std::uint32_t>(std::max(a, b));
    if (!seen.insert(hi << 32 | lo).second) return;
    lines.insert(lines.end(), {a, b, -1});
  };
  const int n = faces->m_coordIndexCount;
  for (int i = 0, start = 0; i <= n; ++i) {
    if (i < n && faces->m_coordIndex[i] >= 0) {
      if (i > start) edge(faces->m_coordIndex[i - 1], faces->m_coordIndex[i]);
      continue;
    }
    // A face of three or more corners is closed back to its first point. With two corners the
    // closing edge would repeat the only one.
    if (i - start >= 3) edge(faces->m_coordIndex[i - 1], faces->m_coordIndex[start]);
    start = i + 1;
  }
  count = static_cast<int>(lines.size());
  indices = NewArray(lines);
}

// Cuts an outline into n - 2 triangles by working inwards from both ends in turn, which avoids the
// long fan at one point. Points 0 to 4 give (4, 0, 1), (3, 4, 1) and (3, 1, 2), all wound like the
// outline. The triangles are appended, so earlier content of out stays.
void MakeStripTriangles(const std::vector<std::int32_t>& p, std::vector<std::int32_t>& out) {
  const int n = static_cast<int>(p.size());
  if (n < 3) return;
  int i = 0, j = n - 1;
  bool first = true;
  while (j - i > 1) {
    if (first) {
      out.insert(out.end(), {p[j], p[i], p[i + 1], -1});
      ++i;
    } else {
      out.insert(out.end(), {p[j - 1], p[j], p[i], -1});
      --j;
    }
    first = !first;
  }
}
