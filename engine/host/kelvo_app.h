// The player application: the one object through which a host drives the
// engine. It owns the current world, loads the start-up world, runs the
// per-frame render step, keeps the camera-move undo list and forwards
// status, console and navigation notices to the host's CKvoPlugin.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "engine/core/kvo_critical_section.h"
#include "engine/host/application.h"
#include "engine/host/kvo_camera_change.h"
#include "engine/host/kvo_plugin.h"

class CKvoAsset;
class CKvoFileManager;
class CKvoNetworkThread;
class CKvoScene;
class CKvoString;
class CKvoUpdateCheck;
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
    // (before Start, the frame serves them after it has drawn).
    virtual void Start();
    // Stops the network thread; requests still queued are freed and their
    // requesters told.
    virtual void Finish();
    CKvoNetworkThread* GetNetworkThread() { return m_networkThread; }
    CKvoFileManager* GetFileManager() override { return m_fileManager; }
    // The daily update check, made with the first world (null before).
    CKvoUpdateCheck* GetUpdateCheck() { return m_updateCheck; }
    void Simulate() override;
    void UpdateScene() override;
    void DoFrame(float dt) override;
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
    void HandleMouseWheel(double delta, bool fast);

    // Input from the host's view, under the application lock. A press
    // captures the mouse; a right-button release without a move of more
    // than one pixel would open the menus of the menu type.
    void HandleMouseDown(int button, int x, int y) override;
    void HandleMouseMove(int x, int y) override;
    void HandleMouseUp(int button, int x, int y) override;
    int GetMouseDown() override;
    bool HasFocus() override;
    void SetFocus();
    void KillFocus();
    // Device codes 26 and 27 (the two delete keys) reach the character
    // receivers as a backspace.
    void KeyDown(int code) override;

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

    CKvoWorld* m_world = nullptr;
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
    CKvoFileManager* m_fileManager = nullptr;
    CKvoNetworkThread* m_networkThread = nullptr;
    CKvoUpdateCheck* m_updateCheck = nullptr;
    int m_worldCount = 0;
    int m_mouseDownX = -1;
    int m_mouseDownY = -1;
};
