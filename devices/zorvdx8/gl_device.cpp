#include "devices/zorvdx8/gl_device.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "devices/zorvdx8/gl_text.h"
#include "engine/core/kvo_error.h"
#include "platform/gl/gl_extensions.h"
#include "platform/gl/gl_thread_check.h"

namespace {

std::atomic<std::uint64_t> g_deviceSerials{0};

// The engine's projections give depth 0..1; OpenGL clips -1..1. Applied
// after the projection: z' = 2 z - w.
const matrix4 kDepthRemap(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2, 0, 0, 0, -1, 1);

void Unpack(std::uint32_t argb, float* rgba)
{
    rgba[0] = ((argb >> 16) & 0xFF) / 255.0f;
    rgba[1] = ((argb >> 8) & 0xFF) / 255.0f;
    rgba[2] = (argb & 0xFF) / 255.0f;
    rgba[3] = ((argb >> 24) & 0xFF) / 255.0f;
}

void Floats(const color4& c, float* out)
{
    out[0] = c.r;
    out[1] = c.g;
    out[2] = c.b;
    out[3] = c.a;
}

// The colour-material mode of the render flags' colour bits: 1 diffuse,
// 4 ambient, 2 emissive colour from the vertices; 0 none.
int ColorMaterialMode(int flags)
{
    bool diffuse = (flags & 1) != 0, ambient = (flags & 4) != 0;
    if (diffuse && ambient)
        return GL_AMBIENT_AND_DIFFUSE;
    if (diffuse)
        return GL_DIFFUSE;
    if (ambient)
        return GL_AMBIENT;
    if (flags & 2)
        return GL_EMISSION;
    return 0;
}

} // namespace

cGLDevice::cGLDevice(HWND window, cApplication* app)
    : CKvoDevice(window, app),
      m_serial(++g_deviceSerials),
      m_garbage(std::make_shared<sGLGarbage>())
{
    m_world.MakeIdent();
    m_view.MakeIdent();
    m_projection.MakeIdent();
    std::fill(std::begin(m_slotOwner), std::end(m_slotOwner), -1);
    if (window) {
        m_context = MakeWindowContext(static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(window)));
    } else {
        m_context = MakeOffscreenContext(kDefaultWidth, kDefaultHeight);
        m_captureFrames = true;
        // Measuring a buffer in memory touches no GL state, so the viewport
        // exists from the start; a window is measured on its first frame.
        if (UpdateRectangles())
            MakeViewport();
    }
}

cGLDevice::~cGLDevice()
{
    {
        std::lock_guard<std::mutex> guard(m_garbage->mutex);
        m_garbage->contextAlive = false;
        m_garbage->buffers.clear();
    }
    m_text.reset();
    if (OnGLThread())
        m_context->ReleaseCurrent();
    m_context.reset();
}

bool cGLDevice::OnGLThread() const
{
    return m_contextReady.load(std::memory_order_acquire) && m_glThread == std::this_thread::get_id();
}

const ZorvGLApi& cGLDevice::GL() const
{
    ZorvGLNoteCall();
    ZORV_GL_ASSERT_OWNER(m_glThread);
    return m_context->Api();
}

bool cGLDevice::ClaimContext()
{
    if (m_contextReady.load(std::memory_order_acquire))
        return m_glThread == std::this_thread::get_id();
    if (!m_context->MakeCurrent())
        throw CKvoError("The OpenGL context cannot be made current");
    m_glThread = std::this_thread::get_id();
    m_contextReady.store(true, std::memory_order_release);
    InitDefaults();
    return true;
}

void cGLDevice::InitDefaults()
{
    const ZorvGLApi& gl = GL();
    m_bgraColors = ZorvGLHasExtension(gl, "GL_EXT_vertex_array_bgra") ||
                   ZorvGLHasExtension(gl, "GL_ARB_vertex_array_bgra");
    m_textureLevels = ZorvGLTextureUnits(gl);
    const char* renderer = reinterpret_cast<const char*>(gl.GetString(GL_RENDERER));
    m_hardwareAccelerated = renderer && !std::strstr(renderer, "llvmpipe") && !std::strstr(renderer, "softpipe") &&
                            !std::strstr(renderer, "Software");
    gl.Enable(GL_DEPTH_TEST);
    gl.DepthFunc(GL_LEQUAL);
    gl.DepthMask(GL_TRUE);
    gl.Enable(GL_CULL_FACE);
    gl.CullFace(GL_BACK);
    gl.FrontFace(GL_CCW);
    gl.Enable(GL_NORMALIZE);
    gl.ShadeModel(GL_SMOOTH);
    const float black[4] = {0, 0, 0, 1};
    gl.LightModelfv(GL_LIGHT_MODEL_AMBIENT, black);
    gl.LightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_TRUE);
    gl.LightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.Hint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    gl.EnableClientState(GL_VERTEX_ARRAY);
    InvalidateAppliedState();
}

