/*
 * Keeps pictures in memory until a context is at hand, then loads them into OpenGL textures.
 * Constructors, SetMovieFrame and SetFace only store pixels and mark them pending; Bind, which
 * needs the device's context, makes the texture name, and Upload loads the pending pictures and
 * frees their memory. A plain or movie texture uses picture 0, a cube uses all six. A mutex guards
 * the pictures between the threads that fill them and the one that binds. The destructor makes no
 * OpenGL call but leaves the name in the device's garbage list.
 */
#include "devices/zorvdx8/gl_texture.h"

#include <algorithm>
#include <cstring>

#include "devices/zorvdx8/gl_device.h"
#include "engine/core/kvo_image.h"
#include "engine/render/kvo_texture_data.h"

namespace {

GLenum FormatOf(int bytesPerPixel)
{
    switch (bytesPerPixel) {
    case 1:
        return GL_LUMINANCE;
    case 2:
        return GL_LUMINANCE_ALPHA;
    case 3:
        return GL_RGB;
    default:
        return GL_RGBA;
    }
}

// Halves the picture (a box filter over 2 x 2 pixels) until both sides are
// within the limit.
void Reduce(cGLTexture::Picture* p, int maxSize)
{
    if (maxSize < 1)
        maxSize = 1;
    // Both sides are halved even if only one is too long: 1024 x 256 with a limit of 512 becomes
    // 512 x 128.
    while (p->width > maxSize || p->height > maxSize) {
        const int w = std::max(1, p->width / 2), h = std::max(1, p->height / 2);
        const int c = p->bytesPerPixel;
        // A side of 1 can't be halved, so only one pixel is read along it: 4 x 1 becomes 2 x 1,
        // each result the mean of two pixels. With an odd side the last column or row is dropped:
        // 5 becomes 2.
        const int sx = p->width > 1 ? 2 : 1, sy = p->height > 1 ? 2 : 1;
        std::vector<unsigned char> out(static_cast<std::size_t>(w) * h * c);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int k = 0; k < c; ++k) {
                    unsigned sum = 0;
                    for (int dy = 0; dy < sy; ++dy)
                        for (int dx = 0; dx < sx; ++dx)
                            sum += p->pixels[((static_cast<std::size_t>(y) * sy + dy) * p->width + x * sx + dx) * c + k];
                    // The divisor is the number of pixels summed (4, 2 or 1), and the mean is
                    // rounded down.
                    out[(static_cast<std::size_t>(y) * w + x) * c + k] = static_cast<unsigned char>(sum / (sx * sy));
                }
        p->pixels.swap(out);
        p->width = w;
        p->height = h;
    }
}

// In the order of the face numbers 0 to 5 that SetFace and the cube constructor take.
const GLenum kCubeFaces[6] = {GL_TEXTURE_CUBE_MAP_POSITIVE_X, GL_TEXTURE_CUBE_MAP_NEGATIVE_X,
                              GL_TEXTURE_CUBE_MAP_POSITIVE_Y, GL_TEXTURE_CUBE_MAP_NEGATIVE_Y,
                              GL_TEXTURE_CUBE_MAP_POSITIVE_Z, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z};

} // namespace

cGLTexture::cGLTexture(CKvoDevice* device, CKvoTextureData* data, int option, int maxSize)
    : Texture(device, data, option)
{
    TakePicture(&m_pictures[0], data, maxSize);
    m_mipmapped = data ? data->IsMipmapped() : true;
    if (data) {
        m_hasAlpha = data->HasAlpha();
        m_grayscale = data->IsGrayScale();
    }
    // Taken from the picture after the reduction, so the size may be smaller than the data's; both
    // stay 0 if there was no usable picture.
    m_width = m_pictures[0].width;
    m_height = m_pictures[0].height;
}

cGLTexture::cGLTexture(CKvoDevice* device, CKvoTextureData* const faces[6], int option, int maxSize)
    : Texture(device, nullptr, option), m_cube(true)
{
    for (int i = 0; i < 6; ++i) {
        m_faces[i] = faces ? faces[i] : nullptr;
        TakePicture(&m_pictures[i], m_faces[i], maxSize);
        if (m_faces[i]) {
            m_hasAlpha = m_hasAlpha || m_faces[i]->HasAlpha();
            m_width = std::max(m_width, m_pictures[i].width);
            m_height = std::max(m_height, m_pictures[i].height);
        }
    }
    // Upload builds no mipmaps for cubes, and Bind picks their filter to match.
    m_mipmapped = false;
}

