// Code generation: statements and expressions of the syntax tree into byte
// code, with the name resolution of identifiers.
#include <functional>

#include "engine/core/kvo_error.h"
#include "engine/script/es_code.h"
#include "engine/script/es_compiler.h"
#include "engine/script/es_global_scope.h"
#include "engine/script/es_string.h"

namespace {
// Deeper trees are refused before the generator's own recursion could
// exhaust the thread's stack.
constexpr int kMaxNesting = 2000;

// A guard counts one level of nesting for as long as it lives. GenExpr and GenStatement share the
// counter, so deep blocks and deep expressions use up one common allowance: the 2000th nested
// guard is still accepted, the next one reports the error.
struct DepthGuard {
    int& depth;
    explicit DepthGuard(int& d, CKvoESCompiler* c) : depth(d)
    {
        if (++depth > kMaxNesting) {
            // The level is given back before Error, because the destructor does not run for an
            // object whose constructor is left by an exception.
            --depth;
            c->Error("Expression too complex");
        }
    }
    ~DepthGuard() { --depth; }
};
} // namespace

// Locals of the function being generated hide global names. This is more than a query: a name
// found nowhere becomes a global on the spot, so even a caller that just wants the form, such as
// IsSimple, can add a slot.
CKvoESCompiler::Resolved CKvoESCompiler::Resolve(const char* name)
{
    Resolved r;
    int local = m_genFunction ? m_genFunction->FindLocal(name) : -1;
    // Slot 0 is a valid local, and a negative answer means there is none.
    if (local >= 0) {
        r.form = eESRefVariable;
        r.local = true;
        r.slot = static_cast<std::uint32_t>(local);
        return r;
    }
    CKvoESSymbol* s = m_globalScope->Lookup(name);
    if (!s) {
        // Undeclared names are globals, also when first used inside a
        // function; they start undefined.
        r.form = eESRefVariable;
        r.slot = m_globalScope->DeclareGlobal(name, sKvoESValue::Undefined())->GetSlot();
        return r;
    }
    switch (s->GetKind()) {
    case eESSymFunction:
        r.form = eESRefFunction;
        r.function = static_cast<CKvoESFunctionSymbol*>(s);
        return r;
    case eESSymConstructor:
        Error("Unknown identifier expression");
    default: {
        // A kind without a case of its own is taken for a variable here, so a new symbol kind
        // needs its case above this cast.
        auto* v = static_cast<CKvoESVariableSymbol*>(s);
        if (v->GetStorage() == eESScriptMember) {
            if (m_genFunction == m_top)
                Error("attempt to refer to Script member outside of function");
            // The answer carries no slot. GenLoad and GenAssign take the object from local 0 and
            // the name from the identifier itself.
            r.form = eESRefProperty;
            return r;
        }
        r.form = eESRefVariable;
        r.slot = v->GetSlot();
        return r;
    }
    }
}

// Slots and name indexes reach the load instructions through the stack, not as operands that
// follow them in the code. Loading global slot 3 thus takes three code words: PushWord, 3,
// LoadGlobal.
void CKvoESCompiler::GenLoad(const Resolved& r, const char* name)
{
    switch (r.form) {
    case eESRefVariable:
        m_code->EmitPushWord(r.slot);
        m_code->EmitOp(r.local ? eESLoadLocal : eESLoadGlobal);
        break;
    case eESRefProperty:
        // Local 0 holds this: GenCall passes it to a script function ahead of the written
        // arguments.
        m_code->EmitPushWord(0);
        m_code->EmitOp(eESLoadLocal);
        m_code->EmitPushWord(m_code->AddName(name));
        m_code->EmitOp(eESGetProperty);
        break;
    default:
        // A function is no value.
        Error("Unknown identifier expression");
    }
}

// Answers whether the expression may be generated twice without repeating an effect at run time.
// GenAssign relies on it for compound forms: a false answer costs just a hidden local, while a
// wrong true would run the call in f().x += 1 twice.
bool CKvoESCompiler::IsSimple(const sKvoESExpr* e)
{
    if (IsConstant(e))
        return true;
    if (e->kind != eESExprReference)
        return false;
    if (e->form == eESRefThis || e->form == eESRefVariable)
        return true;
    // A function name is excluded because GenLoad has no value to load for it.
    if (e->form == eESRefIdentifier)
        return Resolve(e->name).form != eESRefFunction;
    return false;
}

