// The studio as studio_drive runs it (offscreen, scratch settings): the
// standard and saved layouts and the default layout, a world's arrangement
// and grids through a save and reopen, Close of the intro world, World
// Info, the dependent-file report and the grid dialog's checks.
#include <algorithm>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/converters/common/conv_process.h"

namespace fs = std::filesystem;

namespace {

using Fields = std::vector<std::string>;

// One dump file, already split into lines and tab-separated fields. Field 0 names the kind of the
// line, so the values start at index 1; the lookups below go by that kind.
struct Dump {
  std::vector<Fields> lines;
  // The lines of a kind, in order.
  std::vector<Fields> All(const std::string& kind) const {
    std::vector<Fields> out;
    for (const Fields& f : lines)
      if (!f.empty() && f[0] == kind) out.push_back(f);
    return out;
  }
  // Gives an empty list when no line has the kind, so comparing the result with expected fields
  // fails the test instead of reading past the end.
  Fields One(const std::string& kind) const {
    std::vector<Fields> all = All(kind);
    return all.empty() ? Fields() : all.front();
  }
  // The field index counts the kind as 0. A missing line or too short a line gives -1, which the
  // expected values here never use, so an absent value can't pass for a real one. The number is
  // read with stoi, which throws on text that doesn't start with a number.
  int Int(const std::string& kind, size_t field) const {
    Fields f = One(kind);
    return f.size() > field ? std::stoi(f[field]) : -1;
  }
  // The name of a node is the fourth field of its line. Shorter lines are skipped; this matters
  // because splitting drops an empty field at the end of a line.
  bool HasNode(const std::string& def) const {
    for (const Fields& f : All("node"))
      if (f.size() > 3 && f[3] == def) return true;
    return false;
  }
};

// What one run of the driver left behind. The step results are read from out, such as the "dialog"
// and "box" lines, while err carries the message of a failed step.
struct DriveResult {
  int exitCode = -1;
  std::string out, err;
};

// Gives a test its own scratch directory, which holds its input files, its dumps and the settings.
// Several Drive calls in one test are separate processes that share this directory, and this is
// how the tests check what survives a restart.
class StudioDrive : public ::testing::Test {
 protected:
  // The process id and the test name together keep parallel runs apart. The directory is removed
  // before it is created because an earlier process with the same id may have left one, and old
  // settings or dumps would then change the result.
  void SetUp() override {
    scratch_ = fs::temp_directory_path() /
               ("zorv-drive-test-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(scratch_);
    fs::create_directories(scratch_);
  }
  // The error_code overload doesn't throw, so a directory that can't be removed doesn't fail a
  // test that has already finished.
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(scratch_, ec);
  }
  // One run of the driver with the steps, sharing the test's settings file.
  DriveResult Drive(const std::vector<std::string>& steps) {
    // The window size is fixed ahead of the steps so that frame positions are comparable between
    // the dumps of a test.
    std::vector<std::string> args = {"--size", "1000x800"};
    args.insert(args.end(), steps.begin(), steps.end());
    // The offscreen platform lets Qt run without a display. The settings file and HOME both lie in
    // the scratch directory, so a run neither reads nor changes the user's own settings, and a
    // second run finds what the first one stored.
    const std::vector<std::string> environment = {"QT_QPA_PLATFORM=offscreen",
                                                  "ZORV_SETTINGS_FILE=" + (scratch_ / "settings.ini").string(),
                                                  "HOME=" + scratch_.string()};
    const conv_test::ProcessResult r = conv_test::Execute(ZORV_STUDIO_DRIVE, args, scratch_, true, 120, environment);
    // The ASSERT macros return without a value and can't be used in a function that returns a
    // result, so a timeout is recorded here and the caller goes on.
    EXPECT_FALSE(r.timedOut);
    return {r.exitCode, r.out, r.err};
  }
  // Reads a dump that a step wrote under a bare name such as "side.txt". A missing file reads as
  // no lines, which fails the test under the file's name but still returns an empty Dump, so
  // callers check sizes before they index.
  Dump Read(const std::string& name) {
    Dump dump;
    std::ifstream in(scratch_ / name);
    for (std::string line; std::getline(in, line);) {
      Fields f;
      std::istringstream fields(line);
      for (std::string s; std::getline(fields, s, '\t');) f.push_back(s);
      dump.lines.push_back(f);
    }
    EXPECT_FALSE(dump.lines.empty()) << name;
    return dump;
  }
  std::string Path(const std::string& name) const { return (scratch_ / name).string(); }
  // Binary mode writes the text byte for byte. The stream closes on return, so a Drive call that
  // follows sees the complete file.
  void Write(const std::string& name, const std::string& text) {
    std::ofstream out(scratch_ / name, std::ios::binary);
    out << text;
  }
  fs::path scratch_;
};

// The frame rectangles of the views: x, y, w, h.
std::vector<std::vector<int>> Frames(const Dump& d) {
  // In a view line field 1 is the view's index and field 2 its type, so the rectangle starts at
  // field 3. The order of the dump is kept, and the tests rely on it when they compare frames by
  // position.
  std::vector<std::vector<int>> frames;
  for (const Fields& f : d.All("view"))
    frames.push_back({std::stoi(f[3]), std::stoi(f[4]), std::stoi(f[5]), std::stoi(f[6])});
  return frames;
}

// The width the views share: the client's, less the property sheet docked
// at its right (which leaves the views at least a third).
int ViewsWidth(const Dump& d) {
  // The width of the sheet isn't known to the tests, so the shared width is taken from the
  // rightmost edge. Frames at x 0 and 350, both 350 wide, give 700. Without view lines the result
  // is 0, which the lower bound rejects for a normal client width.
  int right = 0;
  for (const auto& f : Frames(d)) right = std::max(right, f[0] + f[2]);
  const int cw = d.Int("client", 1);
  EXPECT_LE(right, cw);
  EXPECT_GE(right, cw / 3);
  return right;
}

// The spacings stay text and keep the order of the grid lines, so the index of the active view
// picks its own spacing from the list.
std::vector<std::string> GridSpacings(const Dump& d) {
  std::vector<std::string> out;
  for (const Fields& f : d.All("grid")) out.push_back(f[2]);
  return out;
}

// In the steps an "answer" stands before the command that opens its dialog, because it is stored
// and used when that dialog appears. In dialog 295 the value 1237 ends up in field 2 of the grid
// lines and 1238 in field 3.
TEST_F(StudioDrive, SavedLayoutsAndStandardLayouts) {
  // The active view (the last of four) gets grid spacing 5 and keeps it
  // through "Side and Front"; Ctrl+Shift+F7 saves the arrangement, Four
  // Views and a new spacing change it, Shift+F7 brings it back with the
  // views' own set-ups; a never-saved slot gives four views.
  const DriveResult run = Drive({"answer", "295", "1237=5", "menu", "View>Grid Settings...", "menu",
                         "View>Standard Layouts>Side and Front", "dump", "side.txt", "key", "Ctrl+Shift+F7", "menu",
                         "View>Standard Layouts>Four Views", "answer", "295", "1237=7", "cmd", "33142", "dump",
                         "four.txt", "key", "Shift+F7", "dump", "recalled.txt", "menu", "View>Layouts>Recall Layout# 9",
                         "dump", "empty.txt"});
  // Fatal on purpose: after a failed run the dumps may not exist, and the checks below would only
  // report follow-up errors. The driver's own message is shown instead.
  ASSERT_EQ(run.exitCode, 0) << run.err;

  const Dump side = Read("side.txt");
  const int cw = ViewsWidth(side), ch = side.Int("client", 2);
  // Guards the halves computed below; with a width near zero the frame comparisons would say
  // nothing.
  ASSERT_GT(cw, 100);
  const auto frames = Frames(side);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0], (std::vector<int>{0, 0, cw / 2, ch}));
  // The second view takes what the integer division leaves over, so the two meet without a gap: a
  // width of 701 splits into 350 and 351.
  EXPECT_EQ(frames[1], (std::vector<int>{cw / 2, 0, cw - cw / 2, ch}));
  // Field 1 is the layout number, 2 for two views side by side, and field 4 tells whether the GUI
  // windows are shown. The fields are compared as text, so the split must be printed exactly as
  // 0.5.
  EXPECT_EQ(side.One("layout"), (Fields{"layout", "2", "0.5", "0.5", "1", "1"}));
  // The active view stayed: it is the one with spacing 5.
  EXPECT_EQ(GridSpacings(side)[static_cast<size_t>(side.Int("active", 1))], "5");

  const Dump four = Read("four.txt");
  EXPECT_EQ(Frames(four).size(), 4u);
  EXPECT_EQ(four.Int("layout", 1), 3);

  const Dump recalled = Read("recalled.txt");
  EXPECT_EQ(recalled.Int("layout", 1), 2);
  ASSERT_EQ(Frames(recalled).size(), 2u);
  // The client and the sheet have the same size as in the first dump, so its width still gives the
  // expected split.
  EXPECT_EQ(Frames(recalled)[1][0], cw / 2);
  // The two saved set-ups came back, the spacing 7 of later is gone.
  EXPECT_EQ(GridSpacings(recalled), GridSpacings(side));

  // Slot 9 was never saved: four views split in the middle, GUI windows
  // shown, each view keeping its set-up.
  const Dump empty = Read("empty.txt");
  EXPECT_EQ(empty.One("layout"), (Fields{"layout", "3", "0.5", "0.5", "1", "1"}));
  ASSERT_EQ(Frames(empty).size(), 4u);
  for (const auto& f : Frames(empty)) EXPECT_EQ(f[2], cw / 2);
}

