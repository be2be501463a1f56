// capture_frame: one frame of a world rendered in an off-screen view in the
// clean capture state and read back as the texture-generation commands read
// it.
//   capture_frame [--size WxH] [--bgr] [--stride N] [--raw FILE]
//       [--accumulate TWxTH] WORLD OUT.png
//   capture_frame --dialogs
// WORLD is opened (imported when not .zvw), drawn inside
// SaveViewForCapture / RestoreViewAfterCapture and read with
// CaptureFrameToImage into a buffer prefilled with 0xAB whose rows are N
// pixels apart (RGB order unless --bgr). The buffer's bytes go as they are
// to FILE and, as an upright RGB picture, to OUT.png. Prints
//   state before|during|after own-background B ground-axis G icons I grid G wireframe W ortho O
// and with --accumulate the hit counts of AccumulateFrameToTexture over a
// TW x TH texture with corner texture coordinates (0, 0)-(1, 1): "counts",
// then one line per texel row, the bottom row first.
// --dialogs opens Bake Lights Onto Texture and the Environment Map Generator
// through the test responder and prints "dialog ID CAPTION" and one
// "ctl ID KIND enabled E checked C text "TEXT"" line per control; the
// Environment Map Generator is printed once more after a click on
// "Spherical Environment Map".
// Exit 0 when done, 1 when the world cannot be read or nothing could be
// rendered, 2 for a bad command line.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/mfc/msgbox.h"
#include "platform/ui/cdialog.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog_template.h"
#include "platform/ui/test_responder.h"
#include "platform/ui/uiapp.h"
#include "studio/document/view_data.h"
#include "studio/document/vrml_doc.h"
#include "studio/shell/studio_app.h"
#include "studio/view/capture_dialogs.h"
#include "studio/view/image_writers.h"
#include "studio/view/render_capture.h"
#include "studio/view/vrml_view.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: capture_frame [--size WxH] [--bgr] [--stride N] [--raw FILE] [--accumulate TWxTH] WORLD "
               "OUT.png\n       capture_frame --dialogs\n");
  return 2;
}

bool EndsWithNoCase(const std::string& text, const char* tail) {
  const std::size_t n = std::strlen(tail);
  if (text.size() < n) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(text[text.size() - n + i])) != tail[i]) return false;
  return true;
}

void PrintState(const char* when, const CVrmlView& view) {
  std::printf("state %s own-background %d ground-axis %d icons %d grid %d wireframe %d ortho %d\n", when,
              view.m_bOwnBackground, view.m_bShowGroundAxis, view.m_bAlwaysShowIcons, view.m_grid.m_bShowGrid,
              view.m_bWireframe, view.m_bOrthographic);
}

const char* KindName(ZorvCtlKind kind) {
  switch (kind) {
    case ZorvCtlKind::Static: return "static";
    case ZorvCtlKind::Edit: return "edit";
    case ZorvCtlKind::Button: return "button";
    case ZorvCtlKind::Check: return "check";
    case ZorvCtlKind::Radio: return "radio";
    case ZorvCtlKind::Group: return "group";
    default: return "other";
  }
}

void PrintDialog(UINT id, CDialog& dialog) {
  CString caption;
  dialog.GetWindowText(caption);
  std::printf("dialog %u %s\n", id, caption.GetString());
  for (CWnd* control : dialog.GetControlsInOrder()) {
    const ZorvCtlKind kind = control->GetControlKind();
    int checked = 0;
    if (auto* button = dynamic_cast<CButton*>(control); button && (kind == ZorvCtlKind::Check || kind == ZorvCtlKind::Radio))
      checked = button->GetCheck();
    CString text;
    control->GetWindowText(text);
    std::printf("ctl %d %s enabled %d checked %d text \"%s\"\n", control->GetDlgCtrlID(), KindName(kind),
                control->IsWindowEnabled() ? 1 : 0, checked, text.GetString());
  }
}