// Only the size is known, and no picture is pending; faces not given before the first Bind are
// loaded as black.
cGLTexture::cGLTexture(CKvoDevice* device, int cubeSize) : Texture(device, nullptr, 0), m_cube(true)
{
    m_width = m_height = std::max(0, cubeSize);
    m_mipmapped = false;
}

cGLTexture::~cGLTexture()
{
    // Without a name the texture never reached OpenGL, and there is nothing to give back.
    if (!m_name || !m_garbage)
        return;
    std::lock_guard<std::mutex> guard(m_garbage->mutex);
    // Once the context is gone its textures are gone too, so the name is simply dropped.
    if (m_garbage->contextAlive)
        m_garbage->textures.push_back(m_name);
}

cGLTexture* cGLTexture::FromImage(CKvoDevice* device, const sKvoImage* image, int option, int maxSize)
{
    if (!image || image->width <= 0 || image->height <= 0 || image->components < 1 || image->components > 4)
        return nullptr;
    const CKvoPixelArray* pixels = image->GetPixels();
    const std::size_t count = static_cast<std::size_t>(image->width) * static_cast<std::size_t>(image->height);
    // At most 2^26 pixels: 8192 x 8192 is just accepted. The array must hold at least width times
    // height values; extra ones are ignored.
    if (!pixels || pixels->size() < count || count > (std::size_t{1} << 26))
        return nullptr;
    const int c = image->components;
    // SFImage pixels come bottom row first, the components packed in each
    // integer with the last one in the low byte.
    CKvoTextureData picture(image->width, image->height, c == 2 || c == 4, c < 3, true);
    unsigned char* dst = picture.GetPixelData();
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t v = static_cast<std::uint32_t>((*pixels)[i]);
        // Takes the highest component first: with three components 0xFF8000 gives the bytes 255,
        // 128, 0.
        for (int k = 0; k < c; ++k)
            *dst++ = static_cast<unsigned char>(v >> (8 * (c - 1 - k)));
    }
    auto* texture = new cGLTexture(device, &picture, option, maxSize);
    // The picture was copied: the texture keeps no pointer to it.
    texture->m_data = nullptr;
    return texture;
}

void cGLTexture::TakePicture(Picture* into, CKvoTextureData* data, int maxSize)
{
    // Unusable data leaves the picture empty and not pending, so it is never uploaded.
    if (!data || !data->ImageValid() || !data->GetPixelData() || data->GetWidth() <= 0 || data->GetHeight() <= 0)
        return;
    into->width = data->GetWidth();
    into->height = data->GetHeight();
    into->bytesPerPixel = data->BytesPerPixel();
    const std::size_t bytes = static_cast<std::size_t>(into->width) * into->height * into->bytesPerPixel;
    into->pixels.assign(data->GetPixelData(), data->GetPixelData() + bytes);
    Reduce(into, maxSize);
    into->pending = true;
}

cGLTexture* cGLTexture::MakeMovieTexture(CKvoDevice* device, int option)
{
    // The cast picks the constructor for a single picture, as a bare nullptr would fit the cube
    // one too. The limit of 0 is not used, because there is no data to reduce.
    auto* texture = new cGLTexture(device, static_cast<CKvoTextureData*>(nullptr), option, 0);
    texture->m_mipmapped = false;
    return texture;
}

// Copies the frame, so rows need only last for the call. A frame that was not bound before the
// next one arrives is overwritten. Frames are not reduced to the device's limit.
void cGLTexture::SetMovieFrame(int width, int height, int bytesPerPixel, int pitch, const unsigned char* rows)
{
    if (!rows || width <= 0 || height <= 0 || (bytesPerPixel != 3 && bytesPerPixel != 4))
        return;
    std::lock_guard<std::mutex> guard(m_mutex);
    Picture& p = m_pictures[0];
    p.width = width;
    p.height = height;
    p.bytesPerPixel = bytesPerPixel;
    const std::size_t row = static_cast<std::size_t>(width) * bytesPerPixel;
    p.pixels.resize(row * height);
    // Pictures are kept bottom row first.
    for (int y = 0; y < height; ++y)
        std::memcpy(&p.pixels[static_cast<std::size_t>(height - 1 - y) * row],
                    rows + static_cast<std::size_t>(y) * pitch, row);
    p.pending = true;
}

// Sets what the texture reports about itself; the size used for loading is the one SetMovieFrame
// stores with the pixels.
void cGLTexture::SetMovieFormat(int width, int height, int bytesPerPixel)
{
    m_width = width;
    m_height = height;
    m_hasAlpha = bytesPerPixel > 3;
}

