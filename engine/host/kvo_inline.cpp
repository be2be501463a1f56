/*
 * Implements two groups that carry urls. An Inline's Realize works out its full name, refuses
 * circular or too deep nesting and requests the load; the answer comes through HandleUrlLoaded,
 * which parses the file, or HandleAssetLoaded, which takes a parsed one, and both end in
 * InstanceScene, where the root nodes become children and the postponed group Realize runs. The
 * node lock guards the loading flags, the world lock the change of children. An Anchor loads
 * nothing: its own touch sensor reports hovering and release, which become status text and a
 * followed link.
 */
#include "engine/host/kvo_inline.h"

#include <iterator>
#include <string>

#include "engine/behaviour/kvo_pick_sensors.h"
#include "engine/core/kvo_error.h"
#include "engine/core/kvo_world.h"
#include "engine/host/application.h"
#include "engine/host/kvo_file_manager.h"
#include "engine/loader/kvo_file_loader.h"
#include "engine/loader/kvo_symbols.h"
#include "engine/nodes/kvo_scene.h"
#include "engine/nodes/kvo_viewpoint.h"

// ---- Inline -------------------------------------------------------------------

constinit CKvoClassMember CKvoInline::m_fieldurl =
    KvoFieldMember("url", eMFString, &KvoGetterOf<&CKvoInline::GetUrlField>, &KvoSetterOf<&CKvoInline::SetUrlField>);
// The field and the set_url event share one setter, so a write through either ends in SetUrl and
// sends url_changed.
constinit CKvoClassMember CKvoInline::m_methodset_url =
    KvoMethodMember("set_url", eMFString, &KvoSetterOf<&CKvoInline::SetUrlField>);
constinit CKvoClassMember CKvoInline::m_callbackurl_changed =
    KvoCallbackMember("url_changed", eMFString, &KvoCallbackListOf<&CKvoInline::m_urlChanged>);

namespace {

// Unlike the Anchor's table, this one lists none of the group's children members: an Inline's
// children come from its file.
CKvoClassMember* inlineMembers[] = {&CKvoNode::m_fieldmetadata,          &CKvoNode::m_methodset_metadata,
                                    &CKvoNode::m_callbackmetadata_changed, &CKvoGroup::m_fieldbboxCenter,
                                    &CKvoGroup::m_fieldbboxSize,           &CKvoInline::m_fieldurl,
                                    &CKvoInline::m_methodset_url,          &CKvoInline::m_callbackurl_changed};

// The base URL that a node without one of its own takes from its scene or
// proto context, with a reference for the caller, or null.
CKvoString* ContextBaseUrl(CKvoNode* node)
{
    // The proto context is asked first; the containing scene serves only when there is none. A
    // context without a base gives null, with no second try at the scene.
    CKvoProto* context = node->GetProtoContext();
    if (!context)
        context = node->GetContainingScene();
    return context ? context->GetBaseUrl() : nullptr;
}

} // namespace

KVO_IMPLEMENT_CLASS(CKvoInline, CKvoGroup, &KvoCreate<CKvoInline>, inlineMembers,
                    static_cast<std::int32_t>(std::size(inlineMembers)))

CKvoInline::CKvoInline() = default;

CKvoInline::~CKvoInline()
{
    // No load may call into the node once its destruction began.
    CancelLoads();
    // The children before the scene that holds their names and routes, as
    // a world goes.
    ReleaseChildren();
    if (m_scene)
        m_scene->UnRef();
    if (m_inlineBaseUrl)
        m_inlineBaseUrl->UnRef();
}

// The new list is stored before the callbacks run, so a callback that reads the url back sees the
// new value. The callbacks get the address of a local pointer, which is valid only during the
// call.
void CKvoInline::SetUrl(CKvoArray<CKvoString*>* urls)
{
    CKvoUrlObject::SetUrl(urls);
    SetChanged();
    CKvoArray<CKvoString*>* value = CKvoUrlObject::GetUrl();
    m_urlChanged.CallCallbacks(&value);
}

// m_loading changes under the node lock in Realize and InstanceScene, so it is read under the same
// lock.
bool CKvoInline::IsLoading()
{
    Lock();
    const bool loading = m_loading;
    Unlock();
    return loading;
}

