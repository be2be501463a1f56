/*
 * Implements the objects that scripts work on: built-in ones, which answer names from static
 * member tables and may wrap a counted engine object, and user ones, which hold what a script
 * stores. A user object keeps a gapless run of values for indices from 0, and named entries that
 * start inline, move to a spill array and end in a hash map. An index stored past the run waits
 * among the names until the gap closes. Array methods such as reverse, sort and splice copy the
 * elements out, change the copy and store it back.
 */
#include "engine/script/es_object.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <deque>
#include <string>

#include "engine/core/kvo_error.h"
#include "engine/core/kvo_object.h"
#include "engine/script/es_context.h"
#include "engine/script/es_string.h"

// ---- member records of script classes ---------------------------------------

CKvoClassMember KvoESPropertyMember(const char* name, KvoESGetter getter, KvoESSetter setter)
{
    // Script members reuse the engine's class member record. The function pointers are stored
    // under another type, and the kind says how to read them back: eKvoField means getter and
    // setter, eKvoEventIn means method. A null setter marks a read-only property.
    CKvoClassMember m{name, eNoValueType, eKvoField, {.function = nullptr}, {.function = nullptr}};
    m.m_accessor1.function = reinterpret_cast<KvoAccessor>(reinterpret_cast<void (*)()>(getter));
    m.m_accessor2.function = reinterpret_cast<KvoAccessor>(reinterpret_cast<void (*)()>(setter));
    return m;
}

CKvoClassMember KvoESMethodMember(const char* name, KvoESMethod method)
{
    CKvoClassMember m{name, eNoValueType, eKvoEventIn, {.function = nullptr}, {.function = nullptr}};
    m.m_accessor1.function = reinterpret_cast<KvoAccessor>(reinterpret_cast<void (*)()>(method));
    return m;
}

KvoESGetter KvoESGetterOf(const CKvoClassMember* member)
{
    // A pointer may be called only through its original type, so the kind is tested before the
    // cast back. A null member gives null, which lets callers pass on a failed lookup.
    return member && member->m_kind == eKvoField ? reinterpret_cast<KvoESGetter>(reinterpret_cast<void (*)()>(member->m_accessor1.function))
                                                 : nullptr;
}

KvoESSetter KvoESSetterOf(const CKvoClassMember* member)
{
    return member && member->m_kind == eKvoField ? reinterpret_cast<KvoESSetter>(reinterpret_cast<void (*)()>(member->m_accessor2.function))
                                                 : nullptr;
}

KvoESMethod KvoESMethodOf(const CKvoClassMember* member)
{
    // A property's record answers null here, so its getter can't be called as a method by mistake.
    return member && member->m_kind == eKvoEventIn ? reinterpret_cast<KvoESMethod>(reinterpret_cast<void (*)()>(member->m_accessor1.function))
                                                   : nullptr;
}

namespace {
[[noreturn]] void ThrowWithName(const char* format, const char* name)
{
    // The format must contain %s: without it, replace would get an invalid position and throw a
    // different exception. The text is a string, so a long name is kept whole.
    std::string text(format);
    std::size_t at = text.find("%s");
    text.replace(at, 2, name ? name : "(null)");
    throw CKvoError(text);
}
} // namespace

// ---- CKvoESObject -------------------------------------------------------------

CKvoESObject::CKvoESObject(CKvoESContext* context, std::int32_t isUser)
    : m_context(context), m_isUser(isUser ? 1 : 0), m_mark(0)
{
    // The context learns the address while the derived parts are not built yet, so at this point
    // it can't use the object as its final type.
    if (m_context)
        m_context->AddObject(this);
}

CKvoESObject::~CKvoESObject() = default;

// ---- CKvoESBuiltinObject --------------------------------------------------------

constinit CKvoClass CKvoESBuiltinObject::m_class("CKvoESBuiltinObject", nullptr, nullptr, 0, nullptr);

// Holds one reference on the wrapped object, if there is one, until destruction or SetWrapped. The
// heap charge covers this class's size, not the wrapped object's.
CKvoESBuiltinObject::CKvoESBuiltinObject(CKvoESContext* context, CKvoObject* object, eKvoESBuiltinKind kind)
    : CKvoESObject(context, 0), m_object(object), m_builtinKind(kind)
{
    if (m_object)
        m_object->Ref();
    if (context)
        context->ChargeHeap(sizeof(CKvoESBuiltinObject));
}

CKvoESBuiltinObject::~CKvoESBuiltinObject()
{
    if (m_object)
        m_object->UnRef();
}

void CKvoESBuiltinObject::SetWrapped(CKvoObject* object)
{
    // The new object is referenced before the old one is released. If both are the same, the other
    // order could destroy it in between.
    if (object)
        object->Ref();
    if (m_object)
        m_object->UnRef();
    m_object = object;
}

CKvoClass* CKvoESBuiltinObject::GetClass() { return &m_class; }

void CKvoESBuiltinObject::PutProperty(const char* name, const sKvoESValue& value)
{
    // GetClass is virtual, so a derived class needs only its own record with a member table to
    // have its names found here.
    CKvoClassMember* m = GetClass()->FindClassMember(name);
    if (!m)
        ThrowWithName("Unknown property: %s", name);
    // A property listed without a setter, or a method name, is read-only:
    // the write is ignored.
    if (KvoESSetter set = KvoESSetterOf(m))
        set(this, value);
}

