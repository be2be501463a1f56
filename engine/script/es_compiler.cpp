// The compiler's side of the parser: token delivery, the tree-building
// operations with name checks and constant folding, functions and the
// set-up of the global scope.
#include "engine/script/es_compiler.h"

#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "engine/core/kvo_error.h"
#include "engine/script/es_code.h"
#include "engine/script/es_context.h"
#include "engine/script/es_global_scope.h"
#include "engine/script/es_host.h"
#include "engine/script/es_lexer.h"
#include "engine/script/es_object.h"
#include "engine/script/es_string.h"

namespace {
// The constructors of the global scope, in the order they are entered.
constexpr const char* kFieldConstructors[] = {
    "SFColor",  "SFImage", "SFNode",  "SFRotation", "SFTime",  "SFVec2f",    "SFVec3f",
    "MFColor",  "MFDouble", "MFFloat", "MFImage",   "MFInt32", "MFNode",     "MFRotation",
    "MFString", "MFTime",  "MFVec2f", "MFVec3f"};

// Only an argument that already is a string is cloned. Anything else, or no argument, gives an
// empty string, as nothing is converted to text here.
CKvoESObject* NewString(CKvoESContext* context, int argc, sKvoESValue* argv)
{
    if (argc > 0 && argv[0].type == eESString && argv[0].payload.string)
        return argv[0].payload.string->Clone();
    return new CKvoESString(context, "");
}

// The arguments are ignored, so any that a script passes to the Object constructor have no effect.
CKvoESObject* NewObject(CKvoESContext* context, int, sKvoESValue*) { return KvoESNewUserObject(context); }

// ---- the global functions -------------------------------------------------------

double ParseInt(std::string_view t, int radix)
{
    std::size_t i = 0;
    // strchr also finds the terminating zero of its list, so the extra test of t[i] keeps a zero
    // byte from counting as white space.
    while (i < t.size() && std::strchr(" \t\n\r\v\f", t[i]) && t[i])
        ++i;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-'))
        negative = t[i++] == '-';
    // The hex prefix is taken when the radix is 0 (not given) or 16. "0x1F" with radix 0 moves i
    // past "0x" and goes on in base 16, while with radix 10 it reads "0" and stops at the "x".
    if ((radix == 0 || radix == 16) && i + 1 < t.size() && t[i] == '0' && (t[i + 1] == 'x' || t[i + 1] == 'X')) {
        i += 2;
        radix = 16;
    }
    // A leading zero does not select octal: "010" without a radix gives 10.
    if (radix == 0)
        radix = 10;
    // This test comes after 0 has been replaced, so radix 0 never fails here, while 1 or 37 gives
    // NaN.
    if (radix < 2 || radix > 36)
        return std::nan("");
    // Adding up in a double lets a long run of digits lose precision instead of overflowing an
    // integer.
    double value = 0;
    std::size_t first = i;
    for (; i < t.size(); ++i) {
        char c = t[i];
        // Letters count from 10 in either case. 99 is above the highest radix, 36, so any other
        // character ends the number.
        int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'z' ? c - 'a' + 10 : c >= 'A' && c <= 'Z' ? c - 'A' + 10 : 99;
        if (d >= radix)
            break;
        // For "12px" in base 10 value becomes 1, then 12; "p" maps to 25, which is not below 10,
        // and ends the loop.
        value = value * radix + d;
    }
    // No digit was read after the sign and prefix, as in "", "abc" or a bare "0x", so the result
    // is NaN and not 0.
    if (i == first)
        return std::nan("");
    return negative ? -value : value;
}

double ParseFloat(std::string_view t)
{
    std::size_t i = 0;
    while (i < t.size() && t[i] && std::strchr(" \t\n\r\v\f", t[i]))
        ++i;
    t.remove_prefix(i);
    // The longest prefix that is a decimal literal (or a signed Infinity).
    std::size_t end = 0;
    // end is an index into t, which now starts at the first character that is not white space. It
    // only moves forward over text that belongs to the literal.
    if (end < t.size() && (t[end] == '+' || t[end] == '-'))
        ++end;
    // end is at most the length of t, so substr cannot throw here. Text after the word is ignored,
    // as it is after digits.
    if (t.substr(end, 8) == "Infinity")
        return KvoESParseNumber(t.substr(0, end + 8));
    // Digits on both sides of the point share this count, so ".5" and "5." are accepted, while "."
    // or a lone "-" has none and gives NaN.
    std::size_t digits = 0;
    while (end < t.size() && t[end] >= '0' && t[end] <= '9')
        ++end, ++digits;
    if (end < t.size() && t[end] == '.') {
        ++end;
        while (end < t.size() && t[end] >= '0' && t[end] <= '9')
            ++end, ++digits;
    }
    if (digits == 0)
        return std::nan("");
    // The exponent is taken only if at least one digit follows it. For "1e+" end stays after the
    // "1" and the result is 1; for "2e3x" it moves to the "x" and the result is 2000.
    if (end < t.size() && (t[end] == 'e' || t[end] == 'E')) {
        std::size_t e = end + 1;
        if (e < t.size() && (t[e] == '+' || t[e] == '-'))
            ++e;
        if (e < t.size() && t[e] >= '0' && t[e] <= '9') {
            while (e < t.size() && t[e] >= '0' && t[e] <= '9')
                ++e;
            end = e;
        }
    }
    std::string_view literal = t.substr(0, end);
    // A bare final point is cut, so "5." is passed on as "5". The digit check above means literal
    // is not empty, so back() is valid.
    if (literal.back() == '.')
        literal.remove_suffix(1);
    return KvoESParseNumber(literal);
}

// The text for a missing argument starts with "(", which is no digit, sign or white space, so
// parseInt() and parseFloat() called without arguments both give NaN.
std::string ArgumentText(int argc, sKvoESValue* argv) { return argc > 0 ? KvoESToText(argv[0]) : "(unknown)"; }
// A missing argument counts as NaN, so isNaN() is true and isFinite() is false.
double ArgumentNumber(int argc, sKvoESValue* argv) { return argc > 0 ? KvoESToNumber(argv[0]) : std::nan(""); }

sKvoESValue IsNaNFunction(CKvoESObject*, int argc, sKvoESValue* argv)
{
    return sKvoESValue::Boolean(std::isnan(ArgumentNumber(argc, argv)));
}
sKvoESValue IsFiniteFunction(CKvoESObject*, int argc, sKvoESValue* argv)
{
    return sKvoESValue::Boolean(std::isfinite(ArgumentNumber(argc, argv)));
}
sKvoESValue ParseIntFunction(CKvoESObject*, int argc, sKvoESValue* argv)
{
    // Radix 0 means "not given" to ParseInt, which then picks 16 or 10 from the text. A script
    // that passes 0 gets the same choice.
    int radix = argc > 1 ? KvoESToInt32(argv[1]) : 0;
    return sKvoESValue::Number(ParseInt(ArgumentText(argc, argv), radix));
}
sKvoESValue ParseFloatFunction(CKvoESObject*, int argc, sKvoESValue* argv)
{
    return sKvoESValue::Number(ParseFloat(ArgumentText(argc, argv)));
}

CKvoClassMember g_isNaN = KvoESMethodMember("isNaN", IsNaNFunction);
CKvoClassMember g_isFinite = KvoESMethodMember("isFinite", IsFiniteFunction);
CKvoClassMember g_parseInt = KvoESMethodMember("parseInt", ParseIntFunction);
CKvoClassMember g_parseFloat = KvoESMethodMember("parseFloat", ParseFloatFunction);
CKvoClassMember* g_globalFunctions[] = {&g_isNaN, &g_isFinite, &g_parseInt, &g_parseFloat};

// The functions a script calls by their bare names: methods of one hidden
// object that the compiler calls them on.
class CGlobalFunctions : public CKvoESBuiltinObject {
public:
    explicit CGlobalFunctions(CKvoESContext* context) : CKvoESBuiltinObject(context, nullptr, eESOtherObject) {}
    CKvoClass* GetClass() override { return &m_class; }
    static CKvoClass m_class;
};
// The 4 is the length of g_globalFunctions and has to change with it. A function added to that
// array is also what IsGlobalFunction looks up, so there is no second list of names to update.
constinit CKvoClass CGlobalFunctions::m_class("CKvoESGlobalFunctions", nullptr, g_globalFunctions, 4,
                                              &CKvoESBuiltinObject::m_class);

// Tokens after which a "{" opens an object literal rather than a block.
bool ExpectsExpression(int token)
{
    switch (token) {
    case kESTokAssign: case kESTokAndAssign: case kESTokXorAssign: case kESTokOrAssign:
    case kESTokShlAssign: case kESTokShrAssign: case kESTokUShrAssign: case kESTokDivAssign:
    case kESTokMinusAssign: case kESTokModAssign: case kESTokMulAssign: case kESTokPlusAssign:
    case kESTokLParen: case kESTokLBracket: case kESTokComma: case kESTokQuestion: case kESTokReturn:
    // The colon is listed for ? : and for object literal entries. NextToken records the colon of a
    // case label as a semicolon, so that one does not get here.
    case kESTokColon:
    case kESTokAnd: case kESTokXor: case kESTokOr: case kESTokShl: case kESTokShr: case kESTokUShr:
    case kESTokDiv: case kESTokEq: case kESTokGt: case kESTokGe: case kESTokIn: case kESTokLt:
    case kESTokLogAnd: case kESTokLogOr: case kESTokNot: case kESTokLe: case kESTokMinus: case kESTokMod:
    case kESTokMul: case kESTokNe: case kESTokBitNot: case kESTokPlus: case kESTokTypeof: case kESTokVoid:
    case kESTokDelete: case kESTokCase: case kESTokenStrictEq: case kESTokenStrictNe:
        return true;
    // A "{" after ")", after ";" or directly after another "{" ends up here and stays a block,
    // which is what if, for and function bodies need.
    default:
        return false;
    }
}

std::string Format(const char* kind, const char* text, int line)
{
    return std::string("ECMAScript compile ") + kind + ": [" + text + "] at line " + std::to_string(line);
}
} // namespace

