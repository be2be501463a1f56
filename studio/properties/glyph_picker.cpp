/*
 * Shows the glyphs of a set of fonts as a scrolling grid of buttons and lets the user pick one.
 * Load builds two lists in step, font records and display fonts, and a glyph is a pair of an index
 * into them and a character code. GlyphAt turns a running number into such a pair, and both
 * drawing and hit testing go through it, so they agree as long as the first row and the grid size
 * are the same. A pick runs from press through moves to release, with m_capture true while the
 * press holds, and the release stores the selection and calls m_onChoose.
 */
#include "studio/properties/glyph_picker.h"

#include <cstdio>
#include <cstring>

#include "platform/gdi/gdi_fonts.h"

// The pressed and selected glyphs are reset because their font numbers index the lists being
// cleared. A record is added to both lists or to neither, so m_fonts[i] displays m_records[i]. The
// limit of kMaxFonts counts the fonts kept, not the files tried.
void CGlyphPickerCtrl::Load(CVrmlDoc* document, const CString& installFolder, int& visibleRows, int& rows) {
  m_pDoc = document;
  m_records.clear();
  m_fonts.clear();
  m_pressed = m_selected = Glyph{};
  for (int n = 1; static_cast<int>(m_records.size()) < kMaxFonts; ++n) {
    CString path;
    path.Format("%sstf/tmp%d.fnt", installFolder.GetString(), n);
    FILE* file = std::fopen(path.GetString(), "rb");
    if (!file) break;
    LOGFONTA record{};
    const size_t read = std::fread(&record, 1, sizeof record, file);
    std::fclose(file);
    // A file shorter than a LOGFONTA is passed over and the next number is tried; a file that does
    // not open ends the loop.
    if (read != sizeof record) continue;
    // The face name comes from a file and may fill its array, so the last byte is forced to zero
    // before the name is used as a string.
    record.lfFaceName[LF_FACESIZE - 1] = 0;
    // The display font is 25 pixels high; the record keeps its own height.
    LOGFONTA display = record;
    display.lfHeight = -25;
    // This font is made as a test and deleted at once; the one kept is the CFont below.
    HFONT font = CreateFontIndirectA(&display);
    if (!font) continue;
    DeleteObject(font);
    auto shown = std::make_unique<CFont>();
    shown->CreateFontSimple(-25, record.lfWeight >= FW_BOLD ? FW_BOLD : FW_NORMAL, record.lfItalic ? TRUE : FALSE,
                            record.lfFaceName);
    m_fonts.push_back(std::move(shown));
    m_records.push_back(record);
  }
  m_firstRow = 0;
  visibleRows = kVisibleRows;
  rows = Rows();
}

// With two fonts, number 225 gives font 225 / 222 = 1 and code 33 + 3 = 36, while number 500 gives
// font 2 % 2 = 0 and code 33 + 56 = 89. Without fonts, or for a negative number, the code is 0,
// meaning no glyph.
CGlyphPickerCtrl::Glyph CGlyphPickerCtrl::GlyphAt(int number) const {
  const int fonts = FontCount();
  if (fonts == 0 || number < 0) return Glyph{};
  return Glyph{(number / 222) % fonts, 33 + number % 222};
}

CGlyphPickerCtrl::Glyph CGlyphPickerCtrl::GlyphAtPoint(int x, int y) const {
  if (m_gridWidth <= 0 || m_gridHeight <= 0) return Glyph{};
  const int row = (y - kMargin) * kVisibleRows / m_gridHeight, column = (x - kMargin) * kColumns / m_gridWidth;
  // The tests against kMargin are needed besides those on row and column: integer division rounds
  // toward zero, so a point just inside the left or top margin would otherwise fall in column or
  // row 0.
  if (x < kMargin || y < kMargin || row >= kVisibleRows || column >= kColumns) return Glyph{};
  return GlyphAt((m_firstRow + row) * kColumns + column);
}

void CGlyphPickerCtrl::SetClientSize(int width, int height) {
  m_gridWidth = width - 2 * kMargin;
  m_gridHeight = height - 2 * kMargin;
}

