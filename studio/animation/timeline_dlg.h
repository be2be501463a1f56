// The key-frame timeline: the modeless window that the animation page opens
// with its Edit Animation Mode. It shows the keys on a time ruler, scrubs
// through the animation or drags the current key's fraction, inserts,
// deletes, copies and pastes keys, and edits one channel's spline options
// (Spline, Closed, Normalize, tangency with the user tangent, ease in and
// out).
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/cdialog.h"
#include "platform/ui/gdi.h"

class CKeyData;
class CNodeKeyData;
class CTimeRulerCtrl;
class CTProc;
class CTProcDlg;
class CVrmlView;
class CVrmlDoc;

class CTimelineDlg : public CDialog {
 public:
  CTimelineDlg(CTProcDlg* page, CTProc* animation, CVrmlDoc* document, CNodeKeyData* entry, CKeyData* key,
               int channel);
  ~CTimelineDlg() override;
  // Makes the window, a modeless child of the main frame.
  BOOL Create();
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnCommand(UINT nID, UINT nCode) override;
  void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) override;
  void OnSize(UINT nType, int cx, int cy) override;
  void OnClose() override;
  void OnDestroy() override;
  void PostNcDestroy() override;

  // ---- what the page and the sheet call ----
  // Stores the entry and key, then reloads the controls (save: saves them).
  void SetKey(CNodeKeyData* entry, CKeyData* key, bool save);
  void SetTimelineChannel(int channel, bool force);
  void Refresh();
  void EnableControl(int id, bool enable);
  void UpdateControls();
  void RepaintRuler();
  // Leaves the page, entry and key (the page is closing the window).
  void Detach();
  bool IsScrubbing() const { return m_scrubbing != 0; }
  int GetChannel() const { return m_channel; }
  CTProcDlg* GetPage() const { return m_pPage; }
  CTimeRulerCtrl* GetRuler() const { return m_pRuler.get(); }
  // The scrub slider moved to position pos (0..10000): dragged (track) or
  // released.
  void OnScrub(int pos, bool released);
  void OnEaseSlider(int id, int pos);
  void SetScrubSlider(double f);
  void SyncMovieTextures(double f);
  void OnClosedClicked();

  int m_editKeyFractions = 0;
  int m_spline = 0;
  int m_closed = 0;
  int m_normalize = 0;
  int m_tangency = 0;
  double m_userTangent[3] = {0, 0, 0};
  double m_easeIn = 0;
  double m_easeOut = 0;

 private:
  void Load();
  void Save();
  void ArrangeControls();

  CTProcDlg* m_pPage;
  CTProc* m_pAnimation;
  CVrmlDoc* m_pDoc;
  CNodeKeyData* m_pEntry;
  CKeyData* m_pKey;
  int m_channel = 0;
  int m_scrubbing = 0;
  int m_savedModified = 0;
  int m_suppressExchange = 0;
  int m_noSliderUpdate = 0;
  int m_updatingFraction = 0;
  std::unique_ptr<CTimeRulerCtrl> m_pRuler;
  CBitmap m_images[4];
  CBitmap* m_channelImages[3] = {nullptr, nullptr, nullptr};
  struct Anchor {
    int id, mode;
    CRect rect;
  };
  Anchor m_layout[30] = {};
  CRect m_initialClient;
  CRect m_sliderRect;
  // The document's 3-D views that showed a movie background when the
  // timeline first synchronised movies.
  bool m_moviesCollected = false;
  std::vector<CVrmlView*> m_movieViews;
};
