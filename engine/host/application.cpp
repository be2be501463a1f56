/*
 * Runs the per-frame step of one world and keeps the lists and caches that step works on: sensors,
 * event receivers, outside sources, grabs, input state and shared objects. Once InitTimer or
 * SetClock has supplied a clock, Simulate polls sensors, delivers events and updates the scene,
 * then draws and polls the viewer through virtual methods that are empty here for a derived
 * application to fill. The walks over sensors, sources and receivers pair a copy of the list with
 * a removal counter, so that callbacks may change the lists. Teardown runs in a fixed order, nodes
 * before sound and textures before the device.
 */
#include "engine/host/application.h"
#include "engine/render/kvo_sound_layer.h"

#include "engine/render/kvo_texture_data.h"
#include "engine/host/kvo_threaded_callback.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <vector>

#include "engine/behaviour/kvo_keyboard_sensors.h"
#include "engine/behaviour/kvo_pick_sensors.h"
#include "engine/behaviour/kvo_time.h"
#include "engine/core/kvo_object.h"
#include "engine/core/kvo_world.h"
#include "engine/core/kvo_sensor.h"

#include "engine/host/input_layer.h"
#include "engine/host/kvo_external_sources.h"
#include "engine/host/kvo_host_input.h"
#include "engine/host/kvo_viewer.h"
#include "engine/host/kvo_platform.h"
#include "engine/nodes/kvo_node.h"
#include "engine/render/kvo_device.h"
#include "engine/render/kvo_font.h"
#include "platform/win/window_geometry.h"
#include "platform/win/window_messages.h"

namespace {

// Process-wide switches of the texture, transform, octree and light modules
// (options 6 to 9): stored and answered only.
int g_moduleSwitches[4] = {1, 0, 0, 0};

// The applications that exist, so that unloading the class symbols can first
// release the nodes they keep. Guarded by LiveApplicationsLock.
std::vector<cApplication*>& LiveApplications()
{
    // Built on first use, which is inside an application's constructor. The list is therefore
    // complete before even a static application is, and is destroyed after it, so the destructor
    // can still take its entry out.
    static std::vector<cApplication*> live;
    return live;
}

std::mutex& LiveApplicationsLock()
{
    // A function-local static for the same reason as the list it guards: it has to outlive each
    // application that locks it while being destroyed.
    static std::mutex lock;
    return lock;
}

} // namespace

cApplication::cApplication(HINSTANCE instance, CWnd* controlWindow)
    : m_instance(instance), m_controlWindow(controlWindow)
{
    std::lock_guard<std::mutex> guard(LiveApplicationsLock());
    LiveApplications().push_back(this);
}

CKvoWorld* cApplication::GetWorld()
{
    return nullptr;
}

CKvoLayer* cApplication::CreateAppLayer()
{
    return nullptr;
}

CKvoViewer* cApplication::GetViewer()
{
    return nullptr;
}

void cApplication::AdviseNavigationModeChange(int) {}

void cApplication::AdviseViewpointBound(CKvoViewpoint* viewpoint)
{
    if (CKvoViewer* viewer = GetViewer())
        viewer->AdviseViewpointBound(viewpoint);
}

void cApplication::AdviseCameraChange(sKvoCameraChange*) {}

namespace {
thread_local cApplication::ObjectList* t_loadObjects = nullptr;
} // namespace

// Diverts the calling thread's new objects and answers the previous list, which the caller passes
// back when its load ends, so loads can nest. Null sends objects to the application's shared list
// again. The pointer is per thread, so other threads are not affected.
cApplication::ObjectList* cApplication::SetLoadObjects(ObjectList* list)
{
    ObjectList* outer = t_loadObjects;
    t_loadObjects = list;
    return outer;
}

void cApplication::AddGlobalObject(CKvoObject* object)
{
    if (!object)
        return;
    // The reference is taken before the object enters either list, so no list ever holds an object
    // without its own count. There is no duplicate test: an object added twice holds two
    // references and is released twice.
    object->Ref();
    if (t_loadObjects) {
        // No lock is needed here, since the diverted list belongs to the load running on this
        // thread. Whoever set that list also releases these references; FreeGlobalObjects does not
        // see them.
        t_loadObjects->push_back(object);
        return;
    }
    std::lock_guard<std::mutex> guard(m_globalObjectsLock);
    m_globalObjects.push_back(object);
}

