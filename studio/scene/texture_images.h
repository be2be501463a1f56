// Texture images: the process-wide image cache shared by every texture that
// names the same file, the texture loader that picks a reader by file type,
// world-file thumbnails and movie frames.
//
// Cache records are compared by path without regard to letter case or to the
// slash direction (texture names in worlds made on other systems differ in
// both), but each record keeps the path as it was given, and files are always
// opened under that name.
#pragma once

#include "platform/mfc/coblist.h"
#include "platform/mfc/cstring.h"

class RGBImageRec;

// The image cache: RGBImageRec records, owned by the cache.
CObList& GetTextureImageCache();
// Removes one record (or, with null, every record) from the cache and deletes
// it; the texture names of deleted records are queued for deletion. Callers
// must drop their pointers to the released records.
void ReleaseCachedImages(RGBImageRec* record);

// Loads the image for a texture into the slot: null and false when textures are
// switched off or the path is shorter than 4 characters; a path that names no
// image type is replaced by the installation's default image (unless keepSize
// or movie); the cache is consulted (unless keepSize or movie); a file that
// cannot be read leaves the slot null, returns false and leaves an empty record
// in the cache so that it is not read again. With keepSize the record is the
// caller's and is not cached.
BOOL LoadTextureImage(const char* path, RGBImageRec*& slot, BOOL keepSize, BOOL movie);
// At least 5 characters, ending in png, jpg, gif or bmp in any case.
BOOL IsImageFileName(const char* path);
// A new record read from the file by its type (jpg, png, gif, bmp; tvx and zvw
// give the world's thumbnail; with movie, the first movie frame); null when
// the type is unknown or the file cannot be read.
RGBImageRec* LoadImageFile(const char* path, BOOL keepSize, BOOL movie);
// Reads with reader kind 1 (GIF), 2 (PNG) or any other value (JPEG).
RGBImageRec* ReadTextureFile(const char* path, BOOL keepSize, int readerKind);
// A Windows bitmap as a record (1, 4, 8 or 24 bits per pixel).
RGBImageRec* ReadBmpImage(const char* path, BOOL keepSize);
// The thumbnail stored in a world file's header, or the installation's
// "stf/tvn_thumbnail.bmp" when the file has none.
RGBImageRec* LoadWorldThumbnail(const char* path);
// The frame at time 0 of a movie, with the grabber that fills it; null when
// the movie cannot be opened.
RGBImageRec* LoadMovieFrame(const char* path);

// The application's media setting that switches textures off.
constexpr int kMediaModeTexturesOff = 2;
