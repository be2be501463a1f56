// The per-node fix-up of an import (scene walk 16): each node of the raw
// tree that a reader built is brought into the studio's model, one helper
// per kind of node.
#include <vector>

#include "studio/document/node_places.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/group.h"

namespace {

CGroup* GroupOf(CNode__* node) { return node && node->m_nNodeKind == kNodeGroup ? node->AsGroup() : nullptr; }

// Carriers made by the tree normalisation carry this mark.
constexpr std::uint32_t kMadeCarrierMark = 8u;

// Whether a child of a LOD already stands as one of its levels: a carrier
// whose linked group is a level, or that the normalisation made around a
// group. A Transform at the identity whose only child is a plain group (the
// form the studio writes a level in) is taken as such a carrier: the group
// becomes its linked node. The level's inner group comes back through
// level.
bool IsLevelCarrier(CGroup* child, CGroup*& level) {
  level = nullptr;
  if (CGroup* linked = GroupOf(child->m_pLinkedNode)) {
    level = linked;
    return linked->m_nSubtype == kGroupLODLevel || (child->m_nOptions & kMadeCarrierMark);
  }
  if (child->m_pLinkedNode || child->m_nSubtype != kGroupTransform || child->IsHAnimNode(false) ||
      !child->m_bIdentity || child->m_Children.GetCount() != 1)
    return false;
  CGroup* only = GroupOf(static_cast<CNode__*>(child->m_Children.GetHead()));
  if (!only || only->IsHAnimNode(false) || (only->m_nSubtype != kGroupPlain && only->m_nSubtype != kGroupLODLevel))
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
// i+1 the file's range i; the ranges the reader kept are freed.
void FixImportedLod(CGroup* lod) {
  std::vector<CNode__*> children;
  for (POSITION pos = lod->m_Children.GetHeadPosition(); pos;)
    children.push_back(static_cast<CNode__*>(lod->m_Children.GetNext(pos)));
  std::vector<CGroup*> levels;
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
}

}  // namespace

void CVrmlDoc::PostImportFixUp(CNode__* node, void*) { FixImportedNode(node); }

void CVrmlDoc::FixImportedNode(CNode__* node) {
  if (!node) return;
  if (CGroup* group = GroupOf(node); group && group->m_nSubtype == kGroupLOD) FixImportedLod(group);
}