sKvoESValue CKvoESBuiltinObject::GetProperty(const char* name)
{
    CKvoClassMember* m = GetClass()->FindClassMember(name);
    if (!m)
        ThrowWithName("Unknown property: %s", name);
    if (KvoESGetter get = KvoESGetterOf(m))
        return get(this);
    // A method read as a property has no value of its own.
    return sKvoESValue::Undefined();
}

void CKvoESBuiltinObject::PutArrayProperty(const sKvoESValue&, const sKvoESValue&)
{
    throw CKvoError("Object type does not support array properties");
}

sKvoESValue CKvoESBuiltinObject::GetArrayProperty(const sKvoESValue&)
{
    throw CKvoError("Object type does not support array properties");
}

sKvoESValue CKvoESBuiltinObject::CallMethod(const char* name, int argc, sKvoESValue* argv)
{
    CKvoClassMember* m = GetClass()->FindClassMember(name);
    // An unknown name and the name of a property both give a null method, so calling Math.E()
    // throws the same error as calling a name that doesn't exist.
    KvoESMethod method = KvoESMethodOf(m);
    if (!method)
        ThrowWithName("Unknown method call: %s", name);
    return method(this, argc, argv);
}

// ---- CKvoESUserObject -----------------------------------------------------------

constinit CKvoClass CKvoESUserObject::m_class("CKvoESUserObject", nullptr, nullptr, 0, nullptr);

// A million small objects are a common script load: the object with its
// three inline entries is kept to one 112-byte block of the engine pool.
static_assert(sizeof(CKvoESUserObject) <= 112, "a user object fits a 112-byte block");

void CKvoESUserObject::Dense::push_back(const sKvoESValue& value)
{
    // Appends to a single block made of a header with size and capacity, followed by the values.
    const std::size_t count = size();
    if (count == capacity()) {
        // The value may be one of this part's own: it is read before the
        // block moves.
        const sKvoESValue copy = value;
        // The header keeps size and capacity in 32 bits, so growth stops there.
        constexpr std::size_t kMost = 0xffffffffu;
        if (count >= kMost)
            throw CKvoError("Out of memory");
        // Grows by a quarter plus 4, so capacities run 4, 9, 15, 22. This wastes less room than
        // doubling, while long runs of appends still copy rarely.
        std::size_t room = count + count / 4 + 4;
        if (room > kMost)
            room = kMost;
        auto* block = static_cast<Header*>(KvoAllocate(sizeof(Header) + room * sizeof(sKvoESValue)));
        auto* values = reinterpret_cast<sKvoESValue*>(block + 1);
        // The values move as raw bytes, which is valid only while sKvoESValue stays trivially
        // copyable.
        if (count)
            std::memcpy(static_cast<void*>(values), Values(), count * sizeof(sKvoESValue));
        block->size = static_cast<std::uint32_t>(count);
        block->capacity = static_cast<std::uint32_t>(room);
        KvoFree(m_block);
        m_block = block;
        values[count] = copy;
        m_block->size = static_cast<std::uint32_t>(count + 1);
        return;
    }
    Values()[count] = value;
    m_block->size = static_cast<std::uint32_t>(count + 1);
}

CKvoESUserObject::CKvoESUserObject(CKvoESContext* context, bool isArray)
    : CKvoESObject(context, 1), m_isArray(isArray)
{
    // Only the object itself is charged here. Room for values and entries is charged where it
    // grows.
    if (context)
        context->ChargeHeap(sizeof(CKvoESUserObject));
}

std::size_t CKvoESUserObject::HeapSize() const
{
    // An estimate: each map entry counts as 64 bytes plus the capacity of its name, and each
    // bucket as one pointer.
    std::size_t bytes = sizeof(CKvoESUserObject) + m_dense.capacity() * sizeof(sKvoESValue);
    bytes += m_spillCapacity * sizeof(Entry);
    if (Map* large = Large()) {
        bytes += sizeof(Map) + large->bucket_count() * sizeof(void*);
        for (const auto& [name, v] : *large)
            bytes += 64 + name.capacity();
    }
    return bytes;
}

CKvoESUserObject::~CKvoESUserObject()
{
    // Names are released first, because some of these entries lie in the spill array freed below.
    for (std::uint32_t k = 0; k < m_inlineCount; ++k)
        ReleaseName(EntryAt(k));
    // m_more holds either the spill array or the map, and a non-zero spill capacity tells which.
    // The map was built in place in pool memory, so its destructor is called by hand before the
    // memory goes back.
    if (m_spillCapacity) {
        KvoFree(m_more);
    } else if (Map* large = Large()) {
        large->~Map();
        KvoFree(large);
    }
}

CKvoClass* CKvoESUserObject::GetClass() { return &m_class; }

// The returned pointer leads into the storage itself, so it is good only until the next store or
// erase.
const sKvoESValue* CKvoESUserObject::FindNamed(std::string_view name) const
{
    if (Map* large = Large()) {
        auto it = large->find(name);
        return it == large->end() ? nullptr : &it->second;
    }
    // The code's names are the context's copies: the same name is mostly
    // the same pointer. Names are short: a byte loop beats a call of memcmp;
    // the entry's name matches when it ends where the wanted one does.
    const char* y = name.data();
    const std::size_t n = name.size();
    for (std::uint32_t k = 0; k < m_inlineCount; ++k) {
        const Entry& e = EntryAt(k);
        const char* x = e.name;
        std::size_t i = 0;
        // With different pointers the bytes are compared. With the same pointer only the length is
        // in question, since the wanted name may be a shorter view of the same text.
        if (x != y) {
            while (i < n && x[i] == y[i] && x[i])
                ++i;
            if (i != n)
                continue;
        } else {
            while (i < n && x[i])
                ++i;
            if (i != n)
                continue;
        }
        // Looking for "len" in an entry named "length" gets through three equal characters, but
        // x[3] is 'g' and not the end, so the search goes on.
        if (x[n] == 0)
            return &e.value;
    }
    return nullptr;
}

