// The publishing commands through their dialogs: Publish to File (the
// scrambled scene and its page), Publish Options, the gallery package,
// Export Text to Clipboard, Publish To Web against an unreachable server and
// the outside converter that is not installed.
#include <gtest/gtest.h>
#include <minizip/unzip.h>
#include <spawn.h>
#include <sys/wait.h>
#include <poll.h>
#include <unistd.h>

#include <QImage>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/shared/preview_channel.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/commdlg.h"
#include "platform/ui/propsheet.h"
#include "platform/ui/treectrl.h"
#include "platform/ui/test_responder.h"
#include "platform/win/temp_files.h"
#include "studio/document/vrml_doc.h"
#include "studio/export/publish_file.h"
#include "studio/export/publish_options.h"
#include "studio/modelling/progress_dlg.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/appearance.h"
#include "studio/scene/geometry.h"
#include "studio/shell/publish_dialogs.h"
#include "tests/platform/net/loopback_ftp_server.h"
#include "tests/studio/shell/shell_test_support.h"

namespace {

// The fixture imports this scene for each test. WorldInfo is there so that the clipboard test can
// find it absent from the exported text, and box and sphere sit in separate named transforms so
// that exporting one can be told from exporting both.
const char kScene[] =
    "<X3D profile='Immersive' version='3.0'><Scene>"
    "<WorldInfo title='Kept Out'/>"
    "<Transform DEF='Boxed'><Shape DEF='BoxShape'>"
    "<Box size='1 2 3'/></Shape></Transform>"
    "<Transform DEF='Balled'><Shape DEF='BallShape'>"
    "<Sphere radius='2'/></Shape></Transform>"
    "</Scene></X3D>";

// Binary mode keeps the bytes as they are on disk, which the checks on scrambled files need. A
// file that cannot be opened gives an empty string, so a missing output shows up at the content
// check.
std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool Has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// The staged player on the arguments: its exit status (-1 when it could not
// be run).
int RunPlayer(const std::vector<std::string>& args) {
  // posix_spawn wants an array of char pointers ended by a null one. The pointers borrow the text
  // of args, so args has to live until the spawn returns; the casts only satisfy the signature.
  std::vector<char*> argv{const_cast<char*>(ZORV_STAGE_DIR "/player/zorvplayer")};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  // The path is used as given, without a search through PATH, and failure comes back as a non-zero
  // return value.
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  // Waiting also reaps the child. A player killed by a signal has no exit status and gives -1,
  // which cannot be mistaken for a real status from 0 to 255.
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Names come back in the order of the archive's directory, so callers that compare the whole list
// check the packing order too. An archive that does not open gives an empty list.
std::vector<std::string> ZipEntries(const std::string& path) {
  std::vector<std::string> names;
  unzFile z = unzOpen(path.c_str());
  if (!z) return names;
  // minizip reports the end of the list as a code other than UNZ_OK, so the loop stops both at the
  // last entry and at an error.
  for (int r = unzGoToFirstFile(z); r == UNZ_OK; r = unzGoToNextFile(z)) {
    char name[512];
    unz_file_info info;
    unzGetCurrentFileInfo(z, &info, name, sizeof name, nullptr, 0, nullptr, 0);
    // Method 0 means stored without compression; any packed entry fails the calling test here and
    // is named.
    EXPECT_EQ(info.compression_method, 0u) << name;
    names.push_back(name);
  }
  unzClose(z);
  return names;
}

// Gives an empty string when the clipboard cannot be opened, holds no CF_TEXT or its block cannot
// be locked, so callers see a plain mismatch.
std::string ClipboardText() {
  std::string text;
  if (!OpenClipboard(nullptr)) return text;
  if (HANDLE block = GetClipboardData(CF_TEXT))
    if (auto* bytes = static_cast<const char*>(GlobalLock(block))) {
      // The text is copied while the block is locked, because the pointer is good only until
      // GlobalUnlock. The block still belongs to the clipboard, so it is unlocked but not freed.
      text = bytes;
      GlobalUnlock(block);
    }
  // Reached on each path after a successful open; a clipboard left open would block the next
  // command that copies.
  CloseClipboard();
  return text;
}

// Gives each test a document with two extra textured shapes and a work folder of its own. A test
// queues its dialog handlers on the responder, then calls the command, which runs the handlers
// from inside, and finally looks at the folder, the message boxes and the opened addresses. The
// application object is shared between tests, so whatever SetUp changes on it TearDown puts back.
class PublishCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    LoadShellResources();
    UseFreshSettings(folder);
    savedWork = TestApp().m_workDir;
    savedInstall = TestApp().m_installDir;
    TestApp().m_workDir = folder.path().c_str();
    TestApp().m_installDir = ZORV_STAGE_DIR "/";
    // If the current folder cannot be read, savedCwd stays empty and TearDown leaves the folder
    // alone.
    char buffer[4096];
    if (::getcwd(buffer, sizeof buffer)) savedCwd = buffer;
    doc.OnNewDocument();
    std::filesystem::create_directories(folder / "tex");
    // Plain text is enough for a ".png" here, because the tests compare names and bytes and do not
    // look at a picture.
    WriteTextFile(folder / "tex/wood.png", "not really a picture");
    WriteTextFile(folder / "scene.x3d", kScene);
    ASSERT_TRUE(doc.ImportWeb3DFile((folder / "scene.x3d").c_str(), nullptr, nullptr, 0, nullptr));
    // The scene now lives in the document. With its source gone, checks on the folder see only the
    // fixture's files and what the commands wrote.
    std::filesystem::remove(folder / "scene.x3d");
    // With no current node the clipboard export takes the whole scene; a node set here would
    // narrow it to that node.
    doc.m_pCurrentNode = nullptr;
    // One texture beside the world, one far away.
    SetTexture("BoxShape", "tex/wood.png");
    // This absolute path is the counterpart to tex/wood.png: the gallery warns about it and leaves
    // it out, and the web upload does not list it.
    SetTexture("BallShape", "/nowhere/far.png");
  }
  // Adds a new box shape with its own appearance to the ground group instead of changing an
  // imported shape. It uses material 0 and the ground group, so the document has to be set up
  // first.
  void SetTexture(const char*, const char* url) {
    auto* appearance = new CAppearance(static_cast<CMaterial*>(doc.GetMaterialAt(0)));
    doc.GetGroundGroup()->AddChild(new CShape(new CBox, appearance));
    // A new appearance is expected to hold an image texture at the head of its list already. The
    // cast is unchecked, so a change to what the constructor puts there has to be followed here.
    static_cast<CImageTexture*>(appearance->m_Textures.GetHead())->m_strUrls[0] = url;
  }
  void TearDown() override {
    TestApp().m_workDir = savedWork;
    TestApp().m_installDir = savedInstall;
    // Going back matters for the tests that follow in the same process, since their relative paths
    // start from the current folder.
    if (!savedCwd.empty() && ::chdir(savedCwd.c_str()) != 0) ADD_FAILURE() << "cwd";
  }
  // Publish to File onto that path (relative to the folder).
  void PublishTo(const std::string& name) {
    // Queued before the command is called, because the dialog opens and closes inside
    // OnPublishToFile. The lambda takes name by value, so it does not depend on the argument's
    // lifetime.
    responder.ExpectDialog(0, [this, name](CDialog& d) {
      auto& dialog = dynamic_cast<CFileDialog&>(d);
      // The proposed name is that of an untitled document in the work folder, so this helper fits
      // only while the document has not been given another name.
      EXPECT_STREQ(dialog.GetCurrentPath().GetString(), (folder / "Untitled.zv3d").c_str());
      dialog.SetChosenPath((folder / name).c_str());
      d.PressButton(IDOK);
    });
    doc.OnPublishToFile();
  }
  // Lists regular files only, relative to the folder and unsorted. It compares names, not
  // contents, so it shows files added or removed but not one rewritten in place.
  std::vector<std::string> Files() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder.path()))
      if (e.is_regular_file()) names.push_back(std::filesystem::relative(e.path(), folder.path()).string());
    return names;
  }
  // Members are destroyed in reverse order, so the folder outlives the document and the responder
  // that use it.
  ScratchFolder folder;
  CVrmlDoc doc;
  CTestResponder responder;
  CString savedWork, savedInstall;
  std::string savedCwd;
};

