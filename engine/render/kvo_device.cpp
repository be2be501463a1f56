#include "engine/render/kvo_device.h"

#include <atomic>

#include "engine/host/application.h"
#include "engine/host/kvo_platform.h"
#include "engine/render/kvo_viewport.h"

namespace {
std::atomic<std::uint64_t> nextDeviceId{1};
} // namespace

CKvoDevice::CKvoDevice(HWND window, cApplication* app)
    : m_window(window), m_app(app), m_deviceId(nextDeviceId.fetch_add(1))
{
    m_activeLights.reserve(8);
}

CKvoDevice::~CKvoDevice()
{
    if (m_viewport)
        m_viewport->UnRef();
}

CKvoDevice* CKvoDevice::CreateDevice(HWND window, cApplication* app)
{
    CKvoPlatform* platform = app ? app->GetPlatform() : nullptr;
    return platform ? platform->CreateDevice(window, app) : nullptr;
}

void CKvoDevice::EnableLight(int index, bool on)
{
    // Logical indices come from the world; the flags are kept for every
    // index up to the highest one used, so an index beyond the bound is
    // refused instead of growing them to any size a world asks for.
    if (index < 0 || index > kMaxLightIndex)
        return;
    // At most the hardware's number of lights are on at once; a further
    // request to switch one on is dropped.
    if (on && m_activeLightCount >= m_maxLights)
        return;
    SetLightEnable(index, on);
    AllocActiveLight(index);
    char& flag = m_activeLights[static_cast<std::size_t>(index)];
    if (on && !flag) {
        flag = 1;
        ++m_activeLightCount;
    } else if (!on && flag) {
        flag = 0;
        --m_activeLightCount;
    }
}

void CKvoDevice::ClearLights()
{
    for (std::size_t i = 0; i < m_activeLights.size(); ++i) {
        if (m_activeLights[i]) {
            SetLightEnable(static_cast<int>(i), false);
            m_activeLights[i] = 0;
        }
    }
    m_activeLightCount = 0;
}

void CKvoDevice::SetAntialiasing(bool on)
{
    m_antialiasing = on;
}

bool CKvoDevice::GetAntialiasing()
{
    return m_antialiasing;
}

void CKvoDevice::SetWireframe(bool on)
{
    m_wireframe = on;
}

bool CKvoDevice::GetWireframe()
{
    return m_wireframe;
}

void CKvoDevice::AllocActiveLight(int index)
{
    if (index >= 0 && static_cast<std::size_t>(index) >= m_activeLights.size())
        m_activeLights.resize(static_cast<std::size_t>(index) + 1, 0);
}

void CKvoDevice::MakeViewport()
{
    if (m_viewport) {
        m_viewport->UnRef();
        m_viewport = nullptr;
    }
    m_viewport = new CKvoViewport(this, Width(), Height());
}

int CKvoDevice::UpdateRectangles()
{
    RECT client;
    POINT origin;
    if (!MeasureClientArea(&client, &origin))
        return 0;
    RECT screen = {origin.x + client.left, origin.y + client.top, origin.x + client.right, origin.y + client.bottom};
    if (screen.right - screen.left <= 32 || screen.bottom - screen.top <= 32)
        return 0;
    m_clientRect = client;
    if (screen.left == m_screenRect.left && screen.top == m_screenRect.top && screen.right == m_screenRect.right &&
        screen.bottom == m_screenRect.bottom)
        return 0;
    m_screenRect = screen;
    return 1;
}

bool CKvoDevice::MeasureClientArea(RECT*, POINT*)
{
    return false;
}
