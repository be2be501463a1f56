#include "engine/loader/kvo_vrml_lexer.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/kvo_string.h"
#include "engine/loader/kvo_file_loader.h"
#include "engine/loader/kvo_vrml_parser.h"

namespace {
constexpr int kInteger = 280, kFloat = 281, kString = 282, kPoint = 46;
constexpr int kIdentifier = CKvoVrmlLexer::kIdentifier;

struct Keyword {
    const char* text;
    int token;
    int value;
};
const Keyword kKeywords[] = {
    {"SFBool", 306, 0},      {"MFBool", 307, 1},      {"SFColor", 308, 2},      {"MFColor", 309, 3},
    {"SFDouble", 310, 4},    {"MFDouble", 311, 5},    {"SFFloat", 312, 6},      {"MFFloat", 313, 7},
    {"SFImage", 314, 8},     {"MFImage", 315, 9},     {"SFInt32", 316, 10},     {"MFInt32", 317, 11},
    {"SFNode", 318, 12},     {"MFNode", 319, 13},     {"SFRotation", 320, 14},  {"MFRotation", 321, 15},
    {"SFString", 322, 16},   {"MFString", 323, 17},   {"SFTime", 324, 18},      {"MFTime", 325, 19},
    {"SFVec2f", 326, 20},    {"MFVec2f", 327, 21},    {"SFVec3f", 328, 22},     {"MFVec3f", 329, 23},
    {"field", 275, 0},       {"initializeOnly", 275, 0}, {"exposedField", 276, 0}, {"inputOutput", 276, 0},
    {"eventIn", 277, 0},     {"inputOnly", 277, 0},   {"eventOut", 278, 0},     {"outputOnly", 278, 0},
    {"Script", 274, 0},      {"ShaderProgram", 279, 0}, {"PROTO", 266, 0},      {"EXTERNPROTO", 267, 0},
    {"IS", 258, 0},          {"DEF", 259, 0},         {"USE", 260, 0},          {"ROUTE", 261, 0},
    {"TO", 262, 0},          {"TRUE", 263, 0},        {"true", 263, 0},         {"True", 263, 0},
    {"FALSE", 264, 0},       {"false", 264, 0},       {"False", 264, 0},        {"NULL", 265, 0},
    {"PROFILE", 268, 0},     {"COMPONENT", 269, 0},   {"IMPORT", 270, 0},       {"EXPORT", 271, 0},
    {"AS", 272, 0},          {"META", 273, 0},
};
} // namespace

namespace {
// The keywords by their first byte and their length (all are shorter than 16 bytes).
constexpr std::size_t kKeywordLengths = 16;
struct KeywordsByStart {
    std::vector<const Keyword*> lists[256][kKeywordLengths];
    KeywordsByStart()
    {
        for (const Keyword& k : kKeywords)
            if (std::strlen(k.text) < kKeywordLengths)
                lists[static_cast<unsigned char>(k.text[0])][std::strlen(k.text)].push_back(&k);
    }
};
} // namespace

int KvoVrmlFieldToken(int valueType)
{
    if (valueType == eMFBool)
        return 330;
    if (valueType == eMFImage)
        return 331;
    if (valueType < eSFBool || valueType > eMFVec3f)
        return -1;
    // The table skips MFBool (1) and MFImage (9).
    int skipped = (valueType > eMFBool ? 1 : 0) + (valueType > eMFImage ? 1 : 0);
    return 284 + valueType - skipped;
}

namespace {
// Whether a name right after that token is read by the grammar as a name
// (of a PROTO, a declaration, an IS target, a route's node or field, an
// import or export, a profile or component) rather than as a field of the
// node being built.
bool NameFollows(int token)
{
    switch (token) {
    case 258: // IS
    case 261: // ROUTE
    case 262: // TO
    case 266: // PROTO
    case 267: // EXTERNPROTO
    case 268: // PROFILE
    case 269: // COMPONENT
    case 270: // IMPORT
    case 271: // EXPORT
    case 272: // AS
    case '.':
        return true;
    default:
        return token >= 306 && token <= 329; // a type name
    }
}

// Whether only a node may follow the last two tokens: the name after DEF,
// or an SFNode or MFNode field name read as a field, not as a name.
bool NodeFollows(int previous, int beforePrevious)
{
    constexpr int kSFNode = 294, kMFNode = 295;
    if (previous == kIdentifier)
        return beforePrevious == CKvoVrmlLexer::kDefToken;
    return (previous == kSFNode || previous == kMFNode) && !NameFollows(beforePrevious);
}
} // namespace

