// The window side of the view: its caption, cursor, destruction, the keys
// that hold a temporary pan or rotate, the right-button menus with the
// document's viewpoints, the viewpoint list and editor grid commands, and
// the update handler of the view commands.
#include <cmath>

#include "platform/ui/menu.h"
#include "studio/animation/scene_simulator.h"
#include "studio/document/document_panels.h"
#include "studio/document/scene_walker.h"
#include "studio/document/tex_coord_editor_data.h"
#include "studio/document/tool_mode.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/modelling/edit_curve.h"
#include "studio/modelling/mesh_edit_page.h"
#include "studio/modelling/mesh_processor.h"
#include "studio/shell/main_frame.h"
#include "studio/view/image_file_dlg.h"
#include "studio/view/vrml_view.h"

namespace {

// The items get the ids 35000 to 35010, the range that the view's message map binds to
// OnBindViewpointItem. The id minus 35000 is the position in the viewpoint list, so the count and
// the map have to change together.
constexpr UINT kFirstViewpointItem = 35000;
constexpr int kViewpointItems = 11;

// The names of the sides, by dominant axis plus 3 when it points away.
const char* const kSideNames[6] = {"Right", "Top", "Front", "Left", "Bottom", "Back"};
// The main frame's view tool-bar image of each side, in the same order.
const int kSideImages[6] = {2, 3, 1, 0, 4, 5};

constexpr int kVkF7 = 0x76;
constexpr int kVkF8 = 0x77;

// The document's viewpoint list, refilled with every Viewpoint of the scene
// in scene order.
void CollectDocumentViewpoints(CVrmlDoc* doc) {
  // Menu ids stand for positions in this list, and OnBindViewpointItem looks the node up here
  // again. It is emptied first so that a refill does not append to the old entries and shift those
  // positions.
  doc->m_ViewpointList.RemoveAll();
  CSceneWalker walker(doc, SceneWalkOp::CollectViewpointsAll, 0);
  walker.m_list = &doc->m_ViewpointList;
  walker.Walk(reinterpret_cast<CNode__*>(doc->m_pRootGroup));
}

// The high bit of the key state means that the key is down now; the low bit is a toggle and is
// masked out.
bool ShiftOrCtrlDown() {
  return (GetKeyState(VK_SHIFT) & 0x8000) || (GetKeyState(VK_CONTROL) & 0x8000);
}

}  // namespace

// ---------------------------------------------------------------- caption

void CVrmlView::UpdateCaption(bool force) {
  // The keys computed below are -1 or a positive bit pattern, so -10 matches none of them and the
  // text is built again.
  if (force) m_nCaptionKey = -10;
  CVrmlDoc* doc = GetDocument();
  if (m_nViewKind == kViewKind3D) {
    // The direction towards the viewer, in world coordinates.
    const double d[3] = {m_viewMatrix[2], m_viewMatrix[5], m_viewMatrix[8]};
    const double ax = std::fabs(d[0]), ay = std::fabs(d[1]), az = std::fabs(d[2]);
    // Picks the axis with the largest component. A tie between x and y goes to y, and z wins only
    // when it is strictly larger than both.
    int a = ay >= ax ? 1 : 0;
    if (az > std::fabs(d[a])) a = 2;
    m_nDominantAxis = a;
    const int o1 = (a + 1) % 3, o2 = (a + 2) % 3;
    // Of the two remaining axes, s has the smaller component and m the larger one.
    const int s = std::fabs(d[o1]) <= std::fabs(d[o2]) ? o1 : o2;
    const int m = s == o1 ? o2 : o1;
    int key;
    int side = a + (d[a] < 0 ? 3 : 0), other = -1;
    // When even the smallest component is above 0.42, the view looks along no side in particular:
    // (0.577, 0.577, 0.577) is "Iso". For (0.6, 0, 0.8) the dominant axis is z, the smallest
    // component is 0 and the middle one is 0.6, above 0.32, which gives "Front-Right View".
    if (std::fabs(d[s]) > 0.42) {
      key = -1;
    } else {
      key = 1 << side;
      if (std::fabs(d[m]) > 0.32) {
        other = m + (d[m] < 0 ? 3 : 0);
        // The main side takes bits 0 to 5 and the second side bits 6 to 11, so two different
        // captions cannot share a key. Front-Right is 4 + 64 = 68.
        key |= 1 << (other + 6);
      }
    }
    // The text is rebuilt on a change of key. Binding another viewpoint can leave the key as it
    // was, so such a change reaches the caption through the force argument.
    if (key != m_nCaptionKey) {
      m_nCaptionKey = key;
      CString text = key == -1 ? CString("Iso") : CString(kSideNames[side]);
      if (key != -1 && other >= 0) text += CString("-") + kSideNames[other];
      text += " View";
      if (m_pBoundViewpoint && g_nSimulationState != 2)
        text += CString(" ;Bound to Viewpoint: ") + m_pBoundViewpoint->m_strDefName;
      m_strCaption = text;
      m_bCaptionDirty = 1;
      // The main frame has one such button for all views, so the last active view alone may change
      // it. An "Iso" view has no side image and leaves the button alone.
      if (doc && doc->m_pLastActiveView == this && key != -1)
        if (CMainFrame* frame = CMainFrame::Get()) frame->SetViewButtonImage(kSideImages[side]);
    }
  }
  UpdateFrameCaption();
}

