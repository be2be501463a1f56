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
#include "studio/document/vrml_doc_data.h"

// Width and height of a stored thumbnail.
constexpr std::int32_t kThumbnailSize = 128;
// Bit of the file operation flags that leaves the thumbnail out.
constexpr std::uint32_t kFileOpNoThumbnail = 0x80;

// Renders the scene of a document off screen into width x height RGB pixels
// (3 bytes a pixel); false when it cannot. Installed by the view layer.
using WorldThumbnailRenderer = std::function<bool(CDocument* document, int width, int height, std::vector<BYTE>& rgb)>;
void SetWorldThumbnailRenderer(WorldThumbnailRenderer renderer);
// Renders through the installed renderer; false without one.
bool RenderWorldThumbnail(CDocument* document, int width, int height, std::vector<BYTE>& rgb);

// Writes the header when the archive stores (the thumbnail through the
// installed renderer unless left out); reads it when the archive loads. With
// complete set the values read replace the document's; otherwise the same
// bytes are read and only an empty world info comment or title is taken
// over. The file version read goes to the document either way. Returns false
// when the file is refused (marker not 1, version negative or above 131);
// errors of the stream raise the archive exception.
// The archive's document (ar.m_pDocument) is the one that holds `doc`, so
// that the records inside the header test the same version.
bool SerializeWorldHeader(CArchive& ar, CVrmlDocData& doc, bool complete);
