// The time ruler of the key-frame timeline and the sky and ground gradient
// preview of the Background page.
#include "studio/animation/time_ruler.h"

#include <cmath>
#include <cstdlib>

#include "studio/animation/tproc_page.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/sensors_animation.h"
#include "studio/scene/studio_utils.h"
#include "studio/shell/dialog_drawing.h"

namespace {

// The pen and font all rulers share.
CPen& RulerPen() {
  // The function-local static is made on the first call and shared after that, so callers select
  // it into a DC and put the old pen back, but never delete it.
  static CPen pen(PS_SOLID, 0, RGB(0, 0, 0));
  return pen;
}

CFont& RulerFont() {
  static CFont font;
  // m_bMade lets the font be created only once; later calls return the same object.
  if (!font.m_bMade) font.CreateFontSimple(12, FW_NORMAL, FALSE, "ARIAL");
  return font;
}

COLORREF DialogBackground() { return GetSysColor(COLOR_BTNFACE); }

// Paints through a back buffer of the client size onto the window.
template <class Draw>
void PaintBuffered(CWnd* wnd, std::unique_ptr<CBitmap>& buffer, Draw draw) {
  // The paint DC comes before the size test, so even an empty client area is marked as painted.
  // Without that, Windows would keep sending paint messages.
  CPaintDC dc(wnd);
  CRect client;
  wnd->GetClientRect(&client);
  if (client.Width() <= 0 || client.Height() <= 0) return;
  // The bitmap is kept from one paint to the next and made only when the pointer is empty. It has
  // the size of the client area at that moment, which is why CTimeRulerCtrl::OnSize resets it.
  if (!buffer) {
    buffer = std::make_unique<CBitmap>();
    // The bitmap is made compatible with the window DC, not with a memory DC, because a fresh
    // memory DC holds a monochrome bitmap and would yield a buffer without colours.
    buffer->CreateCompatibleBitmap(&dc, client.Width(), client.Height());
  }
  CDC memory;
  memory.CreateCompatibleDC(&dc);
  CBitmap* old = memory.SelectObject(buffer.get());
  draw(&memory, client.Width(), client.Height());
  dc.BitBlt(0, 0, client.Width(), client.Height(), &memory, 0, 0, SRCCOPY);
  // The buffer outlives this memory DC, so it must be deselected first; a bitmap can be selected
  // into only one DC at a time.
  memory.SelectObject(old);
}

}  // namespace

// ================================================================ time ruler

CTimeRulerCtrl::CTimeRulerCtrl() { m_marker.LoadBitmap(307); }

CTimeRulerCtrl::~CTimeRulerCtrl() = default;

void CTimeRulerCtrl::SetLinks(CTProc* animation, CVrmlDoc* document, CTProcDlg* page) {
  m_pAnimation = animation;
  m_pDoc = document;
  m_pPage = page;
}

// Maps a fraction to a pixel between the two margins, rounding to the nearest. At a width of 300
// the plot is 300 - 2 * 17 = 266 wide, so 0.5 gives 17 + 133 = 150. SetClientSize must have run,
// since it sets m_plotWidth.
int CTimeRulerCtrl::FractionToX(double f) const { return m_margin + static_cast<int>(m_plotWidth * f + 0.5); }

int CTimeRulerCtrl::KeyAtX(int x) const {
  // With no animation or no entries the result is 0, the same as for the first key, so callers
  // can't tell the two apart.
  if (!m_pAnimation || m_pAnimation->m_NodeKeys.IsEmpty()) return 0;
  auto* first = static_cast<CNodeKeyData*>(m_pAnimation->m_NodeKeys.GetHead());
  int best = 0, bestDistance = 3333, index = 0;
  for (POSITION pos = first->m_Keys.GetHeadPosition(); pos; ++index) {
    const int distance = std::abs(FractionToX(static_cast<CKeyData*>(first->m_Keys.GetNext(pos))->m_dTime) - x);
    // The strict comparison keeps the earlier key when two are equally near.
    if (distance < bestDistance) {
      bestDistance = distance;
      best = index;
    }
  }
  return best;
}

