/*
 * Lets scripts and outside callers act on the running application: load or replace worlds, find
 * and create nodes, edit routes, steer the viewer and listen for browser events. URL loads share
 * one path: loadUrl packs the caller's wishes into a request, the file manager answers through
 * RequestLoaded or RequestFailed, and ReleaseRequest drops the references at the end. In between,
 * handleUrlLoaded parses the file and passes the scene to the application, to a waiting result or
 * to an event of a node. The browser's own lock guards the result's scene slot, which the waiting
 * and the serving thread share.
 */
#include "engine/host/kvo_browser.h"

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "engine/behaviour/kvo_route.h"
#include "engine/core/kvo_string.h"
#include "engine/core/kvo_world.h"
#include "engine/host/kelvo_app.h"
#include "engine/host/kvo_file_manager.h"
#include "engine/host/kvo_navigation_info.h"
#include "engine/host/kvo_sai.h"
#include "engine/host/kvo_url_object.h"
#include "engine/host/kvo_viewer.h"
#include "engine/loader/kvo_file_loader.h"
#include "engine/loader/kvo_symbol_table.h"
#include "engine/nodes/kvo_scene.h"
#include "engine/nodes/kvo_viewpoint.h"
#include "engine/script/kvo_script.h"

KVO_IMPLEMENT_CLASS(CKvoBrowser, CKvoObject, nullptr, nullptr, 0)

sKvoBrowserResult::~sKvoBrowserResult()
{
    // The slot can hold the failure marker instead of a scene. That value is no object and must
    // not be released.
    if (scene && scene != kKvoBrowserLoadFailed)
        scene->UnRef();
}

// One load in flight: what the browser asked for, kept by the file
// manager's request until it is freed (served, failed or cancelled).
struct CKvoBrowser::sRequest {
    // Set by loadUrl and given back by ReleaseRequest; the struct has no destructor that would do
    // it. The reference keeps the browser alive, and with it the lock used by the callbacks, until
    // the request is freed.
    CKvoBrowser* browser = nullptr; // referenced
    char baseUrl[2048] = {};
    bool replace = false;
    CKvoNode* node = nullptr; // referenced
    // Belongs to the class of the node, so it is not counted.
    CKvoClassMember* member = nullptr;
    sKvoBrowserResult* result = nullptr; // referenced
    KvoBrowserLoadCallback callback = nullptr;
    void* data = nullptr;
};

namespace {

// Gives each root node of the scene its own copy of the base URL.
void GiveBaseUrl(CKvoScene* scene, const char* baseUrl)
{
    CKvoArray<CKvoNode*>* roots = scene->GetRootNodes();
    if (!roots)
        return;
    for (CKvoNode* node : *roots) {
        // A separate string for each root, so no two of them share one object. The creating
        // reference is dropped once the node has been given the string.
        auto* url = new CKvoString(baseUrl ? baseUrl : "");
        node->SetBaseUrl(url);
        url->UnRef();
    }
    roots->UnRef();
}

// The scene of the current world, or null when there is no application, no world or no scene. No
// reference is added for the caller.
CKvoScene* WorldScene(cApplication* app)
{
    CKvoWorld* world = app ? app->GetWorld() : nullptr;
    return world ? world->GetScene() : nullptr;
}

} // namespace

CKvoBrowser::CKvoBrowser(cApplication* app) : m_app(app) {}

CKvoBrowser::~CKvoBrowser()
{
    // Drops the script if a reference on it is held; a script set through SetOwningNode is just
    // forgotten.
    SetContainingNode(nullptr);
}

// ---- loading ----

void CKvoBrowser::loadUrl(CKvoArray<CKvoString*>* urls, KvoBrowserLoadCallback callback, void* data)
{
    loadUrl(urls, nullptr, nullptr, nullptr, true, callback, data);
}

