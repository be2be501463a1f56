// Quick Preview in the studio's window (Qt's offscreen platform): the menu
// command plays the scene's animation in the view from the application's
// idle processing, the tool windows make way while it runs, and a
// scene-changing command ends it with the scene and the editor's camera put
// back.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>

#include <cstdio>
#include <cmath>
#include <cstring>
#include <string>

#include "platform/ui/frame.h"
#include "platform/ui/test_responder.h"
#include "platform/ui/uiapp.h"
#include "platform/ui/commdlg.h"
#include "studio/animation/browser_output_dlg.h"
#include "studio/animation/scene_simulator.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/appearance.h"
#include "studio/scene/geometry.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/numeric.h"
#include "studio/scene/sensors_animation.h"
#include "studio/shell/child_frame.h"
#include "studio/shell/document_windows.h"
#include "studio/shell/main_frame.h"
#include "studio/shell/startup_splash.h"
#include "studio/view/vrml_view.h"
#include "tests/studio/shell/shell_test_support.h"

namespace {

// Runs the simulation inside a real main frame with a document template, so that commands, idle
// processing, views and dialogs take their normal path. A test opens a document, sends a menu
// command by its number and calls OnIdle to step the simulation. Dialogs are answered by the
// responder, whose answers have to be queued before the command that opens them.
class SimulationWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Settings go to the test's own scratch folder before the shell is loaded, so stored options
    // of the machine cannot influence the result.
    UseFreshSettings(folder);
    LoadShellResources();
    CStartupSplash::Enable(FALSE);
    AfxInstallFrameShell();
    CStudioApp& app = TestApp();
    // Splash, intro demo and batch mode are switched off so that the frame comes up as in an
    // ordinary session; the batch flag is put back in TearDown.
    app.m_bIntroDemo = app.m_introDemoPending = 0;
    savedBatch = app.m_bBatch;
    app.m_bBatch = 0;
    frame = new CMainFrame;
    ASSERT_TRUE(frame->LoadFrame(128, 0x00CF8000, nullptr, nullptr));
    app.m_pMainWnd = frame;
    frame->MoveWindow(0, 0, 1000, 700);
    frame->ShowWindow(SW_SHOWNORMAL);
    AfxPumpEvents();
    tmpl = new CStudioDocTemplate(129, RUNTIME_CLASS(CVrmlDoc), RUNTIME_CLASS(CChildFrame), RUNTIME_CLASS(CVrmlView));
    tmpl->SetDocStrings("\nUntitled\nZorvStudio\nZorvStudio Files (*.zvw)\n.zvw\nZorvStudio.Document\nZorvStudio Document");
  }
  void TearDown() override {
    // The order matters: the simulation ends while its document and view still exist, the
    // documents close before their template is deleted, and the frame goes last. The final pump
    // handles the events that this leaves behind.
    if (g_pSceneSimulator) g_pSceneSimulator->End(false, false, false);
    CSceneSimulator::RealClock() = savedClock;
    CStudioApp& app = TestApp();
    app.m_bBatch = savedBatch;
    tmpl->CloseAllDocuments(FALSE);
    delete tmpl;
    frame->DestroyWindow();
    app.m_pMainWnd = nullptr;
    AfxPumpEvents();
  }
  static CVrmlView* ViewOf(CVrmlDoc* doc) {
    for (CView* v : AfxGetDocumentViews(doc))
      if (auto* view = dynamic_cast<CVrmlView*>(v)) return view;
    return nullptr;
  }

  ScratchFolder folder;
  CMainFrame* frame = nullptr;
  CStudioDocTemplate* tmpl = nullptr;
  CTestResponder responder;
  BYTE savedBatch = 0;
  std::function<std::int64_t()> savedClock = CSceneSimulator::RealClock();
};

