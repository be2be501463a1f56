// hanim_tool: the H-Anim character tools on a humanoid built around a mesh.
//
//   hanim_tool MESHWORLD OUT.txt STEP...
//
// The Shape with the most triangles of MESHWORLD becomes the skin directly
// below a new humanoid (in its world place); the joints (DEF and H-Anim
// names alike, translation 0, identity rotation) are the chains
// HumanoidRoot > l_shoulder > l_elbow and HumanoidRoot > r_shoulder >
// r_elbow, centred, with c the centre of the mesh's bounding box and P its
// point of largest x (the first of equals), at c, c + 0.1 (P - c), P, and
// the mirror images of the last two in the plane x = c_x. Steps, in order:
//   envelopes              the envelope editor started, auto-initialised, ended
//   bind | rebind          Bind Skin to Joints | rebind the offsets
//   turn JOINT AX AY AZ A  the joint's rotation (one undo step)
//   deform                 Deform Skin as Joints Move on, one update, off
//   mirror | undo          Mirror Character | Undo
//   print-skin             "v x y z" per skin point, in the world
//   print-binding          "w N J1 W1 ... JN WN" per vertex (joint names)
//   print-joints           "joint NAME center X Y Z rotation AX AY AZ A"
// Messages the studio shows are written as "message TEXT". Exit status 0
// done, 1 MESHWORLD could not be read (or holds no face set), 2 a bad step.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/mfc/msgbox.h"
#include "studio/document/node_matrices.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/group.h"
#include "studio/scene/hanim.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/mesh_geometry.h"
#include "studio/scene/numeric.h"
#include "studio/shell/studio_app.h"

