/*
 * Runs compiled script functions on a stack machine and holds what they need: the code words, the
 * name, global and constructor tables, and a growable stack of 32-bit words. The compiler side
 * appends words, values and names; CallFunction then builds a frame and lets Execute run until an
 * End instruction. Script values take four stack words, while indexes and frame links take one.
 * Execute works on local copies of the machine registers and writes them back before calling out,
 * because a native method may call CallFunction on the same object, move the stack or start a
 * collection. The depth limit and the optional step budget stop runaway scripts with an error.
 */
#include "engine/script/es_code.h"

#include <cstring>
#include <string>

#include "engine/core/kvo_error.h"
#include "engine/core/kvo_string.h"
#include "engine/script/es_context.h"
#include "engine/script/es_object.h"
#include "engine/script/es_string.h"

namespace {
// Copies bytes instead of writing through a cast pointer: a value may start at any word index, so
// the address need not have the alignment that the double in a value asks for.
inline void PutValue(std::uint32_t* stack, std::size_t at, const sKvoESValue& v)
{
    std::memcpy(stack + at, &v, sizeof v);
}
inline sKvoESValue GetValue(const std::uint32_t* stack, std::size_t at)
{
    // The void cast tells the compiler that overwriting the object bytewise is intended.
    sKvoESValue v;
    std::memcpy(static_cast<void*>(&v), stack + at, sizeof v);
    return v;
}

[[noreturn]] void ThrowProperty(const char* format, const char* name)
{
    // Replaces the first %s as plain text, so percent signs inside a property name have no effect.
    // The format must contain %s, since replace throws std::out_of_range when find has no match.
    std::string text(format);
    text.replace(text.find("%s"), 2, name ? name : "(null)");
    throw CKvoError(text);
}

// Size of a script value in stack words. EmitValue and the PushValue instruction rely on the same
// four words.
constexpr std::size_t kValueWords = 4;

// What the concatenation of the two values takes (see CKvoESString): the
// bytes of the left string's growth, or of a new text of both.
std::size_t TextLength(const sKvoESValue& v)
{
    // A string value without a string object counts as length 0.
    if (v.type == eESString)
        return v.payload.string ? v.payload.string->GetTextLength() : 0;
    return 32; // a number's, boolean's or object's text
}
std::size_t ConcatBytes(const sKvoESValue& l, const sKvoESValue& r)
{
    // With a string on the left, that string reports what appending would cost it. Otherwise a new
    // string is assumed: for 5 + "abc" that is the object size, 64 bytes of allowance, 32 for the
    // number and 3 for the text. It is an estimate made before the text exists.
    if (l.type == eESString && l.payload.string)
        return l.payload.string->ConcatBytes(TextLength(r));
    return sizeof(CKvoESString) + 64 + TextLength(l) + TextLength(r);
}

// The argument places of a call before its arguments are copied in.
struct UndefinedArguments {
    sKvoESValue values[kKvoESMaxArguments];
};
const UndefinedArguments kUndefinedArgumentsStore{};
const void* const kUndefinedArguments = &kUndefinedArgumentsStore;
} // namespace

// Word 0 of the code is an End, so 0 can serve both as "no function" and as a return address that
// stops the run. The first two stack words are zero and the frame starts at 2, which gives the
// outermost level the same layout as a called function: a Return there reads 0 for both links and
// lands on that End.
CKvoESCode::CKvoESCode(CKvoESContext* context) : m_context(context)
{
    m_code.push_back(eESEnd);
    GrowStack(1024);
    m_stack[0] = 0;
    m_stack[1] = 0;
    m_sp = 2;
    m_fp = 2;
}

// Pairs with KvoAllocate in GrowStack; the stack is raw memory of words and needs no destructors.
CKvoESCode::~CKvoESCode() { KvoFree(m_stack); }

// Makes room for the given number of words above m_sp by doubling: with capacity 1024 and m_sp at
// 1000, a request for 64 needs 1064 and gives 2048. Just the words below m_sp are copied, so code
// that keeps the stack top in a local must store it in m_sp first. Pointers into the old stack are
// invalid afterwards.
void CKvoESCode::GrowStack(std::size_t words)
{
    std::size_t capacity = m_capacity ? m_capacity : 256;
    while (capacity < m_sp + words)
        capacity *= 2;
    if (capacity == m_capacity)
        return;
    auto* grown = static_cast<std::uint32_t*>(KvoAllocate(capacity * sizeof(std::uint32_t)));
    if (m_stack)
        std::memcpy(grown, m_stack, m_sp * sizeof(std::uint32_t));
    KvoFree(m_stack);
    m_stack = grown;
    m_capacity = capacity;
}

