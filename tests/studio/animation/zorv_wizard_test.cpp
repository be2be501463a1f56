// The animation wizards through zorv_wizard (the keys they make, the groups,
// the sensor, the saved world played back by zorv_simulate) and in the
// studio's window (the remembered choices, the summary, the camera and drag
// sensor dialogs' enabling).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ui/cdialog.h"
#include "platform/ui/controls.h"
#include "platform/ui/frame.h"
#include "platform/ui/propsheet.h"
#include "platform/ui/test_responder.h"
#include "platform/ui/uiapp.h"
#include "studio/animation/animation_wizards.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/group.h"
#include "studio/shell/child_frame.h"
#include "studio/shell/document_windows.h"
#include "studio/shell/drag_sensor_wizard_dlg.h"
#include "studio/shell/main_frame.h"
#include "studio/shell/startup_splash.h"
#include "studio/view/vrml_view.h"
#include "tests/studio/shell/shell_test_support.h"

namespace {

namespace fs = std::filesystem;

// The result of one program run. The status stays at -1 unless the program exited by itself, so
// each test that expects an exit code also catches a crash.
struct RunResult {
  int status = -1;
  std::string out;
};

// Runs either of the two programs through the shell and waits for its end. Arguments must come
// quoted where the shell needs it. Messages on the error output are discarded and cannot disturb
// the parsing of the printed lines.
RunResult RunProgram(const char* program, const std::string& arguments) {
  RunResult run;
  const std::string command = std::string(program) + " " + arguments + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, pipe)) run.out += buffer;
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// One printed key: its place in the period from 0 to 1, the translation, the rotation as axis and
// angle in radians, and the scale.
struct Key {
  double fraction, t[3], r[4], s[3];
};

// The key lines that follow "animation NAME ...".
std::vector<Key> KeysOf(const std::string& out, const std::string& name, std::string* header = nullptr) {
  std::vector<Key> keys;
  std::istringstream lines(out);
  std::string line;
  bool inside = false;
  while (std::getline(lines, line)) {
    if (line.rfind("animation ", 0) == 0) {
      // The space after the name makes the match exact. Without it, a search for Camera_Animation
      // would also take the keys of Camera_Animation_up_down.
      inside = line.rfind("animation " + name + " ", 0) == 0;
      // The header is written only on a match; a caller's string keeps its old content if the
      // animation is not there.
      if (inside && header) *header = line;
      continue;
    }
    Key k;
    int index;
    // An index, a fraction and ten transform values make 12 conversions. Group and sensor lines
    // that follow the keys convert nothing and are passed over, so the flag need not be reset for
    // them.
    if (inside && std::sscanf(line.c_str(),
                              "key %d fraction %lf translation %lf %lf %lf rotation %lf %lf %lf %lf scale %lf %lf %lf",
                              &index, &k.fraction, &k.t[0], &k.t[1], &k.t[2], &k.r[0], &k.r[1], &k.r[2], &k.r[3],
                              &k.s[0], &k.s[1], &k.s[2]) == 12)
      keys.push_back(k);
  }
  return keys;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class ZorvWizard : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("zorv_wizard_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    world_ = std::string(ZORV_SOURCE_DIR) + "/tests/data/worlds/spin_scene.x3d";
    out_ = (dir_ / "out.zvw").string();
  }
  void TearDown() override {
    std::error_code error;
    fs::remove_all(dir_, error);
  }
  // The program expects the world, the output path and then the mode, so the arguments given here
  // start with the mode.
  RunResult Wizard(const std::string& arguments) { return RunProgram(ZORV_WIZARD, world_ + " " + out_ + " " + arguments); }
  fs::path dir_;
  std::string world_, out_;
};

