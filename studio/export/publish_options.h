// The publishing options of a document, stored with its world file and
// edited by the Publish Options command.
#pragma once

#include <cstdint>

#include "platform/mfc/cobject.h"
#include "platform/mfc/cstring.h"

class CPublishOptionsDlg;

class CPublishOptionsData : public CObject {
  DECLARE_SERIAL(CPublishOptionsData)
 public:
  CPublishOptionsData() = default;
  void Serialize(CArchive& ar) override;
  // Between the record and the Publish Options dialog (studio/shell): the
  // max texture size as its number, or "None" for 0; the units as radio
  // indexes.
  void ToDialog(CPublishOptionsDlg& dialog) const;
  void FromDialog(const CPublishOptionsDlg& dialog);

  std::int32_t m_bAntialias = 1;
  std::int32_t m_bGenerateHtmlWrapper = 1;
  std::int32_t m_bLoadScreen = 1;
  std::int32_t m_bDashboard = 1;
  std::int32_t m_bPackageDependentFiles = 0;
  std::int32_t m_nUnshown = 1;  // stored only
  std::int32_t m_nPrimitiveQuality = 0;  // 0 High, 1 Medium, 2 Low
  std::int32_t m_nRightMouseMenu = 0;    // 0 Full, 1 Short, 2 None
  CString m_strWrapperFileName;
  CString m_strX3DHeader;
  CString m_strWorldTitle;
  CString m_strWorldComment;
  std::int32_t m_nMaxTextureSize = 0;  // 0: none
  std::int32_t m_nObjectWidth = 96;
  std::int32_t m_nObjectHeight = 96;
  std::int32_t m_bWidthInPixels = 0;   // 0: percent
  std::int32_t m_bHeightInPixels = 0;  // 0: percent
  CString m_strPlayerVersion;          // empty: "2,0,0,633"
};
