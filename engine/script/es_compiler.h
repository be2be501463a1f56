// The compiler of one script: it fills the global scope (Browser, Math, the
// constructors), drives the lexer and the parser, resolves names into
// locals, globals and Script members, folds constant expressions and emits
// the byte code of functions and top-level statements in one pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "engine/core/kvo_allocator.h"
#include "engine/script/es_tree.h"

class CKvoESCode;
class CKvoESContext;
class CKvoESFunctionSymbol;
class CKvoESGlobalScope;
class CKvoESLexer;
class CKvoESString;
class iKvoESHost;

// The value that a token or a grammar symbol carries.
union uKvoESToken {
    double number;
    const char* name;
    CKvoESString* string;
    sKvoESExpr* expr;
    sKvoESStmt* stmt;
    KvoESExprList* exprs;
    KvoESStmtList* stmts;
    std::vector<const char*>* keys;
    std::uint32_t op;
};

// Token codes beyond those of the operator and keyword table.
enum : int {
    kESTokenObjectBrace = 332, // a "{" where an expression is expected
    kESTokenStrictEq = 333,    // ===
    kESTokenStrictNe = 334,    // !==
    kESTokenDo = 335
};

// Operator codes of === and !==.
enum : std::uint32_t { kESOpStrictEq = 43, kESOpStrictNe = 44 };

class KVO_API CKvoESCompiler : public CKvoAllocated {
public:
    // Fills the context's global scope with Browser, Math and the constructors.
    CKvoESCompiler(iKvoESHost* owner, CKvoESContext* context, bool report);
    virtual ~CKvoESCompiler();

    CKvoESCompiler(const CKvoESCompiler&) = delete;
    CKvoESCompiler& operator=(const CKvoESCompiler&) = delete;

    // 0 on success, 1 on failure (reported to the owner's console).
    int CompileText(const char* text, std::size_t length);
    int CompileFile(const char* path);
    // The address of the top-level code (runs the statements outside functions).
    std::uint32_t GetTopLevelAddress() const { return m_topAddress; }

    // ---- what the lexer and the parser call ----
    int NextToken(uKvoESToken* value);
    void SetNumberValue(double d) { m_tokenValue.number = d; }
    void SetNameValue(const char* name);
    void SetStringValue(const char* text);
    CKvoESContext* GetContext() const { return m_context; }
    [[noreturn]] void Error(const char* text);
    void Warning(const char* text);
    int GetLine() const;

    // Expressions.
    sKvoESExpr* This();
    sKvoESExpr* Identifier(const char* name);
    sKvoESExpr* Constant(const sKvoESValue& v);
    sKvoESExpr* NumberConstant(double d);
    sKvoESExpr* StringConstant(CKvoESString* s);
    sKvoESExpr* BooleanConstant(bool b, bool literal);
    sKvoESExpr* Property(sKvoESExpr* object, const char* name);
    sKvoESExpr* Index(sKvoESExpr* object, sKvoESExpr* index);
    sKvoESExpr* Unary(std::uint32_t op, sKvoESExpr* operand);
    sKvoESExpr* Binary(std::uint32_t op, sKvoESExpr* left, sKvoESExpr* right);
    sKvoESExpr* Logical(std::uint32_t op, sKvoESExpr* left, sKvoESExpr* right);
    sKvoESExpr* Conditional(sKvoESExpr* condition, sKvoESExpr* a, sKvoESExpr* b);
    sKvoESExpr* Comma(sKvoESExpr* left, sKvoESExpr* right);
    sKvoESExpr* Assign(sKvoESExpr* target, std::uint32_t op, sKvoESExpr* value);
    // ++ and -- (operators 14, 15, 22, 23).
    sKvoESExpr* IncDec(std::uint32_t op, sKvoESExpr* target);
    sKvoESExpr* Typeof(sKvoESExpr* operand);
    sKvoESExpr* Void(sKvoESExpr* operand);
    sKvoESExpr* Delete(sKvoESExpr* operand);
    sKvoESExpr* Call(sKvoESExpr* callee, KvoESExprList* args);
    // Looks the constructor up (NewStart); the arguments follow.
    std::uint32_t BeginConstruction(const char* name);
    sKvoESExpr* Construction(const char* name, std::uint32_t word, KvoESExprList* args);
    sKvoESExpr* ObjectLiteral(std::vector<const char*>* keys, KvoESExprList* values);
    sKvoESExpr* ArrayLiteral(KvoESExprList* values);
    KvoESExprList* NewExprList();
    // Property names of object literals written as a string or a number.
    const char* StringName(CKvoESString* s);
    const char* NumberName(double d);
    std::vector<const char*>* NewKeyList();

