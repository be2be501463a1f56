// The Material Editor: a modal dialog that creates, deletes, renames and
// edits the materials of a document's library and picks its default
// material. Every saved change is an undo step of the document.
#pragma once

#include "platform/ui/cdialog.h"
#include "platform/ui/tooltip.h"

class CMaterial;
class CObList;
class CVrmlDoc;

class CMaterialEditorDlg : public CDialog {
  DECLARE_DYNAMIC(CMaterialEditorDlg)
 public:
  explicit CMaterialEditorDlg(CVrmlDoc* document);

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnCommand(UINT nID, UINT nCode) override;
  BOOL PreTranslateMessage(MSG* pMsg) override;
  void OnDrawItem(int nIDCtl, DRAWITEMSTRUCT* lpDrawItemStruct) override;
  void OnOK() override;

  void SelectMaterial(CMaterial* material);
  void SaveMaterial();
  void FillList();
  CMaterial* GetCurrentMaterial() const { return m_pCurrent; }

  double m_ambientIntensity = 0;
  double m_diffuse[3] = {0, 0, 0};
  double m_emissive[3] = {0, 0, 0};
  CString m_strName;
  double m_shininess = 0;
  double m_specular[3] = {0, 0, 0};
  double m_transparency = 0;
  int m_nListIndex = -1;
  int m_nTintTexture = 0;

 private:
  void CreateMaterial();
  void DeleteMaterial();
  void EditColour(double rgb[3]);
  void RepaintSwatches();

  CToolTipCtrl m_toolTip;
  CVrmlDoc* m_pDoc;
  CObList* m_pLibrary;
  CMaterial* m_pCurrent = nullptr;
};
