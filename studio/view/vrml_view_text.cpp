// Bitmap text: a Text with the "Bitmap Text" option is drawn as one textured
// quad per character, showing white glyphs from an atlas rendered for the
// node (coverage in the alpha). The quads sit in a Shape inside a Transform
// that the Text keeps as its drawing substitute; the Shape's drawing finds
// the Text above it and binds the atlas.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/gdi/gdi_fonts.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/mesh_geometry.h"
#include "studio/scene/nurbs_text.h"
#include "studio/scene/rgb_image.h"
#include "studio/view/text_substitute.h"
#include "studio/view/vrml_view.h"

namespace bitmap_text {

constexpr int kFirstCode = 32;
constexpr int kCodeCount = 96;

// Hashes the fields that the drawn letters depend on, so CText::Draw can tell when to rebuild
// without keeping copies. The result is never 0.
std::uint64_t KeyOf(CText* t) {
  std::uint64_t h = 14695981039346656037ull;
  auto add = [&h](const void* data, std::size_t bytes) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < bytes; ++i) {
      h ^= p[i];
      h *= 1099511628211ull;
    }
  };
  auto text = [&](const CString& s) {
    const std::size_t n = static_cast<std::size_t>(s.GetLength());
    // The length goes in ahead of the characters, so the lines "ab", "c" and "a", "bc" do not feed
    // the hash the same bytes.
    add(&n, sizeof n);
    add(s.GetString(), n);
  };
  for (POSITION pos = t->m_strings.GetHeadPosition(); pos;) text(t->m_strings.GetNext(pos));
  text(t->m_family);
  for (std::int32_t v : {t->m_style, t->m_justifyMajor, t->m_justifyMinor, t->m_screenFontStyle, t->m_solid,
                         t->m_lengthCount})
    add(&v, sizeof v);
  for (double v : {t->m_pointSize, t->m_maxExtent, t->m_size, t->m_spacing}) add(&v, sizeof v);
  if (t->m_lengths && t->m_lengthCount > 0) add(t->m_lengths, sizeof(double) * t->m_lengthCount);
  return h ? h : 1;
}

// A memory DC with a top-down 32-bit DIB section of the size selected.
struct DibContext {
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ oldBitmap = nullptr;
  HGDIOBJ oldFont = nullptr;
  std::uint32_t* bits = nullptr;
  // A size of zero creates no bitmap, which is enough for measuring text, as FillBitmapTextQuads
  // does. Callers must check dc, and bits too if they draw. White on black makes a pixel's
  // brightness the glyph's coverage.
  DibContext(int width, int height, HFONT font) {
    dc = CreateCompatibleDC(nullptr);
    if (!dc) return;
    if (width > 0 && height > 0) Select(width, height);
    if (font) oldFont = SelectObject(dc, reinterpret_cast<HGDIOBJ>(font));
    SetMapMode(dc, MM_TEXT);
    SetTextColor(dc, RGB(255, 255, 255));
    SetBkColor(dc, RGB(0, 0, 0));
    SetTextAlign(dc, TA_TOP | TA_LEFT);
  }
  // Swaps in a bitmap of a new size; the font, colours and alignment stay with the DC. On failure
  // the former bitmap and bits remain in use.
  bool Select(int width, int height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // A negative height asks for a top-down bitmap, so bits starts at the top row.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* pixels = nullptr;
    HBITMAP next = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
    if (!next) return false;
    HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HGDIOBJ>(next));
    // Just the first swap yields the DC's original bitmap, which the destructor puts back. The
    // earlier bitmap is deleted after the swap, because GDI does not delete a bitmap that is still
    // selected.
    if (!oldBitmap) oldBitmap = previous;
    if (bitmap) DeleteObject(reinterpret_cast<HGDIOBJ>(bitmap));
    bitmap = next;
    bits = static_cast<std::uint32_t*>(pixels);
    return true;
  }
  // The original font and bitmap are selected again before the own bitmap is deleted. The font
  // passed in is not deleted; it stays with the caller.
  ~DibContext() {
    if (!dc) return;
    if (oldFont) SelectObject(dc, oldFont);
    if (oldBitmap) SelectObject(dc, oldBitmap);
    if (bitmap) DeleteObject(reinterpret_cast<HGDIOBJ>(bitmap));
    DeleteDC(dc);
  }
};

}  // namespace bitmap_text

