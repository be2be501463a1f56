// The byte code of one script context and the stack machine that runs it:
// 32-bit code words, a stack of 32-bit words on which a value takes four,
// frames addressed from a frame base, and the operator evaluator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/core/kvo_allocator.h"
#include "engine/script/es_value.h"

class CKvoString;
class CKvoESContext;

enum eKvoESOpcode : std::uint32_t {
    eESPushWord = 0,
    eESPopWord = 1,
    eESDupWord = 2,
    // Pops an object value and pushes a new array of its property names (for
    // ... in); 4 pops a value and pushes the string typeof answers for it;
    // 5 and 6 have no effect.
    eESEnumerate = 3,
    eESTypeof = 4,
    eESPushValue = 7,
    eESPopValue = 8,
    eESDupValue = 9,
    eESLoadGlobal = 10,
    eESStoreGlobal = 11,
    eESLoadLocal = 12,
    eESStoreLocal = 13,
    eESPutProperty = 14,
    eESGetProperty = 15,
    eESPutArrayProperty = 16,
    eESGetArrayProperty = 17,
    eESCallMethod = 18,
    eESNew = 19,
    eESPushZeros = 20,
    eESOperator = 21,
    eESJumpIfTrue = 22,
    eESJumpIfFalse = 23,
    eESJump = 24,
    eESCall = 25,
    eESReturn = 26,
    eESEnd = 27
};

// Operator codes shared by the parser, the compiler and the interpreter.
enum eKvoESOperator : std::uint32_t {
    eESOpAnd = 1, eESOpAndAssign = 2, eESOpXor = 3, eESOpXorAssign = 4, eESOpOr = 5, eESOpOrAssign = 6,
    eESOpShl = 7, eESOpShlAssign = 8, eESOpShr = 9, eESOpShrAssign = 10, eESOpUShr = 11,
    eESOpUShrAssign = 12, eESOpDecrement = 13, eESOpPreDec = 14, eESOpPostDec = 15, eESOpDiv = 16,
    eESOpDivAssign = 17, eESOpEq = 18, eESOpGt = 19, eESOpGe = 20, eESOpIncrement = 21, eESOpPreInc = 22,
    eESOpPostInc = 23, eESOpLt = 24, eESOpLogAnd = 25, eESOpLogOr = 26, eESOpNot = 27, eESOpLe = 28,
    eESOpNeg = 29, eESOpSub = 30, eESOpSubAssign = 31, eESOpMod = 32, eESOpModAssign = 33, eESOpMul = 34,
    eESOpMulAssign = 35, eESOpNe = 36, eESOpBitNot = 37, eESOpPlus = 38, eESOpAdd = 39, eESOpAddAssign = 40,
    eESOpComma = 42
};

// What the New instruction calls: (context, argument count, arguments).
using KvoESConstructor = CKvoESObject* (*)(CKvoESContext* context, int argc, sKvoESValue* argv);

// The most values a method call or construction passes.
constexpr int kKvoESMaxArguments = 32;
// The most script function calls in progress at once.
constexpr int kKvoESMaxCallDepth = 1000;

// Unary (13, 21, 27, 29, 37, 38) and binary operators of the operator table;
// false for a code the table does not hold.
inline bool KvoESIsUnaryOperator(std::uint32_t op)
{
    return op == 13 || op == 21 || op == 27 || op == 29 || op == 37 || op == 38;
}
KVO_API bool KvoESUnaryOperation(std::uint32_t op, const sKvoESValue& operand, sKvoESValue& result);
KVO_API bool KvoESBinaryOperation(std::uint32_t op, const sKvoESValue& left, const sKvoESValue& right,
                                  sKvoESValue& result);
// == of the operator table.
KVO_API bool KvoESEquals(const sKvoESValue& left, const sKvoESValue& right);

class KVO_API CKvoESCode : public CKvoAllocated {
public:
    explicit CKvoESCode(CKvoESContext* context);
    virtual ~CKvoESCode();

    CKvoESCode(const CKvoESCode&) = delete;
    CKvoESCode& operator=(const CKvoESCode&) = delete;

    // Runs from the current pc until End; answers 0. Failures are thrown.
    virtual int Execute(CKvoESContext* context);
    // The address of the next word to be emitted.
    virtual std::uint32_t GetCodeLength() const { return static_cast<std::uint32_t>(m_code.size()); }
    // Pops the operands of the operator (the right one first), pushes the result.
    virtual void OperatorCall(std::uint32_t op);
    // The host's entry: runs the function at the address with the values as
    // its first locals and answers its result. The stack is as before
    // afterwards, also when the call throws.
    virtual sKvoESValue CallFunction(std::uint32_t address, int count, const sKvoESValue* values);

