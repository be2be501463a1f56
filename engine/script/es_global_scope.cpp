/*
 * Holds the names of one script context while its code is compiled, and the process-wide registry
 * from which new contexts take their built-ins. The Declare methods pair a new symbol in m_symbols
 * with whatever storage it needs in the code object, and Lookup finds it again by name. A call met
 * before its function has code is noted by AddPendingCall and completed by PatchPendingCalls once
 * the address is known. The registry is separate from any scope, shared by all of them and guarded
 * by one mutex.
 */
#include "engine/script/es_global_scope.h"

#include <mutex>

#include "engine/script/es_context.h"

namespace {
struct Registry {
    std::mutex lock;
    std::map<std::string, KvoESGlobalFactory> globals;
    std::map<std::string, KvoESConstructor> constructors;
};
// A function-local static is built on first use, so a registration made from another file's static
// initializer already finds a working registry.
Registry& TheRegistry()
{
    static Registry r;
    return r;
}
constexpr int kBuckets = 32;
} // namespace

CKvoESFunctionSymbol::CKvoESFunctionSymbol(const char* name) : CKvoESSymbol(name, eESSymFunction) {}

CKvoESFunctionSymbol::~CKvoESFunctionSymbol() = default;

// Parameters have to be added before any other local, because both draw from the same counter.
// Adding a, b, a to a fresh symbol gives indices 0, 1 and 2: the count is 3, and FindLocal("a")
// answers 2.
std::uint32_t CKvoESFunctionSymbol::AddParameter(const char* name)
{
    std::uint32_t index = m_localCount++;
    m_locals[name] = index; // a repeated parameter name means the later one
    ++m_parameters;
    return index;
}

// Declaring a name twice yields one slot, and a local with a parameter's name shares that
// parameter's slot.
std::uint32_t CKvoESFunctionSymbol::DeclareLocal(const char* name)
{
    auto it = m_locals.find(name);
    if (it != m_locals.end())
        return it->second;
    std::uint32_t index = m_localCount++;
    m_locals.emplace(name, index);
    return index;
}

// Takes an index from the common counter but enters no name, so no script variable can collide
// with it.
std::uint32_t CKvoESFunctionSymbol::AddHiddenLocal()
{
    ++m_hiddenCount;
    return m_localCount++;
}

int CKvoESFunctionSymbol::FindLocal(const char* name) const
{
    auto it = m_locals.find(name);
    return it == m_locals.end() ? -1 : static_cast<int>(it->second);
}

// Gathers the waiting calls of one function name. It lives in m_pending rather than m_symbols, so
// Lookup does not mistake a name that was only called for a declared one.
class CKvoESGlobalScope::CPendingSymbol : public CKvoSymbol {
public:
    explicit CPendingSymbol(const char* name) : CKvoSymbol(name) {}
    std::vector<std::uint32_t> targets;
};

CKvoESGlobalScope::CKvoESGlobalScope(CKvoESContext* context)
    : m_context(context), m_symbols(kBuckets), m_pending(kBuckets), m_code(new CKvoESCode(context))
{
}

CKvoESGlobalScope::~CKvoESGlobalScope() { delete m_code; }

// The downcast holds because the Declare methods put only CKvoESSymbol subclasses into m_symbols;
// keep it so when adding a kind.
CKvoESSymbol* CKvoESGlobalScope::Lookup(const char* name) const
{
    return static_cast<CKvoESSymbol*>(m_symbols.LookupSymbol(name));
}

CKvoESVariableSymbol* CKvoESGlobalScope::DeclareGlobal(const char* name, const sKvoESValue& initial)
{
    auto* s = new CKvoESVariableSymbol(name, eESGlobal, m_code->AddGlobal(initial));
    m_symbols.AddSymbol(s);
    return s;
}

// Script members take no entry in the code object's global table, so the slot of 0 carries no
// meaning here.
CKvoESVariableSymbol* CKvoESGlobalScope::DeclareScriptMember(const char* name)
{
    auto* s = new CKvoESVariableSymbol(name, eESScriptMember, 0);
    m_symbols.AddSymbol(s);
    return s;
}

CKvoESFunctionSymbol* CKvoESGlobalScope::DeclareFunction(const char* name)
{
    auto* s = new CKvoESFunctionSymbol(name);
    m_symbols.AddSymbol(s);
    return s;
}

CKvoESConstructorSymbol* CKvoESGlobalScope::DeclareConstructor(const char* name, KvoESConstructor create)
{
    auto* s = new CKvoESConstructorSymbol(name, create, m_code->AddConstructor(create));
    m_symbols.AddSymbol(s);
    return s;
}

void CKvoESGlobalScope::AddPendingCall(const char* name, std::uint32_t targetWord)
{
    auto* p = static_cast<CPendingSymbol*>(m_pending.LookupSymbol(name));
    if (!p) {
        p = new CPendingSymbol(name);
        m_pending.AddSymbol(p);
    }
    p->targets.push_back(targetWord);
}

// With calls waiting at words 12 and 40 and an address of 96, both words become 96. The entry
// leaves the table before it is deleted, so the table never holds a dangling pointer.
void CKvoESGlobalScope::PatchPendingCalls(const char* name, std::uint32_t address)
{
    auto* p = static_cast<CPendingSymbol*>(m_pending.LookupSymbol(name));
    if (!p)
        return;
    for (std::uint32_t t : p->targets)
        m_code->PatchWord(t, address);
    m_pending.RemoveSymbol(p);
    delete p;
}

void CKvoESGlobalScope::RegisterGlobalObject(const char* name, KvoESGlobalFactory factory)
{
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> g(r.lock);
    r.globals[name] = factory;
}

void CKvoESGlobalScope::RegisterConstructor(const char* name, KvoESConstructor create)
{
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> g(r.lock);
    r.constructors[name] = create;
}

// Uses find rather than the index operator, so asking for an unregistered name answers null
// without adding an entry.
KvoESGlobalFactory CKvoESGlobalScope::FindGlobalObject(const char* name)
{
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> g(r.lock);
    auto it = r.globals.find(name);
    return it == r.globals.end() ? nullptr : it->second;
}

KvoESConstructor CKvoESGlobalScope::FindConstructor(const char* name)
{
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> g(r.lock);
    auto it = r.constructors.find(name);
    return it == r.constructors.end() ? nullptr : it->second;
}
