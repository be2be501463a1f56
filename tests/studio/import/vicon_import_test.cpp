// The Vicon imports: a skeleton file as a humanoid of joints and segments
// with boxes, spheres and shared materials; its parameters and defaults; bad
// files; a motion file as the humanoid's looping animation; and the export
// of the result as valid X3D.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "studio/document/scene_walker.h"
#include "studio/document/undo_records.h"
#include "studio/import/vicon_parser.h"
#include "studio/scene/appearance.h"
#include "studio/scene/geometry.h"
#include "studio/scene/hanim.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/numeric.h"
#include "studio/scene/sensors_animation.h"
#include "tests/studio/export/export_fixture.h"
#include "tests/studio/roundtrip/corpus_validity.h"

namespace {

// A skeleton of four segments: Pelvis with LFemur below it (inside a joint
// element) and LTibia below LFemur, and Head at the top level with the
// defaults but for a short POSITION and a word in its RGB. LegLength is
// given twice: the later value holds.
const char kSkeleton[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<KinematicModel VERSION="1.0">
  <Parameters>
    <Parameter NAME="LegLength" VALUE="300"/>
    <Parameter NAME="LegLength" VALUE="400"/>
    <Parameter NAME="Unused" VALUE=""/>
  </Parameters>
  <Skeleton>
    <Segment NAME="Pelvis" POSITION="0 0 100" BOUNDS="-50 -60 -LegLength 50 60 0" RGB="255 0 0">
      <JointFree NAME="World_Pelvis">
        <Segment NAME="LFemur" POSITION="100 0 -400" BOUNDS="-10 -10 -10 10 10 10" RGB="255 0 0">
          <JointBall NAME="LFemur_LTibia"/>
          <Segment NAME="LTibia" POSITION="0 0 -LegLength" RGB="0 0 255"/>
        </Segment>
      </JointFree>
    </Segment>
    <Segment NAME="Head" POSITION="10" RGB="Blue 255 0"/>
  </Skeleton>
</KinematicModel>
)";

struct Found {
  std::vector<CHAnimJoint*> joints;
  std::vector<CHAnimSegment*> segments;
};

void Collect(CNode__* node, Found& found) {
  if (!node) return;
  if (CHAnimJoint* joint = node->AsHAnimJoint(true)) found.joints.push_back(joint);
  if (auto* segment = dynamic_cast<CHAnimSegment*>(node)) found.segments.push_back(segment);
  if (CGroup* group = node->AsGroup())
    for (POSITION pos = group->m_Children.GetHeadPosition(); pos;)
      Collect(static_cast<CNode__*>(group->m_Children.GetNext(pos)), found);
}

template <typename T>
T* Named(const std::vector<T*>& nodes, const char* name) {
  for (T* node : nodes)
    if (node->m_strHAnimName == name) return node;
  return nullptr;
}

// The shapes below a segment: its box and its sphere, each in its carrier.
struct SegmentShapes {
  CGroup* boxCarrier = nullptr;
  CBox* box = nullptr;
  CGroup* sphereCarrier = nullptr;
  CSphere* sphere = nullptr;
};

SegmentShapes ShapesOf(CHAnimSegment* segment) {
  SegmentShapes out;
  for (POSITION pos = segment->m_Children.GetHeadPosition(); pos;) {
    CGroup* carrier = static_cast<CNode__*>(segment->m_Children.GetNext(pos))->AsGroup();
    auto* shape = carrier ? dynamic_cast<CShape*>(carrier->m_pLinkedNode) : nullptr;
    if (!shape) continue;
    if (auto* box = dynamic_cast<CBox*>(shape->m_pGeometry)) {
      out.boxCarrier = carrier;
      out.box = box;
    } else if (auto* sphere = dynamic_cast<CSphere*>(shape->m_pGeometry)) {
      out.sphereCarrier = carrier;
      out.sphere = sphere;
    }
  }
  return out;
}

CMaterial* MaterialOf(CGroup* carrier) {
  auto* shape = carrier ? dynamic_cast<CShape*>(carrier->m_pLinkedNode) : nullptr;
  return shape && shape->m_pAppearance ? shape->m_pAppearance->m_pMaterial : nullptr;
}

void ExpectVector(const double* actual, std::vector<double> expected, const char* what) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-9) << what << " [" << i << "]";
}

