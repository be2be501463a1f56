// The lexer base under hooks of the scene reader's kind: commas are blanks,
// '-' starts a number, '#' starts a line comment.
#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/kvo_error.h"
#include "engine/loader/kvo_lexer.h"

namespace {
enum { kInt = 280, kFloat = 281, kString = 282, kPoint = 46, kName = 283 };

struct Token {
    int code;
    double number;
    std::string text;
    int line = 0;
    bool operator==(const Token& o) const { return code == o.code && number == o.number && text == o.text; }
};

class ClassicLikeLexer : public CKvoLexer {
public:
    ClassicLikeLexer(const std::string& text) : CKvoLexer(text.data(), text.size(), false, kInt, kFloat, kString, kPoint) {}
    ClassicLikeLexer(const char* path, bool) : CKvoLexer(path, true, kInt, kFloat, kString, kPoint) {}
    std::vector<Token> All()
    {
        std::vector<Token> out;
        for (int t; (t = GetToken()) > 0;) {
            out.push_back({t, number, text, GetLineNumber()});
            columns.push_back(GetColumn());
            number = 0;
            text.clear();
        }
        return out;
    }
    // The token loop reads the hooks' classes from tables instead.
    void UseTables()
    {
        for (int c = 0; c < 256; ++c) {
            spaceBytes[c] = IsSpace(c);
            nameBytes[c] = IsIdChar(c);
            startBytes[c] = c == '#'           ? kAskHooks
                            : IsQuote(c)       ? kStartsString
                            : IsNumberStart(c) ? kStartsNumber
                            : IsIdStart(c)     ? kStartsName
                                               : kAskHooks;
        }
        SetCharTables(spaceBytes, nameBytes);
        SetStartTable(startBytes);
    }
    std::vector<int> columns;

protected:
    bool IsSpace(int c) override { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ','; }
    bool IsIdStart(int c) override
    {
        return c > 32 && c != 127 && !(c >= '0' && c <= '9') && !std::strchr("\"#'+,-.[\\]{}", c);
    }
    bool IsIdChar(int c) override { return IsIdStart(c) || (c >= '0' && c <= '9') || c == '+' || c == '-'; }
    bool IsNumberStart(int c) override { return (c >= '0' && c <= '9') || c == '.' || c == '-'; }
    bool IsQuote(int c) override { return c == '"'; }
    bool SkipComment(int*) override
    {
        if (m_char != '#')
            return false;
        while (m_char != '\n' && m_char != -1)
            Advance();
        return true;
    }
    int LookupKeyword(const char*) override { return 0; }
    int MakeIdentifier(const char* name) override
    {
        text = name;
        return kName;
    }
    int NextChar() override
    {
        int c = m_char;
        Advance();
        return c;
    }
    void SetIntValue(int v) override { number = v; }
    void SetFloatValue(double v) override { number = v; }
    void SetStringValue(const char* t) override { text = t; }
    void Error(const char* message) override { throw CKvoError(message); }

private:
    double number = 0;
    std::string text;
    unsigned char spaceBytes[256] = {};
    unsigned char nameBytes[256] = {};
    unsigned char startBytes[256] = {};
};

std::vector<Token> Lex(const std::string& text) { return ClassicLikeLexer(text).All(); }
} // namespace

