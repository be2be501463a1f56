// One script context per Script node: the compiled code and global scope,
// the script values it keeps alive, the script objects it owns and collects,
// and the calls of script functions by name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/kvo_class.h"
#include "engine/core/kvo_object.h"
#include "engine/script/es_value.h"

class CKvoESCode;
class CKvoESGlobalScope;
class CKvoESObject;
class iKvoESHost;

class KVO_API CKvoESContext : public CKvoObject {
public:
    // The script class lists the Script node's members (its input events
    // become function names, the other members Script-member variables); it
    // may be null. The host receives the messages; it may be null.
    CKvoESContext(iKvoESHost* host, CKvoClass* scriptClass);
    ~CKvoESContext() override;

    // Compile, then run the top-level statements once. 0 on success, 1 when
    // compilation failed (reported; the context then has no code).
    virtual int CompileText(const char* text);
    virtual int CompileFile(const char* path);
    // Calls the named function with (this, the value of the field type at the
    // address, the time stamp); the value type 24 passes the number 0.
    // Answers 1 without code, 0 otherwise (also when there is no such
    // function). Run-time errors are reported and end the call normally.
    virtual int CallFunction(const char* name, eValueType type, void* value, double time);
    // The same with the event value given as a script value.
    virtual int CallFunction(const char* name, const sKvoESValue& value, double time);
    virtual void DeclareScriptMembers(CKvoClass* scriptClass);
    virtual int Compile(const char* source, std::size_t length, bool fromFile);
    virtual void ReleaseNodeHandles() {}
    // Keeps the value's object alive for the life of the context.
    virtual void KeepValue(const sKvoESValue& value);
    // Every script object registers itself here when it is made.
    virtual void AddObject(CKvoESObject* object);
    // The Script node's member of that name, or null.
    virtual CKvoClassMember* FindScriptMember(const char* name);
    // 1 when the context holds compiled code.
    virtual int IsCompiled() const;

    // The object that stands for the Script node (this); the context owns it.
    void SetThisObject(CKvoESObject* object);
    const sKvoESValue& GetThisValue() const { return m_thisValue; }

    CKvoESGlobalScope* GetGlobalScope() const { return m_globalScope; }
    CKvoESCode* GetCode() const;
    iKvoESHost* GetHost() const { return m_host; }
    // The value the last call returned (valid until the next call).
    sKvoESValue GetResult() const;

    // Steps (backward jumps and calls) one call may take; 0 means no limit.
    void SetStepBudget(std::uint64_t steps);

    // Deletes every object that no kept value, held value, global, the last
    // result or (while a call runs) the machine's stack reaches. Runs after
    // an outermost call that may have left garbage (a small heap, many new
    // objects, or what only the call's stack held), and, while calls run,
    // whenever the heap has grown enough since the last collection (see
    // IsCollectionDue).
    void Collect();
    std::size_t GetObjectCount() const { return m_objects.size(); }

    // The context's heap counter: the bytes its script objects take, as
    // their makers charge them and as each collection recounts them.
    void ChargeHeap(std::size_t bytes)
    {
        m_heapBytes += bytes;
        if (m_heapBytes > m_heapPeak)
            m_heapPeak = m_heapBytes;
    }
    std::size_t GetHeapBytes() const { return m_heapBytes; }
    // The most the counter has read since the last reset (the reset starts
    // it at the present count).
    std::size_t GetHeapPeak() const { return m_heapPeak; }
    void ResetHeapPeak() { m_heapPeak = m_heapBytes; }
    // The most bytes the live objects may take (256 MB when not set); a
    // collection during a call that leaves more ends the call with "Out of
    // memory".
    void SetHeapLimit(std::size_t bytes) { m_heapLimit = bytes; }
    std::size_t GetHeapLimit() const { return m_heapLimit; }
    // True when the heap has grown past the point of the next collection;
    // the interpreter then calls CollectDuringCall between instructions.
    bool IsCollectionDue() const { return m_heapBytes >= m_nextCollect; }
    void CollectDuringCall();
    // Room for bytes that are about to be taken while a call runs, within
    // the limit: answers when the counter stays within it with them, after
    // a collection when one may bring it back; otherwise throws "Out of
    // memory" before anything is taken. Natives that make elements or text
    // ask it as they grow (through CKvoESNativeScope).
    void EnsureHeapRoom(std::size_t bytes)
    {
        if (bytes > m_heapLimit || m_heapBytes > m_heapLimit - bytes)
            MakeHeapRoom(bytes);
    }
    // Bytes that natives hold outside script objects (element lists, text
    // being built): charged to the counter, and counted in by collections
    // until they are given back.
    void ChargeOutside(std::size_t bytes)
    {
        m_outsideBytes += bytes;
        ChargeHeap(bytes);
    }
    void ReleaseOutside(std::size_t bytes);

