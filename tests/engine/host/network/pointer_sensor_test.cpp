// Pointing-device, key, string and mouse sensors in a running application
// drawn off screen: the pointer over real geometry, the buttons and keys
// as the window hands them in.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/behaviour/kvo_keyboard_sensors.h"
#include "engine/behaviour/kvo_pick_sensors.h"
#include "engine/core/kvo_world.h"
#include "engine/host/kelvo_app.h"
#include "engine/host/kvo_inline.h"
#include "engine/nodes/kvo_scene.h"
#include "engine/render/kvo_device.h"
#include "tests/engine/host/network/network_test_support.h"

namespace {

// Every event of a node, in order, as "name value".
struct sLog {
    std::vector<std::string> lines;
    std::vector<std::pair<CKvoObject*, CKvoClassMember*>> listened;
    // The callback gets one untyped pointer of its own, so everything it needs is packed in here.
    // That includes the log's address, so a log must not move or go while events can still reach
    // it.
    struct sCtx {
        sLog* log;
        std::string tag;
        int type;
    };
    void Listen(CKvoObject* node, CKvoClassMember* member, const std::string& tag)
    {
        auto* ctx = new sCtx{this, tag + "." + member->GetName(), static_cast<int>(member->GetValueType())};
        contexts.emplace_back(ctx);
        node->AddCallback(
            member, [](CKvoObject*, CKvoClassMember*, void* v, void* c) {
                // The value arrives as an untyped pointer, and the type stored by Listen says how
                // to read it. Bool, int32 and string values are written out; any other type leaves
                // the name alone, so a touch time is just "T.touchTime".
                auto* ctx = static_cast<sCtx*>(c);
                std::string text = ctx->tag;
                if (ctx->type == eSFBool)
                    text += *static_cast<bool*>(v) ? " TRUE" : " FALSE";
                else if (ctx->type == eSFInt32)
                    text += " " + std::to_string(*static_cast<int*>(v));
                else if (ctx->type == eSFString)
                    text += std::string(" ") + ((*static_cast<CKvoString**>(v))->GetBuf());
                ctx->log->lines.push_back(text);
            },
            ctx);
    }
    std::vector<std::string> Take()
    {
        // The swap empties the log as it is handed over, so the next Take shows just what came
        // since. Tests also call it to throw away events they do not check.
        std::vector<std::string> out;
        out.swap(lines);
        return out;
    }
    // Held by pointer because the callbacks keep the raw addresses, which must stay valid when the
    // vector grows.
    std::vector<std::unique_ptr<sCtx>> contexts;
};

class PointerTest : public NetworkTest {
protected:
    // A world of its own in a new application; no navigation, so that
    // drags reach only the sensors.
    void Open(const std::string& text)
    {
        const std::string name = "pointer_" + std::to_string(++m_count) + ".wrl";
        std::ofstream(Folder() + name) << "#VRML V2.0 utf8\nNavigationInfo { type \"NONE\" }\n"
                                       << "Viewpoint { position 0 0 10 }\n" << text;
        // Finished here because the assignment below builds the new application before it destroys
        // the old one.
        if (m_app)
            m_app->Finish();
        m_app = std::make_unique<cKelvoApp>(nullptr, &host, nullptr);
        app().Init();
        // This size puts the centre of the view at 160, 120, which kCx and kCy repeat; change them
        // together.
        app().GetDevice()->HandleSize(320, 240);
        app().SetFocus();
        app().SetURL(("file://" + Folder() + name).c_str());
        app().SceneInit();
        Frames(4);
        ASSERT_NE(app().GetWorld(), nullptr);
    }
    cKelvoApp& app() { return *m_app; }
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i) {
            // The pause lets the clock move on between steps: Frames(4) takes at least 60 ms.
            usleep(15000);
            app().Simulate();
        }
    }
    CKvoNode* Named(const char* name)
    {
        CKvoNode* node = app().GetWorld()->GetContainingScene()->GetNamedNode(name);
        return node ? node->GetImplementation() : nullptr;
    }
    template <class T>
    T* Sensor(const char* name)
    {
        CKvoNode* node = Named(name);
        // The type is checked before the cast. A missing or wrong node fails the test but still
        // returns an object of the right type, so that a chained call such as
        // Sensor(...)->GetIsOver() does not go through null.
        if (!node || !KvoIsNodeOf(node, T::GetClassData())) {
            ADD_FAILURE() << "no " << name;
            static T dummy;
            return &dummy;
        }
        return static_cast<T*>(node);
    }
    void Move(int x, int y)
    {
        // Two steps follow the handler, so that the sensors' events are in the log when the helper
        // returns. Press and Release do the same.
        app().HandleMouseMove(x, y);
        Frames(2);
    }
    void Press(int x, int y, int button = eKvoMouseLeft)
    {
        app().HandleMouseDown(button, x, y);
        Frames(2);
    }
    void Release(int x, int y, int button = eKvoMouseLeft)
    {
        app().HandleMouseUp(button, x, y);
        Frames(2);
    }
    void TearDown() override
    {
        if (m_app)
            m_app->Finish();
    }

    // Declared before m_app, so it is destroyed after it: the application was given this host's
    // address.
    CRecordingHost host;
    std::unique_ptr<cKelvoApp> m_app;
    int m_count = 0;
};

