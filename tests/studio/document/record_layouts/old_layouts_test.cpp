// Records of older files, built byte by byte from the record tables (never
// with the records' own code), read by the records: each fixture ends in a
// marker that must be the next value read, so a field read out of order or
// a gate at the wrong version shows.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "../records/byte_builder.h"
#include "../records/record_test_support.h"
#include "studio/document/world_archive.h"
#include "studio/scene/appearance.h"
#include "studio/scene/extrusion.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/geometry.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/mesh_geometry.h"
#include "studio/scene/nurbs_text.h"
#include "studio/scene/sensors_animation.h"
#include "studio/scene/text_wizard.h"

namespace {

constexpr std::int32_t kMarker = 0x5EED;

// Reads the record in place at the version and checks that the marker
// follows it.
template <typename T>
void ReadInPlace(ByteBuilder b, int version, T& into, RecordTestDoc* doc = nullptr) {
  b.I(kMarker);
  LoadWith(b.Bytes(), version, [&](CArchive& ar) {
    into.Serialize(ar);
    int marker = 0;
    ar >> marker;
    EXPECT_EQ(marker, kMarker);
  }, doc);
}

// An object (class tag and record) read back with the marker after it.
template <typename T>
std::unique_ptr<T> ReadObject(ByteBuilder b, int version, RecordTestDoc* doc = nullptr) {
  b.I(kMarker);
  std::unique_ptr<T> out;
  LoadWith(b.Bytes(), version, [&](CArchive& ar) {
    out.reset(ReadOwned<T>(ar));
    int marker = 0;
    ar >> marker;
    EXPECT_EQ(marker, kMarker);
  }, doc);
  return out;
}

// An appearance without layers or bump map at the version (material none).
ByteBuilder& PlainAppearance(ByteBuilder& b, int version) {
  b.Ints({-1, 0, 0});
  if (version > 88) b.Count(0).Count(0);
  if (version > 61) b.Ints({1, 0});
  if (version >= 49 && version <= 61) b.Ints({0, 0, 0}).D(0).I(0);
  if (version >= 50 && version <= 61) b.Ds({0, 0, 0, 0, 0});
  if (version >= 55 && version <= 61) b.Ints({0, 0});
  if (version >= 57 && version <= 61) b.I(0);
  if (version > 88) b.Ds({1, 1, 1, 1});
  else if (version >= 63) b.Ints({0, 0, 0}).Ds({1, 1, 1, 1});
  if (version >= 64 && version <= 88) b.I(0);
  if (version > 66) b.I(0);
  if (version > 110) {
    EmbeddedGeneric(b, version, "MultiTexture");
    EmbeddedGeneric(b, version, "MultiTextureTransform");
    EmbeddedGeneric(b, version, "Material");
  }
  return NodeBase(b, version, kNodeAppearance, "");
}

ByteBuilder TextWizardRecord(int version) {
  ByteBuilder b;
  b.I(3).I(4);  // the material index twice: the second counts
  b.D(0.7).Ints({2, 1, 1, 2, 1, 0, 1}).S("Hi");
  b.I(0).D(0.25).I(3).I(2).D(3.0).D(0.1).D(0.2).Ds({2, 3, 4});
  if (version > 25) b.I(1).I(5).D(20.0);
  if (version > 47) b.Ints({0, 1, 0});
  b.Ints({-12, 0, 0, 0, 700}).Raw("\1\0\0\0\0\0\0\0", 8);
  char face[32] = "Sans";
  b.Raw(face, 32);
  PlainAppearance(b, version);
  return NodeBase(b, version, kNodeWizardData, "TW");
}

TEST(OldLayouts, TextWizardRecordsOfThreeVersions) {
  for (int version : {25, 47, 131}) {
    SCOPED_TRACE(version);
    CTextWizardData w;
    ReadInPlace(TextWizardRecord(version), version, w);
    EXPECT_EQ(w.m_materialIndex, 4);
    EXPECT_DOUBLE_EQ(w.m_depth, 0.7);
    EXPECT_EQ(w.m_precision, 2);
    EXPECT_EQ(w.m_filletSize, 1);
    EXPECT_EQ(w.m_justification, 0);
    EXPECT_EQ(w.m_lettersAsFaceSets, 1);
    EXPECT_STREQ(w.m_text.GetString(), "Hi");
    EXPECT_EQ(w.m_characterDance, 0);
    EXPECT_DOUBLE_EQ(w.m_staggerDelay, 0.25);
    EXPECT_EQ(w.m_startMode, 2);
    EXPECT_DOUBLE_EQ(w.m_verticalGap, 0.2);
    EXPECT_DOUBLE_EQ(w.m_scale[2], 4);
    EXPECT_EQ(w.m_wholeTextDance, version > 25 ? 1 : 0);
    EXPECT_EQ(w.m_wholeTextDanceType, version > 25 ? 5 : 0);
    EXPECT_DOUBLE_EQ(w.m_wholeTextDancePeriod, version > 25 ? 20.0 : 12.0);
    EXPECT_EQ(w.m_frontFaces, version > 47 ? 0 : 1);
    EXPECT_EQ(w.m_sideFaces, 1);
    EXPECT_EQ(w.m_font.lfHeight, -12);
    EXPECT_EQ(w.m_font.lfWeight, 700);
    EXPECT_EQ(w.m_font.lfItalic, 1);
    EXPECT_STREQ(w.m_font.lfFaceName, "Sans");
    EXPECT_STREQ(w.m_strDefName.GetString(), "TW");
    EXPECT_EQ(w.m_appearance.GetParent(), &w);
    EXPECT_TRUE(w.m_appearance.m_Textures.IsEmpty());
  }
}

ByteBuilder& TextureAt(ByteBuilder& b, int version, const char* url) {
  b.Object("CImageTexture").S(url);
  if (version > 128) b.S("").S("").S("").S("").S("");
  b.I(0).S("http://");
  if (version > 46) b.I(3);
  if (version > 54) b.I(0);
  if (version > 80) b.D(1.0);
  if (version > 88) b.Ints({0, 0, 0, 0});
  if (version > 129) b.I(0);
  if (version > 120) b.Ints({0, 1}).Ds({0, 1, 10, 500, 10, 500}).Ds({0, 0, 1, 0, 0, 0});
  return NodeBase(b, version, kNodeImageTexture, "");
}

ByteBuilder& TransformAt(ByteBuilder& b, int version, double rotation) {
  b.Object("CTextureTransform").D(rotation).Ds({0, 0}).Ds({0, 0}).Ds({1, 1});
  return NodeBase(b, version, kNodeTextureTransform, "");
}

TEST(OldLayouts, Version60AppearanceHoldsItsFirstLayerAndLegacyBlocks) {
  ByteBuilder b;
  b.Ints({-1, 1, 1});
  TextureAt(b, 60, "a.png");
  TransformAt(b, 60, 0.5);
  b.Ints({9, 9, 9}).D(9).I(9);        // legacy block
  b.Ds({9, 9, 9, 9, 9});              // legacy doubles
  b.Ints({9, 9});                     // legacy pair
  b.I(9);                             // legacy integer
  NodeBase(b, 60, kNodeAppearance, "Look");
  CAppearance a;
  ReadInPlace(b, 60, a);
  ASSERT_EQ(a.m_Textures.GetCount(), 1);
  ASSERT_EQ(a.m_TextureTransforms.GetCount(), 1);
  EXPECT_STREQ(static_cast<CImageTexture*>(a.m_Textures.GetHead())->m_strUrls[0].GetString(), "a.png");
  EXPECT_DOUBLE_EQ(static_cast<CTextureTransform*>(a.m_TextureTransforms.GetHead())->m_dRotation, 0.5);
  EXPECT_EQ(a.m_pBumpMap, nullptr);
  EXPECT_STREQ(a.m_strDefName.GetString(), "Look");
}

TEST(OldLayouts, Version131AppearanceWithABumpMap) {
  ByteBuilder b;
  b.Ints({-1, 1, 1}).Count(1);
  TextureAt(b, 131, "a.png");
  b.Count(1);
  TransformAt(b, 131, 0.5);
  b.Ints({1, 0}).Ds({0.5, 0.5, 0.5, 0.75});
  b.I(1).Ints({1, 256, 64}).S("n.jpg").Count(1).Object("CBumpMapLayer");
  b.I(2).S("h.png").Ds({1, 1, 1, 0}).Ints({0, 0, 0}).Ds({0.5, 2}).Ints({0, 0, 0, 0}).S("");
  b.Ints({0, 0, 0, 0, 0, 0, 100, 100, 12, 0}).Ds({0.4, 1}).Ints({0, 0, 0});
  EmbeddedGeneric(b, 131, "MultiTexture");
  EmbeddedGeneric(b, 131, "MultiTextureTransform");
  EmbeddedGeneric(b, 131, "Material");
  NodeBase(b, 131, kNodeAppearance, "");
  CAppearance a;
  ReadInPlace(b, 131, a);
  EXPECT_DOUBLE_EQ(a.m_dMultiTextureAlpha, 0.75);
  ASSERT_NE(a.m_pBumpMap, nullptr);
  EXPECT_STREQ(a.m_pBumpMap->GetRuntimeClass()->m_lpszClassName, "CBumpMapData");
}

TEST(OldLayouts, Version70ShapeWithTwoAppearancesReadsAsTwoLayers) {
  ByteBuilder b;
  b.Object("CShape").Count(2);
  for (int i = 0; i < 2; ++i) {
    b.Object("CAppearance").Ints({-1, 1, 1});
    TextureAt(b, 70, i ? "two.png" : "one.png");
    TransformAt(b, 70, i);
    b.Ints({0, 0});                               // fields 6 and 7
    b.Ints({0, 2 + i, 3}).Ds({1, 1, 1, 1});       // legacy layer words and colour
    b.I(4);                                       // the fourth layer word
    b.I(0);                                       // no bump map
    NodeBase(b, 70, kNodeAppearance, "");
  }
  b.Null();               // no geometry
  b.Ints({0, 0, 0, 0});   // edit-state words
  NodeBase(b, 70, kNodeShape, "S");
  auto read = ReadObject<CShape>(b, 70);
  ASSERT_TRUE(read && read->m_pAppearance);
  CAppearance* a = read->m_pAppearance;
  ASSERT_EQ(a->m_Textures.GetCount(), 2);
  ASSERT_EQ(a->m_TextureTransforms.GetCount(), 2);
  auto* second = static_cast<CImageTexture*>(a->m_Textures.GetTail());
  EXPECT_STREQ(second->m_strUrls[0].GetString(), "two.png");
  EXPECT_EQ(second->m_nLayerSource, 3);
  EXPECT_EQ(second->m_nTexGenMode, 4);
  EXPECT_EQ(second->GetParent(), a);
}

TEST(OldLayouts, KeysOfVersions100And123) {
  for (int version : {100, 123}) {
    SCOPED_TRACE(version);
    ByteBuilder b;
    b.D(2.5);
    if (version > 122)
      for (int i = 0; i < 29; ++i) b.D(i + 1);
    else
      b.Ds({7, 7, 7, 7, 7});  // the legacy doubles
    if (version > 112) b.I(0);  // no field value: the transform follows
    b.Ds({1, 2, 3, 0, 1, 0, 0.5, 2, 2, 2});  // translation, rotation, scale
    b.I(0).I(0).I(0);  // no vertebra keys, sections or cross section
    CKeyData key;
    ReadInPlace(b, version, key);
    EXPECT_DOUBLE_EQ(key.m_dTime, 2.5);
    EXPECT_DOUBLE_EQ(key.m_Translation[2], 3);
    EXPECT_DOUBLE_EQ(key.m_Rotation[3], 0.5);
    EXPECT_DOUBLE_EQ(key.m_Scale[0], 2);
    EXPECT_DOUBLE_EQ(key.m_KeyValues[28], version > 122 ? 29 : 0);
  }
}

TEST(OldLayouts, Version50FaceSetGetsShadingByCreaseAngle) {
  ByteBuilder b;
  b.I(3).I(4).Ds({0, 0, 0, 1, 0, 0, 0, 1, 0}).Ints({0, 1, 2, -1});
  b.I(0).I(0);                         // no texture coordinates
  b.I(1).I(0);                         // colour per vertex, normal per face
  b.I(0).I(0);                         // no normals
  b.I(0).I(0);                         // no colours
  b.D(0.25).I(0).I(1);                 // crease angle, solid, ccw
  b.I(2);                              // subdivision level
  b.I(0).I(0).I(1);                    // reserved, has vertex arrays
  b.Ints({0, 0, 4, 0, 0, 0, 0, 0});    // an empty vertex-array record
  CFaces faces;
  faces.m_shading = 0;
  faces.m_aux0 = new std::int32_t[2]{1, 1};
  faces.m_aux0Count = 2;
  ReadInPlace(b, 50, faces);
  EXPECT_EQ(faces.m_shading, 2);
  EXPECT_EQ(faces.m_aux0Count, 0);
  EXPECT_EQ(faces.m_pointCount, 3);
  EXPECT_DOUBLE_EQ(faces.m_creaseAngle, 0.25);
  EXPECT_EQ(faces.m_solid, 0);
  EXPECT_EQ(faces.m_subdivisionLevel, 2);
}

TEST(OldLayouts, Version97TextKeepsItsPointSize) {
  ByteBuilder b;
  b.Count(1).S("Hello").S("SANS").I(1).S("en").I(1).D(2.0).D(1.5).I(1).I(0).D(0.0).I(1);
  b.I(1).S("").I(1).I(0).I(1);  // length count, the empty text, justification, the count again
  b.D(4.0);                     // the one length
  NodeBase(b, 97, kNodeText, "T");
  CText text;
  ReadInPlace(b, 97, text);
  EXPECT_DOUBLE_EQ(text.m_pointSize, 12.0);
  EXPECT_EQ(text.m_screenFontStyle, 0);
  EXPECT_STREQ(text.m_family.GetString(), "SANS");
  EXPECT_DOUBLE_EQ(text.m_size, 2.0);
  ASSERT_EQ(text.m_lengthCount, 1);
  EXPECT_DOUBLE_EQ(text.m_lengths[0], 4.0);
  EXPECT_STREQ(text.m_strDefName.GetString(), "T");
}

TEST(OldLayouts, Version19RevolutionGetsTheDefaultCreaseAngle) {
  ByteBuilder b;
  b.D(0.0).D(3.0).D(0.0).Ints({1, 1, 0});  // angles, crease 0, middle and caps
  b.I(1);                                  // solid
  b.I(10).D(0.5).I(1).I(0).I(0);           // grid: divisions, spacing, show, snap, third
  b.I(2).Ds({1, 0, 2, 1}).I(1);            // profile: (y, x) per point, keep orientation
  CRevolution rev;
  ReadInPlace(b, 19, rev);
  EXPECT_DOUBLE_EQ(rev.m_creaseAngle, 0.5235987755983201);
  EXPECT_DOUBLE_EQ(rev.m_sweepAngle, 3.0);
  EXPECT_EQ(rev.m_grid.m_nDivisions, 10);
  ASSERT_EQ(rev.m_profile->m_pointCount, 2);
  EXPECT_EQ(rev.m_profile->m_axisMode, 1);
}

TEST(OldLayouts, ConeStoresItsHeightFirst) {
  ByteBuilder b;
  b.D(5.0).D(0.5).Ints({3, 24, 0});
  NodeBase(b, 131, kNodeCone, "C");
  CCone cone;
  ReadInPlace(b, 131, cone);
  EXPECT_DOUBLE_EQ(cone.m_height, 5.0);
  EXPECT_DOUBLE_EQ(cone.m_radius, 0.5);
  EXPECT_EQ(cone.m_sides, 24);
  EXPECT_EQ(cone.m_solid, 0);
}

TEST(OldLayouts, Version126RouteHasNoEndNames) {
  ByteBuilder b;
  b.S("fraction_changed").S("set_fraction").I(4).I(5);
  NodeBase(b, 126, kNodeRoute, "R");
  CRoute route;
  route.m_strFromNodeName = "stale";
  ReadInPlace(b, 126, route);
  EXPECT_STREQ(route.m_strFromField.GetString(), "fraction_changed");
  EXPECT_STREQ(route.m_strToField.GetString(), "set_fraction");
  EXPECT_EQ(RefToSerialValue(route.m_pFromNode), 4);
  EXPECT_EQ(RefToSerialValue(route.m_pToNode), 5);
  EXPECT_TRUE(route.m_strToNodeName.IsEmpty());
}

TEST(OldLayouts, Version50SensorKeepsItsDefaults) {
  ByteBuilder b;
  b.I(1).Ds({2, 3, 4}).Count(0);
  NodeBase(b, 50, kNodeSensor, "");
  CSensor sensor;
  ReadInPlace(b, 50, sensor);
  EXPECT_EQ(sensor.m_nSensorType, 1);
  EXPECT_DOUBLE_EQ(sensor.m_Size[2], 4);
  EXPECT_EQ(sensor.m_bEnabled, 1);
  EXPECT_EQ(sensor.m_bAutoOffset, 1);
  EXPECT_DOUBLE_EQ(sensor.m_dFirstMax, -1.0);
}

TEST(OldLayouts, Version100AnimationDropsItsDeformationRecord) {
  ByteBuilder b;
  b.I(1).I(0).D(4.0).I(0).I(0);            // loop, auto start, duration, gesture, walk trigger
  b.I(1);                                  // a deformation record follows
  b.Ints({3, 4}).Ds({1, 2, 3, 4, 5}).I(9); // its 52 bytes
  b.I(2);                                  // cycles
  for (int i = 0; i < 11; ++i) b.I(i);     // editor state
  b.I(0);                                  // the integer of version 78 on
  b.Count(0).Count(0);                     // no keys, no behaviour entries
  NodeBase(b, 100, kNodeTProc, "A");
  CTProc anim;
  ReadInPlace(b, 100, anim);
  EXPECT_EQ(anim.m_nCycles, 2);
  EXPECT_EQ(anim.m_EditorState[10], 10);
  EXPECT_STREQ(anim.m_strDefName.GetString(), "A");
  // Written back, the flag is 0 and no record follows.
  Bytes again = StoreWith(100, [&](CArchive& ar) { anim.Serialize(ar); });
  ByteBuilder expected;
  expected.I(1).I(0).D(4.0).I(0).I(0).I(0).I(2);
  ASSERT_GE(again.size(), expected.Bytes().size());
  EXPECT_TRUE(std::equal(expected.Bytes().begin(), expected.Bytes().end(), again.begin()));
}

}  // namespace
