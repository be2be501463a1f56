// The script object model: the abstract CKvoESObject that the interpreter
// reaches through five property and method operations, the built-in objects
// whose members are listed in static class records, and the user objects
// whose properties the script creates.
#pragma once

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/kvo_allocator.h"
#include "engine/core/kvo_class.h"
#include "engine/script/es_value.h"

class CKvoObject;
class CKvoESContext;
class CKvoESNativeScope;

// Accessors of script-class members (value type 24; kind 2 property, 4 method).
using KvoESGetter = sKvoESValue (*)(CKvoESObject* object);
using KvoESSetter = void (*)(CKvoESObject* object, const sKvoESValue& value);
using KvoESMethod = sKvoESValue (*)(CKvoESObject* object, int argc, sKvoESValue* argv);

// Member records of script classes; a property without a setter is read-only.
KVO_API CKvoClassMember KvoESPropertyMember(const char* name, KvoESGetter getter, KvoESSetter setter);
KVO_API CKvoClassMember KvoESMethodMember(const char* name, KvoESMethod method);
KVO_API KvoESGetter KvoESGetterOf(const CKvoClassMember* member);
KVO_API KvoESSetter KvoESSetterOf(const CKvoClassMember* member);
KVO_API KvoESMethod KvoESMethodOf(const CKvoClassMember* member);

class KVO_API CKvoESObject : public CKvoAllocated {
public:
    virtual ~CKvoESObject();

    virtual void PutProperty(const char* name, const sKvoESValue& value) = 0;
    virtual sKvoESValue GetProperty(const char* name) = 0;
    virtual void PutArrayProperty(const sKvoESValue& index, const sKvoESValue& value) = 0;
    virtual sKvoESValue GetArrayProperty(const sKvoESValue& index) = 0;
    virtual sKvoESValue CallMethod(const char* name, int argc, sKvoESValue* argv) = 0;

    // The script objects this one refers to, for the context's collection.
    virtual void EnumerateReferences(std::vector<CKvoESObject*>& out) {}
    // The names a for-in loop visits, in order; none for built-in objects.
    virtual void EnumerateNames(std::vector<std::string>& out) {}
    // The bytes this object takes, its own parts included (an estimate the
    // context's heap counter sums).
    virtual std::size_t HeapSize() const { return 64; }

    std::int32_t IsUser() const { return m_isUser; }
    CKvoESContext* GetContext() const { return m_context; }
    // The collector's mark: set (1) or clear (0).
    std::int32_t GetMark() const { return m_mark; }
    void SetMark(std::int32_t mark) { m_mark = mark ? 1 : 0; }

    CKvoESObject(const CKvoESObject&) = delete;
    CKvoESObject& operator=(const CKvoESObject&) = delete;

protected:
    // Registers the new object with the context's object list.
    CKvoESObject(CKvoESContext* context, std::int32_t isUser);

private:
    CKvoESContext* m_context;
    // Two bits of one byte: the bytes after it are free for the members of
    // derived classes, which small objects need (a user object fits a
    // 112-byte block).
    std::uint8_t m_isUser : 1;
    std::uint8_t m_mark : 1;
};

// Built-in kinds.
enum eKvoESBuiltinKind : std::int32_t { eESNodeObject = 0, eESFieldObject = 1, eESOtherObject = 2 };

class KVO_API CKvoESBuiltinObject : public CKvoESObject {
public:
    // Takes one reference on the wrapped engine object (which may be null).
    CKvoESBuiltinObject(CKvoESContext* context, CKvoObject* object, eKvoESBuiltinKind kind);
    ~CKvoESBuiltinObject() override;

    // Members found through the class record and its bases:
    // "Unknown property: %s" / "Unknown method call: %s" when absent.
    void PutProperty(const char* name, const sKvoESValue& value) override;
    sKvoESValue GetProperty(const char* name) override;
    // "Object type does not support array properties".
    void PutArrayProperty(const sKvoESValue& index, const sKvoESValue& value) override;
    sKvoESValue GetArrayProperty(const sKvoESValue& index) override;
    sKvoESValue CallMethod(const char* name, int argc, sKvoESValue* argv) override;

