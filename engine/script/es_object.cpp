#include "engine/script/es_object.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>

#include "engine/core/kvo_error.h"
#include "engine/core/kvo_object.h"
#include "engine/script/es_context.h"
#include "engine/script/es_string.h"

// ---- member records of script classes ---------------------------------------

CKvoClassMember KvoESPropertyMember(const char* name, KvoESGetter getter, KvoESSetter setter)
{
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
    return member && member->m_kind == eKvoEventIn ? reinterpret_cast<KvoESMethod>(reinterpret_cast<void (*)()>(member->m_accessor1.function))
                                                   : nullptr;
}

namespace {
[[noreturn]] void ThrowWithName(const char* format, const char* name)
{
    std::string text(format);
    std::size_t at = text.find("%s");
    text.replace(at, 2, name ? name : "(null)");
    throw CKvoError(text);
}
} // namespace

// ---- CKvoESObject -------------------------------------------------------------

CKvoESObject::CKvoESObject(CKvoESContext* context, std::int32_t isUser) : m_isUser(isUser), m_context(context)
{
    if (m_context)
        m_context->AddObject(this);
}

CKvoESObject::~CKvoESObject() = default;

// ---- CKvoESBuiltinObject --------------------------------------------------------

constinit CKvoClass CKvoESBuiltinObject::m_class("CKvoESBuiltinObject", nullptr, nullptr, 0, nullptr);

CKvoESBuiltinObject::CKvoESBuiltinObject(CKvoESContext* context, CKvoObject* object, eKvoESBuiltinKind kind)
    : CKvoESObject(context, 0), m_object(object), m_builtinKind(kind)
{
    if (m_object)
        m_object->Ref();
}

CKvoESBuiltinObject::~CKvoESBuiltinObject()
{
    if (m_object)
        m_object->UnRef();
}

void CKvoESBuiltinObject::SetWrapped(CKvoObject* object)
{
    if (object)
        object->Ref();
    if (m_object)
        m_object->UnRef();
    m_object = object;
}

CKvoClass* CKvoESBuiltinObject::GetClass() { return &m_class; }

void CKvoESBuiltinObject::PutProperty(const char* name, const sKvoESValue& value)
{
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
    KvoESMethod method = KvoESMethodOf(m);
    if (!method)
        ThrowWithName("Unknown method call: %s", name);
    return method(this, argc, argv);
}

// ---- CKvoESUserObject -----------------------------------------------------------

constinit CKvoClass CKvoESUserObject::m_class("CKvoESUserObject", nullptr, nullptr, 0, nullptr);

CKvoESUserObject::CKvoESUserObject(CKvoESContext* context) : CKvoESObject(context, 1) {}

CKvoESUserObject::~CKvoESUserObject()
{
    if (m_large) {
        m_large->~Map();
        KvoFree(m_large);
    }
}

CKvoClass* CKvoESUserObject::GetClass() { return &m_class; }

const sKvoESValue* CKvoESUserObject::FindNamed(std::string_view name) const
{
    if (m_large) {
        auto it = m_large->find(name);
        return it == m_large->end() ? nullptr : &it->second;
    }
    // Names are short: a byte loop beats a call of memcmp.
    for (std::uint32_t k = 0; k < m_inlineCount; ++k) {
        const Entry& e = m_inline[k];
        if (e.name.size() != name.size())
            continue;
        const char* x = e.name.data();
        const char* y = name.data();
        std::size_t i = 0;
        while (i < name.size() && x[i] == y[i])
            ++i;
        if (i == name.size())
            return &e.value;
    }
    return nullptr;
}

void CKvoESUserObject::StoreNamed(std::string_view name, const sKvoESValue& value)
{
    if (!m_large) {
        if (sKvoESValue* v = const_cast<sKvoESValue*>(FindNamed(name))) {
            *v = value;
            return;
        }
        if (m_inlineCount < kInline) {
            m_inline[m_inlineCount].name.assign(name.data(), name.size());
            m_inline[m_inlineCount].value = value;
            ++m_inlineCount;
            return;
        }
        m_large = new (KvoAllocate(sizeof(Map))) Map();
        for (std::uint32_t k = 0; k < m_inlineCount; ++k) {
            m_large->emplace(std::move(m_inline[k].name), m_inline[k].value);
            m_inline[k].name = Key();
        }
        m_inlineCount = 0;
    }
    auto it = m_large->find(name);
    if (it != m_large->end())
        it->second = value;
    else
        m_large->emplace(Key(name), value);
}

