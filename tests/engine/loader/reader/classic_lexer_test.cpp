/*
 * Feeds short texts to the classic lexer and checks the token codes, values and line numbers that
 * come back. A helper builds a loader, a parser and a lexer for each text, pulls tokens until a
 * code of zero or less, and copies what each token carries into a plain record. Two tests compare
 * those records with a table and with literals. The last test drives the lexer directly, because
 * it expects an exception and checks its message word for word.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/kvo_error.h"
#include "engine/core/kvo_string.h"
#include "engine/loader/kvo_file_loader.h"
#include "engine/loader/kvo_vrml_lexer.h"
#include "engine/loader/kvo_vrml_parser.h"

namespace {

struct Tok {
    int code;
    std::string text; // names and strings
    double number;    // integers and floats
    int line;
};

std::vector<Tok> Lex(const std::string& text)
{
    CKvoFileLoader loader(nullptr, nullptr, 0);
    CKvoVrmlParser parser(&loader);
    CKvoVrmlLexer lexer(text.data(), text.size(), &parser, false);
    std::vector<Tok> out;
    // The cap turns a lexer that stops making progress into a wrong token count instead of a test
    // that hangs.
    for (int guard = 0; guard < 1000; ++guard) {
        uKvoVrmlToken value{};
        // The lexer writes a token's value through this pointer, so a zeroed union is handed over
        // before each GetToken and no value carries over from the token before.
        lexer.SetValue(&value);
        int code = lexer.GetToken();
        if (code <= 0)
            break;
        Tok t{code, "", 0, lexer.GetLineNumber()};
        // The code tells which union member is valid: 280 an integer, 281 a float, 282 a string
        // and 283 a name. Other tokens keep the number 0 and an empty text.
        if (code == 280)
            t.number = value.i;
        else if (code == 281)
            t.number = value.d;
        else if ((code == 282 || code == 283) && value.s)
            t.text = value.s->GetBuf() ? value.s->GetBuf() : "";
        out.push_back(t);
    }
    return out;
}

} // namespace

TEST(ClassicLexer, NumbersNamesAndSeparators)
{
    struct Case {
        const char* input;
        std::vector<std::pair<int, double>> tokens; // code and number (names: 283 and 0)
    };
    // Hexadecimal digits fill 32 bits, so 0xFFFFFFFF reads as -1, while decimal 2147483648, one
    // past the largest int, becomes a float. An exponent of zero leaves an integer. A colon is a
    // name character, so "Comp:2 :" gives two names.
    const Case cases[] = {
        {"0x1F", {{280, 31}}},
        {"-0x10", {{280, -16}}},
        {"0xFFFFFFFF", {{280, -1}}},
        {"2147483647", {{280, 2147483647.0}}},
        {"2147483648", {{281, 2147483648.0}}},
        {"4294967296", {{281, 4294967296.0}}},
        {"1e", {{280, 1}}},
        {"1e0", {{280, 1}}},
        {"1e2", {{281, 100}}},
        {"1.5E-1", {{281, 0.15}}},
        {"-.5", {{281, -0.5}}},
        {".5.3", {{281, 0.5}, {281, 0.3}}},
        {"a-1", {{283, 0}}},
        {"1a", {{280, 1}, {283, 0}}},
        {"1,2,,3", {{280, 1}, {280, 2}, {280, 3}}},
        {"- 7", {{280, 0}, {280, 7}}},
        {"+5 +1.2", {{280, 5}, {281, 1.2}}},
        {"a.b", {{283, 0}, {46, 0}, {283, 0}}},
        {"Comp:2 :", {{283, 0}, {283, 0}}},
    };
    for (const Case& c : cases) {
        auto tokens = Lex(c.input);
        // The loop below indexes both lists by the same position, so unequal sizes must end the
        // test here.
        ASSERT_EQ(tokens.size(), c.tokens.size()) << c.input;
        for (std::size_t i = 0; i < tokens.size(); ++i) {
            EXPECT_EQ(tokens[i].code, c.tokens[i].first) << c.input << " token " << i;
            EXPECT_DOUBLE_EQ(tokens[i].number, c.tokens[i].second) << c.input << " token " << i;
        }
    }
    EXPECT_EQ(Lex("a-1")[0].text, "a-1");
}

TEST(ClassicLexer, StringsKeywordsAndBytes)
{
    // An escaped quote and an escaped backslash lose their backslash; before any other character,
    // as in \d, the backslash stays.
    auto s = Lex(R"("a\"b\\c\d")");
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].text, "a\"b\\c\\d");
    // Keywords and their case variants.
    EXPECT_EQ(Lex("TRUE true True FALSE NULL DEF")[5].code, 259);
    EXPECT_EQ(Lex("SFVec3f")[0].code, 328);
    // Bytes from 0x80 up, 0xFF included, are name bytes; NUL ends the input.
    auto utf = Lex("caf\xC3\xA9 \xFFname");
    ASSERT_EQ(utf.size(), 2u);
    EXPECT_EQ(utf[1].text, "\xFFname");
    // The length is given because a string built from the bare literal would already end at the
    // NUL, and the lexer would not get to see it.
    EXPECT_EQ(Lex(std::string("a \0 b", 5)).size(), 1u);
    // In a text, "#/*" starts a line comment: block comments are X3D files' own.
    EXPECT_EQ(Lex("#/* x\ny */# z").size(), 2u);
    // The first token of a text is on line 1.
    auto lines = Lex("a\nb\n\nc");
    EXPECT_EQ(lines[0].line, 1);
    EXPECT_EQ(lines[2].line, 4);
}

TEST(ClassicLexer, UnterminatedStringIsAnError)
{
    CKvoFileLoader loader(nullptr, nullptr, 0);
    CKvoVrmlParser parser(&loader);
    std::string text = "\"open";
    CKvoVrmlLexer lexer(text.data(), text.size(), &parser, false);
    uKvoVrmlToken value{};
    lexer.SetValue(&value);
    try {
        lexer.GetToken();
        // Reached when GetToken returns instead of throwing.
        FAIL() << "no error";
    } catch (const CKvoError& e) {
        EXPECT_STREQ(e.GetText(), "VRML97 Load error: [Encountered end of file within string literal] at line 0");
    }
}
