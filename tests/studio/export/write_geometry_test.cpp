// The geometry writers: primitives, face sets, the extrusion family, the
// grids, sets, texts and NURBS patches, and the names the H-Anim and
// carrier Transforms are written under.
#include <cmath>
#include <regex>

#include "export_fixture.h"
#include "studio/modelling/extrusion_vertebrae.h"
#include "studio/scene/appearance.h"
#include "studio/scene/extrusion.h"
#include "studio/scene/hanim.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/mesh_geometry.h"
#include "studio/scene/nurbs_text.h"
#include "xml_validation.h"

namespace geometry_writers {

// The three unit axes followed by a zero offset, for nodes whose placement does not matter to the
// test.
const double kIdentity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};

// Matches the text exactly, indentation included. HasLines below is for expectations that should
// survive a change of layout.
bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The text with the indentation and the blanks at line ends dropped, so that
// expectations name values and lines, not the writer's layout.
std::string Squeeze(const std::string& text) {
  // A blank survives only between two other characters of one line. It is dropped at the start of
  // a line, before a line break, before another blank and at the end of the text, so two blanks, 0
  // 1, two blanks and a line break become 0 1 and the line break.
  std::string out;
  bool lineStart = true;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == ' ' && (lineStart || i + 1 == text.size() || text[i + 1] == '\n' || text[i + 1] == ' ')) continue;
    out += c;
    lineStart = c == '\n';
  }
  return out;
}

// Both sides are squeezed, so expected lines can be given without indentation. Line breaks still
// count, which means values have to be split over lines just as the writer does it.
bool HasLines(const std::string& text, const std::string& part) { return Squeeze(text).find(Squeeze(part)) != std::string::npos; }

