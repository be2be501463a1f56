// The bump-map dialog ("Bump Map Generation"): edits a bump-map record's
// output and layers, previews the generated map and writes it on OK; and
// its small preview of the current layer's base texture.
#pragma once

#include <memory>

#include "platform/ui/cdialog.h"
#include "platform/ui/gdi.h"
#include "studio/view/bump_map.h"

class CVrmlDoc;
class CImagePreviewWnd;
class RGBImageRec;

// The layer preview (child 4096): a bevelled frame round the base texture,
// grey without one.
class CBumpLayerPreview : public CWnd {
 public:
  // Loads the file when the path differs from the current one.
  void SetImage(const CString& path);
  int GetImageWidth() const { return m_nWidth; }
  int GetImageHeight() const { return m_nHeight; }
  CBitmap* GetBitmap() const { return m_pBitmap.get(); }

 protected:
  void OnPaint() override;

 private:
  std::unique_ptr<CBitmap> m_pBitmap;
  CString m_path;
  bool m_bLoaded = false;
  int m_nWidth = 0, m_nHeight = 0;
};

class CBumpMapDlg : public CDialog {
 public:
  // The record is changed directly; the document (may be null) makes the
  // chosen files relative.
  CBumpMapDlg(CBumpMapData* record, CVrmlDoc* document, CWnd* parent = nullptr);
  ~CBumpMapDlg() override;

  BOOL OnInitDialog() override;
  void OnOK() override;
  BOOL DestroyWindow() override;

  void OnBrowseOutput();
  void OnAddLayer();
  void OnDeleteLayer();
  void OnMoveUp();
  void OnMoveDown();
  void OnBrowseTexture();
  void OnBrowseMediaTexture();
  void OnBrowseMask();
  void OnTextureEdited();
  void OnControlChanged();
  void OnSelectLayer();
  void OnUpdatePreview();
  // The preview window tells of its end.
  void OnPreviewGone() { m_pPreview = nullptr; }

  // The enabled states of the controls from their values.
  void UpdateControls();
  const RGBImageRec* GetPreviewImage() const { return m_pPreviewImage.get(); }
  CImagePreviewWnd* GetPreview() const { return m_pPreview; }
  CBumpLayerPreview& GetLayerPreview() { return m_layerPreview; }

  CString m_strOutput;
  int m_nWidth = 128, m_nHeight = 128;
  CBumpMapLayerSettings m_layer;  // the fields of the shown layer, in control form

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  DECLARE_MESSAGE_MAP()

 private:
  void FillList();
  void LoadLayer(int index);
  void SaveLayer();
  void StoreOutput();
  // The image dialog for a layer's file; true when one was chosen.
  bool BrowseImage(CString& path, bool mediaLibrary);
  void ShowLayerImage();

  CBumpMapData* m_pRecord;
  CVrmlDoc* m_pDocument;
  int m_nSelected = -1;  // in the list
  int m_nShown = -1;     // whose fields are in the controls
  std::unique_ptr<RGBImageRec> m_pPreviewImage;
  CImagePreviewWnd* m_pPreview = nullptr;
  CBumpLayerPreview m_layerPreview;
  CBitmap m_browseBitmap;
};