// Climbs the parent chain and looks only at enclosing Inlines. The chain runs across files, since
// loaded roots become children of their Inline, so a file that inlines itself through a second
// file is caught too. An empty name skips the comparison but still counts for depth. With
// kMaxNesting 16, an Inline inside 15 others may load and one inside 16 is refused.
const char* CKvoInline::RefusedNesting(const std::string& full)
{
    int depth = 0;
    for (CKvoNode* node = GetParent(); node; node = node->GetParent()) {
        if (!KvoIsNodeOf(node, CKvoInline::GetClassData()))
            continue;
        auto* outer = static_cast<CKvoInline*>(node->GetImplementation());
        if (!full.empty() && outer->m_fullName == full)
            return "is inside an Inline of the same file";
        if (++depth >= kMaxNesting)
            return "nests Inlines too deep";
    }
    return nullptr;
}

void CKvoInline::Realize()
{
    if (IsRealized())
        return;
    CKvoWorld* world = GetWorld();
    Lock();
    CKvoArray<CKvoString*>* urls = CKvoUrlObject::GetUrl();
    // Nothing to wait for, so the group is realized now; with a url this step is left to
    // InstanceScene.
    if (!urls || urls->empty()) {
        Unlock();
        CKvoGroup::Realize();
        return;
    }
    // Without a world nothing is recorded, so a later Realize can still make the request; once
    // m_loadRequested is set, further calls end here.
    if (m_loadRequested || !world) {
        Unlock();
        return;
    }
    // A base set on the node itself wins. ContextBaseUrl hands over a reference, which is given
    // back after the set.
    if (!CKvoUrlObject::GetBaseUrl())
        if (CKvoString* base = ContextBaseUrl(this)) {
            CKvoUrlObject::SetBaseUrl(base);
            base->UnRef();
        }
    CKvoString* base = CKvoUrlObject::GetBaseUrl();
    const char* first = (*urls)[0] && (*urls)[0]->GetBuf() ? (*urls)[0]->GetBuf() : "";
    // Only the first url makes the name, and it is stored so that Inlines further down can compare
    // theirs with it in RefusedNesting.
    m_fullName = base && base->GetBuf() && *base->GetBuf() ? ComputeFullName(first, base->GetBuf()) : first;
    cApplication* app = world->GetApp();
    if (const char* problem = RefusedNesting(m_fullName)) {
        // Counts as requested, so the warning comes once and no load follows. The warning itself
        // is given after the node lock is released.
        m_loadRequested = true;
        Unlock();
        if (app)
            app->Warn((std::string("the Inline of '") + m_fullName + "' " + problem + "; not loaded").c_str());
        return;
    }
    // Both flags are set before Load: an answer arriving during that call can then clear
    // m_loading, where setting it afterwards would mark a finished load as still running.
    m_loadRequested = true;
    m_loading = true;
    Unlock();
    Load(app, false);
}

CKvoString* CKvoInline::LoadedBaseUrl(CKvoString* url, CKvoString* localFile)
{
    CKvoString* base = CKvoUrlObject::GetBaseUrl();
    // Null strings count as empty. The full name serves here to tell a web file from a local one,
    // and for a web file to give the folder.
    const std::string full = ComputeFullName(url && url->GetBuf() ? url->GetBuf() : "",
                                             base && base->GetBuf() ? base->GetBuf() : "");
    // A file from the web resolves its own references on the web; a local
    // one (or a copy in the cache) in its folder.
    const std::string folder = IsWebPath(full.c_str())
                                   ? ComputeBaseUrl(full.c_str())
                                   : ComputeBaseUrl(localFile && localFile->GetBuf() ? localFile->GetBuf() : "");
    // A base longer than 2047 characters is cut to that length. The new string's reference passes
    // to the caller.
    return new CKvoString(folder.substr(0, 2047).c_str());
}

