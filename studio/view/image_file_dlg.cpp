// The image file dialog with its thumbnail strip, the preview window and
// the snapshot save dialog.
#include "studio/view/image_file_dlg.h"

#include <sys/stat.h>

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/ui/controls.h"
#include "platform/ui/gdi.h"
#include "platform/ui/screen_metrics.h"
#include "studio/scene/rgb_image.h"
#include "studio/scene/texture_images.h"
#include "studio/shell/main_frame.h"
#include "studio/shell/studio_app.h"
#include "studio/view/image_writers.h"

// Runs a file dialog that shows the current folder as a strip of thumbnails and the chosen file in
// a separate preview window. A new folder or file name reaches CThumbnailCtrl, which lists the
// matching files and makes the bitmaps of visible cells while painting; a click there comes back
// through OnThumbnailPicked, which sets the name and updates the preview. Strip and dialog also
// exchange the scroll range and position. The strip's items own their bitmaps, the dialog owns the
// one it lends to the preview, and the preview window deletes itself, so it is closed with
// DestroyWindow and not with delete.
IMPLEMENT_DYNAMIC(CImageFileDlg, CFileDialog)
IMPLEMENT_DYNAMIC(CSaveImageFileDlg, CFileDialog)

namespace {

constexpr int kScrollBarId = 1347;
constexpr int kEnableThumbnailsId = 1369;
constexpr int kStripId = 4096;
constexpr int kFileNameEditId = 1152;

// Rows are packed without padding: in an image 10 wide with 3 components, pixel (2, 1) starts at
// byte 36. With one or two components the first is shown as grey.
COLORREF PixelColour(const RGBImageRec& image, int x, int y) {
  const BYTE* p = image.m_pData + (std::size_t(y) * image.m_nWidth + x) * image.m_nComponents;
  if (image.m_nComponents < 3) return RGB(p[0], p[0], p[0]);
  // Thumbnails of world files are stored blue first.
  return image.m_bThumbnail ? RGB(p[2], p[1], p[0]) : RGB(p[0], p[1], p[2]);
}

// The file's modification time; false when it does not exist.
bool ModifiedAt(const CString& path, struct timespec& when) {
  struct stat st {};
  if (::stat(path, &st) != 0) return false;
  when = st.st_mtim;
  return true;
}

bool Earlier(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// Without a slash both searches give -1, so Mid(0) returns the whole text.
CString FileNamePart(const CString& path) {
  const int slash = std::max(path.ReverseFind('/'), path.ReverseFind('\\'));
  return path.Mid(slash + 1);
}

bool EndsWithNoCase(const std::string& name, const char* ext) {
  const std::size_t n = std::strlen(ext);
  // A name must be longer than the extension, so a file called just ".jpg" does not match.
  if (name.size() <= n) return false;
  return strcasecmp(name.c_str() + name.size() - n, ext) == 0;
}

}  // namespace

// ---------------------------------------------------------------- preview bitmap

std::unique_ptr<CBitmap> MakeImagePreviewBitmap(const RGBImageRec& image, CString* suffix) {
  if (suffix) suffix->Empty();
  const int w = image.m_nWidth, h = image.m_nHeight;
  if (!image.m_pData || w < 1 || h < 1 || image.m_nComponents < 1) return nullptr;
  int stepX = 1, stepY = 1, repeatX = 1, repeatY = 1;
  bool compressed = false, tiled = false;
  // A side over 300 is thinned; only when neither side is that long is a side under 50 repeated.
  // 640 x 200 gives stepX 6 and a 106 x 200 bitmap; 40 x 200 gives repeatX 2 and 80 x 200.
  if (w > 300 || h > 300) {
    compressed = true;
    if (w > 300) stepX = w / 100;
    if (h > 300) stepY = h / 100;
  } else if (w < 50 || h < 50) {
    tiled = true;
    if (w < 50) repeatX = 100 / w;
    if (h < 50) repeatY = 100 / h;
  }
  const int bw = w * repeatX / stepX, bh = h * repeatY / stepY;
  auto bitmap = std::make_unique<CBitmap>();
  if (!bitmap->CreateBitmap(bw, bh)) return nullptr;
  CDC dc;
  dc.CreateCompatibleDC(nullptr);
  CBitmap* old = dc.SelectObject(bitmap.get());
  // The image's bottom row (its first) is the bitmap's bottom row.
  for (int y = 0; y < h; y += stepY) {
    for (int x = 0; x < w; x += stepX) {
      const COLORREF c = PixelColour(image, x, y);
      const int bx = x / stepX, by = y / stepY;
      // The last step can lie outside the rounded-down size: with w = 640, x = 636 gives bx = 106,
      // while the bitmap's columns end at 105.
      if (bx >= bw / repeatX || by >= bh / repeatY) continue;
      for (int ty = 0; ty < repeatY; ++ty)
        for (int tx = 0; tx < repeatX; ++tx) dc.SetPixel(tx * w + bx, bh - 1 - (ty * h + by), c);
    }
  }
  dc.SelectObject(old);
  if (suffix) *suffix = tiled ? " (tiled)" : (compressed ? " (compressed)" : "");
  return bitmap;
}

// ---------------------------------------------------------------- CImagePreviewWnd

CImagePreviewWnd::CImagePreviewWnd(CWnd* owner) : m_pOwner(owner) {
  Create(281, owner);
  ShowWindow(SW_HIDE);
}

CImagePreviewWnd::~CImagePreviewWnd() = default;

// Keeps only the pointer, so the bitmap must live until another one is shown or the window is
// gone. A null or empty bitmap hides the window.
void CImagePreviewWnd::ShowBitmap(CBitmap* bitmap, LPCTSTR title) {
  m_pBitmap = bitmap;
  BITMAP info{};
  if (!bitmap || !bitmap->GetBitmap(&info) || info.bmWidth < 1) {
    ShowWindow(SW_HIDE);
    return;
  }
  SetWindowText(title ? title : "");
  // The frame round the client area.
  CRect outer, inner;
  GetWindowRect(&outer);
  GetClientRect(&inner);
  const int frameX = std::max(0, int(outer.Width() - inner.Width()));
  const int frameY = std::max(0, int(outer.Height() - inner.Height()));
  const int width = info.bmWidth + frameX, height = info.bmHeight + frameY;
  // Beside the owner: right of it when there is more room there.
  CRect reference(0, 0, 0, 0);
  if (m_pOwner) m_pOwner->GetWindowRect(&reference);
  int screenWidth = 0, screenHeight = 0;
  GetMaximizedWindowSize(&screenWidth, &screenHeight);
  // On a screen 1920 wide, an owner from 200 to 800 has 1120 free on its right, so x is 801. An
  // owner from 1000 to 1800 has more room on the left, so a window 300 wide goes to 699.
  const int x = screenWidth - reference.right > reference.left ? reference.right + 1 : reference.left - width - 1;
  int y = reference.top;
  // The check against 0 comes last, so a window taller than the screen still shows its top.
  if (y + height > screenHeight) y = screenHeight - height;
  if (y < 0) y = 0;
  MoveWindow(x, y, width, height, FALSE);
  ShowWindow(SW_SHOW);
  Invalidate(FALSE);
}

void CImagePreviewWnd::ShowImage(const RGBImageRec* image, LPCTSTR title, BOOL swapRedBlue) {
  // The reset below frees the previous bitmap, so the pointer to it is dropped first.
  m_pBitmap = nullptr;
  m_ownedBitmap.reset(image ? image->CreatePreviewBitmap(swapRedBlue, 2, 256) : nullptr);
  ShowBitmap(m_ownedBitmap.get(), title);
}

void CImagePreviewWnd::OnPaint() {
  CPaintDC dc(this);
  if (!m_pBitmap) return;
  CDC source;
  source.CreateCompatibleDC(&dc);
  CBitmap* old = source.SelectObject(m_pBitmap);
  BITMAP info{};
  m_pBitmap->GetBitmap(&info);
  dc.BitBlt(0, 0, info.bmWidth, info.bmHeight, &source, 0, 0, SRCCOPY);
  source.SelectObject(old);
}

void CImagePreviewWnd::PostNcDestroy() {
  // The owner and the callback are told while the object still exists; delete this must stay last,
  // as no member may be touched after it.
  if (auto* dialog = dynamic_cast<CImageFileDlg*>(m_pOwner)) dialog->OnPreviewGone();
  if (m_onGone) m_onGone();
  m_ownedBitmap.reset();
  delete this;
}

// ---------------------------------------------------------------- CThumbnailCtrl

BOOL& CThumbnailCtrl::ThumbnailsEnabled() {
  static BOOL enabled = TRUE;
  return enabled;
}

CThumbnailCtrl::CThumbnailCtrl() = default;

CThumbnailCtrl::~CThumbnailCtrl() { DeleteItems(); }

void CThumbnailCtrl::SetWorldFileMode(BOOL world) {
  m_bWorldFiles = world;
  m_nThumbWidth = m_nThumbHeight = world ? 64 : 42;
}

void CThumbnailCtrl::DeleteItems() {
  // Both pointers refer to items in the list and would dangle after the loop.
  m_pHot = m_pSelected = nullptr;
  while (!m_items.IsEmpty()) delete static_cast<CThumbnailItem*>(m_items.RemoveHead());
}

// An index outside the list gives null, which HitTest relies on for the empty cells after the last
// item.
CThumbnailItem* CThumbnailCtrl::GetItem(int index) const {
  if (index < 0 || index >= GetItemCount()) return nullptr;
  return static_cast<CThumbnailItem*>(m_items.GetAt(m_items.FindIndex(index)));
}

// Rounds up: 30 items in 7 columns need (30 + 6) / 7 = 5 rows. The max prevents a division by
// zero.
int CThumbnailCtrl::GetRows() const {
  const int columns = std::max(1, m_nColumns);
  return (GetItemCount() + columns - 1) / columns;
}

// Fits the list to the folder of path and marks the chosen file. The path "z" stands for the
// folder already held, with the chosen file kept. While thumbnails are off, the chosen file is
// remembered but no folder is read.
void CThumbnailCtrl::ScanFolder(const CString& path) {
  if (path != "z") m_selectedFile = path;
  if (!ThumbnailsEnabled()) return;
  CString folder;
  const int slash = std::max(m_selectedFile.ReverseFind('/'), m_selectedFile.ReverseFind('\\'));
  if (path == "z") {
    folder = m_folder;
  } else if (slash >= 2) {
    folder = m_selectedFile.Left(slash + 1);
  } else if (CStudioApp* app = CStudioApp::Get()) {
    folder = app->GetSettingString("Config", "lastpath", "");
    if (!folder.IsEmpty() && folder.Right(1) != "/") folder += "/";
  }
  m_pHot = m_pSelected = nullptr;
  // An unchanged folder with items keeps its list, and so the bitmaps already made; an empty list
  // is read again.
  if (folder != m_folder || GetItemCount() == 0) {
    m_folder = folder;
    DeleteItems();
    static const char* const kImages[] = {".jpg", ".png", ".gif"};
    static const char* const kWorlds[] = {".tvx", ".zvw"};
    const auto patterns = m_bWorldFiles ? std::vector<const char*>(std::begin(kWorlds), std::end(kWorlds))
                                        : std::vector<const char*>(std::begin(kImages), std::end(kImages));
    std::vector<std::string> names;
    std::error_code error;
    if (!folder.IsEmpty())
      for (const auto& entry : std::filesystem::directory_iterator(std::string(folder), error))
        if (entry.is_regular_file(error)) names.push_back(entry.path().filename().string());
    // The listing is given in name order, which is stable.
    std::sort(names.begin(), names.end());
    // The files are grouped by extension, each group in name order: b.jpg comes before a.png.
    for (const char* pattern : patterns)
      for (const std::string& name : names)
        if (EndsWithNoCase(name, pattern)) {
          auto* item = new CThumbnailItem();
          item->m_path = folder + name.c_str();
          m_items.AddTail(item);
        }
  }
  for (POSITION pos = m_items.GetHeadPosition(); pos;) {
    auto* item = static_cast<CThumbnailItem*>(m_items.GetNext(pos));
    if (item->m_path.CompareNoCase(m_selectedFile) == 0) m_pSelected = item;
  }
  if (m_pOwner)
    if (CWnd* edit = m_pOwner->GetDlgItem(kFileNameEditId)) edit->SetFocus();
}

// On a miss the old selection stays, and FALSE tells OnFileNameChange to scan the folder instead.
// Case is ignored.
BOOL CThumbnailCtrl::SelectPath(const CString& path) {
  CThumbnailItem* found = nullptr;
  for (POSITION pos = m_items.GetHeadPosition(); pos;) {
    auto* item = static_cast<CThumbnailItem*>(m_items.GetNext(pos));
    if (item->m_path.CompareNoCase(path) == 0) {
      found = item;
      break;
    }
  }
  if (!found) return FALSE;
  m_pSelected = found;
  m_selectedFile = found->m_path;
  if (GetSafeHwnd()) Invalidate(FALSE);
  return TRUE;
}

// Fits as many cells as possible and spreads the leftover space: a client 400 wide with 42-pixel
// thumbnails gives 392 / 50 = 7 columns of 56.0 each. Bitmaps are made for visible rows alone, so
// a large folder is loaded as the user scrolls; items outside get -1 and are not drawn.
void CThumbnailCtrl::LayOut(int clientWidth, int clientHeight) {
  m_nMarginX = m_nMarginY = 4;
  const int areaWidth = clientWidth - 2 * m_nMarginX, areaHeight = clientHeight - 2 * m_nMarginY;
  m_nColumns = std::max(1, areaWidth / (m_nThumbWidth + 8));
  m_nVisibleRows = std::max(1, areaHeight / (m_nThumbHeight + 8));
  m_dCellWidth = double(std::max(1, areaWidth)) / m_nColumns;
  m_dCellHeight = double(std::max(1, areaHeight)) / m_nVisibleRows;
  // Clamps the old first row again, because a new size changes the number of rows. It needs the
  // column and row counts set above.
  SetFirstVisibleRow(m_nFirstRow);
  int index = 0;
  for (POSITION pos = m_items.GetHeadPosition(); pos; ++index) {
    auto* item = static_cast<CThumbnailItem*>(m_items.GetNext(pos));
    const int row = index / m_nColumns - m_nFirstRow;
    if (row < 0 || row >= m_nVisibleRows) {
      item->m_nColumn = item->m_nRow = -1;
      continue;
    }
    item->m_nColumn = index % m_nColumns;
    item->m_nRow = row;
    MakeBitmap(*item);
  }
}

// With 5 rows of which 3 are visible the first row may be 0 to 2; when all rows fit it is 0.
void CThumbnailCtrl::SetFirstVisibleRow(int row) {
  const int last = std::max(0, GetRows() - m_nVisibleRows);
  m_nFirstRow = std::clamp(row, 0, last);
}

// The rectangle is centred in its cell and leaves 2 pixels round the thumbnail for the frame. With
// cells 56 wide and a 42-pixel thumbnail, column 0 is centred at 32 and runs from 9 to 55.
CRect CThumbnailCtrl::CellRect(int column, int row) const {
  const int cx = int((column + 0.5) * m_dCellWidth) + m_nMarginX;
  const int cy = int((row + 0.5) * m_dCellHeight) + m_nMarginY;
  return CRect(cx - m_nThumbWidth / 2 - 2, cy - m_nThumbHeight / 2 - 2, cx + m_nThumbWidth / 2 + 2,
               cy + m_nThumbHeight / 2 + 2);
}

// Points in the margin or in the gap between two frames hit nothing. The visible row is shifted by
// m_nFirstRow to get the list index.
CThumbnailItem* CThumbnailCtrl::HitTest(CPoint point) const {
  if (point.x < m_nMarginX || point.y < m_nMarginY) return nullptr;
  const int column = int((point.x - m_nMarginX) / m_dCellWidth), row = int((point.y - m_nMarginY) / m_dCellHeight);
  if (column >= m_nColumns || row >= m_nVisibleRows) return nullptr;
  const CRect cell = CellRect(column, row);
  if (point.x < cell.left || point.x > cell.right || point.y < cell.top || point.y > cell.bottom) return nullptr;
  return GetItem(m_nColumns * (row + m_nFirstRow) + column);
}

void CThumbnailCtrl::MakeBitmap(CThumbnailItem& item) {
  if (item.m_bBitmapTried) return;
  // Set before the work, so a file that cannot be read is tried once and not on each paint.
  item.m_bBitmapTried = true;
  // The cache is named after the full path.
  std::error_code error;
  const std::filesystem::path full = std::filesystem::absolute(std::string(item.m_path), error);
  const CString cache = CStudioApp::GetThumbnailCachePath(error ? item.m_path : CString(full.string().c_str()));
  struct timespec imageTime {}, cacheTime {};
  RGBImageRec* image = nullptr;
  bool fromCache = false;
  // The cached picture counts only if it is strictly newer than the file; with equal times the
  // thumbnail is made again. World files do not use the cache.
  if (!m_bWorldFiles && ModifiedAt(item.m_path, imageTime) && ModifiedAt(cache, cacheTime) &&
      Earlier(imageTime, cacheTime)) {
    LoadTextureImage(cache, image, TRUE, FALSE);
    fromCache = image && image->m_pData;
  }
  if (fromCache) {
    // The cached picture as it is, rows flipped into the bitmap.
    auto bitmap = std::make_unique<CBitmap>();
    if (bitmap->CreateBitmap(image->m_nWidth, image->m_nHeight)) {
      CDC dc;
      dc.CreateCompatibleDC(nullptr);
      CBitmap* old = dc.SelectObject(bitmap.get());
      for (int y = 0; y < image->m_nHeight; ++y)
        for (int x = 0; x < image->m_nWidth; ++x) dc.SetPixel(x, image->m_nHeight - 1 - y, PixelColour(*image, x, y));
      dc.SelectObject(old);
      item.m_pBitmap = std::move(bitmap);
      item.m_nSource = 2;
    }
    delete image;
    return;
  }
  delete image;
  image = nullptr;
  LoadTextureImage(item.m_path, image, TRUE, FALSE);
  if (!image || !image->m_pData || image->m_nWidth < 1 || image->m_nHeight < 1) {
    delete image;
    return;
  }
  CBitmap* small = nullptr;
  BYTE* pixels = CMainFrame::MakeThumbnail(image, m_nThumbWidth, m_nThumbHeight, &small);
  delete image;
  item.m_pBitmap.reset(small);
  item.m_nSource = item.m_pBitmap ? 3 : 0;
  // Stores the new thumbnail for the next time. m_nSource ends as 1 when it was stored here, 2
  // when it came from the cache and 3 when it was made but not stored.
  if (pixels && !m_bWorldFiles && WriteJpegFile(cache, pixels, m_nThumbWidth, m_nThumbHeight)) item.m_nSource = 1;
  delete[] pixels;
}

void CThumbnailCtrl::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  dc.FillSolidRect(&client, RGB(188, 188, 188));
  if (ThumbnailsEnabled() && GetItemCount() > 0) {
    LayOut(client.Width(), client.Height());
    CDC source;
    source.CreateCompatibleDC(&dc);
    CPen black(PS_SOLID, 0, RGB(0, 0, 0)), dark(PS_SOLID, 0, RGB(88, 88, 88)), white(PS_SOLID, 0, RGB(255, 255, 255)),
        light(PS_SOLID, 0, RGB(165, 165, 165));
    // The second half goes on from the top right corner, where the first ended, so the order of
    // the lines matters.
    auto frame = [&dc](const CRect& r, CPen& topLeft, CPen& bottomRight) {
      dc.SelectObject(&topLeft);
      dc.MoveTo(r.left, r.bottom);
      dc.LineTo(r.left, r.top);
      dc.LineTo(r.right, r.top);
      dc.SelectObject(&bottomRight);
      dc.LineTo(r.right, r.bottom);
      dc.LineTo(r.left, r.bottom);
    };
    for (POSITION pos = m_items.GetHeadPosition(); pos;) {
      auto* item = static_cast<CThumbnailItem*>(m_items.GetNext(pos));
      if (item->m_nColumn < 0) continue;
      const CRect cell = CellRect(item->m_nColumn, item->m_nRow);
      if (item->m_pBitmap) {
        CBitmap* old = source.SelectObject(item->m_pBitmap.get());
        dc.BitBlt(cell.left + 2, cell.top + 2, m_nThumbWidth, m_nThumbHeight, &source, 0, 0, SRCCOPY);
        source.SelectObject(old);
      }
      // A pressed or chosen cell swaps its light and dark pens and so looks pushed in.
      const bool sunken = item == m_pHot || item == m_pSelected;
      CRect inner(cell.left + 1, cell.top + 1, cell.right - 1, cell.bottom - 1);
      frame(cell, sunken ? black : white, sunken ? white : black);
      frame(inner, sunken ? dark : light, sunken ? light : dark);
    }
    CRect outer(client.left, client.top, client.right - 1, client.bottom - 1);
    frame(outer, white, dark);
  }
  if (m_bFirstPaint) {
    // Cleared first, since moving the controls can paint the strip again.
    m_bFirstPaint = FALSE;
    if (m_pOwner) {
      m_pOwner->LayOutControls();
      if (CWnd* edit = m_pOwner->GetDlgItem(kFileNameEditId)) edit->SetFocus();
    }
  }
  // The row count depends on the columns set by the layout, so the scroll range is passed on from
  // here.
  if (m_pOwner) m_pOwner->SetScrollRange(std::max(0, GetRows() - m_nVisibleRows), m_nVisibleRows);
}

