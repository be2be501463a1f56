/*
 * Counts calls in a thread-local variable, so no locking is needed.
 */
#include "platform/gl/gl_thread_check.h"

namespace {
thread_local unsigned long t_glCalls = 0;
}

void ZorvGLNoteCall()
{
    ++t_glCalls;
}

unsigned long ZorvGLCallsOnThisThread()
{
    return t_glCalls;
}
