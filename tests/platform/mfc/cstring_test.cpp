// CString operations, as tables of cases.
#include <gtest/gtest.h>

#include <clocale>
#include <functional>
#include <string>

#include "platform/mfc/cstring.h"
#include "platform/mfc/strtable.h"

namespace {

// One row of a table: `what` names the case in a failure message and `run` produces the text when
// the loop calls it.
struct TextCase {
  const char* what;
  std::function<CString()> run;
  const char* expected;
};

// The same kind of row for operations that return a number, such as an index, a count or an
// ordering.
struct IntCase {
  const char* what;
  std::function<int()> run;
  int expected;
};

}  // namespace

TEST(CStringTest, PiecesAndChanges) {
  // Const, so the rows can share it; rows that change a text build one of their own.
  const CString s("Hello, World");
  // Positions and counts out of range are cut to fit and never fail. Mid(-3, 2) starts at 0 and
  // still takes two characters, and Delete(4, 10) on six characters removes the last two. Replace
  // goes on after each match, so "aaaa" holds two matches of "aa" and becomes "bb". Case changes
  // touch ASCII letters only, which keeps the bytes of UTF-8 characters whole.
  TextCase cases[] = {
      {"Mid from", [&] { return s.Mid(7); }, "World"},
      {"Mid count", [&] { return s.Mid(0, 5); }, "Hello"},
      {"Mid past end", [&] { return s.Mid(7, 100); }, "World"},
      {"Mid start past end", [&] { return s.Mid(20, 2); }, ""},
      {"Mid negative start", [&] { return s.Mid(-3, 2); }, "He"},
      {"Mid negative count", [&] { return s.Mid(1, -1); }, ""},
      {"Left", [&] { return s.Left(2); }, "He"},
      {"Left too long", [&] { return s.Left(99); }, "Hello, World"},
      {"Left negative", [&] { return s.Left(-1); }, ""},
      {"Right", [&] { return s.Right(3); }, "rld"},
      {"Right too long", [&] { return s.Right(99); }, "Hello, World"},
      {"SpanIncluding", [&] { return s.SpanIncluding("HeloW"); }, "Hello"},
      {"SpanExcluding", [&] { return s.SpanExcluding(",!"); }, "Hello"},
      {"MakeUpper", [&] { CString t = s; return t.MakeUpper(); }, "HELLO, WORLD"},
      {"MakeLower keeps high bytes", [] { CString t("\xC3\x89T\xC3\xA9"); return t.MakeLower(); }, "\xC3\x89t\xC3\xA9"},
      {"MakeReverse", [] { CString t("abc"); return t.MakeReverse(); }, "cba"},
      {"Trim", [] { CString t(" \t\r\n x y \n"); return t.Trim(); }, "x y"},
      {"TrimLeft char", [] { CString t("xxaxx"); return t.TrimLeft('x'); }, "axx"},
      {"TrimRight set", [] { CString t("a.;.;"); return t.TrimRight(".;"); }, "a"},
      {"TrimRight empty set", [] { CString t("a  "); return t.TrimRight(""); }, "a  "},
      {"Replace text", [] { CString t("aXbXXc"); t.Replace("X", "--"); return t; }, "a--b----c"},
      {"Replace grows and shrinks", [] { CString t("aaaa"); t.Replace("aa", "b"); return t; }, "bb"},
      {"Replace char", [] { CString t("a.b.c"); t.Replace('.', '/'); return t; }, "a/b/c"},
      {"Remove", [] { CString t("a-b-c-"); t.Remove('-'); return t; }, "abc"},
      {"Insert text", [] { CString t("ad"); t.Insert(1, "bc"); return t; }, "abcd"},
      {"Insert past end", [] { CString t("ab"); t.Insert(10, 'c'); return t; }, "abc"},
      {"Insert negative", [] { CString t("bc"); t.Insert(-4, 'a'); return t; }, "abc"},
      {"Delete", [] { CString t("abcdef"); t.Delete(1, 2); return t; }, "adef"},
      {"Delete past end", [] { CString t("abcdef"); t.Delete(4, 10); return t; }, "abcd"},
      {"Delete start past end", [] { CString t("abc"); t.Delete(5, 1); return t; }, "abc"},
      {"Concatenation", [] { return CString("a") + "b" + 'c' + CString("d"); }, "abcd"},
      {"Char repeat", [] { return CString('z', 3); }, "zzz"},
      {"Null pointer is empty", [] { return CString(static_cast<const char*>(nullptr)) + static_cast<const char*>(nullptr); }, ""},
  };
  for (const TextCase& c : cases) EXPECT_EQ(c.run(), c.expected) << c.what;
}

