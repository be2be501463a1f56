// The zorvplayer program with sound and movies: OpenAL's wave-file writer
// stands in for the sound device, and the frames are read from the PNG the
// program writes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/host/application.h"
#include "engine/render/kvo_texture_data.h"
#include "tests/player/run_player.h"

namespace {

// The folder is made on the first call and shared by the tests of this process, so each test uses
// file names of its own. An unset or empty TEST_TMPDIR means /tmp, and a failed mkdtemp falls back
// to /tmp itself.
std::string Dir()
{
    static const std::string dir = [] {
        const char* tmp = std::getenv("TEST_TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zorv-player-media-XXXXXX";
        return std::string(mkdtemp(pattern.data()) ? pattern : "/tmp");
    }();
    return dir;
}

void Write(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// Gives the n lowest bytes of v, low byte first, whatever the host's byte order: Le(22050, 4) is
// 22 56 00 00 in hex.
std::string Le(std::uint32_t v, int n)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += static_cast<char>(v >> (8 * i));
    return s;
}

// Half a second of a 440 Hz tone, mono 16-bit at 22,050 samples a second.
std::string ToneWave()
{
    // n is 11025 samples, which makes 22050 bytes of sound data.
    const int rate = 22050, n = rate / 2;
    std::string pcm;
    for (int i = 0; i < n; ++i)
        pcm += Le(static_cast<std::uint16_t>(static_cast<std::int16_t>(12000 * std::sin(2 * M_PI * 440.0 * i / rate))), 2);
    // The RIFF size is the data plus the 36 header bytes that follow the size field, here 22086.
    // The format fields are 16 bytes long: PCM, one channel, the rate, 44100 bytes a second, 2
    // bytes a frame, 16 bits.
    return "RIFF" + Le(36 + static_cast<std::uint32_t>(pcm.size()), 4) + "WAVEfmt " + Le(16, 4) + Le(1, 2) + Le(1, 2) +
           Le(rate, 4) + Le(rate * 2, 4) + Le(2, 2) + Le(16, 2) + "data" + Le(static_cast<std::uint32_t>(pcm.size()), 4) +
           pcm;
}

// The tone's isActive enables a TimeSensor that turns the box from red to
// green.
std::string ToneWorld(const std::string& url)
{
    // Both interpolator keys are green, so the box turns green at any fraction and the test does
    // not depend on when the frame is taken. The timer starts disabled, so the box stays red
    // unless the clip becomes active. The black diffuse colour leaves the emissive colour alone to
    // decide the pixel.
    return "#VRML V2.0 utf8\n"
           "DEF T TimeSensor { enabled FALSE loop TRUE cycleInterval 1 }\n"
           "DEF CI ColorInterpolator { key [0 1] keyValue [0 1 0, 0 1 0] }\n"
           "Shape { appearance Appearance { material DEF M Material { diffuseColor 0 0 0 emissiveColor 1 0 0 } }\n"
           "  geometry Box { size 4 4 4 } }\n"
           "Sound { source DEF A AudioClip { url \"" + url + "\" loop TRUE } }\n"
           "ROUTE A.isActive TO T.set_enabled\n"
           "ROUTE T.fraction_changed TO CI.set_fraction\n"
           "ROUTE CI.value_changed TO M.set_emissiveColor\n";
}

// The centre pixel of a PNG as 0xRRGGBB, or -1.
long CentrePixel(const std::string& png)
{
    cApplication app(nullptr, nullptr);
    CKvoTextureData* data = CKvoTextureData::LoadTextureData(&app, png.c_str(), eKvoTextureDataPng);
    if (!data || !data->GetPixelData())
        return -1;
    const int bpp = data->BytesPerPixel();
    // Skips half the rows and then half a row: in a 64x48 frame that is pixel 24 * 64 + 32 = 1568,
    // scaled by the bytes per pixel.
    const unsigned char* p =
        data->GetPixelData() + (static_cast<std::size_t>(data->GetHeight() / 2) * data->GetWidth() + data->GetWidth() / 2) * bpp;
    return static_cast<long>(p[0]) << 16 | static_cast<long>(p[1]) << 8 | p[2];
}

// The left channel of what OpenAL's wave writer wrote, from the first
// sound on: 32-bit float or 16-bit samples.
std::vector<float> WrittenSound(const std::string& path, int* rate)
{
    std::ifstream in(path, std::ios::binary);
    const std::string d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> out;
    int channels = 0, bits = 0;
    // Starts behind "RIFF", the size and "WAVE", 12 bytes in all; i then stands at a chunk's
    // four-letter name, with its size 4 bytes on and its body 8 bytes on.
    for (std::size_t i = 12; i + 8 <= d.size();) {
        std::uint32_t size = 0;
        std::memcpy(&size, &d[i + 4], 4);
        // Within the chunk the channels are at offset 10, the rate at 12 and the bits at 22, so 24
        // bytes must be there. memcpy is used because these offsets need not be aligned.
        if (d.compare(i, 4, "fmt ") == 0 && i + 24 <= d.size()) {
            std::uint16_t c = 0, b = 0;
            std::uint32_t r = 0;
            std::memcpy(&c, &d[i + 10], 2);
            std::memcpy(&r, &d[i + 12], 4);
            std::memcpy(&b, &d[i + 22], 2);
            channels = c;
            bits = b;
            *rate = static_cast<int>(r);
        }
        // Samples can be cut into frames only once the format is known, so a data chunk ahead of
        // it is passed over.
        if (d.compare(i, 4, "data") == 0 && channels > 0) {
            // Bytes for one sample of every channel: two channels of 32 bits make 8. Stepping by
            // this much stays on the first channel.
            const std::size_t frame = static_cast<std::size_t>(channels) * bits / 8;
            for (std::size_t k = i + 8; k + frame <= d.size(); k += frame) {
                float v = 0;
                if (bits == 32) {
                    std::memcpy(&v, &d[k], 4);
                } else {
                    std::int16_t s = 0;
                    std::memcpy(&s, &d[k], 2);
                    v = s / 32768.0f;
                }
                // Samples of at most 0.01 are dropped until the first louder one, and after that
                // all are kept, quiet ones too. A recording without sound therefore gives an empty
                // vector.
                if (!out.empty() || std::fabs(v) > 0.01f)
                    out.push_back(v);
            }
            break;
        }
        // RIFF chunks are padded to an even length: a body of 5 bytes moves i on by 8 + 5 + 1 =
        // 14.
        i += 8 + size + (size & 1);
    }
    return out;
}

// Runs the world with the wave writer as the sound device.
sRun RunWithWaveWriter(const std::string& world, const std::string& shot, const std::string& written)
{
    const std::string conf = Dir() + "/alsoft.conf";
    // Written anew for each run, so that each recording goes to the file its test reads.
    Write(conf, "[general]\ndrivers=wave\n[wave]\nfile=" + written + "\n");
    const char* drivers = std::getenv("ALSOFT_DRIVERS");
    // Copied because the pointer from getenv may no longer hold the old value after setenv.
    const std::string saved = drivers ? drivers : "";
    setenv("ALSOFT_CONF", conf.c_str(), 1);
    setenv("ALSOFT_DRIVERS", "wave", 1);
    const sRun run = RunPlayer({"--headless", "--frames", "30", "--size", "64x48", "--shot", shot, world},
                               shot + ".txt");
    unsetenv("ALSOFT_CONF");
    // The pointer serves only to tell an unset variable from an empty one, so the environment is
    // put back as it was for later runs.
    if (drivers)
        setenv("ALSOFT_DRIVERS", saved.c_str(), 1);
    else
        unsetenv("ALSOFT_DRIVERS");
    return run;
}

} // namespace

TEST(PlayerMedia, ALoopingToneIsHeardAndItsIsActiveRecoloursTheBox)
{
    const std::string dir = Dir();
    Write(dir + "/tone.wav", ToneWave());
    Write(dir + "/tone.wrl", ToneWorld("tone.wav"));
    const sRun run = RunWithWaveWriter(dir + "/tone.wrl", dir + "/tone.png", dir + "/heard.wav");
    ASSERT_EQ(run.status, 0) << run.err;
    // Green shows the whole chain worked: the clip became active, the timer started and the
    // interpolator reached the material.
    EXPECT_EQ(CentrePixel(dir + "/tone.png"), 0x00FF00L);
    int rate = 0;
    const std::vector<float> sound = WrittenSound(dir + "/heard.wav", &rate);
    ASSERT_GT(rate, 0);
    // At least a tenth of a second is required, so that the frequency is not worked out from a
    // handful of samples.
    ASSERT_GT(sound.size(), static_cast<std::size_t>(rate) / 10) << "the device wrote no sound";
    int crossings = 0;
    // A tone changes sign twice a cycle: 880 changes in one second of samples give 880 / 2 / 1 =
    // 440 Hz.
    for (std::size_t i = 1; i < sound.size(); ++i)
        crossings += (sound[i - 1] < 0) != (sound[i] < 0);
    const double frequency = crossings / 2.0 / (static_cast<double>(sound.size()) / rate);
    EXPECT_NEAR(frequency, 440.0, 20.0);
}

TEST(PlayerMedia, AMissingClipStaysSilentAndKeepsTheFirstColour)
{
    const std::string dir = Dir();
    Write(dir + "/silent.wrl", ToneWorld("missing.wav"));
    const sRun run = RunWithWaveWriter(dir + "/silent.wrl", dir + "/silent.png", dir + "/silence.wav");
    ASSERT_EQ(run.status, 0) << run.err;
    // Without an active clip the timer stays disabled, so the material keeps its initial red.
    EXPECT_EQ(CentrePixel(dir + "/silent.png"), 0xFF0000L);
    int rate = 0;
    EXPECT_TRUE(WrittenSound(dir + "/silence.wav", &rate).empty());
}

TEST(PlayerMedia, AMovieOfSolidFramesShowsItsColourOnABox)
{
    const std::string dir = Dir();
    // YUV4MPEG2 frames of one colour (Y 41, U 240, V 110: blue).
    std::string movie = "YUV4MPEG2 W16 H16 F10:1 Ip A1:1 C444\n";
    // With C444 the three planes are all full size, 16 * 16 = 256 bytes each, in the order Y, U,
    // V.
    for (int i = 0; i < 10; ++i)
        movie += "FRAME\n" + std::string(256, static_cast<char>(41)) + std::string(256, static_cast<char>(240)) +
                 std::string(256, static_cast<char>(110));
    Write(dir + "/blue.y4m", movie);
    Write(dir + "/movie.wrl", "#VRML V2.0 utf8\nShape { appearance Appearance { texture MovieTexture { url "
                              "\"blue.y4m\" loop TRUE } } geometry Box { size 4 4 4 } }\n");
    const sRun run = RunPlayer({"--headless", "--frames", "10", "--size", "64x48", "--shot", dir + "/movie.png",
                                dir + "/movie.wrl"},
                               dir + "/movie.txt");
    ASSERT_EQ(run.status, 0) << run.err;
    const long pixel = CentrePixel(dir + "/movie.png");
    // Rules out the -1 of an unreadable frame before the colour channels are taken apart.
    ASSERT_GE(pixel, 0);
    // Limits instead of an exact colour leave room for rounding in the conversion from YUV.
    EXPECT_LT(pixel >> 16, 0x30) << std::hex << pixel;
    EXPECT_LT((pixel >> 8) & 0xFF, 0x30) << std::hex << pixel;
    EXPECT_GT(pixel & 0xFF, 0xD0) << std::hex << pixel;
}
