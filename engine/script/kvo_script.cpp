/*
 * Chooses a script's code once, compiles it into a context and passes node events to the script's
 * functions. Realize takes the inline text or starts loading a file; both paths meet in
 * MakeContext, which replaces the previous context and calls initialize. Later events enter
 * through CallMethod or SetValue and end in CallNow, which keeps the call depth, the references
 * held during a call and the buffered changes to other nodes in step. SetValue and CallNow both
 * decide by m_callDepth, so every way out of a running call has to restore it.
 */
#include "engine/script/kvo_script.h"

#include <cctype>
#include <cstring>
#include <string>
#include <strings.h>

#include "engine/behaviour/kvo_time.h"
#include "engine/core/kvo_error.h"
#include "engine/core/kvo_string.h"
#include "engine/core/kvo_world.h"
#include "engine/host/application.h"
#include "engine/nodes/kvo_proto.h"
#include "engine/script/es_script_context.h"

constinit CKvoClassMember CKvoScript::m_initdirectOutput =
    KvoFieldMember("directOutput", eSFBool, &KvoGetterOf<&CKvoScript::GetDirectOutput>,
                   &KvoSetterOf<&CKvoScript::SetDirectOutput>);
constinit CKvoClassMember CKvoScript::m_initmustEvaluate =
    KvoFieldMember("mustEvaluate", eSFBool, &KvoGetterOf<&CKvoScript::GetMustEvaluate>,
                   &KvoSetterOf<&CKvoScript::SetMustEvaluate>);
// The set_ methods use the same setters as the fields above, so both routes store the value, mark
// the node changed and call the callbacks.
constinit CKvoClassMember CKvoScript::m_methodset_directOutput =
    KvoMethodMember("set_directOutput", eSFBool, &KvoSetterOf<&CKvoScript::SetDirectOutput>);
constinit CKvoClassMember CKvoScript::m_methodset_mustEvaluate =
    KvoMethodMember("set_mustEvaluate", eSFBool, &KvoSetterOf<&CKvoScript::SetMustEvaluate>);
constinit CKvoClassMember CKvoScript::m_callbackdirectOutput_changed =
    KvoCallbackMember("directOutput_changed", eSFBool, &KvoCallbackListOf<&CKvoScript::m_directOutputChanged>);
constinit CKvoClassMember CKvoScript::m_callbackmustEvaluate_changed =
    KvoCallbackMember("mustEvaluate_changed", eSFBool, &KvoCallbackListOf<&CKvoScript::m_mustEvaluateChanged>);

namespace {
// The class registration below takes its member count from the size of this table, so a new entry
// is counted without a second edit.
CKvoClassMember* scriptMembers[] = {&CKvoNode::m_fieldmetadata,
                                    &CKvoNode::m_methodset_metadata,
                                    &CKvoNode::m_callbackmetadata_changed,
                                    &CKvoScript::m_initdirectOutput,
                                    &CKvoScript::m_initmustEvaluate,
                                    &CKvoRunTimeNode::m_fieldurl,
                                    &CKvoScript::m_methodset_directOutput,
                                    &CKvoScript::m_methodset_mustEvaluate,
                                    &CKvoRunTimeNode::m_methodset_url,
                                    &CKvoScript::m_callbackdirectOutput_changed,
                                    &CKvoScript::m_callbackmustEvaluate_changed,
                                    &CKvoRunTimeNode::m_callbackurl_changed};

constexpr const char* kInlinePrefixes[] = {"ecmascript:", "javascript:", "vrmlscript:"};

// The text after the inline prefix of the entry, or null when it has none.
const char* InlineCode(const char* entry)
{
    if (!entry)
        return nullptr;
    // Leading white space is skipped, but the prefix is compared case-sensitively: "
    // javascript:f()" gives "f()", while "JavaScript:f()" gives null. The result points into the
    // entry and is valid no longer than its buffer.
    while (*entry && std::isspace(static_cast<unsigned char>(*entry)))
        ++entry;
    for (const char* prefix : kInlinePrefixes) {
        const std::size_t n = std::strlen(prefix);
        if (std::strncmp(entry, prefix, n) == 0)
            return entry + n;
    }
    return nullptr;
}

// The base URL of the scene or proto the node came from (a new reference), or null.
CKvoString* ContextBaseUrl(CKvoNode* node)
{
    CKvoProto* context = node->GetProtoContext();
    if (!context)
        context = reinterpret_cast<CKvoProto*>(node->GetContainingScene());
    return context ? context->GetBaseUrl() : nullptr;
}
} // namespace

KVO_IMPLEMENT_CLASS(CKvoScript, CKvoRunTimeNode, &KvoCreate<CKvoScript>, scriptMembers,
                    static_cast<std::int32_t>(sizeof scriptMembers / sizeof scriptMembers[0]))

CKvoScript::CKvoScript() = default;

CKvoScript::~CKvoScript()
{
    // Changes buffered for other nodes are not sent any more.
    DropNodeChanges();
    // The member is cleared before the context is detached and released, so nothing these two
    // calls set off can reach the old context through this node.
    if (CKvoScriptContext* context = m_context) {
        m_context = nullptr;
        context->DetachNode();
        context->UnRef();
    }
}