TEST_F(ZorvWizard, TheAnimationsFiveKeysTurnMoveAndScaleAsChosen) {
  const double turn = 6.28318530718;
  // The expected keys for each set of options; empty braces are zeros. Axis 4 is -Y, so a distance
  // of 5 back and forth gives y values 0, -2.5, -5, -2.5 and 0, and one way gives 0, -1.25, -2.5,
  // -3.75 and -5. A uniform scale to 2 one way grows by 0.25 per key on all axes.
  struct Case {
    const char* options;
    double t[5][3], r[5][4], s[5][3];
  } cases[] = {
      {"",
       {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
       {},
       {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}}},
      {"--translate 4 5 backforth",
       {{0, 0, 0}, {0, -2.5, 0}, {0, -5, 0}, {0, -2.5, 0}, {0, 0, 0}},
       {},
       {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}}},
      {"--translate 4 5 oneway",
       {{0, 0, 0}, {0, -1.25, 0}, {0, -2.5, 0}, {0, -3.75, 0}, {0, -5, 0}},
       {},
       {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}}},
      {"--scale 1 2 backforth",
       {},
       {},
       {{1, 1, 1}, {1, 1.5, 1}, {1, 2, 1}, {1, 1.5, 1}, {1, 1, 1}}},
      {"--scale 3 2 oneway",
       {},
       {},
       {{1, 1, 1}, {1.25, 1.25, 1.25}, {1.5, 1.5, 1.5}, {1.75, 1.75, 1.75}, {2, 2, 2}}},
      {"--rotate 3",
       {},
       {{-1, 0, 0, 0}, {-1, 0, 0, turn / 4}, {-1, 0, 0, turn / 2}, {-1, 0, 0, 3 * turn / 4}, {-1, 0, 0, turn}},
       {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    RunResult run = Wizard(std::string("animate Spinner ") + c.options);
    ASSERT_EQ(run.status, 0) << run.out;
    std::vector<Key> keys = KeysOf(run.out, "Wizard");
    // The size has to be certain before the loop below indexes the keys.
    ASSERT_EQ(keys.size(), 5u) << run.out;
    // The second key tells whether a case rotates, as the first has angle 0 in each case.
    const bool rotates = c.r[1][3] != 0;
    for (int k = 0; k < 5; ++k) {
      EXPECT_DOUBLE_EQ(keys[k].fraction, 0.25 * k);
      for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(keys[k].t[i], c.t[k][i], 1e-9) << "key " << k;
        // A scale of 0 in the table is read as 1, so a case may leave its scales out.
        EXPECT_NEAR(keys[k].s[i], c.s[k][i] == 0 ? 1 : c.s[k][i], 1e-9) << "key " << k;
      }
      // Without rotation only the angle is compared, because the axis of a zero turn carries no
      // meaning.
      if (rotates)
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(keys[k].r[i], c.r[k][i], 1e-9) << "key " << k;
      else
        EXPECT_NEAR(keys[k].r[3], 0, 1e-12) << "key " << k;
    }
  }
}

TEST_F(ZorvWizard, TheTriggerChoiceGivesAutoStartOrAStarterSensor) {
  struct Case {
    int trigger;
    const char* autostart;
    bool sensor;
  } cases[] = {{0, "autostart 1", false}, {1, "autostart 0", true}, {2, "autostart 0", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trigger);
    RunResult run = Wizard("animate Spinner --period 4 --loop 0 --trigger " + std::to_string(c.trigger));
    ASSERT_EQ(run.status, 0);
    std::string header;
    KeysOf(run.out, "Wizard", &header);
    // The whole line is compared, so period and loop are checked as well as the start.
    EXPECT_EQ(header, std::string("animation Wizard period 4 loop 0 ") + c.autostart);
    EXPECT_TRUE(Has(run.out, "group Wizard_Group\n"));
    // The entry must name the animation as its target, with event 0 and action 0.
    EXPECT_EQ(Has(run.out, "sensor Wizard_Starter type 0 entry 0 0 Wizard\n"), c.sensor) << run.out;
    // Rules out a sensor of some other name where none is expected.
    EXPECT_EQ(Has(run.out, "sensor "), c.sensor);
  }
}

