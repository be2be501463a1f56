// The engine's application framework: the object that runs one world. It
// holds the numbered options, the device-library platform, the device and
// graphics objects and the texture caches, and runs one frame at a time in
// Simulate. This declaration holds what the render core needs; the player
// application derives from it.
#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "engine/core/kvo_allocator.h"
#include "engine/host/input_layer.h"
#include "engine/render/kvo_graphics.h"
#include "platform/mfc/wintypes.h"

class CKvoDevice;
class CKvoExternalEventSource;
class CKvoExternalResource;
class CKvoFont;
class CKvoLayer;
class CKvoFileManager;
class CKvoNode;
class CKvoObject;
class CKvoPickManager;
class CKvoPlatform;
class CKvoSensor;
class cSoundLayer;
class CKvoTime;
class CKvoViewer;
class CKvoViewpoint;
class CKvoWorld;
class CWnd;
class cSoundLayer;
class cWindow;
struct sKvoCameraChange;
struct sKvoThreadedCallback;

// Option numbers of GetOptions and SetOptions.
enum eKvoOptions : int {
    eKvoOptionCoordinateSwitch = 0,
    eKvoOptionAntialiasing = 1,
    eKvoOptionPrimitiveQuality = 2,
    eKvoOptionMultiTexturing = 3,
    eKvoOptionWireframe = 4,
    eKvoOptionMaxTextureSize = 5,
    eKvoOptionTextureSwitch = 6,
    eKvoOptionTransformSwitch = 7,
    eKvoOptionOctreeSwitch = 8,
    eKvoOptionLightSwitch = 9,
    eKvoOptionFatalErrorBoxes = 10
};

// Receives the characters typed into the view.
class KVO_API iCharacterReceiver {
public:
    virtual ~iCharacterReceiver() = default;
    virtual void ReceiveChar(unsigned character) = 0;
};

// What PostMessageA posts: 0 a link request (window message 1025), 1 a
// threaded callback (handed to PostAppMsgCall at once), 2 and 3 notices to
// the host (1029, and 1030 when a move or resize of the window ended).
enum eAppMessage : int {
    eAppMessageLinkRequest = 0,
    eAppMessageThreadedCallback = 1,
    eAppMessageNotice = 2,
    eAppMessageMoveEnded = 3
};

// The window messages that PostMessageA posts to the host's window.
constexpr unsigned kAppMessageLinkRequest = 1025;
constexpr unsigned kAppMessageNotice = 1029;
constexpr unsigned kAppMessageMoveEnded = 1030;
// The host window's messages of a move or resize of the top-level window.
constexpr unsigned kWindowEnterSizeMove = 561;
constexpr unsigned kWindowExitSizeMove = 562;

// A cursor of the view, named by its resource number: the system's arrow
// (32512) and help cursor (32651), and the engine's sensor and seek
// cursors. The host's view window shows the shape the number stands for.
class KVO_API cCursor {
public:
    constexpr cCursor() = default;
    constexpr explicit cCursor(int id) : m_id(id) {}
    int GetId() const { return m_id; }
    bool operator==(const cCursor& other) const { return m_id == other.m_id; }

private:
    int m_id = 32512;
};

// Mouse button bits of the pressed-button set.
enum eKvoMouseButton : int { eKvoMouseLeft = 1, eKvoMouseMiddle = 2, eKvoMouseRight = 4 };

class KVO_API cApplication : public iKeyboardReceiver, public CKvoAllocated {
public:
    using TextureList = std::vector<CKvoGraphics::Texture*, CKvoAllocator<CKvoGraphics::Texture*>>;
    using SensorList = std::vector<CKvoSensor*, CKvoAllocator<CKvoSensor*>>;
    using FontList = std::vector<CKvoFont*, CKvoAllocator<CKvoFont*>>;

    cApplication(HINSTANCE instance, CWnd* controlWindow);
    virtual ~cApplication();
    cApplication(const cApplication&) = delete;
    cApplication& operator=(const cApplication&) = delete;

