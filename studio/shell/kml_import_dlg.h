// The Google Earth import: a file dialog for .kml and .kmz files with the
// converter's options below the file list (template 481) and a preview of
// the converted scene.
#pragma once

#include "platform/ui/commdlg.h"
#include "studio/export/kml_import.h"

class CVrmlDoc;

class CKmlImportDlg : public CFileDialog {
 public:
  CKmlImportDlg(CVrmlDoc* pDoc, LPCTSTR lpszFileName, CWnd* pParentWnd);

  // The eight values of the settings section "KmlImport" but the folder.
  void LoadSettings() { m_settings.LoadSettings(); }
  void SaveSettings() const { m_settings.SaveSettings(); }

  BOOL OnInitDialog() override;
  void OnFileNameChange() override;
  BOOL OnFileNameOK() override;

  // "Show Preview" only for a chosen file that exists; the smoothing
  // controls only while "Optimize for Smoothness" is checked.
  void UpdateControls();
  // The check boxes, the smoothing radio and the crease angle into the
  // settings.
  void ReadControls();
  // Converts with the preview options and shows the result; the dialog
  // stays open.
  void OnShowPreview();
  void OnOptimize() { UpdateControls(); }

  KmlImportSettings m_settings;
  CVrmlDoc* m_pDoc;

  DECLARE_MESSAGE_MAP()
};