void cApplication::AddNewGlobalObject(CKvoObject* object)
{
    if (!object)
        return;
    // Allowed only while no other thread can reach the object. For an object already handed on,
    // use AddGlobalObject, because a plain increment could lose a count made at the same moment.
    object->RefUnshared();
    if (t_loadObjects) {
        t_loadObjects->push_back(object);
        return;
    }
    std::lock_guard<std::mutex> guard(m_globalObjectsLock);
    m_globalObjects.push_back(object);
}

void cApplication::ReserveGlobalObjects(std::size_t more)
{
    ObjectList& list = t_loadObjects ? *t_loadObjects : m_globalObjects;
    // The lock starts open and is taken only for the shared list. It must be held before the size
    // and capacity are read, since another thread may be appending.
    std::unique_lock<std::mutex> guard(m_globalObjectsLock, std::defer_lock);
    if (!t_loadObjects)
        guard.lock();
    const std::size_t size = list.size();
    // With 90 entries in room for 100 and 50 more wanted, the 10 free places are too few, so
    // max(140, 200) = 200 are reserved. With 300 more wanted it is max(390, 200) = 390. Doubling
    // at least keeps repeated small requests from copying the list each time.
    if (list.capacity() - size < more)
        list.reserve(std::max(size + more, 2 * list.capacity()));
}

void cApplication::FreeGlobalObjects()
{
    // Taken out first: a node that goes may reach back into the application.
    std::vector<CKvoObject*, CKvoAllocator<CKvoObject*>> objects;
    {
        std::lock_guard<std::mutex> guard(m_globalObjectsLock);
        // The swap is all that happens under the lock. The mutex is not recursive, so releasing
        // objects while holding it would deadlock if one of them added a global object. Anything
        // added during the release lands in the emptied member list and waits for the next call.
        objects.swap(m_globalObjects);
    }
    for (CKvoObject* object : objects)
        object->UnRef();
}

void cApplication::FreeEveryApplicationsGlobalObjects()
{
    std::vector<cApplication*> live;
    {
        std::lock_guard<std::mutex> guard(LiveApplicationsLock());
        // Only the copying is done under the lock, so that objects released below can run code
        // that itself needs the list of applications.
        live = LiveApplications();
    }
    for (cApplication* app : live)
        app->FreeGlobalObjects();
}

cApplication::~cApplication()
{
    {
        std::lock_guard<std::mutex> guard(LiveApplicationsLock());
        // Leaves the list first, so that FreeEveryApplicationsGlobalObjects cannot pick up an
        // application that is already half torn down.
        std::erase(LiveApplications(), this);
    }
    delete m_input;
    m_input = nullptr;
    // Virtual calls that a departing node makes on the application reach the base versions by now,
    // since the derived part is already destroyed. GetWorld and GetViewer then answer null.
    FreeGlobalObjects();
    // After the nodes, whose sounds play through it.
    delete m_sound;
    m_sound = nullptr;
    // Gives back the one reference the cache holds on each texture; a texture still referenced
    // elsewhere lives on. Empty slots are allowed and skipped.
    for (CKvoGraphics::Texture* t : m_cachedTextures)
        if (t)
            t->UnRef();
    m_cachedTextures.clear();
    for (CKvoGraphics::Texture* t : m_cachedCubeTextures)
        if (t)
            t->UnRef();
    m_cachedCubeTextures.clear();
    FreeTextureData();
    for (CKvoFont* font : m_fontCache)
        if (font)
            font->UnRef();
    m_fontCache.clear();
    if (m_device) {
        // The device is counted, not owned outright, so this drops only the application's share.
        // The graphics object and the platform are owned and deleted after it.
        m_device->UnRef();
        m_device = nullptr;
    }
    delete m_graphics;
    m_graphics = nullptr;
    delete m_platform;
    m_platform = nullptr;
    delete m_clock;
    m_clock = nullptr;
}

CKvoTime* cApplication::GetClock()
{
    return m_clock;
}

void cApplication::AddSensor(CKvoSensor* sensor)
{
    m_sensors.push_back(sensor);
}

