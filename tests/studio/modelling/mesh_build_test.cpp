// Mesh building of every geometry class, display-free.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "mesh_test_support.h"
#include "studio/modelling/mesh_build.h"
#include "studio/scene/extrusion.h"
#include "studio/scene/geometry.h"
#include "studio/scene/group.h"
#include "studio/scene/mesh_geometry.h"
#include "studio/scene/nurbs_text.h"

namespace {

using Mesh = std::unique_ptr<CFaces>;

void SetSection(C2DData* section, std::vector<double> xs, std::vector<double> ys) {
  C2DPointsRecord record{xs.data(), ys.data(), static_cast<int>(xs.size())};
  section->SetCrossSection(&record);
}

// Lays cu by cv control points in the plane y = 0 at unit spacing, u running fastest. With cu = 4,
// i = 2 and j = 1 give point 6, so floats 18 to 20 hold (2, 0, 1). The order is capped at 4 and
// falls to the point count of a smaller net: 4 by 3 gets orders 4 and 3.
void FlatNet(CNurbsData* net, int cu, int cv, int tu, int tv) {
  net->SetDimensions(cu, cv, std::min(cu, 4), std::min(cv, 4), false, false);
  for (int j = 0; j < cv; ++j)
    for (int i = 0; i < cu; ++i) {
      float* p = net->m_points + 3 * (j * cu + i);
      p[0] = static_cast<float>(i);
      p[1] = 0;
      p[2] = static_cast<float>(j);
    }
  net->m_uKnots.SetDefaultKnots();
  net->m_vKnots.SetDefaultKnots();
  net->m_uKnots.m_tessellation = tu;
  net->m_vKnots.m_tessellation = tv;
}

}  // namespace

