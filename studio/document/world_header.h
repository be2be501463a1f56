// The document values kept in the world file's header (thumbnail, time
// factor, world info, saved views and layouts, tree window, export and
// publishing options, avatar options, header metadata) and the header's
// writer and reader with every version gate.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/mfc/carchive.h"
#include "platform/mfc/coblist.h"
#include "studio/document/view_data.h"
#include "studio/document/world_archive.h"

class CPublishOptionsData;

// The choices of the Export Options dialog that the world file keeps.
struct CExportOptions {
  std::int32_t m_nExtrusionMode = 0;
  std::int32_t m_nRevolutionMode = 0;
  std::int32_t m_nSweptSurfaceMode = 0;
  std::int32_t m_nIndentSize = 1;
  std::int32_t m_bCompress = 1;
  std::int32_t m_nFaceSetTriangulation = 0;
  std::int32_t m_nFaceSetTextureTransform = 0;
  std::int32_t m_bBoundingBoxes = 0;
  std::int32_t m_nNurbsSurfaceMode = 0;
  std::int32_t m_bAllAsFaceSets = 0;
  std::int32_t m_nMirrorSites = 0;
  std::int32_t m_nSubdivisionProto = 0;
  std::int32_t m_nCoordinatePrecision = 5;
  std::int32_t m_nTexCoordPrecision = 3;
  std::int32_t m_nThirdPrecision = 3;
  std::int32_t m_nExtensionNodes = 1;
  std::int32_t m_bHAnimSingleMesh = 0;
  std::int32_t m_nDefaultFileType = 0;
  std::int32_t m_nAnimationProto = 0;
  std::int32_t m_bProtoInstancesAsExtensions = 0;
};

// Width and height of a stored thumbnail.
constexpr std::int32_t kThumbnailSize = 128;
// Bit of the file operation flags that leaves the thumbnail out.
constexpr std::uint32_t kFileOpNoThumbnail = 0x80;

// Renders the scene of a document off screen into width x height RGB pixels
// (3 bytes a pixel); false when it cannot. Installed by the view layer.
using WorldThumbnailRenderer = std::function<bool(CDocument* document, int width, int height, std::vector<BYTE>& rgb)>;
void SetWorldThumbnailRenderer(WorldThumbnailRenderer renderer);

struct CWorldDocData : CWorldFileState {
  CWorldDocData();
  ~CWorldDocData() override;
  CWorldDocData(const CWorldDocData&) = delete;
  CWorldDocData& operator=(const CWorldDocData&) = delete;

  // The flags of the current world-file operation.
  std::uint32_t m_nFileOperationFlags = 0;
  double m_dAnimationTimeFactor = 1.0;
  CString m_strWorldInfo;
  CString m_strWorldTitle;
  CViewData m_SavedViews[5];
  CLayoutData m_Layouts[6];
  // Whether the document had a scene tree window (written) / read from the file.
  std::int32_t m_bTreeWindowOpen = 0;
  std::int32_t m_TreeWindowRect[4] = {200, 200, 600, 600};
  CExportOptions m_Export;
  std::int32_t m_ReservedValues[5] = {1, 400, 400, 0, 0};
  CString m_strReserved;
  CPublishOptionsData* m_pPublishOptions;  // owned
  double m_dAvatarHeight = 1.7;
  std::int32_t m_bScaleAvatar = 1;
  CStringList m_HeaderMetadata;
  CStringList m_ComponentLevels;
  // Set after the layouts were read: the next draw recalls a layout.
  std::int32_t m_nLayoutRequest = 0;
  std::int32_t m_bLayoutUseDefault = 0;
};

// Writes the header when the archive stores (the thumbnail through the
// installed renderer unless left out); reads it when the archive loads. With
// complete set the values read replace the document's; otherwise the same
// bytes are read and only an empty world info comment or title is taken
// over. The file version read goes to the document either way. Returns false
// when the file is refused (marker not 1, version negative or above 131);
// errors of the stream raise the archive exception.
// The archive's document (ar.m_pDocument) is the one that holds `doc`, so
// that the records inside the header test the same version.
bool SerializeWorldHeader(CArchive& ar, CWorldDocData& doc, bool complete);
