// The display-free document framework and the application's profile.
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/mfc/afx.h"
#include "platform/win/registry.h"
#include "platform/win/settings_store.h"

namespace {

// Stores a list of texts as its whole content, can fail in the middle of a save, and notes what
// the archive said about its target.
class CTestDoc : public CDocument {
  // The template creates documents through the run-time class, so the class needs creation by name
  // as well as type information.
  DECLARE_DYNCREATE(CTestDoc)
 public:
  void Serialize(CArchive& ar) override {
    if (ar.IsStoring()) {
      // Writes some bytes and flushes them before throwing, so the failure comes when the output
      // file already holds part of a document. A throw before the flush could leave nothing
      // written and would prove less.
      if (m_failOnSave) {
        ar << CString("partial");
        ar.Flush();
        AfxThrowArchiveException(CArchiveException::genericException, ar.m_strFileName);
      }
      m_archiveName = ar.m_strFileName;
      m_archiveDocument = ar.m_pDocument;
    }
    // Serves both directions, as the list checks for itself whether the archive stores or loads.
    m_lines.Serialize(ar);
  }
  void DeleteContents() override { m_lines.RemoveAll(); }

  CStringList m_lines;
  bool m_failOnSave = false;
  CString m_archiveName;
  CDocument* m_archiveDocument = nullptr;
};
IMPLEMENT_DYNCREATE(CTestDoc, CDocument)

// Records the message boxes and answers with a chosen button.
struct Responder {
  std::vector<std::string> texts;
  int answer = IDOK;
  // The handler that was active before, put back by the destructor.
  AfxMessageBoxHandler old;
  Responder() {
    // The handler captures this object's address, so a Responder must stay where it is until its
    // destructor has removed the handler.
    old = AfxSetMessageBoxHandler([this](LPCTSTR text, UINT, UINT) {
      texts.push_back(text);
      return answer;
    });
  }
  ~Responder() { AfxSetMessageBoxHandler(old); }
};

// A missing file gives a marker text, which keeps it apart from an empty file.
std::string ReadWholeFile(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return "<missing>";
  std::string s;
  // An int and not a char, so that the byte 0xFF is not taken for EOF.
  int c;
  while ((c = std::fgetc(f)) != EOF) s += static_cast<char>(c);
  std::fclose(f);
  return s;
}

// Leaves out the entries "." and ".." but counts a hidden name such as ".tmp", so a leftover
// temporary file would show up. A directory that cannot be opened counts as 0.
int CountFiles(const std::string& dir) {
  int n = 0;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.' || (e->d_name[1] && e->d_name[1] != '.')) ++n;
    closedir(d);
  }
  return n;
}

// Gives each test an application with one document template, and a settings file inside a
// directory that is deleted afterwards.
class FrameworkTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process number keeps test processes that run at the same time out of each other's files.
    m_dir = CFile::FullPath((testing::TempDir() + "/zorv_mfc_framework_" + std::to_string(::getpid())).c_str()).str();
    // An existing directory is accepted, since tests in one process use the same name.
    ASSERT_EQ(::mkdir(m_dir.c_str(), 0700) == 0 || errno == EEXIST, true);
    // Set before the application is made, so that its profile goes to the test's file and not to
    // the user's settings.
    CSettingsStore::Process().SetPath(m_dir + "/settings.ini");
    m_app = new CWinApp("ZorvTest");
    ASSERT_EQ(AfxGetApp(), m_app);
    m_app->SetRegistryKey("OstrelaZorvStudio");
    m_template = new CMultiDocTemplate(129, RUNTIME_CLASS(CTestDoc), nullptr, nullptr);
    // Seven fields split by line feeds, in the order of DocStringIndex. The leading line feed
    // makes the first field, the window title, empty.
    m_template->SetDocStrings("\nUntitled\nTest\nTest Files (*.tst)\n.tst\nTest.Document\nTest Document");
    m_app->AddDocTemplate(m_template);
  }
  void TearDown() override {
    // Only the application is deleted: AddDocTemplate handed the template over to it.
    delete m_app;
    std::string cmd = "rm -rf '" + m_dir + "'";
    (void)std::system(cmd.c_str());
  }
  std::string Path(const char* name) const { return m_dir + "/" + name; }

  std::string m_dir;
  CWinApp* m_app = nullptr;
  CMultiDocTemplate* m_template = nullptr;
};

}  // namespace

