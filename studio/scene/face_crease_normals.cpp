// The render data of a triangulated face set in crease-angle shading: one
// render vertex per distinct position, normal, texture coordinate and colour.
// Given normals are used as they stand; computed ones are smoothed across the
// edges where neighbouring triangles meet at less than the crease angle.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "studio/scene/face_render_data.h"
#include "studio/scene/mesh_geometry.h"

namespace crease_normals {

// Upper limit for the crease angle. The cosine rises again past half a turn, so a larger angle
// would smooth fewer edges instead of more.
constexpr double kMaxCreaseAngle = 3.14159265359;
// Records of the triangles around one coordinate kept on the stack; a
// coordinate used by more triangles takes a heap area of its own size.
constexpr int kWorkRecords = 300;

struct CornerRecord {
  int prev;   // coordinate before v in the triangle
  int next;   // coordinate after v
  int face;
  int entry;  // coordIndex position of v
  // Smoothing group within the current coordinate, -1 while the corner has joined none. Numbers
  // are not comparable between coordinates.
  int group;
};

// The output under construction; vertices as doubles so that texture
// coordinates and colours compare exactly as given.
struct VertexList {
  std::vector<float> vertices, normals, texCoords, colours;
  std::vector<double> texExact, colourExact;
  // The coordinate each render vertex came from, one entry per vertex, so that moved points can
  // later be copied to their vertices.
  std::vector<std::int32_t> cornerMap;
  int Count() const { return static_cast<int>(vertices.size() / 3); }
};

// Collects the render vertices of one face set: Build runs first, then Output is read. A builder
// serves one run, because out_ is appended to and not emptied. The face set is borrowed, and
// BuildComputed may lower its m_creaseAngle.
class CreaseBuilder {
 public:
  explicit CreaseBuilder(CFaces* faces) : f_(faces) {
    // Texture coordinates count only when their index list runs entry for entry beside coordIndex;
    // with another length the output has none at all.
    parallelTex_ = f_->m_texCoords && f_->m_texCoordIndex && f_->m_texCoordIndexCount == f_->m_coordIndexCount;
    withColours_ = f_->m_colors && f_->m_colorCount > 0;
  }

  // The texture coordinate of a coordIndex entry, (0, 0) when it names none.
  void TexOf(int entry, double* st) const {
    st[0] = st[1] = 0;
    if (!parallelTex_) return;
    int t = f_->m_texCoordIndex[entry];
    if (t < 0 || t >= f_->m_texCoordCount) return;
    st[0] = f_->m_texCoords[2 * t];
    st[1] = f_->m_texCoords[2 * t + 1];
  }

  void ColourOf(int entry, double* rgb) const {
    rgb[0] = rgb[1] = rgb[2] = 1.0;
    if (!withColours_) return;
    // The coordinate number doubles as colour number unless a colour index covers this entry. With
    // 8 colour indices, entry 9 falls back to m_coordIndex[9]. A number outside the colours leaves
    // the corner white.
    int c = f_->m_coordIndex[entry];
    if (f_->m_colorIndex && entry < f_->m_colorIndexCount) c = f_->m_colorIndex[entry];
    if (c < 0 || c >= f_->m_colorCount) return;
    for (int a = 0; a < 3; ++a) rgb[a] = f_->m_colors[3 * c + a];
  }

  // Adds the vertex of the coordIndex entry with the given normal; its number.
  int AddVertex(int entry, const double* n) {
    // The entry must name an existing coordinate, since nothing is checked here; both builders
    // ensure it by skipping faces that are not usable. No search for an equal vertex is made
    // either, that is up to the caller.
    int point = f_->m_coordIndex[entry];
    const double* q = f_->m_points + 3 * point;
    for (int a = 0; a < 3; ++a) {
      out_.vertices.push_back(static_cast<float>(q[a]));
      out_.normals.push_back(static_cast<float>(n[a]));
    }
    if (parallelTex_) {
      double st[2];
      TexOf(entry, st);
      for (double v : st) {
        out_.texCoords.push_back(static_cast<float>(v));
        out_.texExact.push_back(v);
      }
    }
    if (withColours_) {
      double rgb[3];
      ColourOf(entry, rgb);
      for (double v : rgb) {
        out_.colours.push_back(static_cast<float>(v));
        out_.colourExact.push_back(v);
      }
    }
    out_.cornerMap.push_back(point);
    return out_.Count() - 1;
  }

