/*
 * Keeps the primitives of one geometry and passes drawing, picking, collision, bounds and colour
 * requests on to them. AddFaceList turns an indexed face list into one triangle fan per face and
 * stores each through AddPrimitive, after which the mesh owns it. The arrays of such a list are
 * named by 32-bit handles, which a process-wide, mutex-guarded table at the end maps back to
 * pointers. Data must therefore be registered before a list that names it is added.
 */
#include "engine/render/kvo_mesh.h"

#include <algorithm>
#include <mutex>

#include "engine/core/color.h"
#include "engine/core/matrix4.h"
#include "engine/nodes/kvo_texture.h"
#include "engine/render/kvo_device.h"

CKvoMesh::~CKvoMesh()
{
    for (CKvoPrimitive* p : m_primitives)
        delete p;
}

void CKvoMesh::Render(CKvoDevice* device, int level)
{
    // A mesh with its own texture surface (bitmap text) draws with it alone
    // on stage 0, without antialiasing.
    CKvoGraphics::Texture* surface = device ? GetTextureSurface() : nullptr;
    // Stays false without a surface; with one it holds the device's setting, which is put back
    // after drawing.
    bool antialiasing = false;
    if (surface) {
        // Textures left on other stages would blend into the surface, so all stages are emptied
        // before stage 0 is set up.
        for (int i = 0; i < device->MaxTextureLevels(); ++i)
            device->SetStageTexture(i, nullptr);
        antialiasing = device->GetAntialiasing();
        device->SetAntialiasing(false);
        SetupTextureStage(device, true, true, surface, true, true);
        matrix4 matrix;
        device->GetDefaultStageMatrix(&matrix);
        device->SetStageMatrix(0, &matrix);
        device->SetStageTexture(0, surface);
    }
    for (CKvoPrimitive* p : m_primitives)
        if (m_highestLevel == 0 || p->GetLevel() == level)
            p->Render(device);
    if (surface) {
        device->SetStageTexture(0, nullptr);
        device->SetAntialiasing(antialiasing);
    }
}

void CKvoMesh::GetBoundingBox(CKvoBoundingBox* box)
{
    if (!box || m_primitives.empty())
        return;
    CKvoBoundingBox result;
    for (CKvoPrimitive* p : m_primitives) {
        CKvoBoundingBox b;
        p->GetBoundingBox(&b);
        result.Merge(b);
    }
    *box = result;
}

void CKvoMesh::AddPrimitive(CKvoPrimitive* primitive)
{
    // Null is dropped here, which is why the loops over the list call through each pointer without
    // a check.
    if (primitive)
        m_primitives.push_back(primitive);
}

void CKvoMesh::RaiseLevel(int level)
{
    m_highestLevel = std::max(m_highestLevel, level);
}

CKvoGraphics::Texture* CKvoMesh::GetTextureSurface()
{
    return nullptr;
}

bool CKvoMesh::HasAlpha()
{
    return false;
}

CKvoMesh::PrimitiveList* CKvoMesh::GetPrimitives()
{
    return &m_primitives;
}

int CKvoMesh::GetLevelCount()
{
    return m_highestLevel + 1;
}

bool CKvoMesh::TestPick(point3 from, point3 to, sKvoRenderGraphPickList* list)
{
    bool any = false;
    // The call stands left of the || so that it still runs after an earlier hit. The other way
    // round, the first hit would stop later primitives from adding theirs to the list.
    for (CKvoPrimitive* p : m_primitives)
        any = p->TestPick(from, to, list) || any;
    return any;
}

bool CKvoMesh::SphereCollide(point3 centre, float radius, sKvoRenderGraphPickList* list)
{
    bool any = false;
    for (CKvoPrimitive* p : m_primitives)
        any = p->SphereCollide(centre, radius, list) || any;
    return any;
}

bool CKvoMesh::CapsuleCollide(const point3& start, const point3& end, const point3& radius,
                              sKvoRenderGraphPickList* list)
{
    bool any = false;
    for (CKvoPrimitive* p : m_primitives)
        any = p->CapsuleCollide(start, end, radius, list) || any;
    return any;
}

void CKvoMesh::Scale(float f)
{
    for (CKvoPrimitive* p : m_primitives)
        p->Scale(f);
}

namespace {
// A count of zero makes the array absent even if its handle is valid.
template <class T>
const T* Resolve(std::uint32_t handle, std::int32_t count)
{
    return count > 0 ? static_cast<const T*>(KvoResolveFaceData(handle)) : nullptr;
}

// On failure *out is left alone, so callers preset the default they want. An index of -1, which
// marks a missing attribute, fails the range test and keeps that default too.
template <class T>
bool Entry(const T* array, std::int32_t count, int i, T* out)
{
    if (!array || i < 0 || i >= count)
        return false;
    *out = array[i];
    return true;
}
} // namespace

