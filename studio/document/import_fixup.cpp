// The fix-up of each imported node (scene walk 16, run after either reader
// over the import group, each node before its children): each node of the
// raw tree that a reader built is brought into the studio's model, one
// helper per kind of node. What X3D keeps in a node's own fields and the
// studio keeps on the node's carrier Transform moves there.
#include <cmath>
#include <vector>

#include "studio/document/node_places.h"
#include "studio/document/scene_walker.h"
#include "studio/document/vrml_doc.h"
#include "studio/import/imported_tree.h"
#include "studio/import/text_cursor.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/group.h"
#include "studio/scene/hanim.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/numeric.h"
#include "studio/scene/part_items.h"
#include "studio/scene/sensors_animation.h"

namespace {

CGroup* GroupOf(CNode__* node) { return node && node->m_nNodeKind == kNodeGroup ? node->AsGroup() : nullptr; }

// Carriers made by the import (the tree normalisation and this fix-up)
// carry this mark.
constexpr std::uint32_t kMadeCarrierMark = 8u;

// Whether a child of a LOD already stands as one of its levels: a carrier
// whose linked group is a level, or that the normalisation made around a
// group. A Transform at the identity whose only child is a plain group (the
// form the studio writes a level in) is taken as such a carrier: the group
// becomes its linked node. The level's inner group comes back through
// level.
bool IsLevelCarrier(CGroup* child, CGroup*& level) {
  level = nullptr;
  CGroup* linked = GroupOf(child->m_pLinkedNode);
  if (linked && (linked->m_nSubtype == kGroupLODLevel || (child->m_nOptions & kMadeCarrierMark))) {
    level = linked;
    return true;
  }
  // The normalisation has already made a file's Transform with one child
  // carry that child.
  if ((child->m_pLinkedNode && !linked) || child->m_nSubtype != kGroupTransform || child->IsHAnimNode(false) ||
      !child->m_bIdentity || child->m_Children.GetCount() != 1)
    return false;
  CGroup* only = GroupOf(static_cast<CNode__*>(child->m_Children.GetHead()));
  if (!only || (linked && only != linked) || only->IsHAnimNode(false) ||
      (only->m_nSubtype != kGroupPlain && only->m_nSubtype != kGroupLODLevel))
    return false;
  child->m_pLinkedNode = only;
  level = only;
  return true;
}

// Nodes that stand among a LOD's children without being one of its levels.
bool IsLevelContent(CNode__* node) {
  if (!node || node->AsRoute() || node->AsMetadata()) return false;
  if (CGenericNode* generic = node->AsGenericNode()) {
    const int role = generic->GetProtoKind();
    if (role == 1 || role == 7) return false;
  }
  return true;
}

// A LOD: every level stands in a carrier whose linked node is the level's
// inner group (subtype 7). Until the tree normalisation gives every child a
// carrier, a child that is not yet such a carrier is wrapped in a new
// carrier and inner group, whatever it is, so that no level loses its
// place, its transform or its range. Then level 0 gets range 0 and level
// i+1 the file's range i; the ranges the reader kept are freed. True when
// a level was made.
bool FixImportedLod(CGroup* lod) {
  std::vector<CNode__*> children;
  for (POSITION pos = lod->m_Children.GetHeadPosition(); pos;)
    children.push_back(static_cast<CNode__*>(lod->m_Children.GetNext(pos)));
  std::vector<CGroup*> levels;
  bool made = false;
  for (CNode__* child : children) {
    if (!IsLevelContent(child)) continue;
    CGroup* level = nullptr;
    if (CGroup* group = GroupOf(child); group && IsLevelCarrier(group, level)) {
      group->ResetTransformQuiet();
    } else {
      CGroup* carrier = nullptr;
      level = NewCarrierWithGroup(nullptr, nullptr, &carrier);
      lod->ReplaceChild(carrier, child);
      level->AddChild(child);
      carrier->ResetTransformQuiet();
      made = true;
    }
    level->m_nSubtype = kGroupLODLevel;
    levels.push_back(level);
  }
  if (lod->m_pPendingRanges) {
    if (!levels.empty()) levels[0]->SetLodRange(0);
    for (std::size_t i = 0; i < static_cast<std::size_t>(lod->m_nPendingRangeCount) && i + 1 < levels.size(); ++i)
      levels[i + 1]->SetLodRange(lod->m_pPendingRanges[i]);
    delete[] lod->m_pPendingRanges;
    lod->m_pPendingRanges = nullptr;
    lod->m_nPendingRangeCount = 0;
  }
  lod->SetWhichChoice(lod->m_nWhichChoice);
  return made;
}

bool IsVector(const double* value, const double* standard) {
  for (int i = 0; i < 3; ++i)
    if (std::fabs(value[i] - standard[i]) > 1e-7) return false;
  return true;
}

// The carrier of a node that places itself: the carrier the import gave it,
// or, for a node with a place of its own (`placed`) that no Transform
// carries or that a Transform of the file carries, a new one in its place
// among the parent's children (or in the parent's node field).
// Null when the node stays as it is: nothing to place, no parent, or a
// place that a PROTO interface drives. `made` tells whether the carrier is new.
CGroup* CarrierForPlacement(CNode__* node, bool placed, bool& made) {
  made = false;
  const bool bound = node->m_pIsList && !node->m_pIsList->IsEmpty();
  if (CGroup* carrier = CarrierOf(node)) {
    // A Transform of the file that carries the node keeps its own transform
    // (it may be turned, scaled, animated or referenced, and the node's
    // place is in its frame): the node gets a carrier of its own, in a plain
    // group between the two, as a Transform in a Transform stands.
    if (!placed || bound || (carrier->m_nOptions & kMadeCarrierMark)) return carrier;
    CGroup* between = WrapInNewGroup(node, carrier);
    between->m_nOptions |= kMadeCarrierMark;
    CGroup* own = WrapInNewGroup(node, between);
    own->m_nSubtype = kGroupTransform;
    own->m_nOptions |= kMadeCarrierMark;
    own->m_pLinkedNode = node;
    own->m_strContainerField = node->m_strContainerField;
    made = true;
    return own;
  }
  CNode__* parent = node->GetParent();
  if (!placed || !parent || bound) return nullptr;
  double identity[12];
  SetIdentityMatrix(identity);
  auto* carrier = new CGroup(identity, nullptr, nullptr);
  carrier->m_nSubtype = kGroupTransform;
  bool replaced = false;
  if (CGroup* group = parent->m_nNodeKind == kNodeGroup ? parent->AsGroup() : nullptr) {
    replaced = group->m_pLinkedNode != node && group->ReplaceChild(carrier, node);
  } else if (CGenericNode* generic = parent->AsGenericNode()) {
    replaced = generic->ReplaceChild(carrier, node);
  }
  if (!replaced) {
    delete carrier;
    return nullptr;
  }
  carrier->m_strContainerField = node->m_strContainerField;
  carrier->m_nOptions |= kMadeCarrierMark;
  carrier->m_Children.AddTail(node);
  node->SetParent(carrier);
  carrier->m_pLinkedNode = node;
  made = true;
  return carrier;
}

// The rotation that turns `from` (a unit vector) into the direction `to`:
// about from x to, by the angle between them (atan2 keeps directions
// opposite to `from` and near it exact); a half turn about `halfTurnAxis`
// when the two are opposite. False when no rotation is needed.
bool RotationTowards(const double* from, const double* to, const double* halfTurnAxis, double* rotation) {
  double d[3] = {to[0], to[1], to[2]};
  const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  if (!(length > 1e-7)) return false;
  for (double& c : d) c /= length;
  double axis[3];
  CrossProduct(from, d, axis);
  const double sine = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
  const double cosine = from[0] * d[0] + from[1] * d[1] + from[2] * d[2];
  if (sine <= 1e-7) {
    if (cosine > 0) return false;
    for (int i = 0; i < 3; ++i) rotation[i] = halfTurnAxis[i];
    rotation[3] = std::atan2(0.0, -1.0);
    return true;
  }
  for (int i = 0; i < 3; ++i) rotation[i] = axis[i] / sine;
  rotation[3] = std::atan2(sine, cosine);
  return true;
}

// The carrier takes the node's location (added to its translation) and the
// rotation that turns the node's default direction into its own; the node's
// fields return to their defaults, as the carrier now places it.
void MoveIntoCarrier(CGroup* carrier, double* location, double* direction, const double* standardDirection) {
  double translation[3];
  for (int i = 0; i < 3; ++i) translation[i] = carrier->m_Translation[i] + location[i];
  static const double kHalfTurnAxis[3] = {0, 1, 0};
  double rotation[4];
  const bool turned = direction && RotationTowards(standardDirection, direction, kHalfTurnAxis, rotation);
  carrier->SetNodeTransform(translation, turned ? rotation : nullptr, nullptr, nullptr, 1, 1);
  for (int i = 0; i < 3; ++i) location[i] = 0;
  if (direction)
    for (int i = 0; i < 3; ++i) direction[i] = standardDirection[i];
}

const double kOrigin[3] = {0, 0, 0};

// A Sound's location and direction (the direction turns the Sound's
// forward axis, 0 0 1). True when a carrier was made.
bool FixImportedSound(CSound* sound) {
  static const double kForward[3] = {0, 0, 1};
  const bool placed = !IsVector(sound->m_Location, kOrigin) || !IsVector(sound->m_Direction, kForward);
  bool made = false;
  if (CGroup* carrier = CarrierForPlacement(sound, placed, made))
    MoveIntoCarrier(carrier, sound->m_Location, sound->m_Direction, kForward);
  return made;
}

// A light's location and direction (the direction turns the light's down
// axis, 0 0 -1; a point light has none of its own). True when a carrier
// was made.
bool FixImportedLight(CLight* light) {
  static const double kDown[3] = {0, 0, -1};
  const bool directed = light->m_nLightType != kLightPoint;
  const bool placed = !IsVector(light->m_Location, kOrigin) || (directed && !IsVector(light->m_Direction, kDown));
  bool made = false;
  if (CGroup* carrier = CarrierForPlacement(light, placed, made))
    MoveIntoCarrier(carrier, light->m_Location, directed ? light->m_Direction : nullptr, kDown);
  return made;
}

// A proximity or visibility sensor's center (the region's middle): the
// carrier takes it, as it places the region. A proximity sensor always
// stands in a carrier: its center is written from the carrier, never from
// a Transform further up. True when a carrier was made.
bool FixImportedSensor(CSensor* sensor) {
  if (sensor->m_nSensorType != 1 && sensor->m_nSensorType != 2) return false;
  const bool placed = sensor->m_nSensorType == 2 || !IsVector(sensor->m_WorkCenter, kOrigin);
  bool made = false;
  if (CGroup* carrier = CarrierForPlacement(sensor, placed, made))
    MoveIntoCarrier(carrier, sensor->m_WorkCenter, nullptr, nullptr);
  return made;
}

// A reference to a Transform stands for the node that Transform carries:
// the reference's carrier takes the Transform's placement on top of its own
// (the Transform's applied first) and the reference points at the carried
// node, which gets a name when it has none, so that the export writes the
// reference as its USE. A Transform that carries nothing cannot be resolved
// so.
void FixImportedReference(CVrmlDoc* document, CRef* reference) {
  CGroup* target = GroupOf(reference->m_pTarget);
  if (!target || target->m_nSubtype != kGroupTransform) return;
  CGroup* carrier = GroupOf(reference->GetParent());
  if (!carrier || carrier->m_nSubtype != kGroupTransform) return;
  if (!target->m_pLinkedNode) throw CImportError("Error in USE resolution", 0);
  target->SetNodeTransform(nullptr, nullptr, nullptr, nullptr, 1, 1);
  carrier->SetNodeTransform(nullptr, nullptr, nullptr, nullptr, 1, 1);
  double product[12];
  MultiplyMatrices(carrier->m_Matrix, target->m_Matrix, product);
  carrier->SetTransformFromMatrix(product, false, 1);
  reference->SetReference(target->m_pLinkedNode);
  if (target->m_pLinkedNode->m_strDefName.IsEmpty()) document->AssignDefaultName(target->m_pLinkedNode);
}

// A Transform of a PROTO body whose translation, rotation, scale or center
// an interface field drives keeps those bindings in step with the
// instance's transform.
void MarkProtoTransformSync(CGroup* transform) {
  if (!transform->m_pIsList || transform->m_pIsList->IsEmpty()) return;
  CNode__* parent = transform->GetParent();
  CGenericNode* body = parent && parent->m_nNodeKind == kNodeGeneric ? parent->AsGenericNode() : nullptr;
  if (!body || body->m_strNodeType != "ProtoBody") return;
  for (POSITION pos = transform->m_pIsList->GetHeadPosition(); pos;) {
    auto* binding = dynamic_cast<CIsConnect*>(transform->m_pIsList->GetNext(pos));
    if (!binding) continue;
    const CString& field = binding->m_strNodeField;
    if (field == "translation" || field == "rotation" || field == "scale" || field == "center")
      binding->m_nTransformSync = 1;
  }
}

// An animation's key records and behaviour entries that name a Transform
// name what it carries; one that carries nothing, or no node at all, goes.
void FixImportedAnimation(CTProc* animation) {
  animation->PurgeDeadTriggers();
  auto resolve = [](CNode__*& node) {
    if (!node) return false;
    if (!node->IsTransformGroup()) return true;
    node = node->GetLinkedNode();
    return node != nullptr;
  };
  for (POSITION pos = animation->m_NodeKeys.GetHeadPosition(); pos;) {
    POSITION here = pos;
    auto* record = static_cast<CNodeKeyData*>(animation->m_NodeKeys.GetNext(pos));
    if (record && resolve(record->m_pNode)) continue;
    animation->m_NodeKeys.RemoveAt(here);
    delete record;
  }
  for (POSITION pos = animation->m_Triggers.GetHeadPosition(); pos;) {
    POSITION here = pos;
    auto* trigger = static_cast<CTrigger*>(animation->m_Triggers.GetNext(pos));
    if (trigger && resolve(trigger->m_pTarget)) continue;
    animation->m_Triggers.RemoveAt(here);
    delete trigger;
  }
}

// The nodes in a generic node's fields and the fields' names agree: a child
// of an ordinary node's field names the field as its containerField (an
// unnamed field and child both become "children"); the parts of a PROTO
// declaration, and the value of an interface declaration ("field"), name
// neither.
void FixImportedGenericFields(CGenericNode* generic) {
  const bool declaration = generic->m_strNodeType == "field";
  for (POSITION pos = generic->m_Fields.GetHeadPosition(); pos;) {
    auto* field = static_cast<CField*>(generic->m_Fields.GetNext(pos));
    if (field->m_nKind != 6 && field->m_nKind != 12) continue;
    ForEachNodeHeld(field, [&](CNode__* child) {
      CGenericNode* part = child->m_nNodeKind == kNodeGeneric ? child->AsGenericNode() : nullptr;
      const bool ordinary = !part || part->GetProtoKind() == 0 || part->m_strNodeType == "ProtoInstance";
      if (declaration || !ordinary) {
        field->SetName("");
        child->m_strContainerField.Empty();
        return;
      }
      const bool named = !field->m_strName.IsEmpty();
      if (child->m_strContainerField.IsEmpty()) {
        if (!named) field->SetName("children");
        child->m_strContainerField = field->m_strName.Get();
      } else if (!named) {
        field->SetName(child->m_strContainerField.GetString());
      }
    });
  }
}

// The metadata of each part of the node, and of each part's embedded
// nodes, belongs to that part.
void FixImportedMetadataParents(CNode__* node) {
  CNodeListItem item(nullptr, 0);
  for (int i = 0; node->GetChildAt(i, &item); ++i) {
    CNode__* child = item.m_pNode;
    if (!child) continue;
    if (child->m_pMetadata) child->m_pMetadata->SetParent(child);
    for (POSITION pos = child->GetEmbeddedChildren().GetHeadPosition(); pos;) {
      auto* embedded = static_cast<CNode__*>(child->GetEmbeddedChildren().GetNext(pos));
      if (embedded && embedded->m_pMetadata) embedded->m_pMetadata->SetParent(embedded);
    }
  }
}

// The kind of node a reference or ROUTE end is matched by in a replacement:
// the same type name or the same node kind.
bool IsSameSort(CNode__* node, const CString& typeName, int kind) {
  CString name;
  node->GetTypeName(name, 1);
  return name == typeName || node->m_nNodeKind == kind;
}

// The parts of a node other than itself and its carrier, in order.
std::vector<CNode__*> PartsBelow(CNode__* node) {
  std::vector<CNode__*> parts;
  CGroup* carrier = CarrierOf(node);
  CNodeListItem item(nullptr, 0);
  for (int i = 0; node->GetChildAt(i, &item); ++i)
    if (item.m_pNode && item.m_pNode != node && item.m_pNode != carrier) parts.push_back(item.m_pNode);
  return parts;
}

}  // namespace