void CVrmlView::UpdateFrameCaption() {
  // Editors, and every view while a simulation runs, name their frame after
  // the caption.
  if ((m_nViewKind == kViewKind3D && !g_pSceneSimulator) || !GetSafeHwnd()) return;
  if (CFrameWnd* frame = GetParentFrame(); frame && frame->GetSafeHwnd()) frame->SetWindowText(m_strCaption);
}

// A null cursor stands for the arrow, and m_hViewCursor keeps the null so that asking for the
// arrow twice returns at once. The class cursor is changed for later mouse moves and SetCursor for
// the pointer that is showing now.
void CVrmlView::SetViewCursor(HCURSOR cursor) {
  if (cursor == m_hViewCursor) return;
  m_hViewCursor = cursor;
  HCURSOR shown = cursor ? cursor : LoadCursor(nullptr, IDC_ARROW);
  if (GetSafeHwnd()) SetClassLongPtr(GetSafeHwnd(), GCLP_HCURSOR, reinterpret_cast<LONG_PTR>(shown));
  SetCursor(shown);
}

// ---------------------------------------------------------------- destruction

void CVrmlView::OnDestroy() {
  CVrmlDoc* doc = GetDocument();
  // The call is repeated in PostNcDestroy and in the destructor. The first one clears
  // m_pTexCoordEditor, so the later ones return immediately.
  if (m_nViewKind == kViewKindTexCoordEditor) CloseTexCoordEditor();
  if (doc) {
    int views3D = 0, editors = 0;
    // The other views are counted and gathered first, and frames are destroyed afterwards, because
    // destroying a frame changes the process-wide view list that the counting reads.
    std::vector<CVrmlView*> others;
    for (CVrmlView* view : ViewsOfDocument(doc)) {
      if (view == this) continue;
      others.push_back(view);
      if (view->m_nViewKind == kViewKind3D)
        ++views3D;
      else
        ++editors;
    }
    // Editor views never outlive the document's last 3-D view.
    if (views3D == 0 && editors > 0) {
      doc->SetCurrentNode(nullptr);
      for (CVrmlView* view : others)
        if (view->m_nViewKind != kViewKind3D)
          if (CFrameWnd* frame = view->GetSafeHwnd() ? view->GetParentFrame() : nullptr; frame && frame->GetSafeHwnd())
            frame->DestroyWindow();
    }
    // The document must not keep a pointer to a view that is going away; activation and caption
    // code compare against it.
    if (doc->m_pLastActiveView == this) doc->m_pLastActiveView = nullptr;
    doc->StopLiveModes();
  }
  CView::OnDestroy();
}

