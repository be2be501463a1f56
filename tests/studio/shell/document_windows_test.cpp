// The windows of the studio's documents: every document the template makes
// gets its tree and history windows object and loses it when it closes; the
// document's commands open and close the tree and the history; a floating
// tree dragged onto the tree area or maximised docks; the views' option
// commands open their dialogs.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <QWidget>

#include <string>

#include "platform/ui/frame.h"
#include "platform/ui/test_responder.h"
#include "platform/ui/uiapp.h"
#include "studio/document/tool_mode.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/grid_data.h"
#include "studio/shell/background_image_dlg.h"
#include "studio/shell/child_frame.h"
#include "studio/shell/document_windows.h"
#include "studio/shell/main_frame.h"
#include "studio/shell/node_tree_wnd.h"
#include "studio/shell/startup_splash.h"
#include "studio/shell/undo_history_wnd.h"
#include "studio/view/vrml_view.h"
#include "tests/studio/shell/shell_test_support.h"

namespace {

class DocumentWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseFreshSettings(folder);
    LoadShellResources();
    CStartupSplash::Enable(FALSE);
    AfxInstallFrameShell();
    CStudioApp& app = TestApp();
    app.m_bTreeFloating = 0;
    app.m_bSceneTreeShown = 1;
    app.m_bIntroDemo = app.m_introDemoPending = 0;
    // Earlier tests may leave a batch run set up; a batch opens no tree.
    savedBatch = app.m_bBatch;
    app.m_bBatch = 0;
    frame = new CMainFrame;
    ASSERT_TRUE(frame->LoadFrame(128, 0x00CF8000, nullptr, nullptr));
    app.m_pMainWnd = frame;
    frame->MoveWindow(0, 0, 1200, 800);
    frame->ShowWindow(SW_SHOWNORMAL);
    AfxPumpEvents();
    tmpl = new CStudioDocTemplate(129, RUNTIME_CLASS(CVrmlDoc), RUNTIME_CLASS(CChildFrame), RUNTIME_CLASS(CVrmlView));
    tmpl->SetDocStrings("\nUntitled\nZorvStudio\nZorvStudio Files (*.zvw)\n.zvw\nZorvStudio.Document\nZorvStudio Document");
    savedSettle = CWnd::UserMoveSettleTime();
    // Long enough that a loaded machine still sees the user's move as going
    // on right after it; the tests wait for it to settle instead of sleeping.
    CWnd::UserMoveSettleTime() = 1000;
  }
  void TearDown() override {
    CWnd::UserMoveSettleTime() = savedSettle;
    CStudioApp& app = TestApp();
    app.m_pPendingRelayoutDoc = app.m_pPendingFocusDoc = nullptr;
    app.m_bRelayoutDock = 0;
    app.m_bTreeFloating = 0;
    app.m_bSceneTreeShown = 1;
    app.m_bBatch = savedBatch;
    tmpl->CloseAllDocuments(FALSE);
    delete tmpl;
    frame->DestroyWindow();
    app.m_pMainWnd = nullptr;
    AfxPumpEvents();
  }
  CVrmlDoc* NewDocument() { return dynamic_cast<CVrmlDoc*>(tmpl->OpenDocumentFile(nullptr)); }
  static CDocumentWindows* WindowsOf(CVrmlDoc* doc) { return dynamic_cast<CDocumentWindows*>(doc->m_pPanels); }
  static CVrmlView* ViewOf(CVrmlDoc* doc) {
    for (CView* v : AfxGetDocumentViews(doc))
      if (auto* view = dynamic_cast<CVrmlView*>(v)) return view;
    return nullptr;
  }
  static void Command(CCmdTarget* target, UINT id) { target->OnCmdMsg(id, CN_COMMAND, nullptr, nullptr); }
  static CCmdUI State(CCmdTarget* target, UINT id) {
    CCmdUI state;
    state.m_nID = id;
    target->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &state, nullptr);
    return state;
  }
  // Runs the event loop for a while (the end of a user's move is timed).
  static void PumpFor(int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds) AfxPumpEvents();
  }
  // Pumps until the user's move of the window has settled (at most 10 s).
  static void PumpUntilSettled(CWnd* window) {
    QElapsedTimer clock;
    clock.start();
    while (window->IsMovingByUser() && clock.elapsed() < 10000) AfxPumpEvents();
    AfxPumpEvents();
  }
  ScratchFolder folder;
  CMainFrame* frame = nullptr;
  CStudioDocTemplate* tmpl = nullptr;
  CTestResponder responder;
  int savedSettle = 300;
  BYTE savedBatch = 0;
};