TEST_F(SimulationWindowTest, QuickPreviewPlaysInTheViewAndEndsWithEverythingPutBack) {
  auto* doc = dynamic_cast<CVrmlDoc*>(tmpl->OpenDocumentFile(nullptr));
  ASSERT_TRUE(doc);
  CVrmlView* view = ViewOf(doc);
  ASSERT_TRUE(view);
  double matrix[12];
  SetIdentityMatrix(matrix);
  auto* shape = new CShape(new CBox(1, 1, 1, nullptr), new CAppearance(nullptr));
  auto* box = new CGroup(matrix, doc->GetGroundGroup(), shape);
  auto* anim = new CTProc;
  anim->m_strDefName = "Slide";
  anim->m_dDuration = 4.0;
  anim->m_bAutoStart = 1;
  auto* entry = new CNodeKeyData;
  // The animated node is the carrier group, not the shape in it, which is why the test reads
  // box->m_Translation.
  entry->m_pNode = box;
  for (int k = 0; k < 2; ++k) {
    auto* key = new CKeyData;
    // Key times are fractions of the duration: keys 0 and 1 span the 4 seconds, with x going from
    // 0 to 8.
    key->m_dTime = k;
    key->m_Translation[0] = 8.0 * k;
    entry->m_Keys.AddTail(key);
  }
  anim->m_NodeKeys.AddTail(entry);
  new CGroup(matrix, doc->GetGroundGroup(), anim);
  AfxPumpEvents();
  double camera[12];
  // Copied before the preview starts, as the reference for the camera that must be back at the
  // end.
  std::memcpy(camera, view->m_viewMatrix, sizeof camera);

  std::int64_t now = 100;
  // The run reads its time from this variable, in milliseconds, so the test moves it on exactly
  // and does not depend on the speed of the machine.
  CSceneSimulator::RealClock() = [&now] { return now; };
  doc->OnCmdMsg(32899, CN_COMMAND, nullptr, nullptr);
  ASSERT_TRUE(g_pSceneSimulator);
  EXPECT_EQ(g_pSceneSimulator->m_pView, view);
  EXPECT_EQ(SimulationActive, 2);
  now += 1000;
  EXPECT_TRUE(TestApp().OnIdle(1));  // the application's idle processing steps the simulation
  // One second of four is a quarter of the way, 8 * 0.25 = 2; after the next second it is half, 4.
  EXPECT_NEAR(box->m_Translation[0], 2, 1e-9);
  now += 1000;
  AfxPumpEvents();
  TestApp().OnIdle(1);
  EXPECT_NEAR(box->m_Translation[0], 4, 1e-9);
  // The view draws the moved scene while the simulation runs.
  view->AcquireDC();
  view->DrawScene(nullptr, 0);
  view->ReleaseGLDC();

  // Any scene-changing command ends the simulation first.
  doc->StopLiveModes();
  EXPECT_EQ(g_pSceneSimulator, nullptr);
  EXPECT_EQ(SimulationActive, 0);
  // The box was at 4 when the run ended, so 0 shows that the scene was restored and not just
  // stopped.
  EXPECT_EQ(box->m_Translation[0], 0);
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(view->m_viewMatrix[i], camera[i], 1e-12);
  // OnIdle may still report other idle work, so its result counts only together with a simulator
  // that exists.
  EXPECT_FALSE(TestApp().OnIdle(1) && g_pSceneSimulator);
}

TEST_F(SimulationWindowTest, ClosingTheDocumentEndsItsSimulation) {
  auto* doc = dynamic_cast<CVrmlDoc*>(tmpl->OpenDocumentFile(nullptr));
  ASSERT_TRUE(doc);
  doc->OnCmdMsg(32899, CN_COMMAND, nullptr, nullptr);
  ASSERT_TRUE(g_pSceneSimulator);
  TestApp().OnIdle(1);
  doc->OnCloseDocument();
  // Qt keeps objects given to deleteLater until the event loop gets to them; sending the
  // DeferredDelete events here destroys them at once. The idle call and the pump below then run
  // without the closed windows.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(g_pSceneSimulator, nullptr);
  EXPECT_EQ(SimulationActive, 0);
  TestApp().OnIdle(1);
  AfxPumpEvents();
}

