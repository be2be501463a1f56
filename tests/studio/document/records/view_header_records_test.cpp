// Saved views, layouts, the view-dependent background, publishing options
// and the world-file header.
#include <gtest/gtest.h>

#include <cstring>

#include "record_test_support.h"
#include "studio/export/publish_options.h"

namespace {

// Copies the four bytes out because an int inside a byte buffer need not be aligned for a direct
// read. The offset is not checked, so the buffer must hold at least offset + 4 bytes.
int32_t IntAt(const Bytes& b, size_t offset) {
  int32_t v;
  std::memcpy(&v, &b[offset], 4);
  return v;
}

}  // namespace

// Sends one view through three layouts. Each value set here differs from what a reader shows when
// the layout does not carry it, so a lost field cannot pass for a stored one.
TEST(ViewRecords, OldVersionsKeepDefaultsAndConvertTheDistance) {
  CViewData v;
  v.m_dViewScale = 2.0;
  v.m_ViewVector[1] = 5;
  v.m_CameraMatrix[9] = 3;
  v.m_dViewDistance = 0.12;
  v.Setting(3) = 0;
  v.Setting(2) = 1;
  v.m_bPerspective = 1;

  CViewData v16;
  RoundTripInPlace(v, v16, 16);
  EXPECT_EQ(v16.m_dViewScale, 2.0);
  EXPECT_EQ(v16.m_ViewVector[1], 5);
  EXPECT_EQ(v16.m_CameraMatrix[9], 3);
  // Had this layout carried the distance, 0.12 would come back. 0.8 here and 1 for Setting(3)
  // differ from the 0.12 and 0 that were set, while scale, vector and matrix survive.
  EXPECT_EQ(v16.m_dViewDistance, 0.8);
  EXPECT_EQ(v16.Setting(3), 1);

  // Layouts before version 77 store the distance in a unit 6.666666666666667
  // times larger: a save in such a layout writes it so and reads it back.
  CViewData v76;
  RoundTripInPlace(v, v76, 76);
  EXPECT_DOUBLE_EQ(v76.m_dViewDistance, 0.12);
  Bytes stored76 = StoreWith(76, [&](CArchive& ar) { v.Serialize(ar); });
  // About 0.018. The search below compares bits, so this must be the same division by the same
  // constant as the writer's; a rounded equivalent could differ in the last bit.
  const double oldUnit = 0.12 / 6.666666666666667;
  bool found = false;
  // The field has no fixed or aligned place in the record, so every byte offset is tried. Writing
  // the bound as at + 8 keeps the unsigned arithmetic from wrapping on a short buffer.
  for (size_t at = 0; at + 8 <= stored76.size() && !found; ++at) found = std::memcmp(&stored76[at], &oldUnit, 8) == 0;
  EXPECT_TRUE(found);
  EXPECT_EQ(v76.Setting(3), 0);
  EXPECT_EQ(v76.m_bPerspective, 1);
  // Set to 1 before saving, yet 0 here and at version 131, whereas Setting(3) does come back: the
  // two settings are not treated alike by the record.
  EXPECT_EQ(v76.Setting(2), 0);

  CViewData v131;
  RoundTripInPlace(v, v131, 131);
  EXPECT_DOUBLE_EQ(v131.m_dViewDistance, 0.12);
  EXPECT_EQ(v131.Setting(2), 0);
}

// Versions 116 and 131 lie on the two sides of the threshold: the fit mode 5 comes back from 131
// and is 0 from 116.
TEST(ViewRecords, BackgroundStoredFromVersion117) {
  CViewData v;
  v.m_Background.m_nFitMode = 5;
  v.m_Background.m_dMovieTime = 2.5;
  v.m_Background.m_strFile = "clouds.avi";
  v.m_Background.m_bMovie = 1;
  v.m_Background.m_bShow = 1;
  v.m_Background.m_nState = 3;
  v.Setting(14) = 1;
  CViewData back;
  RoundTripInPlace(v, back, 131);
  EXPECT_EQ(back.m_Background.m_nFitMode, 5);
  EXPECT_EQ(back.m_Background.m_dMovieTime, 2.5);
  EXPECT_EQ(back.m_Background.m_strFile, "clouds.avi");
  EXPECT_EQ(back.m_Background.m_bShow, 1);
  // The state is working data that does not survive a save: 3 goes in and 0 comes out.
  EXPECT_EQ(back.m_Background.m_nState, 0);
  EXPECT_EQ(back.Setting(14), 1);
  CViewData old;
  RoundTripInPlace(v, old, 116);
  EXPECT_EQ(old.m_Background.m_nFitMode, 0);

  // Assignment in memory, unlike the file round trip above, does carry the state.
  CViewDepBackground copy;
  copy = v.m_Background;
  EXPECT_EQ(copy.m_nState, 3);
}

