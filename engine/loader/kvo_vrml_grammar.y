/* The classic encoding's grammar (VRML97 and X3D classic): its reductions
   hand node types, DEF and USE names, field values, declarations and routes
   to the loader through the parser. Stacks start with room for 200 entries
   and may grow to 1024. */
%require "3.0"
%define api.pure full
%define api.prefix {kvovrml}
%define api.value.type {union uKvoVrmlToken}
%define parse.error simple
%parse-param {CKvoVrmlParser* P}
%lex-param {CKvoVrmlParser* P}

%code requires {
#include "engine/loader/kvo_vrml_parser.h"
}

%code {
#include "engine/loader/kvo_file_loader.h"
#include "engine/loader/kvo_symbols.h"

// The stacks live on the machine stack, so an error thrown from an action,
// the lexer or the error report unwinds them with nothing to free; strings
// made by the lexer are owned by the parser until the load ends.
#define YYINITDEPTH 200
#define YYMAXDEPTH 1024
#define YYSTACK_USE_ALLOCA 1
// The lexer is told how many entries the state stack holds (the parser's
// own yyssp and yyss, in scope where it asks for a token).
static int KvoVrmlNextToken(uKvoVrmlToken* value, CKvoVrmlParser* parser, std::ptrdiff_t depth)
{
    return parser->NextToken(value, depth);
}
#define kvovrmllex(value, parser) KvoVrmlNextToken(value, parser, yyssp - yyss)
static void kvovrmlerror(CKvoVrmlParser* parser, const char* msgid)
{
    // "memory exhausted": the stacks would pass 1024 entries.
    parser->Error(msgid[0] == 'm' ? "parser stack overflow" : "parse error");
}
}

%token IS 258 DEF 259 USE 260 ROUTE 261 TO 262 TRUE 263 FALSE 264 KW_NULL 265 PROTO 266 EXTERNPROTO 267
%token PROFILE 268 COMPONENT 269 IMPORT 270 EXPORT 271 AS 272 META 273 SCRIPT 274 FIELD 275 EXPOSEDFIELD 276
%token EVENTIN 277 EVENTOUT 278 SHADERPROGRAM 279
%token <i> INTEGER 280
%token <d> FLOAT 281
%token <s> STRING 282 IDENTIFIER 283
%token F_SFBOOL 284 F_MFBOOL 330 F_SFCOLOR 285 F_MFCOLOR 286 F_SFDOUBLE 287 F_MFDOUBLE 288 F_SFFLOAT 289 F_MFFLOAT 290 F_SFIMAGE 291 F_MFIMAGE 331 F_SFINT32 292 F_MFINT32 293 F_SFNODE 294 F_MFNODE 295 F_SFROTATION 296 F_MFROTATION 297 F_SFSTRING 298 F_MFSTRING 299 F_SFTIME 300 F_MFTIME 301 F_SFVEC2F 302 F_MFVEC2F 303 F_SFVEC3F 304 F_MFVEC3F 305
%token T_SFBOOL 306 T_MFBOOL 307 T_SFCOLOR 308 T_MFCOLOR 309 T_SFDOUBLE 310 T_MFDOUBLE 311 T_SFFLOAT 312 T_MFFLOAT 313 T_SFIMAGE 314 T_MFIMAGE 315 T_SFINT32 316 T_MFINT32 317 T_SFNODE 318 T_MFNODE 319 T_SFROTATION 320 T_MFROTATION 321 T_SFSTRING 322 T_MFSTRING 323 T_SFTIME 324 T_MFTIME 325 T_SFVEC2F 326 T_MFVEC2F 327 T_SFVEC3F 328 T_MFVEC3F 329
/* A field name read with its single value of numbers (the lexer keeps them). */
/* A node type name read with its '{' (the lexer joins them where only a
   node may follow: after a DEF name and after an SFNode or MFNode field). */
%token <s> TYPE_OPEN 339
%token <a> V_SFCOLOR 332 V_SFDOUBLE 333 V_SFFLOAT 334 V_SFROTATION 335 V_SFTIME 336 V_SFVEC2F 337 V_SFVEC3F 338
%type <a> F_SFBOOL F_MFBOOL F_SFCOLOR F_MFCOLOR F_SFDOUBLE F_MFDOUBLE F_SFFLOAT F_MFFLOAT F_SFIMAGE F_MFIMAGE F_SFINT32 F_MFINT32 F_SFNODE F_MFNODE F_SFROTATION F_MFROTATION F_SFSTRING F_MFSTRING F_SFTIME F_MFTIME F_SFVEC2F F_MFVEC2F F_SFVEC3F F_MFVEC3F
%type <i> T_SFBOOL T_MFBOOL T_SFCOLOR T_MFCOLOR T_SFDOUBLE T_MFDOUBLE T_SFFLOAT T_MFFLOAT T_SFIMAGE T_MFIMAGE T_SFINT32 T_MFINT32 T_SFNODE T_MFNODE T_SFROTATION T_MFROTATION T_SFSTRING T_MFSTRING T_SFTIME T_MFTIME T_SFVEC2F T_MFVEC2F T_SFVEC3F T_MFVEC3F
%type <s> name
%type <a> fieldToken
%type <i> fieldAccess eventType

%%