TEST(CStringTest, SearchAndCompare) {
  const CString s("abcabc");
  // A start equal to the length is allowed: from 6 a character is not found, but the empty text is
  // found at 6. Compare orders by byte, so B (0x42) comes before a (0x61), while CompareNoCase
  // folds first and puts b after a. Replace and Remove return how many were changed; Insert and
  // Delete return the new length, such as 2 + 3 = 5 and 4 - 3 = 1.
  IntCase cases[] = {
      {"Find char", [&] { return s.Find('c'); }, 2},
      {"Find char from", [&] { return s.Find('c', 3); }, 5},
      {"Find char start at end", [&] { return s.Find('c', 6); }, -1},
      {"Find char negative start", [&] { return s.Find('a', -1); }, -1},
      {"Find text", [&] { return s.Find("bc", 2); }, 4},
      {"Find missing", [&] { return s.Find("x"); }, -1},
      {"Find empty text at end", [&] { return s.Find("", 6); }, 6},
      {"ReverseFind", [&] { return s.ReverseFind('a'); }, 3},
      {"ReverseFind missing", [&] { return s.ReverseFind('z'); }, -1},
      {"FindOneOf", [&] { return s.FindOneOf("xyc"); }, 2},
      {"FindOneOf none", [&] { return s.FindOneOf(""); }, -1},
      {"Compare less", [] { return CString("abc").Compare("abd"); }, -1},
      {"Compare equal", [] { return CString("abc").Compare("abc"); }, 0},
      {"Compare longer", [] { return CString("abcd").Compare("abc"); }, 1},
      {"Compare is by bytes", [] { return CString("B").Compare("a"); }, -1},
      {"CompareNoCase equal", [] { return CString("HeLLo").CompareNoCase("hello"); }, 0},
      {"CompareNoCase folds before ordering", [] { return CString("B").CompareNoCase("a"); }, 1},
      {"CompareNoCase high bytes", [] { return CString("\xC3\x89").CompareNoCase("\xC3\xA9"); }, -1},
      {"Replace count", [] { CString t("a,b,,c"); return t.Replace(",", ";"); }, 3},
      {"Replace empty old", [] { CString t("abc"); return t.Replace("", "x"); }, 0},
      {"Remove count", [] { CString t("aXaXa"); return t.Remove('a'); }, 3},
      {"Insert length", [] { CString t("ab"); return t.Insert(1, "xyz"); }, 5},
      {"Delete length", [] { CString t("abcd"); return t.Delete(0, 3); }, 1},
  };
  for (const IntCase& c : cases) EXPECT_EQ(c.run(), c.expected) << c.what;
  EXPECT_TRUE(CString("a") < CString("b"));
  // Needs an operator that takes the plain text on the left side.
  EXPECT_TRUE("a" == CString("a"));
  EXPECT_TRUE(CString("a") != "b");
  EXPECT_EQ(CString("abc")[1], 'b');
  // Reading past the end gives the terminator's value instead of failing.
  EXPECT_EQ(CString("abc").GetAt(7), '\0');
}

