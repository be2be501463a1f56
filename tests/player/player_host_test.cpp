// The player application's host side: keys of the view and viewpoint
// stepping, the right-button menus and their commands, the window-move
// pause with its notice, posted calls run on the host's thread, the render
// thread's Start, Finish and frame wait, linked worlds, and the keys of the
// zorvplayer view.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <Qt>

#include <unistd.h>

#include <cstdlib>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/host/kvo_threaded_callback.h"
#include "engine/behaviour/kvo_world_layer.h"
#include "engine/core/kvo_world.h"
#include "engine/core/kvo_error.h"
#include "engine/host/kvo_context_menu.h"
#include "engine/host/kvo_platform.h"
#include "engine/host/kvo_viewer.h"
#include "engine/loader/kvo_file_loader.h"
#include "engine/nodes/kvo_viewpoint.h"
#include "engine/render/render_thread.h"
#include "player/player_host.h"
#include "tests/player/player_fixtures.h"
#include "tests/player/run_player.h"

namespace {

constexpr const char* kThreeViewpoints = "#VRML V2.0 utf8\n"
                                         "DEF A Viewpoint { position 0 0 10 description \"Front\" }\n"
                                         "DEF B Viewpoint { position 10 0 0 }\n"
                                         "DEF C Viewpoint { position 0 10 0 description \"Top\" }\n"
                                         "Shape { geometry Box {} }\n";

// A world file of the text in the test's own folder.
std::string WriteWorld(const std::string& name, const char* text)
{
    const std::string path = ::testing::TempDir() + name;
    std::ofstream(path) << text;
    return path;
}

// Loads the file as the start-up world; the first frame serves the load.
void LoadWorld(CRecordingKelvoApp& app, const std::string& path)
{
    const std::string url = "file://" + path;
    app.SetURL(url.c_str());
    app.SceneInit();
    app.Simulate();
    ASSERT_EQ(app.GetPendingLoads(), 0);
}

int BoundIndex(cKelvoApp& app)
{
    auto* list = app.GetWorld()->GetViewpoints();
    for (std::size_t i = 0; list && i < list->size(); ++i)
        if ((*list)[i] == app.GetWorld()->GetViewpoint())
            return static_cast<int>(i);
    return -1;
}

TEST(PlayerHost, SpaceAndPageDownStepToTheNextViewpointPageUpBack)
{
    CRecordingPlugin plugin;
    CRecordingKelvoApp app(&plugin);
    LoadWorld(app, WriteWorld("three_viewpoints.wrl", kThreeViewpoints));
    ASSERT_EQ(app.GetWorld()->GetViewpoints()->size(), 3u);
    ASSERT_EQ(BoundIndex(app), 0);
    const std::vector<std::pair<unsigned, int>> steps = {
        {0x20, 1}, {0x22, 2}, {0x21, 1}, {0x2E, 1}, {0x08, 1}, {'A', 1}, {0x21, 0}};
    for (const auto& [key, expected] : steps) {
        app.HandleKey(key);
        EXPECT_EQ(BoundIndex(app), expected) << "key " << key;
    }
}

// A tracker that records the menus it was asked to show and chooses the
// item of the given id.
struct sTracked {
    std::vector<std::string> firstItems;
    unsigned choose = 0;
};

void TrackInto(sTracked* tracked)
{
    CKvoContextMenu::SetTracker([tracked](const sKvoMenu& menu, int, int) {
        tracked->firstItems.push_back(menu.items.empty() ? "" : menu.items.front().text);
        return tracked->choose;
    });
}

TEST(PlayerHost, RightButtonMenusFollowTheMenuTypeAndTheMouseJitter)
{
    CRecordingPlugin plugin;
    CRecordingKelvoApp app(&plugin);
    app.SceneInit();
    sTracked tracked;
    TrackInto(&tracked);
    struct Case {
        eRightMouseMenuType type;
        int upX, upY;
        std::vector<std::string> shown;
    };
    const std::vector<Case> cases = {
        {eRightMouseMenuFull, 11, 11, {"&Walk\tCtrl-W"}},
        {eRightMouseMenuFull, 12, 10, {}},
        {eRightMouseMenuFull, 10, 8, {}},
        {eRightMouseMenuNone, 10, 10, {}},
        {eRightMouseMenuHelp, 11, 9, {"&User Guide"}},
    };
    for (const Case& c : cases) {
        tracked.firstItems.clear();
        app.SetRightMouseMenuType(c.type);
        app.HandleMouseDown(eKvoMouseRight, 10, 10);
        app.HandleMouseUp(eKvoMouseRight, c.upX, c.upY);
        EXPECT_EQ(tracked.firstItems, c.shown) << "type " << c.type << " up at " << c.upX << "," << c.upY;
    }
    // The left button opens nothing.
    tracked.firstItems.clear();
    app.SetRightMouseMenuType(eRightMouseMenuFull);
    app.HandleMouseDown(eKvoMouseLeft, 10, 10);
    app.HandleMouseUp(eKvoMouseLeft, 10, 10);
    EXPECT_TRUE(tracked.firstItems.empty());
    CKvoContextMenu::SetTracker({});
}

TEST(PlayerHost, MenuCommandsAndTheRefreshedViewMenu)
{
    CRecordingPlugin plugin;
    CRecordingKelvoApp app(&plugin);
    LoadWorld(app, WriteWorld("menu_viewpoints.wrl", kThreeViewpoints));
    sTracked tracked;
    TrackInto(&tracked);

    // The second viewpoint's entry binds it; the refresh labelled it by its
    // position, as it has no description.
    tracked.choose = 1001;
    app.HandleMouseDown(eKvoMouseRight, 5, 5);
    app.HandleMouseUp(eKvoMouseRight, 5, 5);
    EXPECT_EQ(BoundIndex(app), 1);
    const sKvoMenu* view = app.GetViewMenu()->GetMenu();
    ASSERT_EQ(view->items.size(), 9u);
    EXPECT_EQ(view->items[6].text, "Front");
    EXPECT_EQ(view->items[7].text, "Viewpoint 1");
    EXPECT_EQ(view->items[8].text, "Top");

    // Examine, then a speed; Back is greyed without a move, so choosing it
    // does nothing.
    for (unsigned id : {32781u, 32798u, 32793u}) {
        tracked.choose = id;
        app.HandleMouseDown(eKvoMouseRight, 5, 5);
        app.HandleMouseUp(eKvoMouseRight, 5, 5);
    }
    EXPECT_EQ(app.GetViewer()->GetNavigationMode(), eNavigationModeExamine);
    EXPECT_EQ(app.GetViewer()->GetUserSpeed(), eUserSpeed3);
    const sKvoMenu* context = app.GetContextMenu()->GetMenu();
    EXPECT_TRUE(context->items[2].state & kKvoMenuChecked);
    EXPECT_FALSE(context->items[1].state & kKvoMenuChecked);
    EXPECT_TRUE(context->items[6].state & kKvoMenuGrayed);
    CKvoContextMenu::SetTracker({});

    // The id table both ways.
    const std::vector<std::pair<int, unsigned>> table = {
        {1, 32778}, {4, 32791}, {12, 32790}, {17, 32799}, {21, 32783}, {22, 1000}, {85, 1063}, {86, 0}, {0, 0}};
    for (const auto& [command, id] : table) {
        EXPECT_EQ(CKvoContextMenu::IDFromCommand(command), id) << command;
        if (id) {
            EXPECT_EQ(CKvoContextMenu::CommandFromID(id), command) << id;
        }
    }
    EXPECT_EQ(CKvoContextMenu::CommandFromID(1064), eKvoCommandNone);
}

TEST(PlayerHost, TheViewMenuListsAtMost64Viewpoints)
{
    std::string text = "#VRML V2.0 utf8\n";
    for (int i = 0; i < 70; ++i)
        text += "Viewpoint { position 0 0 " + std::to_string(i + 1) + " }\n";
    CRecordingPlugin plugin;
    CRecordingKelvoApp app(&plugin);
    LoadWorld(app, WriteWorld("seventy_viewpoints.wrl", text.c_str()));
    ASSERT_EQ(app.GetWorld()->GetViewpoints()->size(), 70u);
    sKvoMenu* view = app.GetViewMenu()->GetMenu();
    // A second refresh replaces the entries of the first.
    CKvoContextMenu::UpdateViewMenu(&app, view);
    CKvoContextMenu::UpdateViewMenu(&app, view);
    ASSERT_EQ(view->items.size(), 6u + 64u);
    EXPECT_EQ(view->items.back().text, "Viewpoint 63");
    EXPECT_EQ(view->items.back().id, 1063u);
    EXPECT_TRUE(view->items[6].state & kKvoMenuChecked);
    EXPECT_FALSE(view->items[7].state & kKvoMenuChecked);
}

// A callback that records the thread it ran on.
sKvoThreadedCallback* ThreadRecorder(std::thread::id* where)
{
    auto* call = new sKvoThreadedCallback;
    call->function = [](void* data) { *static_cast<std::thread::id*>(data) = std::this_thread::get_id(); };
    call->data = where;
    return call;
}

TEST(PlayerHost, AWindowDragStopsFramesAndPostsItsEndToTheHostThread)
{
    CPlayerPlugin plugin;
    CRecordingKelvoApp app(&plugin);
    const HWND window = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x4711));
    cWindow view(&app, window);
    plugin.ListenToWindow(window);
    app.SceneInit();
    app.Simulate();
    app.HandleWindowsHook(kWindowEnterSizeMove, 0, 0);
    EXPECT_TRUE(app.PausedForResize());
    app.calls.Clear();
    app.clock->now += 0.5;
    app.Simulate();
    EXPECT_TRUE(app.calls.Starting("Present").empty());
    plugin.RunPosted();
    EXPECT_TRUE(plugin.GetHandledMessages().empty());

    // The end is posted from another thread, as the render thread would.
    std::thread::id ranOn;
    std::thread poster([&] {
        app.HandleWindowsHook(kWindowExitSizeMove, 0, 0);
        app.PostMessageA(eAppMessageNotice, nullptr);
        app.PostMessageA(eAppMessageThreadedCallback, ThreadRecorder(&ranOn));
    });
    poster.join();
    EXPECT_TRUE(plugin.GetHandledMessages().empty());
    plugin.RunPosted();
    EXPECT_EQ(plugin.GetHandledMessages(), (std::vector<unsigned>{1030, 1029}));
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_FALSE(app.PausedForResize());
    app.clock->now += 0.5;
    app.Simulate();
    EXPECT_EQ(app.calls.Starting("Present").size(), 1u);
    plugin.ListenToWindow(nullptr);
    // Without a window nothing is posted.
    cWindow none(&app, nullptr);
    app.HandleWindowsHook(kWindowExitSizeMove, 0, 0);
    plugin.RunPosted();
    EXPECT_EQ(plugin.GetHandledMessages().size(), 2u);
}

