// Copies of nodes and the commands that change the structure around the
// current node: Duplicate, Insert Group Below and Above, and the Shuffle
// commands; the copy helpers that keep references inside a copy pointing
// into the copy and its DEF names unique.
#include "studio/document/document_panels.h"
#include "studio/document/node_places.h"
#include "studio/document/scene_walker.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/group.h"
#include "studio/scene/numeric.h"

namespace {

// The copy is both the root of the walk and the operation's argument. The walker takes that
// argument as an integer, hence the cast to a type wide enough for a pointer.
void RetargetIntoCopy(CVrmlDoc* doc, CNode__* copy) {
  CSceneWalker walker(doc, SceneWalkOp::RetargetCopiedReferences, reinterpret_cast<std::intptr_t>(copy));
  walker.Walk(copy);
}

}  // namespace

// Returns a copy without a parent, or null when cloning fails; the caller has to attach it.
CNode__* CVrmlDoc::CopyNodeTree(CNode__* node) {
  CNode__* copy = CloneNode(node, nullptr, 0);
  if (!copy) return nullptr;
  copy->SetParent(nullptr);
  RetargetIntoCopy(this, copy);
  MakeDefNamesUnique(copy);
  return copy;
}

// Copies a node together with the transform that carries it. The linked node is cloned first and a
// new carrier built around it at identity, which then takes over the source's placement. A null
// carrier, or one without a linked node, gives null.
CGroup* CVrmlDoc::CopyCarrierWithNode(CGroup* carrier) {
  CNode__* linked = carrier ? carrier->GetLinkedNode() : nullptr;
  CNode__* clone = linked ? CloneNode(linked, nullptr, 0) : nullptr;
  if (!clone) return nullptr;
  double identity[12];
  SetIdentityMatrix(identity);
  CGroup* copy = NewGroupForNode(identity, nullptr, clone, carrier);
  // The scale orientation is copied by hand because SetNodeTransform has no argument for it.
  for (int i = 0; i < 4; ++i) copy->m_ScaleOrientation[i] = carrier->m_ScaleOrientation[i];
  copy->SetNodeTransform(carrier->m_Translation, carrier->m_Rotation, carrier->m_Center, carrier->m_Scale, 1, 1);
  copy->m_strContainerField = carrier->m_strContainerField;
  // The list holds pointers, so each connection is copied as a new object; copying the pointers
  // alone would leave both carriers sharing the same records.
  if (carrier->m_pIsList) {
    copy->m_pIsList = new CObList(10);
    for (POSITION pos = carrier->m_pIsList->GetHeadPosition(); pos;)
      copy->m_pIsList->AddTail(new CIsConnect(*static_cast<CIsConnect*>(carrier->m_pIsList->GetNext(pos))));
  }
  RetargetIntoCopy(this, copy);
  MakeDefNamesUnique(copy);
  return copy;
}

CNode__* CVrmlDoc::DuplicateSubtree(CNode__* node) { return node ? CopyNodeTree(node) : nullptr; }

// The carrier's DEF name is set after the copy's names were made unique, so the copy bears the
// same name as its source. A null transform yields a null copy, and its name is then not read.
CGroup* CVrmlDoc::DuplicateLinked(CGroup* transform) {
  CGroup* copy = CopyCarrierWithNode(transform);
  if (copy) copy->m_strDefName = transform->m_strDefName;
  return copy;
}

CGroup* CVrmlDoc::CreateWrappedGroup(CNode__* parent, const double* position, CGroup** transformOut) {
  return NewCarrierWithGroup(parent, position, transformOut);
}

