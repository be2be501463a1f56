/* The script grammar: global statements and function declarations, parsed
   by an LALR(1) table whose reductions build the syntax tree through the
   compiler. Stacks start with room for 200 entries and may grow to 1024. */
%require "3.0"
%define api.pure full
%define api.prefix {kvoes}
%define api.value.type {union uKvoESToken}
%define parse.error simple
%parse-param {CKvoESCompiler* compiler}
%lex-param {CKvoESCompiler* compiler}

%code requires {
#include "engine/script/es_compiler.h"
}

%code {
#include <cstddef>
#include <cstdlib>
#include <vector>

#include "engine/core/kvo_error.h"
#include "engine/script/es_code.h"

// The parser's stacks live outside the C++ stack discipline: an error thrown
// by an action leaves the parser without freeing them, so every block is
// recorded and released by the parse driver.
namespace {
thread_local std::vector<void*>* t_stackBlocks = nullptr;
}
static void* KvoESParserAlloc(std::size_t size)
{
    void* p = std::malloc(size);
    if (p && t_stackBlocks)
        t_stackBlocks->push_back(p);
    return p;
}
static void KvoESParserFree(void* p)
{
    if (t_stackBlocks) {
        for (auto& b : *t_stackBlocks)
            if (b == p) {
                b = t_stackBlocks->back();
                t_stackBlocks->pop_back();
                break;
            }
    }
    std::free(p);
}
#define YYMALLOC KvoESParserAlloc
#define YYFREE KvoESParserFree
#define YYINITDEPTH 200
#define YYMAXDEPTH 1024
#define YYSTACK_USE_ALLOCA 0
// The driver's two messages in the system's own words.
static const char* KvoESParserText(const char* msgid)
{
    if (msgid[0] == 'm') // "memory exhausted": the stacks would pass 1024 entries
        return "parser stack overflow";
    return "parse error";
}
#define YY_(Msgid) KvoESParserText(Msgid)

static int kvoeslex(KVOESSTYPE* value, CKvoESCompiler* compiler) { return compiler->NextToken(value); }
static void kvoeserror(CKvoESCompiler* compiler, const char* message) { compiler->Error(message); }
}

%token ASSIGN 258 AND 259 AND_ASSIGN 260 XOR 261 XOR_ASSIGN 262 OR 263 OR_ASSIGN 264
%token SHL 265 SHL_ASSIGN 266 SHR 267 SHR_ASSIGN 268 USHR 269 USHR_ASSIGN 270
%token BREAK 271 CASE 272 RPAREN 273 RBRACKET 274 COLON 275 COMMA 276 CONTINUE 277 DEC 278
%token DEFAULT 279 DELETE 280 DIV 281 DIV_ASSIGN 282 DOT 283 ELSE 284 RBRACE 285 EQ 286
%token FALSE 287 FOR 288 FUNCTION 289 GT 290 GE 291 IF 292 INC 293 INFINITY 294 IN 295 LT 296
%token LOGAND 298 LOGOR 299 NOT 300 LE 301 MINUS 302 MINUS_ASSIGN 303 MOD 304 MOD_ASSIGN 305
%token MUL 306 MUL_ASSIGN 307 NEW 308 NE 309 NULLTOK 310 BITNOT 311 LPAREN 312 LBRACKET 313
%token PLUS 314 PLUS_ASSIGN 315 QUESTION 316 RETURN 317 SWITCH 318 SEMICOLON 319 LBRACE 320
%token THIS 321 TRUE 322 TYPEOF 323 UNDEFINED 324 VAR 325 VOID 326 WHILE 327 WITH 328
%token <name> IDENT 329
%token <number> NUMBER 330
%token <string> STRING 331
%token OBJBRACE 332 STRICTEQ 333 STRICTNE 334 DO 335

%type <stmt> Statement Block VarStatement VariableDeclarationList VariableDeclaration
%type <stmt> IfStatement ElseOpt IterationStatement SwitchStatement CaseClause
%type <stmts> StatementList CaseClauses
%type <expr> PrimaryExpression MemberExpression NewExpression CallExpression
%type <expr> LeftHandSideExpression PostfixExpression UnaryExpression MultiplicativeExpression
%type <expr> AdditiveExpression ShiftExpression RelationalExpression EqualityExpression
%type <expr> BitwiseAndExpression BitwiseXorExpression BitwiseOrExpression LogicalAndExpression
%type <expr> LogicalOrExpression ConditionalExpression AssignmentExpression Expression ExpressionOpt
%type <expr> InitializerOpt ObjectLiteral ArrayLiteral
%type <exprs> Arguments ArgumentList ElementList
%type <expr> PropertyList
%type <op> AssignmentOperator NewStart
%type <name> PropertyName

%precedence IF
%precedence ELSE

%start Program

%%

