// The classic readers of Background, Fog, NavigationInfo, Sound with its
// AudioClip, Inline, the lights, the sensors and the TimeSensor body of an
// animation: the values that come in, the keyword boundaries, and the
// messages of the fields they refuse.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "studio/import/vrml_parse.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/sensors_animation.h"
#include "tests/studio/import/import_test_support.h"

namespace environment_test {

std::string EnvFirstMessage(const ImportRun& run) { return run.messages.empty() ? "" : run.messages[0]; }

// The imported top-level node, seen through the carrier the import may have
// given it.
CNode__* EnvTop(const ImportRun& run, int index) {
  POSITION pos = run.group ? run.group->m_Children.FindIndex(index) : nullptr;
  auto* node = pos ? static_cast<CNode__*>(run.group->m_Children.GetAt(pos)) : nullptr;
  if (node && node->m_nNodeKind == kNodeGroup && node->AsGroup()->m_pLinkedNode) return node->AsGroup()->m_pLinkedNode;
  return node;
}

CGroup* EnvCarrier(const ImportRun& run, int index) {
  POSITION pos = run.group ? run.group->m_Children.FindIndex(index) : nullptr;
  auto* node = pos ? static_cast<CNode__*>(run.group->m_Children.GetAt(pos)) : nullptr;
  return node && node->m_nNodeKind == kNodeGroup ? node->AsGroup() : nullptr;
}

std::vector<std::pair<COLORREF, double>> EnvEntries(CObList& list) {
  std::vector<std::pair<COLORREF, double>> entries;
  for (POSITION pos = list.GetHeadPosition(); pos;) {
    auto* entry = static_cast<CBackGData*>(list.GetNext(pos));
    entries.emplace_back(entry->m_nColor, entry->m_dAngle);
  }
  return entries;
}

// Reads one body (the cursor after its '{') into the node directly.
std::string EnvReadBody(CNode__* node, const std::string& body, const char* rest = " next") {
  // Something follows the body, as the rest of a file does.
  std::string text = body + rest;
  CVrmlParse reader;
  reader.m_pText = reader.m_pCursor = text.data();
  reader.m_nTextLength = static_cast<int>(text.size());
  try {
    node->ReadVrml(&reader);
  } catch (CImportError& e) {
    return e.m_strMessage.GetString();
  }
  return "";
}

}  // namespace environment_test

using namespace environment_test;

TEST(ClassicEnvironment, BackgroundColourListsNeedOneAngleLessThanColours) {
  CVrmlDoc document;
  ImportRun run = ImportText(document,
                             "#VRML V2.0 utf8\n"
                             "Background { skyColor [ 0 0 1, 1 0 0 ] skyAngle [ 1.2 ] groundColor [ 0 1 0 ] }\n"
                             "Background { skyColor [ 0 0 1, 1 0 0 ] }\n"
                             "Background { skyColor 0 1 0 DEF Ignored frontUrl \"f.png\" bottomUrl [ \"b.png\" ] }\n");
  ASSERT_NE(run.group, nullptr) << EnvFirstMessage(run);
  auto* first = static_cast<CBackG*>(EnvTop(run, 0));
  ASSERT_EQ(first->m_nNodeKind, kNodeBackground);
  using Entry = std::pair<COLORREF, double>;
  EXPECT_EQ(EnvEntries(first->m_SkyColors), (std::vector<Entry>{{0xFF0000u, 0.0}, {0x0000FFu, 1.2}}));
  EXPECT_EQ(EnvEntries(first->m_GroundColors), (std::vector<Entry>{{0x00FF00u, 0.0}}));
  EXPECT_TRUE(static_cast<CBackG*>(EnvTop(run, 1))->m_SkyColors.IsEmpty());
  auto* third = static_cast<CBackG*>(EnvTop(run, 2));
  EXPECT_EQ(EnvEntries(third->m_SkyColors), (std::vector<Entry>{{0x00FF00u, 0.0}}));
  EXPECT_EQ(std::string(third->m_strFaceUrls[0]), "f.png");
  EXPECT_EQ(std::string(third->m_strFaceUrls[5]), "b.png");
  EXPECT_TRUE(third->m_strDefName.IsEmpty());
  delete run.group;

  // The lists are not cleared first: a body read into a node with entries adds to them.
  CBackG background;
  background.m_SkyColors.AddTail(new CBackGData(0x010101u, 0));
  EXPECT_EQ(EnvReadBody(&background, "skyColor 1 1 1 }"), "");
  EXPECT_EQ(background.m_SkyColors.GetCount(), 2);
}

