/*
 * Implements the engine's render device on fixed-function OpenGL, keeping the wanted state apart
 * from the applied state. The matrix, light, material, fog and stage setters store values and
 * dirty bits under m_stateMutex without calling OpenGL. On the drawing thread FlushState loads
 * what is dirty and copies the switches into m_draw, and PrepareDraw turns that copy into
 * capabilities for one draw. BeginFrame must come first on that thread, because it claims the
 * context; until then Clear, DrawText and Present do nothing. Resizes, resets and the object names
 * left in m_garbage also wait for the next BeginFrame.
 */
#include "devices/zorvdx8/gl_device.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "devices/zorvdx8/gl_text.h"
#include "devices/zorvdx8/gl_texture.h"
#include "engine/core/kvo_error.h"
#include "platform/gl/gl_extensions.h"
#include "platform/gl/gl_thread_check.h"

namespace {

// The constructor increments before it reads, so the first device gets 1, and devices made at once
// on different threads still get different numbers.
std::atomic<std::uint64_t> g_deviceSerials{0};

// The engine's projections give depth 0..1; OpenGL clips -1..1. Applied
// after the projection: z' = 2 z - w.
const matrix4 kDepthRemap(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2, 0, 0, 0, -1, 1);

// The packed order is alpha, red, green, blue from the top byte down, but OpenGL wants alpha last:
// 0x80FF0000 becomes 1, 0, 0 and about 0.502.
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
    // OpenGL tracks one mode at a time and has a combined mode only for ambient with diffuse, so
    // those two win over emissive: flags 5 give the combined mode, 3 give GL_DIFFUSE, and 2 alone
    // gives GL_EMISSION.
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
    // -1 marks a free light slot; 0 would not do, since it is a valid light index.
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
        // The garbage record is shared and may outlive the device, so contextAlive changes under
        // the same lock as the lists. The pending names are dropped without a delete call because
        // the objects end with the context.
        std::lock_guard<std::mutex> guard(m_garbage->mutex);
        m_garbage->contextAlive = false;
        m_garbage->buffers.clear();
        m_garbage->textures.clear();
    }
    m_text.reset();
    // The stored stages and the drawing copy each hold a reference of their own, so a texture
    // present in both is released twice.
    for (int i = 0; i < kStages; ++i) {
        if (m_stages[i].texture)
            m_stages[i].texture->UnRef();
        if (m_drawStages[i].texture)
            m_drawStages[i].texture->UnRef();
        m_stages[i].texture = m_drawStages[i].texture = nullptr;
    }
    // A context can be unbound only by the thread it is current on; from another thread this call
    // would act on that thread's own binding.
    if (OnGLThread())
        m_context->ReleaseCurrent();
    m_context.reset();
}

bool cGLDevice::OnGLThread() const
{
    // The acquire load pairs with the release store in ClaimContext. It must stay the left
    // operand, so that m_glThread is read only after its value has been published.
    return m_contextReady.load(std::memory_order_acquire) && m_glThread == std::this_thread::get_id();
}

const ZorvGLApi& cGLDevice::GL() const
{
    ZorvGLNoteCall();
    ZORV_GL_ASSERT_OWNER(m_glThread);
    return m_context->Api();
}

