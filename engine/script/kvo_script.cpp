#include "engine/script/kvo_script.h"

constinit CKvoClassMember CKvoScript::m_initdirectOutput =
    KvoInitMember("directOutput", eSFBool, &KvoSetterOf<&CKvoScript::SetDirectOutput>);
constinit CKvoClassMember CKvoScript::m_initmustEvaluate =
    KvoInitMember("mustEvaluate", eSFBool, &KvoSetterOf<&CKvoScript::SetMustEvaluate>);

namespace {
CKvoClassMember* scriptMembers[] = {&CKvoNode::m_fieldmetadata,       &CKvoNode::m_methodset_metadata,
                                    &CKvoNode::m_callbackmetadata_changed, &CKvoRunTimeNode::m_fieldurl,
                                    &CKvoScript::m_initdirectOutput,   &CKvoScript::m_initmustEvaluate,
                                    &CKvoRunTimeNode::m_methodset_url, &CKvoRunTimeNode::m_callbackurl_changed};
}

KVO_IMPLEMENT_CLASS(CKvoScript, CKvoRunTimeNode, &KvoCreate<CKvoScript>, scriptMembers,
                    static_cast<std::int32_t>(sizeof scriptMembers / sizeof scriptMembers[0]))

CKvoScript::CKvoScript() = default;
CKvoScript::~CKvoScript() = default;

void CKvoScript::Update()
{
    if (IsChanged())
        ClearChanged();
}
