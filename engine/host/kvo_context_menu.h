// The player's right-button menu: menu resource 220 of the engine, tracked
// as a pop-up at a point of the view. The engine keeps the menu's items
// itself; showing it is the host's (its window system draws the menu), so
// the host installs the tracker that shows a menu and answers the chosen
// item's id. The menu translates between item ids and the engine's command
// numbers, and refreshes check marks, enabled states and the viewpoint
// entries before it is shown.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/kvo_allocator.h"
#include "engine/core/kvo_export.h"

class cKelvoApp;

// Item states, as the window system's menus number them.
enum : unsigned { kKvoMenuGrayed = 0x1, kKvoMenuDisabled = 0x2, kKvoMenuChecked = 0x8, kKvoMenuSeparator = 0x800 };

// One menu: its items in order; an item with a sub-menu is a pop-up.
struct KVO_API sKvoMenu {
    struct Item {
        std::string text;
        unsigned id = 0;
        unsigned state = 0;
        std::shared_ptr<sKvoMenu> popup;
    };
    std::vector<Item> items;

    // The item of the id (searching the sub-menus), null when none has it.
    Item* FindId(unsigned id);
    // The menu resource of the number: 220 is the player's context menu
    // (its one pop-up holds the entries); null for any other number.
    static std::unique_ptr<sKvoMenu> LoadEngineMenu(int resource);
};

enum eKvoContextMenuCommand : int {
    eKvoCommandNone = 0,
    eKvoCommandWalk = 1,
    eKvoCommandFly = 2,
    eKvoCommandExamine = 3,
    eKvoCommandSeek = 4,
    eKvoCommandLevel = 5,
    eKvoCommandBack = 6,
    eKvoCommandForward = 7,
    eKvoCommandFirstViewpoint = 8,
    eKvoCommandLastViewpoint = 9,
    eKvoCommandNextViewpoint = 10,
    eKvoCommandPreviousViewpoint = 11,
    eKvoCommandRestoreViewpoint = 12,
    eKvoCommandSlower = 13,
    eKvoCommandSlow = 14,
    eKvoCommandMedium = 15,
    eKvoCommandFast = 16,
    eKvoCommandFaster = 17,
    eKvoCommandInfoCenter = 18,
    eKvoCommandPreferences = 19,
    eKvoCommandUserGuide = 20,
    eKvoCommandAbout = 21,
    // 22 to 85: the viewpoints of the world's list, in order.
    eKvoCommandFirstViewpointEntry = 22,
    eKvoCommandLastViewpointEntry = 85
};

enum eKvoContextMenuPopup : int { eKvoPopupView = 0, eKvoPopupSpeed = 1, eKvoPopupHelp = 2 };

class KVO_API CKvoContextMenu : public CKvoAllocated {
public:
    // Shows the menu at the point of the view's client area and answers the
    // id of the chosen item, 0 when none was chosen. Runs on the host's
    // thread.
    using Tracker = std::function<unsigned(const sKvoMenu& menu, int x, int y)>;

    // The menu is not owned.
    CKvoContextMenu(cKelvoApp* app, sKvoMenu* menu) : m_app(app), m_menu(menu) {}
    virtual ~CKvoContextMenu() = default;

    // 0 without a menu or a tracker.
    virtual eKvoContextMenuCommand TrackMenu(int x, int y);
    // A new menu over the view (9), speed (10) or help (14) pop-up; null
    // for another popup value or a menu without that pop-up.
    virtual CKvoContextMenu* GetSubMenu(eKvoContextMenuPopup popup);

    static unsigned IDFromCommand(int command);
    static eKvoContextMenuCommand CommandFromID(unsigned id);

    // Checks the navigation mode (Walk, Fly or Examine) and enables Back and
    // Forward as far as the camera moves can be undone and redone.
    void UpdateContextMenu();
    // The viewpoint entries after the first six items; callers hold the
    // world lock.
    static void UpdateViewMenu(cKelvoApp* app, sKvoMenu* menu);
    // Checks the entry of the viewer's user speed (Medium for the others).
    static void UpdateSpeedMenu(cKelvoApp* app, sKvoMenu* menu);

    sKvoMenu* GetMenu() const { return m_menu; }
    // The menu as the host's tracker takes it.
    sKvoMenu* GetMenuHandle() const { return m_menu; }

    // The host's tracker, one for the process.
    static void SetTracker(Tracker tracker);
    static Tracker GetTracker();

    static constexpr int kMaxViewpointEntries = 64;

private:
    cKelvoApp* m_app;
    sKvoMenu* m_menu;
};
