// The Browser Output window of a Debug run: its tree, the status and log of
// an animation stopped by a sensor, the indentation of the text pane, and a
// window closed in the middle of a run.
#include "simulation_fixture.h"
#include "platform/ui/dialog_template.h"
#include "studio/animation/browser_output_dlg.h"

namespace {

class OutputWindowTest : public SimulationTest {
 protected:
  void SetUp() override {
    SimulationTest::SetUp();
    std::string errors;
    // The output window is built from these templates, so they have to be loaded before a test
    // calls Debug.
    ASSERT_TRUE(AfxLoadDialogTemplates(ZORV_SOURCE_DIR "/studio/res/stf/animation.dlg", &errors)) << errors;
    // The hook is shared by all simulators. It is saved here and put back in TearDown, so that a
    // test's own hook does not outlive it.
    savedPick_ = CSceneSimulator::PickHook();
  }
  void TearDown() override {
    CSceneSimulator::PickHook() = savedPick_;
    SimulationTest::TearDown();
  }
  // Returns the texts of the direct children only, in sibling order; an item without children
  // gives an empty vector.
  static std::vector<CString> Children(CTreeCtrl* tree, HTREEITEM item) {
    std::vector<CString> texts;
    for (HTREEITEM child = tree->GetChildItem(item); child; child = tree->GetNextSiblingItem(child))
      texts.push_back(tree->GetItemText(child));
    return texts;
  }
  std::function<CNode__*(CSceneSimulator*, int, int)> savedPick_;
};

TEST_F(OutputWindowTest, AnAnimationStoppedByATouchSensorShowsWhenAndByWhom) {
  CGroup* box = AddBox("Box");
  CTProc* anim = AddAnimation("Spin", 10.0, 1, 1);
  CNodeKeyData* keys = Animate(anim, box);
  Key(keys, 0, 0);
  Key(keys, 1, 5);
  AddAnimation("Quiet", 1.0, 0, 0);
  CSensor* touch = AddSensor("Touch", 0);
  Entry(touch->m_Triggers, anim, 1, 0);  // "Is Clicked" stops Spin
  AddSensor("Lonely", 0);
  CNode__* shape = box->m_pLinkedNode;
  // Whatever point is clicked, the pick returns the box's shape, so the mouse coordinates used
  // below do not matter.
  CSceneSimulator::PickHook() = [shape](CSceneSimulator*, int, int) { return shape; };
  CSceneSimulator* sim = Debug();
  ASSERT_TRUE(sim);
  CBrowserOutputDlg* window = sim->m_pOutputWindow;
  ASSERT_TRUE(window);
  CTreeCtrl* tree = window->Tree();
  ASSERT_TRUE(tree);
  HTREEITEM spin = window->RootItemOf(anim);
  ASSERT_TRUE(spin);
  EXPECT_EQ(tree->GetItemText(spin), "Animation: Spin");
  EXPECT_EQ(Children(tree, spin).at(0), "Status: Autostarted at T =  0.0000");
  // The first child of an animation's item is its status, and the animated nodes hang below that.
  EXPECT_EQ(Children(tree, tree->GetChildItem(spin)), std::vector<CString>{"Node: Transform"});
  // Entries: none on the animations, "Sensor Log::" and "Triggers:" on the
  // sensor with one.
  EXPECT_EQ(Children(tree, window->RootItemOf(doc_.FindNodeByDefName("Quiet", nullptr, nullptr, false))),
            (std::vector<CString>{"Status: Idle Since the Start", "Animation Log:"}));
  EXPECT_EQ(Children(tree, window->RootItemOf(touch)), (std::vector<CString>{"Sensor Log::", "Triggers:"}));
  EXPECT_TRUE(Children(tree, window->RootItemOf(doc_.FindNodeByDefName("Lonely", nullptr, nullptr, false))).empty());

  sim->Run();
  while (sim->m_nCurrentTime - sim->m_nClockStart < 2500) sim->OnIdle();
  // The loop above leaves at the first idle call with 2500 or more on the clock, and the text
  // expected below needs exactly that: 2500 thousandths are T = 2.5000. Button down and up at one
  // point make the click.
  sim->OnMouseDown(5, 5, nullptr);
  sim->OnMouseUp(5, 5, nullptr);
  const CString line = "Stoped at T =  2.5000: Triggered by Touch";
  EXPECT_EQ(Children(tree, spin).at(0), "Status: " + line);
  // The log is the sibling after the status item. Only its last line is compared, since earlier
  // events may have left lines before it.
  const std::vector<CString> log = Children(tree, tree->GetNextSiblingItem(tree->GetChildItem(spin)));
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), line);
  EXPECT_EQ(Children(tree, tree->GetChildItem(window->RootItemOf(touch))),
            std::vector<CString>{"Triggered at T =  2.5000"});
  EXPECT_NE(window->GetLogText().Find("Step Number 0"), -1);
}

TEST_F(OutputWindowTest, DeepLogLinesAreIndentedBy50BlanksAtMost) {
  CSceneSimulator* sim = Debug();
  ASSERT_TRUE(sim && sim->m_pOutputWindow);
  sim->ClearLog();
  sim->LogLine("deep\r\n", 20);
  sim->LogLine("two\r\n", 2);
  ASSERT_EQ(sim->GetLogLines().size(), 2u);
  // Each level adds three blanks up to a limit of 50: level 20 would need 60 and is cut, while
  // level 2 gets its full 6.
  EXPECT_EQ(sim->GetLogLines()[0], std::string(50, ' ') + "deep\r\n");
  EXPECT_EQ(sim->GetLogLines()[1], "      two\r\n");
  const CString pane = sim->m_pOutputWindow->GetLogText();
  EXPECT_NE(pane.Find(CString(std::string(50, ' ').c_str()) + "deep"), -1);
}

TEST_F(OutputWindowTest, ClosingTheWindowMidRunOnlyStopsTheLogging) {
  CGroup* box = AddBox("Box");
  CNodeKeyData* keys = Animate(AddAnimation("Spin", 2.0, 1, 1), box);
  Key(keys, 0, 0);
  Key(keys, 1, 4);
  CSceneSimulator* sim = Debug();
  ASSERT_TRUE(sim && sim->m_pOutputWindow);
  sim->Run();
  sim->OnIdle();
  // The simulator has to drop its pointer when the window goes, so the member is read afresh below
  // and no copy of it is kept.
  sim->m_pOutputWindow->DestroyWindow();  // as the close box does
  EXPECT_EQ(sim->m_pOutputWindow, nullptr);
  EXPECT_FALSE(sim->IsOutputOpen());
  // The count is taken after closing, so one line logged by the later idle calls would show.
  const std::size_t lines = sim->GetLogLines().size();
  const double before = box->m_Translation[0];
  for (int i = 0; i < 4; ++i) sim->OnIdle();
  EXPECT_EQ(sim->GetLogLines().size(), lines);
  // The keys take the box from 0 to 4, so the four idle calls must cover more than a quarter of
  // the way.
  EXPECT_GT(box->m_Translation[0], before + 1.0);  // the animation plays on
  // Terminate also clears the global simulator, so sim is not used after this. The box must be
  // back at 0, its place before the run.
  sim->Terminate();
  EXPECT_EQ(g_pSceneSimulator, nullptr);
  EXPECT_NEAR(box->m_Translation[0], 0, 1e-12);
}

}  // namespace
