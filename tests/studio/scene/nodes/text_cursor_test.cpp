#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "studio/import/text_cursor.h"

namespace {

// Runs f on a writable copy of the text and returns the message of the
// reader error it raises, or "" when it raises none.
template <typename F>
std::string ErrorOf(std::string text, F f) {
  char* cursor = text.data();
  try {
    f(cursor);
  } catch (CImportError& e) {
    EXPECT_EQ(e.m_nCode, 0);
    return e.what();
  }
  return "";
}

TEST(TextCursor, SeparatorsAreCommasBlanksAndControlsButNotHighBytes) {
  for (char c : {' ', '\t', '\n', ',', '\x01', '\x1F'}) EXPECT_TRUE(IsSeparator(c)) << int(c);
  for (char c : {'a', '0', '[', '{', '"', '.', '-', '\x80', '\xC3', '\xA9', '\xFF'}) EXPECT_FALSE(IsSeparator(c)) << int(c);
}

TEST(TextCursor, NamesAndTokens) {
  // UTF-8 letters belong to the name.
  std::string text = "Caf\xC3\xA9" "Bar \xC3\xA9t\xC3\xA9 next";
  char* cursor = text.data();
  EXPECT_EQ(ReadName(cursor), "Caf\xC3\xA9" "Bar");
  EXPECT_EQ(PeekName(cursor), "\xC3\xA9t\xC3\xA9");
  EXPECT_EQ(ReadName(cursor), "\xC3\xA9t\xC3\xA9");
  EXPECT_EQ(std::string(cursor), "next");
  EXPECT_EQ(ErrorOf("last", [](char*& c) { ReadName(c); }), "Unexpected End of File");

  std::string bracket = "[1]";
  cursor = bracket.data();
  EXPECT_EQ(ReadName(cursor), "");
  EXPECT_EQ(ConsumeChar('{', cursor), 0);
  EXPECT_EQ(ConsumeChar('[', cursor), 1);
  EXPECT_EQ(*cursor, '1');
  EXPECT_EQ(ErrorOf("[", [](char*& c) { ConsumeChar('[', c); }), "Unexpected End of File");
  EXPECT_EQ(ErrorOf("  ", [](char*& c) { SkipSeparatorsChecked(c, false); }), "Unexpected End of File");
  EXPECT_EQ(ErrorOf("  ", [](char*& c) { SkipSeparatorsChecked(c, true); }), "");
}

TEST(TextCursor, QuotedStringsDecodeEscapes) {
  std::string text = "\"a\\\"b\" rest";
  char* cursor = text.data();
  EXPECT_EQ(ReadQuotedString(cursor), "a\"b");
  EXPECT_EQ(std::string(cursor), "rest");

  // A value ending in an escaped backslash keeps its closing quote.
  std::string ending = "\"dir\\\\\" \"x\"";
  cursor = ending.data();
  EXPECT_EQ(ReadQuotedString(cursor), "dir\\");
  EXPECT_EQ(std::string(cursor), "\"x\"");
  // An unclosed string ends at the end of the text.
  std::string open = "\"abc";
  cursor = open.data();
  EXPECT_EQ(ReadQuotedString(cursor), "abc");
  EXPECT_EQ(*cursor, '\0');
  EXPECT_EQ(ErrorOf("abc", [](char*& c) { ReadQuotedString(c); }), "Invalid double quote parameter");
}

TEST(TextCursor, MFStrings) {
  auto read = [](std::string text, bool join, CStringList* list) {
    char* cursor = text.data();
    return std::string(ReadMFString(cursor, join, list).GetString());
  };
  EXPECT_EQ(read("[\"a\" \"b\"] x", true, nullptr), "a\r\nb\r\n");
  EXPECT_EQ(read("[\"a\" \"b\"] x", false, nullptr), "a");
  EXPECT_EQ(read("[ ] x", false, nullptr), "");
  CStringList list;
  EXPECT_EQ(read("[\"a\", \"b\"] x", false, &list), "");
  EXPECT_EQ(list.GetCount(), 2);
  EXPECT_EQ(read("\"one\" x", false, &list), "");
  EXPECT_EQ(list.GetTail(), "one");

  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {{"[\"a\" b] x", "Invalid double quote parameter"},
                        {"b", "Invalid double quote parameter"},
                        {"[", "Unexpected End of File"},
                        {"[\"a\"]", "Unexpected End of File"},
                        {"[\"a\"", "Invalid double quote parameter"}};
  for (const Case& c : cases)
    EXPECT_EQ(ErrorOf(c.text, [](char*& p) { ReadMFString(p, false, nullptr); }), c.error) << c.text;
}

TEST(TextCursor, ReadDoublesStopsAtTheEnd) {
  std::string text = "1,2,3 ]";
  char* cursor = text.data();
  double v[3] = {};
  ReadDoubles(3, v, cursor);
  EXPECT_EQ(v[0], 1);
  EXPECT_EQ(v[2], 3);
  EXPECT_EQ(*cursor, ']');

  std::string bracket = "1.0] x";
  cursor = bracket.data();
  ReadDoubles(1, v, cursor);
  EXPECT_EQ(v[0], 1.0);
  EXPECT_EQ(*cursor, ']');

  double w[3] = {-1, -1, -1};
  std::string text2 = "7 8";
  cursor = text2.data();
  EXPECT_THROW(ReadDoubles(3, w, cursor), CImportError);
  EXPECT_EQ(w[0], 7);
  EXPECT_EQ(w[1], 0);  // the token that runs to the end is not converted

  // Tokens that start like a plain decimal but go on (an exponent, a second
  // point, trailing letters) are read whole, as the general way reads them.
  std::string mixed = "1.5e3 2..5,-7 0.25x 1e400 -0 4 ]";
  cursor = mixed.data();
  double m[7] = {};
  ReadDoubles(7, m, cursor);
  const double expected[7] = {1500, 2, -7, 0.25, 0, -0.0, 4};
  EXPECT_EQ(std::memcmp(m, expected, sizeof m), 0);
  EXPECT_EQ(*cursor, ']');

  std::string skip = "a b c";
  cursor = skip.data();
  ReadDoubles(2, nullptr, cursor);
  EXPECT_EQ(*cursor, 'c');
}

// Numbers read as strtod reads them in the C locale, bit for bit, whether
// the direct conversion takes the token or hands it on.
TEST(TextCursor, NumberTokensReadAsStrtodReadsThem) {
  const char* tokens[] = {"0",       "-0",        "1",         "0.1",     ".5",      "5.",       "-12.345",
                          "1e5",     "1E-5",      "2.5e+3",    "+7",      "0x10",    "1.5abc",   "1.5e",
                          "1e400",   "-1e400",    "1e-400",    "4.9e-324", "inf",    "nan",      "abc",
                          "0.30000000000000004", "123456789012345678901234567890", "1.7976931348623157e308",
                          "-.5",     "-0.0",      "1..2",      "-",       ".",       "1-2",      "00000000000000000012.5",
                          "999999999999999", "9999999999999999", "0.123456789012345", "12345678.9012345",
                          "0.0000000000000000000001", "0.00000000000000000000001", "4503599627370497.5"};
  for (const char* token : tokens) {
    std::string text = token;
    const double expected = std::strtod(text.c_str(), nullptr);
    const double got = ReadNumberToken(text.data(), text.data() + text.size());
    if (std::isnan(expected)) {
      EXPECT_TRUE(std::isnan(got)) << token;
    } else {
      EXPECT_EQ(std::memcmp(&expected, &got, sizeof got), 0) << token << ": " << got << " for " << expected;
    }
  }
}

// Plain decimals of every length up to past the short-cut's limits, with
// digits and runs of zeros drawn at random, read bit for bit as strtod reads them.
TEST(TextCursor, PlainDecimalsReadAsStrtodReadsThem) {
  std::uint64_t state = 88172645463325252ull;
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  for (int round = 0; round < 20000; ++round) {
    std::string text = next() % 2 ? "-" : "";
    const int whole = static_cast<int>(next() % 18);
    const int fraction = static_cast<int>(next() % 26);
    // Runs of zeros in front of either part, which do not count as digits.
    if (next() % 4 == 0) text.append(next() % 20, '0');
    for (int i = 0; i < whole; ++i) text += static_cast<char>('0' + next() % 10);
    if (fraction || whole == 0) text += '.';
    if (next() % 4 == 0) text.append(next() % 20, '0');
    for (int i = 0; i < fraction; ++i) text += static_cast<char>('0' + next() % 10);
    if (whole == 0 && fraction == 0) text += '0';
    const double expected = std::strtod(text.c_str(), nullptr);
    const double got = ReadNumberToken(text.data(), text.data() + text.size());
    ASSERT_EQ(std::memcmp(&expected, &got, sizeof got), 0) << text << ": " << got << " for " << expected;
  }
}

}  // namespace
