// zorv_capture: images of a world made through one off-screen 3-D view in
// capture mode, as the studio makes them.
//   zorv_capture [--view WxH] WORLD OUTDIR --thumbnail W H
//   zorv_capture [--view WxH] WORLD OUTDIR --cubemap DEF SIZE
//   zorv_capture [--view WxH] WORLD OUTDIR --spheremap DEF SIZE DIVISIONS
// The thumbnail goes to OUTDIR/thumb.png; the cube map to
// OUTDIR/DEF_cubemap_<face>.jpg (its size clamped as the generator's dialog
// clamps it). Every name stored is printed, one a line, and message-box
// texts as "message: <text>". Exit 0 once the operation has run, 1 when
// the world cannot be read, 2 for a bad command line.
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
#include "studio/view/scene_capture.h"
#include "studio/view/vrml_view.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: zorv_capture [--view WxH] WORLD OUTDIR (--thumbnail W H | --cubemap DEF SIZE | --spheremap DEF SIZE DIVISIONS)\n");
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
  std::vector<std::string> rest;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--view" && i + 1 < argc) {
      if (std::sscanf(argv[++i], "%dx%d", &width, &height) != 2 || width < 1 || height < 1 || width > 8192 ||
          height > 8192)
        return Usage();
    } else {
      rest.push_back(a);
    }
  }
  if (rest.size() != 5 && !(rest.size() == 6 && rest[2] == "--spheremap")) return Usage();
  std::error_code error;
  const std::string world = std::filesystem::absolute(rest[0], error).string();
  const std::string outDir = std::filesystem::absolute(rest[1], error).string();
  const std::string operation = rest[2];
  if (operation != "--thumbnail" && operation != "--cubemap" && operation != "--spheremap") return Usage();

  AfxSetMessageBoxHandler([](LPCTSTR text, UINT type, UINT) {
    std::printf("message: %s\n", text);
    return AfxDefaultMessageBoxAnswer(type);
  });
  CStudioApp app;
  app.m_installDir = ZORV_STAGE_DIR "/";
  app.m_bBatch = 1;
  auto* document = new CVrmlDoc;
  document->OnNewDocument();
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
  auto* view = new CVrmlView;
  view->AttachDocument(document);
  view->OnSize(0, width, height);

  if (operation == "--thumbnail") {
    const int w = std::atoi(rest[3].c_str()), h = std::atoi(rest[4].c_str());
    BYTE* bgr = RenderDocumentThumbnail(document, w, h);
    if (bgr) {
      // Blue, green, red from the bottom row up, to RGB rows from the top.
      std::vector<BYTE> rgb(static_cast<std::size_t>(w) * h * 3);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          for (int c = 0; c < 3; ++c)
            rgb[(static_cast<std::size_t>(h - 1 - y) * w + x) * 3 + c] =
                bgr[(static_cast<std::size_t>(y) * w + x) * 3 + (2 - c)];
      delete[] bgr;
      const std::string path = outDir + "/thumb.png";
      if (WritePngFile(path.c_str(), rgb.data(), w, h, rgb.size())) std::printf("%s\n", path.c_str());
    }
  } else if (operation == "--spheremap") {
    int size = std::atoi(rest[4].c_str());
    int divisions = rest.size() > 5 ? std::atoi(rest[5].c_str()) : 16;
    ClampEnvironmentMapValues(&size, &divisions);
    CNode__* node = document->FindNodeByDefName(rest[3].c_str(), nullptr, nullptr, false);
    if (node) {
      CString names[1];
      const CString chosen = CString(outDir.c_str()) + "/" + rest[3].c_str() + "_spheremap.jpg";
      if (GenerateSphereMapImage(document, node, size, divisions, chosen, names)) std::printf("%s\n", names[0].GetString());
    }
  } else {
    int size = std::atoi(rest[4].c_str());
    ClampEnvironmentMapValues(&size, nullptr);
    CNode__* node = document->FindNodeByDefName(rest[3].c_str(), nullptr, nullptr, false);
    if (node) {
      CString names[6];
      const CString chosen = CString(outDir.c_str()) + "/" + rest[3].c_str() + "_cubemap.jpg";
      if (GenerateCubeMapImages(document, node, size, chosen, names))
        for (const CString& name : names) std::printf("%s\n", name.GetString());
    }
  }
  delete view;
  delete document;
  return 0;
}
