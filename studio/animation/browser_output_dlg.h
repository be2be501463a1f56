// The "Browser Output" window of a Debug simulation: the scene's animations
// and sensors as a tree with a status and a log per animation, above the
// text pane of the step and firing log. It outlives the simulation that
// opened it (without owner) until the user closes it.
#pragma once

#include <map>
#include <memory>

#include "platform/ui/cdialog.h"
#include "platform/ui/treectrl.h"

class CNode__;
class CObList;
class CSceneSimulator;
class CTrigger;
class CImageList;

class CBrowserOutputDlg : public CDialog {
 public:
  // Creates the modeless window.
  CBrowserOutputDlg(CSceneSimulator* owner, CWnd* parent);
  ~CBrowserOutputDlg() override;

  void FillTree(CObList& behaviourNodes);
  void RecordEvent(CNode__* node, int code, int timeMs, CTrigger* entry, CNode__* source);
  void SetStatus(CNode__* animation, const char* text, int icon);
  void AddSensorLog(CNode__* sensor, const char* text, int icon);
  void AppendText(const char* text);
  void LayoutPanes();
  // The simulation went away: the window stays without owner.
  void Detach() { m_pOwner = nullptr; }

  CTreeCtrl* Tree() const;
  // The text of the log pane.
  CString GetLogText() const;
  // The tree item the node's root is, or null.
  HTREEITEM RootItemOf(CNode__* node) const;

  int m_nSplitter = 30;
  CSceneSimulator* m_pOwner = nullptr;

 protected:
  BOOL OnInitDialog() override;
  void OnCancel() override;
  void OnOK() override {}
  void OnSize(UINT nType, int cx, int cy) override;
  void OnMouseMove(UINT nFlags, CPoint point) override;
  void OnLButtonDown(UINT nFlags, CPoint point) override;
  void OnLButtonUp(UINT nFlags, CPoint point) override;
  void OnDestroy() override;
  void PostNcDestroy() override;

 private:
  std::map<CNode__*, HTREEITEM> m_Roots;
  std::unique_ptr<CImageList> m_pImages;
  bool m_bDragging = false;
};