namespace {

FILE* g_out = nullptr;

template <class Visit>
void WalkScene(CNode__* node, Visit& visit, int depth = 0) {
  if (!node || depth > 5000) return;
  visit(node);
  if (CGroup* group = node->m_nNodeKind == kNodeGroup ? node->AsGroup() : nullptr)
    for (POSITION pos = group->m_Children.GetHeadPosition(); pos;)
      WalkScene(static_cast<CNode__*>(group->m_Children.GetNext(pos)), visit, depth + 1);
}

CHAnimJoint* MakeJoint(CVrmlDoc* doc, CNode__* parent, const char* name, const double* center) {
  double identity[12];
  SetIdentityMatrix(identity);
  auto* inner = new CGroup(identity, nullptr, nullptr);
  auto* joint = new CHAnimJoint(identity, parent, inner);
  const double t[3] = {0, 0, 0}, r[4] = {0, 0, 1, 0}, s[3] = {1, 1, 1};
  joint->SetNodeTransform(t, r, center, s, 1, 1);
  joint->SetDefName(name);
  joint->m_strHAnimName = name;
  (void)doc;
  return joint;
}

CGroup* Inner(CHAnimJoint* joint) { return joint->m_pLinkedNode->AsGroup(); }

void PrintSkin(CHAnimHumanoid* humanoid) {
  CFaces* skin = humanoid->GetSkinMesh();
  if (!skin) return;
  double W[12];
  GetNodeWorldMatrix(skin, W, true, nullptr);
  for (int v = 0; v < skin->m_pointCount; ++v) {
    double p[3];
    TransformPoint(W, skin->m_points + 3 * v, p);
    std::fprintf(g_out, "v %.9g %.9g %.9g\n", p[0], p[1], p[2]);
  }
}

void PrintBinding(CHAnimHumanoid* humanoid, const std::vector<CHAnimJoint*>& joints) {
  int influence = 0;
  for (int v = 0; v < humanoid->skinVertexCount && humanoid->influenceCounts; ++v) {
    const int n = humanoid->influenceCounts[v];
    std::fprintf(g_out, "w %d", n);
    for (int k = 0; k < n && influence < humanoid->influenceCount; ++k, ++influence) {
      const int j = humanoid->influenceJoints[influence];
      const char* name = j >= 0 && j < static_cast<int>(joints.size()) ? joints[j]->m_strHAnimName.GetString() : "?";
      std::fprintf(g_out, " %s %.9g", name, humanoid->influenceWeights[influence]);
    }
    std::fprintf(g_out, "\n");
  }
}

void PrintJoints(const std::vector<CHAnimJoint*>& joints) {
  for (CHAnimJoint* j : joints)
    std::fprintf(g_out, "joint %s center %.9g %.9g %.9g rotation %.9g %.9g %.9g %.9g\n", j->m_strHAnimName.GetString(),
                 j->m_Center[0], j->m_Center[1], j->m_Center[2], j->m_Rotation[0], j->m_Rotation[1], j->m_Rotation[2],
                 j->m_Rotation[3]);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: hanim_tool MESHWORLD OUT.txt STEP...\n");
    return 2;
  }
  const std::string world = argv[1];
  g_out = std::fopen(argv[2], "w");
  if (!g_out) {
    std::fprintf(stderr, "Error: %s cannot be written\n", argv[2]);
    return 2;
  }
  AfxSetMessageBoxHandler([](LPCTSTR text, UINT type, UINT) {
    std::fprintf(g_out, "message %s\n", text);
    return AfxDefaultMessageBoxAnswer(type);
  });
  CStudioApp app;
  app.m_installDir = ZORV_STAGE_DIR "/";
  app.m_bBatch = 1;
  auto* doc = new CVrmlDoc;
  doc->OnNewDocument();
  if (!doc->ImportWeb3DFile(world.c_str(), nullptr, nullptr, 4, nullptr)) {
    std::fprintf(stderr, "Error: %s: the world could not be read\n", world.c_str());
    return 1;
  }
  // The skin: the Shape with the most triangles.
  CShape* best = nullptr;
  int bestFaces = 0;
  auto visit = [&](CNode__* node) {
    if (node->m_nNodeKind != kNodeShape) return;
    auto* shape = static_cast<CShape*>(node);
    CNode__* g = shape->m_pGeometry;
    if (!g || g->m_nNodeKind != kNodeFaces || g->m_pUseTarget) return;
    auto* faces = static_cast<CFaces*>(g);
    if (faces->m_pointCount > 0 && faces->CountFaces() > bestFaces) {
      best = shape;
      bestFaces = faces->CountFaces();
    }
  };
  WalkScene(doc->m_pRootGroup, visit);
  if (!best) {
    std::fprintf(stderr, "Error: %s: no face set\n", world.c_str());
    return 1;
  }
  double shapeWorld[12];
  GetNodeWorldMatrix(best, shapeWorld, true, nullptr);
  auto* faces = static_cast<CFaces*>(best->m_pGeometry);
  double c[3], P[3], low[3], high[3];
  for (int v = 0; v < faces->m_pointCount; ++v) {
    double p[3];
    TransformPoint(shapeWorld, faces->m_points + 3 * v, p);
    for (int k = 0; k < 3; ++k) {
      if (v == 0 || p[k] < low[k]) low[k] = p[k];
      if (v == 0 || p[k] > high[k]) high[k] = p[k];
    }
    if (v == 0 || p[0] > P[0]) std::memcpy(P, p, sizeof P);
  }
  for (int k = 0; k < 3; ++k) c[k] = (low[k] + high[k]) / 2;

