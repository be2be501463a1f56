#include "engine/script/es_context.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/core/kvo_error.h"
#include "engine/script/es_code.h"
#include "engine/script/es_compiler.h"
#include "engine/script/es_field_object.h"
#include "engine/script/es_global_scope.h"
#include "engine/script/es_host.h"
#include "engine/script/es_object.h"
#include "engine/script/es_string.h"

iKvoESHost::~iKvoESHost() = default;

namespace {
// Below this many surviving objects every outermost call ends with a
// collection; above it a collection waits until the heap has grown by half.
constexpr std::size_t kSmallHeap = 4096;
// The least growth between two collections during a call: small enough that
// a call building a text piece by piece, or making short-lived objects,
// keeps little garbage; large enough that collections of a small heap stay
// rare.
constexpr std::size_t kLeastGrowth = std::size_t(128) << 10;
// The bytes of a typical script object with its parts (a user object with
// a few entries, a short string).
constexpr std::size_t kObjectBytes = 256;
// The most a finished call may leave uncollected, unless the live heap is
// larger (see CollectIfDue).
constexpr std::size_t kCallGarbage = std::size_t(1) << 20;
} // namespace

CKvoESContext::CKvoESContext(iKvoESHost* host, CKvoClass* scriptClass) : m_host(host), m_scriptClass(scriptClass)
{
}

CKvoESContext::~CKvoESContext()
{
    for (CKvoESObject* o : m_objects)
        delete o;
    m_objects.clear();
    m_serials.clear();
    delete m_globalScope;
    for (NameBlock& b : m_nameBlocks)
        KvoFree(b.start);
}

const char* CKvoESContext::InternName(std::string_view name)
{
    auto it = m_nameIndex.find(name);
    if (it != m_nameIndex.end())
        return it->second;
    // Names are packed into blocks that never move, each name terminated.
    const std::size_t need = name.size() + 1;
    if (m_nameBlocks.empty() || m_nameBlocks.back().size - m_nameBlocks.back().used < need) {
        std::size_t size = std::max(need, std::size_t(16) << 10);
        m_nameBlocks.push_back({static_cast<char*>(KvoAllocate(size)), size, 0});
    }
    NameBlock& b = m_nameBlocks.back();
    char* text = b.start + b.used;
    if (!name.empty())
        std::memcpy(text, name.data(), name.size());
    text[name.size()] = 0;
    b.used += need;
    m_nameIndex.emplace(std::string_view(text, name.size()), text);
    return text;
}

CKvoESCode* CKvoESContext::GetCode() const { return m_globalScope ? m_globalScope->GetCode() : nullptr; }

sKvoESValue CKvoESContext::GetResult() const
{
    return m_globalScope ? m_globalScope->GetCode()->GetResult() : sKvoESValue::Undefined();
}

int CKvoESContext::IsCompiled() const { return m_globalScope ? 1 : 0; }

void CKvoESContext::SetStepBudget(std::uint64_t steps)
{
    m_stepBudget = steps;
    if (m_globalScope)
        m_globalScope->GetCode()->SetStepBudget(steps);
}

void CKvoESContext::SetThisObject(CKvoESObject* object)
{
    m_thisObject = object;
    m_thisValue = sKvoESValue::Object(object);
}

void CKvoESContext::KeepValue(const sKvoESValue& value)
{
    if (value.AsObject())
        m_values.push_back(value);
}

void CKvoESContext::AddObject(CKvoESObject* object) { m_objects.push_back(object); }

CKvoClassMember* CKvoESContext::FindScriptMember(const char* name)
{
    return m_scriptClass ? m_scriptClass->FindClassMember(name) : nullptr;
}

void CKvoESContext::DeclareScriptMembers(CKvoClass* scriptClass)
{
    if (!scriptClass || !m_globalScope)
        return;
    for (CKvoClass* c = scriptClass; c; c = c->GetSuperClass()) {
        CKvoClassMember** table = c->GetMemberTable();
        for (int i = 0; i < c->GetNumMembers(); ++i) {
            const CKvoClassMember* m = table[i]->Resolved();
            const char* name = table[i]->GetName();
            if (!name || m_globalScope->Lookup(name))
                continue;
            if (m->GetMemberType() == eKvoEventIn)
                m_globalScope->DeclareFunction(name);
            else
                m_globalScope->DeclareScriptMember(name);
        }
    }
}

void CKvoESContext::ReportError(const char* text)
{
    if (!m_host)
        return;
    m_host->WriteToConsole(text);
    m_host->SetStatusText("Zorv: ECMAScript error");
}

int CKvoESContext::CompileText(const char* text) { return Compile(text, text ? std::strlen(text) : 0, false); }

int CKvoESContext::CompileFile(const char* path) { return Compile(path, 0, true); }