bool cGLTexture::IsEmpty() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_name)
        return false;
    for (const Picture& p : m_pictures)
        if (p.pending)
            return false;
    // A cube never counts as empty, even before its first face.
    return !m_cube;
}

// Copies picture 0 of the source into one face. The source must still hold its pixels: after its
// upload they are freed, and the call returns false. The face must be square and match the cube's
// size, unless that is still 0, in which case this face sets it.
bool cGLTexture::SetFace(int face, const cGLTexture& source)
{
    if (!m_cube || face < 0 || face > 5 || &source == this)
        return false;
    Picture copy;
    {
        // The source's lock is released before this texture's is taken; two cubes copying from
        // each other can't block one another, as no thread holds both.
        std::lock_guard<std::mutex> guard(source.m_mutex);
        copy = source.m_pictures[0];
    }
    if (copy.pixels.empty() || copy.width != copy.height || (m_width && copy.width != m_width))
        return false;
    copy.pending = true;
    std::lock_guard<std::mutex> guard(m_mutex);
    m_pictures[face] = std::move(copy);
    m_faces[face] = source.GetTextureData();
    if (!m_width)
        m_width = m_height = m_pictures[face].width;
    return true;
}

// Expects the caller to hold the mutex and to have bound this texture, as Bind does.
void cGLTexture::Upload(cGLDevice& device)
{
    const ZorvGLApi& gl = device.GL();
    const GLenum target = m_cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
    for (int i = 0; i < (m_cube ? 6 : 1); ++i) {
        Picture& p = m_pictures[i];
        if (!p.pending)
            continue;
        const GLenum format = FormatOf(p.bytesPerPixel);
        // Has to be set before the picture is loaded, since loading level 0 is what makes OpenGL
        // build the smaller levels.
        if (!m_cube && m_mipmapped)
            gl.TexParameteri(target, GL_GENERATE_MIPMAP, GL_TRUE);
        gl.TexImage2D(m_cube ? kCubeFaces[i] : GL_TEXTURE_2D, 0, static_cast<GLint>(format), p.width, p.height, 0,
                      format, GL_UNSIGNED_BYTE, p.pixels.data());
        // OpenGL holds the picture now.
        std::vector<unsigned char>().swap(p.pixels);
        // Only the pixels are freed; width and height stay and mark the face as given for the loop
        // below.
        p.pending = false;
    }
    if (m_cube) {
        // Faces not given yet are black.
        for (int i = 0; i < 6; ++i) {
            if (m_pictures[i].width || !m_width)
                continue;
            std::vector<unsigned char> black(static_cast<std::size_t>(m_width) * m_height * 3, 0);
            gl.TexImage2D(kCubeFaces[i], 0, GL_RGB, m_width, m_height, 0, GL_RGB, GL_UNSIGNED_BYTE, black.data());
            // Recording the size keeps the black face from being loaded again at the next upload.
            m_pictures[i].width = m_width;
            m_pictures[i].height = m_height;
        }
    }
}

bool cGLTexture::Bind(cGLDevice& device)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    const ZorvGLApi& gl = device.GL();
    const GLenum target = m_cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
    if (m_serial != device.Serial()) {
        // A texture of another device (or of one made again) starts anew;
        // its pictures are gone once loaded, so only pending ones come back.
        m_name = 0;
        m_serial = device.Serial();
        m_garbage = device.Garbage();
    }
    bool pending = false;
    for (const Picture& p : m_pictures)
        pending = pending || p.pending;
    // Nothing to show yet, so the current binding stays untouched. A cube of known size goes on
    // even without pictures, since its faces can be black.
    if (!m_name && !pending && !(m_cube && m_width))
        return false;
    if (!m_name) {
        GLuint name = 0;
        gl.GenTextures(1, &name);
        m_name = name;
        gl.BindTexture(target, m_name);
        const bool mip = !m_cube && m_mipmapped;
        // OpenGL's default filter expects mipmaps, and a texture without them would count as
        // incomplete; hence the plain linear filter when none are built.
        gl.TexParameteri(target, GL_TEXTURE_MIN_FILTER, mip ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
        gl.TexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        // Forces an upload for a new name even with no picture waiting, so that a cube gets its
        // black faces.
        pending = true;
    } else {
        gl.BindTexture(target, m_name);
    }
    if (pending)
        Upload(device);
    return true;
}
