// World-file record of the publishing options.
#include "studio/document/world_archive.h"
#include "studio/export/publish_options.h"

// One sequence of transfers serves both saving and loading, so the order is the format. Records of
// version 100 or lower end after m_nMaxTextureSize, and loading one leaves the object size fields
// and m_strPlayerVersion as they were.
void CPublishOptionsData::Serialize(CArchive& ar) {
  Xfer(ar, m_bAntialias);
  Xfer(ar, m_bGenerateHtmlWrapper);
  Xfer(ar, m_bLoadScreen);
  Xfer(ar, m_bDashboard);
  Xfer(ar, m_bPackageDependentFiles);
  Xfer(ar, m_nUnshown);
  Xfer(ar, m_nPrimitiveQuality);
  Xfer(ar, m_nRightMouseMenu);
  Xfer(ar, m_strWrapperFileName);
  Xfer(ar, m_strX3DHeader);
  Xfer(ar, m_strWorldTitle);
  Xfer(ar, m_strWorldComment);
  Xfer(ar, m_nMaxTextureSize);
  if (RecordVersion(ar) > 100) {
    Xfer(ar, m_nObjectWidth);
    Xfer(ar, m_nObjectHeight);
    Xfer(ar, m_bWidthInPixels);
    Xfer(ar, m_bHeightInPixels);
    Xfer(ar, m_strPlayerVersion);
  }
}