// Turns a fetched file into an asset and shows it at once. Null means that no asset was made:
// missing arguments, a refused nested load or a file that gave no symbol.
CKvoAsset* CKvoInline::HandleUrlLoaded(CKvoString* url, CKvoString* localFile)
{
    if (!url || !localFile || !localFile->GetBuf())
        return nullptr;
    CKvoWorld* world = GetWorld();
    cApplication* app = world ? world->GetApp() : nullptr;
    const char* path = localFile->GetBuf();
    if (const char* problem = CKvoFileLoader::RefusedNestedLoad(path)) {
        if (app)
            app->Warn((std::string("the Inline of '") + path + "' " + problem + "; not loaded").c_str());
        return nullptr;
    }
    CKvoString* base = LoadedBaseUrl(url, localFile);
    Lock();
    // Replaces the base of an earlier answer; InstanceScene later hands this one to the new scene,
    // so it must be stored before HandleAssetLoaded is called.
    if (m_inlineBaseUrl)
        m_inlineBaseUrl->UnRef();
    m_inlineBaseUrl = base;
    Unlock();
    const std::string full = ComputeFullName(url->GetBuf(), CKvoUrlObject::GetBaseUrl() && CKvoUrlObject::GetBaseUrl()->GetBuf()
                                                                 ? CKvoUrlObject::GetBaseUrl()->GetBuf()
                                                                 : "");
    CKvoSceneSymbol* symbol = nullptr;
    CKvoRefObject* keeper = nullptr;
    // A CKvoError ends as a console warning with symbol still null, and so takes the same way out
    // as a failed parse; other exceptions pass on to the caller.
    try {
        CKvoFileLoader::NameScope named(path, IsWebPath(full.c_str()) ? full.c_str() : nullptr);
        symbol = CKvoFileLoader::LoadScene(path, base, app, 1, &keeper);
    } catch (const CKvoError& e) {
        if (app)
            app->Warn(e.GetText());
    }
    // A file that does not parse leaves the Inline empty; the loader said
    // why on the console.
    if (!symbol) {
        // The loader may have set keeper even though no symbol came back, so its reference is
        // released on this path too.
        if (keeper)
            keeper->UnRef();
        return nullptr;
    }
    // Kind 0 is what HandleAssetLoaded accepts as a scene symbol. The asset is given the keeper as
    // well, and only then is the local reference dropped.
    auto* asset = new CKvoAsset(localFile, 0, symbol, keeper);
    if (keeper)
        keeper->UnRef();
    HandleAssetLoaded(url, asset);
    return asset;
}

void CKvoInline::HandleAssetLoaded(CKvoString* url, CKvoAsset* asset)
{
    // Assets of kind 0 hold a scene symbol (the loader's).
    if (!asset || asset->GetKind() != 0 || !asset->GetData())
        return;
    Lock();
    // Already set when the call comes from HandleUrlLoaded, whose base is then kept.
    const bool haveBase = m_inlineBaseUrl != nullptr;
    Unlock();
    if (!haveBase) {
        // From the asset cache: the base is that of the url given.
        CKvoString* base = LoadedBaseUrl(url, asset->GetName());
        Lock();
        m_inlineBaseUrl = base;
        Unlock();
    }
    CKvoWorld* world = GetWorld();
    InstanceScene(static_cast<CKvoSceneSymbol*>(asset->GetData()), world ? world->GetApp() : nullptr, world);
}

// Runs with the world lock held from LockForLoad on, so each way out after it, the exception path
// included, must unlock the world exactly once.
bool CKvoInline::InstanceScene(CKvoSceneSymbol* symbol, cApplication* app, CKvoWorld* world)
{
    if (!symbol || !world)
        return false;
    // The node may be destroyed meanwhile by a thread that holds the world
    // lock: then it is left alone.
    if (!LockForLoad(world))
        return false;
    try {
        if (m_scene) {
            // Loaded already (a second answer for the same request).
            world->Unlock();
            return true;
        }
        // The scene stays with the Inline after its roots have moved out, because names and routes
        // of the file resolve in it; the destructor releases it.
        CKvoScene* scene = symbol->CreateScene(app, m_inlineBaseUrl);
        m_scene = scene;
        CKvoArray<CKvoNode*>* roots = nullptr;
        scene->GetChildren(&roots);
        if (roots) {
            AddChildren(roots);
            roots->UnRef();
        }
        // The roots join the Inline first and leave the scene afterwards, so that they hang in the
        // tree only under the Inline while the scene is kept for its names.
        scene->RemoveAllChildren();
        Lock();
        // Cleared before the group is realized below: Traverse needs both a realized node and a
        // finished load before it visits the children.
        m_loading = false;
        Unlock();
        SetChildrenDirty();
        SetBoundsDirty();
        world->SetChanged();
        CKvoGroup::Realize();
    } catch (...) {
        // Clears the flag and frees the world before passing the exception on; otherwise IsLoading
        // would stay true and other threads would wait for the world lock.
        Lock();
        m_loading = false;
        Unlock();
        world->Unlock();
        throw;
    }
    world->Unlock();
    return true;
}

