// The global scope of one script context: the symbols of its globals,
// functions, constructors and Script members, the calls waiting for a
// function's code, and the code object. Also the registration points through
// which the Browser and Math objects and the field-type constructors enter
// every new global scope.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/loader/kvo_symbol_table.h"
#include "engine/script/es_code.h"

class CKvoESContext;
class CKvoESObject;

enum eKvoESSymbolKind : std::int32_t { eESSymVariable = 0, eESSymFunction = 1, eESSymConstructor = 2 };
enum eKvoESStorage : std::int32_t { eESGlobal = 0, eESLocal = 1, eESScriptMember = 2 };

class KVO_API CKvoESSymbol : public CKvoSymbol {
public:
    CKvoESSymbol(const char* name, eKvoESSymbolKind kind) : CKvoSymbol(name), m_kind(kind) {}
    eKvoESSymbolKind GetKind() const { return m_kind; }

private:
    eKvoESSymbolKind m_kind;
};

class KVO_API CKvoESVariableSymbol : public CKvoESSymbol {
public:
    CKvoESVariableSymbol(const char* name, eKvoESStorage storage, std::uint32_t slot)
        : CKvoESSymbol(name, eESSymVariable), m_storage(storage), m_slot(slot)
    {
    }
    eKvoESStorage GetStorage() const { return m_storage; }
    // The global's address in the code object's global table, or the local's index.
    std::uint32_t GetSlot() const { return m_slot; }

private:
    eKvoESStorage m_storage;
    std::uint32_t m_slot;
};

class KVO_API CKvoESFunctionSymbol : public CKvoESSymbol {
public:
    explicit CKvoESFunctionSymbol(const char* name);
    ~CKvoESFunctionSymbol() override;

    std::uint32_t GetAddress() const { return m_address; }
    void SetAddress(std::uint32_t address) { m_address = address; }
    int GetParameterCount() const { return m_parameters; }

    // Parameters first (this is local 0), then every other local.
    std::uint32_t AddParameter(const char* name);
    // The local of the name (made when absent); hidden temporaries are never
    // found by name.
    std::uint32_t DeclareLocal(const char* name);
    std::uint32_t AddHiddenLocal();
    // The index of a named local, or -1.
    int FindLocal(const char* name) const;
    int GetLocalCount() const { return static_cast<int>(m_localCount); }

private:
    std::uint32_t m_address = 0;
    int m_parameters = 0;
    std::uint32_t m_localCount = 0;
    std::uint32_t m_hiddenCount = 0;
    std::map<std::string, std::uint32_t> m_locals;
};

class KVO_API CKvoESConstructorSymbol : public CKvoESSymbol {
public:
    CKvoESConstructorSymbol(const char* name, KvoESConstructor create, std::uint32_t word)
        : CKvoESSymbol(name, eESSymConstructor), m_create(create), m_word(word)
    {
    }
    KvoESConstructor GetCreate() const { return m_create; }
    std::uint32_t GetWord() const { return m_word; }

private:
    KvoESConstructor m_create;
    std::uint32_t m_word;
};

// Makes the global object (Browser, Math) of a new context.
using KvoESGlobalFactory = CKvoESObject* (*)(CKvoESContext* context);

class KVO_API CKvoESGlobalScope : public CKvoAllocated {
public:
    explicit CKvoESGlobalScope(CKvoESContext* context);
    ~CKvoESGlobalScope();

    CKvoESGlobalScope(const CKvoESGlobalScope&) = delete;
    CKvoESGlobalScope& operator=(const CKvoESGlobalScope&) = delete;

    CKvoESSymbol* Lookup(const char* name) const;
    CKvoESVariableSymbol* DeclareGlobal(const char* name, const sKvoESValue& initial);
    CKvoESVariableSymbol* DeclareScriptMember(const char* name);
    CKvoESFunctionSymbol* DeclareFunction(const char* name);
    CKvoESConstructorSymbol* DeclareConstructor(const char* name, KvoESConstructor create);

    // Calls waiting for a function's code: the addresses of their target words.
    void AddPendingCall(const char* name, std::uint32_t targetWord);
    // Writes the address into the waiting calls of the name and forgets them.
    void PatchPendingCalls(const char* name, std::uint32_t address);

    CKvoESCode* GetCode() const { return m_code; }
    CKvoESContext* GetContext() const { return m_context; }

    // Registration of the globals and constructors that later parts of the
    // engine supply (Browser, Math, the field types, Matrix4): a compilation
    // enters them in their fixed order when they are registered.
    static void RegisterGlobalObject(const char* name, KvoESGlobalFactory factory);
    static void RegisterConstructor(const char* name, KvoESConstructor create);
    static KvoESGlobalFactory FindGlobalObject(const char* name);
    static KvoESConstructor FindConstructor(const char* name);

private:
    class CPendingSymbol;

    CKvoESContext* m_context;
    CKvoSymbolTable m_symbols;
    CKvoSymbolTable m_pending;
    CKvoESCode* m_code;
};
