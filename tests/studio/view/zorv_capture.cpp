// zorv_capture: images of a world made through one off-screen 3-D view in
// capture mode, as the studio makes them.
//   zorv_capture [--view WxH] WORLD OUTDIR --thumbnail W H
//   zorv_capture [--view WxH] WORLD OUTDIR --cubemap DEF SIZE
//   zorv_capture [--view WxH] WORLD OUTDIR --spheremap DEF SIZE DIVISIONS
//   zorv_capture [--view WxH] WORLD OUTDIR --bake DEF W H INTENSITY
// The thumbnail goes to OUTDIR/thumb.png; the maps go through the
// Environment Map Generator (its dialog answered, so its clamps apply) to
// OUTDIR/DEF_cubemap_<face>.jpg or OUTDIR/DEF_spheremap.jpg; the bake goes
// through Bake Lights Onto Texture with the Shape DEF current to
// OUTDIR/DEF_Bake.jpg and then prints "texcoords UMIN UMAX VMIN VMAX" and
// "texscale SU SV". Every name stored is printed, one a line, and message-box
// texts as "message: <text>". Exit 0 once the operation has run, 1 when
// the world cannot be read, 2 for a bad command line.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/mfc/msgbox.h"
#include "platform/ui/cdialog.h"
#include "platform/ui/commdlg.h"
#include "platform/ui/dialog_template.h"
#include "platform/ui/test_responder.h"
#include "studio/scene/appearance.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/mesh_geometry.h"
#include "studio/document/vrml_doc.h"
#include "studio/shell/studio_app.h"
#include "studio/view/image_writers.h"
#include "studio/view/scene_capture.h"
#include "studio/view/vrml_view.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: zorv_capture [--view WxH] WORLD OUTDIR (--thumbnail W H | --cubemap DEF SIZE | --spheremap DEF SIZE "
               "DIVISIONS | --bake DEF W H INTENSITY)\n");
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
  if (rest.size() < 3) return Usage();
  const std::size_t wanted = rest[2] == "--spheremap" ? 6 : rest[2] == "--bake" ? 7 : 5;
  if (rest.size() != wanted) return Usage();
  std::error_code error;
  const std::string world = std::filesystem::absolute(rest[0], error).string();
  const std::string outDir = std::filesystem::absolute(rest[1], error).string();
  const std::string operation = rest[2];
  if (operation != "--thumbnail" && operation != "--cubemap" && operation != "--spheremap" && operation != "--bake")
    return Usage();

  AfxSetMessageBoxHandler([](LPCTSTR text, UINT type, UINT) {
    std::printf("message: %s\n", text);
    return AfxDefaultMessageBoxAnswer(type);
  });
  std::string templateErrors;
  AfxLoadDialogTemplates(ZORV_STAGE_DIR "/stf/tool_dialogs.dlg", &templateErrors);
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
  } else if (operation == "--bake") {
    CNode__* node = document->FindNodeByDefName(rest[3].c_str(), nullptr, nullptr, false);
    if (node) {
      const std::string chosen = outDir + "/" + rest[3] + "_Bake.jpg";
      CTestResponder responder;
      responder.ExpectDialog(434, [&rest](CDialog& dlg) {
        dlg.SetDlgItemText(1321, rest[4].c_str());
        dlg.SetDlgItemText(1154, rest[5].c_str());
        dlg.SetDlgItemText(1155, rest[6].c_str());
        dlg.PressButton(IDOK);
      });
      responder.ExpectDialog(0, [&chosen](CDialog& dlg) {
        if (auto* file = dynamic_cast<CFileDialog*>(&dlg)) file->SetChosenPath(chosen.c_str());
        dlg.PressButton(IDOK);
      });
      responder.AnswerMessageBox([](const CString& text, UINT) {
        std::printf("message: %s\n", text.GetString());
        return IDOK;
      });
      std::filesystem::remove(chosen, error);
      document->SetCurrentNode(node);
      document->OnBakeLights();
      if (std::filesystem::exists(chosen)) std::printf("%s\n", chosen.c_str());
      // The face set's texture coordinates and the texture transform after
      // the bake.
      CNode__* shape = node->m_nNodeKind == kNodeShape ? node : nullptr;
      CNode__* geometry = shape ? static_cast<CShape*>(shape)->m_pGeometry : nullptr;
      if (geometry && geometry->m_nNodeKind == kNodeFaces) {
        auto* faces = static_cast<CFaces*>(geometry);
        double low[2] = {1e30, 1e30}, high[2] = {-1e30, -1e30};
        for (int i = 0; i < faces->m_texCoordCount; ++i)
          for (int c = 0; c < 2; ++c) {
            low[c] = std::min(low[c], faces->m_texCoords[2 * i + c]);
            high[c] = std::max(high[c], faces->m_texCoords[2 * i + c]);
          }
        if (faces->m_texCoordCount > 0)
          std::printf("texcoords %g %g %g %g\n", low[0], high[0], low[1], high[1]);
      }
      if (CTextureTransform* transform = shape ? shape->GetShapeTextureTransform() : nullptr)
        std::printf("texscale %g %g\n", transform->m_Scale[0], transform->m_Scale[1]);
    }
  } else {
    // Through the Environment Map Generator, its dialog and the save dialog
    // answered as a person would.
    const bool cube = operation == "--cubemap";
    CNode__* node = document->FindNodeByDefName(rest[3].c_str(), nullptr, nullptr, false);
    if (node) {
      const std::string chosen = outDir + "/" + rest[3] + (cube ? "_cubemap.jpg" : "_spheremap.jpg");
      CTestResponder responder;
      responder.ExpectDialog(381, [&rest, cube](CDialog& dlg) {
        dlg.CheckRadioButton(1426, 1427, cube ? 1427 : 1426);
        dlg.SetDlgItemText(1428, rest[4].c_str());
        if (!cube) dlg.SetDlgItemText(1154, rest[5].c_str());
        dlg.PressButton(IDOK);
      });
      responder.ExpectDialog(0, [&chosen](CDialog& dlg) {
        if (auto* file = dynamic_cast<CFileDialog*>(&dlg)) file->SetChosenPath(chosen.c_str());
        dlg.PressButton(IDOK);
      });
      CString names[6];
      bool cubic = false;
      if (document->GenerateEnvironmentMap(node, names, &cubic))
        for (const CString& name : names)
          if (!name.IsEmpty()) std::printf("%s\n", name.GetString());
    }
  }
  delete view;
  delete document;
  return 0;
}
