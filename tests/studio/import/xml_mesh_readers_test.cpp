// The XML readers of the mesh geometries (IndexedFaceSet, the triangle and
// quad sets, ElevationGrid) inside Shapes read as studio shapes: values,
// DEF and USE of their property children, texture-coordinate generators
// handed to the appearance, what makes them refuse, and a real file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/mfc/msgbox.h"
#include "tests/studio/import/import_test_support.h"
#include "studio/document/vrml_doc.h"
#include "studio/import/xml_parse.h"
#include "studio/scene/appearance.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/geometry.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/mesh_geometry.h"
#include "studio/shell/studio_app.h"

namespace mesh_xml_test {

namespace fs = std::filesystem;

// One file read the way the import reads it (stand-in DTD and all), with
// Shapes read as studio shapes.
struct TypedRead {
  // Kept as a member so that a test can still ask for DEF names and the DOM document once the read
  // is over.
  CXmlParse parse;
  CGroup* root = nullptr;
  // Leaves the root null when any step fails, so a null root is the only failure signal a test
  // gets. PrepareFile may change the path in place, which is why the prepared file and the path
  // first asked for are passed on separately.
  TypedRead(CVrmlDoc* document, const std::string& path) : parse(document, kImportDetached | kImportQuiet) {
    parse.m_bQuiet = 1;
    CString file = path.c_str();
    bool temporary = false;
    if (parse.PrepareFile(file, temporary)) {
      parse.SetFileNames(file, path.c_str());
      if (parse.LoadDocument() && parse.ReadDocument()) root = parse.m_pRoot;
      // Runs whether or not the read succeeded, and only for a file PrepareFile reported as
      // temporary, so the file under test is never deleted.
      if (temporary) std::remove(file);
    }
  }
  // The tree belongs to this object, and the body runs before the parse member is destroyed. Node
  // pointers obtained from FindDef or from the tree must not be used after this point.
  ~TypedRead() { delete root; }
  // A copy would delete the same root a second time.
  TypedRead(const TypedRead&) = delete;
  TypedRead& operator=(const TypedRead&) = delete;
};

// Every node below the node (shape geometry included), the node first.
void VisitTree(CNode__* node, const std::function<void(CNode__*)>& visit) {
  // A shape may have no geometry, so the recursion below can pass null.
  if (!node) return;
  visit(node);
  // A studio shape leads only to its geometry here; its appearance is not visited. A Shape kept as
  // a generic node takes the other path, through CollectChildren, so its face set and coordinates
  // are reached as ordinary children.
  if (node->AsShape()) {
    VisitTree(static_cast<CShape*>(node)->m_pGeometry, visit);
    return;
  }
  CObList children;
  node->CollectChildren(children, true);
  // GetNext moves the position on before the recursion starts, and each level walks a list of its
  // own.
  for (POSITION pos = children.GetHeadPosition(); pos;) VisitTree(static_cast<CNode__*>(children.GetNext(pos)), visit);
}

// Gives each test an application, a fresh document and a scratch directory, and turns message
// boxes into recorded text. A test passes only if reading raised no message at all, because
// TearDown checks the record.
class XmlMeshReadersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_.m_installDir = ZORV_STAGE_DIR "/";
    // The process id keeps test processes running at the same time out of each other's directory.
    dir_ = fs::temp_directory_path() / ("zorv-xml-mesh-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    document_.OnNewDocument();
    // The handler captures this fixture, so it must be taken out again before the fixture goes.
    // Answering IDOK lets the reading code carry on without waiting for a user.
    old_ = AfxSetMessageBoxHandler([this](LPCTSTR text, UINT, UINT) {
      messages_.push_back(text);
      return IDOK;
    });
  }
  void TearDown() override {
    AfxSetMessageBoxHandler(old_);
    fs::remove_all(dir_);
    // Fails a test whose own expectations all held if the reader complained along the way.
    EXPECT_TRUE(messages_.empty());
  }
  // Wraps the fragment in a minimal X3D file and reads it. Each call overwrites the same file,
  // which is fine because the read is complete on return. The null check here does not stop the
  // test, so callers assert the root again before using it.
  std::unique_ptr<TypedRead> ReadScene(const std::string& scene) {
    std::string path = (dir_ / "mesh.x3d").string();
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the reader opens the file.
    std::ofstream(path, std::ios::binary) << "<?xml version=\"1.0\"?>\n<X3D><Scene>" << scene << "</Scene></X3D>\n";
    auto read = std::make_unique<TypedRead>(&document_, path);
    EXPECT_NE(read->root, nullptr);
    return read;
  }
  static CNode__* Child(CGroup* group, int index) { return ImportedChild(group, index); }
  template <typename T>
  static T* GeometryOf(CNode__* node) {
    // Null covers three cases at once: no node, a Shape that stayed generic, and a geometry of
    // another class. One ASSERT_NE on the result therefore proves the shape was typed and holds
    // the expected geometry.
    return node && node->AsShape() ? dynamic_cast<T*>(static_cast<CShape*>(node)->m_pGeometry) : nullptr;
  }