CNode__* MapIntoReplacement(CNode__* node, CNode__* replacement) {
  if (!node || !replacement) return nullptr;
  CString typeName;
  node->GetTypeName(typeName, 1);
  const int kind = node->m_nNodeKind;
  int ordinal = -1;
  if (CNode__* top = node->FindChildLevelNode()) {
    ordinal = 0;
    for (CNode__* part : PartsBelow(top)) {
      if (IsSameSort(part, typeName, kind)) ++ordinal;
      if (part == node) break;
    }
  }
  int count = 0;
  for (CNode__* part : PartsBelow(replacement)) {
    if (!IsSameSort(part, typeName, kind)) continue;
    ++count;
    if (ordinal < 0 || count == ordinal) return part;
  }
  return replacement;
}

bool CVrmlDoc::PostImportFixUp(CNode__* node, void*) { return FixImportedNode(node); }

bool CVrmlDoc::FixImportedNode(CNode__* node) {
  if (!node) return false;
  FixImportedMetadataParents(node);
  if (node->m_nNodeKind == kNodeTProc && node->IsKindOf(RUNTIME_CLASS(CTProc))) {
    FixImportedAnimation(static_cast<CTProc*>(node));
    return false;
  }
  if (node->m_nNodeKind == kNodeGeneric) {
    if (CGenericNode* generic = node->AsGenericNode()) FixImportedGenericFields(generic);
    return false;
  }
  if (node->m_nNodeKind == kNodeRef && node->IsKindOf(RUNTIME_CLASS(CRef))) {
    FixImportedReference(this, static_cast<CRef*>(node));
    return false;
  }
  if (CGroup* group = GroupOf(node); group && group->m_nSubtype == kGroupTransform) MarkProtoTransformSync(group);
  if (CGroup* group = GroupOf(node); group && group->m_nSubtype == kGroupLOD) return FixImportedLod(group);
  if (node->m_nNodeKind == kNodeSound && node->IsKindOf(RUNTIME_CLASS(CSound)))
    return FixImportedSound(static_cast<CSound*>(node));
  if (node->m_nNodeKind == kNodeLight && node->IsKindOf(RUNTIME_CLASS(CLight)))
    return FixImportedLight(static_cast<CLight*>(node));
  if (node->m_nNodeKind == kNodeSensor && node->IsKindOf(RUNTIME_CLASS(CSensor)))
    return FixImportedSensor(static_cast<CSensor*>(node));
  return false;
}