void CKvoMesh::AddFaceList(CKvoDevice* device, sKvoIndexedFaceList* list, int)
{
    if (!list)
        return;
    const auto* coords = Resolve<point3>(list->coords, list->coordCount);
    const auto* normals = Resolve<point3>(list->normals, list->normalCount);
    const auto* colors = Resolve<color3>(list->colors, list->colorCount);
    const auto* texCoords = Resolve<sKvoPoint2>(list->texCoords, list->texCoordCount);
    const auto* coordIndex = Resolve<std::int32_t>(list->coordIndices, list->coordIndexCount);
    const auto* normalIndex = Resolve<std::int32_t>(list->normalIndices, list->normalIndexCount);
    const auto* colorIndex = Resolve<std::int32_t>(list->colorIndices, list->colorIndexCount);
    const auto* texIndex = Resolve<std::int32_t>(list->texCoordIndices, list->texCoordIndexCount);
    if (!coords || !coordIndex)
        return;
    int start = 0;
    // Runs one step past the last index so that a final face without a closing negative index is
    // still built. For 0 1 2 -1 2 3 0 the faces close at i = 3 (start 0) and i = 7 (start 4), each
    // with three corners.
    for (int i = 0; i <= list->coordIndexCount; ++i) {
        if (i < list->coordIndexCount && coordIndex[i] >= 0)
            continue;
        int count = i - start;
        // Shorter runs, such as two negative indices in a row, make no fan, but start still moves
        // past them.
        if (count >= 3) {
            auto* fan = new CKvoTriangleFan(device, false);
            bool haveNormals = true;
            for (int k = 0; k < count; ++k) {
                // The attribute of the k-th corner sits k places from the
                // face's end.
                int attr = i - 1 - k;
                point3 p(0, 0, 0);
                // A coordinate index outside the array leaves the corner at the origin instead of
                // dropping it.
                Entry(coords, list->coordCount, coordIndex[start + k], &p);
                sKvoVertex v(p, point3(0, 0, 0));
                int ni = -1, ci = -1, ti = -1;
                Entry(normalIndex, list->normalIndexCount, attr, &ni);
                Entry(colorIndex, list->colorIndexCount, attr, &ci);
                Entry(texIndex, list->texCoordIndexCount, attr, &ti);
                // One missing normal is enough to have the normals of the whole fan generated,
                // even if other corners found theirs.
                if (!Entry(normals, list->normalCount, ni, &v.normal))
                    haveNormals = false;
                color3 c;
                if (Entry(colors, list->colorCount, ci, &c))
                    v.diffuse = color4(c.r, c.g, c.b, 1.0f).MakeDWord();
                else
                    v.diffuse = 0xFFFFFFFFu;
                sKvoPoint2 t(0, 0);
                if (Entry(texCoords, list->texCoordCount, ti, &t))
                    v.tex = t;
                fan->AddVertex(v);
            }
            // Without normals every corner takes the face's own.
            if (!haveNormals)
                fan->GenerateNormals(0.0f);
            AddPrimitive(fan);
        }
        start = i + 1;
    }
}

int CKvoMesh::GenerateNormals(float creaseAngle)
{
    // The result of 1 also covers the empty mesh, so front() is reached only when there is a
    // primitive.
    if (m_primitives.size() != 1)
        return 1;
    return m_primitives.front()->GenerateNormals(creaseAngle);
}

void CKvoMesh::SetDiffuseColor(const color4& color)
{
    for (CKvoPrimitive* p : m_primitives)
        p->SetDiffuseColor(color);
}

void CKvoMesh::SetDiffuseColor(std::uint32_t color)
{
    for (CKvoPrimitive* p : m_primitives)
        p->SetDiffuseColor(color);
}

int CKvoMesh::NumTriangles()
{
    int n = 0;
    for (CKvoPrimitive* p : m_primitives)
        n += p->NumTriangles();
    return n;
}

namespace {
// The lock and the table are local statics, built on first use, so static initializers in other
// source files can register data already.
std::mutex& FaceDataLock()
{
    static std::mutex lock;
    return lock;
}
std::vector<const void*>& FaceDataTable()
{
    // Slot 0 holds null, so handle 0 means no data; the first pointer registered gets handle 1.
    static std::vector<const void*> table{nullptr};
    return table;
}
} // namespace

std::uint32_t KvoRegisterFaceData(const void* data)
{
    if (!data)
        return 0;
    std::lock_guard<std::mutex> guard(FaceDataLock());
    auto& table = FaceDataTable();
    // Addresses are compared, not contents, so registering the same array again returns its first
    // handle. Entries are not removed, so the data has to outlive every use of its handle.
    for (std::size_t i = 1; i < table.size(); ++i)
        if (table[i] == data)
            return static_cast<std::uint32_t>(i);
    table.push_back(data);
    return static_cast<std::uint32_t>(table.size() - 1);
}

const void* KvoResolveFaceData(std::uint32_t handle)
{
    std::lock_guard<std::mutex> guard(FaceDataLock());
    auto& table = FaceDataTable();
    // A handle beyond the table gives null, which AddFaceList treats as an absent array.
    return handle < table.size() ? table[handle] : nullptr;
}
