/*
 * Places a row of navigation buttons, follows the mouse over them and turns a completed click into
 * calls on the application, its viewer or its world. LButtonDown records a press, and LButtonUp
 * passes the button's command to RunCommand only if the release lands on the same button. The
 * Advise methods bring the application's state back into the same control records, which the
 * recursive mutex guards. That mutex is released before a command runs, and CommandLock then takes
 * the application's and the world's locks where a step needs them. LayoutControls has to run
 * before buttons can be hit at their places.
 */
#include "player/player_dashboard.h"

#include "engine/core/kvo_string.h"
#include "engine/core/kvo_world.h"
#include "engine/host/kelvo_app.h"
#include "engine/host/kvo_context_menu.h"
#include "engine/host/kvo_viewer.h"
#include "engine/nodes/kvo_viewpoint.h"

namespace {

enum eDashboardCommand : int {
    eDashExplore = 2001,
    eDashStraighten = 2004,
    eDashSeek = 2005,
    eDashPreviousLocation = 2009,
    eDashNextLocation = 2010,
    eDashNextViewpoint = 2011,
    eDashPreviousViewpoint = 2012,
    eDashViewpoints = 2013,
    eDashInfoCenter = 2014,
    eDashPreferences = 2015,
    eDashHelp = 2016,
    eDashExamine = 2017
};

// Positions in kButtons and so in m_controls, not command ids; they have to follow any change in
// the order of the rows, as does the bare 2 for Seek in LButtonDblClk.
constexpr int kExplore = 0, kExamine = 1, kPreviousLocation = 4, kNextLocation = 5, kViewpoints = 7;

struct sButtonSpec {
    int bitmap, command, xRule, yRule, xRef, yRef, xOffset, yOffset;
    eKvoDashboardControlState state;
    const char* tooltip;
};

// Row order is layout order: LayoutControls reads the rectangle of the referenced row as it
// stands, so a row may only refer to rows above it. A reference of -1 means the row just before;
// the last row takes its x from row 9 and its y from row 10.
constexpr sButtonSpec kButtons[kDashboardButtons] = {
    {240, eDashExplore, 4, 6, 0, 0, 32, 2, eKvoDashboardNormal, "Explore"},
    {241, eDashExamine, 1, 1, -1, -1, 2, 0, eKvoDashboardNormal, "Examine"},
    {242, eDashSeek, 1, 1, -1, -1, 36, 0, eKvoDashboardNormal, "Seek"},
    {243, eDashStraighten, 1, 1, -1, -1, 8, 0, eKvoDashboardNormal, "Straighten up"},
    {244, eDashPreviousLocation, 1, 1, -1, -1, 8, 0, eKvoDashboardDisabled, "Go to previous location"},
    {245, eDashNextLocation, 1, 1, -1, -1, 2, 0, eKvoDashboardDisabled, "Go to next location"},
    {247, eDashPreviousViewpoint, 1, 1, -1, -1, 12, 0, eKvoDashboardNormal, "Jump to previous viewpoint"},
    {253, eDashViewpoints, 1, 1, -1, -1, 2, 0, eKvoDashboardNormal, "Viewpoints"},
    {246, eDashNextViewpoint, 1, 1, -1, -1, 2, 0, eKvoDashboardNormal, "Jump to next viewpoint"},
    {250, eDashPreferences, 2, 1, 7, 7, 7, 1, eKvoDashboardDisabled, "Preferences"},
    {249, eDashInfoCenter, 1, 1, -1, -1, -8, 0, eKvoDashboardNormal, "Open info center"},
    {248, eDashHelp, 1, 1, 9, -1, 8, 0, eKvoDashboardNormal, "Help topics"},
};

constexpr unsigned kFirstViewpointId = 1000, kLastViewpointId = 1063;

// The world and application locks for a command, in the context menu's
// order: the application's, then the world's.
class CommandLock {
public:
    explicit CommandLock(cKelvoApp* app) : m_app(app)
    {
        m_app->Lock();
        // Read under the application's lock and kept, so that the destructor unlocks the very
        // world that was locked here even if the application has another by then. Without a world
        // only the application is locked.
        m_world = m_app->GetWorld();
        if (m_world)
            m_world->Lock();
    }
    ~CommandLock()
    {
        if (m_world)
            m_world->Unlock();
        m_app->Unlock();
    }
    CommandLock(const CommandLock&) = delete;
    CommandLock& operator=(const CommandLock&) = delete;
    CKvoWorld* World() const { return m_world; }

private:
    cKelvoApp* m_app;
    CKvoWorld* m_world = nullptr;
};

} // namespace

