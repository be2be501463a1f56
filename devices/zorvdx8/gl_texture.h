// Device textures of our library: a plain 2-D texture or a cube of six
// faces. A texture keeps a copy of its picture until the device's render
// thread first binds it and loads it into OpenGL; making one touches no GL
// state, so the network thread may make textures while the render thread
// draws. A texture that goes away off the context's thread leaves its GL
// name to the device, which deletes it at its next frame.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/render/kvo_graphics.h"

class cGLDevice;
struct sGLGarbage;
struct sKvoImage;

class cGLTexture : public CKvoGraphics::Texture {
public:
    // A picture waiting to be loaded: bottom row first, 1 to 4 bytes a pixel.
    struct Picture {
        int width = 0;
        int height = 0;
        int bytesPerPixel = 0;
        std::vector<unsigned char> pixels;
        bool pending = false;
    };

    // A texture of the texture data, reduced to the size limit; null data or
    // an empty picture make an empty texture, which binds nothing.
    cGLTexture(CKvoDevice* device, CKvoTextureData* data, int option, int maxSize);
    // A cube texture: six square faces of one size (faces may be null, then
    // that face stays black), or an empty cube of the size.
    cGLTexture(CKvoDevice* device, CKvoTextureData* const faces[6], int option, int maxSize);
    cGLTexture(CKvoDevice* device, int cubeSize);
    ~cGLTexture() override;

    // An SFImage texture: null when the pixel array holds fewer than width x
    // height pixels or the image is empty.
    static cGLTexture* FromImage(CKvoDevice* device, const sKvoImage* image, int option, int maxSize);

    bool IsCube() const { return m_cube; }
    bool IsEmpty() const;
    // Replaces a cube face with another texture's picture; false when this
    // is no cube, the face index is out of range or the sizes differ.
    bool SetFace(int face, const cGLTexture& source);
    // A movie texture: empty until its first frame, never mipmapped.
    static cGLTexture* MakeMovieTexture(CKvoDevice* device, int option);
    // The size and pixel size of the frames to come (before any is drawn).
    void SetMovieFormat(int width, int height, int bytesPerPixel);
    // Takes one movie frame (rows from the top, pitch bytes each, RGB or
    // RGBA) as the picture to load at the next bind. Any thread.
    void SetMovieFrame(int width, int height, int bytesPerPixel, int pitch, const unsigned char* rows);
    // Loads what is pending and binds the texture to the active unit's
    // target; false when there is nothing to bind. On the context's thread.
    bool Bind(cGLDevice& device);

private:
    void TakePicture(Picture* into, CKvoTextureData* data, int maxSize);
    void Upload(cGLDevice& device);

    bool m_cube = false;
    bool m_mipmapped = true;
    mutable std::mutex m_mutex;
    Picture m_pictures[6];
    unsigned int m_name = 0;
    std::uint64_t m_serial = 0;
    std::shared_ptr<sGLGarbage> m_garbage;
};