// The fraction becomes a time through the period: 0.25 of a period of 10 prints as "2.500", which
// is then trimmed to "2.5".
CString CTimeRulerCtrl::KeyLabel(double fraction, double period) {
  CString text;
  text.Format("%5.3f", fraction * period);
  text.TrimLeft();
  TrimNumberText(text);
  return text;
}

void CTimeRulerCtrl::OnPaint() {
  PaintBuffered(this, m_pBackBuffer, [this](CDC* dc, int w, int h) { Paint(dc, w, h); });
}

void CTimeRulerCtrl::OnSize(UINT nType, int cx, int cy) {
  CWnd::OnSize(nType, cx, cy);
  // The next paint then makes a buffer of the new size.
  m_pBackBuffer.reset();
}

void CTimeRulerCtrl::OnLButtonUp(UINT, CPoint point) {
  if (!m_pPage) return;
  CRect client;
  GetClientRect(&client);
  // KeyAtX works from m_plotWidth, so the size is refreshed to make the hit test use the same
  // scale as the window has now.
  SetClientSize(client.Width(), client.Height());
  const int index = KeyAtX(point.x);
  if (index >= 0) m_pPage->SetCurrentKey(index);
}

void CTimeRulerCtrl::Paint(CDC* dc, int width, int height) {
  // This has to come first: DrawKeys and FractionToX read the height and plot width it sets.
  SetClientSize(width, height);
  dc->FillSolidRect(0, 0, width, height, DialogBackground());
  const RECT rect{0, 0, width, height};
  DrawBevel(dc, rect, TRUE);
  DrawKeys(dc);
}

void CTimeRulerCtrl::DrawTicks(CDC* dc, int y0, int y1) {
  // Three tick lengths mark the scale: hundredths reach halfway, twentieths three quarters and
  // tenths the full depth. For y0 = 10 and y1 = 20, mid is 15 and quarter is 17. The passes
  // overlap, and the longest stroke shows at shared positions.
  const int mid = (y0 + y1) / 2, quarter = (y1 + mid) / 2;
  CPen* old = dc->SelectObject(&RulerPen());
  dc->MoveTo(FractionToX(0), y0);
  dc->LineTo(FractionToX(1), y0);
  for (int i = 0; i <= 10; ++i) {
    dc->MoveTo(FractionToX(i * 0.1), y0);
    dc->LineTo(FractionToX(i * 0.1), y1);
  }
  for (int i = 0; i <= 100; ++i) {
    dc->MoveTo(FractionToX(i * 0.01), y0);
    dc->LineTo(FractionToX(i * 0.01), mid);
  }
  for (int i = 0; i <= 20; ++i) {
    dc->MoveTo(FractionToX(i * 0.05), y0);
    dc->LineTo(FractionToX(i * 0.05), quarter);
  }
  dc->SelectObject(old);
}

