// The texture loader, the image cache and the image record operations that
// load pixels.
#include <cstdio>
#include <cstring>

#include "studio/scene/movie_texture_renderer.h"
#include "studio/scene/rgb_image.h"
#include "studio/scene/studio_utils.h"
#include "studio/scene/texture_images.h"
#include "studio/shell/studio_app.h"
#include "studio/view/image_readers.h"

namespace {

// The cache's records are deleted at program end.
struct ImageCache {
  CObList records{10};
  ~ImageCache() {
    while (!records.IsEmpty()) delete records.RemoveHead();
  }
};

ImageCache& Cache() {
  static ImageCache cache;
  return cache;
}

CString InstallFolder() {
  CStudioApp* app = CStudioApp::Get();
  return app ? app->m_installDir : CString();
}

bool TexturesSwitchedOff() {
  CStudioApp* app = CStudioApp::Get();
  return app && app->m_mediaMode == kMediaModeTexturesOff;
}

// The last three characters in lower case; empty for shorter texts.
CString LastThreeLetters(const CString& path) {
  if (path.GetLength() < 3) return CString();
  CString tail = path.Right(3);
  tail.MakeLower();
  return tail;
}

// Takes the pixels and renderer of a freshly loaded record; the renderer
// goes on filling the same buffer, which now belongs to the target.
void TakePixels(RGBImageRec& target, RGBImageRec& source) {
  // The target's own renderer writes into the pixels that go: stop it first.
  if (source.m_pMovie || target.m_pMovie) {
    delete target.m_pMovie;
    target.m_pMovie = nullptr;
  }
  delete[] target.m_pData;
  if (CMovieTextureRenderer* movie = source.m_pMovie) {
    std::lock_guard<std::mutex> guard(movie->FrameLock());
    target.m_pData = source.m_pData;
    source.m_pData = nullptr;
  } else {
    target.m_pData = source.m_pData;
    source.m_pData = nullptr;
  }
  if (source.m_pMovie) {
    target.m_pMovie = source.m_pMovie;
    source.m_pMovie = nullptr;
    target.m_pMovie->SetImage(&target);
  }
}

}  // namespace

CObList& GetTextureImageCache() { return Cache().records; }

void ReleaseCachedImages(RGBImageRec* record) {
  CObList& records = Cache().records;
  if (!record) {
    while (!records.IsEmpty()) delete records.RemoveHead();
    return;
  }
  if (POSITION pos = records.Find(record)) {
    records.RemoveAt(pos);
    delete record;
  }
}

BOOL IsImageFileName(const char* path) {
  if (!path || std::strlen(path) < 5) return FALSE;
  const CString tail = LastThreeLetters(CString(path));
  return tail == "png" || tail == "jpg" || tail == "gif" || tail == "bmp";
}

BOOL LoadTextureImage(const char* pathIn, RGBImageRec*& slot, BOOL keepSize, BOOL movie) {
  if (TexturesSwitchedOff() || !pathIn || std::strlen(pathIn) < 4) {
    slot = nullptr;
    return FALSE;
  }
  CString path(pathIn);
  if (!keepSize && !movie && !IsImageFileName(path)) path.Format("%sstf/defaultImage.jpg", InstallFolder().GetString());
  // The cache compares paths without regard to case and slash direction; the
  // file is opened under the name as given.
  SimplifyPath(path, FALSE);
  const int movieFlag = movie ? 1 : 0;
  if (slot && slot->m_bMovie == movieFlag && slot->m_path.CompareNoCase(path) == 0) return TRUE;

  CObList& records = Cache().records;
  if (!keepSize && !movie) {
    for (POSITION pos = records.GetHeadPosition(); pos;) {
      auto* record = static_cast<RGBImageRec*>(records.GetNext(pos));
      if (record->m_bMovie == 0 && record->m_path.CompareNoCase(path) == 0) {
        slot = record;
        return TRUE;
      }
    }
  }

  RGBImageRec* record = LoadImageFile(path, keepSize, movie);
  slot = record;
  if (keepSize) return record != nullptr;
  if (record) {
    records.AddTail(record);
    return TRUE;
  }
  // An unreadable file is remembered as an empty record, so that it is not
  // read again until the cache is released.
  auto* empty = new RGBImageRec();
  empty->m_path = path;
  empty->m_bMovie = movieFlag;
  records.AddTail(empty);
  return FALSE;
}

RGBImageRec* LoadImageFile(const char* pathIn, BOOL keepSize, BOOL movie) {
  if (!pathIn) return nullptr;
  const CString path(pathIn);
  if (movie) return LoadMovieFrame(path);
  // Texture names are matched by type in any letter case: the name itself is
  // opened as given.
  const CString type = LastThreeLetters(path);
  if (type == "jpg") return ReadTextureFile(path, keepSize, 3);
  if (type == "png") return ReadTextureFile(path, keepSize, 2);
  if (type == "tvx" || type == "zvw") return LoadWorldThumbnail(path);
  if (type == "gif") return ReadTextureFile(path, keepSize, 1);
  if (type == "bmp") return ReadBmpImage(path, keepSize);
  return nullptr;
}