// Both viewpoints stand at the same place, so the binding is checked by number and pointer and not
// by the camera. An item's number is its command less 35000: 35001 binds number 1, and 35007 would
// be number 7 in a list of two.
TEST_F(SimulationWindowTest, TheViewpointItemsBindTheSimulatorsViewpoints) {
  auto* doc = dynamic_cast<CVrmlDoc*>(tmpl->OpenDocumentFile(nullptr));
  ASSERT_TRUE(doc);
  CVrmlView* view = ViewOf(doc);
  ASSERT_TRUE(view);
  double matrix[12];
  SetIdentityMatrix(matrix);
  auto* near = new CViewPoint;
  near->m_strDefName = "Near";
  near->m_strDescription = "Near";
  auto* far = new CViewPoint;
  far->m_strDefName = "Far";
  far->m_strDescription = "Far";
  new CGroup(matrix, doc->GetGroundGroup(), near);
  new CGroup(matrix, doc->GetGroundGroup(), far);
  AfxPumpEvents();
  doc->OnCmdMsg(32899, CN_COMMAND, nullptr, nullptr);
  ASSERT_TRUE(g_pSceneSimulator);
  ASSERT_EQ(g_pSceneSimulator->m_Viewpoints.GetCount(), 2);
  EXPECT_EQ(g_pSceneSimulator->m_nCurrentViewpoint, 0);

  view->OnBindViewpointItem(35001);
  EXPECT_EQ(g_pSceneSimulator->m_nCurrentViewpoint, 1);
  EXPECT_EQ(g_pSceneSimulator->m_pCurrentViewpoint, g_pSceneSimulator->m_Viewpoints.GetTail());
  CCmdUI first, second;
  first.m_nID = 35000;
  second.m_nID = 35001;
  view->OnUpdateViewpointItem(&first);
  view->OnUpdateViewpointItem(&second);
  EXPECT_EQ(first.m_nCheck, 0);
  EXPECT_EQ(second.m_nCheck, 1);
  // An item past the list binds nothing.
  view->OnBindViewpointItem(35007);
  EXPECT_EQ(g_pSceneSimulator->m_nCurrentViewpoint, 1);
}

