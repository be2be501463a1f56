// The movie texture renderer over real (test-made) movie files: sizes and
// resampling, cued frames on seeks, looping, unconnected files and the
// copy paths' busy rules.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "movie_clips.h"
#include "studio/scene/movie_texture_renderer.h"
#include "studio/scene/rgb_image.h"
#include "studio/scene/texture_images.h"

namespace {

// All tests write into one folder that is not emptied between them, so each test uses file names
// of its own, and no test may create "absent.avi".
class MovieTexture : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = std::getenv("TEST_TMPDIR");
    m_dir = std::filesystem::path(tmp ? tmp : "/tmp") / "movie_texture";
    std::filesystem::create_directories(m_dir);
  }
  // A failed write is recorded but does not end the test here: ASSERT_TRUE cannot be used in a
  // function that returns a value.
  std::string Clip(const char* name, int width, int height, int fps, int frames) {
    const std::string path = (m_dir / name).string();
    EXPECT_TRUE(WriteTestClip(path, width, height, fps, frames));
    return path;
  }
  std::filesystem::path m_dir;
};

// Red comes first, and row 0 is the bottom of the picture. Where the renderer may be copying at
// the same time, the caller holds FrameLock while it reads the texel.
const BYTE* Texel(const RGBImageRec& image, int x, int y) {
  return image.m_pData + (static_cast<std::size_t>(y) * image.m_nWidth + x) * 3;
}

TEST_F(MovieTexture, LoaderMakesAPowerOfTwoRecordWithTheFirstFrame) {
  RGBImageRec* image = LoadMovieFrame(Clip("sizes.avi", 320, 240, 10, 10).c_str());
  ASSERT_NE(image, nullptr);
  ASSERT_NE(image->m_pMovie, nullptr);
  EXPECT_EQ(image->m_bMovie, 1);
  // Each side grows to the next power of two, 320 to 512 and 240 to 256, which gives the steps 320
  // / 512 = 0.625 and 240 / 256 = 0.9375 used below.
  EXPECT_EQ(image->m_nWidth, 512);
  EXPECT_EQ(image->m_nHeight, 256);
  EXPECT_EQ(image->m_nSourceWidth, 320);
  EXPECT_EQ(image->m_nSourceHeight, 240);
  EXPECT_EQ(image->m_pMovie->GetImage(), image);
  EXPECT_TRUE(image->m_pMovie->IsFrameReady());
  // 1 means that the pixels still wait for their upload; drawing sets it to 0.
  EXPECT_EQ(image->m_nDrawState, 1);
  // Column 511 reads source column trunc(511 x 0.625) = 319; the record's
  // rows go bottom-up: its row 0 is the picture's last row (239), row 255
  // reads trunc(255 x 0.9375) = 239 rows up, the top row.
  EXPECT_EQ(Texel(*image, 511, 0)[0], 319 % 256);
  EXPECT_EQ(Texel(*image, 511, 0)[2], 239);
  EXPECT_EQ(Texel(*image, 0, 255)[2], 0);
  EXPECT_EQ(Texel(*image, 100, 128)[0], 62);   // trunc(100 x 0.625)
  EXPECT_EQ(Texel(*image, 100, 128)[2], 119);  // 239 - trunc(128 x 0.9375)
  EXPECT_EQ(Texel(*image, 5, 5)[1], 0);        // frame 0
  delete image;
}