void CGlyphPickerCtrl::SetFirstRow(int row) {
  if (row == m_firstRow) return;
  m_firstRow = row;
  if (GetSafeHwnd()) Invalidate(FALSE);
}

// For a client width of 408 the grid is 400 wide and a cell 50: column 0 spans 4 to 50 and column
// 1 spans 54 to 100, which leaves a gap of kMargin between neighbours.
CRect CGlyphPickerCtrl::CellRect(int column, int row) const {
  const double cellWidth = static_cast<double>(m_gridWidth) / kColumns;
  const double cellHeight = static_cast<double>(m_gridHeight) / kVisibleRows;
  const int left = static_cast<int>(column * cellWidth) + kMargin, top = static_cast<int>(row * cellHeight) + kMargin;
  return CRect(left, top, left + static_cast<int>(cellWidth) - kMargin, top + static_cast<int>(cellHeight) - kMargin);
}

namespace {

// A bevel of two lines on each edge: raised is white and grey at the top
// and left, black and dark grey at the bottom and right; sunken swaps them.
void DrawGlyphBevel(CDC* dc, const CRect& r, bool sunken) {
  CPen black(PS_SOLID, 1, RGB(0, 0, 0)), dark(PS_SOLID, 1, RGB(88, 88, 88)), white(PS_SOLID, 1, RGB(255, 255, 255)),
      grey(PS_SOLID, 1, RGB(165, 165, 165));
  CPen* lightOuter = sunken ? &black : &white;
  CPen* lightInner = sunken ? &dark : &grey;
  CPen* shadeOuter = sunken ? &white : &black;
  CPen* shadeInner = sunken ? &grey : &dark;
  CPen* old = dc->SelectObject(lightOuter);
  dc->MoveTo(r.left, r.bottom), dc->LineTo(r.left, r.top), dc->LineTo(r.right, r.top);
  dc->SelectObject(lightInner);
  dc->MoveTo(r.left + 1, r.bottom - 1), dc->LineTo(r.left + 1, r.top + 1), dc->LineTo(r.right - 1, r.top + 1);
  dc->SelectObject(shadeOuter);
  dc->MoveTo(r.left, r.bottom), dc->LineTo(r.right, r.bottom), dc->LineTo(r.right, r.top);
  dc->SelectObject(shadeInner);
  dc->MoveTo(r.left + 1, r.bottom - 1), dc->LineTo(r.right - 1, r.bottom - 1), dc->LineTo(r.right - 1, r.top + 1);
  // The former pen goes back before the local pens are destroyed, since a pen must not be deleted
  // while a device context has it selected.
  dc->SelectObject(old);
}

}  // namespace

void CGlyphPickerCtrl::DrawCell(CDC* dc, int column, int row, Glyph glyph) {
  const CRect cell = CellRect(column, row);
  if (glyph.code && glyph.font < static_cast<int>(m_fonts.size())) {
    CFont* old = dc->SelectObject(m_fonts[glyph.font].get());
    dc->SetTextAlign(TA_LEFT | TA_TOP);
    const char text[2] = {static_cast<char>(glyph.code), 0};
    const SIZE size = dc->GetTextExtent(CString(text));
    // A text extent without height falls back to 13 pixels for the vertical centring.
    const int height = size.cy > 0 ? size.cy : 13;
    dc->SetBkMode(TRANSPARENT);
    dc->TextOut(cell.left + (cell.Width() - size.cx) / 2, cell.top + (cell.Height() - height) / 2, CString(text));
    dc->SelectObject(old);
  }
  // The test of the code keeps empty cells raised: an empty glyph equals m_pressed and m_selected
  // whenever those are empty too.
  DrawGlyphBevel(dc, cell, glyph.code && (glyph == m_pressed || glyph == m_selected));
}