// m_code is read through m_globalScope and not through the parameter. Members are initialised in
// the order the class declares them, so m_globalScope has to be declared before m_code. The
// globals are entered here, once per compiler, before any text is compiled.
CKvoESCompiler::CKvoESCompiler(iKvoESHost* owner, CKvoESContext* context, bool report)
    : m_owner(owner),
      m_report(report),
      m_context(context),
      m_globalScope(context->GetGlobalScope()),
      m_code(m_globalScope->GetCode())
{
    SetupGlobals();
}

CKvoESCompiler::~CKvoESCompiler()
{
    delete m_lexer;
    // The symbol of the top level is kept after Run has ended and is released only here.
    delete m_top;
}

void CKvoESCompiler::SetupGlobals()
{
    for (const char* name : {"Browser", "Math"}) {
        // A name without a factory is skipped, so a script then finds no such global.
        if (KvoESGlobalFactory make = CKvoESGlobalScope::FindGlobalObject(name)) {
            sKvoESValue v = sKvoESValue::Object(make(m_context));
            m_globalScope->DeclareGlobal(name, v);
            m_context->KeepValue(v);
        }
    }
    for (const char* name : kFieldConstructors)
        m_globalScope->DeclareConstructor(name, CKvoESGlobalScope::FindConstructor(name));
    m_globalScope->DeclareConstructor("String", NewString);
    m_globalScope->DeclareConstructor("Object", NewObject);
    m_globalScope->DeclareConstructor("Array", KvoESNewArray);
    m_globalScope->DeclareGlobal("NaN", sKvoESValue::Number(std::nan("")));
    // This object is not declared under a name in the global scope. The compiler alone holds it,
    // as the receiver for bare calls such as parseInt("7").
    m_globalFunctions = sKvoESValue::Object(new CGlobalFunctions(m_context));
    m_context->KeepValue(m_globalFunctions);
    // Both names are entered with the same constructor, so VrmlMatrix and Matrix4 make the same
    // kind of object.
    KvoESConstructor matrix = CKvoESGlobalScope::FindConstructor("Matrix4");
    m_globalScope->DeclareConstructor("VrmlMatrix", matrix);
    m_globalScope->DeclareConstructor("Matrix4", matrix);
}

