// The Browser global of every script context, and the execution-context and
// scene objects that its currentScene and createX3DFromString answer.
#include "engine/script/es_browser_object.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "engine/core/kvo_error.h"
#include "engine/core/kvo_field_mf.h"
#include "engine/core/kvo_string.h"
#include "engine/host/kvo_browser.h"
#include "engine/host/kvo_sai.h"
#include "engine/nodes/kvo_node.h"
#include "engine/script/es_context.h"
#include "engine/script/es_field_object.h"
#include "engine/script/es_global_scope.h"
#include "engine/script/es_node_object.h"
#include "engine/script/es_script_context.h"
#include "engine/script/es_string.h"
#include "engine/script/kvo_script.h"

namespace {

// Text conversion shared by setDescription and print. The context argument plays no part in the
// result.
std::string TextOf(CKvoESContext*, const sKvoESValue& v)
{
    return KvoESToText(v);
}

// Converts a script value to a 32-bit integer, truncating toward zero: 12.7 gives 12, true gives
// 1, and the string "3px" gives 3 because strtod stops at the first character it can't use.
// Undefined, null and text without a leading number give 0. An object gives the serial number that
// the context keeps for it, or 0 when there is no object or no context.
int IntegerOf(CKvoESContext* context, const sKvoESValue& v)
{
    double d = 0;
    switch (v.type) {
    case eESNumber:
        d = v.payload.number;
        break;
    case eESBoolean:
        d = v.payload.boolean ? 1 : 0;
        break;
    case eESString:
        d = std::strtod(KvoESToText(v).c_str(), nullptr);
        break;
    case eESObject:
        d = v.payload.object && context ? static_cast<double>(context->GetObjectSerial(v.payload.object)) : 0;
        break;
    default:
        break;
    }
    // NaN is the one value unequal to itself, so the first test catches it. The bounds keep the
    // cast below defined: 2147483648 and the infinities become 0, while -2147483648.5 passes and
    // truncates to -2147483648.
    if (!(d == d) || d >= 2147483648.0 || d <= -2147483649.0)
        return 0;
    return static_cast<int>(std::trunc(d));
}

// Null when the value is not a node object, which callers use as their type check. No reference is
// added here for the caller.
CKvoNode* NodeOf(const sKvoESValue& v)
{
    CKvoESNodeObject* o = KvoESGetNodeObject(v);
    return o ? o->GetNode() : nullptr;
}

// Like NodeOf, but answers the access-interface handle that the node object wraps, which the
// execution-context methods work with. No reference is added for the caller.
CKvoSAINode* HandleOf(const sKvoESValue& v)
{
    CKvoESNodeObject* o = KvoESGetNodeObject(v);
    return o ? o->GetHandle() : nullptr;
}

// The script node that owns this context, seen as an event sink. Null when the context has no
// script context or that has no script node yet, so callers must be able to pass a null sink on.
CKvoSAINodeEventSink* SinkOf(CKvoESContext* context)
{
    CKvoScriptContext* sc = CKvoScriptContext::Of(context);
    return sc && sc->GetScriptNode() ? static_cast<CKvoSAINodeEventSink*>(sc->GetScriptNode()) : nullptr;
}

// A node object over the handle (which the caller gives up), or undefined.
sKvoESValue NodeValue(CKvoESContext* context, CKvoSAINode* handle)
{
    if (!handle)
        return sKvoESValue::Undefined();
    // The node object is made before the handle is released; the other order could drop the last
    // reference while the handle is still needed.
    CKvoESNodeObject* o = KvoESNewNodeObject(handle, context);
    handle->UnRef();
    return sKvoESValue::Object(o);
}

// Accepts nothing but a non-empty string as the first argument. A number is not converted, so
// getNode(42) is refused although 42 has a text form. When this answers false, the content of name
// must not be used.
bool UsableName(int argc, sKvoESValue* argv, std::string* name)
{
    if (argc < 1 || argv[0].type != eESString)
        return false;
    *name = KvoESToText(argv[0]);
    return !name->empty();
}

// An array user object of node objects over the handles (given up), or null.
sKvoESValue NodeArray(CKvoESContext* context, std::vector<CKvoSAINode*>* handles)
{
    // Takes over the vector as well as the handles in it, so both are given up on this path too.
    // No handles means null for the script, not an array of length 0.
    if (!handles || handles->empty()) {
        if (handles)
            for (CKvoSAINode* h : *handles)
                h->UnRef();
        delete handles;
        return sKvoESValue::Null();
    }
    // Each node object made in the loop is an allocation, and the array is not yet reachable from
    // any script value. Holding it in the scope keeps it alive until it is returned.
    CKvoESNativeScope scope(context);
    CKvoESUserObject* array = KvoESNewArrayObject(context, 0, nullptr);
    scope.Hold(sKvoESValue::Object(array));
    for (CKvoSAINode* h : *handles) {
        // As in NodeValue, the wrapper comes first and the vector's reference on the handle goes
        // after it.
        array->Push(sKvoESValue::Object(KvoESNewNodeObject(h, context)));
        h->UnRef();
    }
    delete handles;
    return sKvoESValue::Object(array);
}

} // namespace

