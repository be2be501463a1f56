#include "engine/host/kelvo_app.h"

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>

#include "engine/behaviour/kvo_time.h"
#include "engine/core/kvo_error.h"
#include "engine/core/kvo_world.h"
#include "engine/host/input_layer.h"
#include "engine/host/kvo_external_browser.h"
#include "engine/host/kvo_file_manager.h"
#include "engine/host/kvo_url_object.h"
#include "engine/host/kvo_network_thread.h"
#include "engine/host/kvo_threaded_callback.h"
#include "engine/host/kvo_update_check.h"
#include "engine/host/kvo_platform.h"
#include "engine/host/kvo_viewer.h"
#include "platform/win/window_geometry.h"
#include "engine/loader/kvo_file_loader.h"
#include "engine/nodes/kvo_scene.h"
#include "engine/nodes/kvo_tree_depth.h"
#include "engine/render/kvo_device.h"
#include "engine/render/kvo_render_graph.h"
#include "engine/render/kvo_update_visitor.h"

namespace {

// The console text when the file was read but nothing made a scene of it.
constexpr const char* kNotAWorld = "not a VRML97 or X3D world";

// The world reader: a missing or unreadable file gets its own reason; the
// file loader reads the rest, writing its own messages to the console, and
// a file it makes no scene of without saying why is reported as no world.
CKvoScene* WorldFileReader(const char* file, const char* baseUrl, cKelvoApp* app)
{
    std::FILE* f = std::fopen(file, "rb");
    if (!f) {
        const std::string line = std::string("cannot open the file (") + std::strerror(errno) + ")";
        app->WriteToConsole(line.c_str());
        return nullptr;
    }
    std::fclose(f);
    // The base URL of a world from the web is its web folder, so that its
    // references are fetched from there and not from the cache's folder.
    CKvoString* base = baseUrl && *baseUrl ? new CKvoString(baseUrl) : nullptr;
    CKvoScene* scene = nullptr;
    const int linesBefore = CKvoFileLoader::GetLinesWritten();
    try {
        scene = CKvoFileLoader::CreateScene(file, base, app, 1);
    } catch (...) {
        if (base)
            base->UnRef();
        throw;
    }
    if (base)
        base->UnRef();
    if (scene)
        return scene;
    // Only a load that gave no reason of its own.
    if (CKvoFileLoader::GetLinesWritten() == linesBefore)
        app->WriteToConsole(kNotAWorld);
    return nullptr;
}

cKelvoApp::SceneReader g_sceneReader = WorldFileReader;

// Holds a critical section for the scope.
class ScopedLock {
public:
    explicit ScopedLock(CKvoCriticalSection& section) : m_section(section) { m_section.Lock(); }
    ~ScopedLock() { m_section.Unlock(); }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

private:
    CKvoCriticalSection& m_section;
};

} // namespace

void cKelvoApp::SetSceneReader(SceneReader reader)
{
    g_sceneReader = reader ? reader : WorldFileReader;
}

cKelvoApp::SceneReader cKelvoApp::GetSceneReader()
{
    return g_sceneReader;
}

cKelvoApp::cKelvoApp(HINSTANCE instance, CKvoPlugin* plugin, CWnd* parent)
    : cApplication(instance, parent), m_plugin(plugin), m_fileManager(new CKvoFileManager(this))
{
    if (m_plugin) {
        m_plugin->GetBaseUrl(m_baseUrl, kBaseUrlCapacity);
        m_baseUrl[kBaseUrlCapacity - 1] = '\0';
    }
    m_browser = new CKvoExternalBrowser(this);
    m_browser->SetBaseUrl(m_baseUrl);
    makeMenus();
}

cKelvoApp::~cKelvoApp()
{
    // A host that did not call Finish: no frame may run on a destroyed
    // application.
    Finish();
    if (m_browser) {
        m_browser->UnRef();
        m_browser = nullptr;
    }
    if (m_input && m_input->GetKeyboard())
        m_input->GetKeyboard()->RemoveReceiver(this);
    Lock();
    if (m_viewer) {
        m_viewer->UnRef();
        m_viewer = nullptr;
    }
    if (m_world) {
        m_world->UnRef();
        m_world = nullptr;
    }
    Unlock();
    if (m_loadedScene)
        m_loadedScene->UnRef();
    delete m_fileManager;
    m_fileManager = nullptr;
    delete m_updateCheck;
}

