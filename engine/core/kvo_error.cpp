#include "engine/core/kvo_error.h"

#include "engine/core/kvo_pool.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {

std::mutex& SinkMutex()
{
    static std::mutex m;
    return m;
}

KvoDebugSink& Sink()
{
    static KvoDebugSink sink;
    return sink;
}

} // namespace

void KvoDebugOutput(const char* text)
{
    if (!text)
        return;
    std::lock_guard<std::mutex> guard(SinkMutex());
    if (Sink())
        Sink()(text);
    else
        std::fputs(text, stderr);
}

KvoDebugSink KvoSetDebugSink(KvoDebugSink sink)
{
    std::lock_guard<std::mutex> guard(SinkMutex());
    KvoDebugSink old = std::move(Sink());
    Sink() = std::move(sink);
    return old;
}

CKvoError::CKvoError(const char* text)
{
    const char* t = text ? text : "";
    // The trace line is limited to 1023 characters, as the debugger output
    // receives it; the stored text itself is kept whole.
    char line[1024];
    std::snprintf(line, sizeof line, "\n[***ERROR***] CKvoError thrown! text: [%s]\n", t);
    KvoDebugOutput(line);
    m_text = t;
}

CKvoError::~CKvoError() = default;

void* KvoAllocate(std::size_t size)
{
    if (void* block = KvoPoolAllocate(size))
        return block;
    void* p = std::malloc(size ? size : 1);
    if (!p)
        throw CKvoError("Out of memory");
    KvoAdviseHugePages(p, size);
    return p;
}

void KvoFree(void* memory)
{
    if (KvoPoolFree(memory))
        return;
    std::free(memory);
}
