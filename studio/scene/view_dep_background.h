// The image or movie shown behind the scene in one 3-D view, kept with the
// view and with every saved view set-up.
#pragma once

#include <cstdint>

#include "platform/mfc/cobject.h"
#include "platform/mfc/cstring.h"

class CViewDepBackground : public CObject {
  DECLARE_SERIAL(CViewDepBackground)
 public:
  CViewDepBackground() = default;
  CViewDepBackground(const CViewDepBackground& source) : CObject() { *this = source; }
  // Copies all seven members, the unstored state included.
  CViewDepBackground& operator=(const CViewDepBackground& source);
  void Serialize(CArchive& ar) override;

  std::int32_t m_bShow = 0;
  std::int32_t m_bMovie = 0;
  std::int32_t m_nState = 0;  // not stored
  CString m_strFile;
  // How the picture is scaled to the view: 0 fit inside, 1 fill, 2 stretch,
  // 3 fit the width, 4 fit the height, 5 tile at picture size.
  std::int32_t m_nFitMode = 0;
  double m_dMovieTime = 0.0;
  std::int32_t m_nOption = 0;
};

// How a picture is fitted to a view: the texture scale of the background
// layer and the repeat of its texture (the fit modes above); a zero
// picture or view size gives scale (1, 1).
struct BackgroundFit {
  double m_dScaleX = 1.0;
  double m_dScaleY = 1.0;
  std::int32_t m_nRepeat = 1;
};
BackgroundFit ComputeBackgroundFit(int fitMode, int pictureWidth, int pictureHeight, int viewWidth, int viewHeight);
