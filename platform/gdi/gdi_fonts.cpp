/*
 * Provides a subset of the Windows GDI text calls on top of FreeType and fontconfig: fonts, 32-bit
 * bitmaps, device contexts, glyph outlines and text drawing. Handles are object pointers, which
 * Find looks up among the live objects before using them. CreateFontIndirectA matches and sizes a
 * font once; after it is selected, LoadGlyph puts one character at a time into the face's single
 * glyph slot, where it stays until the next load. Functions that touch objects take one
 * non-recursive lock and the internal helpers rely on it being held, so a function that locks must
 * not call another that does.
 */
#include "platform/gdi/gdi_fonts.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <unordered_set>
#include <vector>

namespace {

constexpr int kDpi = 96;
// The largest character height in pixels: bigger requests are drawn at this
// size, so that one glyph never needs hundreds of megabytes.
constexpr long kMaxEmPixels = 2048;
// Both limits count: 16384 by 4096 is exactly the 67,108,864 pixels allowed, or 256 MB at four
// bytes each, while 16384 by 16384 passes the side limit and fails the pixel limit.
constexpr long kMaxDibSide = 16384;
constexpr long long kMaxDibPixels = 64ll * 1024 * 1024;

enum class Kind { Font, Bitmap, Dc };

struct GdiObject {
  explicit GdiObject(Kind k, bool isStock = false) : kind(k), stock(isStock) {}
  virtual ~GdiObject() = default;
  Kind kind;
  bool stock;
  // How many device contexts have the object selected now. DeleteObject refuses while this is
  // above zero, since those contexts hold plain pointers to it. Stock objects are not counted.
  int selections = 0;
};

struct Font : GdiObject {
  Font() : GdiObject(Kind::Font) {}
  explicit Font(bool isStock) : GdiObject(Kind::Font, isStock) {}
  ~Font() override
  {
    if (face)
      FT_Done_Face(face);
  }
  // The request as the caller gave it, not the properties of the matched face; GetObjectA returns
  // it.
  LOGFONTA lf{};
  FT_Face face = nullptr;
  // The size in pixels of the em square after clamping, which scales both the glyphs and the
  // metrics.
  long em = 0;
  // Set when the matched face lacks the weight or slant asked for; LoadGlyph then thickens or
  // slants each outline.
  bool synthBold = false;
  bool synthItalic = false;
  TEXTMETRICA tm{};
  std::string family;
};

struct Bitmap : GdiObject {
  Bitmap() : GdiObject(Kind::Bitmap) {}
  explicit Bitmap(bool isStock) : GdiObject(Kind::Bitmap, isStock) {}
  long width = 0;
  long height = 0;
  // Whether row 0 of the pixels is the top row of the picture; PixelAt turns the row around when
  // it is not.
  bool topDown = true;
  // CreateDIBSection hands out the address of this storage, so the vector must not be resized
  // while the bitmap lives.
  std::vector<std::uint32_t> pixels;
};

struct Dc : GdiObject {
  Dc() : GdiObject(Kind::Dc) {}
  Font* font = nullptr;
  Bitmap* bitmap = nullptr;
  COLORREF textColor = 0;
  COLORREF bkColor = 0xFFFFFF;
  int mapMode = MM_TEXT;
  UINT align = TA_LEFT | TA_TOP;
};

// Every FreeType and fontconfig call and every object runs under this lock:
// the engine builds text on its render thread and its network thread.
std::mutex& Lock()
{
  static std::mutex m;
  return m;
}

std::unordered_set<GdiObject*>& Live()
{
  static std::unordered_set<GdiObject*> live;
  return live;
}

FT_Library Library()
{
  static FT_Library library = nullptr;
  static bool tried = false;
  // Initialization is tried once. After a failure the library stays null, and each later attempt
  // to open a face fails without trying again.
  if (!tried) {
    tried = true;
    if (FT_Init_FreeType(&library))
      library = nullptr;
  }
  return library;
}

// Has no face, so text calls on a device context fail until a created font is selected. It gives
// SelectObject something to return and to restore.
Font* StockFont()
{
  static Font stock(true);
  return &stock;
}

Bitmap* StockBitmap()
{
  static Bitmap* stock = [] {
    auto* b = new Bitmap(true);
    // One pixel, so drawing on a context without a bitmap of its own is clipped to almost nothing
    // by PixelAt instead of needing a null check.
    b->width = b->height = 1;
    b->pixels.assign(1, 0);
    return b;
  }();
  return stock;
}

template <class T>
T* Find(const void* handle, Kind kind)
{
  auto* object = static_cast<GdiObject*>(const_cast<void*>(handle));
  if (!object)
    return nullptr;
  // Stock objects are not in the live set and are compared by address. For the others the set is
  // asked before the kind is read, so a stale or foreign pointer is rejected without being
  // dereferenced.
  if (object == StockFont() || object == StockBitmap())
    return object->kind == kind ? static_cast<T*>(object) : nullptr;
  if (!Live().count(object) || object->kind != kind)
    return nullptr;
  return static_cast<T*>(object);
}

Font* SelectedFont(HDC dc)
{
  Dc* d = Find<Dc>(dc, Kind::Dc);
  return d && d->font && d->font->face ? d->font : nullptr;
}

// Code page 1252 at 0x80..0x9F; 0 marks the five codes it leaves undefined,
// which keep their C1 control characters.
constexpr std::uint16_t kHigh1252[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// FreeType positions count 64ths of a pixel. 100 (1.56 pixels) rounds to 132 >> 6 = 2.
long Round26(FT_Pos v) { return static_cast<long>((v + 32) >> 6); }
// The shift rounds toward minus infinity, so -1 gives -1 and not 0. Boxes that start left of the
// origin rely on this.
long Floor26(FT_Pos v) { return static_cast<long>(v >> 6); }
// Adding 63 carries any fraction into the next pixel: 65 gives 128 >> 6 = 2, while 64 stays 1.
long Ceil26(FT_Pos v) { return static_cast<long>((v + 63) >> 6); }

// From 64ths to 65536ths of a pixel is a factor of 1024: 64 becomes 65536, which is 1.0 in 16.16.
std::int32_t ToFixed(FT_Pos v26) { return static_cast<std::int32_t>(v26 * 1024); }
std::int32_t ToFixed(double v26) { return static_cast<std::int32_t>(std::lround(v26 * 1024.0)); }

FIXED MakeFixed(std::int32_t v)
{
  // The whole part is rounded down and the fraction is always added to it: -0.5 is -32768, stored
  // as value -1 and fract 0x8000.
  FIXED f;
  f.fract = static_cast<WORD>(static_cast<std::uint32_t>(v) & 0xFFFFu);
  f.value = static_cast<SHORT>(v >> 16);
  return f;
}

std::int32_t FixedValue(const FIXED& f)
{
  // The whole part goes through an unsigned 16-bit type so that a negative one does not spread its
  // sign bits; value -1 with fract 0x8000 gives -32768 again.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint16_t>(f.value)) << 16 | f.fract);
}

bool Opens(const std::string& file, int index, FT_Face* face)
{
  FT_Library library = Library();
  return library && !FT_New_Face(library, file.c_str(), index, face);
}

// The fontconfig match for the logical font: its file, face index, and
// whether it lacks the weight or slant asked for.
bool MatchFace(const LOGFONTA& lf, std::string* file, int* index, bool* needBold, bool* needItalic,
               std::string* family)
{
  if (!FcInit())
    return false;
  FcPattern* pattern = FcPatternCreate();
  if (!pattern)
    return false;
  // The name may fill all its bytes without a terminator; the extra zero byte here supplies one.
  char face[LF_FACESIZE + 1] = {};
  std::memcpy(face, lf.lfFaceName, LF_FACESIZE);
  if (face[0]) {
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(face));
  } else {
    // Without a face name the family bits choose a generic family, and a fixed pitch request also
    // asks for a monospaced face.
    const char* generic = "sans-serif";
    switch (lf.lfPitchAndFamily & 0xF0) {
    case FF_ROMAN: generic = "serif"; break;
    case FF_MODERN: generic = "monospace"; break;
    default: break;
    }
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(generic));
    if ((lf.lfPitchAndFamily & 3) == FIXED_PITCH)
      FcPatternAddInteger(pattern, FC_SPACING, FC_MONO);
  }
  // A weight of zero or less means no preference and counts as normal. The clamp keeps the value
  // in the range of the OpenType scale before it is converted to fontconfig's own.
  const int weight = lf.lfWeight > 0 ? static_cast<int>(lf.lfWeight) : FW_NORMAL;
  FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(std::clamp(weight, 1, 1000)));
  FcPatternAddInteger(pattern, FC_SLANT, lf.lfItalic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  // Both substitutions have to be applied before FcFontMatch: the first brings in the user's
  // configuration, the second fills in defaults.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  // The match is the nearest font, not necessarily the one named, so the family is read back from
  // the result along with the weight and slant.
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match)
    return false;
  FcChar8* path = nullptr;
  bool ok = FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path;
  if (ok) {
    *file = reinterpret_cast<const char*>(path);
    int i = 0;
    *index = FcPatternGetInteger(match, FC_INDEX, 0, &i) == FcResultMatch ? i : 0;
    // A match that states no weight counts as regular. A request for 700 answered by a regular
    // face needs synthetic bold; answered by a demibold or heavier one it does not.
    int got = FC_WEIGHT_REGULAR;
    FcPatternGetInteger(match, FC_WEIGHT, 0, &got);
    *needBold = weight >= 600 && got < FC_WEIGHT_DEMIBOLD;
    int slant = FC_SLANT_ROMAN;
    FcPatternGetInteger(match, FC_SLANT, 0, &slant);
    *needItalic = lf.lfItalic && slant == FC_SLANT_ROMAN;
    FcChar8* name = nullptr;
    if (FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch && name)
      *family = reinterpret_cast<const char*>(name);
  }
  // The path and family strings belong to the match, so they are copied out before it is
  // destroyed.
  FcPatternDestroy(match);
  return ok;
}

