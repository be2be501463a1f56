// The SFImage value: width, height, number of components and one 32-bit
// integer per pixel, as the X3D SFImage encoding gives them.
#pragma once

#include <cstdint>

#include "engine/core/kvo_array.h"

using CKvoPixelArray = CKvoArray<std::int32_t>;

// An image holds one reference on its pixel array: copies share the array and
// take their own reference, and an image releases its reference when it is
// destroyed or given other pixels. So images may be copied by value (as the
// SFImage field and the MFImage array do) without leaking or freeing pixels
// that another image still shows.
struct KVO_API sKvoImage : public CKvoRefObject {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t components = 0;

    sKvoImage() = default;
    sKvoImage(std::int32_t w, std::int32_t h, std::int32_t c, CKvoPixelArray* pixels);
    sKvoImage(const sKvoImage& other) noexcept;
    sKvoImage(sKvoImage&& other) noexcept;
    sKvoImage& operator=(const sKvoImage& other);
    ~sKvoImage() override;

    // The pixel array (null when there are no pixels), without a reference.
    CKvoPixelArray* GetPixels() const { return m_pixels; }
    // Shares the given array (a reference is taken) and releases the old one.
    void SetPixels(CKvoPixelArray* pixels);

private:
    CKvoPixelArray* m_pixels = nullptr;
};
