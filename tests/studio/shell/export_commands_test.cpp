// The export file commands through their dialogs: Export X3D or VRML (file
// type by name, GZIP, scope, the type change that cuts the typed
// extension), Export Options (enabling rules, range checks, the header text,
// what OK and Cancel keep), Export Avatar, Import and Merge; the world-file
// path rules and the logo world's modified mark.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/ui/test_responder.h"
#include "studio/document/vrml_doc.h"
#include "studio/export/file_paths.h"
#include "studio/scene/node_base.h"
#include "studio/shell/export_dialogs.h"
#include "studio/shell/please_wait_dlg.h"
#include "studio/view/image_file_dlg.h"
#include "tests/studio/export/xml_validation.h"
#include "tests/studio/shell/shell_test_support.h"

namespace {

// The two transforms hold different geometry, so the words Sphere and Box are enough to tell which
// subtree reached an exported file.
const char kScene[] =
    "<X3D profile='Immersive' version='3.0'><Scene>"
    "<Transform DEF='Boxed'><Shape><Box size='1 2 3'/></Shape></Transform>"
    "<Transform DEF='Balled'><Shape><Sphere radius='2'/></Shape></Transform>"
    "</Scene></X3D>";

// Binary mode brings the bytes of a packed export back unchanged. A file that cannot be opened
// gives an empty string instead of an error, so a check that some text is absent needs a check
// beside it that other text is present.
std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool Has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// Gives each test a document filled from kScene, with a scratch folder as the working folder. A
// test first queues scripts on the responder and then calls the document's command, which opens
// the dialogs those scripts answer; the results are read from the written files, the document's
// m_Export record and the application's settings. The working folder and the current directory
// outlive a test, so both are saved here and put back in TearDown.
class ExportCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    LoadShellResources();
    UseFreshSettings(folder);
    savedWork = TestApp().m_workDir;
    TestApp().m_workDir = folder.path().c_str();
    char buffer[4096];
    // If the directory cannot be read, savedCwd stays empty and TearDown leaves the current
    // directory alone.
    if (::getcwd(buffer, sizeof buffer)) savedCwd = buffer;
    doc.OnNewDocument();
    // Compression is off so that the tests can search exports as plain text; the GZIP test turns
    // it on through the dialog.
    doc.m_Export.m_bCompress = 0;
    WriteTextFile(folder / "scene.x3d", kScene);
    ASSERT_TRUE(doc.ImportWeb3DFile((folder / "scene.x3d").c_str(), nullptr, nullptr, 0, nullptr));
    // Without a current node only the whole scene can be exported; tests that need a selection set
    // one themselves.
    doc.m_pCurrentNode = nullptr;
  }
  void TearDown() override {
    TestApp().m_workDir = savedWork;
    // Setting a document's path can move the whole process into the scratch folder. Going back
    // happens here because the folder member is destroyed only after TearDown, and a failure is
    // reported since later tests would run from the wrong place.
    if (!savedCwd.empty() && ::chdir(savedCwd.c_str()) != 0) ADD_FAILURE() << "cwd";
  }
  // Runs Export X3D or VRML; the script sees the dialog before the name is
  // chosen and may change its options.
  void Export(const std::string& name, std::function<void(CX3DFileExport&)> options = nullptr) {
    // The script must be queued before OnFileExport, which opens the dialog it answers. It keeps
    // its own copies of the name and the callback.
    responder.ExpectDialog(460, [this, name, options](CDialog& d) {
      auto& dialog = dynamic_cast<CX3DFileExport&>(d);
      // An empty name leaves the path as the dialog opened with it, for callers that choose it in
      // the callback or press OK without one.
      if (!name.empty()) dialog.SetChosenPath((folder / name).c_str());
      // Runs after the name is set and before OK, so a callback can check the opening state,
      // change options or replace the path.
      if (options) options(dialog);
      dialog.PressButton(IDOK);
    });
    doc.OnFileExport();
  }
  static bool Enabled(CDialog& d, int id) { return d.GetDlgItem(id)->IsWindowEnabled(); }
  ScratchFolder folder;
  CVrmlDoc doc;
  CTestResponder responder;
  CString savedWork;
  std::string savedCwd;
};

