// Texture-coordinate generation: the four mappings from the marker's frame,
// the seam rule, the generation transform, "Map Pixel to Vert" and the
// switch that freezes the selection.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "studio/modelling/tex_coord_mapping.h"
#include "tests/studio/modelling/mesh_editor_support.h"

class MeshTexGenTest : public MeshEditorTest {
 protected:
  // Each corner's coordinate by the source index of its point (the last corner wins).
  std::map<int, std::pair<float, float>> ByPoint() {
    std::map<int, std::pair<float, float>> out;
    for (POSITION pos = processor_->m_faces1.GetHeadPosition(); pos;) {
      auto* f = static_cast<CBoolFace*>(processor_->m_faces1.GetNext(pos));
      for (POSITION c = f->m_dirEdges.GetHeadPosition(); c;) {
        auto* e = static_cast<CBoolDirEdge*>(f->m_dirEdges.GetNext(c));
        out[e->StartPoint()->m_sourceIndex] = {e->m_u, e->m_v};
      }
    }
    return out;
  }
  void Range(double* lo, double* hi) {
    lo[0] = lo[1] = HUGE_VAL;
    hi[0] = hi[1] = -HUGE_VAL;
    for (auto& [index, uv] : ByPoint()) {
      lo[0] = std::min(lo[0], double(uv.first)), hi[0] = std::max(hi[0], double(uv.first));
      lo[1] = std::min(lo[1], double(uv.second)), hi[1] = std::max(hi[1], double(uv.second));
    }
  }
  void Generate(int type, const double* g = nullptr, CObArray* rows = nullptr) {
    processor_->SelectAll(0);
    // Selecting centres the marker on the selection: put it back at the origin.
    SetIdentityMatrix(page_.sphere->m_Matrix);
    processor_->GenerateTexCoords(type, g, rows);
  }
};

TEST_F(MeshTexGenTest, PlanarAndCylindricalSpanTheSelectionExactly) {
  Open(MakeGrid());
  double lo[2], hi[2];
  Generate(0);
  Range(lo, hi);
  EXPECT_EQ(lo[0], 0.0);
  EXPECT_EQ(hi[0], 1.0);
  EXPECT_EQ(lo[1], 0.0);
  EXPECT_EQ(hi[1], 1.0);
  Generate(1);
  Range(lo, hi);
  EXPECT_GE(lo[0], 0.0);
  EXPECT_LE(hi[0], 1.0);
  EXPECT_EQ(lo[1], 0.0);
  EXPECT_EQ(hi[1], 1.0);
  Close();
  // All at one local x: the width is taken as 1, so u is 0 everywhere.
  Open(MakeFaceSet({3, 0, 0, 3, 1, 0, 3, 0, 1}, {0, 1, 2, -1}));
  Generate(0);
  for (auto& [index, uv] : ByPoint()) EXPECT_EQ(uv.first, 0.0f);
}

TEST_F(MeshTexGenTest, ACornerOnTheSeamGoesToTheSideOfItsTriangle) {
  for (int type : {1, 2}) {
    for (double side : {1.0, -1.0}) {
      SCOPED_TRACE(type * 10 + side);
      // Point 0 on the seam (x = 0, z < 0); the others on one side of it.
      Open(MakeFaceSet({0, 0, -1, 0.5 * side, 1, -1, 0.5 * side, 0, -1},
                       side > 0 ? std::vector<int>{0, 1, 2, -1} : std::vector<int>{0, 2, 1, -1}));
      Generate(type);
      auto uv = ByPoint();
      EXPECT_EQ(uv[0].first, side > 0 ? 1.0f : 0.0f);
      // The others keep their own angle: near 1 on the positive side, near 0 on the other.
      EXPECT_NEAR(uv[1].first, side > 0 ? 0.926 : 0.074, 0.001);
      Close();
    }
  }
}

