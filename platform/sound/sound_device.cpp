/*
 * Plays sound through OpenAL behind an interface shaped like DirectSound: a device with a
 * listener, fixed buffers with a byte cursor, and streams fed with 16-bit PCM. Position, cone and
 * distance settings are collected as pending values and take effect when CommitDeferredSettings
 * copies them and pushes them to each buffer and stream. OpenAL's own distance attenuation is off;
 * the gain is computed here from volume and listener distance. Buffers create their OpenAL objects
 * at the first Play, streams in their constructor. The device's lock is taken before a stream's
 * lock, and objects may outlive the device, after which they stay silent.
 */
#include "platform/sound/sound_device.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>
#include <cmath>
#include <cstring>

// Hundredths of a decibel to a linear factor: -2000 is -20 dB and gives 10^-1 = 0.1. At -10000 and
// below the result is exact silence rather than a tiny gain, and positive values do not amplify.
float SoundVolumeToGain(std::int32_t hundredths)
{
    if (hundredths <= -10000)
        return 0.0f;
    if (hundredths >= 0)
        return 1.0f;
    return static_cast<float>(std::pow(10.0, hundredths / 2000.0));
}

// Full volume up to minDistance, then falling as min/distance: with minDistance 10, a distance of
// 40 gives 0.25. Beyond maxDistance the sound is cut to silence, and that test comes first. A
// maxDistance of 0 or less means no cut-off, a minDistance of 0 or less no attenuation.
float SoundDistanceGain(float distance, float minDistance, float maxDistance)
{
    if (maxDistance > 0.0f && distance > maxDistance)
        return 0.0f;
    if (minDistance <= 0.0f || distance <= minDistance)
        return 1.0f;
    return minDistance / distance;
}

