// The render loop in a program with a window layer (as the player and the
// studio are): without any service set by the host, a fatal error shows the
// layer's message box and a minimised window slows the loop to the paused
// pace.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/core/kvo_error.h"
#include "engine/render/render_thread.h"
#include "platform/mfc/msgbox.h"
#include "platform/ui/cwnd.h"
#include "platform/ui/test_responder.h"
#include "platform/ui/uiapp.h"
#include "tests/engine/render/test_application.h"

namespace {

TEST(RenderThreadWithWindowLayer, AFatalErrorShowsTheLayersBoxWhenOptionTenIsOne)
{
    AfxEnsureUiApplication();
    for (int option10 : {1, 0}) {
        SCOPED_TRACE(option10);
        CTestResponder responder;
        responder.AnswerMessageBox(IDOK);
        std::vector<std::string> debugLines;
        KvoDebugSink old = KvoSetDebugSink([&](const char* text) { debugLines.push_back(text); });
        CTestApplication app;
        app.SetOptions(eKvoOptionFatalErrorBoxes, option10);
        app.onSimulate = [] { throw CKvoError("Device lost"); };
        auto* thread = new cRenderThread(&app);
        thread->Begin(eKvoThreadPriorityNormal, 0);
        ASSERT_TRUE(thread->GetSyncHandle()->Wait(10000));
        thread->End();
        AfxPumpEvents();  // the box of another thread is shown on this one
        KvoSetDebugSink(std::move(old));
        if (option10 == 1) {
            ASSERT_EQ(responder.MessageBoxes().size(), 1u);
            EXPECT_STREQ(responder.MessageBoxes()[0].text, "Device lost");
            EXPECT_EQ(responder.MessageBoxes()[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONWARNING));
        } else {
            EXPECT_TRUE(responder.MessageBoxes().empty());
        }
        // The error's own trace line is written; the box is not.
        for (const std::string& line : debugLines)
            EXPECT_EQ(line.find(cRenderThread::kFatalErrorCaption), std::string::npos) << line;
    }
}

TEST(RenderThreadWithWindowLayer, AMinimisedPlayerWindowSleepsASecondPerFrame)
{
    AfxEnsureUiApplication();
    CWnd window;
    ASSERT_TRUE(window.CreateEx(0, nullptr, "player", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 80, 60, nullptr));
    CTestApplication app;
    app.SetTopLevelHWnd(window.GetSafeHwnd());
    // Only the clock is the test's: whether the window is minimised is the
    // window layer's answer. After two frames the loop waits until the
    // interface thread has minimised the window.
    std::mutex mutex;
    std::vector<unsigned long> sleeps;
    std::atomic<bool> twoFrames{false}, minimised{false};
    std::atomic<int> storedState{-1};
    auto* thread = new cRenderThread(&app);
    thread->SetSleepFunction([&, thread](unsigned long ms) {
        std::size_t n;
        {
            std::lock_guard<std::mutex> g(mutex);
            sleeps.push_back(ms);
            n = sleeps.size();
        }
        if (n == 2) {
            twoFrames = true;
            while (!minimised.load())
                std::this_thread::yield();
        }
        if (n == 4) {
            storedState = thread->GetSimState();
            thread->End();  // from the loop itself: it stops after this pass
        }
    });
    thread->Begin(eKvoThreadPriorityNormal, 0);
    while (!twoFrames.load())
        std::this_thread::yield();
    window.ShowWindow(SW_MINIMIZE);
    AfxPumpEvents();
    ASSERT_TRUE(IsIconic(window.GetSafeHwnd()));
    minimised = true;
    ASSERT_TRUE(thread->GetSyncHandle()->Wait(10000));
    thread->End();
    std::lock_guard<std::mutex> g(mutex);
    EXPECT_EQ(sleeps, (std::vector<unsigned long>{16, 16, 1000, 1000}));
    EXPECT_EQ(storedState.load(), eKvoSimRunning) << "the stored state is kept";
}

} // namespace