void cApplication::RemoveSensor(CKvoSensor* sensor)
{
    std::erase(m_sensors, sensor);
    // Counted even when the sensor was not listed. That costs a running walk some needless
    // membership searches but can never make it miss a removal.
    ++m_sensorRemovals;
}

cApplication::SensorList* cApplication::GetSensors()
{
    return &m_sensors;
}

// Keeps a clock given earlier through SetClock. Calling it again only restarts the timing. The
// last time of -1 lets the first frame through: with a clock that reads 0.0, the interval comes
// out as 1.0 s, well over the 0.01 s threshold.
void cApplication::InitTimer()
{
    if (!m_clock)
        m_clock = new CKvoTime;
    m_lastTime = -1.0;
    m_lastInterval = 0.01;
}

// Both flags are cleared on entry, so they describe this call alone. Since Simulate passes the
// same two variables in both passes, PollViewer sees the state after the second.
void cApplication::PollSensors(bool* pointerEngaged, bool* keySensorActive)
{
    if (pointerEngaged)
        *pointerEngaged = false;
    if (keySensorActive)
        *keySensorActive = false;
    // A copy is walked: a poll may enable or disable sensors. A sensor taken
    // out of the list meanwhile is not polled again in this walk.
    const SensorList sensors = m_sensors;
    const unsigned removals = m_sensorRemovals;
    for (CKvoSensor* sensor : sensors) {
        // The membership search runs only after some removal since the walk began, so the usual
        // frame pays nothing for it. It must come before the first call on the sensor, which may
        // no longer exist once it has left the list.
        if (removals != m_sensorRemovals && std::find(m_sensors.begin(), m_sensors.end(), sensor) == m_sensors.end())
            continue;
        if (sensor->GetInstanceCount() <= 0)
            continue;
        sensor->Poll();
        // The viewer leaves the pointer to a sensor that is over or active,
        // and the keys to an active key sensor.
        if (KvoIsNodeOf(sensor, CKvoPickSensor::GetClassData())) {
            auto* pick = static_cast<CKvoPickSensor*>(sensor);
            if (pointerEngaged && (pick->GetIsOver() || pick->GetIsActive()))
                *pointerEngaged = true;
        } else if (KvoIsNodeOf(sensor, CKvoKeyboardSensor::GetClassData())) {
            if (keySensorActive && static_cast<CKvoKeyboardSensor*>(sensor)->GetIsActive())
                *keySensorActive = true;
        }
    }
}

void cApplication::Simulate()
{
    if (!m_clock)
        return;
    const double now = m_clock->Update();
    const double dt = now - m_lastTime;
    // The last time is left alone when a call is skipped, so short intervals add up. Calls 0.004 s
    // apart are skipped at 0.004 and 0.008, and the third runs a frame with dt = 0.012.
    if (dt < 0.01)
        return;
    // Recorded before the running test, so idle frames count as well. When the application
    // resumes, the first real frame gets the time since the last idle frame, not the length of the
    // whole pause.
    m_lastTime = now;
    m_lastInterval = dt;
    if (!m_running) {
        DoIdleFrame(static_cast<float>(dt));
        return;
    }
    // Devices are read once per frame, ahead of both passes, so that the two passes work from the
    // same reading.
    if (m_input)
        m_input->UpdateDevices();
    if (m_sound)
        m_sound->CommitSettings();
    // Twice, so that events caused by the first pass reach the scene in the
    // same frame (and sensors first reached by the first traversal are
    // polled in the second).
    bool pointerEngaged = false;
    bool keySensorActive = false;
    for (int pass = 0; pass < 2; ++pass) {
        // The order within a pass matters: polling lets sensors queue their events, HandleEvents
        // delivers them, and UpdateScene then works with the results.
        PollSensors(&pointerEngaged, &keySensorActive);
        HandleEvents();
        UpdateScene();
    }
    DoFrame(static_cast<float>(dt));
    if (m_navigation)
        PollViewer(pointerEngaged, keySensorActive);
}

void cApplication::PollViewer(bool, bool) {}

void cApplication::InitSound()
{
    if (!m_sound)
        new cSoundLayer(this, GetTopLevelHWnd());
}

void cApplication::UpdateScene() {}

void cApplication::DoFrame(float) {}

void cApplication::DoIdleFrame(float) {}

