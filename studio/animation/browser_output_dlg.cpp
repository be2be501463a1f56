/*
 * Builds a two-pane window, fills its tree once from a list of scene nodes, and then files
 * reported events under the tree item of the node they concern. FillTree has to run before
 * RecordEvent, because it fills m_Roots, the map through which SetStatus and AddSensorLog find a
 * node's root item; an event for a node that is not in the map is dropped. The items below a root
 * are found by their position, so the order of insertion in FillTree matters to the logging
 * methods. Closing runs from OnCancel through OnDestroy, which cuts the link to the simulator, to
 * PostNcDestroy, which frees the object.
 */
#include "studio/animation/browser_output_dlg.h"

#include <algorithm>

#include "platform/mfc/coblist.h"
#include "platform/ui/controls.h"
#include "platform/ui/imagelist.h"
#include "platform/ui/menu.h"
#include "studio/animation/scene_simulator.h"
#include "studio/scene/node_base.h"
#include "studio/scene/sensors_animation.h"

namespace {

enum { kIconTriggers = 60, kIconStarted = 61, kIconLog = 62, kIconStopped = 63, kIconIdle = 64, kIconSensor = 65 };

// Prefers the DEF name and falls back to the type name, so an unnamed node still gets a readable
// label. A null node gives an empty string.
CString DisplayName(CNode__* node) {
  if (!node) return CString();
  if (!node->m_strDefName.IsEmpty()) return node->m_strDefName;
  CString type;
  return node->GetTypeName(type, 0);
}

}  // namespace

// The owner is stored before Create runs, and Create sends the init message before it returns, so
// OnInitDialog has already run when the constructor ends. The object must come from new, because
// PostNcDestroy deletes it.
CBrowserOutputDlg::CBrowserOutputDlg(CSceneSimulator* owner, CWnd* parent) : CDialog(251, parent), m_pOwner(owner) {
  Create(251, parent);
}

CBrowserOutputDlg::~CBrowserOutputDlg() = default;

// Null when the control is missing or is not a tree control, so callers test the result before
// use.
CTreeCtrl* CBrowserOutputDlg::Tree() const { return dynamic_cast<CTreeCtrl*>(GetDlgItem(1150)); }

BOOL CBrowserOutputDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_pImages = std::make_unique<CImageList>();
  // The strip is cut into images 16 pixels wide with white as the transparent colour. Images 0 and
  // 1 also become overlays 1 and 2. A tree control does not own its image list, so the member
  // keeps it alive; if loading fails the tree simply has no icons.
  if (m_pImages->Create(185, 16, 0, RGB(255, 255, 255))) {
    m_pImages->SetOverlayImage(0, 1);
    m_pImages->SetOverlayImage(1, 2);
    if (CTreeCtrl* tree = Tree()) tree->SetImageList(m_pImages.get(), TVSIL_NORMAL);
  } else {
    m_pImages.reset();
  }
  CRect client;
  GetClientRect(&client);
  // The tree starts with two thirds of the height: a client area 300 high puts the splitter at
  // 200. It must be set before LayoutPanes, which reads it.
  m_nSplitter = client.Height() * 2 / 3;
  LayoutPanes();
  ShowWindow(SW_SHOW);
  return TRUE;
}

HTREEITEM CBrowserOutputDlg::RootItemOf(CNode__* node) const {
  auto found = m_Roots.find(node);
  return found == m_Roots.end() ? nullptr : found->second;
}