TEST_F(PublishCommands, PublishToFileWritesTheScrambledSceneAndItsPage) {
  doc.m_pPublishOptions->m_bGenerateHtmlWrapper = 0;  // the page is written all the same
  std::filesystem::create_directories(folder / "site.v1");
  PublishTo("site.v1/world.zv3d");
  const std::string scrambled = Read(folder / "site.v1/world.zv3d");
  ASSERT_GE(scrambled.size(), 8u);
  // The four leading bytes are compared with an explicit length, and the missing opening tag shows
  // that the scene was not written as readable text.
  EXPECT_EQ(scrambled.substr(0, 4), std::string("\x30\x94\x01\x01", 4));
  EXPECT_FALSE(Has(scrambled, "<X3D"));
  // No file with an "x" added to the chosen name may stay behind beside the result.
  EXPECT_FALSE(std::filesystem::exists(folder / "site.v1/world.zv3dx"));
  // The player shows it.
  const std::string shot = folder / "shot.png";
  // Runs the real player on the published file, so the scrambling is checked by something that has
  // to undo it. This needs the player to be present in the stage folder.
  EXPECT_EQ(RunPlayer({"--headless", "--size", "64x64", "--frames", "2", "--shot", shot, folder / "site.v1/world.zv3d"}), 0);
  QImage image(shot.c_str());
  ASSERT_FALSE(image.isNull());
  EXPECT_NE(image.pixel(32, 32), image.pixel(0, 0)) << "the box stands in the middle";
  // The page is named after the file, not after the dotted folder.
  const std::string page = Read(folder / "site.v1/world.html");
  for (const char* line :
       {"<object width=\"96%\" height=\"96%\"\n", "#version=2,0,0,633\">\n", "  <PARAM name=\"SRC\" VALUE=\"world.zv3d\">\n",
        "  <PARAM name=\"DASHBOARD\" VALUE=\"TRUE\">\n", "  <PARAM name=\"PrimitiveQuality\" value=\"HIGH\">\n",
        "  <PARAM name=\"antialias\" value=\"TRUE\">\n", "  <PARAM name=\"MaxTextureSize\" value=\"0\">\n",
        "  <PARAM name=\"LoadScreen\" value=\"TRUE\">\n", "  <PARAM name=\"RightMouseMenu\" value=\"FULL\">\n",
        "   width=\"96%\" height=\"96%\"\n", "  >\n</object> \n</center>\n</BODY>\n</HTML>\n"})
    EXPECT_TRUE(Has(page, line)) << line << "\n" << page;
  // Searching backwards from position 0 can match only at the very start, so this asks whether the
  // page begins with the text.
  EXPECT_EQ(page.rfind("<HTML>\n<HEAD>\n<TITLE>Zorv Studio</TITLE>\n</HEAD>\n<body>\n<BODY>\n", 0), 0u) << page;

  // Cancel writes nothing.
  const auto before = Files();
  responder.ExpectDialog(0, [](CDialog& d) { d.PressButton(IDCANCEL); });
  doc.OnPublishToFile();
  EXPECT_EQ(Files(), before);
}

