// The modelling commands on the current Shape in a window-less document:
// ReCenter, Mirror, Enable Mesh Editor and Convert To Nurbs Surface with
// their menu states, the replacement of unusable geometry on export, and
// the USE copies of appearances renewed at idle time.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/mfc/cmdtarget.h"
#include "studio/document/node_matrices.h"
#include "studio/scene/appearance.h"
#include "studio/scene/cross_section.h"
#include "studio/scene/extrusion.h"
#include "studio/scene/mesh_geometry.h"
#include "studio/scene/nurbs_text.h"
#include "studio/scene/studio_utils.h"
#include "studio/shell/studio_app.h"
#include "tests/studio/document/undo/undo_test_support.h"

namespace {

// Command ids sent as the frame sends them. Only the menu state of kMirror is queried here, since
// the tests call ApplyMirror directly. Enable Mesh Editor has two ids, and one test converts a Box
// through the second one.
constexpr UINT kMirror = 33192, kEnableMeshEditor = 33231, kPopupEnableMeshEditor = 33235;

// Each test imports a small scene, makes a node current, runs a command through its menu state and
// compares the scene before and after. The base fixture supplies doc_, the recorded steps in
// panels_, the message box texts in messages_ and the reply in answer_.
class ModelCommands : public UndoDocTest {
 protected:
  // The base sets up the document first. NoteActivated then makes it the current document, which
  // the idle handler works on, so a test that calls OnIdle depends on it.
  void SetUp() override {
    UndoDocTest::SetUp();
    app_.m_installDir = ZORV_STAGE_DIR "/";
    app_.m_bBatch = 1;
    doc_.NoteActivated();
  }
  void TearDown() override {
    // The error_code overload keeps remove from throwing, so a file that was never written, such
    // as an export after an early failure, does not disturb the tear-down.
    std::error_code ignored;
    for (const auto& path : files_) std::filesystem::remove(path, ignored);
    UndoDocTest::TearDown();
  }

  // Imports the X3D scene body.
  void Import(const std::string& scene) {
    // The number of files so far keeps the names apart within one test, and the fixture address is
    // added to it. A test that first registers an export path and then imports four times gets the
    // numbers 1 to 4.
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("model_commands_" + std::to_string(files_.size()) + "_" +
                               std::to_string(reinterpret_cast<std::uintptr_t>(this)) + ".x3d"))
                                 .string();
    files_.push_back(path);
    // The stream is a temporary, so it is flushed and closed at the end of this statement. The
    // import below needs the complete file on disk; a named stream would still be open.
    std::ofstream(path) << "<?xml version='1.0' encoding='UTF-8'?>\n<X3D profile='Immersive' version='3.0'><Scene>"
                        << scene << "</Scene></X3D>\n";
    ASSERT_TRUE(doc_.ImportWeb3DFile(path.c_str(), nullptr, nullptr, 4, nullptr));
  }
  CNode__* Node(const char* name) { return doc_.FindNodeByDefNameEx(name, nullptr, nullptr, false); }
  // Walks the Shapes in collection order and returns the first with this DEF name. A missing name
  // is recorded as a test failure and gives null.
  CShape* Shape(const char* name) {
    CObList shapes(10);
    doc_.CollectNodesOfKind(kNodeShape, shapes, nullptr);
    for (POSITION pos = shapes.GetHeadPosition(); pos;)
      if (auto* s = static_cast<CShape*>(shapes.GetNext(pos)); s->m_strDefName == name) return s;
    ADD_FAILURE() << "no Shape " << name;
    return nullptr;
  }
  // The kind is checked before the cast, so a Shape without geometry or with another kind gives
  // null. Tests use that null to tell whether a conversion to a face set has happened.
  CFaces* Faces(CShape* shape) {
    return shape->m_pGeometry && shape->m_pGeometry->m_nNodeKind == kNodeFaces ? static_cast<CFaces*>(shape->m_pGeometry)
                                                                             : nullptr;
  }
  // The menu state of the command, then the command when it is enabled.
  bool Enabled(UINT id) {
    CCmdUI state;
    state.m_nID = id;
    // TRUE asks for a command without a handler to be disabled, so false can mean that the handler
    // refused or that there is none.
    state.DoUpdate(&doc_, TRUE);
    return state.m_bEnabled;
  }
  // False means the command was disabled and not sent. True says only that it was sent: a command
  // may still decide to change nothing, as ReCenter does for a box that is already centred.
  bool Run(UINT id) {
    if (!Enabled(id)) return false;
    doc_.OnCmdMsg(id, CN_COMMAND, nullptr, nullptr);
    return true;
  }
  // The face set's points in world coordinates.
  std::vector<double> WorldPoints(CShape* shape) {
    // The matrix is fetched anew on each call, so calls before and after a command show whether
    // the points really moved. Geometry that is no face set gives an empty list.
    double m[12];
    GetNodeWorldMatrix(shape, m, true, nullptr);
    CFaces* faces = Faces(shape);
    std::vector<double> out;
    for (int i = 0; faces && i < faces->m_pointCount; ++i) {
      double p[3];
      TransformPoint(m, faces->m_points + 3 * i, p);
      out.insert(out.end(), p, p + 3);
    }
    return out;
  }
  // The Shape's geometry replaced by the given one (the old one deleted).
  void ReplaceGeometry(CShape* shape, CNode__* geometry) {
    CNode__* old = shape->m_pGeometry;
    shape->SetGeometry(geometry, &doc_);
    if (old && old != geometry) {
      // The old node is unlinked from the Shape before it is deleted, and only after the new
      // geometry is in place. The test above keeps a node that was passed in again from being
      // deleted while the Shape holds it.
      old->SetParent(nullptr);
      delete old;
    }
  }
  static void ExpectNear(const std::vector<double>& a, const std::vector<double>& b) {
    // The size check must be fatal, because the loop indexes b by the size of a.
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i], b[i], 1e-9) << "value " << i;
  }
  // Checks the Transform that FindTransform gives for the node, so for a Shape it is the group
  // around it. The function returns void because a fatal assertion needs that.
  static void ExpectTranslation(CNode__* node, double x, double y, double z) {
    CGroup* t = node->FindTransform();
    ASSERT_NE(t, nullptr);
    EXPECT_NEAR(t->m_Translation[0], x, 1e-9);
    EXPECT_NEAR(t->m_Translation[1], y, 1e-9);
    EXPECT_NEAR(t->m_Translation[2], z, 1e-9);
  }
  // Paths of the files written by imports and exports, removed in TearDown. Its size also numbers
  // the next import, so an export path has to be added here as well.
  std::vector<std::string> files_;
  // The readers and the idle handler work with the application object.
  CStudioApp app_;
};

