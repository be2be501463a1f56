/*
 * Feeds the caller's contours to a GLU tessellator and flattens the primitives it emits into
 * triangle-list indices. Tesselate registers the callbacks, resets the per-call state and passes
 * each vertex's address as its GLU data. The static callbacks get back to this object through the
 * polygon data pointer, and AddIndex turns the addresses into indices collected in m_indices. That
 * state lives in members, so one object can serve only one call at a time.
 */
#include "engine/render/kvo_tesselator.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <cstring>

namespace {
GLUtesselator* Tess(void* p)
{
    return static_cast<GLUtesselator*>(p);
}
} // namespace

CKvoTesselator::CKvoTesselator() : m_tess(gluNewTess()) {}

CKvoTesselator::~CKvoTesselator()
{
    if (m_tess)
        gluDeleteTess(Tess(m_tess));
}

int* CKvoTesselator::Tesselate(double* vertices, int& count)
{
    // The count is copied first, because the other overload zeroes count through the reference
    // before it reads the sizes.
    int sizes[1] = {count};
    return Tesselate(vertices, count, sizes, 1);
}

int* CKvoTesselator::Tesselate(double* vertices, int& count, int* contourSizes, int contourCount)
{
    m_indices.clear();
    const int total = count;
    count = 0;
    if (!m_tess || !vertices)
        return nullptr;
    GLUtesselator* tess = Tess(m_tess);
    using Fn = void (*)();
    gluTessCallback(tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<Fn>(&TessBeginCallback));
    gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<Fn>(&TessVertexCallback));
    // Without a combine callback GLU reports an error where contours cross. No edge-flag callback
    // is set, as one would hold GLU to separate triangles.
    gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<Fn>(&TessCombineCallback));
    gluTessCallback(tess, GLU_TESS_ERROR_DATA, reinterpret_cast<Fn>(&TessErrorCallback));
    m_base = vertices;
    m_kind = -1;
    m_primitiveStart = 0;
    m_older = m_newer = -1;
    gluTessBeginPolygon(tess, this);
    int next = 0;
    for (int c = 0; c < contourCount; ++c) {
        const int n = contourSizes ? contourSizes[c] : 0;
        gluTessBeginContour(tess);
        // A contour never reaches past the vertices the caller gave.
        for (int k = 0; k < n && next < total; ++k, ++next) {
            double* v = vertices + 3 * next;
            // The address serves as both coordinates and vertex data, so the vertex callback gets
            // it back and AddIndex can subtract m_base from it.
            gluTessVertex(tess, v, v);
        }
        gluTessEndContour(tess);
    }
    m_combined = false;
    gluTessEndPolygon(tess);
    if (m_indices.empty())
        return nullptr;
    count = static_cast<int>(m_indices.size());
    // The caller gets its own copy, since the next call clears m_indices.
    auto* out = static_cast<int*>(KvoAllocate(m_indices.size() * sizeof(int)));
    std::memcpy(out, m_indices.data(), m_indices.size() * sizeof(int));
    return out;
}

// Compares the unit normals of successive triples, for count 4 those of 0-1-2 and 1-2-3. A triple
// on one line keeps a zero normal and so fails against a unit first one.
int CKvoTesselator::PlanarTest(double* v, int& count)
{
    if (count < 3)
        return 1;
    auto unitNormal = [v](int i, double n[3]) {
        const double* a = v + 3 * i;
        const double* b = a + 3;
        const double* c = a + 6;
        const double e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const double e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        n[0] = e1[1] * e2[2] - e1[2] * e2[1];
        n[1] = e1[2] * e2[0] - e1[0] * e2[2];
        n[2] = e1[0] * e2[1] - e1[1] * e2[0];
        const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        if (len > 0.0)
            for (int k = 0; k < 3; ++k)
                n[k] /= len;
    };
    double first[3];
    unitNormal(0, first);
    for (int i = 1; i <= count - 3; ++i) {
        double n[3];
        unitNormal(i, n);
        for (int k = 0; k < 3; ++k)
            if (std::fabs(n[k] - first[k]) >= 0.001)
                return 0;
    }
    return 1;
}

void CKvoTesselator::BeginPrimitive(unsigned int kind)
{
    m_kind = static_cast<int>(kind);
    m_primitiveStart = m_indices.size();
    m_older = m_newer = -1;
}

void CKvoTesselator::AddIndex(const double* vertex)
{
    // Three doubles make a vertex: an address 12 doubles past m_base is index 4.
    const int idx = static_cast<int>((vertex - m_base) / 3);
    const std::size_t k = m_indices.size() - m_primitiveStart;
    switch (m_kind) {
    case GL_TRIANGLES:
        m_indices.push_back(idx);
        break;
    case GL_TRIANGLE_STRIP:
        // The first three vertices form a triangle as they come; afterwards m_older and m_newer
        // hold the last two of them.
        if (k <= 2) {
            m_indices.push_back(idx);
            m_older = m_newer;
            m_newer = idx;
            break;
        }
        // k grows by 3 per triangle, so its parity tells odd triangles from even ones. Strip
        // winding alternates, and swapping two corners in the odd ones keeps one orientation:
        // vertices 0 to 4 give 0 1 2, 1 3 2, 2 3 4.
        if (k % 2 == 0) {
            m_indices.push_back(m_older);
            m_indices.push_back(m_newer);
            m_indices.push_back(idx);
        } else {
            m_indices.push_back(m_older);
            m_indices.push_back(idx);
            m_indices.push_back(m_newer);
        }
        m_older = m_newer;
        m_newer = idx;
        break;
    case GL_TRIANGLE_FAN:
        if (k < 3) {
            m_indices.push_back(idx);
            break;
        }
        {
            // Both are copied out before push_back can move the storage. Vertices 0 to 3 give 0 1
            // 2, 0 2 3.
            const int first = m_indices[m_primitiveStart];
            const int last = m_indices.back();
            m_indices.push_back(first);
            m_indices.push_back(last);
            m_indices.push_back(idx);
        }
        break;
    default:
        break;
    }
}

const double* CKvoTesselator::Combine()
{
    m_combined = true;
    return nullptr;
}

void CKvoTesselator::Error(unsigned int code)
{
    (void)gluErrorString(code);
}

void CKvoTesselator::TessBeginCallback(unsigned int kind, void* self)
{
    static_cast<CKvoTesselator*>(self)->BeginPrimitive(kind);
}

void CKvoTesselator::TessVertexCallback(void* vertex, void* self)
{
    static_cast<CKvoTesselator*>(self)->AddIndex(static_cast<const double*>(vertex));
}

void CKvoTesselator::TessCombineCallback(double*, void* data[4], float*, void** out, void* self)
{
    // No new vertex is made: the intersection snaps to the first source
    // vertex, so every index stays one of the caller's.
    static_cast<CKvoTesselator*>(self)->Combine();
    *out = data[0];
}

void CKvoTesselator::TessErrorCallback(unsigned int code, void* self)
{
    static_cast<CKvoTesselator*>(self)->Error(code);
}
