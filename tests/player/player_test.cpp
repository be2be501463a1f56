// The player application's frame, world replacement, notices and undo list
// over a recording device with an injected clock; a Box world drawn off
// screen; and the zorvplayer program's arguments and load failures.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QImage>

#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/behaviour/kvo_layer.h"
#include "engine/behaviour/kvo_time.h"
#include "engine/core/kvo_world.h"
#include "engine/host/input_layer.h"
#include "engine/host/kelvo_app.h"
#include "engine/host/kvo_external_sources.h"
#include "engine/host/kvo_host_input.h"
#include "engine/host/kvo_url_object.h"
#include "platform/win/file_url.h"
#include "engine/core/kvo_object.h"
#include "engine/nodes/kvo_appearance.h"
#include "engine/nodes/kvo_primitive_geometry.h"
#include "engine/nodes/kvo_scene.h"
#include "engine/nodes/kvo_shape.h"
#include "platform/win/window_geometry.h"
#include "engine/nodes/kvo_transform.h"
#include "engine/render/kvo_font.h"
#include "player/player_host.h"
#include "tests/engine/render/recording_device.h"
#include "tests/player/player_fixtures.h"
#include "tests/player/run_player.h"

namespace {

// Before a load the base URL is the one the plugin reports. SceneInit with no URL set still makes
// a world with a scene of version 3.0, so code after it can rely on GetWorld and GetScene, and it
// queues no load.
TEST(PlayerApp, BaseUrlComesFromThePluginAndSceneInitWithoutUrlGivesAnEmpty30Scene)
{
    CRecordingPlugin plugin;
    CRecordingKelvoApp app(&plugin);
    EXPECT_STREQ(app.GetBaseUrl(), "http://example.org/p/");
    app.SceneInit();
    ASSERT_NE(app.GetWorld(), nullptr);
    ASSERT_NE(app.GetWorld()->GetScene(), nullptr);
    EXPECT_STREQ(app.GetWorld()->GetScene()->GetSpecificationVersion(), "3.0");
    EXPECT_EQ(app.GetPendingLoads(), 0);
    // SetURL alone loads nothing.
    app.SetURL("file:///nowhere.wrl");
    EXPECT_EQ(app.GetPendingLoads(), 0);
}

// The app's clock moves when the test adds to it, so the gaps between frames are exact. Presents
// in the recorded calls count the frames: the first Simulate draws at once, the next is held back
// by the 0.01 s gate, and a stopped app draws nothing however much time has passed.
TEST(PlayerApp, FramesFollowTheClockAndTheDisplayLine)
{
    CRecordingPlugin plugin;
    CRecordingKelvoApp app(&plugin);
    app.SceneInit();
    app.GetWorld()->SetBackgroundColor(0x00336699u);
    app.SetOptions(eKvoOptionAntialiasing, 1);

    app.Simulate();
    EXPECT_EQ(app.calls.Starting("Present").size(), 1u);
    // Less than 0.01 s later: no frame.
    app.clock->now += 0.005;
    app.Simulate();
    EXPECT_EQ(app.calls.Starting("Present").size(), 1u);
    // The frame drawn so far had the display line off, so no text may have been recorded.
    EXPECT_TRUE(app.calls.Starting("DrawText").empty());

    app.SetDisplayOn(true);
    // Half a second is far past the 0.01 s gate, so the next Simulate draws, and clearing the
    // calls leaves that frame's alone to be searched for the text.
    app.clock->now += 0.5;
    app.calls.Clear();
    app.Simulate();
    const auto text = app.calls.Starting("DrawText(0,0,ff6699cc,Frame rate: ");
    ASSERT_EQ(text.size(), 1u) << (app.calls.lines.empty() ? "" : app.calls.lines.back());
    EXPECT_NE(text[0].find("\nAntialiasing ON)"), std::string::npos) << text[0];
    EXPECT_NE(text[0].find("Frame rate: 1 FPS."), std::string::npos) << text[0];

    // While the window moves, no frame is drawn.
    app.SetRunning(false);
    // The clock is moved past the gate again, so a missing Present can come from SetRunning(false)
    // and not from too short a gap.
    app.clock->now += 0.5;
    app.calls.Clear();
    app.Simulate();
    EXPECT_TRUE(app.calls.Starting("Present").empty());
}

// The plugin's log is the observed output: a warning goes to the console with a prefix and to the
// status line as a fixed text, and each change of the undo list is reported as a pair of flags,
// undo possible and redo possible.
TEST(PlayerApp, WarnAndUndoNotices)
{
    CRecordingPlugin plugin;
    CRecordingKelvoApp app(&plugin);
    app.Warn("x");
    EXPECT_EQ(plugin.log, (std::vector<std::string>{"console:Warning: x", std::string("status:") + cKelvoApp::kWarningStatus}));

    plugin.log.clear();
    app.UndoMove();
    // Undo on an empty list is silent: neither the flags nor the camera are reported.
    EXPECT_TRUE(plugin.log.empty());
    sKvoCameraChange change;
    app.AdviseCameraChange(&change);
    app.AdviseCameraChange(&change);
    app.UndoMove();
    app.AdviseCameraChange(&change);
    // Each advised change logs "undo:1,0" and then "camera". After two of them UndoMove takes one
    // back and logs "undo:1,1", as one move is left to undo and one can be redone. The third
    // change drops the redo entry, so the flags return to 1,0.
    EXPECT_EQ(plugin.log, (std::vector<std::string>{"undo:1,0", "camera", "undo:1,0", "camera", "undo:1,1", "undo:1,0",
                                                   "camera"}));
    EXPECT_FALSE(app.CanRedoMove());
    plugin.log.clear();
    app.RedoMove();
    // With the redo entry dropped by the last change, RedoMove does nothing and reports nothing.
    EXPECT_TRUE(plugin.log.empty());
}

// A receiver whose processing reports a pending flag, and may raise the
// flag of another receiver.
class CReceiverNode : public CKvoNode {
public:
    // Returns true when this call found something to do. HandleEvents makes another pass as long
    // as some receiver said true, so a receiver that returned true without using up its state
    // would keep the passes going.
    bool ProcessEvents() override
    {
        ++calls;
        // The wake is a single shot: the pointer is cleared before returning, so the next pass
        // falls through to the node's own flag and the passes can come to an end.
        if (wake) {
            wake->pending = true;
            wake = nullptr;
            return true;
        }
        // The flag is read and cleared in one call, so an event is reported once and the following
        // pass finds nothing.
        const bool had = pending;
        pending = false;
        return had;
    }
    bool pending = false;
    CReceiverNode* wake = nullptr;
    // Counts each call, also those that found nothing pending, so it equals the number of passes
    // made over this node.
    int calls = 0;
};

// An outside event source that wakes a receiver and notes the order.
class CSource : public CKvoExternalEventSource {
public:
    void ProcessEvents() override
    {
        // The name is noted before anything else, so the list shows the order of the calls even
        // when the source then removes itself.
        order->push_back(name);
        if (wake)
            wake->pending = true;
        // Removal happens from inside the application's own walk over its sources. The walk has to
        // cope with an entry that vanishes under it and must still reach the source after it.
        if (app && removeSelf)
            app->RemoveExternalEventSource(this);
    }
    std::vector<std::string>* order = nullptr;
    std::string name;
    CReceiverNode* wake = nullptr;
    cApplication* app = nullptr;
    // Takes effect only together with app; a source with either left at its default stays
    // registered.
    bool removeSelf = false;
};

// A resource that takes itself out while it is released.
class CResource : public CKvoExternalResource {
public:
    void Release() override
    {
        // Counted before the removal, so a second Release of the same resource would show as 2.
        // The object lives on the test's stack and is not deleted here.
        ++released;
        app->RemoveExternalResource(this);
    }
    cApplication* app = nullptr;
    int released = 0;
};

// Checks two lists that change while the application walks them: event sources, where the first
// removes itself during its call, and resources, where each removes itself while it is released.
// Sources run before the receivers' passes, so what a source raises is delivered in the same
// HandleEvents.
TEST(PlayerApp, ExternalSourcesGoFirstAndResourcesGoWithTheWorld)
{
    CPlayerPlugin plugin;
    CRecordingKelvoApp app(&plugin);
    std::vector<std::string> order;
    auto* node = new CReceiverNode;
    app.AddEventReceiver(node);
    CSource first, second;
    first.order = second.order = &order;
    first.name = "first";
    second.name = "second";
    // The first source queues an event on the node: the same step delivers it.
    first.wake = node;
    first.app = &app;
    first.removeSelf = true;
    app.AddExternalEventSource(&first);
    app.AddExternalEventSource(&second);
    // The source sets the node's flag before the first pass. Pass one delivers it and returns
    // true, pass two finds nothing, so the count of passes with work is 1.
    EXPECT_EQ(app.HandleEvents(), 1);
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));
    // Two calls for one event: one that took the flag and one that found it cleared and ended the
    // passes.
    EXPECT_EQ(node->calls, 2);
    order.clear();
    app.HandleEvents();
    // The first source took itself out in the step before, so from now on just the second is
    // called.
    EXPECT_EQ(order, (std::vector<std::string>{"second"}));
    app.RemoveExternalEventSource(&second);
    // Replacing the world makes the application forget the receiver. That has to come before the
    // UnRef below, which gives up the test's own reference to the node.
    app.ReplaceWorld(nullptr);
    node->UnRef();

    CResource a, b;
    a.app = b.app = &app;
    app.AddExternalResource(&a);
    app.AddExternalResource(&b);
    // Leaving and joining again must leave one entry for b; a leftover entry would make its count
    // 2 at the end.
    app.RemoveExternalResource(&b);
    app.AddExternalResource(&b);
    // The world's end releases each once.
    app.SceneInit();
    app.ReplaceWorld(nullptr);
    EXPECT_EQ(a.released, 1);
    EXPECT_EQ(b.released, 1);
    // The resources left the list while they were released, so a further sweep finds none and the
    // counts stay at 1.
    app.FreeExternalResources();
    EXPECT_EQ(a.released, 1);
}