// A box of size 2 at the centre of the view; (5, 5) is off any geometry.
constexpr int kCx = 160, kCy = 120, kOff = 5;
const char* const kBox = "Shape { geometry Box { size 2 2 2 } }";

TEST_F(PointerTest, TheSensorGroupIsTheInnermostAndIsChosenFromTheFrontHit)
{
    // Each world is a printf format with one %s, where kBox goes. Sensors act for the geometry of
    // their own group. An Anchor counts as such a group even with no sensor inside, which is why
    // TA is not over in the third world.
    struct Case {
        const char* world;
        std::vector<const char*> over;     // sensors over the box at the centre
        std::vector<const char*> notOver;  // sensors that are not
    } cases[] = {
        {"Group { children [ DEF T1 TouchSensor {} DEF T2 TouchSensor {} %s ] }", {"T1", "T2"}, {}},
        {"Group { children [ DEF TOUTER TouchSensor {} Group { children [ DEF TI TouchSensor {} %s ] } ] }", {"TI"}, {"TOUTER"}},
        {"Group { children [ DEF TA TouchSensor {} Anchor { children [ %s ] } ] }", {}, {"TA"}},
        {"Group { children [ DEF TA TouchSensor {} Anchor { children [ DEF TIN TouchSensor {} %s ] } ] }",
         {"TIN"}, {"TA"}},
        // Another group's geometry in front.
        {"Group { children [ DEF TB TouchSensor {} %s ] }\n"
         "Transform { translation 0 0 3 children Shape { geometry Box { size 1 1 1 } } }",
         {}, {"TB"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.world);
        char text[512];
        std::snprintf(text, sizeof text, c.world, kBox);
        Open(text);
        // In the last world the eye is at z 10 and the small box's near face at z 3.5, ahead of
        // the large one's at z 1. The centre ray meets the small box first, and TB, which belongs
        // to the other group, must stay off.
        Move(kCx, kCy);
        for (const char* name : c.over)
            EXPECT_TRUE(Sensor<CKvoTouchSensor>(name)->GetIsOver()) << name;
        for (const char* name : c.notOver)
            EXPECT_FALSE(Sensor<CKvoTouchSensor>(name)->GetIsOver()) << name;
        Move(kOff, kOff);
        for (const char* name : c.over)
            EXPECT_FALSE(Sensor<CKvoTouchSensor>(name)->GetIsOver()) << name;
    }
}

TEST_F(PointerTest, TouchSensorPressDragAndRelease)
{
    Open(std::string("Group { children [ DEF T TouchSensor {} DEF U TouchSensor {} ") + kBox + " ] }");
    auto* t = Sensor<CKvoTouchSensor>("T");
    sLog log;
    for (const char* name : {"T", "U"}) {
        CKvoTouchSensor* s = Sensor<CKvoTouchSensor>(name);
        log.Listen(s, &CKvoSensor::m_callbackisActive, name);
        log.Listen(s, &CKvoPickSensor::m_callbackisOver, name);
        log.Listen(s, &CKvoTouchSensor::m_callbacktouchTime, name);
        log.Listen(s, &CKvoTouchSensor::m_callbackhitPoint_changed, name);
    }
    // A press that starts off the geometry never activates.
    Press(kOff, kOff);
    Move(kCx, kCy);
    EXPECT_TRUE(t->GetIsOver());
    EXPECT_FALSE(t->GetIsActive());
    Release(kCx, kCy);
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"T.isOver TRUE", "U.isOver TRUE"}));

    // Both sensors of the group act together; holding still sends no more
    // hit points; the active sensor stays active off the geometry, and the
    // release there still sends touchTime, then isActive FALSE.
    Press(kCx, kCy);
    EXPECT_TRUE(t->GetIsActive());
    // T's events come complete before U's, in the order the sensors stand in the group.
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"T.isActive TRUE", "T.hitPoint_changed", "U.isActive TRUE",
                                                    "U.hitPoint_changed"}));
    Frames(3);
    EXPECT_TRUE(log.Take().empty());
    Move(kOff, kOff);
    EXPECT_TRUE(t->GetIsActive());
    Release(kOff, kOff);
    // Nothing was taken between the move and the release, so this list spans both: first the two
    // isOver events of the move, then the release pair of T and that of U. The move off the box
    // sends no hit point.
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"T.isOver FALSE", "U.isOver FALSE", "T.touchTime",
                                                    "T.isActive FALSE", "U.touchTime", "U.isActive FALSE"}));

    // A second button pressed while one is held does not activate.
    Move(kCx, kCy);
    log.Take();
    Press(kCx, kCy, eKvoMouseRight);
    Press(kCx, kCy, eKvoMouseLeft);
    EXPECT_FALSE(t->GetIsActive());
    Release(kCx, kCy, eKvoMouseLeft);
    Release(kCx, kCy, eKvoMouseRight);

    // An exclusive grab freezes every pointing-device sensor.
    app().SetExclusiveGrab(t);
    Move(kOff, kOff);
    // The sensor was over the box when the grab began and the pointer is now at 5, 5, so TRUE here
    // is the frozen state.
    EXPECT_TRUE(t->GetIsOver());
    app().ReleaseExclusiveGrab();
    // The position is the same as before; it is sent again so that the sensor can catch up once
    // the grab is gone.
    Move(kOff, kOff);
    EXPECT_FALSE(t->GetIsOver());

    // Disabled while active: the grab goes and isActive FALSE is sent.
    Move(kCx, kCy);
    Press(kCx, kCy);
    ASSERT_TRUE(t->GetIsActive());
    log.Take();
    t->SetEnabled(false);
    EXPECT_FALSE(t->GetIsActive());
    EXPECT_EQ(app().FindGrabObject(t), 0);
    Release(kCx, kCy);
}

