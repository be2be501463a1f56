// The studio's one node property sheet: a modeless sheet, child of the main
// frame, that shows the pages of the document's current node, chosen by the
// node's kind, loads them from the node and is the only place where page
// values are written back into the scene.
//
// The sheet holds one slot per page class, in a fixed order. A page class
// comes into the sheet by registering a maker for its slot
// (RegisterNodePageMaker, usually from a static object in the page's own
// source file); a slot without a maker stays empty, and its tab never shows.
#pragma once

#include <memory>

#include "platform/mfc/cstring.h"
#include "platform/ui/imagelist.h"
#include "platform/ui/propsheet.h"

class CBoxDlg;
class CConeDlg;
class CCylinderDlg;
class CGenDlg;
class CGroup;
class CNode__;
class CNodePage;
class CSphereDlg;
class CToolTipCtrl;
class CTransformAllDlg;
class CVrmlDoc;

// The page slots, in the sheet's declaration order.
enum NodePageSlot {
  kPageBox, kPageTextNode, kPageCone, kPageCylinder, kPageSphere, kPageMat, kPageGen, kPageTexture,
  kPageExtrusion, kPageSweep, kPageRevolution, kPageGroup, kPageInLine, kPageViewPoint, kPageSound, kPageLight,
  kPageFace, kPageSensor, kPageTProc, kPageLOD, kPageTrigger, kPageBackG, kPageBackG2, kPageFog, kPageNavInfo,
  kPageNurbsSurface, kPageIFSEdit, kPageSegment, kPageSite, kPageHumanoid, kPageJoint, kPageMultiTexture,
  kPageGeneric, kPageField, kPageLayer2D, kPageRoute, kPageGeoRef, kPageUse, kPageElevationGrid, kPageTriSet,
  kPageCADGroup, kPageCADLayer, kPageTransformAll,
  kPageSlotCount
};

// Makes the page of a slot (the sheet sets its back pointer and owns it).
using NodePageMaker = CNodePage* (*)();
void RegisterNodePageMaker(NodePageSlot slot, NodePageMaker maker);
// Registers a maker when constructed: one static object per page class.
struct NodePageRegistration {
  NodePageRegistration(NodePageSlot slot, NodePageMaker maker) { RegisterNodePageMaker(slot, maker); }
};

// The animation page (studio/animation): loaded from the shown animation,
// and its period, Loop, AutoStart and cycle count applied to it.
class CNodePropSheet;
void LoadAnimationPage(CNodePropSheet* sheet, CNode__* node);
int ApplyAnimationPage(CNodePropSheet* sheet, CNode__* node);
// What the transform pages edit while an animation node is shown: the
// animation page's edit target (the key's node or vertebra in key editing).
CNode__* AnimationTransformTarget(CNodePropSheet* sheet, CNode__* node);
// The sensor and triggers pages (studio/animation): loaded from the shown
// sensor or animation, the triggers page's walk and gesture applied to the
// animation, and a picked trigger target handed to the page that shows
// (false when neither does).
void LoadSensorPages(CNodePropSheet* sheet, CNode__* node);
int ApplyTriggerPage(CNodePropSheet* sheet, CNode__* node);
bool AddTriggerTargetToPage(CNodePropSheet* sheet, CNode__* node);
// The animation page's open timeline takes the channel of the 3-D edit mode.
void FollowEditModeInTimeline(CNodePropSheet* sheet, int mode);

// The program-wide transform drag mode: 0 translation, 1 rotation, 2 scale,
// 3 pivot centre.
extern int g_nTransformDragMode;

class CNodePropSheet : public CPropertySheet {
  DECLARE_DYNAMIC(CNodePropSheet)
 public:
  explicit CNodePropSheet(CWnd* pParentWnd);
  ~CNodePropSheet() override;

  // ---- life ----
  void SetNode(CNode__* node, CVrmlDoc* document);
  void PostNcDestroy() override;
  void OnClose() override;

  // ---- building, loading, applying ----
  void BuildPages(CNode__* node);
  void LoadFromNode();
  void ApplyToNode(CNode__* node);
  void SyncActivePage(bool save);
  BOOL ActivatePage(CPropertyPage* page);
  void RestoreActivePage();
  void DropPage(NodePageSlot slot);
  void SetTabTip(int icon, int& counter, UINT stringId, const char* text);
  bool LoadTabIcons();
  void LoadTransformPage(CGroup* group);
  void LoadGeneralAndTransform(CNode__* transformNode, CNode__* node);
  int ApplyTransformAndGeneral(CNode__* transformNode, CNode__* node);
  void LoadMaterialPage(CNode__* shape, bool refresh);
  int ApplyMaterialPage(CNode__* shape);
  void RotateQuarterTurn(int k);
  void AlignOrientation(int k);
  void SelectSpinePoint(int index, CNode__* node);
  void InsertSpinePoint(int where);
  void DeleteSpinePoint();

