// The application's sound output: the device with its mixing format and 3-D
// listener (cSoundLayer), and static sound buffers filled from WAV files
// (CKvoWaveSound), which AudioClip plays for urls that end in "wav".
#pragma once

#include "engine/core/kvo_allocator.h"
#include "engine/core/kvo_export.h"
#include "engine/core/point3.h"
#include "platform/mfc/wintypes.h"

class cApplication;
class CKvoWaveFile;
class CSoundBuffer;
class CSoundDevice;

class KVO_API cSoundLayer : public CKvoAllocated {
public:
    // Becomes the application's sound layer at once; without an output
    // device it stays without one ("Warning: Failed to create Direct Sound
    // Device" on the console).
    cSoundLayer(cApplication* app, HWND window);
    virtual ~cSoundLayer();
    cSoundLayer(const cSoundLayer&) = delete;
    cSoundLayer& operator=(const cSoundLayer&) = delete;

    // Null without an output device.
    CSoundDevice* GetDevice() const { return m_device; }
    cApplication* GetApp() const { return m_app; }
    // Applies the deferred 3-D settings of the listener and every buffer;
    // once per simulated frame.
    void CommitSettings();
    void SetListenerPosition(point3 position);
    void SetListenerOrientation(point3 front, point3 top);

    // The mixing format: 16-bit stereo at this rate.
    static constexpr int kMixingRate = 22050;

private:
    cApplication* m_app;
    CSoundDevice* m_device = nullptr;
};

// DirectSound's volume for an intensity in [0, 1]: -2000 + trunc(2000 x),
// in hundredths of a decibel.
KVO_API LONG KvoIntensityToVolume(float intensity);

class KVO_API CKvoWaveSound : public CKvoAllocated {
public:
    // Without a sound device, or when the file cannot be read or played, the
    // wave sound has no buffer: its duration is 0 and it plays nothing.
    CKvoWaveSound(cApplication* app, const char* fileName);
    virtual ~CKvoWaveSound();
    CKvoWaveSound(const CKvoWaveSound&) = delete;
    CKvoWaveSound& operator=(const CKvoWaveSound&) = delete;

    bool HasBuffer() const { return m_buffer != nullptr; }
    double GetDuration() const;
    bool IsPlaying();
    // Plays from offset seconds with the loop flag; an offset of 0 or less
    // plays on from the current position.
    void Play(bool loop, double offset);
    void Stop();
    void SetVolume(float intensity);
    // Deferred 3-D settings (the sound layer's commit applies them).
    void SetPosition(point3 position);
    void SetConeOrientation(point3 direction);
    void SetMinDistance(float distance);
    void SetMaxDistance(float distance);

    CSoundBuffer* GetBuffer() const { return m_buffer; }
    // The play cursor in bytes (0 without a buffer).
    DWORD GetPlayCursor();
    // The buffer's volume in hundredths of a decibel, the gain it plays at
    // after the last commit (volume and distance), and whether committed 3-D
    // values place it.
    LONG GetVolume() const;
    float GetEffectiveGain() const;
    bool IsPlaced() const;

private:
    void Fill();

    cApplication* m_app;
    CKvoWaveFile* m_file = nullptr;
    CSoundBuffer* m_buffer = nullptr;
    DWORD m_size = 0;
};