TEST(ClassicEnvironment, FogNavigationInfoAndInline) {
  CVrmlDoc document;
  ImportRun run = ImportText(document,
                             "#VRML V2.0 utf8\n"
                             "Fog { fogType \"exponential\" color 0.5 0.5 0.5 visibilityRange 40 }\n"
                             "Fog { fogType \"LINEAR\" }\n"
                             "NavigationInfo { type [ \"EXAMINE\" \"ANY\" ] avatarSize [ 0.3 1.7 ] speed 2 headlight FALSE"
                             " visibilityLimit 9 }\n"
                             "NavigationInfo { type \"FLY\" avatarSize 0.4 }\n"
                             "Inline { url [ \"a.wrl\" \"b.wrl\" ] bboxCenter 1 2 3 bboxSize 4 5 6 }\n");
  ASSERT_NE(run.group, nullptr) << EnvFirstMessage(run);
  auto* fog = static_cast<CFog*>(EnvTop(run, 0));
  EXPECT_EQ(fog->m_nFogType, 1);
  EXPECT_DOUBLE_EQ(fog->m_Color[1], 0.5);
  EXPECT_DOUBLE_EQ(fog->m_dVisibilityRange, 40.0);
  // What the body leaves out is the file format's default, not the studio's new fog.
  auto* linear = static_cast<CFog*>(EnvTop(run, 1));
  EXPECT_EQ(linear->m_nFogType, 0);
  EXPECT_DOUBLE_EQ(linear->m_Color[0], 1.0);
  EXPECT_DOUBLE_EQ(linear->m_dVisibilityRange, 0.0);
  auto* navigation = static_cast<CNavInfo*>(EnvTop(run, 2));
  EXPECT_EQ(std::string(navigation->m_strNavigationType), "EXAMINE\r\nANY");
  EXPECT_DOUBLE_EQ(navigation->m_AvatarSize[0], 0.3);
  EXPECT_DOUBLE_EQ(navigation->m_AvatarSize[1], 1.7);
  EXPECT_DOUBLE_EQ(navigation->m_AvatarSize[2], 0.75);
  EXPECT_DOUBLE_EQ(navigation->m_dSpeed, 2.0);
  EXPECT_EQ(navigation->m_bHeadlight, 0);
  EXPECT_DOUBLE_EQ(navigation->m_dVisibilityLimit, 9.0);
  auto* single = static_cast<CNavInfo*>(EnvTop(run, 3));
  EXPECT_EQ(std::string(single->m_strNavigationType), "FLY");
  EXPECT_DOUBLE_EQ(single->m_AvatarSize[0], 0.4);
  auto* inlined = static_cast<CInLine*>(EnvTop(run, 4));
  ASSERT_EQ(inlined->m_nNodeKind, kNodeInline);
  EXPECT_EQ(std::string(inlined->m_strUrl), "a.wrl");
  delete run.group;
}