// ---- execution contexts and scenes ----

CKvoESExecutionContext::CKvoESExecutionContext(CKvoESContext* context, CKvoExecutionContext* ctx)
    : CKvoESBuiltinObject(context, ctx, eESOtherObject)
{
}

// The cast is valid because the constructor accepts nothing but an execution context as the
// wrapped object.
CKvoExecutionContext* CKvoESExecutionContext::GetExecutionContext() const
{
    return static_cast<CKvoExecutionContext*>(GetObject());
}

// Common body of the five name lookups. A missing, empty or non-string name answers undefined
// without asking the context, and so does a lookup that finds nothing, because NodeValue maps a
// null handle to undefined. A script therefore can't tell a bad name from an unknown one.
sKvoESValue CKvoESExecutionContext::LookupNode(int argc, sKvoESValue* argv, int which)
{
    std::string name;
    if (!UsableName(argc, argv, &name))
        return sKvoESValue::Undefined();
    CKvoExecutionContext* ctx = GetExecutionContext();
    CKvoSAINode* handle = nullptr;
    switch (which) {
    case 0:
        handle = ctx->GetNode(name.c_str());
        break;
    case 1:
        handle = ctx->GetImportedNode(name.c_str());
        break;
    case 2:
        handle = ctx->CreateNode(name.c_str());
        break;
    case 3:
        handle = ctx->CreateProto(name.c_str());
        break;
    default:
        // Exported nodes exist on scenes alone. On a plain execution context the cast gives null,
        // the handle stays null and the script gets undefined.
        if (auto* scene = dynamic_cast<CKvoSAIScene*>(ctx))
            handle = scene->GetExportedNode(name.c_str());
        break;
    }
    // The sink is set while this function still holds the handle, since NodeValue gives that
    // reference up. It ties the handle to the script node of the calling context.
    if (handle)
        handle->SetSink(SinkOf(GetContext()));
    return NodeValue(GetContext(), handle);
}