void FillMetrics(Font* f)
{
  FT_Face face = f->face;
  // Pixels per font unit: with an em of 16 pixels and 2048 units, 1638 units are 12.8 pixels and
  // round to 13.
  const double s = static_cast<double>(f->em) / face->units_per_EM;
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  // The Windows ascent and descent are preferred when the face has them and they are not zero. The
  // fallback descender is negative below the baseline, hence its sign change.
  const double ascent = os2 && os2->usWinAscent ? os2->usWinAscent : face->ascender;
  const double descent = os2 && os2->usWinDescent ? os2->usWinDescent : -face->descender;
  TEXTMETRICA& tm = f->tm;
  tm.tmAscent = static_cast<LONG>(std::lround(ascent * s));
  tm.tmDescent = static_cast<LONG>(std::lround(descent * s));
  tm.tmHeight = tm.tmAscent + tm.tmDescent;
  // The part of the cell height beyond the em: an ascent of 15 and a descent of 4 at an em of 16
  // leave 3. It is held at zero for faces whose cell is smaller than the em.
  tm.tmInternalLeading = std::max<LONG>(0, tm.tmHeight - static_cast<LONG>(f->em));
  const double gap = face->height - (face->ascender - face->descender);
  tm.tmExternalLeading = static_cast<LONG>(std::max(0.0, std::round(gap * s)));
  tm.tmAveCharWidth = static_cast<LONG>(std::lround((os2 ? os2->xAvgCharWidth : face->units_per_EM / 2) * s));
  tm.tmMaxCharWidth = static_cast<LONG>(std::lround(face->max_advance_width * s));
  tm.tmWeight = f->lf.lfWeight > 0 ? f->lf.lfWeight : FW_NORMAL;
  tm.tmOverhang = 0;
  tm.tmDigitizedAspectX = kDpi;
  tm.tmDigitizedAspectY = kDpi;
  tm.tmFirstChar = 32;
  tm.tmLastChar = 255;
  tm.tmDefaultChar = 31;
  tm.tmBreakChar = 32;
  tm.tmItalic = f->lf.lfItalic ? 255 : 0;
  tm.tmUnderlined = f->lf.lfUnderline;
  tm.tmStruckOut = f->lf.lfStrikeOut;
  // Despite its name, TMPF_FIXED_PITCH is set for fonts of variable pitch in the Windows
  // interface, so a fixed width face leaves it clear.
  tm.tmPitchAndFamily = static_cast<BYTE>((FT_IS_FIXED_WIDTH(face) ? 0 : TMPF_FIXED_PITCH) | TMPF_VECTOR |
                                          TMPF_TRUETYPE | (f->lf.lfPitchAndFamily & 0xF0));
  tm.tmCharSet = ANSI_CHARSET;
}

