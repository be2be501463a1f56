// The Extruded 3D Text Wizard: the text page and the fillet page in wizard
// mode, filled from a text wizard record and read back into one. Every
// change on a page refreshes the document's preview.
#pragma once

#include "platform/ui/propsheet.h"
#include "studio/properties/text_wizard_pages.h"

class CTextWizardData;
class CVrmlDoc;

class CTextWizard : public CPropertySheet {
 public:
  explicit CTextWizard(CVrmlDoc* document, CWnd* parent = nullptr);
  // Every setting of the record onto the pages.
  void LoadFrom(const CTextWizardData& record);
  // The pages' settings into the record (scales kept positive, at least 0.01).
  void StoreTo(CTextWizardData& record) const;
  // Next on the last page finishes the wizard (the fillet page offers no
  // Finish button of its own).
  BOOL OnCommand(UINT nID, UINT nCode) override;

  C3DTextPageDlg m_textPage;
  C3DTextParamsDlg m_paramsPage;

 private:
  CVrmlDoc* m_pDoc;
};

// A scale typed on the text page as it is stored: its size, at least 0.01.
double StoredTextScale(double typed);