// Two triangles form a square from (2, 0, 0) to (4, 2, 0). Its box centre (3, 1, 0) lies away from
// the origin, so ReCenter has something to move, and its first point (2, 0, 0) serves the mirror
// cases.
const char* kSquare =
    "<IndexedFaceSet coordIndex='0 1 2 -1 1 3 2 -1'><Coordinate point='2 0 0 4 0 0 2 2 0 4 2 0'/></IndexedFaceSet>";

// ---------------------------------------------------------------- ReCenter

TEST_F(ModelCommands, RecenterShapeMovesThePivotToTheBoxCentreAndThePointsBack) {
  Import(std::string("<Transform DEF='Top'><Transform DEF='T'><Shape DEF='S'><Appearance><Material/></Appearance>") +
         kSquare + "</Shape></Transform></Transform>");
  CShape* shape = Shape("S");
  doc_.SetCurrentNode(shape);
  const std::vector<double> world = WorldPoints(shape);
  ASSERT_TRUE(Run(CVrmlDoc::kCmdRecenter));
  // The box centre is ((2 + 4) / 2, (0 + 2) / 2, 0) = (3, 1, 0). The translation takes it on and
  // each point loses it, so (2, 0, 0) becomes (-1, -1, 0) and stays put in the world.
  ExpectTranslation(shape, 3, 1, 0);
  ExpectNear(std::vector<double>(Faces(shape)->m_points, Faces(shape)->m_points + 12),
             {-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0});
  ExpectNear(WorldPoints(shape), world);
  EXPECT_EQ(doc_.m_pCurrentNode, shape);
  // Centred already: no second step.
  const size_t steps = panels_.steps.size();
  ASSERT_TRUE(Run(CVrmlDoc::kCmdRecenter));
  EXPECT_EQ(panels_.steps.size(), steps);
  // A single undo must bring back both the translation and the points, so ReCenter has to record
  // them as one step. It also relies on the second, idle ReCenter having added none.
  doc_.Undo();
  ExpectTranslation(Shape("S"), 0, 0, 0);
  EXPECT_DOUBLE_EQ(Faces(Shape("S"))->m_points[0], 2);
}

