// Start-up of the application: the command line and its queue, the sweep of
// stale undo files, icon thumbnail names, the help pages of commands and the
// tool-tip setting.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/mfc/cfile.h"
#include "platform/ui/tooltip.h"
#include "platform/ui/winmsg.h"
#include "studio/shell/studio_app.h"
#include "tests/studio/shell/shell_test_support.h"

namespace {

// What one simulated start left behind, copied out of the command info and the application so that
// a later Start can't change it.
struct Started {
  int shellCommand;
  std::string fileName;
  std::vector<std::string> queue;
  int batch;
  int worldFromCommandLine;
};

// Runs the arguments through parsing and preparation as a program's command line. The queue and
// both flags are cleared first, because the application object is shared and would carry over the
// results of the previous start.
Started Start(std::vector<std::string> args) {
  CStudioApp& app = TestApp();
  app.m_commandQueue.RemoveAll();
  app.m_bBatch = 0;
  app.m_bWorldFromCommandLine = 0;
  args.insert(args.begin(), "ZorvStudio20");
  // The pointers lead into the strings of args, so args must not change from here on; that is why
  // the program name goes in first. The closing null is left out of m_argc, which is taken from
  // args.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  app.m_argc = static_cast<int>(args.size());
  app.m_argv = argv.data();
  CCommandLineInfo info;
  app.ParseCommandLine(info);
  app.PrepareCommandLine(info, app.m_argc, app.m_argv);
  Started s{info.m_nShellCommand, info.m_strFileName.GetString(), {}, app.m_bBatch, app.m_bWorldFromCommandLine};
  for (POSITION pos = app.m_commandQueue.GetHeadPosition(); pos;) s.queue.push_back(app.m_commandQueue.GetNext(pos).GetString());
  // argv and its strings are local, so the application must drop its pointers before they go.
  app.m_argc = 0;
  app.m_argv = nullptr;
  return s;
}

TEST(StartupCommandLine, ImportsWeb3DFilesAndOpensWorlds) {
  const std::string cwd = std::filesystem::current_path().string();
  // An import starts with a new document and no file name; the file appears only in the queue,
  // made absolute with the current folder and with its letter case kept.
  Started x3d = Start({"scene.X3D"});
  EXPECT_EQ(x3d.shellCommand, CCommandLineInfo::FileNew);
  EXPECT_EQ(x3d.fileName, "");
  EXPECT_EQ(x3d.queue, std::vector<std::string>{"Import " + cwd + "/scene.X3D"});
  EXPECT_EQ(x3d.batch, 0);

  // A world takes the other way: it is opened directly by name, with nothing queued and the world
  // flag set.
  Started world = Start({"scene.zvw"});
  EXPECT_EQ(world.shellCommand, CCommandLineInfo::FileOpen);
  EXPECT_EQ(world.fileName, cwd + "/scene.zvw");
  EXPECT_TRUE(world.queue.empty());
  EXPECT_EQ(world.worldFromCommandLine, 1);

  // Every name the import reads, compressed ones included, in any case.
  for (const char* name : {"a.wrl", "b.x3dv", "c.KML", "d.kmz", "e.x3dz", "f.x3d.gz", "g.X3DV.GZ", "h.wrz",
                           "i.wrl.gz", "j.x3dvz", "k.xml"}) {
    Started s = Start({name});
    ASSERT_EQ(s.queue.size(), 1u) << name;
    EXPECT_EQ(s.queue[0], "Import " + cwd + "/" + name);
  }
}

TEST(StartupCommandLine, QaQueuesTheRoundTripBesideTheInput) {
  Started s = Start({"-qa", "/w/a.b/scene.wrl"});
  EXPECT_EQ(s.batch, 1);
  EXPECT_EQ(s.shellCommand, CCommandLineInfo::FileNew);
  // The output name comes from the input's: the dot in "scene.wrl" becomes "_io_", giving
  // "scene_io_wrl", while the dot in the folder "a.b" stays. The world is saved before the import
  // and again after both exports. "Exit " takes no argument but keeps the blank after the command
  // word.
  const std::vector<std::string> expected = {
      "Save /w/a.b/scene_io_wrl.zvw",    "Import /w/a.b/scene.wrl", "Export /w/a.b/scene_io_wrl.x3d",
      "Export /w/a.b/scene_io_wrl.x3dv", "Save /w/a.b/scene_io_wrl.zvw", "Exit "};
  EXPECT_EQ(s.queue, expected);

  // Compressed names: each dot of the name becomes "_io_".
  Started compressed = Start({"-qa", "/w/n.x3d.gz"});
  // The size is asserted first so that the indexing below stays within the queue.
  ASSERT_EQ(compressed.queue.size(), 6u);
  EXPECT_EQ(compressed.queue[2], "Export /w/n_io_x3d_io_gz.x3d");
  EXPECT_EQ(Start({"-qa", "/w/n.wrz"}).queue[3], "Export /w/n_io_wrz.x3dv");

  // The flag must come first and be written exactly so.
  const std::string cwd = std::filesystem::current_path().string();
  // In second place or in capitals the flag has no effect and leaves no queue entry, yet the file
  // beside it is still imported.
  Started second = Start({"scene.x3d", "-qa"});
  EXPECT_EQ(second.batch, 0);
  EXPECT_EQ(second.queue, std::vector<std::string>{"Import " + cwd + "/scene.x3d"});
  Started upper = Start({"-QA", "scene.x3d"});
  EXPECT_EQ(upper.batch, 0);
  EXPECT_EQ(upper.queue, std::vector<std::string>{"Import " + cwd + "/scene.x3d"});
  // A relative file of the start folder.
  Started relative = Start({"-qa", "in.x3d"});
  ASSERT_EQ(relative.queue.size(), 6u);
  EXPECT_EQ(relative.queue[0], "Save " + cwd + "/in_io_x3d.zvw");
}

TEST(StartupUndoSweep, DeletesStaleSnapshotsOfStudiosThatEnded) {
  ScratchFolder folder;
  auto touch = [&](const std::string& name) { WriteTextFile(folder / name, "x"); };
  // A process that has ended, and one that runs (this test).
  const pid_t child = fork();
  // _exit ends the child without running the test program's own exit handlers. waitpid then reaps
  // it; until that is done its process number would still count as in use.
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  // The file name carries the process number between "s" and "p", which lets the sweep tell
  // whether the owner still runs.
  const std::string ended = "s" + std::to_string(child) + "p123X0.und";
  const std::string running = "s" + std::to_string(getppid()) + "p77X1.und";
  auto fill = [&] {
    touch(ended);
    touch(running);
    touch("s4711X2.und");  // an older name without a process
    touch("other.und");
    std::filesystem::create_directory(folder / "s_folder.und");
  };
  fill();
  const long now = 2000000000L;
  // The second argument decides whether the sweep runs at all: 0 deletes nothing, exactly 86400
  // seconds before now is still too recent, and one second more is enough. The 2 are the ended
  // process's file and the one without a process number. The folder stays although its name begins
  // with "s" and ends in ".und".
  EXPECT_EQ(CStudioApp::DeleteStaleUndoFiles(folder.path().c_str(), 0, now), 0);
  EXPECT_EQ(CStudioApp::DeleteStaleUndoFiles(folder.path().c_str(), now - 86400, now), 0);
  EXPECT_EQ(CStudioApp::DeleteStaleUndoFiles(folder.path().c_str(), now - 86401, now), 2);
  EXPECT_FALSE(std::filesystem::exists(folder / ended));
  EXPECT_FALSE(std::filesystem::exists(folder / "s4711X2.und"));
  EXPECT_TRUE(std::filesystem::exists(folder / running));
  EXPECT_TRUE(std::filesystem::exists(folder / "other.und"));
  EXPECT_TRUE(std::filesystem::is_directory(folder / "s_folder.und"));
}

TEST(StartupServices, IconThumbnailNamesAndHelpPages) {
  CStudioApp& app = TestApp();
  const std::string path = app.GetIconThumbnailPath("My Box.1").GetString();
  // The name is put in lower case and its special characters become letters: the blank turns into
  // "g" and the dot into "u", so "My Box.1" gives "mygboxu1". The underscore below becomes "r".
  EXPECT_EQ(std::filesystem::path(path).filename().string(), "mygboxu1_42x42.jpg");
  EXPECT_EQ(std::filesystem::path(app.GetIconThumbnailPath("a_b").GetString()).filename().string(), "arb_42x42.jpg");

  for (unsigned id : {33160u, 33161u, 33162u}) EXPECT_STREQ(CStudioApp::HelpPageOfCommand(id), "BooleanOperationsEditCmd.htm");
  EXPECT_STREQ(CStudioApp::HelpPageOfCommand(32771), "ZoomAllViewCmd.htm");
  EXPECT_STREQ(CStudioApp::HelpPageOfCommand(33169), "ZoomAllViewCmd.htm");
  EXPECT_STREQ(CStudioApp::HelpPageOfCommand(59393), "showStatusBar.htm");
  EXPECT_EQ(CStudioApp::HelpPageOfCommand(12345), nullptr);
  // The help context is the command number with 0x10000 added; it must lead to the same page as
  // the bare 33161 above.
  app.WinHelp(0x10000u | 33161u, 1);
  EXPECT_EQ(std::string(app.m_strLastHelpPage.GetString()), "BooleanOperationsEditCmd.htm");
  // A command without a page also clears the name left by the call before.
  app.WinHelp(12345, 1);
  EXPECT_EQ(std::string(app.m_strLastHelpPage.GetString()), "");
  app.WinHelp(33160, 3);  // not a context request: the default page
  EXPECT_EQ(std::string(app.m_strLastHelpPage.GetString()), "");
  // Only the step of one is checked, since the shared application may have handed out numbers
  // already.
  const int view = app.NextViewNumber();
  EXPECT_EQ(app.NextViewNumber(), view + 1);
}

// The staged tree carries the feedback sound that start-up names: a PCM
// wave file.
TEST(StartupServices, TheStagedTreeShipsThePopSound) {
  std::FILE* in = std::fopen(ZORV_STAGE_DIR "/stf/pop.wav", "rb");
  ASSERT_NE(in, nullptr);
  // 22 bytes reach just past the two-byte format tag at offset 20, whose low byte comes first.
  // Bytes 4 to 7 hold the size and are not compared.
  unsigned char head[22] = {};
  const size_t got = std::fread(head, 1, sizeof head, in);
  std::fclose(in);
  ASSERT_EQ(got, sizeof head);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(head), 4), "RIFF");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(head) + 8, 8), "WAVEfmt ");
  EXPECT_EQ(head[20], 1);  // PCM
}

}  // namespace