bool DashboardBitmapSize(int bitmap, int* width, int* height)
{
    if (bitmap == kDashboardBackground) {
        *width = 400;
        *height = 54;
        return true;
    }
    if (bitmap == 253) { // the viewpoints button carries a label
        *width = 4 * 80;
        *height = 24;
        return true;
    }
    if (bitmap >= 240 && bitmap <= 250) {
        *width = 4 * 24;
        *height = 24;
        return true;
    }
    return false;
}

CKvoDashboardControl::CKvoDashboardControl(int bitmap, int command, int x, int y,
                                           eKvoDashboardControlState state, const std::string& tooltip)
    : m_bitmap(bitmap), m_command(command), m_state(state), m_tooltip(tooltip)
{
    int width = 0, height = 0;
    // One strip holds four frames side by side: bitmap 240 is 96 wide and gives a 24 by 24 button,
    // bitmap 253 is 320 wide and gives 80 by 24. An unknown bitmap leaves a rectangle of size 0,
    // which no point can hit.
    if (DashboardBitmapSize(bitmap, &width, &height)) {
        m_frameWidth = width / 4;
        m_frameHeight = height;
    }
    m_rect = {x, y, x + m_frameWidth, y + m_frameHeight};
}

bool CKvoDashboardControl::Poll(int x, int y) const
{
    return m_visible && m_rect.Contains(x, y);
}

void CKvoDashboardControl::MoveTo(int x, int y)
{
    const int w = m_rect.Width(), h = m_rect.Height();
    m_rect = {x, y, x + w, y + h};
}

void CKvoDashboardControl::SetSize(int width, int height)
{
    m_rect.right = m_rect.left + width;
    m_rect.bottom = m_rect.top + height;
}

int CKvoDashboardControl::GetFrame() const
{
    // The order of the tests decides between looks that hold at once: disabled beats highlighted,
    // and highlighted beats pressed. A pressed Explore button therefore shows frame 2 while
    // highlighted, and LButtonDown clears the highlight so that frame 3 is seen.
    if (m_state == eKvoDashboardDisabled)
        return 0;
    if (m_highlighted)
        return 2;
    return m_pressed ? 3 : 1;
}

CDashboard1::CDashboard1()
{
    DashboardBitmapSize(kDashboardBackground, &m_backgroundWidth, &m_backgroundHeight);
    for (const sButtonSpec& b : kButtons)
        m_controls.emplace_back(b.bitmap, b.command, 0, 0, b.state, b.tooltip);
    SetNavigationMode(1);
    m_controls[kViewpoints].SetLabel("Views");
    m_controls[kViewpoints].SetJustify(eKvoJustifyCentre);
}

void CDashboard1::SetApplication(cKelvoApp* app)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_app = app;
}

void CDashboard1::SetViewMenu(sKvoMenu* menu)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_viewMenu = menu;
}

void CDashboard1::SetHelpMenu(sKvoMenu* menu)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_helpMenu = menu;
}

void CDashboard1::SetMenuTracker(MenuTracker tracker)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_tracker = std::move(tracker);
}

void CDashboard1::SetTooltipSink(TooltipSink sink)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_tooltip = std::move(sink);
}

void CDashboard1::AdviseUndoMoveChange(bool canUndo, bool canRedo)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_controls[kPreviousLocation].SetState(canUndo ? eKvoDashboardNormal : eKvoDashboardDisabled);
    m_controls[kNextLocation].SetState(canRedo ? eKvoDashboardNormal : eKvoDashboardDisabled);
}

void CDashboard1::AdviseCameraChange()
{
    cKelvoApp* app;
    {
        // Only the pointer is read under the lock; the application is asked after it is dropped,
        // so this method does not itself hold the dashboard's lock while it waits on the
        // application.
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        app = m_app;
    }
    if (app)
        AdviseUndoMoveChange(app->CanUndoMove(), app->CanRedoMove());
}

