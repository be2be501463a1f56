/*
 * Device shaders are made here from inline program text or from a program file. Both makers check
 * the application and its graphics object before asking it for a shader, then hand the new object
 * its text or path.
 */
#include "engine/render/kvo_shader_source.h"

#include <cstring>
#include <strings.h>

#include "engine/host/application.h"

namespace {

const char* SkipSpace(const char* text)
{
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\v' || *text == '\f' || *text == '\r')
        ++text;
    return text;
}

// The comparison stops at the prefix's length, so text shorter than the prefix fails at its
// terminator.
bool StartsWith(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

} // namespace

bool IsShaderSource(const char* text)
{
    if (!text)
        return false;
    text = SkipSpace(text);
    return StartsWith(text, "hlsl:") || StartsWith(text, "cg:") || StartsWith(text, "glslang:");
}

CKvoGraphics::Shader* CreateShaderFromSource(CKvoShaderProgram* program, cApplication* app, const char* text)
{
    if (!text || !app || !app->GetGraphics())
        return nullptr;
    text = SkipSpace(text);
    if (!StartsWith(text, "hlsl:"))
        return nullptr;
    CKvoGraphics::Shader* shader = app->GetGraphics()->CreateShader(program);
    // Five is the length of "hlsl:", so "  hlsl:float4 x" passes on "float4 x".
    if (shader)
        shader->CompileSource(app, text + 5);
    return shader;
}

CKvoGraphics::Shader* CreateShaderFromFile(CKvoShaderProgram* program, cApplication* app, const char* path)
{
    if (!path || !app || !app->GetGraphics())
        return nullptr;
    // Only the last dot counts: "a.b/wave.VHL" yields ".VHL" and is accepted.
    const char* dot = std::strrchr(path, '.');
    if (!dot || (strcasecmp(dot, ".vhl") != 0 && strcasecmp(dot, ".phl") != 0))
        return nullptr;
    CKvoGraphics::Shader* shader = app->GetGraphics()->CreateShader(program);
    if (shader)
        shader->LoadFile(app, path);
    return shader;
}