namespace {

// The engine's 3-D space is DirectSound's left-handed one; OpenAL's is
// right-handed.
void ToAl(sSoundVector v, ALfloat* out)
{
    out[0] = v.x;
    out[1] = v.y;
    // Flipping one axis changes the handedness; positions, directions and the listener's vectors
    // must all pass through here to agree with each other.
    out[2] = -v.z;
}

float DistanceBetween(sSoundVector a, sSoundVector b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

} // namespace

// ---- the device -----------------------------------------------------------

CSoundDevice* CSoundDevice::Create(int mixingRate)
{
    ALCdevice* device = alcOpenDevice(nullptr);
    if (!device)
        return nullptr;
    // A zero-terminated list of pairs; for a rate of 0 or less it is not passed, and OpenAL picks
    // the rate itself.
    const ALCint attributes[] = {ALC_FREQUENCY, mixingRate, 0};
    ALCcontext* context = alcCreateContext(device, mixingRate > 0 ? attributes : nullptr);
    if (!context) {
        alcCloseDevice(device);
        return nullptr;
    }
    auto* out = new CSoundDevice;
    out->m_alDevice = device;
    out->m_alContext = context;
    out->MakeCurrent();
    // ApplyGain already includes the distance in the gain, so OpenAL must not attenuate a second
    // time.
    alDistanceModel(AL_NONE);
    // Sends the listener's initial values, so that OpenAL and m_listener agree from the start.
    out->CommitDeferredSettings();
    return out;
}

CSoundDevice::~CSoundDevice()
{
    std::vector<CSoundBuffer*> left;
    std::vector<CSoundStream*> streams;
    {
        // The lists are emptied under the lock, which is released before any stream's lock is
        // taken.
        std::lock_guard<std::mutex> guard(m_lock);
        left.swap(m_buffers);
        streams.swap(m_streams);
    }
    for (CSoundStream* stream : streams) {
        std::lock_guard<std::mutex> guard(stream->m_lock);
        MakeCurrent();
        if (stream->m_alSource) {
            alSourceStop(stream->m_alSource);
            alSourcei(stream->m_alSource, AL_BUFFER, 0);
            alDeleteSources(1, &stream->m_alSource);
        }
        if (!stream->m_free.empty())
            alDeleteBuffers(static_cast<ALsizei>(stream->m_free.size()), stream->m_free.data());
        stream->m_free.clear();
        stream->m_alSource = 0;
        // A null device tells the stream's methods and its destructor that the OpenAL objects are
        // gone.
        stream->m_device = nullptr;
    }
    // Buffers that outlive the device play nothing more.
    for (CSoundBuffer* buffer : left) {
        MakeCurrent();
        if (buffer->m_alSource)
            alDeleteSources(1, &buffer->m_alSource);
        if (buffer->m_alBuffer)
            alDeleteBuffers(1, &buffer->m_alBuffer);
        buffer->m_alSource = buffer->m_alBuffer = 0;
        buffer->m_device = nullptr;
    }
    // A context that is still current must be released before it can be destroyed.
    if (alcGetCurrentContext() == static_cast<ALCcontext*>(m_alContext))
        alcMakeContextCurrent(nullptr);
    alcDestroyContext(static_cast<ALCcontext*>(m_alContext));
    alcCloseDevice(static_cast<ALCdevice*>(m_alDevice));
}

// OpenAL calls act on the process's current context, so methods call this before them in case
// another device's context was made current meanwhile.
void CSoundDevice::MakeCurrent()
{
    if (alcGetCurrentContext() != static_cast<ALCcontext*>(m_alContext))
        alcMakeContextCurrent(static_cast<ALCcontext*>(m_alContext));
}

CSoundBuffer* CSoundDevice::CreateStaticBuffer(const sSoundFormat& format, std::uint32_t size)
{
    // Realize relies on these checks: it divides by blockAlign and knows four sample layouts. For
    // 16-bit stereo, blockAlign must be 2 * 16 / 8 = 4. The size need not be a multiple of it.
    if (format.formatTag != 1 || (format.channels != 1 && format.channels != 2) ||
        (format.bitsPerSample != 8 && format.bitsPerSample != 16) || format.samplesPerSec == 0 ||
        format.blockAlign != format.channels * format.bitsPerSample / 8 || size == 0)
        return nullptr;
    // The samples start as silence, which is 0x80 for unsigned 8-bit data and 0 for 16-bit. No
    // OpenAL object exists yet; Play makes it through Realize.
    auto* buffer = new CSoundBuffer(this, format, size);
    std::lock_guard<std::mutex> guard(m_lock);
    m_buffers.push_back(buffer);
    return buffer;
}

// Called from the buffer's destructor so that a later commit does not reach a deleted object.
void CSoundDevice::Forget(CSoundBuffer* buffer)
{
    std::lock_guard<std::mutex> guard(m_lock);
    std::erase(m_buffers, buffer);
}

// Changes only the pending listener; it is heard after CommitDeferredSettings.
void CSoundDevice::SetListenerPosition(sSoundVector p)
{
    m_pendingListener.position = p;
}

void CSoundDevice::SetListenerOrientation(sSoundVector front, sSoundVector top)
{
    m_pendingListener.front = front;
    m_pendingListener.top = top;
}

void CSoundDevice::CommitDeferredSettings()
{
    MakeCurrent();
    // The listener must be taken over before the loops below, because each Commit computes its
    // distance gain from m_listener. A sound that did not move is thus also adjusted when the
    // listener does.
    m_listener = m_pendingListener;
    ALfloat position[3];
    ToAl(m_listener.position, position);
    alListenerfv(AL_POSITION, position);
    // OpenAL expects the front vector followed by the top vector in one array of six.
    ALfloat orientation[6];
    ToAl(m_listener.front, orientation);
    ToAl(m_listener.top, orientation + 3);
    alListenerfv(AL_ORIENTATION, orientation);
    std::lock_guard<std::mutex> guard(m_lock);
    for (CSoundBuffer* buffer : m_buffers)
        buffer->Commit();
    for (CSoundStream* stream : m_streams)
        stream->Commit();
}

CSoundStream* CSoundDevice::CreateStream(int channels, int rate)
{
    if ((channels != 1 && channels != 2) || rate <= 0)
        return nullptr;
    auto* stream = new CSoundStream(this, channels, rate);
    std::lock_guard<std::mutex> guard(m_lock);
    m_streams.push_back(stream);
    return stream;
}

void CSoundDevice::Forget(CSoundStream* stream)
{
    std::lock_guard<std::mutex> guard(m_lock);
    std::erase(m_streams, stream);
}

// ---- buffers --------------------------------------------------------------

CSoundBuffer::CSoundBuffer(CSoundDevice* device, const sSoundFormat& format, std::uint32_t size)
    : m_device(device), m_format(format), m_data(size, format.bitsPerSample == 8 ? 0x80 : 0)
{
}

CSoundBuffer::~CSoundBuffer()
{
    // Without a device, its destructor has already deleted the source and the buffer.
    if (!m_device)
        return;
    m_device->Forget(this);
    m_device->MakeCurrent();
    // The source goes first, as OpenAL refuses to delete a buffer that is still attached to one.
    if (m_alSource) {
        alSourceStop(m_alSource);
        alDeleteSources(1, &m_alSource);
    }
    if (m_alBuffer)
        alDeleteBuffers(1, &m_alBuffer);
}

// Copies at most the buffer's size; shorter data leaves the old tail in place. A playing sound
// falls silent, and the next Play builds new OpenAL objects from the changed data and continues at
// the saved cursor. That cursor is read before the stop, since a stopped source reports 0.
void CSoundBuffer::Fill(const void* data, std::uint32_t size)
{
    std::memcpy(m_data.data(), data, std::min<std::size_t>(size, m_data.size()));
    if (m_alSource) {
        // The new contents play from the next start.
        m_cursor = GetCurrentPosition();
        m_device->MakeCurrent();
        alSourceStop(m_alSource);
        alDeleteSources(1, &m_alSource);
        alDeleteBuffers(1, &m_alBuffer);
        m_alSource = m_alBuffer = 0;
    }
}

// Builds the source and buffer from m_data on demand, and again when the channel layout has to
// change. OpenAL places only mono data in space, so a stereo sound that has become placed is
// rebuilt as mono; one that is already playing changes over at its next Play.
void CSoundBuffer::Realize()
{
    if (!m_device)
        return;
    const bool mono = m_applied.placed || m_format.channels == 1;
    if (m_alSource && mono == m_mono)
        return;
    m_device->MakeCurrent();
    if (m_alSource) {
        m_cursor = GetCurrentPosition();
        alDeleteSources(1, &m_alSource);
        alDeleteBuffers(1, &m_alBuffer);
        m_alSource = m_alBuffer = 0;
    }
    m_mono = mono;
    const bool wide = m_format.bitsPerSample == 16;
    // Rounds down to whole frames: 10 bytes with blockAlign 4 give 2 frames, and the last 2 bytes
    // are not played.
    const std::size_t frames = m_data.size() / m_format.blockAlign;
    ALenum alFormat = 0;
    std::vector<std::uint8_t> mixed;
    const void* pcm = m_data.data();
    std::size_t bytes = frames * m_format.blockAlign;
    if (m_format.channels == 2 && mono) {
        // Placed sound is mono: the two channels are averaged.
        mixed.resize(frames * (wide ? 2 : 1));
        for (std::size_t i = 0; i < frames; ++i) {
            if (wide) {
                std::int16_t l, r;
                std::memcpy(&l, &m_data[i * 4], 2);
                std::memcpy(&r, &m_data[i * 4 + 2], 2);
                // The sum is formed as int, so two loud samples cannot overflow: 30000 and 20000
                // give 25000.
                const auto m = static_cast<std::int16_t>((l + r) / 2);
                std::memcpy(&mixed[i * 2], &m, 2);
            } else {
                // Unsigned samples average correctly around their midpoint: 0x80 and 0x80 stay
                // 0x80, still silence.
                mixed[i] = static_cast<std::uint8_t>((m_data[i * 2] + m_data[i * 2 + 1]) / 2);
            }
        }
        pcm = mixed.data();
        bytes = mixed.size();
    }
    if (mono)
        alFormat = wide ? AL_FORMAT_MONO16 : AL_FORMAT_MONO8;
    else
        alFormat = wide ? AL_FORMAT_STEREO16 : AL_FORMAT_STEREO8;
    alGenBuffers(1, &m_alBuffer);
    alBufferData(m_alBuffer, alFormat, pcm, static_cast<ALsizei>(bytes), static_cast<ALsizei>(m_format.samplesPerSec));
    alGenSources(1, &m_alSource);
    alSourcei(m_alSource, AL_BUFFER, static_cast<ALint>(m_alBuffer));
    alSourcef(m_alSource, AL_ROLLOFF_FACTOR, 0.0f);
    // A new source has default settings, so placement and gain must be applied to it again.
    Commit();
    // The cursor counts bytes and OpenAL counts frames: byte 400 with blockAlign 4 is frame 100.
    alSourcei(m_alSource, AL_SAMPLE_OFFSET, static_cast<ALint>(m_cursor / m_format.blockAlign));
}

void CSoundBuffer::Play(bool loop)
{
    if (!m_device)
        return;
    // Read before Realize, which may replace the source whose offset this is.
    const std::uint32_t cursor = GetCurrentPosition();
    Realize();
    m_loop = loop;
    m_device->MakeCurrent();
    alSourcei(m_alSource, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    ALint state = 0;
    alGetSourcei(m_alSource, AL_SOURCE_STATE, &state);
    // A second Play on a running sound changes just the looping and does not restart it.
    if (state == AL_PLAYING)
        return;
    // A paused source keeps its own offset and continues there. For a new or rewound source the
    // cursor is applied after the start; one that ran to its end has cursor 0 and begins again.
    const bool resumes = state == AL_PAUSED;
    alSourcePlay(m_alSource);
    // A stopped or new source starts at the beginning; the cursor decides.
    if (!resumes && cursor > 0)
        alSourcei(m_alSource, AL_SAMPLE_OFFSET, static_cast<ALint>(cursor / m_format.blockAlign));
}

void CSoundBuffer::Stop()
{
    if (!m_device || !m_alSource)
        return;
    m_device->MakeCurrent();
    ALint state = 0;
    alGetSourcei(m_alSource, AL_SOURCE_STATE, &state);
    // A stopped buffer keeps its play cursor.
    if (state == AL_PLAYING)
        alSourcePause(m_alSource);
}

// A paused sound, one that has ended and one that was not yet started all count as not playing.
bool CSoundBuffer::IsPlaying()
{
    if (!m_device || !m_alSource)
        return false;
    m_device->MakeCurrent();
    ALint state = 0;
    alGetSourcei(m_alSource, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
}

bool CSoundBuffer::SetCurrentPosition(std::uint32_t bytes)
{
    // A position at or past the end is refused and the cursor stays as it was.
    if (bytes >= m_data.size())
        return false;
    // Rounds down to the start of a frame: 4003 with blockAlign 4 becomes 4000.
    bytes -= bytes % m_format.blockAlign;
    m_cursor = bytes;
    if (m_device && m_alSource) {
        m_device->MakeCurrent();
        ALint state = 0;
        alGetSourcei(m_alSource, AL_SOURCE_STATE, &state);
        // GetCurrentPosition reports 0 for a stopped source, so without the rewind to the initial
        // state the new cursor would be lost at the next Play.
        if (state == AL_STOPPED)
            alSourceRewind(m_alSource);
        alSourcei(m_alSource, AL_SAMPLE_OFFSET, static_cast<ALint>(bytes / m_format.blockAlign));
    }
    return true;
}

std::uint32_t CSoundBuffer::GetCurrentPosition()
{
    if (!m_device || !m_alSource)
        return m_cursor;
    m_device->MakeCurrent();
    ALint state = 0;
    alGetSourcei(m_alSource, AL_SOURCE_STATE, &state);
    // A source that has not started does not know the cursor yet, so the remembered value counts.
    // A stopped one has run to its end and is back at 0; playing and paused sources report their
    // own offset.
    if (state == AL_INITIAL)
        return m_cursor;
    if (state == AL_STOPPED)
        return 0;
    ALint frame = 0;
    alGetSourcei(m_alSource, AL_SAMPLE_OFFSET, &frame);
    return static_cast<std::uint32_t>(frame) * m_format.blockAlign;
}

// Takes effect at once, unlike the position, cone and distance settings, which wait for a commit.
void CSoundBuffer::SetVolume(std::int32_t hundredths)
{
    m_volume = std::clamp<std::int32_t>(hundredths, -10000, 0);
    ApplyGain();
}

// Any of the four placement setters marks the sound as placed, which from the next commit on gives
// it a position and distance gain and makes Realize use mono data.
void CSoundBuffer::SetPosition(sSoundVector p)
{
    m_pending.position = p;
    m_pending.placed = true;
}

void CSoundBuffer::SetConeOrientation(sSoundVector d)
{
    m_pending.cone = d;
    m_pending.placed = true;
}

void CSoundBuffer::SetMinDistance(float d)
{
    m_pending.minDistance = d;
    m_pending.placed = true;
}

void CSoundBuffer::SetMaxDistance(float d)
{
    m_pending.maxDistance = d;
    m_pending.placed = true;
}

void CSoundBuffer::ApplyGain()
{
    // Volume and distance factors multiply: volume -2000 gives 0.1, and minDistance 10 at distance
    // 40 gives 0.25, together 0.025. The value is stored even while no source exists.
    float gain = SoundVolumeToGain(m_volume);
    if (m_applied.placed && m_device)
        gain *= SoundDistanceGain(DistanceBetween(m_applied.position, m_device->m_listener.position),
                                  m_applied.minDistance, m_applied.maxDistance);
    m_effectiveGain = gain;
    if (m_device && m_alSource) {
        m_device->MakeCurrent();
        alSourcef(m_alSource, AL_GAIN, gain);
    }
}

// Under the device's lock, with its context current.
void CSoundBuffer::Commit()
{
    m_applied = m_pending;
    if (m_alSource) {
        ALfloat v[3];
        if (m_applied.placed) {
            alSourcei(m_alSource, AL_SOURCE_RELATIVE, AL_FALSE);
            ToAl(m_applied.position, v);
            alSourcefv(m_alSource, AL_POSITION, v);
            ToAl(m_applied.cone, v);
            alSourcefv(m_alSource, AL_DIRECTION, v);
        } else {
            // An unplaced sound sits at zero relative to the listener, so it moves with the
            // listener and keeps its volume.
            alSourcei(m_alSource, AL_SOURCE_RELATIVE, AL_TRUE);
            v[0] = v[1] = v[2] = 0.0f;
            alSourcefv(m_alSource, AL_POSITION, v);
        }
    }
    ApplyGain();
}

// ---- streams --------------------------------------------------------------

CSoundStream::CSoundStream(CSoundDevice* device, int channels, int rate)
    : m_device(device), m_channels(channels), m_rate(rate)
{
    // The source starts relative to the listener with no rolloff, so a stream is heard unplaced
    // until a commit places it.
    device->MakeCurrent();
    alGenSources(1, &m_alSource);
    alSourcef(m_alSource, AL_ROLLOFF_FACTOR, 0.0f);
    alSourcei(m_alSource, AL_SOURCE_RELATIVE, AL_TRUE);
}

CSoundStream::~CSoundStream()
{
    // The stream's lock is released before Forget takes the device's. CommitDeferredSettings takes
    // them in the order device, stream, so holding both the other way round could deadlock.
    CSoundDevice* device = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        device = m_device;
    }
    if (!device)
        return;
    device->Forget(this);
    std::lock_guard<std::mutex> guard(m_lock);
    device->MakeCurrent();
    // Stopping a playing or paused source marks its queued buffers as processed, which OpenAL
    // requires before they can be unqueued and deleted.
    alSourceStop(m_alSource);
    ALint queued = 0;
    alGetSourcei(m_alSource, AL_BUFFERS_QUEUED, &queued);
    std::vector<ALuint> names(static_cast<std::size_t>(queued));
    if (queued)
        alSourceUnqueueBuffers(m_alSource, queued, names.data());
    alDeleteSources(1, &m_alSource);
    names.insert(names.end(), m_free.begin(), m_free.end());
    if (!names.empty())
        alDeleteBuffers(static_cast<ALsizei>(names.size()), names.data());
}

// Under the lock with the context current.
void CSoundStream::Reclaim()
{
    // Takes the played buffers off the queue and keeps their names in m_free for reuse, so steady
    // streaming does not keep creating new ones.
    ALint processed = 0;
    alGetSourcei(m_alSource, AL_BUFFERS_PROCESSED, &processed);
    while (processed-- > 0) {
        ALuint name = 0;
        alSourceUnqueueBuffers(m_alSource, 1, &name);
        ALint size = 0;
        alGetBufferi(name, AL_SIZE, &size);
        // The subtraction is capped at the current count so that the unsigned value cannot wrap
        // below 0.
        m_queuedBytes -= std::min<std::uint64_t>(m_queuedBytes, static_cast<std::uint64_t>(size));
        m_free.push_back(name);
    }
}

// Appends 16-bit samples. An incomplete last frame is cut off: in stereo, 1023 bytes become 1020.
// OpenAL copies the data, so the caller may reuse its memory afterwards.
void CSoundStream::Queue(const void* pcm, std::uint32_t bytes)
{
    std::lock_guard<std::mutex> guard(m_lock);
    const std::uint32_t frame = static_cast<std::uint32_t>(m_channels) * 2;
    bytes -= bytes % frame;
    if (!m_device || !bytes)
        return;
    m_device->MakeCurrent();
    // Has to come before the restart below: a stopped source plays its queue from the front, so
    // buffers already heard would sound again.
    Reclaim();
    ALuint name = 0;
    if (m_free.empty()) {
        alGenBuffers(1, &name);
    } else {
        name = m_free.back();
        m_free.pop_back();
    }
    alBufferData(name, m_channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, pcm, static_cast<ALsizei>(bytes),
                 m_rate);
    alSourceQueueBuffers(m_alSource, 1, &name);
    m_queuedBytes += bytes;
    ALint state = 0;
    alGetSourcei(m_alSource, AL_SOURCE_STATE, &state);
    // A source that ran dry stops; queued sound starts it again.
    if (m_playing && state != AL_PLAYING)
        alSourcePlay(m_alSource);
}

// Discards the queued sound but not the playing state. Stopping first lets Reclaim collect the
// buffers that were not yet heard.
void CSoundStream::Flush()
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_device)
        return;
    m_device->MakeCurrent();
    alSourceStop(m_alSource);
    Reclaim();
    m_queuedBytes = 0;
    if (m_playing)
        alSourcePlay(m_alSource);
}

