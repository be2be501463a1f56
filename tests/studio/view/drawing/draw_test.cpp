// The node drawing: pictures of a view drawn off screen, the display lists
// of the shapes, and the calls of the geometry drawing.
#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <set>

#include "gl_recorder.h"
#include "platform/ui/uiapp.h"
#include "scene_fixture_items.h"
#include "studio/document/document_panels.h"
#include "studio/document/node_places.h"
#include "studio/document/tool_mode.h"
#include "studio/scene/appearance.h"
#include "studio/scene/cross_section.h"
#include "studio/scene/extrusion.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/hanim.h"
#include "studio/scene/mesh_geometry.h"
#include "studio/scene/numeric.h"
#include "studio/scene/nurbs_text.h"
#include "studio/scene/rgb_image.h"
#include "studio/scene/sensors_animation.h"
#include "studio/scene/texture_images.h"
#include "studio/view/circle_tables.h"
#include "studio/view/node_drawing.h"
#include "studio/view/pick_names.h"
#include "view_fixture.h"

namespace {

class DrawTest : public ViewTest {
 protected:
  // Turns short text items into scene nodes. A fatal assertion in a helper ends only the helper,
  // so after a bad item the test itself goes on with what was built.
  void Build(const std::vector<std::string>& items) {
    std::string error;
    ASSERT_TRUE(AddFixtureItems(&doc_, items, &error)) << error;
  }
  // An orthographic front view fitted to the scene, headlight on.
  CVrmlView* FrontView(int w = 96, int h = 96, bool ortho = true) {
    // The direction is set before the fit, because what has to fit depends on where the view looks
    // from. Call this after Build when pixels are to be judged, since the fit uses the scene as it
    // is now. The axis is turned off and the background blackened so that neither disturbs the
    // colour checks.
    CVrmlView* view = MakeView(w, h);
    view->m_bOrthographic = ortho ? 1 : 0;
    view->m_bShowGroundAxis = 0;
    view->m_backgroundColour[0] = view->m_backgroundColour[1] = view->m_backgroundColour[2] = 0;
    view->SetFrontView();
    view->ZoomToFit(nullptr);
    return view;
  }
  // Draws a whole frame, with the clearing and passes of DrawScene. GL calls need the view's
  // context, hence the acquire and release around them. Pixel tests call Frame afterwards to read
  // the picture.
  void DrawFrame(CVrmlView* view) {
    view->AcquireDC();
    view->FitOrthoView(0, nullptr, nullptr);
    view->DrawScene(nullptr, 0);
    view->ReleaseGLDC();
  }
  CShape* FirstShape() {
    // The ground's children are carriers, so the kind is tested on the node each one resolves to.
    // The first Shape in child order is returned, or null when there is none.
    for (POSITION pos = Ground()->m_Children.GetHeadPosition(); pos;) {
      auto* child = static_cast<CNode__*>(Ground()->m_Children.GetNext(pos));
      if (CNode__* linked = child->ResolveLinkedNode(); linked->m_nNodeKind == kNodeShape)
        return static_cast<CShape*>(linked);
    }
    return nullptr;
  }
  // Draws one node directly inside a frame of the view (no clear, no passes).
  template <typename F>
  void InFrame(CVrmlView* view, F&& draw) {
    // An ASSERT inside draw returns from that lambda alone, so the DC is still released before the
    // test goes on.
    view->AcquireDC();
    draw();
    view->ReleaseGLDC();
  }
};

// Expects red in the first byte, as Pixel delivers it. The limits allow for shading but reject
// white, grey and the black background.
bool IsRed(const unsigned char* p) { return p[0] > 100 && p[1] < 40 && p[2] < 40; }

}  // namespace

// ---------------------------------------------------------------- pictures

TEST_F(DrawTest, RedBoxFillsItsSquareAndWireframeDrawsOnlyItsOutline) {
  Build({"color=1,0,0", "box=2,2,2"});
  CVrmlView* view = FrontView(128, 96);
  DrawFrame(view);
  auto frame = Frame(view);
  const CPoint centre = view->WorldToScreenPoint(0, 0, 0);
  EXPECT_TRUE(IsRed(Pixel(frame, view, centre.x, centre.y)));
  CShape* shape = FirstShape();
  EXPECT_GT(shape->m_nDisplayList, 0);

  // Wireframe: the middle is the background, the outline is red, and the
  // shape neither compiled a new list nor was deferred.
  CShape* second = nullptr;
  {
    Build({"color=1,0,0", "box=2,2,2"});
    for (POSITION pos = Ground()->m_Children.GetTailPosition(); pos && !second;)
      second = static_cast<CShape*>(static_cast<CNode__*>(Ground()->m_Children.GetPrev(pos))->ResolveLinkedNode());
  }
  view->m_bWireframe = 1;
  DrawFrame(view);
  frame = Frame(view);
  EXPECT_FALSE(IsRed(Pixel(frame, view, centre.x, centre.y)));
  // Counts red along the middle row. An outline crosses it in a few pixels, at most six here,
  // whereas a filled square would give a long run.
  int red = 0;
  for (int x = 0; x < 128; ++x) red += IsRed(Pixel(frame, view, x, centre.y));
  EXPECT_GE(red, 1);
  EXPECT_LE(red, 6);
  EXPECT_EQ(second->m_nDisplayList, -1);
  EXPECT_TRUE(view->m_deferred.IsEmpty());
}

TEST_F(DrawTest, TransparentShapeIsDeferredWithItsDepthThenBlended) {
  Build({"color=1,0,0", "transparency=0.3", "box=2,2,2"});
  CVrmlView* view = FrontView();
  CShape* shape = FirstShape();
  InFrame(view, [&] {
    // Called outside the scene's passes, so the record stays in the queue where it can be looked
    // at. The shape stands at the origin, whose depth in view space is the translation in element
    // 11 of the view matrix: that is the expected sort key.
    shape->Draw(view, 0);
    ASSERT_EQ(view->m_deferred.GetCount(), 1);
    auto* record = static_cast<CDeferredShape*>(view->m_deferred.GetHead());
    EXPECT_EQ(record->m_pShape, shape);
    EXPECT_NEAR(record->m_dSortKey, view->m_viewMatrix[11], 1e-9);
    EXPECT_EQ(shape->m_nDisplayList, -1);
    // Whoever takes a record off the list has to delete it; the full frame below does both itself
    // and leaves the list empty.
    delete view->m_deferred.RemoveHead();
  });
  DrawFrame(view);
  auto frame = Frame(view);
  const CPoint centre = view->WorldToScreenPoint(0, 0, 0);
  const unsigned char* p = Pixel(frame, view, centre.x, centre.y);
  // Blended over the black background: red, but not at full strength.
  EXPECT_GT(p[0], 60);
  EXPECT_LT(p[0], 250);
  EXPECT_TRUE(view->m_deferred.IsEmpty());
}

TEST_F(DrawTest, RgbaTextureDefersAnOpaqueShape) {
  Build({"color=1,1,1", "box=2,2,2"});
  CShape* shape = FirstShape();
  CVrmlView* view = FrontView();
  // Uses the texture the appearance already has, if there is one, and otherwise adds a new one to
  // carry the image.
  CImageTexture* texture = shape->GetEffectiveAppearance()->GetCurrentTexture();
  if (!texture) {
    texture = new CImageTexture();
    shape->m_pAppearance->m_Textures.AddTail(texture);
  }
  RGBImageRec image;
  image.m_nWidth = image.m_nHeight = 2;
  // The fourth component is what matters: the material is opaque, and the alpha of 128 in the four
  // texels has to be enough to put the shape off to the blended pass.
  image.m_nComponents = 4;
  unsigned char pixels[16] = {255, 0, 0, 128, 255, 0, 0, 128, 255, 0, 0, 128, 255, 0, 0, 128};
  image.m_pData = pixels;
  RGBImageRec* before = texture->m_pImage;
  texture->m_pImage = &image;
  texture->m_bReloadImage = 0;
  InFrame(view, [&] {
    shape->Draw(view, 0);
    EXPECT_EQ(view->m_deferred.GetCount(), 1);
    while (!view->m_deferred.IsEmpty()) delete view->m_deferred.RemoveHead();
  });
  // The record and its pixels are locals of this test. Both pointers are taken back, and the
  // texture gets its former image again, before either goes out of scope.
  image.m_pData = nullptr;
  texture->m_pImage = before;
}

TEST_F(DrawTest, SkyIsBluerAtTheTopThanAtTheHorizon) {
  // Blue straight up and white at 1.6 radians, just past the horizon at 1.57. The picture is in
  // perspective, since an orthographic view has a single direction for the whole sky.
  Build({"sky=0,0,1,1,1,1,1.6"});
  CVrmlView* view = FrontView(96, 96, false);
  view->m_bOwnBackground = 0;
  DrawFrame(view);
  auto frame = Frame(view);
  // Row 46 of 96 is just above the middle, where a level view sees the horizon. Blue stays high in
  // both colours while red grows towards white, so blue minus red shrinks on the way down.
  const unsigned char* top = Pixel(frame, view, 10, 28);
  const unsigned char* horizon = Pixel(frame, view, 10, 46);
  EXPECT_GT(top[2] - top[0], horizon[2] - horizon[0]);
  EXPECT_GT(horizon[0], 150);
}

TEST_F(DrawTest, DirectionalLightLightsOnlyItsOwnGroup) {
  // Two groups side by side, each with a white box; the light is in A.
  auto makeGroup = [&](double x) {
    CGroup* inner = nullptr;
    double t[3] = {x, 0, 0};
    CGroup* carrier = nullptr;
    // The boxes sit in groups of their own below the ground. The returned group is the inner one,
    // so a light added to it is a sibling of its box and a stranger to the other.
    inner = NewCarrierWithGroup(Ground(), t, &carrier);
    auto* material = doc_.AddPaletteMaterial(1, 1, 1, "white", FALSE);
    auto* appearance = new CAppearance();
    appearance->m_pMaterial = material;
    const double identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    new CGroup(identity, inner, new CShape(new CBox(1, 1, 1, nullptr), appearance));
    return inner;
  };
  CGroup* a = makeGroup(-1);
  makeGroup(1);
  auto* light = new CLight();
  light->m_nLightType = kLightDirectional;
  const double identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  new CGroup(identity, a, light);
  CVrmlView* view = FrontView(128, 64);
  // With the headlight off, the light in group A is the one source the test adds, so box B has to
  // stay clearly darker.
  view->m_bHeadlight = 0;
  DrawFrame(view);
  auto frame = Frame(view);
  const CPoint pa = view->WorldToScreenPoint(-1, 0, 0), pb = view->WorldToScreenPoint(1, 0, 0);
  int litA = Pixel(frame, view, pa.x, pa.y)[0], litB = Pixel(frame, view, pb.x, pb.y)[0];
  EXPECT_GT(litA, litB + 100);
  // A light left on would reach whatever is drawn next. The query needs a current context, so the
  // DC is taken again after the frame.
  view->AcquireDC();
  EXPECT_FALSE(ViewGL().IsEnabled(GL_LIGHT0));
  view->ReleaseGLDC();
}

// ---------------------------------------------------------------- display lists

TEST_F(DrawTest, ShapeCompilesItsListOnceAndRecompilesTheSameNameAfterAChange) {
  Build({"box=2,2,2", "quad=1"});
  CVrmlView* view = FrontView();
  CShape* box = FirstShape();
  {
    GLRecorder rec;
    DrawFrame(view);
    // The first frame draws the box while its list is being compiled, so a list is begun but none
    // is called. The second frame then just calls it.
    EXPECT_EQ(rec.NewLists, 1);
    EXPECT_EQ(rec.CallLists, 0);
  }
  const int name = box->m_nDisplayList;
  EXPECT_GT(name, 0);
  {
    GLRecorder rec;
    DrawFrame(view);
    EXPECT_EQ(rec.NewLists, 0);
    EXPECT_EQ(rec.CallLists, 1);
  }
  // The new size makes the list stale. It must be compiled again under the old name, so that a
  // changed shape does not use up a new list number with each edit.
  static_cast<CBox*>(box->m_pGeometry)->SetSize(3, 3, 3);
  {
    GLRecorder rec;
    DrawFrame(view);
    EXPECT_EQ(rec.NewLists, 1);
  }
  EXPECT_EQ(box->m_nDisplayList, name);
  // The face set (kind 9) never takes a list.
  CShape* quad = nullptr;
  for (POSITION pos = Ground()->m_Children.GetHeadPosition(); pos;) {
    CNode__* n = static_cast<CNode__*>(Ground()->m_Children.GetNext(pos))->ResolveLinkedNode();
    if (n->m_nNodeKind == kNodeShape && n->GetShapeGeometryKind() == kNodeFaces) quad = static_cast<CShape*>(n);
  }
  ASSERT_NE(quad, nullptr);
  EXPECT_EQ(quad->m_nDisplayList, -1);
}

