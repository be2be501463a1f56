// The drawing of a Shape: wireframe, highlighted or solid, its material or
// texture, the deferral of transparent shapes to the view's second pass and
// the display list that keeps its geometry.
#include <GL/gl.h>

#include "studio/document/document_panels.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/appearance.h"
#include "studio/scene/geometry.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/nurbs_text.h"
#include "studio/scene/rgb_image.h"
#include "studio/shell/studio_app.h"
#include "studio/view/draw_gl.h"
#include "studio/view/node_drawing.h"
#include "studio/view/vrml_view.h"

namespace {

// Bits of the Shape's display-list flags word.
constexpr int kListRebuild = 1;
// Tells whether the compiled list was made with texture coordinates.
constexpr int kListTextured = 2;

bool DisplayListsOn() { return GetOpenGLSwitches()[0] != 0; }

}  // namespace

// Finds the Shape that lends the appearance, decides whether to draw now or defer, applies the
// appearance, then replays, compiles or directly draws the geometry. State switched on the way is
// put back before the end, because the view is shared with the shapes drawn next.
void CShape::Draw(CVrmlView* view, int flags) {
  if (!view) return;
  if ((m_nFlags & kNodeFlagHidden) || (view->GetNodeDisplayFlags(this) & 0x10)) return;
  ZorvDrawGL& gl = DrawGL();
  const bool picking = view->m_nPickMode != 0;

  // The owner: an outer Shape whose geometry is a Text lends its switches,
  // its material and its glyph image.
  CShape* owner = this;
  RGBImageRec* glyphImage = nullptr;
  // Outer Shapes without a Text are passed over; the nearest one with a Text ends the search.
  // Without any, the Shape is its own owner.
  for (CNode__* p = GetParent(); p; p = p->GetParent()) {
    if (p->m_nNodeKind != kNodeShape) continue;
    auto* outer = static_cast<CShape*>(p);
    if (outer->m_pGeometry && outer->m_pGeometry->m_nNodeKind == kNodeText) {
      owner = outer;
      auto* text = static_cast<CText*>(outer->m_pGeometry);
      if (text->m_glyphAtlas && text->m_glyphAtlas->m_nWidth >= 1) glyphImage = text->m_glyphAtlas;
      break;
    }
  }

  bool setUnlit = false;
  // Acts only when the view is still lit. setUnlit then records that this call made the change, so
  // a view that was already unlit stays unlit at the end.
  if (!view->m_bUnlit && ((owner->m_nFlags & kNodeFlagWireframe) || owner->m_OptionWords[0])) {
    view->m_bUnlit = 1;
    gl.Disable(GL_LIGHTING);
    setUnlit = true;
  }
  CMaterial* material = owner->GetMaterial();
  if (!picking) view->m_pCurrentMaterial = material;

  // The sweep whose spine is being edited draws plain white, never deferred
  // or compiled; the node open in the mesh editor is never compiled either.
  CVrmlDoc* doc = view->GetDocument();
  // The m_pGeometry test matters: without it, a null sweep would equal a null geometry and count
  // as being edited.
  const bool spineEdit = doc && m_pGeometry && doc->GetSpineEditSweep() == m_pGeometry;
  const bool meshEdit = doc && m_pGeometry && doc->m_pPanels && doc->m_pPanels->SheetMeshEditNode() == m_pGeometry;
  bool textured = false;
  if (view->m_nViewKind == kViewKind3D) {
    CImageTexture* texture = nullptr;
    CTextureTransform* texTransform = nullptr;
    bool drawNow = true;
    // Picks, outlines and spine editing skip this block, so drawNow stays true and they are never
    // deferred.
    if (!picking && !(flags & kDrawOutline) && !spineEdit) {
      CAppearance* appearance = owner->GetEffectiveAppearance();
      texture = appearance ? appearance->GetCurrentTexture() : nullptr;
      // Must come before the image test, since loading can supply the image. A texture still
      // without a usable image is dropped, and the shape falls back to its glyph image or
      // material.
      if (texture && texture->m_bReloadImage) texture->LoadImage(view->GetDocument());
      if (texture && (!texture->m_pImage || texture->m_pImage->m_nWidth < 1)) texture = nullptr;
      if (appearance && (texture || glyphImage)) texTransform = appearance->GetCurrentTextureTransform();
      double transparency = material ? material->m_dTransparency : 0.0;
      bool transparent = false;
      if (!view->m_bUnlit) {
        // Either the material or an image with an alpha channel (2 or 4 components) makes the
        // shape transparent, so an opaque material with a 4-component image is deferred too. The
        // glyph image takes precedence over the texture.
        transparent = transparency >= 1e-7;
        RGBImageRec* image = glyphImage ? glyphImage : (texture ? texture->m_pImage : nullptr);
        if (image && (image->m_nComponents == 2 || image->m_nComponents == 4))
          transparent = true;
      }
      // The second pass draws just the transparent shapes, the first just the others, so a shape
      // is not drawn in both.
      if (view->m_bTransparentPass) {
        drawNow = transparent;
      } else if (transparent) {
        view->DeferTransparentShape(this);
        drawNow = false;
      }
    }
    if (drawNow) {
      // Appearance.
      if (!picking) {
        if (flags & kDrawOutline) {
          gl.Color3d(1, 1, 1);
        } else if (spineEdit) {
          SetMaterialColor(1, 1, 1);
          gl.Color3d(1, 1, 1);
          gl.Disable(GL_LIGHTING);
        } else if (view->m_bUnlit) {
          SetDiffuseColor(material);
        } else if (view->m_bShowTextures && (texture || glyphImage)) {
          if (glyphImage) {
            SetTextureMaterial(view, material, owner, 1);
            gl.Enable(GL_TEXTURE_2D);
            BindTextureImage(glyphImage, view);
          } else {
            SetTextureMaterial(view, material, owner, 0);
            ApplyTexture(texture, view, material, owner);
          }
          if (texTransform) {
            // Also the switch that makes Context in draw_primitives.cpp send texture coordinates,
            // so it must be set before the geometry is drawn.
            view->m_pTexTransform = texTransform;
            LoadTextureMatrix(texTransform);
          } else {
            // The shape is textured: the drawing sends texture coordinates
            // under an identity texture matrix.
            static CTextureTransform identity;
            view->m_pTexTransform = &identity;
            LoadTextureMatrix(&identity);
          }
          textured = true;
        } else if (material) {
          ApplyMaterial(material, view->GetDocument(), owner);
        }
      }
      // A list compiled without texture coordinates cannot serve a textured drawing, nor the
      // reverse. With flags 0 and textured true, the word becomes 1 here and 2 once the list is
      // recompiled.
      if (textured != ((m_bDisplayListStale & kListTextured) != 0)) m_bDisplayListStale |= kListRebuild;

      // Display list.
      const int kind = GetShapeGeometryKind();
      bool useList = DisplayListsOn() && m_pGeometry && kind != kNodeFaces && kind != kNodeNurbsSurface &&
                     kind != kNodeGeoRef;
      // A list replays fixed calls, but these cases need others: unlit and outline drawing make
      // the primitives send lines, and an inherited appearance keeps their normals from OpenGL.
      // Compiled here, such calls would come back in ordinary drawing.
      if (view->m_bUnlit || kind == kNodeText || spineEdit || meshEdit || view->m_nShareState < 0 ||
          (flags & kDrawOutline) || view->m_inherited.m_pAppearance)
        useList = false;
      // Picks draw the geometry itself: Mesa's selection mode can fail on
      // the replay of a compiled list (a sphere's strips crash it).
      if (picking) useList = false;
      bool compiling = false;
      bool called = false;
      if (useList) {
        if (!(m_bDisplayListStale & kListRebuild)) {
          gl.CallList(static_cast<GLuint>(m_nDisplayList));
          called = true;
        } else if (!picking) {
          m_bDisplayListStale &= ~kListRebuild;
          if (textured)
            m_bDisplayListStale |= kListTextured;
          else
            m_bDisplayListStale &= ~kListTextured;
          // The name is taken once and kept; a rebuild deletes the old contents and compiles under
          // the same name.
          if (m_nDisplayList <= 0)
            m_nDisplayList = NextDisplayListName();
          else
            gl.DeleteLists(static_cast<GLuint>(m_nDisplayList), 1);
          // Compiles and draws in one go, so the shape shows in this frame too. The appearance was
          // applied before this point and stays outside the list, so a new material colour needs
          // no rebuild.
          gl.NewList(static_cast<GLuint>(m_nDisplayList), GL_COMPILE_AND_EXECUTE);
          compiling = true;
        }
      }
      if (!called && m_pGeometry) m_pGeometry->Draw(view, flags);
      if (compiling) gl.EndList();
      if (textured) {
        // Leaves the matrix mode at modelview, since later transforms would otherwise change the
        // texture matrix.
        gl.Disable(GL_TEXTURE_2D);
        gl.MatrixMode(GL_TEXTURE);
        gl.LoadIdentity();
        gl.MatrixMode(GL_MODELVIEW);
        view->m_pTexTransform = nullptr;
      }
      // Undoes the GL_LIGHTING switch made for the spine edit; setUnlit does not cover that case.
      if (spineEdit && !picking && !(flags & kDrawOutline)) view->SetLightingState();
    }
  }
  if (setUnlit) {
    view->m_bUnlit = 0;
    view->SetLightingState();
  }
  view->m_pCurrentMaterial = nullptr;
  view->m_pTexTransform = nullptr;
}

