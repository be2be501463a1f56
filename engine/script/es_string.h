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
    // The text of the left string followed by the right text. When the left
    // string ends its text buffer, the right text is appended in the spare
    // room of that buffer and the two strings share it (the left one keeps
    // seeing its own length), so building a text piece by piece copies it
    // only when the buffer grows.
    CKvoESString(CKvoESContext* context, CKvoESString* left, std::string_view right);
    ~CKvoESString() override;

    // Ignored: strings do not change.
    void PutArrayProperty(const sKvoESValue& index, const sKvoESValue& value) override;
    // A new one-character string, or an empty one outside the text.
    sKvoESValue GetArrayProperty(const sKvoESValue& index) override;
    CKvoClass* GetClass() override;

    virtual sKvoESValue GetLength();
    virtual sKvoESValue ToString();
    virtual CKvoESString* Clone();

    // The text, terminated (a string sharing a longer buffer first takes a
    // copy of its own text).
    const char* GetText() const;
    std::size_t GetTextLength() const { return m_length; }
    // The text without the terminator guarantee: never copies.
    std::string_view View() const { return {m_data, m_length}; }
    std::size_t HeapSize() const override;
    // The bytes that a new string of this text followed by `rightLength`
    // more takes: only the right text when it is appended in the spare room
    // of this text's buffer, else a new buffer with its room.
    std::size_t ConcatBytes(std::size_t rightLength) const;

    static CKvoClass m_class;

private:
    bool AppendsInPlace(std::size_t rightLength) const;
    void Adopt(CKvoString* buffer, std::size_t length, std::size_t newBytes);

    const char* m_data = "";
    std::size_t m_length = 0;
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
