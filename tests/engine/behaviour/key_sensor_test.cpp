// The KeySensor fed by a keyboard as the device library's keyboard feeds
// it: codes between two polls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/behaviour/kvo_keyboard_sensors.h"
#include "engine/host/input_layer.h"
#include "tests/engine/behaviour/behaviour_test_util.h"

namespace {

// A keyboard without a device: Down and Up hand a code straight to the registered receivers, so
// the test decides exactly what arrives between two polls.
class CFedKeyboard : public cKeyboard {
public:
    using cKeyboard::cKeyboard;
    void OnFocusChange() override {}
    void Update() override {}
    void Down(int code)
    {
        for (iKeyboardReceiver* r : m_receivers)
            r->KeyDown(code);
    }
    void Up(int code)
    {
        for (iKeyboardReceiver* r : m_receivers)
            r->KeyUp(code);
    }
};

// An input layer whose keyboard is the fed one, so that a sensor looking for the application's
// keyboard registers with it.
class CFedInput : public cInputLayer {
public:
    explicit CFedInput(cApplication* app) : cInputLayer(app, nullptr, nullptr, false, true, true)
    {
        keyboard = new CFedKeyboard(app);
        m_keyboard = keyboard;
    }
    // The same object as m_keyboard, kept under its own type so that the test can reach Down and
    // Up.
    CFedKeyboard* keyboard;
};

TEST(KeySensor, OnlyTheLastPressAndReleaseBetweenPollsAreSeen)
{
    CSetClockSource source;
    CSetClockApp app(&source);
    auto* input = new CFedInput(&app);
    auto* world = new CKvoWorld(&app, nullptr);
    auto* sensor = new CKvoKeySensor;
    world->GetLayer()->AddChild(sensor);
    world->Realize();
    // Realizing the world registers the sensor with the keyboard; without that the codes below
    // would reach nobody.
    EXPECT_EQ(input->keyboard->GetReceiverCount(), 1);
    std::vector<std::string> sent;
    // Both callbacks write to one vector, which also records the order of press and release.
    sensor->AddCallback(
        &CKvoKeySensor::m_callbackkeyPress,
        [](CKvoObject*, CKvoClassMember*, void* v, void* out) {
            static_cast<std::vector<std::string>*>(out)->push_back(std::string("press ") +
                                                                   (*static_cast<CKvoString**>(v))->GetBuf());
        },
        &sent);
    sensor->AddCallback(
        &CKvoKeySensor::m_callbackkeyRelease,
        [](CKvoObject*, CKvoClassMember*, void* v, void* out) {
            static_cast<std::vector<std::string>*>(out)->push_back(std::string("release ") +
                                                                   (*static_cast<CKvoString**>(v))->GetBuf());
        },
        &sent);
    // All four codes come before the first poll, so b overwrites a in both the press and the
    // release.
    input->keyboard->Down('a');
    input->keyboard->Down('b');
    input->keyboard->Up('a');
    input->keyboard->Up('b');
    sensor->Poll();
    // The second poll must add nothing, as the first has used up what was pending.
    sensor->Poll();
    // The press before the release, each the last of its kind.
    EXPECT_EQ(sent, (std::vector<std::string>{"press b", "release b"}));
    EXPECT_FALSE(sensor->GetIsActive());
    sensor->UnRef();
    world->UnRef();
    // The sensor went with the world: no receiver is left behind.
    EXPECT_EQ(input->keyboard->GetReceiverCount(), 0);
}

} // namespace