TEST_F(ModelCommands, RecenterUnderARotatedScaledTransformWithALockedXKeepsTheWorldPoints) {
  Import(std::string("<Transform DEF='Top'><Transform DEF='T' translation='0.5 0 0' rotation='0 0 1 0.7' "
                     "scale='2 3 1'><Shape DEF='S'>") +
         kSquare + "</Shape></Transform></Transform>");
  CShape* shape = Shape("S");
  CGroup* t = shape->FindTransform();
  // Unlocked, the centre (3, 1, 0) would scale to (6, 3, 0) and turn to about (2.66, 6.16, 0) from
  // the old pivot. With x locked the translation can follow only in part, so the points must be
  // compensated by the shift actually made, not by the full centre.
  t->SetConstraintBits(1, true);  // translation x locked
  doc_.SetCurrentNode(shape);
  const std::vector<double> world = WorldPoints(shape);
  ASSERT_TRUE(Run(CVrmlDoc::kCmdRecenter));
  EXPECT_DOUBLE_EQ(t->m_Translation[0], 0.5);
  EXPECT_GT(std::fabs(t->m_Translation[1]), 0.1);
  ExpectNear(WorldPoints(shape), world);
}

TEST_F(ModelCommands, RecenterGroupCompensatesItsChildTransformsOneStepEach) {
  Import(
      "<Transform DEF='Top'><Transform DEF='G' rotation='0 0 1 0.5' scale='2 1 1'>"
      "<Transform translation='1 0 0'><Shape DEF='A'><Box size='2 2 2'/></Shape></Transform>"
      "<Transform translation='5 2 0'><Shape DEF='C'><Box size='2 2 2'/></Shape></Transform>"
      "</Transform></Transform>");
  CNode__* group = Node("G");
  ASSERT_NE(group, nullptr);
  // A group directly under the root cannot be re-centred.
  ASSERT_EQ(Ground()->GetParent(), static_cast<CNode__*>(doc_.m_pRootGroup));
  doc_.SetCurrentNode(Ground());
  // SetCurrentNode may decline a node. Without this check a disabled command could simply mean
  // that nothing was selected.
  ASSERT_EQ(doc_.m_pCurrentNode, Ground());
  EXPECT_FALSE(Enabled(CVrmlDoc::kCmdRecenter));
  doc_.SetCurrentNode(group);
  double a[12], c[12];
  GetNodeWorldMatrix(Shape("A"), a, true, nullptr);
  GetNodeWorldMatrix(Shape("C"), c, true, nullptr);
  const size_t steps = panels_.steps.size();
  ASSERT_TRUE(Run(CVrmlDoc::kCmdRecenter));
  // One step for the group and one for each of its two child Transforms.
  EXPECT_EQ(panels_.steps.size(), steps + 3);
  double a2[12], c2[12];
  GetNodeWorldMatrix(Shape("A"), a2, true, nullptr);
  GetNodeWorldMatrix(Shape("C"), c2, true, nullptr);
  // All twelve matrix values are compared, so the rotation and scale of G must survive along with
  // the positions.
  ExpectNear(std::vector<double>(a2, a2 + 12), std::vector<double>(a, a + 12));
  ExpectNear(std::vector<double>(c2, c2 + 12), std::vector<double>(c, c + 12));
  // The boxes span x 0 to 2 and 4 to 6, y -1 to 1 and 1 to 3, so the common centre in G is (3, 1,
  // 0). Taking it off (1, 0, 0) and (5, 2, 0) gives the two child translations.
  ExpectTranslation(Shape("A"), -2, -1, 0);
  ExpectTranslation(Shape("C"), 2, 1, 0);
  // Each child step, then the group step, is taken back on its own.
  doc_.Undo();
  // Undo runs backwards, so C, changed last, returns first while A still has its compensated
  // translation.
  ExpectTranslation(Shape("C"), 5, 2, 0);
  ExpectTranslation(Shape("A"), -2, -1, 0);
  doc_.Undo();
  ExpectTranslation(Shape("A"), 1, 0, 0);
  doc_.Undo();
  double back[12];
  GetNodeWorldMatrix(Shape("A"), back, true, nullptr);
  ExpectNear(std::vector<double>(back, back + 12), std::vector<double>(a, a + 12));
  EXPECT_NEAR(group->AsGroup()->m_Translation[0], 0, 1e-9);
}

TEST_F(ModelCommands, RecenterLeavesAnEmptyOrNonFiniteBoxAlone) {
  Import(
      "<Transform DEF='Top'><Transform DEF='E'><Shape DEF='S'><IndexedFaceSet coordIndex='0 1 2 -1'>"
      "<Coordinate point='0 0 0 1 0 0 0 1 0'/></IndexedFaceSet></Shape></Transform></Transform>");
  CShape* shape = Shape("S");
  // The value is set after the import, directly in the point array, so the Shape's box cannot be
  // computed as finite numbers.
  Faces(shape)->m_points[0] = std::nan("");
  doc_.SetCurrentNode(shape);
  const size_t steps = panels_.steps.size();
  // The command stays enabled here; it is the command itself that must leave the translation, the
  // steps and the current node alone.
  ASSERT_TRUE(Run(CVrmlDoc::kCmdRecenter));
  ExpectTranslation(shape, 0, 0, 0);
  EXPECT_EQ(panels_.steps.size(), steps);
  EXPECT_EQ(doc_.m_pCurrentNode, shape);
}