// ---- running a compilation ---------------------------------------------------

int CKvoESCompiler::CompileText(const char* text, std::size_t length) { return Run(false, text, length); }

int CKvoESCompiler::CompileFile(const char* path) { return Run(true, path, 0); }

// Returns 0 on success and 1 on a compile error. source is a path when fromFile is set, and length
// is then passed as 0; otherwise it is the script text itself.
int CKvoESCompiler::Run(bool fromFile, const char* source, std::size_t length)
{
    try {
        m_lexer = new CKvoESLexer(source, length, this, fromFile);
        if (!m_lexer->IsOpen())
            throw CKvoError(std::string("Cannot open script file ") + (source ? source : ""));
        // The inner try turns a failed allocation during parsing into a CKvoError, so the handler
        // below reports it with a line number like any other compile error.
        try {
            BeginTopLevel();
            KvoESParse(this);
            EndTopLevel();
        } catch (const std::bad_alloc&) {
            throw CKvoError("Out of memory");
        }
    } catch (const CKvoError& e) {
        // The message has to be built before the lexer is deleted, because GetLine answers 0 once
        // m_lexer is null.
        std::string text = Format("error", e.GetText(), GetLine());
        // Reporting is optional, the result is not: without an owner or with reporting off, a
        // failed compilation still returns 1.
        if (m_report && m_owner) {
            m_owner->WriteToConsole(text.c_str());
            m_owner->SetStatusText("Zorv: ECMAScript error");
        }
        delete m_lexer;
        m_lexer = nullptr;
        return 1;
    }
    delete m_lexer;
    m_lexer = nullptr;
    return 0;
}

int CKvoESCompiler::GetLine() const { return m_lexer ? m_lexer->GetLineNumber() : 0; }