void cGLDevice::InvalidateAppliedState()
{
    m_glLighting = m_glBlend = m_glDepth = m_glFog = m_glColorMaterial = -1;
    m_glNormalArray = m_glColorArray = m_glWireframe = -1;
    m_glColorMaterialMode = -1;
    m_boundBinding = 0;
    std::lock_guard<std::mutex> guard(m_stateMutex);
    m_dirty = kDirtyAll;
}

bool cGLDevice::MeasureClientArea(RECT* client, POINT* screenOrigin)
{
    return m_context && m_context->Measure(client, screenOrigin);
}

void cGLDevice::SetCapability(unsigned cap, bool on, signed char* applied)
{
    if (*applied == (on ? 1 : 0))
        return;
    const ZorvGLApi& gl = GL();
    if (on)
        gl.Enable(cap);
    else
        gl.Disable(cap);
    *applied = on ? 1 : 0;
}

// ---- frame -----------------------------------------------------------------

void cGLDevice::BeginFrame()
{
    if (!ClaimContext())
        return;
    bool resize = false, reset = false;
    int size[2] = {0, 0};
    {
        std::lock_guard<std::mutex> guard(m_stateMutex);
        resize = m_sizePending;
        reset = m_resetPending;
        size[0] = m_pendingSize[0];
        size[1] = m_pendingSize[1];
        m_sizePending = m_resetPending = false;
    }
    if (resize)
        m_context->Resize(size[0], size[1]);
    if (resize || reset)
        m_context->MakeCurrent();
    if (reset)
        InitDefaults();
    std::vector<unsigned int> dead;
    {
        std::lock_guard<std::mutex> guard(m_garbage->mutex);
        dead.swap(m_garbage->buffers);
    }
    const ZorvGLApi& gl = GL();
    if (!dead.empty() && gl.DeleteBuffers)
        gl.DeleteBuffers(static_cast<GLsizei>(dead.size()), dead.data());
    if (UpdateRectangles())
        MakeViewport();
}

void cGLDevice::BeginScene() {}

void cGLDevice::EndScene()
{
    if (OnGLThread())
        GL().Flush();
}

void cGLDevice::Present(int)
{
    if (!OnGLThread())
        return;
    GL().Finish();
    if (m_captureFrames) {
        std::vector<unsigned char> frame;
        int w = 0, h = 0;
        if (m_context->Capture(&frame, &w, &h)) {
            std::lock_guard<std::mutex> guard(m_frameMutex);
            m_frame.swap(frame);
            m_frameSize[0] = w;
            m_frameSize[1] = h;
        }
    }
    m_context->Swap();
}

int cGLDevice::ReadFrame(unsigned char* rgba, int capacity, int* width, int* height)
{
    m_captureFrames = true;
    std::lock_guard<std::mutex> guard(m_frameMutex);
    if (width)
        *width = m_frameSize[0];
    if (height)
        *height = m_frameSize[1];
    int bytes = static_cast<int>(m_frame.size());
    if (!rgba || bytes == 0 || capacity < bytes)
        return 0;
    std::memcpy(rgba, m_frame.data(), m_frame.size());
    return bytes;
}

