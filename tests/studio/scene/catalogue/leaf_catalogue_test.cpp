// Type names, tree images, parts and references of the shape, appearance,
// leaf and geometry nodes.
#include "catalogue_support.h"
#include "studio/document/vrml_doc_data.h"
#include "studio/scene/appearance.h"
#include "studio/scene/extrusion.h"
#include "studio/scene/geometry.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/mesh_geometry.h"
#include "studio/scene/nurbs_text.h"

namespace {

// Compares the names and image numbers that shapes, geometry, lights, textures, metadata and other
// leaf nodes report with fixed tables, then the parts and file references they list. Several tests
// change type fields on a live node between checks, so a name has to follow the current fields on
// each call. For parts and references, TexturedBox builds a shape in a carrier below the fixture's
// root, and Parts or LeafRefs walks the indices until the node returns false. The document points
// to that same root for the length of each test.
class LeafCatalogueTest : public CatalogueTest {
 protected:
  void SetUp() override { document.m_pRootGroup = &root; }
  // The root belongs to the fixture, not to the document.
  void TearDown() override { document.m_pRootGroup = nullptr; }
  // A Shape in its carrier holding a box and an appearance with the material
  // and the given texture URLs (one layer of texture and texture transform
  // each; a new appearance comes with its first layer).
  CShape* TexturedBox(std::initializer_list<const char*> urls) {
    // Every shape built here is handed the same material, the fixture's own member, and not a
    // fresh one.
    auto* appearance = new CAppearance(&material);
    bool first = true;
    for (const char* url : urls) {
      // The first URL goes into the layer the appearance already has, so three URLs end in three
      // layers, not four.
      auto* texture = first ? static_cast<CImageTexture*>(appearance->m_Textures.GetHead()) : new CImageTexture;
      texture->m_strUrls[0] = url;
      if (!first) {
        // Texture and transform are added as a pair to keep both lists equally long, because a
        // layer is the same position in each.
        appearance->m_Textures.AddTail(texture);
        appearance->m_TextureTransforms.AddTail(new CTextureTransform);
      }
      first = false;
    }
    return InCarrier(new CShape(new CBox, appearance));
  }
  CMaterial material;
  CVrmlDocData document;
};

TEST_F(LeafCatalogueTest, GeometryNamesAndImages) {
  // The selected image answers GetTreeImage(1) and the unselected one GetTreeImage(0). The numbers
  // are not unique: elevation grids and triangle sets share the cone's 25 and 6.
  struct Case {
    CNode__* node;
    const char* name;
    int selected, unselected;
  } cases[] = {
      {new CBox, "Box", 23, 4},           {new CSphere, "Sphere", 24, 5},
      {new CCone, "Cone", 25, 6},         {new CCylinder, "Cylinder", 26, 7},
      {new CExtrusion, "Extrusion", 27, 8}, {new CSweep, "SweptSurface", 28, 9},
      {new CSculpture, "SculptedSurface", 29, 10}, {new CRevolution, "Revolution", 30, 11},
      {new CFaces, "IndexedFaceSet", 31, 12}, {new CNurbsSurface, "NurbsPatchSurface", 78, 77},
      {new CText, "Text", 107, 106},      {new CElevationGrid, "ElevationGrid", 25, 6},
      {new CGeoRef, "GeometryReference", 23, 4}, {new CTriSet, "TriangleSet", 25, 6},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Name(c.node), c.name);
    EXPECT_EQ(Name(c.node, 1), c.name);
    EXPECT_EQ(c.node->GetTreeImage(1), c.selected) << c.name;
    EXPECT_EQ(c.node->GetTreeImage(0), c.unselected) << c.name;
    // These nodes were made for the table and never put in a scene, so the loop has to free them.
    delete c.node;
  }
  CTriSet set;
  // Indexed by m_setKind. Kind 4 has no name of its own and gives the same as kind 0, so with the
  // indexed flag it reads IndexedTriangleSet.
  const char* kinds[] = {"TriangleSet", "TriangleStripSet", "TriangleFanSet", "QuadSet", "TriangleSet"};
  for (int kind = 0; kind < 5; ++kind) {
    set.m_setKind = kind;
    set.m_indexed = 0;
    EXPECT_EQ(Name(&set), kinds[kind]);
    set.m_indexed = 1;
    EXPECT_EQ(Name(&set), std::string("Indexed") + kinds[kind]);
  }
}