void CThumbnailCtrl::Report(CThumbnailItem* item, BOOL accept) {
  if (item && m_pOwner) m_pOwner->OnThumbnailPicked(FileNamePart(item->m_path), accept);
}

// A press only marks the item; the choice is made on release. Pressing the item already chosen
// does nothing.
void CThumbnailCtrl::OnLButtonDown(UINT, CPoint point) {
  CThumbnailItem* item = HitTest(point);
  if (!item || item == m_pSelected) return;
  m_pHot = item;
  m_bCaptured = true;
  SetCapture();
  Invalidate(FALSE);
}

void CThumbnailCtrl::OnMouseMove(UINT, CPoint point) {
  if (!m_bCaptured) return;
  CThumbnailItem* item = HitTest(point);
  if (item == m_pHot) return;
  // The mark follows the captured mouse, so a drag can end on another item; over a gap or the
  // chosen item nothing is marked.
  m_pHot = item && item != m_pSelected ? item : nullptr;
  Invalidate(FALSE);
}

void CThumbnailCtrl::OnLButtonUp(UINT, CPoint point) {
  if (!m_bCaptured) return;
  m_bCaptured = false;
  CThumbnailItem* item = HitTest(point);
  CThumbnailItem* picked = item && item == m_pHot ? item : nullptr;
  m_pHot = nullptr;
  if (picked) {
    m_pSelected = picked;
    m_selectedFile = picked->m_path;
  }
  ReleaseCapture();
  Invalidate(FALSE);
  // Report comes last, as it can lead to ScanFolder, which may delete the items.
  if (picked) Report(picked, FALSE);
}

