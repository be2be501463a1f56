// The clipboard: text and a private format, opening rules, global memory.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>

#include <cstring>

#include "platform/ui/clipboard.h"
#include "platform/ui/uiapp.h"

namespace {
// Drives the clipboard calls and the global memory blocks that carry their data. Block copies
// bytes into a new block and leaves it unlocked, ready for SetClipboardData. The first test opens,
// empties, fills and closes the clipboard, then reads both formats back in a second session. The
// second test works on blocks alone.
HGLOBAL Block(const void* data, size_t size) {
  HGLOBAL h = GlobalAlloc(GHND, size);
  std::memcpy(GlobalLock(h), data, size);
  GlobalUnlock(h);
  return h;
}
}  // namespace

TEST(Clipboard, TextAndAPrivateFormatTravelSeparately) {
  AfxEnsureUiApplication();
  const UINT marker = RegisterClipboardFormat("Zorv Node");
  EXPECT_GE(marker, 0xC000u);
  EXPECT_EQ(RegisterClipboardFormat("Zorv Node"), marker);
  EXPECT_NE(RegisterClipboardFormat("Other"), marker);
  EXPECT_EQ(SetClipboardData(CF_TEXT, nullptr), nullptr);  // not open
  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_FALSE(OpenClipboard(nullptr));  // one opener at a time
  ASSERT_TRUE(EmptyClipboard());
  const char text[] = "C42";
  const unsigned char raw[] = {0, 1, 2, 255};
  // The size is 4, so the block carries the closing zero that the string comparison on reading
  // back relies on. An accepted block now belongs to the clipboard and is not freed here, unlike
  // the refused one.
  EXPECT_NE(SetClipboardData(CF_TEXT, Block(text, sizeof text)), nullptr);
  EXPECT_NE(SetClipboardData(marker, Block(raw, sizeof raw)), nullptr);
  HGLOBAL refused = Block(raw, sizeof raw);
  EXPECT_EQ(SetClipboardData(0xBEEF, refused), nullptr);  // an unknown format: the block stays ours
  EXPECT_EQ(GlobalFree(refused), nullptr);
  ASSERT_TRUE(CloseClipboard());
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("C42"));
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
  EXPECT_TRUE(IsClipboardFormatAvailable(marker));
  ASSERT_TRUE(OpenClipboard(nullptr));
  HANDLE h = GetClipboardData(marker);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(GlobalSize(h), sizeof raw);
  EXPECT_EQ(std::memcmp(GlobalLock(h), raw, sizeof raw), 0);
  GlobalUnlock(h);
  EXPECT_STREQ(static_cast<const char*>(GlobalLock(GetClipboardData(CF_TEXT))), "C42");
  // Emptying drops every format.
  ASSERT_TRUE(EmptyClipboard());
  EXPECT_FALSE(IsClipboardFormatAvailable(marker));
  EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr);
  CloseClipboard();
}

TEST(Clipboard, GlobalMemoryIsZeroFilledAndChecked) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 16);
  ASSERT_NE(h, nullptr);
  const char* p = static_cast<const char*>(GlobalLock(h));
  for (int i = 0; i < 16; ++i) EXPECT_EQ(p[i], 0);
  // FALSE is the normal result when the last lock goes, so it does not signal a failure.
  EXPECT_FALSE(GlobalUnlock(h));  // no lock left
  EXPECT_FALSE(GlobalUnlock(h));  // not locked
  EXPECT_EQ(GlobalFree(h), nullptr);
  int notABlock = 0;
  EXPECT_EQ(GlobalLock(&notABlock), nullptr);
  // A failed free hands the handle back; success gives null.
  EXPECT_EQ(GlobalFree(&notABlock), &notABlock);
  EXPECT_EQ(GlobalAlloc(GHND, ~SIZE_T(0)), nullptr);
}