// Entries pass through up to four stages: the inline ones, a total of 8, a total of kSpill, then
// the map. The first three are searched in a line, which suits small objects. Erasing doesn't lead
// back, so an object with a map keeps it.
void CKvoESUserObject::StoreNamed(std::string_view name, const sKvoESValue& value)
{
    if (!Large()) {
        // A name already present is overwritten in place, so a name occurs at most once.
        if (sKvoESValue* v = const_cast<sKvoESValue*>(FindNamed(name))) {
            *v = value;
            return;
        }
        const std::uint32_t room = kInline + m_spillCapacity;
        if (m_inlineCount < room) {
            Entry& e = EntryAt(m_inlineCount);
            NameEntry(e, name);
            e.value = value;
            ++m_inlineCount;
            return;
        }
        if (room < kSpill) {
            // A spill array for the entries past the inline ones, of more
            // room; those it held move over as they are.
            const std::uint32_t grown = (room == kInline ? 8 : kSpill) - kInline;
            auto* spill = static_cast<Entry*>(KvoAllocate(grown * sizeof(Entry)));
            // The memory is raw, so the entries are constructed before anything is assigned to
            // them.
            for (std::uint32_t k = 0; k < grown; ++k)
                new (&spill[k]) Entry();
            auto* old = static_cast<Entry*>(m_more);
            // The name pointers are copied and their ownership moves along. Releasing names here
            // would leave the new entries pointing at freed text.
            for (std::uint32_t k = 0; k < m_spillCapacity; ++k)
                spill[k] = old[k];
            if (m_spillCapacity)
                KvoFree(m_more);
            m_more = spill;
            if (CKvoESContext* c = GetContext())
                c->ChargeHeap((grown - m_spillCapacity) * sizeof(Entry));
            m_spillCapacity = static_cast<std::uint8_t>(grown);
            Entry& e = EntryAt(m_inlineCount);
            NameEntry(e, name);
            e.value = value;
            ++m_inlineCount;
            return;
        }
        auto* map = new (KvoAllocate(sizeof(Map))) Map();
        for (std::uint32_t k = 0; k < m_inlineCount; ++k) {
            Entry& e = EntryAt(k);
            // The map makes its own copy of the name, and only then is the entry's name released,
            // since the key is built from it.
            map->emplace(Key(e.Name()), e.value);
            ReleaseName(e);
        }
        if (m_spillCapacity)
            KvoFree(m_more);
        m_spillCapacity = 0;
        m_more = map;
        // With the count at 0, the loops over small entries find nothing, so code that visits both
        // kinds of storage sees each entry once.
        m_inlineCount = 0;
    }
    Map* large = Large();
    auto it = large->find(name);
    if (it != large->end()) {
        it->second = value;
    } else {
        large->emplace(Key(name), value);
        if (CKvoESContext* c = GetContext())
            c->ChargeHeap(64 + name.size());
    }
}

namespace {
// The number a canonical index name ("0", "17"; no sign, no leading zero)
// stands for, or -1.
std::int64_t CanonicalIndex(std::string_view name)
{
    // At most 15 digits keeps the result far from overflowing 64 bits. "0" and "17" pass, while
    // "", "007" and "-1" remain ordinary names.
    if (name.empty() || name.size() > 15 || (name.size() > 1 && name[0] == '0'))
        return -1;
    std::int64_t v = 0;
    for (char c : name) {
        if (c < '0' || c > '9')
            return -1;
        v = v * 10 + (c - '0');
    }
    return v;
}
} // namespace

std::size_t CKvoESUserObject::NamedCount() const { return Large() ? Large()->size() : m_inlineCount; }

bool CKvoESUserObject::EraseNamed(std::string_view name, sKvoESValue* value)
{
    if (Map* large = Large()) {
        auto it = large->find(name);
        if (it == large->end())
            return false;
        *value = it->second;
        large->erase(it);
        return true;
    }
    for (std::uint32_t k = 0; k < m_inlineCount; ++k) {
        // The value is copied out before the slot is touched. The last entry then fills the hole,
        // so erasing is quick but doesn't keep the order of the entries.
        if (EntryAt(k).Name() == name) {
            *value = EntryAt(k).value;
            ReleaseName(EntryAt(k));
            --m_inlineCount;
            if (k != m_inlineCount)
                std::swap(EntryAt(k), EntryAt(m_inlineCount));
            return true;
        }
    }
    return false;
}

void CKvoESUserObject::NameEntry(Entry& e, std::string_view name)
{
    CKvoESContext* c = GetContext();
    // A name interned by the context is borrowed without a copy. The strlen test comes second
    // because only an interned name is known to end in a zero; it rejects a view that covers just
    // the front of a longer name.
    if (c && c->IsInternedName(name.data()) && std::strlen(name.data()) == name.size()) {
        e.name = name.data();
        return;
    }
    // Other names get a copy with a terminating zero, which the comparison in FindNamed depends
    // on.
    char* copy = static_cast<char*>(KvoAllocate(name.size() + 1));
    if (!name.empty())
        std::memcpy(copy, name.data(), name.size());
    copy[name.size()] = 0;
    e.name = copy;
}

