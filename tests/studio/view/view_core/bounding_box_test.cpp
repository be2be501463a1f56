// Bounding boxes of the scene nodes: sentinels, markers, groups, hidden
// children, fit mode, the shape cache and the geometry rules.
#include "studio/scene/cross_section.h"
#include "studio/scene/extrusion.h"
#include "studio/scene/mesh_geometry.h"
#include "studio/scene/nurbs_text.h"
#include "view_fixture.h"

namespace {

// Starts inside out, with the low corner at 1e90 and the high one at -1e90, so a node that adds
// nothing leaves a box that can be told from a real one. Measure fills a fresh one for each call,
// and ExpectBox compares one with a cube.
struct Box {
  double lo[3] = {1e90, 1e90, 1e90};
  double hi[3] = {-1e90, -1e90, -1e90};
  // Looks at the x axis alone. The 1e-7 slack keeps a box of zero width from counting as empty:
  // with both ends at 0, 1e-7 <= 0 is false.
  bool Empty() const { return hi[0] + 1e-7 <= lo[0]; }
};

Box Measure(CNode__* node, int flags = 0) {
  Box box;
  node->GetBoundingBox(box.lo, box.hi, nullptr, flags);
  return box;
}

void ExpectBox(const Box& box, double lo, double hi) {
  for (int i = 0; i < 3; ++i) {
    EXPECT_DOUBLE_EQ(box.lo[i], lo) << i;
    EXPECT_DOUBLE_EQ(box.hi[i], hi) << i;
  }
}

// The caller takes the new group over, in a unique_ptr or by handing it to a parent with AddChild.
CGroup* MakeGroup(int subtype) {
  auto* group = new CGroup();
  group->m_nSubtype = subtype;
  return group;
}

}  // namespace

TEST_F(ViewTest, LightsAndViewpointsAreMarkersOfTwo) {
  CLight light;
  CViewPoint viewpoint;
  for (CNode__* node : {static_cast<CNode__*>(&light), static_cast<CNode__*>(&viewpoint)}) {
    ExpectBox(Measure(node), -2, 2);
    SetExcludeMarkerBounds(true);
    EXPECT_TRUE(Measure(node).Empty());
    // The switch outlasts the measuring, so it is put back before the next node is expected to
    // show its marker.
    SetExcludeMarkerBounds(false);
  }
}

TEST_F(ViewTest, EmptyPlainGroupAndEmptyTransform) {
  std::unique_ptr<CGroup> plain(MakeGroup(kGroupPlain));
  ExpectBox(Measure(plain.get()), -0.01, 0.01);
  std::unique_ptr<CGroup> transform(MakeGroup(kGroupTransform));
  // Unlike the plain group, a transform without children has no marker to fall back on.
  EXPECT_TRUE(Measure(transform.get()).Empty());
  SetExcludeMarkerBounds(true);
  EXPECT_TRUE(Measure(plain.get()).Empty());
  SetExcludeMarkerBounds(false);
}

TEST_F(ViewTest, GroupsCarryTheirChildrenThroughTheirMatrix) {
  std::unique_ptr<CGroup> transform(MakeGroup(kGroupTransform));
  AddBox(2, 2, 2, transform.get());
  const double translation[3] = {10, 0, 0};
  transform->SetNodeTransform(translation, nullptr, nullptr, nullptr, 0, 1);
  // The child spans -1 to 1 on each axis; moved by 10 along x it spans 9 to 11, while y stays as
  // it was.
  Box box = Measure(transform.get());
  EXPECT_DOUBLE_EQ(box.lo[0], 9);
  EXPECT_DOUBLE_EQ(box.hi[0], 11);
  EXPECT_DOUBLE_EQ(box.lo[1], -1);
  // The group keeps the centre and 1.03 times the size of its child box.
  EXPECT_DOUBLE_EQ(transform->m_BBoxCenter[0], 0);
  // 2 x 1.03 = 2.06. The stored centre stays at 0 because it is taken before the group's own
  // translation.
  EXPECT_DOUBLE_EQ(transform->m_BBoxSize[0], 2.06);
}

TEST_F(ViewTest, FlatBoxStaysFlatAndNoDataIsTiny) {
  std::unique_ptr<CShape> flat(new CShape(new CBox(2, 0, 2, nullptr), nullptr));
  Box box = Measure(flat.get());
  EXPECT_DOUBLE_EQ(box.lo[1], 0);
  EXPECT_DOUBLE_EQ(box.hi[1], 0);
  EXPECT_DOUBLE_EQ(box.hi[0], 1);
  std::unique_ptr<CShape> faces(new CShape(new CFaces(), nullptr));
  box = Measure(faces.get());
  // A face set without data still counts as a box: 1e-7 + 1e-7 is above -1e-6, so Empty() would be
  // false.
  ExpectBox(box, -1e-6, 1e-7);
}

