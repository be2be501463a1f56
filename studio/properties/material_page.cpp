/*
 * Lets the user choose a library material for a shape, from a list or from a palette of coloured
 * cells, and set the shape's wireframe options. The page's library index is the shared choice: a
 * click in the palette sets it through the page, while the palette's timer polls it and moves a
 * running mark to the chosen cell. A choice of material is passed on through the property sheet,
 * if there is one. The wireframe options go straight into the shape's option words whenever the
 * controls are read. The palette must be attached to a document before it draws or answers the
 * mouse.
 */
#include "studio/properties/material_page.h"

#include <cmath>

#include "platform/ui/controls.h"
#include "platform/ui/ddx.h"
#include "platform/ui/gdi.h"
#include "studio/document/vrml_doc.h"
#include "studio/properties/node_prop_sheet.h"
#include "studio/scene/appearance.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/shell/dialog_data_exchange.h"
#include "studio/shell/dialog_drawing.h"

namespace {

const NodePageRegistration kMatRegistration(kPageMat, []() -> CNodePage* { return new CMatDlg; });

constexpr UINT_PTR kMarkTimer = 6;
constexpr int kPaletteId = 4096;

// A missing document counts as an empty library.
int LibrarySize(CVrmlDoc* doc) { return doc ? static_cast<int>(doc->m_Materials.GetCount()) : 0; }

// Gives null for an index outside the library or a node of another kind, so drawing and applying
// need no range check of their own.
CMaterial* LibraryEntry(CVrmlDoc* doc, int index) {
  if (!doc || !doc->IsMaterialPosition(index)) return nullptr;
  CNode__* node = doc->GetMaterialAt(index);
  return node && node->m_nNodeKind == kNodeMaterial ? static_cast<CMaterial*>(node) : nullptr;
}

}  // namespace

// ------------------------------------------------------------- the palette

IMPLEMENT_DYNAMIC(CMaterialPalette, CWnd)

CMaterialPalette::CMaterialPalette() = default;
// Defined here and not inline.
CMaterialPalette::~CMaterialPalette() = default;

void CMaterialPalette::Attach(CVrmlDoc* document, CMatDlg* page) {
  m_pDoc = document;
  m_pPage = page;
}

// Painting the cells, the timer and the mouse handlers all depend on this test. A palette without
// a page still counts as active, so the handlers that use the page test it separately.
bool CMaterialPalette::IsActive() const { return m_pDoc && !(m_pPage && m_pPage->m_bNoMaterial); }

// Cells fill row by row: with 4 across, index 6 is column 2, row 1, and 4 * 1 + 2 leads back to 6.
// The fallback to 1 prevents a division by zero before the first Layout.
void CMaterialPalette::CellOfIndex(int index, int& column, int& row) const {
  const int across = m_cellsAcross > 0 ? m_cellsAcross : 1;
  column = index % across;
  row = index / across;
}

// The position is computed from the fractional cell size and then cut to whole pixels, so rounding
// errors do not add up along a row. With cells 51.25 wide, column 3 starts 153 pixels after the
// margin and is 47 wide, as 4 pixels are left for the gap.
CRect CMaterialPalette::CellRect(int column, int row) const {
  const int left = static_cast<int>(column * m_cellWidth) + m_marginX;
  const int top = static_cast<int>(row * m_cellHeight) + m_marginY;
  return CRect(left, top, left + static_cast<int>(m_cellWidth) - 4, top + static_cast<int>(m_cellHeight) - 4);
}

void CMaterialPalette::CellAtPoint(CPoint point, int& column, int& row) const {
  column = m_areaWidth > 0 ? static_cast<int>(static_cast<double>(point.x - m_marginX) * m_cellsAcross / m_areaWidth) : 0;
  row = m_areaHeight > 0 ? static_cast<int>(static_cast<double>(point.y - m_marginY) * m_cellsDown / m_areaHeight) : 0;
  if (column < 0) column = 0;
  if (column > m_cellsAcross) column = m_cellsAcross;
  if (row < 0) row = 0;
  if (row > m_cellsDown) row = m_cellsDown;
}