// A double click also accepts the file. Outside the items HitTest gives null, which Report
// ignores.
void CThumbnailCtrl::OnLButtonDblClk(UINT, CPoint point) { Report(HitTest(point), TRUE); }

// ---------------------------------------------------------------- CImageFileDlg

CImageFileDlg::CImageFileDlg(BOOL bOpenFileDialog, LPCTSTR lpszDefExt, LPCTSTR lpszFileName, DWORD dwFlags,
                             LPCTSTR lpszFilter, CWnd* pParentWnd, BOOL bWorldFiles)
    : CFileDialog(bOpenFileDialog, lpszDefExt, lpszFileName, dwFlags | OFN_ENABLETEMPLATE, lpszFilter, pParentWnd),
      m_bWorldFiles(bWorldFiles ? 1 : 0) {
  m_ofn.lpTemplateName = MAKEINTRESOURCE(340);
  m_thumbnails.SetWorldFileMode(bWorldFiles);
  m_thumbnails.m_pOwner = this;
  m_pPreview = new CImagePreviewWnd(this);
  m_pPreview->SetWindowText(bWorldFiles ? "Zorv Studio Preview" : "Image Preview");
}

// After OnDestroy m_pPreview is null and nothing is left to do here; this covers a dialog that was
// never shown. The owner is forgotten first because PostNcDestroy would otherwise call back into
// the dialog.
CImageFileDlg::~CImageFileDlg() {
  if (m_pPreview) {
    CImagePreviewWnd* preview = m_pPreview;
    m_pPreview = nullptr;
    preview->ForgetOwner();
    preview->DestroyWindow();
  }
}

