// The small dialogs of the modelling tools: the modeless progress window of
// long operations, the boolean operation options and the Indexed Face Set
// Manager.
#pragma once

#include <functional>

#include "platform/mfc/cstring.h"
#include "platform/ui/cdialog.h"
#include "platform/ui/controls.h"

class CNode__;
class CVrmlDoc;

// Modeless window with a stage text, a progress bar and an Abort button.
// It deletes its own object once its window is destroyed: owners destroy the
// window and never delete the object.
class CProgressDlg : public CDialog {
 public:
  explicit CProgressDlg(const char* title = nullptr, CWnd* pParent = nullptr);
  void SetStage(const char* text);
  void SetRange(int n);
  void Step();
  // Delivers pending events while user input is held back; a press on Abort
  // among them (or the test source) sets the aborted flag. Returns the flag.
  int IsAborted();
  void OnAbort();
  // Destroys the window, which deletes the object; an object whose window
  // could not be made (no template, no display) is deleted at once.
  BOOL DestroyWindow() override;

  // A test's stand-in for presses on Abort: asked at every IsAborted.
  static void SetAbortSource(std::function<bool()> source);

  CProgressCtrl m_progress;
  CButton m_abortButton;
  CString m_stage;
  int m_aborted = 0;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  void PostNcDestroy() override;
  DECLARE_MESSAGE_MAP()
};

class CBooleanDlg : public CDialog {
 public:
  explicit CBooleanDlg(CWnd* pParent = nullptr);
  CString m_node1Label;
  CString m_node2Label;
  int m_operation = -1;  // 0 node 1 cuts node 2, 1 node 2 cuts node 1, 2 intersection, 3 union
  int m_output = -1;     // 0 two nodes, 1 one node with node 1's appearance, 2 with node 2's

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
};

class CIFSManagerDlg : public CDialog {
 public:
  CIFSManagerDlg(CVrmlDoc* document, CNode__* node, CWnd* pParent = nullptr);
  BOOL OnInitDialog() override;
  // Enables the controls that fit the node and the choices.
  void UpdateControls();
  void OnChoice();

  CButton m_convertButton;
  CButton m_mergeButton;
  CButton m_explodeButton;
  CButton m_polygonsButton;
  CButton m_trianglesButton;
  int m_action = 0;       // 0 convert, 1 merge, 2 explode
  int m_explodeMode = 0;  // 0 polygons, 1 triangles
  CString m_nodeLabel;
  int m_propagate = 0;
  int m_separateByAppearance = 0;
  int m_separateByGroup = 0;
  CNode__* m_pNode = nullptr;
  CVrmlDoc* m_pDocument = nullptr;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  DECLARE_MESSAGE_MAP()
};