TEST_F(ModelCommands, RecenterSweepMovesItsVertebraeBack) {
  Import("<Transform DEF='Top'><Transform><Shape DEF='W'><Box/></Shape></Transform></Transform>");
  CShape* shape = Shape("W");
  auto* sweep = new CSweep(shape);
  const double xs[] = {0, 1, 0}, ys[] = {0, 0, 1};
  C2DPointsRecord triangle{xs, ys, 3};
  sweep->m_crossSection->SetCrossSection(&triangle);
  double m[12];
  SetIdentityMatrix(m);
  // Elements 9 to 11 of the matrix hold the translation, so the two vertebrae stand at (4, 0, 0)
  // and (4, 2, 0).
  m[9] = 4;
  sweep->AppendVertebra(m, 0);
  m[10] = 2;
  sweep->AppendVertebra(m, 0);
  ReplaceGeometry(shape, sweep);
  doc_.SetCurrentNode(shape);
  double world[12];
  GetNodeWorldMatrix(shape, world, true, nullptr);
  double before[3];
  // A sweep has no point array to shift, so the world position of its second vertebra stands in
  // for the points. It is taken through the Shape's matrix before and after the command.
  TransformPoint(world, sweep->GetVertebra(1)->m_Translation, before);
  ASSERT_TRUE(Run(CVrmlDoc::kCmdRecenter));
  CGroup* t = shape->FindTransform();
  // A lower bound is enough, because the exact centre also depends on how the section lies around
  // the spine.
  EXPECT_GT(t->m_Translation[0], 3.9);
  GetNodeWorldMatrix(shape, world, true, nullptr);
  double after[3];
  TransformPoint(world, sweep->GetVertebra(1)->m_Translation, after);
  ExpectNear(std::vector<double>(after, after + 3), std::vector<double>(before, before + 3));
}

// Geometry that no command can work on leaves every command and the export
// with a valid scene.
TEST_F(ModelCommands, HostileGeometryLeavesTheSceneValid) {
  const std::string out = (std::filesystem::temp_directory_path() / "model_commands_hostile.x3d").string();
  files_.push_back(out);
  auto emptySection = [] { return static_cast<CNode__*>(new CExtrusion()); };
  auto noVertebrae = [] {
    auto* sweep = new CSweep();
    const double xs[] = {0, 1, 0}, ys[] = {0, 0, 1};
    C2DPointsRecord triangle{xs, ys, 3};
    sweep->m_crossSection->SetCrossSection(&triangle);
    return static_cast<CNode__*>(sweep);
  };
  // Three valid points but no coordIndex, so there is nothing to draw. The next case has a proper
  // triangle whose coordinates are not all numbers.
  auto noFaces = [] {
    auto* faces = new CFaces();
    faces->m_pointCount = 3;
    faces->m_points = new double[9]{0, 0, 0, 1, 0, 0, 0, 1, 0};
    return static_cast<CNode__*>(faces);
  };
  auto notANumber = [] {
    auto* faces = new CFaces();
    faces->m_pointCount = 3;
    faces->m_points = new double[9]{std::nan(""), 0, 0, 1, std::nan(""), 0, 0, 1, 0};
    faces->m_coordIndexCount = 4;
    faces->m_coordIndex = new std::int32_t[4]{0, 1, 2, -1};
    return static_cast<CNode__*>(faces);
  };
  // The unary plus turns each captureless lambda into a plain function pointer. The list needs one
  // common type, which is also why every lambda casts its result to CNode__*.
  for (auto make : {+emptySection, +noVertebrae, +noFaces, +notANumber}) {
    doc_.BuildDefaultScene();
    Import("<Transform DEF='Top'><Transform><Shape DEF='H'><Box/></Shape></Transform></Transform>");
    CShape* shape = Shape("H");
    CNode__* geometry = make();
    ReplaceGeometry(shape, geometry);
    doc_.SetCurrentNode(shape);
    // The results of the commands are ignored on purpose: each may be disabled or do nothing. What
    // counts is that the translation stays a number and the Shape keeps a geometry whose parent it
    // is.
    Run(CVrmlDoc::kCmdRecenter);
    for (int k = 0; k < 3; ++k) EXPECT_FALSE(std::isnan(shape->FindTransform()->m_Translation[k]));
    doc_.ApplyMirror(true, false, false, false, shape);
    Run(kEnableMeshEditor);
    Run(CVrmlDoc::kCmdConvertToNurbsSurface);
    ASSERT_NE(shape->m_pGeometry, nullptr);
    EXPECT_EQ(shape->m_pGeometry->GetParent(), shape);
    ASSERT_TRUE(doc_.ExportScene(out.c_str(), 0xA2, nullptr));
    ASSERT_NE(shape->m_pGeometry, nullptr);
    // The geometry may still be unusable after the commands, but the export replaces such nodes in
    // the scene itself, so this check belongs after it.
    EXPECT_TRUE(dynamic_cast<CGeo*>(shape->m_pGeometry)->IsUsable());
  }
}

