// render_world: draws one frame of a world as a 3-D view of the studio does,
// without a window, into a PNG file.
//
//   render_world [--size WxH] [--ortho] [--view front|left|back|bottom|right|top|iso]
//                [--wireframe] [--scene-background] [--print-camera] (--new | WORLD) OUT.png
//
// A ".zvw" or ".tvx" world is opened, other files are imported; the view is
// set up at the size, zoomed to the whole scene and drawn once, title bar
// included. The last line of the output is "rendered WxH in <ms> ms".
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/mfc/msgbox.h"
#include "studio/document/vrml_doc.h"
#include "studio/shell/studio_app.h"
#include "studio/view/image_writers.h"
#include "studio/view/vrml_view.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: render_world [--size WxH] [--ortho] [--view front|left|back|bottom|right|top|iso] "
               "[--wireframe] [--scene-background] [--print-camera] (--new | WORLD) OUT.png\n");
  return 2;
}

bool EndsWithNoCase(const std::string& text, const char* tail) {
  std::size_t n = std::strlen(tail);
  if (text.size() < n) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(text[text.size() - n + i])) != tail[i]) return false;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int width = 640, height = 480;
  bool ortho = false, wireframe = false, sceneBackground = false, printCamera = false, newWorld = false;
  std::string viewName, world, out;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--size" && i + 1 < argc) {
      if (std::sscanf(argv[++i], "%dx%d", &width, &height) != 2 || width < 1 || height < 1 || width > 8192 ||
          height > 8192)
        return Usage();
    } else if (a == "--ortho") {
      ortho = true;
    } else if (a == "--view" && i + 1 < argc) {
      viewName = argv[++i];
    } else if (a == "--wireframe") {
      wireframe = true;
    } else if (a == "--scene-background") {
      sceneBackground = true;
    } else if (a == "--print-camera") {
      printCamera = true;
    } else if (a == "--new") {
      newWorld = true;
    } else if (!a.empty() && a[0] == '-') {
      return Usage();
    } else if (!newWorld && world.empty()) {
      world = a;
    } else if (out.empty()) {
      out = a;
    } else {
      return Usage();
    }
  }
  if (out.empty() && !world.empty() && newWorld) std::swap(out, world);
  if (out.empty() || (world.empty() && !newWorld)) return Usage();
  // Both paths are taken from the folder the program was started in: opening
  // a world changes the current folder to the world's.
  {
    std::error_code error;
    out = std::filesystem::absolute(out, error).string();
    if (!world.empty()) world = std::filesystem::absolute(world, error).string();
  }

  AfxSetMessageBoxHandler([](LPCTSTR text, UINT type, UINT) {
    std::fprintf(stderr, "%s\n", text);
    return AfxDefaultMessageBoxAnswer(type);
  });
  CStudioApp app;
  app.m_installDir = ZORV_STAGE_DIR "/";
  app.m_bBatch = 1;

  auto* document = new CVrmlDoc;
  document->OnNewDocument();
  if (!newWorld) {
    bool ok;
    if (EndsWithNoCase(world, ".zvw") || EndsWithNoCase(world, ".tvx"))
      ok = document->OnOpenDocument(world.c_str()) && !document->m_bOpenRefused;
    else
      ok = document->ImportWeb3DFile(world.c_str(), nullptr, nullptr, 4, nullptr) != nullptr;
    if (!ok) {
      std::fprintf(stderr, "Error: %s: the world could not be read\n", world.c_str());
      delete document;
      return 1;
    }
  }

  auto* view = new CVrmlView;
  view->AttachDocument(document);
  view->m_bOrthographic = ortho ? 1 : 0;
  view->m_bWireframe = wireframe ? 1 : 0;
  view->m_bOwnBackground = sceneBackground ? 0 : 1;
  view->m_strCaption = newWorld ? "Untitled" : world.substr(world.find_last_of('/') + 1).c_str();
  view->OnSize(0, width, height);
  if (!viewName.empty()) {
    struct Named {
      const char* name;
      void (CVrmlView::*set)();
    };
    const Named views[] = {{"front", &CVrmlView::SetFrontView},   {"left", &CVrmlView::SetLeftView},
                           {"back", &CVrmlView::SetBackView},     {"bottom", &CVrmlView::SetBottomView},
                           {"right", &CVrmlView::SetRightView},   {"top", &CVrmlView::SetTopView},
                           {"iso", &CVrmlView::SetIsoView}};
    bool found = false;
    for (const Named& v : views)
      if (viewName == v.name) {
        (view->*v.set)();
        found = true;
      }
    if (!found) return Usage();
  }
  view->ZoomToFit(nullptr);

  auto start = std::chrono::steady_clock::now();
  view->AcquireDC();
  view->FitOrthoView(0, nullptr, nullptr);
  view->DrawScene(nullptr, 0);
  std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 4);
  bool drawn = view->ReadFrame(pixels.data(), pixels.size());
  view->ReleaseGLDC();
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (!drawn) {
    std::fprintf(stderr, "Error: no OpenGL context could be made\n");
    return 1;
  }
  // The PNG writer takes rows in memory order; the frame is read top row first.
  if (!WritePngFile(out.c_str(), pixels.data(), width, height, pixels.size())) {
    std::fprintf(stderr, "Error: %s: the picture could not be written\n", out.c_str());
    return 1;
  }
  if (printCamera)
    std::printf("ppu=%.9g eye=%.9g,%.9g,%.9g axis=%.9g,%.9g,%.9g\n", view->m_dPixelsPerUnit, view->m_eye[0],
                view->m_eye[1], view->m_eye[2], view->m_viewMatrix[2], view->m_viewMatrix[5],
                view->m_viewMatrix[8]);
  std::printf("rendered %dx%d in %.1f ms\n", width, height, ms);
  delete view;
  delete document;
  return 0;
}