TEST_F(LeafCatalogueTest, ShapesShowTheirGeometryAndAreWrittenAsShapes) {
  CShape cone(new CCone, nullptr);
  // The display name and the image come from the cone, 25 as in the geometry table; only the
  // element name is the shape's own.
  EXPECT_EQ(Name(&cone), "Cone");
  EXPECT_EQ(Name(&cone, 1), "Shape");
  EXPECT_EQ(cone.GetTreeImage(1), 25);
  CShape empty;
  EXPECT_EQ(Name(&empty), "");
  EXPECT_EQ(empty.GetTreeImage(0), -1);
  // A geometry reference shows the geometry it shares.
  auto* sphere = new CSphere;
  CShape shared(sphere, nullptr);
  CGeoRef ref;
  // A reference without a target gives 23 when selected, as in the geometry table; with the sphere
  // as its target it gives the sphere's 24.
  ref.SetUseTarget(sphere);
  EXPECT_EQ(ref.GetTreeImage(1), 24);
}

TEST_F(LeafCatalogueTest, LeafNodeNamesAndImages) {
  CLight light;
  const char* lights[] = {"PointLight", "DirectionalLight", "SpotLight"};
  // One pair for each light type, the selected image first.
  const int lightImages[][2] = {{39, 20}, {53, 52}, {51, 50}};
  for (int type = 0; type < 3; ++type) {
    light.m_nLightType = type;
    EXPECT_EQ(Name(&light), lights[type]);
    EXPECT_EQ(light.GetTreeImage(1), lightImages[type][0]);
    EXPECT_EQ(light.GetTreeImage(0), lightImages[type][1]);
  }
  CImageTexture texture;
  EXPECT_EQ(Name(&texture), "ImageTexture");
  // The generation mode stays 1 from here on, and the form alone picks between the two cube map
  // names.
  texture.m_nTexGenMode = 1;
  texture.m_nEnvMapForm = 1;
  EXPECT_EQ(Name(&texture), "ComposedCubeMapTexture");
  texture.m_nEnvMapForm = 2;
  EXPECT_EQ(Name(&texture), "GeneratedCubeMapTexture");
  // The flag wins over the cube map fields, which are still set at this point.
  texture.m_nTextureFlags |= 4;
  EXPECT_EQ(Name(&texture), "MovieTexture");
  EXPECT_EQ(texture.GetTreeImage(1), -1);

  CSound sound;
  CInLine inlineNode;
  CFog fog;
  CNavInfo navigation;
  CViewPoint viewpoint;
  CBackG background;
  CAppearance appearance;
  CTextureTransform transform;
  struct Case {
    CNode__* node;
    const char* name;
    int selected, unselected;
  } cases[] = {{&sound, "Sound", 38, 19},         {&inlineNode, "InLine", 37, 18},
               {&fog, "Fog", 74, 74},             {&navigation, "NavigationInfo", 72, 71},
               {&viewpoint, "Viewpoint", 36, 17}, {&background, "Background", 59, 58},
               {&material, "Material", 67, 66},   {&appearance, "Appearance", -1, -1},
               {&transform, "TextureTransform", -1, -1}};
  // These nodes are locals or the fixture's material, so this loop must not delete them as the
  // geometry loop does.
  for (const Case& c : cases) {
    EXPECT_EQ(Name(c.node), c.name);
    EXPECT_EQ(c.node->GetTreeImage(1), c.selected) << c.name;
    EXPECT_EQ(c.node->GetTreeImage(0), c.unselected) << c.name;
  }
}