void cKelvoApp::Init()
{
    m_platform = MakePlatform();
    if (!m_platform->IsLoaded()) {
        const std::string path = m_platform->GetLibraryPath()[0] ? m_platform->GetLibraryPath()
                                                                : CKvoPlatform::kLibraryName;
        throw CKvoError("cannot load the graphics device library " + path);
    }
    // The top-level window that holds the view, as the host's window layer
    // tells it.
    m_topLevelWindow = ::GetAncestor(m_mainWindow, GA_ROOT);
    m_device = CKvoDevice::CreateDevice(m_mainWindow, this);
    if (!m_device)
        throw CKvoError(std::string("the graphics device library ") + m_platform->GetLibraryPath() +
                        " made no device");
    m_graphics = CKvoGraphics::CreateGraphics(this);
    InitTimer();
    // The library's input layer makes itself the application's.
    cInputLayer::Create(this, m_instance, m_mainWindow, false, true, true);
    if (m_input && m_input->GetKeyboard())
        m_input->GetKeyboard()->AddReceiver(this);
    // Linux has no DirectX libraries: no version of them can be read.
    const std::string directX = ProbeDirectXVersion([](const char*, std::uint64_t*) { return false; });
    std::snprintf(m_directXText, sizeof m_directXText, "DirectX %s", directX.c_str());
    const std::string line =
        std::string(m_browser->getName()) + " " + m_browser->getVersion() + " (" + m_directXText + ")";
    WriteToConsole(line.c_str());
    InitSound();
}

void cKelvoApp::SetURL(const char* url)
{
    m_urls.clear();
    if (url)
        m_urls.emplace_back(url);
}

void cKelvoApp::SceneInit()
{
    ScopedLock lock(*this);
    const bool hasUrl = !m_urls.empty() && !m_urls.front().empty();
    // The load screen (when there is one) shows while the start-up world
    // loads; else an empty scene.
    ReplaceWorld(hasUrl && m_loadScreen ? GetLoadScreenScene() : nullptr);
    if (hasUrl) {
        requestWorld(m_urls.front());
    }
}

void cKelvoApp::requestWorld(const std::string& address)
{
    // A viewpoint anchor ("#name") is no part of the file's name; it binds
    // its viewpoint once the world is in.
    const std::size_t hash = address.rfind('#');
    const std::string url = hash == std::string::npos ? address : address.substr(0, hash);
    {
        ScopedLock queue(m_queueLock);
        m_requestedAnchor = hash == std::string::npos ? std::string() : address.substr(hash + 1);
        ++m_pendingLoads;
    }
    auto* urls = new CKvoArray<CKvoString*>;
    {
        auto* text = new CKvoString(url.c_str());
        urls->push_back(text);
        text->UnRef();
    }
    m_fileManager->RequestLoadUrl(urls, "", urlLoadedCallback, nullptr, urlFailedCallback, urlProgressCallback, this,
                                  false);
    urls->UnRef();
}

void cKelvoApp::startNetworkThread()
{
    if (m_networkThread)
        return;
    m_networkThread = new CKvoNetworkThread(this);
    m_fileManager->SetServingThread(m_networkThread);
    m_networkThread->Begin();
    m_networkThread->Wake();
}

void cKelvoApp::finishNetworkThread()
{
    if (m_networkThread) {
        // A transfer in progress is cancelled, and End waits until the
        // thread has let go of the file manager, however long its load
        // takes; the thread object frees itself.
        if (m_fileManager)
            m_fileManager->CancelTransfers();
        m_networkThread->SetEndTimeout(cThread::kWaitForever);
        m_networkThread->End();
        m_networkThread = nullptr;
        m_fileManager->SetServingThread(nullptr);
    }
    if (m_fileManager)
        m_fileManager->CancelLoadRequests();
}

int cKelvoApp::GetPendingLoads()
{
    ScopedLock queue(m_queueLock);
    return m_pendingLoads;
}

void cKelvoApp::ProcessLoadRequests()
{
    m_fileManager->ProcessLoadRequests();
}

std::string cKelvoApp::LocalFileOf(const std::string& url)
{
    // One rule for every local file url: the url object's.
    if (url.compare(0, 5, "file:") != 0)
        return url;
    return CKvoUrlObject::LocalFileOf(url);
}