// Debug in the studio's window: the Browser Output window opens with the
// log, Run steps the scene from the idle processing, the headlight and
// snapshot commands reach the view, and Terminate gives the editor's camera
// back while the window stays open without owner.
TEST_F(SimulationWindowTest, DebugShowsTheBrowserOutputAndTheCommandsReachTheView) {
  auto* doc = dynamic_cast<CVrmlDoc*>(tmpl->OpenDocumentFile(nullptr));
  ASSERT_TRUE(doc);
  CVrmlView* view = ViewOf(doc);
  ASSERT_TRUE(view);
  double matrix[12];
  SetIdentityMatrix(matrix);
  new CGroup(matrix, doc->GetGroundGroup(), new CShape(new CBox(1, 1, 1, nullptr), new CAppearance(nullptr)));
  new CGroup(matrix, doc->GetGroundGroup(), new CNavInfo);
  AfxPumpEvents();
  double camera[12];
  std::memcpy(camera, view->m_viewMatrix, sizeof camera);

  doc->OnCmdMsg(33123, CN_COMMAND, nullptr, nullptr);
  CSceneSimulator* sim = g_pSceneSimulator;
  ASSERT_TRUE(sim);
  CBrowserOutputDlg* output = sim->m_pOutputWindow;
  ASSERT_TRUE(output && output->GetSafeHwnd());
  EXPECT_TRUE(view->m_bSimulationCamera);
  // The default viewpoint stands where the editor's camera stood.
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(view->m_viewMatrix[i], camera[i], 1e-9);
  doc->OnCmdMsg(32976, CN_COMMAND, nullptr, nullptr);  // Run
  // Debug runs on the stepped clock, so three idle calls are three steps however fast they follow
  // each other, and the time can be compared exactly.
  for (int i = 0; i < 3; ++i) TestApp().OnIdle(1);
  EXPECT_EQ(sim->m_nCurrentTime, 1000);
  EXPECT_NE(output->GetLogText().Find("Step Number 3"), -1);

  CCmdUI headlight;
  headlight.m_nID = 32938;
  doc->OnUpdateSimulationCommand(&headlight);
  EXPECT_TRUE(headlight.m_bEnabled);
  EXPECT_EQ(headlight.m_nCheck, 1);
  doc->OnCmdMsg(32938, CN_COMMAND, nullptr, nullptr);
  // The item is asked for its state again after the command, since the check mark is set by the
  // update call and not by the command itself.
  doc->OnUpdateSimulationCommand(&headlight);
  EXPECT_EQ(headlight.m_nCheck, 0);

  const std::string shot = folder / "shot.bmp";
  // The answer is queued first because the dialog opens and closes within the command below.
  responder.ExpectDialog(0, [&shot](CDialog& dlg) {
    if (auto* files = dynamic_cast<CFileDialog*>(&dlg)) files->SetChosenPath(shot.c_str());
    dlg.PressButton(IDOK);
  });
  doc->OnCmdMsg(33000, CN_COMMAND, nullptr, nullptr);  // Take Snapshot
  std::FILE* in = std::fopen(shot.c_str(), "rb");
  ASSERT_TRUE(in);
  unsigned char header[26];
  ASSERT_EQ(std::fread(header, 1, 26, in), 26u);
  std::fclose(in);
  // A BMP header stores the width from byte 18 and the height from byte 22, low byte first; two
  // bytes of each are enough for a window's size.
  const int width = header[18] | header[19] << 8, height = header[22] | header[23] << 8;
  // The snapshot's sides are rounded down to a multiple of 4, so a view 803 wide would give 800.
  EXPECT_EQ(width, view->m_nClientWidth / 4 * 4);
  EXPECT_EQ(height, view->m_nClientHeight / 4 * 4);

  doc->OnCmdMsg(32964, CN_COMMAND, nullptr, nullptr);  // Terminate
  EXPECT_EQ(g_pSceneSimulator, nullptr);
  EXPECT_FALSE(view->m_bSimulationCamera);
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(view->m_viewMatrix[i], camera[i], 1e-12);
  EXPECT_TRUE(output->GetSafeHwnd());  // left open, without owner
  EXPECT_EQ(output->m_pOwner, nullptr);
  // With its owner gone the window is the test's to close, or it would stay open for the tests
  // that follow.
  output->DestroyWindow();
  AfxPumpEvents();
}

