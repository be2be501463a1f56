// The classic reader with the studio's node and field catalogue loaded (as
// the studio runs): fields the catalogue lists for a node type that its own
// reader does not keep are read by their type and dropped, so the fields
// after them are still read; property nodes of later X3D versions (a
// texture coordinate's mapping, a MultiTextureCoordinate in a triangle set)
// are read for what the studio keeps.
#include <gtest/gtest.h>

#include <string>

#include "studio/scene/appearance.h"
#include "studio/scene/field_values.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/mesh_geometry.h"
#include "studio/shell/studio_app.h"
#include "tests/studio/import/import_test_support.h"

namespace {

class CatalogueImportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_.m_installDir = ZORV_STAGE_DIR "/";
    doc_.OnNewDocument();
  }
  ImportRun Import(const std::string& body) { return ImportText(doc_, "#X3D V3.0 utf8\n" + body + "\n", "cat.x3dv"); }
  static std::string Messages(const ImportRun& run) {
    std::string all;
    for (const std::string& m : run.messages) all += m + "|";
    return all;
  }
  static CNode__* Child(CGroup* group, int index) { return ImportedChild(group, index); }
  static CShape* ShapeIn(CNode__* node) {
    for (int depth = 0; node && depth < 4; ++depth) {
      if (auto* shape = dynamic_cast<CShape*>(node->ResolveLinkedNode())) return shape;
      CGroup* group = node->AsGroup();
      node = group ? Child(group, 0) : nullptr;
    }
    return nullptr;
  }

  CStudioApp app_;
  CVrmlDoc doc_;
};

TEST_F(CatalogueImportTest, CatalogueFieldsAreDroppedAndTheFieldsAfterThemRead) {
  ASSERT_GT(app_.GetFieldCatalog()->GetCount(), 0) << "the staged stf catalogue is missing";
  ImportRun run = Import(
      "DEF T Transform { bboxSize 4 4 4 children Shape {\n"
      "  appearance Appearance { fillProperties DEF F FillProperties { filled FALSE } "
      "material Material { diffuseColor 1 0 0 } }\n"
      "  geometry Box { size 2 2 2 } bboxCenter 0 1 0 bboxSize 2 2 2 } translation 1 2 3 }");
  ASSERT_TRUE(run.group) << Messages(run);
  CShape* shape = ShapeIn(Child(run.group, 0));
  ASSERT_TRUE(shape);
  ASSERT_TRUE(shape->m_pAppearance && shape->m_pAppearance->m_pMaterial);
  EXPECT_EQ(shape->m_pAppearance->m_pMaterial->m_DiffuseColor[0], 1.0);
  EXPECT_EQ(shape->m_pAppearance->m_pMaterial->m_DiffuseColor[1], 0.0);
  auto* box = dynamic_cast<CBox*>(shape->m_pGeometry);
  ASSERT_TRUE(box);
  EXPECT_EQ(box->m_size[0], 2.0);
  delete run.group;
}

TEST_F(CatalogueImportTest, WhatTheCatalogueDoesNotTakeIsStillRefused) {
  struct Case {
    const char* body;
    const char* message;
  } cases[] = {
      // A word that only begins with a catalogue field is no field.
      {"Shape { geometry Box { } bboxSizeX 2 2 2 }", "Unknown parameter in Shape"},
      // The ranges are a list; a bare number is the LOD reader's error.
      {"LOD { range 10 }", "Invalid LOD parameter"},
      // A name no catalogue has.
      {"Shape { geometry Box { } shading \"FLAT\" }", "Unknown parameter in Shape"},
      // A property node's word without a value.
      {"Shape { geometry IndexedTriangleSet { coord Coordinate { point [ 0 0 0 ] foo } } }",
       "Could not find \"}\""},
  };
  for (const Case& c : cases) {
    ImportRun run = Import(c.body);
    EXPECT_FALSE(run.group) << c.body;
    delete run.group;
    ASSERT_EQ(run.messages.size(), 1u) << c.body;
    EXPECT_NE(run.messages[0].find(c.message), std::string::npos) << c.body << " gave " << run.messages[0];
  }
}

