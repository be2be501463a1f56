/*
 * Decides from the clock's stored time when media starts, pauses, resumes and ends, and calls the
 * media node's hooks for each change. The setters only store values, which the next Update
 * compares with the current time. One Update makes at most one of these transitions, then ticks
 * the media and sends the elapsed time if it is still active. The clock has to be advanced before
 * Update, which reads it but never moves it.
 */
#include "engine/behaviour/kvo_time_dependent.h"

#include <algorithm>
#include <cfloat>

#include "engine/behaviour/kvo_time.h"

void CKvoTimeDependent::SetClock(CKvoTime* clock)
{
    m_clock = clock;
}

void CKvoTimeDependent::SetMediaDuration(double duration)
{
    m_mediaDuration = duration;
}

void CKvoTimeDependent::NormalizeStopAndResumeTimes()
{
    if (m_stopTime < m_startTime)
        m_stopTime = DBL_MAX;
    if (m_resumeTime < m_pauseTime)
        m_resumeTime = DBL_MAX;
}

void CKvoTimeDependent::Update()
{
    if (!m_clock)
        return;
    const double now = m_clock->GetCurrentTime();
    // The reported duration reaches the node's output here, not in SetMediaDuration, and only when
    // it differs from the last one sent.
    if (m_mediaDuration != m_duration) {
        m_duration = m_mediaDuration;
        SetDuration(m_duration);
    }
    // Unlike the time sensor's, the media's end is the earlier of stopTime
    // and the end of the media.
    double end = DBL_MAX;
    // A stop time at or before the start is ignored. With start 10 and duration 4, stop 12 ends at
    // 12, while stop 9 leaves the end at 14. Looping media or an unknown duration has no end of
    // its own.
    if (m_stopTime > m_startTime && m_stopTime < DBL_MAX)
        end = m_stopTime;
    if (!m_loop && m_duration != -1.0)
        end = std::min(end, m_startTime + m_duration);
    if (m_paused) {
        // The later of pauseTime and resumeTime decides the state, so equal values, such as the
        // initial zeros, neither pause nor resume.
        if (now >= m_resumeTime && m_resumeTime > m_pauseTime) {
            Resume();
            SetIsPaused(false);
            m_paused = false;
            m_pausedDuration += now - m_pauseStart;
        }
    } else if (m_active) {
        if (now >= end) {
            Stop();
            SetIsActive(false);
            m_active = false;
        } else if (now >= m_pauseTime && m_pauseTime > m_resumeTime) {
            Pause();
            SetIsPaused(true);
            m_pauseStart = now;
            m_paused = true;
        }
    } else if (now >= m_startTime && now < end) {
        // The offset lets late media catch up: start 10 first seen at 10.25 starts 0.25 seconds
        // in.
        Start(now - m_startTime);
        SetIsActive(true);
        m_activationTime = now;
        m_pausedDuration = 0.0;
        m_active = true;
    }
    if (m_active) {
        if (m_lastUpdateTime == -1.0 || m_lastUpdateTime != now)
            Tick(now);
        if (!m_paused) {
            // Activated at 100 and paused from 103 to 105, the media has 6 seconds elapsed at 108.
            const double elapsed = now - m_activationTime - m_pausedDuration;
            if (elapsed >= 0.0 && elapsed != m_lastElapsed) {
                m_lastElapsed = elapsed;
                SetElapsedTime(elapsed);
            }
        }
    } else if (!m_updatedOnce) {
        Cue();
    }
    m_lastUpdateTime = now;
    m_updatedOnce = true;
}

void CKvoTimeDependent::SetLoop(bool value)
{
    m_loop = value;
}

void CKvoTimeDependent::GetLoop(bool* value)
{
    if (value)
        *value = m_loop;
}

bool CKvoTimeDependent::GetLoop()
{
    return m_loop;
}

void CKvoTimeDependent::SetStartTime(double value)
{
    m_startTime = value;
}

void CKvoTimeDependent::GetStartTime(double* value)
{
    if (value)
        *value = m_startTime;
}

double CKvoTimeDependent::GetStartTime()
{
    return m_startTime;
}

void CKvoTimeDependent::SetStopTime(double value)
{
    m_stopTime = value;
}

void CKvoTimeDependent::GetStopTime(double* value)
{
    if (value)
        *value = m_stopTime;
}

double CKvoTimeDependent::GetStopTime()
{
    return m_stopTime;
}

void CKvoTimeDependent::SetResumeTime(double value)
{
    m_resumeTime = value;
}

void CKvoTimeDependent::GetResumeTime(double* value)
{
    if (value)
        *value = m_resumeTime;
}

double CKvoTimeDependent::GetResumeTime()
{
    return m_resumeTime;
}

void CKvoTimeDependent::SetPauseTime(double value)
{
    m_pauseTime = value;
}

void CKvoTimeDependent::GetPauseTime(double* value)
{
    if (value)
        *value = m_pauseTime;
}

double CKvoTimeDependent::GetPauseTime()
{
    return m_pauseTime;
}
