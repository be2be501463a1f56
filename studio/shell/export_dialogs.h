// The dialogs of the export file commands: the export save dialog with its
// compression and scope options, Export Options with the X3D header text,
// and the Avatar Options. Each only exchanges values with its controls; the
// document's commands (export_file_commands.cpp) fill them and apply them.
#pragma once

#include "platform/mfc/cstring.h"
#include "platform/ui/cdialog.h"
#include "platform/ui/commdlg.h"

struct CExportOptions;

// The save dialog of Export X3D or VRML (child template 460): GZIP (1572 /
// 1573), the scope (1574 "All Content" / 1575 "Selected Node", in group
// 1785, enabled only with a current node) and the file type (the filter).
class CX3DFileExport : public CFileDialog {
  DECLARE_DYNAMIC(CX3DFileExport)
 public:
  CX3DFileExport(BOOL bOpenFileDialog, LPCTSTR lpszDefExt, LPCTSTR lpszFileName, DWORD dwFlags, LPCTSTR lpszFilter,
                 CWnd* pParentWnd = nullptr);
  BOOL OnInitDialog() override;
  // A changed file type cuts the typed extension off the name, so that the
  // new type's extension applies.
  void OnTypeChange() override;
  BOOL OnFileNameOK() override;
  // The default extension follows the chosen file type.
  void UseTypeExtension();

  int m_bGzip = 0;
  int m_bSelectedOnly = 0;
  int m_bScopeEnabled = 0;
  // The filter index chosen (file type + 1).
  DWORD m_nFilterIndex = 1;
};

// The name without the extension of a changed file type: a name longer than
// five characters with a "." four characters from its end, or five (which
// wins), is cut before that dot; other names come back as they are.
CString CutTypedExtension(const CString& name);

// The X3D Header Text dialog (436): the multi-line header in 1610; "Restore
// Original Setting" (1611) puts the built-in header back.
class CX3DHeaderTextDlg : public CDialog {
 public:
  explicit CX3DHeaderTextDlg(CWnd* pParent = nullptr) : CDialog(436, pParent) {}
  void DoDataExchange(CDataExchange* pDX) override;
  void OnRestoreOriginal();
  CString m_strHeader;
  DECLARE_MESSAGE_MAP()
};

// Export Options (291): the document's export settings and the header text.
class CExportOptionsDlg : public CDialog {
 public:
  explicit CExportOptionsDlg(CWnd* pParent = nullptr) : CDialog(291, pParent) {}
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;

  // The settings from and into the document's record. Into it, a value
  // whose control was left as it came keeps its own number (the record
  // holds some choices in more than the dialog's two states); the
  // subdivision proto setting is always 0 after the dialog.
  void FromOptions(const CExportOptions& options);
  void ToOptions(CExportOptions& options) const;

  // Re-reads the controls and sets the enabled states: the eight node-kind
  // radios only while not everything goes out as face sets, the mirror
  // sites only while Universal Media is kept.
  void OnEnableRules();
  void OnHeaderText();

  int m_bGzipIndex = 0;  // 0 compressed, 1 uncompressed
  int m_nDefaultFileType = 0;
  int m_nCoordinateDigits = 5;
  int m_nTexCoordDigits = 3;
  int m_nThirdDigits = 3;
  int m_nIndentSize = 1;
  int m_bAllAsFaceSets = 0;
  int m_bAllTriangles = 0;
  int m_nRevolution = 0;
  int m_nExtrusion = 0;
  int m_nSweptSurface = 0;
  int m_nNurbs = 0;
  int m_bOmitTextureTransform = 0;
  int m_bBoundingBoxes = 0;
  int m_bHAnimSingleMesh = 0;
  int m_bAnimationProto = 0;
  int m_bProtoInstancesAsExtension = 0;
  int m_bExtensions = 0;
  int m_bMirrorSites = 0;
  int m_bNoEventUtilityProtos = 0;
  int m_bSubdivisionProto = 0;
  int m_bMaintainUniversalMedia = 0;
  CString m_strHeader;

 private:
  // The record as it came, for the values whose controls did not change.
  int m_nOrigTriangulation = 0;
  int m_nOrigExtensions = 0;
  int m_nOrigMirrorSites = 0;
  int m_nOrigAnimationProto = 0;
  DECLARE_MESSAGE_MAP()
};

// Avatar Options (300): 1256 "Do Not Scale My Avatar" (0) / 1257 "Scale My
// Avatar so it is:" (1) and the height in metres (1153).
class CAvatarOptionsDlg : public CDialog {
 public:
  explicit CAvatarOptionsDlg(CWnd* pParent = nullptr) : CDialog(300, pParent) {}
  void DoDataExchange(CDataExchange* pDX) override;
  double m_dHeight = 1.0;
  int m_nScale = 1;
};
