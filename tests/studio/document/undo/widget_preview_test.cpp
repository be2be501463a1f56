// Hovering a manipulation widget previews the document's model of it: the
// views redraw it with only the hovered axis's parts visible, and every
// part is visible again afterwards.
#include <string>

#include "undo_test_support.h"

namespace {

// Records, at the moment of the draw call, which parts of the node are visible. The hidden flags
// are cleared again before StartPreview returns, so a look from the test afterwards could not tell
// which axis was drawn.
class WidgetDrawPanels : public FakePanels {
 public:
  void DrawNodeInViews(CNode__* node, int hint, int) override {
    std::string visible;
    if (CGroup* group = node->ResolveLinkedNode()->AsGroup())
      for (POSITION pos = group->m_Children.GetHeadPosition(); pos;) {
        CNode__* child = static_cast<CNode__*>(group->m_Children.GetNext(pos))->ResolveLinkedNode();
        if (!(child->m_nFlags & kNodeFlagHidden)) visible += std::string(child->m_strDefName.GetString()) + " ";
      }
    drawn.push_back({hint, visible});
  }
  std::vector<std::pair<int, std::string>> drawn;
};

class WidgetPreview : public UndoDocTest {
 protected:
  void SetUp() override {
    UndoDocTest::SetUp();
    doc_.m_pPanels = &draw_;
    double identity[12];
    SetIdentityMatrix(identity);
    widget_ = new CGroup(identity, nullptr, nullptr);
    // The fifth part has no name, so it belongs to no axis. While visible it adds just its
    // separating space, which is why the full list ends in two spaces, "RingZ  ", and a hovered
    // axis's list ends in one.
    for (const char* name : {"ShaftX", "TipX", "ShaftY", "RingZ", ""}) {
      auto* part = new CShape(new CBox(1, 1, 1, nullptr), new CAppearance(nullptr));
      part->m_strDefName = name;
      // The new group hangs itself below widget_ and carries the part. The children list therefore
      // holds carriers, and both visibility loops must resolve the linked node before reading its
      // flags or name.
      new CGroup(identity, widget_, part);
    }
    saved_ = doc_.m_pWidgetModels[0];
    doc_.m_pWidgetModels[0] = widget_;
  }
  void TearDown() override {
    // The preview must end before the model is deleted, because m_pPreviewNode may still point at
    // it. The slot is restored next, so the base teardown does not meet a freed widget.
    doc_.EndPreview(true);
    doc_.m_pWidgetModels[0] = saved_;
    delete widget_;
    UndoDocTest::TearDown();
  }
  std::string Visible() {
    std::string visible;
    for (POSITION pos = widget_->m_Children.GetHeadPosition(); pos;) {
      CNode__* child = static_cast<CNode__*>(widget_->m_Children.GetNext(pos))->ResolveLinkedNode();
      if (!(child->m_nFlags & kNodeFlagHidden)) visible += std::string(child->m_strDefName.GetString()) + " ";
    }
    return visible;
  }
  WidgetDrawPanels draw_;
  CGroup* widget_ = nullptr;
  CNode__* saved_ = nullptr;
};

TEST_F(WidgetPreview, TheHoveredAxisAloneIsDrawnAndAllPartsShowAfterwards) {
  struct Case {
    int axis;
    const char* drawn;
  } cases[] = {{0, "ShaftX TipX "}, {1, "ShaftY "}, {2, "RingZ "}};
  for (const Case& c : cases) {
    draw_.drawn.clear();
    doc_.StartPreview(nullptr, 0, c.axis);
    EXPECT_EQ(doc_.m_pPreviewNode, widget_) << c.axis;
    ASSERT_EQ(draw_.drawn.size(), 1u) << c.axis;
    EXPECT_EQ(draw_.drawn[0].first, 0x4200012);
    EXPECT_EQ(draw_.drawn[0].second, c.drawn);
    EXPECT_EQ(Visible(), "ShaftX TipX ShaftY RingZ  ") << c.axis;
  }
  // The same widget and axis again redraws nothing; a widget without a
  // model previews nothing.
  draw_.drawn.clear();
  // The loop's last case left widget 0 previewed on axis 2, so this call repeats the current
  // state.
  doc_.StartPreview(nullptr, 0, 2);
  EXPECT_TRUE(draw_.drawn.empty());
  doc_.StartPreview(nullptr, 5, 0);
  EXPECT_EQ(doc_.m_pPreviewNode, nullptr);
}

}  // namespace
