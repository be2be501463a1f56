// Picks over every classic-encoding file of the outside corpus in a plain
// perspective 3-D view (no grid, ground axis, icons or title bar) drawn on a
// background colour of its own: a probed pixel whose 9 x 9 neighbourhood
// shows only the background picks nothing, and at least 90 % of the probed
// pixels whose 7 x 7 neighbourhood is all drawn pick a node. Each file that
// breaks either rule is named with its figures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/mfc/msgbox.h"
#include "studio/document/vrml_doc.h"
#include "studio/shell/studio_app.h"
#include "studio/view/pick_filter.h"
#include "studio/view/vrml_view.h"

namespace fs = std::filesystem;

namespace {

std::vector<fs::path> ClassicFiles() {
  std::vector<fs::path> files;
  fs::path root = ZORV_CORPUS_DIR;
  std::error_code error;
  if (!fs::is_directory(root, error)) return files;
  for (auto it = fs::recursive_directory_iterator(root, error); it != fs::recursive_directory_iterator();
       it.increment(error)) {
    if (error) break;
    if (!it->is_regular_file()) continue;
    std::string lower = it->path().filename().string();
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    auto ends = [&](const char* suffix) {
      size_t n = std::char_traits<char>::length(suffix);
      return lower.size() >= n && lower.compare(lower.size() - n, n, suffix) == 0;
    };
    if (ends(".wrl") || ends(".x3dv") || ends(".wrz") || ends(".wrl.gz") || ends(".x3dv.gz"))
      files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

constexpr int kWidth = 160, kHeight = 120, kStep = 6;
// The background: a colour no world of the corpus paints large areas with.
const double kBackground[3] = {0.1, 0.6, 0.2};

}  // namespace

TEST(PickCorpus, PicksWhatThePictureShowsAndNothingElse) {
  std::vector<fs::path> files = ClassicFiles();
  if (files.empty()) GTEST_SKIP() << "no corpus at " << ZORV_CORPUS_DIR;
  static CStudioApp* app = [] {
    auto* a = new CStudioApp;
    a->m_installDir = ZORV_SOURCE_DIR "/studio/res/";
    a->m_bBatch = 1;
    return a;
  }();
  (void)app;
  const char* shardText = std::getenv("CORPUS_SHARD");
  const char* totalText = std::getenv("CORPUS_SHARDS");
  const size_t shard = shardText ? std::strtoul(shardText, nullptr, 10) : 0;
  const size_t total = totalText ? std::max<size_t>(1, std::strtoul(totalText, nullptr, 10)) : 1;
  unsigned char bg[3];
  for (int k = 0; k < 3; ++k) bg[k] = static_cast<unsigned char>(kBackground[k] * 255 + 0.5);
  int probedBackground = 0, probedDrawn = 0, drawnHits = 0, files_ = 0;
  std::vector<std::string> broken;
  for (size_t i = shard; i < files.size(); i += total) {
    const fs::path& file = files[i];
    auto old = AfxSetMessageBoxHandler([](LPCTSTR, UINT, UINT) { return IDOK; });
    CVrmlDoc document;
    document.OnNewDocument();
    CNode__* group = document.ImportWeb3DFile(file.string().c_str(), nullptr, nullptr, 4, nullptr);
    AfxSetMessageBoxHandler(old);
    if (!group) continue;  // the import corpus test holds the reader to its messages
    ++files_;
    CVrmlView view;
    view.AttachDocument(&document);
    view.OnSize(0, kWidth, kHeight);
    view.m_grid.m_bShowGrid = 0;
    view.m_bShowGroundAxis = 0;
    view.m_bAlwaysShowIcons = view.m_nShowIfSelected = view.m_bShowViewpointLightIcons = view.m_bShowUtilityIcons = 0;
    view.m_bShowTitleBar = 0;
    view.m_bOwnBackground = 1;
    for (int k = 0; k < 3; ++k) view.m_backgroundColour[k] = kBackground[k];
    view.ZoomToFit(nullptr);
    view.AcquireDC();
    view.FitOrthoView(0, nullptr, nullptr);
    view.DrawScene(nullptr, 0);
    view.ReleaseGLDC();
    std::vector<unsigned char> pixels(kWidth * kHeight * 4);
    ASSERT_TRUE(view.ReadFrame(pixels.data(), pixels.size())) << file;
    auto isBackground = [&](int x, int y) {
      const unsigned char* p = &pixels[(static_cast<size_t>(y) * kWidth + x) * 4];
      return std::abs(p[0] - bg[0]) < 3 && std::abs(p[1] - bg[1]) < 3 && std::abs(p[2] - bg[2]) < 3;
    };
    // Whether every pixel of the square around (x, y) is (or is not) background.
    auto square = [&](int x, int y, int r, bool background) {
      if (x - r < 0 || y - r < 0 || x + r >= kWidth || y + r >= kHeight) return false;
      for (int yy = y - r; yy <= y + r; ++yy)
        for (int xx = x - r; xx <= x + r; ++xx)
          if (isBackground(xx, yy) != background) return false;
      return true;
    };
    int wrong = 0, drawn = 0, hits = 0;
    for (int y = kStep / 2; y < kHeight; y += kStep)
      for (int x = kStep / 2; x < kWidth; x += kStep) {
        const bool empty = square(x, y, 4, true), full = !empty && square(x, y, 3, false);
        if (!empty && !full) continue;
        CPickFilter filter;
        filter.LoadSettings(&view);
        const bool picked = view.PickNode(&filter, x, y, nullptr, 0) != nullptr;
        if (empty) {
          ++probedBackground;
          if (picked) ++wrong;
        } else {
          ++drawn;
          if (picked) ++hits;
        }
      }
    probedDrawn += drawn;
    drawnHits += hits;
    if (wrong || hits * 10 < drawn * 9) {
      char line[512];
      std::snprintf(line, sizeof line, "%s: %d background pixels picked a node; %d of %d drawn pixels picked one",
                    file.string().c_str(), wrong, hits, drawn);
      broken.push_back(line);
    }
  }
  for (const std::string& line : broken) ADD_FAILURE() << line;
  std::printf("%d worlds: %d background probes, %d drawn probes of which %d picked\n", files_, probedBackground,
              probedDrawn, drawnHits);
}
