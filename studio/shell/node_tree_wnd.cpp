/*
 * Keeps a document's node tree on screen and turns clicks, keys and drags on it into calls on the
 * document. A node's m_hTreeItem and the item's data point at each other, so both links must end
 * together. The scene walker calls back into InsertNodeItem through hooks; Transform groups get no
 * item, and their contents stand under the nearest ancestor that is not one. m_bSelecting marks
 * selections made by code, so they are not taken for user picks. The window is either docked or
 * floating, and callbacks set from outside switch between the two and learn of its end.
 */
#include "studio/shell/node_tree_wnd.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>

#include "platform/ui/ddx.h"
#include "platform/ui/frame.h"
#include "platform/ui/imagelist.h"
#include "platform/ui/menu.h"
#include "platform/ui/post_message.h"
#include "studio/document/document_panels.h"
#include "studio/document/scene_walker.h"
#include "studio/document/tool_mode.h"
#include "studio/document/vrml_doc.h"
#include "studio/properties/node_prop_sheet.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/group.h"
#include "studio/shell/document_windows.h"
#include "studio/shell/studio_app.h"
#include "studio/view/vrml_view.h"

#ifndef VK_F11
#define VK_F11 0x7A
#endif

namespace {

// The walker carries the tree as an opaque pointer of its own type.
CTreeDialog* AsWalkerTree(CSceneTreeDlg* tree) { return reinterpret_cast<CTreeDialog*>(tree); }
// Undoes AsWalkerTree. The pointer does not lead to a real CTreeDialog, so it must not be used as
// one before this cast.
CSceneTreeDlg* FromWalkerTree(CTreeDialog* tree) { return reinterpret_cast<CSceneTreeDlg*>(tree); }

// In these modes SyncTreeSelection leaves the tree without a selected item, so a click on the
// current node's item still counts as a change. Mode 7 is answered in OnSelChanging, 51 and 56 in
// OnSelChanged.
bool IsPickMode(int mode) { return mode == 7 || mode == 28 || mode == 29 || mode == 51 || mode == 56; }

// The node's entry in its tree parent's child list: the Transform group that
// carries it there, else the node itself.
CNode__* EntryUnder(CNode__* node, CNode__* treeParent) {
  // With node N in Transform T in group G, and G as the tree parent, the climb stops at T, which
  // is what G's child list holds. If N stands in G directly, N itself is returned.
  CNode__* entry = node;
  while (entry->GetParent() && entry->GetParent() != treeParent && entry->GetParent()->IsTransformGroup())
    entry = entry->GetParent();
  return entry;
}

}  // namespace

BEGIN_MESSAGE_MAP(CSceneTreeDlg, CDialog)
  ON_NOTIFY(TVN_SELCHANGING, 1059, OnSelChanging)
  ON_NOTIFY(TVN_SELCHANGED, 1059, OnSelChanged)
  ON_NOTIFY(TVN_BEGINDRAG, 1059, OnBeginDrag)
  ON_NOTIFY(NM_DBLCLK, 1059, OnDblClkTree)
  ON_NOTIFY(NM_RCLICK, 1059, OnRClickTree)
  ON_NOTIFY(TVN_KEYDOWN, 1059, OnTreeKeyDown)
  ON_BN_CLICKED(1858, OnFloatButton)
  ON_COMMAND(33049, ExpandAll)
  ON_COMMAND(33050, CollapseAll)
  ON_COMMAND(33051, ExpandSelected)
  ON_COMMAND(33052, CollapseSelected)
  ON_UPDATE_COMMAND_UI(32854, OnUpdateNeedsCurrentNode)
  ON_UPDATE_COMMAND_UI(32849, OnUpdateNeedsCurrentNode)
  ON_UPDATE_COMMAND_UI(57634, OnUpdateNeedsCurrentNode)
  ON_UPDATE_COMMAND_UI(32850, OnUpdateNeedsCurrentNode)
  ON_UPDATE_COMMAND_UI(32862, OnUpdateNeedsCurrentNode)
  ON_UPDATE_COMMAND_UI(32857, OnUpdateHide)
  ON_UPDATE_COMMAND_UI(33051, OnUpdateNeedsSelection)
  ON_UPDATE_COMMAND_UI(33052, OnUpdateNeedsSelection)
END_MESSAGE_MAP()

std::function<CSize()>& CSceneTreeDlg::ScreenSizeQuery() {
  // Empty unless someone sets it; OnInitDialog then asks Qt for the screen size.
  static std::function<CSize()> query;
  return query;
}

CSceneTreeDlg::CSceneTreeDlg(CVrmlDoc* pDoc, CWnd* pParent, int bFloating)
    : CDialog(bFloating > 0 ? 184 : 425, pParent), m_bFloating(bFloating > 0 ? 1 : 0), m_pDoc(pDoc) {
  // The hooks must be in place before Create: creating the dialog runs OnInitDialog, which fills
  // the tree through the walker and thus through these hooks.
  InstallSceneTreeHooks();
  Create(m_nIDTemplate, pParent);
}

CSceneTreeDlg::~CSceneTreeDlg() {
  delete m_pImages;
  delete m_pDragImage;
}

void CSceneTreeDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, 1059, m_tree);
  DDX_Control(pDX, 1858, m_floatButton);
}

bool CSceneTreeDlg::IsHiddenFromTree(CNode__* node) { return node && (node->m_nFlags2 & kNodeFlag2NoTree) != 0; }