BOOL CImageFileDlg::OnInitDialog() {
  CFileDialog::OnInitDialog();
  CRect client;
  GetClientRect(&client);
  // LayOutControls does nothing while this is 0, so size messages that come before this point are
  // ignored.
  m_nTemplateHeight = client.Height();
  CRect bar(0, 0, 0, 0);
  if (CWnd* scroll = GetDlgItem(kScrollBarId)) scroll->GetWindowRect(&bar);
  const int stripWidth = std::max(60, int(client.Width() - bar.Width() - 14));
  const int stripHeight = std::max(60, int(bar.Height() > 0 ? bar.Height() : client.Height()));
  if (!m_thumbnails.GetSafeHwnd())
    m_thumbnails.CreateEx(0, nullptr, nullptr, WS_CHILD | WS_VISIBLE, 0, 0, stripWidth, stripHeight, this, kStripId);
  if (auto* check = dynamic_cast<CButton*>(GetDlgItem(kEnableThumbnailsId)))
    check->SetCheck(CThumbnailCtrl::ThumbnailsEnabled() ? 1 : 0);
  OnFolderChange();
  return TRUE;
}

void CImageFileDlg::LayOutControls() {
  // Moving the controls can lead back here through OnSize; the flag stops that recursion. It is
  // static and so shared by all dialogs.
  static bool busy = false;
  CWnd* scroll = GetDlgItem(kScrollBarId);
  if (busy || !scroll || m_nTemplateHeight == 0) return;
  busy = true;
  scroll->ShowWindow(CThumbnailCtrl::ThumbnailsEnabled() ? SW_SHOW : SW_HIDE);
  CRect client, bar;
  GetClientRect(&client);
  scroll->GetWindowRect(&bar);
  ScreenToClient(&bar);
  // With a client 400 wide and a bar of 16, the bar starts at 376 and the strip is 370 wide, which
  // leaves a gap of 6.
  scroll->MoveWindow(client.right - bar.Width() - 8, bar.top, bar.Width(), bar.Height());
  if (m_thumbnails.GetSafeHwnd())
    m_thumbnails.MoveWindow(0, bar.top, std::max(1, int(client.right - bar.Width() - 14)), std::max(1, int(bar.Height())));
  busy = false;
}

