// The image file writers: JPEG and PNG over libjpeg and libpng, and the
// studio's own GIF writer (palette builder, nearest-colour mapper and GIF89a
// LZW encoder), also for animated GIFs.
//
// Input buffers are tightly packed 8-bit samples without row padding.
// WriteJpegFile, WriteGifFile and AddAnimatedGifFrame take 3-byte pixels in
// blue, green, red order with the first buffer row being the bottom row of the
// picture; WritePngFile takes 1 (grey), 2 (grey and alpha), 3 (RGB) or 4
// (RGBA) samples per pixel and writes the rows in memory order (the first
// buffer row becomes the top row of the PNG). The caller's buffer is never
// changed.
//
// Every writer reports whether the file was written. The file is written under
// a temporary name beside the target and renamed over it only when complete,
// so a failure (a folder that does not exist or cannot be written, a full
// disk, a library error) leaves no partial file and an older file of that name
// as it was.
#pragma once

#include "platform/mfc/wintypes.h"

#include <cstdio>

class CImageFileOutput;

// Writes a JPEG of quality 85 (baseline). When the file cannot be opened,
// prints "can't open %s\n" with the path to standard error.
bool WriteJpegFile(const char* path, const BYTE* buffer, int width, int height);

// Writes an uncompressed 24-bit Windows bitmap: the 14-byte file header, the
// 40-byte information header (3780 pixels per metre both ways) and the buffer
// of 3-byte pixels as it is, without row padding (callers pass widths whose
// rows are whole multiples of four bytes). An older file of that name is
// deleted first.
bool WriteBmp24(const char* path, const BYTE* buffer, int width, int height);

// Components = totalBytes / (width * height).
bool WritePngFile(const char* path, const BYTE* buffer, int width, int height, size_t totalBytes);

// Writes a one-image GIF. With transparency, exactly the pure black pixels
// (0, 0, 0) become transparent (palette index 0).
bool WriteGifFile(const char* path, const BYTE* buffer, int width, int height, BOOL transparent);

// One GIF being written.
struct GifImageParams {
  int width = 0;
  int height = 0;
  BYTE* palette = nullptr;        // 256 entries of red, green, blue (768 bytes, owned)
  const BYTE* pixels = nullptr;   // the current frame (borrowed)
  int colorCount = 256;
  double delaySeconds = 1.0;
  int framesWritten = 0;
  BOOL transparent = FALSE;
};

// The writer context of one GIF file.
struct GifEncoder {
  CImageFileOutput* output = nullptr;
  int width = 0;
  int height = 0;
  GifImageParams* params = nullptr;
  bool firstPixel = true;
  int prefix = 0;
  int initialCodeWidth = 9;
  int codeWidth = 9;
  int largestCode = 511;
  int clearCode = 256;
  int endCode = 257;
  int nextCode = 258;
  DWORD accumulator = 0;
  int accumulatedBits = 0;
  BYTE packet[256] = {};  // the count byte, then up to 255 data bytes
  std::uint16_t* hashCodes = nullptr;  // 5003 entries
  std::int32_t* hashKeys = nullptr;    // 5003 entries, -1 for an empty slot
};

// Opens the file and returns the writer context, or null when the file cannot
// be opened (or the size cannot be held by a GIF). Nothing is written yet; all
// frames share the first frame's palette, size, delay and transparency.
GifEncoder* OpenAnimatedGif(int width, int height, double frameDelaySeconds, const char* path, BOOL transparent);
// Appends one frame of the opened size; false once writing has failed.
bool AddAnimatedGifFrame(GifEncoder* context, const BYTE* frame);
// Writes the trailer, completes the file and frees the context; false (and no
// file) when any part of the file could not be written.
bool CloseAnimatedGif(GifEncoder* context);

// Fills the 256-entry palette: the 27 colours of the levels 0, 127 and 255,
// then colours picked from the frame with the studio's pseudo-random generator.
void BuildGifPalette(GifImageParams& params);
// Maps a row of blue, green, red pixels to palette indices by the smallest sum
// of absolute component differences (the lower index on equal distances).
// With transparentBlack, index 0 is kept for the pure black pixels alone.
void MapRowToGifPalette(const BYTE* palette, const BYTE* sourceRow, BYTE* indexRow, int width, int colorCount,
                        bool transparentBlack = false);
