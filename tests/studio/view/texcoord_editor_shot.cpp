// texcoord_editor_shot: a texture-coordinate editor window on an image,
// without a mesh, painted off screen.
//   texcoord_editor_shot IMAGE [--size WxH] [--range U0,V0,U1,V1]
//       [--pan DX DY] [--zoom-rect X0 Y0 X1 Y1] OUT.png
// The window opens as the studio opens it (a new view taking the
// document's pending editor record), the range is set, then the gesture runs
// through the view's mouse handlers (pan: tool mode 32, zoom rectangle: tool
// mode 1). Prints "bitmap BWxBH" and "range U0 V0 U1 V1" and writes the
// painted window as an RGB PNG. Exit 0 when written, 1 when the picture
// could not be had, 2 for a bad command line.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/mfc/msgbox.h"
#include "platform/ui/gdi.h"
#include "studio/document/tex_coord_editor_data.h"
#include "studio/document/tool_mode.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/rgb_image.h"
#include "studio/shell/studio_app.h"
#include "studio/view/image_writers.h"
#include "studio/view/vrml_view.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: texcoord_editor_shot IMAGE [--size WxH] [--range U0,V0,U1,V1] [--pan DX DY] "
               "[--zoom-rect X0 Y0 X1 Y1] OUT.png\n");
  return 2;
}

void Paint(CVrmlView* view) { view->OnDraw(nullptr); }

}  // namespace

int main(int argc, char** argv) {
  int width = 200, height = 200;
  bool hasRange = false, pan = false, zoom = false;
  double range[4] = {0, 0, 1, 1};
  int panBy[2] = {0, 0}, zoomRect[4] = {0, 0, 0, 0};
  std::vector<std::string> rest;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--size" && i + 1 < argc) {
      if (std::sscanf(argv[++i], "%dx%d", &width, &height) != 2 || width < 1 || height < 1 || width > 8192 ||
          height > 8192)
        return Usage();
    } else if (a == "--range" && i + 1 < argc) {
      if (std::sscanf(argv[++i], "%lf,%lf,%lf,%lf", &range[0], &range[1], &range[2], &range[3]) != 4) return Usage();
      hasRange = true;
    } else if (a == "--pan" && i + 2 < argc) {
      panBy[0] = std::atoi(argv[++i]);
      panBy[1] = std::atoi(argv[++i]);
      pan = true;
    } else if (a == "--zoom-rect" && i + 4 < argc) {
      for (int& v : zoomRect) v = std::atoi(argv[++i]);
      zoom = true;
    } else {
      rest.push_back(a);
    }
  }
  if (rest.size() != 2) return Usage();

  AfxSetMessageBoxHandler([](LPCTSTR text, UINT type, UINT) {
    std::printf("message: %s\n", text);
    return AfxDefaultMessageBoxAnswer(type);
  });
  CStudioApp app;
  app.m_installDir = ZORV_STAGE_DIR "/";
  app.m_bBatch = 1;
  auto* document = new CVrmlDoc;
  document->OnNewDocument();
  auto* image = new RGBImageRec;
  image->m_path = rest[0].c_str();
  // The Shape's texture as the studio has loaded it.
  image->EnsurePixels(FALSE);
  // The record as the document's opener leaves it pending for the next view.
  document->m_pPendingTexEditor = new CTexCoordEditorData(document, image, nullptr, 1, 0);
  app.m_bPendingTexCoordEditor = 1;
  auto* view = new CVrmlView;
  view->AttachDocument(document);
  view->OnSize(0, width, height);
  view->OnInitialUpdate();
  CTexCoordEditorData* record = view->TexCoordEditor();
  if (!record) {
    std::fprintf(stderr, "Error: the view did not become a texture-coordinate editor\n");
    return 1;
  }
  if (hasRange) {
    for (int i = 0; i < 4; ++i) record->m_range[i] = range[i];
    record->UpdateRangeSize();
  }
  Paint(view);
  BITMAP size{};
  if (record->m_pBitmap && record->m_pBitmap->GetBitmap(&size))
    std::printf("bitmap %dx%d\n", size.bmWidth, size.bmHeight);
  else
    std::printf("bitmap none\n");
  if (pan || zoom) {
    const CPoint from = pan ? CPoint(width / 2, height / 2) : CPoint(zoomRect[0], zoomRect[1]);
    const CPoint to = pan ? CPoint(from.x + panBy[0], from.y + panBy[1]) : CPoint(zoomRect[2], zoomRect[3]);
    document->SetToolMode(pan ? 32 : 1, false);
    view->OnLButtonDown(MK_LBUTTON, from);
    view->OnMouseMove(MK_LBUTTON, to);
    view->OnLButtonUp(0, to);
    Paint(view);
  }
  std::printf("range %.9g %.9g %.9g %.9g\n", record->m_range[0], record->m_range[1], record->m_range[2],
              record->m_range[3]);
  std::vector<unsigned char> rgba(static_cast<std::size_t>(width) * height * 4);
  if (!view->ReadFrame(rgba.data(), rgba.size())) {
    std::fprintf(stderr, "Error: the window's picture could not be read\n");
    return 1;
  }
  std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * height * 3);
  for (std::size_t p = 0; p < static_cast<std::size_t>(width) * height; ++p)
    for (int c = 0; c < 3; ++c) rgb[p * 3 + c] = rgba[p * 4 + c];
  if (!WritePngFile(rest[1].c_str(), rgb.data(), width, height, rgb.size())) {
    std::fprintf(stderr, "Error: %s could not be written\n", rest[1].c_str());
    return 1;
  }
  delete view;
  delete document;
  delete image;
  return 0;
}