// The first thread to get here becomes the owner of the context for the life of the device; a call
// from another thread then gets false. When MakeCurrent fails nothing is recorded, so the next
// frame tries again.
bool cGLDevice::ClaimContext()
{
    if (m_contextReady.load(std::memory_order_acquire))
        return m_glThread == std::this_thread::get_id();
    if (!m_context->MakeCurrent())
        throw CKvoError("The OpenGL context cannot be made current");
    // The owner is stored before InitDefaults runs, because GL() checks the calling thread against
    // it.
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
    // The renderer string tells software rasterizers apart by name. A null string counts as not
    // accelerated.
    const char* renderer = reinterpret_cast<const char*>(gl.GetString(GL_RENDERER));
    m_hardwareAccelerated = renderer && !std::strstr(renderer, "llvmpipe") && !std::strstr(renderer, "softpipe") &&
                            !std::strstr(renderer, "Software");
    gl.Enable(GL_DEPTH_TEST);
    gl.DepthFunc(GL_LEQUAL);
    gl.DepthMask(GL_TRUE);
    gl.Enable(GL_CULL_FACE);
    gl.CullFace(GL_BACK);
    gl.FrontFace(GL_CCW);
    // Scaling in the world matrix also changes the length of normals, and with it the brightness
    // of lit surfaces; OpenGL therefore brings them back to unit length.
    gl.Enable(GL_NORMALIZE);
    gl.ShadeModel(GL_SMOOTH);
    const float black[4] = {0, 0, 0, 1};
    // OpenGL starts with a global ambient light of 0.2. Black removes it, so that only the
    // engine's lights and the emissive colour brighten a surface.
    gl.LightModelfv(GL_LIGHT_MODEL_AMBIENT, black);
    gl.LightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_TRUE);
    gl.LightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
    // Picture rows are packed without padding. Under OpenGL's default alignment of 4, a row of
    // five 3-byte pixels would be taken as 16 bytes instead of 15, and the picture would shear.
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.Hint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    gl.EnableClientState(GL_VERTEX_ARRAY);
    InvalidateAppliedState();
}

void cGLDevice::InvalidateAppliedState()
{
    // -1 equals neither 0 nor 1, so the next comparison with each of these records fails and the
    // OpenGL call is made again. Code that changes OpenGL state behind the records has to reset
    // them in this way.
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
    // Skips the call when OpenGL is already known to be in the wanted state. The record is right
    // only if each change of this capability goes through here or resets the record to -1.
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
        // The requests are copied and cleared in one step and carried out after the lock is
        // released. A size that arrives in the meantime sets the flag again and is handled by the
        // next frame.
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
    std::vector<unsigned int> dead, deadTextures;
    {
        // Swapping empties the shared lists quickly; the OpenGL deletes then run without holding
        // up threads that want to add names.
        std::lock_guard<std::mutex> guard(m_garbage->mutex);
        dead.swap(m_garbage->buffers);
        deadTextures.swap(m_garbage->textures);
    }
    const ZorvGLApi& gl = GL();
    if (!dead.empty() && gl.DeleteBuffers)
        gl.DeleteBuffers(static_cast<GLsizei>(dead.size()), dead.data());
    if (!deadTextures.empty()) {
        gl.DeleteTextures(static_cast<GLsizei>(deadTextures.size()), deadTextures.data());
    }
    // Measured after the resize above, so that the viewport is made for the new area.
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
    // Drawing must be complete before the pixels are read, and the capture must come before Swap,
    // after which the content of a window's back buffer is undefined.
    GL().Finish();
    if (m_captureFrames) {
        std::vector<unsigned char> frame;
        int w = 0, h = 0;
        if (m_context->Capture(&frame, &w, &h)) {
            std::lock_guard<std::mutex> guard(m_frameMutex);
            // Only the buffers change hands under the lock; the slow copy out of OpenGL was made
            // before it, so ReadFrame waits briefly at most.
            m_frame.swap(frame);
            m_frameSize[0] = w;
            m_frameSize[1] = h;
        }
    }
    m_context->Swap();
}

int cGLDevice::ReadFrame(unsigned char* rgba, int capacity, int* width, int* height)
{
    // For a window, the first call switches capturing on, and pixels are there only after a later
    // Present. Until then the call returns 0.
    m_captureFrames = true;
    std::lock_guard<std::mutex> guard(m_frameMutex);
    if (width)
        *width = m_frameSize[0];
    if (height)
        *height = m_frameSize[1];
    int bytes = static_cast<int>(m_frame.size());
    // The size is reported even when no pixels are copied, so a caller can pass null first,
    // allocate, and call again. A 640 by 480 frame needs 1,228,800 bytes; a smaller capacity gives
    // 0, never a partial frame.
    if (!rgba || bytes == 0 || capacity < bytes)
        return 0;
    std::memcpy(rgba, m_frame.data(), m_frame.size());
    return bytes;
}