void CKvoInline::Update()
{
    if (IsChanged()) {
        // Passes the node's change on to the world before the mark is cleared; the other order
        // would lose it.
        if (CKvoWorld* world = GetWorld())
            world->SetChanged();
    }
    ClearChanged();
}

void CKvoInline::Traverse(CKvoUpdateVisitor* visitor)
{
    if (!IsRealized() || IsLoading())
        return;
    CKvoGroup::Traverse(visitor);
}

CKvoScene* CKvoInline::GetContainingScene()
{
    // Before the load this answers with the surroundings, which is what ContextBaseUrl needs in
    // Realize; afterwards it answers with the file's own scene.
    return m_scene ? m_scene : CKvoGroup::GetContainingScene();
}

CKvoProto* CKvoInline::GetProtoContext()
{
    return m_scene ? m_scene : CKvoGroup::GetProtoContext();
}

bool CKvoInline::GetInterface(int interfaceId, void** out)
{
    // The cast to CKvoUrlObject matters: it is the second base, so its address differs from that
    // of the node, and a void pointer cannot be adjusted later.
    if (interfaceId != kKvoUrlObjectInterface || !out)
        return CKvoGroup::GetInterface(interfaceId, out);
    *out = static_cast<CKvoUrlObject*>(this);
    return true;
}

// ---- Anchor -------------------------------------------------------------------

constinit CKvoClassMember CKvoAnchor::m_fielddescription =
    KvoFieldMember("description", eSFString,
                   &KvoGetterOf<static_cast<void (CKvoAnchor::*)(CKvoString**)>(&CKvoAnchor::GetDescription)>,
                   &KvoSetterOf<&CKvoAnchor::SetDescription>);
constinit CKvoClassMember CKvoAnchor::m_fieldparameter =
    KvoFieldMember("parameter", eMFString,
                   &KvoGetterOf<static_cast<void (CKvoAnchor::*)(CKvoArray<CKvoString*>**)>(&CKvoAnchor::GetParameter)>,
                   &KvoSetterOf<&CKvoAnchor::SetParameter>);
constinit CKvoClassMember CKvoAnchor::m_fieldurl =
    KvoFieldMember("url", eMFString, &KvoGetterOf<&CKvoAnchor::GetUrlField>, &KvoSetterOf<&CKvoAnchor::SetUrlField>);
constinit CKvoClassMember CKvoAnchor::m_methodset_description =
    KvoMethodMember("set_description", eSFString, &KvoSetterOf<&CKvoAnchor::SetDescription>);
constinit CKvoClassMember CKvoAnchor::m_methodset_parameter =
    KvoMethodMember("set_parameter", eMFString, &KvoSetterOf<&CKvoAnchor::SetParameter>);
constinit CKvoClassMember CKvoAnchor::m_methodset_url =
    KvoMethodMember("set_url", eMFString, &KvoSetterOf<&CKvoAnchor::SetUrlField>);
constinit CKvoClassMember CKvoAnchor::m_callbackdescription_changed =
    KvoCallbackMember("description_changed", eSFString, &KvoCallbackListOf<&CKvoAnchor::m_descriptionChanged>);
constinit CKvoClassMember CKvoAnchor::m_callbackparameter_changed =
    KvoCallbackMember("parameter_changed", eMFString, &KvoCallbackListOf<&CKvoAnchor::m_parameterChanged>);
