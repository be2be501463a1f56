// The normalisation of a freshly imported tree into the studio's editing
// form, which both importers run over the group they filled: the readers
// build the nodes as the file has them (groups with many children,
// Transforms in Transforms, USE anywhere), the studio wants each object in
// a carrier Transform of its own whose linked node it is, plain groups that
// hold carriers, and references only where its reference node can stand.
// Groups this pass makes carry option value 8; every other group it visits
// gets value 4, the mark by which the export keeps the file's groups.
#include "studio/import/imported_tree.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "studio/document/scene_walker.h"
#include "studio/document/vrml_doc.h"
#include "studio/import/text_cursor.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/group.h"
#include "studio/scene/hanim.h"
#include "studio/scene/leaf_nodes.h"

namespace {

constexpr std::uint32_t kNormalisedGroupMark = 8u;
constexpr std::uint32_t kKeepMark = 4u;

CGroup* TreeGroupOf(CNode__* node) { return node && node->m_nNodeKind == kNodeGroup ? node->AsGroup() : nullptr; }

bool IsTransformNode(CNode__* node) {
  CGroup* group = TreeGroupOf(node);
  return group && group->m_nSubtype == kGroupTransform;
}

[[noreturn]] void FailNormalisation(const char* message) { throw CImportError(message, 0); }

CRef* AsTreeReference(CNode__* node) {
  return node && node->m_nNodeKind == kNodeRef && node->IsKindOf(RUNTIME_CLASS(CRef)) ? static_cast<CRef*>(node)
                                                                                    : nullptr;
}

// What one normalisation keeps: the transform map, the references below
// the root (so that none is left pointing at a node the pass deletes), the
// root, which the drivers place themselves, and the plain group that is the
// root's only node (ROUTEs, declarations and event-only nodes aside), which stands where the root stands.
struct NormalisationPass {
  CVrmlDoc* document;
  CMapPtrToPtr& transforms;
  CNode__* root;
  std::vector<CRef*> references;
  CNode__* soleGroup = nullptr;
};

// A world whose scene is one plain group (as the studio writes an import
// group that it keeps, and as many worlds wrap their whole scene) has that
// group in the import group's place: like the import group it is placed
// where the import goes, so it gets no carrier, which would be written as a
// Transform the world never had (and once more around the studio's own
// export each time it is read again).
// Nodes that only pass events on (time sensors, interpolators, event
// utilities and scripts), which the studio writes beside the scene's group
// for its animations and behaviour entries: they have no place in the
// scene either.
bool IsEventOnlyNode(const CGenericNode* generic) {
  static const char* const kTypes[] = {"TimeSensor",       "EaseInEaseOut",   "BooleanToggle", "BooleanFilter",
                                       "BooleanTrigger",   "BooleanSequencer", "IntegerTrigger", "IntegerSequencer",
                                       "TimeTrigger",      "Script"};
  const CString& type = generic->m_strNodeType;
  if (type.GetLength() > 12 && type.Right(12) == "Interpolator") return true;
  for (const char* name : kTypes)
    if (type == name) return true;
  return false;
}

// Such a node, or a Transform at the identity that holds only such a node
// (as the studio writes the carrier of one).
bool IsEventOnlyEntry(CNode__* node) {
  if (CGenericNode* generic = node->AsGenericNode()) return IsEventOnlyNode(generic);
  CGroup* group = TreeGroupOf(node);
  if (!group || group->m_nSubtype != kGroupTransform || !group->m_bIdentity || group->m_Children.GetCount() != 1 ||
      group->IsHAnimNode(false))
    return false;
  CGenericNode* only = static_cast<CNode__*>(group->m_Children.GetHead())->AsGenericNode();
  return only && IsEventOnlyNode(only);
}

CNode__* SolePlainGroupOf(CGroup* root) {
  CNode__* sole = nullptr;
  for (POSITION pos = root->m_Children.GetHeadPosition(); pos;) {
    auto* child = static_cast<CNode__*>(root->m_Children.GetNext(pos));
    if (!child || child->AsRoute() || IsEventOnlyEntry(child)) continue;
    // PROTO and EXTERNPROTO declarations are no part of the scene either.
    if (CGenericNode* generic = child->AsGenericNode())
      if (generic->m_strNodeType == "ProtoDeclare" || generic->m_strNodeType == "ExternProtoDeclare") continue;
    if (sole) return nullptr;
    sole = child;
  }
  CGroup* group = TreeGroupOf(sole);
  if (!group || group->m_nSubtype != kGroupPlain || group->IsHAnimNode(false)) return nullptr;
  return sole;
}

// The new carrier of a node that stands under a group without a linked
// node or in a generic node's field: a Transform marked as made here whose
// linked node is the node. A CADPart's transform moves to its carrier; the
// CADPart itself stays at the identity, locked.
CGroup* WrapInNewCarrier(CNode__* node, CNode__* parent) {
  CGroup* carrier = WrapInNewGroup(node, parent);
  carrier->m_nSubtype = kGroupTransform;
  carrier->m_nOptions |= kNormalisedGroupMark;
  carrier->m_pLinkedNode = node;
  carrier->m_strContainerField = node->m_strContainerField;
  if (CGroup* part = node->AsCADPart()) {
    carrier->SetNodeTransform(part->m_Translation, part->m_Rotation, part->m_Center, part->m_Scale, 1, 1);
    part->ResetAndLockTransform();
  }
  return carrier;
}

// A node that the pass deletes may be what references, USE targets or
// ROUTE ends of the rest of the tree point at: they let go of it, and the
// transform map forgets it.
void ForgetRemovedSubtree(NormalisationPass& pass, CNode__* gone) {
  CSceneWalker redirect(pass.document, SceneWalkOp::RedirectUsesQuiet, reinterpret_cast<std::intptr_t>(gone));
  redirect.m_node = nullptr;
  if (pass.root) redirect.Walk(pass.root);
  std::erase_if(pass.references, [gone](CRef* ref) { return CNode__::IsInSubtreeOf(ref, gone); });
  for (CRef* ref : pass.references)
    if (ref->m_pTarget && CNode__::IsInSubtreeOf(ref->m_pTarget, gone)) ref->m_pTarget = nullptr;
  std::vector<void*> keys;
  for (POSITION pos = pass.transforms.GetStartPosition(); pos;) {
    void* key = nullptr;
    void* value = nullptr;
    pass.transforms.GetNextAssoc(pos, key, value);
    if (CNode__::IsInSubtreeOf(static_cast<CNode__*>(key), gone)) keys.push_back(key);
    else if (value && CNode__::IsInSubtreeOf(static_cast<CNode__*>(value), gone)) pass.transforms.SetAt(key, nullptr);
  }
  for (void* key : keys) pass.transforms.RemoveKey(key);
}

bool HasHAnimSegmentChild(CGroup* group) {
  for (POSITION pos = group->m_Children.GetHeadPosition(); pos;) {
    auto* child = static_cast<CNode__*>(group->m_Children.GetNext(pos));
    if (child && child->AsHAnimSegment(true)) return true;
  }
  return false;
}

// Where a node stands: a carrier, a wrapper group or the node itself.
void PlaceImportedNode(CNode__* node) {
  CGroup* group = TreeGroupOf(node);
  // A Transform with one child carries it.
  if (group && group->m_nSubtype == kGroupTransform && group->m_Children.GetCount() == 1) {
    group->m_pLinkedNode = static_cast<CNode__*>(group->m_Children.GetHead());
    CNode__* parent = node->GetParent();
    if (CGroup* parentGroup = TreeGroupOf(parent); parentGroup && parentGroup->m_pLinkedNode) {
      CGroup* between = WrapInNewGroup(node, parent);
      between->m_nOptions |= kNormalisedGroupMark;
      parentGroup->m_pLinkedNode = between;
    }
    return;
  }
  CNode__* parent = node->GetParent();
  CGroup* parentGroup = TreeGroupOf(parent);
  CGenericNode* parentGeneric = parent ? parent->AsGenericNode() : nullptr;
  if (!parentGroup && !parentGeneric) FailNormalisation("Invalid Transform parameter");
  // A Transform group places itself: it carries its children through the
  // inner group it gets below, so it needs no carrier of its own (one would
  // be written as a further Transform around it, once more each time the
  // written world is read again).
  if (parentGroup) {
    if (!parentGroup->m_pLinkedNode && !IsTransformNode(node)) WrapInNewCarrier(node, parent);
  } else if (CGenericNode* generic = node->AsGenericNode()) {
    if (generic->m_strNodeType == "TimeSensor") WrapInNewCarrier(node, parent);
  } else if (!IsTransformNode(node)) {
    WrapInNewCarrier(node, parent);
  }
}

int NormalizeNode(NormalisationPass& pass, CNode__* node);

// A Transform that others carry or reference gets the groups the studio
// needs around it and an inner group for its children.
void ReshapeImportedTransform(NormalisationPass& pass, CGroup* transform) {
  if (CGroup* parent = TreeGroupOf(transform->GetParent()); parent && parent->m_nSubtype == kGroupTransform) {
    CGroup* between = WrapInNewGroup(transform, parent);
    between->m_nOptions |= kNormalisedGroupMark;
    parent->m_pLinkedNode = between;
  }
  void* value = nullptr;
  if (CNode__* parent = transform->GetParent(); parent && pass.transforms.Lookup(transform, value)) {
    // References to the Transform go to a new group around it, itself in
    // a new carrier.
    CGroup* outer = WrapInNewGroup(transform, parent);
    CGroup* inner = WrapInNewGroup(transform, outer);
    inner->m_nOptions |= kNormalisedGroupMark;
    outer->m_nSubtype = kGroupTransform;
    outer->m_pLinkedNode = inner;
    pass.transforms.SetAt(transform, inner);
    inner->SetDefName("New" + transform->m_strDefName);
  }
  InsertInnerGroup(transform)->m_nOptions |= kNormalisedGroupMark;
}

// The children of a grouping node, in order; a child that must go is
// removed with whatever the pass put around it. A Transform that lost a
// child that way goes too.
int NormalizeImportedChildren(NormalisationPass& pass, CGroup* group) {
  for (POSITION pos = group->m_Children.GetHeadPosition(); pos;) {
    auto* child = static_cast<CNode__*>(group->m_Children.GetNext(pos));
    if (!child || NormalizeNode(pass, child)) continue;
    CNode__* slot = child;
    while (slot->GetParent() && slot->GetParent() != group) slot = slot->GetParent();
    if (POSITION at = group->m_Children.Find(slot)) group->m_Children.RemoveAt(at);
    if (group->m_pLinkedNode == slot) group->m_pLinkedNode = nullptr;
    slot->SetParent(nullptr);
    ForgetRemovedSubtree(pass, slot);
    delete slot;
    if (group->m_nSubtype == kGroupTransform) return 0;
  }
  return 1;
}

int NormalizeNode(NormalisationPass& pass, CNode__* node) {
  const bool isRoot = node == pass.root;
  CGroup* group = TreeGroupOf(node);
  if (node->m_nNodeKind == kNodeShape) {
    auto* shape = static_cast<CShape*>(node);
    if (!shape->m_pGeometry) return 0;
    shape->EnsureAppearance(nullptr);
  }
  if (group && (node->AsHAnimJoint(true) || node->AsHAnimHumanoid(true)) && HasHAnimSegmentChild(group))
    InsertInnerGroup(group)->m_nOptions |= kNormalisedGroupMark;
  // The root stays where the driver puts it, and so does a plain group that
  // stands for it.
  if (isRoot && group) pass.soleGroup = SolePlainGroupOf(group);
  if (!isRoot && node != pass.soleGroup) {
    const bool carries = group && group->m_nSubtype == kGroupTransform && group->m_Children.GetCount() == 1;
    PlaceImportedNode(node);
    if (!carries && group && group->m_nSubtype == kGroupTransform) ReshapeImportedTransform(pass, group);
  }
  if (group) {
    if (!NormalizeImportedChildren(pass, group)) return 0;
    if (!(group->m_nOptions & kNormalisedGroupMark) && !isRoot) group->m_nOptions |= kKeepMark;
  } else if (CGenericNode* generic = node->AsGenericNode()) {
    // The nodes of node-valued fields; one that must go stays (the fields
    // of generic nodes are the generic writers' to check).
    std::vector<CNode__*> held;
    for (POSITION pos = generic->m_Fields.GetHeadPosition(); pos;) {
      auto* field = static_cast<CField*>(generic->m_Fields.GetNext(pos));
      if (!field) continue;
      if (field->m_nKind == 6) {
        if (CNode__* value = static_cast<CNodeField*>(field)->m_pNode) held.push_back(value);
      } else if (field->m_nKind == 12) {
        auto& nodes = static_cast<CNodeArrayField*>(field)->m_Nodes;
        for (INT_PTR i = 0; i < nodes.GetSize(); ++i)
          if (auto* value = static_cast<CNode__*>(nodes[i])) held.push_back(value);
      }
    }
    for (CNode__* value : held) NormalizeNode(pass, value);
  }
  // An unnamed plain group in a named Transform is named after it (as the
  // drivers' naming walk does later; other groups keep no name).
  if (group && !isRoot && group->m_nSubtype == kGroupPlain && group->m_strDefName.IsEmpty()) {
    CNode__* parent = node->GetParent();
    if (IsTransformNode(parent) && !parent->m_strDefName.IsEmpty()) group->SetDefName(parent->m_strDefName + "Group");
  }
  return 1;
}

}  // namespace