// A free child node is copied bare, any other together with its transform; a node that is neither
// gives null. The result can therefore be the carrier rather than the node itself, and callers
// that want the node must resolve it. Without a target the copy stays unattached.
CNode__* CVrmlDoc::DuplicateNode(CNode__* node, CNode__* target, bool select) {
  if (!node) return nullptr;
  CNode__* resolved = node->ResolveLinkedNode();
  CNode__* copy = nullptr;
  if (resolved->IsFreeChildNode()) {
    copy = CopyNodeTree(resolved);
  } else if (CGroup* carrier = resolved->FindTransform()) {
    copy = CopyCarrierWithNode(carrier);
  }
  if (!copy) return nullptr;
  if (target) copy->AttachToParent(target);
  if (select) SelectNode(copy, true);
  return copy;
}

void CVrmlDoc::OnEditDuplicate() {
  CNode__* current = m_pCurrentNode;
  CNode__* parent = current ? current->GetParentSkippingTransform() : nullptr;
  if (!parent || parent->IsLODOrSwitch()) return;
  // The copy may land higher up than beside its source, if the parent itself does not accept it.
  CNode__* target = parent->FindAcceptingAncestor();
  if (!target) return;
  // The selection is cleared before the structure changes, and the local pointer keeps the node.
  // If no copy results, nothing is selected afterwards.
  SetCurrentNode(nullptr);
  if (CNode__* copy = DuplicateNode(current, target, true)) SetCurrentNode(copy->ResolveLinkedNode());
}

// Puts a new group between the current node and its children: A with B and C becomes A with the
// group, which holds B and C.
void CVrmlDoc::OnInsertGroupBelow() {
  CNode__* current = m_pCurrentNode;
  if (!current || !current->CanAddChild()) return;
  SetCurrentNode(nullptr);
  // Collected before the group exists, so that the group is not among the nodes moved into it, and
  // in a separate list, so that reparenting cannot upset the loop.
  CObList children(10);
  current->CollectChildren(children, true);
  const double origin[3] = {0, 0, 0};
  CGroup* carrier = nullptr;
  CGroup* group = NewCarrierWithGroup(current, origin, &carrier);
  if (!group || !carrier) return;
  AssignDefaultName(group);
  SelectNode(group, true);
  for (POSITION pos = children.GetHeadPosition(); pos;) {
    CNode__* child = static_cast<CNode__*>(children.GetNext(pos))->ResolveLinkedNode();
    // The two records bracket the move: the first is made while the child is still at its old
    // place, the second once it is under the group. The order must stay.
    RecordNodeEdit(nullptr, child, false);
    ReparentNode(child, group);
    RecordNodeEdit(child, nullptr, false);
  }
  SetCurrentNode(group);
}

// The counterpart of the insertion below: the group goes under the parent and takes in only the
// current node, with everything beneath it.
void CVrmlDoc::OnInsertGroupAbove() {
  CNode__* current = m_pCurrentNode;
  CNode__* parent = current ? current->GetParentSkippingTransform() : nullptr;
  if (!parent) return;
  SetCurrentNode(nullptr);
  const double origin[3] = {0, 0, 0};
  CGroup* carrier = nullptr;
  CGroup* group = NewCarrierWithGroup(parent, origin, &carrier);
  if (!group || !carrier) return;
  AssignDefaultName(group);
  SelectNode(group, true);
  RecordNodeEdit(nullptr, current, false);
  ReparentNode(current, group);
  RecordNodeEdit(current, nullptr, false);
  SetCurrentNode(group);
}