// The node keeps its place in the world (the wrapper takes its transform),
// and the saved world, played, moves it through the keys over the period.
TEST_F(ZorvWizard, TheSavedWorldPlaysTheKeysWhereTheNodeStood) {
  RunResult run = Wizard("animate Spinner --period 1 --translate 4 5 backforth");
  ASSERT_EQ(run.status, 0);
  int number = 0;
  // The Transform is traced by the number the wizard printed, since the nodes it added may have
  // shifted the numbering of the source world.
  ASSERT_EQ(std::sscanf(run.out.c_str(), "target #%d", &number), 1) << run.out;
  const std::string state = (dir_ / "state.txt").string();
  RunResult played =
      RunProgram(ZORV_SIMULATE, "--steps 4 --trace '#" + std::to_string(number) + "' " + out_ + " " + state);
  ASSERT_EQ(played.status, 0) << played.out;
  std::istringstream lines(played.out);
  std::string line;
  // With a period of 1 second and steps of a quarter second, the four steps fall on the second to
  // fifth keys. The last value is 0 whether the clock is read as the end of the period or as its
  // new start.
  const double expected[4] = {-2.5, -5, -2.5, 0};
  int count = 0;
  while (std::getline(lines, line)) {
    int step;
    double time, r[4], t[3];
    ASSERT_EQ(std::sscanf(line.c_str(), "step %d time %lf rotation %lf %lf %lf %lf translation %lf %lf %lf", &step,
                          &time, &r[0], &r[1], &r[2], &r[3], &t[0], &t[1], &t[2]),
              9)
        << line;
    // Stops before a further line could index past the four expected values.
    ASSERT_LT(count, 4);
    EXPECT_NEAR(t[0], 0, 1e-9);
    EXPECT_NEAR(t[1], expected[count], 1e-6) << line;
    EXPECT_NEAR(t[2], 0, 1e-9);
    ++count;
  }
  EXPECT_EQ(count, 4);
  std::ifstream in(state + ".before");
  std::stringstream before;
  before << in.rdbuf();
  // The wrapper now holds the place and scale that Spinner had, and the next line finds Spinner
  // itself at the origin. Together they put the node where it stood, while the animation's
  // translations start from zero.
  EXPECT_TRUE(Has(before.str(), " t 1 2 3 r 0 0 1 0 s 1 2 1 ")) << before.str();
  EXPECT_TRUE(Has(before.str(), "Transform Spinner t 0 0 0 r ")) << before.str();
}