TEST_F(DocumentWindowsTest, EveryDocumentGetsItsWindowsAndTheyGoWithIt) {
  CVrmlDoc* doc = NewDocument();
  ASSERT_TRUE(doc);
  CDocumentWindows* windows = WindowsOf(doc);
  ASSERT_TRUE(windows);
  // A new document shows its tree, docked in the main window.
  ASSERT_TRUE(windows->GetSceneTree());
  EXPECT_EQ(windows->GetSceneTree()->GetTemplateID(), 425u);
  EXPECT_EQ(windows->GetSceneTree()->GetParent(), frame);
  Command(doc, 33143);
  ASSERT_TRUE(windows->GetUndoHistory());
  EXPECT_EQ(State(doc, 33143).m_nCheck, 1);
  QPointer<QWidget> tree = windows->GetSceneTree()->GetQWidget();
  QPointer<QWidget> history = windows->GetUndoHistory()->GetQWidget();

  const std::string path = folder / "world.zvw";
  ASSERT_TRUE(doc->OnSaveDocument(path.c_str()));
  doc->OnCloseDocument();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(tree.isNull());
  EXPECT_TRUE(history.isNull());

  // A world saved with its tree opens with one.
  auto* opened = dynamic_cast<CVrmlDoc*>(tmpl->OpenDocumentFile(path.c_str()));
  ASSERT_TRUE(opened);
  ASSERT_TRUE(WindowsOf(opened));
  EXPECT_TRUE(WindowsOf(opened)->GetSceneTree());
  EXPECT_FALSE(WindowsOf(opened)->GetUndoHistory());
}

TEST_F(DocumentWindowsTest, TheTreeAndHistoryCommandsToggleTheirWindows) {
  CVrmlDoc* doc = NewDocument();
  ASSERT_TRUE(doc);
  CDocumentWindows* windows = WindowsOf(doc);
  ASSERT_TRUE(windows && windows->GetSceneTree());
  EXPECT_EQ(State(doc, 32847).m_nCheck, 1);
  // 32847 closes the tree and turns the setting off, then the other way.
  Command(doc, 32847);
  EXPECT_FALSE(windows->GetSceneTree());
  EXPECT_EQ(TestApp().m_bSceneTreeShown, 0);
  EXPECT_EQ(State(doc, 32847).m_nCheck, 0);
  // With the setting off, new documents come without a tree.
  CVrmlDoc* second = NewDocument();
  ASSERT_TRUE(second && WindowsOf(second));
  EXPECT_FALSE(WindowsOf(second)->GetSceneTree());
  Command(doc, 32847);
  EXPECT_TRUE(windows->GetSceneTree());
  EXPECT_EQ(TestApp().m_bSceneTreeShown, 1);
  // A batch run's new document opens none.
  TestApp().m_bBatch = 1;
  CVrmlDoc* batch = NewDocument();
  ASSERT_TRUE(batch && WindowsOf(batch));
  EXPECT_FALSE(WindowsOf(batch)->GetSceneTree());
  TestApp().m_bBatch = 0;

  Command(doc, 33143);
  EXPECT_TRUE(windows->GetUndoHistory());
  Command(doc, 33143);
  EXPECT_FALSE(windows->GetUndoHistory());
  EXPECT_EQ(State(doc, 33143).m_nCheck, 0);

  // While a browser simulation runs both commands do nothing.
  frame->m_bSimulationRunning = TRUE;
  Command(doc, 32847);
  Command(doc, 33143);
  EXPECT_TRUE(windows->GetSceneTree());
  EXPECT_FALSE(windows->GetUndoHistory());
  EXPECT_FALSE(State(doc, 32847).m_bEnabled);
  frame->m_bSimulationRunning = FALSE;
}

TEST_F(DocumentWindowsTest, AFloatingTreeDraggedOntoTheTreeAreaDocks) {
  TestApp().m_bTreeFloating = 1;
  CVrmlDoc* doc = NewDocument();
  ASSERT_TRUE(doc);
  CDocumentWindows* windows = WindowsOf(doc);
  ASSERT_TRUE(windows);
  windows->m_treeArea = CRect(0, 0, 240, 600);
  CSceneTreeDlg* tree = windows->GetSceneTree();
  ASSERT_TRUE(tree);
  EXPECT_EQ(tree->GetTemplateID(), 184u);
  AfxPumpEvents();
  CPoint area(0, 0);
  frame->ClientToScreen(&area);

  // The program placing the window there is no drag: it stays floating.
  tree->MoveWindow(area.x, area.y, 200, 300);
  PumpFor(300);
  EXPECT_FALSE(tree->IsMovingByUser());
  EXPECT_EQ(tree->m_bDockPending, 0);
  EXPECT_EQ(TestApp().m_pPendingRelayoutDoc, nullptr);

  // Away from the area the user's move docks nothing.
  tree->GetQWidget()->move(area.x + 500, area.y + 200);
  AfxPumpEvents();
  EXPECT_TRUE(tree->IsMovingByUser());
  EXPECT_EQ(tree->m_bDockPending, 0);
  PumpUntilSettled(tree);
  EXPECT_FALSE(tree->IsMovingByUser());
  EXPECT_EQ(TestApp().m_pPendingRelayoutDoc, nullptr);

  // The window manager moving it onto the area for the user: the outline
  // lights up, and when the moves stop the tree docks at the next idle call.
  tree->GetQWidget()->move(area.x + 10, area.y + 5);
  AfxPumpEvents();
  EXPECT_EQ(tree->m_bDockPending, 1);
  PumpUntilSettled(tree);
  EXPECT_EQ(TestApp().m_pPendingRelayoutDoc, doc);
  TestApp().OnIdle(0);
  ASSERT_TRUE(windows->GetSceneTree());
  EXPECT_EQ(windows->GetSceneTree()->GetTemplateID(), 425u);
  EXPECT_EQ(TestApp().m_bTreeFloating, 0);
}

