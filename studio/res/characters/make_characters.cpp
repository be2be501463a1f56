// zorv_make_characters FOLDER: builds the studio's starter character library
// with the document code into the folder (the staged "stf"): the character
// world "basic_humanoid.zvw" and the list "avatatlist.txt" that the
// Character Creation Wizard offers (a display name line, then a file name
// line, per character).
//
// The character is an H-Anim humanoid of the level of articulation 1 joint
// set, standing 1.8 m tall with its feet at y = 0, facing +z, arms down: its
// left (l_ joints) lies on +x. Each joint is a Transform whose centre is the
// joint's place in the world (no translation), carrying its children in an
// inner group; each joint holds one segment with simple shapes sized to the
// bone (in the humanoid's frame, as H-Anim places segment geometry), and
// the hands and the head hold sites at the finger tips and the crown. The
// H-Anim nodes are named as the readers name an imported humanoid's (DEF
// "hanim_" + name, a joint's inner group "childof_hanim_" + name).
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/mfc/carchive.h"
#include "platform/mfc/cfile.h"
#include "platform/mfc/msgbox.h"
#include "studio/document/vrml_doc.h"
#include "studio/document/world_archive.h"
#include "studio/scene/appearance.h"
#include "studio/scene/geometry.h"
#include "studio/scene/group.h"
#include "studio/scene/hanim.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/numeric.h"
#include "studio/shell/studio_app.h"

namespace {

constexpr const char* kDisplayName = "Basic Humanoid (H-Anim LOA 1)";
constexpr const char* kFileName = "basic_humanoid.zvw";

CMaterial* PaletteMaterial(CVrmlDoc& doc, const char* name) {
  for (POSITION pos = doc.m_Materials.GetHeadPosition(); pos;) {
    auto* material = static_cast<CMaterial*>(doc.m_Materials.GetNext(pos));
    if (material->m_strDefName == name) return material;
  }
  return doc.m_Materials.IsEmpty() ? nullptr : static_cast<CMaterial*>(doc.m_Materials.GetHead());
}

// A joint below the parent's inner group, centred at the point, with an
// inner group of its own for its children.
CHAnimJoint* AddJoint(CGroup* holder, const char* name, const double* center) {
  double identity[12];
  SetIdentityMatrix(identity);
  auto* inner = new CGroup(identity, nullptr, nullptr);
  auto* joint = new CHAnimJoint(identity, holder, inner);
  const double t[3] = {0, 0, 0}, r[4] = {0, 0, 1, 0}, s[3] = {1, 1, 1};
  joint->SetNodeTransform(t, r, center, s, 1, 1);
  joint->RebuildMatrix();
  joint->m_strHAnimName = name;
  return joint;
}

CGroup* InnerOf(CHAnimJoint* joint) { return static_cast<CGroup*>(joint->m_pLinkedNode); }

// The joint's segment, in a carrier Transform of its own in the joint's
// inner group (as the readers place an imported one).
CHAnimSegment* AddSegment(CHAnimJoint* joint, const char* name, double mass, const double* centerOfMass) {
  auto* segment = new CHAnimSegment;
  segment->m_strHAnimName = name;
  segment->m_dMass = mass;
  for (int i = 0; i < 3; ++i) segment->m_CenterOfMass[i] = centerOfMass[i];
  double identity[12];
  SetIdentityMatrix(identity);
  new CGroup(identity, InnerOf(joint), segment);
  return segment;
}

// A shape of the geometry in a Transform at the place, below the segment.
void AddPart(CGroup* segment, const double* at, CNode__* geometry, CMaterial* material) {
  double matrix[12];
  SetIdentityMatrix(matrix);
  for (int i = 0; i < 3; ++i) matrix[9 + i] = at[i];
  new CGroup(matrix, segment, new CShape(geometry, new CAppearance(material)));
}

// A site at the point below the segment: its carrier Transform holds the
// place.
void AddSite(CGroup* segment, const char* name, const double* at) {
  auto* site = new CHAnimSite;
  site->m_strHAnimName = name;
  double matrix[12];
  SetIdentityMatrix(matrix);
  for (int i = 0; i < 3; ++i) matrix[9 + i] = at[i];
  new CGroup(matrix, segment, site);
}

// One side's leg and arm; side is +1 for the left (on +x), -1 for the right.
struct Limbs {
  CMaterial* skin;
  CMaterial* shirt;
  CMaterial* trousers;
  CMaterial* shoes;