int CKvoVrmlLexer::ReadHeader()
{
    std::string line;
    for (;;) {
        Advance();
        if (m_char == -1)
            return 2;
        if (m_char == '\n')
            break;
        if (line.size() < 64)
            line.push_back(static_cast<char>(m_char));
    }
    CountLine();
    int result = 2;
    if (line.compare(0, 15, "#VRML V2.0 utf8") == 0) {
        result = 0;
    } else if (line.size() >= 14 && line.compare(0, 6, "#X3D V") == 0 && (line[6] == '3' || line[6] == '4') &&
               line[7] == '.' && line[8] != ' ' && line.compare(9, 5, " utf8") == 0) {
        // Every X3D 3.x and 4.x classic file shares the encoding of 3.0.
        result = 1;
    }
    m_x3d = result == 1;
    return result;
}

bool CKvoVrmlLexer::IsSpace(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == ',';
}

namespace {
// Which bytes may start a name: not the controls, space, DEL, the digits
// and "\"#'+,-.[\\]{}". Every byte of a world is tested, so the answer is
// one table read.
struct VrmlIdStartBytes {
    bool start[256];
    constexpr VrmlIdStartBytes() : start{}
    {
        const char* excluded = "\"#'+,-.[\\]{}";
        for (int c = 0; c < 256; ++c) {
            bool ok = !(c <= 32 || c == 127 || (c >= '0' && c <= '9'));
            for (const char* p = excluded; *p; ++p)
                if (c == static_cast<unsigned char>(*p))
                    ok = false;
            start[c] = ok;
        }
    }
};
constexpr VrmlIdStartBytes kVrmlIdStartBytes;

// The same classes as tables for the token loop: the blanks (with the
// comma) and the bytes inside a name (a start byte, a digit, '+' or '-').
// What each byte starts: only '#' (a comment) is left to the hooks; a byte
// that starts no string, number or name is a token by itself, as NextChar
// answers.
struct VrmlTokenBytes {
    unsigned char space[256];
    unsigned char name[256];
    unsigned char start[256];
    constexpr VrmlTokenBytes() : space{}, name{}, start{}
    {
        for (int c = 0; c < 256; ++c) {
            space[c] = c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == ',';
            name[c] = kVrmlIdStartBytes.start[c] || (c >= '0' && c <= '9') || c == '+' || c == '-';
            const bool number = (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+';
            start[c] = c == '"'                     ? CKvoLexer::kStartsString
                       : number                     ? CKvoLexer::kStartsNumber
                       : kVrmlIdStartBytes.start[c] ? CKvoLexer::kStartsName
                       : c == '#'                   ? CKvoLexer::kAskHooks
                                                    : CKvoLexer::kIsToken;
        }
    }
};
constexpr VrmlTokenBytes kVrmlTokenBytes;
} // namespace

CKvoVrmlLexer::CKvoVrmlLexer(const char* source, std::size_t length, CKvoVrmlParser* parser, bool fromFile)
    : CKvoLexer(source, length, fromFile, kInteger, kFloat, kString, kPoint), m_parser(parser)
{
    SetCharTables(kVrmlTokenBytes.space, kVrmlTokenBytes.name);
    SetStartTable(kVrmlTokenBytes.start);
}

bool CKvoVrmlLexer::IsIdStart(int c)
{
    return c >= 0 && c < 256 && kVrmlIdStartBytes.start[c];
}

bool CKvoVrmlLexer::IsIdChar(int c)
{
    if ((c >= '0' && c <= '9') || c == '+' || c == '-')
        return true;
    return IsIdStart(c);
}

// A '+' sign starts a number too, as the classic encoding's number syntax allows.
bool CKvoVrmlLexer::IsNumberStart(int c) { return (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+'; }

bool CKvoVrmlLexer::IsQuote(int c) { return c == '"'; }

bool CKvoVrmlLexer::SkipComment(int* token)
{
    *token = 0;
    if (m_char != '#')
        return false;
    Advance();
    if (m_char == -1)
        return true;
    if (m_x3d && m_char == '/') {
        Advance();
        if (m_char == '*') {
            // Block comment up to "*/#".
            int state = 0;
            for (;;) {
                Advance();
                if (m_char == -1)
                    Error("Encountered end of file within comment");
                if (m_char == '\n')
                    CountLine();
                if (m_char == '*')
                    state = 1;
                else if (state == 1 && m_char == '/')
                    state = 2;
                else if (state == 2 && m_char == '#')
                    break;
                else
                    state = 0;
            }
            Advance();
            return true;
        }
    }
    while (m_char != -1 && m_char != '\n')
        Advance();
    return true;
}

int CKvoVrmlLexer::KeywordOf(const char* name, std::size_t length, int* value)
{
    // Only the keywords with the name's first byte and its length are
    // compared (seldom more than one).
    if (length >= kKeywordLengths)
        return 0;
    static const KeywordsByStart table;
    const std::vector<const Keyword*>& candidates = table.lists[static_cast<unsigned char>(name[0])][length];
    // Every keyword has two bytes at least: the second tells most apart.
    for (const Keyword* k : candidates)
        if (k->text[1] == name[1] && std::memcmp(k->text, name, length) == 0) {
            *value = k->value;
            return k->token;
        }
    return 0;
}

// Every name of a world comes here first: it is found among the names read
// lately, which keep their keyword and field answers. The name is the token
// just read: its length is known.
[[gnu::always_inline]] inline sKvoVrmlName& CKvoVrmlLexer::RecentName(const char* name)
{
    const std::size_t length = static_cast<std::size_t>(TokenLength());
    std::uint64_t head[2];
    TokenHead(head);
    bool fresh = false;
    sKvoVrmlName& recent = m_parser->RecentNameOf(name, length, head, m_nodeNameNext, &fresh);
    if (fresh)
        recent.keyword = KeywordOf(name, length, &recent.keywordValue);
    return recent;
}

[[gnu::always_inline]] inline int CKvoVrmlLexer::NameOrField(sKvoVrmlName& recent, const char* name)
{
    // The name after DEF or USE is the same name whichever token it is read
    // as: the field lookup is left out there, since it would not change the
    // node that is built.
    if (!m_nodeNameNext) {
        // The member a name finds depends only on the node being built, as
        // long as no declaration changed the classes.
        CKvoFileLoader* loader = m_parser->GetLoader();
        const CKvoClassSymbol* cls = loader->GetNodeClass();
        const unsigned epoch = m_parser->Epoch();
        auto* field = recent.fields;
        if (field->of != cls || field->epoch != epoch) {
            if (field[1].of == cls && field[1].epoch == epoch) {
                std::swap(field[0], field[1]);
            } else {
                field[1] = field[0];
                CKvoAttributeSymbol* attribute = loader->LookupAttribute(name);
                field->of = cls;
                field->epoch = epoch;
                field->attribute = attribute;
                field->token = attribute ? KvoVrmlFieldToken(attribute->GetMember()->Resolved()->m_type) : 0;
            }
        }
        if (field->attribute && field->token > 0) {
            if (m_value)
                m_value->a = field->attribute;
            // A field of a single value of numbers, where the grammar reads
            // a field and not a name, whose numbers follow on its line: one
            // token for all, the same value and the same line for any error
            // at it. Where a name is read, or near the stacks' end, the
            // numbers stay tokens of their own.
            int count = 0;
            const int valueToken = m_valueRoom ? ValueToken(field->token, &count) : 0;
            if (valueToken && !NameFollows(m_previous) && ReadNumbersAhead(count, m_parser->AheadNumbers()))
                return valueToken;
            return field->token;
        }
    }
    if (m_value) {
        m_value->s = recent.text;
        // A node type name with its '{' on its line, where only a node may
        // follow, is one token: the stacks take the same entries for both
        // (the grammar reads an empty item for the '{'), and the node is
        // begun before the next token is read, at the same line.
        if (NodeFollows(m_previous, m_beforePrevious) && TakeAhead('{'))
            return kTypeOpen;
    }
    return kIdentifier;
}

int CKvoVrmlLexer::LookupKeyword(const char* name)
{
    sKvoVrmlName& recent = RecentName(name);
    m_name = &recent;
    if (recent.keyword && m_value)
        m_value->i = recent.keywordValue;
    return recent.keyword;
}

int CKvoVrmlLexer::MakeIdentifier(const char* name) { return NameOrField(*m_name, name); }

int CKvoVrmlLexer::NameToken(const char* name)
{
    // Both steps in one call, with the slot found once.
    sKvoVrmlName& recent = RecentName(name);
    m_name = &recent;
    if (recent.keyword) {
        if (m_value)
            m_value->i = recent.keywordValue;
        return recent.keyword;
    }
    return NameOrField(recent, name);
}

int CKvoVrmlLexer::NextChar()
{
    int c = m_char;
    Advance();
    return c;
}

void CKvoVrmlLexer::SetIntValue(int value)
{
    if (m_value)
        m_value->i = value;
}

void CKvoVrmlLexer::SetFloatValue(double value)
{
    if (m_value)
        m_value->d = value;
}

void CKvoVrmlLexer::SetStringValue(const char* text)
{
    if (m_value)
        m_value->s = m_parser->Keep(new CKvoString(text));
}

void CKvoVrmlLexer::Error(const char* message) { m_parser->Error(message); }