// Throws and so never returns, which is why callers go on after a failed check without a return of
// their own. Run catches the exception and ends the compilation.
void CKvoESCompiler::Error(const char* text) { throw CKvoError(text); }

void CKvoESCompiler::Warning(const char* text)
{
    // A warning does not stop the compilation or change the result of Run.
    if (m_report && m_owner)
        m_owner->WriteToConsole(Format("warning", text, GetLine()).c_str());
}

void CKvoESCompiler::BeginTopLevel()
{
    // Word 0 is End; word 1 the top level's parameter count; then its prologue.
    m_top = new CKvoESFunctionSymbol("(top level)");
    // "this" takes the first parameter place, which is why the count word emitted next is 1
    // although the top level has no written parameters.
    m_top->AddParameter("this");
    m_code->EmitWord(1);
    // The entry address is the word right after the parameter count, the same layout BeginFunction
    // uses.
    m_topAddress = m_code->GetCodeLength();
    m_code->EmitPushZeros(0);
    // The operand of the push follows its opcode. With the count in word 1 the entry is word 2,
    // and the operand to patch is word 3.
    m_topZeros = m_topAddress + 1;
    m_genFunction = m_top;
}

void CKvoESCompiler::EndTopLevel()
{
    // The number of locals is known only once everything has been generated, so the 0 emitted at
    // the start is replaced now. Parameters are part of the local count and are taken off: 6
    // locals of which 3 are parameters leave 3 places to fill with zeros.
    m_code->PatchWord(m_topZeros, static_cast<std::uint32_t>(m_top->GetLocalCount() - m_top->GetParameterCount()));
    // Code that runs off the end without a return statement returns the number 0.
    m_code->EmitPushValue(sKvoESValue::Number(0));
    m_code->EmitOp(eESReturn);
}

// ---- tokens -------------------------------------------------------------------

const char* CKvoESCompiler::Intern(const char* text)
{
    // The returned pointer is kept in tokens and tree nodes, so m_names must be a container whose
    // elements stay in place when it grows. Moving a short string would move its characters too.
    m_names.emplace_back(text ? text : "");
    return m_names.back().c_str();
}

void CKvoESCompiler::SetNameValue(const char* name) { m_tokenValue.name = Intern(name); }

void CKvoESCompiler::SetStringValue(const char* text)
{
    auto* s = new CKvoESString(m_context, text);
    // The token and the tree hold only a plain pointer to the string, so it is handed to the
    // context to keep.
    m_context->KeepValue(sKvoESValue::String(s));
    m_tokenValue.string = s;
}

int CKvoESCompiler::NextToken(uKvoESToken* value)
{
    int token = m_lexer->GetToken();
    switch (token) {
    case kESTokLBrace:
        // The choice depends on the token before the brace: after "=" or "(" it opens a literal,
        // after ")" a block.
        if (ExpectsExpression(m_lastToken))
            token = kESTokenObjectBrace;
        // The brace is pushed below with the token as changed here, so the colon handling can
        // later tell an object literal from a block.
        [[fallthrough]];
    case kESTokLParen:
    case kESTokLBracket:
        m_open.push_back({token, 0});
        break;
    case kESTokRBrace:
    case kESTokRParen:
    case kESTokRBracket:
        // A closing bracket pops the innermost level whatever its kind. With nothing open it is
        // ignored here and still passed on to the parser.
        if (!m_open.empty())
            m_open.pop_back();
        break;
    case kESTokQuestion:
        // Open questions are counted per bracket level, so a "?" inside parentheses is not matched
        // by a colon outside them. Outside all brackets m_topQuestions does the counting.
        ++(m_open.empty() ? m_topQuestions : m_open.back().pendingQuestions);
        break;
    default:
        break;
    }
    m_lastToken = token;
    if (token == kESTokColon) {
        // The colon of a ? : or of an object literal entry is followed by an
        // expression; a case label's colon by statements.
        int& pending = m_open.empty() ? m_topQuestions : m_open.back().pendingQuestions;
        // In "case a ? b : c : {" the first colon finds pending at 1, lowers it to 0 and stays a
        // colon. The second finds 0 in a plain block and is remembered as a semicolon, so the "{"
        // opens a block. The parser is still given a colon; only m_lastToken differs.
        if (pending > 0)
            --pending;
        else if (m_open.empty() || m_open.back().token != kESTokenObjectBrace)
            m_lastToken = kESTokSemicolon;
    }
    *value = m_tokenValue;
    return token;
}

// ---- tree nodes ---------------------------------------------------------------

