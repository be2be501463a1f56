/*
 * Decodes image files into pixel buffers and shares the results through the application's list of
 * pictures. LoadTextureData searches that list by name and on a miss builds the subclass for the
 * format, whose constructor runs the reader and hands the buffer to Adopt. Adopt sets size, flags
 * and validity together, so ImageValid then tells the loader whether to store the object or
 * release it. Pictures made in memory skip this path and are valid at once.
 */
#include "engine/render/kvo_texture_data.h"

#include <cstring>

#include "engine/core/kvo_error.h"
#include "engine/host/application.h"

CKvoTextureData::CKvoTextureData(const char* filename, eKvoTextureDataFormat format)
    : m_filename(new CKvoString(filename)), m_format(format)
{
}

CKvoTextureData::CKvoTextureData(int width, int height, bool hasAlpha, bool grayscale, bool mipmapped)
    : m_filename(new CKvoString("")),
      m_format(eKvoTextureDataMemory),
      m_width(width > 0 ? width : 0),
      m_height(height > 0 ? height : 0),
      m_hasAlpha(hasAlpha),
      m_grayscale(grayscale),
      m_valid(true),
      m_mipmapped(mipmapped)
{
    // The flags are already set, so BytesPerPixel can be used: 4 x 3 in colour with alpha takes 4
    // * 3 * 4 = 48 bytes. An empty picture still asks for one byte.
    const std::size_t bytes = static_cast<std::size_t>(m_width) * m_height * BytesPerPixel();
    m_pixels = static_cast<unsigned char*>(KvoAllocate(bytes ? bytes : 1));
}

CKvoTextureData::~CKvoTextureData()
{
    if (m_filename)
        m_filename->UnRef();
    KvoFree(m_pixels);
}

void CKvoTextureData::Adopt(unsigned char* pixels, int width, int height, int bytesPerPixel)
{
    // The object stays invalid with size 0 here, which is how a subclass constructor reports a
    // failed read.
    if (!pixels || width <= 0 || height <= 0) {
        KvoFree(pixels);
        return;
    }
    // Runs from the subclass constructors while m_pixels is still null, so there is no older
    // buffer to free.
    m_pixels = pixels;
    m_width = width;
    m_height = height;
    // 1 is grey, 2 grey with alpha, 3 RGB and 4 RGBA; BytesPerPixel turns the two flags back into
    // the same count.
    m_hasAlpha = bytesPerPixel > 3 || bytesPerPixel == 2;
    m_grayscale = bytesPerPixel < 3;
    m_valid = true;
}

CKvoTextureData* CKvoTextureData::FindTextureData(cApplication* app, const char* filename)
{
    if (!app)
        return nullptr;
    for (CKvoTextureData* data : app->GetCachedTextureData()) {
        const char* name = data && data->m_filename ? data->m_filename->GetBuf() : nullptr;
        if (!data)
            continue;
        // A null name matches only an entry whose name buffer is null. Two spellings of one path
        // count as two pictures.
        if (!filename ? !name : (name && std::strcmp(name, filename) == 0))
            return data;
    }
    return nullptr;
}

CKvoTextureData* CKvoTextureData::LoadTextureData(cApplication* app, const char* filename, int format)
{
    // The name alone decides a hit; format is used only when the file has to be decoded.
    if (CKvoTextureData* cached = FindTextureData(app, filename))
        return cached;
    CKvoTextureData* data = nullptr;
    switch (format) {
    case eKvoTextureDataBmp:
        data = new CKvoBitmapTextureData(filename);
        break;
    case eKvoTextureDataJpeg:
        data = new CKvoJPEGTextureData(filename);
        break;
    case eKvoTextureDataPng:
        data = new CKvoPNGTextureData(filename);
        break;
    case eKvoTextureDataGif:
        data = new CKvoGIFTextureData(filename);
        break;
    default:
        return nullptr;
    }
    if (!data->ImageValid()) {
        data->UnRef();
        return nullptr;
    }
    if (app)
        app->GetCachedTextureData().push_back(data);
    // Without an application nothing would own the picture.
    else {
        data->UnRef();
        return nullptr;
    }
    return data;
}

CKvoBitmapTextureData::CKvoBitmapTextureData(const char* filename) : CKvoTextureData(filename, eKvoTextureDataBmp)
{
    int w = 0, h = 0;
    unsigned char* pixels = ReadBmpImage(filename, &w, &h);
    Adopt(pixels, w, h, 3);
}

CKvoJPEGTextureData::CKvoJPEGTextureData(const char* filename) : CKvoTextureData(filename, eKvoTextureDataJpeg)
{
    int w = 0, h = 0;
    unsigned char* pixels = ReadJpegImage(filename, &w, &h);
    Adopt(pixels, w, h, 3);
}

CKvoPNGTextureData::CKvoPNGTextureData(const char* filename) : CKvoTextureData(filename, eKvoTextureDataPng)
{
    int w = 0, h = 0, c = 0;
    unsigned char* pixels = ReadPngImage(filename, &w, &h, &c);
    Adopt(pixels, w, h, c);
}

CKvoGIFTextureData::CKvoGIFTextureData(const char* filename) : CKvoTextureData(filename, eKvoTextureDataGif)
{
    int w = 0, h = 0, c = 0;
    unsigned char* pixels = ReadGifImage(filename, &w, &h, &c);
    Adopt(pixels, w, h, c);
}
