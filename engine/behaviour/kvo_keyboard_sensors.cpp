/*
 * Turns raw keyboard, character and mouse input into node events. The key and string sensors
 * register a receiver with the host in Realize and remove it in their destructors; the receiver
 * stores what arrives, and Poll later sends it through the callback lists. Key codes wait in two
 * atomics, typed characters in a text buffer guarded by the node's lock. The mouse sensor
 * registers nothing: its Poll reads the application's pointer state and sends the differences from
 * the last poll.
 */
#include "engine/behaviour/kvo_keyboard_sensors.h"

#include <cstdlib>
#include <cstring>

#include "engine/behaviour/kvo_member_records.h"
#include "engine/core/kvo_string.h"
#include "engine/core/kvo_world.h"
#include "engine/core/vertex_records.h"

// ---- the keyboard sensor base -------------------------------------------------

namespace {
CKvoClassMember* keyboardSensorMembers[] = {&CKvoSensor::m_callbackisActive};
}

// The count 1 is the length of keyboardSensorMembers and has to change with it.
KVO_IMPLEMENT_CLASS(CKvoKeyboardSensor, CKvoSensor, nullptr, keyboardSensorMembers, 1)

// ---- KeySensor ----------------------------------------------------------------

using KeyS = CKvoKeySensor;
KVO_EVENT_OUT_RECORD(KeyS, actionKeyPress, eSFInt32, m_actionKeyPress)
KVO_EVENT_OUT_RECORD(KeyS, actionKeyRelease, eSFInt32, m_actionKeyRelease)
KVO_EVENT_OUT_RECORD(KeyS, altKey, eSFBool, m_altKey)
KVO_EVENT_OUT_RECORD(KeyS, controlKey, eSFBool, m_controlKey)
KVO_EVENT_OUT_RECORD(KeyS, keyPress, eSFString, m_keyPress)
KVO_EVENT_OUT_RECORD(KeyS, keyRelease, eSFString, m_keyRelease)
KVO_EVENT_OUT_RECORD(KeyS, shiftKey, eSFBool, m_shiftKey)

KVO_NODE_CLASS_RECORD(CKvoKeySensor, CKvoKeyboardSensor,
    &CKvoSensor::m_fieldenabled, &CKvoSensor::m_methodset_enabled, &CKvoSensor::m_callbackenabled_changed,
    &KeyS::m_callbackactionKeyPress, &KeyS::m_callbackactionKeyRelease, &KeyS::m_callbackaltKey,
    &KeyS::m_callbackcontrolKey, &CKvoSensor::m_callbackisActive, &KeyS::m_callbackkeyPress, &KeyS::m_callbackkeyRelease,
    &KeyS::m_callbackshiftKey)

CKvoKeySensor::CKvoKeySensor() : CKvoKeyboardSensor(true) {}

// The keyboard was given the address of a member of this node, so the receiver must be removed
// before the node's memory goes.
CKvoKeySensor::~CKvoKeySensor()
{
    if (m_keyboard)
        m_keyboard->RemoveReceiver(&m_receiver);
}

void KeyS::Realize()
{
    CKvoKeyboardSensor::Realize();
    // A non-null m_keyboard means the receiver is registered, so a repeated Realize doesn't add it
    // twice. Without an application or input layer it stays null and a later Realize tries again.
    if (m_keyboard || !m_app || !m_app->GetInput())
        return;
    m_keyboard = m_app->GetInput()->GetKeyboard();
    if (m_keyboard)
        m_keyboard->AddReceiver(&m_receiver);
}

void KeyS::SendActionKeyPress(int key)
{
    m_actionKeyPress.CallCallbacks(&key);
}

void KeyS::SendActionKeyRelease(int key)
{
    m_actionKeyRelease.CallCallbacks(&key);
}

void KeyS::SendShiftKey(bool down)
{
    m_shift = down;
    m_shiftKey.CallCallbacks(&down);
}

void KeyS::SendControlKey(bool down)
{
    m_controlKey.CallCallbacks(&down);
}

void KeyS::SendAltKey(bool down)
{
    m_altKey.CallCallbacks(&down);
}

