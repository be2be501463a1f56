// The classic-encoding reader: an LALR(1) parser generated from the grammar
// in kvo_vrml_grammar.y, whose actions call the loader's node-building
// operations. It gathers the numbers, integers, strings and booleans of a
// field value and turns them into the value of the field's type.
#pragma once

#include <string>
#include <vector>

#include "engine/core/kvo_class.h"
#include "engine/core/kvo_image.h"
#include "engine/loader/kvo_scene_reader.h"
#include "engine/loader/kvo_vrml_lexer.h"

class CKvoAttributeSymbol;
class CKvoRefObject;
class CKvoString;
class CKvoVrmlLexer;

// The eight-byte token value: integers and type codes, floats, names and
// strings, or the member of a field-name token.
union uKvoVrmlToken {
    int i;
    double d;
    CKvoString* s;
    CKvoAttributeSymbol* a;
};

class KVO_API CKvoVrmlParser : public CKvoSceneReader {
public:
    explicit CKvoVrmlParser(CKvoFileLoader* loader);
    ~CKvoVrmlParser() override;

    // A path (fromFile) or the world text; 0 on success, 1 after an error.
    int Load(const char* source, bool fromFile) override;
    // The same for a text of a known length (it may hold NUL bytes).
    int LoadText(const char* text, std::size_t length);
    int GetLineNumber() override;

    // Runs the parser over the lexer's tokens.
    void Parse();
    // The grammar asks for every token: defined inline below, so it is no
    // call through the library's symbol table.
    int NextToken(uKvoVrmlToken* value);
    // Formats "VRML97 Load error: [text] at line N" and throws it.
    [[noreturn]] void Error(const char* text);

    // Value gathering, called by the grammar's reductions.
    void PushNumber(double value) { m_numbers.push_back(value); }
    void PushInt(int value) { m_integers.push_back(value); }
    void PushBool(bool value) { m_booleans.push_back(value); }
    void PushString(CKvoString* value) { m_strings.push_back(value); }
    void ClearValues();
    // The value of that type from what was gathered (a pointer the loader
    // reads or copies during its call); clears the accumulators.
    void* MakeValue(eValueType type);

    // Grammar actions that need more than one loader call.
    void SetFieldValue(CKvoAttributeSymbol* attribute, eValueType type);
    void Declare(eValueType type, CKvoString* name);
    void DeclareIS(eValueType type, CKvoString* name, CKvoString* target);
    void EndExternProto();
    void UnknownField(CKvoString* name);
    // The member's name as a new string owned by the parser.
    CKvoString* NameOf(CKvoAttributeSymbol* attribute);
    // Strings made while reading are kept until the load ends, so an error
    // anywhere leaves none behind.
    CKvoString* Keep(CKvoString* s);
    // A kept string of that name: one of the names read lately when it
    // matches (node type names come back all the time), else a new one.
    CKvoString* KeepName(const char* name);

private:
    int Run(const char* source, std::size_t length, bool fromFile);
    void ReleaseKept();
    void ReleaseHeld();

    CKvoVrmlLexer* m_lexer = nullptr;
    std::vector<double> m_numbers;
    std::vector<int> m_integers;
    std::vector<CKvoString*> m_strings;
    std::vector<bool> m_booleans;
    std::vector<CKvoString*> m_kept;
    // Names read lately, by a hash of their text; each is also in m_kept.
    static constexpr std::size_t kRecentNames = 64;
    CKvoString* m_recentNames[kRecentNames] = {};
    // Single values, read by the loader during its call.
    union {
        bool b;
        int i;
        float f[4];
        double d;
        CKvoString* s;
    } m_single{};
    sKvoImage m_image;
    // The array built last, released when the next one is built.
    CKvoRefObject* m_held = nullptr;
    int m_errors = 0;
};

inline int CKvoVrmlParser::NextToken(uKvoVrmlToken* value)
{
    value->d = 0;
    m_lexer->SetValue(value);
    int token = m_lexer->GetToken();
    m_lexer->SetValue(nullptr);
    m_lexer->SetNodeNameNext(token == CKvoVrmlLexer::kDefToken || token == CKvoVrmlLexer::kUseToken);
    return token < 0 ? 0 : token;
}
