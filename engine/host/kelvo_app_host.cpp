// The player application's threads, keys, menus and host messages: Start
// and Finish of the render thread, the wait for one more frame, the view's
// keys and characters, the right-button menus and their commands, cursors,
// posted callbacks and the about box.
#include <cstdio>
#include <string>
#include <thread>

#include "engine/behaviour/kvo_layer.h"
#include "engine/loader/kvo_file_loader.h"
#include "platform/win/folders.h"

#include "engine/core/kvo_world.h"
#include "engine/host/kelvo_app.h"
#include "engine/host/kvo_platform.h"
#include "engine/host/kvo_viewer.h"
#include "engine/nodes/kvo_scene.h"
#include "engine/nodes/kvo_viewpoint.h"
#include "engine/render/render_thread.h"
#include "platform/ui/window_services.h"

namespace {

// Holds the lock for the guard's scope, so that the early returns in the methods below release it
// too. Copying is ruled out because a second guard would unlock the section twice for one Lock.
// The guard keeps a reference, so the section has to outlive it.
class AppLock {
public:
    explicit AppLock(CKvoCriticalSection& section) : m_section(section) { m_section.Lock(); }
    ~AppLock() { m_section.Unlock(); }
    AppLock(const AppLock&) = delete;
    AppLock& operator=(const AppLock&) = delete;

private:
    CKvoCriticalSection& m_section;
};

// Virtual-key codes of the keys HandleKey acts on.
constexpr unsigned kKeySpace = 0x20;
constexpr unsigned kKeyPageUp = 0x21;
constexpr unsigned kKeyPageDown = 0x22;

constexpr const char* kAboutCaption = "About Zorv Player";
constexpr const char* kAboutText = "Zorv Player, Version 2.0\n"
                                   "Image decoders based on the work of the Independent JPEG Group\n"
                                   "Build 634    20-Feb-2007\n"
                                   "Made by Ostrela, Inc.\n"
                                   "Linux edition";
// MB_OK | MB_ICONINFORMATION of the message-box styles.
constexpr unsigned kAboutStyle = 0x40;

// An address inside the engine library, to find the library's folder.
void AppSceneMarker() {}

} // namespace

CKvoPlatform* cKelvoApp::MakePlatform()
{
    // The caller owns the new object. The method is virtual, so a subclass can hand Init another
    // platform.
    return new CKvoPlatform(this, 0, 0, 0);
}

void cKelvoApp::makeMenus()
{
    // When the resource is missing, empty or begins with an item that has no popup, all four menu
    // pointers stay null, and openRightButtonMenu tests for that before it uses one.
    m_menuResource = sKvoMenu::LoadEngineMenu(220);
    if (!m_menuResource || m_menuResource->items.empty() || !m_menuResource->items.front().popup)
        return;
    // The menu works on a popup that still belongs to m_menuResource, so the resource must outlive
    // the menus. The class declares it ahead of them, which makes it the later one to be
    // destroyed.
    m_contextMenu = std::make_unique<CKvoContextMenu>(this, m_menuResource->items.front().popup.get());
    // The smart pointer takes ownership, so GetSubMenu has to return an object that nothing else
    // deletes.
    m_viewMenu.reset(m_contextMenu->GetSubMenu(eKvoPopupView));
    m_speedMenu.reset(m_contextMenu->GetSubMenu(eKvoPopupSpeed));
    m_helpMenu.reset(m_contextMenu->GetSubMenu(eKvoPopupHelp));
}

CKvoScene* cKelvoApp::GetAppScene(const char* name)
{
    if (!name)
        return nullptr;
    // The address of a function in this library leads to the library's own path, whatever the
    // current directory is. For "/opt/app/libengine.so" the folder is "/opt/app/", and
    // "stf/qzhud.x3d" becomes "/opt/app/stf/qzhud.x3d".
    const std::string module = ZorvModulePathOf(reinterpret_cast<const void*>(&AppSceneMarker));
    const std::size_t slash = module.rfind('/');
    if (slash == std::string::npos)
        return nullptr;
    const std::string folder = module.substr(0, slash + 1);
    const std::string path = folder + name;
    // Opened just to learn whether it can be read: a missing file ends here as null, before the
    // loader is involved.
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return nullptr;
    std::fclose(file);
    // The loader takes the file's folder as the scene's base.
    return CKvoFileLoader::CreateScene(path.c_str(), nullptr, this, 1);
}

CKvoLayer* cKelvoApp::CreateAppLayer()
{
    CKvoScene* scene = GetHUDScene();
    if (!scene)
        return nullptr;
    CKvoLayer* layer = nullptr;
    CKvoArray<CKvoNode*>* roots = nullptr;
    scene->GetChildren(&roots);
    if (roots) {
        if (roots->size() > 0)
            layer = dynamic_cast<CKvoLayer*>((*roots)[0]);
        // This reference goes to the caller. It has to be taken before the array and the scene let
        // go of the node below, or the layer could be freed with them.
        if (layer)
            layer->Ref();
        roots->UnRef();
    }
    scene->RemoveAllChildren();
    scene->UnRef();
    return layer;
}

