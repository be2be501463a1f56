// The Fog node: a bindable node whose bound instance configures a device fog
// object, which its layer's render graph then draws with.
#pragma once

#include "engine/core/color.h"
#include "engine/core/kvo_bindable_node.h"
#include "engine/core/kvo_string.h"
#include "engine/core/matrix4.h"
#include "engine/render/kvo_graphics.h"

class KVO_API CKvoFog : public CKvoBindableNode {
    KVO_DECLARE_CLASS(CKvoFog)

public:
    CKvoFog();
    ~CKvoFog() override;

    static CKvoClassMember m_fieldcolor;
    static CKvoClassMember m_fieldfogType;
    static CKvoClassMember m_fieldvisibilityRange;
    static CKvoClassMember m_methodset_color;
    static CKvoClassMember m_methodset_fogType;
    static CKvoClassMember m_methodset_visibilityRange;
    static CKvoClassMember m_callbackcolor_changed;
    static CKvoClassMember m_callbackfogType_changed;
    static CKvoClassMember m_callbackvisibilityRange_changed;

    // Mode codes of the fog types: 0 linear, 1 exponential, 2 exponential
    // squared, 3 no fog (any other text, compared exactly).
    static int GetFogCode(const CKvoString* type);

    // The bindable realize, then the device fog object in a world.
    void Realize() override;
    // Configures the device fog while the node is bound and changed; an
    // unbound fog keeps its change for the time it is bound.
    void Update() override;
    // Records the world matrix of the node's place.
    void Traverse(CKvoUpdateVisitor* visitor) override;

    virtual bool IsFogActive();
    virtual CKvoGraphics::Fog* GetDeviceFog();

    void SetColor(color3 value);
    // Holds a reference on the new text.
    void SetFogType(CKvoString* value);
    void SetVisibilityRange(float value);
    void GetColor(color3* out) const { *out = m_color; }
    void GetFogType(CKvoString** out) const { *out = m_fogType; }
    void GetVisibilityRange(float* out) const { *out = m_visibilityRange; }
    color3 GetColor() const { return m_color; }
    CKvoString* GetFogType() const { return m_fogType; }
    float GetVisibilityRange() const { return m_visibilityRange; }
    int GetMode() const { return m_mode; }
    // The fog's end distance and density as last sent to the device fog.
    float GetEnd() const { return m_end; }
    float GetDensity() const { return m_density; }

protected:
    color3 m_color{1, 1, 1};
    CKvoString* m_fogType;
    float m_visibilityRange = 0;
    int m_mode = 0;
    CKvoGraphics::Fog* m_deviceFog = nullptr;
    bool m_active = false;
    float m_end = 0;
    float m_density = 0;
    matrix4 m_matrix;
    // The recorded matrix changed since the last configuration.
    bool m_placeChanged = false;
    CKvoCallbackList m_colorChanged;
    CKvoCallbackList m_fogTypeChanged;
    CKvoCallbackList m_visibilityRangeChanged;
};
