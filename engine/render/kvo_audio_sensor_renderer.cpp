/*
 * Watches a stream of audio bytes and answers with its loudness, beats and frequency bands.
 * Receive copies each block into a byte ring and derives the envelope and beats at once;
 * GetResults runs the Fourier transform on demand over recent values. m_owner admits one of the
 * two at a time and neither waits: Receive drops its block, and GetResults repeats its last
 * answer. SetFormat supplies the step sizes both sides work with, so it has to come first.
 */
#include "engine/render/kvo_audio_sensor_renderer.h"

#include <cmath>
#include <cstring>

#include "engine/render/kvo_sound.h"

namespace {
constexpr int kFree = 0, kReceiving = 1, kAnalysing = 2;
constexpr int kValues = 1024;

// In-place radix-2 complex FFT of n points, interleaved (re, im), with the
// exponent sign isign: bit-reversal reordering, then the butterflies with
// the twiddle factors by trigonometric recurrence.
void Fft(float* data, int n, int isign)
{
    const int size = 2 * n;
    // data is 0-based here; the indices follow the 1-based classic form.
    float* d = data - 1;
    // j is the bit-reversed partner of i, counted in floats, which needs n to be a power of two.
    // With n = 4 only points 1 and 2 (binary 01 and 10) trade places; j > i makes each pair swap
    // once.
    int j = 1;
    for (int i = 1; i < size; i += 2) {
        if (j > i) {
            std::swap(d[j], d[i]);
            std::swap(d[j + 1], d[i + 1]);
        }
        int m = n;
        while (m >= 2 && j > m) {
            j -= m;
            m >>= 1;
        }
        j += m;
    }
    // mmax is the distance in floats between the two points of a butterfly; it doubles from 2
    // until it reaches size, so n = 1024 takes 10 passes.
    int mmax = 2;
    while (size > mmax) {
        const int step = mmax << 1;
        const double theta = isign * (2.0 * M_PI / mmax);
        double wtemp = std::sin(0.5 * theta);
        // This is cos(theta) - 1 written as -2 sin^2(theta / 2), which keeps its precision when
        // theta is small.
        const double wpr = -2.0 * wtemp * wtemp;
        const double wpi = std::sin(theta);
        double wr = 1.0, wi = 0.0;
        for (int m = 1; m < mmax; m += 2) {
            for (int i = m; i <= size; i += step) {
                j = i + mmax;
                const float tempr = static_cast<float>(wr * d[j] - wi * d[j + 1]);
                const float tempi = static_cast<float>(wr * d[j + 1] + wi * d[j]);
                d[j] = d[i] - tempr;
                d[j + 1] = d[i + 1] - tempi;
                d[i] += tempr;
                d[i + 1] += tempi;
            }
            wtemp = wr;
            wr = wtemp * wpr - wi * wpi + wr;
            wi = wi * wpr + wtemp * wpi + wi;
        }
        mmax = step;
    }
}
} // namespace

CKvoAudioSensorRenderer::CKvoAudioSensorRenderer(CKvoAudioSensor* sensor)
    : m_sensor(sensor), m_ring(kRingBytes, 0), m_envelope(kRingBytes, 0.0f), m_beats(kBeatRing, 0)
{
    if (m_sensor)
        m_sensor->SetRenderer(this);
}

CKvoAudioSensorRenderer::~CKvoAudioSensorRenderer()
{
    if (m_sensor && m_sensor->GetRenderer() == this)
        m_sensor->SetRenderer(nullptr);
}

bool CKvoAudioSensorRenderer::CheckFormat(int formatTag)
{
    return formatTag == 1;
}

void CKvoAudioSensorRenderer::SetFormat(int formatTag, int /*channels*/, int samplesPerSec, int bitsPerSample)
{
    m_formatTag = formatTag;
    m_sampleRate = samplesPerSec;
    m_bits = bitsPerSample;
    m_bps = bitsPerSample / 8;
    if (m_bps <= 0) {
        m_step = m_stepSamples = m_envelopeLength = 0;
        return;
    }
    // For 16-bit samples m_bps is 2, so a step is 250 bytes or 125 samples. The envelope holds one
    // value per whole step in the ring.
    m_step = 500 / m_bps;
    m_stepSamples = m_step / m_bps;
    m_envelopeLength = m_step > 0 ? kRingBytes / m_step : 0;
    if (m_stepSamples <= 0)
        m_step = 0;
}

