// The view's title bar: a banner and the caption drawn in OpenGL with a
// texture font, as screen-aligned quads in front of the scene.
#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/win/folders.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/numeric.h"
#include "studio/scene/rgb_image.h"
#include "studio/scene/texture_images.h"
#include "studio/shell/studio_app.h"
#include "studio/view/image_readers.h"
#include "studio/view/view_gl_context.h"
#include "studio/view/vrml_view.h"

namespace {

// The program-wide title-bar resources: the inactive and active banner, the
// font and its glyph table, and the texture names made from them in one
// share group of contexts.
struct TitleBarResources {
  // Set before the files are read, so a missing file is not tried again at each frame.
  bool loaded = false;
  int bannerWidth = 0, bannerHeight = 0;
  std::vector<unsigned char> banner[2];  // RGB, bottom row first
  int fontWidth = 0, fontHeight = 0;
  std::vector<unsigned char> font;  // RGBA, bottom row first
  bool hasGlyphs = false;
  // Per character: left, first t, width and height, as fractions of the font texture.
  float glyphs[128][4] = {};
  GLint names[3] = {-1, -1, -1};
  int shareGroup = 0;
};

TitleBarResources& Resources() {
  static TitleBarResources resources;
  return resources;
}

CString g_installFolderOverride;

// Tries the override, then the application's folder, then ZorvInstallFolder. The loader appends
// "stf/" directly, so the folder has to end with a separator.
CString InstallFolder() {
  if (!g_installFolderOverride.IsEmpty()) return g_installFolderOverride;
  if (CStudioApp* app = CStudioApp::Get())
    if (!app->m_installDir.IsEmpty()) return app->m_installDir;
  return CString(ZorvInstallFolder().c_str());
}

// Makes (or binds) the texture of one resource; false without its pixels.
bool BindResource(CVrmlView* view, int index, GLint filter) {
  TitleBarResources& r = Resources();
  const ZorvGLApi& gl = ViewGL();
  const unsigned char* pixels = index < 2 ? r.banner[index].data() : r.font.data();
  int width = index < 2 ? r.bannerWidth : r.fontWidth, height = index < 2 ? r.bannerHeight : r.fontHeight;
  GLenum format = index < 2 ? GL_RGB : GL_RGBA;
  if ((index < 2 ? r.banner[index].empty() : r.font.empty()) || width <= 0 || height <= 0) return false;
  // Texture names are valid only in the share group that made them, so a view of another group, or
  // one without texture objects, uploads the pixels to texture 0 at each call.
  bool useObjects = view->m_bTextureObjects && (r.shareGroup == 0 || r.shareGroup == view->m_nShareGroup);
  if (useObjects) {
    // An existing texture keeps the filter and pixels from its creation, so the filter argument
    // has no effect here.
    if (r.names[index] >= 0) {
      gl.BindTexture(GL_TEXTURE_2D, static_cast<GLuint>(r.names[index]));
      return true;
    }
    GLuint name = 0;
    gl.GenTextures(1, &name);
    r.names[index] = static_cast<GLint>(name);
    r.shareGroup = view->m_nShareGroup;
    gl.BindTexture(GL_TEXTURE_2D, name);
  } else {
    gl.BindTexture(GL_TEXTURE_2D, 0);
  }
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  gl.TexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), width, height, 0, format, GL_UNSIGNED_BYTE, pixels);
  return true;
}

}  // namespace

// Drops the title-bar textures so that the next context makes them again.
void DropTitleBarTextures() {
  // The names are forgotten but the pixels stay loaded, so BindResource can upload them again
  // without reading the files.
  TitleBarResources& r = Resources();
  for (GLint& name : r.names) name = -1;
  r.shareGroup = 0;
}

// The folder in front of "stf/" for the title-bar files (tests and tools
// that do not run from the installation tree).
void SetViewInstallFolder(const char* folder) {
  g_installFolderOverride = folder ? folder : "";
  // The files are read again from the new folder at the next title bar.
  TitleBarResources& r = Resources();
  r = TitleBarResources();
}

