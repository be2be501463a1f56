// The input layer: the keyboard and the mouse that the device library makes
// for the application. The engine keeps the receiver lists and the focus
// calls; reading the devices is the library's.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/kvo_allocator.h"
#include "engine/core/kvo_export.h"
#include "platform/mfc/wintypes.h"

class cApplication;

class KVO_API iKeyboardReceiver {
public:
    virtual ~iKeyboardReceiver() = default;
    virtual void KeyUp(int code) = 0;
    virtual void KeyDown(int code) = 0;
};

class KVO_API iMouseReceiver {
public:
    virtual ~iMouseReceiver() = default;
};

class KVO_API cKeyboard : public CKvoAllocated {
public:
    explicit cKeyboard(cApplication* app) : m_app(app) {}
    virtual ~cKeyboard();
    virtual void OnFocusChange() = 0;
    // Reads the device and calls the receivers; once per frame.
    virtual void Update() = 0;

    // Whether the key of the scan code (1 Escape, 42 and 54 Shift, 200 Up,
    // 203 Left, 205 Right, 208 Down ...) is down. The base answers the
    // state the device side stored with SetKeyState.
    virtual bool GetKeyState(int scanCode);
    void SetKeyState(int scanCode, bool down);

    void AddReceiver(iKeyboardReceiver* receiver);
    // Removes every entry of the receiver.
    void RemoveReceiver(iKeyboardReceiver* receiver);
    int GetReceiverCount() const { return static_cast<int>(m_receivers.size()); }

protected:
    cApplication* m_app;
    std::vector<iKeyboardReceiver*, CKvoAllocator<iKeyboardReceiver*>> m_receivers;
    bool m_keyState[256] = {};
};

class KVO_API cMouse : public CKvoAllocated {
public:
    explicit cMouse(cApplication* app) : m_app(app) {}
    virtual ~cMouse();
    virtual void Update() = 0;
    virtual void OnSetFocus() = 0;
    virtual void OnKillFocus() = 0;
    void SetReceiver(iMouseReceiver* receiver) { m_receiver = receiver; }

protected:
    iMouseReceiver* m_receiver = nullptr;
    cApplication* m_app;
};

class KVO_API cInputLayer : public CKvoAllocated {
public:
    // Makes itself the application's input layer.
    cInputLayer(cApplication* app, HINSTANCE instance, HWND window, bool flag1, bool flag2, bool flag3);
    virtual ~cInputLayer();
    cInputLayer(const cInputLayer&) = delete;
    cInputLayer& operator=(const cInputLayer&) = delete;

    // Through the application's device library; null when it has no input.
    static cInputLayer* Create(cApplication* app, HINSTANCE instance, HWND window, bool flag1, bool flag2,
                               bool flag3);

    cKeyboard* GetKeyboard() const { return m_keyboard; }
    cMouse* GetMouse() const { return m_mouse; }
    // Keyboard, then mouse.
    void UpdateDevices();
    void SetFocus();
    void KillFocus();

protected:
    cKeyboard* m_keyboard = nullptr;
    cMouse* m_mouse = nullptr;
};

// The DirectX version probe: reads the file versions of the system's
// libraries through the reader (false when a file's version cannot be read)
// and answers the version text, "0.0" when nothing matches.
using DirectXVersionReader = std::function<bool(const char* file, std::uint64_t* version)>;
KVO_API std::string ProbeDirectXVersion(const DirectXVersionReader& reader);