Program
    : %empty
    | SourceElements
    ;

SourceElements
    : SourceElement
    | SourceElements SourceElement
    ;

SourceElement
    : Statement { compiler->CompileGlobalStatement($1); }
    | FunctionDeclaration
    ;

FunctionDeclaration
    : FUNCTION IDENT { compiler->BeginFunction($2); } LPAREN FormalParametersOpt RPAREN Block
        { compiler->EndFunction($7); }
    ;

FormalParametersOpt
    : %empty
    | FormalParameterList
    ;

FormalParameterList
    : IDENT { compiler->AddParameter($1); }
    | FormalParameterList COMMA IDENT { compiler->AddParameter($3); }
    ;

Statement
    : Block
    | VarStatement
    | SEMICOLON { $$ = compiler->EmptyStatement(); }
    | Expression SEMICOLON { $$ = compiler->ExpressionStatement($1); }
    | IfStatement
    | IterationStatement
    | CONTINUE SEMICOLON { $$ = compiler->Continue(); }
    | BREAK SEMICOLON { $$ = compiler->Break(); }
    | RETURN Expression SEMICOLON { $$ = compiler->Return($2); }
    | RETURN SEMICOLON { $$ = compiler->Return(nullptr); }
    | SwitchStatement
    | WITH LPAREN Expression RPAREN Statement { $$ = compiler->NotImplemented("with"); }
    ;

StatementList
    : Statement { $$ = compiler->NewStmtList(); $$->push_back($1); }
    | StatementList Statement { $$ = $1; $$->push_back($2); }
    ;

Block
    : LBRACE StatementList RBRACE { $$ = compiler->Block($2); }
    | LBRACE RBRACE { $$ = compiler->EmptyStatement(); }
    ;

VarStatement
    : VAR VariableDeclarationList SEMICOLON { $$ = $2; }
    ;

VariableDeclarationList
    : VariableDeclaration { $$ = compiler->VarStatement($1); }
    | VariableDeclarationList COMMA VariableDeclaration { $$ = $1; compiler->AddDeclaration($1, $3); }
    ;

VariableDeclaration
    : IDENT InitializerOpt { $$ = compiler->Declaration($1, $2); }
    ;

InitializerOpt
    : %empty { $$ = nullptr; }
    | ASSIGN AssignmentExpression { $$ = $2; }
    ;

IfStatement
    : IF LPAREN Expression RPAREN Statement ElseOpt { $$ = compiler->If($3, $5, $6); }
    ;

ElseOpt
    : %empty %prec IF { $$ = compiler->EmptyStatement(); }
    | ELSE Statement { $$ = $2; }
    ;

IterationStatement
    : WHILE LPAREN Expression RPAREN Statement { $$ = compiler->While($3, $5); }
    | DO Statement WHILE LPAREN Expression RPAREN SEMICOLON { $$ = compiler->DoWhile($2, $5); }
    | FOR LPAREN ExpressionOpt SEMICOLON ExpressionOpt SEMICOLON ExpressionOpt RPAREN Statement
        { $$ = compiler->For(nullptr, $3, $5, $7, $9); }
    | FOR LPAREN VAR VariableDeclarationList SEMICOLON ExpressionOpt SEMICOLON ExpressionOpt RPAREN Statement
        { $$ = compiler->For($4, nullptr, $6, $8, $10); }
    | FOR LPAREN LeftHandSideExpression IN Expression RPAREN Statement
        { $$ = compiler->ForIn($3, $5, $7); }
    | FOR LPAREN VAR IDENT InitializerOpt IN Expression RPAREN Statement
        { $$ = compiler->ForVarIn($4, $5, $7, $9); }
    ;

SwitchStatement
    : SWITCH LPAREN Expression RPAREN LBRACE CaseClauses RBRACE { $$ = compiler->Switch($3, $6); }
    | SWITCH LPAREN Expression RPAREN LBRACE RBRACE { $$ = compiler->Switch($3, nullptr); }
    ;

CaseClauses
    : CaseClause { $$ = compiler->NewStmtList(); $$->push_back($1); }
    | CaseClauses CaseClause { $$ = $1; $$->push_back($2); }
    ;

CaseClause
    : CASE Expression COLON StatementList { $$ = compiler->CaseClause($2, false, $4); }
    | CASE Expression COLON { $$ = compiler->CaseClause($2, false, nullptr); }
    | DEFAULT COLON StatementList { $$ = compiler->CaseClause(nullptr, true, $3); }
    | DEFAULT COLON { $$ = compiler->CaseClause(nullptr, true, nullptr); }
    ;

