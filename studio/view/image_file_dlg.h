// The image file dialogs: the open/save dialog with a strip of thumbnails of
// the current folder's images (or world files) and a preview window of the
// file under the cursor, the preview window on its own, and the plain save
// dialog of snapshots.
#pragma once

#include <memory>

#include "platform/mfc/coblist.h"
#include "platform/mfc/cstring.h"
#include "platform/ui/cdialog.h"
#include "platform/ui/commdlg.h"
#include "platform/ui/cwnd.h"

class CBitmap;
class CImageFileDlg;
class RGBImageRec;

// A screen bitmap previewing the image: images above 300 pixels in a
// direction are sampled every size / 100 pixels ("compressed"), otherwise a
// direction below 50 pixels is repeated 100 / size times ("tiled"). The
// image's bottom row is the bitmap's bottom row. suffix receives " (tiled)",
// " (compressed)" or nothing. Null for an image without pixels.
std::unique_ptr<CBitmap> MakeImagePreviewBitmap(const RGBImageRec& image, CString* suffix);

// The modeless preview window (template 281 "Image Preview").
class CImagePreviewWnd : public CDialog {
 public:
  // Creates the window hidden; owner is a CImageFileDlg, a CBumpMapDlg or any
  // window it places itself beside.
  explicit CImagePreviewWnd(CWnd* owner);
  ~CImagePreviewWnd() override;

  // Shows the bitmap (not owned) under the title beside the owner; hides
  // the window for none.
  void ShowBitmap(CBitmap* bitmap, LPCTSTR title);
  // Shows a bitmap of the record (owned by the window) under the title.
  void ShowImage(const RGBImageRec* image, LPCTSTR title, BOOL swapRedBlue);
  CBitmap* GetShownBitmap() const { return m_pBitmap; }
  // Called by the owner that goes first: the window no longer reports to it.
  void ForgetOwner() { m_pOwner = nullptr; }

  // The bump-map dialog learns of the window's end through this hook.
  std::function<void()> m_onGone;

 protected:
  void OnPaint() override;
  void PostNcDestroy() override;

 private:
  CBitmap* m_pBitmap = nullptr;
  std::unique_ptr<CBitmap> m_ownedBitmap;
  CWnd* m_pOwner = nullptr;
};

// One file of the thumbnail strip.
class CThumbnailItem : public CObject {
 public:
  int m_nColumn = -1, m_nRow = -1;  // where it was last drawn; -1 when not visible
  std::unique_ptr<CBitmap> m_pBitmap;
  bool m_bBitmapTried = false;
  CString m_path;
  // How the thumbnail came about: 0 not yet or not loadable, 1 made and
  // written to the cache, 2 read from the cache, 3 made (not cached).
  int m_nSource = 0;
};

// The strip of thumbnails in the image file dialog (control 4096).
class CThumbnailCtrl : public CWnd {
 public:
  CThumbnailCtrl();
  ~CThumbnailCtrl() override;

  void SetWorldFileMode(BOOL world);
  // Scans the path's folder (the path "z" keeps the selection and folder).
  void ScanFolder(const CString& path);
  // Selects the item whose path equals the path in any letter case; FALSE
  // when none does. Redraws the old and new selection.
  BOOL SelectPath(const CString& path);
  // The cell layout for a client area; fixes the first visible row and
  // makes the bitmaps of the visible items. Used by painting.
  void LayOut(int clientWidth, int clientHeight);
  void SetFirstVisibleRow(int row);

  int GetItemCount() const { return static_cast<int>(m_items.GetCount()); }
  CThumbnailItem* GetItem(int index) const;
  CThumbnailItem* GetSelectedItem() const { return m_pSelected; }
  int GetColumns() const { return m_nColumns; }
  int GetVisibleRows() const { return m_nVisibleRows; }
  int GetRows() const;
  int GetFirstVisibleRow() const { return m_nFirstRow; }
  int GetThumbnailWidth() const { return m_nThumbWidth; }
  // The item at a client point, or null.
  CThumbnailItem* HitTest(CPoint point) const;

