/*
 * Assembles the pages of the extruded-text wizard and moves the settings between them and a text
 * wizard record. The constructor gives the pages their document and preview hooks; LoadFrom then
 * copies a record into the page members, and StoreTo copies the members back, replacing missing
 * choices and unusable scales. Neither touches a control of the text or fillet page, so LoadFrom
 * belongs before the wizard is shown. While it is open, a timer steps the scene simulator so that
 * the preview moves.
 */
#include "studio/properties/text_wizard_sheet.h"

#include <cmath>

#include "studio/animation/scene_simulator.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/text_wizard.h"

// The sign is dropped and small sizes are raised, so a scale can neither mirror nor flatten the
// text: -2 becomes 2, and 0 or 0.004 becomes 0.01. NaN and infinity become 1.
double StoredTextScale(double typed) {
  const double size = std::isfinite(typed) ? std::fabs(typed) : 1.0;
  return size < 0.01 ? 0.01 : size;
}

CTextWizard::CTextWizard(CVrmlDoc* document, bool cookieMode, CWnd* parent)
    : CPropertySheet("Extruded 3D Text Wizard", parent), m_bCookieMode(cookieMode ? 1 : 0), m_pDoc(document) {
  m_textPage.SetContext(document, cookieMode);
  if (cookieMode) {
    m_cookiePage.LoadFromDocument(document);
    m_cookiePage.m_picker.m_onChoose = [](CVrmlDoc* doc) {
      if (doc) doc->UpdateTextWizardPreview(nullptr);
    };
  }
  m_paramsPage.SetDocument(document);
  // The hook ignores the sheet it is handed and asks the document for the preview; without a
  // document it does nothing.
  auto preview = [](CVrmlDoc* doc, CWnd*) {
    if (doc) doc->UpdateTextWizardPreview(nullptr);
  };
  m_textPage.SetPreviewHook(preview);
  m_paramsPage.SetPreviewHook(preview);
  m_dancePage.SetContext(document ? document->m_pSupportModels[CVrmlDoc::kModelDance] : nullptr, document);
  m_dancePage.SetPreviewHook(preview);
  // The order of the AddPage calls is the order of the wizard's steps. The pages are members of
  // the sheet, so the pointers stay valid as long as the sheet does.
  if (cookieMode) AddPage(&m_cookiePage);
  AddPage(&m_textPage);
  AddPage(&m_paramsPage);
  m_materialPage.SetNode(document, nullptr, true);
  m_texturePage.SetNode(nullptr, document, 0, true);
  AddPage(&m_dancePage);
  AddPage(&m_materialPage);
  AddPage(&m_texturePage);
  SetWizardMode();
}

void CTextWizard::LoadFrom(CTextWizardData& r) {
  m_textPage.m_depth = r.m_depth;
  m_textPage.m_nPrecision = r.m_precision;
  m_textPage.m_strText = r.m_text;
  m_textPage.m_nJustification = r.m_justification;
  m_textPage.m_horizontalGap = r.m_horizontalGap;
  m_textPage.m_verticalGap = r.m_verticalGap;
  m_textPage.m_scaleX = r.m_scale[0];
  m_textPage.m_scaleY = r.m_scale[1];
  m_textPage.m_scaleZ = r.m_scale[2];
  m_textPage.m_bBack = r.m_backFaces;
  m_textPage.m_bFront = r.m_frontFaces;
  m_textPage.m_bSide = r.m_sideFaces;
  m_paramsPage.m_nFilletFaces = r.m_filletSide;
  m_paramsPage.m_bMakeFillet = r.m_makeFillet;
  m_paramsPage.m_nFilletShape = r.m_filletShape;
  m_paramsPage.m_nFilletSize = r.m_filletSize;
  m_paramsPage.m_bConvertLetters = r.m_lettersAsFaceSets;
  m_dancePage.m_bCharacterDance = r.m_characterDance;
  m_dancePage.m_staggerDelay = r.m_staggerDelay;
  m_dancePage.m_nCharacterDance = r.m_characterDanceType;
  m_dancePage.m_nStart = r.m_startMode;
  m_dancePage.m_characterPeriod = r.m_characterDancePeriod;
  m_dancePage.m_nWholeTextDance = r.m_wholeTextDanceType;
  m_dancePage.m_bWholeTextDance = r.m_wholeTextDance;
  m_dancePage.m_wholeTextPeriod = r.m_wholeTextDancePeriod;
  m_materialPage.m_nLibraryIndex = r.m_materialIndex;
  // False keeps the texture page from refreshing its controls, so here too just the members are
  // filled.
  m_texturePage.LoadFromNodes(r.m_appearance.GetCurrentTexture(), r.m_appearance.GetCurrentTextureTransform(), false);
}