TEST_F(MeshTexGenTest, EnvironmentMappingAtTheOriginAndBehindIt) {
  Open(MakeFaceSet({0, 0, 0, 0, 0, 1, 1, 0, 0}, {0, 1, 2, -1}));
  Generate(3);
  auto uv = ByPoint();
  EXPECT_EQ(uv[0], std::make_pair(0.5f, 0.5f));
  EXPECT_EQ(uv[1], std::make_pair(0.0f, 0.0f));  // (x, y, -z) = (0, 0, -1)
  // The result passes through G: a translation by (0.25, 0.5).
  const double g[6] = {1, 0, 0, 1, 0.25, 0.5};
  Generate(3, g);
  uv = ByPoint();
  EXPECT_EQ(uv[0], std::make_pair(0.75f, 1.0f));
  EXPECT_EQ(uv[1], std::make_pair(0.25f, 0.5f));
}

TEST_F(MeshTexGenTest, PixelMapNeedsThreeRowsAndInterpolatesBetweenThem) {
  Open(MakeGrid());
  const auto before = ByPoint();
  CObArray rows;
  CTexCoordMappingData r0(0, 0, Source(0)->m_index), r1(1, 0, Source(2)->m_index), r2(0, 1, Source(6)->m_index),
      unset(0.5, 0.5, 0);
  rows.Add(&r0);
  rows.Add(&r1);
  rows.Add(&unset);
  Generate(4, nullptr, &rows);
  EXPECT_EQ(ByPoint(), before);
  rows.SetAt(2, &r2);
  // G does not apply to this mapping.
  const double g[6] = {2, 0, 0, 2, 5, 5};
  Generate(4, g, &rows);
  // The rows are an affine map of the grid, u = x / 2 and v = y / 2, which
  // the interpolation along lines reproduces, inside the triangle and outside.
  for (auto& [index, uv] : ByPoint()) {
    SCOPED_TRACE(index);
    EXPECT_NEAR(uv.first, (index % 3) / 2.0, 1e-6);
    EXPECT_NEAR(uv.second, (index / 3) / 2.0, 1e-6);
  }
  EXPECT_EQ(ByPoint()[2], std::make_pair(1.0f, 0.0f));  // a tied point takes its row's pixel exactly
}

TEST_F(MeshTexGenTest, PixelMapGeometry) {
  const double a[3] = {0, 0, 0}, b[3] = {2, 0, 0}, c[3] = {0, 2, 0};
  const double inside[3] = {0.5, 0.5, 0}, outside[3] = {2, 2, 0};
  EXPECT_NEAR(LocateInMappingTriangle(inside, a, b, c), 2.0, 1e-12);   // the side is met beyond P
  EXPECT_NEAR(LocateInMappingTriangle(outside, a, b, c), 0.5, 1e-12);  // P beyond the side
  const double far[3] = {-1, 0.5, 0};
  EXPECT_EQ(LocateInMappingTriangle(far, a, b, c), -100.0);
  double planar[8];
  EXPECT_FALSE(MakeTriangleFrame(inside, a, b, b, planar));
  ASSERT_TRUE(MakeTriangleFrame(inside, a, b, c, planar));
  EXPECT_NEAR(SumOfPlaneDistances(planar), std::sqrt(0.5) + 2 * std::sqrt(2.5), 1e-12);
  EXPECT_NEAR(MappingTriangleSpread(planar), 1 + 2 * std::sqrt(0.5), 1e-12);
  const double flat[8] = {0, 0, 1, 0, 1, 0, 0, 0};
  EXPECT_EQ(MappingTriangleSpread(flat), 10.0);
}

TEST_F(MeshTexGenTest, SwitchingTheToolOnSelectsTheWholeTrianglesAndFreezesTheSelection) {
  Open(MakeGrid());
  SelectSources({0, 1, 4, 8});
  processor_->SetGenerationActive(1);
  EXPECT_EQ(SelectedSources(), (std::vector<int>{0, 1, 4}));
  EXPECT_TRUE(processor_->IsSelectionFrozen());
  SelectSources({7});
  EXPECT_EQ(SelectedSources(), (std::vector<int>{0, 1, 4}));
  processor_->SetGenerationActive(0);
  EXPECT_FALSE(processor_->IsSelectionFrozen());
}
