#include "engine/render/render_thread.h"

#include <string>

#include "engine/core/kvo_error.h"
#include "engine/host/application.h"
#include "platform/ui/window_services.h"
#include "platform/win/threads.h"
#include "platform/win/window_geometry.h"

namespace {

// MB_ICONWARNING of the message-box styles.
constexpr unsigned int kWarningIcon = 0x30;

} // namespace

cRenderThread::cRenderThread(cApplication* app)
    : m_app(app),
      m_sleep([](unsigned long ms) { Sleep(static_cast<DWORD>(ms)); }),
      // Where the program links the window layer, it answers whether the
      // window is minimised and shows the box; without one the host's window
      // measure answers (no window counts as minimised without that either)
      // and the box's text goes to the debug output.
      m_isMinimised([](HWND window) {
          if (ZorvWindowLayerIsIconic)
              return ZorvWindowLayerIsIconic(window) != FALSE;
          // A host without the window layer may report its windows' state.
          return IsMeasuredWindowIconic(window) != FALSE;
      }),
      m_messageBox([](const char* text, const char* caption, unsigned int style) {
          if (ZorvWindowLayerMessageBox) {
              ZorvWindowLayerMessageBox(nullptr, text, caption, style);
              return;
          }
          std::string line = std::string(caption) + ": " + text + "\n";
          KvoDebugOutput(line.c_str());
      })
{
}

cRenderThread::~cRenderThread() = default;

int cRenderThread::SleepTimeOf(int state)
{
    switch (state) {
    case eKvoSimSlow:
        return 33;
    case eKvoSimPaused:
        return 1000;
    default:
        return 16;
    }
}

void cRenderThread::SetSimState(eKvoSimState state)
{
    Lock();
    m_simState = state;
    m_sleepTime = SleepTimeOf(state);
    Unlock();
}

eKvoSimState cRenderThread::GetSimState()
{
    Lock();
    eKvoSimState state = m_simState;
    Unlock();
    return state;
}

int cRenderThread::GetSleepTime()
{
    Lock();
    int ms = m_sleepTime;
    Unlock();
    return ms;
}

void cRenderThread::ShowFatalError(const char* text)
{
    if (m_app && m_app->GetOptions(eKvoOptionFatalErrorBoxes) == 1 && m_messageBox)
        m_messageBox(text ? text : "", kFatalErrorCaption, kWarningIcon);
}

unsigned long cRenderThread::ThreadProc()
{
    for (;;) {
        if (!IsRunning())
            break;
        try {
            if (m_app)
                m_app->Simulate();
        } catch (const CKvoError& error) {
            ShowFatalError(error.GetText());
            break;
        } catch (...) {
            ShowFatalError(kUnknownErrorText);
            break;
        }
        if (!IsRunning())
            break;
        Lock();
        int state = m_simState;
        Unlock();
        // A minimised host window drops the loop to the paused pace without
        // changing the stored state.
        HWND window = m_app ? m_app->GetTopLevelHWnd() : nullptr;
        if (window && m_isMinimised && m_isMinimised(window))
            state = eKvoSimPaused;
        int ms = SleepTimeOf(state);
        Lock();
        m_sleepTime = ms;
        Unlock();
        if (!IsRunning())
            break;
        if (m_sleep)
            m_sleep(static_cast<unsigned long>(ms));
    }
    return 0;
}
