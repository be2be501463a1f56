// The fields only H-Anim nodes have. The grouping writer writes the node
// head, the transform fields and the children, and asks the node for these
// twice: before the children (after = false) and after them (after = true).
#include <cctype>
#include <cmath>
#include <unordered_set>
#include <vector>

#include "studio/document/vrml_doc.h"
#include "studio/export/scene_writer.h"
#include "studio/scene/group.h"
#include "studio/scene/hanim.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/mesh_geometry.h"

namespace {

double HAnimLength(const double* v, int count) {
  double sum = 0;
  for (int i = 0; i < count; ++i) sum += v[i] * v[i];
  return std::sqrt(sum);
}

// An H-Anim name in XML is an NMTOKEN: characters it cannot hold become '_'
// so the document stays valid; the classic encodings take it as it is.
CString HAnimNameText(const CSceneWriter* writer, const CString& name) {
  if (!writer->m_bXml) return name;
  CString token = name;
  token.Trim();
  for (int i = 0; i < token.GetLength(); ++i) {
    const unsigned char c = static_cast<unsigned char>(token[i]);
    const bool kept = c >= 0x80 || std::isalnum(c) || c == '.' || c == '-' || c == '_' || c == ':';
    if (!kept) token.SetAt(i, '_');
  }
  return token;
}

void WriteHAnimName(CSceneWriter* writer, const CString& name) {
  writer->WriteStringFieldText("name", HAnimNameText(writer, name), false);
}

// A three-number list field (llimit, ulimit, stiffness): bracketed in the
// classic encodings.
void WriteHAnimTriple(CSceneWriter* writer, const char* field, const double* v) {
  CString text;
  writer->FormatVec3(text, v, 0);
  writer->WriteRawField(field, text);
}

}  // namespace

void CHAnimSite::WriteHAnimFields(CSceneWriter* writer, bool after) {
  if (!writer || after) return;
  WriteHAnimName(writer, m_strHAnimName);
}

void CHAnimSegment::WriteHAnimFields(CSceneWriter* writer, bool after) {
  if (!writer || after) return;
  WriteHAnimName(writer, m_strHAnimName);
  CString text;
  if (writer->FormatVec3(text, m_CenterOfMass, 0)) writer->WriteValueField("centerOfMass", text);
  if (HAnimLength(m_MomentsOfInertia, 9) > 1e-7) {
    writer->BeginMFField("momentsOfInertia", false);
    writer->WriteFloatValues(9, m_MomentsOfInertia, 3, 0);
    writer->EndMFField();
  }
  if (m_dMass > 1e-7) {
    FormatNumber(text, m_dMass);
    writer->WriteValueField("mass", text);
  }
}

void CHAnimJoint::WriteHAnimFields(CSceneWriter* writer, bool after) {
  if (!writer || after) return;
  WriteHAnimName(writer, m_strHAnimName);
  CString text;
  if (std::fabs(m_LimitOrientation[3]) > 1e-7) {
    FormatVec4(text, m_LimitOrientation);
    writer->WriteValueField("limitOrientation", text);
  }
  constexpr double kHalfTurn = 3.14159265359;
  if (!(m_LLimit[0] <= -kHalfTurn && m_LLimit[1] <= -kHalfTurn && m_LLimit[2] <= -kHalfTurn))
    WriteHAnimTriple(writer, "llimit", m_LLimit);
  if (!(m_ULimit[0] >= kHalfTurn && m_ULimit[1] >= kHalfTurn && m_ULimit[2] >= kHalfTurn))
    WriteHAnimTriple(writer, "ulimit", m_ULimit);
  if (HAnimLength(m_Stiffness, 3) > 1e-7) WriteHAnimTriple(writer, "stiffness", m_Stiffness);

  // The skin binding: the vertices this joint moves, while a skinned
  // humanoid is written. The humanoid keeps, per skin vertex, its count of
  // influences; then, influence after influence, the joint's place in the
  // joint list and the weight.
  auto* humanoid = dynamic_cast<CHAnimHumanoid*>(writer->m_pSkinnedHumanoid);
  if (!humanoid || !writer->m_pJointList) return;
  POSITION place = writer->m_pJointList->Find(this);
  if (!place) return;
  int jointNumber = 0;
  for (POSITION pos = writer->m_pJointList->GetHeadPosition(); pos && pos != place;
       writer->m_pJointList->GetNext(pos))
    ++jointNumber;
  if (!humanoid->influenceCounts || !humanoid->influenceJoints || !humanoid->influenceWeights) return;
  std::vector<std::int32_t> indices;
  std::vector<double> weights;
  int influence = 0;
  for (int vertex = 0; vertex < humanoid->skinVertexCount; ++vertex) {
    const int count = humanoid->influenceCounts[vertex];
    for (int k = 0; k < count && influence < humanoid->influenceCount; ++k, ++influence) {
      if (humanoid->influenceJoints[influence] != jointNumber) continue;
      indices.push_back(vertex);
      weights.push_back(humanoid->influenceWeights[influence]);
    }
  }
  if (indices.empty()) return;
  writer->BeginMFField("skinCoordIndex", false);
  writer->WriteIntValues(static_cast<int>(indices.size()), indices.data(), 4);
  writer->EndMFField();
  writer->BeginMFField("skinCoordWeight", false);
  writer->WriteFloatValues(static_cast<int>(weights.size()), weights.data(), 3, 3);
  writer->EndMFField();
}

