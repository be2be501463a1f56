// The tool dialogs, offscreen, answered through the test responder: the
// Constraints "All" buttons and the lock word, the Cross Section Operations
// arithmetic, the MovieTexture sound enabling, the Script editor's caret and
// remembered rectangle, and the Character Creation list.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "platform/ui/controls.h"
#include "platform/ui/test_responder.h"
#include "platform/ui/uiapp.h"
#include "platform/ui/winmsg.h"
#include "studio/modelling/tool_dialogs.h"
#include "studio/shell/studio_app.h"
#include "tests/studio/shell/shell_test_support.h"

namespace {

// Answers the tool dialogs from scripts instead of a user. A test queues a lambda under the
// dialog's resource number with ExpectDialog and then calls DoModal, which plays the lambda and
// returns once it closes the dialog. Results are read from the dialog object's fields afterwards,
// or inside the hooks that the dialogs call to apply their work. The script has to be queued
// before DoModal.
class ToolDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseFreshSettings(folder);
    LoadShellResources();
    savedInstall = TestApp().m_installDir;
  }
  // Done here and not at a test's end, because a failing ASSERT leaves the test early while
  // TearDown still runs.
  void TearDown() override { TestApp().m_installDir = savedInstall; }

  ScratchFolder folder;
  CTestResponder responder;
  CString savedInstall;
};

TEST_F(ToolDialogsTest, ConstraintsAllChecksAGroupOrClearsIt) {
  CConstraintsDlg dialog;
  // Three bits to a group: bit 0 for translation, bits 3 and 4 for rotation, bits 6 to 8 for
  // scale.
  dialog.SetFromMask(0x1 | 0x18 | 0x1C0);  // one translation, two rotations, three scales
  EXPECT_EQ(dialog.GetMask(), 0x1 | 0x18 | 0x1C0);
  responder.ExpectDialog(401, [](CDialog& d) {
    // The three buttons start from one, two and three checks. One check becomes three, while two
    // or three are cleared.
    d.PressButton(1281);
    d.PressButton(1285);
    d.PressButton(1289);
    for (int id : {1278, 1279, 1280}) EXPECT_EQ(d.IsDlgButtonChecked(id), 1u) << id;
    for (int id : {1282, 1283, 1284, 1286, 1287, 1288}) EXPECT_EQ(d.IsDlgButtonChecked(id), 0u) << id;
    d.PressButton(1292);
    d.PressButton(IDOK);
  });
  ASSERT_EQ(dialog.DoModal(), IDOK);
  // The first group gives 0x7 and button 1292 adds bit 11, so the mask is 0x807.
  EXPECT_EQ(dialog.GetMask(), 0x7 | (1 << 11));
}

TEST_F(ToolDialogsTest, CrossSectionOperationsMoveMirrorTurnAndScale) {
  CCrossSectionOpsDlg dialog(nullptr);
  int applied = 0;
  // Applying calls this hook while the dialog is open. A turn of 90 takes (1, 0) to (0, 1), with a
  // small tolerance because the cosine of a right angle is not exactly 0 in doubles.
  dialog.m_applyToView = [&](CCrossSectionOpsDlg& d) {
    ++applied;
    double x = 1, y = 0;
    d.TransformPoint(x, y);
    EXPECT_NEAR(x, 0, 1e-12);
    EXPECT_NEAR(y, 1, 1e-12);
  };
  responder.ExpectDialog(321, [](CDialog& d) {
    d.GetDlgItem(1156)->SetWindowText("90");
    d.PressButton(1330);
    // Reset brings the defaults back.
    d.PressButton(3);
    CString text;
    d.GetDlgItem(1156)->GetWindowText(text);
    EXPECT_EQ(text, "0");
    d.GetDlgItem(1155)->GetWindowText(text);
    EXPECT_EQ(text, "1");
    d.PressButton(IDCANCEL);
  });
  dialog.DoModal();
  // One call in total: neither Reset nor Cancel applies anything.
  EXPECT_EQ(applied, 1);
  // Translation first, then the mirrors, then the turn and the scales.
  dialog.m_translateX = 1;
  dialog.m_bMirrorY = 1;
  dialog.m_scaleX = 2;
  dialog.m_uniform = 3;
  // With no turn, x goes 1 + 1 = 2, is mirrored to -2, then scaled by 2 and 3 to -12. The Y mirror
  // flips x, so y only takes the uniform scale: 5 * 3 = 15.
  double x = 1, y = 5;
  dialog.TransformPoint(x, y);
  EXPECT_DOUBLE_EQ(x, -12);
  EXPECT_DOUBLE_EQ(y, 15);
}

