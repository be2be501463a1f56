/*
 * Checks how a mesh collects faces into entries: which corners share a stored point, which indices
 * result, when progress dots are printed and how entries are created and found. Faces are added
 * either merged, where a corner reuses an equal point already in the entry, or plain, where each
 * corner is stored anew. The central test compares thousands of random faces with a simple linear
 * search that serves as the reference. Merged adds write to standard output, so the tests capture
 * it around them.
 */
#include "converters/common/conv_mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

CConvFace Triangle(ConvVec3 a, ConvVec3 b, ConvVec3 c) {
  CConvFace face;
  for (const ConvVec3& p : {a, b, c}) face.AddPoint(p.x, p.y, p.z);
  return face;
}

// Copies the indices of one face into a vector, which can be compared with an expected list and
// printed on failure.
std::vector<int32_t> Indices(const CX3DShapeWriter& entry, size_t face) {
  auto span = entry.Face(face);
  return {span.begin(), span.end()};
}

TEST(ConvMesh, TwoTrianglesSharingAnEdgeShareTwoPointsWhenMerged) {
  CX3DAppearanceWriter appearance;
  const ConvVec3 a{0, 0, 0}, b{1, 0, 0}, c{1, 1, 0}, d{0, 1, 0};
  CConvMesh merged;
  CX3DShapeWriter* entry = merged.AddEntry("g", &appearance, kConvFaces, 60);
  testing::internal::CaptureStdout();
  merged.AddFaceMerged(entry, Triangle(a, b, c));
  // Corners a and c are already stored as 0 and 2, so only d is new and becomes 3.
  merged.AddFaceMerged(entry, Triangle(a, c, d));
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(entry->Points().size(), 4u);
  EXPECT_EQ(Indices(*entry, 0), (std::vector<int32_t>{0, 1, 2}));
  EXPECT_EQ(Indices(*entry, 1), (std::vector<int32_t>{0, 2, 3}));

  CConvMesh plain;
  CX3DShapeWriter* plainEntry = plain.AddEntry("g", &appearance, kConvFaces, 60);
  plain.AddFace(plainEntry, Triangle(a, b, c));
  // Nothing is looked up here, so a and c are stored a second time and the face gets 3, 4 and 5.
  plain.AddFace(plainEntry, Triangle(a, c, d));
  EXPECT_EQ(plainEntry->Points().size(), 6u);
  EXPECT_EQ(Indices(*plainEntry, 1), (std::vector<int32_t>{3, 4, 5}));
}

// The merge must give exactly what a search from the first point to the last
// gives: the same points in the same order and the same indices.
struct LinearMerge {
  std::vector<ConvVec3> points;
  std::vector<int32_t> indices;
  // The first equal point wins. Points from plain adds are stored as well, so a later merged
  // corner can find them. Comparing with == makes 0 match -0 and keeps NaN from matching even
  // itself.
  void Add(const ConvVec3& p, bool merge) {
    if (merge) {
      for (size_t i = 0; i < points.size(); ++i) {
        if (points[i].x == p.x && points[i].y == p.y && points[i].z == p.z) {
          indices.push_back(static_cast<int32_t>(i));
          return;
        }
      }
    }
    indices.push_back(static_cast<int32_t>(points.size()));
    points.push_back(p);
  }
};