int Count(const std::string& text, const std::string& part) {
  int n = 0;
  // Moves on by one character after a hit, so overlapping matches are counted too.
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Writes the Shape's geometry alone through a fresh writer.
std::string WriteGeometry(CNode__* geometry, bool xml, bool x3d, CVrmlDoc* doc, std::uint32_t flags = 0) {
  // A fresh writer for each call means that no DEF name is remembered. The same node can be
  // written several times in a test and comes out in full each time, never as a USE.
  MemoryWriter w(xml, x3d, doc);
  w->m_nExportFlags = static_cast<std::int32_t>(flags);
  w->PushDefScope();
  geometry->Write(&w.Get());
  return w.Text();
}

void SetSection(CExtrusion& extrusion, std::vector<double> xs, std::vector<double> ys) {
  // The record points into the two vectors, which live only until this function returns. The count
  // is taken from xs, so ys must be at least as long.
  C2DPointsRecord record{xs.data(), ys.data(), static_cast<int>(xs.size())};
  extrusion.SetCrossSection(&record);
}

TEST_F(ExportTest, PrimitivesWriteTheirSizesAndOnlyTheFlagsThatDiffer) {
  auto* box = new CBox(2, 3, 4, nullptr);
  CShape boxShape(box, nullptr);
  EXPECT_EQ(WriteGeometry(box, false, false, &doc_), "geometry Box {\n size 2 3 4\n}\n");
  EXPECT_EQ(WriteGeometry(box, false, true, &doc_), "geometry Box {\n size 2 3 4\n}\n");
  // The same box is written for both node sets: X3D gets solid FALSE, while VRML97, whose Box has
  // no such field, gets the size alone.
  box->m_solid = 0;
  EXPECT_EQ(WriteGeometry(box, false, true, &doc_), "geometry Box {\n size 2 3 4\n solid FALSE\n}\n");
  EXPECT_EQ(WriteGeometry(box, false, false, &doc_), "geometry Box {\n size 2 3 4\n}\n");

  auto* cone = new CCone(1.5, 3, nullptr);
  CShape coneShape(cone, nullptr);
  cone->m_solid = 0;
  EXPECT_EQ(WriteGeometry(cone, false, false, &doc_), "geometry Cone {\n height 3.000\n bottomRadius 1.500\n}\n");
  // Leaving only the side bit switches the bottom off. The side is still at its default of TRUE
  // and therefore is not written.
  cone->m_parts = kGeoPartSide;
  EXPECT_TRUE(Has(WriteGeometry(cone, false, true, &doc_), " bottom FALSE\n solid FALSE\n"));

  auto* cylinder = new CCylinder(1, 2, nullptr);
  CShape cylinderShape(cylinder, nullptr);
  // Side and bottom are present and the top is missing, so top='false' is the only flag in the
  // complete expected text.
  cylinder->m_parts = kGeoPartSide | kGeoPartBottom;
  EXPECT_EQ(Squeeze(WriteGeometry(cylinder, true, true, &doc_)),
            "<Cylinder\ncontainerField='geometry'\nheight='2.000'\nradius='1.000'\ntop='false'\n/>\n");
  auto* sphere = new CSphere(0.25, nullptr);
  CShape sphereShape(sphere, nullptr);
  EXPECT_EQ(WriteGeometry(sphere, false, true, &doc_), "geometry Sphere {\n radius 0.250\n}\n");
}

TEST_F(ExportTest, AGeometryThatIsAUseWritesOnlyItsUse) {
  auto* box = new CBox(1, 1, 1, nullptr);
  box->m_strDefName = "Crate";
  CShape first(box, nullptr);
  auto* again = new CBox(1, 1, 1, nullptr);
  // The second box has the same size but points to the first as its USE target. Its own values
  // must not be written, which the single size line below confirms.
  again->m_pUseTarget = box;
  CShape second(again, nullptr);
  // Both Shapes share this writer, since a USE is only possible where the DEF has been written
  // before.
  MemoryWriter w(false, true, &doc_);
  w->PushDefScope();
  first.Write(&w.Get());
  second.Write(&w.Get());
  const std::string text = w.Text();
  EXPECT_EQ(Count(text, "size 1 1 1"), 1) << text;
  EXPECT_TRUE(Has(text, "geometry USE Crate\n")) << text;
}

TEST_F(ExportTest, IndexLinesHoldSixValuesAndEndAtEveryFaceEnd) {
  MemoryWriter w(false, true, &doc_);
  w->BeginIndexLine(10);
  // The start value 10 is added to the point indices but not to the end mark: 0 1 2 -1 becomes 10
  // 11 12 -1, and that -1 ends the line.
  for (int i : {0, 1, 2, -1, 3, 4, 5}) w->AddIndex(i);
  // The count was reset by the -1, so only 3, 4 and 5 are waiting in the unfinished line.
  EXPECT_EQ(w->m_nListLineCount, 3);
  w->FlushIndexLine();
  w->BeginIndexLine(0);
  for (int i = 0; i < 8; ++i) w->AddIndex(i);
  // Six of the eight values went out as a full line on their own; the flush brings out the
  // remaining 6 and 7, which would otherwise be lost.
  w->FlushIndexLine();
  EXPECT_EQ(w.Text(), "10 11 12 -1\n13 14 15\n0 1 2 3 4 5\n6 7\n");
}

// A quad and a triangle on four points.
CFaces* MakeFaces() {
  auto* faces = new CFaces;
  static const double points[] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
  // Entries 0 to 4 are the quad with its end mark and entries 5 to 8 the triangle. Other tests
  // overwrite single entries or add parallel texture indices, so this order must stay.
  static const std::int32_t index[] = {0, 1, 2, 3, -1, 0, 2, 3, -1};
  faces->m_pointCount = 4;
  // The point count is in points and the array in numbers, hence 4 and 12. The index count below
  // includes the end marks: 4 + 1 + 3 + 1 = 9.
  faces->m_points = new double[12];
  std::copy(points, points + 12, faces->m_points);
  faces->m_coordIndexCount = 9;
  faces->m_coordIndex = new std::int32_t[9];
  std::copy(index, index + 9, faces->m_coordIndex);
  return faces;
}

TEST_F(ExportTest, FaceSetsWriteTheirCreaseAngleByShadingMode) {
  CFaces* faces = MakeFaces();
  CShape shape(faces, nullptr);
  shape.m_strDefName = "Panel";
  struct Case {
    int shading;
    const char* crease;
  };
  // Edges are smoothed when their angle is below the crease angle. Mode 1 writes 0, which keeps
  // edges sharp, mode 0 writes 3, just under a half turn, and mode 2 lies between them.
  for (Case c : {Case{1, " creaseAngle 0.000\n"}, Case{0, " creaseAngle 3.000\n"}, Case{2, " creaseAngle 0.524\n"}}) {
    faces->m_shading = c.shading;
    const std::string text = WriteGeometry(faces, false, true, &doc_);
    EXPECT_TRUE(Has(text, c.crease)) << text;
    // Neither the geometry nor its coordinates have a name of their own; both DEF names are built
    // from the name of the Shape.
    EXPECT_TRUE(Has(text, "geometry DEF Panel_Geo IndexedFaceSet {")) << text;
    EXPECT_TRUE(Has(text, "coord DEF Panel_Coord Coordinate {")) << text;
    // Face sets put four values on a line whatever the faces are, so the quad's end mark opens the
    // second line. This differs from the index lines tested above, which break at each -1.
    EXPECT_TRUE(HasLines(text, "coordIndex [\n0 1 2 3\n-1 0 2 3\n-1\n]")) << text;
  }
}

TEST_F(ExportTest, FaceSetTextureIndicesMustMatchTheCoordinateIndices) {
  CFaces* faces = MakeFaces();
  auto* appearance = new CAppearance;
  CShape shape(faces, appearance);
  shape.EnsureAppearance(nullptr);
  auto* texture = static_cast<CImageTexture*>(shape.m_pAppearance->m_Textures.GetHead());
  texture->m_strUrls[0] = "brick.png";
  faces->m_texCoordCount = 2;
  faces->m_texCoords = new double[4]{0, 0, 1, 1};
  // Four texture indices stand against nine coordinate indices and cannot be paired with the face
  // corners. The index list is dropped and the TextureCoordinate node stays with an empty point
  // list.
  faces->m_texCoordIndexCount = 4;
  faces->m_texCoordIndex = new std::int32_t[4]{0, 1, 1, 0};
  std::string text = WriteGeometry(faces, false, true, &doc_);
  EXPECT_FALSE(Has(text, "texCoordIndex")) << text;
  EXPECT_TRUE(HasLines(text, "texCoord TextureCoordinate {\npoint [\n]\n")) << text;

  // Environment mapping in VRML97: one warning, a plain TextureCoordinate.
  texture->m_nTexGenMode = 1;
  // The writer is set up by hand here because the warning count and the messages have to be read
  // from it, and WriteGeometry returns only the text.
  MemoryWriter w(false, false, &doc_);
  w->PushDefScope();
  faces->Write(&w.Get());
  EXPECT_EQ(w->m_nWarningCount, 1);
  EXPECT_TRUE(Has(w->m_strMessages.str(), "Contains an Environment Map")) << w->m_strMessages.str();
  text = w.Text();
  EXPECT_TRUE(Has(text, "TextureCoordinate {")) << text;
  // In X3D the generator goes into a MultiTextureCoordinate.
  text = WriteGeometry(faces, false, true, &doc_);
  EXPECT_TRUE(HasLines(text, "texCoord MultiTextureCoordinate {\ntexCoord [\nTextureCoordinateGenerator {\nmode \"SPHERE\"")) << text;
}

// A face set whose Shape shows no texture keeps the texture coordinates it
// has; without an index list to pair them with the faces it writes none.
TEST_F(ExportTest, UntexturedFaceSetsKeepTheirTextureCoordinates) {
  CFaces* faces = MakeFaces();
  CShape shape(faces, nullptr);
  faces->m_texCoordCount = 3;
  faces->m_texCoords = new double[6]{0, 0, 1, 0, 0.5, 1};
  faces->m_texCoordIndexCount = 9;
  faces->m_texCoordIndex = new std::int32_t[9]{0, 1, 2, 0, -1, 0, 2, 7, -1};  // 7: no such point
  MemoryWriter w(false, true, &doc_);
  w->PushDefScope();
  faces->Write(&w.Get());
  std::string text = w.Text();
  EXPECT_EQ(w->m_nWarningCount, 1);  // the triangle naming texture point 7 is left out
  // The triangle disappears from both index lists, although only its texture index was bad. The
  // lists must keep the same length and the same end marks, or the corners of later faces would
  // take wrong texture points.
  EXPECT_TRUE(HasLines(text, "coordIndex [\n0 1 2 3\n-1\n]")) << text;
  EXPECT_TRUE(HasLines(text, "texCoordIndex [\n0 1 2 0\n-1\n]")) << text;
  // Leaving out a face does not thin out the points: the three texture points are still written,
  // so the remaining indices keep their meaning.
  EXPECT_TRUE(HasLines(text, "texCoord TextureCoordinate {\npoint [\n0 0\n1 0\n.5 1\n]")) << text;

  // Only the count changes, from 9 to 4. Without a texture on the Shape the whole texCoord field
  // then disappears, whereas the textured face set above still writes an empty node.
  faces->m_texCoordIndexCount = 4;  // no longer one per coordinate index
  text = WriteGeometry(faces, false, true, &doc_);
  EXPECT_FALSE(Has(text, "texCoord")) << text;
}

TEST_F(ExportTest, FacesThatNameMissingPointsAreLeftOut) {
  CFaces* faces = MakeFaces();
  // Entry 6 is the middle corner of the triangle, which now reads 0 7 3 while the points run from
  // 0 to 3. The face goes as a whole, since without that corner only two points would be left.
  faces->m_coordIndex[6] = 7;  // the triangle names a point the set lacks
  CShape shape(faces, nullptr);
  MemoryWriter w(false, true, &doc_);
  w->PushDefScope();
  faces->Write(&w.Get());
  EXPECT_EQ(w->m_nWarningCount, 1);
  const std::string text = w.Text();
  EXPECT_TRUE(HasLines(text, "coordIndex [\n0 1 2 3\n-1\n]")) << text;
  EXPECT_FALSE(Has(text, " 7 ")) << text;
}

TEST_F(ExportTest, WireframeShapesWriteClosedPolylines) {
  CFaces* faces = MakeFaces();
  CShape shape(faces, nullptr);
  shape.m_nFlags |= kNodeFlagWireframe;
  const std::string text = WriteGeometry(faces, false, true, &doc_);
  // Each outline repeats its first index before the end mark, because a polyline does not close by
  // itself: the quad gives 0 1 2 3 0 -1 and the triangle 0 2 3 0 -1, written four to a line.
  EXPECT_TRUE(HasLines(text, "geometry IndexedLineSet {\ncoordIndex [\n0 1 2 3\n0 -1 0 2\n3 0 -1\n]")) << text;
}

TEST_F(ExportTest, StraightExtrusionsWithoutSidesWriteOnlyTheirCaps) {
  auto* extrusion = new CExtrusion;
  SetSection(*extrusion, {0, 1, 1, 0}, {0, 0, 1, 1});
  CShape shape(extrusion, nullptr);
  const std::string asNode = WriteGeometry(extrusion, false, true, &doc_);
  EXPECT_TRUE(Has(asNode, "geometry Extrusion {")) << asNode;
  EXPECT_TRUE(HasLines(asNode, "spine [\n0 0 0\n0 1 0\n]")) << asNode;

  // An Extrusion node has fields for its caps but none to leave out its sides, so switching the
  // sides off forces the change to a face set.
  extrusion->m_middle = 0;
  std::string text = WriteGeometry(extrusion, false, true, &doc_);
  ASSERT_TRUE(Has(text, "geometry IndexedFaceSet {")) << text;
  std::smatch points;
  ASSERT_TRUE(std::regex_search(text, points, std::regex("point \\[\\n((?:  [^\\n]*\\n)*) *\\]")));
  // Four section points on two rings make eight lines.
  EXPECT_EQ(Count(points[1].str(), "\n"), 8) << text;
  // The two caps: two triangles each, the end cap on the second ring.
  ASSERT_TRUE(std::regex_search(text, points, std::regex("coordIndex \\[\\n((?:  [^\\n]*\\n)*) *\\]")));
  EXPECT_EQ(Count(points[1].str(), " -1\n"), 4) << text;
  // The end cap uses the second ring, so its indices are raised by the four points of the first: 4
  // to 7.
  EXPECT_TRUE(HasLines(points[1].str(), "4 6 7 -1")) << text;
  extrusion->m_beginCap = 0;
  text = WriteGeometry(extrusion, false, true, &doc_);
  ASSERT_TRUE(std::regex_search(text, points, std::regex("coordIndex \\[\\n((?:  [^\\n]*\\n)*) *\\]")));
  EXPECT_EQ(Count(points[1].str(), " -1\n"), 2) << text;
  EXPECT_FALSE(Has(points[1].str(), "4")) << text;  // the end cap's indices start at 0
}

TEST_F(ExportTest, CapIndicesAreTrianglesOfTheSection) {
  C2DData section;
  const double xs[] = {0, 1, 1, 0}, ys[] = {0, 0, 1, 1};
  C2DPointsRecord record{xs, ys, 4};
  section.SetCrossSection(&record);
  MemoryWriter w(false, true, &doc_);
  // Starting at 10, the four section points become the indices 10 to 13, and a polygon of four
  // corners gives 4 - 2 = 2 triangles.
  section.WriteCapIndices(&w.Get(), 0, 10);
  const std::string text = w.Text();
  EXPECT_EQ(Count(text, "-1"), 2) << text;
  std::regex triple("(1[0-3]) (1[0-3]) (1[0-3]) -1");
  // Counts the triangles without naming their corners, so either diagonal of the square is
  // accepted.
  EXPECT_EQ(std::distance(std::sregex_iterator(text.begin(), text.end(), triple), std::sregex_iterator()), 2) << text;
}

TEST_F(ExportTest, RevolutionsAreExtrusionsOnlyWhenClosed) {
  auto* revolution = new CRevolution;
  const double xs[] = {1, 2, 2}, ys[] = {0, 0, 1};
  C2DPointsRecord record{xs, ys, 3};
  revolution->SetProfile(&record);
  CShape shape(revolution, nullptr);
  std::string text = WriteGeometry(revolution, false, true, &doc_);
  ASSERT_TRUE(Has(text, "geometry Extrusion {")) << text;
  std::smatch block;
  ASSERT_TRUE(std::regex_search(text, block, std::regex("orientation \\[\\n((?:  [^\\n]*\\n)*) *\\]")));
  // Seventeen orientations are sixteen steps and the closing one. The spine stays at the origin
  // throughout, so the turn comes from the orientations alone.
  EXPECT_EQ(Count(block[1].str(), "\n"), 17) << text;
  ASSERT_TRUE(std::regex_search(text, block, std::regex("spine \\[\\n((?:  [^\\n]*\\n)*) *\\]")));
  EXPECT_EQ(Count(block[1].str(), "0 0 0\n"), 17) << text;
  EXPECT_FALSE(Has(text, "beginCap")) << text;

  // 6.28 is slightly less than a full turn of about 6.2832, which is enough to leave the
  // revolution open and have it written as a face set.
  revolution->m_sweepAngle = 6.28;
  text = WriteGeometry(revolution, false, true, &doc_);
  EXPECT_TRUE(Has(text, "geometry IndexedFaceSet {")) << text;
}

TEST_F(ExportTest, SweptExtrusionsWriteTheirVertebraeAgainstTheSpineFrames) {
  auto* sweep = new CSweep;
  SetSection(*sweep, {-1, 1, 1, -1}, {-1, -1, 1, 1});
  CShape shape(sweep, nullptr);
  // A single vertebra gives no path to sweep along, so the writer must produce no text at all.
  sweep->AppendVertebra(kIdentity, 0);
  EXPECT_EQ(WriteGeometry(sweep, false, true, &doc_), "");

  // The path goes straight up and then bends to the side, so the frames along it are not all
  // alike.
  const double spine[] = {0, 0, 0, 0, 1, 0, 1, 2, 0};
  CObList frames;
  ASSERT_TRUE(BuildExtrusionVertebrae(3, frames, spine, nullptr, nullptr));
  while (!sweep->m_spine.IsEmpty()) delete sweep->m_spine.RemoveHead();
  for (POSITION pos = frames.GetHeadPosition(); pos;) {
    // The sweep gets precisely the frames computed from this spine. The matrices are passed on
    // before the frames are deleted below.
    auto* frame = static_cast<CGroup*>(frames.GetNext(pos));
    sweep->AppendVertebra(frame->m_Matrix, 0);
  }
  while (!frames.IsEmpty()) delete frames.RemoveHead();
  std::string text = WriteGeometry(sweep, false, true, &doc_);
  ASSERT_TRUE(Has(text, "geometry Extrusion {")) << text;
  std::smatch block;
  ASSERT_TRUE(std::regex_search(text, block, std::regex("orientation \\[\\n((?:  [^\\n]*\\n)*) *\\]"))) << text;
  std::string rotations = block[1].str();
  EXPECT_EQ(Count(rotations, "\n"), 3) << text;
  // Since the vertebrae equal the spine's own frames, nothing is left to rotate and the three
  // angles must be 0. The axis has no meaning at that angle and may be anything.
  const std::regex zeroAngle("\\S+ \\S+ \\S+ 0\\n");
  EXPECT_EQ(std::distance(std::sregex_iterator(rotations.begin(), rotations.end(), zeroAngle),
                          std::sregex_iterator()),
            3)
      << text;
  EXPECT_TRUE(HasLines(text, "scale [\n1 1\n1 1\n1 1\n]")) << text;

  // Inside an animated Shape the sweep is a face set.
  MemoryWriter w(false, true, &doc_);
  w->PushDefScope();
  w->m_nAnimatedShape = 1;
  sweep->Write(&w.Get());
  EXPECT_TRUE(Has(w.Text(), "geometry IndexedFaceSet {"));
}

TEST_F(ExportTest, GridsSetsAndTextsWriteWhatTheyHold) {
  auto* grid = new CElevationGrid;
  CShape gridShape(grid, nullptr);
  grid->m_xDimension = 3;
  grid->m_zDimension = 2;
  // The grid measures 3 by 2 but holds four heights, and just these four are expected: the list
  // follows m_heightCount and not the product of the dimensions.
  grid->m_heightCount = 4;
  grid->m_heights = new double[4]{0, 0.5, 1, 1.5};
  std::string text = WriteGeometry(grid, false, true, &doc_);
  EXPECT_TRUE(HasLines(text, "height [\n0 .5 1 1.5\n]")) << text;

  auto* set = new CTriSet(kTriSetTriangles, 0);
  CShape setShape(set, nullptr);
  set->m_pointCount = 3;
  set->m_points = new double[9]{0, 0, 0, 1, 0, 0, 0, 1, 0};
  set->m_countCount = 3;
  // The list runs 0 1 2, which is the order of the points themselves, so a plain TriangleSet
  // without an index field is expected.
  set->m_counts = new std::int32_t[3]{0, 1, 2};
  text = WriteGeometry(set, false, true, &doc_);
  EXPECT_TRUE(Has(text, "geometry TriangleSet {\n coord Coordinate {")) << text;
  EXPECT_FALSE(Has(text, "index")) << text;

  auto* label = new CText;
  CShape textShape(label, nullptr);
  label->m_strings.AddTail("Hello");
  // Flag 8 ties the string field to chatText by IS. The text held by the node must not appear
  // then, and the same node without the flag writes it below.
  text = WriteGeometry(label, false, true, &doc_, 8);
  EXPECT_TRUE(Has(text, " string IS chatText\n")) << text;
  EXPECT_FALSE(Has(text, "Hello")) << text;
  text = WriteGeometry(label, false, true, &doc_);
  EXPECT_TRUE(Has(text, "string [ \"Hello\" ]") || Has(text, "string \"Hello\"")) << text;
  EXPECT_TRUE(Has(text, "fontStyle FontStyle {")) << text;
}

TEST_F(ExportTest, NurbsPatchesWriteTheirVDirectionReversed) {
  auto* surface = new CNurbsSurface;
  CShape shape(surface, nullptr);
  ASSERT_NE(surface->m_nurbs, nullptr);
  CNurbsData& nurbs = *surface->m_nurbs;
  // The dimensions are set before the control points are copied in. Two by two points with three
  // numbers each give the 12 floats, and two points of order 2 need four knots in each direction.
  nurbs.SetDimensions(2, 2, 2, 2, false, false);
  const double knots[] = {0, 0, 1, 1};
  nurbs.m_uKnots.SetKnots(4, 2, 2, knots, false);
  nurbs.m_vKnots.SetKnots(4, 2, 2, knots, false);
  const float points[] = {0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 1};
  std::copy(points, points + 12, nurbs.m_points);
  const std::string text = WriteGeometry(surface, false, true, &doc_);
  // Reversing 0 0 1 1 and measuring from the other end gives 0 0 1 1 again, so the knots must
  // still ascend although the points change places.
  EXPECT_TRUE(HasLines(text, "vKnot [\n0\n0\n1\n1\n]")) << text;
  // The input has the row with z = 0 first; the output must begin with the row with z = 1, while
  // the order inside a row stays the same.
  EXPECT_TRUE(HasLines(text, "point [\n0 0 1\n1 0 1\n0 0 0\n1 0 0\n]")) << text;
}

TEST_F(ExportTest, CarrierTransformsAreNamedAfterWhatTheyCarry) {
  auto* box = new CBox;
  box->m_strDefName = "Box1";
  auto* shape = new CShape(box, nullptr);
  shape->m_strDefName = "Box1";
  CGroup* carrier = new CGroup(kIdentity, Ground(), shape);
  carrier->m_nSubtype = kGroupTransform;
  // A Transform without a name that carries a Shape takes the Shape's name with a prefix, which
  // keeps it apart from the DEF of the Shape itself.
  EXPECT_EQ(carrier->GetTransformDefName(), "dad_Box1");
  auto* camera = new CViewPoint;
  camera->m_strDefName = "Cam";
  CGroup* cameraCarrier = new CGroup(kIdentity, Ground(), camera);
  cameraCarrier->m_nSubtype = kGroupTransform;
  EXPECT_EQ(cameraCarrier->GetTransformDefName(), "Cam");
  // A name given to the Transform itself wins over the one derived from what it carries.
  carrier->m_strDefName = "Mine";
  EXPECT_EQ(carrier->GetTransformDefName(), "Mine");
}

// A humanoid whose binding covers its skin writes the skin Shape under
// "skin", the joints' binding and the skin's Coordinate again as skinCoord.
TEST_F(ExportTest, ASkinnedHumanoidWritesItsSkinAndSkinCoord) {
  auto* humanoid = new CHAnimHumanoid(kIdentity, Ground(), nullptr);
  humanoid->m_strDefName = "Hero";
  auto* root = new CHAnimJoint(kIdentity, humanoid, nullptr);
  root->m_strDefName = "Root";
  CFaces* skin = MakeFaces();
  auto* skinShape = new CShape(skin, nullptr);
  skinShape->m_strDefName = "Body";
  // The group is not kept in a variable: its constructor receives the humanoid as parent, and the
  // export reaches the skin from there.
  new CGroup(kIdentity, humanoid, skinShape);
  std::string text = Export(0xA2, "plain.x3d");
  EXPECT_FALSE(Has(text, "skinCoord")) << text;  // no binding, no skin field

  // Four skin vertices match the four points of MakeFaces. With one influence for each vertex the
  // counts add up to influenceCount, 4, every influence names joint 0 with full weight, and three
  // offset numbers per influence make 12.
  humanoid->skinVertexCount = 4;
  humanoid->influenceCount = 4;
  humanoid->influenceCounts = new std::int32_t[4]{1, 1, 1, 1};
  humanoid->influenceJoints = new std::int32_t[4]{0, 0, 0, 0};
  humanoid->influenceWeights = new double[4]{1, 1, 1, 1};
  humanoid->influenceOffsets = new double[12]{};
  // The scene is the same as in the first export apart from the binding, so the skin fields can
  // only come from that.
  text = Export(0xA2, "skinned.x3d");
  EXPECT_EQ(xml_validation::ValidationProblem(Path("skinned.x3d")), "") << text;
  EXPECT_TRUE(Has(text, "containerField='skeleton'")) << text;
  EXPECT_TRUE(Has(text, "containerField='skin'")) << text;
  EXPECT_TRUE(HasLines(text, "skinCoordIndex='\n0 1 2 3'")) << text;
  EXPECT_TRUE(Has(text, "<Coordinate DEF='Body_Coord'")) << text;
  // The skinCoord comes last inside the humanoid because it is a USE, and the skin with the DEF of
  // the Coordinate has to be written before it.
  EXPECT_TRUE(HasLines(text, "<Coordinate\ncontainerField='skinCoord'\nUSE='Body_Coord'/>\n</HAnimHumanoid>")) << text;
}

TEST_F(ExportTest, StudioGeometryExportsAsValidX3D) {
  const double xs[] = {1, 2, 2}, ys[] = {0, 0, 1};
  C2DPointsRecord profile{xs, ys, 3};
  auto* revolution = new CRevolution;
  revolution->SetProfile(&profile);
  auto* extrusion = new CExtrusion;
  SetSection(*extrusion, {0, 1, 0.5}, {0, 0, 1});
  auto* label = new CText;
  label->m_strings.AddTail("Zorv");
  label->m_extrudedFontStyle = 1;
  // The element type is spelled out because a list of pointers to different node classes has no
  // common type to deduce. Each geometry gets its own Shape and group under the ground, so one
  // file covers them together.
  for (CNode__* geometry : std::vector<CNode__*>{new CBox, new CSphere, new CCone, new CCylinder, MakeFaces(),
                                                 revolution, extrusion, label})
    new CGroup(kIdentity, Ground(), new CShape(geometry, nullptr));
  std::string text = Export(0xA2, "shapes.x3d");
  EXPECT_EQ(xml_validation::ValidationProblem(Path("shapes.x3d")), "") << text;
  for (const char* node : {"<Box", "<Sphere", "<Cone", "<Cylinder", "<IndexedFaceSet", "<Extrusion", "<Text"})
    EXPECT_TRUE(Has(text, node)) << node << "\n" << text;
}

}  // namespace geometry_writers
