#include "engine/host/kvo_content_decoder.h"

#include <dlfcn.h>

#include <cstring>
#include <vector>

#include "platform/win/folders.h"

namespace {

// An address inside the engine library, to find the library's own file.
void DecoderModuleMarker() {}

std::string LibraryBesideEngine()
{
    std::string module = ZorvModulePathOf(reinterpret_cast<const void*>(&DecoderModuleMarker));
    std::size_t slash = module.find_last_of('/');
    if (slash == std::string::npos)
        return {};
    return module.substr(0, slash + 1) + ContentDecoderHooks::kLibraryName;
}

} // namespace

ContentDecoderHooks& ContentDecoderHooks::Get()
{
    // A function-local static: made once, safely, by the first thread to load.
    static ContentDecoderHooks hooks(LibraryBesideEngine().c_str());
    return hooks;
}

ContentDecoderHooks::ContentDecoderHooks(const char* libraryPath)
{
    // Only an absolute path: a bare name would make the system search
    // folders the engine does not control.
    if (!libraryPath || libraryPath[0] != '/')
        return;
    void* module = dlopen(libraryPath, RTLD_NOW | RTLD_LOCAL);
    if (!module)
        return; // the decoder is optional: no message
    m_test = reinterpret_cast<KvoTestForEncryptFunction>(dlsym(module, "KvoTestForEncrypt"));
    m_decrypt = reinterpret_cast<KvoDecryptFunction>(dlsym(module, "KvoDecrypt"));
}

bool ContentDecoderHooks::TestForEncrypt(const char* path) const
{
    return m_test && path && (m_test(path) & 0xFF) != 0;
}

bool ContentDecoderHooks::Decrypt(const char* path, std::string* decoded) const
{
    if (!m_decrypt || !path || !decoded)
        return false;
    std::vector<char> buffer(kPathCapacity, '\0');
    if (m_decrypt(path, buffer.data(), kPathCapacity) == 0)
        return false;
    buffer.back() = '\0';
    *decoded = buffer.data();
    return !decoded->empty();
}