TEST_F(LeafCatalogueTest, MetadataNamesAndValueText) {
  CMetadata metadata;
  // Indexed by m_nMetadataType: 0 to 4 have names of their own, and 5 falls back to that of 0.
  const char* names[] = {"MetadataString", "MetadataDouble", "MetadataFloat", "MetadataInteger", "MetadataSet",
                         "MetadataString"};
  for (int type = 0; type < 6; ++type) {
    metadata.m_nMetadataType = type;
    EXPECT_EQ(Name(&metadata), names[type]);
  }
  EXPECT_EQ(metadata.GetTreeImage(1), 37);
  CString text;
  metadata.m_nMetadataType = kMetadataFloat;
  metadata.m_dDoubleValue = 0.1;
  metadata.GetValueString(text);
  EXPECT_STREQ(text, ".1");
  // The result tells whether the value changed. This text is 0.00000001 away from the stored 0.1
  // and counts as equal, while the next is 0.0000002 away and is stored, so the tolerance lies
  // between the two.
  EXPECT_FALSE(metadata.SetValueFromString("0.10000001"));
  EXPECT_TRUE(metadata.SetValueFromString("0.1000002"));
  EXPECT_DOUBLE_EQ(metadata.m_dDoubleValue, 0.1000002);
  metadata.m_nMetadataType = kMetadataInteger;
  // Only the leading digits are read, so 12abc stores 12, and the plain 12 that follows is no
  // change.
  EXPECT_TRUE(metadata.SetValueFromString("12abc"));
  EXPECT_EQ(metadata.m_nIntValue, 12);
  EXPECT_FALSE(metadata.SetValueFromString("12"));
  metadata.GetValueString(text);
  EXPECT_STREQ(text, "12");
  metadata.m_nMetadataType = kMetadataString;
  EXPECT_TRUE(metadata.SetValueFromString("a b"));
  EXPECT_FALSE(metadata.SetValueFromString("a b"));
  metadata.GetValueString(text);
  EXPECT_STREQ(text, "a b");
  metadata.m_nMetadataType = kMetadataSet;
  // A set holds no value of its own here, so a text given to it changes nothing.
  EXPECT_FALSE(metadata.SetValueFromString("5"));
  metadata.GetValueString(text);
  EXPECT_STREQ(text, "");
}

TEST_F(LeafCatalogueTest, ShapePartsWithAndWithoutEveryPart) {
  // One sourced texture and no texture transform.
  CShape* shape = TexturedBox({"bricks.png"});
  // TexturedBox leaves one transform in the first layer. It is taken out to get a texture without
  // one, and the pointer is kept so that it can be put back below.
  CObList& transforms = shape->m_pAppearance->m_TextureTransforms;
  CNode__* transform = static_cast<CNode__*>(transforms.RemoveHead());
  EXPECT_EQ(Parts(shape, &document),
            "Transform(0) Shape(1) Box(2) Appearance(2) Material(3) ImageTexture(3)");
  // The layer's transform is listed after the texture it belongs to.
  transforms.AddTail(transform);
  EXPECT_EQ(Parts(shape, &document),
            "Transform(0) Shape(1) Box(2) Appearance(2) Material(3) ImageTexture(3) TextureTransform(3)");
  // When every part is asked for, one layer is enough to list MultiTexture and
  // MultiTextureTransform, and the texture and its transform move from level 3 to 4 beneath them.
  EXPECT_EQ(Parts(shape, &document, kListEveryPart),
            "Transform(0) Shape(1) Box(2) Appearance(2) Material(3) MultiTexture(3) ImageTexture(4) "
            "MultiTextureTransform(3) TextureTransform(4)");
  // Two layers, one without a source: the multi-texture parts appear, the
  // empty layer and its transform do not.
  CShape* layered = TexturedBox({"a.png", ""});
  EXPECT_EQ(Parts(layered, &document),
            "Transform(0) Shape(1) Box(2) Appearance(2) Material(3) MultiTexture(3) ImageTexture(4) "
            "MultiTextureTransform(3) TextureTransform(4)");
}

TEST_F(LeafCatalogueTest, FaceSetAndTextPartsAndSoundClip) {
  auto* faces = new CFaces;
  CShape* shape = InCarrier(new CShape(faces, nullptr));
  // Coordinate is listed although the test has added no points, whereas Normal and Color wait for
  // a count above zero. TextureCoordinate appears here only when every part is asked for.
  EXPECT_EQ(Parts(shape), "Transform(0) Shape(1) IndexedFaceSet(2) Coordinate(3)");
  faces->m_normalCount = 1;
  faces->m_colorCount = 1;
  EXPECT_EQ(Parts(shape), "Transform(0) Shape(1) IndexedFaceSet(2) Coordinate(3) Normal(3) Color(3)");
  EXPECT_EQ(Parts(shape, nullptr, kListEveryPart),
            "Transform(0) Shape(1) IndexedFaceSet(2) Coordinate(3) TextureCoordinate(3) Normal(3) Color(3)");
  auto* text = new CText;
  CShape* label = InCarrier(new CShape(text, nullptr));
  EXPECT_EQ(Parts(label), "Transform(0) Shape(1) Text(2) FontStyle(3)");
  text->m_extrudedFontStyle = 1;
  EXPECT_EQ(Parts(label), "Transform(0) Shape(1) Text(2) ExtrudedFontStyle(3)");
  // The extruded flag is still 1, so this also shows that the screen font style takes precedence.
  text->m_screenFontStyle = 1;
  EXPECT_EQ(Parts(label), "Transform(0) Shape(1) Text(2) ScreenFontStyle(3)");

  CSound* sound = InCarrier(new CSound);
  // The clip is listed as a part although no URL has been set; the loose sound below has no
  // carrier, so both entries move up one level.
  EXPECT_EQ(Parts(sound, &document), "Transform(0) Sound(1) AudioClip(2)");
  CSound loose;
  EXPECT_EQ(Parts(&loose, &document), "Sound(0) AudioClip(1)");
}