void cGLDevice::Clear(bool target, bool depth, std::uint32_t color, float z)
{
    if (!OnGLThread() || (!target && !depth))
        return;
    // Loads a pending viewport and the other stored state before the clear.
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
        // The depth mask was just changed without going through PrepareDraw, so its record is made
        // unknown; the next draw then sets both the depth test and the mask.
        m_glDepth = -1;
        gl.ClearDepth(z);
        bits |= GL_DEPTH_BUFFER_BIT;
    }
    // Only the viewport is cleared.
    int h = Height();
    gl.Enable(GL_SCISSOR_TEST);
    // OpenGL's clear ignores the viewport but obeys the scissor box, which counts y from the
    // bottom. In an area 600 high, a viewport at y 100 with height 200 gives a scissor y of 600 -
    // 300 = 300.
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
    // Only the newest size is kept: several calls between two frames lead to one resize, done by
    // BeginFrame on the drawing thread.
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
    // An empty range on an axis would divide by zero below; the call is ignored and the earlier
    // projection stays.
    if (right == left || top == bottom || farZ == nearZ)
        return;
    float w = right - left, h = top - bottom, d = farZ - nearZ;
    // With left 0 and right 800, x runs from -1 to 1. Depth goes to 0..1 as in the engine's other
    // projections: with near 1 and far 101, z = 1 gives 0 and z = 101 gives 1. FlushState converts
    // that to OpenGL's range.
    matrix4 m(2 / w, 0, 0, 0, 0, 2 / h, 0, 0, 0, 0, 1 / d, 0, -(right + left) / w, -(top + bottom) / h, -nearZ / d, 1);
    SetProjectionMatrix(&m);
}