  // Whether vertex k carries the entry's texture coordinate and colour.
  bool Matches(int k, int entry) const {
    if (parallelTex_) {
      double st[2];
      TexOf(entry, st);
      // The two texture differences are added before the test, whereas the colour channels below
      // are tested one by one.
      if (std::fabs(out_.texExact[2 * k] - st[0]) + std::fabs(out_.texExact[2 * k + 1] - st[1]) > 1e-7) return false;
    }
    if (withColours_) {
      double rgb[3];
      ColourOf(entry, rgb);
      for (int a = 0; a < 3; ++a)
        if (std::fabs(out_.colourExact[3 * k + a] - rgb[a]) > 1e-7) return false;
    }
    return true;
  }

  bool Build(std::vector<std::int32_t>& corners);
  VertexList& Output() { return out_; }

 private:
  void BuildGiven(std::vector<std::int32_t>& corners);
  void BuildComputed(std::vector<std::int32_t>& corners);
  void SmoothCoordinate(int v, CornerRecord* rec, int count, const std::vector<std::array<double, 3>>& faceNormals,
                        double threshold, std::vector<std::int32_t>& corners);

  CFaces* f_;
  bool parallelTex_ = false;
  bool withColours_ = false;
  std::vector<char> usable_;  // per face: all three coordinates exist
  VertexList out_;
};

// Returns false, with corners untouched, when there are no points or indices. It returns true even
// if no face is usable, and then corners ends up empty. On success corners holds three vertex
// numbers for each kept triangle.
bool CreaseBuilder::Build(std::vector<std::int32_t>& corners) {
  if (!f_->m_points || f_->m_pointCount <= 0 || !f_->m_coordIndex || f_->m_coordIndexCount <= 0) return false;
  // Four entries make a face, so an incomplete group at the end is ignored by the division.
  const int faceCount = f_->m_coordIndexCount / 4;
  corners.assign(static_cast<std::size_t>(3 * faceCount), 0);
  // A face naming a missing coordinate takes part in nothing and is left
  // out of the triangles.
  usable_.assign(static_cast<std::size_t>(faceCount), 0);
  for (int face = 0; face < faceCount; ++face) {
    bool ok = true;
    for (int k = 0; k < 3; ++k) {
      const int point = f_->m_coordIndex[4 * face + k];
      ok = ok && point >= 0 && point < f_->m_pointCount;
    }
    usable_[face] = ok;
  }
  if (f_->m_normals && f_->m_normalCount > 0)
    BuildGiven(corners);
  else
    BuildComputed(corners);
  const int n = out_.Count();
  std::size_t kept = 0;
  for (int face = 0; face < faceCount; ++face) {
    if (!usable_[face]) continue;
    for (int k = 0; k < 3; ++k) {
      std::int32_t c = corners[3 * face + k];
      // The list is compacted in place, which works because kept never runs ahead of the entry
      // being read. If face 0 is unusable, the corners of face 1 move from 3..5 to 0..2. A number
      // outside the vertices becomes 0.
      corners[kept++] = c >= 0 && c < n ? c : 0;
    }
  }
  corners.resize(kept);
  return true;
}

// Makes a separate vertex for each corner of a usable face, without looking for equal ones. A
// normal number out of range gives (0, 0, 1).
void CreaseBuilder::BuildGiven(std::vector<std::int32_t>& corners) {
  const double up[3] = {0, 0, 1};
  auto normalAt = [&](int index) -> const double* {
    return index >= 0 && index < f_->m_normalCount ? f_->m_normals + 3 * index : up;
  };
  const int faceCount = f_->m_coordIndexCount / 4;
  for (int face = 0; face < faceCount; ++face) {
    if (!usable_[face]) continue;
    for (int k = 0; k < 3; ++k) {
      const int p = 4 * face + k;
      const int point = f_->m_coordIndex[p];
      int ni;
      // Per-vertex normals are looked up by the corner's place in coordIndex, per-face ones by the
      // face number. Where the normal index is absent or too short, the coordinate number or the
      // face number is used directly.
      if (f_->m_normalPerVertex)
        ni = f_->m_normalIndex && p < f_->m_normalIndexCount ? f_->m_normalIndex[p] : point;
      else
        ni = f_->m_normalIndex && face < f_->m_normalIndexCount ? f_->m_normalIndex[face] : face;
      corners[3 * face + k] = AddVertex(p, normalAt(ni));
    }
  }
}

// Works in three passes: a unit normal for each usable face, then a table of the faces around each
// coordinate, then the smoothing of one coordinate after the other. Vertices therefore come out
// grouped by coordinate, not by face.
void CreaseBuilder::BuildComputed(std::vector<std::int32_t>& corners) {
  const int faceCount = f_->m_coordIndexCount / 4;
  const int pointCount = f_->m_pointCount;
  const std::int32_t* ci = f_->m_coordIndex;
  const double* P = f_->m_points;
  // Face normals; a face naming a missing coordinate has none and takes part
  // in nothing.
  std::vector<std::array<double, 3>> faceNormals(static_cast<std::size_t>(faceCount));
  const std::vector<char>& usable = usable_;
  for (int face = 0; face < faceCount; ++face) {
    if (!usable[face]) continue;
    const int i0 = ci[4 * face], i1 = ci[4 * face + 1], i2 = ci[4 * face + 2];
    const double *p0 = P + 3 * i0, *p1 = P + 3 * i1, *p2 = P + 3 * i2;
    double a[3], b[3];
    for (int k = 0; k < 3; ++k) {
      // Both edges start at p1, and swapping them for clockwise faces turns the normal round. For
      // the counter-clockwise points (0,0,0), (1,0,0), (0,1,0), a is (-1,1,0), b is (-1,0,0) and n
      // is (0,0,1).
      a[k] = (f_->m_ccw ? p2[k] : p0[k]) - p1[k];
      b[k] = (f_->m_ccw ? p0[k] : p2[k]) - p1[k];
    }
    double n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    double l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // A triangle of almost no area has no usable direction. It gets (0, 0, 1), which avoids the
    // division by zero and keeps the later dot products meaningful.
    if (l < 1e-7)
      faceNormals[face] = {0, 0, 1};
    else
      faceNormals[face] = {n[0] / l, n[1] / l, n[2] / l};
  }
  // Incidence lists: the faces around each coordinate, in face order.
  std::vector<int> start(static_cast<std::size_t>(pointCount) + 1, 0);
  // Counting into slot v + 1 lets the running sum below turn start[v] into the first list position
  // of v. Uses of 2, 1 and 3 are stored as 0, 2, 1, 3 and become 0, 2, 3, 6.
  for (int face = 0; face < faceCount; ++face)
    if (usable[face])
      for (int k = 0; k < 3; ++k) ++start[ci[4 * face + k] + 1];
  for (int v = 0; v < pointCount; ++v) start[v + 1] += start[v];
  std::vector<int> incident(static_cast<std::size_t>(start[pointCount]));
  {
    // The write positions are a copy, because start must stay intact to give each list's bounds
    // later.
    std::vector<int> fill(start.begin(), start.end() - 1);
    for (int face = 0; face < faceCount; ++face)
      if (usable[face])
        for (int k = 0; k < 3; ++k) incident[fill[ci[4 * face + k]]++] = face;
  }
  // The limit is written back to the face set, so the caller sees the lowered angle afterwards.
  if (f_->m_creaseAngle > kMaxCreaseAngle) f_->m_creaseAngle = kMaxCreaseAngle;
  // The 0.01 is slack on the cosine: with a crease angle of 0 the threshold is 0.99, so faces up
  // to about 8 degrees apart are still smoothed. At the largest angle it is about -1.01 and all
  // neighbours pass.
  const double threshold = std::cos(f_->m_creaseAngle) - 0.01;

  std::array<CornerRecord, kWorkRecords> stackArea;
  std::vector<CornerRecord> heapArea;
  for (int v = 0; v < pointCount; ++v) {
    const int count = start[v + 1] - start[v];
    if (count == 0) continue;
    CornerRecord* rec = stackArea.data();
    // The heap area is kept between coordinates and rec is set anew for each one, so a resize
    // cannot leave it dangling.
    if (count > kWorkRecords) {
      heapArea.resize(static_cast<std::size_t>(count));
      rec = heapArea.data();
    }
    for (int r = 0; r < count; ++r) {
      const int face = incident[start[v] + r];
      int k = 0;
      while (k < 3 && ci[4 * face + k] != v) ++k;
      // A face listed for v names v by construction; a repeated index in one
      // face is listed once per corner and takes the first.
      rec[r] = {ci[4 * face + (k + 2) % 3], ci[4 * face + (k + 1) % 3], face, 4 * face + k, -1};
    }
    // A coordinate named twice by one degenerate face: give each listing its
    // own corner.
    for (int r = 1; r < count; ++r)
      if (rec[r].face == rec[r - 1].face) {
        const int face = rec[r].face;
        // The search resumes one corner after the previous listing's corner. Equal faces stand
        // next to each other because the incidence lists are in face order.
        int k = rec[r - 1].entry - 4 * face + 1;
        while (k < 3 && ci[4 * face + k] != v) ++k;
        if (k < 3) rec[r] = {ci[4 * face + (k + 2) % 3], ci[4 * face + (k + 1) % 3], face, 4 * face + k, -1};
      }
    SmoothCoordinate(v, rec, count, faceNormals, threshold, corners);
  }
}

void CreaseBuilder::SmoothCoordinate(int v, CornerRecord* rec, int count,
                                     const std::vector<std::array<double, 3>>& faceNormals, double threshold,
                                     std::vector<std::int32_t>& corners) {
  (void)v;
  // Expects group to be -1 in each record. Corners are first joined into groups across smooth
  // edges; then each group writes its vertices with one averaged normal, and the corners left over
  // are written flat.
  const int maxGroups = std::max(count, kWorkRecords);
  int groups = 0;
  for (int j = 0; j < count; ++j)
    for (int k = j + 1; k < count; ++k) {
      // Two triangles wound the same way run along their common edge in opposite directions. For
      // (v, a, b) and (v, b, c), prev of the first and next of the second are both b. Triangles
      // running along the edge in the same direction are not joined.
      const bool shareEdge = rec[j].prev == rec[k].next || rec[j].next == rec[k].prev;
      if (!shareEdge) continue;
      const auto& a = faceNormals[rec[j].face];
      const auto& b = faceNormals[rec[k].face];
      // The normals have unit length, so the dot product is the cosine of the angle between them.
      // The test is made per edge and groups chain: three faces, each 20 degrees from the last,
      // share one normal at a crease angle of 30 degrees although the outer two are 40 apart.
      if (a[0] * b[0] + a[1] * b[1] + a[2] * b[2] < threshold) continue;
      if (rec[j].group < 0 && rec[k].group < 0) {
        if (groups < maxGroups) rec[j].group = rec[k].group = groups++;
      } else if (rec[j].group < 0) {
        rec[j].group = rec[k].group;
      } else if (rec[k].group < 0) {
        rec[k].group = rec[j].group;
      } else if (rec[j].group != rec[k].group) {
        // The number is saved first because the loop overwrites rec[k].group itself. The absorbed
        // number is not reused, which is why empty groups are skipped below.
        const int from = rec[k].group;
        for (int r = 0; r < count; ++r)
          if (rec[r].group == from) rec[r].group = rec[j].group;
      }
    }
  // Converts from four entries per face to three corners per face: entry 9 is corner 1 of face 2,
  // hence 7.
  auto cornerOf = [](int entry) { return (entry / 4) * 3 + entry % 4; };
  for (int g = 0; g < groups; ++g) {
    double sum[3] = {0, 0, 0};
    bool any = false;
    for (int r = 0; r < count; ++r)
      if (rec[r].group == g) {
        any = true;
        // Unit normals are added, so a large triangle weighs no more than a small one.
        for (int a = 0; a < 3; ++a) sum[a] += faceNormals[rec[r].face][a];
      }
    if (!any) continue;  // merged into another group
    double l = std::sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
    double n[3] = {0, 0, 1};
    if (l >= 1e-7)
      for (int a = 0; a < 3; ++a) n[a] = sum[a] / l;
    // Vertices from here on belong to this group and share its position and normal. Matches
    // therefore needs to compare only texture coordinate and colour.
    const int first = out_.Count();
    for (int r = 0; r < count; ++r) {
      if (rec[r].group != g) continue;
      int vertex = -1;
      for (int k = first; k < out_.Count() && vertex < 0; ++k)
        if (Matches(k, rec[r].entry)) vertex = k;
      if (vertex < 0) vertex = AddVertex(rec[r].entry, n);
      corners[cornerOf(rec[r].entry)] = vertex;
    }
  }
  // A corner without a smooth neighbour keeps its own face's normal, which gives the hard edge.
  for (int r = 0; r < count; ++r)
    if (rec[r].group < 0) corners[cornerOf(rec[r].entry)] = AddVertex(rec[r].entry, faceNormals[rec[r].face].data());
}

template <typename T>
T* CopyOut(const std::vector<T>& v) {
  // An empty list becomes a null pointer, not an array of length zero. The array comes from new[]
  // and passes to whoever takes the pointer.
  if (v.empty()) return nullptr;
  T* out = new T[v.size()];
  std::copy(v.begin(), v.end(), out);
  return out;
}

}  // namespace crease_normals


