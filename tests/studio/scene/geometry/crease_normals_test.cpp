// Render data of triangulated face sets in crease-angle shading: vertices are
// shared across edges flatter than the crease angle and split where the
// normals, texture coordinates or given normals say so.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "studio/scene/face_render_data.h"
#include "studio/scene/mesh_geometry.h"

namespace {

// The caller takes over a new[] array; the tests store it in a CFaces member and keep no other
// pointer to it.
template <typename T>
T* Copy(const std::vector<T>& v) {
  T* out = new T[v.size()];
  for (std::size_t i = 0; i < v.size(); ++i) out[i] = v[i];
  return out;
}

// The index count includes the -1 that ends each face, while the point count is in triples: 24
// doubles are 8 points.
void SetMesh(CFaces& f, const std::vector<double>& points, const std::vector<std::int32_t>& index) {
  f.m_points = Copy(points);
  f.m_pointCount = static_cast<std::int32_t>(points.size() / 3);
  f.m_coordIndex = Copy(index);
  f.m_coordIndexCount = static_cast<std::int32_t>(index.size());
}

// A unit cube around the origin, 12 counter-clockwise triangles seen from
// outside.
void MakeCube(CFaces& f) {
  std::vector<double> p;
  // The bits of i choose the signs of x, y and z: corner 5 is (1, -1, 1). The cube therefore has
  // sides of length 2.
  for (int i = 0; i < 8; ++i) {
    p.push_back(i & 1 ? 1 : -1);
    p.push_back(i & 2 ? 1 : -1);
    p.push_back(i & 4 ? 1 : -1);
  }
  const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  std::vector<std::int32_t> idx;
  // Each quad is cut along the diagonal from its first to its third corner. Both triangles keep
  // the quad's winding, so their normals agree and point outward.
  for (auto& q : quads) {
    for (int k : {q[0], q[1], q[2]}) idx.push_back(k);
    idx.push_back(-1);
    for (int k : {q[0], q[2], q[3]}) idx.push_back(k);
    idx.push_back(-1);
  }
  SetMesh(f, p, idx);
}

double Dot(const float* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// A failed ASSERT leaves only this helper, so the calling test carries on after it.
void ExpectCornersValid(const CVertexArrayData& d) {
  for (int i = 0; i < d.m_indexCount; ++i) {
    ASSERT_GE(d.m_indices[i], 0);
    ASSERT_LT(d.m_indices[i], d.m_vertexCount);
  }
}

}  // namespace

// Cube faces meet at about 1.57 radians. A crease of 0.5 splits every edge, giving 6 faces x 4
// corners = 24 vertices; 3.2 smooths them all down to the 8 points. With texture points per face
// the corners differ again, so even 3.2 gives 24.
TEST(CreaseNormals, CubeSplitsAtItsEdgesUnlessTheAngleCoversThemOrTextureDisagrees) {
  struct Case {
    double crease;
    bool perFaceTexture;  // each face has its own texture corners
    int vertices;
  } cases[] = {{0.5, false, 24}, {3.2, false, 8}, {3.2, true, 24}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.crease);
    CFaces f;
    MakeCube(f);
    f.m_creaseAngle = c.crease;
    std::vector<double> tex;
    std::vector<std::int32_t> texIndex;
    if (c.perFaceTexture) {
      // Every face has texture points of its own.
      for (int q = 0; q < 6; ++q) {
        for (int k = 0; k < 4; ++k) tex.insert(tex.end(), {double(q), double(k)});
        // The texture triangles use the same diagonal as MakeCube, so each index lines up with its
        // coordinate index.
        texIndex.insert(texIndex.end(), {4 * q, 4 * q + 1, 4 * q + 2, -1, 4 * q, 4 * q + 2, 4 * q + 3, -1});
      }
    } else {
      for (int i = 0; i < 8; ++i) tex.insert(tex.end(), {double(i & 1), double(i >> 1)});
      // Texture and coordinate indices are the same here, so texture gives no reason to split a
      // vertex.
      texIndex.assign(f.m_coordIndex, f.m_coordIndex + f.m_coordIndexCount);
    }
    f.m_texCoords = Copy(tex);
    f.m_texCoordCount = static_cast<std::int32_t>(tex.size() / 2);
    f.m_texCoordIndex = Copy(texIndex);
    f.m_texCoordIndexCount = static_cast<std::int32_t>(texIndex.size());
    BuildRenderData(&f, nullptr);
    const CVertexArrayData& d = f.m_vertexArrays;
    EXPECT_EQ(d.m_vertexCount, c.vertices);
    EXPECT_EQ(d.m_indexCount, 36);
    ExpectCornersValid(d);
    ASSERT_TRUE(d.m_texCoords);
    // Every normal points out of the cube at its vertex; split ones along an
    // axis.
    for (int v = 0; v < d.m_vertexCount; ++v) {
      const double pos[3] = {d.m_vertices[3 * v], d.m_vertices[3 * v + 1], d.m_vertices[3 * v + 2]};
      const float* n = d.m_normals + 3 * v;
      EXPECT_GT(Dot(n, pos), 0.5) << "vertex " << v;
      EXPECT_NEAR(std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]), 1.0, 1e-5);
      // Absolute components add up to 1 only for a unit normal along an axis; a normal averaged
      // over three faces would give about 1.73.
      if (c.crease < 1)
        EXPECT_NEAR(std::fabs(n[0]) + std::fabs(n[1]) + std::fabs(n[2]), 1.0, 1e-5);
    }
  }
  CFaces clamped;
  MakeCube(clamped);
  clamped.m_creaseAngle = 3.2;
  clamped.BuildCreasedVertexArray(nullptr);
  // The limited angle is written back to the member, so the build changes its input.
  EXPECT_DOUBLE_EQ(clamped.m_creaseAngle, 3.14159265359);
}