void CVrmlView::PostNcDestroy() {
  if (m_nViewKind == kViewKindTexCoordEditor) CloseTexCoordEditor();
  if (m_nViewKind == kViewKindCrossSection) {
    // The cross-section bar is shared by the section editors, so it is hidden when the last one
    // closes and not while another is still open.
    bool otherEditor = false;
    if (CVrmlDoc* doc = GetDocument())
      for (CVrmlView* view : ViewsOfDocument(doc))
        if (view != this && view->m_nViewKind == kViewKindCrossSection) otherEditor = true;
    if (!otherEditor)
      if (CMainFrame* frame = CMainFrame::Get()) frame->ShowCrossSectionBar(FALSE, 0, 0);
    delete m_pCrossSection;
    m_pCrossSection = nullptr;
  }
  CView::PostNcDestroy();
}

void CVrmlView::CloseTexCoordEditor() {
  if (!m_pTexCoordEditor) return;
  // The mesh page is told only if its processor still names this view as its editor. Both links
  // are cut before EndTexCoordEditing runs, so the page finds no connection to a view that is
  // closing. The editor data is deleted last, as it is read until then.
  if (CTexCoordEditorData* editor = TexCoordEditor(); editor && editor->m_pMeshProcessor &&
                                                      editor->m_pMeshProcessor->m_pTexView == this) {
    // Closed by the user: the mesh page turns its editor and generation off.
    CMeshProcessor* processor = editor->m_pMeshProcessor;
    processor->m_pTexView = nullptr;
    editor->m_pMeshProcessor = nullptr;
    if (processor->m_pPage) processor->m_pPage->EndTexCoordEditing();
  }
  delete m_pTexCoordEditor;
  m_pTexCoordEditor = nullptr;
}

// ---------------------------------------------------------------- keys and messages

BOOL CVrmlView::PreTranslateMessage(MSG* pMsg) {
  // TRUE means that the message is used up here, FALSE that it goes on to be dispatched normally.
  if (!pMsg) return FALSE;
  if (pMsg->message == WM_CONTEXTMENU) {
    // The menu opens near the upper left corner of the view; the position carried by the message
    // is not used.
    CPoint at(5, 5);
    if (GetSafeHwnd()) ClientToScreen(&at);
    OnContextMenu(this, at);
    return TRUE;
  }
  const bool down = pMsg->message == WM_KEYDOWN || pMsg->message == WM_SYSKEYDOWN;
  const bool up = pMsg->message == WM_KEYUP || pMsg->message == WM_SYSKEYUP;
  const int key = static_cast<int>(pMsg->wParam);
  CVrmlDoc* doc = GetDocument();
  // Requiring tool mode 0 keeps the held key from replacing a tool in use, and keeps the repeated
  // key-down messages of a held key from starting the mode again.
  if (down && ToolMode == 0 && !ShiftOrCtrlDown() && (key == kVkF7 || key == kVkF8)) {
    // A held F7 pans and a held F8 rotates until the key comes up.
    if (doc) doc->SetToolMode(key == kVkF7 ? 32 : 2, false);
    SetViewCursor(AfxLoadCursor(key == kVkF7 ? 242 : 156));
    return TRUE;
  }
  // The key that comes up has to belong to the mode it started, so letting go of F8 during an F7
  // pan does not end the pan.
  if (up && !ShiftOrCtrlDown() && ((key == kVkF7 && ToolMode == 32) || (key == kVkF8 && ToolMode == 2))) {
    if (doc) doc->SetToolMode(0, false);
    SetViewCursor(nullptr);
    return TRUE;
  }
  if (down || up) {
    // The letter keys that change a drag are tracked here.
    int* held = key == 'X' ? &m_bKeyX : key == 'Y' ? &m_bKeyY : key == 'Z' ? &m_bKeyZ : key == 'D' ? &m_bKeyD : nullptr;
    if (held) *held = down ? 1 : 0;
    if (down) OnKeyDown(static_cast<UINT>(key), 1, 0);
    if (up) OnKeyUp(static_cast<UINT>(key), 1, 0);
  }
  return CView::PreTranslateMessage(pMsg);
}

void CVrmlView::OnKillFocus(CWnd* pNewWnd) {
  // Once the focus is elsewhere, the key-up messages go to another window. Without this reset a
  // letter key released there would still count as held in the next drag.
  m_bKeyX = m_bKeyY = m_bKeyZ = m_bKeyD = 0;
  UpdateCaption(false);
  CView::OnKillFocus(pNewWnd);
}

