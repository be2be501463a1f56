/*
 * Builds the player's context menu as a plain tree of items, brings its check marks and greyed
 * entries in line with the application, and turns the user's choice into a command. One
 * process-wide tracker function shows the menu and returns the chosen item's id; TrackMenu looks
 * that id up in the tree before translating it, so what was set by the update functions also
 * decides what can be chosen. The update functions and GetSubMenu find items by position, so they
 * depend on the order in which LoadEngineMenu lists them.
 */
#include "engine/host/kvo_context_menu.h"

#include <cstdio>
#include <mutex>

#include "engine/core/kvo_string.h"
#include "engine/core/kvo_world.h"
#include "engine/host/kelvo_app.h"
#include "engine/host/kvo_viewer.h"
#include "engine/nodes/kvo_viewpoint.h"

namespace {

struct TrackerSlot {
    std::mutex mutex;
    CKvoContextMenu::Tracker tracker;
};

// Made on first use, so a tracker can be set even while other static objects are still being
// constructed.
TrackerSlot& TheTracker()
{
    static TrackerSlot slot;
    return slot;
}

// The ids of commands 1 to 21 (0 for a command without an item).
constexpr unsigned kCommandIds[22] = {0,     32778, 32779, 32781, 32791, 32792, 32793, 32794, 32802, 32803, 32788,
                                      32789, 32790, 32795, 32796, 32797, 32798, 32799, 32800, 32801, 32784, 32783};
constexpr unsigned kFirstViewpointId = 1000;

sKvoMenu::Item Entry(const char* text, unsigned id)
{
    sKvoMenu::Item item;
    item.text = text;
    item.id = id;
    return item;
}

sKvoMenu::Item Separator()
{
    sKvoMenu::Item item;
    item.state = kKvoMenuSeparator;
    return item;
}

// The submenu is held by a shared pointer, so the copies of an item made while the lists are built
// all refer to the same submenu.
sKvoMenu::Item Popup(const char* text, std::vector<sKvoMenu::Item> items)
{
    sKvoMenu::Item item;
    item.text = text;
    item.popup = std::make_shared<sKvoMenu>();
    item.popup->items = std::move(items);
    return item;
}

void SetChecked(sKvoMenu::Item& item, bool checked)
{
    item.state = checked ? (item.state | kKvoMenuChecked) : (item.state & ~kKvoMenuChecked);
}

// Both bits change together and the others, such as the check mark, are kept. TrackMenu refuses an
// item that has either bit.
void SetEnabled(sKvoMenu::Item& item, bool enabled)
{
    item.state = enabled ? (item.state & ~(kKvoMenuGrayed | kKvoMenuDisabled))
                         : (item.state | kKvoMenuGrayed | kKvoMenuDisabled);
}

} // namespace

// Depth first, returning the first match. An item with a popup is searched but never matched by
// its own id, and separators are skipped.
sKvoMenu::Item* sKvoMenu::FindId(unsigned id)
{
    for (Item& item : items) {
        if (item.popup) {
            if (Item* found = item.popup->FindId(id))
                return found;
        } else if (item.id == id && !(item.state & kKvoMenuSeparator)) {
            return &item;
        }
    }
    return nullptr;
}

