// The dashboard's layout, press tracking and commands on a loaded world, the
// console's pending lines, and the menu and dashboard verbs of --events.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/kvo_world.h"
#include "engine/host/kvo_context_menu.h"
#include "engine/host/kvo_viewer.h"
#include "engine/nodes/kvo_viewpoint.h"
#include "engine/render/kvo_camera.h"
#include "player/player_console.h"
#include "player/player_dashboard.h"
#include "tests/player/player_fixtures.h"
#include "tests/player/run_player.h"

namespace dashboard_test {

// Four viewpoints, of which only the first two have a description, so the menus must make up names
// for indexes 2 and 3. The EXAMINE type lets the tests tell the world's own mode from one chosen
// by a button.
constexpr const char* kViews = "#VRML V2.0 utf8\n"
                               "NavigationInfo { type \"EXAMINE\" }\n"
                               "Viewpoint { position 0 0 10 description \"Front\" }\n"
                               "Viewpoint { position 10 0 10 description \"Side\" }\n"
                               "Viewpoint { position 0 0 20 }\n"
                               "Viewpoint { position 0 5 20 }\n"
                               "Shape { geometry Box {} }\n";

// Set-up only lays out the controls, with no application attached. Tests that need a world, a
// viewer or a camera must call Load first.
struct Dashboard : ::testing::Test {
    void SetUp() override { dashboard.LayoutControls(400, 54); }
    // The list is stored in a member so that the returned reference outlives the call. The next
    // call to Control or Rect replaces the list, so read what you need at once rather than keep
    // the reference.
    const CKvoDashboardControl& Control(int n)
    {
        controls = dashboard.GetControls();
        return controls[static_cast<std::size_t>(n)];
    }
    sDashboardRect Rect(int n) { return Control(n).GetBoundingRect(); }
    void Load()
    {
        // The stream is a temporary, closed at the end of the statement, so the whole text is on
        // disk before SceneInit loads it.
        const std::string path = ::testing::TempDir() + "dashboard_views.wrl";
        std::ofstream(path) << kViews;
        const std::string url = "file://" + path;
        app.SetURL(url.c_str());
        app.SceneInit();
        app.Simulate();
        // A failed assertion returns from Load alone, not from the calling test, and leaves the
        // dashboard without its application.
        ASSERT_EQ(app.GetPendingLoads(), 0);
        dashboard.SetApplication(&app);
    }
    // Finds the bound viewpoint by pointer identity in the world's list; the result is zero-based,
    // or -1 when the bound one is not listed.
    int BoundIndex()
    {
        auto* list = app.GetWorld()->GetViewpoints();
        for (std::size_t i = 0; i < list->size(); ++i)
            if ((*list)[i] == app.GetWorld()->GetViewpoint())
                return static_cast<int>(i);
        return -1;
    }