vrmlScene: profileStatement componentStatements metaStatements statementList ;

profileStatement: %empty | PROFILE name ;
componentStatements: %empty | componentStatements componentStatement ;
componentStatement: COMPONENT name ':' INTEGER | COMPONENT name ;
metaStatements: %empty | metaStatements metaStatement ;
metaStatement: META STRING STRING { P->GetLoader()->AddMetaData($2, $3); } ;

/* A statement is a list item itself, not through a rule of its own: every
   top-level node of a world saves a reduction, and a node with a body (DEF'd
   or not) one more, being spelt out here rather than through nodeStatement
   (the stacks hold the same entries while it is read). */
statementList: %empty | statementList protoStatement | statementList otherNode
  | statementList DEF IDENTIFIER IDENTIFIER { P->GetLoader()->DefNode($3); P->BeginNode($4); } '{' nodeBody '}'
      { P->GetLoader()->EndMakeNode(); }
  | statementList DEF IDENTIFIER TYPE_OPEN { P->GetLoader()->DefNode($3); P->BeginNode($4); } openEntry nodeBody '}'
      { P->GetLoader()->EndMakeNode(); }
  | statementList IDENTIFIER { P->BeginNode($2); } '{' nodeBody '}' { P->GetLoader()->EndMakeNode(); }
  | statementList importStatement | statementList exportStatement ;

name: IDENTIFIER { $$ = $1; } | fieldToken { $$ = P->NameOf($1); } ;

protoStatement:
    PROTO name { P->Declaring()->BeginProtoDeclaration($2, 0); }
      '[' interfaceDeclarations ']' '{' protoBody '}' { P->Declaring()->EndProtoDeclaration(nullptr); }
  | EXTERNPROTO name { P->Declaring()->BeginProtoDeclaration($2, 1); }
      '[' externInterfaceDeclarations ']' mfstringValue { P->EndExternProto(); }
  ;
protoBody: protoStatements nodeStatement statementList ;
protoStatements: %empty | protoStatements protoStatement ;
interfaceDeclarations: %empty | interfaceDeclarations eventDeclaration | interfaceDeclarations protoFieldDeclaration ;
externInterfaceDeclarations: %empty | externInterfaceDeclarations eventDeclaration
  | externInterfaceDeclarations externFieldDeclaration ;

/* The name after DEF or USE is never read as a field name (the lexer is
   told), so it is an IDENTIFIER itself: a reduction less for each. A DEF'd
   node files its name and begins in one action once its type name is read
   (as the name was read before the DEF's own action ran anyway), and a node
   without DEF is spelt out here: two reductions less and one less. */
nodeStatement:
    USE IDENTIFIER { P->GetLoader()->UseNode($2); }
  | DEF IDENTIFIER IDENTIFIER { P->GetLoader()->DefNode($2); P->BeginNode($3); } '{' nodeBody '}'
      { P->GetLoader()->EndMakeNode(); }
  | IDENTIFIER { P->BeginNode($1); } '{' nodeBody '}' { P->GetLoader()->EndMakeNode(); }
  | DEF IDENTIFIER TYPE_OPEN { P->GetLoader()->DefNode($2); P->BeginNode($3); } openEntry nodeBody '}'
      { P->GetLoader()->EndMakeNode(); }
  | TYPE_OPEN { P->BeginNode($1); } openEntry nodeBody '}' { P->GetLoader()->EndMakeNode(); }
  | scriptNode
  | DEF IDENTIFIER { P->GetLoader()->DefNode($2); } scriptNode
  | shaderNode
  | DEF IDENTIFIER { P->GetLoader()->DefNode($2); } shaderNode
  | routeStatement
  ;
/* The stack entry of the '{' a TYPE_OPEN holds: a node read either way
   takes the same entries while it is read, so the stacks overflow at the
   same token. */
openEntry: %empty ;
/* The node statements without a body of their own: where a node with one is
   spelt out in the rule that holds it. */
otherNode:
    USE IDENTIFIER { P->GetLoader()->UseNode($2); }
  | scriptNode
  | DEF IDENTIFIER { P->GetLoader()->DefNode($2); } scriptNode
  | shaderNode
  | DEF IDENTIFIER { P->GetLoader()->DefNode($2); } shaderNode
  | routeStatement
  ;
/* A typed field is a body item itself, not through typedFieldStatement
   (which Script and ShaderProgram bodies read): every field of a world
   saves a reduction. The numbers of a single value are its tokens
   themselves, each mix of integers and floats spelt out, rather than
   number items: the action gathers them as number's reductions would, in
   the same order, and a translation or a color takes one reduction instead
   of four. A node field's node with a body is spelt out too, rather than
   through nodeStatement: its field takes one reduction instead of two. */
