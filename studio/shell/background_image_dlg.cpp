/*
 * Edits one background record in place while the view shows the result. Opening the dialog loads
 * the record into the members, and data exchange moves them to and from the controls. A click or
 * an edit reads the controls back, writes the record, and then has the view update its layer,
 * which yields the movie player or null. The movie position takes its own path: the slider handler
 * seeks the player and writes the record itself.
 */
#include "studio/shell/background_image_dlg.h"

#include "platform/ui/commdlg.h"
#include "platform/ui/controls.h"
#include "platform/ui/ddx.h"
#include "studio/document/vrml_doc.h"
#include "studio/export/dependent_files.h"
#include "studio/scene/movie_texture_renderer.h"
#include "studio/scene/view_dep_background.h"
#include "studio/view/image_file_dlg.h"
#include "studio/view/vrml_view.h"

namespace {
// The ids are listed because they are not consecutive: 1810, for one, is the movie check box.
const int kFitRadios[] = {1807, 1808, 1809, 1811, 1815, 1816};
}  // namespace

BEGIN_MESSAGE_MAP(CBackgroundImageDlg, CDialog)
  ON_BN_CLICKED(1330, OnApply)
  ON_BN_CLICKED(1414, OnControlChanged)
  ON_BN_CLICKED(1807, OnControlChanged)
  ON_BN_CLICKED(1808, OnControlChanged)
  ON_BN_CLICKED(1809, OnControlChanged)
  ON_BN_CLICKED(1811, OnControlChanged)
  ON_BN_CLICKED(1815, OnControlChanged)
  ON_BN_CLICKED(1816, OnControlChanged)
  ON_BN_CLICKED(1810, OnControlChanged)
  ON_BN_CLICKED(1812, OnControlChanged)
  ON_BN_CLICKED(1813, OnControlChanged)
  ON_BN_CLICKED(1814, OnControlChanged)
  ON_EN_KILLFOCUS(1806, OnControlChanged)
  ON_BN_CLICKED(1132, OnBrowse)
END_MESSAGE_MAP()

std::function<CMovieTextureRenderer*(CVrmlView*)>& CBackgroundImageDlg::UpdateLayer() {
  static std::function<CMovieTextureRenderer*(CVrmlView*)> update = [](CVrmlView* view) {
    return view ? view->UpdateBackgroundLayer() : nullptr;
  };
  return update;
}

std::function<void(CMovieTextureRenderer*, double, CVrmlView*)>& CBackgroundImageDlg::SeekMovie() {
  static std::function<void(CMovieTextureRenderer*, double, CVrmlView*)> seek =
      [](CMovieTextureRenderer* movie, double fraction, CVrmlView* view) {
        if (movie) movie->SeekMovieToFraction(fraction, view);
      };
  return seek;
}

BOOL CBackgroundImageDlg::OnInitDialog() {
  // Must come before the base OnInitDialog, whose data exchange calls DoDataExchange, which shows
  // the stored movie position only when there is a player.
  m_pMoviePlayer = UpdateLayer() ? UpdateLayer()(m_pView) : nullptr;
  if (m_pRecord) {
    m_bEnabled = m_pRecord->m_bShow;
    m_bMovie = m_pRecord->m_bMovie;
    m_strPath = m_pRecord->m_strFile;
    m_nFit = m_pRecord->m_nFitMode;
    // Option 2 means not synchronised; other values are the index of the chosen sync radio button.
    m_bSynchronised = m_pRecord->m_nOption != 2;
    m_nSyncMode = m_pRecord->m_nOption;
    m_nSliderPos = static_cast<int>(m_pRecord->m_dMovieTime * 1000);
  }
  if (auto* slider = dynamic_cast<CSliderCtrl*>(GetDlgItem(1431))) slider->SetRange(0, 1000);
  CDialog::OnInitDialog();
  if (m_browseBitmap.LoadBitmap(277))
    if (auto* browse = dynamic_cast<CButton*>(GetDlgItem(1132))) browse->SetBitmap(m_browseBitmap);
  UpdateEnabledStates();
  return TRUE;
}

void CBackgroundImageDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  // On the way to the controls, the slider position is worked out afresh from the record, rounded
  // and held to 0 to 1000: a stored 0.2506 shows as 251. Without a player it shows 0.
  if (!pDX->m_bSaveAndValidate && !m_bSliderGuard) {
    int shown = 0;
    if (m_pMoviePlayer && m_pRecord) {
      shown = static_cast<int>(m_pRecord->m_dMovieTime * 1000 + 0.5);
      shown = shown < 0 ? 0 : shown > 1000 ? 1000 : shown;
    }
    m_nSliderPos = shown;
  }
  DDX_Slider(pDX, 1431, m_nSliderPos);
  DDX_Check(pDX, 1414, m_bEnabled);
  DDX_Check(pDX, 1810, m_bMovie);
  DDX_Text(pDX, 1806, m_strPath);
  DDX_Check(pDX, 1812, m_bSynchronised);
  DDX_Radio(pDX, 1807, m_nFit);
  DDX_Radio(pDX, 1813, m_nSyncMode);
}

