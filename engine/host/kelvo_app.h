// The player application: the one object through which a host drives the
// engine. It owns the current world, loads the start-up world, runs the
// per-frame render step, keeps the camera-move undo list and forwards
// status, console and navigation notices to the host's CKvoPlugin.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/kvo_critical_section.h"
#include "engine/host/application.h"
#include "engine/host/kvo_camera_change.h"
#include "engine/host/kvo_context_menu.h"
#include "engine/host/kvo_plugin.h"
#include "platform/mfc/geometry.h"

class CKvoAsset;
class CKvoExternalBrowser;
class CKvoFileManager;
class CKvoNetworkThread;
class CKvoPlatform;
class CKvoScene;
class CKvoString;
class CKvoUpdateCheck;
class cRenderThread;
class CKvoViewpoint;
class CKvoWorld;

enum eRightMouseMenuType : int { eRightMouseMenuNone = 0, eRightMouseMenuHelp = 1, eRightMouseMenuFull = 2 };

// Both base classes: the application framework, and the application lock.
// The application lock is always taken before the world lock.
class KVO_API cKelvoApp : public cApplication, public CKvoCriticalSection {
public:
    static constexpr int kBaseUrlCapacity = 2048;
    static constexpr const char* kWarningStatus = "There were warnings; see ZORV console for details";
    // The one call that turns a local world file into a scene: null when it
    // cannot, after writing the reason to the application's console.
    using SceneReader = CKvoScene* (*)(const char* file, const char* baseUrl, cKelvoApp* app);

    cKelvoApp(HINSTANCE instance, CKvoPlugin* plugin, CWnd* parent);
    ~cKelvoApp() override;

    // Loads the device library beside the engine, makes the device for the
    // main window (off screen without one), the graphics object and the
    // clock, and writes the version line to the console. Throws CKvoError
    // naming the device library when it is missing.
    virtual void Init();
    // Stores the start-up URL; requests nothing.
    virtual void SetURL(const char* url);
    // Shows an empty scene and queues the load of the start-up URL.
    virtual void SceneInit();
    // Starts the network thread, which serves the queued loads from then on
    // (before Start, the frame serves them after it has drawn), and the
    // render thread: between Start and Finish, frames run on that thread.
    virtual void Start();
    // Stops the frames for good and ends the render thread, then the network
    // thread; requests still queued are freed and their requesters told.
    virtual void Finish();
    CKvoNetworkThread* GetNetworkThread() { return m_networkThread; }
    // The browser services of outside clients (made with the application).
    CKvoExternalBrowser* GetBrowser() { return m_browser; }
    CKvoFileManager* GetFileManager() override { return m_fileManager; }
    // The daily update check, made with the first world (null before).
    CKvoUpdateCheck* GetUpdateCheck() { return m_updateCheck; }
    void Simulate() override;
    void UpdateScene() override;
    void DoFrame(float dt) override;
    void PollViewer(bool pointerEngaged, bool keySensorActive) override;
    // Deletes the current world and makes one of the scene (an empty scene
    // of version "3.0" for null). Takes over the caller's scene reference.
    virtual void ReplaceWorld(CKvoScene* scene);
    CKvoWorld* GetWorld() override { return m_world; }
    // The viewer of the current world (owned), made with each world.
    CKvoViewer* GetViewer() override { return m_viewer; }
    // How many worlds were made so far: a load that ended without raising it
    // made no world.
    int GetWorldCount();

    void SetStatusText(const char* text) override;
    void WriteToConsole(const char* text) override;
    void PostAppMsgCall(sKvoThreadedCallback* callback) override;
    void Warn(const char* text) override;
    void LinkToUrl(const char* url, const char* target) override;
    virtual void ShowConsole();
    virtual void ShowUserGuide();
    void AdviseNavigationModeChange(int mode) override;
    void AdviseViewpointBound(CKvoViewpoint* viewpoint) override;
    void AdviseCameraChange(sKvoCameraChange* change) override;
    // The wheel: one notch is a delta of 1, forward for positive values.
    // The wheel: the viewer's scroll by the notches, Shift and Ctrl.
    void HandleWheel(float notches, bool shift, bool ctrl) override;
    // The same without Ctrl.
    void HandleMouseWheel(double delta, bool fast);
    // The device's reset under the world lock, when a world runs.
    void ResetDevice() override;

    // Input from the host's view, under the application lock. A press
    // captures the mouse; a right-button release without a move of more
    // than one pixel would open the menus of the menu type.
    void HandleMouseDown(int button, int x, int y) override;
    void HandleMouseMove(int x, int y) override;
    // The view's move: stores the position without the application lock,
    // so that the host's thread never waits for a frame to end while the
    // pointer moves.
    virtual void HandleMouseMove(CPoint point);
    void HandleMouseUp(int button, int x, int y) override;
    int GetMouseDown() override;
    bool HasFocus() override;
    void SetFocus();
    void KillFocus();
    // Device codes 26 and 27 (the two delete keys) reach the character
    // receivers as a backspace.
    void KeyDown(int code) override;
    // A key of the view by its virtual-key code: Space (0x20) and Page Down
    // (0x22) go to the next viewpoint, Page Up (0x21) to the previous one;
    // other keys are left to the keyboard.
    virtual void HandleKey(unsigned virtualKey);
    // Characters typed into the view, under the application lock.
    void HandleChar(unsigned character) override;
    void SetCursor(cCursor cursor) override;
    cCursor GetCursor() override;
    void SetDefaultCursor() override;

    cRenderThread* GetRenderThread();
    // Blocks until the render thread has completed one more frame; returns
    // at once when no render thread runs.
    virtual void WaitForExternalEvents();