namespace {
// Defines one native method with self already cast to the execution-context object. The cast is
// unchecked, so these functions may be listed only in the member tables of CKvoESExecutionContext
// and classes derived from it. The body is variadic because commas in it, as in a declaration of
// two variables, would otherwise split it into several macro arguments. The void casts quiet
// warnings in bodies that leave a parameter unused.
#define KVO_CTX_METHOD(fn, ...)                                                                   \
    sKvoESValue fn(CKvoESObject* self, int argc, sKvoESValue* argv)                               \
    {                                                                                              \
        auto* o = static_cast<CKvoESExecutionContext*>(self);                                      \
        (void)o;                                                                                   \
        (void)argc;                                                                                \
        (void)argv;                                                                                \
        __VA_ARGS__                                                                                \
    }
// The last argument selects the case in LookupNode and must stay in step with its switch. Further
// down, addRoute expects node, field name, node, field name; it releases the route it gets back
// and answers undefined whether or not a route was made.
KVO_CTX_METHOD(CtxGetNode, return o->LookupNode(argc, argv, 0);)
KVO_CTX_METHOD(CtxGetImportedNode, return o->LookupNode(argc, argv, 1);)
KVO_CTX_METHOD(CtxCreateNode, return o->LookupNode(argc, argv, 2);)
KVO_CTX_METHOD(CtxCreateProto, return o->LookupNode(argc, argv, 3);)
KVO_CTX_METHOD(CtxNull, return sKvoESValue::Null();)
KVO_CTX_METHOD(CtxAddRoute, {
    if (argc < 4)
        return sKvoESValue::Undefined();
    CKvoSAINode* from = HandleOf(argv[0]);
    CKvoSAINode* to = HandleOf(argv[2]);
    const std::string out = KvoESToText(argv[1]), in = KvoESToText(argv[3]);
    if (!from || !to || out.empty() || in.empty())
        return sKvoESValue::Undefined();
    if (CKvoSAIRoute* route = o->GetExecutionContext()->AddRoute(from, out.c_str(), to, in.c_str()))
        route->UnRef();
    return sKvoESValue::Undefined();
})
KVO_CTX_METHOD(SceneGetExportedNode, return o->LookupNode(argc, argv, 4);)
KVO_CTX_METHOD(SceneGetMetaData, {
    std::string name;
    auto* scene = dynamic_cast<CKvoSAIScene*>(o->GetExecutionContext());
    if (!scene || !UsableName(argc, argv, &name))
        return sKvoESValue::Undefined();
    CKvoString* value = scene->GetMetaData(name.c_str());
    return KvoESNewString(o->GetContext(), value && value->GetBuf() ? value->GetBuf() : "");
})
KVO_CTX_METHOD(SceneSetMetaData, {
    std::string name;
    auto* scene = dynamic_cast<CKvoSAIScene*>(o->GetExecutionContext());
    if (scene && argc >= 2 && UsableName(argc, argv, &name) && argv[1].type == eESString) {
        // Both strings start with a reference owned by this function, which is given up after the
        // scene has been handed the pair. Neither may be released before SetMetaData has returned.
        auto* key = new CKvoString(name.c_str());
        auto* value = new CKvoString(KvoESToText(argv[1]).c_str());
        scene->SetMetaData(key, value);
        key->UnRef();
        value->UnRef();
    }
    return sKvoESValue::Number(0);
})
KVO_CTX_METHOD(SceneAddRootNode, {
    auto* scene = dynamic_cast<CKvoSAIScene*>(o->GetExecutionContext());
    if (scene && argc >= 1 && HandleOf(argv[0]))
        scene->AddRootNode(HandleOf(argv[0]));
    return sKvoESValue::Undefined();
})
KVO_CTX_METHOD(SceneRemoveRootNode, {
    auto* scene = dynamic_cast<CKvoSAIScene*>(o->GetExecutionContext());
    if (scene && argc >= 1 && HandleOf(argv[0]))
        scene->RemoveRootNode(HandleOf(argv[0]));
    return sKvoESValue::Undefined();
})
#undef KVO_CTX_METHOD

sKvoESValue CtxSpecVersion(CKvoESObject* self)
{
    // A missing version string reaches the script as "", so a script can use the property as text
    // without testing it first.
    const char* v = static_cast<CKvoESExecutionContext*>(self)->GetExecutionContext()->GetSpecificationVersion();
    return KvoESNewString(self->GetContext(), v ? v : "");
}
// The encoding goes to the script as the bare number of the enumerator, not as a name.
sKvoESValue CtxEncoding(CKvoESObject* self)
{
    return sKvoESValue::Number(static_cast<CKvoESExecutionContext*>(self)->GetExecutionContext()->GetEncoding());
}
// Stands behind profile, components and routes, which read as null on every execution context.
sKvoESValue CtxNullProperty(CKvoESObject*)
{
    return sKvoESValue::Null();
}
// As with the version, a null URL reads as the empty string.
sKvoESValue CtxWorldUrl(CKvoESObject* self)
{
    const char* v = static_cast<CKvoESExecutionContext*>(self)->GetExecutionContext()->GetWorldURL();
    return KvoESNewString(self->GetContext(), v ? v : "");
}
// NodeArray takes over the vector of handles. Each read builds a new array with new node objects,
// so pushing to the result does not add a root to the scene; addRootNode does that. A context
// without root nodes reads as null.
sKvoESValue CtxRootNodes(CKvoESObject* self)
{
    return NodeArray(self->GetContext(),
                     static_cast<CKvoESExecutionContext*>(self)->GetExecutionContext()->GetRootNodes());
}

// A property whose last argument is nullptr has no setter function.
CKvoClassMember g_ctxMembers[] = {
    KvoESMethodMember("getNode", CtxGetNode),
    KvoESMethodMember("getImportedNode", CtxGetImportedNode),
    KvoESMethodMember("createNode", CtxCreateNode),
    KvoESMethodMember("createProto", CtxCreateProto),
    KvoESMethodMember("getProtoDeclaration", CtxNull),
    KvoESMethodMember("addRoute", CtxAddRoute),
    KvoESMethodMember("deleteRoute", CtxNull),
    KvoESPropertyMember("specificationVersion", CtxSpecVersion, nullptr),
    KvoESPropertyMember("encoding", CtxEncoding, nullptr),
    KvoESPropertyMember("profile", CtxNullProperty, nullptr),
    KvoESPropertyMember("components", CtxNullProperty, nullptr),
    KvoESPropertyMember("worldURL", CtxWorldUrl, nullptr),
    KvoESPropertyMember("rootNodes", CtxRootNodes, nullptr),
    KvoESPropertyMember("routes", CtxNullProperty, nullptr),
};
// The class object takes an array of pointers, so each member needs an entry here as well. A new
// member means a new pointer and a new count in the m_class definition below.
CKvoClassMember* g_ctxTable[] = {&g_ctxMembers[0], &g_ctxMembers[1], &g_ctxMembers[2],  &g_ctxMembers[3],
                                 &g_ctxMembers[4], &g_ctxMembers[5], &g_ctxMembers[6],  &g_ctxMembers[7],
                                 &g_ctxMembers[8], &g_ctxMembers[9], &g_ctxMembers[10], &g_ctxMembers[11],
                                 &g_ctxMembers[12], &g_ctxMembers[13]};

// Repeats the seven methods of the execution-context table and adds the five that need a scene.
// The properties are not repeated; they are in the table of the base class.
CKvoClassMember g_sceneMembers[] = {
    KvoESMethodMember("getNode", CtxGetNode),
    KvoESMethodMember("getImportedNode", CtxGetImportedNode),
    KvoESMethodMember("createNode", CtxCreateNode),
    KvoESMethodMember("createProto", CtxCreateProto),
    KvoESMethodMember("getProtoDeclaration", CtxNull),
    KvoESMethodMember("addRoute", CtxAddRoute),
    KvoESMethodMember("deleteRoute", CtxNull),
    KvoESMethodMember("getMetaData", SceneGetMetaData),
    KvoESMethodMember("setMetaData", SceneSetMetaData),
    KvoESMethodMember("getExportedNode", SceneGetExportedNode),
    KvoESMethodMember("addRootNode", SceneAddRootNode),
    KvoESMethodMember("removeRootNode", SceneRemoveRootNode),
};
CKvoClassMember* g_sceneTable[] = {&g_sceneMembers[0], &g_sceneMembers[1], &g_sceneMembers[2], &g_sceneMembers[3],
                                   &g_sceneMembers[4], &g_sceneMembers[5], &g_sceneMembers[6], &g_sceneMembers[7],
                                   &g_sceneMembers[8], &g_sceneMembers[9], &g_sceneMembers[10], &g_sceneMembers[11]};
} // namespace