void cGLDevice::Clear(bool target, bool depth, std::uint32_t color, float z)
{
    if (!OnGLThread() || (!target && !depth))
        return;
    FlushState();
    const ZorvGLApi& gl = GL();
    GLbitfield bits = 0;
    if (target) {
        float c[4];
        Unpack(color, c);
        gl.ClearColor(c[0], c[1], c[2], c[3]);
        bits |= GL_COLOR_BUFFER_BIT;
    }
    if (depth) {
        // A cleared depth buffer starts a new layer: depth buffering is on
        // again, and writing must be on for the clear to reach it.
        {
            std::lock_guard<std::mutex> guard(m_stateMutex);
            m_depthBuffer = true;
        }
        gl.DepthMask(GL_TRUE);
        m_glDepth = -1;
        gl.ClearDepth(z);
        bits |= GL_DEPTH_BUFFER_BIT;
    }
    // Only the viewport is cleared.
    int h = Height();
    gl.Enable(GL_SCISSOR_TEST);
    gl.Scissor(m_viewportRect[0], h - (m_viewportRect[1] + m_viewportRect[3]), m_viewportRect[2], m_viewportRect[3]);
    gl.Clear(bits);
    gl.Disable(GL_SCISSOR_TEST);
}

void cGLDevice::DrawText(int x, int y, std::uint32_t color, const char* text)
{
    if (!OnGLThread() || !text || !*text)
        return;
    FlushState();
    if (!m_text)
        m_text = std::make_unique<cGLTextRenderer>();
    m_text->Draw(*this, x, y, color, text);
}

void cGLDevice::HandleSize(int width, int height)
{
    std::lock_guard<std::mutex> guard(m_stateMutex);
    m_pendingSize[0] = width;
    m_pendingSize[1] = height;
    m_sizePending = true;
}

void cGLDevice::Reset()
{
    std::lock_guard<std::mutex> guard(m_stateMutex);
    m_resetPending = true;
}

// ---- stored state ------------------------------------------------------------

void cGLDevice::GetWorldMatrix(matrix4* out)
{
    std::lock_guard<std::mutex> guard(m_stateMutex);
    if (out)
        *out = m_world;
}

void cGLDevice::SetWorldMatrix(const matrix4* matrix)
{
    if (!matrix)
        return;
    std::lock_guard<std::mutex> guard(m_stateMutex);
    m_world = *matrix;
    m_dirty |= kDirtyWorld;
}

void cGLDevice::GetViewMatrix(matrix4* out)
{
    std::lock_guard<std::mutex> guard(m_stateMutex);
    if (out)
        *out = m_view;
}

void cGLDevice::SetViewMatrix(const matrix4* matrix)
{
    if (!matrix)
        return;
    std::lock_guard<std::mutex> guard(m_stateMutex);
    m_view = *matrix;
    m_dirty |= kDirtyView;
}

void cGLDevice::GetProjectionMatrix(matrix4* out)
{
    std::lock_guard<std::mutex> guard(m_stateMutex);
    if (out)
        *out = m_projection;
}

void cGLDevice::SetProjectionMatrix(const matrix4* matrix)
{
    if (!matrix)
        return;
    std::lock_guard<std::mutex> guard(m_stateMutex);
    m_projection = *matrix;
    m_dirty |= kDirtyProjection;
}

void cGLDevice::SetOrthoProjection(float left, float right, float bottom, float top, float nearZ, float farZ)
{
    if (right == left || top == bottom || farZ == nearZ)
        return;
    float w = right - left, h = top - bottom, d = farZ - nearZ;
    matrix4 m(2 / w, 0, 0, 0, 0, 2 / h, 0, 0, 0, 0, 1 / d, 0, -(right + left) / w, -(top + bottom) / h, -nearZ / d, 1);
    SetProjectionMatrix(&m);
}

void cGLDevice::SetViewport(int x, int y, int width, int height, float minDepth, float maxDepth)
{
    std::lock_guard<std::mutex> guard(m_stateMutex);
    m_viewportRect[0] = x;
    m_viewportRect[1] = y;
    m_viewportRect[2] = width < 0 ? 0 : width;
    m_viewportRect[3] = height < 0 ? 0 : height;
    m_depthRange[0] = minDepth;
    m_depthRange[1] = maxDepth;
    m_dirty |= kDirtyViewport;
}

void cGLDevice::SetLightEnable(int index, bool on)
{
    std::lock_guard<std::mutex> guard(m_stateMutex);
    int owned = -1, free = -1;
    for (int s = 0; s < kHardwareLights; ++s) {
        if (m_slotOwner[s] == index)
            owned = s;
        else if (m_slotOwner[s] < 0 && free < 0)
            free = s;
    }
    if (on && owned < 0 && free >= 0) {
        m_slotOwner[free] = index;
        m_dirty |= kDirtyLights;
    } else if (!on && owned >= 0) {
        m_slotOwner[owned] = -1;
        m_dirty |= kDirtyLights;
    }
}