TEST_F(PublishCommands, ThePageFollowsTheOptions) {
  // Quality counts downwards, 2 being LOW and 0 HIGH, while the menu runs from 0 for FULL to 2 for
  // NONE. With pixels set, the percent sign goes: 96% becomes 96. An empty wrapper name takes the
  // page's name from the scene, so plain.zv3d gives plain.html.
  struct Case {
    int quality, menu, pixels;
    const char* wrapper;
    const char* page;       // where the page goes
    const char* expected[3];
  } cases[] = {
      {2, 0, 0, "", "plain.html", {"value=\"LOW\"", "value=\"FULL\"", "width=\"96%\""}},
      {1, 1, 1, "", "plain.html", {"value=\"MEDIUM\"", "value=\"SHORT\"", "width=\"96\" height=\"96\""}},
      {0, 2, 0, "front page.htm", "front page.htm", {"value=\"HIGH\"", "value=\"NONE\"", "SRC=\"plain.zv3d\""}},
  };
  for (const Case& c : cases) {
    // The same record serves each case, so a case has to set every field it depends on or it would
    // inherit the value of the one before.
    CPublishOptionsData& o = *doc.m_pPublishOptions;
    o.m_nPrimitiveQuality = c.quality;
    o.m_nRightMouseMenu = c.menu;
    o.m_bWidthInPixels = o.m_bHeightInPixels = c.pixels;
    o.m_strWrapperFileName = c.wrapper;
    // The test does not create plain.zv3d; the call needs only its name, for the page's own name
    // and for the SRC value.
    const CString written = doc.WriteHtmlWrapper((folder / "plain.zv3d").c_str());
    EXPECT_STREQ(written.GetString(), (folder / c.page).c_str());
    const std::string page = Read(folder / c.page);
    for (const char* part : c.expected) EXPECT_TRUE(Has(page, part)) << part << "\n" << page;
  }
  CPublishOptionsData none;
  // Here the last dot belongs to the folder. Cutting at it would give "/a.html", so only a dot in
  // the file name may count as the start of an extension.
  EXPECT_STREQ(HtmlWrapperPath(none, "/a.b/noext").GetString(), "/a.b/noext.html");
  // A dot that opens the file name is not an extension either, so ".hidden" is kept whole.
  EXPECT_STREQ(HtmlWrapperPath(none, "/a/.hidden").GetString(), "/a/.hidden.html");
  // The folder does not exist, so the page cannot be written and the returned path is empty, which
  // is how callers learn of the failure.
  EXPECT_TRUE(doc.WriteHtmlWrapper((folder / "missing/x.zv3d").c_str()).IsEmpty());
  // A wrapper name from a world's options never puts the page elsewhere.
  for (const char* name : {"../outside.html", "/tmp/outside.html", ".."}) {
    doc.m_pPublishOptions->m_strWrapperFileName = name;
    EXPECT_STREQ(doc.WriteHtmlWrapper((folder / "plain.zv3d").c_str()).GetString(), (folder / "plain.html").c_str())
        << name;
  }
  // The responder collects boxes over the whole test, so a further case that shows one changes
  // this count.
  EXPECT_EQ(responder.MessageBoxes().size(), 3u);
  // The parent of the scratch folder is where "../outside.html" would have landed.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(folder.path()).parent_path() / "outside.html"));
}