TEST_F(ExportCommands, TheNameChoosesTheEncodingAndTheNextDialogsType) {
  struct Case {
    const char* name;
    const char* marker;   // what only that encoding writes
    int fileType;         // the document's default file type after
  } cases[] = {
      {"a.wrl", "#VRML V2.0 utf8", 2},
      {"b.x3dv", "#X3D V3.0 utf8", 1},
      {"c.X3D", "<X3D", 0},
      {"d.WRL", "#VRML V2.0 utf8", 2},
  };
  // The expected types run 2, 1, 0, 2, so each export has to change the value left by the one
  // before; a stale type would show. The upper-case names show that the extension's case does not
  // matter.
  for (const Case& c : cases) {
    Export(c.name);
    const std::string text = Read(folder / c.name);
    EXPECT_TRUE(Has(text, c.marker)) << c.name << "\n" << text.substr(0, 200);
    EXPECT_EQ(doc.m_Export.m_nDefaultFileType, c.fileType) << c.name;
    // Only type 0 is written as XML, so only it can be validated; an empty result means no problem
    // was found.
    if (c.fileType == 0) EXPECT_EQ(xml_validation::ValidationProblem(folder / c.name), "") << c.name;
  }
  // The next dialog opens on that type, with the document's folder and
  // title as the name.
  responder.ExpectDialog(460, [](CDialog& d) {
    auto& dialog = dynamic_cast<CX3DFileExport&>(d);
    // Filter indexes count from 1 and file types from 0: the last export, d.WRL, left type 2, so
    // the dialog opens on filter 3.
    EXPECT_EQ(dialog.m_ofn.nFilterIndex, 3u);
    EXPECT_STREQ(dialog.GetCurrentPath().GetString(), (TestApp().m_workDir + "/Untitled").GetString());
    d.PressButton(IDCANCEL);
  });
  doc.OnFileExport();
  EXPECT_TRUE(responder.MessageBoxes().empty());
}

TEST_F(ExportCommands, GzipAndScopeFollowTheDialog) {
  // No current node: the scope cannot be chosen and the whole scene goes out.
  Export("whole.x3d", [](CX3DFileExport& d) {
    for (int id : {1574, 1575, 1785}) EXPECT_FALSE(Enabled(d, id)) << id;
    EXPECT_TRUE(d.IsDlgButtonChecked(1574));
    EXPECT_TRUE(d.IsDlgButtonChecked(1573));
    // Clears the pair 1572 and 1573 and checks 1572, the GZIP choice, which the export then stores
    // as m_bCompress 1.
    d.CheckRadioButton(1572, 1573, 1572);
  });
  const std::string packed = Read(folder / "whole.x3d");
  // The size is asserted first because the next checks index the first two bytes.
  ASSERT_GE(packed.size(), 2u);
  // A gzip stream starts with the bytes 1f 8b, so these two checks prove the packing even though
  // the name still ends in .x3d.
  EXPECT_EQ(static_cast<unsigned char>(packed[0]), 0x1f);
  EXPECT_EQ(static_cast<unsigned char>(packed[1]), 0x8b);
  EXPECT_EQ(doc.m_Export.m_bCompress, 1);

  // "Selected Node": only the current node's subtree.
  doc.m_pCurrentNode = doc.FindNodeByDefName("Balled", nullptr, nullptr, false);
  // Were the node not found, the current node would be null and the scope buttons would stay
  // disabled, as in the first export.
  ASSERT_TRUE(doc.m_pCurrentNode);
  Export("part.x3d", [](CX3DFileExport& d) {
    EXPECT_TRUE(Enabled(d, 1575));
    EXPECT_TRUE(d.IsDlgButtonChecked(1572));  // the document's GZIP setting
    // Back to uncompressed, so that the text of this export can be searched.
    d.CheckRadioButton(1572, 1573, 1573);
    d.CheckRadioButton(1574, 1575, 1575);
  });
  const std::string part = Read(folder / "part.x3d");
  EXPECT_TRUE(Has(part, "Sphere")) << part;
  EXPECT_FALSE(Has(part, "Box")) << part;
  EXPECT_EQ(xml_validation::ValidationProblem(folder / "part.x3d"), "");
  // The choice made in the dialog replaces the document's setting, so the next export is plain
  // text without touching the buttons.
  EXPECT_EQ(doc.m_Export.m_bCompress, 0);

  // "All Content" with a current node: everything.
  doc.m_pCurrentNode = doc.FindNodeByDefName("Balled", nullptr, nullptr, false);
  // With no callback the scope stays as the dialog opens it. Both shapes must come out, so the
  // earlier choice of the selected node is not carried over.
  Export("all.x3d");
  const std::string all = Read(folder / "all.x3d");
  EXPECT_TRUE(Has(all, "Sphere") && Has(all, "Box")) << all;
}