TEST_F(MovieTexture, SeeksCueTheFrameAtTheirTimeOnce) {
  // Ten frames at 10 per second: frame k starts at k / 10 s and has green 10 k, so one texel tells
  // which frame was copied.
  CMovieTextureRenderer movie(Clip("seek.avi", 64, 48, 10, 10).c_str());
  ASSERT_TRUE(movie.IsConnected());
  EXPECT_NEAR(movie.GetDuration(), 1.0, 0.05);
  RGBImageRec image;
  image.m_nWidth = movie.GetTexWidth();
  image.m_nHeight = movie.GetTexHeight();
  image.m_pData = new BYTE[static_cast<std::size_t>(image.m_nWidth) * image.m_nHeight * 3]();
  movie.SetImage(&image);

  // A seek cues the first frame that starts at or after its time; past the
  // last one, the last.
  struct Step {
    double t;
    bool fraction;
    int green;  // 10 x the frame shown
  };
  // 0.55 s lies between frame 5 (0.5 s) and frame 6 (0.6 s), so frame 6 is cued. The fractions 1.5
  // and -1 lie outside 0 to 1 and end at the last and the first frame. Each step expects another
  // green than the one before it, so a seek that did nothing would show.
  const Step steps[] = {{0.55, false, 60}, {0.0, false, 0}, {1.5, true, 90}, {-1, true, 0}, {0.3, false, 30}};
  for (const Step& s : steps) {
    if (s.fraction)
      movie.SeekMovieToFraction(s.t, nullptr);
    else
      movie.SeekMovieToTime(s.t, nullptr);
    // The wait comes before the lock: the copy that ends it needs the same lock.
    ASSERT_TRUE(movie.WaitForFrame(3000)) << s.t;
    std::lock_guard<std::mutex> guard(movie.FrameLock());
    EXPECT_EQ(Texel(image, 3, 3)[1], s.green) << "seek " << s.t << (s.fraction ? " (fraction)" : "");
  }
  // Within 0.0005 s of the last seek nothing is cued again.
  const auto before = movie.GetFramesCopied();
  // 0.3004 is 0.0004 s from the last seek to 0.3, just inside the limit.
  movie.SeekMovieToTime(0.3004, nullptr);
  // Long enough for a wrongly cued frame to arrive and be counted.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(movie.GetFramesCopied(), before);
  EXPECT_TRUE(movie.IsFrameReady());
  // The record is declared after the movie and so is destroyed first; detaching it keeps the
  // renderer from holding a pointer to a dead record. The other tests with a local record end the
  // same way.
  movie.SetImage(nullptr);
}