PrimaryExpression
    : THIS { $$ = compiler->This(); }
    | IDENT { $$ = compiler->Identifier($1); }
    | NUMBER { $$ = compiler->NumberConstant($1); }
    | STRING { $$ = compiler->StringConstant($1); }
    | NULLTOK { $$ = compiler->Constant(sKvoESValue::Null()); }
    | UNDEFINED { $$ = compiler->Constant(sKvoESValue::Undefined()); }
    | INFINITY { $$ = compiler->NumberConstant(__builtin_huge_val()); }
    | TRUE { $$ = compiler->BooleanConstant(true, true); }
    | FALSE { $$ = compiler->BooleanConstant(false, true); }
    | LPAREN Expression RPAREN { $$ = $2; }
    | ObjectLiteral
    | ArrayLiteral
    ;

ObjectLiteral
    : OBJBRACE RBRACE { $$ = compiler->ObjectLiteral(compiler->NewKeyList(), compiler->NewExprList()); }
    | OBJBRACE PropertyList RBRACE { $$ = $2; }
    ;

PropertyList
    : PropertyName COLON AssignmentExpression
        {
            $$ = compiler->ObjectLiteral(compiler->NewKeyList(), compiler->NewExprList());
            $$->keys->push_back($1);
            $$->list->push_back($3);
        }
    | PropertyList COMMA PropertyName COLON AssignmentExpression
        { $$ = $1; $$->keys->push_back($3); $$->list->push_back($5); }
    ;

PropertyName
    : IDENT
    | STRING { $$ = compiler->StringName($1); }
    | NUMBER { $$ = compiler->NumberName($1); }
    ;

ArrayLiteral
    : LBRACKET RBRACKET { $$ = compiler->ArrayLiteral(compiler->NewExprList()); }
    | LBRACKET ElementList RBRACKET { $$ = compiler->ArrayLiteral($2); }
    ;

ElementList
    : AssignmentExpression { $$ = compiler->NewExprList(); $$->push_back($1); }
    | ElementList COMMA AssignmentExpression { $$ = $1; $$->push_back($3); }
    ;

MemberExpression
    : PrimaryExpression
    | MemberExpression LBRACKET Expression RBRACKET { $$ = compiler->Index($1, $3); }
    | MemberExpression DOT IDENT { $$ = compiler->Property($1, $3); }
    | NEW IDENT NewStart Arguments { $$ = compiler->Construction($2, $3, $4); }
    ;

NewStart
    : %empty { $$ = compiler->BeginConstruction($<name>0); }
    ;

NewExpression
    : MemberExpression
    ;

CallExpression
    : MemberExpression Arguments { $$ = compiler->Call($1, $2); }
    | CallExpression Arguments { $$ = compiler->Call($1, $2); }
    | CallExpression LBRACKET Expression RBRACKET { $$ = compiler->Index($1, $3); }
    | CallExpression DOT IDENT { $$ = compiler->Property($1, $3); }
    ;

Arguments
    : LPAREN RPAREN { $$ = compiler->NewExprList(); }
    | LPAREN ArgumentList RPAREN { $$ = $2; }
    ;

ArgumentList
    : AssignmentExpression { $$ = compiler->NewExprList(); $$->push_back($1); }
    | ArgumentList COMMA AssignmentExpression { $$ = $1; $$->push_back($3); }
    ;

LeftHandSideExpression
    : NewExpression
    | CallExpression
    ;

PostfixExpression
    : LeftHandSideExpression
    | LeftHandSideExpression INC { $$ = compiler->IncDec(eESOpPostInc, $1); }
    | LeftHandSideExpression DEC { $$ = compiler->IncDec(eESOpPostDec, $1); }
    ;

UnaryExpression
    : PostfixExpression
    | DELETE UnaryExpression { $$ = compiler->Delete($2); }
    | VOID UnaryExpression { $$ = compiler->Void($2); }
    | TYPEOF UnaryExpression { $$ = compiler->Typeof($2); }
    | INC UnaryExpression { $$ = compiler->IncDec(eESOpPreInc, $2); }
    | DEC UnaryExpression { $$ = compiler->IncDec(eESOpPreDec, $2); }
    | PLUS UnaryExpression { $$ = compiler->Unary(eESOpPlus, $2); }
    | MINUS UnaryExpression { $$ = compiler->Unary(eESOpNeg, $2); }
    | BITNOT UnaryExpression { $$ = compiler->Unary(eESOpBitNot, $2); }
    | NOT UnaryExpression { $$ = compiler->Unary(eESOpNot, $2); }
    ;

MultiplicativeExpression
    : UnaryExpression
    | MultiplicativeExpression MUL UnaryExpression { $$ = compiler->Binary(eESOpMul, $1, $3); }
    | MultiplicativeExpression DIV UnaryExpression { $$ = compiler->Binary(eESOpDiv, $1, $3); }
    | MultiplicativeExpression MOD UnaryExpression { $$ = compiler->Binary(eESOpMod, $1, $3); }
    ;