void CTimeRulerCtrl::DrawKeys(CDC* dc) {
  BITMAP bm{};
  if (!m_pAnimation || !m_pPage || !m_marker.GetSafeHandle() || !m_marker.GetBitmap(&bm)) return;
  // The marker bitmap holds two frames side by side, the left for ordinary keys and the right for
  // the current one.
  m_frameWidth = bm.bmWidth / 2;
  m_markerHeight = bm.bmHeight;
  if (m_frameWidth <= 0 || m_markerHeight <= 0) return;
  // The ticks are drawn before the test for entries, so an animation without keys still shows its
  // scale.
  DrawTicks(dc, m_height - m_markerHeight - 3, m_height - 1);
  if (m_pAnimation->m_NodeKeys.IsEmpty()) return;
  auto* first = static_cast<CNodeKeyData*>(m_pAnimation->m_NodeKeys.GetHead());
  dc->SetTextColor(RGB(0, 0, 0));
  dc->SetBkMode(TRANSPARENT);
  CFont* oldFont = dc->SelectObject(&RulerFont());
  const double period = m_pAnimation->m_dDuration;
  const int current = m_pPage->m_keyIndex;
  // The current key's label keeps its room.
  int spanLeft = 0, spanRight = -100;
  if (current >= 0 && current < first->m_Keys.GetCount()) {
    const double f = static_cast<CKeyData*>(first->m_Keys.GetAt(first->m_Keys.FindIndex(current)))->m_dTime;
    const int x = FractionToX(f);
    const int w = dc->GetTextExtent(KeyLabel(f, period)).cx;
    // Two spare pixels are kept on each side. A label 20 wide at x = 150 reserves 138 to 162.
    spanLeft = x - w / 2 - 2;
    spanRight = x + w / 2 + 2;
  }
  CDC markerDC;
  markerDC.CreateCompatibleDC(dc);
  CBitmap* oldMarker = markerDC.SelectObject(&m_marker);
  // Labels are placed from left to right in list order, and one is dropped when it would touch the
  // last one drawn. After a label that spans 90 to 110, lastEnd is 111, so the next must start at
  // 112 or later. The marker itself is drawn for every key.
  int lastEnd = -100, index = 0;
  for (POSITION pos = first->m_Keys.GetHeadPosition(); pos; ++index) {
    const double f = static_cast<CKeyData*>(first->m_Keys.GetNext(pos))->m_dTime;
    const int x = FractionToX(f);
    dc->BitBlt(x - m_frameWidth / 2 - 1, m_height - m_markerHeight - 5, m_frameWidth, m_markerHeight, &markerDC,
               index == current ? m_frameWidth : 0, 0, SRCCOPY);
    const CString label = KeyLabel(f, period);
    const int w = dc->GetTextExtent(label).cx;
    const int left = x - w / 2, right = x + w / 2;
    // Other labels give way to the current key's reserved span. With the keys in ascending order,
    // the last label drawn before it ends left of that span, so the current label also passes the
    // lastEnd test.
    const bool overlapsCurrent = index != current && left <= spanRight && right >= spanLeft;
    if (left > lastEnd && !overlapsCurrent) {
      RECT box{left - 1, 3, right + 2, m_height};
      dc->DrawText(label, &box, DT_CENTER | DT_TOP | DT_SINGLELINE);
      lastEnd = right + 1;
    }
  }
  markerDC.SelectObject(oldMarker);
  dc->SelectObject(oldFont);
}

// ================================================================ gradient

CBackGradientCtrl::CBackGradientCtrl() { m_marker.LoadBitmap(303); }

CBackGradientCtrl::~CBackGradientCtrl() = default;

void CBackGradientCtrl::SetLinks(CBackG* background, CVrmlDoc* document, CBackGradientPage* page) {
  m_pBackground = background;
  m_pDoc = document;
  m_pPage = page;
}

void CBackGradientCtrl::OnPaint() {
  PaintBuffered(this, m_pBackBuffer, [this](CDC* dc, int w, int h) { Paint(dc, w, h); });
}

void CBackGradientCtrl::Paint(CDC* dc, int width, int height) {
  SetClientSize(width, height);
  dc->FillSolidRect(0, 0, width, height, DialogBackground());
  DrawGradient(dc);
}

namespace {

struct ColourKey {
  COLORREF colour;
  double degrees;
};

// A COLORREF keeps red in the lowest byte, then green, then blue, so shifts of 0, 8 and 16 pick
// the three channels.
int Channel(COLORREF c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }

ColourKey KeyOf(CObject* object) {
  auto* data = static_cast<CBackGData*>(object);
  // The factor is 180 / pi: the stored angle is in radians, while the drawing and hit testing work
  // in degrees.
  return {data->m_nColor, data->m_dAngle * 57.29577951308};
}

}  // namespace

