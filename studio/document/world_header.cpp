/*
 * Moves the leading part of a world file between an archive and a document: marker and version,
 * thumbnail pixels from file version 79 on, then a long run of version-gated values. One routine
 * carries that run in both directions, so the order of its statements is the file layout. Saving
 * gets the pixels from a renderer held in a static slot, while loading skips them unread. A
 * partial load sends the run through a temporary document, which keeps the stream position right
 * without overwriting the caller's settings.
 */
#include "studio/document/world_header.h"

#include <algorithm>

#include "platform/mfc/framework.h"
#include "studio/export/publish_options.h"

namespace {

// The function-local static is built on first use, so a renderer can be installed even during
// static initialisation. Until then the slot is empty, and callers test it before calling.
WorldThumbnailRenderer& ThumbnailRenderer() {
  static WorldThumbnailRenderer renderer;
  return renderer;
}

// Skips a block of the stream in pieces, so that a huge size in a short file
// ends in the end-of-file error without a huge allocation.
void SkipBytes(CArchive& ar, std::uint64_t count) {
  BYTE buffer[4096];
  while (count > 0) {
    UINT n = static_cast<UINT>(std::min<std::uint64_t>(count, sizeof buffer));
    if (ar.Read(buffer, n) != n) AfxThrowArchiveException(CArchiveException::endOfFile, ar.m_strFileName);
    count -= n;
  }
}

void XferStringList(CArchive& ar, CStringList& list) {
  if (ar.IsStoring()) {
    ar.WriteCount(static_cast<DWORD_PTR>(list.GetCount()));
    for (POSITION pos = list.GetHeadPosition(); pos;) ar << list.GetNext(pos);
    return;
  }
  // Loading replaces the list, so strings held before do not mix with those of the file.
  list.RemoveAll();
  DWORD_PTR count = ar.ReadCount();
  while (count--) {
    CString text;
    ar >> text;
    list.AddTail(text);
  }
}

// The part of the header after the thumbnail, in one code path for both
// directions; `version` is the write limit or the file version.
void XferHeaderBody(CArchive& ar, CVrmlDocData& d, std::int32_t version) {
  const bool storing = ar.IsStoring();
  CExportOptions& x = d.m_Export;
  // Each gate names the last version without the value: this factor first appears in version 3.
  // Moving or widening a gate shifts every later read in existing files.
  if (version > 2) Xfer(ar, d.m_dAnimationTimeFactor);
  if (version > 3) {
    Xfer(ar, d.m_strWorldInfo);
    Xfer(ar, d.m_strWorldTitle);
  }
  if (version > 4) {
    // No element count is stored for the views or layouts, so the size of both containers is part
    // of the format.
    for (CViewData& view : d.m_SavedViews) view.Serialize(ar);
    for (CLayoutData& layout : d.m_Layouts) {
      if (version > 71) {
        layout.Serialize(ar);
      } else if (storing) {
        // A zero count stands for an empty object list, which is what the loading branch expects
        // at these versions.
        ar.WriteCount(0);
      } else {
        // Old layouts were object lists; their contents are dropped.
        CObList old(10);
        try {
          // Objects read before a failure already sit in the list, so they are deleted before the
          // exception travels on.
          SerializeOwnedList(ar, old, nullptr);
        } catch (...) {
          while (!old.IsEmpty()) delete old.RemoveTail();
          throw;
        }
        while (!old.IsEmpty()) delete old.RemoveTail();
      }
    }
    if (!storing) d.m_nLayoutRequest = 1;
  }
  if (version > 5) {
    Xfer(ar, d.m_bTreeWindowOpen);
    XferInts(ar, d.m_TreeWindowRect, 4);
  }
  if (version > 8) {
    Xfer(ar, x.m_nExtrusionMode);
    Xfer(ar, x.m_nRevolutionMode);
    Xfer(ar, x.m_nSweptSurfaceMode);
    Xfer(ar, x.m_nIndentSize);
  }
  if (version > 11) Xfer(ar, x.m_bCompress);
  if (version > 22) Xfer(ar, x.m_nFaceSetTriangulation);
  if (version > 27) {
    Xfer(ar, x.m_nFaceSetTextureTransform);
    Xfer(ar, x.m_bBoundingBoxes);
  }
  if (version > 33) {
    Xfer(ar, x.m_nNurbsSurfaceMode);
    Xfer(ar, x.m_bAllAsFaceSets);
  }
  if (version > 38) Xfer(ar, x.m_nMirrorSites);
  if (version > 41) Xfer(ar, x.m_nSubdivisionProto);
  if (version > 55) {
    XferInts(ar, d.m_ReservedValues, 5);
    Xfer(ar, d.m_strReserved);
  }
  // This default holds for files that store no setting. A nonzero old flag in versions 69 to 94
  // turns it into 2; from 95 on the stored value wins, and anything outside 0 to 1 becomes 1.
  if (!storing) x.m_nExtensionNodes = 1;
  if (version > 67) {
    XferIgnoredInt(ar, 0);
    XferIgnoredInt(ar, 1);
  }
  if (version > 68) {
    Xfer(ar, x.m_nCoordinatePrecision);
    Xfer(ar, x.m_nTexCoordPrecision);
    Xfer(ar, x.m_nThirdPrecision);
    std::int32_t oldExtensions = 0;
    Xfer(ar, oldExtensions);
    if (!storing && oldExtensions) x.m_nExtensionNodes = 2;
  }
  if (version > 72) XferIgnoredInt(ar);
  if (version > 73) XferIgnoredInt(ar);
  if (version > 94) {
    XferIgnoredInt(ar);
    Xfer(ar, x.m_nExtensionNodes);
    if (!storing && (x.m_nExtensionNodes < 0 || x.m_nExtensionNodes > 1)) x.m_nExtensionNodes = 1;
  }
  if (version > 99) Xfer(ar, x.m_bHAnimSingleMesh);
  if (version > 98) {
    if (storing) {
      ar.WriteObject(d.m_pPublishOptions);
    } else if (auto* options = ReadOwned<CPublishOptionsData>(ar)) {
      delete d.m_pPublishOptions;
      d.m_pPublishOptions = options;
    }
  }
  if (version > 101) Xfer(ar, x.m_nDefaultFileType);
  if (version > 105) {
    Xfer(ar, d.m_dAvatarHeight);
    Xfer(ar, d.m_bScaleAvatar);
  }
  if (version > 109) {
    XferStringList(ar, d.m_HeaderMetadata);
    XferStringList(ar, d.m_ComponentLevels);
  }
  if (version > 123) Xfer(ar, x.m_nAnimationProto);
  if (version > 124) Xfer(ar, x.m_bProtoInstancesAsExtensions);
}

}  // namespace