void CVrmlDoc::HumanoidStep(CNode__* humanoid) {
  if (CHAnimHumanoid* prepared = humanoid ? humanoid->AsHAnimHumanoid(true) : nullptr) prepared->PrepareImported(this);
}

// The skin weights of the joints are not gathered here: the readers keep no
// skinCoordIndex or skinCoordWeight lists on the joints, and the skin's
// rebinding belongs to the modelling tools.
void CHAnimHumanoid::PrepareImported(CVrmlDoc* document) {
  CNode__* linked = GetLinkedNode();
  CGroup* inner = linked && linked->m_nNodeKind == kNodeGroup ? linked->AsGroup() : nullptr;
  if (!inner) return;
  std::vector<CNode__*> holders;
  for (POSITION pos = inner->m_Children.GetHeadPosition(); pos;) {
    auto* child = static_cast<CNode__*>(inner->m_Children.GetNext(pos));
    if (!child) continue;
    CSceneWalker finder(document, SceneWalkOp::FindByKind, 0);
    finder.m_flags = kNodeViewPoint;
    finder.Walk(child);
    if (finder.m_found) holders.push_back(child);
  }
  if (holders.size() < 2) return;
  const double origin[3] = {0, 0, 0};
  CGroup* carrier = nullptr;
  CGroup* group = NewCarrierWithGroup(inner, origin, &carrier);
  if (!group) return;
  for (CNode__* child : holders) {
    DetachEntry(child);
    AttachEntryAt(child, group, -1);
  }
}
