// The clock (counter and millisecond timer, calendar origin), the TimeSensor's
// activation, cycles, pause, stop and inputs, and the media timing base.
#include <gtest/gtest.h>

#include <cfloat>
#include <string>
#include <vector>

#include "engine/behaviour/kvo_time_dependent.h"
#include "engine/behaviour/kvo_time_sensor.h"
#include "tests/engine/behaviour/behaviour_test_util.h"

namespace {

TEST(Clock, UpdateIsCounterSecondsSinceConstructionPlusTheCalendarOrigin)
{
    CSetClockSource source;
    // Past 2038: the calendar origin does not fit 32 bits.
    source.calendar = 4102444800LL;
    CKvoTime clock(&source);
    EXPECT_TRUE(clock.IsCounterAvailable());
    EXPECT_EQ(clock.GetCalendarOrigin(), 4102444800LL);
    source.SetSeconds(2.5);
    EXPECT_EQ(clock.Update(), 4102444802.5);
    // Every reader of the frame sees the stored value until the next update.
    source.SetSeconds(3.0);
    EXPECT_EQ(clock.GetCurrentTime(), 4102444802.5);
    EXPECT_EQ(clock.Update(), 4102444803.0);
}

TEST(Clock, TheMillisecondTimerIsCarriedPastItsWrap)
{
    CSetClockSource source;
    source.hasCounter = false;
    source.milliseconds = 0xFFFFFF00u;
    CKvoTime clock(&source);
    EXPECT_FALSE(clock.IsCounterAvailable());
    EXPECT_EQ(clock.GetSecondsPerTick(), 0.001);
    const double before = clock.Update();
    EXPECT_NEAR(before, 1000000.0, 1e-6);
    // 0x100 ms to the wrap, then 0x100 ms more.
    source.milliseconds = 0x100u;
    const double after = clock.Update();
    EXPECT_NEAR(after - before, 0.512, 1e-6);
}

struct TimeSensor : ::testing::Test {
    void SetUp() override
    {
        sensor = new CKvoTimeSensor;
        w.Add(sensor);
        for (const char* name : {"isActive", "isPaused", "cycleTime", "time", "fraction_changed", "elapsedTime",
                                 "enabled_changed", "stopTime_changed", "pauseTime_changed", "startTime_changed",
                                 "loop_changed", "cycleInterval_changed"})
            log.Listen(sensor, name);
        ASSERT_TRUE(log.missing.empty());
    }
    void TearDown() override { sensor->UnRef(); }
    void PollAt(double t)
    {
        w.SetTime(t);
        sensor->Poll();
    }
    // The events since the last call, as "name=value".
    std::vector<std::string> Take()
    {
        std::vector<std::string> out;
        for (const sNamedEvent& e : log.events) {
            char text[96];
            std::snprintf(text, sizeof text, "%s=%g", e.name.c_str(), e.value - (e.value > 1000 ? t0 : 0.0));
            out.emplace_back(text);
        }
        log.events.clear();
        return out;
    }
    using Events = std::vector<std::string>;
    // Times above 1000 print relative to t0.
    const double t0 = 50000.0;
    sClockWorld w;
    CKvoTimeSensor* sensor = nullptr;
    CNamedEventLog log;
};

TEST_F(TimeSensor, ARunOfOneCycleSendsItsEventsInOrder)
{
    sensor->SetCycleInterval(2.0);
    sensor->SetStartTime(t0);
    Take();
    PollAt(t0);
    EXPECT_EQ(Take(), (Events{"isActive=1", "cycleTime=0", "time=0", "fraction_changed=0", "elapsedTime=0"}));
    PollAt(t0 + 1);
    EXPECT_EQ(Take(), (Events{"time=1", "fraction_changed=0.5", "elapsedTime=1"}));
    // A second poll in the same frame sends no time events.
    PollAt(t0 + 1);
    EXPECT_TRUE(Take().empty());
    PollAt(t0 + 2);
    EXPECT_EQ(Take(), (Events{"isActive=0", "time=2", "fraction_changed=1", "elapsedTime=2"}));
    PollAt(t0 + 3);
    EXPECT_TRUE(Take().empty());
}

TEST_F(TimeSensor, ALoopingSensorSendsCycleTimeAfterTheFirstPollPastABoundary)
{
    sensor->SetCycleInterval(2.0);
    sensor->SetLoop(true);
    sensor->SetStartTime(t0);
    PollAt(t0);
    PollAt(t0 + 1.5);
    Take();
    // Within 0.00001 s after the boundary the fraction is 1 and no cycle is
    // seen yet; the next poll sends cycleTime after its time events.
    PollAt(t0 + 2.000008);
    EXPECT_EQ(Take(), (Events{"time=2.00001", "fraction_changed=1", "elapsedTime=2.00001"}));
    PollAt(t0 + 2.5);
    EXPECT_EQ(Take(), (Events{"time=2.5", "fraction_changed=0.25", "elapsedTime=2.5", "cycleTime=2.5"}));
    // Switching loop off ends the sensor at the end of the current cycle.
    sensor->SetLoop(false);
    PollAt(t0 + 3.5);
    Take();
    PollAt(t0 + 4.5);
    EXPECT_EQ(Take(), (Events{"isActive=0", "time=4", "fraction_changed=1", "elapsedTime=4"}));
}

TEST_F(TimeSensor, InputsThatTheStateForbidsAreDroppedWithoutChangedEvents)
{
    sensor->SetCycleInterval(2.0);
    sensor->SetStartTime(t0);
    Take();
    w.SetTime(t0 - 1);
    sensor->SetPauseTime(t0 - 1);
    sensor->SetResumeTime(t0 - 1);
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(sensor->GetPauseTime(), 0.0);
    PollAt(t0);
    Take();
    sensor->SetStartTime(t0 + 10);
    sensor->SetCycleInterval(5);
    // A stopTime at or before startTime is dropped while active.
    sensor->SetStopTime(t0);
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(sensor->GetStartTime(), t0);
    EXPECT_EQ(sensor->GetCycleInterval(), 2.0);
    // One in the past but after startTime ends the sensor at that time,
    // before stopTime_changed.
    w.SetTime(t0 + 1);
    sensor->SetStopTime(t0 + 0.5);
    EXPECT_EQ(Take(), (Events{"isActive=0", "time=0.5", "fraction_changed=0.25", "elapsedTime=0.5",
                              "stopTime_changed=0.5"}));
    EXPECT_TRUE(sensor->IsChanged());
}

TEST_F(TimeSensor, PauseAndResumeShiftTheFractionAndTheEnd)
{
    sensor->SetCycleInterval(2.0);
    sensor->SetStartTime(t0);
    PollAt(t0);
    sensor->SetPauseTime(t0 + 1.2);
    PollAt(t0 + 1);
    Take();
    PollAt(t0 + 1.5);
    EXPECT_EQ(Take(), (Events{"isPaused=1"}));
    sensor->SetResumeTime(t0 + 2);
    Take();
    PollAt(t0 + 2);
    // The pause (counted from pauseTime) is not elapsed time; the end moves
    // with it.
    EXPECT_EQ(Take(), (Events{"isPaused=0", "time=2", "fraction_changed=0.6", "elapsedTime=1.2"}));
    PollAt(t0 + 3.5);
    EXPECT_EQ(Take(), (Events{"isActive=0", "time=2.8", "fraction_changed=1", "elapsedTime=2"}));
}

TEST_F(TimeSensor, StartRulesZeroIntervalAndDisabling)
{
    // A non-looping sensor whose start lies a cycle back never starts.
    sensor->SetCycleInterval(2.0);
    sensor->SetStartTime(t0 - 2);
    Take();
    PollAt(t0);
    EXPECT_TRUE(Take().empty());

    // cycleInterval 0 without loop or stopTime: active, fraction 1 every frame.
    sensor->SetCycleInterval(0.0);
    Take();
    PollAt(t0 + 1);
    EXPECT_EQ(Take(), (Events{"isActive=1", "cycleTime=1", "time=1", "fraction_changed=1", "elapsedTime=3"}));
    PollAt(t0 + 2);
    EXPECT_EQ(Take(), (Events{"time=2", "fraction_changed=1", "elapsedTime=4"}));

    // Disabling ends the run before enabled_changed.
    w.SetTime(t0 + 2.5);
    sensor->SetEnabled(false);
    EXPECT_EQ(Take(), (Events{"isActive=0", "time=2.5", "fraction_changed=1", "elapsedTime=4.5", "enabled_changed=0"}));
    // A disabled sensor is not in the application's list.
    EXPECT_TRUE(w.app.GetSensors()->empty());
}

// Media hooks recorded by name.
class CRecordingMedia : public CKvoTimeDependent {
public:
    void Start(double offset) override { calls.push_back("Start " + std::to_string(offset)); }
    void Stop() override { calls.emplace_back("Stop"); }
    void SetIsActive(bool a) override { calls.push_back(a ? "isActive 1" : "isActive 0"); }
    void Resume() override { calls.emplace_back("Resume"); }
    void Pause() override { calls.emplace_back("Pause"); }
    void SetIsPaused(bool p) override { calls.push_back(p ? "isPaused 1" : "isPaused 0"); }
    void SetDuration(double d) override { calls.push_back("duration " + std::to_string(d)); }
    void Tick(double) override { ++ticks; }
    void SetElapsedTime(double e) override { calls.push_back("elapsed " + std::to_string(e)); }
    void Cue() override { calls.emplace_back("Cue"); }
    std::vector<std::string> calls;
    int ticks = 0;
};

TEST(MediaTiming, AKnownDurationEndsANonLoopingItemBeforeALaterStopTime)
{
    CSetClockSource source;
    CKvoTime clock(&source);
    CRecordingMedia media;
    media.SetClock(&clock);
    media.SetStartTime(10.0);
    media.SetStopTime(100.0);
    clock.SetCurrentTime(5.0);
    media.Update();
    EXPECT_EQ(media.calls, (std::vector<std::string>{"Cue"}));
    media.calls.clear();
    media.SetMediaDuration(3.0);
    clock.SetCurrentTime(11.0);
    media.Update();
    EXPECT_EQ(media.calls,
              (std::vector<std::string>{"duration 3.000000", "Start 1.000000", "isActive 1"}));
    EXPECT_EQ(media.ticks, 1);
    media.calls.clear();
    clock.SetCurrentTime(12.0);
    media.Update();
    EXPECT_EQ(media.calls, (std::vector<std::string>{"elapsed 1.000000"}));
    media.calls.clear();
    clock.SetCurrentTime(13.0);
    media.Update();
    EXPECT_EQ(media.calls, (std::vector<std::string>{"Stop", "isActive 0"}));
    EXPECT_FALSE(media.IsTimeActive());

    media.SetStopTime(1.0);
    media.SetResumeTime(-5.0);
    media.NormalizeStopAndResumeTimes();
    EXPECT_EQ(media.GetStopTime(), DBL_MAX);
    EXPECT_EQ(media.GetResumeTime(), DBL_MAX);
}

} // namespace
