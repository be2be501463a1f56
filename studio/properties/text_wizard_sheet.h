// The Extruded 3D Text Wizard: the text page, the fillet page, the
// dancing-text page and the material and texture pages in wizard mode (the
// glyph page first in cookie-cutter mode), filled from a text wizard record and read back into one. Every
// change on a page refreshes the document's preview.
#pragma once

#include "platform/ui/propsheet.h"
#include "studio/properties/cookie_page.h"
#include "studio/properties/dance_page.h"
#include "studio/properties/material_page.h"
#include "studio/properties/texture_page.h"
#include "studio/properties/text_wizard_pages.h"

class CTextWizardData;
class CVrmlDoc;

class CTextWizard : public CPropertySheet {
 public:
  // In cookie-cutter mode the glyph page comes first and its glyph is the text.
  explicit CTextWizard(CVrmlDoc* document, bool cookieMode = false, CWnd* parent = nullptr);
  // Every setting of the record onto the pages.
  void LoadFrom(CTextWizardData& record);
  // The pages' settings into the record (scales kept positive, at least
  // 0.01); in cookie-cutter mode the picked glyph and its font (no text
  // without a glyph).
  void StoreTo(CTextWizardData& record);
  // Next on the last page finishes the wizard (the pages offer no Finish
  // button of their own).
  BOOL OnCommand(UINT nID, UINT nCode) override;
  // The sheet stands at the screen's top-left corner; a 10 ms timer keeps
  // the preview's simulation stepping while the modal wizard is open.
  BOOL OnInitDialog() override;
  void OnTimer(UINT_PTR nIDEvent) override;
  static constexpr UINT_PTR kPreviewTimer = 2;

  C3DTextPageDlg m_textPage;
  CCookieDlg m_cookiePage;
  C3DTextParamsDlg m_paramsPage;
  CDanceDlg m_dancePage;
  CMatDlg m_materialPage;
  CTextureDlg m_texturePage;

 private:
  int m_bCookieMode = 0;
  CVrmlDoc* m_pDoc;
};

// A scale typed on the text page as it is stored: its size, at least 0.01.
double StoredTextScale(double typed);