int cApplication::GetFrameRate()
{
    // An interval of 0.016 s gives 62.5, answered as 62. Before the first frame the preset
    // interval of 0.01 answers 100. A zero interval answers 0 instead of dividing by it.
    return m_lastInterval > 0 ? static_cast<int>(1.0 / m_lastInterval) : 0;
}

void cApplication::Warn(const char*) {}

void cApplication::WriteToConsole(const char*) {}

void cApplication::SetStatusText(const char*) {}

void cApplication::PostAppMsgCall(sKvoThreadedCallback* callback)
{
    KvoDiscardThreadedCallback(callback);
}

void cApplication::LinkToUrl(const char*, const char*) {}

void cApplication::FreeTextureData()
{
    TextureDataList entries;
    // The cache is emptied before any reference is dropped, so code run by a release finds an
    // empty list and not entries that are going away. The cache can be filled again afterwards.
    entries.swap(m_cachedTextureData);
    for (CKvoTextureData* data : entries)
        if (data)
            data->UnRef();
}

CKvoFileManager* cApplication::GetFileManager()
{
    return nullptr;
}

int cApplication::GetOptions(int option)
{
    switch (option) {
    case eKvoOptionCoordinateSwitch:
        return m_option0;
    case eKvoOptionAntialiasing:
        // Antialiasing and wireframe are kept by the device, not here, so both read as 0 while
        // there is no device.
        return m_device ? (m_device->GetAntialiasing() ? 1 : 0) : 0;
    case eKvoOptionPrimitiveQuality:
        return m_option2;
    case eKvoOptionMultiTexturing:
        return m_option3;
    case eKvoOptionWireframe:
        return m_device ? (m_device->GetWireframe() ? 1 : 0) : 0;
    case eKvoOptionMaxTextureSize:
        return m_option5;
    case eKvoOptionTextureSwitch:
    case eKvoOptionTransformSwitch:
    case eKvoOptionOctreeSwitch:
    case eKvoOptionLightSwitch:
        // The four switches are numbered in a row from 6, so subtracting the first gives the
        // index: option 8 reads entry 2. The enum values must stay consecutive. The array belongs
        // to the process, so all applications share it.
        return g_moduleSwitches[option - eKvoOptionTextureSwitch];
    case eKvoOptionFatalErrorBoxes:
        return m_option10;
    default:
        return 0;
    }
}

void cApplication::SetOptions(int option, int value)
{
    switch (option) {
    case eKvoOptionCoordinateSwitch:
        // A value out of range is ignored and the old one stays; the quality option below does the
        // same with its range of 0 to 2.
        if (value == 0 || value == 1)
            m_option0 = value;
        break;
    case eKvoOptionAntialiasing:
        // Without a device the setting is not remembered, because no member here holds it.
        if (m_device)
            m_device->SetAntialiasing(value != 0);
        break;
    case eKvoOptionPrimitiveQuality:
        if (value >= 0 && value <= 2)
            m_option2 = value;
        break;
    case eKvoOptionMultiTexturing:
        m_option3 = value;
        break;
    case eKvoOptionWireframe:
        if (m_device)
            m_device->SetWireframe(value != 0);
        break;
    case eKvoOptionMaxTextureSize:
        // Stored even without a device, so GetOptions answers the new size either way.
        m_option5 = value;
        if (m_device)
            m_device->SetMaxTextureSize(value);
        break;
    case eKvoOptionTextureSwitch:
    case eKvoOptionTransformSwitch:
    case eKvoOptionOctreeSwitch:
    case eKvoOptionLightSwitch:
        g_moduleSwitches[option - eKvoOptionTextureSwitch] = value != 0 ? 1 : 0;
        break;
    case eKvoOptionFatalErrorBoxes:
        m_option10 = value;
        break;
    default:
        break;
    }
}

void cApplication::AddEventReceiver(CKvoNode* node)
{
    if (node)
        m_eventReceivers.push_back(node);
}

void cApplication::RemoveEventReceiver(CKvoNode* node)
{
    // Takes out a single entry on purpose. A node with two routes into it is listed twice, and
    // losing one route must leave it a receiver for the other.
    const auto it = std::find(m_eventReceivers.begin(), m_eventReceivers.end(), node);
    if (it != m_eventReceivers.end())
        m_eventReceivers.erase(it);
    ++m_receiverRemovals;
}

