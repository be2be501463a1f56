// The classic readers of shapes, primitives, Text, materials, appearances,
// textures, mesh geometry, NURBS surfaces and extrusions, and the face set
// validation and triangulation.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "studio/import/geometry_readers.h"
#include "studio/import/vrml_parse.h"
#include "studio/modelling/extrusion_vertebrae.h"
#include "studio/scene/appearance.h"
#include "studio/scene/extrusion.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/mesh_geometry.h"
#include "studio/scene/nurbs_text.h"
#include "tests/studio/import/geometry_checks.h"
#include "tests/studio/import/import_test_support.h"

namespace {

// Imports a VRML97 world made of the given statements.
struct World {
  // Goes through a whole import, unlike Body, so a DEF in one Shape can be used by a later one. On
  // a failed import run.group may be null; the accessors are then used with Error() to show why.
  explicit World(const std::string& body) {
    run = ImportText(document, "#VRML V2.0 utf8\n" + body + "\n");
  }
  // The destructor body runs before the members are destroyed, so the tree is deleted while its
  // document still exists.
  ~World() { delete run.group; }
  CNode__* Child(int index) { return ImportedChild(run.group, index); }
  // Null means either that there is no such child or that it is something other than a CShape,
  // such as a generic node. Tests for discarded shapes rely on this.
  CShape* Shape(int index = 0) {
    CNode__* node = Child(index);
    return node && node->AsShape() ? static_cast<CShape*>(node) : nullptr;
  }
  // The cast is unchecked: T must be the real class of the geometry. Where a reference node could
  // stand there instead, look at m_nNodeKind first.
  template <typename T>
  T* Geometry(int index = 0) {
    CShape* shape = Shape(index);
    return shape ? static_cast<T*>(shape->m_pGeometry) : nullptr;
  }
  std::string Error() const { return run.messages.empty() ? "" : run.messages[0]; }
  CVrmlDoc document;
  ImportRun run;
};

// Reads one node body (the text after its '{') with the node's own reader.
struct Body {
  // The text is followed by more, as in a file: a body's '}' is never the
  // end of the text.
  Body(CNode__* node, const std::string& text) : buffer(text + " eof") {
    // ReadVrml is called directly here, so the reader's text, length, document and current
    // geometry are set by hand. The pointers go into the member buffer, which lives as long as the
    // reader.
    reader.m_pText = reader.m_pCursor = buffer.data();
    reader.m_nTextLength = static_cast<int>(buffer.size());
    reader.m_pDocument = &document;
    reader.m_pCurrentGeometry = node;
    try {
      result = node->ReadVrml(&reader);
    } catch (CImportError& e) {
      // The message is kept instead of letting the exception leave the constructor, so a test can
      // compare it in one expression.
      error = e.m_strMessage.GetString();
    }
  }
  CVrmlDoc document;
  std::string buffer;
  CVrmlParse reader;
  // Stays -1 when ReadVrml throws, which keeps a failure apart from the 0 and 1 that readers
  // return.
  int result = -1;
  std::string error;
};

// Copies a raw index list into a vector so that EXPECT_EQ compares length and contents together
// and prints both on a mismatch.
std::vector<int> Indices(const std::int32_t* list, int count) { return std::vector<int>(list, list + count); }

}  // namespace

// Covers the three outcomes for a Shape's geometry field: a geometry of its own, a reference to a
// named one, and a generic Shape when neither can be made.
TEST(ShapeReader, GeometryTableUseAndFallback) {
  World box("Shape { geometry Box { size 2 3 4 } }");
  ASSERT_NE(box.Shape(), nullptr) << box.Error();
  auto* b = box.Geometry<CBox>();
  ASSERT_EQ(b->m_nNodeKind, kNodeBox);
  EXPECT_EQ(b->m_size[0], 2.0);
  EXPECT_EQ(b->m_size[2], 4.0);
  EXPECT_EQ(b->GetParent(), box.Shape());
  // The text names no appearance, yet the shape must have one, holding a single default texture.
  ASSERT_NE(box.Shape()->m_pAppearance, nullptr);
  EXPECT_EQ(box.Shape()->m_pAppearance->m_Textures.GetCount(), 1);
  // Without a size, VRML97's 2 2 2 (not the studio's new-box 1 1 1).
  World plain("Shape { geometry Box { } }");
  ASSERT_NE(plain.Shape(), nullptr) << plain.Error();
  EXPECT_EQ(plain.Geometry<CBox>()->m_size[0], 2.0);
  EXPECT_EQ(plain.Geometry<CBox>()->m_size[2], 2.0);

  World use("Shape { geometry DEF G Sphere { radius 2 } } Shape { geometry USE G }");
  ASSERT_NE(use.Shape(1), nullptr) << use.Error();
  // The USE is a node of its own kind that points at the first shape's geometry, so it must not be
  // cast to CSphere.
  CNode__* reference = use.Shape(1)->m_pGeometry;
  ASSERT_EQ(reference->m_nNodeKind, kNodeGeoRef);
  EXPECT_EQ(reference->m_pUseTarget, use.Shape(0)->m_pGeometry);
  EXPECT_EQ(std::string(use.Shape(0)->m_pGeometry->m_strDefName), "G");

  // An unknown geometry, and a USE that names no geometry, give a generic
  // Shape with generic children.
  for (const char* text : {"Shape { geometry Torus { } appearance Appearance { material Material { } } }",
                           "DEF M Group { } Shape { geometry USE M }", "Shape { }"}) {
    // These cases need the import log, so they call ImportVrmlFile themselves instead of using
    // World. The process id in the file name keeps parallel runs apart.
    CVrmlDoc document;
    CString log;
    std::string path = (std::filesystem::temp_directory_path() / (std::to_string(::getpid()) + "g.wrl")).string();
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fprintf(f, "#VRML V2.0 utf8\n%s\n", text);
    std::fclose(f);
    auto* group = static_cast<CGroup*>(document.ImportVrmlFile(path.c_str(), nullptr, &log, 5, nullptr));
    std::remove(path.c_str());
    ASSERT_NE(group, nullptr) << text;
    // The Shape is the last statement of each text; the second text has a Group before it, so the
    // first child would be the wrong one.
    auto* generic = ImportedObject(static_cast<CNode__*>(group->m_Children.GetTail()))->AsGenericNode();
    ASSERT_NE(generic, nullptr) << text;
    EXPECT_EQ(std::string(generic->m_strNodeType), "Shape");
    if (std::string(text).find("Torus") != std::string::npos) {
      EXPECT_NE(std::string(log).find("Skipping: Torus"), std::string::npos) << log.GetString();
      // The abandoned shape's material went with it.
      EXPECT_EQ(document.m_Materials.GetCount(), CVrmlDoc().m_Materials.GetCount());
    }
    delete group;
  }
}

