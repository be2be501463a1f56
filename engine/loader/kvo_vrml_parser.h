// The classic-encoding reader: an LALR(1) parser generated from the grammar
// in kvo_vrml_grammar.y, whose actions call the loader's node-building
// operations. It gathers the numbers, integers, strings and booleans of a
// field value and turns them into the value of the field's type.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/kvo_class.h"
#include "engine/core/kvo_image.h"
#include "engine/core/kvo_string.h"
#include "engine/loader/kvo_scene_reader.h"
#include "engine/loader/kvo_vrml_lexer.h"

class CKvoAttributeSymbol;
class CKvoClassSymbol;
class CKvoProtoSymbol;
class CKvoRefObject;
class CKvoString;
class CKvoVrmlLexer;

// A name read lately, with what was looked up for it: the same few
// names (node types, fields, keywords) make up most of a world, and each
// lookup by text is answered once rather than at every use.
struct sKvoVrmlName {
    CKvoString* text = nullptr; // kept; null for a slot not used yet
    std::size_t length = 0;
    std::uint64_t head[2] = {}; // the first 16 bytes, as the lexer's TokenHead
    int keyword = 0; // the keyword token, 0 for a name that is none
    int keywordValue = 0;
    // LookupAttribute's answers while those classes are the node being
    // built, the last one first: a field name such as "radius" belongs to
    // more than one of the node types that take turns in a world.
    struct Field {
        const CKvoClassSymbol* of = nullptr;
        unsigned epoch = 0;
        CKvoAttributeSymbol* attribute = nullptr;
        int token = 0;
    } fields[2];
};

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
    // The grammar asks for every token, telling how many entries its
    // stacks hold: defined inline below, so it is no call through the
    // library's symbol table.
    int NextToken(uKvoVrmlToken* value, std::ptrdiff_t depth);
    // Formats "VRML97 Load error: [text] at line N" and throws it.
    [[noreturn]] void Error(const char* text);

    // Value gathering, called by the grammar's reductions.
    void PushNumber(double value) { m_numbers.push_back(value); }
    void PushInt(int value) { m_integers.push_back(value); }
    void PushBool(bool value) { m_booleans.push_back(value); }
    void PushString(CKvoString* value) { m_strings.push_back(value); }
    // The numbers the lexer read with a field name (up to four), and their
    // gathering by the field's action, as number items would be gathered.
    double* AheadNumbers() { return m_ahead; }
    void PushAhead(int count)
    {
        for (int k = 0; k < count; ++k)
            m_numbers.push_back(m_ahead[k]);
    }
    void ClearValues();
    // The value of that type from what was gathered (a pointer the loader
    // reads or copies during its call); clears the accumulators.
    void* MakeValue(eValueType type);

    // Grammar actions that need more than one loader call.
    void SetFieldValue(CKvoAttributeSymbol* attribute, eValueType type);
    // The same for a single value of numbers read with its field name, of
    // that count (as the field name's token tells): PushAhead(count) and
    // SetFieldValue in one.
    void SetAheadValue(CKvoAttributeSymbol* attribute, eValueType type, int count);
    void Declare(eValueType type, CKvoString* name);
    void DeclareIS(eValueType type, CKvoString* name, CKvoString* target);
    void EndExternProto();
    void UnknownField(CKvoString* name);
    // The member's name as a new string owned by the parser.
    CKvoString* NameOf(CKvoAttributeSymbol* attribute);
    // Strings made while reading are kept until the load ends, so an error
    // anywhere leaves none behind (all but the names read once, below).
    CKvoString* Keep(CKvoString* s);
    // The slot of the name of that length (no NUL in it), whose first 16
    // bytes are head (zero past its end): *fresh tells that it was just made
    // for it, with a new kept string and nothing else known.
    // A name likely to be read once (a DEF or USE name) is given a slot of
    // its own when it is not among the recent ones, which it then leaves as
    // they are; that slot alone holds its string, until the next such name.
    // Defined inline below: it runs for every name of a world.
    sKvoVrmlName& RecentNameOf(const char* name, std::size_t length, const std::uint64_t head[2], bool once,
                               bool* fresh);
    // Counts the actions that may change the class tables, a class's
    // attributes or the scope: answers kept for names hold while it stays.
    unsigned Epoch() const { return m_epoch; }
    // The loader for a grammar action that may add class symbols or
    // attributes, or change the scope: the kept answers are dropped first.
    CKvoFileLoader* Declaring()
    {
        ++m_epoch;
        return m_loader;
    }
    // BeginMakeNode of a node type name read by the lexer, with the class
    // symbol kept for that name string in the current scope.
    void BeginNode(CKvoString* typeName);