void cKelvoApp::bindViewpointAnchor(const std::string& name)
{
    if (name.empty())
        return;
    // Application lock first, world lock second. The world pointer is read under the first one, so
    // the world cannot be exchanged between the read and the bind.
    AppLock lock(*this);
    CKvoWorld* world = m_world;
    CKvoScene* scene = world ? world->GetScene() : nullptr;
    if (!scene)
        return;
    world->Lock();
    // The cast passes null through, so an unknown name and a node of another type both end without
    // a bind.
    if (auto* viewpoint = dynamic_cast<CKvoViewpoint*>(scene->GetNamedNode(name.c_str())))
        viewpoint->SetBind(true);
    world->Unlock();
}

void cKelvoApp::Start()
{
    // Stands ahead of the test, so a repeated Start still reaches the network thread but makes no
    // second render thread.
    startNetworkThread();
    if (m_renderThread)
        return;
    auto* thread = new cRenderThread(this);
    {
        AppLock lock(*this);
        m_renderThread = thread;
    }
    // The pointer must be set by now, because setRenderPace skips a null one. The pace is thereby
    // chosen before Begin lets the first frame run.
    setRenderPace(HasFocus());
    thread->Begin(eKvoThreadPriorityNormal, 0);
}

void cKelvoApp::Finish()
{
    cRenderThread* thread = nullptr;
    {
        AppLock lock(*this);
        // The pointer is copied and the lock given back at once: Pause and End run without it, so
        // that a frame in progress can still take the lock and finish.
        thread = m_renderThread;
    }
    if (thread) {
        // Frames stop for good; the thread object frees itself once ended.
        Pause();
        thread->End(true);
        AppLock lock(*this);
        // The pointer is cleared without being followed, since the object may already be gone. The
        // change also makes a loop in WaitForExternalEvents return.
        m_renderThread = nullptr;
    }
    finishNetworkThread();
}

cRenderThread* cKelvoApp::GetRenderThread()
{
    AppLock lock(*this);
    return m_renderThread;
}

void cKelvoApp::setRenderPace(bool focus)
{
    AppLock lock(*this);
    if (m_renderThread)
        m_renderThread->SetSimState(focus ? eKvoSimRunning : eKvoSimSlow);
}

void cKelvoApp::WaitForExternalEvents()
{
    cRenderThread* thread = nullptr;
    {
        AppLock lock(*this);
        thread = m_renderThread;
        if (!thread)
            return;
        // The loop below ends when this flag is lowered again, which nothing in this method does:
        // it has to happen on the thread that runs the frames.
        m_frameWaited = true;
    }
    CKvoThreadEvent* done = thread->GetSyncHandle();
    for (;;) {
        {
            AppLock lock(*this);
            // Finish ended the thread meanwhile: no frame will come.
            if (!m_frameWaited || m_renderThread != thread)
                return;
        }
        // A thread that ended on an error runs no more frames either.
        if (done && done->IsSet())
            return;
        // Sleeps with the lock released, otherwise the frame being waited for could not get in.
        // Taking the thread's own sleep time keeps the checks at the pace of the frames.
        std::this_thread::sleep_for(std::chrono::milliseconds(thread->GetSleepTime()));
    }
}

void cKelvoApp::HandleKey(unsigned virtualKey)
{
    // Other keys return before the lock, so they never wait for a frame. The test also leaves just
    // Space and Page Down for the else branch below.
    if (virtualKey != kKeySpace && virtualKey != kKeyPageDown && virtualKey != kKeyPageUp)
        return;
    AppLock lock(*this);
    CKvoWorld* world = m_world;
    if (!world)
        return;
    world->Lock();
    if (virtualKey == kKeyPageUp)
        world->PreviousViewpoint();
    else
        world->NextViewpoint();
    world->Unlock();
}

void cKelvoApp::HandleChar(unsigned character)
{
    AppLock lock(*this);
    cApplication::HandleChar(character);
}

void cKelvoApp::SetCursor(cCursor cursor)
{
    AppLock lock(*this);
    cApplication::SetCursor(cursor);
}

cCursor cKelvoApp::GetCursor()
{
    AppLock lock(*this);
    return cApplication::GetCursor();
}

void cKelvoApp::SetDefaultCursor()
{
    AppLock lock(*this);
    cApplication::SetDefaultCursor();
}

void cKelvoApp::RequestLoadUrl(const char* url)
{
    if (!url || !*url)
        return;
    requestWorld(url);
}