// The hooks are shared by the documents, so they hold no window of their own. addTreeItem gets the
// tree from the walker, and refreshTreeItem finds it through the document's panels, doing nothing
// when the document has no tree window. Installing them again just sets the same functions.
void InstallSceneTreeHooks() {
  SceneWalkerHooks& hooks = GetSceneWalkerHooks();
  hooks.addTreeItem = [](CTreeDialog* tree, CNode__* node) {
    if (tree) FromWalkerTree(tree)->InsertNodeItem(node);
  };
  hooks.isKeptOutOfTree = [](CNode__* node) { return CSceneTreeDlg::IsHiddenFromTree(node); };
  hooks.refreshTreeItem = [](CVrmlDocData* data, CNode__* node) {
    auto* doc = dynamic_cast<CVrmlDoc*>(data);
    auto* windows = doc ? dynamic_cast<CDocumentWindows*>(doc->m_pPanels) : nullptr;
    if (windows && windows->GetSceneTree()) windows->GetSceneTree()->UpdateNodeItem(node);
  };
}

// ---- building ----

void CSceneTreeDlg::AddSubtree(CNode__* node) {
  if (!node || !m_tree.GetSafeHwnd()) return;
  // The remembered place may belong to a list that has changed since the last fill, so a new fill
  // starts without it.
  m_pLastParent = nullptr;
  m_lastPosition = nullptr;
  CSceneWalker walker(m_pDoc, SceneWalkOp::BuildTreeItems, 0);
  walker.m_tree = AsWalkerTree(this);
  walker.Walk(node);
}

// Finds the last item that a child-list entry has directly under parentItem, or null if it has
// none yet. InsertNodeItem uses it to turn a preceding sibling into the item to insert after.
HTREEITEM CSceneTreeDlg::LastItemOf(CNode__* entry, HTREEITEM parentItem) const {
  if (!entry) return nullptr;
  // A carrier stands for the node it carries; a Transform group of its own
  // has no item, and what it holds stands directly under the parent item,
  // so its last such item counts.
  CNode__* linked = entry->ResolveLinkedNode();
  if (linked->m_hTreeItem) {
    auto* item = static_cast<HTREEITEM>(linked->m_hTreeItem);
    // GetParentItem gives null for a top-level item while parentItem is then TVI_ROOT, so the two
    // are matched before the test. An item under another parent cannot serve as a neighbour here.
    HTREEITEM parent = m_tree.GetParentItem(item);
    if ((parent ? parent : TVI_ROOT) == parentItem) return item;
  }
  if (entry->IsTransformGroup() && !entry->GetLinkedNode()) {
    // Searched from the tail, so the first hit is the item lowest in the tree.
    CObList& children = static_cast<CGroup*>(entry)->m_Children;
    for (POSITION pos = children.GetTailPosition(); pos;)
      if (HTREEITEM item = LastItemOf(static_cast<CNode__*>(children.GetPrev(pos)), parentItem)) return item;
  }
  return nullptr;
}

// Places the item by the order of the scene, not by the order of calls, so a node added in the
// middle lands in the middle. Take a group with children A, Transform T holding B and C, and D. C
// goes after B if B has an item, else after A, else first under the group's item.
HTREEITEM CSceneTreeDlg::InsertNodeItem(CNode__* node) {
  if (!node || node->IsTransformGroup() || !m_tree.GetSafeHwnd()) return nullptr;
  CNode__* treeParent = node->GetParent();
  while (treeParent && treeParent->IsTransformGroup()) treeParent = treeParent->GetParent();
  HTREEITEM parentItem = treeParent && treeParent->m_hTreeItem ? static_cast<HTREEITEM>(treeParent->m_hTreeItem)
                                                               : TVI_ROOT;
  // The item of the nearest preceding sibling entry that has one, found in
  // the parent's child list.
  HTREEITEM after = TVI_FIRST;
  // Inside Transform groups of their own (which have no items), the
  // siblings there come first, then those of the enclosing levels.
  for (CNode__* inner = node; treeParent && inner->GetParent() && inner->GetParent() != treeParent &&
                              after == TVI_FIRST;
       inner = inner->GetParent()) {
    CNode__* level = inner->GetParent();
    // A Transform group with a linked node stands for that node, so its list is not searched for
    // siblings.
    if (!level->IsTransformGroup() || level->GetLinkedNode()) continue;
    CObList& children = static_cast<CGroup*>(level)->m_Children;
    POSITION pos = children.Find(inner);
    if (pos) children.GetPrev(pos);
    while (pos && after == TVI_FIRST)
      if (HTREEITEM item = LastItemOf(static_cast<CNode__*>(children.GetPrev(pos)), parentItem)) after = item;
  }
  if (treeParent && after == TVI_FIRST) {
    // From here on the search runs in the tree parent's own child list, where a node inside
    // Transform groups is represented by the outermost of them.
    CNode__* entry = EntryUnder(node, treeParent);
    if (treeParent->m_nNodeKind == kNodeGroup) {
      CObList& children = static_cast<CGroup*>(treeParent)->m_Children;
      POSITION found = nullptr;
      // Filling a group in order: the entry follows the last one placed.
      if (m_pLastParent == treeParent && m_lastPosition) {
        POSITION next = m_lastPosition;
        children.GetNext(next);
        if (next && children.GetAt(next) == entry) found = next;
      }
      // Searches the list from its head. The shortcut above spares this for each child when a long
      // group is filled in order.
      if (!found) found = children.Find(entry);
      m_pLastParent = treeParent;
      // If the entry was not found this stores null, which turns the shortcut off for the next
      // call.
      m_lastPosition = found;
      if (found) {
        POSITION pos = found;
        children.GetPrev(pos);
        while (pos && after == TVI_FIRST)
          if (HTREEITEM item = LastItemOf(static_cast<CNode__*>(children.GetPrev(pos)), parentItem)) after = item;
      }
    } else if (treeParent->m_nNodeKind == kNodeGeneric) {
      // A generic node hands its children over in a temporary list, so no position in it may be
      // remembered for a later call.
      CObList children(10);
      treeParent->CollectChildren(children, true);
      if (POSITION pos = children.Find(entry)) {
        children.GetPrev(pos);
        while (pos && after == TVI_FIRST)
          if (HTREEITEM item = LastItemOf(static_cast<CNode__*>(children.GetPrev(pos)), parentItem)) after = item;
      }
    }
  }
  HTREEITEM item = m_tree.InsertItem(m_pDoc->GetNodeLabel(node), parentItem, after);
  if (!item) return nullptr;
  // Comes before UpdateNodeItem, which finds the item through the node and does nothing without
  // it.
  SetNodeItem(node, item);
  UpdateNodeItem(node);
  // Opens top-level parents only, so a freshly built tree shows two levels and the deeper ones
  // stay closed. It follows the insertion because an item without children has nothing to open.
  if (parentItem != TVI_ROOT && !m_tree.GetParentItem(parentItem)) m_tree.Expand(parentItem, TVE_EXPAND);
  return item;
}

