#include "engine/loader/kvo_lexer.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "engine/core/kvo_error.h"
#include "engine/core/kvo_regular_file.h"

namespace {
constexpr int kBlockSize = 1024;
constexpr int kTokenStep = 1024;

bool IsDigit(int c) { return c >= '0' && c <= '9'; }
int HexDigit(int c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The digits of one part of a number literal: on the stack while they are
// few, as they nearly always are.
class DigitRun {
public:
    void push_back(char c)
    {
        if (m_count < sizeof m_small) {
            m_small[m_count++] = c;
            return;
        }
        if (m_count == sizeof m_small)
            m_large.assign(m_small, sizeof m_small);
        m_large.push_back(c);
        ++m_count;
    }
    bool empty() const { return m_count == 0; }
    std::size_t size() const { return m_count; }
    const char* data() const { return m_count <= sizeof m_small ? m_small : m_large.data(); }
    operator std::string_view() const { return std::string_view(data(), m_count); }

private:
    char m_small[40];
    std::size_t m_count = 0;
    std::string m_large;
};

// The powers of ten that are exact doubles.
constexpr double kDecimalPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                     1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// A decimal literal of at most 19 digits whose value is below 2^53 and whose
// power of ten is at most 22 away from 1 is one exact integer times or over
// one exact power of ten: a single machine multiply or divide rounds that to
// the nearest double, the same value the conversion of the whole text gives.
// Answers false for the other literals.
bool ShortDecimal(std::string_view whole, std::string_view fraction, long exponent, double* out)
{
    if (whole.size() + fraction.size() > 19)
        return false;
    std::uint64_t digits = 0;
    for (char c : whole)
        digits = digits * 10u + static_cast<std::uint64_t>(c - '0');
    for (char c : fraction)
        digits = digits * 10u + static_cast<std::uint64_t>(c - '0');
    if (digits > (std::uint64_t(1) << 53))
        return false;
    const long power = exponent - static_cast<long>(fraction.size());
    if (power < -22 || power > 22)
        return false;
    const double value = static_cast<double>(digits);
    *out = power < 0 ? value / kDecimalPowers[-power] : value * kDecimalPowers[power];
    return true;
}
} // namespace

CKvoLexer::CKvoLexer(const char* source, bool fromFile, int intToken, int floatToken, int stringToken,
                     int pointToken)
    : m_char('\n'),
      m_fromFile(fromFile),
      m_intToken(intToken),
      m_floatToken(floatToken),
      m_stringToken(stringToken),
      m_pointToken(pointToken)
{
    if (fromFile) {
        // Binary reads: line ends are folded by ReadSourceChar, as text mode would.
        m_file = source ? KvoOpenRegularFile(source) : nullptr;
    } else {
        const char* text = source ? source : "";
        m_at = reinterpret_cast<const unsigned char*>(text);
        m_end = m_at + std::strlen(text);
    }
    InitBuffer();
}

CKvoLexer::CKvoLexer(const char* text, std::size_t length, int intToken, int floatToken,
                     int stringToken, int pointToken)
    : m_char('\n'),
      m_fromFile(false),
      m_at(reinterpret_cast<const unsigned char*>(text ? text : "")),
      m_end(m_at + (text ? length : 0)),
      m_intToken(intToken),
      m_floatToken(floatToken),
      m_stringToken(stringToken),
      m_pointToken(pointToken)
{
    InitBuffer();
}

CKvoLexer::CKvoLexer(const char* source, std::size_t length, bool fromFile, int intToken, int floatToken,
                     int stringToken, int pointToken)
    : m_char('\n'),
      m_fromFile(fromFile),
      m_intToken(intToken),
      m_floatToken(floatToken),
      m_stringToken(stringToken),
      m_pointToken(pointToken)
{
    if (fromFile) {
        m_file = source ? KvoOpenRegularFile(source) : nullptr;
    } else {
        m_at = reinterpret_cast<const unsigned char*>(source ? source : "");
        m_end = m_at + (source ? length : 0);
    }
    InitBuffer();
}

CKvoLexer::~CKvoLexer()
{
    if (m_file)
        std::fclose(m_file);
    KvoFree(m_token);
}

void CKvoLexer::InitBuffer()
{
    m_token = static_cast<char*>(KvoAllocate(kTokenStep));
    m_tokenCapacity = kTokenStep;
    m_tokenLength = 0;
    m_token[0] = 0;
}

void CKvoLexer::GrowBuffer()
{
    char* grown = static_cast<char*>(KvoAllocate(m_tokenCapacity + kTokenStep));
    std::memcpy(grown, m_token, m_tokenLength);
    KvoFree(m_token);
    m_token = grown;
    m_tokenCapacity += kTokenStep;
}

const char* CKvoLexer::TerminateToken()
{
    if (m_tokenLength + 1 > m_tokenCapacity)
        GrowBuffer();
    m_token[m_tokenLength] = 0;
    return m_token;
}

int CKvoLexer::RefillBlock()
{
    if (!m_file)
        return -1;
    const std::size_t fill = std::fread(m_block, 1, kBlockSize, m_file);
    m_at = m_block;
    m_end = m_block + fill;
    if (fill == 0)
        return -1;
    return *m_at++;
}

void CKvoLexer::AdvanceSlowly()
{
    m_char = ReadSourceChar();
    if (m_char == '\n')
        m_column = -1;
    else
        ++m_column;
}

namespace {
// A plain literal read from bytes: an int token's value or a float's.
struct PlainLiteral {
    bool isInt;
    int i;
    double d;
};

// The common literal, [sign] digits [. digits], whose first byte is first
// and whose other bytes start at at: the end of its bytes, or null when it
// is none the general reading would give the same way (a point first,
// hexadecimal, an exponent, more than 19 digits, a value not exact in a
// double) or when it may go on past end.
[[gnu::always_inline]] inline const unsigned char* ReadPlainLiteral(int first, const unsigned char* at,
                                                                    const unsigned char* end, PlainLiteral* out)
{
    const int c = first;
    const bool negative = c == '-';
    unsigned digit = static_cast<unsigned>(c) - unsigned('0');
    if (c == '-' || c == '+') {
        if (at >= end || (digit = *at - unsigned('0')) >= 10)
            return nullptr;
        ++at;
    } else if (digit >= 10) {
        return nullptr;
    }
    if (digit == 0 && at < end && (*at == 'x' || *at == 'X'))
        return nullptr;
    // The digits are read without counting each: the run lengths tell the
    // count afterwards. More than 19 digits may wrap the integer, but such a
    // literal is left to the general reading anyway.
    std::uint64_t digits = digit;
    const unsigned char* const integral = at;
    while (at < end && (digit = *at - unsigned('0')) < 10) {
        digits = digits * 10u + digit;
        ++at;
    }
    int count = 1 + static_cast<int>(at - integral);
    int fraction = -1;
    if (at < end && *at == '.') {
        const unsigned char* const decimals = ++at;
        while (at < end && (digit = *at - unsigned('0')) < 10) {
            digits = digits * 10u + digit;
            ++at;
        }
        fraction = static_cast<int>(at - decimals);
        count += fraction;
    }
    if (count > 19 || at >= end || *at == 'e' || *at == 'E' || *at == '.')
        return nullptr;
    if (fraction < 0 && digits <= 2147483647u) {
        const int v = static_cast<int>(digits);
        out->isInt = true;
        out->i = negative ? -v : v;
    } else {
        if (digits > (std::uint64_t(1) << 53))
            return nullptr;
        double value = static_cast<double>(digits);
        value = fraction > 0 ? value / kDecimalPowers[fraction] : value * kDecimalPowers[0];
        out->isInt = false;
        out->d = negative ? -value : value;
    }
    return at;
}
} // namespace

// Inline in the token loop: nearly every number is a plain one, and the
// general reading's larger frame is set up only for the others.
[[gnu::always_inline]] inline bool CKvoLexer::ReadPlainNumber(int* token)
{
    // Only what ReadGeneralNumber would give; nothing is consumed for a
    // literal left to it.
    const unsigned char* at;
    const unsigned char* end;
    if (!Buffered(&at, &end))
        return false;
    const unsigned char* const after = at;
    PlainLiteral literal;
    at = ReadPlainLiteral(m_char, at, end, &literal);
    if (!at)
        return false;
    if (literal.isInt) {
        SetIntValue(literal.i);
        *token = m_intToken;
    } else {
        SetFloatValue(literal.d);
        *token = m_floatToken;
    }
    // None of the bytes is a line end.
    SkipBuffered(static_cast<int>(at - after));
    Advance();
    return true;
}

bool CKvoLexer::ReadNumbersAhead(int count, double* values)
{
    // A blank first (a number never follows a name without one): the
    // current character is then the byte before the buffered ones.
    const unsigned char* const end = m_end;
    if ((m_char != ' ' && m_char != '\t' && m_char != ',') || m_at[-1] != m_char)
        return false;
    const unsigned char* const from = m_at - 1;
    const unsigned char* at = from;
    for (int k = 0; k < count; ++k) {
        while (at < end && (*at == ' ' || *at == '\t' || *at == ','))
            ++at;
        if (at >= end)
            return false;
        PlainLiteral literal;
        at = ReadPlainLiteral(*at, at + 1, end, &literal);
        if (!at)
            return false;
        // An integer token's value is the double of its int, as the
        // grammar's number items take it.
        values[k] = literal.isInt ? static_cast<double>(literal.i) : literal.d;
    }
    // Every byte up to the one after the last literal is taken, each moving
    // the column by one as Advance would, and that byte is read.
    m_column += static_cast<int>(at - from) - 1;
    m_at = at;
    Advance();
    return true;
}

bool CKvoLexer::TakeAheadSlowly(int c)
{
    if (m_char == c) {
        Advance();
        return true;
    }
    if (m_char != ' ' && m_char != '\t' && m_char != ',')
        return false;
    const unsigned char* at = m_at;
    while (at < m_end && (*at == ' ' || *at == '\t' || *at == ','))
        ++at;
    if (at >= m_end || *at != c)
        return false;
    // The blanks and c move the column by one each, as Advance would.
    m_column += static_cast<int>(at - m_at) + 1;
    m_at = at + 1;
    Advance();
    return true;
}

int CKvoLexer::GetToken()
{
    for (;;) {
        if (m_char == -1)
            return 0;
        if (m_spaceBytes) {
            while (m_char >= 0 && m_spaceBytes[m_char]) {
                if (m_char == '\n')
                    ++m_line;
                Advance();
            }
        } else {
            while (IsSpace(m_char)) {
                if (m_char == '\n')
                    ++m_line;
                Advance();
            }
        }
        if (m_char == -1)
            return 0;
        if (m_startBytes) {
            switch (m_startBytes[m_char]) {
            case kStartsString:
                return ReadString();
            case kStartsNumber: {
                int plain = 0;
                return ReadPlainNumber(&plain) ? plain : ReadGeneralNumber();
            }
            case kStartsName:
                if (const char* name = TakeBufferedName())
                    return NameToken(name);
                return ReadName();
            case kIsToken: {
                const int c = m_char;
                Advance();
                return c;
            }
            default:
                break;
            }
        }
        int token = 0;
        if (SkipComment(&token)) {
            if (token)
                return token;
            continue;
        }
        break;
    }
    if (IsQuote(m_char))
        return ReadString();
    if (IsNumberStart(m_char)) {
        int plain = 0;
        return ReadPlainNumber(&plain) ? plain : ReadGeneralNumber();
    }
    if (!IsIdStart(m_char))
        return NextChar();
    return ReadName();
}

// Inline in ReadName, which calls it once for nearly every name.
[[gnu::always_inline]] inline void CKvoLexer::TakeNameRun()
{
    const unsigned char* at;
    const unsigned char* end;
    if (!Buffered(&at, &end))
        return;
    const unsigned char* run = at;
    while (at < end && m_nameBytes[*at])
        ++at;
    const int count = static_cast<int>(at - run);
    if (count == 0)
        return;
    // A name is nearly always shorter than 16 bytes: when 16 are buffered
    // and fit in the token, they are copied as one fixed block (the bytes
    // past the name are overwritten or ignored later), not by a call.
    constexpr int kBlock = 16;
    if (count <= kBlock && end - run >= kBlock && m_tokenLength + kBlock + 1 < m_tokenCapacity) {
        std::memcpy(m_token + m_tokenLength, run, kBlock);
    } else {
        while (m_tokenLength + count + 1 >= m_tokenCapacity)
            GrowBuffer();
        std::memcpy(m_token + m_tokenLength, run, static_cast<std::size_t>(count));
    }
    m_tokenLength += count;
    SkipBuffered(count);
}

// Inline in the token loop and in ReadName: nearly every name is a short
// one read this way, without the frame of a call of its own.
[[gnu::always_inline]] inline const char* CKvoLexer::TakeBufferedName()
{
    if (!m_nameBytes || !m_at || m_at[-1] != m_char)
        return nullptr;
    // The common name: all of it buffered with the byte after it, and 16
    // bytes from its start (the current character, the byte before the
    // buffered ones). It is copied as one fixed block, the bytes past it cut
    // off by the terminator, and the byte after it is read as Advance would,
    // none of the name's bytes being a line end.
    const unsigned char* const start = m_at - 1;
    const unsigned char* const end = m_end;
    const unsigned char* at = m_at;
    while (at < end && m_nameBytes[*at])
        ++at;
    constexpr int kBlock = 16;
    const int length = static_cast<int>(at - start);
    if (at >= end || *at == '\r' || length >= kBlock || end - start < kBlock)
        return nullptr;
    char* const token = m_token;
    std::memcpy(token, start, kBlock);
    token[length] = 0;
    m_tokenLength = length;
    m_char = *at;
    m_at = at + 1;
    m_column = m_char == '\n' ? -1 : m_column + length;
    return token;
}

int CKvoLexer::ReadName()
{
    if (const char* name = TakeBufferedName())
        return NameToken(name);
    ClearToken();
    if (m_nameBytes) {
        while (m_char >= 0 && m_nameBytes[m_char]) {
            PutTokenChar(m_char);
            TakeNameRun();
            Advance();
        }
    } else {
        while (m_char != -1 && IsIdChar(m_char)) {
            PutTokenChar(m_char);
            Advance();
        }
    }
    return NameToken(TerminateToken());
}

int CKvoLexer::ReadString()
{
    const int quote = m_char;
    ClearToken();
    Advance();
    for (;;) {
        if (m_char == -1)
            Error("Encountered end of file within string literal");
        if (m_char == quote)
            break;
        if (m_char == '\\') {
            Advance();
            if (m_char == -1)
                Error("Encountered end of file within string literal");
            if (m_char != quote && m_char != '\\')
                PutTokenChar('\\');
        }
        if (m_char == '\n')
            ++m_line;
        PutTokenChar(m_char);
        Advance();
    }
    Advance();
    SetStringValue(TerminateToken());
    return m_stringToken;
}

int CKvoLexer::ReadGeneralNumber()
{
    // The digits are collected and converted once, so a literal reads as the
    // nearest double whatever its length.
    DigitRun intDigits, fracDigits;
    bool isFloat = false, negative = false, overflow = false;
    std::uint32_t intValue = 0;
    long exponent = 0;
    bool expNegative = false;

    // The digits buffered after the current one are taken at once, without
    // reading them one character at a time.
    auto takeDigits = [this](auto&& add) {
        while (IsDigit(m_char)) {
            add(m_char);
            const unsigned char* at;
            const unsigned char* end;
            if (Buffered(&at, &end)) {
                const unsigned char* run = at;
                while (at < end && IsDigit(*at))
                    add(*at++);
                SkipBuffered(static_cast<int>(at - run));
            }
            Advance();
        }
    };
    auto readFraction = [&] { takeDigits([&](int c) { fracDigits.push_back(static_cast<char>(c)); }); };
    auto readExponent = [&] {
        if (m_char != 'e' && m_char != 'E')
            return;
        Advance();
        if (m_char == '+' || m_char == '-') {
            expNegative = m_char == '-';
            Advance();
        }
        while (IsDigit(m_char)) {
            if (exponent < 100000)
                exponent = exponent * 10 + (m_char - '0');
            Advance();
        }
        if (exponent != 0)
            isFloat = true;
    };

    if (m_char == '.') {
        Advance();
        if (!IsDigit(m_char))
            return m_pointToken;
        isFloat = true;
        readFraction();
        readExponent();
    } else {
        if (m_char == '-' && IsNumberStart('-')) {
            Advance();
            negative = true;
        } else if (m_char == '+' && IsNumberStart('+')) {
            Advance();
        }
        if (m_char == '0') {
            Advance();
            if (m_char == 'x' || m_char == 'X') {
                Advance();
                std::uint32_t hex = 0;
                for (int d; (d = HexDigit(m_char)) >= 0; Advance())
                    hex = hex * 16u + static_cast<std::uint32_t>(d);
                std::uint32_t v = negative ? 0u - hex : hex;
                SetIntValue(static_cast<int>(v));
                return m_intToken;
            }
            intDigits.push_back('0');
        }
        takeDigits([&](int c) {
            intDigits.push_back(static_cast<char>(c));
            if (!overflow) {
                std::uint64_t next = std::uint64_t(intValue) * 10u + std::uint64_t(c - '0');
                if (next > 2147483647u)
                    overflow = true;
                else
                    intValue = static_cast<std::uint32_t>(next);
            }
        });
        if (m_char == '.') {
            isFloat = true;
            Advance();
            readFraction();
        }
        readExponent();
    }

    if (!isFloat && !overflow) {
        int v = static_cast<int>(intValue);
        SetIntValue(negative ? -v : v);
        return m_intToken;
    }
    double shortValue = 0;
    if (ShortDecimal(intDigits, fracDigits, expNegative ? -exponent : exponent, &shortValue)) {
        SetFloatValue(negative ? -shortValue : shortValue);
        return m_floatToken;
    }
    // The literal as "<int>.<frac>0e<exp>", written into a buffer on the
    // stack when it fits (it nearly always does): numbers are most of a
    // big world's text.
    char small[128];
    std::string large;
    const std::string_view whole = intDigits.empty() ? std::string_view("0") : std::string_view(intDigits);
    char exponentText[24];
    char* exponentEnd = std::to_chars(exponentText, exponentText + sizeof exponentText, exponent).ptr;
    const std::size_t exponentLength = static_cast<std::size_t>(exponentEnd - exponentText);
    const std::size_t length = whole.size() + 1 + fracDigits.size() + 2 + (expNegative ? 1 : 0) + exponentLength;
    char* text = small;
    if (length > sizeof small) {
        large.resize(length);
        text = large.data();
    }
    char* at = text;
    std::memcpy(at, whole.data(), whole.size());
    at += whole.size();
    *at++ = '.';
    std::memcpy(at, fracDigits.data(), fracDigits.size());
    at += fracDigits.size();
    *at++ = '0';
    *at++ = 'e';
    if (expNegative)
        *at++ = '-';
    std::memcpy(at, exponentText, exponentLength);
    at += exponentLength;
    double value = 0;
    auto res = std::from_chars(text, at, value);
    if (res.ec == std::errc::result_out_of_range)
        value = expNegative ? 0.0 : std::numeric_limits<double>::infinity();
    SetFloatValue(negative ? -value : value);
    return m_floatToken;
}