// Loads the outline of a character (code page 1252 below 256, Unicode above)
// unhinted at the font's size, with the bold and slant the face lacks.
bool LoadGlyph(Font* f, UINT code)
{
  const unsigned int uni = code < 256 ? ZorvCodePage1252ToUnicode(static_cast<unsigned char>(code)) : code;
  // A character the face lacks has index 0, which loads the face's missing-glyph shape instead of
  // failing.
  const FT_UInt index = FT_Get_Char_Index(f->face, uni);
  if (FT_Load_Glyph(f->face, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP))
    return false;
  FT_GlyphSlot slot = f->face->glyph;
  if (slot->format != FT_GLYPH_FORMAT_OUTLINE)
    return false;
  // The changes are made in the glyph slot after loading, so callers read the outline and the
  // advance afterwards and get the widened or slanted form.
  if (f->synthItalic)
    FT_GlyphSlot_Oblique(slot);
  if (f->synthBold)
    FT_GlyphSlot_Embolden(slot);
  return true;
}

// Reads the slot that LoadGlyph filled last, and rounds to whole pixels because the unhinted
// advance can carry a fraction.
long Advance(Font* f) { return Round26(f->face->glyph->advance.x); }

// The native outline records of the loaded glyph.
class OutlineWriter {
public:
  std::vector<std::uint8_t> bytes;

  static int MoveTo(const FT_Vector* to, void* self) { return static_cast<OutlineWriter*>(self)->Move(*to); }
  static int LineTo(const FT_Vector* to, void* self) { return static_cast<OutlineWriter*>(self)->Line(*to); }
  static int ConicTo(const FT_Vector* c, const FT_Vector* to, void* self)
  {
    return static_cast<OutlineWriter*>(self)->Conic(*c, *to);
  }
  static int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* self)
  {
    return static_cast<OutlineWriter*>(self)->Cubic(*c1, *c2, *to);
  }

  // Writes the byte size of the polygon into its header, which is known only when the contour is
  // complete. Move calls it for the previous contour, and the caller once more for the last;
  // without that call the last size would stay zero.
  void Finish()
  {
    if (m_header == kNone)
      return;
    const DWORD cb = static_cast<DWORD>(bytes.size() - m_header);
    std::memcpy(bytes.data() + m_header, &cb, sizeof cb);
    m_header = kNone;
    m_record = kNone;
  }

private:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  void PutPoint(std::int32_t x, std::int32_t y)
  {
    POINTFX p{MakeFixed(x), MakeFixed(y)};
    const auto* raw = reinterpret_cast<const std::uint8_t*>(&p);
    bytes.insert(bytes.end(), raw, raw + sizeof p);
  }
  int Move(const FT_Vector& to)
  {
    Finish();
    // Positions are kept as offsets, because growing the vector can move its storage.
    m_header = bytes.size();
    TTPOLYGONHEADER h{};
    h.dwType = TT_POLYGON_TYPE;
    h.pfxStart = POINTFX{MakeFixed(ToFixed(to.x)), MakeFixed(ToFixed(to.y))};
    const auto* raw = reinterpret_cast<const std::uint8_t*>(&h);
    bytes.insert(bytes.end(), raw, raw + sizeof h);
    m_cur = to;
    return 0;
  }
  // A record starts with its type and a point count of zero, which CountPoint raises as points are
  // added.
  void StartRecord(WORD type)
  {
    m_record = bytes.size();
    m_recordType = type;
    const WORD head[2] = {type, 0};
    const auto* raw = reinterpret_cast<const std::uint8_t*>(head);
    bytes.insert(bytes.end(), raw, raw + sizeof head);
  }
  void CountPoint()
  {
    WORD n = 0;
    // The count sits two bytes into the record. It is copied in and out because a byte buffer
    // gives no alignment for direct access.
    std::memcpy(&n, bytes.data() + m_record + 2, sizeof n);
    ++n;
    std::memcpy(bytes.data() + m_record + 2, &n, sizeof n);
  }
  int Line(const FT_Vector& to)
  {
    // A nonzero result makes FT_Outline_Decompose stop, so a segment without a starting point ends
    // in an error.
    if (m_header == kNone)
      return 1;
    // A line of no length adds no point.
    if (to.x == m_cur.x && to.y == m_cur.y)
      return 0;
    // Consecutive lines share one record; a new one begins after a curve or at the start of a
    // contour.
    if (m_record == kNone || m_recordType != TT_PRIM_LINE)
      StartRecord(TT_PRIM_LINE);
    PutPoint(ToFixed(to.x), ToFixed(to.y));
    CountPoint();
    m_cur = to;
    return 0;
  }
  // Each curve gets a record of its own with two points, the control point and the end. It also
  // resets the record type, so a following line opens a new record.
  void Quad(double cx, double cy, double x, double y)
  {
    StartRecord(TT_PRIM_QSPLINE);
    PutPoint(ToFixed(cx), ToFixed(cy));
    CountPoint();
    PutPoint(ToFixed(x), ToFixed(y));
    CountPoint();
  }
  int Conic(const FT_Vector& c, const FT_Vector& to)
  {
    if (m_header == kNone)
      return 1;
    Quad(static_cast<double>(c.x), static_cast<double>(c.y), static_cast<double>(to.x), static_cast<double>(to.y));
    m_cur = to;
    return 0;
  }
  // A cubic piece as four quadratic ones: the cubic is cut at a quarter, a
  // half and three quarters, and each part is replaced by the quadratic
  // through its ends whose control point best matches its two.
  int Cubic(const FT_Vector& c1, const FT_Vector& c2, const FT_Vector& to)
  {
    if (m_header == kNone)
      return 1;
    const double p[4][2] = {{static_cast<double>(m_cur.x), static_cast<double>(m_cur.y)},
                            {static_cast<double>(c1.x), static_cast<double>(c1.y)},
                            {static_cast<double>(c2.x), static_cast<double>(c2.y)},
                            {static_cast<double>(to.x), static_cast<double>(to.y)}};
    // The position on the cubic at t for one axis, x for k = 0 and y for k = 1; d gives the
    // derivative there.
    auto at = [&](double t, int k) {
      const double u = 1 - t;
      return u * u * u * p[0][k] + 3 * u * u * t * p[1][k] + 3 * u * t * t * p[2][k] + t * t * t * p[3][k];
    };
    auto d = [&](double t, int k) {
      const double u = 1 - t;
      return 3 * (u * u * (p[1][k] - p[0][k]) + 2 * u * t * (p[2][k] - p[1][k]) + t * t * (p[3][k] - p[2][k]));
    };
    constexpr int kParts = 4;
    for (int i = 0; i < kParts; ++i) {
      const double t0 = static_cast<double>(i) / kParts, t1 = static_cast<double>(i + 1) / kParts;
      // A third of the part's length in t. Moving that far along the tangent from each end gives
      // the control points of the part as a cubic of its own.
      const double h = (t1 - t0) / 3;
      double q[2], e[2];
      for (int k = 0; k < 2; ++k) {
        const double a = at(t0, k), b = at(t1, k);
        const double c1k = a + h * d(t0, k), c2k = b - h * d(t1, k);
        // The mean of the two control points a quadratic would need to fit either end. On an axis
        // with points 0, 0, 64, 64 the first part has a = 0, b = 10, c1k = 0 and c2k = 10 - 72 /
        // 12 = 4, so q = (12 - 10) / 4 = 0.5.
        q[k] = (3 * (c1k + c2k) - a - b) / 4;
        e[k] = b;
      }
      // The last part ends on the given end point itself, the same value m_cur takes for the next
      // segment.
      if (i == kParts - 1) {
        e[0] = p[3][0];
        e[1] = p[3][1];
      }
      Quad(q[0], q[1], e[0], e[1]);
    }
    m_cur = to;
    return 0;
  }

  std::size_t m_header = kNone;
  std::size_t m_record = kNone;
  WORD m_recordType = 0;
  FT_Vector m_cur{0, 0};
};