// Sets both directions of the link. With a null item the node just forgets its item; the data of
// the old item is left as it was.
void CSceneTreeDlg::SetNodeItem(CNode__* node, HTREEITEM item) {
  if (!node) return;
  node->m_hTreeItem = item;
  if (item) m_tree.SetItemData(item, reinterpret_cast<DWORD_PTR>(node));
}

CNode__* CSceneTreeDlg::NodeOfItem(HTREEITEM item) const {
  return item ? reinterpret_cast<CNode__*>(m_tree.GetItemData(item)) : nullptr;
}

// Takes the node's item and everything below it out of the tree; the nodes themselves live on. The
// selection is cleared even when the node is null or has no item.
void CSceneTreeDlg::RemoveNode(CNode__* node) {
  // Deleting a selected item makes the control choose another one. Clearing the selection first,
  // with the handlers muted, keeps that from changing the current node.
  m_bSelecting = 1;
  m_tree.SelectItem(nullptr);
  m_bSelecting = 0;
  if (!node) return;
  // A Transform group has no item, so the item of the node it carries is meant.
  CNode__* owner = node->IsTransformGroup() ? node->ResolveLinkedNode() : node;
  if (!owner->m_hTreeItem) return;
  // Every node of the deleted items forgets its item.
  std::function<void(HTREEITEM)> forget = [&](HTREEITEM item) {
    for (HTREEITEM child = m_tree.GetChildItem(item); child; child = m_tree.GetNextSiblingItem(child)) forget(child);
    if (CNode__* n = NodeOfItem(item)) n->m_hTreeItem = nullptr;
  };
  HTREEITEM item = static_cast<HTREEITEM>(owner->m_hTreeItem);
  // Must run before the deletion, since it walks the items to reach their nodes. A node left with
  // the handle of a deleted item would pass that handle to the control later.
  forget(item);
  m_tree.DeleteItem(item);
  // The caller may be about to change the child list, which would leave the remembered position
  // stale.
  m_pLastParent = nullptr;
  m_lastPosition = nullptr;
}

// Leaves nothing selected in the tree. The new items take their places by the current child lists,
// so this also serves after a change of order or parent.
void CSceneTreeDlg::RebuildNodeItems(CNode__* node) {
  RemoveNode(node);
  AddSubtree(node);
}

// Changes the highlight only, not the document's current node. Without m_bSelecting, OnSelChanging
// would refuse a null item, and OnSelChanged would set the current node again. A node without an
// item clears the selection.
void CSceneTreeDlg::SelectNode(CNode__* node) {
  m_bSelecting = 1;
  m_tree.SelectItem(node && node->m_hTreeItem ? static_cast<HTREEITEM>(node->m_hTreeItem) : nullptr);
  m_bSelecting = 0;
}

void CSceneTreeDlg::SyncTreeSelection() { SelectNode(IsPickMode(ToolMode) ? nullptr : m_pDoc->m_pCurrentNode); }

void CSceneTreeDlg::UpdateNodeItem(CNode__* node) {
  if (!node || !node->m_hTreeItem) return;
  HTREEITEM item = static_cast<HTREEITEM>(node->m_hTreeItem);
  CNode__* working = m_pDoc->m_pWorkingGroup;
  // An LOD or Switch node is drawn as working too when the working group belongs to it.
  const bool isWorking = working && (node == working || (node->IsLODOrSwitch() && working->GetOwnerGroup() == node));
  if (isWorking) {
    m_tree.SetItemImage(item, 13, 32);
  } else {
    const int normal = node->GetTreeImage(0);
    // A number below 1 means the node names no image, and the item keeps the one it has.
    if (normal >= 1) m_tree.SetItemImage(item, normal, node->GetTreeImage(1));
  }
  // The key-editing overlay (3) waits for the animation page.
  int overlay = 0;
  // The first match wins: a hidden group that is also locked shows overlay 1, not 4. The numbers
  // are the overlay slots that OnInitDialog fills.
  if (node->m_nFlags & kNodeFlagHidden)
    overlay = 1;
  else if (!m_pDoc->CanSelectNode(node))
    overlay = 2;
  else if (node->m_nNodeKind == kNodeGroup && static_cast<CGroup*>(node)->m_nLocked)
    overlay = 4;
  m_tree.SetItemState(item, INDEXTOOVERLAYMASK(overlay), TVIS_OVERLAYMASK);
  RefreshNodeLabel(node);
}