int CKvoAudioSensorRenderer::GetFftSize() const
{
    int n = 2;
    // The transform needs a power of two; this takes the largest one not above the sample rate,
    // such as 32768 for 44100, and at least 2.
    for (int k = 1; k <= 29; ++k)
        if ((1 << k) <= m_sampleRate)
            n = 1 << k;
    return n;
}

void CKvoAudioSensorRenderer::Receive(const std::uint8_t* data, long length)
{
    int expected = kFree;
    // An analysis is running: the sample is dropped.
    if (!m_owner.compare_exchange_strong(expected, kReceiving, std::memory_order_acquire))
        return;
    if (data && length > 0) {
        const std::uint64_t total = m_total.load(std::memory_order_relaxed);
        Store(data, static_cast<int>(total % kRingBytes), length > kRingBytes ? kRingBytes + 1 : static_cast<int>(length));
        m_total.store(total + static_cast<std::uint64_t>(length), std::memory_order_relaxed);
    }
    m_owner.store(kFree, std::memory_order_release);
}

void CKvoAudioSensorRenderer::Store(const std::uint8_t* data, int position, int length)
{
    if (length <= 0 || length > kRingBytes)
        return;
    if (position + length > kRingBytes) {
        const int first = kRingBytes - position;
        StorePiece(data, position, first);
        StorePiece(data + first, 0, length - first);
    } else {
        StorePiece(data, position, length);
    }
}

void CKvoAudioSensorRenderer::StorePiece(const std::uint8_t* data, int position, int length)
{
    std::memcpy(&m_ring[position], data, static_cast<std::size_t>(length));
    if (m_step <= 0 || m_envelopeLength <= 0)
        return;
    // Only steps whose last byte has arrived are computed. With a step of 250, 500 bytes at
    // position 300 give the steps at 250 and 500; bytes 750 to 799 wait for the next piece, whose
    // start is rounded down to 750.
    const int from = position / m_step * m_step;
    const int to = (position + length) / m_step * m_step;
    for (int b = from; b < to; b += m_step) {
        int sum = 0;
        for (int s = 0; s < m_stepSamples; ++s) {
            // The last byte of a little-endian sample is its high byte. For signed 16-bit samples,
            // values near zero have 0 or 255 there and count 1 or 0, while the loudest have 127 or
            // 128 and count 128 or 127. A step whose high bytes are all 16 averages 17 and gives
            // 85.
            const int at = (b + s * m_bps + m_bps - 1) % kRingBytes;
            const int u = m_ring[at];
            sum += 128 - std::abs(u - 127);
        }
        const float v = static_cast<float>(sum) / m_stepSamples * 5.0f;
        m_envelope[(b % kRingBytes) / m_step] = v;
        m_magnitude = v;
    }
    // Beats: local peaks of the envelope above the threshold, and above a
    // limit that falls from 40 over the last beat to the threshold in 0.4 s.
    const double rate = static_cast<double>(m_sampleRate) / m_stepSamples;
    const int len = m_envelopeLength;
    for (int b = from; b < to; b += m_step) {
        const int i = b / m_step;
        const int here = i % len;
        const int prev = here == 0 ? len - 1 : here - 1;
        const int next = (here + 1) % len;
        const float v = m_envelope[here];
        if (!(v >= m_envelope[next] && v >= m_envelope[prev] && v > kBeatThreshold))
            continue;
        bool accepted = m_beatWrite < 0;
        if (!accepted) {
            const int last = m_beats[m_beatWrite % kBeatRing];
            // A negative gap means that the ring wrapped since the last beat. At 44100 samples a
            // second and 125 a step, 71 steps are about 0.2 s, so the limit is halfway down.
            int gap = here - last;
            if (gap < 0)
                gap += len;
            const double t = rate > 0.0 ? gap / rate : 1.0;
            double limit = kBeatThreshold;
            if (t <= kBeatInterval) {
                const double a = m_envelope[last] + kAfterBeatRaise;
                limit = a - t * (a - kBeatThreshold) / kBeatInterval;
            }
            accepted = v > limit;
        }
        if (accepted) {
            ++m_beatWrite;
            m_beats[m_beatWrite % kBeatRing] = here;
        }
    }
}

