// The widget's show and mode commands, the Drag Selected Node wizard's
// scene building and the texture-aspect scaling of four-point face sets.
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "creation_test_support.h"
#include "studio/document/node_matrices.h"
#include "studio/scene/appearance.h"
#include "studio/scene/geometry.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/mesh_geometry.h"
#include "studio/scene/numeric.h"
#include "studio/scene/rgb_image.h"
#include "studio/scene/sensors_animation.h"
#include "studio/shell/studio_app.h"

namespace {

// Runs the document's widget commands against a settings file of its own. SetUp names the file in
// ZORV_SETTINGS_FILE and creates the app, a test then drives doc_, and the result is read from the
// "Config" settings, from the scene under the root group, or from both. PlaceBox, World and
// ExpectSamePlace work together: place a shape, take its world matrix, run a command, compare.
class WidgetCommandTest : public CreationTest {
 protected:
  // The variable is set before the app is constructed, so anything the constructor reads already
  // sees this file. The process id in the name keeps test processes that run side by side from
  // sharing settings.
  void SetUp() override {
    settings_ = std::filesystem::temp_directory_path() / ("widget_commands_" + std::to_string(::getpid()) + ".ini");
    setenv("ZORV_SETTINGS_FILE", settings_.c_str(), 1);
    app_ = std::make_unique<CStudioApp>();
    CreationTest::SetUp();
  }
  // Undoes SetUp backwards: the base fixture ends while the app still exists, and the file goes
  // last, so that a write made while the app is destroyed leaves nothing behind.
  void TearDown() override {
    CreationTest::TearDown();
    app_.reset();
    std::filesystem::remove(settings_);
  }
  // The tests pass -1 as the fallback, a value they never expect, so a missing key fails the
  // comparison.
  int Setting(const char* key, int fallback) { return app_->GetSettingInt("Config", key, fallback); }

  // A Box Shape in a carrier with the translation, under the ground group.
  CShape* PlaceBox(double x, double y, double z) {
    double matrix[12];
    SetIdentityMatrix(matrix);
    // Elements 9 to 11 of the twelve hold the translation; the nine before them stay as the
    // identity.
    matrix[9] = x, matrix[10] = y, matrix[11] = z;
    auto* shape = new CShape(new CBox(1, 1, 1, nullptr), new CAppearance());
    new CGroup(matrix, Ground(), shape);
    shape->m_strDefName = "Thing";
    return shape;
  }
  static void World(CNode__* node, double* out) { GetNodeWorldMatrix(node, out, true, nullptr); }
  // Compares all twelve elements, so a changed rotation or scale fails as well as a moved origin.
  // The tolerance allows for rounding in the product of the nested groups' matrices.
  static void ExpectSamePlace(const double* a, const double* b) {
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(a[i], b[i], 1e-9) << i;
  }
  // Searches from the root group, so it covers whatever the wizard adds to the scene; a null
  // result is how the tests see that a group was not built.
  CNode__* Named(const char* name) { return doc_.FindWidgetPart(doc_.m_pRootGroup, name); }