// Keeps the delivered characters in the order of arrival, so a test can compare the whole sequence
// at once.
class CCharacters : public iCharacterReceiver {
public:
    void ReceiveChar(unsigned c) override { received.push_back(c); }
    std::vector<unsigned> received;
};

// Goes through the application's input state in turn: event passes between receivers, exclusive
// and shared grabs, a button press kept until focus arrives, and key codes that reach a character
// receiver.
TEST(PlayerApp, EventPassesGrabsMouseAndKeys)
{
    CRecordingPlugin plugin;
    CRecordingKelvoApp app(&plugin);
    auto* first = new CReceiverNode;
    auto* second = new CReceiverNode;
    // The receivers are walked in the order they were added. By the time the second raises the
    // first's flag, the first has had its turn in that pass, so the delivery needs another one.
    second->wake = first;
    app.AddEventReceiver(first);
    app.AddEventReceiver(second);
    // Pass 1: the second wakes the first; pass 2 delivers it; pass 3 finds none.
    EXPECT_EQ(app.HandleEvents(), 2);
    // Three calls for a result of 2: HandleEvents counts the passes that had work, while the last
    // pass, which found none, still called each receiver.
    EXPECT_EQ(first->calls, 3);

    CKvoObject* grabber = first;
    EXPECT_EQ(app.SetExclusiveGrab(grabber), 1);
    // While one object holds the exclusive grab, both another exclusive grab and a shared one are
    // refused with 0. After the release the same AddGrabObject succeeds.
    EXPECT_EQ(app.SetExclusiveGrab(second), 0);
    EXPECT_EQ(app.AddGrabObject(second), 0);
    app.ReleaseExclusiveGrab();
    EXPECT_EQ(app.AddGrabObject(second), 1);
    EXPECT_EQ(app.FindGrabObject(second), 1);

    // A new world forgets receivers and grabs of the old one.
    app.ReplaceWorld(nullptr);
    EXPECT_EQ(app.FindGrabObject(second), 0);
    // With no receivers left there is no pass with work, so the result is 0. The nodes can now be
    // given up by the test, since the application no longer refers to them.
    EXPECT_EQ(app.HandleEvents(), 0);
    first->UnRef();
    second->UnRef();

    // A press without focus is stored but hidden: GetMouseDown reports 0 until SetFocus, after
    // which the button and its position show without a second press.
    app.HandleMouseDown(eKvoMouseRight, 10, 10);
    EXPECT_EQ(app.GetMouseDown(), 0);
    app.SetFocus();
    EXPECT_EQ(app.GetMouseDown(), eKvoMouseRight);
    EXPECT_EQ(app.MouseX(), 10);
    // The release is handled while the focus is held, so the set is empty before the focus goes
    // and no button stays behind for the next one.
    app.HandleMouseUp(eKvoMouseRight, 11, 11);
    EXPECT_EQ(app.GetMouseDown(), 0);
    app.KillFocus();
    EXPECT_FALSE(app.HasFocus());

    CCharacters chars;
    app.AddCharacterReceiver(&chars);
    for (int code : {25, 26, 27, 28})
        app.KeyDown(code);
    // Four key codes give two characters, both 8, which is backspace in ASCII. The receiver sees
    // characters, not the key codes as they came.
    EXPECT_EQ(chars.received, (std::vector<unsigned>{8, 8}));
}

// While the mouse is captured, the buttons come from what the host's window
// holds at this moment; the host-reported set stands in when none is held.
TEST(PlayerApp, TheMouseButtonsAreTheHeldOnesWhileCaptured)
{
    CPlayerPlugin plugin;
    CRecordingKelvoApp app(&plugin);
    // The queue is one instance for the whole process, so it is emptied at the start and the end;
    // a button left held in it would show up in other tests.
    CKvoHostInputQueue& queue = CKvoHostInputQueue::Instance();
    queue.Clear();
    // Plays the part of the host's window by putting a press or release into the queue, without
    // telling the application. The two sources can therefore be made to disagree.
    auto push = [&](eKvoHostMouseEvent kind, int button) {
        sKvoHostMouseEvent event;
        event.kind = kind;
        event.button = button;
        queue.PushMouse(event);
    };
    push(eKvoHostMouseDown, eKvoMouseLeft);
    // Held, but neither focus nor capture: nothing.
    EXPECT_EQ(app.GetMouseDown(), 0);
    app.SetFocus();
    // Focus alone is not enough. The button is held in the host's queue, but the application has
    // not yet handled a press and so has no capture.
    EXPECT_EQ(app.GetMouseDown(), 0);
    // This starts the capture and also puts the left button into the set the host reported, which
    // matters once the queue holds no button.
    app.HandleMouseDown(eKvoMouseLeft, 5, 5);
    push(eKvoHostMouseDown, eKvoMouseRight);
    // Captured, the answer comes from the queue, which holds left and right, although the
    // application was told of the left press alone.
    EXPECT_EQ(app.GetMouseDown(), eKvoMouseLeft | eKvoMouseRight);
    // The left button went up before the engine heard of it.
    push(eKvoHostMouseUp, eKvoMouseLeft);
    EXPECT_EQ(app.GetMouseDown(), eKvoMouseRight);
    push(eKvoHostMouseUp, eKvoMouseRight);
    // Now the queue holds no button, so the reported set stands in. It still has the left button,
    // because no HandleMouseUp has come for it; the right one was never reported.
    EXPECT_EQ(app.GetMouseDown(), eKvoMouseLeft);
    app.HandleMouseUp(eKvoMouseLeft, 5, 5);
    EXPECT_EQ(app.GetMouseDown(), 0);
    app.KillFocus();
    queue.Clear();
}

