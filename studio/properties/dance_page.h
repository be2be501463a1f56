// The dancing-text page of the Extruded 3D Text Wizard: a dance for every
// letter (staggered in time) and one for the whole text, each chosen from
// the document's dance model, and how the dancing starts.
#pragma once

#include <functional>

#include "platform/ui/propsheet.h"

class CNode__;
class CVrmlDoc;

class CDanceDlg : public CPropertyPage {
  DECLARE_DYNAMIC(CDanceDlg)
 public:
  CDanceDlg();
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  BOOL OnCommand(UINT nID, UINT nCode) override;
  void SetContext(CNode__* danceModel, CVrmlDoc* document);
  // Called on every change (the wizard's live preview).
  void SetPreviewHook(std::function<void(CVrmlDoc*, CWnd*)> hook) { m_preview = std::move(hook); }
  // The start radios with either dance; each dance's list and times with its check.
  void UpdateEnabling();

  int m_bCharacterDance = 0;
  double m_staggerDelay = 0;
  int m_nCharacterDance = -1;
  int m_nStart = -1;
  double m_characterPeriod = 0;
  int m_nWholeTextDance = -1;
  int m_bWholeTextDance = 0;
  double m_wholeTextPeriod = 0;

 private:
  void ReadAndPreview();
  CNode__* m_pDanceModel = nullptr;
  CVrmlDoc* m_pDoc = nullptr;
  std::function<void(CVrmlDoc*, CWnd*)> m_preview;
};

// The list text of a dance animation's DEF name: "dance3__Jump_Up" gives
// "3: Jump Up" (the first five characters dropped, the first "_" a colon,
// every further one a blank).
CString DanceListText(const CString& defName);
