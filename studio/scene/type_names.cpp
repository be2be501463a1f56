// Every node's type name (the name shown to the user and the X3D element it
// becomes) and its pair of scene-tree images (selected / unselected).
// Display names come from the studio's string table so that they can be
// translated; X3D element names that are no entries there are fixed texts.
#include "platform/mfc/strtable.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/group.h"
#include "studio/scene/hanim.h"
#include "studio/scene/node_type_names.h"
#include "studio/scene/sensors_animation.h"

CString& LoadTypeName(CString& text, UINT id) {
  text.Empty();
  text.LoadString(id);
  return text;
}

int TreeImagePair(int selected, int selectedImage, int image) { return selected ? selectedImage : image; }

namespace {

// The zero-based position of the node in the list, -1 when absent.
int IndexInList(CObList& list, const CNode__* node) {
  int index = 0;
  for (POSITION pos = list.GetHeadPosition(); pos; ++index)
    if (list.GetNext(pos) == node) return index;
  return -1;
}

}  // namespace

// ---- grouping and H-Anim nodes ----

CString& CGroup::GetTypeName(CString& text, int elementName) {
  if (AsHAnimHumanoid(false)) return LoadTypeName(text, kIdsHAnimHumanoid);
  if (AsHAnimJoint(false)) return LoadTypeName(text, kIdsHAnimJoint);
  if (AsHAnimSegment(false)) return LoadTypeName(text, kIdsHAnimSegment);
  if (AsHAnimSite(false)) return LoadTypeName(text, kIdsHAnimSite);
  switch (m_nSubtype) {
    case kGroupAnchor: return LoadTypeName(text, kIdsAnchor);
    case kGroupBillboard: return LoadTypeName(text, kIdsBillboard);
    case kGroupTransform: return LoadTypeName(text, kIdsTransform);
    case kGroupLOD: return LoadTypeName(text, kIdsLOD);
    case kGroupSwitch: return LoadTypeName(text, kIdsSwitch);
    case kGroupLODLevel: {
      // An LOD item is written as a Group; the tree shows its place among the
      // children of the LOD that holds its Transform.
      if (elementName) return text = "Group";
      CGroup* owner = GetOwnerGroup();
      const int index = owner ? IndexInList(owner->m_Children, FindTransform()) : -1;
      if (index < 0) return text = "LOD Item";
      text.Format("LOD Item# %d", index);
      return text;
    }
    case kGroupCollision: return LoadTypeName(text, kIdsCollision);
    case kGroupLayer2D: return LoadTypeName(text, kIdsLayer2D);
    case kGroupLayer3D: return LoadTypeName(text, kIdsLayer3D);
    case kGroupLayoutGroup: return LoadTypeName(text, kIdsLayoutGroup);
    case kGroupScreenGroup: return LoadTypeName(text, kIdsScreenGroup);
    case kGroupCADAssembly: return LoadTypeName(text, kIdsCADAssembly);
    case kGroupCADFace: return LoadTypeName(text, kIdsCADFace);
    case kGroupCADLayer: return LoadTypeName(text, kIdsCADLayer);
    case kGroupCADPart: return LoadTypeName(text, kIdsCADPart);
    default: return text = "Group";
  }
}

int CGroup::GetTreeImage(int selected) {
  if (CHAnimJoint* joint = AsHAnimJoint(false)) return joint->GetTreeImage(selected);
  if (CHAnimHumanoid* humanoid = AsHAnimHumanoid(false)) return humanoid->GetTreeImage(selected);
  switch (m_nSubtype) {
    case kGroupAnchor: return TreeImagePair(selected, 49, 48);
    case kGroupBillboard: return TreeImagePair(selected, 47, 46);
    case kGroupLOD: return TreeImagePair(selected, 45, 44);
    case kGroupSwitch: return TreeImagePair(selected, 43, 42);
    case kGroupLayer2D: return 123;
    case kGroupLayer3D: return 122;
    case kGroupLayoutGroup: return 124;
    default: return TreeImagePair(selected, 33, 14);
  }
}

int CHAnimHumanoid::GetTreeImage(int selected) { return TreeImagePair(selected, 80, 79); }
int CHAnimJoint::GetTreeImage(int selected) { return TreeImagePair(selected, 82, 81); }
int CHAnimSegment::GetTreeImage(int selected) { return TreeImagePair(selected, 84, 83); }
int CHAnimSite::GetTreeImage(int) { return 86; }

// ---- generic nodes, routes and references ----

int CGenericNode::GetTreeImage(int selected) {
  if (m_pUseTarget || (m_nGenericFlags & 4)) return TreeImagePair(selected, 35, 16);
  const CString& type = m_strNodeType;
  if (type == "ProtoDeclare" || type == "ExternProtoDeclare") return TreeImagePair(selected, 111, 110);
  if (type == "ProtoBody") return TreeImagePair(selected, 113, 112);
  if (type == "ProtoInterface") return TreeImagePair(selected, 115, 114);
  if (type == "ProtoInstance") return TreeImagePair(selected, 117, 116);
  if (type == "field") return TreeImagePair(selected, 119, 118);
  if (type == "Script") return TreeImagePair(selected, 121, 120);
  if (type == "Group" || type == "Transform") return TreeImagePair(selected, 33, 14);
  return TreeImagePair(selected, 98, 97);
}

CString& CRoute::GetTypeName(CString& text, int) { return LoadTypeName(text, kIdsRoute); }
int CRoute::GetTreeImage(int selected) { return TreeImagePair(selected, 109, 108); }

CString& CRef::GetTypeName(CString& text, int) { return LoadTypeName(text, kIdsReference); }
int CRef::GetTreeImage(int selected) { return TreeImagePair(selected, 35, 16); }

// ---- sensors and animations ----

CString& CSensor::GetTypeName(CString& text, int) {
  switch (m_nSensorType) {
    case 1: return LoadTypeName(text, kIdsVisibilitySensor);
    case 2: return LoadTypeName(text, kIdsProximitySensor);
    case 3: return LoadTypeName(text, kIdsKeyboardSensor);
    case 4: return LoadTypeName(text, kIdsPlaneSensor);
    case 5: return LoadTypeName(text, kIdsCylinderSensor);
    case 6: return LoadTypeName(text, kIdsSphereSensor);
    default: return LoadTypeName(text, kIdsTouchSensor);
  }
}

int CSensor::GetTreeImage(int selected) {
  switch (m_nSensorType) {
    case 1: return TreeImagePair(selected, 55, 54);
    case 2: return TreeImagePair(selected, 57, 56);
    case 3: return TreeImagePair(selected, 88, 87);
    // The three drag sensors interleave their pairs.
    case 4: return TreeImagePair(selected, 91, 94);
    case 5: return TreeImagePair(selected, 93, 96);
    case 6: return TreeImagePair(selected, 92, 95);
    default: return TreeImagePair(selected, 40, 21);
  }
}

CString& CTProc::GetTypeName(CString& text, int) { return LoadTypeName(text, kIdsTimeSensor); }
int CTProc::GetTreeImage(int selected) { return TreeImagePair(selected, 41, 22); }