void CKvoESUserObject::ReleaseName(Entry& e)
{
    CKvoESContext* c = GetContext();
    // Ownership isn't recorded: whether the name is interned decides it again. An interned name
    // must therefore stay interned for as long as an entry uses it.
    if (e.name && !(c && c->IsInternedName(e.name)))
        KvoFree(const_cast<char*>(e.name));
    e.name = nullptr;
}

// Keeps the rule that an index lives in one place: in the dense part if it is below its size,
// otherwise among the named entries under its digits. Plain objects store indices the same way but
// track no length.
void CKvoESUserObject::StoreIndex(std::size_t index, const sKvoESValue& value)
{
    if (m_isArray && index >= m_arrayLength) {
        // A length must fit 32 bits, so the largest index is 4294967294, which makes the length
        // 4294967295.
        if (index >= 4294967295u) {
            // Past the largest array index: an ordinary property.
            char buffer[32];
            auto r = std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::uint64_t>(index));
            StoreNamed(std::string_view(buffer, static_cast<std::size_t>(r.ptr - buffer)), value);
            return;
        }
        m_arrayLength = static_cast<std::uint32_t>(index + 1);
    }
    if (index < m_dense.size()) {
        m_dense[index] = value;
        return;
    }
    // Storing index 5 with two dense values would leave a gap. The value is kept under the name
    // "5", and an array's length becomes 6.
    if (index > m_dense.size()) {
        char buffer[32];
        auto r = std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::uint64_t>(index));
        StoreNamed(std::string_view(buffer, static_cast<std::size_t>(r.ptr - buffer)), value);
        return;
    }
    const std::size_t capacity = m_dense.capacity();
    // Here the index equals the dense size, so the value extends the run without a gap.
    m_dense.push_back(value);
    if (m_dense.capacity() != capacity)
        if (CKvoESContext* c = GetContext())
            c->ChargeHeap((m_dense.capacity() - capacity) * sizeof(sKvoESValue));
    // Entries stored ahead of the dense part join it once the gap closes.
    if (NamedCount() == 0)
        return;
    // With dense values 0 to 2 and the names "4" and "5" waiting, storing 3 makes the size 4. The
    // loop then takes "4" and "5" over and stops when "6" isn't found.
    for (;;) {
        char buffer[32];
        auto r = std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::uint64_t>(m_dense.size()));
        sKvoESValue next;
        if (!EraseNamed(std::string_view(buffer, static_cast<std::size_t>(r.ptr - buffer)), &next))
            break;
        m_dense.push_back(next);
    }
}

const sKvoESValue* CKvoESUserObject::Find(std::string_view name) const
{
    // An index beyond the dense part may still be stored under its digits, so the search falls
    // through to the names.
    std::int64_t i = CanonicalIndex(name);
    if (i >= 0 && static_cast<std::size_t>(i) < m_dense.size())
        return &m_dense[static_cast<std::size_t>(i)];
    return FindNamed(name);
}

void CKvoESUserObject::Store(std::string_view name, const sKvoESValue& value)
{
    // Turning digits into an index here makes a["3"] and a[3] reach the same element.
    std::int64_t i = CanonicalIndex(name);
    if (i >= 0)
        StoreIndex(static_cast<std::size_t>(i), value);
    else
        StoreNamed(name, value);
}

void CKvoESUserObject::PutProperty(const char* name, const sKvoESValue& value)
{
    // A null name is treated as the empty name. Writing length on a plain object has no effect,
    // because SetLength returns at once for it.
    std::string_view n(name ? name : "");
    if (n == "length")
        SetLength(value);
    else
        Store(n, value);
}

sKvoESValue CKvoESUserObject::GetProperty(const char* name)
{
    std::string_view n(name ? name : "");
    if (n == "length")
        return GetLength();
    const sKvoESValue* v = Find(n);
    // An array's missing element is undefined; an object's missing name null.
    return v ? *v : m_isArray ? sKvoESValue::Undefined() : sKvoESValue::Null();
}

namespace {
// The name an index stands for; whole numbers are written without a
// detour through a string object.
struct IndexName {
    // The view points into the buffer or the text of this same object, so it must not outlive it,
    // and a copy would still point into the original.
    char buffer[32];
    std::string text;
    std::string_view view;
    explicit IndexName(const sKvoESValue& index)
    {
        if (index.type == eESNumber) {
            double d = index.payload.number;
            // The range is tested before the cast to 64 bits, which would be undefined for NaN or
            // huge values. 17.0 takes this short way; 1.5 and -1 go through their texts.
            if (d >= 0 && d < 1e15 && d == static_cast<double>(static_cast<std::int64_t>(d))) {
                auto r = std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::int64_t>(d));
                view = std::string_view(buffer, static_cast<std::size_t>(r.ptr - buffer));
                return;
            }
        }
        text = KvoESToText(index);
        view = text;
    }
};
} // namespace

namespace {
// A whole, non-negative number index as a position, or -1.
std::int64_t NumberIndex(const sKvoESValue& index)
{
    // Accepts the same numbers as IndexName's short way, so both treat a given number as the same
    // index.
    if (index.type != eESNumber)
        return -1;
    double d = index.payload.number;
    if (d >= 0 && d < 1e15 && d == static_cast<double>(static_cast<std::int64_t>(d)))
        return static_cast<std::int64_t>(d);
    return -1;
}
} // namespace

