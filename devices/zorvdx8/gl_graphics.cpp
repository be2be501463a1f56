/*
 * Hands out the device-side lights, materials, fogs, textures and vertex buffers, and draws two
 * kinds of line figure for boxes. The texture makers check their input first and return null for
 * pictures they can't use; the size limit they pass on comes from the device. The box methods
 * differ from the makers in that they issue OpenGL calls at once, through one shared line routine
 * that does nothing off the context thread.
 */
#include "devices/zorvdx8/gl_graphics.h"

#include <algorithm>

#include "engine/render/kvo_texture_data.h"

#include "devices/zorvdx8/gl_device.h"
#include "devices/zorvdx8/gl_objects.h"
#include "devices/zorvdx8/gl_texture.h"
#include "devices/zorvdx8/gl_vertex_buffer.h"

namespace {

// Lines between the given points, unlit, in the colour, with the device's
// current world matrix; on the device's context thread only.
void DrawLines(CKvoDevice* device, const point3* points, const int (*edges)[2], int edgeCount,
               std::uint32_t color)
{
    // A null device, or one of another device class, fails the cast, and the call then draws
    // nothing.
    auto* ours = dynamic_cast<cGLDevice*>(device);
    if (!ours || !ours->OnGLThread() || !points)
        return;
    ours->PrepareDraw(false);
    ours->ClearStagesForOverlay();
    const ZorvGLApi& gl = ours->GL();
    gl.Disable(GL_LIGHTING);
    // The colour is packed as 0xAARRGGBB: 0x80FF4000 gives red 255, green 64, blue 0 and alpha
    // 128.
    gl.Color4ub(static_cast<GLubyte>(color >> 16), static_cast<GLubyte>(color >> 8), static_cast<GLubyte>(color),
                static_cast<GLubyte>(color >> 24));
    gl.Begin(GL_LINES);
    // Each edge holds two indices into points, so the array must reach the highest index used in
    // the edge table; its length is not checked.
    for (int e = 0; e < edgeCount; ++e) {
        const point3& a = points[edges[e][0]];
        const point3& b = points[edges[e][1]];
        gl.Vertex3f(a.x, a.y, a.z);
        gl.Vertex3f(b.x, b.y, b.z);
    }
    gl.End();
    // Lighting and the colour were changed directly in OpenGL above, so the device has to be told
    // that its record of the applied state no longer holds.
    ours->InvalidateAppliedState();
}

} // namespace

CKvoGraphics::Light* cGLGraphics::CreateLight(int type)
{
    return new cGLLight(type);
}

CKvoGraphics::Material* cGLGraphics::CreateMaterial()
{
    return new cGLMaterial;
}

CKvoGraphics::Fog* cGLGraphics::CreateFog()
{
    return new cGLFog;
}

namespace {

// The largest side a texture may have; without a device to ask, 512 is taken, so a larger picture
// is reduced at creation.
int MaxSizeOf(CKvoDevice* device)
{
    return device ? device->MaxTextureSize() : 512;
}

} // namespace

CKvoGraphics::Texture* cGLGraphics::CreateImageTexture(CKvoDevice* device, sKvoImage* image, int option)
{
    return cGLTexture::FromImage(device, image, option, MaxSizeOf(device));
}

// The last two arguments have no effect on this device.
CKvoGraphics::Texture* cGLGraphics::CreateTexture(CKvoDevice* device, CKvoTextureData* data, int option, int, int)
{
    if (!data || !data->ImageValid() || data->GetWidth() <= 0 || data->GetHeight() <= 0)
        return nullptr;
    return new cGLTexture(device, data, option, MaxSizeOf(device));
}

CKvoGraphics::Texture* cGLGraphics::CreateMovieTexture(CKvoDevice* device, int option)
{
    // Empty until the frame copier gives it its first frame.
    return cGLTexture::MakeMovieTexture(device, option);
}

CKvoGraphics::Texture* cGLGraphics::CreateCubeTexture(CKvoDevice* device, CKvoTextureData** faces, int option, int)
{
    if (!faces)
        return nullptr;
    // Six square faces of one size.
    int size = -1;
    for (int i = 0; i < 6; ++i) {
        CKvoTextureData* face = faces[i];
        if (!face || !face->ImageValid() || face->GetWidth() != face->GetHeight() || face->GetWidth() <= 0)
            return nullptr;
        // The first face sets the size, as size is still -1 then; the other five must match it.
        // Equal faces are also reduced by equal steps later, so they stay equal.
        if (size >= 0 && face->GetWidth() != size)
            return nullptr;
        size = face->GetWidth();
    }
    return new cGLTexture(device, faces, option, MaxSizeOf(device));
}

CKvoGraphics::Texture* cGLGraphics::CreateEmptyCubeTexture(CKvoDevice* device, int size)
{
    if (size <= 0)
        return nullptr;
    // The size is cut to the limit rather than halved: 1000 with a limit of 512 gives a cube of
    // 512, and SetFace then takes only faces of 512.
    return new cGLTexture(device, std::min(size, MaxSizeOf(device)));
}

// False also when either texture is null or not of this device's class.
bool cGLGraphics::SetCubeFace(CKvoDevice*, Texture* cube, int face, Texture* faceTexture)
{
    auto* target = dynamic_cast<cGLTexture*>(cube);
    auto* source = dynamic_cast<cGLTexture*>(faceTexture);
    return target && source && target->SetFace(face, *source);
}

CKvoPrimitiveBuffer* cGLGraphics::CreateVertexBuffer(CKvoPrimitive* primitive)
{
    return new cGLVertexBuffer(primitive);
}

CKvoGraphics::Shader* cGLGraphics::CreateShader(CKvoShaderProgram*)
{
    return nullptr;
}

void cGLGraphics::DrawBoxOutline(CKvoDevice* device, const point3* corners, std::uint32_t color)
{
    // Corner order: c, c+x, c+y, c+z, c+x+y, c+x+z, c+y+z, c+x+y+z.
    static const int edges[12][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 4}, {1, 5}, {2, 4},
                                     {2, 6}, {3, 5}, {3, 6}, {4, 7}, {5, 7}, {6, 7}};
    DrawLines(device, corners, edges, 12, color);
}

void cGLGraphics::DrawBoxAxes(CKvoDevice* device, const point3* points, std::uint32_t color)
{
    // Point 0 is the shared origin of the three lines, and points 1 to 3 are their ends.
    static const int edges[3][2] = {{0, 1}, {0, 2}, {0, 3}};
    DrawLines(device, points, edges, 3, color);
}
