// The leaf-node writers: repeated names, the Background's lists, the
// sensors' fields by type, Inline with IMPORT, metadata, lights and ROUTE
// nodes; every leaf class in one exported scene.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "export_fixture.h"
#include "tests/studio/import/import_test_support.h"
#include "xml_validation.h"

#include "studio/scene/appearance.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/geometry.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/sensors_animation.h"
#include "writer_fixture.h"

namespace {

bool HasText(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// One node written alone in a scope of its own.
std::string WriteAlone(CNode__* node, bool xml, bool x3d = true) {
  // A fresh writer and scope for each call means that no name is remembered from an earlier one.
  // The same node can therefore be written twice, say in XML and then in classic form, without the
  // second becoming a USE.
  MemoryWriter w(xml, x3d);
  w->PushDefScope();
  node->Write(&w.Get());
  w->PopDefScope();
  return w.Text();
}

TEST(LeafWriters, ASecondShapeOfTheNameIsAUseAndAnotherKindOfNodeIsNot) {
  // Two separate objects share one name: the USE is decided by the name and the kind of node, not
  // by the object being the same.
  CShape first, second;
  first.m_strDefName = second.m_strDefName = "S";
  CViewPoint viewpoint;
  viewpoint.m_strDefName = "S";
  MemoryWriter w(false);
  w->PushDefScope();
  first.Write(&w.Get());
  second.Write(&w.Get());
  viewpoint.Write(&w.Get());
  w->PopDefScope();
  // The Viewpoint of a name a Shape carries is written without the name, never
  // as a USE of the Shape (which would read back as a Shape).
  EXPECT_EQ(w.Text(), "DEF S Shape {\n}\nUSE S\nViewpoint {\n description \"S\"\n jump TRUE\n fieldOfView 0.785\n}\n");
}

TEST(LeafWriters, BackgroundIsWrittenOnceAndItsSkyListGivesAnglesAfterTheFirst) {
  CBackG background;
  background.m_strDefName = "B";
  background.m_SkyColors.AddTail(new CBackGData(RGB(255, 0, 0), 0.0));
  MemoryWriter w(false);
  w->PushDefScope();
  background.Write(&w.Get());
  // The repeat adds nothing at all, not even a USE line.
  background.Write(&w.Get());
  w->PopDefScope();
  // The first sky colour belongs to the zenith and has no angle of its own, so one colour gives an
  // empty skyAngle list. In general there is one angle fewer than colours.
  EXPECT_EQ(w.Text(), "DEF B Background {\n skyAngle [\n ]\n skyColor [\n  1 0 0\n ]\n}\n");
}

TEST(LeafWriters, SensorFieldsByType) {
  struct Case {
    int type, key;
    double size;
    const char* present;
    const char* absent;
  };
  // A proximity sensor of size 0 writes no size. With size 2 it does, but the carrier's turn is
  // left out, as the node has no rotation field. For the keyboard sensor the key index chooses the
  // field: 5 gives keyString 'D', 40 gives actionKeyIndex 3, and 0 gives no actionKeyIndex.
  const Case cases[] = {
      {2, 0, 0.0, "ProximitySensor", "size"},
      {2, 0, 2.0, "size='2 2 2'", "rotation"},
      {3, 5, 0, "<fieldValue\n  name='keyString'\n  value='D'", "actionKeyIndex"},
      {3, 40, 0, "<fieldValue\n  name='actionKeyIndex'\n  value='3'", "keyString"},
      {3, 0, 0, "name='KeyBoardSensor'", "actionKeyIndex"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.present);
    CGroup carrier;
    carrier.m_nSubtype = kGroupTransform;
    // A real turn on the carrier, so that the absence of rotation in the second case means
    // something.
    carrier.m_Rotation[3] = 0.5;
    auto* sensor = new CSensor;
    sensor->m_nSensorType = c.type;
    sensor->m_nKeyIndex = c.key;
    for (double& s : sensor->m_Size) s = c.size;
    carrier.AddChild(sensor);
    std::string text = WriteAlone(sensor, true);
    EXPECT_TRUE(HasText(text, c.present)) << text;
    EXPECT_FALSE(HasText(text, c.absent)) << text;
    // The center goes with the size: both are written or neither is.
    if (c.type == 2) EXPECT_EQ(HasText(text, "center"), c.size > 0) << text;
  }
  // The keyboard sensor has no classic form.
  CSensor keyboard;
  keyboard.m_nSensorType = 3;
  EXPECT_EQ(WriteAlone(&keyboard, false), "");
}

TEST(LeafWriters, PlaneSensorLimitedOnItsFirstAxisLeavesTheSecondUnclamped) {
  CSensor plane;
  plane.m_nSensorType = 4;
  plane.m_bFirstLimit = 1;
  plane.m_dFirstMin = -1;
  plane.m_dFirstMax = 2;
  plane.m_dSecondMin = 5;
  plane.m_dSecondMax = 7;
  std::string text = WriteAlone(&plane, false);
  // A maximum below the minimum means no clamping on that axis in X3D. The second axis has no
  // limit flag, so it gets 0 and -1 in place of the 5 and 7 set above.
  EXPECT_TRUE(HasText(text, "minPosition -1 0\n maxPosition 2 -1\n")) << text;
  // Write stores the unclamped value back in the node, so the sensor is not the same after an
  // export as before it.
  EXPECT_EQ(plane.m_dSecondMax, -1);
}

TEST(LeafWriters, InlineWithImportsAndWithoutUrl) {
  CInLine empty;
  // An Inline without an address is left out entirely.
  EXPECT_EQ(WriteAlone(&empty, true), "");
  CInLine raw;
  // An address that begins with #JN_ is copied out as a line of its own, with no Inline node
  // around it.
  raw.m_strUrl = "#JN_part";
  EXPECT_EQ(WriteAlone(&raw, false), "#JN_part\n");
  CInLine in;
  in.m_strDefName = "I";
  in.m_strUrl = "world.x3d";
  // The list is read in threes, with the imported name second and the AS name third. An empty
  // third entry leaves AS out, as for Door, and the trailing pair with Half is no full triple and
  // is ignored.
  for (const char* text : {"", "Door", "", "", "Lamp", "L1", "", "Half"}) in.m_Imports.AddTail(text);
  std::string xml = WriteAlone(&in, true);
  EXPECT_TRUE(HasText(xml, "<IMPORT inlineDEF='I' importedDEF='Door'/>\n<IMPORT inlineDEF='I' importedDEF='Lamp' AS='L1'/>"))
      << xml;
  EXPECT_FALSE(HasText(xml, "Half"));
  std::string classic = WriteAlone(&in, false);
  EXPECT_TRUE(HasText(classic, "IMPORT I.Door\nIMPORT I.Lamp AS L1\n")) << classic;
}

TEST(LeafWriters, MetadataOnlyInTheX3DNodeSet) {
  CMetadata set;
  set.m_nMetadataType = kMetadataSet;
  set.m_strName = "info";
  auto* member = new CMetadata;
  member->m_strStringValue = "a & b";
  member->SetParent(&set);
  set.m_Members.AddTail(member);
  CGroup owner;
  set.SetParent(&owner);
  owner.m_pMetadata = &set;
  // VRML97 has no metadata nodes, so with the X3D node set off nothing is written.
  EXPECT_EQ(WriteAlone(&set, false, false), "");
  // The leading word metadata is the field name in the owning group; the member inside the set is
  // written without one.
  EXPECT_EQ(WriteAlone(&set, false, true),
            "metadata MetadataSet {\n name \"info\"\n value [\n  MetadataString {\n   value \"a & b\"\n  }\n ]\n}\n");
  std::string xml = WriteAlone(&set, true);
  // The value is a list of strings, so it keeps its double quotes inside the attribute's single
  // quotes. The ampersand is escaped here but not in the classic text above.
  EXPECT_TRUE(HasText(xml, "value='\"a &amp; b\"'")) << xml;
  // The set lives on the stack, so it is detached before the group's destructor runs.
  owner.m_pMetadata = nullptr;
}

TEST(LeafWriters, LightsByType) {
  CLight unknown;
  unknown.m_nLightType = 7;
  MemoryWriter w(false);
  w->PushDefScope();
  unknown.Write(&w.Get());
  // A light of a type the writer does not know produces no text and is put on the list of
  // behaviour nodes instead.
  EXPECT_EQ(w->m_BehaviourNodes.GetCount(), 1);
  EXPECT_EQ(w.Text(), "");
  CGroup carrier;
  carrier.m_nSubtype = kGroupTransform;
  // A quarter turn about the x axis. It takes the light's default direction 0 0 -1 to the 0 1 0
  // expected below.
  double turn[4] = {1, 0, 0, 1.5707963267948966};
  for (int i = 0; i < 4; ++i) carrier.m_Rotation[i] = turn[i];
  auto* light = new CLight;
  carrier.AddChild(light);
  // This link makes the group the light's carrier, so the turn is worked into the light's own
  // direction.
  carrier.m_pLinkedNode = light;
  std::string text = WriteAlone(light, false);
  EXPECT_TRUE(HasText(text, "DirectionalLight {\n intensity 1.000\n ambientIntensity 0.000\n direction 0 1 0\n")) << text;
  carrier.m_pLinkedNode = nullptr;
}

// A light or sound read from a file sits under any Transform, or none, and
// keeps its own location and direction; the Transform above it is written
// as well and turns it itself.
TEST(LeafWriters, LightsAndSoundsNotCarriedKeepTheirOwnPlace) {
  // No linked node is set on this group, so it is an ordinary Transform above the light and not
  // its carrier.
  CGroup above;
  above.m_nSubtype = kGroupTransform;
  above.m_Rotation[0] = 1;
  above.m_Rotation[3] = 1.5707963267948966;
  struct Case {
    int type;
    const char* expected;
    const char* absent;
  };
  for (const Case& c : {Case{kLightDirectional, "direction 1 0 0\n", "location"},
                        Case{kLightSpot, "location 0 2 0\n direction 1 0 0\n", nullptr},
                        Case{kLightPoint, "location 0 2 0\n", "direction"}}) {
    auto* light = new CLight;
    light->m_nLightType = c.type;
    light->m_Direction[0] = 1;
    // The default direction is 0 0 -1, so z must be cleared to leave 1 0 0.
    light->m_Direction[2] = 0;
    // The quarter turn about x would carry 0 2 0 to 0 0 2, so the unchanged location in the
    // expected text shows that the Transform was not applied.
    light->m_Location[1] = 2;
    above.AddChild(light);
    std::string text = WriteAlone(light, false);
    EXPECT_TRUE(HasText(text, c.expected)) << text;
    if (c.absent) EXPECT_FALSE(HasText(text, c.absent)) << text;
    // The light is taken out of the list before it is deleted, so the group keeps no pointer to it
    // for the next case or its own destructor.
    above.m_Children.RemoveAll();
    delete light;
  }
  CLight standard;  // at the defaults nothing extra is written
  standard.m_nLightType = kLightPoint;
  EXPECT_FALSE(HasText(WriteAlone(&standard, false), "location"));
  // This one has no parent at all. The changed location is written, while the direction, still at
  // its default, is not.
  CSound sound;
  sound.m_Location[0] = 3;
  std::string text = WriteAlone(&sound, false);
  EXPECT_TRUE(HasText(text, "location 3 0 0\n")) << text;
  EXPECT_FALSE(HasText(text, "direction")) << text;
}

TEST(LeafWriters, RouteOnlyInItsPassAndBetweenWrittenNodes) {
  CGroup a, b;
  a.m_strDefName = "A";
  b.m_strDefName = "B";
  CRoute route;
  route.m_pFromNode = &a;
  route.m_pToNode = &b;
  route.m_strFromField = "touchTime";
  route.m_strToField = "startTime";
  MemoryWriter w(true);
  w->PushDefScope();
  // The writer is not in the pass for routes yet, so this call leaves no text and no warning.
  route.Write(&w.Get());
  w->m_nProtoPass = 2;
  route.Write(&w.Get());  // B was not written: a warning
  // Neither end has been written at this point, yet the route is counted as one warning.
  EXPECT_EQ(w->m_nWarningCount, 1);
  // Beginning a node with its name and object is enough to record it as written, so the route can
  // now refer to it.
  w->WriteNodeBegin("Group", "A", &a);
  w->WriteNodeEnd();
  w->WriteNodeBegin("Group", "B", &b);
  w->WriteNodeEnd();
  CRoute again(&route, nullptr, 0);
  again.m_pFromNode = &a;
  again.m_pToNode = &b;
  again.Write(&w.Get());
  again.Write(&w.Get());  // once per pass
  w->PopDefScope();
  std::string text = w.Text();
  EXPECT_TRUE(HasText(text, "<ROUTE fromNode='A' fromField='touchTime' toNode='B' toField='startTime'/>\n")) << text;
  // The first and last match are the same, so one ROUTE line came out of the four calls.
  EXPECT_EQ(text.find("<ROUTE"), text.rfind("<ROUTE"));
}

}  // namespace

namespace {

// Every leaf class in one scene, with texts that need escaping: the X3D XML
// export is valid against the bundled DTD, and both classic exports read
// back through the studio's classic reader.

TEST_F(ExportTest, EveryLeafClassWritesValidXmlAndReadableClassic) {
  // Holds what the encodings must escape: an ampersand, both kinds of quote and angle brackets,
  // plus a two-byte UTF-8 letter.
  const char* odd = "a&b 'c' \"d\" <e> \xc3\xa9";
  // The DEF name goes on the node itself. The identity carrier that links it into the scene gets
  // no name and no offset.
  auto place = [this](CNode__* node, const char* def) {
    node->m_strDefName = def;
    const double identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    new CGroup(identity, Ground(), node);
  };
  // Static because both appearances share it and the scene still refers to it when the test body
  // ends.
  static CMaterial material;
  material.m_strDefName = "Mat";
  auto* appearance = new CAppearance(&material);
  auto* shape = new CShape(new CBox, appearance);
  // A new appearance already has a texture and a texture transform at the head of its lists, which
  // the casts here rely on.
  auto* texture = static_cast<CImageTexture*>(appearance->m_Textures.GetHead());
  texture->m_strUrls[0] = std::string("maps/").append(odd).append(".png").c_str();
  static_cast<CTextureTransform*>(appearance->m_TextureTransforms.GetHead())->m_dRotation = 0.5;
  place(shape, "Shape1");
  auto* movieAppearance = new CAppearance(&material);
  auto* movieShape = new CShape(new CBox, movieAppearance);
  auto* movie = static_cast<CImageTexture*>(movieAppearance->m_Textures.GetHead());
  movie->m_strUrls[0] = "clip.mpg";
  // The flag is added to those already set, and it turns the image texture into a movie.
  movie->m_nTextureFlags |= kTextureMovie;
  movie->MovieSound().m_bMovieSound = 1;
  place(movieShape, "Screen");
  auto* background = new CBackG;
  background->m_SkyColors.AddTail(new CBackGData(RGB(10, 20, 30), 0));
  background->m_SkyColors.AddTail(new CBackGData(RGB(40, 50, 60), 1.2));
  background->m_strFaceUrls[4] = "sky.jpg";
  place(background, "Sky");
  // Runs through the sensor types 0 to 6, all with a first limit and the odd description,
  // including the keyboard sensor (3), which appears in the XML export alone.
  for (int type = 0; type < 7; ++type) {
    auto* sensor = new CSensor;
    sensor->m_nSensorType = type;
    sensor->m_strDescription = odd;
    sensor->m_bFirstLimit = 1;
    CString name;
    name.Format("Sensor%d", type);
    place(sensor, name);
  }
  auto* viewpoint = new CViewPoint;
  viewpoint->m_strDescription = odd;
  place(viewpoint, "View");
  auto* inlined = new CInLine;
  inlined->m_strUrl = "part.x3d";
  // One full triple: Door is imported under the name D2.
  for (const char* text : {"", "Door", "D2"}) inlined->m_Imports.AddTail(text);
  place(inlined, "Part");
  auto* fog = new CFog;
  place(fog, "Mist");
  auto* navigation = new CNavInfo;
  navigation->m_strTransitionType = "LINEAR";
  place(navigation, "Nav");
  for (int type = 0; type < 3; ++type) {
    auto* light = new CLight;
    light->m_nLightType = type;
    CString name;
    name.Format("Light%d", type);
    place(light, name);
  }
  auto* sound = new CSound;
  // The backslash is the escape character in classic strings, so a Windows path tests the quoting
  // as well.
  sound->m_strUrl = "C:\\sounds\\ding.wav";
  auto* metadata = new CMetadata;
  metadata->m_strName = odd;
  metadata->m_strStringValue = odd;
  sound->SetMetadata(metadata);
  place(sound, "Ding");

  Export(0x20 | 0x80 | 0x02, "all.x3d");
  EXPECT_EQ(ValidationProblem(Path("all.x3d")), "");
  for (const char* name : {"all.x3dv", "all.wrl"}) {
    SCOPED_TRACE(name);
    // 0x10 stands for the classic encoding where the XML export had 0x20, and 0x40 takes the
    // VRML97 node set in place of 0x80 for X3D.
    Export(std::string(name) == "all.wrl" ? (0x10 | 0x40 | 0x02) : (0x10 | 0x80 | 0x02), name);
    std::string text = Read(Path(name));
    ASSERT_FALSE(text.empty());
    // A new document for each file, so names read from the first cannot clash with those of the
    // second.
    CVrmlDoc again;
    again.OnNewDocument();
    ImportRun run = ImportText(again, text, name);
    // On failure this shows the reader's first message, or the whole exported text if it gave
    // none.
    EXPECT_TRUE(run.group) << (run.messages.empty() ? text : run.messages.front());
    // The group that was read belongs to the test and is deleted while its document still exists.
    delete run.group;
  }
}

}  // namespace
