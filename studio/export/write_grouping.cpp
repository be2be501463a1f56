// The export of every grouping node (CGroup with its subtypes and the H-Anim
// classes that share it) and of the Transform fields. The writer decides per
// group whether its node is written or left out with its children written in
// its place (the carriers of single nodes, plain unmarked groups), wraps
// groups that behaviours show or hide in a Switch, and reports misplaced CAD
// nodes.
#include <cmath>

#include "studio/document/vrml_doc.h"
#include "studio/export/scene_writer.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/group.h"
#include "studio/scene/hanim.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/mesh_geometry.h"

namespace {

constexpr std::uint32_t kSwitchMark = 1u;
constexpr std::uint32_t kKeepMark = 4u;
constexpr std::uint32_t kEventMark = 0x20u;

CGroup* GroupOf(CNode__* node) { return node && node->m_nNodeKind == kNodeGroup ? node->AsGroup() : nullptr; }

bool IsSensor(CNode__* node) { return node && node->m_nNodeKind == kNodeSensor; }

// The group that a hide switch stands for: the linked group, or the group
// itself when it carries nothing.
CGroup* HideTarget(CGroup* group) {
  if (CGroup* linked = GroupOf(group->m_pLinkedNode)) return linked;
  return group->m_pLinkedNode ? nullptr : group;
}

bool NeedsHideSwitch(CGroup* group) {
  CGroup* target = HideTarget(group);
  if (!target) return false;
  if (target == group) return target->m_nHideOnExport != 0;
  return (target->m_nOptions & kSwitchMark) || target->m_nHideOnExport;
}

// Code 0 is the low edge, 2 the high one, anything else the middle.
const char* AlignName(int code, bool vertical) {
  if (vertical) return code == 0 ? "BOTTOM" : code == 2 ? "TOP" : "MIDDLE";
  return code == 0 ? "LEFT" : code == 2 ? "RIGHT" : "CENTER";
}
const char* ScaleModeName(int code) { return code == 1 ? "PIXEL" : code == 2 ? "FRACTION" : code == 3 ? "STRETCH" : "NONE"; }
const char* UnitsName(int code) { return code == 1 ? "FRACTION" : code == 2 ? "PIXEL" : "WORLD"; }
const char* LayerTypeName(int code) { return code == 0 ? "FOREGROUND" : code == 1 ? "BACKGROUND" : "MAIN"; }

// A pair of keywords as a two-element string list.
void WriteKeywordPair(CSceneWriter* writer, const char* name, const char* first, const char* second) {
  CStringList list;
  list.AddTail(first);
  list.AddTail(second);
  writer->WriteStringListField(name, list);
}

}  // namespace

// The layout keyword names of the layering nodes.
const char* LayoutHorizontalAlignName(int code) { return AlignName(code, false); }
const char* LayoutVerticalAlignName(int code) { return AlignName(code, true); }
const char* LayoutScaleModeName(int code) { return ScaleModeName(code); }
const char* LayoutUnitsName(int code) { return UnitsName(code); }
const char* LayerTypeKeyword(int code) { return LayerTypeName(code); }

// A carrier of a node that places itself (category bit 4: viewpoints,
// directional lights, navigation info ...) is not written; the joints'
// own rule comes with the H-Anim writers.
bool CGroup::OmitsOwnNode(CSceneWriter*) {
  if (!m_pLinkedNode || !(m_pLinkedNode->GetCategory() & 4)) return false;
  return !(m_nOptions & 0x10u) || m_pLinkedNode->m_nNodeKind == kNodeViewPoint;
}

int CollectInstanceTransformIsMask(CGroup*, CVrmlDoc*) { return 0; }

