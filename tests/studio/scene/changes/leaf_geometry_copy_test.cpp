/*
 * Checks that cloned geometry and leaf nodes stand apart from their sources, then that several
 * setters report a change only when their own rule calls it one. The copy tests fill a source,
 * clone it through CloneGeometry or CloneNode, and hold the result in a unique_ptr that deletes
 * it. Pointer comparisons show which storage is separate and which target is shared, while value
 * comparisons show what was carried over or reset. The setter tests call the same object
 * repeatedly, so each expected return value depends on what the calls before it stored.
 */
#include <gtest/gtest.h>

#include <memory>

#include "change_fixtures.h"
#include "studio/scene/appearance.h"
#include "studio/scene/geometry.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/mesh_geometry.h"
#include "studio/scene/nurbs_text.h"

namespace {

TEST(GeometryCopies, MeshArraysAreTheCopysOwnAndItsEmbeddedNodesBindToThem) {
  CShape shape;
  auto* faces = new CFaces;
  shape.m_pGeometry = faces;
  faces->SetParent(&shape);
  faces->m_pointCount = 2;
  // Two points of three coordinates each make six numbers, so index 5, checked below, is the last
  // one of the second point.
  faces->m_points = new double[6]{0, 1, 2, 3, 4, 5};
  faces->m_coordIndexCount = 3;
  faces->m_coordIndex = new std::int32_t[3]{0, 1, -1};
  faces->m_coordNode.m_strDefName = "Points";
  // Cleared on the source so that the 1 expected on the copy cannot simply have been copied:
  // cloning must itself mark the derived mesh for rebuilding.
  faces->m_meshStale = 0;

  std::unique_ptr<CNode__> copy(CloneGeometry(faces, nullptr, 0));
  auto* c = static_cast<CFaces*>(copy.get());
  ASSERT_EQ(c->m_pointCount, 2);
  EXPECT_NE(c->m_points, faces->m_points);
  EXPECT_DOUBLE_EQ(c->m_points[5], 5);
  EXPECT_EQ(c->m_coordIndex[2], -1);
  EXPECT_EQ(c->m_meshStale, 1);
  EXPECT_STREQ(c->m_coordNode.m_strDefName.GetString(), "Points");
  EXPECT_STREQ(c->m_coordNode.m_strContainerField.GetString(), "coord");
  EXPECT_EQ(c->m_coordNode.GetParent(), c);
  // The binding holds the address of the pointer member, not of the array. Had the clone taken
  // over the source's binding, its coordinate node would still work on the points of the original.
  EXPECT_EQ(c->m_coordNode.GetBoundArray(), static_cast<void*>(&c->m_points));
  EXPECT_EQ(c->m_coordNode.GetBoundCount(), &c->m_pointCount);
  EXPECT_EQ(c->m_subNodes.GetCount(), 4);

  CElevationGrid grid;
  grid.m_heightCount = 1;
  grid.m_heights = new double[1]{2.5};
  std::unique_ptr<CNode__> gridCopy(CloneGeometry(&grid, nullptr, 0));
  auto* g = static_cast<CElevationGrid*>(gridCopy.get());
  EXPECT_DOUBLE_EQ(g->m_heights[0], 2.5);
  EXPECT_EQ(g->m_normalNode.GetBoundArray(), static_cast<void*>(&g->m_normals));

  CGeoRef ref;
  // A reference to another node is shared, not followed: the copy names the same target and no
  // second mesh is made.
  ref.m_pUseTarget = faces;
  std::unique_ptr<CNode__> refCopy(CloneGeometry(&ref, nullptr, 0));
  EXPECT_EQ(refCopy->m_pUseTarget, faces);
  // A Shape is a node but not a geometry, so CloneGeometry answers null and a caller has to check
  // for that.
  CLeafNode notGeometry(kNodeShape);
  EXPECT_EQ(CloneGeometry(&notGeometry, nullptr, 0), nullptr);
}

TEST(LeafCopies, ValuesCopiedAndPlacementReset) {
  CMetadata set;
  set.m_nMetadataType = kMetadataSet;
  auto* member = new CMetadata;
  member->m_strName = "author";
  // The parent link is set by hand here, but the copied member must point to the copied set, not
  // to this one.
  member->SetParent(&set);
  set.m_Members.AddTail(member);
  std::unique_ptr<CNode__> setCopy(CloneNode(&set, nullptr, 0));
  auto* s = static_cast<CMetadata*>(setCopy.get());
  ASSERT_EQ(s->m_Members.GetCount(), 1);
  auto* copiedMember = static_cast<CMetadata*>(s->m_Members.GetHead());
  EXPECT_NE(copiedMember, member);
  EXPECT_EQ(copiedMember->GetParent(), s);
  EXPECT_STREQ(copiedMember->m_strName.GetString(), "author");
  CMetadata single;
  single.m_Members.AddTail(new CMetadata);  // not a set: members are not copied
  std::unique_ptr<CNode__> singleCopy(CloneNode(&single, nullptr, 0));
  EXPECT_EQ(static_cast<CMetadata*>(singleCopy.get())->m_Members.GetCount(), 0);

  CLight light;
  light.m_dIntensity = 0.4;
  // The copy is expected to have direction x = 0 and z = -1, so this value is dropped as placement
  // while the intensity of 0.4 is kept.
  light.m_Direction[0] = 1;
  std::unique_ptr<CNode__> lightCopy(CloneNode(&light, nullptr, 0));
  auto* l = static_cast<CLight*>(lightCopy.get());
  EXPECT_DOUBLE_EQ(l->m_dIntensity, 0.4);
  EXPECT_DOUBLE_EQ(l->m_Direction[0], 0);
  EXPECT_DOUBLE_EQ(l->m_Direction[2], -1);

  CBackG background;
  // Counted first because a new background may already hold sky entries. A clone that ignored the
  // source's list would end up with this number, not one more.
  int skies = static_cast<int>(background.m_SkyColors.GetCount());
  background.InsertSkyColor(0);
  std::unique_ptr<CNode__> backgroundCopy(CloneNode(&background, nullptr, 0));
  auto* b = static_cast<CBackG*>(backgroundCopy.get());
  ASSERT_EQ(b->m_SkyColors.GetCount(), skies + 1);
  // The entries are duplicated as well as the list, so deleting or editing one in the source
  // leaves the copy intact.
  EXPECT_NE(b->m_SkyColors.GetHead(), background.m_SkyColors.GetHead());

  CSound sound;
  sound.m_strUrl = "a.wav";
  std::unique_ptr<CNode__> soundCopy(CloneNode(&sound, nullptr, 0));
  auto* so = static_cast<CSound*>(soundCopy.get());
  EXPECT_STREQ(so->m_strUrl.GetString(), "a.wav");
  EXPECT_EQ(so->m_AudioClipNode.GetParent(), so);
  EXPECT_STREQ(so->m_AudioClipNode.m_strNodeType.GetString(), "AudioClip");
}

TEST(LeafSetters, MaterialCopyTextureMatrixAndMovieSound) {
  CMaterial source, target;
  source.m_DiffuseColor[0] = 0.1;
  source.m_strDefName = "Dark";
  EXPECT_EQ(target.CopyFrom(&source), 1);
  EXPECT_DOUBLE_EQ(target.m_DiffuseColor[0], 0.1);
  EXPECT_STREQ(target.m_strDefName.GetString(), "Dark");
  // The first copy made both materials equal, so repeating it finds nothing to change and answers
  // 0.
  EXPECT_EQ(target.CopyFrom(&source), 0);

  // The texture transform's rule is a fixed 0.01, whatever the tolerance.
  CTextureTransform transform;
  // The first element differs from the identity's 1 by 0.005, which is under 0.01: the call
  // answers 0, yet the value is stored and reaches the draw matrix.
  const double nudged[6] = {1.005, 0, 0, 1, 0, 0};
  EXPECT_EQ(transform.SetMatrix(nudged), 0);
  EXPECT_DOUBLE_EQ(transform.m_Matrix[0], 1.005);
  EXPECT_FLOAT_EQ(transform.DrawMatrix()[0], 1.005f);
  EXPECT_EQ(transform.SetValues(2, 1, 0, 0, 0, 0, 0), 1);
  EXPECT_EQ(transform.Reset(), 1);

  CImageTexture movie;
  const double numbers[6] = {0, 1, 10, 500, 10, 500};
  // Null arguments leave their values alone. These six numbers are no change for a new texture, so
  // the answer is 0; the reversed direction and the flag below each give 1.
  EXPECT_EQ(movie.SetMovieSoundSettings(0, numbers, nullptr, nullptr), 0);
  const double away[3] = {0, 0, -1};
  EXPECT_EQ(movie.SetMovieSoundSettings(0, nullptr, away, nullptr), 1);
  EXPECT_EQ(movie.SetMovieSoundSettings(1, nullptr, nullptr, nullptr), 1);
}

TEST(GeometrySetters, TextLinesAndNurbsSizes) {
  CText text;
  CStringList lines;
  lines.AddTail("Hello");
  EXPECT_EQ(text.SetStrings(lines), 1);
  EXPECT_EQ(text.SetStrings(lines), 0);
  lines.AddTail("World");
  // One more line is enough to count as a change, even though the first line still matches.
  EXPECT_EQ(text.SetStrings(lines), 1);
  ASSERT_EQ(text.m_strings.GetCount(), 2);
  EXPECT_EQ(text.SetJustify(1, 0), 1);

  CNurbsData net;
  EXPECT_EQ(net.SetDimensions(4, 3, 3, 2, true, false), 3);
  // Each knot count is the number of control points plus the order: 4 + 3 = 7 along u and 3 + 2 =
  // 5 along v.
  EXPECT_EQ(net.m_uKnots.m_knotCount, 7);
  EXPECT_EQ(net.m_vKnots.m_knotCount, 5);
  ASSERT_NE(net.m_points, nullptr);
  ASSERT_NE(net.m_texCoords, nullptr);
  EXPECT_EQ(net.m_weights, nullptr);
  // 4 x 3 = 12 points of three doubles make 36 numbers, so the last index is 35.
  net.m_points[3 * 12 - 1] = 1;  // the last control point exists
  // The sizes are the same and the answer is 0, but asking for weights still allocates them. The
  // return value therefore does not tell a caller that a new array exists.
  EXPECT_EQ(net.SetDimensions(4, 3, 3, 2, true, true), 0);
  EXPECT_NE(net.m_weights, nullptr);
}

}  // namespace