void CKvoESCompiler::GenReference(sKvoESExpr* e)
{
    switch (e->form) {
    case eESRefIdentifier:
        GenLoad(Resolve(e->name), e->name);
        break;
    case eESRefThis:
        m_code->EmitPushWord(0);
        m_code->EmitOp(eESLoadLocal);
        break;
    case eESRefVariable: // a hidden local
        // For this form ctorWord holds the number of the local slot, so no name is looked up.
        m_code->EmitPushWord(e->ctorWord);
        m_code->EmitOp(eESLoadLocal);
        break;
    case eESRefProperty:
        GenExpr(e->a, true);
        // A property name goes on the stack as one index word above the object, whereas the index
        // form below pushes a whole value as its key.
        m_code->EmitPushWord(m_code->AddName(e->name));
        m_code->EmitOp(eESGetProperty);
        break;
    case eESRefIndex:
        GenExpr(e->a, true);
        GenExpr(e->b, true);
        m_code->EmitOp(eESGetArrayProperty);
        break;
    default:
        Error("Unknown identifier expression");
    }
}

// want tells whether the surrounding code uses the value. It is handed down to the arms of a
// conditional and the right side of a comma, while operands are generated with true because the
// operator consumes them.
void CKvoESCompiler::GenExpr(sKvoESExpr* e, bool want)
{
    DepthGuard guard(m_genDepth, this);
    switch (e->kind) {
    case eESExprConstant:
        if (want)
            m_code->EmitPushValue(e->value);
        return;
    case eESExprReference:
        GenReference(e);
        break;
    case eESExprUnary:
        GenExpr(e->a, true);
        m_code->EmitPushWord(e->op);
        m_code->EmitOp(eESOperator);
        break;
    case eESExprBinary:
        // Left before right keeps the script's order of evaluation and puts the right operand on
        // top, where OperatorCall pops it first.
        GenExpr(e->a, true);
        GenExpr(e->b, true);
        m_code->EmitPushWord(e->op);
        m_code->EmitOp(eESOperator);
        break;
    case eESExprLogical: {
        // The right side runs only when the left one does not decide.
        GenExpr(e->a, true);
        // The conditional jump consumes a value, so it gets a copy and the original stays as the
        // result when the left side decides. In 0 && f() the jump is taken, f does not run and the
        // result is 0, not a boolean. In 5 && f() the 5 is popped and the value of f() takes its
        // place.
        m_code->EmitOp(eESDupValue);
        std::uint32_t j = m_code->EmitJump(e->op == eESOpLogAnd ? eESJumpIfFalse : eESJumpIfTrue);
        m_code->EmitOp(eESPopValue);
        GenExpr(e->b, true);
        m_code->PatchJump(j, m_code->GetCodeLength());
        break;
    }
    case eESExprConditional: {
        GenExpr(e->a, true);
        std::uint32_t jf = m_code->EmitJump(eESJumpIfFalse);
        // Both arms get the same want, so the stack is equally high where they meet. They have
        // then dealt with an unwanted value themselves, which is why this case returns instead of
        // going on to the pop after the switch.
        GenExpr(e->b, want);
        std::uint32_t jend = m_code->EmitJump(eESJump);
        m_code->PatchJump(jf, m_code->GetCodeLength());
        GenExpr(e->c, want);
        m_code->PatchJump(jend, m_code->GetCodeLength());
        return;
    }
    case eESExprComma:
        GenExpr(e->a, false);
        GenExpr(e->b, want);
        return;
    case eESExprAssign:
        GenAssign(e, want);
        return;
    case eESExprCall:
        GenCall(e, want);
        return;
    case eESExprObjectLiteral:
    case eESExprArrayLiteral: {
        const bool isArray = e->kind == eESExprArrayLiteral;
        m_code->EmitPushWord(e->ctorWord);
        m_code->EmitNew(0);
        for (std::size_t i = 0; e->list && i < e->list->size(); ++i) {
            // Each element is stored through a copy of the new object. Put takes object, key and
            // value and leaves one value, which is popped, so the original is on top again for the
            // next element and is the result in the end.
            m_code->EmitOp(eESDupValue);
            if (isArray)
                m_code->EmitPushValue(sKvoESValue::Number(static_cast<double>(i)));
            else
                m_code->EmitPushWord(m_code->AddName((*e->keys)[i]));
            GenExpr((*e->list)[i], true);
            m_code->EmitOp(isArray ? eESPutArrayProperty : eESPutProperty);
            m_code->EmitOp(eESPopValue);
        }
        break;
    }
    case eESExprTypeof:
        if (e->a->kind == eESExprReference && e->a->form == eESRefIdentifier &&
            Resolve(e->a->name).form == eESRefFunction) {
            if (want)
                m_code->EmitPushValue(Keep(KvoESNewString(m_context, "function")));
            break;
        }
        GenExpr(e->a, true);
        m_code->EmitOp(eESTypeof);
        break;
    case eESExprVoid:
        // The operand still runs for its effects, and just its value is dropped.
        GenExpr(e->a, false);
        if (want)
            m_code->EmitPushValue(sKvoESValue::Undefined());
        return;
    default:
        Error("Unknown identifier expression");
    }
    if (!want)
        m_code->EmitOp(eESPopValue);
}