// Generate AVI / Animated GIF in the studio window: the file and the
// parameters are asked for, the view takes the recording's size while the
// frames are written, and gets its own back at the end.
TEST_F(SimulationWindowTest, GenerateMovieRecordsAtTheChosenSize) {
  auto* doc = dynamic_cast<CVrmlDoc*>(tmpl->OpenDocumentFile(nullptr));
  ASSERT_TRUE(doc);
  CVrmlView* view = ViewOf(doc);
  ASSERT_TRUE(view);
  AfxPumpEvents();
  // Kept before the recording changes the view, to compare with the size at the end.
  const int width = view->m_nClientWidth, height = view->m_nClientHeight;
  const std::string movie = folder / "movie.gif";
  responder.ExpectDialog(0, [&movie](CDialog& dlg) {
    if (auto* files = dynamic_cast<CFileDialog*>(&dlg)) files->SetChosenPath(movie.c_str());
    dlg.PressButton(IDOK);
  });
  // The second dialog asks for the parameters; 1158 and 1159 take the width and height that the
  // view and the file must show later.
  responder.ExpectDialog(273, [](CDialog& dlg) {
    dlg.SetDlgItemText(1157, "4");
    dlg.SetDlgItemText(1155, "1");
    dlg.SetDlgItemText(1158, "120");
    dlg.SetDlgItemText(1159, "96");
    dlg.PressButton(IDOK);
  });
  doc->OnCmdMsg(32999, CN_COMMAND, nullptr, nullptr);
  ASSERT_TRUE(g_pSceneSimulator);
  EXPECT_EQ(g_pSceneSimulator->m_nRecording, 2);
  AfxPumpEvents();
  EXPECT_EQ(view->m_nClientWidth, 120);
  EXPECT_EQ(view->m_nClientHeight, 96);
  // The recording ends by itself and the simulator then disappears. The limit of 100 rounds keeps
  // the test from hanging if it does not.
  for (int i = 0; i < 100 && g_pSceneSimulator; ++i) {
    TestApp().OnIdle(1);
    AfxPumpEvents();
  }
  EXPECT_EQ(g_pSceneSimulator, nullptr);
  AfxPumpEvents();
  EXPECT_EQ(view->m_nClientWidth, width);
  EXPECT_EQ(view->m_nClientHeight, height);
  std::FILE* in = std::fopen(movie.c_str(), "rb");
  ASSERT_TRUE(in);
  unsigned char header[10];
  ASSERT_EQ(std::fread(header, 1, 10, in), 10u);
  std::fclose(in);
  // A GIF header has the width in bytes 6 and 7 and the height in 8 and 9, low byte first.
  EXPECT_EQ(header[6] | header[7] << 8, 120);
  EXPECT_EQ(header[8] | header[9] << 8, 96);
}

TEST_F(SimulationWindowTest, TheViewsMouseDrivesTheSimulationCamera) {
  auto* doc = dynamic_cast<CVrmlDoc*>(tmpl->OpenDocumentFile(nullptr));
  ASSERT_TRUE(doc);
  CVrmlView* view = ViewOf(doc);
  ASSERT_TRUE(view);
  AfxPumpEvents();
  std::int64_t now = 100;
  CSceneSimulator::RealClock() = [&now] { return now; };
  doc->OnCmdMsg(32899, CN_COMMAND, nullptr, nullptr);
  ASSERT_TRUE(g_pSceneSimulator);
  CSceneSimulator* simulator = g_pSceneSimulator;
  simulator->m_pView = view;
  TestApp().OnIdle(1);
  double before[12];
  std::memcpy(before, simulator->m_Camera, sizeof before);
  const int x = view->m_nClientWidth / 2, y = view->m_nClientHeight / 2;
  // The press in the middle of the view passes through the view's own handler, which has to hand
  // it on to the simulator as the start of a navigation drag.
  view->OnLButtonDown(0, CPoint(x, y));
  EXPECT_EQ(simulator->m_bNavigating, 1);
  // Walking: a drag up moves the camera forward over the next steps.
  view->OnMouseMove(MK_LBUTTON, CPoint(x, y - 60));
  // The pointer stays where it is while the clock goes on by 100 ms a round, so the motion comes
  // from the steps and not from further mouse messages.
  for (int i = 0; i < 5; ++i) {
    now += 100;
    TestApp().OnIdle(1);
  }
  view->OnLButtonUp(0, CPoint(x, y - 60));
  EXPECT_EQ(simulator->m_bNavigating, 0);
  double moved = 0;
  // Adds up the distances on the three axes, so the test asks for movement without fixing its
  // direction.
  for (int i = 9; i < 12; ++i) moved += std::fabs(simulator->m_Camera[i] - before[i]);
  EXPECT_GT(moved, 1e-6);
  // The editor's own gestures stay off while the simulation runs: nothing
  // became current.
  EXPECT_EQ(doc->m_pCurrentNode, nullptr);
}

}  // namespace
