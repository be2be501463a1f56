// The event utility nodes: BooleanFilter, BooleanToggle, BooleanTrigger,
// IntegerTrigger, TimeTrigger and the Boolean and integer sequencers. Each
// answers one input with its outputs at once; only the toggle, the integer
// trigger and the sequencers keep state.
#pragma once

#include "engine/core/kvo_interpolator_core.h"
#include "engine/nodes/kvo_node.h"

// set_boolean(b): inputTrue(b) or inputFalse(b), then inputNegate(!b).
class KVO_API CKvoBooleanFilter : public CKvoNode {
    KVO_DECLARE_CLASS(CKvoBooleanFilter)

public:
    static CKvoClassMember m_methodset_boolean;
    static CKvoClassMember m_callbackinputFalse;
    static CKvoClassMember m_callbackinputNegate;
    static CKvoClassMember m_callbackinputTrue;

    virtual void SetBoolean(bool value);

private:
    CKvoCallbackList m_inputFalse;
    CKvoCallbackList m_inputNegate;
    CKvoCallbackList m_inputTrue;
};

// A TRUE set_boolean flips toggle and sends it; set_toggle stores and sends.
class KVO_API CKvoBooleanToggle : public CKvoNode {
    KVO_DECLARE_CLASS(CKvoBooleanToggle)

public:
    static CKvoClassMember m_fieldtoggle;
    static CKvoClassMember m_methodset_boolean;
    static CKvoClassMember m_methodset_toggle;
    static CKvoClassMember m_callbacktoggle_changed;

    virtual void SetBoolean(bool value);
    virtual void SetToggle(bool value);
    virtual void GetToggle(bool* value);
    virtual bool GetToggle();

private:
    bool m_toggle = false;
    CKvoCallbackList m_toggleChanged;
};

// set_triggerTime sends triggerTrue TRUE.
class KVO_API CKvoBooleanTrigger : public CKvoNode {
    KVO_DECLARE_CLASS(CKvoBooleanTrigger)

public:
    static CKvoClassMember m_methodset_triggerTime;
    static CKvoClassMember m_callbacktriggerTrue;

    virtual void SetTriggerTime(double time);

private:
    CKvoCallbackList m_triggerTrue;
};

// Any set_boolean sends triggerValue = integerKey (-1 by default).
class KVO_API CKvoIntegerTrigger : public CKvoNode {
    KVO_DECLARE_CLASS(CKvoIntegerTrigger)

public:
    static CKvoClassMember m_fieldintegerKey;
    static CKvoClassMember m_methodset_boolean;
    static CKvoClassMember m_methodset_integerKey;
    static CKvoClassMember m_callbackintegerKey_changed;
    static CKvoClassMember m_callbacktriggerValue;

    virtual void SetBoolean(bool value);
    virtual void SetIntegerKey(int value);
    virtual void GetIntegerKey(int* value);
    virtual int GetIntegerKey();

private:
    int m_integerKey = -1;
    CKvoCallbackList m_integerKeyChanged;
    CKvoCallbackList m_triggerValue;
};

// Any set_boolean sends triggerTime = the clock's time of the frame; nothing
// when the node is in no world.
class KVO_API CKvoTimeTrigger : public CKvoNode {
    KVO_DECLARE_CLASS(CKvoTimeTrigger)

public:
    static CKvoClassMember m_methodset_boolean;
    static CKvoClassMember m_callbacktriggerTime;

    virtual void SetBoolean(bool value);

private:
    CKvoCallbackList m_triggerTime;
};

// The sequencers: set_fraction sends the value of the last key at or below
// the fraction (the first value below the keys) and makes it the current
// one; next and previous step from it without wrapping, on any value.
#define KVO_SEQUENCER_MEMBERS(T)                                                                   \
public:                                                                                            \
    static CKvoClassMember m_fieldkey;                                                             \
    static CKvoClassMember m_fieldkeyValue;                                                        \
    static CKvoClassMember m_methodset_fraction;                                                   \
    static CKvoClassMember m_methodnext;                                                           \
    static CKvoClassMember m_methodprevious;                                                       \
    static CKvoClassMember m_methodset_key;                                                        \
    static CKvoClassMember m_methodset_keyValue;                                                   \
    static CKvoClassMember m_callbackvalue_changed;                                                \
    static CKvoClassMember m_callbackkey_changed;                                                  \
    static CKvoClassMember m_callbackkeyValue_changed;                                             \
    virtual void SetFraction(float fraction);                                                      \
    virtual void Next(bool value);                                                                 \
    virtual void Previous(bool value);                                                             \
    virtual void SetKey(CKvoArray<float>* key) { m_data.SetKey(key); }                             \
    virtual void GetKey(CKvoArray<float>** key) { m_data.GetKey(key); }                            \
    virtual CKvoArray<float>* GetKey() { return m_data.GetKey(); }                                 \
    virtual void SetKeyValue(CKvoArray<T>* keyValue) { m_data.SetKeyValue(keyValue); }             \
    virtual void GetKeyValue(CKvoArray<T>** keyValue) { m_data.GetKeyValue(keyValue); }            \
    virtual CKvoArray<T>* GetKeyValue() { return m_data.GetKeyValue(); }                           \
    int GetCurrentIndex() const { return m_current; }                                              \
                                                                                                   \
private:                                                                                           \
    void step(int by);                                                                             \
    CKvoInterpolatorData<T> m_data;                                                                \
    std::int32_t m_current = 0;                                                                    \
    CKvoCallbackList m_valueChanged;                                                               \
    CKvoCallbackList m_keyChanged;                                                                 \
    CKvoCallbackList m_keyValueChanged;                                                            \
                                                                                                   \
public:

class KVO_API CKvoBooleanSequencer : public CKvoNode {
    KVO_DECLARE_CLASS(CKvoBooleanSequencer)
    KVO_SEQUENCER_MEMBERS(bool)
};

class KVO_API CKvoIntegerSequencer : public CKvoNode {
    KVO_DECLARE_CLASS(CKvoIntegerSequencer)
    KVO_SEQUENCER_MEMBERS(int)
};
