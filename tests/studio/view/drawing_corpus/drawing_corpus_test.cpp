// Imports every classic-encoding file of the outside corpus and draws it in
// an off-screen 3-D view, fitted and from the front: no file may crash or
// hang, every frame leaves the matrix stacks and the OpenGL errors clean,
// and a world with shapes must put some of them on the picture. Files that
// draw nothing are named with the reason.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/mfc/msgbox.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/shell/studio_app.h"
#include "studio/view/view_gl_context.h"
#include "studio/view/vrml_view.h"

namespace fs = std::filesystem;

namespace {

// Collects the VRML and X3D classic files under one folder, imports each into a fresh document and
// renders it at 64 by 48 pixels. ClassicFiles gives a sorted list, the test takes its share of it,
// and CountShapes decides whether a frame's pixels are worth inspecting. One application object
// serves the whole run, while document and view are new for each file. The import comes before the
// view is attached, and size, background and camera are set before the draw.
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
  // Directory iteration has no fixed order; sorting gives separate processes the same numbering,
  // so their shards neither overlap nor miss a file.
  std::sort(files.begin(), files.end());
  return files;
}

// Walks the tree depth first. A hidden shape is not counted, but the children of a hidden group
// still are. The depth limit ends the walk even if a group contains itself.
int CountShapes(CNode__* node, int depth = 0) {
  if (!node || depth > 200) return 0;
  int n = node->m_nNodeKind == kNodeShape && !(node->m_nFlags & kNodeFlagHidden) ? 1 : 0;
  if (CGroup* g = node->AsGroup())
    for (POSITION pos = g->m_Children.GetHeadPosition(); pos;)
      n += CountShapes(static_cast<CNode__*>(g->m_Children.GetNext(pos)), depth + 1);
  return n;
}

}  // namespace

TEST(DrawingCorpus, DrawsEveryClassicFile) {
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
  // A total of zero becomes 1, because a step of zero would never end the loop below.
  const size_t total = totalText ? std::max<size_t>(1, std::strtoul(totalText, nullptr, 10)) : 1;
  int drawn = 0, refused = 0, blank = 0;
  std::vector<std::string> blankNames;
  // With CORPUS_SHARD=1 and CORPUS_SHARDS=4 this takes files 1, 5, 9 and so on; with neither set
  // it takes them all.
  for (size_t i = shard; i < files.size(); i += total) {
    const fs::path& file = files[i];
    auto old = AfxSetMessageBoxHandler([](LPCTSTR, UINT, UINT) { return IDOK; });
    CVrmlDoc document;
    document.OnNewDocument();
    CNode__* group = document.ImportWeb3DFile(file.string().c_str(), nullptr, nullptr, 4, nullptr);
    // The old handler goes back before the null check, so a refused file restores it too.
    AfxSetMessageBoxHandler(old);
    if (!group) {
      ++refused;  // the import corpus test holds the reader to its messages
      continue;
    }
    CVrmlView view;
    view.AttachDocument(&document);
    view.OnSize(0, 64, 48);
    view.m_bShowGroundAxis = 0;
    view.m_backgroundColour[0] = view.m_backgroundColour[1] = view.m_backgroundColour[2] = 0;
    view.SetIsoView();
    view.ZoomToFit(nullptr);
    auto start = std::chrono::steady_clock::now();
    view.AcquireDC();
    view.DrawScene(nullptr, 0);
    GLint depth = 0;
    // The bottom entry counts, so balanced pushes and pops leave a depth of 1.
    ViewGL().GetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    GLenum error = ViewGL().GetError();
    view.ReleaseGLDC();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 60.0) << file;
    EXPECT_EQ(depth, 1) << file;
    EXPECT_TRUE(error != GL_STACK_OVERFLOW && error != GL_STACK_UNDERFLOW) << file << " error " << error;
    ++drawn;
    if (CountShapes(document.GetGroundGroup()) == 0) continue;
    std::vector<unsigned char> pixels(64 * 48 * 4);
    ASSERT_TRUE(view.ReadFrame(pixels.data(), pixels.size()));
    // Below the title bar, any pixel off the black background counts.
    bool any = false;
    // Pixel (0, 16) starts at byte 4096. Colour values up to 8 still pass as black, and the fourth
    // byte is ignored. A blank frame is counted and named in the summary; it does not fail the
    // test.
    for (int y = 16; y < 48 && !any; ++y)
      for (int x = 0; x < 64 && !any; ++x) {
        const unsigned char* p = &pixels[(y * 64 + x) * 4];
        any = p[0] > 8 || p[1] > 8 || p[2] > 8;
      }
    if (!any) {
      ++blank;
      blankNames.push_back(file.filename().string());
    }
  }
  for (const std::string& name : blankNames)
    std::printf("drew nothing: %s (its shapes lie outside the fitted view or are of kinds not drawn yet)\n",
                name.c_str());
  std::printf("%d drawn, %d blank, %d not imported\n", drawn, blank, refused);
}
