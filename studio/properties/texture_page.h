// The Texture page of a Shape: the current texture layer of its appearance
// (file, backup url, tiling, movie settings) and the texture transform
// paired with it. Previous and Next step through the layer stack.
#pragma once

#include "platform/ui/gdi.h"
#include "studio/properties/node_page.h"

class CImageTexture;
class CShape;
class CTextureTransform;
class CVrmlDoc;

class CTextureDlg : public CNodePage {
  DECLARE_DYNAMIC(CTextureDlg)
 public:
  CTextureDlg();
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnCommand(UINT nID, UINT nCode) override;

  void SetNode(CShape* shape, CVrmlDoc* document, int unused, bool wizard);
  void LoadFromNodes(CImageTexture* texture, CTextureTransform* transform, bool updateControls);
  int ApplyToNodes(CImageTexture* texture, CTextureTransform* transform);
  void UpdateEnabling();
  // The file chosen in a browse dialog, as the page stores it.
  void TakeBrowsedFile(CString path);

  CString m_strUrl;
  double m_center[2] = {0, 0};
  double m_rotation = 0;
  double m_scale[2] = {1, 1};
  double m_translation[2] = {0, 0};
  int m_nDragMode = 0;
  int m_bUseAdditionalUrl = 0;
  CString m_strAdditionalUrl = "http://";
  int m_bRepeatS = 0;
  int m_bRepeatT = 0;
  CString m_strLayer;
  int m_bMovie = 0;
  int m_bLoop = 0;
  double m_speed = 0;
  int m_bAutoStart = 0;
  int m_bAudio = 0;

 protected:
  const NodePageTip* Tips(int& count) const override;
  void InitPage() override;

 private:
  CImageTexture* CurrentTexture() const;
  CTextureTransform* CurrentTransform() const;
  int LayerCount() const;
  void SaveAndApply();
  // "Audio Params": the movie sound parameters of the current texture.
  void EditMovieSound();
  void Browse(bool mediaLibrary);
  void StepLayer(int step);

  CShape* m_pShape = nullptr;
  CVrmlDoc* m_pDoc = nullptr;
  bool m_bWizard = false;
  CBitmap m_browseBitmap, m_previousBitmap, m_nextBitmap;
};
