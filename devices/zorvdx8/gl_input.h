// The library's input layer: a keyboard whose key states the host window
// stores as its key events arrive (the window system delivers them to the
// host, not to the library), and a mouse that the host drives through the
// application's mouse calls. Neither reads a device of its own.
#pragma once

#include "engine/host/input_layer.h"

class cGLKeyboard : public cKeyboard {
public:
    using cKeyboard::cKeyboard;
    // Keys held when the focus goes are let go.
    void OnFocusChange() override;
    void Update() override;
};

class cGLMouse : public cMouse {
public:
    using cMouse::cMouse;
    void Update() override;
    void OnSetFocus() override;
    void OnKillFocus() override;
};

class cGLInput : public cInputLayer {
public:
    cGLInput(cApplication* app, HINSTANCE instance, HWND window, bool flag1, bool flag2, bool flag3);
};
