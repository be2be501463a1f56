// The document's life cycle around world files: the intro demo's logo world
// in the first new document, an empty document replaced by an opened file,
// activation when a document closes, and the undo snapshot file names.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "platform/mfc/framework.h"
#include "platform/mfc/msgbox.h"
#include "studio/document/scene_walker.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/group.h"
#include "studio/shell/studio_app.h"

namespace {

CStudioApp& App() {
  static CStudioApp* app = new CStudioApp;
  return *app;
}

int CountNodes(CVrmlDoc& doc) {
  CSceneWalker w(&doc, SceneWalkOp::CountNodes, 0);
  w.Walk(nullptr);
  return w.m_flags;
}

class DocumentLifecycleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("zorv_doc_life_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_ / "stf");
    // A complete installation: the staged support models beside the worlds.
    for (const auto& entry : std::filesystem::directory_iterator(ZORV_STAGE_DIR "/stf"))
      if (entry.path().extension() == ".ic3")
        std::filesystem::copy_file(entry.path(), dir_ / "stf" / entry.path().filename());
    cwd_ = std::filesystem::current_path();
    previous_ = AfxSetMessageBoxHandler([this](LPCTSTR text, UINT, UINT) {
      messages_.push_back(text);
      return IDOK;
    });
    tmpl_ = std::make_unique<CMultiDocTemplate>(0, RUNTIME_CLASS(CVrmlDoc), nullptr, nullptr);
    tmpl_->SetDocStrings("\nWorld\nWorld\nZorv Studio World (*.zvw)\n.zvw\n");
    savedInstall_ = App().m_installDir;
    App().m_installDir = (dir_.string() + "/").c_str();
  }
  void TearDown() override {
    tmpl_.reset();
    App().m_installDir = savedInstall_;
    App().m_bIntroDemo = 0;
    App().m_introDemoPending = 0;
    AfxSetMessageBoxHandler(previous_);
    std::filesystem::current_path(cwd_);
    std::filesystem::remove_all(dir_);
  }
  std::string Path(const char* name) const { return (dir_ / name).string(); }

  // A saved world whose ground holds one group of that name (none when null).
  void SaveWorld(const std::string& path, const char* childName) {
    CVrmlDoc doc;
    doc.OnNewDocument();
    if (childName) {
      auto* child = new CGroup;
      child->m_strDefName = childName;
      doc.GetGroundGroup()->AddChild(child);
    }
    ASSERT_TRUE(doc.OnSaveDocument(path.c_str()));
  }

  std::filesystem::path dir_, cwd_;
  CString savedInstall_;
  AfxMessageBoxHandler previous_;
  std::vector<std::string> messages_;
  std::unique_ptr<CMultiDocTemplate> tmpl_;
};

TEST_F(DocumentLifecycleTest, TheFirstNewDocumentShowsTheLogoWorldOnce) {
  SaveWorld(Path("stf/zorvstudio_logo.zvw"), "Logo");
  App().m_bIntroDemo = App().m_introDemoPending = 1;
  auto* first = static_cast<CVrmlDoc*>(tmpl_->OpenDocumentFile(nullptr));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->m_bIntroDemo, 1);
  EXPECT_EQ(App().m_introDemoPending, 0);
  // The user's lasting setting is not touched: it is saved at exit as it is.
  EXPECT_EQ(App().m_bIntroDemo, 1);
  CGroup* ground = first->GetGroundGroup();
  ASSERT_EQ(ground->m_Children.GetCount(), 1);
  // The logo file's root Transform, with its own ground holding "Logo".
  auto* merged = static_cast<CGroup*>(ground->m_Children.GetHead());
  auto* mergedGround = static_cast<CGroup*>(merged->m_pLinkedNode);
  ASSERT_NE(mergedGround, nullptr);
  ASSERT_EQ(mergedGround->m_Children.GetCount(), 1);
  EXPECT_EQ(static_cast<CNode__*>(mergedGround->m_Children.GetHead())->m_strDefName, "Logo");
  // The standard palette is not doubled by the logo's equal materials.
  EXPECT_EQ(first->m_Materials.GetCount(), 18);
  EXPECT_FALSE(first->IsModified());

  auto* second = static_cast<CVrmlDoc*>(tmpl_->OpenDocumentFile(nullptr));
  EXPECT_EQ(second->m_bIntroDemo, 0);
  EXPECT_EQ(CountNodes(*second), 2);
  EXPECT_TRUE(messages_.empty());
}

// The build stages our own logo world, so the demo works on a fresh tree.
TEST_F(DocumentLifecycleTest, TheStagedTreeShipsTheLogoWorld) {
  App().m_installDir = ZORV_STAGE_DIR "/";
  App().m_bIntroDemo = App().m_introDemoPending = 1;
  auto* doc = static_cast<CVrmlDoc*>(tmpl_->OpenDocumentFile(nullptr));
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->m_bIntroDemo, 1);
  CGroup* ground = doc->GetGroundGroup();
  ASSERT_EQ(ground->m_Children.GetCount(), 1);
  auto* merged = static_cast<CGroup*>(static_cast<CGroup*>(ground->m_Children.GetHead())->m_pLinkedNode);
  ASSERT_NE(merged, nullptr);
  ASSERT_EQ(merged->m_Children.GetCount(), 1);
  auto* logo = static_cast<CGroup*>(merged->m_Children.GetHead());
  EXPECT_EQ(logo->m_strDefName, "ZorvLogo");
  EXPECT_EQ(logo->m_Children.GetCount(), 4);
  EXPECT_GE(CountNodes(*doc), 2 + 1 + 4 * 2);
  EXPECT_FALSE(doc->IsModified());
  EXPECT_TRUE(messages_.empty());
  doc->OnCloseDocument();
}

