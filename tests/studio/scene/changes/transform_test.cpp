/*
 * Checks the setters that store a group's translation, rotation, scale and center and rebuild its
 * matrix. SetNodeTransform takes a null pointer for a part to leave alone, then a switch that
 * ignores the locks and one that keeps the call quiet. Values pass through locks, normal forms,
 * floors and joint limits before they are stored, and the return value says only whether a change
 * is reported. The other entry points, from a matrix, a record, a key or another node, are checked
 * for the same results. Global hooks and settings changed by a test are put back at its end.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "change_fixtures.h"
#include "studio/scene/group.h"
#include "studio/scene/hanim.h"
#include "studio/scene/scene_services.h"
#include "studio/scene/sensors_animation.h"

namespace {

// The array must have at least as many elements as the list, since they are read before the
// lengths are compared. The final check catches a list that does not match n.
void ExpectVector(int n, const double* actual, std::initializer_list<double> expected, double eps = 1e-9) {
  int i = 0;
  for (double e : expected) {
    EXPECT_NEAR(actual[i], e, eps) << "component " << i;
    ++i;
  }
  EXPECT_EQ(i, n);
}

TEST(TransformSetter, TranslationLockKeepsTheLockedAxis) {
  CGroup g;
  const double start[3] = {1, 2, 3}, moved[3] = {5, 6, 7};
  g.SetNodeTransform(start, nullptr, nullptr, nullptr, 0, 0);
  // Bit 4 locks z, so moving from (1, 2, 3) to (5, 6, 7) gives (5, 6, 3), and the call still
  // reports the change in x and y.
  g.SetConstraintMask(4, false);
  EXPECT_EQ(g.SetNodeTransform(moved, nullptr, nullptr, nullptr, 0, 0), 1);
  ExpectVector(3, g.m_Translation, {5, 6, 3});
  // With the mask ignored every axis moves.
  EXPECT_EQ(g.SetNodeTransform(moved, nullptr, nullptr, nullptr, 1, 0), 1);
  ExpectVector(3, g.m_Translation, {5, 6, 7});
  // Element 11 holds the z translation, which shows that the matrix was rebuilt along with the
  // vector.
  EXPECT_DOUBLE_EQ(g.m_Matrix[11], 7);
}

TEST(TransformSetter, RotationNormalForm) {
  struct Case {
    int mask;
    double given[4];
    double stored[4];
  } cases[] = {
      {8, {1, 1, 0, 0.5}, {0, 1, 0, 0.5}},                   // x locked, then normalised
      {0, {0, 0, 0, 1}, {0, 0, 1, 0}},                       // zero axis
      {0, {0, 1, 0, 1e-9}, {0, 0, 1, 0}},                    // zero angle
      {0, {0, 1, 0, 7.0}, {0, 1, 0, 7.0 - 6.28318530718}},   // wrapped
      {0, {0, 3, 0, -1.0}, {0, 1, 0, -1.0}},
  };
  for (const Case& c : cases) {
    CGroup g;
    // Starting from a turn about x makes the cases that end in (0, 0, 1, 0) prove a real write,
    // because a new group already has that rotation.
    const double previous[4] = {1, 0, 0, 0.25};
    g.SetNodeTransform(nullptr, previous, nullptr, nullptr, 1, 1);
    g.m_nConstraintMask = c.mask;
    g.SetNodeTransform(nullptr, c.given, nullptr, nullptr, 0, 0);
    ExpectVector(4, g.m_Rotation, {c.stored[0], c.stored[1], c.stored[2], c.stored[3]});
  }
}

TEST(TransformSetter, NullRotationAboutAnotherAxisIsNoChange) {
  CGroup g;
  // A zero angle is brought to the normal form (0, 0, 1, 0) before comparing. That is what a new
  // group holds, so nothing has changed.
  const double zeroAboutX[4] = {1, 0, 0, 0};
  g.m_bModified = 0;
  EXPECT_EQ(g.SetNodeTransform(nullptr, zeroAboutX, nullptr, nullptr, 0, 0), 0);
  ExpectVector(4, g.m_Rotation, {0, 0, 1, 0});
}

TEST(TransformSetter, ScaleFloorQuietAndIdentityFlag) {
  CGroup g;
  // The sign of -2 is dropped and 0 is raised to 1e-4, which keeps the matrix invertible.
  const double scale[3] = {-2, 0, 1};
  EXPECT_EQ(g.SetNodeTransform(nullptr, nullptr, nullptr, scale, 0, 1), 0);  // quiet: stored, not reported
  ExpectVector(3, g.m_Scale, {2, 1e-4, 1});
  EXPECT_EQ(g.m_bIdentity, 0);
  EXPECT_DOUBLE_EQ(g.m_Matrix[0], 2);
  EXPECT_EQ(g.ResetTransformQuiet(), 0);
  EXPECT_EQ(g.m_bIdentity, 1);
}

TEST(TransformSetter, SmallMoveWhileRedoIsPossibleIsStoredButNotReported) {
  RedoAvailable redo(1);
  CGroup g;
  int told = 0;
  // A lambda that captures nothing fits the plain function pointer but cannot see a local
  // variable, so it goes through this static pointer.
  static int* counter = nullptr;
  counter = &told;
  g_pfnTransformChanged = [](CGroup*) { ++*counter; };
  // A move of 0.01 is within the wider tolerance that applies while redo is possible; it is
  // stored, but neither the caller nor the hook hears of it.
  const double nudge[3] = {0.01, 0, 0};
  EXPECT_EQ(g.SetNodeTransform(nudge, nullptr, nullptr, nullptr, 0, 0), 0);
  EXPECT_DOUBLE_EQ(g.m_Translation[0], 0.01);
  EXPECT_EQ(told, 0);
  const double move[3] = {1, 0, 0};
  EXPECT_EQ(g.SetNodeTransform(move, nullptr, nullptr, nullptr, 0, 0), 1);
  EXPECT_EQ(told, 1);  // the animation page hears of reported changes
  // The counter points to a local variable, so the hook must not outlive this test.
  g_pfnTransformChanged = nullptr;
}

TEST(TransformSetter, JointLimitsApplyOnlyWithTheSetting) {
  CStudioApp& app = TestApp();
  // Only x is really limited, to 0.5; the other two bounds are a full turn. A turn of 1.0 about x
  // is therefore cut to 0.5 when limits are enforced.
  const double upper[3] = {0.5, 6.28318530718, 6.28318530718};
  const double turn[4] = {1, 0, 0, 1.0};
  for (int enforce : {1, 0}) {
    app.SetSettingInt("Config", "EnforceJointLimits", enforce);
    CHAnimJoint joint;
    joint.SetUlimit(upper);
    joint.SetNodeTransform(nullptr, turn, nullptr, nullptr, 0, 0);
    ExpectVector(4, joint.m_Rotation, {1, 0, 0, enforce ? 0.5 : 1.0});
    // A plain group has no limits.
    CGroup plain;
    plain.SetNodeTransform(nullptr, turn, nullptr, nullptr, 0, 0);
    EXPECT_DOUBLE_EQ(plain.m_Rotation[3], 1.0);
  }
  // The loop ends with limits switched off, so they are switched on again for the tests that
  // follow.
  app.SetSettingInt("Config", "EnforceJointLimits", 1);
}

TEST(TransformSetter, FromMatrixKeepsLockedTranslationAxes) {
  CGroup g;
  const double start[3] = {1, 2, 3};
  g.SetNodeTransform(start, nullptr, nullptr, nullptr, 0, 0);
  g.SetConstraintMask(2, false);  // y locked
  // 90 degrees about z, scale 2, translation (4, 5, 6); rows are the images
  // of the basis vectors.
  const double m[12] = {0, 2, 0, -2, 0, 0, 0, 0, 2, 4, 5, 6};
  EXPECT_GT(g.SetTransformFromMatrix(m, false, 0), 0);
  // x and z come from the matrix, but the locked y keeps its 2 instead of taking the 5.
  ExpectVector(3, g.m_Translation, {4, 2, 6});
  ExpectVector(3, g.m_Scale, {2, 2, 2});
  // Negating both axis and angle describes the same rotation, so the signs are left out of the
  // comparison.
  EXPECT_NEAR(std::fabs(g.m_Rotation[3]), 1.5707963267948966, 1e-9);
  EXPECT_NEAR(std::fabs(g.m_Rotation[2]), 1, 1e-9);
}

TEST(TransformSetter, RecordKeyCopyAndReset) {
  CGroup g;
  // The order is translation, center, scale, then axis and angle: 3 + 3 + 3 + 4 = 13 numbers.
  const double record[13] = {1, 2, 3, 0.5, 0.5, 0.5, 2, 2, 2, 0, 1, 0, 0.3};
  EXPECT_EQ(g.SetTransformFromRecord(record, 0, 0), 1);
  ExpectVector(3, g.m_Center, {0.5, 0.5, 0.5});
  ExpectVector(4, g.m_Rotation, {0, 1, 0, 0.3});

  CKeyData key;
  key.m_Translation[0] = 9;
  CGroup keyed;
  keyed.m_Center[0] = 4;
  EXPECT_EQ(keyed.ApplyKey(&key), 1);
  EXPECT_DOUBLE_EQ(keyed.m_Translation[0], 9);
  EXPECT_DOUBLE_EQ(keyed.m_Center[0], 4);  // the key leaves the center alone

  // From a node carried by a Transform: its carrier's values.
  CGroup root;
  auto* content = new CGroup;
  auto* carrier = new CGroup(kIdentity, &root, content);
  carrier->SetTransformFromRecord(record, 0, 0);
  CGroup copy;
  // The content node is not asked for its own values; those of the Transform carrying it are
  // copied. A node without a carrier gives 0.
  EXPECT_EQ(copy.CopyTransformOf(content), 1);
  ExpectVector(3, copy.m_Translation, {1, 2, 3});
  CGroup lone;
  EXPECT_EQ(copy.CopyTransformOf(&lone), 0);

  EXPECT_EQ(g.ResetTransform(), 1);
  EXPECT_EQ(g.m_bIdentity, 1);
}

TEST(TransformSetter, JointDisplayTransformIsPlacedAtTheJointCenter) {
  CHAnimJoint joint;
  joint.m_Center[1] = 1;
  const double t[3] = {1, 0, 0};
  // The joint's center is added to the given translation: (1, 0, 0) with a center at y = 1 puts
  // the marker at x = 1, y = 1.
  EXPECT_EQ(joint.SetDisplayTransform(t, nullptr, nullptr, nullptr), 1);
  EXPECT_DOUBLE_EQ(joint.envelopeMatrix[9], 1);
  EXPECT_DOUBLE_EQ(joint.envelopeMatrix[10], 1);
  EXPECT_DOUBLE_EQ(joint.envelopeMatrix[0], 0.1);  // the marker's default scale
  CGroup other;
  other.m_Translation[1] = 3;
  joint.SetDisplayTransformFrom(&other);
  // Taking the position from another node subtracts the center again: 3 - 1 = 2, so that adding it
  // back in the matrix lands on 3.
  EXPECT_DOUBLE_EQ(joint.envelopeTranslation[1], 2);
}

}  // namespace