void CKvoScript::SetDirectOutput(bool value)
{
    // The callbacks receive the address of the member, so it is stored first. The old value is not
    // compared: setting the same value again still marks the node and calls the callbacks.
    m_directOutput = value;
    SetChanged();
    m_directOutputChanged.CallCallbacks(&m_directOutput);
}

void CKvoScript::SetMustEvaluate(bool value)
{
    m_mustEvaluate = value;
    SetChanged();
    m_mustEvaluateChanged.CallCallbacks(&m_mustEvaluate);
}

void CKvoScript::Update()
{
    if (IsChanged())
        ClearChanged();
}

// The url object is a second base class, so its part of the node can lie at another address than
// the node itself. The cast adjusts the pointer before it goes out through the untyped parameter.
bool CKvoScript::GetInterface(int interfaceId, void** out)
{
    if (interfaceId != kKvoUrlObjectInterface || !out)
        return CKvoRunTimeNode::GetInterface(interfaceId, out);
    *out = static_cast<CKvoUrlObject*>(this);
    return true;
}

void CKvoScript::SetUrl(CKvoArray<CKvoString*>* url)
{
    CKvoRunTimeNode::SetUrl(url);
    // Passes on the array read back from the node, not the caller's argument, so both bases work
    // from the node's own list.
    CKvoUrlObject::SetUrl(GetUrlArray());
}

cApplication* CKvoScript::GetApp()
{
    CKvoWorld* world = GetWorld();
    return world ? world->GetApp() : nullptr;
}

void CKvoScript::Realize()
{
    CKvoRunTimeNode::Realize();
    // The choice is made once per node: a later Realize runs the base class part and stops here.
    if (m_codeChosen)
        return;
    m_codeChosen = true;
    if (IsInlineScript()) {
        LoadInlineScript();
        return;
    }
    cApplication* app = GetApp();
    if (!app || GetUrlArray()->empty())
        return;
    // A base URL already set on the url object wins over the one of the surrounding scene or
    // proto. The reference that ContextBaseUrl returns is given back after use.
    if (!CKvoUrlObject::GetBaseUrl())
        if (CKvoString* base = ContextBaseUrl(this)) {
            CKvoUrlObject::SetBaseUrl(base);
            base->UnRef();
        }
    CKvoUrlObject::SetUrl(GetUrlArray());
    Load(app, false);
}

bool CKvoScript::IsInlineScript()
{
    CKvoArray<CKvoString*>* urls = GetUrlArray();
    if (!urls || urls->empty() || !(*urls)[0])
        return false;
    return InlineCode((*urls)[0]->GetBuf()) != nullptr;
}

void CKvoScript::LoadInlineScript()
{
    CKvoArray<CKvoString*>* urls = GetUrlArray();
    if (!urls || urls->empty() || !(*urls)[0])
        return;
    if (const char* code = InlineCode((*urls)[0]->GetBuf()))
        MakeContext(code, false);
}

CKvoAsset* CKvoScript::HandleUrlLoaded(CKvoString*, CKvoString* localFile)
{
    if (localFile && localFile->GetBuf())
        ScriptFileLoaded(localFile->GetBuf());
    return nullptr;
}

void CKvoScript::ScriptFileLoaded(const char* localPath)
{
    if (!localPath)
        return;
    // Decided by the text after the last dot, in either case: "a.b.JS" is accepted, while a path
    // with another extension or none is ignored and leaves the present context alone.
    const char* dot = std::strrchr(localPath, '.');
    if (!dot || (strcasecmp(dot, ".es") != 0 && strcasecmp(dot, ".js") != 0))
        return;
    // The file arrives on the network thread: the script runs under the
    // world's lock, as every script does.
    CKvoWorld* world = GetWorld();
    if (world)
        reinterpret_cast<CKvoObject*>(world)->Lock();
    // The lock is released on the way out of an exception too; otherwise the world would stay
    // locked after a failed script.
    try {
        MakeContext(localPath, true);
    } catch (...) {
        if (world)
            reinterpret_cast<CKvoObject*>(world)->Unlock();
        throw;
    }
    if (world)
        reinterpret_cast<CKvoObject*>(world)->Unlock();
}

void CKvoScript::MakeContext(const char* source, bool fromFile)
{
    cApplication* app = GetApp();
    // A second load replaces the code: the old context is detached from the node before the node's
    // reference to it is released.
    if (m_context) {
        CKvoScriptContext* old = m_context;
        m_context = nullptr;
        old->DetachNode();
        old->UnRef();
    }
    auto* context = new CKvoScriptContext(this, app);
    // Stored before compiling, because CallNow finds the context through this member and returns
    // at once when it is null.
    m_context = context;
    if (app)
        app->AddGlobalObject(context);
    context->MakeThisObject();
    const int failed = fromFile ? context->CompileFile(source) : context->CompileText(source);
    // After a failed compile the context stays in place, but initialize is not called.
    if (failed)
        return;
    CallScriptFunctionNow("initialize", eNoValueType, nullptr, true);
}