void CVrmlView::LoadBannerAndFont() {
  TitleBarResources& r = Resources();
  r.loaded = true;
  CString folder = InstallFolder();
  std::unique_ptr<RGBImageRec> banner(LoadImageFile(folder + "stf/banner.bmp", TRUE, FALSE));
  if (banner && banner->m_pData && banner->m_nComponents == 3 && banner->m_nWidth > 0 && banner->m_nHeight > 0) {
    r.bannerWidth = banner->m_nWidth;
    r.bannerHeight = banner->m_nHeight;
    std::size_t size = static_cast<std::size_t>(r.bannerWidth) * r.bannerHeight * 3;
    // Bright pixels take the inactive look's button-face grey and the active
    // look's light blue.
    const unsigned char looks[2][3] = {{240, 240, 240}, {200, 200, 255}};
    for (int look = 0; look < 2; ++look) {
      r.banner[look].assign(banner->m_pData, banner->m_pData + size);
      for (std::size_t i = 0; i < size; i += 3) {
        unsigned char* p = &r.banner[look][i];
        // The threshold applies to the channel sum: (30, 30, 30) gives 90 and is replaced, (20,
        // 20, 20) gives 60 and stays dark.
        if (p[0] + p[1] + p[2] > 80) {
          p[0] = looks[look][0];
          p[1] = looks[look][1];
          p[2] = looks[look][2];
        }
      }
    }
  }
  int textureWidth = 0, textureHeight = 0, imageWidth = 0, imageHeight = 0, components = 0;
  BYTE* font = ReadPngTexture(folder + "stf/Font.png", textureWidth, textureHeight, imageWidth, imageHeight,
                              components, TRUE);
  if (font && components == 4) {
    r.fontWidth = textureWidth;
    r.fontHeight = textureHeight;
    r.font.assign(font, font + static_cast<std::size_t>(textureWidth) * textureHeight * 4);
  }
  delete[] font;
  if (FILE* f = std::fopen(folder + "stf/FontData.dat", "rb")) {
    // A short file leaves hasGlyphs false, which suppresses the caption while the banner is still
    // drawn.
    r.hasGlyphs = std::fread(r.glyphs, 1, sizeof r.glyphs, f) == sizeof r.glyphs;
    std::fclose(f);
    // Glyph metrics outside the texture are not drawn.
    for (auto& glyph : r.glyphs)
      for (float& v : glyph)
        if (!std::isfinite(v) || v < 0 || v > 1) v = 0;
  }
}

// Has to run after SetupProjection, whose near distance and camera frames place the quads in a
// perspective view. Without a banner nothing is drawn, not even the caption. Lighting and fog are
// set again at the end, while the white colour and the identity texture matrix remain.
void CVrmlView::DrawTitleBar() {
  TitleBarResources& r = Resources();
  if (!r.loaded) LoadBannerAndFont();
  if (r.banner[0].empty()) return;
  const ZorvGLApi& gl = ViewGL();
  gl.Disable(GL_BLEND);
  gl.Disable(GL_LIGHTING);
  if (m_bFogOn) gl.Disable(GL_FOG);
  GLfloat white[4] = {1, 1, 1, 1};
  gl.Materialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, white);
  gl.Materialfv(GL_FRONT_AND_BACK, GL_AMBIENT, white);
  gl.Color4f(1, 1, 1, 1);
  gl.Enable(GL_TEXTURE_2D);
  gl.MatrixMode(GL_TEXTURE);
  gl.LoadIdentity();
  gl.MatrixMode(GL_MODELVIEW);
  CVrmlDoc* doc = GetDocument();
  bool active = false;
  if (CFrameWnd* main = AfxGetMainFrame()) active = main->GetActiveView() == this;
  (void)doc;
  int W = m_nClientWidth, H = m_nClientHeight;
  if (BindResource(this, active ? 1 : 0, GL_LINEAR)) {
    auto quad = [&](int x, int y, int w, int h, float s0, float s1, float t0, float t1) {
      const float tc[8] = {s0, t0, s0, t1, s1, t0, s1, t1};
      DrawScreenQuad(x, y, w, h, tc);
    };
    // The end caps keep 14 pixels and the middle stretches, so the corners are not distorted: at W
    // = 400 the strip splits at 14 and 386.
    quad(0, H - 15, 14, 14, 0.0f, 0.25f, 0.125f, 1.0f);
    quad(14, H - 15, W - 28, 14, 0.25f, 0.75f, 0.125f, 1.0f);
    quad(W - 14, H - 15, 14, 14, 0.75f, 1.0f, 0.125f, 1.0f);
    // Left, right and bottom edges, 2 pixels thick, cut from the banner's middle. A y of -1
    // cancels the - 1 in PixelRectToWorld, so the edges reach the window's bottom.
    quad(0, -1, 2, H - 13, 0.25f, 0.75f, 0.25f, 0.75f);
    quad(W - 2, -1, 2, H - 13, 0.25f, 0.75f, 0.25f, 0.75f);
    quad(0, -1, W - 1, 2, 0.25f, 0.75f, 0.25f, 0.75f);
  }
  if (r.hasGlyphs && BindResource(this, 2, GL_NEAREST)) {
    gl.Enable(GL_BLEND);
    gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    DrawFontText(m_strCaption, 10, H - 17, 16, false);
  }
  gl.Disable(GL_BLEND);
  gl.Disable(GL_TEXTURE_2D);
  SetLightingState();
  if (m_bFogOn) gl.Enable(GL_FOG);
}

