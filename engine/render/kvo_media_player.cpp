// The media player over the media layer's stream (platform/media): the
// file's video goes into a device texture through the device library's
// frame copier, on the stream's decoding thread under the world lock.
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/kvo_string.h"
#include "engine/core/kvo_world.h"
#include "engine/host/application.h"
#include "engine/host/kvo_external_sources.h"
#include "engine/host/kvo_platform.h"
#include "engine/render/kvo_audio_sensor_renderer.h"
#include "engine/render/kvo_graphics.h"
#include "engine/render/kvo_sound_layer.h"
#include "platform/sound/sound_device.h"
#include "engine/render/kvo_media_source.h"
#include "platform/media/media_stream.h"
#include "platform/mfc/wintypes.h"

namespace {

// The result codes the warnings end with.
constexpr unsigned kFail = 0x80004005u;

// Measures first, then writes. The first pass uses up its argument list, hence the copy. The
// string is sized without the terminator, which lands in the slot that std::string keeps behind
// its last character. A formatting failure gives an empty string.
std::string Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string out(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
    if (n > 0)
        std::vsnprintf(out.data(), out.size() + 1, format, args);
    va_end(args);
    return out;
}

// Owns the stream, the sound output, the analysis sinks and the frame copier, and holds a
// reference to the texture. It must be created with new, because Release deletes it.
class CKvoStreamPlayer : public CKvoMediaPlayer, public CKvoExternalResource {
public:
    // The application knows the player from here until the destructor ends, even if Build fails in
    // between.
    CKvoStreamPlayer(CKvoMediaSource* source, CKvoDevice* device, CKvoWorld* world)
        : m_source(source), m_device(device), m_world(world), m_app(world ? world->GetApp() : nullptr)
    {
        if (m_app)
            m_app->AddExternalResource(this);
    }

    ~CKvoStreamPlayer() override
    {
        // The decoding thread ends with the stream; a frame copy that waits
        // for the world lock gives up instead (the lock may be held here).
        m_closing.store(true);
        // The stream goes first because its sinks use m_sound, m_renderers and m_copier; deleting
        // any of those earlier would leave the decoding thread with dangling pointers.
        delete m_stream;
        m_stream = nullptr;
        delete m_sound;
        for (CKvoAudioSensorRenderer* r : m_renderers)
            delete r;
        delete m_copier;
        if (m_texture)
            m_texture->UnRef();
        // Skipped after ForgetSource, when the source never received this player.
        if (m_source)
            m_source->DetachPlayer();
        if (m_app)
            m_app->RemoveExternalResource(this);
    }

    void Release() override { delete this; }
    void ForgetSource() { m_source = nullptr; }

    void Warn(const std::string& text)
    {
        if (m_app)
            m_app->WriteToConsole(text.c_str());
    }

    // Builds what the file and the wishes allow; false when nothing connected.
    bool Build(const char* fileName, bool audio, bool video, KvoAudioSensorList* sensors)
    {
        // Keeps a null name from reaching the %s of the warnings.
        const char* name = fileName ? fileName : "";
        std::string why;
        CMediaStream::eFailure failure = CMediaStream::eOpened;
        // Without a stream, the failure value only selects which warning is written. Nothing else
        // has been built by then, so the other members are still null.
        m_stream = CMediaStream::Open(name, &why, &failure);
        if (!m_stream) {
            if (failure == CMediaStream::eNoStream)
                Warn(Format("Warning: MovieTexture %s: Could not find output pin!  hr=0x%x", name, kFail));
            else
                Warn(Format("Warning: MovieTexture %s: Could not add source filter to graph!  hr=0x%x", name, kFail));
            return false;
        }
        if (video) {
            if (m_stream->HasVideo() && ConnectVideo())
                m_videoConnected = true;
            else
                Warn(Format("Warning: MovieTexture %s: Could not connect Video pins!  hr=0x%x", name, kFail));
        }
        // A file with video but no sound is passed over without a warning. A file that has neither
        // still goes in, so that the missing sound is reported.
        if (audio && (m_stream->HasAudio() || !m_stream->HasVideo())) {
            if (ConnectAudio(sensors))
                m_audioConnected = true;
            else
                Warn(Format("Warning: AudioRenderer: Could not connect pins!  hr=0x%x", kFail));
        }
        // One connected part is enough: a film whose sound fails still plays its picture, and the
        // other way round.
        return m_videoConnected || m_audioConnected;
    }