class ViconImportTest : public ExportTest {
 protected:
  std::string Write(const char* name, const std::string& text) {
    std::ofstream(Path(name), std::ios::binary) << text;
    return Path(name);
  }
  CNode__* ImportSkeleton(const char* name, const std::string& text) {
    return doc_.ImportViconSkeleton(Write(name, text).c_str());
  }
  // The joints and segments of the first humanoid.
  Found Skeleton() {
    Found found;
    Collect(doc_.FindFirstHumanoid(), found);
    return found;
  }
  int WorkingChildren() { return static_cast<int>(doc_.m_pWorkingGroup->ResolveLinkedNode()->AsGroup()->m_Children.GetCount()); }
  std::vector<std::string> UndoTexts() {
    std::vector<std::string> texts;
    for (POSITION pos = doc_.m_pUndoList->GetHeadPosition(); pos;)
      texts.push_back(doc_.m_pUndoList->GetNextStep(pos)->m_Before.m_strText.GetString());
    return texts;
  }
};

TEST_F(ViconImportTest, SkeletonBecomesAHumanoidOfJointsAndSegments) {
  const int before = WorkingChildren();
  CNode__* group = ImportSkeleton("skel.vsk", kSkeleton);
  ASSERT_NE(group, nullptr) << (messages_.empty() ? "" : messages_[0]);
  EXPECT_TRUE(messages_.empty());
  EXPECT_EQ(group->m_strDefName, "Import_skel");
  EXPECT_EQ(doc_.m_pCurrentNode, group);
  // The humanoid carries the group and stands in the working group.
  CHAnimHumanoid* humanoid = group->GetParent()->AsHAnimHumanoid(true);
  ASSERT_NE(humanoid, nullptr);
  EXPECT_EQ(humanoid->m_pLinkedNode, group);
  EXPECT_EQ(doc_.FindFirstHumanoid(), humanoid);
  EXPECT_EQ(WorkingChildren(), before + 1);

  const Found found = Skeleton();
  ASSERT_EQ(found.joints.size(), 4u);
  ASSERT_EQ(found.segments.size(), 4u);
  CHAnimJoint* pelvis = Named(found.joints, "Pelvis");
  CHAnimJoint* femur = Named(found.joints, "LFemur");
  CHAnimJoint* tibia = Named(found.joints, "LTibia");
  CHAnimJoint* head = Named(found.joints, "Head");
  ASSERT_TRUE(pelvis && femur && tibia && head);
  // Millimetres in metres, (x, y, z) as (y, z, x); centres absolute; the
  // joint element's segment hangs below the segment around it.
  ExpectVector(pelvis->m_Center, {0, 0.1, 0}, "Pelvis centre");
  ExpectVector(femur->m_Center, {0, -0.3, 0.1}, "LFemur centre");
  ExpectVector(tibia->m_Center, {0, -0.7, 0.1}, "LTibia centre");
  ExpectVector(head->m_Center, {0, 0, 0.01}, "Head centre (missing numbers stay 0)");
  EXPECT_EQ(pelvis->GetParent(), group);
  EXPECT_EQ(femur->GetParent(), pelvis->m_pLinkedNode);
  EXPECT_EQ(tibia->GetParent(), femur->m_pLinkedNode);
  EXPECT_EQ(head->GetParent(), group);

  CHAnimSegment* pelvisSegment = Named(found.segments, "Seg_Pelvis");
  ASSERT_NE(pelvisSegment, nullptr);
  EXPECT_EQ(pelvisSegment->GetParent()->GetParent(), pelvis->m_pLinkedNode);
  // -LegLength is -400 before scaling: the box spans 0.12 x 0.4 x 0.1 around
  // its bounds' centre, moved to the joint; the sphere marks the joint.
  SegmentShapes pelvisShapes = ShapesOf(pelvisSegment);
  ASSERT_TRUE(pelvisShapes.box && pelvisShapes.sphere);
  EXPECT_NEAR(pelvisShapes.box->m_size[0], 0.12, 1e-9);
  EXPECT_NEAR(pelvisShapes.box->m_size[1], 0.4, 1e-9);
  EXPECT_NEAR(pelvisShapes.box->m_size[2], 0.1, 1e-9);
  ExpectVector(pelvisShapes.boxCarrier->m_Translation, {0, -0.1, 0}, "Pelvis box");
  ExpectVector(pelvisShapes.sphereCarrier->m_Translation, {0, 0.1, 0}, "Pelvis sphere");
  EXPECT_NEAR(pelvisShapes.sphere->m_radius, 0.05, 1e-12);
  // The default bounds: a 0.2 cube at the joint.
  SegmentShapes headShapes = ShapesOf(Named(found.segments, "Seg_Head"));
  ASSERT_TRUE(headShapes.box);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(headShapes.box->m_size[i], 0.2, 1e-9);
  ExpectVector(headShapes.boxCarrier->m_Translation, {0, 0, 0.01}, "Head box");

  // One material per colour, 0.4 transparent, numbered by the palette
  // before it; a word among the numbers reads 0; no RGB is white.
  CMaterial* red = MaterialOf(pelvisShapes.boxCarrier);
  CMaterial* red2 = MaterialOf(ShapesOf(Named(found.segments, "Seg_LFemur")).boxCarrier);
  CMaterial* blue = MaterialOf(ShapesOf(Named(found.segments, "Seg_LTibia")).boxCarrier);
  CMaterial* green = MaterialOf(headShapes.boxCarrier);
  ASSERT_TRUE(red && blue && green);
  EXPECT_EQ(red, red2);
  EXPECT_EQ(red->m_strDefName, "MoCapMat_18");
  EXPECT_EQ(blue->m_strDefName, "MoCapMat_19");
  EXPECT_EQ(green->m_strDefName, "MoCapMat_20");
  EXPECT_NEAR(red->m_dTransparency, 0.4, 1e-12);
  ExpectVector(red->m_DiffuseColor, {1, 0, 0}, "red");
  ExpectVector(blue->m_DiffuseColor, {0, 0, 1}, "blue");
  ExpectVector(green->m_DiffuseColor, {0, 1, 0}, "green");
  EXPECT_EQ(doc_.m_Materials.GetCount(), 21);

  // Each new material is a step; the import is one more.
  const std::vector<std::string> steps = UndoTexts();
  ASSERT_EQ(steps.size(), 4u);
  for (const std::string& step : steps) EXPECT_EQ(step.rfind("Create Node: ", 0), 0u) << step;

  // A second import of the same colours makes no material; white is new.
  ASSERT_NE(ImportSkeleton("white.vsk", "<KinematicModel><Parameters/><Skeleton><Segment NAME='A' RGB='255 0 0'/>"
                                        "<Segment NAME='B'/></Skeleton></KinematicModel>"),
            nullptr);
  EXPECT_EQ(doc_.m_Materials.GetCount(), 22);
  EXPECT_EQ(static_cast<CMaterial*>(doc_.m_Materials.GetTail())->m_strDefName, "MoCapMat_21");
  ExpectVector(static_cast<CMaterial*>(doc_.m_Materials.GetTail())->m_DiffuseColor, {1, 1, 1}, "white");

  // Undo takes the whole character out again.
  doc_.OnEditUndo();
  doc_.OnEditUndo();
  EXPECT_EQ(WorkingChildren(), before + 1);
}

