/*
 * Converts script values to numbers, booleans, 32-bit integers and text, and keeps no state
 * between calls. The numeric conversions meet in KvoESToNumber, which hands strings to
 * KvoESParseNumber; the integer forms then wrap that number to 32 bits. In the other direction
 * KvoESToText produces plain text, which KvoESToString puts into a string object. Input that
 * cannot be converted gives NaN or a fixed word, not an exception of its own.
 */
#include "engine/script/es_value.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "engine/script/es_string.h"

sKvoESValue sKvoESValue::String(CKvoESString* s)
{
    sKvoESValue v;
    v.type = eESString;
    v.payload.string = s;
    return v;
}


namespace {
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
} // namespace

// Reads the whole text as one number, or gives NaN; a valid beginning is not enough.
double KvoESParseNumber(std::string_view text)
{
    std::size_t b = 0, e = text.size();
    while (b < e && IsSpace(text[b]))
        ++b;
    while (e > b && IsSpace(text[e - 1]))
        --e;
    // Empty or blank text counts as 0, not NaN.
    if (b == e)
        return 0;
    std::string_view t = text.substr(b, e - b);
    const double nan = std::nan("");
    // Hexadecimal takes no sign and needs a digit: "0x" and "-0x10" fall through to the decimal
    // path, which stops at the x and gives NaN.
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        double value = 0;
        for (std::size_t i = 2; i < t.size(); ++i) {
            char c = t[i];
            int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                    : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (digit < 0)
                return nan;
            // "0x1F" runs 1, then 1 * 16 + 15 = 31. Adding up in a double means long literals lose
            // precision instead of wrapping.
            value = value * 16 + digit;
        }
        return value;
    }
    bool negative = false;
    std::string_view body = t;
    if (body[0] == '+' || body[0] == '-') {
        negative = body[0] == '-';
        body.remove_prefix(1);
    }
    if (body == "Infinity")
        return negative ? -HUGE_VAL : HUGE_VAL;
    // from_chars would also take "inf", "nan" and hexadecimal forms: only
    // digits, one point and an exponent are a decimal literal.
    if (body.empty() || !((body[0] >= '0' && body[0] <= '9') || body[0] == '.'))
        return nan;
    double value = 0;
    auto r = std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
    // Characters left over, as in "12px", make the whole text no number.
    if (r.ptr != body.data() + body.size())
        return nan;
    if (r.ec == std::errc::result_out_of_range) {
        std::size_t x = body.find_first_of("eE");
        // from_chars leaves value unset when out of range, so the exponent's sign picks the
        // result: "1e-400" becomes 0 and "1e400" infinity.
        value = (x != std::string_view::npos && x + 1 < body.size() && body[x + 1] == '-') ? 0.0 : HUGE_VAL;
    } else if (r.ec != std::errc()) {
        return nan;
    }
    return negative ? -value : value;
}

double KvoESToNumber(const sKvoESValue& v)
{
    switch (v.type) {
    case eESNumber:
        return v.payload.number;
    case eESBoolean:
        return v.payload.boolean ? 1.0 : 0.0;
    case eESString:
        return v.payload.string ? KvoESParseNumber(v.payload.string->View()) : 0.0;
    case eESObject:
        // An object's text ("(Object)") reads as no number; nothing here
        // tells a script where an object lies in memory.
        return v.payload.object ? std::nan("") : 0.0;
    default:
        return std::nan("");
    }
}

bool KvoESToBoolean(const sKvoESValue& v)
{
    switch (v.type) {
    case eESNumber:
        // NaN needs its own test, since NaN != 0 is true.
        return v.payload.number != 0 && !std::isnan(v.payload.number);
    case eESBoolean:
        return v.payload.boolean != 0;
    case eESString:
        // Any text that is not empty is true, even "0" or "false".
        return v.payload.string && v.payload.string->GetTextLength() != 0;
    case eESObject:
        return v.payload.object != nullptr;
    default:
        return false;
    }
}

std::uint32_t KvoESNumberToUint32(double d)
{
    // NaN and the infinities have no remainder, and converting them directly to an integer would
    // be undefined.
    if (!std::isfinite(d))
        return 0;
    d = std::trunc(d);
    // Exact in doubles: the remainder of a whole number by 2^32.
    if (d >= 0 && d < 4294967296.0)
        return static_cast<std::uint32_t>(d);
    // fmod keeps the sign of d, so a negative remainder is moved up by 2^32: -1 becomes
    // 4294967295.
    double m = std::fmod(d, 4294967296.0);
    if (m < 0)
        m += 4294967296.0;
    return static_cast<std::uint32_t>(m);
}

std::uint32_t KvoESToUint32(const sKvoESValue& v)
{
    return KvoESNumberToUint32(v.type == eESNumber ? v.payload.number : KvoESToNumber(v));
}

// The same 32 bits read as signed: 4294967295 becomes -1.
std::int32_t KvoESToInt32(const sKvoESValue& v) { return static_cast<std::int32_t>(KvoESToUint32(v)); }

std::string KvoESNumberText(double d)
{
    if (std::isnan(d))
        return "NaN";
    if (std::isinf(d))
        return d > 0 ? "Infinity" : "-Infinity";
    // to_chars is locale-independent: the C locale's forms whatever the host set.
    char buf[64];
    std::to_chars_result r;
    // Whole numbers below 1e21 are written out in full without an exponent, at most 21 digits and
    // a sign, which fits buf.
    if (d == std::trunc(d) && std::fabs(d) < 1e21) {
        if (d == 0)
            return "0"; // -0 too
        r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed, 0);
    } else {
        // Six significant digits: 0.1 + 0.2 prints as 0.3, and 1234567.5 as 1.23457e+06.
        r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::general, 6);
    }
    return std::string(buf, r.ptr);
}

std::string KvoESToText(const sKvoESValue& v)
{
    switch (v.type) {
    case eESString:
        return v.payload.string ? std::string(v.payload.string->View()) : std::string();
    case eESNumber:
        return KvoESNumberText(v.payload.number);
    case eESBoolean:
        return v.payload.boolean ? "true" : "false";
    case eESObject:
        return v.payload.object ? "(Object)" : "(null)";
    default:
        return "(unknown)";
    }
}

sKvoESValue KvoESToString(CKvoESContext* context, const sKvoESValue& v)
{
    // A string value gets a new object through Clone, which uses that string's own context and not
    // the one passed in. A null string takes the path below and becomes empty text.
    if (v.type == eESString && v.payload.string)
        return sKvoESValue::String(v.payload.string->Clone());
    return KvoESNewString(context, KvoESToText(v));
}
