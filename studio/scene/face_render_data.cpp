/*
 * Chooses how a face set becomes drawable triangles and builds the plain form itself.
 * BuildRenderData tries the subdivided mesh first, then crease-angle smoothing, and otherwise
 * hands over to BuildFaceRenderData. That one walks the index list twice when m_shading is 0,
 * first summing normals per point and then writing corners, and once otherwise. Results are
 * gathered in vectors and copied at the end into arrays the record takes over. The face set is not
 * read-only here: the subdivision path clears its normals and colours.
 */
#include "studio/scene/face_render_data.h"

#include <array>
#include <cmath>
#include <vector>

#include "studio/scene/face_subdivision.h"
#include "studio/scene/mesh_geometry.h"

namespace {

// Writes a unit normal in all cases; a triangle of almost no area gives (0, 0, 1) and not a
// division by zero.
void FaceNormal(const double* p0, const double* p1, const double* p2, bool ccw, double* n) {
  double a[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
  double b[3] = {p1[0] - p2[0], p1[1] - p2[1], p1[2] - p2[2]};
  n[0] = a[1] * b[2] - a[2] * b[1];
  n[1] = a[2] * b[0] - a[0] * b[2];
  n[2] = a[0] * b[1] - a[1] * b[0];
  // (p1 - p0) x (p1 - p2) points against the counter-clockwise normal.
  if (ccw)
    for (int i = 0; i < 3; ++i) n[i] = -n[i];
  double l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  if (l < 1e-7) {
    n[0] = n[1] = 0;
    n[2] = 1;
    return;
  }
  for (int i = 0; i < 3; ++i) n[i] /= l;
}

template <typename T>
T* CopyOut(const std::vector<T>& v) {
  if (v.empty()) return nullptr;
  T* out = new T[v.size()];
  for (std::size_t i = 0; i < v.size(); ++i) out[i] = v[i];
  return out;
}

}  // namespace

void BuildRenderData(CFaces* faces, CVertexArrayData* record) {
  if (!faces) return;
  CVertexArrayData* target = record ? record : &faces->m_vertexArrays;
  // A subdivided face set draws its refinement; one that cannot be refined
  // (not all triangles, a failed step) draws its own mesh.
  if (faces->m_subdivisionLevel > 0) {
    // Given normals and colours belong to the unrefined points, so they are dropped before
    // refining. They stay dropped when the refinement fails and the code goes on to the face set's
    // own mesh.
    faces->ClearNormals();
    faces->ClearColors();
    if (SubdivideMesh(faces, target)) return;
  }
  // Crease-angle shading needs the triangles-only layout the reader makes;
  // anything else keeps the per-corner builder.
  if (faces->m_shading == 2 && IsTriangleIndexLayout(faces)) {
    // The record is passed on as it came, since BuildCreasedVertexArray makes the same choice of
    // the face set's own record for null.
    faces->BuildCreasedVertexArray(record);
    return;
  }
  BuildFaceRenderData(faces, target);
}

void BuildFaceRenderData(CFaces* faces, CVertexArrayData* record) {
  if (!faces || !record) return;
  std::int32_t keepRequest = record->m_keepCornerMap;
  // Clearing comes before the check for missing points, so a face set without a mesh ends with an
  // empty record.
  record->Clear();
  record->m_keepCornerMap = keepRequest;
  const int pointCount = faces->m_pointCount;
  const bool withTex = faces->m_texCoords && faces->m_texCoordIndex &&
                       faces->m_texCoordIndexCount == faces->m_coordIndexCount;
  const bool withColours = faces->m_colors && faces->m_colorCount > 0;
  const bool ccw = faces->m_ccw != 0;
  std::vector<float> vertices, normals, texCoords, colours;
  std::vector<std::int32_t> indices;
  // Faces as index runs ended by -1 (or the end); each is fanned into
  // triangles, corners that name no point are skipped.
  std::vector<int> face;
  std::vector<std::array<double, 3>> pointNormals;
  // Only shading 0 averages normals over the faces around a point; otherwise the list stays empty
  // and must not be read.
  if (faces->m_shading == 0) pointNormals.assign(static_cast<std::size_t>(pointCount > 0 ? pointCount : 0), {0, 0, 0});
  auto valid = [&](int p) { return p >= 0 && p < pointCount; };
  auto forEachTriangle = [&](auto&& visit) {
    face.clear();
    for (int i = 0; i <= faces->m_coordIndexCount; ++i) {
      // The end of the list is tested first so that the entry past it is not read. It also closes
      // a last face that has no -1.
      bool end = i == faces->m_coordIndexCount || faces->m_coordIndex[i] < 0;
      if (!end) {
        face.push_back(i);
        continue;
      }
      // The visitor gets positions in coordIndex, not point numbers, so texture and colour indices
      // can be looked up per corner. A face at positions 0 to 3 gives (0, 1, 2) and (0, 2, 3);
      // fewer than three corners give nothing.
      for (std::size_t k = 2; k < face.size(); ++k) visit(face[0], face[k - 1], face[k]);
      face.clear();
    }
  };
  const double* P = faces->m_points;
  if (!P || !faces->m_coordIndex) return;
  if (faces->m_shading == 0) {
    forEachTriangle([&](int c0, int c1, int c2) {
      int p0 = faces->m_coordIndex[c0], p1 = faces->m_coordIndex[c1], p2 = faces->m_coordIndex[c2];
      if (!valid(p0) || !valid(p1) || !valid(p2)) return;
      double n[3];
      FaceNormal(P + 3 * p0, P + 3 * p1, P + 3 * p2, ccw, n);
      // Each triangle adds a unit normal, so a face fanned into several triangles counts once for
      // each of them that touches the point.
      for (int p : {p0, p1, p2})
        for (int a = 0; a < 3; ++a) pointNormals[p][a] += n[a];
    });
    for (auto& n : pointNormals) {
      double l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
      if (l < 1e-7)
        n = {0, 0, 1};
      else
        for (double& v : n) v /= l;
    }
  }
  forEachTriangle([&](int c0, int c1, int c2) {
    int corners[3] = {c0, c1, c2};
    int points[3];
    for (int k = 0; k < 3; ++k) {
      points[k] = faces->m_coordIndex[corners[k]];
      // All three points are checked before anything is written, so a bad corner drops the whole
      // triangle and the arrays stay equally long.
      if (!valid(points[k])) return;
    }
    double n[3];
    FaceNormal(P + 3 * points[0], P + 3 * points[1], P + 3 * points[2], ccw, n);
    for (int k = 0; k < 3; ++k) {
      const double* q = P + 3 * points[k];
      const double* normal = faces->m_shading == 0 ? pointNormals[points[k]].data() : n;
      // Taken before the position is added, this is the number of the vertex about to be written.
      // Corners do not share vertices, so the indices simply run 0, 1, 2 and so on.
      indices.push_back(static_cast<std::int32_t>(vertices.size() / 3));
      for (int a = 0; a < 3; ++a) {
        vertices.push_back(static_cast<float>(q[a]));
        normals.push_back(static_cast<float>(normal[a]));
      }
      if (withTex) {
        int t = faces->m_texCoordIndex[corners[k]];
        bool ok = t >= 0 && t < faces->m_texCoordCount;
        texCoords.push_back(ok ? static_cast<float>(faces->m_texCoords[2 * t]) : 0.0f);
        texCoords.push_back(ok ? static_cast<float>(faces->m_texCoords[2 * t + 1]) : 0.0f);
      }
      if (withColours) {
        int c = points[k];
        // The corner's own colour index is preferred and the point number is the fallback. A
        // number outside the colours gives white.
        if (faces->m_colorIndex && corners[k] < faces->m_colorIndexCount) c = faces->m_colorIndex[corners[k]];
        bool ok = c >= 0 && c < faces->m_colorCount;
        for (int a = 0; a < 3; ++a) colours.push_back(ok ? static_cast<float>(faces->m_colors[3 * c + a]) : 1.0f);
      }
    }
  });
  record->m_vertices = CopyOut(vertices);
  record->m_normals = CopyOut(normals);
  record->m_texCoords = CopyOut(texCoords);
  record->m_colors = CopyOut(colours);
  record->m_vertexCount = static_cast<std::int32_t>(vertices.size() / 3);
  record->m_capacity = record->m_vertexCount;
  record->m_indices = CopyOut(indices);
  record->m_indexCount = static_cast<std::int32_t>(indices.size());
  record->m_indexCapacity = record->m_indexCount;
  record->m_drawMode = 1;
}