sKvoESExpr* CKvoESCompiler::NewExpr(int kind)
{
    // The nodes belong to the compiler and are linked by plain pointers, so m_exprs must not move
    // its elements when it grows. The same holds for the statement and list pools below.
    m_exprs.emplace_back();
    sKvoESExpr* e = &m_exprs.back();
    e->kind = kind;
    // This is the line the lexer has reached, which for a long expression can lie after the line
    // where it began.
    e->line = GetLine();
    return e;
}

sKvoESStmt* CKvoESCompiler::NewStmt(int kind)
{
    m_stmts.emplace_back();
    sKvoESStmt* s = &m_stmts.back();
    s->kind = kind;
    s->line = GetLine();
    return s;
}

KvoESExprList* CKvoESCompiler::NewExprList()
{
    m_exprLists.emplace_back();
    return &m_exprLists.back();
}

KvoESStmtList* CKvoESCompiler::NewStmtList()
{
    m_stmtLists.emplace_back();
    return &m_stmtLists.back();
}

std::vector<const char*>* CKvoESCompiler::NewKeyList()
{
    m_keyLists.emplace_back();
    return &m_keyLists.back();
}

const char* CKvoESCompiler::StringName(CKvoESString* s) { return Intern(s ? s->GetText() : ""); }

// The number's text is a temporary that ends with this statement; Intern copies it first.
const char* CKvoESCompiler::NumberName(double d) { return Intern(KvoESNumberText(d).c_str()); }

sKvoESValue CKvoESCompiler::Keep(const sKvoESValue& v)
{
    m_context->KeepValue(v);
    return v;
}

sKvoESExpr* CKvoESCompiler::This()
{
    sKvoESExpr* e = NewExpr(eESExprReference);
    e->form = eESRefThis;
    return e;
}

sKvoESExpr* CKvoESCompiler::Identifier(const char* name)
{
    sKvoESExpr* e = NewExpr(eESExprReference);
    e->form = eESRefIdentifier;
    e->name = name;
    return e;
}

sKvoESExpr* CKvoESCompiler::LocalSlot(std::uint32_t slot)
{
    sKvoESExpr* e = NewExpr(eESExprReference);
    e->form = eESRefVariable;
    // For a variable reference ctorWord holds the slot number; for constructions the same field
    // holds the constructor's word.
    e->ctorWord = slot;
    return e;
}

sKvoESExpr* CKvoESCompiler::Constant(const sKvoESValue& v)
{
    sKvoESExpr* e = NewExpr(eESExprConstant);
    e->value = v;
    return e;
}

sKvoESExpr* CKvoESCompiler::NumberConstant(double d) { return Constant(sKvoESValue::Number(d)); }

sKvoESExpr* CKvoESCompiler::StringConstant(CKvoESString* s) { return Constant(sKvoESValue::String(s)); }

sKvoESExpr* CKvoESCompiler::BooleanConstant(bool b, bool literal)
{
    sKvoESExpr* e = Constant(sKvoESValue::Boolean(b));
    // Set only for a false that the caller marks as literal. While uses it to drop a loop, and a
    // condition that is merely folded to false does not carry the mark.
    e->literalFalse = literal && !b;
    return e;
}

sKvoESExpr* CKvoESCompiler::Property(sKvoESExpr* object, const char* name)
{
    sKvoESExpr* e = NewExpr(eESExprReference);
    e->form = eESRefProperty;
    e->a = object;
    e->name = name;
    return e;
}

sKvoESExpr* CKvoESCompiler::Index(sKvoESExpr* object, sKvoESExpr* index)
{
    if (!object)
        Error("Null Object Expression");
    sKvoESExpr* e = NewExpr(eESExprReference);
    e->form = eESRefIndex;
    e->a = object;
    e->b = index;
    return e;
}

sKvoESExpr* CKvoESCompiler::Unary(std::uint32_t op, sKvoESExpr* operand)
{
    if (IsConstant(operand)) {
        sKvoESValue r;
        KvoESUnaryOperation(op, operand->value, r);
        return Constant(r);
    }
    sKvoESExpr* e = NewExpr(eESExprUnary);
    e->op = op;
    e->a = operand;
    return e;
}

sKvoESExpr* CKvoESCompiler::Binary(std::uint32_t op, sKvoESExpr* left, sKvoESExpr* right)
{
    if (IsConstant(left) && IsConstant(right)) {
        sKvoESValue r;
        // Two constants are folded at once, so 2 * 3 becomes the constant 6. If the operation
        // reports that it has no result, the ordinary node is built instead.
        if (KvoESBinaryOperation(op, left->value, right->value, r))
            return Constant(Keep(r));
    }
    sKvoESExpr* e = NewExpr(eESExprBinary);
    e->op = op;
    e->a = left;
    e->b = right;
    return e;
}