// Checks side counts, the part bits and the refusal of unknown fields in Sphere, Cone, Cylinder
// and Box.
TEST(ShapeReader, Primitives) {
  struct SidesCase { const char* text; int sides; };
  // The expected counts are multiples of 4 from 4 to 124: 10 goes down to 8, 500 is cut to 124,
  // and both 3 and -9 are raised to 4.
  for (SidesCase c : {SidesCase{"numSidesU 10 }", 8}, {"numSidesU 3 }", 4}, {"numSidesU 500 }", 124},
                      {"numSidesU -9 }", 4}}) {
    CSphere sphere;
    Body body(&sphere, c.text);
    EXPECT_EQ(body.result, 1);
    EXPECT_EQ(sphere.m_latitudeSides, c.sides) << c.text;
  }
  CSphere sphere;
  EXPECT_EQ(Body(&sphere, "subdivision 3 }").error, "Unknown parameter in Sphere");

  CCone cone;
  Body(&cone, "side FALSE bottomRadius 3 numSides 9 }");
  // The parts are bits. Without its side the cone keeps only 4, its bottom; below, the cylinder
  // without top and bottom keeps only 1, its side. 9 sides become 8.
  EXPECT_EQ(cone.m_parts, 4);
  EXPECT_EQ(cone.m_radius, 3.0);
  EXPECT_EQ(cone.m_sides, 8);
  CCylinder cylinder;
  Body(&cylinder, "top FALSE bottom FALSE }");
  EXPECT_EQ(cylinder.m_parts, 1);
  CCylinder open;
  Body(&open, "top FALSE");  // the text ends: the parts stay
  // 7 is 1 + 2 + 4, all parts present: the FALSE for top has no effect on a body that is never
  // closed.
  EXPECT_EQ(open.m_parts, 7);
  CBox box;
  // "sizes" begins with the valid name "size", so a comparison of the first letters alone would
  // let it through.
  EXPECT_EQ(Body(&box, "sizes 1 }").error, "Unknown parameter in Box");
}

// The three shapes cover a named FontStyle, a USE of it from another Text, and a ScreenFontStyle
// with an unknown style.
TEST(ShapeReader, TextAndFontStyle) {
  World world(
      "Shape { geometry Text { string [ \"a\" \"b\" ] length [ 1 2 ] fontStyle DEF F FontStyle { size 2 "
      "justify [ \"MIDDLE\" \"BEGIN\" ] style \"BOLDITALIC\" family [ \"SANS\" ] } } }\n"
      "Shape { geometry Text { fontStyle USE F } }\n"
      "Shape { geometry Text { fontStyle ScreenFontStyle { style \"HEAVY\" } } }");
  auto* text = world.Geometry<CText>(0);
  ASSERT_NE(text, nullptr) << world.Error();
  EXPECT_EQ(text->m_strings.GetCount(), 2);
  EXPECT_EQ(text->m_lengthCount, 2);
  EXPECT_EQ(text->m_size, 2.0);
  // The first justify string sets the major axis and the second the minor: MIDDLE gives 1 and
  // BEGIN gives 0.
  EXPECT_EQ(text->m_justifyMajor, 1);
  EXPECT_EQ(text->m_justifyMinor, 0);
  EXPECT_EQ(text->m_style, 3);
  EXPECT_EQ(std::string(text->m_family), "SANS");
  EXPECT_EQ(std::string(text->m_fontStyleNode.m_strDefName), "F");
  // The font style is a member of its CText, not a separate node in the tree, so the second Text's
  // reference points inside the first Text.
  EXPECT_EQ(world.Geometry<CText>(1)->m_fontStyleNode.m_pUseTarget, &text->m_fontStyleNode);
  // "HEAVY" is no known style and falls back to 0, the plain one, without failing the import.
  EXPECT_EQ(world.Geometry<CText>(2)->m_style, 0);
  EXPECT_EQ(world.Geometry<CText>(2)->m_screenFontStyle, 1);
}

