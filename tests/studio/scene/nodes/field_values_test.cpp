/*
 * Scene fields are made through CreateFieldByType or as concrete classes, given text, and checked
 * for stored value, returned change result and formatted text. Text goes in by two routes:
 * ParseValue moves a caller's cursor through a writable buffer, while SetValueFromString takes a
 * whole text and has no cursor to report. FormatValue is the way back to text, and an in-memory
 * archive is the way to and from binary records. Each test builds its own fields, so the tests
 * depend on no order; what fields do share is the kept text of their names and types.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/mfc/carchive.h"
#include "platform/mfc/cfile.h"
#include "studio/import/text_cursor.h"
#include "studio/scene/field_values.h"
#include "studio/scene/studio_utils.h"

namespace {

// The caller owns the field. Each one is named "f", which the test of kept names relies on when it
// makes a second "f" by hand.
std::unique_ptr<CField> Make(const char* type, const char* text, int access = 3) {
  return std::unique_ptr<CField>(CreateFieldByType("f", type, access, text));
}

// The indent chooses the form as well as the margin: null gives plain text with \r\n between rows,
// while a non-null one, even "", gives the scene-file form with \n between rows and escaped
// strings.
CString Format(CField& field, bool singleLine = false, const char* indent = nullptr) {
  CString out;
  field.FormatValue(out, singleLine, indent);
  return out;
}

// In these rows a list kind is its single kind plus 6, such as SFInt32 1 and MFInt32 7, or SFVec3f
// 3 and MFVec3d 9. Type names are case-sensitive: "sfvec3f" and "" fall back to the string kind 5
// but keep the type text they were given.
TEST(FieldValues, FactoryChoosesClassAndWidthByTypeName) {
  struct Case {
    const char* type;
    int kind;
    int width;  // for vector classes
  };
  const Case cases[] = {{"SFVec3f", 3, 3},     {"SFColor", 3, 3},     {"SFRotation", 3, 4}, {"SFVec2d", 3, 2},
                        {"MFVec3d", 9, 3},     {"MFColorRGBA", 9, 4}, {"MFVec2f", 9, 2},    {"SFTime", 2, 0},
                        {"MFDouble", 8, 0},    {"SFBool", 4, 0},      {"MFBool", 10, 0},    {"SFNode", 6, 0},
                        {"MFNode", 12, 0},     {"SFInt32", 1, 0},     {"MFInt32", 7, 0},    {"MFString", 11, 0},
                        {"SFString", 5, 0},    {"SFImage", 5, 0},     {"sfvec3f", 5, 0},    {"", 5, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    auto field = Make(c.type, "");
    EXPECT_EQ(field->m_nKind, c.kind);
    EXPECT_EQ(field->m_strType, c.type);
    // Only the two vector kinds are cast and compared; the width 0 in the other rows is a filler.
    if (c.kind == 3) {
      EXPECT_EQ(static_cast<CVectorField&>(*field).m_nWidth, c.width);
    } else if (c.kind == 9) {
      EXPECT_EQ(static_cast<CVectorArrayField&>(*field).m_nWidth, c.width);
    }
  }
}

// Names and types are kept once per text: equal texts made apart, on any
// thread, are the same kept text, a copied field points at its source's, and
// renaming a field leaves the other holders of its old name alone.
TEST(FieldValues, NameAndTypeTextsAreKeptOncePerText) {
  auto a = Make("SFVec3f", "1 2 3");
  // Built at run time so that these characters lie at other addresses than the literals in Make; a
  // match then comes from equal text, not from an equal pointer.
  const std::string name = "f", type = "SFVec3f";
  std::unique_ptr<CField> b(CreateFieldByType(name.c_str(), type.c_str(), 3, ""));
  // Addresses are compared, not contents: Get returns a reference to the kept text, and two equal
  // but separate strings would fail here.
  EXPECT_EQ(&a->m_strName.Get(), &b->m_strName.Get());
  EXPECT_EQ(&a->m_strType.Get(), &b->m_strType.Get());
  std::unique_ptr<CField> copy(CloneField(a.get(), nullptr, 0));
  EXPECT_EQ(&copy->m_strName.Get(), &a->m_strName.Get());
  copy->SetName("renamed");
  EXPECT_EQ(copy->m_strName, "renamed");
  EXPECT_EQ(a->m_strName, CString("f"));
  EXPECT_NE(copy->m_strName, a->m_strName);

  const CFieldText empty, null(static_cast<const char*>(nullptr));
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_EQ(empty, null);
  EXPECT_EQ(empty, "");
  // A world file's record may hold a NUL inside a name: it is kept whole.
  const CFieldText withNul(CString(std::string("a\0b", 3)));
  EXPECT_EQ(withNul.GetLength(), 3);
  EXPECT_NE(withNul, CFieldText("a"));

  // Four threads ask for the same 300 names at once. Each CFieldText is a temporary that ends with
  // its statement, so the stored address is useful only because the kept text outlives its
  // holders.
  constexpr int kNames = 300;
  std::vector<const CString*> seen[4];
  std::vector<std::thread> threads;
  for (auto& texts : seen)
    threads.emplace_back([&texts] {
      for (int i = 0; i < kNames; ++i) texts.push_back(&CFieldText(("kept" + std::to_string(i)).c_str()).Get());
    });
  // Each thread fills its own vector without a lock, so all must be joined before the vectors are
  // read.
  for (auto& thread : threads) thread.join();
  for (auto& texts : seen) EXPECT_EQ(texts, seen[0]);
}

// A template, so that the vector's own storage and the array class go through the same steps and
// their bytes can be compared.
template <typename Values>
std::string RecordOf(Values& values) {
  CMemFile file;
  CArchive ar(&file, CArchive::store);
  values.Serialize(ar);
  // Closing flushes what the archive still buffers; without it the file could be read short.
  ar.Close();
  return std::string(reinterpret_cast<const char*>(file.GetBufferData()), static_cast<size_t>(file.GetLength()));
}

void LoadRecord(const std::string& record, CFieldVectorValues& values) {
  // The memory file works on this buffer without owning it and wants writable bytes, hence the
  // copy. It is declared first so that it outlives both the file and the archive.
  std::string bytes = record;
  CMemFile file(reinterpret_cast<BYTE*>(bytes.data()), static_cast<UINT>(bytes.size()));
  CArchive ar(&file, CArchive::load);
  values.Serialize(ar);
}

// A vector's components live in the field up to four and in a block of their
// own beyond: through sizes in and out of that room they follow the array
// class (new components zero, the rest kept), copy whole, and their record
// is the array's record byte for byte, read back the same; a cut record fails.
TEST(FieldValues, VectorComponentsFollowTheArrayRules) {
  CFieldVectorValues values;
  CFieldDoubleArray array;
  // The order crosses the limit of four both ways: 3 and 4 fit, 6 moves out, 2 comes back, 5 moves
  // out again, 0 empties, 9 grows from nothing and 1 returns.
  for (INT_PTR size : {3, 4, 6, 2, 5, 0, 9, 1}) {
    SCOPED_TRACE(size);
    values.SetSize(size);
    array.SetSize(size);
    ASSERT_EQ(values.GetSize(), size);
    for (INT_PTR i = 0; i < size; ++i) {
      // Checked before the new values go in, so it sees what SetSize left. Going from 3 to 4,
      // components 0 to 2 still hold 30.5, 31.5 and 32.5, and component 3 is zero.
      EXPECT_EQ(values[i], array[i]);
      values[i] = array[i] = static_cast<double>(size * 10 + i) + 0.5;
    }
    CFieldVectorValues copy;
    // Seven components need the separate block, so the copy starts from there even when the source
    // fits in the field.
    copy.SetSize(7);
    copy.Copy(values);
    ASSERT_EQ(copy.GetSize(), size);
    for (INT_PTR i = 0; i < size; ++i) EXPECT_EQ(copy[i], values[i]);
    // A copy into room still in place, larger and smaller than the source.
    CFieldVectorValues inPlace;
    // Odd sizes start from 4 and even ones from 1: size 3 is copied into larger room, size 4 into
    // smaller, and size 9 has to leave the field.
    inPlace.SetSize(size % 2 ? 4 : 1);
    inPlace.Copy(values);
    ASSERT_EQ(inPlace.GetSize(), size);
    for (INT_PTR i = 0; i < size; ++i) EXPECT_EQ(inPlace[i], values[i]);
    // Growing after a copy must still give zeros; from size 3 the new components 3 and 4 lie on
    // both sides of the limit.
    inPlace.SetSize(size + 2);
    EXPECT_EQ(inPlace[size], 0.0);
    EXPECT_EQ(inPlace[size + 1], 0.0);

    const std::string record = RecordOf(values);
    EXPECT_EQ(record, RecordOf(array));
    CFieldVectorValues loaded;
    LoadRecord(record, loaded);
    ASSERT_EQ(loaded.GetSize(), size);
    for (INT_PTR i = 0; i < size; ++i) EXPECT_EQ(loaded[i], values[i]);
    // Without its last byte the record ends inside the last component. Size 0 has no component to
    // cut and is left out.
    if (size > 0) {
      EXPECT_THROW(LoadRecord(record.substr(0, record.size() - 1), loaded), CArchiveException);
    }
  }
}

TEST(FieldValues, FactorySetsValueAndAccessType) {
  auto vec = Make("SFVec3f", "1 2 3", 3);
  auto& v = static_cast<CVectorField&>(*vec);
  ASSERT_EQ(v.m_Values.GetSize(), 3);
  EXPECT_EQ(v.m_Values[0], 1);
  EXPECT_EQ(v.m_Values[2], 3);
  EXPECT_EQ(v.m_nAccessType, 3);
  EXPECT_EQ(Make("SFVec3f", "1 2 3", 0)->m_nAccessType, 0);
  // An access type outside the known ones becomes 3, while 0 in the line above is kept as given.
  EXPECT_EQ(Make("SFVec3f", "1 2 3", 7)->m_nAccessType, 3);

  auto image = Make("SFImage", "2 1 3 0xFF0000 0x00FF00");
  EXPECT_EQ(static_cast<CStringField&>(*image).m_strValue, "2 1 3 0xFF0000 0x00FF00");
}

TEST(FieldValues, ScalarChangeRules) {
  CFloatField f("SFFloat", "x");
  f.m_dValue = 1.0;
  // A difference of 0.0005 counts as no change and 0.002 below counts as one, so a result of 0
  // does not mean that the old value is still there.
  EXPECT_EQ(f.SetValueFromString("1.0005"), 0);
  EXPECT_DOUBLE_EQ(f.m_dValue, 1.0005);  // stored although no change
  EXPECT_EQ(f.m_bChanged, 0);
  f.m_dValue = 1.0;
  EXPECT_EQ(f.SetValueFromString("1.002"), 1);
  EXPECT_EQ(f.m_bChanged, 1);

  CBoolField b("SFBool", "on");
  std::string text = "true rest";
  char* cursor = text.data();
  EXPECT_EQ(b.ParseValue(cursor), 1);
  EXPECT_EQ(b.m_bValue, 1);
  EXPECT_STREQ(cursor, "rest");
  // The result is 1 because the value goes from true to false, not because "1" was read as true.
  EXPECT_EQ(b.SetValueFromString("1"), 1);  // a digit is no 'T'
  EXPECT_EQ(b.m_bValue, 0);
  EXPECT_EQ(Format(b), "FALSE");

  CIntField i("SFInt32", "n");
  EXPECT_EQ(i.SetValueFromString("42abc"), 1);
  EXPECT_EQ(i.m_nValue, 42);
  EXPECT_EQ(i.SetValueFromString("42"), 0);
}

TEST(FieldValues, FloatFieldParsesExactlyOneNumber) {
  struct Case {
    const char* text;
    int changed;
    double value;
  };
  // A result of 1 does not promise a usable number: "3 4" holds two, leaves 0.0 and still reports
  // 1, while text without a number reports 0.
  const Case cases[] = {{"2.5 ", 1, 2.5}, {"3 4", 1, 0.0}, {"abc", 0, 0.0}, {"", 0, 0.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CFloatField f("SFFloat", "x");
    std::string text = c.text;
    char* cursor = text.data();
    EXPECT_EQ(f.ParseValue(cursor), c.changed);
    EXPECT_EQ(f.m_dValue, c.value);
  }
}

TEST(FieldValues, VectorWithWrongCountBecomesZero) {
  CVectorField v("SFVec3f", "p", 3);
  // Non-zero values first, so that the zeros after the wrong count are seen to be written.
  v.SetValueFromString("4 5 6");
  EXPECT_EQ(v.SetValueFromString("1 2"), 1);
  ASSERT_EQ(v.m_Values.GetSize(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(v.m_Values[i], 0);
  EXPECT_EQ(Format(v), "0 0 0");

  const double values[3] = {1.0, 0.5, -0.25};
  EXPECT_EQ(v.SetValues(values), 3);
  EXPECT_EQ(Format(v), "1 .5 -.25");
  // 0.5 to 0.5005 is within the tolerance and gives 0; the indexes 3 and -1 lie outside the three
  // components and give 0 too.
  EXPECT_EQ(v.SetComponent(1, 0.5005), 0);
  EXPECT_EQ(v.SetComponent(3, 9), 0);
  EXPECT_EQ(v.SetComponent(-1, 9), 0);
}

TEST(FieldValues, VectorListDropsIncompleteTupleAndLeavesCursorAfterBracket) {
  CVectorArrayField v("MFVec3f", "point", 3);
  // Five numbers at width 3 make one whole tuple, so 4 and 5 are dropped, and the cursor passes
  // the bracket and the space after it.
  std::string text = "[ 1 2 3 4 5 ] next";
  char* cursor = text.data();
  EXPECT_EQ(v.ParseValue(cursor), 1);
  ASSERT_EQ(v.m_Values.GetSize(), 3);
  EXPECT_EQ(v.m_Values[2], 3);
  EXPECT_STREQ(cursor, "next");

  // Sets from whole texts, bracketed or not.
  EXPECT_EQ(v.SetValueFromString("[1 2 3, 4 5 6]"), 1);
  EXPECT_EQ(v.m_Values.GetSize(), 6);
  EXPECT_EQ(v.SetValueFromString("1 2 3 4 5 6"), 0);
  EXPECT_EQ(Format(v, true), "1 2 3, 4 5 6");
  EXPECT_EQ(Format(v, false), "1 2 3\r\n4 5 6");
  // The indent goes before the rows after the first; the first row gets none, unlike in
  // WriteValue, which indents each line.
  EXPECT_EQ(Format(v, false, "  "), "1 2 3\n  4 5 6");
}

TEST(FieldValues, IntListFormatsLinesOfSix) {
  CIntArrayField list("MFInt32", "index");
  std::string values;
  // Thirteen values make two full lines of six and a last line of one, which shows that no
  // separator follows the final value.
  for (int i = 0; i < 13; ++i) values += std::to_string(i) + " ";
  list.SetValueFromString(values.c_str());
  ASSERT_EQ(list.m_Values.GetSize(), 13);
  EXPECT_EQ(Format(list), "0 1 2 3 4 5\r\n6 7 8 9 10 11\r\n12");
  EXPECT_EQ(Format(list, true), "0 1 2 3 4 5, 6 7 8 9 10 11, 12");

  FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(list.WriteValue(file, "\t"));
  std::rewind(file);
  char buffer[128] = {};
  size_t n = std::fread(buffer, 1, sizeof buffer - 1, file);
  std::fclose(file);
  EXPECT_EQ(std::string(buffer, n), "\t0 1 2 3 4 5\n\t6 7 8 9 10 11\n\t12\n");

  // A single value has no lines to write, so WriteValue returns false.
  CIntField single("SFInt32", "n");
  EXPECT_FALSE(single.WriteValue(stdout, ""));
}

TEST(FieldValues, StringsAndStringLists) {
  CStringField s("SFString", "title");
  // A doubled quote is no escape: the string ends at the second quote and gives "it".
  std::string text = "'it''s'";
  char* cursor = text.data();
  EXPECT_EQ(s.ParseValue(cursor), 1);
  EXPECT_EQ(s.m_strValue, "it");
  std::string open = "\"unclosed";
  cursor = open.data();
  // An unclosed quote reports 0 and leaves both the cursor and the earlier value as they were.
  EXPECT_EQ(s.ParseValue(cursor), 0);
  EXPECT_EQ(cursor, open.data());
  EXPECT_EQ(s.m_strValue, "it");
  s.m_strValue = "a<b";
  EXPECT_EQ(Format(s), "a<b");
  EXPECT_EQ(Format(s, false, ""), EscapeXml("a<b"));  // scene files get escaped text
  EXPECT_NE(Format(s, false, ""), "a<b");

  struct Case {
    const char* text;
    std::vector<const char*> elements;
  };
  // Text without quotes becomes one element, spaces included, while an unclosed last string is
  // dropped and the elements before it stay.
  const Case cases[] = {{"'one piece'", {"one piece"}},
                        {"\"a\" \"b c\"", {"a", "b c"}},
                        {"plain words", {"plain words"}},
                        {"  \"a\" \"broken", {"a"}},
                        {"", {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CStringArrayField list("MFString", "url");
    list.SetValueFromString(c.text);
    ASSERT_EQ(list.m_Values.GetSize(), static_cast<INT_PTR>(c.elements.size()));
    for (size_t i = 0; i < c.elements.size(); ++i) EXPECT_EQ(list.m_Values[i], c.elements[i]);
  }

  CStringArrayField list("MFString", "url");
  EXPECT_EQ(list.SetValueFromString("\"a\" \"b\""), 1);
  EXPECT_EQ(list.SetValueFromString("\"a\" \"b\""), 0);
  EXPECT_EQ(Format(list, true), "\"a\", \"b\"");
  EXPECT_EQ(list.SetElement(1, "c"), 1);
  // Index 2 is just past the two elements and is refused with 0.
  EXPECT_EQ(list.SetElement(2, "c"), 0);
  std::string mf = "[\"x\" \"y\"] tail";
  cursor = mf.data();
  EXPECT_EQ(list.ParseValue(cursor), 1);
  ASSERT_EQ(list.m_Values.GetSize(), 2);
  EXPECT_EQ(list.m_Values[1], "y");
}

TEST(FieldValues, NameTables) {
  EXPECT_STREQ(GetFieldTypeName(0), "SFBool");
  EXPECT_STREQ(GetFieldTypeName(29), "MFVec3d");
  EXPECT_STREQ(GetFieldTypeName(30), "NULL");
  EXPECT_STREQ(GetFieldTypeName(-1), "NULL");
  EXPECT_EQ(GetFieldTypeCode("MFTime"), 21);
  EXPECT_EQ(GetFieldTypeCode("sfbool"), -1);

  // 99 is a marker: it survives for a string kind or an unknown index, so the width is written
  // only for vector kinds and callers must set their own default.
  int width = 99;
  EXPECT_EQ(FieldKindOfTypeIndex(18, &width), 5);
  EXPECT_EQ(width, 99);
  EXPECT_EQ(FieldKindOfTypeIndex(17, &width), 9);
  EXPECT_EQ(width, 4);
  EXPECT_EQ(FieldKindOfTypeIndex(26, &width), 3);
  EXPECT_EQ(width, 2);
  EXPECT_EQ(FieldKindOfTypeIndex(40, &width), 5);

  EXPECT_STREQ(GetAccessTypeName(1), "inputOnly");
  EXPECT_STREQ(GetVrmlAccessTypeName(2), "eventOut");
  EXPECT_STREQ(GetVrmlAccessTypeName(9), "inputOutput");
  // The flag decides what an unknown name gives: -1 when true, the default 3 when false.
  EXPECT_EQ(GetAccessTypeCode("outputOnly", true), 2);
  EXPECT_EQ(GetAccessTypeCode("eventIn", true), -1);
  EXPECT_EQ(GetAccessTypeCode(CString("eventIn"), false), 3);
  // Here the flag also widens the lookup: "inputOnly" is found as 1 when it is true, but gives the
  // default 3 when it is false.
  EXPECT_EQ(GetVrmlAccessTypeCode("eventIn", true), 1);
  EXPECT_EQ(GetVrmlAccessTypeCode("inputOnly", true), 1);
  EXPECT_EQ(GetVrmlAccessTypeCode("inputOnly", false), 3);
  EXPECT_EQ(GetVrmlAccessTypeCode("nonsense", true), -1);

  struct Case {
    const char* in;
    const char* out;
    int code;
  };
  // "a:9" loses its suffix although 9 is no access code and gives 3, while ":1" stays whole
  // because no name would be left.
  const Case cases[] = {{"x:2", "x", 2}, {"ab", "ab", 3}, {"a:9", "a", 3}, {"speed:1", "speed", 1}, {":1", ":1", 3}};
  for (const Case& c : cases) {
    CString name = c.in;
    EXPECT_EQ(StripAccessSuffix(name), c.code) << c.in;
    EXPECT_EQ(name, c.out) << c.in;
  }
}

TEST(FieldValues, ClonesCopyAllButChangeFlagAndCaption) {
  auto source = Make("MFFloat", "1 2 3", 1);
  source->m_nStoredTag = 17;
  source->m_strPageCaption = "Override";
  source->m_bChanged = 1;
  source->m_nPageMode = 3;
  source->m_nPageFlag = 1;
  std::unique_ptr<CField> copy(CloneField(source.get(), nullptr, 0));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->m_nKind, 8);
  EXPECT_EQ(copy->m_nStoredTag, 17);
  EXPECT_EQ(copy->m_nAccessType, 1);
  EXPECT_EQ(copy->m_nPageMode, 3);
  EXPECT_EQ(copy->m_nPageFlag, 1);
  EXPECT_EQ(copy->m_bChanged, 0);
  EXPECT_TRUE(copy->m_strPageCaption.IsEmpty());
  EXPECT_EQ(static_cast<CFloatArrayField&>(*copy).m_Values.GetSize(), 3);

  auto nodes = Make("MFNode", "");
  // With 1 as the last argument a node list is not cloned and the result is null; with 0 it is.
  EXPECT_EQ(CloneField(nodes.get(), nullptr, 1), nullptr);
  std::unique_ptr<CField> nodesCopy(CloneField(nodes.get(), nullptr, 0));
  EXPECT_NE(nodesCopy, nullptr);
}

TEST(FieldValues, HostileTextNeverReadsPastTheEnd) {
  // An opening bracket at the very end is the readers' end-of-file error.
  CIntArrayField ints("MFInt32", "i");
  std::string bracket = "[";
  char* cursor = bracket.data();
  // Caught by hand rather than with EXPECT_THROW because the message is checked as well.
  try {
    ints.ParseValue(cursor);
    ADD_FAILURE() << "no error";
  } catch (CImportError& e) {
    EXPECT_STREQ(e.what(), "Unexpected End of File");
  }
  // From a whole text the same gives no change.
  EXPECT_EQ(ints.SetValueFromString("["), 0);
  EXPECT_EQ(ints.SetValueFromString("[ 1 2"), 1);  // unbalanced: the numbers read
  EXPECT_EQ(ints.m_Values.GetSize(), 2);
  // This counts as a change because the two numbers read before give way to an empty list.
  EXPECT_EQ(ints.SetValueFromString("]]]["), 1);
  EXPECT_EQ(ints.m_Values.GetSize(), 0);

  // Huge and overlong numbers.
  EXPECT_EQ(ints.SetValueFromString("99999999999999999999 -99999999999999999999"), 1);
  EXPECT_EQ(ints.m_Values.GetSize(), 2);
  CFloatArrayField floats("MFFloat", "f");
  std::string digits(5000, '9');
  floats.SetValueFromString((digits + " 1").c_str());
  // Only a lower bound: the readers look a limited way ahead, so 5000 digits may arrive as several
  // entries.
  EXPECT_GE(floats.m_Values.GetSize(), 1);

  // Non-numbers stop the list; bytes of 0x80 and above are name characters,
  // not separators, so they end it as well.
  floats.SetValueFromString("1 2 x 3");
  EXPECT_EQ(floats.m_Values.GetSize(), 2);
  // The literals are split because a hex escape takes in every hex digit after it; "\xE92" would
  // be read as one escape.
  floats.SetValueFromString("1\xE9" "2\xFF" "3");
  EXPECT_EQ(floats.m_Values.GetSize(), 1);

  // A long list reads completely.
  std::string many;
  for (int i = 0; i < 20000; ++i) many += "1.5 ";
  floats.SetValueFromString(many.c_str());
  EXPECT_EQ(floats.m_Values.GetSize(), 20000);

  CVectorField v("SFRotation", "r", 4);
  // Three numbers for a width of four are a wrong count, yet the vector keeps its four components.
  EXPECT_EQ(v.SetValueFromString("nan inf -inf"), 1);
  EXPECT_EQ(v.m_Values.GetSize(), 4);
  CStringArrayField mf("MFString", "s");
  // Inside brackets each element needs quotes, so the bare b raises an error, unlike plain words
  // given as a whole text.
  std::string unbalanced = "[\"a\" b]";
  cursor = unbalanced.data();
  EXPECT_THROW(mf.ParseValue(cursor), CImportError);
}

}  // namespace

namespace {

// Stores fields as archived objects and loads them back by class name.
TEST(FieldValues, RecordsRoundTripThroughAnArchive) {
  // One or more fields for each kind from 1 to 12 except 10, with access types 0 to 3 among them.
  std::unique_ptr<CField> fields[] = {Make("SFInt32", "-5", 1), Make("SFTime", "2.5", 2), Make("SFRotation", "0 1 0 1.5"),
                                      Make("SFBool", "TRUE", 0), Make("SFString", "text"), Make("MFInt32", "1 2 3"),
                                      Make("MFFloat", "0.5 1"), Make("MFVec2f", "1 2 3 4"), Make("MFString", "\"a\" \"b\""),
                                      Make("MFNode", ""), Make("SFNode", "")};
  fields[0]->m_nStoredTag = 99;
  CMemFile file;
  {
    CArchive ar(&file, CArchive::store);
    for (auto& f : fields) ar << f.get();
    // The archive must be closed before the file is rewound, so that its buffered bytes are in the
    // file when loading starts.
    ar.Close();
  }
  file.SeekToBegin();
  CArchive ar(&file, CArchive::load);
  for (auto& f : fields) {
    CObject* object = nullptr;
    // The archive creates the object from the class stored in the record and hands it to the
    // caller, so the unique_ptr below takes ownership.
    ar >> object;
    std::unique_ptr<CField> loaded(static_cast<CField*>(object));
    ASSERT_NE(loaded, nullptr);
    SCOPED_TRACE(f->m_strType.GetString());
    EXPECT_EQ(loaded->GetRuntimeClass(), f->GetRuntimeClass());
    EXPECT_EQ(loaded->m_nKind, f->m_nKind);
    EXPECT_EQ(loaded->m_strType, f->m_strType);
    EXPECT_EQ(loaded->m_strName, f->m_strName);
    EXPECT_EQ(loaded->m_nAccessType, f->m_nAccessType);
    EXPECT_EQ(loaded->m_nStoredTag, f->m_nStoredTag);
    // Comparing the formatted text checks the values without a cast to each concrete class.
    EXPECT_EQ(Format(*loaded, true), Format(*f, true));
  }
}

}  // namespace