void CKvoESUserObject::PutArrayProperty(const sKvoESValue& index, const sKvoESValue& value)
{
    // Whole numbers go straight to the index storage without being turned into text. Other values
    // are named by their text, and an empty text stores nothing.
    if (std::int64_t i = NumberIndex(index); i >= 0) {
        StoreIndex(static_cast<std::size_t>(i), value);
        return;
    }
    IndexName name(index);
    std::string_view n = name.view;
    if (n.empty())
        return;
    if (n == "length")
        SetLength(value);
    else
        Store(n, value);
}

sKvoESValue CKvoESUserObject::GetArrayProperty(const sKvoESValue& index)
{
    // Only the dense part can be read by position. An index waiting among the named entries is
    // found by its digits below.
    if (std::int64_t i = NumberIndex(index); i >= 0 && static_cast<std::size_t>(i) < m_dense.size())
        return m_dense[static_cast<std::size_t>(i)];
    IndexName name(index);
    std::string_view n = name.view;
    // An empty name answers the number 0, unlike a name that is simply missing.
    if (n.empty())
        return sKvoESValue::Number(0);
    if (n == "length")
        return GetLength();
    const sKvoESValue* v = Find(n);
    return v ? *v : m_isArray ? sKvoESValue::Undefined() : sKvoESValue::Null();
}

sKvoESValue CKvoESUserObject::CallMethod(const char* name, int argc, sKvoESValue* argv)
{
    if (m_isArray)
        return ArrayMethod(name, argc, argv);
    // A plain object answers 0 for a method it doesn't know, where arrays and built-in objects
    // throw.
    if (name && std::strcmp(name, "toString") == 0)
        return ToString();
    return sKvoESValue::Number(0);
}

sKvoESValue CKvoESUserObject::ToString()
{
    if (m_isArray)
        return ArrayMethod("join", 0, nullptr);
    return KvoESNewString(GetContext(), "(Object)");
}

sKvoESValue CKvoESUserObject::GetLength()
{
    if (m_isArray)
        return sKvoESValue::Number(static_cast<double>(m_arrayLength));
    // A plain object has no stored length, so this is the number of its entries, numbered and
    // named together.
    return sKvoESValue::Number(static_cast<double>(NamedCount() + m_dense.size()));
}

void CKvoESUserObject::SetLength(const sKvoESValue& value)
{
    if (!m_isArray)
        return;
    double d = KvoESToNumber(value);
    std::uint32_t length = KvoESNumberToUint32(d);
    // The number must survive the trip through 32 bits unchanged. -1, 2.5 and NaN can't, so they
    // throw before anything has changed.
    if (static_cast<double>(length) != d)
        throw CKvoError("Invalid array length");
    // Shrinking removes elements. Growing only raises the number, and the new positions read as
    // undefined without taking room.
    if (length < m_arrayLength)
        Truncate(length);
    m_arrayLength = length;
}

// Cutting to 2 an array with four dense values, an element "7" and a property "color" leaves two
// dense values and "color", because only canonical index names count as elements.
void CKvoESUserObject::Truncate(std::uint64_t length)
{
    if (m_dense.size() > length)
        m_dense.resize(static_cast<std::size_t>(length));
    // Numbered entries stored apart from the dense part.
    std::vector<std::string> drop;
    if (Map* large = Large()) {
        for (const auto& [name, v] : *large)
            if (std::int64_t i = CanonicalIndex(name); i >= 0 && static_cast<std::uint64_t>(i) >= length)
                drop.emplace_back(name);
    }
    for (std::uint32_t k = 0; k < m_inlineCount; ++k)
        if (std::int64_t i = CanonicalIndex(EntryAt(k).Name()); i >= 0 && static_cast<std::uint64_t>(i) >= length)
            drop.emplace_back(EntryAt(k).Name());
    sKvoESValue gone;
    // The names were collected as copies first, since erasing during the walk would invalidate the
    // map's iterator or swap entries in the small storage.
    for (const std::string& name : drop)
        EraseNamed(name, &gone);
    m_arrayLength = static_cast<std::uint32_t>(length);
}

sKvoESValue CKvoESUserObject::GetElement(std::uint64_t index) const
{
    if (index < m_dense.size())
        return m_dense[static_cast<std::size_t>(index)];
    // Without named entries a position past the dense part must be a hole, so no text is made for
    // the lookup.
    if (index >= m_arrayLength || NamedCount() == 0)
        return sKvoESValue::Undefined();
    char buffer[32];
    auto r = std::to_chars(buffer, buffer + sizeof buffer, index);
    const sKvoESValue* v = FindNamed(std::string_view(buffer, static_cast<std::size_t>(r.ptr - buffer)));
    return v ? *v : sKvoESValue::Undefined();
}

namespace {
constexpr std::uint64_t kMaxWalkedLength = CKvoESUserObject::kMaxWalkedLength;
} // namespace

void CKvoESUserObject::GetElements(std::vector<sKvoESValue>& out) const
{
    // For callers without a scope of their own; this one lasts just for the copying.
    CKvoESNativeScope scope(GetContext());
    GetElements(out, scope);
}

