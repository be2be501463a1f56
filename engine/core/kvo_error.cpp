#include "engine/core/kvo_error.h"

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

namespace {
// The debugger output of a thrown error: the sink when one listens, else
// standard error only when "ZORV_DEBUG_OUTPUT" asks for it. The player
// already prints the error's text where it is caught, once.
void TraceThrown(const char* line)
{
    {
        std::lock_guard<std::mutex> guard(SinkMutex());
        if (Sink()) {
            Sink()(line);
            return;
        }
    }
    static const bool wanted = std::getenv("ZORV_DEBUG_OUTPUT") != nullptr;
    if (wanted)
        KvoDebugOutput(line);
}
} // namespace

CKvoError::CKvoError(const char* text)
{
    const char* t = text ? text : "";
    // The trace line is limited to 1023 characters, as the debugger output
    // receives it; the stored text itself is kept whole.
    char line[1024];
    std::snprintf(line, sizeof line, "\n[***ERROR***] CKvoError thrown! text: [%s]\n", t);
    TraceThrown(line);
    m_text = t;
}

CKvoError::~CKvoError() = default;