// Rounds to the nearest whole pixel for positive sizes: 13.5 becomes 14 and 13.4 becomes 13.
int BitmapTextPixelSize(double pointSize) { return static_cast<int>(pointSize + 0.5); }

int GlyphAtlasWidth(int pixelSize) { return pixelSize < 21 ? 256 : 512; }

// Tries the text's own family and style, then plain Arial at the same size, then Arial at 14, and
// returns the first font GDI creates. The caller owns the handle and must delete it.
HFONT CreateTextGdiFont(CText* text, CVrmlDoc* document) {
  if (!text) return nullptr;
  const int p = BitmapTextPixelSize(text->m_pointSize);
  struct Try {
    const char* family;
    int style, size;
  } tries[] = {{text->m_family.GetString(), text->m_style, p}, {"Arial", 0, p}, {"Arial", 0, 14}};
  for (const Try& t : tries) {
    LOGFONT font{};
    bool filled = false;
    if (document) {
      filled = document->FontStyleToLogFont(&font, t.family, t.style, t.size);
    } else {
      // A negative height asks GDI for the character height, without the internal leading a
      // positive one would include.
      font.lfHeight = -t.size;
      std::strncpy(font.lfFaceName, t.family, LF_FACESIZE - 1);
      filled = true;
    }
    if (!filled) continue;
    if (HFONT handle = CreateFontIndirectA(&font)) return handle;
  }
  return nullptr;
}

