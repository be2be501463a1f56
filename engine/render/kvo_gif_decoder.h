// The engine's GIF decoding core: the first image of a GIF file as packed
// colour indices in a bottom-up bitmap layout, with its palette and the
// transparency of its graphic control extension.
#pragma once

#include <cstddef>

#include "engine/core/kvo_export.h"

struct sKvoGifImage {
    int width = 0;
    int height = 0;
    // Colour indices, rows padded to 4 bytes, the picture's bottom row first.
    unsigned char* pixels = nullptr;
    int stride = 0;
    // 8 (1-bit indices, most significant bit first), 2 (4-bit, high nibble
    // first) or 1 (one byte each).
    int pixelsPerByte = 1;
    // Entries of 4 bytes: blue, green, red, reserved.
    unsigned char palette[256 * 4] = {};
    int paletteCount = 0;
    bool transparent = false;
    int transparentIndex = 0;
    // The block that holds the pixels; the caller frees it with KvoFree.
    void* block = nullptr;
};

// False for a missing file, a file that is not GIF ("GIF8"), one that ends
// before an image, and a picture larger than its data could encode. An
// interlaced image is put back into row order.
KVO_API bool KvoDecodeGif(const char* filename, sKvoGifImage* out);
// The same over bytes in memory.
KVO_API bool KvoDecodeGifBytes(const unsigned char* data, std::size_t size, sKvoGifImage* out);
