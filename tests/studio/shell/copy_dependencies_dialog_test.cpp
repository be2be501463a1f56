// Pull Dependent Files Local through its "Copy External Dependencies"
// dialog: the sub-folder name is typed only with "Use Sub-Folder", OK copies
// and rewrites the urls, Cancel changes nothing, and a world without a
// folder copies nowhere.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/ui/test_responder.h"
#include "studio/document/vrml_doc.h"
#include "studio/export/dependent_files.h"
#include "studio/scene/appearance.h"
#include "studio/scene/geometry.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/shell/copy_dependencies_dlg.h"
#include "tests/studio/shell/shell_test_support.h"

namespace {

namespace fs = std::filesystem;

// Sends command 33401 to a document whose one added shape has a texture pointing at a file outside
// the world's folder. The outcome is judged in two places: on disk, where a copy may appear, and
// in the texture's first url, which changes only when a copy was made. Set-up installs the
// function that asks the question through the dialog, and tear-down clears it. The shape and
// texture pointers lead into the scene and are kept only for these checks.
class CopyDependenciesDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    LoadShellResources();
    InstallCopyDependenciesHook();
    doc_.BuildDefaultScene();
    fs::create_directories(folder_ / "outside");
    // The temporary stream closes at the end of the statement, so the file is complete on disk
    // before a command tries to copy it.
    std::ofstream(folder_ / "outside/wood.jpg") << "jpeg";
    auto* appearance = new CAppearance(static_cast<CMaterial*>(doc_.GetMaterialAt(0)));
    shape_ = new CShape(new CBox, appearance);
    doc_.GetGroundGroup()->AddChild(shape_);
    // The cast is unchecked: it relies on a new appearance having an image texture at the head of
    // its list.
    texture_ = static_cast<CImageTexture*>(appearance->m_Textures.GetHead());
    texture_->m_strUrls[0] = (folder_ / "outside/wood.jpg").c_str();
  }
  void TearDown() override { GetPullDependentFilesQuestion() = nullptr; }
  ScratchFolder scratch_;
  // Initialised from the scratch folder's path, so it must stay declared after that member.
  fs::path folder_{scratch_.path()};
  CVrmlDoc doc_;
  CShape* shape_ = nullptr;
  CImageTexture* texture_ = nullptr;
};

TEST_F(CopyDependenciesDialog, SubFolderChoiceCopiesAndRewritesCancelDoesNothing) {
  doc_.SetPathName((folder_ / "world/World.zvw").c_str(), FALSE);
  fs::create_directories(folder_ / "world");
  // The current node is set so that the last check can show the command leaves the selection as it
  // was.
  doc_.SetCurrentNode(shape_);
  CTestResponder responder;
  responder.ExpectDialog(424, [](CDialog& d) {
    d.SetDlgItemText(1574, "maps");
    d.PressButton(IDCANCEL);
  });
  doc_.OnCmdMsg(33401, 0, nullptr, nullptr);
  EXPECT_FALSE(fs::exists(folder_ / "world/maps"));
  EXPECT_EQ(std::string(texture_->m_strUrls[0]), (folder_ / "outside/wood.jpg").string());

  bool editEnabledFirst = true, editEnabledAfter = false;
  responder.ExpectDialog(424, [&](CDialog& d) {
    EXPECT_EQ(d.IsDlgButtonChecked(1572), 1u);
    EXPECT_EQ(d.IsDlgButtonChecked(1571), 0u);
    editEnabledFirst = d.GetDlgItem(1574)->IsWindowEnabled();
    d.PressButton(1573);
    editEnabledAfter = d.GetDlgItem(1574)->IsWindowEnabled();
    // The blanks and backslashes around the name are there to be stripped: the file lands in
    // world/maps and the url becomes maps/wood.jpg, relative and with a forward slash.
    d.SetDlgItemText(1574, " \\maps\\ ");
    d.PressButton(IDOK);
  });
  doc_.OnCmdMsg(33401, 0, nullptr, nullptr);
  ASSERT_EQ(responder.Dialogs().size(), 2u);
  EXPECT_EQ(responder.Dialogs()[1].caption, "Copy External Dependencies");
  EXPECT_FALSE(editEnabledFirst);
  EXPECT_TRUE(editEnabledAfter);
  EXPECT_TRUE(fs::exists(folder_ / "world/maps/wood.jpg"));
  EXPECT_EQ(std::string(texture_->m_strUrls[0]), "maps/wood.jpg");
  EXPECT_EQ(doc_.m_pCurrentNode, shape_);
}

TEST_F(CopyDependenciesDialog, WithoutAnyFolderNothingIsCopied) {
  // An untitled world copies into the working folder; with none either,
  // nothing may land in the process's current folder (the scratch folder
  // here, where it would show).
  const CString workDir = TestApp().m_workDir;
  TestApp().m_workDir.Empty();
  fs::current_path(folder_);
  CTestResponder responder;
  responder.ExpectDialog(424, [](CDialog& d) {
    d.PressButton(1573);
    d.SetDlgItemText(1574, "maps");
    d.PressButton(IDOK);
  });
  doc_.OnCmdMsg(33401, 0, nullptr, nullptr);
  // The current folder and the application's working folder belong to the whole process, so both
  // are put back before the checks.
  fs::current_path(fs::temp_directory_path());
  TestApp().m_workDir = workDir;
  EXPECT_FALSE(fs::exists(folder_ / "maps"));
  EXPECT_EQ(std::string(texture_->m_strUrls[0]), (folder_ / "outside/wood.jpg").string());
  ASSERT_EQ(responder.MessageBoxes().size(), 1u);
  // With a start position of 0, rfind can match only at the beginning, which makes this a prefix
  // test.
  EXPECT_EQ(std::string(responder.MessageBoxes()[0].text).rfind("Sorry", 0), 0u);
}

}  // namespace