void cApplication::AddExternalEventSource(CKvoExternalEventSource* source)
{
    m_externalEventSources.push_back(source);
}

void cApplication::RemoveExternalEventSource(CKvoExternalEventSource* source)
{
    if (std::erase(m_externalEventSources, source) > 0)
        ++m_sourceRemovals;
}

void cApplication::AddExternalResource(CKvoExternalResource* resource)
{
    m_externalResources.push_back(resource);
}

void cApplication::RemoveExternalResource(CKvoExternalResource* resource)
{
    // A resource that removes itself while it is released does not change
    // the list being released.
    if (m_freeingExternalResources)
        return;
    std::erase(m_externalResources, resource);
}

void cApplication::FreeExternalResources()
{
    // While this is set, RemoveExternalResource returns at once; the whole list is emptied in one
    // step after the walk.
    m_freeingExternalResources = true;
    const auto resources = m_externalResources;
    for (CKvoExternalResource* resource : resources)
        if (resource)
            resource->Release();
    m_externalResources.clear();
    m_freeingExternalResources = false;
}

int cApplication::HandleEvents()
{
    // A copy is walked: a source may take itself or another out.
    const auto sources = m_externalEventSources;
    const unsigned sourceRemovals = m_sourceRemovals;
    // Outside sources run before the cascade number is set, so GetEventCascade still answers the
    // outer value, normally 0, while they deliver.
    for (CKvoExternalEventSource* source : sources) {
        if (sourceRemovals != m_sourceRemovals &&
            std::find(m_externalEventSources.begin(), m_externalEventSources.end(), source) ==
                m_externalEventSources.end())
            continue;
        if (source)
            source->ProcessEvents();
    }
    int passes = 0;
    // The events sent while the receivers' queues are emptied make one
    // cascade, in which each route passes on one event at most.
    struct CascadeScope {
        // Holds a reference to the member and its value from before, and puts that value back on
        // every way out. A nested HandleEvents call thus hands the outer cascade its own number
        // again.
        unsigned& current;
        const unsigned outer;
        ~CascadeScope() { current = outer; }
    } cascade{m_eventCascade, m_eventCascade};
    // Zero means that no cascade is running, so it is skipped when the counter wraps around.
    if (++m_cascadeCount == 0)
        ++m_cascadeCount;
    m_eventCascade = m_cascadeCount;
    // A receiver's processing may queue events on one processed before it,
    // so the pass repeats until none had events. A copy of the list is
    // walked: processing may add receivers.
    for (bool processed = true; processed;) {
        // Tested before a pass starts, so exactly 100 delivering passes may run. If the hundredth
        // still delivered something, the rest is dropped here and the method answers 100.
        if (passes >= kMaxEventPasses) {
            stopCascade();
            break;
        }
        processed = false;
        const auto receivers = m_eventReceivers;
        const unsigned removals = m_receiverRemovals;
        for (CKvoNode* node : receivers) {
            // A receiver whose last route went away during this pass is
            // not visited any more.
            if (removals != m_receiverRemovals &&
                std::find(m_eventReceivers.begin(), m_eventReceivers.end(), node) == m_eventReceivers.end())
                continue;
            // The node is held locked for its own processing only and released before the next
            // receiver, so no two receivers are locked by this loop at once.
            node->Lock();
            const bool did = node->ProcessEvents();
            node->Unlock();
            processed = processed || did;
        }
        // Only delivering passes count. If B, listed after A, queues an event on A, pass 1 serves
        // B, pass 2 serves A and pass 3 finds nothing, so the answer is 2.
        passes += processed ? 1 : 0;
    }
    return passes;
}

void cApplication::stopCascade()
{
    // Queues are emptied on each stop, whereas the warning below is given once until
    // ForgetWorldObjects clears the flag. A lasting cycle would otherwise fill the output every
    // frame.
    for (CKvoNode* node : m_eventReceivers) {
        node->Lock();
        node->DiscardQueuedEvents(nullptr);
        node->Unlock();
    }
    if (m_cascadeWarned)
        return;
    m_cascadeWarned = true;
    char text[128];
    std::snprintf(text, sizeof text, "events still queued after %d passes (a cycle of routes?); they were dropped",
                  kMaxEventPasses);
    Warn(text);
}