// Swaps the current node with its neighbour, the earlier one when up is nonzero. A generic parent
// keeps its nodes in fields and a group in a child list, so each has its own branch; under other
// parents nothing happens.
void CVrmlDoc::ShuffleCurrentNode(int up) {
  CNode__* current = m_pCurrentNode;
  CNode__* parent = current ? current->GetParentSkippingTransform() : nullptr;
  if (!parent) return;
  // What the parent lists may be the node's carrier instead of the node, so the searches below
  // accept either.
  CNode__* entry = PlaceEntryOf(current);
  bool moved = false;
  if (CGenericNode* generic = parent->AsGenericNode()) {
    // The node entries of the generic parent, field by field.
    struct Slot {
      POSITION field = nullptr;
      INT_PTR index = -1;  // -1 for an SFNode field
    };
    // For an array A, B, C with B current, the scan sets previous to index 0, own to 1 and next to
    // 2; shuffling up then gives B, A, C.
    Slot own, previous, next;
    bool found = false;
    for (POSITION pos = generic->m_Fields.GetHeadPosition(); pos && !next.field;) {
      // GetNext moves pos on, so the field's own position is kept for the slot.
      POSITION at = pos;
      CObject* field = generic->m_Fields.GetNext(pos);
      auto visit = [&](CNode__* value, INT_PTR index) {
        // Empty entries are passed over, so the partner is the nearest real node. The second test
        // keeps the first successor while the array loop runs on.
        if (!value || next.field) return;
        if (!found && (value == entry || value->GetLinkedNode() == current)) {
          found = true;
          own = {at, index};
        } else if (!found) {
          previous = {at, index};
        } else {
          next = {at, index};
        }
      };
      if (auto* single = DYNAMIC_DOWNCAST(CNodeField, field)) visit(single->m_pNode, -1);
      if (auto* array = DYNAMIC_DOWNCAST(CNodeArrayField, field))
        for (INT_PTR i = 0; i < array->m_Nodes.GetSize(); ++i) visit(static_cast<CNode__*>(array->m_Nodes[i]), i);
    }
    const Slot& partner = up ? previous : next;
    // At either end there is no partner. Every refusal comes before the tree items are removed,
    // since only a completed move puts them back.
    if (!found || !partner.field) return;
    if (m_pPanels) m_pPanels->TreeRemoveNode(parent);
    if (own.field == partner.field && own.index >= 0 && partner.index >= 0) {
      auto* array = static_cast<CNodeArrayField*>(generic->m_Fields.GetAt(own.field));
      CObject* a = array->m_Nodes[own.index];
      array->m_Nodes[own.index] = array->m_Nodes[partner.index];
      array->m_Nodes[partner.index] = a;
    } else {
      // Across different fields the fields themselves trade places in the list: each node stays in
      // its own field, and an array moves with all its nodes.
      CObject* a = generic->m_Fields.GetAt(own.field);
      generic->m_Fields.SetAt(own.field, generic->m_Fields.GetAt(partner.field));
      generic->m_Fields.SetAt(partner.field, a);
    }
    moved = true;
  } else if (CGroup* group = parent->m_nNodeKind == kNodeGroup ? parent->AsGroup() : nullptr) {
    CObList& children = group->m_Children;
    if (children.GetCount() < 2) return;
    if ((up && children.GetHead() == entry) || (!up && children.GetTail() == entry)) return;
    POSITION pos = children.GetHeadPosition();
    while (pos && children.GetAt(pos) != entry && children.GetAt(pos) != current) children.GetNext(pos);
    if (!pos) return;
    if (m_pPanels) m_pPanels->TreeRemoveNode(parent);
    // The neighbour's position must be found before RemoveAt, which makes pos invalid. Moving C up
    // in A, B, C takes B as partner and gives A, C, B.
    POSITION partner = pos;
    CObject* moving = children.GetAt(pos);
    if (up) {
      children.GetPrev(partner);
      children.RemoveAt(pos);
      children.InsertBefore(partner, moving);
    } else {
      children.GetNext(partner);
      children.RemoveAt(pos);
      children.InsertAfter(partner, moving);
    }
    moved = true;
  }
  if (!moved) return;
  // The order is part of the scene: the document is modified, though no
  // step records it (the opposite Shuffle undoes it).
  SetModifiedFlag(TRUE);
  // The parent's items were removed before the swap; they are rebuilt in the new order and the
  // node selected again.
  if (m_pPanels && m_pPanels->HasSceneTree()) {
    m_pPanels->TreeAddSubtree(parent);
    m_pPanels->TreeSelectNode(current);
  }
}

void CVrmlDoc::OnShuffleUp() { ShuffleCurrentNode(1); }

void CVrmlDoc::OnShuffleDown() { ShuffleCurrentNode(0); }
