// The upgrade passes over scenes of older world files, built in memory with
// the file version set as the reader sets it: which passes run for which
// versions, generic ROUTE nodes becoming ROUTE nodes in their place, and IS
// records moving to the embedded node they name.
#include <gtest/gtest.h>

#include "studio/document/vrml_doc.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"

namespace {

class WorldUpgradeTest : public ::testing::Test {
 protected:
  void SetUp() override { doc.BuildDefaultScene(); }
  CGroup* Ground() { return doc.GetGroundGroup(); }

  CGroup* Named(const char* name) {
    auto* group = new CGroup;
    group->m_strDefName = name;
    Ground()->AddChild(group);
    return group;
  }
  CGenericNode* GenericRoute(const char* from, const char* to) {
    auto* route = new CGenericNode("ROUTE");
    route->AppendField("SFString", "fromNode", from);
    route->AppendField("SFString", "fromField", "isActive");
    route->AppendField("SFString", "toNode", to);
    route->AppendField("SFString", "toField", "set_startTime");
    Ground()->AddChild(route);
    return route;
  }
  // The node at that place of the ground group's children.
  CNode__* At(int index) {
    POSITION pos = Ground()->m_Children.FindIndex(index);
    return pos ? static_cast<CNode__*>(Ground()->m_Children.GetAt(pos)) : nullptr;
  }

  CVrmlDoc doc;
};

TEST_F(WorldUpgradeTest, GenericRoutesOfOlderFilesBecomeRouteNodes) {
  struct Case {
    int version;
    bool converted;
  } cases[] = {{100, true}, {111, true}, {83, true}, {112, false}, {82, false}, {131, false}};
  for (const Case& c : cases) {
    doc.DeleteContents();
    doc.BuildDefaultScene();
    CGroup* door = Named("Door");
    CGroup* anim = Named("Anim");
    GenericRoute("Door", "Anim");
    GenericRoute("Door", "Nowhere");
    doc.m_nFileVersion = c.version;
    doc.UpgradeLoadedWorld(doc.m_pRootGroup);
    auto* route = dynamic_cast<CRoute*>(At(2));
    EXPECT_EQ(route != nullptr, c.converted) << c.version;
    if (!route) continue;
    EXPECT_EQ(route->m_pFromNode, door);
    EXPECT_EQ(route->m_pToNode, anim);
    EXPECT_EQ(std::string(route->m_strFromField), "isActive");
    EXPECT_EQ(std::string(route->m_strToField), "set_startTime");
    EXPECT_EQ(route->GetParent(), Ground());
    // A to-end naming no node stays empty.
    auto* dangling = dynamic_cast<CRoute*>(At(3));
    ASSERT_NE(dangling, nullptr) << c.version;
    EXPECT_EQ(dangling->m_pFromNode, door);
    EXPECT_EQ(dangling->m_pToNode, nullptr);
  }
}

TEST_F(WorldUpgradeTest, PendingIsRecordsMoveToTheirEmbeddedNode) {
  struct Case {
    int version;
    bool moved;
  } cases[] = {{108, true}, {105, true}, {110, true}, {104, false}, {111, false}};
  for (const Case& c : cases) {
    doc.DeleteContents();
    doc.BuildDefaultScene();
    auto* sound = new CSound;
    Ground()->AddChild(sound);
    // The Sound's own AudioClip is among its embedded nodes.
    CNode__* clip = &sound->m_AudioClipNode;
    CIsConnect* record = sound->AddIsConnection("url", "soundUrl");
    CIsConnect* own = sound->AddIsConnection("intensity", "loudness");
    doc.m_PendingIsTargets[record] = "AudioClip";
    doc.m_nFileVersion = c.version;
    doc.UpgradeLoadedWorld(doc.m_pRootGroup);
    const bool inClip = clip->m_pIsList && clip->m_pIsList->Find(record);
    EXPECT_EQ(inClip, c.moved) << c.version;
    EXPECT_EQ(sound->m_pIsList->Find(record) != nullptr, !c.moved) << c.version;
    EXPECT_NE(sound->m_pIsList->Find(own), nullptr) << c.version;
    EXPECT_TRUE(doc.m_PendingIsTargets.empty());
  }
}

}  // namespace