void CKvoBrowser::loadUrl(CKvoArray<CKvoString*>* urls, CKvoNode* node, const char* event, sKvoBrowserResult* result,
                          bool replace, KvoBrowserLoadCallback callback, void* data)
{
    CKvoClassMember* member = nullptr;
    if (node) {
        CKvoClass* cls = node->GetClass();
        member = event ? cls->FindMethod(event) : nullptr;
        // An event may be given without its prefix: when "translation" finds no method,
        // "set_translation" is tried.
        if (!member && event) {
            const std::string set = std::string("set_") + event;
            member = cls->FindMethod(set.c_str());
        }
        // Without a matching event nothing is queued and the callback is never called. The same
        // holds for the empty URL list below, and a waiting caller notices it by the result's
        // reference count.
        if (!member)
            return;
    }
    if (!urls || urls->empty() || !(*urls)[0] || !(*urls)[0]->GetBuf() || !*(*urls)[0]->GetBuf())
        return;
    const char* first = (*urls)[0]->GetBuf();
    const char* base = m_baseUrl ? m_baseUrl : "";
    const std::string full = FullFirstUrl(base, first);
    CKvoFileManager* manager = m_app ? m_app->GetFileManager() : nullptr;
    if (!manager)
        return;
    auto* request = new sRequest;
    request->browser = this;
    Ref();
    // The nodes of the new scene resolve their own addresses against the place they were loaded
    // from, so this base comes from the first URL in full and not from the browser's base.
    const std::string requestBase = CKvoUrlObject::ComputeBaseUrl(full.c_str());
    // Copies at most 2047 characters. The array starts out zeroed and its last byte is never
    // written, so a longer text is cut but still terminated.
    std::strncpy(request->baseUrl, requestBase.c_str(), sizeof request->baseUrl - 1);
    request->replace = replace;
    request->node = node;
    if (node)
        node->Ref();
    request->member = member;
    request->result = result;
    if (result)
        result->Ref();
    request->callback = callback;
    request->data = data;
    // From here the request belongs to the file manager, which hands it back to ReleaseRequest
    // when it is done with it. The browser's own base goes along, because the list still holds the
    // URLs as the caller wrote them.
    manager->RequestLoadUrl(urls, base, &RequestLoaded, nullptr, &RequestFailed, nullptr, request, false, false,
                            nullptr, &ReleaseRequest);
}

std::string CKvoBrowser::FullFirstUrl(const char* base, const char* first)
{
    if (!base || !*base)
        return first;
    if (CKvoUrlObject::IsRootedPath(first))
        // On a server the path starts at its root; on this machine it is
        // a path of its own.
        return CKvoUrlObject::IsWebPath(base) ? CKvoUrlObject::ComputeRootedUrl(base) + first : std::string(first);
    if (CKvoUrlObject::IsRelativePath(first))
        return std::string(base) + first;
    return first;
}

std::string CKvoBrowser::LoadedBaseUrl(const char* base, const char* first)
{
    return CKvoUrlObject::ComputeBaseUrl(FullFirstUrl(base, first).c_str());
}

CKvoAsset* CKvoBrowser::RequestLoaded(CKvoString* url, CKvoString* file, void* data)
{
    auto* r = static_cast<sRequest*>(data);
    r->browser->handleUrlLoaded(url, file, r->baseUrl, r->node, r->member, r->result, r->replace, r->callback,
                                r->data);
    // The scene has been delivered by the call above, so there is no asset to give back.
    return nullptr;
}

void CKvoBrowser::RequestFailed(CKvoString*, CKvoString*, void* data)
{
    // A download that fails ends a blocking load as a failed parse does.
    auto* r = static_cast<sRequest*>(data);
    if (r->result) {
        r->browser->Lock();
        // The marker goes into an empty slot only, so it never overwrites a scene that has already
        // arrived.
        if (!r->result->scene)
            r->result->scene = kKvoBrowserLoadFailed;
        r->browser->Unlock();
    }
}

void CKvoBrowser::ReleaseRequest(void* data)
{
    auto* r = static_cast<sRequest*>(data);
    if (r->result) {
        // A request freed unserved (the network thread stopped) fails too.
        r->browser->Lock();
        // After a successful load the waiting thread may have emptied the slot already, and the
        // marker then lands there too. That does no harm, as the waiter has its scene and the
        // destructor skips the marker.
        if (!r->result->scene)
            r->result->scene = kKvoBrowserLoadFailed;
        r->browser->Unlock();
        r->result->UnRef();
    }
    if (r->node)
        r->node->UnRef();
    // The browser goes last of the references, since its lock was needed above and this may be the
    // one that kept it alive.
    r->browser->UnRef();
    delete r;
}