  // Declared before the document, so it is constructed first and destroyed last.
  CStudioApp app_;
  CVrmlDoc document_;
  fs::path dir_;
  std::vector<std::string> messages_;
  AfxMessageBoxHandler old_;
};

// Reads one face set with non-default fields and a second that borrows its coordinates, then
// checks the values, the DEF table and the defaults.
TEST_F(XmlMeshReadersTest, AFaceSetReadsItsFieldsAndSharesItsCoordinatesByUse) {
  auto read = ReadScene(
      "<Shape><IndexedFaceSet DEF='F' ccw='false' solid='false' creaseAngle='1.25' normalPerVertex='false' "
      "coordIndex='0 1 2 -1 0 2 3 -1' texCoordIndex='0 1 2 -1 0 2 3 -1'>"
      "<Coordinate DEF='C' point='0 0 0, 1 0 0, 1 1 0, 0 1 0'/>"
      "<Normal DEF='N' vector='0 0 1, 0 0 1'/>"
      "<TextureCoordinate point='0 0 1 0 1 1 0 1'/></IndexedFaceSet></Shape>"
      "<Shape><IndexedFaceSet coordIndex='3 2 1 -1'><Coordinate USE='C'/></IndexedFaceSet></Shape>");
  ASSERT_NE(read->root, nullptr);
  auto* faces = GeometryOf<CFaces>(Child(read->root, 0));
  ASSERT_NE(faces, nullptr);
  EXPECT_EQ(faces->m_ccw, 0);
  EXPECT_EQ(faces->m_solid, 0);
  EXPECT_EQ(faces->m_normalPerVertex, 0);
  EXPECT_EQ(faces->m_colorPerVertex, 1);
  EXPECT_DOUBLE_EQ(faces->m_creaseAngle, 1.25);
  ASSERT_EQ(faces->m_pointCount, 4);
  // Points lie flat as x, y, z, so element 7 is the y of point 2 (2 * 3 + 1), which is 1 in "1 1
  // 0".
  EXPECT_DOUBLE_EQ(faces->m_points[7], 1);
  const std::vector<int> indices(faces->m_coordIndex, faces->m_coordIndex + faces->m_coordIndexCount);
  // The -1 that ends each face stays in the array, so two triangles give eight entries.
  EXPECT_EQ(indices, (std::vector<int>{0, 1, 2, -1, 0, 2, 3, -1}));
  EXPECT_EQ(faces->m_normalCount, 2);
  EXPECT_EQ(faces->m_texCoordCount, 4);
  // Texture coordinates lie in pairs: element 5 is the second value of pair 2, "1 1".
  EXPECT_DOUBLE_EQ(faces->m_texCoords[5], 1);
  EXPECT_EQ(faces->m_texCoordIndexCount, 8);
  EXPECT_EQ(read->parse.FindDef("F"), faces);
  // The DEF name of a property child leads to the record embedded in the face set, not to a node
  // of its own. A later USE finds the points through that record.
  EXPECT_EQ(read->parse.FindDef("C"), &faces->m_coordNode);
  EXPECT_EQ(read->parse.FindDef("N"), &faces->m_normalNode);
  EXPECT_EQ(std::string(faces->m_coordNode.m_strDefName), "C");

  // The USE copies the points and keeps its target on the record.
  auto* second = GeometryOf<CFaces>(Child(read->root, 1));
  ASSERT_NE(second, nullptr);
  ASSERT_EQ(second->m_pointCount, 4);
  // Equal values in different arrays: the second face set must not point into the first one's
  // storage.
  EXPECT_NE(second->m_points, faces->m_points);
  EXPECT_DOUBLE_EQ(second->m_points[3], 1);
  EXPECT_EQ(second->m_coordNode.m_pUseTarget, &faces->m_coordNode);
  // Defaults: no colours; a geometry read is a studio shape's own.
  EXPECT_EQ(second->m_solid, 1);
  EXPECT_EQ(second->m_ccw, 1);
  EXPECT_EQ(second->GetParent(), Child(read->root, 1));
}

