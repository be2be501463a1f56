// The dialogs of the scene-image generators: the Environment Map Generator
// and Bake Lights Onto Texture.
#pragma once

#include "platform/ui/cdialog.h"

class CEnvMapDlg : public CDialog {
 public:
  explicit CEnvMapDlg(CWnd* pParent = nullptr) : CDialog(381, pParent) {}
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;

  int m_nMapType = 1;      // radios 1426 sphere, 1427 cube
  int m_nSize = 256;       // edit 1428, pixels
  int m_nDivisions = 16;   // edit 1154, tiles per face edge (sphere maps only)

 protected:
  // Either radio: the controls are read back, then the divisions edit is
  // enabled only for the sphere map.
  void OnMapType();
  void UpdateDivisionsState();
  DECLARE_MESSAGE_MAP()
};

class CBakeLightsDlg : public CDialog {
 public:
  explicit CBakeLightsDlg(CWnd* pParent = nullptr) : CDialog(434, pParent) {}
  void DoDataExchange(CDataExchange* pDX) override;

  // The command presets the values it opens with.
  int m_nWidth = 0;          // edit 1321
  int m_nHeight = 0;         // edit 1154
  double m_dIntensity = 0;   // edit 1155
};

// The bake dialog's values after OK: width and height into 8..1024 and then
// rounded up to a multiple of 4, the intensity into 0..1.
void ClampBakeValues(int* width, int* height, double* intensity);
