// The material setters, texture binding and texture matrix of the shape
// drawing, and the vertex-array drawer of the face sets.
#include <GL/gl.h>

#include <atomic>
#include <mutex>

#include "studio/scene/appearance.h"
#include "studio/scene/geometry.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/movie_texture_renderer.h"
#include "studio/scene/rgb_image.h"
#include "studio/view/draw_gl.h"
#include "studio/view/node_drawing.h"
#include "studio/view/vrml_view.h"

namespace {

// Sets one material property for front and back faces alike, narrowing the scene's doubles to the
// floats GL takes.
void SetMaterial4(GLenum what, double r, double g, double b, double a) {
  GLfloat v[4] = {static_cast<GLfloat>(r), static_cast<GLfloat>(g), static_cast<GLfloat>(b), static_cast<GLfloat>(a)};
  DrawGL().Materialfv(GL_FRONT_AND_BACK, what, v);
}

// Starts at 1 because GL uses 0 for no list; atomic, so that two callers cannot draw the same
// number.
std::atomic<int> g_nextListName{1};

}  // namespace

void ApplyMaterial(CMaterial* material, CVrmlDoc*, CShape*) {
  if (!material) return;
  // GL wants opacity where the scene stores transparency: 0.25 becomes an alpha of 0.75.
  double a = 1.0 - material->m_dTransparency;
  const double* d = material->m_DiffuseColor;
  const double* s = material->m_SpecularColor;
  const double* e = material->m_EmissiveColor;
  // The ambient colour is a fixed fifth of the diffuse one, so a diffuse red of 0.5 gives 0.1.
  SetMaterial4(GL_AMBIENT, 0.2 * d[0], 0.2 * d[1], 0.2 * d[2], a);
  SetMaterial4(GL_DIFFUSE, d[0], d[1], d[2], a);
  SetMaterial4(GL_SPECULAR, s[0], s[1], s[2], a);
  // The stored shininess of 0 to 1 is spread over GL's range of 0 to 128; 0.2 becomes 25.6.
  DrawGL().Materialf(GL_FRONT_AND_BACK, GL_SHININESS, static_cast<GLfloat>(material->m_dShininess * 128));
  SetMaterial4(GL_EMISSION, e[0], e[1], e[2], a);
}

// The material under a texture: diffuse is white unless withDiffuse is set, so that lighting
// shades the picture without tinting it. The material still gives its transparency and shininess.
void SetTextureMaterial(CVrmlView*, CMaterial* material, CShape*, int withDiffuse) {
  // This default is already on GL's scale and is not multiplied by 128 as a material's own value
  // is.
  double a = 1.0, shininess = 0.2;
  double diffuse[3] = {1, 1, 1};
  if (material) {
    a = 1.0 - material->m_dTransparency;
    shininess = material->m_dShininess * 128;
    if (withDiffuse)
      for (int i = 0; i < 3; ++i) diffuse[i] = material->m_DiffuseColor[i];
  }
  SetMaterial4(GL_AMBIENT, 0, 0, 0, a);
  SetMaterial4(GL_DIFFUSE, diffuse[0], diffuse[1], diffuse[2], a);
  SetMaterial4(GL_SPECULAR, 0, 0, 0, a);
  SetMaterial4(GL_EMISSION, 0, 0, 0, a);
  DrawGL().Materialf(GL_FRONT_AND_BACK, GL_SHININESS, static_cast<GLfloat>(shininess));
}

// An opaque plain colour without highlight or glow; the ambient part is a fixed grey and does not
// follow the colour given.
void SetMaterialColor(double r, double g, double b) {
  SetMaterial4(GL_AMBIENT, 0.2, 0.2, 0.2, 1);
  SetMaterial4(GL_DIFFUSE, r, g, b, 1);
  SetMaterial4(GL_SPECULAR, 0, 0, 0, 1);
  SetMaterial4(GL_EMISSION, 0, 0, 0, 1);
  DrawGL().Materialf(GL_FRONT_AND_BACK, GL_SHININESS, 0.2f);
}