bool InsertNode(CNode__* newNode, CNode__* oldNode, CNode__* parent) {
  if (CGroup* group = TreeGroupOf(parent)) {
    POSITION pos = group->m_Children.Find(oldNode);
    if (!pos) FailNormalisation("InsertNode: Invalid parenting");
    group->m_Children.SetAt(pos, newNode);
    if (group->m_nSubtype == kGroupTransform && group->m_pLinkedNode == oldNode) group->m_pLinkedNode = newNode;
    newNode->SetParent(group);
    oldNode->SetParent(nullptr);
  } else if (CGenericNode* generic = parent ? parent->AsGenericNode() : nullptr) {
    if (!generic->ReplaceChild(newNode, oldNode)) FailNormalisation("InsertNode: Invalid parenting");
  }
  return true;
}

CGroup* WrapInNewGroup(CNode__* node, CNode__* parent) {
  auto wrapper = std::make_unique<CGroup>();
  InsertNode(wrapper.get(), node, parent);
  CGroup* group = wrapper.release();
  node->SetParent(group);
  group->SetParent(parent);
  group->m_Children.AddTail(node);
  return group;
}

CGroup* InsertInnerGroup(CGroup* group) {
  auto* inner = new CGroup;
  while (!group->m_Children.IsEmpty()) {
    auto* child = static_cast<CNode__*>(group->m_Children.RemoveHead());
    inner->m_Children.AddTail(child);
    if (child) child->SetParent(inner);
  }
  group->m_pLinkedNode = inner;
  inner->SetParent(group);
  group->m_Children.AddTail(inner);
  return inner;
}