  void Leg(CHAnimJoint* sacroiliac, double side, const char* hip, const char* knee, const char* ankle,
           const char* thigh, const char* calf, const char* foot) const {
    const double x = 0.1 * side;
    const double hipAt[3] = {x, 0.91, 0}, kneeAt[3] = {x, 0.5, 0}, ankleAt[3] = {x, 0.08, 0};
    CHAnimJoint* hipJoint = AddJoint(InnerOf(sacroiliac), hip, hipAt);
    const double thighMiddle[3] = {x, 0.705, 0};
    AddPart(AddSegment(hipJoint, thigh, 9.0, thighMiddle), thighMiddle, new CCylinder(0.075, 0.41, nullptr),
            trousers);
    CHAnimJoint* kneeJoint = AddJoint(InnerOf(hipJoint), knee, kneeAt);
    const double calfMiddle[3] = {x, 0.29, 0};
    AddPart(AddSegment(kneeJoint, calf, 3.5, calfMiddle), calfMiddle, new CCylinder(0.055, 0.42, nullptr), trousers);
    CHAnimJoint* ankleJoint = AddJoint(InnerOf(kneeJoint), ankle, ankleAt);
    const double footMiddle[3] = {x, 0.04, 0.06};
    AddPart(AddSegment(ankleJoint, foot, 1.0, footMiddle), footMiddle, new CBox(0.1, 0.08, 0.26, nullptr), shoes);
  }

  void Arm(CHAnimJoint* vl5, double side, const char* shoulder, const char* elbow, const char* wrist,
           const char* upperarm, const char* forearm, const char* hand, const char* tip) const {
    const double x = 0.22 * side;
    const double shoulderAt[3] = {x, 1.45, 0}, elbowAt[3] = {x, 1.17, 0}, wristAt[3] = {x, 0.9, 0};
    CHAnimJoint* shoulderJoint = AddJoint(InnerOf(vl5), shoulder, shoulderAt);
    const double upperMiddle[3] = {x, 1.31, 0};
    AddPart(AddSegment(shoulderJoint, upperarm, 2.0, upperMiddle), upperMiddle, new CCylinder(0.045, 0.28, nullptr),
            shirt);
    CHAnimJoint* elbowJoint = AddJoint(InnerOf(shoulderJoint), elbow, elbowAt);
    const double foreMiddle[3] = {x, 1.035, 0};
    AddPart(AddSegment(elbowJoint, forearm, 1.2, foreMiddle), foreMiddle, new CCylinder(0.038, 0.27, nullptr), shirt);
    CHAnimJoint* wristJoint = AddJoint(InnerOf(elbowJoint), wrist, wristAt);
    const double handMiddle[3] = {x, 0.81, 0}, tipAt[3] = {x, 0.72, 0};
    CHAnimSegment* handSegment = AddSegment(wristJoint, hand, 0.5, handMiddle);
    AddPart(handSegment, handMiddle, new CBox(0.04, 0.18, 0.09, nullptr), skin);
    AddSite(handSegment, tip, tipAt);
  }
};

// The character file in the form of the character clipboard's (Copy
// Character): the palette, then the humanoid in a top Transform at the
// identity, so that the wizard's merge brings the character and nothing
// around it. The humanoid goes out as built, names untouched (a copy of it
// would be renamed against the document). Readable by every user.
bool WriteCharacter(CVrmlDoc* doc, CHAnimHumanoid* humanoid, const std::string& path) {
  double identity[12];
  SetIdentityMatrix(identity);
  auto* top = new CGroup(identity, nullptr, humanoid);
  doc->NumberNodes(top, doc->m_nNextSerial);
  bool written = false;
  CFile file;
  if (file.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite)) {
    try {
      CArchive ar(&file, CArchive::store);
      ar.m_pDocument = doc;
      ar.m_strFileName = path.c_str();
      try {
        doc->ReadWriteHeader(ar, false);
        SerializeOwnedList(ar, doc->m_Materials, RUNTIME_CLASS(CMaterial));
        ar.WriteObject(top);
        ar.Close();
      } catch (...) {
        ar.Abort();
        throw;
      }
      file.Close();
      written = true;
    } catch (const CException&) {
      file.Abort();
    }
  }
  delete top;
  std::error_code ignored;
  if (written)
    std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                           std::filesystem::perms::group_read | std::filesystem::perms::others_read,
                                 ignored);
  return written;
}