void CDashboard1::AdviseViewpointBound(CKvoViewpoint* viewpoint)
{
    if (!viewpoint)
        return;
    const CKvoString* description = viewpoint->GetDescription();
    const std::string text = description && description->GetBuf() ? description->GetBuf() : "";
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_controls[kViewpoints].SetLabel(text);
}

void CDashboard1::SetNavigationMode(int mode)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_mode = mode;
    // Modes 0 and 1 both show as Explore and 2 as Examine. Any other mode is stored but leaves the
    // two buttons as they were.
    if (mode == 0 || mode == 1) {
        m_controls[kExplore].SetPressed(true);
        m_controls[kExamine].SetPressed(false);
    } else if (mode == 2) {
        m_controls[kExamine].SetPressed(true);
        m_controls[kExplore].SetPressed(false);
    }
}

int CDashboard1::GetNavigationMode()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_mode;
}

bool CDashboard1::IsTracking()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_tracking;
}

void CDashboard1::LayoutControls(int width, int height)
{
    if (width == 0 || height == 0)
        return;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (int i = 0; i < kDashboardButtons; ++i) {
        const sButtonSpec& b = kButtons[i];
        CKvoDashboardControl& c = m_controls[static_cast<std::size_t>(i)];
        int w = 0, h = 0;
        c.GetBitmapDimensions(&w, &h);
        // Worked through for some rows: Explore is put at its plain offsets (32, 2) and is 24
        // wide, so its right edge is 56. Examine refers to the row before with x offset 2 and y
        // offset 0, which gives 56 + 2 = 58 and the same top, 2. Preferences is centred on
        // Viewpoints, which spans 270 to 350: 270 + 40 - 12 + 7 = 305, and its top is 26 + 1 = 27.
        const int xi = b.xRef < 0 ? i - 1 : b.xRef;
        const int yi = b.yRef < 0 ? i - 1 : b.yRef;
        const sDashboardRect xr = xi >= 0 ? m_controls[static_cast<std::size_t>(xi)].GetBoundingRect() : sDashboardRect{};
        const sDashboardRect yr = yi >= 0 ? m_controls[static_cast<std::size_t>(yi)].GetBoundingRect() : sDashboardRect{};
        int x = b.xOffset, y = b.yOffset;
        switch (b.xRule) {
        case 1:
            // The sign of the offset picks the side: positive lies right of the reference,
            // negative lies left of it with the control's own width taken off, and 0 lines up the
            // left edges. For the info center button: 305 - 8 - 24 = 273. The y rule works alike.
            x = b.xOffset > 0 ? xr.right + b.xOffset : b.xOffset < 0 ? xr.left + b.xOffset - w : xr.left;
            break;
        case 2:
            x = xr.left + xr.Width() / 2 - w / 2 + b.xOffset;
            break;
        case 3:
            x = (width - w) / 2 + b.xOffset;
            break;
        case 5:
            x = width - b.xOffset - w;
            break;
        default:
            break;
        }
        switch (b.yRule) {
        case 1:
            y = b.yOffset > 0 ? yr.bottom + b.yOffset : b.yOffset < 0 ? yr.top + b.yOffset - h : yr.top;
            break;
        case 2:
            y = yr.top + yr.Height() / 2 - h / 2 + b.yOffset;
            break;
        case 3:
            y = (height - h) / 2 + b.yOffset;
            break;
        case 7:
            y = height - b.yOffset - h;
            break;
        default:
            break;
        }
        c.MoveTo(x, y);
        c.SetSize(w, h);
    }
}

int CDashboard1::ControlAt(int x, int y) const
{
    for (int i = 0; i < kDashboardButtons; ++i)
        if (m_controls[static_cast<std::size_t>(i)].Poll(x, y))
            return i;
    return -1;
}

