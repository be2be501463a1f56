// Reads the bytes as an X3D XML world text and as a world file, then replays
// the scene. Nothing may crash, hang or leak, whatever the bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include <unistd.h>

#include "engine/core/kvo_error.h"
#include "engine/core/kvo_string.h"
#include "engine/loader/kvo_file_loader.h"
#include "engine/nodes/kvo_scene.h"
#include "platform/win/temp_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A text is read as XML when it begins with '<'.
    std::string text(reinterpret_cast<const char*>(data), size);
    if (text.empty() || text[0] != '<')
        text.insert(0, "<");
    try {
        CKvoString world(text.c_str());
        if (CKvoScene* scene = CKvoFileLoader::CreateScene(&world, nullptr, nullptr, 1))
            scene->UnRef();
    } catch (const CKvoError&) {
    }
    ZorvTempFile file = ZorvCreateTempFile("fuzz-", ".x3d");
    if (file.fd >= 0) {
        ssize_t written = ::write(file.fd, data, size);
        ::close(file.fd);
        try {
            if (written == static_cast<ssize_t>(size))
                if (CKvoScene* scene = CKvoFileLoader::CreateScene(file.path.c_str(), nullptr, nullptr, 1))
                    scene->UnRef();
        } catch (const CKvoError&) {
        }
        std::remove(file.path.c_str());
    }
    CKvoFileLoader::UnloadAllClassSymbols();
    return 0;
}
