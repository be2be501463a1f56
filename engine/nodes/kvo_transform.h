// The Transform node: a group whose children are placed by a local matrix
// built from its center, rotation, scale, scaleOrientation and translation.
// The matrix is rebuilt lazily in Update and multiplied into the update
// visitor's world (or screen) matrix while the children are traversed. It is
// also the base of the layers and of other placed groups.
#pragma once

#include "engine/core/matrix4.h"
#include "engine/core/rotation.h"
#include "engine/nodes/kvo_group.h"

class KVO_API CKvoTransform : public CKvoGroup {
    KVO_DECLARE_CLASS(CKvoTransform)

public:
    CKvoTransform();
    ~CKvoTransform() override;

    static CKvoClassMember m_fieldcenter;
    static CKvoClassMember m_fieldtranslation;
    static CKvoClassMember m_fieldscale;
    static CKvoClassMember m_fieldrotation;
    static CKvoClassMember m_fieldscaleOrientation;
    static CKvoClassMember m_methodset_center;
    static CKvoClassMember m_methodset_translation;
    static CKvoClassMember m_methodset_scale;
    static CKvoClassMember m_methodset_rotation;
    static CKvoClassMember m_methodset_scaleOrientation;
    static CKvoClassMember m_callbackcenter_changed;
    static CKvoClassMember m_callbacktranslation_changed;
    static CKvoClassMember m_callbackscale_changed;
    static CKvoClassMember m_callbackrotation_changed;
    static CKvoClassMember m_callbackscaleOrientation_changed;

    // Group realize, then marked so that the first pass computes the matrix.
    void Realize() override;
    // The matrix from the fields.
    void Update() override;
    void Traverse(CKvoUpdateVisitor* visitor) override;
    float GetRadius() override;
    // The children's box taken through the matrix.
    void GetBoundingBox(CKvoBoundingBox* box) override;

    // The matrix block, made (as the identity) if the node has none yet.
    virtual matrix4* GetMatrix();
    // Each pair: the first forwards to the second, which stores the value,
    // marks the bounds dirty and calls the _changed callbacks (also when the
    // value is the same).
    virtual void SetCenter(point3 center);
    virtual void SetCenter2(point3 center);
    virtual void GetCenter(point3* center);
    virtual void SetTranslation(point3 translation);
    virtual void SetTranslation2(point3 translation);
    virtual void GetTranslation(point3* translation);
    virtual void GetTranslation2(point3* translation);
    virtual void SetScale(point3 scale);
    virtual void SetScale2(point3 scale);
    virtual void GetScale(point3* scale);
    virtual void GetScale2(point3* scale);
    virtual void SetRotation(sKvoRotation rotation);
    virtual void SetRotation2(sKvoRotation rotation);
    virtual void GetRotation(sKvoRotation* rotation);
    virtual void GetRotation2(sKvoRotation* rotation);
    virtual void SetScaleOrientation(sKvoRotation orientation);
    virtual void SetScaleOrientation2(sKvoRotation orientation);
    virtual void GetScaleOrientation(sKvoRotation* orientation);
    virtual void GetScaleOrientation2(sKvoRotation* orientation);

    // The local matrix of the fields: moved by -center, un-oriented, scaled,
    // re-oriented, rotated, moved back by center and translated.
    static void ComposeMatrix(matrix4* out, const point3& translation, const sKvoRotation& rotation,
                              const point3& scale, const sKvoRotation& scaleOrientation, const point3& center);
    // The product of the matrices of the Transforms on the path (root
    // first), up to and including node when it is on the path.
    static void GetPathMatrix(CKvoNode* node, CKvoNode** path, int count, matrix4* out);
    static void Transpose(matrix4* out, const matrix4* in);

protected:
    // The local matrix as last composed; the identity until the first Update.
    const matrix4& LocalMatrix() const { return m_matrix ? *m_matrix : matrix4::Identity; }

    // Made by the first Update (or GetMatrix): a world's Transforms are built
    // long before they are traversed, and many never are, so none carries 64
    // bytes of identity from the start.
    matrix4* m_matrix = nullptr;
    point3 m_center;
    point3 m_translation;
    point3 m_scale;
    sKvoRotation m_rotation;
    sKvoRotation m_scaleOrientation;
    // The _changed lists of the five fields, made with the first listener:
    // nearly no Transform of a world has one.
    enum { kCenterChanged, kTranslationChanged, kScaleChanged, kRotationChanged, kScaleOrientationChanged };
    CKvoCallbackBlock<5> m_listeners;
};
