// The skin envelope record over a small skeleton in a window-less document:
// envelopes found by their DEF-name rule, fitting of leaf and inner joints,
// the joints keeping their envelopes' placement and the saved state words.
#include <gtest/gtest.h>

#include <memory>

#include "studio/document/document_panels.h"
#include "studio/document/vrml_doc.h"
#include "studio/modelling/skin_envelope.h"
#include "studio/scene/group.h"
#include "studio/scene/hanim.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/numeric.h"

namespace {

class SkinEnvelopeTest : public ::testing::Test {
 protected:
  void SetUp() override { doc.BuildDefaultScene(); }

  // A joint carrying its own group of children, under the parent group.
  CHAnimJoint* AddJoint(CNode__* parent, const char* name, double cx, double cy, double cz) {
    double identity[12];
    SetIdentityMatrix(identity);
    auto* children = new CGroup();
    auto* joint = new CHAnimJoint(identity, parent, children);
    children->SetParent(joint);
    joint->m_strDefName = name;
    joint->m_Center[0] = cx, joint->m_Center[1] = cy, joint->m_Center[2] = cz;
    return joint;
  }
  static CGroup* ChildrenOf(CHAnimJoint* joint) { return joint->m_pLinkedNode->AsGroup(); }
  static CGroup* EnvelopeOf(CHAnimJoint* joint) {
    CGroup* transform = nullptr;
    CNode__* shape = nullptr;
    return CSkinEnv::FindEnvelope(joint, &transform, &shape) ? transform : nullptr;
  }
  static void ExpectVector(const double* v, double x, double y, double z) {
    EXPECT_NEAR(v[0], x, 1e-9);
    EXPECT_NEAR(v[1], y, 1e-9);
    EXPECT_NEAR(v[2], z, 1e-9);
  }

