// The application's clock: the time in seconds since 1970-01-01 that every
// time-dependent object of one frame reads, so that they all see the same
// time. The application stores a new reading once per simulation step.
#pragma once

#include "engine/core/kvo_allocator.h"
#include "engine/core/kvo_export.h"

class KVO_API CKvoTime : public CKvoAllocated {
public:
    CKvoTime() = default;
    virtual ~CKvoTime();
    CKvoTime(const CKvoTime&) = delete;
    CKvoTime& operator=(const CKvoTime&) = delete;

    virtual void SetCurrentTime(double time);
    // The reading last stored; 0 before the first one.
    virtual double GetCurrentTime();
    // Reads the system clock, stores the reading as the current time and
    // answers it.
    virtual double Update();

protected:
    double m_currentTime = 0.0;
};