    virtual CKvoClass* GetClass();

    CKvoObject* GetObject() const { return m_object; }
    eKvoESBuiltinKind GetBuiltinKind() const { return m_builtinKind; }

    static CKvoClass m_class;

protected:
    // Replaces the wrapped object: a reference on the new one, the old released.
    void SetWrapped(CKvoObject* object);

private:
    CKvoObject* m_object;
    eKvoESBuiltinKind m_builtinKind;
};

// Objects made with Object() and object literals, and arrays: those made
// with Array(), array literals and the arrays that built-in methods answer.
// An array's length is its largest index plus one (setting it smaller drops
// the entries at and past it); it has the methods push, pop, join, slice,
// concat, reverse, sort, splice and toString.
class KVO_API CKvoESUserObject : public CKvoESObject {
public:
    explicit CKvoESUserObject(CKvoESContext* context, bool isArray = false);
    ~CKvoESUserObject() override;

    void PutProperty(const char* name, const sKvoESValue& value) override;
    // Absent names answer null.
    sKvoESValue GetProperty(const char* name) override;
    void PutArrayProperty(const sKvoESValue& index, const sKvoESValue& value) override;
    sKvoESValue GetArrayProperty(const sKvoESValue& index) override;
    // Objects: "toString" answers "(Object)"; every other name the number 0.
    // Arrays: the array methods ("Unknown method call: %s" for others).
    sKvoESValue CallMethod(const char* name, int argc, sKvoESValue* argv) override;
    void EnumerateReferences(std::vector<CKvoESObject*>& out) override;
    void EnumerateNames(std::vector<std::string>& out) override;
    std::size_t HeapSize() const override;

    // Objects "(Object)", arrays their elements joined with ",".
    virtual sKvoESValue ToString();
    // Objects: the number of entries, named and numbered alike. Arrays: the
    // array length.
    virtual sKvoESValue GetLength();
    // Objects ignore the value (the length follows the entries); arrays
    // take it as their new length.
    virtual void SetLength(const sKvoESValue& value);
    virtual CKvoClass* GetClass();

    // The entry for a name, or null when absent (no copy is made).
    const sKvoESValue* Find(std::string_view name) const;
    void Store(std::string_view name, const sKvoESValue& value);

    bool IsArray() const { return m_isArray; }
    std::uint64_t GetArrayLength() const { return m_arrayLength; }
    // The element at the index (undefined for a hole) and the elements
    // 0 .. length-1 in order.
    sKvoESValue GetElement(std::uint64_t index) const;
    // At most 2^26 elements are walked ("Out of memory" past that); the
    // list's room is taken under the context's heap limit, with the scope's
    // bookkeeping in the second form.
    void GetElements(std::vector<sKvoESValue>& out) const;
    void GetElements(std::vector<sKvoESValue>& out, CKvoESNativeScope& scope) const;
    // The entries it holds, named and numbered alike.
    std::size_t GetEntryCount() const { return NamedCount() + m_dense.size(); }
    // Makes the values the array's only elements.
    void SetElements(const std::vector<sKvoESValue>& values);
    void Push(const sKvoESValue& value) { StoreIndex(m_arrayLength, value); }

    // The natives read every element of the arrays they are given; lengths
    // past this are refused ("Out of memory") rather than walked.
    static constexpr std::uint64_t kMaxWalkedLength = std::uint64_t(1) << 26;

