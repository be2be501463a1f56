/*
 * Compares the exact text of the X3D writers with expected strings, and reads some of it back
 * through the SAX reader to prove that it is well-formed. Writers print into a memory stream and
 * ask a stub context for meshes, textures and options. The context also carries the ids that
 * decide between a full DEF and a short USE, so tests that expect both share one context across
 * their writes. Coordinates change axes on the way out: a point (x, y, z) is written as x, z, -y.
 * Option parsing and the navigation and viewpoint output are checked here as well.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "converters/common/conv_mesh.h"
#include "converters/common/conv_options.h"
#include "converters/common/x3d_document.h"
#include "converters/common/x3d_node_writers.h"
#include "platform/xml/saxreader.h"

namespace {

// Collects what a writer writes into a string.
class Text {
 public:
  Text() : m_stream(open_memstream(&m_buffer, &m_size)) {}
  ~Text() {
    // Closing comes first because the stream may still write to the buffer and move it; the buffer
    // then belongs to the caller and is freed with free.
    std::fclose(m_stream);
    std::free(m_buffer);
  }
  FILE* stream() { return m_stream; }
  std::string str() {
    // The buffer pointer and size are only current after a flush. The stream stays open, so a test
    // can go on writing and ask again.
    std::fflush(m_stream);
    return std::string(m_buffer, m_size);
  }

 private:
  char* m_buffer = nullptr;
  size_t m_size = 0;
  // Declared last so that the null and zero initialisers of the buffer and size run before
  // open_memstream receives their addresses, not after it.
  FILE* m_stream;
};

// Stands in for the document during a write. The lookups ignore the name they are asked for and
// return whatever the test has set, so a test with one texture needs no table. The pointers are
// borrowed from locals of the test.
class Context : public CX3DWriteContext {
 public:
  bool materialsWithTextures = false;
  CConvMesh* mesh = nullptr;
  CX3DImageTextureWriter* texture = nullptr;
  bool MaterialsWithTextures() const override { return materialsWithTextures; }
  CConvMesh* MeshLibrary() override { return mesh; }
  CX3DImageTextureWriter* FindTexture(const std::string&) override { return texture; }
  CX3DViewpointWriter* FindCamera(const std::string&) override { return nullptr; }
  CX3DTransformWriter* FindLibraryNode(const std::string&) override { return nullptr; }
};

// Reads text back as XML: the values of the attributes, in document order.
class AttributeValues : public ISAXContentHandler {
 public:
  std::vector<std::string> values;
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  // Counting is switched off because the object lives on the test's stack: the reader may take and
  // drop references, but nothing must ever delete it.
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT putDocumentLocator(ISAXLocator*) override { return S_OK; }
  HRESULT startDocument() override { return S_OK; }
  HRESULT endDocument() override { return S_OK; }
  HRESULT startPrefixMapping(const char*, int, const char*, int) override { return S_OK; }
  HRESULT endPrefixMapping(const char*, int) override { return S_OK; }
  HRESULT startElement(const char*, int, const char*, int, const char*, int, ISAXAttributes* a) override {
    int n = 0;
    a->getLength(&n);
    for (int i = 0; i < n; ++i) {
      const char* v;
      int l;
      a->getValue(i, &v, &l);
      // The reader gives a pointer with a length, so the string is built from both and does not
      // count on a terminator.
      values.emplace_back(v, static_cast<size_t>(l));
    }
    return S_OK;
  }
  HRESULT endElement(const char*, int, const char*, int, const char*, int) override { return S_OK; }
  HRESULT characters(const char*, int) override { return S_OK; }
  HRESULT ignorableWhitespace(const char*, int) override { return S_OK; }
  HRESULT processingInstruction(const char*, int, const char*, int) override { return S_OK; }
  HRESULT skippedEntity(const char*, int) override { return S_OK; }
};

// Attribute values are appended to whatever the collector already holds, so each caller passes a
// fresh one. The reader is released here, before the caller's collector goes out of scope.
HRESULT ReadBack(const std::string& xml, AttributeValues& values) {
  ISAXXMLReader* reader = nullptr;
  CreateSAXXMLReader(&reader);
  reader->putContentHandler(&values);
  HRESULT hr = reader->parse(xml.data(), xml.size());
  reader->Release();
  return hr;
}

// Writes a Transform with the given matrix and returns only its opening tag, which is the first
// line of the output. The matrix is stored row by row, with the translation in elements 3, 7 and
// 11.
std::string TransformText(const double (&matrix)[16]) {
  CX3DTransformWriter transform("t");
  std::copy(std::begin(matrix), std::end(matrix), transform.matrix);
  Context context;
  Text text;
  transform.Write(text.stream(), 0, context);
  std::string all = text.str();
  return all.substr(0, all.find('\n'));
}

// An identity matrix writes no scale, translation or rotation. Otherwise the document's z axis
// becomes y: a translation of 10, 20, 30 is written as 10 30 -20. The sign change also explains
// the '-0' in the expected text, which is a negated zero.
TEST(X3DTransformWriter, WritesScaleTranslationAndRotationFromTheMatrix) {
  struct Case {
    double matrix[16];
    const char* line;
  } cases[] = {
      {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, "<Transform DEF='t' containerField='children'>"},
      {{1, 0, 0, 10, 0, 1, 0, 20, 0, 0, 1, 30, 0, 0, 0, 1},
       "<Transform DEF='t' scale='1 1 1' translation='10 30 -20' rotation='0 1 -0 0' containerField='children'>"},
      // A quarter turn about the document's z (up) axis turns about y.
      // (Its diagonal holds zeros: no scale.)
      {{0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
       "<Transform DEF='t' translation='0 0 -0' rotation='0 1 -0 1.5708' containerField='children'>"},
      // A half turn about x: the trace is -1, the quaternion comes from m0.
      {{1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1},
       "<Transform DEF='t' scale='1 -1 -1' translation='0 0 -0' rotation='1 0 -0 3.14159' "
       "containerField='children'>"},
      // Scales along x, y, z are written in the order x, z, y.
      {{2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1},
       "<Transform DEF='t' scale='2 4 3' translation='0 0 -0' rotation='0 1 -0 0' containerField='children'>"},
  };
  // The comparison is on text, so the order of the attributes, the number format and the signs of
  // zeros are part of what is checked.
  for (const Case& c : cases) EXPECT_EQ(TransformText(c.matrix), c.line);
}

// The first write of a node defines it and later ones refer to it. Expected numbers are converted
// on the way: a shininess of 20 becomes 0.2, and a crease angle of 30 degrees becomes 30 * pi /
// 180 = 0.523599 radians.
TEST(X3DNodeWriters, WriteInFullOnceAndByReferenceAfterwards) {
  CX3DAppearanceWriter appearance;
  appearance.name = "wood";
  appearance.samplerName = "s";
  appearance.diffuse[0] = 0.5f;
  appearance.shininess = 20;
  CX3DImageTextureWriter texture("img", "wood.png");
  CConvMesh mesh;
  // The DEF of the shape joins the entry's name with that of its appearance, here 'box_wood', so
  // one geometry can appear under several appearances without a clash.
  CX3DShapeWriter* entry = mesh.AddEntry("box", &appearance, kConvFaces, 30);
  CConvFace face;
  // Written as 1 3 -2, by the change of axes. Texture coordinates below keep their order and sign.
  face.AddPoint(1, 2, 3);
  face.AddPoint(4, 5, 6);
  face.AddPoint(7, 8, 9);
  face.AddTexCoord(0.25, 0.75);
  face.AddTexCoord(1, 0);
  face.AddTexCoord(0, 1);
  mesh.AddFace(entry, face);
  Context context;
  context.mesh = &mesh;
  context.texture = &texture;
  context.materialsWithTextures = true;
  CX3DViewpointWriter camera;
  camera.name = "cam";

  Text text;
  entry->Write(text.stream(), 1, context);
  // Same shape and same context, so this second call leaves just the USE line.
  entry->Write(text.stream(), 1, context);
  camera.Write(text.stream(), 1, context);
  camera.Write(text.stream(), 1, context);
  EXPECT_EQ(text.str(),
            "\t<Shape DEF='box_wood'>\n"
            "\t\t<Appearance containerField='appearance' DEF='wood'>\n"
            "\t\t\t<Material containerField='material' DEF='MAT_wood' diffuseColor='0.5 0 0' emissiveColor='0 0 0' "
            "transparency='0' shininess='0.2'/>\n"
            "\t\t\t<ImageTexture containerField='texture' DEF='IT_img' url='wood.png'/>\n"
            "\t\t</Appearance>\n"
            "\t\t<IndexedFaceSet  containerField='geometry' creaseAngle='0.523599' convex='false' solid='true' "
            "ccw='true'\n"
            "\t\t\tcoordIndex='\n"
            "\t\t\t\t0 1 2 -1'\n"
            "\t\t\ttexCoordIndex='\n"
            "\t\t\t\t0 1 2 -1'\n"
            "\t\t\t>\n"
            "\t\t\t<Coordinate containerField='coord' point='\n"
            "\t\t\t\t1.000000 3.000000 -2.000000,\n"
            "\t\t\t\t4.000000 6.000000 -5.000000,\n"
            "\t\t\t\t7.000000 9.000000 -8.000000,\n"
            "\t\t\t'/>\n"
            "\t\t\t<TextureCoordinate containerField='texCoord' point='\n"
            "\t\t\t\t0.250000 0.750000,\n"
            "\t\t\t\t1.000000 0.000000,\n"
            "\t\t\t\t0.000000 1.000000,\n"
            "\t\t\t'/>\n"
            "\t\t</IndexedFaceSet>\n"
            "\t</Shape>\n"
            "\t<Shape USE='box_wood'/>\n"
            "\t<Viewpoint containerField='children' DEF='cam' description='cam'/>\n"
            "\t<Viewpoint containerField='children' USE='cam'/>\n");

  // The stream is new but the context is not. The nodes were defined as parts of the shape above,
  // so even their first direct write is a reference: what has been defined is remembered in the
  // ids, not in the stream.
  Text again;
  appearance.Write(again.stream(), 0, context);
  appearance.WriteMaterial(again.stream(), 0, context.ids);
  texture.Write(again.stream(), 0, context);
  EXPECT_EQ(again.str(),
            "<Appearance containerField='appearance' USE='wood'/>\n"
            "<Material containerField='material' USE='MAT_wood'/>\n"
            "<ImageTexture  containerField='texture' USE='IT_img' />\n");
}

TEST(X3DShapeWriter, BreaksIndexListsAfterEvery16thIndex) {
  CX3DAppearanceWriter appearance;
  appearance.name = "a";
  CConvMesh mesh;
  CX3DShapeWriter* entry = mesh.AddEntry("g", &appearance, kConvFaces, 60);
  CConvFace face;
  // Twenty corners give the indices 0 to 19. The break falls after index 15, the sixteenth, and
  // the remaining four follow on a new line with the -1 that ends the face.
  for (int i = 0; i < 20; ++i) face.AddPoint(i, 0, 0);
  mesh.AddFace(entry, face);
  Context context;
  Text text;
  entry->Write(text.stream(), 0, context);
  EXPECT_NE(text.str().find("\t\t\t0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 \n16 17 18 19 -1'\n"), std::string::npos);
}

TEST(X3DShapeWriter, LinesAndPointsAreValidXml) {
  CX3DAppearanceWriter appearance;
  appearance.name = "a";
  CConvMesh mesh;
  // The same two points serve as one line in the first entry and as two separate points in the
  // second.
  CConvFace pair;
  pair.AddPoint(0, 0, 0);
  pair.AddPoint(1, 1, 1);
  mesh.AddFace(mesh.AddEntry("lines", &appearance, kConvLines, 60), pair);
  mesh.AddFace(mesh.AddEntry("points", &appearance, kConvPoints, 60), pair);
  Context context;
  Text text;
  // The two shapes are siblings, and an XML document needs a single root, so they are wrapped
  // before being read back.
  std::fputs("<g>", text.stream());
  mesh.Entry(0)->Write(text.stream(), 0, context);
  mesh.Entry(1)->Write(text.stream(), 0, context);
  std::fputs("</g>", text.stream());
  std::string xml = text.str();
  AttributeValues values;
  EXPECT_EQ(ReadBack(xml, values), S_OK) << xml;
  // A PointSet has no index field and no stray text.
  std::string points = xml.substr(xml.find("<PointSet"));
  // The points entry is written after the lines entry, so the text from '<PointSet' onwards cannot
  // contain the index list of the line set.
  EXPECT_EQ(points.find("coordIndex"), std::string::npos);
  EXPECT_EQ(points.find("'>'"), std::string::npos);
  EXPECT_NE(xml.find("<IndexedLineSet  containerField='geometry'\n\t\tcoordIndex='\n\t\t0 1 -1\n\t'>\n"),
            std::string::npos);
}

TEST(X3DNodeWriters, NamesFromTheInputCannotInjectMarkup) {
  // Holds both kinds of quote, a closing and an opening tag, an entity, a tab and a bare '<', so
  // it would end an attribute or start an element if it were copied unchanged.
  const std::string hostile = "a' DEF='x\"/><Script url=\"evil\"/>&amp;\t<";
  CX3DAppearanceWriter appearance;
  appearance.name = hostile;
  appearance.samplerName = "s";
  CX3DImageTextureWriter texture(hostile, hostile);
  CConvMesh mesh;
  CX3DShapeWriter* entry = mesh.AddEntry(hostile, &appearance, kConvFaces, 60);
  CConvFace face;
  face.AddPoint(0, 0, 0);
  mesh.AddFace(entry, face);
  CX3DTransformWriter transform(hostile);
  // The Shape reaches the output through this reference alone: nothing here calls Write on the
  // entry, yet its DEF is looked for below.
  transform.instanceReferences.push_back(hostile);
  CX3DViewpointWriter camera;
  camera.name = hostile;
  Context context;
  context.mesh = &mesh;
  context.texture = &texture;
  Text text;
  transform.Write(text.stream(), 0, context);
  camera.Write(text.stream(), 0, context);
  CConvBounds bounds;
  bounds.Add(0, 0, 0);
  std::fputs("<x>", text.stream());
  const std::string hostileFile = "a' b\"<&>";  // a file name holds no "/"
  X3DWriteAutoViewpoints(text.stream(), bounds, "/tmp/" + hostileFile + ".x3d", context.ids);
  std::fputs("</x>", text.stream());
  std::string xml = "<r>" + text.str() + "</r>";
  AttributeValues values;
  // An assertion rather than an expectation, because the lookups below, read[0] first of all, need
  // the values of a complete parse.
  ASSERT_EQ(ReadBack(xml, values), S_OK) << xml;
  EXPECT_EQ(xml.find("<Script"), std::string::npos);
  const std::vector<std::string>& read = values.values;
  // DEFs are names made from the text; descriptions keep it as it is.
  const std::string name = X3DNameFrom(hostile);
  // Each character that is not allowed becomes one underscore, so the length is kept: the quote
  // and the space after the first 'a' give two, and the four characters between 'x' and 'Script'
  // give four.
  EXPECT_EQ(name, "a__DEF__x____Script_url__evil____amp___");
  // The Transform is written first and DEF is its first attribute, so its name leads the list.
  EXPECT_EQ(read[0], name);  // the Transform's DEF
  EXPECT_NE(std::find(read.begin(), read.end(), name + "_" + name), read.end());  // the Shape's DEF
  EXPECT_NE(std::find(read.begin(), read.end(), "IT_" + name), read.end());
  // The description must come back unchanged, including its tab. XML turns a literal tab in an
  // attribute value into a space, so the writer has to write it as a character reference.
  EXPECT_NE(std::find(read.begin(), read.end(), hostile), read.end());  // the camera's description
  EXPECT_NE(std::find(read.begin(), read.end(), hostileFile + " Front View"), read.end());
  EXPECT_NE(std::find(read.begin(), read.end(), X3DNameFrom(hostileFile) + "_Front"), read.end());
}

TEST(X3DDocument, ViewpointsAroundASinglePointSitAtThePoint) {
  CConvBounds bounds;
  bounds.Add(0, 0, 0);
  Text text;
  CX3DIds ids;
  // The path mixes both kinds of separator. Only 'model' may remain for the names and
  // descriptions, without folders or extension.
  X3DWriteAutoViewpoints(text.stream(), bounds, "dir\\sub/model.x3d", ids);
  CConvOptions options;
  // With examine navigation on, the other NavigationInfo, the one with a speed, would not be
  // written.
  options.examineNavigation = false;
  X3DWriteNavigationInfo(text.stream(), options, bounds, ids);
  std::string out = text.str();
  const char* views[] = {"Front", "Left", "Top", "Back", "Right", "Bottom"};
  size_t at = 0;
  for (const char* view : views) {
    std::string def = std::string("DEF='model_") + view +
                      "' position='0.000000 0.000000 0.000000' jump='true' "
                      "centerOfRotation='0.000000 0.000000 0.000000' description='model " +
                      view + " View'";
    size_t found = out.find(def);
    ASSERT_NE(found, std::string::npos) << view;
    // Each view has to start after the previous one, which checks the order of the six as well as
    // their presence.
    EXPECT_GT(found, at);
    at = found;
  }
  EXPECT_NE(out.find("<NavigationInfo DEF='NavInfo' type='\"WALK\",\"FLY\",\"EXAMINE\",\"LOOKAT\"' "
                     "speed='0.000000'/>"),
            std::string::npos);
}

// Examine navigation wins whenever it is on, whatever the other switch says. The node with the
// speed appears only with examine off and navigation info on, and nothing is written with both
// off.
TEST(X3DDocument, NavigationInfoFollowsTheOptions) {
  CConvBounds bounds;
  bounds.Add(0, 0, 0);
  bounds.Add(8, 2, 1);
  struct Case {
    bool navigationInfo, examine;
    const char* expected;
  } cases[] = {
      {true, true, "\t\t<NavigationInfo DEF='ExamineNavInfo' type='\"EXAMINE\",\"LOOKAT\"' />\n"},
      {false, true, "\t\t<NavigationInfo DEF='ExamineNavInfo' type='\"EXAMINE\",\"LOOKAT\"' />\n"},
      {true, false,
       "\t\t<NavigationInfo DEF='NavInfo' type='\"WALK\",\"FLY\",\"EXAMINE\",\"LOOKAT\"' speed='1.000000'/>\n"},
      {false, false, ""},
  };
  for (const Case& c : cases) {
    CConvOptions options;
    options.navigationInfo = c.navigationInfo;
    options.examineNavigation = c.examine;
    Text text;
    // New ids for each case, so that no name used by an earlier case carries over.
    CX3DIds ids;
    X3DWriteNavigationInfo(text.stream(), options, bounds, ids);
    EXPECT_EQ(text.str(), c.expected);
  }
}

// Letters are read in either case, as '-SV' shows. '-fm' and '-l' act only for COLLADA. A missing
// or unreadable number after '-a' leaves 60 degrees, and an unknown letter or a lone dash changes
// nothing. '-syl' drops polygons but keeps lines, so the l after the y does not switch lines off.
TEST(ConvOptions, ReadsOptionArguments) {
  struct Case {
    const char* argument;
    bool collada;
    bool (*check)(const CConvOptions&);
  } cases[] = {
      {"-syl", true, [](const CConvOptions& o) { return !o.polygons && o.lines; }},
      {"-SV", true, [](const CConvOptions& o) { return !o.autoViewpoints; }},
      {"-ss", true, [](const CConvOptions& o) { return !o.smoothing; }},
      {"-se", true, [](const CConvOptions& o) { return !o.examineNavigation && o.navigationInfo; }},
      {"-fm", true, [](const CConvOptions& o) { return o.materialsWithTextures; }},
      {"-fm", false, [](const CConvOptions& o) { return !o.materialsWithTextures; }},
      {"-l", true, [](const CConvOptions& o) { return o.protoLibraries; }},
      {"-l", false, [](const CConvOptions& o) { return !o.protoLibraries; }},
      {"-z", false, [](const CConvOptions& o) { return o.gzipOutput; }},
      {"-a30", true, [](const CConvOptions& o) { return o.creaseAngle == 30.0f; }},
      {"-a", true, [](const CConvOptions& o) { return o.creaseAngle == 60.0f; }},
      {"-axyz", true, [](const CConvOptions& o) { return o.creaseAngle == 60.0f; }},
      {"-fy", true, [](const CConvOptions& o) { return o.polygons; }},
      {"-q", true, [](const CConvOptions& o) { return o.polygons && o.smoothing && !o.gzipOutput; }},
      {"-", true, [](const CConvOptions& o) { return o.polygons && o.smoothing; }},
  };
  for (const Case& c : cases) {
    CConvOptions options;
    ConvReadOption(c.argument, options, c.collada);
    EXPECT_TRUE(c.check(options)) << c.argument << (c.collada ? " (COLLADA)" : " (KML)");
  }
  // Options accumulate in one object and the later argument wins: '-ss' turns smoothing off and
  // '-fs' turns it on again.
  CConvOptions options;
  ConvReadOption("-ss", options, true);
  ConvReadOption("-fs", options, true);
  EXPECT_TRUE(options.smoothing);
}

}  // namespace

namespace {

TEST(X3DShapeWriter, WritesPointsExactlyAsPrintfWould) {
  // Chosen for the corners of six-decimal output: decimal halves that binary cannot hold exactly,
  // such as 0.0000005, small negatives that round to zero but keep their sign, 1e300 with its 301
  // digits, and values that are not finite.
  const double values[] = {0.0,    -0.0,   0.0000005, 0.0000015, 2.5e-7,  -2.5e-7, 1.0 / 3, 123456.0000005,
                           1e300,  -1e-300, 0.1 + 0.2, 2.675,    1e15 + 0.3, std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::infinity()};
  CX3DAppearanceWriter appearance;
  CConvMesh mesh;
  CX3DShapeWriter* entry = mesh.AddEntry("g", &appearance, kConvFaces, 60);
  CConvFace face;
  std::string expected;
  for (double v : values) {
    face.AddPoint(v, -v, v / 7);
    // Room for three of the longest numbers: 1e300 takes 301 digits, a point and six decimals, or
    // 308 characters, so a row with signs and separators stays below 950.
    char line[1200];
    // The expected row follows the change of axes: the point (v, -v, v / 7) is written as v, v / 7
    // and the negated -v.
    std::snprintf(line, sizeof line, "\t\t\t%lf %lf %lf,\n", v, v / 7, -(-v));
    expected += line;
  }
  mesh.AddFace(entry, face);
  Context context;
  Text text;
  entry->Write(text.stream(), 0, context);
  std::string out = text.str();
  // The 8 skips the marker itself, from the p of 'point' to the line break, so the comparison
  // starts at the first row. It ends at the closing quote, which stands on a line of its own after
  // two tabs.
  size_t start = out.find("point='\n") + 8;
  EXPECT_EQ(out.substr(start, out.find("\t\t'/>", start) - start), expected);
}

}  // namespace
