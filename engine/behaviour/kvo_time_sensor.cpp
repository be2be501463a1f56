/*
 * Runs an X3D time sensor as a small state machine over the clock's stored time. Poll applies a
 * due resume, end, pause and start in that order, then sends the time events for the frame. All of
 * them derive from startTime, the paused time so far and the end that endTime works out. The
 * setters refuse changes that would upset a running cycle, and SetStopTime and SetEnabled can end
 * the sensor between polls. Without a clock, Poll leaves the state as it is.
 */
#include "engine/behaviour/kvo_time_sensor.h"

#include <cfloat>
#include <cmath>

#include "engine/behaviour/kvo_member_records.h"
#include "engine/behaviour/kvo_time.h"
#include "engine/core/kvo_world.h"
#include "engine/host/application.h"

KVO_FIELD_RECORD(CKvoTimeSensor, cycleInterval, CycleInterval, eSFTime, double)
KVO_FIELD_RECORD(CKvoTimeSensor, loop, Loop, eSFBool, bool)
KVO_FIELD_RECORD(CKvoTimeSensor, pauseTime, PauseTime, eSFTime, double)
KVO_FIELD_RECORD(CKvoTimeSensor, resumeTime, ResumeTime, eSFTime, double)
KVO_FIELD_RECORD(CKvoTimeSensor, startTime, StartTime, eSFTime, double)
KVO_FIELD_RECORD(CKvoTimeSensor, stopTime, StopTime, eSFTime, double)
KVO_EVENT_OUT_RECORD(CKvoTimeSensor, cycleInterval_changed, eSFTime, m_cycleIntervalChanged)
KVO_EVENT_OUT_RECORD(CKvoTimeSensor, loop_changed, eSFBool, m_loopChanged)
KVO_EVENT_OUT_RECORD(CKvoTimeSensor, pauseTime_changed, eSFTime, m_pauseTimeChanged)
KVO_EVENT_OUT_RECORD(CKvoTimeSensor, resumeTime_changed, eSFTime, m_resumeTimeChanged)
KVO_EVENT_OUT_RECORD(CKvoTimeSensor, startTime_changed, eSFTime, m_startTimeChanged)
KVO_EVENT_OUT_RECORD(CKvoTimeSensor, stopTime_changed, eSFTime, m_stopTimeChanged)
KVO_EVENT_OUT_RECORD(CKvoTimeSensor, cycleTime, eSFTime, m_cycleTime)
KVO_EVENT_OUT_RECORD(CKvoTimeSensor, elapsedTime, eSFTime, m_elapsedTime)
KVO_EVENT_OUT_RECORD(CKvoTimeSensor, fraction_changed, eSFFloat, m_fractionChanged)
KVO_EVENT_OUT_RECORD(CKvoTimeSensor, isActive, eSFBool, m_isActiveOut)
KVO_EVENT_OUT_RECORD(CKvoTimeSensor, isPaused, eSFBool, m_isPaused)
KVO_EVENT_OUT_RECORD(CKvoTimeSensor, time, eSFTime, m_time)

namespace {
// The "never" marks are compared bit for bit, never with a tolerance.
constexpr double kNever = -1.0;
} // namespace

KVO_NODE_CLASS_RECORD(CKvoTimeSensor, CKvoSensor,
    &CKvoTimeSensor::m_fieldcycleInterval,
    &CKvoSensor::m_fieldenabled,
    &CKvoTimeSensor::m_fieldloop,
    &CKvoTimeSensor::m_fieldpauseTime,
    &CKvoTimeSensor::m_fieldresumeTime,
    &CKvoTimeSensor::m_fieldstartTime,
    &CKvoTimeSensor::m_fieldstopTime,
    &CKvoTimeSensor::m_methodset_cycleInterval,
    &CKvoSensor::m_methodset_enabled,
    &CKvoTimeSensor::m_methodset_loop,
    &CKvoTimeSensor::m_methodset_pauseTime,
    &CKvoTimeSensor::m_methodset_resumeTime,
    &CKvoTimeSensor::m_methodset_startTime,
    &CKvoTimeSensor::m_methodset_stopTime,
    &CKvoTimeSensor::m_callbackcycleInterval_changed,
    &CKvoSensor::m_callbackenabled_changed,
    &CKvoTimeSensor::m_callbackloop_changed,
    &CKvoTimeSensor::m_callbackpauseTime_changed,
    &CKvoTimeSensor::m_callbackresumeTime_changed,
    &CKvoTimeSensor::m_callbackstartTime_changed,
    &CKvoTimeSensor::m_callbackstopTime_changed,
    &CKvoTimeSensor::m_callbackcycleTime,
    &CKvoTimeSensor::m_callbackelapsedTime,
    &CKvoTimeSensor::m_callbackfraction_changed,
    &CKvoTimeSensor::m_callbackisActive,
    &CKvoTimeSensor::m_callbackisPaused,
    &CKvoTimeSensor::m_callbacktime)