void cGLDevice::SetViewport(int x, int y, int width, int height, float minDepth, float maxDepth)
{
    std::lock_guard<std::mutex> guard(m_stateMutex);
    m_viewportRect[0] = x;
    m_viewportRect[1] = y;
    // OpenGL rejects a negative width or height with an error and would keep the old viewport, so
    // such values become 0.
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
    // One pass finds both the slot this light holds and the first free one. When all slots are
    // taken, switching on another light has no effect, and it must be switched on again after a
    // slot is freed.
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
    // The values are copied, so a later change to the light object shows only after another
    // SetLight. For a light without a slot no dirty bit is needed, because SetLightEnable sets it
    // when a slot is given.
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
    // No dirty bit is set here or in the other plain switches: FlushState copies them into m_draw
    // on each call, whatever is dirty.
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

void cGLDevice::SetStageTexture(int stage, CKvoGraphics::Texture* texture)
{
    if (stage < 0 || stage >= kStages)
        return;
    // The new reference is taken before the old one is dropped, so setting the same texture again
    // cannot bring its count to zero in between.
    if (texture)
        texture->Ref();
    CKvoGraphics::Texture* old;
    {
        std::lock_guard<std::mutex> guard(m_stateMutex);
        old = m_stages[stage].texture;
        m_stages[stage].texture = texture;
        m_dirty |= kDirtyStages;
    }
    if (old)
        old->UnRef();
}

void cGLDevice::SetStageState(int stage, int state, int value)
{
    // An unknown stage or state is ignored rather than stored, since both index fixed-size arrays.
    if (stage < 0 || stage >= kStages || state < 0 || state >= sGLStage::kStates)
        return;
    std::lock_guard<std::mutex> guard(m_stateMutex);
    m_stages[stage].states[state] = value;
    m_dirty |= kDirtyStages;
}

void cGLDevice::SetStageMatrix(int stage, const matrix4* matrix)
{
    if (stage < 0 || stage >= kStages || !matrix)
        return;
    std::lock_guard<std::mutex> guard(m_stateMutex);
    m_stages[stage].matrix = *matrix;
    m_dirty |= kDirtyStages;
}

void cGLDevice::GetDefaultStageMatrix(matrix4* out)
{
    // (s, t, 1) becomes (s, 1 - t): texture coordinates count t upwards,
    // pictures are loaded with their bottom row first.
    if (out)
        *out = matrix4(1, 0, 0, 0, 0, -1, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1);
}

void cGLDevice::SetVertexShader(CKvoGraphics::Shader* shader)
{
    m_vertexShader = shader;
}

void cGLDevice::SetFragmentShader(CKvoGraphics::Shader* shader)
{
    m_fragmentShader = shader;
}

// Counts triangles that share no vertices, three each, which gives 21,845.
int cGLDevice::GetMaxPrimitiveCount()
{
    // Indices are 16-bit: one draw addresses at most 65,535 vertices.
    return 65535 / 3;
}

// ---- applying the stored state --------------------------------------------

void cGLDevice::FlushState()
{
    const ZorvGLApi& gl = GL();
    // Held for the whole flush, so that a setter on another thread cannot change a value between
    // its loading and the clearing of the dirty bits, which would lose the change.
    std::lock_guard<std::mutex> guard(m_stateMutex);
    if (m_dirty & kDirtyViewport) {
        int h = Height();
        gl.Viewport(m_viewportRect[0], h - (m_viewportRect[1] + m_viewportRect[3]), m_viewportRect[2],
                    m_viewportRect[3]);
        gl.DepthRange(m_depthRange[0], m_depthRange[1]);
    }
    if (m_dirty & kDirtyProjection) {
        // With row vectors the left matrix acts first, so the remap works on projected depth: 0.25
        // with w = 1 becomes -0.5.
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
        // The model-view matrix now holds the view alone, so the world matrix has to be multiplied
        // in again even if it did not change.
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
    if (m_dirty & kDirtyStages) {
        for (int i = 0; i < kStages; ++i) {
            // m_drawStages gets references of its own, so the drawing thread can use these
            // textures without the lock while setters replace the stored ones. As in
            // SetStageTexture, the new reference comes before the release.
            CKvoGraphics::Texture* old = m_drawStages[i].texture;
            m_drawStages[i] = m_stages[i];
            if (m_drawStages[i].texture)
                m_drawStages[i].texture->Ref();
            if (old)
                old->UnRef();
        }
        // Stage settings are not sent to OpenGL here; the flag leaves that to the next
        // PrepareDraw, which clears it.
        m_stagesChanged = true;
    }
    m_dirty = 0;
    m_draw.lighting = m_lighting;
    m_draw.blend = m_alphaBlend;
    m_draw.depth = m_depthBuffer;
    // A fog mode outside 0 to 2 counts as no fog, even when fog is enabled.
    m_draw.fog = m_fogEnabled && m_fog.mode >= 0 && m_fog.mode <= 2;
    m_draw.wireframe = m_wireframe;
    m_draw.flags = m_renderFlags;
    m_draw.emissive = m_material.emissive;
    m_draw.alpha = m_material.diffuse.a;
}

// The caller must hold m_stateMutex and have the view alone in the model-view matrix, because
// OpenGL transforms a light's position and direction by the matrix that is current when they are
// set.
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
        // A light switched on before its values were set is drawn with default values.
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
            // The slot may have belonged to a spot or point light before, so the cutoff and the
            // attenuation are put back to neutral values.
            gl.Lightf(id, GL_SPOT_CUTOFF, 180);
            gl.Lightf(id, GL_CONSTANT_ATTENUATION, 1);
            gl.Lightf(id, GL_LINEAR_ATTENUATION, 0);
            gl.Lightf(id, GL_QUADRATIC_ATTENUATION, 0);
        } else {
            const float at[4] = {light.position.x, light.position.y, light.position.z, 1};
            gl.Lightfv(id, GL_POSITION, at);
            float a0 = light.attenuation[0], a1 = light.attenuation[1], a2 = light.attenuation[2];
            // With all three factors at zero OpenGL would divide by zero, so a constant factor of
            // 1 stands for no falloff. The negated comparison also catches values that are not a
            // number.
            if (!(a0 > 0) && !(a1 > 0) && !(a2 > 0))
                a0 = 1;
            gl.Lightf(id, GL_CONSTANT_ATTENUATION, a0 > 0 ? a0 : 0);
            gl.Lightf(id, GL_LINEAR_ATTENUATION, a1 > 0 ? a1 : 0);
            gl.Lightf(id, GL_QUADRATIC_ATTENUATION, a2 > 0 ? a2 : 0);
            if (light.type == eKvoLightSpot) {
                const float direction[3] = {light.direction.x, light.direction.y, light.direction.z};
                gl.Lightfv(id, GL_SPOT_DIRECTION, direction);
                // The angles arrive in radians and OpenGL takes degrees. Its cutoff must lie in
                // 0..90 or be exactly 180, hence the clamp; the inner cone is also kept from
                // exceeding the outer one.
                float outer = std::clamp(light.outerAngle * 57.29578f, 0.0f, 90.0f);
                float inner = std::clamp(light.innerAngle * 57.29578f, 0.0f, outer);
                // Full light inside the inner cone, fading towards the outer
                // one: the exponent halves the light at the inner angle.
                float exponent = 0;
                // OpenGL multiplies the light by the cosine of the angle raised to the exponent,
                // so an inner angle of 30 degrees gives ln 0.5 / ln 0.866, about 4.8. At 5 degrees
                // the result is about 182 and is cut to the allowed 128. Near 0 the divisor
                // vanishes, so tiny angles keep exponent 0.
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

// Reads m_material, so the caller must hold m_stateMutex: FlushState does already, while
// PrepareDraw takes it for the call.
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
    // OpenGL accepts a shininess of 0 to 128 only and would otherwise keep the previous value.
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
    // Mode 0 is linear fog. Modes outside the known range also land here, but FlushState has
    // switched fog off for them.
    default:
        gl.Fogi(GL_FOG_MODE, GL_LINEAR);
        break;
    }
    gl.Fogf(GL_FOG_START, m_fog.start);
    gl.Fogf(GL_FOG_END, m_fog.end);
    gl.Fogf(GL_FOG_DENSITY, m_fog.density);
}

// Brings OpenGL to the state for one draw and answers whether the vertices' own colours are to be
// used. When the answer is false, the colour comes from the material or from the current colour
// set here.
bool cGLDevice::PrepareDraw(bool litPrimitive)
{
    FlushState();
    const ZorvGLApi& gl = GL();
    const sDrawState& d = m_draw;
    // Lighting needs all three: a primitive that can be lit, the lighting switch, and flag 8,
    // which marks a shape with a material. With flags 8 the material alone colours it; with 9 the
    // vertex colours replace the diffuse part.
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
            // The mode is chosen before tracking is enabled, because enabling copies the current
            // colour at once into whichever material property is selected.
            gl.ColorMaterial(GL_FRONT_AND_BACK, static_cast<GLenum>(mode));
            SetCapability(GL_COLOR_MATERIAL, true, &m_glColorMaterial);
        } else {
            SetCapability(GL_COLOR_MATERIAL, false, &m_glColorMaterial);
        }
        // Colour tracking overwrote a material value: load the material again.
        if (m_glColorMaterialMode > 0) {
            // FlushState has released the lock by now, and m_material may be set from another
            // thread.
            std::lock_guard<std::mutex> guard(m_stateMutex);
            ApplyMaterial(gl);
        }
        m_glColorMaterialMode = mode;
    }
    SetCapability(GL_BLEND, d.blend, &m_glBlend);
    if (d.blend)
        gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // The record is compared before SetCapability updates it, since it stands for the depth mask
    // as well as the depth test.
    if (m_glDepth != (d.depth ? 1 : 0)) {
        SetCapability(GL_DEPTH_TEST, d.depth, &m_glDepth);
        gl.DepthMask(d.depth ? GL_TRUE : GL_FALSE);
    }
    SetCapability(GL_FOG, d.fog, &m_glFog);
    if (m_stagesChanged) {
        ApplyStages(gl);
        m_stagesChanged = false;
    }
    // The polygon mode is no capability, so its record is kept by hand instead of through
    // SetCapability.
    if (m_glWireframe != (d.wireframe ? 1 : 0)) {
        gl.PolygonMode(GL_FRONT_AND_BACK, d.wireframe ? GL_LINE : GL_FILL);
        m_glWireframe = d.wireframe ? 1 : 0;
    }
    return useColors;
}