TEST(LexerBase, Numbers)
{
    using V = std::vector<Token>;
    struct Case {
        const char* text;
        V tokens;
    } cases[] = {
        {"1,2,,3", V{{kInt, 1, ""}, {kInt, 2, ""}, {kInt, 3, ""}}},
        {"0x1F -0x10 0xFFFFFFFF 0x", V{{kInt, 31, ""}, {kInt, -16, ""}, {kInt, -1, ""}, {kInt, 0, ""}}},
        {"2147483647 2147483648 4294967296", V{{kInt, 2147483647, ""}, {kFloat, 2147483648.0, ""}, {kFloat, 4294967296.0, ""}}},
        {"1e0 1e 1e2 1.5E-1", V{{kInt, 1, ""}, {kInt, 1, ""}, {kFloat, 100, ""}, {kFloat, 0.15, ""}}},
        {".5 -.5 .5.3", V{{kFloat, 0.5, ""}, {kFloat, -0.5, ""}, {kFloat, 0.5, ""}, {kFloat, 0.3, ""}}},
        {"-a", V{{kInt, 0, ""}, {kName, 0, "a"}}},
        {"a.b 1a a-1", V{{kName, 0, "a"}, {kPoint, 0, ""}, {kName, 0, "b"}, {kInt, 1, ""}, {kName, 0, "a"},
                         {kName, 0, "a-1"}}},
        {"123456789012345678901234567890", V{{kFloat, 123456789012345678901234567890.0, ""}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Lex(c.text), c.tokens) << c.text;
}

TEST(LexerBase, StringsAndTheirEscapes)
{
    auto t = Lex("\"a\\\"b\\\\c\\nd\" \"x\ny\" z");
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0].text, "a\"b\\c\\nd");
    EXPECT_EQ(t[1].text, "x\ny");
    EXPECT_EQ(t[2].line, 2); // the newline inside the string counted
    std::string long_name(3000, 'n');
    EXPECT_EQ(Lex(long_name)[0].text, long_name); // the token buffer grows
    EXPECT_THROW(Lex("\"open"), CKvoError);
}

TEST(LexerBase, LinesFromTextAndFile)
{
    auto t = Lex("a\r\nb\rc # note\nd\r");
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(t[0].line, 1);
    EXPECT_EQ(t[1].line, 2);
    EXPECT_EQ(t[2].line, 3);
    EXPECT_EQ(t[3].line, 4);

    // A file longer than one read block, with CR LF line ends.
    std::string path = ::testing::TempDir() + "lexer_base.txt";
    std::string text;
    for (int i = 0; i < 600; ++i)
        text += "w" + std::to_string(i) + "\r\n";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    ClassicLikeLexer fromFile(path.c_str(), true);
    auto all = fromFile.All();
    ASSERT_EQ(all.size(), 600u);
    EXPECT_EQ(all[599].text, "w599");
    EXPECT_EQ(all[599].line, 600);
    std::remove(path.c_str());

    ClassicLikeLexer missing("/nonexistent/file", true);
    EXPECT_FALSE(missing.IsOpen());
    EXPECT_TRUE(missing.All().empty());
}

// A carriage return that ends a read block: the byte after it, in the next
// block, tells a CR LF pair from a lone CR, and is read once.
TEST(LexerBase, ACarriageReturnEndingAReadBlock)
{
    std::string path = ::testing::TempDir() + "lexer_block_cr.txt";
    for (const char* after : {"\nb c", "b c", "\rb c", ""}) {
        const std::string text = std::string(1023, 'a') + "\r" + after;
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_TRUE(f);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
        ClassicLikeLexer fromFile(path.c_str(), true), fromText(text);
        auto read = fromFile.All();
        EXPECT_EQ(read, fromText.All()) << after;
        ASSERT_EQ(read.size(), *after ? 3u : 1u) << after;
        if (*after) {
            EXPECT_EQ(read[1].text, "b");
            EXPECT_EQ(read[1].line, after[0] == '\r' ? 3 : 2) << after;
        }
    }
    std::remove(path.c_str());
}

// 0xFF is a byte like the others from 0x80 up; only NUL ends the input.
TEST(LexerBase, ByteFFIsANameByteAndNulEndsTheInput)
{
    auto tokens = Lex(std::string("a \xFF b"));
    ASSERT_EQ(tokens.size(), 3u);
    EXPECT_EQ(tokens[1].text, "\xFF");
    EXPECT_EQ(Lex(std::string("a \0 b", 5)).size(), 1u);
}