TEST(CreaseNormals, RightAngleSplitsBelowAboutOnePointFiveSix) {
  // Two triangles folded along the edge 0-1 at 90 degrees.
  const std::vector<double> points = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
  // The shared edge runs 0-1 in one triangle and 1-0 in the other, which keeps the winding
  // consistent. The normals are +z and +y, pi/2 or about 1.571 apart, so 1.55 splits the edge into
  // 6 vertices and 1.58 shares its two ends, leaving 4.
  const std::vector<std::int32_t> index = {0, 1, 2, -1, 1, 0, 3, -1};
  struct Case {
    double crease;
    int vertices;
  } cases[] = {{0.5, 6}, {1.55, 6}, {1.58, 4}, {3.0, 4}};
  for (const Case& c : cases) {
    CFaces f;
    SetMesh(f, points, index);
    f.m_creaseAngle = c.crease;
    BuildRenderData(&f, nullptr);
    EXPECT_EQ(f.m_vertexArrays.m_vertexCount, c.vertices) << c.crease;
    ExpectCornersValid(f.m_vertexArrays);
  }
}

TEST(CreaseNormals, DegenerateTriangleFacesPlusZ) {
  CFaces f;
  // The points lie on one line, so the cross product is zero and gives no direction; +z stands in
  // for it.
  SetMesh(f, {0, 0, 0, 1, 1, 1, 2, 2, 2}, {0, 1, 2, -1});
  f.BuildCreasedVertexArray(nullptr);
  const CVertexArrayData& d = f.m_vertexArrays;
  ASSERT_EQ(d.m_vertexCount, 3);
  for (int v = 0; v < 3; ++v) {
    EXPECT_FLOAT_EQ(d.m_normals[3 * v], 0);
    EXPECT_FLOAT_EQ(d.m_normals[3 * v + 1], 0);
    EXPECT_FLOAT_EQ(d.m_normals[3 * v + 2], 1);
  }
}

TEST(CreaseNormals, GivenPerFaceNormalsGiveOneVertexPerCorner) {
  CFaces f;
  MakeCube(f);
  std::vector<double> normals;
  // The z value numbers the triangle. These are not unit vectors, so finding them unchanged below
  // also shows that given normals are not normalised.
  for (int t = 0; t < 12; ++t) normals.insert(normals.end(), {0, 0, double(t)});
  f.m_normals = Copy(normals);
  f.m_normalCount = 12;
  f.m_normalPerVertex = 0;
  BuildRenderData(&f, nullptr);
  const CVertexArrayData& d = f.m_vertexArrays;
  ASSERT_EQ(d.m_vertexCount, 36);
  for (int corner = 0; corner < 36; ++corner) {
    const int v = d.m_indices[corner];
    // Three corners belong to each triangle, so corner 7 must carry normal 2.
    EXPECT_FLOAT_EQ(d.m_normals[3 * v + 2], float(corner / 3)) << corner;
  }
}

TEST(CreaseNormals, CoordinateSharedByMoreTrianglesThanTheWorkAreaStaysSmooth) {
  // A flat closed fan of 400 triangles around point 0.
  constexpr int kFan = 400;
  std::vector<double> points = {0, 0, 0};
  for (int i = 0; i < kFan; ++i) {
    const double a = 2 * M_PI * i / kFan;
    points.insert(points.end(), {std::cos(a), std::sin(a), 0});
  }
  std::vector<std::int32_t> index;
  // The modulo closes the fan: the last triangle is 0, 400, 1. Every triangle uses point 0, hence
  // the valence of 400, and smooth shading needs just the centre and 400 rim vertices.
  for (int i = 0; i < kFan; ++i) index.insert(index.end(), {0, 1 + i, 1 + (i + 1) % kFan, -1});
  CFaces f;
  SetMesh(f, points, index);
  EXPECT_EQ(f.GetMaxVertexValence(), kFan);
  f.BuildCreasedVertexArray(nullptr);
  const CVertexArrayData& d = f.m_vertexArrays;
  EXPECT_EQ(d.m_vertexCount, kFan + 1);
  ExpectCornersValid(d);
  for (int v = 0; v < d.m_vertexCount; ++v) EXPECT_FLOAT_EQ(d.m_normals[3 * v + 2], 1.0f);

  CFaces empty;
  EXPECT_EQ(empty.GetMaxVertexValence(), 0);
  empty.BuildCreasedVertexArray(nullptr);
  EXPECT_EQ(empty.m_vertexArrays.m_vertexCount, 0);
}

TEST(CreaseNormals, FacesOfMoreThanThreeCornersKeepTheCornerBuilder) {
  CFaces f;
  SetMesh(f, {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, {0, 1, 2, 3, -1});
  BuildRenderData(&f, nullptr);
  // A face of four corners is drawn as two triangles, which makes 6 indices.
  EXPECT_EQ(f.m_vertexArrays.m_indexCount, 6);
  ExpectCornersValid(f.m_vertexArrays);
}
