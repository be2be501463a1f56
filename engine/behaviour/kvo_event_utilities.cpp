/*
 * Turns one kind of event into another: booleans into booleans, integers or times, a time into
 * true, and fractions or steps into values of a key list. Each node receives an event through a
 * Set, Next or Previous method, works out a result and sends it on with CallCallbacks on an output
 * member. The records at the top tie event names to those methods and members. State lasts between
 * events only where a node has a field, or where a sequencer remembers its current key for the
 * next step.
 */
#include "engine/behaviour/kvo_event_utilities.h"

#include "engine/behaviour/kvo_interpolator_math.h"
#include "engine/behaviour/kvo_member_records.h"
#include "engine/behaviour/kvo_time.h"
#include "engine/core/kvo_world.h"
#include "engine/host/application.h"

KVO_EVENT_IN_RECORD(CKvoBooleanFilter, set_boolean, SetBoolean, eSFBool)
KVO_EVENT_OUT_RECORD(CKvoBooleanFilter, inputFalse, eSFBool, m_inputFalse)
KVO_EVENT_OUT_RECORD(CKvoBooleanFilter, inputNegate, eSFBool, m_inputNegate)
KVO_EVENT_OUT_RECORD(CKvoBooleanFilter, inputTrue, eSFBool, m_inputTrue)
KVO_NODE_CLASS_RECORD(CKvoBooleanFilter, CKvoNode, &CKvoBooleanFilter::m_methodset_boolean,
                      &CKvoBooleanFilter::m_callbackinputFalse, &CKvoBooleanFilter::m_callbackinputNegate,
                      &CKvoBooleanFilter::m_callbackinputTrue)

KVO_FIELD_RECORD(CKvoBooleanToggle, toggle, Toggle, eSFBool, bool)
KVO_EVENT_IN_RECORD(CKvoBooleanToggle, set_boolean, SetBoolean, eSFBool)
KVO_EVENT_OUT_RECORD(CKvoBooleanToggle, toggle_changed, eSFBool, m_toggleChanged)
KVO_NODE_CLASS_RECORD(CKvoBooleanToggle, CKvoNode, &CKvoBooleanToggle::m_fieldtoggle,
                      &CKvoBooleanToggle::m_methodset_boolean, &CKvoBooleanToggle::m_methodset_toggle,
                      &CKvoBooleanToggle::m_callbacktoggle_changed)

KVO_EVENT_IN_RECORD(CKvoBooleanTrigger, set_triggerTime, SetTriggerTime, eSFTime)
KVO_EVENT_OUT_RECORD(CKvoBooleanTrigger, triggerTrue, eSFBool, m_triggerTrue)
KVO_NODE_CLASS_RECORD(CKvoBooleanTrigger, CKvoNode, &CKvoBooleanTrigger::m_methodset_triggerTime,
                      &CKvoBooleanTrigger::m_callbacktriggerTrue)

KVO_FIELD_RECORD(CKvoIntegerTrigger, integerKey, IntegerKey, eSFInt32, int)
KVO_EVENT_IN_RECORD(CKvoIntegerTrigger, set_boolean, SetBoolean, eSFBool)
KVO_EVENT_OUT_RECORD(CKvoIntegerTrigger, integerKey_changed, eSFInt32, m_integerKeyChanged)
KVO_EVENT_OUT_RECORD(CKvoIntegerTrigger, triggerValue, eSFInt32, m_triggerValue)
KVO_NODE_CLASS_RECORD(CKvoIntegerTrigger, CKvoNode, &CKvoIntegerTrigger::m_fieldintegerKey,
                      &CKvoIntegerTrigger::m_methodset_boolean, &CKvoIntegerTrigger::m_methodset_integerKey,
                      &CKvoIntegerTrigger::m_callbackintegerKey_changed, &CKvoIntegerTrigger::m_callbacktriggerValue)

KVO_EVENT_IN_RECORD(CKvoTimeTrigger, set_boolean, SetBoolean, eSFBool)
KVO_EVENT_OUT_RECORD(CKvoTimeTrigger, triggerTime, eSFTime, m_triggerTime)
KVO_NODE_CLASS_RECORD(CKvoTimeTrigger, CKvoNode, &CKvoTimeTrigger::m_methodset_boolean,
                      &CKvoTimeTrigger::m_callbacktriggerTime)

#define KVO_SEQUENCER_RECORD(cls, T, mfCode, sfCode)                                                               \
    KVO_FIELD_RECORD(cls, key, Key, eMFFloat, CKvoArray<float>*)                                                   \
    KVO_FIELD_RECORD(cls, keyValue, KeyValue, mfCode, CKvoArray<T>*)                                               \
    KVO_EVENT_IN_RECORD(cls, set_fraction, SetFraction, eSFFloat)                                                  \
    KVO_EVENT_IN_RECORD(cls, next, Next, eSFBool)                                                                  \
    KVO_EVENT_IN_RECORD(cls, previous, Previous, eSFBool)                                                          \
    KVO_EVENT_OUT_RECORD(cls, value_changed, sfCode, m_valueChanged)                                               \
    KVO_EVENT_OUT_RECORD(cls, key_changed, eMFFloat, m_keyChanged)                                                 \
    KVO_EVENT_OUT_RECORD(cls, keyValue_changed, mfCode, m_keyValueChanged)                                         \
    KVO_NODE_CLASS_RECORD(cls, CKvoNode, &cls::m_fieldkey, &cls::m_fieldkeyValue, &cls::m_methodset_fraction,      \
                          &cls::m_methodnext, &cls::m_methodprevious, &cls::m_methodset_key,                       \
                          &cls::m_methodset_keyValue, &cls::m_callbackvalue_changed, &cls::m_callbackkey_changed,  \
                          &cls::m_callbackkeyValue_changed)