void CImageFileDlg::OnFolderChange() { m_thumbnails.ScanFolder(GetCurrentPath()); }

void CImageFileDlg::OnFileNameChange() {
  const CString path = GetCurrentPath();
  // A name with a star is a pattern and not a file, so strip and preview stay as they are.
  if (path.Find('*') >= 0) return;
  // While this is set OnThumbnailPicked returns at once, so the strip cannot change the name
  // during the update.
  m_bSelecting = 1;
  if (!m_thumbnails.SelectPath(path)) m_thumbnails.ScanFolder(path);
  m_bSelecting = 0;
  CString title = m_bWorldFiles ? "Zorv Studio Preview" : "Image Preview";
  RGBImageRec* image = nullptr;
  LoadTextureImage(path, image, TRUE, m_bMovie);
  if (!image || image->m_nWidth < 1 || image->m_nHeight < 1) {
    delete image;
    // The old preview bitmap is kept here, as the hidden window still points to it.
    if (m_pPreview) m_pPreview->ShowWindow(SW_HIDE);
    SetFocus();
    return;
  }
  CString suffix;
  // The assignment frees the bitmap the preview still points to, so ShowBitmap must follow with
  // the new one. If none could be made, it gets null and hides the window.
  m_pPreviewBitmap = MakeImagePreviewBitmap(*image, &suffix);
  delete image;
  title = FileNamePart(path) + suffix;
  if (m_pPreview) m_pPreview->ShowBitmap(m_pPreviewBitmap.get(), title);
  SetFocus();
}