void CKvoBrowser::handleUrlLoaded(CKvoString* url, CKvoString* file, const char* baseUrl, CKvoNode* node,
                                  CKvoClassMember* member, sKvoBrowserResult* result, bool replace,
                                  KvoBrowserLoadCallback callback, void* data)
{
    // The loader and the scene keep references on the base URL: a string of its own.
    auto* base = new CKvoString(baseUrl ? baseUrl : "");
    CKvoScene* scene =
        file && file->GetBuf() ? CKvoFileLoader::CreateScene(file->GetBuf(), base, m_app, 1) : nullptr;
    base->UnRef();
    // A file that gives no scene ends here. A waiting result learns of it through the marker; the
    // callback is not called.
    if (!scene) {
        if (result) {
            Lock();
            result->scene = kKvoBrowserLoadFailed;
            Unlock();
        }
        return;
    }
    GiveBaseUrl(scene, baseUrl);
    // The URL that loaded, in full, for the execution context's worldURL.
    if (url && url->GetBuf() && !scene->GetWorldURL())
        scene->SetWorldURL(FullFirstUrl(m_baseUrl ? m_baseUrl : "", url->GetBuf()).c_str());
    if (replace) {
        // ReplaceWorld takes over the scene's reference, so it is released here only when the
        // application is of another kind.
        if (auto* app = dynamic_cast<cKelvoApp*>(m_app))
            app->ReplaceWorld(scene);
        else
            scene->UnRef();
    } else if (result) {
        Lock();
        // The first scene to arrive stays. One that finds the slot filled is released, as nobody
        // would fetch it.
        if (!result->scene)
            result->scene = scene;
        else
            scene->UnRef();
        Unlock();
    } else if (node && member) {
        CKvoWorld* world = m_app ? m_app->GetWorld() : nullptr;
        // The world stays locked while the node receives its new children, so that no frame works
        // on a half-delivered event.
        if (world)
            reinterpret_cast<CKvoObject*>(world)->Lock();
        try {
            if (m_app)
                m_app->AddEventReceiver(node);
            // The array is fetched before the scene is emptied. It carries the nodes over to the
            // event, so they leave the loaded scene before the receiving node gets them.
            CKvoArray<CKvoNode*>* roots = scene->GetRootNodes();
            scene->RemoveAllChildren();
            if (roots) {
                node->CallMethod(member, &roots);
                roots->UnRef();
            }
            if (world)
                world->SetChanged();
        } catch (...) {
            // An exception from the event's code must not leave the world locked, so the lock and
            // the scene are given back before it travels on.
            if (world)
                reinterpret_cast<CKvoObject*>(world)->Unlock();
            scene->UnRef();
            throw;
        }
        if (world)
            reinterpret_cast<CKvoObject*>(world)->Unlock();
        scene->UnRef();
    } else {
        scene->UnRef();
    }
    if (callback)
        callback(url, file, data);
}

// Turns the queued load into a blocking call by polling the result for up to kLoadWait seconds.
// The loop serves no requests itself and relies on another thread to do so.
CKvoSAIScene* CKvoBrowser::createVrmlFromUrl(CKvoArray<CKvoString*>* urls, CKvoSAINodeEventSink* sink)
{
    auto* result = new sKvoBrowserResult;
    loadUrl(urls, nullptr, nullptr, result, false, nullptr, nullptr);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kLoadWait);
    CKvoScene* scene = nullptr;
    for (;;) {
        Lock();
        // Reading and emptying the slot under one lock moves the scene's reference to this thread,
        // so the result's destructor will not release it a second time.
        scene = result->scene;
        result->scene = nullptr;
        Unlock();
        if (scene || std::chrono::steady_clock::now() >= deadline)
            break;
        // Without a request (an empty list) nothing will come.
        if (result->GetRefCount() == 1)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!scene) {
        // Timed out: a scene that arrives later is the result's to release.
        result->UnRef();
        return nullptr;
    }
    result->UnRef();
    if (scene == kKvoBrowserLoadFailed)
        return nullptr;
    // The scene is not released on this path; its reference goes along with the new handle.
    return new CKvoSAIScene(m_app, scene, sink, true);
}

void CKvoBrowser::createVrmlFromUrl(CKvoArray<CKvoString*>* urls, CKvoNode* node, const char* event,
                                    KvoBrowserLoadCallback callback, void* data)
{
    loadUrl(urls, node, event, nullptr, false, callback, data);
}

