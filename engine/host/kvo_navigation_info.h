// The NavigationInfo node: a bindable node that stores how the user may move
// through its layer (the navigation types, speed, avatar size, headlight,
// transition types and visibility limit) and turns its string fields into
// the navigation and transition modes the viewer works with. The layer that
// binds it reads those values and hands them to the viewer.
#pragma once

#include "engine/core/kvo_array.h"
#include "engine/core/kvo_bindable_node.h"
#include "engine/core/kvo_string.h"
#include "engine/host/kvo_navigation_modes.h"

class KVO_API CKvoNavigationInfo : public CKvoBindableNode {
    KVO_DECLARE_CLASS(CKvoNavigationInfo)

public:
    using FloatArray = CKvoArray<float>;
    using StringArray = CKvoArray<CKvoString*>;

    CKvoNavigationInfo();
    ~CKvoNavigationInfo() override;

    static CKvoClassMember m_fieldavatarSize;
    static CKvoClassMember m_fieldheadlight;
    static CKvoClassMember m_fieldspeed;
    static CKvoClassMember m_fieldtransitionType;
    static CKvoClassMember m_fieldtype;
    static CKvoClassMember m_fieldvisibilityLimit;
    static CKvoClassMember m_methodset_avatarSize;
    static CKvoClassMember m_methodset_headlight;
    static CKvoClassMember m_methodset_speed;
    static CKvoClassMember m_methodset_transitionType;
    static CKvoClassMember m_methodset_type;
    static CKvoClassMember m_methodset_visibilityLimit;
    static CKvoClassMember m_callbackavatarSize_changed;
    static CKvoClassMember m_callbackheadlight_changed;
    static CKvoClassMember m_callbackspeed_changed;
    static CKvoClassMember m_callbacktransitionType_changed;
    static CKvoClassMember m_callbacktype_changed;
    static CKvoClassMember m_callbackvisibilityLimit_changed;

    void Realize() override;
    // Derives the modes from the string fields when the node is marked
    // changed, then clears the mark.
    void Update() override;

    // avatarSize[0], [1] and [2], or 0.25, 1.6 and 0.75 where the array is
    // too short.
    virtual float GetCollisionRadius();
    virtual float GetAvatarHeight();
    virtual float GetMaxStepHeight();
    virtual void SetNavigationMode(eNavigationMode mode);
    virtual eNavigationMode GetNavigationMode();
    virtual eNavigationTransitionMode GetTransitionMode();
    virtual bool GetLookAt();

    // Each setter stores the value (arrays by reference), marks the node
    // changed and sends the field's _changed output.
    void SetAvatarSize(FloatArray* value);
    void SetHeadlight(bool value);
    void SetSpeed(float value);
    void SetTransitionType(StringArray* value);
    void SetType(StringArray* value);
    void SetVisibilityLimit(float value);
    // The array getters hand out the stored array; whoever keeps it takes
    // a reference.
    void GetAvatarSize(FloatArray** out);
    bool GetHeadlight() const { return m_headlight; }
    float GetSpeed() const { return m_speed; }
    void GetTransitionType(StringArray** out);
    void GetType(StringArray** out);
    float GetVisibilityLimit() const { return m_visibilityLimit; }

protected:
    FloatArray* m_avatarSize;
    bool m_headlight = true;
    float m_speed = 1.0f;
    StringArray* m_transitionType;
    StringArray* m_type;
    float m_visibilityLimit = 0.0f;
    eNavigationMode m_navigationMode = eNavigationModeFly;
    eNavigationTransitionMode m_transitionMode = eNavigationTransitionLinear;
    bool m_lookAt = false;
    CKvoCallbackList m_avatarSizeChanged;
    CKvoCallbackList m_headlightChanged;
    CKvoCallbackList m_speedChanged;
    CKvoCallbackList m_transitionTypeChanged;
    CKvoCallbackList m_typeChanged;
    CKvoCallbackList m_visibilityLimitChanged;
};