nodeBody: %empty | nodeBody fieldStatement | nodeBody routeStatement | nodeBody protoStatement
  | nodeBody F_SFBOOL boolean { P->SetFieldValue($2, eSFBool); }
  | nodeBody F_MFBOOL mfboolValue { P->SetFieldValue($2, eMFBool); }
  | nodeBody F_SFCOLOR INTEGER INTEGER INTEGER { P->PushNumber($3); P->PushNumber($4); P->PushNumber($5); P->SetFieldValue($2, eSFColor); }
  | nodeBody F_SFCOLOR INTEGER INTEGER FLOAT { P->PushNumber($3); P->PushNumber($4); P->PushNumber($5); P->SetFieldValue($2, eSFColor); }
  | nodeBody F_SFCOLOR INTEGER FLOAT INTEGER { P->PushNumber($3); P->PushNumber($4); P->PushNumber($5); P->SetFieldValue($2, eSFColor); }
  | nodeBody F_SFCOLOR INTEGER FLOAT FLOAT { P->PushNumber($3); P->PushNumber($4); P->PushNumber($5); P->SetFieldValue($2, eSFColor); }
  | nodeBody F_SFCOLOR FLOAT INTEGER INTEGER { P->PushNumber($3); P->PushNumber($4); P->PushNumber($5); P->SetFieldValue($2, eSFColor); }
  | nodeBody F_SFCOLOR FLOAT INTEGER FLOAT { P->PushNumber($3); P->PushNumber($4); P->PushNumber($5); P->SetFieldValue($2, eSFColor); }
  | nodeBody F_SFCOLOR FLOAT FLOAT INTEGER { P->PushNumber($3); P->PushNumber($4); P->PushNumber($5); P->SetFieldValue($2, eSFColor); }
  | nodeBody F_SFCOLOR FLOAT FLOAT FLOAT { P->PushNumber($3); P->PushNumber($4); P->PushNumber($5); P->SetFieldValue($2, eSFColor); }
  | nodeBody F_MFCOLOR mfvec3Value { P->SetFieldValue($2, eMFColor); }
  | nodeBody F_SFDOUBLE INTEGER { P->PushNumber($3); P->SetFieldValue($2, eSFDouble); }
  | nodeBody F_SFDOUBLE FLOAT { P->PushNumber($3); P->SetFieldValue($2, eSFDouble); }
  | nodeBody F_MFDOUBLE mfnumberValue { P->SetFieldValue($2, eMFDouble); }
  | nodeBody F_SFFLOAT INTEGER { P->PushNumber($3); P->SetFieldValue($2, eSFFloat); }
  | nodeBody F_SFFLOAT FLOAT { P->PushNumber($3); P->SetFieldValue($2, eSFFloat); }
  | nodeBody F_MFFLOAT mfnumberValue { P->SetFieldValue($2, eMFFloat); }
  | nodeBody F_SFIMAGE sfimageValue { P->SetFieldValue($2, eSFImage); }
  | nodeBody F_MFIMAGE mfimageValue { P->SetFieldValue($2, eMFImage); }
  | nodeBody F_SFINT32 sfint32Value { P->SetFieldValue($2, eSFInt32); }
  | nodeBody F_MFINT32 mfint32Value { P->SetFieldValue($2, eMFInt32); }
  | nodeBody F_SFNODE otherNode { P->SetFieldValue($2, eSFNode); }
  | nodeBody F_SFNODE DEF IDENTIFIER IDENTIFIER { P->GetLoader()->DefNode($4); P->BeginNode($5); } '{' nodeBody '}'
      { P->GetLoader()->EndMakeNode(); P->SetFieldValue($2, eSFNode); }
  | nodeBody F_SFNODE IDENTIFIER { P->BeginNode($3); } '{' nodeBody '}'
      { P->GetLoader()->EndMakeNode(); P->SetFieldValue($2, eSFNode); }
  | nodeBody F_SFNODE DEF IDENTIFIER TYPE_OPEN { P->GetLoader()->DefNode($4); P->BeginNode($5); } openEntry nodeBody '}'
      { P->GetLoader()->EndMakeNode(); P->SetFieldValue($2, eSFNode); }
  | nodeBody F_SFNODE TYPE_OPEN { P->BeginNode($3); } openEntry nodeBody '}'
      { P->GetLoader()->EndMakeNode(); P->SetFieldValue($2, eSFNode); }
  | nodeBody F_SFNODE KW_NULL { P->GetLoader()->NullNode(); P->SetFieldValue($2, eSFNode); }
  | nodeBody F_MFNODE otherNode { P->SetFieldValue($2, eMFNode); }
  | nodeBody F_MFNODE DEF IDENTIFIER IDENTIFIER { P->GetLoader()->DefNode($4); P->BeginNode($5); } '{' nodeBody '}'
      { P->GetLoader()->EndMakeNode(); P->SetFieldValue($2, eMFNode); }
  | nodeBody F_MFNODE IDENTIFIER { P->BeginNode($3); } '{' nodeBody '}'
      { P->GetLoader()->EndMakeNode(); P->SetFieldValue($2, eMFNode); }
  | nodeBody F_MFNODE DEF IDENTIFIER TYPE_OPEN { P->GetLoader()->DefNode($4); P->BeginNode($5); } openEntry nodeBody '}'
      { P->GetLoader()->EndMakeNode(); P->SetFieldValue($2, eMFNode); }
  | nodeBody F_MFNODE TYPE_OPEN { P->BeginNode($3); } openEntry nodeBody '}'
      { P->GetLoader()->EndMakeNode(); P->SetFieldValue($2, eMFNode); }
  | nodeBody F_MFNODE KW_NULL { P->GetLoader()->NullNode(); P->SetFieldValue($2, eMFNode); }
  | nodeBody F_MFNODE emptyList { P->SetFieldValue($2, eMFNode); }
  | nodeBody F_MFNODE '[' nodeItems ']' { P->SetFieldValue($2, eMFNode); }
  | nodeBody F_SFROTATION INTEGER INTEGER INTEGER INTEGER { P->PushNumber($3); P->PushNumber($4); P->PushNumber($5); P->PushNumber($6); P->SetFieldValue($2, eSFRotation); }
  | nodeBody F_SFROTATION INTEGER INTEGER INTEGER FLOAT { P->PushNumber($3); P->PushNumber($4); P->PushNumber($5); P->PushNumber($6); P->SetFieldValue($2, eSFRotation); }
  | nodeBody F_SFROTATION INTEGER INTEGER FLOAT INTEGER { P->PushNumber($3); P->PushNumber($4); P->PushNumber($5); P->PushNumber($6); P->SetFieldValue($2, eSFRotation); }
  | nodeBody F_SFROTATION INTEGER INTEGER FLOAT FLOAT { P->PushNumber($3); P->PushNumber($4); P->PushNumber($5); P->PushNumber($6); P->SetFieldValue($2, eSFRotation); }
  | nodeBody F_SFROTATION INTEGER FLOAT INTEGER INTEGER { P->PushNumber($3); P->PushNumber($4); P->PushNumber($5); P->PushNumber($6); P->SetFieldValue($2, eSFRotation); }
  | nodeBody F_SFROTATION INTEGER FLOAT INTEGER FLOAT { P->PushNumber($3); P->PushNumber($4); P->PushNumber($5); P->PushNumber($6); P->SetFieldValue($2, eSFRotation); }
  | nodeBody F_SFROTATION INTEGER FLOAT FLOAT INTEGER { P->PushNumber($3); P->PushNumber($4); P->PushNumber($5); P->PushNumber($6); P->SetFieldValue($2, eSFRotation); }
  | nodeBody F_SFROTATION INTEGER FLOAT FLOAT FLOAT { P->PushNumber($3); P->PushNumber($4); P->PushNumber($5); P->PushNumber($6); P->SetFieldValue($2, eSFRotation); }
  | nodeBody F_SFROTATION FLOAT INTEGER INTEGER INTEGER { P->PushNumber($3); P->PushNumber($4); P->PushNumber($5); P->PushNumber($6); P->SetFieldValue($2, eSFRotation); }
  | nodeBody F_SFROTATION FLOAT INTEGER INTEGER FLOAT { P->PushNumber($3); P->PushNumber($4); P->PushNumber($5); P->PushNumber($6); P->SetFieldValue($2, eSFRotation); }
  | nodeBody F_SFROTATION FLOAT INTEGER FLOAT INTEGER { P->PushNumber($3); P->PushNumber($4); P->PushNumber($5); P->PushNumber($6); P->SetFieldValue($2, eSFRotation); }
  | nodeBody F_SFROTATION FLOAT INTEGER FLOAT FLOAT { P->PushNumber($3); P->PushNumber($4); P->PushNumber($5); P->PushNumber($6); P->SetFieldValue($2, eSFRotation); }
  | nodeBody F_SFROTATION FLOAT FLOAT INTEGER INTEGER { P->PushNumber($3); P->PushNumber($4); P->PushNumber($5); P->PushNumber($6); P->SetFieldValue($2, eSFRotation); }
  | nodeBody F_SFROTATION FLOAT FLOAT INTEGER FLOAT { P->PushNumber($3); P->PushNumber($4); P->PushNumber($5); P->PushNumber($6); P->SetFieldValue($2, eSFRotation); }
  | nodeBody F_SFROTATION FLOAT FLOAT FLOAT INTEGER { P->PushNumber($3); P->PushNumber($4); P->PushNumber($5); P->PushNumber($6); P->SetFieldValue($2, eSFRotation); }
  | nodeBody F_SFROTATION FLOAT FLOAT FLOAT FLOAT { P->PushNumber($3); P->PushNumber($4); P->PushNumber($5); P->PushNumber($6); P->SetFieldValue($2, eSFRotation); }
  | nodeBody F_MFROTATION mfrotationValue { P->SetFieldValue($2, eMFRotation); }
  | nodeBody F_SFSTRING sfstringValue { P->SetFieldValue($2, eSFString); }
  | nodeBody F_MFSTRING mfstringValue { P->SetFieldValue($2, eMFString); }
  | nodeBody F_SFTIME INTEGER { P->PushNumber($3); P->SetFieldValue($2, eSFTime); }
  | nodeBody F_SFTIME FLOAT { P->PushNumber($3); P->SetFieldValue($2, eSFTime); }
  | nodeBody F_MFTIME mfnumberValue { P->SetFieldValue($2, eMFTime); }
  | nodeBody F_SFVEC2F INTEGER INTEGER { P->PushNumber($3); P->PushNumber($4); P->SetFieldValue($2, eSFVec2f); }
  | nodeBody F_SFVEC2F INTEGER FLOAT { P->PushNumber($3); P->PushNumber($4); P->SetFieldValue($2, eSFVec2f); }
  | nodeBody F_SFVEC2F FLOAT INTEGER { P->PushNumber($3); P->PushNumber($4); P->SetFieldValue($2, eSFVec2f); }
  | nodeBody F_SFVEC2F FLOAT FLOAT { P->PushNumber($3); P->PushNumber($4); P->SetFieldValue($2, eSFVec2f); }
  | nodeBody F_MFVEC2F mfvec2Value { P->SetFieldValue($2, eMFVec2f); }
  | nodeBody F_SFVEC3F INTEGER INTEGER INTEGER { P->PushNumber($3); P->PushNumber($4); P->PushNumber($5); P->SetFieldValue($2, eSFVec3f); }
  | nodeBody F_SFVEC3F INTEGER INTEGER FLOAT { P->PushNumber($3); P->PushNumber($4); P->PushNumber($5); P->SetFieldValue($2, eSFVec3f); }
  | nodeBody F_SFVEC3F INTEGER FLOAT INTEGER { P->PushNumber($3); P->PushNumber($4); P->PushNumber($5); P->SetFieldValue($2, eSFVec3f); }
  | nodeBody F_SFVEC3F INTEGER FLOAT FLOAT { P->PushNumber($3); P->PushNumber($4); P->PushNumber($5); P->SetFieldValue($2, eSFVec3f); }
  | nodeBody F_SFVEC3F FLOAT INTEGER INTEGER { P->PushNumber($3); P->PushNumber($4); P->PushNumber($5); P->SetFieldValue($2, eSFVec3f); }
  | nodeBody F_SFVEC3F FLOAT INTEGER FLOAT { P->PushNumber($3); P->PushNumber($4); P->PushNumber($5); P->SetFieldValue($2, eSFVec3f); }
  | nodeBody F_SFVEC3F FLOAT FLOAT INTEGER { P->PushNumber($3); P->PushNumber($4); P->PushNumber($5); P->SetFieldValue($2, eSFVec3f); }
  | nodeBody F_SFVEC3F FLOAT FLOAT FLOAT { P->PushNumber($3); P->PushNumber($4); P->PushNumber($5); P->SetFieldValue($2, eSFVec3f); }
  | nodeBody F_MFVEC3F mfvec3Value { P->SetFieldValue($2, eMFVec3f); }
  | nodeBody V_SFCOLOR { P->SetAheadValue($2, eSFColor, 3); }
  | nodeBody V_SFDOUBLE { P->SetAheadValue($2, eSFDouble, 1); }
  | nodeBody V_SFFLOAT { P->SetAheadValue($2, eSFFloat, 1); }
  | nodeBody V_SFROTATION { P->SetAheadValue($2, eSFRotation, 4); }
  | nodeBody V_SFTIME { P->SetAheadValue($2, eSFTime, 1); }
  | nodeBody V_SFVEC2F { P->SetAheadValue($2, eSFVec2f, 2); }
  | nodeBody V_SFVEC3F { P->SetAheadValue($2, eSFVec3f, 3); }
  ;