// The forms of assignment share one pattern: push the place, produce the new value on top of it,
// store. An op of 0 is plain assignment, which does not read the old value. For x += 2 with x in
// global slot 3 the code pushes slot 3, pushes slot 3 again, loads, pushes 2, applies the operator
// and stores.
void CKvoESCompiler::GenAssign(sKvoESExpr* e, bool want)
{
    sKvoESExpr* t = e->a;
    const std::uint32_t op = e->op;
    const bool incdec = op == eESOpPreInc || op == eESOpPostInc || op == eESOpPreDec || op == eESOpPostDec;
    const bool postfix = op == eESOpPostInc || op == eESOpPostDec;
    const bool increment = op == eESOpPreInc || op == eESOpPostInc;
    const std::uint32_t step = increment ? eESOpIncrement : eESOpDecrement;
    const std::uint32_t undo = increment ? eESOpDecrement : eESOpIncrement;
    const bool compound = op != 0;

    auto genValue = [&](const std::function<void()>& loadOld) {
        if (incdec) {
            loadOld();
            m_code->EmitPushWord(step);
            m_code->EmitOp(eESOperator);
        } else if (compound) {
            // The old value is read before the right side runs. If x is 1 and f sets x to 10 and
            // answers 2, x += f() stores 3.
            loadOld();
            GenExpr(e->b, true);
            // The evaluator gets the assigning code itself, such as eESOpAddAssign, without
            // translation to eESOpAdd.
            m_code->EmitPushWord(op);
            m_code->EmitOp(eESOperator);
        } else {
            GenExpr(e->b, true);
        }
    };
    // A postfix form yields the value before the step, worked back from the new one: with i at 5,
    // i++ stores 6 and then decrements the 6 on the stack to 5. Nothing is emitted when the result
    // is not wanted.
    auto undoPostfix = [&] {
        if (want && postfix) {
            m_code->EmitPushWord(undo);
            m_code->EmitOp(eESOperator);
        }
    };
    // An operand that must be read twice is kept in a hidden local unless
    // reading it again has no effect.
    auto holder = [&](sKvoESExpr* x) -> std::function<void()> {
        // Plain assignment uses the operand once, so it can be generated where it is needed. The
        // closures copy x or the slot because they are called after holder has returned.
        if (!compound || IsSimple(x))
            return [this, x] { GenExpr(x, true); };
        // The operand is computed here, once. In f().n += 1 the call runs a single time and the
        // slot is then loaded twice, for the read and for the write.
        std::uint32_t slot = m_genFunction->AddHiddenLocal();
        m_code->EmitPushWord(slot);
        GenExpr(x, true);
        m_code->EmitOp(eESStoreLocal);
        return [this, slot] {
            m_code->EmitPushWord(slot);
            m_code->EmitOp(eESLoadLocal);
        };
    };

    // A hidden local brings its slot along and bypasses Resolve. Property and index targets set
    // just the form, since their object and key are generated from the tree further down.
    Resolved r{};
    if (t->form == eESRefIdentifier)
        r = Resolve(t->name);
    else if (t->form == eESRefVariable)
        r = {eESRefVariable, true, t->ctorWord, nullptr};
    else if (t->form == eESRefProperty || t->form == eESRefIndex)
        r.form = t->form;
    else
        Error("Attempt to use constant on left-hand side of assignment");

    if (r.form == eESRefFunction)
        Error("Attempt to use constant on left-hand side of assignment");

    if (r.form == eESRefVariable) {
        const eKvoESOpcode load = r.local ? eESLoadLocal : eESLoadGlobal;
        const eKvoESOpcode store = r.local ? eESStoreLocal : eESStoreGlobal;
        m_code->EmitPushWord(r.slot);
        genValue([&] {
            m_code->EmitPushWord(r.slot);
            m_code->EmitOp(load);
        });
        m_code->EmitOp(store);
        // The store instructions for variables leave nothing behind, so a wanted result is loaded
        // again from the slot. The Put instructions below do leave the value, and there an
        // unwanted one must be popped.
        if (want) {
            m_code->EmitPushWord(r.slot);
            m_code->EmitOp(load);
            undoPostfix();
        }
        return;
    }

    std::function<void()> object;
    std::uint32_t name = 0;
    // r.form is eESRefProperty here too, so t->form has to tell this case from a written
    // object.name.
    if (t->form == eESRefIdentifier) { // a Script member: a property of this
        object = [this] {
            m_code->EmitPushWord(0);
            m_code->EmitOp(eESLoadLocal);
        };
        name = m_code->AddName(t->name);
    } else {
        object = holder(t->a);
        if (t->form == eESRefProperty)
            name = m_code->AddName(t->name);
    }
    if (r.form == eESRefIndex) {
        // The object has been held first, so f()[g()] += 1 calls f and then g, once each, and
        // loads both results twice.
        std::function<void()> index = holder(t->b);
        object();
        index();
        genValue([&] {
            object();
            index();
            m_code->EmitOp(eESGetArrayProperty);
        });
        m_code->EmitOp(eESPutArrayProperty);
    } else {
        object();
        m_code->EmitPushWord(name);
        genValue([&] {
            object();
            m_code->EmitPushWord(name);
            m_code->EmitOp(eESGetProperty);
        });
        m_code->EmitOp(eESPutProperty);
    }
    if (want)
        undoPostfix();
    else
        m_code->EmitOp(eESPopValue);
}

