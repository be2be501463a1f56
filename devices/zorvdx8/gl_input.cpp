#include "devices/zorvdx8/gl_input.h"

#include "engine/host/kvo_host_input.h"

void cGLKeyboard::OnFocusChange()
{
    // Called on the host's thread: the release reaches the key states
    // through the queue, so that only the frame's thread writes them.
    sKvoHostKeyEvent release;
    release.releaseAll = true;
    CKvoHostInputQueue::Instance().PushKey(release);
}

void cGLKeyboard::Update()
{
    const std::vector<sKvoHostKeyEvent> keys = CKvoHostInputQueue::Instance().TakeKeys();
    for (const sKvoHostKeyEvent& key : keys) {
        if (key.releaseAll) {
            for (int code = 0; code < 256; ++code)
                SetKeyState(code, false);
            continue;
        }
        if (key.scanCode > 0)
            SetKeyState(key.scanCode, key.down);
        if (key.code < 0)
            continue;
        // A receiver may take itself out while it handles the key.
        const auto receivers = m_receivers;
        for (iKeyboardReceiver* receiver : receivers) {
            if (key.down)
                receiver->KeyDown(key.code);
            else
                receiver->KeyUp(key.code);
        }
    }
}

void cGLMouse::Update()
{
    m_wheel = 0.0;
    if (m_releasePending.exchange(false))
        m_buttons = 0;
    for (const sKvoHostMouseEvent& event : CKvoHostInputQueue::Instance().TakeMouse()) {
        switch (event.kind) {
        case eKvoHostMouseDown:
            m_buttons |= event.button;
            break;
        case eKvoHostMouseUp:
            m_buttons &= ~event.button;
            break;
        case eKvoHostMouseWheel:
            m_wheel += event.wheel;
            break;
        case eKvoHostMouseMove:
            break;
        }
        m_x = event.x;
        m_y = event.y;
    }
}

void cGLMouse::OnSetFocus() {}

void cGLMouse::OnKillFocus()
{
    // On the host's thread: the frame's Update clears the buttons.
    m_releasePending = true;
}

cGLInput::cGLInput(cApplication* app, HINSTANCE instance, HWND window, bool flag1, bool flag2, bool flag3)
    : cInputLayer(app, instance, window, flag1, flag2, flag3)
{
    m_keyboard = new cGLKeyboard(app);
    m_mouse = new cGLMouse(app);
}