// constinit demands a constant initialiser, so the class object is complete before any dynamic
// initialiser runs. The count is written by hand and must equal the length of the table, here 14.
constinit CKvoClass CKvoESExecutionContext::m_class("CKvoESExecutionContext", nullptr, g_ctxTable, 14,
                                                    &CKvoESBuiltinObject::m_class);
// The count of 12 must match g_sceneTable. Naming the execution-context class as base links the
// scene to the properties declared there, such as rootNodes and worldURL.
constinit CKvoClass CKvoESScene::m_class("CKvoESScene", nullptr, g_sceneTable, 12, &CKvoESExecutionContext::m_class);

// The scene is stored as an execution context. The scene methods get it back with dynamic_cast, so
// they do nothing harmful when called on a context that is no scene.
CKvoESScene::CKvoESScene(CKvoESContext* context, CKvoSAIScene* scene) : CKvoESExecutionContext(context, scene) {}

// ---- the Browser object ----

CKvoESBrowserObject::CKvoESBrowserObject(CKvoESContext* context, CKvoBrowser* browser)
    : CKvoESBuiltinObject(context, browser, eESOtherObject)
{
}

// Valid because the constructor takes nothing but a CKvoBrowser as the wrapped object.
CKvoBrowser* CKvoESBrowserObject::GetBrowser() const
{
    return static_cast<CKvoBrowser*>(GetObject());
}