TEST(ViewRecords, LayoutWithViewsAndTheOldForm) {
  CLayoutData layout;
  layout.m_nKind = 2;
  layout.m_dSplitX = 0.3;
  layout.m_bGuiWindowsShown = 0;
  for (int i = 0; i < 2; ++i) {
    auto* v = new CViewData;
    // The matrix entry marks the views 1 and 2, so finding 2 at the tail after loading shows that
    // their order is kept.
    v->m_CameraMatrix[9] = i + 1;
    layout.m_Views.AddTail(v);
  }
  CLayoutData back;
  RoundTripInPlace(layout, back, 131);
  EXPECT_EQ(back.m_nKind, 2);
  EXPECT_EQ(back.m_dSplitX, 0.3);
  EXPECT_EQ(back.m_bGuiWindowsShown, 0);
  ASSERT_EQ(back.m_Views.GetCount(), 2);
  EXPECT_EQ(static_cast<CViewData*>(back.m_Views.GetTail())->m_CameraMatrix[9], 2);

  // Version 71 uses a form without the view list: two views and kind 2 are saved, and the reader
  // ends with kind 3 and no views.
  CLayoutData old;
  RoundTripInPlace(layout, old, 71);
  EXPECT_EQ(old.m_nKind, 3);
  EXPECT_EQ(old.m_Views.GetCount(), 0);
}

TEST(PublishRecords, LastGroupFromVersion101) {
  CPublishOptionsData p;
  p.m_bDashboard = 0;
  p.m_nPrimitiveQuality = 2;
  p.m_strWrapperFileName = "page.html";
  p.m_nMaxTextureSize = 256;
  p.m_nObjectWidth = 640;
  p.m_bHeightInPixels = 1;
  p.m_strPlayerVersion = "2,0,1,1";
  // Goes through a tagged object reference rather than a plain Serialize call, so the class lookup
  // on reading is exercised as well.
  auto back = RoundTrip(p, 131);
  EXPECT_EQ(back->m_bDashboard, 0);
  EXPECT_EQ(back->m_nPrimitiveQuality, 2);
  EXPECT_EQ(back->m_strWrapperFileName, "page.html");
  EXPECT_EQ(back->m_nMaxTextureSize, 256);
  EXPECT_EQ(back->m_nObjectWidth, 640);
  EXPECT_EQ(back->m_bHeightInPixels, 1);
  EXPECT_EQ(back->m_strPlayerVersion, "2,0,1,1");
  // One version before the last group. The texture size is stored earlier and survives, while the
  // width falls back to its default 96 and the player version stays empty.
  auto v100 = RoundTrip(p, 100);
  EXPECT_EQ(v100->m_nMaxTextureSize, 256);
  EXPECT_EQ(v100->m_nObjectWidth, 96);
  EXPECT_TRUE(v100->m_strPlayerVersion.IsEmpty());
}

class HeaderTest : public ::testing::Test {
 protected:
  // The renderer is registered globally, not per document. Left in place, it would put a 128 by
  // 128 thumbnail into later tests that expect an empty one.
  void TearDown() override { SetWorldThumbnailRenderer(nullptr); }
};

TEST_F(HeaderTest, StartsWithMarkerVersionEmptyThumbnailAndTimeFactor) {
  RecordTestDoc doc;
  // The document is passed twice on purpose: StoreWith sets the version limit on it and attaches
  // it to the archive, and the header is written from it. Without the last argument the limit
  // would land on a separate local document.
  Bytes b = StoreWith(kWriteVersionUnlimited, [&](CArchive& ar) { SerializeWorldHeader(ar, doc, true); }, &doc);
  // Four 4-byte integers and one 8-byte double make 24 bytes. This stops the test before the fixed
  // offsets below could read past the end.
  ASSERT_GE(b.size(), 24u);
  EXPECT_EQ(IntAt(b, 0), 1);
  EXPECT_EQ(IntAt(b, 4), kWorldFileVersion);
  EXPECT_EQ(IntAt(b, 8), 0);
  // With width and height both zero no pixels follow, which is why the time factor starts at
  // offset 16.
  EXPECT_EQ(IntAt(b, 12), 0);
  double factor;
  std::memcpy(&factor, &b[16], 8);
  EXPECT_EQ(factor, 1.0);
}