    // One frame: the clock is read and the frame skipped when less than
    // 0.01 s passed since the last one; while the running flag is off only
    // DoIdleFrame runs; otherwise the scene is updated twice and DoFrame
    // draws. Without a clock nothing happens.
    virtual void Simulate();
    virtual void UpdateScene();
    virtual void DoFrame(float dt);
    virtual void DoIdleFrame(float dt);
    // 1 / the last frame interval, truncated.
    virtual int GetFrameRate();

    // The running flag: off while the top-level window is moved or resized.
    bool IsRunning() const { return m_running.load(); }
    void SetRunning(bool running) { m_running.store(running); }
    virtual void Pause() { m_running.store(false); }
    virtual void UnPause() { m_running.store(true); }
    virtual bool Paused() { return !m_running.load(); }
    virtual bool PausedForResize() { return m_pausedForResize.load(); }
    // The messages of the host's top-level window that concern the frame:
    // the start of a move or resize (561) stops the frames, its end (562)
    // starts them again and posts notice 1030. The host's window reports
    // them; no hook on other windows is installed. Answers 0.
    virtual int HandleWindowsHook(unsigned message, WPARAM wParam, LPARAM lParam);

    // Posts to the host's window (the main window): see eAppMessage.
    // Nothing is posted when the window has no handle.
    virtual void PostMessageA(eAppMessage message, void* data);
    // Hands a callback to the host to run on its own thread; the base
    // application has no host and drops it.
    virtual void PostAppMsgCall(sKvoThreadedCallback* callback);

    // The cursor the view shows; the view asks for it when the pointer
    // moves over it.
    virtual void SetCursor(cCursor cursor);
    virtual cCursor GetCursor();
    virtual void SetDefaultCursor();
    static const cCursor arrowCursor;
    static const cCursor helpCursor;
    static const cCursor planeSensorCursor;
    static const cCursor sphereSensorCursor;
    static const cCursor touchSensorCursor;
    static const cCursor cylinderSensorCursor;
    static const cCursor seekCursor;

    // The window the application renders into (set through cWindow).
    HWND GetMainWindow() const { return m_mainWindow; }
    void SetMainWindow(HWND window) { m_mainWindow = window; }
    // The wrapper of that window; null once it is gone.
    cWindow* MainWindow() const { return m_mainWindowObject; }
    void SetMainWindow(cWindow* window);

    // Unknown option numbers read as 0 and are ignored when set.
    int GetOptions(int option);
    void SetOptions(int option, int value);

    CKvoDevice* GetDevice() const { return m_device; }
    CKvoGraphics* GetGraphics() const { return m_graphics; }
    CKvoPlatform* GetPlatform() const { return m_platform; }
    // The input layer (owned); null when the device library makes none.
    cInputLayer* GetInput() const { return m_input; }
    virtual void SetInput(cInputLayer* input) { m_input = input; }
    // The sound layer (owned); null without sound. InitSound makes it for
    // the application's window; it makes itself the application's.
    virtual cSoundLayer* GetSound() { return m_sound; }
    virtual void SetSound(cSoundLayer* sound) { m_sound = sound; }
    // The packed ARGB colour each new world starts clearing to; 0 at first.
    virtual void SetBackgroundColor(std::uint32_t argb) { m_backgroundColor = argb; }
    virtual std::uint32_t GetBackgroundColor() { return m_backgroundColor; }
    // The running world's pick manager, or null without a world.
    virtual CKvoPickManager* GetPickManager();
    // "DirectX " and the probed version.
    const char* GetDirectXText() const { return m_directXText; }
    // The top-level window of the control window the application draws in.
    HWND GetTopLevelHWnd() const { return m_topLevelWindow; }
    HINSTANCE GetInstance() const { return m_instance; }
    CWnd* GetControlWindow() const { return m_controlWindow; }

