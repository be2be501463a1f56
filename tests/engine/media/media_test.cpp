// Sound and movies against OpenAL's null output: WAV files written here,
// an application whose clock the test sets, and whole frames of a world.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/behaviour/kvo_layer.h"
#include "engine/behaviour/kvo_time.h"
#include "engine/core/kvo_string.h"
#include "engine/core/kvo_world.h"
#include "engine/host/application.h"
#include "engine/host/kvo_platform.h"
#include "engine/render/kvo_device.h"
#include "engine/render/kvo_graphics.h"
#include "engine/nodes/kvo_appearance.h"
#include "engine/nodes/kvo_group.h"
#include "engine/nodes/kvo_shape.h"
#include "engine/render/kvo_audio_clip.h"
#include "engine/render/kvo_audio_sensor_renderer.h"
#include "engine/render/kvo_movie_texture.h"
#include "engine/render/kvo_sound.h"
#include "engine/render/kvo_sound_layer.h"
#include "engine/render/kvo_update_visitor.h"
#include "engine/render/kvo_wave_file.h"
#include "platform/media/media_stream.h"
#include "platform/sound/sound_device.h"

namespace {

// The tests hear nothing: OpenAL mixes into its null output.
const int kNullOutput = setenv("ALSOFT_DRIVERS", "null", 0);

// The process id keeps parallel test processes apart, and an unset or empty TEST_TMPDIR falls back
// to /tmp. Within one process the same name gives the same path, so each test removes its file
// before another test writes that name.
std::string TempPath(const char* name)
{
    const char* dir = std::getenv("TEST_TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/media_test_" + std::to_string(getpid()) + "_" + name;
}

// Writes the lowest byte first, the order RIFF fields use: 176400 is 0x0002B110 and goes out as 10
// B1 02 00.
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void Put16(std::vector<std::uint8_t>& out, std::uint16_t v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// The defaults describe exactly one second: 44100 frames of 4 bytes are 176400 bytes. The fields
// are written as given, even when they contradict each other, so a test can make a header that
// must be refused.
struct sWave {
    std::uint16_t tag = 1;
    std::uint16_t channels = 2;
    std::uint32_t rate = 44100;
    std::uint16_t bits = 16;
    // WriteWave puts out 16 bytes of format fields; a smaller value cuts them off and a larger one
    // pads them with zeros.
    std::uint32_t fmtSize = 16;
    std::uint32_t dataBytes = 176400;
    // A chunk before "fmt " that readers must step over.
    bool listChunk = false;
};

// A RIFF WAVE file of a 440 Hz tone.
std::string WriteWave(const char* name, const sWave& w)
{
    // The format fields are collected apart from the body so that they can be cut or padded to
    // fmtSize before their chunk is written.
    std::vector<std::uint8_t> fmt;
    // Bytes per frame over all channels: 2 * 16 / 8 = 4 for the defaults, 1 for 8-bit mono.
    const std::uint16_t align = static_cast<std::uint16_t>(w.channels * w.bits / 8);
    Put16(fmt, w.tag);
    Put16(fmt, w.channels);
    Put32(fmt, w.rate);
    Put32(fmt, w.rate * align);
    Put16(fmt, align);
    Put16(fmt, w.bits);
    // A size of 14 drops the two bytes holding the bit depth, while 20 appends four zero bytes.
    fmt.resize(w.fmtSize, 0);
    std::vector<std::uint8_t> body;
    body.insert(body.end(), {'W', 'A', 'V', 'E'});
    if (w.listChunk) {
        body.insert(body.end(), {'L', 'I', 'S', 'T'});
        // The chunk declares an odd size of 3 but takes four bytes, since RIFF pads chunks to an
        // even length. A reader that moves on by the declared size alone lands on the pad byte and
        // misses "fmt ".
        Put32(body, 3);
        body.insert(body.end(), {1, 2, 3, 0});
    }
    body.insert(body.end(), {'f', 'm', 't', ' '});
    Put32(body, w.fmtSize);
    body.insert(body.end(), fmt.begin(), fmt.end());
    body.insert(body.end(), {'d', 'a', 't', 'a'});
    Put32(body, w.dataBytes);
    // Testing align first keeps the division from running with zero when the format has no
    // channels or fewer than 8 bits in a frame.
    for (std::uint32_t i = 0; align && i < w.dataBytes / align; ++i) {
        const double s = std::sin(2.0 * M_PI * 440.0 * i / w.rate);
        for (int c = 0; c < w.channels; ++c) {
            // WAV stores 16-bit samples signed around 0, here up to 12000 either way, and 8-bit
            // samples unsigned around 128, here from 38 to 218.
            if (w.bits == 16)
                Put16(body, static_cast<std::uint16_t>(static_cast<std::int16_t>(s * 12000)));
            else
                body.push_back(static_cast<std::uint8_t>(128 + s * 90));
        }
    }
    std::vector<std::uint8_t> file{'R', 'I', 'F', 'F'};
    // The RIFF size counts what follows it, from "WAVE" on, so the eight bytes of the tag and the
    // size itself are left out.
    Put32(file, static_cast<std::uint32_t>(body.size()));
    file.insert(file.end(), body.begin(), body.end());
    const std::string path = TempPath(name);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);
    return path;
}

// The counter stands still at 0, so real time never enters a test; the time of a frame is the one
// that Frame hands to SetCurrentTime.
class CHandClock : public CKvoTimeSource {
public:
    bool QueryFrequency(std::int64_t* frequency) override
    {
        *frequency = 1024;
        return true;
    }
    std::int64_t QueryCounter() override { return 0; }
};

class CSoundApp : public cApplication {
public:
    // The clock is made in the body because it takes the address of source, which is constructed
    // only after the base class. Without InitSound the application has no sound layer, the state
    // some tests need.
    explicit CSoundApp(bool withSound) : cApplication(nullptr, nullptr)
    {
        m_clock = new CKvoTime(&source);
        if (withSound)
            InitSound();
    }
    // Keeps messages in the order they came, so a test can compare the last one with the warning
    // it expects.
    void WriteToConsole(const char* text) override { console.emplace_back(text); }
    CHandClock source;
    std::vector<std::string> console;
};

// Hands the caller a reference to the array, which the caller must release. The local reference to
// the string is dropped once it is in the array, leaving the array to keep it.
CKvoArray<CKvoString*>* Urls(const std::string& url)
{
    auto* urls = new CKvoArray<CKvoString*>;
    auto* s = new CKvoString(url.c_str());
    urls->push_back(s);
    s->UnRef();
    return urls;
}

// A world with a Sound whose source is an AudioClip.
struct sSoundWorld {
    // The world takes the address of app, so app must stay declared before world: members are
    // constructed in the order of declaration, whatever the order in this list. Sound and clip
    // exist from the start, which lets tests set their fields before Build.
    explicit sSoundWorld(bool withSound = true) : app(withSound), world(new CKvoWorld(&app, nullptr)) {}
    // These are only the fixture's own references. The world is released in the body, while app, a
    // member destroyed afterwards, is still there for it.
    ~sSoundWorld()
    {
        if (sound)
            sound->UnRef();
        if (clip)
            clip->UnRef();
        world->UnRef();
    }
    // A copy would release the same nodes twice, and the callbacks set by Listen hold the address
    // of this object.
    sSoundWorld(const sSoundWorld&) = delete;
    sSoundWorld& operator=(const sSoundWorld&) = delete;

    // The clip is given its url and fields by the caller before this.
    void Build(const std::string& url)
    {
        // The url goes in before the clip joins the sound and the world is realized, so the clip
        // enters the scene with its url already set. Tests that record events call Listen first,
        // to miss none that Build might cause.
        CKvoArray<CKvoString*>* urls = Urls(url);
        clip->SetUrlField(urls);
        urls->UnRef();
        sound->SetSource(clip);
        world->GetLayer()->AddChild(sound);
        world->Realize();
    }
    // One frame at time t, in the order of the application's frame.
    void Frame(double t)
    {
        // The time is set once, ahead of everything else, so both passes below see the same t.
        app.GetClock()->SetCurrentTime(t);
        // An application made without sound has no layer here, and its frames run without one.
        if (cSoundLayer* layer = app.GetSound())
            layer->CommitSettings();
        // The second pass polls and handles what the first traversal left pending, still at time
        // t, so a test can check the outcome as soon as Frame returns.
        for (int pass = 0; pass < 2; ++pass) {
            app.PollSensors(nullptr, nullptr);
            app.HandleEvents();
            CKvoUpdateVisitor visitor;
            world->Traverse(&visitor);
        }
    }
    // One entry for each isActive event, 1.0 for true and 0.0 for false: {1.0, 0.0} means one
    // start and one end, and an empty list means that the clip never reported a change.
    std::vector<double> Active() const { return active; }
    // The callbacks are static functions, so the fixture passes itself as their user data and must
    // stay at the same address while the clip can still call them.
    void Listen()
    {
        clip->AddCallback(&CKvoAudioClip::m_callbackisActive, &Seen, this);
        clip->AddCallback(&CKvoAudioClip::m_callbackelapsedTime_changed, &Elapsed, this);
    }
    // The value arrives untyped; the cast must match the type of the field it was registered for,
    // bool here and double in Elapsed.
    static void Seen(CKvoObject*, CKvoClassMember*, void* value, void* self)
    {
        static_cast<sSoundWorld*>(self)->active.push_back(*static_cast<bool*>(value) ? 1.0 : 0.0);
    }
    static void Elapsed(CKvoObject*, CKvoClassMember*, void* value, void* self)
    {
        static_cast<sSoundWorld*>(self)->elapsed = *static_cast<double*>(value);
    }

    CSoundApp app;
    CKvoWorld* world;
    CKvoSound* sound = new CKvoSound;
    CKvoAudioClip* clip = new CKvoAudioClip;
    std::vector<double> active;
    // Elapsed times are not negative in these tests, so -1 shows that no event has arrived. Only
    // the latest value is kept.
    double elapsed = -1.0;
};

} // namespace

// ---- WAV files ---------------------------------------------------------------------

TEST(WaveFile, HeadersAreReadOrRefused)
{
    struct Case {
        const char* name;
        sWave wave;
        bool opens;
        std::uint32_t size;
    };
    sWave shortFmt;
    // Two bytes short of the bit depth field, so the format is incomplete and the file must be
    // refused with a size of 0.
    shortFmt.fmtSize = 14;
    sWave listed;
    listed.listChunk = true;
    // 100 frames of 4 bytes, enough to show that the data chunk is found behind the extra one.
    listed.dataBytes = 400;
    sWave mono8;
    mono8.channels = 1;
    mono8.bits = 8;
    mono8.rate = 8000;
    mono8.dataBytes = 8000;
    const Case cases[] = {
        {"stereo.wav", sWave{}, true, 176400},
        {"short-fmt.wav", shortFmt, false, 0},
        {"listed.wav", listed, true, 400},
        {"mono8.wav", mono8, true, 8000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = WriteWave(c.name, c.wave);
        CKvoWaveFile file;
        // Comparing the success with the expected flag lets one table hold both the files that
        // open and those that do not.
        EXPECT_EQ(SUCCEEDED(file.Open(path.c_str())), c.opens);
        EXPECT_EQ(file.GetSize(), c.size);
        if (c.opens) {
            // Stops the test on null, because the next line follows the pointer.
            ASSERT_NE(file.GetFormat(), nullptr);
            EXPECT_EQ(file.GetFormat()->channels, c.wave.channels);
            // Reads are cut at the data chunk's end and start again after
            // a rewind.
            std::vector<BYTE> all(c.size + 100);
            DWORD read = 0;
            EXPECT_EQ(file.Read(static_cast<DWORD>(all.size()), all.data(), &read), S_OK);
            EXPECT_EQ(read, c.size);
            // At the end a read still succeeds and reports 0 bytes, so a caller has to look at the
            // count, not at the result, to know that the data is used up.
            EXPECT_EQ(file.Read(10, all.data(), &read), S_OK);
            EXPECT_EQ(read, 0u);
            EXPECT_EQ(file.ResetFile(), S_OK);
            EXPECT_EQ(file.Read(10, all.data(), &read), S_OK);
            EXPECT_EQ(read, 10u);
        }
        std::remove(path.c_str());
    }
    CKvoWaveFile missing;
    EXPECT_EQ(missing.Open(TempPath("none.wav").c_str()), E_FAIL);
    const std::string junk = TempPath("junk.wav");
    std::FILE* f = std::fopen(junk.c_str(), "wb");
    std::fputs("RIFF\x04\0\0\0AVI LIST", f);
    std::fclose(f);
    EXPECT_EQ(missing.Open(junk.c_str()), E_FAIL);
    std::remove(junk.c_str());
}

TEST(WaveFile, ADataChunkLongerThanTheFileIsCutToIt)
{
    sWave w;
    // The headers take 44 bytes: 12 for RIFF and WAVE, 24 for the format chunk and 8 for the data
    // chunk's tag and size. Cutting the file at 44 + 3000 leaves 3000 of the 4000 bytes that the
    // header still declares.
    w.dataBytes = 4000;
    const std::string path = WriteWave("cut.wav", w);
    // Drop the last 1000 bytes.
    ASSERT_EQ(truncate(path.c_str(), 44 + 3000), 0);
    CKvoWaveFile file;
    ASSERT_EQ(file.Open(path.c_str()), S_OK);
    EXPECT_EQ(file.GetSize(), 3000u);
    std::remove(path.c_str());
}

// ---- gains ---------------------------------------------------------------------------

TEST(SoundGains, IntensityAndDistance)
{
    // The volume follows (intensity - 1) * 2000, so 0.5 gives -1000.
    EXPECT_EQ(KvoIntensityToVolume(1.0f), 0);
    EXPECT_EQ(KvoIntensityToVolume(0.5f), -1000);
    EXPECT_EQ(KvoIntensityToVolume(0.0f), -2000);
    // Volumes are hundredths of a decibel: -1000 is -10 dB, and 10^(-10/20) is 0.316. Intensity 0
    // therefore ends at a gain of 0.1 and not at silence.
    EXPECT_NEAR(SoundVolumeToGain(-1000), 0.316f, 0.001f);
    EXPECT_NEAR(SoundVolumeToGain(-2000), 0.1f, 0.0001f);
    EXPECT_EQ(SoundVolumeToGain(0), 1.0f);
    struct Case {
        float distance, minD, maxD, gain;
    };
    // Up to minD the gain is 1, from there to maxD it is minD / distance, as in 1 / 4 = 0.25, and
    // past maxD it is 0. The distance maxD itself is still heard, with 2 / 10 = 0.2.
    const Case cases[] = {
        {0.5f, 1.0f, 10.0f, 1.0f}, {1.0f, 1.0f, 10.0f, 1.0f}, {4.0f, 1.0f, 10.0f, 0.25f},
        {10.0f, 2.0f, 10.0f, 0.2f}, {10.5f, 1.0f, 10.0f, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(SoundDistanceGain(c.distance, c.minD, c.maxD), c.gain, 1e-6f) << c.distance;
}

// ---- wave sounds -------------------------------------------------------------------

TEST(WaveSound, DurationCursorAndResume)
{
    CSoundApp app(true);
    // The layer and its device are checked one after the other, since the second check goes
    // through the first pointer.
    ASSERT_NE(app.GetSound(), nullptr);
    ASSERT_NE(app.GetSound()->GetDevice(), nullptr) << "OpenAL's null output is missing";
    const std::string path = WriteWave("second.wav", sWave{});
    CKvoWaveSound sound(&app, path.c_str());
    ASSERT_TRUE(sound.HasBuffer());
    // 176400 bytes at 44100 frames of 4 bytes a second.
    EXPECT_DOUBLE_EQ(sound.GetDuration(), 1.0);
    // Half a second in: byte 88,200 (the mixer may have moved on a little).
    sound.Play(false, 0.5);
    EXPECT_TRUE(sound.IsPlaying());
    DWORD cursor = sound.GetPlayCursor();
    EXPECT_GE(cursor, 88200u);
    // The cursor counts bytes, and 44100 of them are a quarter of a second, the time allowed
    // between Play and the reading.
    EXPECT_LT(cursor, 88200u + 44100u);
    sound.Stop();
    EXPECT_FALSE(sound.IsPlaying());
    // Read after Stop, when the cursor no longer moves, so that it can serve as the lower bound
    // for the resumed sound.
    cursor = sound.GetPlayCursor();
    // An offset of 0 plays on from where it stopped.
    sound.Play(false, 0.0);
    EXPECT_GE(sound.GetPlayCursor(), cursor);
    sound.Stop();
    // An offset past the end is refused: the cursor stays.
    const DWORD before = sound.GetPlayCursor();
    // The sound lasts 1 second, so 3.0 lies outside it. The check below is again a lower bound
    // because playing may move the cursor before it is read.
    sound.Play(false, 3.0);
    EXPECT_GE(sound.GetPlayCursor(), before);
    sound.Stop();
    std::remove(path.c_str());
}

TEST(WaveSound, WithoutAFileOrADeviceNothingPlays)
{
    CSoundApp app(true);
    // A sound whose file cannot be opened is still a usable object: its duration is 0 and Play
    // leaves it not playing.
    CKvoWaveSound missing(&app, TempPath("none.wav").c_str());
    EXPECT_FALSE(missing.HasBuffer());
    EXPECT_EQ(missing.GetDuration(), 0.0);
    missing.Play(true, 0.0);
    EXPECT_FALSE(missing.IsPlaying());
    // A format the output cannot play gives the buffer warning.
    sWave adpcm;
    // Tag 1 is plain PCM and 2 is ADPCM. The format chunk of 20 bytes is long enough to be read,
    // so what fails is making the buffer, and that is the step which warns.
    adpcm.tag = 2;
    adpcm.fmtSize = 20;
    const std::string path = WriteWave("adpcm.wav", adpcm);
    CKvoWaveSound refused(&app, path.c_str());
    EXPECT_FALSE(refused.HasBuffer());
    EXPECT_EQ(refused.GetDuration(), 0.0);
    // Guards the next line, since back() on an empty vector is undefined.
    ASSERT_FALSE(app.console.empty());
    EXPECT_EQ(app.console.back(), "Warning: Failed to create Direct Sound Buffer");
    std::remove(path.c_str());
    // The file is good this time; the missing sound layer alone keeps the sound from getting a
    // buffer.
    CSoundApp silent(false);
    const std::string good = WriteWave("good.wav", sWave{});
    CKvoWaveSound noLayer(&silent, good.c_str());
    EXPECT_FALSE(noLayer.HasBuffer());
    std::remove(good.c_str());
}

// ---- AudioClip -----------------------------------------------------------------------

TEST(AudioClip, UrlsChooseTheWavePathOrThePlayer)
{
    struct Case {
        const char* url;
        bool player;
    };
    // The ending decides, in either letter case. Names without a dot, or with only two letters
    // after it, stay on the wave path, and "wav" at the front of "wav.mid" counts for nothing.
    const Case cases[] = {{"a.WAV", false}, {"tone.wav", false}, {"abc", false}, {"x.mp", false},
                          {"tone.ogg", true}, {"music.mp3", true}, {"wav.mid", true}};
    for (const Case& c : cases) {
        auto* clip = new CKvoAudioClip;
        CKvoArray<CKvoString*>* urls = Urls(c.url);
        // The choice is made from the url alone: no world exists here, and none of the files do.
        clip->SetUrlField(urls);
        urls->UnRef();
        EXPECT_EQ(clip->IsNotWav(), c.player) << c.url;
        clip->UnRef();
    }
}

TEST(AudioClip, DefaultsNeverStartAndANonLoopingClipEndsAfterItsDuration)
{
    sSoundWorld w;
    const std::string path = WriteWave("defaults.wav", sWave{});
    w.Listen();
    w.Build(path);
    ASSERT_NE(w.clip->GetWaveSound(), nullptr);
    // The clock of a running world is far past the end of a clip started at 0.
    for (double t : {1000.0, 1000.5, 2000.0})
        w.Frame(t);
    EXPECT_TRUE(w.Active().empty());
    // Started at 3000 it plays until 3001.
    w.clip->SetStartTimeField(3000.0);
    // Starting sends one isActive event. The frame at 3000.5 adds no second one, as the comparison
    // after 3001.0 shows.
    w.Frame(3000.0);
    EXPECT_EQ(w.Active(), std::vector<double>{1.0});
    EXPECT_TRUE(w.clip->GetWaveSound()->IsPlaying());
    w.Frame(3000.5);
    // Elapsed time is measured from the start: 3000.5 - 3000.0.
    EXPECT_NEAR(w.elapsed, 0.5, 1e-9);
    // The end belongs to the end time: at exactly 3000 + 1 the clip is over and its sound has
    // stopped.
    w.Frame(3001.0);
    EXPECT_EQ(w.Active(), (std::vector<double>{1.0, 0.0}));
    EXPECT_FALSE(w.clip->GetWaveSound()->IsPlaying());
    std::remove(path.c_str());
}

TEST(AudioClip, LoopStopTimePauseAndResume)
{
    sSoundWorld w;
    const std::string path = WriteWave("loop.wav", sWave{});
    w.Listen();
    // A looping clip outlives its duration of 1 second, so it is still active at 8.0 without
    // having sent another event.
    w.clip->SetLoopField(true);
    // A stopTime equal to startTime is no stop time.
    w.clip->SetStopTimeField(0.0);
    w.Build(path);
    // The start time is left at its default, and the clip begins late, in this first frame. Unlike
    // the clip that does not loop, it is not taken as already over.
    w.Frame(5.0);
    EXPECT_EQ(w.Active(), std::vector<double>{1.0});
    EXPECT_TRUE(w.clip->GetWaveSound()->IsPlaying());
    w.Frame(8.0);
    EXPECT_EQ(w.Active(), std::vector<double>{1.0});
    // Counted from the frame in which playing began, 8 - 5 = 3, and not from the start time.
    EXPECT_NEAR(w.elapsed, 3.0, 1e-9);
    // Paused from 9 to 12: the elapsed time leaves the pause out.
    w.clip->SetPauseTimeField(9.0);
    // A pause stops the wave sound but leaves the clip active: the list of events stays as it was
    // until the end of the test.
    w.Frame(9.0);
    EXPECT_FALSE(w.clip->GetWaveSound()->IsPlaying());
    w.clip->SetResumeTimeField(12.0);
    w.Frame(12.0);
    EXPECT_TRUE(w.clip->GetWaveSound()->IsPlaying());
    w.Frame(13.0);
    // From 5 to 13 are 8 seconds, less the 3 spent paused.
    EXPECT_NEAR(w.elapsed, 5.0, 1e-9);
    EXPECT_EQ(w.Active(), std::vector<double>{1.0});
    std::remove(path.c_str());
}

TEST(AudioClip, WithoutASoundDeviceTheUrlIsNeverFetched)
{
    sSoundWorld w(false);
    const std::string path = WriteWave("unheard.wav", sWave{});
    w.Listen();
    // Looping takes away the other reason for staying inactive, a clip already past its end, so
    // only the missing device can explain the empty list.
    w.clip->SetLoopField(true);
    w.Build(path);
    w.Frame(1.0);
    w.Frame(2.0);
    EXPECT_EQ(w.clip->GetWaveSound(), nullptr);
    EXPECT_TRUE(w.Active().empty());
    std::remove(path.c_str());
}

TEST(AudioClip, PitchOnlyStores)
{
    sSoundWorld w;
    const std::string path = WriteWave("pitch.wav", sWave{});
    w.clip->SetLoopField(true);
    // If the pitch took effect, a factor of 2 would halve the one second of sound; the duration
    // checked below stays at 1.0.
    w.clip->SetPitch(2.0f);
    w.Build(path);
    w.Frame(0.25);
    float pitch = 0;
    w.clip->GetPitch(&pitch);
    EXPECT_EQ(pitch, 2.0f);
    EXPECT_DOUBLE_EQ(w.clip->GetWaveSound()->GetDuration(), 1.0);
    std::remove(path.c_str());
}

// ---- Sound ---------------------------------------------------------------------------

TEST(Sound, IntensityAndDistanceFromTheListener)
{
    sSoundWorld w;
    const std::string path = WriteWave("placed.wav", sWave{});
    w.clip->SetLoopField(true);
    // By the formula of the gains above, 0.5 becomes a volume of -1000, a factor of 0.316.
    w.sound->SetIntensity(0.5f);
    w.sound->SetMaxFront(10.0f);
    w.sound->SetLocation(point3(0, 0, 5));
    w.Build(path);
    // The viewer of the default view stands at (0, 0, 10), 5 from the source.
    w.Frame(1.0);
    w.Frame(1.1);
    // The expected gains rest on where the listener stands, so the test stops here if that is not
    // as assumed.
    ASSERT_NEAR(w.clip->GetListener().GetPosition().z, 10.0f, 1e-4f);
    CKvoWaveSound* wave = w.clip->GetWaveSound();
    ASSERT_NE(wave, nullptr);
    EXPECT_EQ(wave->GetVolume(), -1000);
    EXPECT_TRUE(wave->IsPlaced());
    // The volume's 0.316 times the distance gain 1 / 5, about 0.063.
    EXPECT_NEAR(wave->GetEffectiveGain(), 0.316f * 1.0f / 5.0f, 0.001f);
    // 15 from the viewer (though 5 from the origin): beyond maxFront, muted.
    w.sound->SetLocation(point3(0, 0, -5));
    w.Frame(1.3);
    w.Frame(1.4);
    // Compared exactly, because beyond the range the gain is cut to 0 and does not merely become
    // small.
    EXPECT_EQ(wave->GetEffectiveGain(), 0.0f);
    std::remove(path.c_str());
}

TEST(Sound, UnspatializedSoundIsNotPlaced)
{
    sSoundWorld w;
    const std::string path = WriteWave("flat.wav", sWave{});
    w.clip->SetLoopField(true);
    w.sound->SetSpatialize(false);
    // Far enough away that any use of the distance would lower the gain, which is expected to stay
    // at 1.
    w.sound->SetLocation(point3(100, 0, 0));
    w.Build(path);
    w.Frame(1.0);
    w.Frame(1.1);
    ASSERT_NE(w.clip->GetWaveSound(), nullptr);
    EXPECT_FALSE(w.clip->GetWaveSound()->IsPlaced());
    EXPECT_NEAR(w.clip->GetWaveSound()->GetEffectiveGain(), 1.0f, 1e-6f);
    std::remove(path.c_str());
}

TEST(Sound, OnlyMediaNodesBecomeItsSource)
{
    auto* sound = new CKvoSound;
    auto* group = new CKvoGroup;
    sound->SetSource(group);
    // A child, but the intensity goes nowhere.
    EXPECT_EQ(sound->GetSourceNode(), group);
    sound->SetIntensity(0.2f);
    sound->Update();
    auto* clip = new CKvoAudioClip;
    sound->AddChild(clip);
    // Adding a media node as a child also makes it the source, in place of the group.
    EXPECT_EQ(sound->GetSourceNode(), clip);
    sound->SetIntensity(0.3f);
    // SetIntensity alone is not relied on to reach the clip; Update comes before the check of the
    // clip's value.
    sound->Update();
    EXPECT_EQ(clip->GetIntensity(), 0.3f);
    sound->RemoveChild(clip);
    // Removing the source as a child clears it too. The clip lives on through the test's own
    // reference, released next.
    EXPECT_EQ(sound->GetSourceNode(), nullptr);
    clip->UnRef();
    group->UnRef();
    sound->UnRef();
}

// ---- MovieTexture and AudioSensor ------------------------------------------------------

TEST(MovieTexture, SpeedStoresAndAFileWithoutParentsWaits)
{
    sSoundWorld w;
    auto* movie = new CKvoMovieTexture;
    movie->SetSpeed(2.5f);
    float speed = 0;
    movie->GetSpeed(&speed);
    EXPECT_EQ(speed, 2.5f);
    // The node's file arrives before it has a parent: it is kept.
    auto* file = new CKvoString("/tmp/movie.avi");
    // Adding the movie, realizing and removing it again leaves a node that has been part of a
    // world but now has no parent, which is the state the file has to arrive in.
    w.world->GetLayer()->AddChild(movie);
    w.world->Realize();
    w.world->GetLayer()->RemoveChild(movie);
    movie->HandleUrlLoaded(file, file);
    EXPECT_EQ(movie->GetLoadedFile(), "/tmp/movie.avi");
    EXPECT_EQ(movie->GetPlayer(), nullptr);
    EXPECT_TRUE(movie->TestStateBits(CKvoMovieTexture::kRebuildPlayer));
    // Once it has a parent in the scene the next frame makes its player
    // (this build has none for the file, so the file is used up).
    auto* shape = new CKvoShape;
    auto* appearance = new CKvoAppearance;
    // The appearance becomes the movie's parent, and through the shape it is part of the scene.
    appearance->SetTexture(movie);
    shape->SetAppearance(appearance);
    w.world->GetLayer()->AddChild(shape);
    w.Frame(1.0);
    EXPECT_EQ(movie->GetLoadedFile(), "");
    file->UnRef();
    appearance->UnRef();
    shape->UnRef();
    movie->UnRef();
}

TEST(AudioSensor, AttachesToMediaSourcesOnly)
{
    auto* clip = new CKvoAudioClip;
    auto* group = new CKvoGroup;
    auto* a = new CKvoAudioSensor;
    auto* b = new CKvoAudioSensor;
    a->SetSource(clip);
    b->SetSource(clip);
    EXPECT_EQ(clip->GetAudioSensors().size(), 2u);
    // A new source takes the sensor off the old clip's list, and a group, which makes no sound,
    // does not list it.
    a->SetSource(group);
    EXPECT_EQ(clip->GetAudioSensors().size(), 1u);
    // This releases the last reference to b, and its destruction must also take it off the list,
    // or the clip would be left with a dangling pointer.
    b->UnRef();
    EXPECT_TRUE(clip->GetAudioSensors().empty());
    a->UnRef();
    group->UnRef();
    clip->UnRef();
}

// ---- movies ------------------------------------------------------------------------------

namespace {

// A YUV4MPEG2 stream of solid frames at 10 per second; "444alpha" adds an
// alpha plane.
std::string WriteMovie(const char* name, int frames, bool alpha, std::uint8_t y = 81, std::uint8_t u = 90,
                       std::uint8_t v = 240)
{
    // These must agree with W16 and H8 in the header text below, which is not built from them.
    const int w = 16, h = 8;
    std::string data = std::string("YUV4MPEG2 W16 H8 F10:1 Ip A1:1 ") + (alpha ? "C444alpha" : "C444") + "\n";
    // With 444 sampling each plane has full size: 16 * 8 = 128 bytes. A frame is its "FRAME" line
    // and 384 bytes, or 512 with alpha. The default Y, U and V are a saturated red.
    for (int i = 0; i < frames; ++i) {
        data += "FRAME\n";
        data += std::string(w * h, static_cast<char>(y));
        data += std::string(w * h, static_cast<char>(u));
        data += std::string(w * h, static_cast<char>(v));
        if (alpha)
            data += std::string(w * h, static_cast<char>(128));
    }
    const std::string path = TempPath(name);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
    return path;
}

// Asks every 2 milliseconds until the condition holds or the time is up, so something that never
// happens fails a check and does not hang the run. The condition is tested at least once, and the
// steady clock is immune to changes of the system time.
bool WaitFor(const std::function<bool()>& done, double seconds = 5.0)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// An application with the device library's off-screen device and graphics.
class CMovieApp : public CSoundApp {
public:
    // Sound is left out. The graphics are made last, when the platform and the device are already
    // stored in the application they are given.
    CMovieApp() : CSoundApp(false)
    {
        m_platform = new CKvoPlatform(this, 0, 0, 0);
        m_device = CKvoDevice::CreateDevice(nullptr, this);
        m_graphics = CKvoGraphics::CreateGraphics(this);
    }
};

} // namespace

TEST(MediaStream, DecodesCuesRunsAndCompletes)
{
    const std::string path = WriteMovie("red.y4m", 5, false);
    std::string why;
    // On failure the result is null and the reason is in why. On success the caller owns the
    // stream and deletes it.
    CMediaStream* stream = CMediaStream::Open(path.c_str(), &why);
    ASSERT_NE(stream, nullptr) << why;
    EXPECT_TRUE(stream->HasVideo());
    EXPECT_FALSE(stream->HasAudio());
    const CMediaStream::sVideoFormat f = stream->GetVideoFormat();
    EXPECT_EQ(f.width, 16);
    EXPECT_EQ(f.height, 8);
    EXPECT_EQ(f.bytesPerPixel, 3);
    // Rows are packed without padding: 16 pixels of 3 bytes.
    EXPECT_EQ(f.pitch, 48);
    EXPECT_NEAR(stream->GetDuration(), 0.5, 0.01);
    // Frames arrive while this thread only waits, so the counter is atomic. It is captured by
    // reference and must outlive the stream, which is deleted before the test returns.
    std::atomic<int> red{0};
    stream->SetFrameSink([&](const std::uint8_t* p) {
        // Looks at the first pixel only, as the frames are of one colour. Red is the first byte,
        // and the wide limits leave room for rounding in the conversion from YUV.
        if (p[0] > 200 && p[1] < 60 && p[2] < 60)
            ++red;
    });
    // Cued: the first frame is delivered while paused.
    stream->SetPosition(0.0);
    stream->Pause();
    EXPECT_TRUE(WaitFor([&] { return stream->GetFramesDelivered() >= 1; }));
    // A paused stream has shown its first frame but has not reached its end.
    EXPECT_FALSE(stream->TakeCompletion());
    stream->Run();
    EXPECT_TRUE(WaitFor([&] { return stream->TakeCompletion(); }));
    // A lower bound, since the cued frame may be delivered once more when the stream runs.
    EXPECT_GE(stream->GetFramesDelivered(), 5u);
    // Every delivered frame has passed through the sink and come out red.
    EXPECT_EQ(red.load(), static_cast<int>(stream->GetFramesDelivered()));
    // Rewound while running, it plays on.
    const std::uint64_t before = stream->GetFramesDelivered();
    stream->SetPosition(0.0);
    EXPECT_TRUE(WaitFor([&] { return stream->TakeCompletion(); }));
    // Shows that the completion just taken belongs to the second run: one left over from the first
    // would come before four new frames had been delivered.
    EXPECT_GT(stream->GetFramesDelivered(), before + 3);
    delete stream;
    std::remove(path.c_str());
}

TEST(MediaStream, AlphaFilesWithoutPicturesAndForeignNames)
{
    const std::string alpha = WriteMovie("alpha.y4m", 2, true);
    CMediaStream* stream = CMediaStream::Open(alpha.c_str(), nullptr);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->GetVideoFormat().bytesPerPixel, 4);
    // 16 pixels of 4 bytes.
    EXPECT_EQ(stream->GetVideoFormat().pitch, 64);
    delete stream;
    // A WAV has a sound track and no picture.
    const std::string wav = WriteWave("track.wav", sWave{});
    stream = CMediaStream::Open(wav.c_str(), nullptr);
    ASSERT_NE(stream, nullptr);
    EXPECT_FALSE(stream->HasVideo());
    EXPECT_TRUE(stream->HasAudio());
    delete stream;
    // Text, and a playlist naming the movie: neither is opened.
    const std::string list = TempPath("list.m3u8");
    std::FILE* f = std::fopen(list.c_str(), "w");
    std::fprintf(f, "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\n%s\n#EXT-X-ENDLIST\n", alpha.c_str());
    std::fclose(f);
    const std::string concat = TempPath("list.ffconcat");
    f = std::fopen(concat.c_str(), "w");
    std::fprintf(f, "ffconcat version 1.0\nfile '%s'\n", alpha.c_str());
    std::fclose(f);
    for (const std::string& path : {list, concat}) {
        // Starts as success, so the check below also proves that Open has written the reason.
        CMediaStream::eFailure failure = CMediaStream::eOpened;
        EXPECT_EQ(CMediaStream::Open(path.c_str(), nullptr, &failure), nullptr) << path;
        EXPECT_EQ(failure, CMediaStream::eCannotOpen);
        std::remove(path.c_str());
    }
    std::remove(alpha.c_str());
    std::remove(wav.c_str());
}

TEST(MediaPlayer, WarningsAndNoPlayerForWhatCannotPlay)
{
    CSoundApp app(false);
    CKvoWorld* world = new CKvoWorld(&app, nullptr);
    const std::string junk = TempPath("junk.avi");
    std::FILE* f = std::fopen(junk.c_str(), "w");
    std::fputs("no movie here", f);
    std::fclose(f);
    const std::string wav = WriteWave("music.wav", sWave{});
    const std::string movie = WriteMovie("plain.y4m", 2, false);
    struct Case {
        std::string file;
        bool audio, video;
        std::string warning;
    };
    // Each row fails at a different point: a file that is no movie, sound where a picture is asked
    // for, sound in an application that has no sound layer, and a picture without a device to make
    // its texture. The code 0x80004005 is E_FAIL.
    const Case cases[] = {
        {junk, false, true, "Warning: MovieTexture " + junk + ": Could not add source filter to graph!  hr=0x80004005"},
        {wav, false, true, "Warning: MovieTexture " + wav + ": Could not connect Video pins!  hr=0x80004005"},
        {wav, true, false, "Warning: AudioRenderer: Could not connect pins!  hr=0x80004005"},
        // Without the device library no texture can be made.
        {movie, false, true, "Warning: MovieTexture " + movie + ": Could not connect Video pins!  hr=0x80004005"},
    };
    for (const Case& c : cases) {
        // Emptied for each case, so that the last message cannot come from the one before.
        app.console.clear();
        auto* name = new CKvoString(c.file.c_str());
        EXPECT_EQ(CKvoMediaPlayer::Create(nullptr, nullptr, world, name, c.audio, c.video, nullptr), nullptr);
        name->UnRef();
        ASSERT_FALSE(app.console.empty()) << c.file;
        EXPECT_EQ(app.console.back(), c.warning);
    }
    world->UnRef();
    std::remove(junk.c_str());
    std::remove(wav.c_str());
    std::remove(movie.c_str());
}

TEST(MediaPlayer, MoviesFillTextureWithAlphaForFourBytePixels)
{
    CMovieApp app;
    ASSERT_NE(app.GetGraphics(), nullptr) << "the device library is missing";
    CKvoWorld* world = new CKvoWorld(&app, nullptr);
    for (bool alpha : {false, true}) {
        // 20 frames at 10 per second give the 2 seconds expected below.
        const std::string path = WriteMovie(alpha ? "a.y4m" : "b.y4m", 20, alpha);
        auto* name = new CKvoString(path.c_str());
        CKvoMediaPlayer* player = CKvoMediaPlayer::Create(nullptr, app.GetDevice(), world, name, false, true, nullptr);
        name->UnRef();
        ASSERT_NE(player, nullptr);
        ASSERT_NE(player->GetTexture(), nullptr);
        EXPECT_EQ(player->GetTexture()->HasAlpha(), alpha);
        EXPECT_NEAR(player->GetDuration(), 2.0, 0.01);
        // Looping, the end rewinds and never completes.
        player->Cue();
        player->Start(true, 0.0);
        bool completed = false;
        for (int i = 0; i < 20; ++i) {
            completed = completed || player->CheckCompletion();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_FALSE(completed);
        // The player goes while the world it was given is still there.
        delete player;
        std::remove(path.c_str());
    }
    world->UnRef();
}

// ---- sound analysis -------------------------------------------------------------------------

namespace {

// 16-bit samples whose most significant byte is msb, count of them.
std::vector<std::uint8_t> Samples(std::uint8_t msb, int count)
{
    // Little-endian with a low byte of 0, so each sample is msb * 256 and msb alone sets the value
    // of the envelope.
    std::vector<std::uint8_t> out;
    for (int i = 0; i < count; ++i) {
        out.push_back(0);
        out.push_back(msb);
    }
    return out;
}

// One envelope step (125 samples) of the value 5 x (128 - |msb - 127|).
void Steps(CKvoAudioSensorRenderer& r, std::uint8_t msb, int steps)
{
    // Sends whole steps only, so the tests can tell the index of each envelope value by adding up
    // the steps sent before it.
    const std::vector<std::uint8_t> data = Samples(msb, 125 * steps);
    r.Receive(data.data(), static_cast<long>(data.size()));
}

} // namespace

TEST(SoundAnalysis, EnvelopeStepsAndFftSize)
{
    // Without a sensor the renderer works alone: the tests feed it through Receive and fetch with
    // GetResults.
    CKvoAudioSensorRenderer r(nullptr);
    EXPECT_TRUE(CKvoAudioSensorRenderer::CheckFormat(1));
    EXPECT_FALSE(CKvoAudioSensorRenderer::CheckFormat(3));
    r.SetFormat(1, 2, 44100, 16);
    EXPECT_EQ(r.GetStep(), 250);
    EXPECT_EQ(r.GetStepSamples(), 125);
    // 819 steps of 125 samples are about 2.3 seconds at 44100 samples a second.
    EXPECT_EQ(r.GetEnvelopeLength(), 819);
    EXPECT_EQ(r.GetFftSize(), 32768);
    // Silence (0) is near 0 to 5 and full scale near 640; neither counts as
    // a beat below the threshold.
    Steps(r, 0x00, 4);
    // Both start with values that are not expected back, so the checks also show that GetResults
    // has written them.
    bool beat = true;
    float magnitude = -1;
    r.GetResults(0, 0.05f, 0.4f, &beat, &magnitude, nullptr);
    EXPECT_GE(magnitude, 0.0f);
    EXPECT_LE(magnitude, 5.0f);
    EXPECT_FALSE(beat);
    EXPECT_EQ(r.GetBeatCount(), 0);
    // 0x7F is 127, which gives 5 x 128 = 640, the highest value the formula allows.
    Steps(r, 0x7F, 4);
    r.GetResults(0, 0.05f, 0.4f, &beat, &magnitude, nullptr);
    EXPECT_NEAR(magnitude, 640.0f, 1.0f);
    // A quiet rise below 50 is no beat.
    CKvoAudioSensorRenderer quiet(nullptr);
    quiet.SetFormat(1, 2, 44100, 16);
    Steps(quiet, 0x00, 10);
    Steps(quiet, 0xF6, 1); // 5 x (128 - 119) = 45
    Steps(quiet, 0x00, 10);
    // Ten silent steps take indexes 0 to 9, so the rise is at 10. This shows that it was recorded
    // and yet not counted.
    EXPECT_NEAR(quiet.GetEnvelope(10), 45.0f, 0.01f);
    EXPECT_EQ(quiet.GetBeatCount(), 0);
}

TEST(SoundAnalysis, ASecondPeakSoonAfterCountsOnlyAboveTheFallingLimit)
{
    // Peaks of 400 (A = 440), then 71 steps (0.201 s) later a peak below or
    // above the limit (A + 50) / 2 = 245 there (243.8 at 71 steps).
    struct Case {
        std::uint8_t msb;
        float value;
        int beats;
    };
    // At 71 steps the limit is near 244: a peak of 200 stays under it and leaves one beat, a peak
    // of 300 passes it and makes two.
    const Case cases[] = {{0x27, 200.0f, 1}, {0x3B, 300.0f, 2}};
    for (const Case& c : cases) {
        CKvoAudioSensorRenderer r(nullptr);
        r.SetFormat(1, 2, 44100, 16);
        Steps(r, 0x00, 5);
        Steps(r, 0x4F, 1); // 5 x (128 - 48) = 400
        Steps(r, 0x00, 70);
        Steps(r, c.msb, 1);
        Steps(r, 0x00, 5);
        // 5 + 1 + 70 steps come before the second peak, and the index starts at 0.
        EXPECT_NEAR(r.GetEnvelope(76), c.value, 0.01f);
        EXPECT_EQ(r.GetBeatCount(), c.beats) << c.value;
        // A beat long after the first always counts.
        Steps(r, 0x00, 200);
        // More than 200 steps, over half a second, lie between this peak and the last one, so even
        // the value of 200 that was passed over before is counted now.
        Steps(r, c.msb, 1);
        Steps(r, 0x00, 2);
        EXPECT_EQ(r.GetBeatCount(), c.beats + 1) << c.value;
        bool beat = false;
        float magnitude = 0;
        r.GetResults(0, 0.05f, 0.4f, &beat, &magnitude, nullptr);
        // The flag reports a beat since the last fetch, not one in the newest step: two silent
        // steps have followed the peak.
        EXPECT_TRUE(beat);
        // The flag is cleared by the fetch.
        Steps(r, 0x00, 1);
        r.GetResults(0, 0.05f, 0.4f, &beat, &magnitude, nullptr);
        EXPECT_FALSE(beat);
    }
}

TEST(SoundAnalysis, BandsCoverTheRequestedRangeAndLeaveWhatLiesBeyondZero)
{
    CKvoAudioSensorRenderer r(nullptr);
    r.SetFormat(1, 2, 44100, 16);
    // A 1 kHz tone.
    std::vector<std::uint8_t> tone;
    // 4000 samples are 32 steps, about 0.09 seconds and far fewer than the 32768 of the transform,
    // and the bands must still show the tone.
    for (int i = 0; i < 4000; ++i) {
        const auto v = static_cast<std::int16_t>(20000 * std::sin(2 * M_PI * 1000.0 * i / 44100.0));
        tone.push_back(static_cast<std::uint8_t>(v & 0xFF));
        tone.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
    }
    r.Receive(tone.data(), static_cast<long>(tone.size()));
    auto* bands = new CKvoArray<float>;
    bands->resize(4);
    bool beat = false;
    float magnitude = 0;
    // From half of the elements to 1.5 times them: the last two bands lie
    // beyond the elements.
    r.GetResults(4, 0.5f, 1.5f, &beat, &magnitude, bands);
    // The range from 0.5 to 1.5 in four bands gives each a width of 0.25, so the first two end at
    // 1.0, where the elements end.
    EXPECT_GT((*bands)[0], 0.0f);
    EXPECT_GT((*bands)[1], 0.0f);
    EXPECT_EQ((*bands)[2], 0.0f);
    EXPECT_EQ((*bands)[3], 0.0f);
    // A request of another count than the array's length answers zeros.
    r.Receive(tone.data(), static_cast<long>(tone.size()));
    // The array now has 3 elements while 4 are asked for. The 9 put in the first one shows that it
    // is overwritten with zero and not just left alone.
    bands->resize(3);
    (*bands)[0] = 9.0f;
    r.GetResults(4, 0.05f, 0.4f, &beat, &magnitude, bands);
    for (float v : *bands)
        EXPECT_EQ(v, 0.0f);
    bands->UnRef();
}

TEST(SoundAnalysis, SamplesAndFetchesFromTwoThreadsNeverOverlap)
{
    CKvoAudioSensorRenderer r(nullptr);
    r.SetFormat(1, 2, 44100, 16);
    // All samples are equal, so the magnitude does not depend on how the two threads interleave.
    const std::vector<std::uint8_t> data = Samples(0x40, 2000);
    std::atomic<bool> stop{false};
    std::thread stream([&] {
        while (!stop.load())
            r.Receive(data.data(), static_cast<long>(data.size()));
    });
    auto* bands = new CKvoArray<float>;
    bands->resize(8);
    bool beat = false;
    float magnitude = 0;
    // Makes sure that samples have arrived before the fetches start. It must not be an ASSERT,
    // which would leave the test with the thread unjoined and so end the process.
    EXPECT_TRUE(WaitFor([&] { return r.GetTotal() > 0; }));
    for (int i = 0; i < 200; ++i)
        r.GetResults(8, 0.05f, 0.4f, &beat, &magnitude, bands);
    stop.store(true);
    // The thread uses r, data and stop by reference and has to finish before any of them goes out
    // of scope. After this the last fetch runs alone.
    stream.join();
    r.GetResults(8, 0.05f, 0.4f, &beat, &magnitude, bands);
    // 0x40 is 64, so the value is 5 x (128 - 63) = 325.
    EXPECT_NEAR(magnitude, 5.0f * (128 - (127 - 0x40)), 0.01f);
    bands->UnRef();
}

TEST(AudioSensor, ReportsItsRenderersResultsEveryFrame)
{
    sSoundWorld w;
    auto* sensor = new CKvoAudioSensor;
    w.world->GetLayer()->AddChild(sensor);
    w.world->Realize();
    // The renderer attaches itself to the sensor it is given, and its destructor detaches it, as
    // the check after the delete shows.
    auto* renderer = new CKvoAudioSensorRenderer(sensor);
    EXPECT_EQ(sensor->GetRenderer(), renderer);
    renderer->SetFormat(1, 2, 44100, 16);
    Steps(*renderer, 0x7F, 3);
    std::vector<float> magnitudes;
    std::vector<std::size_t> lengths;
    // Lambdas without captures can serve as plain callback functions; the vector to fill travels
    // as the user data.
    sensor->AddCallback(&CKvoAudioSensor::m_callbackmagnitude_changed,
                        [](CKvoObject*, CKvoClassMember*, void* v, void* self) {
                            static_cast<std::vector<float>*>(self)->push_back(*static_cast<float*>(v));
                        },
                        &magnitudes);
    sensor->AddCallback(&CKvoAudioSensor::m_callbackfrequency_changed,
                        [](CKvoObject*, CKvoClassMember*, void* v, void* self) {
                            // For this field the value points to the array's pointer, one level
                            // more than for the magnitude.
                            static_cast<std::vector<std::size_t>*>(self)->push_back(
                                (*static_cast<CKvoArray<float>**>(v))->size());
                        },
                        &lengths);
    sensor->SetFrequencyDataSize(6);
    w.Frame(1.0);
    ASSERT_FALSE(magnitudes.empty());
    EXPECT_NEAR(magnitudes.back(), 640.0f, 1.0f);
    EXPECT_EQ(lengths.back(), 6u);
    // With a size of 0 the array keeps its length and still goes out.
    sensor->SetFrequencyDataSize(0);
    w.Frame(2.0);
    EXPECT_EQ(lengths.back(), 6u);
    // Deleted while the sensor still exists, since the destructor has to clear the sensor's
    // pointer.
    delete renderer;
    EXPECT_EQ(sensor->GetRenderer(), nullptr);
    sensor->UnRef();
}

TEST(AudioClip, OtherFilesPlayThroughTheMediaPlayerWithOneAnalysisSinkPerSensor)
{
    sSoundWorld w;
    // WAV sound under another name takes the player path.
    sWave mono;
    mono.channels = 1;
    mono.rate = 22050;
    // One second again: 22050 frames of 2 bytes.
    mono.dataBytes = 44100;
    const std::string wav = WriteWave("track.wav", mono);
    const std::string path = TempPath("track.snd");
    // The content stays a WAV and only the ending changes, which is enough to send the clip to the
    // player. The old name is gone, so only the new one is removed at the end.
    std::rename(wav.c_str(), path.c_str());
    CKvoAudioSensor* sensors[3] = {new CKvoAudioSensor, new CKvoAudioSensor, new CKvoAudioSensor};
    // The sensors are attached before Build makes the player, which then gives each of them a
    // renderer of its own.
    for (CKvoAudioSensor* s : sensors) {
        s->SetSource(w.clip);
        w.world->GetLayer()->AddChild(s);
    }
    w.Listen();
    w.clip->SetLoopField(true);
    w.clip->SetStartTimeField(1.0);
    w.Build(path);
    ASSERT_TRUE(w.clip->IsNotWav());
    ASSERT_NE(w.clip->GetPlayer(), nullptr);
    EXPECT_EQ(w.clip->GetWaveSound(), nullptr);
    EXPECT_NEAR(w.clip->GetPlayer()->GetDuration(), 1.0, 0.01);
    for (CKvoAudioSensor* s : sensors)
        EXPECT_NE(s->GetRenderer(), nullptr);
    w.Frame(1.0);
    EXPECT_EQ(w.Active(), std::vector<double>{1.0});
    // The sound reaches the sensors' sinks.
    EXPECT_TRUE(WaitFor([&] { return sensors[2]->GetRenderer()->GetTotal() > 0; }));
    // Both frames lie at or past the end of the one second of sound; looping keeps the clip
    // active, so no further event is recorded.
    w.Frame(2.0);
    w.Frame(3.0);
    EXPECT_EQ(w.Active(), std::vector<double>{1.0});
    for (CKvoAudioSensor* s : sensors)
        s->UnRef();
    std::remove(path.c_str());
}