int Dialogs() {
  AfxEnsureUiApplication();
  std::string errors;
  AfxLoadDialogTemplates(ZORV_STAGE_DIR "/stf/tool_dialogs.dlg", &errors);
  if (!errors.empty()) std::fprintf(stderr, "%s", errors.c_str());
  CTestResponder responder;
  responder.ExpectDialog(434, [](CDialog& dialog) {
    PrintDialog(434, dialog);
    dialog.PressButton(IDCANCEL);
  });
  responder.ExpectDialog(381, [](CDialog& dialog) {
    PrintDialog(381, dialog);
    dialog.PressButton(1426);
    PrintDialog(381, dialog);
    dialog.PressButton(IDCANCEL);
  });
  CBakeLightsDlg bake;
  bake.DoModal();
  CEnvMapDlg environment;
  environment.DoModal();
  std::fflush(stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int width = 128, height = 128, stride = -1, textureWidth = 0, textureHeight = 0;
  bool rgb = true;
  std::string raw;
  std::vector<std::string> rest;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--dialogs") {
      return argc == 2 ? Dialogs() : Usage();
    } else if (a == "--size" && i + 1 < argc) {
      if (std::sscanf(argv[++i], "%dx%d", &width, &height) != 2 || width < 1 || height < 1 || width > 4096 ||
          height > 4096)
        return Usage();
    } else if (a == "--bgr") {
      rgb = false;
    } else if (a == "--stride" && i + 1 < argc) {
      stride = std::atoi(argv[++i]);
      if (stride > 8192) return Usage();
    } else if (a == "--raw" && i + 1 < argc) {
      raw = argv[++i];
    } else if (a == "--accumulate" && i + 1 < argc) {
      if (std::sscanf(argv[++i], "%dx%d", &textureWidth, &textureHeight) != 2 || textureWidth < 1 ||
          textureHeight < 1 || textureWidth > 1024 || textureHeight > 1024)
        return Usage();
    } else {
      rest.push_back(a);
    }
  }
  if (rest.size() != 2) return Usage();
  // A stride below the width would overlap the rows.
  if (stride >= 0 && stride < width) return Usage();
  std::error_code error;
  const std::string world = std::filesystem::absolute(rest[0], error).string();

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
  if (EndsWithNoCase(world, ".zvw"))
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
  view->OnInitialUpdate();
  // The pictures carry no title bar.
  view->m_bShowTitleBar = 0;

  const int rowPixels = stride >= 0 ? stride : width;
  std::vector<BYTE> buffer(static_cast<std::size_t>(rowPixels) * height * 3, 0xAB);
  CRenderCapture capture;
  capture.m_pImage = buffer.data();
  capture.m_nTextureWidth = capture.m_nViewportWidth = width;
  capture.m_nTextureHeight = capture.m_nViewportHeight = height;
  capture.m_nRowStride = stride;

  PrintState("before", *view);
  CViewData saved;
  view->SaveViewForCapture(&saved);
  PrintState("during", *view);
  view->ZoomToFit(nullptr);
  view->AcquireDC();
  view->DrawScene(nullptr, 0);
  view->MakeCurrent();
  const int read = CaptureFrameToImage(&capture, FALSE, rgb ? TRUE : FALSE);
  std::vector<BYTE> counts;
  int accumulated = -1;
  if (textureWidth > 0) {
    CRenderCapture texture;
    counts.assign(static_cast<std::size_t>(textureWidth) * textureHeight * 3, 0);
    std::vector<float> sums(counts.size(), 0.0f);
    texture.m_nMode = 4;
    texture.m_pImage = counts.data();
    texture.m_pAccumulation = sums.data();
    texture.m_nTextureWidth = textureWidth;
    texture.m_nTextureHeight = textureHeight;
    texture.m_nViewportWidth = width;
    texture.m_nViewportHeight = height;
    const double corners[8] = {0, 0, 1, 0, 0, 1, 1, 1};
    std::memcpy(texture.m_cornerTexCoords, corners, sizeof corners);
    accumulated = CaptureFrameToImage(&texture, FALSE, TRUE);
  }
  view->ReleaseGLDC();
  view->RestoreViewAfterCapture(&saved);
  PrintState("after", *view);
  if (!read) {
    std::fprintf(stderr, "Error: the frame could not be read back\n");
    return 1;
  }
  if (accumulated >= 0) {
    std::printf("counts\n");
    for (int row = 0; row < textureHeight; ++row) {
      for (int column = 0; column < textureWidth; ++column) {
        const BYTE* texel = counts.data() + (static_cast<std::size_t>(row) * textureWidth + column) * 3;
        std::printf("%s%d", column ? " " : "", texel[0] | (texel[1] << 8));
      }
      std::printf("\n");
    }
  }
  if (!raw.empty()) {
    if (FILE* file = std::fopen(raw.c_str(), "wb")) {
      std::fwrite(buffer.data(), 1, buffer.size(), file);
      std::fclose(file);
    } else {
      std::fprintf(stderr, "Error: %s could not be written\n", raw.c_str());
      return 1;
    }
  }
  // Upright and red, green, blue.
  std::vector<BYTE> picture(static_cast<std::size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    const BYTE* in = buffer.data() + static_cast<std::size_t>(y) * rowPixels * 3;
    BYTE* out = picture.data() + static_cast<std::size_t>(height - 1 - y) * width * 3;
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c) out[3 * x + c] = in[3 * x + (rgb ? c : 2 - c)];
  }
  if (!WritePngFile(rest[1].c_str(), picture.data(), width, height, picture.size())) {
    std::fprintf(stderr, "Error: %s could not be written\n", rest[1].c_str());
    return 1;
  }
  delete view;
  delete document;
  return 0;
}
