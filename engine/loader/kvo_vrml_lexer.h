// The classic-encoding lexer (VRML97 and X3D classic): the header check,
// comments (block comments in X3D files), strings, numbers, keywords and
// names. While a node is open, a name that is one of its members comes back
// as a field-name token telling the member's value type.
#pragma once

#include <cstddef>

#include "engine/loader/kvo_lexer.h"

class CKvoVrmlParser;
struct sKvoVrmlName;
union uKvoVrmlToken;

class KVO_API CKvoVrmlLexer : public CKvoLexer {
public:
    // From a path (fromFile) or from a text of that length.
    CKvoVrmlLexer(const char* source, std::size_t length, CKvoVrmlParser* parser, bool fromFile);

    // 0 for a VRML97 header, 1 for an X3D header, 2 for anything else.
    int ReadHeader();
    bool IsX3D() const { return m_x3d; }

    // Where token values go: set by the parser before each token.
    void SetValue(uKvoVrmlToken* value) { m_value = value; }
    // Tells that the token before the next one is the keyword DEF or USE:
    // a node name follows, read as a name whether or not the node being
    // built has a field of that name (the grammar takes both as the same name).
    void SetNodeNameNext(bool next) { m_nodeNameNext = next; }
    static constexpr int kDefToken = 259, kUseToken = 260;
    // Tells the token before the next one, and whether the parser's stacks
    // have room for a field's value read token by token: a field name that
    // may begin a single value of numbers is then read with the numbers
    // (ValueToken) when they follow on its line.
    void SetPrevious(int token)
    {
        m_beforePrevious = m_previous;
        m_previous = token;
    }
    static constexpr int kIdentifier = 283, kTypeOpen = 339;
    void SetValueRoom(bool room) { m_valueRoom = room; }
    // For a field-name token of a single value of numbers, the token of the
    // field name read with that value, and the count of its numbers; 0 for
    // the other tokens. They follow the field-name tokens.
    // Defined here, as the lexer asks it for every field name: a call of
    // the library's exported function could not be inlined.
    static int ValueToken(int fieldToken, int* count)
    {
        switch (fieldToken) {
        case 285: *count = 3; return 332; // SFColor
        case 287: *count = 1; return 333; // SFDouble
        case 289: *count = 1; return 334; // SFFloat
        case 296: *count = 4; return 335; // SFRotation
        case 300: *count = 1; return 336; // SFTime
        case 302: *count = 2; return 337; // SFVec2f
        case 304: *count = 3; return 338; // SFVec3f
        default: *count = 0; return 0;
        }
    }

protected:
    bool IsSpace(int c) override;
    bool IsIdStart(int c) override;
    bool IsIdChar(int c) override;
    bool IsNumberStart(int c) override;
    bool IsQuote(int c) override;
    bool SkipComment(int* token) override;
    int LookupKeyword(const char* name) override;
    int MakeIdentifier(const char* name) override;
    int NameToken(const char* name) override;
    int NextChar() override;
    void SetIntValue(int value) override;
    void SetFloatValue(double value) override;
    void SetStringValue(const char* text) override;
    void Error(const char* message) override;

private:
    // The keyword token of the name (its value in *value), or 0.
    static int KeywordOf(const char* name, std::size_t length, int* value);
    // The recent-name slot of the token just read, its keyword answer known.
    sKvoVrmlName& RecentName(const char* name);
    // The field-name token of the name for the node being built, or else
    // IDENTIFIER, with its value.
    int NameOrField(sKvoVrmlName& recent, const char* name);
    CKvoVrmlParser* m_parser;
    // The recent-name slot of the name LookupKeyword was given last: the
    // token loop asks MakeIdentifier about the same name next.
    sKvoVrmlName* m_name = nullptr;
    uKvoVrmlToken* m_value = nullptr;
    bool m_x3d = false;
    bool m_nodeNameNext = false;
    // The last two tokens read.
    int m_previous = 0;
    int m_beforePrevious = 0;
    bool m_valueRoom = false;
};

// The field-name token of a member of that value type; MFBool and MFImage
// members have tokens of their own after the others.
KVO_API int KvoVrmlFieldToken(int valueType);
