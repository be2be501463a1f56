// Registering new nodes, the selection history, which nodes may be picked
// in the current tool mode, and moving a node under another parent while
// it keeps its place in the world.
#include "platform/mfc/msgbox.h"
#include "studio/document/document_panels.h"
#include "studio/document/node_places.h"
#include "studio/document/scene_walker.h"
#include "studio/document/tool_mode.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/numeric.h"
#include "studio/scene/sensors_animation.h"

namespace {

// Adds nodes to the tree, the undo record and the selection history, answers whether a node can be
// picked, and moves nodes between parents. CanSelectNode is a chain of filters in which an earlier
// context, such as the skin editor or the animation page, answers before the tool mode is looked
// at. ReparentNode makes its refusals first, reads the old world matrix while the node still hangs
// in its old place, then detaches, attaches and rewrites the wrapper's matrix.
constexpr INT_PTR kSelectionHistoryLimit = 100;

// A null or non-generic node counts as not locked, so ReparentNode can ask this of both the node
// and the target.
bool IsLockedGeneric(CNode__* node) {
  CGenericNode* generic = node ? node->AsGenericNode() : nullptr;
  return generic && (generic->m_nGenericFlags & 2);
}

// The node itself or its nearest ancestor that is a generic node or a
// layering group: the context whose frame a placement belongs to.
// In the skin-envelope editor only the envelopes can be picked: a Shape
// whose geometry is a Sphere, carried by a Transform group that is the first
// child of its owner group and lies inside the editor's humanoid. The editor
// adds each envelope as the last child of its joint's group, behind the
// joint's child joints, so a last child named as an envelope counts too.
bool IsEnvelopeSphere(CNode__* node, CNode__* humanoid) {
  if (node->m_nNodeKind != kNodeShape) return false;
  CNode__* geometry = static_cast<CShape*>(node)->m_pGeometry;
  if (!geometry || geometry->m_nNodeKind != kNodeSphere) return false;
  CNode__* carrier = node->GetParent();
  if (!carrier || !carrier->IsTransformGroup()) return false;
  CGroup* owner = carrier->GetParent() ? carrier->GetParent()->AsGroup() : nullptr;
  if (!owner || owner->m_Children.IsEmpty()) return false;
  const bool first = owner->m_Children.GetHead() == carrier;
  // The count 9 is the length of "Envelope_" and must change with it. The name is read from the
  // Shape, not from the Transform that carries it.
  const bool envelope = owner->m_Children.GetTail() == carrier && node->m_strDefName.Left(9) == "Envelope_";
  if (!first && !envelope) return false;
  // The nearest humanoid above the carrier decides, and the walk ends there even when it is the
  // wrong one. The linked node is compared too, so a linked humanoid also matches.
  for (CNode__* n = carrier; n; n = n->GetParent())
    if (n->AsHAnimHumanoid(true)) return n == humanoid || n->ResolveLinkedNode() == humanoid;
  return false;
}

// While the animation page edits keys, picking moves between the animated
// nodes: a node is selectable when an entry other than the current one
// names it.
bool IsOtherAnimatedEntry(CTProc* animation, CNodeKeyData* current, CNode__* node) {
  for (POSITION pos = animation->m_NodeKeys.GetHeadPosition(); pos;) {
    auto* entry = static_cast<CNodeKeyData*>(animation->m_NodeKeys.GetNext(pos));
    if (entry && entry != current && entry->m_pNode == node) return true;
  }
  return false;
}

}  // namespace

// Of the generic nodes only the parts of a prototype declaration are refused; other types, such as
// a Script, pass.
bool IsRoutableNode(CNode__* node) {
  if (!node || node->m_nNodeKind == kNodeRoute || node->m_nNodeKind == kNodeRef || node->m_pUseTarget) return false;
  if (CGenericNode* generic = node->AsGenericNode()) {
    const CString& type = generic->m_strNodeType;
    if (type == "field" || type == "ProtoDeclare" || type == "ProtoBody" || type == "ProtoInterface") return false;
  }
  return true;
}

// Each of the last three flags switches one step off, while number switches one on. The current
// node is read here but not changed, so the caller must set it separately.
void CVrmlDoc::SelectNode(CNode__* node, bool number, bool noUndo, bool noHistory, bool noTree) {
  if (!node) return;
  node = node->ResolveLinkedNode();
  if (number) m_nNextSerial = NumberNodes(node, m_nNextSerial);
  if (!noTree && m_pPanels) m_pPanels->TreeAddSubtree(node);
  if (!noUndo) {
    CNode__* current = m_pCurrentNode;
    // The creation record stands between two edit records of the current node, which is passed as
    // the first argument before it and as the second after it. Keep the three calls in this order.
    if (current) RecordNodeEdit(current, nullptr, false);
    RecordNodeCreate(node);
    if (current) RecordNodeEdit(nullptr, current, false);
  }
  if (!noHistory) UpdateSelectionHistory(node, 0);
  node->MarkEnclosingProtosChanged(true);
}

