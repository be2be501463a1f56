// Carriers, sibling positions and the new groups made around nodes.
#include "studio/document/node_places.h"

#include "studio/document/node_matrices.h"

#include "studio/scene/generic_node.h"
#include "studio/scene/group.h"
#include "studio/scene/hanim.h"
#include "studio/scene/numeric.h"

// Treats a node and the Transform that carries it as one movable entry. CarrierOf decides from two
// links at once, the node's parent and that parent's linked node, and PlaceEntryOf builds on it to
// give the object that the index, detach and attach functions work on. A move has to read
// PlaceIndexOf before DetachEntry, because detaching clears the parent from which the index is
// found. The remaining functions make new groups and answer questions about frames and locks by
// walking or inverting what stands above a node.
CGroup* CarrierOf(CNode__* node) {
  CNode__* parent = node ? node->GetParent() : nullptr;
  if (!parent || !parent->IsTransformGroup() || parent == node) return nullptr;
  return parent->GetLinkedNode() == node ? parent->AsGroup() : nullptr;
}

CNode__* PlaceEntryOf(CNode__* node) {
  CGroup* carrier = CarrierOf(node);
  return carrier ? static_cast<CNode__*>(carrier) : node;
}

std::int32_t PlaceIndexOf(CNode__* entry) {
  CNode__* parent = entry ? entry->GetParent() : nullptr;
  CGroup* group = parent && parent->m_nNodeKind == kNodeGroup ? parent->AsGroup() : nullptr;
  if (!group) return -1;
  std::int32_t index = 0;
  // An entry whose parent link names a group that does not list it also ends in -1.
  for (POSITION pos = group->m_Children.GetHeadPosition(); pos; ++index)
    if (group->m_Children.GetNext(pos) == entry) return index;
  return -1;
}

void DetachEntry(CNode__* entry) {
  CNode__* parent = entry ? entry->GetParent() : nullptr;
  if (!parent) return;
  if (CGenericNode* generic = parent->AsGenericNode()) {
    generic->RemoveChildNode(entry);
  } else if (CGroup* group = parent->m_nNodeKind == kNodeGroup ? parent->AsGroup() : nullptr) {
    if (POSITION pos = group->m_Children.Find(entry)) group->m_Children.RemoveAt(pos);
    // Once this link is cleared, AttachEntryAt treats the emptied Transform as an ordinary ordered
    // group.
    if (group->m_pLinkedNode == entry) group->m_pLinkedNode = nullptr;
  }
  entry->SetParent(nullptr);
}

void AttachEntryAt(CNode__* entry, CNode__* parent, std::int32_t index) {
  if (!entry || !parent) return;
  CGroup* group = parent->m_nNodeKind == kNodeGroup ? parent->AsGroup() : nullptr;
  // A Transform that places nothing of its own holds its children in order
  // as any group does; a carrier takes the node into what it carries.
  if (group && (!group->IsTransformGroup() || !group->m_pLinkedNode)) {
    // With three children, index 1 inserts before the second, while index 3 finds no position and
    // appends.
    POSITION before = index >= 0 ? group->m_Children.FindIndex(index) : nullptr;
    if (before)
      group->m_Children.InsertBefore(before, entry);
    else
      group->m_Children.AddTail(entry);
    entry->SetParent(group);
    return;
  }
  entry->AttachToParent(parent);
}

CGroup* NewGroupForNode(const double* matrix, CNode__* parent, CNode__* linkedNode, CNode__* model) {
  CGroup* group = nullptr;
  // Only the H-Anim fields come from the model; matrix, parent and linked node are the caller's.
  if (CHAnimJoint* joint = model ? model->AsHAnimJoint(true) : nullptr) {
    auto* made = new CHAnimJoint(matrix, parent, linkedNode);
    made->CopyHAnimFields(*joint);
    group = made;
  } else if (CHAnimHumanoid* humanoid = model ? model->AsHAnimHumanoid(true) : nullptr) {
    auto* made = new CHAnimHumanoid(matrix, parent, linkedNode);
    made->CopyHAnimFields(*humanoid);
    group = made;
  } else {
    group = new CGroup(matrix, parent, linkedNode);
  }
  return group;
}

CGroup* NewCarrierWithGroup(CNode__* parent, const double* translation, CGroup** carrierOut) {
  double matrix[12];
  SetIdentityMatrix(matrix);
  for (int i = 0; i < 3; ++i) matrix[9 + i] = translation ? translation[i] : 0.0;
  auto* carrier = new CGroup(matrix, nullptr, nullptr);
  carrier->m_nSubtype = kGroupTransform;
  // Without a parent the carrier stays unattached and the caller must place or delete it, as
  // BuildProtoExpansion does.
  if (parent) carrier->AttachToParent(parent);
  double identity[12];
  SetIdentityMatrix(identity);
  auto* inner = new CGroup(identity, nullptr, nullptr);
  // The inner group needs all three links, child list, parent and linked node, or CarrierOf would
  // not recognise its carrier.
  carrier->m_Children.AddTail(inner);
  inner->SetParent(carrier);
  carrier->m_pLinkedNode = inner;
  if (carrierOut) *carrierOut = carrier;
  return inner;
}

void WorldToNodeLocal(CNode__* node, const double* world, double* out) {
  if (!node) {
    for (int i = 0; i < 3; ++i) out[i] = world[i];
    return;
  }
  double matrix[12], inverse[12];
  GetNodeWorldMatrix(node, matrix, true, nullptr);
  InvertMatrix(matrix, inverse);
  TransformPoint(inverse, world, out);
}

bool IsInLockedGroup(CNode__* node) {
  // The first step passes over the node's own carrier; from there each parent is tested up to the
  // root.
  for (CNode__* n = node ? node->GetParentSkippingTransform() : nullptr; n; n = n->GetParent())
    if (CGroup* group = n->m_nNodeKind == kNodeGroup ? n->AsGroup() : nullptr; group && group->m_nLocked) return true;
  return false;
}
