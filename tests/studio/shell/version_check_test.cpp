// The version reader, the version comparison and the update check against
// local servers.
#include <gtest/gtest.h>

#include <chrono>

#include "platform/ui/test_responder.h"
#include "platform/win/folders.h"
#include "studio/shell/check_updates_dlg.h"
#include "studio/shell/file_version_info.h"
#include "tests/platform/net/loopback_https_server.h"
#include "tests/studio/shell/shell_test_support.h"

TEST(VersionInfo, ReadsTheProgramsOwnRecord) {
  CFileVersionInfo info;
  ASSERT_TRUE(info.Read(ZorvProgramPath().c_str()));
  EXPECT_EQ(info.GetFileVersionPart(3), 2);
  EXPECT_EQ(info.GetFileVersionPart(2), 0);
  EXPECT_EQ(info.GetFileVersionPart(1), 0);
  EXPECT_EQ(info.GetFileVersionPart(0), 1);
  EXPECT_EQ(info.GetFileVersionPart(4), 0);
  EXPECT_STREQ(info.m_strProductName, "Zorv Studio");
  EXPECT_STREQ(info.m_strInternalName, "test_studio_shell");
  EXPECT_FALSE(info.Read("/no/such/program"));
  EXPECT_STREQ(info.m_strProductName, "");  // reset on failure
}

TEST(VersionInfo, NewerVersionsCompareComponentsAsNumbers) {
  struct Case {
    const char* candidate;
    const char* own;
    bool newer;
  } cases[] = {
      {"2,1,0,100", "2,0,0,647", true},
      {"1,9,9,9", "2,0,0,647", false},
      {"2,0,0,647", "2,0,0,647", false},
      // Numbers, not texts: 1000 is newer than 647.
      {"2,0,0,1000", "2,0,0,647", true},
      {"10,0,0,0", "9,0,0,0", true},
      {"2,0,0,2", "2,0,0,1", true},                     // the shortest versions, as this program's own
      {"2,0,0,700\nhttp://example.org/dl", "2,0,0,647", true},
      {"2,0,0,700\r\nhttp://example.org/dl", "2,0,0,647", true},
      // The address after a blank makes the last component too long.
      {"2,0,0,700 http://example.org/dl", "2,0,0,647", false},
      {"2,0,0", "2,0,0,647", false},                    // too short for four parts
      {"2,0,0;700", "2,0,0,647", false},                // third component without a comma
      {"2,0,0,1234567890", "2,0,0,647", false},         // ten characters
      {"2,0,0,123456789", "2,0,0,647", true},           // nine are fine
      {"3,a,0,0", "2,0,0,647", false},                  // not a number
      {"3,,0,0xx", "2,0,0,647", false},                 // empty component
      {"<html>error</html>", "2,0,0,647", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsNewerVersion(c.candidate, c.own), c.newer) << c.candidate;
}

namespace {

class UpdateCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseFreshSettings(folder);
    LoadShellResources();
  }
  // Runs the check against the address and returns what it found. The
  // check trusts the test servers' certificates, and only those.
  CCheckUpdatesDlg::Outcome Check(const std::string& url, long timeoutMs = 10000) {
    TestApp().SetSettingString("Config", "update_url", url.c_str());
    CCheckUpdatesDlg dlg;
    dlg.m_fetchOptions.timeoutMs = timeoutMs;
    dlg.m_fetchOptions.caBundlePath = LoopbackHttpsServer::TrustedCertificates();
    responder.ExpectDialog(482, [](CDialog& d) { d.PressButton(IDOK); });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    return dlg.m_lastOutcome;
  }
  std::string OnlyMessage() {
    if (responder.MessageBoxes().size() != 1) return "<" + std::to_string(responder.MessageBoxes().size()) + " boxes>";
    return responder.MessageBoxes()[0].text.str();
  }
  ScratchFolder folder;
  CTestResponder responder;
};

const char kNoUpdates[] = "There are no Updates Currently Available";
const char kNoInternet[] = "Error: Could not access the internet to check for updates";

}  // namespace

