// The "Multi" page of a Shape: the stack of texture layers of its
// appearance (one line per layer), each layer's file and simple type, the
// stack's base colour, and the Advanced Texture Layer Properties dialog.
// Its current layer is the one the Texture page edits.
#pragma once

#include "platform/ui/cdialog.h"
#include "platform/ui/gdi.h"
#include "studio/properties/node_page.h"

class CAppearance;
class CImageTexture;
class CShape;
class CNode__;
class CVrmlDoc;

// The simple type of a layer: 0 Diffuse, 1 Bump Map, 2 Light Map,
// 3 Environment Map, 4 Advanced.
int TextureLayerType(const CImageTexture* layer);
// The line of a layer in the stack list ("%2d: %s;  %s"), numbered from 1.
CString TextureLayerLine(const CImageTexture* layer, int index);

class CTextureLayerDlg : public CDialog {
  DECLARE_DYNAMIC(CTextureLayerDlg)
 public:
  explicit CTextureLayerDlg(CVrmlDoc* document, CWnd* parent = nullptr);
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnCommand(UINT nID, UINT nCode) override;
  void UpdateEnabling();

  int m_nMode = 0;
  int m_nSource = 0;
  int m_nFunction = 0;
  int m_nGenerator = 0;
  CString m_strUrl;
  int m_nCubical = -1;
  int m_bEnvironmentMap = 0;
  CString m_faces[6];

 private:
  void Browse(int edit, bool mediaLibrary);
  CVrmlDoc* m_pDoc;
  CBitmap m_browseBitmap;
};

// The MultiTexture initialisation wizard: one enable check and one file per
// simple layer kind (0 diffuse, 1 bump map, 2 light map, 3 environment map).
class CMultiTextureInitDlg : public CDialog {
  DECLARE_DYNAMIC(CMultiTextureInitDlg)
 public:
  explicit CMultiTextureInitDlg(CVrmlDoc* document, CWnd* parent = nullptr);
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnCommand(UINT nID, UINT nCode) override;
  void UpdateEnabling();

  int m_bEnabled[4] = {0, 0, 0, 0};
  CString m_files[4];

 private:
  void Browse(int kind, bool mediaLibrary);
  CVrmlDoc* m_pDoc;
  CBitmap m_browseBitmap;
};

class CMultiTexture : public CNodePage {
  DECLARE_DYNAMIC(CMultiTexture)
 public:
  CMultiTexture();
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnCommand(UINT nID, UINT nCode) override;
  BOOL OnSetActive() override;
  void OnDrawItem(int nIDCtl, DRAWITEMSTRUCT* lpDrawItemStruct) override;

  void SetNode(CShape* shape, CVrmlDoc* document, bool refresh);
  int GetTextureLayer(CNode__* node) const;
  void SetLayer(CNode__* node, int index);
  void StepLayer(int step);
  CImageTexture* GetCurrentLayer() const;
  int LayerCount() const;
  CShape* GetShape() const { return m_pShape; }
  void FillList();
  void UpdateEnabling();
  // Gives the current layer a file as a browse would.
  void TakeBrowsedFile(CString path);
  // "Init MultiTexture Stack": the wizard filled from the layers, and what
  // its OK makes of the stack.
  void PrefillInit(CMultiTextureInitDlg& dialog);
  void ApplyInit(const CMultiTextureInitDlg& dialog);
  void RunInit();
  // "Gen Env Map...": an environment map rendered round the Shape becomes
  // the files of the stack's environment layer.
  void GenerateEnvironmentMapLayer();
  // "Gen Bump Map...": the bump-map utility on the appearance's settings;
  // the map it writes becomes the file of the stack's bump layer.
  void GenerateBumpMapLayer();

  double m_color[3] = {1, 1, 1};
  double m_alpha = 1;
  int m_nLayer = 0;
  int m_nType = 0;
  CString m_strUrl;

 protected:
  const NodePageTip* Tips(int& count) const override;
  void InitPage() override;

 private:
  void Save();
  void LoadColor();
  void ApplyColor();
  void EditColor();
  void Add();
  void Delete();
  void Move(int step);
  void ChangeType();
  void RunAdvanced();
  void Browse(bool mediaLibrary);
  void Changed();

  CVrmlDoc* m_pDoc = nullptr;
  CShape* m_pShape = nullptr;
  CAppearance* m_pAppearance = nullptr;
  int m_nPreviousLayer = 0;
  CBitmap m_browseBitmap, m_upBitmap, m_downBitmap;
};
