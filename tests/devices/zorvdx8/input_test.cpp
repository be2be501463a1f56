// The library's keyboard and mouse: what the host queued is replayed in
// Update, on the frame's thread; key states follow the scan codes, a focus
// change lets go of held keys and buttons.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "devices/zorvdx8/gl_input.h"
#include "engine/host/application.h"
#include "engine/host/kvo_host_input.h"

namespace {

class CKeyLog : public iKeyboardReceiver {
public:
    void KeyDown(int code) override { log.push_back("down " + std::to_string(code)); }
    void KeyUp(int code) override { log.push_back("up " + std::to_string(code)); }
    std::vector<std::string> log;
};

void Key(int code, int scanCode, bool down)
{
    sKvoHostKeyEvent event;
    event.code = code;
    event.scanCode = scanCode;
    event.down = down;
    CKvoHostInputQueue::Instance().PushKey(event);
}

void Mouse(eKvoHostMouseEvent kind, int x, int y, int button = 0, double wheel = 0)
{
    sKvoHostMouseEvent event;
    event.kind = kind;
    event.x = x;
    event.y = y;
    event.button = button;
    event.wheel = wheel;
    CKvoHostInputQueue::Instance().PushMouse(event);
}

TEST(GLInput, KeysQueuedByTheHostReachReceiversAndKeyStatesInUpdate)
{
    CKvoHostInputQueue::Instance().Clear();
    cApplication app(nullptr, nullptr);
    auto* input = new cGLInput(&app, nullptr, nullptr, false, true, true);
    ASSERT_EQ(app.GetInput(), input);
    cKeyboard* keyboard = input->GetKeyboard();
    CKeyLog receiver;
    keyboard->AddReceiver(&receiver);

    // Queued from the host's thread; nothing arrives before the update.
    std::thread host([] {
        Key(20, 42, true);
        Key('a', 0, true);
        Key('a', 0, false);
        Key(-1, 200, true);
        Key(0x100 | 13, 28, true);
    });
    host.join();
    EXPECT_TRUE(receiver.log.empty());
    EXPECT_FALSE(keyboard->GetKeyState(42));
    input->UpdateDevices();
    EXPECT_EQ(receiver.log, (std::vector<std::string>{"down 20", "down 97", "up 97", "down 269"}));
    for (int scanCode : {42, 200, 28})
        EXPECT_TRUE(keyboard->GetKeyState(scanCode)) << scanCode;
    EXPECT_FALSE(keyboard->GetKeyState(54));

    // Losing the focus lets go of the held keys at the next update, before
    // what was queued after it.
    receiver.log.clear();
    input->KillFocus();
    Key(21, 54, true);
    input->UpdateDevices();
    EXPECT_FALSE(keyboard->GetKeyState(42));
    EXPECT_FALSE(keyboard->GetKeyState(200));
    EXPECT_TRUE(keyboard->GetKeyState(54));
    EXPECT_EQ(receiver.log, (std::vector<std::string>{"down 21"}));
    keyboard->RemoveReceiver(&receiver);
}

TEST(GLInput, TheMouseReplaysPositionButtonsAndWheel)
{
    CKvoHostInputQueue::Instance().Clear();
    cApplication app(nullptr, nullptr);
    auto* input = new cGLInput(&app, nullptr, nullptr, false, true, true);
    auto* mouse = static_cast<cGLMouse*>(input->GetMouse());
    Mouse(eKvoHostMouseMove, 3, 4);
    Mouse(eKvoHostMouseDown, 5, 6, eKvoMouseLeft);
    Mouse(eKvoHostMouseDown, 5, 6, eKvoMouseRight);
    Mouse(eKvoHostMouseUp, 7, 8, eKvoMouseLeft);
    Mouse(eKvoHostMouseWheel, 7, 8, 0, 1.0);
    Mouse(eKvoHostMouseWheel, 7, 8, 0, -0.5);
    input->UpdateDevices();
    EXPECT_EQ(mouse->GetX(), 7);
    EXPECT_EQ(mouse->GetY(), 8);
    EXPECT_EQ(mouse->GetButtons(), eKvoMouseRight);
    EXPECT_DOUBLE_EQ(mouse->GetWheel(), 0.5);
    // The next frame without events: the wheel is spent, the button held.
    input->UpdateDevices();
    EXPECT_DOUBLE_EQ(mouse->GetWheel(), 0.0);
    EXPECT_EQ(mouse->GetButtons(), eKvoMouseRight);
    input->KillFocus();
    input->UpdateDevices();
    EXPECT_EQ(mouse->GetButtons(), 0);
}

TEST(GLInput, AQueueThatNoFrameReadsKeepsOnlyTheNewestEntries)
{
    CKvoHostInputQueue& queue = CKvoHostInputQueue::Instance();
    queue.Clear();
    for (std::size_t i = 0; i < CKvoHostInputQueue::kCapacity + 10; ++i)
        Key(static_cast<int>(i), 0, true);
    const auto keys = queue.TakeKeys();
    ASSERT_EQ(keys.size(), CKvoHostInputQueue::kCapacity);
    EXPECT_EQ(keys.front().code, 10);
    EXPECT_TRUE(queue.TakeKeys().empty());
}

} // namespace