// First single Material bodies, then a world whose shapes share, number and skip materials.
TEST(AppearanceReader, Materials) {
  CMaterial material;
  Body(&material, "shininess 1.5 diffuseColor 2 0 0 }");
  // Shininess is held to 0..1, so 1.5 becomes 1 and, below, -3 becomes 0. The colour is not
  // limited: 2 stays 2.
  EXPECT_EQ(material.m_dShininess, 1.0);
  EXPECT_EQ(material.m_DiffuseColor[0], 2.0);
  CMaterial negative;
  Body(&negative, "shininess -3 }");
  EXPECT_EQ(negative.m_dShininess, 0.0);
  EXPECT_EQ(Body(&material, "glow 1 }").error, "Invalid Material parameter");

  World world(
      "Shape { appearance Appearance { material DEF M Material { } } geometry Box { } }\n"
      "Shape { appearance Appearance { material USE M } geometry Box { } }\n"
      "Shape { appearance Appearance { material Material { } } geometry Box { } }\n"
      "Shape { appearance Appearance { material Material { } } geometry Box { } }\n"
      "Shape { appearance Appearance { material MyMaterial { } } geometry Box { } }");
  ASSERT_NE(world.Shape(4), nullptr) << world.Error();
  // USE must give the very same CMaterial, so the pointers are compared and not the values.
  CMaterial* shared = world.Shape(0)->m_pAppearance->m_pMaterial;
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(world.Shape(1)->m_pAppearance->m_pMaterial, shared);
  CString first = world.Shape(2)->m_pAppearance->m_pMaterial->m_strDefName;
  CString second = world.Shape(3)->m_pAppearance->m_pMaterial->m_strDefName;
  // The name must start with the 8 letters of "material" before Mid(8) can be read as a number.
  // The two unnamed materials then get consecutive numbers.
  ASSERT_EQ(first.Left(8), "material");
  EXPECT_EQ(std::atoi(second.Mid(8)), std::atoi(first.Mid(8)) + 1);
  // A PROTO instance or other node as material is skipped.
  EXPECT_EQ(world.Shape(4)->m_pAppearance->m_pMaterial, nullptr);
  // Five shapes add three materials: M and the two unnamed ones. The USE adds none and the skipped
  // MyMaterial adds none. A fresh document supplies the base count, so the test does not depend on
  // how many materials a document starts with.
  EXPECT_EQ(world.document.m_Materials.GetCount(), CVrmlDoc().m_Materials.GetCount() + 3);
}

// Covers an image, two movies that differ in their times, a MultiTexture with a shared transform,
// a misplaced field, and the filling up of an appearance made by hand.
TEST(AppearanceReader, Textures) {
  World world(
      "Shape { appearance Appearance { texture ImageTexture { url \"a.png\" repeatS FALSE } } geometry Box { } }\n"
      "Shape { appearance Appearance { texture MovieTexture { loop TRUE url [ \"http://x.org/m/b.mpg\" ] } } "
      "geometry Box { } }\n"
      "Shape { appearance Appearance { texture MovieTexture { loop TRUE startTime 1 stopTime 5 } } "
      "geometry Box { } }\n"
      "Shape { appearance Appearance { textureTransform TextureTransform { scale 2 2 } "
      "texture MultiTexture { mode [ \"MODULATE\" \"REPLACE\" ] source \"DIFFUSE\" alpha 0.5 "
      "texture [ ImageTexture { url \"1.png\" } DEF T2 ImageTexture { url \"2.png\" } PixelTexture { } ] } } "
      "geometry Box { } }");
  ASSERT_NE(world.Shape(3), nullptr) << world.Error();
  CAppearance* plain = world.Shape(0)->m_pAppearance;
  ASSERT_EQ(plain->m_Textures.GetCount(), 1);
  auto* image = static_cast<CImageTexture*>(plain->m_Textures.GetHead());
  EXPECT_EQ(std::string(image->m_strUrls[0]), "a.png");
  EXPECT_EQ(image->m_nTextureFlags & kTextureRepeatS, 0);
  auto* movie = static_cast<CImageTexture*>(world.Shape(1)->m_pAppearance->m_Textures.GetHead());
  // A looping movie with no start or stop time starts with the simulation. The next shape has
  // startTime 1 and stopTime 5, and there the flag must be clear.
  EXPECT_EQ(movie->m_nTextureFlags & (kTextureMovie | kTextureLoop | kTextureStartWithSimulation),
            kTextureMovie | kTextureLoop | kTextureStartWithSimulation);
  // The url is kept twice: its last segment as the texture's file name, the full http address as
  // the text to edit.
  EXPECT_EQ(std::string(movie->m_strUrls[0]), "b.mpg");
  EXPECT_EQ(std::string(movie->m_strUrlEdit), "http://x.org/m/b.mpg");
  auto* timed = static_cast<CImageTexture*>(world.Shape(2)->m_pAppearance->m_Textures.GetHead());
  EXPECT_EQ(timed->m_nTextureFlags & kTextureStartWithSimulation, 0);
  // The MultiTexture's own textures replace the default one, each with its
  // own mode; the transform list follows the texture list.
  CAppearance* multi = world.Shape(3)->m_pAppearance;
  // The MultiTexture lists three textures, but the PixelTexture makes no layer, so two remain.
  ASSERT_EQ(multi->m_Textures.GetCount(), 2);
  EXPECT_EQ(multi->m_TextureTransforms.GetCount(), 2);
  auto* layer0 = static_cast<CImageTexture*>(multi->m_Textures.GetHead());
  auto* layer1 = static_cast<CImageTexture*>(multi->m_Textures.GetTail());
  EXPECT_EQ(std::string(layer0->m_strUrls[0]), "1.png");
  // The modes go to the layers by position: MODULATE is 0 for the first, REPLACE is 1 for the
  // second. The single source string is checked on the first layer.
  EXPECT_EQ(layer0->m_nLayerMode, 0);
  EXPECT_EQ(layer1->m_nLayerMode, 1);
  EXPECT_EQ(layer0->m_nLayerSource, 1);
  EXPECT_EQ(std::string(layer1->m_strDefName), "T2");
  EXPECT_EQ(multi->m_dMultiTextureAlpha, 0.5);
  // The appearance gives only one TextureTransform, yet the last entry of the list has its scale
  // too, not just the first.
  EXPECT_EQ(static_cast<CTextureTransform*>(multi->m_TextureTransforms.GetTail())->m_Scale[0], 2.0);

  // speed belongs to MovieTexture, so an ImageTexture that has it must be refused although both
  // are read into CImageTexture.
  World speed("Shape { appearance Appearance { texture ImageTexture { speed 2 } } geometry Box { } }");
  EXPECT_NE(speed.Error().find("Unknown parameter in ImageTexture"), std::string::npos);

  CShape shape;
  shape.m_pAppearance = new CAppearance();
  shape.m_pAppearance->m_TextureTransforms.AddTail(new CTextureTransform());
  shape.m_pAppearance->m_TextureTransforms.AddTail(new CTextureTransform());
  shape.EnsureAppearance(nullptr);
  // Only two transforms are added by hand and no texture, yet the texture list must end with three
  // entries. The exact count matters because the two lists are matched by position.
  EXPECT_EQ(shape.m_pAppearance->m_Textures.GetCount(), 3);
}

