// Stands in for DirectSound: the output device with its 3-D listener and
// static 3-D sound buffers, over OpenAL Soft. Settings given for deferred
// application (positions, cone orientation, distances, the listener) take
// effect together at CommitDeferredSettings, once per frame.
//
// The 3-D model is DirectSound's: a buffer at distance d from the listener
// plays at its own volume while d <= minimum distance, at min / d beyond it,
// and is muted beyond the maximum distance. The distance gain is computed
// here and given to OpenAL as the source's gain (OpenAL's own roll-off is
// off), so that the same rule holds on every back end, the null one included.
// A buffer that was never given a 3-D value plays unplaced, at full gain.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

struct sSoundFormat {
    std::uint16_t formatTag = 1; // 1 PCM
    std::uint16_t channels = 0;
    std::uint32_t samplesPerSec = 0;
    std::uint32_t avgBytesPerSec = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t bitsPerSample = 0;
};

struct sSoundVector {
    float x = 0, y = 0, z = 0;
};

// DirectSound's volume in hundredths of a decibel (0 full, -10000 silence)
// as a linear gain.
float SoundVolumeToGain(std::int32_t hundredths);
// The distance gain of the 3-D model above.
float SoundDistanceGain(float distance, float minDistance, float maxDistance);

class CSoundDevice;

class CSoundBuffer {
public:
    ~CSoundBuffer();
    CSoundBuffer(const CSoundBuffer&) = delete;
    CSoundBuffer& operator=(const CSoundBuffer&) = delete;

    const sSoundFormat& GetFormat() const { return m_format; }
    std::uint32_t GetSize() const { return static_cast<std::uint32_t>(m_data.size()); }
    // Copies bytes into the buffer from offset 0 (at most its size).
    void Fill(const void* data, std::uint32_t size);

    // Plays from the play cursor; a stopped buffer keeps its cursor.
    void Play(bool loop);
    void Stop();
    bool IsPlaying();
    // The play cursor in bytes; a position at or beyond the size is refused
    // (false) and the cursor stays.
    bool SetCurrentPosition(std::uint32_t bytes);
    std::uint32_t GetCurrentPosition();

    // Hundredths of a decibel, -10000 to 0 (immediate).
    void SetVolume(std::int32_t hundredths);
    std::int32_t GetVolume() const { return m_volume; }

    // Deferred 3-D settings.
    void SetPosition(sSoundVector p);
    void SetConeOrientation(sSoundVector d);
    void SetMinDistance(float d);
    void SetMaxDistance(float d);
    // Whether committed 3-D values place the buffer.
    bool IsPlaced() const { return m_applied.placed; }
    // The gain the output gets now: volume x distance gain.
    float GetEffectiveGain() const { return m_effectiveGain; }

private:
    friend class CSoundDevice;
    CSoundBuffer(CSoundDevice* device, const sSoundFormat& format, std::uint32_t size);

    struct Spatial {
        bool placed = false;
        sSoundVector position;
        sSoundVector cone{0, 0, 1};
        float minDistance = 1.0f;
        float maxDistance = 1.0e9f;
    };
    // Makes the OpenAL buffer and source at the first play: mono when the
    // buffer is placed (OpenAL places only mono sound).
    void Realize();
    void ApplyGain();
    void Commit();

    CSoundDevice* m_device;
    sSoundFormat m_format;
    std::vector<std::uint8_t> m_data;
    std::int32_t m_volume = 0;
    Spatial m_pending;
    Spatial m_applied;
    float m_effectiveGain = 1.0f;
    std::uint32_t m_cursor = 0;
    bool m_loop = false;
    bool m_mono = false;
    unsigned m_alBuffer = 0;
    unsigned m_alSource = 0;
};

// A streaming 3-D source: PCM of 16 bits, 1 or 2 channels, queued in
// pieces by a decoding thread while the engine thread controls it. Its 3-D
// settings follow the buffers' rules (deferred, the same distance model).
class CSoundStream {
public:
    ~CSoundStream();
    CSoundStream(const CSoundStream&) = delete;
    CSoundStream& operator=(const CSoundStream&) = delete;

    // Queues the bytes (whole frames) and plays them unless paused.
    void Queue(const void* pcm, std::uint32_t bytes);
    // Drops what is queued (after a seek).
    void Flush();
    void Play();
    void Pause();
    void SetVolume(std::int32_t hundredths);
    void SetPosition(sSoundVector p);
    void SetConeOrientation(sSoundVector d);
    void SetMinDistance(float d);
    void SetMaxDistance(float d);
    float GetEffectiveGain();
    // Seconds of sound queued and not yet played.
    double GetQueuedSeconds();

private:
    friend class CSoundDevice;
    CSoundStream(CSoundDevice* device, int channels, int rate);
    void Commit();
    void ApplyGain();
    void Reclaim();

    CSoundDevice* m_device;
    int m_channels;
    int m_rate;
    std::mutex m_lock;
    bool m_playing = false;
    std::int32_t m_volume = 0;
    struct Spatial {
        bool placed = false;
        sSoundVector position;
        sSoundVector cone{0, 0, 1};
        float minDistance = 1.0f;
        float maxDistance = 1.0e9f;
    } m_pending, m_applied;
    float m_effectiveGain = 1.0f;
    unsigned m_alSource = 0;
    std::vector<unsigned> m_free;
    std::uint64_t m_queuedBytes = 0;
};

class CSoundDevice {
public:
    // The default output device (OpenAL's ALSOFT_DRIVERS choose the back
    // end) mixing at the given rate; null when there is none.
    static CSoundDevice* Create(int mixingRate);
    ~CSoundDevice();
    CSoundDevice(const CSoundDevice&) = delete;
    CSoundDevice& operator=(const CSoundDevice&) = delete;

    // A static 3-D buffer of the size for PCM of 8 or 16 bits, 1 or 2
    // channels; null for any other format. The caller owns it.
    CSoundBuffer* CreateStaticBuffer(const sSoundFormat& format, std::uint32_t size);
    // A streaming source for 16-bit PCM of 1 or 2 channels; the caller owns it.
    CSoundStream* CreateStream(int channels, int rate);

    // Deferred listener settings.
    void SetListenerPosition(sSoundVector p);
    void SetListenerOrientation(sSoundVector front, sSoundVector top);
    sSoundVector GetListenerPosition() const { return m_listener.position; }
    // Applies every deferred setting of the listener and the buffers.
    void CommitDeferredSettings();

private:
    friend class CSoundBuffer;
    friend class CSoundStream;
    CSoundDevice() = default;
    void MakeCurrent();
    void Forget(CSoundBuffer* buffer);
    void Forget(CSoundStream* stream);

    struct Listener {
        sSoundVector position;
        sSoundVector front{0, 0, 1};
        sSoundVector top{0, 1, 0};
    };
    void* m_alDevice = nullptr;
    void* m_alContext = nullptr;
    Listener m_pendingListener;
    Listener m_listener;
    std::mutex m_lock;
    std::vector<CSoundBuffer*> m_buffers;
    std::vector<CSoundStream*> m_streams;
};
