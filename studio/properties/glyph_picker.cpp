#include "studio/properties/glyph_picker.h"

#include <cstdio>
#include <cstring>

#include "platform/gdi/gdi_fonts.h"

void CGlyphPickerCtrl::Load(CVrmlDoc* document, const CString& installFolder, int& visibleRows, int& rows) {
  m_pDoc = document;
  m_records.clear();
  m_pressed = m_selected = Glyph{};
  for (int n = 1; static_cast<int>(m_records.size()) < kMaxFonts; ++n) {
    CString path;
    path.Format("%sstf/tmp%d.fnt", installFolder.GetString(), n);
    FILE* file = std::fopen(path.GetString(), "rb");
    if (!file) break;
    LOGFONTA record{};
    const size_t read = std::fread(&record, 1, sizeof record, file);
    std::fclose(file);
    if (read != sizeof record) continue;
    record.lfFaceName[LF_FACESIZE - 1] = 0;
    // The display font is 25 pixels high; the record keeps its own height.
    LOGFONTA display = record;
    display.lfHeight = -25;
    HFONT font = CreateFontIndirectA(&display);
    if (!font) continue;
    DeleteObject(font);
    m_records.push_back(record);
  }
  m_firstRow = 0;
  visibleRows = kVisibleRows;
  rows = Rows();
}

CGlyphPickerCtrl::Glyph CGlyphPickerCtrl::GlyphAt(int number) const {
  const int fonts = FontCount();
  if (fonts == 0 || number < 0) return Glyph{};
  return Glyph{(number / 222) % fonts, 33 + number % 222};
}

CGlyphPickerCtrl::Glyph CGlyphPickerCtrl::GlyphAtPoint(int x, int y) const {
  if (m_gridWidth <= 0 || m_gridHeight <= 0) return Glyph{};
  const int row = (y - kMargin) * kVisibleRows / m_gridHeight, column = (x - kMargin) * kColumns / m_gridWidth;
  if (x < kMargin || y < kMargin || row >= kVisibleRows || column >= kColumns) return Glyph{};
  return GlyphAt((m_firstRow + row) * kColumns + column);
}

void CGlyphPickerCtrl::SetClientSize(int width, int height) {
  m_gridWidth = width - 2 * kMargin;
  m_gridHeight = height - 2 * kMargin;
}

void CGlyphPickerCtrl::SetFirstRow(int row) {
  if (row != m_firstRow) m_firstRow = row;
}

void CGlyphPickerCtrl::OnButtonDown(int x, int y) {
  m_pressed = GlyphAtPoint(x, y);
  m_capture = true;
}

void CGlyphPickerCtrl::OnMouseMove(int x, int y) {
  if (!m_capture) return;
  if (!(GlyphAtPoint(x, y) == m_pressed)) {
    m_capture = false;
    m_pressed = Glyph{};
  }
}

void CGlyphPickerCtrl::OnButtonUp() {
  if (!m_capture) return;
  m_capture = false;
  if (m_pressed.code) m_selected = m_pressed;
  m_pressed = Glyph{};
  if (m_onChoose) m_onChoose(m_pDoc);
}

CString CGlyphPickerCtrl::GetSelectedText() const {
  if (!m_selected.code) return CString();
  const char text[2] = {static_cast<char>(m_selected.code), 0};
  return CString(text);
}

const LOGFONTA* CGlyphPickerCtrl::GetSelectedFont() const {
  if (!m_selected.code || m_selected.font >= FontCount()) return nullptr;
  return &m_records[m_selected.font];
}