void CBrowserOutputDlg::FillTree(CObList& nodes) {
  CTreeCtrl* tree = Tree();
  if (!tree) return;
  // Two passes over the same list put the animations above the sensors, whatever their order in
  // the list. Nodes of other kinds are skipped in both.
  for (int pass = 0; pass < 2; ++pass)
    for (POSITION pos = nodes.GetHeadPosition(); pos;) {
      auto* node = static_cast<CNode__*>(nodes.GetNext(pos));
      const bool animation = node->m_nNodeKind == kNodeTProc, sensor = node->m_nNodeKind == kNodeSensor;
      if ((pass == 0 && !animation) || (pass == 1 && !sensor)) continue;
      if (animation) {
        auto* anim = static_cast<CTProc*>(node);
        HTREEITEM root = tree->InsertItem("Animation: " + node->m_strDefName, kIconIdle, kIconIdle);
        m_Roots[node] = root;
        // The status must stay the first child of the root and the log the second, since SetStatus
        // reaches them as first child and next sibling.
        HTREEITEM status = tree->InsertItem("Status: Idle Since the Start", kIconIdle, kIconIdle, root);
        for (POSITION k = anim->m_NodeKeys.GetHeadPosition(); k;) {
          auto* entry = static_cast<CNodeKeyData*>(anim->m_NodeKeys.GetNext(k));
          if (!entry || !entry->m_pNode) continue;
          const int image = entry->m_pNode->GetTreeImage(0);
          tree->InsertItem("Node: " + DisplayName(entry->m_pNode), image, entry->m_pNode->GetTreeImage(1), status);
        }
        tree->InsertItem("Animation Log:", kIconLog, kIconLog, root);
        // A first scan looks for an entry with a target, so that no empty "Triggers:" item appears
        // when all entries are null or have no target.
        bool any = false;
        for (POSITION t = anim->m_Triggers.GetHeadPosition(); t;) {
          auto* entry = static_cast<CTrigger*>(anim->m_Triggers.GetNext(t));
          if (entry && entry->m_pTarget) any = true;
        }
        if (any) {
          HTREEITEM triggers = tree->InsertItem("Triggers:", kIconTriggers, kIconTriggers, root);
          for (POSITION t = anim->m_Triggers.GetHeadPosition(); t;) {
            auto* entry = static_cast<CTrigger*>(anim->m_Triggers.GetNext(t));
            if (!entry || !entry->m_pTarget) continue;
            const CString text = DisplayName(node) + " " + anim->GetEventName(entry->m_nEvent) + " ==> " +
                                 DisplayName(entry->m_pTarget) + " " +
                                 entry->m_pTarget->GetActionName(entry->m_nAction, 1);
            tree->InsertItem(text, entry->m_pTarget->GetTreeImage(0), entry->m_pTarget->GetTreeImage(1), triggers);
          }
        }
        tree->Expand(root, TVE_EXPAND);
      } else {
        auto* s = static_cast<CSensor*>(node);
        HTREEITEM root = tree->InsertItem("Sensor: " + node->m_strDefName, node->GetTreeImage(0), node->GetTreeImage(1));
        m_Roots[node] = root;
        // A sensor without triggers gets no log item, and AddSensorLog then finds no child and
        // drops the line. Where there is a log, it has to be the first child.
        if (!s->m_Triggers.IsEmpty()) {
          tree->InsertItem("Sensor Log::", kIconLog, kIconLog, root);
          HTREEITEM triggers = tree->InsertItem("Triggers:", kIconTriggers, kIconTriggers, root);
          for (POSITION t = s->m_Triggers.GetHeadPosition(); t;) {
            auto* entry = static_cast<CTrigger*>(s->m_Triggers.GetNext(t));
            if (!entry || !entry->m_pTarget) continue;
            tree->InsertItem("==> " + DisplayName(entry->m_pTarget) + " " +
                                 entry->m_pTarget->GetActionName(entry->m_nAction, 1),
                             entry->m_pTarget->GetTreeImage(0), entry->m_pTarget->GetTreeImage(1), triggers);
          }
        }
        tree->Expand(root, TVE_EXPAND);
      }
    }
}

// The meaning of code depends on source: with a source, 2 is a restart, without one it is the end
// of a cycle. Times are seconds since the simulation's start: 3500 ms with a clock start of 1000
// prints 2.5000. Without an owner the start counts as 0.
void CBrowserOutputDlg::RecordEvent(CNode__* node, int code, int timeMs, CTrigger*, CNode__* source) {
  if (!node) return;
  const int start = m_pOwner ? m_pOwner->m_nClockStart : 0;
  const double t = (timeMs - start) * 0.001;
  CString text;
  if (node->m_nNodeKind == kNodeTProc) {
    int icon = kIconStarted;
    if (source) {
      const char* by = source->m_strDefName.GetString();
      switch (code) {
        case 0: text.Format("Started at T = %7.4f: Triggered by %s", t, by); break;
        case 1:
          text.Format("Stoped at T = %7.4f: Triggered by %s", t, by);
          icon = kIconStopped;
          break;
        case 2: text.Format("Restarted at T = %7.4f: Triggered by %s", t, by); break;
        case 3:
          // The running flag is read as it stands at this call, so a running animation reads
          // "Off". The text is right only if the event is reported before the toggle takes effect.
          text.Format("Toggled %s at T = %7.4f: Triggered by %s",
                      static_cast<CTProc*>(node)->m_bRunning ? "Off" : "On", t, by);
          break;
        default: return;
      }
    } else if (code == 2) {
      text.Format("Stoped at T = %7.4f: Cycle Terminated", t);
      icon = kIconStopped;
    } else {
      text.Format("Autostarted at T = %7.4f", 0.0);
    }
    SetStatus(node, text, icon);
  } else if (node->m_nNodeKind == kNodeSensor) {
    text.Format("Triggered at T = %7.4f", t);
    AddSensorLog(node, text, kIconSensor);
  }
}