TEST_F(DocumentLifecycleTest, AMissingOrBrokenLogoWorldTurnsTheDemoOff) {
  for (const char* content : {static_cast<const char*>(nullptr), "not a world"}) {
    std::filesystem::remove(Path("stf/zorvstudio_logo.zvw"));
    if (content) std::ofstream(Path("stf/zorvstudio_logo.zvw")) << content;
    App().m_bIntroDemo = App().m_introDemoPending = 1;
    auto* doc = static_cast<CVrmlDoc*>(tmpl_->OpenDocumentFile(nullptr));
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->m_bIntroDemo, 0);
    EXPECT_EQ(App().m_bIntroDemo, 0);
    EXPECT_EQ(CountNodes(*doc), 2);
    EXPECT_TRUE(messages_.empty());
    doc->OnCloseDocument();
  }
}

TEST_F(DocumentLifecycleTest, OpeningAFileClosesTheFirstEmptyDocumentOnly) {
  const std::string world = Path("world.zvw");
  SaveWorld(world, "Thing");
  auto* busy = static_cast<CVrmlDoc*>(tmpl_->OpenDocumentFile(nullptr));
  busy->GetGroundGroup()->AddChild(new CGroup);
  tmpl_->OpenDocumentFile(nullptr);  // empty
  tmpl_->OpenDocumentFile(nullptr);  // empty
  ASSERT_EQ(tmpl_->GetDocumentCount(), 3);

  // A file that cannot be read and a refused version close nothing.
  const std::string bad = Path("bad.zvw");
  std::ofstream(bad) << "garbage";
  EXPECT_EQ(tmpl_->OpenDocumentFile(bad.c_str()), nullptr);
  EXPECT_EQ(tmpl_->GetDocumentCount(), 3);
  const std::string newer = Path("newer.zvw");
  SaveWorld(newer, "Thing");
  {
    std::fstream f(newer, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(4);
    const int32_t version = kWorldFileVersion + 1;
    f.write(reinterpret_cast<const char*>(&version), 4);
  }
  auto* refused = static_cast<CVrmlDoc*>(tmpl_->OpenDocumentFile(newer.c_str()));
  ASSERT_NE(refused, nullptr);
  EXPECT_EQ(CountNodes(*refused), 2);
  EXPECT_EQ(tmpl_->GetDocumentCount(), 4);
  refused->OnCloseDocument();

  // A good file replaces one empty document and becomes the current one; its
  // folder becomes the current directory.
  auto* opened = static_cast<CVrmlDoc*>(tmpl_->OpenDocumentFile(world.c_str()));
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(tmpl_->GetDocumentCount(), 3);
  EXPECT_EQ(GetCurrentDocument(), opened);
  EXPECT_EQ(std::filesystem::current_path(), std::filesystem::canonical(dir_));
  int empty = 0;
  for (POSITION pos = tmpl_->GetFirstDocPosition(); pos;) {
    auto* doc = static_cast<CVrmlDoc*>(tmpl_->GetNextDoc(pos));
    empty += doc->GetGroundGroup()->m_Children.IsEmpty() ? 1 : 0;
  }
  EXPECT_EQ(empty, 1);
}

TEST_F(DocumentLifecycleTest, ClosingADocumentActivatesAnotherOneOfTheTemplate) {
  auto* first = static_cast<CVrmlDoc*>(tmpl_->OpenDocumentFile(nullptr));
  auto* second = static_cast<CVrmlDoc*>(tmpl_->OpenDocumentFile(nullptr));
  EXPECT_EQ(GetCurrentDocument(), second);
  second->OnCloseDocument();
  EXPECT_EQ(GetCurrentDocument(), first);
  first->OnCloseDocument();
  EXPECT_EQ(GetCurrentDocument(), nullptr);
}

TEST_F(DocumentLifecycleTest, SnapshotFilesAreNamedFromTheBaseAndDeletedWithTheDocument) {
  std::string base;
  {
    CVrmlDoc doc;
    base = doc.m_strSnapshotBase.GetString();
    EXPECT_TRUE(std::regex_match(base, std::regex(".*/s[0-9]+p[0-9]{1,5}d[0-9]+X"))) << base;
    EXPECT_EQ(std::string(doc.GetSnapshotFileName(12).GetString()), base + "12.und");
    doc.m_nSnapshotCounter = 2;
    for (int i = 0; i < 3; ++i) std::ofstream(doc.GetSnapshotFileName(i).GetString()) << "snapshot";
  }
  EXPECT_FALSE(std::filesystem::exists(base + "0.und"));
  EXPECT_FALSE(std::filesystem::exists(base + "1.und"));
  // A number the document never gave out is not its file.
  EXPECT_TRUE(std::filesystem::exists(base + "2.und"));
  std::filesystem::remove(base + "2.und");
}

}  // namespace
