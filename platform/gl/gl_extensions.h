// Extension lookup of the current context: whether the extension string
// names an extension, and the texture-unit count of multitexturing.
#pragma once

#include "platform/gl/gl_api.h"

// True when the context's extension string holds the name as one whole
// word. Call with the context current.
bool ZorvGLHasExtension(const ZorvGLApi& api, const char* name);

// The number of texture units the context offers for fixed-function
// multitexturing: 1 without ARB_multitexture (or OpenGL 1.3), else the
// context's unit count, at least 1.
int ZorvGLTextureUnits(const ZorvGLApi& api);
