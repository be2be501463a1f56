// The image file dialog over a test-made folder: the scan's patterns and
// order, case-insensitive selection, previews (tiled, compressed, grey,
// missing, wildcards), the strip's layout and scrolling, and the thumbnail
// cache.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/dialog_template.h"
#include "platform/ui/gdi.h"
#include "platform/ui/test_responder.h"
#include "platform/ui/uiapp.h"
#include "platform/ui/winmsg.h"
#include "studio/scene/rgb_image.h"
#include "studio/shell/studio_app.h"
#include "studio/view/image_file_dlg.h"
#include "studio/view/image_writers.h"

namespace {

void LoadResources() {
  static bool loaded = false;
  if (loaded) return;
  loaded = true;
  AfxEnsureUiApplication();
  std::string errors;
  AfxLoadResourceFolder(ZORV_SOURCE_DIR "/studio/res/stf", &errors);
  EXPECT_TRUE(errors.empty()) << errors;
}

std::filesystem::path Folder(const char* name) {
  const char* tmp = std::getenv("TEST_TMPDIR");
  auto dir = std::filesystem::path(tmp ? tmp : "/tmp") / "image_dialogs" / name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

void WritePng(const std::filesystem::path& path, int width, int height, BYTE value = 90) {
  std::vector<BYTE> pixels(std::size_t(width) * height * 3, value);
  ASSERT_TRUE(WritePngFile(path.c_str(), pixels.data(), width, height, pixels.size()));
}

std::unique_ptr<RGBImageRec> Solid(int width, int height, int components, BYTE value) {
  auto holder = std::make_unique<RGBImageRec>();
  RGBImageRec& image = *holder;
  image.m_nWidth = width;
  image.m_nHeight = height;
  image.m_nComponents = components;
  image.m_pData = new BYTE[std::size_t(width) * height * components];
  std::fill(image.m_pData, image.m_pData + std::size_t(width) * height * components, value);
  return holder;
}

std::vector<std::string> Names(CThumbnailCtrl& strip) {
  std::vector<std::string> names;
  for (int i = 0; i < strip.GetItemCount(); ++i)
    names.push_back(std::filesystem::path(strip.GetItem(i)->m_path.GetString()).filename().string());
  return names;
}

TEST(ImagePreview, BitmapsAreTiledCompressedOrPlain) {
  LoadResources();
  struct Case {
    int width, height;
    int bitmapWidth, bitmapHeight;
    const char* suffix;
  };
  const Case cases[] = {{40, 20, 80, 100, " (tiled)"},
                        {1024, 256, 102, 256, " (compressed)"},
                        {100, 60, 100, 60, ""},
                        {10, 400, 10, 100, " (compressed)"}};
  for (const Case& c : cases) {
    auto image = Solid(c.width, c.height, 3, 70);
    CString suffix;
    std::unique_ptr<CBitmap> bitmap = MakeImagePreviewBitmap(*image, &suffix);
    ASSERT_NE(bitmap, nullptr);
    BITMAP info{};
    bitmap->GetBitmap(&info);
    EXPECT_EQ(info.bmWidth, c.bitmapWidth) << c.width << "x" << c.height;
    EXPECT_EQ(info.bmHeight, c.bitmapHeight) << c.width << "x" << c.height;
    EXPECT_STREQ(suffix.GetString(), c.suffix);
  }
  // Grey images stay grey; the bottom row of the image is the bottom row of
  // the bitmap (and every tile's).
  auto grey = Solid(40, 20, 1, 77);
  grey->m_pData[0] = 200;  // bottom-left pixel
  std::unique_ptr<CBitmap> bitmap = MakeImagePreviewBitmap(*grey, nullptr);
  CDC dc;
  dc.CreateCompatibleDC(nullptr);
  CBitmap* old = dc.SelectObject(bitmap.get());
  EXPECT_EQ(dc.GetPixel(5, 5), RGB(77, 77, 77));
  EXPECT_EQ(dc.GetPixel(0, 99), RGB(200, 200, 200));
  EXPECT_EQ(dc.GetPixel(40, 79), RGB(200, 200, 200));
  dc.SelectObject(old);
  RGBImageRec empty;
  EXPECT_EQ(MakeImagePreviewBitmap(empty, nullptr), nullptr);
}

TEST(ImagePreview, RecordBitmapsSampleLargeAndRepeatTinySides) {
  LoadResources();
  struct Case {
    int width, height, bitmapWidth, bitmapHeight;
  };
  // Limits 2 and 256, as the preview window asks: above 256 every
  // (side / 200)-th pixel, below 2 a hundredfold.
  for (const Case& c : {Case{1024, 256, 204, 256}, Case{1, 30, 100, 30}, Case{300, 600, 300, 200}, Case{40, 20, 40, 20}}) {
    auto image = Solid(c.width, c.height, 3, 10);
    std::unique_ptr<CBitmap> bitmap(image->CreatePreviewBitmap(FALSE, 2, 256));
    ASSERT_NE(bitmap, nullptr);
    BITMAP info{};
    bitmap->GetBitmap(&info);
    EXPECT_EQ(info.bmWidth, c.bitmapWidth) << c.width << "x" << c.height;
    EXPECT_EQ(info.bmHeight, c.bitmapHeight) << c.width << "x" << c.height;
  }
  // The flag swaps red and blue; the first buffer row is the bottom line.
  auto image = Solid(4, 4, 3, 0);
  image->m_pData[0] = 250;  // first pixel: red, or blue when swapped
  for (const BOOL swap : {FALSE, TRUE}) {
    std::unique_ptr<CBitmap> bitmap(image->CreatePreviewBitmap(swap, 2, 256));
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap* old = dc.SelectObject(bitmap.get());
    EXPECT_EQ(dc.GetPixel(0, 3), swap ? RGB(0, 0, 250) : RGB(250, 0, 0));
    EXPECT_EQ(dc.GetPixel(0, 0), RGB(0, 0, 0));
    dc.SelectObject(old);
  }
  RGBImageRec empty;
  EXPECT_EQ(empty.CreatePreviewBitmap(FALSE, 2, 256), nullptr);
}

TEST(ImageFileDialog, ScansPatternsSelectsAnyCaseAndPreviews) {
  LoadResources();
  const auto dir = Folder("scan");
  WritePng(dir / "b.gif", 8, 8);  // a PNG under a GIF name: listed, not loadable as GIF
  WritePng(dir / "Tiny.PNG", 40, 20);
  WritePng(dir / "a.png", 64, 64);
  std::ofstream(dir / "notes.txt") << "text";
  std::ofstream(dir / "broken.jpg") << "not a picture";
  std::ofstream(dir / "world.zvw") << "";
  CTestResponder responder;
  std::vector<std::string> names;
  CString selected, shownTitle;
  bool shown = false, hiddenForBroken = false, wildcardKept = false;
  responder.ExpectDialog(340, [&](CDialog& dialog) {
    auto& dlg = dynamic_cast<CImageFileDlg&>(dialog);
    names = Names(dlg.GetThumbnails());
    dlg.SetChosenPath((dir / "tiny.png").c_str());  // another case: the same item
    if (CThumbnailItem* item = dlg.GetThumbnails().GetSelectedItem()) selected = item->m_path;
    if (CImagePreviewWnd* preview = dlg.GetPreview()) {
      dlg.SetChosenPath((dir / "Tiny.PNG").c_str());
      shown = preview->IsWindowVisible() && preview->GetShownBitmap();
      preview->GetWindowText(shownTitle);
      dlg.SetChosenPath((dir / "broken.jpg").c_str());
      hiddenForBroken = !preview->IsWindowVisible();
      dlg.SetChosenPath((dir / "Tiny.PNG").c_str());
      dlg.SetChosenPath((dir / "*.png").c_str());
      CString title;
      preview->GetWindowText(title);
      wildcardKept = preview->IsWindowVisible() && title == "Tiny.PNG (tiled)";
    }
    dlg.PressButton(IDCANCEL);
  });
  CImageFileDlg dialog(TRUE, "jpg", (dir / "a.png").c_str(), OFN_HIDEREADONLY,
                       "PNG Image Files (*.png)|*.png||", nullptr, FALSE);
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  // Patterns in turn (jpg, png, gif), names in order within each.
  EXPECT_EQ(names, (std::vector<std::string>{"broken.jpg", "Tiny.PNG", "a.png", "b.gif"}));
  EXPECT_EQ(std::string(selected.GetString()), (dir / "Tiny.PNG").string());
  EXPECT_TRUE(shown);
  EXPECT_STREQ(shownTitle.GetString(), "Tiny.PNG (tiled)");
  EXPECT_TRUE(hiddenForBroken);
  EXPECT_TRUE(wildcardKept);
}

TEST(ImageFileDialog, PickedThumbnailsPreviewOrAcceptTheFile) {
  LoadResources();
  const auto dir = Folder("pick");
  WritePng(dir / "one.png", 40, 20);
  WritePng(dir / "two.png", 60, 60);
  CTestResponder responder;
  CString title;
  responder.ExpectDialog(340, [&](CDialog& dialog) {
    auto& dlg = dynamic_cast<CImageFileDlg&>(dialog);
    dlg.OnThumbnailPicked("one.png", FALSE);  // a click: the name and the preview follow
    if (dlg.GetPreview()) dlg.GetPreview()->GetWindowText(title);
    // While the dialog selects a thumbnail itself, nothing echoes.
    dlg.m_bSelecting = 1;
    dlg.OnThumbnailPicked("two.png", TRUE);
    dlg.m_bSelecting = 0;
    dlg.OnThumbnailPicked("two.png", TRUE);  // a double click: taken as OK
  });
  CImageFileDlg dialog(TRUE, "png", (dir / "*.png").c_str(), OFN_HIDEREADONLY, nullptr, nullptr, FALSE);
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_STREQ(title.GetString(), "one.png (tiled)");
  EXPECT_EQ(dialog.m_bAccepted, 1);
  EXPECT_EQ(std::string(dialog.GetPathName().GetString()), (dir / "two.png").string());
}

TEST(ImageFileDialog, WorldFileModeListsWorldsInBiggerCells) {
  LoadResources();
  const auto dir = Folder("worlds");
  std::ofstream(dir / "one.tvx") << "";
  std::ofstream(dir / "two.zvw") << "";
  WritePng(dir / "picture.png", 8, 8);
  CThumbnailCtrl strip;
  strip.SetWorldFileMode(TRUE);
  strip.ScanFolder((dir / "two.zvw").c_str());
  EXPECT_EQ(Names(strip), (std::vector<std::string>{"one.tvx", "two.zvw"}));
  EXPECT_EQ(strip.GetThumbnailWidth(), 64);
  ASSERT_NE(strip.GetSelectedItem(), nullptr);
  EXPECT_EQ(strip.GetSelectedItem(), strip.GetItem(1));
}

TEST(ImageFileDialog, TenItemsInThreeColumnsScrollByTwoRows) {
  LoadResources();
  const auto dir = Folder("layout");
  for (int i = 0; i < 10; ++i) WritePng(dir / ("p" + std::to_string(i) + ".png"), 8, 8);
  CImageFileDlg dialog(TRUE, "png", nullptr, OFN_HIDEREADONLY, nullptr, nullptr, FALSE);
  CThumbnailCtrl& strip = dialog.GetThumbnails();
  strip.ScanFolder((dir / "p0.png").c_str());
  ASSERT_EQ(strip.GetItemCount(), 10);
  strip.LayOut(3 * 50 + 8, 2 * 50 + 8);
  EXPECT_EQ(strip.GetColumns(), 3);
  EXPECT_EQ(strip.GetVisibleRows(), 2);
  EXPECT_EQ(strip.GetRows(), 4);
  dialog.SetScrollRange(strip.GetRows() - strip.GetVisibleRows(), strip.GetVisibleRows());
  EXPECT_EQ(dialog.m_nScrollMax, 2);
  EXPECT_EQ(dialog.m_nScrollPage, 2);
  dialog.OnVScroll(SB_BOTTOM, 0, nullptr);
  EXPECT_EQ(strip.GetFirstVisibleRow(), 2);
  dialog.OnVScroll(SB_PAGEDOWN, 0, nullptr);
  EXPECT_EQ(dialog.m_nScrollPos, 2);  // held at the maximum
  strip.LayOut(3 * 50 + 8, 2 * 50 + 8);
  // Rows 2 and 3 are shown: items 6 to 9, the last row with one item.
  EXPECT_EQ(strip.GetItem(5)->m_nRow, -1);
  EXPECT_EQ(strip.GetItem(6)->m_nRow, 0);
  EXPECT_EQ(strip.GetItem(9)->m_nRow, 1);
  EXPECT_EQ(strip.GetItem(9)->m_nColumn, 0);
  // The middle of the last shown item's cell hits it; the margin does not.
  const int cx = int(0.5 * 50) + 4, cy = int(1.5 * 50) + 4;
  EXPECT_EQ(strip.HitTest(CPoint(cx, cy)), strip.GetItem(9));
  EXPECT_EQ(strip.HitTest(CPoint(1, 1)), nullptr);
  dialog.OnVScroll(SB_LINEUP, 0, nullptr);
  EXPECT_EQ(strip.GetFirstVisibleRow(), 1);
}

TEST(ImageFileDialog, ThumbnailsAreCachedUntilTheImageIsNewer) {
  LoadResources();
  const auto dir = Folder("cache");
  const auto image = dir / "Photo One.png";
  WritePng(image, 100, 80, 150);
  const CString cache = CStudioApp::GetThumbnailCachePath(image.c_str());
  std::filesystem::remove(cache.GetString());
  // The cache lives in the private folder, named by the path's letters.
  EXPECT_NE(cache.Find("_42x42.jpg"), -1);
  EXPECT_EQ(cache.Find(' '), -1);
  auto sourceOfFirst = [&] {
    CThumbnailCtrl strip;
    strip.ScanFolder(image.c_str());
    strip.LayOut(200, 200);
    return strip.GetItem(0)->m_nSource;
  };
  EXPECT_EQ(sourceOfFirst(), 1);  // made and written
  ASSERT_TRUE(std::filesystem::exists(cache.GetString()));
  EXPECT_EQ(sourceOfFirst(), 2);  // read back
  // An image newer than its cache is made again.
  const struct timespec later[2] = {{std::time(nullptr) + 100, 0}, {std::time(nullptr) + 100, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, image.c_str(), later, 0), 0);
  EXPECT_EQ(sourceOfFirst(), 1);
  // A file that does not load gets no thumbnail and no cache file.
  std::ofstream(dir / "broken.png") << "no";
  CThumbnailCtrl strip;
  strip.ScanFolder((dir / "broken.png").c_str());
  strip.LayOut(200, 200);
  ASSERT_EQ(strip.GetItemCount(), 2);  // "Photo One.png", "broken.png"
  EXPECT_EQ(strip.GetItem(1)->m_nSource, 0);
  EXPECT_FALSE(strip.GetItem(1)->m_pBitmap);
  EXPECT_FALSE(std::filesystem::exists(CStudioApp::GetThumbnailCachePath((dir / "broken.png").c_str()).GetString()));
}

}  // namespace