CKvoAsset* cKelvoApp::urlLoadedCallback(CKvoString* url, CKvoString* localFile, void* app)
{
    auto* self = static_cast<cKelvoApp*>(app);
    self->handleUrlLoaded(url && url->GetBuf() ? url->GetBuf() : "",
                          localFile && localFile->GetBuf() ? localFile->GetBuf() : "");
    return nullptr;
}

void cKelvoApp::urlFailedCallback(CKvoString*, CKvoString*, void* app)
{
    auto* self = static_cast<cKelvoApp*>(app);
    ScopedLock queue(self->m_queueLock);
    if (self->m_pendingLoads > 0)
        --self->m_pendingLoads;
}

void cKelvoApp::urlProgressCallback(float, void*) {}

void cKelvoApp::handleUrlLoaded(const std::string& url, const std::string& file)
{
    // A world from the web keeps its web folder as base; a local one the
    // folder of its file.
    const std::string base = CKvoUrlObject::IsWebPath(url.c_str()) ? CKvoUrlObject::ComputeBaseUrl(url.c_str())
                                                                   : CKvoUrlObject::ComputeBaseUrl(file.c_str());
    Lock();
    std::snprintf(m_baseUrl, kBaseUrlCapacity, "%s", base.c_str());
    Unlock();
    // The messages of a world from the web name its URL, never the copy.
    CKvoFileLoader::NameScope named(file.c_str(), CKvoUrlObject::IsWebPath(url.c_str()) ? url.c_str() : nullptr);
    CKvoScene* scene = g_sceneReader(file.c_str(), base.c_str(), this);
    ScopedLock queue(m_queueLock);
    if (!scene) {
        if (m_pendingLoads > 0)
            --m_pendingLoads;
        return;
    }
    // The URL the world was asked for, for the execution context's worldURL.
    if (!scene->GetWorldURL())
        scene->SetWorldURL(url.c_str());
    // Drawn from the next frame on, on the thread that draws.
    if (m_loadedScene) {
        m_loadedScene->UnRef();
        if (m_pendingLoads > 0)
            --m_pendingLoads;
    }
    m_loadedScene = scene;
    m_loadedAnchor = m_requestedAnchor;
}

void cKelvoApp::takeLoadedScene()
{
    CKvoScene* scene = nullptr;
    std::string anchor;
    {
        ScopedLock queue(m_queueLock);
        scene = m_loadedScene;
        m_loadedScene = nullptr;
        anchor.swap(m_loadedAnchor);
    }
    if (!scene)
        return;
    ReplaceWorld(scene);
    bindViewpointAnchor(anchor);
    ScopedLock queue(m_queueLock);
    if (m_pendingLoads > 0)
        --m_pendingLoads;
}

void cKelvoApp::ReplaceWorld(CKvoScene* scene)
{
    replaceWorldLocked(scene);
    // The browser's clients hear of the new world once the application's
    // lock is let go.
    if (m_browser)
        m_browser->HandleWorldLoaded();
}

void cKelvoApp::replaceWorldLocked(CKvoScene* scene)
{
    ScopedLock lock(*this);
    if (m_viewer) {
        // The viewer holds the old world's bound viewpoint.
        m_viewer->UnRef();
        m_viewer = nullptr;
    }
    if (m_world) {
        // The old world is deleted under its own lock as well, so that no
        // other thread changes it meanwhile.
        CKvoWorld* old = m_world;
        m_world = nullptr;
        old->Lock();
        old->Unlock();
        old->UnRef();
    }
    // Sensors, receivers and grabs of the deleted world's nodes must not be
    // reached again.
    ForgetWorldObjects();
    // What was made for that world outside its load (its default viewpoint)
    // is kept until the world is unloaded: now.
    FreeGlobalObjects();
    if (!scene) {
        scene = new CKvoScene;
        scene->SetApplication(this);
        scene->SetSpecificationVersion("3.0");
    }
    m_world = new CKvoWorld(this, scene);
    ++m_worldCount;
    if (m_device)
        m_device->ClearLights();
    // The viewer is there before the world binds its viewpoint and
    // navigation info, which are handed to it.
    m_viewer = new CKvoViewer(this, eNavigationModeFly);
    CKvoTreeDepth::TakeCut();
    m_world->Realize();
    if (CKvoTreeDepth::TakeCut()) {
        char text[128];
        std::snprintf(text, sizeof text, "the world nests deeper than %d levels; what lies deeper is not shown",
                      kKvoMaxTreeDepth);
        Warn(text);
    }
    m_viewer->SetCamera(m_world->GetCamera());
    // The first world of the application starts the daily update check
    // (which runs once per process).
    if (!m_updateCheck)
        m_updateCheck = new CKvoUpdateCheck(this);
}