    // The clock that the frame reads its time from (owned); null until the
    // timer is set up.
    virtual CKvoTime* GetClock();
    // Gives the application the clock its frames read (owned), in place of
    // the wall clock that setting up the timer makes; only before that.
    void SetClock(CKvoTime* clock)
    {
        if (!m_clock)
            m_clock = clock;
    }
    // The sensors that the per-frame step polls. Removing takes out every
    // entry of the sensor.
    virtual void AddSensor(CKvoSensor* sensor);
    virtual void RemoveSensor(CKvoSensor* sensor);
    virtual SensorList* GetSensors();
    // Makes the clock (when none is set yet) and starts the frame timing.
    virtual void InitTimer();
    // Polls every listed sensor that the update traversal has reached at
    // least once. The two flags (either may be null) report whether a
    // pointing sensor is engaged and whether a key sensor is active.
    virtual void PollSensors(bool* pointerEngaged, bool* keySensorActive);

    // After the frame, when navigation is on: the viewer takes the mouse
    // unless a pointing sensor is engaged and the keys unless a key sensor
    // is active. The base application has no viewer.
    virtual void PollViewer(bool pointerEngaged, bool keySensorActive);
    // 0 stops PollViewer; default 1.
    virtual void SetNavigation(int navigation) { m_navigation = navigation; }
    int GetNavigation() const { return m_navigation; }

    // Nodes whose queued events HandleEvents delivers: one entry per queued
    // route into the node, without a duplicate test.
    virtual void AddEventReceiver(CKvoNode* node);
    // Takes out one entry of the node (a route into it went away).
    void RemoveEventReceiver(CKvoNode* node);
    // Counts the times the receiver list was emptied for a new world, so
    // that an entry made before cannot be taken out for one made after.
    int GetReceiverGeneration() const { return m_receiverGeneration; }
    // Outside event sources, asked first in each event step; removing takes
    // out every entry of the source.
    virtual void AddExternalEventSource(CKvoExternalEventSource* source);
    virtual void RemoveExternalEventSource(CKvoExternalEventSource* source);
    // Outside resources, released with the world. Removing takes out every
    // entry, and does nothing while FreeExternalResources runs.
    virtual void AddExternalResource(CKvoExternalResource* resource);
    virtual void RemoveExternalResource(CKvoExternalResource* resource);
    // Releases every listed resource and empties the list.
    void FreeExternalResources();
    // The outside event sources deliver first; then the receivers' queued
    // events, pass after pass, until a pass finds none; answers the number of passes that delivered something.
    // Routes break loops: while the receivers' events are delivered, each
    // route passes on at most one event of the cascade (GetEventCascade),
    // so a cycle of routes ends once round with the first values. A cascade
    // that is still running after kMaxEventPasses passes is stopped all the
    // same: its queued events are dropped, with one warning per world.
    virtual int HandleEvents();
    static constexpr int kMaxEventPasses = 100;
    // While HandleEvents delivers the receivers' queued events: a number
    // that is new for each event step; 0 outside that delivery.
    unsigned GetEventCascade() const { return m_eventCascade; }

    // Grabbing objects; none may be added or removed under an exclusive grab.
    int AddGrabObject(CKvoObject* object);
    int FindGrabObject(CKvoObject* object);
    void RemoveGrabObject(CKvoObject* object);
    int SetExclusiveGrab(CKvoObject* object);
    CKvoObject* GetExclusiveGrab() const { return m_exclusiveGrab; }
    void ReleaseExclusiveGrab() { m_exclusiveGrab = nullptr; }

    // The mouse state: the base handlers keep it only.
    virtual void HandleMouseDown(int button, int x, int y);
    virtual void HandleMouseMove(int x, int y);
    virtual void HandleMouseUp(int button, int x, int y);
    // The wheel in notches (positive forward) with Shift and Ctrl; the base
    // application has no viewer to move.
    virtual void HandleWheel(float notches, bool shift, bool ctrl);
    // 0 unless the application has focus and the mouse is captured; then the
    // buttons held at this moment (as the host's window last reported them),
    // or the pressed-button set when none is held.
    virtual int GetMouseDown();
    virtual int MouseX();
    virtual int MouseY();
    virtual bool HasFocus();
    virtual void GetMouseInfo(int* x, int* y, int* buttons);

    void AddCharacterReceiver(iCharacterReceiver* receiver);
    void RemoveCharacterReceiver(iCharacterReceiver* receiver);
    virtual void HandleChar(unsigned character);
    // Device key codes from the keyboard.
    void KeyUp(int code) override;
    void KeyDown(int code) override;

