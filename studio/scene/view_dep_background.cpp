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