TEST_F(ExportCommands, ATypeChangeCutsTheTypedExtensionAndTheNewTypesApplies) {
  struct Case {
    const char* typed;
    const char* shown;
  } cases[] = {
      {"scene.x3d", "scene"}, {"scene.x3dv", "scene"}, {"ab.wrl", "ab"}, {"x.wrl", "x.wrl"}, {"noextension", "noextension"},
  };
  // A stem of one letter keeps its extension, x.wrl staying whole while ab.wrl becomes ab, and a
  // name without an extension is unchanged.
  for (const Case& c : cases) EXPECT_STREQ(CutTypedExtension(c.typed).GetString(), c.shown) << c.typed;

  // The name is left empty here because the path has to be typed before the type changes: the cut
  // works on the text already in the dialog.
  Export("", [this](CX3DFileExport& d) {
    d.SetChosenPath((folder / "scene.x3d").c_str());
    // Filter 2 is file type 1. The path scene.x3d is cut to scene, and OK then adds .x3dv.
    d.SelectFilter(2);
    EXPECT_STREQ(d.GetCurrentPath().GetString(), (folder / "scene").c_str());
  });
  EXPECT_TRUE(Has(Read(folder / "scene.x3dv"), "#X3D V3.0 utf8"));
  EXPECT_EQ(doc.m_Export.m_nDefaultFileType, 1);
  // A name without extension takes that of the type the dialog opens on.
  Export("again");
  EXPECT_TRUE(Has(Read(folder / "again.x3dv"), "#X3D V3.0 utf8"));
}

TEST_F(ExportCommands, ACancelledDialogOrAnEmptyNameWritesNothing) {
  responder.ExpectDialog(460, [this](CDialog& d) {
    dynamic_cast<CX3DFileExport&>(d).SetChosenPath((folder / "no.wrl").c_str());
    d.PressButton(IDCANCEL);
  });
  doc.OnFileExport();
  Export("");  // OK without a name leaves the dialog open: cancelled
  EXPECT_FALSE(std::filesystem::exists(folder / "no.wrl"));
  // Neither dialog was accepted, so the document keeps the type it started with, although the
  // first one had a .wrl name typed in.
  EXPECT_EQ(doc.m_Export.m_nDefaultFileType, 0);
  // Looks at every file in the folder, so a .wrl written under some other name is caught too.
  for (const auto& e : std::filesystem::directory_iterator(folder.path()))
    EXPECT_NE(e.path().extension(), ".wrl") << e.path();
}

// ---------------------------------------------------------------- options

class ExportOptions : public ExportCommands {};

TEST_F(ExportOptions, AllAsFaceSetsDisablesTheNodeKindsAndTheNextExportFollowsTheOptions) {
  responder.ExpectDialog(291, [](CDialog& d) {
    for (int id : {1212, 1213, 1214, 1215, 1216, 1217, 1221, 1222}) EXPECT_TRUE(Enabled(d, id)) << id;
    EXPECT_FALSE(Enabled(d, 1238));  // mirror sites only with Universal Media
    // Turning on the setting stored as m_bAllAsFaceSets must disable the same eight controls that
    // were enabled a moment ago.
    d.PressButton(1237);
    for (int id : {1212, 1213, 1214, 1215, 1216, 1217, 1221, 1222}) EXPECT_FALSE(Enabled(d, id)) << id;
    d.PressButton(1240);
    EXPECT_TRUE(Enabled(d, 1238));
    d.SetDlgItemText(1757, "7");
    d.PressButton(IDOK);
  });
  doc.OnExportOptions();
  EXPECT_EQ(doc.m_Export.m_bAllAsFaceSets, 1);
  Export("indented.x3dv");
  const std::string text = Read(folder / "indented.x3dv");
  // The newline in the searched text fixes the count: exactly seven spaces before the word,
  // matching the 7 typed above. The next check rules out an indent of one.
  EXPECT_TRUE(Has(text, "\n       children")) << text;
  EXPECT_FALSE(Has(text, "\n children")) << text;
}