TEST(ClassicEnvironment, SoundsTakeTheirClipOrAUseOfOne) {
  CVrmlDoc document;
  ImportRun run = ImportText(document,
                             "#VRML V2.0 utf8\n"
                             "DEF G Group { }\n"
                             "DEF S Sound { intensity 0.5 spatialize FALSE location 1 2 3 maxFront 20\n"
                             "  source DEF Clip AudioClip { url \"a.wav\" loop TRUE pitch 2 description \"d\" startTime 1 "
                             "stopTime 2 } }\n"
                             "Sound { source USE Clip }\n"
                             "Sound { source USE G }\n"
                             "Sound { source DEF M MovieTexture { url \"m.mpg\" } minBack 3 }\n"
                             "Sound { source USE M }\n");
  ASSERT_NE(run.group, nullptr) << EnvFirstMessage(run);
  auto* sound = static_cast<CSound*>(EnvTop(run, 1));
  ASSERT_EQ(sound->m_nNodeKind, kNodeSound);
  EXPECT_DOUBLE_EQ(sound->m_dIntensity, 0.5);
  EXPECT_EQ(sound->m_bSpatialize, 0);
  EXPECT_DOUBLE_EQ(sound->m_dMaxFront, 20.0);
  // The ranges the body leaves out are the file format's.
  EXPECT_DOUBLE_EQ(sound->m_dMaxBack, 10.0);
  EXPECT_DOUBLE_EQ(sound->m_dMinFront, 1.0);
  EXPECT_EQ(std::string(sound->m_strUrl), "a.wav");
  EXPECT_EQ(sound->m_bLoop, 1);
  EXPECT_DOUBLE_EQ(sound->m_dPitch, 2.0);
  EXPECT_EQ(std::string(sound->m_AudioClipNode.m_strDefName), "Clip");
  // The location went to the carrier that places the sound.
  CGroup* carrier = EnvCarrier(run, 1);
  ASSERT_NE(carrier, nullptr);
  EXPECT_DOUBLE_EQ(carrier->m_Translation[2], 3.0);
  auto* shared = static_cast<CSound*>(EnvTop(run, 2));
  EXPECT_EQ(shared->m_AudioClipNode.m_pUseTarget, &sound->m_AudioClipNode);
  EXPECT_EQ(std::string(shared->m_strUrl), "a.wav");
  // A USE of a node that is no AudioClip is not taken as the clip.
  EXPECT_EQ(static_cast<CSound*>(EnvTop(run, 3))->m_AudioClipNode.m_pUseTarget, nullptr);
  auto* movie = static_cast<CSound*>(EnvTop(run, 4));
  EXPECT_TRUE(movie->m_strUrl.IsEmpty());
  EXPECT_DOUBLE_EQ(movie->m_dMinBack, 3.0);
  // The skipped source's DEF name does not name the clip.
  EXPECT_TRUE(movie->m_AudioClipNode.m_strDefName.IsEmpty());
  EXPECT_EQ(static_cast<CSound*>(EnvTop(run, 5))->m_AudioClipNode.m_pUseTarget, nullptr);
  delete run.group;
}