void CDashboard1::SetOver(int index)
{
    if (index == m_over)
        return;
    // The old button's tooltip and highlight go before the new ones come, and the highlight is
    // found through m_over, which is overwritten next. The callers hold m_mutex, so the tooltip
    // sink is called with it locked.
    if (m_tooltip)
        m_tooltip("", 0, 0);
    if (m_over >= 0)
        m_controls[static_cast<std::size_t>(m_over)].SetHighlighted(false);
    m_over = index;
    if (index < 0)
        return;
    CKvoDashboardControl& c = m_controls[static_cast<std::size_t>(index)];
    if (m_tooltip)
        m_tooltip(c.GetTooltip(), c.GetBoundingRect().left + 2, c.GetBoundingRect().bottom + 2);
    if (c.GetState() != eKvoDashboardDisabled)
        c.SetHighlighted(true);
}

void CDashboard1::Hover(int x, int y, bool inside)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Hovering changes nothing while a press is tracked; LButtonUp sets the hovered button again
    // from the release point.
    if (m_tracking)
        return;
    SetOver(inside ? ControlAt(x, y) : -1);
}

void CDashboard1::LButtonDown(int x, int y)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_tracking = true;
    const int index = ControlAt(x, y);
    if (index < 0 || m_controls[static_cast<std::size_t>(index)].GetState() == eKvoDashboardDisabled)
        return;
    CKvoDashboardControl& c = m_controls[static_cast<std::size_t>(index)];
    c.SetHighlighted(false);
    c.SetPressed(true);
    m_pressed = index;
    // Explore and Examine act as a pair: pressing one raises the other at once, though the mode
    // itself changes only after the release. m_mode still holds the old one and is what an
    // abandoned press is restored from.
    if (index == kExplore)
        m_controls[kExamine].SetPressed(false);
    else if (index == kExamine)
        m_controls[kExplore].SetPressed(false);
}

// A mode button is not simply raised but set again from m_mode. If RunCommand changed the mode,
// the new button stays down; if it returned early, for instance without a viewer, the button of
// the former mode comes back.
void CDashboard1::ReleaseAfter(int index)
{
    if (index == kExplore || index == kExamine)
        SetNavigationMode(m_mode);
    else
        m_controls[static_cast<std::size_t>(index)].SetPressed(false);
}

void CDashboard1::LButtonUp(int x, int y)
{
    int command = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        m_tracking = false;
        const int pressed = m_pressed;
        m_pressed = -1;
        if (pressed < 0)
            return;
        const int over = ControlAt(x, y);
        SetOver(over);
        if (over != pressed) {
            // Let go off the button: nothing runs.
            m_controls[static_cast<std::size_t>(pressed)].SetPressed(false);
            // In mode 1 a press on Examine has raised Explore; let go elsewhere, Examine goes up
            // above and this call presses Explore again.
            if (pressed == kExplore || pressed == kExamine)
                SetNavigationMode(m_mode);
            return;
        }
        command = m_controls[static_cast<std::size_t>(pressed)].GetCommand();
    }
    // The command runs without the dashboard's lock: the application's
    // notices come back to it, from this thread or the render thread.
    RunCommand(command, x, y);
    // Releasing waits until the command is done, so a button that opens a menu stays pressed while
    // the menu is tracked.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (int i = 0; i < kDashboardButtons; ++i)
        if (m_controls[static_cast<std::size_t>(i)].GetCommand() == command)
            ReleaseAfter(i);
}

void CDashboard1::LButtonDblClk(int x, int y)
{
    cKelvoApp* app;
    int over;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        over = ControlAt(x, y);
        SetOver(over);
        app = m_app;
    }
    // Index 2 is the Seek button, for which a single click asks seek mode 1. No press is recorded
    // here, so a release that follows without another LButtonDown runs no command.
    if (over == 2 && app && app->GetViewer()) {
        CommandLock lock(app);
        app->GetViewer()->SetSeekMode(3);
    }
}

void CDashboard1::Click(int n)
{
    if (n < 0 || n >= kDashboardButtons)
        return;
    sDashboardRect r;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        r = m_controls[static_cast<std::size_t>(n)].GetBoundingRect();
    }
    // The button goes through the ordinary hit test at its centre: Explore, laid out at 32 to 56
    // by 2 to 26, is clicked at (44, 14). A hidden or disabled button therefore runs nothing.
    const int x = r.left + r.Width() / 2, y = r.top + r.Height() / 2;
    LButtonDown(x, y);
    LButtonUp(x, y);
}

std::vector<CKvoDashboardControl> CDashboard1::GetControls()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_controls;
}