// Counts the frames the render thread ran.
class CCountingApp : public CRecordingKelvoApp {
public:
    using CRecordingKelvoApp::CRecordingKelvoApp;
    void Simulate() override
    {
        CRecordingKelvoApp::Simulate();
        frames.fetch_add(1);
    }
    std::atomic<int> frames{0};
};

TEST(PlayerHost, StartRunsFramesOnTheRenderThreadUntilFinish)
{
    CRecordingPlugin plugin;
    CCountingApp app(&plugin);
    app.SceneInit();
    // No render thread: the wait returns at once.
    app.WaitForExternalEvents();
    EXPECT_EQ(app.frames.load(), 0);
    app.Start();
    ASSERT_NE(app.GetRenderThread(), nullptr);
    app.WaitForExternalEvents();
    const int first = app.frames.load();
    EXPECT_GE(first, 1);
    app.WaitForExternalEvents();
    EXPECT_GT(app.frames.load(), first);
    // Focus sets the thread's pace.
    app.KillFocus();
    EXPECT_EQ(app.GetRenderThread()->GetSimState(), eKvoSimSlow);
    app.SetFocus();
    EXPECT_EQ(app.GetRenderThread()->GetSimState(), eKvoSimRunning);
    app.Finish();
    EXPECT_EQ(app.GetRenderThread(), nullptr);
    const int last = app.frames.load();
    app.WaitForExternalEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    EXPECT_EQ(app.frames.load(), last);
    EXPECT_TRUE(app.Paused());
}

