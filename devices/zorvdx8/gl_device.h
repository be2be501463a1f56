// The device of our graphics-device library: the engine's CKvoDevice over
// OpenGL, on an X11 window through GLX or off screen through OSMesa.
//
// Threads: OpenGL is called only on the thread that owns the context, the
// one whose BeginFrame first made it current (the render thread). Every
// other call stores its values only: matrices, lights, material, fog, render
// states and the window size are applied on the owning thread before the
// next draw or frame; draws, clears and presents made on another thread do
// nothing there.
//
// Mapping of the engine's conventions: matrices are row vectors stored row
// by row, which is OpenGL's column-vector layout, so they load unchanged;
// projections give depth 0..1 and are followed by a remap to OpenGL's -1..1;
// counter-clockwise triangles on the screen are front faces and back faces
// are culled; any logical light index is given one of the eight hardware
// lights while it is on.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "devices/zorvdx8/gl_context.h"
#include "devices/zorvdx8/gl_objects.h"
#include "engine/render/kvo_device.h"

class cGLTextRenderer;

// One texture stage as the engine set it: the texture (one reference held),
// the stage states and the stage matrix. States: 0 and 1 clamp s and t
// (1) or repeat them (0); 2 filtered minification; 3 a cube texture;
// 4, 5 the colour arguments and 6, 7 the alpha arguments (0 the texture,
// 1 the current colour, 2 the diffuse colour, 3 the specular colour, 4 the
// factor); 8 the colour and 9 the alpha combine mode (the MultiTexture mode
// codes 0 to 19; 16 turns the stage off); 10 texture-coordinate generation
// (0 off, 1 sphere, 2 camera-space normal, 3 camera-space position, 4
// camera-space reflection vector).
struct sGLStage {
    static constexpr int kStates = 11;
    CKvoGraphics::Texture* texture = nullptr;
    int states[kStates] = {0, 0, 0, 0, 0, 1, 1, 0, 16, 16, 0};
    matrix4 matrix = matrix4(1, 0, 0, 0, 0, -1, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1);
};

// Buffer names whose buffers went away off the context's thread, deleted on
// it at the next frame. Shared by the device and its buffers, so either may
// go first.
struct sGLGarbage {
    std::mutex mutex;
    std::vector<unsigned int> buffers;
    std::vector<unsigned int> textures;
    bool contextAlive = true;
};

class cGLDevice : public CKvoDevice {
public:
    static constexpr int kHardwareLights = 8;
    static constexpr int kStages = 8;
    static constexpr int kDefaultWidth = 512;
    static constexpr int kDefaultHeight = 384;

    // A null window makes an off-screen device of the default size.
    cGLDevice(HWND window, cApplication* app);
    ~cGLDevice() override;

    void SetLightEnable(int index, bool on) override;
    void BeginScene() override;
    void EndScene() override;
    void GetWorldMatrix(matrix4* out) override;
    void SetWorldMatrix(const matrix4* matrix) override;
    void GetViewMatrix(matrix4* out) override;
    void SetViewMatrix(const matrix4* matrix) override;
    void GetProjectionMatrix(matrix4* out) override;
    void SetProjectionMatrix(const matrix4* matrix) override;
    void SetOrthoProjection(float left, float right, float bottom, float top, float nearZ, float farZ) override;
    void SetViewport(int x, int y, int width, int height, float minDepth, float maxDepth) override;
    void Clear(bool target, bool depth, std::uint32_t color, float z) override;
    void Present(int flags) override;
    void DrawText(int x, int y, std::uint32_t color, const char* text) override;
    void SetMaterial(CKvoGraphics::Material* material) override;
    void SetStageTexture(int stage, CKvoGraphics::Texture* texture) override;
    void SetStageState(int stage, int state, int value) override;
    void SetStageMatrix(int stage, const matrix4* matrix) override;
    void GetDefaultStageMatrix(matrix4* out) override;
    void SetLight(int index, CKvoGraphics::Light* light) override;
    void EnableDepthBuffer(bool on) override;
    void EnableFog(bool on) override;
    void SetFog(CKvoGraphics::Fog* fog) override;
    void EnableAlphaBlend(bool on) override;
    void EnableLighting(bool on) override;
    void SetRenderFlags(int flags) override;
    void HandleSize(int width, int height) override;
    void BeginFrame() override;
    void Reset() override;
    int ReadFrame(unsigned char* rgba, int capacity, int* width, int* height) override;
    void SetVertexShader(CKvoGraphics::Shader* shader) override;
    void SetFragmentShader(CKvoGraphics::Shader* shader) override;
    int GetMaxPrimitiveCount() override;
    void SetAntialiasing(bool on) override;
    bool GetAntialiasing() override;
    void SetWireframe(bool on) override;
    bool GetWireframe() override;