// The view's move stores the position while a frame holds the application
// lock; the (x, y) form waits for the lock. Both start from (-1, -1).
TEST(PlayerApp, TheViewsMoveDoesNotWaitForTheApplicationLock)
{
    CRecordingPlugin plugin;
    CRecordingKelvoApp app(&plugin);
    EXPECT_EQ(app.MouseX(), -1);
    EXPECT_EQ(app.MouseY(), -1);

    // A handshake between the two threads: locked tells the test that the lock is held, and
    // release tells the frame thread to let it go. No sleep is needed to get the order right.
    std::promise<void> locked;
    std::promise<void> release;
    std::thread frame([&] {
        app.Lock();
        locked.set_value();
        release.get_future().wait();
        app.Unlock();
    });
    // The moves must not start earlier, as without this wait they could run before the frame
    // thread has taken the lock and would prove nothing.
    locked.get_future().wait();
    auto unlocked = std::async(std::launch::async, [&] { app.HandleMouseMove(CPoint(7, 8)); });
    // Ten seconds is just an upper bound for a slow machine. A move that does not need the lock
    // finishes at once, and one that does cannot finish, as the lock is held until release is set
    // further down.
    const bool stored = unlocked.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    // An expectation and not an assertion: returning here would destroy the joinable frame thread,
    // which ends the program, and would leave the lock held.
    EXPECT_TRUE(stored) << "the view's move waited for the application lock";
    auto lockedMove = std::async(std::launch::async, [&] { app.HandleMouseMove(20, 30); });
    // The (x, y) form must still be waiting after 50 ms, which shows that it blocks on the lock
    // held by the frame thread.
    EXPECT_EQ(lockedMove.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    // This has to come before the join and the waits: the frame thread is blocked on this promise,
    // and the second move on the lock it holds.
    release.set_value();
    frame.join();
    unlocked.wait();
    lockedMove.wait();
    // The second move was started after the first had stored 7, 8 and got the lock last, so its
    // 20, 30 is what remains.
    EXPECT_EQ(app.MouseX(), 20);
    EXPECT_EQ(app.MouseY(), 30);
    // Positions left of or above the view are kept with their sign and not cut to zero, as happens
    // when a captured pointer leaves the window.
    app.HandleMouseMove(CPoint(-3, 4));
    int x = 0, y = 0;
    // The third output is optional: a null pointer asks for the position alone.
    app.GetMouseInfo(&x, &y, nullptr);
    EXPECT_EQ(x, -3);
    EXPECT_EQ(y, 4);
}

// The font cache starts empty, is the same list on every call, and gives
// back the reference it keeps on each font when the application ends.
TEST(PlayerApp, TheFontCacheReleasesItsFontsWithTheApplication)
{
    // A font that counts its own deletion in the test's variable, so the test can see when the
    // last reference went without touching a freed object.
    struct CCountedFont : CKvoFont {
        explicit CCountedFont(int* deleted) : CKvoFont("SERIF", 0, 0, 72), deleted(deleted) {}
        ~CCountedFont() override { ++*deleted; }
        int* deleted;
    };
    int deleted = 0;
    // Declared outside the inner scope because this font is to be inspected after the application
    // has ended.
    CCountedFont* kept = nullptr;
    {
        CRecordingPlugin plugin;
        CRecordingKelvoApp app(&plugin);
        cApplication::FontList* cache = app.GetFontCache();
        ASSERT_NE(cache, nullptr);
        EXPECT_TRUE(cache->empty());
        EXPECT_EQ(app.GetFontCache(), cache);
        // The cache gets the reference that came with new. As nobody else holds one, this font
        // must die with the application.
        cache->push_back(new CCountedFont(&deleted));
        kept = new CCountedFont(&deleted);
        kept->Ref();  // a text node's own reference
        cache->push_back(kept);
        // A world coming and going leaves the fonts to the application.
        app.SceneInit();
        app.ReplaceWorld(nullptr);
        EXPECT_EQ(app.GetFontCache()->size(), 2u);
        EXPECT_EQ(deleted, 0);
    }
    // Of the two fonts just the one held by the cache alone is gone. The other had two references,
    // the cache's and the extra one, and keeps the latter.
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(kept->GetRefCount(), 1);
    // Gives back the last reference, which deletes the font and brings the count to 2.
    kept->UnRef();
    EXPECT_EQ(deleted, 2);
}

// The main window wrapper measures the host's window through the query the
// host registered; without one it keeps the size it was given.
TEST(PlayerApp, TheMainWindowIsMeasuredThroughTheHost)
{
    CPlayerPlugin plugin;
    CRecordingKelvoApp app(&plugin);
    {
        // A window made with a size and no handle registers itself as the application's main
        // window and takes itself out again at the end of the scope. Having no host window to
        // measure, it keeps 320 by 200 and reports no movement.
        cWindow made(&app, 320, 200, "Zorv");
        EXPECT_EQ(app.MainWindow(), &made);
        EXPECT_EQ(made.GetWidth(), 320);
        EXPECT_EQ(made.GetHeight(), 200);
        EXPECT_STREQ(made.GetName(), "Zorv");
        EXPECT_EQ(made.RectMoved(), 0);
    }
    EXPECT_EQ(app.MainWindow(), nullptr);

    // Invented handle values with no real window behind them. They serve as keys under which the
    // geometry queries are registered and looked up.
    const HWND view = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x5150));
    const HWND top = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x5151));
    sWindowGeometry geometry;
    geometry.width = 640;
    geometry.height = 480;
    geometry.clientOrigin = POINT{100, 50};
    geometry.root = top;
    // The query captures geometry by reference, so the edits further down change what the next
    // measurement sees. It must be unregistered before geometry goes out of scope.
    SetWindowGeometryQuery(view, [&] { return geometry; });
    cWindow window(&app, view);
    EXPECT_EQ(app.GetMainWindow(), view);
    EXPECT_EQ(window.GetApplication(), &app);
    // Wrapping a handle does not measure it: the screen position is -1 until RectMoved has asked
    // the host for the first time.
    EXPECT_EQ(window.GetScreenX(), -1);
    EXPECT_EQ(window.RectMoved(), 1);
    EXPECT_EQ(window.GetScreenX(), 100);
    EXPECT_EQ(window.GetScreenY(), 50);
    // RectMoved compares with the last measurement and also stores the new one, so a second call
    // without a change gives 0.
    EXPECT_EQ(window.RectMoved(), 0);
    geometry.clientOrigin = POINT{120, 50};
    geometry.width = 800;
    // Origin and size changed together are one movement. The call takes both in, while the height,
    // which was left alone, stays 480.
    EXPECT_EQ(window.RectMoved(), 1);
    EXPECT_EQ(window.GetWidth(), 800);
    EXPECT_EQ(window.GetHeight(), 480);
    // The registered root is given for GA_ROOT; another flag gives null, even though the handle
    // has a query.
    EXPECT_EQ(GetAncestor(view, GA_ROOT), top);
    EXPECT_EQ(GetAncestor(view, 1), nullptr);
    // Minimised: the view itself, or its registered top-level window.
    EXPECT_FALSE(IsMeasuredWindowIconic(view));
    // The view's own geometry does not say minimised. Registering one for its root that does shows
    // that the question is passed on from the view to the top-level window.
    sWindowGeometry rootGeometry;
    rootGeometry.root = top;
    rootGeometry.minimised = true;
    SetWindowGeometryQuery(top, [&] { return rootGeometry; });
    EXPECT_TRUE(IsMeasuredWindowIconic(view));
    EXPECT_TRUE(IsMeasuredWindowIconic(top));
    // An empty function takes the registration away. The view still names top as its root, but an
    // unregistered root no longer counts as minimised.
    SetWindowGeometryQuery(top, {});
    EXPECT_FALSE(IsMeasuredWindowIconic(view));
    EXPECT_FALSE(IsMeasuredWindowIconic(top));
    SetWindowGeometryQuery(view, {});
    // Gone from the host: the last size stays, and nothing moves.
    EXPECT_EQ(window.RectMoved(), 0);
    EXPECT_EQ(window.GetWidth(), 800);
    RECT rect;
    // Without a query the handle has no client area to report, so the call fails; callers have to
    // check the result before using the rectangle.
    EXPECT_FALSE(GetClientRect(view, &rect));
}

// A device reset reaches the device only while a world runs.
TEST(PlayerApp, ResetDeviceNeedsAWorld)
{
    CPlayerPlugin plugin;
    CRecordingKelvoApp app(&plugin);
    app.ResetDevice();
    EXPECT_FALSE(app.calls.Has("Reset"));
    app.SceneInit();
    // Cleared after SceneInit, so that a Reset found afterwards can come from ResetDevice alone.
    app.calls.Clear();
    app.ResetDevice();
    EXPECT_TRUE(app.calls.Has("Reset"));
}

// Notes the calls in a log shared with the mouse, so their relative order can be compared. It has
// one hook for both gaining and losing the focus, unlike the mouse. The log belongs to the test
// and has to outlive the device.
class CRecordingKeyboard : public cKeyboard {
public:
    CRecordingKeyboard(cApplication* app, std::vector<std::string>* log) : cKeyboard(app), m_log(log) {}
    void OnFocusChange() override { m_log->push_back("keyboard focus"); }
    void Update() override { m_log->push_back("keyboard update"); }

private:
    std::vector<std::string>* m_log;
};

// The mouse's side of the shared log, with separate entries for gaining and losing the focus, so
// the test can tell the two directions apart.
class CRecordingMouse : public cMouse {
public:
    CRecordingMouse(cApplication* app, std::vector<std::string>* log) : cMouse(app), m_log(log) {}
    void Update() override { m_log->push_back("mouse update"); }
    void OnSetFocus() override { m_log->push_back("mouse set"); }
    void OnKillFocus() override { m_log->push_back("mouse kill"); }

private:
    std::vector<std::string>* m_log;
};

// An input layer with recording devices placed in the base's own keyboard and mouse members, which
// are the ones the application's focus changes and frames are passed to.
class CRecordingInput : public cInputLayer {
public:
    CRecordingInput(cApplication* app, std::vector<std::string>* log) : cInputLayer(app, nullptr, nullptr, false, true, true)
    {
        m_keyboard = new CRecordingKeyboard(app, log);
        m_mouse = new CRecordingMouse(app, log);
    }
};

TEST(PlayerApp, FocusAndFramesReachTheInputDevices)
{
    CRecordingPlugin plugin;
    CRecordingKelvoApp app(&plugin);
    std::vector<std::string> log;
    // The pointer is not kept: constructing the layer registers it with the application, as the
    // check of GetInput below confirms.
    new CRecordingInput(&app, &log);
    ASSERT_NE(app.GetInput(), nullptr);
    app.SetFocus();
    app.KillFocus();
    // The order is part of the contract: on either change the keyboard hears first and the mouse
    // second.
    EXPECT_EQ(log, (std::vector<std::string>{"keyboard focus", "mouse set", "keyboard focus", "mouse kill"}));
    log.clear();
    app.SceneInit();
    app.Simulate();
    // One frame updates each device once, the keyboard before the mouse.
    EXPECT_EQ(log, (std::vector<std::string>{"keyboard update", "mouse update"}));
}

