// The curve plot: a child window that draws polylines of values sampled
// evenly over the time fraction 0 to 1 inside a framed plot area, painted
// through a back buffer so that it does not flicker.
#pragma once

#include <vector>

#include "platform/mfc/coblist.h"
#include "platform/mfc/geometry.h"
#include "platform/ui/cwnd.h"

class CBitmap;
class CDC;

// One curve of the plot: its pen and its values, sampled evenly over the
// time fraction 0 to 1.
class CPlotCurve : public CObject {
 public:
  int m_nPenStyle = 0;  // PS_SOLID
  int m_nPenWidth = 1;
  COLORREF m_crColour = 0;
  std::vector<float> m_values;
};

class CCurvePlot : public CWnd {
 public:
  CCurvePlot() = default;
  ~CCurvePlot() override;

  // truncate(plot width x t + 0.5) + left margin.
  int TimeToX(double t) const;
  // truncate((maximum - v) x plot height / (maximum - minimum) + 0.5) + top
  // margin; the top margin when the range has no height.
  int ValueToY(double v) const;
  CPoint ToPoint(double t, double v) const { return CPoint(TimeToX(t), ValueToY(v)); }

  // Sets the client size and the plot size as a paint does (without one).
  void SetClientSize(int width, int height);
  // Paints the whole picture into the device context: white, the sunken
  // frame, the plot-area rectangle and the curves (none while the value range
  // has no height).
  void DrawPlot(CDC* pDC);

  void OnPaint() override;
  void OnDestroy() override;

  // The curves, drawn in list order (owned).
  CObList m_curves{10};
  void DeleteCurves();
  int m_nTopMargin = 10, m_nBottomMargin = 10, m_nLeftMargin = 10, m_nRightMargin = 10;
  double m_dValueMax = 1.0;
  double m_dValueMin = 0.0;
  int m_nPlotWidth = 0;
  int m_nPlotHeight = 0;
  int m_nClientWidth = 0;
  int m_nClientHeight = 0;
  // The back buffer, made at the first paint at the client size of then.
  CBitmap* m_pBackBuffer = nullptr;
};
