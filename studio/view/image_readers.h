// The image file readers that turn GIF, JPEG, PNG and BMP files into texture pixel
// buffers: tightly packed 8-bit samples without row padding, the first row in
// memory being the bottom row of the picture, samples in red, green, blue (and
// alpha) order; PNG grey images give grey or grey and alpha.
//
// Unless the caller keeps the size, each side is raised to a power of two: GIF
// and PNG to at most 1024 (a larger side becomes 1024 even with keep-size, the
// picture point-sampled), JPEG to at most 2048 (a larger JPEG fails unless the
// size is kept; then it is read as it is), BMP to at most 2048 (see below).
//
// The buffer is allocated with new[] and owned by the caller (delete[]); every
// reader returns null on failure: a file that cannot be opened, a corrupt or
// truncated file, or a layout the reader does not take.
#pragma once

#include "platform/mfc/wintypes.h"

// GIF87a and GIF89a, decoded by the studio itself; only the first image is
// read. Components are 3, or 4 when the file declares a transparent colour
// (that colour becomes 0, 0, 0, 0; every other pixel has alpha 255).
BYTE* ReadGifTexture(const char* path, int& textureWidth, int& textureHeight, int& imageWidth, int& imageHeight,
                     int& components, BOOL keepSize);

// PNG through libpng: palette images, grey images below 8 bits and
// transparency chunks are expanded, 16-bit samples are reduced to 8 bits.
// Components are 1 (grey), 2 (grey and alpha), 3 (RGB) or 4 (RGBA).
BYTE* ReadPngTexture(const char* path, int& textureWidth, int& textureHeight, int& imageWidth, int& imageHeight,
                     int& components, BOOL keepSize);

// JPEG through libjpeg: always three components (grey images are replicated
// into red, green and blue); enlarged to the texture size by repeating pixels
// and rows.
BYTE* ReadJpegTexture(const char* path, int& textureWidth, int& textureHeight, int& imageWidth, int& imageHeight,
                      BOOL keepSize);

// Windows bitmap of 1, 4 or 8 bits per pixel (with a palette) or 24 bits,
// uncompressed: width and height from 1 to 8000 and at most 1,000,000 bytes of
// pixel data. Always three components. Unless the size is kept, each side
// becomes the smallest power of two from 2 to 2048 that holds it (a larger
// side fails), the picture enlarged by repeating pixels and rows. A file whose
// header does not match its contents fails.
BYTE* ReadBmpTexture(const char* path, int& textureWidth, int& textureHeight, int& imageWidth, int& imageHeight,
                     BOOL keepSize);