RGBImageRec* ReadTextureFile(const char* path, BOOL keepSize, int readerKind) {
  int width = 0, height = 0, sourceWidth = 0, sourceHeight = 0, components = 3;
  BYTE* pixels = nullptr;
  if (readerKind == 1)
    pixels = ReadGifTexture(path, width, height, sourceWidth, sourceHeight, components, keepSize);
  else if (readerKind == 2)
    pixels = ReadPngTexture(path, width, height, sourceWidth, sourceHeight, components, keepSize);
  else
    pixels = ReadJpegTexture(path, width, height, sourceWidth, sourceHeight, keepSize);
  if (!pixels) return nullptr;
  auto* record = new RGBImageRec();
  record->m_path = path;
  record->m_nWidth = width;
  record->m_nHeight = height;
  record->m_nSourceWidth = sourceWidth;
  record->m_nSourceHeight = sourceHeight;
  record->m_nComponents = components;
  record->m_pData = pixels;
  return record;
}

RGBImageRec* ReadBmpImage(const char* path, BOOL keepSize) {
  int width = 0, height = 0, sourceWidth = 0, sourceHeight = 0;
  BYTE* pixels = ReadBmpTexture(path, width, height, sourceWidth, sourceHeight, keepSize);
  if (!pixels) return nullptr;
  auto* record = new RGBImageRec();
  record->m_path = path;
  record->m_nWidth = width;
  record->m_nHeight = height;
  record->m_nSourceWidth = sourceWidth;
  record->m_nSourceHeight = sourceHeight;
  record->m_nComponents = 3;
  record->m_pData = pixels;
  return record;
}

namespace {

std::uint32_t LittleEndian32(const BYTE* p) {
  return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

// The thumbnail of a world file's header; null when there is none.
RGBImageRec* ReadStoredThumbnail(const char* path) {
  FILE* file = std::fopen(path, "rb");
  if (!file) return nullptr;
  RGBImageRec* record = nullptr;
  BYTE header[8];
  if (std::fread(header, 1, 8, file) == 8 && (LittleEndian32(header + 4) & 0xFFFF) > 78) {
    BYTE size[8];
    if (std::fread(size, 1, 8, file) == 8) {
      const int width = int(LittleEndian32(size) & 0xFFFF);
      const int height = int(LittleEndian32(size + 4) & 0xFFFF);
      if (width >= 11 && width <= 499 && height >= 11 && height <= 499) {
        const size_t bytes = size_t(width) * size_t(height) * 3;
        BYTE* pixels = new BYTE[bytes];
        // A file that ends inside the pixels has no usable thumbnail.
        if (std::fread(pixels, 1, bytes, file) == bytes) {
          record = new RGBImageRec();
          record->m_path = path;
          record->m_nWidth = record->m_nSourceWidth = width;
          record->m_nHeight = record->m_nSourceHeight = height;
          record->m_nComponents = 3;
          record->m_bThumbnail = 1;
          record->m_pData = pixels;
        } else {
          delete[] pixels;
        }
      }
    }
  }
  std::fclose(file);
  return record;
}

}  // namespace

RGBImageRec* LoadWorldThumbnail(const char* path) {
  if (RGBImageRec* record = path ? ReadStoredThumbnail(path) : nullptr) return record;
  CString fallback;
  fallback.Format("%sstf/tvn_thumbnail.bmp", InstallFolder().GetString());
  return ReadBmpImage(fallback, TRUE);
}

RGBImageRec* LoadMovieFrame(const char* path) {
  CMovieTextureRenderer* renderer = path ? OpenMoviePlayer(path) : nullptr;
  if (!renderer) return nullptr;
  const int width = renderer->GetTexWidth(), height = renderer->GetTexHeight();
  if (!renderer->IsConnected() || width < 1 || height < 1 || width > 8192 || height > 8192) {
    // A movie that cannot be shown needs no renderer.
    delete renderer;
    return nullptr;
  }
  auto* record = new RGBImageRec();
  record->m_path = path;
  record->m_nWidth = width;
  record->m_nHeight = height;
  record->m_nSourceWidth = renderer->GetWidth();
  record->m_nSourceHeight = renderer->GetHeight();
  record->m_nComponents = 3;
  record->m_pData = new BYTE[size_t(width) * size_t(height) * 3]();
  record->m_pMovie = renderer;
  record->m_bMovie = 1;
  renderer->SetImage(record);
  // The first frame is cued at once, so the view shows it from the start.
  renderer->SeekMovieToTime(0, nullptr);
  renderer->WaitForFrame(2000);
  return record;
}

// ---------------------------------------------------------------- image record loading

void RGBImageRec::ReloadPixels(BOOL keepSize) {
  if (m_pData) return;
  RGBImageRec* fresh = LoadImageFile(m_path, keepSize, m_bMovie ? TRUE : FALSE);
  if (!fresh) return;
  if (fresh->m_nWidth == m_nWidth && fresh->m_nHeight == m_nHeight && fresh->m_nComponents == m_nComponents)
    TakePixels(*this, *fresh);
  delete fresh;
}

void RGBImageRec::EnsurePixels(BOOL keepSize) {
  if (m_pData || m_path.IsEmpty()) return;
  RGBImageRec* fresh = LoadImageFile(m_path, keepSize, m_bMovie ? TRUE : FALSE);
  if (!fresh) return;
  if (fresh->m_nWidth && fresh->m_nHeight && fresh->m_nComponents) {
    m_nWidth = fresh->m_nWidth;
    m_nHeight = fresh->m_nHeight;
    m_nSourceWidth = fresh->m_nSourceWidth;
    m_nSourceHeight = fresh->m_nSourceHeight;
    m_nComponents = fresh->m_nComponents;
    TakePixels(*this, *fresh);
  }
  delete fresh;
}