  // The Shape leaves its place for the humanoid's skin carrier.
  if (CNode__* parent = best->GetParent(); parent && parent->m_nNodeKind == kNodeGroup) {
    CGroup* group = parent->AsGroup();
    if (POSITION at = group->m_Children.Find(best)) group->m_Children.RemoveAt(at);
    if (group->m_pLinkedNode == best) group->m_pLinkedNode = nullptr;
  }
  double identity[12];
  SetIdentityMatrix(identity);
  auto* inner = new CGroup(identity, nullptr, nullptr);
  auto* humanoid = new CHAnimHumanoid(identity, doc->m_pRootGroup->ResolveLinkedNode(), inner);
  humanoid->SetDefName("Humanoid");
  humanoid->m_strHAnimName = "Humanoid";
  auto* carrier = new CGroup(shapeWorld, inner, best);
  (void)carrier;
  double ls[3], rs[3], re[3];
  for (int k = 0; k < 3; ++k) ls[k] = c[k] + 0.1 * (P[k] - c[k]);
  std::memcpy(rs, ls, sizeof rs);
  std::memcpy(re, P, sizeof re);
  rs[0] = 2 * c[0] - ls[0];
  re[0] = 2 * c[0] - P[0];
  CHAnimJoint* root = MakeJoint(doc, inner, "HumanoidRoot", c);
  CHAnimJoint* lShoulder = MakeJoint(doc, Inner(root), "l_shoulder", ls);
  CHAnimJoint* lElbow = MakeJoint(doc, Inner(lShoulder), "l_elbow", P);
  CHAnimJoint* rShoulder = MakeJoint(doc, Inner(root), "r_shoulder", rs);
  CHAnimJoint* rElbow = MakeJoint(doc, Inner(rShoulder), "r_elbow", re);
  (void)lElbow;
  (void)rElbow;
  doc->SelectNode(humanoid, true, true);
  // Undo may put new nodes in the place of the old ones: the humanoid and
  // its joints are looked up again before every step.
  std::vector<CHAnimJoint*> joints;
  auto current = [&] {
    CNode__* found = doc->FindFirstHumanoid();
    humanoid = found ? found->AsHAnimHumanoid(true) : nullptr;
    joints.clear();
    if (!humanoid) return;
    CObList list;
    doc->CollectHAnimNodes(humanoid, 5, list);
    for (POSITION pos = list.GetHeadPosition(); pos;) joints.push_back(static_cast<CNode__*>(list.GetNext(pos))->AsHAnimJoint(true));
    doc->SetCurrentNode(humanoid->m_pLinkedNode);
  };

  int status = 0;
  for (int i = 3; i < argc && status == 0; ++i) {
    const std::string step = argv[i];
    current();
    if (!humanoid) {
      std::fprintf(stderr, "Error: the humanoid is gone\n");
      status = 2;
      break;
    }
    if (step == "envelopes") {
      doc->StartSkinEnvelopeEditor(humanoid);
      doc->OnCharacterAutoInitSkinEnvelopes();
      doc->TerminateSkinEnvelopeEditor();
    } else if (step == "bind") {
      doc->OnBindSkinToJoints();
    } else if (step == "rebind") {
      doc->OnCharacterRebindSkinOffsets();
    } else if (step == "turn" && i + 5 < argc) {
      CHAnimJoint* joint = nullptr;
      for (CHAnimJoint* j : joints)
        if (j->m_strHAnimName == argv[i + 1]) joint = j;
      if (!joint) {
        std::fprintf(stderr, "Error: no joint %s\n", argv[i + 1]);
        status = 2;
        break;
      }
      const double r[4] = {std::atof(argv[i + 2]), std::atof(argv[i + 3]), std::atof(argv[i + 4]), std::atof(argv[i + 5])};
      doc->RecordNodeEdit(nullptr, joint->m_pLinkedNode);
      joint->SetNodeTransform(nullptr, r, nullptr, nullptr, 0, 0);
      doc->RecordNodeEdit(joint->m_pLinkedNode, nullptr);
      i += 5;
    } else if (step == "deform") {
      doc->StartDeformSkinMode(humanoid);
      doc->UpdateDeformedSkins();
      doc->EndDeformSkinMode();
    } else if (step == "mirror") {
      doc->MirrorCharacter(humanoid);
    } else if (step == "undo") {
      doc->OnEditUndo();
    } else if (step == "print-skin") {
      PrintSkin(humanoid);
    } else if (step == "print-binding") {
      PrintBinding(humanoid, joints);
    } else if (step == "print-joints") {
      PrintJoints(joints);
    } else {
      std::fprintf(stderr, "Error: bad step %s\n", step.c_str());
      status = 2;
    }
  }
  std::fclose(g_out);
  delete doc;
  return status;
}