  CImageFileDlg* m_pOwner = nullptr;
  static BOOL& ThumbnailsEnabled();

 protected:
  void OnPaint() override;
  void OnLButtonDown(UINT nFlags, CPoint point) override;
  void OnMouseMove(UINT nFlags, CPoint point) override;
  void OnLButtonUp(UINT nFlags, CPoint point) override;
  void OnLButtonDblClk(UINT nFlags, CPoint point) override;

 private:
  void DeleteItems();
  void MakeBitmap(CThumbnailItem& item);
  CRect CellRect(int column, int row) const;
  void Report(CThumbnailItem* item, BOOL accept);

  CObList m_items{10};  // CThumbnailItem, owned
  CString m_folder;
  CString m_selectedFile;
  int m_nMarginX = 4, m_nMarginY = 4;
  double m_dCellWidth = 1.0, m_dCellHeight = 1.0;
  int m_nColumns = 1, m_nVisibleRows = 1;
  int m_nFirstRow = 0;
  int m_nThumbWidth = 42, m_nThumbHeight = 42;
  CThumbnailItem* m_pHot = nullptr;
  CThumbnailItem* m_pSelected = nullptr;
  bool m_bCaptured = false;
  BOOL m_bFirstPaint = TRUE;
  BOOL m_bWorldFiles = FALSE;
};

class CImageFileDlg : public CFileDialog {
  DECLARE_DYNAMIC(CImageFileDlg)
 public:
  CImageFileDlg(BOOL bOpenFileDialog, LPCTSTR lpszDefExt = nullptr, LPCTSTR lpszFileName = nullptr,
                DWORD dwFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCTSTR lpszFilter = nullptr,
                CWnd* pParentWnd = nullptr, BOOL bWorldFiles = FALSE);
  ~CImageFileDlg() override;

  BOOL OnInitDialog() override;
  void OnFileNameChange() override;
  void OnFolderChange() override;
  // A thumbnail was chosen (accept: double click, taken as OK).
  void OnThumbnailPicked(LPCTSTR lpszFileName, BOOL accept);
  // The scroll bar's range (maximum and page) when either changed.
  void SetScrollRange(int maximum, int page);
  void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) override;
  // The check box "Enable Thumbnails".
  void OnEnableThumbnails();
  // Places the scroll bar and sizes the strip to the dialog.
  void LayOutControls();
  // The preview window tells of its end.
  void OnPreviewGone() { m_pPreview = nullptr; }

  CImagePreviewWnd* GetPreview() const { return m_pPreview; }
  CThumbnailCtrl& GetThumbnails() { return m_thumbnails; }

  CThumbnailCtrl m_thumbnails;
  std::unique_ptr<CBitmap> m_pPreviewBitmap;
  CImagePreviewWnd* m_pPreview = nullptr;
  int m_bAccepted = 0;
  int m_bSelecting = 0;
  int m_nScrollMax = 0, m_nScrollPage = 0, m_nScrollPos = 0;
  int m_nTemplateHeight = 0;
  int m_bPendingMove = 0, m_nMoveX = 0, m_nMoveY = 0;
  int m_bWorldFiles = 0;
  int m_bMovie = 0;

 protected:
  void OnPaint() override;
  void OnSize(UINT nType, int cx, int cy) override;
  BOOL OnCommand(UINT nID, UINT nCode) override;
  void OnDestroy() override;
};

// The plain save dialog of snapshots.
class CSaveImageFileDlg : public CFileDialog {
  DECLARE_DYNAMIC(CSaveImageFileDlg)
 public:
  CSaveImageFileDlg(BOOL bOpenFileDialog, LPCTSTR lpszDefExt = nullptr, LPCTSTR lpszFileName = nullptr,
                    DWORD dwFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCTSTR lpszFilter = nullptr,
                    CWnd* pParentWnd = nullptr);
  void OnTypeChange() override;
};
