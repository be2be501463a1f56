// The engine's exception object, its one allocator pair and the debugger
// output that every thrown error leaves a trace line in.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "engine/core/kvo_export.h"

// The engine's exception. Constructing one writes
// "\n[***ERROR***] CKvoError thrown! text: [<text>]\n" to the debug output
// (cut to 1023 characters), so every throw leaves one trace line. Thrown by
// value, caught by reference.
class KVO_API CKvoError {
public:
    explicit CKvoError(const char* text);
    explicit CKvoError(const std::string& text) : CKvoError(text.c_str()) {}
    CKvoError(const CKvoError& other) = default;
    CKvoError& operator=(const CKvoError& other) = default;
    virtual ~CKvoError();

    // The text the error was made with ("" when it was made with none).
    const char* GetText() const { return m_text.c_str(); }

private:
    std::string m_text;
};

// The error of a script method call that went too deep. A script context
// passes it on unchanged; a caller catching CKvoError catches it too.
class KVO_API CKvoScriptMethodError : public CKvoError {
public:
    using CKvoError::CKvoError;
};

// Memory for all engine objects and containers. Never answers null: when the
// run-time allocator has nothing left it throws CKvoError("Out of memory").
// A request of 0 bytes still gives a distinct block that KvoFree releases.
KVO_API void* KvoAllocate(std::size_t size);
// Releases memory from KvoAllocate; null is allowed and does nothing.
KVO_API void KvoFree(void* memory);

// The debugger output. Lines go to the installed sink, or to standard error
// when none is installed. Tests and hosts replace the sink to read the trace.
using KvoDebugSink = std::function<void(const char* text)>;
// Writes one text to the debug output.
KVO_API void KvoDebugOutput(const char* text);
// Installs a sink (an empty one restores standard error) and answers the one
// it replaces. Safe to call while other threads write.
KVO_API KvoDebugSink KvoSetDebugSink(KvoDebugSink sink);