TEST(ConvMesh, MergeMatchesALinearExactSearch) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double almostOne = std::nextafter(1.0, 2.0);
  // Few distinct values, so that points repeat often; 0 and -0 are equal,
  // values one bit apart are not, and NaN equals nothing.
  const double values[] = {0.0, -0.0, 1.0, almostOne, -1.0, 0.5, nan, 1e300};
  // The fixed seed repeats the same faces on each run, so a failure can be reproduced.
  std::mt19937 random(12345);
  std::uniform_int_distribution<int> pick(0, 7);
  std::uniform_int_distribution<int> coin(0, 3);
  CX3DAppearanceWriter appearance;
  CConvMesh mesh;
  CX3DShapeWriter* entry = mesh.AddEntry("g", &appearance, kConvFaces, 60);
  LinearMerge points, texCoords;
  testing::internal::CaptureStdout();
  for (int face = 0; face < 3000; ++face) {
    // Mostly merged faces, some plain ones in between.
    bool merge = coin(random) != 0;
    CConvFace f;
    for (int corner = 0; corner < 3; ++corner) {
      // The third coordinate takes only the first three values, 0, -0 and 1, which makes equal
      // points more frequent. The texture coordinates below use the first four, so they include
      // the pair that differs by one bit.
      ConvVec3 p{values[pick(random)], values[pick(random)], values[pick(random) % 3]};
      f.AddPoint(p.x, p.y, p.z);
      points.Add(p, merge);
      ConvVec3 t{values[pick(random) % 4], values[pick(random) % 4], 0};
      f.AddTexCoord(t.x, t.y);
      texCoords.Add(t, merge);
    }
    merge ? mesh.AddFaceMerged(entry, f) : mesh.AddFace(entry, f);
  }
  testing::internal::GetCapturedStdout();
  // The sizes must agree before the loop below, which uses one index for both lists.
  ASSERT_EQ(entry->Points().size(), points.points.size());
  ASSERT_EQ(entry->TexCoords().size(), texCoords.points.size());
  for (size_t i = 0; i < points.points.size(); ++i) {
    const ConvVec3& got = entry->Points()[i];
    const ConvVec3& want = points.points[i];
    // Since 0 equals -0, only the sign bit shows which of them was stored, and it has to be the
    // one that came first. NaN needs its own test in the next line because it never equals itself.
    EXPECT_EQ(std::signbit(got.x), std::signbit(want.x)) << i;
    EXPECT_TRUE((got.x == want.x || (std::isnan(got.x) && std::isnan(want.x)))) << i;
  }
  std::vector<int32_t> gotIndices, gotTex;
  for (size_t face = 0; face < entry->FaceCount(); ++face) {
    for (int32_t index : entry->Face(face)) gotIndices.push_back(index);
    for (int32_t index : entry->TexFace(face)) gotTex.push_back(index);
  }
  EXPECT_EQ(gotIndices, points.indices);
  EXPECT_EQ(gotTex, texCoords.indices);
}

TEST(ConvMesh, PrintsADotBeforeEvery128thMergedFace) {
  CX3DAppearanceWriter appearance;
  CConvMesh mesh;
  CX3DShapeWriter* entry = mesh.AddEntry("g", &appearance, kConvFaces, 60);
  CX3DShapeWriter* other = mesh.AddEntry("h", &appearance, kConvFaces, 60);
  CConvFace face = Triangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  testing::internal::CaptureStdout();
  for (int i = 0; i < 128; ++i) mesh.AddFaceMerged(entry, face);
  // The single dot comes from the first face, not the last: the next one follows at face 129. Each
  // entry counts for itself, so the first face of the other entry prints one too.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), ".");
  testing::internal::CaptureStdout();
  mesh.AddFaceMerged(entry, face);  // the 129th
  mesh.AddFaceMerged(other, face);  // the first of another entry
  mesh.AddFace(entry, face);        // plain adds print nothing
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "..");
}

TEST(ConvMesh, EntriesPerCallOrPerStyle) {
  CX3DAppearanceWriter style;
  style.name = "red";
  CConvMesh perCall;
  CX3DShapeWriter* first = perCall.AddEntry("g", &style, kConvFaces, 60);
  CX3DShapeWriter* middle = perCall.AddEntry("other", &style, kConvFaces, 60);
  CX3DShapeWriter* second = perCall.AddEntry("g", &style, kConvFaces, 60);
  ASSERT_NE(first, second);
  EXPECT_EQ(perCall.Count(), 3u);
  EXPECT_EQ(perCall.Newest(), second);
  EXPECT_EQ(perCall.FindNextByName("g", nullptr), first);
  EXPECT_EQ(perCall.FindNextByName("g", first), second);
  // The search goes on behind the given entry, whatever that entry's own name is, and starts from
  // the beginning when given null.
  EXPECT_EQ(perCall.FindNextByName("g", middle), second);
  EXPECT_EQ(perCall.FindNextByName("g", second), nullptr);
  EXPECT_EQ(perCall.FindNextByName("none", nullptr), nullptr);

  // In this mode a kind and style pair gets one entry. A repeated request returns null instead of
  // the existing entry, which has to be fetched with FindByKindAndAppearance; the same style with
  // another kind gets a new entry.
  CConvMesh perStyle(true);
  EXPECT_NE(perStyle.AddEntry("", &style, kConvFaces, 60), nullptr);
  EXPECT_EQ(perStyle.AddEntry("", &style, kConvFaces, 60), nullptr);
  EXPECT_NE(perStyle.AddEntry("", &style, kConvLines, 60), nullptr);
  EXPECT_EQ(perStyle.Count(), 2u);
  EXPECT_EQ(perStyle.FindByKindAndAppearance(kConvLines, &style), perStyle.Entry(1));
}

}  // namespace