CKvoTimeSensor::CKvoTimeSensor() : CKvoSensor(true) {}

CKvoTimeSensor::~CKvoTimeSensor() = default;

CKvoTime* CKvoTimeSensor::findClock()
{
    CKvoWorld* world = GetWorld();
    cApplication* app = world ? world->GetApp() : nullptr;
    return app ? app->GetClock() : nullptr;
}

// Counts from startTime, not from the poll that activated the sensor, and leaves out finished
// pauses: with start 100 and 2 seconds paused, time 107 gives 5.
double CKvoTimeSensor::elapsedAt(double t) const
{
    return t - m_startTime - m_pausedDuration;
}

float CKvoTimeSensor::fractionAt(double t) const
{
    const double e = elapsedAt(t);
    if (m_cycleInterval <= 0.0)
        return 1.0f;
    // The end of a cycle has to read as 1, not as the 0 of the next one. With a 4-second cycle,
    // elapsed 8 leaves remainder 0 and gives 1, elapsed 9 gives 0.25, and elapsed 0 stays 0
    // because of the second test. The tolerance catches remainders just above zero.
    const double r = std::fmod(e, m_cycleInterval);
    if (r < 0.00001 && e > 0.0)
        return 1.0f;
    return static_cast<float>(r / m_cycleInterval);
}

// A stopTime after startTime takes precedence, then the end recorded by SetLoop, then the end of
// the single cycle: start 100, cycle 4 and 2 seconds paused give 106. The largest double means
// that no end is set.
double CKvoTimeSensor::endTime() const
{
    if (m_stopTime > m_startTime && m_stopTime < DBL_MAX)
        return m_stopTime;
    if (!m_loop && m_cycleInterval > 0.0)
        return m_loopEndTime != kNever ? m_loopEndTime : m_startTime + m_cycleInterval + m_pausedDuration;
    return DBL_MAX;
}

void CKvoTimeSensor::sendTimeEvents(double t)
{
    double e = elapsedAt(t);
    float fraction = fractionAt(t);
    m_time.CallCallbacks(&t);
    m_fractionChanged.CallCallbacks(&fraction);
    m_elapsedTime.CallCallbacks(&e);
}

void CKvoTimeSensor::setActive(bool active)
{
    if (m_active == active)
        return;
    // Stored before the callbacks run, so a handler that calls back into the sensor meets the new
    // state.
    m_active = active;
    bool value = active;
    m_isActiveOut.CallCallbacks(&value);
}

void CKvoTimeSensor::setPaused(bool paused)
{
    if (m_paused == paused)
        return;
    m_paused = paused;
    bool value = paused;
    m_isPaused.CallCallbacks(&value);
}

// Clears the paused time and the recorded end, both of which feed endTime, so Poll has to ask for
// the end again afterwards.
void CKvoTimeSensor::activate(double t)
{
    setActive(true);
    m_cycleTime.CallCallbacks(&t);
    m_pausedDuration = 0.0;
    m_loopEndTime = kNever;
}

// A sensor that ends while paused is unpaused too, so that the next
// activation starts running instead of waiting for a resume.
void CKvoTimeSensor::deactivate(double t)
{
    setActive(false);
    // The last events have to go out before m_pausedDuration is cleared, because elapsedAt
    // subtracts it.
    sendTimeEvents(t);
    setPaused(false);
    m_pausedDuration = 0.0;
    m_loopEndTime = kNever;
}

// Setters call this after storing the value. A refused value returns earlier, so it neither marks
// the node changed nor sends an output.
void CKvoTimeSensor::accepted(CKvoCallbackList& list, void* value)
{
    SetChanged();
    list.CallCallbacks(value);
}

void CKvoTimeSensor::Poll()
{
    if (IsChanged())
        Update();
    CKvoTime* clock = findClock();
    if (!clock)
        return;
    const double now = clock->GetCurrentTime();
    double end = endTime();
    if (m_active && m_paused && now >= m_resumeTime && m_resumeTime > m_pauseTime) {
        // The pause is measured from pauseTime itself to this poll: pauseTime 103 with the resume
        // seen at 105.5 adds 2.5 seconds.
        m_pausedDuration += now - m_pauseTime;
        setPaused(false);
        // The end moves by the pause that just ended.
        end = endTime();
    }
    if (m_active && !m_paused) {
        // Ends at the exact end time, not at the later poll. With start 100 and cycle 4, a poll at
        // 104.03 still sends time 104, elapsed 4 and fraction 1.
        if (now >= end)
            deactivate(end);
        else if (now >= m_pauseTime && m_pauseTime > m_resumeTime)
            setPaused(true);
    }
    // A sensor that ended just above cannot restart in this poll, since end is unchanged and now
    // has reached it. A single cycle that is already over never starts: start 100 and cycle 4
    // first polled at 105 stays inactive.
    if (!m_active && m_startTime <= now && now < end) {
        activate(now);
        end = endTime();
    }
    // A second poll at the same clock time sends no time events again.
    if (m_active && !m_paused && now != m_lastPollTime) {
        if (now >= end) {
            deactivate(now);
        } else {
            sendTimeEvents(now);
            // A falling fraction shows that a new cycle began: with cycle 4, going from elapsed
            // 3.9 to 4.1 drops it from 0.975 to 0.025. A gap spanning several cycles sends at most
            // one cycleTime.
            if (m_cycleInterval > 0.0 && m_lastPollTime != kNever && fractionAt(m_lastPollTime) > fractionAt(now)) {
                double cycle = now;
                m_cycleTime.CallCallbacks(&cycle);
            }
        }
    }
    m_lastPollTime = now;
}

