/*
 * Turns raw clock readings into seconds since 1970. The constructor chooses between counter ticks
 * and milliseconds once, then takes the calendar second and the counter origin. Update adds the
 * counter's progress since then to that calendar second, so a later change of the system's date
 * does not move the time. GetCurrentTime only repeats what was last stored.
 */
#include "engine/behaviour/kvo_time.h"

#include <ctime>

#include "platform/win/timing.h"

CKvoTimeSource::~CKvoTimeSource() = default;

bool CKvoTimeSource::QueryFrequency(std::int64_t* frequency)
{
    LARGE_INTEGER f{};
    if (!QueryPerformanceFrequency(&f) || f.QuadPart <= 0)
        return false;
    *frequency = f.QuadPart;
    return true;
}

std::int64_t CKvoTimeSource::QueryCounter()
{
    LARGE_INTEGER c{};
    QueryPerformanceCounter(&c);
    return c.QuadPart;
}

std::uint32_t CKvoTimeSource::QueryMilliseconds()
{
    return timeGetTime();
}

std::int64_t CKvoTimeSource::QueryCalendarSeconds()
{
    return static_cast<std::int64_t>(std::time(nullptr));
}

CKvoTimeSource* CKvoTimeSource::System()
{
    static CKvoTimeSource source;
    return &source;
}

CKvoTime::CKvoTime(CKvoTimeSource* source) : m_source(source ? source : CKvoTimeSource::System())
{
    std::int64_t frequency = 0;
    if (m_source->QueryFrequency(&frequency) && frequency > 0) {
        m_counterAvailable = true;
        m_secondsPerTick = 1.0 / static_cast<double>(frequency);
    } else {
        m_secondsPerTick = 0.001;
        m_lastMilliseconds = m_source->QueryMilliseconds();
    }
    m_calendarOrigin = m_source->QueryCalendarSeconds();
    // Comes last because ReadCounter depends on the chosen timer and on m_secondsPerTick.
    m_counterOrigin = ReadCounter();
}

CKvoTime::~CKvoTime() = default;

void CKvoTime::SetCurrentTime(double time)
{
    m_currentTime = time;
}

double CKvoTime::GetCurrentTime()
{
    return m_currentTime;
}

double CKvoTime::ReadCounter()
{
    if (m_counterAvailable)
        return static_cast<double>(m_source->QueryCounter()) * m_secondsPerTick;
    const std::uint32_t ms = m_source->QueryMilliseconds();
    // A smaller raw reading means the 32-bit timer wrapped: 4294967290 followed by 5 gives one
    // wrap and 4294967301 ms. A reading is needed at least once per wrap, about every 49.7 days.
    if (ms < m_lastMilliseconds)
        ++m_millisecondWraps;
    m_lastMilliseconds = ms;
    return static_cast<double>((m_millisecondWraps << 32) + ms) * 0.001;
}

double CKvoTime::Update()
{
    const double now = ReadCounter() - m_counterOrigin + static_cast<double>(m_calendarOrigin);
    SetCurrentTime(now);
    return now;
}