// Feeds invented sets of file versions to the probe and compares the version text it derives. The
// probe asks for files through a callback, so the result does not depend on what is installed on
// the machine.
TEST(PlayerApp, DirectXProbe)
{
    using Files = std::vector<std::pair<std::string, std::uint64_t>>;
    auto v = [](unsigned a, unsigned b, unsigned c, unsigned d) {
        return (std::uint64_t(a) << 48) | (std::uint64_t(b) << 32) | (std::uint64_t(c) << 16) | d;
    };
    const std::vector<std::pair<Files, const char*>> cases = {
        {{}, "0.0"},
        {{{"ddraw.dll", v(4, 7, 0, 700)}, {"dinput.dll", v(4, 7, 0, 716)}}, "7.0a"},
        {{{"ddraw.dll", v(4, 7, 0, 700)}}, "7.0"},
        {{{"d3d9.dll", v(5, 3, 0, 0)}, {"ddraw.dll", v(4, 2, 0, 95)}}, "9.0"},
        {{{"ddraw.dll", v(5, 1, 2258, 400)}, {"mpg2splt.ax", v(6, 3, 1, 885)}}, "8.1b"},
        {{{"ddraw.dll", v(4, 2, 0, 94)}}, "0.0"},
    };
    for (const auto& [files, expected] : cases) {
        const Files& present = files;  // clang 14 does not let a lambda capture a structured binding
        const std::string text = ProbeDirectXVersion([&present](const char* name, std::uint64_t* out) {
            for (const auto& [file, version] : present)
                if (file == name) {
                    *out = version;
                    return true;
                }
            // A file that is not in the row counts as absent. The output is left untouched then,
            // so the probe must go by the return value.
            return false;
        });
        EXPECT_EQ(text, expected);
    }
}

// Runs one table through three separate readers of file URLs, so that a change to one of them that
// makes it differ from the others shows up here.
TEST(PlayerApp, LocalFilesOfUrls)
{
    // The player, the url object and the SAX reader read local file urls
    // alike; a file of another host is none of this machine's.
    const std::array<std::pair<const char*, const char*>, 7> cases{{{"file:///a/b.wrl", "/a/b.wrl"},
                                                                     {"file://host/a.wrl", ""},
                                                                     {"file://localhost/c.wrl", "/c.wrl"},
                                                                     {"file:///a%20b.wrl", "/a b.wrl"},
                                                                     {"file://host", ""},
                                                                     {"file:/x.wrl", "/x.wrl"},
                                                                     {"/plain/y.x3d", "/plain/y.x3d"}}};
    for (const auto& [url, file] : cases)
    {
        EXPECT_EQ(cKelvoApp::LocalFileOf(url), file) << url;
        // The plain path in the last row is not a URL, so just the player's own function, which
        // passes such a path through, is checked with it.
        if (std::string(url).rfind("file:", 0) == 0) {
            EXPECT_EQ(CKvoUrlObject::LocalFileOf(url), file) << url;
            std::string path;
            // An empty expected path means a refusal, so the return value must be true exactly
            // when the path is not empty. The path is fresh for each row, so a refusal must also
            // leave it empty.
            EXPECT_EQ(FileUrlToPath(url, &path), *file != 0) << url;
            EXPECT_EQ(path, file) << url;
        }
    }
}

// With the URL set before SceneInit, an empty world is made and one load is queued beside it. The
// load fails in the first Simulate; the queue must then be empty, and the world count unchanged
// shows that the empty world was not replaced.
TEST(PlayerApp, AFailedLoadEndsTheQueueAndKeepsTheEmptyWorld)
{
    CRecordingPlugin plugin;
    CRecordingKelvoApp app(&plugin);
    app.SetURL("file:///no/such/world.wrl");
    app.SceneInit();
    // Taken after SceneInit, as that makes a world of its own; the comparison further down is
    // about the failed load alone.
    const int worlds = app.GetWorldCount();
    EXPECT_EQ(app.GetPendingLoads(), 1);
    app.Simulate();
    EXPECT_EQ(app.GetPendingLoads(), 0);
    EXPECT_EQ(app.GetWorldCount(), worlds);
    // The file manager finds no such file: the player's reason for it.
    EXPECT_EQ(plugin.log.back(), "console:the URL could not be located.");
}

// A scene reader for the test: an empty scene; the test places its Box.
CKvoScene* EmptySceneReader(const char*, const char*, cKelvoApp* app)
{
    auto* scene = new CKvoScene;
    scene->SetApplication(app);
    return scene;
}

// Takes a real application with its real device through a load and a few frames, and then reads
// the pixels back. The reader hook delivers an empty scene, so the picture depends on the nodes
// the test adds and not on the parsing of a file.
TEST(PlayerApp, AnEmissiveBoxLoadedAndDrawnOffScreen)
{
    CRecordingPlugin plugin;
    cKelvoApp app(nullptr, &plugin, nullptr);
    app.Init();
    ASSERT_FALSE(plugin.log.empty());
    // Only the beginning is compared, because the rest of the line names the DirectX version
    // found.
    EXPECT_EQ(plugin.log.front().rfind("console:Zorv Player Version 2.0 (DirectX ", 0), 0u) << plugin.log.front();
    // The device needs its size before the first frame; the picture read back at the end must have
    // the same 320 by 240.
    app.GetDevice()->HandleSize(320, 240);
    cKelvoApp::SetSceneReader(EmptySceneReader);
    // The file must be there; the test's reader does not read it.
    app.SetURL("file://" ZORV_TEST_DATA "/worlds/red_box.wrl");
    app.SceneInit();
    const int worlds = app.GetWorldCount();
    // Without the network thread, the first frame serves the request after
    // drawing and takes the parsed scene in.
    app.Simulate();
    // The reader is a static hook shared by all applications. It is reset before the first
    // assertion that follows, so a failure there cannot leave it set for later tests.
    cKelvoApp::SetSceneReader(nullptr);
    ASSERT_EQ(app.GetPendingLoads(), 0);
    ASSERT_EQ(app.GetWorldCount(), worlds + 1);
    // After a load the base URL is the folder of the world, with its trailing slash, and no longer
    // the one the plugin gave.
    EXPECT_STREQ(app.GetBaseUrl(), ZORV_TEST_DATA "/worlds/");

    auto* transform = new CKvoTransform;
    auto* shape = new CKvoShape;
    auto* appearance = new CKvoAppearance;
    auto* material = new CKvoMaterial;
    auto* box = new CKvoBox;
    // A black diffuse colour with a red emissive one makes the box red by itself, so the pixel
    // checks do not depend on any light.
    material->SetDiffuseColor(color3(0, 0, 0));
    material->SetEmissiveColor(color3(1, 0, 0));
    appearance->SetMaterial(material);
    shape->SetAppearance(appearance);
    shape->SetGeometry(box);
    transform->AddChild(shape);
    app.GetWorld()->GetLayer()->AddChild(transform);
    // The parents hold their own references to what was attached, so the test gives up the ones it
    // got from new, and the tree now lives and dies with the world.
    for (CKvoRefObject* o : std::initializer_list<CKvoRefObject*>{material, appearance, box, shape, transform})
        o->UnRef();
    app.GetWorld()->Realize();
    for (int i = 0; i < 3; ++i) {
        // This application runs on the real clock. A pause of 20 ms is longer than the 10 ms gap
        // between frames, so each turn of the loop can draw.
        usleep(20000);
        app.Simulate();
    }
    int w = 0, h = 0;
    // Called without a buffer it gives just the size, from which the buffer is then made: 320 *
    // 240 * 4 = 307200 bytes.
    app.GetDevice()->ReadFrame(nullptr, 0, &w, &h);
    ASSERT_EQ(w, 320);
    ASSERT_EQ(h, 240);
    std::vector<unsigned char> rgba(static_cast<std::size_t>(w * h * 4));
    ASSERT_GT(app.GetDevice()->ReadFrame(rgba.data(), static_cast<int>(rgba.size()), &w, &h), 0);
    // Rows follow one another with four bytes a pixel, so (160, 120) starts at (120 * 320 + 160) *
    // 4 = 154240. Index 0 of the result is red and index 1 green.
    auto at = [&](int x, int y) { return &rgba[static_cast<std::size_t>((y * w + x) * 4)]; };
    // The Box is red in the middle, the corner keeps the black background.
    EXPECT_GT(at(160, 120)[0], 200);
    EXPECT_LT(at(160, 120)[1], 30);
    EXPECT_LT(at(2, 2)[0], 10);
    const std::string png = ::testing::TempDir() + "player_box.png";
    ASSERT_TRUE(WritePlayerPng(png, rgba, w, h));
    EXPECT_GT(std::filesystem::file_size(png), 0u);
    std::filesystem::remove(png);
}