void CTextWizard::StoreTo(CTextWizardData& r) {
  r.m_depth = m_textPage.m_depth;
  // A radio group without a selection reads as -1, which is no usable setting: precision then
  // becomes 1, while justification and the fillet choices become 0.
  r.m_precision = m_textPage.m_nPrecision < 0 ? 1 : m_textPage.m_nPrecision;
  r.m_text = m_textPage.m_strText;
  // In cookie-cutter mode the picked glyph replaces the text taken from the text page. The
  // record's font changes only if the picker has one; otherwise, and outside this mode, it stays
  // as it was.
  if (m_bCookieMode) {
    r.m_text = m_cookiePage.GetSelectedText();
    if (const LOGFONTA* font = m_cookiePage.GetSelectedFont()) r.m_font = *font;
  }
  r.m_justification = m_textPage.m_nJustification < 0 ? 0 : m_textPage.m_nJustification;
  r.m_horizontalGap = m_textPage.m_horizontalGap;
  r.m_verticalGap = m_textPage.m_verticalGap;
  r.m_scale[0] = StoredTextScale(m_textPage.m_scaleX);
  r.m_scale[1] = StoredTextScale(m_textPage.m_scaleY);
  r.m_scale[2] = StoredTextScale(m_textPage.m_scaleZ);
  r.m_backFaces = m_textPage.m_bBack;
  r.m_frontFaces = m_textPage.m_bFront;
  r.m_sideFaces = m_textPage.m_bSide;
  r.m_filletSide = m_paramsPage.m_nFilletFaces < 0 ? 0 : m_paramsPage.m_nFilletFaces;
  r.m_makeFillet = m_paramsPage.m_bMakeFillet;
  r.m_filletShape = m_paramsPage.m_nFilletShape < 0 ? 0 : m_paramsPage.m_nFilletShape;
  r.m_filletSize = m_paramsPage.m_nFilletSize < 0 ? 0 : m_paramsPage.m_nFilletSize;
  r.m_lettersAsFaceSets = m_paramsPage.m_bConvertLetters;
  r.m_characterDance = m_dancePage.m_bCharacterDance;
  r.m_staggerDelay = m_dancePage.m_staggerDelay;
  r.m_characterDanceType = m_dancePage.m_nCharacterDance;
  r.m_startMode = m_dancePage.m_nStart;
  r.m_characterDancePeriod = m_dancePage.m_characterPeriod;
  r.m_wholeTextDanceType = m_dancePage.m_nWholeTextDance;
  r.m_wholeTextDance = m_dancePage.m_bWholeTextDance;
  r.m_wholeTextDancePeriod = m_dancePage.m_wholeTextPeriod;
  r.m_materialIndex = m_materialPage.m_nLibraryIndex < 0 ? 0 : m_materialPage.m_nLibraryIndex;
  // The record's own texture and transform are written directly, since the texture page has no
  // shape in the wizard through which it could find them.
  m_texturePage.ApplyToNodes(r.m_appearance.GetCurrentTexture(), r.m_appearance.GetCurrentTextureTransform());
}

BOOL CTextWizard::OnCommand(UINT nID, UINT nCode) {
  // The last page is found by count, so the test holds in both modes: index 4 of five pages, or
  // index 5 of six when the glyph page is added.
  if (nID == ID_WIZNEXT && nCode == BN_CLICKED && GetActivePage() == GetPage(GetPageCount() - 1))
    return CPropertySheet::OnCommand(ID_WIZFINISH, nCode);
  return CPropertySheet::OnCommand(nID, nCode);
}

BOOL CTextWizard::OnInitDialog() {
  const BOOL result = CPropertySheet::OnInitDialog();
  SetTimer(kPreviewTimer, 10);
  // Only the width and height of the rectangle are used, so the move keeps the sheet's size.
  CRect place;
  GetWindowRect(&place);
  MoveWindow(0, 0, place.Width(), place.Height(), FALSE);
  return result;
}

void CTextWizard::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent != kPreviewTimer) return CPropertySheet::OnTimer(nIDEvent);
  // One idle step of the preview's simulation, so that the letters dance.
  if (g_pSceneSimulator && SimulationActive == 2) g_pSceneSimulator->OnIdle();
}