// Lays the 96 characters out in rows, draws them into a bitmap and turns that into an RGBA image
// plus six numbers per glyph. The font is returned even when the atlas is still good, because the
// caller measures lines with it and then deletes it. Null means there is no usable atlas from this
// call.
HFONT BuildGlyphAtlas(CText* text, CVrmlDoc* document) {
  using namespace bitmap_text;
  HFONT font = CreateTextGdiFont(text, document);
  if (!font) return nullptr;
  // The atlas depends on size, family and style but not on the strings, so a changed string
  // rebuilds the quads and keeps the atlas.
  if (text->m_glyphAtlas && text->m_glyphTable && std::fabs(text->m_pointSize - text->m_atlasPointSize) < 1e-7 &&
      text->m_family == text->m_atlasFamily && text->m_style == text->m_atlasStyle)
    return font;
  const int p = BitmapTextPixelSize(text->m_pointSize);
  const int W = GlyphAtlasWidth(p);
  // A small bitmap is enough for measuring; the real one is selected once the height is known.
  DibContext ctx(32, 32, font);
  if (!ctx.dc || !ctx.bits) {
    DeleteObject(reinterpret_cast<HGDIOBJ>(font));
    return nullptr;
  }
  TEXTMETRICA tm{};
  GetTextMetricsA(ctx.dc, &tm);
  const int h = static_cast<int>(tm.tmHeight);
  ABC widths[kCodeCount];
  for (int i = 0; i < kCodeCount; ++i)
    if (!GetCharABCWidthsA(ctx.dc, kFirstCode + i, kFirstCode + i, &widths[i])) widths[i] = {0, 0, 0};
  // Measure pass: the rows the characters take.
  int x = p, y = 0;
  for (const ABC& abc : widths) {
    const int w = abc.abcA + static_cast<int>(abc.abcB) + abc.abcC;
    // A negative A width means the glyph reaches left of its origin, so x moves right first to
    // keep it off its neighbour. A negative C width is treated the same way on the right.
    if (abc.abcA < 0) x -= abc.abcA;
    // A glyph that would come within p of the right edge starts a new row, one pixel below the
    // last.
    if (w + x + p > W) {
      y += h + 1;
      x = p;
    }
    if (abc.abcC < 0) x -= abc.abcC;
    x += w + 1;
  }
  int H = 2048;
  // Picks the smallest power of two above the rows' total height: y = 68 with h = 16 needs 84 and
  // gets 128. From 1024 upwards the height stays 2048.
  for (int k = 1; k <= 10; ++k)
    if ((1 << k) > y + h) {
      H = 1 << k;
      break;
    }
  // Draw pass.
  if (!ctx.Select(W, H)) {
    DeleteObject(reinterpret_cast<HGDIOBJ>(font));
    return nullptr;
  }
  const std::size_t atlasBytes = static_cast<std::size_t>(W) * H * 4;
  BYTE* pixels = new (std::nothrow) BYTE[atlasBytes];
  if (!pixels) {
    // No atlas: the text draws nothing rather than garbage.
    DeleteObject(reinterpret_cast<HGDIOBJ>(font));
    return nullptr;
  }
  if (!text->m_glyphTable) text->m_glyphTable = new float[kCodeCount * 6];
  x = p, y = 0;
  for (int i = 0; i < kCodeCount; ++i) {
    const ABC& abc = widths[i];
    const int w = abc.abcA + static_cast<int>(abc.abcB) + abc.abcC;
    if (abc.abcA < 0) x -= abc.abcA;
    if (w + x + p > W) {
      y += h + 1;
      x = p;
    }
    const char ch = static_cast<char>(kFirstCode + i);
    ExtTextOutA(ctx.dc, x, y, ETO_OPAQUE, nullptr, &ch, 1, nullptr);
    float* m = text->m_glyphTable + 6 * i;
    // The first four numbers are the left, top, right and bottom texture coordinates, and the last
    // two the A and C widths as fractions of W. With W = 256, x = 16, A = 1 and B = 8, the glyph
    // spans 17/256 to 25/256. V is 1 minus the row fraction because the image is stored bottom row
    // first.
    m[0] = static_cast<float>(x + abc.abcA) / W;
    m[1] = 1.0f - static_cast<float>(y) / H;
    m[2] = static_cast<float>(x + abc.abcA + static_cast<int>(abc.abcB)) / W;
    m[3] = 1.0f - static_cast<float>(y + h) / H;
    m[4] = static_cast<float>(abc.abcA) / W;
    m[5] = static_cast<float>(abc.abcC) / W;
    if (abc.abcC < 0) x -= abc.abcC;
    x += w + 1;
  }
  RGBImageRec*& atlas = text->m_glyphAtlas;
  // An atlas of the same size is kept and just gets new pixels; another size gets a new record.
  if (atlas && (atlas->m_nWidth != W || atlas->m_nHeight != H)) {
    delete atlas;
    atlas = nullptr;
  }
  if (!atlas) atlas = new RGBImageRec();
  delete[] atlas->m_pData;
  // The record takes over the buffer here, before it is filled, and the next rebuild frees it with
  // delete[].
  atlas->m_pData = pixels;
  atlas->m_nWidth = atlas->m_nSourceWidth = W;
  atlas->m_nHeight = atlas->m_nSourceHeight = H;
  atlas->m_nComponents = 4;
  atlas->m_nDrawState = 1;  // the view uploads it again
  // Bottom row of the bitmap first; white glyphs whose coverage is the alpha.
  for (int row = 0; row < H; ++row) {
    const std::uint32_t* src = ctx.bits + static_cast<std::size_t>(H - 1 - row) * W;
    BYTE* out = pixels + static_cast<std::size_t>(row) * W * 4;
    for (int col = 0; col < W; ++col) {
      const BYTE r = static_cast<BYTE>((src[col] >> 16) & 0xFF);
      // Colour is full white wherever there is any coverage, so soft edges fade through the alpha
      // alone and do not turn grey.
      const BYTE c = r > 0 ? 255 : 0;
      out[4 * col] = out[4 * col + 1] = out[4 * col + 2] = c;
      out[4 * col + 3] = r;
    }
  }
  std::memcpy(&text->m_textMetrics, &tm, std::min(sizeof tm, sizeof text->m_textMetrics));
  // These three record what the atlas was built from, for the test at the top. They are set last,
  // so a build that failed earlier does not pass for a finished one.
  text->m_atlasPointSize = text->m_pointSize;
  text->m_atlasFamily = text->m_family;
  text->m_atlasStyle = text->m_style;
  return font;
}