    static CKvoClass m_class;

private:
    using Key = std::basic_string<char, std::char_traits<char>, CKvoAllocator<char>>;
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
    };
    // Large objects are hashed; the byte order of their names is made when
    // they are enumerated.
    using Map = std::unordered_map<Key, sKvoESValue, Hash, std::equal_to<>,
                                   CKvoAllocator<std::pair<const Key, sKvoESValue>>>;
    // A name is the context's kept copy when it is one (the names of the
    // compiled code), otherwise a terminated copy of the entry's own.
    struct Entry {
        const char* name = nullptr;
        sKvoESValue value;
        std::string_view Name() const { return name ? std::string_view(name) : std::string_view(); }
    };
    // The values of the dense part in one engine block that starts with
    // their count and room: one pointer in the object, nothing for objects
    // without numbered entries.
    class Dense {
    public:
        Dense() = default;
        ~Dense() { KvoFree(m_block); }
        Dense(const Dense&) = delete;
        Dense& operator=(const Dense&) = delete;
        std::size_t size() const { return m_block ? m_block->size : 0; }
        std::size_t capacity() const { return m_block ? m_block->capacity : 0; }
        sKvoESValue& operator[](std::size_t i) { return Values()[i]; }
        const sKvoESValue& operator[](std::size_t i) const { return Values()[i]; }
        sKvoESValue* begin() { return Values(); }
        sKvoESValue* end() { return Values() + size(); }
        // Grows the room by a quarter when it is full ("Out of memory" past
        // 2^32 - 1 values or when no block is to be had).
        void push_back(const sKvoESValue& value);
        // Drops the values at and past the count (never grows).
        void resize(std::size_t count)
        {
            if (m_block && count < m_block->size)
                m_block->size = static_cast<std::uint32_t>(count);
        }

    private:
        struct Header {
            std::uint32_t size;
            std::uint32_t capacity;
        };
        sKvoESValue* Values() const
        {
            return m_block ? reinterpret_cast<sKvoESValue*>(m_block + 1) : nullptr;
        }
        Header* m_block = nullptr;
    };
    // The small members come first, so that they share the word the base
    // class leaves partly unused.
    bool m_isArray;
    // The named entries kept in order in m_inline and, past kInline, in a
    // spill array (m_spillCapacity is its room) up to kSpill entries in
    // all, where names are found by pointer mostly; past that in the hash
    // map. m_inlineCount counts the entries of both parts.
    std::uint8_t m_inlineCount = 0;
    std::uint8_t m_spillCapacity = 0;
    // An array's length (at most 2^32 - 1).
    std::uint32_t m_arrayLength = 0;
    // Small objects keep their few named entries inside the object (no
    // allocation of their own); past kInline entries they move into the
    // spill array, then the hash map.
    static constexpr std::uint32_t kInline = 3;
    static constexpr std::uint32_t kSpill = 16;
    Entry m_inline[kInline];
    // The spill array (m_spillCapacity > 0) or the hash map, or null.
    void* m_more = nullptr;
    Map* Large() const { return m_spillCapacity ? nullptr : static_cast<Map*>(m_more); }
    // The named entry k (below m_inlineCount): the first kInline inside
    // the object, the others in the spill array.
    Entry& EntryAt(std::uint32_t k) { return k < kInline ? m_inline[k] : static_cast<Entry*>(m_more)[k - kInline]; }
    const Entry& EntryAt(std::uint32_t k) const
    {
        return k < kInline ? m_inline[k] : static_cast<const Entry*>(m_more)[k - kInline];
    }
    // The entries named "0", "1", ... "n-1" without a gap, by number: arrays
    // grow here without making names.
    Dense m_dense;

    const sKvoESValue* FindNamed(std::string_view name) const;
    void StoreNamed(std::string_view name, const sKvoESValue& value);
    bool EraseNamed(std::string_view name, sKvoESValue* value);
    void StoreIndex(std::size_t index, const sKvoESValue& value);
    std::size_t NamedCount() const;
    void Truncate(std::uint64_t length);
    void NameEntry(Entry& e, std::string_view name);
    void ReleaseName(Entry& e);
    sKvoESValue ArrayMethod(const char* name, int argc, sKvoESValue* argv);
    // The bytes the dense part grows by to hold that many values.
    std::size_t DenseGrowth(std::size_t count) const;
};

// Factories: a new empty user object, a new array (Array(), Array(n) of
// length n, Array(a, b, ...) of its arguments: the constructor of the name
// Array), and an array holding the n objects under "0" .. "n-1".
KVO_API CKvoESUserObject* KvoESNewUserObject(CKvoESContext* context);
KVO_API CKvoESObject* KvoESNewArray(CKvoESContext* context, int argc, sKvoESValue* argv);
KVO_API CKvoESUserObject* KvoESNewArrayObject(CKvoESContext* context, int n, CKvoESObject** objects);
