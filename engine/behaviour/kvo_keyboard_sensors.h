// The keyboard and mouse sensors: KeySensor (key presses and releases from
// the keyboard's codes), StringSensor (typed text from the application's
// characters) and the engine's MouseSensor (pointer position and buttons).
// They store the input as it comes and send their events when polled.
#pragma once

#include <atomic>

#include "engine/core/kvo_callback.h"
#include "engine/core/kvo_sensor.h"
#include "engine/host/application.h"
#include "engine/host/input_layer.h"

class KVO_API CKvoKeyboardSensor : public CKvoSensor {
    KVO_DECLARE_CLASS(CKvoKeyboardSensor)

public:
    virtual bool GetIsActive() { return m_active; }

protected:
    explicit CKvoKeyboardSensor(bool enabled) : CKvoSensor(enabled) {}
    bool m_active = false;
};

class KVO_API CKvoKeySensor : public CKvoKeyboardSensor {
    KVO_DECLARE_CLASS(CKvoKeySensor)

public:
    CKvoKeySensor();
    ~CKvoKeySensor() override;

    static CKvoClassMember m_callbackactionKeyPress;
    static CKvoClassMember m_callbackactionKeyRelease;
    static CKvoClassMember m_callbackaltKey;
    static CKvoClassMember m_callbackcontrolKey;
    static CKvoClassMember m_callbackkeyPress;
    static CKvoClassMember m_callbackkeyRelease;
    static CKvoClassMember m_callbackshiftKey;

    void Realize() override;
    void Poll() override;

    virtual void SendActionKeyPress(int key);
    virtual void SendActionKeyRelease(int key);
    virtual void SendShiftKey(bool down);
    virtual void SendControlKey(bool down);
    virtual void SendAltKey(bool down);
    virtual void HandleKeyDown(int code);
    virtual void HandleKeyUp(int code);

protected:
    // What the keyboard calls: the last code of each kind until the poll.
    class CReceiver : public iKeyboardReceiver {
    public:
        explicit CReceiver(CKvoKeySensor* owner) : m_owner(owner) {}
        void KeyUp(int code) override { m_owner->m_pendingUp = code; }
        void KeyDown(int code) override { m_owner->m_pendingDown = code; }

    private:
        CKvoKeySensor* m_owner;
    };
    // The event of a code of the table (press or release).
    void SendKey(int code, bool down);

    CReceiver m_receiver{this};
    cKeyboard* m_keyboard = nullptr;
    std::atomic<int> m_pendingDown{-1};
    std::atomic<int> m_pendingUp{-1};
    bool m_shift = false;
    CKvoCallbackList m_actionKeyPress;
    CKvoCallbackList m_actionKeyRelease;
    CKvoCallbackList m_altKey;
    CKvoCallbackList m_controlKey;
    CKvoCallbackList m_keyPress;
    CKvoCallbackList m_keyRelease;
    CKvoCallbackList m_shiftKey;
};

class KVO_API CKvoStringSensor : public CKvoKeyboardSensor {
    KVO_DECLARE_CLASS(CKvoStringSensor)

public:
    CKvoStringSensor();
    ~CKvoStringSensor() override;

    static CKvoClassMember m_fielddeletionAllowed;
    static CKvoClassMember m_methodset_deletionAllowed;
    static CKvoClassMember m_callbackdeletionAllowed_changed;
    static CKvoClassMember m_callbackenteredText;
    static CKvoClassMember m_callbackfinalText;

    void Realize() override;
    void Poll() override;

    // Sends deletionAllowed_changed only for a new value.
    virtual void SetDeletionAllowed(bool value);
    virtual void GetDeletionAllowed(bool* out)
    {
        if (out)
            *out = m_deletionAllowed;
    }
    virtual bool GetDeletionAllowed() { return m_deletionAllowed; }
    // One typed character (any thread; under the node's lock).
    void HandleChar(unsigned character);

protected:
    class CReceiver : public iCharacterReceiver {
    public:
        explicit CReceiver(CKvoStringSensor* owner) : m_owner(owner) {}
        void ReceiveChar(unsigned character) override { m_owner->HandleChar(character); }

    private:
        CKvoStringSensor* m_owner;
    };

    CReceiver m_receiver{this};
    bool m_deletionAllowed = true;
    cApplication* m_receiverApp = nullptr;
    char* m_text = nullptr;
    int m_capacity = 0;
    int m_length = 0;
    bool m_changed = false;
    bool m_final = false;
    CKvoCallbackList m_deletionAllowedChanged;
    CKvoCallbackList m_enteredText;
    CKvoCallbackList m_finalText;
};

class KVO_API CKvoMouseSensor : public CKvoSensor {
    KVO_DECLARE_CLASS(CKvoMouseSensor)

public:
    CKvoMouseSensor();
    ~CKvoMouseSensor() override;

    static CKvoClassMember m_callbackposition_changed;
    static CKvoClassMember m_callbackleftButtonDown;
    static CKvoClassMember m_callbackmiddleButtonDown;
    static CKvoClassMember m_callbackrightButtonDown;

    void Poll() override;
    // Forgets the last state: the first poll after it sends it again.
    void SetEnabled(bool value) override;

protected:
    float m_lastX = -1.0f;
    float m_lastY = -1.0f;
    bool m_buttons[3] = {false, false, false};
    CKvoCallbackList m_positionChanged;
    CKvoCallbackList m_leftDown;
    CKvoCallbackList m_middleDown;
    CKvoCallbackList m_rightDown;
};