TEST_F(ExportOptions, DigitsOutsideTheirRangeAreRefusedAndTheDialogStaysOpen) {
  struct Case {
    int id;
    const char* value;
    const char* message;
  } cases[] = {
      {1567, "9", "Please enter an integer between 1 and 8."},
      {1154, "0", "Please enter an integer between 1 and 8."},
      {1757, "9", "Please enter an integer between 0 and 8."},
  };
  for (const Case& c : cases) {
    // Drops the previous case's message, so that the count below belongs to this case alone.
    responder.Clear();
    responder.ExpectDialog(291, [&c](CDialog& d) {
      d.SetDlgItemText(c.id, c.value);
      d.PressButton(IDOK);
      // A refused OK leaves the dialog running, so the script has to end it with Cancel.
      EXPECT_FALSE(d.HasEnded()) << c.id;
      d.PressButton(IDCANCEL);
    });
    doc.OnExportOptions();
    // Exactly one message also shows that the untouched fields passed their checks, and it makes
    // reading the first entry valid.
    ASSERT_EQ(responder.MessageBoxes().size(), 1u) << c.id;
    EXPECT_STREQ(responder.MessageBoxes()[0].text.GetString(), c.message);
  }
  // An indent of 0 is taken.
  responder.ExpectDialog(291, [](CDialog& d) {
    d.SetDlgItemText(1757, "0");
    d.PressButton(IDOK);
  });
  doc.OnExportOptions();
  EXPECT_EQ(doc.m_Export.m_nIndentSize, 0);
}

TEST_F(ExportOptions, OkUnchangedKeepsEverythingButTheSubdivisionProtoAndCancelKeepsAll) {
  // A reference to the document's own record, so x shows what each dialog run has stored.
  CExportOptions& x = doc.m_Export;
  x.m_nFaceSetTriangulation = 2;  // a state the check shows only as "not all triangles"
  x.m_nSubdivisionProto = 1;
  x.m_nCoordinatePrecision = 7;
  x.m_nDefaultFileType = 1;
  x.m_nRevolutionMode = 1;
  x.m_nMirrorSites = 1;
  x.m_bBoundingBoxes = 1;
  const CExportOptions before = x;

  responder.ExpectDialog(291, [](CDialog& d) {
    EXPECT_FALSE(d.IsDlgButtonChecked(1240));  // Maintain Universal Media starts unchecked
    EXPECT_FALSE(d.IsDlgButtonChecked(1234));
    EXPECT_TRUE(d.IsDlgButtonChecked(1783));
    EXPECT_TRUE(d.IsDlgButtonChecked(1573));  // uncompressed
    // Changes a check and a number first, so that Cancel has something to throw away.
    d.PressButton(1237);
    d.SetDlgItemText(1567, "2");
    d.PressButton(IDCANCEL);
  });
  doc.OnExportOptions();
  // Comparing the whole record covers fields added later without a new check. It compares raw
  // bytes, so the record's members have to be plain values.
  EXPECT_EQ(std::memcmp(&before, &x, sizeof x), 0);

  responder.ExpectDialog(291, [](CDialog& d) { d.PressButton(IDOK); });
  doc.OnExportOptions();
  CExportOptions expected = before;
  // The one field that an unchanged OK alters, here from 1 to 0. The triangulation value 2 must
  // survive, although a check box can show only two states.
  expected.m_nSubdivisionProto = 0;
  EXPECT_EQ(std::memcmp(&expected, &x, sizeof x), 0);

  // The triangles check turned on is stored as its inverse.
  responder.ExpectDialog(291, [](CDialog& d) {
    d.PressButton(1234);
    d.PressButton(IDOK);
  });
  doc.OnExportOptions();
  EXPECT_EQ(x.m_nFaceSetTriangulation, 0);
}

