// The H-Anim character tools on small humanoids built in place: binding by
// envelopes, rebinding, deformation and its validation, the envelope
// editor's toggle, Mirror Character and the joint centre conversion.
#include "tests/studio/animation/character_fixture.h"
#include "tests/studio/export/writer_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <filesystem>
#include <unistd.h>
#include "studio/document/node_matrices.h"
#include "studio/shell/studio_app.h"
#include <initializer_list>

namespace {

// Two overlapping envelopes of radius 1, the second 0.8 along x: a vertex at
// distances 0.2 and 0.6 gets 2/3 and 1/3; a vertex on the first surface and
// one outside both take the dominant joint of their nearest bound vertex.
TEST_F(Character, BindingWeighsEnvelopeHitsAndFillsInTheRest) {
  CHAnimJoint* a = Joint("a", kOrigin);
  CHAnimJoint* b = Joint("b", kOrigin);
  Envelope(a, 1.0, kOrigin);
  const double along[3] = {0.8, 0, 0};
  Envelope(b, 1.0, along);
  // Distances to the centres of a and b decide the hits. Vertex 0 has 0.2 and 0.6, vertex 2 has
  // 0.9 and 0.1. Vertex 1 lies at exactly 1 from a, which does not count as inside, and vertex 3
  // is 1.1 from b.
  Skin({0.2, 0, 0, -1, 0, 0, 0.9, 0, 0, 1.9, 0, 0, 5, 5, 5, 6, 6, 6});
  Number();
  MakeCurrent();
  doc_.OnBindSkinToJoints();
  ASSERT_EQ(humanoid_->skinVertexCount, 6);
  // The counts add up to 8 influences, stored vertex after vertex: vertex 0 owns entries 0 and 1,
  // vertex 1 entry 2, vertex 2 entries 3 and 4, and the last three vertices one entry each.
  EXPECT_EQ(Counts(), (std::vector<int>{2, 1, 2, 1, 1, 1}));
  // Vertex 1 takes joint 0 from vertex 0, its nearest bound vertex, where a weighs more. Vertices
  // 3 to 5 are nearest to vertex 2, where b dominates, and take joint 1.
  EXPECT_EQ(JointsOfInfluences(), (std::vector<int>{0, 1, 0, 0, 1, 1, 1, 1}));
  const std::vector<double> w = Weights();
  // The depths inside the two spheres are 1 - 0.2 = 0.8 and 1 - 0.6 = 0.4, and 0.8 / 1.2 gives
  // 2/3. The tight tolerance around 0.666667 shows that weights are rounded to six decimals.
  EXPECT_NEAR(w[0], 0.666667, 1e-12);
  EXPECT_NEAR(w[1], 0.333333, 1e-12);
  // Depths of 0.1 and 0.9 already add up to 1, so they are the weights as they stand.
  EXPECT_NEAR(w[3], 0.1, 1e-12);
  EXPECT_NEAR(w[4], 0.9, 1e-12);
  for (int i : {2, 5, 6, 7}) EXPECT_EQ(w[i], 1.0) << i;
  EXPECT_EQ(panels_.Lines().size(), 1u);

  // Binding again with the same envelopes: the same arrays, reused.
  const std::int32_t* counts = humanoid_->influenceCounts;
  // The addresses are kept as well as the values, because equal contents alone would not show that
  // the arrays were reused.
  const double* weights = humanoid_->influenceWeights;
  // Each of the 8 influences has an offset of three doubles, 24 in all.
  const std::vector<double> offsets(humanoid_->influenceOffsets, humanoid_->influenceOffsets + 3 * 8);
  doc_.BindSkinToJoints();
  EXPECT_EQ(humanoid_->influenceCounts, counts);
  EXPECT_EQ(humanoid_->influenceWeights, weights);
  EXPECT_EQ(Weights(), w);
  EXPECT_EQ(std::vector<double>(humanoid_->influenceOffsets, humanoid_->influenceOffsets + 24), offsets);
}

// With no bound vertex to copy a joint from, the filling-in step falls back to joint 0 with the
// full weight of 1.
TEST_F(Character, WithNoVertexInAnyEnvelopeEveryVertexGoesToTheFirstJoint) {
  CHAnimJoint* a = Joint("a", kOrigin);
  Joint("b", kOrigin);
  Envelope(a, 0.1, kOrigin);
  // The nearest point is 3 away from the centre, far outside the radius of 0.1.
  Skin({3, 0, 0, 4, 0, 0, 5, 0, 0});
  Number();
  MakeCurrent();
  doc_.BindSkinToJoints();
  EXPECT_EQ(Counts(), (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(JointsOfInfluences(), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(Weights(), (std::vector<double>{1, 1, 1}));
  ASSERT_NE(humanoid_->GetBoundSkin(), nullptr);
}

// The refusals: no face set directly below (one two levels down is none),
// and a subdivided skin, which keeps its binding.
TEST_F(Character, BindingRefusesAMissingOrSubdividedSkin) {
  CHAnimJoint* a = Joint("a", kOrigin);
  Envelope(a, 1.0, kOrigin);
  // The extra group puts the first skin one level too deep for the humanoid to find it.
  CGroup* deeper = AddGroup(inner_, "Deeper");
  Skin({0, 0, 0, 0.1, 0, 0, 0, 0.1, 0}, deeper);
  Number();
  MakeCurrent();
  EXPECT_EQ(humanoid_->GetSkinMesh(), nullptr);
  doc_.BindSkinToJoints();
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], "Sorry, you must place an IFS Mesh directly Below the Humanoid Node");

  // This second skin sits directly below the inner group, so the same humanoid can now be bound.
  // The new nodes have to be numbered before the command runs.
  CFaces* skin = Skin({0, 0, 0, 0.1, 0, 0, 0, 0.1, 0});
  Number();
  MakeCurrent();
  doc_.BindSkinToJoints();
  ASSERT_EQ(humanoid_->skinVertexCount, 3);
  const std::int32_t* counts = humanoid_->influenceCounts;
  // The level is raised only after a successful binding, so that there is something the refusal
  // could damage.
  skin->m_subdivisionLevel = 1;
  doc_.BindSkinToJoints();
  ASSERT_EQ(messages_.size(), 2u);
  EXPECT_EQ(messages_[1], "Sorry, your Skin is Subdivided.  Please convert to IFS before Binding Skin to Joints.");
  // The same address and vertex count show that the refusal comes before the binding arrays are
  // touched.
  EXPECT_EQ(humanoid_->influenceCounts, counts);
  EXPECT_EQ(humanoid_->skinVertexCount, 3);
}

// Rebinding right after binding changes no offset; an influence whose joint
// index is out of range keeps its offset, and deformation skips it.
TEST_F(Character, RebindingKeepsOffsetsOfJointsThatDoNotExist) {
  const double at[3] = {1, 0, 0};
  CHAnimJoint* a = Joint("a", kOrigin);
  CHAnimJoint* b = Joint("b", at, a);
  Envelope(a, 0.6, kOrigin);
  // The envelope's offset is relative to the joint's centre, so this sphere lies around (1, 0, 0),
  // not around the origin.
  Envelope(b, 0.6, kOrigin);
  // Vertices 0 and 2 fall to a and vertex 1 to b. The centres are 1 apart and the radii 0.6, so no
  // vertex here is in both spheres, which gives three influences.
  Skin({0, 0, 0, 1, 0, 0, 0.1, 0.1, 0});
  Number();
  MakeCurrent();
  doc_.BindSkinToJoints();
  ASSERT_EQ(humanoid_->influenceCount, 3);
  const std::vector<double> before(humanoid_->influenceOffsets, humanoid_->influenceOffsets + 9);
  // The joints have not moved since the binding, so the recomputed offsets must equal the stored
  // ones.
  humanoid_->RebindSkin(&doc_);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(humanoid_->influenceOffsets[i], before[i], 1e-12) << i;

  // Only joints 0 and 1 exist, so 7 is out of range. Influence 1 starts at offset 3, where 42
  // serves as a marker that a recomputation would overwrite.
  humanoid_->influenceJoints[1] = 7;
  humanoid_->influenceOffsets[3] = 42;
  humanoid_->RebindSkin(&doc_);
  EXPECT_EQ(humanoid_->influenceOffsets[3], 42);
  // The record is made and used before GetBoundSkin is called, because that call validates the
  // binding and would remove the influences this step is meant to exercise.
  CSkinDeformRecord record(humanoid_->GetSkinMesh(), humanoid_);
  humanoid_->DeformSkin(&record, false);  // does not read past the joints
  EXPECT_EQ(humanoid_->GetBoundSkin(), nullptr);  // and validation drops it
  EXPECT_EQ(humanoid_->influenceCount, 0);
  EXPECT_EQ(humanoid_->influenceCounts, nullptr);
}

// Two joints in a chain, each vertex bound to one: at the bind pose nothing
// moves; turning the upper joint moves both vertices rigidly with it.
TEST_F(Character, DeformationFollowsTheJointsAndTheModeLeavesTheLastShape) {
  const double elbowAt[3] = {1, 0, 0};
  CHAnimJoint* shoulder = Joint("shoulder", kOrigin);
  CHAnimJoint* elbow = Joint("elbow", elbowAt, shoulder);
  Envelope(shoulder, 0.4, kOrigin);
  Envelope(elbow, 0.4, kOrigin);
  // Vertices 0 and 2 are within 0.4 of the shoulder, and vertex 1 is 0.2 from the elbow's centre
  // at x = 1, so each has a single joint.
  CFaces* skin = Skin({0.1, 0, 0, 1.2, 0, 0, 0, 0.2, 0});
  Number();
  MakeCurrent();
  doc_.BindSkinToJoints();
  ASSERT_EQ(JointsOfInfluences(), (std::vector<int>{0, 1, 0}));
  // Deformation writes into the skin's own points, so the rest shape has to be copied first.
  const std::vector<double> rest(skin->m_points, skin->m_points + 9);

  doc_.StartDeformSkinMode(humanoid_);
  ASSERT_NE(doc_.skinDeformRecords, nullptr);
  EXPECT_EQ(skin->SkinDeforming, 1);
  doc_.UpdateDeformedSkins();
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(skin->m_points[i], rest[i], 1e-12) << i;

  // A quarter turn about z takes (x, y) to (-y, x): (0.1, 0) becomes (0, 0.1), (1.2, 0) becomes
  // (0, 1.2) and (0, 0.2) becomes (-0.2, 0). Vertex 1 is bound to the elbow alone but follows,
  // since the elbow hangs below the shoulder.
  const double quarter[4] = {0, 0, 1, M_PI / 2};
  shoulder->SetNodeTransform(nullptr, quarter, nullptr, nullptr, 1, 1);
  doc_.UpdateDeformedSkins();
  const double turned[9] = {0, 0.1, 0, 0, 1.2, 0, -0.2, 0, 0};
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(skin->m_points[i], turned[i], 1e-9) << i;

  // The command works as a toggle: the mode is running, so this call ends it. The records go, but
  // the points keep their last deformed positions.
  doc_.OnCharacterDeformSkin();  // off
  EXPECT_EQ(doc_.deformSkinPoseProc, nullptr);
  EXPECT_EQ(doc_.skinDeformRecords, nullptr);
  EXPECT_EQ(skin->SkinDeforming, 0);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(skin->m_points[i], turned[i], 1e-9) << i;

  // Restoring records (as a simulation's end does) puts the points back.
  CTProc animation;
  // Only the elbow is animated, yet that is enough for the humanoid's whole skin to be collected.
  animation.AddAnimatedNode(elbow->m_pLinkedNode, false, 2);
  // These are still the turned points, and they are what the records made on the next line have to
  // bring back.
  const std::vector<double> now(skin->m_points, skin->m_points + 9);
  ASSERT_EQ(doc_.CollectDeformableSkins(&animation), 1);
  // With the shoulder turned back, the update must reach the rest shape again, although the
  // records were made from a skin that was already deformed.
  shoulder->SetNodeTransform(nullptr, (const double[4]){0, 0, 1, 0}, nullptr, nullptr, 1, 1);
  doc_.UpdateDeformedSkins();
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(skin->m_points[i], rest[i], 1e-9) << i;
  // Passing true restores the saved points. The shoulder stays at its rest angle, so the turned
  // shape can only come from the records and not from another deformation.
  doc_.ClearSkinDeformRecords(true);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(skin->m_points[i], now[i], 1e-12) << i;
}

// A binding that no longer fits is dropped when the mode starts, silently.
TEST_F(Character, StartingTheModeDropsABindingThatNoLongerFits) {
  struct Case {
    const char* what;
    // Damages a valid binding of three vertices. A plain function pointer is enough because the
    // lambdas capture nothing.
    void (*spoil)(CHAnimHumanoid*, CFaces*);
  };
  const Case cases[] = {
      {"the skin gained a vertex",
       [](CHAnimHumanoid*, CFaces* skin) {
         // The trailing parentheses zero the array, so the added fourth vertex lies at the origin.
         // The old array is released only after its nine values are copied.
         auto* more = new double[12]();
         std::copy(skin->m_points, skin->m_points + 9, more);
         delete[] skin->m_points;
         skin->m_points = more;
         // The skin now has 4 points while the binding still describes 3.
         skin->m_pointCount = 4;
       }},
      {"the counts add up to one less", [](CHAnimHumanoid* h, CFaces*) { h->influenceCounts[0] -= 1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CHAnimHumanoid* previous = humanoid_;
    // The case needs humanoid_ and inner_ to belong together, which is why the end of the loop
    // replaces both.
    if (previous->m_pLinkedNode != inner_) continue;
    CHAnimJoint* a = Joint("a", kOrigin);
    Envelope(a, 1.0, kOrigin);
    // All three points are well inside the envelope of radius 1, so the binding starts out valid
    // with one influence each.
    CFaces* skin = Skin({0, 0, 0, 0.1, 0, 0, 0, 0.1, 0});
    Number();
    MakeCurrent();
    doc_.BindSkinToJoints();
    ASSERT_EQ(humanoid_->influenceCount, 3);
    c.spoil(humanoid_, skin);
    doc_.StartDeformSkinMode(humanoid_);
    // Starting the mode makes no record for a humanoid whose binding was just dropped.
    EXPECT_EQ(doc_.skinDeformRecords, nullptr);
    EXPECT_EQ(humanoid_->influenceCount, 0);
    EXPECT_EQ(humanoid_->skinVertexCount, 0);
    EXPECT_EQ(humanoid_->influenceWeights, nullptr);
    EXPECT_TRUE(messages_.empty());
    // The mode is ended before the fixture's pointers move to another humanoid.
    doc_.EndDeformSkinMode();
    // A fresh humanoid for the next case.
    double identity[12];
    SetIdentityMatrix(identity);
    // The previous humanoid stays in the scene under the ground group; only the fixture's pointers
    // change.
    inner_ = new CGroup(identity, nullptr, nullptr);
    humanoid_ = new CHAnimHumanoid(identity, Ground(), inner_);
  }
}

// The toggle closes an open editor whichever humanoid it is given; it does not reopen for the new
// one in the same call.
TEST_F(Character, TheEditorCommandWithAnotherHumanoidCurrentOnlyEndsTheEditor) {
  CHAnimJoint* a = Joint("a", kOrigin);
  Envelope(a, 0.5, kOrigin);
  Number();
  MakeCurrent();
  doc_.OnCharacterEnableSkinEnvelopeEditor();
  ASSERT_NE(doc_.skinEnvelopeRecord, nullptr);
  // While the editor is open, the joint has a shape that displays its envelope.
  EXPECT_NE(CSkinEnv::FindEnvelopeShape(a), nullptr);

  double identity[12];
  SetIdentityMatrix(identity);
  auto* otherInner = new CGroup(identity, nullptr, nullptr);
  auto* other = new CHAnimHumanoid(identity, Ground(), otherInner);
  // The second humanoid is built outside the fixture, so it has to be registered with the document
  // here, as Number does for the first.
  doc_.SelectNode(other, true, true, true, true);
  doc_.ToggleSkinEnvelopeEditor(other);
  // A null record shows that the editor ended and did not move on to the other humanoid. The
  // envelope shape has to go with it.
  EXPECT_EQ(doc_.skinEnvelopeRecord, nullptr);
  EXPECT_EQ(CSkinEnv::FindEnvelopeShape(a), nullptr);
}

// Mirror Character with rest frames aligned to the humanoid.
TEST_F(Character, MirrorSwapsPartnersAndReflectsTheRestInPlace) {
  // The names cover three situations: a root with no side, two left and right pairs, and r_knee,
  // which has no left partner. In the pair l_l_x and r_r_x the side letter occurs twice and both
  // have to change.
  CHAnimJoint* root = Joint("HumanoidRoot", kOrigin);
  CHAnimJoint* lHip = Joint("l_hip", kOrigin, root);
  CHAnimJoint* rHip = Joint("r_hip", kOrigin, root);
  CHAnimJoint* lx = Joint("l_l_x", kOrigin, root);
  CHAnimJoint* rx = Joint("r_r_x", kOrigin, root);
  CHAnimJoint* lonely = Joint("r_knee", kOrigin, root);
  auto turn = [](CHAnimJoint* j, double x, double y, double z, double a) {
    const double r[4] = {x, y, z, a};
    j->SetNodeTransform(nullptr, r, nullptr, nullptr, 1, 1);
  };
  turn(root, 1, 0, 0, 0.3);
  turn(lHip, 0.2, 0.9, 0.3, 0.5);
  turn(rHip, 0, 1, 0, 0.25);
  turn(lx, 0, 0, 1, 0.7);
  turn(lonely, 0.6, 0.8, 0, 0.4);
  Number();
  for (CHAnimJoint* j : {root, lHip, rHip, lx, rx, lonely}) j->m_bModified = j->m_pLinkedNode->m_bModified = 0;
  doc_.SetCurrentNode(lHip->m_pLinkedNode);
  // Earlier calls may already have added lines, so the steps are counted from here.
  const std::size_t stepsBefore = panels_.Lines().size();
  doc_.MirrorCharacter(humanoid_);

  auto expect = [](CHAnimJoint* j, double x, double y, double z, double a) {
    SCOPED_TRACE(j->m_strHAnimName.GetString());
    // The axes are given at any length, but the joint stores a unit axis. For (0.2, 0.9, 0.3) the
    // length is the square root of 0.94.
    const double n = std::sqrt(x * x + y * y + z * z);
    EXPECT_NEAR(j->m_Rotation[0], x / n, 1e-9);
    EXPECT_NEAR(j->m_Rotation[1], y / n, 1e-9);
    EXPECT_NEAR(j->m_Rotation[2], z / n, 1e-9);
    EXPECT_NEAR(j->m_Rotation[3], a, 1e-9);
  };
  // Without a partner the joint keeps its angle and its axis changes sign in x: (1, 0, 0) becomes
  // (-1, 0, 0), and further down (0.6, 0.8, 0) becomes (-0.6, 0.8, 0).
  expect(root, -1, 0, 0, 0.3);
  // Between partners the angle crosses over and the axis changes sign in y and z. Both hips must
  // get the other's former rotation, so neither may be read after it has been overwritten.
  expect(rHip, 0.2, -0.9, -0.3, 0.5);
  expect(lHip, 0, -1, 0, 0.25);
  expect(rx, 0, 0, -1, 0.7);
  expect(lonely, -0.6, 0.8, 0, 0.4);
  // One "Edit Node" step per joint, in the joints' order (after whatever
  // clearing the current node records).
  const std::vector<std::string> lines = panels_.Lines();
  ASSERT_GE(lines.size(), stepsBefore + 6);
  const char* order[] = {"HumanoidRoot", "l_hip", "r_hip", "l_l_x", "r_r_x", "r_knee"};
  for (int i = 0; i < 6; ++i) {
    // The last six lines are the joints' own steps; a step for clearing the current node would
    // come before them.
    const std::string& line = lines[lines.size() - 6 + i];
    // Searching backwards from position 0 can match only at the start of the line, so this tests
    // the prefix.
    EXPECT_EQ(line.rfind("Edit Node: ", 0), 0u) << line;
    EXPECT_NE(line.find(std::string("_") + order[i]), std::string::npos) << line;
  }
  // Mirroring may clear the current node on the way, but has to put it back.
  EXPECT_EQ(doc_.m_pCurrentNode, lHip->m_pLinkedNode);
}

// While the animation page edits keys of an animation of the character,
// mirroring records no undo step and leaves the current node alone.
class KeyEditPanels : public FakePanels {
 public:
  bool HasPropertySheet() override { return true; }
  CNode__* SheetKeyEditAnimation() override { return animation; }
  // Set by the test to the animation being edited; until then the sheet reports none.
  CNode__* animation = nullptr;
};

TEST_F(Character, MirrorInKeyEditModeRecordsNoStep) {
  CHAnimJoint* lHip = Joint("l_hip", kOrigin);
  CHAnimJoint* rHip = Joint("r_hip", kOrigin);
  const double left[4] = {0.2, 0.9, 0.3, 0.5};
  lHip->SetNodeTransform(nullptr, left, nullptr, nullptr, 1, 1);
  double identity[12];
  SetIdentityMatrix(identity);
  auto* animation = new CTProc;
  new CGroup(identity, Ground(), animation);
  // The animation has to drive a joint of the humanoid, since that is what links it to the
  // character being mirrored.
  animation->AddAnimatedNode(lHip->m_pLinkedNode, false, 2);
  Number();
  doc_.SelectNode(animation, true, true, true, true);
  KeyEditPanels panels;
  panels.animation = animation;
  // The document now reports to the local panels, which start with no lines. Any step recorded
  // from here on would show up there.
  doc_.m_pPanels = &panels;
  doc_.SetCurrentNode(animation);
  // Checks the precondition, as the rest of the test says nothing unless the document really is in
  // key editing.
  ASSERT_EQ(doc_.GetKeyEditAnimation(), animation);
  doc_.OnCharacterMirrorCharacter();
  // The left hip's y of 0.9 changes sign and is divided by the axis length, the square root of
  // 0.94.
  EXPECT_NEAR(rHip->m_Rotation[1], -0.9 / std::sqrt(0.94), 1e-9);
  EXPECT_TRUE(panels.Lines().empty());
  EXPECT_EQ(doc_.m_pCurrentNode, animation);
  // The local panels end with this test body, so the document must point at the fixture's panels
  // again before it is torn down.
  doc_.m_pPanels = &panels_;
}

// A partner whose axes are all far from the joint's own: every component of
// the mirrored axis is taken from the partner's x component.
TEST_F(Character, MirrorWithoutAlignedPartnerAxesTakesThePartnersX) {
  CHAnimJoint* lArm = Joint("l_arm", kOrigin);
  // The right arm hangs in a Transform turned 50 degrees about (1, 1, 1):
  // none of its axes is within 25.8 degrees of any of the left arm's.
  double tilt[12];
  const double k = 1 / std::sqrt(3.0);
  // The turn is 5/18 of pi, or 50 degrees. The closest pair of axes then has a cosine of about
  // 0.762, roughly 40 degrees apart.
  const double record[4] = {k, k, k, 5 * M_PI / 18};
  RotationToMatrix(record, tilt);
  double identity[12];
  SetIdentityMatrix(identity);
  auto* tiltInner = new CGroup(identity, nullptr, nullptr);
  new CGroup(tilt, inner_, tiltInner);
  // The container argument places the joint in the turned group, so its rest frame differs from
  // the left arm's even though both centres are at the origin.
  CHAnimJoint* rArm = Joint("r_arm", kOrigin, nullptr, tiltInner);
  const double left[4] = {0.6, 0.8, 0, 0.5}, right[4] = {0.8, 0, 0.6, 0.4};
  lArm->SetNodeTransform(nullptr, left, nullptr, nullptr, 1, 1);
  rArm->SetNodeTransform(nullptr, right, nullptr, nullptr, 1, 1);
  Number();
  doc_.MirrorCharacter(humanoid_);
  // All three components come from the left arm's x of 0.6, giving (0.6, -0.6, -0.6), which has
  // the direction (k, -k, -k) at unit length.
  EXPECT_NEAR(rArm->m_Rotation[0], k, 1e-9);
  EXPECT_NEAR(rArm->m_Rotation[1], -k, 1e-9);
  EXPECT_NEAR(rArm->m_Rotation[2], -k, 1e-9);
  EXPECT_NEAR(rArm->m_Rotation[3], 0.5, 1e-9);
  EXPECT_NEAR(lArm->m_Rotation[0], k, 1e-9);
  EXPECT_NEAR(lArm->m_Rotation[1], -k, 1e-9);
  EXPECT_NEAR(lArm->m_Rotation[2], -k, 1e-9);
  // Starting from 0.8 instead of 0.6 leads to the same unit axis, so the angle is what shows that
  // the rotations were exchanged.
  EXPECT_NEAR(lArm->m_Rotation[3], 0.4, 1e-9);
}

// The pass moves a joint's centre into its translation and leaves the centre at zero. It clears
// the constraint bits 0x7 on the way and keeps bit 0x8.
TEST_F(Character, JointCentreMovesIntoTheTranslation) {
  const double up[3] = {0, 1, 0};
  CHAnimJoint* joint = Joint("j", up);
  joint->SetConstraintBits(0x7 | 0x8, true);
  // The walk's argument is an integer, so the group is passed as a pointer value cast to one.
  CSceneWalker walker(&doc_, SceneWalkOp::JointPlacementPass, reinterpret_cast<std::intptr_t>(inner_));
  walker.Walk(inner_);
  EXPECT_EQ(joint->m_Translation[0], 0);
  EXPECT_EQ(joint->m_Translation[1], 1);
  EXPECT_EQ(joint->m_Translation[2], 0);
  EXPECT_EQ(joint->m_Center[1], 0);
  EXPECT_EQ(joint->m_nConstraintMask & 0x7, 0);
  EXPECT_EQ(joint->m_nConstraintMask & 0x8, 0x8);
}

}  // namespace

namespace {

// Dragged rotations near a quarter-turn orientation snap onto it; Alt and
// rotation locks prevent it.
TEST_F(Character, DraggedRotationsSnapToQuarterTurns) {
  CShape* box = AddBox(Ground(), "Box");
  CGroup* transform = box->FindTransform();
  ASSERT_NE(transform, nullptr);
  struct Case {
    const char* what;
    double angle;
    bool alt;
    int lock;
    bool snapped;
    // The expected return value, which also decides whether the rotation may have been changed.
    bool flagAfter;
  };
  // The order of the cases matters, because the document's snapped flag carries over from one to
  // the next. The second case clears it and the third sets it again, so the two cases after that
  // can show that Alt and a lock leave it as it was.
  const Case cases[] = {
      {"within 0.19 rad", 0.19, false, 0, true, true},
      {"out of the 0.2 rad zone", 0.25, false, 0, false, false},
      {"snapped again", 0.1, false, 0, true, true},
      {"Alt held keeps the flag", 0.1, true, 0, false, true},
      {"a z rotation lock", 0.1, false, 0x20, false, true},
      {"near a quarter turn", M_PI / 2 + 0.15, false, 0, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The drag has turned the Transform so far; the snap looks for the
    // quarter-turn orientation nearest to it.
    double rotation[4] = {0, 0, 1, c.angle};
    // The mask is cleared while the rotation is set, so that the lock of the previous case cannot
    // interfere; this case's lock follows.
    transform->m_nConstraintMask = 0;
    transform->SetNodeTransform(nullptr, rotation, nullptr, nullptr, 1, 1);
    transform->m_nConstraintMask = c.lock;
    AfxSimulateKeyState(VK_MENU, c.alt);
    // The rotation is both input and output: a snap replaces it with the quarter-turn orientation.
    EXPECT_EQ(doc_.SnapRotationToQuarterTurns(rotation, box), c.snapped);
    // The simulated key is released at once, so that it does not reach the next case.
    AfxSimulateKeyState(VK_MENU, false);
    EXPECT_EQ(doc_.rotationSnapped, c.flagAfter);
    if (c.snapped) {
      double m[12];
      // Matrices are compared because one orientation can be written as several axis and angle
      // pairs.
      RotationToMatrix(rotation, m);
      // Finds the nearest multiple of a quarter turn: 0.19 rounds to 0, and pi / 2 + 0.15 is about
      // 1.1 quarters and rounds to 1.
      const double quarter = std::round(c.angle / (M_PI / 2)) * (M_PI / 2);
      EXPECT_NEAR(m[0], std::cos(quarter), 1e-9);
      EXPECT_NEAR(m[1], std::sin(quarter), 1e-9);
      EXPECT_NEAR(m[8], 1, 1e-9);
    } else {
      // Exact equality, since a refused snap must not write to the rotation.
      EXPECT_EQ(rotation[3], c.angle);
    }
  }
}

}  // namespace

namespace {

// The skin written at rest: with the joint-reset flag the deformed skin
// leaves as at identity joints, and joints and skin stay as they were.
TEST_F(Character, TheSkinIsExportedAtRestAndLeftAsItWas) {
  const double elbowAt[3] = {1, 0, 0};
  CHAnimJoint* shoulder = Joint("shoulder", kOrigin);
  CHAnimJoint* elbow = Joint("elbow", elbowAt, shoulder);
  Envelope(shoulder, 0.4, kOrigin);
  Envelope(elbow, 0.4, kOrigin);
  CFaces* skin = Skin({0.1, 0, 0, 1.2, 0, 0, 0, 0.2, 0});
  Number();
  MakeCurrent();
  doc_.BindSkinToJoints();
  CObList joints;
  doc_.CollectHAnimNodes(humanoid_, 5, joints);
  // The face set's parent is the Shape and the Shape's parent is the group directly below the
  // humanoid, which is the child the writer expects.
  CNode__* skinChild = skin->GetParent()->GetParent();
  // Each call uses a new writer, so the texts can be compared as wholes and differ only through
  // the flag and the scene's state.
  auto write = [&](bool reset) {
    MemoryWriter w(false, true, &doc_);
    w->m_pSkinnedHumanoid = humanoid_;
    w->m_pSkinFaceSet = skin;
    w->m_pJointList = &joints;
    w->m_nHAnimNeutralPose = reset ? 1 : 0;
    w->WriteSkinShapeAtRest(skinChild);
    return w.Text();
  };
  // Written before any joint turns, this text is the reference for the later exports.
  const std::string atRest = write(true);
  ASSERT_NE(atRest.find("1.2"), std::string::npos) << atRest;

  const double quarter[4] = {0, 0, 1, M_PI / 2};
  shoulder->SetNodeTransform(nullptr, quarter, nullptr, nullptr, 1, 1);
  // Starting, updating and ending the mode leaves the skin's points in the turned shape, with no
  // deformation running during the export.
  doc_.StartDeformSkinMode(humanoid_);
  doc_.UpdateDeformedSkins();
  doc_.EndDeformSkinMode();
  const std::vector<double> posed(skin->m_points, skin->m_points + 9);
  // Without the reset the turned points are written as they are, which shows that the pose does
  // reach the file.
  EXPECT_NE(write(false), atRest);
  EXPECT_EQ(write(true), atRest);
  // The export at rest has to change the points for a while, so they are compared exactly to show
  // that the posed shape came back.
  EXPECT_EQ(std::vector<double>(skin->m_points, skin->m_points + 9), posed);
  EXPECT_NEAR(shoulder->m_Rotation[3], M_PI / 2, 1e-12);
  EXPECT_EQ(elbow->m_Center[0], 1);
}

}  // namespace

namespace {

// A second humanoid beside the fixture's, with the named joints.
CHAnimHumanoid* OtherHumanoid(CGroup* ground, std::initializer_list<const char*> names, const char* info) {
  double identity[12];
  SetIdentityMatrix(identity);
  auto* inner = new CGroup(identity, nullptr, nullptr);
  auto* humanoid = new CHAnimHumanoid(identity, ground, inner);
  humanoid->SetInfo(info);
  // The joints lie side by side in the inner group, without a hierarchy and without centres. They
  // only need to be found by name.
  for (const char* name : names) {
    auto* joint = new CHAnimJoint(identity, inner, new CGroup(identity, nullptr, nullptr));
    joint->m_strHAnimName = name;
    joint->m_strDefName = name;
  }
  return humanoid;
}

// Gives null for a null humanoid or an unknown name. The search returns a group, which is then
// turned back into its joint.
CHAnimJoint* JointNamed(CHAnimHumanoid* humanoid, const char* name) {
  CGroup* node = humanoid ? humanoid->FindHAnimNodeByName(name) : nullptr;
  return node ? node->AsHAnimJoint(true) : nullptr;
}

// Tests compare the count before and after a command, to show that no humanoid was left behind or
// lost.
int CountHumanoids(CVrmlDoc& doc) {
  CObList list;
  CSceneWalker walker(&doc, SceneWalkOp::CollectHumanoids, 0);
  walker.m_list = &list;
  walker.Walk(nullptr);
  return static_cast<int>(list.GetCount());
}

class CharacterClipboard : public Character {
 protected:
  void SetUp() override {
    Character::SetUp();
    // A copied character travels through this temporary file. One left by an earlier run would
    // look like a copy and break the test that pastes without one.
    std::remove(GetClipboardTempFile(1).GetString());
  }
  void TearDown() override {
    std::remove(GetClipboardTempFile(1).GetString());
    Character::TearDown();
  }
  // Leaves the copied humanoid as the current node, so a test that pastes onto another one has to
  // set the current node again afterwards.
  void CopyCharacter(CHAnimHumanoid* humanoid) {
    doc_.SelectNode(humanoid, true, true, true, true);
    doc_.SetCurrentNode(humanoid->m_pLinkedNode);
    doc_.OnEditCopyCharacter();
  }
};

// An animation of one humanoid's joints pasted onto others by joint name;
// the copy finds its humanoid through a later joint.
TEST_F(CharacterClipboard, CharacterAnimationTravelsByJointName) {
  // Animations use a second clipboard file, which the class's own set-up and clean-up do not
  // remove.
  std::remove(GetClipboardTempFile(2).GetString());
  CHAnimJoint* hip = Joint("l_hip", kOrigin);
  Joint("r_hip", kOrigin);
  CShape* box = AddBox(Ground(), "Prop");
  double identity[12];
  SetIdentityMatrix(identity);
  auto* animation = new CTProc;
  new CGroup(identity, Ground(), animation);
  // The box goes in first, so the first animated node belongs to no humanoid and the copy has to
  // look further to find the character.
  animation->AddAnimatedNode(box->FindTransform(), false, 2);
  animation->AddAnimatedNode(hip->m_pLinkedNode, false, 2);
  CHAnimHumanoid* same = OtherHumanoid(Ground(), {"l_hip"}, "");
  CHAnimHumanoid* other = OtherHumanoid(Ground(), {"neck"}, "");
  Number();
  doc_.SelectNode(animation, true, true, true, true);
  doc_.SelectNode(same, true, true, true, true);
  doc_.SelectNode(other, true, true, true, true);

  doc_.SetCurrentNode(animation);
  doc_.OnEditCopyCharacterAnim();
  EXPECT_TRUE(messages_.empty());
  // A successful paste makes the new animation current. If the current node is something else or
  // still the original, the result is null.
  auto paste = [&](CHAnimHumanoid* onto) -> CTProc* {
    doc_.SetCurrentNode(onto->m_pLinkedNode);
    doc_.OnEditPasteCharacterAnim();
    CNode__* current = doc_.m_pCurrentNode;
    return current && current->m_nNodeKind == kNodeTProc && current != animation ? static_cast<CTProc*>(current) : nullptr;
  };
  CTProc* pasted = paste(same);
  ASSERT_NE(pasted, nullptr);
  // Only the hip's keys arrive; the box is no joint and has no counterpart in the target.
  ASSERT_EQ(pasted->m_NodeKeys.GetCount(), 1);
  EXPECT_EQ(static_cast<CNodeKeyData*>(pasted->m_NodeKeys.GetHead())->m_pNode, JointNamed(same, "l_hip")->m_pLinkedNode);
  CTProc* empty = paste(other);
  ASSERT_NE(empty, nullptr);
  // A humanoid without a joint of that name still gets an animation, but an empty one.
  EXPECT_EQ(empty->m_NodeKeys.GetCount(), 0);

  // An animation of no joint is refused.
  auto* plain = new CTProc;
  new CGroup(identity, Ground(), plain);
  plain->AddAnimatedNode(box->FindTransform(), false, 2);
  doc_.SelectNode(plain, true, true, true, true);
  doc_.SetCurrentNode(plain);
  doc_.OnEditCopyCharacterAnim();
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], "Sorry.  That Animation Node does not contain any H-Anim Joints");
  std::remove(GetClipboardTempFile(2).GetString());
}

TEST_F(CharacterClipboard, PastingWithoutACopyShowsTheMessageAndKeepsTheToolMode) {
  Number();
  MakeCurrent();
  // Taken before the command, so that the failed paste can be shown to leave the tool mode
  // unchanged.
  const int mode = ToolMode;
  doc_.OnEditPasteCharacter();
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], "You must Copy an H-Anim avatar before you attempt to Paste it");
  EXPECT_EQ(ToolMode, mode);
  // Substitute with no humanoid current acts as Paste.
  doc_.SetCurrentNode(nullptr);
  doc_.OnEditSubstituteCharacter();
  EXPECT_EQ(messages_.size(), 2u);
  CopyCharacter(humanoid_);
  // Copying made the humanoid current, so this has to be cleared again for Substitute to act as
  // Paste.
  doc_.SetCurrentNode(nullptr);
  doc_.OnEditSubstituteCharacter();
  EXPECT_EQ(messages_.size(), 2u);
  // With a copy available the command shows no further message and enters a tool mode, which the
  // next line ends.
  EXPECT_EQ(ToolMode, 43);
  doc_.EndToolMode(true);
}

TEST_F(CharacterClipboard, SubstitutionRedirectsRoutesByJointNameAndKeepsTheInfo) {
  Joint("l_elbow", kOrigin);
  CHAnimJoint* knee = Joint("r_knee", kOrigin);
  humanoid_->SetInfo("old");
  // The model has l_elbow but no r_knee, so one of the two routes can be redirected and the other
  // cannot.
  CHAnimHumanoid* model = OtherHumanoid(Ground(), {"l_elbow"}, "new");
  CopyCharacter(model);
  CShape* box = AddBox(Ground(), "Target");
  auto addRoute = [&](CNode__* from, CNode__* to) {
    auto* route = new CRoute;
    route->m_pFromNode = from;
    route->m_pToNode = to;
    route->m_strFromField = "rotation_changed";
    route->m_strToField = "set_rotation";
    Ground()->m_Children.AddTail(route);
    // The route is added to the ground's list by hand, so its parent has to be set by hand too.
    route->SetParent(Ground());
    return route;
  };
  CRoute* out = addRoute(JointNamed(humanoid_, "l_elbow")->m_pLinkedNode, box);
  CRoute* in = addRoute(box, knee->m_pLinkedNode);
  Number();
  const int humanoids = CountHumanoids(doc_);
  // Copying left the model current; the humanoid to be replaced has to be current before
  // Substitute runs.
  MakeCurrent();
  doc_.OnEditSubstituteCharacter();
  EXPECT_EQ(CountHumanoids(doc_), humanoids);
  // The new humanoid is reached through the redirected route, since the command returns no pointer
  // to it.
  CHAnimHumanoid* fresh = FindEnclosingHumanoid(out->m_pFromNode);
  ASSERT_NE(fresh, nullptr);
  // The route must lead into the pasted copy and not into the model it was copied from.
  EXPECT_NE(fresh, model);
  // Routes end at a joint's linked node, so the joint that carries the name is that node's parent.
  EXPECT_STREQ(out->m_pFromNode->GetParent()->GetHAnimName(), "l_elbow");
  EXPECT_EQ(out->m_pToNode, box);
  // The model has no r_knee, so this route may end nowhere or elsewhere, but not inside the new
  // humanoid.
  EXPECT_NE(in->m_pToNode ? FindEnclosingHumanoid(in->m_pToNode) : nullptr, fresh);
  // The copied character's info comes first, followed by a heading and the info of the one it
  // replaced.
  EXPECT_EQ(std::string(fresh->m_strInfo.GetString()), "new\r\nBehavior Info:\r\nold");

  doc_.SetCurrentNode(fresh->m_pLinkedNode);
  // The clipboard still holds the model, so its "new" is put before the whole text gathered so
  // far.
  doc_.OnEditSubstituteCharacter();
  // The second substitution replaces the humanoid found before, so it has to be looked up again
  // through the route.
  CHAnimHumanoid* third = FindEnclosingHumanoid(out->m_pFromNode);
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(std::string(third->m_strInfo.GetString()), "new\r\nBehavior Info:\r\nnew\r\nBehavior Info:\r\nold");
}

TEST_F(CharacterClipboard, JointLimitsGoToJointsOfTheSameNamesOnly) {
  CHAnimJoint* elbow = Joint("l_elbow", kOrigin);
  CHAnimJoint* knee = Joint("r_knee", kOrigin);
  CHAnimHumanoid* model = OtherHumanoid(Ground(), {"l_elbow", "l_hip"}, "");
  CHAnimJoint* source = JointNamed(model, "l_elbow");
  const double upper[3] = {1, 1, 1}, lower[3] = {-0.5, -0.5, -0.5};
  // The limits are set before the copy is made, because the paste reads the copy and not the live
  // model.
  source->SetUlimit(upper);
  source->SetLlimit(lower);
  source->m_nConstraintMask = 0x8;
  CopyCharacter(model);
  Number();
  const int humanoids = CountHumanoids(doc_);
  MakeCurrent();
  doc_.OnEditPasteCharacterJointLimits();
  // The elbow has a namesake in the model and takes over both its limits and its constraint mask.
  EXPECT_EQ(elbow->m_ULimit[0], 1);
  EXPECT_EQ(elbow->m_LLimit[2], -0.5);
  EXPECT_EQ(elbow->m_nConstraintMask, 0x8);
  // The knee has no namesake, so it keeps the limit it was created with, about two pi.
  EXPECT_NEAR(knee->m_ULimit[0], 6.28318530718, 1e-12);
  // The paste must not leave the copied humanoid in the scene once its limits have been read.
  EXPECT_EQ(CountHumanoids(doc_), humanoids);
}

}  // namespace