void CSoundStream::Play()
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Records the wish to play rather than the source's state. A source with an empty queue stops,
    // and Queue uses this flag to decide whether to start it again.
    m_playing = true;
    if (!m_device)
        return;
    m_device->MakeCurrent();
    alSourcePlay(m_alSource);
}

void CSoundStream::Pause()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_playing = false;
    if (!m_device)
        return;
    m_device->MakeCurrent();
    alSourcePause(m_alSource);
}

double CSoundStream::GetQueuedSeconds()
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_device) {
        m_device->MakeCurrent();
        Reclaim();
    }
    // Two bytes per sample: at 44100 Hz stereo, 176400 bytes are one second. A buffer is
    // subtracted once it has played out, so the result still counts the part of the current one
    // already heard.
    return static_cast<double>(m_queuedBytes) / (static_cast<double>(m_rate) * m_channels * 2);
}

void CSoundStream::SetVolume(std::int32_t hundredths)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_volume = std::clamp<std::int32_t>(hundredths, -10000, 0);
    ApplyGain();
}

void CSoundStream::SetPosition(sSoundVector p)
{
    // The lock keeps Commit, which may come from another thread through the device, from copying a
    // half-written setting.
    std::lock_guard<std::mutex> guard(m_lock);
    m_pending.position = p;
    m_pending.placed = true;
}

