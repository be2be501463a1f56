#include "engine/behaviour/kvo_event_utilities.h"

#include "engine/behaviour/kvo_interpolator_math.h"
#include "engine/behaviour/kvo_time.h"
#include "engine/core/kvo_world.h"
#include "engine/host/application.h"

#define KVO_UTILITY_IN(cls, name, Fn, code)                                                                        \
    constinit CKvoClassMember cls::m_method##name = KvoMethodMember(#name, code, &KvoSetterOf<&cls::Fn>);
#define KVO_UTILITY_OUT(cls, name, code, list)                                                                     \
    constinit CKvoClassMember cls::m_callback##name = KvoCallbackMember(#name, code, &KvoCallbackListOf<&cls::list>);
#define KVO_UTILITY_FIELD(cls, name, Name, code, V)                                                                \
    constinit CKvoClassMember cls::m_field##name = KvoFieldMember(                                                 \
        #name, code, &KvoGetterOf<static_cast<void (cls::*)(V*)>(&cls::Get##Name)>, &KvoSetterOf<&cls::Set##Name>);
#define KVO_UTILITY_CLASS(cls, ...)                                                                                \
    namespace {                                                                                                    \
    CKvoClassMember* cls##Members[] = {&CKvoNode::m_fieldmetadata, &CKvoNode::m_methodset_metadata,                \
                                       &CKvoNode::m_callbackmetadata_changed, __VA_ARGS__};                        \
    }                                                                                                              \
    KVO_IMPLEMENT_CLASS(cls, CKvoNode, &KvoCreate<cls>, cls##Members,                                              \
                        static_cast<std::int32_t>(sizeof cls##Members / sizeof cls##Members[0]))

KVO_UTILITY_IN(CKvoBooleanFilter, set_boolean, SetBoolean, eSFBool)
KVO_UTILITY_OUT(CKvoBooleanFilter, inputFalse, eSFBool, m_inputFalse)
KVO_UTILITY_OUT(CKvoBooleanFilter, inputNegate, eSFBool, m_inputNegate)
KVO_UTILITY_OUT(CKvoBooleanFilter, inputTrue, eSFBool, m_inputTrue)
KVO_UTILITY_CLASS(CKvoBooleanFilter, &CKvoBooleanFilter::m_methodset_boolean, &CKvoBooleanFilter::m_callbackinputFalse,
                  &CKvoBooleanFilter::m_callbackinputNegate, &CKvoBooleanFilter::m_callbackinputTrue)

KVO_UTILITY_FIELD(CKvoBooleanToggle, toggle, Toggle, eSFBool, bool)
KVO_UTILITY_IN(CKvoBooleanToggle, set_boolean, SetBoolean, eSFBool)
KVO_UTILITY_IN(CKvoBooleanToggle, set_toggle, SetToggle, eSFBool)
KVO_UTILITY_OUT(CKvoBooleanToggle, toggle_changed, eSFBool, m_toggleChanged)
KVO_UTILITY_CLASS(CKvoBooleanToggle, &CKvoBooleanToggle::m_fieldtoggle, &CKvoBooleanToggle::m_methodset_boolean,
                  &CKvoBooleanToggle::m_methodset_toggle, &CKvoBooleanToggle::m_callbacktoggle_changed)

KVO_UTILITY_IN(CKvoBooleanTrigger, set_triggerTime, SetTriggerTime, eSFTime)
KVO_UTILITY_OUT(CKvoBooleanTrigger, triggerTrue, eSFBool, m_triggerTrue)
KVO_UTILITY_CLASS(CKvoBooleanTrigger, &CKvoBooleanTrigger::m_methodset_triggerTime,
                  &CKvoBooleanTrigger::m_callbacktriggerTrue)

KVO_UTILITY_FIELD(CKvoIntegerTrigger, integerKey, IntegerKey, eSFInt32, int)
KVO_UTILITY_IN(CKvoIntegerTrigger, set_boolean, SetBoolean, eSFBool)
KVO_UTILITY_IN(CKvoIntegerTrigger, set_integerKey, SetIntegerKey, eSFInt32)
KVO_UTILITY_OUT(CKvoIntegerTrigger, integerKey_changed, eSFInt32, m_integerKeyChanged)
KVO_UTILITY_OUT(CKvoIntegerTrigger, triggerValue, eSFInt32, m_triggerValue)
KVO_UTILITY_CLASS(CKvoIntegerTrigger, &CKvoIntegerTrigger::m_fieldintegerKey, &CKvoIntegerTrigger::m_methodset_boolean,
                  &CKvoIntegerTrigger::m_methodset_integerKey, &CKvoIntegerTrigger::m_callbackintegerKey_changed,
                  &CKvoIntegerTrigger::m_callbacktriggerValue)

KVO_UTILITY_IN(CKvoTimeTrigger, set_boolean, SetBoolean, eSFBool)
KVO_UTILITY_OUT(CKvoTimeTrigger, triggerTime, eSFTime, m_triggerTime)
KVO_UTILITY_CLASS(CKvoTimeTrigger, &CKvoTimeTrigger::m_methodset_boolean, &CKvoTimeTrigger::m_callbacktriggerTime)

#define KVO_SEQUENCER_RECORD(cls, T, mfCode, sfCode)                                                               \
    KVO_UTILITY_FIELD(cls, key, Key, eMFFloat, CKvoArray<float>*)                                                  \
    KVO_UTILITY_FIELD(cls, keyValue, KeyValue, mfCode, CKvoArray<T>*)                                              \
    KVO_UTILITY_IN(cls, set_fraction, SetFraction, eSFFloat)                                                       \
    KVO_UTILITY_IN(cls, next, Next, eSFBool)                                                                       \
    KVO_UTILITY_IN(cls, previous, Previous, eSFBool)                                                               \
    KVO_UTILITY_IN(cls, set_key, SetKey, eMFFloat)                                                                 \
    KVO_UTILITY_IN(cls, set_keyValue, SetKeyValue, mfCode)                                                         \
    KVO_UTILITY_OUT(cls, value_changed, sfCode, m_valueChanged)                                                    \
    KVO_UTILITY_OUT(cls, key_changed, eMFFloat, m_keyChanged)                                                      \
    KVO_UTILITY_OUT(cls, keyValue_changed, mfCode, m_keyValueChanged)                                              \
    KVO_UTILITY_CLASS(cls, &cls::m_fieldkey, &cls::m_fieldkeyValue, &cls::m_methodset_fraction, &cls::m_methodnext, \
                      &cls::m_methodprevious, &cls::m_methodset_key, &cls::m_methodset_keyValue,                   \
                      &cls::m_callbackvalue_changed, &cls::m_callbackkey_changed, &cls::m_callbackkeyValue_changed)

KVO_SEQUENCER_RECORD(CKvoBooleanSequencer, bool, eMFBool, eSFBool)
KVO_SEQUENCER_RECORD(CKvoIntegerSequencer, int, eMFInt32, eSFInt32)

#undef KVO_SEQUENCER_RECORD
#undef KVO_UTILITY_CLASS
#undef KVO_UTILITY_FIELD
#undef KVO_UTILITY_OUT
#undef KVO_UTILITY_IN

void CKvoBooleanFilter::SetBoolean(bool value)
{
    bool b = value;
    bool negated = !value;
    (value ? m_inputTrue : m_inputFalse).CallCallbacks(&b);
    m_inputNegate.CallCallbacks(&negated);
}

void CKvoBooleanToggle::SetBoolean(bool value)
{
    if (!value)
        return;
    m_toggle = !m_toggle;
    bool toggle = m_toggle;
    m_toggleChanged.CallCallbacks(&toggle);
}

void CKvoBooleanToggle::SetToggle(bool value)
{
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
    bool value = true;
    m_triggerTrue.CallCallbacks(&value);
}

void CKvoIntegerTrigger::SetBoolean(bool)
{
    int value = m_integerKey;
    m_triggerValue.CallCallbacks(&value);
}

void CKvoIntegerTrigger::SetIntegerKey(int value)
{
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
    CKvoWorld* world = GetWorld();
    cApplication* app = world ? world->GetApp() : nullptr;
    CKvoTime* clock = app ? app->GetClock() : nullptr;
    if (!clock)
        return;
    double now = clock->GetCurrentTime();
    m_triggerTime.CallCallbacks(&now);
}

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

KVO_SEQUENCER_OPERATIONS(CKvoBooleanSequencer, bool)
KVO_SEQUENCER_OPERATIONS(CKvoIntegerSequencer, int)

#undef KVO_SEQUENCER_OPERATIONS
