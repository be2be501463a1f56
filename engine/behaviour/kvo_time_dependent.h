// The timing base of the media nodes (MovieTexture, AudioClip): the start,
// stop, pause, resume and loop rules of X3D applied to playback, once per
// frame at the clock's current time. The media node implements the ten
// hooks that start, stop, pause and resume the media and send its outputs.
#pragma once

#include "engine/core/kvo_export.h"

class CKvoTime;

class KVO_API CKvoTimeDependent {
public:
    CKvoTimeDependent(const CKvoTimeDependent&) = delete;
    CKvoTimeDependent& operator=(const CKvoTimeDependent&) = delete;

    // The hooks, in the order the media node implements them.
    virtual void Start(double offset) = 0;
    virtual void Stop() = 0;
    virtual void SetIsActive(bool active) = 0;
    virtual void Resume() = 0;
    virtual void Pause() = 0;
    virtual void SetIsPaused(bool paused) = 0;
    virtual void SetDuration(double duration) = 0;
    // Called once per frame time while active: checks whether the media has
    // played to its end.
    virtual void Tick(double time) = 0;
    virtual void SetElapsedTime(double elapsed) = 0;
    // Shows the media's start while inactive (the first update only).
    virtual void Cue() = 0;

    // The clock the updates read (not owned).
    virtual void SetClock(CKvoTime* clock);
    // The duration the media reports; -1.0 when unknown.
    virtual void SetMediaDuration(double duration);
    // A stopTime below startTime, or a resumeTime below pauseTime, becomes
    // the largest double.
    virtual void NormalizeStopAndResumeTimes();
    // One frame's step; nothing without a clock.
    virtual void Update();

    virtual void SetLoop(bool value);
    virtual void GetLoop(bool* value);
    virtual bool GetLoop();
    virtual void SetStartTime(double value);
    virtual void GetStartTime(double* value);
    virtual double GetStartTime();
    virtual void SetStopTime(double value);
    virtual void GetStopTime(double* value);
    virtual double GetStopTime();
    virtual void SetResumeTime(double value);
    virtual void GetResumeTime(double* value);
    virtual double GetResumeTime();
    virtual void SetPauseTime(double value);
    virtual void GetPauseTime(double* value);
    virtual double GetPauseTime();

    bool IsTimeActive() const { return m_active; }
    bool IsTimePaused() const { return m_paused; }
    double GetTimeDuration() const { return m_duration; }

protected:
    CKvoTimeDependent() = default;
    // Not virtual: the media node is deleted through its own class.
    ~CKvoTimeDependent() = default;

    bool m_loop = false;
    double m_startTime = 0.0;
    double m_stopTime = 0.0;
    bool m_active = false;
    double m_resumeTime = 0.0;
    double m_pauseTime = 0.0;
    bool m_paused = false;
    double m_lastElapsed = 0.0;
    double m_duration = -1.0;
    double m_mediaDuration = -1.0;
    double m_pauseStart = 0.0;
    double m_activationTime = 0.0;
    double m_pausedDuration = 0.0;
    double m_lastUpdateTime = -1.0;
    bool m_updatedOnce = false;
    CKvoTime* m_clock = nullptr;
};