sGLStage cGLDevice::GetStage(int stage) const
{
    std::lock_guard<std::mutex> guard(m_stateMutex);
    // The copy holds no reference to its texture; FlushState adds one by hand after the same kind
    // of copy. An invalid stage gives default values.
    return stage >= 0 && stage < kStages ? m_stages[stage] : sGLStage();
}

namespace {

GLint ArgumentSource(int code, int stage)
{
    switch (code) {
    case 0:
        return GL_TEXTURE;
    case 1:
        // Stage 0 has no stage below it, so "what is below" means the vertex or lighting colour
        // there.
        return stage == 0 ? GL_PRIMARY_COLOR : GL_PREVIOUS;
    case 4:
        return GL_CONSTANT;
    default:
        return GL_PRIMARY_COLOR;
    }
}

// The combiner of one channel group (colour or alpha) for a mode code.
// Modes that fixed-function OpenGL cannot express are approximated: 13 to 15
// add, and the blend factor's alpha is 1.
void SetCombine(const ZorvGLApi& gl, bool alpha, int mode, GLint arg1, GLint arg2)
{
    const GLenum combine = alpha ? GL_COMBINE_ALPHA : GL_COMBINE_RGB;
    const GLenum src0 = alpha ? GL_SRC0_ALPHA : GL_SRC0_RGB, src1 = alpha ? GL_SRC1_ALPHA : GL_SRC1_RGB,
                 src2 = alpha ? GL_SRC2_ALPHA : GL_SRC2_RGB;
    const GLenum op0 = alpha ? GL_OPERAND0_ALPHA : GL_OPERAND0_RGB, op1 = alpha ? GL_OPERAND1_ALPHA : GL_OPERAND1_RGB,
                 op2 = alpha ? GL_OPERAND2_ALPHA : GL_OPERAND2_RGB;
    const GLint operand = alpha ? GL_SRC_ALPHA : GL_SRC_COLOR;
    const GLenum scale = alpha ? GL_ALPHA_SCALE : GL_RGB_SCALE;
    // Mode 0 and unknown modes keep these values: the two arguments multiplied, with a scale of 1.
    GLint function = GL_MODULATE;
    GLint s0 = arg1, s1 = arg2, s2 = GL_TEXTURE;
    GLint o0 = operand, o1 = operand, o2 = GL_SRC_ALPHA;
    int factor = 1;
    switch (mode) {
    case 0:
        break;
    case 1: // the texture replaces what is below
        function = GL_REPLACE;
        s0 = GL_TEXTURE;
        break;
    case 2:
        factor = 2;
        break;
    case 3:
        factor = 4;
        break;
    case 4:
    case 13:
    case 14:
    case 15:
        function = GL_ADD;
        break;
    case 5:
        function = GL_ADD_SIGNED;
        break;
    case 6:
        function = GL_ADD_SIGNED;
        factor = 2;
        break;
    case 7:
        function = GL_SUBTRACT;
        break;
    case 8: // a + b - a b = a + b (1 - a): interpolate between 1 and b by a
        function = GL_INTERPOLATE;
        // The constant has to be 1 for this formula, which ApplyStages ensures by loading white as
        // the environment colour. With a = b = 0.5 the result is 0.75.
        s0 = GL_CONSTANT;
        s1 = arg2;
        s2 = arg1;
        o2 = operand;
        break;
    case 9:
        function = GL_INTERPOLATE;
        s2 = GL_PRIMARY_COLOR;
        break;
    case 10:
        // Gives arg1 * f + arg2 * (1 - f), where f is the alpha of the source named in s2; modes 9
        // to 12 differ only in that source.
        function = GL_INTERPOLATE;
        s2 = GL_TEXTURE;
        break;
    case 11:
        function = GL_INTERPOLATE;
        s2 = GL_CONSTANT;
        break;
    case 12:
        function = GL_INTERPOLATE;
        s2 = GL_PREVIOUS;
        break;
    case 16: // off: what is below passes
        function = GL_REPLACE;
        s0 = GL_PREVIOUS;
        break;
    case 17:
        function = GL_REPLACE;
        s0 = arg1;
        break;
    case 18:
        function = GL_REPLACE;
        s0 = arg2;
        break;
    case 19:
        // OpenGL has no dot product for the alpha channel alone, so alpha is multiplied instead.
        function = alpha ? GL_MODULATE : GL_DOT3_RGB;
        break;
    default:
        break;
    }
    // All sources are loaded whatever the function; those it does not read have no effect. The
    // scale must be written each time too, or the factor 2 or 4 of an earlier mode would remain.
    gl.TexEnvi(GL_TEXTURE_ENV, combine, function);
    gl.TexEnvi(GL_TEXTURE_ENV, src0, s0);
    gl.TexEnvi(GL_TEXTURE_ENV, op0, o0);
    gl.TexEnvi(GL_TEXTURE_ENV, src1, s1);
    gl.TexEnvi(GL_TEXTURE_ENV, op1, o1);
    gl.TexEnvi(GL_TEXTURE_ENV, src2, s2);
    gl.TexEnvi(GL_TEXTURE_ENV, op2, o2);
    gl.TexEnvi(GL_TEXTURE_ENV, scale, factor);
}

void SetTexGen(const ZorvGLApi& gl, int mode)
{
    const GLenum coords[3] = {GL_S, GL_T, GL_R};
    const GLenum caps[3] = {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R};
    GLint generated = 0;
    // Sphere mapping defines only S and T; OpenGL refuses it for R. The other generated modes need
    // all three coordinates.
    int count = 2;
    switch (mode) {
    case 1:
        generated = GL_SPHERE_MAP;
        break;
    case 2:
        generated = GL_NORMAL_MAP;
        count = 3;
        break;
    case 3:
        generated = GL_EYE_LINEAR;
        count = 3;
        break;
    case 4:
        generated = GL_REFLECTION_MAP;
        count = 3;
        break;
    default:
        break;
    }
    for (int i = 0; i < 3; ++i) {
        if (generated && i < count) {
            gl.TexGeni(coords[i], GL_TEXTURE_GEN_MODE, generated);
            gl.Enable(caps[i]);
        } else {
            // Going from a mode with three coordinates to sphere mapping turns R off here, and
            // mode 0 turns off all three.
            gl.Disable(caps[i]);
        }
    }
}

} // namespace