void CKvoESUserObject::GetElements(std::vector<sKvoESValue>& out, CKvoESNativeScope& scope) const
{
    // Appends to what is already there, so the limit covers the sum. This matters to concat, which
    // gathers several arrays in one list.
    if (m_arrayLength > kMaxWalkedLength || out.size() + m_arrayLength > kMaxWalkedLength)
        throw CKvoError("Out of memory");
    if (out.size() + m_arrayLength > out.capacity()) {
        // Grows to at least one and a half times the old capacity: with room for 8 and 10 needed,
        // it becomes 12. The extra room is charged before the allocation, so the heap limit is
        // applied first.
        const std::size_t room = std::max(out.size() + m_arrayLength, out.capacity() + out.capacity() / 2);
        scope.Take((room - out.capacity()) * sizeof(sKvoESValue));
        out.reserve(room);
    }
    // Holes are copied as undefined, so the list is always as long as the array.
    for (std::uint64_t i = 0; i < m_arrayLength; ++i)
        out.push_back(GetElement(i));
}

void CKvoESUserObject::SetElements(const std::vector<sKvoESValue>& values)
{
    // After the cut the length is 0, and each store uses the current length as its index, so the
    // values fill the dense part in order. Properties with ordinary names are kept, and former
    // holes become stored undefined values.
    Truncate(0);
    for (const sKvoESValue& v : values)
        StoreIndex(static_cast<std::size_t>(m_arrayLength), v);
}

namespace {
// A relative position argument of slice and splice: negative counts from
// the end; the result lies in 0 .. length.
std::uint64_t Position(const sKvoESValue* v, std::uint64_t length, std::uint64_t otherwise)
{
    // With length 5, -2 gives 3, -9 gives 0 and 8 gives 5. A missing or undefined argument gives
    // the caller's default, and NaN counts as 0.
    if (!v || v->type == eESUndefined)
        return otherwise;
    double d = std::trunc(KvoESToNumber(*v));
    if (std::isnan(d))
        d = 0;
    const double n = static_cast<double>(length);
    if (d < 0)
        d = std::max(0.0, n + d);
    return static_cast<std::uint64_t>(std::min(d, n));
}

// The arrays whose texts are being made on this thread, innermost last: an
// array met again inside its own text (a cycle) joins as the empty text,
// and nesting deeper than kMaxJoinDepth is refused before it could exhaust
// the thread's stack.
thread_local std::vector<const CKvoESObject*> t_joining;
constexpr std::size_t kMaxJoinDepth = 256;

// The destructor removes the array also when a nested text throws. Copying is forbidden because a
// copy would remove an entry twice.
struct JoinGuard {
    explicit JoinGuard(const CKvoESObject* array)
    {
        if (t_joining.size() >= kMaxJoinDepth)
            throw CKvoError("Array nesting too deep");
        t_joining.push_back(array);
    }
    ~JoinGuard() { t_joining.pop_back(); }
    JoinGuard(const JoinGuard&) = delete;
    JoinGuard& operator=(const JoinGuard&) = delete;
};

// A text that a native builds outside script objects: its room is charged
// to the context's heap before it grows.
class CNativeText {
public:
    explicit CNativeText(CKvoESNativeScope& scope) : m_scope(scope) {}
    // Room for at least that many bytes in all.
    void Reserve(std::size_t bytes)
    {
        if (bytes > m_text.capacity()) {
            // The charge comes before the allocation, so a refusal leaves the text as it was.
            m_scope.Take(bytes - m_text.capacity());
            m_text.reserve(bytes);
        }
    }
    void Append(std::string_view piece)
    {
        const std::size_t need = m_text.size() + piece.size();
        // At least doubles the room, so many short appends cause few allocations.
        if (need > m_text.capacity())
            Reserve(std::max(need, 2 * m_text.capacity()));
        m_text.append(piece);
    }
    const std::string& Text() const { return m_text; }

private:
    CKvoESNativeScope& m_scope;
    std::string m_text;
};

bool IsArrayValue(const sKvoESValue& v)
{
    if (v.type != eESObject || !v.payload.object || !v.payload.object->IsUser())
        return false;
    return static_cast<CKvoESUserObject*>(v.payload.object)->IsArray();
}

// The text an element joins with: nothing for undefined and null and for
// an array being joined (a cycle), an array's own joined text, the value's
// text otherwise. A string's text is read where it lies; the texts made
// here are held by the scope (as values; `held` is then set) or returned
// in `own`.
std::string_view ElementText(const sKvoESValue& v, CKvoESNativeScope& scope, std::string& own, bool* held = nullptr)
{
    if (v.type == eESUndefined || v.IsNull())
        return std::string_view();
    if (v.type == eESString)
        return v.payload.string ? v.payload.string->View() : std::string_view();
    if (IsArrayValue(v)) {
        auto* a = static_cast<CKvoESUserObject*>(v.payload.object);
        // The list is searched before the nested join starts; otherwise an array that contains
        // itself would recurse until the depth limit.
        if (std::find(t_joining.begin(), t_joining.end(), a) != t_joining.end())
            return std::string_view();
        sKvoESValue text = a->ToString();
        scope.Hold(text);
        if (held)
            *held = true;
        return text.payload.string ? text.payload.string->View() : std::string_view();
    }
    // The view points into the caller's string, so it is valid only until that string is changed
    // or moved.
    own = KvoESToText(v);
    return own;
}

CKvoESUserObject* AsArray(const sKvoESValue& v)
{
    if (v.type != eESObject || !v.payload.object || !v.payload.object->IsUser())
        return nullptr;
    auto* a = static_cast<CKvoESUserObject*>(v.payload.object);
    return a->IsArray() ? a : nullptr;
}
} // namespace

std::size_t CKvoESUserObject::DenseGrowth(std::size_t count) const
{
    // The extra bytes the dense part would need for this many values, or 0 if they already fit.
    return count > m_dense.capacity() ? (count - m_dense.capacity()) * sizeof(sKvoESValue) : 0;
}