TEST_F(DrawTest, DirtyShapeDrawnWhilePickingDrawsDirectly) {
  Build({"box=2,2,2"});
  CVrmlView* view = FrontView();
  CShape* box = FirstShape();
  // During picking even a shape without an up-to-date list is drawn straight away: the box's faces
  // arrive as one GL_QUADS primitive and no list is made. The mode is set back before the view is
  // used again.
  view->m_nPickMode = 1;
  GLRecorder rec;
  InFrame(view, [&] { box->Draw(view, 0); });
  EXPECT_EQ(rec.NewLists, 0);
  EXPECT_EQ(rec.Of(GL_QUADS).size(), 1u);
  EXPECT_EQ(box->m_nDisplayList, -1);
  view->m_nPickMode = 0;
}

// ---------------------------------------------------------------- recorded geometry

TEST_F(DrawTest, CylinderSideStripStartsAtTheBackAndPartsSelectFans) {
  CVrmlView* view = FrontView();
  CCylinder cylinder(1, 2, nullptr);
  {
    GLRecorder rec;
    InFrame(view, [&] { cylinder.Draw(view, 0); });
    auto strips = rec.Of(GL_TRIANGLE_STRIP);
    ASSERT_EQ(strips.size(), 1u);
    const auto& v = strips[0]->vertices;
    // Sixteen sides need seventeen pairs of top and bottom points, because the first pair is
    // repeated to close the seam: 2 * 17 = 34.
    ASSERT_EQ(v.size(), 34u);
    // Entry 12 of 16 is three quarters of a turn, where the cosine is 0 and the sine -1, so the
    // strip begins at z = -1, the back.
    const double* c = CircleTables::Cos(16);
    const double* s = CircleTables::Sin(16);
    EXPECT_NEAR(v[0][0], c[12], 1e-12);
    EXPECT_NEAR(v[0][2], s[12], 1e-12);
    EXPECT_EQ(rec.Of(GL_TRIANGLE_FAN).size(), 2u);
  }
  {
    // Texture coordinates: s runs from 1 at the seam down to 0.
    static CTextureTransform identity;
    // A texture transform on the view makes the geometry send texture coordinates. It is taken
    // away again right after the drawing, so that the blocks below draw without them.
    view->m_pTexTransform = &identity;
    GLRecorder rec;
    InFrame(view, [&] { cylinder.Draw(view, 0); });
    view->m_pTexTransform = nullptr;
    const auto& t = rec.Of(GL_TRIANGLE_STRIP)[0]->texCoords;
    EXPECT_NEAR(t.front()[0], 1.0, 1e-12);
    EXPECT_NEAR(t.back()[0], 0.0, 1e-9);
  }
  // With the top as the one part left, neither the side strip nor the bottom fan may appear. The
  // fan's centre lies above 0, so it is the top and not the bottom.
  cylinder.m_parts = kGeoPartTop;
  {
    GLRecorder rec;
    InFrame(view, [&] { cylinder.Draw(view, 0); });
    EXPECT_EQ(rec.primitives.size(), 1u);
    EXPECT_EQ(rec.Of(GL_TRIANGLE_FAN).size(), 1u);
    EXPECT_GT(rec.Of(GL_TRIANGLE_FAN)[0]->vertices[0][1], 0);
  }
  {
    // Outline of the top only: the spokes from the top centre.
    GLRecorder rec;
    InFrame(view, [&] { cylinder.Draw(view, kDrawOutline); });
    ASSERT_EQ(rec.primitives.size(), 1u);
    EXPECT_EQ(rec.primitives[0].mode, static_cast<GLenum>(GL_LINES));
    // Sixteen spokes of two points each, all at half the height of 2.
    EXPECT_EQ(rec.primitives[0].vertices.size(), 32u);
    for (const auto& p : rec.primitives[0].vertices) EXPECT_DOUBLE_EQ(p[1], 1.0);
  }
}

TEST_F(DrawTest, FourSidedConeAndSideCountsOutsideTheTables) {
  CVrmlView* view = FrontView();
  CCone cone(1, 2, nullptr);
  cone.m_sides = 4;
  {
    GLRecorder rec;
    InFrame(view, [&] { cone.Draw(view, 0); });
    ASSERT_EQ(rec.Of(GL_TRIANGLES).size(), 1u);
    // Four sides are four separate triangles, 12 points. The base fan holds its centre, four
    // corners and the first corner once more, hence six points with fan[1] equal to fan[5].
    EXPECT_EQ(rec.Of(GL_TRIANGLES)[0]->vertices.size(), 12u);
    ASSERT_EQ(rec.Of(GL_TRIANGLE_FAN).size(), 1u);
    const auto& fan = rec.Of(GL_TRIANGLE_FAN)[0]->vertices;
    ASSERT_EQ(fan.size(), 6u);
    EXPECT_EQ(fan[1], fan[5]);
  }
  // Counts the tables do not hold draw with a count they do hold.
  struct Case { int sides; std::size_t stripVertices; };
  // A strip has 2 * (sides + 1) points, so 10 stands for 4 sides and 250 for 124. The unusual
  // counts 7, 0 and -3 fall to 4, and 200 falls to 124.
  for (Case k : {Case{7, 10u}, Case{0, 10u}, Case{200, 250u}, Case{-3, 10u}}) {
    CCylinder cylinder(1, 2, nullptr);
    cylinder.m_sides = k.sides;
    GLRecorder rec;
    InFrame(view, [&] { cylinder.Draw(view, 0); });
    ASSERT_EQ(rec.Of(GL_TRIANGLE_STRIP).size(), 1u) << k.sides;
    EXPECT_EQ(rec.Of(GL_TRIANGLE_STRIP)[0]->vertices.size(), k.stripVertices) << k.sides;
  }
}

TEST_F(DrawTest, FaceSetOutlineIsItsEdgesUpTo400IndicesThenTheBoxOutline) {
  CVrmlView* view = FrontView();
  // Makes a flat strip of triangles. The points alternate between y = 0 and y = 1 while x grows by
  // one at every second point, and triangle t uses the points t, t + 1 and t + 2 followed by the
  // end mark -1. That gives triangles + 2 points and four indices per triangle.
  auto makeStrip = [](int triangles) {
    auto* faces = new CFaces();
    faces->m_pointCount = triangles + 2;
    faces->m_points = new double[3 * faces->m_pointCount];
    for (int i = 0; i < faces->m_pointCount; ++i) {
      faces->m_points[3 * i] = i / 2;
      faces->m_points[3 * i + 1] = i % 2;
      faces->m_points[3 * i + 2] = 0;
    }
    faces->m_coordIndexCount = 4 * triangles;
    faces->m_coordIndex = new std::int32_t[faces->m_coordIndexCount];
    for (int t = 0; t < triangles; ++t) {
      faces->m_coordIndex[4 * t] = t;
      faces->m_coordIndex[4 * t + 1] = t + 1;
      faces->m_coordIndex[4 * t + 2] = t + 2;
      faces->m_coordIndex[4 * t + 3] = -1;
    }
    return faces;
  };
  // 100 triangles: 400 indices, their edges (2 per triangle plus 1).
  CShape small(makeStrip(100), nullptr);
  {
    GLRecorder rec;
    InFrame(view, [&] { small.m_pGeometry->Draw(view, kDrawOutline); });
    ASSERT_EQ(rec.Of(GL_LINES).size(), 1u);
    EXPECT_EQ(rec.Of(GL_LINES)[0]->vertices.size(), 2u * 201);
  }
  // 401 indices: the Shape's box outline, two loops and 16 segments.
  CFaces* big = makeStrip(100);
  big->m_coordIndexCount = 401;
  // One index more tips the count over the limit. The face set's array is replaced as a whole: the
  // old one is deleted and the new one belongs to the face set from then on.
  auto* grown = new std::int32_t[401];
  for (int i = 0; i < 400; ++i) grown[i] = big->m_coordIndex[i];
  grown[400] = 0;
  delete[] big->m_coordIndex;
  big->m_coordIndex = grown;
  CShape large(big, nullptr);
  {
    GLRecorder rec;
    InFrame(view, [&] { big->Draw(view, kDrawOutline); });
    EXPECT_EQ(rec.Of(GL_LINE_LOOP).size(), 2u);
    ASSERT_EQ(rec.Of(GL_LINES).size(), 1u);
    EXPECT_EQ(rec.Of(GL_LINES)[0]->vertices.size(), 32u);
  }
  // More than 65,536 points outside a Shape: every edge is kept.
  CFaces* huge = makeStrip(70000);
  {
    GLRecorder rec;
    InFrame(view, [&] { huge->Draw(view, kDrawOutline); });
    ASSERT_EQ(rec.Of(GL_LINES).size(), 1u);
    EXPECT_EQ(rec.Of(GL_LINES)[0]->vertices.size(), 2u * 140001);
  }
  delete huge;
}

TEST_F(DrawTest, FaceSetSkipsIndicesOutOfRangeAndGeneratesTextureCoordinates) {
  CVrmlView* view = FrontView();
  view->AcquireDC();
  view->m_bVertexArrays = 0;
  view->ReleaseGLDC();
  auto* faces = new CFaces();
  faces->m_pointCount = 3;
  faces->m_points = new double[9]{0, 0, 0, 1, 0, 0, 0, 1, 0};
  faces->m_coordIndexCount = 8;
  // The first face is sound; the second names point 99 of a set of three. That face is left out
  // and the remaining three vertices are drawn.
  faces->m_coordIndex = new std::int32_t[8]{0, 1, 2, -1, 0, 1, 99, -1};
  CShape shape(faces, nullptr);
  GLRecorder rec;
  InFrame(view, [&] {
    static CTextureTransform identity;
    // The face set has no texture coordinates of its own, so a texture transform on the view makes
    // GL generate them.
    view->m_pTexTransform = &identity;
    faces->Draw(view, 0);
    // The object-linear planes were on during the drawing and are off after.
    EXPECT_FALSE(ViewGL().IsEnabled(GL_TEXTURE_GEN_S));
    view->m_pTexTransform = nullptr;
  });
  ASSERT_EQ(rec.Of(GL_TRIANGLES).size(), 1u);
  EXPECT_EQ(rec.Of(GL_TRIANGLES)[0]->vertices.size(), 3u);
}

TEST_F(DrawTest, OctahedronMarkerOfRadiusOneSpansSixHundredths) {
  CVrmlView* view = FrontView();
  GLRecorder rec;
  InFrame(view, [&] { view->DrawOctahedronMarker(0, 1.0, nullptr); });
  ASSERT_EQ(rec.Of(GL_TRIANGLES).size(), 1u);
  // The smallest and largest value over all three axes. The marker reaches 0.06 times its radius
  // each way, and its eight triangles give 24 vertices.
  double lo = 1, hi = -1;
  for (const auto& v : rec.Of(GL_TRIANGLES)[0]->vertices)
    for (double c : v) {
      lo = std::fmin(lo, c);
      hi = std::fmax(hi, c);
    }
  EXPECT_NEAR(lo, -0.06, 1e-6);
  EXPECT_NEAR(hi, 0.06, 1e-6);
  EXPECT_EQ(rec.Of(GL_TRIANGLES)[0]->vertices.size(), 24u);
}