// Tables for the character classes give the tokens, lines and columns of the
// hooks, across line ends of every kind, a byte held back after a lone CR,
// names longer than the token buffer and names of every length split by the
// file's read blocks.
TEST(LexerBase, CharTablesReadAsTheHooks)
{
    std::string blocks;
    while (blocks.size() < 3000)
        blocks += "name" + std::to_string(blocks.size()) + (blocks.size() % 7 ? " " : "\r\n");
    // Names of 1 to 40 bytes in turn, a short one after a long one, around
    // the 16 bytes a name is copied by and across the read blocks.
    std::string lengths;
    for (int n = 0; lengths.size() < 3000; ++n)
        lengths += std::string(1 + n * 7 % 40, static_cast<char>('a' + n % 26)) + " ";
    const std::string texts[] = {
        "a\r\nbc\rde # note\nf\r", "a\rbcd e", "x\xFFy \"s t\" 1.5 -2 a-1 a.b", std::string(3000, 'n') + " z",
        std::string("ab\0cd", 5), blocks, lengths,
    };
    std::string path = ::testing::TempDir() + "lexer_tables.txt";
    for (const std::string& text : texts) {
        ClassicLikeLexer hooks(text), tables(text);
        tables.UseTables();
        EXPECT_EQ(tables.All(), hooks.All()) << text.substr(0, 40);
        EXPECT_EQ(tables.columns, hooks.columns) << text.substr(0, 40);

        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_TRUE(f);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
        ClassicLikeLexer fromFile(path.c_str(), true), plain(path.c_str(), true);
        fromFile.UseTables();
        auto viaTables = fromFile.All(), viaHooks = plain.All();
        EXPECT_EQ(viaTables, viaHooks) << text.substr(0, 40);
        for (std::size_t i = 0; i < viaTables.size() && i < viaHooks.size(); ++i)
            EXPECT_EQ(viaTables[i].line, viaHooks[i].line) << i;
        EXPECT_EQ(fromFile.columns, plain.columns) << text.substr(0, 40);
    }
    std::remove(path.c_str());
}

namespace {

// The pseudo-random digits of a literal made from a seed, with a point
// before digit `point` (none when it is past the last).
std::string DigitRun(std::uint64_t seed, int digits, int point)
{
    std::string text;
    std::uint64_t r = seed;
    for (int d = 0; d < digits; ++d) {
        if (d == point)
            text += '.';
        r = r * 6364136223846793005u + 1;
        text += static_cast<char>('0' + (r >> 60) % 10);
    }
    return text;
}

} // namespace

// Literals of few digits are converted without the text; their values must
// stay the nearest double, bit for bit, as the conversion of the text gives.
TEST(LexerBase, FloatsAreTheNearestDouble)
{
    std::vector<std::string> literals = {
        "0.1", "0.3", "-0.0", "0.000", "1.5e-1", "9007199254740992.0", "9007199254740993.0",
        "9007199254740995.0", "1e22", "1e23", "1.0e-22", "1e-23", "123456789012345678.9", "1234567890123456789.0",
        "0.1234567890123456789", "4.35", "2.675", "1.7976931348623157e308", "4.9e-324", "1e400", "1e-400",
        ".5e3", "-17.617", "0.072", "123456789012345678901234567890123456789012345.5",
        "0.000000000000000000000000000000000000000000000000000000001234",
    };
    // A sweep of short literals of every length and power near the limits.
    std::uint64_t seed = 12345;
    for (int i = 0; i < 20000; ++i) {
        seed = seed * 6364136223846793005u + 1442695040888963407u;
        int digits = 1 + static_cast<int>((seed >> 33) % 20);
        int point = static_cast<int>((seed >> 20) % static_cast<std::uint64_t>(digits + 1));
        int exponent = static_cast<int>((seed >> 8) % 61) - 30;
        std::string text = DigitRun(seed, digits, point);
        if (point == digits)
            text += ".0";
        if (exponent)
            text += "e" + std::to_string(exponent);
        literals.push_back(text);
    }
    for (const std::string& literal : literals) {
        auto tokens = Lex(literal);
        ASSERT_EQ(tokens.size(), 1u) << literal;
        if (tokens[0].code != kFloat)
            continue; // "1e0" and the like read as integers
        bool negative = literal[0] == '-';
        double expected = 0;
        const char* begin = literal.data() + (negative ? 1 : 0);
        auto result = std::from_chars(begin, literal.data() + literal.size(), expected);
        if (result.ec == std::errc::result_out_of_range)
            continue; // huge and tiny literals take the text's conversion in both
        if (negative)
            expected = -expected;
        EXPECT_EQ(std::memcmp(&tokens[0].number, &expected, sizeof expected), 0)
            << literal << " read as " << tokens[0].number << ", expected " << expected;
    }
}

