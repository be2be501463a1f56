// image_probe: the studio's image tools from the command line, for tests.
//
//   image_probe movie CLIP [--time T | --fraction F]... [--shot OUT.png]
//     open 1 frame WxH texture TWxTH duration D   (open 0 when unconnected)
//     seek T frames N                             after each seek
//   The image record (texture size, upright) goes to OUT.png after the last
//   seek.
//
//   image_probe bump OUT.jpg [--size WxH] [LAYER]...
//     LAYER = mode=M:file=F[:gain=G][:stretch=1][:offset=X,Y]
//     size WxH (the record after the build) or null; OUT.jpg is written as
//     the bump-map dialog's OK writes it.
//
//   image_probe preview IMAGE [--world]
//     title TEXT, bitmap WxH (bitmap none when nothing is shown)
//   image_probe folder DIR [--world] [--select NAME] [--thumbnails 0|1]
//     item NAME per item in order, selected NAME|none, layout COLUMNS
//     VISIBLE-ROWS, scroll max M page P, cache PATH per cache file written
//     or reused
//   image_probe bump-dialog [--layers N] [--output NAME] [--ok]
//     ctl ID KIND enabled E checked C text "TEXT" per control of dialog 415;
//     with --ok also output FILE written 0|1
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/mfc/cstring.h"
#include "studio/scene/movie_texture_renderer.h"
#include "studio/scene/rgb_image.h"
#include "studio/scene/texture_images.h"
#include "studio/shell/studio_app.h"
#include "platform/ui/dialog_template.h"
#include "platform/ui/gdi.h"
#include "platform/ui/test_responder.h"
#include "platform/ui/uiapp.h"
#include "platform/ui/controls.h"
#include "studio/view/bump_map.h"
#include "studio/view/bump_map_dlg.h"
#include "studio/view/image_file_dlg.h"
#include "studio/view/image_writers.h"

