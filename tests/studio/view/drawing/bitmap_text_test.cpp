// Bitmap text: the glyph atlas of a Text, the quad layout of its lines and
// the picture drawn through its substitute.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/gdi/gdi_fonts.h"
#include "studio/scene/appearance.h"
#include "studio/scene/mesh_geometry.h"
#include "studio/scene/nurbs_text.h"
#include "studio/scene/rgb_image.h"
#include "studio/view/text_substitute.h"
#include "view_fixture.h"

namespace {

// Builds texts and lays out their quads on top of the view fixture. The fixture object owns the
// texts made by MakeText, so the raw pointers it hands out stay valid until the test ends.
class BitmapTextTest : public ViewTest {
 protected:
  CText* MakeText(std::initializer_list<const char*> lines, double pointSize = 24) {
    texts_.push_back(std::make_unique<CText>());
    CText* text = texts_.back().get();
    CStringList strings;
    for (const char* line : lines) strings.AddTail(line);
    text->SetStrings(strings);
    text->m_pointSize = pointSize;
    text->m_screenFontStyle = 1;
    return text;
  }
  // The quads of the text's lines, laid out through a fresh atlas.
  std::unique_ptr<CFaces> Quads(CText* text) {
    // The atlas has to exist before the quads are laid out, and the same font is used for both
    // steps. The caller owns that font and deletes it. The expectations do not stop the test, so
    // the font is checked again before it is deleted.
    HFONT font = BuildGlyphAtlas(text, &doc_);
    EXPECT_TRUE(font);
    auto faces = std::make_unique<CFaces>();
    EXPECT_TRUE(FillBitmapTextQuads(text, faces.get(), font));
    if (font) DeleteObject(reinterpret_cast<HGDIOBJ>(font));
    return faces;
  }
  // x extent of the quads of points [first, last) (4 points a glyph).
  static std::pair<double, double> XSpan(const CFaces& f, int firstGlyph, int glyphs) {
    double lo = 1e9, hi = -1e9;
    // Glyph g has points 4g to 4g + 3 and each point has three coordinates, so its x is at 3p. For
    // glyph 2 alone the loop visits points 8 to 11.
    for (int p = 4 * firstGlyph; p < 4 * (firstGlyph + glyphs); ++p) {
      lo = std::min(lo, f.m_points[3 * p]);
      hi = std::max(hi, f.m_points[3 * p]);
    }
    return {lo, hi};
  }
  std::vector<std::unique_ptr<CText>> texts_;
};

}  // namespace

TEST_F(BitmapTextTest, PixelSizeAndAtlasWidthFollowThePointSize) {
  // The sizes round to the nearest pixel: 20.4 gives 20 and 20.5 gives 21. The atlas width doubles
  // between these two, so the last pair tests both limits at once.
  struct Case {
    double points;
    int pixels, width;
  } cases[] = {{12, 12, 256}, {20.4, 20, 256}, {20.5, 21, 512}};
  for (const Case& c : cases) {
    EXPECT_EQ(BitmapTextPixelSize(c.points), c.pixels) << c.points;
    EXPECT_EQ(GlyphAtlasWidth(BitmapTextPixelSize(c.points)), c.width) << c.points;
  }
  CText* text = MakeText({"A"}, 20.5);
  HFONT font = BuildGlyphAtlas(text, &doc_);
  ASSERT_TRUE(font);
  DeleteObject(reinterpret_cast<HGDIOBJ>(font));
  ASSERT_TRUE(text->m_glyphAtlas);
  EXPECT_EQ(text->m_glyphAtlas->m_nWidth, 512);
  const int h = text->m_glyphAtlas->m_nHeight;
  // A power of two has a single bit set, so h & (h - 1) is zero, as in 256 & 255. The lower limit
  // is needed because 0 and 1 would pass the bit test as well.
  EXPECT_TRUE(h >= 2 && (h & (h - 1)) == 0) << h;
  EXPECT_EQ(text->m_glyphAtlas->m_nComponents, 4);
}

