// The FTP client against the tests' loopback server: the account, remote
// times, puts in both modes, folders, and paths that must stay paths.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/net/ftp_client.h"
#include "tests/platform/net/loopback_ftp_server.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Each test gets a new folder with remote, which the server uses as its root, and local.bin, the
// file to upload. Both go away with the folder in TearDown.
class FtpClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // TMPDIR may name another test's folder: the run's own one is used.
    const char* base = std::getenv("TEST_TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/zorv-ftp-XXXXXX";
    // mkdtemp replaces the X's inside pattern itself, so root can only be taken from it after this
    // call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root = pattern;
    fs::create_directories(root / "remote");
    // The explicit length of 5 keeps the zero byte and the c behind it. Built from the literal
    // alone, the string would end after b.
    std::ofstream(root / "local.bin", std::ios::binary) << std::string("a\nb\0c", 5);
  }
  void TearDown() override { fs::remove_all(root); }
  fs::path root;
};

// In an FTP URL a path is relative to the login folder, so a leading slash must be written as %2F
// to mean the root. Later slashes stay separators. Line breaks are encoded too and can't end a
// command early, and ü becomes its two UTF-8 bytes, C3 and BC.
TEST_F(FtpClientTest, UrlPathsNameTheRootAndEncodeEverythingElse) {
  struct Case {
    const char* path;
    const char* url;
  } cases[] = {
      {"/usr/www/a.html", "%2Fusr/www/a.html"},
      {"rel/x y.png", "rel/x%20y.png"},
      {"/a\r\nDELE b", "%2Fa%0D%0ADELE%20b"},
      {"/ü#?.wrl", "%2F%C3%BC%23%3F.wrl"},
  };
  for (const Case& c : cases) EXPECT_EQ(FtpUrlPath(c.path), c.url) << c.path;
}

TEST_F(FtpClientTest, TheAccountTimesPutsAndFolders) {
  LoopbackFtpServer server((root / "remote").string(), "me", "pw");
  // The system picks the port, so it has to be asked of the running server.
  const std::string host = "127.0.0.1:" + std::to_string(server.port());
  EXPECT_FALSE(CFtpClient("t", host, "me", "wrong").Connect());
  EXPECT_FALSE(CFtpClient("t", host, "me\r\nDELE x", "pw").Connect());
  CFtpClient client("t", host, "me", "pw");
  ASSERT_TRUE(client.Connect()) << client.LastError();
  // The error text must not repeat the password.
  EXPECT_EQ(client.LastError().find("pw"), std::string::npos);
  std::time_t stamp = 0;
  EXPECT_FALSE(client.RemoteFileTime("/none.bin", stamp));
  // No folder yet: the put fails until it is made.
  EXPECT_FALSE(client.PutFile((root / "local.bin").string(), "/d/e.bin", false));
  // Only one level is made per call: /d/e fails while /d is absent.
  EXPECT_FALSE(client.CreateDirectory("/d/e"));
  EXPECT_TRUE(client.CreateDirectory("/d"));
  ASSERT_TRUE(client.PutFile((root / "local.bin").string(), "/d/e.bin", false)) << client.LastError();
  EXPECT_EQ(ReadAll(root / "remote/d/e.bin"), std::string("a\nb\0c", 5));
  ASSERT_TRUE(client.PutFile((root / "local.bin").string(), "/d/page.html", true));
  // The last argument of PutFile chooses the mode: false sends binary (I), true sends text (A).
  EXPECT_EQ(server.StoredTypes().at("/d/e.bin"), 'I');
  EXPECT_EQ(server.StoredTypes().at("/d/page.html"), 'A');
  ASSERT_TRUE(client.RemoteFileTime("/d/e.bin", stamp));
  // The file was stored a moment ago. Two minutes allow for a slow run, yet a stamp wrongly read
  // as local time would miss by far more in most zones.
  EXPECT_LE(std::abs(std::difftime(stamp, std::time(nullptr))), 120.0);
  EXPECT_FALSE(client.PutFile((root / "missing.bin").string(), "/d/m.bin", false));
  EXPECT_FALSE(client.CreateDirectory("/x\r\nDELE d"));
}

TEST_F(FtpClientTest, NoServerNoConnection) {
  CFtpClient client("t", "127.0.0.1:1", "me", "pw");
  // Bounds the wait in case the attempt is not refused at once.
  client.m_connectTimeoutMs = 2000;
  EXPECT_FALSE(client.Connect());
  EXPECT_FALSE(client.LastError().empty());
}

}  // namespace