// The application scenes of a folder of the test's own in place of the
// engine's folder.
class CAppScenesApp : public CRecordingKelvoApp {
public:
    using CRecordingKelvoApp::CRecordingKelvoApp;
    CKvoScene* GetAppScene(const char* name) override
    {
        asked.emplace_back(name);
        const std::string path = folder + name;
        return std::filesystem::exists(path) ? CKvoFileLoader::CreateScene(path.c_str(), nullptr, this, 1) : nullptr;
    }
    std::string folder;
    std::vector<std::string> asked;
};

TEST(PlayerHost, TheHeadUpLayerAndTheLoadScreenComeFromTheEnginesFolder)
{
    const std::string folder = ::testing::TempDir() + "app_scenes/";
    std::filesystem::create_directories(folder + "stf");
    CRecordingPlugin plugin;
    CAppScenesApp app(&plugin);
    app.folder = folder;
    // Neither file: no head-up layer, an empty scene while the world loads.
    app.SetURL("file:///no/such/world.wrl");
    app.SceneInit();
    EXPECT_EQ(app.asked, (std::vector<std::string>{"stf/qzloadscreen.x3d", "stf/qzhud.x3d"}));
    EXPECT_TRUE(app.GetWorld()->GetForegroundLayers().empty());
    // The empty scene's world layer holds its default viewpoint only.
    const int empty = app.GetWorld()->GetWorldLayer()->GetChildCount();

    auto x3d = [](const char* body) {
        return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<X3D profile=\"Immersive\" version=\"3.0\">"
                           "<Scene>") + body + "</Scene></X3D>\n";
    };
    std::ofstream(folder + "stf/qzhud.x3d") << x3d("<Layer3D><Shape/></Layer3D><Shape/>");
    std::ofstream(folder + "stf/qzloadscreen.x3d") << x3d("<Shape/><Shape/>");
    app.SceneInit();
    ASSERT_EQ(app.GetWorld()->GetForegroundLayers().size(), 1u) << ::testing::PrintToString(plugin.log);
    EXPECT_EQ(app.GetWorld()->GetWorldLayer()->GetChildCount(), empty + 2);
    // With the load screen off, or without a URL, the scene is empty; the
    // head-up layer comes with every world.
    app.SetLoadScreen(false);
    app.SceneInit();
    EXPECT_EQ(app.GetWorld()->GetWorldLayer()->GetChildCount(), empty);
    EXPECT_EQ(app.GetWorld()->GetForegroundLayers().size(), 1u);
    app.SetLoadScreen(true);
    app.SetURL(nullptr);
    app.SceneInit();
    EXPECT_EQ(app.GetWorld()->GetWorldLayer()->GetChildCount(), empty);

    // A head-up file whose first node is no layer gives none.
    std::ofstream(folder + "stf/qzhud.x3d") << x3d("<Shape/>");
    app.SceneInit();
    EXPECT_TRUE(app.GetWorld()->GetForegroundLayers().empty());
    std::filesystem::remove_all(folder);
}