int CKvoESContext::Compile(const char* source, std::size_t length, bool fromFile)
{
    delete m_globalScope;
    m_globalScope = new CKvoESGlobalScope(this);
    m_globalScope->GetCode()->SetStepBudget(m_stepBudget);
    std::uint32_t top = 0;
    int failed;
    {
        CKvoESCompiler compiler(m_host, this, true);
        DeclareScriptMembers(m_scriptClass);
        failed = fromFile ? compiler.CompileFile(source) : compiler.CompileText(source, length);
        top = compiler.GetTopLevelAddress();
    }
    if (failed) {
        delete m_globalScope;
        m_globalScope = nullptr;
        m_values.clear();
        Collect();
        return 1;
    }
    // The top-level statements run once, now, before any function is called.
    ++m_callDepth;
    bool error = false;
    try {
        Invoke(top, sKvoESValue::Undefined(), 0, &error);
    } catch (const CKvoScriptMethodError& e) {
        ReportError(e.GetText());
    }
    --m_callDepth;
    CollectIfDue();
    return 0;
}

sKvoESValue CKvoESContext::Invoke(std::uint32_t address, const sKvoESValue& value, double time, bool* failed)
{
    sKvoESValue args[3] = {m_thisValue, value, sKvoESValue::Number(time)};
    try {
        return m_globalScope->GetCode()->CallFunction(address, 3, args);
    } catch (const CKvoScriptMethodError& e) {
        // A Script node's context passes it on: the node's outermost call
        // reports it.
        if (PassesOnMethodErrors())
            throw;
        ReportError(e.GetText());
        *failed = true;
        return sKvoESValue::Undefined();
    } catch (const CKvoError& e) {
        ReportError(e.GetText());
        *failed = true;
        return sKvoESValue::Undefined();
    } catch (const std::bad_alloc&) {
        // Memory that the standard library could not get ends the call like
        // the engine allocator's failure does.
        ReportError("Out of memory");
        *failed = true;
        return sKvoESValue::Undefined();
    }
}

int CKvoESContext::CallFunction(const char* name, eValueType type, void* value, double time)
{
    if (!m_globalScope)
        return 1;
    CKvoESSymbol* s = m_globalScope->Lookup(name);
    if (!s || s->GetKind() != eESSymFunction || !static_cast<CKvoESFunctionSymbol*>(s)->GetAddress())
        return 0;
    sKvoESValue v = (type == eNoValueType || !value) ? sKvoESValue::Number(0)
                                                      : KvoESFieldValueToValue(this, type, value);
    return CallFunction(name, v, time);
}

int CKvoESContext::CallFunction(const char* name, const sKvoESValue& value, double time)
{
    if (!m_globalScope)
        return 1;
    CKvoESSymbol* s = m_globalScope->Lookup(name);
    if (!s || s->GetKind() != eESSymFunction)
        return 0;
    std::uint32_t address = static_cast<CKvoESFunctionSymbol*>(s)->GetAddress();
    if (!address)
        return 0;
    ++m_callDepth;
    bool failed = false;
    try {
        Invoke(address, value, time, &failed);
    } catch (...) {
        --m_callDepth;
        if (m_callDepth == 0)
            Collect();
        ReleaseNodeHandles();
        throw;
    }
    --m_callDepth;
    // A call that failed (out of memory, say) leaves what it made behind:
    // it goes at once.
    if (failed && m_callDepth == 0)
        Collect();
    else
        CollectIfDue();
    ReleaseNodeHandles();
    return 0;
}

void CKvoESContext::CollectIfDue()
{
    if (m_callDepth != 0)
        return;
    std::size_t young = m_objects.size() > m_liveAfterCollect ? m_objects.size() - m_liveAfterCollect : 0;
    // What may have become garbage when the call returned: what it made
    // since the last collection and what that collection kept only because
    // the call's stack held it (its locals die with it). When that is a
    // quarter of what outlives calls (and 1 MB at least), it is collected
    // now; otherwise it would stay until later calls have made twice the
    // live heap again.
    std::size_t callBytes = m_heapBytes > m_rootBytes ? m_heapBytes - m_rootBytes : 0;
    if (m_liveAfterCollect < kSmallHeap || young * 2 >= m_liveAfterCollect ||
        callBytes >= std::max(kCallGarbage, m_rootBytes / 4) || IsCollectionDue())
        Collect();
}

void CKvoESContext::CollectDuringCall()
{
    Collect();
    if (m_heapBytes > m_heapLimit)
        throw CKvoError("Out of memory");
}

void CKvoESContext::MakeHeapRoom(std::size_t bytes)
{
    // A collection helps only when something may have become garbage since
    // the last one: a request that follows it closely is answered from the
    // counter as it stands (the limit is then missed by kLeastGrowth at
    // most), so that a native near the limit does not mark the heap at each
    // step.
    if (!m_collecting && m_heapBytes > m_heapAtCollect + kLeastGrowth)
        Collect();
    if (bytes > m_heapLimit || m_heapBytes > m_heapLimit - bytes)
        throw CKvoError("Out of memory");
}

