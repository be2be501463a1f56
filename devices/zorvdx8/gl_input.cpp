#include "devices/zorvdx8/gl_input.h"

void cGLKeyboard::OnFocusChange()
{
    for (int code = 0; code < 256; ++code)
        SetKeyState(code, false);
}

void cGLKeyboard::Update() {}

void cGLMouse::Update() {}

void cGLMouse::OnSetFocus() {}

void cGLMouse::OnKillFocus() {}

cGLInput::cGLInput(cApplication* app, HINSTANCE instance, HWND window, bool flag1, bool flag2, bool flag3)
    : cInputLayer(app, instance, window, flag1, flag2, flag3)
{
    m_keyboard = new cGLKeyboard(app);
    m_mouse = new cGLMouse(app);
}
