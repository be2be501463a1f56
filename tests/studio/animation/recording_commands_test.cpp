// Recording to AVI and animated GIF (the parameter dialog answered by the
// test responder, frames from a stand-in reader), snapshots, the browser
// commands and the status line.
#include "simulation_fixture.h"
#include "platform/mfc/cmdtarget.h"
#include "platform/ui/test_responder.h"
#include "platform/ui/cdialog.h"
#include "platform/ui/dialog_template.h"
#include "studio/animation/simulation_dialogs.h"
#include "tests/converters/common/conv_process.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A file that can't be opened gives an empty string, which is why callers check the size before
// reading at fixed offsets.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
// Builds a little-endian value from the highest byte down: 28 00 00 00 gives 40. The cast keeps
// bytes above 127 from being sign-extended over the others. The caller must ensure that four bytes
// exist at the offset.
std::uint32_t U32(const std::string& s, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(s[at + i]);
  return v;
}
std::uint32_t U16(const std::string& s, std::size_t at) {
  return static_cast<unsigned char>(s[at]) | static_cast<unsigned char>(s[at + 1]) << 8;
}
// The search moves on by one byte after a match, so overlapping matches count as well.
std::size_t Count(const std::string& s, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

// What ffprobe makes of the file's first stream ("codec,width,height,rate,
// frames"), or empty when ffprobe is not installed.
std::string Probe(const fs::path& file) {
  const std::string ffprobe = "/usr/bin/ffprobe";
  // Callers skip their comparison on an empty result, so the tests also run on machines without
  // the tool.
  if (!fs::exists(ffprobe)) return "";
  conv_test::ProcessResult r = conv_test::Execute(
      ffprobe,
      {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
       "stream=codec_name,width,height,r_frame_rate,nb_read_frames", "-of", "csv=p=0", file.string()},
      file.parent_path(), true, 60);
  // A failed run returns a non-empty text, so it fails the caller's comparison instead of being
  // skipped like a missing tool.
  return r.exitCode == 0 ? r.out : "error: " + r.err;
}

// The frame reader is a replaceable function shared by the simulators. This fixture puts in one
// that needs no rendered window and notes the simulation time of each read.
class RecordingTest : public SimulationTest {
 protected:
  void SetUp() override {
    SimulationTest::SetUp();
    std::string errors;
    ASSERT_TRUE(AfxLoadDialogTemplates(ZORV_SOURCE_DIR "/studio/res/stf/animation.dlg", &errors));
    ASSERT_TRUE(errors.empty()) << errors;
    // The process id keeps test processes running side by side out of each other's files.
    dir_ = fs::temp_directory_path() / ("zorv_recording_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    savedReader_ = CSceneSimulator::FrameReader();
    // A frame whose colour follows the simulation time.
    CSceneSimulator::FrameReader() = [this](CSceneSimulator* sim, int w, int h, unsigned char* out) {
      ++reads_;
      // At 250 ms the first byte is 25 and the following ones count up from there, wrapping at
      // 256, so frames at nearby times differ.
      for (int i = 0; i < w * h * 3; ++i) out[i] = static_cast<unsigned char>((sim->m_nCurrentTime / 10 + i) & 0xFF);
      times_.push_back(sim->m_nCurrentTime);
      return readable_;
    };
  }
  void TearDown() override {
    // The installed reader captures this fixture, so it has to be replaced before the fixture goes
    // away.
    CSceneSimulator::FrameReader() = savedReader_;
    SimulationTest::TearDown();
    fs::remove_all(dir_);
  }
  // Answers the parameter dialog with the given texts (empty: as shown),
  // then presses the button.
  static void Answer(CTestResponder& responder, const char* fps, const char* length, const char* width,
                     const char* height, const char* factor, int button, bool transparent = false) {
    // The handler runs later, when the dialog opens, and holds copies of the pointers, not of the
    // texts. The texts must therefore live until then, as string literals do.
    responder.ExpectDialog(273, [=](CDialog& dlg) {
      const std::pair<int, const char*> fields[] = {{1157, fps}, {1155, length}, {1158, width}, {1159, height},
                                                    {1172, factor}};
      for (const auto& [id, text] : fields)
        if (*text) dlg.SetDlgItemText(id, text);
      if (transparent) static_cast<CButton*>(dlg.GetDlgItem(1170))->SetCheck(1);
      // The button comes last because the dialog takes its values from the fields when it is
      // pressed.
      dlg.PressButton(button);
    });
  }
  // The constructor itself runs the parameter dialog, so the answer must be queued before this
  // call. A cancelled dialog or a refused extension sets m_bFailedToOpen and comes back as null.
  // On success the simulation goes on until it ends itself, which RunToEnd drives.
  CSceneSimulator* Record(const fs::path& path) {
    auto* sim = new CSceneSimulator(&doc_, CSceneSimulator::kStepped, path.string().c_str(), 0, nullptr, nullptr,
                                    0.0, false);
    if (sim->m_bFailedToOpen) {
      delete sim;
      return nullptr;
    }
    return sim;
  }
  // Idles until the simulation ends itself (at most the limit).
  int RunToEnd(int limit = 10000) {
    int calls = 0;
    // The global is read again on each pass because OnIdle clears it at the end. The limit stops a
    // simulation that would not finish from hanging the test; the caller then finds the global
    // still set.
    while (g_pSceneSimulator && calls < limit) {
      g_pSceneSimulator->OnIdle();
      ++calls;
    }
    return calls;
  }

  fs::path dir_;
  int reads_ = 0;
  bool readable_ = true;
  std::vector<int> times_;
  std::function<bool(CSceneSimulator*, int, int, unsigned char*)> savedReader_;
};

TEST_F(RecordingTest, AnAviHoldsEveryFrameAtTheScaledRate) {
  // Sizes are rounded up to a multiple of 4, so 37 x 201 becomes 40 x 204. The file's rate is fps
  // times factor, 10 * 2 = 20, while the frame count leaves the factor out: 10 fps for 1 s is 10
  // frames. The step is 1000 / fps milliseconds. In the last row the rate 1 * 0.5 is below one and
  // is raised to 1.
  struct Case {
    const char *fps, *length, *width, *height, *factor;
    std::uint32_t frames, w, h, rate;
    int stepMs;
  } cases[] = {
      {"4", "10", "200", "200", "1", 40, 200, 200, 4, 250},  // the defaults
      {"10", "1", "37", "201", "2", 10, 40, 204, 20, 100},
      {"0", "0.05", "64", "48", "0.5", 0, 64, 48, 1, 1000},  // 1 fps, 0.1 s: truncate(0.6) frames; rate raised to 1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fps);
    // The capital extension checks that the format is chosen without regard to case. Each row
    // writes the same file again.
    const fs::path file = dir_ / "movie.AVI";
    CTestResponder responder;
    Answer(responder, c.fps, c.length, c.width, c.height, c.factor, IDOK);
    // Times left from the row before would make a false step between the two runs.
    times_.clear();
    CSceneSimulator* sim = Record(file);
    ASSERT_TRUE(sim);
    EXPECT_EQ(sim->m_nRecording, 1);
    // The output is not opened along with the simulator, so at this point there is nothing to
    // write to yet.
    EXPECT_FALSE(sim->IsOutputOpen());
    RunToEnd();
    EXPECT_EQ(g_pSceneSimulator, nullptr);
    EXPECT_EQ(SimulationActive, 0);
    const std::string avi = ReadAll(file);
    // The header fields below are read at fixed offsets up to byte 187, and this check keeps those
    // reads inside the string.
    ASSERT_GT(avi.size(), 300u);
    EXPECT_EQ(avi.substr(0, 4), "RIFF");
    // A RIFF size leaves out the tag and the size field themselves, which are 8 bytes together.
    EXPECT_EQ(U32(avi, 4), avi.size() - 8);
    // The stream header's data begins at byte 108: 12 bytes of RIFF header, 12 of list header, 64
    // of main header with its tag and size, 12 of inner list header, and 8 for the chunk's own tag
    // and size.
    EXPECT_EQ(avi.substr(108, 4), "vids");
    EXPECT_EQ(U32(avi, 128), 1u);       // scale
    EXPECT_EQ(U32(avi, 132), c.rate);   // rate
    const std::uint32_t frames = std::max<std::uint32_t>(c.frames, 1);  // the first step is always captured
    EXPECT_EQ(U32(avi, 140), frames);   // stream length
    EXPECT_EQ(U32(avi, 48), frames);    // total frames
    EXPECT_EQ(U32(avi, 64), c.w);
    EXPECT_EQ(U32(avi, 68), c.h);
    EXPECT_EQ(U16(avi, 186), 24u);      // bits a pixel
    EXPECT_NE(avi.find("Zorv Studio generated avi file"), std::string::npos);
    EXPECT_EQ(Count(avi, "00db"), frames * 2);  // chunks and their index entries
    if (const std::string probe = Probe(file); !probe.empty()) {
      EXPECT_EQ(probe, "rawvideo," + std::to_string(c.w) + "," + std::to_string(c.h) + "," + std::to_string(c.rate) +
                           "/1," + std::to_string(frames) + "\n");
    }
    // The scene is stepped by 1 / fps whatever the time factor.
    for (std::size_t i = 1; i < times_.size(); ++i) EXPECT_EQ(times_[i] - times_[i - 1], c.stepMs);
  }
}

// GIF delays count in hundredths of a second, so 4 frames a second wait 25. Two seconds at that
// rate make 8 frames, each with its own graphic control block.
TEST_F(RecordingTest, AGifAtFourFramesASecondWaitsAQuarterSecondInEveryFrame) {
  const fs::path file = dir_ / "movie.gif";
  CTestResponder responder;
  Answer(responder, "4", "2", "48", "40", "1", IDOK, true);
  CSceneSimulator* sim = Record(file);
  ASSERT_TRUE(sim);
  // AVI and GIF share dialog 273, and the caption tells which one was asked for.
  EXPECT_EQ(responder.Dialogs().at(0).caption, "Animated GIF Parameters");
  EXPECT_EQ(sim->m_nRecording, 2);
  RunToEnd();
  EXPECT_EQ(g_pSceneSimulator, nullptr);
  const std::string gif = ReadAll(file);
  ASSERT_GT(gif.size(), 13u);
  EXPECT_EQ(gif.substr(0, 6), "GIF89a");
  EXPECT_EQ(U16(gif, 6), 48u);
  EXPECT_EQ(U16(gif, 8), 40u);
  std::size_t blocks = 0;
  for (std::size_t at = gif.find("\x21\xF9\x04"); at != std::string::npos; at = gif.find("\x21\xF9\x04", at + 1)) {
    // The delay follows the three marker bytes and one byte of flags, hence offset 4.
    EXPECT_EQ(U16(gif, at + 4), 25u);
    ++blocks;
  }
  EXPECT_EQ(blocks, 8u);
  if (const std::string probe = Probe(file); !probe.empty()) {
    // The comparison stops after codec and size and leaves the reported rate and frame count open.
    EXPECT_EQ(probe.substr(0, 10), "gif,48,40,") << probe;
  }
}

TEST_F(RecordingTest, CancelStartsNothingAndChangesNothing) {
  // The dialog is given a factor of 3 before Cancel, so a value stored too early would show up as
  // a change from 1.5.
  doc_.m_dAnimationTimeFactor = 1.5;
  const fs::path file = dir_ / "movie.avi";
  {
    // The inner scope ends the responder before the last attempt, which has no dialog answer
    // queued.
    CTestResponder responder;
    Answer(responder, "10", "", "", "", "3", IDCANCEL);
    EXPECT_EQ(Record(file), nullptr);
  }
  EXPECT_EQ(g_pSceneSimulator, nullptr);
  EXPECT_EQ(SimulationActive, 0);
  EXPECT_EQ(doc_.m_dAnimationTimeFactor, 1.5);
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(reads_, 0);
  // Neither does an extension that is not a movie's.
  EXPECT_EQ(Record(dir_ / "movie.mov"), nullptr);
}

TEST_F(RecordingTest, ThePreviewPlaysOnTheRealClockThenAsksAgain) {
  std::int64_t now = 5000;
  // The clock is a variable of the test, so time passes only where the test adds to it.
  CSceneSimulator::RealClock() = [&now] { return now; };
  const fs::path file = dir_ / "movie.avi";
  CTestResponder responder;
  // Button 1196 starts a preview in place of a recording, seen as m_nRecording 3. The second
  // answer is for the dialog that returns when the preview is over.
  Answer(responder, "4", "1", "40", "40", "1", 1196);  // Show Preview
  Answer(responder, "", "", "", "", "", IDCANCEL);      // then nothing more
  CSceneSimulator* sim = Record(file);
  ASSERT_TRUE(sim);
  EXPECT_EQ(sim->m_nRecording, 3);
  EXPECT_EQ(sim->GetStatusText(false).Left(24), "Preview of Animated AVI.");
  // At 600 ms the preview is still inside its length of one second, so the dialog must not have
  // come back yet.
  now += 600;
  sim->OnIdle();
  EXPECT_EQ(g_pSceneSimulator, sim);
  EXPECT_EQ(responder.Dialogs().size(), 1u);
  // The clock now stands 1200 ms after the start. By the second idle the dialog has returned and
  // been cancelled, which ends the simulation with no frame read and no file made.
  now += 600;  // past the length
  sim->OnIdle();
  sim->OnIdle();
  EXPECT_EQ(responder.Dialogs().size(), 2u);
  EXPECT_EQ(g_pSceneSimulator, nullptr);
  EXPECT_EQ(reads_, 0);
  EXPECT_FALSE(fs::exists(file));
}

TEST_F(RecordingTest, TheAviSizeEstimateMatchesTheParameters) {
  // Forty frames of 200 * 200 * 3 bytes are 4,800,000 bytes or 4687.5 KB. That reads 4.7 with 1000
  // KB to a Meg; dividing by 1024 again would read 4.6. One frame of 100 x 100 is 30000 / 1024 =
  // 29.3 KB.
  EXPECT_EQ(CCreateAviDlg::SizeText(4, 10, 200, 200), "Approximate File Size:    4.7 Meg");
  EXPECT_EQ(CCreateAviDlg::SizeText(1, 1, 100, 100), "Approximate File Size:   29.3 KB");
}

TEST_F(RecordingTest, SnapshotsChooseTheirFormatByTheLastThreeCharacters) {
  CSceneSimulator* sim = Debug();
  ASSERT_TRUE(sim);
  const int w = 8, h = 4;
  std::vector<unsigned char> pixels(w * h * 3, 0);
  pixels[3] = 1;  // one nearly black pixel stays opaque
  for (int i = 6; i < 12; ++i) pixels[i] = 200;
  // The last name has no dot and is still written as a JPEG, since just the last three letters
  // count. Their case does not matter. An unknown ending is refused and must leave no file.
  const char* names[] = {"a.JPG", "b.png", "c.Gif", "d.bmp", "e.tif", "fjpg"};
  const bool written[] = {true, true, true, true, false, true};
  CTestResponder responder;
  // Dialog 296 is queued for two of the six snapshots, with 1240 ticked both times.
  for (int i = 0; i < 2; ++i)
    responder.ExpectDialog(296, [](CDialog& dlg) {
      static_cast<CButton*>(dlg.GetDlgItem(1240))->SetCheck(1);
      dlg.PressButton(IDOK);
    });
  for (int i = 0; i < 6; ++i) {
    const fs::path file = dir_ / names[i];
    EXPECT_EQ(sim->WriteSnapshotFile(file.string().c_str(), pixels.data(), w, h), written[i]) << names[i];
    EXPECT_EQ(fs::exists(file), written[i]) << names[i];
  }
  EXPECT_EQ(ReadAll(dir_ / "d.bmp").substr(0, 2), "BM");
}

// ---------------------------------------------------------------- commands

constexpr UINT kCommands[] = {32938, 32939, 32940, 32941, 32942, 32943, 32954, 32966, 32965, 33015, 32961,
                              32960, 32962, 32963, 33000, 33166, 32976, 32977, 32978, 32979, 32984, 32964};

TEST_F(RecordingTest, WithoutASimulationEveryBrowserCommandIsHarmless) {
  // A command that creates a node without a simulation would change this count.
  const int children = static_cast<int>(Ground()->m_Children.GetCount());
  for (UINT id : kCommands) {
    doc_.OnSimulationCommand(id);
    CCmdUI ui;
    ui.m_nID = id;
    doc_.OnUpdateSimulationCommand(&ui);
    EXPECT_EQ(ui.m_nCheck, 0) << id;
  }
  EXPECT_EQ(g_pSceneSimulator, nullptr);
  EXPECT_EQ(Ground()->m_Children.GetCount(), children);
}

TEST_F(RecordingTest, CommandStatesFollowTheRunningMode) {
  // A new CCmdUI for each query keeps the enabled and checked state of an earlier command out of
  // the answer.
  auto state = [this](UINT id) {
    CCmdUI ui;
    ui.m_nID = id;
    doc_.OnUpdateSimulationCommand(&ui);
    return ui;
  };
  CSceneSimulator* sim = QuickPreview();
  ASSERT_TRUE(sim);
  for (UINT id : {32976u, 32977u, 32978u, 32979u}) EXPECT_FALSE(state(id).m_bEnabled) << id;
  // The update handler already disables the command, but the command handler must refuse it as
  // well, since it can be reached without the menu.
  doc_.OnSimulationCommand(32978);  // Pause does nothing on the real clock
  EXPECT_EQ(sim->m_nMode, CSceneSimulator::kRealClock);
  sim->Terminate();
  sim = Debug();
  ASSERT_TRUE(sim);
  // A debug simulation starts paused, so Run is offered and Pause is not. After Run the two change
  // places, and 32977 becomes disabled.
  EXPECT_TRUE(state(32976).m_bEnabled);
  EXPECT_FALSE(state(32978).m_bEnabled);
  doc_.OnSimulationCommand(32976);  // Run
  EXPECT_TRUE(state(32978).m_bEnabled);
  EXPECT_FALSE(state(32977).m_bEnabled);
  doc_.OnSimulationCommand(32942);  // Fast
  EXPECT_EQ(state(32942).m_nCheck, 1);
  // The speeds exclude one another, so choosing Fast clears the mark on this one.
  EXPECT_EQ(state(32941).m_nCheck, 0);
  doc_.OnSimulationCommand(33015);  // Examine
  EXPECT_EQ(sim->m_nDragMode, 3);
  EXPECT_EQ(state(33015).m_nCheck, 1);
  doc_.OnSimulationCommand(32964);  // Terminate
  EXPECT_EQ(g_pSceneSimulator, nullptr);
}

TEST_F(RecordingTest, CreateViewpointNodeTwiceGivesTwoNamesAtTheCamera) {
  CSceneSimulator* sim = Debug();
  ASSERT_TRUE(sim);
  // Elements 9 to 11 of the camera matrix are its position. Moving x by 3 gives the new viewpoints
  // a position that the test can tell from the origin.
  sim->m_UserOffset[9] = 3;
  sim->BeginNavigationDrag(0, 0, 0, false);
  sim->StepOnce();
  CGroup* first = doc_.CreateViewpointAtCamera();
  CGroup* second = doc_.CreateViewpointAtCamera();
  ASSERT_TRUE(first && second);
  const CString a = first->m_pLinkedNode->m_strDefName, b = second->m_pLinkedNode->m_strDefName;
  // The common part of the names is 19 characters long, so whatever tells them apart comes after
  // it.
  EXPECT_EQ(a.Left(19), "Generated_Viewpoint");
  EXPECT_EQ(b.Left(19), "Generated_Viewpoint");
  EXPECT_NE(a, b);
  EXPECT_NEAR(first->m_Translation[0], sim->m_Camera[9], 1e-9);
  EXPECT_NEAR(first->m_Translation[2], sim->m_Camera[11], 1e-9);
  // Creating a viewpoint also selects it, so the later of the two is current.
  EXPECT_EQ(doc_.m_pCurrentNode, second->m_pLinkedNode);
}

TEST_F(RecordingTest, TheStatusLineLeavesOutARateOfZero) {
  CSceneSimulator* sim = Debug();
  ASSERT_TRUE(sim);
  // The fields are set by hand without a step, so the texts depend on these values alone.
  sim->m_dElapsed = 1.5;
  sim->m_dFramesPerSecond = 0;
  EXPECT_EQ(sim->GetStatusText(false), "Drag to Walk: Shift to Slide, CTRL to Look: Time =      1.500");
  sim->m_dFramesPerSecond = 12.5;
  EXPECT_EQ(sim->GetStatusText(false),
            "Drag to Walk: Shift to Slide, CTRL to Look: Time =      1.500: Rate =    12.50 Frames per Sec");
  // Passing true leaves the rate out even though it is 12.5 here.
  EXPECT_EQ(sim->GetStatusText(true), "Drag to Walk: Shift to Slide, CTRL to Look: Time =      1.500");
}

}  // namespace