void CKvoTimeSensor::SetEnabled(bool value)
{
    if (!value && m_enabled && m_active)
        if (CKvoTime* clock = findClock())
            deactivate(clock->GetCurrentTime());
    CKvoSensor::SetEnabled(value);
}

void CKvoTimeSensor::SetCycleInterval(double value)
{
    // Refused while active, because the fraction and the end both derive from the interval and
    // would jump in mid-cycle.
    if (m_active)
        return;
    m_cycleInterval = value;
    accepted(m_cycleIntervalChanged, &value);
}

void CKvoTimeSensor::GetCycleInterval(double* value)
{
    if (value)
        *value = m_cycleInterval;
}

double CKvoTimeSensor::GetCycleInterval()
{
    return m_cycleInterval;
}

// Switching loop off while active records the end of the current cycle, so
// the sensor stops there. An inactive sensor records nothing: a recorded end
// would keep it from starting later.
void CKvoTimeSensor::SetLoop(bool value)
{
    if (value == m_loop)
        return;
    m_loop = value;
    if (CKvoTime* clock = findClock()) {
        if (value) {
            m_loopEndTime = kNever;
        } else if (m_active && m_cycleInterval > 0.0) {
            const double e = clock->GetCurrentTime() - m_startTime - m_pausedDuration;
            // Whole cycles done, plus one, give the end of the running cycle: start 100, cycle 4
            // and time 109 without pauses give n = 2 and an end at 112.
            const double n = std::trunc(e / m_cycleInterval);
            m_loopEndTime = m_startTime + m_pausedDuration + m_cycleInterval * (n + 1.0);
        }
    }
    accepted(m_loopChanged, &value);
}

void CKvoTimeSensor::GetLoop(bool* value)
{
    if (value)
        *value = m_loop;
}

bool CKvoTimeSensor::GetLoop()
{
    return m_loop;
}

void CKvoTimeSensor::SetPauseTime(double value)
{
    // A new pauseTime during a pause would falsify its length, which Poll measures from this
    // value.
    if (!m_active || m_paused)
        return;
    m_pauseTime = value;
    accepted(m_pauseTimeChanged, &value);
}

void CKvoTimeSensor::GetPauseTime(double* value)
{
    if (value)
        *value = m_pauseTime;
}

double CKvoTimeSensor::GetPauseTime()
{
    return m_pauseTime;
}

void CKvoTimeSensor::SetResumeTime(double value)
{
    if (!m_active)
        return;
    m_resumeTime = value;
    accepted(m_resumeTimeChanged, &value);
}

void CKvoTimeSensor::GetResumeTime(double* value)
{
    if (value)
        *value = m_resumeTime;
}

double CKvoTimeSensor::GetResumeTime()
{
    return m_resumeTime;
}

void CKvoTimeSensor::SetStartTime(double value)
{
    // Elapsed time counts from startTime, so moving it while active would make the running time
    // jump.
    if (m_active)
        return;
    m_startTime = value;
    accepted(m_startTimeChanged, &value);
}

void CKvoTimeSensor::GetStartTime(double* value)
{
    if (value)
        *value = m_startTime;
}

double CKvoTimeSensor::GetStartTime()
{
    return m_startTime;
}

void CKvoTimeSensor::SetStopTime(double value)
{
    // While active, a stop at or before the start is refused. An inactive sensor stores it, and
    // endTime then ignores it.
    if (m_active && value <= m_startTime)
        return;
    const bool wasActive = m_active;
    m_stopTime = value;
    // A stop time already passed ends the sensor at once, at that time: start 100 and stop 103 set
    // at 105 send elapsed 3 when nothing was paused. A later one is left for Poll.
    if (wasActive)
        if (CKvoTime* clock = findClock(); clock && clock->GetCurrentTime() >= value)
            deactivate(value);
    accepted(m_stopTimeChanged, &value);
}

void CKvoTimeSensor::GetStopTime(double* value)
{
    if (value)
        *value = m_stopTime;
}

double CKvoTimeSensor::GetStopTime()
{
    return m_stopTime;
}