scriptNode: SCRIPT { P->Declaring()->BeginMakeScript(); } '{' scriptBody '}' { P->Declaring()->EndMakeScript(); } ;
scriptBody: %empty | scriptBody scriptFieldDeclaration | scriptBody eventDeclaration
  | scriptBody typedFieldStatement | scriptBody fieldStatement ;
scriptFieldDeclaration: fieldAccess { P->Declaring()->SetFieldAccess(eKvoClassMemberType($1)); } typedDeclaration ;
shaderNode: SHADERPROGRAM { P->Declaring()->BeginMakeShader(); } '{' shaderBody '}' { P->Declaring()->EndMakeShader(); } ;
shaderBody: %empty | shaderBody shaderFieldDeclaration | shaderBody eventDeclaration
  | shaderBody typedFieldStatement | shaderBody fieldStatement ;
shaderFieldDeclaration: FIELD { P->Declaring()->SetFieldAccess(eKvoField); } shaderTypedDeclaration ;
protoFieldDeclaration: fieldAccess { P->Declaring()->SetFieldAccess(eKvoClassMemberType($1)); } typedDeclaration ;
externFieldDeclaration: fieldAccess { P->Declaring()->SetFieldAccess(eKvoClassMemberType($1)); } eventType name
    { P->Declaring()->AddField(eValueType($3), $4, nullptr); } ;