// Tries geometries that would lose something as studio geometry and checks that the entire Shape
// falls back to generic nodes. In the first entry three points allow indices 0 to 2, so the 7 is
// enough to refuse it.
TEST_F(XmlMeshReadersTest, WhatAFaceSetCannotHoldKeepsTheShapeWhole) {
  // Each Shape stays a generic node with its face set, and the DEF name of
  // the refused coordinates names the generic Coordinate that is kept.
  const char* const kRefused[] = {
      // an index beyond the points
      "<IndexedFaceSet coordIndex='0 1 7 -1'><Coordinate DEF='Gone' point='0 0 0 1 0 0 1 1 0'/></IndexedFaceSet>",
      // colours with alpha, double coordinates, fog and vertex attributes
      "<IndexedFaceSet coordIndex='0 1 2'><Coordinate DEF='Gone' point='0 0 0 1 0 0 1 1 0'/>"
      "<ColorRGBA color='1 0 0 1'/></IndexedFaceSet>",
      "<IndexedFaceSet coordIndex='0 1 2'><CoordinateDouble DEF='Gone' containerField='coord' "
      "point='0 0 0 1 0 0 1 1 0'/></IndexedFaceSet>",
      "<IndexedFaceSet coordIndex='0 1 2'><Coordinate DEF='Gone' point='0 0 0 1 0 0 1 1 0'/>"
      "<FogCoordinate containerField='fogCoord' depth='1 1 1'/></IndexedFaceSet>",
      "<IndexedFaceSet coordIndex='0 1 2'><Coordinate DEF='Gone' point='0 0 0 1 0 0 1 1 0'/>"
      "<FloatVertexAttribute containerField='attrib' name='w' value='1 2 3'/></IndexedFaceSet>",
      // a second coordinate node, which the reader would not read
      "<IndexedFaceSet coordIndex='0 1 2'><Coordinate point='0 0 0 1 0 0 1 1 0'/>"
      "<Coordinate DEF='Gone' point='0 0 0 1 0 0 1 1 0'/></IndexedFaceSet>",
      // two sets of texture coordinates, of which the studio keeps one
      "<IndexedFaceSet coordIndex='0 1 2'><Coordinate DEF='Gone' point='0 0 0 1 0 0 1 1 0'/>"
      "<MultiTextureCoordinate><TextureCoordinate point='0 0 1 0 1 1'/>"
      "<TextureCoordinate point='0 1 1 1 1 0'/></MultiTextureCoordinate></IndexedFaceSet>",
      "<IndexedFaceSet coordIndex='0 1 2'><Coordinate DEF='Gone' point='0 0 0 1 0 0 1 1 0'/>"
      "<MultiTextureCoordinate><TextureCoordinate DEF='A' point='0 0 1 0 1 1'/><TextureCoordinate USE='A'/>"
      "<TextureCoordinate point='0 1 1 1 1 0'/></MultiTextureCoordinate></IndexedFaceSet>",
      "<IndexedQuadSet index='0 1 2 3'><Coordinate DEF='Gone' point='0 0 0 1 0 0 1 1 0 0 1 0'/>"
      "<MultiTextureCoordinate><TextureCoordinate point='0 0 1 0 1 1 0 1'/>"
      "<TextureCoordinate point='0 1 1 1 1 0 0 0'/></MultiTextureCoordinate></IndexedQuadSet>",
      // a triangle set or grid with colours with alpha
      "<TriangleSet><Coordinate DEF='Gone' point='0 0 0 1 0 0 1 1 0'/><ColorRGBA color='1 0 0 1'/></TriangleSet>",
      "<ElevationGrid xDimension='2' zDimension='2' height='0 0 0 0'><ColorRGBA DEF='Gone' color='1 0 0 1'/>"
      "</ElevationGrid>",
  };
  // Each entry gets a new TypedRead with its own parse, so the repeated names 'S' and 'Gone' do
  // not meet. The entry's text is added to each message to show which one failed.
  for (const char* geometry : kRefused) {
    auto read = ReadScene(std::string("<Shape DEF='S'>") + geometry + "</Shape>");
    ASSERT_NE(read->root, nullptr) << geometry;
    CNode__* node = Child(read->root, 0);
    ASSERT_NE(node, nullptr) << geometry;
    // A non-null result is the proof of refusal; a typed shape would fail here.
    CGenericNode* shape = node->AsGenericNode();
    ASSERT_NE(shape, nullptr) << geometry;
    EXPECT_EQ(std::string(shape->m_strNodeType), "Shape") << geometry;
    CNode__* gone = read->parse.FindDef("Gone");
    ASSERT_NE(gone, nullptr) << geometry;
    ASSERT_NE(gone->AsGenericNode(), nullptr) << geometry;
    bool inTree = false;
    // Finding the name is not enough: the comparison is by address, so the name must lead to the
    // very node that hangs below this Shape, not to one left over from a typed attempt.
    VisitTree(shape, [&](CNode__* below) { inTree = inTree || below == gone; });
    EXPECT_TRUE(inTree) << geometry;
  }
}

