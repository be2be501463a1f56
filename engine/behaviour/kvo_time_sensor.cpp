#include "engine/behaviour/kvo_time_sensor.h"

#include <cfloat>
#include <cmath>

#include "engine/behaviour/kvo_time.h"
#include "engine/core/kvo_world.h"
#include "engine/host/application.h"

// The record's accessors: the setters are the set_ inputs, the getters the
// forms with an out pointer.
#define KVO_TIME_SENSOR_FIELD(name, Name, code, T)                                                       \
    constinit CKvoClassMember CKvoTimeSensor::m_field##name = KvoFieldMember(                            \
        #name, code, &KvoGetterOf<static_cast<void (CKvoTimeSensor::*)(T*)>(&CKvoTimeSensor::Get##Name)>, \
        &KvoSetterOf<&CKvoTimeSensor::Set##Name>);                                                       \
    constinit CKvoClassMember CKvoTimeSensor::m_methodset_##name =                                       \
        KvoMethodMember("set_" #name, code, &KvoSetterOf<&CKvoTimeSensor::Set##Name>);
#define KVO_TIME_SENSOR_OUT(member, name, code, list)                                                    \
    constinit CKvoClassMember CKvoTimeSensor::m_callback##member =                                       \
        KvoCallbackMember(name, code, &KvoCallbackListOf<&CKvoTimeSensor::list>);

KVO_TIME_SENSOR_FIELD(cycleInterval, CycleInterval, eSFTime, double)
KVO_TIME_SENSOR_FIELD(loop, Loop, eSFBool, bool)
KVO_TIME_SENSOR_FIELD(pauseTime, PauseTime, eSFTime, double)
KVO_TIME_SENSOR_FIELD(resumeTime, ResumeTime, eSFTime, double)
KVO_TIME_SENSOR_FIELD(startTime, StartTime, eSFTime, double)
KVO_TIME_SENSOR_FIELD(stopTime, StopTime, eSFTime, double)
KVO_TIME_SENSOR_OUT(cycleInterval_changed, "cycleInterval_changed", eSFTime, m_cycleIntervalChanged)
KVO_TIME_SENSOR_OUT(loop_changed, "loop_changed", eSFBool, m_loopChanged)
KVO_TIME_SENSOR_OUT(pauseTime_changed, "pauseTime_changed", eSFTime, m_pauseTimeChanged)
KVO_TIME_SENSOR_OUT(resumeTime_changed, "resumeTime_changed", eSFTime, m_resumeTimeChanged)
KVO_TIME_SENSOR_OUT(startTime_changed, "startTime_changed", eSFTime, m_startTimeChanged)
KVO_TIME_SENSOR_OUT(stopTime_changed, "stopTime_changed", eSFTime, m_stopTimeChanged)
KVO_TIME_SENSOR_OUT(cycleTime, "cycleTime", eSFTime, m_cycleTime)
KVO_TIME_SENSOR_OUT(elapsedTime, "elapsedTime", eSFTime, m_elapsedTime)
KVO_TIME_SENSOR_OUT(fraction_changed, "fraction_changed", eSFFloat, m_fractionChanged)
KVO_TIME_SENSOR_OUT(isActive, "isActive", eSFBool, m_isActiveOut)
KVO_TIME_SENSOR_OUT(isPaused, "isPaused", eSFBool, m_isPaused)
KVO_TIME_SENSOR_OUT(time, "time", eSFTime, m_time)

#undef KVO_TIME_SENSOR_FIELD
#undef KVO_TIME_SENSOR_OUT

namespace {
CKvoClassMember* timeSensorMembers[] = {
    &CKvoNode::m_fieldmetadata,
    &CKvoNode::m_methodset_metadata,
    &CKvoNode::m_callbackmetadata_changed,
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
    &CKvoTimeSensor::m_callbacktime,
};

// The "never" marks are compared bit for bit, never with a tolerance.
constexpr double kNever = -1.0;
} // namespace

KVO_IMPLEMENT_CLASS(CKvoTimeSensor, CKvoSensor, &KvoCreate<CKvoTimeSensor>, timeSensorMembers,
                    static_cast<std::int32_t>(sizeof timeSensorMembers / sizeof timeSensorMembers[0]))

CKvoTimeSensor::CKvoTimeSensor() : CKvoSensor(true) {}

CKvoTimeSensor::~CKvoTimeSensor() = default;

CKvoTime* CKvoTimeSensor::findClock()
{
    CKvoWorld* world = GetWorld();
    cApplication* app = world ? world->GetApp() : nullptr;
    return app ? app->GetClock() : nullptr;
}

double CKvoTimeSensor::elapsedAt(double t) const
{
    return t - m_startTime - m_pausedDuration;
}

float CKvoTimeSensor::fractionAt(double t) const
{
    const double e = elapsedAt(t);
    if (m_cycleInterval <= 0.0)
        return 1.0f;
    const double r = std::fmod(e, m_cycleInterval);
    if (r < 0.00001 && e > 0.0)
        return 1.0f;
    return static_cast<float>(r / m_cycleInterval);
}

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
    sendTimeEvents(t);
    setPaused(false);
    m_pausedDuration = 0.0;
    m_loopEndTime = kNever;
}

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
        m_pausedDuration += now - m_pauseTime;
        setPaused(false);
        // The end moves by the pause that just ended.
        end = endTime();
    }
    if (m_active && !m_paused) {
        if (now >= end)
            deactivate(end);
        else if (now >= m_pauseTime && m_pauseTime > m_resumeTime)
            setPaused(true);
    }
    if (!m_active && m_startTime <= now && now < end) {
        activate(now);
        end = endTime();
    }
    if (m_active && !m_paused && now != m_lastPollTime) {
        if (now >= end) {
            deactivate(now);
        } else {
            sendTimeEvents(now);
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
    if (m_active && value <= m_startTime)
        return;
    const bool wasActive = m_active;
    m_stopTime = value;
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