    // The sound track into a stream of the sound output, and through a tee
    // into one analysis sink per AudioSensor.
    bool ConnectAudio(KvoAudioSensorList* sensors)
    {
        cSoundLayer* layer = m_app ? m_app->GetSound() : nullptr;
        if (!m_stream->CanPlayAudio() || !layer || !layer->GetDevice())
            return false;
        const CMediaStream::sAudioFormat f = m_stream->GetAudioFormat();
        m_sound = layer->GetDevice()->CreateStream(f.channels, f.samplesPerSec);
        if (!m_sound)
            return false;
        if (sensors)
            for (CKvoAudioSensor* sensor : *sensors) {
                auto* renderer = new CKvoAudioSensorRenderer(sensor);
                renderer->SetFormat(1, f.channels, f.samplesPerSec, 16);
                m_renderers.push_back(renderer);
            }
        // Installed last, so that the sink finds m_sound and the complete renderer list. It
        // captures this, which holds because the destructor deletes the stream before anything the
        // sink uses.
        m_stream->SetAudioSink([this](const std::uint8_t* pcm, std::uint32_t bytes) {
            m_sound->Queue(pcm, bytes);
            for (CKvoAudioSensorRenderer* r : m_renderers)
                r->Receive(pcm, static_cast<long>(bytes));
        });
        return true;
    }

    std::size_t GetAnalysisSinkCount() const { return m_renderers.size(); }

    // Needs both the graphics object for the texture and the platform for the copier. The frame
    // sink is set only once both exist, so CopyFrame can use m_copier without a test.
    bool ConnectVideo()
    {
        const CMediaStream::sVideoFormat f = m_stream->GetVideoFormat();
        CKvoGraphics* graphics = m_app ? m_app->GetGraphics() : nullptr;
        CKvoPlatform* platform = m_app ? m_app->GetPlatform() : nullptr;
        if (!graphics || !platform)
            return false;
        m_texture = graphics->CreateMovieTexture(m_device, 0);
        if (!m_texture)
            return false;
        m_copier = platform->CreateMovieTextureBlitter(m_device, m_texture, f.width, f.height, f.pitch,
                                                       f.bytesPerPixel);
        if (!m_copier) {
            // Gives the texture back so that GetTexture returns null instead of a picture that no
            // frame would ever reach.
            m_texture->UnRef();
            m_texture = nullptr;
            return false;
        }
        m_stream->SetFrameSink([this](const std::uint8_t* pixels) { CopyFrame(pixels); });
        return true;
    }

