#include "engine/nodes/kvo_light.h"

namespace {
CKvoClassMember* directionalLightMembers[] = {&CKvoNode::m_fieldmetadata, &CKvoNode::m_methodset_metadata,
                                              &CKvoNode::m_callbackmetadata_changed};
}

KVO_IMPLEMENT_CLASS(CKvoLight, CKvoNode, nullptr, nullptr, 0)
KVO_IMPLEMENT_CLASS(CKvoDirectionalLight, CKvoLight, &KvoCreate<CKvoDirectionalLight>, directionalLightMembers, 3)

CKvoLight::~CKvoLight() = default;
CKvoDirectionalLight::~CKvoDirectionalLight() = default;
