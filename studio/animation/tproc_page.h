// The animation page of the node property sheet: the studio's key-frame
// editor. It lists the nodes an animation moves and its keys, edits the
// current key's fraction, the period, Loop and AutoStart and the channels'
// interpolation options, and switches the Edit Animation Mode, in which the
// 3-D scene shows the current key, edits of the animated nodes are stored
// into it, and the timeline window is open.
#pragma once

#include "platform/mfc/coblist.h"
#include "platform/mfc/cstring.h"
#include "platform/ui/gdi.h"
#include "studio/properties/node_page.h"

class CGroup;
class CKeyData;
class CNode__;
class CNodeKeyData;
class CNodePropSheet;
class CTProc;
class CField;
class CTimelineDlg;
class CVrmlDoc;

// The named field that a field animation moves, of a generic node, of a
// PROTO instance (its fieldValue) or of the instance whose expansion holds
// the node: mode 2 reads it into value, mode 1 writes value into it.
// Returns whether anything changed; a value of another kind changes nothing.
int AccessAnimatedField(CVrmlDoc* document, CNode__* node, const CString& name, CField* value, int mode);

class CTProcDlg : public CNodePage {
  DECLARE_DYNAMIC(CTProcDlg)
 public:
  CTProcDlg();
  // Leaves the Edit Animation Mode (the scene is put back) and closes the
  // timeline.
  ~CTProcDlg() override;
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnCommand(UINT nID, UINT nCode) override;

  // ---- what the sheet, the document and the timeline call ----
  void AttachNode(CTProc* animation, CVrmlDoc* document);
  CTProc* GetAnimation() const { return m_pAnimation; }
  CVrmlDoc* GetDocument() const { return m_pDoc; }
  // 0 translation, 1 rotation, 2 scale, 3 pivot: from the document's 3-D
  // edit mode.
  int GetActiveChannel();
  void OpenTimeline(int channel);
  void ToggleKeyEditMode();
  void SetKeyEditMode(bool on);
  bool LeaveEditMode();
  // A node picked in tool mode 28: added (Add Node) or put in place of the
  // current entry's node (Change Node).
  void OnNodePicked(CNode__* node);
  CNode__* GetSelectedAnimatedNode();
  CNode__* GetEditTarget();
  void SetKeyEditState(int nodeIndex, int keyIndex, int editSpine, int editCrossSection);
  void SetCurrentKey(int k);
  void SelectEntryOfNode(CNode__* node);
  int NextKey();
  int PreviousKey();
  void NextNode();
  void PreviousNode();
  void SelectVertebra(int index);
  void SetSpineEditing(int value);
  int GetSpineFusion();
  void SetSpineFusion(int direction);
  CString FormatEditStatus();
  void CopyKeyState();
  void PasteKeyState();
  void CaptureCurrentKey();
  void CaptureIfPending();
  void SetCapturePending(int flag) { m_capturePending = flag; }
  void UpdateControls();
  // The scene follows the page (see tproc_sync.cpp).
  void SyncEditState(int skipCapture, int noApply, int force);

  // ---- the page's commands ----
  void InsertKey(int k);
  void InsertKeyBefore() { InsertKey(m_keyIndex - 1); }
  void InsertKeyAfter() { InsertKey(m_keyIndex); }
  void DeleteKey();
  void RemoveCurrentEntry();
  void SetAllKeysToCurrent(int channel);
  void OnClosedClicked();
  void OnFractionEdited();
  void ResortKeys();
  void ApplyPage();
  void FillKeyList();
  void FillNodeList();
  // The controls into the members (and the members into the animation), and
  // back; nothing without the page's window.
  void SaveControls();
  void LoadControls();
  int KeyCount();
  CNodeKeyData* EntryAt(int index);
  CNodeKeyData* CurrentEntry() const { return m_pCurrentEntry; }
  CTimelineDlg* GetTimeline() const { return m_pTimeline; }
  void ForgetTimeline() { m_pTimeline = nullptr; }
  void SetTimeline(CTimelineDlg* timeline) { m_pTimeline = timeline; }
  bool IsEditMode() const { return m_editMode != 0; }

  // ---- page state ----
  int m_timelineOn = 0;
  double m_period = 10.0;
  double m_fraction = 0.0;
  int m_keyIndex = -1;
  int m_loop = 1;
  int m_autoStart = 0;
  int m_nodeIndex = -1;
  int m_cycleCount = 1;
  int m_editSpine = 0;
  int m_editCrossSection = 0;
  int m_spineFusion = 1;
  int m_spline = 0;
  int m_easeInOut = 0;
  int m_closed = 0;
  int m_editMode = 0;
  int m_pickMode = 0;
  int m_channelChecks[5] = {0, 0, 0, 0, 0};
  int m_capturePending = 1;
  // What the last synchronisation showed.
  int m_lastEdit = 0;
  int m_lastKey = -1;
  int m_lastNode = -1;
  CGroup* m_pLastVertebra = nullptr;
  CObject* m_pLastSection = nullptr;

 protected:
  const NodePageTip* Tips(int& count) const override;
  void InitPage() override;

 private:
  void RefreshEditState();
  void RedrawViews();
  void RefreshTreeItems();
  void RefreshTimeline();
  void EnableItem(int id, bool on);
  // Runs a key-list change with the mode turned off around it: the scene is
  // put back without capture, and the mode comes on again after.
  bool SuspendEditMode();
  void ResumeEditMode(bool wasOn);
  // The geometry of an entry's node when it is an extrusion, sweep or
  // sculpture, else null; its geometry kind (0 none).
  CNode__* EntryGeometry(CNodeKeyData* entry);
  int EntryGeometryKind(CNodeKeyData* entry);
  void TakeSnapshot();
  void RestoreSnapshot();
  int CaptureEntry(CNodeKeyData* entry, CKeyData* key, bool transformsOnly);
  int ShowEntry(CNodeKeyData* entry, CKeyData* key, int noApply);

  CTProc* m_pAnimation = nullptr;
  CVrmlDoc* m_pDoc = nullptr;
  CTimelineDlg* m_pTimeline = nullptr;
  CNodeKeyData* m_pCurrentEntry = nullptr;
  CObList m_snapshot{10};
  CBitmap m_images[7];
  int m_syncDepth = 0;
};

// The animation page of the application's property sheet, while it shows
// an animation of the document (null otherwise).
CTProcDlg* FindAnimationPage(CNodePropSheet* sheet);
