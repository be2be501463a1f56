// Turns polygons (one contour, or several that bound a shape with holes)
// into a plain list of triangle corner indices over the caller's own vertex
// array, through the platform's GLU polygon tessellator. Whatever GLU emits
// (separate triangles, strips, fans) comes back as triangle-list indices.
#pragma once

#include <vector>

#include "engine/core/kvo_allocator.h"
#include "engine/core/kvo_export.h"

class KVO_API CKvoTesselator {
public:
    CKvoTesselator();
    virtual ~CKvoTesselator();
    CKvoTesselator(const CKvoTesselator&) = delete;
    CKvoTesselator& operator=(const CKvoTesselator&) = delete;

    // One contour of count vertices (three doubles each). On return count
    // holds the number of indices; the array (KvoAllocate, freed by the
    // caller with KvoFree) holds them, or null when there are none.
    int* Tesselate(double* vertices, int& count);
    // Several contours: contour i takes the next contourSizes[i] vertices
    // (an entry <= 0 gives an empty contour); count is the total on entry.
    int* Tesselate(double* vertices, int& count, int* contourSizes, int contourCount);

    // Set when GLU had to combine vertices during the last call.
    bool HadToCombine() const { return m_combined; }

protected:
    // 1 when fewer than 3 vertices, or when every consecutive triple turns
    // the same way within the plane of the first (a planar convex polygon).
    int PlanarTest(double* vertices, int& count);

    void BeginPrimitive(unsigned int kind);
    void AddIndex(const double* vertex);
    const double* Combine();
    void Error(unsigned int code);

    static void TessBeginCallback(unsigned int kind, void* self);
    static void TessVertexCallback(void* vertex, void* self);
    static void TessCombineCallback(double coords[3], void* data[4], float weights[4], void** out, void* self);
    static void TessErrorCallback(unsigned int code, void* self);

private:
    void* m_tess = nullptr; // GLUtesselator
    std::vector<int, CKvoAllocator<int>> m_indices;
    const double* m_base = nullptr;
    int m_kind = -1;
    std::size_t m_primitiveStart = 0;
    int m_older = -1;
    int m_newer = -1;
    bool m_combined = false;
};
