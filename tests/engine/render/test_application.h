// An application for tests: the members that the host's initialisation
// fills are set directly, and Simulate runs a function the test gives.
#pragma once

#include <functional>

#include "engine/host/application.h"
#include "engine/host/kvo_platform.h"
#include "engine/render/kvo_device.h"

class CTestApplication : public cApplication {
public:
    CTestApplication() : cApplication(nullptr, nullptr) {}

    // The application takes over the reference or the object.
    void SetDevice(CKvoDevice* device)
    {
        if (m_device)
            m_device->UnRef();
        m_device = device;
    }
    void SetGraphics(CKvoGraphics* graphics)
    {
        delete m_graphics;
        m_graphics = graphics;
    }
    void SetPlatform(CKvoPlatform* platform)
    {
        delete m_platform;
        m_platform = platform;
    }
    void SetTopLevelHWnd(HWND window) { m_topLevelWindow = window; }

    // Loads the device library from the engine's folder and makes an
    // off-screen device and the graphics object through it.
    bool InitOffscreenGraphics()
    {
        m_platform = new CKvoPlatform(this, 0, 0, 0);
        m_device = CKvoDevice::CreateDevice(nullptr, this);
        m_graphics = CKvoGraphics::CreateGraphics(this);
        return m_device && m_graphics;
    }

    std::function<void()> onSimulate;
    void Simulate() override
    {
        if (onSimulate)
            onSimulate();
    }
};
