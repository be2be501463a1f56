// The mesh edit page ("Edit", the first page of a face set or NURBS surface):
// the switchboard of the mesh editor. It switches editing on and off,
// chooses vertex editing or the sphere of influence, sets the fall-off shape
// with a preview curve and the display options, and runs the
// texture-coordinate generation tool with its local generation transform
// and its pixel-to-vertex rows. The mesh editor reads its modes through the
// CMeshEditPage interface.
#pragma once

#include <memory>

#include "platform/mfc/cobarray.h"
#include "platform/ui/controls.h"
#include "platform/ui/gdi.h"
#include "platform/ui/imagelist.h"
#include "platform/ui/listctrl.h"
#include "studio/modelling/mesh_edit_page.h"
#include "studio/properties/node_page.h"

class CBoolPoint;
class CGeo;
class CMeshProcessor;
class CNode__;
class CVrmlDoc;

// The fall-off preview (child 4096): the sphere's fall-off curve for the
// slider's value.
class CFalloffPreview : public CWnd {
 public:
  void SetValue(int value);
  int GetValue() const { return m_value; }
  void OnPaint() override;
  // Draws the preview into a DC of the given client size.
  static void Paint(CDC* dc, int width, int height, int value);

 private:
  int m_value = 50;
};

class CIFSEditDlg : public CNodePage, public CMeshEditPage {
  DECLARE_DYNAMIC(CIFSEditDlg)
  DECLARE_MESSAGE_MAP()
 public:
  CIFSEditDlg();
  ~CIFSEditDlg() override;
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnCommand(UINT nID, UINT nCode) override;
  BOOL OnSetActive() override;
  void OnDestroy() override;
  void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) override;

  // ---- accessors ----
  CNode__* GetEditedNode();
  int GetEditMode();
  int GetTexGenMode();
  CMeshProcessor* Processor() const;
  // CMeshEditPage
  int GetMeshEditMode() override { return GetEditMode(); }
  int GetDisplayFlags() override;
  int GetSphereShape() override { return m_sphereShape; }
  CGroup* GetSphereNode() override;
  int IsGenerationOn() override { return m_bGeneration; }
  int GetMappingType() override { return m_mappingType; }
  bool IsGenerationAvailable() override { return m_bGenerationAllowed; }
  bool IsTexCoordEditorOpen() override { return m_bTexCoordEditor != 0; }
  void RefreshControls() override;
  void ClearTexCoordFields() override { ShowTexCoord(nullptr); }
  void ToggleGeneration() override { ToggleTexGen(); }
  CObArray* GetMappingRows() override { return &m_rows; }
  CBitmap* GetRowMarkerBitmap() override;
  void GetStateRecord(std::int32_t* record) override;
  int SetStateRecord(const std::int32_t* record) override;
  void GetGenerationTransform(double* values) override;
  int SetGenerationTransform(const double* values) override;
  void SerializePageData(CArchive& ar, bool apply) override;

  // ---- operations ----
  void SetNode(CNode__* geometry, CVrmlDoc* document);
  void SetEditNode(CNode__* node, CVrmlDoc* document) override { SetNode(node, document); }
  void StartEditing();
  void StopEditing();
  // A pick or hover in a 3-D view: up to three picked points (a vertex, a
  // side, a triangle), the selection flags, whether it is a hover.
  void OnMeshPick(CBoolPoint* const* items, int flags, int hover, int keys);
  // A manipulator drag: the phase (1 begin, 0 move, 2 end) and the matrices.
  void OnManipulatorDrag(int phase, const double* current, const double* start);
  void ShowTexCoord(const double* uv);
  void SetTexCoordEditorOn(int on);
  void ToggleSphereOfInfluence();
  void ToggleTexCoordEditor();
  void ToggleTexGen();
  void SetMappingPixel(double u, double v);
  void SetGenerationRect(double scaleU, double scaleV, double translationU, double translationV) override;
  void EndTexCoordEditing() override;
  // Saving (direction 0) copies the state record and the generation
  // transform out; restoring takes them and runs the option update.
  void ExchangeState(std::int32_t* record, double* transform, int direction);
  void SerializeRows(CArchive& ar);
  // The generation transform's 2-D matrix.
  void GetGenerationMatrix(double* matrix) const;
  // A row's u or v as listed: ".250", "-.250", "2.50", "12.5".
  static CString RowValueText(double value);

  // The user's actions (the controls' handlers).
  void OnOptionChanged(UINT id);
  void OnFlipRotate(UINT id);
  void OnApplyGeneration();
  void OnMappingType(int type);
  void OnAddRow();
  void OnDeleteRow();
  void OnSliderMoved();
  void OnTexCoordEdited();
  void OnRowClicked(NMHDR* pNMHDR, LRESULT* pResult);

  // The page values.
  int m_bEditMesh = 0, m_bSphere = 0, m_nModifySphere = 0, m_bSolid = 1, m_bWireframe = 1, m_bLockOn = 0;
  int m_bTexCoordEditor = 0;
  double m_u = 0, m_v = 0;
  int m_sphereShape = 50, m_bBaseMesh = 0, m_bGeneration = 0, m_mappingType = 0, m_bTexture = 1, m_bTransparent = 0;
  // The local generation transform.
  double m_center[2] = {0, 0}, m_rotation = 0, m_scale[2] = {1, 1}, m_translation[2] = {0, 0};
  // The mapping rows and the current one.
  CObArray m_rows;
  int m_currentRow = 0;
  CListCtrl m_rowList;
  CSliderCtrl m_slider;
  CFalloffPreview m_preview;

 protected:
  const NodePageTip* Tips(int& count) const override;
  void InitPage() override;

 private:
  void SyncEditing();
  void OptionUpdate();
  void UpdateReferenceShape(bool forced);
  void RefreshReferenceTexture();
  void UpdateEnabling();
  void PutValues();
  void SaveValues();
  void RecordState();
  void WriteRow(int row);
  void FreeRows();

  CVrmlDoc* m_pDoc = nullptr;
  CGeo* m_pGeometry = nullptr;
  CGroup* m_pMarker = nullptr;
  CGroup* m_pReferenceSwitch = nullptr;
  CNode__* m_pReferenceGeometry = nullptr;
  bool m_bFieldsEnabled = false;
  bool m_bGenerationAllowed = false;
  bool m_bUpdating = false;
  CImageList m_rowImages;
  std::unique_ptr<CBitmap> m_markerStrip;
};
