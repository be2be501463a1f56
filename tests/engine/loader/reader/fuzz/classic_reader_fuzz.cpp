// Reads the bytes as a classic world text (and, when they begin with a
// header line or the scrambled-scene header, as a world file, decoded
// through the decoder library beside the engine), then replays the scene and
// realizes the text's scene in a world. Nothing may crash,
// hang or leak, whatever the bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include <unistd.h>

#include "engine/core/kvo_error.h"
#include "engine/core/kvo_string.h"
#include "engine/core/kvo_world.h"
#include "engine/host/application.h"
#include "engine/loader/kvo_file_loader.h"
#include "engine/nodes/kvo_scene.h"
#include "platform/shared/scramble_format.h"
#include "platform/win/temp_files.h"

namespace {
// Realizes the scene in a world of an application without a device, so that
// the geometry nodes build their meshes from what was read. The world takes
// over the caller's reference.
void Realize(CKvoScene* scene)
{
    cApplication app(nullptr, nullptr);
    auto* world = new CKvoWorld(&app, scene);
    world->Realize();
    world->UnRef();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    try {
        CKvoString world(text.c_str());
        if (CKvoScene* scene = CKvoFileLoader::CreateScene(&world, nullptr, nullptr, 1))
            Realize(scene);
    } catch (const CKvoError&) {
    }
    const bool scrambled = size >= sizeof zorv_scramble::kScrambleHeader &&
                           std::memcmp(data, zorv_scramble::kScrambleHeader, sizeof zorv_scramble::kScrambleHeader) == 0;
    if (size > 0 && (data[0] == '#' || scrambled)) {
        ZorvTempFile file = ZorvCreateTempFile("fuzz-", ".wrl");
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
    }
    CKvoFileLoader::UnloadAllClassSymbols();
    return 0;
}