sKvoESExpr* CKvoESCompiler::Logical(std::uint32_t op, sKvoESExpr* left, sKvoESExpr* right)
{
    if (IsConstant(left)) {
        bool t = KvoESToBoolean(left->value);
        // The result is one of the operands and not a boolean. 0 || 5 has t false, which equals
        // "is not &&", and gives the right side, 5; 0 && x gives the left side, 0, and x is
        // dropped.
        return (op == eESOpLogAnd) == t ? right : left;
    }
    sKvoESExpr* e = NewExpr(eESExprLogical);
    e->op = op;
    e->a = left;
    e->b = right;
    return e;
}

sKvoESExpr* CKvoESCompiler::Conditional(sKvoESExpr* condition, sKvoESExpr* a, sKvoESExpr* b)
{
    // Only the chosen branch enters the tree. The other one stays in the node pool unused, so no
    // code comes from it.
    if (IsConstant(condition))
        return KvoESToBoolean(condition->value) ? a : b;
    sKvoESExpr* e = NewExpr(eESExprConditional);
    e->a = condition;
    e->b = a;
    e->c = b;
    return e;
}

sKvoESExpr* CKvoESCompiler::Comma(sKvoESExpr* left, sKvoESExpr* right)
{
    // A constant on the left has no side effect, so it can be left out.
    if (IsConstant(left))
        return right;
    sKvoESExpr* e = NewExpr(eESExprComma);
    e->op = eESOpComma;
    e->a = left;
    e->b = right;
    return e;
}

sKvoESExpr* CKvoESCompiler::Assign(sKvoESExpr* target, std::uint32_t op, sKvoESExpr* value)
{
    // Identifiers, variables, properties and indexed elements can be assigned to; "this",
    // constants and computed results cannot.
    if (!target || target->kind != eESExprReference || target->form == eESRefThis)
        Error("Attempt to use constant on left-hand side of assignment");
    sKvoESExpr* e = NewExpr(eESExprAssign);
    e->op = op;
    e->a = target;
    e->b = value;
    return e;
}

sKvoESExpr* CKvoESCompiler::IncDec(std::uint32_t op, sKvoESExpr* target)
{
    if (IsConstant(target))
        Error("Attempt to auto-increment or auto-decrement constant");
    // A null value marks the node as an increment or decrement, with op telling which. Assign
    // rejects the remaining operands that are no valid target.
    return Assign(target, op, nullptr);
}

sKvoESExpr* CKvoESCompiler::Typeof(sKvoESExpr* operand)
{
    sKvoESExpr* e = NewExpr(eESExprTypeof);
    e->a = operand;
    return e;
}

sKvoESExpr* CKvoESCompiler::Void(sKvoESExpr* operand)
{
    sKvoESExpr* e = NewExpr(eESExprVoid);
    e->a = operand;
    return e;
}

sKvoESExpr* CKvoESCompiler::Delete(sKvoESExpr*)
{
    // Script objects have no operation that removes a property.
    Error("Not yet implemented: delete operator");
}

sKvoESExpr* CKvoESCompiler::Call(sKvoESExpr* callee, KvoESExprList* args)
{
    // Only a bare name or a named property can be called. An indexed callee such as a[0]() is
    // refused.
    if (!callee || callee->kind != eESExprReference ||
        (callee->form != eESRefIdentifier && callee->form != eESRefProperty))
        Error("Attempt to use non-object for method call");
    sKvoESExpr* e = NewExpr(eESExprCall);
    e->form = eESCallFunction;
    e->a = callee;
    e->list = args;
    return e;
}

std::uint32_t CKvoESCompiler::BeginConstruction(const char* name)
{
    CKvoESSymbol* s = m_globalScope->Lookup(name);
    // The kind is checked before the cast below, so a variable or function name after new is an
    // error and is never read as a constructor.
    if (!s || s->GetKind() != eESSymConstructor)
        Error("Unknown object type (operator new)");
    return static_cast<CKvoESConstructorSymbol*>(s)->GetWord();
}

sKvoESExpr* CKvoESCompiler::Construction(const char* name, std::uint32_t word, KvoESExprList* args)
{
    // A null list stands for no arguments. The 32 in the message is plain text and has to follow
    // kKvoESMaxArguments if that changes.
    if (args && args->size() > static_cast<std::size_t>(kKvoESMaxArguments))
        Error("Too many arguments (at most 32)");
    sKvoESExpr* e = NewExpr(eESExprCall);
    e->form = eESCallNew;
    e->name = name;
    e->ctorWord = word;
    e->list = args;
    return e;
}

sKvoESExpr* CKvoESCompiler::ObjectLiteral(std::vector<const char*>* keys, KvoESExprList* values)
{
    sKvoESExpr* e = NewExpr(eESExprObjectLiteral);
    e->keys = keys;
    e->list = values;
    // A literal is built through the same global constructor as new Object, so that name must have
    // been declared by SetupGlobals first.
    e->ctorWord = BeginConstruction("Object");
    return e;
}

