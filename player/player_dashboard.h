// The dashboard: the strip of navigation buttons beside the view. It keeps
// the buttons' places, looks and states, tracks presses and runs their
// commands on the application; the player's window paints it and hands it
// the mouse, and the player's callback object forwards the application's
// notices to it. It draws nothing itself and needs no window system.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

class cKelvoApp;
class CKvoViewpoint;
struct sKvoMenu;

enum eKvoDashboardControlState : int { eKvoDashboardNormal = 0, eKvoDashboardDisabled = 1 };
enum eKvoDashboardControlJustify : int { eKvoJustifyLeft = 0, eKvoJustifyCentre = 1 };

// The dashboard's bitmaps: the background and the buttons' strips of four
// frames (disabled, normal, highlighted, pressed), drawn by the player.
enum : int { kDashboardBackground = 239 };
// The size of a bitmap (a whole strip for a button); false for an unknown id.
bool DashboardBitmapSize(int bitmap, int* width, int* height);

struct sDashboardRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

class CKvoDashboardControl {
public:
    CKvoDashboardControl(int bitmap, int command, int x, int y, eKvoDashboardControlState state,
                         const std::string& tooltip);

    // Visible and the point inside the rectangle.
    bool Poll(int x, int y) const;
    void SetState(eKvoDashboardControlState state) { m_state = state; }
    void SetPressed(bool pressed) { m_pressed = pressed; }
    void SetHighlighted(bool highlighted) { m_highlighted = highlighted; }
    void Show() { m_visible = true; }
    void Hide() { m_visible = false; }
    void SetJustify(eKvoDashboardControlJustify justify) { m_justify = justify; }
    void SetLabel(const std::string& label) { m_label = label; }
    void MoveTo(int x, int y);
    // Keeps the top-left corner.
    void SetSize(int width, int height);

    const sDashboardRect& GetBoundingRect() const { return m_rect; }
    // The width of one frame and the strip's height.
    void GetBitmapDimensions(int* width, int* height) const
    {
        *width = m_frameWidth;
        *height = m_frameHeight;
    }
    bool GetPressed() const { return m_pressed; }
    bool GetHighlighted() const { return m_highlighted; }
    bool IsVisible() const { return m_visible; }
    const std::string& GetTooltip() const { return m_tooltip; }
    eKvoDashboardControlJustify GetJustify() const { return m_justify; }
    eKvoDashboardControlState GetState() const { return m_state; }
    const std::string& GetLabel() const { return m_label; }
    int GetCommand() const { return m_command; }
    int GetBitmap() const { return m_bitmap; }
    // The frame of the strip that shows the control's look: 0 disabled,
    // 1 normal, 2 highlighted, 3 pressed.
    int GetFrame() const;

private:
    int m_bitmap;
    int m_command;
    sDashboardRect m_rect;
    int m_frameWidth = 0, m_frameHeight = 0;
    eKvoDashboardControlState m_state;
    bool m_visible = true;
    bool m_pressed = false;
    bool m_highlighted = false;
    std::string m_tooltip;
    std::string m_label;
    eKvoDashboardControlJustify m_justify = eKvoJustifyLeft;
};

constexpr int kDashboardButtons = 12;

class CDashboard1 {
public:
    // Shows a menu at a point of the dashboard and answers the chosen id (0
    // for none).
    using MenuTracker = std::function<unsigned(const sKvoMenu& menu, int x, int y)>;
    // Where the tooltip shows: its text at the point (dashboard client
    // coordinates); an empty text cancels it.
    using TooltipSink = std::function<void(const std::string& text, int x, int y)>;

    CDashboard1();

    void SetApplication(cKelvoApp* app);
    void SetViewMenu(sKvoMenu* menu);
    void SetHelpMenu(sKvoMenu* menu);
    // Unset: the menus are shown by the context menu's tracker.
    void SetMenuTracker(MenuTracker tracker);
    void SetTooltipSink(TooltipSink sink);

    // The application's notices; any thread.
    void AdviseNavigationModeChange(int mode) { SetNavigationMode(mode); }
    void AdviseUndoMoveChange(bool canUndo, bool canRedo);
    void AdviseCameraChange();
    void AdviseViewpointBound(CKvoViewpoint* viewpoint);
    void SetNavigationMode(int mode);

    // On every size change with a non-zero size.
    void LayoutControls(int width, int height);
    // The hover poll (every 100 ms): the cursor at (x, y), inside says
    // whether it is over the dashboard's client area.
    void Hover(int x, int y, bool inside);
    void LButtonDown(int x, int y);
    void LButtonUp(int x, int y);
    void LButtonDblClk(int x, int y);
    // A click at the centre of button n.
    void Click(int n);

    // What the host paints, copied under the dashboard's lock.
    std::vector<CKvoDashboardControl> GetControls();
    void GetBackgroundSize(int* width, int* height) const
    {
        *width = m_backgroundWidth;
        *height = m_backgroundHeight;
    }
    int GetNavigationMode();
    bool IsTracking();

private:
    int ControlAt(int x, int y) const;
    void SetOver(int index);
    void ReleaseAfter(int index);
    void RunCommand(int command, int x, int y);
    void TrackViewMenu(int x, int y);
    void TrackHelpMenu(int x, int y);
    unsigned Track(sKvoMenu* menu, int x, int y);

    // Recursive: the application's notices come back while a command runs
    // on the same thread.
    std::recursive_mutex m_mutex;
    std::vector<CKvoDashboardControl> m_controls;
    int m_backgroundWidth = 0, m_backgroundHeight = 0;
    int m_over = -1;
    int m_pressed = -1;
    bool m_tracking = false;
    int m_mode = 1;
    cKelvoApp* m_app = nullptr;
    sKvoMenu* m_viewMenu = nullptr;
    sKvoMenu* m_helpMenu = nullptr;
    MenuTracker m_tracker;
    TooltipSink m_tooltip;
};