TEST_F(ViconImportTest, NumbersReadParametersAndKeepWhatIsMissing) {
  CViconParser parser(&doc_, "none.vsk");
  parser.m_Parameters.SetAt("LegLength", "400");
  parser.m_Parameters.SetAt("Neg", "-2.5");
  struct Case {
    const char* text;
    std::vector<double> expected;  // from defaults 7 7 7
  };
  const Case cases[] = {
      {"-LegLength LegLength -Neg", {-400, 400, 2.5}},
      {"--LegLength Width 12.5", {0, 0, 12.5}},  // one "-" only; a name that is no parameter reads 0
      {"1,2", {1, 2, 7}},
      {"  ", {7, 7, 7}},
      {"1e999 nan -3", {0, 0, -3}},  // numbers that are not finite read 0
  };
  for (const Case& c : cases) {
    double values[3] = {7, 7, 7};
    EXPECT_EQ(parser.ReadNumbers(c.text, values, 3), 3);
    for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(values[i], c.expected[i]) << c.text << " [" << i << "]";
  }
  double axes[7] = {1, 2, 3, 4, 5, 6, 7};
  ScaleAndReorderAxes(7, axes, 10);
  EXPECT_EQ(std::vector<double>(axes, axes + 7), (std::vector<double>{20, 30, 10, 50, 60, 40, 70}));
}