void cGLDevice::SetLight(int index, CKvoGraphics::Light* light)
{
    auto* ours = dynamic_cast<cGLLight*>(light);
    // An index EnableLight refuses could never be switched on.
    if (!ours || index < 0 || index > kMaxLightIndex)
        return;
    std::lock_guard<std::mutex> guard(m_stateMutex);
    m_lightValues[index] = ours->Values();
    for (int s = 0; s < kHardwareLights; ++s)
        if (m_slotOwner[s] == index)
            m_dirty |= kDirtyLights;
}

void cGLDevice::SetMaterial(CKvoGraphics::Material* material)
{
    auto* ours = dynamic_cast<cGLMaterial*>(material);
    if (!ours)
        return;
    std::lock_guard<std::mutex> guard(m_stateMutex);
    m_material = ours->Values();
    m_dirty |= kDirtyMaterial;
}

void cGLDevice::EnableFog(bool on)
{
    std::lock_guard<std::mutex> guard(m_stateMutex);
    m_fogEnabled = on;
}

void cGLDevice::SetFog(CKvoGraphics::Fog* fog)
{
    auto* ours = dynamic_cast<cGLFog*>(fog);
    if (!ours)
        return;
    std::lock_guard<std::mutex> guard(m_stateMutex);
    m_fog = ours->Values();
    m_dirty |= kDirtyFog;
}

void cGLDevice::EnableAlphaBlend(bool on)
{
    std::lock_guard<std::mutex> guard(m_stateMutex);
    m_alphaBlend = on;
}

void cGLDevice::EnableLighting(bool on)
{
    std::lock_guard<std::mutex> guard(m_stateMutex);
    m_lighting = on;
}

void cGLDevice::EnableDepthBuffer(bool on)
{
    std::lock_guard<std::mutex> guard(m_stateMutex);
    m_depthBuffer = on;
}

void cGLDevice::SetRenderFlags(int flags)
{
    std::lock_guard<std::mutex> guard(m_stateMutex);
    m_renderFlags = flags;
}

void cGLDevice::SetAntialiasing(bool on)
{
    std::lock_guard<std::mutex> guard(m_stateMutex);
    CKvoDevice::SetAntialiasing(on);
}

bool cGLDevice::GetAntialiasing()
{
    std::lock_guard<std::mutex> guard(m_stateMutex);
    return CKvoDevice::GetAntialiasing();
}

void cGLDevice::SetWireframe(bool on)
{
    std::lock_guard<std::mutex> guard(m_stateMutex);
    CKvoDevice::SetWireframe(on);
}

bool cGLDevice::GetWireframe()
{
    std::lock_guard<std::mutex> guard(m_stateMutex);
    return CKvoDevice::GetWireframe();
}

// Textures, texture stages and shader programs come with the library's
// texture support; until then the stages keep no texture and no program runs.
void cGLDevice::SetStageTexture(int, CKvoGraphics::Texture*) {}
void cGLDevice::SetStageState(int, int, int) {}
void cGLDevice::SetStageMatrix(int, const matrix4*) {}

void cGLDevice::GetDefaultStageMatrix(matrix4* out)
{
    if (out)
        out->MakeIdent();
}

void cGLDevice::SetVertexShader(CKvoGraphics::Shader* shader)
{
    m_vertexShader = shader;
}

void cGLDevice::SetFragmentShader(CKvoGraphics::Shader* shader)
{
    m_fragmentShader = shader;
}

int cGLDevice::GetMaxPrimitiveCount()
{
    // Indices are 16-bit: one draw addresses at most 65,535 vertices.
    return 65535 / 3;
}

// ---- applying the stored state --------------------------------------------

