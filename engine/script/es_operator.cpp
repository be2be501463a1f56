// The operator table of the interpreter, shared with the compiler's constant
// folding.
#include <cmath>
#include <cstring>
#include <string>

#include "engine/core/kvo_error.h"
#include "engine/script/es_code.h"
#include "engine/script/es_string.h"

namespace {
// Builds the text for + when an operand is a string. A left string object goes through the
// constructor that may append in the spare room of the left buffer, so a loop of s = s + x need
// not copy the whole text each time.
sKvoESValue Concat(const sKvoESValue& left, const sKvoESValue& right)
{
    // The new string belongs to the context of the operand that is a string.
    if (left.type == eESString && left.payload.string) {
        CKvoESString* l = left.payload.string;
        // The right text is passed as a view, so no temporary std::string is built for it.
        if (right.type == eESString && right.payload.string)
            return sKvoESValue::String(new CKvoESString(l->GetContext(), l, right.payload.string->View()));
        // Any other right operand is turned into text first: "a" + 1 gives "a1".
        return sKvoESValue::String(new CKvoESString(l->GetContext(), l, KvoESToText(right)));
    }
    // Reached when the left operand has no string object, as in 1 + "a". The text is put together
    // in full here, and the context is null when the right side has no string object either.
    CKvoESString* owner = right.type == eESString ? right.payload.string : nullptr;
    std::string text = KvoESToText(left);
    text += KvoESToText(right);
    return KvoESNewString(owner ? owner->GetContext() : nullptr, text);
}

// A string value may carry a null pointer; it reads as empty text, so callers can compare without
// a check.
std::string_view TextOf(const sKvoESValue& v)
{
    return v.payload.string ? v.payload.string->View() : std::string_view();
}

// Tests both kinds of empty value at once, because loose equality treats them as equal.
bool IsNullish(const sKvoESValue& v) { return v.type == eESUndefined || v.IsNull(); }

// The abstract relational comparison left < right: 1 true, 0 false, -1
// undefined (a NaN operand), which every relational operator reads as false.
int Less(const sKvoESValue& l, const sKvoESValue& r)
{
    // Two strings compare as text, so "10" < "9" holds. If only one is a string both become
    // numbers, and "10" < 9 is false.
    if (l.type == eESString && r.type == eESString)
        return TextOf(l) < TextOf(r) ? 1 : 0; // by code units
    double a = KvoESToNumber(l), b = KvoESToNumber(r);
    if (std::isnan(a) || std::isnan(b))
        return -1;
    return a < b ? 1 : 0;
}

// Both operands are reduced to 32 bits before shifting; the result goes back to double, the one
// number type of a script value.
double Shift(std::uint32_t op, const sKvoESValue& l, const sKvoESValue& r)
{
    // Only the low five bits count: 33 shifts by 1 and -1 shifts by 31. This also keeps the C++
    // shift within its defined range.
    const std::uint32_t count = KvoESToUint32(r) & 31;
    switch (op) {
    case eESOpShl:
    case eESOpShlAssign:
        // The shift is done on unsigned bits and only the result is read as signed, so 1 << 31
        // gives -2147483648.
        return static_cast<double>(static_cast<std::int32_t>(KvoESToUint32(l) << count));
    case eESOpShr:
    case eESOpShrAssign:
        // The signed operand keeps its sign: -8 >> 1 is -4.
        return static_cast<double>(KvoESToInt32(l) >> count);
    default:
        // The remaining shift codes fill with zeros and stay unsigned: -1 shifted by 0 gives
        // 4294967295.
        return static_cast<double>(KvoESToUint32(l) >> count);
    }
}
} // namespace

