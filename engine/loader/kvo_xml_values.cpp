// Attribute texts of the X3D XML encoding as field values. Single values are
// read the way the runtime library converts numbers (a vector's components
// one after the other, stopping at a comma); multiple values are tokens
// separated by white space and commas; MFString takes quoted strings, or the
// whole text when it has no quote. Numbers are read in the C locale and
// decimal only; bytes of 0x80 and above are never separators, so UTF-8
// text passes unchanged.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>

#include "engine/core/color.h"
#include "engine/core/kvo_array.h"
#include "engine/core/kvo_string.h"
#include "engine/core/point3.h"
#include "engine/core/rotation.h"
#include "engine/core/vertex_records.h"
#include "engine/loader/kvo_xml_reader.h"

namespace {

bool IsBlank(char c)
{
    // Tab, line feed, vertical tab, form feed and carriage return are 9 to 13.
    return c == ' ' || static_cast<unsigned char>(c - '\t') <= '\r' - '\t';
}

bool IsSeparator(char c)
{
    return IsBlank(c) || c == ',';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The magnitude of the decimal text from start to s (digits, fraction,
// exponent) by the full conversion. Rare: kept out of the inline reading.
[[gnu::noinline]] double FullyConvertedDecimal(const char* start, const char* s)
{
    double value = 0;
    auto result = std::from_chars(start, s, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        // Too large reads as the largest magnitude, too small (a negative
        // exponent) as zero.
        const char* exponent = std::find_if(start, s, [](char x) { return x == 'e' || x == 'E'; });
        bool tiny = exponent != s && exponent[1] == '-';
        value = tiny ? 0.0 : std::numeric_limits<double>::max();
    }
    return value;
}

// The digits and fraction of a decimal, as an integer while it stays exact
// in a double, with the power of ten that scales it; exact is false when
// digits had to be left out.
struct DecimalDigits {
    std::uint64_t mantissa;
    int scale;
    bool exact;
};

// The digits and fraction from start to s (more than 15 digits). Answered
// by value: the common reading keeps its integer and scale in registers.
[[gnu::noinline]] DecimalDigits ExactDigits(const char* start, const char* s)
{
    constexpr std::uint64_t kExact = std::uint64_t(1) << 53;
    std::uint64_t m = 0;
    int power = 0;
    bool kept = true;
    bool fraction = false;
    for (const char* c = start; c < s; ++c) {
        if (*c == '.') {
            fraction = true;
            continue;
        }
        if (m < kExact / 10) {
            m = m * 10 + static_cast<unsigned>(*c - '0');
            power -= fraction ? 1 : 0;
        } else {
            kept = false;
        }
    }
    return {m, power, kept};
}

// The longest decimal number at p (sign, digits, fraction, exponent); the
// end of what was read, or p when no number starts there. Inline: it runs
// for every number of every attribute.
[[gnu::always_inline]] inline const char* ReadDecimal(const char* p, const char* end, double* out)
{
    const char* s = p;
    bool negative = false;
    if (s < end && (*s == '+' || *s == '-')) {
        negative = *s == '-';
        ++s;
    }
    const char* start = s;
    // The digits as an integer while it stays exact in a double, and the
    // power of ten that scales it.
    std::uint64_t mantissa = 0;
    bool exact = true;
    int scale = 0;
    // Up to 15 digits always fit, so the digits are first read without a
    // test per digit (the integer may wrap when there are more); longer
    // numbers are read again digit by digit.
    unsigned digit = 0;
    while (s < end && (digit = static_cast<unsigned char>(*s) - unsigned('0')) < 10) {
        mantissa = mantissa * 10 + digit;
        ++s;
    }
    std::size_t digits = static_cast<std::size_t>(s - start);
    if (s < end && *s == '.') {
        const char* fraction = ++s;
        while (s < end && (digit = static_cast<unsigned char>(*s) - unsigned('0')) < 10) {
            mantissa = mantissa * 10 + digit;
            ++s;
        }
        scale = -static_cast<int>(s - fraction);
        digits += static_cast<std::size_t>(s - fraction);
    }
    if (digits == 0)
        return p;
    if (digits > 15) {
        const DecimalDigits kept = ExactDigits(start, s);
        mantissa = kept.mantissa;
        scale = kept.scale;
        exact = kept.exact;
    }
    if (s < end && (*s == 'e' || *s == 'E')) {
        const char* e = s + 1;
        bool minus = false;
        if (e < end && (*e == '+' || *e == '-'))
            minus = *e++ == '-';
        if (e < end && IsDigit(*e)) {
            int exponent = 0;
            while (e < end && IsDigit(*e)) {
                if (exponent < 10000)
                    exponent = exponent * 10 + (*e - '0');
                ++e;
            }
            scale += minus ? -exponent : exponent;
            s = e;
        }
    }
    // Both the integer and the power of ten are exact doubles up to 1e22, so
    // one multiplication or division gives the correctly rounded value, as
    // the full conversion would.
    static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                         1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (exact && scale >= -22 && scale <= 22) {
        // An exact integer is below 2^53: it converts as a signed one.
        double m = static_cast<double>(static_cast<std::int64_t>(mantissa));
        double value = scale < 0 ? m / kPowers[-scale] : m * kPowers[scale];
        *out = negative ? -value : value;
        return s;
    }
    double value = FullyConvertedDecimal(start, s);
    *out = negative ? -value : value;
    return s;
}

// The text as the runtime library's string-to-double conversion reads it:
// leading blanks, then the longest number; 0 and no progress when none.
[[gnu::always_inline]] inline const char* ConvertDouble(const char* p, const char* end, double* out)
{
    const char* s = p;
    while (s < end && IsBlank(*s))
        ++s;
    const char* stop = ReadDecimal(s, end, out);
    if (stop == s) {
        *out = 0;
        return p;
    }
    return stop;
}

int Saturate(std::int64_t v)
{
    if (v > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (v < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

// A decimal integer at p: optional sign and digits, saturated to 32 bits; 0
// when there are no digits.
int DecimalInt(const char* p, const char* end)
{
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    std::int64_t v = 0;
    while (p < end && IsDigit(*p)) {
        if (v < (std::int64_t(1) << 40))
            v = v * 10 + (*p - '0');
        ++p;
    }
    return Saturate(negative ? -v : v);
}

// Reads the tokens of a multiple value, one at a time.
class Tokens {
public:
    Tokens(const char* text, std::size_t length) : m_p(text), m_end(text + length) {}

    // The next token between separators; false at the end.
    bool Next(const char** begin, const char** end)
    {
        while (m_p < m_end && IsSeparator(*m_p))
            ++m_p;
        if (m_p >= m_end)
            return false;
        *begin = m_p;
        while (m_p < m_end && !IsSeparator(*m_p))
            ++m_p;
        *end = m_p;
        return true;
    }

    // A number: the longest leading decimal part of the token, else 0. Read
    // in one pass over the token: no separator can be part of a decimal, so
    // the number read up to the end of the text stops where it would within
    // the token, and only what is left of the token is then passed over.
    bool ReadNumber(double* out)
    {
        while (m_p < m_end && IsSeparator(*m_p))
            ++m_p;
        if (m_p >= m_end)
            return false;
        const char* stop = ReadDecimal(m_p, m_end, out);
        if (stop == m_p)
            *out = 0;
        m_p = stop;
        while (m_p < m_end && !IsSeparator(*m_p))
            ++m_p;
        return true;
    }

    // An integer: hexadecimal after "0x" (either case), else decimal; 0 when
    // the token has no digits. Hexadecimal values keep their 32 bits, so
    // 0xFFFFFFFF is -1 (a white opaque pixel).
    bool ReadInt(int* out)
    {
        const char *b, *e;
        if (!Next(&b, &e))
            return false;
        if (e - b >= 2 && b[0] == '0' && (b[1] == 'x' || b[1] == 'X')) {
            std::uint64_t v = 0;
            for (const char* c = b + 2; c < e && HexDigit(*c) >= 0; ++c)
                v = v < 0x100000000ull ? v * 16 + static_cast<std::uint64_t>(HexDigit(*c)) : v;
            if (v > 0xFFFFFFFFull)
                v = 0xFFFFFFFFull;
            *out = static_cast<int>(static_cast<std::uint32_t>(v));
        } else {
            *out = DecimalInt(b, e);
        }
        return true;
    }

    // A boolean: true when the token begins with TRUE, True or true.
    bool ReadBool(bool* out)
    {
        const char *b, *e;
        if (!Next(&b, &e))
            return false;
        *out = e - b >= 4 && (std::strncmp(b, "TRUE", 4) == 0 || std::strncmp(b, "True", 4) == 0 ||
                              std::strncmp(b, "true", 4) == 0);
        return true;
    }

private:
    const char* m_p;
    const char* m_end;
};

template <class T>
CKvoArray<T>* Tuples(const std::vector<float>& numbers, std::size_t width)
{
    auto* array = new CKvoArray<T>(numbers.size() / width);
    for (std::size_t i = 0; i + width <= numbers.size(); i += width) {
        T value;
        std::memcpy(static_cast<void*>(&value), &numbers[i], sizeof value);
        array->push_back(value);
    }
    return array;
}

bool IsText(const char* text, std::size_t length, const char* word)
{
    return length == std::strlen(word) && std::memcmp(text, word, length) == 0;
}

} // namespace

void CKvoXmlReader::Hold(CKvoRefObject* built)
{
    if (m_held)
        m_held->UnRef();
    m_held = built;
}

CKvoArray<CKvoString*>* CKvoXmlReader::ReadStrings(const char* text, std::size_t length)
{
    auto* array = new CKvoArray<CKvoString*>();
    // An empty attribute is one empty string.
    if (length == 0) {
        auto* s = new CKvoString("");
        array->push_back(s);
        s->UnRef();
        return array;
    }
    std::size_t pos = 0;
    bool first = true;
    std::string value;
    while (pos < length) {
        std::size_t quote = pos;
        while (quote < length && text[quote] != '"' && text[quote] != '\'')
            ++quote;
        value.clear();
        if (quote >= length) {
            // Without a quote, the first string is the whole rest of the text.
            if (!first)
                break;
            value.assign(text + pos, length - pos);
            pos = length;
        } else {
            char q = text[quote];
            std::size_t c = quote + 1;
            while (c < length && text[c] != q) {
                if (text[c] == '\\' && c + 1 < length &&
                    (text[c + 1] == '"' || text[c + 1] == '\'' || text[c + 1] == '\\')) {
                    value.push_back(text[c + 1]);
                    c += 2;
                    continue;
                }
                value.push_back(text[c]);
                ++c;
            }
            pos = c < length ? c + 1 : length;
        }
        auto* s = new CKvoString(value.c_str());
        array->push_back(s);
        s->UnRef();
        first = false;
    }
    return array;
}

void* CKvoXmlReader::ParseValue(eValueType type, const char* text, std::size_t length)
{
    static_assert(sizeof(color3) == 3 * sizeof(float) && sizeof(point3) == 3 * sizeof(float));
    static_assert(sizeof(sKvoPoint2) == 2 * sizeof(float) && sizeof(sKvoRotation) == 4 * sizeof(float));
    if (!text)
        length = 0;
    const char* end = text + length;
    m_single = {};
    switch (type) {
    case eSFBool:
        m_single.b = IsText(text, length, "TRUE") || IsText(text, length, "True") || IsText(text, length, "true");
        return &m_single;
    case eSFInt32: {
        const char* p = text;
        while (p < end && IsBlank(*p))
            ++p;
        m_single.i = DecimalInt(p, end);
        return &m_single;
    }
    case eSFFloat: {
        double d = 0;
        ConvertDouble(text, end, &d);
        m_single.f[0] = static_cast<float>(d);
        return &m_single;
    }
    case eSFDouble: case eSFTime:
        ConvertDouble(text, end, &m_single.d);
        return &m_single;
    case eSFColor: case eSFVec3f: case eSFVec2f: case eSFRotation: {
        int width = type == eSFVec2f ? 2 : type == eSFRotation ? 4 : 3;
        const char* p = text;
        for (int k = 0; k < width; ++k) {
            double d = 0;
            p = ConvertDouble(p, end, &d);
            m_single.f[k] = static_cast<float>(d);
        }
        return &m_single;
    }
    case eSFString: {
        if (m_string)
            m_string->UnRef();
        m_string = new CKvoString(std::string(text, length).c_str());
        m_single.s = m_string;
        return &m_single;
    }
    case eMFFloat: case eMFDouble: case eMFTime: {
        Tokens tokens(text, length);
        m_doubles.clear();
        for (double d; tokens.ReadNumber(&d);)
            m_doubles.push_back(d);
        if (type == eMFFloat) {
            auto* array = new CKvoArray<float>(m_doubles.size());
            for (double d : m_doubles)
                array->push_back(static_cast<float>(d));
            Hold(array);
        } else {
            auto* array = new CKvoArray<double>(m_doubles.size());
            for (double d : m_doubles)
                array->push_back(d);
            Hold(array);
        }
        return &m_held;
    }
    case eMFColor: case eMFVec3f: case eMFVec2f: case eMFRotation: {
        Tokens tokens(text, length);
        m_floats.clear();
        for (double d; tokens.ReadNumber(&d);)
            m_floats.push_back(static_cast<float>(d));
        switch (type) {
        case eMFColor: Hold(Tuples<color3>(m_floats, 3)); break;
        case eMFVec3f: Hold(Tuples<point3>(m_floats, 3)); break;
        case eMFVec2f: Hold(Tuples<sKvoPoint2>(m_floats, 2)); break;
        default: Hold(Tuples<sKvoRotation>(m_floats, 4)); break;
        }
        return &m_held;
    }
    case eMFInt32: {
        Tokens tokens(text, length);
        m_ints.clear();
        for (int v; tokens.ReadInt(&v);)
            m_ints.push_back(v);
        auto* array = new CKvoArray<int>(m_ints.size());
        for (int v : m_ints)
            array->push_back(v);
        Hold(array);
        return &m_held;
    }
    case eMFBool: {
        Tokens tokens(text, length);
        auto* array = new CKvoArray<bool>();
        for (bool b; tokens.ReadBool(&b);)
            array->push_back(b);
        Hold(array);
        return &m_held;
    }
    case eSFImage: {
        Tokens tokens(text, length);
        int w = 0, h = 0, c = 0;
        if (!tokens.ReadInt(&w) || !tokens.ReadInt(&h) || !tokens.ReadInt(&c)) {
            Say("Warning: malformed SFImage value at or near line %d", GetLineNumber());
            return nullptr;
        }
        std::size_t want = w > 0 && h > 0 ? static_cast<std::size_t>(w) * static_cast<std::size_t>(h) : 0;
        auto* pixels = new CKvoPixelArray();
        for (int v; pixels->size() < want && tokens.ReadInt(&v);)
            pixels->push_back(v);
        m_image = sKvoImage(w, h, c, pixels);
        pixels->UnRef();
        return &m_image;
    }
    case eMFString:
        Hold(ReadStrings(text, length));
        return &m_held;
    default:
        return nullptr;
    }
}
