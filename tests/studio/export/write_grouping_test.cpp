// The grouping writer: which groups are written, their fields per subtype,
// the hide switch, extension nodes and the CAD checks.
#include "export_fixture.h"
#include "studio/scene/hanim.h"
#include "studio/scene/leaf_nodes.h"
#include "xml_validation.h"

namespace {

// An identity matrix of nine numbers followed by a zero offset. A carrier built from it neither
// turns nor moves its node, which is why the Viewpoint below is expected at position 0 0 0 with
// orientation 0 0 1 0.
const double kGroupingIdentity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};

// The group is returned after it has been hung under the parent, so a test can go on to set fields
// that matter to its subtype. An empty def gives a group that is written without DEF, as the LOD
// levels show.
CGroup* AddGroup(CGroup* parent, int subtype, const char* def) {
  auto* group = new CGroup;
  group->m_nSubtype = subtype;
  group->m_strDefName = def;
  parent->AddChild(group);
  return group;
}

// Both texts are compared whole, so a stray node would fail the test. Leaving out a plain group
// must not lose its content: the Switch inside it moves up to the top level.
TEST_F(ExportTest, PlainGroupsAndViewpointCarriersAreLeftOut) {
  CGroup* plain = AddGroup(Ground(), kGroupPlain, "Plain");
  AddGroup(plain, kGroupSwitch, "S");
  new CGroup(kGroupingIdentity, Ground(), new CViewPoint);
  // The viewpoint's carrier is not written: the Viewpoint takes its place.
  const std::string viewpoint = "Viewpoint {\n jump TRUE\n fieldOfView 0.785\n position 0 0 0\n orientation 0 0 1 0\n}\n";
  // VRML97 calls a Switch's child list choice where X3D calls it children. The list brackets are
  // written even when the group has no children.
  EXPECT_EQ(Export(kVrml97Body), "#VRML V2.0 utf8\nDEF S Switch {\n whichChoice 0\n choice [\n ]\n}\n" + viewpoint);
  EXPECT_EQ(Export(kClassicBody, "out.x3dv"),
            "#X3D V3.0 utf8\nPROFILE Immersive\nDEF S Switch {\n whichChoice 0\n children [\n ]\n}\n" + viewpoint);
  // Leaving these groups out is normal, so it must not raise a warning.
  EXPECT_TRUE(messages_.empty());
}

TEST_F(ExportTest, TransformFieldsAreLeftOutAtTheirDefaults) {
  struct Case {
    double scale[3];
    const char* text;
  };
  // A scale counts as the default within a small tolerance: 1.0000001 on the last axis writes
  // nothing, while 1.001 writes all three values. The odd value sits on the third axis, so a test
  // of the first axis alone would not do.
  for (const Case& c : {Case{{1, 1, 1.0000001}, ""}, Case{{1, 1, 1.001}, "scale 1 1 1.001\n"}}) {
    CGroup t;
    t.m_nSubtype = kGroupTransform;
    for (int i = 0; i < 3; ++i) t.m_Scale[i] = c.scale[i];
    MemoryWriter w(false, true, &doc_);
    t.WriteTransformFields(&w.Get());
    EXPECT_EQ(w.Text(), c.text);
  }
  CGroup t;
  double translation[3] = {1, 0, -0.5}, rotation[4] = {0, 1, 0, 1.5}, center[3] = {0, 2, 0};
  for (int i = 0; i < 3; ++i) t.m_Translation[i] = translation[i], t.m_Center[i] = center[i];
  for (int i = 0; i < 4; ++i) t.m_Rotation[i] = rotation[i];
  // The first argument picks XML, so the same fields now come out as attributes. The scale was not
  // touched and therefore does not appear between rotation and center.
  MemoryWriter w(true, true, &doc_);
  t.WriteTransformFields(&w.Get());
  EXPECT_EQ(w.Text(), "translation='1 0 -.5'\nrotation='0 1 0 1.5'\ncenter='0 2 0'\n");
}