    CDashboard1 dashboard;
    std::vector<CKvoDashboardControl> controls;
    // Declared before app, which is given its address: members are built in this order and
    // destroyed in reverse, so the plugin outlives the application.
    CRecordingPlugin plugin;
    CRecordingKelvoApp app{&plugin};
};

TEST_F(Dashboard, TheButtonsFormTwoRowsFromTheTable)
{
    // x of buttons 0 to 8 in one row at y 2: each after the previous by the
    // table's offset (the frames are 24 wide, "Viewpoints" 80).
    const int row[9] = {32, 58, 118, 150, 182, 208, 244, 270, 352};
    // Neighbours differ in their gaps: button 1 is at 32 + 24 + 2 = 58 but button 2 at 58 + 24 +
    // 36 = 118. The wide button 7 ends at 270 + 80 = 350, which puts button 8 at 352.
    for (int n = 0; n < 9; ++n) {
        EXPECT_EQ(Rect(n).left, row[n]) << n;
        EXPECT_EQ(Rect(n).top, 2) << n;
        EXPECT_EQ(Rect(n).Height(), 24) << n;
    }
    EXPECT_EQ(Rect(7).Width(), 80);
    // 9 centred under 7 (plus 7), 10 to its left, 11 to its right, one
    // pixel below the row.
    EXPECT_EQ(Rect(9).left, 270 + 40 - 12 + 7);
    EXPECT_EQ(Rect(9).top, 27);
    // With button 9 at 305, button 10 lands at 305 - 8 - 24 = 273 and button 11 at 305 + 24 + 8 =
    // 337. The lower row's top, 27, is 2 + 24 + 1.
    EXPECT_EQ(Rect(10).left, Rect(9).left - 8 - 24);
    EXPECT_EQ(Rect(11).left, Rect(9).right + 8);
    EXPECT_EQ(Rect(10).top, 27);
    EXPECT_EQ(Rect(11).top, 27);

    for (int n = 0; n < kDashboardButtons; ++n) {
        // No world is attached yet, so this is the state straight after layout. Disabled buttons
        // show frame 0 and normal ones frame 1, except button 0, which starts on frame 3.
        const bool disabled = n == 4 || n == 5 || n == 9;
        EXPECT_EQ(Control(n).GetState(), disabled ? eKvoDashboardDisabled : eKvoDashboardNormal) << n;
        EXPECT_EQ(Control(n).GetFrame(), disabled ? 0 : n == 0 ? 3 : 1) << n;
    }
    EXPECT_EQ(Control(7).GetLabel(), "Views");
    EXPECT_EQ(Control(0).GetTooltip(), "Explore");
    EXPECT_EQ(Control(11).GetTooltip(), "Help topics");
}

TEST_F(Dashboard, HoverHighlightsAndPlacesTheTooltipUnderTheButton)
{
    std::vector<std::string> shown;
    // Records calls in order as text@x,y, so the final comparison checks the sequence as well as
    // the positions.
    dashboard.SetTooltipSink([&](const std::string& text, int x, int y) {
        shown.push_back(text + "@" + std::to_string(x) + "," + std::to_string(y));
    });
    dashboard.Hover(Rect(2).left + 3, Rect(2).top + 3, true);
    EXPECT_TRUE(Control(2).GetHighlighted());
    EXPECT_EQ(Control(2).GetFrame(), 2);
    dashboard.Hover(Rect(4).left + 3, Rect(4).top + 3, true); // disabled: no highlight
    EXPECT_FALSE(Control(2).GetHighlighted());
    EXPECT_FALSE(Control(4).GetHighlighted());
    // The false flag reports that the pointer has left, whatever the coordinates say; it hides the
    // tooltip.
    dashboard.Hover(0, 0, false);
    // Moving onto a button first sends an empty text at 0,0 and then the new tooltip, even for the
    // very first button. The position is the button's left plus 2 and its bottom plus 2: Seek
    // gives 118 + 2 = 120 and 26 + 2 = 28. A disabled button still gets its tooltip.
    EXPECT_EQ(shown, (std::vector<std::string>{"@0,0", "Seek@120,28", "@0,0", "Go to previous location@184,28",
                                               "@0,0"}));
}

TEST_F(Dashboard, PressTrackingOnlyRunsAReleaseOnThePressedButton)
{
    Load();
    // A disabled button neither presses nor runs.
    dashboard.Click(4);
    EXPECT_FALSE(Control(4).GetPressed());
    // Examine pressed, released off it: Explore stays the pressed mode.
    dashboard.LButtonDown(Rect(1).left + 2, Rect(1).top + 2);
    EXPECT_TRUE(Control(1).GetPressed());
    // While button 1 is held, the mode button that was down is shown up; it comes back only if the
    // press is abandoned.
    EXPECT_FALSE(Control(0).GetPressed());
    EXPECT_TRUE(dashboard.IsTracking());
    // The release point is x 58 - 20 = 38, which lies inside button 0 (32 to 56). A release over a
    // different button therefore runs neither the pressed one nor the one under the pointer.
    dashboard.LButtonUp(Rect(1).left - 20, Rect(1).top + 2);
    EXPECT_FALSE(dashboard.IsTracking());
    EXPECT_TRUE(Control(0).GetPressed());
    EXPECT_FALSE(Control(1).GetPressed());
    EXPECT_EQ(app.GetViewer()->GetNavigationMode(), eNavigationModeExamine); // the world's, untouched
    // Explore runs: the viewer flies; other buttons come back up.
    dashboard.Click(0);
    EXPECT_EQ(app.GetViewer()->GetNavigationMode(), eNavigationModeFly);
    EXPECT_TRUE(Control(0).GetPressed());
    dashboard.Click(1);
    EXPECT_EQ(app.GetViewer()->GetNavigationMode(), eNavigationModeExamine);
    EXPECT_TRUE(Control(1).GetPressed());
    EXPECT_FALSE(Control(0).GetPressed());
    dashboard.Click(2);
    EXPECT_EQ(app.GetViewer()->GetSeekMode(), 1);
    // Seek is a one-shot command, so unlike the two mode buttons it does not stay down after
    // running.
    EXPECT_FALSE(Control(2).GetPressed());
    // A double click on Seek seeks on until it is ended.
    dashboard.LButtonDblClk(Rect(2).left + 2, Rect(2).top + 2);
    EXPECT_EQ(app.GetViewer()->GetSeekMode(), 3);
}

TEST_F(Dashboard, ViewpointButtonsStepAndTheViewsMenuBindsItsChoice)
{
    Load();
    EXPECT_EQ(BoundIndex(), 0);
    dashboard.Click(8);
    EXPECT_EQ(BoundIndex(), 1);
    // Two steps back from index 1 go to 0 and then wrap to 3, the last of the four.
    dashboard.Click(6);
    dashboard.Click(6);
    EXPECT_EQ(BoundIndex(), 3);
    // "Viewpoints" shows the refreshed view menu; its choice is bound.
    std::vector<std::string> items;
    dashboard.SetViewMenu(app.GetViewMenu()->GetMenu());
    // The tracker takes the place of a popup: it receives the menu, notes the entry texts and
    // returns the command that a user would have picked.
    dashboard.SetMenuTracker([&](const sKvoMenu& menu, int, int) -> unsigned {
        for (const auto& item : menu.items)
            items.push_back(item.text);
        // Viewpoint commands start at 1000 plus the list index, so 1001 binds index 1.
        return 1001;
    });
    dashboard.Click(7);
    EXPECT_EQ(BoundIndex(), 1);
    ASSERT_EQ(items.size(), 10u);
    // The last entry is the fourth viewpoint. It has no description, so it is named by its
    // zero-based index.
    EXPECT_EQ(items[9], "Viewpoint 3");
    // The label follows each bound viewpoint's description.
    for (int n : {0, 1}) {
        CKvoViewpoint* v = (*app.GetWorld()->GetViewpoints())[static_cast<std::size_t>(n)];
        dashboard.AdviseViewpointBound(v);
        EXPECT_EQ(Control(7).GetLabel(), n == 0 ? "Front" : "Side");
    }
    // A null viewpoint leaves the label as it was, here "Side" from the loop's last pass.
    dashboard.AdviseViewpointBound(nullptr);
    EXPECT_EQ(Control(7).GetLabel(), "Side");
}

TEST_F(Dashboard, LocationButtonsUndoAndRedoCameraMoves)
{
    Load();
    app.GetViewer()->HandleZScroll(1.0, false, false);
    app.GetViewer()->HandleZScroll(1.0, false, false);
    // Tells the dashboard that the camera has moved, which is when Back becomes available. The
    // clicks below refresh both buttons themselves.
    dashboard.AdviseCameraChange();
    EXPECT_EQ(Control(4).GetState(), eKvoDashboardNormal);
    EXPECT_EQ(Control(5).GetState(), eKvoDashboardDisabled);
    const point3 after = app.GetWorld()->GetCamera()->GetPosition();
    // Two moves were recorded, so one undo leaves one more to undo and one to redo, and both
    // buttons are enabled.
    dashboard.Click(4);
    EXPECT_EQ(Control(4).GetState(), eKvoDashboardNormal);
    EXPECT_EQ(Control(5).GetState(), eKvoDashboardNormal);
    dashboard.Click(4);
    EXPECT_EQ(Control(4).GetState(), eKvoDashboardDisabled);
    EXPECT_FALSE(Control(4).GetPressed());
    // Two redos use up what the two undos left, so Forward is disabled and the camera should be
    // back where it was saved above.
    dashboard.Click(5);
    dashboard.Click(5);
    EXPECT_EQ(Control(5).GetState(), eKvoDashboardDisabled);
    const point3 redone = app.GetWorld()->GetCamera()->GetPosition();
    EXPECT_NEAR(redone.z, after.z, 1e-5f);
}

TEST_F(Dashboard, TheSpeedMenuChecksTheUserSpeedAndMediumForTheOthers)
{
    Load();
    sKvoMenu* speed = app.GetSpeedMenu()->GetMenu();
    // User speed to the checked entry: Slower, Slow, Medium, Fast, Faster.
    const int checked[6] = {0, 1, 2, 3, 2, 4};
    for (int user = 0; user < 6; ++user) {
        app.GetViewer()->SetUserSpeed(static_cast<eUserSpeed>(user));
        CKvoContextMenu::UpdateSpeedMenu(&app, speed);
        // Both sides are compared for all five entries, so a second check mark fails as surely as
        // a missing one. The mask ignores other state bits.
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ((speed->items[static_cast<std::size_t>(i)].state & kKvoMenuChecked) != 0, i == checked[user])
                << "user speed " << user << " entry " << i;
    }
}

TEST(Console, PendingLinesShowAtOnceWhenShownEachOnItsOwnLine)
{
    CKvoConsole console;
    std::vector<std::pair<std::string, int>> shown;
    // Each call carries the whole text so far, not just the new lines, together with a scroll
    // value.
    console.SetTextSink([&](const std::string& text, int scroll) { shown.emplace_back(text, scroll); });
    console.Append("one");
    console.Append("two");
    console.Update(); // hidden: nothing
    EXPECT_TRUE(shown.empty());
    // Showing the window flushes the pending lines without waiting for the next Update, and both
    // lines arrive in a single call.
    console.OnShowWindow(true);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].first, "\r\none\r\ntwo");
    // The leading line break counts as an empty first line, which makes three.
    EXPECT_EQ(shown[0].second, 0); // three lines: not scrolled
    console.Update();
    EXPECT_EQ(shown.size(), 1u); // nothing pending
    console.Append("three");
    console.Update();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].first, "\r\none\r\ntwo\r\nthree");
    // The text now has four lines, again counting the empty first one, and a scroll value is sent
    // for the first time.
    EXPECT_EQ(shown[1].second, 3);
    console.OnClose();
    console.Append("four");
    console.Update();
    EXPECT_EQ(shown.size(), 2u);
    // Closing keeps the old text and holds new lines back; they stay pending until the window is
    // shown again.
    EXPECT_TRUE(console.IsPending());
    console.OnShowWindow(true);
    EXPECT_EQ(shown.back().first, "\r\none\r\ntwo\r\nthree\r\nfour");
}