TEST(CStringTest, TokenizeWalksTheTokens) {
  CString s(";;a;bb;;c;");
  std::string seen;
  int pos = 0;
  // The loop tests pos and not the token. Finding a token leaves pos at the place to go on from;
  // only a call that finds none sets it to -1, so the last token c is still added. Runs of
  // separators, and those at either end, produce no empty tokens.
  for (CString t = s.Tokenize(";", pos); pos != -1; t = s.Tokenize(";", pos)) seen += t.str() + "|";
  EXPECT_EQ(seen, "a|bb|c|");
  // Without separators the rest is one token, and the walk then ends.
  pos = 1;
  EXPECT_EQ(s.Tokenize("", pos), ";a;bb;;c;");
  s.Tokenize("", pos);
  EXPECT_EQ(pos, -1);
}

TEST(CStringTest, FormatUsesTheCLocale) {
  const char* old = std::setlocale(LC_ALL, nullptr);
  // The name is copied at once, because setlocale may reuse the memory it returned in a later
  // call.
  std::string saved = old ? old : "C";
  bool comma = false;
  // Looks for an installed locale that writes a decimal comma; the names differ between systems.
  // Only number formatting is switched.
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"})
    if (std::setlocale(LC_NUMERIC, name)) {
      comma = true;
      break;
    }
  CString s;
  s.Format("%.2f|%d|%s|%s|%5.1e", 3.25, -7, CString("text"), "lit", 1500.0);
  // Restored before the check, so that a failing comparison cannot leave the changed locale to
  // later tests.
  std::setlocale(LC_ALL, saved.c_str());
  EXPECT_EQ(s, "3.25|-7|text|lit|1.5e+03");
  if (!comma) std::printf("(no comma locale installed: the C-locale guard was not exercised)\n");

  std::string longText(1000, 'q');
  // Long enough to outgrow a small fixed buffer: 1000 characters and the two brackets make 1002.
  s.Format("<%s>", longText.c_str());
  EXPECT_EQ(s.GetLength(), 1002);
  s.AppendFormat("%03d", 5);
  EXPECT_EQ(s.Right(3), "005");
}

TEST(CStringTest, BufferAccess) {
  CString s("keep");
  char* p = s.GetBuffer(10);
  EXPECT_STREQ(p, "keep");
  // Without a length, ReleaseBuffer takes the text up to the terminator, so an unchanged buffer
  // gives back the same text.
  s.ReleaseBuffer();
  EXPECT_EQ(s, "keep");

  p = s.GetBuffer(20);
  // GetBuffer(20) leaves room for 20 characters and a terminator, hence the size 21.
  std::snprintf(p, 21, "%s", "written text");
  s.ReleaseBuffer();
  EXPECT_EQ(s, "written text");
  EXPECT_EQ(s.GetLength(), 12);

  // Cuts the text to "wri". Writing x makes it "xri", and the explicit length of 2 then leaves
  // "xr".
  p = s.GetBufferSetLength(3);
  p[0] = 'x';
  s.ReleaseBuffer(2);
  EXPECT_EQ(s, "xr");
}

TEST(CStringTest, LoadStringThroughTheHook) {
  // Fills the string table of the process, which the default lookup reads. Number 102 is left out
  // on purpose for the failing load.
  AfxSetStringTableEntry(101, "from the table");
  CString s("unchanged");
  EXPECT_TRUE(s.LoadString(101));
  EXPECT_EQ(s, "from the table");
  s = "unchanged";
  EXPECT_FALSE(s.LoadString(102));
  // A failed load leaves the old text alone, so callers can preset a default.
  EXPECT_EQ(s, "unchanged");

  // The replacement answers 102 itself and passes other numbers to the table; without that, 101
  // could not be loaded below.
  AfxStringLookup old = AfxSetStringLookup([](UINT id, CString& text) {
    if (id != 102) return AfxLookUpStringInTable(id, text);
    text = "hooked";
    return TRUE;
  });
  EXPECT_TRUE(s.LoadString(102));
  EXPECT_EQ(s, "hooked");
  // The unsigned argument selects the overload that takes its format from a string number, here
  // with no conversions in it.
  s.Format(101u);
  EXPECT_EQ(s, "from the table");
  // The lookup is shared by the process, so the old one must go back; 102 is then unknown again.
  AfxSetStringLookup(old);
  EXPECT_FALSE(s.LoadString(102));
}