TEST_F(BitmapTextTest, AtlasIsKeptForNewStringsAndRebuiltForANewFamily) {
  CText* text = MakeText({"AB"});
  std::unique_ptr<CFaces> first = Quads(text);
  RGBImageRec* atlas = text->m_glyphAtlas;
  ASSERT_TRUE(atlas);
  // Used as a marker: a rebuilt atlas has the state 1 again, as the family change below shows.
  // Comparing the pointers alone could miss a rebuild, since a new image may get the address of
  // the old one.
  atlas->m_nDrawState = 0;
  CStringList other;
  other.AddTail("XYZ");
  text->SetStrings(other);
  Quads(text);
  EXPECT_EQ(text->m_glyphAtlas, atlas);
  EXPECT_EQ(atlas->m_nDrawState, 0);
  text->m_family = "SANS";
  Quads(text);
  EXPECT_EQ(text->m_glyphAtlas->m_nDrawState, 1);
  EXPECT_EQ(CString(text->m_atlasFamily), CString("SANS"));
}

TEST_F(BitmapTextTest, LinesAreJustifiedScaledAndStretched) {
  // "MIDDLE" centres each line on x = 0, "END" ends it there.
  for (int major : {kJustifyMiddle, kJustifyEnd}) {
    CText* text = MakeText({"AB", "C"});
    text->m_justifyMajor = major;
    auto quads = Quads(text);
    // Three glyphs with four points each; "AB" takes glyphs 0 and 1 and "C" takes glyph 2.
    ASSERT_EQ(quads->m_pointCount, 12);
    for (auto [first, count] : {std::pair{0, 2}, std::pair{2, 1}}) {
      auto [lo, hi] = XSpan(*quads, first, count);
      // A line centred on 0 reaches equally far to both sides, so its ends add up to about 0. The
      // 3 units allow for quads that do not match the measured text width exactly.
      if (major == kJustifyMiddle)
        EXPECT_NEAR(lo + hi, 0.0, 3.0) << first;
      else
        EXPECT_NEAR(hi, 0.0, 3.0) << first;
    }
  }
  // maxExtent below the widest line scales every line by the same factor.
  CText* natural = MakeText({"WWWW", "WW"});
  auto wide = Quads(natural);
  // Glyphs are numbered on through all lines, so "WWWW" is 0 to 3 and "WW" starts at 4.
  const auto [lo0, hi0] = XSpan(*wide, 0, 4);
  const auto [lo1, hi1] = XSpan(*wide, 4, 2);
  CText* limited = MakeText({"WWWW", "WW"});
  SIZE size{};
  {
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = CreateTextGdiFont(limited, &doc_);
    SelectObject(dc, reinterpret_cast<HGDIOBJ>(font));
    GetTextExtentPoint32A(dc, "WWWW", 4, &size);
    // The device context goes first because the font is still selected into it, and GDI does not
    // delete a selected font properly.
    DeleteDC(dc);
    DeleteObject(reinterpret_cast<HGDIOBJ>(font));
  }
  // Half the measured width of "WWWW" is about the full width of "WW". The short line would nearly
  // fit by itself, so its shrinking to half shows that one factor applies to all lines.
  limited->m_maxExtent = size.cx / 2.0;
  auto half = Quads(limited);
  const auto [a0, b0] = XSpan(*half, 0, 4);
  const auto [a1, b1] = XSpan(*half, 4, 2);
  EXPECT_NEAR((b0 - a0) / (hi0 - lo0), 0.5, 0.02);
  EXPECT_NEAR((b1 - a1) / (hi1 - lo1), 0.5, 0.05);

  // A length of twice the measured width doubles the advance and keeps the
  // glyph sizes.
  CText* stretched = MakeText({"II"});
  auto plain = Quads(MakeText({"II"}));
  // The array is filled in after the measurement, and its count is set before the quads are laid
  // out. The text takes the array over; the test does not free it.
  stretched->m_lengths = new double[1]{0};
  {
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = CreateTextGdiFont(stretched, &doc_);
    SelectObject(dc, reinterpret_cast<HGDIOBJ>(font));
    SIZE ii{};
    GetTextExtentPoint32A(dc, "II", 2, &ii);
    DeleteDC(dc);
    DeleteObject(reinterpret_cast<HGDIOBJ>(font));
    stretched->m_lengths[0] = 2.0 * ii.cx;
  }
  stretched->m_lengthCount = 1;
  auto wider = Quads(stretched);
  // Points 0 and 2 of a glyph lie on its left and right side, so the difference of their x values
  // is the quad's width.
  auto glyphWidth = [](const CFaces& f, int g) { return f.m_points[3 * (4 * g + 2)] - f.m_points[3 * (4 * g)]; };
  auto left = [](const CFaces& f, int g) { return f.m_points[3 * (4 * g)]; };
  EXPECT_NEAR(glyphWidth(*wider, 0), glyphWidth(*plain, 0), 1e-9);
  // If the two glyphs start a distance d apart in the plain text, they start 2d apart here, while
  // the check above keeps each quad as wide as before.
  EXPECT_NEAR(left(*wider, 1) - left(*wider, 0), 2 * (left(*plain, 1) - left(*plain, 0)), 1e-6);
}