void CHAnimHumanoid::WriteHAnimFields(CSceneWriter* writer, bool after) {
  if (!writer) return;
  if (!after) {
    // The humanoid's own H-Anim fields, so an imported character keeps its
    // name, version and description through a round trip.
    WriteHAnimName(writer, m_strHAnimName);
    CString version = m_strVersion;
    version.Trim();
    // XML allows only the versions its document type lists.
    if (!writer->m_bXml || version == "1.0" || version == "2.0") writer->WriteStringFieldText("version", version, false);
    writer->WriteTextLinesField("info", m_strInfo);
    return;
  }
  // After the children: the skin's coordinates, as a USE of the Coordinate
  // that the skin face set was written with.
  auto* faces = dynamic_cast<CFaces*>(writer->m_pSkinFaceSet);
  if (writer->m_pSkinnedHumanoid != this || !faces) return;
  CNode__* shape = faces->GetParent();
  if (!shape || shape->m_nNodeKind != kNodeShape) return;
  CString name = faces->GetCoordinateDefName();
  if (!name.IsEmpty() && writer->IsNameWritten(name)) writer->WriteUse("skinCoord", "Coordinate", name);
}

// The DEF name of the Transform that carries the node.
CString CNode__::GetTransformDefName() {
  CGroup* transform = nullptr;
  if (m_nNodeKind == kNodeGroup && AsGroup()->m_nSubtype == kGroupTransform)
    transform = AsGroup();
  else
    transform = FindTransform();
  CNode__* linked = transform ? transform->GetLinkedNode() : nullptr;
  if (!transform || !linked) return m_strDefName;
  if (transform->AsHAnimJoint(true) || transform->AsHAnimHumanoid(true)) return transform->m_strDefName;
  if (linked->AsCADPart()) return linked->m_strDefName;
  if (!transform->m_strDefName.IsEmpty()) return transform->m_strDefName;
  if (!linked->m_strDefName.IsEmpty())
    return linked->m_nNodeKind == kNodeViewPoint ? linked->m_strDefName : "dad_" + linked->m_strDefName;
  return CString();
}

namespace {

void CollectHAnimBelow(CNode__* node, int kind, CObList& list, std::unordered_set<const CNode__*>& seen) {
  if (!node || !seen.insert(node).second || node->m_pUseTarget) return;
  const bool wanted = ((kind == 1 || kind == 5) && node->AsHAnimJoint(true)) ||
                      (kind == 2 && node->AsHAnimSegment(true)) || (kind == 3 && node->AsHAnimSite(true));
  if (wanted) list.AddTail(node);
  if (node->m_nNodeKind != kNodeGroup) return;
  CGroup* group = node->AsGroup();
  CollectHAnimBelow(group->m_pLinkedNode, kind, list, seen);
  for (POSITION pos = group->m_Children.GetHeadPosition(); pos;)
    CollectHAnimBelow(static_cast<CNode__*>(group->m_Children.GetNext(pos)), kind, list, seen);
}

}  // namespace

void CVrmlDoc::CollectHAnimNodes(CNode__* node, int kind, CObList& list) {
  list.RemoveAll();
  std::unordered_set<const CNode__*> seen;
  CollectHAnimBelow(node, kind, list, seen);
}

