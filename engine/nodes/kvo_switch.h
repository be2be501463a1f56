// Switch and LOD: groups that draw at most one child through the group's
// select mechanism. A Switch takes the child from whichChoice; an LOD from
// the viewer's distance to its center, which a private ProximitySensor with
// an infinite box reports.
#pragma once

#include "engine/core/kvo_array.h"
#include "engine/nodes/kvo_group.h"

class CKvoProximitySensor;

class KVO_API CKvoSwitch : public CKvoGroup {
    KVO_DECLARE_CLASS(CKvoSwitch)

public:
    CKvoSwitch();
    ~CKvoSwitch() override;

    static CKvoClassMember m_fieldchoice;
    static CKvoClassMember m_fieldwhichChoice;
    static CKvoClassMember m_methodset_choice;
    static CKvoClassMember m_methodset_whichChoice;
    static CKvoClassMember m_callbackchoice_changed;
    static CKvoClassMember m_callbackwhichChoice_changed;

    // The group realize, then marked changed.
    void Realize() override;
    void Update() override;
    // The chosen child's; 0, or the box and centre left unwritten, without
    // one.
    float GetRadius() override;
    void GetBoundingBox(CKvoBoundingBox* box) override;
    void GetObjectCenter(point3* center) override;

    virtual CKvoNode* GetChosenChild();
    // Nothing for the current value.
    virtual void SetWhichChoice(int index);
    virtual void GetWhichChoice(int* out);
    virtual int GetWhichChoice();
    virtual void SetChoice(CKvoArray<CKvoNode*>* nodes);
    virtual void GetChoice(CKvoArray<CKvoNode*>** out);

protected:
    CKvoCallbackList m_choiceChanged;
    CKvoCallbackList m_whichChoiceChanged;
};

class KVO_API CKvoLOD : public CKvoGroup {
    KVO_DECLARE_CLASS(CKvoLOD)

public:
    using FloatArray = CKvoArray<float>;

    CKvoLOD();
    ~CKvoLOD() override;

    static CKvoClassMember m_fieldcenter;
    static CKvoClassMember m_fieldlevel;
    static CKvoClassMember m_fieldrange;
    static CKvoClassMember m_methodset_center;
    static CKvoClassMember m_methodset_level;
    static CKvoClassMember m_methodset_range;
    static CKvoClassMember m_callbackcenter_changed;
    static CKvoClassMember m_callbacklevel_changed;
    static CKvoClassMember m_callbackrange_changed;

    void Realize() override;
    // Selects the child that is the current level.
    void Update() override;
    void PreTraverse() override;
    void Traverse(CKvoUpdateVisitor* visitor) override;
    void PostTraverse() override;

    // The child for a viewer at p (LOD coordinates); null without children.
    virtual CKvoNode* ComputeLevel(float x, float y, float z);
    virtual void SetCenter(point3 value);
    virtual void GetCenter(point3* out);
    virtual void GetCenter2(point3* out);
    virtual void SetLevel(CKvoArray<CKvoNode*>* nodes);
    virtual void GetLevel(CKvoArray<CKvoNode*>** out);
    // A null array counts as empty.
    virtual void SetRange(FloatArray* range);
    virtual void GetRange(FloatArray** out);

    // The sensor's position_changed handler.
    void ViewerMoved(const point3& position);
    CKvoNode* GetCurrentLevel() const { return m_currentLevel; }
    CKvoProximitySensor* GetViewerSensor() const { return m_sensor; }

protected:
    point3 m_center{0, 0, 0};
    FloatArray* m_range;
    CKvoProximitySensor* m_sensor;
    CKvoNode* m_currentLevel = nullptr;
    CKvoCallbackList m_centerChanged;
    CKvoCallbackList m_levelChanged;
    CKvoCallbackList m_rangeChanged;
};