bool KvoESEquals(const sKvoESValue& left, const sKvoESValue& right)
{
    // The abstract equality algorithm: values of one type compare as that
    // type; null and undefined equal each other and nothing else; a boolean
    // compares as its number; a number and a string compare as numbers.
    if (IsNullish(left) || IsNullish(right))
        return IsNullish(left) && IsNullish(right);
    // Neither side is null or undefined from here on.
    if (left.type == right.type) {
        switch (left.type) {
        case eESNumber:
            // By the rules of double comparison NaN differs from itself, and 0 equals -0.
            return left.payload.number == right.payload.number;
        case eESBoolean:
            return (left.payload.boolean != 0) == (right.payload.boolean != 0);
        case eESString:
            // The same string object settles the matter without reading its text; otherwise the
            // bytes decide.
            return left.payload.string == right.payload.string || TextOf(left) == TextOf(right);
        default:
            // Objects are equal only by identity, whatever they contain.
            return left.payload.object == right.payload.object;
        }
    }
    // Replaces each boolean by 1 or 0 and starts again. For true == "1" the second pass compares 1
    // with "1" as numbers and gives true. No boolean is left by then, so the recursion goes one
    // level deep.
    if (left.type == eESBoolean || right.type == eESBoolean) {
        sKvoESValue l = left.type == eESBoolean ? sKvoESValue::Number(left.payload.boolean ? 1 : 0) : left;
        sKvoESValue r = right.type == eESBoolean ? sKvoESValue::Number(right.payload.boolean ? 1 : 0) : right;
        return KvoESEquals(l, r);
    }
    // Blank text converts to 0, so "" == 0 is true, while text that is no number becomes NaN and
    // equals nothing.
    if ((left.type == eESNumber && right.type == eESString) || (left.type == eESString && right.type == eESNumber))
        return KvoESToNumber(left) == KvoESToNumber(right);
    // An object and a number or string: the object is no primitive value.
    return false;
}

// Computes a one-operand result. An unknown code returns false and leaves r as it was. Increment
// and decrement only compute the new value; nothing is stored back in the operand here.
bool KvoESUnaryOperation(std::uint32_t op, const sKvoESValue& a, sKvoESValue& r)
{
    switch (op) {
    case eESOpDecrement:
        r = sKvoESValue::Number(KvoESToNumber(a) - 1);
        return true;
    case eESOpIncrement:
        r = sKvoESValue::Number(KvoESToNumber(a) + 1);
        return true;
    case eESOpNot:
        r = sKvoESValue::Boolean(!KvoESToBoolean(a));
        return true;
    case eESOpNeg:
        r = sKvoESValue::Number(-KvoESToNumber(a));
        return true;
    case eESOpBitNot:
        // The operand is cut to a signed 32-bit integer first: ~5 is -6, and ~NaN is -1 because
        // NaN converts to 0.
        r = sKvoESValue::Number(static_cast<double>(~KvoESToInt32(a)));
        return true;
    case eESOpPlus:
        r = sKvoESValue::Number(KvoESToNumber(a));
        return true;
    default:
        return false;
    }
}

