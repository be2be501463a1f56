/*
 * Keeps the pixel array's reference count balanced while images are built, copied, moved and
 * destroyed; the value constructor and the assignment both leave the counting to SetPixels.
 */
#include "engine/core/kvo_image.h"

#include <utility>

sKvoImage::sKvoImage(std::int32_t w, std::int32_t h, std::int32_t c, CKvoPixelArray* pixels)
    : width(w), height(h), components(c)
{
    SetPixels(pixels);
}

sKvoImage::sKvoImage(const sKvoImage& other) noexcept
    : CKvoRefObject(other),
      width(other.width),
      height(other.height),
      components(other.components),
      m_pixels(other.m_pixels)
{
    if (m_pixels)
        m_pixels->Ref();
}

// Takes over the source's reference, so the count stays the same; the source keeps its sizes but
// has no pixels.
sKvoImage::sKvoImage(sKvoImage&& other) noexcept
    : CKvoRefObject(other),
      width(other.width),
      height(other.height),
      components(other.components),
      m_pixels(std::exchange(other.m_pixels, nullptr))
{
}

sKvoImage& sKvoImage::operator=(const sKvoImage& other)
{
    width = other.width;
    height = other.height;
    components = other.components;
    SetPixels(other.m_pixels);
    return *this;
}

sKvoImage::~sKvoImage()
{
    if (m_pixels)
        m_pixels->UnRef();
}

void sKvoImage::SetPixels(CKvoPixelArray* pixels)
{
    // Referencing first lets an image be assigned to itself: a sole reference goes 1, 2, 1 and
    // never reaches 0.
    if (pixels)
        pixels->Ref();
    if (m_pixels)
        m_pixels->UnRef();
    m_pixels = pixels;
}
