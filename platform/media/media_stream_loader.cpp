// The media interface's Open: loads the decoder library, libzorvmedia.so,
// once, from the folder of the library (or program) that holds this file.
#include <dlfcn.h>

#include <mutex>
#include <string>

#include "platform/media/media_stream.h"

namespace {

ZorvOpenMediaStreamFunction BindDecoder()
{
    Dl_info info{};
    std::string folder;
    if (dladdr(reinterpret_cast<void*>(&BindDecoder), &info) && info.dli_fname) {
        folder = info.dli_fname;
        const std::size_t slash = folder.rfind('/');
        folder = slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
    }
    // Beside this code (the engine), else in the engine's folder below a
    // program's (the studio), else where the program's run path points.
    void* module = dlopen((folder + "libzorvmedia.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module && !folder.empty())
        module = dlopen((folder + "player/libzorvmedia.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module)
        module = dlopen("libzorvmedia.so", RTLD_NOW | RTLD_LOCAL);
    if (!module)
        return nullptr;
    // Kept for the process: decoding threads may run until it ends.
    return reinterpret_cast<ZorvOpenMediaStreamFunction>(dlsym(module, "ZorvOpenMediaStream"));
}

} // namespace

CMediaStream* CMediaStream::Open(const char* path, std::string* why, eFailure* failure)
{
    static std::once_flag once;
    static ZorvOpenMediaStreamFunction open = nullptr;
    std::call_once(once, [] { open = BindDecoder(); });
    if (!open) {
        if (why)
            *why = "the media decoder library libzorvmedia.so is missing";
        if (failure)
            *failure = eCannotOpen;
        return nullptr;
    }
    int f = eOpened;
    CMediaStream* stream = open(path, why, &f);
    if (failure)
        *failure = static_cast<eFailure>(f);
    return stream;
}
