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


double KvoESParseNumber(const char* text)
{
    if (!text)
        return 0;
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f')
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    const char* end = p + std::strlen(p);
    double value = 0;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        // A hexadecimal prefix reads as the scan format would read it.
        auto r = std::from_chars(p + 2, end, value, std::chars_format::hex);
        if (r.ec != std::errc())
            value = 0;
    } else {
        auto r = std::from_chars(p, end, value, std::chars_format::general);
        if (r.ec == std::errc::result_out_of_range) {
            // Too large or too small: the scan format gives infinity or zero.
            const char* e = p;
            while (*e && *e != 'e' && *e != 'E')
                ++e;
            value = (*e && e[1] == '-') ? 0.0 : HUGE_VAL;
        } else if (r.ec != std::errc()) {
            value = 0;
        }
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
        return v.payload.string ? KvoESParseNumber(v.payload.string->GetText()) : 0.0;
    case eESObject:
        // Any nonzero number identifies a live object; its address is one.
        return v.payload.object ? static_cast<double>(reinterpret_cast<std::uintptr_t>(v.payload.object)) : 0.0;
    default:
        return 0.0;
    }
}

bool KvoESToBoolean(const sKvoESValue& v)
{
    switch (v.type) {
    case eESNumber:
        return v.payload.number != 0 && !std::isnan(v.payload.number);
    case eESBoolean:
        return v.payload.boolean != 0;
    case eESString:
        return v.payload.string && v.payload.string->GetTextLength() != 0;
    case eESObject:
        return v.payload.object != nullptr;
    default:
        return false;
    }
}

std::int64_t KvoESToInt64(const sKvoESValue& v)
{
    double d = std::trunc(KvoESToNumber(v));
    if (std::isnan(d))
        return 0;
    // Out-of-range values saturate instead of being undefined behaviour.
    if (d >= 9.2233720368547758e18)
        return INT64_MAX;
    if (d <= -9.2233720368547758e18)
        return INT64_MIN;
    return static_cast<std::int64_t>(d);
}

std::string KvoESNumberText(double d)
{
    if (std::isnan(d))
        return "NaN";
    if (std::isinf(d))
        return d > 0 ? "Infinity" : "-Infinity";
    // to_chars is locale-independent: the C locale's forms whatever the host set.
    char buf[64];
    std::to_chars_result r;
    if (d == std::trunc(d) && std::fabs(d) < 1e21) {
        if (d == 0)
            return "0"; // -0 too
        r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed, 0);
    } else {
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
    if (v.type == eESString && v.payload.string)
        return sKvoESValue::String(v.payload.string->Clone());
    return KvoESNewString(context, KvoESToText(v));
}