// Takes m_BBox as one corner in entries 0 to 2 and the opposite one in 3 to 5. The crossed faces
// set it apart from a plain wire box.
void CShape::DrawBoxOutline(CVrmlView*) {
  ZorvDrawGL& gl = DrawGL();
  const double* b = m_BBox;
  const double x[2] = {b[0], b[3]}, y[2] = {b[1], b[4]}, z[2] = {b[2], b[5]};
  for (int k = 0; k < 2; ++k) {
    gl.Begin(GL_LINE_LOOP);
    gl.Vertex3d(x[0], y[0], z[k]);
    gl.Vertex3d(x[1], y[0], z[k]);
    gl.Vertex3d(x[1], y[1], z[k]);
    gl.Vertex3d(x[0], y[1], z[k]);
    gl.End();
  }
  gl.Begin(GL_LINES);
  // The four edges along z.
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) {
      gl.Vertex3d(x[i], y[j], z[0]);
      gl.Vertex3d(x[i], y[j], z[1]);
    }
  // Both diagonals of each of the six faces.
  for (int k = 0; k < 2; ++k) {
    // k picks the low or high face on each axis; the three pairs of lines cross the faces at fixed
    // z, x and y.
    gl.Vertex3d(x[0], y[0], z[k]); gl.Vertex3d(x[1], y[1], z[k]);
    gl.Vertex3d(x[1], y[0], z[k]); gl.Vertex3d(x[0], y[1], z[k]);
    gl.Vertex3d(x[k], y[0], z[0]); gl.Vertex3d(x[k], y[1], z[1]);
    gl.Vertex3d(x[k], y[1], z[0]); gl.Vertex3d(x[k], y[0], z[1]);
    gl.Vertex3d(x[0], y[k], z[0]); gl.Vertex3d(x[1], y[k], z[1]);
    gl.Vertex3d(x[1], y[k], z[0]); gl.Vertex3d(x[0], y[k], z[1]);
  }
  gl.End();
}
