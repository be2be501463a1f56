#include "devices/zorvdx8/gl_graphics.h"

#include "devices/zorvdx8/gl_device.h"
#include "devices/zorvdx8/gl_objects.h"
#include "devices/zorvdx8/gl_vertex_buffer.h"

namespace {

// Lines between the given points, unlit, in the colour, with the device's
// current world matrix; on the device's context thread only.
void DrawLines(CKvoDevice* device, const point3* points, const int (*edges)[2], int edgeCount,
               std::uint32_t color)
{
    auto* ours = dynamic_cast<cGLDevice*>(device);
    if (!ours || !ours->OnGLThread() || !points)
        return;
    ours->PrepareDraw(false);
    const ZorvGLApi& gl = ours->GL();
    gl.Disable(GL_LIGHTING);
    gl.Color4ub(static_cast<GLubyte>(color >> 16), static_cast<GLubyte>(color >> 8), static_cast<GLubyte>(color),
                static_cast<GLubyte>(color >> 24));
    gl.Begin(GL_LINES);
    for (int e = 0; e < edgeCount; ++e) {
        const point3& a = points[edges[e][0]];
        const point3& b = points[edges[e][1]];
        gl.Vertex3f(a.x, a.y, a.z);
        gl.Vertex3f(b.x, b.y, b.z);
    }
    gl.End();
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

CKvoGraphics::Texture* cGLGraphics::CreateImageTexture(CKvoDevice*, sKvoImage*, int)
{
    return nullptr;
}

CKvoGraphics::Texture* cGLGraphics::CreateTexture(CKvoDevice*, CKvoTextureData*, int, int, int)
{
    return nullptr;
}

CKvoGraphics::Texture* cGLGraphics::CreateMovieTexture(CKvoDevice*, int)
{
    return nullptr;
}

CKvoGraphics::Texture* cGLGraphics::CreateCubeTexture(CKvoDevice*, CKvoTextureData**, int, int)
{
    return nullptr;
}

CKvoGraphics::Texture* cGLGraphics::CreateEmptyCubeTexture(CKvoDevice*, int)
{
    return nullptr;
}

bool cGLGraphics::SetCubeFace(CKvoDevice*, Texture*, int, Texture*)
{
    return false;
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
    static const int edges[3][2] = {{0, 1}, {0, 2}, {0, 3}};
    DrawLines(device, points, edges, 3, color);
}
