// A world text drawn off screen through the device library in a fresh
// application (OSMesa), its pixels read back top row first.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/kvo_string.h"
#include "engine/core/kvo_world.h"
#include "engine/loader/kvo_file_loader.h"
#include "engine/nodes/kvo_scene.h"
#include "engine/render/kvo_device.h"
#include "engine/render/kvo_update_visitor.h"
#include "tests/engine/render/test_application.h"

namespace world_shot {

struct Rgb {
    int r, g, b;
};

struct Shot {
    std::vector<unsigned char> rgba;
    int w = 0, h = 0;
    Rgb At(int x, int y) const
    {
        const unsigned char* p = &rgba[(static_cast<std::size_t>(y) * w + x) * 4];
        return {p[0], p[1], p[2]};
    }
};

// Draws the world text (two frames); false when the device library does
// not draw here.
inline bool Draw(const std::string& text, Shot* shot, int width = 400, int height = 400)
{
    CTestApplication app;
    if (!app.InitOffscreenGraphics())
        return false;
    app.GetDevice()->HandleSize(width, height);
    CKvoString source(text.c_str());
    CKvoScene* scene = CKvoFileLoader::CreateScene(&source, nullptr, &app, 0);
    if (!scene)
        return false;
    auto* world = new CKvoWorld(&app, scene);
    world->Realize();
    for (int frame = 0; frame < 2; ++frame) {
        CKvoUpdateVisitor visitor;
        world->Traverse(&visitor);
        world->Render(app.GetDevice());
        app.GetDevice()->Present(0);
    }
    app.GetDevice()->ReadFrame(nullptr, 0, &shot->w, &shot->h);
    shot->rgba.assign(static_cast<std::size_t>(shot->w) * shot->h * 4, 0);
    const int copied = app.GetDevice()->ReadFrame(shot->rgba.data(), static_cast<int>(shot->rgba.size()), &shot->w,
                                                  &shot->h);
    world->UnRef();
    CKvoFileLoader::UnloadAllClassSymbols();
    return copied > 0;
}

inline void ExpectNear(Rgb got, Rgb want, int tolerance, const std::string& where)
{
    EXPECT_NEAR(got.r, want.r, tolerance) << where;
    EXPECT_NEAR(got.g, want.g, tolerance) << where;
    EXPECT_NEAR(got.b, want.b, tolerance) << where;
}

} // namespace world_shot
