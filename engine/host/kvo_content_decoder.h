// The content decoder hooks: the optional decoder library of scrambled scenes
// ("libzorvcryp.so"), looked for once per process beside the engine's own
// module by an absolute path, with its two entry points "KvoTestForEncrypt"
// and "KvoDecrypt" bound by name. Without the library or an entry point the
// test answers "not encoded" and the decode fails; the scene loader then
// reads files unchanged.
#pragma once

#include <string>

#include "engine/core/kvo_export.h"

extern "C" {
using KvoTestForEncryptFunction = int (*)(const char* path);
using KvoDecryptFunction = int (*)(const char* path, char* out, int size);
}

class KVO_API ContentDecoderHooks {
public:
    static constexpr const char* kLibraryName = "libzorvcryp.so";
    // The size of the buffer that receives the decoded file's path.
    static constexpr int kPathCapacity = 2048;

    // The process's hooks: the library beside the engine, loaded on first use
    // and never unloaded.
    static ContentDecoderHooks& Get();

    // Hooks over the library at an absolute path; a relative path, or one the
    // loader cannot open, binds nothing.
    explicit ContentDecoderHooks(const char* libraryPath);
    ContentDecoderHooks(const ContentDecoderHooks&) = delete;
    ContentDecoderHooks& operator=(const ContentDecoderHooks&) = delete;

    bool IsLoaded() const { return m_test && m_decrypt; }
    // Whether the file is encoded: the low byte of the library's answer.
    bool TestForEncrypt(const char* path) const;
    // Decodes into a temporary file whose path goes to decoded; false on failure.
    bool Decrypt(const char* path, std::string* decoded) const;

private:
    KvoTestForEncryptFunction m_test = nullptr;
    KvoDecryptFunction m_decrypt = nullptr;
};