TEST_F(HeaderTest, ThumbnailBlockAndWhenItIsLeftOut) {
  SetWorldThumbnailRenderer([](CDocument*, int w, int h, std::vector<BYTE>& rgb) {
    // Three bytes per pixel. Converting w first makes the whole product a size_t.
    rgb.assign(static_cast<size_t>(w) * h * 3, 0x7F);
    return true;
  });
  RecordTestDoc doc;
  Bytes with = StoreWith(kWriteVersionUnlimited, [&](CArchive& ar) { SerializeWorldHeader(ar, doc, true); }, &doc);
  EXPECT_EQ(IntAt(with, 8), 128);
  EXPECT_EQ(IntAt(with, 12), 128);
  doc.m_nFileOperationFlags = kFileOpNoThumbnail;
  Bytes without = StoreWith(kWriteVersionUnlimited, [&](CArchive& ar) { SerializeWorldHeader(ar, doc, true); }, &doc);
  EXPECT_EQ(IntAt(without, 8), 0);
  // 128 * 128 * 3 = 49152, so the two headers differ in length by exactly the pixels; the size
  // fields are written in both.
  EXPECT_EQ(with.size() - without.size(), 49152u);
  // The flag is cleared first, so the undo snapshot alone must suppress the thumbnail.
  doc.m_nFileOperationFlags = 0;
  doc.m_nUndoSnapshot = 1;
  Bytes snapshot = StoreWith(kWriteVersionUnlimited, [&](CArchive& ar) { SerializeWorldHeader(ar, doc, true); }, &doc);
  EXPECT_EQ(snapshot.size(), without.size());

  // Reading skips the pixels and takes the values.
  RecordTestDoc reader;
  bool ok = false;
  // Version 0 is just a starting value; the header read replaces it with the version found in the
  // file.
  LoadWith(with, 0, [&](CArchive& ar) { ok = SerializeWorldHeader(ar, reader, true); }, &reader);
  EXPECT_TRUE(ok);
  EXPECT_EQ(reader.m_nFileVersion, kWorldFileVersion);
}

TEST_F(HeaderTest, ValuesRoundTripAndPartialReadKeepsTheDocument) {
  RecordTestDoc doc;
  doc.m_dAnimationTimeFactor = 2.0;
  doc.m_strWorldInfo = "comment";
  doc.m_strWorldTitle = "title";
  doc.m_SavedViews[4].m_dViewScale = 3;
  doc.m_Layouts[5].m_nKind = 1;
  doc.m_Layouts[5].m_Views.AddTail(new CViewData);
  doc.m_bTreeWindowOpen = 1;
  doc.m_TreeWindowRect[2] = 640;
  doc.m_Export.m_nIndentSize = 4;
  doc.m_Export.m_nExtensionNodes = 0;
  doc.m_Export.m_bHAnimSingleMesh = 1;
  doc.m_Export.m_bProtoInstancesAsExtensions = 1;
  doc.m_ReservedValues[2] = 401;
  doc.m_strReserved = "r";
  doc.m_pPublishOptions->m_nObjectWidth = 300;
  doc.m_dAvatarHeight = 1.9;
  doc.m_HeaderMetadata.AddTail("creator");
  doc.m_HeaderMetadata.AddTail("me");
  doc.m_ComponentLevels.AddTail("H-Anim");
  doc.m_ComponentLevels.AddTail("1");
  Bytes b = StoreWith(kWriteVersionUnlimited, [&](CArchive& ar) { SerializeWorldHeader(ar, doc, true); }, &doc);

  RecordTestDoc full;
  // An ASSERT inside a lambda leaves the lambda alone, so after a failure here the checks below
  // still run.
  LoadWith(b, 0, [&](CArchive& ar) { ASSERT_TRUE(SerializeWorldHeader(ar, full, true)); }, &full);
  EXPECT_EQ(full.m_dAnimationTimeFactor, 2.0);
  EXPECT_EQ(full.m_strWorldTitle, "title");
  EXPECT_EQ(full.m_SavedViews[4].m_dViewScale, 3);
  EXPECT_EQ(full.m_Layouts[5].m_nKind, 1);
  EXPECT_EQ(full.m_Layouts[5].m_Views.GetCount(), 1);
  // Never set on the saved document: the full read itself raises this request.
  EXPECT_EQ(full.m_nLayoutRequest, 1);
  EXPECT_EQ(full.m_TreeWindowRect[2], 640);
  EXPECT_EQ(full.m_Export.m_nIndentSize, 4);
  EXPECT_EQ(full.m_Export.m_nExtensionNodes, 0);
  EXPECT_EQ(full.m_Export.m_bHAnimSingleMesh, 1);
  EXPECT_EQ(full.m_Export.m_bProtoInstancesAsExtensions, 1);
  EXPECT_EQ(full.m_ReservedValues[2], 401);
  EXPECT_EQ(full.m_strReserved, "r");
  EXPECT_EQ(full.m_pPublishOptions->m_nObjectWidth, 300);
  EXPECT_EQ(full.m_dAvatarHeight, 1.9);
  EXPECT_EQ(full.m_HeaderMetadata.GetCount(), 2);
  EXPECT_EQ(full.m_ComponentLevels.GetTail(), "1");

  RecordTestDoc partial;
  partial.m_strWorldTitle = "mine";
  // Passing false reads past the same bytes but keeps the document's own values. The title already
  // set stays, the empty world info is filled from the file, and time factor, layouts and
  // publishing options keep their defaults.
  LoadWith(b, 0, [&](CArchive& ar) { ASSERT_TRUE(SerializeWorldHeader(ar, partial, false)); }, &partial);
  EXPECT_EQ(partial.m_strWorldTitle, "mine");
  EXPECT_EQ(partial.m_strWorldInfo, "comment");
  EXPECT_EQ(partial.m_dAnimationTimeFactor, 1.0);
  EXPECT_EQ(partial.m_Layouts[5].m_Views.GetCount(), 0);
  EXPECT_EQ(partial.m_pPublishOptions->m_nObjectWidth, 96);
}

