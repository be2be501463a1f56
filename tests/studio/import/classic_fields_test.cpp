// The classic reader on the fields real worlds use: Viewpoint bodies, the
// defaults of Collision and Billboard, LOD range lists given to the levels,
// texture reload marks, property nodes without a place in a geometry, and
// unknown fields skipped one value at a time.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/mfc/msgbox.h"
#include "tests/studio/import/import_test_support.h"
#include "studio/document/vrml_doc.h"
#include "studio/import/vrml_parse.h"
#include "studio/scene/appearance.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"

namespace {

struct Imported {
  std::vector<std::string> messages;
  CString log;
  CGroup* group = nullptr;
  ~Imported() { delete group; }
  CNode__* Child(int index) const { return ImportedChild(group, index); }
};

// Imports the body of a classic file detached, with its skip log.
void Import(CVrmlDoc& document, const std::string& body, Imported& run) {
  const std::string path =
      (std::filesystem::temp_directory_path() / (std::to_string(::getpid()) + "fields.x3dv")).string();
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    const std::string text = "#X3D V3.0 utf8\nPROFILE Immersive\n" + body;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  auto old = AfxSetMessageBoxHandler([&run](LPCTSTR message, UINT, UINT) {
    run.messages.push_back(message);
    return IDOK;
  });
  run.group = static_cast<CGroup*>(document.ImportVrmlFile(path.c_str(), nullptr, &run.log, 1 | 4, nullptr));
  if (run.group) document.ForgetNode(run.group, nullptr);
  AfxSetMessageBoxHandler(old);
  std::remove(path.c_str());
}

CGroup* AsGroup(CNode__* node) { return node && node->m_nNodeKind == kNodeGroup ? node->AsGroup() : nullptr; }

int SkipCount(const CString& log) {
  int count = 0;
  for (int at = log.Find("Skipping: "); at >= 0; at = log.Find("Skipping: ", at + 1)) ++count;
  return count;
}

}  // namespace

// One value is skipped, whatever its form; the closing brace or bracket of
// what encloses it never is.
TEST(ClassicSkip, SkipFieldValueTakesOneValue) {
  struct Case {
    const char* text;
    int result;
    const char* rest;
  };
  const Case cases[] = {
      {"\"a \\\"}\\\" b\" next", 1, "next"},
      {"\"c:\\\\dir\\\\\" next", 1, "next"},
      {"TRUE next", 1, "next"},
      {"FALSE material Material { } }", 1, "material Material { } }"},
      {"1 -2.5 .3 +4 next", 1, "next"},
      {"[ 1 \"]\" 2 ] next", 1, "next"},
      {"NULL next", 1, "next"},
      {"USE Thing next", 1, "next"},
      {"IS thing next", 1, "next"},
      {"Shape { geometry Box { } } next", 1, "next"},
      {"DEF S Shape { appearance Appearance { } } next", 1, "next"},
      {"MODULATE next", 1, "next"},
      {"} next", 0, "} next"},
      {"] next", 0, "] next"},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    char* cursor = text.data();
    EXPECT_EQ(SkipFieldValue(cursor), c.result) << c.text;
    EXPECT_EQ(std::string(cursor), c.rest) << c.text;
  }
}

TEST(ClassicFields, ViewpointBodiesPlaceTheirCarriers) {
  CVrmlDoc document;
  Imported run;
  Import(document,
         "DEF V1 Viewpoint { position 1 2 30 orientation 0 1 0 0.5 fieldOfView 0.5 description \"V\" jump FALSE }\n"
         "DEF V2 Viewpoint { }\n"
         "DEF V3 Viewpoint { fieldOfView 3.2 description [ \"first\" \"second\" ] }\n"
         "DEF V4 Viewpoint { fieldOfView 0 }\n",
         run);
  ASSERT_NE(run.group, nullptr) << (run.messages.empty() ? "" : run.messages[0]);
  struct Expected {
    double position[3];
    double orientation[4];
    double fieldOfView;
    const char* description;
    int jump;
  };
  const Expected expected[] = {{{1, 2, 30}, {0, 1, 0, 0.5}, 0.5, "V", 0},
                               {{0, 0, 10}, {0, 0, 1, 0}, 0.785398, "", 1},
                               {{0, 0, 10}, {0, 0, 1, 0}, 0.785398, "first", 1},
                               {{0, 0, 10}, {0, 0, 1, 0}, 0.785398, "", 1}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    CGroup* carrier = AsGroup(run.Child(i));
    ASSERT_NE(carrier, nullptr);
    EXPECT_EQ(carrier->m_nSubtype, kGroupTransform);
    ASSERT_EQ(carrier->m_Children.GetCount(), 1);
    auto* viewpoint = static_cast<CViewPoint*>(carrier->m_Children.GetHead());
    ASSERT_EQ(viewpoint->m_nNodeKind, kNodeViewPoint);
    EXPECT_EQ(carrier->m_pLinkedNode, viewpoint);
    for (int k = 0; k < 3; ++k) EXPECT_DOUBLE_EQ(carrier->m_Translation[k], expected[i].position[k]);
    for (int k = 0; k < 4; ++k) EXPECT_DOUBLE_EQ(carrier->m_Rotation[k], expected[i].orientation[k]);
    EXPECT_DOUBLE_EQ(carrier->m_Matrix[11], expected[i].position[2]);
    EXPECT_DOUBLE_EQ(viewpoint->m_dFieldOfView, expected[i].fieldOfView);
    EXPECT_EQ(std::string(viewpoint->m_strDescription), expected[i].description);
    EXPECT_EQ(viewpoint->m_bJump, expected[i].jump);
  }
  Imported refused;
  Import(document, "Viewpoint { foo 1 }\n", refused);
  EXPECT_EQ(refused.group, nullptr);
  ASSERT_EQ(refused.messages.size(), 1u);
  EXPECT_NE(refused.messages[0].find("Unknown parameter in Viewpoint"), std::string::npos) << refused.messages[0];
}