TEST(StartupServices, TheToolTipSettingDecidesWhetherPagesShowTips) {
  CStudioApp& app = TestApp();
  // The setting belongs to the shared application object, so it is put back at the end.
  const int saved = app.m_bToolTips;
  app.m_bToolTips = 1;
  CWnd page, nameField;
  CToolTipCtrl tips;
  ASSERT_TRUE(tips.Create(&page));
  ASSERT_TRUE(tips.AddTool(&nameField, "Node Name"));
  // The desktop asks for a tip after the page has pre-translated the move.
  auto tipShown = [&] {
    // Run again after each switch on the same control, so the setting must take effect without the
    // tips being created anew.
    MSG msg{};
    msg.message = WM_MOUSEMOVE;
    RelayToolTipMessage(&tips, &msg);
    return CString(tips.TipFor(&nameField, POINT{1, 1}));
  };
  auto checked = [&] {
    // Asks as a menu does before it opens: the update handler writes the check mark into the state
    // object.
    CCmdUI state;
    state.m_nID = 33176;
    app.OnCmdMsg(33176, CN_UPDATE_COMMAND_UI, &state, nullptr);
    return state.m_nCheck;
  };
  EXPECT_EQ(tipShown(), CString("Node Name"));
  EXPECT_EQ(checked(), 1);
  // Help > Enable Tool Tips turns them off, and on again.
  app.OnCmdMsg(33176, CN_COMMAND, nullptr, nullptr);
  // One command switches both ways, so sending it a second time brings the tip back.
  EXPECT_EQ(app.m_bToolTips, 0);
  EXPECT_EQ(checked(), 0);
  EXPECT_TRUE(tipShown().IsEmpty());
  app.OnCmdMsg(33176, CN_COMMAND, nullptr, nullptr);
  EXPECT_EQ(tipShown(), CString("Node Name"));
  app.m_bToolTips = saved;
}

