#include "studio/properties/text_wizard_sheet.h"

#include <cmath>

#include "studio/document/vrml_doc.h"
#include "studio/scene/text_wizard.h"

double StoredTextScale(double typed) {
  const double size = std::isfinite(typed) ? std::fabs(typed) : 1.0;
  return size < 0.01 ? 0.01 : size;
}

CTextWizard::CTextWizard(CVrmlDoc* document, CWnd* parent)
    : CPropertySheet("Extruded 3D Text Wizard", parent), m_pDoc(document) {
  m_textPage.SetContext(document, false);
  m_paramsPage.SetDocument(document);
  auto preview = [](CVrmlDoc* doc, CWnd*) {
    if (doc) doc->UpdateTextWizardPreview(nullptr);
  };
  m_textPage.SetPreviewHook(preview);
  m_paramsPage.SetPreviewHook(preview);
  AddPage(&m_textPage);
  AddPage(&m_paramsPage);
  SetWizardMode();
}

void CTextWizard::LoadFrom(const CTextWizardData& r) {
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
}

void CTextWizard::StoreTo(CTextWizardData& r) const {
  r.m_depth = m_textPage.m_depth;
  r.m_precision = m_textPage.m_nPrecision < 0 ? 1 : m_textPage.m_nPrecision;
  r.m_text = m_textPage.m_strText;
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
}

BOOL CTextWizard::OnCommand(UINT nID, UINT nCode) {
  if (nID == ID_WIZNEXT && nCode == BN_CLICKED && GetActivePage() == &m_paramsPage)
    return CPropertySheet::OnCommand(ID_WIZFINISH, nCode);
  return CPropertySheet::OnCommand(nID, nCode);
}
