// The classic reader's media url field: "file:" urls, http entries and the
// copy of a relative media file beside the document.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "studio/document/vrml_doc.h"
#include "studio/import/vrml_parse.h"

namespace {

namespace fs = std::filesystem;

// Keeps the outputs of one ReadMediaUrl call as plain values, so a test can compare them after the
// reader and its text are gone.
struct MediaUrl {
  std::string local, remote;
  int remoteFlag = 0;
};

// Runs ReadMediaUrl on a reader built by hand, with no file behind it. The added " }" stands for
// the rest of the node body that follows a url field. The source folder matters only to the tests
// that copy a file.
MediaUrl Read(CVrmlDoc& document, const std::string& value, const std::string& sourceFolder = "") {
  std::string buffer = value + " }";
  CVrmlParse reader;
  reader.m_pDocument = &document;
  reader.m_strFolder = sourceFolder.c_str();
  // The reader holds raw pointers into buffer, so buffer must not be changed or go out of scope
  // before ReadMediaUrl returns.
  reader.m_pText = reader.m_pCursor = buffer.data();
  reader.m_nTextLength = static_cast<int>(buffer.size());
  CString local, remote;
  MediaUrl result;
  document.ReadMediaUrl(&reader, local, remote, result.remoteFlag);
  result.local = local.GetString();
  result.remote = remote.GetString();
  return result;
}

TEST(MediaUrl, FileUrlsNamePaths) {
  CVrmlDoc document;
  struct Case {
    const char* value;
    const char* local;
  } cases[] = {
      {"\"file:///srv/maps/tex.png\"", "/srv/maps/tex.png"},
      {"\"file:/srv/maps/tex.png\"", "/srv/maps/tex.png"},
      {"\"file://localhost/srv/maps/tex.png\"", "/srv/maps/tex.png"},
      {"\"FILE://LocalHost/srv/maps/tex.png\"", "/srv/maps/tex.png"},
      {"\"file:///C|/maps/a.jpg\"", "C:/maps/a.jpg"},
      {"\"file:///C:/maps/a.jpg\"", "C:/maps/a.jpg"},
      {"\"file:///srv/my%20maps/tex%2Dmap.png\"", "/srv/my maps/tex-map.png"},
      // A broken escape stays as it stands.
      {"\"file:///srv/100%.png\"", "/srv/100%.png"},
      // Another host is a network path.
      {"\"file://server/share/tex.png\"", "//server/share/tex.png"},
      {"\"file:a.png\"", "a.png"},
      {"[ \"maps\\\\tex.png\" ]", "maps/tex.png"},
  };
  // SCOPED_TRACE names the failing url. None of these values has an http entry, so the flag stays
  // 0 throughout.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    MediaUrl url = Read(document, c.value);
    EXPECT_EQ(url.local, c.local);
    EXPECT_EQ(url.remoteFlag, 0);
  }
}

TEST(MediaUrl, HttpEntriesKeepTheChosenPath) {
  CVrmlDoc document;
  // The http entry comes first, yet the local path is taken from the file entry; the http url is
  // kept beside it and sets the flag.
  MediaUrl url = Read(document, "[ \"http://example.org/img/tex.png\" \"file:///C|/img/a.jpg\" ]");
  EXPECT_EQ(url.local, "C:/img/a.jpg");
  EXPECT_EQ(url.remote, "http://example.org/img/tex.png");
  EXPECT_EQ(url.remoteFlag, 1);
  // With the order reversed the result is the same in kind: the file entry gives the path and the
  // http entry still sets the flag.
  url = Read(document, "[ \"maps/b.png\" \"http://example.org/img/tex.png\" ]");
  EXPECT_EQ(url.local, "maps/b.png");
  EXPECT_EQ(url.remoteFlag, 1);
  // With no file entry to choose, the local name is the last segment of the http url.
  url = Read(document, "\"http://example.org/img/tex.png\"");
  EXPECT_EQ(url.local, "tex.png");
}

// Gives each test a source folder "src", a document folder "doc" and a file that lies outside
// both. The document only gets a path name; no World.zvw is written.
class MediaCopy : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("zorv_media_url_" + std::to_string(::getpid()));
    // Leftovers under the same process id would break the checks that a file does not exist.
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "src/maps");
    fs::create_directories(dir_ / "doc");
    Write(dir_ / "src/maps/tex.png", "picture");
    Write(dir_ / "secret.png", "outside");
    document_.SetPathName((dir_ / "doc/World.zvw").string().c_str(), FALSE);
  }
  void TearDown() override { fs::remove_all(dir_); }
  static void Write(const fs::path& path, const char* text) { std::ofstream(path) << text; }
  // Gives an empty string for a missing file, so comparing with the expected text also proves that
  // the file is there.
  static std::string Text(const fs::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  fs::path dir_;
  CVrmlDoc document_;
};

TEST_F(MediaCopy, RelativeFileGoesBesideTheDocument) {
  MediaUrl url = Read(document_, "\"maps/tex.png\"", (dir_ / "src").string());
  EXPECT_EQ(url.local, "maps/tex.png");
  EXPECT_EQ(Text(dir_ / "doc/maps/tex.png"), "picture");
  // A file already beside the document is not overwritten.
  Write(dir_ / "src/maps/tex.png", "newer");
  // The source now says "newer", so finding "picture" afterwards shows that the first copy was
  // left alone.
  Read(document_, "\"maps/tex.png\"", (dir_ / "src").string());
  EXPECT_EQ(Text(dir_ / "doc/maps/tex.png"), "picture");
}

TEST_F(MediaCopy, NamesThatLeaveTheFolderAreRefused) {
  const std::string source = (dir_ / "src").string();
  // Both names lead from src to the existing secret.png, so a copy cannot fail merely for want of
  // a source. The file must neither appear in doc nor lose its text.
  Read(document_, "\"../secret.png\"", source);
  Read(document_, "\"maps/../../secret.png\"", source);
  EXPECT_FALSE(fs::exists(dir_ / "doc/secret.png"));
  EXPECT_EQ(Text(dir_ / "secret.png"), "outside");
  // An absolute name is used where it is and copied nowhere.
  MediaUrl url = Read(document_, "\"" + (dir_ / "src/maps/tex.png").string() + "\"", source);
  EXPECT_EQ(url.local, (dir_ / "src/maps/tex.png").string());
  EXPECT_FALSE(fs::exists(dir_ / "doc/maps"));
  // The same folder copies nothing.
  Read(document_, "\"maps/tex.png\"", (dir_ / "doc").string());
  EXPECT_FALSE(fs::exists(dir_ / "doc/maps"));
  // A link on the way that leads out of the document folder is refused.
  fs::create_directory_symlink(dir_ / "src", dir_ / "doc/maps");
  // doc/maps now leads to src, so writing doc/maps/maps/new.png would land in src/maps, a folder
  // that exists. Only a check of the resolved path can stop it.
  fs::create_directories(dir_ / "src2/maps/maps");
  Write(dir_ / "src2/maps/maps/new.png", "linked");
  Read(document_, "\"maps/maps/new.png\"", (dir_ / "src2").string());
  EXPECT_FALSE(fs::exists(dir_ / "src/maps/new.png"));
}

}  // namespace
