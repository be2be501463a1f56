// The studio's one top-level window: the MDI frame with its status panes,
// eighteen tool bars with their image lists and drop-down menus, the slider
// bar, dropped files, the File menu's document list and the reduced tool-bar
// layout of the browser simulation.
#pragma once

#include <memory>

#include "platform/ui/frame.h"
#include "platform/ui/imagelist.h"

class CBitmap;
class CGroup;
class CNode__;
class CVrmlDoc;

class RGBImageRec;
class CBitmap;

class CMainFrame : public CMDIFrameWnd {
  DECLARE_DYNCREATE(CMainFrame)
 public:
  static constexpr int kBarCount = 18;
  static constexpr int kSavedBarCount = 15;  // bars 0 to 13 and the slider bar

  CMainFrame();
  ~CMainFrame() override;
  // The process-wide main frame (set at construction), or null.
  static CMainFrame* Get();
  // The image reduced to width x height (each pixel taken from the image's
  // cell it falls in, as a stretched copy does): a new buffer of 3-byte
  // pixels, blue first, bottom row first (the caller frees it with
  // delete[]); null for an empty image. The small bitmap goes to *bitmap
  // (the caller's) when asked.
  static BYTE* MakeThumbnail(const RGBImageRec* image, int width, int height, CBitmap** bitmap);

  int OnCreate(CCreateContext* pContext) override;
  void OnClose() override;
  // A splash that is still shown goes before its owner.
  void OnDestroy() override;
  void OnSize(UINT nType, int cx, int cy) override;
  void OnDropFiles(const std::vector<CString>& files, CPoint point) override;
  void OnInitMenu(CMenu* pMenu) override;
  BOOL OnNotify(UINT nID, NMHDR* pNMHDR, LRESULT* pResult) override;
  void RecalcLayout(BOOL bNotify = TRUE) override;
  // The docked tree windows follow their area.
  void OnClientAreaChanged() override;

  // The status bar's message pane.
  void SetStatusText(LPCTSTR lpszText);
  CStatusBar& GetStatusBar() { return m_wndStatusBar; }
  CToolBar& GetToolBar(int index) { return m_toolBars[index]; }
  CDialogBar& GetSliderBar() { return m_wndSliderBar; }
  // The saved bar of index 0 to 14 (14 is the slider bar).
  CControlBar* GetSavedBar(int index);

  // ---- tool bars ----
  BOOL RestoreBarState();
  void SaveBarState();
  void ApplyDefaultBarLayout();
  void ToggleBar(int index);
  void ShowCrossSectionBar(BOOL bShow, int x, int y);
  void ShowMeshEditBar(BOOL bShow);
  void SetViewButtonImage(int v);
  void SetLayoutButtonImage(int l);
  // The arrangement once the window is shown: the saved one, else the default.
  void InitialBarLayout();
  // Bitmaps of the studio's image files: the match colour (a COLORREF, or
  // -1 for none) becomes the replacement; the result is scaled to the tool
  // image size. Null when the file cannot be read.
  CBitmap* LoadBitmapFile(LPCTSTR lpszPath, long matchColour, COLORREF replacement);
  CBitmap* LoadToolBitmap(LPCTSTR lpszPath, BOOL bLighten);
  CBitmap* LoadImageBitmap(LPCTSTR lpszPath);
  void EnterSimulationBars(BOOL bDebugging, BOOL bNone, BOOL bImmediate);
  BOOL LeaveSimulationBars(BOOL bImmediate);

  // ---- slider bar ----
  void UpdateSliderBar(CCmdUI* pCmdUI);
  // Writes positions and enabled states (null: 5000 and disabled); true when
  // a control changed.
  BOOL SetSliderPositions(const int* pPositions, const int* pEnabled);
  // The positions of the scale mode (1) or uniform scale (5) for a scale;
  // doubles the exponent until they fit 1000 to 9000, disabling every axis
  // beyond 17. Returns false when all are disabled.
  static bool ComputeScalePositions(int mode, const double scale[3], int lockBits, double& exponent, int positions[3],
                                    int enabled[3]);
  // The positions of the rotate mode for an axis and an angle.
  static void ComputeRotationPositions(const double axis[3], double angle, int lockBits, int positions[3],
                                       int enabled[3]);
  // A moved rotation slider: the rotation vector of the three positions,
  // whose length never passes pi (the moved component gives way, and its
  // position is rewritten); the axis and angle of that vector.
  // An H-Anim joint's lower and upper limits, when given, clamp each
  // component first.
  static void RotationFromPositions(int movedAxis, int positions[3], double axis[3], double& angle,
                                    const double* lowerLimit = nullptr, const double* upperLimit = nullptr);
  // A track bar of the slider bar moved to the position (axis 0 X, 1 Y,
  // 2 Z): changes the current node's transform target in the slider mode of
  // the last refresh. True when the target was changed.
  bool OnSliderMoved(int axis, int position);
  // The current node's transform target as a group, or null.
  static CGroup* SliderTarget(CVrmlDoc* doc);
  // A moved translation slider: the new coordinate of that axis.
  static double TranslationFromPosition(int position, double step, double base);

