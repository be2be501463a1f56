// The per-stage texture coordinates of a geometry: entry i of texCoord (a
// TextureCoordinate or a TextureCoordinateGenerator) serves texture stage i.
// A drawable's render state uses it to set the stages' coordinate generation
// for one pass.
#pragma once

#include "engine/core/kvo_array.h"
#include "engine/core/kvo_callback.h"
#include "engine/nodes/kvo_group.h"

class CKvoDevice;
class CKvoTextureCoordinate;
class CKvoTextureCoordinateGenerator;

class KVO_API CKvoMultiTextureCoordinate : public CKvoGroup {
    KVO_DECLARE_CLASS(CKvoMultiTextureCoordinate)

public:
    using NodeArray = CKvoArray<CKvoNode*>;
    CKvoMultiTextureCoordinate();
    ~CKvoMultiTextureCoordinate() override;

    static CKvoClassMember m_fieldtexCoord;
    static CKvoClassMember m_methodset_texCoord;
    static CKvoClassMember m_callbacktexCoord_changed;

    // The implementation of entry i when it is of that class, else null.
    virtual CKvoTextureCoordinate* GetTextureCoordinate(int i);
    virtual CKvoTextureCoordinateGenerator* GetTextureCoordinateGenerator(int i);
    // True when the stage matrices must be restored after the draw.
    virtual bool ApplyTexGen(CKvoDevice* device, int firstStage, int stageCount);
    virtual int GetCount();

    void Update() override;

    void SetTexCoord(NodeArray* nodes);
    void GetTexCoord(NodeArray** out) { *out = m_texCoord; }

protected:
    NodeArray* m_texCoord;
    CKvoCallbackList m_texCoordChanged;
};