// Each row is a command line without the program name, and the options or the refusal it must
// give. The first row fixes the defaults: 512 by 384, 10 frames, the picture's name and a time
// step of 0, which stands for no fixed step.
TEST(PlayerArguments, Table)
{
    struct Case {
        std::vector<const char*> args;
        bool ok;
        int width, height, frames;
        const char* shot;
        double time = 0.0;
    };
    // The refused rows cover a step of zero, a number with letters after it, a size without a
    // height, a zero width, an option whose value is missing, an unknown option, no world and two
    // worlds.
    const std::vector<Case> cases = {
        {{"w.wrl"}, true, 512, 384, 10, "zorvplayer.png"},
        {{"--time", "0.25", "w.wrl"}, true, 512, 384, 10, "zorvplayer.png", 0.25},
        {{"--time", "0", "w.wrl"}, false, 0, 0, 0, ""},
        {{"--time", "1s", "w.wrl"}, false, 0, 0, 0, ""},
        {{"--headless", "--size", "320x240", "--frames", "3", "--shot", "a.png", "w.wrl"}, true, 320, 240, 3, "a.png"},
        {{}, false, 0, 0, 0, ""},
        {{"--size", "320", "w.wrl"}, false, 0, 0, 0, ""},
        {{"--size", "0x5", "w.wrl"}, false, 0, 0, 0, ""},
        {{"--frames", "x", "w.wrl"}, false, 0, 0, 0, ""},
        {{"--frames"}, false, 0, 0, 0, ""},
        {{"--bogus", "w.wrl"}, false, 0, 0, 0, ""},
        {{"a.wrl", "b.wrl"}, false, 0, 0, 0, ""},
    };
    for (const Case& c : cases) {
        // The parser expects argv as main gets it, with the program name in front, so parsing
        // starts at the second entry.
        std::vector<char*> argv{const_cast<char*>("zorvplayer")};
        for (const char* a : c.args)
            argv.push_back(const_cast<char*>(a));
        sPlayerOptions options;
        std::string error;
        const bool ok = ParsePlayerArguments(static_cast<int>(argv.size()), argv.data(), &options, &error);
        ASSERT_EQ(ok, c.ok) << (c.args.empty() ? "" : c.args[0]);
        if (!ok) {
            // A refusal must come with a text. The remaining fields of such a row are
            // placeholders, and the loop moves on before comparing them.
            EXPECT_FALSE(error.empty());
            continue;
        }
        EXPECT_EQ(options.width, c.width);
        EXPECT_EQ(options.height, c.height);
        EXPECT_EQ(options.frames, c.frames);
        EXPECT_EQ(options.shot, c.shot);
        EXPECT_EQ(options.timeStep, c.time);
    }
}

// The error line starts with the name as the user gave it. A full path at the start of the
// reader's message is replaced by that name, a message that begins with the name keeps it, and one
// with no name gets it put in front, so it appears once in each case.
TEST(PlayerArguments, ErrorLinesNameTheFileOnce)
{
    EXPECT_EQ(PlayerLoadErrorLine("bad.wrl", "/d/bad.wrl", "/d/bad.wrl:7: VRML97 Load error: [parse error] at line 7"),
              "Error: bad.wrl:7: VRML97 Load error: [parse error] at line 7");
    EXPECT_EQ(PlayerLoadErrorLine("bad.wrl", "/d/bad.wrl", "bad.wrl:7: x"), "Error: bad.wrl:7: x");
    EXPECT_EQ(PlayerLoadErrorLine("bad.wrl", "/d/bad.wrl", "not a VRML97 or X3D world"),
              "Error: bad.wrl: not a VRML97 or X3D world");
    EXPECT_EQ(PlayerWorldUrl("http://h/w.wrl"), "http://h/w.wrl");
    // The path is made absolute and its ".." resolved before it becomes a URL: /a/../b.wrl is
    // /b.wrl.
    EXPECT_EQ(PlayerWorldUrl("/a/../b.wrl"), "file:///b.wrl");
    // The engine decodes escapes: a '%' of a path is written as one.
    EXPECT_EQ(PlayerWorldUrl("/d/pct%41.wrl"), "file:///d/pct%2541.wrl");
    // The way back: %41 was written as %2541, which decodes to %41 again and not to the letter A.
    // Without the escape the player would look for another file.
    EXPECT_EQ(CKvoUrlObject::LocalFileOf(PlayerWorldUrl("/d/pct%41.wrl")), "/d/pct%41.wrl");
}

// Runs the real program on a world that does not exist and on one that is plain noise. Both must
// end with exit status 1, one error line and no picture, so a caller can go by the status and the
// shot alone.
TEST(PlayerProgram, WorldsThatDoNotLoadGiveOneErrorLineAndNoShot)
{
    const std::string dir = ::testing::TempDir();
    const std::string noise = dir + "player_noise.wrl";
    {
        // A fixed seed gives the same 4096 bytes on each run, so a failure can be repeated.
        std::mt19937 random(7);
        std::ofstream out(noise, std::ios::binary);
        for (int i = 0; i < 4096; ++i)
            out.put(static_cast<char>(random() & 0xFF));
    }
    const std::string shot = dir + "player_failed.png";
    for (const std::string& world : {dir + "player_missing.wrl", noise}) {
        // A picture left by an earlier run would make the check for its absence fail for no
        // reason.
        std::filesystem::remove(shot);
        const sRun run = RunPlayer({"--headless", "--shot", shot, world}, dir + "player_err.txt");
        EXPECT_EQ(run.status, 1) << run.err;
        const auto lines = ErrorLines(run.err);
        ASSERT_EQ(lines.size(), 1u) << run.err;
        // "Error: <world>: reason", or "Error: <world>:<line>: reason" from the reader.
        EXPECT_EQ(lines[0].rfind("Error: " + world + ":", 0), 0u) << lines[0];
        // "Error: " has 7 characters, so the search starts right behind the first mention of the
        // name; finding it again would mean the name was printed twice.
        EXPECT_EQ(lines[0].find(world, 7 + world.size()), std::string::npos) << lines[0];
        EXPECT_FALSE(std::filesystem::exists(shot));
    }
    std::filesystem::remove(noise);
}

// Hostile worlds end quickly with one error line naming the file; a name
// with '%' loads; a failed load prints its error once.
TEST(PlayerProgram, HostileWorldsEndWithOneErrorLine)
{
    const std::string dir = ::testing::TempDir() + "player_hostile_" + std::to_string(::getpid()) + "/";
    std::filesystem::create_directories(dir);
    // Writes the text and returns the full path, so the calls can stand inside the table of cases.
    // The stream is a temporary that closes at the end of its statement, so the file is complete
    // before the player opens it.
    auto write = [&](const std::string& name, const std::string& text) {
        std::ofstream(dir + name, std::ios::binary) << text;
        return dir + name;
    };
    // 100000 open elements, a hundred times the allowed 1000 levels, all nested in the text
    // itself.
    std::string nested = "<X3D><Scene>";
    for (int i = 0; i < 100000; ++i)
        nested += "<Group>";
    for (int i = 0; i < 100000; ++i)
        nested += "</Group>";
    nested += "</Scene></X3D>\n";
    // Here the text is flat and the depth arises through USE: each group holds the one before it.
    // A limit on nested brackets would not notice, so the depth of the nodes has to be checked
    // too.
    std::string chain = "#VRML V2.0 utf8\nDEF L0 Group {}\n";
    for (int k = 1; k <= 100000; ++k)
        chain += "DEF L" + std::to_string(k) + " Group { children USE L" + std::to_string(k - 1) + " }\n";
    // Each group uses the one before it twice, so 30 short lines stand for 2^30, about 1.07
    // thousand million, shapes. With a depth of about 30 the level limit does not apply, and the
    // count of nodes has to stop it.
    std::string doubling = "#VRML V2.0 utf8\nDEF D0 Shape { geometry Box {} }\n";
    for (int k = 1; k <= 30; ++k)
        doubling += "DEF D" + std::to_string(k) + " Group { children [ USE D" + std::to_string(k - 1) + " USE D" +
                    std::to_string(k - 1) + " ] }\n";
    // The same doubling through prototypes: P30 expands to two P29 and so on down to 2^30 shapes.
    std::string protos = "#VRML V2.0 utf8\nPROTO P0 [] { Shape { geometry Box {} } }\n";
    for (int k = 1; k <= 30; ++k)
        protos += "PROTO P" + std::to_string(k) + " [] { Group { children [ P" + std::to_string(k - 1) + " {} P" +
                  std::to_string(k - 1) + " {} ] } }\n";
    // The declarations alone make no nodes in the scene; this single instance sets off the whole
    // expansion.
    protos += "P30 {}\n";
    const std::string fifo = dir + "fifo.wrl";
    // Opening a fifo for reading blocks until somebody writes to it, and here nobody does. The
    // player has to refuse what is not a regular file before opening it, or it would hang until
    // the time limit.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {write("nested.x3d", nested), "elements nest deeper than 1000 levels"},
        {write("chain.wrl", chain), "nodes nest deeper than 1000 levels"},
        {write("doubling.wrl", doubling), "too many nodes"},
        {write("protos.wrl", protos), "too many nodes"},
        {fifo, "the URL could not be located."},
    };
    for (const auto& [world, reason] : cases) {
        SCOPED_TRACE(world);
        const auto start = std::chrono::steady_clock::now();
        const sRun run = RunPlayer({"--headless", "--frames", "1", "--shot", dir + "shot.png", world}, dir + "err.txt", 30);
        EXPECT_FALSE(run.timedOut);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
        EXPECT_EQ(run.status, 1) << run.err;
        const auto lines = ErrorLines(run.err);
        ASSERT_EQ(lines.size(), 1u) << run.err;
        EXPECT_EQ(lines[0].rfind("Error: " + world + ":", 0), 0u) << lines[0];
        // The reason is checked as well as the failure, so a world stopped by some other error
        // does not pass for one stopped by its limit.
        EXPECT_NE(lines[0].find(reason), std::string::npos) << lines[0];
        // Printed once: the console line of the reason is the error line.
        std::size_t seen = 0;
        // Counts the reason in the whole error output and not just in the error lines, stepping
        // one character on after each find. A second copy printed as a plain console line would
        // make it 2.
        for (std::size_t at = run.err.find(reason); at != std::string::npos; at = run.err.find(reason, at + 1))
            ++seen;
        EXPECT_EQ(seen, 1u) << run.err;
    }
    // A file name with '%' in it.
    const std::string percent =
        write("pct%41.wrl", "#VRML V2.0 utf8\nShape { geometry Box { } }\n");
    // The name contains "%41", which would decode to another file name if the path went into a URL
    // unescaped. Exit status 0 shows that the file itself was found.
    const sRun run = RunPlayer({"--headless", "--frames", "1", "--shot", dir + "shot.png", percent}, dir + "err.txt");
    EXPECT_EQ(run.status, 0) << run.err;
    std::filesystem::remove_all(dir);
}

