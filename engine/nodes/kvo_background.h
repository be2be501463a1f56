// The Background node: a bindable node whose bound instance clears its
// layer's frame to its colour before the layer draws. Its fields (sky and
// ground bands, panorama urls) are kept and sent as events; this build
// draws no sky or ground sphere and no panorama.
#pragma once

#include "engine/core/color.h"
#include "engine/core/kvo_array.h"
#include "engine/core/kvo_bindable_node.h"
#include "engine/core/kvo_string.h"

class CKvoDevice;

class CKvoCamera;
class CKvoMesh;

class KVO_API CKvoBackground : public CKvoBindableNode {
    KVO_DECLARE_CLASS(CKvoBackground)

public:
    using FloatArray = CKvoArray<float>;
    using ColorArray = CKvoArray<color3>;
    using StringArray = CKvoArray<CKvoString*>;

    CKvoBackground();
    ~CKvoBackground() override;

    static CKvoClassMember m_fieldgroundAngle;
    static CKvoClassMember m_fieldgroundColor;
    static CKvoClassMember m_fieldbackUrl;
    static CKvoClassMember m_fieldbottomUrl;
    static CKvoClassMember m_fieldfrontUrl;
    static CKvoClassMember m_fieldleftUrl;
    static CKvoClassMember m_fieldrightUrl;
    static CKvoClassMember m_fieldtopUrl;
    static CKvoClassMember m_fieldskyAngle;
    static CKvoClassMember m_fieldskyColor;
    static CKvoClassMember m_methodset_groundAngle;
    static CKvoClassMember m_methodset_groundColor;
    static CKvoClassMember m_methodset_backUrl;
    static CKvoClassMember m_methodset_bottomUrl;
    static CKvoClassMember m_methodset_frontUrl;
    static CKvoClassMember m_methodset_leftUrl;
    static CKvoClassMember m_methodset_rightUrl;
    static CKvoClassMember m_methodset_topUrl;
    static CKvoClassMember m_methodset_skyAngle;
    static CKvoClassMember m_methodset_skyColor;
    static CKvoClassMember m_callbackgroundAngle_changed;
    static CKvoClassMember m_callbackgroundColor_changed;
    static CKvoClassMember m_callbackbackUrl_changed;
    static CKvoClassMember m_callbackbottomUrl_changed;
    static CKvoClassMember m_callbackfrontUrl_changed;
    static CKvoClassMember m_callbackleftUrl_changed;
    static CKvoClassMember m_callbackrightUrl_changed;
    static CKvoClassMember m_callbacktopUrl_changed;
    static CKvoClassMember m_callbackskyAngle_changed;
    static CKvoClassMember m_callbackskyColor_changed;

    // The bindable realize; in a world the sky and ground spheres and the
    // private camera.
    void Realize() override;
    // Rebuilds the spheres after a change.
    void Update() override;

    // Around the private camera, which turns with the layer's camera but
    // never moves: clears colour and depth to the background colour, then
    // draws the sky and ground spheres.
    virtual void Render(CKvoDevice* device);
    // At most one sky colour and fewer than two ground colours.
    virtual bool IsPlainColor();
    // The last sky colour (black without one), opaque.
    virtual color4 GetBackgroundColor();

    void SetGroundAngle(FloatArray* value);
    void SetGroundColor(ColorArray* value);
    void SetBackUrl(StringArray* value);
    void SetBottomUrl(StringArray* value);
    void SetFrontUrl(StringArray* value);
    void SetLeftUrl(StringArray* value);
    void SetRightUrl(StringArray* value);
    void SetTopUrl(StringArray* value);
    void SetSkyAngle(FloatArray* value);
    void SetSkyColor(ColorArray* value);
    void GetGroundAngle(FloatArray** out) { *out = m_groundAngle; }
    void GetGroundColor(ColorArray** out) { *out = m_groundColor; }
    void GetBackUrl(StringArray** out) { *out = m_urls[0]; }
    void GetBottomUrl(StringArray** out) { *out = m_urls[1]; }
    void GetFrontUrl(StringArray** out) { *out = m_urls[2]; }
    void GetLeftUrl(StringArray** out) { *out = m_urls[3]; }
    void GetRightUrl(StringArray** out) { *out = m_urls[4]; }
    void GetTopUrl(StringArray** out) { *out = m_urls[5]; }
    void GetSkyAngle(FloatArray** out) { *out = m_skyAngle; }
    void GetSkyColor(ColorArray** out) { *out = m_skyColor; }

    // Null when not needed.
    CKvoMesh* GetSkyMesh() const { return m_skyMesh; }
    CKvoMesh* GetGroundMesh() const { return m_groundMesh; }

    // A sphere of 18 rings of 18 vertices from the pole (the zenith for the
    // sky, the nadir for the ground) to the maximum angle, seen from inside.
    static CKvoMesh* BuildSphere(CKvoDevice* device, float radius, float maxAngle, bool sky);
    // Colours each ring by its angle's place among the angle bands.
    static void ColorSphere(CKvoMesh* mesh, const FloatArray* angles, const ColorArray* colors, bool sky);

protected:
    void RebuildSpheres();
    CKvoDevice* Device();

    // Holds the new array, sends its event and marks the node.
    template <class A>
    void Replace(A*& slot, A* value, CKvoCallbackList& changed);

    FloatArray* m_groundAngle;
    ColorArray* m_groundColor;
    // back, bottom, front, left, right, top.
    StringArray* m_urls[6];
    FloatArray* m_skyAngle;
    ColorArray* m_skyColor;
    CKvoCallbackList m_groundAngleChanged;
    CKvoCallbackList m_groundColorChanged;
    CKvoCallbackList m_backUrlChanged;
    CKvoCallbackList m_bottomUrlChanged;
    CKvoCallbackList m_frontUrlChanged;
    CKvoCallbackList m_leftUrlChanged;
    CKvoCallbackList m_rightUrlChanged;
    CKvoCallbackList m_topUrlChanged;
    CKvoCallbackList m_skyAngleChanged;
    CKvoCallbackList m_skyColorChanged;
    CKvoMesh* m_skyMesh = nullptr;
    CKvoMesh* m_groundMesh = nullptr;
    // Owned: released with the node.
    CKvoCamera* m_camera = nullptr;
};