// Makes the grid nearly square, with at least as many columns as rows. For 10 materials the root
// 3.16 gives 3 rows, and (10 + 2) / 3 gives 4 columns, leaving two cells empty. An empty library
// still gets one cell, so the divisions below are valid.
void CMaterialPalette::Layout() {
  const int n = LibrarySize(m_pDoc);
  // The small addition keeps the root of a square number from being cut to the next lower integer.
  m_cellsDown = static_cast<int>(std::sqrt(static_cast<double>(n)) + 0.0000001);
  if (m_cellsDown < 1) m_cellsDown = 1;
  m_cellsAcross = (n + m_cellsDown - 1) / m_cellsDown;
  if (m_cellsAcross < 1) m_cellsAcross = 1;
  CRect client;
  GetClientRect(&client);
  m_areaWidth = client.Width() - 2 * m_marginX;
  m_areaHeight = client.Height() - 2 * m_marginY;
  m_cellWidth = static_cast<double>(m_areaWidth) / m_cellsAcross;
  m_cellHeight = static_cast<double>(m_areaHeight) / m_cellsDown;
}

void CMaterialPalette::DrawCell(CDC* dc, int index, bool sunken) {
  CMaterial* material = LibraryEntry(m_pDoc, index);
  if (!material) return;
  int column = 0, row = 0;
  CellOfIndex(index, column, row);
  const CRect cell = CellRect(column, row);
  const double* d = material->m_DiffuseColor;
  // The factor 255.9 maps 1.0 to 255 and 0.5 to 127; with 256 a full component would no longer fit
  // in a byte.
  dc->FillSolidRect(&cell, RGB(static_cast<int>(d[0] * 255.9), static_cast<int>(d[1] * 255.9),
                               static_cast<int>(d[2] * 255.9)));
  DrawBevel(dc, cell, sunken ? TRUE : FALSE);
}

void CMaterialPalette::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  dc.FillSolidRect(&client, RGB(0xBC, 0xBC, 0xBC));
  if (IsActive()) {
    // The timer starts with the first active paint and only once, as later paints find the flag
    // set.
    if (!m_bTimerStarted) {
      SetTimer(kMarkTimer, 10);
      m_bTimerStarted = 1;
    }
    // The grid is computed anew at each paint, since the window size or the number of materials
    // may have changed.
    Layout();
    const int n = LibrarySize(m_pDoc);
    for (int i = 0; i < n; ++i) DrawCell(&dc, i, false);
  }
  DrawBevel(&dc, client, FALSE);
}

// Draws one side of the mark per call, and 16 calls make a full cycle. Phases 0 to 3 go round a
// frame inset by 4 pixels and phases 4 to 7 round one inset by 6. Phases 8 to 15 repeat the same
// lines, which removes them again.
void CMaterialPalette::DrawMarkLine(CDC* dc) {
  int column = 0, row = 0;
  CellOfIndex(m_markedIndex, column, row);
  const CRect cell = CellRect(column, row);
  const int inset = (m_phase & 4) ? 6 : 4;
  CPen pen(PS_SOLID, 1, RGB(0, 0, 0));
  CPen* oldPen = dc->SelectObject(&pen);
  // With a black pen this mode inverts the pixels beneath, so a second pass over the same line
  // restores the cell's colour. LineTo leaves out its end point, so no corner is inverted twice in
  // one round.
  const int oldMode = dc->SetROP2(R2_NOTXORPEN);
  const int l = cell.left + inset, t = cell.top + inset, r = cell.right - inset, b = cell.bottom - inset;
  switch (m_phase % 4) {
    case 0: dc->MoveTo(l, t); dc->LineTo(l, b); break;
    case 1: dc->MoveTo(l, b); dc->LineTo(r, b); break;
    case 2: dc->MoveTo(r, b); dc->LineTo(r, t); break;
    default: dc->MoveTo(r, t); dc->LineTo(l, t); break;
  }
  dc->SetROP2(oldMode);
  // The pen has to leave the device context before it is destroyed at the end of the function.
  dc->SelectObject(oldPen);
  m_phase = (m_phase + 1) % 16;
}