    void CopyFrame(const std::uint8_t* pixels)
    {
        if (!m_world) {
            m_copier->CopyFrame(pixels);
            return;
        }
        // Polls instead of blocking. The thread that destroys the player may hold the world lock
        // while it waits for this thread to end, and a blocking lock would then leave both waiting
        // forever.
        while (!m_world->TryLock()) {
            if (m_closing.load())
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Closing may have begun between the last test and the moment the lock was won, so it is
        // tested again before the copy.
        if (!m_closing.load())
            m_copier->CopyFrame(pixels);
        m_world->Unlock();
    }

    // The loop wish is stored even when the player is already running; position and sound are then
    // left alone.
    void Start(bool loop, double offset) override
    {
        m_loop = loop;
        if (!m_stream || m_stream->GetState() == CMediaStream::eRunning)
            return;
        const double duration = GetDuration();
        // Offsets outside the film start it from the beginning: with a duration of 10, both 12 and
        // -0.5 become 0. A value just below zero, such as -0.005, is passed on unchanged. A
        // negative duration switches the upper test off.
        if ((duration >= 0.0 && offset > duration) || offset < -0.01)
            offset = 0.0;
        if (!m_stream->SetPosition(offset))
            return;
        // Sound queued from an earlier position is dropped, and the output is set playing before
        // the stream starts to deliver.
        if (m_sound) {
            m_sound->Flush();
            m_sound->Play();
        }
        m_stream->Run();
    }
    // Pauses without flushing or moving the position, so that Resume can carry on from the same
    // place.
    void Stop() override
    {
        if (m_stream && m_stream->GetState() == CMediaStream::eRunning) {
            m_stream->Pause();
            if (m_sound)
                m_sound->Pause();
        }
    }
    void Resume() override
    {
        if (m_stream && m_stream->GetState() != CMediaStream::eRunning) {
            if (m_sound)
                m_sound->Play();
            m_stream->Run();
        }
    }
    // Unlike Stop, this rewinds to the start and discards the queued sound, and it does so whether
    // or not the stream is running.
    void Cue() override
    {
        if (!m_stream)
            return;
        m_stream->SetPosition(0.0);
        m_stream->Pause();
        if (m_sound) {
            m_sound->Pause();
            m_sound->Flush();
        }
    }
    // A looping player rewinds itself and reports false, so the caller learns of an end only when
    // m_loop is off.
    bool CheckCompletion() override
    {
        if (!m_stream || !m_stream->TakeCompletion())
            return false;
        if (m_loop) {
            m_stream->SetPosition(0.0);
            return false;
        }
        return true;
    }
    // Gives -1 without a stream; Start takes a negative duration as no upper limit.
    double GetDuration() override { return m_stream ? m_stream->GetDuration() : -1.0; }
    void SetVolume(float intensity) override
    {
        if (m_sound)
            m_sound->SetVolume(KvoIntensityToVolume(intensity));
    }
    void SetSourcePosition(point3 p) override
    {
        m_sourcePosition = p;
        if (m_sound)
            m_sound->SetPosition({p.x, p.y, p.z});
    }
    void SetSourceDirection(point3 d) override
    {
        m_sourceDirection = d;
        if (m_sound)
            m_sound->SetConeOrientation({d.x, d.y, d.z});
    }
    void SetMinDistance(float d) override
    {
        m_minDistance = d;
        if (m_sound)
            m_sound->SetMinDistance(d);
    }
    void SetMaxDistance(float d) override
    {
        m_maxDistance = d;
        if (m_sound)
            m_sound->SetMaxDistance(d);
    }
    void SetListenerPosition(point3 p) override
    {
        m_listenerPosition = p;
        // The condition covers m_sound and m_app together. The listener belongs to the
        // application's sound layer, not to this player, so a player without sound leaves it
        // untouched.
        if (cSoundLayer* layer = m_sound && m_app ? m_app->GetSound() : nullptr)
            layer->SetListenerPosition(p);
    }
    void SetListenerOrientation(point3 front, point3 top) override
    {
        if (cSoundLayer* layer = m_sound && m_app ? m_app->GetSound() : nullptr)
            layer->SetListenerOrientation(front, top);
    }
    void CommitSettings() override
    {
        if (cSoundLayer* layer = m_sound && m_app ? m_app->GetSound() : nullptr)
            layer->CommitSettings();
    }
    float GetSoundGain() const { return m_sound ? m_sound->GetEffectiveGain() : 0.0f; }
    // Null unless the video connected. The player keeps its own reference and drops it in the
    // destructor.
    CKvoGraphics::Texture* GetTexture() override { return m_texture; }

private:
    // Not owned. It is told through DetachPlayer when the player goes, unless ForgetSource has
    // cleared it.
    CKvoMediaSource* m_source;
    CKvoDevice* m_device;
    CKvoWorld* m_world;
    cApplication* m_app;
    CMediaStream* m_stream = nullptr;
    CKvoGraphics::Texture* m_texture = nullptr;
    CKvoMovieTextureBlitter* m_copier = nullptr;
    // Null when the audio did not connect, which is why the sound methods test it first.
    CSoundStream* m_sound = nullptr;
    // Filled before the audio sink is set and not changed afterwards; the sink walks it without a
    // lock.
    std::vector<CKvoAudioSensorRenderer*, CKvoAllocator<CKvoAudioSensorRenderer*>> m_renderers;
    bool m_audioConnected = false;
    // Atomic because the destroying thread sets it while the decoding thread reads it in
    // CopyFrame.
    std::atomic<bool> m_closing{false};
    bool m_videoConnected = false;
    bool m_loop = false;
    point3 m_sourcePosition{0, 0, 0};
    point3 m_sourceDirection{0, 0, 0};
    point3 m_listenerPosition{0, 0, 0};
    float m_minDistance = -1.0f;
    float m_maxDistance = -1.0f;
};

} // namespace

// Returns a player with at least one connected part, or null. The player is not started here; that
// takes a call of Start or Resume.
CKvoMediaPlayer* CKvoMediaPlayer::Create(CKvoMediaSource* source, CKvoDevice* device, CKvoWorld* world,
                                         CKvoString* fileName, bool audio, bool video, KvoAudioSensorList* sensors)
{
    auto* player = new CKvoStreamPlayer(source, device, world);
    if (!player->Build(fileName ? fileName->GetBuf() : nullptr, audio, video, sensors)) {
        // Nothing of the file plays: the node keeps no player.
        player->ForgetSource();
        // The destructor still removes the player from the application's resources and frees
        // whatever Build had made.
        delete player;
        return nullptr;
    }
    return player;
}