sKvoESExpr* CKvoESCompiler::ArrayLiteral(KvoESExprList* values)
{
    sKvoESExpr* e = NewExpr(eESExprArrayLiteral);
    e->list = values;
    e->ctorWord = BeginConstruction("Array");
    return e;
}

bool CKvoESCompiler::IsGlobalFunction(const char* name) const
{
    return CGlobalFunctions::m_class.FindClassMember(name) != nullptr;
}

// ---- statements ---------------------------------------------------------------

sKvoESStmt* CKvoESCompiler::EmptyStatement() { return NewStmt(eESStmtEmpty); }

sKvoESStmt* CKvoESCompiler::ExpressionStatement(sKvoESExpr* e)
{
    sKvoESStmt* s = NewStmt(eESStmtExpression);
    s->e1 = e;
    return s;
}

sKvoESStmt* CKvoESCompiler::Declaration(const char* name, sKvoESExpr* initialiser)
{
    // A var inside a function makes a local of that function, wherever it stands.
    if (m_currentFunction)
        m_currentFunction->DeclareLocal(name);
    sKvoESStmt* s = NewStmt(eESStmtDeclaration);
    s->e1 = Identifier(name);
    // Operator 0 is plain assignment. The assignment shares the node in e1 as its target, and e2
    // is left unset when there is no initialiser.
    if (initialiser)
        s->e2 = Assign(s->e1, 0, initialiser);
    return s;
}

sKvoESStmt* CKvoESCompiler::VarStatement(sKvoESStmt* firstDeclaration)
{
    sKvoESStmt* s = NewStmt(eESStmtVar);
    s->list = NewStmtList();
    s->list->push_back(firstDeclaration);
    return s;
}

void CKvoESCompiler::AddDeclaration(sKvoESStmt* varStatement, sKvoESStmt* declaration)
{
    varStatement->list->push_back(declaration);
}

sKvoESStmt* CKvoESCompiler::Block(KvoESStmtList* statements)
{
    sKvoESStmt* s = NewStmt(eESStmtBlock);
    s->list = statements;
    return s;
}

sKvoESStmt* CKvoESCompiler::If(sKvoESExpr* condition, sKvoESStmt* then, sKvoESStmt* otherwise)
{
    sKvoESStmt* s = NewStmt(eESStmtIf);
    s->e1 = condition;
    s->s1 = then;
    s->s2 = otherwise;
    return s;
}

sKvoESStmt* CKvoESCompiler::While(sKvoESExpr* condition, sKvoESStmt* body)
{
    // Only a literal false removes the loop together with its body, and it does so with a warning.
    // Other constant conditions keep the loop.
    if (IsConstant(condition) && condition->literalFalse) {
        Warning("Unreachable code portion");
        return EmptyStatement();
    }
    // An assignment as the condition is legal, so the loop is still built after the warning.
    if (condition->kind == eESExprAssign)
        Warning("Possible error in WHILE Expression (e.g. a=b instead of a==b)");
    sKvoESStmt* s = NewStmt(eESStmtWhile);
    s->e1 = condition;
    s->s1 = body;
    return s;
}

sKvoESStmt* CKvoESCompiler::DoWhile(sKvoESStmt* body, sKvoESExpr* condition)
{
    sKvoESStmt* s = NewStmt(eESStmtDoWhile);
    s->e1 = condition;
    s->s1 = body;
    return s;
}

sKvoESStmt* CKvoESCompiler::For(sKvoESStmt* initVar, sKvoESExpr* init, sKvoESExpr* condition, sKvoESExpr* step,
                                sKvoESStmt* body)
{
    sKvoESStmt* s = NewStmt(eESStmtFor);
    // s2 carries the var statement of the loop head, while e1 carries an initial expression.
    s->s2 = initVar;
    s->e1 = init;
    s->e2 = condition;
    s->e3 = step;
    s->s1 = body;
    return s;
}

sKvoESStmt* CKvoESCompiler::ForIn(sKvoESExpr* target, sKvoESExpr* object, sKvoESStmt* body)
{
    // The loop variable is written on each pass, so it has to meet the same conditions as the
    // target of Assign.
    if (!target || target->kind != eESExprReference || target->form == eESRefThis)
        Error("Attempt to use constant on left-hand side of assignment");
    sKvoESStmt* s = NewStmt(eESStmtForIn);
    s->e1 = target;
    s->e2 = object;
    s->s1 = body;
    return s;
}