bool CKvoAudioSensorRenderer::GetResults(int frequencyDataSize, float frequencyStart, float frequencyEnd, bool* beat,
                                         float* magnitude, CKvoArray<float>* bands)
{
    int expected = kFree;
    // Samples are being stored: the last results are answered.
    if (m_owner.compare_exchange_strong(expected, kAnalysing, std::memory_order_acquire)) {
        Analyse(frequencyDataSize, frequencyStart, frequencyEnd);
        // The stream's last value, read while the stream stands still.
        m_reported = m_magnitude;
        m_owner.store(kFree, std::memory_order_release);
    }
    if (magnitude)
        *magnitude = m_reported;
    if (beat)
        *beat = m_beat;
    // A beat is reported once: the flag is cleared even if the caller passed no place for it.
    m_beat = false;
    if (bands) {
        if (bands->size() == m_bands.size())
            for (std::size_t i = 0; i < m_bands.size(); ++i)
                (*bands)[i] = m_bands[i];
        else
            for (float& v : *bands)
                v = 0.0f;
    }
    return true;
}

void CKvoAudioSensorRenderer::Analyse(int n, float start, float end)
{
    const std::uint64_t total = m_total.load(std::memory_order_relaxed);
    if (m_step <= 0 || total == m_lastAnalysed)
        return;
    m_lastAnalysed = total;
    const double rate = static_cast<double>(m_sampleRate) / m_stepSamples;
    const double now = static_cast<double>(total) / (static_cast<double>(m_bps) * m_sampleRate);
    while (m_beatWrite >= 0 && m_beatRead <= m_beatWrite) {
        const double t = m_beats[m_beatRead % kBeatRing] / rate;
        if (t > now)
            break;
        m_beat = true;
        ++m_beatRead;
    }
    if (n <= 0)
        return;
    const int size = GetFftSize();
    m_fft.assign(static_cast<std::size_t>(2) * size, 0.0f);
    const std::int64_t write = static_cast<std::int64_t>(total % kRingBytes);
    for (int k = 0; k < kValues && k < size; ++k) {
        // Takes the high bytes of up to 1024 consecutive samples, the last one lying just before
        // the newest. For 16-bit samples they run from write - 2049 to write - 3. If size is
        // larger, the rest of the buffer stays zero.
        std::int64_t at = write - static_cast<std::int64_t>(kValues + 1 - k) * m_bps + (m_bps - 1);
        at %= kRingBytes;
        if (at < 0)
            at += kRingBytes;
        m_fft[static_cast<std::size_t>(2) * k] = m_ring[static_cast<std::size_t>(at)];
    }
    Fft(m_fft.data(), size, 1);
    if (static_cast<int>(m_bands.size()) != n)
        m_bands.assign(static_cast<std::size_t>(n), 0.0f);
    const int first = static_cast<int>(size * start);
    const double span = (static_cast<double>(end) - start) * size;
    int x = first < 0 ? 0 : first;
    for (int j = 0; j < n; ++j) {
        double sum = 0.0;
        int count = 0;
        // x counts floats, not complex points, so a fraction of 1 reaches point size / 2, half the
        // sample rate, and real and imaginary parts enter the mean alike. With size 32768, start
        // 0, end 0.5 and n = 4, the first band takes x from 0 to 4095. A band without floats gets
        // 0.
        while (x < size && span > 0.0 && (x - first) / span < static_cast<double>(j + 1) / n) {
            sum += std::fabs(m_fft[static_cast<std::size_t>(x)]);
            ++count;
            ++x;
        }
        m_bands[static_cast<std::size_t>(j)] = count ? static_cast<float>(sum / count) : 0.0f;
    }
}