// Sets the current colour and not the material, so it counts where lighting is off or colour
// tracking is on.
void SetDiffuseColor(CMaterial* material) {
  if (material) DrawGL().Color3dv(material->m_DiffuseColor);
}

unsigned int GenTextureName() {
  GLuint name = 0;
  DrawGL().GenTextures(1, &name);
  return name;
}

int NextDisplayListName() {
  // Names made by glGenLists elsewhere in the shared contexts are passed
  // over, so that a shape never overwrites another owner's list.
  for (;;) {
    // The counter moves on even when the name is taken, so the loop goes forward until a free one
    // turns up. GL knows the name as a list only after the caller has compiled one under it.
    int name = g_nextListName.fetch_add(1);
    if (!DrawGL().IsList(static_cast<GLuint>(name))) return name;
  }
}

namespace {

GLenum PixelFormatOf(int components) {
  switch (components) {
    case 4: return GL_RGBA;
    case 2: return GL_LUMINANCE_ALPHA;
    case 1: return GL_LUMINANCE;
    default: return GL_RGB;
  }
}

void UploadPixels(RGBImageRec* image) {
  // Pixels that were released are read again from the file before the upload; if that yields
  // nothing, the bound texture stays as it is.
  if (!image->m_pData && !image->m_path.IsEmpty()) image->ReloadPixels(FALSE);
  if (!image->m_pData || image->m_nWidth < 1 || image->m_nHeight < 1) return;
  // A component count outside 1 to 4 is treated as 3, which agrees with the default of
  // PixelFormatOf.
  int components = image->m_nComponents >= 1 && image->m_nComponents <= 4 ? image->m_nComponents : 3;
  // Only level 0 is supplied, so the view's minifying filter must be one that uses no mipmaps.
  DrawGL().TexImage2D(GL_TEXTURE_2D, 0, components, image->m_nWidth, image->m_nHeight, 0, PixelFormatOf(components),
                      GL_UNSIGNED_BYTE, image->m_pData);
}

}  // namespace

void BindTextureImage(RGBImageRec* image, CVrmlView* view) {
  if (!image || !view) return;
  ZorvDrawGL& gl = DrawGL();
  GLint minFilter = view->m_nMinFilter, magFilter = view->m_nMagFilter;
  // Filters belong to the bound texture and come from the view, so they are set after each bind:
  // another view may have left its own on the same texture.
  auto setFilters = [&] {
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magFilter);
  };
  // A movie record whose pixels were let go loads them (and a renderer)
  // again before its frame lock is taken.
  if (image->m_pMovie && !image->m_pData && !image->m_path.IsEmpty()) image->ReloadPixels(FALSE);
  if (image->m_pMovie && !image->m_pData) return;
  GLuint name = static_cast<GLuint>(image->m_nTextureName);
  // A movie's frames come from its renderer's thread: the pixels are read
  // under its frame lock. While a frame is being copied the texture made
  // from the last one is used again, rather than waiting.
  std::unique_lock<std::mutex> frame;
  if (CMovieTextureRenderer* movie = image->m_pMovie) {
    movie->PollEvents();
    // The lock is created open because the choice between trying and waiting depends on whether an
    // older texture can stand in. Once taken it is held until the method returns, and so covers
    // the upload.
    frame = std::unique_lock<std::mutex>(movie->FrameLock(), std::defer_lock);
    const bool haveTexture = view->m_bTextureObjects && name && gl.IsTexture(name);
    if (haveTexture) {
      if (!frame.try_lock()) {
        gl.BindTexture(GL_TEXTURE_2D, name);
        setFilters();
        return;
      }
    } else {
      // There is no earlier texture to show, so here the drawing waits for the frame.
      frame.lock();
    }
  }
  // Without texture objects nothing can be kept between calls, so the pixels are sent each time.
  if (!view->m_bTextureObjects) {
    setFilters();
    UploadPixels(image);
    return;
  }
  // A nonzero draw state calls for a new upload; with zero and a live name, binding is enough.
  if (name && !image->m_nDrawState && gl.IsTexture(name)) {
    gl.BindTexture(GL_TEXTURE_2D, name);
    setFilters();
    return;
  }
  // A stored name that GL no longer knows is replaced, while a live one is reused, so that changed
  // pixels do not use up new names.
  if (!name || !gl.IsTexture(name)) {
    name = GenTextureName();
    image->m_nTextureName = static_cast<int>(name);
  }
  image->m_nDrawState = 0;
  gl.BindTexture(GL_TEXTURE_2D, name);
  setFilters();
  // The client copy of the pixels is kept: the texture sampling of the
  // modelling tools and the previews read it.
  UploadPixels(image);
}