TEST_F(ExportTest, LodWritesOneRangeBetweenEachTwoLevels) {
  CGroup lod;
  lod.m_nSubtype = kGroupLOD;
  // A level carries the distance that separates it from the level before it. The first level has
  // none before it, so its 1.0 is dropped, and 10 and 25.5 are the two ranges for three levels.
  for (double range : {1.0, 10.0, 25.5}) AddGroup(&lod, kGroupLODLevel, "")->m_dRange = range;
  MemoryWriter w(false, false, &doc_);
  // Write is called directly here, without Export, so the test opens the scope for DEF names
  // itself.
  w->PushDefScope();
  lod.Write(&w.Get());
  const std::string level = "  Group {\n   children [\n   ]\n  }\n";
  EXPECT_EQ(w.Text(), "LOD {\n range [\n  10\n  25.5\n ]\n level [\n" + level + level + level + " ]\n}\n");
}

TEST_F(ExportTest, LayeringNodesWithoutExtensionsAreSkippedWithAWarning) {
  CGroup* layer = AddGroup(Ground(), kGroupLayer2D, "L1");
  AddGroup(layer, kGroupSwitch, "Inner");
  bool ok = false;
  // The 0x100 bit withholds the extensions: the export further down differs in that bit and does
  // write the layer.
  std::string text = Export(kClassicBody | 0x100, "out.x3dv", &ok);
  // A skipped node is a warning and leaves the export successful, unlike the CADFace error in the
  // next test.
  EXPECT_TRUE(ok);
  // Skipping takes the whole branch: the Switch under the layer is an ordinary node, yet it must
  // not turn up at the outer level as a plain group's child would.
  EXPECT_EQ(text.find("Inner"), std::string::npos);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].find(" is a Zorv Extension.\r\nPlease check Zorv Extension in your Export Options\r\nSkipping Node\r\n\r\n"),
            std::string::npos);
  EXPECT_NE(messages_[0].find("Number of Warnings: 1\r\nNumber of Errors: 0"), std::string::npos);
  // With extensions the layer and its layout are written.
  messages_.clear();
  text = Export(kClassicBody, "out2.x3dv");
  EXPECT_NE(text.find("DEF L1 Layer2D {\n type \"FOREGROUND\""), std::string::npos) << text;
  // No layout was set on the group, so this node comes from the writer itself.
  EXPECT_NE(text.find("layout Layout {"), std::string::npos) << text;
}

TEST_F(ExportTest, CadFaceWithTwoChildrenCountsOneErrorAndIsWritten) {
  CGroup* face = AddGroup(Ground(), kGroupCADFace, "F");
  face->Extra().m_strCADName = "face";
  AddGroup(face, kGroupSwitch, "A");
  AddGroup(face, kGroupSwitch, "B");
  // Starts as true so that the false expected below must have been set by Export.
  bool ok = true;
  std::string text = Export(kClassicBody, "out.x3dv", &ok);
  // An error makes the export report failure, but the face and its children are still written to
  // the file.
  EXPECT_FALSE(ok);
  EXPECT_NE(text.find("DEF F CADFace {\n name \"face\"\n DEF A Switch"), std::string::npos) << text;
  ASSERT_EQ(messages_.size(), 1u);
  // Position 0 means that the message opens with this error; the counts follow later in the same
  // message.
  EXPECT_EQ(messages_[0].find("Error: CADFace Nodes must have only one child!: F, face\r\n\r\n"), 0u) << messages_[0];
  EXPECT_NE(messages_[0].find("Number of Errors: 2"), std::string::npos);  // the children are no Shape either
}

TEST_F(ExportTest, HiddenGroupIsWrappedInASwitch) {
  CGroup* inner = AddGroup(Ground(), kGroupSwitch, "Door");
  auto* carrier = new CGroup(kGroupingIdentity, Ground(), nullptr);
  // The group has to leave Ground's list before the carrier takes it. Otherwise it would hang in
  // two places and be reached twice during the export.
  Ground()->m_Children.RemoveAt(Ground()->m_Children.Find(inner));
  // The link makes this group the carrier of the Switch, the state that the constructor sets up
  // when it is given a node instead of null.
  carrier->m_pLinkedNode = inner;
  carrier->AddChild(inner);
  inner->m_nHideOnExport = 1;
  std::string text = Export(kClassicBody, "out.x3dv");
  // A whichChoice of -1 selects no child, so the hidden group stays in the file but is not shown.
  // The wrapper's name is hide_switch_ plus the DEF name of the group it hides.
  EXPECT_NE(text.find("DEF hide_switch_Door Switch {\n whichChoice -1\n children [\n"), std::string::npos) << text;
  EXPECT_NE(text.find("DEF Door Switch"), std::string::npos) << text;
}

