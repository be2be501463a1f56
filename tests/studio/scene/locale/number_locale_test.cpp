// Numbers are read and written in the C locale when the user's locale uses a
// decimal comma: the UI application object takes the user's locale, and the
// studio's values still read "1.5" as one and a half.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "comma_locale.h"
#include "platform/ui/uiapp.h"
#include "studio/scene/field_values.h"
#include "studio/scene/leaf_nodes.h"

namespace {

// Switches LC_NUMERIC to the comma locale for one scope, whatever the
// process set up, so that parsing is shown to ignore it.
struct CommaNumbers {
  explicit CommaNumbers(const std::string& name) : saved(std::setlocale(LC_NUMERIC, nullptr)) {
    std::setlocale(LC_NUMERIC, name.c_str());
  }
  ~CommaNumbers() { std::setlocale(LC_NUMERIC, saved.c_str()); }
  std::string saved;
};

void ExpectValuesReadAsOneAndAHalf() {
  CFloatField single("SFFloat", "f");
  single.SetValueFromString("1.5");
  EXPECT_DOUBLE_EQ(single.m_dValue, 1.5);

  CVectorArrayField vectors("MFVec3f", "v", 3);
  vectors.SetValueFromString("1.5 2.25 -0.5, 0.125 1e-1 3");
  ASSERT_EQ(vectors.m_Values.GetSize(), 6);
  EXPECT_DOUBLE_EQ(vectors.m_Values[0], 1.5);
  EXPECT_DOUBLE_EQ(vectors.m_Values[1], 2.25);
  EXPECT_DOUBLE_EQ(vectors.m_Values[4], 0.1);

  CMetadata metadata;
  metadata.m_nMetadataType = kMetadataDouble;
  metadata.SetValueFromString("1.5");
  EXPECT_DOUBLE_EQ(metadata.m_dDoubleValue, 1.5);

  CString text;
  single.FormatValue(text, true, "");
  EXPECT_EQ(text.Find(','), -1) << text.GetString();
}

TEST(NumberLocale, ValuesReadAndPrintWithAPointUnderACommaLocale) {
  const std::string comma = PrepareCommaLocale();
  if (comma.empty()) GTEST_SKIP() << "no comma-decimal locale (de_DE) and no localedef";

  // The user's locale as the application object sees it.
  setenv("LC_ALL", comma.c_str(), 1);
  AfxEnsureUiApplication();
  EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
  EXPECT_DOUBLE_EQ(std::strtod("1.5", nullptr), 1.5);
  char printed[32];
  std::snprintf(printed, sizeof printed, "%.2f", 1.5);
  EXPECT_STREQ(printed, "1.50");
  ExpectValuesReadAsOneAndAHalf();

  // Even with the number locale switched behind the studio's back.
  CommaNumbers behindTheBack(comma);
  char comma150[32];
  std::snprintf(comma150, sizeof comma150, "%.2f", 1.5);
  EXPECT_STREQ(comma150, "1,50");  // the locale really writes a comma
  ExpectValuesReadAsOneAndAHalf();
}

}  // namespace
