// Deleting nodes: the dependency question and the clean-up of dependants
// (references, USEs, ROUTE ends, animated nodes and behaviour entries), the
// Delete command, and forgetting every pointer the document holds to a node
// that goes away.
#include "platform/mfc/msgbox.h"
#include "studio/document/document_panels.h"
#include "studio/document/node_places.h"
#include "studio/document/scene_walker.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/field_values.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/scene_services.h"
#include "studio/scene/sensors_animation.h"
#include "studio/shell/studio_app.h"

namespace {

CNode__* TopOf(CNode__* node) {
  while (node->GetParent()) node = node->GetParent();
  return node;
}

bool Inside(const CNode__* node, const CNode__* deleted) {
  return node && CNode__::IsInSubtreeOf(node, deleted);
}

// Removes (and deletes) the behaviour entries whose target lies inside.
bool RemoveTriggersInto(CObList& triggers, CNode__* deleted) {
  bool removed = false;
  for (POSITION pos = triggers.GetHeadPosition(); pos;) {
    POSITION at = pos;
    auto* trigger = static_cast<CTrigger*>(triggers.GetNext(pos));
    if (!trigger || !trigger->m_pTarget || Inside(trigger->m_pTarget, deleted)) {
      triggers.RemoveAt(at);
      delete trigger;
      removed = true;
    }
  }
  return removed;
}

// The first value of an extern declaration's "url" field; false when it has
// none.
bool FirstExternUrl(CNode__* node, CString& url) {
  auto* generic = dynamic_cast<CGenericNode*>(node);
  if (!generic || generic->m_strNodeType != "ExternProtoDeclare") return false;
  CField* field = generic->FindField("url");
  if (!field || field->m_nKind != 11) return false;
  auto* urls = static_cast<CStringArrayField*>(field);
  if (urls->m_Values.GetSize() < 1) return false;
  url = urls->m_Values[0];
  return true;
}

// Whether a replacement loads what the node it replaces loaded: two extern
// declarations with the same first URL, or two Inlines with equal URLs.
bool ReplacementLoadsTheSame(CNode__* node, CNode__* replacement) {
  if (node->m_nNodeKind == kNodeInline && replacement->m_nNodeKind == kNodeInline)
    return static_cast<CInLine*>(node)->m_strUrl == static_cast<CInLine*>(replacement)->m_strUrl;
  CString first, second;
  return FirstExternUrl(node, first) && FirstExternUrl(replacement, second) && first == second;
}

// Removes the list's entries at or below the node, or replaces the node.
void ForgetInList(CObList& list, CNode__* node, CNode__* replacement, bool subtree, POSITION* cursor) {
  for (POSITION pos = list.GetHeadPosition(); pos;) {
    POSITION at = pos;
    auto* entry = static_cast<CNode__*>(list.GetNext(pos));
    const bool hit = subtree ? Inside(entry, node) : entry == node;
    if (!hit) continue;
    if (replacement) {
      list.SetAt(at, replacement);
    } else {
      if (cursor && *cursor == at) *cursor = nullptr;
      list.RemoveAt(at);
    }
  }
}

}  // namespace