void CKvoESCode::Reserve(std::size_t words)
{
    // Written as a subtraction, which can't wrap because m_sp never passes the capacity.
    if (m_capacity - m_sp < words)
        GrowStack(words);
}

void CKvoESCode::PushWord(std::uint32_t w)
{
    Reserve(1);
    m_stack[m_sp++] = w;
}

// There is no check for an empty stack here; the caller must have pushed a word before.
std::uint32_t CKvoESCode::PopWord() { return m_stack[--m_sp]; }

std::uint32_t CKvoESCode::PeekWord() const { return m_stack[m_sp - 1]; }

void CKvoESCode::PushValue(const sKvoESValue& v)
{
    Reserve(kValueWords);
    PutValue(m_stack, m_sp, v);
    m_sp += kValueWords;
}

// The bytes stay in place above the new top until something overwrites them. The same fact lets
// Execute put popped operands back under the stack top.
sKvoESValue CKvoESCode::PopValue()
{
    m_sp -= kValueWords;
    return GetValue(m_stack, m_sp);
}

sKvoESValue CKvoESCode::PeekValue() const { return GetValue(m_stack, m_sp - kValueWords); }

// Writes a literal into the code as four words, in the byte layout that the PushValue instruction
// copies straight to the stack.
void CKvoESCode::EmitValue(const sKvoESValue& v)
{
    std::uint32_t words[4];
    std::memcpy(words, &v, sizeof v);
    for (std::uint32_t w : words)
        EmitWord(w);
}

// Answers the index of the name, adding it on first use, so equal names share one index. A null
// name counts as the empty one. The stored pointer is the one that the context interned, not a
// pointer into the local key, which is moved into the index map.
std::uint32_t CKvoESCode::AddName(const char* name)
{
    std::string key(name ? name : "");
    auto it = m_nameIndex.find(key);
    if (it != m_nameIndex.end())
        return it->second;
    auto index = static_cast<std::uint32_t>(m_names.size());
    m_names.push_back(m_context->InternName(key));
    m_nameIndex.emplace(std::move(key), index);
    return index;
}

// An unknown index gives null, which the error texts show as "(null)".
const char* CKvoESCode::GetName(std::uint32_t index) const
{
    return index < m_names.size() ? m_names[index] : nullptr;
}

// Each call makes a new slot. The index stays valid because slots are only appended here.
std::uint32_t CKvoESCode::AddGlobal(const sKvoESValue& initial)
{
    m_globals.push_back(initial);
    return static_cast<std::uint32_t>(m_globals.size() - 1);
}

std::uint32_t CKvoESCode::AddConstructor(KvoESConstructor constructor)
{
    m_constructors.push_back(constructor);
    // Answers the position plus one, so that 0 can mean "no constructor": the first one gets 1,
    // and the New instruction subtracts the one again.
    return static_cast<std::uint32_t>(m_constructors.size());
}

// Collects the objects and strings that the stack refers to, for the collector. Values and single
// words are mixed, so a value can begin at any index; the loop therefore moves by one word and
// tests for the pattern of a value, a type word followed by a zero word. Only words below m_sp are
// seen, which is why Execute stores its stack top before anything that may collect.
void CKvoESCode::FindStackObjects(std::vector<CKvoESObject*>& out) const
{
    for (std::size_t i = 0; i + kValueWords <= m_sp; ++i) {
        const std::uint32_t type = m_stack[i];
        if ((type != eESObject && type != eESString) || m_stack[i + 1] != 0)
            continue;
        sKvoESValue v = GetValue(m_stack, i);
        if (CKvoESObject* o = v.AsObject())
            out.push_back(o);
    }
}