namespace {

// The arena around an avatar with two animations of gesture 3 and a walk,
// from a template whose "arena_g7" is no sensor.
// A merge that leaves out sites and segments (Create Character without
// them) keeps what they held in its place in the world, a site's own
// transform included, and leaves the joints as they were.
TEST_F(CharacterClipboard, AMergeWithoutSitesAndSegmentsKeepsWhatTheyHeldInPlace) {
  const double wristAt[3] = {0.2, 0.9, 0};
  CHAnimJoint* wrist = Joint("l_wrist", wristAt);
  auto* segment = new CHAnimSegment;
  segment->m_strHAnimName = "l_hand";
  // The segment goes into the joint's linked node, the group that holds what moves with the joint.
  static_cast<CGroup*>(wrist->m_pLinkedNode)->AddChild(segment);
  AddBox(segment, "Palm", 0.2);
  auto* site = new CHAnimSite;  // placed by its own fields, as a file's site
  site->m_strHAnimName = "l_tip";
  site->m_Translation[1] = 0.7;
  // The translation was written straight into the field, so the matrix has to be rebuilt before it
  // counts in any placement.
  site->RebuildMatrix();
  segment->AddChild(site);
  AddBox(site, "Marker", 0.25);
  Number();
  // Lists the positions of the shapes below a node, relative to that node. Rounding to millionths
  // and sorting make two lists equal even if the merge changes the order or adds a tiny numerical
  // error.
  auto placesBelow = [&](CNode__* top) {
    CObList shapes;
    CSceneWalker walker(&doc_, SceneWalkOp::CollectShapes, 0);
    walker.m_list = &shapes;
    walker.Walk(top);
    std::vector<std::vector<double>> places;
    for (POSITION pos = shapes.GetHeadPosition(); pos;) {
      double m[12];
      GetNodeWorldMatrix(static_cast<CNode__*>(shapes.GetNext(pos)), m, true, top);
      places.push_back({std::round(m[9] * 1e6), std::round(m[10] * 1e6), std::round(m[11] * 1e6)});
    }
    std::sort(places.begin(), places.end());
    return places;
  };
  const auto before = placesBelow(humanoid_);
  ASSERT_EQ(before.size(), 2u);
  CopyCharacter(humanoid_);
  // The file that CopyCharacter wrote is merged directly, with the flags that leave out sites and
  // segments.
  CNode__* merged = doc_.MergeWorldFile(GetClipboardTempFile(1).GetString(), 0x60);
  ASSERT_NE(merged, nullptr);
  CHAnimHumanoid* copy = merged->ResolveLinkedNode()->AsHAnimHumanoid(false);
  ASSERT_NE(copy, nullptr);
  CObList left;
  for (int kind : {2, 3}) {
    doc_.CollectHAnimNodes(merged, kind, left);
    EXPECT_TRUE(left.IsEmpty()) << kind;
  }
  EXPECT_NE(JointNamed(copy, "l_wrist"), nullptr);
  // Both lists are relative to their own humanoid, so they match wherever the copy stands. If the
  // site's translation were lost, the marker would end up 0.7 too low.
  EXPECT_EQ(placesBelow(copy), before);
}

// Prepares an avatar file and a template on disk, lets the document build its arena from them,
// then checks which sensors received triggers.
TEST_F(Character, TheArenaConnectsEachGestureSensorToItsAnimations) {
  namespace fs = std::filesystem;
  // The process id keeps test runs at the same time out of each other's directories.
  const fs::path install = fs::temp_directory_path() / ("arena_install_" + std::to_string(::getpid()));
  fs::create_directories(install / "stf");
  double identity[12];
  SetIdentityMatrix(identity);
  // Two animations share gesture 3 and the one with gesture 0 becomes the walk.
  for (int gesture : {3, 3, 0}) {
    auto* animation = new CTProc;
    animation->m_nGesture = gesture;
    animation->m_bWalkTrigger = gesture == 0;
    new CGroup(identity, Ground(), animation);
  }
  Number();
  const CString avatar = CVrmlDoc::GetAvatarArenaFile();
  // A file left from before is removed, so the arena can only load the scene saved on the next
  // line.
  std::remove(avatar.GetString());
  ASSERT_TRUE(doc_.SaveNodeSubtree(avatar.GetString(), nullptr, doc_.m_pRootGroup, 0));
  {
    // The template document lives only in this block; the arena reads the saved file.
    CVrmlDoc templateDoc;
    templateDoc.BuildDefaultScene();
    const double origin[3] = {0, 0, 0};
    for (int i = 1; i <= 10; ++i) {
      CString name;
      name.Format("arena_g%d", i);
      if (i == 7) {
        // Number 7 gets the expected name but is a plain group, so the arena has to cope with a
        // named node that is no sensor.
        auto* plain = new CGroup(identity, nullptr, nullptr);
        plain->m_strDefName = name;
        new CGroup(identity, templateDoc.GetGroundGroup(), plain);
        continue;
      }
      CGroup* carrier = templateDoc.CreateSensor(origin, templateDoc.GetGroundGroup(), true, 0);
      ASSERT_NE(carrier, nullptr);
      // The name goes on the sensor itself, not on the group that carries it.
      carrier->m_pLinkedNode->SetDefNameText(name.GetString());
    }
    ASSERT_TRUE(templateDoc.OnSaveDocument((install / "stf" / "arena.zvw").c_str()));
  }
  CStudioApp* app = &TestApp();
  // The application object outlives this test, so its install directory is saved and put back
  // right after the arena is built.
  const CString savedInstall = app->m_installDir;
  app->m_installDir = (install.string() + "/").c_str();
  CVrmlDoc arena;
  arena.BuildDefaultScene();
  arena.BuildAvatarTestArena();
  app->m_installDir = savedInstall;
  // The template's nodes in their order (the merge renames them): the
  // sensor for i, or null for the plain group of 7.
  std::vector<CNode__*> templateNodes;
  // A std::function is used because the lambda calls itself. Sensors are collected by kind, and
  // the plain group by the first seven characters of its name, so a changed ending does no harm.
  std::function<void(CNode__*)> collect = [&](CNode__* n) {
    if (n->m_nNodeKind == kNodeSensor || (n->m_nNodeKind == kNodeGroup && n->m_strDefName.Left(7) == "arena_g"))
      templateNodes.push_back(n);
    if (n->m_nNodeKind == kNodeGroup)
      for (POSITION p = n->AsGroup()->m_Children.GetHeadPosition(); p;) collect(static_cast<CNode__*>(n->AsGroup()->m_Children.GetNext(p)));
  };
  collect(arena.m_pRootGroup);
  // The lookup below goes by position, so it is valid only if all ten nodes were found.
  ASSERT_EQ(templateNodes.size(), 10u);
  auto sensor = [&](int i) -> CSensor* {
    CNode__* node = templateNodes[i - 1];
    return node->m_nNodeKind == kNodeSensor ? static_cast<CSensor*>(node) : nullptr;
  };
  EXPECT_EQ(arena.m_bCharacterArena, 1);
  ASSERT_NE(sensor(3), nullptr);
  // Both animations of gesture 3 hang on sensor 3, while sensor 1, whose gesture no animation has,
  // stays without a trigger.
  EXPECT_EQ(sensor(3)->m_Triggers.GetCount(), 2);
  EXPECT_EQ(sensor(1)->m_Triggers.GetCount(), 0);
  EXPECT_EQ(sensor(7), nullptr);
  // The walk is tied to two sensors: number 9 triggers it with action 0 and number 10 with action
  // 1.
  ASSERT_EQ(sensor(9)->m_Triggers.GetCount(), 1);
  ASSERT_EQ(sensor(10)->m_Triggers.GetCount(), 1);
  EXPECT_EQ(static_cast<CTrigger*>(sensor(9)->m_Triggers.GetHead())->m_nAction, 0);
  EXPECT_EQ(static_cast<CTrigger*>(sensor(10)->m_Triggers.GetHead())->m_nAction, 1);
  std::remove(avatar.GetString());
  std::error_code error;
  // With an error code passed in, a failed clean-up does not throw and so does not fail the test.
  fs::remove_all(install, error);
}

}  // namespace