void ApplyTexture(CImageTexture* texture, CVrmlView* view, CMaterial* material, CShape* shape) {
  if (!texture || !texture->m_pImage) return;
  // The material goes first with withDiffuse 0, so the picture keeps its own colours.
  SetTextureMaterial(view, material, shape, 0);
  ZorvDrawGL& gl = DrawGL();
  gl.Enable(GL_TEXTURE_2D);
  BindTextureImage(texture->m_pImage, view);
  // Wrapping is stored with the bound texture, so these calls have to come after the bind.
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, (texture->m_nTextureFlags & kTextureRepeatS) ? GL_REPEAT : GL_CLAMP);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, (texture->m_nTextureFlags & kTextureRepeatT) ? GL_REPEAT : GL_CLAMP);
}

void LoadTextureMatrix(CTextureTransform* transform) {
  if (!transform) return;
  ZorvDrawGL& gl = DrawGL();
  // The texture matrix is replaced without a push, so it stays in force until someone loads
  // another. The mode goes back to modelview because the drawing code multiplies its matrices
  // there.
  gl.MatrixMode(GL_TEXTURE);
  gl.LoadMatrixf(transform->DrawMatrix().data());
  gl.MatrixMode(GL_MODELVIEW);
}

// True means texturing has been switched on and the caller has to supply texture coordinates and
// switch it off afterwards. False means the plain material was set, if the shape has one.
bool ApplyShapeAppearance(CShape* shape, CVrmlView* view) {
  if (!shape || !view) return false;
  CAppearance* appearance = shape->GetEffectiveAppearance();
  CImageTexture* texture = appearance ? appearance->GetCurrentTexture() : nullptr;
  if (view->m_bShowTextures && texture && texture->m_pImage && texture->m_pImage->m_nWidth >= 1) {
    ApplyTexture(texture, view, shape->GetMaterial(), shape);
    if (CTextureTransform* transform = appearance->GetCurrentTextureTransform()) {
      // Notes in the view that a texture matrix is loaded; CVertexArrayData::Draw clears the note
      // when it passes to an untextured section.
      view->m_pTexTransform = transform;
      LoadTextureMatrix(transform);
    }
    return true;
  }
  if (CMaterial* material = shape->GetMaterial()) ApplyMaterial(material, view->GetDocument(), shape);
  return false;
}