void CGroup::WriteTransformFields(CSceneWriter* writer) {
  CString text;
  if (writer->FormatVec3(text, m_Translation, 0)) writer->WriteValueField("translation", text);
  if (FormatVec4(text, m_Rotation)) writer->WriteValueField("rotation", text);
  if (FormatVec4(text, m_ScaleOrientation)) writer->WriteValueField("scaleOrientation", text);
  bool unit = true;
  for (double s : m_Scale)
    if (!(std::fabs(FiniteOrZero(s) - 1.0) <= 1e-7 + 1e-12)) unit = false;  // 1e-7 as printed
  if (!unit) {
    writer->FormatVec3(text, m_Scale, 0);
    writer->WriteValueField("scale", text);
  }
  if (writer->FormatVec3(text, m_Center, 0)) writer->WriteValueField("center", text);
}

namespace {

// The skin of a humanoid: the face set of the first Shape directly below it
// (or below its linked group); null when none.
CFaces* HumanoidSkinMesh(CGroup* humanoid) {
  CGroup* holder = GroupOf(humanoid->m_pLinkedNode) ? GroupOf(humanoid->m_pLinkedNode) : humanoid;
  for (POSITION pos = holder->m_Children.GetHeadPosition(); pos;) {
    CNode__* child = static_cast<CNode__*>(holder->m_Children.GetNext(pos))->ResolveLinkedNode();
    if (child && child->m_nNodeKind == kNodeShape) {
      CNode__* geometry = static_cast<CShape*>(child)->m_pGeometry;
      if (geometry && geometry->m_nNodeKind == kNodeFaces && !geometry->m_pUseTarget) return static_cast<CFaces*>(geometry);
    }
  }
  return nullptr;
}

// Whether the humanoid's binding covers every point of its skin.
bool SkinIsReady(CHAnimHumanoid* humanoid, CFaces* skin) {
  return humanoid->influenceCounts && humanoid->influenceJoints && humanoid->influenceWeights &&
         humanoid->skinVertexCount > 0 && skin && humanoid->skinVertexCount == skin->m_pointCount;
}

}  // namespace

// A humanoid has no children field: its children are its skeleton, the
// Viewpoints among them its viewpoints and, while its skin is bound, the
// skin Shape its skin. A humanoid with a linked group takes the children of
// that group.
void CGroup::WriteHumanoidChildren(CSceneWriter* writer) {
  CGroup* holder = GroupOf(m_pLinkedNode) ? GroupOf(m_pLinkedNode) : this;
  // 1 skeleton, 2 viewpoint, 4 skin.
  auto classify = [&](CNode__* child) {
    CNode__* carried = child->ResolveLinkedNode();
    if (carried && carried->m_nNodeKind == kNodeViewPoint) return 2;
    if (carried && writer->m_pSkinFaceSet && writer->m_pSkinnedHumanoid == this && carried->m_nNodeKind == kNodeShape &&
        static_cast<CShape*>(carried)->m_pGeometry == writer->m_pSkinFaceSet)
      return 4;
    return 1;
  };
  CObList joints;
  CObList* savedJoints = writer->m_pJointList;
  if (writer->m_pSkinnedHumanoid == this && writer->m_pDocument) {
    writer->m_pDocument->CollectHAnimNodes(this, 5, joints);
    writer->m_pJointList = &joints;
  }
  for (int kind : {1, 4, 2}) {
    const char* field = kind == 1 ? "skeleton" : kind == 4 ? "skin" : "viewpoints";
    bool any = false;
    for (POSITION pos = holder->m_Children.GetHeadPosition(); pos && !any;)
      if (classify(static_cast<CNode__*>(holder->m_Children.GetNext(pos))) == kind) any = true;
    if (!any || writer->IsFieldIsConnected(field)) continue;
    writer->BeginMFField(field, true);
    for (POSITION pos = holder->m_Children.GetHeadPosition(); pos;) {
      CNode__* child = static_cast<CNode__*>(holder->m_Children.GetNext(pos));
      if (classify(child) != kind) continue;
      CNode__* saved = writer->m_pCurrentChild;
      writer->m_pCurrentChild = child;
      if (kind == 4)
        writer->WriteSkinShapeAtRest(child);
      else
        child->Write(writer);
      writer->m_pCurrentChild = saved;
    }
    writer->EndMFField();
  }
  writer->m_pJointList = savedJoints;
}

