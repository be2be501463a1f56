// The analysis sink of one AudioSensor: it receives the PCM stream that the
// sound renderer plays, keeps the recent bytes in a ring, turns them into a
// loudness envelope, finds beats in it, and on request computes a band
// spectrum with an FFT. Samples arrive on the decoding thread; the sensor
// fetches results on the engine thread. The two sides never run at once: a
// sample that arrives during an analysis is dropped, and an analysis asked
// for while samples are stored is skipped (the last results are answered).
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "engine/core/kvo_allocator.h"
#include "engine/core/kvo_array.h"
#include "engine/core/kvo_export.h"

class CKvoAudioSensor;

class KVO_API CKvoAudioSensorRenderer : public CKvoAllocated {
public:
    static constexpr int kRingBytes = 204800;
    static constexpr int kBeatRing = 1024;
    static constexpr float kBeatThreshold = 50.0f;
    static constexpr double kBeatInterval = 0.4;
    static constexpr float kAfterBeatRaise = 40.0f;

    // Becomes the sensor's renderer (the sensor may be null).
    explicit CKvoAudioSensorRenderer(CKvoAudioSensor* sensor);
    virtual ~CKvoAudioSensorRenderer();
    CKvoAudioSensorRenderer(const CKvoAudioSensorRenderer&) = delete;
    CKvoAudioSensorRenderer& operator=(const CKvoAudioSensorRenderer&) = delete;

    // The media-type check: only PCM (format tag 1) is accepted.
    static bool CheckFormat(int formatTag);
    // The accepted format: the envelope step and lengths follow from it.
    void SetFormat(int formatTag, int channels, int samplesPerSec, int bitsPerSample);
    // One sample's bytes (decoding thread).
    void Receive(const std::uint8_t* data, long length);
    // The engine thread's fetch: the band request is stored, the analysis
    // runs unless samples are being stored, and the magnitude, the beat flag
    // (cleared by the fetch) and the bands (zeros when their count differs
    // from the array's length) are answered.
    bool GetResults(int frequencyDataSize, float frequencyStart, float frequencyEnd, bool* beat, float* magnitude,
                    CKvoArray<float>* bands);

    int GetStep() const { return m_step; }
    int GetStepSamples() const { return m_stepSamples; }
    int GetEnvelopeLength() const { return m_envelopeLength; }
    // The FFT size: the largest power of two up to the sample rate.
    int GetFftSize() const;
    float GetEnvelope(int i) const { return m_envelope[i]; }
    // Beats found so far.
    std::int64_t GetBeatCount() const { return m_beatWrite + 1; }
    std::uint64_t GetTotal() const { return m_total.load(std::memory_order_relaxed); }
    void ForgetSensor() { m_sensor = nullptr; }

private:
    void Store(const std::uint8_t* data, int position, int length);
    void StorePiece(const std::uint8_t* data, int position, int length);
    void Analyse(int frequencyDataSize, float frequencyStart, float frequencyEnd);

    CKvoAudioSensor* m_sensor;
    int m_formatTag = 0;
    int m_sampleRate = 0;
    int m_bits = 0;
    int m_bps = 1;
    int m_step = 0;
    int m_stepSamples = 0;
    int m_envelopeLength = 0;
    std::vector<std::uint8_t> m_ring;
    std::vector<float> m_envelope;
    // 64-bit: 32 bits would wrap after hours of sound.
    std::atomic<std::uint64_t> m_total{0};
    std::uint64_t m_lastAnalysed = 42;
    // Written by the stream; m_reported is the engine thread's copy.
    float m_magnitude = 0.0f;
    float m_reported = 0.0f;
    bool m_beat = false;
    std::vector<int> m_beats;
    std::int64_t m_beatWrite = -1;
    std::int64_t m_beatRead = 0;
    std::vector<float> m_bands;
    std::vector<float> m_fft;
    // 0 free, 1 samples being stored, 2 analysis running.
    std::atomic<int> m_owner{0};
};