TEST_F(PublishCommands, PublishOptionsGoBetweenTheRecordAndTheDialog) {
  doc.m_strWorldTitle = "Old";
  responder.ExpectDialog(458, [](CDialog& d) {
    CString size;
    // A stored limit of 0 is shown as the word "None", not as a digit.
    d.GetDlgItemText(1396, size);
    EXPECT_STREQ(size.GetString(), "None");
    EXPECT_TRUE(d.IsDlgButtonChecked(1779));
    EXPECT_TRUE(d.GetDlgItem(1768)->IsWindowEnabled());
    d.PressButton(1767);  // no wrapper: its name cannot be typed
    EXPECT_FALSE(d.GetDlgItem(1768)->IsWindowEnabled());
    d.SetDlgItemText(1396, "512");
    // Clears the buttons from 1780 to 1782 and checks the last. Only the height is switched to
    // pixels, so the later check that the width is still 0 shows the two choices to be
    // independent.
    d.CheckRadioButton(1780, 1782, 1782);
    d.SetDlgItemText(1154, "300");
    d.PressButton(1769);  // World Info on the held title
    d.PressButton(IDOK);
  });
  // This dialog opens while the handler for 458 is still running, from its press on 1769. It
  // therefore has to be queued as well before the command starts.
  responder.ExpectDialog(278, [](CDialog& d) {
    CString title;
    d.GetDlgItemText(1153, title);
    EXPECT_STREQ(title.GetString(), "Old");
    d.SetDlgItemText(1153, "New Title");
    d.PressButton(IDOK);
  });
  doc.OnPublishOptions();
  const CPublishOptionsData& o = *doc.m_pPublishOptions;
  EXPECT_EQ(o.m_nMaxTextureSize, 512);
  EXPECT_EQ(o.m_bGenerateHtmlWrapper, 0);
  EXPECT_EQ(o.m_bHeightInPixels, 1);
  EXPECT_EQ(o.m_nObjectHeight, 300);
  EXPECT_EQ(o.m_bWidthInPixels, 0);
  EXPECT_STREQ(doc.m_strWorldTitle.GetString(), "New Title");
  // Carries the value on from the record to the page. This is the attribute form, name="value",
  // not the PARAM form with separate name and value.
  EXPECT_TRUE(Has(std::string(HtmlWrapperText(o, "w.zv3d").GetString()), "MaxTextureSize=\"512\""));

  // "None" chosen again stores no limit; Cancel keeps the record.
  responder.ExpectDialog(458, [](CDialog& d) {
    CString size;
    d.GetDlgItemText(1396, size);
    // Shows the way back from the record to the dialog: the stored number 512 returns as text.
    EXPECT_STREQ(size.GetString(), "512");
    d.SetDlgItemText(1396, "None");
    d.PressButton(IDOK);
  });
  doc.OnPublishOptions();
  EXPECT_EQ(doc.m_pPublishOptions->m_nMaxTextureSize, 0);
  responder.ExpectDialog(458, [](CDialog& d) {
    d.SetDlgItemText(1396, "64");
    d.PressButton(IDCANCEL);
  });
  doc.OnPublishOptions();
  EXPECT_EQ(doc.m_pPublishOptions->m_nMaxTextureSize, 0);
}

