// What the conversions leave exports as valid X3D: a converted Box and a
// subdivided face set (written as its refined mesh).
#include "studio/scene/appearance.h"
#include "studio/scene/geometry.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/mesh_geometry.h"
#include "studio/scene/numeric.h"
#include "tests/studio/export/export_fixture.h"
#include "tests/studio/export/xml_validation.h"

namespace {

// Builds shapes under the ground group, exports the document as X3D and judges the result from the
// written text. A validator must return an empty problem string, and the tags and face terminators
// are tallied with Count. Count resumes its search behind each match, so matches never overlap;
// the part searched for must not be empty, or the search would stay in place forever. Each shape
// gets a CGroup as its carrier and is selected before the next step.
int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

TEST_F(ExportTest, ConvertedAndSubdividedShapesExportAsValidFaceSets) {
  double matrix[12];
  SetIdentityMatrix(matrix);
  auto* box = new CShape(new CBox(1, 2, 3, nullptr), new CAppearance(static_cast<CMaterial*>(doc_.GetMaterialAt(0))));
  new CGroup(matrix, Ground(), box);
  doc_.SelectNode(box, true, true, true, true);
  ASSERT_NE(doc_.ConvertShapeToFaces(box, 0), nullptr);
  // A tetrahedron refined twice: 4 + 6 + 24 points, 64 triangles.
  auto* tetra = new CFaces;
  // Counts points and not numbers: 4 points take 12 doubles.
  tetra->m_pointCount = 4;
  tetra->m_points = new double[12]{1, 1, 1, -1, -1, 1, -1, 1, -1, 1, -1, -1};
  tetra->m_coordIndexCount = 16;
  // Each -1 closes a face, so 4 triangles take 4 * (3 + 1) = 16 entries. Every edge is run through
  // in opposite directions by its two faces, which makes the surface closed with 6 edges.
  tetra->m_coordIndex = new std::int32_t[16]{0, 1, 3, -1, 0, 2, 1, -1, 0, 3, 2, -1, 1, 2, 3, -1};
  // Each level cuts a triangle into 4 and adds a point per edge: 4 triangles become 16 and then
  // 64.
  tetra->m_subdivisionLevel = 2;
  matrix[9] = 3;
  auto* smooth = new CShape(tetra, new CAppearance(static_cast<CMaterial*>(doc_.GetMaterialAt(0))));
  new CGroup(matrix, Ground(), smooth);
  doc_.SelectNode(smooth, true, true, true, true);

  std::string text = Export(0xA2 | 0x01, "out.x3d");
  EXPECT_EQ(ValidationProblem(Path("out.x3d")), "") << text;
  EXPECT_EQ(Count(text, "<IndexedFaceSet"), 2) << text;
  EXPECT_EQ(Count(text, "<Box"), 0);
  // 12 box triangles and 64 refined ones in the coordIndex fields.
  int faces = 0;
  // The leading space and the opening quote make this match the whole attribute name.
  for (std::size_t at = text.find(" coordIndex='"); at != std::string::npos; at = text.find(" coordIndex='", at + 1)) {
    // The searched text is 13 characters long, so begin is the first character of the value.
    const std::size_t begin = at + 13, end = text.find('\'', begin);
    // One -1 per face is expected, the last face included; a list that left out its final -1 would
    // count one short.
    faces += Count(text.substr(begin, end - begin), "-1");
  }
  EXPECT_EQ(faces, 12 + 64) << text;
  // The face set in the scene keeps its own mesh and level.
  EXPECT_EQ(tetra->m_pointCount, 4);
  EXPECT_EQ(tetra->m_subdivisionLevel, 2);
}

TEST_F(ExportTest, AllGeometryAsFaceSetsWritesEveryPrimitiveAsItsMesh) {
  double matrix[12];
  SetIdentityMatrix(matrix);
  CNode__* geometries[] = {new CBox(1, 1, 1, nullptr), new CSphere(1, nullptr), new CCone(1, 2, nullptr),
                           new CCylinder(1, 2, nullptr)};
  for (CNode__* geometry : geometries) {
    auto* shape = new CShape(geometry, new CAppearance(static_cast<CMaterial*>(doc_.GetMaterialAt(0))));
    new CGroup(matrix, Ground(), shape);
    doc_.SelectNode(shape, true, true, true, true);
  }
  // Set before the export, which then has to replace the primitives by itself: no shape is
  // converted in the scene here.
  doc_.m_Export.m_bAllAsFaceSets = 1;
  std::string text = Export(0xA2 | 0x01, "out.x3d");
  EXPECT_EQ(ValidationProblem(Path("out.x3d")), "") << text;
  EXPECT_EQ(Count(text, "<IndexedFaceSet"), 4) << text;
  for (const char* primitive : {"<Box", "<Sphere", "<Cone", "<Cylinder"}) EXPECT_EQ(Count(text, primitive), 0) << primitive;
}

}  // namespace
