// The support models: every staged model and the HUD world read as worlds;
// a missing viewpoint model is reported once per run; missing or corrupt
// models leave their icon undrawn.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "creation_test_support.h"
#include "platform/mfc/carchive.h"
#include "platform/mfc/cfile.h"
#include "studio/scene/group.h"
#include "studio/scene/sensors_animation.h"
#include "studio/shell/studio_app.h"

namespace {

// One application object serves all tests of the program. It is made on first use and never
// deleted, so a changed setting lasts until somebody puts it back.
CStudioApp& App() {
  static CStudioApp* app = new CStudioApp;
  return *app;
}

// The loading test uses this list to label a missing model by its index, so the order should
// follow the document's model numbers and the list must have at least kSupportModelCount entries.
const char* const kModels[] = {"viewp.ic3",    "pntlight.ic3",     "dirlight.ic3",   "spotlight.ic3", "inline.ic3",
                               "sound.ic3",    "animation.ic3",    "touchsen.ic3",   "proxsen.ic3",   "vissen.ic3",
                               "backg.ic3",    "dance.ic3",        "sphereEnvMap.ic3", "plane.ic3",   "widget_tran.ic3",
                               "widget_rot.ic3", "widget_scale.ic3"};

// Gives each test an installation folder of its own that starts without any model. A test decides
// which models are missing by what it copies in, and message boxes are recorded instead of shown.
class SupportModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process number and the test name keep runs at the same time from sharing a folder.
    dir_ = std::filesystem::temp_directory_path() /
           ("zorv_support_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_ / "stf");
    // Every box is answered with OK, so questions count as accepted. The handler captures this
    // fixture and must be taken out again before the fixture goes away.
    previous_ = AfxSetMessageBoxHandler([this](LPCTSTR text, UINT, UINT) {
      messages_.push_back(text);
      return IDOK;
    });
    saved_ = App().m_installDir;
    App().m_installDir = (dir_.string() + "/").c_str();
  }
  void TearDown() override {
    App().m_installDir = saved_;
    AfxSetMessageBoxHandler(previous_);
    std::filesystem::remove_all(dir_);
  }
  void CopyStaged(const char* name) {
    // Without an error code argument copy_file throws if the staged model is not there, so a gap
    // in the staging shows up at once.
    std::filesystem::copy_file(std::filesystem::path(ZORV_STAGE_DIR) / "stf" / name, dir_ / "stf" / name);
  }

  std::filesystem::path dir_;
  CString saved_;
  AfxMessageBoxHandler previous_;
  std::vector<std::string> messages_;
};

// Runs first in this program: the once-per-run message is still due.
TEST_F(SupportModelTest, AMissingViewpointModelIsReportedOncePerRunAndOtherModelsStillLoad) {
  for (const char* name : kModels)
    if (std::string(name) != "viewp.ic3") CopyStaged(name);
  // Overwrites the good copy, so this model exists but can't be read, while viewp.ic3 does not
  // exist at all. The temporary stream closes at the end of the statement, before the documents
  // load.
  std::ofstream(dir_ / "stf" / "pntlight.ic3", std::ios::trunc) << "not a world";
  {
    // Two documents load their models from the same broken folder, yet the check below expects one
    // message in total. It also shows that the corrupt point light adds no message of its own.
    CVrmlDoc first;
    CVrmlDoc second;
    EXPECT_EQ(first.m_pSupportModels[CVrmlDoc::kModelViewpoint], nullptr);
    EXPECT_EQ(first.m_pSupportModels[CVrmlDoc::kModelPointLight], nullptr);
    EXPECT_NE(second.m_pSupportModels[CVrmlDoc::kModelSpotLight], nullptr);
  }
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], "There is something wrong with your Zorv Studio installation\nPlease reinstall");
}

TEST_F(SupportModelTest, EveryStagedModelLoadsAndTheWidgetsCarryTheirPickBit) {
  for (const char* name : kModels) CopyStaged(name);
  CVrmlDoc doc;
  for (int i = 0; i < CVrmlDoc::kSupportModelCount; ++i) EXPECT_NE(doc.m_pSupportModels[i], nullptr) << kModels[i];
  for (CNode__* widget : doc.m_pWidgetModels) {
    // The pick bit is expected on the group linked below the widget's outer node, so that group is
    // fetched before the options are read.
    ASSERT_NE(widget, nullptr);
    CGroup* linked = widget->GetLinkedNode()->AsGroup();
    ASSERT_NE(linked, nullptr);
    EXPECT_NE(linked->m_nOptions & 0x2000u, 0u);
  }
  // The dance model holds the 3-D text's dances, each with its keys.
  EXPECT_EQ(doc.CountDanceAnimations(), 4);
  for (int n = 0; n < 4; ++n) {
    auto* dance = dynamic_cast<CTProc*>(doc.GetDanceAnimation(n));
    ASSERT_NE(dance, nullptr) << n;
    // Each dance drives exactly one node, and that node's entry must hold at least three keys.
    ASSERT_EQ(dance->m_NodeKeys.GetCount(), 1) << n;
    EXPECT_GE(static_cast<CNodeKeyData*>(dance->m_NodeKeys.GetHead())->m_Keys.GetCount(), 3) << n;
  }
  // The models live in the utility group, apart from the user's scene.
  EXPECT_EQ(doc.m_pUtilityGroup->GetLinkedNode()->m_strDefName, "Utility_Nodes");
  EXPECT_TRUE(messages_.empty());
}

TEST_F(SupportModelTest, TheHudWizardMergesFourTouchableShapes) {
  CopyStaged("the_hud.lzm");
  CVrmlDoc doc;
  doc.BuildDefaultScene();
  // The recorded question is answered with OK by the fixture, so the wizard goes on to merge the
  // HUD world.
  doc.OnHudWizard();
  ASSERT_EQ(messages_.size(), 1u);
  // Searching backwards from position 0 can match only at the start, so this tests the opening of
  // the text and leaves the rest free.
  EXPECT_EQ(messages_[0].rfind("This Wizard will create a HUD, ( Heads Up Display )\r\n", 0), 0u);
  CNode__* hud = doc.FindNodeByDefName("HUD", nullptr, nullptr, false);
  ASSERT_NE(hud, nullptr);
  CObList shapes, sensors;
  // The search starts at the HUD node, so shapes and sensors elsewhere in the document are not
  // counted.
  doc.CollectNodesOfKind(kNodeShape, shapes, hud);
  doc.CollectNodesOfKind(kNodeSensor, sensors, hud);
  EXPECT_EQ(shapes.GetCount(), 4);
  EXPECT_EQ(sensors.GetCount(), 4);
}

TEST_F(SupportModelTest, CancellingTheHudQuestionChangesNothing) {
  CopyStaged("the_hud.lzm");
  CVrmlDoc doc;
  doc.BuildDefaultScene();
  // Replaces the fixture's handler for this test. TearDown still restores the one saved before
  // SetUp, so nothing has to be undone here.
  AfxSetMessageBoxHandler([](LPCTSTR, UINT, UINT) { return IDCANCEL; });
  doc.OnHudWizard();
  EXPECT_TRUE(doc.GetGroundGroup()->m_Children.IsEmpty());
}

}  // namespace
