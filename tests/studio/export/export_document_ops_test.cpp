// The document operations of the export: fitting the root to an avatar, the
// circle table, the per-vertebra key, dead behaviour entries, the DEF-name
// pass, the animated-shape flag and the path texts.
#include "export_fixture.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/sensors_animation.h"

namespace {

TEST_F(ExportTest, FitAvatarRootScalesOnlyStrictlyInsideTheBounds) {
  CGroup* root = doc_.m_pRootGroup;
  root->m_BBoxSize[1] = 2;
  root->m_BBoxCenter[1] = 1;
  // Height 100 is not inside the bounds: no scale, but the half turn.
  ASSERT_EQ(doc_.FitAvatarRoot(100, true, false), root);
  EXPECT_DOUBLE_EQ(root->m_Scale[0], 1);
  EXPECT_DOUBLE_EQ(root->m_Rotation[1], 1);
  EXPECT_NEAR(root->m_Rotation[3], 3.14159265359, 1e-9);
  doc_.ResetRootTransform();
  EXPECT_DOUBLE_EQ(root->m_Rotation[3], 0);
  // Height 1: scale 0.5 and the box centre lifted to half the height. (The
  // bounds refresh after each fit measured the real, empty scene.)
  root->m_BBoxSize[1] = 2;
  root->m_BBoxCenter[1] = 1;
  doc_.FitAvatarRoot(1, true, true);
  EXPECT_DOUBLE_EQ(root->m_Scale[1], 0.5);
  EXPECT_DOUBLE_EQ(root->m_Translation[1], 0.5 - 0.5 * 1);
  EXPECT_DOUBLE_EQ(root->m_Rotation[3], 0);
  // A flat scene is not scaled to infinity.
  doc_.ResetRootTransform();
  root->m_BBoxSize[1] = 0;
  doc_.FitAvatarRoot(1.7, true, false);
  EXPECT_DOUBLE_EQ(root->m_Scale[1], 1);
}

TEST_F(ExportTest, CircleTableClosesAndIsClamped) {
  EXPECT_EQ(doc_.m_nCircleSegments, 16);
  EXPECT_DOUBLE_EQ(doc_.m_CircleCos[16], 1);
  EXPECT_DOUBLE_EQ(doc_.m_CircleSin[16], 0);
  EXPECT_NEAR(doc_.m_CircleSin[4], 1, 1e-9);
  doc_.m_nCircleSegments = 1000;
  doc_.BuildCircleTable();
  EXPECT_EQ(doc_.m_nCircleSegments, 256);
  EXPECT_DOUBLE_EQ(doc_.m_CircleCos[256], 1);
}

TEST_F(ExportTest, VertebraKeyFallsBackToTheKeyItself) {
  CKeyData key;
  EXPECT_EQ(key.GetVertebraKey(-1), &key);
  EXPECT_EQ(key.GetVertebraKey(0), &key);
  CObList vertebrae;
  auto* first = new CKeyData;
  vertebrae.AddTail(first);
  key.m_pVertebraKeys = &vertebrae;
  EXPECT_EQ(key.GetVertebraKey(0), first);
  EXPECT_EQ(key.GetVertebraKey(1), &key);
  key.m_pVertebraKeys = nullptr;
  delete first;
}

TEST_F(ExportTest, AvatarGestureTest) {
  CTProc animation;
  MemoryWriter w(true, true, &doc_);
  animation.m_nGesture = 2;
  EXPECT_FALSE(animation.IsAvatarGestureExport(&w.Get()));
  w->m_nExportFlags = 8;
  EXPECT_TRUE(animation.IsAvatarGestureExport(&w.Get()));
  animation.m_nGesture = 0;
  EXPECT_FALSE(animation.IsAvatarGestureExport(&w.Get()));
  animation.m_bWalkTrigger = 1;
  EXPECT_TRUE(animation.IsAvatarGestureExport(&w.Get()));
}

TEST_F(ExportTest, DuplicateDefNamesBecomeUniqueBeforeWriting) {
  for (const char* name : {"Box1", "Box1", "3 cubes"}) {
    auto* g = new CGroup;
    g->m_nSubtype = kGroupSwitch;
    g->m_strDefName = name;
    Ground()->AddChild(g);
  }
  EXPECT_TRUE(doc_.MakeDefNamesUnique(nullptr));
  POSITION pos = Ground()->m_Children.GetHeadPosition();
  EXPECT_EQ(static_cast<CNode__*>(Ground()->m_Children.GetNext(pos))->m_strDefName, "Box1");
  EXPECT_EQ(static_cast<CNode__*>(Ground()->m_Children.GetNext(pos))->m_strDefName, "Box2");
  EXPECT_EQ(static_cast<CNode__*>(Ground()->m_Children.GetNext(pos))->m_strDefName, "A3_cubes");
  EXPECT_FALSE(doc_.MakeDefNamesUnique(nullptr));
}

TEST_F(ExportTest, AnimatedShapeFlagFollowsEveryAnimationOfTheScene) {
  // Three Shapes; one animation beside them animates the third, another one
  // deeper in the scene the first. The flag is asked Shape by Shape, in any
  // order, and cleared without a node.
  CShape* shapes[3];
  for (CShape*& shape : shapes) {
    shape = new CShape;
    Ground()->AddChild(shape);
  }
  auto* near = new CTProc;
  near->AddAnimatedNode(shapes[2], true, 0);
  Ground()->AddChild(near);
  auto* inner = new CGroup;
  Ground()->AddChild(inner);
  auto* deep = new CTProc;
  deep->AddAnimatedNode(shapes[0], true, 0);
  inner->AddChild(deep);
  MemoryWriter w(false, true, &doc_);
  const struct {
    CNode__* node;
    int flag;
  } cases[] = {{shapes[1], 0}, {shapes[2], 1}, {nullptr, 0}, {shapes[0], 1}, {shapes[1], 0}, {inner, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(w->PrepareWalk62(c.node), c.flag);
    EXPECT_EQ(w->m_nAnimatedShape, c.flag);
  }
}

TEST_F(ExportTest, PathTexts) {
  CString text;
  doc_.GetTitleBase(text);
  EXPECT_EQ(text, "Untitled");
  doc_.SetPathName("/w/my.world.zvw", FALSE);
  doc_.GetTitleBase(text);
  EXPECT_EQ(text, "my");
  doc_.GetFolderOfPath(text, "/a/b\\c.x3d");
  EXPECT_EQ(text, "/a/b");
  doc_.GetFolderOfPath(text, "c.x3d");
  EXPECT_EQ(text, "/w");
}

}  // namespace