// Covers the property nodes inside mesh geometry: incomplete points, nested and misplaced nodes,
// text that ends early, and the names of texture generation modes.
TEST(MeshReader, PropertyNodesAndLists) {
  CFaces faces;
  Body body(&faces,
            "coord Coordinate { point [ 0 0 0 1 0 0 1 1 0 9 ] } coordIndex [ 0 1 2 ] "
            "texCoord MultiTextureCoordinate { texCoord [ TextureCoordinateGenerator { mode \"SPHERE\" } "
            "TextureCoordinate { point [ 0 0 1 0 1 1 ] } ] } }");
  EXPECT_EQ(body.result, 1) << body.error;
  // The list has ten numbers, which make three whole points; the tenth is dropped and is no error.
  EXPECT_EQ(faces.m_pointCount, 3);
  EXPECT_EQ(faces.m_texCoordCount, 3);
  EXPECT_EQ(faces.m_texCoords[2], 1.0);
  // The generator is the first entry of the MultiTextureCoordinate, hence unit 0, and SPHERE is
  // mode 1. The plain coordinates after it are still read.
  EXPECT_EQ(faces.m_texGenMode, 1);
  EXPECT_EQ(faces.m_texGenUnit, 0);
  // The text stops inside a list three levels deep; the reader must report the missing brace and
  // not run past the end.
  CFaces cut;
  EXPECT_EQ(Body(&cut, "texCoord MultiTextureCoordinate { texCoord [ TextureCoordinate { point [ 0 0").error,
            "Could not find \"}\"");
  CFaces nested;
  // A MultiTextureCoordinate may not hold another one, so nesting cannot go on without end.
  EXPECT_EQ(Body(&nested, "texCoord MultiTextureCoordinate { texCoord MultiTextureCoordinate { texCoord NULL } } }")
                .error,
            "Unknown TextureCoordinate Node");
  CFaces wrong;
  EXPECT_EQ(Body(&wrong, "coord Normal { vector [ ] } }").error, "Unknown parameter in Indexed Face Set");
  CFaces noise;
  // A property node must close after its known fields: the stray "foo" is reported as a missing
  // brace.
  EXPECT_EQ(Body(&noise, "coord Coordinate { point [ 0 0 0 ] foo } }").error, "Could not find \"}\"");

  struct Mode { const char* name; int mode; };
  // Case is ignored, but the whole name must match: "SPHERICAL" is not taken for SPHERE, and
  // unknown or empty names give 0, the same as OFF.
  for (Mode m : {Mode{"SPHERE-LOCAL", 5}, {"sphere", 1}, {"OFF", 0}, {"SPHERICAL", 0}, {"", 0}})
    EXPECT_EQ(TexGenModeFromName(m.name), m.mode) << m.name;

  CTriSet set(kTriSetFans, 1);
  Body(&set, "index [ 0 1 2 ] fanCount [ 3 ] stripCount [ 4 5 ] coord Coordinate { point [ 1 2 3 ] } }");
  // fanCount and stripCount fill the same list, so the later one replaces the 3 with 4 and 5, even
  // in a set created as fans.
  EXPECT_EQ(Indices(set.m_counts, set.m_countCount), (std::vector<int>{4, 5}));
  EXPECT_EQ(set.m_pointCount, 1);
  CTriSet bad;
  EXPECT_EQ(Body(&bad, "coord NULL }").error, "Unknown parameter");
  EXPECT_EQ(Body(&bad, "radius 1 }").error, "Invalid IndexedFaceSet parameter");

  CElevationGrid grid;
  Body(&grid, "xDimension 2 zDimension 2 height [ 0 1 2 3 ] }");
  // The body gives no creaseAngle, so 0 is expected. The four heights match the 2 by 2 grid.
  EXPECT_EQ(grid.m_creaseAngle, 0.0);
  EXPECT_EQ(grid.m_heightCount, 4);
  EXPECT_EQ(Body(&grid, "size 1 }").error, "Invalid ElevationGrid parameter");
}

// Coordinates are used across geometry types in both directions: from a face set into a triangle
// set, then from a triangle set into a face set.
TEST(MeshReader, UseCopiesPropertyValues) {
  World world(
      "Shape { geometry IndexedFaceSet { coord DEF C Coordinate { point [ 0 0 0 1 0 0 1 1 0 ] } "
      "coordIndex [ 0 1 2 ] } }\n"
      "Shape { geometry TriangleSet { coord USE C } }\n"
      "Shape { geometry TriangleSet { coord DEF D Coordinate { point [ 5 5 5 6 6 6 7 7 7 ] } } }\n"
      "Shape { geometry IndexedFaceSet { coord USE D coordIndex [ 0 1 2 ] texCoordIndex [ ] } }");
  ASSERT_NE(world.Shape(3), nullptr) << world.Error();
  auto* set = world.Geometry<CTriSet>(1);
  ASSERT_EQ(set->m_pointCount, 3);
  // Entry 3 is the x of point 1, so this shows that the values arrived and not only the count.
  EXPECT_EQ(set->m_points[3], 1.0);
  auto* faces = world.Geometry<CFaces>(3);
  ASSERT_EQ(faces->m_pointCount, 3);
  EXPECT_EQ(faces->m_points[0], 5.0);
  // An empty coordIndex stays empty: the face set is discarded, whatever
  // lists came before it.
  World empty(
      "Shape { geometry IndexedFaceSet { coord Coordinate { point [ 0 0 0 1 0 0 1 1 0 ] } coordIndex [ 0 1 2 ] } }\n"
      "Shape { geometry IndexedFaceSet { coord Coordinate { point [ 0 0 0 1 0 0 1 1 0 ] } coordIndex [ ] } }");
  // The first face set shows that the same points with a filled index are accepted, so only the
  // empty coordIndex can be what discards the second.
  EXPECT_NE(empty.Shape(0), nullptr);
  EXPECT_EQ(empty.Shape(1), nullptr);
}