TEST_F(FrameworkTest, TemplateStringsAndUntitledDocuments) {
  CString s;
  struct {
    CDocTemplate::DocStringIndex index;
    // An empty text that is present still counts as found, so GetDocString returns TRUE for the
    // window title too.
    const char* expected;
  } cases[] = {{CDocTemplate::windowTitle, ""}, {CDocTemplate::docName, "Untitled"},
               {CDocTemplate::filterExt, ".tst"}, {CDocTemplate::regFileTypeName, "Test Document"}};
  for (auto& c : cases) {
    EXPECT_TRUE(m_template->GetDocString(s, c.index));
    EXPECT_EQ(s, c.expected);
  }
  // The first document is made through the command map, the second by a direct call. A count of 2
  // shows that ID_FILE_NEW reaches the same handler.
  m_app->OnCmdMsg(ID_FILE_NEW, CN_COMMAND, nullptr, nullptr);
  m_app->OnFileNew();
  ASSERT_EQ(m_template->GetDocumentCount(), 2);
  POSITION pos = m_template->GetFirstDocPosition();
  // GetNextDoc moves pos on, so these two lines depend on their order. The number in the title
  // goes up with each new document.
  EXPECT_EQ(m_template->GetNextDoc(pos)->GetTitle(), "Untitled1");
  EXPECT_EQ(m_template->GetNextDoc(pos)->GetTitle(), "Untitled2");
  EXPECT_EQ(m_app->GetOpenDocumentCount(), 2);
}

TEST_F(FrameworkTest, SaveOpenAndRecentFiles) {
  // Creates the list of recent files with four places; it must exist before the save below, and
  // m_pRecentFileList is used further down.
  m_app->LoadStdProfileSettings(4);
  // A null path asks for a new, untitled document.
  CDocument* doc = m_template->OpenDocumentFile(nullptr);
  auto* t = static_cast<CTestDoc*>(doc);
  t->m_lines.AddTail("line one");
  t->SetModifiedFlag();
  std::string path = Path("world.tst");
  ASSERT_TRUE(doc->DoSave(path.c_str()));
  EXPECT_FALSE(doc->IsModified());
  EXPECT_EQ(doc->GetTitle(), "world.tst");
  EXPECT_EQ(t->m_archiveName.str(), path);  // the target's name, not a temporary one
  EXPECT_EQ(t->m_archiveDocument, doc);
  // Count 1 in two bytes, length 8, then eight characters, 11 bytes in all. The length is passed
  // because the text would otherwise end at the zero byte.
  EXPECT_EQ(ReadWholeFile(path), std::string("\x01\x00\x08line one", 11));

  // The open document is found again by its path; a second template-level
  // open reads a new copy.
  EXPECT_EQ(m_app->OpenDocumentFile(path.c_str()), doc);
  // The template does not look for a document that is already open, unlike the application, so a
  // second document for the same path appears.
  CDocument* copy = m_template->OpenDocumentFile(path.c_str());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(static_cast<CTestDoc*>(copy)->m_lines.GetHead(), "line one");
  EXPECT_EQ(copy->GetPathName().str(), path);
  EXPECT_FALSE(copy->IsModified());
  // Takes the copy out of the template; the pointer must not be used afterwards.
  copy->OnCloseDocument();
  EXPECT_EQ(m_template->GetDocumentCount(), 1);

  EXPECT_EQ((*m_app->m_pRecentFileList)[0].str(), path);
  // Writes the recent files to the profile, which is why the stored entry is read only after it.
  m_app->ExitInstance();
  CString stored = m_app->GetProfileString("Recent File List", "File1");
  EXPECT_EQ(stored.str(), path);
}

TEST_F(FrameworkTest, FailedSaveKeepsTheOldFile) {
  Responder r;
  auto* doc = static_cast<CTestDoc*>(m_template->OpenDocumentFile(nullptr));
  std::string path = Path("keep.tst");
  doc->m_lines.AddTail("old");
  // A good save first, so that there is an old file to lose.
  ASSERT_TRUE(doc->OnSaveDocument(path.c_str()));
  std::string before = ReadWholeFile(path);
  // Counted after the good save, so any extra file must come from the failed one.
  int files = CountFiles(m_dir);
  doc->m_failOnSave = true;
  EXPECT_FALSE(doc->OnSaveDocument(path.c_str()));
  // The failing document has already flushed bytes by then, so the old content can only survive if
  // they went somewhere other than this file.
  EXPECT_EQ(ReadWholeFile(path), before);
  EXPECT_EQ(CountFiles(m_dir), files);  // no temporary file left behind
  ASSERT_EQ(r.texts.size(), 1u);
  EXPECT_EQ(r.texts[0], "Failed to save document.");
}