TEST_F(UpdateCheckTest, RepliesOfTheServiceGiveThePartsOutcomes) {
  using Outcome = CCheckUpdatesDlg::Outcome;
  using Certificate = LoopbackHttpsServer::Certificate;
  struct Case {
    const char* reply;
    Outcome outcome;
    const char* message;  // null: no box
    const char* opened;   // the page opened, or null
    Certificate certificate = Certificate::Trusted;
  } cases[] = {
      // Newer.
      {"2,0,0,700\r\nhttps://www.example.org/download.html\r\n", Outcome::UpdateOpened, nullptr,
       "https://www.example.org/download.html"},
      {"2,1,0,0\nsee http://example.org/new\n", Outcome::UpdateOpened, nullptr, "http://example.org/new"},
      // The same and older.
      {"2,0,0,1\nhttps://www.example.org/download.html\n", Outcome::NoUpdate, kNoUpdates, nullptr},
      {"1,9,9,9\nhttps://www.example.org/download.html\n", Outcome::NoUpdate, kNoUpdates, nullptr},
      // Malformed.
      {"2,0,0,700 https://www.example.org/download.html", Outcome::NoUpdate, kNoUpdates, nullptr},
      {"<html>not found</html>", Outcome::NoUpdate, kNoUpdates, nullptr},
      {"3,0,0,0\n", Outcome::NoUpdate, kNoUpdates, nullptr},  // newer but no address
      // The address in the reply must be a web page: a local file or another
      // scheme is never handed to the desktop.
      {"3,0,0,0\nhttpfile:///etc/passwd\n", Outcome::NoUpdate, kNoUpdates, nullptr},
      {"3,0,0,0\nhttp:/bin/sh\n", Outcome::NoUpdate, kNoUpdates, nullptr},
      {"ok", Outcome::Unreachable, kNoInternet, nullptr},  // 2 bytes
      {"", Outcome::Unreachable, kNoInternet, nullptr},
      // A server whose certificate does not check out is not believed,
      // whatever it answers.
      {"9,0,0,0\nhttps://evil.example.org/\n", Outcome::Unreachable, kNoInternet, nullptr, Certificate::Untrusted},
      {"9,0,0,0\nhttps://evil.example.org/\n", Outcome::Unreachable, kNoInternet, nullptr, Certificate::WrongName},
  };
  for (const Case& c : cases) {
    responder.Clear();
    LoopbackHttpsServer server(c.reply, c.certificate);
    EXPECT_EQ(Check(server.Url()), c.outcome) << c.reply;
    EXPECT_EQ(OnlyMessage(), c.message ? c.message : "<0 boxes>") << c.reply;
    if (c.opened) {
      ASSERT_EQ(responder.OpenedUrls().size(), 1u) << c.reply;
      EXPECT_EQ(responder.OpenedUrls()[0], c.opened);
    } else {
      EXPECT_TRUE(responder.OpenedUrls().empty()) << c.reply;
    }
    if (c.certificate != Certificate::Trusted) {
      EXPECT_EQ(server.Requests(), 0) << c.reply;
    }
  }
}

TEST_F(UpdateCheckTest, AServerThatIsDownOrSilentGivesTheInternetErrorInBoundedTime) {
  EXPECT_EQ(Check("https://127.0.0.1:" + std::to_string(UnusedPort()) + "/version.txt"),
            CCheckUpdatesDlg::Outcome::Unreachable);
  EXPECT_EQ(OnlyMessage(), kNoInternet);
  responder.Clear();
  LoopbackHttpsServer silent("", LoopbackHttpsServer::Certificate::Trusted, true);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Check(silent.Url(), 800), CCheckUpdatesDlg::Outcome::Unreachable);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(OnlyMessage(), kNoInternet);
}

TEST_F(UpdateCheckTest, CancelRunsNoCheckAndTheDefaultAddressIsHttps) {
  LoopbackHttpsServer server("3,0,0,0\nhttps://www.example.org/\n");
  TestApp().SetSettingString("Config", "update_url", server.Url().c_str());
  CCheckUpdatesDlg dlg;
  responder.ExpectDialog(482, [](CDialog& d) { d.PressButton(IDCANCEL); });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(server.Requests(), 0);
  EXPECT_TRUE(responder.MessageBoxes().empty());
  EXPECT_EQ(std::string(CCheckUpdatesDlg::kDefaultUpdateAddress).rfind("https://", 0), 0u);
  // The program itself trusts only the system's certificate store.
  EXPECT_TRUE(CCheckUpdatesDlg().m_fetchOptions.caBundlePath.empty());
}
