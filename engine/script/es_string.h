// The script's string object: a built-in object over an engine string, with
// the members toString and length and one-character indexing.
#pragma once

#include <cstddef>
#include <string_view>

#include "engine/script/es_object.h"

class CKvoString;

class KVO_API CKvoESString : public CKvoESBuiltinObject {
public:
    // Copies the text (length bytes) into a new engine string.
    CKvoESString(CKvoESContext* context, std::string_view text);
    CKvoESString(CKvoESContext* context, const char* text);
    ~CKvoESString() override;

    // Ignored: strings do not change.
    void PutArrayProperty(const sKvoESValue& index, const sKvoESValue& value) override;
    // A new one-character string, or an empty one outside the text.
    sKvoESValue GetArrayProperty(const sKvoESValue& index) override;
    CKvoClass* GetClass() override;

    virtual sKvoESValue GetLength();
    virtual sKvoESValue ToString();
    virtual CKvoESString* Clone();

    const char* GetText() const;
    std::size_t GetTextLength() const { return m_length; }
    std::string_view View() const { return {GetText(), m_length}; }

    static CKvoClass m_class;

private:
    std::size_t m_length;
};

// A string value holding a new string object of the context.
KVO_API sKvoESValue KvoESNewString(CKvoESContext* context, std::string_view text);

inline CKvoESObject* sKvoESValue::AsObject() const
{
    if (type == eESObject)
        return payload.object;
    if (type == eESString)
        return payload.string;
    return nullptr;
}