// Runs ValidateAndTriangulate and Triangulate on face sets filled directly, without a reader, so
// each case controls the exact lists and counts.
TEST(FaceValidation, Cases) {
  // The arrays come from new[] and are handed to the face set: validation replaces or drops them,
  // so they cannot point into the vectors.
  auto make = [](std::vector<double> points, std::vector<int> index) {
    auto* faces = new CFaces();
    faces->m_pointCount = static_cast<int>(points.size() / 3);
    faces->m_points = new double[points.size()];
    std::copy(points.begin(), points.end(), faces->m_points);
    faces->m_coordIndexCount = static_cast<int>(index.size());
    faces->m_coordIndex = new std::int32_t[index.size()];
    std::copy(index.begin(), index.end(), faces->m_coordIndex);
    return std::unique_ptr<CFaces>(faces);
  };
  auto setList = [](std::int32_t*& list, std::int32_t& count, std::vector<int> values) {
    list = new std::int32_t[values.size()];
    std::copy(values.begin(), values.end(), list);
    count = static_cast<int>(values.size());
  };
  // width is the number of values per entry, 3 for normals and colours and 2 for texture
  // coordinates. The stored count is in entries: 12 values of width 3 give 4.
  auto setValues = [](double*& array, std::int32_t& count, std::vector<double> values, int width) {
    array = new double[values.size()];
    std::copy(values.begin(), values.end(), array);
    count = static_cast<int>(values.size()) / width;
  };
  // A rectangle 2 wide and 1 high, so that s and t are scaled by different extents when texture
  // coordinates are made.
  const std::vector<double> square = {0, 0, 0, 2, 0, 0, 2, 1, 0, 0, 1, 0};

  auto quad = make(square, {0, 1, 2, 3, -1});
  setValues(quad->m_normals, quad->m_normalCount, {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1}, 3);
  ASSERT_EQ(quad->ValidateAndTriangulate(), 1);
  // A quad becomes two triangles, each three indices and a -1, so 2 * 4 = 8. The given normals are
  // dropped when the face is split, and the missing texture coordinates are made, one per point,
  // with the coordinate index as their index.
  EXPECT_EQ(quad->m_coordIndexCount, 8);
  EXPECT_EQ(quad->m_normals, nullptr);
  ASSERT_EQ(quad->m_texCoordCount, 4);
  EXPECT_EQ(quad->m_texCoords[2], 1.0);  // point 1: s = (2 - 0) / 2
  EXPECT_EQ(quad->m_texCoords[5], 1.0);  // point 2: t = 1
  EXPECT_EQ(Indices(quad->m_texCoordIndex, quad->m_texCoordIndexCount),
            Indices(quad->m_coordIndex, quad->m_coordIndexCount));

  auto triangles = make({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 1, 0, 1, 1}, {0, 1, 2, -1, 3, 4, 5});
  setValues(triangles->m_normals, triangles->m_normalCount, std::vector<double>(18, 0.5), 3);
  // Faces that are triangles already pass unchanged: the list keeps its 7 entries without gaining
  // a closing -1, and the normals survive.
  ASSERT_EQ(triangles->ValidateAndTriangulate(), 1);
  EXPECT_EQ(triangles->m_coordIndexCount, 7);
  EXPECT_EQ(triangles->m_normalCount, 6);

  auto negative = make(square, {0, 1, 2, -5, 0, 2, 3});
  ASSERT_EQ(negative->ValidateAndTriangulate(), 1);
  // Any negative index ends a face, so -5 counts as a separator and is rewritten as -1.
  EXPECT_EQ(Indices(negative->m_coordIndex, negative->m_coordIndexCount), (std::vector<int>{0, 1, 2, -1, 0, 2, 3}));

  auto past = make(square, {0, 1, 4});
  // Four points allow the indices 0 to 3; a 4 makes the whole face set invalid, and 0 is returned.
  EXPECT_EQ(past->ValidateAndTriangulate(), 0);

  auto colored = make({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 1, 0, 1, 1, 2, 2, 2, 3, 2, 2, 2, 3, 2},
                      {0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1});
  setValues(colored->m_colors, colored->m_colorCount, std::vector<double>(9, 0.2), 3);
  // Three colours for three faces. Validation turns them into colours per vertex by repeating each
  // face's number at its three corners, so the flag changes as well.
  colored->m_colorPerVertex = 0;
  ASSERT_EQ(colored->ValidateAndTriangulate(), 1);
  EXPECT_EQ(colored->m_colorPerVertex, 1);
  EXPECT_EQ(Indices(colored->m_colorIndex, colored->m_colorIndexCount),
            (std::vector<int>{0, 0, 0, -1, 1, 1, 1, -1, 2, 2, 2, -1}));

  // Both parallel lists follow the triangulation.
  auto both = make(square, {0, 1, 2, 3, -1});
  setValues(both->m_colors, both->m_colorCount, std::vector<double>(12, 0.1), 3);
  // The colour index runs backwards on purpose: at every corner the colour must be 3 minus the
  // coordinate index, so a list that slipped out of step would show.
  setList(both->m_colorIndex, both->m_colorIndexCount, {3, 2, 1, 0, -1});
  setValues(both->m_texCoords, both->m_texCoordCount, {0, 0, 1, 0, 1, 1, 0, 1}, 2);
  setList(both->m_texCoordIndex, both->m_texCoordIndexCount, {0, 1, 2, 3});  // without its closing -1
  ASSERT_EQ(both->ValidateAndTriangulate(), 1);
  ASSERT_EQ(both->m_colorIndexCount, 8);
  ASSERT_EQ(both->m_texCoordIndexCount, 8);
  // Compares entry by entry with the new coordIndex, so the check holds whichever diagonal the
  // quad is split along. A separator must be -1 in all three lists.
  for (int k = 0; k < 8; ++k) {
    int c = both->m_coordIndex[k];
    EXPECT_EQ(both->m_colorIndex[k], c < 0 ? -1 : 3 - c);
    EXPECT_EQ(both->m_texCoordIndex[k], c);
  }

  // A texCoordIndex of three entries fits a triangle.
  auto three = make({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2});
  setValues(three->m_texCoords, three->m_texCoordCount, {0, 0, 0.5, 0, 0, 0.5}, 2);
  setList(three->m_texCoordIndex, three->m_texCoordIndexCount, {0, 1, 2});
  ASSERT_EQ(three->ValidateAndTriangulate(), 1);
  // 0.5 is the value given for s at point 1. Had the coordinates been thrown away and made anew
  // from the extent, it would be (1 - 0) / 1 = 1.
  EXPECT_EQ(three->m_texCoords[2], 0.5);

  // A flat extent gives texture coordinate 0.
  auto flat = make({0, 0, 0, 0, 1, 0, 0, 1, 1}, {0, 1, 2});
  // All three points have x = 0, so scaling by the extent would divide by zero; the results must
  // be finite.
  ASSERT_EQ(flat->ValidateAndTriangulate(), 1);
  for (int i = 0; i < flat->m_texCoordCount * 2; ++i) EXPECT_TRUE(std::isfinite(flat->m_texCoords[i]));
  EXPECT_EQ(flat->m_texCoords[0], 0.0);

  auto convex = make(square, {0, 1, 2, 3, -1});
  // With the argument 1, convex faces stay whole and only the others are split. The square
  // therefore comes back unchanged.
  EXPECT_EQ(convex->Triangulate(1), 1);
  EXPECT_EQ(Indices(convex->m_coordIndex, convex->m_coordIndexCount), (std::vector<int>{0, 1, 2, 3, -1}));
  auto concave = make({0, 0, 0, 4, 0, 0, 4, 4, 0, 2, 1, 0, 0, 4, 0}, {0, 1, 2, 3, 4, -1});
  EXPECT_EQ(concave->IsFaceConvex(0), 0);
  EXPECT_EQ(concave->Triangulate(1), 1);
  // Point 3 at (2, 1) dents the five-sided face. It is split into 5 - 2 = 3 triangles of four
  // entries each, 12 in all.
  EXPECT_EQ(concave->m_coordIndexCount, 12);
}

