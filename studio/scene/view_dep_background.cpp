/*
 * Copies a view's background settings and computes how a picture is scaled to a view. The
 * computation touches no record: the fit mode and both sizes are passed in.
 */
#include "studio/scene/view_dep_background.h"

IMPLEMENT_SERIAL(CViewDepBackground, CObject, 1)

CViewDepBackground& CViewDepBackground::operator=(const CViewDepBackground& source) {
  if (this == &source) return *this;
  m_bShow = source.m_bShow;
  m_bMovie = source.m_bMovie;
  m_nState = source.m_nState;
  m_strFile = source.m_strFile;
  m_nFitMode = source.m_nFitMode;
  m_dMovieTime = source.m_dMovieTime;
  m_nOption = source.m_nOption;
  return *this;
}

BackgroundFit ComputeBackgroundFit(int fitMode, int pictureWidth, int pictureHeight, int viewWidth, int viewHeight) {
  BackgroundFit fit;
  if (pictureWidth <= 0 || pictureHeight <= 0 || viewWidth <= 0 || viewHeight <= 0) return fit;
  // Above 1, the picture is taller in shape than the view. A 100 by 200 picture in a 200 by 200
  // view gives 2, so fit inside sets the X scale to 0.5 and fill sets the Y scale to 2.
  const double r = (static_cast<double>(pictureHeight) / pictureWidth) / (static_cast<double>(viewHeight) / viewWidth);
  const auto heightWise = [&] { fit.m_dScaleX = 1.0 / r; };
  const auto widthWise = [&] { fit.m_dScaleY = r; };
  switch (fitMode) {
    case 0:  // fit inside
      if (r > 1) heightWise();
      else widthWise();
      break;
    case 1:  // fill
      if (r <= 1) heightWise();
      else widthWise();
      break;
    case 3:  // fit the width
      widthWise();
      break;
    case 4:  // fit the height
      heightWise();
      break;
    case 5:  // tile at picture size
      // Here the scales hold the picture's size in pixels, not ratios.
      fit.m_dScaleX = pictureWidth;
      fit.m_dScaleY = pictureHeight;
      fit.m_nRepeat = 2;
      break;
    default:  // stretch
      break;
  }
  return fit;
}
