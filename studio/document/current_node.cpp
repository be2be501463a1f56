// The document's current node: the setter that closes the old node's edit
// and opens the new one's, the view updates, the hover preview and
// highlight, the end of a tool mode with the tool-mode setter, the active
// Background and the palette count.
#include "studio/document/document_panels.h"
#include "studio/document/scene_walker.h"
#include "studio/document/tool_mode.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/extrusion.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/sensors_animation.h"
#include "studio/shell/studio_app.h"

int ToolMode = 0;
int StickyToolMode = 0;
int g_nSimulationState = 0;
bool (*g_pfnSimulationIdle)() = nullptr;

namespace {

// The mark word of a node: 0 none, 2 current, 4 previewed or highlighted.
constexpr std::int32_t kMarkNone = 0;
constexpr std::int32_t kMarkCurrent = 2;
constexpr std::int32_t kMarkPreview = 4;

// The node that a selection of `node` stands for: the nearest node at or
// above it that is not internal and may stand among a group's children; a
// Transform group gives its linked node, an LOD item the group that owns it.
CNode__* MapToSelectable(CNode__* node) {
  CNode__* n = node;
  while (n && ((n->m_nFlags2 & kNodeFlag2Internal) || !n->IsChildNode())) n = n->GetParent();
  if (n && n->IsTransformGroup() && n->GetLinkedNode()) n = n->GetLinkedNode();
  if (n && n->m_nNodeKind == kNodeGroup && n->GetGroupSubtype() == kGroupLODLevel) n = n->GetOwnerGroup();
  return n;
}

// The humanoid that the node is or lies in, or null.
CNode__* EnclosingHumanoid(CNode__* node) {
  for (CNode__* n = node; n; n = n->GetParent())
    if (n->AsHAnimHumanoid(true)) return n;
  return nullptr;
}

}  // namespace

CNode__* CVrmlDoc::SetCurrentNode(CNode__* node, bool createSheet, int historyMode, int /*spare*/) {
  CNode__* previous = m_pCurrentNode;
  CNode__* n = MapToSelectable(node);
  if (n && !CanSelectNode(n)) n = nullptr;
  if (n && !HasCarrierTransform(n))
    if (CGroup* carrier = n->FindTransform(); carrier && carrier != n) carrier->SetConstraintBits(4095, false);

  if (n != m_pCurrentNode) {
    m_bCurrentNodeChanged = 1;
    EndPreview(false);
    if (CNode__* old = m_pCurrentNode) {
      if (m_pPanels && m_pPanels->HasPropertySheet()) m_pPanels->SheetApplyToNode(old);
      old->m_nPreviewMark = kMarkNone;
      // A humanoid's names follow the H-Anim names of its nodes again.
      if (CNode__* humanoid = EnclosingHumanoid(old)) RenameHAnimNodes(humanoid);
      if (old->m_nNodeKind == kNodeBackground) {
        FindActiveBackground();
      } else if (old->m_nNodeKind == kNodeSensor) {
      } else if (auto* sweep = static_cast<CSweep*>(SpineEditSweepOf(old))) {
        // Leaving a Shape ends the editing of its spine.
        sweep->m_editSpine = 0;
        CNode__::InvalidateOwningShape(sweep, 1);
      } else if (old->m_nNodeKind == kNodeTProc) {
        static_cast<CTProc*>(old)->SortKeys();
      } else if (CGroup* owner = old->GetOwnerGroup(); owner && owner->IsLODOrSwitch()) {
        // The working group inside a choice that is left becomes the
        // group's active choice.
        if (m_pWorkingGroup && CNode__::IsInSubtreeOf(m_pWorkingGroup, old))
          if (CNode__* choice = owner->GetChoiceNode(-1))
            if (CGroup* g = choice->ResolveLinkedNode()->AsGroup()) m_pWorkingGroup = g;
        if (m_pPanels) m_pPanels->TreeRefreshItems(owner, 0);
      }
      if (old->m_bModified && old->HasLightInSubtree()) MarkViewsForFullRedraw(true);
    }
    if (!n) {
      m_posSelectionHistory = nullptr;
    } else {
      UpdateSelectionHistory(n, historyMode);
      n->m_nPreviewMark = kMarkCurrent;
    }
    RecordNodeEdit(m_pCurrentNode, n, false);
    CompactUndoSubSteps();
    m_pCurrentNode = n;
    if (m_pPanels && m_pPanels->HasSceneTree()) m_pPanels->TreeSelectNode(n);
    if (m_pPanels && m_pPanels->HasPropertySheet()) m_pPanels->SheetShowNode(n);
  }

  // An empty sheet is made only where it is docked.
  if (createSheet && m_pPanels && !m_pPanels->HasPropertySheet() && (n || !m_pPanels->IsPropertySheetFloating()) &&
      m_pPanels->CreatePropertySheet(n) && !m_bPropertySheetCreated) {
    m_bPropertySheetCreated = 1;
    if (CStudioApp* app = CStudioApp::Get()) app->RequestIdleUpdate(this);
  }
  RedrawAllViews(0);
  UpdateStatusBar(nullptr);
  return previous;
}

