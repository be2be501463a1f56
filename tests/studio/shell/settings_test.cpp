// The studio's settings functions over the settings store.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/win/registry.h"
#include "platform/win/settings_store.h"
#include "tests/studio/shell/shell_test_support.h"

namespace {

// Each test starts on an empty settings store in its own scratch folder, while the application
// object is shared by all tests. A test that changes one of its members, such as the install
// folder, has to restore it itself.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override { UseFreshSettings(folder); }
  // The raw text stored under the current key.
  std::string Raw(const char* section, const char* key) {
    // Reads the store directly, past the application's getters, so tests can see the exact text
    // written. A missing value gives an empty string.
    DWORD type = 0;
    std::string data;
    CSettingsStore::Process().QueryValue(std::string("HKEY_LOCAL_MACHINE\\") + kStudioSettingsPrefix + section, key,
                                         &type, &data);
    // Stored strings can carry their ending zero byte, which would make a comparison with a plain
    // literal fail, so one is taken off.
    if (!data.empty() && data.back() == '\0') data.pop_back();
    return data;
  }
  ScratchFolder folder;
  CStudioApp& app = TestApp();
};

}  // namespace

TEST_F(SettingsTest, ValuesReadBackAndMissingOnesGiveTheDefault) {
  EXPECT_STREQ(app.GetSettingString("Config", "lastpath", "none"), "none");
  EXPECT_EQ(app.GetSettingInt("Config", "demo_mode", 1), 1);
  EXPECT_DOUBLE_EQ(app.GetSettingDouble("Config", "WidgetTransparency", 0.4), 0.4);
  EXPECT_TRUE(app.SetSettingString("Config", "lastpath", "/home/user/worlds"));
  EXPECT_TRUE(app.SetSettingInt("Config", "demo_mode", -3));
  EXPECT_TRUE(app.SetSettingDouble("Config", "WidgetSize", 0.4));
  EXPECT_STREQ(app.GetSettingString("Config", "lastpath", ""), "/home/user/worlds");
  EXPECT_EQ(app.GetSettingInt("Config", "demo_mode", 1), -3);
  EXPECT_EQ(Raw("Config", "WidgetSize"), "0.400000");
  // Six decimals are kept, so 0.0000001 is stored as zero. It then reads back as 0 and not as the
  // default of 1, because the value is there.
  app.SetSettingDouble("Config", "WidgetSize", 1e-7);
  EXPECT_EQ(Raw("Config", "WidgetSize"), "0.000000");
  EXPECT_EQ(app.GetSettingDouble("Config", "WidgetSize", 1.0), 0.0);
  // The older key is a separate place.
  EXPECT_TRUE(app.SetSettingString("Config", "tmpfile", "/tmp/x.wrl", TRUE));
  EXPECT_STREQ(app.GetSettingString("Config", "tmpfile", "", FALSE), "");
  EXPECT_STREQ(app.GetSettingString("Config", "tmpfile", "", TRUE), "/tmp/x.wrl");
}

TEST_F(SettingsTest, NumbersAreReadAsTheRunTimeLibraryReadsThem) {
  // Reading stops at the first character that does not fit: "1e3" gives 1 as an integer but 1000
  // as a double. Text without a number, even an empty one, gives 0 and not the default of 99,
  // since the value exists.
  struct Case {
    const char* stored;
    int asInt;
    double asDouble;
  } cases[] = {{" 12abc", 12, 12.0}, {"abc", 0, 0.0}, {"-7.5", -7, -7.5}, {"", 0, 0.0}, {"1e3", 1, 1000.0}};
  for (const Case& c : cases) {
    app.SetSettingString("Config", "n", c.stored);
    EXPECT_EQ(app.GetSettingInt("Config", "n", 99), c.asInt) << c.stored;
    EXPECT_DOUBLE_EQ(app.GetSettingDouble("Config", "n", 99.0), c.asDouble) << c.stored;
  }
}