void CBackgroundImageDlg::UpdateEnabledStates() {
  const BOOL on = m_bEnabled != 0;
  // Apply too: without a background nothing but OK and Cancel is left to use.
  for (int id : {1806, 1132, 1810, 1330}) if (CWnd* w = GetDlgItem(id)) w->EnableWindow(on);
  for (int id : kFitRadios) if (CWnd* w = GetDlgItem(id)) w->EnableWindow(on);
  const BOOL movie = on && m_bMovie;
  for (int id : {1431, 1812}) if (CWnd* w = GetDlgItem(id)) w->EnableWindow(movie);
  const BOOL sync = movie && m_bSynchronised;
  for (int id : {1813, 1814}) if (CWnd* w = GetDlgItem(id)) w->EnableWindow(sync);
}

void CBackgroundImageDlg::CopyToRecord() {
  if (!m_pRecord) return;
  m_pRecord->m_bShow = m_bEnabled;
  m_pRecord->m_bMovie = m_bMovie;
  m_pRecord->m_strFile = m_strPath;
  m_pRecord->m_nFitMode = m_nFit < 0 ? 0 : m_nFit;
  // An index of -1 means that no radio button is chosen and is stored as 0. The movie time is left
  // out here because OnHScroll stores it.
  m_pRecord->m_nOption = m_bSynchronised ? (m_nSyncMode < 0 ? 0 : m_nSyncMode) : 2;
}

void CBackgroundImageDlg::OnApply() {
  UpdateData(TRUE);
  CopyToRecord();
  // The file or the movie flag may have changed, so the player held from before is replaced;
  // OnHScroll does nothing while it is null.
  m_pMoviePlayer = UpdateLayer() ? UpdateLayer()(m_pView) : nullptr;
  if (m_pView && m_pView->GetSafeHwnd()) m_pView->Invalidate(FALSE);
}

void CBackgroundImageDlg::OnControlChanged() {
  // OnApply goes first, since it reads the controls into the members that decide which controls
  // are enabled.
  OnApply();
  UpdateEnabledStates();
}

void CBackgroundImageDlg::OnOK() {
  OnApply();
  EndDialog(IDOK);
}

void CBackgroundImageDlg::OnHScroll(UINT nSBCode, UINT, CScrollBar*) {
  if (nSBCode != SB_THUMBTRACK && nSBCode != SB_ENDSCROLL) return;
  if (!m_pMoviePlayer || !m_pRecord) return;
  auto* slider = dynamic_cast<CSliderCtrl*>(GetDlgItem(1431));
  if (!slider) return;
  // The slider runs from 0 to 1000 and the movie time is a fraction of the duration, so position
  // 250 becomes 0.25.
  const double position = slider->GetPos() * 0.001;
  if (SeekMovie()) SeekMovie()(m_pMoviePlayer, position, m_pView);
  m_pRecord->m_dMovieTime = position;
  m_nSliderPos = slider->GetPos();
  // The guard makes DoDataExchange keep the position just taken from the slider instead of working
  // it out again from the record.
  m_bSliderGuard = 1;
  UpdateData(FALSE);
  m_bSliderGuard = 0;
}

void CBackgroundImageDlg::OnBrowse() {
  UpdateData(TRUE);
  CVrmlDoc* doc = m_pView ? m_pView->GetDocument() : nullptr;
  CString start;
  if (doc) doc->GetTextureBrowsePath(start, false, m_strPath, m_bMovie != 0);
  const char* filter =
      m_bMovie ? "Video (*.avi)|*.avi|(*.mpg)|*.mpg|Windows Media(*.wmv)|*.wmv|Animated GIF(*.gif)|*.gif|All Files(*.*)|*.*||"
               : "JPEG Image Files (*.jpg)|*.jpg|PNG Image Files (*.png)|*.png|GIF Image Files (*.gif)|*.gif|Bitmap "
                 "Image Files (*.bmp)|*.bmp|All Files(*.*)|*.*||";
  CImageFileDlg dialog(TRUE, m_bMovie ? "avi" : "jpg", start, 0x0008000C, filter, this, FALSE);
  dialog.m_bMovie = m_bMovie ? 1 : 0;
  if (dialog.DoModal() != IDOK) return;
  CString path = dialog.GetPathName();
  if (path.IsEmpty()) return;
  MediaPathToUrn(path, 0);
  if (doc) doc->MakeRelativePath(path);
  m_strPath = path;
  // The new path must reach the edit box before OnApply, which reads all controls back and would
  // otherwise replace it with the old text.
  UpdateData(FALSE);
  UpdateEnabledStates();
  OnApply();
}