void cGLDevice::FlushState()
{
    const ZorvGLApi& gl = GL();
    std::lock_guard<std::mutex> guard(m_stateMutex);
    if (m_dirty & kDirtyViewport) {
        int h = Height();
        gl.Viewport(m_viewportRect[0], h - (m_viewportRect[1] + m_viewportRect[3]), m_viewportRect[2],
                    m_viewportRect[3]);
        gl.DepthRange(m_depthRange[0], m_depthRange[1]);
    }
    if (m_dirty & kDirtyProjection) {
        matrix4 projection = m_projection * kDepthRemap;
        gl.MatrixMode(GL_PROJECTION);
        gl.LoadMatrixf(projection.m);
    }
    if (m_dirty & (kDirtyView | kDirtyLights)) {
        // Light positions and directions are in world space: they are given
        // with the view alone on the model-view stack.
        gl.MatrixMode(GL_MODELVIEW);
        gl.LoadMatrixf(m_view.m);
        ApplyLights(gl);
        m_dirty |= kDirtyWorld;
    }
    if (m_dirty & (kDirtyView | kDirtyWorld)) {
        gl.MatrixMode(GL_MODELVIEW);
        gl.LoadMatrixf(m_view.m);
        gl.MultMatrixf(m_world.m);
    }
    if (m_dirty & kDirtyMaterial)
        ApplyMaterial(gl);
    if (m_dirty & kDirtyFog)
        ApplyFog(gl);
    m_dirty = 0;
    m_draw.lighting = m_lighting;
    m_draw.blend = m_alphaBlend;
    m_draw.depth = m_depthBuffer;
    m_draw.fog = m_fogEnabled && m_fog.mode >= 0 && m_fog.mode <= 2;
    m_draw.wireframe = m_wireframe;
    m_draw.flags = m_renderFlags;
    m_draw.emissive = m_material.emissive;
    m_draw.alpha = m_material.diffuse.a;
}

void cGLDevice::ApplyLights(const ZorvGLApi& gl)
{
    for (int s = 0; s < kHardwareLights; ++s) {
        GLenum id = GL_LIGHT0 + s;
        int owner = m_slotOwner[s];
        if (owner < 0) {
            gl.Disable(id);
            continue;
        }
        auto found = m_lightValues.find(owner);
        sGLLightValues light = found != m_lightValues.end() ? found->second : sGLLightValues();
        float c[4];
        Floats(light.ambient, c);
        gl.Lightfv(id, GL_AMBIENT, c);
        Floats(light.diffuse, c);
        gl.Lightfv(id, GL_DIFFUSE, c);
        Floats(light.specular, c);
        gl.Lightfv(id, GL_SPECULAR, c);
        if (light.type == eKvoLightDirectional) {
            // A directional light's position is the direction towards it.
            const float towards[4] = {-light.direction.x, -light.direction.y, -light.direction.z, 0};
            gl.Lightfv(id, GL_POSITION, towards);
            gl.Lightf(id, GL_SPOT_CUTOFF, 180);
            gl.Lightf(id, GL_CONSTANT_ATTENUATION, 1);
            gl.Lightf(id, GL_LINEAR_ATTENUATION, 0);
            gl.Lightf(id, GL_QUADRATIC_ATTENUATION, 0);
        } else {
            const float at[4] = {light.position.x, light.position.y, light.position.z, 1};
            gl.Lightfv(id, GL_POSITION, at);
            float a0 = light.attenuation[0], a1 = light.attenuation[1], a2 = light.attenuation[2];
            if (!(a0 > 0) && !(a1 > 0) && !(a2 > 0))
                a0 = 1;
            gl.Lightf(id, GL_CONSTANT_ATTENUATION, a0 > 0 ? a0 : 0);
            gl.Lightf(id, GL_LINEAR_ATTENUATION, a1 > 0 ? a1 : 0);
            gl.Lightf(id, GL_QUADRATIC_ATTENUATION, a2 > 0 ? a2 : 0);
            if (light.type == eKvoLightSpot) {
                const float direction[3] = {light.direction.x, light.direction.y, light.direction.z};
                gl.Lightfv(id, GL_SPOT_DIRECTION, direction);
                float outer = std::clamp(light.outerAngle * 57.29578f, 0.0f, 90.0f);
                float inner = std::clamp(light.innerAngle * 57.29578f, 0.0f, outer);
                // Full light inside the inner cone, fading towards the outer
                // one: the exponent halves the light at the inner angle.
                float exponent = 0;
                if (inner < outer && inner > 0.01f)
                    exponent = std::clamp(std::log(0.5f) / std::log(std::cos(inner / 57.29578f)), 0.0f, 128.0f);
                gl.Lightf(id, GL_SPOT_CUTOFF, outer);
                gl.Lightf(id, GL_SPOT_EXPONENT, exponent);
            } else {
                gl.Lightf(id, GL_SPOT_CUTOFF, 180);
            }
        }
        gl.Enable(id);
    }
}

