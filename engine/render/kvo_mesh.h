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
    // Every primitive is asked (each appends its hits); true when any hit.
    virtual bool TestPick(point3 from, point3 to, sKvoRenderGraphPickList* list);
    virtual bool SphereCollide(point3 centre, float radius, sKvoRenderGraphPickList* list);
    virtual bool CapsuleCollide(const point3& start, const point3& end, const point3& radius,
                                sKvoRenderGraphPickList* list);
    // The union of the primitives' boxes; without primitives the box is left
    // as it was.
    virtual void GetBoundingBox(CKvoBoundingBox* box);
    // The mesh owns the primitive from now on.
    virtual void Scale(float f);
    virtual void AddPrimitive(CKvoPrimitive* primitive);
    // One triangle fan per face of the list. The k-th corner of a face takes
    // the k-th attribute counted from the face's end.
    virtual void AddFaceList(CKvoDevice* device, sKvoIndexedFaceList* faceList, int word);
    // Only a mesh of exactly one primitive: 1 otherwise.
    virtual int GenerateNormals(float creaseAngle);
    virtual void SetDiffuseColor(const color4& color);
    virtual void SetDiffuseColor(std::uint32_t color);
    virtual int NumTriangles();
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

// The 32-bit handles that name the arrays of a face list: static data is
// registered once and resolved by the mesh builder.
KVO_API std::uint32_t KvoRegisterFaceData(const void* data);
KVO_API const void* KvoResolveFaceData(std::uint32_t handle);