TEST_F(ZorvWizard, TheCameraRigTurnsAndTiltsItsViewpoint) {
  // One degree in radians. The table below is in degrees, the printed keys are in radians.
  const double d = 0.017453292519944003;
  // A full turn advances 90 degrees per key. A sweep is split evenly around the middle: 90 degrees
  // back and forth swing to -45 and 45, and a tilt of 60 around a nominal 10 goes from 10 to -20,
  // back to 10, up to 40 and back to 10.
  struct Case {
    const char* options;
    bool sideways, tilt;
    double turn[5], pitch[5];
  } cases[] = {
      {"", true, true, {0, 90, 180, 270, 360}, {0, -30, 0, 30, 0}},
      {"--sideways backforth 90 10 --tilt 10 60 3", true, true, {0, -45, 0, 45, 0}, {10, -20, 10, 40, 10}},
      {"--sideways off", false, true, {}, {0, -30, 0, 30, 0}},
      {"--sideways off --tilt off", false, false, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    RunResult run = Wizard(std::string("camera ") + c.options);
    ASSERT_EQ(run.status, 0);
    // The three groups are made in each case, even when both movements are off.
    for (const char* group : {"Moving_Camera_Group", "Camera_Group", "Camera_Group_long"})
      EXPECT_TRUE(Has(run.out, std::string("group ") + group + "\n")) << run.out;
    std::string header;
    std::vector<Key> turn = KeysOf(run.out, "Camera_Animation", &header);
    // A movement that is switched off must leave no animation behind, so its key list is empty and
    // the loops below do nothing.
    ASSERT_EQ(turn.size(), c.sideways ? 5u : 0u);
    if (c.sideways) EXPECT_EQ(header, "animation Camera_Animation period 10 loop 1 autostart 1");
    std::vector<Key> pitch = KeysOf(run.out, "Camera_Animation_up_down", &header);
    ASSERT_EQ(pitch.size(), c.tilt ? 5u : 0u);
    // The two movements keep separate periods, 10 seconds for the turn and 3 for the tilt.
    if (c.tilt) EXPECT_EQ(header, "animation Camera_Animation_up_down period 3 loop 1 autostart 1");
    for (size_t k = 0; k < turn.size(); ++k) {
      EXPECT_DOUBLE_EQ(turn[k].fraction, 0.25 * k);
      // The turn is about the Y axis and the tilt, further below, about the X axis. Sign changes
      // appear in the angle while the axis stays positive.
      EXPECT_EQ(turn[k].r[1], 1);
      EXPECT_NEAR(turn[k].r[3], c.turn[k] * d, 1e-9) << k;
    }
    for (size_t k = 0; k < pitch.size(); ++k) {
      EXPECT_EQ(pitch[k].r[0], 1);
      EXPECT_NEAR(pitch[k].r[3], c.pitch[k] * d, 1e-9) << k;
    }
    std::ifstream in(out_, std::ios::binary);
    std::stringstream saved;
    saved << in.rdbuf();
    // The name Moving_Viewpoint is in the saved file only when the camera turns sideways, while
    // the description is there in each case.
    EXPECT_EQ(Has(saved.str(), "Moving_Viewpoint"), c.sideways);
    EXPECT_TRUE(Has(saved.str(), "Moving Camera"));
  }
}

TEST_F(ZorvWizard, HostileChoicesAndBadArgumentsEndCleanly) {
  // Zero and negative periods and huge distances must still give a normal exit and the full five
  // keys. The values of the keys are not compared here.
  for (const char* options : {"--period 0", "--period -3", "--translate 0 1e300 oneway", "--scale 2 1e300 backforth"}) {
    SCOPED_TRACE(options);
    RunResult run = Wizard(std::string("animate Spinner ") + options);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(KeysOf(run.out, "Wizard").size(), 5u);
  }
  EXPECT_EQ(Wizard("animate Nothing").status, 2);
  // An option without its value is a usage error, code 3, and differs from the unknown target
  // above it and the unreadable world below it.
  EXPECT_EQ(Wizard("animate Spinner --rotate").status, 3);
  EXPECT_EQ(RunProgram(ZORV_WIZARD, (dir_ / "missing.x3d").string() + " " + out_ + " camera").status, 1);
}

// ---- in the studio's window ----

class WizardWindow : public ::testing::Test {
 protected:
  // Builds the studio's window around one new, empty document. The application's settings must be
  // in place before the frame is loaded, and the frame must be the main window before the document
  // opens its view in it.
  void SetUp() override {
    UseFreshSettings(folder);
    LoadShellResources();
    CStartupSplash::Enable(FALSE);
    AfxInstallFrameShell();
    CStudioApp& app = TestApp();
    app.m_bIntroDemo = app.m_introDemoPending = 0;
    app.m_bSceneTreeShown = 0;
    app.m_installDir = ZORV_STAGE_DIR "/";
    frame = new CMainFrame;
    ASSERT_TRUE(frame->LoadFrame(128, 0x00CF8000, nullptr, nullptr));
    app.m_pMainWnd = frame;
    tmpl = new CStudioDocTemplate(129, RUNTIME_CLASS(CVrmlDoc), RUNTIME_CLASS(CChildFrame), RUNTIME_CLASS(CVrmlView));
    tmpl->SetDocStrings("\nUntitled\nZorvStudio\nZorvStudio Files (*.zvw)\n.zvw\nZorvStudio.Document\nZorvStudio Document");
    doc = dynamic_cast<CVrmlDoc*>(tmpl->OpenDocumentFile(nullptr));
    ASSERT_TRUE(doc);
    AfxPumpEvents();
  }
  void TearDown() override {
    // The document goes before its template and the template before the frame, the reverse of how
    // they were made.
    tmpl->CloseAllDocuments(FALSE);
    delete tmpl;
    frame->DestroyWindow();
    TestApp().m_pMainWnd = nullptr;
    // The application object outlives the fixture, so the flag that the setup cleared is set again
    // for tests that run later in this process.
    TestApp().m_bSceneTreeShown = 1;
    AfxPumpEvents();
  }
  // A control that does not exist counts as disabled.
  bool Enabled(CWnd& window, int id) {
    CWnd* item = window.GetDlgItem(id);
    return item && item->IsWindowEnabled();
  }
  CString Text(CWnd& window, int id) {
    CString text;
    window.GetDlgItemText(id, text);
    return text;
  }
  // Members are destroyed in reverse order, so the folder declared first is removed last, after
  // the responder has gone.
  ScratchFolder folder;
  CTestResponder responder;
  CMainFrame* frame = nullptr;
  CStudioDocTemplate* tmpl = nullptr;
  CVrmlDoc* doc = nullptr;
};

TEST_F(WizardWindow, OnlyAFinishedRunIsRememberedAndTheSummaryTellsTheChoices) {
  // With nothing selected the command must end in a message. No sheet is queued here, as none is
  // expected to open.
  doc->SetCurrentNode(nullptr);
  doc->OnAnimateSelectedNode();
  ASSERT_EQ(responder.MessageBoxes().size(), 1u);
  EXPECT_EQ(responder.MessageBoxes()[0].text, "You must select a Node first");

  CGroup* box = doc->CreateBox(nullptr, doc->GetGroundGroup(), nullptr);
  doc->SetCurrentNode(box->GetLinkedNode());
  // The value is kept to prove below that a cancelled run leaves it alone, although 7 had been
  // typed and the first page left with Next.
  const double period = RememberedAnimationChoices().period;
  responder.ExpectSheet([](CPropertySheet& sheet) {
    sheet.GetActivePage()->SetDlgItemText(1002, "7");
    sheet.PressButton(PSBTN_NEXT);
    sheet.PressButton(PSBTN_CANCEL);
  });
  doc->OnAnimateSelectedNode();
  EXPECT_EQ(RememberedAnimationChoices().period, period);
  EXPECT_FALSE(doc->FindNodeByDefName("Wizard", nullptr, nullptr, false));

  CString summary;
  responder.ExpectSheet([&summary](CPropertySheet& sheet) {
    sheet.GetActivePage()->SetDlgItemText(1002, "7");
    sheet.PressButton(PSBTN_NEXT);  // rotation: on about Y, as remembered
    sheet.PressButton(PSBTN_NEXT);
    CPropertyPage* page = sheet.GetActivePage();
    page->CheckDlgButton(1020, 1);
    // Setting the check by program does not by itself act as a click, so the handler that enables
    // the distance field is called directly.
    page->OnCommand(1020, BN_CLICKED);
    EXPECT_TRUE(page->GetDlgItem(1029)->IsWindowEnabled());
    // Button 1025 is the fifth of its group, which is axis 4 or -Y, the value expected in the
    // remembered choices below.
    page->CheckRadioButton(1021, 1026, 1025);
    page->CheckRadioButton(1027, 1028, 1027);
    sheet.PressButton(PSBTN_NEXT);
    sheet.PressButton(PSBTN_NEXT);
    // The summary is read while its page is still open; the local string outlives the sheet, so
    // capturing it by reference works.
    sheet.GetActivePage()->GetDlgItemText(1040, summary);
    sheet.PressButton(PSBTN_FINISH);
  });
  doc->OnAnimateSelectedNode();
  EXPECT_EQ(RememberedAnimationChoices().period, 7);
  EXPECT_EQ(RememberedAnimationChoices().translationAxis, 4);
  EXPECT_TRUE(doc->FindNodeByDefName("Wizard", nullptr, nullptr, false));
  const CString label = doc->GetNodeLabel(box->GetLinkedNode());
  // The text is compared to the letter, spaces and line ends included. The axis chosen was -Y, but
  // the summary names it without its sign, and the distance of 5 is the one the page proposed.
  EXPECT_EQ(summary, "Animation Wizard Summary:\n   Animated Node: " + label +
                         "\n   Animation Parameters:\n      Loop: On\n      Period:   7.00 sec.\n"
                         "      Trigger: Autostart\n   Rotation: Enabled\n      Axis of Rotation: Y\n"
                         "   Translation: Enabled\n      Axis of Translation: Y;   Translation Distance:   5.00;"
                         "   Type: Back and Fourth\n   Scale: Disabled\n");
  // A second run on another node, with the remembered choices proposed:
  // the new group and animation take the same names.
  CGroup* ball = doc->CreateSphere(1, doc->GetGroundGroup(), nullptr);
  doc->SetCurrentNode(ball->GetLinkedNode());
  double proposed = 0;
  responder.ExpectSheet([&proposed](CPropertySheet& sheet) {
    CString text;
    sheet.GetActivePage()->GetDlgItemText(1002, text);
    proposed = atof(text);
    // The pages are passed without changes, so this run uses what the run before left behind.
    for (int i = 0; i < 4; ++i) sheet.PressButton(PSBTN_NEXT);
    sheet.PressButton(PSBTN_FINISH);
  });
  doc->OnAnimateSelectedNode();
  EXPECT_EQ(proposed, 7);
  // Both nodes must have their own group and animation although the names are the same. A search
  // by name could not tell the two apart, so each group is reached from its node's parent.
  for (CGroup* carrier : {box, ball}) {
    ASSERT_TRUE(carrier->GetParent());
    EXPECT_EQ(carrier->GetParent()->m_strDefName, "Wizard_Group");
    CGroup* animationCarrier = nullptr;
    auto* group = carrier->GetParent()->AsGroup();
    for (POSITION pos = group->m_Children.GetHeadPosition(); pos;) {
      auto* child = static_cast<CNode__*>(group->m_Children.GetNext(pos));
      // The animation is not a direct child of the group. It hangs as the linked node of a carrier
      // group, which is what the loop looks for.
      if (child->GetLinkedNode() && child->GetLinkedNode()->m_nNodeKind == kNodeTProc) animationCarrier = child->AsGroup();
    }
    ASSERT_TRUE(animationCarrier);
    EXPECT_EQ(animationCarrier->GetLinkedNode()->m_strDefName, "Wizard");
  }
  // The remembered choices are shared by the whole process and are put back to their defaults, so
  // that the next test does not start from period 7.
  RememberedAnimationChoices() = AnimationWizardChoices();
}

// A node that stands in no Transform: the wizard makes its wrapper and
// stops there, without an animation and without touching the node.
TEST_F(WizardWindow, ANodeWithoutTransformEndsTheWizardAfterTheWrapper) {
  auto* info = new CGenericNode("WorldInfo");
  doc->GetGroundGroup()->AddChild(info);
  // Checks the condition the test depends on: the node has no Transform above it to take over.
  ASSERT_FALSE(info->FindTransform());
  doc->SetCurrentNode(info);
  responder.ExpectSheet([](CPropertySheet& sheet) {
    for (int i = 0; i < 4; ++i) sheet.PressButton(PSBTN_NEXT);
    sheet.PressButton(PSBTN_FINISH);
  });
  doc->OnAnimateSelectedNode();
  // No script left over means that the wizard really opened and was answered, and did not stop
  // before its first page.
  EXPECT_EQ(responder.PendingDialogScripts(), 0);
  EXPECT_FALSE(doc->FindNodeByDefName("Wizard", nullptr, nullptr, false));
  EXPECT_FALSE(doc->FindNodeByDefName("Wizard_Group", nullptr, nullptr, false));
  // The node still hangs directly below the ground group, so nothing was put between the two.
  EXPECT_EQ(info->GetParent(), doc->GetGroundGroup());
  RememberedAnimationChoices() = AnimationWizardChoices();
}

TEST_F(WizardWindow, TheCameraDialogEnablesBySwitchesAndRemembersItsDescription) {
  responder.ExpectDialog(282, [this](CDialog& dlg) {
    EXPECT_EQ(Text(dlg, 1050), "Moving Camera");
    // The dialog opens with the full turn selected, which needs no sweep.
    EXPECT_FALSE(Enabled(dlg, 1056));  // sweep only for Back and Forth
    dlg.CheckRadioButton(1054, 1055, 1055);
    dlg.OnCommand(1055, BN_CLICKED);
    EXPECT_TRUE(Enabled(dlg, 1056));
    dlg.CheckDlgButton(1052, 0);
    dlg.OnCommand(1052, BN_CLICKED);
    // Switching the turn off disables its period, both motion buttons and the sweep, even though
    // back and forth is still selected and had enabled the sweep.
    for (int id : {1053, 1054, 1055, 1056}) EXPECT_FALSE(Enabled(dlg, id)) << id;
    dlg.CheckDlgButton(1057, 0);
    dlg.OnCommand(1057, BN_CLICKED);
    EXPECT_FALSE(Enabled(dlg, 1058));
    // The nominal angle stays open without the tilt movement, as a camera that does not move up
    // and down can still look up or down.
    EXPECT_TRUE(Enabled(dlg, 1059));
    dlg.SetDlgItemText(1050, "Tour");
    dlg.PressButton(IDOK);
  });
  doc->OnGenerateAnimatedCamera();
  EXPECT_EQ(RememberedCameraChoices().description, "Tour");
  CString proposed;
  // The second dialog is only read and then cancelled; it must propose the description confirmed
  // in the first.
  responder.ExpectDialog(282, [&proposed](CDialog& dlg) {
    dlg.GetDlgItemText(1050, proposed);
    dlg.PressButton(IDCANCEL);
  });
  doc->OnGenerateAnimatedCamera();
  EXPECT_EQ(proposed, "Tour");
  // Restores the shared camera choices to their defaults for the tests that follow.
  RememberedCameraChoices() = CameraWizardChoices();
}

TEST_F(WizardWindow, TheDragSensorDialogLabelsAndEnablesByKindAndAlignment) {
  responder.ExpectDialog(437, [this](CDialog& dlg) {
    // The dialog shows the name handed to its constructor below.
    EXPECT_EQ(Text(dlg, 1082), "Box_1");
    EXPECT_EQ(Text(dlg, 1073), "X-Y Plane");
    EXPECT_EQ(Text(dlg, 1076), "X:");
    EXPECT_EQ(Text(dlg, 1079), "Y:");
    EXPECT_FALSE(Enabled(dlg, 1077));
    // Acts like a click on a control. The buttons 1070 to 1072 choose the kind and 1073 to 1075
    // the alignment, so the selection is moved within the right group before the handler runs. For
    // other controls only the handler is called, and their check has to be set first.
    auto click = [&](int id) {
      if (id >= 1070 && id <= 1075) dlg.CheckRadioButton(id < 1073 ? 1070 : 1073, id < 1073 ? 1072 : 1075, id);
      dlg.OnCommand(id, BN_CLICKED);
    };
    click(1075);  // Z-X
    EXPECT_EQ(Text(dlg, 1076), "Z:");
    EXPECT_EQ(Text(dlg, 1079), "X:");
    click(1072);  // sphere
    // A sphere has no alignment and no axis rows, so their labels are emptied and disabled, while
    // the kind buttons stay usable.
    for (int id : {1073, 1074, 1075, 1076, 1079}) {
      EXPECT_EQ(Text(dlg, id), "") << id;
      EXPECT_FALSE(Enabled(dlg, id)) << id;
    }
    EXPECT_TRUE(Enabled(dlg, 1070));
    click(1070);  // plane again
    EXPECT_EQ(Text(dlg, 1073), "X-Y Plane");
    // The alignment chosen before the sphere is still in force, so the first row is labelled Z and
    // not X as at the start.
    EXPECT_EQ(Text(dlg, 1076), "Z:");
    dlg.CheckDlgButton(1079, 1);
    click(1079);
    EXPECT_TRUE(Enabled(dlg, 1080));
    click(1071);  // cylinder: row 2 stays checked but disabled
    EXPECT_EQ(Text(dlg, 1076), "Rotation");
    EXPECT_EQ(Text(dlg, 1074), "Y Axis");
    EXPECT_FALSE(Enabled(dlg, 1079));
    EXPECT_FALSE(Enabled(dlg, 1080));
    dlg.PressButton(IDOK);
  });
  CDragSensorWizardDlg dialog("Box_1");
  // The script above has to be queued by now, since this call returns only when the dialog is
  // closed.
  ASSERT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(dialog.m_kind, 1);
  // The second limit is still reported as on, because its row was only disabled by the change to
  // the cylinder and not unchecked.
  EXPECT_EQ(dialog.m_limit2, 1);
  EXPECT_EQ(dialog.m_min1, 0);
}

}  // namespace