// ------------------------------------------------------------------ Mirror

TEST_F(ModelCommands, MirrorNegatesTheChosenAxesAndTurnsCcwForAnOddCount) {
  // Each mirrored axis reverses the winding of the faces, so one or three axes turn ccw to 0 and
  // two restore it to 1. The field first is the square's point (2, 0, 0) after the mirror; a -0
  // compares equal to 0.
  struct Case {
    bool x, y, z;
    std::vector<double> first;
    int ccw;
  } cases[] = {
      {true, false, false, {-2, 0, 0}, 0},
      {true, true, false, {-2, -0, 0}, 1},
      {false, true, true, {2, -0, -0}, 1},
      {true, true, true, {-2, -0, -0}, 0},
      {false, false, false, {2, 0, 0}, 1},
  };
  for (const Case& c : cases) {
    doc_.BuildDefaultScene();
    Import(std::string("<Transform DEF='Top'><Shape DEF='S'>") + kSquare + "</Shape></Transform>");
    CShape* shape = Shape("S");
    doc_.SetCurrentNode(shape);
    const size_t steps = panels_.steps.size();
    doc_.ApplyMirror(c.x, c.y, c.z, false, shape);
    ExpectNear(std::vector<double>(Faces(shape)->m_points, Faces(shape)->m_points + 3), c.first);
    EXPECT_EQ(Faces(shape)->m_ccw, c.ccw);
    EXPECT_EQ(panels_.steps.size(), steps) << "the mirror records no step";
  }
}

TEST_F(ModelCommands, MirrorConvertsABoxOnceAndMirrorsGivenNormals) {
  Import(
      "<Transform DEF='Top'><Shape DEF='B'><Box size='2 4 6'/></Shape>"
      "<Shape DEF='N'><IndexedFaceSet coordIndex='0 1 2 -1'><Coordinate point='1 0 0 0 1 0 0 0 1'/>"
      "<Normal vector='1 0 0 1 0 0 1 0 0'/></IndexedFaceSet></Shape></Transform>");
  CShape* box = Shape("B");
  EXPECT_TRUE(Enabled(kMirror) == false) << "no current Shape";
  doc_.SetCurrentNode(box);
  EXPECT_TRUE(Enabled(kMirror));
  const size_t steps = panels_.steps.size();
  doc_.ApplyMirror(false, true, false, false, box);
  CFaces* faces = Faces(box);
  ASSERT_NE(faces, nullptr);
  EXPECT_EQ(faces->m_ccw, 0);
  // Mirroring y again must reuse the face set made by the first call and return ccw from 0 to 1.
  doc_.ApplyMirror(false, true, false, false, box);
  EXPECT_EQ(Faces(box), faces) << "the second Apply works on the same face set";
  EXPECT_EQ(faces->m_ccw, 1);
  // At most the conversion of the Box may record a step; the two mirrors add none.
  EXPECT_LE(panels_.steps.size(), steps + 1);

  CShape* withNormals = Shape("N");
  doc_.SetCurrentNode(withNormals);
  doc_.ApplyMirror(true, false, false, false, withNormals);
  ASSERT_GT(Faces(withNormals)->m_normalCount, 0);
  // Given normals are negated on the same axis as the points: the normal (1, 0, 0) and the point
  // (1, 0, 0) both become (-1, 0, 0). Otherwise the lighting would no longer match the mirrored
  // faces.
  EXPECT_DOUBLE_EQ(Faces(withNormals)->m_normals[0], -1);
  EXPECT_DOUBLE_EQ(Faces(withNormals)->m_points[0], -1);
}

TEST_F(ModelCommands, AConvertedGeometryTakesItsUsesAlong) {
  Import("<Transform DEF='Top'><Shape DEF='B'><Box DEF='G' size='2 2 2'/></Shape><Shape DEF='U'><Box USE='G'/></Shape>"
         "</Transform>");
  CShape* user = Shape("U");
  ASSERT_EQ(user->m_pGeometry->m_nNodeKind, kNodeGeoRef);
  CShape* box = Shape("B");
  doc_.SetCurrentNode(box);
  doc_.ApplyMirror(true, false, false, false, box);
  ASSERT_NE(Faces(box), nullptr);
  // The USE is a reference node, not a copy. Once the Box has been replaced, the reference must
  // lead to the new face set and not to the node that was taken out.
  EXPECT_EQ(static_cast<CGeoRef*>(user->m_pGeometry)->GetReferencedGeometry(), box->m_pGeometry);
}

