/*
 * Checks knot vectors, NURBS nets, the surface node that holds a net, and the text node. Knots
 * come first because the later tests build on them: MakeNet calls SetKnots for both directions,
 * and the surface test puts such a net into a surface and copies it. The copy tests share one
 * pattern: fill the source with values that differ from the defaults, copy it, then check that
 * values match while owned arrays have new addresses.
 */
#include <gtest/gtest.h>

#include "../nodes/test_nodes.h"

#include <memory>
#include <vector>

#include "studio/scene/nurbs_text.h"

namespace {

// Each knot k becomes (k - first) / (last - first), so 4 in {2, 2, 4, 6, 6} gives 2 / 4 = 0.5.
// Reversal runs from the far end and measures from the last knot: {0, 1, 3} gives 0, (3 - 1) / 3 =
// 2/3 and 1. When all knots are equal the span is zero, and the result is all zeros instead of a
// division by zero.
TEST(Knots, GivenKnotsAreNormalisedAndMirroredWhenReversed) {
  const struct {
    std::vector<double> knots;
    bool reversed;
    std::vector<float> expected;
  } cases[] = {
      {{2, 2, 4, 6, 6}, false, {0, 0, 0.5f, 1, 1}},
      {{2, 2, 4, 6, 6}, true, {0, 0, 0.5f, 1, 1}},
      {{0, 1, 3}, true, {0, 2.0f / 3, 1}},
      {{0, 1, 3}, false, {0, 1.0f / 3, 1}},
      {{4, 4, 4}, false, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    CKnotData knots;
    const int n = static_cast<int>(c.knots.size());
    knots.SetKnots(n, 2, 7, c.knots.data(), c.reversed);
    EXPECT_EQ(knots.m_knotCount, n);
    EXPECT_EQ(knots.m_order, 2);
    EXPECT_EQ(knots.m_tessellation, 7);
    for (int i = 0; i < n; ++i) EXPECT_NEAR(knots.m_knots[i], c.expected[i], 1e-6) << i;
  }
}

// With a null knot pointer, the vector starts with order zeros, ends with ones and spaces the
// inner knots evenly. Count 6 with order 2 leaves two inner knots, 1/3 and 2/3. Count 3 with order
// 2 is too short for two full ends, and the leading zeros win: {0, 0, 1}.
TEST(Knots, DefaultVectorIsOpenUniform) {
  const struct {
    int count, order;
    std::vector<float> expected;
  } cases[] = {{5, 2, {0, 0, 0.5f, 1, 1}}, {7, 3, {0, 0, 0, 0.5f, 1, 1, 1}}, {6, 2, {0, 0, 1.0f / 3, 2.0f / 3, 1, 1}},
               {3, 2, {0, 0, 1}}};
  for (const auto& c : cases) {
    CKnotData knots;
    knots.SetKnots(c.count, c.order, -4, nullptr, false);
    for (int i = 0; i < c.count; ++i) EXPECT_NEAR(knots.m_knots[i], c.expected[i], 1e-6) << c.count << " " << i;
  }
}

TEST(Knots, ReuseAllocationAndCopy) {
  CKnotData knots;
  knots.SetKnots(6, 3, -4, nullptr, false);
  float* storage = knots.m_knots;
  // Four knots fit into the block made for six, so the block stays and m_capacity keeps its 6.
  // Pointers to m_knots survive a smaller request.
  knots.SetKnots(4, 2, -4, nullptr, false);
  EXPECT_EQ(knots.m_knots, storage);
  EXPECT_EQ(knots.m_capacity, 6);
  CKnotData copy(knots);
  EXPECT_EQ(copy.m_knotCount, 4);
  // A copy allocates for the knots in use, not for the source's spare room, hence 4 and not 6.
  EXPECT_EQ(copy.m_capacity, 4);
  EXPECT_NE(copy.m_knots, knots.m_knots);
  EXPECT_EQ(copy.m_knots[3], 1.0f);
}

// Returns a net that the caller owns. Points take three floats each and texture coordinates two.
// Both directions use order 2, and a knot vector needs dimension plus order entries, hence u + 2
// and v + 2.
CNurbsData* MakeNet(int u, int v, bool texCoords) {
  auto* net = new CNurbsData;
  net->m_uDimension = u;
  net->m_vDimension = v;
  net->m_points = new float[3 * u * v]();
  net->m_pointCapacity = u * v;
  if (texCoords) net->m_texCoords = new float[2 * u * v]();
  net->m_uKnots.SetKnots(u + 2, 2, -4, nullptr, false);
  net->m_vKnots.SetKnots(v + 2, 2, -4, nullptr, false);
  return net;
}

TEST(NurbsData, DefaultTexCoordsSpanTheNetWithVFlipped) {
  std::unique_ptr<CNurbsData> net(MakeNet(3, 2, true));
  net->SetDefaultTexCoords();
  // Points are stored with u running fastest, so (u, v) in this 3 by 2 net is entry 3v + u and its
  // pair starts at twice that. Point (1, 1) is entry 4: t[8] = 1 / 2 and t[9] = 1 - 1 = 0.
  const float* t = net->m_texCoords;
  EXPECT_EQ(t[0], 0.0f);  // (u 0, v 0)
  EXPECT_EQ(t[1], 1.0f);
  EXPECT_EQ(t[2 * 2], 1.0f);  // (u 2, v 0)
  EXPECT_EQ(t[2 * 4], 0.5f);  // (u 1, v 1)
  EXPECT_EQ(t[2 * 4 + 1], 0.0f);
  std::unique_ptr<CNurbsData> plain(MakeNet(2, 2, false));
  // Without an array the call does nothing; it does not allocate one.
  plain->SetDefaultTexCoords();
  EXPECT_EQ(plain->m_texCoords, nullptr);
  // With a single column, u / (uDimension - 1) would divide by zero; the expected coordinate is 0.
  std::unique_ptr<CNurbsData> column(MakeNet(1, 2, true));
  column->SetDefaultTexCoords();
  EXPECT_EQ(column->m_texCoords[0], 0.0f);
}

TEST(NurbsSurface, ChildrenDefaultsMeshTestAndCopy) {
  CNurbsSurface surface;
  EXPECT_EQ(surface.m_geometryKind, kNodeNurbsSurface);
  EXPECT_EQ(surface.GetRequiredLevel(), 32);
  EXPECT_EQ(surface.m_solid, 1);
  // The surface's children are embedded only, unlike those of the mesh geometries, which also
  // appear in m_subNodes.
  EXPECT_EQ(surface.m_subNodes.GetCount(), 0);
  ASSERT_EQ(surface.GetEmbeddedChildren().GetCount(), 2);
  EXPECT_EQ(surface.GetEmbeddedChildren().GetHead(), &surface.m_coordNode);
  EXPECT_STREQ(TypeNameOf(&surface.m_texCoordNode).GetString(), "TextureCoordinate");
  EXPECT_TRUE(surface.m_coordNode.m_strContainerField.IsEmpty());
  EXPECT_EQ(surface.m_coordNode.GetParent(), &surface);
  EXPECT_EQ(surface.CanBuildMesh(), 0);

  // The surface's current net is deleted before the pointer is replaced, since nothing else would
  // free it.
  delete surface.m_nurbs;
  surface.m_nurbs = MakeNet(3, 2, true);
  // The default for this entry, v of point (2, 0), would be 1, so finding 0.75 in the copy proves
  // that the values were copied and not generated afresh.
  surface.m_nurbs->m_texCoords[5] = 0.75f;
  EXPECT_EQ(surface.CanBuildMesh(), 1);
  surface.m_coordNode.m_strDefName = "Net";
  surface.m_ccw = 0;
  CNurbsSurface copy(&surface, nullptr, 0);
  EXPECT_EQ(copy.m_ccw, 0);
  ASSERT_NE(copy.m_nurbs, surface.m_nurbs);
  EXPECT_EQ(copy.m_nurbs->m_texCoords[5], 0.75f);
  EXPECT_EQ(copy.m_nurbs->m_vKnots.m_knotCount, 4);
  EXPECT_STREQ(copy.m_coordNode.m_strDefName.GetString(), "Net");
  // The copy's embedded node must point to the copy; a parent taken over from the source would
  // dangle once the source is gone.
  EXPECT_EQ(copy.m_coordNode.GetParent(), &copy);
  EXPECT_EQ(copy.GetEmbeddedChildren().GetCount(), 2);
  EXPECT_EQ(copy.CanBuildMesh(), 1);
}

TEST(Text, NewTextDefaults) {
  CText text;
  EXPECT_STREQ(text.m_family.GetString(), "SERIF");
  EXPECT_EQ(text.m_size, 1.0);
  EXPECT_EQ(text.m_spacing, 1.0);
  EXPECT_EQ(text.m_pointSize, 12.0);
  EXPECT_EQ(text.m_depth, 0.2);
  EXPECT_EQ(text.m_strings.GetCount(), 0);
  EXPECT_EQ(text.m_solid, 0);
  EXPECT_EQ(text.m_atlasPointSize, -1.0);
  EXPECT_EQ(text.m_atlasStyle, -1);
  EXPECT_STREQ(TypeNameOf(&text.m_fontStyleNode).GetString(), "FontStyle");
  EXPECT_EQ(text.GetEmbeddedChildren().GetHead(), &text.m_fontStyleNode);
  EXPECT_EQ(text.m_subNodes.GetCount(), 0);
}

// The atlas fields describe a cache belonging to one node. A copy starts with null pointers, an
// empty family and -1 for size and style, the same state as a new text, although the source has
// them set.
TEST(Text, CopyTakesStoredFieldsButNotTheGlyphCache) {
  CText text;
  text.m_strings.AddTail("one");
  text.m_strings.AddTail("two");
  text.m_lengthCount = 2;
  text.m_lengths = new double[2]{1.5, 2.5};
  text.m_family = "SANS";
  text.m_extrudedFontStyle = 1;
  text.m_glyphTable = new float[96 * 6]();
  text.m_atlasPointSize = 12;
  text.m_atlasFamily = "SANS";
  text.m_atlasStyle = 0;
  CText copy(&text, nullptr, 0);
  ASSERT_EQ(copy.m_strings.GetCount(), 2);
  EXPECT_STREQ(copy.m_strings.GetTail().GetString(), "two");
  EXPECT_EQ(copy.m_lengthCount, 2);
  EXPECT_EQ(copy.m_lengths[1], 2.5);
  EXPECT_NE(copy.m_lengths, text.m_lengths);
  EXPECT_STREQ(copy.m_family.GetString(), "SANS");
  EXPECT_EQ(copy.m_extrudedFontStyle, 1);
  EXPECT_EQ(copy.m_glyphTable, nullptr);
  EXPECT_EQ(copy.m_glyphAtlas, nullptr);
  EXPECT_EQ(copy.m_atlasPointSize, -1.0);
  EXPECT_TRUE(copy.m_atlasFamily.IsEmpty());
  EXPECT_EQ(copy.m_atlasStyle, -1);
  EXPECT_EQ(copy.m_fontStyleNode.GetParent(), &copy);
}

}  // namespace