namespace {

// The cast is unchecked: the functions that use it must be reached through the Browser member
// table alone.
CKvoBrowser* BrowserOf(CKvoESObject* self)
{
    return static_cast<CKvoESBrowserObject*>(self)->GetBrowser();
}

// The answer of Browser methods that have no result of their own, also when they ignore a call for
// lack of arguments.
sKvoESValue Zero()
{
    return sKvoESValue::Number(0);
}

// A call with any number of arguments other than three is ignored and answers 0, whereas three
// arguments of the wrong kind raise an error that names the parameter. The checks run in parameter
// order, so the first bad one is reported.
sKvoESValue BrCreateVrmlFromUrl(CKvoESObject* self, int argc, sKvoESValue* argv)
{
    if (argc != 3)
        return Zero();
    CKvoField* list = KvoESGetFieldOfValue(argv[0]);
    if (!list)
        throw CKvoError("Browser::createVrmlFromUrl: Can't convert parameter 1 to string array value");
    CKvoArray<CKvoString*>* urls = KvoESGetMFString(argv[0]);
    CKvoNode* node = NodeOf(argv[1]);
    if (!node)
        throw CKvoError("Browser::createVrmlFromUrl: Expected node object in parameter 2");
    // Any value that converts to text is taken as the event name; only an empty text is refused.
    const std::string event = KvoESToText(argv[2]);
    if (event.empty())
        throw CKvoError("Browser::createVrmlFromUrl: Expected event name in parameter 3");
    // An empty URL list is no error: nothing is requested and the call still answers 0.
    if (urls && !urls->empty())
        BrowserOf(self)->createVrmlFromUrl(urls, node, event.c_str(), nullptr, nullptr);
    return Zero();
}

// Parses the text given as first argument into a new scene, or answers null when that argument is
// missing or no string. The script node that contains the browser, if there is one, becomes the
// event sink. The caller owns one reference on the scene and must release it.
CKvoSAIScene* SceneFromString(CKvoESObject* self, int argc, sKvoESValue* argv)
{
    if (argc < 1 || argv[0].type != eESString)
        return nullptr;
    auto* text = new CKvoString(KvoESToText(argv[0]).c_str());
    CKvoScript* script = BrowserOf(self)->GetContainingNode();
    CKvoSAIScene* scene = BrowserOf(self)->createVrmlFromString(
        text, script ? static_cast<CKvoSAINodeEventSink*>(script) : nullptr);
    text->UnRef();
    return scene;
}

// Answers the parsed root nodes as an MFNode value and discards the scene around them. Handles,
// vector and scene are each given up here, on the early return without roots as well.
sKvoESValue BrCreateVrmlFromString(CKvoESObject* self, int argc, sKvoESValue* argv)
{
    CKvoSAIScene* scene = SceneFromString(self, argc, argv);
    if (!scene)
        return sKvoESValue::Undefined();
    std::vector<CKvoSAINode*>* roots = scene->GetRootNodes();
    if (!roots) {
        scene->UnRef();
        return sKvoESValue::Undefined();
    }
    auto* nodes = new CKvoArray<CKvoNode*>;
    for (CKvoSAINode* h : *roots) {
        // The nodes belong to no scene until the script places them.
        if (h->GetNode())
            nodes->push_back(h->GetNode());
        // The handle is still needed for the removal, so its reference is dropped afterwards.
        scene->RemoveRootNode(h);
        h->UnRef();
    }
    delete roots;
    scene->UnRef();
    // The conversion takes the address of the array pointer, the form in which a multi-valued
    // field is stored. The local reference on the array goes only after the value has been made.
    sKvoESValue v = KvoESFieldValueToValue(self->GetContext(), eMFNode, &nodes);
    nodes->UnRef();
    return v;
}

// Keeps the scene whole, in contrast to createVrmlFromString. The scene object takes a reference
// of its own, so the one from SceneFromString is released once the object exists.
sKvoESValue BrCreateX3DFromString(CKvoESObject* self, int argc, sKvoESValue* argv)
{
    CKvoSAIScene* scene = SceneFromString(self, argc, argv);
    if (!scene)
        return sKvoESValue::Undefined();
    auto* o = new CKvoESScene(self->GetContext(), scene);
    scene->UnRef();
    return sKvoESValue::Object(o);
}

// Empty text is ignored, so setDescription("") leaves the present description in place.
sKvoESValue BrSetDescription(CKvoESObject* self, int argc, sKvoESValue* argv)
{
    if (argc >= 1) {
        const std::string text = TextOf(self->GetContext(), argv[0]);
        if (!text.empty())
            BrowserOf(self)->setDescription(text.c_str());
    }
    return Zero();
}

// Prints the first argument alone; further ones are ignored, and empty text prints nothing.
sKvoESValue BrPrint(CKvoESObject* self, int argc, sKvoESValue* argv)
{
    if (argc >= 1) {
        const std::string text = TextOf(self->GetContext(), argv[0]);
        if (!text.empty())
            BrowserOf(self)->print(text.c_str());
    }
    return Zero();
}

// Shared by addRoute and deleteRoute. The arguments are source node, its field, target node, its
// field. Unlike addRoute of an execution context, this works on the nodes themselves, not on their
// handles. A missing node or an empty field name makes the call do nothing.
sKvoESValue BrRoute(CKvoESObject* self, int argc, sKvoESValue* argv, bool add)
{
    if (argc < 4)
        return Zero();
    CKvoNode* from = NodeOf(argv[0]);
    CKvoNode* to = NodeOf(argv[2]);
    const std::string out = KvoESToText(argv[1]), in = KvoESToText(argv[3]);
    if (!from || !to || out.empty() || in.empty())
        return Zero();
    if (add)
        BrowserOf(self)->addRoute(from, out.c_str(), to, in.c_str());
    else
        BrowserOf(self)->deleteRoute(from, out.c_str(), to, in.c_str());
    return Zero();
}
sKvoESValue BrAddRoute(CKvoESObject* self, int argc, sKvoESValue* argv)
{
    return BrRoute(self, argc, argv, true);
}
sKvoESValue BrDeleteRoute(CKvoESObject* self, int argc, sKvoESValue* argv)
{
    return BrRoute(self, argc, argv, false);
}

// The argument parameters are unnamed because they are never read, which lets the property getters
// below call these functions with 0 and nullptr.
sKvoESValue BrFrameRate(CKvoESObject* self, int, sKvoESValue*)
{
    return sKvoESValue::Number(BrowserOf(self)->getCurrentFrameRate());
}
sKvoESValue BrSpeed(CKvoESObject* self, int, sKvoESValue*)
{
    return sKvoESValue::Number(BrowserOf(self)->getCurrentSpeed());
}
sKvoESValue BrName(CKvoESObject* self, int, sKvoESValue*)
{
    return KvoESNewString(self->GetContext(), BrowserOf(self)->getName());
}
sKvoESValue BrVersion(CKvoESObject* self, int, sKvoESValue*)
{
    return KvoESNewString(self->GetContext(), BrowserOf(self)->getVersion());
}

// One native method per view operation, chosen at compile time by member pointer. Both arguments
// go through IntegerOf, so rotateView("1", 5.9) passes axis 1 and amount 5. The axis number is
// cast without a range check here. With fewer than two arguments nothing moves.
template <void (CKvoBrowser::*Op)(eKvoBrowserNavAxis, int)>
sKvoESValue BrNavigate(CKvoESObject* self, int argc, sKvoESValue* argv)
{
    if (argc >= 2)
        (BrowserOf(self)->*Op)(static_cast<eKvoBrowserNavAxis>(IntegerOf(self->GetContext(), argv[0])),
                              IntegerOf(self->GetContext(), argv[1]));
    return Zero();
}

// The same scheme for operations without arguments; whatever the script passes is ignored.
template <void (CKvoBrowser::*Op)()>
sKvoESValue BrStep(CKvoESObject* self, int, sKvoESValue*)
{
    (BrowserOf(self)->*Op)();
    return Zero();
}

// The property getters call the method of the same meaning, so that name and getName() can't drift
// apart.
sKvoESValue PrName(CKvoESObject* self)
{
    return BrName(self, 0, nullptr);
}
sKvoESValue PrVersion(CKvoESObject* self)
{
    return BrVersion(self, 0, nullptr);
}
sKvoESValue PrFrameRate(CKvoESObject* self)
{
    return BrFrameRate(self, 0, nullptr);
}
sKvoESValue PrSpeed(CKvoESObject* self)
{
    return BrSpeed(self, 0, nullptr);
}
// Picks the script class by the runtime class of the context, so a scene also gets methods such as
// addRootNode. Each read makes a new object, so two reads of currentScene give different objects
// over the same context. The object takes its own reference before the one from
// getExecutionContext is released.
sKvoESValue PrCurrentScene(CKvoESObject* self)
{
    CKvoExecutionContext* ctx = BrowserOf(self)->getExecutionContext();
    if (!ctx)
        return sKvoESValue::Null();
    CKvoESObject* o = ctx->GetClass()->IsA(CKvoSAIScene::GetClassData())
                          ? new CKvoESScene(self->GetContext(), static_cast<CKvoSAIScene*>(ctx))
                          : new CKvoESExecutionContext(self->GetContext(), ctx);
    ctx->UnRef();
    return sKvoESValue::Object(o);
}
// NodeArray takes over the list, and without viewpoints the script reads null.
sKvoESValue PrViewpoints(CKvoESObject* self)
{
    return NodeArray(self->GetContext(), BrowserOf(self)->getViewpoints());
}

// These are the names as scripts spell them: createVrmlFromURL has a capital URL although the
// function behind it does not. Several values are offered both as method and as property.
CKvoClassMember g_browserMembers[] = {
    KvoESMethodMember("createVrmlFromURL", BrCreateVrmlFromUrl),
    KvoESMethodMember("createVrmlFromString", BrCreateVrmlFromString),
    KvoESMethodMember("createX3DFromString", BrCreateX3DFromString),
    KvoESMethodMember("setDescription", BrSetDescription),
    KvoESMethodMember("print", BrPrint),
    KvoESMethodMember("addRoute", BrAddRoute),
    KvoESMethodMember("deleteRoute", BrDeleteRoute),
    KvoESMethodMember("getCurrentFrameRate", BrFrameRate),
    KvoESMethodMember("getCurrentSpeed", BrSpeed),
    KvoESMethodMember("getName", BrName),
    KvoESMethodMember("getVersion", BrVersion),
    KvoESMethodMember("moveView", BrNavigate<&CKvoBrowser::moveView>),
    KvoESMethodMember("rotateView", BrNavigate<&CKvoBrowser::rotateView>),
    KvoESMethodMember("orbitView", BrNavigate<&CKvoBrowser::orbitView>),
    KvoESMethodMember("firstViewpoint", BrStep<&CKvoBrowser::firstViewpoint>),
    KvoESMethodMember("lastViewpoint", BrStep<&CKvoBrowser::lastViewpoint>),
    KvoESMethodMember("nextViewpoint", BrStep<&CKvoBrowser::nextViewpoint>),
    KvoESMethodMember("previousViewpoint", BrStep<&CKvoBrowser::previousViewpoint>),
    KvoESMethodMember("showConsole", BrStep<&CKvoBrowser::showConsole>),
    KvoESPropertyMember("name", PrName, nullptr),
    KvoESPropertyMember("version", PrVersion, nullptr),
    KvoESPropertyMember("currentFrameRate", PrFrameRate, nullptr),
    KvoESPropertyMember("currentSpeed", PrSpeed, nullptr),
    KvoESPropertyMember("currentScene", PrCurrentScene, nullptr),
    KvoESPropertyMember("viewpoints", PrViewpoints, nullptr),
};
// The count is derived from the table, and the assertion makes a change in the number of members a
// deliberate one.
constexpr int kBrowserMembers = sizeof g_browserMembers / sizeof g_browserMembers[0];
static_assert(kBrowserMembers == 25);
// Starts out as null pointers and is filled at start-up by RegisterBrowser. Its address is already
// a constant, which the constinit class object below needs.
CKvoClassMember* g_browserTable[kBrowserMembers] = {};

// Factory for the global, run with the context that needs it. A context that belongs to no script
// context gets no Browser object.
CKvoESObject* MakeBrowser(CKvoESContext* context)
{
    CKvoScriptContext* sc = CKvoScriptContext::Of(context);
    if (!sc)
        return nullptr;
    return new CKvoESBrowserObject(context, sc->GetBrowser());
}

// Its one instance runs the constructor during static initialisation. It must stay below
// g_browserMembers in this file, because initialisation follows the order of definition.
struct RegisterBrowser {
    RegisterBrowser()
    {
        // The table is completed before the global is registered, so a Browser object made through
        // the registration finds each member in place.
        for (int i = 0; i < kBrowserMembers; ++i)
            g_browserTable[i] = &g_browserMembers[i];
        CKvoESGlobalScope::RegisterGlobalObject("Browser", &MakeBrowser);
    }
} g_registerBrowser;

} // namespace

// Refers to the table by address, so the entries filled in later are seen without touching the
// class object.
constinit CKvoClass CKvoESBrowserObject::m_class("CKvoESBrowserObject", nullptr, g_browserTable, kBrowserMembers,
                                                 &CKvoESBuiltinObject::m_class);
