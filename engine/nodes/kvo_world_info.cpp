/*
 * Keeps the node's two values behind member records addressed by name, with one reference held on
 * each from constructor to destructor; the constructor fills both and the setters refuse null.
 */
#include "engine/nodes/kvo_world_info.h"

using WI = CKvoWorldInfo;

constinit CKvoClassMember WI::m_fieldinfo =
    KvoFieldMember("info", eMFString, &KvoGetterOf<static_cast<void (WI::*)(StringArray**) const>(&WI::GetInfo)>,
                   &KvoSetterOf<&WI::SetInfo>);
constinit CKvoClassMember WI::m_fieldtitle =
    KvoFieldMember("title", eSFString, &KvoGetterOf<static_cast<void (WI::*)(CKvoString**) const>(&WI::GetTitle)>,
                   &KvoSetterOf<&WI::SetTitle>);

namespace {
CKvoClassMember* worldInfoMembers[] = {&CKvoNode::m_fieldmetadata, &CKvoNode::m_methodset_metadata,
                                       &CKvoNode::m_callbackmetadata_changed, &WI::m_fieldinfo, &WI::m_fieldtitle};
}

KVO_IMPLEMENT_CLASS(CKvoWorldInfo, CKvoNode, &KvoCreate<CKvoWorldInfo>, worldInfoMembers,
                    static_cast<std::int32_t>(sizeof worldInfoMembers / sizeof worldInfoMembers[0]))

CKvoWorldInfo::CKvoWorldInfo() : m_info(new StringArray), m_title(new CKvoString("")) {}

CKvoWorldInfo::~CKvoWorldInfo()
{
    m_info->UnRef();
    m_title->UnRef();
}

void CKvoWorldInfo::SetInfo(StringArray* info)
{
    if (!info)
        return;
    // The new array is referenced before the old one is released, so setting the array already
    // held cannot drop its last reference.
    info->Ref();
    m_info->UnRef();
    m_info = info;
    SetChanged();
}

void CKvoWorldInfo::SetTitle(CKvoString* title)
{
    // Null leaves the old title and the changed mark as they are.
    if (!title)
        return;
    title->Ref();
    m_title->UnRef();
    m_title = title;
    SetChanged();
}