// Mode 1 only trims the list and ignores the node. Other modes append the node, and mode 0 also
// clears the stored position.
void CVrmlDoc::UpdateSelectionHistory(CNode__* node, int mode) {
  if (mode == 1) {
    // The tail is dropped only while the stored position is set and lies elsewhere, so the
    // position never refers to the removed element.
    if (!m_SelectionHistory.IsEmpty() && m_posSelectionHistory &&
        m_posSelectionHistory != m_SelectionHistory.GetTailPosition())
      m_SelectionHistory.RemoveTail();
    return;
  }
  if (!node) return;
  // Only a repeat of the last entry is skipped: picking A, B, A gives three entries.
  if (!m_SelectionHistory.IsEmpty() && m_SelectionHistory.GetTail() == node) return;
  m_SelectionHistory.AddTail(node);
  if (m_SelectionHistory.GetCount() > kSelectionHistoryLimit) {
    // Removing an element makes its POSITION invalid, so a position on the head is cleared first.
    // This happens when the 101st entry is added.
    if (m_posSelectionHistory == m_SelectionHistory.GetHeadPosition()) m_posSelectionHistory = nullptr;
    m_SelectionHistory.RemoveHead();
  }
  if (mode == 0) m_posSelectionHistory = nullptr;
}

bool CVrmlDoc::CanSelectNode(CNode__* node, int purpose) {
  if (!node) return false;
  if (node->m_nFlags2 & kNodeFlag2Internal) return false;
  if (node->m_nNodeKind == kNodeGroup && node->GetGroupSubtype() == kGroupLODLevel) return false;
  // In this state the tests below are skipped, but internal nodes and LOD levels are already
  // refused.
  if (g_nSimulationState == 2) return true;
  if (CNode__* humanoid = SkinEditorHumanoid()) return IsEnvelopeSphere(node, humanoid);
  if (m_pPanels) {
    // An animation with an empty key list does not answer here; the tool mode then decides.
    if (m_pPanels->HasPropertySheet())
      if (CNodeKeyData* entry = m_pPanels->SheetKeyEditEntry()) {
        CNode__* animation = m_pPanels->SheetKeyEditAnimation();
        if (animation && animation->m_nNodeKind == kNodeTProc &&
            !static_cast<CTProc*>(animation)->m_NodeKeys.IsEmpty())
          return IsOtherAnimatedEntry(static_cast<CTProc*>(animation), entry, node);
      }
  }
  int mode = ToolMode;
  // A purpose lets a caller ask as if another tool mode were on, without changing ToolMode.
  // Purpose 40, for example, is judged by the rules of mode 28; an unlisted purpose keeps the
  // present mode.
  switch (purpose) {
    case 10: mode = 7; break;
    case 40: mode = 28; break;
    case 41: mode = 29; break;
    case 72: mode = 51; break;
    case 77: mode = 56; break;
    default: break;
  }
  switch (mode) {
    case 7:
    case 56:
      return true;
    case 28:
      // With an animation as the current node, this refuses the animation itself, nodes directly
      // under the root group and, in the next test, nodes it already animates.
      if (m_pCurrentNode && m_pCurrentNode->m_nNodeKind == kNodeTProc &&
          (node == m_pCurrentNode || node->GetParent() == static_cast<CNode__*>(m_pRootGroup)))
        return false;
      if (m_pCurrentNode && m_pCurrentNode->m_nNodeKind == kNodeTProc &&
          static_cast<CTProc*>(m_pCurrentNode)->AnimatesNode(node))
        return false;
      return !IsInLockedGroup(node);
    case 29:
      return m_pCurrentNode &&
             (m_pCurrentNode->m_nNodeKind == kNodeSensor || m_pCurrentNode->m_nNodeKind == kNodeTProc) &&
             node->IsTriggerable();
    case 51:
      return m_pCurrentNode && m_pCurrentNode->m_nNodeKind == kNodeRoute && IsRoutableNode(node);
    default:
      return !IsInLockedGroup(node);
  }
}