CKvoSAIScene* CKvoBrowser::createVrmlFromString(CKvoString* text, CKvoSAINodeEventSink* sink)
{
    if (!text || !text->GetBuf())
        return nullptr;
    // The text has no address of its own, so its relative URLs are resolved against the browser's
    // base, or an empty one.
    auto* base = new CKvoString(m_baseUrl ? m_baseUrl : "");
    CKvoScene* scene = CKvoFileLoader::CreateScene(text, base, m_app, 1);
    base->UnRef();
    if (!scene)
        return nullptr;
    GiveBaseUrl(scene, m_baseUrl);
    return new CKvoSAIScene(m_app, scene, sink, true);
}

void CKvoBrowser::replaceWorld(CKvoSAIScene* scene)
{
    if (auto* app = dynamic_cast<cKelvoApp*>(m_app)) {
        // A null handle passes null on, which gives the application an empty world.
        CKvoScene* s = scene ? scene->GetScene() : nullptr;
        // The world takes its own reference.
        if (s)
            s->Ref();
        app->ReplaceWorld(s);
    }
}

// ---- status ----

const char* CKvoBrowser::getName()
{
    return "Zorv Player";
}

const char* CKvoBrowser::getVersion()
{
    return "Version 2.0";
}

float CKvoBrowser::getCurrentFrameRate()
{
    return m_app ? static_cast<float>(m_app->GetFrameRate()) : 0.0f;
}

float CKvoBrowser::getCurrentSpeed()
{
    CKvoWorld* world = m_app ? m_app->GetWorld() : nullptr;
    // Falls back to a speed of 0 when the world or its navigation info is absent.
    CKvoNavigationInfo* info = world ? world->GetNavigationInfo() : nullptr;
    return info ? info->GetSpeed() : 0.0f;
}

void CKvoBrowser::setDescription(const char* text)
{
    if (m_app)
        m_app->SetStatusText(text ? text : "");
}

void CKvoBrowser::print(const char* text)
{
    if (m_app)
        m_app->WriteToConsole(text ? text : "");
}

void CKvoBrowser::showConsole() {}

// ---- nodes and routes ----

CKvoNode* CKvoBrowser::getNode(const char* name)
{
    CKvoScene* scene = WorldScene(m_app);
    return scene && name ? scene->GetNamedNode(name) : nullptr;
}

CKvoNode* CKvoBrowser::createNode(const char* type)
{
    if (!type)
        return nullptr;
    // Null for an unknown type name and for a class that cannot be created.
    auto* symbol = static_cast<CKvoClassSymbol*>(CKvoFileLoader::GetClassSymbols()->LookupSymbol(type));
    if (!symbol || !symbol->CanCreate())
        return nullptr;
    return reinterpret_cast<CKvoNode*>(symbol->GetClass()->Create());
}

CKvoProto* CKvoBrowser::getProtoContext()
{
    // A browser inside a script works in the prototype that contains the script; without a script
    // it works on the world's scene. Routes are added and deleted in this context, while getNode
    // searches the world's scene in both cases.
    if (m_containingNode)
        return m_containingNode->GetProtoContext();
    return WorldScene(m_app);
}

CKvoRoute* CKvoBrowser::addRoute(CKvoNode* from, const char* fromEvent, CKvoNode* to, const char* toEvent)
{
    CKvoProto* proto = getProtoContext();
    return proto ? proto->AddRouteByName(m_app, from, fromEvent, to, toEvent) : nullptr;
}

void CKvoBrowser::deleteRoute(CKvoNode* from, const char* fromEvent, CKvoNode* to, const char* toEvent)
{
    if (CKvoProto* proto = getProtoContext())
        proto->DeleteRouteByName(from, fromEvent, to, toEvent);
}

CKvoExecutionContext* CKvoBrowser::getExecutionContext()
{
    CKvoProto* ctx = getProtoContext();
    if (!ctx)
        return nullptr;
    // The class is checked at run time before the downcast: a scene gets the fuller handle,
    // another prototype the plain one. Each call makes a new handle.
    if (ctx->GetClass()->IsA(CKvoScene::GetClassData()))
        return new CKvoSAIScene(m_app, static_cast<CKvoScene*>(ctx), GetEventSink());
    return new CKvoExecutionContext(m_app, ctx, GetEventSink());
}

// ---- navigation ----

void CKvoBrowser::moveView(eKvoBrowserNavAxis axis, int amount)
{
    // The axis is cast by its number, here and in the two methods below, so both axis enumerations
    // must list the axes in the same order.
    if (CKvoViewer* viewer = m_app ? m_app->GetViewer() : nullptr)
        viewer->Move(static_cast<eKvoViewerNavAxis>(axis), amount);
}