namespace {

// Runs one of five image tools and prints its results as plain lines on stdout for a calling test
// to compare. main picks the tool by the first argument and passes on the rest, so argv[0] inside
// a tool is its own first argument. Movie and Bump work directly on image records. Preview, Folder
// and BumpDialog load the window resources, register a handler with a CTestResponder and open a
// dialog; the handler prints what it finds and closes it. Exit code 2 means bad arguments, 1 a
// tool that failed and 0 a finished run.
int Usage() {
  std::fprintf(stderr,
               "usage: image_probe movie CLIP [--time T | --fraction F]... [--shot OUT.png]\n"
               "       image_probe bump OUT.jpg [--size WxH] [mode=M:file=F[:gain=G][:stretch=1][:offset=X,Y]]...\n"
               "       image_probe preview IMAGE [--world]\n"
               "       image_probe folder DIR [--world] [--select NAME] [--thumbnails 0|1]\n"
               "       image_probe bump-dialog [--layers N] [--output NAME] [--ok]\n");
  return 2;
}

// Accepts the text only if strtod uses all of it: "1.5" passes, while "1.5x" and an empty text
// fail. The value is overwritten even on failure.
bool ParseNumber(const char* text, double& value) {
  char* end = nullptr;
  value = std::strtod(text, &end);
  return end && end != text && *end == '\0';
}

// The record's rows are bottom-up: the PNG's first row is the top.
bool WriteUpright(const RGBImageRec& image, const char* path) {
  // Rows are taken as three bytes per pixel without padding, so a record with another component
  // count must not be passed in.
  const std::size_t row = static_cast<std::size_t>(image.m_nWidth) * 3;
  std::vector<BYTE> upright(row * image.m_nHeight);
  // With a height of 4, output row 0 comes from record row 3 and output row 3 from record row 0.
  for (int y = 0; y < image.m_nHeight; ++y)
    std::memcpy(upright.data() + row * y, image.m_pData + row * (image.m_nHeight - 1 - y), row);
  return WritePngFile(path, upright.data(), image.m_nWidth, image.m_nHeight, upright.size());
}

// Reads all options before opening the clip, so a bad one prints no partial result. Seeks run in
// the order given; the position of --shot does not matter, as the picture is taken after the last
// seek.
int Movie(int argc, char** argv) {
  if (argc < 1) return Usage();
  const char* clip = argv[0];
  struct Seek {
    bool fraction;
    double value;
  };
  std::vector<Seek> seeks;
  const char* shot = nullptr;
  for (int i = 1; i < argc; ++i) {
    const bool time = std::strcmp(argv[i], "--time") == 0, fraction = std::strcmp(argv[i], "--fraction") == 0;
    // An option that stands last without its value fails this test and ends in the usage text.
    if ((time || fraction) && i + 1 < argc) {
      double v = 0;
      if (!ParseNumber(argv[++i], v)) return Usage();
      seeks.push_back({fraction, v});
    } else if (std::strcmp(argv[i], "--shot") == 0 && i + 1 < argc) {
      shot = argv[++i];
    } else {
      return Usage();
    }
  }
  RGBImageRec* image = LoadMovieFrame(clip);
  // A record without a movie counts as not opened. It still has to be deleted, and deleting null
  // does nothing.
  if (!image || !image->m_pMovie) {
    std::printf("open 0\n");
    delete image;
    return 1;
  }
  // Borrowed from the image record: the pointer must not be used after the record is deleted.
  CMovieTextureRenderer* movie = image->m_pMovie;
  std::printf("open 1 frame %dx%d texture %dx%d duration %.3f\n", movie->GetWidth(), movie->GetHeight(),
              movie->GetTexWidth(), movie->GetTexHeight(), movie->GetDuration());
  for (const Seek& s : seeks) {
    if (s.fraction)
      movie->SeekMovieToFraction(s.value, nullptr);
    else
      movie->SeekMovieToTime(s.value, nullptr);
    // The outcome of the wait is not looked at: the line is printed either way, and the frame
    // count tells the caller what arrived.
    movie->WaitForFrame(3000);
    std::printf("seek %g frames %llu\n", s.value, static_cast<unsigned long long>(movie->GetFramesCopied()));
  }
  int status = 0;
  if (shot) {
    // Holds the frame lock while the pixels are copied and written, so that a new frame cannot
    // change them halfway. The guard ends with this block, before the record is deleted; a mutex
    // must not be destroyed while locked.
    std::lock_guard<std::mutex> guard(movie->FrameLock());
    if (!WriteUpright(*image, shot)) {
      std::fprintf(stderr, "cannot write %s\n", shot);
      status = 1;
    }
  }
  std::fflush(stdout);
  delete image;
  return status;
}

// One layer from "mode=M:file=F[:gain=G][:stretch=1][:offset=X,Y]".
bool ParseLayer(const std::string& text, CBumpMapLayer& layer) {
  std::size_t start = 0;
  // For "mode=4:file=a.png" the parts start at 0 and 7; the second ends at the text's length, 17,
  // so start becomes 18 and the loop stops. The <= lets an empty text or a trailing colon through
  // as an empty part, which is then refused for lacking "=".
  while (start <= text.size()) {
    std::size_t end = text.find(':', start);
    if (end == std::string::npos) end = text.size();
    const std::string part = text.substr(start, end - start);
    const std::size_t eq = part.find('=');
    if (eq == std::string::npos) return false;
    // Only the first "=" separates, so a file name may contain more of them. It cannot contain a
    // colon, which always starts a new part.
    const std::string key = part.substr(0, eq), value = part.substr(eq + 1);
    double v = 0;
    if (key == "file") {
      layer.m_strBaseTexture = value.c_str();
    } else if (key == "offset") {
      int x = 0, y = 0;
      // Both numbers are required: "3,4" sets the offset, "3" refuses the whole layer. Fields set
      // by earlier parts keep their values, so a refused layer is half filled.
      if (std::sscanf(value.c_str(), "%d,%d", &x, &y) != 2) return false;
      layer.m_nOffsetX = x;
      layer.m_nOffsetY = y;
    } else if (ParseNumber(value.c_str(), v)) {
      if (key == "mode")
        layer.m_nMode = static_cast<int>(v);
      else if (key == "gain")
        layer.m_dGain = v;
      else if (key == "stretch")
        layer.m_bStretchToFit = v != 0;
      else
        return false;
    } else {
      return false;
    }
    start = end + 1;
  }
  return true;
}

// Every argument other than --size with a value becomes one layer, in command-line order. A
// misspelt option therefore also reaches ParseLayer, which refuses it.
int Bump(int argc, char** argv) {
  if (argc < 1) return Usage();
  CBumpMapData record;
  record.m_strOutputFile = argv[0];
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc) {
      int w = 0, h = 0;
      if (std::sscanf(argv[++i], "%dx%d", &w, &h) != 2) return Usage();
      record.m_nWidth = w;
      record.m_nHeight = h;
    } else if (!ParseLayer(argv[i], *record.AddLayer())) {
      return Usage();
    }
  }
  RGBImageRec* image = nullptr;
  // Two separate results come back: the image tells whether something was built, the return value
  // whether the file was written. A built image with a failed write prints its size and still
  // exits with 1.
  const BOOL written = WriteBumpMapOutput(&record, nullptr, &image);
  if (image)
    std::printf("size %dx%d\n", record.m_nWidth, record.m_nHeight);
  else
    std::printf("null\n");
  // The built image is handed to the caller, who must delete it.
  delete image;
  return written ? 0 : 1;
}