TEST_F(ExportOptions, TheHeaderTextIsEditedKeptOnOkAndRestoredToTheBuiltInOne) {
  const CString builtIn = TestApp().GetX3DHeader(TRUE, TRUE);
  // Each press of 1609 opens the header dialog from within the options dialog. The two scripts for
  // 436 below answer those openings in the order they are queued, the first with OK and the second
  // with Cancel, so all three must be in place before OnExportOptions runs.
  responder.ExpectDialog(291, [](CDialog& d) {
    d.PressButton(1609);
    d.PressButton(1609);
    d.PressButton(IDOK);
  });
  responder.ExpectDialog(436, [&builtIn](CDialog& d) {
    CString text;
    d.GetDlgItemText(1610, text);
    EXPECT_STREQ(text.GetString(), builtIn.GetString());
    d.SetDlgItemText(1610, "<?xml version=\"1.0\"?>\r\n<!-- ours -->");
    d.PressButton(IDOK);
  });
  responder.ExpectDialog(436, [](CDialog& d) {
    CString text;
    d.GetDlgItemText(1610, text);
    // The second opening already shows the text accepted in the first, before the options dialog
    // itself is closed with OK.
    EXPECT_NE(text.Find("ours"), -1);
    d.SetDlgItemText(1610, "dropped");
    d.PressButton(IDCANCEL);
  });
  doc.OnExportOptions();
  // The fallback 0 differs from the expected 2, so a setting that was never written fails here.
  EXPECT_EQ(TestApp().GetSettingInt("Config", "Nx3dheader", 0), 2);
  EXPECT_NE(TestApp().GetX3DHeader(FALSE, FALSE).Find("<!-- ours -->"), -1);

  responder.ExpectDialog(291, [](CDialog& d) {
    d.PressButton(1609);
    d.PressButton(IDOK);
  });
  responder.ExpectDialog(436, [&builtIn](CDialog& d) {
    // Puts the built-in text back into the edit box at once; the OK below then makes it the header
    // in use.
    d.PressButton(1611);
    CString text;
    d.GetDlgItemText(1610, text);
    EXPECT_STREQ(text.GetString(), builtIn.GetString());
    d.PressButton(IDOK);
  });
  doc.OnExportOptions();
  EXPECT_STREQ(TestApp().GetX3DHeader(TRUE, FALSE).GetString(), builtIn.GetString());
}

// ---------------------------------------------------------------- avatar

TEST_F(ExportCommands, AvatarOptionsStartFreshAndACancelStopsTheExport) {
  CAvatarOptionsDlg fresh;
  EXPECT_DOUBLE_EQ(fresh.m_dHeight, 1.0);
  EXPECT_EQ(fresh.m_nScale, 1);

  responder.ExpectDialog(300, [](CDialog& d) { d.PressButton(IDCANCEL); });
  doc.OnExportAvatar();
  // Only the options dialog was recorded, so its Cancel ended the command before a file was asked
  // for.
  ASSERT_EQ(responder.Dialogs().size(), 1u);  // no file dialog followed

  // Type 2 is what makes the suggested name below end in .wrl.
  doc.m_Export.m_nDefaultFileType = 2;
  responder.ExpectDialog(300, [](CDialog& d) {
    // Picks the other choice than a fresh dialog's m_nScale of 1, so the 0 checked in
    // m_bScaleAvatar must come from this script.
    d.CheckRadioButton(1256, 1257, 1256);
    d.SetDlgItemText(1153, "1.8");
    d.PressButton(IDOK);
  });
  responder.ExpectDialog(0, [this](CDialog& d) {
    // The cast to a reference throws if the dialog that opens is not a file dialog.
    auto& dialog = dynamic_cast<CFileDialog&>(d);
    EXPECT_STREQ(dialog.GetCurrentPath().GetString(), "Untitled.wrl");
    // Typed without an extension; the file is then read back as avatar.wrl.
    dialog.SetChosenPath((folder / "avatar").c_str());
    d.PressButton(IDOK);
  });
  doc.OnExportAvatar();
  EXPECT_DOUBLE_EQ(doc.m_dAvatarHeight, 1.8);
  EXPECT_EQ(doc.m_bScaleAvatar, 0);
  const std::string text = Read(folder / "avatar.wrl");
  EXPECT_TRUE(Has(text, "#VRML V2.0 utf8")) << text.substr(0, 200);
  EXPECT_TRUE(Has(text, "PROTO")) << text.substr(0, 400);
}

