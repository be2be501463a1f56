// One drawable batch of a mesh: a vertex list, an optional 16-bit index
// list, a primitive type, a cached bounding box, an optional back-face twin,
// and the device buffer that the device library makes for it.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/color.h"
#include "engine/core/kvo_array.h"
#include "engine/core/kvo_allocator.h"
#include "engine/core/kvo_bounding_box.h"
#include "engine/core/vertex_records.h"

class CKvoDevice;
class CKvoOctree;
class CKvoPrimitiveBuffer;
struct sKvoRenderGraphPickList;

// The three corners of one triangle, as GetTriangle fills them.
struct KVO_API tri {
    point3 v[3];
};

enum eKvoPrimitiveType : int {
    eKvoTriangleList = 0,
    eKvoTriangleStrip = 1,
    eKvoTriangleFan = 2,
    eKvoPolyLine = 3,
    eKvoPointList = 4
};

using CKvoVertexList = std::vector<sKvoVertex, CKvoAllocator<sKvoVertex>>;
using CKvoIndexList = std::vector<std::uint16_t, CKvoAllocator<std::uint16_t>>;
using CKvoUnlitVertexList = std::vector<sKvoUnlitVertex, CKvoAllocator<sKvoUnlitVertex>>;

class KVO_API CKvoPrimitive : public CKvoAllocated {
public:
    // Empty lists, box not computed, colour 0, no back faces, level 0; asks
    // the device's graphics object for the device buffer.
    CKvoPrimitive(CKvoDevice* device, eKvoPrimitiveType type, bool indexed);
    CKvoPrimitive(const CKvoPrimitive&) = delete;
    CKvoPrimitive& operator=(const CKvoPrimitive&) = delete;

    // Sets all twelve floats of the box to FLT_MAX.
    virtual void InvalidateBoundingBox();
    // The box of the vertex positions (size 0 at the origin without any).
    virtual void GenBoundingBox();
    // Tells the device buffer that the data changed: 1 without a buffer.
    virtual int UpdatePrimitive();
    virtual ~CKvoPrimitive();
    // The device buffer draws, then the back faces.
    virtual void Render(CKvoDevice* device);
    virtual void AddVertex(const sKvoVertex& vertex);
    virtual void AddIndex(std::uint16_t index);
    virtual void AddVertices(int n, const sKvoVertex* vertices);
    virtual void AddIndices(int n, const std::uint16_t* indices);
    // i must be below the vertex count.
    virtual void SetVertex(int i, const sKvoVertex& vertex);
    // Overwrites the positions of the first vertices; the rest of each
    // vertex stays.
    virtual void SetCoordinates(const CKvoArray<point3>& coordinates);
    virtual int GenerateNormals(float creaseAngle) = 0;
    // Makes the reversed twin drawn with this primitive for two-sided
    // geometry.
    virtual void GenerateBackfaces(CKvoDevice* device) = 0;
    // Loads the data into the device buffer (and the back faces'): 1 without
    // a buffer, or when the back faces report 1.
    virtual int BufferVertices(CKvoDevice* device);
    // Prepares picking: primitives of more than 512 triangles get a
    // triangle octree (and so do their back faces).
    virtual void Sort();
    virtual void GetBoundingBox(CKvoBoundingBox* box);
    // Segment, sphere and capsule tests against the triangles (through the
    // octree when there is one) and the back faces; each hit is appended to
    // the list.
    virtual bool TestPick(point3 from, point3 to, sKvoRenderGraphPickList* list);
    virtual bool SphereCollide(point3 centre, float radius, sKvoRenderGraphPickList* list);
    virtual bool CapsuleCollide(const point3& start, const point3& end, const point3& radius,
                                sKvoRenderGraphPickList* list);
    virtual int NumTriangles() = 0;
    virtual void GetTriangle(int i, tri* out) = 0;
    virtual void SetDiffuseColor(const color4& color);
    virtual void SetDiffuseColor(std::uint32_t color);
    virtual void Scale(float f);
    virtual eKvoPrimitiveType GetPrimitiveType();
    virtual CKvoVertexList* GetVertices();
    virtual CKvoIndexList* GetIndices();
    virtual bool IsIndexed();
    // 0 to 65535: indices are 16-bit.
    virtual bool ValidIndex(int i);
    virtual bool IsLit();

    // One triangle's segment, sphere and capsule tests, as the primitive's
    // own queries run them: a hit appends its record (point and normal in
    // the primitive's space) and answers true.
    static bool PickTriangle(const tri& t, const point3& from, const point3& to, sKvoRenderGraphPickList* list);
    static bool SphereTriangle(const tri& t, const point3& centre, float radius, sKvoRenderGraphPickList* list);
    static bool CapsuleTriangle(const tri& t, const point3& start, const point3& end, const point3& radius,
                                sKvoRenderGraphPickList* list);