int CVrmlDoc::DeleteNode(CNode__* node, bool noRedraw, bool quiet, unsigned flags) {
  if (!node) return 0;
  if (flags & 8) node = node->ResolveLinkedNode();
  CNode__* entry = PlaceEntryOf(node);
  // A current node inside the subtree stops being current first, so that
  // no pointer to it stays behind.
  if (m_pCurrentNode && Inside(m_pCurrentNode, entry)) SetCurrentNode(nullptr);
  CNode__* remembered = m_pCurrentNode;

  CObList dependants(10);
  CString report;
  {
    CSceneWalker walker(this, SceneWalkOp::CollectDependants, 0);
    walker.m_exclude = node;
    walker.m_list = &dependants;
    walker.Walk(TopOf(node));
    report = walker.m_text;
  }
  // The current node's open edit is recorded before the clean-up of the
  // dependants opens edits of its own.
  const bool record = (flags & 4) != 0;
  if (!dependants.IsEmpty()) {
    if (!quiet) {
      CString question = "The following nodes are dependent on the node to be deleted:\n";
      question += report;
      question += "Do you want to remove the dependencies?";
      if (AfxMessageBox(question, MB_YESNO | MB_ICONQUESTION) != IDYES) return 0;
    }
    if (record && remembered) RecordNodeEdit(remembered, nullptr, false);
    // A dependant that the walk listed twice is cleaned once.
    CObList once(10);
    for (POSITION pos = dependants.GetHeadPosition(); pos;) {
      CObject* dependant = dependants.GetNext(pos);
      if (!once.Find(dependant)) once.AddTail(dependant);
    }
    for (POSITION pos = once.GetHeadPosition(); pos;) {
      auto* dependant = static_cast<CNode__*>(once.GetNext(pos));
      if (dependant == remembered && dependant->m_nNodeKind == kNodeRef) remembered = nullptr;
      RemoveDependency(dependant, node, quiet);
    }
  } else if (record && remembered) {
    RecordNodeEdit(remembered, nullptr, false);
  }

  node->MarkEnclosingProtosChanged(false);
  if ((flags & 1) && m_pPanels && m_pPanels->HasSceneTree()) m_pPanels->TreeRemoveNode(node);
  if (flags & 2) ForgetNode(node, nullptr);
  MarkViewsForFullRedraw(false);
  if (!noRedraw) RedrawAllViews(0);

  if (record) {
    RecordNodeDelete(node);
    if (remembered) RecordNodeEdit(nullptr, remembered, false);
  } else {
    if (node->m_nNodeKind == kNodeMaterial) {
      if (POSITION pos = m_Materials.Find(node)) m_Materials.RemoveAt(pos);
      delete node;
    } else {
      DetachEntry(entry);
      delete entry;
    }
  }
  return 1;
}

void CVrmlDoc::RemoveDependency(CNode__* dependant, CNode__* deleted, bool quiet) {
  if (!dependant || !deleted) return;
  CNode__* editNode = dependant->FindChildLevelNode();
  if (!editNode) editNode = dependant;
  auto bracket = [&](auto change) {
    RecordNodeEdit(nullptr, editNode, false);
    change();
    editNode->m_bModified = 1;
    RecordNodeEdit(editNode, nullptr, false);
  };
  if (Inside(dependant->m_pUseTarget, deleted)) bracket([&] { dependant->SetUseTarget(nullptr); });
  if (dependant->m_nNodeKind == kNodeRef) {
    auto* ref = static_cast<CRef*>(dependant);
    if (Inside(ref->m_pTarget, deleted)) {
      DeleteNode(ref, true, quiet, 15);
      return;
    }
  }
  if (dependant->m_nNodeKind == kNodeRoute) {
    auto* route = static_cast<CRoute*>(dependant);
    if (Inside(route->m_pFromNode, deleted)) bracket([&] { route->m_pFromNode = nullptr; });
    if (Inside(route->m_pToNode, deleted)) bracket([&] { route->m_pToNode = nullptr; });
    return;
  }
  if (dependant->m_nNodeKind == kNodeTProc) {
    auto* animation = static_cast<CTProc*>(dependant);
    bracket([&] {
      animation->PurgeDeadTriggers();
      for (POSITION pos = animation->m_NodeKeys.GetHeadPosition(); pos;) {
        POSITION at = pos;
        auto* keys = static_cast<CNodeKeyData*>(animation->m_NodeKeys.GetNext(pos));
        if (keys && Inside(keys->m_pNode, deleted)) {
          animation->m_NodeKeys.RemoveAt(at);
          delete keys;
        }
      }
      RemoveTriggersInto(animation->m_Triggers, deleted);
    });
    return;
  }
  if (dependant->m_nNodeKind == kNodeSensor) {
    auto* sensor = static_cast<CSensor*>(dependant);
    bracket([&] { RemoveTriggersInto(sensor->m_Triggers, deleted); });
  }
}