void CSceneTreeDlg::RefreshNodeLabel(CNode__* node) {
  if (node && node->m_hTreeItem) m_tree.SetItemText(static_cast<HTREEITEM>(node->m_hTreeItem), m_pDoc->GetNodeLabel(node));
}

// m_pWorkingGroup must already hold the new group, because UpdateNodeItem reads it to decide which
// item is drawn as working. The owners of subtype 7 groups are refreshed as well, since an LOD or
// Switch owner shares that mark.
void CSceneTreeDlg::UpdateWorkingGroupItems(CNode__* oldGroup, CNode__* newGroup) {
  UpdateNodeItem(oldGroup);
  UpdateNodeItem(newGroup);
  CNode__* oldOwner = oldGroup && oldGroup->GetGroupSubtype() == 7 ? oldGroup->GetOwnerGroup() : nullptr;
  CNode__* newOwner = newGroup && newGroup->GetGroupSubtype() == 7 ? newGroup->GetOwnerGroup() : nullptr;
  if (oldOwner) UpdateNodeItem(oldOwner);
  if (newOwner && newOwner != oldOwner) UpdateNodeItem(newOwner);
}

void CSceneTreeDlg::EnsureNodeVisible(CNode__* node) {
  if (node && node->m_hTreeItem) m_tree.EnsureVisible(static_cast<HTREEITEM>(node->m_hTreeItem));
}

// Applies the code to the item and, by recursion, to its descendants that have children; a leaf
// ends the descent.
void CSceneTreeDlg::ExpandItemTree(HTREEITEM item, UINT nCode) {
  if (!item || !m_tree.ItemHasChildren(item)) return;
  m_tree.Expand(item, nCode);
  for (HTREEITEM child = m_tree.GetChildItem(item); child; child = m_tree.GetNextSiblingItem(child))
    ExpandItemTree(child, nCode);
}

void CSceneTreeDlg::ExpandAll() { ExpandItemTree(m_tree.GetRootItem(), TVE_EXPAND); }
void CSceneTreeDlg::CollapseAll() { ExpandItemTree(m_tree.GetRootItem(), TVE_COLLAPSE); }
void CSceneTreeDlg::ExpandSelected() { ExpandItemTree(m_tree.GetSelectedItem(), TVE_EXPAND); }
void CSceneTreeDlg::CollapseSelected() { ExpandItemTree(m_tree.GetSelectedItem(), TVE_COLLAPSE); }

// ---- selection ----

void CSceneTreeDlg::SetWorkingGroup(CNode__* node) {
  // Climbs from the picked node to the nearest one that takes children and is not a Transform
  // group. If the climb ends without a group, the working group stays as it was.
  CNode__* target = node;
  while (target && (target->IsTransformGroup() || !target->CanAddChild())) target = target->GetParent();
  CGroup* group = target ? target->AsGroup() : nullptr;
  if (!group) return;
  CNode__* old = m_pDoc->m_pWorkingGroup;
  // Set before the items are refreshed, so that the old one loses the working image and the new
  // one gets it.
  m_pDoc->m_pWorkingGroup = group;
  UpdateWorkingGroupItems(old, group);
}

// A result of 1 refuses the change before it happens, so OnSelChanged does not follow. This is the
// case for an item without a node, for a node the document does not let select, and for picks that
// are not meant as selections.
void CSceneTreeDlg::OnSelChanging(NMHDR* pNMHDR, LRESULT* pResult) {
  auto* info = reinterpret_cast<NMTREEVIEW*>(pNMHDR);
  *pResult = 0;
  if (info->action <= 2) UpdateNodeItem(NodeOfItem(info->itemOld.hItem));
  if (!m_bSelecting) {
    CNode__* node = NodeOfItem(info->itemNew.hItem);
    if (!node) {
      *pResult = 1;
    } else if (!m_pDoc->CanSelectNode(node)) {
      *pResult = 1;
    } else {
      // Picks for the property sheet's pending pick modes wait for the sheet;
      // until then a pick falls back to an ordinary selection.
      switch (ToolMode) {
        case 7:
          // The click names the working group. The tool mode ends with this one pick, and the
          // refusal below leaves the current node alone.
          m_pDoc->SetToolMode(0, false);
          SetWorkingGroup(node);
          *pResult = 1;
          break;
        default:
          break;
      }
    }
  }
  SetTreeCursor(nullptr);
}

void CSceneTreeDlg::OnSelChanged(NMHDR* pNMHDR, LRESULT* pResult) {
  auto* info = reinterpret_cast<NMTREEVIEW*>(pNMHDR);
  *pResult = 0;
  if (info->action > 2) {
    m_tree.SelectItem(nullptr);
    return;
  }
  if (m_bSelecting) return;
  CNode__* node = NodeOfItem(info->itemNew.hItem);
  // A ROUTE end or a USE target picked in the tree goes to the page that
  // asked for it; the current node stays.
  if (node && (ToolMode == 51 || ToolMode == 56)) {
    CStudioApp* app = CStudioApp::Get();
    // Without a property sheet to take the pick, the click falls through to an ordinary selection.
    if (app && app->m_pPropSheet) {
      app->m_pPropSheet->SetPickedNode(node);
      m_pDoc->SetToolMode(0, false);
      return;
    }
  }
  if (node && m_pDoc->CanSelectNode(node)) {
    m_pDoc->SetCurrentNode(node);
    // PostNcDestroy clears this pointer again if it still names this window.
    if (CStudioApp* app = CStudioApp::Get()) app->m_pFocusWnd = this;
  }
}