void CVrmlDoc::RefreshPropertySheet() {
  if (m_pPanels && m_pPanels->HasPropertySheet()) m_pPanels->SheetLoadFromNode();
}

void CVrmlDoc::UpdateViewsForNode(CNode__* node, int hint, int extra) {
  CNode__* subject = node ? node : reinterpret_cast<CNode__*>(m_pRootGroup);
  if (CNode__::IsHiddenInherited(subject)) return;
  if (hint == 0 || hint == 16) {
    RedrawAllViews(0);
    return;
  }
  m_bSceneChanged = 1;
  if (m_pPanels) m_pPanels->DrawNodeInViews(subject, hint, extra);
}

void CVrmlDoc::MarkViewsForFullRedraw(bool now) {
  if (m_pPanels) m_pPanels->MarkViewsForFullRedraw();
  if (now) RedrawAllViews(0);
}

void CVrmlDoc::RedrawAllViews(int flags) {
  UpdateDeformedSkins();
  if (m_pPanels) m_pPanels->RedrawAllViews(flags);
}

void CVrmlDoc::StartPreview(CNode__* node, int widgetIndex, int axisIndex) {
  // A hovered manipulation widget previews the document's model of it.
  CNode__* subject = widgetIndex < 0 ? node : widgetIndex < 3 ? m_pWidgetModels[widgetIndex] : nullptr;
  if (m_pPreviewNode == subject && m_nPreviewWidget == widgetIndex && m_nPreviewAxis == axisIndex) {
    UpdateStatusBar(nullptr);
    return;
  }
  EndPreview(true);
  m_nPreviewWidget = widgetIndex;
  m_nPreviewAxis = axisIndex;
  if (subject) {
    m_pPreviewNode = subject;
    subject->m_nPreviewMark = kMarkPreview;
    RedrawPreviewNode(subject);
  }
  UpdateStatusBar(nullptr);
}

void CVrmlDoc::RedrawPreviewNode(CNode__* node) {
  if (!node) return;
  if (m_nPreviewWidget < 0) {
    UpdateViewsForNode(node, 0x200012, 0);
    return;
  }
  // The views draw only the hovered axis's part of the widget.
  ShowLodLevels(node, m_nPreviewAxis, true);
  UpdateViewsForNode(node, 0x4200012, 0);
  ShowLodLevels(node, m_nPreviewAxis, false);
}