void CMaterialPalette::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent != kMarkTimer || !IsActive() || !m_pPage) return;
  CClientDC dc(this);
  // The page does not notify the palette of a new choice; the change is noticed here. Redrawing
  // the old cell wipes off a half-drawn mark, and the phase restarts so that the new mark begins
  // by drawing.
  if (m_pPage->m_nLibraryIndex != m_markedIndex) {
    DrawCell(&dc, m_markedIndex, false);
    m_phase = 0;
    m_markedIndex = m_pPage->m_nLibraryIndex;
  }
  if (LibraryEntry(m_pDoc, m_markedIndex)) DrawMarkLine(&dc);
}

void CMaterialPalette::OnLButtonDown(UINT, CPoint point) {
  if (!IsActive()) return;
  // The hit test and the index depend on the grid, which is brought up to date first.
  Layout();
  CellAtPoint(point, m_pressedColumn, m_pressedRow);
  CClientDC dc(this);
  DrawCell(&dc, m_cellsAcross * m_pressedRow + m_pressedColumn, true);
}

void CMaterialPalette::OnLButtonUp(UINT, CPoint point) {
  // A negative column means that no press began in the palette, as with the second release of a
  // double click.
  if (!IsActive() || m_pressedColumn < 0) return;
  int column = 0, row = 0;
  CellAtPoint(point, column, row);
  const int index = m_cellsAcross * m_pressedRow + m_pressedColumn;
  // The choice counts only if the button is released over the cell where it was pressed; moving
  // away cancels it.
  if (column == m_pressedColumn && row == m_pressedRow && m_pPage) m_pPage->SelectMaterial(index);
  // The window is tested again because the selection has run code of the page and the sheet.
  if (GetSafeHwnd()) {
    CClientDC dc(this);
    DrawCell(&dc, index, false);
  }
  m_pressedColumn = m_pressedRow = -1;
}

// The first click of the pair has already selected the cell, so the editor opens on that material.
// The repaint picks up changed colours and a changed number of cells.
void CMaterialPalette::OnLButtonDblClk(UINT, CPoint) {
  if (!IsActive() || !m_pPage) return;
  m_pPage->EditMaterial();
  Invalidate();
}

// ------------------------------------------------------------- the page

IMPLEMENT_DYNAMIC(CMatDlg, CNodePage)

CMatDlg::CMatDlg() : CNodePage(141) {}
CMatDlg::~CMatDlg() {
  // The window is destroyed while its palette object still exists.
  if (m_pPalette && m_pPalette->GetSafeHwnd()) m_pPalette->DestroyWindow();
}

const NodePageTip* CMatDlg::Tips(int& count) const {
  static const NodePageTip tips[] = {{1017, 35300}, {1139, 35301}, {1357, 35302}, {1620, 35303}, {1621, 35304}};
  count = static_cast<int>(sizeof tips / sizeof tips[0]);
  return tips;
}

void CMatDlg::InitPage() {
  // The styles are added only to an empty list, so a second call does not double them. The
  // position of a name is the value stored in the shape, so their order matters.
  if (auto* styles = dynamic_cast<CComboBox*>(GetDlgItem(1396)); styles && styles->GetCount() == 0)
    for (const char* name : {"Solid", "Dots", "Dashes", "Dot - Dash"}) styles->AddString(name);
  const int kept = m_nLibraryIndex;
  FillLibraryList();
  m_nLibraryIndex = kept;
  CRect area(1, 68, 211, 180);
  // The area is given in dialog units and is converted to pixels before the window is created.
  MapDialogRect(&area);
  m_pPalette = std::make_unique<CMaterialPalette>();
  m_pPalette->CreateEx(0, nullptr, "", WS_CHILD | WS_VISIBLE, area.left, area.top, area.Width(), area.Height(), this,
                       kPaletteId);
  m_pPalette->Attach(m_pDoc, this);
  UpdateEnabling();
  UpdateData(FALSE);
}