void ReleaseSelection(GdiObject* object)
{
  if (object && !object->stock && object->selections > 0)
    --object->selections;
}

std::uint32_t Blend(std::uint32_t under, COLORREF colour, unsigned coverage)
{
  // COLORREF keeps red in its lowest byte while the pixels keep blue there, so the channels are
  // taken apart and put back in the other order.
  const unsigned r = GetRValue(colour), g = GetGValue(colour), b = GetBValue(colour);
  const unsigned ur = (under >> 16) & 0xFF, ug = (under >> 8) & 0xFF, ub = under & 0xFF;
  // Adding 127 rounds to the nearest value: from 200 to 100 at coverage 64 is (38200 + 6400 + 127)
  // / 255 = 175. Coverage 0 keeps the old value and 255 gives exactly the new one.
  auto mix = [coverage](unsigned from, unsigned to) { return (from * (255 - coverage) + to * coverage + 127) / 255; };
  return mix(ur, r) << 16 | mix(ug, g) << 8 | mix(ub, b);
}

std::uint32_t* PixelAt(Bitmap* b, long x, long y)
{
  // Clips to the bitmap, so callers may pass positions outside it and skip the null result.
  if (x < 0 || y < 0 || x >= b->width || y >= b->height)
    return nullptr;
  // In a bottom-up bitmap of height 10, y = 0 is the top line of the picture and lies in row 9.
  const long row = b->topDown ? y : b->height - 1 - y;
  return &b->pixels[static_cast<std::size_t>(row * b->width + x)];
}

} // namespace

int MulDiv(int a, int b, int c)
{
  if (c == 0)
    return -1;
  // The product is formed in 64 bits, so only the quotient can leave the int range. That case
  // gives -1, as does a zero divisor.
  const long long p = static_cast<long long>(a) * b;
  long long q = p / c;
  const long long r = p % c;
  // Halves round away from zero: 7 * 3 / 2 has quotient 10 and remainder 1 and gives 11, and -7 *
  // 3 / 2 gives -11.
  if (2 * std::llabs(r) >= std::llabs(static_cast<long long>(c)))
    q += ((p < 0) != (c < 0)) ? -1 : 1;
  if (q > INT32_MAX || q < INT32_MIN)
    return -1;
  return static_cast<int>(q);
}

HDC CreateCompatibleDC(HDC)
{
  std::lock_guard<std::mutex> guard(Lock());
  auto* dc = new Dc;
  dc->font = StockFont();
  dc->bitmap = StockBitmap();
  Live().insert(dc);
  return reinterpret_cast<HDC>(dc);
}

BOOL DeleteDC(HDC handle)
{
  std::lock_guard<std::mutex> guard(Lock());
  Dc* dc = Find<Dc>(handle, Kind::Dc);
  if (!dc)
    return FALSE;
  // The selections are given back first; otherwise the font and bitmap would count as in use and
  // could not be deleted.
  ReleaseSelection(dc->font);
  ReleaseSelection(dc->bitmap);
  Live().erase(dc);
  delete dc;
  return TRUE;
}

HGDIOBJ SelectObject(HDC handle, HGDIOBJ object)
{
  std::lock_guard<std::mutex> guard(Lock());
  Dc* dc = Find<Dc>(handle, Kind::Dc);
  if (!dc)
    return nullptr;
  if (Font* f = Find<Font>(object, Kind::Font)) {
    Font* old = dc->font;
    // The old object is released before the new one is counted, so selecting the same object again
    // leaves its count unchanged.
    ReleaseSelection(old);
    dc->font = f;
    if (!f->stock)
      ++f->selections;
    return old;
  }
  if (Bitmap* b = Find<Bitmap>(object, Kind::Bitmap)) {
    Bitmap* old = dc->bitmap;
    ReleaseSelection(old);
    dc->bitmap = b;
    if (!b->stock)
      ++b->selections;
    return old;
  }
  return nullptr;
}

BOOL DeleteObject(HGDIOBJ object)
{
  std::lock_guard<std::mutex> guard(Lock());
  auto* o = static_cast<GdiObject*>(object);
  // Membership in the live set is tested before the object's fields are read, and the order of
  // these conditions matters for that. Device contexts go through DeleteDC, which also gives back
  // their selections.
  if (!o || o == StockFont() || o == StockBitmap() || !Live().count(o) || o->kind == Kind::Dc || o->selections > 0)
    return FALSE;
  Live().erase(o);
  delete o;
  return TRUE;
}

int GetDeviceCaps(HDC, int index)
{
  return index == LOGPIXELSX || index == LOGPIXELSY ? kDpi : 0;
}

int GetObjectA(HGDIOBJ object, int size, void* out)
{
  std::lock_guard<std::mutex> guard(Lock());
  Font* f = Find<Font>(object, Kind::Font);
  if (!f || !out || size <= 0)
    return 0;
  // A smaller buffer receives only the leading bytes of the structure, and the result tells how
  // many.
  const int n = std::min<int>(size, static_cast<int>(sizeof(LOGFONTA)));
  std::memcpy(out, &f->lf, static_cast<std::size_t>(n));
  return n;
}