fieldAccess: FIELD { $$ = eKvoInitializeOnly; } | EXPOSEDFIELD { $$ = eKvoField; } ;
eventDeclaration:
    EVENTIN eventType name { P->Declaring()->AddEventIn(eValueType($2), $3); }
  | EVENTIN eventType name IS name { P->Declaring()->AddISEventIn(eValueType($2), $3, $5); }
  | EVENTOUT eventType name { P->Declaring()->AddEventOut(eValueType($2), $3); }
  | EVENTOUT eventType name IS name { P->Declaring()->AddISEventOut(eValueType($2), $3, $5); }
  ;

fieldStatement:
    IDENTIFIER { P->UnknownField($1); } unknownFieldValue { P->ClearValues(); }
  | IDENTIFIER IS name { P->Declaring()->AddIS($1, $3); }
  | fieldToken IS name { P->Declaring()->AddIS($1, $3); }
  ;
/* An unknown field's value is read and dropped: any run of numbers, a
   boolean, a node, NULL, strings or a bracketed list of one kind. */
unknownFieldValue: sfboolValue | numberRun | sfnodeValue | sfstringValue | emptyList
  | '[' numberRun ']' | '[' strings ']' | '[' nodeItems ']' ;
/* Its items after the first are only read: the value is dropped, so
   nothing is gathered for them, and each takes one reduction. */
