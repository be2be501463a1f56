// The syntax tree that the parser builds through the compiler: statement
// and expression nodes, owned by the compiler for one compilation.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/script/es_value.h"

struct sKvoESExpr;
struct sKvoESStmt;
using KvoESExprList = std::vector<sKvoESExpr*>;
using KvoESStmtList = std::vector<sKvoESStmt*>;

enum eKvoESExprKind : std::int32_t {
    eESExprConstant = 0,
    eESExprReference = 1,
    eESExprUnary = 2,
    eESExprBinary = 3,
    eESExprAssign = 4,
    eESExprCall = 5,
    // Beyond the basic forms: a ? b : c, && and || (which evaluate their
    // right side only when needed), object and array literals, typeof, void.
    eESExprConditional = 6,
    eESExprLogical = 7,
    eESExprObjectLiteral = 8,
    eESExprArrayLiteral = 9,
    eESExprTypeof = 10,
    eESExprVoid = 11,
    eESExprComma = 12
};

// Reference forms. An identifier stays unresolved until its code is made,
// when every declaration of its function is known.
enum eKvoESRefForm : std::int32_t {
    eESRefVariable = 0,
    eESRefProperty = 1,
    eESRefIndex = 2,
    eESRefFunction = 3,
    eESRefIdentifier = 4,
    eESRefThis = 5
};

enum eKvoESCallForm : std::int32_t { eESCallFunction = 1, eESCallNew = 3 };

struct sKvoESExpr {
    std::int32_t kind = eESExprConstant;
    std::int32_t form = 0; // reference form or call form
    std::uint32_t op = 0;  // operator code; 0 for plain assignment
    std::int32_t line = 0;
    bool literalFalse = false; // the constant is the word false itself
    sKvoESValue value;         // constants
    const char* name = nullptr; // identifier, property name, constructor name
    std::uint32_t ctorWord = 0; // constructions
    sKvoESExpr* a = nullptr;    // object, operand, left, target, callee, condition
    sKvoESExpr* b = nullptr;    // index, right, value, then-value
    sKvoESExpr* c = nullptr;    // else-value
    KvoESExprList* list = nullptr;            // arguments, literal values
    std::vector<const char*>* keys = nullptr; // object literal names
};

enum eKvoESStmtKind : std::int32_t {
    eESStmtEmpty = 0,
    eESStmtExpression = 1,
    eESStmtDeclaration = 2,
    eESStmtVar = 3,
    eESStmtBlock = 4,
    eESStmtIf = 5,
    eESStmtFor = 6,
    eESStmtWhile = 7,
    eESStmtBreak = 8,
    eESStmtContinue = 9,
    eESStmtSwitch = 10,
    eESStmtCase = 11,
    eESStmtForIn = 12,
    eESStmtReturn = 13,
    eESStmtDoWhile = 14
};

struct sKvoESStmt {
    std::int32_t kind = eESStmtEmpty;
    std::int32_t line = 0;
    bool isDefault = false;
    sKvoESExpr* e1 = nullptr; // expression, condition, initial, selector, case value, declared name
    sKvoESExpr* e2 = nullptr; // condition (for), object (for ... in), initialiser assignment
    sKvoESExpr* e3 = nullptr; // step (for)
    sKvoESStmt* s1 = nullptr; // then, body, initial var statement (for)
    sKvoESStmt* s2 = nullptr; // else
    KvoESStmtList* list = nullptr; // block statements, declarations, case clauses, clause statements
};