// Writes one character as two triangles and moves the four write pointers on, so calls can follow
// one another. The caller must have room for 12 point values, 8 texture values and 8 of each index
// per character.
void EmitGlyphQuad(const float* metrics, double w, double h, double x, double y, double*& points,
                   std::int32_t*& coordIndex, double*& texCoords, std::int32_t*& texIndex, int& corners) {
  // The corners run top left, bottom left, top right, bottom right, and y is the bottom of the
  // quad.
  const double corner[4][3] = {{x, y + h, 0}, {x, y, 0}, {x + w, y + h, 0}, {x + w, y, 0}};
  const double tex[4][2] = {{metrics[0], metrics[1]}, {metrics[0], metrics[3]}, {metrics[2], metrics[1]},
                            {metrics[2], metrics[3]}};
  for (int k = 0; k < 4; ++k) {
    for (int a = 0; a < 3; ++a) *points++ = corner[k][a];
    for (int a = 0; a < 2; ++a) *texCoords++ = tex[k][a];
  }
  const int k = corners;
  // Both triangles run counterclockwise and share the diagonal. With corners at 4 the indexes are
  // 4, 5, 6, -1, 6, 5, 7, -1, where -1 ends a face.
  const std::int32_t order[8] = {k, k + 1, k + 2, -1, k + 2, k + 1, k + 3, -1};
  for (std::int32_t v : order) {
    *coordIndex++ = v;
    *texIndex++ = v;
  }
  corners += 4;
}

