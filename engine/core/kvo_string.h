// The engine's string value: a reference-counted, shared 8-bit text (the
// payload of SFString and MFString, node names and URLs), and the C-string
// helpers over the engine allocator.
#pragma once

#include <cstddef>

#include "engine/core/kvo_object.h"

// A new copy of the text (its length plus the terminator) from the engine
// allocator, released with KvoFree. A null text gives an empty copy.
KVO_API char* KvoCopyString(const char* text);
// A new buffer of that many bytes from the engine allocator, contents undefined.
KVO_API char* KvoAllocString(std::size_t size);

// Shared, not copied: whoever keeps a string takes a reference. A string made
// without arguments has no text; an empty SFString is a string whose text is "".
// It answers the class record of CKvoObject.
class KVO_API CKvoString : public CKvoObject {
public:
    CKvoString() = default;
    // Copies the text; a null text gives a string without text.
    explicit CKvoString(char* text) : CKvoString(static_cast<const char*>(text)) {}
    explicit CKvoString(const char* text);
    ~CKvoString() override;

    // A new string (count 1, owned by the caller) with its own copy of the text.
    // A string whose text (length bytes, then a NUL) is copied into the
    // same block as the object: one allocation instead of two, for the many
    // short names a world is read with.
    static CKvoString* WithText(const char* text, std::size_t length);

    CKvoString* Clone() const;
    // Characters before the terminator; 0 without text.
    std::size_t length() const;
    // Gives the string a fresh buffer of that many bytes for the caller to
    // fill; a text it held before is released.
    void alloc(std::size_t size);
    // 1 when both are null or both texts are equal byte for byte, else 0.
    int operator==(const char* text) const;
    // The text (null without text); the caller must not free it.
    char* GetBuf() const { return m_text; }

private:
    // The text that WithText placed right after the object.
    const char* InlineText() const { return reinterpret_cast<const char*>(this) + sizeof(CKvoString); }
    void FreeText();

    char* m_text = nullptr;
};
