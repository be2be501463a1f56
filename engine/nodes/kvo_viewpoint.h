// The Viewpoint node: a bindable node that, while bound, places its layer's
// camera. It keeps the world matrix of its place in the scene, a model
// matrix built from its position and orientation, and the user's offsets:
// the pose the user navigated to, in the viewpoint's own coordinates, so
// that the navigated view follows the viewpoint.
#pragma once

#include "engine/core/kvo_bindable_node.h"
#include "engine/core/kvo_string.h"
#include "engine/core/matrix4.h"
#include "engine/core/rotation.h"

class KVO_API CKvoViewpoint : public CKvoBindableNode {
    KVO_DECLARE_CLASS(CKvoViewpoint)

public:
    CKvoViewpoint();
    ~CKvoViewpoint() override;

    static CKvoClassMember m_fieldfieldOfView;
    static CKvoClassMember m_fieldjump;
    static CKvoClassMember m_fieldorientation;
    static CKvoClassMember m_fieldposition;
    static CKvoClassMember m_fielddescription;
    static CKvoClassMember m_fieldcenterOfRotation;
    static CKvoClassMember m_methodset_fieldOfView;
    static CKvoClassMember m_methodset_jump;
    static CKvoClassMember m_methodset_orientation;
    static CKvoClassMember m_methodset_position;
    static CKvoClassMember m_methodset_description;
    static CKvoClassMember m_methodset_centerOfRotation;
    static CKvoClassMember m_callbackfieldOfView_changed;
    static CKvoClassMember m_callbackjump_changed;
    static CKvoClassMember m_callbackorientation_changed;
    static CKvoClassMember m_callbackposition_changed;
    static CKvoClassMember m_callbackdescription_changed;
    static CKvoClassMember m_callbackcenterOfRotation_changed;

    // Joins its layer's viewpoint list, then binds itself when the layer has
    // no bound viewpoint.
    void Realize() override;
    // Places the bound viewpoint's camera from the pose and the user's
    // offsets; nothing without a world.
    void Update() override;
    // Takes the world matrix of the viewpoint's place.
    void Traverse(CKvoUpdateVisitor* visitor) override;
    // Binding with jump set forgets the user's offsets; without jump the
    // current camera pose becomes the offsets, so the view stays.
    void SetBind(bool value) override;

    // The user's pose (in world coordinates) kept relative to the viewpoint.
    virtual void SaveUserOffsets(const point3& position, const point3& direction, const point3& up);
    // Back on the viewpoint's own position and orientation.
    virtual void Restore();

    void SetFieldOfView(float value);
    void SetJump(bool value);
    void SetOrientation(sKvoRotation value);
    void SetPosition(point3 value);
    // Holds a reference on the new text.
    void SetDescription(CKvoString* value);
    void SetCenterOfRotation(point3 value);
    float GetFieldOfView() const { return m_fieldOfView; }
    bool GetJump() const { return m_jump; }
    sKvoRotation GetOrientation() const { return m_orientation; }
    point3 GetPosition() const { return m_position; }
    CKvoString* GetDescription() const { return m_description; }
    point3 GetCenterOfRotation() const { return m_centerOfRotation; }
    void GetFieldOfView(float* out) const { *out = m_fieldOfView; }
    void GetJump(bool* out) const { *out = m_jump; }
    void GetOrientation(sKvoRotation* out) const { *out = m_orientation; }
    void GetPosition(point3* out) const { *out = m_position; }
    void GetDescription(CKvoString** out) const { *out = m_description; }
    void GetCenterOfRotation(point3* out) const { *out = m_centerOfRotation; }
    matrix4 GetWorldMatrix() const { return matrix4(m_worldMatrix); }
    const matrix4D& GetWorldMatrixD() const { return m_worldMatrix; }
    const matrix4D& GetModelMatrix() const { return m_modelMatrix; }
    matrix4D GetCombinedModelWorldMatrix() const { return m_modelMatrix * m_worldMatrix; }

protected:
    // The layer camera's pose becomes the user's offsets.
    void SaveUserOffsets();
    // The user's offsets kept with the viewpoint, as they are stored.
    void SetUserOffsets(const point3D& position, const point3D& direction, const point3D& up)
    {
        m_userPosition = position;
        m_userDirection = direction;
        m_userUp = up;
    }
    void GetUserOffsets(point3D* position, point3D* direction, point3D* up) const
    {
        *position = m_userPosition;
        *direction = m_userDirection;
        *up = m_userUp;
    }

    float m_fieldOfView = 0.785398f;
    bool m_jump = true;
    sKvoRotation m_orientation;
    point3 m_position;
    CKvoString* m_description;
    point3 m_centerOfRotation;
    point3D m_userPosition;
    point3D m_userDirection;
    point3D m_userUp;
    matrix4D m_worldMatrix;
    matrix4D m_modelMatrix;
    CKvoCallbackList m_fieldOfViewChanged;
    CKvoCallbackList m_jumpChanged;
    CKvoCallbackList m_orientationChanged;
    CKvoCallbackList m_positionChanged;
    CKvoCallbackList m_descriptionChanged;
    CKvoCallbackList m_centerOfRotationChanged;
};