  // ---- accessors ----
  int GetActivePageCode();
  int GetActivePageEditMode();
  CPropertyPage* GetPageForEditMode(int mode);
  static int TimelineChannelOfMode(int mode);
  void SetEditMode(int mode);
  void SetEditModeQuiet(int mode, bool quiet);
  int GetActivePageCategory();
  CPropertyPage* FindPageOfCategory(int category);
  void EditCrossSection();
  void ReloadTransformOf(CNode__* node);
  bool IsUniformScale();
  void SetUniformScale(int flag);
  int RefreshTransformControls();
  void RefreshDocument();
  void SetPickedNode(CNode__* node);
  void ReloadInlinePage(CNode__* node);
  void RefreshSweepPage(CNode__* node);
  void MarkNurbsStale();
  void SetSpineEditing(int on);
  // The animation page started (true) or ended spine editing of a key.
  void SpineKeyEditingChanged(bool started);
  int GetSpineFusion();
  void SetSpineFusion(int direction);
  int SpineStepForward();
  int SpineStepBack();
  void SelectVertebraNode(CNode__* vertebra);
  CWnd* GetTimelineWindow();
  void OpenTimeline(int channel, int arg);
  void ToggleKeyEditing();
  CNode__* GetKeyEditTargets(CNode__** sweep, CObject** section);
  CNode__* GetSpineKeyEditTargets(CNode__** sweep, CObject** section);
  int GetAnimatedNodeIndex();
  int GetKeyIndex();
  CObject* GetKeyEditEntry();
  void SelectAnimatedNode(CNode__* node);
  void AddAnimatedNode(CNode__* node);
  CNode__* GetAnimationEditTarget();
  void RestoreKeyEditState(int a, int b, int c, int d, int fusion);
  void UpdateTimeline(int bits);
  void SetKeyApplyFlag(int flag);
  void ApplyKeyIfFlagged();
  void ApplyCurrentKey();
  void CopyAnimationKeys();
  void PasteAnimationKeys();
  bool GetKeyStatus(CString& text);
  void StartMeshEditing();
  void StopMeshEditing();
  CNode__* IsMeshEditing();
  int GetMeshEditMode();
  int GetMeshDisplayFlags();
  int GetSphereShape();
  int GetTexGenMode();
  int GetMeshEditFlag();
  void RefreshMeshControls();
  void StepSubdivisions(int step);
  void StepTextureLayer(int step);
  int GetTextureLayer(CNode__* node);
  void SetTextureLayer(CNode__* node, int layer);

  // ---- window messages ----
  void OnActivate();
  void OnMouseMove(UINT nFlags, CPoint point) override;

  // ---- the pages ----
  CNodePage* Page(NodePageSlot slot) const { return m_pages[slot]; }
  CGenDlg* GenPage() const;
  CTransformAllDlg* TransformPage() const;
  CBoxDlg* BoxPage() const;
  CConeDlg* ConePage() const;
  CCylinderDlg* CylinderPage() const;
  CSphereDlg* SpherePage() const;
  CNode__* GetShownNode() const { return m_pNode; }
  CVrmlDoc* GetDocument() const { return m_pDoc; }
  int GetPageSetCode() const { return m_nPageSetCode; }
  bool IsUpdating() const { return m_bUpdating != 0; }
  CPropertyPage* GetPendingPage() const { return m_pPendingPage; }
  CPropertyPage* GetCurrentKindPage() const { return m_pCurrentKindPage; }
  CToolTipCtrl* GetTabToolTips() const { return m_pToolTip.get(); }
  // The page-set code of a node (0 for none).
  static int PageSetCodeOf(CNode__* node);
  // The kind page's tab icon for the code and node (-1 when the code has none).
  static int KindIcon(int code, CNode__* node, NodePageSlot slot);

 private:
  // Creates the page of the slot when it is missing and adds it; null when
  // no maker is registered for it.
  CNodePage* EnsurePage(NodePageSlot slot);
  // The kind pages of the code for the node, in tab order.
  int KindPagesOf(int code, CNode__* node, NodePageSlot* out) const;
  void DropKindPages();
  bool IsKindSlot(NodePageSlot slot) const;
  CNode__* ShapeGeometry() const;
  CNode__* ShapeParent() const;
  int ApplyPrimitive();
  bool SkinEditorActive() const;
  void RedrawViews();

  CNodePage* m_pages[kPageSlotCount] = {};
  CPropertyPage* m_pCurrentKindPage = nullptr;
  CNode__* m_pLastTransform = nullptr;
  CImageList m_tabImages;
  CNode__* m_pNode = nullptr;
  int m_nPageSetCode = 0;
  int m_nCategory = 0;
  CPropertyPage* m_pPendingPage = nullptr;
  BYTE m_bIconsLoaded = 0;
  int m_bUpdating = 0;
  CVrmlDoc* m_pDoc = nullptr;
  std::unique_ptr<CToolTipCtrl> m_pToolTip;
};
