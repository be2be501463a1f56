// Program text and program files of ShaderProgram nodes: recognising inline
// program text by its language prefix and making device shaders from text
// or from a program file.
#pragma once

#include "engine/render/kvo_graphics.h"

class cApplication;
class CKvoShaderProgram;

// After leading white space, true when the text begins with "hlsl:", "cg:"
// or "glslang:" (case-sensitive).
KVO_API bool IsShaderSource(const char* text);
// Only "hlsl:" text is accepted: a shader compiled from the text after the
// prefix, or null.
KVO_API CKvoGraphics::Shader* CreateShaderFromSource(CKvoShaderProgram* program, cApplication* app,
                                                     const char* text);
// A ".vhl" or ".phl" file (extension compared without case) loaded into a new
// shader; null for any other extension or none.
KVO_API CKvoGraphics::Shader* CreateShaderFromFile(CKvoShaderProgram* program, cApplication* app,
                                                   const char* path);