  // ---- commands ----
  void OnToggleBar(UINT nID);
  void OnUpdateToggleBar(CCmdUI* pCmdUI);
  void OnToggleCreationBar();
  void OnToggleCrossSectionBar();
  void OnToggleMeshEditBar();
  void OnToggleSliderBar();
  void OnUpdateCreationBar(CCmdUI* pCmdUI);
  void OnUpdateCrossSectionBar(CCmdUI* pCmdUI);
  void OnUpdateMeshEditBar(CCmdUI* pCmdUI);
  void OnUpdateSliderBarShown(CCmdUI* pCmdUI);
  void OnSaveBarState();
  void OnResetBarState();
  void OnUpdateBarConfiguration(CCmdUI* pCmdUI);
  void OnActivateDocument(UINT nID);
  void OnUpdateActivateDocument(CCmdUI* pCmdUI);
  void ActivateDocumentByIndex(int k);

  // ---- browser launching and help (help_commands.cpp) ----
  // Opens the online help page of a help file name ("ScaleNodePropPage.htm":
  // the text before the first dot) below the help base address; a name
  // without a dot opens the base address alone.
  static void OpenHelpPage(LPCTSTR lpszPage);
  // The help base address (setting Config "HelpBaseUrl", an https address
  // ending in "index.php/") and the support mail link ("mailto:" + the
  // setting Config "SupportAddress" + "?subject=Zorv Studio").
  static CString GetHelpBaseAddress();
  static CString GetSupportMailLink();
  // Linux browsers serve no DDE conversations: there is never one to connect.
  void* ConnectBrowser(LPCTSTR lpszTopic);
  // Without a conversation the "WWW_OpenURL" request goes to the desktop's
  // opener; the documentation page is not opened for it.
  void SendBrowserRequest(LPCTSTR lpszTopic, LPCTSTR lpszItem);
  // Command 33047.
  void OnEmailSupport();
  // Command 33170: the help system dialog; OK stores the choice in
  // m_nHelpSystem and Config "helpsystem".
  void OnHelpSystem();

  int m_nHelpSystem = 0;
  int m_bCrossSectionBarShown = 0;
  int m_bMeshEditBarShown = 0;
  int m_bCreationBarShown = 1;
  int m_bSliderBarShown = 1;
  int m_bSimulationLayout = 0;
  int m_bRememberedVisible[kBarCount];
  int m_bRememberedOther[4] = {0, 0, 1, 1};
  int m_pickableKinds[35];
  CSize m_toolImageSize{24, 24};
  CSize m_lastClientSize{0, 0};
  int m_nViewImage = -1;
  int m_nLayoutImage = -1;
  int m_dropDownCreation[4] = {33526, 33527, 33528, 33529};
  CNode__* m_pTransformTarget = nullptr;
  int m_sliderEnabled[3] = {0, 0, 0};
  int m_sliderPosition[3] = {-1001, -1001, -1001};
  int m_nSliderMode = -1;
  int m_sliderIds[3] = {1405, 1404, 1406};
  double m_dSliderExponent = 10.0;
  double m_translateBase[3] = {0, 0, 0};
  int m_lastSeenPosition[3] = {-1, -1, -1};
  // Whether a browser simulation runs (the simulator sets it).
  BOOL m_bSimulationRunning = FALSE;
  CString m_imageFolder;

 private:
  bool ApplySliderPositions(CVrmlDoc* doc, CGroup* target, int axis);
  // The full-range step of the translation sliders: the world length the
  // document's 3-D view spans at the current node; -10 without a view.
  double SliderTranslationStep(CVrmlDoc* doc);
  void LoadToolImageLists(const CString& base, int bar);
  // Docks bars in rows on an edge, each row left to right.
  void DockRows(UINT edge, const std::vector<std::vector<CControlBar*>>& rows);
  void RequestDeferredUpdate();
  CStatusBar m_wndStatusBar;
  CToolBar m_toolBars[kBarCount];
  CDialogBar m_wndSliderBar;
  CImageList m_normalImages[kBarCount];
  CImageList m_disabledImages[kBarCount];
  CImageList m_hotImages[kBarCount];
  DECLARE_MESSAGE_MAP()
};