// A budget of 0 means no limit. With a budget of 3, three steps pass and the fourth finds the
// counter at 0 and throws. Execute charges calls and taken backward jumps, so neither a loop nor a
// recursion can go on without being counted.
void CKvoESCode::ChargeStep()
{
    if (m_stepBudget && m_stepsLeft-- == 0)
        throw CKvoError("Script step budget exceeded");
}

// Runs the function at the address with the given values and answers its result. It may be entered
// again from a native method that a running script called, so the registers are saved first and
// put back on both ways out. An address of 0 or past the code answers the number 0, as the Call
// instruction does for a function that was never defined.
sKvoESValue CKvoESCode::CallFunction(std::uint32_t address, int count, const sKvoESValue* values)
{
    const std::size_t sp0 = m_sp, fp0 = m_fp;
    const std::uint32_t pc0 = m_pc;
    const int depth0 = m_depth;
    if (address == 0 || address >= m_code.size())
        return sKvoESValue::Number(0);
    if (depth0 >= kKvoESMaxCallDepth)
        throw CKvoScriptMethodError("Script method call stack overflow");
    // The budget is refilled for an outermost call only. Script code started from inside a native
    // method uses up what is left of the outer one.
    if (depth0 == 0)
        m_stepsLeft = m_stepBudget;
    try {
        // These two words are the frame links that Return reads at fp - 2 and fp - 1: the frame of
        // the caller and the place to go on from.
        PushWord(static_cast<std::uint32_t>(m_fp));
        PushWord(0); // return to word 0, whose End stops the run
        std::size_t base = m_sp;
        // The callee sees exactly its declared parameters: extra values are
        // dropped, missing ones are undefined.
        int params = static_cast<int>(m_code[address - 1]);
        for (int i = 0; i < params; ++i)
            PushValue(i < count ? values[i] : sKvoESValue::Undefined());
        m_fp = base;
        m_pc = address;
        ++m_depth;
        Execute(m_context);
        // The result lies on top of the stack that Execute left, so it has to be popped before
        // m_sp goes back to the old top.
        sKvoESValue r = PopValue();
        m_pc = pc0;
        m_sp = sp0;
        m_fp = fp0;
        m_depth = depth0;
        return r;
    } catch (...) {
        // Execute keeps its position in locals, and an error can leave the members at any
        // intermediate state. Restoring all four lets an outer run on this object, or the next
        // call, continue from a consistent stack.
        m_sp = sp0;
        m_fp = fp0;
        m_pc = pc0;
        m_depth = depth0;
        throw;
    }
}