// ---------------------------------------------------------------- paths

TEST(FilePaths, ForceExtensionAndTheFileTypeExtensions) {
  // Only an extension on the last path part counts: the dot in the folder x.y and the leading dot
  // of .hidden do not, so both names gain .zvw. With several dots only the last piece is replaced,
  // s.b.wrl becoming s.b.zvw.
  struct Case {
    const char* in;
    const char* out;
    bool changed;
  } cases[] = {
      {"a.zvw", "a.zvw", false},     {"up.ZVW", "up.zvw", true},           {"noext", "noext.zvw", true},
      {"w/x.y/name", "w/x.y/name.zvw", true}, {"w/.hidden", "w/.hidden.zvw", true}, {"s.b.wrl", "s.b.zvw", true},
  };
  for (const Case& c : cases) {
    CString path = c.in;
    // The path is edited in place and the result tells whether its text changed; up.ZVW counts as
    // changed although only the case differs.
    EXPECT_EQ(ForceExtension(path, "zvw"), c.changed) << c.in;
    EXPECT_STREQ(path.GetString(), c.out) << c.in;
  }
  EXPECT_STREQ(GetFileTypeExtension(0), ".x3d");
  EXPECT_STREQ(GetFileTypeExtension(1), ".x3dv");
  EXPECT_STREQ(GetFileTypeExtension(2), ".wrl");
  // A type outside 0 to 2 falls back to .x3d.
  EXPECT_STREQ(GetFileTypeExtension(7), ".x3d");
}

TEST_F(ExportCommands, ASavedPathTakesTheWorldExtensionAndBecomesTheWorkingFolder) {
  // The folder must exist first, because setting the path makes it the current directory of the
  // process.
  std::filesystem::create_directories(folder / "sub");
  doc.SetPathName((folder / "sub/up.ZVW").c_str(), FALSE);
  EXPECT_STREQ(doc.GetPathName().GetString(), (folder / "sub/up.zvw").c_str());
  EXPECT_STREQ(TestApp().m_workDir.GetString(), (folder / "sub").c_str());
  char buffer[4096];
  ASSERT_TRUE(::getcwd(buffer, sizeof buffer));
  // Both sides are resolved because the current directory may be reported without the symbolic
  // links that the scratch path goes through.
  EXPECT_EQ(std::filesystem::canonical(buffer), std::filesystem::canonical(folder / "sub"));
}

TEST_F(ExportCommands, TheLogoWorldIgnoresModifiedMarks) {
  doc.SetModifiedFlag(FALSE);
  doc.m_bIntroDemo = 1;
  doc.SetModifiedFlag(TRUE);
  EXPECT_FALSE(doc.IsModified());
  // The same call takes effect once the flag is cleared, so the flag alone was what held the mark
  // back.
  doc.m_bIntroDemo = 0;
  doc.SetModifiedFlag(TRUE);
  EXPECT_TRUE(doc.IsModified());
}

// ---------------------------------------------------------------- import and merge

TEST_F(ExportCommands, ImportReadsTheChosenFileUnderTheScene) {
  WriteTextFile(folder / "more.wrl", "#VRML V2.0 utf8\nDEF Added Transform { children Shape { geometry Cone {} } }\n");
  responder.ExpectDialog(0, [this](CDialog& d) {
    auto& dialog = dynamic_cast<CFileDialog&>(d);
    // The dialog opens on the working folder with the patterns of the accepted types in place of a
    // name.
    EXPECT_STREQ(dialog.GetCurrentPath().GetString(), (folder / "*.x3d;*.wrl;*.x3dv").c_str());
    dialog.SetChosenPath((folder / "more.wrl").c_str());
    d.PressButton(IDOK);
  });
  doc.OnFileImport();
  EXPECT_TRUE(doc.FindNodeByDefName("Added", nullptr, nullptr, false));
  // The old node must still be there: an import adds to the scene and does not replace it.
  EXPECT_TRUE(doc.FindNodeByDefName("Boxed", nullptr, nullptr, false));
}

