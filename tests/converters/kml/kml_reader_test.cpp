/*
 * Checks the colour parser directly and the converter end to end, from small KML documents to the
 * X3D text they produce. The conversion tests go through Convert, which writes the document to a
 * temporary folder, runs the SAX reader with a CKmlConverter as its handler, and returns the
 * result code, the failure and the output text. Convert also validates a file that was written, so
 * the tests look only at fragments and counts. Many fragments include exact tabs, line breaks and
 * six-decimal numbers, so a change of the output layout breaks them.
 */
#include <gtest/gtest.h>

#include <functional>

#include "converters/kml/kml_converter.h"
#include "tests/converters/kml/kml_test_support.h"

namespace {

using namespace kml_test;

// Starts out as a failure without output. x3d stays empty unless a file was written, and failure
// keeps its default unless the converter reported one, so a test should check written before it
// searches the text.
struct Converted {
  HRESULT hr = E_FAIL;
  bool written = false;
  std::string x3d;
  SConvFailure failure;
};

// Converts a document held in memory, as Gorlan converts one file.
Converted Convert(const std::string& kml, const std::function<void(CConvOptions&)>& setup = {}) {
  // The folder vanishes on return, which is why the output is read into a string instead of
  // handing back its path.
  TempDir dir;
  fs::path input = dir.path / "scene.kml";
  fs::path output = dir.path / "scene.x3d";
  WriteFile(input, kml);
  ISAXXMLReader* reader = nullptr;
  CreateSAXXMLReader(&reader);
  CKmlConverter* converter = new CKmlConverter;
  reader->putContentHandler(converter);
  // Options must be set before parseURL, which does the whole conversion. An empty function tests
  // false, so callers without a setup run with the default options.
  if (setup) setup(converter->options);
  converter->outputName = output.string();
  Converted result;
  result.hr = reader->parseURL(input.c_str());
  if (converter->HasFailure()) result.failure = converter->Failure();
  // Asked of the disk and not derived from hr, so a test can notice a failed conversion that still
  // left a file behind.
  result.written = fs::exists(output);
  if (result.written) {
    result.x3d = ReadFile(output);
    EXPECT_TRUE(ValidX3D(output)) << result.x3d;
  }
  // Detaches the handler before the reader goes. The failure has been copied by now, and converter
  // is not used after this line.
  reader->putContentHandler(nullptr);
  reader->Release();
  return result;
}

// The text runs alpha, blue, green, red, while the array takes red, green, blue and then
// transparency, which is one minus alpha: 7f is 127, so 1 - 127/255 = 0.501961. Upper-case digits
// and surrounding white space are accepted.
TEST(KmlColor, ReadsAabbggrr) {
  struct Case {
    const char* text;
    bool ok;
    float rgba[4];
  } cases[] = {
      {"7f0000ff", true, {1, 0, 0, 0.501961f}},
      {"ff00ff00", true, {0, 1, 0, 0}},
      {"00ff0000", true, {0, 0, 1, 1}},
      {"\n  FF804020  \n", true, {0x20 / 255.f, 0x40 / 255.f, 0x80 / 255.f, 0}},
      {"ff00ff", false, {9, 9, 9, 9}},    // too short: the colour stays
      {"ffzz00ff", false, {9, 9, 9, 9}},  // not hexadecimal
      {"", false, {9, 9, 9, 9}},
  };
  for (const Case& c : cases) {
    // 9 lies outside the range 0 to 1, so a rejected text that still wrote a component would show.
    float color[4] = {9, 9, 9, 9};
    EXPECT_EQ(CKmlHandler::ParseColor(c.text, color), c.ok) << c.text;
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(color[i], c.rgba[i], 1e-5) << c.text << " component " << i;
  }
}

// Each square has five tuples, the last equal to the first. Dropping it leaves four points, so the
// first ring takes indices 0 to 3 and the second 4 to 7, both in the one Shape of the style red.
TEST(KmlConversion, PlacemarksOfOneStyleShareAShapeAndRingsDropTheirClosingPoint) {
  Converted result = Convert(Kml(Style("red", "7f0000ff") + Polygon("red", Square()) + Polygon("red", Square(1))));
  ASSERT_EQ(result.hr, S_OK);
  ASSERT_TRUE(result.written);
  EXPECT_EQ(Count(result.x3d, "<Shape>"), 1);
  EXPECT_NE(result.x3d.find("<Material DEF='red' containerField='material' diffuseColor='1.000000 0.000000 "
                            "0.000000' transparency='0.501961'/>"),
            std::string::npos);
  // Two faces of four points each.
  EXPECT_NE(result.x3d.find("coordIndex='\n\t\t\t\t\t0 1 2 3 -1\n\t\t\t\t\t4 5 6 7 -1\n\t\t\t\t'>\n"),
            std::string::npos)
      << result.x3d;
  EXPECT_NE(result.x3d.find("creaseAngle='1.047198' convex='false' solid='true'"), std::string::npos);
  // No tag may be followed directly by an apostrophe, which would be a stray quote left over from
  // an attribute.
  EXPECT_EQ(result.x3d.find("'>'"), std::string::npos);
  EXPECT_NE(result.x3d.find("DEF='scene_Front'"), std::string::npos);
}

// The first tuple is the origin. 0.001 degrees east gives x = 85.339596, and the third tuple,
// 0.001 degrees south and at altitude 7, gives y = 7 - 5 = 2 and z = +110.99185. The minus sign on
// latitude is also why the first point prints z as -0.000000.
TEST(KmlConversion, GeographicCoordinatesBecomeMetresFromTheFirstPoint) {
  Converted result = Convert(Kml(Style("s", "ff0000ff") + Point("s", "10,50,5 10.001,50,5 10,49.999,7")));
  ASSERT_TRUE(result.written);
  // Points are (x, altitude, -latitude difference).
  EXPECT_NE(result.x3d.find("point='\n\t\t\t\t\t0.000000 0.000000 -0.000000,\n\t\t\t\t\t85.339596 0.000000 "
                            "-0.000000,\n\t\t\t\t\t0.000000 2.000000 110.99185"),
            std::string::npos)
      << result.x3d;
  // A PointSet has no index field; its Material takes the line colour.
  EXPECT_NE(result.x3d.find("<PointSet  containerField='geometry'\n\t\t\t\t>\n"), std::string::npos);
  EXPECT_EQ(result.x3d.find("coordIndex"), std::string::npos);
  // Green is the default line colour of the Style helper; the polygon colour passed here,
  // ff0000ff, would have given red.
  EXPECT_NE(result.x3d.find("diffuseColor='0.000000 1.000000 0.000000' transparency='0.000000'"),
            std::string::npos);
}

// With the origin at 10,50,100 the first point is no longer at zero: x is 85.339596 and its
// missing altitude gives 0 - 100 = -100. In the last tuple nan turns latitude into 0, which lies
// 50 degrees south of the origin, hence z = 5549592.825.
TEST(KmlConversion, DocumentOriginSetsTheOriginAndShortTuplesReadZero) {
  Converted result = Convert(Kml("<DocumentOrigin><coordinates>10,50,100</coordinates></DocumentOrigin>" +
                                 Style("s", "ff0000ff") + Line("s", "10.001,50 10.002,50,x 10.001,nan,inf")));
  ASSERT_TRUE(result.written);
  EXPECT_NE(result.x3d.find("<IndexedLineSet  containerField='geometry'\n\t\t\t\tcoordIndex='\n\t\t\t\t\t0 1 2 -1\n"),
            std::string::npos)
      << result.x3d;
  // Missing, unreadable and non-finite numbers read as 0.
  EXPECT_NE(result.x3d.find("\t85.339596 -100.000000 -0.000000,\n\t\t\t\t\t170.679192 -100.000000 -0.000000,\n"
                            "\t\t\t\t\t85.339596 -100.000000 5549592.825000,\n"),
            std::string::npos)
      << result.x3d;
}

// The parser turns a&amp;b into a&b, and the ampersand becomes an underscore. Polygon and line
// need separate Shapes, and since a DEF must be unique within a scene, the second Material gets
// the suffix _2.
TEST(KmlConversion, StyleUsedByTwoKindsGetsDistinctMaterialNames) {
  Converted result = Convert(
      Kml(Style("a&amp;b", "ff0000ff") + Polygon("a&amp;b", Square()) + Line("a&amp;b", "10,50 11,51")));
  ASSERT_TRUE(result.written);
  EXPECT_EQ(Count(result.x3d, "<Shape>"), 2);
  // DEFs are valid names made from the style id.
  EXPECT_NE(result.x3d.find("DEF='a_b'"), std::string::npos);
  EXPECT_NE(result.x3d.find("DEF='a_b_2'"), std::string::npos);
}

// Geometry whose style is unknown when it is read goes into a default entry
// of its kind, opaque black, instead of being dropped.
TEST(KmlConversion, UnstyledGeometryGoesIntoDefaultEntries) {
  const std::string plain = "<Material DEF='DefaultStyle' containerField='material' diffuseColor='0.000000 "
                            "0.000000 0.000000' transparency='0.000000'/>";
  // Each case misses the style in another way: no such id, a definition that comes after the
  // Placemark, no style URL, and a shared style without an id, which the URL # can't select. Each
  // must end in exactly one default Shape.
  struct Case {
    const char* what;
    std::string kml;
  } cases[] = {
      {"unknown style", Kml(Style("s", "ff0000ff") + Polygon("other", Square()))},
      {"style defined later", Kml(Polygon("s", Square()) + Style("s", "ff0000ff"))},
      {"no style", Kml("<Placemark><Point><coordinates>1,2,3</coordinates></Point></Placemark>")},
      {"shared style without id", Kml("<Style><PolyStyle><color>ff0000ff</color></PolyStyle></Style>" +
                                      Polygon("", Square()))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Converted result = Convert(c.kml);
    EXPECT_EQ(result.hr, S_OK);
    ASSERT_TRUE(result.written);
    EXPECT_EQ(Count(result.x3d, "<Shape>"), 1);
    EXPECT_EQ(Count(result.x3d, plain), 1) << result.x3d;
  }

  // A Point, a LineString and a Polygon without styles: three Shapes.
  Converted three = Convert(Kml("<Placemark><Point><coordinates>10,50,0</coordinates></Point></Placemark>"
                                "<Placemark><LineString><coordinates>10,50 10.1,50.1</coordinates></LineString>"
                                "</Placemark><Placemark><Polygon><outerBoundaryIs><LinearRing><coordinates>" +
                                Square() + "</coordinates></LinearRing></outerBoundaryIs></Polygon></Placemark>"));
  ASSERT_TRUE(three.written);
  EXPECT_EQ(Count(three.x3d, "<Shape>"), 3);
  EXPECT_EQ(Count(three.x3d, "<PointSet"), 1);
  EXPECT_EQ(Count(three.x3d, "<IndexedLineSet"), 1);
  EXPECT_EQ(Count(three.x3d, "<IndexedFaceSet"), 1);
  // The closing quote is part of the search text, so DEF='DefaultStyle' does not also count
  // DefaultStyle_2 and DefaultStyle_3.
  for (const char* def : {"DEF='DefaultStyle'", "DEF='DefaultStyle_2'", "DEF='DefaultStyle_3'"})
    EXPECT_EQ(Count(three.x3d, def), 1) << def;

  // A Placemark without a style URL takes no style from the Placemark before it.
  Converted after = Convert(Kml(Style("s", "ff0000ff") + Polygon("s", Square()) +
                                "<Placemark><Polygon><outerBoundaryIs><LinearRing><coordinates>" + Square(1) +
                                "</coordinates></LinearRing></outerBoundaryIs></Polygon></Placemark>"));
  ASSERT_TRUE(after.written);
  // One Shape for the style s and one for the default entry; a style carried over would have put
  // both squares into a single Shape.
  EXPECT_EQ(Count(after.x3d, "<Shape>"), 2);
  EXPECT_EQ(Count(after.x3d, plain), 1);
}

// A style inside a Placemark, with or without an id, colours its geometry;
// Placemarks that repeat one inline style share a Shape.
TEST(KmlConversion, AnInlineStyleColoursItsPlacemark) {
  const auto placemark = [](const std::string& style, double east) {
    return "<Placemark>" + style + "<Polygon><outerBoundaryIs><LinearRing><coordinates>" + Square(east) +
           "</coordinates></LinearRing></outerBoundaryIs></Polygon></Placemark>";
  };
  // In alpha, blue, green, red order ffff0000 is opaque blue, expected below as 0 0 1.
  const std::string blue = "<Style><PolyStyle><color>ffff0000</color></PolyStyle></Style>";
  // The third Placemark has both a style URL and an inline style, and the inline one wins: its
  // Material is green and named own. The style s then colours nothing and gives no Shape, so two
  // remain.
  Converted result = Convert(Kml(Style("s", "ff0000ff") + placemark(blue, 0) + placemark(blue, 1) +
                                 placemark("<styleUrl>#s</styleUrl><Style id='own'><PolyStyle><color>ff00ff00"
                                           "</color></PolyStyle></Style>", 2)));
  ASSERT_TRUE(result.written);
  EXPECT_EQ(Count(result.x3d, "<Shape>"), 2);
  EXPECT_EQ(Count(result.x3d, "<Material DEF='InlineStyle' containerField='material' diffuseColor='0.000000 "
                              "0.000000 1.000000' transparency='0.000000'/>"), 1)
      << result.x3d;
  EXPECT_EQ(Count(result.x3d, "<Material DEF='own' containerField='material' diffuseColor='0.000000 1.000000 "
                              "0.000000' transparency='0.000000'/>"), 1);
  // Both blue squares sit in one index list, the second continuing at 4.
  EXPECT_EQ(Count(result.x3d, "0 1 2 3 -1\n\t\t\t\t\t4 5 6 7 -1"), 1);
}

// A document that gives no Shape is refused with the reason and writes no file.
TEST(KmlConversion, RefusesDocumentsWithNothingToConvert) {
  struct Case {
    std::string kml;
    std::function<void(CConvOptions&)> setup;
    const char* reason;
  } cases[] = {
      {Kml(Style("s", "ff0000ff") + Polygon("s", Square())), [](CConvOptions& o) { o.polygons = false; },
       "its geometry is suppressed by the options"},
      {Kml(Style("s", "ff0000ff") + Line("s", "1,2 3,4")), [](CConvOptions& o) { o.lines = false; },
       "its geometry is suppressed by the options"},
      {Kml("<NetworkLink><Link><href>other.kml</href></Link></NetworkLink>"), {},
       "the document holds no Polygon, LineString or Point"},
      {Kml("<Placemark><Model><Link><href>house.dae</href></Link></Model></Placemark>"), {},
       "1 Model element is not converted"},
      {Kml(Style("s", "ff0000ff") + "<Placemark><Polygon><outerBoundaryIs><LinearRing><coordinates> "
                                    "</coordinates></LinearRing></outerBoundaryIs></Polygon></Placemark>"),
       {}, "its geometry holds no coordinates that are converted"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    Converted result = Convert(c.kml, c.setup);
    EXPECT_TRUE(FAILED(result.hr));
    EXPECT_FALSE(result.written) << result.x3d;
    // The whole message is compared, so the reason must be exact, down to the count in "1 Model
    // element".
    EXPECT_EQ(result.failure.message, std::string("nothing to convert (") + c.reason + ")");
  }
}

TEST(KmlConversion, InnerBoundariesAreNotConverted) {
  std::string hole = "<innerBoundaryIs><LinearRing><coordinates>" + Square(0.0001) +
                     "</coordinates></LinearRing></innerBoundaryIs>";
  Converted result = Convert(Kml(Style("s", "ff0000ff") + Polygon("s", Square(), hole)));
  ASSERT_TRUE(result.written);
  // One face end and four point lines belong to the outer ring alone. A converted hole would add a
  // face or four more points.
  EXPECT_EQ(Count(result.x3d, " -1\n"), 1);
  EXPECT_EQ(Count(result.x3d, ",\n"), 4);
}

TEST(KmlConversion, MalformedDocumentStopsWithoutOutput) {
  // The end tag of Document is missing, so the error comes only after a complete polygon has been
  // read; even then no partial scene may be written.
  Converted result = Convert("<kml><Document>" + Style("s", "ff0000ff") + Polygon("s", Square()) + "</kml>");
  EXPECT_NE(result.hr, S_OK);
  EXPECT_FALSE(result.written);
}

}  // namespace

namespace {

TEST(KmlConversion, EveryKindOfOneStyleBecomesItsOwnValidShape) {
  Converted result = Convert(ReadFile(fs::path(ZORV_TEST_DATA) / "kml" / "styled_shapes.kml"));
  ASSERT_TRUE(result.written);
  EXPECT_EQ(Count(result.x3d, "<Shape>"), 3);
  // Only the face set and the line set have an index list, so three Shapes give two.
  EXPECT_EQ(Count(result.x3d, "coordIndex='"), 2);
  for (const char* def : {"DEF='red'", "DEF='red_2'", "DEF='red_3'"})
    EXPECT_EQ(Count(result.x3d, def), 1) << def;
  // The polygon keeps its polygon colour, the line and point take the line colour.
  EXPECT_EQ(Count(result.x3d, "diffuseColor='1.000000 0.000000 0.000000' transparency='0.000000'"), 2);
  // The DocumentOrigin sets the origin: the ring's first point is at 0.
  EXPECT_NE(result.x3d.find("point='\n\t\t\t\t\t0.000000 0.000000 -0.000000,\n"), std::string::npos);
}

}  // namespace

namespace {

TEST(KmlConversion, ConvertsTheUnstyledSample) {
  Converted result = Convert(ReadFile(fs::path(ZORV_TEST_DATA) / "kml" / "inline_styles.kml"));
  ASSERT_TRUE(result.written);
  // Three Shapes are expected, but only one red Material under the plain name InlineStyle.
  EXPECT_EQ(Count(result.x3d, "<Shape>"), 3);
  EXPECT_EQ(Count(result.x3d, "<Material DEF='InlineStyle' containerField='material' diffuseColor='1.000000 "
                              "0.000000 0.000000'"), 1);
}

}  // namespace