AdditiveExpression
    : MultiplicativeExpression
    | AdditiveExpression PLUS MultiplicativeExpression { $$ = compiler->Binary(eESOpAdd, $1, $3); }
    | AdditiveExpression MINUS MultiplicativeExpression { $$ = compiler->Binary(eESOpSub, $1, $3); }
    ;

ShiftExpression
    : AdditiveExpression
    | ShiftExpression SHL AdditiveExpression { $$ = compiler->Binary(eESOpShl, $1, $3); }
    | ShiftExpression SHR AdditiveExpression { $$ = compiler->Binary(eESOpShr, $1, $3); }
    | ShiftExpression USHR AdditiveExpression { $$ = compiler->Binary(eESOpUShr, $1, $3); }
    ;

RelationalExpression
    : ShiftExpression
    | RelationalExpression LT ShiftExpression { $$ = compiler->Binary(eESOpLt, $1, $3); }
    | RelationalExpression GT ShiftExpression { $$ = compiler->Binary(eESOpGt, $1, $3); }
    | RelationalExpression LE ShiftExpression { $$ = compiler->Binary(eESOpLe, $1, $3); }
    | RelationalExpression GE ShiftExpression { $$ = compiler->Binary(eESOpGe, $1, $3); }
    ;

EqualityExpression
    : RelationalExpression
    | EqualityExpression EQ RelationalExpression { $$ = compiler->Binary(eESOpEq, $1, $3); }
    | EqualityExpression NE RelationalExpression { $$ = compiler->Binary(eESOpNe, $1, $3); }
    | EqualityExpression STRICTEQ RelationalExpression { $$ = compiler->Binary(kESOpStrictEq, $1, $3); }
    | EqualityExpression STRICTNE RelationalExpression { $$ = compiler->Binary(kESOpStrictNe, $1, $3); }
    ;

BitwiseAndExpression
    : EqualityExpression
    | BitwiseAndExpression AND EqualityExpression { $$ = compiler->Binary(eESOpAnd, $1, $3); }
    ;

BitwiseXorExpression
    : BitwiseAndExpression
    | BitwiseXorExpression XOR BitwiseAndExpression { $$ = compiler->Binary(eESOpXor, $1, $3); }
    ;

BitwiseOrExpression
    : BitwiseXorExpression
    | BitwiseOrExpression OR BitwiseXorExpression { $$ = compiler->Binary(eESOpOr, $1, $3); }
    ;

LogicalAndExpression
    : BitwiseOrExpression
    | LogicalAndExpression LOGAND BitwiseOrExpression { $$ = compiler->Logical(eESOpLogAnd, $1, $3); }
    ;

LogicalOrExpression
    : LogicalAndExpression
    | LogicalOrExpression LOGOR LogicalAndExpression { $$ = compiler->Logical(eESOpLogOr, $1, $3); }
    ;

ConditionalExpression
    : LogicalOrExpression
    | LogicalOrExpression QUESTION AssignmentExpression COLON AssignmentExpression
        { $$ = compiler->Conditional($1, $3, $5); }
    ;

AssignmentExpression
    : ConditionalExpression
    | LeftHandSideExpression AssignmentOperator AssignmentExpression { $$ = compiler->Assign($1, $2, $3); }
    ;

AssignmentOperator
    : ASSIGN { $$ = 0; }
    | MUL_ASSIGN { $$ = eESOpMulAssign; }
    | DIV_ASSIGN { $$ = eESOpDivAssign; }
    | MOD_ASSIGN { $$ = eESOpModAssign; }
    | PLUS_ASSIGN { $$ = eESOpAddAssign; }
    | MINUS_ASSIGN { $$ = eESOpSubAssign; }
    | SHL_ASSIGN { $$ = eESOpShlAssign; }
    | SHR_ASSIGN { $$ = eESOpShrAssign; }
    | USHR_ASSIGN { $$ = eESOpUShrAssign; }
    | AND_ASSIGN { $$ = eESOpAndAssign; }
    | XOR_ASSIGN { $$ = eESOpXorAssign; }
    | OR_ASSIGN { $$ = eESOpOrAssign; }
    ;

Expression
    : AssignmentExpression
    | Expression COMMA AssignmentExpression { $$ = compiler->Comma($1, $3); }
    ;

ExpressionOpt
    : %empty { $$ = nullptr; }
    | Expression
    ;

%%

int KvoESParse(CKvoESCompiler* compiler)
{
    std::vector<void*> blocks;
    std::vector<void*>* outer = t_stackBlocks;
    t_stackBlocks = &blocks;
    try {
        int r = kvoesparse(compiler);
        t_stackBlocks = outer;
        for (void* b : blocks)
            std::free(b);
        return r;
    } catch (...) {
        t_stackBlocks = outer;
        for (void* b : blocks)
            std::free(b);
        throw;
    }
}
