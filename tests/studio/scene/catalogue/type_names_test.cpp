// Node type names and scene-tree images of the grouping, H-Anim, generic,
// sensor and animation nodes.
#include "catalogue_support.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/hanim.h"
#include "studio/scene/sensors_animation.h"

namespace {

// Subtypes 4, 17 and -1 give the same name and images as subtype 0, so the table pins the fallback
// as well as the named kinds. Subtype 7 has no row here.
TEST_F(CatalogueTest, GroupsAreNamedAndPicturedBySubtype) {
  struct Case {
    int subtype;
    const char* name;
    int selected, unselected;
  } cases[] = {{0, "Group", 33, 14},         {1, "Anchor", 49, 48},       {2, "Billboard", 47, 46},
               {3, "Transform", 33, 14},     {4, "Group", 33, 14},        {5, "LOD", 45, 44},
               {6, "Switch", 43, 42},        {8, "Collision", 33, 14},    {9, "Layer2D", 123, 123},
               {10, "Layer3D", 122, 122},    {11, "LayoutGroup", 124, 124}, {12, "ScreenGroup", 33, 14},
               {13, "CADAssembly", 33, 14},  {14, "CADFace", 33, 14},     {15, "CADLayer", 33, 14},
               {16, "CADPart", 33, 14},      {17, "Group", 33, 14},       {-1, "Group", 33, 14}};
  for (const Case& c : cases) {
    // A new group per row has no parent, which matters because a parent can change the result: a
    // group under a joint takes the joint's name and images.
    CGroup group;
    group.m_nSubtype = c.subtype;
    EXPECT_EQ(Name(&group), c.name) << c.subtype;
    EXPECT_EQ(Name(&group, 1), c.name) << c.subtype;
    EXPECT_EQ(group.GetTreeImage(1), c.selected) << c.subtype;
    EXPECT_EQ(group.GetTreeImage(0), c.unselected) << c.subtype;
  }
}

TEST_F(CatalogueTest, LodItemsShowTheirPlaceAndAreWrittenAsGroups) {
  auto* lod = InCarrier(new CGroup);
  lod->m_nSubtype = kGroupLOD;
  CGroup* items[3];
  // Creation order sets the numbers checked below: the item made first reads 0, the third reads 2.
  for (auto*& item : items) {
    item = InCarrier(new CGroup, lod);
    item->m_nSubtype = kGroupLODLevel;
  }
  EXPECT_EQ(Name(items[0]), "LOD Item# 0");
  EXPECT_EQ(Name(items[2]), "LOD Item# 2");
  // With 1 as second argument the name is the written one, so the place number shown in the tree
  // must not leak into it.
  EXPECT_EQ(Name(items[2], 1), "Group");
  // Without a parent there is no place to count, so the label drops the number instead of showing
  // a wrong one.
  CGroup loose;
  loose.m_nSubtype = kGroupLODLevel;
  EXPECT_EQ(Name(&loose), "LOD Item");
}

TEST_F(CatalogueTest, HAnimNodesAndGroupsInsideThemFollowTheHAnimClass) {
  auto* humanoid = new CHAnimHumanoid;
  root.AddChild(humanoid);
  auto* joint = new CHAnimJoint;
  humanoid->AddChild(joint);
  auto* segment = InCarrier(new CHAnimSegment, joint);
  auto* site = InCarrier(new CHAnimSite, joint);
  EXPECT_EQ(Name(humanoid), "HAnimHumanoid");
  EXPECT_EQ(Name(joint), "HAnimJoint");
  EXPECT_EQ(Name(segment), "HAnimSegment");
  EXPECT_EQ(Name(site), "HAnimSite");
  EXPECT_EQ(Name(segment->m_pParent), "HAnimSegment");  // the carrier of a segment
  EXPECT_EQ(humanoid->GetTreeImage(1), 80);
  EXPECT_EQ(humanoid->GetTreeImage(0), 79);
  EXPECT_EQ(joint->GetTreeImage(1), 82);
  EXPECT_EQ(segment->GetTreeImage(0), 83);
  // A site has one image for both states, unlike the joint with 82 selected and 81 unselected.
  EXPECT_EQ(site->GetTreeImage(0), 86);
  EXPECT_EQ(site->GetTreeImage(1), 86);
  // A plain group carried by a joint shows as the joint.
  auto* group = new CGroup;
  // The joint as parent decides the outcome: the same group on its own would be "Group" with
  // images 33 and 14.
  joint->AddChild(group);
  EXPECT_EQ(Name(group), "HAnimJoint");
  EXPECT_EQ(group->GetTreeImage(1), 82);
  EXPECT_EQ(group->GetTreeImage(0), 81);
}

// Type 7 falls back to the TouchSensor row. The images cannot be computed from the type: types 4,
// 5 and 6 have 91, 93 and 92 when selected, and there the unselected image is three higher, not
// one lower as for types 1 to 3.
TEST_F(CatalogueTest, SensorsAreNamedAndPicturedByType) {
  struct Case {
    int type;
    const char* name;
    int selected, unselected;
  } cases[] = {{0, "TouchSensor", 40, 21},    {1, "VisibilitySensor", 55, 54}, {2, "ProximitySensor", 57, 56},
               {3, "KeyboardSensor", 88, 87}, {4, "PlaneSensor", 91, 94},      {5, "CylinderSensor", 93, 96},
               {6, "SphereSensor", 92, 95},   {7, "TouchSensor", 40, 21}};
  for (const Case& c : cases) {
    CSensor sensor;
    sensor.m_nSensorType = c.type;
    EXPECT_EQ(Name(&sensor, 1), c.name) << c.type;
    EXPECT_EQ(sensor.GetTreeImage(1), c.selected) << c.type;
    EXPECT_EQ(sensor.GetTreeImage(0), c.unselected) << c.type;
  }
}

// A generic node is named by its own type string, and the image is looked up from that string.
// "Group" and "Transform" therefore get 33 and 14, the pair that a plain CGroup shows.
TEST_F(CatalogueTest, GenericNodesRoutesReferencesAndAnimations) {
  struct Case {
    const char* type;
    int selected, unselected;
  } cases[] = {{"ProtoDeclare", 111, 110}, {"ExternProtoDeclare", 111, 110}, {"ProtoBody", 113, 112},
               {"ProtoInterface", 115, 114}, {"ProtoInstance", 117, 116},   {"field", 119, 118},
               {"Script", 121, 120},        {"Group", 33, 14},              {"Transform", 33, 14},
               {"BooleanFilter", 98, 97}};
  for (const Case& c : cases) {
    CGenericNode generic(c.type);
    EXPECT_EQ(Name(&generic), c.type);
    EXPECT_EQ(generic.GetTreeImage(1), c.selected) << c.type;
    EXPECT_EQ(generic.GetTreeImage(0), c.unselected) << c.type;
  }
  // All three are Scripts, which would show 121 or 120. A use target or the flag value 4 takes
  // precedence over the type and gives 35 and 16.
  CGenericNode used("Script"), flagged("Script"), target("Script");
  used.SetUseTarget(&target);
  flagged.m_nGenericFlags = 4;
  EXPECT_EQ(used.GetTreeImage(1), 35);
  EXPECT_EQ(flagged.GetTreeImage(0), 16);

  CRoute route;
  CRef ref;
  CTProc animation;
  EXPECT_EQ(Name(&route), "ROUTE");
  EXPECT_EQ(Name(&ref, 1), "Reference");
  EXPECT_EQ(Name(&animation), "TimeSensor");
  EXPECT_EQ(route.GetTreeImage(1), 109);
  EXPECT_EQ(ref.GetTreeImage(0), 16);
  EXPECT_EQ(animation.GetTreeImage(1), 41);
  EXPECT_EQ(animation.GetTreeImage(0), 22);
}

}  // namespace

namespace {

// Names follow the string table, so they can be translated; without an entry
// the English name stands in.
TEST_F(CatalogueTest, NamesComeFromTheStringTableWithEnglishAsFallback) {
  CSensor sensor;
  sensor.m_nSensorType = 4;
  CGroup lod;
  lod.m_nSubtype = kGroupLOD;
  AfxStringLookup previous = AfxSetStringLookup([](UINT id, CString& text) {
    // One id is answered and the rest are refused, so the sensor takes the translated path and the
    // LOD group the fallback path in the same run.
    if (id != 61479) return FALSE;
    text = "Ebenensensor";
    return TRUE;
  });
  EXPECT_EQ(Name(&sensor), "Ebenensensor");
  EXPECT_EQ(Name(&lod), "LOD");
  // The lookup is shared state, so the old one must go back before other tests run. The checks
  // above use EXPECT, which carries on after a failure; an ASSERT there could return early and
  // skip this. The last check also shows that the name is looked up per call, since the same
  // sensor changes back to English.
  AfxSetStringLookup(previous);
  EXPECT_EQ(Name(&sensor), "PlaneSensor");
}

}  // namespace
