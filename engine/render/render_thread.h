// The engine's frame loop: a worker thread that calls the application's
// Simulate over and over, sleeping between frames for a time set by the
// simulation state, and that ends at the first error a frame throws.
#pragma once

#include <functional>

#include "engine/core/kvo_thread.h"
#include "platform/mfc/wintypes.h"

class cApplication;

// Simulation states: 0 running (16 ms between frames), 1 (33 ms) and 2
// (1000 ms); any other value sleeps 16 ms.
enum eKvoSimState : int { eKvoSimRunning = 0, eKvoSimSlow = 1, eKvoSimPaused = 2 };

class KVO_API cRenderThread : public cThread {
public:
    // The platform services the loop uses. Each may be replaced, so that a
    // host can give its own and tests can pace the loop by a fake clock.
    // Waits the milliseconds.
    using SleepFunction = std::function<void(unsigned long milliseconds)>;
    // Whether the window is minimised.
    using MinimisedQuery = std::function<bool(HWND window)>;
    // Shows a message box with the text, the caption and the MB_ style,
    // owned by no window.
    using MessageBoxFunction = std::function<void(const char* text, const char* caption, unsigned int style)>;

    static constexpr const char* kFatalErrorCaption = "Zorv - Fatal Error";
    static constexpr const char* kUnknownErrorText = "Unknown error in rendering system thread";

    explicit cRenderThread(cApplication* app);
    ~cRenderThread() override;

    unsigned long ThreadProc() override;
    // Stores the state and the sleep time it implies; the loop takes the new
    // pace after the current frame.
    virtual void SetSimState(eKvoSimState state);

    eKvoSimState GetSimState();
    // The sleep time of the last pass, in milliseconds.
    int GetSleepTime();

    // Replace the services; set them before Begin.
    void SetSleepFunction(SleepFunction sleep) { m_sleep = std::move(sleep); }
    void SetMinimisedQuery(MinimisedQuery query) { m_isMinimised = std::move(query); }
    void SetMessageBoxFunction(MessageBoxFunction box) { m_messageBox = std::move(box); }

    // The sleep time of a state in milliseconds.
    static int SleepTimeOf(int state);

protected:
    // The sleep time of a state in milliseconds: 33 slow, 1000 paused, 16
    // for any other state.
    unsigned long CalcSleepTime(eKvoSimState state) { return static_cast<unsigned long>(SleepTimeOf(state)); }

private:
    void ShowFatalError(const char* text);

    cApplication* m_app;
    eKvoSimState m_simState = eKvoSimRunning;
    int m_sleepTime = 16;
    SleepFunction m_sleep;
    MinimisedQuery m_isMinimised;
    MessageBoxFunction m_messageBox;
};