// Headers of older versions, written at that version and read back: the
// reader consumes exactly what the writer wrote.
TEST_F(HeaderTest, OldVersionsConsumeTheirOwnFields) {
  // Several neighbours, such as 55 and 56, 98 and 99, or 99 and 100, test both sides of a layout
  // change.
  for (int version : {2, 3, 4, 5, 8, 11, 40, 55, 56, 68, 71, 72, 78, 79, 94, 98, 99, 100, 105, 109, 123, 124}) {
    SCOPED_TRACE(version);
    RecordTestDoc doc;
    doc.m_Export.m_bHAnimSingleMesh = 1;
    doc.m_pPublishOptions->m_nMaxTextureSize = 64;
    Bytes b = StoreWith(version, [&](CArchive& ar) {
      SerializeWorldHeader(ar, doc, true);
      // Written straight after the header. If the reader took one field too many or too few, the
      // next integer read would not match this value.
      ar << 0x5A5A5A5A;
    }, &doc);
    EXPECT_EQ(IntAt(b, 4), version);
    RecordTestDoc reader;
    int sentinel = 0;
    LoadWith(b, 0, [&](CArchive& ar) {
      ASSERT_TRUE(SerializeWorldHeader(ar, reader, true));
      ar >> sentinel;
    }, &reader);
    EXPECT_EQ(sentinel, 0x5A5A5A5A);
    // The flag was set to 1 before saving, so version 99 gives 0 and version 100 gives 1. The
    // texture size below changes one version earlier, from 0 at 98 to 64 at 99.
    EXPECT_EQ(reader.m_Export.m_bHAnimSingleMesh, version > 99 ? 1 : 0);
    EXPECT_EQ(reader.m_pPublishOptions->m_nMaxTextureSize, version > 98 ? 64 : 0);
    if (version <= 55) {
      EXPECT_EQ(reader.m_Export.m_nExtensionNodes, 1);
    }
  }
}

TEST_F(HeaderTest, NewerVersionsAndBadMarkersAreRefused) {
  // Marker and version pairs: a version one too new, a wrong marker with a valid version, and a
  // negative version.
  const int32_t cases[][2] = {{1, kWorldFileVersion + 1}, {2, kWorldFileVersion}, {1, -1}};
  for (const auto& c : cases) {
    Bytes b(24, 0);
    std::memcpy(&b[0], &c[0], 4);
    std::memcpy(&b[4], &c[1], 4);
    RecordTestDoc reader;
    // Starts as true so that the false expected below can come from the header call alone. Refusal
    // is a return value here; an exception would be rethrown by LoadWith and fail the test.
    bool ok = true;
    LoadWith(b, 0, [&](CArchive& ar) { ok = SerializeWorldHeader(ar, reader, true); }, &reader, false);
    EXPECT_FALSE(ok) << c[0] << " " << c[1];
  }
}