TEST_F(ViconImportTest, FilesWithoutTheSectionsInsertAnEmptyGroupAndBadFilesNothing) {
  struct Case {
    const char* name;
    std::string text;
    bool inserted;  // an empty "Import_" group; otherwise a message and nothing
  };
  const Case cases[] = {
      {"other.vsk", "<Model><Parameters/><Skeleton><Segment NAME='A'/></Skeleton></Model>", true},
      {"noskel.vsk", "<KinematicModel><Parameters/><Segment NAME='A'/></KinematicModel>", true},
      {"noparam.vsk", "<KinematicModel><Skeleton><Segment NAME='A'/></Skeleton></KinematicModel>", true},
      {"cut.vsk", std::string(kSkeleton).substr(0, 400), false},
      {"empty.vsk", "", false},
      {"binary.vsk", std::string("\x89PNG\r\n\x1a\n\0\0", 10), false},
  };
  for (const Case& c : cases) {
    messages_.clear();
    const int before = WorkingChildren();
    const int materials = static_cast<int>(doc_.m_Materials.GetCount());
    CNode__* group = ImportSkeleton(c.name, c.text);
    if (c.inserted) {
      ASSERT_NE(group, nullptr) << c.name;
      EXPECT_TRUE(messages_.empty()) << c.name;
      EXPECT_EQ(group->m_strDefName, CString("Import_") + CString(c.name).Left(static_cast<int>(strlen(c.name)) - 4));
      EXPECT_EQ(group->AsGroup()->m_Children.GetCount(), 0) << c.name;
      EXPECT_EQ(WorkingChildren(), before + 1) << c.name;
    } else {
      EXPECT_EQ(group, nullptr) << c.name;
      ASSERT_EQ(messages_.size(), 1u) << c.name;
      const std::string expected = "Failed to load " + Path(c.name) + "\n";
      EXPECT_EQ(messages_[0].substr(0, expected.size()), expected) << messages_[0];
      EXPECT_GT(messages_[0].size(), expected.size()) << "the parser's reason follows";
      EXPECT_EQ(WorkingChildren(), before) << c.name;
    }
    EXPECT_EQ(static_cast<int>(doc_.m_Materials.GetCount()), materials) << c.name;
  }
  messages_.clear();
  EXPECT_EQ(doc_.ImportViconSkeleton(Path("missing.vsk").c_str()), nullptr);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].rfind("Failed to load " + Path("missing.vsk") + "\n", 0), 0u);
}