void CSceneTreeDlg::SetTreeCursor(HCURSOR hCursor) {
  // Only the zoom-window and pan cursors would stay; the tool modes have no
  // tree cursors yet, so the tree shows the arrow.
  (void)hCursor;
  HCURSOR arrow = AfxLoadCursor(192);
  if (m_tree.GetSafeHwnd() && arrow)
    SetClassLongPtr(m_tree.GetSafeHwnd(), GCLP_HCURSOR, reinterpret_cast<LONG_PTR>(arrow));
}

// Gives the first VRML view in the document's list, whichever of them has the focus, or null if
// there is none.
CVrmlView* CSceneTreeDlg::GetActiveView() const {
  for (CView* view : AfxGetDocumentViews(m_pDoc))
    if (auto* vrml = dynamic_cast<CVrmlView*>(view)) return vrml;
  return nullptr;
}

// ---- keys and commands ----

void CSceneTreeDlg::SendDocumentCommand(UINT nID) { m_pDoc->OnCmdMsg(nID, CN_COMMAND, nullptr, nullptr); }

// The order of the tests matters, as a message that is handled returns at once and does not reach
// the later ones or the tree control.
BOOL CSceneTreeDlg::PreTranslateMessage(MSG* pMsg) {
  const UINT message = pMsg->message;
  if (message == WM_CONTEXTMENU) {
    CPoint corner(5, 5);
    ClientToScreen(&corner);
    ShowContextMenu(corner);
    return TRUE;
  }
  const bool key = message == WM_KEYDOWN || message == WM_KEYUP || message == WM_SYSKEYDOWN || message == WM_SYSKEYUP;
  const UINT vk = static_cast<UINT>(pMsg->wParam);
  const bool arrow = vk == VK_LEFT || vk == VK_RIGHT || vk == VK_UP || vk == VK_DOWN;
  // Keys other than the arrows go to the view and are swallowed here. The Escape case below, and
  // the non-arrow keys in OnTreeKeyDown, are therefore reached only when there is no target
  // window.
  if (key && !arrow) {
    CWnd* target = m_keyTarget ? m_keyTarget() : GetActiveView();
    if (target) {
      AfxPostWindowMessage(target, *pMsg);
      return TRUE;
    }
  }
  if (message == WM_KEYDOWN && vk == VK_ESCAPE) {
    m_pDoc->EndToolMode(true);
    return TRUE;
  }
  // With an item selected, the wheel hands the focus to the view instead of scrolling the tree.
  // This one message is used up by the switch.
  if (message == WM_MOUSEWHEEL) {
    CVrmlView* view = GetActiveView();
    if (m_tree.GetSelectedItem() && view) {
      view->SetFocus();
      return TRUE;
    }
  }
  // Swallowed so that the arrow does not also move the selection, which would change the current
  // node just shuffled.
  if (message == WM_KEYDOWN && (vk == VK_UP || vk == VK_DOWN) && GetKeyState(VK_CONTROL) < 0) {
    m_pDoc->ShuffleCurrentNode(vk == VK_UP ? 1 : 0);
    return TRUE;
  }
  // Catches a move that ended without OnExitSizeMove: the capture is gone but the docking is still
  // pending. The flag is cleared first, so one move asks for one relayout.
  if (m_bDockPending && !CWnd::GetCapture()) {
    m_bDockPending = 0;
    if (CStudioApp* app = CStudioApp::Get()) app->RequestIdleRelayout(m_pDoc);
  }
  return CDialog::PreTranslateMessage(pMsg);
}

void CSceneTreeDlg::OnTreeKeyDown(NMHDR* pNMHDR, LRESULT* pResult) {
  *pResult = 0;
  const WORD vk = reinterpret_cast<NMTVKEYDOWN*>(pNMHDR)->wVKey;
  // Ctrl and Shift are tested apart, so Ctrl+Shift+C sends both the copy and the copy transform
  // command.
  const bool ctrl = GetKeyState(VK_CONTROL) < 0, shift = GetKeyState(VK_SHIFT) < 0;
  switch (vk) {
    case VK_DELETE: m_pDoc->DeleteCurrentNode(); break;
    // Copy, copy transform, paste, paste transform and cut are the
    // document's commands.
    case 'C':
      if (ctrl) SendDocumentCommand(57634);
      if (shift) SendDocumentCommand(32911);
      break;
    case 'V':
      if (ctrl) SendDocumentCommand(57637);
      if (shift) SendDocumentCommand(32912);
      break;
    case 'X':
      if (ctrl) SendDocumentCommand(57635);
      break;
    case VK_F11: OnFloatButton(); break;
    default: break;
  }
}

