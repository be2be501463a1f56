// A world over the recording device and graphics, for node tests that need
// what Realize takes from the world: the application's device, graphics
// object and options.
#pragma once

#include "engine/behaviour/kvo_layer.h"
#include "engine/core/kvo_world.h"
#include "engine/render/kvo_update_visitor.h"
#include "tests/engine/render/recording_device.h"
#include "tests/engine/render/test_application.h"

// App is the application class (CTestApplication or one derived from it).
template <class App>
struct CRecordingWorldOf {
    CRecordingWorldOf()
    {
        app.SetGraphics(new CRecordingGraphics(&app, &log));
        device = new CRecordingDevice(&app, &log, 400, 400);
        app.SetDevice(device);
        world = new CKvoWorld(&app, nullptr);
    }
    ~CRecordingWorldOf() { world->UnRef(); }
    CRecordingWorldOf(const CRecordingWorldOf&) = delete;
    CRecordingWorldOf& operator=(const CRecordingWorldOf&) = delete;

    // Puts the node (the caller keeps its reference) into the main layer and
    // realizes the world.
    void Add(CKvoNode* node)
    {
        world->GetLayer()->AddChild(node);
        world->Realize();
    }
    void Frame()
    {
        log.Clear();
        CKvoUpdateVisitor visitor;
        world->Traverse(&visitor);
        world->Render(device);
    }

    CCallLog log;
    App app;
    CRecordingDevice* device = nullptr;
    CKvoWorld* world = nullptr;
};

using CRecordingWorld = CRecordingWorldOf<CTestApplication>;