// ------------------------------------------------------ Enable Mesh Editor

TEST_F(ModelCommands, EnableMeshEditorAsksBeforeConvertingAndNoLeavesTheScene) {
  Import(
      "<Transform DEF='Top'><Shape DEF='B'><Box/></Shape><Shape DEF='F'><IndexedFaceSet coordIndex='0 1 2 -1'>"
      "<Coordinate point='0 0 0 1 0 0 0 1 0'/></IndexedFaceSet></Shape></Transform>");
  CShape* box = Shape("B");
  doc_.SetCurrentNode(box);
  CNode__* geometry = box->m_pGeometry;
  answer_ = IDNO;
  messages_.clear();
  ASSERT_TRUE(Run(kEnableMeshEditor));
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], "This operation will convert your Box Node into an IFS\nShall we proceed?");
  // The pointer is compared, so No must leave the very same node and not an equal new one.
  EXPECT_EQ(box->m_pGeometry, geometry);
  answer_ = IDYES;
  ASSERT_TRUE(Run(kPopupEnableMeshEditor));
  EXPECT_NE(Faces(box), nullptr);
  EXPECT_EQ(doc_.m_pCurrentNode, box);
  // A face set starts without a question.
  messages_.clear();
  doc_.SetCurrentNode(Shape("F"));
  ASSERT_TRUE(Run(kEnableMeshEditor));
  EXPECT_TRUE(messages_.empty());
  // Without a property sheet the editor's state is neutral and every
  // "ifs edit" item is disabled.
  EXPECT_EQ(GetMeshEditNode(), nullptr);
  EXPECT_EQ(GetMeshEditGroup(), nullptr);
  EXPECT_EQ(GetTexCoordMappingCode(), 2);
  EXPECT_EQ(GetMeshEditMode(), 0);
  EXPECT_EQ(GetMeshDisplayFlags(), 0);
  for (UINT id : {33286u, 33290u, 33292u, 33298u, 33313u, 33355u, 33359u, 33377u, 33381u, 33404u})
    EXPECT_FALSE(Enabled(id)) << id;
}

TEST_F(ModelCommands, ASweptSurfaceInNurbsModeBecomesANurbsSurface) {
  Import("<Transform DEF='Top'><Shape DEF='E'><Extrusion/></Shape></Transform>");
  CShape* shape = Shape("E");
  ASSERT_NE(shape->m_pGeometry, nullptr);
  // Either kind is accepted for an imported Extrusion. The cast to CExtrusion below relies on this
  // check, and the type name is asked from the node because the message text contains it.
  ASSERT_TRUE(shape->m_pGeometry->m_nNodeKind == kNodeSweep || shape->m_pGeometry->m_nNodeKind == kNodeExtrusion);
  doc_.SetCurrentNode(shape);
  EXPECT_FALSE(Enabled(CVrmlDoc::kCmdConvertToNurbsSurface)) << "planar faces";
  static_cast<CExtrusion*>(shape->m_pGeometry)->m_surfaceType = 2;
  CString type;
  shape->m_pGeometry->GetTypeName(type, 0);
  answer_ = IDNO;
  messages_.clear();
  ASSERT_TRUE(Run(kEnableMeshEditor));
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], "This operation will convert your " + std::string(type.GetString()) +
                              " Node into a NurbsSurface.\nShall we proceed?");
  EXPECT_NE(shape->m_pGeometry->m_nNodeKind, kNodeNurbsSurface);
  // The reply is still IDNO, yet the conversion goes through: this command does not depend on a
  // Yes, unlike Enable Mesh Editor above.
  ASSERT_TRUE(Run(CVrmlDoc::kCmdConvertToNurbsSurface));
  EXPECT_EQ(shape->m_pGeometry->m_nNodeKind, kNodeNurbsSurface);
}

// ------------------------------------------------- unusable geometry on export