BOOL CSceneTreeDlg::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
  // The tree's own commands, then the document's, then the main frame's: a
  // floating tree is a command target of its own, and the context menu's
  // commands must reach the document from either form.
  if (CDialog::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
  if (m_pDoc && m_pDoc->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
  CFrameWnd* frame = AfxGetMainFrame();
  // The comparison keeps a command from being handed back to this same window.
  if (frame && static_cast<CWnd*>(frame) != this) return frame->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
  return FALSE;
}

void CSceneTreeDlg::OnUpdateNeedsCurrentNode(CCmdUI* pCmdUI) { pCmdUI->Enable(m_pDoc->m_pCurrentNode != nullptr); }

void CSceneTreeDlg::OnUpdateHide(CCmdUI* pCmdUI) {
  CNode__* node = m_pDoc->m_pCurrentNode;
  pCmdUI->Enable(node != nullptr);
  pCmdUI->SetCheck(node && (node->m_nFlags & kNodeFlagHidden) ? 1 : 0);
}

void CSceneTreeDlg::OnUpdateNeedsSelection(CCmdUI* pCmdUI) { pCmdUI->Enable(m_tree.GetSelectedItem() != nullptr); }

void CSceneTreeDlg::OnFloatButton() {
  if (m_onFloatOrDock) m_onFloatOrDock();
}

void CSceneTreeDlg::OnDblClkTree(NMHDR*, LRESULT* pResult) {
  *pResult = 0;
  // The first click of the pair has already moved the selection, so the selected item is the one
  // meant. The zoom applies to the VRML views of the document, not just to one of them.
  CNode__* node = NodeOfItem(m_tree.GetSelectedItem());
  if (!node || !m_pDoc->CanSelectNode(node)) return;
  for (CView* view : AfxGetDocumentViews(m_pDoc))
    if (auto* vrml = dynamic_cast<CVrmlView*>(view)) vrml->ZoomToFit(node);
}

void CSceneTreeDlg::OnRClickTree(NMHDR*, LRESULT* pResult) { *pResult = 0; }

void CSceneTreeDlg::OnContextMenu(CWnd*, CPoint pos) { ShowContextMenu(pos); }

// Takes screen coordinates. Nothing is shown unless the point hits an item whose node can be
// selected.
void CSceneTreeDlg::ShowContextMenu(CPoint screen) {
  CMenu menu;
  if (!menu.LoadMenu(432)) return;
  CMenu* popup = menu.GetSubMenu(0);
  if (!popup) return;
  CPoint local = screen;
  m_tree.ScreenToClient(&local);
  HTREEITEM item = m_tree.HitTest(local);
  CNode__* node = NodeOfItem(item);
  if (!node || !m_pDoc->CanSelectNode(node)) return;
  // The menu's commands work on the document's current node, so the clicked node becomes current
  // before the menu opens.
  if (item != m_tree.GetSelectedItem()) m_pDoc->SetCurrentNode(node);
  // The tree window routes the chosen command on to the document and the
  // main frame (OnCmdMsg), docked or floating.
  popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, screen.x, screen.y, this);
}

// ---- drag and drop ----

void CSceneTreeDlg::OnBeginDrag(NMHDR* pNMHDR, LRESULT* pResult) {
  *pResult = 0;
  auto* info = reinterpret_cast<NMTREEVIEW*>(pNMHDR);
  CPoint point(info->ptDrag.x, info->ptDrag.y);
  HTREEITEM item = m_tree.HitTest(point);
  // The hit test can miss, and the item named in the notification is then used.
  if (!item) item = info->itemNew.hItem;
  m_hDragItem = item;
  m_hDropTarget = nullptr;
  CNode__* node = NodeOfItem(item);
  // Subtype 7 groups stay where they are: returning before m_bDragging is set means that no drag
  // starts.
  if (!node || node->GetGroupSubtype() == 7) return;
  m_bDragging = 1;
  if (m_pDoc->m_pCurrentNode != node) m_pDoc->SetCurrentNode(node);
  // Frees an image left by an earlier drag. If the new one cannot be made, the drag goes on
  // without a picture.
  delete m_pDragImage;
  m_pDragImage = m_tree.CreateDragImage(item);
  if (m_pDragImage) {
    m_pDragImage->BeginDrag(0, CPoint(0, 0));
    CImageList::DragEnter(this, point);
  }
  // With the capture, the moves and the button release reach this window even outside the tree,
  // which scrolling and the end of the drag depend on.
  SetCapture();
}

void CSceneTreeDlg::OnMouseMove(UINT nFlags, CPoint point) {
  if (!m_bDragging) {
    SetTreeCursor(nullptr);
    m_pDoc->EndPreview(false);
    return;
  }
  const bool copy = (nFlags & MK_CONTROL) || GetKeyState(VK_CONTROL) < 0;
  ::SetCursor(AfxLoadCursor(copy ? 229 : 192));
  // The point in the tree control's client coordinates.
  CPoint inTree = point;
  ClientToScreen(&inTree);
  m_tree.ScreenToClient(&inTree);
  RECT client;
  m_tree.GetClientRect(&client);
  // Three pixels of slack at the top and bottom edges. Beyond them each mouse move scrolls by one
  // item instead of choosing a target.
  const bool up = inTree.y < client.top - 3, down = inTree.y > client.bottom + 3;
  CImageList::DragMove(point);
  if (!up && !down) {
    HTREEITEM hit = m_tree.HitTest(inTree);
    CNode__* node = NodeOfItem(hit);
    // Over empty space or an LOD or Switch node the previous target stays, highlighted and
    // remembered.
    if (hit && hit != m_hDropTarget && node && !node->IsLODOrSwitch()) {
      // The drag picture is taken off the screen while the highlight changes, so that the redraw
      // does not leave traces of it.
      CImageList::DragLeave(this);
      m_tree.SelectDropTarget(hit);
      m_hDropTarget = hit;
      CImageList::DragEnter(this, point);
    }
    return;
  }
  HTREEITEM first = m_tree.GetFirstVisibleItem();
  if (up) {
    if (HTREEITEM before = first ? m_tree.GetPrevVisibleItem(first) : nullptr) m_tree.EnsureVisible(before);
  } else {
    HTREEITEM last = first;
    // With 10 visible items this makes 9 steps from the first and ends on the tenth. Bringing the
    // item after it into view scrolls the tree by one.
    for (UINT i = 1; last && i < m_tree.GetVisibleCount(); ++i) last = m_tree.GetNextVisibleItem(last);
    if (HTREEITEM after = last ? m_tree.GetNextVisibleItem(last) : nullptr) m_tree.EnsureVisible(after);
  }
  m_tree.RedrawWindow();
}