void cKelvoApp::openRightButtonMenu(int x, int y)
{
    eKvoContextMenuCommand command = eKvoCommandNone;
    switch (m_rightMenuType) {
    case eRightMouseMenuHelp:
        if (m_helpMenu)
            command = m_helpMenu->TrackMenu(x, y);
        break;
    case eRightMouseMenuFull: {
        if (!m_contextMenu)
            return;
        {
            // Both locks hold the world still while the check marks and entries are refreshed.
            // Without a world the menu still opens, as it was last filled.
            AppLock lock(*this);
            if (CKvoWorld* world = m_world) {
                world->Lock();
                m_contextMenu->UpdateContextMenu();
                if (m_viewMenu)
                    CKvoContextMenu::UpdateViewMenu(this, m_viewMenu->GetMenu());
                if (m_speedMenu)
                    CKvoContextMenu::UpdateSpeedMenu(this, m_speedMenu->GetMenu());
                world->Unlock();
            }
        }
        // The guard's scope has ended before the menu opens. It can stay up as long as the user
        // likes, and a lock held here would stop the frames meanwhile.
        command = m_contextMenu->TrackMenu(x, y);
        break;
    }
    default:
        return;
    }
    if (command != eKvoCommandNone)
        DoMenuCommand(command);
}

void cKelvoApp::DoMenuCommand(eKvoContextMenuCommand command)
{
    // Commands that leave the scene alone come first, without a lock.
    switch (command) {
    case eKvoCommandInfoCenter:
        ShowConsole();
        return;
    case eKvoCommandUserGuide:
        ShowUserGuide();
        return;
    case eKvoCommandAbout:
        AboutBox();
        return;
    default:
        break;
    }
    // The remaining commands act on the scene and need both a world and a viewer; without either
    // they are dropped.
    AppLock lock(*this);
    CKvoWorld* world = m_world;
    CKvoViewer* viewer = m_viewer;
    if (!world || !viewer)
        return;
    world->Lock();
    switch (command) {
    case eKvoCommandWalk:
    case eKvoCommandFly:
    case eKvoCommandExamine:
        // Walk gives mode 0 and the others their distance from it, so the menu commands and
        // eNavigationMode must keep the same order.
        viewer->SetNavigationMode(static_cast<eNavigationMode>(command - eKvoCommandWalk));
        break;
    case eKvoCommandSeek:
        viewer->SetSeekMode(1);
        break;
    case eKvoCommandBack:
        // With three moves stored and the undo position at 3, going back is possible and going
        // forward is not; at position 0 it is the other way round.
        if (CanUndoMove())
            UndoMove();
        break;
    case eKvoCommandForward:
        if (CanRedoMove())
            RedoMove();
        break;
    case eKvoCommandFirstViewpoint:
        world->FirstViewpoint();
        break;
    case eKvoCommandLastViewpoint:
        world->LastViewpoint();
        break;
    case eKvoCommandNextViewpoint:
        world->NextViewpoint();
        break;
    case eKvoCommandPreviousViewpoint:
        world->PreviousViewpoint();
        break;
    case eKvoCommandRestoreViewpoint:
        if (CKvoViewpoint* bound = world->GetViewpoint())
            bound->Restore();
        break;
    case eKvoCommandSlower:
    case eKvoCommandSlow:
    case eKvoCommandMedium:
    case eKvoCommandFast:
        // Slower gives speed 0 and the others their distance from it, so these commands must stay
        // in step with eUserSpeed. Faster does not follow this rule and passes its value outright.
        viewer->SetUserSpeed(static_cast<eUserSpeed>(command - eKvoCommandSlower));
        break;
    case eKvoCommandFaster:
        viewer->SetUserSpeed(static_cast<eUserSpeed>(5));
        break;
    default:
        if (command >= eKvoCommandFirstViewpointEntry && command <= eKvoCommandLastViewpointEntry) {
            auto* viewpoints = world->GetViewpoints();
            // The first entry gives index 0. The list may have become shorter since the menu was
            // filled, hence the bounds and null tests before the entry is used.
            const std::size_t index = static_cast<std::size_t>(command - eKvoCommandFirstViewpointEntry);
            if (viewpoints && index < viewpoints->size() && (*viewpoints)[index]) {
                CKvoViewpoint* viewpoint = (*viewpoints)[index];
                world->BindToViewpoint(viewpoint);
                viewpoint->Restore();
            }
        }
        break;
    }
    world->Unlock();
}

void cKelvoApp::AboutBox()
{
    // The message box is tested like a pointer, because it can be absent when no window layer is
    // present; the console then gets a short version line.
    if (ZorvWindowLayerMessageBox)
        ZorvWindowLayerMessageBox(nullptr, kAboutText, kAboutCaption, kAboutStyle);
    else
        WriteToConsole("Zorv Player, Version 2.0");
}