// Looks for the device library where there is none.
class CNoDeviceLibraryApp : public cKelvoApp {
public:
    using cKelvoApp::cKelvoApp;

protected:
    CKvoPlatform* MakePlatform() override { return new CKvoPlatform(this, "/nonexistent/libzorvdx8.so"); }
};

TEST(PlayerHost, AMissingDeviceLibraryMakesInitThrowAnErrorNamingIt)
{
    CRecordingPlugin plugin;
    CNoDeviceLibraryApp app(nullptr, &plugin, nullptr);
    try {
        app.Init();
        FAIL() << "Init went on without a device library";
    } catch (const CKvoError& e) {
        EXPECT_NE(std::string(e.GetText()).find("/nonexistent/libzorvdx8.so"), std::string::npos) << e.GetText();
    }
    EXPECT_EQ(app.GetDevice(), nullptr);
}

// Status texts of the plugin, collected.
void Collect(void* context, const std::string& text)
{
    static_cast<std::vector<std::string>*>(context)->push_back(text);
}

TEST(PlayerHost, LinkedWorldsLoadInThePlayerOtherAddressesAreShown)
{
    CPlayerPlugin plugin;
    std::vector<std::string> status;
    plugin.SetStatusSink(Collect, &status);
    CRecordingKelvoApp app(&plugin);
    const std::string first = WriteWorld("link_first.wrl", kThreeViewpoints);
    const std::string second = WriteWorld("link_second.wrl", "#VRML V2.0 utf8\nViewpoint {}\nViewpoint {}\n"
                                                             "DEF Top Viewpoint {}\nDEF Box Shape {}\n");
    LoadWorld(app, first);
    const int worlds = app.GetWorldCount();

    plugin.LinkToUrl("http://example.org/page.html", "_blank");
    EXPECT_EQ(app.GetPendingLoads(), 0);
    ASSERT_FALSE(status.empty());
    EXPECT_EQ(status.back(), "Link: http://example.org/page.html (_blank)");

    // Without a world to load in, a world address is shown only.
    plugin.LinkToUrl("link_second.wrl#Top", "_self");
    EXPECT_EQ(app.GetPendingLoads(), 0);

    // A linked world relative to the current one, with the anchor of one of
    // its viewpoints: that viewpoint is bound once it loaded.
    plugin.SetApplication(&app);
    plugin.LinkToUrl("link_second.wrl#Top", "_self");
    EXPECT_EQ(app.GetPendingLoads(), 1);
    app.clock->now += 0.5;
    app.Simulate();
    EXPECT_EQ(app.GetPendingLoads(), 0);
    EXPECT_EQ(app.GetWorldCount(), worlds + 1);
    EXPECT_EQ(BoundIndex(app), 2);
    // An anchor that names no viewpoint, or nothing, binds nothing.
    for (const char* link : {"link_second.wrl#Box", "link_second.wrl#"}) {
        plugin.LinkToUrl(link, nullptr);
        app.clock->now += 0.5;
        app.Simulate();
        EXPECT_EQ(BoundIndex(app), 0) << link;
    }
    EXPECT_EQ(app.GetWorldCount(), worlds + 3);
    plugin.SetApplication(nullptr);
    plugin.SetStatusSink(nullptr, nullptr);
    std::filesystem::remove(first);
    std::filesystem::remove(second);
}