void CMatDlg::FillLibraryList() {
  auto* list = dynamic_cast<CComboBox*>(GetDlgItem(1017));
  if (!list) return;
  list->ResetContent();
  if (!m_pDoc) return;
  for (POSITION pos = m_pDoc->m_Materials.GetHeadPosition(); pos;)
    list->AddString(static_cast<CNode__*>(m_pDoc->m_Materials.GetNext(pos))->m_strDefName);
}

// Can be called before the page has a window: the values are then only kept, and InitPage uses
// them later. With a window, the list is filled before UpdateData(FALSE), which needs the entries
// to select one.
void CMatDlg::SetNode(CVrmlDoc* document, CShape* shape, bool wizard) {
  m_pDoc = document;
  m_pShape = shape;
  m_bWizard = wizard;
  if (m_pPalette) m_pPalette->Attach(document, this);
  if (HasWindow()) {
    FillLibraryList();
    UpdateData(FALSE);
    UpdateEnabling();
  }
}

void CMatDlg::Refresh() {
  if (!HasWindow()) return;
  UpdateData(FALSE);
  if (m_pPalette && m_pPalette->GetSafeHwnd()) m_pPalette->Invalidate();
  UpdateEnabling();
}

void CMatDlg::UpdateEnabling() {
  if (!HasWindow()) return;
  const BOOL material = m_bNoMaterial ? FALSE : TRUE;
  // The wireframe controls need both the wireframe option and a material, so choosing no material
  // disables them as well.
  const BOOL wire = m_bWireframe && !m_bNoMaterial ? TRUE : FALSE;
  for (int id : {1139, 1017, 1357})
    if (CWnd* c = GetDlgItem(id)) c->EnableWindow(material);
  for (int id : {1622, 1620, 1621, 1396})
    if (CWnd* c = GetDlgItem(id)) c->EnableWindow(wire);
}

void CMatDlg::DoDataExchange(CDataExchange* pDX) {
  CNodePage::DoDataExchange(pDX);
  // On loading, the shape's words replace the page's values. Without a shape the page shows and
  // keeps its own.
  if (!pDX->m_bSaveAndValidate && m_pShape) {
    m_bWireframe = m_pShape->m_OptionWords[kShapeWireframe] ? 1 : 0;
    m_nLineStyle = m_pShape->m_OptionWords[kShapeLineStyle];
    m_nPolygonKind = m_pShape->m_OptionWords[kShapePolygonKind];
    m_nLineThickness = m_pShape->m_OptionWords[kShapeLineThickness];
  }
  // Kept so that a switch to or from no material redraws the views even when no option word has
  // changed.
  const int noMaterialBefore = m_bNoMaterial;
  // An index past the library (no entry chosen in the list) is kept.
  if (auto* list = dynamic_cast<CComboBox*>(GetDlgItem(1017));
      !pDX->m_bSaveAndValidate || !list || list->GetCurSel() >= 0)
    DDX_CBIndex(pDX, 1017, m_nLibraryIndex);
  DDX_Check(pDX, 1357, m_bWireframe);
  DDX_Check(pDX, 1475, m_bSelfIlluminate);
  DdxInt(pDX, 1622, m_nLineThickness);
  DDX_Radio(pDX, 1620, m_nPolygonKind);
  DDX_CBIndex(pDX, 1396, m_nLineStyle);
  DDX_Check(pDX, 1692, m_bNoMaterial);
  if (!pDX->m_bSaveAndValidate) return;
  bool changed = false;
  if (m_pShape) {
    // The position in this array is the index of the option word, so the order must agree with the
    // constants used for loading above.
    const int values[4] = {m_bWireframe, m_nLineThickness, m_nPolygonKind, m_nLineStyle};
    for (int word = 0; word < 4; ++word) {
      // Unchanged words are skipped, so merely reading the controls neither marks the shape as
      // modified nor causes a redraw.
      if (m_pShape->m_OptionWords[word] == values[word]) continue;
      m_pShape->m_OptionWords[word] = values[word];
      m_pShape->SetModified(1);
      changed = true;
    }
  }
  UpdateEnabling();
  if ((changed || noMaterialBefore != m_bNoMaterial) && m_pDoc) m_pDoc->RedrawAllViews(0);
}