TEST_F(ViconImportTest, ASkeletonFileReadsNoOtherFile) {
  // An external entity would bring a segment in from another file.
  Write("part.xml", "<Segment NAME='Outside'/>");
  const std::string text = "<?xml version='1.0'?>\n<!DOCTYPE KinematicModel [<!ENTITY part SYSTEM '" + Path("part.xml") +
                           "'>]>\n<KinematicModel><Parameters/><Skeleton>&part;</Skeleton></KinematicModel>\n";
  ImportSkeleton("entity.vsk", text);
  EXPECT_TRUE(Skeleton().joints.empty());
}

// A humanoid with LKnee (rotation and translation channels) and Hip (only
// rotation channels), then motion files.
class ViconMotionTest : public ViconImportTest {
 protected:
  void SetUp() override {
    ViconImportTest::SetUp();
    ASSERT_NE(ImportSkeleton("legs.vsk", "<KinematicModel><Parameters/><Skeleton>"
                                         "<Segment NAME='Hip' POSITION='0 0 900'><Segment NAME='LKnee'/></Segment>"
                                         "</Skeleton></KinematicModel>"),
              nullptr);
    hip_ = Named(Skeleton().joints, "Hip");
    knee_ = Named(Skeleton().joints, "LKnee");
    ASSERT_TRUE(hip_ && knee_);
  }
  // Lines before the header, then a header of eight channels and `lines`
  // data lines; line i turns LKnee by i degrees about the file's z axis and
  // moves it by i millimetres along the file's x axis.
  static std::string Motion(int lines, const char* separator = ",") {
    std::string text = "Trial 12\nRate 120 Hz\n";
    const char* names[] = {"Frame", "LKnee<a-X>", "LKnee<a-Y>", "LKnee<a-Z>", "LKnee<t-X>",
                           "LKnee<t-Y>", "LKnee<t-Z>", "Hip<a-X>", "Hip<a-Y>", "Hip<a-Z>"};
    for (int i = 0; i < 10; ++i) text += std::string(i ? separator : "") + names[i];
    text += "\r\n";
    for (int i = 0; i < lines; ++i) {
      const std::string n = std::to_string(i);
      text += n + separator + "0" + separator + "0" + separator + n + separator + n + separator + "0" + separator + "0" +
              separator + "0" + separator + "0" + separator + "0\r\n";
    }
    return text;
  }
  CTProc* ImportMotion(const std::string& text) {
    return static_cast<CTProc*>(doc_.ImportViconMotion(Write("take.csv", text).c_str()));
  }
  CNodeKeyData* KeysOf(CTProc* animation, CHAnimJoint* joint) {
    for (POSITION pos = animation->m_NodeKeys.GetHeadPosition(); pos;) {
      auto* record = static_cast<CNodeKeyData*>(animation->m_NodeKeys.GetNext(pos));
      if (record->m_pNode == joint->m_pLinkedNode) return record;
    }
    return nullptr;
  }
  // The rotation of a key as the scene's rotation about the y axis.
  static double YTurn(const CKeyData* key) {
    const double* r = key->m_Rotation;
    if (std::fabs(r[3]) < 1e-9) return 0;
    EXPECT_NEAR(std::fabs(r[1]), 1, 1e-9);
    return r[1] > 0 ? r[3] : -r[3];
  }
  CHAnimJoint* hip_ = nullptr;
  CHAnimJoint* knee_ = nullptr;
};