// The result is a bar whose single item is the "Context" popup; the positions used elsewhere count
// within that popup. Adding or moving an entry there means changing GetSubMenu and the update
// functions too.
std::unique_ptr<sKvoMenu> sKvoMenu::LoadEngineMenu(int resource)
{
    if (resource != 220)
        return nullptr;
    auto bar = std::make_unique<sKvoMenu>();
    bar->items.push_back(Popup(
        "Context", {Entry("&Walk\tCtrl-W", 32778), Entry("&Fly\tCtrl-F", 32779), Entry("&Examine\tCtrl-E", 32781),
                    Separator(), Entry("See&k\tCtrl-K", 32791), Entry("&Level\tCtrl-L", 32792),
                    Entry("&Back\tCtrl-B", 32793), Entry("&Forward\tCtrl-O", 32794), Separator(),
                    Popup("&Views", {Entry("&First\tHome", 32802), Entry("&Last\tEnd", 32803),
                                     Entry("&Next\tPageDn", 32788), Entry("&Previous\tPageUp", 32789),
                                     Entry("&Restore\tCtrl-R", 32790), Separator()}),
                    Popup("&Speed", {Entry("&Slower\tCtrl-1", 32795), Entry("S&low\tCtrl-2", 32796),
                                     Entry("&Medium\tCtrl-3", 32797), Entry("&Fast\tCtrl-4", 32798),
                                     Entry("F&aster\tCtrl-5", 32799)}),
                    Separator(), Entry("&Info Center\tCtrl-I", 32800), Entry("P&references\tCtrl-R", 32801),
                    Popup("&Help", {Entry("&User Guide", 32784), Entry("&About Zorv Player", 32783)})}));
    return bar;
}

void CKvoContextMenu::SetTracker(Tracker tracker)
{
    TrackerSlot& slot = TheTracker();
    std::lock_guard<std::mutex> lock(slot.mutex);
    slot.tracker = std::move(tracker);
}

CKvoContextMenu::Tracker CKvoContextMenu::GetTracker()
{
    TrackerSlot& slot = TheTracker();
    std::lock_guard<std::mutex> lock(slot.mutex);
    return slot.tracker;
}

eKvoContextMenuCommand CKvoContextMenu::TrackMenu(int x, int y)
{
    if (!m_menu)
        return eKvoCommandNone;
    Tracker tracker;
    {
        // The tracker is copied under the lock and called after it is released: the mutex is not
        // recursive, so a tracker that called SetTracker would otherwise deadlock, and an open
        // menu would block other threads.
        TrackerSlot& slot = TheTracker();
        std::lock_guard<std::mutex> lock(slot.mutex);
        tracker = slot.tracker;
    }
    if (!tracker)
        return eKvoCommandNone;
    const unsigned id = tracker(*m_menu, x, y);
    // An item that cannot be chosen (a disabled one, or none of this menu)
    // chooses nothing.
    const sKvoMenu::Item* item = id ? m_menu->FindId(id) : nullptr;
    if (!item || (item->state & (kKvoMenuGrayed | kKvoMenuDisabled)))
        return eKvoCommandNone;
    return CommandFromID(id);
}

// Positions count separators: Walk is 0, Views 9, Speed 10 and Help 14. Each call makes a new
// wrapper around a popup that the parent's item still holds, so the parent menu must outlive its
// use.
CKvoContextMenu* CKvoContextMenu::GetSubMenu(eKvoContextMenuPopup popup)
{
    int position = -1;
    switch (popup) {
    case eKvoPopupView:
        position = 9;
        break;
    case eKvoPopupSpeed:
        position = 10;
        break;
    case eKvoPopupHelp:
        position = 14;
        break;
    default:
        return nullptr;
    }
    if (!m_menu || position >= static_cast<int>(m_menu->items.size()) ||
        !m_menu->items[static_cast<std::size_t>(position)].popup)
        return nullptr;
    return new CKvoContextMenu(m_app, m_menu->items[static_cast<std::size_t>(position)].popup.get());
}

unsigned CKvoContextMenu::IDFromCommand(int command)
{
    if (command >= 1 && command <= eKvoCommandAbout)
        return kCommandIds[command];
    // Viewpoint commands follow the 21 fixed ones: command 22 gives id 1000, command 25 gives
    // 1003.
    if (command >= eKvoCommandFirstViewpointEntry && command <= eKvoCommandLastViewpointEntry)
        return static_cast<unsigned>(command) + 978u;
    return 0;
}

