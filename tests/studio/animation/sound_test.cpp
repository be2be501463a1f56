// Sound behaviours in a simulation: WAV playback through the sound layer
// (OpenAL's null output in the tests), resume positions, volume, the
// extension rule and the release of the buffers at the end.
#include "simulation_fixture.h"
#include "platform/sound/sound_device.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Writes a 16-bit mono PCM file at 8000 samples a second, that is 16000 bytes of data for each
// second. The numbers go out in the machine's byte order, which WAV needs to be little-endian.
void WriteWav(const fs::path& path, int seconds) {
  const std::uint32_t rate = 8000, bytes = rate * 2 * seconds;
  std::ofstream out(path, std::ios::binary);
  auto u32 = [&out](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&out](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  out.write("RIFF", 4);
  // The size counts what follows this field: 36 bytes of remaining header and the samples.
  u32(36 + bytes);
  out.write("WAVEfmt ", 8);
  u32(16);
  u16(1);
  u16(1);
  u32(rate);
  u32(rate * 2);
  u16(2);
  u16(16);
  out.write("data", 4);
  u32(bytes);
  // The inner cast keeps the sign of the sample; the outer one only passes its bits to u16.
  for (std::uint32_t i = 0; i < bytes / 2; ++i) u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(1000 * std::sin(i * 0.1))));
}

class SoundTest : public SimulationTest {
 protected:
  void SetUp() override {
    SimulationTest::SetUp();
    // The first call yields the replaceable function and the second asks it for a device. A skip
    // here still leads to TearDown, with dir_ empty.
    if (!SimulationSoundDevice()()) GTEST_SKIP() << "no sound output";
    // The process number keeps test programs that run at the same time out of each other's files.
    dir_ = fs::temp_directory_path() / ("zorv_sound_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    WriteWav(dir_ / "SOUND.WAV", 2);
    WriteWav(dir_ / "other.wav", 1);
    // Only the name makes this an MP3; the test needs no playable content.
    std::ofstream(dir_ / "music.mp3") << "ID3";
  }
  void TearDown() override {
    SimulationTest::TearDown();
    // With an error code remove_all reports a failure instead of throwing.
    std::error_code error;
    fs::remove_all(dir_, error);
  }
  CSound* AddSound(const fs::path& file, double intensity = 1.0) {
    auto* sound = new CSound;
    sound->m_strDefName = "Noise";
    sound->m_strUrl = file.string().c_str();
    sound->m_dIntensity = intensity;
    Carry(sound, Ground());
    return sound;
  }
  static CSoundBuffer* Buffer(CSound* sound) { return static_cast<CSoundBuffer*>(sound->m_pWavBuffer); }
  fs::path dir_;
};

// The actions are 0 start, 1 stop, 2 resume and 3 toggle. Positions are in bytes, 16000 to the
// second.
TEST_F(SoundTest, StopAndRestartResumeWhereTheSoundStopped) {
  CSound* sound = AddSound(dir_ / "SOUND.WAV", 0.5);
  ASSERT_TRUE(Debug());
  sound->Fire(0, 0, &doc_, nullptr, nullptr, 0, nullptr);  // Start at Begining
  ASSERT_TRUE(Buffer(sound)) << "an upper-case WAV extension plays";
  EXPECT_EQ(sound->m_bPlaying, 1);
  // Volume is in hundredths of a decibel, so -1000 is -10 dB, a gain of about 0.316.
  EXPECT_EQ(Buffer(sound)->GetVolume(), -1000);
  EXPECT_NEAR(SoundVolumeToGain(-1000), std::pow(10.0, -1000 / 2000.0), 1e-6);
  CSoundBuffer* loaded = Buffer(sound);
  ASSERT_TRUE(loaded->SetCurrentPosition(12000));  // as if played 0.75 s
  sound->Fire(1, 0, &doc_, nullptr, nullptr, 0, nullptr);  // Stop
  EXPECT_EQ(sound->m_bPlaying, 0);
  // The sound may play on between setting the position and stopping, so the saved position can
  // only be bounded from below.
  EXPECT_GE(sound->m_nSavedPosition, 12000);
  const std::uint32_t stopped = static_cast<std::uint32_t>(sound->m_nSavedPosition);
  sound->Fire(2, 0, &doc_, nullptr, nullptr, 0, nullptr);  // Restart: resumes
  EXPECT_EQ(Buffer(sound), loaded);  // the same file is not loaded again
  EXPECT_GE(Buffer(sound)->GetCurrentPosition(), stopped);
  // Half a second, 8000 bytes, is allowed for playing on. The same margin lies below 12000, so the
  // check after action 0 shows a real return to the start.
  EXPECT_LT(Buffer(sound)->GetCurrentPosition(), stopped + 8000u);
  sound->Fire(0, 0, &doc_, nullptr, nullptr, 0, nullptr);  // from the beginning while it plays
  EXPECT_LT(Buffer(sound)->GetCurrentPosition(), 8000u);
  // Toggle twice comes back.
  sound->Fire(3, 0, &doc_, nullptr, nullptr, 0, nullptr);
  EXPECT_EQ(sound->m_bPlaying, 0);
  EXPECT_EQ(sound->GetActionName(3, 0), "Toggles On");
  sound->Fire(3, 0, &doc_, nullptr, nullptr, 0, nullptr);
  EXPECT_EQ(sound->m_bPlaying, 1);
  // Another file is loaded anew.
  sound->m_strUrl = (dir_ / "other.wav").string().c_str();
  sound->Fire(0, 0, &doc_, nullptr, nullptr, 0, nullptr);
  EXPECT_NE(sound->m_strLoadedWav.Find("other.wav"), -1);
  ASSERT_TRUE(Buffer(sound));
  // One second is about 16000 bytes and the first file's two seconds about 32000, so the size
  // shows which file is loaded.
  EXPECT_LT(Buffer(sound)->GetSize(), 20000u);
  g_pSceneSimulator->Terminate();
  // The field is read, not the pointer kept in loaded, which is of no use once the buffer is
  // released.
  EXPECT_EQ(sound->m_pWavBuffer, nullptr);  // released with the simulation
  EXPECT_EQ(sound->m_bPlaying, 0);
}

// All three sounds are set to start with the simulation. The first two get no buffer, and neither
// keeps the third from playing.
TEST_F(SoundTest, OnlyWavFilesPlay) {
  CSound* mp3 = AddSound(dir_ / "music.mp3");
  mp3->m_bStartWithSimulation = 1;
  CSound* missing = AddSound(dir_ / "missing.wav");
  missing->m_bStartWithSimulation = 1;
  CSound* autostart = AddSound(dir_ / "other.wav");
  autostart->m_bStartWithSimulation = 1;
  ASSERT_TRUE(QuickPreview());
  EXPECT_EQ(mp3->m_pWavBuffer, nullptr);
  EXPECT_EQ(missing->m_pWavBuffer, nullptr);
  ASSERT_TRUE(Buffer(autostart));
  EXPECT_TRUE(Buffer(autostart)->IsPlaying());
}

}  // namespace