TEST(ClassicEnvironment, LightsAndSensorsByType) {
  CVrmlDoc document;
  ImportRun run = ImportText(document,
                             "#VRML V2.0 utf8\n"
                             "PointLight { location 0 3 0 color 1 0 0 radius 5 attenuation 0 1 0 on FALSE global TRUE }\n"
                             "SpotLight { cutOffAngle 0.5 dropOffRate 2 }\n"
                             "DirectionalLight { intensity 0.25 ambientIntensity 0.1 }\n"
                             "TouchSensor { description \"push\" enabled FALSE }\n"
                             "PlaneSensor { offset 1 2 3 minPosition -1 -2 maxPosition 1 2 autoOffset FALSE }\n"
                             "CylinderSensor { offset 1 diskAngle 0.5 minAngle 0 maxAngle 1 }\n"
                             "SphereSensor { offset 0 1 0 0.5 }\n"
                             "ProximitySensor { size 2 3 4 center 1 1 1 }\n"
                             "VisibilitySensor { }\n");
  ASSERT_NE(run.group, nullptr) << EnvFirstMessage(run);
  auto* point = static_cast<CLight*>(EnvTop(run, 0));
  ASSERT_EQ(point->m_nNodeKind, kNodeLight);
  EXPECT_EQ(point->m_nLightType, kLightPoint);
  EXPECT_DOUBLE_EQ(point->m_Color[1], 0.0);
  EXPECT_DOUBLE_EQ(point->m_dRadius, 5.0);
  EXPECT_DOUBLE_EQ(point->m_Attenuation[1], 1.0);
  EXPECT_EQ(point->m_bOn, 0);
  ASSERT_NE(EnvCarrier(run, 0), nullptr);
  EXPECT_DOUBLE_EQ(EnvCarrier(run, 0)->m_Translation[1], 3.0);
  auto* spot = static_cast<CLight*>(EnvTop(run, 1));
  EXPECT_EQ(spot->m_nLightType, kLightSpot);
  EXPECT_DOUBLE_EQ(spot->m_dCutOffAngle, 0.5);
  EXPECT_NEAR(spot->m_dBeamWidth, 1.570796, 1e-6);
  auto* directional = static_cast<CLight*>(EnvTop(run, 2));
  EXPECT_EQ(directional->m_nLightType, kLightDirectional);
  EXPECT_DOUBLE_EQ(directional->m_dIntensity, 0.25);

  const int types[] = {0, 4, 5, 6, 2, 1};
  for (int i = 0; i < 6; ++i) {
    auto* sensor = static_cast<CSensor*>(EnvTop(run, 3 + i));
    ASSERT_EQ(sensor->m_nNodeKind, kNodeSensor) << i;
    EXPECT_EQ(sensor->m_nSensorType, types[i]) << i;
  }
  auto* touch = static_cast<CSensor*>(EnvTop(run, 3));
  EXPECT_EQ(std::string(touch->m_strDescription), "push");
  EXPECT_EQ(touch->m_bEnabled, 0);
  auto* plane = static_cast<CSensor*>(EnvTop(run, 4));
  EXPECT_EQ(plane->m_bAutoOffset, 0);
  EXPECT_DOUBLE_EQ(plane->m_dFirstMin, -1.0);
  EXPECT_DOUBLE_EQ(plane->m_dSecondMax, 2.0);
  EXPECT_EQ(plane->m_bFirstLimit, 1);
  EXPECT_EQ(plane->m_bSecondLimit, 1);
  auto* cylinder = static_cast<CSensor*>(EnvTop(run, 5));
  EXPECT_DOUBLE_EQ(cylinder->m_dDiskAngle, 0.5);
  EXPECT_DOUBLE_EQ(cylinder->m_dFirstMax, 1.0);
  EXPECT_EQ(cylinder->m_bSecondLimit, 0);
  auto* proximity = static_cast<CSensor*>(EnvTop(run, 7));
  EXPECT_DOUBLE_EQ(proximity->m_Size[2], 4.0);
  // The region's center went to the carrier that places the sensor.
  EXPECT_DOUBLE_EQ(proximity->m_WorkCenter[0], 0.0);
  ASSERT_NE(EnvCarrier(run, 7), nullptr);
  EXPECT_DOUBLE_EQ(EnvCarrier(run, 7)->m_Translation[1], 1.0);
  // A region the body does not size is the file format's empty one.
  EXPECT_DOUBLE_EQ(static_cast<CSensor*>(EnvTop(run, 8))->m_Size[0], 0.0);
  delete run.group;

  // A node with a place of its own that a Transform of the file carries
  // gets a carrier of its own inside that Transform (in a plain group, as a
  // Transform in a Transform stands): the Transform keeps its transform, in
  // whose frame the node's place is, and a proximity sensor's center is
  // never the Transform's translation. A node without a place of its own
  // stays carried by the Transform.
  CVrmlDoc nestedDocument;
  ImportRun nested = ImportText(nestedDocument,
                                "#VRML V2.0 utf8\n"
                                "Transform { translation 5 0 0 children [ ProximitySensor { } ] }\n"
                                "Transform { translation 1 0 0 rotation 0 0 1 1.5 children PointLight { location 2 0 0 } }\n"
                                "Transform { rotation 0 1 0 1.5 children DirectionalLight { direction 1 0 0 } }\n"
                                "Transform { rotation 0 0 1 1.5 children Sound { location 2 0 0 } }\n"
                                "Transform { translation 0 4 0 children PointLight { } }\n");
  ASSERT_NE(nested.group, nullptr) << EnvFirstMessage(nested);
  struct Nested {
    int kind;
    double outerTranslation, outerAngle;  // the file's Transform, unchanged
    bool ownCarrier;
    double translation[3], rotation[4];  // the node's own carrier
  } nestedCases[] = {
      {kNodeSensor, 5, 0, true, {0, 0, 0}, {0, 0, 1, 0}},
      {kNodeLight, 1, 1.5, true, {2, 0, 0}, {0, 0, 1, 0}},
      {kNodeLight, 0, 1.5, true, {0, 0, 0}, {0, -1, 0, 1.5707963}},
      {kNodeSound, 0, 1.5, true, {2, 0, 0}, {0, 0, 1, 0}},
      {kNodeLight, 4, 0, false, {}, {}},
  };
  for (int i = 0; i < 5; ++i) {
    const Nested& c = nestedCases[i];
    SCOPED_TRACE(i);
    auto* transform = ListGetAtIndex(nested.group->m_Children, i)->AsGroup();
    ASSERT_NE(transform, nullptr);
    ASSERT_EQ(transform->m_nSubtype, kGroupTransform);
    EXPECT_DOUBLE_EQ(transform->m_Translation[0] + transform->m_Translation[1], c.outerTranslation);
    EXPECT_DOUBLE_EQ(transform->m_Rotation[3], c.outerAngle);
    ASSERT_EQ(transform->m_Children.GetCount(), 1);
    CNode__* linked = transform->m_pLinkedNode;
    ASSERT_NE(linked, nullptr);
    if (!c.ownCarrier) {
      EXPECT_EQ(linked->m_nNodeKind, c.kind);
      continue;
    }
    CGroup* between = linked->AsGroup();
    ASSERT_NE(between, nullptr);
    EXPECT_EQ(between->m_nSubtype, kGroupPlain);
    ASSERT_EQ(between->m_Children.GetCount(), 1);
    auto* carrier = static_cast<CNode__*>(between->m_Children.GetHead())->AsGroup();
    ASSERT_NE(carrier, nullptr);
    EXPECT_EQ(carrier->m_nSubtype, kGroupTransform);
    ASSERT_NE(carrier->m_pLinkedNode, nullptr);
    EXPECT_EQ(carrier->m_pLinkedNode->m_nNodeKind, c.kind);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(carrier->m_Translation[k], c.translation[k], 1e-9) << k;
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(carrier->m_Rotation[k], c.rotation[k], 1e-6) << k;
  }
  delete nested.group;

  // In a PROTO body an event of the node may be bound with IS (the node
  // stands there in a carrier, as in any node field).
  CVrmlDoc protoDocument;
  ImportRun proto = ImportText(protoDocument,
                               "#VRML V2.0 utf8\n"
                               "PROTO P [ eventOut SFTime t exposedField SFBool e TRUE ] {\n"
                               "  TouchSensor { touchTime IS t enabled IS e } }\n");
  ASSERT_NE(proto.group, nullptr) << EnvFirstMessage(proto);
  CGenericNode* body = EnvTop(proto, 0)->AsGenericNode()->FindChildOfType("ProtoBody", false);
  ASSERT_NE(body, nullptr);
  CObList bodyNodes{10};
  ASSERT_EQ(body->CollectChildren(bodyNodes, true), 1);
  CNode__* bound = ImportedObject(static_cast<CNode__*>(bodyNodes.GetHead()));
  ASSERT_EQ(bound->m_nNodeKind, kNodeSensor);
  ASSERT_NE(bound->m_pIsList, nullptr);
  EXPECT_EQ(bound->m_pIsList->GetCount(), 2);
  delete proto.group;
}

