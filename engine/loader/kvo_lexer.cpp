#include "engine/loader/kvo_lexer.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "engine/core/kvo_error.h"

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

// A decimal literal of at most 19 digits whose value is below 2^53 and whose
// power of ten is at most 22 away from 1 is one exact integer times or over
// one exact power of ten: a single machine multiply or divide rounds that to
// the nearest double, the same value the conversion of the whole text gives.
// Answers false for the other literals.
bool ShortDecimal(std::string_view whole, std::string_view fraction, long exponent, double* out)
{
    static constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                              1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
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
    *out = power < 0 ? value / kPowersOfTen[-power] : value * kPowersOfTen[power];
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
        m_file = source ? std::fopen(source, "rb") : nullptr;
    } else {
        m_text = source ? source : "";
        m_length = std::strlen(m_text);
    }
    InitBuffer();
}

CKvoLexer::CKvoLexer(const char* text, std::size_t length, int intToken, int floatToken,
                     int stringToken, int pointToken)
    : m_char('\n'),
      m_fromFile(false),
      m_text(text ? text : ""),
      m_length(text ? length : 0),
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
        m_file = source ? std::fopen(source, "rb") : nullptr;
    } else {
        m_text = source ? source : "";
        m_length = source ? length : 0;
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
    m_blockFill = static_cast<int>(std::fread(m_block, 1, kBlockSize, m_file));
    m_blockPos = 0;
    if (m_blockFill <= 0) {
        m_blockFill = 0;
        return -1;
    }
    return m_block[m_blockPos++];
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
    if (IsNumberStart(m_char))
        return ReadNumber();
    if (!IsIdStart(m_char))
        return NextChar();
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
    const char* name = TerminateToken();
    int keyword = LookupKeyword(name);
    return keyword ? keyword : MakeIdentifier(name);
}

void CKvoLexer::TakeNameRun()
{
    // A byte held back after a lone "\r" comes before the buffered ones.
    if (m_pushedBack != -2)
        return;
    const unsigned char* at;
    const unsigned char* end;
    if (m_fromFile) {
        at = m_block + m_blockPos;
        end = m_block + m_blockFill;
    } else {
        at = reinterpret_cast<const unsigned char*>(m_text) + m_position;
        end = reinterpret_cast<const unsigned char*>(m_text) + m_length;
    }
    const unsigned char* run = at;
    while (at < end && m_nameBytes[*at])
        ++at;
    const int count = static_cast<int>(at - run);
    if (count == 0)
        return;
    while (m_tokenLength + count + 1 >= m_tokenCapacity)
        GrowBuffer();
    std::memcpy(m_token + m_tokenLength, run, static_cast<std::size_t>(count));
    m_tokenLength += count;
    if (m_fromFile)
        m_blockPos += count;
    else
        m_position += static_cast<std::size_t>(count);
    // No line end among them: each moves the column by one, as Advance would.
    m_column += count;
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

int CKvoLexer::ReadNumber()
{
    // The digits are collected and converted once, so a literal reads as the
    // nearest double whatever its length.
    DigitRun intDigits, fracDigits;
    bool isFloat = false, negative = false, overflow = false;
    std::uint32_t intValue = 0;
    long exponent = 0;
    bool expNegative = false;

    auto readFraction = [&] {
        while (IsDigit(m_char)) {
            fracDigits.push_back(static_cast<char>(m_char));
            Advance();
        }
    };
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
        while (IsDigit(m_char)) {
            intDigits.push_back(static_cast<char>(m_char));
            if (!overflow) {
                std::uint64_t next = std::uint64_t(intValue) * 10u + std::uint64_t(m_char - '0');
                if (next > 2147483647u)
                    overflow = true;
                else
                    intValue = static_cast<std::uint32_t>(next);
            }
            Advance();
        }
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