TEST_F(DocumentWindowsTest, TheFloatingTreesMaximiseBoxDocksIt) {
  TestApp().m_bTreeFloating = 1;
  CVrmlDoc* doc = NewDocument();
  ASSERT_TRUE(doc && WindowsOf(doc));
  CSceneTreeDlg* tree = WindowsOf(doc)->GetSceneTree();
  ASSERT_TRUE(tree);
  ASSERT_EQ(tree->GetTemplateID(), 184u);
  tree->GetQWidget()->showMaximized();
  PumpFor(50);
  ASSERT_TRUE(WindowsOf(doc)->GetSceneTree());
  EXPECT_EQ(WindowsOf(doc)->GetSceneTree()->GetTemplateID(), 425u);
  // Docked, the maximise request is no command.
  EXPECT_FALSE(WindowsOf(doc)->GetSceneTree()->OnMaximizeRequest());
}

TEST_F(DocumentWindowsTest, TheViewsOptionCommandsOpenTheirDialogs) {
  CVrmlDoc* doc = NewDocument();
  ASSERT_TRUE(doc);
  CVrmlView* view = ViewOf(doc);
  ASSERT_TRUE(view);
  g_nSimulationState = 0;

  // Display Options: the View menu's command offers all windows, the active
  // viewport's does not; OK applies the dialog's values.
  struct {
    UINT command;
    int applyToAll;
  } displayCases[] = {{33408, 1}, {32782, 0}};
  for (const auto& c : displayCases) {
    SCOPED_TRACE(c.command);
    int shownApplyToAll = -1;
    responder.ExpectDialog(139, [&shownApplyToAll](CDialog& d) {
      shownApplyToAll = d.IsDlgButtonChecked(1055) ? 1 : 0;
      d.SetDlgItemText(1064, "2.5");
      d.PressButton(IDOK);
    });
    Command(view, c.command);
    EXPECT_EQ(shownApplyToAll, c.applyToAll);
    EXPECT_DOUBLE_EQ(view->m_dIconScale, 2.5);
    view->m_dIconScale = 1.0;
  }

  // Grid Options: "Apply to All Views" only through 33409.
  struct {
    UINT command;
    bool allViewsEnabled;
  } gridCases[] = {{33142, false}, {33409, true}};
  for (const auto& c : gridCases) {
    SCOPED_TRACE(c.command);
    bool enabled = !c.allViewsEnabled;
    responder.ExpectDialog(295, [&enabled](CDialog& d) {
      enabled = d.GetDlgItem(1241)->IsWindowEnabled();
      d.SetDlgItemText(1238, "5");
      d.PressButton(IDOK);
    });
    Command(view, c.command);
    EXPECT_EQ(enabled, c.allViewsEnabled);
    EXPECT_EQ(view->m_grid.m_nDivisions, 5);
    view->m_grid.m_nDivisions = 10;
  }

  // Widget Options: the setters clamp, and the check box has the last word
  // on visibility.
  CStudioApp& app = TestApp();
  responder.ExpectDialog(494, [](CDialog& d) {
    d.CheckDlgButton(1859, 1);
    d.SetDlgItemText(1868, "80");
    d.SetDlgItemText(1034, "0.005");
    d.PressButton(IDOK);
  });
  Command(view, 33552);
  EXPECT_DOUBLE_EQ(app.GetSettingDouble("Config", "WidgetSize", 0), 50.0);
  EXPECT_DOUBLE_EQ(app.GetSettingDouble("Config", "WidgetTransparency", -1), 0.0);
  EXPECT_EQ(app.GetSettingInt("Config", "WidgetVisible", 0), 1);
  responder.ExpectDialog(494, [](CDialog& d) {
    d.CheckDlgButton(1859, 0);
    d.SetDlgItemText(1868, "0.01");
    d.SetDlgItemText(1034, "2");
    d.PressButton(IDOK);
  });
  Command(view, 33552);
  EXPECT_DOUBLE_EQ(app.GetSettingDouble("Config", "WidgetSize", 0), 0.1);
  EXPECT_DOUBLE_EQ(app.GetSettingDouble("Config", "WidgetTransparency", -1), 1.0);
  EXPECT_EQ(app.GetSettingInt("Config", "WidgetVisible", 1), 0);

  // The background image dialog edits this view's record.
  CViewDepBackground* edited = nullptr;
  responder.ExpectDialog(473, [&edited](CDialog& d) {
    edited = static_cast<CBackgroundImageDlg&>(d).m_pRecord;
    d.PressButton(IDCANCEL);
  });
  Command(view, 33523);
  EXPECT_EQ(edited, &view->m_viewDepBackground);
}

}  // namespace