// Repeats one simple world under address space limits from too tight to roomy. Which limits let it
// draw depends on the machine, so the test accepts either outcome but demands that it is an
// orderly one.
TEST(PlayerProgram, UnderAnAddressLimitItDrawsOrEndsWithOneErrorLine)
{
    // Whatever runs out first (the heap, a thread, the rasterizer's room),
    // the player neither hangs nor dies of a signal: it draws the world, or
    // ends with exit 1 and one "Error:" line.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's own shadow memory does not fit under such a limit";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    GTEST_SKIP() << "a sanitizer's own shadow memory does not fit under such a limit";
#endif
#endif
    const std::string dir = ::testing::TempDir() + "player_limit_" + std::to_string(::getpid()) + "/";
    std::filesystem::create_directories(dir);
    const std::string world = dir + "one.wrl";
    std::ofstream(world) << "#VRML V2.0 utf8\nShape { geometry Box {} }\n";
    // The limits are in megabytes, and the shift by 20 makes bytes of them: 400 << 20 is
    // 419430400.
    for (const rlim_t megabytes : {400, 500, 700, 900, 1200}) {
        SCOPED_TRACE(megabytes);
        const sRun run = RunPlayer({"--headless", "--frames", "2", "--shot", dir + "shot.png", world}, dir + "err.txt",
                                   30, megabytes << 20);
        EXPECT_FALSE(run.timedOut) << run.err;
        ASSERT_TRUE(run.status == 0 || run.status == 1) << run.err;
        // Just a failed run has to explain itself; for a run that drew, the error output is not
        // examined.
        if (run.status == 1) {
            const auto lines = ErrorLines(run.err);
            ASSERT_EQ(lines.size(), 1u) << run.err;
            EXPECT_EQ(lines[0].rfind("Error: ", 0), 0u) << lines[0];
        }
    }
    std::filesystem::remove_all(dir);
}

// Warnings and skipped nodes come before the parse error in the console: the
// error line names the parse error, not the first warning.
TEST(PlayerProgram, TheErrorLineIsTheParseErrorNotAnEarlierWarning)
{
    for (const char* line : {"w.wrl:3: Warning: unknown field 'a' at line 3; skipping",
                             "w.wrl:4: Unimplemented node type 'SpotLight' at line 4; skipping",
                             "Warning: non-existent or unimplemented node 'A' in ROUTE statement at line 2; skipping.",
                             "w.wrl:9: Done parsing with errors."})
        EXPECT_TRUE(PlayerIsLoadNotice(line)) << line;
    // The other side of the distinction: a parse error and a missing file are reasons, so they
    // must not be skipped as notices when the error line is chosen.
    EXPECT_FALSE(PlayerIsLoadNotice("w.wrl:9: VRML97 Load error: [parse error] at line 9"));
    EXPECT_FALSE(PlayerIsLoadNotice("the URL could not be located."));

    const std::string dir = ::testing::TempDir();
    const std::string world = dir + "player_warn_then_error_" + std::to_string(::getpid()) + ".wrl";
    {
        std::ofstream out(world, std::ios::binary);
        out << "#VRML V2.0 utf8\nNavigationInfo { noSuchField 1 }\nShape { geometry Box { } }\n"
               "Transform { children [ Shape { } }\n";
    }
    const sRun run = RunPlayer({"--headless", "--shot", dir + "player_warn_then_error.png", world},
                               dir + "player_warn_then_error_" + std::to_string(::getpid()) + ".txt");
    EXPECT_EQ(run.status, 1) << run.err;
    const auto lines = ErrorLines(run.err);
    ASSERT_EQ(lines.size(), 1u) << run.err;
    // Taking the first console line as the reason would fail here, since that line is the warning.
    EXPECT_NE(lines[0].find("parse error"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[0].find("Warning"), std::string::npos) << lines[0];
    std::filesystem::remove(world);
}

// A real world file, read by the engine's classic reader and drawn off screen.
TEST(PlayerProgram, TheRedBoxWorldIsReadAndDrawnToAPng)
{
    const std::string dir = ::testing::TempDir();
    const std::string shot = dir + "player_red_box_" + std::to_string(::getpid()) + ".png";
    std::filesystem::remove(shot);
    const sRun run = RunPlayer({"--headless", "--size", "320x240", "--frames", "3", "--shot", shot,
                                ZORV_TEST_DATA "/worlds/red_box.wrl"},
                               dir + "player_box_err_" + std::to_string(::getpid()) + ".txt");
    ASSERT_EQ(run.status, 0) << run.err;
    // The picture is read back from the file, so the writing of the PNG is tested along with the
    // drawing.
    QImage image(QString::fromStdString(shot));
    ASSERT_EQ(image.width(), 320) << run.err;
    ASSERT_EQ(image.height(), 240);
    // The box shows as a patch of red on the black background.
    int red = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 150 && c.green() < 80 && c.blue() < 80)
                ++red;
        }
    // The patch must be big enough to be a box and smaller than half the picture, 38400 of 76800
    // pixels. Bounds in place of an exact count leave room for differences at the edges.
    EXPECT_GT(red, 300);
    EXPECT_LT(red, 320 * 240 / 2);
    const QColor corner = image.pixelColor(2, 2);
    EXPECT_LT(corner.red() + corner.green() + corner.blue(), 30);
    std::filesystem::remove(shot);
}

// An X3D XML world (a Box DEF'd in one Shape and USEd in another, each moved
// by its Transform) is read by the XML reader and drawn: green on the left,
// blue on the right, black between and around.
TEST(PlayerProgram, AnX3dXmlWorldIsReadAndDrawnToAPng)
{
    const std::string dir = ::testing::TempDir();
    const std::string shot = dir + "player_two_boxes_" + std::to_string(::getpid()) + ".png";
    std::filesystem::remove(shot);
    const sRun run = RunPlayer({"--headless", "--size", "320x240", "--frames", "3", "--shot", shot,
                                ZORV_TEST_DATA "/worlds/two_boxes.x3d"},
                               dir + "player_two_boxes_err_" + std::to_string(::getpid()) + ".txt");
    ASSERT_EQ(run.status, 0) << run.err;
    QImage image(QString::fromStdString(shot));
    ASSERT_EQ(image.width(), 320) << run.err;
    ASSERT_EQ(image.height(), 240);
    struct Count {
        int green = 0, blue = 0, other = 0;
    };
    // Counts are kept for each half, so a swapped or missing Transform shows as the wrong colour
    // on a side and not just as a wrong total.
    Count left, right;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The halves meet at column 160: x from 0 to 159 is left and the rest right.
            Count& half = x < image.width() / 2 ? left : right;
            if (c.green() > 150 && c.red() < 80 && c.blue() < 80)
                ++half.green;
            else if (c.blue() > 150 && c.red() < 80 && c.green() < 80)
                ++half.blue;
            else if (c.red() + c.green() + c.blue() > 30)
                ++half.other;
        }
    EXPECT_GT(left.green, 300);
    EXPECT_EQ(left.blue, 0);
    EXPECT_GT(right.blue, 300);
    EXPECT_EQ(right.green, 0);
    // Both boxes have one size: the USE shares the DEF'd geometry.
    EXPECT_NEAR(left.green, right.blue, left.green / 5);
    // Together the boxes must stay below half of the picture, so a frame filled with the two
    // colours does not pass.
    EXPECT_LT(left.green + right.blue, 320 * 240 / 2);
    // The middle column and the corners stay background.
    for (int y = 0; y < image.height(); y += 8) {
        // Samples column 160 in every eighth row, 30 points in all. A box that was not moved aside
        // would cover the middle and be found here.
        const QColor c = image.pixelColor(image.width() / 2, y);
        EXPECT_LT(c.red() + c.green() + c.blue(), 30) << "y " << y;
    }
    const QColor corner = image.pixelColor(2, 2);
    EXPECT_LT(corner.red() + corner.green() + corner.blue(), 30);
    std::filesystem::remove(shot);
}