void CSoundStream::SetConeOrientation(sSoundVector d)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_pending.cone = d;
    m_pending.placed = true;
}

void CSoundStream::SetMinDistance(float d)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_pending.minDistance = d;
    m_pending.placed = true;
}

void CSoundStream::SetMaxDistance(float d)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_pending.maxDistance = d;
    m_pending.placed = true;
}

// The gain as last computed by a volume change or a commit; pending placement is not in it yet.
float CSoundStream::GetEffectiveGain()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_effectiveGain;
}

// Under the lock.
void CSoundStream::ApplyGain()
{
    // Must not take m_lock itself: SetVolume and Commit already hold it, and the mutex is not
    // recursive.
    float gain = SoundVolumeToGain(m_volume);
    if (m_applied.placed && m_device)
        gain *= SoundDistanceGain(DistanceBetween(m_applied.position, m_device->m_listener.position),
                                  m_applied.minDistance, m_applied.maxDistance);
    m_effectiveGain = gain;
    if (m_device) {
        m_device->MakeCurrent();
        alSourcef(m_alSource, AL_GAIN, gain);
    }
}

// Under the device's lock, with its context current.
void CSoundStream::Commit()
{
    // Second in the lock order, after the device's lock held by CommitDeferredSettings.
    std::lock_guard<std::mutex> guard(m_lock);
    m_applied = m_pending;
    ALfloat v[3];
    if (m_applied.placed) {
        alSourcei(m_alSource, AL_SOURCE_RELATIVE, AL_FALSE);
        ToAl(m_applied.position, v);
        alSourcefv(m_alSource, AL_POSITION, v);
        ToAl(m_applied.cone, v);
        alSourcefv(m_alSource, AL_DIRECTION, v);
    }
    ApplyGain();
}