int cApplication::AddGrabObject(CKvoObject* object)
{
    if (m_exclusiveGrab)
        return 0;
    m_grabObjects.push_back(object);
    return 1;
}

// Answers 0 under an exclusive grab even for a listed object. The list itself is kept, so its
// objects are found again once the exclusive grab is released.
int cApplication::FindGrabObject(CKvoObject* object)
{
    if (m_exclusiveGrab)
        return 0;
    return std::find(m_grabObjects.begin(), m_grabObjects.end(), object) != m_grabObjects.end() ? 1 : 0;
}

void cApplication::RemoveGrabObject(CKvoObject* object)
{
    if (!m_exclusiveGrab)
        std::erase(m_grabObjects, object);
}

// The first holder wins: a further request answers 0, even from the same object, until
// ReleaseExclusiveGrab.
int cApplication::SetExclusiveGrab(CKvoObject* object)
{
    if (m_exclusiveGrab)
        return 0;
    m_exclusiveGrab = object;
    return 1;
}

void cApplication::HandleMouseDown(int button, int x, int y)
{
    // The set is a bit mask: left (1) and then right (4) give 5, and releasing the left button
    // leaves 4.
    m_mouseButtons |= button;
    m_mouseX = x;
    m_mouseY = y;
}

void cApplication::HandleMouseMove(int x, int y)
{
    m_mouseX = x;
    m_mouseY = y;
}

void cApplication::HandleMouseUp(int button, int, int)
{
    m_mouseButtons &= ~button;
}

void cApplication::HandleWheel(float, bool, bool) {}

CKvoPickManager* cApplication::GetPickManager()
{
    CKvoWorld* world = GetWorld();
    return world ? world->GetPickManager() : nullptr;
}

int cApplication::GetMouseDown()
{
    // Both flags start false and this class does not set them, so the answer stays 0 until a
    // derived application does.
    if (!m_hasFocus || !m_mouseCaptured)
        return 0;
    const int live = CKvoHostInputQueue::Instance().LiveMouseButtons();
    // The live state wins when it shows a button. Otherwise the set built by the down and up
    // handlers answers, so a press recorded there still counts when the live state reads 0.
    return live != 0 ? live : m_mouseButtons;
}

void cApplication::ResetDevice()
{
    if (m_device)
        m_device->Reset();
}

void cApplication::SetMainWindow(cWindow* window)
{
    m_mainWindowObject = window;
    // Wrapper and handle change together. Null clears both, after which PostMessageA no longer
    // posts anything to a window.
    m_mainWindow = window ? window->GetHandle() : nullptr;
}

cWindow::cWindow(cApplication* app, int width, int height, const char* name)
    : m_app(app), m_width(width), m_height(height)
{
    if (name)
        std::snprintf(m_name, sizeof m_name, "%s", name);
    if (m_app)
        m_app->SetMainWindow(this);
}

cWindow::cWindow(cApplication* app, HWND window) : m_app(app), m_window(window)
{
    RECT rect;
    if (::GetClientRect(m_window, &rect)) {
        m_width = rect.right - rect.left;
        m_height = rect.bottom - rect.top;
    }
    if (m_app)
        m_app->SetMainWindow(this);
}

cWindow::~cWindow()
{
    // Clears the application's window only if it is still this one; a wrapper made later has taken
    // its place and must stay. The cast chooses the wrapper overload, since a bare null could mean
    // the handle one as well.
    if (m_app && m_app->MainWindow() == this)
        m_app->SetMainWindow(static_cast<cWindow*>(nullptr));
}

int cWindow::GetWidth()
{
    RECT rect;
    // Measured afresh on each call, so a resize shows at once. If measuring fails, the last stored
    // width is answered.
    if (::GetClientRect(m_window, &rect))
        m_width = rect.right - rect.left;
    return m_width;
}

int cWindow::GetHeight()
{
    RECT rect;
    if (::GetClientRect(m_window, &rect))
        m_height = rect.bottom - rect.top;
    return m_height;
}