void ShowLodLevels(CNode__* node, int level, bool show) {
  CGroup* group = node ? node->ResolveLinkedNode()->AsGroup() : nullptr;
  if (!group) return;
  const char axis = level == 0 ? 'X' : level == 1 ? 'Y' : 'Z';
  for (POSITION pos = group->m_Children.GetHeadPosition(); pos;) {
    CNode__* child = static_cast<CNode__*>(group->m_Children.GetNext(pos))->ResolveLinkedNode();
    const CString& name = child->m_strDefName;
    const bool visible = !show || (!name.IsEmpty() && name[name.GetLength() - 1] == axis);
    if (visible)
      child->m_nFlags &= ~kNodeFlagHidden;
    else
      child->m_nFlags |= kNodeFlagHidden;
  }
}

void CVrmlDoc::EndPreview(bool quiet) {
  if (!m_pPreviewNode) return;
  if (m_pPanels) m_pPanels->StopHoverTimers();
  CNode__* node = m_pPreviewNode;
  if (!quiet) RedrawPreviewNode(node);
  node->m_nPreviewMark = node == m_pCurrentNode ? kMarkCurrent : kMarkNone;
  m_pPreviewNode = nullptr;
  m_nPreviewWidget = m_nPreviewAxis = -1;
  if (!quiet) UpdateStatusBar(nullptr);
}

void CVrmlDoc::SetHighlightNode(CNode__* node, bool quiet) {
  if (node == m_pHighlightNode) return;
  ClearHighlight(quiet);
  if (!node) return;
  m_pHighlightNode = node;
  node->m_nPreviewMark = kMarkPreview;
  if (!quiet) UpdateViewsForNode(node, 18, 0);
}

void CVrmlDoc::ClearHighlight(bool quiet) {
  if (!m_pHighlightNode) return;
  if (!quiet) UpdateViewsForNode(m_pHighlightNode, 18, 0);
  m_pHighlightNode->m_nPreviewMark = kMarkNone;
  m_pHighlightNode = nullptr;
}

void CVrmlDoc::EndToolMode(bool clearCurrent) {
  EndDeformSkinMode();
  if (clearCurrent) SetCurrentNode(nullptr);
  EndPreview(false);
  delete m_pPendingPick;
  m_pPendingPick = nullptr;
  SetToolMode(0, true);
}

void CVrmlDoc::SetToolMode(int mode, bool force) {
  int next = mode;
  if (force) {
    StickyToolMode = 0;
  } else if (StickyToolMode != 0) {
    if (mode == 0) {
      next = StickyToolMode;
    } else if (mode == StickyToolMode) {
      StickyToolMode = 0;
      next = 0;
    } else {
      StickyToolMode = 0;
    }
  }
  if (next == ToolMode) {
    // Choosing the active mode again makes it sticky when it may be.
    if (IsStickyToolMode(next)) StickyToolMode = next;
    return;
  }
  const int previous = ToolMode;
  ToolMode = next;
  // The tree drops its selection in the picking modes and shows it again after.
  if (m_pPanels && (IsPickingToolMode(next) || IsPickingToolMode(previous))) m_pPanels->TreeRefreshItems(nullptr, 0);
  UpdateStatusBar(nullptr);
  if (m_pPanels) m_pPanels->SetViewCursorForToolMode();
}

CNode__* CVrmlDoc::FindActiveBackground() {
  // The first bound Background; with none bound, the first of all.
  m_pCurrentBackground = nullptr;
  // One walk finds the first bound one and notes the first unbound one on
  // its way; without a bound one it has met all of them.
  CNode__* firstUnbound = nullptr;
  CSceneWalker walker(this, SceneWalkOp::FindBoundBackground, 0);
  walker.m_flags = 1;
  walker.m_param2 = &firstUnbound;
  walker.Walk(nullptr);
  m_pCurrentBackground = walker.m_found ? walker.m_found : firstUnbound;
  // Its panorama images are read relative to this document.
  if (m_pCurrentBackground) static_cast<CBackG*>(m_pCurrentBackground)->LoadPanoramaImages(this, false);
  m_bBoundsDirty = 1;
  return m_pCurrentBackground;
}

std::int32_t CVrmlDoc::GetMaterialCount() const { return static_cast<std::int32_t>(m_Materials.GetCount()); }