// Follows a generator from the geometry, which records its mode and texture position, to the
// texture in the appearance that ends up with the same mode.
TEST_F(XmlMeshReadersTest, TextureCoordinateGeneratorsServeTheTextureAtTheirPlace) {
  auto read = ReadScene(
      // A generator second in a MultiTextureCoordinate serves texture 1; the
      // first entry's points are the face set's.
      "<Shape><Appearance><MultiTexture><ImageTexture url='\"a.png\"'/><ImageTexture url='\"b.png\"'/>"
      "</MultiTexture></Appearance>"
      "<IndexedFaceSet coordIndex='0 1 2'><Coordinate point='0 0 0 1 0 0 1 1 0'/>"
      "<MultiTextureCoordinate DEF='MTC'><TextureCoordinate DEF='T' point='0 0 1 0 1 1'/>"
      "<TextureCoordinateGenerator mode='COORD'/></MultiTextureCoordinate></IndexedFaceSet></Shape>"
      // A generator standing alone serves the first texture.
      "<Shape><Appearance><ImageTexture url='\"c.png\"'/></Appearance>"
      "<IndexedFaceSet coordIndex='0 1 2'><Coordinate point='0 0 0 1 0 0 1 1 0'/>"
      "<TextureCoordinateGenerator mode='sphere-reflect'/></IndexedFaceSet></Shape>"
      // A generator first, as the studio writes an environment-mapped
      // layer, serves texture 0; the points are those of the
      // TextureCoordinate after it, whose USE repeats the set.
      "<Shape><Appearance><MultiTexture><ImageTexture url='\"f.png\"'/><ImageTexture url='\"g.png\"'/>"
      "<ImageTexture url='\"h.png\"'/></MultiTexture></Appearance>"
      "<IndexedFaceSet coordIndex='0 1 2'><Coordinate point='0 0 0 1 0 0 1 1 0'/>"
      "<MultiTextureCoordinate><TextureCoordinateGenerator mode='SPHERE'/>"
      "<TextureCoordinate DEF='U' point='0 0 1 0 1 1'/><TextureCoordinate USE='U'/></MultiTextureCoordinate>"
      "</IndexedFaceSet></Shape>"
      // A geometry reference hands over the mode of the face set it names.
      "<Shape><Appearance><ImageTexture url='\"d.png\"'/></Appearance>"
      "<IndexedFaceSet DEF='G' coordIndex='0 1 2'><Coordinate point='0 0 0 1 0 0 1 1 0'/>"
      "<TextureCoordinateGenerator mode='CAMERASPACENORMAL'/></IndexedFaceSet></Shape>"
      "<Shape><Appearance><ImageTexture url='\"e.png\"'/></Appearance><IndexedFaceSet USE='G'/></Shape>");
  ASSERT_NE(read->root, nullptr);
  auto* multi = GeometryOf<CFaces>(Child(read->root, 0));
  ASSERT_NE(multi, nullptr);
  // The mode is stored as a number, here 6 for COORD, and the unit is the generator's zero-based
  // place in the MultiTextureCoordinate.
  EXPECT_EQ(multi->m_texGenMode, 6);
  EXPECT_EQ(multi->m_texGenUnit, 1);
  ASSERT_EQ(multi->m_texCoordCount, 3);
  EXPECT_DOUBLE_EQ(multi->m_texCoords[2], 1);
  // A DEF inside the MultiTextureCoordinate still resolves to the face set's own
  // texture-coordinate record.
  EXPECT_EQ(read->parse.FindDef("T"), &multi->m_texCoordNode);
  // The cast is sound because GeometryOf already returned a geometry for this child, which it does
  // only for a studio shape.
  CAppearance* appearance = static_cast<CShape*>(Child(read->root, 0))->m_pAppearance;
  ASSERT_EQ(appearance->m_Textures.GetCount(), 2);
  // Texture 0 uses the explicit points, so its mode stays 0; only the texture at the generator's
  // position changes.
  EXPECT_EQ(static_cast<CImageTexture*>(ListGetAtIndex(appearance->m_Textures, 0))->m_nTexGenMode, 0);
  EXPECT_EQ(static_cast<CImageTexture*>(ListGetAtIndex(appearance->m_Textures, 1))->m_nTexGenMode, 6);

  auto* alone = GeometryOf<CFaces>(Child(read->root, 1));
  ASSERT_NE(alone, nullptr);
  EXPECT_EQ(alone->m_texGenMode, 10);
  EXPECT_EQ(alone->m_texGenUnit, 0);
  appearance = static_cast<CShape*>(Child(read->root, 1))->m_pAppearance;
  EXPECT_EQ(static_cast<CImageTexture*>(appearance->m_Textures.GetHead())->m_nTexGenMode, 10);

  auto* first = GeometryOf<CFaces>(Child(read->root, 2));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->m_texGenMode, 1);
  EXPECT_EQ(first->m_texGenUnit, 0);
  // Three pairs, not six: the USE entry repeats the same set and adds nothing to the count.
  ASSERT_EQ(first->m_texCoordCount, 3);
  EXPECT_DOUBLE_EQ(first->m_texCoords[2], 1);
  appearance = static_cast<CShape*>(Child(read->root, 2))->m_pAppearance;
  EXPECT_EQ(static_cast<CImageTexture*>(appearance->m_Textures.GetHead())->m_nTexGenMode, 1);

  // Child 3 is the shape that defines 'G' and child 4 the one that refers to it. The reference is
  // a CGeoRef rather than a CFaces, yet its own texture must receive mode 2, as CAMERASPACENORMAL
  // gives.
  ASSERT_NE(GeometryOf<CGeoRef>(Child(read->root, 4)), nullptr);
  appearance = static_cast<CShape*>(Child(read->root, 4))->m_pAppearance;
  EXPECT_EQ(static_cast<CImageTexture*>(appearance->m_Textures.GetHead())->m_nTexGenMode, 2);
}

