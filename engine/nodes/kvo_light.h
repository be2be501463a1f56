// The light nodes. A light lights nothing by itself: each path instance of
// it gets a render light with a device light and an index, which goes into a
// light group of the render graph. Directional lights go into the group of
// the enclosing grouping node (they light its descendants only); point and
// spot lights into the render graph's global group.
#pragma once

#include "engine/core/color.h"
#include "engine/core/matrix4.h"
#include "engine/core/point3.h"
#include "engine/nodes/kvo_node.h"

class CKvoRenderLight;

class KVO_API CKvoLight : public CKvoNode {
    KVO_DECLARE_CLASS(CKvoLight)

public:
    ~CKvoLight() override;

    static CKvoClassMember m_fieldambientIntensity;
    static CKvoClassMember m_fieldcolor;
    static CKvoClassMember m_fielddirection;
    static CKvoClassMember m_fieldintensity;
    static CKvoClassMember m_fieldlocation;
    static CKvoClassMember m_fieldon;
    static CKvoClassMember m_methodset_ambientIntensity;
    static CKvoClassMember m_methodset_color;
    static CKvoClassMember m_methodset_direction;
    static CKvoClassMember m_methodset_intensity;
    static CKvoClassMember m_methodset_location;
    static CKvoClassMember m_methodset_on;
    static CKvoClassMember m_callbackambientIntensity_changed;
    static CKvoClassMember m_callbackcolor_changed;
    static CKvoClassMember m_callbackdirection_changed;
    static CKvoClassMember m_callbackintensity_changed;
    static CKvoClassMember m_callbacklocation_changed;
    static CKvoClassMember m_callbackon_changed;

    // The node realize, then marked changed.
    void Realize() override;
    // Sends colours and the switch to the existing render lights when no
    // traversal will (neither realize nor matrix dirty).
    void Update() override;
    void Traverse(CKvoUpdateVisitor* visitor) override;

    virtual void ApplyInstances();
    virtual void ApplyInstance(CKvoRenderLight* light);
    virtual void TransformLight(CKvoRenderLight* light, const matrix4* matrix);

    void SetAmbientIntensity(float value);
    void SetColor(color3 value);
    void SetDirection(point3 value);
    void SetIntensity(float value);
    void SetLocation(point3 value);
    void SetOn(bool value);
    float GetAmbientIntensity() const { return m_ambientIntensity; }
    color3 GetColor() const { return m_color; }
    point3 GetDirection() const { return m_direction; }
    float GetIntensity() const { return m_intensity; }
    point3 GetLocation() const { return m_location; }
    bool GetOn() const { return m_on; }
    // 0 directional, 1 point, 2 spot.
    int GetLightType() const { return m_type; }
    // The render light of path instance i; null when there is none.
    CKvoRenderLight* GetRenderLight(int i);

protected:
    CKvoLight(int type, point3 direction);
    // The render light of instance i for the path: the one kept for that
    // number (given the path), else a new one.
    CKvoRenderLight* MakeRenderLight(int i, CKvoNodePath& path);

    int m_type;
    float m_ambientIntensity = 0;
    color3 m_color{1, 1, 1};
    point3 m_direction;
    point3 m_location{0, 0, 0};
    float m_intensity = 1;
    bool m_on = true;
    CKvoCallbackList m_ambientIntensityChanged;
    CKvoCallbackList m_colorChanged;
    CKvoCallbackList m_directionChanged;
    CKvoCallbackList m_intensityChanged;
    CKvoCallbackList m_locationChanged;
    CKvoCallbackList m_onChanged;
};

class KVO_API CKvoDirectionalLight : public CKvoLight {
    KVO_DECLARE_CLASS(CKvoDirectionalLight)

public:
    CKvoDirectionalLight();
    ~CKvoDirectionalLight() override;
};

// The attenuation and radius that point and spot lights share.
class KVO_API CKvoPointLight : public CKvoLight {
    KVO_DECLARE_CLASS(CKvoPointLight)

public:
    CKvoPointLight();
    ~CKvoPointLight() override;

    static CKvoClassMember m_fieldattenuation;
    static CKvoClassMember m_fieldradius;
    static CKvoClassMember m_methodset_attenuation;
    static CKvoClassMember m_methodset_radius;
    static CKvoClassMember m_callbackattenuation_changed;
    static CKvoClassMember m_callbackradius_changed;

    void ApplyInstance(CKvoRenderLight* light) override;
    void TransformLight(CKvoRenderLight* light, const matrix4* matrix) override;
    float GetRadius() override;

    void SetAttenuation(point3 value);
    void SetRadius(float value);
    point3 GetAttenuation() const { return m_attenuation; }
    float GetRadiusValue() const { return m_radius; }

protected:
    CKvoPointLight(int type, point3 direction);

    point3 m_attenuation{1, 0, 0};
    float m_radius = 100;
    CKvoCallbackList m_attenuationChanged;
    CKvoCallbackList m_radiusChanged;
};

class KVO_API CKvoSpotLight : public CKvoPointLight {
    KVO_DECLARE_CLASS(CKvoSpotLight)

public:
    CKvoSpotLight();
    ~CKvoSpotLight() override;

    static CKvoClassMember m_fieldbeamWidth;
    static CKvoClassMember m_fieldcutOffAngle;
    static CKvoClassMember m_methodset_beamWidth;
    static CKvoClassMember m_methodset_cutOffAngle;
    static CKvoClassMember m_callbackbeamWidth_changed;
    static CKvoClassMember m_callbackcutOffAngle_changed;

    void ApplyInstance(CKvoRenderLight* light) override;

    void SetBeamWidth(float value);
    void SetCutOffAngle(float value);
    float GetBeamWidth() const { return m_beamWidth; }
    float GetCutOffAngle() const { return m_cutOffAngle; }

protected:
    float m_beamWidth;
    float m_cutOffAngle;
    CKvoCallbackList m_beamWidthChanged;
    CKvoCallbackList m_cutOffAngleChanged;
};
