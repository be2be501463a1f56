// Decoded pictures for textures and panoramas: the pixels of one image and
// the flags a device texture is made with. Every picture is stored the same
// way: width x height pixels, rows packed without gaps, the bottom row of the
// picture first, 1 to 4 bytes a pixel (luminance, luminance and alpha, RGB,
// RGBA). File-based pictures come from LoadTextureData, which decodes each
// file once and keeps it in the application's cache for the application's
// life.
#pragma once

#include "engine/core/kvo_object.h"
#include "engine/core/kvo_string.h"

class cApplication;

enum eKvoTextureDataFormat : int {
    eKvoTextureDataBmp = 0,
    eKvoTextureDataJpeg = 1,
    eKvoTextureDataPng = 2,
    eKvoTextureDataGif = 3,
    eKvoTextureDataMemory = 4
};

class KVO_API CKvoTextureData : public CKvoObject {
public:
    // An empty picture of a file, filled by the format's subclass.
    CKvoTextureData(const char* filename, eKvoTextureDataFormat format);
    // A picture made in memory: the pixel buffer is allocated and not
    // cleared; its owner fills it.
    CKvoTextureData(int width, int height, bool hasAlpha, bool grayscale, bool mipmapped);
    ~CKvoTextureData() override;

    virtual CKvoString* GetFilename() { return m_filename; }
    virtual eKvoTextureDataFormat GetFormat() { return m_format; }
    virtual int GetWidth() { return m_width; }
    virtual int GetHeight() { return m_height; }
    virtual unsigned char* GetPixelData() { return m_pixels; }
    virtual bool ImageValid() { return m_valid; }
    virtual bool HasAlpha() { return m_hasAlpha; }
    virtual bool IsGrayScale() { return m_grayscale; }
    virtual bool IsMipmapped() { return m_mipmapped; }

    int BytesPerPixel() const { return (m_grayscale ? 1 : 3) + (m_hasAlpha ? 1 : 0); }

    // The cached picture of the file, or a newly decoded one added to the
    // cache; null when the format is unknown or the file gives no picture
    // (a failed file is decoded again on the next request).
    static CKvoTextureData* LoadTextureData(cApplication* app, const char* filename, int format);

protected:
    // The first cached picture whose file name equals the name byte for byte.
    static CKvoTextureData* FindTextureData(cApplication* app, const char* filename);
    // Takes the reader's buffer (or frees it when the picture is empty).
    void Adopt(unsigned char* pixels, int width, int height, int bytesPerPixel);

    CKvoString* m_filename;
    eKvoTextureDataFormat m_format;
    int m_width = 0;
    int m_height = 0;
    unsigned char* m_pixels = nullptr;
    bool m_hasAlpha = false;
    bool m_grayscale = false;
    bool m_valid = false;
    bool m_mipmapped = true;
};

class KVO_API CKvoBitmapTextureData : public CKvoTextureData {
public:
    explicit CKvoBitmapTextureData(const char* filename);
};

class KVO_API CKvoJPEGTextureData : public CKvoTextureData {
public:
    explicit CKvoJPEGTextureData(const char* filename);
};

class KVO_API CKvoPNGTextureData : public CKvoTextureData {
public:
    explicit CKvoPNGTextureData(const char* filename);
};

class KVO_API CKvoGIFTextureData : public CKvoTextureData {
public:
    explicit CKvoGIFTextureData(const char* filename);
};

// The readers: each answers a buffer from KvoAllocate (the caller frees it
// with KvoFree), bottom row first, or null when the file gives no picture.
// BMP and JPEG always give 3 bytes a pixel. None of them writes a message.
KVO_API unsigned char* ReadBmpImage(const char* filename, int* width, int* height);
KVO_API unsigned char* ReadJpegImage(const char* filename, int* width, int* height);
KVO_API unsigned char* ReadPngImage(const char* filename, int* width, int* height, int* bytesPerPixel);
KVO_API unsigned char* ReadGifImage(const char* filename, int* width, int* height, int* bytesPerPixel);
