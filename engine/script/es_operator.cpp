// The operator table of the interpreter, shared with the compiler's constant
// folding.
#include <cmath>
#include <cstring>
#include <string>

#include "engine/core/kvo_error.h"
#include "engine/script/es_code.h"
#include "engine/script/es_string.h"

namespace {
std::int32_t ToInt32(const sKvoESValue& v)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(KvoESToInt64(v))));
}

sKvoESValue Concat(const sKvoESValue& left, const sKvoESValue& right)
{
    // The new string belongs to the context of the operand that is a string.
    CKvoESString* owner = left.type == eESString ? left.payload.string : right.payload.string;
    std::string text = KvoESToText(left);
    text += KvoESToText(right);
    return KvoESNewString(owner ? owner->GetContext() : nullptr, text);
}

const void* PointerOf(const sKvoESValue& v)
{
    return (v.type == eESObject || v.type == eESString) ? static_cast<const void*>(v.AsObject()) : nullptr;
}
} // namespace

bool KvoESEquals(const sKvoESValue& left, const sKvoESValue& right)
{
    switch (left.type) {
    case eESBoolean:
        return (static_cast<std::uint64_t>(KvoESToInt64(right)) & 0xFFFFFFFFu) ==
               static_cast<std::uint32_t>(left.payload.boolean);
    case eESNumber:
        return KvoESToNumber(right) == left.payload.number;
    case eESObject:
        return PointerOf(right) == left.payload.object;
    case eESString: {
        if (right.type == eESString && right.payload.string == left.payload.string)
            return true;
        std::string_view l = left.payload.string ? left.payload.string->View() : std::string_view();
        if (right.type == eESString)
            return l == (right.payload.string ? right.payload.string->View() : std::string_view());
        return l == KvoESToText(right);
    }
    default:
        // undefined equals undefined and null, as null equals undefined.
        return right.type == eESUndefined || right.IsNull();
    }
}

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
        r = sKvoESValue::Number(static_cast<double>(~ToInt32(a)));
        return true;
    case eESOpPlus:
        r = a;
        return true;
    default:
        return false;
    }
}

bool KvoESBinaryOperation(std::uint32_t op, const sKvoESValue& l, const sKvoESValue& r, sKvoESValue& out)
{
    switch (op) {
    case eESOpAnd:
    case eESOpAndAssign:
        out = sKvoESValue::Number(static_cast<double>(KvoESToInt64(l) & KvoESToInt64(r)));
        return true;
    case eESOpXor:
    case eESOpXorAssign:
        out = sKvoESValue::Number(static_cast<double>(KvoESToInt64(l) ^ KvoESToInt64(r)));
        return true;
    case eESOpOr:
    case eESOpOrAssign:
        out = sKvoESValue::Number(static_cast<double>(KvoESToInt64(l) | KvoESToInt64(r)));
        return true;
    case eESOpShl:
    case eESOpShlAssign: {
        std::uint64_t bits = static_cast<std::uint64_t>(KvoESToInt64(l)) << (KvoESToInt64(r) & 31);
        out = sKvoESValue::Number(static_cast<double>(static_cast<std::int64_t>(bits)));
        return true;
    }
    case eESOpShr:
    case eESOpShrAssign:
        out = sKvoESValue::Number(static_cast<double>(ToInt32(l) >> (KvoESToInt64(r) & 31)));
        return true;
    case eESOpUShr:
    case eESOpUShrAssign:
        out = sKvoESValue::Number(
            static_cast<double>(static_cast<std::uint32_t>(ToInt32(l)) >> (KvoESToInt64(r) & 31)));
        return true;
    case eESOpDiv:
    case eESOpDivAssign: {
        double d = KvoESToNumber(r);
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
        out = sKvoESValue::Boolean(KvoESToNumber(l) > KvoESToNumber(r));
        return true;
    case eESOpGe:
        out = sKvoESValue::Boolean(!(KvoESToNumber(r) > KvoESToNumber(l)));
        return true;
    case eESOpLt:
        out = sKvoESValue::Boolean(KvoESToNumber(l) < KvoESToNumber(r));
        return true;
    case eESOpLe:
        out = sKvoESValue::Boolean(KvoESToNumber(l) <= KvoESToNumber(r));
        return true;
    case eESOpLogAnd:
        out = sKvoESValue::Boolean(KvoESToBoolean(l) && KvoESToBoolean(r));
        return true;
    case eESOpLogOr:
        out = sKvoESValue::Boolean(KvoESToBoolean(l) || KvoESToBoolean(r));
        return true;
    case 43: // ===
    case 44: // !==
    {
        bool same = l.type == r.type && (l.type == eESUndefined || KvoESEquals(l, r));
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
        if (d == 0) {
            out = sKvoESValue::Number(0);
        } else if (std::fabs(n) < 9007199254740992.0 && std::fabs(d) < 9007199254740992.0 &&
                   n == std::trunc(n) && d == std::trunc(d)) {
            // Whole numbers: the integer remainder is exact and much quicker;
            // its sign follows the left operand as fmod's does.
            double m = static_cast<double>(static_cast<std::int64_t>(n) % static_cast<std::int64_t>(d));
            out = sKvoESValue::Number(m == 0 ? std::copysign(0.0, n) : m);
        } else {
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
        if (l.type == eESString || r.type == eESString)
            out = Concat(l, r);
        else
            out = sKvoESValue::Number(KvoESToNumber(l) + KvoESToNumber(r));
        return true;
    default:
        return false;
    }
}

void CKvoESCode::OperatorCall(std::uint32_t op)
{
    sKvoESValue result;
    if (KvoESIsUnaryOperator(op)) {
        sKvoESValue a = PopValue();
        KvoESUnaryOperation(op, a, result);
    } else {
        sKvoESValue r = PopValue();
        sKvoESValue l = PopValue();
        if (!KvoESBinaryOperation(op, l, r, result))
            throw CKvoError("[CKvoESCode::OperatorCall] bad operator");
    }
    PushValue(result);
}