int cKelvoApp::GetWorldCount()
{
    ScopedLock lock(*this);
    return m_worldCount;
}

void cKelvoApp::Simulate()
{
    {
        ScopedLock lock(*this);
        takeLoadedScene();
        if (m_world) {
            CKvoWorld* world = m_world;
            world->Lock();
            try {
                cApplication::Simulate();
            } catch (...) {
                world->Unlock();
                throw;
            }
            world->Unlock();
        }
        m_frameWaited = false;
    }
    // Requests are served after the frame: by the network thread once it
    // runs, else here, where a world parsed now is taken at once (this is
    // the drawing thread).
    if (m_networkThread) {
        if (m_fileManager->LoadRequestsPending())
            m_networkThread->Wake();
    } else {
        ProcessLoadRequests();
        ScopedLock lock(*this);
        takeLoadedScene();
    }
}

void cKelvoApp::UpdateScene()
{
    if (!m_world)
        return;
    CKvoUpdateVisitor visitor;
    m_world->Traverse(&visitor);
}

void cKelvoApp::DoFrame(float)
{
    if (!m_running || !m_world || !m_device)
        return;
    m_world->Render(m_device);
    if (m_displayOn) {
        CKvoRenderGraph* graph = m_world->GetRenderGraphCount() > 0 ? m_world->GetRenderGraph(0) : nullptr;
        char line[256];
        std::snprintf(line, sizeof line, "Frame rate: %d FPS. Polys = %d. Visible objects = %d. %s", GetFrameRate(),
                      m_world->GetTriangleCount(), graph ? graph->GetVisibleCount() : 0,
                      GetOptions(eKvoOptionAntialiasing) ? "\nAntialiasing ON" : "");
        // The inverse of the background, red and blue swapped, opaque.
        const std::uint32_t inv = ~m_world->GetBackgroundColor();
        const std::uint32_t color =
            0xFF000000u | ((inv & 0xFFu) << 16) | (inv & 0xFF00u) | ((inv >> 16) & 0xFFu);
        m_device->DrawText(0, 0, color, line);
    }
    m_device->Present(0);
}

void cKelvoApp::PollViewer(bool pointerEngaged, bool keySensorActive)
{
    if (m_viewer)
        m_viewer->Poll(!pointerEngaged, !keySensorActive);
}

void cKelvoApp::SetStatusText(const char* text)
{
    if (m_plugin)
        m_plugin->SetStatusText(text);
}

void cKelvoApp::WriteToConsole(const char* text)
{
    if (m_plugin)
        m_plugin->WriteToConsole(text);
}

void cKelvoApp::PostAppMsgCall(sKvoThreadedCallback* callback)
{
    if (m_plugin)
        m_plugin->PostAppMsgCall(callback);
    else
        KvoDiscardThreadedCallback(callback);
}

void cKelvoApp::Warn(const char* text)
{
    const std::string line = std::string("Warning: ") + (text ? text : "");
    WriteToConsole(line.c_str());
    SetStatusText(kWarningStatus);
}

void cKelvoApp::LinkToUrl(const char* url, const char* target)
{
    if (m_plugin)
        m_plugin->LinkToUrl(url, target);
}

void cKelvoApp::ShowConsole()
{
    if (m_plugin)
        m_plugin->ShowConsole();
}

void cKelvoApp::ShowUserGuide()
{
    if (m_plugin)
        m_plugin->ShowUserGuide();
}

void cKelvoApp::AdviseNavigationModeChange(int mode)
{
    if (m_plugin)
        m_plugin->AdviseNavigationModeChange(mode);
}

void cKelvoApp::AdviseViewpointBound(CKvoViewpoint* viewpoint)
{
    cApplication::AdviseViewpointBound(viewpoint);
    if (m_plugin)
        m_plugin->AdviseViewpointBound(viewpoint);
}

void cKelvoApp::HandleWheel(float notches, bool shift, bool ctrl)
{
    ScopedLock lock(*this);
    if (m_viewer)
        m_viewer->HandleZScroll(notches, shift, ctrl);
}