HFONT CreateFontIndirectA(const LOGFONTA* logFont)
{
  if (!logFont)
    return nullptr;
  std::lock_guard<std::mutex> guard(Lock());
  std::string file, family;
  int index = 0;
  bool bold = false, italic = false;
  if (!MatchFace(*logFont, &file, &index, &bold, &italic, &family))
    return nullptr;
  FT_Face face = nullptr;
  if (!Opens(file, index, &face))
    return nullptr;
  if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0) {
    // No Font owns the face yet, so it is released here by hand; later failures delete the Font,
    // whose destructor does it.
    FT_Done_Face(face);
    return nullptr;
  }
  auto* f = new Font;
  f->lf = *logFont;
  f->face = face;
  f->synthBold = bold;
  f->synthItalic = italic;
  f->family = family.empty() && face->family_name ? face->family_name : family;
  FT_Select_Charmap(face, FT_ENCODING_UNICODE);
  long em;
  // A negative height is the em size itself, a positive one the height of the whole cell, and zero
  // takes a default of 16.
  if (logFont->lfHeight < 0) {
    em = -static_cast<long>(logFont->lfHeight);
  } else if (logFont->lfHeight > 0) {
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    const double cell = os2 && os2->usWinAscent + os2->usWinDescent > 0 ? os2->usWinAscent + os2->usWinDescent
                                                                        : face->ascender - face->descender;
    // Scales the cell height down to the em: a height of 20 with 2048 units per em and a cell of
    // 2355 units gives 40960 / 2355 = 17.39, so 17. The lower bound of 1 keeps the division valid
    // for a face with no usable cell height.
    em = std::lround(logFont->lfHeight * static_cast<double>(face->units_per_EM) / std::max(1.0, cell));
  } else {
    em = 16;
  }
  f->em = std::clamp(em, 1L, kMaxEmPixels);
  if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(f->em))) {
    delete f;
    return nullptr;
  }
  // Needs the face and the final em size, so it follows the clamp and the size call. The font
  // becomes a valid handle only after it is complete.
  FillMetrics(f);
  Live().insert(f);
  return reinterpret_cast<HFONT>(static_cast<GdiObject*>(f));
}

BOOL GetTextMetricsA(HDC dc, TEXTMETRICA* metrics)
{
  std::lock_guard<std::mutex> guard(Lock());
  Font* f = SelectedFont(dc);
  if (!f || !metrics)
    return FALSE;
  *metrics = f->tm;
  return TRUE;
}