unsigned CDashboard1::Track(sKvoMenu* menu, int x, int y)
{
    if (!menu)
        return 0;
    // The tracker is copied so that it runs without the lock: it may stay up as long as the user
    // looks at the menu, and notices have to get through meanwhile.
    MenuTracker tracker;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        tracker = m_tracker;
    }
    if (!tracker)
        tracker = CKvoContextMenu::GetTracker();
    return tracker ? tracker(*menu, x, y) : 0u;
}

void CDashboard1::TrackViewMenu(int x, int y)
{
    sKvoMenu* menu;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        menu = m_viewMenu;
    }
    if (!menu)
        return;
    {
        // The entries are refreshed under the locks, which end with this block, so they are not
        // held while the menu is open.
        CommandLock lock(m_app);
        CKvoContextMenu::UpdateViewMenu(m_app, menu);
    }
    const unsigned id = Track(menu, x, y);
    if (id < kFirstViewpointId || id > kLastViewpointId)
        return;
    // A disabled entry ("No defined viewpoints") cannot be chosen.
    const sKvoMenu::Item* item = menu->FindId(id);
    if (!item || (item->state & (kKvoMenuGrayed | kKvoMenuDisabled)))
        return;
    // The world may have changed while the menu was open, so it is fetched again and the index
    // checked against its present list. Id 1003 stands for index 3; the ids reach up to index 63.
    CommandLock lock(m_app);
    CKvoWorld* world = lock.World();
    auto* viewpoints = world ? world->GetViewpoints() : nullptr;
    const std::size_t index = id - kFirstViewpointId;
    if (viewpoints && index < viewpoints->size() && (*viewpoints)[index]) {
        CKvoViewpoint* viewpoint = (*viewpoints)[index];
        world->BindToViewpoint(viewpoint);
        viewpoint->Restore();
    }
}

void CDashboard1::TrackHelpMenu(int x, int y)
{
    sKvoMenu* menu;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        menu = m_helpMenu;
    }
    switch (Track(menu, x, y)) {
    case 32783:
        m_app->AboutBox();
        break;
    case 32784:
        m_app->ShowUserGuide();
        break;
    case 32785:
        m_app->ShowConsole();
        break;
    default:
        break;
    }
}

void CDashboard1::RunCommand(int command, int x, int y)
{
    cKelvoApp* app;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        app = m_app;
    }
    if (!app)
        return;
    CKvoViewer* viewer = app->GetViewer();
    switch (command) {
    case eDashExplore:
    case eDashExamine: {
        const int mode = command == eDashExplore ? eNavigationModeFly : eNavigationModeExamine;
        if (!viewer)
            return;
        {
            CommandLock lock(app);
            viewer->SetNavigationMode(static_cast<eNavigationMode>(mode));
        }
        SetNavigationMode(mode);
        break;
    }
    case eDashSeek:
        if (viewer)
            viewer->SetSeekMode(1);
        break;
    case eDashStraighten:
        if (viewer)
            viewer->Straighten();
        break;
    case eDashPreviousLocation:
    case eDashNextLocation: {
        const bool undo = command == eDashPreviousLocation;
        bool canUndo = false, canRedo = false;
        {
            CommandLock lock(app);
            if (undo ? app->CanUndoMove() : app->CanRedoMove()) {
                if (undo)
                    app->UndoMove();
                else
                    app->RedoMove();
            }
            // Asked after the move because it can change both answers; they are carried out of the
            // locked block and applied once it has ended.
            canUndo = app->CanUndoMove();
            canRedo = app->CanRedoMove();
        }
        AdviseUndoMoveChange(canUndo, canRedo);
        break;
    }
    case eDashPreviousViewpoint:
    case eDashNextViewpoint: {
        CommandLock lock(app);
        if (CKvoWorld* world = lock.World()) {
            if (command == eDashNextViewpoint)
                world->NextViewpoint();
            else
                world->PreviousViewpoint();
        }
        break;
    }
    case eDashViewpoints:
        TrackViewMenu(x, y);
        break;
    case eDashInfoCenter:
        app->ShowConsole();
        break;
    case eDashHelp:
        TrackHelpMenu(x, y);
        break;
    default: // Preferences: nothing
        break;
    }
}