    // For the buffers and the text renderer, on the context's thread.
    // Whether the calling thread owns the current context.
    bool OnGLThread() const;
    // The entry points; each use counts as a GL call of the calling thread,
    // and debug builds stop when that thread does not own the context.
    const ZorvGLApi& GL() const;
    // Applies the stored state for a draw of a lit or unlit primitive;
    // answers whether the vertex colours are used.
    bool PrepareDraw(bool litPrimitive);
    // The client arrays enabled for the next draw.
    void SetClientArrays(bool normals, bool colors);
    // Texture coordinates for every stage that draws, from the array (null:
    // none); the array's pointer is as for the other client arrays.
    void SetTexCoordArrays(const void* pointer, int stride);
    // Turns every texture unit off with plain texture matrices, for drawing
    // of the library's own (text, outlines); the stages are applied again at
    // the next draw.
    void ClearStagesForOverlay();
    // A copy of a stage as the engine set it last (the texture without a
    // reference), for tests.
    sGLStage GetStage(int stage) const;
    // Whether vertex colours may be given in the engine's packed byte order.
    bool HasBgraColors() const { return m_bgraColors; }
    // The buffer whose arrays are bound (0 none); buffers skip rebinding.
    std::uint64_t BoundBinding() const { return m_boundBinding; }
    void SetBoundBinding(std::uint64_t binding) { m_boundBinding = binding; }
    const std::shared_ptr<sGLGarbage>& Garbage() const { return m_garbage; }
    std::uint64_t Serial() const { return m_serial; }
    // The matrices changed behind the stored state (text drawing).
    void InvalidateAppliedState();

protected:
    bool MeasureClientArea(RECT* client, POINT* screenOrigin) override;

private:
    enum : unsigned {
        kDirtyViewport = 1,
        kDirtyProjection = 2,
        kDirtyView = 4,
        kDirtyWorld = 8,
        kDirtyLights = 16,
        kDirtyMaterial = 32,
        kDirtyFog = 64,
        kDirtyStages = 128,
        kDirtyAll = 255
    };

    // Makes the context current on the first call; false on another thread.
    bool ClaimContext();
    void InitDefaults();
    void FlushState();
    void ApplyLights(const ZorvGLApi& gl);
    void ApplyMaterial(const ZorvGLApi& gl);
    void ApplyFog(const ZorvGLApi& gl);
    void SetTexCoordArraysOff();
    // Binds the stages of the next draw and sets their combiners.
    void ApplyStages(const ZorvGLApi& gl);
    void SetCapability(unsigned cap, bool on, signed char* applied);

    std::unique_ptr<cGLContext> m_context;
    std::atomic<bool> m_contextReady{false};
    // Tells this device apart from any other, also one made later at the
    // same address.
    std::uint64_t m_serial;
    std::thread::id m_glThread;
    std::shared_ptr<sGLGarbage> m_garbage;
    bool m_bgraColors = false;
    std::unique_ptr<cGLTextRenderer> m_text;

    // Stored state, written from any thread under the lock.
    mutable std::mutex m_stateMutex;
    unsigned m_dirty = kDirtyAll;
    matrix4 m_world;
    matrix4 m_view;
    matrix4 m_projection;
    int m_viewportRect[4] = {0, 0, kDefaultWidth, kDefaultHeight};
    float m_depthRange[2] = {0, 1};
    std::map<int, sGLLightValues> m_lightValues;
    int m_slotOwner[kHardwareLights];
    sGLMaterialValues m_material;
    sGLFogValues m_fog;
    bool m_fogEnabled = false;
    bool m_alphaBlend = false;
    bool m_lighting = true;
    bool m_depthBuffer = true;
    int m_renderFlags = 0;
    bool m_sizePending = false;
    int m_pendingSize[2] = {0, 0};
    bool m_resetPending = false;

    // What OpenGL holds, on the context's thread (-1 unknown).
    signed char m_glLighting = -1, m_glBlend = -1, m_glDepth = -1, m_glFog = -1, m_glColorMaterial = -1;
    signed char m_glNormalArray = -1, m_glColorArray = -1, m_glWireframe = -1;
    int m_glColorMaterialMode = -1;
    // The per-draw part of the stored state, taken by FlushState.
    struct sDrawState {
        bool lighting = true, blend = false, depth = true, fog = false, wireframe = false;
        int flags = 0;
        color4 emissive = color4(0, 0, 0, 1);
        float alpha = 1;
    } m_draw;
    std::uint64_t m_boundBinding = 0;
    // The stages as set, and the copy the next draw applies (each copy holds
    // its own texture references).
    sGLStage m_stages[kStages];
    sGLStage m_drawStages[kStages];
    bool m_stagesChanged = true;
    // Units that drew with a texture at the last draw.
    int m_glStageCount = -1;

    // The last shown frame, for ReadFrame from any thread.
    std::mutex m_frameMutex;
    std::vector<unsigned char> m_frame;
    int m_frameSize[2] = {0, 0};
    std::atomic<bool> m_captureFrames{false};
};