int GetTextFaceA(HDC dc, int size, char* name)
{
  std::lock_guard<std::mutex> guard(Lock());
  Font* f = SelectedFont(dc);
  if (!f)
    return 0;
  if (name && size > 0) {
    // One byte is kept for the terminator: a buffer of 5 receives "Aria" from "Arial".
    const std::size_t n = std::min(f->family.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(name, f->family.data(), n);
    name[n] = 0;
  }
  return static_cast<int>(f->family.size());
}

DWORD GetGlyphOutlineA(HDC dc, UINT code, UINT format, GLYPHMETRICS* metrics, DWORD size, LPVOID buffer,
                       const MAT2* matrix)
{
  std::lock_guard<std::mutex> guard(Lock());
  Font* f = SelectedFont(dc);
  if (!f || !matrix || (format != GGO_NATIVE && format != GGO_METRICS) || !LoadGlyph(f, code))
    return GDI_ERROR;
  FT_Outline* outline = &f->face->glyph->outline;
  // FreeType's xy is the share of y in the new x, which is eM21 in the Windows matrix, so the
  // middle two entries change places. 0x10000 is 1.0, and the identity matrix skips the transform.
  FT_Matrix m{FixedValue(matrix->eM11), FixedValue(matrix->eM21), FixedValue(matrix->eM12), FixedValue(matrix->eM22)};
  if (m.xx != 0x10000 || m.xy != 0 || m.yx != 0 || m.yy != 0x10000)
    FT_Outline_Transform(outline, &m);
  if (metrics) {
    GLYPHMETRICS gm{};
    if (outline->n_points > 0) {
      FT_BBox box;
      FT_Outline_Get_CBox(outline, &box);
      // Widens the outline's box to whole pixels: from -10 to 130 in 64ths it runs from -1 to 3,
      // which is 4 pixels wide. The box is taken around the control points, so a curve may not
      // fill it.
      gm.gmBlackBoxX = static_cast<UINT>(std::max(1L, Ceil26(box.xMax) - Floor26(box.xMin)));
      gm.gmBlackBoxY = static_cast<UINT>(std::max(1L, Ceil26(box.yMax) - Floor26(box.yMin)));
      gm.gmptGlyphOrigin = POINT{static_cast<LONG>(Floor26(box.xMin)), static_cast<LONG>(Ceil26(box.yMax))};
    } else {
      // A glyph without an outline, such as a space, reports a box of one by one pixel and keeps
      // its advance.
      gm.gmBlackBoxX = gm.gmBlackBoxY = 1;
    }
    gm.gmCellIncX = static_cast<SHORT>(Advance(f));
    *metrics = gm;
  }
  if (format == GGO_METRICS)
    return 0;
  // An empty glyph has no outline data, which is a size of 0 and not an error.
  if (outline->n_contours <= 0 || outline->n_points <= 0)
    return 0;
  OutlineWriter writer;
  const FT_Outline_Funcs funcs{&OutlineWriter::MoveTo, &OutlineWriter::LineTo, &OutlineWriter::ConicTo,
                               &OutlineWriter::CubicTo, 0, 0};
  if (FT_Outline_Decompose(outline, &funcs, &writer))
    return GDI_ERROR;
  writer.Finish();
  const DWORD needed = static_cast<DWORD>(writer.bytes.size());
  // Callers first ask for the size without a buffer and then call again with one. The outline is
  // built both times, and a buffer that is too small gets nothing copied.
  if (!buffer || size == 0)
    return needed;
  if (size < needed)
    return GDI_ERROR;
  std::memcpy(buffer, writer.bytes.data(), needed);
  return needed;
}

BOOL GetCharABCWidthsA(HDC dc, UINT first, UINT last, ABC* widths)
{
  std::lock_guard<std::mutex> guard(Lock());
  Font* f = SelectedFont(dc);
  if (!f || !widths || last < first || last > 255)
    return FALSE;
  for (UINT c = first; c <= last; ++c) {
    ABC& abc = widths[c - first];
    if (!LoadGlyph(f, c)) {
      // A character that cannot be loaded gets zero widths and does not stop the rest of the
      // range.
      abc = ABC{0, 0, 0};
      continue;
    }
    const long advance = Advance(f);
    const FT_Outline& outline = f->face->glyph->outline;
    if (outline.n_points <= 0) {
      abc = ABC{0, static_cast<UINT>(std::max(0L, advance)), 0};
      continue;
    }
    FT_BBox box;
    FT_Outline_Get_CBox(&f->face->glyph->outline, &box);
    // The three widths always add up to the advance: an outline from 70 to 600 in 64ths has a = 1
    // and b = 10 - 1 = 9, and an advance of 11 leaves 1 for the last. The outer two are negative
    // when the glyph reaches past its cell.
    const long a = Floor26(box.xMin);
    const long b = std::max(1L, Ceil26(box.xMax) - a);
    abc = ABC{static_cast<int>(a), static_cast<UINT>(b), static_cast<int>(advance - a - b)};
  }
  return TRUE;
}

BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int count, SIZE* size)
{
  std::lock_guard<std::mutex> guard(Lock());
  Font* f = SelectedFont(dc);
  if (!f || !size || count < 0 || (count > 0 && !text))
    return FALSE;
  long width = 0;
  // Adds the same rounded advances by which ExtTextOutA moves its pen, and like it passes over
  // characters that fail to load, so measured and drawn widths agree when no spacing array is
  // given.
  for (int i = 0; i < count; ++i)
    if (LoadGlyph(f, static_cast<unsigned char>(text[i])))
      width += Advance(f);
  size->cx = static_cast<LONG>(width);
  size->cy = f->tm.tmHeight;
  return TRUE;
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD)
{
  if (bits)
    *bits = nullptr;
  if (!info || usage != DIB_RGB_COLORS || section)
    return nullptr;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  // A negative height marks a bitmap stored from the top row down; its size is the number of rows.
  const long w = h.biWidth, rows = h.biHeight < 0 ? -static_cast<long>(h.biHeight) : h.biHeight;
  // The sides are checked before the pixel count and the count is formed in 64 bits, so the
  // product cannot overflow.
  if (h.biBitCount != 32 || h.biCompression != BI_RGB || w <= 0 || rows <= 0 || w > kMaxDibSide ||
      rows > kMaxDibSide || static_cast<long long>(w) * rows > kMaxDibPixels)
    return nullptr;
  std::lock_guard<std::mutex> guard(Lock());
  auto* b = new Bitmap;
  b->width = w;
  b->height = rows;
  b->topDown = h.biHeight < 0;
  b->pixels.assign(static_cast<std::size_t>(w * rows), 0);
  Live().insert(b);
  // The caller writes straight into the bitmap's own storage, so this pointer ends with
  // DeleteObject.
  if (bits)
    *bits = b->pixels.data();
  return reinterpret_cast<HBITMAP>(static_cast<GdiObject*>(b));
}

int SetMapMode(HDC handle, int mode)
{
  std::lock_guard<std::mutex> guard(Lock());
  Dc* dc = Find<Dc>(handle, Kind::Dc);
  if (!dc)
    return 0;
  const int old = dc->mapMode;
  dc->mapMode = mode;
  return old;
}

COLORREF SetTextColor(HDC handle, COLORREF color)
{
  std::lock_guard<std::mutex> guard(Lock());
  Dc* dc = Find<Dc>(handle, Kind::Dc);
  if (!dc)
    return 0xFFFFFFFFu;
  const COLORREF old = dc->textColor;
  dc->textColor = color;
  return old;
}

COLORREF SetBkColor(HDC handle, COLORREF color)
{
  std::lock_guard<std::mutex> guard(Lock());
  Dc* dc = Find<Dc>(handle, Kind::Dc);
  if (!dc)
    return 0xFFFFFFFFu;
  const COLORREF old = dc->bkColor;
  dc->bkColor = color;
  return old;
}

