// The two pages of the extruded-text wizard (the wizard sheet itself is
// Part 8.115's): the text and its layout, precision, gaps, scales and faces;
// then the fillet options and the per-letter conversion. The pages hold
// values the wizard reads; every change refreshes the wizard's live preview
// through the preview hook (CVrmlDoc::UpdateTextWizardPreview once the
// wizard lands; until then whatever the opener sets, or nothing).
#pragma once

#include <functional>

#include "platform/ui/propsheet.h"

class CVrmlDoc;

// Called with the wizard sheet window on every change of a page.
using TextWizardPreviewHook = std::function<void(CVrmlDoc* document, CWnd* sheet)>;

class C3DTextPageDlg : public CPropertyPage {
  DECLARE_DYNAMIC(C3DTextPageDlg)
 public:
  C3DTextPageDlg();
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  BOOL OnCommand(UINT nID, UINT nCode) override;
  // The wizard gives the document and whether the text is entered on an
  // earlier page (the cookie-cutter mode).
  void SetContext(CVrmlDoc* document, bool textOnEarlierPage);
  void SetPreviewHook(TextWizardPreviewHook hook) { m_preview = std::move(hook); }

  double m_depth = 0;
  int m_nPrecision = -1;
  CString m_strText;
  int m_nJustification = -1;
  double m_horizontalGap = 0;
  double m_verticalGap = 0;
  double m_scaleX = 0;
  double m_scaleY = 0;
  double m_scaleZ = 0;
  int m_bBack = 1;
  int m_bFront = 1;
  int m_bSide = 1;
  bool m_bTextOnEarlierPage = false;

 private:
  void ReadAndPreview();
  CVrmlDoc* m_pDoc = nullptr;
  TextWizardPreviewHook m_preview;
};

class C3DTextParamsDlg : public CPropertyPage {
  DECLARE_DYNAMIC(C3DTextParamsDlg)
 public:
  C3DTextParamsDlg();
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  BOOL OnCommand(UINT nID, UINT nCode) override;
  void SetDocument(CVrmlDoc* document) { m_pDoc = document; }
  void SetPreviewHook(TextWizardPreviewHook hook) { m_preview = std::move(hook); }
  // The eight fillet radios are enabled only while "Make Fillet" is checked.
  void UpdateFilletEnabling();

  int m_nFilletFaces = -1;
  int m_bMakeFillet = 0;
  int m_nFilletShape = -1;
  int m_nFilletSize = -1;
  int m_bConvertLetters = 0;

 private:
  void ReadAndPreview();
  CVrmlDoc* m_pDoc = nullptr;
  TextWizardPreviewHook m_preview;
};