void KeyS::SendKey(int code, bool down)
{
    auto action = [&](int key) { down ? SendActionKeyPress(key) : SendActionKeyRelease(key); };
    // Codes 0 to 7 become action values 13 to 20 and codes 8 to 19 become 1 to 12: code 4 sends
    // 17, code 8 sends 1. A negative code matches no branch.
    if (code >= 0 && code <= 7)
        action(13 + code); // HOME, END, PGUP, PGDN, UP, DOWN, LEFT, RIGHT
    else if (code >= 8 && code <= 19)
        action(code - 7); // F1 to F12
    else if (code == 20 || code == 21)
        SendShiftKey(down);
    else if (code == 22 || code == 23)
        SendControlKey(down);
    else if (code == 24 || code == 25)
        SendAltKey(down);
    else if (code == 26)
        action(25);
    else if (code == 27)
        action(26);
    else if (code == 28)
        action(24);
    else if (code > 28) {
        // Higher codes go out as a one-character string made from the low byte: 65 sends "A". A
        // zero low byte, as in 256, would give an empty string, so nothing is sent.
        const char text[2] = {static_cast<char>(code & 0xFF), '\0'};
        if (!text[0])
            return;
        auto* s = new CKvoString(text);
        (down ? m_keyPress : m_keyRelease).CallCallbacks(&s);
        s->UnRef();
    }
}

// The key's own event goes out before isActive, and isActive is sent on each press without
// comparing it with the old state.
void KeyS::HandleKeyDown(int code)
{
    SendKey(code, true);
    m_active = true;
    bool value = true;
    m_isActive.CallCallbacks(&value);
}

void KeyS::HandleKeyUp(int code)
{
    SendKey(code, false);
    m_active = false;
    bool value = false;
    m_isActive.CallCallbacks(&value);
}

void KeyS::Poll()
{
    if (IsChanged())
        Update();
    // The exchange takes the code and leaves -1, meaning nothing pending, in one step, so a code
    // stored just afterwards waits for the next poll. Press goes before release: a key tapped
    // between two polls sends both in that order.
    const int down = m_pendingDown.exchange(-1);
    if (down != -1)
        HandleKeyDown(down);
    const int up = m_pendingUp.exchange(-1);
    if (up != -1)
        HandleKeyUp(up);
}

// ---- StringSensor -------------------------------------------------------------

using StrS = CKvoStringSensor;
KVO_FIELD_RECORD(StrS, deletionAllowed, DeletionAllowed, eSFBool, bool)
KVO_EVENT_OUT_RECORD(StrS, deletionAllowed_changed, eSFBool, m_deletionAllowedChanged)
KVO_EVENT_OUT_RECORD(StrS, enteredText, eSFString, m_enteredText)
KVO_EVENT_OUT_RECORD(StrS, finalText, eSFString, m_finalText)

KVO_NODE_CLASS_RECORD(CKvoStringSensor, CKvoKeyboardSensor,
    &StrS::m_fielddeletionAllowed, &CKvoSensor::m_fieldenabled, &StrS::m_methodset_deletionAllowed,
    &CKvoSensor::m_methodset_enabled, &StrS::m_callbackdeletionAllowed_changed, &CKvoSensor::m_callbackenabled_changed,
    &StrS::m_callbackenteredText, &StrS::m_callbackfinalText, &CKvoSensor::m_callbackisActive)

CKvoStringSensor::CKvoStringSensor() : CKvoKeyboardSensor(true) {}

// The receiver is removed from m_receiverApp, the application it was added to. The text comes from
// realloc, so it is released with free, not delete.
CKvoStringSensor::~CKvoStringSensor()
{
    if (m_receiverApp)
        m_receiverApp->RemoveCharacterReceiver(&m_receiver);
    std::free(m_text);
}

void StrS::Realize()
{
    CKvoKeyboardSensor::Realize();
    if (!m_receiverApp && m_app) {
        m_receiverApp = m_app;
        m_app->AddCharacterReceiver(&m_receiver);
    }
}

void StrS::SetDeletionAllowed(bool value)
{
    if (value == m_deletionAllowed)
        return;
    m_deletionAllowed = value;
    m_deletionAllowedChanged.CallCallbacks(&value);
}

