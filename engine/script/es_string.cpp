#include "engine/script/es_string.h"

#include <cmath>
#include <cstring>

#include "engine/core/kvo_string.h"
#include "engine/script/es_context.h"

namespace {
// A text buffer that strings share: the bytes in use, from the start, and
// the room it has. Only the string whose text ends where the used bytes end
// may append; the others see a prefix that never changes.
class CSharedText : public CKvoString {
public:
    explicit CSharedText(std::size_t capacity) : m_capacity(capacity) { alloc(capacity + 1); }
    std::size_t m_used = 0;
    std::size_t m_capacity;
};

// Texts at least this long get room to grow when they are made by
// concatenation; shorter ones are made to measure.
constexpr std::size_t kGrowFrom = 64;

CSharedText* MakeText(std::string_view text, std::size_t capacity)
{
    auto* s = new CSharedText(capacity);
    if (!text.empty())
        std::memcpy(s->GetBuf(), text.data(), text.size());
    s->GetBuf()[text.size()] = 0;
    s->m_used = text.size();
    return s;
}

sKvoESValue StringToString(CKvoESObject* self, int, sKvoESValue*)
{
    return static_cast<CKvoESString*>(self)->ToString();
}
sKvoESValue StringLength(CKvoESObject* self) { return static_cast<CKvoESString*>(self)->GetLength(); }

CKvoClassMember g_toString = KvoESMethodMember("toString", StringToString);
CKvoClassMember g_length = KvoESPropertyMember("length", StringLength, nullptr);
CKvoClassMember* g_members[] = {&g_toString, &g_length};
} // namespace

constinit CKvoClass CKvoESString::m_class("CKvoESString", nullptr, g_members, 2, &CKvoESBuiltinObject::m_class);

void CKvoESString::Adopt(CKvoString* buffer, std::size_t length, std::size_t newBytes)
{
    // The wrapper holds a reference of its own; the buffer's first one,
    // handed over by the maker, is released here when it was a new buffer.
    SetWrapped(buffer);
    m_data = buffer->GetBuf();
    m_length = length;
    if (CKvoESContext* c = GetContext())
        c->ChargeHeap(sizeof(CKvoESString) - sizeof(CKvoESBuiltinObject) + newBytes);
}

CKvoESString::CKvoESString(CKvoESContext* context, std::string_view text)
    : CKvoESBuiltinObject(context, nullptr, eESOtherObject)
{
    CSharedText* s = MakeText(text, text.size());
    Adopt(s, text.size(), sizeof(CSharedText) + text.size() + 1);
    s->UnRef();
}

CKvoESString::CKvoESString(CKvoESContext* context, const char* text)
    : CKvoESString(context, std::string_view(text ? text : ""))
{
}

namespace {
// Room for a quarter as much again: a text built by appending is copied a
// few times over in all and holds at most a fifth of its buffer unused.
std::size_t GrownCapacity(std::size_t length) { return length >= kGrowFrom ? length + length / 4 : length; }
} // namespace

bool CKvoESString::AppendsInPlace(std::size_t rightLength) const
{
    auto* shared = static_cast<CSharedText*>(GetObject());
    return shared && shared->m_used == m_length && shared->GetBuf() == m_data &&
           shared->m_capacity >= m_length + rightLength;
}

std::size_t CKvoESString::ConcatBytes(std::size_t rightLength) const
{
    if (AppendsInPlace(rightLength))
        return sizeof(CKvoESString) + rightLength;
    return sizeof(CKvoESString) + sizeof(CSharedText) + GrownCapacity(m_length + rightLength) + 1;
}

CKvoESString::CKvoESString(CKvoESContext* context, CKvoESString* left, std::string_view right)
    : CKvoESBuiltinObject(context, nullptr, eESOtherObject)
{
    auto* shared = static_cast<CSharedText*>(left->GetObject());
    const std::size_t length = left->m_length + right.size();
    if (left->AppendsInPlace(right.size())) {
        std::memcpy(shared->GetBuf() + shared->m_used, right.data(), right.size());
        shared->GetBuf()[length] = 0;
        shared->m_used = length;
        Adopt(shared, length, right.size());
        return;
    }
    const std::size_t capacity = GrownCapacity(length);
    CSharedText* s = MakeText(left->View(), capacity);
    std::memcpy(s->GetBuf() + left->m_length, right.data(), right.size());
    s->GetBuf()[length] = 0;
    s->m_used = length;
    Adopt(s, length, sizeof(CSharedText) + capacity + 1);
    s->UnRef();
}

CKvoESString::~CKvoESString() = default;

const char* CKvoESString::GetText() const
{
    auto* shared = static_cast<CSharedText*>(GetObject());
    if (!shared)
        return "";
    if (shared->m_used != m_length) {
        // A prefix of a longer text: it gets its own terminated copy.
        auto* self = const_cast<CKvoESString*>(this);
        CSharedText* own = MakeText(View(), m_length);
        self->SetWrapped(own);
        own->UnRef();
        self->m_data = own->GetBuf();
        if (CKvoESContext* c = GetContext())
            c->ChargeHeap(sizeof(CSharedText) + m_length + 1);
    }
    return m_data;
}

std::size_t CKvoESString::HeapSize() const
{
    // A shared buffer is counted in equal parts by the strings that hold it.
    auto* shared = static_cast<CSharedText*>(GetObject());
    std::size_t text = 0;
    if (shared) {
        std::int32_t holders = shared->GetRefCount();
        text = (shared->m_capacity + 1) / static_cast<std::size_t>(holders > 0 ? holders : 1);
    }
    return sizeof(CKvoESString) + sizeof(CSharedText) + text;
}

void CKvoESString::PutArrayProperty(const sKvoESValue&, const sKvoESValue&) {}

sKvoESValue CKvoESString::GetArrayProperty(const sKvoESValue& index)
{
    double d = std::trunc(KvoESToNumber(index));
    if (!(d >= 0) || d >= static_cast<double>(m_length))
        return KvoESNewString(GetContext(), std::string_view());
    return KvoESNewString(GetContext(), std::string_view(m_data + static_cast<std::size_t>(d), 1));
}

CKvoClass* CKvoESString::GetClass() { return &m_class; }

sKvoESValue CKvoESString::GetLength() { return sKvoESValue::Number(static_cast<double>(m_length)); }

sKvoESValue CKvoESString::ToString() { return sKvoESValue::String(this); }

CKvoESString* CKvoESString::Clone() { return new CKvoESString(GetContext(), View()); }

sKvoESValue KvoESNewString(CKvoESContext* context, std::string_view text)
{
    return sKvoESValue::String(new CKvoESString(context, text));
}
