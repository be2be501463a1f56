#include "engine/nodes/kvo_shader_program.h"

#include <cstring>

constinit CKvoClassMember CKvoShaderProgram::m_inittype =
    KvoInitMember("type", eSFString, &KvoSetterOf<&CKvoShaderProgram::SetType>);

namespace {
CKvoClassMember* shaderProgramMembers[] = {&CKvoNode::m_fieldmetadata,           &CKvoNode::m_methodset_metadata,
                                           &CKvoNode::m_callbackmetadata_changed, &CKvoRunTimeNode::m_fieldurl,
                                           &CKvoShaderProgram::m_inittype,        &CKvoRunTimeNode::m_methodset_url,
                                           &CKvoRunTimeNode::m_callbackurl_changed};
}

KVO_IMPLEMENT_CLASS(CKvoShaderProgram, CKvoRunTimeNode, nullptr, shaderProgramMembers,
                    static_cast<std::int32_t>(sizeof shaderProgramMembers / sizeof shaderProgramMembers[0]))

CKvoShaderProgram::CKvoShaderProgram() : m_type(new CKvoString("VERTEX")) {}

CKvoShaderProgram::~CKvoShaderProgram()
{
    m_type->UnRef();
}

void CKvoShaderProgram::SetType(CKvoString* type)
{
    if (!type)
        return;
    type->Ref();
    m_type->UnRef();
    m_type = type;
    m_typeCode = ParseType();
}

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