// Runs eight set elements through one table, then checks flags and shared coordinates separately.
TEST_F(XmlMeshReadersTest, TriangleAndQuadSetsReadTheListOfTheirKind) {
  // One opening tag with the kind, the indexed flag and the list it should produce.
  struct Case {
    const char* element;
    int setKind, indexed;
    std::vector<int> list;
  };
  // Several rows carry an attribute that belongs to another kind, to show it is ignored.
  // TriangleFanSet with fanCount 4 and index 7 must yield {4}, and TriangleSet with an index must
  // yield an empty list.
  const Case kCases[] = {
      {"<IndexedTriangleFanSet index='0 1 2 3 -1' fanCount='9'>", kTriSetFans, 1, {0, 1, 2, 3, -1}},
      {"<TriangleFanSet fanCount='4' index='7'>", kTriSetFans, 0, {4}},
      {"<TriangleStripSet stripCount='4' fanCount='9'>", kTriSetStrips, 0, {4}},
      {"<IndexedTriangleStripSet index='3 2 1 0'>", kTriSetStrips, 1, {3, 2, 1, 0}},
      {"<TriangleSet index='1 2 3'>", kTriSetTriangles, 0, {}},
      {"<IndexedTriangleSet index='0 1 2'>", kTriSetTriangles, 1, {0, 1, 2}},
      {"<QuadSet>", kTriSetQuads, 0, {}},
      {"<IndexedQuadSet index='0 1 2 3'>", kTriSetQuads, 1, {0, 1, 2, 3}},
  };
  for (const Case& c : kCases) {
    std::string name = std::string(c.element).substr(1, std::string(c.element).find(' ') - 1);
    auto read = ReadScene(std::string("<Shape>") + c.element +
                          "<Coordinate point='0 0 0 1 0 0 1 1 0 0 1 0'/><Color color='1 0 0'/>"
                          "<FogCoordinate containerField='fogCoord' depth='1 2 3 4'/></" +
                          name + "></Shape>");
    ASSERT_NE(read->root, nullptr) << name;
    auto* set = GeometryOf<CTriSet>(Child(read->root, 0));
    ASSERT_NE(set, nullptr) << name;
    EXPECT_EQ(set->m_setKind, c.setKind) << name;
    EXPECT_EQ(set->m_indexed, c.indexed) << name;
    // One array serves both uses: vertex indices for the indexed kinds and vertex counts for plain
    // fans and strips. With a count of zero the two iterators are equal, which compares as the
    // empty list.
    EXPECT_EQ(std::vector<int>(set->m_counts, set->m_counts + set->m_countCount), c.list) << name;
    EXPECT_EQ(set->m_pointCount, 4) << name;
    // One colour for four points is kept as read; the count is not filled up to the number of
    // points.
    EXPECT_EQ(set->m_colorCount, 1) << name;
    // Fog depths are accepted here, whereas the same child makes an IndexedFaceSet stay generic.
    EXPECT_EQ(set->m_fogDepthCount, 4) << name;
    EXPECT_DOUBLE_EQ(set->m_fogDepths[3], 4) << name;
  }

  // Flags, and coordinates shared by USE between two sets.
  auto read = ReadScene(
      "<Shape><TriangleSet ccw='false' solid='false' colorPerVertex='false'>"
      "<Coordinate DEF='P' point='0 0 0 1 0 0 1 1 0'/><Normal vector='0 0 1'/></TriangleSet></Shape>"
      "<Shape><TriangleSet><Coordinate USE='P'/></TriangleSet></Shape>");
  ASSERT_NE(read->root, nullptr);
  auto* first = GeometryOf<CTriSet>(Child(read->root, 0));
  auto* second = GeometryOf<CTriSet>(Child(read->root, 1));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first->m_ccw, 0);
  EXPECT_EQ(first->m_solid, 0);
  EXPECT_EQ(first->m_colorPerVertex, 0);
  // Not given in the element, so it keeps its default even though colorPerVertex was switched off:
  // the two flags are read independently.
  EXPECT_EQ(first->m_normalPerVertex, 1);
  EXPECT_EQ(first->m_normalCount, 1);
  EXPECT_EQ(read->parse.FindDef("P"), &first->m_coordNode);
  ASSERT_EQ(second->m_pointCount, 3);
  // Element 3 is the x of the second point, "1 0 0", which shows the values arrived and not just
  // the count.
  EXPECT_DOUBLE_EQ(second->m_points[3], 1);
  EXPECT_EQ(second->m_coordNode.m_pUseTarget, &first->m_coordNode);
}

