// The application's clock: the time in seconds since 1970-01-01 that every
// time-dependent object of one frame reads, so that they all see the same
// time. The application stores a new reading once per simulation step.
//
// The clock counts with the high-resolution performance counter when the
// machine has one, else with the millisecond timer, from the calendar second
// read when the clock is made. Where the readings come from is a source
// object, so that tests can set the time exactly.
#pragma once

#include <cstdint>

#include "engine/core/kvo_allocator.h"
#include "engine/core/kvo_export.h"

// The machine's clocks as the clock reads them; the default one asks the
// system.
class KVO_API CKvoTimeSource {
public:
    virtual ~CKvoTimeSource();
    // The counter's ticks per second; false when there is no counter.
    virtual bool QueryFrequency(std::int64_t* frequency);
    // The counter's current tick count.
    virtual std::int64_t QueryCounter();
    // Milliseconds of system up-time, wrapping at 2^32.
    virtual std::uint32_t QueryMilliseconds();
    // Whole seconds since 1970-01-01 UTC.
    virtual std::int64_t QueryCalendarSeconds();

    // The source that asks the system (process-wide, never deleted).
    static CKvoTimeSource* System();
};

class KVO_API CKvoTime : public CKvoAllocated {
public:
    // Reads the origins from the source (the system's when null); the source
    // is not owned and must outlive the clock.
    explicit CKvoTime(CKvoTimeSource* source = nullptr);
    virtual ~CKvoTime();
    CKvoTime(const CKvoTime&) = delete;
    CKvoTime& operator=(const CKvoTime&) = delete;

    virtual void SetCurrentTime(double time);
    // The reading last stored by Update (0 before the first one).
    virtual double GetCurrentTime();
    // Counter seconds since the clock was made plus the calendar origin;
    // stored as the current time and answered.
    virtual double Update();

    // Counter seconds: ticks times seconds per tick, or the millisecond timer
    // in seconds. The millisecond count is carried past its 32-bit wrap, so
    // the reading never goes back.
    double ReadCounter();

    bool IsCounterAvailable() const { return m_counterAvailable; }
    double GetSecondsPerTick() const { return m_secondsPerTick; }
    std::int64_t GetCalendarOrigin() const { return m_calendarOrigin; }
    double GetCounterOrigin() const { return m_counterOrigin; }

protected:
    CKvoTimeSource* m_source;
    bool m_counterAvailable = false;
    double m_secondsPerTick = 0.001;
    // 64-bit: a 32-bit count of seconds overflows in 2038.
    std::int64_t m_calendarOrigin = 0;
    double m_counterOrigin = 0.0;
    double m_currentTime = 0.0;
    // The millisecond timer's last raw reading and the wraps seen so far.
    std::uint32_t m_lastMilliseconds = 0;
    std::uint64_t m_millisecondWraps = 0;
};
