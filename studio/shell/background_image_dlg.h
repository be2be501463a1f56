// The Editor Window Background Image dialog: whether a 3-D view shows a
// picture or movie behind the scene, which file, how it is fitted, and for a
// movie its position and how it follows the animation time line. Changes
// show at once.
#pragma once

#include <functional>

#include "platform/mfc/cstring.h"
#include "platform/ui/cdialog.h"
#include "platform/ui/gdi.h"

class CMovieTextureRenderer;
class CViewDepBackground;
class CVrmlView;

class CBackgroundImageDlg : public CDialog {
 public:
  CBackgroundImageDlg(CVrmlView* pView, CViewDepBackground* pRecord, CWnd* pParent = nullptr)
      : CDialog(473, pParent), m_pView(pView), m_pRecord(pRecord) {}
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  // As Apply, then closes.
  void OnOK() override;
  void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) override;

  // Reads the controls, copies them into the record and updates the view's
  // background layer (with the enabled states for the clicks and the edit).
  void OnApply();
  void OnControlChanged();
  void OnBrowse();

  int m_nSliderPos = 0;
  int m_bEnabled = 0;
  int m_bMovie = 0;
  CString m_strPath;
  int m_bSynchronised = 0;
  int m_nFit = -1;
  int m_nSyncMode = -1;
  CBitmap m_browseBitmap;
  CVrmlView* m_pView;
  CViewDepBackground* m_pRecord;
  CMovieTextureRenderer* m_pMoviePlayer = nullptr;
  BYTE m_bSliderGuard = 0;

  // The view's operations that the dialog uses; tests put their own in.
  // Updates the background layer: the movie player while it shows a movie.
  static std::function<CMovieTextureRenderer*(CVrmlView*)>& UpdateLayer();
  // Seeks the movie player to a fraction of its duration.
  static std::function<void(CMovieTextureRenderer*, double, CVrmlView*)>& SeekMovie();

 private:
  void UpdateEnabledStates();
  void CopyToRecord();
  DECLARE_MESSAGE_MAP()
};