TEST_F(PublishCommands, TheGalleryPackageHoldsTheContentTheThumbnailAndTheRelativeFiles) {
  // The file exists, so it is refused for its extension and not because it is missing.
  WriteTextFile(folder / "custom.jpeg", "a jpeg by another name");
  responder.ExpectDialog(501, [](CDialog& d) {
    // The picture's name can be typed only once 1877 is pressed.
    EXPECT_FALSE(d.GetDlgItem(1806)->IsWindowEnabled());
    // This choice scrambles the content: with it the package holds model.zv3d, and the later
    // rounds, which leave it alone, get model.x3d.
    d.PressButton(1875);
    d.PressButton(1877);
    EXPECT_TRUE(d.GetDlgItem(1806)->IsWindowEnabled());
    d.SetDlgItemText(1806, "custom.jpeg");  // refused: the generated one is used
    d.PressButton(IDOK);
  });
  doc.OnPublishToGallery();
  ASSERT_EQ(responder.MessageBoxes().size(), 1u);
  // There is exactly one box, so refusing the ".jpeg" adds none of its own.
  EXPECT_EQ(responder.MessageBoxes()[0].text,
            "Warning:  The following files have Absolute Paths, and will not be uploaded:\r\n/nowhere/far.png");
  EXPECT_EQ(ZipEntries(folder / "Untitled.xip"), (std::vector<std::string>{"model.zv3d", "thumb.jpg", "tex/wood.png"}));
  // The content and the thumbnail are built in the work folder under fixed names, packed and then
  // removed, so only the package stays.
  for (const char* gone : {"model.x3d", "model.zv3d", "thumb.jpg"}) EXPECT_FALSE(std::filesystem::exists(folder / gone)) << gone;
  EXPECT_EQ(ClipboardText(), folder / "Untitled.xip");
  ASSERT_EQ(responder.OpenedUrls().size(), 1u);
  EXPECT_TRUE(responder.OpenedUrls()[0].ends_with("upload.php")) << responder.OpenedUrls()[0];

  // Unscrambled, with a custom thumbnail that is a ".jpg".
  WriteTextFile(folder / "mine.jpg", "my thumbnail");
  responder.ExpectDialog(501, [](CDialog& d) {
    d.PressButton(1877);
    d.SetDlgItemText(1806, "mine.jpg");
    d.PressButton(IDOK);
  });
  doc.OnPublishToGallery();
  EXPECT_EQ(ZipEntries(folder / "Untitled.xip"), (std::vector<std::string>{"model.x3d", "thumb.jpg", "tex/wood.png"}));
  unzFile z = unzOpen((folder / "Untitled.xip").c_str());
  ASSERT_TRUE(z);
  // The last argument asks for a match by case. minizip needs the entry located, then opened,
  // before it can be read.
  ASSERT_EQ(unzLocateFile(z, "thumb.jpg", 1), UNZ_OK);
  ASSERT_EQ(unzOpenCurrentFile(z), UNZ_OK);
  char bytes[64] = {};
  const int got = unzReadCurrentFile(z, bytes, sizeof bytes - 1);
  unzCloseCurrentFile(z);
  unzClose(z);
  // A read error gives a negative count, which is turned into an empty string and not into a huge
  // length.
  EXPECT_EQ(std::string(bytes, got > 0 ? got : 0), "my thumbnail");

  // The user's own "thumb.jpg" as the custom picture is packed and kept.
  WriteTextFile(folder / "thumb.jpg", "the user's own");
  responder.ExpectDialog(501, [](CDialog& d) {
    d.PressButton(1877);
    d.SetDlgItemText(1806, "thumb.jpg");
    d.PressButton(IDOK);
  });
  // An unscrambled package is built under this very name, so the user's file is in the way and has
  // to be moved aside and returned.
  WriteTextFile(folder / "model.x3d", "the user's own model");
  doc.OnPublishToGallery();
  EXPECT_EQ(Read(folder / "thumb.jpg"), "the user's own");
  std::filesystem::remove(folder / "thumb.jpg");
  // A file of the user's under a working name is back afterwards.
  EXPECT_EQ(Read(folder / "model.x3d"), "the user's own model");
  // The custom picture and the working thumbnail share a name here, yet the package must hold the
  // entry once.
  EXPECT_EQ(ZipEntries(folder / "Untitled.xip"), (std::vector<std::string>{"model.x3d", "thumb.jpg", "tex/wood.png"}));
  std::filesystem::remove(folder / "model.x3d");

  // Cancel does nothing.
  responder.ExpectDialog(501, [](CDialog& d) { d.PressButton(IDCANCEL); });
  const auto before = Files();
  doc.OnPublishToGallery();
  EXPECT_EQ(Files(), before);
}

TEST_F(PublishCommands, ExportTextToClipboardPutsTheSceneOrTheSelectedNode) {
  // The private temp folder lies outside the scratch folder and can hold files from earlier runs.
  // Without this step an old copy of the texture would fail the last check.
  std::filesystem::remove_all(ZorvPrivateTempFolder() + "tex");
  doc.OnExportTextToClipboard();
  const std::string whole = ClipboardText();
  EXPECT_TRUE(Has(whole, "Box") && Has(whole, "Sphere")) << whole;
  EXPECT_FALSE(Has(whole, "WorldInfo")) << whole;
  CNode__* balled = doc.FindNodeByDefName("Balled", nullptr, nullptr, false);
  ASSERT_TRUE(balled);
  doc.m_pCurrentNode = balled;
  doc.OnExportTextToClipboard();
  const std::string part = ClipboardText();
  EXPECT_TRUE(Has(part, "Sphere")) << part;
  // The search is for a part of a word, so it also rules out "Boxed" and "BoxShape".
  EXPECT_FALSE(Has(part, "Box")) << part;
  // The export must leave the selection as it found it.
  EXPECT_EQ(doc.m_pCurrentNode, balled);
  // The text file is gone and nothing was copied for it.
  for (const std::string& where : {ZorvPrivateTempFolder(), folder.path()})
    for (const auto& e : std::filesystem::directory_iterator(where))
      EXPECT_NE(e.path().filename().string().rfind("cbtmp", 0), 0u) << e.path();
  EXPECT_FALSE(std::filesystem::exists(ZorvPrivateTempFolder() + "tex/wood.png"));
}

