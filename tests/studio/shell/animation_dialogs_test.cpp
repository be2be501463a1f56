// The Animation Time Factor dialog through the document's command, and the
// document's tool windows hidden and shown together.
#include <gtest/gtest.h>

#include "platform/ui/test_responder.h"
#include "platform/ui/uiapp.h"
#include "studio/document/selection_services.h"
#include "studio/document/vrml_doc.h"
#include "studio/shell/document_windows.h"
#include "studio/shell/node_tree_wnd.h"
#include "studio/shell/node_type_dlg.h"
#include "studio/shell/undo_history_wnd.h"
#include "tests/studio/shell/shell_test_support.h"

namespace {

// Drives a document's own commands and checks what they leave in its fields or in the visibility
// of its tool windows. A scripted responder answers the modal dialogs, so each handler must be
// queued before the command that opens its dialog. The selection services are state outside the
// fixture: set-up installs the hooks and tear-down replaces them with default ones, so no test
// inherits another's.
class AnimationDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    LoadShellResources();
    UseFreshSettings(folder);
    doc.BuildDefaultScene();
    InstallSelectionUiHooks();
  }
  void TearDown() override { GetSelectionServices() = SelectionServices(); }
  // Members are destroyed in reverse order, so the folder still exists while the document is torn
  // down.
  ScratchFolder folder;
  CVrmlDoc doc;
};

TEST_F(AnimationDialogs, TheTimeFactorDialogShowsAndStoresTheFactor) {
  CTestResponder responder;
  CString shown;
  responder.ExpectDialog(238, [&](CDialog& d) {
    d.GetDlgItemText(1145, shown);
    d.SetDlgItemText(1145, "2.5");
    d.PressButton(IDOK);
  });
  doc.OnAnimationTimeFactor();
  EXPECT_EQ(shown, "1");
  EXPECT_DOUBLE_EQ(doc.m_dAnimationTimeFactor, 2.5);

  // Cancel keeps it; OK with 0 is not taken.
  responder.ExpectDialog(238, [](CDialog& d) {
    d.SetDlgItemText(1145, "4");
    d.PressButton(IDCANCEL);
  });
  doc.OnAnimationTimeFactor();
  // OK is pressed here, so only a refusal of 0 inside the command can keep the 2.5 stored by the
  // first dialog.
  responder.ExpectDialog(238, [](CDialog& d) {
    d.SetDlgItemText(1145, "0");
    d.PressButton(IDOK);
  });
  doc.OnAnimationTimeFactor();
  EXPECT_DOUBLE_EQ(doc.m_dAnimationTimeFactor, 2.5);
  ASSERT_EQ(responder.Dialogs().size(), 3u);
  EXPECT_EQ(responder.Dialogs()[0].caption, "Animation Time Factor");
}

TEST_F(AnimationDialogs, ToolWindowsAreHiddenAndShownTogether) {
  CWnd host;
  host.CreateEx(0, nullptr, "host", WS_POPUP, 0, 0, 400, 600, nullptr);
  host.ShowWindow(SW_SHOW);
  CDocumentWindows windows(&doc);
  windows.m_pParent = &host;
  doc.RenumberScene();
  CSceneTreeDlg* tree = windows.ShowSceneTree();
  CUndoHistoryDlg* history = windows.ShowUndoHistory();
  ASSERT_TRUE(tree && history);
  // Both windows are shown explicitly, so the later false results prove that the document hid them
  // and not that they started hidden.
  tree->ShowWindow(SW_SHOW);
  history->ShowWindow(SW_SHOW);
  doc.SetToolWindowsVisible(false);
  EXPECT_FALSE(tree->IsWindowVisible());
  EXPECT_FALSE(history->IsWindowVisible());
  doc.SetToolWindowsVisible(true);
  EXPECT_TRUE(tree->IsWindowVisible());
  EXPECT_TRUE(history->IsWindowVisible());
}

}  // namespace