TEST(ClassicFields, CollisionAndBillboardKeepTheirDefaults) {
  CVrmlDoc document;
  Imported run;
  Import(document,
         "Collision { children [ ] }\nCollision { collide FALSE }\nCollision { enabled FALSE }\n"
         "Billboard { children [ ] }\nBillboard { axisOfRotation 0 0 0 }\n",
         run);
  ASSERT_NE(run.group, nullptr) << (run.messages.empty() ? "" : run.messages[0]);
  const int collide[] = {1, 0, 0};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(AsGroup(run.Child(i))->m_nCollide, collide[i]) << i;
  const double* axis = AsGroup(run.Child(3))->GetExtra().m_AxisOfRotation;
  EXPECT_EQ(axis[0], 0);
  EXPECT_EQ(axis[1], 1);
  EXPECT_EQ(axis[2], 0);
  EXPECT_EQ(AsGroup(run.Child(4))->GetExtra().m_AxisOfRotation[1], 0);
}

// Every level of a LOD ends as a carrier with an inner level group; level 0
// has range 0 (kept as the smallest range), level i+1 the file's range i.
TEST(ClassicFields, LodLevelsTakeTheRangeList) {
  CVrmlDoc document;
  Imported run;
  Import(document,
         "LOD { range [ 5 10 ] level [ DEF A Shape { geometry Box { } } DEF B Group { }\n"
         " DEF C Transform { translation 1 0 0 } ] }\n"
         "LOD { range [ 7 ] level [ Transform { children [ DEF G Group { } ] } DEF H Group { } ] }\n"
         "LOD { level [ DEF K Group { } ] range [ 3 9 ] }\n",
         run);
  ASSERT_NE(run.group, nullptr) << (run.messages.empty() ? "" : run.messages[0]);
  struct Level {
    const char* content;
    double range;
  };
  const std::vector<std::vector<Level>> lods = {{{"A", 1e-4}, {"B", 5}, {"C", 10}}, {{"G", 1e-4}, {"H", 7}}, {{"K", 1e-4}}};
  for (size_t l = 0; l < lods.size(); ++l) {
    CGroup* lod = AsGroup(run.Child(static_cast<int>(l)));
    ASSERT_NE(lod, nullptr);
    EXPECT_EQ(lod->m_nSubtype, kGroupLOD);
    EXPECT_EQ(lod->m_pPendingRanges, nullptr);
    ASSERT_EQ(lod->m_Children.GetCount(), static_cast<INT_PTR>(lods[l].size()));
    int i = 0;
    for (POSITION pos = lod->m_Children.GetHeadPosition(); pos; ++i) {
      SCOPED_TRACE(testing::Message() << l << " " << i);
      CGroup* carrier = AsGroup(static_cast<CNode__*>(lod->m_Children.GetNext(pos)));
      ASSERT_NE(carrier, nullptr);
      EXPECT_EQ(carrier->m_nSubtype, kGroupTransform);
      CGroup* level = AsGroup(carrier->m_pLinkedNode);
      ASSERT_NE(level, nullptr);
      EXPECT_EQ(level->m_nSubtype, kGroupLODLevel);
      EXPECT_NEAR(level->m_dRange, lods[l][i].range, 1e-12);
      // The level's content is the node read, or the inner group itself
      // when it was the group of a level the studio wrote.
      CNode__* content = level->m_strDefName == lods[l][i].content
                             ? level
                             : ImportedObject(static_cast<CNode__*>(level->m_Children.GetHead()));
      EXPECT_EQ(std::string(content->m_strDefName), lods[l][i].content);
    }
  }
  // The wrapped Transform keeps its own translation.
  CGroup* third = AsGroup(static_cast<CNode__*>(AsGroup(run.Child(0))->m_Children.GetTail()));
  CGroup* transformC = AsGroup(ImportedObject(static_cast<CNode__*>(AsGroup(third->m_pLinkedNode)->m_Children.GetHead())));
  EXPECT_EQ(transformC->m_Translation[0], 1.0);
}