void StartWindows() {
  AfxEnsureUiApplication();
  std::string errors;
  // Load errors go to stderr and the run continues, which keeps stdout free for the result lines.
  AfxLoadResourceFolder(ZORV_STAGE_DIR "/stf", &errors);
  if (!errors.empty()) std::fprintf(stderr, "%s", errors.c_str());
}

int Preview(int argc, char** argv) {
  if (argc < 1) return Usage();
  const char* image = argv[0];
  BOOL world = FALSE;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--world") == 0)
      world = TRUE;
    else
      return Usage();
  }
  StartWindows();
  CTestResponder responder;
  responder.ExpectDialog(340, [&](CDialog& dialog) {
    auto& dlg = dynamic_cast<CImageFileDlg&>(dialog);
    // The path is set as if chosen in the dialog, and only then is the preview window asked for
    // its title and bitmap.
    dlg.SetChosenPath(image);
    CImagePreviewWnd* preview = dlg.GetPreview();
    CString title;
    if (preview) preview->GetWindowText(title);
    std::printf("title %s\n", title.GetString());
    BITMAP info{};
    // The order of the tests matters: the window and its bitmap are checked for null before
    // GetBitmap fills info. A hidden preview reports "none" even if it still holds a bitmap.
    if (preview && preview->IsWindowVisible() && preview->GetShownBitmap() && preview->GetShownBitmap()->GetBitmap(&info))
      std::printf("bitmap %dx%d\n", int(info.bmWidth), int(info.bmHeight));
    else
      std::printf("bitmap none\n");
    dlg.PressButton(IDCANCEL);
  });
  CImageFileDlg dialog(TRUE, world ? "zvw" : "jpg", nullptr, OFN_HIDEREADONLY, nullptr, nullptr, world);
  dialog.DoModal();
  std::fflush(stdout);
  return 0;
}

int Folder(int argc, char** argv) {
  if (argc < 1) return Usage();
  std::string dir = argv[0];
  if (dir.empty() || dir.back() != '/') dir += '/';
  BOOL world = FALSE;
  std::string select;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--world") == 0) {
      world = TRUE;
    } else if (std::strcmp(argv[i], "--select") == 0 && i + 1 < argc) {
      select = argv[++i];
    } else if (std::strcmp(argv[i], "--thumbnails") == 0 && i + 1 < argc) {
      // This assigns through a reference to a setting of the class, not of one strip, so it can be
      // made before the dialog exists.
      CThumbnailCtrl::ThumbnailsEnabled() = std::atoi(argv[++i]) != 0;
    } else {
      return Usage();
    }
  }
  StartWindows();
  CTestResponder responder;
  responder.ExpectDialog(340, [&](CDialog& dialog) {
    auto& dlg = dynamic_cast<CImageFileDlg&>(dialog);
    if (!select.empty()) dlg.SetChosenPath((dir + select).c_str());
    CThumbnailCtrl& strip = dlg.GetThumbnails();
    CRect client(0, 0, 0, 0);
    if (strip.GetSafeHwnd()) strip.GetClientRect(&client);
    // The layout comes first, since the row counts used for the scroll range result from it. With
    // 4 rows of which 2 are visible the maximum is 2; when everything fits it is held at 0 instead
    // of going negative.
    strip.LayOut(client.Width(), client.Height());
    dlg.SetScrollRange(std::max(0, strip.GetRows() - strip.GetVisibleRows()), strip.GetVisibleRows());
    for (int i = 0; i < strip.GetItemCount(); ++i) {
      const CString& path = strip.GetItem(i)->m_path;
      // Cuts at the last slash of either kind. Without one both searches give -1, and Mid(0) keeps
      // the whole name.
      std::printf("item %s\n", path.Mid(std::max(path.ReverseFind('/'), path.ReverseFind('\\')) + 1).GetString());
    }
    CThumbnailItem* selected = strip.GetSelectedItem();
    if (selected)
      std::printf("selected %s\n", selected->m_path.Mid(selected->m_path.ReverseFind('/') + 1).GetString());
    else
      std::printf("selected none\n");
    std::printf("layout %d %d\n", strip.GetColumns(), strip.GetVisibleRows());
    std::printf("scroll max %d page %d\n", dlg.m_nScrollMax, dlg.m_nScrollPage);
    for (int i = 0; i < strip.GetItemCount(); ++i) {
      CThumbnailItem* item = strip.GetItem(i);
      // Source 1 is a thumbnail made and written now, 2 one read back from the cache; an item
      // whose picture did not load has 0 and gets no line.
      if (item->m_nSource == 1 || item->m_nSource == 2)
        std::printf("cache %s\n", CStudioApp::GetThumbnailCachePath(item->m_path).GetString());
    }
    dlg.PressButton(IDCANCEL);
  });
  CImageFileDlg dialog(TRUE, world ? "zvw" : "jpg", (dir + (world ? "*.zvw" : "*.jpg")).c_str(), OFN_HIDEREADONLY,
                       nullptr, nullptr, world);
  dialog.DoModal();
  std::fflush(stdout);
  return 0;
}

