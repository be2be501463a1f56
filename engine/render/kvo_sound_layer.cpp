/*
 * Playback runs through one sound device owned by the layer, which registers itself with the
 * application and forwards the listener's placement. A wave sound finds that device through the
 * application, loads its whole file into a static buffer when constructed, and afterwards only
 * steers the buffer. When the device, file or buffer cannot be had, the object still exists: its
 * commands do nothing and its queries return zero or false.
 */
#include "engine/render/kvo_sound_layer.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/host/application.h"
#include "engine/render/kvo_wave_file.h"
#include "platform/sound/sound_device.h"

namespace {
// Components pass across unchanged, so the engine and the device must agree on axes and units.
sSoundVector ToSound(point3 p)
{
    return {p.x, p.y, p.z};
}
} // namespace

// Maps intensity linearly onto the device's volume: 0 gives -2000, 0.5 gives -1000 and 1 gives 0.
// Fractions are cut toward zero before the offset is added, so 0.3333 gives 666 - 2000 = -1334.
// Nothing is clamped here.
LONG KvoIntensityToVolume(float intensity)
{
    return static_cast<LONG>(-2000 + std::trunc(2000.0 * static_cast<double>(intensity)));
}

// ---- the sound layer -----------------------------------------------------------

cSoundLayer::cSoundLayer(cApplication* app, HWND) : m_app(app)
{
    if (app)
        app->SetSound(this);
    // The primary format: 16-bit stereo at 22,050 samples per second.
    m_device = CSoundDevice::Create(kMixingRate);
    if (!m_device && app)
        app->WriteToConsole("Warning: Failed to create Direct Sound Device");
}

cSoundLayer::~cSoundLayer()
{
    // Another layer may have registered since, and its entry must survive this one's end.
    if (m_app && m_app->GetSound() == this)
        m_app->SetSound(nullptr);
    delete m_device;
}

void cSoundLayer::CommitSettings()
{
    if (m_device)
        m_device->CommitDeferredSettings();
}

void cSoundLayer::SetListenerPosition(point3 position)
{
    if (m_device)
        m_device->SetListenerPosition(ToSound(position));
}

void cSoundLayer::SetListenerOrientation(point3 front, point3 top)
{
    if (m_device)
        m_device->SetListenerOrientation(ToSound(front), ToSound(top));
}

// ---- wave sounds ---------------------------------------------------------------

CKvoWaveSound::CKvoWaveSound(cApplication* app, const char* fileName) : m_app(app)
{
    cSoundLayer* layer = app ? app->GetSound() : nullptr;
    if (!layer || !layer->GetDevice())
        return;
    m_file = new CKvoWaveFile;
    // On failure m_file stays set while m_buffer stays null, which is why the methods test the
    // buffer before they use either.
    if (FAILED(m_file->Open(fileName)))
        return;
    const sKvoWaveFormat* f = m_file->GetFormat();
    sSoundFormat format;
    format.formatTag = f->formatTag;
    format.channels = f->channels;
    format.samplesPerSec = f->samplesPerSec;
    format.avgBytesPerSec = f->avgBytesPerSec;
    format.blockAlign = f->blockAlign;
    format.bitsPerSample = f->bitsPerSample;
    m_buffer = layer->GetDevice()->CreateStaticBuffer(format, m_file->GetSize());
    if (!m_buffer) {
        app->WriteToConsole("Warning: Failed to create Direct Sound Buffer");
        return;
    }
    m_size = m_file->GetSize();
    // Fill uses the file, the buffer and m_size, so it has to come after all three are set.
    Fill();
}

CKvoWaveSound::~CKvoWaveSound()
{
    delete m_buffer;
    delete m_file;
}

void CKvoWaveSound::Fill()
{
    // The block lives only for this call, so the device buffer must take its own copy of the
    // bytes.
    std::vector<BYTE> block(m_size);
    DWORD read = 0;
    m_file->Read(m_size, block.data(), &read);
    m_file->ResetFile();
    // A data chunk cut short by the file's end leaves silence at the end.
    m_buffer->Fill(block.data(), read);
}

double CKvoWaveSound::GetDuration() const
{
    if (!m_buffer || !m_file)
        return 0.0;
    const sKvoWaveFormat* f = m_file->GetFormat();
    // Converting first makes the product a double, so a high rate cannot overflow an integer. At
    // 22,050 samples per second and 4 bytes per block it is 88,200, and 176,400 bytes last 2
    // seconds.
    const double bytesPerSecond = static_cast<double>(f->samplesPerSec) * f->blockAlign;
    if (bytesPerSecond <= 0.0)
        return 0.0;
    return m_size / bytesPerSecond;
}

bool CKvoWaveSound::IsPlaying()
{
    return m_buffer && m_buffer->IsPlaying();
}

// Starts the buffer, first moving its cursor when an offset in seconds is given. At 88,200 bytes
// per second an offset of 0.5 puts the cursor at byte 44,100. An offset of zero or less does not
// rewind: play goes on from the present cursor.
void CKvoWaveSound::Play(bool loop, double offset)
{
    if (!m_buffer)
        return;
    if (offset > 0.0) {
        const sKvoWaveFormat* f = m_file->GetFormat();
        const double bytesPerSecond = static_cast<double>(f->samplesPerSec) * f->blockAlign;
        const double cursor = offset * bytesPerSecond;
        // A cursor past the buffer's end is refused and the cursor stays.
        if (cursor < m_size)
            m_buffer->SetCurrentPosition(static_cast<DWORD>(cursor));
    }
    m_buffer->Play(loop);
}

void CKvoWaveSound::Stop()
{
    if (m_buffer)
        m_buffer->Stop();
}

void CKvoWaveSound::SetVolume(float intensity)
{
    if (!m_buffer)
        return;
    m_buffer->SetVolume(KvoIntensityToVolume(intensity));
}

void CKvoWaveSound::SetPosition(point3 position)
{
    if (m_buffer)
        m_buffer->SetPosition(ToSound(position));
}

void CKvoWaveSound::SetConeOrientation(point3 direction)
{
    if (m_buffer)
        m_buffer->SetConeOrientation(ToSound(direction));
}

void CKvoWaveSound::SetMinDistance(float distance)
{
    if (m_buffer)
        m_buffer->SetMinDistance(distance);
}

void CKvoWaveSound::SetMaxDistance(float distance)
{
    if (m_buffer)
        m_buffer->SetMaxDistance(distance);
}

// A position in bytes, not seconds.
DWORD CKvoWaveSound::GetPlayCursor()
{
    return m_buffer ? m_buffer->GetCurrentPosition() : 0;
}

// Returns the device's scale rather than the intensity given to SetVolume. Without a buffer it
// returns 0, the same number that full intensity gives, so 0 alone does not prove that a sound is
// loaded.
LONG CKvoWaveSound::GetVolume() const
{
    return m_buffer ? m_buffer->GetVolume() : 0;
}

float CKvoWaveSound::GetEffectiveGain() const
{
    return m_buffer ? m_buffer->GetEffectiveGain() : 0.0f;
}

bool CKvoWaveSound::IsPlaced() const
{
    return m_buffer && m_buffer->IsPlaced();
}
