// The manipulation widget's models: design sizes kept as metadata, scaling
// from them with the widget size, the widget transparency on all but the
// white materials; and the dance model's numbered animations.
#include <memory>

#include "creation_test_support.h"
#include "studio/scene/appearance.h"
#include "studio/scene/cross_section.h"
#include "studio/scene/extrusion.h"
#include "studio/scene/geometry.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/numeric.h"
#include "studio/scene/sensors_animation.h"

namespace {

// Builds a small widget model by hand, a cone with the material "Red" and a revolution with
// "Shiny_White", and puts it in slot 1 of the document's widget models with the other slots empty.
// Tests call the document's widget functions and read the effect straight from cone_, revolution_,
// red_ and white_. model_ owns the tree; the slot only borrows it.
class WidgetModelTest : public CreationTest {
 protected:
  void SetUp() override {
    CreationTest::SetUp();
    double identity[12];
    SetIdentityMatrix(identity);
    // The model is a carrier with a group linked to it; the shapes go under that inner group,
    // which is what group_ points at.
    model_.reset(new CGroup(identity, nullptr, new CGroup(identity, nullptr, nullptr)));
    group_ = model_->GetLinkedNode();
    red_.m_strDefName = "Red";
    white_.m_strDefName = "Shiny_White";
    cone_ = new CCone(0.08, 0.2, nullptr);
    AddShape(cone_, &red_);
    revolution_ = new CRevolution();
    const double xs[] = {1.0, 1.5, 1.5, 1.0}, ys[] = {0.0, 0.0, 1.0, 1.0};
    const C2DPointsRecord points{xs, ys, 4};
    revolution_->SetProfile(&points);
    AddShape(revolution_, &white_);
    // The loop variable is a reference to the pointer, so this clears the array itself and leaves
    // the hand-built model as the only one the document can reach.
    for (CNode__*& slot : doc_.m_pWidgetModels) slot = nullptr;
    doc_.m_pWidgetModels[1] = model_.get();
  }
  // The slots are cleared before the model is freed, so the base fixture's teardown does not meet
  // a dangling pointer.
  void TearDown() override {
    for (CNode__*& slot : doc_.m_pWidgetModels) slot = nullptr;
    model_.reset();
    CreationTest::TearDown();
  }
  // The materials are members of the fixture, so they still exist when TearDown frees the
  // appearances that point at them.
  void AddShape(CNode__* geometry, CMaterial* material) {
    double identity[12];
    SetIdentityMatrix(identity);
    new CGroup(identity, group_, new CShape(geometry, new CAppearance(material)));
  }
  // Flattens the profile to x, y, x, y, so even positions hold x and four points give eight
  // values.
  std::vector<double> Profile() const {
    std::vector<double> out;
    C2DData* p = revolution_->GetProfile();
    for (int i = 0; i < p->m_pointCount; ++i) out.insert(out.end(), {p->GetX(i), p->GetY(i)});
    return out;
  }

  std::unique_ptr<CGroup> model_;
  CNode__* group_ = nullptr;
  CMaterial red_, white_;
  CCone* cone_ = nullptr;
  CRevolution* revolution_ = nullptr;
};

TEST_F(WidgetModelTest, TheWidgetScalesFromItsDesignSizeAndTheSizeIsClamped) {
  // Has to run before the first SetWidgetSize: the sizes recorded here are the base that every
  // later size is worked out from.
  doc_.StoreWidgetShapeMetadata();
  const std::vector<double> design = Profile();
  ASSERT_EQ(design.size(), 8u);
  // The recorded sizes hang on the revolution's parent node, not on the revolution itself.
  auto* set = static_cast<CMetadata*>(revolution_->GetParent()->m_pMetadata);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->m_strName, "Set");
  EXPECT_EQ(set->m_Members.GetCount(), 9);
  // The applied size divides the design size and is held between 0.1 and 50, so 100 acts as 50 and
  // both 0 and 0.05 act as 0.1. Going from 2 to 4 must give a cone radius of 0.08 / 4 = 0.02;
  // scaling the already scaled 0.04 would give 0.01.
  struct Case {
    double size, applied;
  } cases[] = {{2.0, 2.0}, {4.0, 4.0}, {1.0, 1.0}, {100.0, 50.0}, {0.0, 0.1}, {0.05, 0.1}};
  for (const Case& c : cases) {
    doc_.SetWidgetSize(c.size);
    EXPECT_NEAR(cone_->m_radius, 0.08 / c.applied, 1e-12) << c.size;
    const std::vector<double> now = Profile();
    ASSERT_EQ(now.size(), design.size());
    // Revolution profiles scale about x = 1; never from an earlier scaling.
    for (size_t i = 0; i < design.size(); i += 2) {
      // At size 2 an x of 1.5 becomes 0.5 / 2 + 1 = 1.25, while an x of 1 stays where it is; y is
      // simply divided.
      EXPECT_NEAR(now[i], (design[i] - 1.0) / c.applied + 1.0, 1e-12) << c.size;
      EXPECT_NEAR(now[i + 1], design[i + 1] / c.applied, 1e-12) << c.size;
    }
  }
}