TEST_F(ViconMotionTest, EveryTenthDataLineIsAKeyOfTheLoopingAnimation) {
  const double hipTranslation[3] = {0.25, 0.5, 0.75};
  hip_->SetNodeTransform(hipTranslation, nullptr, nullptr, nullptr, 0, 1);
  for (const char* separator : {",", " ", "\t"}) {
    SCOPED_TRACE(std::string("separator '") + separator + "'");
    CTProc* animation = ImportMotion(Motion(25, separator));
    ASSERT_NE(animation, nullptr);
    EXPECT_EQ(animation->m_strDefName, "MocapAnimation");
    EXPECT_EQ(animation->m_bLoop, 1);
    EXPECT_EQ(animation->m_bAutoStart, 1);
    EXPECT_DOUBLE_EQ(animation->m_dDuration, 60.0);
    EXPECT_EQ(doc_.m_pCurrentNode, animation);
    // It stands in its own carrier beside the humanoid.
    EXPECT_EQ(animation->GetOwnerGroup(), doc_.FindFirstHumanoid()->GetOwnerGroup());
    EXPECT_EQ(animation->GetAnimatedNodeCount(), 2);
    ASSERT_EQ(animation->GetKeyCount(), 3);

    CNodeKeyData* knee = KeysOf(animation, knee_);
    CNodeKeyData* hip = KeysOf(animation, hip_);
    ASSERT_TRUE(knee && hip);
    const double frames[3] = {0, 10, 20};
    for (int k = 0; k < 3; ++k) {
      const auto* key = static_cast<CKeyData*>(ObListGetAt(knee->m_Keys, k));
      // Degrees negated, Z-Y-Z, the axis reordered: a turn about the scene's y.
      EXPECT_NEAR(YTurn(key), frames[k] * M_PI / 180, 1e-9) << "key " << k;
      ExpectVector(key->m_Translation, {0, 0, frames[k] * 0.001}, "LKnee translation");
      // Without translation channels the hip keeps its own translation.
      const auto* hipKey = static_cast<CKeyData*>(ObListGetAt(hip->m_Keys, k));
      EXPECT_NEAR(YTurn(hipKey), 0, 1e-9);
      ExpectVector(hipKey->m_Translation, {0.25, 0.5, 0.75}, "Hip translation");
    }
  }
  EXPECT_TRUE(messages_.empty());
}

TEST_F(ViconMotionTest, ASingleFrameFillsBothKeysOfTheShortestAnimation) {
  CTProc* animation = ImportMotion(Motion(1) + "\n\n");
  ASSERT_NE(animation, nullptr);
  ASSERT_EQ(animation->GetKeyCount(), 2);
  for (int k = 0; k < 2; ++k) {
    const auto* key = static_cast<CKeyData*>(ObListGetAt(KeysOf(animation, knee_)->m_Keys, k));
    EXPECT_NEAR(YTurn(key), 0, 1e-9);
    ExpectVector(key->m_Translation, {0, 0, 0}, "LKnee translation");
  }
  // The animation is one undo step.
  doc_.OnEditUndo();
  EXPECT_EQ(doc_.FindFirstNodeOfKind(nullptr, kNodeTProc), nullptr);
}

TEST_F(ViconMotionTest, ShortLinesAndDuplicateColumnsReadSafely) {
  // A data line cut short reads 0 for the columns it lacks; of a channel
  // named twice the last column holds.
  const std::string text = "Frame LKnee<a-X> LKnee<a-Y> LKnee<a-Z> LKnee<a-Z>\n0 0 0 5 30\n1 0 0\n";
  CTProc* animation = ImportMotion(text);
  ASSERT_NE(animation, nullptr);
  const auto* key = static_cast<CKeyData*>(ObListGetAt(KeysOf(animation, knee_)->m_Keys, 0));
  EXPECT_NEAR(YTurn(key), 30 * M_PI / 180, 1e-9);
}