    // Forgets every receiver, grab and sensor: their nodes belong to a world
    // that is going away.
    void ForgetWorldObjects();

    // The head-up layer that each new world draws over the scene (the world
    // takes over the reference); the base application has none.
    virtual CKvoLayer* CreateAppLayer();

    // The running world and its viewer; the base application runs none.
    virtual CKvoWorld* GetWorld();
    virtual CKvoViewer* GetViewer();
    // Navigation notices: the base hands the bound viewpoint to the viewer
    // and keeps nothing else.
    virtual void AdviseNavigationModeChange(int mode);
    virtual void AdviseViewpointBound(CKvoViewpoint* viewpoint);
    virtual void AdviseCameraChange(sKvoCameraChange* change);

    // Keeps a reference on an object made for the world until the
    // application is destroyed, or until the loaders' class symbols are
    // unloaded (nodes made from a PROTO or with a Script's own fields use
    // those symbols, so none may outlive them).
    void AddGlobalObject(CKvoObject* object);
    // The same for an object the calling thread has just made and not yet
    // handed on, so that no other thread can reach it: its count is raised
    // without an atomic operation, which would first wait for every store of
    // the object's construction to reach the cache.
    void AddNewGlobalObject(CKvoObject* object);
    // Room for that many more global objects, taken at once when there is
    // not enough (and then at least twice the room held): a replay that
    // makes a big world's nodes would otherwise copy the list into fresh
    // pages at every doubling.
    void ReserveGlobalObjects(std::size_t more);
    // While set, what this thread gives AddGlobalObject and AddNewGlobalObject
    // goes into the list instead (the objects of one load, kept with its
    // scene, so that they go with the world made of it); answers the list
    // set before.
    using ObjectList = std::vector<CKvoObject*, CKvoAllocator<CKvoObject*>>;
    static ObjectList* SetLoadObjects(ObjectList* list);
    // Releases every global object of this application and empties the list.
    void FreeGlobalObjects();
    std::size_t GetGlobalObjectCount()
    {
        std::lock_guard<std::mutex> guard(m_globalObjectsLock);
        return m_globalObjects.size();
    }
    // Releases the global objects of every application that still exists;
    // CKvoFileLoader::UnloadAllClassSymbols calls it before deleting the
    // symbols, whatever order the host tears down in.
    static void FreeEveryApplicationsGlobalObjects();

    // Warning output and console lines: the base application has neither
    // and drops the text; the player application shows them.
    virtual void Warn(const char* text);
    virtual void WriteToConsole(const char* text);
    virtual void SetStatusText(const char* text);
    // Asks the host to open the URL in the target frame; the base has no host.
    virtual void LinkToUrl(const char* url, const char* target);
    // The queue of URL loads; the base application has none, and url objects
    // then find local files themselves.
    virtual CKvoFileManager* GetFileManager();

    // Asks the device to rebuild its resources at the next frame.
    virtual void ResetDevice();

    virtual void InitSound();