// Covers the row order of the control net, a net of the wrong size, and knot vectors that are
// given or left out.
TEST(NurbsReader, RecordFromBody) {
  CNurbsSurface surface;
  Body body(&surface,
            "uDimension 3 vDimension 2 controlPoint [ 0 0 0 1 0 0 2 0 0 0 1 5 1 1 5 2 1 5 ] solid FALSE }");
  EXPECT_EQ(body.result, 1) << body.error;
  ASSERT_EQ(surface.m_nurbs->m_uDimension, 3);
  EXPECT_EQ(surface.m_nurbs->m_points[2], 5.0f);  // record row 0 is the second listed row
  // Three floats per point and three points per row, so 3 * 3 + 2 is the z of the first point in
  // row 1. The rows are stored in reverse: the first listed row, with z = 0, comes last.
  EXPECT_EQ(surface.m_nurbs->m_points[3 * 3 + 2], 0.0f);
  EXPECT_EQ(surface.m_solid, 0);

  CNurbsSurface misfit;
  Body(&misfit, "uDimension 3 vDimension 3 controlPoint [ 0 0 0 1 0 0 2 0 0 0 1 0 1 1 0 2 1 0 0 2 0 1 2 0 ] }");
  // 3 by 3 needs nine control points and the list has eight. The reader does not fail; it leaves
  // an empty record, so users must expect a dimension of 0.
  EXPECT_EQ(misfit.m_nurbs->m_uDimension, 0);
  EXPECT_EQ(misfit.m_nurbs->m_points, nullptr);

  CNurbsSurface knots;
  std::string net;
  for (int v = 0; v < 2; ++v)
    for (int u = 0; u < 4; ++u) net += std::to_string(u) + " " + std::to_string(v) + " 0 ";
  Body(&knots, "uDimension 4 vDimension 2 uOrder 3 vOrder 2 uKnot [ 0 0 0 1 2 2 2 ] texCoord TextureCoordinate { point [ 0 0 ] } controlPoint [ " + net + " ] }");
  // A knot vector has dimension + order entries: 4 + 3 = 7 in u. None is given in v, where the
  // default has 2 + 2 = 4.
  ASSERT_EQ(knots.m_nurbs->m_uKnots.m_knotCount, 7);
  // Knots are scaled to the range 0 to 1: the given 1, in a vector from 0 to 2, becomes 0.5.
  EXPECT_FLOAT_EQ(knots.m_nurbs->m_uKnots.m_knots[3], 0.5f);
  EXPECT_EQ(knots.m_nurbs->m_vKnots.m_knotCount, 4);  // the default vector
  EXPECT_EQ(Body(&knots, "uWeight 1 }").error, "Invalid NurbsSurface parameter");
  EXPECT_EQ(Body(&knots, "controlPoint Coordinate { point [ 0 0 0 ] x } }").error, "Could not find \"}\"");
}