// Arguments are pushed from left to right. Method calls and constructions ask for the limit, while
// calls of script functions pass false.
void CKvoESCompiler::GenArguments(KvoESExprList* args, bool limited)
{
    if (!args)
        return;
    if (limited && args->size() > static_cast<std::size_t>(kKvoESMaxArguments))
        Error("Too many arguments (at most 32)");
    for (sKvoESExpr* a : *args)
        GenExpr(a, true);
}

// The kind of call is fixed at compile time by what the name means at this point. n counts the
// written arguments, without the this that a script function also receives.
void CKvoESCompiler::GenCall(sKvoESExpr* e, bool want)
{
    const auto n = static_cast<std::uint32_t>(e->list ? e->list->size() : 0);
    sKvoESExpr* callee = e->a;
    if (e->form == eESCallNew) {
        m_code->EmitPushWord(e->ctorWord);
        GenArguments(e->list, true);
        m_code->EmitNew(n);
    } else if (callee->form == eESRefIdentifier) {
        const char* name = callee->name;
        if (m_genFunction->FindLocal(name) >= 0)
            Error("Attempt to use non-object for method call");
        CKvoESSymbol* s = m_globalScope->Lookup(name);
        if (s && s->GetKind() == eESSymConstructor)
            Error("Unknown identifier expression");
        if (s && s->GetKind() == eESSymVariable) {
            if (static_cast<CKvoESVariableSymbol*>(s)->GetStorage() != eESScriptMember)
                Error("Attempt to use non-object for method call");
            if (m_genFunction == m_top)
                Error("attempt to refer to Script member outside of function");
            // An event or field of the Script node: a method call on this.
            m_code->EmitPushWord(0);
            m_code->EmitOp(eESLoadLocal);
            m_code->EmitPushWord(m_code->AddName(name));
            GenArguments(e->list, true);
            m_code->EmitCallMethod(n);
        } else if (!s && IsGlobalFunction(name)) {
            // isNaN, parseInt ...: methods of the hidden object of the
            // global functions, unless a function of that name is declared before the
            // call.
            m_code->EmitPushValue(m_globalFunctions);
            m_code->EmitPushWord(m_code->AddName(name));
            GenArguments(e->list, true);
            m_code->EmitCallMethod(n);
        } else {
            // Constructors and variables were dealt with above, so a symbol that gets here is
            // taken for a function. An unknown name is declared as one, which lets a call come
            // before the definition.
            auto* f = s ? static_cast<CKvoESFunctionSymbol*>(s) : m_globalScope->DeclareFunction(name);
            // The reserve words belong below the arguments and are therefore pushed first. The
            // caller's this follows as the first argument and becomes the callee's local 0, so
            // f(a, b) is emitted with a count of 3.
            m_code->EmitFrameReserve();
            m_code->EmitPushWord(0);
            m_code->EmitOp(eESLoadLocal);
            GenArguments(e->list, false);
            std::uint32_t target = m_code->EmitCall(f->GetAddress(), n + 1);
            // Address 0 stands for a function whose place in the code is not known yet. The
            // position of the target word is noted under the name so that the address can be
            // filled in later.
            if (!f->GetAddress())
                m_globalScope->AddPendingCall(name, target);
        }
    } else {
        // The object is evaluated before the arguments: in a().m(b()) the call of a runs first.
        GenExpr(callee->a, true);
        m_code->EmitPushWord(m_code->AddName(callee->name));
        GenArguments(e->list, true);
        m_code->EmitCallMethod(n);
    }
    if (!want)
        m_code->EmitOp(eESPopValue);
}

