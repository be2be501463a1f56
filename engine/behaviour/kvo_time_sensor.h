// The TimeSensor node: polled once per frame while enabled, it turns the
// application's clock into time, fraction_changed, elapsedTime, cycleTime,
// isActive and isPaused events, following the start, stop, pause, resume
// and loop rules of X3D.
#pragma once

#include "engine/core/kvo_sensor.h"

class CKvoTime;

class KVO_API CKvoTimeSensor : public CKvoSensor {
    KVO_DECLARE_CLASS(CKvoTimeSensor)

public:
    CKvoTimeSensor();
    ~CKvoTimeSensor() override;

    static CKvoClassMember m_fieldcycleInterval;
    static CKvoClassMember m_fieldloop;
    static CKvoClassMember m_fieldpauseTime;
    static CKvoClassMember m_fieldresumeTime;
    static CKvoClassMember m_fieldstartTime;
    static CKvoClassMember m_fieldstopTime;
    static CKvoClassMember m_methodset_cycleInterval;
    static CKvoClassMember m_methodset_loop;
    static CKvoClassMember m_methodset_pauseTime;
    static CKvoClassMember m_methodset_resumeTime;
    static CKvoClassMember m_methodset_startTime;
    static CKvoClassMember m_methodset_stopTime;
    static CKvoClassMember m_callbackcycleInterval_changed;
    static CKvoClassMember m_callbackloop_changed;
    static CKvoClassMember m_callbackpauseTime_changed;
    static CKvoClassMember m_callbackresumeTime_changed;
    static CKvoClassMember m_callbackstartTime_changed;
    static CKvoClassMember m_callbackstopTime_changed;
    static CKvoClassMember m_callbackcycleTime;
    static CKvoClassMember m_callbackelapsedTime;
    static CKvoClassMember m_callbackfraction_changed;
    static CKvoClassMember m_callbackisActive;
    static CKvoClassMember m_callbackisPaused;
    static CKvoClassMember m_callbacktime;

    // One frame's step at the clock's current time.
    void Poll() override;
    // Disabling an active sensor ends it first, at the current time.
    void SetEnabled(bool value) override;

    // The inputs (the field setters are the set_ inputs too). Each accepted
    // one marks the node changed and sends its _changed output.
    virtual void SetCycleInterval(double value);
    virtual void GetCycleInterval(double* value);
    virtual double GetCycleInterval();
    virtual void SetLoop(bool value);
    virtual void GetLoop(bool* value);
    virtual bool GetLoop();
    virtual void SetPauseTime(double value);
    virtual void GetPauseTime(double* value);
    virtual double GetPauseTime();
    virtual void SetResumeTime(double value);
    virtual void GetResumeTime(double* value);
    virtual double GetResumeTime();
    virtual void SetStartTime(double value);
    virtual void GetStartTime(double* value);
    virtual double GetStartTime();
    virtual void SetStopTime(double value);
    virtual void GetStopTime(double* value);
    virtual double GetStopTime();

    bool IsActive() const { return m_active; }
    bool IsPaused() const { return m_paused; }

private:
    // The clock through world and application; null when a link is missing.
    CKvoTime* findClock();
    // The elapsed time and the fraction of a clock time.
    double elapsedAt(double t) const;
    float fractionAt(double t) const;
    double endTime() const;
    void sendTimeEvents(double t);
    void setActive(bool active);
    void setPaused(bool paused);
    void activate(double t);
    void deactivate(double t);
    void accepted(CKvoCallbackList& list, void* value);

    double m_cycleInterval = 1.0;
    bool m_loop = false;
    double m_pauseTime = 0.0;
    double m_resumeTime = 0.0;
    double m_startTime = 0.0;
    double m_stopTime = 0.0;

    bool m_active = false;
    bool m_paused = false;
    // Exactly -1.0 means never polled / no loop end recorded.
    double m_lastPollTime = -1.0;
    double m_pausedDuration = 0.0;
    double m_loopEndTime = -1.0;

    CKvoCallbackList m_cycleIntervalChanged;
    CKvoCallbackList m_loopChanged;
    CKvoCallbackList m_pauseTimeChanged;
    CKvoCallbackList m_resumeTimeChanged;
    CKvoCallbackList m_startTimeChanged;
    CKvoCallbackList m_stopTimeChanged;
    CKvoCallbackList m_cycleTime;
    CKvoCallbackList m_elapsedTime;
    CKvoCallbackList m_fractionChanged;
    CKvoCallbackList m_isActiveOut;
    CKvoCallbackList m_isPaused;
    CKvoCallbackList m_time;
};