KVO_SEQUENCER_RECORD(CKvoBooleanSequencer, bool, eMFBool, eSFBool)
KVO_SEQUENCER_RECORD(CKvoIntegerSequencer, int, eMFInt32, eSFInt32)

#undef KVO_SEQUENCER_RECORD

void CKvoBooleanFilter::SetBoolean(bool value)
{
    // CallCallbacks takes an address, so each outcome gets a local of its own. True sends
    // inputTrue = true and then inputNegate = false; false sends inputFalse = false and then
    // inputNegate = true.
    bool b = value;
    bool negated = !value;
    (value ? m_inputTrue : m_inputFalse).CallCallbacks(&b);
    m_inputNegate.CallCallbacks(&negated);
}

void CKvoBooleanToggle::SetBoolean(bool value)
{
    // Only true flips the toggle, so a press and release, true then false, changes it once: from
    // false it goes to true and stays there.
    if (!value)
        return;
    m_toggle = !m_toggle;
    bool toggle = m_toggle;
    m_toggleChanged.CallCallbacks(&toggle);
}

void CKvoBooleanToggle::SetToggle(bool value)
{
    // Sends toggle_changed even when the value is the same as before, and stores it first so that
    // a callback asking GetToggle sees the new one.
    m_toggle = value;
    m_toggleChanged.CallCallbacks(&value);
}

void CKvoBooleanToggle::GetToggle(bool* value)
{
    if (value)
        *value = m_toggle;
}

bool CKvoBooleanToggle::GetToggle()
{
    return m_toggle;
}

void CKvoBooleanTrigger::SetTriggerTime(double)
{
    // The time itself plays no part: each set_triggerTime sends true, and false is never sent.
    bool value = true;
    m_triggerTrue.CallCallbacks(&value);
}

void CKvoIntegerTrigger::SetBoolean(bool)
{
    // The incoming boolean is ignored, so true and false both send the key: with integerKey 7, a
    // press and release send 7 twice.
    int value = m_integerKey;
    m_triggerValue.CallCallbacks(&value);
}

void CKvoIntegerTrigger::SetIntegerKey(int value)
{
    // Stored before sending, so a set_boolean raised by a callback already sends the new key.
    // Setting the key does not send triggerValue.
    m_integerKey = value;
    m_integerKeyChanged.CallCallbacks(&value);
}

void CKvoIntegerTrigger::GetIntegerKey(int* value)
{
    if (value)
        *value = m_integerKey;
}

int CKvoIntegerTrigger::GetIntegerKey()
{
    return m_integerKey;
}

void CKvoTimeTrigger::SetBoolean(bool)
{
    // The time comes from the application's clock, reached through the world. A node outside a
    // world, or a world without application or clock, sends nothing. The boolean is not looked at,
    // so false sends the time as well.
    CKvoWorld* world = GetWorld();
    cApplication* app = world ? world->GetApp() : nullptr;
    CKvoTime* clock = app ? app->GetClock() : nullptr;
    if (!clock)
        return;
    double now = clock->GetCurrentTime();
    m_triggerTime.CallCallbacks(&now);
}

// SetFraction picks a key without blending. FindSpan's index i selects key i - 1, and index 0
// selects key 0 as well, so indices 0 and 1 both give the first value and index 3 gives values[2].
// The n from UsableKeys bounds the search. When n is 0 the current key stays as it was and a
// default value, false or 0, is still sent. An event goes out at each call, even if the key has
// not changed.
#define KVO_SEQUENCER_OPERATIONS(cls, T)                                                                           \
    void cls::SetFraction(float fraction)                                                                          \
    {                                                                                                              \
        const CKvoArray<float>& key = *m_data.GetKey();                                                            \
        const CKvoArray<T>& values = *m_data.GetKeyValue();                                                        \
        const std::size_t n = kvo_interp::UsableKeys(key.size(), values.size());                                   \
        T value{};                                                                                                 \
        if (n > 0) {                                                                                               \
            const std::size_t i = kvo_interp::FindSpan(key, n, fraction).index;                                   \
            m_current = i == 0 ? 0 : static_cast<std::int32_t>(i - 1);                                             \
            value = values[static_cast<std::size_t>(m_current)];                                                   \
        }                                                                                                          \
        m_valueChanged.CallCallbacks(&value);                                                                      \
    }                                                                                                              \
    void cls::step(int by)                                                                                         \
    {                                                                                                              \
        const CKvoArray<T>& values = *m_data.GetKeyValue();                                                        \
        const auto n = static_cast<std::int64_t>(kvo_interp::UsableKeys(m_data.GetKey()->size(), values.size()));  \
        const std::int64_t j = static_cast<std::int64_t>(m_current) + by;                                          \
        if (j < 0 || j >= n)                                                                                       \
            return;                                                                                                \
        m_current = static_cast<std::int32_t>(j);                                                                  \
        T value = values[static_cast<std::size_t>(j)];                                                             \
        m_valueChanged.CallCallbacks(&value);                                                                      \
    }                                                                                                              \
    void cls::Next(bool) { step(1); }                                                                              \
    void cls::Previous(bool) { step(-1); }

// In both expansions Next and Previous go through step, which starts from the key that SetFraction
// or the last step left in m_current. It stops at the ends instead of wrapping: with 3 usable
// keys, Next from key 1 sends values[2], and Next from key 2 changes nothing and sends nothing.
// The sum is taken in 64 bits so that it cannot overflow before the range test. The boolean
// argument is ignored, so false steps too.
KVO_SEQUENCER_OPERATIONS(CKvoBooleanSequencer, bool)
KVO_SEQUENCER_OPERATIONS(CKvoIntegerSequencer, int)

#undef KVO_SEQUENCER_OPERATIONS
