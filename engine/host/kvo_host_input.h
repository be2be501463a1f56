// The one queue through which the host's window hands keyboard and mouse
// input to the device library's input layer. The window system delivers
// input to the host's thread; the library's keyboard and mouse replay it in
// their per-frame Update on the thread that runs the frame. The queue lives
// in the engine library, so host and device library share one instance.
#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "engine/core/kvo_export.h"

// One key press or release. The code is the keyboard's device key code
// (0 Home ... 28, characters in the low byte above 28; -1 for none), the
// scan code the key-state code the viewer asks for (0 for none).
struct sKvoHostKeyEvent {
    int code = -1;
    int scanCode = 0;
    bool down = false;
    // Set on the entry that marks a focus change: every key counts as up.
    bool releaseAll = false;
};

enum eKvoHostMouseEvent : int { eKvoHostMouseMove = 0, eKvoHostMouseDown, eKvoHostMouseUp, eKvoHostMouseWheel };

// One mouse event in the view's client coordinates; the button is a bit of
// the pressed-button set (1 left, 2 middle, 4 right); the wheel in notches.
struct sKvoHostMouseEvent {
    eKvoHostMouseEvent kind = eKvoHostMouseMove;
    int x = 0;
    int y = 0;
    int button = 0;
    double wheel = 0.0;
};

class KVO_API CKvoHostInputQueue {
public:
    // The process's queue.
    static CKvoHostInputQueue& Instance();

    void PushKey(const sKvoHostKeyEvent& event);
    void PushMouse(const sKvoHostMouseEvent& event);
    // Hands over what was queued, oldest first, and empties that part.
    std::vector<sKvoHostKeyEvent> TakeKeys();
    std::vector<sKvoHostMouseEvent> TakeMouse();
    // Forgets everything queued (a new session), and the held buttons.
    void Clear();
    // The buttons held now, as the pushed button events tell them (bits of
    // the pressed-button set); any thread may ask.
    int LiveMouseButtons() const { return m_liveButtons.load(); }

    // A queue holds at most this many entries of each kind; the oldest go
    // first when a frame does not come to read them.
    static constexpr std::size_t kCapacity = 4096;

private:
    std::mutex m_mutex;
    std::vector<sKvoHostKeyEvent> m_keys;
    std::vector<sKvoHostMouseEvent> m_mouse;
    std::atomic<int> m_liveButtons{0};
};
