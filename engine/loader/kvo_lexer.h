// The lexer base shared by the classic-encoding scene reader and the script
// lexer: it owns the character source (a file read in 1024-byte blocks or an
// in-memory text), the line counter, the token buffer and the token loop.
// Subclasses answer the hooks of the loop: character classes, comments,
// keywords, identifiers, operators, the value setters and the error report.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "engine/core/kvo_allocator.h"

// Marks the lexer's own steps, which nothing outside the library calls.
#define KVO_LEXER_INTERNAL __attribute__((visibility("hidden")))

class KVO_API CKvoLexer : public CKvoAllocated {
public:
    // From a file (fromFile true: source is a path, opened for reading) or
    // from the zero-terminated text itself.
    CKvoLexer(const char* source, bool fromFile, int intToken, int floatToken, int stringToken,
              int pointToken);
    // From an in-memory text of a known length (it may hold NUL bytes).
    CKvoLexer(const char* text, std::size_t length, int intToken, int floatToken, int stringToken,
              int pointToken);
    // Either of the two: a path when fromFile is set (length unused),
    // otherwise the text of that length.
    CKvoLexer(const char* source, std::size_t length, bool fromFile, int intToken, int floatToken,
              int stringToken, int pointToken);
    virtual ~CKvoLexer();

    CKvoLexer(const CKvoLexer&) = delete;
    CKvoLexer& operator=(const CKvoLexer&) = delete;

    // The next token code; 0 at the end of input. Values go out through the
    // setter hooks; errors through Error, which throws.
    int GetToken();
    // The next character of the source with "\r\n" and a lone "\r" read as
    // "\n"; -1 at the end.
    int ReadSourceChar();

    // The 1-based line of the character last read (0 before the first).
    int GetLineNumber() const { return m_line; }
    int GetColumn() const { return m_column; }
    // False when the lexer was made from a path that could not be opened.
    bool IsOpen() const { return !m_fromFile || m_file != nullptr; }

    // The entries of a start table (SetStartTable). A byte is given a class
    // only when SkipComment would answer false for it and the hooks would
    // answer that class; kAskHooks for the others. kIsToken: a byte that
    // starts no string, number or name, for which NextChar answers the byte
    // itself and reads on.
    enum : unsigned char { kAskHooks = 0, kStartsString, kStartsNumber, kStartsName, kIsToken };

protected:
    // Character classes of the token loop.
    virtual bool IsSpace(int c) = 0;
    virtual bool IsIdStart(int c) = 0;
    virtual bool IsIdChar(int c) = 0;
    virtual bool IsNumberStart(int c) = 0;
    virtual bool IsQuote(int c) = 0;
    // Looks at the current character: answers true when it consumed a
    // comment or produced a token; a token to return is left in *token
    // (0 when the loop should go on after a comment).
    virtual bool SkipComment(int* token) = 0;
    // The keyword token of the name, or 0 when it is none.
    virtual int LookupKeyword(const char* name) = 0;
    // The token of a name that is no keyword.
    virtual int MakeIdentifier(const char* name) = 0;
    // The token of a name just read into the token buffer: its keyword
    // token, or else MakeIdentifier's. A lexer may answer both steps in one
    // call (the token loop makes this one for every name).
    virtual int NameToken(const char* name)
    {
        const int keyword = LookupKeyword(name);
        return keyword ? keyword : MakeIdentifier(name);
    }
    // A character that starts no other token: answers its token and reads on.
    virtual int NextChar() = 0;
    virtual void SetIntValue(int value) = 0;
    virtual void SetFloatValue(double value) = 0;
    virtual void SetStringValue(const char* text) = 0;
    // Reports the message; does not return (it throws).
    virtual void Error(const char* message) = 0;

    // Reads the next character into m_char, counting columns.
    void Advance();
    // Appends a character to the token buffer, growing it by 1024 bytes.
    void PutTokenChar(int c);
    void ClearToken() { m_tokenLength = 0; }
    const char* TerminateToken();
    void CountLine() { ++m_line; }
    // Tables of 256 entries a subclass may give for its character classes
    // (nonzero for the bytes of the class, which must answer the same as
    // IsSpace and IsIdChar): the token loop then reads them instead of
    // calling the hooks for every byte. Names are read in runs, so a name
    // table that holds a line-end byte is not used.
    void SetCharTables(const unsigned char* spaceBytes, const unsigned char* nameBytes)
    {
        m_spaceBytes = spaceBytes;
        m_nameBytes = nameBytes && !nameBytes[unsigned('\n')] && !nameBytes[unsigned('\r')] ? nameBytes : nullptr;
    }

    // A table of 256 entries a subclass may give for what a byte that begins
    // a token starts: the token loop then reads the string, number or name
    // at once instead of asking SkipComment, IsQuote, IsNumberStart and
    // IsIdStart.
    void SetStartTable(const unsigned char* startBytes) { m_startBytes = startBytes; }
    int TokenLength() const { return m_tokenLength; }
    // Reads the next count number literals when they follow on the current
    // line, from the current character on, with only spaces, tabs and
    // commas before and between them, and each is a plain literal (as
    // ReadPlainNumber reads them) buffered with the byte after it: their
    // values go to values (an integer's as the double of its int), and the
    // lexer moves past them as the token loop would. Otherwise answers
    // false and consumes nothing.
    bool ReadNumbersAhead(int count, double* values);
    // Moves past the byte c when it is the current character, or when it
    // follows on the current line with only spaces, tabs and commas before
    // it, all buffered, and reads the byte after it, as the token loop
    // would; otherwise answers false and consumes nothing.
    bool TakeAhead(int c);
    // The token's first 16 bytes as two words in memory order, the bytes
    // past its end zero: a short token is told apart by them alone.
    void TokenHead(std::uint64_t head[2]) const;