bool IsTriangleIndexLayout(const CFaces* faces) {
  if (!faces || !faces->m_coordIndex || faces->m_coordIndexCount <= 0 || faces->m_coordIndexCount % 4 != 0) return false;
  // A negative entry must stand at each fourth position and nowhere else. Numbers beyond the last
  // point are let through here; CreaseBuilder drops such faces.
  for (int i = 0; i < faces->m_coordIndexCount; ++i)
    if ((faces->m_coordIndex[i] < 0) != (i % 4 == 3)) return false;
  return true;
}

void CFaces::BuildCreasedVertexArray(CVertexArrayData* record) {
  CVertexArrayData* target = record ? record : &m_vertexArrays;
  // The request to keep the corner map is a setting, not data, so it is carried over Clear.
  const std::int32_t keepRequest = target->m_keepCornerMap;
  target->Clear();
  target->m_keepCornerMap = keepRequest;
  crease_normals::CreaseBuilder builder(this);
  std::vector<std::int32_t> corners;
  // The record has been cleared by now, so a failed build leaves it empty and not with the old
  // picture.
  if (!builder.Build(corners)) return;
  crease_normals::VertexList& out = builder.Output();
  target->m_vertices = crease_normals::CopyOut(out.vertices);
  target->m_normals = crease_normals::CopyOut(out.normals);
  target->m_texCoords = crease_normals::CopyOut(out.texCoords);
  target->m_colors = crease_normals::CopyOut(out.colours);
  target->m_vertexCount = out.Count();
  target->m_capacity = target->m_vertexCount;
  if (keepRequest) {
    target->m_cornerMap = crease_normals::CopyOut(out.cornerMap);
    target->m_cornerMapCapacity = target->m_cornerMap ? target->m_vertexCount : 0;
  }
  target->m_indices = crease_normals::CopyOut(corners);
  target->m_indexCount = static_cast<std::int32_t>(corners.size());
  target->m_indexCapacity = target->m_indexCount;
  target->m_drawMode = 1;
}

// Counts how often each point is named, so a point named twice by one face counts twice. For 0, 1,
// 2, -1, 0, 2, 3, -1 the result is 2, from points 0 and 2.
int CFaces::GetMaxVertexValence() {
  if (!m_points || m_pointCount <= 0) return 0;
  std::vector<int> uses(static_cast<std::size_t>(m_pointCount), 0);
  int best = 0;
  for (int i = 0; i < m_coordIndexCount; ++i) {
    const int p = m_coordIndex[i];
    if (p >= 0 && p < m_pointCount) best = std::max(best, ++uses[p]);
  }
  return best;
}