// Measures the lines, counts the characters to draw, and then fills arrays of exactly that size.
// Needs the atlas and glyph table from BuildGlyphAtlas. Returns false before allocating any array
// if there is nothing to draw.
bool FillBitmapTextQuads(CText* text, CFaces* faces, HFONT font) {
  using namespace bitmap_text;
  if (!text || !faces || !text->m_glyphTable || !text->m_glyphAtlas) return false;
  const double s = text->m_pointSize <= 4 ? 12.0 : text->m_pointSize;
  const double spacing = text->m_spacing <= 0 ? 1.0 : text->m_spacing;
  const int lineCount = static_cast<int>(text->m_strings.GetCount());
  if (lineCount < 1) return false;
  const int W = text->m_glyphAtlas->m_nWidth, H = text->m_glyphAtlas->m_nHeight;
  std::vector<CString> lines;
  for (POSITION pos = text->m_strings.GetHeadPosition(); pos;) lines.push_back(text->m_strings.GetNext(pos));
  DibContext ctx(0, 0, font);
  std::vector<double> widths(lines.size(), 0.0);
  int drawable = 0;
  double widest = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SIZE size{};
    if (ctx.dc) GetTextExtentPoint32A(ctx.dc, lines[i].GetString(), lines[i].GetLength(), &size);
    widths[i] = size.cx;
    // A length given for the line replaces its measured width; a missing or zero one means the
    // natural width.
    const double length = static_cast<int>(i) < text->m_lengthCount && text->m_lengths ? text->m_lengths[i] : 0.0;
    widest = std::max(widest, length != 0 ? length : widths[i]);
    // This test must match the one in the drawing loop, since the arrays are sized by this count.
    // The high bit is dropped, so codes above 127 use the glyph of their lower seven bits.
    for (int c = 0; c < lines[i].GetLength(); ++c)
      if ((static_cast<unsigned char>(lines[i][c]) & 0x7F) >= kFirstCode) ++drawable;
  }
  // All lines shrink together when the widest exceeds the limit: a limit of 100 and a widest line
  // of 200 give 0.5. Text is never enlarged to reach it.
  const double scale = text->m_maxExtent != 0 && widest > text->m_maxExtent ? text->m_maxExtent / widest : 1.0;
  // Characters below the atlas's first code have no glyph and are left out.
  if (drawable == 0) return false;
  const int n = drawable;
  auto* points = new double[static_cast<std::size_t>(12) * n];
  auto* coordIndex = new std::int32_t[static_cast<std::size_t>(8) * n];
  auto* texCoords = new double[static_cast<std::size_t>(8) * n];
  auto* texIndex = new std::int32_t[static_cast<std::size_t>(8) * n];
  auto* normalIndex = new std::int32_t[static_cast<std::size_t>(8) * n];
  // There are 2n triangles, and all their corners point at the single normal (0, 0, 1).
  for (int i = 0; i < 2 * n; ++i) {
    normalIndex[4 * i] = normalIndex[4 * i + 1] = normalIndex[4 * i + 2] = 0;
    normalIndex[4 * i + 3] = -1;
  }
  const double hl = text->m_textMetrics.tmHeight;
  // The block's height is one line plus the spaced steps between lines: three lines at spacing 1
  // and height 16 give 48.
  const double T = ((lineCount - 1) * spacing + 1) * hl;
  double y = 0;
  switch (text->m_justifyMinor) {
    case kJustifyMiddle: y = T / 2; break;
    case kJustifyEnd: y = T; break;
    case kJustifyFirst: y = s; break;
    default: y = 0; break;
  }
  // Moves from the top of the first line to its bottom, which is where EmitGlyphQuad expects y.
  y -= hl;
  double* pw = points;
  std::int32_t* cw = coordIndex;
  double* tw = texCoords;
  std::int32_t* iw = texIndex;
  int corners = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const double length = static_cast<int>(i) < text->m_lengthCount && text->m_lengths ? text->m_lengths[i] : 0.0;
    double f = length != 0 && widths[i] != 0 ? length / widths[i] : 1.0;
    f *= scale;
    // One of the two is f and the other 1. A factor below 1 narrows glyphs and steps alike, while
    // one above 1 widens just the steps: f = 2 leaves the letters as they are and doubles their
    // advance.
    const double squeeze = f < 1 ? f : 1, stretch = f > 1 ? f : 1;
    double x = 0;
    if (text->m_justifyMajor == kJustifyMiddle)
      x = -stretch * widths[i] * squeeze / 2;
    else if (text->m_justifyMajor == kJustifyEnd)
      x = -(stretch * widths[i] * squeeze);
    for (int c = 0; c < lines[i].GetLength(); ++c) {
      const int code = static_cast<unsigned char>(lines[i][c]) & 0x7F;
      if (code < kFirstCode) continue;
      const float* m = text->m_glyphTable + 6 * (code - kFirstCode);
      const double gw = (m[2] - m[0]) * W;
      const double gh = (m[1] - m[3]) * H;
      // The pen moves by A before the quad and by the glyph's width plus C after it, the same
      // advance GDI uses. The table holds fractions of W, so multiplying by W gives pixels back.
      x += m[4] * W * stretch * squeeze;
      EmitGlyphQuad(m, gw * squeeze, gh, x, y, pw, cw, tw, iw, corners);
      x += (gw + m[5] * W) * stretch * squeeze;
    }
    y -= hl * spacing;
  }
  // The arrays are handed over to the face set and are not freed here.
  faces->m_points = points;
  faces->m_pointCount = 4 * n;
  faces->m_coordIndex = coordIndex;
  faces->m_coordIndexCount = 8 * n;
  faces->m_texCoords = texCoords;
  faces->m_texCoordCount = 4 * n;
  faces->m_texCoordIndex = texIndex;
  faces->m_texCoordIndexCount = 8 * n;
  faces->m_normals = new double[3]{0, 0, 1};
  faces->m_normalCount = 1;
  faces->m_normalIndex = normalIndex;
  faces->m_normalIndexCount = 8 * n;
  faces->m_normalPerVertex = 1;
  faces->m_ccw = 1;
  faces->m_meshStale = 1;
  return true;
}