TEST_F(SettingsTest, ValuesOf400BytesOrMoreReadAsMissing) {
  // 398 characters and the terminating zero: 399 bytes.
  std::string fits(398, 'a');
  // 399 characters and the ending zero make 400 bytes, the first size that no longer reads back.
  std::string tooLong(399, 'b');
  app.SetSettingString("Install", "installdir", fits.c_str());
  EXPECT_EQ(app.GetSettingString("Install", "installdir", "default").str(), fits);
  app.SetSettingString("Install", "installdir", tooLong.c_str());
  EXPECT_STREQ(app.GetSettingString("Install", "installdir", "default"), "default");
}

TEST_F(SettingsTest, MultiLineTextsStoreTrimmedNonEmptyLines) {
  EXPECT_EQ(app.SetSettingText("Config", "x3dheader", "one\ntwo\nthree"), 3);
  // The text splits into "a", an empty line, "b" and an empty rest. Only the two trimmed lines
  // with content are stored and counted.
  EXPECT_EQ(app.SetSettingText("Config", "x3dheader", "  a  \n\n   b \n"), 2);
  // The number of lines is stored under the name with "N" in front, the lines under the name with
  // an index from 0. Reading goes by that count.
  EXPECT_EQ(Raw("Config", "Nx3dheader"), "2");
  EXPECT_EQ(Raw("Config", "x3dheader0"), "a");
  // The third line of the longer text stays but is no longer read.
  EXPECT_EQ(Raw("Config", "x3dheader2"), "three");
  // The last argument selects CR LF between the lines, otherwise LF alone; neither form ends with
  // a line break.
  EXPECT_STREQ(app.GetSettingText("Config", "x3dheader", TRUE), "a\r\nb");
  EXPECT_STREQ(app.GetSettingText("Config", "x3dheader", FALSE), "a\nb");
  EXPECT_EQ(app.SetSettingText("Config", "x3dheader", "only"), 1);
  EXPECT_STREQ(app.GetSettingText("Config", "x3dheader", TRUE), "only");
  EXPECT_STREQ(app.GetSettingText("Config", "nothing", TRUE), "");
}

TEST_F(SettingsTest, AStoreThatCannotBeWrittenMakesTheSettersFail) {
  // The store's folder is a plain file, so nothing can be written there.
  WriteTextFile(folder / "blocker", "x");
  CSettingsStore::Process().SetPath(folder / "blocker/settings.ini");
  EXPECT_FALSE(app.SetSettingString("Config", "lastpath", "/somewhere"));
  EXPECT_FALSE(app.SetSettingInt("Config", "demo_mode", 0));
  EXPECT_FALSE(app.SetSettingDouble("Config", "WidgetSize", 2.0));
  // The refused value does not linger in memory either, so the default comes back.
  EXPECT_STREQ(app.GetSettingString("Config", "lastpath", "default"), "default");
}

TEST_F(SettingsTest, ProgramPathsAndTheThumbnailFolderFollowTheInstallFolder) {
  const CString savedInstall = app.m_installDir;
  app.m_installDir = CString((folder / "Apps/Studio/").c_str());
  EXPECT_STREQ(app.MakeProgramPath("IFSClipBoard.dat", "tmp"), (folder / "Apps/Studio/tmp/IFSClipBoard.dat").c_str());
  CString thumbs = app.GetThumbnailFolder();
  // The folder is made beside the install folder, not in it: "Apps/Studio/" leads to
  // "Apps/thumbnails/". Asking for it also creates it and stores its path.
  EXPECT_STREQ(thumbs, (folder / "Apps/thumbnails/").c_str());
  EXPECT_TRUE(std::filesystem::is_directory(thumbs.GetString()));
  EXPECT_STREQ(app.GetSettingString("thumbnail", "thumbfolder", "", TRUE), thumbs);
  // A stored folder wins over the derived one.
  app.SetSettingString("thumbnail", "thumbfolder", (folder / "mine/").c_str(), TRUE);
  EXPECT_STREQ(app.GetThumbnailFolder(), (folder / "mine/").c_str());
  // An empty stored folder counts as none, and with the install folder empty too there is nothing
  // to derive one from, so the result is empty.
  app.SetSettingString("thumbnail", "thumbfolder", "", TRUE);
  app.m_installDir.Empty();
  EXPECT_STREQ(app.GetThumbnailFolder(), "");
  app.m_installDir = savedInstall;
}