void CSceneTreeDlg::OnLButtonUp(UINT nFlags, CPoint point) {
  if (!m_bDragging) return CDialog::OnLButtonUp(nFlags, point);
  DropDraggedItem((nFlags & MK_CONTROL) || GetKeyState(VK_CONTROL) < 0, point);
}

void CSceneTreeDlg::DropDraggedItem(bool copy, CPoint point) {
  // The drag state is cleared before the drop is judged, so an early return below leaves no
  // capture, picture or highlight behind.
  if (m_pDragImage) {
    CImageList::DragLeave(this);
    CImageList::EndDrag();
    delete m_pDragImage;
    m_pDragImage = nullptr;
  }
  ReleaseCapture();
  m_bDragging = 0;
  m_tree.SelectDropTarget(nullptr);
  CPoint screen = point;
  ClientToScreen(&screen);
  RECT treeRect;
  m_tree.GetWindowRect(&treeRect);
  // m_hDropTarget keeps the last item hit even after the mouse has left the tree, so the release
  // point is checked separately. Letting go outside cancels the drop.
  const bool inside = screen.x >= treeRect.left && screen.x < treeRect.right && screen.y >= treeRect.top &&
                      screen.y < treeRect.bottom;
  CNode__* node = NodeOfItem(m_hDragItem);
  CNode__* target = NodeOfItem(m_hDropTarget);
  if (!inside || !node || !target || target->IsLODOrSwitch()) return;
  if (copy) {
    CNode__* parent = target->FindAcceptingAncestor();
    // If no copy is made, no node stays current. Otherwise the node itself becomes current and not
    // the Transform group that may carry it.
    m_pDoc->SetCurrentNode(nullptr);
    if (CNode__* made = m_pDoc->DuplicateNode(node, parent, true)) m_pDoc->SetCurrentNode(made->ResolveLinkedNode());
  } else {
    m_pDoc->ReparentNode(node, target, false, false, false);
    m_pDoc->RedrawAllViews(0);
  }
}

// ---- window ----

BOOL CSceneTreeDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  CString title;
  m_pDoc->GetTitleBase(title);
  SetWindowText(title);
  m_pImages = new CImageList;
  if (m_pImages->Create(185, 16, 0, RGB(255, 255, 255))) {
    // The second argument is the overlay slot that UpdateNodeItem asks for; slot 4, for example,
    // draws image 70 over a locked group.
    m_pImages->SetOverlayImage(0, 1);
    m_pImages->SetOverlayImage(1, 2);
    m_pImages->SetOverlayImage(2, 3);
    m_pImages->SetOverlayImage(70, 4);
    m_tree.SetImageList(m_pImages, TVSIL_NORMAL);
  }
  if (m_floatBitmap.LoadBitmap(493)) m_floatButton.SetBitmap(m_floatBitmap);
  AddSubtree(m_pDoc->m_pRootGroup);
  SelectNode(m_pDoc->m_pCurrentNode);
  if (m_bFloating) {
    RECT window;
    GetWindowRect(&window);
    // Read before MoveWindow, since the layout that follows a move or resize writes the window's
    // present place over the saved one.
    const CRect saved(m_pDoc->m_TreeWindowRect[0], m_pDoc->m_TreeWindowRect[1], m_pDoc->m_TreeWindowRect[2],
                      m_pDoc->m_TreeWindowRect[3]);
    // The fixed size is the last resort, for when there is neither a query nor a Qt screen.
    CSize screen = ScreenSizeQuery() ? ScreenSizeQuery()() : CSize(1280, 1024);
    if (!ScreenSizeQuery()) {
      QWidget* main = AfxGetMainFrame() ? AfxGetMainFrame()->GetQWidget() : nullptr;
      QScreen* s = main && main->screen() ? main->screen() : QApplication::primaryScreen();
      if (s) screen = CSize(s->availableGeometry().width(), s->availableGeometry().height());
    }
    CRect placed = PlaceFloatingRect(saved, CSize(window.right - window.left, window.bottom - window.top), screen);
    MoveWindow(&placed);
  }
  LayoutAndDockCheck();
  return TRUE;
}

// Fits a saved place to the present screen. Without a saved width the window goes to the lower
// left: 300 by 400 on a 1280 by 1024 screen gives left 0, top 614, right 300, bottom 1014.
CRect CSceneTreeDlg::PlaceFloatingRect(const CRect& saved, CSize windowSize, CSize screen) {
  CRect r = saved;
  if (r.right <= r.left) return CRect(0, screen.cy - windowSize.cy - 10, windowSize.cx, screen.cy - 10);
  if (r.Width() < 60) r.right = r.left + 60;
  if (r.Height() < 80) r.bottom = r.top + 80;
  // Takes 100 off once instead of fitting exactly: a width of 1250 on a 1280 screen becomes 1150.
  if (r.Width() > screen.cx - 100) r.right -= 100;
  if (r.Height() > screen.cy - 100) r.bottom -= 100;
  if (r.left < 0) r.OffsetRect(-r.left, 0);
  if (r.top < 0) r.OffsetRect(0, -r.top);
  // Right and bottom are tested last, so for a rectangle larger than the screen these edges are
  // the ones that fit. A right edge of 1400 on a 1280 screen moves the window 120 to the left.
  if (r.right > screen.cx) r.OffsetRect(screen.cx - r.right, 0);
  if (r.bottom > screen.cy) r.OffsetRect(0, screen.cy - r.bottom);
  return r;
}

