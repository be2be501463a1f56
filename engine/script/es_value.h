// The script value that the compiler, the interpreter and every script
// object hand each other by copy, and the conversions between values,
// numbers, truth values and texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/kvo_export.h"

class CKvoESObject;
class CKvoESString;
class CKvoESContext;

enum eKvoESValueType : std::int32_t {
    eESUndefined = 1,
    eESObject = 3,  // a script object; a null pointer is the value null
    eESString = 4,
    eESNumber = 5,
    eESBoolean = 6
};

// Four 32-bit words: type, reserved, payload. A value does not own the object
// it refers to: objects belong to their script context.
struct sKvoESValue {
    std::int32_t type = eESUndefined;
    std::int32_t reserved = 0;
    union {
        CKvoESObject* object;
        CKvoESString* string;
        double number;
        std::int32_t boolean;
        std::uint64_t bits;
    } payload{.bits = 0};

    static sKvoESValue Undefined() { return {}; }
    static sKvoESValue Number(double d)
    {
        sKvoESValue v;
        v.type = eESNumber;
        v.payload.number = d;
        return v;
    }
    static sKvoESValue Boolean(bool b)
    {
        sKvoESValue v;
        v.type = eESBoolean;
        v.payload.boolean = b ? 1 : 0;
        return v;
    }
    static sKvoESValue Object(CKvoESObject* o)
    {
        sKvoESValue v;
        v.type = eESObject;
        v.payload.object = o;
        return v;
    }
    static sKvoESValue Null() { return Object(nullptr); }
    static sKvoESValue String(CKvoESString* s);

    bool IsNull() const { return type == eESObject && payload.object == nullptr; }
    // An object or string with a pointer: something property access can use.
    bool IsObjectLike() const { return (type == eESObject || type == eESString) && payload.bits != 0; }
    // The script object behind an object or string value (null otherwise);
    // defined with CKvoESString.
    inline CKvoESObject* AsObject() const;
};
static_assert(sizeof(sKvoESValue) == 16, "a script value is four 32-bit words");

// To number (ECMAScript's ToNumber): numbers as they are, booleans 0 or 1,
// undefined NaN, null 0, strings by KvoESParseNumber, any other object
// (arrays too) NaN. Members that need a number naming an object take
// CKvoESContext::GetObjectSerial.
KVO_API double KvoESToNumber(const sKvoESValue& v);
// A text read as a whole as a number: white space around it is allowed; a
// decimal literal (optionally signed), "Infinity" with a sign or a
// hexadecimal integer after 0x; the empty text is 0; anything else NaN.
KVO_API double KvoESParseNumber(std::string_view text);
// The truth of a value in a condition and in !, && and ||: undefined, null,
// false, 0, -0, NaN and the empty string are false, everything else true.
KVO_API bool KvoESToBoolean(const sKvoESValue& v);
// ToInt32 and ToUint32 for the bit operators and shifts: the number
// truncated toward zero and taken modulo 2^32 (NaN and infinities give 0).
KVO_API std::int32_t KvoESToInt32(const sKvoESValue& v);
KVO_API std::uint32_t KvoESToUint32(const sKvoESValue& v);
KVO_API std::uint32_t KvoESNumberToUint32(double d);
// The text of a value: strings as they are, numbers as KvoESNumberText,
// "true"/"false", "(Object)" for an object, "(null)" for null and
// "(unknown)" for undefined.
KVO_API std::string KvoESToText(const sKvoESValue& v);
// "%g" for fractions and large magnitudes; whole numbers below 1e21 with all
// their digits, so that a number used as a name never loses digits; "NaN",
// "Infinity" and "-Infinity" for the special values.
KVO_API std::string KvoESNumberText(double d);
// To string: a new string object with the text of the value in the context.
KVO_API sKvoESValue KvoESToString(CKvoESContext* context, const sKvoESValue& v);