int CGroup::Write(CSceneWriter* writer) {
  // A view's background layer belongs to the editor window, not the world.
  if (IsViewLayerNode(this)) return 0;
  CVrmlDoc* document = writer->m_pDocument;
  int subtype = m_nSubtype;
  bool layering = subtype == kGroupLayer2D || subtype == kGroupLayer3D || subtype == kGroupLayoutGroup ||
                  subtype == kGroupScreenGroup;
  // 1. Extension nodes.
  if (writer->m_nExportExtensions != 1 && layering) {
    CString label = document ? document->GetNodeLabel(this) : m_strDefName;
    writer->m_strMessages += "Warning: " + label +
                             " is a Zorv Extension.\r\nPlease check Zorv Extension in your Export Options\r\nSkipping Node\r\n\r\n";
    ++writer->m_nWarningCount;
    return 0;
  }
  // 2. A group met again is written as USE, once its node was written.
  if (writer->TestAndRecordDefName(m_strDefName) && writer->IsDefNameWritten(m_strDefName, this)) {
    CString type = GetWrittenTypeName();
    if (type.IsEmpty()) GetTypeName(type, 1);
    writer->WriteUse("", type, m_strDefName);
    return 0;
  }
  // 3. A humanoid whose skin is bound writes its skin and the joints'
  // binding; the writer remembers both while the humanoid is written.
  CNode__* savedHumanoid = writer->m_pSkinnedHumanoid;
  CNode__* savedSkin = writer->m_pSkinFaceSet;
  if (CHAnimHumanoid* humanoid = AsHAnimHumanoid(true)) {
    CFaces* skin = HumanoidSkinMesh(this);
    if (SkinIsReady(humanoid, skin)) {
      writer->m_pSkinnedHumanoid = humanoid;
      writer->m_pSkinFaceSet = skin;
    }
  }
  // 4. Transform parts driven by a PROTO instance are neutral while written.
  double savedRecord[13];
  int driven = CollectInstanceTransformIsMask(this, document);
  if (driven) {
    for (int i = 0; i < 3; ++i) {
      savedRecord[i] = m_Translation[i];
      savedRecord[3 + i] = m_Center[i];
      savedRecord[6 + i] = m_Scale[i];
    }
    for (int i = 0; i < 4; ++i) savedRecord[9 + i] = m_Rotation[i];
    double neutral[13];
    for (int i = 0; i < 13; ++i) neutral[i] = savedRecord[i];
    if (driven & 1) neutral[0] = neutral[1] = neutral[2] = 0;
    if (driven & 2) neutral[9] = 0, neutral[10] = 1, neutral[11] = 0, neutral[12] = 0;
    if (driven & 4) neutral[6] = neutral[7] = neutral[8] = 1;
    if (driven & 8) neutral[3] = neutral[4] = neutral[5] = 0;
    SetTransformFromRecord(neutral, 0, 1);
  }
  // 5. The hide switch.
  bool hideSwitch = NeedsHideSwitch(this);
  // 6. Groups that behaviours switch.
  if (subtype == kGroupSwitch || (m_nOptions & kSwitchMark)) writer->m_BehaviourNodes.AddTail(this);

  // 7. Whether the group's own node is written.
  bool omitted = false;
  void* referenced = nullptr;
  bool isTarget = writer->m_NodeSet.Lookup(this, referenced);
  // IS bindings, metadata, a USE and the target of a reference or ROUTE
  // need the group's own node.
  if (!(m_pIsList && !m_pIsList->IsEmpty()) && !m_pMetadata && !isTarget && !m_pUseTarget) {
    bool sensorChild = false;
    if (subtype != kGroupTransform)
      for (POSITION pos = m_Children.GetHeadPosition(); pos;)
        if (IsSensor(static_cast<CNode__*>(m_Children.GetNext(pos))->ResolveLinkedNode())) sensorChild = true;
    if (!sensorChild) {
      omitted = OmitsOwnNode(writer);
      bool decided = false;
      if (m_pLinkedNode && writer->m_pSkinFaceSet) {
        CNode__* carried = m_pLinkedNode;
        if (carried->m_nNodeKind == kNodeShape) carried = static_cast<CShape*>(carried)->m_pGeometry;
        if (carried == writer->m_pSkinFaceSet) {
          omitted = true;
          decided = true;
          for (int i = 0; i < 12; ++i) writer->m_SkinPointMatrix[i] = m_Matrix[i];
          writer->m_pSkinPointTransform = writer->m_SkinPointMatrix;
        }
      }
      if (!decided && !omitted && !hideSwitch && !IsHAnimNode(false) && !(m_nOptions & kKeepMark)) {
        bool marked = (m_nOptions & (kSwitchMark | kEventMark)) != 0;
        if (m_pLinkedNode) {
          CGroup* linkedGroup = GroupOf(m_pLinkedNode);
          bool needsNoCarrier = !document || !document->HasCarrierTransform(m_pLinkedNode);
          if (needsNoCarrier && !marked && !(linkedGroup && (linkedGroup->m_nOptions & kSwitchMark))) omitted = true;
        } else if (!marked && subtype == kGroupPlain) {
          omitted = true;
        }
      }
    }
  }
  if (m_pLinkedNode && m_pLinkedNode->AsCADPart()) omitted = true;
  // The carrier the import gave a PROTO or EXTERNPROTO declaration holds
  // nothing of the scene: the declaration pass writes the declaration.
  if (m_pLinkedNode && m_Children.GetCount() == 1 && !isTarget && !m_pUseTarget)
    if (CGenericNode* generic = m_pLinkedNode->AsGenericNode())
      if (generic->m_strNodeType == "ProtoDeclare" || generic->m_strNodeType == "ExternProtoDeclare") omitted = true;

  // 8. CAD checks; they only report.
  auto cadError = [&](const char* text) {
    writer->m_strMessages += CString(text) + m_strDefName + ", " + GetExtra().m_strCADName + "\r\n\r\n";
    ++writer->m_nErrorCount;
  };
  if (subtype == kGroupCADFace) {
    if (m_Children.GetCount() > 1) cadError("Error: CADFace Nodes must have only one child!: ");
    if (!m_Children.IsEmpty()) {
      CNode__* first = static_cast<CNode__*>(m_Children.GetHead())->ResolveLinkedNode();
      CGroup* firstGroup = GroupOf(first);
      if (!(first->AsShape() || (firstGroup && firstGroup->m_nSubtype == kGroupLOD)))
        cadError("Error: Children of CADFace Nodes must be either a Shape or LOD!: ");
    }
  }
  if (subtype == kGroupCADPart)
    for (POSITION pos = m_Children.GetHeadPosition(); pos;) {
      CNode__* child = static_cast<CNode__*>(m_Children.GetNext(pos))->ResolveLinkedNode();
      if (!child->AsCADFace()) {
        cadError("Error: Children of CADPart Nodes must be a CADFace Node");
        break;
      }
    }

  // 9. The hide switch head.
  if (hideSwitch) {
    CGroup* target = HideTarget(this);
    writer->WriteNodeBegin("Switch", CString("hide_switch_") + target->m_strDefName, nullptr);
    writer->WriteIntField("whichChoice", target->m_nHideOnExport ? -1 : 0);
    writer->BeginMFField(writer->m_bX3dNodeSet ? "children" : "choice", true);
  }

  bool usedHead = false;
  if (!omitted) {
    // 11. The node head.
    CString type;
    switch (subtype) {
      case kGroupTransform:
        type = AsHAnimJoint(true) ? "HAnimJoint" : AsHAnimHumanoid(true) ? "HAnimHumanoid" : "Transform";
        break;
      case kGroupLOD: type = "LOD"; break;
      case kGroupSwitch: type = "Switch"; break;
      case kGroupPlain:
      case kGroupVertebra:
      case kGroupLODLevel:
        type = AsHAnimSegment(true) ? "HAnimSegment" : AsHAnimSite(true) ? "HAnimSite" : "Group";
        break;
      default: GetTypeName(type, 1); break;
    }
    CString def = (subtype == kGroupTransform && m_pLinkedNode) ? GetTransformDefName() : m_strDefName;
    CGroup* owner = GetOwnerGroup();
    if (subtype == kGroupLOD && owner && owner->m_nSubtype == kGroupCADFace)
      usedHead = writer->WriteFieldNodeBegin("shape", type, def, this);
    else
      usedHead = writer->WriteNodeBegin(type, def, this);
  }

  if (!omitted && !usedHead) {
    // 12. Fields.
    CString text;
    switch (subtype) {
      case kGroupTransform: WriteTransformFields(writer); break;
      case kGroupCADPart:
        if (CGroup* transform = FindTransform()) transform->WriteTransformFields(writer);
        writer->WriteStringFieldText("name", GetExtra().m_strCADName, false);
        break;
      case kGroupAnchor:
        if (!m_strUrl.IsEmpty()) {
          writer->WriteTextLinesField("url", m_strUrl);
          if (!m_strDescription.IsEmpty()) writer->WriteStringFieldText("description", m_strDescription, false);
          // parameter is a list of strings (an MFString), as url is.
          if (!GetExtra().m_strParameter.IsEmpty()) writer->WriteTextLinesField("parameter", GetExtra().m_strParameter);
        }
        break;
      case kGroupBillboard:
        writer->FormatVec3(text, GetExtra().m_AxisOfRotation, 0);
        writer->WriteValueField("axisOfRotation", text);
        break;
      case kGroupSwitch: writer->WriteIntField("whichChoice", m_nWhichChoice); break;
      case kGroupCollision:
        // X3D names the field "enabled" in both encodings; VRML97 "collide".
        if (!m_nCollide) writer->WriteBoolField(writer->m_bX3dNodeSet ? "enabled" : "collide", false);
        break;
      case kGroupLayer2D:
      case kGroupLayer3D:
      case kGroupLayoutGroup:
        if (subtype != kGroupLayoutGroup) {
          if (GetExtra().m_dTransparency > 1e-7) writer->WriteFloatField("transparency", GetExtra().m_dTransparency);
          writer->WriteStringFieldText("type", LayerTypeName(GetExtra().m_nLayerType), false);
          if (subtype == kGroupLayer3D) {
            writer->WriteBoolField("autoOrient", GetExtra().m_nAutoOrient != 0);
            break;
          }
        }
        if (!writer->WriteFieldNodeBegin("layout", "Layout", m_LayoutNode.m_strDefName, &m_LayoutNode)) {
          WriteKeywordPair(writer, "align", AlignName(GetExtra().m_Align[0], false), AlignName(GetExtra().m_Align[1], true));
          WriteKeywordPair(writer, "scaleMode", ScaleModeName(GetExtra().m_ScaleMode[0]), ScaleModeName(GetExtra().m_ScaleMode[1]));
          // size and offset are MFFloat: the classic encodings bracket their
          // two values.
          writer->FormatVec2(text, GetExtra().m_Size, 0);
          writer->WriteValueField("size", writer->m_bXml ? text : "[" + text + "]");
          WriteKeywordPair(writer, "sizeUnits", UnitsName(GetExtra().m_SizeUnits[0]), UnitsName(GetExtra().m_SizeUnits[1]));
          if (writer->FormatVec2(text, GetExtra().m_Offset, 0)) {
            writer->WriteValueField("offset", writer->m_bXml ? text : "[" + text + "]");
            WriteKeywordPair(writer, "offsetUnits", UnitsName(GetExtra().m_OffsetUnits[0]), UnitsName(GetExtra().m_OffsetUnits[1]));
          }
          writer->WriteNodeEnd();
        }
        break;
      case kGroupCADAssembly:
      case kGroupCADFace: writer->WriteStringFieldText("name", GetExtra().m_strCADName, false); break;
      case kGroupCADLayer:
        writer->WriteStringFieldText("name", GetExtra().m_strCADName, false);
        writer->BeginMFField("visible", false);
        writer->WriteBoolValues(m_pVisible ? m_nVisibleCount : 0, m_pVisible, 4);
        writer->EndMFField();
        break;
      case kGroupLOD: {
        writer->BeginMFField("range", false);
        bool first = true;
        for (POSITION pos = m_Children.GetHeadPosition(); pos;) {
          CNode__* child = static_cast<CNode__*>(m_Children.GetNext(pos));
          if (first) {
            first = false;
            continue;
          }
          CGroup* item = GroupOf(child->ResolveLinkedNode());
          if (item && item->m_nSubtype == kGroupLODLevel) {
            FormatNumber(text, item->m_dRange);
            writer->WriteLine(text);
          }
        }
        writer->EndMFField();
        break;
      }
      default: break;
    }
    // 13. The bounding box, when asked for.
    CGroup* linkedGroup = GroupOf(m_pLinkedNode);
    (void)linkedGroup;
    if (document && document->m_Export.m_bBoundingBoxes && subtype != kGroupLOD && subtype != kGroupSwitch &&
        subtype != kGroupTransform && !(m_pLinkedNode && m_pLinkedNode->GetCategory() == 2) &&
        m_BBoxSize[0] > 1e-7 && m_BBoxSize[1] > 1e-7 && m_BBoxSize[2] > 1e-7) {
      writer->FormatVec3(text, m_BBoxSize, 0);
      writer->WriteValueField("bboxSize", text);
      writer->FormatVec3(text, m_BBoxCenter, 0);
      writer->WriteValueField("bboxCenter", text);
    }
    // 14. H-Anim fields before the children.
    WriteHAnimFields(writer, false);
  }

  if (!usedHead) {
    // 15. Children.
    const char* field = "children";
    if (!writer->m_bX3dNodeSet && subtype == kGroupLOD) field = "level";
    if (!writer->m_bX3dNodeSet && subtype == kGroupSwitch) field = "choice";
    auto writeChildren = [&] {
      for (POSITION pos = m_Children.GetHeadPosition(); pos;) {
        CNode__* child = static_cast<CNode__*>(m_Children.GetNext(pos));
        CNode__* saved = writer->m_pCurrentChild;
        writer->m_pCurrentChild = child;
        child->Write(writer);
        writer->m_pCurrentChild = saved;
      }
    };
    if (omitted) {
      writeChildren();
    } else if (AsHAnimHumanoid(true)) {
      WriteHumanoidChildren(writer);
    } else if (!writer->IsFieldIsConnected(field)) {
      if (subtype == kGroupCADFace) {
        writeChildren();
      } else {
        writer->BeginMFField(field, true);
        writeChildren();
        writer->EndMFField();
      }
    }
    // 16. H-Anim fields after the children, the node end.
    if (!omitted) {
      WriteHAnimFields(writer, true);
      writer->WriteNodeEnd();
    }
  }

  // 17. The hide switch end.
  if (hideSwitch) {
    writer->EndMFField();
    writer->WriteNodeEnd();
  }
  // 18. Restore.
  writer->m_pSkinPointTransform = nullptr;
  writer->m_pSkinnedHumanoid = savedHumanoid;
  writer->m_pSkinFaceSet = savedSkin;
  if (driven) SetTransformFromRecord(savedRecord, 0, 1);
  return 0;
}