TEST_F(PublishCommands, AnUnreachableServerIsToldAndNothingIsListed) {
  // The setting takes host and port in one string. An unused loopback port keeps the failure
  // local.
  TestApp().SetSettingString("Ftp", "server", ("127.0.0.1:" + std::to_string(UnusedPort())).c_str());
  // One handler drives the whole wizard: it fills the first page, moves on and finishes, all
  // inside PublishToWeb.
  responder.ExpectSheet([](CPropertySheet& sheet) {
    sheet.GetActivePage()->SetDlgItemText(1203, "/srv/site");
    sheet.PressButton(PSBTN_NEXT);
    sheet.PressButton(PSBTN_FINISH);
  });
  doc.PublishToWeb();
  ASSERT_EQ(responder.MessageBoxes().size(), 1u);
  EXPECT_EQ(responder.MessageBoxes()[0].text, "Could Not Establish Internet Connection.\nAre you online?");
  // 341 is the template of the results list, which must not appear when no connection was made.
  for (const auto& shown : responder.Dialogs()) EXPECT_NE(shown.templateId, 341u);
  // Scene and page are written to the work folder even though the upload never starts, so a failed
  // connection still leaves them there.
  EXPECT_TRUE(std::filesystem::exists(folder / "Untitled.zv3d"));
  EXPECT_TRUE(std::filesystem::exists(folder / "Untitled.html"));
  // The path typed without its "/" is stored with one.
  EXPECT_STREQ(TestApp().GetSettingString("Ftp", "ftppath", "").GetString(), "/srv/site/");
}

TEST_F(PublishCommands, TheOutsideConverterExchangesVrmlFiles) {
  // Not installed: the exchange file is written and the missing program
  // named, without the wait.
  doc.OnExportOtherFormat();
  EXPECT_TRUE(Has(Read(folder / "Untitled_export.wrl"), "#VRML V2.0 utf8"));
  ASSERT_EQ(responder.MessageBoxes().size(), 1u);
  EXPECT_TRUE(Has(std::string(responder.MessageBoxes()[0].text.GetString()), "accutrans/accutrans"))
      << responder.MessageBoxes()[0].text;
  for (const auto& shown : responder.Dialogs()) EXPECT_NE(shown.templateId, 433u);

  // A stand-in converter writes the scene to import; the wait ends with
  // "Good" and the scene comes in; "Failed" imports nothing.
  const std::string install = folder / "install/";
  std::filesystem::create_directories(install + "accutrans");
  // The script writes its VRML to its second argument, the path of the file to import. The raw
  // string keeps each \n as two characters for printf to turn into line ends.
  WriteTextFile(install + "accutrans/accutrans", R"(#!/bin/sh
printf '#VRML V2.0 utf8\nDEF FromOutside Transform { children Shape { geometry Cone {} } }\n' > "$2"
)");
  std::filesystem::permissions(install + "accutrans/accutrans", std::filesystem::perms::owner_all);
  TestApp().m_installDir = install.c_str();
  auto importWith = [this](int button) {
    responder.ExpectDialog(433, [button](CDialog& d) {
      CString caption;
      d.GetWindowText(caption);
      EXPECT_STREQ(caption.GetString(), "Import...");
      // The converter has written its file before it presses a button.
      for (int i = 0; i < 200 && !std::filesystem::exists((TestApp().m_workDir + "/Untitled_import.wrl").GetString()); ++i)
        ::usleep(10000);
      ::usleep(50000);
      // Before this press the handler waits for the file for at most 200 times 10 ms, two seconds,
      // then another 50 ms, because the shell creates the file before printf fills it.
      d.PressButton(button);
    });
    doc.OnImportOtherFormat();
  };
  // The failing answer goes first: once a good import has brought the node in, its absence could
  // no longer be checked.
  importWith(1601);
  EXPECT_FALSE(doc.FindNodeByDefName("FromOutside", nullptr, nullptr, false));
  importWith(1602);
  EXPECT_TRUE(doc.FindNodeByDefName("FromOutside", nullptr, nullptr, false));
}

}  // namespace