// Checks a grid with explicit values and one with no attributes at all.
TEST_F(XmlMeshReadersTest, AnElevationGridReadsItsGridAndChildren) {
  auto read = ReadScene(
      "<Shape><ElevationGrid DEF='E' xDimension='3' zDimension='2' xSpacing='0.5' zSpacing='2' creaseAngle='0.7' "
      "ccw='false' height='1 2 3 4 5 6'><Color DEF='K' color='1 0 0 0 1 0'/>"
      "<TextureCoordinate point='0 0 1 1'/></ElevationGrid></Shape>"
      // The DTD's defaults: a grid of 2 by 2 at spacing 1.
      "<Shape><ElevationGrid/></Shape>");
  ASSERT_NE(read->root, nullptr);
  auto* grid = GeometryOf<CElevationGrid>(Child(read->root, 0));
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->m_xDimension, 3);
  EXPECT_EQ(grid->m_zDimension, 2);
  EXPECT_DOUBLE_EQ(grid->m_xSpacing, 0.5);
  EXPECT_DOUBLE_EQ(grid->m_zSpacing, 2);
  EXPECT_DOUBLE_EQ(grid->m_creaseAngle, 0.7);
  EXPECT_EQ(grid->m_ccw, 0);
  EXPECT_EQ(grid->m_solid, 1);
  // The dimensions call for 3 * 2 = 6 heights, so the next check reads the last one.
  ASSERT_EQ(grid->m_heightCount, 6);
  EXPECT_DOUBLE_EQ(grid->m_heights[5], 6);
  // Two colours and two texture pairs are kept as given, though the grid has six vertices.
  EXPECT_EQ(grid->m_colorCount, 2);
  EXPECT_EQ(grid->m_texCoordCount, 2);
  EXPECT_EQ(read->parse.FindDef("E"), grid);
  EXPECT_EQ(read->parse.FindDef("K"), &grid->m_colorNode);

  auto* plain = GeometryOf<CElevationGrid>(Child(read->root, 1));
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->m_xDimension, 2);
  EXPECT_DOUBLE_EQ(plain->m_xSpacing, 1);
  // The element names no heights, yet there are four, matching the 2 by 2 grid.
  EXPECT_EQ(plain->m_heightCount, 4);
}