// The interpreter loop. It starts at m_pc, m_sp and m_fp and returns 0 at an End or at the end of
// the code. Each handler pops its operands, pushes its result and jumps to the next handler. An
// error leaves as an exception with the members not brought up to date; CallFunction restores
// them.
int CKvoESCode::Execute(CKvoESContext* context)
{
    // Pointer and length of the code are read once, so no code may be added to this object while a
    // run is active.
    const std::uint32_t* code = m_code.data();
    const std::uint32_t length = static_cast<std::uint32_t>(m_code.size());
    std::uint32_t pc = m_pc;
    // From here on the locals are the truth, and the members are current only right after they
    // have been written back.
    std::size_t sp = m_sp;
    std::size_t fp = m_fp;
    std::uint32_t* st = m_stack;

    // Around every call out of the machine: the callee may run script code
    // on this same object, which may grow (move) the stack. The operands of
    // the instruction stay below the saved stack top while the callee runs,
    // so that a collection on the way sees them.
#define KVO_ES_SYNC_OUT() (m_pc = pc, m_sp = top, m_fp = fp)
// Only the stack pointer is fetched again. A nested CallFunction puts the other registers back,
// and the local copies are still right.
#define KVO_ES_SYNC_IN() (st = m_stack)
    // Between instructions, with everything live on the stack: a collection
    // when the heap has grown enough since the last one.
#define KVO_ES_GC_POINT()                                                                          \
    do {                                                                                           \
        if (m_context->IsCollectionDue()) {                                                        \
            m_pc = pc, m_sp = sp, m_fp = fp;                                                       \
            m_context->CollectDuringCall();                                                        \
        }                                                                                          \
    } while (0)
// Does not check for room: NEXT guarantees 64 free words, enough for 16 values, before a handler
// starts. A handler that may push more has to make room itself.
#define KVO_ES_PUSH(v) (PutValue(st, sp, (v)), sp += kValueWords)
#define KVO_ES_POP() (sp -= kValueWords, GetValue(st, sp))

    // Each handler ends in its own dispatch (threaded code): the jump to the
    // next handler is predicted from where it is made.
    static void* const kHandlers[28] = {
        &&op_PushWord, &&op_PopWord, &&op_DupWord, &&op_Enumerate, &&op_Typeof, &&op_None, &&op_None,
        &&op_PushValue, &&op_PopValue, &&op_DupValue, &&op_LoadGlobal, &&op_StoreGlobal, &&op_LoadLocal,
        &&op_StoreLocal, &&op_PutProperty, &&op_GetProperty, &&op_PutArrayProperty, &&op_GetArrayProperty,
        &&op_CallMethod, &&op_New, &&op_PushZeros, &&op_Operator, &&op_JumpIfTrue, &&op_JumpIfFalse,
        &&op_Jump, &&op_Call, &&op_Return, &&op_End};
    std::uint32_t opcode;
    // This and nameWord carry an operand past the stack when PushWord jumps directly into the
    // handler of the following instruction.
    std::uint32_t operatorCode = 0;
    std::uint32_t nameWord = 0;
// Fetches the next instruction. The stack is grown here, once for each instruction, so that the
// handlers can push freely; m_sp is stored first because GrowStack copies just the words below it.
// The opcode is unsigned, so one comparison keeps the index inside the handler table. Jumping
// through label addresses is a GNU extension, supported by GCC and Clang.
#define NEXT                                                                                       \
    do {                                                                                           \
        if (pc >= length)                                                                          \
            goto finished;                                                                         \
        if (m_capacity - sp < 64) {                                                                \
            m_sp = sp;                                                                             \
            GrowStack(64);                                                                         \
            st = m_stack;                                                                          \
        }                                                                                          \
        opcode = code[pc++];                                                                       \
        if (opcode > eESEnd)                                                                       \
            goto bad_opcode;                                                                       \
        goto* kHandlers[opcode];                                                                   \
    } while (0)

    NEXT;
    {
        op_PushWord: {
            // A word pushed for the instruction right after it (a local's
            // index, an operator code, a property name) is handed to that
            // instruction directly: the same effect, one dispatch less.
            const std::uint32_t w = code[pc++];
            // At the end of the code there is no following word to look at, and the plain push
            // applies. The separate handlers are still needed, since these instructions can also
            // take an operand that did not come from the word just before.
            if (pc < length) {
                const std::uint32_t next = code[pc];
                if (next == eESLoadLocal) {
                    ++pc;
                    // Locals lie upward from the frame pointer, four words each, so local 2 starts
                    // at fp + 8.
                    std::memcpy(st + sp, st + fp + kValueWords * w, sizeof(sKvoESValue));
                    sp += kValueWords;
                    NEXT;
                }
                if (next == eESOperator) {
                    ++pc;
                    operatorCode = w;
                    goto do_operator;
                }
                // An index outside the globals is left to the LoadGlobal handler, which answers
                // undefined for it.
                if (next == eESLoadGlobal && w < m_globals.size()) {
                    ++pc;
                    KVO_ES_PUSH(m_globals[w]);
                    NEXT;
                }
                if (next == eESGetProperty) {
                    ++pc;
                    nameWord = w;
                    goto do_get_property;
                }
            }
            st[sp++] = w;
            NEXT;
        }
        op_PopWord:
            --sp;
            NEXT;
        op_DupWord:
            st[sp] = st[sp - 1];
            ++sp;
            NEXT;
        op_Enumerate: {
            // Taken before the pop, so that the operand counts as live when the stack top is
            // stored.
            const std::size_t top = sp;
            sKvoESValue v = KVO_ES_POP();
            CKvoESUserObject* array;
            {
                // Locals that own memory end here: the threaded dispatch
                // below leaves the block without running destructors.
                KVO_ES_SYNC_OUT();
                // The names and their strings are made under the heap
                // limit: room for them is asked for before they are made.
                CKvoESNativeScope scope(context);
                std::vector<std::string> names;
                // A value that is not an object, a string included, has no names to walk and gives
                // an empty array.
                if (CKvoESObject* o = v.AsObject(); o && v.type == eESObject) {
                    if (o->IsUser()) {
                        // The number of entries is known before any name is copied, so a huge
                        // object is refused before memory goes into its names.
                        const std::size_t count = static_cast<CKvoESUserObject*>(o)->GetEntryCount();
                        if (count > CKvoESUserObject::kMaxWalkedLength)
                            throw CKvoError("Out of memory");
                        scope.Take(count * sizeof(std::string));
                        scope.Reserve(count * (sizeof(CKvoESString) + 64));
                    }
                    o->EnumerateNames(names);
                }
                array = KvoESNewUserObject(context);
                // The array reaches the stack only after this block; until then the scope keeps it
                // alive through the allocations in the loop.
                scope.Hold(sKvoESValue::Object(array));
                for (std::size_t i = 0; i < names.size(); ++i) {
                    // Names are stored under "0", "1" and so on, in the order in which
                    // EnumerateNames gave them.
                    array->Store(std::to_string(i), KvoESNewString(context, names[i]));
                    scope.Reserve(0);
                }
                KVO_ES_SYNC_IN();
            }
            KVO_ES_PUSH(sKvoESValue::Object(array));
            // Comes after the push, so a collection at this point finds the new array on the
            // stack.
            KVO_ES_GC_POINT();
            NEXT;
        }
        op_Typeof: {
            const std::size_t top = sp;
            sKvoESValue v = KVO_ES_POP();
            // Types other than these four, null among them, answer "undefined".
            const char* name = v.type == eESString   ? "string"
                               : v.type == eESNumber  ? "number"
                               : v.type == eESBoolean ? "boolean"
                               : v.type == eESObject  ? "object"
                                                      : "undefined";
            KVO_ES_SYNC_OUT();
            sKvoESValue r = KvoESNewString(context, name);
            KVO_ES_SYNC_IN();
            KVO_ES_PUSH(r);
            KVO_ES_GC_POINT();
            NEXT;
        }
        op_None:
            NEXT;
        // The value follows the opcode as four code words, which pc has to skip.
        op_PushValue:
            std::memcpy(st + sp, code + pc, sizeof(sKvoESValue));
            sp += kValueWords;
            pc += kValueWords;
            NEXT;
        op_PopValue:
            // The value of a finished expression is dropped from the stack but stays readable in
            // m_lastValue.
            m_lastValue = KVO_ES_POP();
            NEXT;
        op_DupValue:
            std::memcpy(st + sp, st + sp - kValueWords, sizeof(sKvoESValue));
            sp += kValueWords;
            NEXT;
        op_LoadGlobal: {
            std::uint32_t a = st[--sp];
            // An index outside the table reads as undefined instead of failing; StoreGlobal
            // ignores such an index in turn.
            KVO_ES_PUSH(a < m_globals.size() ? m_globals[a] : sKvoESValue::Undefined());
            NEXT;
        }
        // The index was pushed before the value, so the value comes off first.
        op_StoreGlobal: {
            sKvoESValue v = KVO_ES_POP();
            std::uint32_t a = st[--sp];
            if (a < m_globals.size())
                m_globals[a] = v;
            NEXT;
        }
        op_LoadLocal: {
            std::uint32_t i = st[--sp];
            std::memcpy(st + sp, st + fp + kValueWords * i, sizeof(sKvoESValue));
            sp += kValueWords;
            NEXT;
        }
        // Value on top, index word below it. With sp at 20 the value starts at 16 and the index is
        // at 15; afterwards sp is 15, and nothing of the assignment remains on the stack.
        op_StoreLocal: {
            sp -= kValueWords;
            std::uint32_t i = st[sp - 1];
            std::memcpy(st + fp + kValueWords * i, st + sp, sizeof(sKvoESValue));
            --sp;
            NEXT;
        }
        // Expects object, name index and value, pushed in that order. The value is pushed again as
        // the result, which makes chained assignments work.
        op_PutProperty: {
            const std::size_t top = sp;
            sKvoESValue v = KVO_ES_POP();
            const char* name = GetName(st[--sp]);
            sKvoESValue o = KVO_ES_POP();
            if (!o.IsObjectLike())
                ThrowProperty("ECMAScript intepreter: invalid object in PutPropV call (property '%s') ", name);
            // The popped operands are still below top, so a collection during PutProperty sees the
            // object and the value.
            KVO_ES_SYNC_OUT();
            o.AsObject()->PutProperty(name, v);
            KVO_ES_SYNC_IN();
            KVO_ES_PUSH(v);
            KVO_ES_GC_POINT();
            NEXT;
        }
        op_GetProperty:
            // The plain form takes the name index from the stack, then joins the path that
            // PushWord enters directly.
            nameWord = st[--sp];
            goto do_get_property;
        do_get_property: {
            // The name word is no longer on the stack; the object is.
            const std::size_t top = sp;
            const char* name = GetName(nameWord);
            sKvoESValue o = KVO_ES_POP();
            if (!o.IsObjectLike())
                ThrowProperty("ECMAScript intepreter: invalid object in GetPropV call (property '%s') ", name);
            KVO_ES_SYNC_OUT();
            sKvoESValue r = o.AsObject()->GetProperty(name);
            KVO_ES_SYNC_IN();
            KVO_ES_PUSH(r);
            KVO_ES_GC_POINT();
            NEXT;
        }
        // Expects object, index and value in that order. The index is a full script value, not a
        // word, and the object interprets it. As with PutProperty, the assigned value is the
        // result.
        op_PutArrayProperty: {
            const std::size_t top = sp;
            sKvoESValue v = KVO_ES_POP();
            sKvoESValue index = KVO_ES_POP();
            sKvoESValue o = KVO_ES_POP();
            if (!o.IsObjectLike())
                throw CKvoError("ECMAScript intepreter: invalid object in PutArrayPropV call");
            KVO_ES_SYNC_OUT();
            o.AsObject()->PutArrayProperty(index, v);
            KVO_ES_SYNC_IN();
            KVO_ES_PUSH(v);
            KVO_ES_GC_POINT();
            NEXT;
        }
        // Object below, index on top; both are replaced by the value read.
        op_GetArrayProperty: {
            const std::size_t top = sp;
            sKvoESValue index = KVO_ES_POP();
            sKvoESValue o = KVO_ES_POP();
            if (!o.IsObjectLike())
                throw CKvoError("ECMAScript intepreter: invalid object in GetArrayPropV call");
            KVO_ES_SYNC_OUT();
            sKvoESValue r = o.AsObject()->GetArrayProperty(index);
            KVO_ES_SYNC_IN();
            KVO_ES_PUSH(r);
            KVO_ES_GC_POINT();
            NEXT;
        }
        // A method call has object, name word and arguments on the stack; a construction has the
        // constructor number and arguments. The argument count follows the opcode in the code.
        op_CallMethod:
        op_New: {
            // pc has already moved past the opcode, so the word before it tells which of the two
            // instructions this is.
            const bool construct = code[pc - 1] == eESNew;
            const std::size_t top = sp;
            std::uint32_t n = code[pc++];
            // The limit is also the size of the buffer below, so this test has to come before the
            // copy.
            if (n > static_cast<std::uint32_t>(kKvoESMaxArguments))
                throw CKvoError("Too many arguments (at most 32)");
            // A copy per call: a method may run script code that makes calls
            // of its own before it has read its arguments.
            // The places past the arguments read undefined; they are filled
            // by one block copy, not value by value, since a call is made
            // for every object a script creates.
            alignas(sKvoESValue) unsigned char argBytes[sizeof(sKvoESValue) * kKvoESMaxArguments];
            std::memcpy(argBytes, kUndefinedArguments, sizeof argBytes);
            auto* args = reinterpret_cast<sKvoESValue*>(argBytes);
            // Moves down over all arguments at once. The first one pushed lies lowest, so the
            // block copy keeps their order.
            sp -= kValueWords * n;
            std::memcpy(argBytes, st + sp, sizeof(sKvoESValue) * n);
            sKvoESValue r;
            if (construct) {
                std::uint32_t w = st[--sp];
                // Constructor numbers start at 1, as AddConstructor gives them out; 0 and numbers
                // past the table lead to the error.
                KvoESConstructor make = (w && w <= m_constructors.size()) ? m_constructors[w - 1] : nullptr;
                if (!make)
                    throw CKvoError("ECMAScript intepreter: invalid type code in NewOpNV call");
                KVO_ES_SYNC_OUT();
                r = sKvoESValue::Object(make(context, static_cast<int>(n), args));
            } else {
                const char* name = GetName(st[--sp]);
                sKvoESValue o = KVO_ES_POP();
                if (!o.IsObjectLike())
                    throw CKvoError("ECMAScript intepreter: invalid object in CallMethodNV call");
                // With top as the stored stack top, the arguments and the object stay visible to
                // the collector although the callee reads the copy.
                KVO_ES_SYNC_OUT();
                r = o.AsObject()->CallMethod(name, static_cast<int>(n), args);
            }
            KVO_ES_SYNC_IN();
            KVO_ES_PUSH(r);
            KVO_ES_GC_POINT();
            NEXT;
        }
        op_PushZeros: {
            std::uint32_t n = code[pc++];
            // The count comes from the code and can exceed the headroom that NEXT provides. For
            // 100 locals this asks for 464 words: 400 for the values and 64 to spare.
            if (m_capacity - sp < kValueWords * static_cast<std::size_t>(n) + 64) {
                m_sp = sp;
                GrowStack(kValueWords * static_cast<std::size_t>(n) + 64);
                st = m_stack;
            }
            // Locals start undefined, as a var without initialiser reads.
            const sKvoESValue none = sKvoESValue::Undefined();
            for (std::uint32_t i = 0; i < n; ++i)
                KVO_ES_PUSH(none);
            NEXT;
        }
        op_Operator:
            operatorCode = st[--sp];
            goto do_operator;
        do_operator: {
            const std::uint32_t op = operatorCode;
            // Decides how many operands are popped, two or one.
            if (!KvoESIsUnaryOperator(op)) {
                // The right operand was pushed last and comes off first.
                sKvoESValue r = KVO_ES_POP();
                sKvoESValue l = KVO_ES_POP();
                sKvoESValue out;
                // Numbers on both sides take the short way for the common operators.
                if (l.type == eESNumber && r.type == eESNumber) {
                    const double a = l.payload.number, b = r.payload.number;
                    // Plain double arithmetic, so a comparison with NaN is false. Operators not
                    // listed here, such as division, go to KvoESBinaryOperation, and an operator
                    // it does not know raises an error.
                    if (op == eESOpAdd || op == eESOpAddAssign)
                        out = sKvoESValue::Number(a + b);
                    else if (op == eESOpSub || op == eESOpSubAssign)
                        out = sKvoESValue::Number(a - b);
                    else if (op == eESOpMul || op == eESOpMulAssign)
                        out = sKvoESValue::Number(a * b);
                    else if (op == eESOpLt)
                        out = sKvoESValue::Boolean(a < b);
                    else if (op == eESOpGt)
                        out = sKvoESValue::Boolean(a > b);
                    else if (op == eESOpLe)
                        out = sKvoESValue::Boolean(a <= b);
                    else if (!KvoESBinaryOperation(op, l, r, out))
                        throw CKvoError("[CKvoESCode::OperatorCall] bad operator");
                    KVO_ES_PUSH(out);
                } else {
                    if ((op == eESOpAdd || op == eESOpAddAssign) && (l.type == eESString || r.type == eESString)) {
                        // A concatenation asks for room for its text before
                        // it is made; the operands stay below the stack top
                        // while a collection may run.
                        m_pc = pc, m_sp = sp + 2 * kValueWords, m_fp = fp;
                        m_context->EnsureHeapRoom(ConcatBytes(l, r));
                    }
                    if (!KvoESBinaryOperation(op, l, r, out))
                        throw CKvoError("[CKvoESCode::OperatorCall] bad operator");
                    KVO_ES_PUSH(out);
                    KVO_ES_GC_POINT();
                }
            } else {
                sKvoESValue a = KVO_ES_POP();
                sKvoESValue out;
                // Shortcut for counting loops; an increment of any other type goes the general
                // way.
                if (op == eESOpIncrement && a.type == eESNumber)
                    out = sKvoESValue::Number(a.payload.number + 1);
                else
                    KvoESUnaryOperation(op, a, out);
                KVO_ES_PUSH(out);
            }
            NEXT;
        }
        op_JumpIfTrue:
        op_JumpIfFalse: {
            // Both jumps share this code; the opcode just read says which truth value makes the
            // jump happen.
            const bool wanted = code[pc - 1] == eESJumpIfTrue;
            auto d = static_cast<std::int32_t>(code[pc++]);
            // The condition is popped whether or not the jump is taken.
            sKvoESValue v = KVO_ES_POP();
            bool truth = v.type == eESBoolean ? v.payload.boolean != 0 : KvoESToBoolean(v);
            if (truth == wanted) {
                // Every loop needs a backward jump, so charging those that are taken is enough to
                // bound it. Forward jumps are free.
                if (d < 0)
                    ChargeStep();
                // The distance counts from the word after the operand: with pc at 20 there, -12
                // continues at 8.
                pc = static_cast<std::uint32_t>(static_cast<std::int32_t>(pc) + d);
            }
            NEXT;
        }
        op_Jump: {
            auto d = static_cast<std::int32_t>(code[pc++]);
            if (d < 0)
                ChargeStep();
            pc = static_cast<std::uint32_t>(static_cast<std::int32_t>(pc) + d);
            NEXT;
        }
        // The caller has pushed two placeholder words and then n arguments. With sp at 30 and n =
        // 2, base is 22, and the placeholders at 20 and 21 take the frame links. The call then
        // goes on in this same loop, without recursion in C++.
        op_Call: {
            std::uint32_t target = code[pc++];
            std::uint32_t n = code[pc++];
            std::size_t base = sp - kValueWords * n;
            if (target == 0 || target >= length) {
                // A function that was never defined: the frame goes, 0 stays.
                sp = base - 2;
                KVO_ES_PUSH(sKvoESValue::Number(0));
                NEXT;
            }
            // Checked before the frame is touched. The same limit covers script calls and entries
            // through CallFunction, since both count in m_depth.
            if (m_depth >= kKvoESMaxCallDepth)
                throw CKvoScriptMethodError("Script method call stack overflow");
            ChargeStep();
            ++m_depth;
            // Stored before fp changes; Return finds the old frame at fp - 2 and the return
            // address at fp - 1.
            st[base - 2] = static_cast<std::uint32_t>(fp);
            st[base - 1] = pc;
            fp = base;
            std::uint32_t params = code[target - 1];
            // Brings the arguments to the declared number, so that locals pushed next by the
            // callee start at index params whatever the caller passed. Surplus arguments are cut
            // off, missing ones read as undefined.
            if (n > params) {
                sp = base + kValueWords * params;
            } else if (n < params) {
                // The number of missing parameters comes from the code, so the headroom of 64
                // words may not be enough.
                if (m_capacity - sp < kValueWords * static_cast<std::size_t>(params - n) + 64) {
                    m_sp = sp;
                    GrowStack(kValueWords * static_cast<std::size_t>(params - n) + 64);
                    st = m_stack;
                }
                for (std::uint32_t i = n; i < params; ++i)
                    KVO_ES_PUSH(sKvoESValue::Undefined());
            }
            pc = target;
            NEXT;
        }
        op_Return: {
            // The result is taken off first, because the next step drops the whole frame: locals,
            // arguments and both link words.
            m_result = KVO_ES_POP();
            sp = fp - 2;
            fp = st[sp];
            pc = st[sp + 1];
            // A Return at the outermost level has no matching call, and the depth must not go
            // below zero.
            if (m_depth > 0)
                --m_depth;
            // The result now lies where the frame began, which is where the caller expects the
            // value of the call expression.
            KVO_ES_PUSH(m_result);
            NEXT;
        }
        op_End:
            // Writing the registers back is what lets CallFunction pop the result from m_stack.
            m_pc = pc;
            m_sp = sp;
            m_fp = fp;
            return 0;
    }
bad_opcode:
    m_sp = sp;
    throw CKvoError("[CKvoESCode::Execute] bad opcode");
// Reached when pc is past the last word; running off the end of the code stops the run just as End
// does.
finished:
#undef NEXT
#undef KVO_ES_SYNC_OUT
#undef KVO_ES_SYNC_IN
#undef KVO_ES_GC_POINT
#undef KVO_ES_PUSH
#undef KVO_ES_POP
    m_pc = pc;
    m_sp = sp;
    m_fp = fp;
    return 0;
}
