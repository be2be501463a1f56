// An application for navigation tests: a world, a viewer, a clock the test
// sets, a keyboard whose keys the test holds down, the mouse state the test
// gives, and the camera-change records and mode notices the viewer sends.
#pragma once

#include <vector>

#include "engine/behaviour/kvo_time.h"
#include "engine/core/kvo_world.h"
#include "engine/host/input_layer.h"
#include "engine/host/kvo_camera_change.h"
#include "engine/host/kvo_viewer.h"
#include "tests/engine/render/recording_device.h"
#include "tests/engine/render/test_application.h"

class CHeldKeyboard : public cKeyboard {
public:
    using cKeyboard::cKeyboard;
    void OnFocusChange() override {}
    void Update() override {}
};

class CHeldKeysInput : public cInputLayer {
public:
    explicit CHeldKeysInput(cApplication* app) : cInputLayer(app, nullptr, nullptr, false, true, true)
    {
        m_keyboard = new CHeldKeyboard(app);
    }
};

// A world of a given radius.
class CSizedWorld : public CKvoWorld {
public:
    using CKvoWorld::CKvoWorld;
    float GetRadius() override { return radius; }
    float radius = 10.0f;
};

class CNavigationApp : public CTestApplication {
public:
    CNavigationApp()
    {
        SetGraphics(new CRecordingGraphics(this, &log));
        SetDevice(new CRecordingDevice(this, &log, 800, 600));
        m_clock = new CKvoTime;
        new CHeldKeysInput(this);
    }
    ~CNavigationApp() override
    {
        if (viewer)
            viewer->UnRef();
        if (world)
            world->UnRef();
    }

    // A realized empty world and a viewer on its camera, which stands at the
    // origin looking along -z.
    void MakeWorld(eNavigationMode mode)
    {
        world = new CSizedWorld(this, nullptr);
        viewer = new CKvoViewer(this, mode);
        world->Realize();
        viewer->SetCamera(world->GetCamera());
        world->GetCamera()->SetPosition(point3(0, 0, 0));
        world->GetCamera()->SetOrientation(point3(0, 0, -1), point3(0, 1, 0));
    }

    CKvoWorld* GetWorld() override { return world; }
    CKvoViewer* GetViewer() override { return viewer; }
    bool HasFocus() override { return focus; }
    void GetMouseInfo(int* x, int* y, int* b) override
    {
        *x = mouseX;
        *y = mouseY;
        *b = buttons;
    }
    void AdviseCameraChange(sKvoCameraChange* change) override { changes.push_back(*change); }
    void AdviseNavigationModeChange(int mode) override { modes.push_back(mode); }

    void SetTime(double t) { m_clock->SetCurrentTime(t); }
    void Key(int scanCode, bool down) { GetInput()->GetKeyboard()->SetKeyState(scanCode, down); }

    CCallLog log;
    CSizedWorld* world = nullptr;
    CKvoViewer* viewer = nullptr;
    int mouseX = 0, mouseY = 0, buttons = 0;
    bool focus = true;
    std::vector<sKvoCameraChange> changes;
    std::vector<int> modes;
};