// The points and indices of every IndexedFaceSet element of a DOM subtree.
struct FileFaceSet {
  int points = 0;
  // A set, because triangulating a face repeats and reorders its indices; only which vertices are
  // named can be compared.
  std::set<int> vertices;
  int faces = 0;
};

// Works out the expected figures straight from the DOM, without the studio's geometry readers, so
// the test has something independent to compare with. Sets are appended in document order, which
// the test relies on when it pairs them by position.
void CollectFileFaceSets(IXMLDOMNode* node, std::vector<FileFaceSet>& sets) {
  ForEachChild(node, [&](IXMLDOMNode* child, DOMNodeType type) {
    if (type != NODE_ELEMENT) return true;
    if (GetNodeName(child) == "IndexedFaceSet") {
      FileFaceSet set;
      {
        AttributeMap attributes(child);
        int count = 0;
        int* indices = ReadAttributeIntArray(attributes.map, "coordIndex", count);
        // True while the current face has at least one index. For "0 1 2 -1 0 2 3" the -1 counts
        // the first face and the check after the loop counts the second, which has no closing -1.
        // Two -1 in a row add only one face.
        bool open = false;
        for (int i = 0; i < count; ++i) {
          if (indices[i] >= 0) {
            set.vertices.insert(indices[i]);
            open = true;
          } else if (open) {
            ++set.faces;
            open = false;
          }
        }
        if (open) ++set.faces;
        // The array handed back is the caller's to free; deleting null would do nothing.
        delete[] indices;
      }
      ForEachChild(child, [&](IXMLDOMNode* part, DOMNodeType partType) {
        if (partType != NODE_ELEMENT || GetNodeName(part) != "Coordinate") return true;
        AttributeMap attributes(part);
        int count = 0;
        // Only the count is wanted, so the array is freed at once.
        delete[] ReadAttributeDoubleArray(attributes.map, "point", count);
        // The count is of single numbers, three to a point.
        set.points = count / 3;
        return true;
      });
      sets.push_back(set);
      return true;
    }
    // Anything that is not a face set may hold one deeper down, as a Shape or a grouping node
    // does.
    CollectFileFaceSets(child, sets);
    return true;
  });
}