// Returns the text's width in pixels; with measureOnly it draws nothing. For drawing, the caller
// has to bind the font texture first, as DrawTitleBar does.
int CVrmlView::DrawFontText(const char* text, int x, int y, int height, bool measureOnly) {
  TitleBarResources& r = Resources();
  if (!text || !r.hasGlyphs) return 0;
  int start = x;
  for (const char* p = text; *p; ++p) {
    int c = static_cast<unsigned char>(*p);
    // Keeps the index inside the 128 glyph entries; control characters and bytes above 127 are
    // treated as spaces.
    if (c < 32 || c > 127) c = ' ';
    const float* g = r.glyphs[c];
    // Rounded to whole pixels: a glyph width of 0.035 in a 256 pixel texture is 8.96 and advances
    // by 9.
    int advance = static_cast<int>(std::floor(r.fontWidth * g[2] + 0.5));
    if (!measureOnly) {
      const float tc[8] = {g[0], g[1], g[0], g[1] + g[3], g[0] + g[2], g[1], g[0] + g[2], g[1] + g[3]};
      DrawScreenQuad(x, y, advance, height, tc);
    }
    x += advance;
  }
  return x - start;
}

// texCoords holds four s, t pairs in the corner order of PixelRectToWorld, the two left corners
// before the two right ones, as the triangle strip needs.
void CVrmlView::DrawScreenQuad(int x, int y, int width, int height, const float* texCoords) {
  float corners[12];
  PixelRectToWorld(x, y, width, height, corners);
  const ZorvGLApi& gl = ViewGL();
  gl.Begin(GL_TRIANGLE_STRIP);
  gl.Normal3f(0, 0, 1);
  for (int i = 0; i < 4; ++i) {
    gl.TexCoord2f(texCoords[2 * i], texCoords[2 * i + 1]);
    gl.Vertex3f(corners[3 * i], corners[3 * i + 1], corners[3 * i + 2]);
  }
  gl.End();
}

// Writes four world points for a rectangle whose y counts up from the bottom; r turns that into a
// row counted from the top. With H = 300, y = 285 and height 14, the corners lie at rows 0 and 14.
void CVrmlView::PixelRectToWorld(int x, int y, int width, int height, float* out) {
  int W = m_nClientWidth, H = m_nClientHeight;
  int r = H - y - 1;
  const double px[4] = {static_cast<double>(x), static_cast<double>(x), static_cast<double>(x + width),
                        static_cast<double>(x + width)};
  const double py[4] = {static_cast<double>(r - height), static_cast<double>(r), static_cast<double>(r - height),
                        static_cast<double>(r)};
  for (int i = 0; i < 4; ++i) {
    double world[3];
    if (!m_bOrthographic) {
      // Slightly beyond the near plane, so the quad is not clipped yet stays in front of nearly
      // the whole visible depth.
      double d = 1.02 * m_dNear;
      double halfW = W / 2.0 > 0 ? W / 2.0 : 1, halfH = H / 2.0 > 0 ? H / 2.0 : 1;
      // Scales the offset from the window's centre by the half angle's tangent: column 0 at 90
      // degrees gives x = -d. Rows grow downwards but y grows upwards, hence the minus.
      double v[3] = {(px[i] - halfW) * d * m_dTanHalfHFov / halfW, -(py[i] - halfH) * d * m_dTanHalfVFov / halfH, -d};
      TransformPoint(m_cameraToWorld, v, world);
    } else {
      PixelToWorldOrtho(px[i], py[i], world);
    }
    for (int k = 0; k < 3; ++k) out[3 * i + k] = static_cast<float>(world[k]);
  }
}
