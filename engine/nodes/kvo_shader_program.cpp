/*
 * Turns the type and url of a ShaderProgram into a device shader and hands that shader its
 * parameters. Realize checks the type code, then either makes the shader from inline text at once
 * or starts a load whose result comes back through CKvoShaderProgramUrl to UrlLoaded. Both ways
 * store the result with SetDeviceShader, null included, so a realized node may well have no
 * shader. ApplyParameters later walks the run-time class to send the declared values.
 */
#include "engine/nodes/kvo_shader_program.h"

#include <strings.h>

#include <cstring>
#include <string>

#include "engine/core/kvo_world.h"
#include "engine/host/application.h"
#include "engine/nodes/kvo_proto.h"
#include "engine/nodes/kvo_scene.h"
#include "engine/render/kvo_shader_source.h"

constinit CKvoClassMember CKvoShaderProgram::m_inittype =
    KvoInitMember("type", eSFString, &KvoSetterOf<&CKvoShaderProgram::SetType>);

namespace {
CKvoClassMember* shaderProgramMembers[] = {&CKvoNode::m_fieldmetadata,           &CKvoNode::m_methodset_metadata,
                                           &CKvoNode::m_callbackmetadata_changed, &CKvoRunTimeNode::m_fieldurl,
                                           &CKvoShaderProgram::m_inittype,        &CKvoRunTimeNode::m_methodset_url,
                                           &CKvoRunTimeNode::m_callbackurl_changed};

// Null for a missing list, an empty list or a null first entry. The text stays owned by the string
// in the list.
const char* FirstUrl(CKvoArray<CKvoString*>* urls)
{
    return urls && !urls->empty() && (*urls)[0] ? (*urls)[0]->GetBuf() : nullptr;
}

// Case counts and leading white space does not: "\n hlsl:x" starts with "hlsl:", "HLSL:x" does
// not. Null text never matches.
bool StartsWithAfterSpace(const char* text, const char* prefix)
{
    if (!text)
        return false;
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r' || *text == '\v' || *text == '\f')
        ++text;
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// Looks from the last dot on and ignores case: "a.b.VHL" matches, while "dir.vhl/file" gives
// ".vhl/file" and does not.
bool IsProgramFile(const char* path)
{
    const char* dot = path ? std::strrchr(path, '.') : nullptr;
    return dot && (strcasecmp(dot, ".vhl") == 0 || strcasecmp(dot, ".phl") == 0);
}
} // namespace

KVO_IMPLEMENT_CLASS(CKvoShaderProgram, CKvoRunTimeNode, nullptr, shaderProgramMembers,
                    static_cast<std::int32_t>(sizeof shaderProgramMembers / sizeof shaderProgramMembers[0]))

CKvoAsset* CKvoShaderProgramUrl::HandleUrlLoaded(CKvoString*, CKvoString* localFile)
{
    if (m_owner)
        m_owner->UrlLoaded(localFile);
    // The node takes the file itself, so there is no asset to hand back.
    return nullptr;
}

// The text must agree with the initial eVertex of m_typeCode, because ParseType has not run until
// SetType is called.
CKvoShaderProgram::CKvoShaderProgram() : m_type(new CKvoString("VERTEX")) {}

CKvoShaderProgram::~CKvoShaderProgram()
{
    // No fetch may call into the node once its destruction began.
    m_urlObject.Cancel();
    delete m_deviceShader;
    m_type->UnRef();
}

void CKvoShaderProgram::SetType(CKvoString* type)
{
    // Null leaves the current type and its code as they are.
    if (!type)
        return;
    // Ref comes before UnRef so that setting the string already held cannot destroy it in between.
    type->Ref();
    m_type->UnRef();
    m_type = type;
    m_typeCode = ParseType();
}

// The match is exact: "vertex" or "VERTEX " is eUnknown, as is a string without text.
int CKvoShaderProgram::ParseType()
{
    const char* text = m_type->GetBuf();
    if (!text)
        return eUnknown;
    if (std::strcmp(text, "VERTEX") == 0)
        return eVertex;
    if (std::strcmp(text, "FRAGMENT") == 0)
        return eFragment;
    return eUnknown;
}

// Takes ownership of the shader; null only drops the old one. The argument must not be the shader
// already held, since that one is deleted at the end.
void CKvoShaderProgram::SetDeviceShader(CKvoGraphics::Shader* shader)
{
    CKvoGraphics::Shader* old = nullptr;
    Lock();
    old = m_deviceShader;
    m_deviceShader = shader;
    Unlock();
    // Deleted after Unlock, so the lock covers just the exchange of the pointers.
    delete old;
}

// For a url "a.vhl" the line reads: ShaderProgram 'a.vhl': a compiled program file does not run on
// this device; drawn without it. Without a world or an application nothing is written.
void CKvoShaderProgram::ReportNotRun(const char* what)
{
    CKvoWorld* world = GetWorld();
    cApplication* app = world ? world->GetApp() : nullptr;
    if (!app)
        return;
    const char* first = FirstUrl(GetUrlArray());
    const std::string text = std::string("ShaderProgram '") + (first ? first : "") + "': " + what +
                             " does not run on this device; drawn without it";
    app->WriteToConsole(text.c_str());
}

bool CKvoShaderProgram::HasInlineSource()
{
    return IsShaderSource(FirstUrl(GetUrlArray()));
}

void CKvoShaderProgram::CreateFromSource()
{
    CKvoWorld* world = GetWorld();
    cApplication* app = world ? world->GetApp() : nullptr;
    const char* text = FirstUrl(GetUrlArray());
    // A failed attempt stores null, which also discards the shader of an earlier run.
    SetDeviceShader(CreateShaderFromSource(this, app, text));
    // "cg:" and "glslang:" text make no program and say nothing.
    if (!m_deviceShader && StartsWithAfterSpace(text, "hlsl:"))
        ReportNotRun("an HLSL program");
}

void CKvoShaderProgram::UrlLoaded(CKvoString* localFile)
{
    CKvoWorld* world = GetWorld();
    cApplication* app = world ? world->GetApp() : nullptr;
    const char* path = localFile ? localFile->GetBuf() : nullptr;
    SetDeviceShader(CreateShaderFromFile(this, app, path));
    // Only the two program file extensions are reported; a missing path or another kind of file
    // stays silent here.
    if (!m_deviceShader && IsProgramFile(path))
        ReportNotRun("a compiled program file");
}

void CKvoShaderProgram::ApplyParameters()
{
    CKvoGraphics::Shader* shader = m_deviceShader;
    CKvoClass* cls = GetRunTimeClass();
    if (!shader || !cls)
        return;
    CKvoClassMember** members = cls->GetMemberTable();
    // The table pointer is tested in the loop condition, so a class without a table sends nothing.
    for (std::int32_t i = 0; members && i < cls->GetNumMembers(); ++i) {
        CKvoClassMember* member = members[i];
        if (!member || IsStatic(member))
            continue;
        // Kind and type come from the resolved record, while the name and the value lookup use the
        // table's own entry. Kinds other than field and event in are not sent.
        const CKvoClassMember* r = member->Resolved();
        if (!r || (r->m_kind != eKvoField && r->m_kind != eKvoEventIn))
            continue;
        // A member for which the node has no declared field is skipped, and the shader keeps what
        // it had for that name.
        if (CKvoField* field = GetDeclaredField(member))
            shader->SetParameter(member->m_name, r->m_type, field->GetData());
    }
}

void CKvoShaderProgram::WarnUnknownType(cApplication* app)
{
    // Null text is printed as empty quotes, since a std::string must not be built from a null
    // pointer.
    const std::string text = std::string("Unknown shader type: '") + (m_type->GetBuf() ? m_type->GetBuf() : "") + "'";
    if (app)
        app->Warn(text.c_str());
}

void CKvoShaderProgram::Realize()
{
    CKvoWorld* world = GetWorld();
    if (!world)
        return;
    cApplication* app = world->GetApp();
    if (m_typeCode == eUnknown) {
        WarnUnknownType(app);
        // The node stays unrealized.
        return;
    }
    if (HasInlineSource()) {
        CreateFromSource();
    } else {
        // A base url that is already set is kept. Otherwise the proto context is asked first and
        // the containing scene is the fallback; without either, the load goes on with no base.
        if (!m_urlObject.GetBaseUrl()) {
            CKvoProto* context = GetProtoContext();
            if (!context)
                context = GetContainingScene();
            // A scene or proto context hands out its base url with a
            // reference.
            if (CKvoString* base = context ? context->GetBaseUrl() : nullptr) {
                m_urlObject.SetBaseUrl(base);
                base->UnRef();
            }
        }
        // The base url and the list both have to be in place before Load starts.
        m_urlObject.SetUrl(GetUrlArray());
        m_urlObject.Load(app, false);
    }
    CKvoNode::Realize();
}