// A world with a screen layer over the world layer: the layer's Layout
// (size 0.5 0.5 in fractions of the view, left and bottom) makes its box the
// bottom-left quarter of the image, and its Box of size 1 fills that box
// exactly, drawn over the world layer's green box in the middle.
TEST(PlayerProgram, AScreenLayerFillsTheBottomLeftQuarterOverTheWorld)
{
    const std::string dir = ::testing::TempDir();
    const std::string shot = dir + "player_screen_layer_" + std::to_string(::getpid()) + ".png";
    std::filesystem::remove(shot);
    const sRun run = RunPlayer({"--headless", "--size", "320x240", "--frames", "3", "--shot", shot,
                                ZORV_TEST_DATA "/worlds/screen_layer.x3d"},
                               dir + "player_screen_layer_err_" + std::to_string(::getpid()) + ".txt");
    ASSERT_EQ(run.status, 0) << run.err;
    QImage image(QString::fromStdString(shot));
    ASSERT_EQ(image.width(), 320) << run.err;
    ASSERT_EQ(image.height(), 240);
    int redInside = 0, redOutside = 0, greenInside = 0, greenOutside = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            const bool red = c.red() > 200 && c.green() < 60 && c.blue() < 60;
            const bool green = c.green() > 200 && c.red() < 60 && c.blue() < 60;
            // Image rows count downwards, so the bottom half is y from 120 and the left half is x
            // below 160.
            const bool inside = x < 160 && y >= 120;
            (inside ? redInside : redOutside) += red;
            (inside ? greenInside : greenOutside) += green;
        }
    // Each of the quarter's 19200 pixels must be red and no pixel outside it, so an offset of a
    // single row or column fails the test.
    EXPECT_EQ(redInside, 160 * 120);
    EXPECT_EQ(redOutside, 0);
    EXPECT_EQ(greenInside, 0);
    // The world's box shows where the screen layer does not cover it.
    EXPECT_GT(greenOutside, 300);
    // This point lies just right of the quarter and above it, close to the centre, where the
    // world's box must still be visible beside the layer.
    EXPECT_TRUE(image.pixelColor(180, 110).green() > 200);
    const QColor corner = image.pixelColor(300, 10);
    EXPECT_LT(corner.red() + corner.green() + corner.blue(), 30);
    std::filesystem::remove(shot);
}

// The bound Background gives the frame its colour and the bound Fog blends
// the box towards white by its distance.
TEST(PlayerProgram, BackgroundColourAndFogShow)
{
    const std::string dir = ::testing::TempDir();
    const std::string shot = dir + "player_background_fog_" + std::to_string(::getpid()) + ".png";
    std::filesystem::remove(shot);
    const sRun run = RunPlayer({"--headless", "--size", "160x120", "--frames", "3", "--shot", shot,
                                ZORV_TEST_DATA "/worlds/background_fog.wrl"},
                               dir + "player_background_fog_err_" + std::to_string(::getpid()) + ".txt");
    ASSERT_EQ(run.status, 0) << run.err;
    QImage image(QString::fromStdString(shot));
    ASSERT_EQ(image.width(), 160) << run.err;
    const QColor sky = image.pixelColor(3, 3);
    // The three values are 0.2, 0.4 and 0.6 of 255 and are compared exactly, as neither light nor
    // fog may alter the background.
    EXPECT_EQ(sky.red(), 51);
    EXPECT_EQ(sky.green(), 102);
    EXPECT_EQ(sky.blue(), 153);
    // 9 of the fog's 12 m: a quarter red, three quarters white.
    const QColor box = image.pixelColor(80, 60);
    EXPECT_EQ(box.red(), 255);
    // Red is full in both the box and the white fog, so it stays 255. Green and blue come from the
    // fog alone: 0.75 * 255 is about 191, with a tolerance of 12 for rounding and for how the
    // distance is taken.
    EXPECT_NEAR(box.green(), 191, 12);
    EXPECT_NEAR(box.blue(), 191, 12);
    std::filesystem::remove(shot);
}

TEST(PlayerProgram, BadArgumentsGiveTheUsage)
{
    // The size lacks its height and there is no world either. Exit status 2 sets a wrong command
    // line apart from a world that fails to load, which gives 1.
    const sRun run = RunPlayer({"--size", "12"}, ::testing::TempDir() + "player_usage_err.txt");
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("usage: zorvplayer"), std::string::npos);
}

} // namespace

// Checks the parser of the events file without running the player: which lines count, how the
// arguments are split, and that a bad line is refused with its number and reason.
TEST(PlayerEvents, TheFileFormAndItsBadLines)
{
    std::vector<sPlayerEvent> events;
    std::string error;
    ASSERT_TRUE(ParsePlayerEvents("# a comment\n\n1 move 10 20\n1 press left 10 20 # trailing\n3 keydown F12\n"
                                  "3 keydown a\n4 char CR\n4 wheel -2\n5 shot out.png\n5 camera\n6 status\n",
                                  &events, &error))
        << error;
    // Eleven lines give nine events: the comment and the blank line yield none, and several events
    // may share a frame.
    ASSERT_EQ(events.size(), 9u);
    // "set" and "string" keep the rest of the line after FIELD as it is.
    std::vector<sPlayerEvent> sai;
    ASSERT_TRUE(ParsePlayerEvents("1 set M  emissiveColor   1 0  0\n2 string G children\n"
                                  "3 string G children Group {  }\r\n",
                                  &sai, &error))
        << error;
    ASSERT_EQ(sai.size(), 3u);
    // One space after the field is taken as the separator and the rest is kept as it is. Three
    // spaces before "1 0  0" therefore leave two, and the double space inside survives.
    EXPECT_EQ(sai[0].rest, "  1 0  0");
    EXPECT_EQ(sai[1].rest, "");
    // The carriage return of a line with a Windows ending is dropped, while the spaces inside the
    // braces stay.
    EXPECT_EQ(sai[2].rest, "Group {  }");
    EXPECT_EQ(events[0].frame, 1);
    EXPECT_EQ(events[0].verb, "move");
    // The text from "#" on is cut off as a comment, so the press has its three arguments and no
    // more.
    EXPECT_EQ(events[1].args, (std::vector<std::string>{"left", "10", "20"}));
    EXPECT_EQ(events[6].args, (std::vector<std::string>{"out.png"}));
    struct Bad {
        const char* line;
        const char* reason;
    } bad[] = {
        {"0 move 1 2", "expected"},          {"x move 1 2", "expected"},
        {"1", "expected"},                   {"1 jump", "unknown verb \"jump\""},
        {"1 move 1", "\"move\" takes X Y"},  {"1 press both 1 2", "left|middle|right"},
        {"1 keydown F13", "key name"},       {"1 keydown Enter", "key name"},
        {"1 char ab", "one character"},      {"1 camera now", "no arguments"},
        {"1 shot", "FILE.png"},              {"1 wheel up", "\"wheel\" takes N"},
        {"1 info now", "no arguments"},      {"1 set M emissiveColor", "DEF FIELD VALUE"},
        {"1 get M", "DEF FIELD"},            {"1 string M", "DEF FIELD TEXT"},
        {"1 url G children", "DEF FIELD URL"}, {"1 route A b C", "FROM OUT TO IN"},
        {"1 viewpoint second", "first|last"}, {"1 view move w 3", "move|rotate|orbit"},
        {"1 view spin x 3", "move|rotate|orbit"},
    };
    for (const Bad& b : bad) {
        std::vector<sPlayerEvent> none;
        EXPECT_FALSE(ParsePlayerEvents(std::string("2 status\n") + b.line + "\n", &none, &error)) << b.line;
        EXPECT_EQ(error.rfind("line 2: ", 0), 0u) << error;
        EXPECT_NE(error.find(b.reason), std::string::npos) << error;
        EXPECT_TRUE(none.empty());
    }
}

