#include "engine/nodes/kvo_background.h"

#include "engine/render/kvo_device.h"

using BG = CKvoBackground;

constinit CKvoClassMember BG::m_fieldgroundAngle =
    KvoFieldMember("groundAngle", eMFFloat, &KvoGetterOf<&BG::GetGroundAngle>, &KvoSetterOf<&BG::SetGroundAngle>);
constinit CKvoClassMember BG::m_fieldgroundColor =
    KvoFieldMember("groundColor", eMFColor, &KvoGetterOf<&BG::GetGroundColor>, &KvoSetterOf<&BG::SetGroundColor>);
constinit CKvoClassMember BG::m_fieldbackUrl =
    KvoFieldMember("backUrl", eMFString, &KvoGetterOf<&BG::GetBackUrl>, &KvoSetterOf<&BG::SetBackUrl>);
constinit CKvoClassMember BG::m_fieldbottomUrl =
    KvoFieldMember("bottomUrl", eMFString, &KvoGetterOf<&BG::GetBottomUrl>, &KvoSetterOf<&BG::SetBottomUrl>);
constinit CKvoClassMember BG::m_fieldfrontUrl =
    KvoFieldMember("frontUrl", eMFString, &KvoGetterOf<&BG::GetFrontUrl>, &KvoSetterOf<&BG::SetFrontUrl>);
constinit CKvoClassMember BG::m_fieldleftUrl =
    KvoFieldMember("leftUrl", eMFString, &KvoGetterOf<&BG::GetLeftUrl>, &KvoSetterOf<&BG::SetLeftUrl>);
constinit CKvoClassMember BG::m_fieldrightUrl =
    KvoFieldMember("rightUrl", eMFString, &KvoGetterOf<&BG::GetRightUrl>, &KvoSetterOf<&BG::SetRightUrl>);
constinit CKvoClassMember BG::m_fieldtopUrl =
    KvoFieldMember("topUrl", eMFString, &KvoGetterOf<&BG::GetTopUrl>, &KvoSetterOf<&BG::SetTopUrl>);
constinit CKvoClassMember BG::m_fieldskyAngle =
    KvoFieldMember("skyAngle", eMFFloat, &KvoGetterOf<&BG::GetSkyAngle>, &KvoSetterOf<&BG::SetSkyAngle>);
constinit CKvoClassMember BG::m_fieldskyColor =
    KvoFieldMember("skyColor", eMFColor, &KvoGetterOf<&BG::GetSkyColor>, &KvoSetterOf<&BG::SetSkyColor>);
constinit CKvoClassMember BG::m_methodset_groundAngle =
    KvoMethodMember("set_groundAngle", eMFFloat, &KvoSetterOf<&BG::SetGroundAngle>);
constinit CKvoClassMember BG::m_methodset_groundColor =
    KvoMethodMember("set_groundColor", eMFColor, &KvoSetterOf<&BG::SetGroundColor>);
constinit CKvoClassMember BG::m_methodset_backUrl =
    KvoMethodMember("set_backUrl", eMFString, &KvoSetterOf<&BG::SetBackUrl>);
constinit CKvoClassMember BG::m_methodset_bottomUrl =
    KvoMethodMember("set_bottomUrl", eMFString, &KvoSetterOf<&BG::SetBottomUrl>);
constinit CKvoClassMember BG::m_methodset_frontUrl =
    KvoMethodMember("set_frontUrl", eMFString, &KvoSetterOf<&BG::SetFrontUrl>);
constinit CKvoClassMember BG::m_methodset_leftUrl =
    KvoMethodMember("set_leftUrl", eMFString, &KvoSetterOf<&BG::SetLeftUrl>);
constinit CKvoClassMember BG::m_methodset_rightUrl =
    KvoMethodMember("set_rightUrl", eMFString, &KvoSetterOf<&BG::SetRightUrl>);
constinit CKvoClassMember BG::m_methodset_topUrl =
    KvoMethodMember("set_topUrl", eMFString, &KvoSetterOf<&BG::SetTopUrl>);
constinit CKvoClassMember BG::m_methodset_skyAngle =
    KvoMethodMember("set_skyAngle", eMFFloat, &KvoSetterOf<&BG::SetSkyAngle>);
constinit CKvoClassMember BG::m_methodset_skyColor =
    KvoMethodMember("set_skyColor", eMFColor, &KvoSetterOf<&BG::SetSkyColor>);
constinit CKvoClassMember BG::m_callbackgroundAngle_changed =
    KvoCallbackMember("groundAngle_changed", eMFFloat, &KvoCallbackListOf<&BG::m_groundAngleChanged>);
constinit CKvoClassMember BG::m_callbackgroundColor_changed =
    KvoCallbackMember("groundColor_changed", eMFColor, &KvoCallbackListOf<&BG::m_groundColorChanged>);
constinit CKvoClassMember BG::m_callbackbackUrl_changed =
    KvoCallbackMember("backUrl_changed", eMFString, &KvoCallbackListOf<&BG::m_backUrlChanged>);
constinit CKvoClassMember BG::m_callbackbottomUrl_changed =
    KvoCallbackMember("bottomUrl_changed", eMFString, &KvoCallbackListOf<&BG::m_bottomUrlChanged>);
constinit CKvoClassMember BG::m_callbackfrontUrl_changed =
    KvoCallbackMember("frontUrl_changed", eMFString, &KvoCallbackListOf<&BG::m_frontUrlChanged>);
constinit CKvoClassMember BG::m_callbackleftUrl_changed =
    KvoCallbackMember("leftUrl_changed", eMFString, &KvoCallbackListOf<&BG::m_leftUrlChanged>);
