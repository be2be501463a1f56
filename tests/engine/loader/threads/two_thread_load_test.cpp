// Two threads load worlds at the same time (texts, files and failing files):
// each load keeps its parse state, its console lines and its scene apart.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/kvo_string.h"
#include "engine/core/kvo_world.h"
#include "engine/host/application.h"
#include "engine/loader/kvo_file_loader.h"
#include "engine/nodes/kvo_scene.h"
#include "platform/win/temp_files.h"

namespace {

// Runs loads on two threads at once and checks that neither disturbs the other. In the first test
// each thread has its own console application, outcome record, PROTO name and shape count, so a
// mix-up shows as a wrong child count, a lost name or a foreign console line. The second test
// shares one application between a loading thread and the main thread, which realizes worlds; the
// lock around the console lines serves that case. Results are read, and class symbols unloaded,
// only after the threads are joined.
class ConsoleApp : public cApplication {
public:
    ConsoleApp() : cApplication(nullptr, nullptr) {}
    void WriteToConsole(const char* text) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        lines.emplace_back(text);
    }
    std::vector<std::string> lines;

private:
    std::mutex m_lock;
};

// Each shape becomes one top-level Transform, so the scene's child count equals shapes. World(2,
// "Left") defines Left0 at 0 0 0 and Left1 at 1 0 0, both using the PROTO Left.
std::string World(int shapes, const std::string& name)
{
    std::string text = "#VRML V2.0 utf8\nPROTO " + name + " [ field SFVec3f size 1 1 1 ] { Box { size IS size } }\n";
    for (int i = 0; i < shapes; ++i)
        text += "DEF " + name + std::to_string(i) + " Transform { translation " + std::to_string(i) +
                " 0 0 children Shape { geometry " + name + " { size 2 2 2 } } }\n";
    return text;
}

// Written by one thread and read by the test after the join, so it needs no lock.
struct Outcome {
    int loaded = 0;
    int children = 0;
    bool namesFound = true;
};

void LoadMany(const std::string& name, const std::string& goodFile, const std::string& badFile, int shapes,
              ConsoleApp* app, Outcome* outcome)
{
    for (int round = 0; round < 8; ++round) {
        CKvoString text(World(shapes, name).c_str());
        // Both scenes are created before the loop body first runs, so the text scene is still
        // alive while the file is loading.
        for (CKvoScene* scene : {CKvoFileLoader::CreateScene(&text, nullptr, app, 1),
                                 CKvoFileLoader::CreateScene(goodFile.c_str(), nullptr, app, 1)}) {
            if (!scene)
                continue;
            ++outcome->loaded;
            outcome->children += scene->GetChildCount();
            // The last DEF name is looked up, Left39 for 40 shapes, so a scene cut short fails
            // here.
            if (!scene->GetNamedNode((name + std::to_string(shapes - 1)).c_str()))
                outcome->namesFound = false;
            scene->UnRef();
        }
        if (CKvoScene* bad = CKvoFileLoader::CreateScene(badFile.c_str(), nullptr, app, 1))
            bad->UnRef();
    }
}

} // namespace

TEST(TwoThreadLoads, KeepTheirParseStateApart)
{
    const std::string folder = ZorvPrivateTempFolder() + "g-threads-" + std::to_string(::getpid()) + "-";
    const std::string names[2] = {"Left", "Right"};
    const int shapes[2] = {40, 25};
    std::string good[2], bad[2];
    for (int t = 0; t < 2; ++t) {
        good[t] = folder + names[t] + ".wrl";
        bad[t] = folder + names[t] + "-bad.wrl";
        // The temporary stream closes at the end of the statement, so the file is complete before
        // a thread opens it.
        std::ofstream(good[t]) << World(shapes[t], names[t]);
        std::ofstream(bad[t]) << "#VRML V2.0 utf8\n\n" << names[t] << " { ] }\n";
    }
    ConsoleApp apps[2];
    Outcome outcomes[2];
    std::thread left(LoadMany, names[0], good[0], bad[0], shapes[0], &apps[0], &outcomes[0]);
    std::thread right(LoadMany, names[1], good[1], bad[1], shapes[1], &apps[1], &outcomes[1]);
    left.join();
    right.join();
    for (int t = 0; t < 2; ++t) {
        // Eight rounds with one text and one file each give 16 scenes, hence 640 children for Left
        // and 400 for Right.
        EXPECT_EQ(outcomes[t].loaded, 16) << names[t];
        EXPECT_EQ(outcomes[t].children, 16 * shapes[t]) << names[t];
        EXPECT_TRUE(outcomes[t].namesFound) << names[t];
        // Every console line names this thread's own bad file and its line.
        int errors = 0;
        for (const std::string& line : apps[t].lines) {
            // A prefix test: rfind from position 0 can match only at the start. Good loads must
            // therefore print nothing.
            EXPECT_EQ(line.rfind(bad[t] + ":", 0), 0u) << line;
            errors += line == bad[t] + ":3: VRML97 Load error: [parse error] at line 3";
        }
        // One parse error for each of the eight rounds.
        EXPECT_EQ(errors, 8) << names[t];
    }
    CKvoFileLoader::UnloadAllClassSymbols();
    for (int t = 0; t < 2; ++t) {
        std::remove(good[t].c_str());
        std::remove(bad[t].c_str());
    }
}

TEST(TwoThreadLoads, ALoadWhileAnotherWorldIsRealized)
{
    // The network thread loads a world while the render thread realizes
    // the one before (its layer keeps a default viewpoint among the
    // application's global objects): both reach the application at once.
    ConsoleApp app;
    CKvoString text(World(30, "Next").c_str());
    std::string groups = "#VRML V2.0 utf8\n";
    for (int i = 0; i < 30; ++i)
        groups += "Transform { children Group { } }\n";
    CKvoString shownText(groups.c_str());
    CKvoScene* shown = CKvoFileLoader::CreateScene(&shownText, nullptr, &app, 1);
    // Checked before the thread starts, because an early return with an unjoined std::thread would
    // terminate the program.
    ASSERT_NE(shown, nullptr);
    std::thread loader([&] {
        for (int round = 0; round < 6; ++round)
            if (CKvoScene* scene = CKvoFileLoader::CreateScene(&text, nullptr, &app, 1))
                scene->UnRef();
    });
    for (int round = 0; round < 6; ++round) {
        // Only the first round shows the loaded scene; the other five pass no scene.
        auto* world = new CKvoWorld(&app, round == 0 ? shown : nullptr);
        world->Realize();
        world->UnRef();
    }
    loader.join();
    // Must wait for the join, since the loader thread uses the same application.
    app.FreeGlobalObjects();
    CKvoFileLoader::UnloadAllClassSymbols();
}
