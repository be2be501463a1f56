// zorv_scene_dump <world>: loads the world through CreateScene (console
// lines on standard error) and writes the scene in the classic encoding on
// standard output; exit 0 when loaded, 1 when not.
// zorv_scene_dump --built-types: the node types the engine can make.
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/core/kvo_error.h"
#include "engine/core/kvo_string.h"
#include "engine/host/application.h"
#include "engine/host/kvo_url_object.h"
#include "engine/loader/kvo_file_loader.h"
#include "engine/nodes/kvo_scene.h"
#include "scene_dump.h"

namespace {

class StderrApp : public cApplication {
public:
    StderrApp() : cApplication(nullptr, nullptr) {}
    void WriteToConsole(const char* text) override
    {
        std::fprintf(stderr, "%s\n", text);
        ++lines;
    }
    int lines = 0;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: zorv_scene_dump <world> | --built-types\n");
        return 2;
    }
    if (std::strcmp(argv[1], "--built-types") == 0) {
        for (const std::string& name : BuiltTypes())
            std::printf("%s\n", name.c_str());
        CKvoFileLoader::UnloadAllClassSymbols();
        return 0;
    }
    const char* path = argv[1];
    StderrApp app;
    // initializeOnly values are learnt while the world loads.
    InitValueRecorder recorder;
    // References in the world are relative to its folder.
    // (The scene keeps a reference on it.)
    std::string folder = CKvoUrlObject::ComputeBaseUrl(path);
    CKvoString* base = folder.empty() ? nullptr : new CKvoString(folder.c_str());
    CKvoScene* scene = nullptr;
    try {
        scene = CKvoFileLoader::CreateScene(path, base, &app, 1);
        if (base)
            base->UnRef();
    } catch (const CKvoError& e) {
        if (base)
            base->UnRef();
        std::fprintf(stderr, "%s:0: %s\n", path, e.GetText());
        CKvoFileLoader::UnloadAllClassSymbols();
        return 1;
    }
    if (!scene) {
        if (app.lines == 0)
            std::fprintf(stderr, "%s:0: not a VRML97 or X3D world\n", path);
        CKvoFileLoader::UnloadAllClassSymbols();
        return 1;
    }
    std::string text = DumpScene(scene);
    std::fwrite(text.data(), 1, text.size(), stdout);
    scene->UnRef();
    CKvoFileLoader::UnloadAllClassSymbols();
    return 0;
}