// A triangle set takes the coordinate set of a MultiTextureCoordinate; with
// a second set, which the studio's set could not keep, the Shape stays as
// read (generic).
TEST_F(CatalogueImportTest, ATriangleSetTakesTheCoordinatesOfAMultiTextureCoordinate) {
  const std::string head =
      "Shape { geometry IndexedTriangleSet { index [ 0 1 2 ]\n"
      "  coord Coordinate { point [ 0 0 0, 1 0 0, 0 1 0 ] }\n"
      "  texCoord MultiTextureCoordinate { texCoord [\n"
      "    TextureCoordinateGenerator { mode \"SPHERE\" }\n"
      "    TextureCoordinate { mapping \"TEXCOORD_0\" point [ 0 0, 1 0, 0 1 ] }\n";
  const std::string tail = " ] }\n  normal Normal { vector [ 0 0 1, 0 0 1, 0 0 1 ] } solid FALSE } }";
  {
    ImportRun two = Import(head + "    TextureCoordinate { point [ 5 5 ] }" + tail);
    ASSERT_TRUE(two.group) << Messages(two);
    CNode__* kept = Child(two.group, 0);
    ASSERT_TRUE(kept && kept->AsGenericNode());
    EXPECT_EQ(kept->AsGenericNode()->m_strNodeType, "Shape");
    delete two.group;
  }
  ImportRun run = Import(head + tail);
  ASSERT_TRUE(run.group) << Messages(run);
  CShape* shape = ShapeIn(Child(run.group, 0));
  ASSERT_TRUE(shape);
  auto* set = dynamic_cast<CTriSet*>(shape->m_pGeometry);
  ASSERT_TRUE(set);
  EXPECT_EQ(set->m_pointCount, 3);
  ASSERT_EQ(set->m_texCoordCount, 3);
  EXPECT_EQ(set->m_texCoords[2], 1.0);
  EXPECT_EQ(set->m_texCoords[5], 1.0);
  EXPECT_EQ(set->m_normalCount, 3);
  EXPECT_EQ(set->m_solid, 0);
  delete run.group;

  // Cut inside the coordinate list: refused, nothing left behind.
  ImportRun cut = Import("Shape { geometry TriangleSet { texCoord MultiTextureCoordinate { texCoord [ "
                         "TextureCoordinate { mapping \"M\" point [ 0 0");
  EXPECT_FALSE(cut.group);
  delete cut.group;
}

}  // namespace

// A generic node's field takes the catalogue's type for its node type; a
// field the catalogue does not list, or a value not of the listed type, is
// kept by the form of its value.
TEST_F(CatalogueImportTest, GenericFieldsTakeTheCataloguesTypes) {
  ImportRun run = Import(
      "DEF P PositionInterpolator { key [ 0 1 ] keyValue [ 0 0 0, 1 1 1 ] }\n"
      "DEF T LoadSensor { timeOut 2 enabled TRUE timeOut 3 }\n"
      "DEF X PositionInterpolator { key [ 0 ] myField 1 2 3 }");
  ASSERT_TRUE(run.group) << Messages(run);
  struct Case {
    int child;
    const char* field;
    const char* type;
    const char* value;
  } cases[] = {
      {0, "key", "MFFloat", nullptr},     {0, "keyValue", "MFVec3f", nullptr},
      {1, "timeOut", "SFTime", "3"},      {1, "enabled", "SFBool", nullptr},
      {2, "myField", "MFFloat", nullptr},
  };
  for (const Case& c : cases) {
    CGenericNode* node = Child(run.group, c.child)->AsGenericNode();
    ASSERT_TRUE(node) << c.field;
    CField* field = node->FindField(c.field);
    ASSERT_TRUE(field) << c.field;
    EXPECT_EQ(std::string(field->m_strType.GetString()), c.type) << c.field;
    if (c.value) EXPECT_EQ(std::string(node->GetFieldValueText(c.field)), c.value) << c.field;
  }
  // A field given twice is there once, with the last value.
  CGenericNode* sensor = Child(run.group, 1)->AsGenericNode();
  int cycles = 0;
  for (POSITION pos = sensor->m_Fields.GetHeadPosition(); pos;)
    if (std::string(static_cast<CField*>(sensor->m_Fields.GetNext(pos))->m_strName.GetString()) == "timeOut") ++cycles;
  EXPECT_EQ(cycles, 1);
  delete run.group;
}
