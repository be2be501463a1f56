// The script lexer: the lexer base with the script's character classes,
// comments, operators, keywords and literal rules.
#pragma once

#include <cstddef>

#include "engine/loader/kvo_lexer.h"

class CKvoESCompiler;

// Token codes shared with the parser.
enum eKvoESToken : int {
    // Codes start at 258, above any single byte, so a raw character returned by NextChar cannot be
    // taken for a token, and 0 stays free to mean that nothing matched.
    kESTokAssign = 258, kESTokAnd = 259, kESTokAndAssign = 260, kESTokXor = 261, kESTokXorAssign = 262,
    kESTokOr = 263, kESTokOrAssign = 264, kESTokShl = 265, kESTokShlAssign = 266, kESTokShr = 267,
    kESTokShrAssign = 268, kESTokUShr = 269, kESTokUShrAssign = 270, kESTokBreak = 271, kESTokCase = 272,
    kESTokRParen = 273, kESTokRBracket = 274, kESTokColon = 275, kESTokComma = 276, kESTokContinue = 277,
    kESTokDec = 278, kESTokDefault = 279, kESTokDelete = 280, kESTokDiv = 281, kESTokDivAssign = 282,
    kESTokDot = 283, kESTokElse = 284, kESTokRBrace = 285, kESTokEq = 286, kESTokFalse = 287, kESTokFor = 288,
    kESTokFunction = 289, kESTokGt = 290, kESTokGe = 291, kESTokIf = 292, kESTokInc = 293,
    kESTokInfinity = 294, kESTokIn = 295, kESTokLt = 296, kESTokLogAnd = 298, kESTokLogOr = 299,
    kESTokNot = 300, kESTokLe = 301, kESTokMinus = 302, kESTokMinusAssign = 303, kESTokMod = 304,
    kESTokModAssign = 305, kESTokMul = 306, kESTokMulAssign = 307, kESTokNew = 308, kESTokNe = 309,
    kESTokNull = 310, kESTokBitNot = 311, kESTokLParen = 312, kESTokLBracket = 313, kESTokPlus = 314,
    kESTokPlusAssign = 315, kESTokQuestion = 316, kESTokReturn = 317, kESTokSwitch = 318,
    kESTokSemicolon = 319, kESTokLBrace = 320, kESTokThis = 321, kESTokTrue = 322, kESTokTypeof = 323,
    kESTokUndefined = 324, kESTokVar = 325, kESTokVoid = 326, kESTokWhile = 327, kESTokWith = 328,
    kESTokIdentifier = 329, kESTokNumber = 330, kESTokString = 331
};

// Works for one compiler, which receives the value of each name, number and string as it is read.
class KVO_API CKvoESLexer : public CKvoLexer {
public:
    // fromFile: source is a file path; otherwise the script text of that length.
    CKvoESLexer(const char* source, std::size_t length, CKvoESCompiler* compiler, bool fromFile);
    ~CKvoESLexer() override;

protected:
    bool IsSpace(int c) override;
    bool IsIdStart(int c) override;
    bool IsIdChar(int c) override;
    bool IsNumberStart(int c) override;
    bool IsQuote(int c) override;
    // False means that nothing was consumed. True with a token of 0 means a comment was passed
    // over; true with another value means that token has been read.
    bool SkipComment(int* token) override;
    int LookupKeyword(const char* name) override;
    int MakeIdentifier(const char* name) override;
    int NextChar() override;
    void SetIntValue(int value) override;
    void SetFloatValue(double value) override;
    void SetStringValue(const char* text) override;
    // Has to throw: the reading loops carry on after calling it as if the end of the text had been
    // ruled out.
    [[noreturn]] void Error(const char* message) override;

private:
    // Expects m_char on the opening quote and leaves it just past the closing one.
    void ReadStringLiteral();
    void PutUtf8(unsigned code);

    // Not owned; it must stay alive for as long as tokens are being read.
    CKvoESCompiler* m_compiler;
};