TEST_F(FrameworkTest, OpenFailuresAreReported) {
  Responder r;
  std::string bad = Path("bad.tst");
  std::FILE* f = std::fopen(bad.c_str(), "wb");
  // The bytes 05 00 are the count and 0x20 announces 32 characters, but only five follow, so
  // loading runs into the end of the file.
  std::fwrite("\x05\x00\x20short", 1, 8, f);  // five strings promised, the first cut short
  std::fclose(f);
  EXPECT_EQ(m_app->OpenDocumentFile(bad.c_str()), nullptr);
  EXPECT_EQ(m_app->OpenDocumentFile(Path("missing.tst").c_str()), nullptr);
  // Neither failure leaves a half-opened document in the template.
  EXPECT_EQ(m_template->GetDocumentCount(), 0);
  ASSERT_EQ(r.texts.size(), 2u);
  EXPECT_EQ(r.texts[0], "Unexpected file format.");
  // Only part of the text is compared, as the message may hold more than this sentence.
  EXPECT_NE(r.texts[1].find("Cannot find this file."), std::string::npos);
}

TEST_F(FrameworkTest, SaveModifiedAsks) {
  Responder r;
  CDocument* doc = m_template->OpenDocumentFile(nullptr);
  EXPECT_TRUE(doc->SaveModified());  // not modified: no question
  doc->SetModifiedFlag();
  // FALSE tells the caller to stop what it was about to do, such as closing. No also leaves the
  // changes unsaved but returns TRUE, so the caller goes on.
  r.answer = IDCANCEL;
  EXPECT_FALSE(doc->SaveModified());
  r.answer = IDNO;
  EXPECT_TRUE(doc->SaveModified());
  // Two questions for three calls: the unmodified document asked nothing.
  ASSERT_EQ(r.texts.size(), 2u);
  EXPECT_EQ(r.texts[0], "Save changes to Untitled1?");
  // Yes on an untitled document needs a file name, and there is no dialog.
  r.answer = IDYES;
  EXPECT_FALSE(doc->SaveModified());
}

TEST_F(FrameworkTest, ShellSuppliesViews) {
  // Stands in for the views of a document and counts the calls, keeping the last hint.
  struct Views : IDocumentViews {
    int updates = 0, closes = 0;
    LPARAM hint = 0;
    void UpdateAllViews(CDocument*, CView*, LPARAM lHint, CObject*) override {
      ++updates;
      hint = lHint;
    }
    void CloseAllViews(CDocument*) override { ++closes; }
  } views;
  // Stands in for the user interface: it hands out the prepared views where a real shell would
  // open a window.
  struct Shell : IFrameworkShell {
    Views* v;
    int updatesOfFrames = 0;
    IDocumentViews* CreateDocumentFrame(CDocTemplate*, CDocument*) override { return v; }
    void InitialUpdateFrame(CDocTemplate*, CDocument*, BOOL) override { ++updatesOfFrames; }
  } shell;
  shell.v = &views;
  // Must be in place before the document is opened, because opening asks the shell for the frame.
  IFrameworkShell* old = AfxSetFrameworkShell(&shell);
  CDocument* doc = m_template->OpenDocumentFile(nullptr);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->GetViews(), &views);
  EXPECT_EQ(shell.updatesOfFrames, 1);
  doc->UpdateAllViews(nullptr, 42);
  EXPECT_EQ(views.hint, 42);
  doc->OnCloseDocument();
  EXPECT_EQ(views.closes, 1);
  EXPECT_EQ(m_template->GetDocumentCount(), 0);
  // The shell lives on this function's stack, so the old one has to be back before the function
  // returns.
  AfxSetFrameworkShell(old);
}

