// The Material page of a Shape: picks the shape's entry of the document's
// material library (or none), opens the library's editor and edits the
// shape's four wireframe settings. A swatch palette on the page shows the
// library as coloured cells and marks the current entry.
#pragma once

#include <memory>

#include "studio/properties/node_page.h"

class CMatDlg;
class CShape;
class CVrmlDoc;

// The shape's wireframe settings, kept in its option words.
enum ShapeWireframeWord { kShapeWireframe = 0, kShapeLineThickness = 1, kShapePolygonKind = 2, kShapeLineStyle = 3 };

// The library as a grid of cells, a child window of the Material page.
class CMaterialPalette : public CWnd {
  DECLARE_DYNAMIC(CMaterialPalette)
 public:
  CMaterialPalette();
  ~CMaterialPalette() override;
  void Attach(CVrmlDoc* document, CMatDlg* page);

  void CellOfIndex(int index, int& column, int& row) const;
  CRect CellRect(int column, int row) const;
  void CellAtPoint(CPoint point, int& column, int& row) const;
  // Works the grid out for the library and the client size (as painting does).
  void Layout();
  bool IsActive() const;

  void OnPaint() override;
  void OnTimer(UINT_PTR nIDEvent) override;
  void OnLButtonDown(UINT nFlags, CPoint point) override;
  void OnLButtonUp(UINT nFlags, CPoint point) override;
  void OnLButtonDblClk(UINT nFlags, CPoint point) override;

  int m_marginX = 4;
  int m_marginY = 4;
  double m_cellWidth = 1.0;
  double m_cellHeight = 1.0;
  int m_cellsDown = 0;
  int m_cellsAcross = 0;
  int m_areaWidth = 0;
  int m_areaHeight = 0;
  int m_pressedColumn = -1;
  int m_pressedRow = -1;
  int m_markedIndex = 0;
  int m_phase = 0;
  int m_bTimerStarted = 0;
  CVrmlDoc* m_pDoc = nullptr;
  CMatDlg* m_pPage = nullptr;

 private:
  void DrawCell(CDC* dc, int index, bool sunken);
  void DrawMarkLine(CDC* dc);
};

class CMatDlg : public CNodePage {
  DECLARE_DYNAMIC(CMatDlg)
 public:
  CMatDlg();
  ~CMatDlg() override;
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnCommand(UINT nID, UINT nCode) override;
  BOOL OnSetActive() override;
  void OnOK() override;

  void SetNode(CVrmlDoc* document, CShape* shape, bool wizard);
  void Refresh();
  int ApplyMaterial(CShape* shape);
  void SelectMaterial(int index);
  void EditMaterial();
  void FillLibraryList();
  void UpdateEnabling();
  CMaterialPalette* GetPalette() const { return m_pPalette.get(); }
  CShape* GetShape() const { return m_pShape; }

  int m_nLibraryIndex = 0;
  int m_bWireframe = 0;
  int m_bSelfIlluminate = 0;
  int m_nLineThickness = 0;
  int m_nPolygonKind = 0;
  int m_nLineStyle = 0;
  int m_bNoMaterial = 0;

 protected:
  const NodePageTip* Tips(int& count) const override;
  void InitPage() override;

 private:
  // Saves the controls into the values (and the shape's wireframe settings).
  void SaveValues();
  void ApplyAtOnce();

  CVrmlDoc* m_pDoc = nullptr;
  CShape* m_pShape = nullptr;
  bool m_bWizard = false;
  std::unique_ptr<CMaterialPalette> m_pPalette;
};