// Plays a pointer through the program's event file: it moves onto an Anchor, clicks and moves
// away, while the printed lines show the status text and the camera before and after.
// NavigationInfo NONE keeps the click from moving the camera by itself.
TEST(PlayerProgram, EventsDriveTheWorldAndPrintStatusAndCamera)
{
    const std::string dir = ::testing::TempDir() + "player_events_" + std::to_string(::getpid()) + "/";
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "anchor.wrl") << "#VRML V2.0 utf8\nNavigationInfo { type \"NONE\" }\n"
                                         "Viewpoint { position 0 0 10 }\nDEF VQ Viewpoint { position 0 0 30 }\n"
                                         "Anchor { url \"#VQ\" description \"Go far\" children Shape {\n"
                                         "  geometry Box { size 2 2 2 } } }\n";
    // The release in frame 4 follows the link to the far viewpoint. Frame 27 comes 23 frames or
    // 2.3 s of the clock later, which is past the 2 s animation, so the camera line shows the
    // final position.
    std::ofstream(dir + "events.txt") << "1 camera\n1 move 80 60\n2 status\n3 press left 80 60\n"
                                         "4 release left 80 60\n5 shot " << dir << "f5.png\n"
                                      << "6 move 2 2\n7 status\n27 camera\n";
    // The bind animates for 2 s of the clock: 0.1 s a frame.
    const sRun run = RunPlayer({"--headless", "--size", "160x120", "--frames", "28", "--time", "0.1", "--events",
                                dir + "events.txt",
                                "--shot", dir + "last.png", dir + "anchor.wrl"},
                               dir + "err.txt", 60, 0, dir + "out.txt");
    ASSERT_EQ(run.status, 0) << run.err;
    std::ifstream in(dir + "out.txt");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    // The browser callback hears the start-up world replacements; the
    // click on the Anchor binds VQ; the status line follows the pointer.
    EXPECT_EQ(lines, (std::vector<std::string>{"event 0", "event 0", "camera 0 0 10 0 0 -1 0 1 0", "status Go far",
                                               "status", "camera 0 0 30 0 0 -1 0 1 0"}));
    // Both kinds of picture must exist: the one asked for by an event in frame 5 and the one the
    // program saves at its end.
    EXPECT_TRUE(std::filesystem::exists(dir + "f5.png"));
    EXPECT_TRUE(std::filesystem::exists(dir + "last.png"));
    // A bad line is a usage error: nothing runs.
    std::ofstream(dir + "bad.txt") << "1 jump\n";
    const sRun bad = RunPlayer({"--headless", "--events", dir + "bad.txt", "--shot", dir + "bad.png", dir + "anchor.wrl"},
                               dir + "err.txt");
    // The whole events file is checked before the world is run, so a bad line gives the usage
    // status 2 and no picture.
    EXPECT_EQ(bad.status, 2);
    EXPECT_FALSE(std::filesystem::exists(dir + "bad.png"));
    std::filesystem::remove_all(dir);
}

namespace {

// How many pixels of the image's columns [x0, x1) have the colour (each
// channel within 40 of it).
int CountColour(const QImage& image, int x0, int x1, QRgb colour)
{
    // Alpha is ignored and the limit is strict, so a channel that is off by exactly 40 no longer
    // matches.
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = x0; x < x1; ++x) {
            const QRgb p = image.pixel(x, y);
            if (std::abs(qRed(p) - qRed(colour)) < 40 && std::abs(qGreen(p) - qGreen(colour)) < 40 &&
                std::abs(qBlue(p) - qBlue(colour)) < 40)
                ++count;
        }
    return count;
}

} // namespace

// Drives the scripting verbs through an events file and checks them twice: by the answers the
// player prints and by pictures taken between the changes. The printed lines prove what each verb
// returned, the pictures when its effect became visible.
TEST(PlayerProgram, SaiVerbsReachTheWorldInTheFramesEventStep)
{
    const std::string dir = ::testing::TempDir() + "player_sai_" + std::to_string(::getpid()) + "/";
    std::filesystem::create_directories(dir);
    // The box has a black diffuse colour, so its look depends on the emissive colour that the
    // events set. TELEPORT makes a change of viewpoint immediate, and both key values of the
    // interpolator are green, so the routed colour is the same at any moment of the cycle.
    std::ofstream(dir + "world.wrl")
        << "#VRML V2.0 utf8\nNavigationInfo { type \"NONE\" speed 3 transitionType \"TELEPORT\" }\n"
           "Viewpoint { position 0 0 20 }\nViewpoint { position 0 0 40 }\n"
           "Shape { appearance Appearance { material DEF M Material { diffuseColor 0 0 0 } }\n"
           "  geometry Box { size 4 4 4 } }\nDEF G Group { }\n"
           "DEF T TimeSensor { loop TRUE }\n"
           "DEF CI ColorInterpolator { key [ 0 1 ] keyValue [ 0 1 0, 0 1 0 ] }\n"
           "ROUTE T.fraction_changed TO CI.set_fraction\n";
    std::ofstream(dir + "right.wrl") << "#VRML V2.0 utf8\nTransform { translation 5 0 0 children Shape {\n"
                                        "  appearance Appearance { material Material { diffuseColor 0 0 0 emissiveColor 1 0 1 } }\n"
                                        "  geometry Box { size 3 3 3 } } }\n";
    const std::string left = "Transform { translation -5 0 0 children Shape { appearance Appearance { material "
                             "Material { diffuseColor 0 0 0 emissiveColor 1 1 0 } } geometry Box { size 3 3 3 } } }";
    // Frame 2 opens a batch, so its blue is withheld and held.png still shows red; the end in
    // frame 3 lets it through. The route then paints the box green, and after the unroute frame 6
    // can set it black for good. The URL load is not immediate, so its picture waits until frame
    // 80, and the second world has 37 frames to arrive.
    std::ofstream(dir + "events.txt") << "1 info\n1 set M emissiveColor 1 0 0\n1 get M emissiveColor\n"
                                      << "1 shot " << dir << "red.png\n"
                                      << "2 begin\n2 set M emissiveColor 0 0 1\n2 shot " << dir << "held.png\n"
                                      << "3 end\n3 string G children " << left << "\n3 string G children\n"
                                      << "3 shot " << dir << "blue.png\n"
                                      << "4 route CI value_changed M emissiveColor\n"
                                      << "4 route CI nothing M emissiveColor\n"
                                      << "4 create Box\n4 create NoSuchNode\n4 get Nowhere x\n4 set M nothing 1\n"
                                      << "5 shot " << dir << "green.png\n5 unroute CI value_changed M emissiveColor\n"
                                      << "6 set M emissiveColor 0 0 0\n"
                                      << "6 url G addChildren " << dir << "right.wrl\n"
                                      << "80 shot " << dir << "url.png\n80 get G children\n"
                                      << "81 viewpoint next\n82 camera\n"
                                      // A relative URL is the world's folder's.
                                      << "83 load right.wrl\n120 info\n";
    const sRun run = RunPlayer({"--headless", "--size", "160x120", "--frames", "120", "--events", dir + "events.txt",
                                "--shot", dir + "last.png", dir + "world.wrl"},
                               dir + "err.txt", 60, 0, dir + "out.txt");
    ASSERT_EQ(run.status, 0) << run.err;
    std::ifstream in(dir + "out.txt");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    const std::string url = "file://" + dir + "world.wrl";
    // Verbs on unknown nodes, fields or types answer null and the run goes on to exit status 0.
    // The two Transforms in G are the string's and the URL's. The last block belongs to the loaded
    // world, which has no NavigationInfo, so its speed is 0 where the first world gave 3.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "event 0", "event 0", "info name Zorv Player", "info version Version 2.0", "info spec 2.0",
                         "info encoding 3", "info worldurl " + url, "info speed 3",
                         // The set's value is pending until the frame's event step, and read back.
                         "get M emissiveColor 1 0 0", "string 1", "string null", "route ok", "route null",
                         "create Box ok", "create NoSuchNode null", "get Nowhere x null", "set M nothing null",
                         "get G children [ Transform { }, Transform { } ]", "camera 0 0 40 0 0 -1 0 1 0",
                         "event 0", "info name Zorv Player", "info version Version 2.0", "info spec 2.0",
                         "info encoding 3", "info worldurl " + dir + "right.wrl", "info speed 0"}));
    // The shots: the set shows in its frame; held between begin and end;
    // the string's box on the left; the route's green; the url's box on the
    // right.
    struct Shot {
        const char* file;
        QRgb centre;
        bool leftBox, rightBox;
    } shots[] = {{"red.png", qRgb(255, 0, 0), false, false},
                 {"held.png", qRgb(255, 0, 0), false, false},
                 {"blue.png", qRgb(0, 0, 255), true, false},
                 {"green.png", qRgb(0, 255, 0), true, false},
                 {"url.png", qRgb(0, 0, 0), true, true}};
    // In url.png the centre is black because frame 6 turned the box off, while the yellow box on
    // the left and the magenta one on the right remain.
    for (const Shot& s : shots) {
        QImage image(QString::fromStdString(dir + s.file));
        ASSERT_FALSE(image.isNull()) << s.file;
        const int w = image.width();
        // At a width of 160 this looks at columns 76 to 83, inside the middle box. One matching
        // pixel is enough, as the question is the colour and not the size.
        EXPECT_GT(CountColour(image, w / 2 - 4, w / 2 + 4, s.centre), 0) << s.file;
        // Compares presence with the expected flag, so an unexpected box fails just like a missing
        // one. The outer thirds are columns 0 to 52 here and 106 to 159 for the right box.
        EXPECT_EQ(CountColour(image, 0, w / 3, qRgb(255, 255, 0)) > 0, s.leftBox) << s.file;
        EXPECT_EQ(CountColour(image, 2 * w / 3, w, qRgb(255, 0, 255)) > 0, s.rightBox) << s.file;
    }
    std::filesystem::remove_all(dir);
}