// A texture with a url loads its image when first drawn: the reader, the
// world file and a release of the cached images all leave the reload mark.
TEST(ClassicFields, TexturesAreMarkedForLoading) {
  CVrmlDoc document;
  Imported run;
  Import(document, "Shape { appearance Appearance { texture ImageTexture { url \"red.png\" } } geometry Box { } }\n",
         run);
  ASSERT_NE(run.group, nullptr) << (run.messages.empty() ? "" : run.messages[0]);
  auto* shape = static_cast<CShape*>(run.Child(0)->AsShape());
  ASSERT_NE(shape, nullptr);
  auto* texture = static_cast<CImageTexture*>(shape->m_pAppearance->m_Textures.GetHead());
  EXPECT_EQ(std::string(texture->m_strUrls[0]).find("red.png") != std::string::npos, true);
  EXPECT_EQ(texture->m_bReloadImage, 1);
}

// A node that a property field of a mesh geometry has no place for leaves
// the geometry unread: the Shape is kept as a generic node and the file
// reads on.
TEST(ClassicFields, PropertyNodesWithoutAPlaceKeepTheShapeGeneric) {
  const char* geometries[] = {
      "IndexedFaceSet { coord Coordinate { point [ 0 0 0 1 0 0 0 1 0 ] } coordIndex [ 0 1 2 ]\n"
      " color ColorRGBA { color [ 1 0 0 1 ] } }",
      "IndexedFaceSet { coord CoordinateDouble { point [ 0 0 0 1 0 0 0 1 0 ] } coordIndex [ 0 1 2 ] }",
      "IndexedFaceSet { coord Coordinate { point [ 0 0 0 1 0 0 0 1 0 ] } coordIndex [ 0 1 2 ]\n"
      " texCoord TextureCoordinate3D { point [ 0 0 0 ] } }",
      "ElevationGrid { xDimension 2 zDimension 2 height [ 0 0 0 0 ] color DEF C ColorRGBA { color [ 1 0 0 1 ] } }",
      "TriangleSet { coord Coordinate { point [ 0 0 0 1 0 0 0 1 0 ] } color ColorRGBA { color [ 1 0 0 1 ] } }",
  };
  for (const char* geometry : geometries) {
    SCOPED_TRACE(geometry);
    CVrmlDoc document;
    Imported run;
    Import(document, std::string("Shape { geometry ") + geometry + " }\nDEF T Transform { translation 1 2 3 }\n", run);
    ASSERT_NE(run.group, nullptr) << (run.messages.empty() ? "" : run.messages[0]);
    ASSERT_EQ(run.group->m_Children.GetCount(), 2);
    CGenericNode* shape = run.Child(0)->AsGenericNode();
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(std::string(shape->m_strNodeType), "Shape");
    EXPECT_EQ(std::string(run.Child(1)->m_strDefName), "T");
  }
  // The known forms still read into the geometry.
  CVrmlDoc document;
  Imported run;
  Import(document,
         "Shape { geometry IndexedFaceSet { coord Coordinate { point [ 0 0 0 1 0 0 0 1 0 ] } coordIndex [ 0 1 2 ]"
         " color Color { color [ 1 0 0 ] } } }\n",
         run);
  ASSERT_NE(run.group, nullptr);
  EXPECT_NE(run.Child(0)->AsShape(), nullptr);
  // A value that is no node stays an error.
  Imported refused;
  Import(document, "Shape { geometry IndexedFaceSet { color 1 2 3 } }\n", refused);
  ASSERT_EQ(refused.messages.size(), 1u);
  EXPECT_NE(refused.messages[0].find("Unknown parameter in Indexed Face Set"), std::string::npos);
}

// A field the reader does not know loses its own value only.
TEST(ClassicFields, AnUnknownFieldLosesItsValueOnly) {
  CVrmlDoc document;
  Imported run;
  Import(document,
         "Shape { appearance Appearance { shadowCaster FALSE material Material { diffuseColor 1 0 0 } }"
         " geometry Box { } }\nDEF After Group { }\n",
         run);
  ASSERT_NE(run.group, nullptr) << (run.messages.empty() ? "" : run.messages[0]);
  auto* shape = static_cast<CShape*>(run.Child(0)->AsShape());
  ASSERT_NE(shape, nullptr);
  ASSERT_NE(shape->m_pAppearance->m_pMaterial, nullptr);
  EXPECT_EQ(shape->m_pAppearance->m_pMaterial->m_DiffuseColor[1], 0.0);
  EXPECT_EQ(shape->m_pAppearance->m_pMaterial->m_DiffuseColor[0], 1.0);
  EXPECT_EQ(SkipCount(run.log), 1) << run.log.GetString();
  EXPECT_NE(run.log.Find("Skipping: shadowCaster"), -1) << run.log.GetString();
  EXPECT_EQ(std::string(run.Child(1)->m_strDefName), "After");
  // A skipped proxy is logged, and the Collision reads on.
  Imported proxy;
  Import(document, "Collision { proxy Shape { geometry Box { } } children [ DEF In Group { } ] }\n", proxy);
  ASSERT_NE(proxy.group, nullptr) << (proxy.messages.empty() ? "" : proxy.messages[0]);
  EXPECT_EQ(SkipCount(proxy.log), 1) << proxy.log.GetString();
  EXPECT_EQ(AsGroup(proxy.Child(0))->m_Children.GetCount(), 1);
}