TEST_F(WidgetModelTest, ACurveWhosePointCountChangedKeepsItsPoints) {
  doc_.StoreWidgetShapeMetadata();
  // Three points against the four recorded above, so the recorded values no longer fit this curve.
  const double xs[] = {1.0, 2.0, 1.0}, ys[] = {0.0, 0.5, 1.0};
  const C2DPointsRecord points{xs, ys, 3};
  revolution_->SetProfile(&points);
  const std::vector<double> before = Profile();
  doc_.SetWidgetSize(2.0);
  // Compared exactly, as the points must not be touched at all. The cone is still scaled, so one
  // mismatched curve does not stop the others.
  EXPECT_EQ(Profile(), before);
  EXPECT_NEAR(cone_->m_radius, 0.04, 1e-12);
}

TEST_F(WidgetModelTest, TransparencyGoesToEveryWidgetMaterialButTheWhiteOnes) {
  white_.m_dTransparency = 0.0;
  // Values below 0, above 1 or within a hair of either end give 0, but exactly 1.0 leaves the
  // material as it was. The last row therefore depends on the 0.7 set by the row before it.
  struct Case {
    double requested, red;
  } cases[] = {{0.3, 0.3}, {-1.0, 0.0}, {0.005, 0.0}, {0.995, 0.0}, {5.0, 0.0}, {0.7, 0.7}, {1.0, 0.7}};
  for (const Case& c : cases) {
    doc_.SetWidgetTransparency(c.requested, true);
    EXPECT_DOUBLE_EQ(red_.m_dTransparency, c.red) << c.requested;
    EXPECT_DOUBLE_EQ(white_.m_dTransparency, 0.0) << c.requested;
  }
}

TEST_F(CreationTest, DanceAnimationsAreCountedInNumberOrderUpToTheFirstGap) {
  double identity[12];
  SetIdentityMatrix(identity);
  std::unique_ptr<CGroup> dance(new CGroup(identity, nullptr, new CGroup(identity, nullptr, nullptr)));
  CNode__* group = dance->GetLinkedNode();
  for (const char* name : {"dance0__", "dance1__", "dance3__"}) {
    auto* animation = new CTProc;
    animation->m_strDefName = name;
    animation->AttachToParent(group);
  }
  // The name "dance2__" exists, but on a shape and not an animation, so it counts as the gap:
  // numbers 0 and 1 are counted and 3 is not.
  CShape* notAnimation = new CShape(new CBox(1, 1, 1, nullptr), nullptr);
  notAnimation->m_strDefName = "dance2__";
  new CGroup(identity, group, notAnimation);
  // The slot is put back at the end because it borrows a group that this test owns and frees. With
  // the slot empty the count is 0.
  CNode__* saved = doc_.m_pSupportModels[CVrmlDoc::kModelDance];
  doc_.m_pSupportModels[CVrmlDoc::kModelDance] = nullptr;
  EXPECT_EQ(doc_.CountDanceAnimations(), 0);
  doc_.m_pSupportModels[CVrmlDoc::kModelDance] = dance.get();
  EXPECT_EQ(doc_.CountDanceAnimations(), 2);
  EXPECT_EQ(doc_.m_nDanceCount, 2);
  ASSERT_NE(doc_.GetDanceAnimation(1), nullptr);
  EXPECT_EQ(doc_.GetDanceAnimation(1)->m_strDefName, "dance1__");
  EXPECT_EQ(doc_.GetDanceAnimation(2), nullptr);
  // The lookup goes by number alone and does not stop at the count: 3 is found although only two
  // animations were counted.
  EXPECT_NE(doc_.GetDanceAnimation(3), nullptr);
  doc_.m_pSupportModels[CVrmlDoc::kModelDance] = saved;
}

}  // namespace