    // A number that identifies the object among this context's objects,
    // for script members that take an object as a number where a plain
    // conversion gives none: nonzero, given when first asked for and kept
    // for the object's life; no other object of the context gets it. It
    // says nothing about where the object lies in memory.
    std::uint64_t GetObjectSerial(const CKvoESObject* object);

    // The context's copy of a name, made once and kept for the life of the
    // context (the names of compiled code: property and method names).
    const char* InternName(std::string_view name);
    // True when the text is one of those copies (objects then refer to it
    // instead of copying it).
    bool IsInternedName(const char* text) const
    {
        for (const NameBlock& b : m_nameBlocks)
            if (text >= b.start && text < b.start + b.size)
                return true;
        return false;
    }

    // Values the host holds while script code runs (for example a value it
    // made and will pass on after a call): they are roots until released.
    void HoldValue(const sKvoESValue& value);
    void ReleaseValue(const sKvoESValue& value);

    // Writes the error text to the console and "Zorv: ECMAScript error" to
    // the status line.
    void ReportError(const char* text);

protected:
    // Whether a call's "Script method call stack overflow" leaves the
    // context for its caller to report (a Script node's context), instead
    // of being reported here.
    virtual bool PassesOnMethodErrors() const { return false; }

private:
    void CollectIfDue();
    void MakeHeapRoom(std::size_t bytes);
    sKvoESValue Invoke(std::uint32_t address, const sKvoESValue& value, double time, bool* failed);

    iKvoESHost* m_host;
    CKvoClass* m_scriptClass;
    CKvoESGlobalScope* m_globalScope = nullptr;
    CKvoESObject* m_thisObject = nullptr;
    sKvoESValue m_thisValue = sKvoESValue::Null();
    std::vector<sKvoESValue> m_values;
    std::vector<CKvoESObject*> m_objects;
    std::size_t m_liveAfterCollect = 0;
    std::vector<sKvoESValue> m_held;
    struct NameBlock {
        char* start;
        std::size_t size;
        std::size_t used;
    };
    std::vector<NameBlock> m_nameBlocks;
    std::unordered_map<std::string_view, const char*> m_nameIndex;
    std::size_t m_heapBytes = 0;
    std::size_t m_heapPeak = 0;
    std::size_t m_heapLimit = std::size_t(256) << 20;
    std::size_t m_nextCollect = std::size_t(128) << 10;
    // The counter when the last collection ended, and the part of it that
    // natives hold outside objects.
    std::size_t m_heapAtCollect = 0;
    std::size_t m_outsideBytes = 0;
    std::unordered_map<const CKvoESObject*, std::uint64_t> m_serials;
    std::uint64_t m_lastSerial = 0;
    // The bytes the last collection found reachable without the stack of
    // the calls in progress.
    std::size_t m_rootBytes = 0;
    std::uint64_t m_stepBudget = 0;
    int m_callDepth = 0;
    bool m_collecting = false;
};

// The bookkeeping of one native call that makes elements or text: the
// values it makes stay alive while it runs (a collection may come at any
// request for room), the bytes it holds outside script objects count in the
// context's heap, and it asks for room before it grows, so that the heap
// limit ends the call with "Out of memory" before the memory is taken.
// What it held and charged is given back when the scope ends, also through
// an error. A null context limits nothing.
class KVO_API CKvoESNativeScope {
public:
    explicit CKvoESNativeScope(CKvoESContext* context) : m_context(context) {}
    ~CKvoESNativeScope();
    CKvoESNativeScope(const CKvoESNativeScope&) = delete;
    CKvoESNativeScope& operator=(const CKvoESNativeScope&) = delete;

    // Keeps the value's object alive until the scope ends, or until Drop
    // lets go of the value held last.
    void Hold(const sKvoESValue& value);
    void Drop();
    // Room for bytes that new script objects are about to take (their
    // makers charge them).
    void Reserve(std::size_t bytes)
    {
        if (m_context)
            m_context->EnsureHeapRoom(bytes);
    }
    // Room for, and the charge of, bytes the native takes outside script
    // objects, until the scope ends.
    void Take(std::size_t bytes);

private:
    CKvoESContext* m_context;
    std::size_t m_taken = 0;
    std::vector<sKvoESValue> m_held;
};