void CBackGradientCtrl::DrawGradient(CDC* dc) {
  const int W = m_width, H = m_height;
  // Eight pixels are left free above and below the plot; the rows are shifted by 8 when drawn.
  const int plotHeight = H - 16;
  if (plotHeight <= 0) return;
  const int third = (W - 30) / 3;
  // The sunken two-pixel frame.
  auto line = [dc](int x0, int y0, int x1, int y1, COLORREF c) {
    CPen pen(PS_SOLID, 1, c);
    CPen* old = dc->SelectObject(&pen);
    dc->MoveTo(x0, y0);
    dc->LineTo(x1, y1);
    // The old pen goes back before the local pen is destroyed, since a pen must not be deleted
    // while it is selected.
    dc->SelectObject(old);
  };
  line(0, H - 1, 0, 0, RGB(0x7A, 0x7A, 0x7A));
  line(0, 0, W, 0, RGB(0x7A, 0x7A, 0x7A));
  line(1, H - 2, 1, 1, RGB(0, 0, 0));
  line(1, 1, W - 1, 1, RGB(0, 0, 0));
  line(0, H - 1, W - 1, H - 1, RGB(255, 255, 255));
  line(W - 1, H - 1, W - 1, 0, RGB(255, 255, 255));
  line(1, H - 2, W - 2, H - 2, RGB(0xC8, 0xC8, 0xC8));
  line(W - 2, H - 2, W - 2, 1, RGB(0xC8, 0xC8, 0xC8));
  if (m_pBackground) {
    for (int pass = 0; pass < 2; ++pass) {
      CObList& list = pass == 0 ? m_pBackground->m_SkyColors : m_pBackground->m_GroundColors;
      if (list.IsEmpty()) continue;
      // The sky fills the left two thirds and the ground the right two thirds, so they share the
      // middle one. For W = 330, third is 100: sky 15 to 215, ground 115 to 315. The ground is
      // painted second and covers the sky there, but only as far as its last angle.
      const int x0 = pass == 0 ? 15 : 15 + third;
      const int x1 = pass == 0 ? 15 + 2 * third : 15 + W - 30;
      POSITION pos = list.GetHeadPosition();
      // previous and next bracket the current row. A list with a single key uses it for both,
      // which gives one flat colour.
      ColourKey previous = KeyOf(list.GetNext(pos));
      bool hasNext = pos != nullptr;
      ColourKey next = hasNext ? KeyOf(list.GetNext(pos)) : previous;
      for (int r = 0; r < plotHeight; ++r) {
        // The rows spread 0 to 180 degrees over the plot height; with 90 rows each step is 2
        // degrees.
        const double a = r * (180.0 / plotHeight);
        if (hasNext && a > next.degrees) {
          if (pos) {
            previous = next;
            next = KeyOf(list.GetNext(pos));
          } else if (pass == 1) {
            break;  // the ground ends at its last angle
          } else {
            // Beyond the last sky key both ends become that key, so its colour fills the rest down
            // to 180 degrees.
            previous = next;
          }
        } else if (!hasNext && pass == 1 && a > previous.degrees) {
          break;
        }
        double t;
        // Equal angles would divide by zero below. This is also the normal state after the last
        // sky key, where both colours are the same and t has no effect.
        if (std::fabs(next.degrees - previous.degrees) < 1e-7) {
          t = 0.5;
        } else {
          t = (a - previous.degrees) / (next.degrees - previous.degrees);
          // t is negative in rows before the first key, and the clamp holds that key's colour
          // there. It can exceed 1 when a row has passed more than one key, since each row
          // advances by one at most.
          if (t < 0) t = 0;
          if (t > 1) t = 1;
        }
        int rgb[3];
        for (int c = 0; c < 3; ++c) {
          const int p = Channel(previous.colour, 8 * c), n = Channel(next.colour, 8 * c);
          rgb[c] = static_cast<int>(p + (n - p) * t + 0.5);
        }
        // Angles of the ground count from the bottom, so its row 0 is the lowest line of the plot.
        const int y = (pass == 0 ? r : plotHeight - 1 - r) + 8;
        line(x0, y, x1, y, RGB(rgb[0], rgb[1], rgb[2]));
      }
    }
  }
  DrawMarkers(dc);
}

