// The event utility nodes through their class records: filter, toggle,
// triggers and the sequencers' fraction, next and previous.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/behaviour/kvo_event_utilities.h"
#include "tests/engine/behaviour/behaviour_test_util.h"

namespace {

// Creates a node by its registered class name, so the test needs no constructor of its own. The
// name must be that of a registered node class, as neither the lookup nor the cast is checked. The
// caller ends with UnRef.
CKvoNode* Make(const char* cppName)
{
    return reinterpret_cast<CKvoNode*>(KvoFindRegisteredClass(cppName)->Create());
}

// Sends one input event as a route would. The value goes by untyped address, so V must be exactly
// the input's type: 0.5f for a fraction, 12.0 for a time, 7 for an integer. A failed assertion
// leaves only this helper, not the calling test.
template <class V>
void Call(CKvoNode* node, const char* input, V value)
{
    CKvoClassMember* member = node->GetClass()->FindMethod(input);
    ASSERT_NE(member, nullptr) << input;
    node->CallMethod(member, &value);
}

// "name=value" for every event of the log, then clears it.
std::vector<std::string> Take(CNamedEventLog& log)
{
    std::vector<std::string> out;
    // The cast drops fractions, so this form suits only boolean and integer outputs.
    for (const sNamedEvent& e : log.events)
        out.push_back(e.name + "=" + std::to_string(static_cast<int>(e.value)));
    log.events.clear();
    return out;
}
using Events = std::vector<std::string>;

TEST(EventUtilities, FilterToggleAndTriggers)
{
    CNamedEventLog log;
    CKvoNode* filter = Make("CKvoBooleanFilter");
    for (const char* name : {"inputTrue", "inputFalse", "inputNegate"})
        log.Listen(filter, name);
    Call(filter, "set_boolean", false);
    // inputFalse carries the FALSE itself, hence 0, while inputNegate carries its opposite.
    EXPECT_EQ(Take(log), (Events{"inputFalse=0", "inputNegate=1"}));
    Call(filter, "set_boolean", true);
    EXPECT_EQ(Take(log), (Events{"inputTrue=1", "inputNegate=0"}));

    CKvoNode* toggle = Make("CKvoBooleanToggle");
    log.Listen(toggle, "toggle_changed");
    // From FALSE, the first TRUE flips the toggle to 1, FALSE is ignored and the second TRUE flips
    // it back to 0. set_toggle then sends 0 although nothing changed.
    Call(toggle, "set_boolean", true);
    Call(toggle, "set_boolean", false);
    Call(toggle, "set_boolean", true);
    Call(toggle, "set_toggle", false);
    EXPECT_EQ(Take(log), (Events{"toggle_changed=1", "toggle_changed=0", "toggle_changed=0"}));

    CKvoNode* booleanTrigger = Make("CKvoBooleanTrigger");
    log.Listen(booleanTrigger, "triggerTrue");
    Call(booleanTrigger, "set_triggerTime", 12.0);
    EXPECT_EQ(Take(log), (Events{"triggerTrue=1"}));

    CKvoNode* integerTrigger = Make("CKvoIntegerTrigger");
    log.Listen(integerTrigger, "triggerValue");
    log.Listen(integerTrigger, "integerKey_changed");
    // Without a key set, the trigger sends its default of -1. The later FALSE triggers just as
    // TRUE does.
    Call(integerTrigger, "set_boolean", true);
    Call(integerTrigger, "set_integerKey", 7);
    Call(integerTrigger, "set_boolean", false);
    EXPECT_EQ(Take(log), (Events{"triggerValue=-1", "integerKey_changed=7", "triggerValue=7"}));

    for (CKvoNode* n : {filter, toggle, booleanTrigger, integerTrigger})
        n->UnRef();
}

TEST(EventUtilities, TimeTriggerSendsTheFramesClockTimeOnlyInAWorld)
{
    sClockWorld w;
    CKvoNode* trigger = Make("CKvoTimeTrigger");
    CNamedEventLog log;
    log.Listen(trigger, "triggerTime");
    // Outside a world the node sends no time at all, so this must come before Add.
    Call(trigger, "set_boolean", true);
    EXPECT_TRUE(log.events.empty());
    w.Add(trigger);
    w.SetTime(1234.0);
    Call(trigger, "set_boolean", false);
    ASSERT_EQ(log.events.size(), 1u);
    EXPECT_EQ(log.events[0].value, 1234.0);
    trigger->UnRef();
}

TEST(EventUtilities, SequencersFollowTheFractionAndStepWithoutWrapping)
{
    CKvoNode* seq = Make("CKvoBooleanSequencer");
    CNamedEventLog log;
    log.Listen(seq, "value_changed");
    // Empty: FALSE for every fraction.
    Call(seq, "set_fraction", 0.5f);
    EXPECT_EQ(Take(log), (Events{"value_changed=0"}));
    auto* key = new CKvoArray<float>;
    for (float k : {0.0f, 0.5f, 1.0f})
        key->push_back(k);
    auto* values = new CKvoArray<bool>;
    for (bool b : {true, false, true})
        values->push_back(b);
    // SetValue takes the address of the array pointer. The test keeps its own references until the
    // end, as key also serves the second sequencer.
    seq->SetValue(seq->GetClass()->FindValue("key"), &key);
    seq->SetValue(seq->GetClass()->FindValue("keyValue"), &values);
    // A fresh index 0: previous does nothing, next sends keyValue[1].
    Call(seq, "previous", true);
    Call(seq, "next", true);
    EXPECT_EQ(Take(log), (Events{"value_changed=0"}));
    // 0.49 is still before key 0.5 and gives keyValue[0], 0.5 itself gives keyValue[1]. Fractions
    // outside the keys take the first or last value, both TRUE here.
    Call(seq, "set_fraction", 0.49f);
    Call(seq, "set_fraction", 0.5f);
    Call(seq, "set_fraction", -1.0f);
    Call(seq, "set_fraction", 2.0f);
    EXPECT_EQ(Take(log), (Events{"value_changed=1", "value_changed=0", "value_changed=1", "value_changed=1"}));
    // Puts the index at 1 and discards that event, so the steps below start from the middle.
    Call(seq, "set_fraction", 0.5f);
    Take(log);
    // next steps on FALSE as well; no wrap at the end.
    Call(seq, "next", false);
    Call(seq, "next", true);
    Call(seq, "previous", true);
    EXPECT_EQ(Take(log), (Events{"value_changed=1", "value_changed=0"}));
    seq->UnRef();

    // Three keys and two values use two keys.
    CKvoNode* ints = Make("CKvoIntegerSequencer");
    log.Listen(ints, "value_changed");
    auto* intValues = new CKvoArray<int>;
    intValues->push_back(4);
    intValues->push_back(9);
    ints->SetValue(ints->GetClass()->FindValue("key"), &key);
    ints->SetValue(ints->GetClass()->FindValue("keyValue"), &intValues);
    // Only keys 0 and 0.5 count, so 2.0 lands on index 1 and sends 9. That is already the last
    // index, so next adds no event.
    Call(ints, "set_fraction", 2.0f);
    Call(ints, "next", true);
    EXPECT_EQ(Take(log), (Events{"value_changed=9"}));
    ints->UnRef();
    key->UnRef();
    values->UnRef();
    intValues->UnRef();
}

} // namespace