private:
    int Run(const char* source, std::size_t length, bool fromFile);
    // RecentNameOf for a name not among the recent ones: its new slot.
    sKvoVrmlName& MakeRecentName(sKvoVrmlName& slot, const char* name, std::size_t length,
                                 const std::uint64_t head[2], bool once);
    // SetFieldValue of the value made (null for a node field's).
    void SetMadeValue(CKvoAttributeSymbol* attribute, void* value);
    void ReleaseKept();
    void ReleaseHeld();

    CKvoVrmlLexer* m_lexer = nullptr;
    std::vector<double> m_numbers;
    double m_ahead[4] = {};
    std::vector<int> m_integers;
    std::vector<CKvoString*> m_strings;
    std::vector<bool> m_booleans;
    std::vector<CKvoString*> m_kept;
    // Names read lately, by a hash of their text; each is also in m_kept.
    static constexpr std::size_t kRecentNames = 256;
    sKvoVrmlName m_recentNames[kRecentNames];
    sKvoVrmlName m_onceName;
    // The class symbols of node type names lately begun, by the address of
    // the kept name string.
    struct RecentClass {
        const CKvoString* name = nullptr;
        const CKvoProtoSymbol* scope = nullptr;
        unsigned epoch = 0;
        CKvoClassSymbol* cls = nullptr;
    };
    static constexpr std::size_t kRecentClasses = 64;
    RecentClass m_recentClasses[kRecentClasses];
    // Whether an attribute is the own member of the class of the node being
    // built, by the address of the attribute.
    struct RecentField {
        const CKvoAttributeSymbol* attribute = nullptr;
        const CKvoClassSymbol* cls = nullptr;
        unsigned epoch = 0;
        bool own = false;
    };
    static constexpr std::size_t kRecentFields = 64;
    RecentField m_recentFields[kRecentFields];
    // Starts at 1, so that no slot made empty matches.
    unsigned m_epoch = 1;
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

inline sKvoVrmlName& CKvoVrmlParser::RecentNameOf(const char* name, std::size_t length, const std::uint64_t head[2],
                                                  bool once, bool* fresh)
{
    // Strings are never changed once made, so one string may stand for
    // every use of a name: a world of many shapes names the same few node
    // types over and over, and each would otherwise be a string of its own
    // until the load ends.
    std::uint64_t h = (head[0] ^ (head[1] * 0x9E3779B97F4A7C15u) ^ length) * 0xFF51AFD7ED558CCDu;
    for (std::size_t k = 16; k < length; ++k)
        h = (h ^ static_cast<unsigned char>(name[k])) * 0x100000001B3u;
    h ^= h >> 29;
    sKvoVrmlName& slot = m_recentNames[h % kRecentNames];
    *fresh = !(slot.text && slot.length == length && slot.head[0] == head[0] && slot.head[1] == head[1] &&
               (length <= 16 || std::memcmp(slot.text->GetBuf() + 16, name + 16, length - 16) == 0));
    return *fresh ? MakeRecentName(slot, name, length, head, once) : slot;
}

inline int CKvoVrmlParser::NextToken(uKvoVrmlToken* value, std::ptrdiff_t depth)
{
    // A field read with its numbers takes one stack entry where its tokens
    // take up to five (with the reductions before it): only well below the
    // 1024 entries, so that the stacks overflow at the same token either way.
    constexpr std::ptrdiff_t kValueRoom = 1000;
    value->d = 0;
    m_lexer->SetValue(value);
    m_lexer->SetValueRoom(depth + 16 < kValueRoom);
    int token = m_lexer->GetToken();
    m_lexer->SetValue(nullptr);
    m_lexer->SetNodeNameNext(token == CKvoVrmlLexer::kDefToken || token == CKvoVrmlLexer::kUseToken);
    m_lexer->SetPrevious(token);
    return token < 0 ? 0 : token;
}
