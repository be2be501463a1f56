/*
 * Feeds small COLLADA documents, or sample files from the test data folder, through the real
 * reader and converter and checks the X3D text, the failure or the warnings that come back. Most
 * tests join the fixture's string helpers into a document, hand it to `Convert` and inspect the
 * `Result`, whose `x3d` stays empty when no file was written. `Convert` makes a new reader,
 * converter and temporary folder for each call, so the tests share no state and need no order. The
 * checks search, count or compare exact text, so they depend on the writer's attribute order,
 * quotes, number format and line breaks.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/converters/collada/collada_fixture.h"

namespace {

using namespace collada_test;

// The first point line of the first Coordinate.
std::string FirstPoint(const std::string& x3d) {
  size_t at = x3d.find("<Coordinate containerField='coord' point='\n");
  // `substr` throws when it starts at `npos`; an empty string lets the caller's comparison fail
  // and show what it expected.
  if (at == std::string::npos) return "";
  // The searched text ends with the line break that opens the attribute value. The inner `find`
  // lands on that break, so the scan starts on the next line and skips the tabs that indent it.
  at = x3d.find_first_not_of('\t', x3d.find('\n', at) + 1);
  // A comma and a line break end the point, and both are left out: a line "1.000000 3.000000
  // -2.000000," gives "1.000000 3.000000 -2.000000".
  return x3d.substr(at, x3d.find(",\n", at) - at);
}

// Faces and polylines end their index lists with "-1".
int Lists(const std::string& x3d) { return Count(x3d, "-1\n") + Count(x3d, "-1'\n"); }

// The opening tag of a node's Transform, without its indent or line break, or an empty string when
// there is none. The closing quote in the search text keeps "n" from matching a longer name such
// as "n_2".
std::string TransformLine(const std::string& x3d, const std::string& name) {
  size_t at = x3d.find("<Transform DEF='" + name + "'");
  return at == std::string::npos ? "" : x3d.substr(at, x3d.find('\n', at) - at);
}

// Points and translations go through the same two steps: the axes are turned to Y-up, (x, y, z)
// becoming (x, z, -y), and the result is multiplied by the metres per unit. The point (1, 2, 3)
// gives (1, 3, -2) in metres, and (0.0254, 0.0762, -0.0508) in inches. The translation is not
// added to the points; it stays on the Transform.
TEST(ColladaReader, TheUnitScalesPointsAndTranslations) {
  // COLLADA matrices are written row by row, so the translation (10, 20, 30) is the last number of
  // each of the first three rows.
  const std::string body = RedMaterial() + Geometry("g", "1 2 3 0 0 0 0 1 0", "0 0 0 1 0 0 2 0 0") +
                           Scene(Node("n", "<matrix>1 0 0 10 0 1 0 20 0 0 1 30 0 0 0 1</matrix>"
                                           "<instance_geometry url='#g'/>"));
  struct Case {
    // Takes the place of the default asset in `Document`, so the body is the same in each case and
    // only the unit differs.
    const char* asset;
    const char* point;
    // Null where the point alone is checked.
    const char* transform;
  } cases[] = {
      {"<asset><unit meter='1' name='meter'/></asset>", "1.000000 3.000000 -2.000000",
       "<Transform DEF='n' scale='1 1 1' translation='10 30 -20' rotation='0 1 -0 0' containerField='children'>"},
      // Without a unit an inch is assumed.
      {"<asset/>", "0.025400 0.076200 -0.050800",
       "<Transform DEF='n' scale='1 1 1' translation='0.254 0.762 -0.508' rotation='0 1 -0 0' "
       "containerField='children'>"},
      // A unit outside "asset" does not count.
      {"<extra><unit meter='1'/></extra>", "0.025400 0.076200 -0.050800", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asset);
    Result result = Convert(Document(body, c.asset));
    // An ASSERT, since the checks below would only compare empty strings after a failed
    // conversion; the converter's message tells why it failed.
    ASSERT_TRUE(result.written) << result.failure.message;
    EXPECT_EQ(FirstPoint(result.x3d), c.point);
    if (c.transform) {
      EXPECT_EQ(TransformLine(result.x3d, "n"), c.transform);
    }
  }
}

// `Geometry` declares inputs at the offsets 0, 1 and 2, so a corner takes three indices and a
// triangle nine. The second case has 20 indices: two triangles use 18, and the last two are
// dropped without an error.
TEST(ColladaReader, TakesNineIndicesPerTriangleAndDropsTheRest) {
  const std::string positions = "0 0 0 1 0 0 0 1 0 1 1 0";
  // The initialisers must deduce one common type, here a pair of `const char*` and `int`; a
  // `std::string` in just one of them would not compile.
  for (auto [p, faces] : {std::pair{"0 0 0 1 0 0 2 0 0 1 0 0 3 0 0 2 0 0", 2},
                          std::pair{"0 0 0 1 0 0 2 0 0 1 0 0 3 0 0 2 0 0 3 3", 2},
                          // Any white space separates indices, also line breaks.
                          std::pair{"0 0 0\n1 0 0\t2 0 0\r\n", 1}}) {
    Result result = Convert(Document(RedMaterial() + Geometry("g", positions, p) +
                                     Scene(Node("n", "<instance_geometry url='#g'/>"))));
    ASSERT_TRUE(result.written) << p;
    // Without a texture a triangle writes a single index list, so the number of lists is the
    // number of triangles.
    EXPECT_EQ(Lists(result.x3d), faces) << p;
  }
}

// The order of the elements decides the result: the effect "early" stands before the materials and
// "shared" after them. When "shared" is read, "a" and "b" both refer to it, and "a" is the first
// in the document. Moving a library would change what is tested.
TEST(ColladaReader, EffectsColourTheFirstMaterialThatInstancesThem) {
  // One geometry uses the three materials, so that each of them appears in the output and can be
  // searched for. These "triangles" have no "input" elements and still give nine indices each.
  const std::string geometry = "<library_geometries><geometry id='g'><mesh>"
                               "<source id='g-p'><float_array id='g-p-array'>0 0 0 1 0 0 0 1 0</float_array></source>"
                               "<vertices id='v'><input semantic='POSITION' source='#g-p'/></vertices>"
                               "<triangles material='a'><p>0 0 0 1 0 0 2 0 0</p></triangles>"
                               "<triangles material='b'><p>0 0 0 1 0 0 2 0 0</p></triangles>"
                               "<triangles material='c'><p>0 0 0 1 0 0 2 0 0</p></triangles>"
                               "</mesh></geometry></library_geometries>";
  // The lambda is called on the spot. It gives a blue effect "early"; a blue "MAT_c" would show
  // that the effect had reached a material read after it.
  const std::string effect = [](const char* id, const char* colour) {
    return std::string("<effect id='") + id + "' name='" + id +
           "'><profile_COMMON><technique sid='t'><phong><diffuse><color>" + colour +
           "</color></diffuse><shininess><float>50</float></shininess></phong></technique></profile_COMMON></effect>";
  }("early", "0 0 1 1");
  const std::string document = Document(
      "<library_effects>" + effect + "</library_effects>" +
      "<library_materials>"
      "<material id='a' name='a'><instance_effect url='#shared'/></material>"
      "<material id='b' name='b'><instance_effect url='#shared'/></material>"
      "<material id='c' name='c'><instance_effect url='#early'/></material>"
      "</library_materials>"
      "<library_effects><effect id='shared' name='shared'><profile_COMMON><technique sid='t'><lambert>"
      "<emission><color>0.5 0.5 0.5 1</color></emission><diffuse><color>0 1 0 1</color></diffuse>"
      "</lambert></technique></profile_COMMON></effect></library_effects>" +
      geometry + Scene(Node("n", "<instance_geometry url='#g'/>")));
  Result result = Convert(document);
  ASSERT_TRUE(result.written) << result.failure.message;
  // One search covers several attributes, so their order and number format count too. The colours
  // lose their fourth component, and the effect gives no shininess of its own.
  EXPECT_NE(result.x3d.find("DEF='MAT_a' diffuseColor='0 1 0' emissiveColor='0.5 0.5 0.5' transparency='0' "
                            "shininess='0.002'"),
            std::string::npos)
      << result.x3d;
  // The second material of the same effect gets nothing, nor does the one
  // whose effect came before it.
  EXPECT_NE(result.x3d.find("DEF='MAT_b' diffuseColor='0 0 0'"), std::string::npos);
  EXPECT_NE(result.x3d.find("DEF='MAT_c' diffuseColor='0 0 0'"), std::string::npos);
}

// Most exporters give an effect an id and no name; the material names the
// effect by its id.
TEST(ColladaReader, EffectsWithOnlyAnIdColourTheirMaterial) {
  // Only the attributes of the "effect" element vary. The material refers to "#lambert1-fx"
  // throughout, so any difference between the scenes comes from how the reference is matched.
  const auto document = [](const std::string& effectNames) {
    return Document("<library_materials><material id='lambert1' name='lambert1'><instance_effect url='#lambert1-fx'/>"
                    "</material></library_materials><library_effects><effect " +
                    effectNames +
                    "><profile_COMMON><technique sid='t'><lambert><diffuse><color>0.8 0.7 0.6 1</color></diffuse>"
                    "</lambert></technique></profile_COMMON></effect></library_effects>" +
                    Geometry("g", "0 0 0 1 0 0 0 1 0", "0 0 0 1 0 0 2 0 0", "lambert1") +
                    Scene(Node("n", "<instance_geometry url='#g'/>")));
  };
  Result byId = Convert(document("id='lambert1-fx'"));
  ASSERT_TRUE(byId.written) << byId.failure.message;
  EXPECT_NE(byId.x3d.find("<Material containerField='material' DEF='MAT_lambert1' diffuseColor='0.8 0.7 0.6'"),
            std::string::npos)
      << byId.x3d;
  // An effect whose name matches the reference converts as before, to the
  // same scene.
  Result byName = Convert(document("id='other' name='lambert1-fx'"));
  // Whole files can be compared because each call writes to the same default output name, from
  // which some DEFs are made, and because the random part of the path, the temporary folder, does
  // not appear in the text.
  EXPECT_EQ(byName.x3d, byId.x3d);
  // The name wins over the id.
  Result both = Convert(document("id='lambert1-fx' name='elsewhere'"));
  // The reference matches the id alone here; the unrelated name leaves the scene unchanged.
  EXPECT_EQ(both.x3d, byId.x3d);
}

// A primitive names its material by a symbol that the node binds to a
// material; the bound material colours it.
TEST(ColladaReader, SymbolsTakeTheMaterialTheyAreBoundTo) {
  // The three names differ on purpose: the material has the id "lambert1" and the name "lambert2",
  // and the triangles use the symbol "lambert2SG". The output therefore shows which of them was
  // used.
  const auto document = [](const std::string& binding) {
    return Document("<library_materials><material id='lambert1' name='lambert2'><instance_effect url='#fx'/>"
                    "</material></library_materials><library_effects><effect id='fx'><profile_COMMON><technique "
                    "sid='t'><lambert><diffuse><color>0.8 0.7 0.6 1</color></diffuse></lambert></technique>"
                    "</profile_COMMON></effect></library_effects>" +
                    Geometry("g", "0 0 0 1 0 0 0 1 0", "0 0 0 1 0 0 2 0 0", "lambert2SG") +
                    Scene(Node("n", "<instance_geometry url='#g'><bind_material><technique_common>" + binding +
                                        "</technique_common></bind_material></instance_geometry>")));
  };
  Result bound = Convert(document("<instance_material symbol='lambert2SG' target='#lambert1'/>"));
  ASSERT_TRUE(bound.written) << bound.failure.message;
  // The binding finds the material by its id, but the DEFs are made from its name: the geometry
  // "g" and the name "lambert2" give "g_lambert2".
  EXPECT_NE(bound.x3d.find("<Shape DEF='g_lambert2'>"), std::string::npos) << bound.x3d;
  EXPECT_NE(bound.x3d.find("DEF='MAT_lambert2' diffuseColor='0.8 0.7 0.6'"), std::string::npos);
  // Unbound, or bound to no material: the plain appearance of the symbol.
  for (const char* binding : {"", "<instance_material symbol='lambert2SG' target='#none'/>"}) {
    // An absent binding and one whose target does not exist must both end in the fallback, with
    // the DEF taken from the symbol and black as the colour, not in a failure.
    Result plain = Convert(document(binding));
    EXPECT_NE(plain.x3d.find("DEF='MAT_lambert2SG' diffuseColor='0 0 0'"), std::string::npos) << binding;
  }
}

// The indices per corner follow the inputs' offsets: every layout of the
// same mesh gives the same triangles and points as the nine-index layout.
TEST(ColladaReader, TriangleCornersFollowTheInputOffsets) {
  const std::string positions = "0 0 0 1 0 0 0 1 0 1 1 0";
  const std::string uv = "<source id='g-uv'><float_array id='g-uv-array'>0 0 1 0 0 1 1 1</float_array></source>";
  // A textured material, so that texture coordinates are written.
  const std::string textured =
      "<library_images><image id='img'><init_from>a.png</init_from></image></library_images>"
      "<library_materials><material id='m' name='m'><instance_effect url='#fx'/></material></library_materials>"
      "<library_effects><effect id='fx' name='fx'><profile_COMMON><technique sid='t'><lambert><diffuse>"
      "<texture texture='img' texcoord='UV'/></diffuse></lambert></technique></profile_COMMON></effect>"
      "</library_effects>";
  // Builds a whole document around the given inputs and indices. The normal and colour inputs
  // below name the sources "#n" and "#c", which the document does not contain, so these
  // conversions succeed only as long as such sources are not looked up.
  const auto mesh = [&](const std::string& material, const std::string& inputs, const std::string& p) {
    return Document(material + "<library_geometries><geometry id='g'><mesh><source id='g-positions'>"
                    "<float_array id='g-positions-array'>" + positions + "</float_array></source>" + uv +
                    "<vertices id='g-vertices'><input semantic='POSITION' source='#g-positions'/></vertices>"
                    "<triangles material='m' count='2'>" + inputs + "<p>" + p +
                    "</p></triangles></mesh></geometry></library_geometries>" +
                    Scene(Node("n", "<instance_geometry url='#g'/>")));
  };
  const std::string vertex = "<input semantic='VERTEX' source='#g-vertices' offset='0'/>";
  // Triangles (0 1 2) and (1 3 2), the normal index 0 throughout.
  const std::string nine = "0 0 0 1 0 1 2 0 2 1 0 1 3 0 3 2 0 2";
  // Each case writes the same two triangles in a layout of its own and beside it in the nine-index
  // layout. In the textured case the second corner is "1 1 0" (position, texture coordinate,
  // normal), while the reference has "1 0 1" (position, normal, texture coordinate). Reading by
  // position in the list instead of by offset would mix up the last two.
  struct Case {
    const char* name;
    // The first three are parts for `mesh`; `reference` is already a complete document.
    std::string material, inputs, p, reference;
  } cases[] = {
      {"VERTEX only", RedMaterial(), vertex, "0 1 2 1 3 2",
       mesh(RedMaterial(), vertex + "<input semantic='NORMAL' source='#n' offset='1'/>"
            "<input semantic='COLOR' source='#c' offset='2'/>", nine)},
      {"VERTEX and NORMAL", RedMaterial(), vertex + "<input semantic='NORMAL' source='#n' offset='1'/>",
       "0 0 1 0 2 0 1 0 3 0 2 0",
       mesh(RedMaterial(), vertex + "<input semantic='NORMAL' source='#n' offset='1'/>"
            "<input semantic='COLOR' source='#c' offset='2'/>", nine)},
      {"VERTEX, TEXCOORD, NORMAL", textured,
       vertex + "<input semantic='TEXCOORD' source='#g-uv' offset='1' set='0'/>"
                "<input semantic='NORMAL' source='#n' offset='2'/>",
       "0 0 0 1 1 0 2 2 0 1 1 0 3 3 0 2 2 0",
       mesh(textured, vertex + "<input semantic='NORMAL' source='#n' offset='1'/>"
            "<input semantic='TEXCOORD' source='#g-uv' offset='2' set='0'/>", nine)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result result = Convert(mesh(c.material, c.inputs, c.p));
    Result reference = Convert(c.reference);
    ASSERT_TRUE(result.written) << result.failure.message;
    ASSERT_TRUE(reference.written) << reference.failure.message;
    // Equal text proves more than equal counts: the same points in the same order, with the same
    // indices.
    EXPECT_EQ(result.x3d, reference.x3d);
    // The cases carry no flag for this, so the textured one is told by its material text.
    const bool isTextured = c.material == textured;
    // Two triangles (and their texture-coordinate lists); four points (and four texture coordinates).
    EXPECT_EQ(Lists(result.x3d), isTextured ? 4 : 2);
    // Each point and each texture coordinate ends with a comma and a line break. The six corners
    // of the two triangles merge to four points, and to four coordinates more where a texture is
    // used.
    EXPECT_EQ(Count(result.x3d, ",\n"), isTextured ? 8 : 4);
  }
  // Lines take the offsets too: two inputs, two indices per end.
  Result lines = Convert(Document(
      RedMaterial() + "<library_geometries><geometry id='g'><mesh><source id='g-positions'><float_array "
      "id='g-positions-array'>" + positions + "</float_array></source><vertices id='g-vertices'><input "
      "semantic='POSITION' source='#g-positions'/></vertices><lines material='m' count='2'>" + vertex +
      "<input semantic='NORMAL' source='#n' offset='1'/><p>0 9 1 9 2 9 3 9</p></lines></mesh></geometry>"
      "</library_geometries>" + Scene(Node("n", "<instance_geometry url='#g'/>"))));
  // The indices read as pairs of position and normal: (0, 9) to (1, 9) and (2, 9) to (3, 9). The
  // mesh has four points, so taking a 9 for a position would make the conversion fail instead of
  // giving wrong lines.
  ASSERT_TRUE(lines.written) << lines.failure.message;
  EXPECT_EQ(Lists(lines.x3d), 2);
  EXPECT_EQ(Count(lines.x3d, ",\n"), 4);
}

// A source of two floats a point must give the same file as its three-float twin with z set to 0.
// Other strides than 2 and 3 that are tried here are refused, since reading them as three floats a
// point would give a wrong shape without any notice.
TEST(ColladaReader, PositionsOfTwoFloatsArePointsInTheGroundPlane) {
  // A quad of two triangles, its positions read through an accessor of the
  // given stride (none: three floats a point), and a line along one edge.
  const auto quad = [](const std::string& floats, const std::string& accessor) {
    // Triangles and lines share the one position source, so both ways of reading primitives are
    // covered by each conversion.
    return Document(RedMaterial() +
                    "<library_geometries><geometry id='g'><mesh><source id='g-positions'>"
                    "<float_array id='g-positions-array'>" + floats + "</float_array>" + accessor +
                    "</source><vertices id='g-vertices'><input semantic='POSITION' source='#g-positions'/>"
                    "</vertices><triangles material='m' count='2'>"
                    "<input semantic='VERTEX' source='#g-vertices' offset='0'/><p>0 1 2 0 2 3</p></triangles>"
                    "<lines material='m' count='1'><input semantic='VERTEX' source='#g-vertices' offset='0'/>"
                    "<p>0 1</p></lines></mesh></geometry></library_geometries>" +
                    Scene(Node("n", "<instance_geometry url='#g'/>")));
  };
  // The same two "param" elements and the same count go with each stride, so the stride is the
  // only thing that differs between the cases.
  const auto accessor = [](int stride) {
    std::string params = "<param name='X' type='float'/><param name='Y' type='float'/>";
    return "<technique_common><accessor source='#g-positions-array' count='4' stride='" + std::to_string(stride) +
           "'>" + params + "</accessor></technique_common>";
  };
  // The corners are (0, 0), (2, 0), (2, 1) and (0, 1); `solid` below lists the same ones with a
  // zero after each pair. The corner (2, 1) is read as (2, 1, 0) and turned to (2, 0, -1), which
  // is the text searched for in the loop.
  const std::string flat = "0 0 2 0 2 1 0 1";
  const std::string solid = "0 0 0 2 0 0 2 1 0 0 1 0";
  // Points are merged with smoothing and written per triangle corner without it, so the stride has
  // to hold in both forms of output.
  for (bool smoothing : {false, true}) {
    SCOPED_TRACE(smoothing ? "smoothing" : "-ss");
    const auto options = [&](CConvOptions& o) { o.smoothing = smoothing; };
    Result twoD = Convert(quad(flat, accessor(2)), options);
    Result threeD = Convert(quad(solid, ""), options);
    // A declared stride of 3 must give the same as no accessor at all, where three is the default.
    Result declared = Convert(quad(solid, accessor(3)), options);
    ASSERT_TRUE(twoD.written) << twoD.failure.message;
    ASSERT_TRUE(threeD.written) << threeD.failure.message;
    EXPECT_EQ(twoD.x3d, threeD.x3d);
    EXPECT_EQ(declared.x3d, threeD.x3d);
    // Turned to Y-up like any point: z 0 becomes y 0.
    EXPECT_NE(twoD.x3d.find("2.000000 0.000000 -1.000000"), std::string::npos) << twoD.x3d;
  }
  // The 16 floats are enough for four points at either stride, so the refusal comes from the
  // stride itself and not from a short array.
  for (int stride : {1, 4}) {
    Result refused = Convert(quad("0 0 0 0 2 0 0 0 2 1 0 0 0 1 0 0", accessor(stride)));
    EXPECT_TRUE(FAILED(refused.hr));
    EXPECT_FALSE(refused.written);
    // The failure carries the place in the document, as `BadDocumentsFailWithALineAndWriteNothing`
    // demands of other bad input.
    EXPECT_GT(refused.failure.line, 0);
    EXPECT_NE(refused.failure.message.find("with a stride of " + std::to_string(stride)), std::string::npos)
        << refused.failure.message;
  }
}

// The broadest check of one document under the default options: textures, instancing, lines, a
// camera and the elements that the converter adds by itself. `OptionsShapeTheDocument` uses the
// same file to show what each option changes.
TEST(ColladaReader, ConvertsTheSampleCrate) {
  Result result = Convert(ReadFile(fs::path(ZORV_TEST_DATA) / "collada/textured_crate.dae"));
  ASSERT_TRUE(result.written) << result.failure.message;
  const std::string& x3d = result.x3d;
  EXPECT_TRUE(WellFormed(x3d));
  // The texture is found through the sampler and surface parameters, and
  // keeps only its file name; a double-sided effect is not solid.
  EXPECT_NE(x3d.find("<ImageTexture containerField='texture' DEF='IT_crate-image' url='crate.png'/>"),
            std::string::npos);
  // These two depend on the whole chain from the effect to the shape: the first on its
  // double-sided mark, the second on its texture, without which no texture indices are needed.
  EXPECT_NE(x3d.find("solid='false'"), std::string::npos);
  EXPECT_NE(x3d.find("texCoordIndex='"), std::string::npos);
  // Merged: eight corners of the cube, four texture coordinates.
  EXPECT_EQ(Count(x3d, "<TextureCoordinate"), 1);
  // The geometry is written in full under the first node and by reference
  // under the library node that the second one instances.
  EXPECT_EQ(Count(x3d, "<Shape DEF='crate_crateMaterial'>"), 1);
  // An X3D USE repeats a DEF that stands earlier in the file, so the second appearance of each
  // shape is only a reference.
  EXPECT_EQ(Count(x3d, "<Shape USE='crate_crateMaterial'/>"), 1);
  EXPECT_EQ(Count(x3d, "<Shape USE='crate_edgeMaterial'/>"), 1);
  // The holder must open before the copy it contains. The "-0" in the translation comes from
  // turning to Y-up, which negates a y of zero; the text is matched exactly, sign included.
  EXPECT_LT(x3d.find("<Transform DEF='copy-holder'"), x3d.find("<Transform DEF='crate-copy' scale='1 1 1' "
                                                               "translation='3 0 -0'"));
  EXPECT_NE(x3d.find("<IndexedLineSet"), std::string::npos);
  EXPECT_NE(x3d.find("<Viewpoint containerField='children' DEF='Overview' description='Overview'/>"),
            std::string::npos);
  // Default options: background, six viewpoints, EXAMINE navigation, no libraries.
  EXPECT_EQ(Count(x3d, "<Background DEF='AutoBackground'"), 1);
  // The "jump" attribute marks the viewpoints that the converter adds. The one made from the
  // document's camera, checked above, is written without it and so is not counted.
  EXPECT_EQ(Count(x3d, "jump='true'"), 6);
  EXPECT_EQ(Count(x3d, "<NavigationInfo DEF='ExamineNavInfo'"), 1);
  // The short text matches both declarations and instances of prototypes.
  EXPECT_EQ(Count(x3d, "Proto"), 0);
  // What the conversion prints to standard output, caught by `Convert`. It is compared in full, so
  // one more or one less character printed by the converter fails the test.
  EXPECT_EQ(result.console, "..**+**+^+");
}

// Runs one document under several options, each named by its switch. Two cases are a pair: "-fm"
// expects the material of a textured shape to be written, "defaults" expects it to be absent.
TEST(ColladaReader, OptionsShapeTheDocument) {
  const std::string crate = ReadFile(fs::path(ZORV_TEST_DATA) / "collada/textured_crate.dae");
  struct Case {
    const char* name;
    std::function<void(CConvOptions&)> setup;
    // Receives the converted text. The "-l" case expects two USEs of the crate's shape where the
    // defaults give one, because the full definition has moved from the scene into the mesh
    // library. The "-ss" case expects 36 points and 36 texture coordinates for the cube: 12
    // triangles of three corners, none merged.
    std::function<void(const std::string&)> check;
  } cases[] = {
      {"-l", [](CConvOptions& o) { o.protoLibraries = true; },
       [](const std::string& x3d) {
         EXPECT_EQ(Count(x3d, "<ProtoDeclare name='Library'>"), 1);
         EXPECT_EQ(Count(x3d, "DEF='ImageLibrary'"), 1);
         // Shapes are defined in the mesh library and used in the scene.
         EXPECT_LT(x3d.find("DEF='MeshLibrary'"), x3d.find("<Shape DEF='crate_crateMaterial'>"));
         EXPECT_EQ(Count(x3d, "<Shape USE='crate_crateMaterial'/>"), 2);
         EXPECT_LT(x3d.find("<Transform DEF='Library'"), x3d.find("<Transform DEF='Scene'"));
       }},
      {"-a30", [](CConvOptions& o) { o.creaseAngle = 30; },
       [](const std::string& x3d) { EXPECT_NE(x3d.find("creaseAngle='0.523599'"), std::string::npos); }},
      {"-sv -sb -sn -se",
       [](CConvOptions& o) { o.autoViewpoints = o.autoBackground = o.navigationInfo = o.examineNavigation = false; },
       [](const std::string& x3d) {
         EXPECT_EQ(Count(x3d, "jump='true'"), 0);
         EXPECT_EQ(Count(x3d, "Background"), 0);
         EXPECT_EQ(Count(x3d, "NavigationInfo"), 0);
       }},
      {"-se", [](CConvOptions& o) { o.examineNavigation = false; },
       [](const std::string& x3d) { EXPECT_EQ(Count(x3d, "<NavigationInfo DEF='NavInfo'"), 1); }},
      {"-fm", [](CConvOptions& o) { o.materialsWithTextures = true; },
       [](const std::string& x3d) { EXPECT_EQ(Count(x3d, "DEF='MAT_crateMaterial'"), 1); }},
      {"defaults", [](CConvOptions&) {},
       [](const std::string& x3d) { EXPECT_EQ(Count(x3d, "DEF='MAT_crateMaterial'"), 0); }},
      {"-ss", [](CConvOptions& o) { o.smoothing = false; },
       // Not merged: three points per triangle.
       [](const std::string& x3d) { EXPECT_EQ(Count(x3d, ",\n"), 36 + 36 + 8); }},
  };
  // The angle of 30 degrees in the "-a30" case is written in radians: 30 * pi / 180 = 0.523599.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result result = Convert(crate, c.setup);
    EXPECT_EQ(result.hr, S_OK);
    if (result.written) {
      EXPECT_TRUE(WellFormed(result.x3d));
    }
    c.check(result.x3d);
  }
}

// A document that gives no scene is refused with the reason, and no file is
// written: a run never reports success without a scene.
TEST(ColladaReader, RefusesDocumentsWithNothingToConvert) {
  // Two "polylist" elements and one "tristrips", none of which is converted. Alone they leave
  // nothing to write, so the document is refused; beside a usable geometry, at the end of the
  // test, they only cause warnings.
  const std::string polylist =
      "<library_geometries><geometry id='g'><mesh><polylist material='m' count='1'><vcount>3</vcount><p>0 1 2</p>"
      "</polylist><polylist material='m' count='1'><vcount>3</vcount><p>0 1 2</p></polylist><tristrips/>"
      "</mesh></geometry></library_geometries>";
  // The cases separate the ways to end up with nothing: no primitives, only kinds that are not
  // converted, primitives without points, and primitives switched off by the options. Each has its
  // own reason, so that the user knows whether to change the file or the command.
  struct Case {
    std::string inner;
    // Empty for the cases that use the default options; `Convert` then calls nothing.
    std::function<void(CConvOptions&)> setup;
    const char* reason;
  } cases[] = {
      {"", {}, "the document holds no triangles or lines"},
      {"<library_materials><material id='m' name='m'/></library_materials>", {},
       "the document holds no triangles or lines"},
      {polylist, {}, "2 polylist and 1 tristrips elements are not converted"},
      {"<library_materials><material id='m' name='m'/></library_materials><library_geometries><geometry id='g'>"
       "<mesh><triangles material='m'><p> </p></triangles></mesh></geometry></library_geometries>",
       {}, "its triangles and lines hold no points"},
      {RedMaterial() + Geometry("g", "0 0 0 1 0 0 0 1 0", "0 0 0 1 0 0 2 0 0"),
       [](CConvOptions& o) { o.polygons = o.lines = false; }, "its triangles and lines are suppressed by the options"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    Result none = Convert(Document(c.inner), c.setup);
    EXPECT_TRUE(FAILED(none.hr));
    EXPECT_FALSE(none.written);
    // The whole message is compared, so a reason that is followed or preceded by another one fails
    // too.
    EXPECT_EQ(none.failure.message, std::string("nothing to convert (") + c.reason + ")");
    // The reason concerns the document as a whole, so there is no line to point to. Errors with a
    // place give a line above 0.
    EXPECT_EQ(none.failure.line, 0);
  }
  // Converted in part: a warning per kind that is left out.
  Result partly = Convert(Document(RedMaterial() + Geometry("g", "0 0 0 1 0 0 0 1 0", "0 0 0 1 0 0 2 0 0") +
                                   polylist + Scene(Node("n", "<instance_geometry url='#g'/>"))));
  // Left-out parts do not change the success code. The warnings come one per kind with the number
  // of elements, and the wording follows it: "2 polylist elements are", "1 tristrips element is".
  EXPECT_EQ(partly.hr, S_OK);
  EXPECT_TRUE(partly.written);
  EXPECT_EQ(partly.warnings,
            (std::vector<std::string>{"2 polylist elements are not converted", "1 tristrips element is not converted"}));
}

// Materials are often bound through symbols that name no material: such
// primitives keep their geometry, with a plain appearance of that name, and
// each "triangles" element its own entry.
TEST(ColladaReader, PrimitivesOfAnUnknownMaterialGetAnAppearanceOfTheirOwn) {
  // The fourth point, (9, 9, 9), is used by the two "symbol" triangles and not by the one of "m".
  // It serves as a marker: where it turns up, a triangle of "symbol" has been written.
  const std::string geometry =
      "<library_geometries><geometry id='g'><mesh>"
      "<source id='g-p'><float_array id='g-p-array'>0 0 0 1 0 0 0 1 0 9 9 9</float_array></source>"
      "<vertices id='v'><input semantic='POSITION' source='#g-p'/></vertices>"
      "<triangles material='m'><p>0 0 0 1 0 0 2 0 0</p></triangles>"
      "<triangles material='symbol'><p>3 0 0 1 0 0 2 0 0</p></triangles>"
      "<triangles material='symbol'><p>3 0 0 0 0 0 2 0 0</p></triangles>"
      "</mesh></geometry></library_geometries>";
  Result result = Convert(Document(RedMaterial() + geometry + Scene(Node("n", "<instance_geometry url='#g'/>"))));
  ASSERT_TRUE(result.written) << result.failure.message;
  EXPECT_EQ(Lists(result.x3d), 3);
  EXPECT_EQ(Count(result.x3d, "<Shape DEF='g_m'>"), 1);
  // Each entry has a DEF of its own.
  EXPECT_EQ(Count(result.x3d, "<Shape DEF='g_symbol'>"), 1);
  // The two entries have the same geometry and symbol and would get the same DEF, so the second
  // takes a number.
  EXPECT_EQ(Count(result.x3d, "<Shape DEF='g_symbol_2'>"), 1);
  EXPECT_EQ(Count(result.x3d, "<Appearance containerField='appearance' DEF='symbol'>"), 1);
  // The appearance is shared, unlike the shapes: it is defined with the first entry and repeated
  // by reference in the second.
  EXPECT_EQ(Count(result.x3d, "<Appearance containerField='appearance' USE='symbol'/>"), 1);
  // The red material's shape holds its own triangle only.
  std::string red = result.x3d.substr(0, result.x3d.find("<Shape DEF='g_symbol'>"));
  // `red` holds the text up to the first "symbol" shape. A 9 there would mean that a foreign
  // triangle, or its point, had been put into the red shape.
  EXPECT_EQ(Count(red, "9.000000"), 0);
}

TEST(ColladaReader, BadDocumentsFailWithALineAndWriteNothing) {
  const std::string material = RedMaterial();
  const std::string scene = Scene(Node("n", "<instance_geometry url='#g'/>"));
  // 1001 nodes inside one another, one more than the limit of 1000 levels.
  std::string deep;
  for (int i = 0; i < 1001; ++i) deep += "<node id='d'>";
  for (int i = 0; i < 1001; ++i) deep += "</node>";
  // No node here contains another; each only refers to the next, "L0" to "L1" and so on. The depth
  // arises when the references are followed, so a limit on the nesting of the XML alone would not
  // stop this chain of 1200. The last reference, to "L1200", has no target, but the limit is
  // passed first.
  std::string chain = "<library_nodes>";
  for (int i = 0; i < 1200; ++i)
    chain += "<node id='L" + std::to_string(i) + "'><instance_node url='#L" + std::to_string(i + 1) + "'/></node>";
  chain += "</library_nodes>";
  // `name` labels the case in the output, and `message` is a part of the expected failure text.
  // Wording from the XML parser is matched by a single word, while the converter's own messages
  // are matched in more detail, down to the names of the arrays.
  struct Case {
    const char* name;
    std::string document;
    const char* message;
  } cases[] = {
      {"point index past the end", Document(material + Geometry("g", "0 0 0 1 0 0 0 1 0", "0 0 0 1 0 0 3 0 0") + scene),
       "uses point 3, but 'g-positions-array' holds 3 points"},
      {"negative index", Document(material + Geometry("g", "0 0 0 1 0 0 0 1 0", "0 0 0 -1 0 0 2 0 0") + scene),
       "uses point -1"},
      {"index beyond 32 bits",
       Document(material + Geometry("g", "0 0 0 1 0 0 0 1 0", "0 0 0 99999999999999999999 0 0 2 0 0") + scene),
       "uses point"},
      {"no position array",
       Document(material + "<library_geometries><geometry id='g'><mesh><vertices id='v'><input semantic='POSITION' "
                           "source='#missing'/></vertices><triangles material='m'><p>0 0 0 0 0 0 0 0 0</p></triangles>"
                           "</mesh></geometry></library_geometries>" +
                scene),
       "no float_array 'missing-array' holds the positions of geometry 'g'"},
      {"no texture coordinate array",
       Document(material +
                Geometry("g", "0 0 0 1 0 0 0 1 0", "0 0 0 1 0 0 2 0 0", "m",
                         "<input semantic='TEXCOORD' source='#uv' offset='2'/>") +
                scene),
       "no float_array 'uv-array' holds the texture coordinates"},
      {"texture coordinate past the end",
       Document(material + "<library_geometries><geometry id='g'><mesh>"
                           "<source id='p'><float_array id='p-array'>0 0 0 1 0 0 0 1 0</float_array></source>"
                           "<source id='uv'><float_array id='uv-array'>0 0 1 1</float_array></source>"
                           "<vertices id='v'><input semantic='POSITION' source='#p'/></vertices>"
                           "<triangles material='m'><input semantic='TEXCOORD' source='#uv'/>"
                           "<p>0 0 0 1 0 1 2 0 2</p></triangles></mesh></geometry></library_geometries>" +
                scene),
       "uses texture coordinate 2"},
      {"lines past the end",
       Document(material + "<library_geometries><geometry id='g'><mesh>"
                           "<source id='p'><float_array id='p-array'>0 0 0 1 0 0</float_array></source>"
                           "<vertices id='v'><input semantic='POSITION' source='#p'/></vertices>"
                           "<lines material='m'><p>0 1 1 2</p></lines></mesh></geometry></library_geometries>" +
                scene),
       "line 2 of geometry 'g' uses point 2"},
      {"huge attribute", Document(material + Geometry(std::string(1000, 'x'), "0 0 0", "0 0 0") + scene),
       "the value of the attribute 'id' is longer than 999 bytes"},
      {"nodes nested too deep", Document(material + Scene(deep)), "nodes nest deeper than 1000 levels"},
      {"library references nested too deep",
       Document(material + Geometry("g", "0 0 0 1 0 0 0 1 0", "0 0 0 1 0 0 2 0 0") + chain +
                Scene(Node("n", "<instance_geometry url='#g'/><instance_node url='#L0'/>"))),
       "nodes nest deeper than 1000 levels"},
      {"malformed XML", Document(material + "<library_geometries>\n<geometry id='g'>\n</library_geometries>"),
       "mismatch"},
      {"truncated", OneTriangle().substr(0, OneTriangle().size() / 2), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result result = Convert(c.document);
    EXPECT_TRUE(FAILED(result.hr));
    // The error may come after much of the document has been read, and even then no partial file
    // may be left behind.
    EXPECT_FALSE(result.written);
    EXPECT_GT(result.failure.line, 0);
    EXPECT_NE(result.failure.message.find(c.message), std::string::npos) << result.failure.message;
  }
}

// A node that instances itself (or an ancestor) would make the scene graph
// a cycle: that instance is left out with a warning; other nodes still
// refer to it.
TEST(ColladaReader, NodesThatReferToThemselvesAreWrittenOnceWithoutACycle) {
  // Two scene nodes instance "loop", so one correct reference must remain besides the one that is
  // left out. A converter that dropped every repeated instance would fail the USE count below.
  Result result = Convert(Document(RedMaterial() + Geometry("g", "0 0 0 1 0 0 0 1 0", "0 0 0 1 0 0 2 0 0") +
                                   "<library_nodes><node id='loop'><instance_geometry url='#g'/>"
                                   "<instance_node url='#loop'/></node></library_nodes>" +
                                   Scene(Node("a", "<instance_node url='#loop'/>") +
                                         Node("b", "<instance_node url='#loop'/>"))));
  ASSERT_TRUE(result.written) << result.failure.message;
  EXPECT_TRUE(WellFormed(result.x3d));
  // "a" gets the full definition, and "b" repeats it by USE.
  EXPECT_EQ(Count(result.x3d, "<Transform DEF='loop'"), 1);
  EXPECT_EQ(Count(result.x3d, "USE='loop'"), 1);
  // The one reference comes after the node's end.
  EXPECT_GT(result.x3d.find("USE='loop'"), result.x3d.find("</Transform>", result.x3d.find("DEF='loop'")));
  EXPECT_EQ(result.warnings,
            (std::vector<std::string>{"the node 'loop' is instanced inside itself; that instance is left out"}));

  // Deeper: a child that instances its parent's parent.
  Result deep = Convert(Document(RedMaterial() + Geometry("g", "0 0 0 1 0 0 0 1 0", "0 0 0 1 0 0 2 0 0") +
                                 "<library_nodes><node id='top'><node id='mid'><node id='low'>"
                                 "<instance_geometry url='#g'/><instance_node url='#top'/></node></node></node>"
                                 "</library_nodes>" +
                                 Scene(Node("a", "<instance_node url='#top'/>"))));
  // The scene instances "top" once, so there is no rightful USE in this document: any would be the
  // one inside "low", two levels below its target. Checking just the direct parent would miss it.
  ASSERT_TRUE(deep.written);
  EXPECT_EQ(Count(deep.x3d, "USE='top'"), 0);
  EXPECT_EQ(deep.warnings.size(), 1u);
}

TEST(ColladaReader, NamesFromTheDocumentAreEscaped) {
  // After the parser has resolved the entities the name reads x' DEF='y"><Script/>. Copied as it
  // is into an attribute, it would end the attribute and add a "Script" element to the scene. The
  // name is given to the material, the symbol and the node, so each of these ways to the output is
  // tried.
  const std::string name = "x&apos; DEF=&apos;y&quot;&gt;&lt;Script/&gt;";
  Result result = Convert(
      Document("<library_materials><material id='m' name='" + name +
               "'><instance_effect url='#fx'/></material></library_materials>" +
               Geometry("g", "0 0 0 1 0 0 0 1 0", "0 0 0 1 0 0 2 0 0", name) +
               "<library_images><image id='i'><init_from>C:\\tex\\a&apos;&lt;b&gt;.png</init_from></image>"
               "</library_images>" +
               Scene(Node(name, "<instance_geometry url='#g'/>"))),
      {}, "we'ird <name>.x3d");
  // `Convert` also validates the file, whose own name holds a quote and angle brackets here.
  ASSERT_TRUE(result.written) << result.failure.message;
  EXPECT_TRUE(WellFormed(result.x3d)) << result.x3d;
  EXPECT_EQ(Count(result.x3d, "<Script"), 0);
  // DEFs are names made from the text; descriptions keep it escaped.
  EXPECT_NE(result.x3d.find("<Transform DEF='x__DEF__y___Script__'"), std::string::npos);
  // In a DEF each character that is not allowed becomes one underscore. The output name without
  // its extension, "we'ird <name>", gives "we_ird__name_", and "_Front" follows. A description is
  // free text, so there the characters are kept as entities.
  EXPECT_NE(result.x3d.find("DEF='we_ird__name__Front'"), std::string::npos);
  EXPECT_NE(result.x3d.find("description='we&apos;ird &lt;name&gt; Front View'"), std::string::npos);
}

// DEFs from the document are valid XML IDs, unique in the scene, and every
// USE names the DEF of the object it repeats.
TEST(ColladaReader, DefsAreUniqueValidIds) {
  // Each node brings one kind of clash: "twin" appears twice, "1st" begins with a digit, which an
  // XML ID may not, and "m" is also the name of the material. The camera's name has a space, and
  // the node refers to the camera by that name, not by its id "c".
  const std::string document = Document(
      RedMaterial() + Geometry("g", "0 0 0 1 0 0 0 1 0", "0 0 0 1 0 0 2 0 0") +
      "<library_cameras><camera id='c' name='my camera'><optics/></camera></library_cameras>" +
      Scene(Node("twin", "<instance_geometry url='#g'/>") + Node("twin", "<instance_geometry url='#g'/>") +
            Node("1st", "<instance_camera url='#my camera'/>") + Node("m", "")));
  Result result = Convert(document, {}, "my model.x3d");
  ASSERT_TRUE(result.written) << result.failure.message;
  EXPECT_NE(result.x3d.find("<X3D profile='Immersive' version='3.0'>"), std::string::npos);
  EXPECT_EQ(Count(result.x3d, "<Transform DEF='twin' "), 1);
  // A repeated name keeps its first use unchanged and gets "_2" for the next, so DEFs depend on
  // the order of writing.
  EXPECT_EQ(Count(result.x3d, "<Transform DEF='twin_2' "), 1);
  // An underscore in front makes the name valid and keeps the digit.
  EXPECT_EQ(Count(result.x3d, "<Transform DEF='_1st' "), 1);
  // The node "m" comes after the appearance "m", which took the name first.
  EXPECT_EQ(Count(result.x3d, "<Transform DEF='m_2' "), 1);
  // The DEF replaces the space with an underscore; the description is meant for readers and keeps
  // it.
  EXPECT_EQ(Count(result.x3d, "<Viewpoint containerField='children' DEF='my_camera' description='my camera'/>"), 1);
  // The second "twin" is a Transform of its own, but the shape "g_m" below it is a reference to
  // the first one's.
  EXPECT_EQ(Count(result.x3d, "<Shape USE='g_m'/>"), 1);
  EXPECT_EQ(Count(result.x3d, "DEF='my_model_Front'"), 1);
}

// A grid of 318 x 318 points in 200,000 triangles, in the index layout the
// reader expects; its index text is larger than 10 MB.
std::string LargeModel() {
  // 318 x 318 points make 317 x 317 = 100,489 cells of two triangles, or 200,978, just enough for
  // the 200,000 wanted. The loops stop at that number, which leaves some points at the end of the
  // grid unused.
  const int side = 318;
  std::string positions, p;
  // A point takes 21 characters, as each number has six and a space, so 24 is enough for the text
  // to grow without moving.
  positions.reserve(side * side * 24);
  char number[64];
  for (int j = 0; j < side; ++j)
    for (int i = 0; i < side; ++i) {
      // The first and the third number follow the column and the row in steps that four decimals
      // keep, so no two points are equal and merging by position cannot join different ones. The
      // middle number only makes the surface uneven.
      std::snprintf(number, sizeof number, "%.4f %.4f %.4f ", i * 0.01, ((i * 7 + j * 13) % 100) * 0.001, j * 0.01);
      positions += number;
    }
  // An index has at most six digits (the last is 101,123) and a space, which makes seven
  // characters for each of the nine indices of a triangle.
  p.reserve(200'000 * 9 * 7);
  int triangles = 0;
  for (int j = 0; j + 1 < side && triangles < 200'000; ++j)
    for (int i = 0; i + 1 < side && triangles < 200'000; ++i) {
      // The corners of a cell in order around it; the first cell has 0, 1, 319 and 318. The
      // triangles (a, b, c) and (a, c, d) share the diagonal from a to c.
      int a = j * side + i, b = a + 1, c = a + side + 1, d = a + side;
      for (int t : {a, b, c, a, c, d}) {
        // The same number is written for the position, the normal and the third input, since
        // `Geometry` declares three per corner.
        std::snprintf(number, sizeof number, "%d %d %d ", t, t, t);
        p += number;
      }
      // Two at a time reaches the even limit of 200,000 exactly, so the test can compare the count
      // for equality.
      triangles += 2;
    }
  return Document(RedMaterial() + Geometry("g", positions, p) + Scene(Node("n", "<instance_geometry url='#g'/>")));
}

// Guards against merging that compares each corner with all earlier ones, which 600,000 corners
// would make far too slow.
TEST(ColladaReader, MergesALargeModelInSeconds) {
  std::string model = LargeModel();
  // Makes sure that the model has kept its size, so that a change to `LargeModel` cannot quietly
  // turn this into a small test.
  ASSERT_GT(model.size(), 10'000'000u);
  // The time covers all of `Convert`: writing the input, parsing, writing the scene, reading it
  // back and validating it.
  auto start = std::chrono::steady_clock::now();
  Result result = Convert(model);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_TRUE(result.written) << result.failure.message;
  EXPECT_EQ(Lists(result.x3d), 200'000);
  // Every grid point once: the triangles share their corners.
  size_t points = static_cast<size_t>(Count(result.x3d, ",\n"));
  // The upper bound is the whole grid, 101,124 points. The lower one, 99,538, leaves room for the
  // points that the last cells would have used. Unmerged corners would give 600,000.
  EXPECT_LE(points, 318u * 318u);
  EXPECT_GT(points, 317u * 314u);
  // A wide limit, so that a slow or busy machine does not fail the test; the measured time is
  // recorded below for comparison.
  EXPECT_LT(seconds, 60.0);
  RecordProperty("seconds", std::to_string(seconds));
}

}  // namespace

namespace {

using namespace collada_test;

// A file as exporters write it: effects with ids only, inputs at their
// offsets, symbols bound by the node, names with spaces given twice, a node
// that instances itself and a primitive kind that is not converted.
TEST(ColladaReader, ConvertsTheOffsetLayoutSample) {
  // The tests above try these features one at a time; here they meet in one file, where the
  // handling of one could disturb another.
  Result result = Convert(ReadFile(fs::path(ZORV_TEST_DATA) / "collada/offset_layouts.dae"));
  ASSERT_TRUE(result.written) << result.failure.message;
  EXPECT_EQ(Count(result.x3d, "diffuseColor='0.8 0.7 0.6'"), 1);
  EXPECT_EQ(Count(result.x3d, "<Transform DEF='quad_node' "), 1);
  // The space becomes an underscore before the names are compared, so the second node of that name
  // gets its number after the replacement.
  EXPECT_EQ(Count(result.x3d, "<Transform DEF='quad_node_2' "), 1);
  EXPECT_EQ(Count(result.x3d, "DEF='main_camera' description='main camera'"), 1);
  // The complete list is compared, in order: one more warning, or one given twice for the same
  // cause, fails the test.
  EXPECT_EQ(result.warnings, (std::vector<std::string>{
                                 "1 polylist element is not converted",
                                 "the node 'part' is instanced inside itself; that instance is left out"}));
}

}  // namespace
