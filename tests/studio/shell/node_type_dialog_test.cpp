// The Node Type dialog of Create Other over the window layer: the typed type
// becomes the document's pending type and mode 50; Cancel changes nothing.
#include <gtest/gtest.h>

#include "platform/mfc/msgbox.h"
#include "platform/ui/test_responder.h"
#include "studio/document/creation_hooks.h"
#include "studio/document/tool_mode.h"
#include "studio/document/vrml_doc.h"
#include "studio/shell/node_type_dlg.h"
#include "tests/studio/shell/shell_test_support.h"

namespace {

TEST(NodeTypeDialog, TheTypedTypeStartsCreateOtherAndCancelChangesNothing) {
  LoadShellResources();
  InstallCreationUiHooks();
  CTestResponder responder;
  CVrmlDoc doc;
  doc.BuildDefaultScene();
  ToolMode = StickyToolMode = 0;

  responder.ExpectDialog(454, [](CDialog& d) {
    d.SetDlgItemText(1388, "Cancelled");
    d.PressButton(IDCANCEL);
  });
  doc.OnCreateOther();
  EXPECT_EQ(ToolMode, 0);
  EXPECT_TRUE(doc.m_strPendingNodeType.IsEmpty());

  responder.ExpectDialog(454, [](CDialog& d) {
    d.SetDlgItemText(1388, "PointSet");
    d.PressButton(IDOK);
  });
  doc.OnCreateOther();
  ASSERT_EQ(responder.Dialogs().size(), 2u);
  EXPECT_EQ(responder.Dialogs()[1].caption, "Node Type");
  EXPECT_EQ(doc.m_strPendingNodeType, "PointSet");
  EXPECT_EQ(ToolMode, 50);
  ToolMode = StickyToolMode = 0;
  GetCreationHooks() = CreationHooks();
}

}  // namespace