TEST_F(ViewTest, PrimitivesSetTheirBoxes) {
  struct Case {
    CNode__* geometry;
    double lo[3], hi[3];
  };
  CSphere sphere(1.5, nullptr);
  CCone cone(1, 4, nullptr);
  CCylinder cylinder(2, 1, nullptr);
  // The cone's height of 4 and the cylinder's height of 1 are centred on the origin, giving y
  // ranges of ±2 and ±0.5.
  const Case cases[] = {
      {&sphere, {-1.5, -1.5, -1.5}, {1.5, 1.5, 1.5}},
      {&cone, {-1, -2, -1}, {1, 2, 1}},
      {&cylinder, {-2, -0.5, -2}, {2, 0.5, 2}},
  };
  for (const Case& c : cases) {
    Box box;
    // Merging into the old box would keep -100 as the lower bound and fail the check.
    box.lo[0] = -100;  // the primitives set the box, whatever it held
    c.geometry->GetBoundingBox(box.lo, box.hi, nullptr, 0);
    for (int i = 0; i < 3; ++i) {
      EXPECT_DOUBLE_EQ(box.lo[i], c.lo[i]);
      EXPECT_DOUBLE_EQ(box.hi[i], c.hi[i]);
    }
  }
}

TEST_F(ViewTest, HiddenChildrenAddNothing) {
  std::unique_ptr<CGroup> transform(MakeGroup(kGroupTransform));
  CShape* shown = AddBox(2, 2, 2, transform.get());
  CGroup* inner = MakeGroup(kGroupTransform);
  transform->AddChild(inner);
  AddBox(40, 40, 40, inner);
  // Hiding the inner group must drop its whole subtree; the box of 40 would otherwise widen the
  // result to ±20.
  inner->SetHidden(1);
  ExpectBox(Measure(transform.get()), -1, 1);
  shown->SetHidden(1);
  EXPECT_TRUE(Measure(transform.get()).Empty());
}

TEST_F(ViewTest, FitModeLeavesLayer2DAndLayoutGroupContentsOut) {
  for (int subtype : {kGroupLayer2D, kGroupLayoutGroup}) {
    std::unique_ptr<CGroup> layer(MakeGroup(subtype));
    AddBox(6, 6, 6, layer.get());
    ExpectBox(Measure(layer.get(), 0), -3, 3);
    // With the contents left out, the layer measures like an empty group, as the ±0.01 marker.
    ExpectBox(Measure(layer.get(), 1), -0.01, 0.01);
  }
  std::unique_ptr<CGroup> layer3d(MakeGroup(kGroupLayer3D));
  AddBox(6, 6, 6, layer3d.get());
  ExpectBox(Measure(layer3d.get(), 1), -3, 3);
}

TEST_F(ViewTest, EmptySweepFallsBackToTheShapeBox) {
  auto* sweep = new CSweep();
  while (!sweep->m_spine.IsEmpty()) delete sweep->m_spine.RemoveHead();
  const double xs[3] = {0, 1, 0}, ys[3] = {0, 0, 1};
  C2DPointsRecord points{xs, ys, 3};
  sweep->GetCrossSection()->SetCrossSection(&points);
  Box geometry;
  sweep->GetBoundingBox(geometry.lo, geometry.hi, nullptr, 0);
  EXPECT_TRUE(geometry.Empty());
  std::unique_ptr<CShape> shape(new CShape(sweep, nullptr));
  // The sweep left the sentinels untouched, so the shape puts its own small box in their place.
  ExpectBox(Measure(shape.get()), -0.01, 0.01);
}

TEST_F(ViewTest, ShapeCachesItsBoxButTextIsMeasuredEachCall) {
  std::unique_ptr<CShape> box(new CShape(new CBox(2, 2, 2, nullptr), nullptr));
  std::unique_ptr<CShape> text(new CShape(new CText(), nullptr));
  for (CShape* shape : {box.get(), text.get()}) {
    Measure(shape);
    EXPECT_EQ(shape->m_nRedrawBits & 4, 0);
    // Index 3 is the high x bound, the value read back as hi[0] below.
    shape->m_BBox[3] = 50;  // stands for a stale cache
  }
  // 50 shows that the cached box was returned; the text's 0.01 shows a new measurement that
  // overwrote the planted value.
  EXPECT_DOUBLE_EQ(Measure(box.get()).hi[0], 50);
  EXPECT_DOUBLE_EQ(Measure(text.get()).hi[0], 0.01);
  // A change below the shape marks the cache stale again.
  box->InvalidateCaches();
  EXPECT_DOUBLE_EQ(Measure(box.get()).hi[0], 1);
}