  std::filesystem::path settings_;
  std::unique_ptr<CStudioApp> app_;
};

TEST_F(WidgetCommandTest, ModeCyclesOnlyWhileShownAndSkipsAWholeSceneWorkingGroup) {
  // Starts hidden with orientation 1, so the first mode command can be seen to leave the setting
  // alone and yet ask for a redraw.
  app_->SetSettingInt("Config", "WidgetVisible", 0);
  app_->SetSettingInt("Config", "WidgetOrientation", 1);
  const int redraws = panels_.redraws;
  doc_.OnWidgetMode();
  EXPECT_EQ(Setting("WidgetOrientation", -1), 1);
  EXPECT_GT(panels_.redraws, redraws);
  doc_.OnShowWidget();
  EXPECT_EQ(Setting("WidgetVisible", -1), 1);

  // A working group of its own: Parent, Selected, Working Group, Ground.
  const double origin[3] = {0, 0, 0};
  CGroup* carrier = doc_.CreateGroup(origin, Ground(), true, 0);
  doc_.SetWorkingGroup(carrier->GetLinkedNode());
  // Starts from the 1 set above: 1 goes to 2, 3, wraps to 0 and comes back to 1, which is where
  // the whole-scene step below begins.
  for (int expected : {2, 3, 0, 1}) {
    doc_.OnWidgetMode();
    EXPECT_EQ(Setting("WidgetOrientation", -1), expected);
  }
  // The whole scene as the working group: Selected goes to Ground.
  doc_.SetWorkingGroup(doc_.m_pRootGroup->GetLinkedNode());
  // From 1 the first call skips 2 and lands on 3, and the second wraps to 0. Without the skip two
  // calls would end at 3, so the final 0 tells the cases apart.
  doc_.OnWidgetMode();
  doc_.OnWidgetMode();
  EXPECT_EQ(Setting("WidgetOrientation", -1), 0);
  // The same command that showed the widget hides it again, since it toggles the setting.
  doc_.OnShowWidget();
  EXPECT_EQ(Setting("WidgetVisible", -1), 0);
}

TEST_F(WidgetCommandTest, DragWizardWrapsAShapeAndKeepsItsWorldPlacement) {
  CShape* shape = PlaceBox(1, 2, 3);
  double before[12];
  World(shape, before);
  CVrmlDoc::DragWizardChoice plane;
  // The limits run first minimum, first maximum, second minimum, second maximum; the last one, 2,
  // is what m_dSecondMax must hold below. Type and alignment keep their defaults.
  plane.limits[0] = -1, plane.limits[1] = 1, plane.limits[2] = -2, plane.limits[3] = 2;
  plane.firstOn = plane.secondOn = 1;
  doc_.SetCurrentNode(shape);
  CSensor* sensor = doc_.BuildDragSensorStructure(shape, plane);
  ASSERT_TRUE(sensor);
  CNode__* wrapper = Named("DragWizGrp");
  CNode__* outer = Named("DragWizardGroup");
  ASSERT_TRUE(wrapper && outer);
  EXPECT_EQ(Named("DragWizardGroupAlign"), nullptr);
  // The expected nesting is the shape inside DragWizGrp inside DragWizardGroup, with no align
  // group for the default alignment.
  EXPECT_TRUE(CNode__::IsInSubtreeOf(shape, wrapper));
  EXPECT_TRUE(CNode__::IsInSubtreeOf(wrapper, outer));
  double after[12];
  World(shape, after);
  ExpectSamePlace(before, after);
  // The outer group took the old transform; the dragged group's is reset.
  EXPECT_NEAR(outer->FindTransform()->m_Translation[0], 0, 1e-12);
  EXPECT_EQ(sensor->m_strDefName, "DragWizardSensor");
  EXPECT_EQ(sensor->m_nSensorType, 4);
  // The one trigger must point at the inner group. The outer group holds the old placement, so it
  // has to stay put while the inner one is dragged.
  ASSERT_EQ(sensor->m_Triggers.GetCount(), 1);
  EXPECT_EQ(static_cast<CTrigger*>(sensor->m_Triggers.GetHead())->m_pTarget, wrapper);
  EXPECT_EQ(sensor->m_bFirstLimit, 1);
  EXPECT_EQ(sensor->m_bSecondLimit, 1);
  EXPECT_EQ(sensor->m_dSecondMax, 2);
  // The build moves the selection from the shape to the new sensor.
  EXPECT_EQ(doc_.m_pCurrentNode, sensor);
}

TEST_F(WidgetCommandTest, DragWizardAlignsCylindersAboutXAndLimitsByKind) {
  // Each round asks for both limits, but type 1 keeps only the first, type 2 keeps neither and
  // type 0 keeps both. An align group is expected for type 1 with alignment 0 and type 0 with
  // alignment 2, not for type 1 with alignment 1 or type 2 with alignment 0.
  struct Case {
    int type, alignment;
    bool aligned;
    int firstLimit, secondLimit;
  } cases[] = {{1, 1, false, 1, 0}, {1, 0, true, 1, 0}, {2, 0, false, 0, 0}, {0, 2, true, 1, 1}};
  int round = 0;
  for (const Case& c : cases) {
    CShape* shape = PlaceBox(round, 0, -round);
    double before[12];
    World(shape, before);
    CVrmlDoc::DragWizardChoice choice;
    choice.type = c.type;
    choice.alignment = c.alignment;
    choice.limits[0] = -3, choice.limits[1] = 3, choice.limits[2] = -4, choice.limits[3] = 4;
    choice.firstOn = choice.secondOn = 1;
    doc_.SetCurrentNode(shape);
    CSensor* sensor = doc_.BuildDragSensorStructure(shape, choice);
    ASSERT_TRUE(sensor) << round;
    EXPECT_EQ(sensor->m_nSensorType, c.type + 4) << round;
    EXPECT_EQ(sensor->m_bFirstLimit, c.firstLimit) << round;
    EXPECT_EQ(sensor->m_bSecondLimit, c.secondLimit) << round;
    // A limit the type does not support leaves its maximum at -1.0 instead of taking the 3 or 4
    // from the choice.
    if (!c.firstLimit) EXPECT_EQ(sensor->m_dFirstMax, -1.0) << round;
    if (!c.secondLimit) EXPECT_EQ(sensor->m_dSecondMax, -1.0) << round;
    auto* entry = static_cast<CTrigger*>(sensor->m_Triggers.GetHead());
    EXPECT_EQ(entry->m_nAction, c.type == 0 ? 0 : 1) << round;
    // With an align group the trigger points at that group instead of DragWizGrp, so the target's
    // name shows which structure was built.
    const bool aligned = entry->m_pTarget && entry->m_pTarget->m_strDefName == "DragWizardGroupAlign";
    EXPECT_EQ(aligned, c.aligned) << round;
    double after[12];
    World(shape, after);
    ExpectSamePlace(before, after);
    // The names are fixed, not made unique: rename this round's groups.
    for (const char* name : {"DragWizGrp", "DragWizardGroup", "DragWizardGroupAlign", "DragWizardSensor"})
      while (CNode__* n = Named(name)) n->m_strDefName = "Done";
    ++round;
  }
}

TEST_F(WidgetCommandTest, TextureAspectScalesOnlyFourPointFaceSetsWithAnImage) {
  // The longer image side keeps scale 1 and the other gets the ratio: 100 by 200 gives 100 / 200 =
  // 0.5 in x, and 200 by 100 gives 0.5 in y. Five points, or a width of zero, must leave the scale
  // at 1.
  struct Case {
    int points, width, height;
    double sx, sy;
  } cases[] = {{4, 100, 200, 0.5, 1}, {4, 200, 100, 1, 0.5}, {5, 100, 200, 1, 1}, {4, 0, 100, 1, 1}};
  for (const Case& c : cases) {
    const double origin[3] = {0, 0, 0};
    // CreateGroup returns the carrier that holds the scale, while the command works on the group
    // linked to it. The test therefore selects one and checks the other.
    CGroup* groupCarrier = doc_.CreateGroup(origin, Ground(), true, 0);
    CNode__* group = groupCarrier->GetLinkedNode();
    auto* faces = new CFaces();
    // The trailing parentheses zero the array, so every point lies at the origin and the cases
    // differ in the number of points, not in shape.
    faces->m_points = new double[3 * c.points]();
    faces->m_pointCount = c.points;
    auto* appearance = new CAppearance();
    auto* shape = new CShape(faces, appearance);
    double identity[12];
    SetIdentityMatrix(identity);
    new CGroup(identity, group, shape);
    CImageTexture* texture = appearance->GetFirstTexture();
    // Adds a texture only if the new appearance has none, so that the image below sits on the
    // first texture in either case.
    if (!texture) {
      texture = new CImageTexture();
      appearance->m_Textures.AddTail(texture);
    }
    RGBImageRec image;
    image.m_nSourceWidth = c.width;
    image.m_nSourceHeight = c.height;
    texture->m_pImage = &image;
    doc_.SetCurrentNode(group);
    doc_.OnAutoScaleTextureAspect();
    // The image is a local of this iteration while the shape stays in the scene, so the texture
    // must drop the pointer before the image goes out of scope.
    texture->m_pImage = nullptr;
    EXPECT_DOUBLE_EQ(groupCarrier->m_Scale[0], c.sx) << c.points << " " << c.width;
    EXPECT_DOUBLE_EQ(groupCarrier->m_Scale[1], c.sy) << c.points << " " << c.width;
    EXPECT_DOUBLE_EQ(groupCarrier->m_Scale[2], 1.0);
  }
}

}  // namespace