// Builds the atlas and quads and hangs them under the Text's Shape. On false, m_drawSubstitute
// stays as it was, which is null when called from RebuildTextSubstitute.
bool BuildBitmapTextSubstitute(CText* text, CVrmlView* view) {
  CNode__* shape = text ? text->GetParent() : nullptr;
  if (!shape || shape->m_nNodeKind != kNodeShape) return false;
  CVrmlDoc* document = view ? view->GetDocument() : nullptr;
  HFONT font = BuildGlyphAtlas(text, document);
  if (!font) return false;
  auto* faces = new CFaces();
  bool filled = FillBitmapTextQuads(text, faces, font);
  // The font is needed just for the atlas and for measuring, so it goes here, ahead of both
  // outcomes.
  DeleteObject(reinterpret_cast<HGDIOBJ>(font));
  if (!filled) {
    delete faces;
    return false;
  }
  faces->m_solid = text->m_solid;
  const double identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  // A Transform holding a Shape without appearance of its own: its drawing
  // takes the Text's Shape's material and the atlas. Nothing is named in the
  // document, as the substitute is never part of the scene.
  auto* inner = new CShape(faces, nullptr);
  CGroup* wrapper = new CGroup(identity, nullptr, inner);
  wrapper->SetParent(shape);
  text->m_drawSubstitute = wrapper;
  // The owner and the substitute's Shape measure their boxes again.
  static_cast<CShape*>(shape)->m_nRedrawBits |= 4;
  if (CNode__* inner = faces->GetParent(); inner && inner->m_nNodeKind == kNodeShape)
    static_cast<CShape*>(inner)->m_nRedrawBits |= 4;
  return true;
}

// The Text's letters as the generator builds them for its mesh, drawn with
// the Text's Shape's appearance.
bool BuildExtrudedTextSubstitute(CText* text, CVrmlView* view) {
  CNode__* shape = text ? text->GetParent() : nullptr;
  if (!shape || shape->m_nNodeKind != kNodeShape) return false;
  CVrmlDoc* document = view ? view->GetDocument() : nullptr;
  // The mesh builder is called just with a document, so a view without one gives no letters,
  // unlike bitmap text, which can pick its font without a document.
  CFaces* faces = document ? text->BuildMesh(document) : nullptr;
  if (!faces) return false;
  const double identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  auto* inner = new CShape(faces, nullptr);
  CGroup* wrapper = new CGroup(identity, nullptr, inner);
  wrapper->SetParent(shape);
  text->m_drawSubstitute = wrapper;
  static_cast<CShape*>(shape)->m_nRedrawBits |= 4;
  inner->m_nRedrawBits |= 4;
  return true;
}

// Discards the old substitute first, so a failed build leaves null and not outdated letters. The
// builders' results are ignored; CText::Draw looks at m_drawSubstitute instead.
void RebuildTextSubstitute(CText* text, CVrmlView* view) {
  if (!text) return;
  if (text->m_drawSubstitute) {
    text->m_drawSubstitute->SetParent(nullptr);
    delete text->m_drawSubstitute;
    text->m_drawSubstitute = nullptr;
  }
  // Other Texts draw the extruded letters of the 3-D text generator.
  if (text->m_screenFontStyle)
    BuildBitmapTextSubstitute(text, view);
  else
    BuildExtrudedTextSubstitute(text, view);
}

void CText::Draw(CVrmlView* view, int flags) {
  if (!view) return;
  CNode__* shape = GetParent();
  if (!shape || shape->m_nNodeKind != kNodeShape) return;
  const std::uint64_t key = bitmap_text::KeyOf(this);
  // Rebuilds when the fields changed, or when there is no substitute and no failure is on record.
  // A text that cannot be built is therefore tried once per key and not on every frame.
  if (key != m_substituteKey || (!m_drawSubstitute && !m_substituteFailed)) {
    m_substituteKey = key;
    RebuildTextSubstitute(this, view);
    m_substituteFailed = m_drawSubstitute ? 0 : 1;
  }
  if (!m_drawSubstitute) return;
  // The Text may sit under a different Shape than at the last build, so the link is renewed before
  // drawing.
  if (m_drawSubstitute->GetParent() != shape) m_drawSubstitute->SetParent(shape);
  m_drawSubstitute->Draw(view, flags);
}