// The keyword rule, the value forms and the messages: each case is refused
// with the reader's message and the line it stopped on.
TEST(ClassicEnvironment, RefusalsNameTheNodeAndTheLine) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"PointLight {\n colorX 1 0 0 }\n", "Unknown parameter in Light\nLine Number 3"},
      {"CylinderSensor { offset 1 2 3 }\n", "Unknown parameter in Sensor"},
      {"PlaneSensor { offset 1 2 3 foo 1 }\n", "Unknown parameter in Sensor"},
      {"NavigationInfo { avatarSize 0.3 1.7 2 }\n", "Unknown parameter in NavigationInfo"},
      {"TouchSensor { description push }\n", "Invalid double quote parameter"},
      {"Fog { fogType LINEAR }\n", "Invalid double quote parameter"},
      {"Background { skyColor [ 0 0 1 ] sky 1 }\n", "Unknown parameter in Background"},
      {"Sound { source AudioClip { volume 1 } }\n", "Unknown parameter in Sound"},
      {"Inline { url \"a.wrl\" load TRUE extra 1 }\n", "Unknown parameter in Inline"},
  };
  for (const Case& c : cases) {
    CVrmlDoc document;
    ImportRun run = ImportText(document, std::string("#VRML V2.0 utf8\n") + c.text);
    EXPECT_EQ(run.group, nullptr) << c.text;
    delete run.group;
    ASSERT_EQ(run.messages.size(), 1u) << c.text;
    EXPECT_EQ(run.messages[0].rfind("ERROR reading ", 0), 0u) << run.messages[0];
    EXPECT_NE(run.messages[0].find(c.message), std::string::npos) << run.messages[0];
  }
  // The text ends inside a body.
  CFog fog;
  EXPECT_EQ(EnvReadBody(&fog, "color 1 1", ""), "Unexpected End of File");
  CSound sound;
  EXPECT_EQ(EnvReadBody(&sound, "source AudioClip { url \"a.wav\" } }", ""), "Unexpected End of File");
  // Every truncation of a small world of these nodes is a clean import or a
  // reported error.
  const std::string world =
      "#VRML V2.0 utf8\nBackground { skyColor [ 0 0 1, 1 0 0 ] skyAngle [ 1 ] frontUrl \"f.png\" }\n"
      "NavigationInfo { type [ \"ANY\" ] avatarSize [ 1 2 3 ] }\nFog { fogType \"LINEAR\" }\n"
      "Sound { location 1 0 0 source DEF C AudioClip { url \"a.wav\" } }\nSound { source USE C }\n"
      "SpotLight { location 0 1 0 direction 1 0 0 }\nProximitySensor { center 1 1 1 }\n"
      "CylinderSensor { offset 1 }\nInline { url \"a.wrl\" }\n";
  for (size_t n = 16; n < world.size(); ++n) {
    CVrmlDoc cutDocument;
    ImportRun cut = ImportText(cutDocument, world.substr(0, n));
    EXPECT_TRUE(cut.group || cut.messages.size() == 1u) << n;
    delete cut.group;
  }
  // A plane sensor's offset takes three numbers, so what follows them reads on.
  CVrmlDoc document;
  ImportRun run = ImportText(document, "#VRML V2.0 utf8\nPlaneSensor { offset 1 2 3 enabled FALSE }\n");
  ASSERT_NE(run.group, nullptr) << EnvFirstMessage(run);
  EXPECT_EQ(static_cast<CSensor*>(EnvTop(run, 0))->m_bEnabled, 0);
  delete run.group;
}