// The inverse of IDFromCommand; an id outside both ranges gives eKvoCommandNone.
eKvoContextMenuCommand CKvoContextMenu::CommandFromID(unsigned id)
{
    if (id >= kFirstViewpointId && id < kFirstViewpointId + kMaxViewpointEntries)
        return static_cast<eKvoContextMenuCommand>(id - 978u);
    for (int command = 1; command <= eKvoCommandAbout; ++command)
        if (kCommandIds[command] == id)
            return static_cast<eKvoContextMenuCommand>(command);
    return eKvoCommandNone;
}

void CKvoContextMenu::UpdateContextMenu()
{
    if (!m_menu || m_menu->items.size() < 8 || !m_app)
        return;
    CKvoViewer* viewer = m_app->GetViewer();
    // Without a viewer the mode is -1, which matches none of the three items and clears their
    // marks.
    const int mode = viewer ? static_cast<int>(viewer->GetNavigationMode()) : -1;
    for (int i = 0; i < 3; ++i)
        SetChecked(m_menu->items[static_cast<std::size_t>(i)], mode == i);
    // Items 6 and 7 are Back and Forward, hence the minimum of eight items above.
    SetEnabled(m_menu->items[6], m_app->CanUndoMove());
    SetEnabled(m_menu->items[7], m_app->CanRedoMove());
}

void CKvoContextMenu::UpdateViewMenu(cKelvoApp* app, sKvoMenu* menu)
{
    CKvoWorld* world = app ? app->GetWorld() : nullptr;
    if (!world || !menu)
        return;
    // The first six entries, First to the separator, are fixed. Cutting back to them removes the
    // viewpoints of the previous update, which would otherwise pile up.
    if (menu->items.size() > 6)
        menu->items.resize(6);
    auto* viewpoints = world->GetViewpoints();
    CKvoViewpoint* bound = world->GetViewpoint();
    const int count = viewpoints ? static_cast<int>(viewpoints->size()) : 0;
    // The limit keeps ids within the range CommandFromID accepts. The id carries the index in the
    // world's list, so a null viewpoint still takes an entry, with a numbered label and no mark.
    for (int i = 0; i < count && i < kMaxViewpointEntries; ++i) {
        CKvoViewpoint* viewpoint = (*viewpoints)[static_cast<std::size_t>(i)];
        const CKvoString* description = viewpoint ? viewpoint->GetDescription() : nullptr;
        std::string text = description && description->GetBuf() ? description->GetBuf() : "";
        if (text.empty()) {
            char label[32];
            std::snprintf(label, sizeof label, "Viewpoint %d", i);
            text = label;
        }
        sKvoMenu::Item item = Entry(text.c_str(), kFirstViewpointId + static_cast<unsigned>(i));
        SetChecked(item, viewpoint && viewpoint == bound);
        menu->items.push_back(item);
    }
    if (count == 0) {
        // This placeholder shares its id with the first viewpoint, so it must stay disabled for
        // TrackMenu to reject it.
        sKvoMenu::Item item = Entry("No defined viewpoints", kFirstViewpointId);
        SetEnabled(item, false);
        menu->items.push_back(item);
    }
}

void CKvoContextMenu::UpdateSpeedMenu(cKelvoApp* app, sKvoMenu* menu)
{
    if (!app || !menu || menu->items.size() < 5)
        return;
    CKvoViewer* viewer = app->GetViewer();
    const int speed = viewer ? static_cast<int>(viewer->GetUserSpeed()) : 2;
    // Speed values are not item positions: 5 marks item 4, and values without a case, or a missing
    // viewer, mark item 2, Medium.
    int checked = 2;
    switch (speed) {
    case 0:
        checked = 0;
        break;
    case 1:
        checked = 1;
        break;
    case 3:
        checked = 3;
        break;
    case 5:
        checked = 4;
        break;
    default:
        break;
    }
    for (int i = 0; i < 5; ++i)
        SetChecked(menu->items[static_cast<std::size_t>(i)], i == checked);
}