void CSceneTreeDlg::OnSize(UINT nType, int cx, int cy) {
  CDialog::OnSize(nType, cx, cy);
  LayoutAndDockCheck();
}

void CSceneTreeDlg::OnMove(int, int) { LayoutAndDockCheck(); }

void CSceneTreeDlg::OnExitSizeMove() {
  if (!m_bDockPending) return;
  // Cleared before the relayout is asked for, so that PreTranslateMessage does not ask a second
  // time.
  m_bDockPending = 0;
  if (m_drawAreaOutline && m_bOutlineHighlighted) m_drawAreaOutline(false);
  m_bOutlineHighlighted = 0;
  // Docked on the next idle call, when this window is no longer in use.
  if (CStudioApp* app = CStudioApp::Get()) {
    app->RequestIdleRelayout(m_pDoc);
  } else if (m_onFloatOrDock) {
    m_onFloatOrDock();
  }
}

// Maximizing a floating tree docks it instead; TRUE tells the caller that the request is dealt
// with.
BOOL CSceneTreeDlg::OnMaximizeRequest() {
  if (!m_bFloating) return FALSE;
  if (m_onFloatOrDock) m_onFloatOrDock();
  return TRUE;
}

void CSceneTreeDlg::LayoutAndDockCheck() {
  // Size messages can come before the controls are attached, and there is nothing to lay out then.
  if (!m_tree.GetSafeHwnd()) return;
  RECT client;
  GetClientRect(&client);
  const int w = client.right - client.left, h = client.bottom - client.top;
  if (m_bFloating) {
    m_tree.MoveWindow(5, 5, w > 10 ? w - 10 : 0, h > 10 ? h - 10 : 0);
  } else {
    if (m_floatButton.GetSafeHwnd()) {
      RECT button;
      m_floatButton.GetWindowRect(&button);
      m_floatButton.MoveWindow(w - 21, 1, button.right - button.left, button.bottom - button.top);
    }
    // The 23 is the 18 above for the button row and a margin of 5 below: a client height of 300
    // gives a tree 277 high.
    m_tree.MoveWindow(5, 18, w > 10 ? w - 10 : 0, h > 23 ? h - 23 : 0);
    return;
  }
  RECT window;
  GetWindowRect(&window);
  // Only a floating window gets here, so docking does not overwrite the remembered floating place.
  m_pDoc->m_TreeWindowRect[0] = window.left;
  m_pDoc->m_TreeWindowRect[1] = window.top;
  m_pDoc->m_TreeWindowRect[2] = window.right;
  m_pDoc->m_TreeWindowRect[3] = window.bottom;
  // Dragged by the title bar: the window manager moves it for the user.
  if (CWnd::GetCapture() != this && !IsMovingByUser()) return;
  if (m_pDoc->m_pPanels) m_pDoc->m_pPanels->ShowStatusText("Press Ctrl to prevent Docking");
  // Judged afresh on each move: dragging away from the area, or holding Ctrl, takes back a docking
  // that was pending.
  m_bDockPending = 0;
  const CRect area = m_treeArea ? m_treeArea() : CRect();
  bool highlight = false;
  if (!area.IsRectEmpty() && GetKeyState(VK_CONTROL) >= 0) {
    // The top edges must lie within 29 pixels, and the left or the right edges within 59. With the
    // area's corner at (100, 50), a window at (150, 70) is near: 20 down and 50 across.
    const bool topNear = std::abs(window.top - area.top) <= 29;
    const bool sideNear = std::abs(window.left - area.left) <= 59 || std::abs(window.right - area.right) <= 59;
    highlight = topNear && sideNear;
  }
  m_bDockPending = highlight ? 1 : 0;
  m_bOutlineHighlighted = highlight ? 1 : 0;
  if (m_drawAreaOutline) m_drawAreaOutline(highlight);
}

void CSceneTreeDlg::OnClose() { DestroyWindow(); }

void CSceneTreeDlg::OnDestroy() {
  // The nodes keep no handles of items that are gone.
  std::function<void(HTREEITEM)> forget = [&](HTREEITEM item) {
    for (; item; item = m_tree.GetNextSiblingItem(item)) {
      if (CNode__* n = NodeOfItem(item)) n->m_hTreeItem = nullptr;
      forget(m_tree.GetChildItem(item));
    }
  };
  // Done while the tree control still exists, as the nodes are reached through the items' data.
  // The nodes belong to the document and outlive this window.
  if (m_tree.GetSafeHwnd()) forget(m_tree.GetRootItem());
  if (m_bDragging) {
    ReleaseCapture();
    m_bDragging = 0;
  }
  // However the window goes, its owner forgets it.
  if (auto closed = std::move(m_onClosed)) closed();
  // A moved-from std::function may still hold something, so it is emptied explicitly and the
  // callback cannot run twice.
  m_onClosed = nullptr;
  CDialog::OnDestroy();
}

// The last call in the window's life. The object frees itself, so it must have been made with new,
// and no member may be touched afterwards.
void CSceneTreeDlg::PostNcDestroy() {
  if (CStudioApp* app = CStudioApp::Get())
    if (app->m_pFocusWnd == this) app->m_pFocusWnd = nullptr;
  delete m_pImages;
  // The destructor deletes this pointer too, so it has to be null by then.
  m_pImages = nullptr;
  delete this;
}