// Covers the conversion of the cross section, lists shorter than the spine, the limit on
// vertebrae, and spines too short to sweep.
TEST(ExtrusionReader, SpineAndSection) {
  CSweep sweep;
  Body body(&sweep, "crossSection [ 1 1, 1 -1, -1 -1, -1 1 ] spine [ 0 0 0 0 1 0 0 2 0 0 3 0 0 4 0 ] "
                    "orientation [ 0 1 0 0.5 0 1 0 1 ] scale [ 2 3 ] }");
  EXPECT_EQ(body.result, 1) << body.error;
  C2DData* section = sweep.m_crossSection;
  ASSERT_EQ(section->m_pointCount, 4);
  // The second coordinate of each section point changes sign and the order stays: (1, 1) becomes
  // (1, -1), and (1, -1) becomes (1, 1).
  const double expected[8] = {1, -1, 1, 1, -1, 1, -1, -1};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(section->m_points[i], expected[i]) << i;
  ASSERT_EQ(sweep.GetVertebraCount(), 5);
  // Two orientations serve five spine points, and the last one, with angle 1, goes on to the end.
  // The spine runs straight up, so it adds no turn of its own.
  EXPECT_NEAR(sweep.GetVertebra(4)->m_Rotation[3], 1.0, 1e-9);
  EXPECT_NEAR(sweep.GetVertebra(2)->m_Rotation[3], 1.0, 1e-9);
  // The single scale pair applies to all vertebrae; its second number is the z scale.
  EXPECT_EQ(sweep.GetVertebra(4)->m_Scale[2], 3.0);
  EXPECT_EQ(sweep.GetVertebra(3)->m_Translation[1], 3.0);

  std::string spine = "spine [";
  for (int i = 0; i < 400; ++i) spine += " 0 " + std::to_string(i) + " 0";
  CSweep longer;
  Body read(&longer, spine + " ] }");
  // At most 299 vertebrae are made. Of the 400 spine points 101 are left out, and the log must say
  // so instead of cutting them silently.
  EXPECT_EQ(longer.GetVertebraCount(), 299);
  EXPECT_NE(std::string(read.reader.m_strLog).find("101 spine entries"), std::string::npos);
  CSweep single;
  // One point gives nothing to sweep along. The reader returns 0 without throwing, and in the
  // world further down the whole Shape is then missing.
  EXPECT_EQ(Body(&single, "spine 0 0 0 }").result, 0);
  CSweep square;
  Body(&square, "}");
  EXPECT_EQ(square.m_crossSection->m_pointCount, 5);  // X3D's closed unit square
  EXPECT_EQ(Body(&square, "length 1 }").error, "Unknown parameter in Extrusion");
  World world("Shape { geometry Extrusion { spine [ 0 0 0 ] } }");
  EXPECT_EQ(world.Shape(), nullptr);
}

// A spine pointing straight down is opposite to the default upward y axis, where the cross product
// of the two directions is zero and gives no axis to turn about.
TEST(ExtrusionVertebrae, StraightDownwardSpine) {
  // The list receives new nodes that the caller must delete; it is emptied below before it is used
  // again.
  CObList vertebrae;
  const double spine[] = {0, 0, 0, 0, -1, 0, 0, -2, 0};
  ASSERT_TRUE(BuildExtrusionVertebrae(3, vertebrae, spine, nullptr, nullptr));
  ASSERT_EQ(vertebrae.GetCount(), 3);
  auto* first = static_cast<CGroup*>(vertebrae.GetHead());
  EXPECT_EQ(first->m_nSubtype, kGroupVertebra);
  // The rotation is stored as an axis and an angle: half a turn about z is expected, a finite
  // result for the direction without a natural axis.
  EXPECT_NEAR(first->m_Rotation[2], 1.0, 1e-9);
  EXPECT_NEAR(first->m_Rotation[3], 3.14159265359, 1e-9);
  while (!vertebrae.IsEmpty()) delete static_cast<CNode__*>(vertebrae.RemoveHead());
  const double one[] = {0, 0, 0};
  EXPECT_FALSE(BuildExtrusionVertebrae(1, vertebrae, one, nullptr, nullptr));
}