void StrS::HandleChar(unsigned character)
{
    Lock();
    // One byte stays reserved for the terminator. At the start 0 >= -1 holds, so the first
    // character allocates 1024 bytes; the next growth, to 2048, comes at length 1023. If realloc
    // fails, the old text stays and the test below drops the character.
    if (m_length >= m_capacity - 1) {
        if (char* grown = static_cast<char*>(std::realloc(m_text, static_cast<std::size_t>(m_capacity) + 1024))) {
            m_text = grown;
            m_capacity += 1024;
            m_text[m_length] = '\0';
        }
    }
    if (m_length < m_capacity - 1) {
        // Carriage return is not stored. It sets both flags, so the next poll sends enteredText
        // and then finalText with the same string.
        if (character == 13) {
            m_final = true;
            m_changed = true;
        } else if (character == 8) {
            // A backspace that may not delete, or finds the text empty, is swallowed rather than
            // stored as a character.
            if (m_deletionAllowed && m_length > 0) {
                m_text[--m_length] = '\0';
                m_changed = true;
            }
        } else {
            m_text[m_length++] = static_cast<char>(character & 0xFF);
            m_text[m_length] = '\0';
            m_changed = true;
        }
    }
    Unlock();
}

void StrS::Poll()
{
    Lock();
    CKvoString* text = nullptr;
    bool entered = false, final = false;
    if (m_changed) {
        text = new CKvoString(m_text ? m_text : "");
        entered = true;
        m_changed = false;
    }
    if (m_final) {
        if (!text)
            text = new CKvoString(m_text ? m_text : "");
        final = true;
        m_final = false;
        // The text starts again from empty, while the buffer and its capacity are kept for the
        // next entry.
        m_length = 0;
        if (m_text)
            m_text[0] = '\0';
    }
    Unlock();
    // Sent outside the lock: a route may reach back into the node.
    if (entered)
        m_enteredText.CallCallbacks(&text);
    if (final)
        m_finalText.CallCallbacks(&text);
    if (text)
        text->UnRef();
}

// ---- MouseSensor --------------------------------------------------------------

using MouS = CKvoMouseSensor;
KVO_EVENT_OUT_RECORD(MouS, position_changed, eSFVec2f, m_positionChanged)
constinit CKvoClassMember MouS::m_callbackleftButtonDown =
    KvoCallbackMember("leftButtonDown", eSFBool, &KvoCallbackListOf<&MouS::m_leftDown>);
constinit CKvoClassMember MouS::m_callbackmiddleButtonDown =
    KvoCallbackMember("middleButtonDown", eSFBool, &KvoCallbackListOf<&MouS::m_middleDown>);
constinit CKvoClassMember MouS::m_callbackrightButtonDown =
    KvoCallbackMember("rightButtonDown", eSFBool, &KvoCallbackListOf<&MouS::m_rightDown>);

KVO_NODE_CLASS_RECORD(CKvoMouseSensor, CKvoSensor,
    &CKvoSensor::m_fieldenabled, &CKvoSensor::m_methodset_enabled, &CKvoSensor::m_callbackenabled_changed,
    &MouS::m_callbackposition_changed, &MouS::m_callbackleftButtonDown, &MouS::m_callbackmiddleButtonDown,
    &MouS::m_callbackrightButtonDown)

CKvoMouseSensor::CKvoMouseSensor() : CKvoSensor(true) {}
CKvoMouseSensor::~CKvoMouseSensor() = default;

// Buttons count as up after this, so one held across the call is sent as down again, while
// released ones send nothing.
void MouS::SetEnabled(bool value)
{
    m_lastX = m_lastY = -1.0f;
    m_buttons[0] = m_buttons[1] = m_buttons[2] = false;
    CKvoSensor::SetEnabled(value);
}

void MouS::Poll()
{
    if (IsChanged())
        Update();
    CKvoWorld* world = GetWorld();
    cApplication* app = world ? world->GetApp() : nullptr;
    if (!app)
        return;
    int x = 0, y = 0, buttons = 0;
    app->GetMouseInfo(&x, &y, &buttons);
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    if (fx != m_lastX || fy != m_lastY) {
        m_lastX = fx;
        m_lastY = fy;
        sKvoPoint2 p(fx, fy);
        m_positionChanged.CallCallbacks(&p);
    }
    for (int i = 0; i < 3; ++i) {
        // Bits 0, 1 and 2 are left, middle and right: a value of 5 means left and right are down.
        // The stored state is updated before the callbacks run, so they already see the new one.
        const bool down = (buttons >> i) & 1;
        if (down != m_buttons[i]) {
            m_buttons[i] = down;
            bool value = down;
            CKvoCallbackList* lists[3] = {&m_leftDown, &m_middleDown, &m_rightDown};
            lists[i]->CallCallbacks(&value);
        }
    }
}