void CKvoBrowser::rotateView(eKvoBrowserNavAxis axis, int amount)
{
    if (CKvoViewer* viewer = m_app ? m_app->GetViewer() : nullptr)
        viewer->Rotate(static_cast<eKvoViewerNavAxis>(axis), amount);
}

void CKvoBrowser::orbitView(eKvoBrowserNavAxis axis, int amount)
{
    if (CKvoViewer* viewer = m_app ? m_app->GetViewer() : nullptr)
        viewer->Orbit(static_cast<eKvoViewerNavAxis>(axis), amount);
}

void CKvoBrowser::firstViewpoint()
{
    if (CKvoWorld* world = m_app ? m_app->GetWorld() : nullptr)
        world->FirstViewpoint();
}

void CKvoBrowser::lastViewpoint()
{
    if (CKvoWorld* world = m_app ? m_app->GetWorld() : nullptr)
        world->LastViewpoint();
}

void CKvoBrowser::nextViewpoint()
{
    if (CKvoWorld* world = m_app ? m_app->GetWorld() : nullptr)
        world->NextViewpoint();
}

void CKvoBrowser::previousViewpoint()
{
    if (CKvoWorld* world = m_app ? m_app->GetWorld() : nullptr)
        world->PreviousViewpoint();
}

std::vector<CKvoSAINode*>* CKvoBrowser::getViewpoints()
{
    CKvoWorld* world = m_app ? m_app->GetWorld() : nullptr;
    if (!world)
        return nullptr;
    // The caller receives the vector and the handles in it. Without a world the answer is null,
    // while a world that has no viewpoints gives an empty vector.
    auto* out = new std::vector<CKvoSAINode*>;
    if (auto* list = world->GetViewpoints())
        for (CKvoViewpoint* viewpoint : *list) {
            auto* handle = new CKvoSAINode(reinterpret_cast<CKvoNode*>(viewpoint));
            handle->SetSink(GetEventSink());
            out->push_back(handle);
        }
    return out;
}

// ---- events and accessors ----

void CKvoBrowser::AddEventCallback(KvoBrowserEventCallback function, void* data)
{
    if (function)
        m_callbacks.push_back({function, data});
}

void CKvoBrowser::RemoveEventCallback(KvoBrowserEventCallback function, void* data)
{
    std::erase_if(m_callbacks, [&](const sCallback& c) { return c.function == function && c.data == data; });
}

void CKvoBrowser::CallEventCallbacks(eKvoBrowserEvent event)
{
    // A copy: a callback may take itself out.
    const std::vector<sCallback> callbacks = m_callbacks;
    // Since the loop runs over the copy, a callback removed by an earlier one in the same round is
    // still called, so its data must stay valid until the round ends.
    for (const sCallback& c : callbacks)
        c.function(event, c.data);
}

void CKvoBrowser::HandleWorldLoaded()
{
    CallEventCallbacks(eKvoBrowserWorldLoaded);
}

void CKvoBrowser::SetBaseUrl(const char* url)
{
    m_baseUrl = url ? url : "";
}

const char* CKvoBrowser::GetBaseUrl()
{
    return m_baseUrl;
}

cApplication* CKvoBrowser::GetApplication()
{
    return m_app;
}

void CKvoBrowser::SetContainingNode(CKvoScript* script)
{
    // The new script is referenced before the old one is released, so setting the same script
    // again cannot free it in between.
    if (script)
        script->Ref();
    if (m_containingNode && m_holdsContainingNode)
        m_containingNode->UnRef();
    m_containingNode = script;
    m_holdsContainingNode = true;
}

void CKvoBrowser::SetOwningNode(CKvoScript* script)
{
    if (m_containingNode && m_holdsContainingNode)
        m_containingNode->UnRef();
    m_containingNode = script;
    // No reference is taken, so the browser does not keep this script alive. The flag tells the
    // next setter, and the destructor through it, not to release the pointer.
    m_holdsContainingNode = false;
}

CKvoScript* CKvoBrowser::GetContainingNode()
{
    return m_containingNode;
}

CKvoSAINodeEventSink* CKvoBrowser::GetEventSink()
{
    // The script itself is the sink, so handles made here report their events to it; without a
    // script they get none.
    return m_containingNode ? static_cast<CKvoSAINodeEventSink*>(m_containingNode) : nullptr;
}