TEST_F(BitmapTextTest, BitmapTextDrawsItsGlyphsWhereItsQuadsAre) {
  const double red[3] = {1, 0, 0};
  const double clear = 0;
  CMaterial* material = doc_.AddPaletteMaterial(1, 0, 0, "red", FALSE);
  material->SetFields(nullptr, red, nullptr, nullptr, nullptr, &clear, nullptr, nullptr);
  auto* appearance = new CAppearance();
  appearance->m_pMaterial = material;
  auto* text = new CText();
  CStringList strings;
  strings.AddTail("HH");
  text->SetStrings(strings);
  text->m_pointSize = 24;
  text->m_screenFontStyle = 1;
  auto* shape = new CShape(text, appearance);
  const double identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  new CGroup(identity, Ground(), shape);
  // Green boxes around the text give the fitted view depth (flat scenes fit
  // differently).
  const double green[3] = {0, 1, 0};
  CMaterial* markerMaterial = doc_.AddPaletteMaterial(0, 1, 0, "green", FALSE);
  markerMaterial->SetFields(nullptr, green, nullptr, nullptr, nullptr, &clear, nullptr, nullptr);
  for (double corner : {-10.0, 70.0}) {
    // The last three numbers are the translation. The boxes go to (-10, 30) and (70, -50),
    // opposite corners around the text, and are green so that the count of red pixels below leaves
    // them out.
    const double place[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, corner, -corner + 20, -5};
    auto* markerLook = new CAppearance();
    markerLook->m_pMaterial = markerMaterial;
    new CGroup(place, Ground(), new CShape(new CBox(1, 1, 10, nullptr), markerLook));
  }

  CVrmlView* view = MakeView(160, 120);
  view->m_bOrthographic = 1;
  view->m_bShowGroundAxis = 0;
  // A black background and no ground axis leave the text as the only red thing in the picture.
  view->m_backgroundColour[0] = view->m_backgroundColour[1] = view->m_backgroundColour[2] = 0;
  view->SetFrontView();
  auto draw = [&] {
    view->AcquireDC();
    view->FitOrthoView(0, nullptr, nullptr);
    view->DrawScene(nullptr, 0);
    view->ReleaseGLDC();
  };
  draw();  // builds the substitute, whose box the fit then takes
  ASSERT_NE(text->m_drawSubstitute, nullptr);
  // The first draw took place before the substitute's box was known. The shape's caches and the
  // document's bounds are both marked stale so that the next fit measures again; otherwise it
  // could keep the earlier extent.
  shape->InvalidateCaches();
  doc_.m_bBoundsDirty = 1;
  view->ZoomToFit(nullptr);
  draw();
  auto frame = Frame(view);
  // The quads' extent on screen.
  double lo[3] = {1e9, 1e9, 1e9}, hi[3] = {-1e9, -1e9, -1e9};
  text->GetBoundingBox(lo, hi, view, 0);
  ASSERT_LT(lo[0], hi[0]);
  // Screen y runs downwards, so the largest world y belongs to the top left corner and the
  // smallest to the bottom right.
  const CPoint a = view->WorldToScreenPoint(lo[0], hi[1], 0);
  const CPoint b = view->WorldToScreenPoint(hi[0], lo[1], 0);
  int inside = 0, outside = 0;
  for (int y = 0; y < view->m_nClientHeight; ++y)
    for (int x = 0; x < view->m_nClientWidth; ++x) {
      const unsigned char* p = Pixel(frame, view, x, y);
      // Only clearly red pixels are counted. Background, green boxes and faint glyph edges are
      // skipped, so weak edge pixels count neither inside nor outside.
      if (!(p[0] > 100 && p[1] < 60 && p[2] < 60)) continue;
      // Two pixels of slack for the rounding of the screen mapping.
      const bool in = x >= a.x - 2 && x <= b.x + 2 && y >= a.y - 2 && y <= b.y + 2;
      (in ? inside : outside) += 1;
    }
  EXPECT_GT(inside, 20);
  EXPECT_EQ(outside, 0);
  // Glyph coverage, not the whole quads: some of the box stays dark.
  const int boxPixels = (b.x - a.x + 1) * (b.y - a.y + 1);
  EXPECT_LT(inside, boxPixels);
}