    // The right-button menus (null when menu resource 220 is missing) and
    // the command they chose.
    CKvoContextMenu* GetContextMenu() { return m_contextMenu.get(); }
    CKvoContextMenu* GetViewMenu() { return m_viewMenu.get(); }
    CKvoContextMenu* GetSpeedMenu() { return m_speedMenu.get(); }
    CKvoContextMenu* GetHelpMenu() { return m_helpMenu.get(); }
    void DoMenuCommand(eKvoContextMenuCommand command);
    // Shows the about box through the window layer's message box.
    virtual void AboutBox();

    // The head-up layer of stf/qzhud.x3d beside the engine library: the
    // file's first top-level node when it is a layer; null without one.
    CKvoLayer* CreateAppLayer() override;
    // A scene of a file of the engine's folder (relative name); null when
    // the file is missing or holds no world.
    virtual CKvoScene* GetAppScene(const char* name);
    CKvoScene* GetHUDScene() { return GetAppScene("stf/qzhud.x3d"); }
    CKvoScene* GetLoadScreenScene() { return GetAppScene("stf/qzloadscreen.x3d"); }

    // Queues the load of a world address; it replaces the current world
    // when it loads.
    void RequestLoadUrl(const char* url);

    virtual bool GetDisplayOn() { return m_displayOn; }
    virtual void SetDisplayOn(bool on) { m_displayOn = on; }
    void SetLoadScreen(bool on) { m_loadScreen = on; }
    bool GetLoadScreen() const { return m_loadScreen; }
    void SetRightMouseMenuType(eRightMouseMenuType type) { m_rightMenuType = type; }
    eRightMouseMenuType SetRightMouseMenuType() const { return m_rightMenuType; }

    void UndoMove();
    void RedoMove();
    bool CanUndoMove() const { return m_undoPosition > 0; }
    bool CanRedoMove() const { return m_undoPosition < static_cast<int>(m_undo.size()); }
    void AddUndo(const sKvoCameraChange* change);
    void ClearUndo();

    const char* GetBaseUrl() const { return m_baseUrl; }

    // The count of start-up world loads queued or in progress, so that a
    // host knows when a load ended, with or without a world. The file is
    // fetched and parsed where the file manager's requests are served (the
    // network thread once started); the parsed scene replaces the world on
    // the thread that draws, at its next frame.
    int GetPendingLoads();
    // Serves the file manager's queue on the calling thread.
    void ProcessLoadRequests();

    // The reader of world files; the default one opens the file and reports
    // it as not a world until a scene reader is installed.
    static void SetSceneReader(SceneReader reader);
    static SceneReader GetSceneReader();

    // The local file of a URL: "file:" URLs lose their scheme and host part
    // ("file:///path" keeps its leading '/'); other texts are kept.
    static std::string LocalFileOf(const std::string& url);

    // The start-up world's load callbacks.
    static CKvoAsset* urlLoadedCallback(CKvoString* url, CKvoString* localFile, void* app);
    static void urlFailedCallback(CKvoString* url, CKvoString* localFile, void* app);
    static void urlProgressCallback(float fraction, void* app);

private:
    void handleUrlLoaded(const std::string& url, const std::string& file);
    // A scene parsed off the drawing thread replaces the world.
    void takeLoadedScene();
    void replaceWorldLocked(CKvoScene* scene);
    // Queues the load of a world address with the file manager.
    void requestWorld(const std::string& address);
    void startNetworkThread();
    void finishNetworkThread();
protected:
    // The platform library loader Init uses: the device library beside the
    // engine library.
    virtual CKvoPlatform* MakePlatform();

private:
    void makeMenus();
    // Binds the viewpoint of the DEF name in the new world (nothing for an
    // empty name or a node that is no viewpoint).
    void bindViewpointAnchor(const std::string& name);
    // The render thread's pace: 16 ms between frames with the focus, 33 ms
    // without.
    void setRenderPace(bool focus);
    // The right-button release that did not move: the menus of the type.
    void openRightButtonMenu(int x, int y);

    cRenderThread* m_renderThread = nullptr;
    bool m_frameWaited = false;
    std::unique_ptr<sKvoMenu> m_menuResource;
    std::unique_ptr<CKvoContextMenu> m_contextMenu;
    std::unique_ptr<CKvoContextMenu> m_viewMenu;
    std::unique_ptr<CKvoContextMenu> m_speedMenu;
    std::unique_ptr<CKvoContextMenu> m_helpMenu;

    CKvoWorld* m_world = nullptr;
    CKvoExternalBrowser* m_browser = nullptr;
    CKvoViewer* m_viewer = nullptr;
    CKvoPlugin* m_plugin;
    char m_baseUrl[kBaseUrlCapacity] = {};
    std::vector<std::string> m_urls;
    bool m_displayOn = false;
    bool m_loadScreen = true;
    eRightMouseMenuType m_rightMenuType = eRightMouseMenuFull;
    std::vector<sKvoCameraChange> m_undo;
    int m_undoPosition = 0;
    CKvoCriticalSection m_queueLock;
    int m_pendingLoads = 0;
    // Parsed, waiting for the next frame; guarded by m_queueLock.
    CKvoScene* m_loadedScene = nullptr;
    // The viewpoint anchor ("#name") of the address that made it.
    std::string m_loadedAnchor;
    // The anchor of the address requested last.
    std::string m_requestedAnchor;
    CKvoFileManager* m_fileManager = nullptr;
    CKvoNetworkThread* m_networkThread = nullptr;
    CKvoUpdateCheck* m_updateCheck = nullptr;
    int m_worldCount = 0;
    int m_mouseDownX = -1;
    int m_mouseDownY = -1;
};