int CVrmlDoc::NormalizeImportedGroup(CNode__* node, CMapPtrToPtr& transforms) {
  if (!node) return 1;
  NormalisationPass pass{this, transforms, nullptr, {}};
  return NormalizeNode(pass, node);
}

int CVrmlDoc::NormalizeImportedTree(CNode__* root) {
  if (!root) return 1;
  CMapPtrToPtr transforms;
  NormalisationPass pass{this, transforms, root, {}};
  CObList converted;
  {
    CSceneWalker marks(this, SceneWalkOp::MarkPlainRefTargets, 0);
    marks.m_map = &transforms;
    marks.m_list = &converted;
    marks.Walk(root);
    CObList all;
    CSceneWalker collect(this, SceneWalkOp::CollectNodesOfKind, 0);
    collect.m_value = kNodeRef;
    collect.m_list = &all;
    collect.Walk(root);
    for (POSITION pos = all.GetHeadPosition(); pos;)
      if (CRef* ref = AsTreeReference(static_cast<CNode__*>(all.GetNext(pos)))) pass.references.push_back(ref);
  }
  // References in PROTO fields and references to nodes that are no child
  // nodes become generic nodes that use their target.
  for (POSITION pos = converted.GetHeadPosition(); pos;) {
    CRef* ref = AsTreeReference(static_cast<CNode__*>(converted.GetNext(pos)));
    if (!ref || !ref->m_pTarget || !ref->GetParent()) continue;
    if (!TreeGroupOf(ref->GetParent()) && !ref->GetParent()->AsGenericNode()) continue;
    CNode__* target = ref->m_pTarget;
    CString type;
    target->GetTypeName(type, 1);
    std::unique_ptr<CNode__> generic(NewGenericNode(nullptr, type, false));
    InsertNode(generic.get(), ref, ref->GetParent());
    CNode__* made = generic.release();
    made->SetUseTarget(target);
    made->SetContainerField(ref->m_strContainerField);
    std::erase(pass.references, ref);
    ref->SetParent(nullptr);
    delete ref;
  }
  const int kept = NormalizeNode(pass, root);
  CSceneWalker retarget(this, SceneWalkOp::RetargetRefsByMap, 0);
  retarget.m_map = &transforms;
  retarget.Walk(root);
  return kept;
}