// ---- statements ---------------------------------------------------------------

void CKvoESCompiler::PushLoop(bool isSwitch, std::int64_t continueTarget)
{
    // A continueTarget of -1 means that the place is not known yet. The field is signed and wider
    // than a code address, so the two cannot be confused.
    m_loops.push_back({isSwitch, continueTarget, {}, {}});
}

void CKvoESCompiler::PopLoop(std::uint32_t breakTarget)
{
    // The end was unknown when the breaks were emitted, so their distances are filled in now.
    // Removing the entry makes a later break find the enclosing loop again.
    for (std::uint32_t j : m_loops.back().breaks)
        m_code->PatchJump(j, breakTarget);
    m_loops.pop_back();
}

CKvoESCompiler::Loop* CKvoESCompiler::InnermostLoop(bool forContinue)
{
    // A break stops at a loop or a switch, but a continue passes over switches: inside a switch in
    // a while it goes on with the while. The answer is nullptr when nothing fits, which the
    // callers test.
    for (auto it = m_loops.rbegin(); it != m_loops.rend(); ++it)
        if (!forContinue || !it->isSwitch)
            return &*it;
    return nullptr;
}

void CKvoESCompiler::PatchContinues(Loop& loop, std::uint32_t target)
{
    // Serves loops whose continue point lies behind the body, so the jumps had to wait for it. It
    // must run before PopLoop removes the entry.
    loop.continueTarget = target;
    for (std::uint32_t j : loop.continues)
        m_code->PatchJump(j, target);
    loop.continues.clear();
}