void CMatDlg::SaveValues() {
  if (HasWindow()) UpdateData(TRUE);
}

void CMatDlg::ApplyAtOnce() {
  // The text wizard has no preview to rebuild here: without a sheet the
  // choice stays on the page until the wizard reads it.
  if (m_pSheet) m_pSheet->ApplyToNode(nullptr);
}

// Sets a null material on the shape if no material is wanted or the index names no entry, and
// returns the result of SetMaterial.
int CMatDlg::ApplyMaterial(CShape* shape) {
  if (!shape) return 0;
  CMaterial* material = m_bNoMaterial ? nullptr : LibraryEntry(m_pDoc, m_nLibraryIndex);
  return shape->SetMaterial(material);
}

// The upper limit is the library's size, one past the last entry: with 5 materials, 9 becomes 5.
// The controls are updated before the choice is applied, so that a later read of them gives the
// same index.
void CMatDlg::SelectMaterial(int index) {
  const int n = LibrarySize(m_pDoc);
  if (index > n) index = n;
  if (index < 0) index = 0;
  m_nLibraryIndex = index;
  if (HasWindow()) UpdateData(FALSE);
  ApplyAtOnce();
}

void CMatDlg::EditMaterial() {
  // Reads the list first, so the editor starts on the entry now chosen.
  SaveValues();
  if (m_bNoMaterial || !m_pDoc) return;
  m_nLibraryIndex = m_pDoc->RunMaterialEditor(m_nLibraryIndex);
  m_pDoc->RedrawAllViews(0);
  if (!HasWindow()) return;
  // The editor may have added, renamed or deleted materials, so the list is rebuilt before the
  // returned index is shown in it. Only then is the choice read back and applied to the shape.
  FillLibraryList();
  UpdateData(FALSE);
  SaveValues();
  ApplyAtOnce();
  if (m_pPalette && m_pPalette->GetSafeHwnd()) m_pPalette->Invalidate();
}

BOOL CMatDlg::OnCommand(UINT nID, UINT nCode) {
  switch (nID) {
    case 1017:
      if (nCode != CBN_SELCHANGE) return FALSE;
      SaveValues();
      ApplyAtOnce();
      return TRUE;
    case 1139:
      if (nCode != BN_CLICKED) return FALSE;
      EditMaterial();
      return TRUE;
    case 1692:
      if (nCode != BN_CLICKED) return FALSE;
      SaveValues();
      // The palette shows or hides its cells according to this option, so it has to be repainted.
      if (m_pPalette && m_pPalette->GetSafeHwnd()) m_pPalette->Invalidate();
      UpdateEnabling();
      return TRUE;
    case 1357: case 1475: case 1620: case 1621:
      if (nCode != BN_CLICKED) return FALSE;
      SaveValues();
      return TRUE;
    case 1396:
      if (nCode != CBN_SELCHANGE) return FALSE;
      SaveValues();
      return TRUE;
    case 1622:
      // The thickness is read when the field loses the focus, not at each keystroke, so half-typed
      // numbers do not reach the shape.
      if (nCode != EN_KILLFOCUS) return FALSE;
      SaveValues();
      return TRUE;
    default:
      break;
  }
  return CNodePage::OnCommand(nID, nCode);
}

BOOL CMatDlg::OnSetActive() { return CNodePage::OnSetActive(); }

void CMatDlg::OnOK() {
  // The controls are read before the base class handles the closing, so the last typed thickness
  // is kept.
  SaveValues();
  CNodePage::OnOK();
}
