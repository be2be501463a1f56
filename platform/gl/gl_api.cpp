/*
 * Fills a table of GL entry points through a caller's lookup, and keeps for each thread a pointer
 * to the table in use. Only the pointer is stored, so a table must stay alive while it is recorded
 * as current.
 */
#include "platform/gl/gl_api.h"

bool ZorvLoadGLApi(ZorvGLApi* api, ZorvGLProcLookup lookup, void* user)
{
    // Filled locally so that *api is written once, at the end, with either the full table or one
    // whose pointers are all null.
    ZorvGLApi table;
    bool complete = true;
// A missing core symbol only clears the flag; the remaining lookups still run.
#define ZORV_GL_LOAD_CORE(member, symbol)                                                                      \
    table.member = reinterpret_cast<decltype(&::symbol)>(lookup(#symbol, user));                              \
    if (!table.member)                                                                                         \
        complete = false;
    ZORV_GL_CORE_FUNCTIONS(ZORV_GL_LOAD_CORE)
#undef ZORV_GL_LOAD_CORE
#define ZORV_GL_LOAD_OPTIONAL(member, type, name, arbName)                                                     \
    table.member = reinterpret_cast<type>(lookup(name, user));                                                 \
    if (!table.member && arbName)                                                                              \
        table.member = reinterpret_cast<type>(lookup(arbName, user));
    ZORV_GL_OPTIONAL_FUNCTIONS(ZORV_GL_LOAD_OPTIONAL)
#undef ZORV_GL_LOAD_OPTIONAL
    *api = complete ? table : ZorvGLApi();
    return complete;
}

namespace {
thread_local const ZorvGLApi* t_currentApi = nullptr;
}  // namespace

const ZorvGLApi* ZorvGLCurrent()
{
    return t_currentApi;
}

void ZorvGLSetCurrent(const ZorvGLApi* api)
{
    t_currentApi = api;
}
