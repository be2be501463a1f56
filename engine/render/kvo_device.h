// The drawing interface of one window. The engine sends the frame bracket,
// matrices, lights, material, texture-stage state and draws through it; the
// graphics-device library implements every pure operation. The device keeps
// only the engine's own state: lights in use, option flags and the viewport.
//
// Conventions of the interface: matrices are row vectors (p' = p x M) with
// the translation in the fourth row; view space looks down +z; projections
// map depth to 0 (near) .. 1 (far); colours are packed 0xAARRGGBB; triangles
// that appear counter-clockwise on the screen are front faces.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/kvo_allocator.h"
#include "engine/core/kvo_object.h"
#include "engine/core/matrix4.h"
#include "engine/render/kvo_graphics.h"
#include "platform/mfc/wintypes.h"

class cApplication;
class CKvoViewport;

class KVO_API CKvoDevice : public CKvoObject {
public:
    CKvoDevice(HWND window, cApplication* app);
    ~CKvoDevice() override;

    // The device of the library for the window, through the application's
    // platform; null when the library or its entry point is missing.
    static CKvoDevice* CreateDevice(HWND window, cApplication* app);

    cApplication* GetApp() const { return m_app; }
    HWND GetHWnd() const { return m_window; }
    // Unique among all devices the process makes, never reused: what keys
    // data kept per device, where an address of a dead device could return.
    std::uint64_t GetDeviceId() const { return m_deviceId; }
    // The client area's right and bottom edges.
    int Width() const { return m_clientRect.right; }
    int Height() const { return m_clientRect.bottom; }
    CKvoViewport* GetViewport() const { return m_viewport; }
    bool IsHardwareAccelerated() const { return m_hardwareAccelerated; }
    int MaxTextureLevels() const { return m_textureLevels; }
    int GetZBufferBytes() const { return m_zBufferBytes; }
    void SetMaxTextureSize(int size) { m_maxTextureSize = size; }
    int MaxTextureSize() const { return m_maxTextureSize; }
    CKvoGraphics::Shader* GetVertexShader() const { return m_vertexShader; }
    CKvoGraphics::Shader* GetFragmentShader() const { return m_fragmentShader; }

    // Switches a hardware light for the light index.
    virtual void SetLightEnable(int index, bool on) = 0;
    virtual void BeginScene() = 0;
    virtual void EndScene() = 0;
    virtual void GetWorldMatrix(matrix4* out) = 0;
    // Model-to-world matrix of the following draws.
    virtual void SetWorldMatrix(const matrix4* matrix) = 0;
    virtual void GetViewMatrix(matrix4* out) = 0;
    virtual void SetViewMatrix(const matrix4* matrix) = 0;
    virtual void GetProjectionMatrix(matrix4* out) = 0;
    virtual void SetProjectionMatrix(const matrix4* matrix) = 0;
    // Orthographic projection of the view-space box; view z from near to far
    // becomes depth 0 to 1.
    virtual void SetOrthoProjection(float left, float right, float bottom, float top, float nearZ, float farZ) = 0;
    // x and y from the top-left corner of the window.
    virtual void SetViewport(int x, int y, int width, int height, float minDepth, float maxDepth) = 0;
    virtual void Clear(bool target, bool depth, std::uint32_t color, float z) = 0;
    // Shows the frame.
    virtual void Present(int flags) = 0;
    // One line of text with its top-left corner at the pixel.
    virtual void DrawText(int x, int y, std::uint32_t color, const char* text) = 0;
    virtual void SetMaterial(CKvoGraphics::Material* material) = 0;
    // Null unbinds the stage.
    virtual void SetStageTexture(int stage, CKvoGraphics::Texture* texture) = 0;
    virtual void SetStageState(int stage, int state, int value) = 0;
    virtual void SetStageMatrix(int stage, const matrix4* matrix) = 0;
    // The matrix that resets a stage.
    virtual void GetDefaultStageMatrix(matrix4* out) = 0;
    // Copies the light's current values into the hardware light of the index.
    virtual void SetLight(int index, CKvoGraphics::Light* light) = 0;
    // Depth testing and writing for the draws that follow, until the next
    // Clear of the depth buffer turns them back on.
    virtual void EnableDepthBuffer(bool on) = 0;
    // The highest logical light index EnableLight takes.
    static constexpr int kMaxLightIndex = 65535;
    // Engine side: see the implementation.
    virtual void EnableLight(int index, bool on);
    virtual void ClearLights();
    virtual void EnableFog(bool on) = 0;
    virtual void SetFog(CKvoGraphics::Fog* fog) = 0;
    virtual void EnableAlphaBlend(bool on) = 0;
    virtual void EnableLighting(bool on) = 0;
    // 8 lit (the appearance has a material); from the geometry: 1 the
    // diffuse colour, 4 the ambient colour, 2 the emissive colour come from
    // the vertex colours.
    virtual void SetRenderFlags(int flags) = 0;
    // The window's new client size.
    virtual void HandleSize(int width, int height) = 0;
    virtual void BeginFrame() = 0;
    // Restores the device after it was lost.
    virtual void Reset() = 0;
    // The last shown frame, top row first, RGBA: answers the bytes copied
    // (0 when there is none or capacity is too small) and the size.
    virtual int ReadFrame(unsigned char* rgba, int capacity, int* width, int* height) = 0;
    virtual void SetVertexShader(CKvoGraphics::Shader* shader) = 0;
    virtual void SetFragmentShader(CKvoGraphics::Shader* shader) = 0;
    // The most primitives one draw may hold.
    virtual int GetMaxPrimitiveCount() = 0;
    virtual void SetAntialiasing(bool on);
    virtual bool GetAntialiasing();
    virtual void SetWireframe(bool on);
    virtual bool GetWireframe();

protected:
    // Grows the active-light flags to index + 1 entries (new ones off).
    void AllocActiveLight(int index);
    // Replaces the viewport with one of the client width and height.
    void MakeViewport();
    // Measures the window: 0 when either screen extent is 32 pixels or less
    // (nothing stored); otherwise stores the client rectangle and answers 1
    // only when the screen rectangle changed (then storing it too).
    int UpdateRectangles();
    // The window system's measurement of the drawing area: the client
    // rectangle and the screen position of its top-left corner. The library
    // answers it; false when the window cannot be measured.
    virtual bool MeasureClientArea(RECT* client, POINT* screenOrigin);

    int ActiveLightCount() const { return m_activeLightCount; }
    int ActiveLightSlots() const { return static_cast<int>(m_activeLights.size()); }
    bool IsLightActive(int index) const
    {
        return index >= 0 && index < ActiveLightSlots() && m_activeLights[static_cast<std::size_t>(index)];
    }

    HWND m_window;
    cApplication* m_app;
    std::uint64_t m_deviceId;
    CKvoViewport* m_viewport = nullptr;
    bool m_hardwareAccelerated = false;
    int m_textureLevels = 1;
    RECT m_screenRect = {0, 0, 0, 0};
    RECT m_clientRect = {0, 0, 0, 0};
    bool m_wireframe = false;
    bool m_antialiasing = true;
    int m_zBufferBytes = 3;
    int m_maxLights = 8;
    std::vector<char, CKvoAllocator<char>> m_activeLights;
    int m_activeLightCount = 0;
    int m_maxTextureSize = 512;
    CKvoGraphics::Shader* m_vertexShader = nullptr;
    CKvoGraphics::Shader* m_fragmentShader = nullptr;
};