constinit CKvoClassMember BG::m_callbackrightUrl_changed =
    KvoCallbackMember("rightUrl_changed", eMFString, &KvoCallbackListOf<&BG::m_rightUrlChanged>);
constinit CKvoClassMember BG::m_callbacktopUrl_changed =
    KvoCallbackMember("topUrl_changed", eMFString, &KvoCallbackListOf<&BG::m_topUrlChanged>);
constinit CKvoClassMember BG::m_callbackskyAngle_changed =
    KvoCallbackMember("skyAngle_changed", eMFFloat, &KvoCallbackListOf<&BG::m_skyAngleChanged>);
constinit CKvoClassMember BG::m_callbackskyColor_changed =
    KvoCallbackMember("skyColor_changed", eMFColor, &KvoCallbackListOf<&BG::m_skyColorChanged>);

namespace {
CKvoClassMember* backgroundMembers[] = {&CKvoNode::m_fieldmetadata, &CKvoNode::m_methodset_metadata,
                                        &CKvoNode::m_callbackmetadata_changed,
                                        &BG::m_fieldgroundAngle,
                                        &BG::m_fieldgroundColor,
                                        &BG::m_fieldbackUrl,
                                        &BG::m_fieldbottomUrl,
                                        &BG::m_fieldfrontUrl,
                                        &BG::m_fieldleftUrl,
                                        &BG::m_fieldrightUrl,
                                        &BG::m_fieldtopUrl,
                                        &BG::m_fieldskyAngle,
                                        &BG::m_fieldskyColor,
                                        &CKvoBindableNode::m_methodset_bind,
                                        &BG::m_methodset_groundAngle,
                                        &BG::m_methodset_groundColor,
                                        &BG::m_methodset_backUrl,
                                        &BG::m_methodset_bottomUrl,
                                        &BG::m_methodset_frontUrl,
                                        &BG::m_methodset_leftUrl,
                                        &BG::m_methodset_rightUrl,
                                        &BG::m_methodset_topUrl,
                                        &BG::m_methodset_skyAngle,
                                        &BG::m_methodset_skyColor,
                                        &BG::m_callbackgroundAngle_changed,
                                        &BG::m_callbackgroundColor_changed,
                                        &BG::m_callbackbackUrl_changed,
                                        &BG::m_callbackbottomUrl_changed,
                                        &BG::m_callbackfrontUrl_changed,
                                        &BG::m_callbackleftUrl_changed,
                                        &BG::m_callbackrightUrl_changed,
                                        &BG::m_callbacktopUrl_changed,
                                        &BG::m_callbackskyAngle_changed,
                                        &BG::m_callbackskyColor_changed,
                                        &CKvoBindableNode::m_callbackisBound};
} // namespace

KVO_IMPLEMENT_CLASS(CKvoBackground, CKvoBindableNode, &KvoCreate<CKvoBackground>, backgroundMembers,
                    static_cast<std::int32_t>(sizeof backgroundMembers / sizeof backgroundMembers[0]))

CKvoBackground::CKvoBackground()
    : m_groundAngle(new FloatArray), m_groundColor(new ColorArray), m_skyAngle(new FloatArray),
      m_skyColor(new ColorArray)
{
    for (StringArray*& urls : m_urls)
        urls = new StringArray;
    m_skyColor->push_back(color3(0, 0, 0));
}

CKvoBackground::~CKvoBackground()
{
    m_groundAngle->UnRef();
    m_groundColor->UnRef();
    for (StringArray* urls : m_urls)
        urls->UnRef();
    m_skyAngle->UnRef();
    m_skyColor->UnRef();
}

void CKvoBackground::Update()
{
    ClearChanged();
}

void CKvoBackground::Render(CKvoDevice* device)
{
    if (!device)
        return;
    device->Clear(true, true, GetBackgroundColor().MakeDWordSafe(), 1.0f);
}

bool CKvoBackground::IsPlainColor()
{
    return m_skyColor->size() <= 1 && m_groundColor->size() < 2;
}

color4 CKvoBackground::GetBackgroundColor()
{
    if (m_skyColor->empty())
        return color4(0, 0, 0, 1);
    return color4((*m_skyColor)[m_skyColor->size() - 1], 1.0f);
}

template <class A>
void CKvoBackground::Replace(A*& slot, A* value, CKvoCallbackList& changed)
{
    KvoHoldArray(slot, value);
    changed.CallCallbacks(&slot);
    SetChanged();
}

void CKvoBackground::SetGroundAngle(FloatArray* value)
{
    Replace(m_groundAngle, value, m_groundAngleChanged);
}

void CKvoBackground::SetGroundColor(ColorArray* value)
{
    Replace(m_groundColor, value, m_groundColorChanged);
}

void CKvoBackground::SetBackUrl(StringArray* value)
{
    Replace(m_urls[0], value, m_backUrlChanged);
}

void CKvoBackground::SetBottomUrl(StringArray* value)
{
    Replace(m_urls[1], value, m_bottomUrlChanged);
}

void CKvoBackground::SetFrontUrl(StringArray* value)
{
    Replace(m_urls[2], value, m_frontUrlChanged);
}

void CKvoBackground::SetLeftUrl(StringArray* value)
{
    Replace(m_urls[3], value, m_leftUrlChanged);
}

void CKvoBackground::SetRightUrl(StringArray* value)
{
    Replace(m_urls[4], value, m_rightUrlChanged);
}

void CKvoBackground::SetTopUrl(StringArray* value)
{
    Replace(m_urls[5], value, m_topUrlChanged);
}

void CKvoBackground::SetSkyAngle(FloatArray* value)
{
    Replace(m_skyAngle, value, m_skyAngleChanged);
}

void CKvoBackground::SetSkyColor(ColorArray* value)
{
    Replace(m_skyColor, value, m_skyColorChanged);
}