void CGlyphPickerCtrl::Draw(CDC* dc, int width, int height) {
  SetClientSize(width, height);
  dc->FillSolidRect(0, 0, width, height, RGB(188, 188, 188));
  if (m_gridWidth > 0 && m_gridHeight > 0) {
    // Numbers run along the rows, so with m_firstRow at 3 the top left cell shows number 24, code
    // 57 of font 0.
    int number = m_firstRow * kColumns;
    for (int row = 0; row < kVisibleRows; ++row)
      for (int column = 0; column < kColumns; ++column) DrawCell(dc, column, row, GlyphAt(number++));
  }
  // The bevel draws on the right and bottom coordinates themselves, hence one less than the width
  // and height.
  DrawGlyphBevel(dc, CRect(0, 0, width - 1, height - 1), false);
}

void CGlyphPickerCtrl::SizeFromWindow() {
  CRect client;
  GetClientRect(&client);
  SetClientSize(client.Width(), client.Height());
}

void CGlyphPickerCtrl::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  // The back buffer keeps the size of the first paint.
  if (!m_backBuffer) {
    m_backBuffer = std::make_unique<CBitmap>();
    m_backBuffer->CreateCompatibleBitmap(&dc, client.Width(), client.Height());
    m_bufferWidth = client.Width(), m_bufferHeight = client.Height();
  }
  CDC memory;
  memory.CreateCompatibleDC(&dc);
  CBitmap* old = memory.SelectObject(m_backBuffer.get());
  Draw(&memory, m_bufferWidth, m_bufferHeight);
  dc.BitBlt(0, 0, m_bufferWidth, m_bufferHeight, &memory, 0, 0, SRCCOPY);
  // The bitmap outlives this memory context, so it is taken out before the context goes.
  memory.SelectObject(old);
}

// The grid is measured from the window first, because GlyphAtPoint divides by the grid size and
// finds nothing while that is zero.
void CGlyphPickerCtrl::OnLButtonDown(UINT, CPoint point) {
  SizeFromWindow();
  OnButtonDown(point.x, point.y);
  Invalidate(FALSE);
  SetCapture();
}

void CGlyphPickerCtrl::OnMouseMove(UINT, CPoint point) {
  if (!m_capture) return;
  OnMouseMove(point.x, point.y);
  // The overload with coordinates clears m_capture when the pointer has left the pressed glyph;
  // the window's mouse capture is then given up and the cell redrawn raised.
  if (!m_capture) {
    ReleaseCapture();
    Invalidate(FALSE);
  }
}

// The window's capture is released before OnButtonUp, so the m_onChoose callback runs without it.
// m_capture must still be true at that point, or OnButtonUp would return at once.
void CGlyphPickerCtrl::OnLButtonUp(UINT, CPoint) {
  if (!m_capture) return;
  ReleaseCapture();
  OnButtonUp();
  Invalidate(FALSE);
}

void CGlyphPickerCtrl::OnButtonDown(int x, int y) {
  m_pressed = GlyphAtPoint(x, y);
  m_capture = true;
}

void CGlyphPickerCtrl::OnMouseMove(int x, int y) {
  if (!m_capture) return;
  // Leaving the glyph ends the press for good; moving back does not revive it.
  if (!(GlyphAtPoint(x, y) == m_pressed)) {
    m_capture = false;
    m_pressed = Glyph{};
  }
}

void CGlyphPickerCtrl::OnButtonUp() {
  if (!m_capture) return;
  m_capture = false;
  // A press on no glyph leaves the earlier selection as it was, and m_onChoose is still called.
  if (m_pressed.code) m_selected = m_pressed;
  m_pressed = Glyph{};
  if (m_onChoose) m_onChoose(m_pDoc);
}

CString CGlyphPickerCtrl::GetSelectedText() const {
  if (!m_selected.code) return CString();
  const char text[2] = {static_cast<char>(m_selected.code), 0};
  return CString(text);
}

// The pointer leads into m_records, so it holds until the next Load clears them.
const LOGFONTA* CGlyphPickerCtrl::GetSelectedFont() const {
  if (!m_selected.code || m_selected.font >= FontCount()) return nullptr;
  return &m_records[m_selected.font];
}
