/*
 * Turns script text into tokens by filling in the hooks of the general lexer base. The hooks look
 * at m_char, the character not yet consumed, where -1 means the end of the text, and move on with
 * Advance. SkipComment deals with quotes and everything that starts with a slash, NextChar with
 * the remaining operators, and LookupKeyword and MakeIdentifier with names. A token's code is
 * returned, while its name, number or string goes to the compiler. Errors leave by exception.
 */
#include "engine/script/es_lexer.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "engine/core/kvo_error.h"
#include "engine/script/es_compiler.h"

namespace {
struct Word {
    const char* text;
    int token;
};

// Compared in this order, case-sensitively.
constexpr Word kKeywords[] = {
    {"true", kESTokTrue},         {"false", kESTokFalse},   {"TRUE", kESTokTrue},
    {"FALSE", kESTokFalse},       {"null", kESTokNull},     {"undefined", kESTokUndefined},
    {"Infinity", kESTokInfinity}, {"break", kESTokBreak},   {"case", kESTokCase},
    {"continue", kESTokContinue}, {"default", kESTokDefault}, {"delete", kESTokDelete},
    {"else", kESTokElse},         {"for", kESTokFor},       {"function", kESTokFunction},
    {"if", kESTokIf},             {"in", kESTokIn},         {"new", kESTokNew},
    {"return", kESTokReturn},     {"switch", kESTokSwitch}, {"this", kESTokThis},
    {"typeof", kESTokTypeof},     {"var", kESTokVar},       {"void", kESTokVoid},
    {"while", kESTokWhile},       {"with", kESTokWith},     {"do", kESTokenDo},
};

// Words that have no token of their own; LookupKeyword rejects them instead of letting them pass
// as identifiers.
constexpr const char* kReserved[] = {"catch",  "class", "const", "debugger", "enum",  "export",
                                     "extends", "finally", "import", "super", "throw", "try"};

// NextChar grows an operator one character at a time, so every prefix of an entry must be an entry
// too: ">>>=" is reached through ">", ">>" and ">>>". The slash operators are absent because
// SkipComment has to tell them from comments.
constexpr Word kOperators[] = {
    {"=", kESTokAssign},      {"&", kESTokAnd},          {"&=", kESTokAndAssign},  {"^", kESTokXor},
    {"^=", kESTokXorAssign},  {"|", kESTokOr},           {"|=", kESTokOrAssign},   {"<<", kESTokShl},
    {"<<=", kESTokShlAssign}, {">>", kESTokShr},         {">>=", kESTokShrAssign}, {">>>", kESTokUShr},
    {">>>=", kESTokUShrAssign}, {")", kESTokRParen},     {"]", kESTokRBracket},    {":", kESTokColon},
    {",", kESTokComma},       {"--", kESTokDec},         {"}", kESTokRBrace},      {"==", kESTokEq},
    {">", kESTokGt},          {">=", kESTokGe},          {"++", kESTokInc},        {"<", kESTokLt},
    {"&&", kESTokLogAnd},     {"||", kESTokLogOr},       {"!", kESTokNot},         {"<=", kESTokLe},
    {"-", kESTokMinus},       {"-=", kESTokMinusAssign}, {"%", kESTokMod},         {"%=", kESTokModAssign},
    {"*", kESTokMul},         {"*=", kESTokMulAssign},   {"!=", kESTokNe},         {"~", kESTokBitNot},
    {"(", kESTokLParen},      {"[", kESTokLBracket},     {"+", kESTokPlus},        {"+=", kESTokPlusAssign},
    {"?", kESTokQuestion},    {";", kESTokSemicolon},    {"{", kESTokLBrace},      {"===", kESTokenStrictEq},
    {"!==", kESTokenStrictNe},
};

int OperatorToken(const std::string& text)
{
    for (const Word& w : kOperators)
        if (text == w.text)
            return w.token;
    return 0;
}

bool IsLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
} // namespace

// The number code is passed twice because integer and floating literals give the parser the same
// token; both reach the compiler as a double.
CKvoESLexer::CKvoESLexer(const char* source, std::size_t length, CKvoESCompiler* compiler, bool fromFile)
    : CKvoLexer(source, length, fromFile, kESTokNumber, kESTokNumber, kESTokString, kESTokDot), m_compiler(compiler)
{
}

CKvoESLexer::~CKvoESLexer() = default;

