// IndexedFaceSet: polygons given as runs of coordinate indices ended by -1,
// with colours, normals and texture coordinates bound per vertex or per
// face. Normally one indexed triangle list whose vertices are shared between
// corners where all their attributes agree; for very large coordinate lists
// non-indexed triangle lists. Non-convex faces go through the tessellator,
// missing normals are generated with the crease angle, missing texture
// coordinates come from the bounding box, and a MultiTextureCoordinate with
// several TextureCoordinates gives one primitive per texture stage.
#pragma once

#include <vector>

#include "engine/core/color.h"
#include "engine/core/kvo_allocator.h"
#include "engine/core/vertex_records.h"
#include "engine/nodes/kvo_composed_geometry.h"

class KVO_API CKvoIndexedFaceSet : public CKvoComposedGeometry {
    KVO_DECLARE_CLASS(CKvoIndexedFaceSet)

public:
    using IndexArray = CKvoArray<int>;
    using IntList = std::vector<int, CKvoAllocator<int>>;
    using NormalList = std::vector<point3, CKvoAllocator<point3>>;

    // What one build reads: the arrays and counts of the sources chosen by
    // BuildMesh for one texture stage.
    struct sSources {
        const point3* coords = nullptr;
        int coordCount = 0;
        const int* coordIndex = nullptr;
        int coordIndexCount = 0;
        // Normals: generated (as they are) or supplied (normalised).
        bool generatedNormals = false;
        const point3* normals = nullptr;
        int normalCount = 0;
        const int* normalIndex = nullptr;
        int normalIndexCount = 0;
        bool normalPerFace = false;
        const color3* colors = nullptr;
        int colorCount = 0;
        const int* colorIndex = nullptr;
        int colorIndexCount = 0;
        bool colorPerFace = false;
        const sKvoPoint2* texCoords = nullptr;
        int texCoordCount = 0;
        const int* texIndex = nullptr;
        int texIndexCount = 0;
    };

    CKvoIndexedFaceSet();
    ~CKvoIndexedFaceSet() override;

    static CKvoClassMember m_fieldcolorIndex;
    static CKvoClassMember m_fieldconvex;
    static CKvoClassMember m_fieldcoordIndex;
    static CKvoClassMember m_fieldcreaseAngle;
    static CKvoClassMember m_fieldnormalIndex;
    static CKvoClassMember m_fieldtexCoordIndex;
    static CKvoClassMember m_methodset_colorIndex;
    static CKvoClassMember m_methodset_coordIndex;
    static CKvoClassMember m_methodset_normalIndex;
    static CKvoClassMember m_methodset_texCoordIndex;

    void Realize() override;
    void Update() override;

    // A new empty mesh, then BuildMesh.
    void CreateMesh() override;
    virtual void BuildPrimitives(int stage, const sSources& sources);
    virtual void BuildMesh();
    virtual void BuildTriangleLists(int stage, const sSources& sources);
    // False when the vertices would need 16-bit index 65536: the caller
    // builds the stage as non-indexed lists instead.
    virtual bool BuildIndexedTriangleList(int stage, const sSources& sources);
    // The local corner numbers of the tessellated face, three per triangle
    // (KvoFree), or null; count is the corner count on entry.
    virtual int* TesselateFace(const point3* coords, int coordCount, const int* face, int& count);

    // Crease-angle normals over the faces of coordIndex: a normal list and
    // one normal index per coordIndex position (-1 at the -1 entries).
    static bool GenerateCreaseNormals(const point3* points, int pointCount, const int* coordIndex, int indexCount,
                                      bool ccw, float creaseAngle, NormalList* normals, IntList* indices);
    // One texture coordinate per coordinate, from the bounding box.
    static void GenerateTexCoords(std::vector<sKvoPoint2, CKvoAllocator<sKvoPoint2>>* out, const point3* coords,
                                  int coordCount);

    void SetColorIndex(IndexArray* value);
    void GetColorIndex(IndexArray** out) { *out = m_colorIndex; }
    void SetCoordIndex(IndexArray* value);
    void GetCoordIndex(IndexArray** out) { *out = m_coordIndex; }
    void SetNormalIndex(IndexArray* value);
    void GetNormalIndex(IndexArray** out) { *out = m_normalIndex; }
    void SetTexCoordIndex(IndexArray* value);
    void GetTexCoordIndex(IndexArray** out) { *out = m_texCoordIndex; }
    void SetConvex(bool on);
    bool GetConvex() { return m_convex != 0; }
    void SetCreaseAngle(float angle);
    float GetCreaseAngle() { return m_creaseAngle; }

    // The message a build gave through the application's Warn.
    static constexpr const char* kNoCoordinates = "No coordinates found in IFS '%s'; skipping";
    static constexpr const char* kTooFewNormalIndices = "Too few normal indices in IFS '%s'; skipping";
    static constexpr const char* kTooFewColorIndices = "Too few color indices in IFS '%s'; skipping";
    static constexpr const char* kTooFewTexCoordIndices = "Too few texture coordinate indices in IFS '%s'; skipping";

protected:
    void Warn(const char* format);
    // Calls the function with the three coordIndex positions and the face
    // number of every triangle, in face order.
    template <class F>
    void ForEachTriangle(const sSources& s, F&& f);

    IndexArray* m_colorIndex;
    IndexArray* m_coordIndex;
    IndexArray* m_normalIndex;
    IndexArray* m_texCoordIndex;
    float m_creaseAngle = 0.0f;
    std::uint8_t m_convex = 1;
};