bool CVrmlView::IsLetterKeyDown(char key) const {
  switch (key) {
    case 'X': return m_bKeyX != 0;
    case 'Y': return m_bKeyY != 0;
    case 'Z': return m_bKeyZ != 0;
    case 'D': return m_bKeyD != 0;
    default: return false;
  }
}

void CVrmlView::OnLButtonDblClk(UINT nFlags, CPoint point) {
  if (g_nSimulationState == 2) return;
  CVrmlDoc* doc = GetDocument();
  if (m_nViewKind == kViewKind3D && IsInTitleBar(point)) {
    if (doc) doc->ToggleSingleView();
    return;
  }
  CView::OnLButtonDblClk(nFlags, point);
}

// ---------------------------------------------------------------- context menus

void CVrmlView::OnContextMenu(CWnd*, CPoint pos) {
  if (g_nSimulationState == 1) return;
  CVrmlDoc* doc = GetDocument();
  if (doc) {
    // Preview, tool mode, drag, mouse capture and cursor are all reset before the menu opens, so
    // that a chosen command does not start in the middle of an unfinished mouse action.
    doc->EndPreview(false);
    doc->SetToolMode(0, false);
  }
  m_nInteractionMode = 0;
  if (HasMouseCapture()) DropMouseCapture();
  m_bButtonDown = 0;
  SetViewCursor(nullptr);

  CPoint client = pos;
  if (GetSafeHwnd()) ScreenToClient(&client);
  const bool meshEditing = doc && doc->m_pPanels && doc->m_pPanels->SheetMeshEditNode();
  // The first matching case decides: a running simulator, then the section editor, then the title
  // bar, then mesh editing. A right click in the title bar during mesh editing therefore opens
  // menu 428 and not 350.
  UINT id = 231;
  if (g_pSceneSimulator)
    id = 262;
  else if (m_nViewKind == kViewKindCrossSection)
    id = 130;
  else if (IsInTitleBar(client))
    id = 428;
  else if (meshEditing)
    id = 350;
  m_nLastContextMenu = id;
  CMenu menu;
  if (!menu.LoadMenu(id)) return;
  // The viewpoint items have to be in the menu before the greying below, so that their update
  // handlers are asked as well.
  if (id == 428) AddViewpointMenuItems(&menu);
  if (id == 262) AddSimulationViewpointItems(&menu);
  if (CMenu* popup = menu.GetSubMenu(0)) {
    // A command that nothing handles yet shows greyed, as the frame's
    // automatic menu enabling does.
    GreyUnhandledItems(popup);
    // The commands go to this view first, then to its document.
    popup->TrackPopupMenu(TPM_RIGHTBUTTON, pos.x, pos.y, this);
  }
  menu.DestroyMenu();
}

void CVrmlView::GreyUnhandledItems(CMenu* menu) {
  for (int i = 0; menu && i < menu->GetMenuItemCount(); ++i) {
    // A submenu has no command of its own; its items are handled by the recursive call.
    if (CMenu* sub = menu->GetSubMenu(i)) {
      GreyUnhandledItems(sub);
      continue;
    }
    const UINT item = menu->GetMenuItemID(i);
    // Id 0 is a separator and -1 an entry without a command id. Neither can be asked for its
    // state.
    if (item == 0 || item == static_cast<UINT>(-1)) continue;
    CCmdUI ui;
    ui.m_nID = item;
    ui.DoUpdate(this, TRUE);
    // Items are greyed by position and are not enabled again here; the menu was freshly loaded for
    // this one use.
    if (!ui.m_bEnabled) menu->EnableMenuItem(static_cast<UINT>(i), MF_BYPOSITION | MF_GRAYED);
  }
}

