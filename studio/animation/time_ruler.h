// The owner-drawn controls of the animation pages: the timeline's time ruler
// (the keys along the fraction scale 0..1, each labelled with its time) and
// the Background page's sky and ground gradient preview. Both paint through
// a back buffer of the client size and draw nothing on erase.
#pragma once

#include <memory>

#include "platform/mfc/cstring.h"
#include "platform/ui/cwnd.h"
#include "platform/ui/gdi.h"

class CBackG;
class CNode__;
class CTProc;
class CTProcDlg;
class CVrmlDoc;

// The Background page's side of the gradient control: its selection and
// what a click or double click asks of it.
class CBackGradientPage {
 public:
  virtual ~CBackGradientPage() = default;
  // 0 sky, 1 ground, and the index of the selected key.
  virtual int SelectedList() const = 0;
  virtual int SelectedKey() const = 0;
  virtual void SelectKey(int ground, int index) = 0;
  virtual void PickKeyColor() = 0;
};

class CTimeRulerCtrl : public CWnd {
 public:
  CTimeRulerCtrl();
  ~CTimeRulerCtrl() override;
  void SetLinks(CTProc* animation, CVrmlDoc* document, CTProcDlg* page);

  void OnPaint() override;
  void OnSize(UINT nType, int cx, int cy) override;
  void OnLButtonUp(UINT nFlags, CPoint point) override;
  void OnLButtonDblClk(UINT, CPoint) override {}

  // Draws the whole control into a DC of the given client size.
  void Paint(CDC* dc, int width, int height);
  void DrawTicks(CDC* dc, int y0, int y1);
  void DrawKeys(CDC* dc);
  int FractionToX(double f) const;
  // The key of the first entry nearest to x (0 when none is within 3333
  // pixels).
  int KeyAtX(int x) const;
  // A key's label: its time in seconds, compacted ("5", "2.5", ".25").
  static CString KeyLabel(double fraction, double period);
  void SetClientSize(int width, int height) {
    m_width = width;
    m_height = height;
    m_plotWidth = width - 2 * m_margin;
  }

 private:
  CTProc* m_pAnimation = nullptr;
  CVrmlDoc* m_pDoc = nullptr;
  CTProcDlg* m_pPage = nullptr;
  CBitmap m_marker;
  int m_frameWidth = 0, m_markerHeight = 0;
  int m_margin = 17;
  int m_width = 0, m_height = 0, m_plotWidth = 0;
  std::unique_ptr<CBitmap> m_pBackBuffer;
};

class CBackGradientCtrl : public CWnd {
 public:
  CBackGradientCtrl();
  ~CBackGradientCtrl() override;
  // The shared link setter: the Background node, its document and the page.
  void SetLinks(CBackG* background, CVrmlDoc* document, CBackGradientPage* page);

  void OnPaint() override;
  void OnLButtonUp(UINT nFlags, CPoint point) override;
  void OnLButtonDblClk(UINT nFlags, CPoint point) override;

  void Paint(CDC* dc, int width, int height);
  void DrawGradient(CDC* dc);
  void DrawMarkers(CDC* dc);
  // Redraws only the markers (the selection changed).
  void RefreshMarkers();
  // The key a click at (x, y) selects: ground flag and index (-1 none).
  int KeyAt(int x, int y, int& ground) const;
  void SetClientSize(int width, int height) {
    m_width = width;
    m_height = height;
  }

 private:
  CBackG* m_pBackground = nullptr;
  CVrmlDoc* m_pDoc = nullptr;
  CBackGradientPage* m_pPage = nullptr;
  CBitmap m_marker;
  int m_width = 0, m_height = 0;
  std::unique_ptr<CBitmap> m_pBackBuffer;
};