void cGLDevice::ApplyMaterial(const ZorvGLApi& gl)
{
    float c[4];
    Floats(m_material.ambient, c);
    gl.Materialfv(GL_FRONT_AND_BACK, GL_AMBIENT, c);
    Floats(m_material.diffuse, c);
    gl.Materialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, c);
    Floats(m_material.specular, c);
    gl.Materialfv(GL_FRONT_AND_BACK, GL_SPECULAR, c);
    Floats(m_material.emissive, c);
    gl.Materialfv(GL_FRONT_AND_BACK, GL_EMISSION, c);
    gl.Materialf(GL_FRONT_AND_BACK, GL_SHININESS, std::clamp(m_material.power, 0.0f, 128.0f));
}

void cGLDevice::ApplyFog(const ZorvGLApi& gl)
{
    float c[4];
    Floats(m_fog.color, c);
    gl.Fogfv(GL_FOG_COLOR, c);
    switch (m_fog.mode) {
    case 1:
        gl.Fogi(GL_FOG_MODE, GL_EXP);
        break;
    case 2:
        gl.Fogi(GL_FOG_MODE, GL_EXP2);
        break;
    default:
        gl.Fogi(GL_FOG_MODE, GL_LINEAR);
        break;
    }
    gl.Fogf(GL_FOG_START, m_fog.start);
    gl.Fogf(GL_FOG_END, m_fog.end);
    gl.Fogf(GL_FOG_DENSITY, m_fog.density);
}

bool cGLDevice::PrepareDraw(bool litPrimitive)
{
    FlushState();
    const ZorvGLApi& gl = GL();
    const sDrawState& d = m_draw;
    bool lit = litPrimitive && d.lighting && (d.flags & 8);
    SetCapability(GL_LIGHTING, lit, &m_glLighting);
    bool useColors = true;
    int mode = 0;
    if (lit) {
        mode = ColorMaterialMode(d.flags);
        useColors = mode != 0;
    } else if (!litPrimitive && (d.flags & 8) && !(d.flags & 2)) {
        // Lines and points of a shape with a material and no colours show
        // its emissive colour.
        gl.Color4f(d.emissive.r, d.emissive.g, d.emissive.b, d.alpha);
        useColors = false;
    }
    if (mode != m_glColorMaterialMode) {
        if (mode) {
            gl.ColorMaterial(GL_FRONT_AND_BACK, static_cast<GLenum>(mode));
            SetCapability(GL_COLOR_MATERIAL, true, &m_glColorMaterial);
        } else {
            SetCapability(GL_COLOR_MATERIAL, false, &m_glColorMaterial);
        }
        // Colour tracking overwrote a material value: load the material again.
        if (m_glColorMaterialMode > 0) {
            std::lock_guard<std::mutex> guard(m_stateMutex);
            ApplyMaterial(gl);
        }
        m_glColorMaterialMode = mode;
    }
    SetCapability(GL_BLEND, d.blend, &m_glBlend);
    if (d.blend)
        gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (m_glDepth != (d.depth ? 1 : 0)) {
        SetCapability(GL_DEPTH_TEST, d.depth, &m_glDepth);
        gl.DepthMask(d.depth ? GL_TRUE : GL_FALSE);
    }
    SetCapability(GL_FOG, d.fog, &m_glFog);
    if (m_glWireframe != (d.wireframe ? 1 : 0)) {
        gl.PolygonMode(GL_FRONT_AND_BACK, d.wireframe ? GL_LINE : GL_FILL);
        m_glWireframe = d.wireframe ? 1 : 0;
    }
    return useColors;
}

void cGLDevice::SetClientArrays(bool normals, bool colors)
{
    const ZorvGLApi& gl = GL();
    if (m_glNormalArray != (normals ? 1 : 0)) {
        if (normals)
            gl.EnableClientState(GL_NORMAL_ARRAY);
        else
            gl.DisableClientState(GL_NORMAL_ARRAY);
        m_glNormalArray = normals ? 1 : 0;
    }
    if (m_glColorArray != (colors ? 1 : 0)) {
        if (colors)
            gl.EnableClientState(GL_COLOR_ARRAY);
        else
            gl.DisableClientState(GL_COLOR_ARRAY);
        m_glColorArray = colors ? 1 : 0;
    }
}