// A literal is read straight from the buffered bytes when they hold all of
// it: the tokens must be those of the literal read alone at the end of the
// text (which takes the general path), bit for bit, and so must a file of
// them that puts literals across its read blocks and behind every line end.
TEST(LexerBase, NumbersReadFromTheBufferReadAsAlone)
{
    std::vector<std::string> literals = {
        "0", "-0", "+7", "007", "-0.0", "12.", "-12.", "0.5", "-17.617", "0.072", "2147483647", "2147483648",
        "-2147483648", "9007199254740992", "9007199254740993", "9007199254740992.0", "9007199254740993.0",
        "1234567890123456789", "12345678901234567890", "0.1234567890123456789", "0.12345678901234567891",
        "0x1F", "0X", "1e5", "1E", "1.5e-3", "1.2.3", ".5", "-.5", "-a", "+", "1-2", "3a",
    };
    std::uint64_t seed = 777;
    for (int i = 0; i < 3000; ++i) {
        seed = seed * 6364136223846793005u + 1442695040888963407u;
        int digits = 1 + static_cast<int>((seed >> 33) % 21);
        int point = static_cast<int>((seed >> 20) % static_cast<std::uint64_t>(digits + 2));
        std::string text = (seed >> 40) % 3 == 0 ? "-" : "";
        text += DigitRun(seed, digits, point);
        literals.push_back(text);
    }
    auto same = [](const std::vector<Token>& a, const std::vector<Token>& b) {
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (a[i].code != b[i].code || a[i].text != b[i].text ||
                std::memcmp(&a[i].number, &b[i].number, sizeof a[i].number) != 0)
                return false;
        return true;
    };
    const char* const separators[] = {" ", ",", "\r\n", "\r", "\n", "\t"};
    std::string file;
    std::vector<Token> expected;
    int line = 1;
    for (std::size_t i = 0; i < literals.size(); ++i) {
        const std::string& literal = literals[i];
        std::vector<Token> alone = Lex(literal);
        EXPECT_TRUE(same(Lex(literal + " "), alone)) << literal;
        const std::string followed = literal + ",";
        ClassicLikeLexer tables(followed);
        tables.UseTables();
        EXPECT_TRUE(same(tables.All(), alone)) << literal;
        for (Token& t : alone)
            t.line = line;
        expected.insert(expected.end(), alone.begin(), alone.end());
        const char* separator = separators[i % 6];
        file += literal + separator;
        if (separator[0] == '\r' || separator[0] == '\n')
            ++line;
    }
    std::string path = ::testing::TempDir() + "lexer_numbers.txt";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);
    ClassicLikeLexer fromFile(path.c_str(), true);
    fromFile.UseTables();
    std::vector<Token> read = fromFile.All();
    std::remove(path.c_str());
    EXPECT_TRUE(same(read, expected));
    ASSERT_EQ(read.size(), expected.size());
    for (std::size_t i = 0; i < read.size(); ++i)
        ASSERT_EQ(read[i].line, expected[i].line) << i;
}