TEST_F(PointerTest, AnAnchorClickBindsItsViewpoint)
{
    // Open writes its own Viewpoint ahead of this text, and the first one in a world is bound at
    // the start. VQ being bound later therefore shows that the click worked.
    Open(std::string("DEF VQ Viewpoint { position 0 0 20 }\nAnchor { url \"#VQ\" description \"Q\" children [ ") + kBox +
         " ] }");
    Move(kCx, kCy);
    EXPECT_EQ(host.Status().back(), "Q");
    Press(kCx, kCy);
    Release(kCx, kCy);
    auto* vq = static_cast<CKvoViewpoint*>(Named("VQ"));
    EXPECT_TRUE(vq->IsBound());
    Move(kOff, kOff);
    EXPECT_EQ(host.Status().back(), "");
}

TEST_F(PointerTest, KeyStringAndMouseSensors)
{
    Open("DEF K KeySensor {}\nDEF S StringSensor {}\nDEF M MouseSensor {}\n");
    sLog log;
    auto* k = Sensor<CKvoKeySensor>("K");
    for (CKvoClassMember* m : {&CKvoKeySensor::m_callbackshiftKey, &CKvoSensor::m_callbackisActive,
                               &CKvoKeySensor::m_callbackkeyPress, &CKvoKeySensor::m_callbackkeyRelease,
                               &CKvoKeySensor::m_callbackactionKeyPress})
        log.Listen(k, m, "K");
    // Shift, then a letter; releases; the keyboard's codes as it sends them.
    k->HandleKeyDown(20);
    k->HandleKeyDown('A');
    k->HandleKeyUp('A');
    k->HandleKeyUp(20);
    // A key down sends isActive TRUE even with shift already held, and a key up sends FALSE even
    // while shift is still down. So isActive is logged for each key and not for each change: TRUE
    // twice, then FALSE twice.
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"K.shiftKey TRUE", "K.isActive TRUE", "K.keyPress A",
                                                    "K.isActive TRUE", "K.keyRelease A", "K.isActive FALSE",
                                                    "K.shiftKey FALSE", "K.isActive FALSE"}));
    // Pairs of the code handed in and the value the event must carry: code 0 must give
    // "K.actionKeyPress 13". No key is released between rows, so later rows run with the earlier
    // codes still down.
    struct Action {
        int code, key;
    } actions[] = {{0, 13}, {7, 20}, {8, 1}, {19, 12}, {26, 25}, {27, 26}, {28, 24}};
    for (const Action& a : actions) {
        k->HandleKeyDown(a.code);
        // Just the first event is compared; Take drops the rest, so the next row starts with an
        // empty log.
        EXPECT_EQ(log.Take().front(), "K.actionKeyPress " + std::to_string(a.key)) << a.code;
    }

    auto* s = Sensor<CKvoStringSensor>("S");
    log.Listen(s, &CKvoStringSensor::m_callbackenteredText, "S");
    log.Listen(s, &CKvoStringSensor::m_callbackfinalText, "S");
    log.Listen(s, &CKvoStringSensor::m_callbackdeletionAllowed_changed, "S");
    // These go through the application, not straight to the sensor. The text grows to "ab", the
    // backspace (8) cuts it to "a", c makes it "ac" and the return (13) ends it. All arrive before
    // one frame, so a single enteredText is expected, with the result and not the steps.
    for (unsigned c : {unsigned('a'), unsigned('b'), 8u, unsigned('c'), 13u})
        app().HandleChar(c);
    Frames(1);
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"S.enteredText ac", "S.finalText ac"}));
    // A backspace with an empty text, or with deletion not allowed, changes
    // nothing; the current value sends no deletionAllowed_changed.
    s->SetDeletionAllowed(true);
    app().HandleChar(8);
    Frames(1);
    EXPECT_TRUE(log.Take().empty());
    // A real change, unlike the TRUE above, so it is logged, ahead of the new text. The x then
    // survives the backspace.
    s->SetDeletionAllowed(false);
    app().HandleChar('x');
    app().HandleChar(8);
    Frames(1);
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"S.deletionAllowed_changed FALSE", "S.enteredText x"}));

    auto* m = Sensor<CKvoMouseSensor>("M");
    // The left button is listened to although it is not pressed: a middle press that also reported
    // the left one would break the exact lists below.
    for (CKvoClassMember* member : {&CKvoMouseSensor::m_callbackposition_changed, &CKvoMouseSensor::m_callbackleftButtonDown,
                                    &CKvoMouseSensor::m_callbackmiddleButtonDown})
        log.Listen(m, member, "M");
    Move(40, 30);
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"M.position_changed"}));
    Press(40, 30, eKvoMouseMiddle);
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"M.middleButtonDown TRUE"}));
    Release(40, 30, eKvoMouseMiddle);
    log.Take();
    // Re-enabled: the position again.
    m->SetEnabled(false);
    m->SetEnabled(true);
    // The pointer has stayed at 40, 30 since the last move, so the event expected next can only
    // come from enabling the sensor again.
    Frames(1);
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"M.position_changed"}));
}

} // namespace