  CVrmlDoc doc;
};

TEST_F(SkinEnvelopeTest, LeafJointsAreSizedAfterTheirParentsEnvelope) {
  CHAnimJoint* hip = AddJoint(doc.GetGroundGroup(), "hip", 0, 0, 0);
  CHAnimJoint* knee = AddJoint(ChildrenOf(hip), "knee", 0, -1, 0);
  CSkinEnv record(&doc, hip);
  record.AddEnvelope(knee);
  CGroup* envelope = EnvelopeOf(knee);
  ASSERT_TRUE(envelope);
  EXPECT_EQ(envelope->GetLinkedNode()->m_strDefName, "Envelope_knee");

  // The parent joint has no envelope: a tiny one at the joint's centre.
  record.FitEnvelope(knee);
  ExpectVector(envelope->m_Translation, 0, -1, 0);
  ExpectVector(envelope->m_Scale, 0.001, 0.001, 0.001);

  // The parent's envelope of scale (2, 3, 1) gives 1.2 x 3 on every axis.
  record.AddEnvelope(hip);
  const double scale[3] = {2, 3, 1};
  EnvelopeOf(hip)->SetNodeTransform(nullptr, nullptr, nullptr, scale, 0, 0);
  record.FitEnvelope(knee);
  ExpectVector(envelope->m_Scale, 3.6, 3.6, 3.6);

  // A Shape renamed out of the rule is no envelope any more.
  envelope->GetLinkedNode()->m_strDefName = "Kneecap";
  EXPECT_FALSE(EnvelopeOf(knee));
}

TEST_F(SkinEnvelopeTest, InnerJointsSpanTowardsTheirChildren) {
  CHAnimJoint* shoulder = AddJoint(doc.GetGroundGroup(), "shoulder", 0, 0, 0);
  CHAnimJoint* elbow = AddJoint(ChildrenOf(shoulder), "elbow", 0, 2, 0);
  CSkinEnv record(&doc, shoulder);
  record.AddEnvelope(shoulder);
  record.FitEnvelope(shoulder);
  CGroup* envelope = EnvelopeOf(shoulder);
  ASSERT_TRUE(envelope);
  ExpectVector(envelope->m_Translation, 0, 1, 0);
  ExpectVector(envelope->m_Scale, 1.5, 0.75, 0.75);
  // The frame's x axis points along the bone: (1, 0, 0) lands on (0, 1, 0).
  double matrix[12], x[3];
  const double unitX[3] = {1, 0, 0};
  RotationToMatrix(envelope->m_Rotation, matrix);
  TransformVector(matrix, unitX, x);
  ExpectVector(x, 0, 1, 0);

  // A child at the joint's own centre leaves the starting placement.
  elbow->m_Center[1] = 0;
  record.FitEnvelope(shoulder);
  ExpectVector(envelope->m_Translation, 0, 0, 0);
  ExpectVector(envelope->m_Scale, 0.001, 0.001, 0.001);
}

TEST_F(SkinEnvelopeTest, JointsKeepTheirEnvelopesAndStateWordsComeBack) {
  CHAnimJoint* hip = AddJoint(doc.GetGroundGroup(), "hip", 0, 0.5, 0);
  CHAnimJoint* knee = AddJoint(ChildrenOf(hip), "knee", 0, -1, 0);
  auto record = std::make_unique<CSkinEnv>(&doc, hip);
  record->AddEnvelope(hip);
  record->AddEnvelope(knee);
  const double moved[3] = {1, 2.5, 0}, scale[3] = {0.5, 0.25, 2};
  EnvelopeOf(hip)->SetNodeTransform(moved, nullptr, nullptr, scale, 0, 0);

  CDWordArray words;
  record->SaveEnvelopeState(words, false);
  ASSERT_EQ(words.GetSize(), 6);
  CNode__* hipShape = EnvelopeOf(hip)->GetLinkedNode();
  const int serial = hipShape->m_nSerial;
  hipShape->m_nSerial = serial + 100;
  // An array of 3 n - 1 words is ignored; 3 n words come back.
  CDWordArray shortWords;
  for (INT_PTR i = 0; i + 1 < words.GetSize(); ++i) shortWords.Add(words[i]);
  record->SaveEnvelopeState(shortWords, true);
  EXPECT_EQ(hipShape->m_nSerial, serial + 100);
  record->SaveEnvelopeState(words, true);
  EXPECT_EQ(hipShape->m_nSerial, serial);

  // Leaving the editor: the envelopes go, their placement stays with the
  // joints, and the next editor puts them back where they were.
  record->RemoveAllEnvelopes();
  EXPECT_FALSE(EnvelopeOf(hip));
  EXPECT_EQ(ChildrenOf(hip)->m_Children.GetCount(), 1);
  ExpectVector(hip->envelopeTranslation, 1, 2, 0);
  record = std::make_unique<CSkinEnv>(&doc, hip);
  record->AddEnvelope(hip);
  ASSERT_TRUE(EnvelopeOf(hip));
  ExpectVector(EnvelopeOf(hip)->m_Translation, 1, 2.5, 0);
  ExpectVector(EnvelopeOf(hip)->m_Scale, 0.5, 0.25, 2);
  record->RemoveAllEnvelopes();
}

}  // namespace

// While the editor runs, every envelope it made can be picked: a leaf
// joint's, and an inner joint's, which sits behind the joint's children.
TEST_F(SkinEnvelopeTest, TheEditorsEnvelopesCanBePickedAlsoOfJointsWithChildren) {
  struct Panels : CDocumentPanels {
    CNode__* SkinEditorHumanoid() override { return humanoid; }
    CNode__* humanoid = nullptr;
  } panels;
  double identity[12];
  SetIdentityMatrix(identity);
  auto* humanoid = new CHAnimHumanoid(identity, nullptr, nullptr);
  new CGroup(identity, doc.GetGroundGroup(), humanoid);
  CHAnimJoint* hip = AddJoint(humanoid, "hip", 0, 0, 0);
  CHAnimJoint* knee = AddJoint(ChildrenOf(hip), "knee", 0, -1, 0);
  CSkinEnv record(&doc, hip);
  record.AddEnvelope(hip);
  record.AddEnvelope(knee);
  ASSERT_TRUE(EnvelopeOf(hip) && EnvelopeOf(knee));
  doc.m_pPanels = &panels;
  panels.humanoid = humanoid;
  EXPECT_TRUE(doc.CanSelectNode(EnvelopeOf(hip)->GetLinkedNode()));
  EXPECT_TRUE(doc.CanSelectNode(EnvelopeOf(knee)->GetLinkedNode()));
  EXPECT_FALSE(doc.CanSelectNode(knee));
  doc.m_pPanels = nullptr;
}