TEST_F(StudioDrive, WorldKeepsItsArrangementAndGridsAndNewWorldsTakeTheDefault) {
  // The name has two dots so that the title check can tell a cut at the first dot ("a") from one
  // at the last ("a.b").
  const std::string world = Path("a.b.zvw");
  DriveResult run = Drive({"menu", "View>Standard Layouts>Top and Front", "answer", "295", "1237=3", "1238=4", "cmd", "33142",
                   "file", world, "menu", "File>Save As...", "dump", "saved.txt"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const Dump saved = Read("saved.txt");
  // The title base stops at the first dot.
  EXPECT_EQ(saved.One("document"), (Fields{"document", "a", world, "0"}));

  // A new process opens the world, so the arrangement can't come from memory. The "new" step then
  // shows that the opened world's two views don't carry over to the next world.
  run = Drive({"open", world, "dump", "open.txt", "new", "dump", "new.txt"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const Dump opened = Read("open.txt");
  const int cw = ViewsWidth(opened), ch = opened.Int("client", 2);
  const auto frames = Frames(opened);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0], (std::vector<int>{0, 0, cw, ch / 2}));
  EXPECT_EQ(frames[1], (std::vector<int>{0, ch / 2, cw, ch - ch / 2}));
  // Compares whole grid lines, so both values set in the dialog must survive for all the views,
  // not just for the active one.
  EXPECT_EQ(opened.All("grid"), saved.All("grid"));
  const Dump fresh = Read("new.txt");
  EXPECT_EQ(fresh.Int("layout", 1), 3);
  EXPECT_EQ(Frames(fresh).size(), 4u);
}

TEST_F(StudioDrive, DefaultLayoutIsSavedAndReset) {
  // The "new" step in the same run shows that the saved default applies at once, without a
  // restart.
  DriveResult run = Drive({"menu", "View>Standard Layouts>Side and Front", "menu", "View>Layouts>Save Layout As Default", "new",
                   "dump", "default.txt"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(Read("default.txt").Int("layout", 1), 2);
  // Written beside the settings, never into the installation.
  EXPECT_TRUE(fs::exists(scratch_ / "defaultLayout2.lyo"));
  // The next start's new world takes it as well; after the reset, four views.
  run = Drive({"new", "dump", "later.txt", "menu", "View>Layouts>Reset Original Layout", "new", "dump", "reset.txt"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(Frames(Read("later.txt")).size(), 2u);
  const Dump reset = Read("reset.txt");
  EXPECT_EQ(reset.One("layout"), (Fields{"layout", "3", "0.5", "0.5", "1", "1"}));
  EXPECT_EQ(Frames(reset).size(), 4u);
}

TEST_F(StudioDrive, ClosingTheIntroWorldStartsAnEmptyOneAndClosingAnotherDoesNot) {
  // The first Close removes the intro world and leaves an untitled one in its place; the second
  // Close removes that one and nothing follows it.
  const DriveResult run = Drive({"dump", "intro.txt", "menu", "File>Close", "dump", "after.txt", "menu", "File>Close", "dump",
                         "none.txt"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  ASSERT_TRUE(Read("intro.txt").HasNode("ZorvLogo"));
  const Dump after = Read("after.txt");
  EXPECT_FALSE(after.HasNode("ZorvLogo"));
  EXPECT_TRUE(after.HasNode("GROUND"));
  EXPECT_EQ(after.One("document"), (Fields{"document", "Untitled", "-", "0"}));
  // Read fails on an empty dump, so this passes only when the dump was written and has lines, but
  // none for a document.
  EXPECT_TRUE(Read("none.txt").All("document").empty());
}

// The Create > Advanced commands set their tool modes; Refresh External
// Content re-reads an inlined world that changed on disk, and every view
// shows the new content.
TEST_F(StudioDrive, AdvancedCreationModesAndRefreshedInlineContent) {
  // The first content hides in the sphere; the second stands beside it.
  Write("small.wrl", "#VRML V2.0 utf8\nShape { geometry Box { size 0.05 0.05 0.05 } }\n");
  // The box is 0.1 wide and centred at x 0.2, so it spans 0.15 to 0.25 and clears the sphere of
  // radius 0.1. The corners of the small box lie about 0.043 from the centre, well inside the
  // sphere, so the swap must change the picture.
  Write("large.wrl",
        "#VRML V2.0 utf8\nTransform { translation 0.2 0 0 children Shape {\n"
        "  appearance Appearance { material Material { diffuseColor 1 0 0 } } geometry Box { size 0.1 0.1 0.1 } } }\n");
  // The inlined file is a copy because the "copy" step overwrites it during the run. The order of
  // the steps counts: first picture, copy, refresh, second picture.
  fs::copy_file(scratch_ / "small.wrl", scratch_ / "inner.wrl");
  Write("world.wrl", "#VRML V2.0 utf8\nShape { geometry Sphere { radius 0.1 } }\nDEF In Inline { url \"inner.wrl\" }\n");
  DriveResult r = Drive({"open", Path("world.wrl"), "shot", Path("before.png"), "copy", Path("large.wrl"),
                         Path("inner.wrl"), "menu", "File>Refresh External Content", "shot", Path("after.png"), "menu",
                         "Create>Advanced>Create Script", "dump", Path("script.txt"), "menu",
                         "Create>Advanced>Create USE", "dump", Path("use.txt")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Read("script.txt").Int("tool", 1), 46);
  EXPECT_EQ(Read("use.txt").Int("tool", 1), 55);
  // The stream iterator doesn't skip white space, so the result holds the exact bytes; a file that
  // can't be opened gives an empty string.
  auto bytes = [&](const char* name) {
    std::ifstream in(scratch_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string before = bytes("before.png"), after = bytes("after.png");
  // A missing first picture would read as empty and differ from the second one without proving
  // anything.
  ASSERT_FALSE(before.empty());
  EXPECT_NE(before, after);
}

TEST_F(StudioDrive, WorldInfoIsKeptWithoutTheModifiedMarkAndExported) {
  const std::string out = Path("out.x3d");
  // Closing the intro world first puts the info into a plain untitled world, whose modified mark
  // starts at 0.
  const DriveResult run = Drive({"menu", "File>Close", "answer", "278", "1153=Harbour", "1164=Two piers", "cmd", "33011",
                         "dump", "info.txt", "queue", "Export " + out});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // A dialog is logged with its number, its title and its result, where 1 means it was accepted.
  // This proves that the answer reached the dialog.
  EXPECT_NE(run.out.find("dialog 278 World Info 1"), std::string::npos) << run.out;
  // A missing document line would give -1, so the 0 comes from a real mark.
  EXPECT_EQ(Read("info.txt").Int("document", 3), 0);
  std::ifstream in(out);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("Harbour"), std::string::npos);
  EXPECT_NE(text.str().find("Two piers"), std::string::npos);
}

TEST_F(StudioDrive, DependentFileReportOfAnUnsavedWorld) {
  // The report looks at whether a file exists, not at its content, so plain text will do for a
  // picture. The files sky.jpg and bell.wav are left out on purpose to get the "Missing" lines.
  Write("wood.png", "not really a picture");
  Write("in.wrl", "#VRML V2.0 utf8\n");
  Write("scene.wrl",
        "#VRML V2.0 utf8\n"
        "Shape { appearance Appearance { texture ImageTexture { url \"wood.png\" } } geometry Box {} }\n"
        "Background { frontUrl \"sky.jpg\" }\n"
        "Sound { source AudioClip { url \"bell.wav#start\" } }\n"
        "Inline { url \"in.wrl\" }\n");
  const DriveResult run = Drive({"open", Path("scene.wrl"), "cmd", "33014", "dump", "report.txt"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // Field 1 of a window line is its title and field 2 its text. Line breaks in the text are
  // written as a backslash and an n, which keeps the dump at one line per window; hence the
  // doubled backslashes in the strings below.
  const std::vector<Fields> windows = Read("report.txt").All("window");
  ASSERT_EQ(windows.size(), 1u) << run.err;
  EXPECT_EQ(windows[0][1], "World Data");
  const std::string& text = windows[0][2];
  const std::string begin = "   The following is a list of the \\n   files referenced in Untitled\\n\\n";
  EXPECT_EQ(text.substr(0, begin.size()), begin) << text;
  // The three positions check the order of the sections. A missing heading gives npos, the largest
  // value, so a lost audio heading passes the first comparison but fails the second.
  const size_t textures = text.find("\\nTexture Files:\\n"), audio = text.find("\\nAudio Files:\\n"),
               inlines = text.find("\\nInline Files:\\n");
  ASSERT_NE(textures, std::string::npos) << text;
  EXPECT_LT(textures, audio);
  EXPECT_LT(audio, inlines);
  // The scene uses no external prototypes, so their section must be left out altogether, not shown
  // empty.
  EXPECT_EQ(text.find("ExternProto Files"), std::string::npos);
  EXPECT_NE(text.find("   wood.png:    File is Found\\n"), std::string::npos) << text;
  EXPECT_NE(text.find("sky.jpg:    File is Missing\\n"), std::string::npos) << text;
  // The world names "bell.wav#start"; the report drops the part from the # on and looks for the
  // file itself.
  EXPECT_NE(text.find("   bell.wav:    File is Missing\\n"), std::string::npos) << text;
  EXPECT_NE(text.find("   in.wrl:    File is Found\\n"), std::string::npos) << text;
}

TEST_F(StudioDrive, GridSettingsChecksAndApplyToAllViews) {
  const DriveResult run = Drive({"answer", "295", "1237=-2", "menu", "View>Grid Settings...", "dump", "abs.txt", "answer", "295",
                         "1238=0", "cmd", "33142", "answer", "295", "1238=11", "cmd", "33142", "dump", "refused.txt",
                         "answer", "295", "1237=4", "1238=5", "cmd", "33409", "dump", "all.txt"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const Dump abs = Read("abs.txt");
  const size_t active = static_cast<size_t>(abs.Int("active", 1));
  // The dialog was given -2, and the sign is dropped instead of the value being refused.
  EXPECT_EQ(GridSpacings(abs)[active], "2");
  // Both refusals show the range message and change nothing.
  size_t boxes = 0;
  // Counts the messages by searching on from one character past the last hit, which keeps the same
  // hit from being found again. The values 0 and 11 lie just outside the range on either side, so
  // two are expected.
  for (size_t at = run.out.find("box Please enter an integer between 1 and 10."); at != std::string::npos;
       at = run.out.find("box Please enter", at + 1))
    ++boxes;
  EXPECT_EQ(boxes, 2u) << run.out;
  // Whole lines are compared, so a refused value must leave no trace in any view.
  EXPECT_EQ(Read("refused.txt").All("grid"), abs.All("grid"));
  // The grid bar's command presets "Apply to all Views".
  for (const Fields& g : Read("all.txt").All("grid")) {
    EXPECT_EQ(g[2], "4");
    EXPECT_EQ(g[3], "5");
  }
}

TEST_F(StudioDrive, DroppedWorldsNodeIsSelectedByItsName) {
  Write("drop.wrl", "#VRML V2.0 utf8\nDEF BOXY Transform { children Shape { geometry Box {} } }\n");
  // The step selects by the DEF name in the dropped file. Dropping changes the world, so its
  // modified mark is expected to be 1 below.
  const DriveResult run = Drive({"drop", Path("drop.wrl"), "select", "BOXY", "dump", "selected.txt"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const Dump selected = Read("selected.txt");
  EXPECT_EQ(selected.One("current"), (Fields{"current", "BOXY"}));
  EXPECT_TRUE(selected.HasNode("BOXY"));
  EXPECT_EQ(selected.Int("document", 3), 1);
}

TEST_F(StudioDrive, ShowGuiWindowsAndTheMovieFileDialog) {
  // Hiding the GUI windows closes the tree and keeps the views; showing
  // them brings the tree back. The movie command asks for its file, then
  // for the recording's parameters (cancelled here: nothing is recorded);
  // a cancelled file dialog does nothing either.
  const DriveResult run = Drive({"cmd", "33545", "dump", "hidden.txt", "key", "Ctrl+F11", "dump", "shown.txt", "file",
                                 Path("movie.gif"), "menu", "File>Generate AVI / Animated GIF...", "cmd", "32999",
                                 "cmd", "32822", "dump", "after.txt"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const Dump hidden = Read("hidden.txt"), shown = Read("shown.txt");
  EXPECT_EQ(hidden.Int("tree", 1), 0);
  EXPECT_EQ(hidden.Int("layout", 4), 0);
  EXPECT_EQ(Frames(hidden).size(), 4u);
  EXPECT_EQ(shown.Int("tree", 1), 1);
  EXPECT_EQ(shown.Int("layout", 4), 1);
  // The result 1 is an accepted dialog and 2 a cancelled one; the file dialogs have number 0 and
  // an empty title, hence the two spaces. The single "file" step serves the first file dialog, so
  // the later one finds no answer and is cancelled. The lines are matched as one string, which
  // also checks that nothing comes between them.
  EXPECT_NE(run.out.find("dialog 0  1\ndialog 273 Animated GIF Parameters 2\ndialog 0  2\n"), std::string::npos)
      << run.out;
  EXPECT_FALSE(fs::exists(scratch_ / "movie.gif"));
  EXPECT_EQ(Read("after.txt").Int("document", 3), 0);
}

TEST_F(StudioDrive, StepFailuresEndTheRunWithStatusThree) {
  struct Case {
    std::vector<std::string> steps;
    std::string message;
  };
  // One case for a menu path, one for a node name and one for a queued command line; all three
  // must name the failing step in the error output.
  const Case cases[] = {
      {{"menu", "View>No Such Item"}, "no menu item View>No Such Item"},
      {{"select", "NOBODY"}, "no node NOBODY"},
      {{"queue", "Import /nonexistent/none.wrl"}, "the line failed: Import /nonexistent/none.wrl"},
  };
  for (const Case& c : cases) {
    const DriveResult run = Drive(c.steps);
    // Not fatal, so a failing case doesn't hide the ones after it.
    EXPECT_EQ(run.exitCode, 3) << c.message;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
}

}  // namespace

namespace {

TEST_F(StudioDrive, TheSelectedNodesTextGoesToTheClipboardAndAnUnreachableServerIsTold) {
  // The second node is there so that copying the whole world instead of the selected node would be
  // noticed by its Sphere.
  Write("drop.wrl",
        "#VRML V2.0 utf8\nDEF BOXY Transform { children Shape { geometry Box {} } }\n"
        "DEF BALLY Transform { children Shape { geometry Sphere {} } }\n");
  const DriveResult run = Drive({"drop", Path("drop.wrl"), "select", "BOXY", "key", "Ctrl+F4", "dump", "clip.txt",
                                 "sheet", "1200=127.0.0.1:1", "press=12324", "press=12325", "menu",
                                 "Publish>Publish To Web..."});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const Dump clip = Read("clip.txt");
  const Fields text = clip.One("clipboard");
  // One returns an empty list when the dump has no clipboard line, so the size must be settled
  // before the text is indexed.
  ASSERT_EQ(text.size(), 2u);
  EXPECT_NE(text[1].find("Box"), std::string::npos) << text[1];
  EXPECT_EQ(text[1].find("Sphere"), std::string::npos) << text[1];
  EXPECT_EQ(clip.One("current"), (Fields{"current", "BOXY"}));
  EXPECT_NE(run.out.find("box Could Not Establish Internet Connection.\\nAre you online?"), std::string::npos) << run.out;
  // The failed connection must end the command, so this dialog must not open after the message.
  EXPECT_EQ(run.out.find("dialog 341"), std::string::npos) << run.out;
}

}  // namespace

// Stands outside the unnamed namespace but can still use the fixture and the helpers, because
// their names are visible throughout this source file.
TEST_F(StudioDrive, EditCrossSectionOpensOneSquareEditorWindowOnTheExtrusion) {
  Write("prism.wrl",
        "#VRML V2.0 utf8\nDEF Prism Transform { children Shape { geometry Extrusion {\n"
        "  crossSection [ -1 -1, 1 -1, 1 1, -1 1, -1 -1 ] spine [ 0 0 0, 0 1 0 ] } } }\n");
  // The command a second time closes the editor again.
  const DriveResult run = Drive({"open", Path("prism.wrl"), "select", "Prism", "cmd", "32917", "dump", "open.txt",
                                 "cmd", "32917", "dump", "closed.txt"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const Dump open = Read("open.txt");
  // The index starts at -1, which no view has, and is taken from the view's own line, so the later
  // check can prove that the editor is the active window.
  int editors = 0, editorIndex = -1;
  for (const Fields& f : open.All("view"))
    if (f[2] == "xsect") {
      ++editors;
      editorIndex = std::stoi(f[1]);
      // Fields 5 and 6 are the width and the height of the frame.
      EXPECT_EQ(f[5], f[6]) << "a square frame";
    }
  EXPECT_EQ(editors, 1);
  EXPECT_EQ(open.Int("active", 1), editorIndex);
  // Opening the editor makes it active but must leave the node selection as it was.
  EXPECT_EQ(open.One("current"), (Fields{"current", "Prism"}));
  for (const Fields& f : Read("closed.txt").All("view")) EXPECT_NE(f[2], "xsect");
}