TEST_F(ModelCommands, ExportGivesShapesWithoutUsableGeometryATinyBox) {
  Import(
      "<Transform DEF='Top'><Shape DEF='None'><Box/></Shape><Shape DEF='Mixed'><Box/></Shape>"
      "<Shape DEF='One'><Extrusion crossSection='0 0 1 0' spine='0 0 0 0 1 0'/></Shape>"
      "<Shape DEF='Two'><Extrusion crossSection='0 0 1 0' spine='0 0 0 0 1 0'/></Shape></Transform>");
  // The readers refuse such geometry: it is made here.
  CShape* none = Shape("None");
  ASSERT_NE(none, nullptr);
  ReplaceGeometry(none, nullptr);
  auto* one = dynamic_cast<CExtrusion*>(Shape("One")->m_pGeometry);
  ASSERT_NE(one, nullptr);
  const double x1[] = {0}, y1[] = {0};
  C2DPointsRecord single{x1, y1, 1};
  // A section of one point cannot sweep a surface. Shape Two keeps its two-point section as the
  // counterpart just past the limit.
  one->GetCrossSection()->SetCrossSection(&single);
  ASSERT_FALSE(one->IsUsable());
  // A sculpture whose two sections have 4 and 5 points.
  CShape* mixed = Shape("Mixed");
  auto* sculpture = new CSculpture(mixed);
  for (int n : {4, 5}) {
    std::vector<double> xs(n), ys(n);
    // The points lie evenly on the unit circle: for n = 4 they are about (1, 0), (0, 1), (-1, 0)
    // and (0, -1). The differing counts are what leaves the sections without matching points.
    for (int i = 0; i < n; ++i) xs[i] = std::cos(6.283 * i / n), ys[i] = std::sin(6.283 * i / n);
    double m[12];
    SetIdentityMatrix(m);
    m[10] = n;
    CGroup* vertebra = sculpture->AppendVertebra(m, 0);
    ASSERT_NE(vertebra, nullptr);
    C2DPointsRecord record{xs.data(), ys.data(), n};
    sculpture->SetCrossSection(&record, vertebra, false);
  }
  ASSERT_FALSE(sculpture->IsUsable());
  ReplaceGeometry(mixed, sculpture);
  const std::string out = (std::filesystem::temp_directory_path() / "model_commands_export.x3d").string();
  files_.push_back(out);
  const size_t steps = panels_.steps.size();
  ASSERT_TRUE(doc_.ExportScene(out.c_str(), 0xA2, nullptr));
  for (const char* name : {"None", "One", "Mixed"}) {
    CNode__* g = Shape(name)->m_pGeometry;
    ASSERT_NE(g, nullptr) << name;
    ASSERT_EQ(g->m_nNodeKind, kNodeBox) << name;
    // The size tells the replacement from a Box of default size, so the kind alone would not be
    // enough.
    EXPECT_DOUBLE_EQ(static_cast<CBox*>(g)->m_size[0], 0.01);
    EXPECT_EQ(g->GetParent(), Shape(name));
  }
  EXPECT_NE(Shape("Two")->m_pGeometry->m_nNodeKind, kNodeBox) << "a two-point section is kept";
  // The export changes the scene here but must not add anything to the undo steps.
  EXPECT_EQ(panels_.steps.size(), steps);
}

// ------------------------------------------------------ appearance copies