TEST_F(MovieTexture, ALoopingMovieRewindsWhenItCompletes) {
  for (const BOOL loop : {TRUE, FALSE}) {
    CMovieTextureRenderer movie(Clip("loop.avi", 32, 16, 20, 8).c_str());  // 0.4 s
    ASSERT_TRUE(movie.IsConnected());
    RGBImageRec image;
    image.m_nWidth = 32;
    image.m_nHeight = 16;
    image.m_pData = new BYTE[32 * 16 * 3]();
    movie.SetImage(&image);
    // The arguments are run, restart from the beginning, and loop.
    movie.Play(TRUE, TRUE, loop);
    EXPECT_TRUE(movie.IsRunning());
    // 1.3 s is a little over three passes of 0.4 s. A single pass has 8 frames, so more than 12
    // copies need a rewind, while the bound still leaves room for frames lost on a slow machine.
    // Without looping, one copy beyond the 8 is allowed.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1300);
    while (std::chrono::steady_clock::now() < until) {
      movie.PollEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Three passes with looping, one without.
    if (loop)
      EXPECT_GT(movie.GetFramesCopied(), 12u);
    else
      EXPECT_LE(movie.GetFramesCopied(), 9u);
    movie.Play(FALSE, FALSE, FALSE);
    EXPECT_FALSE(movie.IsRunning());
    movie.SetImage(nullptr);
  }
}

TEST_F(MovieTexture, StopKeepsThePlaceAndRunResumesThere) {
  // Twenty frames reach green 190 at most, so the value never wraps and a greater green is a later
  // frame. The stop after 0.8 s falls well inside the clip.
  CMovieTextureRenderer movie(Clip("resume.avi", 16, 16, 10, 20).c_str());  // 2 s
  ASSERT_TRUE(movie.IsConnected());
  RGBImageRec image;
  image.m_nWidth = image.m_nHeight = 16;
  image.m_pData = new BYTE[16 * 16 * 3]();
  movie.SetImage(&image);
  movie.Play(TRUE, TRUE, FALSE);
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  movie.Play(FALSE, FALSE, FALSE);
  EXPECT_FALSE(movie.IsRunning());
  // Gives a copy that was under way at the stop time to finish before the texel is read.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  int stoppedAt = 0;
  {
    std::lock_guard<std::mutex> guard(movie.FrameLock());
    stoppedAt = Texel(image, 1, 1)[1];
  }
  // Frame 4 is enough, half of what 0.8 s should reach, so that a slow start does not fail the
  // test.
  EXPECT_GE(stoppedAt, 40);  // about frame 8
  // Running again without restart goes on from there, not from the start.
  const auto before = movie.GetFramesCopied();
  movie.Play(TRUE, FALSE, FALSE);
  ASSERT_TRUE(movie.IsRunning());
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(3000);
  while (movie.GetFramesCopied() == before && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  {
    // A restart would copy frame 0 with green 0, below the 40 or more seen at the stop.
    std::lock_guard<std::mutex> guard(movie.FrameLock());
    EXPECT_GE(Texel(image, 1, 1)[1], stoppedAt);
  }
  movie.Play(FALSE, FALSE, FALSE);
  movie.SetImage(nullptr);
}

TEST_F(MovieTexture, FilesWithoutAPictureStayUnconnected) {
  const std::string sound = (m_dir / "sound.wav").string();
  ASSERT_TRUE(WriteSoundOnlyFile(sound));
  const std::string junk = (m_dir / "junk.avi").string();
  {
    std::FILE* f = std::fopen(junk.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("RIFF not really a movie", f);
    std::fclose(f);
  }
  // Three different causes: a well-formed file with sound only, a file that has nothing of a movie
  // but its first four letters, and a path where no file exists. The renderer must take seeks and
  // Play in that state and do nothing.
  for (const std::string& path : {sound, junk, (m_dir / "absent.avi").string()}) {
    CMovieTextureRenderer movie(path.c_str());
    EXPECT_FALSE(movie.IsConnected()) << path;
    EXPECT_EQ(movie.GetDuration(), 0.0);
    movie.SeekMovieToTime(0.5, nullptr);  // nothing to seek
    movie.Play(TRUE, TRUE, TRUE);
    EXPECT_FALSE(movie.IsRunning());
    EXPECT_EQ(LoadMovieFrame(path.c_str()), nullptr) << path;
    RGBImageRec* slot = nullptr;
    EXPECT_FALSE(LoadTextureImage(path.c_str(), slot, FALSE, TRUE)) << path;
    ReleaseCachedImages(nullptr);
  }
}

TEST_F(MovieTexture, TruncatedClipsLoadWhatTheyHold) {
  const std::string whole = Clip("whole.avi", 64, 48, 10, 10);
  const auto size = std::filesystem::file_size(whole);
  // One frame is 64 x 48 x 3 = 9216 bytes, so 5% of the file, under 5000 bytes of some 92000,
  // cannot hold even the first one; the other cuts keep several.
  for (const double part : {0.05, 0.5, 0.9}) {
    const std::string cut = (m_dir / "cut.avi").string();
    // Each round cuts a new copy of the whole clip. Resizing the previous cut instead would fill
    // it up with zeros, as the parts grow from round to round.
    std::filesystem::copy_file(whole, cut, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::resize_file(cut, static_cast<std::uintmax_t>(size * part));
    std::unique_ptr<RGBImageRec> image(LoadMovieFrame(cut.c_str()));
    if (!image) continue;  // not enough left to find a picture
    ASSERT_NE(image->m_pMovie, nullptr);
    EXPECT_EQ(image->m_nWidth, 64) << part;
    // The end of the clip is where the data is missing. Nothing is checked after this: the seek,
    // the looping run and the poll only have to return without a crash.
    image->m_pMovie->SeekMovieToFraction(1.0, nullptr);
    image->m_pMovie->Play(TRUE, TRUE, TRUE);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    image->m_pMovie->PollEvents();
  }
}

TEST_F(MovieTexture, ARunningFrameIsDroppedWhileThePixelsAreRead) {
  CMovieTextureRenderer movie(Clip("busy.avi", 8, 8, 10, 2).c_str());
  ASSERT_TRUE(movie.IsConnected());
  // With no record set yet no frame is ready, and a limit of 0 ms returns at once.
  ASSERT_TRUE(movie.WaitForFrame(0) == FALSE);
  RGBImageRec image;
  image.m_nWidth = image.m_nHeight = 8;
  image.m_pData = new BYTE[8 * 8 * 3]();
  movie.SetImage(&image);
  unsigned char frame[8 * 8 * 3];
  // The clip's own bytes stay at 10 or below and the record starts at 0, so a 200 in the record
  // can only come from this buffer.
  for (auto& b : frame) b = 200;
  {
    // The user-interface thread holds the pixels: the rendering path does
    // not wait for it.
    std::lock_guard<std::mutex> guard(movie.FrameLock());
    const auto start = std::chrono::steady_clock::now();
    // With FALSE as its last argument the copy gives up when the lock is taken, and the record
    // keeps its old pixels.
    EXPECT_EQ(movie.CopyFrame(frame, 3, FALSE), E_FAIL);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
    EXPECT_EQ(image.m_pData[0], 0);
  }
  // The same call succeeds once the lock is free, so it was the lock that made it fail.
  EXPECT_EQ(movie.CopyFrame(frame, 3, FALSE), S_OK);
  EXPECT_EQ(image.m_pData[0], 200);
  // Without a record nothing is copied, and that is no failure.
  movie.SetImage(nullptr);
  EXPECT_EQ(movie.CopyFrame(frame, 3, TRUE), S_OK);
}

}  // namespace