// Feeds face sets with extreme or mismatched lists. The aim is not one fixed result: a set may be
// discarded, but one that is kept must have consistent lists.
TEST(FaceValidation, HostileGeometry) {
  const std::string points = "coord Coordinate { point [ 0 0 0 1 0 0 1 1 0 0 1 0 ] } ";
  const char* bodies[] = {
      "coordIndex [ 0 1 -2147483648 2 3 ]",
      "coordIndex [ 0 1 2147483647 ]",
      "coordIndex [ 0 1 2 3 4 ]",
      "coordIndex [ 0 1 2 3 ] texCoord TextureCoordinate { point [ 0 0 1 ] } texCoordIndex [ 0 9 1 2 ]",
      "coordIndex [ 0 1 2 3 ] color Color { color [ 1 0 0 0 1 ] } colorIndex [ -7 0 1 5 ] colorPerVertex FALSE",
      "coordIndex [ 0 1 2 3 ] normal Normal { vector [ 0 0 1 0 0 ] } normalIndex [ 3 ] normalPerVertex FALSE",
      "coordIndex [ 0 2 1 3 -1 ]",           // self-intersecting
      "coordIndex [ 0 1 0 1 -1 0 0 0 -1 ]",  // flat and empty faces
      "coordIndex [ 0 1 -1 2 -1 ]",
  };
  for (const char* body : bodies) {
    World world("Shape { geometry IndexedFaceSet { " + points + body + " } }");
    // A missing shape is accepted here. When there is one, CheckFaces must return an empty string;
    // anything else describes what is wrong.
    if (CShape* shape = world.Shape())
      EXPECT_EQ(geometry_checks::CheckFaces(*static_cast<CFaces*>(shape->m_pGeometry)), "") << body;
  }
  // Nodes defined inside dropped metadata cannot be used afterwards.
  World dropped("Shape { metadata MetadataSet { value [ DEF C Coordinate { point [ 0 0 0 ] } ] } "
                "geometry TriangleSet { coord USE C } }");
  // A MetadataSet holding a non-metadata node is refused whole, or read with
  // the metadata dropped; either way the USE reaches no freed node.
  if (dropped.Shape()) EXPECT_EQ(dropped.Geometry<CTriSet>()->m_pointCount, 0);
  else EXPECT_NE(dropped.Error().find("Metadata"), std::string::npos) << dropped.Error();
  // The points hold an overflowing number, a nan, values whose squares overflow a double, such as
  // 1e160, and one below the normal range. Unlike the bodies above, this shape must be kept.
  World huge("Shape { geometry IndexedFaceSet { coord Coordinate { point [ 1e400 nan 0 1e300 -1e300 0 "
             "1e160 1 0 0 1e-320 0 ] } coordIndex [ 0 1 2 3 ] } }");
  ASSERT_NE(huge.Shape(), nullptr) << huge.Error();
  EXPECT_EQ(geometry_checks::CheckFaces(*huge.Geometry<CFaces>()), "");

  // One face of very many vertices (a regular polygon) is split whole.
  const int n = 200000;
  std::string ring = "Shape { geometry IndexedFaceSet { coord Coordinate { point [";
  char number[64];
  for (int i = 0; i < n; ++i) {
    // Neighbouring points lie about 6.283 / 200000 = 0.00003 apart, so nine decimals keep them
    // distinct.
    std::snprintf(number, sizeof number, " %.9f %.9f 0", std::cos(i * 6.283185307 / n), std::sin(i * 6.283185307 / n));
    ring += number;
  }
  ring += " ] } coordIndex [";
  for (int i = 0; i < n; ++i) ring += " " + std::to_string(i);
  ring += " ] } }";
  World big(ring);
  ASSERT_NE(big.Shape(), nullptr) << big.Error();
  auto* faces = big.Geometry<CFaces>();
  EXPECT_EQ(geometry_checks::CheckFaces(*faces), "");
  // A polygon of n corners splits into n - 2 triangles with four entries each, here 799992; a
  // smaller count would mean that part of the face was lost.
  EXPECT_EQ(faces->m_coordIndexCount, 4 * (n - 2));
}

// Triangulates each case with the fast path on and off and demands identical index lists, so the
// shortcut may change the speed but never the triangles, their order or the chosen diagonal.
TEST(FaceValidation, FastPathMatchesTessellator) {
  struct Case { const char* name; std::vector<double> points; std::vector<int> index; };
  // Includes plain quads in both directions and several planes, and shapes a shortcut could get
  // wrong: bent, concave, without area, or with a repeated index. The last two mix triangles and
  // quads, one without a closing -1.
  const Case cases[] = {
      {"square", {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, {0, 1, 2, 3, -1}},
      {"clockwise square", {0, 0, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0}, {0, 1, 2, 3, -1}},
      {"tilted quad", {0, 0, 0, 2, 0.1, 1, 2.2, 1, 1.1, 0, 1.1, 0.1}, {0, 1, 2, 3, -1}},
      {"slightly bent quad", {0, 0, 0, 1, 0, 0.02, 1, 1, 0, 0, 1, 0.01}, {0, 1, 2, 3, -1}},
      {"quad in the y-z plane", {0, 0, 0, 0, 3, 0, 0, 3, 2, 0, 0, 2}, {3, 2, 1, 0, -1}},
      {"concave quad", {0, 0, 0, 4, 0, 0, 1, 1, 0, 0, 4, 0}, {0, 1, 2, 3, -1}},
      {"collinear quad", {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0}, {0, 1, 2, 3, -1}},
      {"repeated vertex", {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, {0, 1, 1, 2, -1}},
      {"flat triangle and a quad", {0, 0, 0, 1, 0, 0, 2, 0, 0, 5, 5, 0, 6, 5, 0, 6, 6, 0, 5, 6, 0},
       {0, 1, 2, -1, 3, 4, 5, 6, -1}},
      {"triangles and quads", {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 2, 2, 0}, {0, 1, 2, -1, 0, 2, 3, 4, -1, 2, 4, 3}},
  };
  // Builds a new face set for each run, because Triangulate rewrites the index list and a second
  // run would otherwise start from triangles.
  auto run = [](const Case& c, bool fast) {
    CFaces faces;
    faces.m_pointCount = static_cast<int>(c.points.size() / 3);
    faces.m_points = new double[c.points.size()];
    std::copy(c.points.begin(), c.points.end(), faces.m_points);
    faces.m_coordIndexCount = static_cast<int>(c.index.size());
    faces.m_coordIndex = new std::int32_t[c.index.size()];
    std::copy(c.index.begin(), c.index.end(), faces.m_coordIndex);
    SetTriangulationFastPath(fast);
    faces.Triangulate(0);
    // The switch is shared by the whole program, so it is turned back on at once; otherwise later
    // tests would run without the fast path.
    SetTriangulationFastPath(true);
    return Indices(faces.m_coordIndex, faces.m_coordIndexCount);
  };
  for (const Case& c : cases) EXPECT_EQ(run(c, true), run(c, false)) << c.name;
}