TEST_F(ViconMotionTest, AngleChannelsAreZYZEulerAnglesInTheScenesAxes) {
  // The angles negated are Rz(x)·Ry(y)·Rz(z); the file's z axis is the
  // scene's y axis and its y axis the scene's x axis.
  struct Case {
    double x, y, z;
    std::vector<double> axis;
    double degrees;
  };
  const Case cases[] = {
      {0, 0, 30, {0, 1, 0}, 30},
      {30, 0, 0, {0, 1, 0}, 30},
      {30, 0, 30, {0, 1, 0}, 60},
      {0, 90, 0, {1, 0, 0}, 90},
  };
  for (const Case& c : cases) {
    char line[160];
    std::snprintf(line, sizeof line, "Frame LKnee<a-X> LKnee<a-Y> LKnee<a-Z>\n0 %g %g %g\n", c.x, c.y, c.z);
    CTProc* animation = ImportMotion(line);
    ASSERT_NE(animation, nullptr);
    const double* r = static_cast<CKeyData*>(ObListGetAt(KeysOf(animation, knee_)->m_Keys, 0))->m_Rotation;
    const double sign = r[3] < 0 ? -1 : 1;
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(sign * r[i], c.axis[i], 1e-9) << line;
    EXPECT_NEAR(sign * r[3], c.degrees * M_PI / 180, 1e-9) << line;
  }
}

TEST_F(ViconMotionTest, NothingHappensWithoutHeaderDataOrHumanoid) {
  const int before = WorkingChildren();
  const size_t steps = UndoTexts().size();
  const std::string cases[] = {
      "",
      "1,2,3\n4,5,6\n",                      // no header
      "frame,LKnee<a-X>\n0,1\n",             // the header is case-sensitive
      "Frame,LKnee<a-X>,LKnee<a-Y>\n\n \n",  // no data lines
  };
  for (const std::string& text : cases) EXPECT_EQ(ImportMotion(text), nullptr) << text;
  EXPECT_EQ(doc_.ImportViconMotion(Path("missing.csv").c_str()), nullptr);
  EXPECT_EQ(WorkingChildren(), before);
  EXPECT_EQ(UndoTexts().size(), steps);

  CVrmlDoc empty;
  empty.OnNewDocument();
  EXPECT_EQ(empty.ImportViconMotion(Write("take.csv", Motion(25)).c_str()), nullptr);
  EXPECT_TRUE(messages_.empty());
}

TEST_F(ViconMotionTest, TheCharacterAndItsMotionExportAsValidX3D) {
  ASSERT_NE(ImportSkeleton("skel.vsk", kSkeleton), nullptr);
  ASSERT_NE(ImportMotion(Motion(25)), nullptr);
  const std::string text = Export(0x20 | 0x80 | 0x02, "character.x3d");
  EXPECT_NE(text.find("<HAnimHumanoid"), std::string::npos);
  EXPECT_NE(text.find("name='Seg_Pelvis'"), std::string::npos);
  EXPECT_NE(text.find("name='LKnee'"), std::string::npos);
  EXPECT_NE(text.find("DEF='MocapAnimation'"), std::string::npos);
  EXPECT_NE(text.find("<OrientationInterpolator"), std::string::npos);
  EXPECT_NE(text.find("<PositionInterpolator"), std::string::npos);
  EXPECT_EQ(ValidityProblems(Path("character.x3d")), "");
  // Read back, the characters keep their joints, segments and centres.
  CVrmlDoc reread;
  reread.OnNewDocument();
  CGroup* imported = reread.ImportX3DXmlFile(Path("character.x3d").c_str(), nullptr, nullptr, 1 | 4, nullptr);
  ASSERT_NE(imported, nullptr);
  Found back;
  Collect(imported, back);
  EXPECT_EQ(back.joints.size(), 6u);
  EXPECT_EQ(back.segments.size(), 6u);
  ASSERT_NE(Named(back.joints, "LTibia"), nullptr);
  ExpectVector(Named(back.joints, "LTibia")->m_Center, {0, -0.7, 0.1}, "LTibia centre read back");
  EXPECT_NE(reread.FindFirstNodeOfKind(imported, kNodeTProc), nullptr) << "the animation comes back";
  reread.ForgetNode(imported, nullptr);
  delete imported;
}

}  // namespace