// TimeSensors stay generic nodes on import (the animation conversion takes
// them from there); an animation that reads a TimeSensor body takes its
// loop, cycle and start rule.
TEST(ClassicEnvironment, TimeSensorBodyOfAnAnimation) {
  struct Case {
    const char* body;
    int loop;
    int autoStart;
  };
  const Case cases[] = {
      {"loop TRUE }", 1, 1},
      {"loop TRUE startTime 1 stopTime 5 }", 1, 0},
      {"loop TRUE startTime 5 stopTime 1 }", 1, 1},
      {"cycleInterval 4 }", 0, 0},
  };
  for (const Case& c : cases) {
    CTProc animation;
    EXPECT_EQ(EnvReadBody(&animation, c.body), "") << c.body;
    EXPECT_EQ(animation.m_bLoop, c.loop) << c.body;
    EXPECT_EQ(animation.m_bAutoStart, c.autoStart) << c.body;
  }
  CTProc animation;
  EXPECT_EQ(EnvReadBody(&animation, "cycleInterval 4 numLoops 3 enabled TRUE }"), "");
  EXPECT_DOUBLE_EQ(animation.m_dDuration, 4.0);
  EXPECT_EQ(animation.m_nCycles, 3);
  CTProc refused;
  EXPECT_EQ(EnvReadBody(&refused, "loops TRUE }"), "Unknown parameter in TimeSensor");

  CVrmlDoc document;
  ImportRun run = ImportText(document, "#VRML V2.0 utf8\nDEF T TimeSensor { loop TRUE }\n");
  ASSERT_NE(run.group, nullptr) << EnvFirstMessage(run);
  // The file's TimeSensor becomes the studio's animation node.
  auto* imported = dynamic_cast<CTProc*>(EnvTop(run, 0));
  ASSERT_NE(imported, nullptr);
  EXPECT_STREQ(imported->m_strDefName.GetString(), "T");
  EXPECT_EQ(imported->m_bLoop, 1);
  EXPECT_EQ(imported->m_bAutoStart, 1);
  delete run.group;
}