int cWindow::RectMoved()
{
    // The client point (0, 0) is converted to screen coordinates. With the stored position still
    // at -1, -1, a first measure of 200, 150 answers 1, and a second at the same place answers 0.
    // A failed conversion counts as not moved.
    POINT origin{0, 0};
    if (!::ClientToScreen(m_window, &origin))
        return 0;
    if (origin.x == m_x && origin.y == m_y)
        return 0;
    m_x = origin.x;
    m_y = origin.y;
    return 1;
}

cApplication::FontList* cApplication::GetFontCache()
{
    return &m_fontCache;
}

int cApplication::MouseX()
{
    return m_mouseX;
}

int cApplication::MouseY()
{
    return m_mouseY;
}

bool cApplication::HasFocus()
{
    return m_hasFocus;
}

void cApplication::GetMouseInfo(int* x, int* y, int* buttons)
{
    if (x)
        *x = MouseX();
    if (y)
        *y = MouseY();
    if (buttons)
        *buttons = GetMouseDown();
}

void cApplication::AddCharacterReceiver(iCharacterReceiver* receiver)
{
    if (receiver)
        m_characterReceivers.push_back(receiver);
}

void cApplication::RemoveCharacterReceiver(iCharacterReceiver* receiver)
{
    std::erase(m_characterReceivers, receiver);
}

void cApplication::HandleChar(unsigned character)
{
    // A copy, so that a receiver may add or remove receivers while it handles the character. One
    // added meanwhile gets its first character on the next call.
    const auto receivers = m_characterReceivers;
    for (iCharacterReceiver* r : receivers)
        r->ReceiveChar(character);
}

void cApplication::KeyUp(int) {}

void cApplication::KeyDown(int) {}

void cApplication::ForgetWorldObjects()
{
    m_sensors.clear();
    m_eventReceivers.clear();
    // Tells entries of the old world from those of the new: a route compares the generation it was
    // added under before asking for its entry to be removed.
    ++m_receiverGeneration;
    m_cascadeWarned = false;
    // The counters rise along with the clearing, so a PollSensors or HandleEvents walk that is
    // under way finds its remaining entries gone and skips them.
    ++m_sensorRemovals;
    ++m_receiverRemovals;
    m_grabObjects.clear();
    m_exclusiveGrab = nullptr;
}

// The constructor is constexpr and the arguments are constants, so these exist before any run-time
// initialisation and may be used from other static objects.
const cCursor cApplication::arrowCursor(32512);
const cCursor cApplication::helpCursor(32651);
const cCursor cApplication::planeSensorCursor(215);
const cCursor cApplication::sphereSensorCursor(203);
const cCursor cApplication::touchSensorCursor(258);
const cCursor cApplication::cylinderSensorCursor(256);
const cCursor cApplication::seekCursor(2005);

int cApplication::HandleWindowsHook(unsigned message, WPARAM, LPARAM)
{
    if (message == kWindowEnterSizeMove) {
        m_running.store(false);
        m_pausedForResize.store(true);
    } else if (message == kWindowExitSizeMove) {
        // The resize flag is cleared and the notice posted before frames are allowed again, so a
        // frame that sees the running flag on no longer finds the resize flag set.
        m_pausedForResize.store(false);
        PostMessageA(eAppMessageMoveEnded, nullptr);
        m_running.store(true);
    }
    return 0;
}

void cApplication::PostMessageA(eAppMessage message, void* data)
{
    unsigned windowMessage = 0;
    switch (message) {
    case eAppMessageLinkRequest:
        windowMessage = kAppMessageLinkRequest;
        break;
    case eAppMessageThreadedCallback:
        // Handed over directly and not posted, so this case works without a main window. The other
        // kinds pass their pointer unchanged in the message's LPARAM.
        PostAppMsgCall(static_cast<sKvoThreadedCallback*>(data));
        return;
    case eAppMessageNotice:
        windowMessage = kAppMessageNotice;
        break;
    case eAppMessageMoveEnded:
        windowMessage = kAppMessageMoveEnded;
        break;
    default:
        return;
    }
    if (m_mainWindow)
        ::PostMessage(m_mainWindow, windowMessage, 0, reinterpret_cast<LPARAM>(data));
}

void cApplication::SetCursor(cCursor cursor)
{
    m_cursor = cursor;
}

cCursor cApplication::GetCursor()
{
    return m_cursor;
}

void cApplication::SetDefaultCursor()
{
    m_cursor = arrowCursor;
}