// A file that cannot be opened gives an empty list rather than an error.
std::vector<std::string> Lines(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Compares whole lines, so a dump line matches only if every field and the tooltip agree.
bool Has(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(PlayerProgram, MenuAndDashboardVerbs)
{
    // Named by process, so that runs at the same time do not share the folder that is deleted at
    // the end.
    const std::string dir = ::testing::TempDir() + "player_dash_" + std::to_string(::getpid()) + "/";
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "views.wrl") << kViews;
    // Each line is a frame number, a verb and its arguments. The camera is read at frame 30, well
    // after the jump at frame 2, so that the viewpoint transition has finished by then.
    std::ofstream(dir + "events.txt") << "1 menu 10 10 0\n1 dashdump\n"
                                         "2 dash 8\n30 camera\n30 dashdump\n"
                                         "31 wheel 1\n32 wheel 1\n33 dash 4\n33 dashdump\n"
                                         "34 dash 4\n34 dashdump\n35 camera\n"
                                         "36 menu 10 10 32779\n37 dashdump\n";
    // The last event is at frame 37, so 38 frames are just enough to reach it.
    const sRun run = RunPlayer({"--headless", "--size", "160x120", "--frames", "38", "--time", "0.1", "--events",
                                dir + "events.txt", "--shot", dir + "last.png", dir + "views.wrl"},
                               dir + "err.txt", 120, 0, dir + "out.txt");
    ASSERT_EQ(run.status, 0) << run.err;
    // The browser callback's start-up world notices ("event N") are not
    // this test's.
    std::vector<std::string> lines = Lines(dir + "out.txt");
    // The checks below use fixed line indexes, which stray notices would shift.
    std::erase_if(lines, [](const std::string& line) { return line.rfind("event ", 0) == 0; });
    // The menu: EXAMINE checked alone, Back and Forward greyed before any
    // move, the bound viewpoint checked, the unnamed fourth "Viewpoint 3",
    // Medium for the default user speed; separators left out.
    const std::vector<std::string> menu(lines.begin(), lines.begin() + 28);
    // The fields after "menu" are the command id, the checked flag, the enabled flag and the text.
    // Submenu titles carry id 0.
    const std::vector<std::string> expected = {
        "menu 32778 0 1 &Walk", "menu 32779 0 1 &Fly", "menu 32781 1 1 &Examine", "menu 32791 0 1 See&k",
        "menu 32792 0 1 &Level", "menu 32793 0 0 &Back", "menu 32794 0 0 &Forward", "menu 0 0 1 &Views",
        "menu 32802 0 1 &First", "menu 32803 0 1 &Last", "menu 32788 0 1 &Next", "menu 32789 0 1 &Previous",
        "menu 32790 0 1 &Restore", "menu 1000 1 1 Front", "menu 1001 0 1 Side", "menu 1002 0 1 Viewpoint 2",
        "menu 1003 0 1 Viewpoint 3", "menu 0 0 1 &Speed", "menu 32795 0 1 &Slower", "menu 32796 0 1 S&low",
        "menu 32797 1 1 &Medium", "menu 32798 0 1 &Fast", "menu 32799 0 1 F&aster", "menu 32800 0 1 &Info Center",
        "menu 32801 0 1 P&references", "menu 0 0 1 &Help", "menu 32784 0 1 &User Guide",
        "menu 32783 0 1 &About Zorv Player"};
    EXPECT_EQ(menu, expected);
    ASSERT_GE(lines.size(), 28u + 13u);
    // A dump is 13 lines, the twelve buttons in order and then the label, so this one fills 28 to
    // 40. After the index come left, top, width, height, state, the pressed flag and the tooltip.
    EXPECT_EQ(lines[28], "dash 0 32 2 24 24 normal 0 Explore");
    EXPECT_EQ(lines[29], "dash 1 58 2 24 24 normal 1 Examine");
    EXPECT_EQ(lines[32], "dash 4 182 2 24 24 disabled 0 Go to previous location");
    EXPECT_EQ(lines[40], "dashlabel 7 Front");
    // "Jump to next viewpoint": the transition ends on Side, the label follows.
    EXPECT_EQ(lines[41], "camera 10 0 10 0 0 -1 0 1 0");
    // The camera line is at 41 and the second dump runs from 42 to 54, ending with its label.
    EXPECT_EQ(lines[41 + 13], "dashlabel 7 Side");
    // Two wheel moves: one step back keeps Back and enables Forward; the
    // second disables Back and returns to where the moves began.
    const std::size_t first = 41 + 14, second = first + 13;
    // The dumps after each Back click start at 55 and 68. Button n is at the start plus n, so Back
    // is at plus 4 and Forward at plus 5.
    EXPECT_EQ(lines[first + 4], "dash 4 182 2 24 24 normal 0 Go to previous location");
    EXPECT_EQ(lines[first + 5], "dash 5 208 2 24 24 normal 0 Go to next location");
    EXPECT_EQ(lines[second + 4], "dash 4 182 2 24 24 disabled 0 Go to previous location");
    EXPECT_EQ(lines[second + 5], "dash 5 208 2 24 24 normal 0 Go to next location");
    EXPECT_EQ(lines[second + 13], "camera 10 0 10 0 0 -1 0 1 0");
    // Choosing Fly from the menu presses Explore.
    EXPECT_TRUE(Has(lines, "dash 0 32 2 24 24 normal 1 Explore"));
    // Changing the navigation mode does not touch the viewpoint label.
    EXPECT_EQ(lines.back(), "dashlabel 7 Side");
    // Only the last 13 lines, the final dump, are searched, so a match in an earlier dump cannot
    // satisfy this check.
    EXPECT_TRUE(Has(std::vector<std::string>(lines.end() - 13, lines.end()), "dash 1 58 2 24 24 normal 0 Examine"));

    // Bad dashboard lines are usage errors.
    for (const char* bad : {"1 dash 12\n", "1 dash\n", "1 dashdump 3\n", "1 menu 1 2\n"}) {
        // The cases are an index one past the last button (11), a missing index, an extra argument
        // and a menu line short of its third number. The world and the other options are valid, so
        // only the event line can cause the exit.
        std::ofstream(dir + "bad.txt") << bad;
        const sRun r = RunPlayer({"--headless", "--events", dir + "bad.txt", "--shot", dir + "bad.png", dir + "views.wrl"},
                                 dir + "err.txt");
        // Status 2 keeps usage errors apart from status 1, which the player gives for a world it
        // cannot show.
        EXPECT_EQ(r.status, 2) << bad;
    }
    // A fatal assertion above returns before this point, so the folder and its output stay behind
    // for inspection.
    std::filesystem::remove_all(dir);
}

} // namespace dashboard_test