numberRun: number | numberRun INTEGER | numberRun FLOAT ;

routeStatement: ROUTE name '.' name TO name '.' name { P->Declaring()->MakeRoute($2, $4, $6, $8); } ;
importStatement: IMPORT name '.' name | IMPORT name '.' name AS name ;
exportStatement: EXPORT name | EXPORT name AS name ;

emptyList: '[' ']' ;
number: INTEGER { P->PushNumber($1); } | FLOAT { P->PushNumber($1); } ;
/* The items of a list are read by one rule each: the big arrays of a world
   take a reduction per number, not two. */
numbers: number | numbers INTEGER { P->PushNumber($2); } | numbers FLOAT { P->PushNumber($2); } ;
integer: INTEGER { P->PushInt($1); } ;
integers: integer | integers INTEGER { P->PushInt($2); } ;
boolean: TRUE { P->PushBool(true); } | FALSE { P->PushBool(false); } ;
booleans: boolean | booleans boolean ;
string: STRING { P->PushString($1); } ;
strings: string | strings string ;

sfboolValue: boolean ;
mfboolValue: boolean | emptyList | '[' booleans ']' ;
numberValue: number ;
mfnumberValue: number | emptyList | '[' numbers ']' ;
vec2Value: number number ;
mfvec2Value: vec2Value | emptyList | '[' numbers ']' ;
vec3Value: number number number ;
mfvec3Value: vec3Value | emptyList | '[' numbers ']' ;
rotationValue: number number number number ;
mfrotationValue: rotationValue | emptyList | '[' numbers ']' ;
sfint32Value: integer ;
mfint32Value: integer | emptyList | '[' integers ']' ;
sfimageValue: integer integer integer | sfimageValue integer ;
mfimageValue: sfimageValue | emptyList | '[' integers ']' ;
sfstringValue: string ;
mfstringValue: string | emptyList | '[' strings ']' ;
sfnodeValue: nodeStatement | KW_NULL { P->GetLoader()->NullNode(); } ;
mfnodeValue: sfnodeValue | emptyList | '[' nodeItems ']' ;
nodeItems: sfnodeValue | nodeItems sfnodeValue ;

fieldToken:
    F_SFBOOL
  | F_MFBOOL
  | F_SFCOLOR
  | F_MFCOLOR
  | F_SFDOUBLE
  | F_MFDOUBLE
  | F_SFFLOAT
  | F_MFFLOAT
  | F_SFIMAGE
  | F_MFIMAGE
  | F_SFINT32
  | F_MFINT32
  | F_SFNODE
  | F_MFNODE
  | F_SFROTATION
  | F_MFROTATION
  | F_SFSTRING
  | F_MFSTRING
  | F_SFTIME
  | F_MFTIME
  | F_SFVEC2F
  | F_MFVEC2F
  | F_SFVEC3F
  | F_MFVEC3F
  ;

/* Single values are spelt out here rather than through vec3Value and the
   like, and a node field's single node rather than through sfnodeValue and
   mfnodeValue: one reduction less for each, two for a node list's. */
typedFieldStatement:
    F_SFBOOL boolean { P->SetFieldValue($1, eSFBool); }
  | F_MFBOOL mfboolValue { P->SetFieldValue($1, eMFBool); }
  | F_SFCOLOR number number number { P->SetFieldValue($1, eSFColor); }
  | F_MFCOLOR mfvec3Value { P->SetFieldValue($1, eMFColor); }
  | F_SFDOUBLE number { P->SetFieldValue($1, eSFDouble); }
  | F_MFDOUBLE mfnumberValue { P->SetFieldValue($1, eMFDouble); }
  | F_SFFLOAT number { P->SetFieldValue($1, eSFFloat); }
  | F_MFFLOAT mfnumberValue { P->SetFieldValue($1, eMFFloat); }
  | F_SFIMAGE sfimageValue { P->SetFieldValue($1, eSFImage); }
  | F_MFIMAGE mfimageValue { P->SetFieldValue($1, eMFImage); }
  | F_SFINT32 sfint32Value { P->SetFieldValue($1, eSFInt32); }
  | F_MFINT32 mfint32Value { P->SetFieldValue($1, eMFInt32); }
  | F_SFNODE nodeStatement { P->SetFieldValue($1, eSFNode); }
  | F_SFNODE KW_NULL { P->GetLoader()->NullNode(); P->SetFieldValue($1, eSFNode); }
  | F_MFNODE nodeStatement { P->SetFieldValue($1, eMFNode); }
  | F_MFNODE KW_NULL { P->GetLoader()->NullNode(); P->SetFieldValue($1, eMFNode); }
  | F_MFNODE emptyList { P->SetFieldValue($1, eMFNode); }
  | F_MFNODE '[' nodeItems ']' { P->SetFieldValue($1, eMFNode); }
  | F_SFROTATION number number number number { P->SetFieldValue($1, eSFRotation); }
  | F_MFROTATION mfrotationValue { P->SetFieldValue($1, eMFRotation); }
  | F_SFSTRING sfstringValue { P->SetFieldValue($1, eSFString); }
  | F_MFSTRING mfstringValue { P->SetFieldValue($1, eMFString); }
  | F_SFTIME number { P->SetFieldValue($1, eSFTime); }
  | F_MFTIME mfnumberValue { P->SetFieldValue($1, eMFTime); }
  | F_SFVEC2F number number { P->SetFieldValue($1, eSFVec2f); }
  | F_MFVEC2F mfvec2Value { P->SetFieldValue($1, eMFVec2f); }
  | F_SFVEC3F number number number { P->SetFieldValue($1, eSFVec3f); }
  | F_MFVEC3F mfvec3Value { P->SetFieldValue($1, eMFVec3f); }
  | V_SFCOLOR { P->SetAheadValue($1, eSFColor, 3); }
  | V_SFDOUBLE { P->SetAheadValue($1, eSFDouble, 1); }
  | V_SFFLOAT { P->SetAheadValue($1, eSFFloat, 1); }
  | V_SFROTATION { P->SetAheadValue($1, eSFRotation, 4); }
  | V_SFTIME { P->SetAheadValue($1, eSFTime, 1); }
  | V_SFVEC2F { P->SetAheadValue($1, eSFVec2f, 2); }
  | V_SFVEC3F { P->SetAheadValue($1, eSFVec3f, 3); }
  ;

