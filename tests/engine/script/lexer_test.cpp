// The lexer base (character source, lines, literals) through the script
// lexer's token stream, and the symbol tables shared with the loader.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/loader/kvo_symbol_table.h"
#include "engine/script/es_compiler.h"
#include "engine/script/es_global_scope.h"
#include "engine/script/es_lexer.h"
#include "script_test_util.h"

namespace {
struct Lexed {
    std::vector<int> tokens;
    std::string error;
    int line = 0;
};

Lexed Lex(const std::string& text)
{
    ScriptRun run;
    run.Compile("");
    CKvoESCompiler compiler(&run.host, run.context, false);
    CKvoESLexer lexer(text.data(), text.size(), &compiler, false);
    Lexed out;
    try {
        for (int t; (t = lexer.GetToken()) != 0;)
            out.tokens.push_back(t);
    } catch (const CKvoError& e) {
        out.error = e.GetText();
    }
    out.line = lexer.GetLineNumber();
    return out;
}
} // namespace

TEST(ScriptLexer, TokensAndLongestOperators)
{
    EXPECT_EQ(Lex("a /= 2").tokens, (std::vector<int>{kESTokIdentifier, kESTokDivAssign, kESTokNumber}));
    EXPECT_EQ(Lex("x>>>=y>>>z>>=w").tokens,
              (std::vector<int>{kESTokIdentifier, kESTokUShrAssign, kESTokIdentifier, kESTokUShr, kESTokIdentifier,
                                kESTokShrAssign, kESTokIdentifier}));
    EXPECT_EQ(Lex("TRUE FALSE True").tokens, (std::vector<int>{kESTokTrue, kESTokFalse, kESTokIdentifier}));
    EXPECT_EQ(Lex("/* a **/ b").tokens, (std::vector<int>{kESTokIdentifier}));
    EXPECT_EQ(Lex("a.b .5").tokens, (std::vector<int>{kESTokIdentifier, kESTokDot, kESTokIdentifier, kESTokNumber}));
    // A character that starts no token is handed on as itself.
    EXPECT_EQ(Lex("#").tokens, (std::vector<int>{'#'}));
}

TEST(ScriptLexer, LinesCountCrLfOnceAndStartAtOne)
{
    EXPECT_EQ(Lex("a").line, 1);
    EXPECT_EQ(Lex("a\r\nb\rc\n/* x\n y */ d").line, 5);
}

TEST(ScriptLexer, Errors)
{
    EXPECT_EQ(Lex("/* open").error, "Encountered end of file within comment");
    EXPECT_EQ(Lex("'open").error, "Encountered end of file within string literal");
    EXPECT_EQ(Lex("\n\nx.class").error, "ECMAScript warning: reserved word 'class' used at line '3");
    // A line comment on the last line needs no newline after it.
    EXPECT_EQ(Lex("a // last").error, "");
}