namespace {
// The number a canonical index name ("0", "17"; no sign, no leading zero)
// stands for, or -1.
std::int64_t CanonicalIndex(std::string_view name)
{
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

std::size_t CKvoESUserObject::NamedCount() const { return m_large ? m_large->size() : m_inlineCount; }

bool CKvoESUserObject::EraseNamed(std::string_view name, sKvoESValue* value)
{
    if (m_large) {
        auto it = m_large->find(name);
        if (it == m_large->end())
            return false;
        *value = it->second;
        m_large->erase(it);
        return true;
    }
    for (std::uint32_t k = 0; k < m_inlineCount; ++k) {
        if (std::string_view(m_inline[k].name) == name) {
            *value = m_inline[k].value;
            --m_inlineCount;
            if (k != m_inlineCount)
                std::swap(m_inline[k], m_inline[m_inlineCount]);
            m_inline[m_inlineCount].name = Key();
            return true;
        }
    }
    return false;
}

void CKvoESUserObject::StoreIndex(std::size_t index, const sKvoESValue& value)
{
    if (index < m_dense.size()) {
        m_dense[index] = value;
        return;
    }
    if (index > m_dense.size()) {
        char buffer[32];
        auto r = std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::uint64_t>(index));
        StoreNamed(std::string_view(buffer, static_cast<std::size_t>(r.ptr - buffer)), value);
        return;
    }
    m_dense.push_back(value);
    // Entries stored ahead of the dense part join it once the gap closes.
    if (NamedCount() == 0)
        return;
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
    std::int64_t i = CanonicalIndex(name);
    if (i >= 0 && static_cast<std::size_t>(i) < m_dense.size())
        return &m_dense[static_cast<std::size_t>(i)];
    return FindNamed(name);
}

void CKvoESUserObject::Store(std::string_view name, const sKvoESValue& value)
{
    std::int64_t i = CanonicalIndex(name);
    if (i >= 0)
        StoreIndex(static_cast<std::size_t>(i), value);
    else
        StoreNamed(name, value);
}

void CKvoESUserObject::PutProperty(const char* name, const sKvoESValue& value)
{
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
    return v ? *v : sKvoESValue::Null();
}

namespace {
// The name an index stands for; whole numbers are written without a
// detour through a string object.
struct IndexName {
    char buffer[32];
    std::string text;
    std::string_view view;
    explicit IndexName(const sKvoESValue& index)
    {
        if (index.type == eESNumber) {
            double d = index.payload.number;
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
    if (std::int64_t i = NumberIndex(index); i >= 0 && static_cast<std::size_t>(i) < m_dense.size())
        return m_dense[static_cast<std::size_t>(i)];
    IndexName name(index);
    std::string_view n = name.view;
    if (n.empty())
        return sKvoESValue::Number(0);
    if (n == "length")
        return GetLength();
    const sKvoESValue* v = Find(n);
    return v ? *v : sKvoESValue::Null();
}

sKvoESValue CKvoESUserObject::CallMethod(const char* name, int, sKvoESValue*)
{
    if (name && std::strcmp(name, "toString") == 0)
        return ToString();
    return sKvoESValue::Number(0);
}

sKvoESValue CKvoESUserObject::ToString() { return KvoESNewString(GetContext(), "(Object)"); }

sKvoESValue CKvoESUserObject::GetLength()
{
    return sKvoESValue::Number(static_cast<double>(NamedCount() + m_dense.size()));
}

void CKvoESUserObject::SetLength(const sKvoESValue&) {}

void CKvoESUserObject::EnumerateReferences(std::vector<CKvoESObject*>& out)
{
    if (m_large) {
        for (auto& [name, v] : *m_large)
            if (CKvoESObject* o = v.AsObject())
                out.push_back(o);
    }
    for (std::uint32_t k = 0; k < m_inlineCount; ++k)
        if (CKvoESObject* o = m_inline[k].value.AsObject())
            out.push_back(o);
    for (sKvoESValue& v : m_dense)
        if (CKvoESObject* o = v.AsObject())
            out.push_back(o);
}

void CKvoESUserObject::EnumerateNames(std::vector<std::string>& out)
{
    // All names in byte order, numbered and named alike.
    std::size_t first = out.size();
    for (std::size_t i = 0; i < m_dense.size(); ++i)
        out.emplace_back(std::to_string(i));
    if (m_large) {
        for (auto& [name, v] : *m_large)
            out.emplace_back(name);
    }
    for (std::uint32_t k = 0; k < m_inlineCount; ++k)
        out.emplace_back(m_inline[k].name);
    std::sort(out.begin() + static_cast<std::ptrdiff_t>(first), out.end());
}

CKvoESUserObject* KvoESNewUserObject(CKvoESContext* context) { return new CKvoESUserObject(context); }

CKvoESUserObject* KvoESNewArrayObject(CKvoESContext* context, int n, CKvoESObject** objects)
{
    auto* array = new CKvoESUserObject(context);
    for (int i = 0; i < n; ++i)
        array->Store(std::to_string(i), sKvoESValue::Object(objects[i]));
    return array;
}