// Forgets the pointer without detaching or releasing the context. From then on CallNow returns at
// once and the destructor finds nothing to release.
void CKvoScript::ClearContext()
{
    m_context = nullptr;
}

void CKvoScript::CallScriptFunction(const char* name, eValueType type, void* value, double time, bool batch)
{
    CallNow(name, type, value, time, batch);
}

void CKvoScript::CallScriptFunctionNow(const char* name, eValueType type, void* value, bool batch)
{
    // Without an application or a clock the time stamp is 0.
    cApplication* app = GetApp();
    CKvoTime* clock = app ? app->GetClock() : nullptr;
    CallNow(name, type, value, clock ? clock->GetCurrentTime() : 0.0, batch);
}

void CKvoScript::CallNow(const char* name, eValueType type, void* value, double time, bool batch)
{
    if (!m_context)
        return;
    // A call in progress on the node owns the buffered changes: only the
    // outermost call starts, commits or drops them.
    batch = batch && m_callDepth == 0;
    // Empties the buffer first, so that the flush at the end commits what this call assigned and
    // nothing left from before.
    if (batch)
        DropNodeChanges();
    // The depth is 0 on entry to the outermost call, so entries at depth 0 to 32 run and one at 33
    // throws. The throw comes before any reference or count is taken, so there is nothing to undo
    // here.
    if (m_callDepth > kMaxCallDepth)
        throw CKvoScriptMethodError("Script method call stack overflow");
    // The context stays while it runs, whatever the script does to the node.
    CKvoScriptContext* context = m_context;
    context->Ref();
    // The script may drop the last outside reference to its own node, and the code after the call
    // still uses members.
    Ref();
    ++m_callDepth;
    try {
        context->CallFunction(name, type, value, time);
    } catch (const CKvoScriptMethodError& e) {
        --m_callDepth;
        // Kept in a local because the UnRef below may destroy the node. A nested failure travels
        // on to the outermost call, which reports it once, drops the buffered changes and returns
        // normally.
        const bool nested = m_callDepth > 0;
        if (!nested) {
            if (cApplication* app = GetApp()) {
                app->WriteToConsole(e.GetText());
                app->SetStatusText("Zorv: Script error");
            }
            DropNodeChanges();
        }
        context->UnRef();
        UnRef();
        if (nested)
            throw;
        return;
    } catch (...) {
        // Other exceptions are not reported here: each level restores the count and its references
        // and passes them on.
        --m_callDepth;
        if (m_callDepth == 0)
            DropNodeChanges();
        context->UnRef();
        UnRef();
        throw;
    }
    --m_callDepth;
    context->UnRef();
    if (batch) {
        // The node's reference is held until the flush is over and is released on both ways out;
        // no member is touched after it.
        try {
            FlushBuffer();
        } catch (...) {
            UnRef();
            throw;
        }
    }
    UnRef();
}

void CKvoScript::SetValue(CKvoClassMember* member, void* value)
{
    // Static members and those not declared on this node get the plain base class handling, with
    // no script call.
    if (IsStatic(member) || !IsDeclared(member)) {
        CKvoRunTimeNode::SetValue(member, value);
        return;
    }
    CKvoRunTimeNode::SetValue(member, value);
    // A field set from outside (not by the script's own assignment) runs
    // its set_ function and sends its _changed event.
    if (!IsRealized() || m_callDepth > 0 || member->Resolved()->m_kind != eKvoField || !member->GetName())
        return;
    // For a field "count" the function set_count runs first, then the callbacks of count_changed.
    // An assignment made while the script runs has already returned above, so set_count can assign
    // count without calling itself again.
    const std::string name = member->GetName();
    cApplication* app = GetApp();
    if (m_context && app) {
        CKvoTime* clock = app->GetClock();
        CallScriptFunction(("set_" + name).c_str(), member->m_type, value, clock ? clock->GetCurrentTime() : 0.0,
                           true);
    }
    if (CKvoClassMember* changed = GetClass()->FindCallback((name + "_changed").c_str()))
        CallCallbacks(changed, value);
}

void CKvoScript::GetValue(CKvoClassMember* member, void* value)
{
    CKvoRunTimeNode::GetValue(member, value);
}

void CKvoScript::CallMethod(CKvoClassMember* member, void* value)
{
    if (!member)
        return;
    if (IsStatic(member) || !IsDeclared(member)) {
        CKvoRunTimeNode::CallMethod(member, value);
        return;
    }
    // Members other than pure input events take the field route, where SetValue stores the value
    // and decides whether the set_ function runs.
    if (member->Resolved()->m_kind != eKvoEventIn) {
        SetValue(member, value);
        return;
    }
    cApplication* app = GetApp();
    if (!app)
        return;
    CKvoTime* clock = app->GetClock();
    CallScriptFunction(member->GetName(), member->m_type, value, clock ? clock->GetCurrentTime() : 0.0, true);
}