TEST_F(ExportCommands, MergeReadsASavedNodeBackAndRefusesEmptyAndBrokenFiles) {
  // A node saved alone is a whole world file that Merge reads.
  CNode__* ball = doc.FindNodeByDefName("Balled", nullptr, nullptr, false);
  ASSERT_TRUE(ball);
  // Starts at -1 so that the 0 expected below must have been written by the save.
  int outside = -1;
  ASSERT_TRUE(doc.SaveNodeSubtree((folder / "ball.zvw").c_str(), &outside, ball, 0));
  EXPECT_EQ(outside, 0);

  // A second document without the fixture's scene, so a sphere found in it can only come from the
  // merge.
  CVrmlDoc other;
  other.OnNewDocument();
  responder.Clear();  // what the support models of a test document say
  responder.ExpectDialog(0, [this](CDialog& d) {
    auto& dialog = dynamic_cast<CFileDialog&>(d);
    EXPECT_STREQ(dialog.GetCurrentPath().GetString(), (folder / "*.zvw").c_str());
    // The world files are offered with their thumbnails.
    auto* worlds = dynamic_cast<CImageFileDlg*>(&d);
    ASSERT_NE(worlds, nullptr);
    EXPECT_TRUE(worlds->m_bWorldFiles);
    dialog.SetChosenPath((folder / "ball.zvw").c_str());
    d.PressButton(IDOK);
  });
  EXPECT_TRUE(other.OnFileMerge());
  // The merged content is registered as a new node (the selection history
  // ends with it) and is the ball alone.
  ASSERT_FALSE(other.m_SelectionHistory.IsEmpty());
  // Exports the merged document as text, the easiest way to see which shapes it holds.
  ASSERT_TRUE(other.ExportScene((folder / "merged.x3d").c_str(), 0xA2, nullptr));
  const std::string merged = Read(folder / "merged.x3d");
  EXPECT_TRUE(Has(merged, "<Sphere")) << merged;
  EXPECT_FALSE(Has(merged, "<Box")) << merged;

  // Nothing in an empty file; a missing one is silent; a broken one says so.
  WriteTextFile(folder / "empty.zvw", "");
  EXPECT_EQ(other.MergeWorldFile((folder / "empty.zvw").c_str(), 0), nullptr);
  EXPECT_EQ(other.MergeWorldFile((folder / "missing.zvw").c_str(), 0), nullptr);
  // Checked before the broken file is tried, since that one adds the single message counted below.
  EXPECT_TRUE(responder.MessageBoxes().empty());
  WriteTextFile(folder / "broken.zvw", "this is no world file at all");
  EXPECT_EQ(other.MergeWorldFile((folder / "broken.zvw").c_str(), 0), nullptr);
  ASSERT_EQ(responder.MessageBoxes().size(), 1u);

  // A cancelled dialog merges nothing.
  responder.ExpectDialog(0, [](CDialog& d) { d.PressButton(IDCANCEL); });
  EXPECT_FALSE(other.OnFileMerge());
}

}  // namespace

namespace {

// Checks that constructing the wait window is enough to create and show it, with its caption and
// line filled from the resources, and that new progress text replaces the line in control 1207. It
// has no fixture, so it loads the resources itself, and it destroys the window before the object
// goes out of scope.
TEST(PleaseWaitWindow, ShowsAtOnceWithItsLineAndTakesNewText) {
  LoadShellResources();
  CPleaseWaitDlg window;
  ASSERT_TRUE(window.GetSafeHwnd());
  EXPECT_TRUE(window.IsWindowVisible());
  CString caption, line;
  window.GetWindowText(caption);
  window.GetDlgItemText(1207, line);
  EXPECT_STREQ(caption.GetString(), "Uploading Files");
  EXPECT_STREQ(line.GetString(), "Please wait while your files are uploaded");
  window.SetProgressWindowText("Reading 50%");
  window.GetDlgItemText(1207, line);
  EXPECT_STREQ(line.GetString(), "Reading 50%");
  window.DestroyWindow();
}

}  // namespace