TEST(MeshBuild, BoxHasEightCornersTwelveTrianglesAndFourTextureCoordinates) {
  CBox box;
  Mesh mesh(box.BuildMesh(nullptr));
  ASSERT_TRUE(mesh);
  MeshCounts c = CountMesh(mesh.get());
  EXPECT_EQ(c.points, 8);
  EXPECT_EQ(c.triangles, 12);
  EXPECT_EQ(c.texCoords, 4);
  EXPECT_TRUE(c.valid);
  for (int i = 0; i < 24; ++i) EXPECT_EQ(std::fabs(mesh->m_points[i]), 0.5);
  EXPECT_EQ(FacesOf(mesh.get()).back(), (std::vector<int>{6, 4, 7}));
  EXPECT_EQ(FacesOf(mesh.get(), true).back(), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(mesh->m_creaseAngle, 0.5235987755983201);
}

TEST(MeshBuild, DefaultSphereCountsAndFirstRingLatitude) {
  CSphere sphere;
  Mesh mesh(sphere.BuildMesh(nullptr));
  ASSERT_TRUE(mesh);
  MeshCounts c = CountMesh(mesh.get());
  // Sixteen steps each way: 15 rings of 16 points and two poles give 15 * 16 + 2 = 242. Fourteen
  // bands of 32 triangles and two polar fans of 16 give 480. The texture grid repeats its seam, so
  // it has 17 * 17 = 289.
  EXPECT_EQ(c.points, 242);
  EXPECT_EQ(c.triangles, 480);
  EXPECT_EQ(c.texCoords, 289);
  EXPECT_TRUE(c.valid);
  const double* p = mesh->m_points;  // the first ring point lies on the -z side
  // Sixteen steps over 180 degrees are 11.25 each, so the first ring sits at -90 + 11.25 = -78.75.
  // asin can take p[1] directly because the radius is 1.
  EXPECT_NEAR(std::asin(p[1]) * 180 / 3.14159265358979, -78.75, 1e-6);
  EXPECT_NEAR(p[0], 0.0, 1e-9);
  EXPECT_LT(p[2], 0.0);
  EXPECT_EQ(mesh->m_points[3 * 240 + 1], -1.0);  // south pole, then north pole
  EXPECT_EQ(mesh->m_points[3 * 241 + 1], 1.0);
}

TEST(MeshBuild, ConeAndCylinderPartsTable) {
  // The counts follow from 16 sides. A disc alone is 16 ring points plus its centre. A cylinder's
  // side has 32 triangles and two texture rows of 17, the seam doubled; both discs bring that to
  // 32 + 16 + 16 = 64 triangles but only 34 + 17 = 51 texture coordinates, so they share one set.
  // The point count stays at 34 with or without the discs.
  struct Case {
    bool cone;
    int parts, points, triangles, texCoords;
  } cases[] = {
      {true, kGeoPartBottom, 17, 16, 17},
      {true, 0, 18, 16, 34},  // neither bit: the side
      {true, kGeoPartSide | kGeoPartBottom, 18, 32, 51},
      {false, kGeoPartTop, 17, 16, 17},
      {false, kGeoPartBottom, 17, 16, 17},
      {false, 0, 34, 32, 34},
      {false, kGeoPartSide | kGeoPartTop | kGeoPartBottom, 34, 64, 51},
  };
  for (const Case& k : cases) {
    std::unique_ptr<CGeo> geo;
    if (k.cone) {
      auto* cone = new CCone;
      cone->m_parts = k.parts;
      geo.reset(cone);
    } else {
      auto* cylinder = new CCylinder;
      cylinder->m_parts = k.parts;
      geo.reset(cylinder);
    }
    Mesh mesh(geo->BuildMesh(nullptr));
    ASSERT_TRUE(mesh);
    MeshCounts c = CountMesh(mesh.get());
    EXPECT_EQ(c.points, k.points) << k.cone << " " << k.parts;
    EXPECT_EQ(c.triangles, k.triangles) << k.cone << " " << k.parts;
    EXPECT_EQ(c.texCoords, k.texCoords) << k.cone << " " << k.parts;
    EXPECT_TRUE(c.valid) << k.cone << " " << k.parts;
  }
  // A cylinder with only the top: the upper ring at +h/2 and its centre.
  CCylinder top;
  top.m_parts = kGeoPartTop;
  Mesh mesh(top.BuildMesh(nullptr));
  for (int i = 0; i < mesh->m_pointCount; ++i) EXPECT_EQ(mesh->m_points[3 * i + 1], 1.0);
}

TEST(MeshBuild, ElevationGridNeedsHeightsForEveryPoint) {
  CElevationGrid grid;
  grid.m_xDimension = 3;
  grid.m_zDimension = 2;
  grid.m_heights = new double[6]{0, 1, 2, 3, 4, 5};
  grid.m_heightCount = 6;
  Mesh mesh(grid.BuildMesh(nullptr));
  ASSERT_TRUE(mesh);
  MeshCounts c = CountMesh(mesh.get());
  EXPECT_EQ(c.points, 6);
  EXPECT_EQ(c.triangles, 4);
  EXPECT_TRUE(c.valid);
  // Rows are three points long, so point 3 is the neighbour of point 0 in the next z row.
  EXPECT_EQ(FacesOf(mesh.get())[0], (std::vector<int>{0, 3, 1}));
  EXPECT_EQ(mesh->m_points[3 * 5 + 1], 5.0);
  // Only the count is lowered; the array still holds six. A count below 3 * 2 must refuse the
  // grid, not mesh part of it.
  grid.m_heightCount = 5;
  EXPECT_EQ(grid.BuildMesh(nullptr), nullptr);
}

TEST(MeshBuild, TriangleSetKindsTable) {
  // At indexed 0 the counts are strip lengths, and an empty list makes one run of all points. At
  // indexed 1 they are point indices, with -1 ending a run. Every second strip triangle is turned
  // over to keep one facing, though its first corner differs: {2, 1, 3} without counts and {1, 3,
  // 2} from indices are the same cycle. A remainder too small for a triangle is dropped, such as
  // the last of seven points.
  struct Case {
    int kind, indexed;
    std::vector<int> counts;
    int points;
    std::vector<std::vector<int>> want;
  } cases[] = {
      {kTriSetStrips, 0, {}, 5, {{0, 1, 2}, {2, 1, 3}, {2, 3, 4}}},
      {kTriSetFans, 0, {}, 4, {{0, 1, 2}, {0, 2, 3}}},
      {kTriSetTriangles, 0, {}, 7, {{0, 1, 2}, {3, 4, 5}}},
      {kTriSetQuads, 0, {}, 4, {{0, 1, 3}, {3, 1, 2}}},
      {kTriSetStrips, 0, {3, 4}, 7, {{0, 1, 2}, {3, 4, 5}, {4, 6, 5}}},
      // Strip counts past the coordinates stop at the last coordinate.
      {kTriSetStrips, 0, {4, 9}, 6, {{0, 1, 2}, {2, 1, 3}, {4, 5, 6}}},
      {kTriSetFans, 1, {0, 1, 2, 3, -1, 3, 2, 1}, 4, {{0, 1, 2}, {0, 2, 3}, {3, 2, 1}}},
      {kTriSetStrips, 1, {0, 1, 2, 3}, 4, {{0, 1, 2}, {1, 3, 2}}},
      {kTriSetTriangles, 1, {0, 1, 9, 0, 1, 2}, 3, {{0, 1, 2}}},  // out of range: left out
  };
  for (const Case& k : cases) {
    CTriSet set(k.kind, k.indexed);
    set.m_pointCount = k.points;
    set.m_points = new double[3 * k.points];
    for (int i = 0; i < 3 * k.points; ++i) set.m_points[i] = (i % 3 == 0) ? i : (i % 3 == 1 ? i * i % 7 : 0.5 * i);
    if (!k.counts.empty()) {
      set.m_countCount = static_cast<int>(k.counts.size());
      set.m_counts = new std::int32_t[k.counts.size()];
      std::copy(k.counts.begin(), k.counts.end(), set.m_counts);
    }
    Mesh mesh(set.BuildMesh(nullptr));
    ASSERT_TRUE(mesh) << k.kind;
    if (k.counts.size() == 2 && k.counts[1] == 9) {
      // The second strip would start past the coordinates: nothing of it is written.
      EXPECT_EQ(FacesOf(mesh.get()), (std::vector<std::vector<int>>{{0, 1, 2}, {1, 3, 2}})) << k.kind;
    } else {
      EXPECT_EQ(FacesOf(mesh.get()), k.want) << k.kind;
    }
    EXPECT_TRUE(CountMesh(mesh.get()).valid);
  }
  CTriSet few(kTriSetTriangles, 0);
  few.m_pointCount = 2;
  few.m_points = new double[6]();
  EXPECT_EQ(few.BuildMesh(nullptr), nullptr);
}

TEST(MeshBuild, FaceSetWithoutSubdivisionIsItsOwnMeshAndIsSparedOnRelease) {
  auto faces = std::make_unique<CFaces>();
  // Kept as a plain pointer: this geometry returns itself, and a Mesh would delete the node that
  // faces already owns.
  CFaces* mesh = faces->BuildMesh(nullptr);
  EXPECT_EQ(mesh, faces.get());
  ReleaseBuiltMesh(faces.get(), mesh);  // must not delete the node
  faces->m_subdivisionLevel = 1;
  EXPECT_EQ(faces->BuildMesh(nullptr), nullptr);
  CText text;
  EXPECT_EQ(text.BuildMesh(nullptr), nullptr);
}

TEST(MeshBuild, HostileFieldsGiveAValidMeshOrNone) {
  // At 1 << 30, four indices per side already come to 2^32, past 32 bits. The cylinder and the
  // sphere may answer with a mesh or null, but the cone must refuse each count in this list, 5
  // included.
  for (int sides : {-8, 0, 2, 5, 126, 128, 1 << 30}) {
    CCone cone;
    cone.m_sides = sides;
    CCylinder cylinder;
    cylinder.m_sides = sides;
    CSphere sphere;
    sphere.m_latitudeSides = sides;
    for (CGeo* g : {static_cast<CGeo*>(&cone), static_cast<CGeo*>(&cylinder), static_cast<CGeo*>(&sphere)}) {
      Mesh mesh(g->BuildMesh(nullptr));
      if (mesh) {
        EXPECT_TRUE(CountMesh(mesh.get()).valid) << sides;
      }
    }
    EXPECT_EQ(cone.BuildMesh(nullptr), nullptr) << sides;
  }
  CSphere poles;
  poles.m_longitudeSides = 63;
  EXPECT_EQ(poles.BuildMesh(nullptr), nullptr);
  CElevationGrid grid;
  grid.m_xDimension = 1 << 16;
  grid.m_zDimension = 1 << 16;  // the product overflows 32 bits
  grid.m_heights = new double[1]();
  // 2^16 * 2^16 wraps to 0 in 32 bits, which equals this count, so a check against the wrapped
  // product would let the grid through.
  grid.m_heightCount = 0;
  EXPECT_EQ(grid.BuildMesh(nullptr), nullptr);
  // -3 * -2 is 6 and matches the count, so each dimension has to be tested on its own. The array
  // still has a single element, which a build that went on would overrun.
  grid.m_xDimension = -3;
  grid.m_zDimension = -2;
  grid.m_heightCount = 6;
  EXPECT_EQ(grid.BuildMesh(nullptr), nullptr);
  // A revolution's side count alone must not make frames without end.
  for (std::vector<double> xs : {std::vector<double>{0}, std::vector<double>{0, 1, 1, 0}}) {
    CRevolution revolution;
    std::vector<double> ys(xs.size(), 0.0);
    SetSection(revolution.m_profile, xs, ys);
    // One point leaves nothing to sweep, so even 2^28 sides give an empty mesh. Four points at
    // 2^22 sides would mean about 16.8 million points and must give null.
    revolution.m_sides = xs.size() == 1 ? 1 << 28 : 1 << 22;
    Mesh mesh(revolution.BuildMesh(nullptr));
    if (xs.size() == 1) {
      ASSERT_TRUE(mesh);
      EXPECT_EQ(mesh->m_pointCount, 0);
    } else {
      EXPECT_FALSE(mesh);
    }
  }
  CTriSet strips(kTriSetStrips, 0);
  strips.m_pointCount = 4;
  strips.m_points = new double[12]();
  strips.m_countCount = 3;
  strips.m_counts = new std::int32_t[3]{-5, 1 << 30, 3};
  Mesh mesh(strips.BuildMesh(nullptr));
  if (mesh) {
    EXPECT_TRUE(CountMesh(mesh.get()).valid);
  }
}

TEST(MeshBuild, ClosedSquareExtrusionWithCaps) {
  CExtrusion extrusion;
  // The fifth point repeats the first and closes the square. The points merge there, giving 4 * 2
  // = 8, but the texture coordinates do not: the seam needs both 0 and 1, so each ring has five.
  SetSection(extrusion.m_crossSection, {0, 1, 1, 0, 0}, {0, 0, 1, 1, 0});
  Mesh mesh(extrusion.BuildMesh(nullptr));
  ASSERT_TRUE(mesh);
  MeshCounts c = CountMesh(mesh.get());
  EXPECT_EQ(c.points, 8);
  EXPECT_TRUE(c.valid);
  // Without an output array the call still returns how many indices the cap takes. A triangle uses
  // four, three corners and a separator, so a sum of 16 over both ends means 4 triangles.
  const int caps = (extrusion.m_crossSection->EmitCapTriangles(0, 1, 4, 0, nullptr) +
                    extrusion.m_crossSection->EmitCapTriangles(1, 1, 4, 0, nullptr)) / 4;
  EXPECT_EQ(caps, 4);
  EXPECT_EQ(c.triangles, 8 + caps);
  EXPECT_EQ(c.texCoords, 2 * 5 + 2 * 4);
  for (int f = 0; f < 2; ++f)
    for (int k = 0; k < 5; ++k) {
      EXPECT_NEAR(mesh->m_texCoords[2 * (5 * f + k)], 0.25 * k, 1e-6);
      EXPECT_EQ(mesh->m_texCoords[2 * (5 * f + k) + 1], f);
    }
  // The end cap uses the last ring (points 4..7), the begin cap the first.
  std::vector<std::vector<int>> faces = FacesOf(mesh.get());
  // Faces 0 to 7 are the sides, 8 and 9 the end cap, 10 and 11 the begin cap.
  for (int t = 8; t < 10; ++t)
    for (int i : faces[t]) EXPECT_GE(i, 4);
  for (int t = 10; t < 12; ++t)
    for (int i : faces[t]) EXPECT_LT(i, 4);

  extrusion.m_middle = 0;
  extrusion.m_endCap = 0;
  Mesh begin(extrusion.BuildMesh(nullptr));
  c = CountMesh(begin.get());
  EXPECT_EQ(c.points, 4);
  EXPECT_EQ(c.triangles, 2);
  EXPECT_EQ(c.texCoords, 4);
  EXPECT_TRUE(c.valid);
}

TEST(MeshBuild, TooShortSectionGivesAnEmptyFaceSet) {
  CExtrusion extrusion;
  SetSection(extrusion.m_crossSection, {0}, {0});
  Mesh mesh(extrusion.BuildMesh(nullptr));
  ASSERT_TRUE(mesh);
  EXPECT_EQ(mesh->m_pointCount, 0);
  EXPECT_EQ(mesh->m_coordIndexCount, 0);
}

TEST(MeshBuild, SweepTexturesFollowTheSpine) {
  CSweep sweep;
  SetSection(sweep.m_crossSection, {0, 1}, {0, 0});
  // Three axis vectors, then the position in entries 9 to 11, so m[10] is the y of the vertebra.
  double m[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  for (int k = 0; k < 3; ++k) {
    m[10] = k * (k + 1) / 2.0;  // 0, 1, 3 along y
    sweep.AppendVertebra(m, 0);
  }
  sweep.m_beginCap = sweep.m_endCap = 0;
  Mesh mesh(sweep.BuildMesh(nullptr));
  ASSERT_TRUE(mesh);
  MeshCounts c = CountMesh(mesh.get());
  EXPECT_EQ(c.points, 6);
  EXPECT_EQ(c.triangles, 4);
  EXPECT_TRUE(c.valid);
  // The spine pieces are 1 and 2 long, 3 in all, so the middle frame gets 1/3; spacing by frame
  // number would give 1/2.
  EXPECT_NEAR(mesh->m_texCoords[2 * 2 + 1], 1.0 / 3, 1e-9);  // frame 1, point 0
  EXPECT_NEAR(mesh->m_texCoords[2 * 4 + 1], 1.0, 1e-9);
}

TEST(MeshBuild, RevolutionCapsFollowTheSweepAngle) {
  CRevolution revolution;
  const double xs[2] = {1, 1}, ys[2] = {0, 1};
  C2DPointsRecord record{xs, ys, 2};
  revolution.SetProfile(&record);
  revolution.m_sides = 16;
  revolution.m_sweepAngle = 2 * 3.14159265358979;
  Mesh full(revolution.BuildMesh(nullptr));
  ASSERT_TRUE(full);
  MeshCounts c = CountMesh(full.get());
  // Sixteen sides mean 16 vertebrae with both ends included, so 15 spans. Two profile points make
  // that 32 points and 15 * 2 triangles; even on a full turn the last ring keeps its own points.
  EXPECT_EQ(c.points, 32);
  EXPECT_EQ(c.triangles, 2 * 15);
  EXPECT_TRUE(c.valid);
  // A cross-section point (x, y) lands at (x cos a, y, -x sin a).
  revolution.m_sweepAngle = 3.14159265358979;
  Mesh half(revolution.BuildMesh(nullptr));
  EXPECT_NEAR(half->m_points[0], 1.0, 1e-9);
  EXPECT_NEAR(half->m_points[3 * 30], -1.0, 1e-9);  // last vertebra at start + pi
  EXPECT_NEAR(half->m_points[3 * 30 + 2], 0.0, 1e-9);
  // With 3 radians the caps are built; a 2-point profile has none to show,
  // so a closed profile checks where they go.
  const double cx[4] = {1, 2, 1.5, 1}, cy[4] = {0, 0, 1, 0};
  C2DPointsRecord closed{cx, cy, 4};
  revolution.SetProfile(&closed);
  revolution.m_sweepAngle = 3.0;
  Mesh capped(revolution.BuildMesh(nullptr));
  c = CountMesh(capped.get());
  EXPECT_TRUE(c.valid);
  // The closed profile has three distinct points and three edges: 3 * 2 * 15 = 90 side triangles,
  // then one for each cap. The last ring starts at point 15 * 3 = 45.
  EXPECT_EQ(c.triangles, 2 * 3 * 15 + 2);
  std::vector<std::vector<int>> faces = FacesOf(capped.get());
  for (int i : faces[90]) EXPECT_GE(i, 45);  // the sweep's end cap: the revolution's begin cap, last ring
  for (int i : faces[91]) EXPECT_LT(i, 3);
  revolution.m_sweepAngle = 2 * 3.14159265358979;
  Mesh none(revolution.BuildMesh(nullptr));
  EXPECT_EQ(CountMesh(none.get()).triangles, 2 * 3 * 15);
  revolution.m_sides = 1;
  Mesh one(revolution.BuildMesh(nullptr));
  ASSERT_TRUE(one);
  EXPECT_EQ(one->m_pointCount, 0);
}

TEST(MeshBuild, NurbsSampleCountsAndCreaseAngle) {
  EXPECT_EQ(NurbsSampleCount(0, 4), 7);
  EXPECT_EQ(NurbsSampleCount(-2, 4), 7);
  EXPECT_EQ(NurbsSampleCount(5, 4), 6);
  CNurbsSurface surface;
  // Tessellation 0 takes the default of 7 samples in u and 5 gives 6 in v: 42 points, the last at
  // index 41.
  FlatNet(surface.m_nurbs, 4, 4, 0, 5);
  Mesh mesh(surface.BuildMesh(nullptr));
  ASSERT_TRUE(mesh);
  MeshCounts c = CountMesh(mesh.get());
  EXPECT_EQ(c.points, 7 * 6);
  EXPECT_EQ(c.triangles, 2 * 6 * 5);
  EXPECT_TRUE(c.valid);
  EXPECT_EQ(mesh->m_creaseAngle, 2.9670597283904807);
  // A flat net of unit spacing: the corners are the corner control points.
  EXPECT_NEAR(mesh->m_points[3 * 41], 3.0, 1e-5);
  EXPECT_NEAR(mesh->m_points[3 * 41 + 2], 3.0, 1e-5);
  // Knots that do not fit the dimensions give none.
  surface.m_nurbs->m_uKnots.m_knotCount = 3;
  EXPECT_EQ(surface.BuildMesh(nullptr), nullptr);
}

TEST(MeshBuild, EvaluatePointInterpolatesAnOpenNet) {
  CNurbsData net;
  FlatNet(&net, 4, 3, 0, 0);
  double p[3];
  EXPECT_TRUE(net.EvaluatePoint(0, 0, p));
  EXPECT_NEAR(p[0], 0, 1e-6);
  EXPECT_TRUE(net.EvaluatePoint(1, 1, p));
  EXPECT_NEAR(p[0], 3, 1e-6);
  EXPECT_NEAR(p[2], 2, 1e-6);
  // The order equals the point count both ways, so the net is a single Bezier patch, where evenly
  // spaced control points give even steps.
  EXPECT_TRUE(net.EvaluatePoint(0.5, 0.5, p));
  EXPECT_NEAR(p[0], 1.5, 1e-6);  // a uniform flat net maps parameters linearly
  EXPECT_NEAR(p[2], 1.0, 1e-6);
  EXPECT_TRUE(net.EvaluatePoint(-4, 9, p));  // outside the range: clamped to the ends
  EXPECT_NEAR(p[0], 0, 1e-6);
  EXPECT_NEAR(p[2], 2, 1e-6);
}

TEST(MeshBuild, NurbsDisplayGridNormals) {
  CNurbsData net;
  FlatNet(&net, 4, 4, 3, 2);
  CVertexArrayData va;
  EXPECT_EQ(BuildNurbsDisplayGrid(&net, 1, &va, 1), 1);
  EXPECT_EQ(va.m_columns, 4);
  EXPECT_EQ(va.m_rows, 3);
  EXPECT_EQ(va.m_drawMode, 2);
  ASSERT_TRUE(va.m_texCoords);
  for (int k = 0; k < 12; ++k) {
    // A flat net in x-z with rows along +z: (n - p) x (n' - p) points up or down, never sideways.
    EXPECT_NEAR(std::fabs(va.m_normals[3 * k + 1]), 1.0f, 1e-5)
        << k << " " << va.m_normals[3 * k] << " " << va.m_normals[3 * k + 2] << " p " << va.m_vertices[3 * k] << " "
        << va.m_vertices[3 * k + 1] << " " << va.m_vertices[3 * k + 2];
  }
  // The loop above accepts either sign, so the sign is kept here to show that the second build,
  // with both flags 0, reverses it.
  const float up = va.m_normals[1];
  CVertexArrayData flipped;
  BuildNurbsDisplayGrid(&net, 0, &flipped, 0);
  EXPECT_EQ(flipped.m_normals[1], -up);
  EXPECT_EQ(flipped.m_texCoords, nullptr);
}

TEST(MeshBuild, NurbsSurfaceFromAnExtrusionTakesItsRecord) {
  CExtrusion extrusion;
  EXPECT_EQ(extrusion.MakeNurbsSurface(), nullptr);  // planar
  extrusion.m_surfaceType = 1;
  extrusion.m_nurbs = new CNurbsData;
  FlatNet(extrusion.m_nurbs, 4, 4, 0, 0);
  CNurbsData* record = extrusion.m_nurbs;
  Mesh mesh(extrusion.BuildMesh(nullptr));
  ASSERT_TRUE(mesh);
  EXPECT_EQ(mesh->m_pointCount, 49);
  // The surface belongs to the caller and takes over the record itself, not a copy. The extrusion
  // must therefore end with a different pointer, or both would hold the same record.
  std::unique_ptr<CNurbsSurface> surface(extrusion.MakeNurbsSurface());
  ASSERT_TRUE(surface);
  EXPECT_EQ(surface->m_nurbs, record);
  EXPECT_NE(extrusion.m_nurbs, record);
  // The geometry's fresh record is not current: the family meshes as planar faces.
  Mesh planar(extrusion.BuildMesh(nullptr));
  ASSERT_TRUE(planar);
}