    // Stack operations.
    void PushWord(std::uint32_t w);
    std::uint32_t PopWord();
    std::uint32_t PeekWord() const;
    bool IsStackEmpty() const { return m_sp <= 2; }
    void DupWord() { PushWord(PeekWord()); }
    void PushValue(const sKvoESValue& v);
    sKvoESValue PopValue();
    sKvoESValue PeekValue() const;
    void DupValue() { PushValue(PeekValue()); }
    std::size_t GetStackWords() const { return m_sp; }
    // The object addresses of every place on the stack in use where a value
    // could start (a word holding the object or string type followed by a
    // zero word), for the context's collection.
    void FindStackObjects(std::vector<CKvoESObject*>& out) const;

    // Emitters.
    void EmitWord(std::uint32_t w) { m_code.push_back(w); }
    void EmitValue(const sKvoESValue& v);
    void EmitOp(eKvoESOpcode op) { EmitWord(op); }
    void EmitPushWord(std::uint32_t w)
    {
        EmitWord(eESPushWord);
        EmitWord(w);
    }
    void EmitPushValue(const sKvoESValue& v)
    {
        EmitWord(eESPushValue);
        EmitValue(v);
    }
    void EmitCallMethod(std::uint32_t n)
    {
        EmitWord(eESCallMethod);
        EmitWord(n);
    }
    void EmitNew(std::uint32_t n)
    {
        EmitWord(eESNew);
        EmitWord(n);
    }
    void EmitPushZeros(std::uint32_t n)
    {
        EmitWord(eESPushZeros);
        EmitWord(n);
    }
    // A jump with its distance to be patched; answers the operand's address.
    std::uint32_t EmitJump(eKvoESOpcode op)
    {
        EmitWord(op);
        EmitWord(0);
        return GetCodeLength() - 1;
    }
    // Points the jump whose operand is at the address to the target.
    void PatchJump(std::uint32_t operand, std::uint32_t target)
    {
        PatchWord(operand, static_cast<std::uint32_t>(static_cast<std::int32_t>(target) -
                                                      static_cast<std::int32_t>(operand + 1)));
    }
    void EmitJumpTo(eKvoESOpcode op, std::uint32_t target) { PatchJump(EmitJump(op), target); }
    // Call target, n; answers the address of the target word.
    std::uint32_t EmitCall(std::uint32_t target, std::uint32_t n)
    {
        EmitWord(eESCall);
        EmitWord(target);
        EmitWord(n);
        return GetCodeLength() - 2;
    }
    // The two reserve words of a call frame.
    void EmitFrameReserve()
    {
        EmitPushWord(0);
        EmitPushWord(0);
    }
    void PatchWord(std::uint32_t address, std::uint32_t w) { m_code[address] = w; }
    std::uint32_t ReadWord(std::uint32_t address) const { return m_code[address]; }

    // Tables that code words index (stable numbers instead of pointers).
    std::uint32_t AddName(const char* name);
    const char* GetName(std::uint32_t index) const;
    std::uint32_t AddGlobal(const sKvoESValue& initial);
    sKvoESValue& Global(std::uint32_t index) { return m_globals[index]; }
    std::uint32_t GetGlobalCount() const { return static_cast<std::uint32_t>(m_globals.size()); }
    // Answers the constructor word (never 0).
    std::uint32_t AddConstructor(KvoESConstructor constructor);

    const sKvoESValue& GetResult() const { return m_result; }
    const sKvoESValue& GetLastValue() const { return m_lastValue; }

    // Each outermost call may take this many steps (backward jumps and calls)
    // before it is stopped; 0 means no limit.
    void SetStepBudget(std::uint64_t steps) { m_stepBudget = steps; }
    std::uint64_t GetStepBudget() const { return m_stepBudget; }
    int GetCallDepth() const { return m_depth; }

private:
    void Reserve(std::size_t words);
    void GrowStack(std::size_t words);
    void ChargeStep();

    CKvoESContext* m_context;
    std::vector<std::uint32_t, CKvoAllocator<std::uint32_t>> m_code;
    std::uint32_t m_pc = 0;

    std::uint32_t* m_stack = nullptr;
    std::size_t m_capacity = 0;
    std::size_t m_sp = 0;
    std::size_t m_fp = 2;

    sKvoESValue m_result;
    sKvoESValue m_lastValue;

    // The names are the context's copies (they outlive this code).
    std::vector<const char*, CKvoAllocator<const char*>> m_names;
    std::map<std::string, std::uint32_t> m_nameIndex;
    std::vector<sKvoESValue, CKvoAllocator<sKvoESValue>> m_globals;
    std::vector<KvoESConstructor, CKvoAllocator<KvoESConstructor>> m_constructors;

    int m_depth = 0;
    std::uint64_t m_stepBudget = 0;
    std::uint64_t m_stepsLeft = 0;
};
