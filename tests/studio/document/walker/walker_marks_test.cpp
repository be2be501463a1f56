// The walker's mark codes: shape marks, animated-channel words, appearance
// marks with key sorting, and the animations' mark byte.
#include <gtest/gtest.h>

#include "studio/document/scene_walker.h"
#include "studio/document/vrml_doc_data.h"
#include "studio/scene/appearance.h"
#include "studio/scene/geometry.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/sensors_animation.h"
#include "studio/shell/studio_app.h"

namespace {

// The first nine values form a 3x3 identity and the last three are zero, so the carrier leaves its
// shape's placement unchanged.
const double kMarksIdentity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};

struct MarkDoc : CVrmlDocData {};

// root > Transform > Shape (Box, Appearance); root > two animations of the
// Shape; root > a plain group.
struct MarkScene {
  MarkDoc doc;
  CShape* shape = new CShape(new CBox, new CAppearance);
  CGroup* carrier;
  CTProc* first = new CTProc;
  CTProc* second = new CTProc;
  CGroup* plain = new CGroup;
  MarkScene() {
    doc.m_pRootGroup = new CGroup;
    carrier = new CGroup(kMarksIdentity, doc.m_pRootGroup, shape);
    // The casts give the braced list one element type; pointers to two different classes would not
    // deduce.
    for (CNode__* n : {static_cast<CNode__*>(first), static_cast<CNode__*>(second), static_cast<CNode__*>(plain)})
      doc.m_pRootGroup->AddChild(n);
  }
  ~MarkScene() {
    delete doc.m_pRootGroup;
    // doc is destroyed after this body runs, so it must not keep a pointer to the deleted tree.
    doc.m_pRootGroup = nullptr;
  }
  // A record of the animation for the shape whose last key moves one part.
  void Animate(CTProc* anim, int part, double delta) {
    // Each call adds a new record with two keys and changes only the last, so the difference
    // between keys and shape lies in one part.
    CNodeKeyData* record = anim->AddAnimatedNode(shape, false, 2);
    // Part 1, the rotation, is changed at index 3; translation (0) and scale (2) are changed at
    // index 0.
    static_cast<CKeyData*>(record->m_Keys.GetTail())->GetTransformPart(part)[part == 1 ? 3 : 0] += delta;
  }
  // Each call uses a fresh walker. Results stay in the nodes, so a clearing walk can prepare for
  // the next one.
  int Walk(SceneWalkOp op) {
    CSceneWalker walker(&doc, op, 0);
    return walker.Walk(nullptr);
  }
};

TEST(SceneWalkerMarks, EachCodeClearsOrSetsItsMark) {
  struct Case {
    SceneWalkOp op;
    const char* what;
  };
  for (const Case& c : {Case{SceneWalkOp::ClearShapeMark, "shape mark"},
                        Case{SceneWalkOp::ClearNodeMark, "animated channels"},
                        Case{SceneWalkOp::ClearAnimationMark, "animation mark"}}) {
    // A new scene for each code keeps one case's clearing from hiding another's.
    MarkScene s;
    // All marks start nonzero, so a walk that clears the wrong one shows up as an unexpected 0.
    s.shape->m_nDrawWord3 = 7;
    s.shape->m_nAnimatedChannels = 5;
    s.plain->m_nAnimatedChannels = 2;
    s.first->m_bNamePrefix = 1;
    s.shape->m_nPreviewMark = 2;
    s.Walk(c.op);
    const bool shapeMark = c.op == SceneWalkOp::ClearShapeMark;
    const bool channels = c.op == SceneWalkOp::ClearNodeMark;
    const bool animationMark = c.op == SceneWalkOp::ClearAnimationMark;
    EXPECT_EQ(s.shape->m_nDrawWord3, shapeMark ? 0 : 7) << c.what;
    EXPECT_EQ(s.shape->m_nAnimatedChannels, channels ? 0 : 5) << c.what;
    EXPECT_EQ(s.plain->m_nAnimatedChannels, channels ? 0 : 2) << c.what;
    EXPECT_EQ(s.first->m_bNamePrefix, animationMark ? 0 : 1) << c.what;
    EXPECT_EQ(s.shape->m_nPreviewMark, 2) << c.what;  // the display mark is never touched
  }
}

TEST(SceneWalkerMarks, AnimatedChannelsAreTheUnionOfWhatTheKeysChange) {
  MarkScene s;
  s.Animate(s.first, 0, 1.0);   // translation
  s.Animate(s.second, 2, 0.5);  // scale
  // A stale value on a node without animation: the clearing walk zeroes it and the mask walk must
  // not bring it back.
  s.plain->m_nAnimatedChannels = 4;
  s.Walk(SceneWalkOp::ClearNodeMark);
  s.Walk(SceneWalkOp::AnimationChangeMasks);
  // Part n sets bit 1 << n: translation gives 1, scale gives 4, together 5, though they come from
  // separate animations.
  EXPECT_EQ(s.shape->m_nAnimatedChannels, 1 | 4);
  EXPECT_EQ(s.plain->m_nAnimatedChannels, 0);

  // Keys equal to the current transform add nothing; a rotation adds bit 2.
  MarkScene t;
  t.first->AddAnimatedNode(t.shape, false, 3);
  t.Walk(SceneWalkOp::AnimationChangeMasks);
  EXPECT_EQ(t.shape->m_nAnimatedChannels, 0);
  t.Animate(t.second, 1, 0.5);
  t.Walk(SceneWalkOp::AnimationChangeMasks);
  EXPECT_EQ(t.shape->m_nAnimatedChannels, 2);
}

TEST(SceneWalkerMarks, AppearanceMarkLeavesTheChangedTableAndKeysAreSorted) {
  // The walker receives only the document, so the application holding the table must exist before
  // the walk.
  CStudioApp app;
  MarkScene s;
  CAppearance* other = new CAppearance;
  app.m_changedAppearances.SetAt(s.shape->m_pAppearance, 0);
  app.m_changedAppearances.SetAt(other, 0);
  CNodeKeyData* record = s.first->AddAnimatedNode(s.shape, false, 3);
  // The first key now lies between the others: 0.75, 0.5, 1.0 must become 0.5, 0.75, 1.0.
  static_cast<CKeyData*>(record->m_Keys.GetHead())->m_dTime = 0.75;

  s.Walk(SceneWalkOp::ClearAppearanceMark);
  WORD value = 0;
  // Both entries store 0, so Lookup's result, not the value, tells whether the key remains.
  EXPECT_FALSE(app.m_changedAppearances.Lookup(s.shape->m_pAppearance, value));
  EXPECT_TRUE(app.m_changedAppearances.Lookup(other, value));  // not in the scene: kept
  EXPECT_DOUBLE_EQ(static_cast<CKeyData*>(record->m_Keys.GetHead())->m_dTime, 0.5);
  EXPECT_DOUBLE_EQ(static_cast<CKeyData*>(record->m_Keys.GetTail())->m_dTime, 1.0);
  // Emptied before the delete, so the table never holds a dangling key.
  app.m_changedAppearances.RemoveAll();
  delete other;
}

}  // namespace