void CVrmlView::AddViewpointMenuItems(CMenu* menu) {
  CVrmlDoc* doc = GetDocument();
  CMenu* popup = menu ? menu->GetSubMenu(0) : nullptr;
  if (!doc || !popup) return;
  CollectDocumentViewpoints(doc);
  if (doc->m_ViewpointList.IsEmpty()) return;
  // The viewpoints go after the first entry without text, which is the first separator. If there
  // is none, they start at position 1, right after the first entry.
  int at = 0;
  for (int i = 0; i < popup->GetMenuItemCount(); ++i) {
    CString text;
    popup->GetMenuString(static_cast<UINT>(i), text, MF_BYPOSITION);
    if (text.IsEmpty()) {
      at = i;
      break;
    }
  }
  int index = 0;
  // At most eleven viewpoints are listed. A twelfth in the scene gets no item, since its id would
  // lie outside the bound range.
  for (POSITION pos = doc->m_ViewpointList.GetHeadPosition(); pos && index < kViewpointItems; ++index) {
    auto* node = static_cast<CNode__*>(doc->m_ViewpointList.GetNext(pos));
    CString text = node->m_nNodeKind == kNodeViewPoint ? static_cast<CViewPoint*>(node)->GetDescription()
                                                        : node->m_strDefName;
    UINT flags = MF_BYPOSITION | MF_STRING;
    if (node == m_pBoundViewpoint) flags |= MF_CHECKED;
    popup->InsertMenu(static_cast<UINT>(at + 1 + index), flags, kFirstViewpointItem + index, text);
  }
}

CWnd* CVrmlView::GetMDIClient() {
  // The view sits in its child frame, and the parent of that frame is the client area.
  CWnd* parent = GetParent();
  return parent ? parent->GetParent() : nullptr;
}

// ---------------------------------------------------------------- viewpoint and small commands

// The simulation menu's ViewPoints submenu: its "Empty" entry becomes the
// simulator's first viewpoint, the others follow.
void CVrmlView::AddSimulationViewpointItems(CMenu* menu) {
  CMenu* popup = menu ? menu->GetSubMenu(0) : nullptr;
  CMenu* list = popup ? popup->GetSubMenu(0) : nullptr;
  if (!list || !g_pSceneSimulator) return;
  int index = 0;
  // With no viewpoints in the simulator the loop does not run and the "Empty" entry stays.
  for (POSITION pos = g_pSceneSimulator->m_Viewpoints.GetHeadPosition(); pos && index < kViewpointItems; ++index) {
    auto* node = static_cast<CNode__*>(g_pSceneSimulator->m_Viewpoints.GetNext(pos));
    CString text = node->m_nNodeKind == kNodeViewPoint ? static_cast<CViewPoint*>(node)->GetDescription()
                                                        : node->m_strDefName;
    // A viewpoint without a description is listed under its DEF name, so that its item is not
    // blank.
    if (text.IsEmpty()) text = node->m_strDefName;
    const UINT flags = MF_STRING | (index == g_pSceneSimulator->m_nCurrentViewpoint ? MF_CHECKED : 0);
    if (index == 0)
      list->ModifyMenu(0, MF_BYPOSITION | flags, kFirstViewpointItem, text);
    else
      list->AppendMenu(flags, kFirstViewpointItem + index, text);
  }
}

void CVrmlView::OnBindViewpointItem(UINT id) {
  CVrmlDoc* doc = GetDocument();
  // The id is unsigned, so a smaller one would wrap to a huge number in the subtraction below.
  if (!doc || id < kFirstViewpointItem) return;
  const int index = static_cast<int>(id - kFirstViewpointItem);
  if (g_pSceneSimulator) {
    // FindIndex gives null past the end of the list, so an item whose viewpoint has gone does
    // nothing.
    POSITION at = g_pSceneSimulator->m_Viewpoints.FindIndex(index);
    if (!at) return;
    g_pSceneSimulator->BindViewpoint(static_cast<CNode__*>(g_pSceneSimulator->m_Viewpoints.GetAt(at)), false);
    g_pSceneSimulator->m_nCurrentViewpoint = index;
    return;
  }
  POSITION pos = doc->m_ViewpointList.FindIndex(index);
  if (!pos) return;
  auto* node = static_cast<CNode__*>(doc->m_ViewpointList.GetAt(pos));
  // Choosing the viewpoint that is already bound releases it, so the same item works as a switch.
  BindViewpoint(node == m_pBoundViewpoint ? nullptr : node);
}