void CKvoESCompiler::GenStatement(sKvoESStmt* s)
{
    // Optional parts, such as the declaration of a for, may be null and give no code.
    if (!s)
        return;
    DepthGuard guard(m_genDepth, this);
    switch (s->kind) {
    case eESStmtEmpty:
        break;
    case eESStmtExpression:
        GenExpr(s->e1, false);
        break;
    case eESStmtDeclaration:
        // Without e2 nothing is emitted, so a declaration passed again in a loop does not reset
        // its variable.
        if (s->e2)
            GenExpr(s->e2, false);
        break;
    case eESStmtVar:
    case eESStmtBlock:
        for (sKvoESStmt* x : *s->list)
            GenStatement(x);
        break;
    case eESStmtIf: {
        GenExpr(s->e1, true);
        std::uint32_t jf = m_code->EmitJump(eESJumpIfFalse);
        GenStatement(s->s1);
        // An empty else is treated like a missing one, which saves the jump over it.
        if (s->s2 && s->s2->kind != eESStmtEmpty) {
            std::uint32_t jend = m_code->EmitJump(eESJump);
            m_code->PatchJump(jf, m_code->GetCodeLength());
            GenStatement(s->s2);
            m_code->PatchJump(jend, m_code->GetCodeLength());
        } else {
            m_code->PatchJump(jf, m_code->GetCodeLength());
        }
        break;
    }
    case eESStmtWhile: {
        std::uint32_t top = m_code->GetCodeLength();
        GenExpr(s->e1, true);
        std::uint32_t jf = m_code->EmitJump(eESJumpIfFalse);
        // The condition's address is known already, so a continue in the body can jump straight
        // back to it.
        PushLoop(false, top);
        GenStatement(s->s1);
        // The distance counts from the word after the operand: with top at 10 and the operand at
        // 30 it is 10 - 31 = -21.
        m_code->EmitJumpTo(eESJump, top);
        m_code->PatchJump(jf, m_code->GetCodeLength());
        PopLoop(m_code->GetCodeLength());
        break;
    }
    case eESStmtDoWhile: {
        std::uint32_t top = m_code->GetCodeLength();
        PushLoop(false, -1);
        GenStatement(s->s1);
        // A continue lands on the condition, not on the top of the body, so the condition is still
        // tested.
        PatchContinues(m_loops.back(), m_code->GetCodeLength());
        GenExpr(s->e1, true);
        m_code->EmitJumpTo(eESJumpIfTrue, top);
        PopLoop(m_code->GetCodeLength());
        break;
    }
    case eESStmtFor: {
        GenStatement(s->s2);
        if (s->e1)
            GenExpr(s->e1, false);
        std::uint32_t top = m_code->GetCodeLength();
        // Stays unused without a condition, when no exit jump is emitted and the loop is left from
        // within its body.
        std::uint32_t jf = 0;
        if (s->e2) {
            GenExpr(s->e2, true);
            jf = m_code->EmitJump(eESJumpIfFalse);
        }
        PushLoop(false, -1);
        GenStatement(s->s1);
        // A continue goes to the step expression. Jumping to top instead would skip the i++ and
        // could repeat the same pass for ever.
        PatchContinues(m_loops.back(), m_code->GetCodeLength());
        if (s->e3)
            GenExpr(s->e3, false);
        m_code->EmitJumpTo(eESJump, top);
        if (s->e2)
            m_code->PatchJump(jf, m_code->GetCodeLength());
        PopLoop(m_code->GetCodeLength());
        break;
    }
    case eESStmtForIn:
        GenForIn(s);
        break;
    case eESStmtBreak:
        if (Loop* l = InnermostLoop(false))
            l->breaks.push_back(m_code->EmitJump(eESJump));
        break;
    case eESStmtContinue:
        if (Loop* l = InnermostLoop(true)) {
            if (l->continueTarget >= 0)
                m_code->EmitJumpTo(eESJump, static_cast<std::uint32_t>(l->continueTarget));
            else
                l->continues.push_back(m_code->EmitJump(eESJump));
        }
        break;
    case eESStmtReturn:
        // Return is given a value either way: a bare return answers the number 0, not undefined.
        if (s->e1)
            GenExpr(s->e1, true);
        else
            m_code->EmitPushValue(sKvoESValue::Number(0));
        m_code->EmitOp(eESReturn);
        break;
    case eESStmtSwitch:
        GenSwitch(s);
        break;
    default:
        break;
    }
}

