// The field readers' numbers against strtod_l / strtol in the "C" locale:
// every value bit for bit, the count, and where the cursor stops, for single
// numbers, whole texts and lists, on a table of awkward spellings and on
// generated lists of them.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <random>
#include <string>
#include <vector>

#include "studio/import/text_cursor.h"
#include "studio/scene/field_values.h"

namespace {

locale_t CLocaleForReference() {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return c;
}

// The list reading the fields are held to: skip separators, convert one
// number with strtod_l looking at most 50 characters ahead when more than 60
// remain, stop at the first text that is no number.
template <typename T, typename Convert>
std::vector<T> ReferenceList(const char* text, size_t* consumed, Convert convert) {
  std::vector<T> values;
  const char* p = text;
  const char* last = text;
  for (;;) {
    if (!*p) break;
    while (*p && IsSeparator(*p)) ++p;
    if (!*p) break;
    size_t remaining = strnlen(p, 61);
    std::string window(p, remaining > 60 ? 50 : remaining);
    char* end = nullptr;
    T value = convert(window.c_str(), &end);
    if (end == window.c_str()) break;
    values.push_back(value);
    p += end - window.c_str();
    last = p;
  }
  *consumed = static_cast<size_t>(last - text);
  return values;
}

std::vector<double> ReferenceDoubles(const char* text, size_t* consumed) {
  return ReferenceList<double>(text, consumed,
                               [](const char* s, char** e) { return strtod_l(s, e, CLocaleForReference()); });
}

std::vector<std::int32_t> ReferenceInts(const char* text, size_t* consumed) {
  return ReferenceList<std::int32_t>(text, consumed,
                                     [](const char* s, char** e) { return static_cast<std::int32_t>(std::strtol(s, e, 10)); });
}

std::uint64_t Bits(double v) { return std::bit_cast<std::uint64_t>(v); }

// Compares the list readers and the whole-text setters with the reference on
// one text.
void ExpectSameAsReference(const std::string& text) {
  SCOPED_TRACE("text: \"" + text + "\"");
  size_t expectedEnd = 0;
  std::vector<double> expected = ReferenceDoubles(text.c_str(), &expectedEnd);

  std::string buffer = text;
  char* cursor = buffer.data();
  CFieldDoubleArray doubles;
  int changed = 0;
  int count = ParseDoubleList(doubles, cursor, &changed);
  ASSERT_EQ(count, static_cast<int>(expected.size()));
  ASSERT_EQ(doubles.GetSize(), count);
  EXPECT_EQ(static_cast<size_t>(cursor - buffer.data()), expectedEnd);
  EXPECT_EQ(buffer, text);  // the text is never written
  for (int i = 0; i < count; ++i) EXPECT_EQ(Bits(doubles[i]), Bits(expected[static_cast<size_t>(i)])) << "number " << i;

  // A vector field reads the same numbers from the whole text.
  CVectorField vector("SFVec3f", "v", 3);
  vector.SetValueFromString(text.c_str());
  ASSERT_EQ(vector.m_Values.GetSize(), 3);
  for (int i = 0; i < 3; ++i) {
    double want = expected.size() == 3 ? expected[static_cast<size_t>(i)] : 0.0;
    EXPECT_EQ(Bits(vector.m_Values[i]), Bits(want)) << "component " << i;
  }

  // A float field reads its whole text as strtod_l does.
  CFloatField single("SFFloat", "f");
  single.SetValueFromString(text.c_str());
  EXPECT_EQ(Bits(single.m_dValue), Bits(strtod_l(text.c_str(), nullptr, CLocaleForReference())));

  size_t expectedIntEnd = 0;
  std::vector<std::int32_t> expectedInts = ReferenceInts(text.c_str(), &expectedIntEnd);
  cursor = buffer.data();
  CFieldIntArray ints;
  count = ParseIntList(ints, cursor, &changed);
  ASSERT_EQ(count, static_cast<int>(expectedInts.size()));
  EXPECT_EQ(static_cast<size_t>(cursor - buffer.data()), expectedIntEnd);
  for (int i = 0; i < count; ++i) EXPECT_EQ(ints[i], expectedInts[static_cast<size_t>(i)]) << "integer " << i;
}

TEST(FieldNumbers, AwkwardSpellingsReadAsStrtodReadsThem) {
  const char* const tokens[] = {
      "0", "-0", "+1", "+-1", "-+1", ".5", "-.5", "5.", "-5.", ".", "-.", "-", "+", "e5", "1e5", "1E-5", "1e",
      "1e+", "1.5e-", "1e0005", "1..2", "1.2.3", "00012", "-00012.50", "0x1p3", "0X1A", "-0x10", "0x", "0xg",
      "inf", "-inf", "INF", "Infinity", "infinit", "nan", "NaN", "nan(123)", "-nan", "1e400", "-1e400", "1e-400",
      "-1e-400", "4.9e-324", "2.4703282292062327e-324", "2.4703282292062328e-324", "2.2250738585072011e-308",
      "2.2250738585072014e-308", "1.7976931348623157e308", "1.7976931348623158e308", "1.7976931348623159e308",
      "0.1", "0.30000000000000004", "9007199254740993", "123456789012345678901234567890",
      "1.00000000000000011102230246251565404236316680908203125",
      "1.00000000000000011102230246251565404236316680908203124", "0.072", "-17.617", "2147483647", "2147483648",
      "-2147483648", "-2147483649", "4294967296", "99999999999999999999", "-99999999999999999999", "12abc",
      "1d5", "1f", "1_000", "\xE9" "1"};
  for (const char* token : tokens) {
    ExpectSameAsReference(token);
    ExpectSameAsReference(std::string("1, ") + token + " 2");
    ExpectSameAsReference(std::string(" \t") + token + "\n");
  }
  // Numbers near and across the 50-character window, as the last entry of a
  // text and followed by more text.
  for (size_t length : {48u, 49u, 50u, 51u, 59u, 60u, 61u, 75u}) {
    std::string digits(length, '3');
    std::string fraction = "0." + std::string(length - 2, '7');
    for (const std::string& number : {digits, fraction, "-" + fraction, fraction + "e-3"}) {
      ExpectSameAsReference(number);
      ExpectSameAsReference(number + " 1 2 3 4 5 6 7 8 9 10 11 12");
      ExpectSameAsReference("1 " + number + std::string(20, ' ') + "4");
    }
  }
}

TEST(FieldNumbers, GeneratedListsReadAsStrtodReadsThem) {
  // Short lists drawn from the characters that numbers are spelled with and
  // the separators, with a fixed seed; lists of more than 16 numbers take the
  // readers' longer path.
  const std::string alphabet = "0123456789012345678901234567890123456789...---+eeEExXinfaINF";
  std::mt19937 random(47);
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    int numbers = static_cast<int>(random() % (round % 10 == 0 ? 40 : 5)) + 1;
    for (int n = 0; n < numbers; ++n) {
      if (n) text += (random() % 4 == 0) ? ", " : " ";
      int length = static_cast<int>(random() % 12) + 1;
      for (int i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
    }
    ExpectSameAsReference(text);
    if (HasFailure()) break;
  }
  // Well-formed numbers of every size, printed with full precision and short.
  std::uniform_int_distribution<int> exponent(-1074, 1023);
  for (int round = 0; round < 2000; ++round) {
    double value = std::ldexp(1.0 + static_cast<double>(random()) / 4294967296.0, exponent(random));
    char text[400];
    std::snprintf(text, sizeof text, round % 2 ? "%.17g" : "%.3f", round % 3 ? value : -value);
    ExpectSameAsReference(text);
    if (HasFailure()) break;
  }
}

}  // namespace