TEST(PlayerHost, KeysOfTheViewGiveTheKeyboardsCodes)
{
    struct Case {
        int qtKey;
        unsigned keysym;
        unsigned character;
        int code, scanCode;
        unsigned virtualKey;
    };
    const std::vector<Case> cases = {
        {Qt::Key_Home, 0, 0, 0, 199, 0x24},        {Qt::Key_PageDown, 0, 0, 3, 209, 0x22},
        {Qt::Key_Up, 0, 0, 4, 200, 0x26},          {Qt::Key_Right, 0, 0, 7, 205, 0x27},
        {Qt::Key_F1, 0, 0, 8, 0, 0x70},            {Qt::Key_F12, 0, 0, 19, 0, 0x7B},
        {Qt::Key_Shift, 0xffe1, 0, 20, 42, 0x10},  {Qt::Key_Shift, 0xffe2, 0, 21, 54, 0x10},
        {Qt::Key_Control, 0, 0, 22, 29, 0x11},     {Qt::Key_Control, 0xffe4, 0, 23, 157, 0x11},
        {Qt::Key_Alt, 0, 0, 24, 56, 0x12},         {Qt::Key_Delete, 0, 127, 26, 211, 0x2E},
        {Qt::Key_Backspace, 0, 8, 27, 14, 0x08},   {Qt::Key_Insert, 0, 0, 28, 210, 0x2D},
        {Qt::Key_Escape, 0, 27, 0x11B, 1, 0x1B},   {Qt::Key_Return, 0, 13, 0x10D, 28, 0x0D},
        {Qt::Key_Space, 0, ' ', ' ', 57, 0x20},    {Qt::Key_A, 0, 'a', 'a', 0, 'A'},
        {Qt::Key_A, 0, 'A', 'A', 0, 'A'},          {Qt::Key_1, 0, '!', '!', 0, '1'},
        {Qt::Key_Eacute, 0, 0xE9, -1, 0, 0},
    };
    for (const Case& c : cases) {
        const sPlayerKey key = PlayerKeyOf(c.qtKey, c.keysym, c.character);
        EXPECT_EQ(key.code, c.code) << std::hex << c.qtKey;
        EXPECT_EQ(key.scanCode, c.scanCode) << std::hex << c.qtKey;
        EXPECT_EQ(key.virtualKey, c.virtualKey) << std::hex << c.qtKey;
    }
    for (const char* world : {"a.wrl", "b.X3D", "c.x3dv#view", "d.wrl.gz?x=1", "e.x3dz"})
        EXPECT_TRUE(PlayerIsWorldAddress(world)) << world;
    for (const char* other : {"page.html", "x3d", "image.png#a.wrl", ""})
        EXPECT_FALSE(PlayerIsWorldAddress(other)) << other;
}

} // namespace

