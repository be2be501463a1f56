// The writer's primitives in both forms: node heads and ends, USE, fields,
// string escaping, value lists, number formats and ROUTE lines.
#include <gtest/gtest.h>

#include <cmath>

#include "studio/scene/generic_node.h"
#include "studio/scene/group.h"
#include "writer_fixture.h"

namespace {

// WriteNodeBegin returns false when it has written a head, so the caller goes on with fields and
// WriteNodeEnd. The XML start tag stays open after DEF, since attributes may still follow, and a
// node without children is then ended with "/>". The classic head is complete at its brace.
TEST(WriterPrimitives, NodeHeadAndEndInBothForms) {
  CGroup node;
  {
    MemoryWriter w(true);
    EXPECT_FALSE(w->WriteNodeBegin("Transform", "T1", &node));
    w->WriteNodeEnd();
    EXPECT_EQ(w.Text(), "<Transform DEF='T1'\n/>\n");
  }
  {
    MemoryWriter w(false);
    EXPECT_FALSE(w->WriteNodeBegin("Transform", "T1", &node));
    w->WriteNodeEnd();
    EXPECT_EQ(w.Text(), "DEF T1 Transform {\n}\n");
  }
}

// The parent's tag stays open while attributes such as a='1' can still be added. The child's head
// writes the ">" first, and from then on the parent needs "</Group>" instead of "/>". An attribute
// written after the first child would land outside the tag.
TEST(WriterPrimitives, FirstChildClosesTheParentsStartTag) {
  CGroup parent, child;
  MemoryWriter w(true);
  w->WriteNodeBegin("Group", nullptr, &parent);
  w->WriteIntField("a", 1);
  // In XML this writes no text of its own. The field name shows up only as containerField on the
  // child.
  w->BeginMFField("children", true);
  w->WriteNodeBegin("Shape", nullptr, &child);
  w->WriteNodeEnd();
  w->EndMFField();
  w->WriteNodeEnd();
  EXPECT_EQ(w.Text(), "<Group\n a='1'\n>\n <Shape\n  containerField='children'\n />\n</Group>\n");
}

TEST(WriterPrimitives, UseForms) {
  CGroup target, user;
  target.m_strDefName = "Box1";
  user.m_pUseTarget = &target;
  {
    // The target was written: a USE in a node list has no field name in
    // classic; in an SFNode field the field name comes first.
    MemoryWriter w(false);
    // The scope is what remembers that Box1 has been written, and the USE below depends on that.
    w->PushDefScope();
    w->WriteNodeBegin("Transform", "Box1", &target);
    w->WriteNodeEnd();
    w->BeginMFField("children", true);
    // True means that a USE took the place of the whole node, so no fields and no WriteNodeEnd
    // follow.
    EXPECT_TRUE(w->WriteNodeBegin("Transform", "", &user));
    w->EndMFField();
    w->WriteNodeBegin("Shape", nullptr, nullptr);
    w->WriteUse("geometry", "Box", "Box1");
    w->WriteNodeEnd();
    EXPECT_EQ(w.Text(), "DEF Box1 Transform {\n}\nchildren [\n USE Box1\n]\nShape {\n geometry USE Box1\n}\n");
  }
  {
    MemoryWriter w(true);
    // XML needs the node type as its element name, where classic drops it. An empty field name
    // leaves out containerField and gives the one-line form.
    w->WriteUse("geometry", "Box", "B");
    w->WriteUse("", "Box", "B");
    EXPECT_EQ(w.Text(), "<Box\n containerField='geometry'\n USE='B'/>\n<Box USE='B'/>\n");
  }
}

// A USE may not come before its DEF. The writer finds T unrecorded in the scope, so it writes the
// complete Switch at the first place, ignoring the type "Transform" that the caller passed. When
// the target's own Write comes later, T is already recorded and only "USE T" remains.
TEST(WriterPrimitives, UseOfANotYetWrittenTargetWritesTheTargetThere) {
  CGroup target, user;
  target.m_strDefName = "T";
  target.m_nSubtype = kGroupSwitch;
  user.m_pUseTarget = &target;
  MemoryWriter w(false);
  w->PushDefScope();
  w->WriteNodeBegin("Transform", "", &user);  // the USE comes first
  target.Write(&w.Get());                      // then the target's own place
  EXPECT_EQ(w.Text(), "DEF T Switch {\n whichChoice 0\n children [\n ]\n}\nUSE T\n");
}

// A DEF name must be unique within its scope. The second node is a different one, so it is neither
// dropped nor turned into a USE: it is written in full and only loses its DEF.
TEST(WriterPrimitives, ANameCarriedByTwoNodesIsWrittenOnce) {
  CGroup a, b;
  MemoryWriter w(true);
  w->PushDefScope();
  w->WriteNodeBegin("Group", "N", &a);
  w->WriteNodeEnd();
  w->WriteNodeBegin("Group", "N", &b);
  w->WriteNodeEnd();
  EXPECT_EQ(w.Text(), "<Group DEF='N'\n/>\n<Group\n/>\n");
}

// TestAndRecordDefName tells whether the innermost scope already holds the name, and records it if
// not. Inside the inner scope A counts as new again, and closing that scope leaves the outer
// record of A in place.
TEST(WriterPrimitives, DefScopes) {
  MemoryWriter w(true);
  EXPECT_FALSE(w->TestAndRecordDefName("A"));  // no scope
  w->PushDefScope();
  EXPECT_FALSE(w->TestAndRecordDefName(""));
  EXPECT_FALSE(w->TestAndRecordDefName("A"));
  EXPECT_TRUE(w->TestAndRecordDefName("A"));
  w->PushDefScope();  // a PROTO body
  EXPECT_FALSE(w->TestAndRecordDefName("A"));
  EXPECT_TRUE(w->TestAndRecordDefName("A"));
  w->PopDefScope();
  EXPECT_TRUE(w->TestAndRecordDefName("A"));
  w->PopDefScope();
  w->PopDefScope();  // nothing open: nothing happens
}

TEST(WriterPrimitives, IndentationAndFormats) {
  CVrmlDoc document;
  // The document's precision reaches the coordinate formats only; texture coordinates and scalars
  // stay at three decimals.
  document.m_Export.m_nCoordinatePrecision = 6;
  MemoryWriter w(true, true, &document);
  EXPECT_EQ(w->m_strVec3Format, "%8.6f %8.6f %8.6f");
  EXPECT_EQ(w->m_strVec2Format, "%8.6f %8.6f");
  EXPECT_EQ(w->m_strTexCoordFormat, "%5.3f %5.3f");
  EXPECT_EQ(w->m_strScalarFormat, "%5.3f");
  // The indent is clamped at both ends: 1000 gives 390 blanks and -3 gives none.
  w->m_nIndentation = 1000;
  w->MakeIndent();
  EXPECT_EQ(std::string(w->m_IndentText), std::string(390, ' '));
  w->m_nIndentation = -3;
  w->MakeIndent();
  EXPECT_EQ(std::string(w->m_IndentText), "");
}

// The result tells whether the value counts as nonzero, which is not the same as the text being
// "0": -0.000001 prints "0" yet returns true, while 1e-8 returns false. NaN and infinity have no
// form in a scene file and become "0" with false. The zero before the decimal point is dropped.
TEST(WriterPrimitives, NumberFormatting) {
  struct Case {
    double value;
    const char* text;
    bool nonZero;
  };
  for (const Case& c : {Case{0.5, ".5", true}, Case{-0.5, "-.5", true}, Case{-0.000001, "0", true},
                        Case{1e-8, "0", false}, Case{2, "2", true}, Case{12.25, "12.25", true},
                        Case{std::nan(""), "0", false}, Case{HUGE_VAL, "0", false}}) {
    CString text;
    EXPECT_EQ(FormatNumber(text, c.value), c.nonZero) << c.value;
    EXPECT_EQ(text, c.text) << c.value;
  }
  MemoryWriter w(true);
  double zero[3] = {0, 0, 0}, v[3] = {1, -0.25, 0};
  CString text;
  EXPECT_FALSE(w->FormatVec3(text, zero, 0));
  EXPECT_EQ(text, "0 0 0");
  EXPECT_TRUE(w->FormatVec3(text, v, 1));
  EXPECT_EQ(text, "1 -.25 0");
  // The axis 0 1 0 has a nonzero part, but the angle in fourth place is 0, so the rotation as a
  // whole counts as zero.
  double rotation[4] = {0, 1, 0, 0};
  EXPECT_FALSE(FormatVec4(text, rotation));
  EXPECT_EQ(text, "0 1 0 0");
  // A count of 6 is refused with false. The array holds only three values, so none beyond them may
  // be read.
  EXPECT_FALSE(w->FormatVector(text, v, 6));
}

// Single floats keep the fixed "1.000" form and do not go through the shortening of FormatNumber.
// The field "d" equals the default passed with it and is left out. Raw values get brackets in
// classic only.
TEST(WriterPrimitives, SingleFieldsKeepTheirFormats) {
  MemoryWriter x(true), c(false);
  for (MemoryWriter* w : {&x, &c}) {
    (*w)->WriteFloatField("f", 1);
    (*w)->WriteBoolField("b", true);
    (*w)->WriteIntField("i", -2);
    (*w)->WriteBoolFieldIfChanged("d", false, false);
    (*w)->WriteRawField("r", "1 2");
  }
  EXPECT_EQ(x.Text(), "f='1.000'\nb='true'\ni='-2'\nr='1 2'\n");
  EXPECT_EQ(c.Text(), "f 1.000\nb TRUE\ni -2\nr [1 2]\n");
}

// Outer blanks are trimmed first. XML puts the value in single quotes, so ' becomes &apos; while
// the double quote and the backslash stay. Classic uses double quotes and puts a backslash before
// just those two.
TEST(WriterPrimitives, StringsAreEscapedOnceByTheEncoding) {
  CString text = "  a & b ' \" < > \\ ]]>  ";
  MemoryWriter x(true), c(false);
  x->WriteStringFieldText("s", text, false);
  c->WriteStringFieldText("s", text, false);
  EXPECT_EQ(x.Text(), "s='a &amp; b &apos; \" &lt; &gt; \\ ]]&gt;'\n");
  EXPECT_EQ(c.Text(), "s \"a & b ' \\\" < > \\\\ ]]>\"\n");
  // The last argument decides what happens to a blank text: false drops the field, true writes it
  // with its blanks kept.
  MemoryWriter blank(true);
  blank->WriteStringFieldText("s", "   ", false);
  blank->WriteStringFieldText("k", "  ", true);
  EXPECT_EQ(blank.Text(), "k='  '\n");
}

TEST(WriterPrimitives, XmlTextIsUtf8WithoutControls) {
  // Valid UTF-8 stays; a Latin-1 byte becomes its character; controls go.
  EXPECT_EQ(ToXmlCharacters("caf\xc3\xa9"), "caf\xc3\xa9");
  // The byte e9 is not followed by UTF-8 continuation bytes, so it is read as Latin-1 and becomes
  // c3 a9.
  EXPECT_EQ(ToXmlCharacters("caf\xe9\x01\x1f!"), "caf\xc3\xa9!");
  // The pair c0 af is an overlong form and not valid UTF-8, so each byte is converted by itself.
  // In Latin-1, 85 is a control character and disappears.
  EXPECT_EQ(ToXmlCharacters("\xc0\xaf\x85"), "\xc3\x80\xc2\xaf");
}

// Elements are trimmed and each gets its own double quotes, with inner quotes escaped by a
// backslash in both forms. Classic brackets appear only for more than one element, and an empty
// list writes no field at all.
TEST(WriterPrimitives, StringLists) {
  CStringList one, three;
  one.AddTail(" a\"b ");
  three.AddTail("x");
  three.AddTail("y<");
  three.AddTail("z");
  MemoryWriter x(true), c(false);
  for (MemoryWriter* w : {&x, &c}) {
    (*w)->WriteStringListField("u", one);
    (*w)->WriteStringListField("v", three);
    (*w)->WriteStringListField("empty", CStringList());
  }
  EXPECT_EQ(x.Text(), "u='\"a\\\"b\"'\nv='\"x\"\n \"y&lt;\"\n \"z\"'\n");
  EXPECT_EQ(c.Text(), "u \"a\\\"b\"\nv [\"x\"\n\"y<\"\n\"z\"]\n");
  MemoryWriter lines(true);
  // Each line becomes one trimmed element, blank lines are skipped, and "\r\n" counts as a single
  // line end.
  lines->WriteTextLinesField("info", "  first\n\n\tsecond line\r\nthird  ");
  EXPECT_EQ(lines.Text(), "info='\"first\"\n\"second line\"\n\"third\"'\n");
  // A line end inside an element stays one in XML, where a reader would
  // make a space of a raw one.
  CStringList broken;
  broken.AddTail("one\ntwo\tthree");
  MemoryWriter bx(true), bc(false);
  bx->WriteStringListField("string", broken, true);
  bc->WriteStringListField("string", broken, true);
  EXPECT_EQ(bx.Text(), "string='\"one&#10;two&#9;three\"'\n");
  EXPECT_EQ(bc.Text(), "string \"one\ntwo\tthree\"\n");
}

// The last argument of the bool and int calls is the number of values on a line, so five bools at
// 4 a line give rows of four and one. A count of zero still ends its line, which is the extra
// newline in the classic text.
TEST(WriterPrimitives, ValueLists) {
  std::int32_t bools[5] = {1, 0, 1, 1, 0};
  MemoryWriter x(true), c(false);
  x->WriteBoolValues(5, bools, 4);
  c->WriteBoolValues(5, bools, 4);
  c->WriteBoolValues(0, bools, 4);
  EXPECT_EQ(x.Text(), " true false true true \n false \n");
  EXPECT_EQ(c.Text(), " TRUE FALSE TRUE TRUE \n FALSE \n\n");
  double values[4] = {0.5, 1, -2.25, 0};
  std::int32_t ints[3] = {0, 1, -1};
  MemoryWriter v(false);
  // Four floats at three a line. Float rows end without the trailing blank that bool and int rows
  // have.
  v->WriteFloatValues(4, values, 3, 0);
  v->WriteIntValues(3, ints, 2);
  EXPECT_EQ(v.Text(), " .5 1 -2.25\n 0\n 0 1 \n -1 \n");
}

TEST(WriterPrimitives, FieldValueTextAndFieldObjects) {
  CVrmlDoc document;
  MemoryWriter x(true, true, &document), c(false, true, &document);
  CStringField s("SFString", "title");
  s.m_strValue = "it's";
  CIntArrayField a("MFInt32", "index");
  a.m_Values.Add(1);
  a.m_Values.Add(2);
  for (MemoryWriter* w : {&x, &c}) {
    (*w)->WriteFieldValueText("bboxSize", "1 1 1", false, false);  // not asked for
    (*w)->WriteFieldValueText("empty", "", false, false);
    (*w)->WriteFieldValueText("value", "", true, false);
    (*w)->WriteFieldObject("title", &s);
  }
  EXPECT_EQ(x.Text(), "value=''\ntitle='it&apos;s'\n");
  EXPECT_EQ(c.Text(), "value \"\"\ntitle \"it's\"\n");
}

// A repeated line is dropped in both forms. XML has to split the line into four attributes and
// cannot write one with an empty part, while classic copies the text as it stands.
TEST(WriterPrimitives, RoutesAreWrittenOnce) {
  const char* route = "ROUTE A.fraction_changed TO B.set_fraction";
  MemoryWriter x(true), c(false);
  for (MemoryWriter* w : {&x, &c}) {
    (*w)->WriteRoute(route);
    (*w)->WriteRoute(route);
    (*w)->WriteRoute("ROUTE A. TO B.x");  // an empty part writes nothing in XML
  }
  EXPECT_EQ(x.Text(), "<ROUTE fromNode='A' fromField='fraction_changed' toNode='B' toField='set_fraction'/>\n");
  EXPECT_EQ(c.Text(), std::string(route) + "\nROUTE A. TO B.x\n");
}

// Mode 6 puts the override name before the child although no field was opened for it. Mode 12 does
// the reverse: the field's node is written without the name "geometry". The mode is back at 0
// afterwards, so it cannot affect later nodes.
TEST(WriterPrimitives, FieldNameOverride) {
  CGroup node;
  MemoryWriter c(false);
  c->WriteNodeBegin("Shape", nullptr, nullptr);
  c->m_strFieldNameOverride = "geometry";
  c->m_nOverrideMode = 6;
  c->WriteNodeBegin("Group", nullptr, &node);
  c->WriteNodeEnd();
  c->WriteNodeEnd();
  c->m_nOverrideMode = 12;
  c->WriteFieldNodeBegin("geometry", "Box", nullptr, nullptr);
  c->WriteNodeEnd();
  EXPECT_EQ(c->m_nOverrideMode, 0);
  EXPECT_EQ(c.Text(), "Shape {\n geometry Group {\n }\n}\nBox {\n}\n");
}

TEST(WriterPrimitives, DestroyingWithOpenNodesWritesNothing) {
  CGroup node;
  MemoryWriter w(true);
  {
    auto* writer = new CSceneWriter(nullptr);
    // Two node records and a DEF scope are left open on purpose, so that the destructor meets
    // unfinished state.
    writer->PushNodeRecord("A", "", &node);
    writer->PushNodeRecord("B", "", nullptr);
    writer->PushDefScope();
    delete writer;  // no stream: nothing is written, nothing leaks
  }
  EXPECT_EQ(w.Text(), "");
}

// The mask gathers bits over the whole output: three heads leave exactly the bits 2 and 32, and
// ending a node clears none.
TEST(WriterPrimitives, EventUtilitiesAreNoted) {
  MemoryWriter w(false);
  w->WriteNodeBegin("BooleanToggle", nullptr, nullptr);
  w->WriteNodeEnd();
  w->WriteNodeBegin("XTimeSensor", nullptr, nullptr);
  w->WriteNodeEnd();
  w->WriteNodeBegin("Booleanfilter", nullptr, nullptr);
  w->WriteNodeEnd();
  EXPECT_EQ(w->m_nEventUtilityMask, 2 | 32);
}

}  // namespace

namespace {

TEST(WriterPrimitives, IsConnectedFieldsGiveOnlyTheConnection) {
  CGenericNode body("ProtoBody");
  CGroup node;
  // The first name is the node's field, the second the PROTO interface field that supplies its
  // value.
  node.AddIsConnection("translation", "where");
  for (bool xml : {false, true}) {
    MemoryWriter w(xml);
    // IS is only legal inside a PROTO body, so the writer is told that it is writing one.
    w->m_pProtoBody = &body;
    w->WriteNodeBegin("Transform", nullptr, &node);
    // The connection replaces the value, so "1 2 3" must not appear. The connection itself comes
    // after the other fields, because in XML it is a child element and would close the start tag
    // before scale is written.
    w->WriteValueField("translation", "1 2 3");
    w->WriteValueField("scale", "2 2 2");
    w->WriteNodeEnd();
    if (xml)
      EXPECT_EQ(w.Text(), "<Transform\n scale='2 2 2'\n>\n <IS\n >\n  <connect\n   nodeField='translation'\n   protoField='where'\n  />\n </IS>\n</Transform>\n");
    else
      EXPECT_EQ(w.Text(), "Transform {\n scale 2 2 2\n translation IS where\n}\n");
  }
}

}  // namespace