namespace {

TEST_F(PublishCommands, PublishToWebUploadsTheSceneThePageAndTheFilesItNeeds) {
  const std::string remote = folder / "remote";
  std::filesystem::create_directories(remote + "/site/deep/tex");
  // Takes away "deep" with the "tex" inside it and leaves only "/site", so the upload has to make
  // two levels of folders.
  std::filesystem::remove_all(remote + "/site/deep");
  LoopbackFtpServer server(remote, "maker", "s3cret");
  TestApp().SetSettingString("Ftp", "server", ("127.0.0.1:" + std::to_string(server.port())).c_str());
  TestApp().SetSettingString("Ftp", "username", "maker");
  responder.ExpectSheet([](CPropertySheet& sheet) {
    CPropertyPage* info = sheet.GetActivePage();
    info->SetDlgItemText(1202, "s3cret");
    info->SetDlgItemText(1203, "/site/deep");
    sheet.PressButton(PSBTN_NEXT);
    // The files, each marked for upload, with the icon of its kind.
    auto* tree = dynamic_cast<CTreeCtrl*>(sheet.GetActivePage()->GetDlgItem(1201));
    // A failed ASSERT leaves only this handler, not the test.
    ASSERT_TRUE(tree);
    std::vector<std::pair<std::string, int>> listed;
    for (HTREEITEM item = tree->GetRootItem(); item; item = tree->GetNextSiblingItem(item)) {
      int image = -1, selected = -1;
      tree->GetItemImage(item, image, selected);
      // An item's data of 1 marks it for upload, and the mark is also drawn as overlay 1, which
      // the tree keeps shifted in its state bits: 1 becomes 0x100.
      EXPECT_EQ(tree->GetItemData(item), 1u);
      EXPECT_EQ(tree->GetItemState(item, TVIS_OVERLAYMASK), static_cast<UINT>(INDEXTOOVERLAYMASK(1)));
      listed.emplace_back(tree->GetItemText(item).GetString(), image);
    }
    // The scene itself is not in the list, which is why it still goes up when everything is
    // deselected. The texture with the absolute path is missing as well.
    EXPECT_EQ(listed, (std::vector<std::pair<std::string, int>>{{"tex/wood.png", 3}, {"Untitled.html", 2}}));
    sheet.PressButton(PSBTN_FINISH);
  });
  std::string results;
  // The text is copied out while the dialog exists, since its controls are gone by the time the
  // checks run.
  responder.ExpectDialog(341, [&results](CDialog& d) {
    CString text;
    d.GetDlgItemText(1375, text);
    results = text.GetString();
    d.PressButton(IDOK);
  });
  doc.PublishToWeb();
  // The message after << is evaluated only when the check fails, so the first element is not
  // touched on an empty list.
  EXPECT_TRUE(responder.MessageBoxes().empty()) << responder.MessageBoxes()[0].text;
  // The missing folders were made; the page went in ASCII, the rest binary.
  EXPECT_EQ(Read(remote + "/site/deep/tex/wood.png"), "not really a picture");
  EXPECT_EQ(Read(remote + "/site/deep/Untitled.zv3d"), Read(folder / "Untitled.zv3d"));
  // Only its presence is checked, because an ASCII transfer may change line ends and the bytes
  // need not match.
  EXPECT_TRUE(std::filesystem::exists(remote + "/site/deep/Untitled.html"));
  const auto types = server.StoredTypes();
  EXPECT_EQ(types.at("/site/deep/Untitled.html"), 'A');
  EXPECT_EQ(types.at("/site/deep/Untitled.zv3d"), 'I');
  EXPECT_EQ(types.at("/site/deep/tex/wood.png"), 'I');
  EXPECT_TRUE(Has(results, (folder / "Untitled.zv3d===>/site/deep/Untitled.zv3d").c_str())) << results;
  EXPECT_FALSE(Has(results, "far.png")) << results;
  // The password is not kept in the settings.
  EXPECT_FALSE(Has(Read(folder / "settings.ini"), "s3cret"));

  // Again, with the server's copy of the texture newer: listed last as
  // skipped.
  std::filesystem::last_write_time(remote + "/site/deep/tex/wood.png",
                                   std::filesystem::file_time_type::clock::now() + std::chrono::hours(24));
  // Runs the wizard again without typing the path or the password, so it relies on what the first
  // run left behind. Each run overwrites results.
  auto again = [&](bool deselect) {
    responder.ExpectSheet([deselect](CPropertySheet& sheet) {
      sheet.PressButton(PSBTN_NEXT);
      if (deselect) sheet.GetActivePage()->PressButton(1204);
      sheet.PressButton(PSBTN_FINISH);
    });
    responder.ExpectDialog(341, [&results](CDialog& d) {
      CString text;
      d.GetDlgItemText(1375, text);
      results = text.GetString();
      d.PressButton(IDOK);
    });
    doc.PublishToWeb();
  };
  again(false);
  const size_t skipped = results.find("Skipped: " + (folder / "tex/wood.png"));
  EXPECT_NE(skipped, std::string::npos) << results;
  // Positions in the text stand for order. If the page were not listed, its search would give the
  // largest possible value and this check would fail too.
  EXPECT_GT(skipped, results.find("Untitled.html")) << results;
  // Every file deselected: the scene still goes.
  again(true);
  EXPECT_TRUE(Has(results, "Untitled.zv3d===>/site/deep/Untitled.zv3d")) << results;
  EXPECT_FALSE(Has(results, "wood.png") || Has(results, "Untitled.html")) << results;

  // A file where the texture's folder should be: the texture fails, the
  // upload goes on with the page.
  std::filesystem::remove_all(remote + "/site/deep/tex");
  // The server can neither make the folder nor store a file below this name. The newer copy is
  // gone as well, so the texture is tried again and not skipped.
  WriteTextFile(remote + "/site/deep/tex", "in the way");
  again(false);
  EXPECT_TRUE(Has(results, ("Failed: " + (folder / "tex/wood.png")).c_str())) << results;
  EXPECT_TRUE(Has(results, "Untitled.html===>/site/deep/Untitled.html")) << results;

  // Abort ends the file loop after the scene; what went is still listed.
  CProgressDlg::SetAbortSource([] { return true; });
  again(false);
  // The abort source is static and outlives this test, so it has to be cleared or later progress
  // dialogs would abort at once.
  CProgressDlg::SetAbortSource(nullptr);
  EXPECT_TRUE(Has(results, "Untitled.zv3d===>/site/deep/Untitled.zv3d")) << results;
  EXPECT_FALSE(Has(results, "Untitled.html")) << results;
}

}  // namespace