TEST_F(ExportTest, GroupFieldsBySubtype) {
  CGroup* anchor = AddGroup(Ground(), kGroupAnchor, "A");
  // Line breaks separate the addresses: two lines become a list of two strings.
  anchor->m_strUrl = "a.wrl\nb.wrl";
  anchor->m_strDescription = "go";
  anchor->Extra().m_strParameter = "target=frame";
  CGroup* billboard = AddGroup(Ground(), kGroupBillboard, "B");
  billboard->Extra().m_AxisOfRotation[1] = 1;
  // Nothing is set on this group, and a new group counts as a Collision that is off.
  AddGroup(Ground(), kGroupCollision, "C");
  std::string text = Export(kClassicBody, "out.x3dv");
  EXPECT_NE(text.find("DEF A Anchor {\n url [\"a.wrl\"\n \"b.wrl\"]\n description \"go\"\n parameter \"target=frame\"\n"
                      " children [\n ]\n}\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("DEF B Billboard {\n axisOfRotation 0 1 0\n"), std::string::npos) << text;
  // A Collision that is off says so, by its X3D name in both X3D encodings.
  EXPECT_NE(text.find("DEF C Collision {\n enabled FALSE\n"), std::string::npos) << text;
  // VRML97 knows the same switch as collide, so the field name follows the node set and not the
  // encoding.
  EXPECT_NE(Export(kVrml97Body, "out2.wrl").find("DEF C Collision {\n collide FALSE\n"), std::string::npos);
  // The Anchor's parameter is a list of strings in XML too.
  EXPECT_NE(Export(0x20 | 0x80 | 0x01 | 0x02, "out3.x3d").find(" parameter='\"target=frame\"'"), std::string::npos);
}

TEST_F(ExportTest, AGroupReachedTwiceIsWrittenAsUse) {
  CGroup* shared = AddGroup(Ground(), kGroupSwitch, "Twice");
  MemoryWriter w(false, true, &doc_);
  // Both writes must fall into one scope, since that is where the first one leaves the name that
  // turns the second into USE.
  w->PushDefScope();
  shared->Write(&w.Get());
  shared->Write(&w.Get());
  EXPECT_EQ(w.Text(), "DEF Twice Switch {\n whichChoice 0\n children [\n ]\n}\nUSE Twice\n");
}

// The H-Anim fields of each class: only what differs from H-Anim's defaults,
// names the XML document type can hold, in both encodings.
TEST_F(ExportTest, HAnimNodesWriteTheirOwnFields) {
  auto* humanoid = new CHAnimHumanoid(kGroupingIdentity, Ground(), nullptr);
  humanoid->m_strDefName = "Hero";
  humanoid->m_strHAnimName = "hero";
  humanoid->m_strVersion = "2.0";
  // The entries are separated by CR LF and are written as a list of two strings, with neither
  // character left in them.
  humanoid->m_strInfo = "authorName=A\r\ngender=none";
  auto* hip = new CHAnimJoint(kGroupingIdentity, humanoid, nullptr);
  hip->m_strDefName = "Hip";
  hip->m_strHAnimName = "l_hip";
  hip->m_LLimit[0] = -3;  // one axis inside the full turn: all three are written
  // Changes the angle alone; the axis stays at its default 0 0 1, which gives 0 0 1 .5 in the
  // text.
  hip->m_LimitOrientation[3] = 0.5;
  auto* plain = new CHAnimJoint(kGroupingIdentity, humanoid, nullptr);
  plain->m_strDefName = "Plain";
  auto* thigh = new CHAnimSegment;
  thigh->m_strDefName = "Thigh";
  thigh->m_strHAnimName = "l_thigh";
  thigh->m_dMass = 2;
  thigh->m_CenterOfMass[1] = 1;
  hip->AddChild(thigh);
  auto* site = new CHAnimSite;
  site->m_strDefName = "Tip";
  // The space cannot stand in an XML name token, so the name is written as tip_site, in the
  // classic encoding too.
  site->m_strHAnimName = "tip site";
  thigh->AddChild(site);

  std::string text = Export(kClassicBody, "out.x3dv");
  for (const char* line : {"name \"hero\"\n version \"2.0\"\n info [\"authorName=A\"\n \"gender=none\"]\n",
                           "name \"l_hip\"\n   limitOrientation 0 0 1 .5\n   llimit [-3 -6.28319 -6.28319]\n",
                           "name \"l_thigh\"\n     centerOfMass 0 1 0\n     mass 2\n", "name \"tip_site\"\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  // The upper limits were left at a full turn, so ulimit stays out although llimit is written: the
  // two are judged separately.
  for (const char* absent : {"ulimit", "stiffness", "momentsOfInertia"})
    EXPECT_EQ(text.find(absent), std::string::npos) << absent << "\n" << text;
  // The joint at H-Anim's defaults writes no H-Anim field.
  EXPECT_NE(text.find("DEF Plain HAnimJoint {\n   children [\n"), std::string::npos) << text;

  // 0xA2 is 0x20 | 0x80 | 0x02, the X3D node set in the XML encoding.
  text = Export(0xA2, "out.x3d");
  EXPECT_NE(text.find(" name='l_hip'"), std::string::npos) << text;
  EXPECT_NE(text.find(" llimit='-3 -6.28319 -6.28319'"), std::string::npos) << text;
  EXPECT_NE(text.find(" name='tip_site'"), std::string::npos) << text;
  EXPECT_EQ(xml_validation::ValidationProblem(Path("out.x3d")), "") << text;
  humanoid->m_strVersion = "1.1";  // not a version the XML document type lists
  text = Export(0xA2, "out.x3d");
  // An unlisted version is dropped rather than written, which keeps the document valid.
  EXPECT_EQ(text.find("version='1.1'"), std::string::npos) << text;
  EXPECT_EQ(xml_validation::ValidationProblem(Path("out.x3d")), "") << text;
}

// A joint's skin binding: the vertices whose influences name its place in
// the joint list, with their weights; a joint that moves none writes none.
TEST_F(ExportTest, AJointWritesTheSkinVerticesItMoves) {
  CHAnimHumanoid humanoid;
  CHAnimJoint first, second, idle;
  // Three vertices: 0 moved by joint 0; 1 by joints 0 and 1; 2 by joint 1.
  humanoid.skinVertexCount = 3;
  // The sum of the counts per vertex: 1 + 2 + 1.
  humanoid.influenceCount = 4;
  humanoid.influenceCounts = new std::int32_t[3]{1, 2, 1};
  // One flat list in vertex order, cut up by the counts: {0} for vertex 0, {0, 1} for vertex 1 and
  // {1} for vertex 2. The weights run parallel to it, so vertex 1 is moved by 0.25 and 0.75.
  humanoid.influenceJoints = new std::int32_t[4]{0, 0, 1, 1};
  humanoid.influenceWeights = new double[4]{1, 0.25, 0.75, 1};
  // Three numbers per influence, hence 12 for 4 influences.
  humanoid.influenceOffsets = new double[12]{};
  // The position in this list is the number that influenceJoints refers to, so the order of the
  // three calls matters: first is 0, second is 1 and idle is 2.
  CObList joints;
  joints.AddTail(&first);
  joints.AddTail(&second);
  joints.AddTail(&idle);
  auto binding = [&](CHAnimJoint& joint) {
    MemoryWriter w(false, true, &doc_);
    w->m_strScalarFormat = "%4.3f";
    w->m_pSkinnedHumanoid = &humanoid;
    w->m_pJointList = &joints;
    joint.WriteHAnimFields(&w.Get(), false);
    return w.Text();
  };
  // Joint 1 has the third and fourth influences, which belong to vertices 1 and 2 with weights
  // 0.75 and 1. Indices and weights must stay in step.
  EXPECT_EQ(binding(second), "skinCoordIndex [\n  1 2 \n]\nskinCoordWeight [\n  .75 1\n]\n");
  EXPECT_EQ(binding(first), "skinCoordIndex [\n  0 1 \n]\nskinCoordWeight [\n  1 .25\n]\n");
  EXPECT_EQ(binding(idle), "");
  // Without a humanoid and a joint list on the writer there is nothing to look the joint up in, so
  // no binding is written.
  MemoryWriter unskinned(false, true, &doc_);
  second.WriteHAnimFields(&unskinned.Get(), false);
  EXPECT_EQ(unskinned.Text(), "");
}

}  // namespace