// With keepPlacementOff the wrapper's matrix stays as it is, so the node may shift in the world.
// With exactTarget the given target is used without a search for an ancestor that accepts
// children.
void CVrmlDoc::ReparentNode(CNode__* node, CNode__* target, bool keepPlacementOff, bool noTreeUpdate,
                            bool exactTarget) {
  const bool unwrapped = node && node->IsFreeChildNode();
  if (!exactTarget && target) target = target->FindAcceptingAncestor();
  if (!node || !target || IsLockedGeneric(node) || IsLockedGeneric(target)) return;
  // Inherited hiding depends on the parents, so it is read before the move and compared with the
  // state afterwards.
  const bool hiddenBefore = CNode__::IsHiddenInherited(node);
  {
    // Looks for the target inside the subtree to be moved. Attaching there would make a cycle in
    // the parent chain.
    CSceneWalker finder(this, SceneWalkOp::FindNode, reinterpret_cast<std::intptr_t>(target));
    finder.Walk(PlaceEntryOf(node));
    if (finder.m_result) {
      AfxMessageBox("That reparenting operation would create incest:\nTry a differnt Parent", MB_OK);
      return;
    }
  }
  CNode__* parent = node->GetParent();
  // A parent without a parent of its own is accepted only when it is a generic node. This is the
  // last refusal, and the tree is not touched before it.
  if (!parent || (!parent->AsGenericNode() && !parent->GetParent())) return;
  if (!noTreeUpdate && m_pPanels) m_pPanels->TreeRemoveNode(node);
  CNode__* nodeContext = node->FindEnclosingLayeringNode();
  CNode__* targetContext = target->FindEnclosingLayeringNode();
  double oldWorld[12];
  GetNodeWorldMatrix(node, oldWorld, true, nullptr);
  CGroup* wrapper = parent->IsTransformGroup() ? parent->AsGroup() : nullptr;
  CGroup* targetGroup = target->m_nNodeKind == kNodeGroup ? target->AsGroup() : nullptr;

  node->MarkEnclosingProtosChanged(false);
  CNode__* entry = PlaceEntryOf(node);
  DetachEntry(entry);
  entry->AttachToParent(target);
  if (!noTreeUpdate && m_pPanels) {
    m_pPanels->TreeAddSubtree(node);
    m_pPanels->TreeSelectNode(m_pCurrentNode);
  }

  // The flag is raised below when placement cannot be kept. The caller's own value is saved to
  // tell the two cases apart at the end, where only the raised flag refreshes the sheet.
  const bool keepGiven = keepPlacementOff;
  if (unwrapped || keepPlacementOff || nodeContext != targetContext || node->IsLayeringGroup()) {
    keepPlacementOff = true;
  } else if (wrapper && targetGroup) {
    double targetWorld[12], inverse[12], local[12];
    GetNodeWorldMatrix(targetGroup, targetWorld, true, nullptr);
    InvertMatrix(targetWorld, inverse);
    // The wrapper's own matrix is part of the node's old world matrix.
    double nodeLocal[12], nodeLocalInverse[12], wrapperWorld[12];
    SetIdentityMatrix(nodeLocal);
    if (CGroup* g = node->m_nNodeKind == kNodeGroup ? node->AsGroup() : nullptr; g && !g->m_bIdentity)
      for (int i = 0; i < 12; ++i) nodeLocal[i] = g->m_Matrix[i];
    InvertMatrix(nodeLocal, nodeLocalInverse);
    // Old world is wrapper world times node matrix, so the node's inverse on the right leaves the
    // wrapper's world matrix. The target's inverse on the left then makes it local. With pure
    // shifts along x: old world 17 and node 2 give wrapper 15, and a target at 10 gives local 5.
    MultiplyMatrices(oldWorld, nodeLocalInverse, wrapperWorld);
    MultiplyMatrices(inverse, wrapperWorld, local);
    wrapper->SetTransformFromMatrix(local, false, 0);
  }
  if (!noTreeUpdate) {
    const bool hiddenAfter = CNode__::IsHiddenInherited(node);
    if (hiddenBefore || hiddenAfter) {
      // A node that was hidden and stays hidden needs no view update, only the sheet refresh.
      if (!hiddenBefore)
        UpdateViewsForNode(nullptr, 0);
      else if (!hiddenAfter)
        UpdateViewsForNode(node, 16);
      RefreshPropertySheet();
    }
    if (!keepGiven && keepPlacementOff) RefreshPropertySheet();
  }
  if (node->HasLightInSubtree()) MarkViewsForFullRedraw(true);
  node->SetModified(1);
}
