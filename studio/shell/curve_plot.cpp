#include "studio/shell/curve_plot.h"

#include "platform/ui/gdi.h"
#include "studio/shell/dialog_drawing.h"

CCurvePlot::~CCurvePlot() {
  DeleteCurves();
  delete m_pBackBuffer;
}

void CCurvePlot::DeleteCurves() {
  while (!m_curves.IsEmpty()) delete m_curves.RemoveHead();
}

namespace {

// A pixel offset within a plot extent: the position is held inside the
// extent before it becomes an int, so that NaN (held at 0), infinities and
// huge values give a point on the plot's edge instead of an undefined
// conversion.
int HeldOffset(double position, int extent) {
  const double limit = extent > 0 ? extent : 0;
  if (!(position >= 0)) return 0;
  if (position > limit) position = limit;
  return static_cast<int>(position);
}

}  // namespace

int CCurvePlot::TimeToX(double t) const {
  return HeldOffset(m_nPlotWidth * t + 0.5, m_nPlotWidth) + m_nLeftMargin;
}

int CCurvePlot::ValueToY(double v) const {
  const double range = m_dValueMax - m_dValueMin;
  // A range without height has no vertical mapping: everything lies on the
  // top edge (and no curve is drawn).
  if (range == 0.0) return m_nTopMargin;
  return HeldOffset((m_dValueMax - v) * m_nPlotHeight / range + 0.5, m_nPlotHeight) + m_nTopMargin;
}

void CCurvePlot::SetClientSize(int width, int height) {
  m_nClientWidth = width;
  m_nClientHeight = height;
  m_nPlotWidth = width - m_nRightMargin - m_nLeftMargin;
  m_nPlotHeight = height - m_nBottomMargin - m_nTopMargin;
}

void CCurvePlot::DrawPlot(CDC* pDC) {
  RECT client{0, 0, m_nClientWidth, m_nClientHeight};
  CBrush white(RGB(255, 255, 255));
  pDC->FillRect(&client, &white);
  DrawBevel(pDC, client, TRUE);
  CPen framePen(PS_SOLID, 1, RGB(0, 0, 0));
  CPen* previous = pDC->SelectObject(&framePen);
  CBrush* previousBrush = pDC->SelectObject(&white);
  pDC->Rectangle(m_nLeftMargin, m_nTopMargin, m_nLeftMargin + m_nPlotWidth, m_nTopMargin + m_nPlotHeight);
  pDC->SelectObject(previousBrush);
  if (m_dValueMax != m_dValueMin) {
    for (POSITION pos = m_curves.GetHeadPosition(); pos;) {
      auto* curve = static_cast<CPlotCurve*>(m_curves.GetNext(pos));
      const size_t n = curve->m_values.size();
      if (n == 0) continue;
      CPen pen(curve->m_nPenStyle, curve->m_nPenWidth, curve->m_crColour);
      pDC->SelectObject(&pen);
      for (size_t i = 0; i < n; ++i) {
        const double t = n > 1 ? static_cast<double>(i) / static_cast<double>(n - 1) : 0.0;
        CPoint p = ToPoint(t, curve->m_values[i]);
        if (i == 0)
          pDC->MoveTo(p.x, p.y);
        else
          pDC->LineTo(p.x, p.y);
      }
      pDC->SelectObject(&framePen);
    }
  }
  pDC->SelectObject(previous);
}

void CCurvePlot::OnPaint() {
  CPaintDC dc(this);
  RECT client;
  GetClientRect(&client);
  SetClientSize(client.right - client.left, client.bottom - client.top);
  if (!m_pBackBuffer) {
    m_pBackBuffer = new CBitmap;
    if (!m_pBackBuffer->CreateCompatibleBitmap(&dc, m_nClientWidth, m_nClientHeight)) {
      delete m_pBackBuffer;
      m_pBackBuffer = nullptr;
      return;
    }
  }
  CDC memory;
  if (!memory.CreateCompatibleDC(&dc)) return;
  CBitmap* previous = memory.SelectObject(m_pBackBuffer);
  DrawPlot(&memory);
  dc.BitBlt(0, 0, m_nClientWidth, m_nClientHeight, &memory, 0, 0, SRCCOPY);
  memory.SelectObject(previous);
}

void CCurvePlot::OnDestroy() {
  delete m_pBackBuffer;
  m_pBackBuffer = nullptr;
  CWnd::OnDestroy();
}