TEST_F(ToolDialogsTest, MirrorHidesCopyForANodeAndTheWarningForTheMeshEditor) {
  auto* node = reinterpret_cast<CNode__*>(0x10);  // only passed through to the hook
  // A node that is not null selects the node form of the dialog, and a null one the mesh editor's
  // form.
  CMirrorDlg forNode(nullptr, node);
  int applied = 0;
  forNode.m_applyMirror = [&](CVrmlDoc*, CMirrorDlg& d, CNode__* n) {
    ++applied;
    EXPECT_EQ(n, node);
    EXPECT_EQ(d.m_bMirrorXZ, 1);
    // A sum of 0 shows in one check that neither of the other two planes is set.
    EXPECT_EQ(d.m_bMirrorYZ + d.m_bMirrorXY, 0);
  };
  responder.ExpectDialog(320, [](CDialog& d) {
    EXPECT_FALSE(d.GetDlgItem(1332)->IsWindowVisible());
    for (int id : {1307, 1308, 1309}) EXPECT_TRUE(d.GetDlgItem(id)->IsWindowVisible()) << id;
    d.PressButton(1330);
    d.PressButton(1146);
    d.PressButton(IDCANCEL);  // "Done"
  });
  forNode.DoModal();
  // Closing with "Done" must not apply the mirror a second time.
  EXPECT_EQ(applied, 1);

  CMirrorDlg forMesh(nullptr, nullptr);
  responder.ExpectDialog(320, [](CDialog& d) {
    EXPECT_TRUE(d.GetDlgItem(1332)->IsWindowVisible());
    for (int id : {1307, 1308, 1309}) EXPECT_FALSE(d.GetDlgItem(id)->IsWindowVisible()) << id;
    d.PressButton(1146);  // no hook: nothing happens
    d.PressButton(IDCANCEL);
  });
  forMesh.DoModal();
}

TEST_F(ToolDialogsTest, MovieSoundSpatializeTogglesTheTenSpatialEdits) {
  CMovieSoundDlg dialog;
  // Set before the dialog opens, so the edits must start enabled from the field and not from a
  // click.
  dialog.m_bSpatialize = 1;
  dialog.m_intensity = 0.5;
  responder.ExpectDialog(474, [](CDialog& d) {
    const int spatial[10] = {1047, 1048, 1049, 1042, 1045, 1046, 1041, 1040, 1039, 1038};
    for (int id : spatial) EXPECT_TRUE(d.GetDlgItem(id)->IsWindowEnabled()) << id;
    d.PressButton(1100);
    for (int id : spatial) EXPECT_FALSE(d.GetDlgItem(id)->IsWindowEnabled()) << id;
    // These two edits are not spatial and must stay enabled after the switch.
    for (int id : {1043, 1044}) EXPECT_TRUE(d.GetDlgItem(id)->IsWindowEnabled()) << id;
    d.PressButton(IDOK);
  });
  ASSERT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(dialog.m_bSpatialize, 0);
  // The intensity passes through an edit's text and back; 0.5 is exact in binary, so plain
  // equality holds.
  EXPECT_EQ(dialog.m_intensity, 0.5);
}

TEST_F(ToolDialogsTest, ScriptPutsTheCaretAtItsHandlerAndReopensWhereItWasLeft) {
  const char* script = "ecmascript:\r\nfunction initialize() {\r\n}\r\nfunction set_speed( val ) {\r\n}\r\n";
  CScriptDlg dialog("set_speed");
  dialog.m_strScript = script;
  RECT closedAt{};
  responder.ExpectDialog(447, [&](CDialog& d) {
    // The caret is placed by a one-shot timer after opening. Its handler is called directly and
    // must stop the timer.
    EXPECT_TRUE(d.IsTimerRunning(666));
    d.OnTimer(666);
    EXPECT_FALSE(d.IsTimerRunning(666));
    int start = 0, end = 0;
    static_cast<CEdit*>(d.GetDlgItem(1725))->GetSel(start, end);
    // The edit counts the carriage return and the line feed as two characters, as the string does,
    // so the offsets agree. The caret goes to the word "function", not to the handler's name.
    EXPECT_EQ(start, std::string(script).find("function set_speed"));
    EXPECT_EQ(end, start);
    d.MoveWindow(40, 50, 720, 520);
    // Read before OK, while the window still exists.
    d.GetWindowRect(&closedAt);
    d.PressButton(IDOK);
  });
  ASSERT_EQ(dialog.DoModal(), IDOK);
  // A new object, so the rectangle cannot come from the first dialog's fields.
  CScriptDlg again(nullptr);
  again.m_strScript = script;
  responder.ExpectDialog(447, [&](CDialog& d) {
    RECT now{};
    d.GetWindowRect(&now);
    EXPECT_EQ(now.right - now.left, closedAt.right - closedAt.left);
    EXPECT_EQ(now.bottom - now.top, closedAt.bottom - closedAt.top);
    EXPECT_EQ(now.left, closedAt.left);
    EXPECT_EQ(now.top, closedAt.top);
    d.PressButton(IDCANCEL);
  });
  again.DoModal();
}

TEST_F(ToolDialogsTest, CharacterCreationReadsNameAndFilePairs) {
  std::filesystem::create_directories(folder / "stf");
  // Names and files alternate by line. The trailing blanks and both kinds of line end must be
  // trimmed, and the last name is dropped because no file follows it, which leaves one entry.
  WriteTextFile(folder / "stf/avatatlist.txt", "Walker  \nwalker.zvw\r\nUnpaired\n");
  // The trailing slash is needed, as the install folder is used as a plain prefix.
  TestApp().m_installDir = (folder.path() + "/").c_str();
  CCharCreateWizardDlg dialog;
  responder.ExpectDialog(373, [](CDialog& d) {
    auto* list = dynamic_cast<CListBox*>(d.GetDlgItem(1405));
    ASSERT_EQ(list->GetCount(), 1);
    CString name;
    list->GetText(0, name);
    EXPECT_EQ(name, "Walker");
    list->SetCurSel(0);
    // The double click is reported by hand after the selection is set. It alone has to close the
    // dialog with OK.
    d.OnCommand(1405, LBN_DBLCLK);
  });
  ASSERT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(dialog.m_strPath, (folder.path() + "/stf/walker.zvw").c_str());
  EXPECT_EQ(dialog.m_bIncludeSegments, 1);
}

}  // namespace