constinit CKvoClassMember CKvoAnchor::m_callbackurl_changed =
    KvoCallbackMember("url_changed", eMFString, &KvoCallbackListOf<&CKvoAnchor::m_urlChanged>);

namespace {

CKvoClassMember* anchorMembers[] = {&CKvoNode::m_fieldmetadata,
                                    &CKvoNode::m_methodset_metadata,
                                    &CKvoNode::m_callbackmetadata_changed,
                                    &CKvoGroup::m_fieldbboxCenter,
                                    &CKvoGroup::m_fieldbboxSize,
                                    &CKvoGroup::m_fieldchildren,
                                    &CKvoAnchor::m_fielddescription,
                                    &CKvoAnchor::m_fieldparameter,
                                    &CKvoAnchor::m_fieldurl,
                                    &CKvoGroup::m_methodaddChildren,
                                    &CKvoGroup::m_methodremoveChildren,
                                    &CKvoGroup::m_methodset_children,
                                    &CKvoAnchor::m_methodset_description,
                                    &CKvoAnchor::m_methodset_parameter,
                                    &CKvoAnchor::m_methodset_url,
                                    &CKvoGroup::m_callbackchildren_changed,
                                    &CKvoAnchor::m_callbackdescription_changed,
                                    &CKvoAnchor::m_callbackparameter_changed,
                                    &CKvoAnchor::m_callbackurl_changed};

} // namespace

KVO_IMPLEMENT_CLASS(CKvoAnchor, CKvoGroup, &KvoCreate<CKvoAnchor>, anchorMembers,
                    static_cast<std::int32_t>(std::size(anchorMembers)))

namespace {

// The last argument is the Anchor registered in the constructor; value points to the sensor's new
// bool.
void AnchorOver(CKvoObject*, CKvoClassMember*, void* value, void* anchor)
{
    static_cast<CKvoAnchor*>(anchor)->PointerOver(*static_cast<bool*>(value));
}

// Pressing over the children and letting go elsewhere does nothing: value is false, but GetIsOver
// is false as well.
void AnchorActive(CKvoObject*, CKvoClassMember*, void* value, void* anchor)
{
    // The release over the children follows the link.
    if (!*static_cast<bool*>(value) && static_cast<CKvoAnchor*>(anchor)->GetTouchSensor()->GetIsOver())
        static_cast<CKvoAnchor*>(anchor)->Activate();
}

} // namespace

// Description and parameter start as empty objects and the setters keep them from becoming null,
// so the other methods use them without a test.
CKvoAnchor::CKvoAnchor()
    : m_description(new CKvoString("")), m_parameter(new CKvoArray<CKvoString*>), m_sensor(new CKvoTouchSensor)
{
    // The Anchor is a target of the pointer as a group of its own.
    SetGroupFlag(1);
    // The sensor is owned here and is not added as a child, so Realize, Update and the three
    // traversal steps each have to call it explicitly.
    m_sensor->SetOwnerNode(this);
    m_sensor->AddCallback(&CKvoPickSensor::m_callbackisOver, &AnchorOver, this);
    m_sensor->AddCallback(&CKvoSensor::m_callbackisActive, &AnchorActive, this);
}

CKvoAnchor::~CKvoAnchor()
{
    m_sensor->UnRef();
    m_description->UnRef();
    m_parameter->UnRef();
}

void CKvoAnchor::Realize()
{
    CKvoGroup::Realize();
    m_sensor->Realize();
    // The same fallback as in the Inline, taken here so that a relative link has a base by the
    // time Activate runs.
    if (!CKvoUrlObject::GetBaseUrl())
        if (CKvoString* base = ContextBaseUrl(this)) {
            CKvoUrlObject::SetBaseUrl(base);
            base->UnRef();
        }
}

void CKvoAnchor::Update()
{
    m_sensor->Update();
    ClearChanged();
}

void CKvoAnchor::PreTraverse()
{
    CKvoGroup::PreTraverse();
    m_sensor->PreTraverse();
}

void CKvoAnchor::Traverse(CKvoUpdateVisitor* visitor)
{
    CKvoGroup::Traverse(visitor);
    m_sensor->Traverse(visitor);
}