namespace {

TEST_F(PublishCommands, FileHelpersAndTheAddressCommands) {
  const std::string file = folder / "locked.txt";
  WriteTextFile(file, "x");
  std::filesystem::permissions(file, std::filesystem::perms::owner_read);
  // The second argument chooses the state to wait for: false for a file that exists, true for one
  // that is gone.
  EXPECT_TRUE(WaitForFileState(file.c_str(), false));
  EXPECT_TRUE(DeleteFileAndWait(file.c_str(), false));  // read-only, deleted all the same
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_TRUE(WaitForFileState(file.c_str(), true));

  doc.m_Export.m_bCompress = 1;
  doc.m_Export.m_nDefaultFileType = 0;
  ASSERT_TRUE(doc.ExportScene((folder / "packed.x3d").c_str(), 0xA4, nullptr));
  // The export keeps the ".x3d" name although its content is gzip data, so it has to be unpacked
  // before the text can be searched.
  ASSERT_TRUE(GunzipFile((folder / "packed.x3d").c_str(), (folder / "plain.x3d").c_str()));
  EXPECT_TRUE(Has(Read(folder / "plain.x3d"), "<X3D"));

  // The web site is a setting.
  doc.OnVisitWebSite();
  TestApp().SetSettingString("Publish", "WebSiteUrl", "https://elsewhere.example/zorv");
  doc.OnVisitWebSite();
  ASSERT_EQ(responder.OpenedUrls().size(), 2u);
  EXPECT_TRUE(responder.OpenedUrls()[0].rfind("https://", 0) == 0) << responder.OpenedUrls()[0];
  EXPECT_EQ(responder.OpenedUrls()[1], "https://elsewhere.example/zorv");
  responder.ExpectDialog(0, [](CDialog& d) { d.PressButton(IDCANCEL); });
  doc.OnCheckForUpdates();
  ASSERT_FALSE(responder.Dialogs().empty());
  EXPECT_EQ(responder.Dialogs().back().result, IDCANCEL);
}

}  // namespace

namespace {

TEST_F(PublishCommands, ASecondPreviewGoesToTheRunningPreviewer) {
  const std::string install = folder / "install/";
  std::filesystem::create_directories(install + "player");
  // The script appends its first argument to started.txt in that argument's own folder. Appending
  // makes each start leave one line, so the file also counts the starts.
  WriteTextFile(install + "player/zorvplayer", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$(dirname \"$1\")/started.txt\"\n");
  std::filesystem::permissions(install + "player/zorvplayer", std::filesystem::perms::owner_all);
  TestApp().m_installDir = install.c_str();
  // Moves the channel into the scratch folder, so a previewer already running on the machine is
  // not reached. It is set before the thread starts and cleared after it ends.
  setenv("ZORV_PREVIEW_CHANNEL", (folder / "channel.sock").c_str(), 1);
  const std::string preview = folder / "Untitled_preview.x3d";

  // No previewer runs: one is started on the exported file.
  doc.QuickPreview();
  for (int i = 0; i < 200 && !std::filesystem::exists(folder / "started.txt"); ++i) ::usleep(10000);
  ::usleep(50000);
  EXPECT_EQ(Read(folder / "started.txt"), preview + "\n");
  EXPECT_TRUE(Has(Read(preview), "<X3D"));

  // One runs: it is handed the file and nothing is started.
  const int channel = preview_channel::Listen();
  ASSERT_GE(channel, 0);
  std::string received;
  // The receiver gets its own thread because the command runs on this one. The wait is limited to
  // five seconds, so the join returns even if nothing arrives, and received is read only after the
  // join.
  std::thread previewer([&] {
    pollfd p{channel, POLLIN, 0};
    if (::poll(&p, 1, 5000) > 0) received = preview_channel::Receive(channel);
  });
  doc.QuickPreview();
  previewer.join();
  preview_channel::Close(channel);
  unsetenv("ZORV_PREVIEW_CHANNEL");
  EXPECT_EQ(received, preview);
  EXPECT_STREQ(TestApp().GetSettingString("Config", "tmpfile", "", TRUE).GetString(), preview.c_str());
  ::usleep(100000);
  // The pause before this gives a wrongly started script time to add its line; a single line
  // proves that only the first preview started one.
  EXPECT_EQ(Read(folder / "started.txt"), preview + "\n");
}

}  // namespace
