// The GDI font stand-in: code page 1252, native outline records, widths,
// family matching and text drawn into a DIB section.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/gdi/gdi_fonts.h"

namespace {

MAT2 Identity()
{
  MAT2 m{};
  m.eM11.value = 1;
  m.eM22.value = 1;
  return m;
}

// A memory DC with a font of the family, selected; freed at the end.
struct sFontDc {
  explicit sFontDc(BYTE pitchAndFamily, LONG weight = FW_NORMAL, const char* face = "")
  {
    dc = CreateCompatibleDC(nullptr);
    LOGFONTA lf{};
    lf.lfHeight = -96;
    lf.lfWeight = weight;
    lf.lfPitchAndFamily = pitchAndFamily;
    std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    font = CreateFontIndirectA(&lf);
    if (font)
      previous = SelectObject(dc, font);
  }
  ~sFontDc()
  {
    if (previous)
      SelectObject(dc, previous);
    DeleteObject(font);
    DeleteDC(dc);
  }
  HDC dc = nullptr;
  HFONT font = nullptr;
  HGDIOBJ previous = nullptr;
};

} // namespace

TEST(GdiCodePage, Utf8BecomesCodePage1252)
{
  const struct {
    const char* in;
    std::string out;
  } cases[] = {
      {"Abc", "Abc"},
      {"\xC3\xA9t\xC3\xA9", "\xE9t\xE9"},   // é
      {"\xE2\x82\xAC", "\x80"},             // the euro sign
      {"\xE6\x97\xA5!", "?!"},              // not in the code page
      {"caf\xE9", "caf\xE9"},               // already the code page: kept
      {"\xC0\xAF", "\xC0\xAF"},             // an overlong form is no character
      {"\xED\xA0\x80", "\xED\xA0\x80"},     // nor is a surrogate
      {"", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ZorvUtf8ToCodePage1252(c.in), c.out) << c.in;
  EXPECT_EQ(ZorvCodePage1252ToUnicode(0x80), 0x20ACu);
  EXPECT_EQ(ZorvCodePage1252ToUnicode(0xE9), 0xE9u);
  EXPECT_EQ(ZorvCodePage1252ToUnicode(0x81), 0x81u);
}

TEST(GdiFonts, MulDivRoundsHalfAwayFromZero)
{
  EXPECT_EQ(MulDiv(72, 96, 72), 96);
  EXPECT_EQ(MulDiv(10, 96, 72), 13);
  EXPECT_EQ(MulDiv(3, 1, 2), 2);
  EXPECT_EQ(MulDiv(-3, 1, 2), -2);
  EXPECT_EQ(MulDiv(1, 1, 0), -1);
}

// The outline of "O" is two polygons whose records fill exactly the size
// the first call gives; a smaller buffer and a character without outline
// give the GDI answers.
TEST(GdiFonts, NativeOutlinesAreWholeRecords)
{
  sFontDc f(FF_SWISS | VARIABLE_PITCH);
  ASSERT_NE(f.font, nullptr);
  const MAT2 m = Identity();
  GLYPHMETRICS gm{};
  const DWORD size = GetGlyphOutlineA(f.dc, 'O', GGO_NATIVE, &gm, 0, nullptr, &m);
  ASSERT_NE(size, GDI_ERROR);
  ASSERT_GT(size, 0u);
  EXPECT_GT(gm.gmBlackBoxY, 50u);
  std::vector<unsigned char> buffer(size);
  EXPECT_EQ(GetGlyphOutlineA(f.dc, 'O', GGO_NATIVE, &gm, size - 1, buffer.data(), &m), GDI_ERROR);
  ASSERT_EQ(GetGlyphOutlineA(f.dc, 'O', GGO_NATIVE, &gm, size, buffer.data(), &m), size);
  int polygons = 0;
  DWORD at = 0;
  while (at < size) {
    TTPOLYGONHEADER h;
    std::memcpy(&h, buffer.data() + at, sizeof h);
    ASSERT_EQ(h.dwType, static_cast<DWORD>(TT_POLYGON_TYPE));
    ASSERT_LE(at + h.cb, size);
    DWORD in = sizeof h;
    while (in < h.cb) {
      WORD head[2];
      std::memcpy(head, buffer.data() + at + in, sizeof head);
      EXPECT_TRUE(head[0] == TT_PRIM_LINE || head[0] == TT_PRIM_QSPLINE);
      EXPECT_GT(head[1], 0);
      in += 4 + 8u * head[1];
    }
    EXPECT_EQ(in, h.cb);
    at += h.cb;
    ++polygons;
  }
  EXPECT_EQ(polygons, 2);
  EXPECT_EQ(GetGlyphOutlineA(f.dc, ' ', GGO_NATIVE, &gm, 0, nullptr, &m), 0u);
  EXPECT_EQ(GetGlyphOutlineA(f.dc, 'O', GGO_NATIVE, &gm, 0, nullptr, nullptr), GDI_ERROR);
}

// The typewriter family is fixed-pitch and the sans one is not; a bold
// font reports its weight; extents are the sum of the ABC widths.
TEST(GdiFonts, FamiliesWidthsAndExtents)
{
  sFontDc mono(FF_MODERN | FIXED_PITCH), sans(FF_SWISS | VARIABLE_PITCH, FW_BOLD);
  ASSERT_NE(mono.font, nullptr);
  ASSERT_NE(sans.font, nullptr);
  auto width = [](HDC dc, char c) {
    ABC abc{};
    EXPECT_TRUE(GetCharABCWidthsA(dc, static_cast<unsigned char>(c), static_cast<unsigned char>(c), &abc));
    return abc.abcA + static_cast<int>(abc.abcB) + abc.abcC;
  };
  EXPECT_EQ(width(mono.dc, 'i'), width(mono.dc, 'W'));
  EXPECT_LT(width(sans.dc, 'i'), width(sans.dc, 'W'));
  SIZE extent{};
  ASSERT_TRUE(GetTextExtentPoint32A(sans.dc, "iW", 2, &extent));
  EXPECT_EQ(extent.cx, width(sans.dc, 'i') + width(sans.dc, 'W'));
  TEXTMETRICA tm{};
  ASSERT_TRUE(GetTextMetricsA(sans.dc, &tm));
  EXPECT_EQ(tm.tmWeight, FW_BOLD);
  EXPECT_EQ(extent.cy, tm.tmHeight);
  EXPECT_GE(tm.tmHeight, 96);
  EXPECT_EQ(tm.tmAscent + tm.tmDescent, tm.tmHeight);
  char mf[64] = {}, sf[64] = {};
  EXPECT_GT(GetTextFaceA(mono.dc, sizeof mf, mf), 0);
  EXPECT_GT(GetTextFaceA(sans.dc, sizeof sf, sf), 0);
  EXPECT_STRNE(mf, sf);
  // A selected font is not deleted.
  EXPECT_FALSE(DeleteObject(sans.font));
}

// White text on black lands in the DIB's red channel inside its cell only.
TEST(GdiFonts, TextIsDrawnIntoTheDibSection)
{
  sFontDc f(FF_SWISS | VARIABLE_PITCH);
  ASSERT_NE(f.font, nullptr);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = 256;
  info.bmiHeader.biHeight = -128;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(f.dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(dib, nullptr);
  HGDIOBJ old = SelectObject(f.dc, dib);
  SetTextColor(f.dc, 0xFFFFFF);
  SetBkColor(f.dc, 0);
  ABC abc{};
  GetCharABCWidthsA(f.dc, 'H', 'H', &abc);
  ASSERT_TRUE(ExtTextOutA(f.dc, 100, 10, ETO_OPAQUE, nullptr, "H", 1, nullptr));
  const auto* px = static_cast<const std::uint32_t*>(bits);
  int inside = 0, outside = 0;
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 256; ++x) {
      const unsigned red = (px[y * 256 + x] >> 16) & 0xFF;
      if (!red)
        continue;
      if (x >= 100 + abc.abcA - 1 && x <= 100 + abc.abcA + static_cast<int>(abc.abcB) && y >= 10)
        ++inside;
      else
        ++outside;
    }
  EXPECT_GT(inside, 500);
  EXPECT_EQ(outside, 0);
  SelectObject(f.dc, old);
  EXPECT_TRUE(DeleteObject(dib));
  // Only 32-bit sections are made.
  info.bmiHeader.biBitCount = 24;
  EXPECT_EQ(CreateDIBSection(f.dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
}

// The engine builds text on its render and network threads: fonts made,
// measured and drawn on two threads at once keep to themselves.
TEST(GdiFonts, TwoThreadsAtOnce)
{
  auto work = [](BYTE family, DWORD* total) {
    for (int round = 0; round < 5; ++round) {
      sFontDc f(family);
      ASSERT_NE(f.font, nullptr);
      const MAT2 m = Identity();
      GLYPHMETRICS gm{};
      for (UINT c = 'A'; c <= 'Z'; ++c) {
        const DWORD size = GetGlyphOutlineA(f.dc, c, GGO_NATIVE, &gm, 0, nullptr, &m);
        ASSERT_NE(size, GDI_ERROR);
        *total += size;
      }
    }
  };
  DWORD a = 0, b = 0;
  std::thread first(work, static_cast<BYTE>(FF_SWISS | VARIABLE_PITCH), &a);
  std::thread second(work, static_cast<BYTE>(FF_MODERN | FIXED_PITCH), &b);
  first.join();
  second.join();
  EXPECT_GT(a, 0u);
  EXPECT_GT(b, 0u);
}