void cGLDevice::ApplyStages(const ZorvGLApi& gl)
{
    // At least one unit is used even if none was reported, and never more than the device has
    // stages.
    const int units = std::min(kStages, std::max(1, m_textureLevels));
    const bool multi = gl.ActiveTexture != nullptr;
    int drawn = 0;
    for (int i = 0; i < units; ++i) {
        if (i > 0 && !multi)
            break;
        if (multi)
            gl.ActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(i));
        const sGLStage& stage = m_drawStages[i];
        auto* texture = dynamic_cast<cGLTexture*>(stage.texture);
        // Stages must follow each other without a gap: drawn equals i only while each earlier
        // stage was used. With textures on stages 0 and 2, only stage 0 is drawn.
        const bool on = texture && stage.states[8] != 16 && drawn == i;
        // Both targets are switched off first because an enabled cube map takes precedence over a
        // 2-D texture on the same unit.
        gl.Disable(GL_TEXTURE_2D);
        gl.Disable(GL_TEXTURE_CUBE_MAP);
        // A texture that cannot be bound counts as a gap, so the stages after it stay off too.
        if (!on || !texture->Bind(*this)) {
            SetTexGen(gl, 0);
            continue;
        }
        const GLenum target = texture->IsCube() ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
        gl.Enable(target);
        // Wrap modes belong to the texture object and not to the unit, so they are set after Bind
        // and again for each stage that uses the texture.
        gl.TexParameteri(target, GL_TEXTURE_WRAP_S, stage.states[0] ? GL_CLAMP_TO_EDGE : GL_REPEAT);
        gl.TexParameteri(target, GL_TEXTURE_WRAP_T, stage.states[1] ? GL_CLAMP_TO_EDGE : GL_REPEAT);
        if (texture->IsCube())
            gl.TexParameteri(target, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
        gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
        const float white[4] = {1, 1, 1, 1};
        gl.TexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, white);
        SetCombine(gl, false, stage.states[8], ArgumentSource(stage.states[4], i), ArgumentSource(stage.states[5], i));
        // Without alpha states the texture's alpha scales what is below.
        const int alphaMode = stage.states[9];
        SetCombine(gl, true, alphaMode == 16 ? 16 : alphaMode, ArgumentSource(stage.states[6], i),
                   ArgumentSource(stage.states[7], i));
        SetTexGen(gl, stage.states[10]);
        gl.MatrixMode(GL_TEXTURE);
        if (texture->IsCube() || stage.states[3]) {
            gl.LoadIdentity();
        } else {
            // The engine's 2-D stage matrix acts on (s, t, 1) and counts t
            // downwards; OpenGL gives (s, t, 0, 1) and counts t upwards.
            const float* e = stage.matrix.m;
            // Flips t on both sides of the engine's matrix. The default stage matrix has e[5] = -1
            // and e[9] = 1, which gives the identity here, so plain texture coordinates pass
            // unchanged.
            const float gm[16] = {e[0], -e[1], 0, 0, e[4], -e[5], 0, 0, 0, 0, 1, 0, e[8], 1 - e[9], 0, 1};
            gl.LoadMatrixf(gm);
        }
        gl.MatrixMode(GL_MODELVIEW);
        ++drawn;
    }
    if (multi)
        gl.ActiveTexture(GL_TEXTURE0);
    // SetTexCoordArrays reads this count to decide which units get a coordinate array, so the
    // stages must be applied before the arrays are set.
    m_glStageCount = drawn;
}