void CVrmlDoc::DeleteCurrentNode() {
  CNode__* node = m_pCurrentNode;
  if (!node || node->GetParent() == static_cast<CNode__*>(m_pRootGroup)) return;
  if (CGenericNode* generic = node->AsGenericNode(); generic && (generic->m_nGenericFlags & 2)) return;
  if (m_pPanels && m_pPanels->SheetMeshEditNode() && m_pPanels->SheetMeshEditNode() == node) {
    m_pPanels->SheetDeleteMeshSelection();
    return;
  }
  SetCurrentNode(nullptr);
  if (!DeleteNode(node, false, false, 15)) SetCurrentNode(node);
}

void CVrmlDoc::ForgetNode(CNode__* node, CNode__* replacement) {
  if (!node) return;
  if (replacement && ReplacementLoadsTheSame(node, replacement)) {
    // What the old node loaded stands for the new one, so the new one is
    // not loaded again; an Inline's attached metadata goes over with it.
    if (node->m_nNodeKind == kNodeInline && node->m_pMetadata) {
      delete replacement->m_pMetadata;
      replacement->m_pMetadata = node->m_pMetadata;
      node->m_pMetadata = nullptr;
      replacement->m_pMetadata->SetParent(replacement);
    }
    if (CStudioApp* app = CStudioApp::Get()) app->CancelProtoResolve(replacement);
  }
  if (m_pPanels) m_pPanels->ReleaseViewsOf(node);
  CNode__* working = m_pWorkingGroup;
  if (replacement) {
    if (working == node) {
      CGroup* group = replacement->m_nNodeKind == kNodeGroup ? replacement->AsGroup() : nullptr;
      // A working group is never left unset: the ground group takes over.
      m_pWorkingGroup = group ? group : GetGroundGroup();
    }
    if (m_pCopySource == node) m_pCopySource = replacement;
    if (m_pCurrentAnimation == node)
      m_pCurrentAnimation = replacement->m_nNodeKind == kNodeTProc ? replacement : nullptr;
    if (m_pCurrentBackground == node)
      m_pCurrentBackground = replacement->m_nNodeKind == kNodeBackground ? replacement : nullptr;
  } else {
    if (Inside(working, node)) m_pWorkingGroup = GetGroundGroup();
    if (Inside(m_pCopySource, node)) m_pCopySource = nullptr;
    if (Inside(m_pCurrentAnimation, node)) m_pCurrentAnimation = nullptr;
    if (Inside(m_pCurrentBackground, node)) m_pCurrentBackground = nullptr;
  }
  if (Inside(m_pTrackedNode, node)) m_pTrackedNode = nullptr;
  if (Inside(m_pPreviewNode, node)) {
    m_pPreviewNode = nullptr;
    m_nPreviewWidget = m_nPreviewAxis = -1;
  }
  if (Inside(m_pHighlightNode, node)) m_pHighlightNode = nullptr;
  ForgetInList(m_SelectionHistory, node, replacement, replacement == nullptr, &m_posSelectionHistory);
  if (node->m_nNodeKind == kNodeViewPoint) {
    CNode__* viewpoint = replacement && replacement->m_nNodeKind == kNodeViewPoint ? replacement : nullptr;
    ForgetInList(m_ViewpointList, node, viewpoint, false, nullptr);
  }
}

void CVrmlDoc::RedirectUses(CNode__* oldNode, CNode__* newNode) {
  CSceneWalker walker(this, SceneWalkOp::RedirectUses, reinterpret_cast<std::intptr_t>(oldNode));
  walker.m_node = newNode;
  walker.Walk(nullptr);
}

namespace {

// A Shape that takes a new geometry (a conversion, a replacement) hands the
// USEs of the old one to the new one before the old one is deleted, so that
// no reference is left pointing at it. The Shape's own step records the
// change; the references follow quietly.
void RedirectUsesOfReplacedNode(CVrmlDoc* document, CNode__* oldNode, CNode__* newNode) {
  if (!document || !oldNode || oldNode == newNode) return;
  CSceneWalker walker(document, SceneWalkOp::RedirectUsesQuiet, reinterpret_cast<std::intptr_t>(oldNode));
  walker.m_node = newNode;
  walker.Walk(nullptr);
}

const bool g_redirectUsesInstalled = [] {
  g_pfnRedirectUses = RedirectUsesOfReplacedNode;
  return true;
}();

}  // namespace