// The status item shows just the latest text, while the log below it gains one line per call. The
// root takes the same icon, so the state can be seen with the branch collapsed.
void CBrowserOutputDlg::SetStatus(CNode__* animation, const char* text, int icon) {
  CTreeCtrl* tree = Tree();
  HTREEITEM root = RootItemOf(animation);
  if (!tree || !root) return;
  tree->SetItemImage(root, icon, icon);
  HTREEITEM status = tree->GetChildItem(root);
  if (!status) return;
  tree->SetItemImage(status, icon, icon);
  tree->SetItemText(status, CString("Status: ") + text);
  if (HTREEITEM log = tree->GetNextSiblingItem(status)) tree->InsertItem(text, icon, icon, log);
}

// The log is the first child here, not the second as for an animation, because sensors have no
// status item.
void CBrowserOutputDlg::AddSensorLog(CNode__* sensor, const char* text, int icon) {
  CTreeCtrl* tree = Tree();
  HTREEITEM root = RootItemOf(sensor);
  if (!tree || !root) return;
  if (HTREEITEM log = tree->GetChildItem(root)) tree->InsertItem(text, icon, icon, log);
}

void CBrowserOutputDlg::AppendText(const char* text) {
  auto* edit = dynamic_cast<CEdit*>(GetDlgItem(1147));
  if (!edit || !text) return;
  // Appended at the end (the pane is not read back and rewritten: a long
  // run would copy its whole log at every line), then the last line shown.
  const int end = edit->GetWindowTextLength();
  // Equal start and end make an empty selection at the end, so ReplaceSel inserts there and
  // overwrites nothing.
  edit->SetSel(end, end, TRUE);
  edit->ReplaceSel(text);
  edit->ScrollCaret();
}

CString CBrowserOutputDlg::GetLogText() const {
  CString text;
  if (CWnd* edit = GetDlgItem(1147)) edit->GetWindowText(text);
  return text;
}

void CBrowserOutputDlg::LayoutPanes() {
  CWnd* tree = GetDlgItem(1150);
  CWnd* edit = GetDlgItem(1147);
  // A size message can come before the controls exist; there is nothing to lay out then.
  if (!tree || !edit) return;
  CRect client;
  GetClientRect(&client);
  const int w = client.Width(), h = client.Height();
  // The limits leave each pane at least 4 pixels high: at 16 the tree gets 16 - 12, at h - 18 the
  // text pane gets 18 - 14. In a window too low for both limits, 16 wins.
  m_nSplitter = std::max(16, std::min(m_nSplitter, h - 18));
  tree->MoveWindow(11, 11, w - 22, m_nSplitter - 12);
  edit->MoveWindow(11, m_nSplitter + 1, w - 22, h - m_nSplitter - 14);
}

void CBrowserOutputDlg::OnSize(UINT nType, int cx, int cy) {
  CDialog::OnSize(nType, cx, cy);
  LayoutPanes();
}

void CBrowserOutputDlg::OnMouseMove(UINT nFlags, CPoint point) {
  if (m_bDragging) {
    // With the mouse captured, point.y can lie outside the client area, even below zero;
    // LayoutPanes brings it back into range.
    m_nSplitter = point.y;
    LayoutPanes();
    return;
  }
  const bool near = point.y >= m_nSplitter - 4 && point.y <= m_nSplitter + 4;
  ::SetCursor(::LoadCursor(nullptr, near ? IDC_SIZENS : IDC_ARROW));
  CDialog::OnMouseMove(nFlags, point);
}

void CBrowserOutputDlg::OnLButtonDown(UINT nFlags, CPoint point) {
  if (point.y >= m_nSplitter - 4 && point.y <= m_nSplitter + 4) {
    m_bDragging = true;
    // Capture keeps the move and button-up messages coming when the pointer leaves the window, so
    // that a drag can end there too.
    SetCapture();
    return;
  }
  CDialog::OnLButtonDown(nFlags, point);
}

void CBrowserOutputDlg::OnLButtonUp(UINT nFlags, CPoint point) {
  if (m_bDragging) {
    m_bDragging = false;
    m_nSplitter = point.y;
    LayoutPanes();
    ReleaseCapture();
    ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
    return;
  }
  CDialog::OnLButtonUp(nFlags, point);
}

// The default handler would only end the dialog, which hides a modeless window without destroying
// it.
void CBrowserOutputDlg::OnCancel() { DestroyWindow(); }

void CBrowserOutputDlg::OnDestroy() {
  // Logging stops; the simulation runs on.
  if (m_pOwner) m_pOwner->DetachOutputWindow();
  m_pOwner = nullptr;
  CDialog::OnDestroy();
}

// This is the last call the window gets, so the object can free itself here. Nothing else may
// delete it or use it afterwards.
void CBrowserOutputDlg::PostNcDestroy() { delete this; }