// Computes a two-operand result from values that are already evaluated. An assignment form shares
// the case of its plain operator, since storing the result in the target is not done here. An
// unknown code returns false with out untouched.
bool KvoESBinaryOperation(std::uint32_t op, const sKvoESValue& l, const sKvoESValue& r, sKvoESValue& out)
{
    switch (op) {
    case eESOpAnd:
    case eESOpAndAssign:
        out = sKvoESValue::Number(static_cast<double>(KvoESToInt32(l) & KvoESToInt32(r)));
        return true;
    case eESOpXor:
    case eESOpXorAssign:
        out = sKvoESValue::Number(static_cast<double>(KvoESToInt32(l) ^ KvoESToInt32(r)));
        return true;
    case eESOpOr:
    case eESOpOrAssign:
        out = sKvoESValue::Number(static_cast<double>(KvoESToInt32(l) | KvoESToInt32(r)));
        return true;
    case eESOpShl:
    case eESOpShlAssign:
    case eESOpShr:
    case eESOpShrAssign:
    case eESOpUShr:
    case eESOpUShrAssign:
        out = sKvoESValue::Number(Shift(op, l, r));
        return true;
    case eESOpDiv:
    case eESOpDivAssign: {
        double d = KvoESToNumber(r);
        // A zero divisor of either sign gives 0, not an infinity or NaN; the remainder below
        // follows the same rule.
        out = sKvoESValue::Number(d == 0 ? 0.0 : KvoESToNumber(l) / d);
        return true;
    }
    case eESOpEq:
        out = sKvoESValue::Boolean(KvoESEquals(l, r));
        return true;
    case eESOpNe:
        out = sKvoESValue::Boolean(!KvoESEquals(l, r));
        return true;
    case eESOpGt:
        // l > r is asked as r < l, so one comparison serves all four relational operators.
        out = sKvoESValue::Boolean(Less(r, l) == 1);
        return true;
    case eESOpGe:
        // l >= r means that l < r is definitely false. Testing for 0 and not for "other than 1"
        // matters: a NaN operand yields -1 and must make >= false as well.
        out = sKvoESValue::Boolean(Less(l, r) == 0);
        return true;
    case eESOpLt:
        out = sKvoESValue::Boolean(Less(l, r) == 1);
        return true;
    case eESOpLe:
        out = sKvoESValue::Boolean(Less(r, l) == 0);
        return true;
    case eESOpLogAnd:
        // The result is a boolean, not one of the operands, and both operands have been evaluated
        // before the call.
        out = sKvoESValue::Boolean(KvoESToBoolean(l) && KvoESToBoolean(r));
        return true;
    case eESOpLogOr:
        out = sKvoESValue::Boolean(KvoESToBoolean(l) || KvoESToBoolean(r));
        return true;
    case 43: // ===
    case 44: // !==
    {
        // The type test comes first, so 1 === "1" is false although the two are loosely equal, and
        // null and undefined differ when their types differ.
        bool same = l.type == r.type && KvoESEquals(l, r);
        out = sKvoESValue::Boolean(op == 43 ? same : !same);
        return true;
    }
    case eESOpSub:
    case eESOpSubAssign:
        out = sKvoESValue::Number(KvoESToNumber(l) - KvoESToNumber(r));
        return true;
    case eESOpMod:
    case eESOpModAssign: {
        double d = KvoESToNumber(r);
        double n = KvoESToNumber(l);
        // Must precede the integer path, where a zero divisor would be undefined behaviour.
        if (d == 0) {
            out = sKvoESValue::Number(0);
        } else if (std::fabs(n) < 9007199254740992.0 && std::fabs(d) < 9007199254740992.0 &&
                   n == std::trunc(n) && d == std::trunc(d)) {
            // Whole numbers: the integer remainder is exact and much quicker;
            // its sign follows the left operand as fmod's does.
            double m = static_cast<double>(static_cast<std::int64_t>(n) % static_cast<std::int64_t>(d));
            // An integer remainder cannot hold -0, so the sign is put back: -4 % 2 gives -0, as
            // fmod would, and -7 % 3 gives -1.
            out = sKvoESValue::Number(m == 0 ? std::copysign(0.0, n) : m);
        } else {
            // Takes fractions, NaN, infinities and whole numbers from 2^53 up.
            out = sKvoESValue::Number(std::fmod(n, d));
        }
        return true;
    }
    case eESOpMul:
    case eESOpMulAssign:
        out = sKvoESValue::Number(KvoESToNumber(l) * KvoESToNumber(r));
        return true;
    case eESOpAdd:
    case eESOpAddAssign:
        // One string operand is enough to join as text: 1 + "2" is "12", while true + 1 is 2.
        if (l.type == eESString || r.type == eESString)
            out = Concat(l, r);
        else
            out = sKvoESValue::Number(KvoESToNumber(l) + KvoESToNumber(r));
        return true;
    default:
        return false;
    }
}

// Runs one operator on the value stack: pops its operands, computes, and pushes one result.
void CKvoESCode::OperatorCall(std::uint32_t op)
{
    sKvoESValue result;
    if (KvoESIsUnaryOperator(op)) {
        sKvoESValue a = PopValue();
        KvoESUnaryOperation(op, a, result);
    } else {
        // The right operand was pushed last and so comes off first. Swapping these two pops would
        // turn 5 - 3 into -2.
        sKvoESValue r = PopValue();
        sKvoESValue l = PopValue();
        if (!KvoESBinaryOperation(op, l, r, result))
            throw CKvoError("[CKvoESCode::OperatorCall] bad operator");
    }
    PushValue(result);
}