namespace {

// The program with a world of one emissive Box, in a window (under Xvfb;
// skipped without a display) and off screen: the Box shows in the middle,
// the corner keeps the black background. The shot is the device's read-back
// of the view's frame.
TEST(PlayerWindow, AnEmissiveBoxShowsInPlaceInAWindowAndOffScreen)
{
    const std::string dir = ::testing::TempDir();
    const std::string tag = std::to_string(::getpid());
    const std::string world = WriteWorld("emissive_box_" + tag + ".wrl",
                                         "#VRML V2.0 utf8\n"
                                         "Shape { appearance Appearance { material Material {\n"
                                         "  diffuseColor 0 0 0 emissiveColor 0 1 0 } } geometry Box {} }\n");
    // A windowed player checks for updates: its own settings file switches
    // the check off, so the test never reaches the network.
    const std::string settings = dir + "player_settings_" + tag + ".ini";
    {
        std::ofstream out(settings);
        out << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Ostrela, Inc.\\Zorv]\n\"UpdateCheckUrl\"=\"\"\n";
    }
    const char* oldSettings = std::getenv("ZORV_SETTINGS_FILE");
    const std::string savedSettings = oldSettings ? oldSettings : "";
    setenv("ZORV_SETTINGS_FILE", settings.c_str(), 1);
    for (const bool windowed : {true, false}) {
        if (windowed && !std::getenv("DISPLAY")) {
            std::printf("no display: the windowed run is left to the run under xvfb-run\n");
            continue;
        }
        const std::string shot = dir + "emissive_box_" + tag + (windowed ? "_window.png" : "_offscreen.png");
        std::vector<std::string> args = {"--size", "320x240", "--frames", "4", "--shot", shot, world};
        if (!windowed)
            args.insert(args.begin(), "--headless");
        const sRun run = RunPlayer(args, dir + "emissive_box_err_" + tag + ".txt");
        ASSERT_EQ(run.status, 0) << (windowed ? "windowed: " : "headless: ") << run.err;
        QImage image(QString::fromStdString(shot));
        ASSERT_EQ(image.width(), 320);
        ASSERT_EQ(image.height(), 240);
        const QColor middle = image.pixelColor(160, 120);
        const QColor corner = image.pixelColor(3, 3);
        EXPECT_GT(middle.green(), 200) << windowed;
        EXPECT_LT(middle.red(), 40) << windowed;
        EXPECT_LT(corner.green(), 20) << windowed;
        std::filesystem::remove(shot);
    }
    if (oldSettings)
        setenv("ZORV_SETTINGS_FILE", savedSettings.c_str(), 1);
    else
        unsetenv("ZORV_SETTINGS_FILE");
    std::filesystem::remove(settings);
    std::filesystem::remove(world);
}

} // namespace