TEST_F(ModelCommands, UseCopiesOfAnAppearanceFollowTheirSourceAtTheNextIdleCall) {
  CStudioApp& app = app_;
  // U1 and U2 use the whole appearance, while Own has an appearance of its own and uses only the
  // TextureTransform. The idle call has to renew whole copies in the first case and a single node
  // in the second.
  Import(
      "<Transform DEF='Top'>"
      "<Shape DEF='Src'><Appearance DEF='AP'><Material DEF='M' diffuseColor='1 0 0'/><ImageTexture url='\"a.png\"'/>"
      "<TextureTransform DEF='TT' scale='1 1'/></Appearance><Box/></Shape>"
      "<Shape DEF='U1'><Appearance USE='AP'/><Box/></Shape><Shape DEF='U2'><Appearance USE='AP'/><Box/></Shape>"
      "<Shape DEF='Own'><Appearance><ImageTexture url='\"b.png\"'/><TextureTransform USE='TT'/></Appearance><Box/></Shape>"
      "</Transform>");
  CShape* source = Shape("Src");
  CShape* copies[] = {Shape("U1"), Shape("U2")};
  for (CShape* copy : copies) {
    ASSERT_NE(copy->m_pAppearance, nullptr);
    ASSERT_NE(copy->m_pAppearance, source->m_pAppearance) << "the USE is a copy of its own";
    ASSERT_EQ(copy->m_pAppearance->m_pUseTarget, source->m_pAppearance);
  }
  CShape* own = Shape("Own");
  ASSERT_NE(own->m_pAppearance, nullptr);
  ASSERT_EQ(own->m_pAppearance->m_Textures.GetCount(), 1);
  CObject* ownTexture = own->m_pAppearance->m_Textures.GetHead();
  // Goes through the Shape on every call, because the idle call may replace the appearance and a
  // kept transform pointer would then be stale.
  auto scaleOf = [](CShape* shape) {
    auto* t = static_cast<CTextureTransform*>(shape->m_pAppearance->m_TextureTransforms.GetHead());
    return t->m_Scale[0];
  };
  auto* t = static_cast<CTextureTransform*>(source->m_pAppearance->m_TextureTransforms.GetHead());
  const double two[2] = {2, 2}, three[2] = {3, 3};
  t->SetFields(two, nullptr, nullptr, nullptr);
  // Two changes before one idle call: the copies must show the last value, 3, and not 2.
  t->SetFields(three, nullptr, nullptr, nullptr);
  EXPECT_DOUBLE_EQ(scaleOf(copies[0]), 1) << "not before the idle call";
  // Kept only to compare addresses later; it must not be dereferenced after the idle call, which
  // replaces the copy.
  CAppearance* before = copies[0]->m_pAppearance;
  app.OnIdle(0);
  for (CShape* copy : copies) {
    EXPECT_DOUBLE_EQ(scaleOf(copy), 3);
    EXPECT_EQ(copy->m_pAppearance->m_pUseTarget, source->m_pAppearance);
    EXPECT_EQ(copy->m_pAppearance->GetParent(), copy);
    // The material is a palette entry that the copies share.
    EXPECT_EQ(copy->GetMaterial(), source->GetMaterial());
  }
  // The idle call clears the flag once the copies are renewed, which is why the second call below
  // finds nothing to do.
  EXPECT_EQ(app.m_bAppearanceChanged, 0);
  // The USE'd transform is renewed in the Shape's own appearance, whose
  // texture stays.
  EXPECT_DOUBLE_EQ(scaleOf(own), 3);
  EXPECT_EQ(own->m_pAppearance->m_Textures.GetHead(), ownTexture);
  // Nothing pending: the next idle call makes no new copies.
  CAppearance* refreshed = copies[0]->m_pAppearance;
  EXPECT_NE(refreshed, before);
  app.OnIdle(0);
  EXPECT_EQ(copies[0]->m_pAppearance, refreshed);
}

TEST_F(ModelCommands, ClassifySubtreeReportsViewpointsAndTheShapeOfAGeometry) {
  Import(
      "<Transform DEF='Top'><Transform DEF='V'><Viewpoint/></Transform>"
      "<Transform DEF='K'><Shape DEF='KS'><Box/></Shape></Transform></Transform>");
  CNode__* geometry = Shape("KS")->m_pGeometry;
  // The result is a set of bits: 2 for a Viewpoint in the subtree, 4 for the Shape that holds the
  // given geometry. Top contains both; with a null geometry only 2 remains, and the Shape itself
  // gives 4.
  EXPECT_EQ(doc_.ClassifySubtree(Node("Top"), geometry), 2 | 4);
  EXPECT_EQ(doc_.ClassifySubtree(Node("Top"), nullptr), 2);
  EXPECT_EQ(doc_.ClassifySubtree(Shape("KS"), geometry), 4);
}

TEST_F(ModelCommands, ASupportFileIsAppendedFromTheInstallationOrNotAtAll) {
  FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  std::fputs("head\n", out);
  EXPECT_FALSE(AppendSupportFile("no_such_support_file.wrl", out));
  // The text head and its newline are 5 bytes, as tmpfile opens in binary mode. A failed append
  // must leave the position there, so the output gets no partial text.
  EXPECT_EQ(std::ftell(out), 5);
  EXPECT_TRUE(AppendSupportFile("KeyBoardSensor.x3d", out));
  EXPECT_GT(std::ftell(out), 5);
  // Closing a tmpfile also deletes it, so it needs no entry in files_.
  std::fclose(out);
}

TEST(EnclosingAppearance, StopsAtChildNodesGroupsAndGenericNodes) {
  // Parents are declared before their children. Locals are destroyed in reverse order, so no child
  // outlives the node its parent pointer names.
  CAppearance appearance;
  CTextureTransform transform;
  transform.SetParent(&appearance);
  EXPECT_EQ(transform.GetEnclosingAppearance(), &appearance);
  CGroup group;
  CTextureTransform inGroup;
  inGroup.SetParent(&group);
  EXPECT_EQ(inGroup.GetEnclosingAppearance(), nullptr);
  CGenericNode generic("ProtoInstance");
  // The generic node itself sits under the appearance, so a walk that went past it would find one.
  // The expected null shows that the search ends at the generic node.
  generic.SetParent(&appearance);
  CTextureTransform inGeneric;
  inGeneric.SetParent(&generic);
  EXPECT_EQ(inGeneric.GetEnclosingAppearance(), nullptr);
}

}  // namespace