void cKelvoApp::HandleMouseWheel(double delta, bool fast)
{
    HandleWheel(static_cast<float>(delta), fast, false);
}

void cKelvoApp::ResetDevice()
{
    ScopedLock lock(*this);
    CKvoWorld* world = m_world;
    if (!world || !m_device)
        return;
    world->Lock();
    m_device->Reset();
    world->Unlock();
}

void cKelvoApp::AdviseCameraChange(sKvoCameraChange* change)
{
    AddUndo(change);
    if (m_plugin)
        m_plugin->AdviseCameraChange(change);
}

void cKelvoApp::AddUndo(const sKvoCameraChange* change)
{
    if (!change)
        return;
    if (m_undoPosition < static_cast<int>(m_undo.size())) {
        m_undo[static_cast<std::size_t>(m_undoPosition)] = *change;
        ++m_undoPosition;
        m_undo.resize(static_cast<std::size_t>(m_undoPosition));
    } else {
        m_undo.push_back(*change);
        ++m_undoPosition;
    }
    if (m_plugin)
        m_plugin->AdviseUndoRedo(CanUndoMove(), CanRedoMove());
}

void cKelvoApp::UndoMove()
{
    if (m_undoPosition < 1)
        return;
    --m_undoPosition;
    const sKvoCameraChange& step = m_undo[static_cast<std::size_t>(m_undoPosition)];
    if (m_viewer)
        m_viewer->ChangeCamera(step.viewpoint, step.oldPosition, step.oldDirection, step.oldUp, false);
    if (m_plugin)
        m_plugin->AdviseUndoRedo(CanUndoMove(), CanRedoMove());
}

void cKelvoApp::RedoMove()
{
    if (m_undoPosition >= static_cast<int>(m_undo.size()))
        return;
    const sKvoCameraChange& step = m_undo[static_cast<std::size_t>(m_undoPosition)];
    if (m_viewer)
        m_viewer->ChangeCamera(step.viewpoint, step.newPosition, step.newDirection, step.newUp, false);
    ++m_undoPosition;
    if (m_plugin)
        m_plugin->AdviseUndoRedo(CanUndoMove(), CanRedoMove());
}

void cKelvoApp::ClearUndo()
{
    m_undo.clear();
    m_undoPosition = 0;
    if (m_plugin)
        m_plugin->AdviseUndoRedo(false, false);
}

void cKelvoApp::HandleMouseDown(int button, int x, int y)
{
    ScopedLock lock(*this);
    m_mouseCaptured = true;
    m_mouseDownX = x;
    m_mouseDownY = y;
    cApplication::HandleMouseDown(button, x, y);
}

void cKelvoApp::HandleMouseMove(int x, int y)
{
    ScopedLock lock(*this);
    cApplication::HandleMouseMove(x, y);
}

void cKelvoApp::HandleMouseMove(CPoint point)
{
    cApplication::HandleMouseMove(point.x, point.y);
}

void cKelvoApp::HandleMouseUp(int button, int x, int y)
{
    bool moved = true;
    bool hasWorld = false;
    {
        ScopedLock lock(*this);
        m_mouseCaptured = false;
        hasWorld = m_world != nullptr;
        if (hasWorld)
            moved = std::abs(x - m_mouseDownX) > 1 || std::abs(y - m_mouseDownY) > 1;
        cApplication::HandleMouseUp(button, x, y);
    }
    // Menus are tracked with neither lock held.
    if (hasWorld && !moved && button == eKvoMouseRight)
        openRightButtonMenu(x, y);
}

int cKelvoApp::GetMouseDown()
{
    ScopedLock lock(*this);
    return cApplication::GetMouseDown();
}

bool cKelvoApp::HasFocus()
{
    ScopedLock lock(*this);
    return cApplication::HasFocus();
}

void cKelvoApp::SetFocus()
{
    ScopedLock lock(*this);
    m_hasFocus = true;
    if (m_input)
        m_input->SetFocus();
    setRenderPace(true);
}

void cKelvoApp::KillFocus()
{
    ScopedLock lock(*this);
    m_hasFocus = false;
    if (m_input)
        m_input->KillFocus();
    setRenderPace(false);
}

void cKelvoApp::KeyDown(int code)
{
    if (code == 26 || code == 27)
        HandleChar(8);
}