sKvoESValue CKvoESUserObject::ArrayMethod(const char* name, int argc, sKvoESValue* argv)
{
    // Compares the name with each method in turn. A name that matches none reaches the throw at
    // the end.
    std::string_view n(name ? name : "");
    CKvoESContext* context = GetContext();
    const sKvoESValue* arg0 = argc > 0 ? &argv[0] : nullptr;
    const sKvoESValue* arg1 = argc > 1 ? &argv[1] : nullptr;
    if (n == "push") {
        for (int i = 0; i < argc; ++i)
            Push(argv[i]);
        return sKvoESValue::Number(static_cast<double>(m_arrayLength));
    }
    if (n == "pop") {
        if (m_arrayLength == 0)
            return sKvoESValue::Undefined();
        // The element is read before the cut removes it. A trailing hole is popped as undefined.
        sKvoESValue last = GetElement(m_arrayLength - 1);
        Truncate(m_arrayLength - 1);
        return last;
    }
    // The natives below walk at most kMaxWalkedLength elements and take
    // what they make under the context's heap limit (CKvoESNativeScope).
    if (n == "join" || n == "toString") {
        CKvoESNativeScope scope(context);
        std::string separator = ",";
        // Only join takes a separator. toString ignores its arguments and uses the comma.
        if (n == "join" && arg0 && arg0->type != eESUndefined)
            separator = KvoESToText(*arg0);
        std::vector<sKvoESValue> elements;
        GetElements(elements, scope);
        JoinGuard guard(this);
        // The least the text takes (the strings and separators, a character
        // for each other value) is asked for at once: a text far past the
        // limit is refused before anything is copied.
        std::size_t least = elements.empty() ? 0 : separator.size() * (elements.size() - 1);
        for (const sKvoESValue& v : elements) {
            if (v.type == eESString)
                least += v.payload.string ? v.payload.string->GetTextLength() : 0;
            else if (v.type == eESNumber || v.type == eESBoolean)
                ++least;
        }
        CNativeText text(scope);
        text.Reserve(least);
        std::string own;
        for (std::size_t i = 0; i < elements.size(); ++i) {
            if (i)
                text.Append(separator);
            bool held = false;
            text.Append(ElementText(elements[i], scope, own, &held));
            // A nested array's text was needed only until it was appended.
            if (held)
                scope.Drop();
        }
        scope.Reserve(sizeof(CKvoESString) + 64 + text.Text().size());
        return KvoESNewString(context, text.Text());
    }
    if (n == "slice") {
        // With length 5, slice(-3, -1) gives begin 2 and end 4, so elements 2 and 3 are copied. An
        // end at or before the beginning gives an empty array.
        std::uint64_t begin = Position(arg0, m_arrayLength, 0);
        std::uint64_t end = Position(arg1, m_arrayLength, m_arrayLength);
        const std::uint64_t count = end > begin ? end - begin : 0;
        if (count > kMaxWalkedLength)
            throw CKvoError("Out of memory");
        CKvoESNativeScope scope(context);
        scope.Reserve(sizeof(CKvoESUserObject) + count * sizeof(sKvoESValue));
        auto* out = new CKvoESUserObject(context, true);
        // Until it is returned, no script value refers to the new array, so the scope holds it
        // while it is filled.
        scope.Hold(sKvoESValue::Object(out));
        for (std::uint64_t i = begin; i < end; ++i) {
            out->Push(GetElement(i));
            scope.Reserve(0);
        }
        return sKvoESValue::Object(out);
    }
    if (n == "concat") {
        CKvoESNativeScope scope(context);
        std::vector<sKvoESValue> elements;
        GetElements(elements, scope);
        for (int i = 0; i < argc; ++i) {
            // Array arguments are opened one level deep: concat([1, [2]]) adds 1 and the inner
            // array [2]. Other values are added as they are.
            if (CKvoESUserObject* a = AsArray(argv[i])) {
                a->GetElements(elements, scope);
            } else {
                if (elements.size() >= kMaxWalkedLength)
                    throw CKvoError("Out of memory");
                elements.push_back(argv[i]);
            }
        }
        scope.Reserve(sizeof(CKvoESUserObject) + elements.size() * sizeof(sKvoESValue));
        auto* out = new CKvoESUserObject(context, true);
        scope.Hold(sKvoESValue::Object(out));
        out->SetElements(elements);
        return sKvoESValue::Object(out);
    }
    if (n == "reverse") {
        CKvoESNativeScope scope(context);
        std::vector<sKvoESValue> elements;
        GetElements(elements, scope);
        std::reverse(elements.begin(), elements.end());
        // Any extra room is asked for before SetElements empties the array, so a refusal leaves
        // the old elements in place. The array itself is returned, not a copy.
        scope.Reserve(DenseGrowth(elements.size()));
        SetElements(elements);
        return sKvoESValue::Object(this);
    }
    if (n == "sort") {
        // By the elements' texts in code-unit order; undefined ones last.
        // Script functions are no values here, so no comparison function is
        // taken.
        CKvoESNativeScope scope(context);
        std::vector<sKvoESValue> elements;
        GetElements(elements, scope);
        // Marks this array as being joined, so an element that leads back to it gets the empty
        // text as its key and doesn't recurse.
        JoinGuard guard(this);
        // The keys are views of the strings' own texts and of the texts
        // made here (held by the scope, or kept in `texts`, whose entries
        // never move).
        std::vector<std::pair<std::string_view, sKvoESValue>> keyed;
        std::deque<std::string> texts;
        std::vector<sKvoESValue> undefined;
        scope.Take(elements.size() * sizeof(keyed[0]));
        keyed.reserve(elements.size());
        for (const sKvoESValue& v : elements) {
            if (v.type == eESUndefined) {
                undefined.push_back(v);
                continue;
            }
            std::string own;
            std::string_view key = ElementText(v, scope, own);
            // Moving a short string can change the address of its characters, so the key is taken
            // again from the stored copy.
            if (!own.empty()) {
                scope.Take(sizeof(std::string) + own.capacity());
                texts.push_back(std::move(own));
                key = texts.back();
            }
            keyed.emplace_back(key, v);
        }
        // Numbers compare as texts too, so 10 comes before 9. The stable sort keeps elements with
        // equal texts in their old order, and null sorts first because its text is empty.
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        elements.clear();
        for (auto& [text, v] : keyed)
            elements.push_back(v);
        elements.insert(elements.end(), undefined.begin(), undefined.end());
        scope.Reserve(DenseGrowth(elements.size()));
        SetElements(elements);
        return sKvoESValue::Object(this);
    }
    if (n == "splice") {
        CKvoESNativeScope scope(context);
        std::vector<sKvoESValue> elements;
        GetElements(elements, scope);
        std::uint64_t start = Position(arg0, m_arrayLength, 0);
        // Without a second argument everything from start on is removed, and without any argument
        // nothing is. A given count is cut to what remains: with length 4 and start 1, at most 3.
        std::uint64_t count = m_arrayLength - start;
        if (arg1) {
            double d = std::trunc(KvoESToNumber(*arg1));
            count = std::isnan(d) || d < 0 ? 0 : static_cast<std::uint64_t>(std::min(d, static_cast<double>(count)));
        } else if (!arg0) {
            count = 0;
        }
        scope.Reserve(sizeof(CKvoESUserObject) + count * sizeof(sKvoESValue) +
                      DenseGrowth(elements.size() - count + static_cast<std::size_t>(argc > 2 ? argc - 2 : 0)));
        auto* removed = new CKvoESUserObject(context, true);
        scope.Hold(sKvoESValue::Object(removed));
        auto first = elements.begin() + static_cast<std::ptrdiff_t>(start);
        // The removed values are copied before the erase, which would overwrite them. For [a, b,
        // c, d], splice(1, 2, x) returns [b, c] and leaves [a, x, d].
        for (auto it = first; it != first + static_cast<std::ptrdiff_t>(count); ++it)
            removed->Push(*it);
        elements.erase(first, first + static_cast<std::ptrdiff_t>(count));
        // The insert position is worked out again from start, because the erase invalidated the
        // earlier iterators.
        if (argc > 2)
            elements.insert(elements.begin() + static_cast<std::ptrdiff_t>(start), argv + 2, argv + argc);
        SetElements(elements);
        return sKvoESValue::Object(removed);
    }
    ThrowWithName("Unknown method call: %s", name);
}