void SetWorldThumbnailRenderer(WorldThumbnailRenderer renderer) { ThumbnailRenderer() = std::move(renderer); }

bool RenderWorldThumbnail(CDocument* document, int width, int height, std::vector<BYTE>& rgb) {
  return ThumbnailRenderer() && ThumbnailRenderer()(document, width, height, rgb) &&
         rgb.size() >= static_cast<size_t>(width) * static_cast<size_t>(height) * 3;
}

bool SerializeWorldHeader(CArchive& ar, CVrmlDocData& doc, bool complete) {
  if (ar.IsStoring()) {
    const std::int32_t limit = doc.m_nWriteVersionLimit;
    // The version written is the one whose layout the records write: below
    // the newest only while an older-format save lowers the limit.
    ar << static_cast<int>(1) << static_cast<int>(std::min(limit, kWorldFileVersion));
    if (limit > 78) {
      std::vector<BYTE> pixels;
      const bool leaveOut = doc.m_nUndoSnapshot != 0 || (doc.m_nFileOperationFlags & kFileOpNoThumbnail) != 0;
      const size_t size = static_cast<size_t>(kThumbnailSize) * kThumbnailSize * 3;
      bool have = false;
      if (!leaveOut && ThumbnailRenderer())
        have = ThumbnailRenderer()(ar.m_pDocument, kThumbnailSize, kThumbnailSize, pixels) && pixels.size() >= size;
      // A side of zero tells the reader that no pixel bytes follow.
      const int side = have ? kThumbnailSize : 0;
      ar << side << side;
      if (have) ar.Write(pixels.data(), static_cast<UINT>(size));
    }
    XferHeaderBody(ar, doc, limit);
    return true;
  }

  std::int32_t marker = 0, version = 0;
  ar >> marker >> version;
  if (version > 78) {
    std::int32_t width = 0, height = 0;
    ar >> width >> height;
    if (width < 0 || height < 0) AfxThrowArchiveException(CArchiveException::genericException, ar.m_strFileName);
    // The 64-bit product cannot wrap: two sides of 2147483647 times 3 give about 1.38e19, below
    // the limit of about 1.84e19.
    if (width > 0 && height > 0)
      SkipBytes(ar, static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 3u);
  }
  // A refusal comes before any assignment, so the document keeps its previous marker and version.
  if (marker != 1 || version < 0 || version > kWorldFileVersion) return false;
  doc.m_nFileMarker = marker;
  doc.m_nFileVersion = version;
  if (complete) {
    XferHeaderBody(ar, doc, version);
    return true;
  }
  // A partial read: the same bytes into a scratch copy; the document keeps its
  // values except an empty comment or title.
  CVrmlDocData scratch;
  scratch.m_nFileVersion = version;
  // The whole body must be consumed even though two strings at most are kept, because the caller
  // reads the palette from where this stops.
  XferHeaderBody(ar, scratch, version);
  if (doc.m_strWorldInfo.IsEmpty()) doc.m_strWorldInfo = scratch.m_strWorldInfo;
  if (doc.m_strWorldTitle.IsEmpty()) doc.m_strWorldTitle = scratch.m_strWorldTitle;
  return true;
}