    // Statements.
    sKvoESStmt* EmptyStatement();
    sKvoESStmt* ExpressionStatement(sKvoESExpr* e);
    sKvoESStmt* Declaration(const char* name, sKvoESExpr* initialiser);
    sKvoESStmt* VarStatement(sKvoESStmt* firstDeclaration);
    void AddDeclaration(sKvoESStmt* varStatement, sKvoESStmt* declaration);
    sKvoESStmt* Block(KvoESStmtList* statements);
    KvoESStmtList* NewStmtList();
    sKvoESStmt* If(sKvoESExpr* condition, sKvoESStmt* then, sKvoESStmt* otherwise);
    sKvoESStmt* While(sKvoESExpr* condition, sKvoESStmt* body);
    sKvoESStmt* DoWhile(sKvoESStmt* body, sKvoESExpr* condition);
    sKvoESStmt* For(sKvoESStmt* initVar, sKvoESExpr* init, sKvoESExpr* condition, sKvoESExpr* step,
                    sKvoESStmt* body);
    sKvoESStmt* ForIn(sKvoESExpr* target, sKvoESExpr* object, sKvoESStmt* body);
    sKvoESStmt* ForVarIn(const char* name, sKvoESExpr* initialiser, sKvoESExpr* object, sKvoESStmt* body);
    sKvoESStmt* Break();
    sKvoESStmt* Continue();
    sKvoESStmt* Return(sKvoESExpr* e);
    sKvoESStmt* Switch(sKvoESExpr* selector, KvoESStmtList* clauses);
    sKvoESStmt* CaseClause(sKvoESExpr* value, bool isDefault, KvoESStmtList* statements);
    sKvoESStmt* NotImplemented(const char* what);

    // Functions and top-level elements.
    void BeginFunction(const char* name);
    void AddParameter(const char* name);
    void EndFunction(sKvoESStmt* body);
    void CompileGlobalStatement(sKvoESStmt* statement);

private:
    struct Loop {
        bool isSwitch;
        std::int64_t continueTarget; // -1 while not known
        std::vector<std::uint32_t> breaks;
        std::vector<std::uint32_t> continues;
    };
    struct Resolved {
        int form;           // eESRefVariable (global or local), eESRefFunction, eESRefProperty (member)
        bool local = false;
        std::uint32_t slot = 0;
        CKvoESFunctionSymbol* function = nullptr;
    };

    int Run(bool fromFile, const char* source, std::size_t length);
    void SetupGlobals();
    void BeginTopLevel();
    void EndTopLevel();
    sKvoESExpr* NewExpr(int kind);
    sKvoESStmt* NewStmt(int kind);
    sKvoESExpr* LocalSlot(std::uint32_t slot);
    const char* Intern(const char* text);
    Resolved Resolve(const char* name);
    bool IsGlobalFunction(const char* name) const;
    bool IsConstant(const sKvoESExpr* e) const { return e && e->kind == eESExprConstant; }
    bool IsSimple(const sKvoESExpr* e);
    sKvoESValue Keep(const sKvoESValue& v);

    // Code generation.
    void GenStatement(sKvoESStmt* s);
    void GenExpr(sKvoESExpr* e, bool want);
    void GenReference(sKvoESExpr* e);
    void GenAssign(sKvoESExpr* e, bool want);
    void GenCall(sKvoESExpr* e, bool want);
    void GenArguments(KvoESExprList* args, bool limited);
    void GenSwitch(sKvoESStmt* s);
    void GenForIn(sKvoESStmt* s);
    void GenLoad(const Resolved& r, const char* name);
    void PushLoop(bool isSwitch, std::int64_t continueTarget);
    void PopLoop(std::uint32_t breakTarget);
    Loop* InnermostLoop(bool forContinue);
    void PatchContinues(Loop& loop, std::uint32_t target);

    iKvoESHost* m_owner;
    bool m_report;
    CKvoESContext* m_context;
    CKvoESGlobalScope* m_globalScope;
    CKvoESCode* m_code;
    CKvoESLexer* m_lexer = nullptr;
    uKvoESToken m_tokenValue{};

    CKvoESFunctionSymbol* m_top = nullptr;          // the top-level code's frame
    CKvoESFunctionSymbol* m_currentFunction = nullptr; // the function being parsed
    CKvoESFunctionSymbol* m_genFunction = nullptr;     // the frame code is made for
    std::uint32_t m_topAddress = 0;
    std::uint32_t m_topZeros = 0;
    // The object the global functions (isNaN, parseInt ...) are called on.
    sKvoESValue m_globalFunctions;
    std::uint32_t m_functionSkip = 0, m_functionParams = 0, m_functionZeros = 0;
    std::vector<Loop> m_loops;
    int m_genDepth = 0;

    // Brace disambiguation: the kinds of the open brackets, and the ?s
    // waiting for their : at each level.
    struct Open {
        int token;
        int pendingQuestions;
    };
    std::vector<Open> m_open;
    int m_topQuestions = 0;
    int m_lastToken = 0;

    std::deque<sKvoESExpr> m_exprs;
    std::deque<sKvoESStmt> m_stmts;
    std::deque<KvoESExprList> m_exprLists;
    std::deque<KvoESStmtList> m_stmtLists;
    std::deque<std::vector<const char*>> m_keyLists;
    std::deque<std::string> m_names;
};

// The parser (generated from the grammar): 0 when the whole text was read;
// errors are thrown.
int KvoESParse(CKvoESCompiler* compiler);