void CKvoESCompiler::GenSwitch(sKvoESStmt* s)
{
    // The selector is computed once and kept in a hidden local instead of on the stack, so a jump
    // out of a body has no leftover value to remove. Each switch takes its own slot, so nested
    // ones do not disturb each other.
    std::uint32_t selector = m_genFunction->AddHiddenLocal();
    m_code->EmitPushWord(selector);
    GenExpr(s->e1, true);
    m_code->EmitOp(eESStoreLocal);
    // Without clauses the selector has still been evaluated for its effects.
    if (!s->list)
        return;
    // Every case is tested in order; the default runs only when none matches.
    std::vector<std::uint32_t> tests(s->list->size(), 0);
    int defaultClause = -1;
    for (std::size_t i = 0; i < s->list->size(); ++i) {
        sKvoESStmt* c = (*s->list)[i];
        if (c->isDefault) {
            defaultClause = static_cast<int>(i);
            continue;
        }
        m_code->EmitPushWord(selector);
        m_code->EmitOp(eESLoadLocal);
        GenExpr(c->e1, true);
        // Cases are compared with the == of the operator table.
        m_code->EmitPushWord(eESOpEq);
        m_code->EmitOp(eESOperator);
        tests[i] = m_code->EmitJump(eESJumpIfTrue);
    }
    // Reached when no test matched. The tests all come before the first body, so a default in the
    // middle does not cut off later cases: with the clauses 1, default, 2, the value 2 enters the
    // last one, while 9 enters the default and falls through into the body of 2 unless a break
    // stops it.
    std::uint32_t otherwise = m_code->EmitJump(eESJump);
    PushLoop(true, -1);
    for (std::size_t i = 0; i < s->list->size(); ++i) {
        sKvoESStmt* c = (*s->list)[i];
        std::uint32_t start = m_code->GetCodeLength();
        if (static_cast<int>(i) == defaultClause)
            m_code->PatchJump(otherwise, start);
        else
            m_code->PatchJump(tests[i], start);
        if (c->list)
            for (sKvoESStmt* x : *c->list)
                GenStatement(x); // bodies fall through into the next one
    }
    std::uint32_t end = m_code->GetCodeLength();
    if (defaultClause < 0)
        m_code->PatchJump(otherwise, end);
    PopLoop(end);
}

void CKvoESCompiler::GenForIn(sKvoESStmt* s)
{
    GenStatement(s->s2);
    std::uint32_t names = m_genFunction->AddHiddenLocal();
    std::uint32_t counter = m_genFunction->AddHiddenLocal();
    m_code->EmitPushWord(names);
    GenExpr(s->e2, true);
    // The names are listed once, before the first pass, so properties the body adds do not join
    // the round. List and counter live in hidden locals, out of the way of the script's own
    // variables.
    m_code->EmitOp(eESEnumerate);
    m_code->EmitOp(eESStoreLocal);
    m_code->EmitPushWord(counter);
    m_code->EmitPushValue(sKvoESValue::Number(0));
    m_code->EmitOp(eESStoreLocal);

    std::uint32_t top = m_code->GetCodeLength();
    // The counter is pushed first and so is the left operand of counter < length. An empty list
    // fails the test at once and the body does not run.
    m_code->EmitPushWord(counter);
    m_code->EmitOp(eESLoadLocal);
    m_code->EmitPushWord(names);
    m_code->EmitOp(eESLoadLocal);
    m_code->EmitPushWord(m_code->AddName("length"));
    m_code->EmitOp(eESGetProperty);
    m_code->EmitPushWord(eESOpLt);
    m_code->EmitOp(eESOperator);
    std::uint32_t jf = m_code->EmitJump(eESJumpIfFalse);

    // The loop variable receives the name at the counter's position through an ordinary
    // assignment, so a property can serve as the target as well as a variable.
    GenAssign(Assign(s->e1, 0, Index(LocalSlot(names), LocalSlot(counter))), false);
    PushLoop(false, -1);
    GenStatement(s->s1);
    // A continue must arrive at the increment below. Going straight to top would hand out the same
    // name without end.
    PatchContinues(m_loops.back(), m_code->GetCodeLength());
    GenAssign(Assign(LocalSlot(counter), eESOpAddAssign, NumberConstant(1)), false);
    m_code->EmitJumpTo(eESJump, top);
    m_code->PatchJump(jf, m_code->GetCodeLength());
    PopLoop(m_code->GetCodeLength());
}