TEST_F(DrawTest, SelectedLightsDrawTheirRangeWithinTheScene) {
  Build({"box=3,4,0.1"});
  CVrmlView* view = FrontView();
  CLight light;
  doc_.m_pCurrentNode = &light;
  InFrame(view, [] {});  // the frame's projection measures the scene
  // The box of 3 x 4 x 0.1 has a diagonal of about 5.0. The two assertions make sure that it was
  // measured and that the light's radius of 100 is the larger one.
  const double diagonal = VectorLength(3, doc_.m_pRootGroup->m_BBoxSize);
  ASSERT_GT(diagonal, 0);
  ASSERT_LT(diagonal, 100);
  auto farthest = [](const GLRecorder& rec) {
    double d = 0;
    for (const auto& p : rec.primitives)
      for (const auto& v : p.vertices) d = std::fmax(d, std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
    return d;
  };
  {
    // A point light whose radius exceeds the scene's diagonal: a sphere of the diagonal.
    light.m_nLightType = kLightPoint;
    light.m_dRadius = 100;
    GLRecorder rec;
    InFrame(view, [&] { light.Draw(view, 0); });
    ASSERT_FALSE(rec.primitives.empty());
    // The vertices are recorded before the model scale is applied, so the farthest one is
    // multiplied by the primitive's scale to get its distance in the scene.
    EXPECT_NEAR(farthest(rec) * rec.primitives[0].scale, diagonal, 1e-9);
  }
  {
    // A spot: the cut-off cone (drawn first) opens wider than the beam cone.
    light.m_nLightType = kLightSpot;
    light.m_dBeamWidth = 3.14159265358979 / 8;
    light.m_dCutOffAngle = 3.14159265358979 / 4;
    GLRecorder rec;
    InFrame(view, [&] { light.Draw(view, 0); });
    auto loops = rec.Of(GL_LINE_LOOP);
    // Two cones of five loops each: loop 4 is the last of the cut-off cone and loop 9 the last of
    // the beam cone. The radius is measured in x and y, across the cone's axis. At 45 degrees it
    // is sin 45 times the diagonal, about 3.5.
    ASSERT_EQ(loops.size(), 10u);
    auto radius = [](const RecordedPrimitive* p) { return std::hypot(p->vertices[0][0], p->vertices[0][1]); };
    EXPECT_NEAR(radius(loops[4]), std::sin(3.14159265358979 / 4) * diagonal, 1e-9);
    EXPECT_GT(radius(loops[4]), radius(loops[9]));
  }
  {
    // Not selected: nothing.
    doc_.m_pCurrentNode = nullptr;
    GLRecorder rec;
    InFrame(view, [&] { light.Draw(view, 0); });
    EXPECT_TRUE(rec.primitives.empty());
  }
}

TEST_F(DrawTest, SelectedSensorKeepsItsShapeWithoutUtilityIcons) {
  CVrmlView* view = FrontView();
  view->m_bShowUtilityIcons = 0;
  CSensor sensor;
  // A selected sensor outlines its region as a box, two loops and one batch of lines. This is
  // separate from the icon, so turning utility icons off must not remove it.
  sensor.m_nSensorType = 2;
  doc_.m_pCurrentNode = &sensor;
  GLRecorder rec;
  InFrame(view, [&] { sensor.Draw(view, 0); });
  doc_.m_pCurrentNode = nullptr;
  EXPECT_EQ(rec.Of(GL_LINE_LOOP).size(), 2u);
  EXPECT_EQ(rec.Of(GL_LINES).size(), 1u);
}

// ---------------------------------------------------------------- groups

TEST_F(DrawTest, ReferencesHideWithTheirOptionButTheirTargetsStay) {
  CVrmlView* view = FrontView();
  Build({"box=1,1,1"});
  CShape* target = FirstShape();
  CRef ref;
  ref.m_pTarget = target;
  for (int show : {0, 1}) {
    view->m_bShowReferences = show;
    GLRecorder rec;
    InFrame(view, [&] {
      ref.Draw(view, kDrawOutline);
      target->Draw(view, kDrawOutline);
    });
    // A box outline has two loops. The target gives two in both rounds, and the reference adds two
    // more when its option is on.
    EXPECT_EQ(rec.Of(GL_LINE_LOOP).size(), show ? 4u : 2u) << show;
  }
}

TEST_F(DrawTest, ScreenGroupScalesOneUnitToOnePixel) {
  CVrmlView* view = FrontView();
  // Ten pixels to a unit means one pixel is 0.1 units. The drawing writes this scale into the
  // group's own fields, where it can be read afterwards.
  view->m_dPixelsPerUnit = 10;
  CGroup group;
  group.m_nSubtype = kGroupScreenGroup;
  InFrame(view, [&] { group.Draw(view, 0); });
  EXPECT_NEAR(group.m_Scale[0], 0.1, 1e-12);
  EXPECT_NEAR(group.m_Scale[1], 0.1, 1e-12);
}

TEST_F(DrawTest, GridTakesTheMinorColourBetweenMajorLinesAndOnlyTheViewPlane) {
  CVrmlView* view = FrontView(64, 64);
  // With four divisions the lines stand 0.25 apart and those between whole numbers are minor. With
  // one division there is nothing between the major lines, so no line may have the minor colour.
  for (int divisions : {4, 1}) {
    view->m_grid.m_nDivisions = divisions;
    view->m_grid.m_dSpacing = 1;
    view->m_grid.m_nOptions = kGridDrawLines | kGridBackPlaneOfView | kGridPlaneXY;
    // The dominant axis is y. The option for the plane of the view then replaces the XY plane,
    // although that is also requested, with the plane y = 0.
    view->m_nDominantAxis = 1;
    GLRecorder rec;
    InFrame(view, [&] { view->DrawGrid(); });
    ASSERT_EQ(rec.Of(GL_LINES).size(), 1u);
    const auto& prim = *rec.Of(GL_LINES)[0];
    ASSERT_FALSE(prim.vertices.empty());
    // Only the XZ plane (the one facing a view along y).
    for (const auto& v : prim.vertices) EXPECT_DOUBLE_EQ(v[1], 0.0);
    // A line at a whole number takes the major or axis colour; the lines
    // between take the minor colour.
    const double* minor = view->m_grid.m_MinorColor;
    int minorLines = 0;
    for (std::size_t i = 0; i + 1 < prim.vertices.size(); i += 2) {
      const auto& a = prim.vertices[i];
      const auto& b = prim.vertices[i + 1];
      // Lines run parallel to x or z. The coordinate that both ends share tells where the line
      // stands: x if the ends agree in it, otherwise z.
      double constant = std::fabs(a[0] - b[0]) < 1e-9 ? a[0] : a[2];
      bool whole = std::fabs(constant - std::round(constant)) < 1e-6;
      bool isMinor = prim.colours[i][0] == minor[0] && prim.colours[i][1] == minor[1] && prim.colours[i][2] == minor[2];
      EXPECT_EQ(whole, !isMinor) << divisions << " at " << constant;
      minorLines += isMinor;
    }
    if (divisions == 1) {
      EXPECT_EQ(minorLines, 0);
    } else {
      EXPECT_GT(minorLines, 0);
    }
  }
}

// ---------------------------------------------------------------- state

namespace {

using Vec = std::array<double, 3>;

// Right-handed, so for a triangle that turns counter-clockwise towards the viewer the product of
// two successive sides points at the viewer. The winding checks below rely on this.
Vec Cross(const Vec& a, const Vec& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
Vec Minus(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double DotOf(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// A sweep along +y through vertebrae at the heights, with the section.
void SetUpSweep(CSweep* sweep, const std::vector<double>& xs, const std::vector<double>& ys,
                std::initializer_list<double> heights) {
  // The number of section points is taken from xs, so ys must have at least as many.
  C2DPointsRecord section{xs.data(), ys.data(), static_cast<int>(xs.size())};
  sweep->m_crossSection->SetCrossSection(&section);
  for (double h : heights) {
    // An unturned vertebra whose origin is (0, h, 0).
    const double m[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, h, 0};
    sweep->AppendVertebra(m, 0);
  }
}

// A control net of u x v points in the x-y plane, one unit apart.
CNurbsSurface* FlatSurface(int u, int v) {
  auto* surface = new CNurbsSurface();
  surface->m_nurbs = new CNurbsData();
  // The dimensions come first, because the loop below writes into the points they provide. The
  // order is 4 in each direction, or the number of points where there are fewer.
  surface->m_nurbs->SetDimensions(u, v, std::min(u, 4), std::min(v, 4), false, false);
  for (int j = 0; j < v; ++j)
    for (int i = 0; i < u; ++i) {
      // Points run along u first: in a net four wide, the point (1, 1) is number 5 and starts at
      // float 15.
      float* p = surface->m_nurbs->m_points + 3 * (j * u + i);
      p[0] = static_cast<float>(i);
      p[1] = static_cast<float>(j);
      p[2] = 0;
    }
  surface->m_nurbs->m_uKnots.SetDefaultKnots();
  surface->m_nurbs->m_vKnots.SetDefaultKnots();
  return surface;
}

}  // namespace

TEST_F(DrawTest, EveryKindRestoresStacksAndEnables) {
  CVrmlView* view = FrontView();
  Build({"box=1,1,1", "sphere=1", "cone=1,2", "cylinder=1,2", "quad=1"});
  // Collects nodes of many kinds and draws each in four ways: filled or outlined, in a normal and
  // in a wireframe view. What a node changes in GL or in the view has to be back in place before
  // its sibling is drawn.
  std::vector<CNode__*> nodes;
  for (POSITION pos = Ground()->m_Children.GetHeadPosition(); pos;)
    nodes.push_back(static_cast<CNode__*>(Ground()->m_Children.GetNext(pos)));
  CGroup screen;
  screen.m_nSubtype = kGroupScreenGroup;
  CGroup billboard;
  billboard.m_nSubtype = kGroupBillboard;
  CGenericNode script("Script");
  const double xs[4] = {0, 1, 1, 0}, ys[4] = {0, 0, 1, 1};
  C2DPointsRecord square{xs, ys, 4};
  CExtrusion extrusion;
  extrusion.m_crossSection->SetCrossSection(&square);
  // Two-sided faces and clockwise order are chosen here and below because they make the drawing
  // change GL's face settings, which then have to be put back.
  extrusion.m_solid = 0;
  CRevolution revolution;
  revolution.m_profile->SetCrossSection(&square);
  // Less than a full turn, so that the end caps are drawn as well.
  revolution.m_sweepAngle = 3;
  revolution.m_ccw = 0;
  CLight light;
  light.m_nLightType = kLightSpot;
  CSweep sweep;
  SetUpSweep(&sweep, {0, 1, 1, 0}, {0, 0, 1, 1}, {0, 1, 2});
  sweep.m_solid = 0;
  CShape patch(FlatSurface(4, 5), nullptr);
  static_cast<CNurbsSurface*>(patch.m_pGeometry)->m_ccw = 0;
  nodes.push_back(&sweep);
  nodes.push_back(patch.m_pGeometry);
  nodes.push_back(&extrusion);
  nodes.push_back(&revolution);
  nodes.push_back(&light);
  nodes.push_back(&screen);
  nodes.push_back(&billboard);
  nodes.push_back(&script);
  CHAnimJoint chain;
  // The joint is placed below another joint, since the first of a chain draws no marker.
  auto* joint = new CHAnimJoint();
  chain.AddChild(joint);
  nodes.push_back(joint);
  CShape quads(new CFaces(), nullptr);
  {
    auto* faces = static_cast<CFaces*>(quads.m_pGeometry);
    faces->m_pointCount = 4;
    faces->m_points = new double[12]{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    faces->m_coordIndexCount = 8;
    // Two triangles that share the diagonal from point 0 to point 2, in a Shape whose option asks
    // for quads.
    faces->m_coordIndex = new std::int32_t[8]{0, 1, 2, -1, 0, 2, 3, -1};
    quads.m_OptionWords[2] = 1;
  }
  nodes.push_back(&quads);
  const GLenum caps[] = {GL_LIGHTING, GL_CULL_FACE, GL_TEXTURE_2D, GL_BLEND, GL_COLOR_MATERIAL,
                         GL_TEXTURE_GEN_S, GL_DEPTH_TEST, GL_COLOR_LOGIC_OP, GL_LIGHT0};
  for (int flags : {0, kDrawOutline}) {
    for (int wire : {0, 1}) {
      view->m_bWireframe = wire;
      for (CNode__* node : nodes) {
        // Being current adds the selection's drawing to the node's own, so its outlines and icons
        // are covered by the same checks.
        doc_.m_pCurrentNode = node;
        InFrame(view, [&] {
          // Lighting as the view's state has it (off in a wireframe view).
          view->SetLightingState();
          GLint depth0 = 0, depth1 = 0;
          ViewGL().GetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth0);
          std::vector<GLboolean> before;
          for (GLenum c : caps) before.push_back(ViewGL().IsEnabled(c));
          node->Draw(view, flags);
          while (!view->m_deferred.IsEmpty()) delete view->m_deferred.RemoveHead();
          ViewGL().GetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth1);
          // A matrix pushed and not popped would show up as a deeper stack.
          EXPECT_EQ(depth0, depth1);
          for (std::size_t i = 0; i < std::size(caps); ++i) EXPECT_EQ(before[i], ViewGL().IsEnabled(caps[i])) << i;
          EXPECT_EQ(view->m_bUnlit, 0);
          EXPECT_EQ(view->m_pTexTransform, nullptr);
        });
      }
    }
  }
  doc_.m_pCurrentNode = nullptr;
}

// ---------------------------------------------------------------- layers

TEST(BackgroundLayerSize, FitModesFollowTheImageToWindowRatio) {
  // Size units of 1 are fractions of the window and 2 are pixels. For the square image in the 100
  // x 50 window, mode 0 gives (0.5, 1): full height, and half the width to stay square. Mode 1
  // gives (1, 2): full width and twice the height. Mode 5 keeps the image's pixels, and the
  // unknown mode 9 fills the window.
  struct Case { int mode; double w, h; double sx, sy; int units; };
  // A 100 x 50 window area: an image of 100 x 50 has r = 1; of 100 x 100, r = 2.
  const Case cases[] = {
      {0, 100, 50, 1, 1, 1},   {1, 100, 50, 1, 1, 1},   {2, 100, 50, 1, 1, 1},  {3, 100, 50, 1, 1, 1},
      {4, 100, 50, 1, 1, 1},   {5, 100, 50, 100, 50, 2}, {0, 100, 100, 0.5, 1, 1}, {1, 100, 100, 1, 2, 1},
      {3, 100, 100, 1, 2, 1},  {4, 100, 100, 0.5, 1, 1}, {9, 100, 100, 1, 1, 1},
  };
  for (const Case& c : cases) {
    double size[2];
    int units[2];
    ASSERT_TRUE(ComputeBackgroundLayerSize(c.mode, c.w, c.h, 100, 50, size, units)) << c.mode;
    EXPECT_DOUBLE_EQ(size[0], c.sx) << c.mode << " " << c.h;
    EXPECT_DOUBLE_EQ(size[1], c.sy) << c.mode << " " << c.h;
    EXPECT_EQ(units[0], c.units) << c.mode;
  }
  double size[2];
  int units[2];
  // An image or a window without width has no ratio, so the function reports failure instead of
  // dividing by zero.
  EXPECT_FALSE(ComputeBackgroundLayerSize(0, 0, 10, 100, 50, size, units));
  EXPECT_FALSE(ComputeBackgroundLayerSize(0, 10, 10, 0, 50, size, units));
}

TEST_F(DrawTest, PixelLayerIsFramedByItsPixelSize) {
  CVrmlView* view = FrontView(200, 120);
  CGroup layer;
  layer.m_nSubtype = kGroupLayer2D;
  layer.Extra().m_Size[0] = 100;
  layer.Extra().m_Size[1] = 50;
  // Units of 2 make the size 100 x 50 pixels rather than fractions of the window.
  layer.Extra().m_SizeUnits[0] = layer.Extra().m_SizeUnits[1] = 2;
  GLRecorder rec;
  CViewData* saved = nullptr;
  InFrame(view, [&] {
    // DrawLayer switches the view to the layer's own projection and hands back the state it found.
    // The caller must return that state through RestoreAndDeleteViewData, or the view would stay
    // in the layer's projection of one unit to a pixel.
    saved = layer.DrawLayer(view, 4);
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(view->m_dPixelsPerUnit, 1);
    view->RestoreAndDeleteViewData(saved);
  });
  auto loops = rec.Of(GL_LINE_LOOP);
  ASSERT_EQ(loops.size(), 2u);
  const auto& v = loops[0]->vertices;
  // One unit is one pixel inside the layer, so the sides of the frame measure 100 and 50 units.
  // The layout region keeps the same size.
  EXPECT_NEAR(v[1][0] - v[0][0], 100, 1e-4);
  EXPECT_NEAR(v[2][1] - v[1][1], 50, 1e-4);
  EXPECT_DOUBLE_EQ(layer.GetExtra().m_LayoutRegion[2], 100);
  EXPECT_DOUBLE_EQ(layer.GetExtra().m_LayoutRegion[3], 50);
}

TEST_F(DrawTest, BillboardKeepsTheRotationThatFacesTheViewer) {
  CVrmlView* view = FrontView();
  view->SetLeftView();
  CGroup billboard;
  billboard.m_nSubtype = kGroupBillboard;
  InFrame(view, [&] { billboard.Draw(view, 0); });
  // The left view looks along +x: the billboard turns a quarter about y.
  EXPECT_NEAR(std::fabs(billboard.m_Rotation[3]), 3.14159265358979 / 2, 1e-6);
  EXPECT_NEAR(std::fabs(billboard.m_Rotation[1]), 1.0, 1e-6);
  // Its matrix carries the turn: the drawing did not reset it.
  EXPECT_NEAR(std::fabs(billboard.m_Matrix[2]), 1.0, 1e-6);
}

// ---------------------------------------------------------------- options and command states

TEST_F(DrawTest, DisplayOptionsApplyToOneOrEveryOrdinaryView) {
  CVrmlView* a = FrontView();
  CVrmlView* b = FrontView();
  CVrmlView* editor = FrontView();
  // A cross-section editor counts as no ordinary view and must keep its settings even when the
  // options go to the others.
  editor->m_nViewKind = kViewKindCrossSection;
  a->m_bOrthographic = 0;
  CDisplayOptionValues values;
  // Starts from the view's present options, so that the fields which are not changed below are
  // written back as they were.
  a->GetDisplayOptions(&values);
  values.m_bWireframe = 1;
  values.m_bOrthographic = 1;
  values.m_dFieldOfViewDegrees = 60;
  a->ApplyDisplayOptions(values);
  EXPECT_EQ(a->m_bWireframe, 1);
  // The dialog's value is in degrees, the view's in radians: 60 degrees becomes about 1.0472.
  EXPECT_NEAR(a->m_dFieldOfView, 60 * 0.017453292519944003, 1e-12);
  EXPECT_EQ(b->m_bWireframe, 0);
  values.m_bApplyToAll = 1;
  values.m_bShowReferences = 0;
  a->ApplyDisplayOptions(values);
  EXPECT_EQ(b->m_bShowReferences, 0);
  EXPECT_EQ(editor->m_bShowReferences, 1);
}

TEST_F(DrawTest, CancelledViewDialogRestoresTheOrientationExactly) {
  CVrmlView* view = FrontView();
  double saved[12];
  for (int i = 0; i < 12; ++i) saved[i] = view->m_viewMatrix[i];
  view->RotateView(false, 1, 30, nullptr);
  view->EndViewDialog(saved, false);
  // Compared without tolerance: the saved numbers are copied back. Turning back by 30 degrees
  // could leave rounding errors behind.
  for (int i = 0; i < 12; ++i) EXPECT_EQ(view->m_viewMatrix[i], saved[i]);
  view->RotateView(false, 1, 30, nullptr);
  // With true the dialog's result is kept, so the 30-degree turn still shows in the matrix
  // although the same saved values are passed.
  view->EndViewDialog(saved, true);
  EXPECT_NE(view->m_viewMatrix[0], saved[0]);
}

TEST_F(DrawTest, CommandStatesFollowTheSimulationAndTheCurrentNode) {
  CVrmlView* view = FrontView();
  CGenericNode script("Script"), instance("ProtoInstance");
  struct Case { int simulation; CNode__* current; bool create, addField, addValue; };
  // Creating depends on the simulation alone; adding a field needs a Script as current node and
  // adding a value a ProtoInstance. A running simulation turns off all three, even with a fitting
  // node.
  const Case cases[] = {
      {0, nullptr, true, false, false},
      {0, &script, true, true, false},
      {0, &instance, true, false, true},
      {2, &script, false, false, false},
  };
  for (const Case& c : cases) {
    g_nSimulationState = c.simulation;
    doc_.m_pCurrentNode = c.current;
    CCmdUI create, field, value;
    create.m_nID = 32777;
    field.m_nID = 33482;
    value.m_nID = 33512;
    view->OnUpdateCreate(&create);
    view->OnUpdateAddField(&field);
    view->OnUpdateAddFieldValue(&value);
    EXPECT_EQ(create.m_bEnabled != 0, c.create) << c.simulation;
    EXPECT_EQ(field.m_bEnabled != 0, c.addField);
    EXPECT_EQ(value.m_bEnabled != 0, c.addValue);
  }
  // The simulation state is a global that other tests read too, and the current node is a local of
  // this test. Both are reset before the test ends.
  g_nSimulationState = 0;
  doc_.m_pCurrentNode = nullptr;
}

// ---------------------------------------------------------------- cross-section geometry

TEST_F(DrawTest, RevolutionIsPartialWithCapsBelowNinetyNinePercentOfATurn) {
  CVrmlView* view = FrontView();
  const double xs[3] = {0.5, 1.0, 0.5}, ys[3] = {-1, 0, 1};
  C2DPointsRecord profile{xs, ys, 3};
  struct Case { double sweep; std::size_t stripVertices; bool caps; };
  // 99 percent of a turn is 6.2204 radians. At 6.22 the turn takes 15.8 of 16 steps, cut to 15,
  // which makes 16 pairs of points and two caps. At 6.23 the ring closes with 17 pairs and no
  // caps. The tiny sweep of 0.1 still gets two steps, so three pairs.
  for (Case c : {Case{6.22, 2u * 16, true}, Case{6.23, 2u * 17, false}, Case{0.1, 2u * 3, true}}) {
    CRevolution revolution;
    revolution.m_profile->SetCrossSection(&profile);
    revolution.m_sweepAngle = c.sweep;
    revolution.m_sides = 16;
    GLRecorder rec;
    InFrame(view, [&] { revolution.Draw(view, 0); });
    auto strips = rec.Of(GL_TRIANGLE_STRIP);
    // One strip for each segment of the three-point profile.
    ASSERT_EQ(strips.size(), 2u) << c.sweep;
    EXPECT_EQ(strips[0]->vertices.size(), c.stripVertices) << c.sweep;
    EXPECT_EQ(!rec.Of(GL_TRIANGLES).empty(), c.caps) << c.sweep;
  }
}

TEST_F(DrawTest, ExtrusionSplitsItsSideStripAtACreasePoint) {
  CVrmlView* view = FrontView();
  struct Case { std::vector<double> xs, ys; std::size_t strips; };
  // A right angle is a crease; a gentle bend of 10 degrees is smooth.
  const Case cases[] = {{{0, 1, 1}, {0, 0, 1}, 2u},
                        {{0, 1, 2}, {0, 0, std::tan(10 * 3.14159265358979 / 180)}, 1u}};
  for (const Case& c : cases) {
    CExtrusion extrusion;
    C2DPointsRecord section{c.xs.data(), c.ys.data(), 3};
    extrusion.m_crossSection->SetCrossSection(&section);
    // Without caps the sides alone are left, and the open section of three points has a single
    // inner corner that can split them.
    extrusion.m_beginCap = extrusion.m_endCap = 0;
    GLRecorder rec;
    InFrame(view, [&] { extrusion.Draw(view, 0); });
    EXPECT_EQ(rec.Of(GL_TRIANGLE_STRIP).size(), c.strips);
  }
}

TEST(PickNames, NodesGetDistinctNumbersThatLeadBackToThem) {
  CGroup a, b;
  const std::uint32_t na = PickNameOf(&a), nb = PickNameOf(&b);
  EXPECT_NE(na, 0u);
  EXPECT_NE(na, nb);
  // Asking again must not hand out a new number. Zero is not used for a node, and a number that
  // was not handed out leads to null. After ForgetPickNames the old numbers are void, so a pick
  // has to be resolved before that call.
  EXPECT_EQ(PickNameOf(&a), na);
  EXPECT_EQ(NodeOfPickName(na), &a);
  EXPECT_EQ(NodeOfPickName(nb), &b);
  EXPECT_EQ(NodeOfPickName(0xFFFFFFF0u), nullptr);
  ForgetPickNames();
  EXPECT_EQ(NodeOfPickName(na), nullptr);
}

// ---------------------------------------------------------------- sweeps, caps and NURBS surfaces


TEST_F(DrawTest, CapsAndSideStripsFaceOutOfTheSolid) {
  CVrmlView* view = FrontView();
  const std::vector<double> xs = {0, 1, 1, 0}, ys = {0, 0, 1, 1};
  C2DPointsRecord square{xs.data(), ys.data(), 4};
  CExtrusion extrusion;
  extrusion.m_crossSection->SetCrossSection(&square);
  CSweep sweep;
  SetUpSweep(&sweep, xs, ys, {0, 0.5, 1});
  const std::vector<double> px = {0.5, 1.5, 1.5, 0.5}, py = {0, 0, 1, 1};
  C2DPointsRecord profile{px.data(), py.data(), 4};
  CRevolution revolution;
  revolution.m_profile->SetCrossSection(&profile);
  revolution.m_sweepAngle = 3;
  struct Case { const char* name; CNode__* node; };
  for (Case c : {Case{"extrusion", &extrusion}, Case{"sweep", &sweep}, Case{"revolution", &revolution}}) {
    GLRecorder rec;
    InFrame(view, [&] { c.node->Draw(view, 0); });
    auto strips = rec.Of(GL_TRIANGLE_STRIP);
    auto caps = rec.Of(GL_TRIANGLES);
    ASSERT_FALSE(strips.empty()) << c.name;
    ASSERT_EQ(caps.size(), 2u) << c.name;
    // The mean of the strips' points stands for the middle of the solid, and serves below to tell
    // outwards from inwards.
    Vec centre{0, 0, 0};
    int count = 0;
    for (auto* s : strips)
      for (const Vec& v : s->vertices) centre = {centre[0] + v[0], centre[1] + v[1], centre[2] + v[2]}, ++count;
    for (double& x : centre) x /= count;
    // Every strip's first triangle turns counter-clockwise about its normal.
    for (auto* s : strips) {
      ASSERT_GE(s->vertices.size(), 3u);
      // The first triangle is enough for a whole strip, since GL swaps the order of every second
      // triangle to keep the facing the same.
      const Vec w = Cross(Minus(s->vertices[1], s->vertices[0]), Minus(s->vertices[2], s->vertices[0]));
      EXPECT_GT(DotOf(w, s->normals[0]), 0) << c.name;
    }
    // Each cap's triangles turn about its normal, which points away from the solid.
    for (auto* cap : caps) {
      Vec middle{0, 0, 0};
      for (const Vec& v : cap->vertices) middle = {middle[0] + v[0], middle[1] + v[1], middle[2] + v[2]};
      for (double& x : middle) x /= cap->vertices.size();
      // The vector from the solid's middle to the cap's middle leads outwards, so the normal has
      // to agree with it. The loop after this then holds each triangle to that normal.
      EXPECT_GT(DotOf(cap->normals[0], Minus(middle, centre)), 0) << c.name;
      for (std::size_t t = 0; t + 2 < cap->vertices.size(); t += 3) {
        const Vec w = Cross(Minus(cap->vertices[t + 1], cap->vertices[t]), Minus(cap->vertices[t + 2], cap->vertices[t]));
        EXPECT_GT(DotOf(w, cap->normals[t]), 0) << c.name << " triangle " << t / 3;
      }
    }
  }
}

TEST_F(DrawTest, SweepSurfaceIsSmoothWithinItsCreaseAngleAndAcrossAClosedSeam) {
  CVrmlView* view = FrontView();
  // A closed square (the first point repeated) and a closed 16-sided circle.
  const std::vector<double> sx = {0, 1, 1, 0, 0}, sy = {0, 0, 1, 1, 0};
  std::vector<double> cx, cy;
  for (int i = 0; i <= 16; ++i) {
    cx.push_back(std::cos(i * 2 * 3.14159265358979 / 16));
    cy.push_back(std::sin(i * 2 * 3.14159265358979 / 16));
  }
  // The cosine and sine of a computed full turn are not exactly those of 0. The last point is
  // therefore copied from the first, so that the section counts as closed.
  cx.back() = cx.front(), cy.back() = cy.front();
  struct Case { const std::vector<double>*xs, *ys; double crease; std::size_t strips; bool seamSmooth; };
  // Angles are in radians. The square turns 1.57 at a corner, more than 0.5, so its sides become
  // four strips. The circle turns 0.39 at a point, less than 0.5, and stays one strip.
  const Case cases[] = {
      {&sx, &sy, 0.5, 4, false},  // every corner of the square is a crease
      {&sx, &sy, 3.5, 1, true},   // an angle past a half turn smooths everything
      {&cx, &cy, 0.5, 1, true},   // 22.5 degrees between the circle's sides
  };
  for (const Case& c : cases) {
    CSweep sweep;
    SetUpSweep(&sweep, *c.xs, *c.ys, {0, 1});
    sweep.m_creaseAngle = c.crease;
    sweep.m_beginCap = sweep.m_endCap = 0;
    GLRecorder rec;
    InFrame(view, [&] { sweep.Draw(view, 0); });
    auto strips = rec.Of(GL_TRIANGLE_STRIP);
    ASSERT_EQ(strips.size(), c.strips) << c.crease;
    const Vec& first = strips.front()->normals.front();
    const Vec& last = strips.back()->normals.back();
    // A cosine above 0.9999 allows less than one degree between the normals where the surface
    // begins and ends, so the seam cannot be seen.
    EXPECT_EQ(DotOf(first, last) > 0.9999, c.seamSmooth) << c.crease;
    // The user's crease angle is kept as it was set.
    EXPECT_EQ(sweep.m_creaseAngle, c.crease);
  }
}

TEST_F(DrawTest, SolidSweepAndNurbsPatchAreSeenFromTheFront) {
  // A red square tube along y, its front side at z = 0, and a flat red patch.
  auto addRed = [&](CNode__* geometry, double x) {
    double t[3] = {x, 0, 0};
    CGroup* carrier = nullptr;
    CGroup* inner = NewCarrierWithGroup(Ground(), t, &carrier);
    auto* appearance = new CAppearance();
    appearance->m_pMaterial = doc_.AddPaletteMaterial(1, 0, 0, "red", FALSE);
    const double identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    new CGroup(identity, inner, new CShape(geometry, appearance));
  };
  auto* sweep = new CSweep();
  SetUpSweep(sweep, {0, 1, 1, 0}, {0, 0, 1, 1}, {0, 1});
  addRed(sweep, -2);
  CNurbsSurface* patch = FlatSurface(4, 4);
  // The patch shows both sides, whereas the sweep stays solid. With its sides wound the wrong way,
  // the sweep's front would be culled and the test pixel would not see it.
  patch->m_solid = 0;
  addRed(patch, 2);
  CVrmlView* view = FrontView(128, 64);
  DrawFrame(view);
  auto frame = Frame(view);
  // Both points lie inside their figures: the tube spans x from -2 to -1, the patch x from 2 to 5
  // and y from 0 to 3.
  const CPoint a = view->WorldToScreenPoint(-1.5, 0.5, 0), b = view->WorldToScreenPoint(3.5, 1.5, 0);
  EXPECT_TRUE(IsRed(Pixel(frame, view, a.x, a.y)));
  EXPECT_TRUE(IsRed(Pixel(frame, view, b.x, b.y)));
}

TEST_F(DrawTest, NurbsOutlineIsItsGridUpTo100ControlPointsThenTheBoxOutline) {
  CVrmlView* view = FrontView();
  struct Case { int u, v; std::size_t strips, loops; };
  // The default tessellation samples 4 steps per control span: 37 samples across 10 points.
  for (Case c : {Case{10, 10, 37u + 37u, 0u}, Case{10, 11, 0u, 2u}}) {
    CShape shape(FlatSurface(c.u, c.v), nullptr);
    GLRecorder rec;
    InFrame(view, [&] { shape.m_pGeometry->Draw(view, kDrawOutline); });
    EXPECT_EQ(rec.Of(GL_LINE_STRIP).size(), c.strips) << c.v;
    EXPECT_EQ(rec.Of(GL_LINE_LOOP).size(), c.loops) << c.v;
  }
  // Solid: one strip per pair of grid rows, built once until the Shape changes.
  CShape shape(FlatSurface(4, 4), nullptr);
  auto* surface = static_cast<CNurbsSurface*>(shape.m_pGeometry);
  view->m_bVertexArrays = 0;
  {
    GLRecorder rec;
    InFrame(view, [&] { surface->Draw(view, 0); });
    // Four points give 13 rows of samples and so 12 strips between them. Bit 0 of the redraw bits
    // is cleared once the grid has been built.
    EXPECT_EQ(rec.Of(GL_TRIANGLE_STRIP).size(), 12u);
    EXPECT_EQ(shape.m_nRedrawBits & 1, 0);
  }
  // The greatest height in the built grid, read from the vertex arrays and not from the control
  // points. It shows whether a drawing has rebuilt the grid.
  auto highest = [&] {
    float z = 0;
    for (int k = 0; k < surface->m_vertexArrays.m_vertexCount; ++k)
      z = std::max(z, surface->m_vertexArrays.m_vertices[3 * k + 2]);
    return z;
  };
  surface->m_nurbs->m_points[3 * 5 + 2] = 2;  // a bump; the grid is kept until the Shape is told
  InFrame(view, [&] { surface->Draw(view, 0); });
  EXPECT_EQ(highest(), 0.0f);
  shape.InvalidateCaches();
  InFrame(view, [&] { surface->Draw(view, 0); });
  EXPECT_GT(highest(), 0.1f);
}

// ---------------------------------------------------------------- icons, motion paths, background faces

namespace {

// A stand-in icon model that counts its drawings.
class CountingModel : public CGroup {
 public:
  void Draw(CVrmlView*, int) override { ++draws; }
  int draws = 0;
};

// Puts models into the document's support-model slots for one test.
class ModelSlots {
 public:
  explicit ModelSlots(CVrmlDoc* doc) : doc_(doc) {
    for (int i = 0; i < CVrmlDoc::kSupportModelCount; ++i) saved_[i] = doc->m_pSupportModels[i];
  }
  ~ModelSlots() {
    for (int i = 0; i < CVrmlDoc::kSupportModelCount; ++i) doc_->m_pSupportModels[i] = saved_[i];
  }
 private:
  CVrmlDoc* doc_;
  CNode__* saved_[CVrmlDoc::kSupportModelCount];
};

class SheetPanels : public CDocumentPanels {
 public:
  bool HasPropertySheet() override { return true; }
};

}  // namespace

TEST_F(DrawTest, IconsAreTwelvePixelsTimesTheIconScale) {
  Build({"color=0,0,1", "box=4,4,0.1"});
  ModelSlots slots(&doc_);
  auto* appearance = new CAppearance();
  appearance->m_pMaterial = doc_.AddPaletteMaterial(1, 0, 0, "red", FALSE);
  CShape model(new CBox(1, 1, 1, nullptr), appearance);
  doc_.m_pSupportModels[CVrmlDoc::kModelPointLight] = &model;
  // The light stands in front of the blue plate. Where the option is off, the plate shows in the
  // icon's place.
  double t[3] = {0, 0, 1};
  CGroup* carrier = nullptr;
  CGroup* inner = NewCarrierWithGroup(Ground(), t, &carrier);
  const double identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  auto* light = new CLight();
  light->m_nLightType = kLightPoint;
  new CGroup(identity, inner, light);
  CVrmlView* view = FrontView(128, 128);
  for (double scale : {1.0, 2.0}) {
    view->m_dIconScale = scale;
    DrawFrame(view);
    auto frame = Frame(view);
    const CPoint centre = view->WorldToScreenPoint(0, 0, 1);
    int red = 0;
    for (int x = 0; x < 128; ++x) red += IsRed(Pixel(frame, view, x, centre.y));
    // The icon's width is fixed in pixels and not in scene units: 12 at scale 1 and 24 at scale 2,
    // give or take the rounding at its edges.
    EXPECT_NEAR(red, 12 * scale, 1.5) << scale;
  }
  view->m_bShowViewpointLightIcons = 0;
  DrawFrame(view);
  auto frame = Frame(view);
  const CPoint centre = view->WorldToScreenPoint(0, 0, 1);
  EXPECT_FALSE(IsRed(Pixel(frame, view, centre.x, centre.y)));
}

TEST_F(DrawTest, IconsFollowTheirDisplayOptions) {
  CVrmlView* view = FrontView();
  ModelSlots slots(&doc_);
  CountingModel model;
  // One model in all slots: the count tells whether an icon was drawn, whichever slot the node
  // uses.
  for (CNode__*& slot : doc_.m_pSupportModels) slot = &model;
  CLight light;
  CSensor sensor;
  CTProc animation;
  CBackG background;
  // Lights follow one option, and sensors, animations and backgrounds the other. Selecting a node
  // does not bring back an icon whose option is off. The rows turn the opposite option on, so that
  // a mix-up of the two would be noticed.
  struct Case { const char* name; CNode__* node; bool lightIcons, utilityIcons, selected; int draws; };
  const Case cases[] = {
      {"light", &light, true, false, false, 1},
      {"light, option off", &light, false, true, false, 0},
      {"light, option off, selected", &light, false, true, true, 0},
      {"sensor", &sensor, true, true, false, 1},
      {"sensor without utility icons", &sensor, true, false, true, 0},
      {"animation", &animation, false, true, false, 1},
      {"animation, option off, selected", &animation, true, false, true, 0},
      {"background", &background, false, true, false, 1},
  };
  for (const Case& c : cases) {
    view->m_bShowViewpointLightIcons = c.lightIcons;
    view->m_bShowUtilityIcons = c.utilityIcons;
    doc_.m_pCurrentNode = c.selected ? c.node : nullptr;
    model.draws = 0;
    InFrame(view, [&] { c.node->Draw(view, 0); });
    EXPECT_EQ(model.draws, c.draws) << c.name;
    EXPECT_EQ(view->m_bDrawingIcon, 0);
  }
  doc_.m_pCurrentNode = nullptr;
}

// Every kind that draws a picture of its own, each in its own colour: the
// markers draw their own icon model (the other slots hold a white model),
// a reference draws its target and a Switch its chosen child. Inline, Fog,
// NavigationInfo, ElevationGrid, TriangleSet and Text draw nothing yet.
TEST_F(DrawTest, EveryKindDrawsItsOwnPictureInItsColour) {
  Build({"color=0,0,1", "box=4,4,0.1"});
  ModelSlots slots(&doc_);
  auto coloured = [&](double r, double g, double b, const char* name) {
    auto* appearance = new CAppearance();
    appearance->m_pMaterial = doc_.AddPaletteMaterial(r, g, b, name, FALSE);
    return std::make_unique<CShape>(new CBox(1, 1, 1, nullptr), appearance);
  };
  // White fills the slots that a case does not name, so a node that takes the wrong slot shows
  // white and fails.
  std::unique_ptr<CShape> white = coloured(1, 1, 1, "white"), red = coloured(1, 0, 0, "red");
  const double identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  CMaterial* redMaterial = doc_.AddPaletteMaterial(1, 0, 0, "red shape", FALSE);
  auto redShape = [&] {
    auto* appearance = new CAppearance();
    appearance->m_pMaterial = redMaterial;
    return new CShape(new CBox(2, 2, 2, nullptr), appearance);
  };
  auto isRed = [](const unsigned char* p) { return p[0] > 100 && p[1] < 60 && p[2] < 60; };
  struct Case {
    const char* name;
    int model;  // the slot holding the red icon; -1: the node draws red itself
    std::function<CNode__*()> make;
  };
  auto sensor = [](int type) {
    return [type]() -> CNode__* {
      auto* s = new CSensor();
      s->m_nSensorType = type;
      return s;
    };
  };
  auto light = [](int type) {
    return [type]() -> CNode__* {
      auto* l = new CLight();
      l->m_nLightType = type;
      return l;
    };
  };
  const Case cases[] = {
      {"Viewpoint", CVrmlDoc::kModelViewpoint, [] { return static_cast<CNode__*>(new CViewPoint()); }},
      {"Sound", CVrmlDoc::kModelSound, [] { return static_cast<CNode__*>(new CSound()); }},
      {"TouchSensor", CVrmlDoc::kModelTouchSensor, sensor(0)},
      {"VisibilitySensor", CVrmlDoc::kModelVisibilitySensor, sensor(1)},
      {"ProximitySensor", CVrmlDoc::kModelProximitySensor, sensor(2)},
      {"Background", CVrmlDoc::kModelBackground, [] { return static_cast<CNode__*>(new CBackG()); }},
      {"animation marker", CVrmlDoc::kModelAnimation, [] { return static_cast<CNode__*>(new CTProc()); }},
      {"PointLight", CVrmlDoc::kModelPointLight, light(kLightPoint)},
      {"SpotLight", CVrmlDoc::kModelSpotLight, light(kLightSpot)},
      {"DirectionalLight", CVrmlDoc::kModelDirectionalLight, light(kLightDirectional)},
      {"Switch", -1,
       [&] {
         // The first choice is a box without an appearance and the second a red one. Choosing
         // number 1 makes the pixel red only if the Switch draws the chosen child.
         auto* choice = new CGroup;
         choice->m_nSubtype = kGroupSwitch;
         new CGroup(identity, choice->AddChoice(), new CShape(new CBox(2, 2, 2, nullptr), nullptr));
         new CGroup(identity, choice->AddChoice(), redShape());
         choice->SetWhichChoice(1);
         return static_cast<CNode__*>(choice);
       }},
  };
  CVrmlView* view = FrontView(128, 128);
  view->m_bShowViewpointLightIcons = 1;
  view->m_bShowUtilityIcons = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (CNode__*& slot : doc_.m_pSupportModels) slot = white.get();
    if (c.model >= 0) doc_.m_pSupportModels[c.model] = red.get();
    const double t[3] = {0, 0, 1};
    CGroup* carrier = nullptr;
    CGroup* inner = NewCarrierWithGroup(Ground(), t, &carrier);
    CNode__* node = c.make();
    // A group can be a direct child; the other kinds need a group that carries them, here with an
    // identity matrix.
    if (node->m_nNodeKind == kNodeGroup)
      inner->AddChild(node);
    else
      new CGroup(identity, inner, node);
    DrawFrame(view);
    auto frame = Frame(view);
    const CPoint centre = view->WorldToScreenPoint(0, 0, 1);
    EXPECT_TRUE(isRed(Pixel(frame, view, centre.x, centre.y)));
    // The carrier is taken out of its parent's list before it is deleted, so the list keeps no
    // dead pointer and the next case starts without this node.
    carrier->DetachFromParent();
    delete carrier;
  }
  // A reference draws its target where the reference stands.
  for (CNode__*& slot : doc_.m_pSupportModels) slot = white.get();
  CGroup* carrier = nullptr;
  // The target stands far behind the blue plate in a hidden group, so red in the middle of the
  // picture can come only from the reference in front.
  const double away[3] = {0, 0, -30};
  CGroup* hidden = NewCarrierWithGroup(Ground(), away, &carrier);
  CShape* target = redShape();
  new CGroup(identity, hidden, target);
  hidden->m_nFlags |= kNodeFlagHidden;
  const double t[3] = {0, 0, 1};
  CGroup* refCarrier = nullptr;
  CGroup* place = NewCarrierWithGroup(Ground(), t, &refCarrier);
  place->AddChild(new CRef(target));
  DrawFrame(view);
  auto frame = Frame(view);
  const CPoint centre = view->WorldToScreenPoint(0, 0, 1);
  EXPECT_TRUE(isRed(Pixel(frame, view, centre.x, centre.y))) << "CRef";
}

TEST_F(DrawTest, AnimationPathRunsThroughTheKeysInTheWorldWhileTheSheetIsOpen) {
  CVrmlView* view = FrontView();
  // The animated shape's carrier sits in a group moved 1 along x.
  double t[3] = {1, 0, 0}, none[3] = {0, 0, 0};
  CGroup* carrier = nullptr;
  CGroup* outer = NewCarrierWithGroup(Ground(), t, &carrier);
  // Nested groups: the outer one moves by 1 along x and the inner one stands still. A key's
  // translation is relative to the parent, so the path's points must come out at x = 1.
  CGroup* inner = NewCarrierWithGroup(outer, none, &carrier);
  auto* shape = new CShape(new CBox(1, 1, 1, nullptr), nullptr);
  inner->AddChild(shape);
  CTProc animation;
  auto* record = new CNodeKeyData();
  record->m_pNode = shape;
  for (double y : {0.0, 2.0, 3.0}) {
    auto* key = new CKeyData();
    key->m_Translation[1] = y;
    record->m_Keys.AddTail(key);
  }
  animation.m_NodeKeys.AddTail(record);
  SheetPanels panels;
  // Without panels there is no sheet and the path stays away. With them, the three keys become one
  // line strip through (1, 0, 0), (1, 2, 0) and (1, 3, 0), in cyan.
  for (bool sheet : {false, true}) {
    doc_.m_pPanels = sheet ? &panels : nullptr;
    GLRecorder rec;
    InFrame(view, [&] { animation.DrawPath(view); });
    auto strips = rec.Of(GL_LINE_STRIP);
    if (!sheet) {
      EXPECT_TRUE(strips.empty());
      continue;
    }
    ASSERT_EQ(strips.size(), 1u);
    ASSERT_EQ(strips[0]->vertices.size(), 3u);
    EXPECT_NEAR(strips[0]->vertices[0][0], 1, 1e-9);
    EXPECT_NEAR(strips[0]->vertices[2][0], 1, 1e-9);
    EXPECT_NEAR(strips[0]->vertices[2][1], 3, 1e-9);
    EXPECT_EQ(strips[0]->colours[0], (std::array<double, 3>{0, 1, 1}));
  }
  doc_.m_pPanels = nullptr;
}

TEST_F(DrawTest, BackgroundWithOnlyItsFrontImageDrawsThatFace) {
  Build({"sky=0,0,1,0,0,1,1.6"});
  // A red image in the image cache under the face's file name.
  auto* image = new RGBImageRec();
  image->m_nWidth = image->m_nHeight = image->m_nSourceWidth = image->m_nSourceHeight = 2;
  image->m_pData = new BYTE[12];
  // Four pixels of three bytes, with the first byte of each at full strength: pure red.
  for (int i = 0; i < 12; ++i) image->m_pData[i] = i % 3 == 0 ? 255 : 0;
  image->m_path = "/zorv-test-faces/front.png";
  // The cache entry has the same path as the face's URL below, so the image is found there and no
  // file has to exist.
  GetTextureImageCache().AddTail(image);
  auto* background = static_cast<CBackG*>(doc_.m_pCurrentBackground);
  ASSERT_NE(background, nullptr);
  background->m_strFaceUrls[0] = "/zorv-test-faces/front.png";
  CVrmlView* view = FrontView(96, 96, false);
  view->m_bOwnBackground = 0;
  for (int textures : {1, 0}) {
    view->m_bShowTextures = textures;
    DrawFrame(view);
    auto frame = Frame(view);
    // Straight ahead: the front face, or the blue sky.
    const unsigned char* p = Pixel(frame, view, 48, 48);
    EXPECT_EQ(IsRed(p), textures == 1) << int(p[0]) << "," << int(p[1]) << "," << int(p[2]);
  }
  // The cache is shared by the whole program. The URL is emptied first, so that the background no
  // longer asks for an image that is about to be released.
  background->m_strFaceUrls[0].Empty();
  ReleaseCachedImages(image);
}

TEST_F(DrawTest, GridNumbersAreWrittenOverThePictureAwayFromTheEnds) {
  AfxEnsureUiApplication();  // text needs the GUI application's fonts
  Build({"color=0,0,1", "box=4,4,0.1"});
  CVrmlView* view = FrontView(128, 96);
  view->m_grid.m_bShowGrid = 1;
  view->m_grid.m_dSpacing = 0.5;
  view->m_grid.m_nDivisions = 1;
  // Counts nearly white pixels at the left edge, within eight rows of the height of y = 0, where
  // the label for zero is written. The grid's own lines may add some, which is why a frame without
  // numbers is measured first.
  auto whiteNearZero = [&] {
    DrawFrame(view);
    auto frame = Frame(view);
    const CPoint zero = view->WorldToScreenPoint(0, 0, 0);
    int white = 0;
    for (int y = zero.y - 8; y <= zero.y + 8; ++y)
      for (int x = 0; x < 16; ++x) {
        const unsigned char* p = Pixel(frame, view, x, y);
        white += p[0] > 200 && p[1] > 200 && p[2] > 200;
      }
    return white;
  };
  view->m_grid.m_nOptions = kGridDrawLines | kGridPlaneXY;
  const int without = whiteNearZero();
  view->m_grid.m_nOptions = kGridDrawLines | kGridPlaneXY | kGridShowNumbers;
  EXPECT_GT(whiteNearZero(), without + 5);

  const int height = 12;
  auto labels = view->GridNumberLabels(height);
  std::set<std::string> first, second;
  // Centred labels run along the top at y = 2 and keep 20 pixels from either end; the others run
  // down the left edge at x = 2, with their middles 10 pixels from the ends. This keeps the two
  // rows apart in the corner.
  for (const auto& label : labels) {
    if (label.centred) {
      EXPECT_GT(label.x, 20);
      EXPECT_LT(label.x, 128 - 20);
      EXPECT_EQ(label.y, 2);
      second.insert(label.text.GetString());
    } else {
      EXPECT_EQ(label.x, 2);
      EXPECT_GT(label.y + height / 2, 10);
      EXPECT_LT(label.y + height / 2, 96 - 10);
      first.insert(label.text.GetString());
    }
  }
  // A front view labels y down the left edge and x along the top.
  for (const char* text : {"0.", "0.5", "-1.", "1.5"}) {
    EXPECT_EQ(first.count(text), 1u) << text;
    EXPECT_EQ(second.count(text), 1u) << text;
  }
  for (const auto& label : labels) {
    EXPECT_EQ(label.axis, label.centred ? 0 : 1);
  }
}

TEST_F(DrawTest, GroupIconFollowsSelectionAndItsOptions) {
  CVrmlView* view = FrontView();
  CGroup group;
  CGroup carrier;
  // A carrier stands for the node it links to. Its own icon must stay away even when both options
  // ask for it, as the last case shows.
  carrier.m_pLinkedNode = &group;
  struct Case { const char* name; CGroup* node; bool current, showIfSelected, always; int subtype; bool drawn; };
  // The current node needs the option for selected nodes, and a vertebra shows its icon without
  // either option. A level of a choice shows none, not even with the option that shows icons
  // permanently.
  const Case cases[] = {
      {"current", &group, true, true, false, kGroupPlain, true},
      {"current without Show if Selected", &group, true, false, false, kGroupPlain, false},
      {"not current", &group, false, true, false, kGroupPlain, false},
      {"always", &group, false, false, true, kGroupPlain, true},
      {"vertebra", &group, false, false, false, kGroupVertebra, true},
      {"level of a choice", &group, false, false, true, kGroupLODLevel, false},
      {"carrier", &carrier, true, true, true, kGroupTransform, false},
  };
  for (const Case& c : cases) {
    c.node->m_nSubtype = c.subtype;
    doc_.m_pCurrentNode = c.current ? c.node : nullptr;
    view->m_nShowIfSelected = c.showIfSelected;
    view->m_bAlwaysShowIcons = c.always;
    GLRecorder rec;
    InFrame(view, [&] { c.node->Draw(view, 0); });
    EXPECT_EQ(!rec.Of(GL_LINES).empty(), c.drawn) << c.name;
  }
  // The link between two locals is undone before either of them is destroyed.
  carrier.m_pLinkedNode = nullptr;
  doc_.m_pCurrentNode = nullptr;
}

TEST_F(DrawTest, VertebraOutlinesItsSectionAndNearbySpineLinesOverThePicture) {
  AfxEnsureUiApplication();
  CVrmlView* view = FrontView(96, 96);
  // The lines are painted in black, so the picture behind them is made white.
  view->m_backgroundColour[0] = view->m_backgroundColour[1] = view->m_backgroundColour[2] = 1;
  CSweep sweep;
  // A closed square in x-z, vertebrae one apart along y.
  SetUpSweep(&sweep, {-1, 1, 1, -1, -1}, {-1, -1, 1, 1, -1}, {-1, 0, 1, 2});
  auto* vertebra = sweep.GetVertebra(1);
  view->m_nShowIfSelected = 0;
  struct Case { int flags; std::size_t lines, spinePoints; };
  // The section, then one line per distinct point through vertebrae 0..2 (1..2 with 0x8000).
  for (Case c : {Case{0, 1 + 4, 3}, Case{kDrawSpineFromIndex, 1 + 4, 2}}) {
    InFrame(view, [&] {
      vertebra->Draw(view, c.flags);
      // Five polylines: the closed section with its five points, then one line along the spine for
      // each of its four distinct corners. The repeated fifth point gets no line of its own. The
      // lines wait in a queue, which is emptied here so that the next case counts from zero.
      ASSERT_EQ(view->m_gdiPolylines.size(), c.lines);
      EXPECT_EQ(view->m_gdiPolylines[0].size(), 5u);
      EXPECT_EQ(view->m_gdiPolylines[1].size(), c.spinePoints);
      view->m_gdiPolylines.clear();
    });
  }
  // Painted with the DC's black pen over a white picture.
  DrawFrame(view);
  InFrame(view, [&] {
    vertebra->Draw(view, 0);
    view->DrawQueuedGdiLines();
  });
  auto frame = Frame(view);
  const CPoint corner = view->WorldToScreenPoint(-1, 0, 1);
  // Halfway between vertebra 1 at y = 0 and vertebra 2 at y = 1: dark here means the spine line
  // itself was painted and not just the section.
  const CPoint middle = view->WorldToScreenPoint(-1, 0.5, 1);
  for (CPoint p : {corner, middle}) {
    const unsigned char* px = Pixel(frame, view, p.x, p.y);
    EXPECT_LT(px[0] + px[1] + px[2], 100) << p.x << "," << p.y;
  }
  EXPECT_TRUE(view->m_gdiPolylines.empty());
}

TEST_F(DrawTest, NurbsModeExtrusionsDrawTheSurfaceOfTheirSections) {
  CVrmlView* view = FrontView();
  view->m_bVertexArrays = 0;
  const std::vector<double> xs = {0, 1, 1, 0}, ys = {0, 0, 1, 1};
  C2DPointsRecord square{xs.data(), ys.data(), 4};
  CShape extrusionShape(new CExtrusion(), nullptr);
  auto* extrusion = static_cast<CExtrusion*>(extrusionShape.m_pGeometry);
  extrusion->m_crossSection->SetCrossSection(&square);
  auto* sweep = new CSweep();
  SetUpSweep(sweep, xs, ys, {0, 1, 2, 3, 4});
  CShape sweepShape(sweep, nullptr);
  for (CExtrusion* g : {extrusion, static_cast<CExtrusion*>(sweep)}) {
    g->m_surfaceType = 2;
    // Marks the surface as out of date. Drawing then builds the control net and clears the mark.
    g->m_nurbsStale = 1;
    GLRecorder rec;
    InFrame(view, [&] { g->Draw(view, 0); });
    ASSERT_NE(g->m_nurbs, nullptr);
    EXPECT_EQ(g->m_nurbsStale, 0);
    EXPECT_EQ(rec.Of(GL_TRIANGLES).size(), 0u);  // no planar caps
    EXPECT_EQ(static_cast<int>(rec.Of(GL_TRIANGLE_STRIP).size()), g->m_vertexArrays.m_rows - 1);
  }
  // Orders clamp to the point counts; the knots are clamped and uniform.
  EXPECT_EQ(extrusion->m_nurbs->m_uKnots.m_order, 4);
  EXPECT_EQ(extrusion->m_nurbs->m_vKnots.m_order, 2);
  // Five points in order 4 need 5 + 4 = 9 knots: four zeros, four ones and a single inner knot in
  // the middle, 0.5.
  const std::vector<float> vKnots(sweep->m_nurbs->m_vKnots.m_knots, sweep->m_nurbs->m_vKnots.m_knots + 9);
  EXPECT_EQ(vKnots, (std::vector<float>{0, 0, 0, 0, 0.5f, 1, 1, 1, 1}));
  // The net runs from the last vertebra to the first.
  EXPECT_FLOAT_EQ(sweep->m_nurbs->m_points[1], 4.0f);
  // A section of 3 points in order 4: u order 3, knots 0 0 0 1 1 1.
  CNurbsData record;
  const std::vector<double> tx = {0, 1, 0}, ty = {0, 0, 1};
  C2DPointsRecord triangle{tx.data(), ty.data(), 3};
  CExtrusion small;
  small.m_crossSection->SetCrossSection(&triangle);
  small.m_surfaceType = 2;
  // Fills a record supplied by the caller, here without any drawing. Three points can carry at
  // most order 3, and 3 + 3 = 6 knots leave no inner knot.
  ASSERT_TRUE(small.BuildNurbsData(&record, false));
  const std::vector<float> uKnots(record.m_uKnots.m_knots, record.m_uKnots.m_knots + 6);
  EXPECT_EQ(uKnots, (std::vector<float>{0, 0, 0, 1, 1, 1}));
}

// ---------------------------------------------------------------- H-Anim, LOD, isolation, quads

TEST_F(DrawTest, JointsBelowAJointShowTheirCentreAndRememberWhereTheyStand) {
  CVrmlView* view = FrontView();
  view->m_nShowIfSelected = 0;
  const double identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  CHAnimHumanoid humanoid;
  auto* root = new CHAnimJoint();  // directly below the humanoid: the start of the chain
  humanoid.AddChild(root);
  root->m_Translation[0] = 1;
  root->RebuildMatrix();
  auto* elbow = new CHAnimJoint();
  root->AddChild(elbow);
  elbow->m_Center[1] = 1;
  elbow->RebuildMatrix();
  elbow->m_dPoseNumber = 2;  // the marker size
  auto* site = new CHAnimSite();
  elbow->AddChild(site);
  site->m_Translation[2] = 0.5;
  site->m_Center[1] = 1;
  site->RebuildMatrix();
  auto octahedra = [&](int state) {
    const int saved = g_nSimulationState;
    g_nSimulationState = state;
    GLRecorder rec;
    InFrame(view, [&] {
      // World positions are worked out from the view's model matrix, so it is set to the identity
      // before the humanoid is drawn. Otherwise the numbers below would depend on what was there
      // before.
      std::memcpy(view->m_modelMatrix, identity, sizeof identity);
      humanoid.Draw(view, 0);
    });
    g_nSimulationState = saved;
    std::vector<const RecordedPrimitive*> out;
    for (const RecordedPrimitive* p : rec.Of(GL_TRIANGLES))
      if (p->vertices.size() == 24) out.push_back(p);
    return out;
  };
  auto markers = octahedra(0);
  ASSERT_EQ(markers.size(), 1u);  // the elbow's, not the chain's first joint
  double extent = 0;
  for (const auto& v : markers[0]->vertices) extent = std::fmax(extent, std::fabs(v[0]));
  // The marker reaches 0.06 times its size each way, and the elbow's size is 2.
  EXPECT_NEAR(extent, 0.12, 1e-6);
  EXPECT_EQ(root->m_nEndOfChain, 1);
  EXPECT_EQ(elbow->m_nEndOfChain, 0);
  // The elbow's centre (0, 1, 0) moved by the root's translation of 1 along x gives (1, 1, 0).
  EXPECT_NEAR(elbow->m_WorldPosition[0], 1, 1e-12);
  EXPECT_NEAR(elbow->m_WorldPosition[1], 1, 1e-12);
  EXPECT_NEAR(site->m_WorldPosition[1], 1, 1e-12);
  EXPECT_NEAR(site->m_WorldPosition[2], 0.5, 1e-12);
  EXPECT_TRUE(octahedra(2).empty());  // no markers while the simulation runs

  // A current joint is outlined: its marker's edges in XOR.
  doc_.m_pCurrentNode = elbow;
  GLRecorder rec;
  InFrame(view, [&] {
    std::memcpy(view->m_modelMatrix, identity, sizeof identity);
    humanoid.Draw(view, 0);
    EXPECT_FALSE(ViewGL().IsEnabled(GL_COLOR_LOGIC_OP));
  });
  // The twelve edges of an octahedron are three squares, drawn as three loops. The XOR mode must
  // be off again afterwards, or later drawing would be combined with the picture.
  EXPECT_EQ(rec.Of(GL_LINE_LOOP).size(), 3u);
  doc_.m_pCurrentNode = nullptr;
}

TEST_F(DrawTest, LodShowsTheLevelOfTheViewersDistanceWhileTheSimulationRuns) {
  CVrmlView* view = FrontView();
  CGroup lod;
  lod.m_nSubtype = kGroupLOD;
  const double identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  for (double size : {1.0, 4.0}) {
    CGroup* level = lod.AddChoice();
    // A level's range is the distance from which it applies: the small box from 0 on, the large
    // one from 10 on.
    level->m_dRange = size == 1.0 ? 0 : 10;
    new CGroup(identity, level, new CShape(new CBox(size, size, size, nullptr), nullptr));
  }
  lod.SetWhichChoice(0);
  // The half size of the boxes drawn.
  auto drawnHalfSize = [&](double eyeDistance, int state) {
    const int saved = g_nSimulationState;
    g_nSimulationState = state;
    GLRecorder rec;
    // The model matrix is made the identity and the eye is put on the z axis, so the distance to
    // the group is exactly eyeDistance.
    InFrame(view, [&] {
      std::memcpy(view->m_modelMatrix, identity, sizeof identity);
      view->m_eye[0] = view->m_eye[1] = 0;
      view->m_eye[2] = eyeDistance;
      lod.Draw(view, kDrawOutline);
    });
    g_nSimulationState = saved;
    double half = 0;
    for (const RecordedPrimitive* p : rec.Of(GL_LINE_LOOP))
      for (const auto& v : p->vertices) half = std::fmax(half, std::fabs(v[0]));
    return half;
  };
  EXPECT_NEAR(drawnHalfSize(20, 0), 0.5, 1e-6);  // editing: the chosen level stays
  // At 20 the eye is past the range of 10, so the large box is drawn and the choice itself changes
  // to 1. The next distance, 5, has to switch it back.
  EXPECT_NEAR(drawnHalfSize(20, 2), 2.0, 1e-6);
  EXPECT_EQ(lod.m_nWhichChoice, 1);
  EXPECT_NEAR(drawnHalfSize(5, 2), 0.5, 1e-6);
}

TEST_F(DrawTest, HideAllButSelectedDrawsOnlyThePathToTheCurrentNodeOrTheAnimatedNodes) {
  CVrmlView* view = FrontView();
  Build({"box=1,1,1", "box=3,3,3"});
  CShape* small = FirstShape();
  CShape* large = nullptr;
  for (POSITION pos = Ground()->m_Children.GetHeadPosition(); pos;) {
    CNode__* linked = static_cast<CNode__*>(Ground()->m_Children.GetNext(pos))->ResolveLinkedNode();
    if (linked->m_nNodeKind == kNodeShape && linked != small) large = static_cast<CShape*>(linked);
  }
  ASSERT_NE(large, nullptr);
  CTProc animation;
  animation.AddAnimatedNode(large, true, 0);
  // The half sizes of the boxes drawn.
  auto drawn = [&](CNode__* current, int isolate) {
    doc_.m_pCurrentNode = current;
    doc_.m_bHideAllButSelected = isolate;
    GLRecorder rec;
    InFrame(view, [&] { doc_.m_pRootGroup->Draw(view, kDrawOutline); });
    // Half sizes are kept as tenths in whole numbers, 5 for the small box and 15 for the large
    // one, so that they compare exactly in a set.
    std::set<int> halves;
    for (const RecordedPrimitive* p : rec.Of(GL_LINE_LOOP))
      if (!p->vertices.empty()) halves.insert(static_cast<int>(std::lround(std::fabs(p->vertices[0][0]) * 10)));
    return halves;
  };
  EXPECT_EQ(drawn(small, 0), (std::set<int>{5, 15}));
  EXPECT_EQ(drawn(small, 1), (std::set<int>{5}));
  // With an animation as current node, the nodes it animates stay visible in its place; here that
  // is the large box.
  EXPECT_EQ(drawn(&animation, 1), (std::set<int>{15}));
  EXPECT_EQ(drawn(nullptr, 1), (std::set<int>{5, 15}));  // nothing selected: nothing isolated
  doc_.m_pCurrentNode = nullptr;
  doc_.m_bHideAllButSelected = 0;
}

TEST_F(DrawTest, QuadsWireframeLeavesOutTheDiagonalsOfItsQuads) {
  CVrmlView* view = FrontView();
  // A strip of quads, each split along its diagonal (2i, 2i + 3); past
  // 65,536 points for the big strip.
  auto makeQuads = [](int quads) {
    auto* faces = new CFaces();
    faces->m_pointCount = 2 * quads + 2;
    faces->m_points = new double[3 * faces->m_pointCount];
    for (int i = 0; i < faces->m_pointCount; ++i) {
      faces->m_points[3 * i] = i / 2;
      faces->m_points[3 * i + 1] = i % 2;
      faces->m_points[3 * i + 2] = 0;
    }
    faces->m_coordIndexCount = 8 * quads;
    faces->m_coordIndex = new std::int32_t[faces->m_coordIndexCount];
    for (int q = 0; q < quads; ++q) {
      // The corners in order round the quad: a and b at y = 0, c and d at y = 1. Both triangles
      // contain the side from a to c, the diagonal.
      const std::int32_t a = 2 * q, b = 2 * q + 2, c = 2 * q + 3, d = 2 * q + 1;
      const std::int32_t face[8] = {a, b, c, -1, a, c, d, -1};
      std::copy(face, face + 8, faces->m_coordIndex + 8 * q);
    }
    return faces;
  };
  struct Case { const char* name; int quads, style; size_t loops, segments, diagonals; };
  // A plain triangle drawing gives two loops per quad. In the quad style each quad gives its own
  // four sides, and sides shared with a neighbour are counted twice, so 40,000 quads make 160,000
  // segments.
  const Case cases[] = {
      {"triangles", 1, 0, 2, 0, 0},
      {"quads", 1, 1, 0, 4, 0},
      {"quads past 65,536 points", 40000, 1, 0, 160000, 0},
  };
  for (const Case& c : cases) {
    CShape shape(makeQuads(c.quads), nullptr);
    shape.m_OptionWords[2] = c.style;
    GLRecorder rec;
    InFrame(view, [&] {
      view->m_bUnlit = 1;
      shape.m_pGeometry->Draw(view, 0);
      view->m_bUnlit = 0;
    });
    EXPECT_EQ(rec.Of(GL_LINE_LOOP).size(), c.loops) << c.name;
    // The quads lie along the axes, so a segment whose ends differ in both x and y can only be a
    // diagonal.
    size_t segments = 0, diagonals = 0;
    for (const RecordedPrimitive* p : rec.Of(GL_LINES))
      for (size_t i = 0; i + 1 < p->vertices.size(); i += 2, ++segments)
        if (p->vertices[i][0] != p->vertices[i + 1][0] && p->vertices[i][1] != p->vertices[i + 1][1]) ++diagonals;
    EXPECT_EQ(segments, c.segments) << c.name;
    EXPECT_EQ(diagonals, c.diagonals) << c.name;
  }
  // A lone right triangle, and two that share a side that is not the one
  // opposite their right angles, keep every edge.
  auto* faces = new CFaces();
  faces->m_pointCount = 4;
  // The two triangles share the side from (0, 0) to (0, 1), which lies next to their right angles.
  // Left out as a diagonal, it would turn them into one large triangle, so all six sides are
  // drawn.
  faces->m_points = new double[12]{0, 0, 0, 1, 0, 0, 0, 1, 0, -1, 0, 0};
  faces->m_coordIndexCount = 8;
  faces->m_coordIndex = new std::int32_t[8]{0, 1, 2, -1, 0, 2, 3, -1};
  CShape kite(faces, nullptr);
  kite.m_OptionWords[2] = 1;
  GLRecorder rec;
  InFrame(view, [&] {
    view->m_bUnlit = 1;
    faces->Draw(view, 0);
    view->m_bUnlit = 0;
  });
  ASSERT_EQ(rec.Of(GL_LINES).size(), 1u);
  EXPECT_EQ(rec.Of(GL_LINES)[0]->vertices.size(), 12u);
  // A triangle's sides are numbered 0 to 2; the answer 3 means it has no diagonal.
  EXPECT_EQ(QuadDiagonalOf(&faces->m_vertexArrays, 0), 3);
}

TEST_F(DrawTest, CurrentAndHighlightedNodesAreOutlinedOnce) {
  // A second XOR outline of the same node would wipe out the first.
  CVrmlView* view = FrontView();
  Build({"box=1,1,1"});
  CShape* shape = FirstShape();
  CGroup* carrier = nullptr;
  const double t[3] = {0, 0, 0};
  CGroup* group = NewCarrierWithGroup(Ground(), t, &carrier);
  const double identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  new CGroup(identity, group, new CShape(new CBox(1, 1, 1, nullptr), nullptr));
  struct Case { const char* name; CNode__* current; CNode__* highlight; size_t loops; };
  // A box outline is two loops, so the count shows how often a node was outlined. For the current
  // group the expected two are its own box; an outline of its child as well would give four.
  const Case cases[] = {
      {"nothing selected", nullptr, nullptr, 0},
      {"current Shape", shape, nullptr, 2},
      {"highlighted Shape", nullptr, shape, 2},
      {"current group: its box", group, nullptr, 2},
  };
  view->m_nShowIfSelected = 0;
  for (const Case& c : cases) {
    doc_.m_pCurrentNode = c.current;
    doc_.m_pHighlightNode = c.highlight;
    GLRecorder rec;
    InFrame(view, [&] { doc_.m_pRootGroup->Draw(view, 0); });
    EXPECT_EQ(rec.Of(GL_LINE_LOOP).size(), c.loops) << c.name;
  }
  doc_.m_pCurrentNode = doc_.m_pHighlightNode = nullptr;
}

namespace {
// Panels that name a group as the one open in the mesh editor.
class MeshEditPanels : public CDocumentPanels {
 public:
  CNode__* group = nullptr;
  CNode__* MeshEditGroup() override { return group; }
};
}  // namespace

TEST_F(DrawTest, HumanoidInTheMeshEditorDrawsNoIconsOfItsOwn) {
  CVrmlView* view = FrontView();
  view->m_nShowIfSelected = 1;
  CHAnimHumanoid humanoid;
  MeshEditPanels panels;
  doc_.m_pPanels = &panels;
  doc_.m_pCurrentNode = &humanoid;
  for (bool editing : {false, true}) {
    panels.group = editing ? &humanoid : nullptr;
    GLRecorder rec;
    InFrame(view, [&] { humanoid.Draw(view, 0); });
    // Outside the editor the selected humanoid draws its icon in lines. While it is itself the
    // group being edited, no lines may come from it.
    EXPECT_EQ(rec.Of(GL_LINES).empty(), editing) << editing;
    EXPECT_EQ(view->m_bDrawingIcon, 0);
  }
  doc_.m_pPanels = nullptr;
  doc_.m_pCurrentNode = nullptr;
}

namespace {
// Panels that name the geometry open in the mesh editor.
class MeshEditNodePanels : public CDocumentPanels {
 public:
  CNode__* node = nullptr;
  CNode__* SheetMeshEditNode() override { return node; }
};
}  // namespace

TEST_F(DrawTest, SpineEditSweepDrawsWhiteAndTheEditedNodesAreNeverCompiled) {
  CVrmlView* view = FrontView();
  auto* appearance = new CAppearance();
  appearance->m_pMaterial = doc_.AddPaletteMaterial(1, 0, 0, "red", FALSE);
  // A transparent shape would normally be deferred to the later pass and take the material's red.
  // Editing the spine has to override both.
  appearance->m_pMaterial->m_dTransparency = 0.3;
  auto* sweep = new CSweep();
  SetUpSweep(sweep, {0, 1, 1, 0}, {0, 0, 1, 1}, {0, 1});
  CShape shape(sweep, appearance);
  doc_.m_pCurrentNode = &shape;
  sweep->m_editSpine = 1;
  {
    GLRecorder rec;
    InFrame(view, [&] {
      // Red is set as the current colour beforehand, so that white in the record must come from
      // the drawing itself and not from what happened to be set.
      DrawGL().Color3d(1, 0, 0);
      shape.Draw(view, 0);
      EXPECT_TRUE(view->m_deferred.IsEmpty());  // transparent, yet drawn now
      EXPECT_TRUE(ViewGL().IsEnabled(GL_LIGHTING));
    });
    EXPECT_EQ(rec.NewLists, 0);
    ASSERT_FALSE(rec.primitives.empty());
    for (const RecordedPrimitive& p : rec.primitives)
      for (const auto& c : p.colours) EXPECT_EQ(c, (std::array<double, 3>{1, 1, 1}));
  }
  sweep->m_editSpine = 0;
  doc_.m_pCurrentNode = nullptr;

  // The geometry open in the mesh editor is drawn directly; others compile.
  MeshEditNodePanels panels;
  doc_.m_pPanels = &panels;
  for (bool editing : {true, false}) {
    // A new box for each round, so that a list from the first cannot hide what happens in the
    // second.
    CShape box(new CBox(1, 1, 1, nullptr), nullptr);
    panels.node = editing ? box.m_pGeometry : nullptr;
    GLRecorder rec;
    InFrame(view, [&] { box.Draw(view, 0); });
    EXPECT_EQ(rec.NewLists, editing ? 0 : 1) << editing;
  }
  doc_.m_pPanels = nullptr;
}

TEST_F(DrawTest, JointMarkerIsSeenInFrontOfTheScene) {
  Build({"color=1,0,0", "box=2,2,2"});
  auto* humanoid = new CHAnimHumanoid();
  Ground()->AddChild(humanoid);
  // The first joint only starts the chain and shows no marker; the second one below it is the
  // joint under test.
  auto* first = new CHAnimJoint();
  humanoid->AddChild(first);
  auto* joint = new CHAnimJoint();
  first->AddChild(joint);
  joint->m_Center[2] = 2;  // in front of the box
  joint->RebuildMatrix();
  joint->m_dPoseNumber = 10;  // an octahedron of half-size 0.6
  CVrmlView* view = FrontView();
  DrawFrame(view);
  auto frame = Frame(view);
  // The second point lies on the front of the box, at z = 1. Its |x| + |y| is 1.0, beyond the
  // octahedron's 0.6, so it shows the box beside the marker.
  const CPoint centre = view->WorldToScreenPoint(0, 0, 2), aside = view->WorldToScreenPoint(0.5, 0.5, 1);
  const unsigned char* marker = Pixel(frame, view, centre.x, centre.y);
  EXPECT_GT(marker[1], 100);  // green-blue (0, 0.8, 0.6), not the red box
  EXPECT_LT(marker[0], 40);
  EXPECT_TRUE(IsRed(Pixel(frame, view, aside.x, aside.y)));
}

TEST_F(DrawTest, HideAllButSelectedKeepsTheMeshEditorsMarkersDuringAnEdit) {
  CVrmlView* view = FrontView();
  Build({"box=1,1,1"});
  CShape* edited = FirstShape();
  CGroup* carrier = nullptr;
  const double t[3] = {0, 0, 0};
  CGroup* marker = NewCarrierWithGroup(Ground(), t, &carrier);
  // This option bit is what exempts the group from hiding, and it does so only while an edit is
  // going on.
  carrier->m_nOptions |= 128;  // the editor's own marker group
  const double identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  new CGroup(identity, marker, new CShape(new CBox(3, 3, 3, nullptr), nullptr));
  MeshEditNodePanels panels;
  doc_.m_pPanels = &panels;
  doc_.m_pCurrentNode = edited;
  doc_.m_bHideAllButSelected = 1;
  for (bool editing : {false, true}) {
    panels.node = editing ? edited->m_pGeometry : nullptr;
    GLRecorder rec;
    InFrame(view, [&] { doc_.m_pRootGroup->Draw(view, kDrawOutline); });
    // Two loops for the edited shape by itself; during the edit the marker's box adds two more.
    EXPECT_EQ(rec.Of(GL_LINE_LOOP).size(), editing ? 4u : 2u) << editing;
  }
  doc_.m_pPanels = nullptr;
  doc_.m_pCurrentNode = nullptr;
  doc_.m_bHideAllButSelected = 0;
}