typedDeclaration:
    T_SFBOOL name sfboolValue { P->Declare(eSFBool, $2); }
  | T_SFBOOL name IS name { P->DeclareIS(eSFBool, $2, $4); }
  | T_SFCOLOR name vec3Value { P->Declare(eSFColor, $2); }
  | T_SFCOLOR name IS name { P->DeclareIS(eSFColor, $2, $4); }
  | T_MFCOLOR name mfvec3Value { P->Declare(eMFColor, $2); }
  | T_MFCOLOR name IS name { P->DeclareIS(eMFColor, $2, $4); }
  | T_SFDOUBLE name numberValue { P->Declare(eSFDouble, $2); }
  | T_SFDOUBLE name IS name { P->DeclareIS(eSFDouble, $2, $4); }
  | T_MFDOUBLE name mfnumberValue { P->Declare(eMFDouble, $2); }
  | T_MFDOUBLE name IS name { P->DeclareIS(eMFDouble, $2, $4); }
  | T_SFFLOAT name numberValue { P->Declare(eSFFloat, $2); }
  | T_SFFLOAT name IS name { P->DeclareIS(eSFFloat, $2, $4); }
  | T_MFFLOAT name mfnumberValue { P->Declare(eMFFloat, $2); }
  | T_MFFLOAT name IS name { P->DeclareIS(eMFFloat, $2, $4); }
  | T_SFIMAGE name sfimageValue { P->Declare(eSFImage, $2); }
  | T_SFIMAGE name IS name { P->DeclareIS(eSFImage, $2, $4); }
  | T_SFINT32 name sfint32Value { P->Declare(eSFInt32, $2); }
  | T_SFINT32 name IS name { P->DeclareIS(eSFInt32, $2, $4); }
  | T_MFINT32 name mfint32Value { P->Declare(eMFInt32, $2); }
  | T_MFINT32 name IS name { P->DeclareIS(eMFInt32, $2, $4); }
  | T_SFNODE name sfnodeValue { P->Declare(eSFNode, $2); }
  | T_SFNODE name IS name { P->DeclareIS(eSFNode, $2, $4); }
  | T_MFNODE name mfnodeValue { P->Declare(eMFNode, $2); }
  | T_MFNODE name IS name { P->DeclareIS(eMFNode, $2, $4); }
  | T_SFROTATION name rotationValue { P->Declare(eSFRotation, $2); }
  | T_SFROTATION name IS name { P->DeclareIS(eSFRotation, $2, $4); }
  | T_MFROTATION name mfrotationValue { P->Declare(eMFRotation, $2); }
  | T_MFROTATION name IS name { P->DeclareIS(eMFRotation, $2, $4); }
  | T_SFSTRING name sfstringValue { P->Declare(eSFString, $2); }
  | T_SFSTRING name IS name { P->DeclareIS(eSFString, $2, $4); }
  | T_MFSTRING name mfstringValue { P->Declare(eMFString, $2); }
  | T_MFSTRING name IS name { P->DeclareIS(eMFString, $2, $4); }
  | T_SFTIME name numberValue { P->Declare(eSFTime, $2); }
  | T_SFTIME name IS name { P->DeclareIS(eSFTime, $2, $4); }
  | T_MFTIME name mfnumberValue { P->Declare(eMFTime, $2); }
  | T_MFTIME name IS name { P->DeclareIS(eMFTime, $2, $4); }
  | T_SFVEC2F name vec2Value { P->Declare(eSFVec2f, $2); }
  | T_SFVEC2F name IS name { P->DeclareIS(eSFVec2f, $2, $4); }
  | T_MFVEC2F name mfvec2Value { P->Declare(eMFVec2f, $2); }
  | T_MFVEC2F name IS name { P->DeclareIS(eMFVec2f, $2, $4); }
  | T_SFVEC3F name vec3Value { P->Declare(eSFVec3f, $2); }
  | T_SFVEC3F name IS name { P->DeclareIS(eSFVec3f, $2, $4); }
  | T_MFVEC3F name mfvec3Value { P->Declare(eMFVec3f, $2); }
  | T_MFVEC3F name IS name { P->DeclareIS(eMFVec3f, $2, $4); }
  ;

