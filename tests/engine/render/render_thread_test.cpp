// The render loop: its pace by simulation state and window state through a
// fake clock, and its end at the first error. Run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/kvo_error.h"
#include "engine/render/render_thread.h"
#include "test_application.h"

namespace {

using namespace std::chrono_literals;

// A clock that only the loop's sleep advances.
struct FakeTime {
    // Guards the three fields below, which the loop's thread writes and the test's thread reads at
    // the end.
    std::mutex mutex;
    long now = 0;
    std::vector<long> frames; // the time of each Simulate
    std::vector<unsigned long> sleeps;
};

HWND FakeWindow()
{
    // The number names no real window. The tests only compare it or hand it over, so it just has
    // to be the same on each call.
    return reinterpret_cast<HWND>(0x1234);
}

TEST(RenderThread, SleepsBySimulationStateAndWindowState)
{
    CTestApplication app;
    app.SetTopLevelHWnd(FakeWindow());
    FakeTime time;
    std::atomic<bool> minimised{false};
    // Stays -1 until step 6 of the script stores what GetSimState returns.
    std::atomic<int> storedStateWhileMinimised{-1};
    app.onSimulate = [&] {
        std::lock_guard<std::mutex> g(time.mutex);
        time.frames.push_back(time.now);
    };
    auto* thread = new cRenderThread(&app);
    // Answers true only for the application's own top-level window, so the long sleeps below also
    // show that the loop asks about that handle.
    thread->SetMinimisedQuery([&](HWND w) { return w == FakeWindow() && minimised.load(); });
    // Each sleep advances the clock, then takes the next step of the script.
    thread->SetSleepFunction([&, thread](unsigned long ms) {
        // The count is copied out under the lock and used after it is released, so SetSimState,
        // GetSimState and End are not called while the mutex is held.
        std::size_t n;
        {
            std::lock_guard<std::mutex> g(time.mutex);
            time.now += static_cast<long>(ms);
            time.sleeps.push_back(ms);
            n = time.sleeps.size();
        }
        switch (n) {
        case 2:
            thread->SetSimState(eKvoSimSlow);
            break;
        case 4:
            thread->SetSimState(eKvoSimPaused);
            break;
        case 5:
            thread->SetSimState(eKvoSimRunning);
            minimised = true;
            break;
        case 6:
            // The sleep just requested was 1000 although the state set in step 5 is running: a
            // minimised window changes the pace and leaves the stored state alone.
            storedStateWhileMinimised = thread->GetSimState();
            minimised = false;
            break;
        case 7:
            // A value outside the known states; the eighth sleep shows that it gives the normal 16
            // ms.
            thread->SetSimState(static_cast<eKvoSimState>(7));
            break;
        case 8:
            thread->End(); // from the loop itself: it stops after this pass
            break;
        }
    });
    thread->Begin(eKvoThreadPriorityNormal, 0);
    ASSERT_TRUE(thread->GetSyncHandle()->Wait(10000));
    thread->End();

    std::lock_guard<std::mutex> g(time.mutex);
    // A change made in step n first shows in sleep n + 1: slow is set in step 2 and gives the
    // third sleep of 33, paused is set in step 4 and gives the fifth of 1000. The sixth is 1000
    // because of the minimised window, and the seventh is back at 16.
    EXPECT_EQ(time.sleeps, (std::vector<unsigned long>{16, 16, 33, 33, 1000, 1000, 16, 16}));
    // Each frame's time is the sum of the sleeps before it: 16 + 16 = 32, then 65, 98, 1098 and so
    // on. The last sleep adds no frame, because End was called inside it.
    EXPECT_EQ(time.frames, (std::vector<long>{0, 16, 32, 65, 98, 1098, 2098, 2114}));
    EXPECT_EQ(storedStateWhileMinimised.load(), eKvoSimRunning);
}

TEST(RenderThread, SetSimStateStoresTheSleepTime)
{
    CTestApplication app;
    auto* thread = new cRenderThread(&app);
    // Pairs of state and expected sleep in milliseconds. The values 3 and -1 lie outside the known
    // states and fall back to 16.
    const int expected[][2] = {{1, 33}, {2, 1000}, {0, 16}, {3, 16}, {-1, 16}};
    for (const auto& e : expected) {
        thread->SetSimState(static_cast<eKvoSimState>(e[0]));
        EXPECT_EQ(thread->GetSleepTime(), e[1]) << "state " << e[0];
    }
    delete thread; // never started
}

TEST(RenderThread, AnErrorEndsTheLoopWithABoxOnlyWhenOptionTenIsOne)
{
    struct Case {
        const char* name;
        int option10;
        int kind; // 0 CKvoError with text, 1 CKvoError without text, 2 other exception
        // Null and an empty string differ here: an error without text still brings up a box, with
        // nothing in it.
        const char* box; // expected box text, null for none
    };
    const Case cases[] = {
        {"engine error, boxes off", 0, 0, nullptr},
        {"other error, boxes off", 0, 2, nullptr},
        {"engine error, boxes on", 1, 0, "Device lost"},
        {"engine error without text", 1, 1, ""},
        {"other error, boxes on", 1, 2, "Unknown error in rendering system thread"},
        {"boxes set to 2", 2, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTestApplication app;
        app.SetOptions(10, c.option10);
        std::atomic<int> frames{0};
        app.onSimulate = [&] {
            // Counted before the throw, so a count of 1 at the end means that the loop made no
            // second pass.
            ++frames;
            if (c.kind == 0)
                throw CKvoError("Device lost");
            if (c.kind == 1)
                throw CKvoError("");
            // An int is no exception class, so a handler for CKvoError or std::exception does not
            // match it.
            throw 42;
        };
        std::mutex boxMutex;
        std::vector<std::string> boxes;
        std::atomic<int> sleeps{0};
        auto* thread = new cRenderThread(&app);
        thread->SetSleepFunction([&](unsigned long) { ++sleeps; });
        thread->SetMessageBoxFunction([&](const char* text, const char* caption, unsigned int style) {
            std::lock_guard<std::mutex> g(boxMutex);
            boxes.push_back(std::string(caption) + "|" + text + "|" + std::to_string(style));
        });
        thread->Begin(eKvoThreadPriorityNormal, 0);
        ASSERT_TRUE(thread->GetSyncHandle()->Wait(10000));
        // The functions given to the thread hold references to locals of this loop body, so the
        // loop has to be over before they go out of scope.
        thread->End();
        EXPECT_EQ(frames.load(), 1);
        EXPECT_EQ(sleeps.load(), 0);
        std::lock_guard<std::mutex> g(boxMutex);
        if (c.box) {
            EXPECT_EQ(boxes, (std::vector<std::string>{std::string("Zorv - Fatal Error|") + c.box + "|48"}));
        } else {
            EXPECT_TRUE(boxes.empty());
        }
    }
}

TEST(RenderThread, WithoutAWindowLayerTheBoxGoesToTheDebugOutput)
{
    // This program links no window layer: nothing counts as minimised and
    // the fatal-error box becomes a line of debug output.
    std::mutex linesMutex;
    std::vector<std::string> lines;
    KvoDebugSink old = KvoSetDebugSink([&](const char* text) {
        std::lock_guard<std::mutex> g(linesMutex);
        lines.push_back(text);
    });
    CTestApplication app;
    app.SetTopLevelHWnd(FakeWindow());
    app.SetOptions(eKvoOptionFatalErrorBoxes, 1);
    std::atomic<int> frames{0};
    app.onSimulate = [&] {
        // Frames one and two return normally and are each followed by a sleep; the third throws
        // before its sleep, hence exactly two sleeps of 16.
        if (++frames == 3)
            throw CKvoError("Device lost");
    };
    std::vector<unsigned long> sleeps;
    auto* thread = new cRenderThread(&app);
    thread->SetSleepFunction([&](unsigned long ms) { sleeps.push_back(ms); });
    thread->Begin(eKvoThreadPriorityNormal, 0);
    ASSERT_TRUE(thread->GetSyncHandle()->Wait(10000));
    thread->End();
    // The sink refers to lines and linesMutex, so the old one is put back before those locals end.
    KvoSetDebugSink(std::move(old));
    EXPECT_EQ(sleeps, (std::vector<unsigned long>{16, 16}));
    std::lock_guard<std::mutex> g(linesMutex);
    // Beside the line the error itself writes when it is thrown.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Zorv - Fatal Error: Device lost\n"), 1);
}

TEST(RenderThread, EndDuringTheSleepStopsTheLoop)
{
    CTestApplication app;
    std::atomic<int> frames{0};
    app.onSimulate = [&] { ++frames; };
    auto* thread = new cRenderThread(&app); // the platform's real sleep
    thread->SetSimState(eKvoSimPaused);
    thread->Begin(eKvoThreadPriorityNormal, 0);
    // A deadline, so that a loop that makes no frame fails the test instead of hanging it.
    auto until = std::chrono::steady_clock::now() + 10s;
    while (frames.load() == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(1ms);
    ASSERT_EQ(frames.load(), 1);
    std::this_thread::sleep_for(50ms); // inside the second's sleep now
    auto start = std::chrono::steady_clock::now();
    thread->End();
    auto waited = std::chrono::steady_clock::now() - start;
    // A paused sleep lasts 1000 ms, so 3 s leaves room for a slow machine. The unchanged frame
    // count shows that no further pass follows End.
    EXPECT_LT(waited, 3s);
    EXPECT_EQ(frames.load(), 1);
}

} // namespace
