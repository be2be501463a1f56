// The library's input layer. The window system delivers keys and the mouse
// to the host's window, not to the library: the host hands them over
// through the engine's host input queue, and the keyboard and the mouse
// replay them in their per-frame Update, on the thread that runs the frame.
#pragma once

#include <atomic>

#include "engine/host/input_layer.h"

// Keeps the states of the keys by their scan codes and delivers the device
// key codes to the receivers: 0 Home, 1 End, 2 Page Up, 3 Page Down, 4 Up,
// 5 Down, 6 Left, 7 Right, 8 to 19 F1 to F12, 20 and 21 the left and right
// Shift, 22 and 23 Control, 24 and 25 Alt, 26 Delete, 27 Backspace,
// 28 Insert; characters above 28 in the low byte (a control character c as
// 0x100 | c).
class cGLKeyboard : public cKeyboard {
public:
    using cKeyboard::cKeyboard;
    // Keys held when the focus changes are let go at the next Update: the
    // window that gains the focus has not seen their releases.
    void OnFocusChange() override;
    void Update() override;
};

// Keeps the pointer position, the pressed-button set and the wheel notches
// of the last frame, as the host reported them.
class cGLMouse : public cMouse {
public:
    using cMouse::cMouse;
    void Update() override;
    void OnSetFocus() override;
    // Buttons held when the focus goes count as released.
    void OnKillFocus() override;

    int GetX() const { return m_x; }
    int GetY() const { return m_y; }
    int GetButtons() const { return m_buttons; }
    // The wheel notches reported since the previous Update.
    double GetWheel() const { return m_wheel; }

private:
    int m_x = -1;
    int m_y = -1;
    int m_buttons = 0;
    double m_wheel = 0.0;
    // Set on the host's thread, taken by the frame's.
    std::atomic<bool> m_releasePending{false};
};

class cGLInput : public cInputLayer {
public:
    cGLInput(cApplication* app, HINSTANCE instance, HWND window, bool flag1, bool flag2, bool flag3);
};