// The name is set first, because both branches then read the current path. With accept the dialog
// ends; without it the strip and the preview are updated.
void CImageFileDlg::OnThumbnailPicked(LPCTSTR lpszFileName, BOOL accept) {
  if (m_bSelecting) return;
  SetFileNameText(lpszFileName);
  if (accept) {
    m_bAccepted = 1;
    SetChosenPath(GetCurrentPath());
    OnOK();
  } else {
    OnFileNameChange();
  }
}

void CImageFileDlg::SetScrollRange(int maximum, int page) {
  // This is called at the end of each strip paint, so unchanged values return before the bar is
  // touched.
  if (maximum == m_nScrollMax && page == m_nScrollPage) return;
  m_nScrollMax = maximum;
  m_nScrollPage = page;
  m_nScrollPos = std::clamp(m_nScrollPos, 0, std::max(0, maximum));
  if (auto* scroll = dynamic_cast<CScrollBar*>(GetDlgItem(kScrollBarId))) {
    scroll->EnableWindow(TRUE);
    scroll->SetScrollRange(0, std::max(0, maximum), FALSE);
    scroll->SetScrollPos(m_nScrollPos, TRUE);
  }
}

void CImageFileDlg::OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) {
  if (pScrollBar && pScrollBar != GetDlgItem(kScrollBarId)) return;
  int pos = m_nScrollPos;
  switch (nSBCode) {
    case SB_LINEUP: pos -= 1; break;
    case SB_LINEDOWN: pos += 1; break;
    case SB_PAGEUP: pos -= m_nScrollPage; break;
    case SB_PAGEDOWN: pos += m_nScrollPage; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: pos = static_cast<int>(nPos); break;
    case SB_TOP: pos = 0; break;
    case SB_BOTTOM: pos = m_nScrollMax; break;
    default: return;  // end of scrolling
  }
  // A page is the number of visible rows: from row 1 with 3 visible and a maximum of 2, page down
  // gives 4, which is cut to 2.
  pos = std::clamp(pos, 0, std::max(0, m_nScrollMax));
  m_thumbnails.SetFirstVisibleRow(pos);
  if (m_thumbnails.GetSafeHwnd()) m_thumbnails.Invalidate(FALSE);
  m_nScrollPos = pos;
  if (auto* scroll = dynamic_cast<CScrollBar*>(GetDlgItem(kScrollBarId))) scroll->SetScrollPos(pos, TRUE);
}