// Kinds without a name of their own give "other", so each ctl line keeps the same number of
// fields.
const char* KindName(ZorvCtlKind kind) {
  switch (kind) {
    case ZorvCtlKind::Static: return "static";
    case ZorvCtlKind::Picture: return "picture";
    case ZorvCtlKind::Frame: return "frame";
    case ZorvCtlKind::Group: return "group";
    case ZorvCtlKind::Edit: return "edit";
    case ZorvCtlKind::Button: return "button";
    case ZorvCtlKind::Check: return "check";
    case ZorvCtlKind::Radio: return "radio";
    case ZorvCtlKind::Combo: return "combo";
    case ZorvCtlKind::List: return "list";
    default: return "other";
  }
}

// Unlike the other tools this one needs no argument, so option parsing starts at 0. Without
// options it opens the dialog on one default layer and cancels it.
int BumpDialog(int argc, char** argv) {
  int layers = 1;
  std::string output;
  bool ok = false;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--layers") == 0 && i + 1 < argc)
      layers = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--output") == 0 && i + 1 < argc)
      output = argv[++i];
    else if (std::strcmp(argv[i], "--ok") == 0)
      ok = true;
    else
      return Usage();
  }
  StartWindows();
  CBumpMapData record;
  // A count that is not a number reads as 0 and leaves the record without layers.
  for (int i = 0; i < layers; ++i) record.AddLayer();
  record.m_strOutputFile = output.c_str();
  CTestResponder responder;
  responder.ExpectDialog(415, [&](CDialog& dialog) {
    for (CWnd* control : dialog.GetControlsInOrder()) {
      const ZorvCtlKind kind = control->GetControlKind();
      int checked = 0;
      // Only check boxes and radio buttons have a meaningful state here; other controls report 0.
      if (auto* button = dynamic_cast<CButton*>(control); button && (kind == ZorvCtlKind::Check || kind == ZorvCtlKind::Radio))
        checked = button->GetCheck();
      CString text;
      // A list is printed as its entries joined by "|": two layers without texture give
      // "Empty|Empty".
      if (kind == ZorvCtlKind::List) {
        auto* list = dynamic_cast<CListBox*>(control);
        for (int i = 0; list && i < list->GetCount(); ++i) {
          CString item;
          list->GetText(i, item);
          text += (i ? "|" : "") + item;
        }
      } else {
        control->GetWindowText(text);
      }
      std::printf("ctl %d %s enabled %d checked %d text \"%s\"\n", control->GetDlgCtrlID(), KindName(kind),
                  control->IsWindowEnabled() ? 1 : 0, checked, text.GetString());
    }
    // The button is pressed after the printing, so the ctl lines show the dialog as it opened.
    dialog.PressButton(ok ? IDOK : IDCANCEL);
  });
  CBumpMapDlg dialog(&record, nullptr);
  const INT_PTR result = dialog.DoModal();
  if (ok) {
    const CString& file = record.m_strOutputFile;
    struct stat st {};
    // Needs all three: the dialog ended with OK, it left a name in the record, and a file exists
    // there. A failed build clears the name and so gives "output none written 0", while the exit
    // code stays 0.
    const bool written = result == IDOK && !file.IsEmpty() && ::stat(file, &st) == 0;
    std::printf("output %s written %d\n", file.IsEmpty() ? "none" : file.GetString(), written ? 1 : 0);
  }
  std::fflush(stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string command = argv[1];
  // The check above keeps argc - 2 from going negative. For a command without arguments it is 0,
  // which is why the tools that need one test for it themselves.
  if (command == "movie") return Movie(argc - 2, argv + 2);
  if (command == "bump") return Bump(argc - 2, argv + 2);
  if (command == "preview") return Preview(argc - 2, argv + 2);
  if (command == "folder") return Folder(argc - 2, argv + 2);
  if (command == "bump-dialog") return BumpDialog(argc - 2, argv + 2);
  return Usage();
}
