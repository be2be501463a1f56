/*
 * Makes C strings with the engine allocator and manages the text of the string object. The text
 * lies either in a buffer of its own or, through WithText, directly behind the object, and
 * FreeText tells the two apart by address.
 */
#include "engine/core/kvo_string.h"

#include <cstring>

#include "engine/core/kvo_error.h"

char* KvoCopyString(const char* text)
{
    if (!text)
        text = "";
    // The text "abc" gives 4: three characters and the terminator.
    std::size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(KvoAllocate(n));
    std::memcpy(copy, text, n);
    return copy;
}

char* KvoAllocString(std::size_t size)
{
    return static_cast<char*>(KvoAllocate(size));
}

CKvoString::CKvoString(const char* text)
{
    if (text)
        m_text = KvoCopyString(text);
}

CKvoString* CKvoString::WithText(const char* text, std::size_t length)
{
    // For a length of 5 the block holds the object plus 6 bytes.
    void* block = KvoAllocate(sizeof(CKvoString) + length + 1);
    auto* made = new (block) CKvoString();
    char* inline_text = static_cast<char*>(block) + sizeof(CKvoString);
    std::memcpy(inline_text, text, length);
    inline_text[length] = '\0';
    made->m_text = inline_text;
    return made;
}

void CKvoString::FreeText()
{
    // Inline text goes with the object's block.
    if (m_text != InlineText())
        KvoFree(m_text);
}

CKvoString::~CKvoString()
{
    FreeText();
}

CKvoString* CKvoString::Clone() const
{
    return new CKvoString(static_cast<const char*>(m_text));
}

std::size_t CKvoString::length() const
{
    return m_text ? std::strlen(m_text) : 0;
}

void CKvoString::alloc(std::size_t size)
{
    char* buffer = KvoAllocString(size);
    FreeText();
    m_text = buffer;
}

int CKvoString::operator==(const char* text) const
{
    // A null on one side only answers 0, and strcmp is never given a null.
    if (!m_text || !text)
        return (!m_text && !text) ? 1 : 0;
    return std::strcmp(m_text, text) == 0 ? 1 : 0;
}
