/*
 * Passes typed field objects in and out of a CGroup by attribute name and checks where the values
 * land. SetFieldFromAttribute finds the attribute by name, checks the field's kind and width, and
 * then copies in the direction given by the mode; its result tells whether the attribute was
 * handled. In PROTO mode the destination also depends on the global g_ProtoApplyState, which has
 * to be filled before the call and reset afterwards. The last test covers the separate keyword and
 * code conversions for text.
 */
#include <gtest/gtest.h>

#include "change_fixtures.h"
#include "studio/scene/attribute_exchange.h"
#include "studio/scene/group.h"
#include "studio/scene/scene_services.h"
#include "studio/scene/sensors_animation.h"

namespace {

// Mode 0 fills the passed field from the group, 1 stores the field in the group, and 5 stores it
// with the PROTO apply state deciding which group receives it.
constexpr int kRead = 0, kSet = 1, kSetForProto = 5;

CVectorField Vec(int width, std::initializer_list<double> values) {
  CVectorField v("SFVec3f", "v", width);
  // The array gets its size before the loop writes by index, so a caller must not list more values
  // than the width. The type name stays SFVec3f for widths 2 and 4 too; the tests vary the width
  // alone.
  v.m_Values.SetSize(width);
  int i = 0;
  for (double d : values) v.m_Values[i++] = d;
  return v;
}

TEST(GroupExchange, TransformPartsBothWaysWithKindAndWidthChecked) {
  CGroup g;
  CVectorField t = Vec(3, {1, 2, 3});
  EXPECT_TRUE(g.SetFieldFromAttribute(nullptr, "translation", &t, kSet));
  EXPECT_DOUBLE_EQ(g.m_Translation[2], 3);
  // The matrix holds twelve numbers with the translation in the last three, so z = 3 shows up at
  // index 11.
  EXPECT_DOUBLE_EQ(g.m_Matrix[11], 3);  // the matrix follows
  CVectorField wide = Vec(4, {0, 1, 0, 1});
  // The same four numbers are refused as a translation and accepted as a rotation, which needs an
  // axis and an angle.
  EXPECT_FALSE(g.SetFieldFromAttribute(nullptr, "translation", &wide, kSet));
  EXPECT_TRUE(g.SetFieldFromAttribute(nullptr, "rotation", &wide, kSet));
  CVectorField out = Vec(3, {0, 0, 0});
  EXPECT_TRUE(g.SetFieldFromAttribute(nullptr, "translation", &out, kRead));
  EXPECT_DOUBLE_EQ(out.m_Values[1], 2);
  CFloatField number("SFFloat", "x");
  EXPECT_FALSE(g.SetFieldFromAttribute(nullptr, "Translation", &t, kSet));  // names are case-sensitive
  EXPECT_FALSE(g.SetFieldFromAttribute(nullptr, "noSuchField", &number, kSet));
  number.m_dValue = 0.25;
  EXPECT_TRUE(g.SetFieldFromAttribute(nullptr, "transparency", &number, kSet));
  EXPECT_DOUBLE_EQ(g.GetExtra().m_dTransparency, 0.25);
}

TEST(GroupExchange, LayoutValuesReadAsFixedDefaults) {
  CGroup g;
  CVectorField offset = Vec(2, {0.5, 0});
  EXPECT_TRUE(g.SetFieldFromAttribute(nullptr, "offset", &offset, kSet));
  EXPECT_DOUBLE_EQ(g.GetExtra().m_Offset[0], 0.5);
  // The field still holds 0.5 from the set, so the 0 found afterwards shows that reading overwrote
  // it with the default and not with the stored offset.
  EXPECT_TRUE(g.SetFieldFromAttribute(nullptr, "offset", &offset, kRead));
  EXPECT_DOUBLE_EQ(offset.m_Values[0], 0);
  CStringArrayField align("MFString", "align");
  align.m_Values.Add(CString("LEFT"));
  align.m_Values.Add(CString("TOP"));
  EXPECT_TRUE(g.SetFieldFromAttribute(nullptr, "align", &align, kSet));
  // The two keywords fill separate slots: LEFT becomes 0 in the first, TOP becomes 2 in the
  // second.
  EXPECT_EQ(g.GetExtra().m_Align[0], 0);
  EXPECT_EQ(g.GetExtra().m_Align[1], 2);
  EXPECT_TRUE(g.SetFieldFromAttribute(nullptr, "align", &align, kRead));
  EXPECT_EQ(align.m_Values.GetSize(), 0);
}

TEST(GroupExchange, ProtoApplyRoutesTransformValues) {
  CGroup root;
  auto* target = new CSensor;
  // Builds root > carrier > target. The body group below stands outside this tree, so the two
  // possible destinations can be told apart.
  auto* carrier = new CGroup(kIdentity, &root, target);
  CGroup bodyGroup;
  CVectorField t = Vec(3, {7, 0, 0});
  g_ProtoApplyState.m_pTarget = target;
  g_ProtoApplyState.m_nApplyFlag = 0;
  EXPECT_TRUE(bodyGroup.SetFieldFromAttribute(nullptr, "translation", &t, kSetForProto));
  EXPECT_DOUBLE_EQ(bodyGroup.m_Translation[0], 7);

  // A carrier that refuses PROTO transforms: the value goes to the target's
  // parent group when the apply flag asks for it, else nowhere.
  carrier->m_nOptions |= 0x100;
  CVectorField t2 = Vec(3, {9, 0, 0});
  // The carrier refuses and the apply flag is 0, so the value is dropped and the body group keeps
  // its 7.
  EXPECT_FALSE(bodyGroup.SetFieldFromAttribute(nullptr, "translation", &t2, kSetForProto));
  EXPECT_DOUBLE_EQ(bodyGroup.m_Translation[0], 7);
  // With the flag at 1 the 9 goes to the carrier, and the body group on which the method was
  // called still keeps 7.
  g_ProtoApplyState.m_nApplyFlag = 1;
  EXPECT_TRUE(bodyGroup.SetFieldFromAttribute(nullptr, "translation", &t2, kSetForProto));
  EXPECT_DOUBLE_EQ(carrier->m_Translation[0], 9);
  EXPECT_DOUBLE_EQ(bodyGroup.m_Translation[0], 7);
  // Later tests share this state, and its target pointer would outlive the tree built here. Back
  // at its defaults, a PROTO set is refused.
  g_ProtoApplyState = ProtoApplyState();
  EXPECT_FALSE(bodyGroup.SetFieldFromAttribute(nullptr, "translation", &t2, kSetForProto));
}

TEST(GroupExchange, ChildrenOfATransformFromOneOrSeveralNodes) {
  CSensor first, second;
  first.SetDefName("First");
  CNodeArrayField nodes("MFNode", "children");
  nodes.m_Nodes.Add(&first);

  CGroup root;
  auto* old = new CSensor;
  auto* transform = new CGroup(kIdentity, &root, old);  // the old child is deleted
  CNodeArrayField readBack("MFNode", "children");
  EXPECT_FALSE(transform->SetFieldFromAttribute(nullptr, "children", &readBack, kRead));
  // The transform takes a copy, not the node passed in: the linked node has the same DEF name but
  // another address, and the transform is its parent.
  EXPECT_TRUE(transform->SetFieldFromAttribute(nullptr, "children", &nodes, kSet));
  ASSERT_EQ(transform->m_Children.GetCount(), 1);
  CNode__* linked = transform->m_pLinkedNode;
  ASSERT_NE(linked, nullptr);
  EXPECT_NE(linked, &first);
  EXPECT_STREQ(linked->m_strDefName.GetString(), "First");
  EXPECT_EQ(linked->GetParent(), transform);

  nodes.m_Nodes.Add(&second);
  // A transform carries a single linked node, so two nodes are put into a plain group that becomes
  // the carried one. The child count stays 1 because the earlier copy is replaced.
  EXPECT_TRUE(transform->SetFieldFromAttribute(nullptr, "children", &nodes, kSet));
  ASSERT_EQ(transform->m_Children.GetCount(), 1);
  CGroup* holder = transform->m_pLinkedNode->AsGroup();
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(holder->m_nSubtype, kGroupPlain);
  EXPECT_EQ(holder->m_Children.GetCount(), 2);  // sensors are no groups: not wrapped
  nodes.m_Nodes.RemoveAll();

  // A plain group wraps grouping children in Transforms of their own.
  CGroup inner;
  CNodeArrayField groups("MFNode", "children");
  groups.m_Nodes.Add(&inner);
  CGroup plain;
  EXPECT_TRUE(plain.SetFieldFromAttribute(nullptr, "children", &groups, kSet));
  ASSERT_EQ(plain.m_Children.GetCount(), 1);
  auto* wrapper = static_cast<CNode__*>(plain.m_Children.GetHead());
  EXPECT_TRUE(wrapper->IsTransformGroup());
  EXPECT_EQ(wrapper->GetParent(), &plain);
  // The chain is plain > wrapper > copy of the inner group, so the copy's parent has to be the
  // wrapper and not the plain group.
  EXPECT_EQ(wrapper->GetLinkedNode()->GetParent(), wrapper);
  groups.m_Nodes.RemoveAll();
}

// Matching is case-sensitive, and text that is not recognised falls back to code 0, as "middle"
// does. In the other direction, codes outside the range such as 7 and -1 give the default keywords
// BEGIN and PLAIN.
TEST(TextEnumerations, KeywordsAndCodes) {
  EXPECT_EQ(ParseTextJustify("MIDDLE"), 1);
  EXPECT_EQ(ParseTextJustify("FIRST"), 3);
  EXPECT_EQ(ParseTextJustify("middle"), 0);
  EXPECT_STREQ(JustifyKeyword(7), "BEGIN");
  EXPECT_EQ(ParseFontStyle("BOLDITALIC"), 3);
  EXPECT_STREQ(FontStyleKeyword(-1), "PLAIN");
  EXPECT_EQ(ParseFontFamily("Arial"), 3);
  EXPECT_EQ(ParseFontFamily(""), 0);
  EXPECT_EQ(ParseFontFamily(nullptr), 0);
  EXPECT_EQ(ParseFontFamily("TYPEWRITER"), 2);
}

}  // namespace