// When given, owners receives the node behind each reference in the order of the texts. It is
// appended to and not cleared, so pass an empty vector.
std::string LeafRefs(CNode__* node, std::vector<CNode__*>* owners = nullptr) {
  std::string out;
  CFileRefItem item(nullptr, 0);
  for (int i = 0; i < 100 && node->GetRefAt(i, &item); ++i) {
    out += std::string(item.m_strText.GetString()) + "|";
    if (owners) owners->push_back(item.m_pNode);
  }
  return out;
}

TEST_F(LeafCatalogueTest, ReferencesOfSoundsBackgroundsShapesAndInlines) {
  CBackG background;
  background.m_strFaceUrls[4] = "sky.jpg";
  EXPECT_EQ(LeafRefs(&background), "sky.jpg|");
  // Set after face 4 but listed before it: the order follows the face index, and faces without a
  // URL take no place in the list.
  background.m_strFaceUrls[0] = "front.jpg";
  EXPECT_EQ(LeafRefs(&background), "front.jpg|sky.jpg|");
  CSound sound;
  EXPECT_EQ(LeafRefs(&sound), "");
  sound.m_strUrl = "ding.wav";
  EXPECT_EQ(LeafRefs(&sound), "ding.wav|");

  CShape* shape = TexturedBox({"a.png", "", "c.png"});
  auto* third = static_cast<CImageTexture*>(shape->m_pAppearance->m_Textures.GetTail());
  third->m_strUrls[5] = "c_bottom.png";
  std::vector<CNode__*> owners;
  EXPECT_EQ(LeafRefs(shape, &owners), "a.png|c.png|c_bottom.png|");
  // The test must stop here on a wrong count, because owners[2] would otherwise read past the end.
  ASSERT_EQ(owners.size(), 3u);
  EXPECT_EQ(owners[2], third);
  CFileRefItem write(nullptr, kRefWriteBack);
  write.m_strText = "maps/c_bottom.png";
  // The index counts references, not layers or URL slots: a.png is 0, c.png is 1 and c_bottom.png
  // is 2, so the write lands in slot 5 of the third texture.
  ASSERT_TRUE(shape->GetRefAt(2, &write));
  EXPECT_STREQ(third->m_strUrls[5], "maps/c_bottom.png");
  CShape bare(new CBox, nullptr);
  EXPECT_EQ(LeafRefs(&bare), "");

  // An inline: its URL, then the local file it was resolved to; rewriting
  // every reference replaces the URL and clears the local file.
  CInLine inlineNode;
  inlineNode.m_strUrl = "worlds/room.wrl";
  inlineNode.SetLocalFile("room_local.wrl");
  EXPECT_EQ(LeafRefs(&inlineNode), "worlds/room.wrl|worlds/room_local.wrl|");
  for (int i = 0; i < 2; ++i) {
    // Each pass needs a fresh item, since the write-back flag set below would turn the next read
    // into a write.
    CFileRefItem item(nullptr, 0);
    if (!inlineNode.GetRefAt(i, &item)) break;
    // Pass 0 reads worlds/room.wrl and writes back new/worlds/room.wrl. Pass 1 reads the local
    // file's entry, and writing at that index clears the file instead of storing the text.
    item.m_strText = "new/" + item.m_strText;
    item.m_nFlags = kRefWriteBack;
    inlineNode.GetRefAt(i, &item);
  }
  EXPECT_STREQ(inlineNode.m_strUrl, "new/worlds/room.wrl");
  EXPECT_STREQ(inlineNode.GetLocalFile(), "");
}

}  // namespace