TEST_F(FrameworkTest, ProfileValues) {
  EXPECT_EQ(m_app->GetAppRegistryPath(), "Software\\OstrelaZorvStudio\\ZorvTest");
  // Nothing is stored yet, so both reads give the caller's default.
  EXPECT_EQ(m_app->GetProfileInt("Tip", "StartUp", 5), 5u);
  EXPECT_EQ(m_app->GetProfileString("Tip", "TimeStamp", "none"), "none");
  EXPECT_TRUE(m_app->WriteProfileInt("Tip", "StartUp", 0));
  // A negative number is kept as an unsigned 32-bit value; the cast to int on reading turns it
  // back into -2.
  EXPECT_TRUE(m_app->WriteProfileInt("Tip", "FilePos", -2));
  EXPECT_TRUE(m_app->WriteProfileString("Tip", "TimeStamp", "stamp text"));
  // The zero in the middle shows that the data is stored by length and not as text.
  BYTE bin[3] = {1, 0, 2};
  EXPECT_TRUE(m_app->WriteProfileBinary("Data", "Blob", bin, 3));

  // Values are where the registry stand-in keeps them, and read back.
  HKEY key = nullptr;
  // Opens the section as a registry key under the path checked above, which shows that profile
  // sections are keys there.
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\OstrelaZorvStudio\\ZorvTest\\Tip", 0, KEY_READ, &key),
            ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(m_app->GetProfileInt("Tip", "StartUp", 5), 0u);
  EXPECT_EQ(static_cast<int>(m_app->GetProfileInt("Tip", "FilePos", 5)), -2);
  EXPECT_EQ(m_app->GetProfileString("Tip", "TimeStamp"), "stamp text");
  EXPECT_EQ(m_app->GetProfileInt("Tip", "TimeStamp", 9), 9u);  // a text is no number
  LPBYTE data = nullptr;
  UINT size = 0;
  ASSERT_TRUE(m_app->GetProfileBinary("Data", "Blob", &data, &size));
  EXPECT_EQ(size, 3u);
  EXPECT_EQ(data[2], 2);
  // GetProfileBinary allocates the block with new[], and the caller must release it.
  delete[] data;

  // A null value deletes the entry, and a null entry name further down deletes the whole section.
  // The defaults of the following reads then come back.
  EXPECT_TRUE(m_app->WriteProfileString("Tip", "TimeStamp", nullptr));
  EXPECT_EQ(m_app->GetProfileString("Tip", "TimeStamp", "gone"), "gone");
  EXPECT_TRUE(m_app->WriteProfileString("Tip", nullptr, nullptr));
  EXPECT_EQ(m_app->GetProfileInt("Tip", "StartUp", 7), 7u);

  // A store that another run wrote is read by the next one.
  m_app->WriteProfileInt("Config", "demo_mode", 0);
  // Setting the path again makes the store read the file anew. The default 1 differs from the
  // written 0, so the value can only come from the file.
  CSettingsStore::Process().SetPath(m_dir + "/settings.ini");
  EXPECT_EQ(m_app->GetProfileInt("Config", "demo_mode", 1), 0u);
}

// A file name alone means open, and -p turns that into print. A lone "-" is taken as a file name,
// and -Embedding only switches the splash screen off.
TEST(CommandLine, ParsesTheShellCommand) {
  struct {
    std::vector<const char*> args;
    int command;
    const char* file;
    BOOL splash;
  } cases[] = {
      {{"prog"}, CCommandLineInfo::FileNew, "", TRUE},
      {{"prog", "/home/u/world.zvw"}, CCommandLineInfo::FileOpen, "/home/u/world.zvw", TRUE},
      {{"prog", "-qa", "a.x3d"}, CCommandLineInfo::FileOpen, "a.x3d", TRUE},  // unknown flag ignored
      {{"prog", "-p", "doc.zvw"}, CCommandLineInfo::FilePrint, "doc.zvw", TRUE},
      {{"prog", "-Embedding"}, CCommandLineInfo::FileNew, "", FALSE},
      {{"prog", "-"}, CCommandLineInfo::FileOpen, "-", TRUE},
  };
  for (auto& c : cases) {
    // A new application for each case, so that no state carries over to the next command line.
    CWinApp app("CommandLine");
    std::vector<char*> argv;
    for (const char* a : c.args) argv.push_back(const_cast<char*>(a));
    // Ends the array with a null pointer as main's argv does; the count passed below leaves it
    // out.
    argv.push_back(nullptr);
    ASSERT_TRUE(AfxWinInit(static_cast<int>(c.args.size()), argv.data()));
    CCommandLineInfo info;
    app.ParseCommandLine(info);
    EXPECT_EQ(info.m_nShellCommand, c.command) << c.args.back();
    EXPECT_EQ(info.m_bShowSplash, c.splash) << c.args.back();
    EXPECT_EQ(info.m_strFileName, c.file) << c.args.back();
  }
}