bool WriteList(const std::string& folder) {
  const std::string path = folder + "/avatatlist.txt";
  FILE* file = std::fopen(path.c_str(), "w");
  if (!file) return false;
  std::fprintf(file, "%s\n%s\n", kDisplayName, kFileName);
  return std::fclose(file) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: zorv_make_characters FOLDER\n");
    return 2;
  }
  AfxSetMessageBoxHandler([](LPCTSTR text, UINT type, UINT) {
    std::fprintf(stderr, "%s\n", text);
    return AfxDefaultMessageBoxAnswer(type);
  });
  CStudioApp app;
  app.m_bBatch = 1;
  auto* doc = new CVrmlDoc;
  doc->OnNewDocument();
  CMaterial* skin = doc->AddPaletteMaterial(0.92, 0.74, 0.62, "Skin", FALSE);
  const Limbs limbs{skin, PaletteMaterial(*doc, "Shiny_Blue"), PaletteMaterial(*doc, "Rust"),
                    PaletteMaterial(*doc, "Black")};

  double identity[12];
  SetIdentityMatrix(identity);
  auto* body = new CGroup(identity, nullptr, nullptr);
  auto* humanoid = new CHAnimHumanoid(identity, nullptr, body);
  humanoid->m_strHAnimName = "BasicHumanoid";
  humanoid->m_strVersion = "2.0";
  humanoid->m_strInfo =
      "humanoidVersion=1.0\r\n"
      "usageRestrictions=none\r\n"
      "gender=neutral\r\n"
      "height=1.8";

  const double rootAt[3] = {0, 0.92, 0};
  CHAnimJoint* root = AddJoint(body, "HumanoidRoot", rootAt);
  const double sacrumMiddle[3] = {0, 0.92, -0.04};
  AddPart(AddSegment(root, "sacrum", 1.0, sacrumMiddle), sacrumMiddle, new CSphere(0.06, nullptr), limbs.trousers);

  CHAnimJoint* sacroiliac = AddJoint(InnerOf(root), "sacroiliac", rootAt);
  const double pelvisMiddle[3] = {0, 0.97, 0};
  AddPart(AddSegment(sacroiliac, "pelvis", 11.0, pelvisMiddle), pelvisMiddle, new CBox(0.32, 0.16, 0.2, nullptr),
          limbs.trousers);
  limbs.Leg(sacroiliac, 1, "l_hip", "l_knee", "l_ankle", "l_thigh", "l_calf", "l_hindfoot");
  limbs.Leg(sacroiliac, -1, "r_hip", "r_knee", "r_ankle", "r_thigh", "r_calf", "r_hindfoot");

  const double vl5At[3] = {0, 1.05, 0};
  CHAnimJoint* vl5 = AddJoint(InnerOf(root), "vl5", vl5At);
  const double torsoMiddle[3] = {0, 1.25, 0}, neckMiddle[3] = {0, 1.52, 0};
  CHAnimSegment* torso = AddSegment(vl5, "l5", 30.0, torsoMiddle);
  AddPart(torso, torsoMiddle, new CBox(0.34, 0.42, 0.22, nullptr), limbs.shirt);
  AddPart(torso, neckMiddle, new CCylinder(0.05, 0.12, nullptr), skin);

  const double skullbaseAt[3] = {0, 1.58, 0};
  CHAnimJoint* skullbase = AddJoint(InnerOf(vl5), "skullbase", skullbaseAt);
  const double headMiddle[3] = {0, 1.69, 0}, crown[3] = {0, 1.8, 0};
  CHAnimSegment* skull = AddSegment(skullbase, "skull", 5.0, headMiddle);
  AddPart(skull, headMiddle, new CSphere(0.11, nullptr), skin);
  AddSite(skull, "skull_vertex_pt", crown);

  limbs.Arm(vl5, 1, "l_shoulder", "l_elbow", "l_wrist", "l_upperarm", "l_forearm", "l_hand", "l_dactylion_pt");
  limbs.Arm(vl5, -1, "r_shoulder", "r_elbow", "r_wrist", "r_upperarm", "r_forearm", "r_hand", "r_dactylion_pt");

  // DEF names from the H-Anim names, as an imported humanoid gets them.
  doc->RenameHAnimNodes(humanoid);

  const std::string folder = argv[1];
  const std::string world = folder + "/" + kFileName;
  const bool saved = WriteCharacter(doc, humanoid, world);
  delete doc;
  if (!saved) {
    std::fprintf(stderr, "zorv_make_characters: could not write %s\n", world.c_str());
    return 1;
  }
  if (!WriteList(folder)) {
    std::fprintf(stderr, "zorv_make_characters: could not write %s/avatatlist.txt\n", folder.c_str());
    return 1;
  }
  return 0;
}