void CImageFileDlg::OnEnableThumbnails() {
  if (auto* check = dynamic_cast<CButton*>(GetDlgItem(kEnableThumbnailsId)))
    CThumbnailCtrl::ThumbnailsEnabled() = check->GetCheck() ? TRUE : FALSE;
  LayOutControls();
  m_thumbnails.ScanFolder("z");
  if (m_thumbnails.GetSafeHwnd()) m_thumbnails.Invalidate(FALSE);
}

BOOL CImageFileDlg::OnCommand(UINT nID, UINT nCode) {
  if (nID == kEnableThumbnailsId) {
    OnEnableThumbnails();
    return TRUE;
  }
  return CFileDialog::OnCommand(nID, nCode);
}

void CImageFileDlg::OnSize(UINT nType, int cx, int cy) {
  CFileDialog::OnSize(nType, cx, cy);
  LayOutControls();
}

void CImageFileDlg::OnPaint() {
  CFileDialog::OnPaint();
  if (m_bPendingMove) {
    // Cleared first so that the window is moved once and not on each paint; its size is kept.
    m_bPendingMove = 0;
    CRect frame;
    GetWindowRect(&frame);
    MoveWindow(m_nMoveX, m_nMoveY, frame.Width(), frame.Height(), FALSE);
  }
}

void CImageFileDlg::OnDestroy() {
  if (m_pPreview) {
    CImagePreviewWnd* preview = m_pPreview;
    m_pPreview = nullptr;
    preview->ForgetOwner();
    preview->DestroyWindow();
  }
  // The preview must be gone before the bitmap it draws is freed.
  m_pPreviewBitmap.reset();
  CFileDialog::OnDestroy();
}

// ---------------------------------------------------------------- CSaveImageFileDlg

CSaveImageFileDlg::CSaveImageFileDlg(BOOL bOpenFileDialog, LPCTSTR lpszDefExt, LPCTSTR lpszFileName, DWORD dwFlags,
                                     LPCTSTR lpszFilter, CWnd* pParentWnd)
    : CFileDialog(bOpenFileDialog, lpszDefExt, lpszFileName, dwFlags, lpszFilter, pParentWnd) {}

// This sets nothing and does not call the base class, so a new file type changes no name or
// extension here.
void CSaveImageFileDlg::OnTypeChange() {
  // The type change only reads the current path.
  const CString path = GetCurrentPath();
  (void)path;
}