void CKvoESUserObject::EnumerateReferences(std::vector<CKvoESObject*>& out)
{
    // Lists the objects held directly in the map, the small entries and the dense part. An object
    // stored twice is listed twice, and nested objects are left to the caller.
    if (Map* large = Large()) {
        for (auto& [name, v] : *large)
            if (CKvoESObject* o = v.AsObject())
                out.push_back(o);
    }
    for (std::uint32_t k = 0; k < m_inlineCount; ++k)
        if (CKvoESObject* o = EntryAt(k).value.AsObject())
            out.push_back(o);
    for (sKvoESValue& v : m_dense)
        if (CKvoESObject* o = v.AsObject())
            out.push_back(o);
}

void CKvoESUserObject::EnumerateNames(std::vector<std::string>& out)
{
    // All names in byte order, numbered and named alike.
    std::size_t first = out.size();
    // Byte order puts "10" before "2". Only the names added here are sorted, so what the caller
    // already had in the list keeps its place. Holes and length are not listed.
    for (std::size_t i = 0; i < m_dense.size(); ++i)
        out.emplace_back(std::to_string(i));
    if (Map* large = Large()) {
        for (auto& [name, v] : *large)
            out.emplace_back(name);
    }
    for (std::uint32_t k = 0; k < m_inlineCount; ++k)
        out.emplace_back(EntryAt(k).Name());
    std::sort(out.begin() + static_cast<std::ptrdiff_t>(first), out.end());
}

CKvoESUserObject* KvoESNewUserObject(CKvoESContext* context) { return new CKvoESUserObject(context); }

CKvoESObject* KvoESNewArray(CKvoESContext* context, int argc, sKvoESValue* argv)
{
    auto* array = new CKvoESUserObject(context, true);
    // A single number is a length: new Array(3) has length 3 and no elements, and 2.5 throws. A
    // single string such as "3" becomes the one element.
    if (argc == 1 && argv[0].type == eESNumber) {
        array->SetLength(argv[0]);
        return array;
    }
    for (int i = 0; i < argc; ++i)
        array->Push(argv[i]);
    return array;
}

CKvoESUserObject* KvoESNewArrayObject(CKvoESContext* context, int n, CKvoESObject** objects)
{
    auto* array = new CKvoESUserObject(context, true);
    // The digit names are recognized as indices by Store, so the objects end up in the dense part
    // in their given order.
    for (int i = 0; i < n; ++i)
        array->Store(std::to_string(i), sKvoESValue::Object(objects[i]));
    return array;
}
