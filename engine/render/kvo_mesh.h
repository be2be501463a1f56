// The primitives of one geometry node: a reference-counted list of owned
// primitives with a render level for geometries that draw one texture stage
// per pass.
#pragma once

#include <vector>

#include "engine/core/kvo_allocator.h"
#include "engine/core/kvo_bounding_box.h"
#include "engine/core/kvo_refobject.h"
#include "engine/render/kvo_graphics.h"
#include "engine/render/kvo_primitive.h"

class CKvoDevice;

class KVO_API CKvoMesh : public CKvoRefObject {
public:
    using PrimitiveList = std::vector<CKvoPrimitive*, CKvoAllocator<CKvoPrimitive*>>;

    CKvoMesh() = default;
    // Deletes every primitive.
    ~CKvoMesh() override;
    CKvoMesh(const CKvoMesh&) = delete;
    CKvoMesh& operator=(const CKvoMesh&) = delete;

    // Draws every primitive when the highest level is 0, otherwise only the
    // primitives of that level.
    virtual void Render(CKvoDevice* device, int level);
    // The union of the primitives' boxes; without primitives the box is left
    // as it was.
    virtual void GetBoundingBox(CKvoBoundingBox* box);
    // The mesh owns the primitive from now on.
    virtual void AddPrimitive(CKvoPrimitive* primitive);
    virtual void RaiseLevel(int level);
    // A text mesh draws its glyphs from a texture surface; plain meshes have none.
    virtual CKvoGraphics::Texture* GetTextureSurface();
    virtual bool HasAlpha();
    virtual PrimitiveList* GetPrimitives();
    // Highest level + 1.
    virtual int GetLevelCount();

protected:
    PrimitiveList m_primitives;
    int m_highestLevel = 0;
};