    sKvoVertex GetVertex(int i) const { return m_vertices[static_cast<std::size_t>(i)]; }
    // The octree of the last Sort; null before, below 513 triangles and
    // after the positions or triangles changed.
    CKvoOctree* GetOctree() const { return m_octree; }
    CKvoPrimitiveBuffer* GetBuffer() const { return m_buffer; }
    CKvoPrimitive* GetBackFaces() const { return m_backFaces; }
    int GetLevel() const { return m_level; }
    void SetLevel(int level) { m_level = level; }
    // The texture stage the primitive is drawn with: the same field as the
    // level.
    int GetTextureStage() const { return m_level; }
    void SetTextureStage(int stage) { m_level = stage; }

protected:
    // Builds the octree when there is none, the primitive has more than 512
    // triangles and its box has a diagonal.
    void MaybeMakeOctree();
    // The positions or the triangles changed: the octree no longer fits.
    void DeleteOctree();

    CKvoPrimitiveBuffer* m_buffer = nullptr;
    eKvoPrimitiveType m_type;
    CKvoVertexList m_vertices;
    CKvoIndexList m_indices;
    bool m_indexed;
    std::uint32_t m_diffuseColor = 0;
    CKvoBoundingBox m_box;
    CKvoOctree* m_octree = nullptr;
    CKvoPrimitive* m_backFaces = nullptr;
    int m_level = 0;
};

// A primitive of lines or points: it keeps its own list of unlit vertices,
// which the device buffer reads at every draw.
class KVO_API CKvoUnlitPrimitive : public CKvoPrimitive {
public:
    CKvoUnlitPrimitive(CKvoDevice* device, eKvoPrimitiveType type, bool indexed);
    ~CKvoUnlitPrimitive() override;

    void GenBoundingBox() override;
    int UpdatePrimitive() override;
    void Render(CKvoDevice* device) override;
    int BufferVertices(CKvoDevice* device) override;
    void SetDiffuseColor(const color4& color) override;
    void SetDiffuseColor(std::uint32_t color) override;
    void Scale(float f) override;
    bool IsLit() override;
    void SetCoordinates(const CKvoArray<point3>& coordinates) override;

    virtual void AddUnlitVertices(int n, const sKvoUnlitVertex* vertices);
    virtual void SetUnlitVertex(int i, const sKvoUnlitVertex& vertex);
    virtual CKvoUnlitVertexList* GetUnlitVertices();

    sKvoUnlitVertex GetUnlitVertex(int i) const { return m_unlitVertices[static_cast<std::size_t>(i)]; }

protected:
    CKvoUnlitVertexList m_unlitVertices;
};

// The triangle classes: lists, strips and fans, each plain or indexed.
class KVO_API CKvoTriangleList : public CKvoPrimitive {
public:
    CKvoTriangleList(CKvoDevice* device, bool indexed);
    int GenerateNormals(float creaseAngle) override;
    void GenerateBackfaces(CKvoDevice* device) override;
    int NumTriangles() override;
    void GetTriangle(int i, tri* out) override;
};

class KVO_API CKvoIndexedTriangleList : public CKvoPrimitive {
public:
    explicit CKvoIndexedTriangleList(CKvoDevice* device);
    // Smooths across edges whose faces meet below the crease angle; corners
    // of sharper edges get copies of their vertex.
    int GenerateNormals(float creaseAngle) override;
    void GenerateBackfaces(CKvoDevice* device) override;
    int NumTriangles() override;
    void GetTriangle(int i, tri* out) override;
};

class KVO_API CKvoTriangleStrip : public CKvoPrimitive {
public:
    CKvoTriangleStrip(CKvoDevice* device, bool indexed);
    int GenerateNormals(float creaseAngle) override;
    void GenerateBackfaces(CKvoDevice* device) override;
    int NumTriangles() override;
    void GetTriangle(int i, tri* out) override;
};

class KVO_API CKvoIndexedTriangleStrip : public CKvoPrimitive {
public:
    explicit CKvoIndexedTriangleStrip(CKvoDevice* device);
    int GenerateNormals(float creaseAngle) override;
    void GenerateBackfaces(CKvoDevice* device) override;
    int NumTriangles() override;
    void GetTriangle(int i, tri* out) override;
};

class KVO_API CKvoTriangleFan : public CKvoPrimitive {
public:
    CKvoTriangleFan(CKvoDevice* device, bool indexed);
    int GenerateNormals(float creaseAngle) override;
    void GenerateBackfaces(CKvoDevice* device) override;
    int NumTriangles() override;
    void GetTriangle(int i, tri* out) override;
};

class KVO_API CKvoIndexedTriangleFan : public CKvoPrimitive {
public:
    explicit CKvoIndexedTriangleFan(CKvoDevice* device);
    int GenerateNormals(float creaseAngle) override;
    void GenerateBackfaces(CKvoDevice* device) override;
    int NumTriangles() override;
    void GetTriangle(int i, tri* out) override;
};

// Lines and points: no triangles, nothing to pick.
class KVO_API CKvoPolyLine : public CKvoUnlitPrimitive {
public:
    CKvoPolyLine(CKvoDevice* device, bool indexed);
    int GenerateNormals(float creaseAngle) override;
    void GenerateBackfaces(CKvoDevice* device) override;
    int NumTriangles() override;
    void GetTriangle(int i, tri* out) override;
};

class KVO_API CKvoPointList : public CKvoUnlitPrimitive {
public:
    CKvoPointList(CKvoDevice* device, bool indexed);
    int GenerateNormals(float creaseAngle) override;
    void GenerateBackfaces(CKvoDevice* device) override;
    int NumTriangles() override;
    void GetTriangle(int i, tri* out) override;
};