void CBackGradientCtrl::DrawMarkers(CDC* dc) {
  BITMAP bm{};
  if (!m_pBackground || !m_marker.GetSafeHandle() || !m_marker.GetBitmap(&bm)) return;
  // The marker bitmap is a grid of two by two frames: sky left and ground right, selected on top
  // and unselected below.
  const int frameW = bm.bmWidth / 2, frameH = bm.bmHeight / 2;
  const int plotHeight = m_height - 16;
  CDC markerDC;
  markerDC.CreateCompatibleDC(dc);
  CBitmap* old = markerDC.SelectObject(&m_marker);
  for (int pass = 0; pass < 2; ++pass) {
    CObList& list = pass == 0 ? m_pBackground->m_SkyColors : m_pBackground->m_GroundColors;
    int index = 0;
    for (POSITION pos = list.GetHeadPosition(); pos; ++index) {
      const ColourKey key = KeyOf(list.GetNext(pos));
      // The factor is 1 / 180. In a plot 180 high, a key at 90 degrees gets y = 90 for the sky and
      // 180 - 90 - 1 = 89 for the ground, before the frame is centred on it.
      int y = static_cast<int>(plotHeight * key.degrees * 0.005555555555555556);
      if (pass == 1) y = plotHeight - y - 1;
      y -= frameH / 2;
      const bool selected = m_pPage && m_pPage->SelectedList() == pass && m_pPage->SelectedKey() == index;
      const int x = pass == 0 ? 0 : m_width - 4 - frameW;
      dc->BitBlt(x + 2, y + 8, frameW, frameH, &markerDC, pass == 0 ? 0 : frameW, selected ? 0 : frameH, SRCCOPY);
    }
  }
  markerDC.SelectObject(old);
}

void CBackGradientCtrl::RefreshMarkers() {
  if (!GetSafeHwnd()) return;
  // The markers go straight to the window, past the back buffer. This works because a marker's
  // place doesn't depend on the selection, so each opaque frame covers its former state. The sizes
  // are those of the last paint or click.
  CClientDC dc(this);
  DrawMarkers(&dc);
}

int CBackGradientCtrl::KeyAt(int x, int y, int& ground) const {
  // The half of the control that was clicked decides the list, even though the two gradients
  // overlap in the middle.
  ground = x <= m_width / 2 ? 0 : 1;
  if (!m_pBackground) return -1;
  const int yy = ground ? m_height - y : y;
  const int plotHeight = m_height - 16;
  CObList& list = ground ? m_pBackground->m_GroundColors : m_pBackground->m_SkyColors;
  int best = -1, bestDistance = 10000, index = 0;
  for (POSITION pos = list.GetHeadPosition(); pos; ++index) {
    const ColourKey key = KeyOf(list.GetNext(pos));
    const int distance = std::abs(8 + static_cast<int>(key.degrees * plotHeight / 180) - yy);
    // The first key is accepted at any distance, so -1 comes back only when the list is empty or
    // there is no background. In a control 196 high, a sky key at 90 degrees lies at 8 + 90 = 98.
    if (best < 0 || distance < bestDistance) {
      best = index;
      bestDistance = distance;
    }
  }
  return best;
}

void CBackGradientCtrl::OnLButtonUp(UINT, CPoint point) {
  CRect client;
  GetClientRect(&client);
  SetClientSize(client.Width(), client.Height());
  int ground = 0;
  const int index = KeyAt(point.x, point.y, ground);
  if (m_pPage && index >= 0) m_pPage->SelectKey(ground, index);
}

void CBackGradientCtrl::OnLButtonDblClk(UINT, CPoint) {
  // No hit test is needed: Windows sends the button-up of the first click before the double click,
  // so the key under the pointer is already selected.
  if (m_pPage) m_pPage->PickKeyColor();
}