TEST(ScriptLexer, NumberAndStringLiterals)
{
    struct Case {
        const char* expression;
        const char* result;
    } cases[] = {
        {"0x1F", "31"},          {"1e3", "1000"},   {".5", "0.5"},        {"5.", "5"},
        {"017", "17"},           {"1.5E-1", "0.15"}, {"4294967296", "4294967296"},
        {"0xFFFFFFFF", "4294967295"}, {"'it\\'s'", "it's"}, {"'a\\tb'.length", "3"},
        {"\"q\\\\\".length", "2"}, {"'\\x41\\u00e9\\q'", "A\xC3\xA9q"}, {"'a\\nb'[1] == '\\n'", "true"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScriptRun::Eval(c.expression), c.result) << c.expression;
}

TEST(ScriptLexer, ReadsFilesInBlocks)
{
    // A string literal longer than the token buffer and the read block.
    std::string path = ::testing::TempDir() + "lexer_block.js";
    std::string big(5000, 'x');
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    std::string text = "function f() {\r\n return '" + big + "'.length; }\r\n";
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    ScriptRun run;
    ASSERT_EQ(run.context->CompileFile(path.c_str()), 0);
    EXPECT_EQ(run.Call("f"), "5000");
    std::remove(path.c_str());

    ScriptRun missing;
    EXPECT_EQ(missing.context->CompileFile("/nonexistent/x.js"), 1);
}

TEST(SymbolTable, HashLookupRemoveAndOrder)
{
    CKvoSymbolTable table(32);
    auto* a = new CKvoSymbol("Name");
    auto* b = new CKvoSymbol("name");
    auto* c = new CKvoSymbol("\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(table.AddSymbol(a), 1);
    table.AddSymbol(b);
    table.AddSymbol(c);
    EXPECT_EQ(table.LookupSymbol("Name"), a);
    EXPECT_EQ(table.LookupSymbol("name"), b);
    EXPECT_EQ(table.LookupSymbol("\xC3\xA9t\xC3\xA9"), c);
    EXPECT_EQ(table.LookupSymbol("NAME"), nullptr);
    // Bytes are sign-extended: 0xC3 contributes 0xFFFFFFC3.
    EXPECT_EQ(CKvoSymbolTable::Hash("\xC3"), 0xFFFFFFC3u);
    EXPECT_EQ(CKvoSymbolTable::Hash("ab"), (std::uint32_t('a') * 2u) ^ std::uint32_t('b'));

    // A second symbol of the same name is found only after the first goes.
    auto* a2 = new CKvoSymbol("Name");
    table.AddSymbol(a2);
    EXPECT_EQ(table.LookupSymbol("Name"), a);
    table.RemoveSymbol(a);
    EXPECT_EQ(table.LookupSymbol("Name"), a2);
    EXPECT_EQ(table.GetCount(), 3);
    EXPECT_EQ(table.GetSymbol(0), b);
    delete a; // removed symbols are the caller's
}

TEST(SymbolTable, ManyNamesThroughGrowthAndRemovals)
{
    // One bucket to start with: the table grows many times on the way, and
    // every chain sees removals at its start, middle and end.
    CKvoSymbolTable table(1);
    const int count = 5000;
    std::vector<CKvoSymbol*> first, second;
    for (int i = 0; i < count; ++i)
        first.push_back(new CKvoSymbol(("T" + std::to_string(i)).c_str()));
    for (int i = 0; i < count; ++i) {
        table.AddSymbol(first[static_cast<std::size_t>(i)]);
        // Every third name comes twice, the second one added later.
        if (i % 3 == 0)
            second.push_back(new CKvoSymbol(("T" + std::to_string(i)).c_str()));
    }
    for (CKvoSymbol* s : second)
        table.AddSymbol(s);
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(table.LookupSymbol(("T" + std::to_string(i)).c_str()), first[static_cast<std::size_t>(i)]) << i;

    // Removing the first of a pair uncovers the second; removing an only
    // symbol leaves nothing; a name added afterwards is found again.
    std::vector<CKvoSymbol*> removed;
    for (int i = 0; i < count; i += 2) {
        table.RemoveSymbol(first[static_cast<std::size_t>(i)]);
        removed.push_back(first[static_cast<std::size_t>(i)]);
    }
    for (int i = 0; i < count; ++i) {
        CKvoSymbol* expected = i % 2 ? first[static_cast<std::size_t>(i)]
                               : i % 3 == 0 ? second[static_cast<std::size_t>(i / 3)]
                                            : nullptr;
        ASSERT_EQ(table.LookupSymbol(("T" + std::to_string(i)).c_str()), expected) << i;
    }
    auto* back = new CKvoSymbol("T2");
    table.AddSymbol(back);
    for (int i = count; i < 2 * count; ++i)
        table.AddSymbol(new CKvoSymbol(("T" + std::to_string(i)).c_str()));
    EXPECT_EQ(table.LookupSymbol("T2"), back);
    EXPECT_NE(table.LookupSymbol("T9999"), nullptr);
    EXPECT_EQ(table.LookupSymbol("T10000"), nullptr);
    EXPECT_EQ(table.GetCount(), count - count / 2 + static_cast<int>(second.size()) + 1 + count);
    EXPECT_EQ(table.GetSymbol(0), first[1]);
    for (CKvoSymbol* s : removed)
        delete s;
}