// Reads a real model and compares each face set with what the file's own DOM says.
TEST_F(XmlMeshReadersTest, ARealFaceSetFileIsReadWithoutLoss) {
  const fs::path file = fs::path(ZORV_CORPUS_DIR) / "castle-engine-demo-models/blender/simple/test1.x3d";
  if (!fs::exists(file)) GTEST_SKIP() << "the outside corpus is absent";
  TypedRead read(&document_, file.string());
  ASSERT_NE(read.root, nullptr);
  std::vector<FileFaceSet> expected;
  {
    IXMLDOMNode* top = nullptr;
    // The parse still holds the DOM after reading. The element comes back with a reference of its
    // own, which is released once the figures are collected.
    ASSERT_EQ(read.parse.m_pDomDocument->get_documentElement(&top), S_OK);
    CollectFileFaceSets(top, expected);
    top->Release();
  }
  // Pins the known content of the file, so that a collector finding nothing cannot let the loop
  // below pass without checking anything.
  ASSERT_EQ(expected.size(), 4u);
  std::vector<CFaces*> read_sets;
  VisitTree(read.root, [&](CNode__* node) {
    // The walk visits nodes in tree order, and the loop below pairs entry i here with entry i from
    // the DOM.
    if (auto* faces = dynamic_cast<CFaces*>(node)) read_sets.push_back(faces);
  });
  ASSERT_EQ(read_sets.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    CFaces* faces = read_sets[i];
    EXPECT_EQ(faces->m_pointCount, expected[i].points) << i;
    // Every vertex the file's faces name is still named, and the faces,
    // triangulated, are at least as many.
    std::set<int> vertices;
    for (int k = 0; k < faces->m_coordIndexCount; ++k)
      if (faces->m_coordIndex[k] >= 0) vertices.insert(faces->m_coordIndex[k]);
    EXPECT_EQ(vertices, expected[i].vertices) << i;
    // A four-sided face counts once in the file but becomes two triangles, so equality would be
    // too strict.
    EXPECT_GE(faces->CountFaces(), expected[i].faces) << i;
    EXPECT_GT(faces->m_texCoordCount, 0) << i;
    EXPECT_NE(dynamic_cast<CShape*>(faces->GetParent()), nullptr) << i;
  }
}

// Reads every .x3d file below the corpus directory against a single document. It checks only that
// each one yields a tree, but a message box raised by any of them also fails the test in TearDown.
TEST_F(XmlMeshReadersTest, EveryCorpusFileReadsWithTypedShapes) {
  const fs::path corpus = ZORV_CORPUS_DIR;
  if (!fs::exists(corpus)) GTEST_SKIP() << "the outside corpus is absent";
  // Failures are gathered and reported after the walk, so one unreadable file does not hide the
  // others.
  std::vector<std::string> failed;
  int files = 0, meshes = 0;
  for (auto& entry : fs::recursive_directory_iterator(corpus)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".x3d") continue;
    ++files;
    // Lives for one iteration, so each tree is freed before the next file is read.
    TypedRead read(&document_, entry.path().string());
    if (!read.root) {
      failed.push_back(fs::relative(entry.path(), corpus).string() + ": not read");
      continue;
    }
    VisitTree(read.root, [&](CNode__* node) {
      if (dynamic_cast<CFaces*>(node) || dynamic_cast<CTriSet*>(node) || dynamic_cast<CElevationGrid*>(node)) ++meshes;
    });
  }
  for (const std::string& name : failed) ADD_FAILURE() << name;
  // With an empty corpus directory the loop would find no failures; these two checks demand that
  // files were read and that some meshes became studio geometry.
  EXPECT_GT(files, 0);
  EXPECT_GT(meshes, 0);
  std::printf("%d X3D files, %d mesh geometries read as studio geometry\n", files, meshes);
}

}  // namespace mesh_xml_test
