// Selection navigation (first child, siblings with wrapping, an
// unselectable neighbour), the transform clipboard's masks, the view order,
// the active Background, the Animation Time Factor and the helpers: help
// pages, the 3-D text font record, texture-generation modes and cube-map
// face names.
#include "tests/studio/document/selection/selection_test_support.h"

#include "studio/document/selection_helpers.h"
#include "studio/export/scene_writer.h"
#include "studio/scene/appearance.h"

namespace {

using Navigation = SelectionTest;

// Each box sits in a carrier transform of its own, yet the commands land on the shapes A, B and C.
// A is the first child and C the last, so the step back from A checks the wrap to the end and the
// step forward from C the wrap to the start.
TEST_F(Navigation, SiblingsWrapAndAnUnselectableNeighbourEndsTheCommand) {
  CGroup* group = AddGroup(Ground(), "G");
  CShape* a = AddBox(group, "A");
  CShape* b = AddBox(group, "B");
  CShape* c = AddBox(group, "C");
  doc_.SetCurrentNode(group);
  doc_.OnSelectFirstChild();
  EXPECT_EQ(doc_.m_pCurrentNode, a);
  doc_.OnSelectPreviousSibling();
  EXPECT_EQ(doc_.m_pCurrentNode, c);
  doc_.OnSelectNextSibling();
  EXPECT_EQ(doc_.m_pCurrentNode, a);
  doc_.OnSelectNextSibling();
  EXPECT_EQ(doc_.m_pCurrentNode, b);

  // B is current and C, its next sibling, is now flagged internal. The command leaves B current.
  // It does not skip C and wrap round to A.
  c->m_nFlags2 |= kNodeFlag2Internal;
  doc_.OnSelectNextSibling();
  EXPECT_EQ(doc_.m_pCurrentNode, b);
}

TEST_F(Navigation, PasteTransformTakesTheMaskedPartsOnly) {
  CShape* source = AddBox(Ground(), "Source");
  CGroup* carrier = source->FindTransform();
  // The rotation is an axis and an angle, here 0.5 about Y, so index 3 is the part to check. The
  // translation, angle and scale differ from the target's 0, 0 and 1, which tells a pasted part
  // from an untouched one.
  const double t[3] = {1, 2, 3}, r[4] = {0, 1, 0, 0.5}, s[3] = {2, 2, 2};
  carrier->SetNodeTransform(t, r, nullptr, s, 1, 1);
  doc_.SetCurrentNode(source);
  doc_.CopyTransform();

  CShape* target = AddBox(Ground(), "Target");
  CGroup* targetCarrier = target->FindTransform();
  doc_.SetCurrentNode(target);
  doc_.PasteTransform(1);
  EXPECT_DOUBLE_EQ(targetCarrier->m_Translation[1], 2);
  EXPECT_DOUBLE_EQ(targetCarrier->m_Rotation[3], 0);
  EXPECT_DOUBLE_EQ(targetCarrier->m_Scale[0], 1);
  // The second paste needs no new copy: rotation and scale still come from what CopyTransform
  // stored before the first one.
  doc_.OnPasteTransformCommand(32912);
  EXPECT_DOUBLE_EQ(targetCarrier->m_Rotation[3], 0.5);
  EXPECT_DOUBLE_EQ(targetCarrier->m_Scale[0], 2);
}

TEST_F(Navigation, FourTiledViewsOrderLeftColumnFirstAndTheOrderIsKept) {
  int views[4];
  // Only the addresses of the ints matter, as identities for the views. The callback holds the
  // local array by reference, so it must not outlive this test; the fixture's TearDown resets the
  // services.
  GetSelectionServices().listViews = [&views](CVrmlDoc*, std::vector<ViewPlace>& out) {
    // Right bottom, left top, right top, left bottom, and an editor view.
    out.push_back({&views[3], CRect(500, 400, 900, 800), true});
    out.push_back({&views[0], CRect(0, 0, 500, 400), true});
    out.push_back({&views[2], CRect(500, 0, 900, 400), true});
    out.push_back({nullptr, CRect(0, 0, 10, 10), false});
    out.push_back({&views[1], CRect(0, 400, 500, 800), true});
  };
  // A null list asks for the count alone. The editor view, flagged false, is left out of it.
  EXPECT_EQ(doc_.GetViewsInOrder(nullptr), 4);
  CPtrList list;
  ASSERT_EQ(doc_.GetViewsInOrder(&list), 4);
  std::vector<void*> order;
  for (POSITION pos = list.GetHeadPosition(); pos;) order.push_back(list.GetNext(pos));
  // The order goes by left edge, then by top: (0,0), (0,400), (500,0), (500,400). The callback
  // delivers the views in another order, so the result cannot be its own.
  EXPECT_EQ(order, (std::vector<void*>{&views[0], &views[1], &views[2], &views[3]}));
}

TEST_F(Navigation, TheBoundBackgroundIsActiveElseTheFirst) {
  const double origin[3] = {0, 0, 0};
  CNode__* first = doc_.CreateBackground(origin)->GetLinkedNode();
  CNode__* second = doc_.CreateBackground(origin)->GetLinkedNode();
  // The bound one is the second, so a lookup that simply took the first Background would fail
  // here.
  static_cast<CBackG*>(first)->m_bBoundInitially = 0;
  static_cast<CBackG*>(second)->m_bBoundInitially = 1;
  EXPECT_EQ(doc_.FindActiveBackground(), second);
  static_cast<CBackG*>(second)->m_bBoundInitially = 0;
  EXPECT_EQ(doc_.FindActiveBackground(), first);
  EXPECT_EQ(doc_.m_pCurrentBackground, first);
}

TEST_F(Navigation, TheTimeFactorTakesOnlyValuesAboveZero) {
  double answer = 0;
  // Returning true means the question was answered and not cancelled, so a factor that is refused
  // below is refused for its value. The answer is captured by reference and can change between
  // calls.
  GetSelectionServices().askTimeFactor = [&answer](double& factor) {
    factor = answer;
    return true;
  };
  for (double bad : {0.0, -1.0}) {
    answer = bad;
    doc_.OnAnimationTimeFactor();
    EXPECT_DOUBLE_EQ(doc_.m_dAnimationTimeFactor, 1.0);
  }
  answer = 2.5;
  doc_.OnAnimationTimeFactor();
  EXPECT_DOUBLE_EQ(doc_.m_dAnimationTimeFactor, 2.5);
}

TEST_F(Navigation, HelpPagesFollowTheActivePageOrTheNode) {
  CString opened;
  GetSelectionServices().openHelpPage = [&opened](const char* page) { opened = page ? page : ""; };
  // Cuts the name at its first dot, so the checks do not depend on the extension of the help
  // pages.
  auto base = [](const CString& page) { return page.Left(page.Find('.') < 0 ? page.GetLength() : page.Find('.')); };

  const double origin[3] = {0, 0, 0};
  CNode__* sphere = doc_.CreatePrimitiveAt(2, origin)->GetLinkedNode();
  doc_.SetCurrentNode(sphere);
  doc_.ShowHelpForNode(nullptr);
  EXPECT_EQ(base(opened), "Sphere");

  // Once a sheet exists, its active page goes before the node: the sphere is still current, but
  // code 16 opens the general page.
  sheet_.sheet = true;
  sheet_.pageCode = 16;
  doc_.ShowHelpForNode(nullptr);
  EXPECT_EQ(base(opened), "GeneralNodePropPage");
  sheet_.pageCode = 99;  // no page of its own: the node decides
  doc_.ShowHelpForNode(nullptr);
  EXPECT_EQ(base(opened), "Sphere");
  // A page given by the caller goes before both the sheet and the node and is opened unchanged.
  doc_.ShowHelpForNode("Given.htm");
  EXPECT_EQ(opened, "Given.htm");
}

TEST_F(Navigation, FontRecordsAndTheNamedHelpers) {
  GetSelectionServices().screenPixelsPerInchY = [] { return 96; };
  LOGFONT font;
  ASSERT_TRUE(doc_.FontStyleToLogFont(&font, "TYPEWRITER", 3, 0));
  EXPECT_EQ(font.lfHeight, -96);  // 72 points at 96 pixels an inch
  EXPECT_EQ(font.lfWeight, 700);
  EXPECT_EQ(font.lfItalic, 1);
  // The low bits hold the pitch and the high four the family: 0x31 is FF_MODERN with FIXED_PITCH.
  EXPECT_EQ(font.lfPitchAndFamily, 0x31);
  EXPECT_EQ(font.lfClipPrecision, 7);
  EXPECT_EQ(font.lfQuality, 4);

  ASSERT_TRUE(doc_.FontStyleToLogFont(&font, "Arial", 0, 12));
  EXPECT_STREQ(font.lfFaceName, "Arial");
  EXPECT_EQ(font.lfPitchAndFamily, 0);
  // 12 points * 96 / 72 = 16 pixels. The minus sign makes Windows match the character height and
  // not the cell height.
  EXPECT_EQ(font.lfHeight, -16);
  EXPECT_EQ(font.lfWeight, 400);
  EXPECT_EQ(font.lfItalic, 0);
  EXPECT_EQ(font.lfClipPrecision, 4);
  doc_.FontStyleToLogFont(&font, "", 2, 10);
  // 0x12 is FF_ROMAN with VARIABLE_PITCH; the 0x22 expected for SANS is FF_SWISS with the same
  // pitch.
  EXPECT_EQ(font.lfPitchAndFamily, 0x12);
  doc_.FontStyleToLogFont(&font, "SANS", 1, 10);
  EXPECT_EQ(font.lfPitchAndFamily, 0x22);

  struct Number {
    int kind;
    const char* text;
    const char* normal;
  };
  // Kind 1 cuts the fraction off without rounding, so 12.7 gives 12. Kind 2 drops trailing zeros
  // and leaves a plain 3 alone. Kind 5 is returned as it came, even though it ends in a zero.
  for (const Number& n : std::vector<Number>{{1, "12.7", "12"}, {2, "1.500000", "1.5"}, {2, "3", "3"}, {5, "x 1.50", "x 1.50"}})
    EXPECT_EQ(NormalizeNumberText(n.kind, n.text), n.normal) << n.text;
  EXPECT_EQ(FileNameFromPathString("C:\\worlds\\a.wrl"), "a.wrl");
  EXPECT_EQ(FileNameFromPathString("/tmp/b.x3d"), "b.x3d");
  EXPECT_EQ(FileNameFromPathString("plain"), "plain");

  // Names match in lower and in upper case, and an unknown name gives 0.
  EXPECT_EQ(TexGenModeFromName("sphere-local"), 5);
  EXPECT_EQ(TexGenModeFromName("COORD-EYE"), 7);
  EXPECT_EQ(TexGenModeFromName("unknown"), 0);
  // A number without a face of its own, such as 7, gives front, the same as 0.
  const std::vector<std::pair<int, const char*>> faces = {{1, "back"}, {2, "right"}, {3, "left"}, {4, "top"},
                                                          {5, "bottom"}, {0, "front"}, {7, "front"}};
  for (const auto& [face, name] : faces) EXPECT_STREQ(CubeMapFaceName(face), name) << face;
}

}  // namespace
