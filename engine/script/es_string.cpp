#include "engine/script/es_string.h"

#include <cmath>
#include <cstring>

#include "engine/core/kvo_string.h"

namespace {
CKvoString* MakeText(std::string_view text)
{
    auto* s = new CKvoString();
    s->alloc(text.size() + 1);
    if (!text.empty())
        std::memcpy(s->GetBuf(), text.data(), text.size());
    s->GetBuf()[text.size()] = 0;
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

CKvoESString::CKvoESString(CKvoESContext* context, std::string_view text)
    : CKvoESBuiltinObject(context, nullptr, eESOtherObject), m_length(text.size())
{
    // The wrapper holds the engine string's only reference; its first one is
    // handed over by the base's constructor taking another, released here.
    CKvoString* s = MakeText(text);
    SetWrapped(s);
    s->UnRef();
}

CKvoESString::CKvoESString(CKvoESContext* context, const char* text)
    : CKvoESString(context, std::string_view(text ? text : ""))
{
}

CKvoESString::~CKvoESString() = default;

const char* CKvoESString::GetText() const
{
    auto* s = static_cast<CKvoString*>(GetObject());
    return s && s->GetBuf() ? s->GetBuf() : "";
}

void CKvoESString::PutArrayProperty(const sKvoESValue&, const sKvoESValue&) {}

sKvoESValue CKvoESString::GetArrayProperty(const sKvoESValue& index)
{
    double d = std::trunc(KvoESToNumber(index));
    if (!(d >= 0) || d >= static_cast<double>(m_length))
        return KvoESNewString(GetContext(), std::string_view());
    return KvoESNewString(GetContext(), std::string_view(GetText() + static_cast<std::size_t>(d), 1));
}

CKvoClass* CKvoESString::GetClass() { return &m_class; }

sKvoESValue CKvoESString::GetLength() { return sKvoESValue::Number(static_cast<double>(m_length)); }

sKvoESValue CKvoESString::ToString() { return sKvoESValue::String(this); }

CKvoESString* CKvoESString::Clone() { return new CKvoESString(GetContext(), View()); }

sKvoESValue KvoESNewString(CKvoESContext* context, std::string_view text)
{
    return sKvoESValue::String(new CKvoESString(context, text));
}