    // The texture caches; each keeps the creation reference of its textures.
    TextureList& GetCachedTextures() { return m_cachedTextures; }
    TextureList& GetCachedCubeTextures() { return m_cachedCubeTextures; }
    // The decoded pictures of texture files, kept for the application's
    // life (one reference each); FreeTextureData releases them all.
    using TextureDataList = std::vector<CKvoTextureData*, CKvoAllocator<CKvoTextureData*>>;
    TextureDataList& GetCachedTextureData() { return m_cachedTextureData; }
    void FreeTextureData();
    // The fonts of the text nodes, shared by every world of the application;
    // the cache keeps one reference on each and releases it when the
    // application ends. Empty at first.
    virtual FontList* GetFontCache();

protected:
    int m_option0 = 1;
    int m_option3 = 1;
    int m_option2 = 1;
    int m_option5 = 512;
    int m_option10 = 0;
    HINSTANCE m_instance;
    HWND m_topLevelWindow = nullptr;
    // Held by reference count.
    CKvoDevice* m_device = nullptr;
    CWnd* m_controlWindow;
    // Owned.
    CKvoGraphics* m_graphics = nullptr;
    TextureList m_cachedTextures;
    TextureList m_cachedCubeTextures;
    TextureDataList m_cachedTextureData;
    FontList m_fontCache;
    // Owned; made by the application's initialisation.
    CKvoPlatform* m_platform = nullptr;
    // Owned.
    CKvoTime* m_clock = nullptr;
    SensorList m_sensors;
    HWND m_mainWindow = nullptr;
    cWindow* m_mainWindowObject = nullptr;
    cInputLayer* m_input = nullptr;
    cSoundLayer* m_sound = nullptr;
    std::uint32_t m_backgroundColor = 0;
    char m_directXText[32] = "DirectX 0.0";
    std::vector<CKvoNode*, CKvoAllocator<CKvoNode*>> m_eventReceivers;
    std::vector<CKvoObject*, CKvoAllocator<CKvoObject*>> m_grabObjects;
    CKvoObject* m_exclusiveGrab = nullptr;
    std::vector<iCharacterReceiver*, CKvoAllocator<iCharacterReceiver*>> m_characterReceivers;
    int m_mouseButtons = 0;
    // The last position the host reported; -1 until it reports one. Atomic,
    // since the host's view may store it without the application lock while
    // a frame reads it.
    std::atomic<int> m_mouseX{-1};
    std::atomic<int> m_mouseY{-1};
    bool m_hasFocus = false;
    bool m_mouseCaptured = false;
    // Written by the host's thread, read by the frame's.
    std::atomic<bool> m_running{true};
    std::atomic<bool> m_pausedForResize{false};
    cCursor m_cursor;
    int m_navigation = 1;
    double m_lastTime = -1.0;
    double m_lastInterval = 0.01;
    // Set when the world already warned of a stopped event cascade.
    bool m_cascadeWarned = false;
    unsigned m_eventCascade = 0;
    unsigned m_cascadeCount = 0;
    int m_receiverGeneration = 0;
    // Count the removals from the sensor and receiver lists, so that a walk
    // over a copy of a list checks membership only after one.
    unsigned m_sensorRemovals = 0;
    unsigned m_receiverRemovals = 0;
    std::vector<CKvoObject*, CKvoAllocator<CKvoObject*>> m_globalObjects;
    // Loads on the network thread and scripts on the render thread add to
    // the list at once.
    std::mutex m_globalObjectsLock;
    std::vector<CKvoExternalEventSource*, CKvoAllocator<CKvoExternalEventSource*>> m_externalEventSources;
    std::vector<CKvoExternalResource*, CKvoAllocator<CKvoExternalResource*>> m_externalResources;
    bool m_freeingExternalResources = false;
    unsigned m_sourceRemovals = 0;

private:
    // Drops every receiver's queued events and warns once per world.
    void stopCascade();
};

// Tells the application which window it renders into: either a window to
// be made, of a size and name, or the host's window by its handle. Each
// makes itself the application's main window.
class KVO_API cWindow {
public:
    cWindow(cApplication* app, int width, int height, const char* name);
    // The screen position of the client origin is unknown (-1, -1) until
    // RectMoved measures it.
    cWindow(cApplication* app, HWND window);
    ~cWindow();
    cWindow(const cWindow&) = delete;
    cWindow& operator=(const cWindow&) = delete;

    cApplication* GetApp() const { return m_app; }
    cApplication* GetApplication() const { return m_app; }
    HWND GetHandle() const { return m_window; }
    // The active flag: set while the window is the application's window.
    int IsActive() const { return m_active; }
    const char* GetName() const { return m_name; }
    // The client size of the window; the stored size while it has no handle
    // or cannot be measured.
    int GetWidth();
    int GetHeight();
    // Measures the screen position of the client origin: 1 (and the new
    // position stored) when it moved since the last measure, else 0.
    int RectMoved();
    int GetScreenX() const { return m_x; }
    int GetScreenY() const { return m_y; }

private:
    cApplication* m_app;
    HWND m_window = nullptr;
    int m_x = -1;
    int m_y = -1;
    int m_width = 0;
    int m_height = 0;
    int m_active = 1;
    char m_name[128] = "";
};