void CVertexArrayData::Draw(CVrmlView* view, CShape* shape, int textured, int withColours) {
  if (!m_vertices || m_vertexCount <= 0) return;
  ZorvDrawGL& gl = DrawGL();
  const bool colours = withColours && m_colors;
  // Runs are read in pairs, so fewer than two values mean one undivided drawing.
  const bool sections = m_runs && m_runCount >= 2;
  bool texArray = false;
  gl.EnableClientState(GL_VERTEX_ARRAY);
  if (m_normals) gl.EnableClientState(GL_NORMAL_ARRAY);
  if (colours) {
    gl.EnableClientState(GL_COLOR_ARRAY);
  } else if (textured && !sections && m_texCoords) {
    gl.EnableClientState(GL_TEXTURE_COORD_ARRAY);
    gl.Enable(GL_TEXTURE_2D);
    texArray = true;
  }
  gl.VertexPointer(3, GL_FLOAT, 0, m_vertices);
  if (m_normals) gl.NormalPointer(GL_FLOAT, 0, m_normals);
  if (m_texCoords && (textured || sections))
    gl.TexCoordPointer(2, GL_FLOAT, 0, m_texCoords);
  else if (colours)
    gl.ColorPointer(3, GL_FLOAT, 0, m_colors);
  if (m_drawMode == 1 && m_indices && m_indexCount > 0) {
    // Indices outside the vertex arrays are left out of the drawing.
    const int count = m_indexCount - m_indexCount % 3;
    bool inRange = true;
    // One pass decides for the whole array whether the quick call can be used; it stops at the
    // first bad index.
    for (int i = 0; i < count && inRange; ++i) inRange = m_indices[i] >= 0 && m_indices[i] < m_vertexCount;
    auto drawRange = [&](int first, int n) {
      if (n <= 0) return;
      if (inRange) {
        gl.DrawElements(GL_TRIANGLES, n, GL_UNSIGNED_INT, m_indices + first);
        return;
      }
      gl.Begin(GL_TRIANGLES);
      // With a bad index somewhere, triangles are sent one by one and only the faulty ones are
      // missing. ArrayElement reads the same enabled arrays, so normals and colours come along as
      // in the quick call.
      for (int t = first; t + 2 < first + n; t += 3) {
        const int* tri = m_indices + t;
        if (tri[0] < 0 || tri[1] < 0 || tri[2] < 0 || tri[0] >= m_vertexCount || tri[1] >= m_vertexCount ||
            tri[2] >= m_vertexCount)
          continue;
        for (int k = 0; k < 3; ++k) gl.ArrayElement(tri[k]);
      }
      gl.End();
    };
    if (!sections || !shape) {
      drawRange(0, count);
    } else {
      bool wasTextured = false;
      int position = 0;
      // The second value of each pair is the number of triangles: 5 takes the next 15 indices. The
      // first value is not used here.
      for (int s = 0; s + 1 < m_runCount; s += 2) {
        bool nowTextured = ApplyShapeAppearance(shape, view);
        // The coordinate array is switched only when a section differs from the one before it.
        if (!nowTextured && wasTextured) {
          gl.Disable(GL_TEXTURE_2D);
          view->m_pTexTransform = nullptr;
          gl.DisableClientState(GL_TEXTURE_COORD_ARRAY);
        } else if (nowTextured && !wasTextured && m_texCoords) {
          gl.EnableClientState(GL_TEXTURE_COORD_ARRAY);
        }
        wasTextured = nowTextured;
        int n = 3 * m_runs[s + 1];
        // A negative or too long run is cut to what remains: at position 30 of 36 a run of 4
        // triangles draws 6 indices instead of 12.
        if (n < 0 || position + n > count) n = count - position;
        drawRange(position, n);
        position += n;
      }
      gl.Disable(GL_TEXTURE_2D);
      gl.DisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
  } else if (m_drawMode == 2 && m_columns > 0 && m_rows > 1) {
    // Each strip joins two neighbouring rows by taking a vertex from each in turn. With 4 columns
    // the first strip is 0, 4, 1, 5, 2, 6, 3, 7.
    for (int r = 1; r < m_rows; ++r) {
      // Stops at the first row the vertices do not fill: 4 columns and 10 vertices allow row 1,
      // which ends at 8, but not row 2, which needs 12.
      if (r * m_columns + m_columns > m_vertexCount) break;
      gl.Begin(GL_TRIANGLE_STRIP);
      for (int c = 0; c < m_columns; ++c) {
        gl.ArrayElement((r - 1) * m_columns + c);
        gl.ArrayElement(r * m_columns + c);
      }
      gl.End();
    }
  }
  // Client state outlives this call, so the arrays are switched off for the next drawing; doing so
  // for one that was not on has no effect.
  gl.DisableClientState(GL_VERTEX_ARRAY);
  gl.DisableClientState(GL_NORMAL_ARRAY);
  gl.DisableClientState(GL_COLOR_ARRAY);
  if (texArray) gl.DisableClientState(GL_TEXTURE_COORD_ARRAY);
}