shaderTypedDeclaration:
    T_SFBOOL name sfboolValue { P->Declare(eSFBool, $2); }
  | T_SFBOOL name IS name { P->DeclareIS(eSFBool, $2, $4); }
  | T_SFCOLOR name vec3Value { P->Declare(eSFColor, $2); }
  | T_SFCOLOR name IS name { P->DeclareIS(eSFColor, $2, $4); }
  | T_MFCOLOR name mfvec3Value { P->Declare(eMFColor, $2); }
  | T_MFCOLOR name IS name { P->DeclareIS(eMFColor, $2, $4); }
  | T_SFFLOAT name numberValue { P->Declare(eSFFloat, $2); }
  | T_SFFLOAT name IS name { P->DeclareIS(eSFFloat, $2, $4); }
  | T_MFFLOAT name mfnumberValue { P->Declare(eMFFloat, $2); }
  | T_MFFLOAT name IS name { P->DeclareIS(eMFFloat, $2, $4); }
  | T_SFIMAGE name sfimageValue { P->Declare(eSFImage, $2); }
  | T_SFIMAGE name IS name { P->DeclareIS(eSFImage, $2, $4); }
  | T_SFINT32 name sfint32Value { P->Declare(eSFInt32, $2); }
  | T_SFINT32 name IS name { P->DeclareIS(eSFInt32, $2, $4); }
  | T_MFINT32 name mfint32Value { P->Declare(eMFInt32, $2); }
  | T_MFINT32 name IS name { P->DeclareIS(eMFInt32, $2, $4); }
  | T_SFNODE name sfnodeValue { P->Declare(eSFNode, $2); }
  | T_SFNODE name IS name { P->DeclareIS(eSFNode, $2, $4); }
  | T_MFNODE name mfnodeValue { P->Declare(eMFNode, $2); }
  | T_MFNODE name IS name { P->DeclareIS(eMFNode, $2, $4); }
  | T_SFROTATION name rotationValue { P->Declare(eSFRotation, $2); }
  | T_SFROTATION name IS name { P->DeclareIS(eSFRotation, $2, $4); }
  | T_MFROTATION name mfrotationValue { P->Declare(eMFRotation, $2); }
  | T_MFROTATION name IS name { P->DeclareIS(eMFRotation, $2, $4); }
  | T_SFSTRING name sfstringValue { P->Declare(eSFString, $2); }
  | T_SFSTRING name IS name { P->DeclareIS(eSFString, $2, $4); }
  | T_MFSTRING name mfstringValue { P->Declare(eMFString, $2); }
  | T_MFSTRING name IS name { P->DeclareIS(eMFString, $2, $4); }
  | T_SFTIME name numberValue { P->Declare(eSFTime, $2); }
  | T_SFTIME name IS name { P->DeclareIS(eSFTime, $2, $4); }
  | T_MFTIME name mfnumberValue { P->Declare(eMFTime, $2); }
  | T_MFTIME name IS name { P->DeclareIS(eMFTime, $2, $4); }
  | T_SFVEC2F name vec2Value { P->Declare(eSFVec2f, $2); }
  | T_SFVEC2F name IS name { P->DeclareIS(eSFVec2f, $2, $4); }
  | T_MFVEC2F name mfvec2Value { P->Declare(eMFVec2f, $2); }
  | T_MFVEC2F name IS name { P->DeclareIS(eMFVec2f, $2, $4); }
  | T_SFVEC3F name vec3Value { P->Declare(eSFVec3f, $2); }
  | T_SFVEC3F name IS name { P->DeclareIS(eSFVec3f, $2, $4); }
  | T_MFVEC3F name mfvec3Value { P->Declare(eMFVec3f, $2); }
  | T_MFVEC3F name IS name { P->DeclareIS(eMFVec3f, $2, $4); }
  ;

eventType:
    T_SFBOOL { $$ = $1; }
  | T_SFCOLOR { $$ = $1; }
  | T_MFCOLOR { $$ = $1; }
  | T_SFFLOAT { $$ = $1; }
  | T_MFFLOAT { $$ = $1; }
  | T_SFIMAGE { $$ = $1; }
  | T_SFINT32 { $$ = $1; }
  | T_MFINT32 { $$ = $1; }
  | T_SFNODE { $$ = $1; }
  | T_MFNODE { $$ = $1; }
  | T_SFROTATION { $$ = $1; }
  | T_MFROTATION { $$ = $1; }
  | T_SFSTRING { $$ = $1; }
  | T_MFSTRING { $$ = $1; }
  | T_SFTIME { $$ = $1; }
  | T_MFTIME { $$ = $1; }
  | T_SFVEC2F { $$ = $1; }
  | T_MFVEC2F { $$ = $1; }
  | T_SFVEC3F { $$ = $1; }
  | T_MFVEC3F { $$ = $1; }
  ;
%%
