/*
 * Answers what a context can do from its loaded table, taking a missing entry point or string as
 * lack of the feature.
 */
#include "platform/gl/gl_extensions.h"

#include <cstring>

bool ZorvGLHasExtension(const ZorvGLApi& api, const char* name)
{
    if (!api.GetString || !name || !*name)
        return false;
    const char* list = reinterpret_cast<const char*>(api.GetString(GL_EXTENSIONS));
    if (!list)
        return false;
    std::size_t length = std::strlen(name);
    for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += length) {
        // strstr also hits inside longer names: GL_EXT_texture is found in GL_EXT_texture3D, but
        // the '3' after it fails endsWord and the search goes on.
        bool startsWord = p == list || p[-1] == ' ';
        bool endsWord = p[length] == ' ' || p[length] == '\0';
        if (startsWord && endsWord)
            return true;
    }
    return false;
}

int ZorvGLTextureUnits(const ZorvGLApi& api)
{
    if (!api.ActiveTexture || !api.ClientActiveTexture || !api.GetIntegerv)
        return 1;
    GLint units = 1;
    api.GetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
    return units < 1 ? 1 : units;
}