bool CKvoESLexer::IsSpace(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Bytes from 0x80 up are name characters, so names may hold UTF-8 text.
bool CKvoESLexer::IsIdStart(int c) { return IsLetter(c) || c == '_' || c == '$' || c >= 0x80; }

bool CKvoESLexer::IsIdChar(int c) { return IsIdStart(c) || (c >= '0' && c <= '9'); }

// The dot counts as a start so that a literal such as .5 is read as a number.
bool CKvoESLexer::IsNumberStart(int c) { return (c >= '0' && c <= '9') || c == '.'; }

bool CKvoESLexer::IsQuote(int c) { return c == '"' || c == '\''; }

// Answers -1 for anything that is no hex digit, including the end of the text, which is what stops
// the digit loop of an escape.
static int HexValue(int c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Codes come from at most four hex digits, so three bytes are enough. For example, 0xE9 becomes C3
// A9 and 0x20AC becomes E2 82 AC.
void CKvoESLexer::PutUtf8(unsigned code)
{
    if (code < 0x80) {
        PutTokenChar(static_cast<int>(code));
    } else if (code < 0x800) {
        PutTokenChar(static_cast<int>(0xC0 | (code >> 6)));
        PutTokenChar(static_cast<int>(0x80 | (code & 0x3F)));
    } else {
        PutTokenChar(static_cast<int>(0xE0 | (code >> 12)));
        PutTokenChar(static_cast<int>(0x80 | ((code >> 6) & 0x3F)));
        PutTokenChar(static_cast<int>(0x80 | (code & 0x3F)));
    }
}

// A string literal with the escape sequences of ECMAScript: \n, \t, \r,
// \b, \f, \v, \0, \xHH and \uHHHH stand for their characters, a backslash
// before a line end continues the line, before any other character it
// stands for that character.
void CKvoESLexer::ReadStringLiteral()
{
    // The opening quote is remembered because only the same one closes the literal; the other kind
    // is ordinary text inside it.
    const int quote = m_char;
    ClearToken();
    Advance();
    for (;;) {
        if (m_char == -1)
            Error("Encountered end of file within string literal");
        if (m_char == quote)
            break;
        if (m_char != '\\') {
            // A bare newline is accepted and kept in the string, but it must be counted here or
            // later messages would give the wrong line.
            if (m_char == '\n')
                CountLine();
            PutTokenChar(m_char);
            Advance();
            continue;
        }
        Advance();
        const int c = m_char;
        if (c == -1)
            Error("Encountered end of file within string literal");
        Advance();
        switch (c) {
        case 'n': PutTokenChar('\n'); break;
        case 't': PutTokenChar('\t'); break;
        case 'r': PutTokenChar('\r'); break;
        case 'b': PutTokenChar('\b'); break;
        case 'f': PutTokenChar('\f'); break;
        case 'v': PutTokenChar('\v'); break;
        case '0': PutTokenChar(0); break;
        // A continued line adds nothing to the string, yet still counts as a line.
        case '\n': CountLine(); break;
        case 'x':
        case 'u': {
            // \x41 reads 4 and then 1, giving 4 * 16 + 1 = 65, the letter A.
            const int digits = c == 'x' ? 2 : 4;
            unsigned code = 0;
            int read = 0;
            for (; read < digits && HexValue(m_char) >= 0; ++read, Advance())
                code = code * 16 + static_cast<unsigned>(HexValue(m_char));
            if (read == digits)
                PutUtf8(code);
            else
                PutTokenChar(c); // not an escape after all: the letter itself
            break;
        }
        default:
            PutTokenChar(c);
        }
    }
    Advance();
    SetStringValue(TerminateToken());
}

bool CKvoESLexer::SkipComment(int* token)
{
    if (m_char == '"' || m_char == '\'') {
        ReadStringLiteral();
        *token = kESTokString;
        return true;
    }
    if (m_char != '/')
        return false;
    // The slash is consumed before its meaning is known, so comment, "/=" and plain "/" must all
    // be settled from the next character here.
    Advance();
    if (m_char == '/') {
        // To the end of the line; a last line without its newline ends the text.
        while (m_char != '\n' && m_char != -1)
            Advance();
        *token = 0;
        return true;
    }
    if (m_char == '*') {
        Advance();
        for (;;) {
            if (m_char == -1)
                Error("Encountered end of file within comment");
            if (m_char == '*') {
                Advance();
                if (m_char == '/') {
                    Advance();
                    break;
                }
                continue;
            }
            if (m_char == '\n')
                CountLine();
            Advance();
        }
        *token = 0;
        return true;
    }
    if (m_char == '=') {
        Advance();
        *token = kESTokDivAssign;
        return true;
    }
    *token = kESTokDiv;
    return true;
}

// Answers the keyword's token, or 0 for an ordinary name. A reserved word gives no answer, since
// Error throws with the word and its line.
int CKvoESLexer::LookupKeyword(const char* name)
{
    for (const Word& w : kKeywords)
        if (std::strcmp(name, w.text) == 0)
            return w.token;
    for (const char* r : kReserved) {
        if (std::strcmp(name, r) == 0) {
            std::string text = "ECMAScript warning: reserved word '";
            text += name;
            text += "' used at line '" + std::to_string(GetLineNumber());
            Error(text.c_str());
        }
    }
    return 0;
}

int CKvoESLexer::MakeIdentifier(const char* name)
{
    m_compiler->SetNameValue(name);
    return kESTokIdentifier;
}

int CKvoESLexer::NextChar()
{
    // The longest operator of the table: every longer one extends a shorter one.
    std::string text(1, static_cast<char>(m_char));
    // Saved because Advance replaces m_char, and an unmatched character is returned as its own
    // code.
    const int first = m_char;
    Advance();
    int token = OperatorToken(text);
    if (!token)
        return first; // a character no rule accepts
    while (m_char != -1) {
        std::string longer = text + static_cast<char>(m_char);
        int t = OperatorToken(longer);
        // The character that does not fit has not been consumed, so it begins the next token: in
        // "a=-1", "=-" is no entry, "=" is returned and "-" remains.
        if (!t)
            break;
        text = longer;
        token = t;
        Advance();
    }
    return token;
}

// Decimal integers are below 2^31; a hexadecimal literal of up to eight
// digits keeps its unsigned value.
void CKvoESLexer::SetIntValue(int value)
{
    // The literal 0xFFFFFFFF arrives as the int -1; going through the unsigned type makes it
    // 4294967295 instead of -1.
    m_compiler->SetNumberValue(static_cast<double>(static_cast<std::uint32_t>(value)));
}

void CKvoESLexer::SetFloatValue(double value) { m_compiler->SetNumberValue(value); }

void CKvoESLexer::SetStringValue(const char* text) { m_compiler->SetStringValue(text); }

void CKvoESLexer::Error(const char* message) { throw CKvoError(message); }