void CKvoAnchor::PostTraverse()
{
    CKvoGroup::PostTraverse();
    m_sensor->PostTraverse();
}

void CKvoAnchor::SetBaseUrl(CKvoString* url)
{
    // The url object's base serves the Anchor's own link. The group's is set too, which an Inline
    // leaves out because its children keep the base of their file.
    CKvoUrlObject::SetBaseUrl(url);
    CKvoGroup::SetBaseUrl(url);
}

void CKvoAnchor::SetUrl(CKvoArray<CKvoString*>* urls)
{
    CKvoUrlObject::SetUrl(urls);
    SetChanged();
    CKvoArray<CKvoString*>* value = CKvoUrlObject::GetUrl();
    m_urlChanged.CallCallbacks(&value);
}

void CKvoAnchor::SetDescription(CKvoString* text)
{
    // The new reference is taken before the old one is released. If text is already m_description
    // with a count of 1, it goes to 2 and back to 1; the other order would free it first. Null
    // becomes an empty string.
    if (!text)
        text = new CKvoString("");
    else
        text->Ref();
    m_description->UnRef();
    m_description = text;
    SetChanged();
    m_descriptionChanged.CallCallbacks(&m_description);
}

void CKvoAnchor::SetParameter(CKvoArray<CKvoString*>* parameter)
{
    // Same order of references as in SetDescription; null becomes an empty list, so
    // RequestLinkToUrl is not given a null parameter.
    if (!parameter)
        parameter = new CKvoArray<CKvoString*>;
    else
        parameter->Ref();
    m_parameter->UnRef();
    m_parameter = parameter;
    SetChanged();
    m_parameterChanged.CallCallbacks(&m_parameter);
}

void CKvoAnchor::PointerOver(bool over)
{
    CKvoWorld* world = GetWorld();
    cApplication* app = world ? world->GetApp() : nullptr;
    if (!app)
        return;
    if (!over) {
        app->SetStatusText("");
        return;
    }
    // An empty description counts as none, so the first url is shown in its place.
    CKvoArray<CKvoString*>* urls = CKvoUrlObject::GetUrl();
    if (m_description->GetBuf() && *m_description->GetBuf())
        app->SetStatusText(m_description->GetBuf());
    else if (urls && !urls->empty() && (*urls)[0] && (*urls)[0]->GetBuf())
        app->SetStatusText((*urls)[0]->GetBuf());
    else
        app->SetStatusText("");
}

void CKvoAnchor::Activate()
{
    CKvoArray<CKvoString*>* urls = CKvoUrlObject::GetUrl();
    // The first url alone decides whether there is a link and of which kind; an empty list, a null
    // entry or an empty text ends the click without effect.
    if (!urls || urls->empty() || !(*urls)[0] || !(*urls)[0]->GetBuf())
        return;
    CKvoWorld* world = GetWorld();
    if (!world)
        return;
    const char* first = (*urls)[0]->GetBuf();
    if (!*first)
        return;
    if (const char* name = GetViewpointAnchor(first)) {
        // A viewpoint of the current world, whatever file comes before it.
        CKvoScene* scene = world->GetContainingScene();
        // Looked up in the world's scene and not in the Anchor's own, so an Anchor inside an
        // inlined file reaches the viewpoints of the outer world.
        CKvoNode* node = scene ? scene->GetNamedNode(name) : nullptr;
        if (node && KvoIsNodeOf(node, CKvoViewpoint::GetClassData()))
            static_cast<CKvoViewpoint*>(node->GetImplementation())->SetBind(true);
        // Returns even when no such viewpoint was found: an unknown name does nothing and is not
        // passed to the host as a link.
        return;
    }
    cApplication* app = world->GetApp();
    CKvoFileManager* manager = app ? app->GetFileManager() : nullptr;
    if (!manager)
        return;
    CKvoString* base = CKvoUrlObject::GetBaseUrl();
    // The whole list is handed over, not just the first url, with an empty base when none is
    // known.
    manager->RequestLinkToUrl(urls, base && base->GetBuf() ? base->GetBuf() : "", m_parameter);
}