void CVrmlView::OnUpdateViewpointItem(CCmdUI* cmd) {
  if (g_pSceneSimulator) {
    cmd->SetCheck(static_cast<int>(cmd->m_nID - kFirstViewpointItem) == g_pSceneSimulator->m_nCurrentViewpoint ? 1 : 0);
    return;
  }
  // Without a simulator the item of the bound viewpoint keeps its check mark
  // (the window layer applies the handler's state to the item).
  CVrmlDoc* doc = GetDocument();
  POSITION pos = doc && cmd->m_nID >= kFirstViewpointItem
                     ? doc->m_ViewpointList.FindIndex(static_cast<INT_PTR>(cmd->m_nID - kFirstViewpointItem))
                     : nullptr;
  cmd->SetCheck(pos && m_pBoundViewpoint && doc->m_ViewpointList.GetAt(pos) == m_pBoundViewpoint ? 1 : 0);
}

void CVrmlView::OnUpdateViewCommand(CCmdUI* cmd) {
  // These commands are greyed while a simulation is in any state but 0. Otherwise just the item of
  // the sticky tool is checked and enabled; the others keep the state that the menu or tool bar
  // gives them.
  if (g_nSimulationState != 0) {
    cmd->Enable(FALSE);
    return;
  }
  if (StickyToolMode && cmd->m_nID == ToolModeCommandId(StickyToolMode)) {
    cmd->SetCheck(1);
    cmd->Enable(TRUE);
  }
}

void CVrmlView::OnEditorShowGrid() {
  if (g_nSimulationState != 0 || m_nViewKind != kViewKindCrossSection) return;
  m_grid.m_bShowGrid = m_grid.m_bShowGrid ? 0 : 1;
  // The setting is stored with the edited geometry before the redraw, so the geometry keeps it
  // after the editor closes.
  SaveGridToGeometry();
  RedrawView();
}

void CVrmlView::OnUpdateEditorShowGrid(CCmdUI* cmd) {
  const bool editor = g_nSimulationState == 0 && m_nViewKind == kViewKindCrossSection;
  cmd->Enable(editor);
  cmd->SetCheck(editor && m_grid.m_bShowGrid ? 1 : 0);
}

void CVrmlView::OnEditorGridOptions() {
  if (g_nSimulationState != 0 || m_nViewKind != kViewKindCrossSection) return;
  EditGrid(false);
  // The edited geometry keeps its editor's grid.
  SaveGridToGeometry();
}

void CVrmlView::OnUpdateEditorGridOptions(CCmdUI* cmd) {
  cmd->Enable(g_nSimulationState == 0 && m_nViewKind == kViewKindCrossSection);
}

void CVrmlView::OnBackgroundImage() {
  if (m_nViewKind != kViewKindCrossSection || !GetSafeHwnd()) return;
  CImageFileDlg dialog(TRUE, "jpg", nullptr, OFN_EXPLORER | OFN_HIDEREADONLY | OFN_NOCHANGEDIR,
                       "JPEG Image Files (*.jpg)|*.jpg|PNG Image Files (*.png)|*.png|GIF Image Files (*.gif)|*.gif|"
                       "Bitmap Image Files (*.bmp)|*.bmp||",
                       GetParentFrame());
  // Cancelling the dialog or getting an empty path leaves the present picture alone. Past this
  // point the old one is deleted and its pointer cleared first, so without a main frame the editor
  // simply has no background.
  if (dialog.DoModal() != IDOK) return;
  const CString path = dialog.GetPathName();
  if (path.IsEmpty()) return;
  // The picture is read from the file as chosen; it is not stored with the
  // world, so the document-relative form of the path serves nothing here.
  delete m_pEditorBackground;
  m_pEditorBackground = nullptr;
  if (CMainFrame* frame = CMainFrame::Get()) m_pEditorBackground = frame->LoadImageBitmap(path);
  RedrawView();
}

void CVrmlView::OnPickWorkingGroup() {
  // The mode is set without being sticky or lasting beyond the document's own handling here; the
  // cursor is changed separately because it belongs to this view.
  if (CVrmlDoc* doc = GetDocument()) doc->SetToolMode(7, false);
  SetViewCursor(AfxLoadCursor(180));
}

void CVrmlView::ShowHelp(CNode__*) {
  if (CVrmlDoc* doc = GetDocument()) doc->ShowHelpForNode(nullptr);
}

void CVrmlView::OnHelpSelected() { ShowHelp(nullptr); }
