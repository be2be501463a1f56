// TextureTransform turns its fields into one device texture matrix;
// MultiTextureTransform gives each texture stage the matrix of one of its
// transforms. A drawable's render state has them load the stage matrices of
// each drawing pass.
#pragma once

#include "engine/core/kvo_array.h"
#include "engine/core/matrix4.h"
#include "engine/core/vertex_records.h"
#include "engine/nodes/kvo_group.h"

class CKvoDevice;

class KVO_API CKvoTextureTransform : public CKvoGroup {
    KVO_DECLARE_CLASS(CKvoTextureTransform)

public:
    CKvoTextureTransform();
    ~CKvoTextureTransform() override;

    static CKvoClassMember m_fieldcenter;
    static CKvoClassMember m_fieldrotation;
    static CKvoClassMember m_fieldscale;
    static CKvoClassMember m_fieldtranslation;
    static CKvoClassMember m_methodset_center;
    static CKvoClassMember m_methodset_rotation;
    static CKvoClassMember m_methodset_scale;
    static CKvoClassMember m_methodset_translation;
    static CKvoClassMember m_callbackcenter_changed;
    static CKvoClassMember m_callbackrotation_changed;
    static CKvoClassMember m_callbackscale_changed;
    static CKvoClassMember m_callbacktranslation_changed;

    virtual void ApplyStages(CKvoDevice* device, int firstStage, int stageCount);
    // Stage 0's matrix.
    virtual void ApplyStage(CKvoDevice* device);
    virtual int GetStageCount();
    // The setters send no _changed event.
    virtual void SetCenter(float x, float y);
    virtual void GetCenter(sKvoPoint2* out) { *out = m_center; }
    virtual sKvoPoint2 GetCenter() { return m_center; }
    virtual void SetRotation(float angle);
    virtual void GetRotation(float* out) { *out = m_rotation; }
    virtual float GetRotation() { return m_rotation; }
    virtual void SetScale(float x, float y);
    virtual void GetScale(sKvoPoint2* out) { *out = m_scale; }
    virtual sKvoPoint2 GetScale() { return m_scale; }
    virtual void SetTranslation(float x, float y);
    virtual void GetTranslation(sKvoPoint2* out) { *out = m_translation; }
    virtual sKvoPoint2 GetTranslation() { return m_translation; }
    // The device matrix: rows 0 and 1 act on s and t, row 2 is the
    // translation, and t is counted downwards (t' = 1 - t).
    virtual const matrix4& GetMatrix() { return m_matrix; }

    // Recomputes the device matrix.
    void Update() override;

    void SetCenterValue(const sKvoPoint2& p) { SetCenter(p.x, p.y); }
    void SetRotationValue(float a) { SetRotation(a); }
    void SetScaleValue(const sKvoPoint2& p) { SetScale(p.x, p.y); }
    void SetTranslationValue(const sKvoPoint2& p) { SetTranslation(p.x, p.y); }
    void GetCenterValue(sKvoPoint2* out) { GetCenter(out); }
    void GetRotationValue(float* out) { GetRotation(out); }
    void GetScaleValue(sKvoPoint2* out) { GetScale(out); }
    void GetTranslationValue(sKvoPoint2* out) { GetTranslation(out); }

protected:
    sKvoPoint2 m_center{0, 0};
    float m_rotation = 0;
    sKvoPoint2 m_scale{1, 1};
    sKvoPoint2 m_translation{0, 0};
    matrix4 m_matrix;
    CKvoCallbackList m_centerChanged;
    CKvoCallbackList m_rotationChanged;
    CKvoCallbackList m_scaleChanged;
    CKvoCallbackList m_translationChanged;
};

// Loads the matrix into stage 0 (meshes with their own texture surface).
KVO_API void SetTextureStageMatrix(CKvoDevice* device, const matrix4* matrix);

class KVO_API CKvoMultiTextureTransform : public CKvoTextureTransform {
    KVO_DECLARE_CLASS(CKvoMultiTextureTransform)

public:
    CKvoMultiTextureTransform();
    ~CKvoMultiTextureTransform() override;

    using NodeArray = CKvoArray<CKvoNode*>;
    static CKvoClassMember m_fieldtextureTransform;
    static CKvoClassMember m_methodset_textureTransform;
    static CKvoClassMember m_callbacktextureTransform_changed;

    void ApplyStages(CKvoDevice* device, int firstStage, int stageCount) override;
    int GetStageCount() override;
    void Realize() override;
    void Update() override;

    void SetTextureTransforms(NodeArray* value);
    void GetTextureTransforms(NodeArray** out) { *out = m_transforms; }

protected:
    NodeArray* m_transforms = nullptr;
    CKvoCallbackList m_transformsChanged;
};