void CKvoESContext::ReleaseOutside(std::size_t bytes)
{
    bytes = std::min(bytes, m_outsideBytes);
    m_outsideBytes -= bytes;
    m_heapBytes -= std::min(bytes, m_heapBytes);
}

std::uint64_t CKvoESContext::GetObjectSerial(const CKvoESObject* object)
{
    if (!object)
        return 0;
    auto [it, added] = m_serials.try_emplace(object, 0);
    if (added)
        it->second = ++m_lastSerial;
    return it->second;
}

CKvoESNativeScope::~CKvoESNativeScope()
{
    if (!m_context)
        return;
    for (std::size_t i = m_held.size(); i-- > 0;)
        m_context->ReleaseValue(m_held[i]);
    m_context->ReleaseOutside(m_taken);
}

void CKvoESNativeScope::Hold(const sKvoESValue& value)
{
    if (!m_context || !value.AsObject())
        return;
    m_held.push_back(value);
    m_context->HoldValue(value);
}

void CKvoESNativeScope::Drop()
{
    if (m_held.empty())
        return;
    m_context->ReleaseValue(m_held.back());
    m_held.pop_back();
}

void CKvoESNativeScope::Take(std::size_t bytes)
{
    if (!m_context)
        return;
    m_context->EnsureHeapRoom(bytes);
    m_context->ChargeOutside(bytes);
    m_taken += bytes;
}

void CKvoESContext::HoldValue(const sKvoESValue& value)
{
    if (value.AsObject())
        m_held.push_back(value);
}

void CKvoESContext::ReleaseValue(const sKvoESValue& value)
{
    for (std::size_t i = m_held.size(); i-- > 0;) {
        if (m_held[i].AsObject() == value.AsObject()) {
            m_held.erase(m_held.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
}

void CKvoESContext::Collect()
{
    if (m_collecting)
        return;
    m_collecting = true;
    std::vector<CKvoESObject*> work;
    auto root = [&](const sKvoESValue& v) {
        if (CKvoESObject* o = v.AsObject())
            work.push_back(o);
    };
    for (const sKvoESValue& v : m_values)
        root(v);
    for (const sKvoESValue& v : m_held)
        root(v);
    root(m_thisValue);
    if (m_globalScope) {
        CKvoESCode* code = m_globalScope->GetCode();
        for (std::uint32_t i = 0; i < code->GetGlobalCount(); ++i)
            root(code->Global(i));
        root(code->GetResult());
        root(code->GetLastValue());
    }
    // Everything reachable from a root stays, also through properties of
    // user objects; the walk keeps its own list, so deep chains are safe.
    // The bytes reached from the roots that outlive the calls are summed
    // (an estimate: strings that share a text buffer with garbage count only
    // their share of it), before the stack of the calls in progress is
    // marked.
    std::size_t reached = 0;
    auto mark = [&] {
        while (!work.empty()) {
            CKvoESObject* o = work.back();
            work.pop_back();
            if (o->GetMark())
                continue;
            o->SetMark(1);
            reached += o->HeapSize();
            o->EnumerateReferences(work);
        }
    };
    mark();
    m_rootBytes = reached;
    if (m_globalScope) {
        // The stack holds the values of the calls in progress: operands,
        // frames, locals and the arguments of pending calls. Its words are
        // read as values wherever they could start one; only addresses of
        // this context's objects count.
        std::vector<CKvoESObject*> candidates;
        m_globalScope->GetCode()->FindStackObjects(candidates);
        if (!candidates.empty()) {
            std::sort(candidates.begin(), candidates.end());
            for (CKvoESObject* o : m_objects)
                if (std::binary_search(candidates.begin(), candidates.end(), o))
                    work.push_back(o);
        }
        mark();
    }
    std::size_t kept = 0;
    std::size_t bytes = 0;
    for (CKvoESObject* o : m_objects) {
        if (o->GetMark()) {
            o->SetMark(0);
            m_objects[kept++] = o;
            bytes += o->HeapSize();
        } else {
            if (!m_serials.empty())
                m_serials.erase(o);
            delete o;
        }
    }
    m_objects.resize(kept);
    m_liveAfterCollect = kept;
    // The next collection comes when twice as much has been made as is live
    // now, and after kLeastGrowth at least: a growing heap is marked a few
    // times only. Marking costs by the object, not by the byte: live bytes
    // past kObjectBytes per live object (long texts) do not defer it, so a
    // text built by appending leaves little garbage beside it.
    m_heapBytes = bytes + m_outsideBytes;
    m_heapAtCollect = m_heapBytes;
    m_nextCollect = bytes + std::max(2 * std::min(bytes, kept * kObjectBytes), kLeastGrowth);
    // Near the limit collections come sooner, so that a heap past it is
    // found before it is much larger.
    if (m_nextCollect > m_heapLimit)
        m_nextCollect = std::max(m_heapLimit, bytes + bytes / 8 + (std::size_t(64) << 10));
    m_collecting = false;
}