void cGLDevice::ClearStagesForOverlay()
{
    const ZorvGLApi& gl = GL();
    const bool multi = gl.ActiveTexture != nullptr;
    const int units = std::min(kStages, std::max(1, m_textureLevels));
    // Runs from the last unit down, so that unit 0 is the active one when the loop ends.
    for (int i = units - 1; i >= 0; --i) {
        if (i > 0 && !multi)
            continue;
        if (multi)
            gl.ActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(i));
        gl.Disable(GL_TEXTURE_2D);
        gl.Disable(GL_TEXTURE_CUBE_MAP);
        SetTexGen(gl, 0);
        gl.MatrixMode(GL_TEXTURE);
        gl.LoadIdentity();
    }
    gl.MatrixMode(GL_MODELVIEW);
    SetTexCoordArraysOff();
    m_glStageCount = 0;
    // The stages in OpenGL no longer match m_drawStages, so the next PrepareDraw has to apply them
    // again even if no setter was called.
    m_stagesChanged = true;
}

void cGLDevice::SetTexCoordArraysOff()
{
    // A null pointer turns the array off on each unit in use; the count is put back afterwards, so
    // the caller's record of drawn stages survives.
    const int saved = m_glStageCount;
    m_glStageCount = 0;
    SetTexCoordArrays(nullptr, 0);
    m_glStageCount = saved;
}

void cGLDevice::SetTexCoordArrays(const void* pointer, int stride)
{
    const ZorvGLApi& gl = GL();
    const bool multi = gl.ClientActiveTexture != nullptr;
    const int units = std::min(kStages, std::max(1, m_textureLevels));
    for (int i = 0; i < units; ++i) {
        if (i > 0 && !multi)
            break;
        if (multi)
            gl.ClientActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(i));
        // Each drawn stage reads the same pairs of floats, and its own texture matrix makes the
        // difference. Units past the count are switched off, or they would go on reading the
        // pointer of an earlier draw.
        if (pointer && i < m_glStageCount) {
            gl.EnableClientState(GL_TEXTURE_COORD_ARRAY);
            gl.TexCoordPointer(2, GL_FLOAT, stride, pointer);
        } else {
            gl.DisableClientState(GL_TEXTURE_COORD_ARRAY);
        }
    }
    if (multi)
        gl.ClientActiveTexture(GL_TEXTURE0);
}

void cGLDevice::SetClientArrays(bool normals, bool colors)
{
    const ZorvGLApi& gl = GL();
    // With the colour array off, OpenGL uses the current colour, which is how the colour set by
    // PrepareDraw reaches lines and points.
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
