// Dependent files and media paths: URNs of the media library, relative
// paths, Pull Dependent Files, the copies an export makes beside itself and
// the names it refuses.
#include <filesystem>
#include <fstream>

#include "export_fixture.h"
#include "xml_validation.h"
#include "studio/export/dependent_files.h"
#include "studio/scene/appearance.h"
#include "studio/scene/geometry.h"
#include "studio/scene/leaf_nodes.h"

namespace {

namespace fs = std::filesystem;

// Parent folders are made first because an ofstream creates no directories. The stream is a
// temporary, so it is flushed and closed when the statement ends, and the file is complete before
// the code under test reads it.
void Touch(const fs::path& path, const char* text = "x") {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

// Lays out a small tree under dir_: the document lives in doc, the media library in media. The
// media folders are fields of the application object, not of the document, so SetUp keeps their
// values in saved_ and TearDown puts them back before the base class cleans up.
class DependentFilesTest : public ExportTest {
 protected:
  void SetUp() override {
    ExportTest::SetUp();
    CStudioApp& app = TestApp();
    saved_[0] = app.m_mediaTexturesFolder;
    saved_[1] = app.m_mediaSoundsFolder;
    // The trailing slash matters to the expected paths: the part after the URN prefix follows it
    // directly.
    app.m_mediaTexturesFolder = (dir_ / "media/textures/").string().c_str();
    app.m_mediaSoundsFolder = (dir_ / "media/sounds/").string().c_str();
    app.m_texturesUrn = "urn:web3d:media:textures\\";
    app.m_soundsUrn = "urn:web3d:media:sounds\\";
    // The path fixes the folder that relative urls are measured from. Only the folder is created,
    // not World.zvw itself.
    doc_.SetPathName((dir_ / "doc/World.zvw").string().c_str(), FALSE);
    fs::create_directories(dir_ / "doc");
  }
  void TearDown() override {
    TestApp().m_mediaTexturesFolder = saved_[0];
    TestApp().m_mediaSoundsFolder = saved_[1];
    ExportTest::TearDown();
  }
  // A Shape under the ground whose texture has the url.
  CImageTexture* AddTexturedShape(const char* url) {
    auto* appearance = new CAppearance(&material_);
    auto* shape = new CShape(new CBox, appearance);
    Ground()->AddChild(shape);
    // Relies on the new appearance already holding a texture at the head of its list; the cast is
    // unchecked. Returning the texture lets a test read its url again after a rewrite.
    auto* texture = static_cast<CImageTexture*>(appearance->m_Textures.GetHead());
    texture->m_strUrls[0] = url;
    return texture;
  }
  CString saved_[2];
  CMaterial material_;
};

TEST_F(DependentFilesTest, MediaUrnsBecomePathsInTheMediaFolders) {
  struct Case {
    const char* urn;
    std::string path;  // "" when left alone
  };
  // The first three vary the separator and the letter case, and still give the folder as
  // configured. The last two lack the media prefix, one by its namespace, one by being a plain
  // path.
  const Case cases[] = {
      {"urn:web3d:media:sounds/birds/robin.wav", (dir_ / "media/sounds/birds/robin.wav").string()},
      {"urn:web3d:media:Sounds\\rain.wav", (dir_ / "media/sounds/rain.wav").string()},
      {"URN:web3d:media:textures/wood/oak.jpg", (dir_ / "media/textures/wood/oak.jpg").string()},
      {"urn:web3d:other:textures/oak.jpg", ""},
      {"textures/oak.jpg", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.urn);
    CString url = c.urn;
    // The return value tells whether url was rewritten in place; on 0 the text must be unchanged.
    EXPECT_EQ(MediaUrnToPath(url), c.path.empty() ? 0 : 1);
    EXPECT_EQ(std::string(url), c.path.empty() ? std::string(c.urn) : c.path);
  }
  CString path = (dir_ / "media/textures/wood/oak.jpg").string().c_str();
  EXPECT_EQ(MediaPathToUrn(path, 0), 1);
  // Although the configured prefix ends in a backslash, the URN comes out with forward slashes.
  EXPECT_EQ(std::string(path), "urn:web3d:media:textures/wood/oak.jpg");
}

TEST_F(DependentFilesTest, PathsInTheDocumentFolderBecomeRelativeWhateverTheirCase) {
  std::string folder = (dir_ / "doc").string();
  std::string upper = folder;
  // The cast to unsigned char is needed because toupper is undefined for negative char values.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  CString path = (upper + "/maps/a.png").c_str();
  EXPECT_EQ(doc_.MakeRelativePath(path), 1);
  // Only the folder part was upper-cased, so the remainder must keep its own spelling.
  EXPECT_EQ(std::string(path), "maps/a.png");
  CString other = "/elsewhere/a.png";
  EXPECT_EQ(doc_.MakeRelativePath(other), 0);
  CString drive = "C:\\elsewhere\\a.png";
  EXPECT_EQ(doc_.MakeRelativePath(drive), 0);
}

TEST_F(DependentFilesTest, PullDependentFilesCopiesIntoTheSubFolderAndRewritesUrls) {
  Touch(dir_ / "outside/wood.jpg");
  Touch(dir_ / "media/textures/leaf.jpg");
  CImageTexture* wood = AddTexturedShape((dir_ / "outside/wood.jpg").string().c_str());
  CImageTexture* leaf = AddTexturedShape("urn:web3d:media:textures/leaf.jpg");
  // The blanks and backslashes around the sub-folder name must be stripped: the file lands in
  // doc/maps and the url reads maps/wood.jpg. With the second argument false, media URNs stay as
  // they are.
  doc_.PullDependentFilesLocal(doc_.m_pRootGroup, false, true, " \\maps\\ ");
  EXPECT_TRUE(fs::exists(dir_ / "doc/maps/wood.jpg"));
  EXPECT_EQ(std::string(wood->m_strUrls[0]), "maps/wood.jpg");
  EXPECT_EQ(std::string(leaf->m_strUrls[0]), "urn:web3d:media:textures/leaf.jpg");
  // With true, the URN is resolved to media/textures/leaf.jpg, and that file is pulled in as well.
  doc_.PullDependentFilesLocal(doc_.m_pRootGroup, true, true, "maps");
  EXPECT_EQ(std::string(leaf->m_strUrls[0]), "maps/leaf.jpg");
  EXPECT_TRUE(fs::exists(dir_ / "doc/maps/leaf.jpg"));
  // A sub-folder that climbs out of the document folder is refused.
  messages_.clear();
  doc_.PullDependentFilesLocal(doc_.m_pRootGroup, false, true, "../escape");
  EXPECT_FALSE(fs::exists(dir_ / "escape"));
  EXPECT_EQ(messages_.size(), 1u);
}

TEST_F(DependentFilesTest, MergingFromTheDocumentsOwnFolderCopiesNothing) {
  Touch(dir_ / "doc/t.png");
  AddTexturedShape("t.png");
  CString folder = (dir_ / "doc").string().c_str();
  CopyDependentFiles(&doc_, doc_.m_pRootGroup, folder, folder);
  // The same folder spelled with a trailing slash, which a plain string comparison would take for
  // a different one.
  CopyDependentFiles(&doc_, doc_.m_pRootGroup, folder + "/", folder);
  EXPECT_EQ(fs::directory_iterator(dir_ / "doc") != fs::directory_iterator(), true);
  int count = 0;
  for (auto& e : fs::recursive_directory_iterator(dir_ / "doc")) count += e.is_regular_file();
  // A copy under another name would raise the count to 2.
  EXPECT_EQ(count, 1);
}

TEST_F(DependentFilesTest, ExportCopiesItsFilesBesideItselfAndRefusesNamesOutsideTheFolder) {
  Touch(dir_ / "doc/textures/stone.png");
  Touch(dir_ / "outside/a/wood.jpg", "a");
  // Same file name but different content, so the two compete for out/wood.jpg and the text tells
  // which one ended up where.
  Touch(dir_ / "outside/b/wood.jpg", "b");
  AddTexturedShape("textures\\stone.png");
  AddTexturedShape((dir_ / "outside/a/wood.jpg").string().c_str());
  AddTexturedShape((dir_ / "outside/b/wood.jpg").string().c_str());
  AddTexturedShape("../secret.png");
  // The file exists where the url points from doc, so a missing source cannot be the reason it is
  // not copied.
  Touch(dir_ / "secret.png");
  fs::create_directories(dir_ / "out");
  std::string text = Export(0x20 | 0x80 | 0x01 | 0x02, "out/world.x3d");
  EXPECT_TRUE(fs::exists(dir_ / "out/textures/stone.png"));
  EXPECT_TRUE(fs::exists(dir_ / "out/wood.jpg"));
  EXPECT_TRUE(fs::exists(dir_ / "out/wood_2.jpg"));
  // The second wood.jpg got a new name instead of replacing the first, and the url written for it
  // must follow that name.
  EXPECT_EQ(Read((dir_ / "out/wood_2.jpg").string()), "b");
  EXPECT_TRUE(text.find("\"wood_2.jpg\"") != std::string::npos) << text;
  // Must be an ASSERT, since the next line indexes messages_[0].
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_TRUE(messages_[0].find("../secret.png was not copied") != std::string::npos) << messages_[0];
  EXPECT_EQ(ValidationProblem(Path("out/world.x3d")), "");
}

}  // namespace
