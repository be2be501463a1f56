// The cookie-cutter page's glyph picker: a grid of 8 columns and 5 visible
// rows over the glyphs 33 to 254 of the fonts that the installation's font
// records name ("stf/tmp1.fnt", "stf/tmp2.fnt" ...), scrolled by rows; a
// glyph is chosen by pressing and releasing the button on it.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/mfc/cstring.h"
#include "platform/mfc/wintypes.h"
#include "platform/ui/cwnd.h"
#include "platform/ui/gdi.h"

class CVrmlDoc;

class CGlyphPickerCtrl : public CWnd {
 public:
  struct Glyph {
    int font = 0;
    int code = 0;  // 0: none
    bool operator==(const Glyph& other) const { return font == other.font && code == other.code; }
  };
  static constexpr int kMaxFonts = 20;
  static constexpr int kColumns = 8;
  static constexpr int kVisibleRows = 5;
  static constexpr int kMargin = 4;

  // Reads the font records from the folder's "stf/tmp%d.fnt" files (from 1,
  // up to the first that does not open); a record that makes no font is
  // skipped. Gives the visible rows and the rows.
  void Load(CVrmlDoc* document, const CString& installFolder, int& visibleRows, int& rows);
  // The glyph of a number counted from (0, 33): codes 33 to 254 of each
  // font in turn, round to font 0 after the last.
  Glyph GlyphAt(int number) const;
  // The glyph under a point of the client area.
  Glyph GlyphAtPoint(int x, int y) const;
  void SetClientSize(int width, int height);
  // A new first row is kept and shown.
  void SetFirstRow(int row);
  // The cell of a column and row of the visible grid, inside the margins.
  CRect CellRect(int column, int row) const;
  // The grid into a device context of the client size: the grey ground,
  // every visible glyph in its raised cell (sunken when pressed or
  // selected), the raised frame round the whole.
  void Draw(CDC* dc, int width, int height);

  // The mouse: a press marks the glyph under it; moving onto another glyph
  // cancels; the release selects the pressed glyph and refreshes the preview.
  void OnButtonDown(int x, int y);
  void OnMouseMove(int x, int y);
  void OnButtonUp();
  // The window: drawn through a back buffer; the left button picks.
  void OnPaint() override;
  void OnLButtonDown(UINT nFlags, CPoint point) override;
  void OnMouseMove(UINT nFlags, CPoint point) override;
  void OnLButtonUp(UINT nFlags, CPoint point) override;

  // The selected glyph as a one-character text (empty without one) and its
  // font record (null without one).
  CString GetSelectedText() const;
  const LOGFONTA* GetSelectedFont() const;

  int FontCount() const { return static_cast<int>(m_records.size()); }
  int GlyphCount() const { return FontCount() * 223; }
  int Rows() const { return GlyphCount() / kColumns + 1; }
  int FirstRow() const { return m_firstRow; }
  Glyph Pressed() const { return m_pressed; }
  Glyph Selected() const { return m_selected; }
  bool HasCapture() const { return m_capture; }
  // Called after a glyph has been chosen (the wizard's preview).
  std::function<void(CVrmlDoc*)> m_onChoose;

 private:
  CVrmlDoc* m_pDoc = nullptr;
  void DrawCell(CDC* dc, int column, int row, Glyph glyph);
  void SizeFromWindow();
  std::vector<LOGFONTA> m_records;
  // The display fonts, 25 pixels high, one per record.
  std::vector<std::unique_ptr<CFont>> m_fonts;
  std::unique_ptr<CBitmap> m_backBuffer;
  int m_bufferWidth = 0, m_bufferHeight = 0;
  int m_firstRow = 0;
  int m_gridWidth = 0, m_gridHeight = 0;
  Glyph m_pressed, m_selected;
  bool m_capture = false;
};