sKvoESStmt* CKvoESCompiler::ForVarIn(const char* name, sKvoESExpr* initialiser, sKvoESExpr* object,
                                     sKvoESStmt* body)
{
    sKvoESStmt* decl = Declaration(name, initialiser);
    sKvoESStmt* s = ForIn(decl->e1, object, body);
    // The initialiser of "for (var i = 0 in o)" is kept apart as its own statement in s2, because
    // e1 already holds the bare name as the loop's target.
    if (decl->e2)
        s->s2 = ExpressionStatement(decl->e2);
    return s;
}

sKvoESStmt* CKvoESCompiler::Break() { return NewStmt(eESStmtBreak); }

sKvoESStmt* CKvoESCompiler::Continue() { return NewStmt(eESStmtContinue); }

sKvoESStmt* CKvoESCompiler::Return(sKvoESExpr* e)
{
    sKvoESStmt* s = NewStmt(eESStmtReturn);
    s->e1 = e;
    return s;
}

sKvoESStmt* CKvoESCompiler::Switch(sKvoESExpr* selector, KvoESStmtList* clauses)
{
    sKvoESStmt* s = NewStmt(eESStmtSwitch);
    s->e1 = selector;
    s->list = clauses;
    return s;
}

sKvoESStmt* CKvoESCompiler::CaseClause(sKvoESExpr* value, bool isDefault, KvoESStmtList* statements)
{
    sKvoESStmt* s = NewStmt(eESStmtCase);
    s->e1 = value;
    s->isDefault = isDefault;
    s->list = statements;
    return s;
}

sKvoESStmt* CKvoESCompiler::NotImplemented(const char* what)
{
    // The script still compiles: the unsupported statement is replaced by one that does nothing.
    Warning((std::string("Not yet implemented: ") + what + " statement").c_str());
    return EmptyStatement();
}

// ---- functions ----------------------------------------------------------------

void CKvoESCompiler::BeginFunction(const char* name)
{
    CKvoESSymbol* s = m_globalScope->Lookup(name);
    CKvoESFunctionSymbol* f;
    if (s) {
        // A known function symbol is accepted here, since a call may have entered the name before
        // its definition.
        if (s->GetKind() != eESSymFunction)
            Error("Attempt to use variable or type name as function");
        f = static_cast<CKvoESFunctionSymbol*>(s);
        // An address or a parameter shows that a body was already begun, because this method gives
        // every function both. A symbol that has neither is only a name so far.
        if (f->GetAddress() || f->GetParameterCount())
            Error("Attempt to redefine function");
    } else {
        f = m_globalScope->DeclareFunction(name);
    }
    // The top-level code jumps over the body; the word before the entry holds
    // the parameter count, patched when the function ends.
    m_functionSkip = m_code->EmitJump(eESJump);
    m_functionParams = m_code->GetCodeLength();
    m_code->EmitWord(0);
    // The address is taken after the count word, so the word before a function's entry is its
    // parameter count.
    f->SetAddress(m_code->GetCodeLength());
    m_code->EmitPushZeros(0);
    m_functionZeros = f->GetAddress() + 1;
    f->AddParameter("this");
    // From here until EndFunction, Declaration adds its names to this function. The patch
    // positions are single members, so one function must be ended before the next is begun.
    m_currentFunction = f;
}

// Valid only between BeginFunction and EndFunction; outside them m_currentFunction is null.
void CKvoESCompiler::AddParameter(const char* name) { m_currentFunction->AddParameter(name); }

void CKvoESCompiler::EndFunction(sKvoESStmt* body)
{
    CKvoESFunctionSymbol* f = m_currentFunction;
    m_genFunction = f;
    // The body is generated only after it has been parsed whole, so a var near its end is already
    // a local when the first statement is generated.
    GenStatement(body);
    // Patched after the body is generated, so locals added during generation are counted too.
    m_code->PatchWord(m_functionZeros, static_cast<std::uint32_t>(f->GetLocalCount() - f->GetParameterCount()));
    m_code->EmitPushValue(sKvoESValue::Number(0));
    m_code->EmitOp(eESReturn);
    m_code->PatchWord(m_functionParams, static_cast<std::uint32_t>(f->GetParameterCount()));
    // The skipping jump lands just behind the function's last return, where the top-level code
    // continues.
    m_code->PatchJump(m_functionSkip, m_code->GetCodeLength());
    // Calls compiled before this definition had no address to use; they are filled in now that it
    // is known.
    m_globalScope->PatchPendingCalls(f->GetText(), f->GetAddress());
    m_currentFunction = nullptr;
    m_genFunction = m_top;
}

void CKvoESCompiler::CompileGlobalStatement(sKvoESStmt* statement)
{
    // Top-level statements are generated as they arrive, so their code lies between the function
    // bodies in source order. That is why each body needs the jump around it.
    m_genFunction = m_top;
    GenStatement(statement);
}
