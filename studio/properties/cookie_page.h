// The cookie-cutter page of the Extruded 3D Text Wizard: the glyph picker
// over the installation's fonts with its scroll bar at the right edge.
#pragma once

#include "platform/ui/controls.h"
#include "platform/ui/propsheet.h"
#include "studio/properties/glyph_picker.h"

class CVrmlDoc;

class CCookieDlg : public CPropertyPage {
  DECLARE_DYNAMIC(CCookieDlg)
 public:
  CCookieDlg();
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) override;
  // Loads the picker's fonts from the installation's "stf/tmp%d.fnt" records
  // (the folder given, or the program's own).
  void LoadFromDocument(CVrmlDoc* document, const CString& installFolder = CString());
  CString GetSelectedText() const { return m_picker.GetSelectedText(); }
  const LOGFONTA* GetSelectedFont() const { return m_picker.GetSelectedFont(); }
  // The scroll code's new first row (the end-scroll code changes nothing).
  int ScrolledPosition(UINT nSBCode, UINT nPos) const;

  CScrollBar m_scrollBar;
  int m_nScrollPos = 0;
  CGlyphPickerCtrl m_picker;
  int m_nPageSize = 5;
  int m_nRows = 0;
  int m_nMaxPos = 0;

  static constexpr UINT kPickerId = 4096;
};