UINT SetTextAlign(HDC handle, UINT align)
{
  std::lock_guard<std::mutex> guard(Lock());
  Dc* dc = Find<Dc>(handle, Kind::Dc);
  if (!dc)
    return GDI_ERROR;
  const UINT old = dc->align;
  dc->align = align;
  return old;
}

BOOL ExtTextOutA(HDC handle, int x, int y, UINT options, const RECT*, LPCSTR text, UINT count, const int* dx)
{
  std::lock_guard<std::mutex> guard(Lock());
  Dc* dc = Find<Dc>(handle, Kind::Dc);
  Font* f = dc && dc->font && dc->font->face ? dc->font : nullptr;
  if (!f || (count > 0 && !text))
    return FALSE;
  Bitmap* target = dc->bitmap;
  // The given y is the top of the text cell; glyph bitmaps are placed from the baseline, one
  // ascent lower.
  const long baseline = y + f->tm.tmAscent;
  long pen = x;
  for (UINT i = 0; i < count; ++i) {
    if (!LoadGlyph(f, static_cast<unsigned char>(text[i])))
      continue;
    // Read before rendering, while the slot still holds the glyph as LoadGlyph left it.
    const long advance = Advance(f);
    if (options & ETO_OPAQUE)
      for (long row = y; row < y + f->tm.tmHeight; ++row)
        for (long col = pen; col < pen + advance; ++col)
          if (std::uint32_t* p = PixelAt(target, col, row))
            *p = Blend(0, dc->bkColor, 255);
    FT_GlyphSlot slot = f->face->glyph;
    if (slot->outline.n_points > 0 && !FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL)) {
      const FT_Bitmap& bm = slot->bitmap;
      // The left offset counts to the right from the pen, while the top offset counts upward from
      // the baseline and is therefore subtracted.
      const long left = pen + slot->bitmap_left, top = baseline - slot->bitmap_top;
      for (unsigned r = 0; r < bm.rows; ++r)
        for (unsigned c = 0; c < bm.width; ++c) {
          // One byte of coverage per pixel. Rows are stepped by the pitch, which can be larger
          // than the width.
          const unsigned coverage = bm.buffer[static_cast<long>(r) * bm.pitch + c];
          if (!coverage)
            continue;
          if (std::uint32_t* p = PixelAt(target, left + static_cast<long>(c), top + static_cast<long>(r)))
            *p = Blend(*p, dc->textColor, coverage);
        }
    }
    // A spacing array replaces the font's own advance, one entry for each character.
    pen += dx ? dx[i] : advance;
  }
  return TRUE;
}

unsigned int ZorvCodePage1252ToUnicode(unsigned char code)
{
  // For example 0x80 gives 0x20AC, while 0x81 has a zero entry and stays 0x81. Codes outside this
  // range equal their Unicode values.
  if (code >= 0x80 && code < 0xA0 && kHigh1252[code - 0x80])
    return kHigh1252[code - 0x80];
  return code;
}

std::string ZorvUtf8ToCodePage1252(const char* text)
{
  std::string out;
  if (!text)
    return out;
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  while (*s) {
    const unsigned char lead = *s;
    if (lead < 0x80) {
      out.push_back(static_cast<char>(lead));
      ++s;
      continue;
    }
    // The number of bytes that follow the lead byte. 0xC0 and 0xC1 could only begin overlong forms
    // and get 0, as do stray continuation bytes.
    int extra = lead >= 0xF0 && lead <= 0xF4 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC2 && lead < 0xE0 ? 1 : 0;
    if (lead > 0xF4)
      extra = 0;
    unsigned int cp = extra == 1 ? lead & 0x1Fu : extra == 2 ? lead & 0x0Fu : lead & 0x07u;
    bool valid = extra > 0;
    for (int k = 1; valid && k <= extra; ++k) {
      // The terminating zero fails this test too, so a sequence cut off at the end of the text is
      // never read past it.
      if ((s[k] & 0xC0) != 0x80)
        valid = false;
      else
        cp = cp << 6 | (s[k] & 0x3Fu);
    }
    // Rejects values written in more bytes than they need, surrogates, and anything above the
    // Unicode range.
    if (valid && ((extra == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
                  (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF))))
      valid = false;
    if (!valid) {
      // Not UTF-8: a byte of an older file already in the code page.
      out.push_back(static_cast<char>(lead));
      // Only the lead byte is consumed, so decoding resumes at the very next byte: 0xE9 followed
      // by "a" yields both unchanged.
      ++s;
      continue;
    }
    s += extra + 1;
    // Stands for characters the code page does not have.
    char byte = '?';
    // This range is the same in both: 0xC3 0xA9 decodes to 3 << 6 | 0x29 = 0xE9 and is stored as
    // that byte.
    if (cp >= 0xA0 && cp <= 0xFF) {
      byte = static_cast<char>(cp);
    } else {
      // Searches the table backwards: 0x20AC is found at k = 0 and becomes 0x80. The zero entries
      // accept their own control code, so 0x81 survives a conversion there and back.
      for (int k = 0; k < 32; ++k)
        if (kHigh1252[k] == cp || (!kHigh1252[k] && cp == 0x80u + static_cast<unsigned>(k))) {
          byte = static_cast<char>(0x80 + k);
          break;
        }
    }
    out.push_back(byte);
  }
  return out;
}