    int m_char;          // the current character; starts as "\n"
    int m_line = 0;      // 1-based once the first character is read
    int m_column = -1;   // reset to -1 after every newline

private:
    // The steps of the token loop are called only from it: hidden, they are
    // direct calls inside the library rather than calls through its symbol
    // table.
    // The common literal, [sign] digits [. digits], read straight from the
    // buffered bytes; false when it is not one (or may go on past them).
    KVO_LEXER_INTERNAL bool ReadPlainNumber(int* token);
    // Any other number literal: hexadecimal, with an exponent, a point
    // first, long or not exact in a double.
    KVO_LEXER_INTERNAL int ReadGeneralNumber();
    KVO_LEXER_INTERNAL int ReadName();
    // The common name, buffered whole with the byte after it and shorter
    // than 16 bytes, taken into the token buffer and terminated there, the
    // byte after it read; null, with nothing consumed, for any other.
    KVO_LEXER_INTERNAL const char* TakeBufferedName();
    // TakeAhead past the common case of one space before c.
    KVO_LEXER_INTERNAL bool TakeAheadSlowly(int c);
    // Appends to the token the run of name bytes buffered after the current
    // character (none of them a line end) and moves past them.
    KVO_LEXER_INTERNAL void TakeNameRun();
    KVO_LEXER_INTERNAL int ReadString();
    // The bytes buffered after the current character, [*begin, *end): the
    // rest of the text, or of the block read last from the file.
    bool Buffered(const unsigned char** begin, const unsigned char** end) const
    {
        *begin = m_at;
        *end = m_end;
        return true;
    }
    // Moves past that many buffered bytes, none of them a line end: each
    // moves the column by one, as Advance would.
    void SkipBuffered(int count)
    {
        m_at += count;
        m_column += count;
    }
    int RawByte();
    // The next byte without taking it (-1 at the end): the byte after a
    // lone "\r" stays for the next read.
    int PeekByte();
    // RawByte once the buffered bytes are used up: reads the next block of
    // a file (-1 at the end, and always for a text).
    int RefillBlock();
    // Advance for what the common path leaves: a "\r", a new block, the end.
    void AdvanceSlowly();
    void InitBuffer();
    void GrowBuffer();

    bool m_fromFile;
    std::FILE* m_file = nullptr;
    // The bytes not read yet of the text, or of the block read last.
    const unsigned char* m_at = nullptr;
    const unsigned char* m_end = nullptr;

    char* m_token = nullptr;
    int m_tokenCapacity = 0;
    int m_tokenLength = 0;

    unsigned char m_block[1024];

    int m_intToken, m_floatToken, m_stringToken, m_pointToken;
    const unsigned char* m_spaceBytes = nullptr;
    const unsigned char* m_nameBytes = nullptr;
    const unsigned char* m_startBytes = nullptr;
};

// The character path runs for every byte of a world: its steps are defined
// here so that they are inlined into the token loops.
inline void CKvoLexer::PutTokenChar(int c)
{
    if (m_tokenLength + 1 >= m_tokenCapacity)
        GrowBuffer();
    m_token[m_tokenLength++] = static_cast<char>(c);
}

inline void CKvoLexer::TokenHead(std::uint64_t head[2]) const
{
    // The buffer holds 1024 bytes at least: the 16 read are in it.
    std::memcpy(head, m_token, 2 * sizeof head[0]);
    const auto keep = [](int bytes) -> std::uint64_t {
        if (bytes >= 8)
            return ~std::uint64_t(0);
        if (bytes <= 0)
            return 0;
        const int cut = 64 - 8 * bytes;
        return std::endian::native == std::endian::little ? ~std::uint64_t(0) >> cut : ~std::uint64_t(0) << cut;
    };
    head[0] &= keep(m_tokenLength);
    head[1] &= keep(m_tokenLength - 8);
}

inline bool CKvoLexer::TakeAhead(int c)
{
    // Mostly a single space comes before c: c and the space move the
    // column by one each, as Advance would.
    if (m_char == ' ' && m_at < m_end && *m_at == c) {
        ++m_column;
        ++m_at;
        Advance();
        return true;
    }
    return TakeAheadSlowly(c);
}

inline int CKvoLexer::RawByte()
{
    // Every byte value is a character: 0xFF belongs to names and strings
    // like the other bytes from 0x80 up, and only the real end reads as -1.
    return m_at < m_end ? *m_at++ : RefillBlock();
}

inline int CKvoLexer::PeekByte()
{
    if (m_at < m_end)
        return *m_at;
    if (RefillBlock() == -1)
        return -1;
    // The block just read starts with it.
    --m_at;
    return *m_at;
}

inline int CKvoLexer::ReadSourceChar()
{
    int c = RawByte();
    if (c == '\r') {
        int next = PeekByte();
        if (next == '\n') {
            ++m_at;
            return '\n';
        }
        if (next == -1)
            return '\r'; // a carriage return as the very last byte stays itself
        return '\n';
    }
    return c;
}

inline void CKvoLexer::Advance()
{
    // The common byte: buffered, and no carriage return.
    if (m_at < m_end && *m_at != '\r') {
        m_char = *m_at++;
        if (m_char == '\n')
            m_column = -1;
        else
            ++m_column;
        return;
    }
    AdvanceSlowly();
}
