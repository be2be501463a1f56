/*
 * Turns size-only nodes into drawable triangles. Realize gathers device, segment counts and start
 * angle from the world, then takes a mesh from a process-wide cache that builds one in unit space
 * on a miss. Size goes solely into the geometry scale and the bounding box, which Update renews
 * after a change. The cache is one map guarded by one mutex; it stores plain pointers, and a mesh
 * removes its own entry in its destructor. Whatever alters the triangles of a Cone or Cylinder
 * must therefore also be part of its cache key.
 */
#include "engine/nodes/kvo_primitive_geometry.h"

#include <cmath>
#include <map>
#include <mutex>
#include <utility>

#include "engine/core/kvo_world.h"
#include "engine/host/application.h"
#include "engine/render/kvo_device.h"
#include "engine/render/kvo_mesh.h"

namespace {

// The angles of the primitives, as single-precision constants.
constexpr float kHalfTurn = 3.1415925f;
constexpr float kFullTurn = 6.283185f;
// Three quarters of a turn: the point (cos, sin) is about (0, -1), so a rim starting here begins
// at z = -1. kFrontAngle, a quarter turn, begins at z = +1.
constexpr float kBackAngle = 4.712389f;
constexpr float kFrontAngle = 1.5707963f;

// Segment counts by the primitive-quality option.
struct sSegments {
    // Number of slices around the axis; a rim needs one vertex more, because the first position is
    // repeated to close it.
    int round;       // Cone and Cylinder
    int sphereRows;
    int sphereColumns;
};

// Values other than 0 and 1, negative ones included, fall through to the finest set. Sphere
// indices are stored in 16 bits, so rows * (columns + 1) must stay within 65536; the finest set
// gives 24 * 49 = 1176.
sSegments SegmentsFor(int quality)
{
    if (quality == 0)
        return {18, 12, 24};
    if (quality == 1)
        return {27, 16, 32};
    return {36, 24, 48};
}

// What Realize needs of the world: the device and the options.
struct sBuildContext {
    // Stays null when the world has no application; SharedMesh then files the mesh under device id
    // 0.
    CKvoDevice* device = nullptr;
    sSegments segments{27, 16, 32};
    float startAngle = kBackAngle;
};

// Fails only for a node without a world. A world without an application still succeeds, and the
// defaults of sBuildContext (27 slices, 16 by 32 sphere, back angle) remain in force.
bool GetBuildContext(CKvoNode* node, sBuildContext* out)
{
    CKvoWorld* world = node->GetWorld();
    if (!world)
        return false;
    cApplication* app = world->GetApp();
    if (app) {
        out->device = app->GetDevice();
        out->segments = SegmentsFor(app->GetOptions(eKvoOptionPrimitiveQuality));
        out->startAngle = app->GetOptions(eKvoOptionCoordinateSwitch) == 1 ? kBackAngle : kFrontAngle;
    }
    return true;
}

// Runs after the primitives are in the mesh, since it walks the mesh's own list; a primitive added
// later would get no backfaces. A solid mesh is left one-sided.
void FinishMesh(CKvoMesh* mesh, CKvoDevice* device, bool solid)
{
    mesh->SetDiffuseColor(color4::White);
    if (!solid)
        for (CKvoPrimitive* p : *mesh->GetPrimitives())
            p->GenerateBackfaces(device);
}

// The unit cube: the eight corners three times over, six faces.
const point3 boxCoords[24] = {
    {-1, -1, 1}, {-1, -1, -1}, {-1, 1, 1}, {-1, 1, -1}, {1, -1, 1}, {1, -1, -1}, {1, 1, 1}, {1, 1, -1},
    {-1, -1, 1}, {-1, -1, -1}, {-1, 1, 1}, {-1, 1, -1}, {1, -1, 1}, {1, -1, -1}, {1, 1, 1}, {1, 1, -1},
    {-1, -1, 1}, {-1, -1, -1}, {-1, 1, 1}, {-1, 1, -1}, {1, -1, 1}, {1, -1, -1}, {1, 1, 1}, {1, 1, -1}};
const point3 boxNormals[6] = {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}, {-1, 0, 0}};
const sKvoPoint2 boxTexCoords[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
// Each face is four corners and a closing -1, hence 6 * 5 = 30 entries. An index modulo 8 names
// the corner: the second face 2, 6, 15, 11 means corners 2, 6, 7, 3, which all have y = 1. Each of
// the 24 coordinates is used exactly once, so no two faces share an entry.
const std::int32_t boxCoordIndex[30] = {5,  1,  3,  7,  -1, 2,  6,  15, 11, -1, 4,  13, 23, 14, -1,
                                        0,  12, 22, 10, -1, 9,  21, 20, 8,  -1, 17, 16, 18, 19, -1};
// Runs parallel to boxCoordIndex, with the -1 marks in the same places. All four corners of a face
// name one normal, which keeps the faces flat: face 1 uses normal 1, (0, 1, 0), matching its
// corners at y = 1.
const std::int32_t boxNormalIndex[30] = {0, 0, 0, 0, -1, 1, 1, 1, 1, -1, 2, 2, 2, 2, -1,
                                         3, 3, 3, 3, -1, 4, 4, 4, 4, -1, 5, 5, 5, 5, -1};
const std::int32_t boxTexIndex[30] = {0, 1, 2, 3, -1, 0, 1, 2, 3, -1, 0, 1, 2, 3, -1,
                                      0, 1, 2, 3, -1, 0, 1, 2, 3, -1, 0, 1, 2, 3, -1};

// The counts are written out by hand and must agree with the arrays above. The box has no
// segments, so of the context only the device matters here.
CKvoMesh* BuildBox(const sBuildContext& ctx, bool solid)
{
    sKvoIndexedFaceList list{};
    list.coordCount = 24;
    list.coords = KvoRegisterFaceData(boxCoords);
    list.normalCount = 6;
    list.normals = KvoRegisterFaceData(boxNormals);
    list.texCoordCount = 4;
    list.texCoords = KvoRegisterFaceData(boxTexCoords);
    list.coordIndexCount = 30;
    list.coordIndices = KvoRegisterFaceData(boxCoordIndex);
    list.normalIndexCount = 30;
    list.normalIndices = KvoRegisterFaceData(boxNormalIndex);
    list.texCoordIndexCount = 30;
    list.texCoordIndices = KvoRegisterFaceData(boxTexIndex);
    list.extra = 1;
    auto* mesh = new CKvoMesh;
    mesh->AddFaceList(ctx.device, &list, 1);
    FinishMesh(mesh, ctx.device, solid);
    return mesh;
}

// Lays out a grid of rows by columns + 1 vertices, from y = 1 down to y = -1, then joins
// neighbouring rows with two triangles per cell. The columns start at kBackAngle whatever the
// context's start angle is, so the sphere's cache key needs no start angle.
CKvoMesh* BuildSphere(const sBuildContext& ctx, bool solid)
{
    const int rows = ctx.segments.sphereRows, columns = ctx.segments.sphereColumns;
    auto* p = new CKvoIndexedTriangleList(ctx.device);
    p->GetVertices()->reserve(static_cast<std::size_t>(rows * (columns + 1)));
    p->GetIndices()->reserve(static_cast<std::size_t>(6 * columns * rows));
    // Rows include both poles, so there is one band fewer than rows: 16 rows make 15 bands.
    const float rowStep = kHalfTurn / static_cast<float>(rows - 1);
    const float columnStep = kFullTurn / static_cast<float>(columns);
    float v = 1.0f;
    for (int i = 0; i < rows; ++i) {
        const float a = static_cast<float>(i) * rowStep;
        const float c = std::cos(a);
        // The sine of the rounded half turn is not exactly 0, so both pole rows get a radius of
        // exactly 0 and their vertices coincide on the axis.
        const float s = (i == 0 || i == rows - 1) ? 0.0f : std::sin(a);
        float u = 1.0f;
        // Runs one past the last column: the seam needs two vertices at the same place, one with u
        // = 1 and one with u near 0, or the last cell would squeeze the whole texture backwards.
        for (int j = 0; j <= columns; ++j) {
            const float t = kBackAngle + static_cast<float>(j) * columnStep;
            // On a unit sphere the position is its own normal, so n serves as both.
            const point3 n(s * std::cos(t), c, s * std::sin(t));
            p->AddVertex(sKvoVertex(n, n, sKvoPoint2(u, v)));
            u -= 1.0f / static_cast<float>(columns);
        }
        v -= 1.0f / static_cast<float>(rows - 1);
    }
    auto add = [p](int a, int b, int c) {
        p->AddIndex(static_cast<std::uint16_t>(a));
        p->AddIndex(static_cast<std::uint16_t>(b));
        p->AddIndex(static_cast<std::uint16_t>(c));
    };
    for (int i = 1; i < rows; ++i) {
        // g is the first vertex of this row and pr that of the row above. With 32 columns, row 1
        // has g = 33 and pr = 0, so its first cell has the corners 0, 1, 33 and 34.
        const int g = i * (columns + 1), pr = g - (columns + 1);
        const bool poleBand = i == 1 || i == rows - 2;
        for (int k = 1; k <= columns; ++k) {
            // Both branches cover the same cell with the same winding; only the diagonal that
            // splits it differs.
            if (poleBand) {
                add(g + k - 1, pr + k, g + k);
                add(g + k - 1, pr + k - 1, pr + k);
            } else {
                add(g + k, pr + k - 1, pr + k);
                add(g + k - 1, pr + k - 1, g + k);
            }
        }
    }
    auto* mesh = new CKvoMesh;
    mesh->AddPrimitive(p);
    FinishMesh(mesh, ctx.device, solid);
    return mesh;
}

// The bottom disc of Cone and Cylinder at y = -1, angles increasing.
CKvoPrimitive* BuildBottom(const sBuildContext& ctx, int n, float d)
{
    // The fan is the centre plus n + 1 rim points, the last repeating the first, so 27 slices take
    // 29 vertices. The angle grows here while the sides and the top count it down, because this
    // disc faces the other way and needs the opposite winding.
    auto* fan = new CKvoTriangleFan(ctx.device, false);
    fan->GetVertices()->reserve(static_cast<std::size_t>(n + 2));
    const point3 down(0, -1, 0);
    fan->AddVertex(sKvoVertex(point3(0, -1, 0), down, sKvoPoint2(0.5f, 0.5f)));
    for (int k = 0; k <= n; ++k) {
        const float a = ctx.startAngle + static_cast<float>(k) * d;
        const float c = std::cos(a), s = std::sin(a);
        fan->AddVertex(sKvoVertex(point3(c, -1, s), down, sKvoPoint2((c + 1) / 2, (s + 1) / 2)));
    }
    return fan;
}

// With both parts off the result is a valid mesh without primitives, not null.
CKvoMesh* BuildCone(const sBuildContext& ctx, bool side, bool bottom, bool solid)
{
    const int n = ctx.segments.round;
    const float d = kFullTurn / static_cast<float>(n);
    auto* mesh = new CKvoMesh;
    if (side) {
        // Separate triangles rather than a fan, because the apex needs its own texture coordinate
        // in each slice: the middle of that slice. With 18 slices the first apex has u = 1/36,
        // between rim values 0 and 1/18.
        auto* list = new CKvoTriangleList(ctx.device, false);
        list->GetVertices()->reserve(static_cast<std::size_t>(3 * n));
        const float step = 1.0f / static_cast<float>(n);
        float s = 0.0f;
        for (int k = 0; k < n; ++k) {
            // The angle is computed from k each time instead of being summed up, so rounding
            // errors do not pile up around the rim.
            const float a = ctx.startAngle - static_cast<float>(k) * d;
            const float b = a - d;
            list->AddVertex(sKvoVertex(point3(0, 1, 0), point3(0, 1, 0), sKvoPoint2(s + 0.5f * step, 1)));
            list->AddVertex(sKvoVertex(point3(std::cos(a), -1, std::sin(a)), point3(std::cos(a), 0, std::sin(a)),
                                       sKvoPoint2(s, 0)));
            list->AddVertex(sKvoVertex(point3(std::cos(b), -1, std::sin(b)), point3(std::cos(b), 0, std::sin(b)),
                                       sKvoPoint2(s + step, 0)));
            s += step;
        }
        mesh->AddPrimitive(list);
    }
    if (bottom)
        mesh->AddPrimitive(BuildBottom(ctx, n, d));
    FinishMesh(mesh, ctx.device, solid);
    return mesh;
}

// As with the cone, each part is a primitive of its own, and n and d are shared so that the rims
// of side and discs meet at the same angles.
CKvoMesh* BuildCylinder(const sBuildContext& ctx, bool side, bool top, bool bottom, bool solid)
{
    const int n = ctx.segments.round;
    const float d = kFullTurn / static_cast<float>(n);
    auto* mesh = new CKvoMesh;
    if (side) {
        auto* strip = new CKvoTriangleStrip(ctx.device, false);
        strip->GetVertices()->reserve(static_cast<std::size_t>(2 * (n + 1)));
        // Each step adds an upper and a lower vertex. Step n returns to the starting position but
        // with u = 1 instead of 0, which closes the strip without wrapping the texture back.
        for (int k = 0; k <= n; ++k) {
            const float a = ctx.startAngle - static_cast<float>(k) * d;
            const float c = std::cos(a), s = std::sin(a);
            const float u = static_cast<float>(k) / static_cast<float>(n);
            const point3 normal(c, 0, s);
            strip->AddVertex(sKvoVertex(point3(c, 1, s), normal, sKvoPoint2(u, 1)));
            strip->AddVertex(sKvoVertex(point3(c, -1, s), normal, sKvoPoint2(u, 0)));
        }
        mesh->AddPrimitive(strip);
    }
    if (top) {
        auto* fan = new CKvoTriangleFan(ctx.device, false);
        fan->GetVertices()->reserve(static_cast<std::size_t>(n + 2));
        const point3 up(0, 1, 0);
        fan->AddVertex(sKvoVertex(point3(0, 1, 0), up, sKvoPoint2(0.5f, 0.5f)));
        for (int k = 0; k <= n; ++k) {
            const float a = ctx.startAngle - static_cast<float>(k) * d;
            const float c = std::cos(a), s = std::sin(a);
            // The second texture coordinate falls as z grows, the reverse of the bottom disc, so
            // it is 1 at z = -1 and 0 at z = +1.
            fan->AddVertex(sKvoVertex(point3(c, 1, s), up, sKvoPoint2((c + 1) / 2, 0.5f - 0.5f * s)));
        }
        mesh->AddPrimitive(fan);
    }
    if (bottom)
        mesh->AddPrimitive(BuildBottom(ctx, n, d));
    FinishMesh(mesh, ctx.device, solid);
    return mesh;
}

// The meshes that primitive nodes share, one per device and kind: a
// device's buffers are useless to another device (a second engine, or the
// device made after a reset), so each device gets meshes of its own. The
// cache holds no reference: a mesh leaves it when its last node lets it go.
// Cones and Cylinders share theirs by their parts, solid flag, segment count
// and start angle, all folded into the kind (ConeKind, CylinderKind).
enum eSharedKind : int { eSolidBox, eTwoSidedBox, eSolidSphere, eTwoSidedSphere, eCone, eCylinder };

// Packs everything that shapes a round mesh into separate bits: base in 0 to 3, parts from 4,
// solid in 8, start angle in 9, slices from 10. A full solid Cylinder with 27 slices from the back
// angle gives 5 + 112 + 256 + 512 + 27648 = 28533. Parts must stay below 16 or they would run into
// the solid bit.
int RoundKind(eSharedKind base, const sBuildContext& ctx, int parts, bool solid)
{
    return base | parts << 4 | (solid ? 1 : 0) << 8 | (ctx.startAngle == kBackAngle ? 1 : 0) << 9 |
           ctx.segments.round << 10;
}

// A mesh that remembers its cache key, so that its destructor can find and remove its entry.
class CSharedMesh : public CKvoMesh {
public:
    CSharedMesh(std::uint64_t device, int kind) : m_key(device, kind) {}
    ~CSharedMesh() override;

    std::pair<std::uint64_t, int> m_key;
};

// Not recursive: code that runs while it is held must not drop the last reference of a
// CSharedMesh, because that destructor locks it again.
std::mutex& SharedMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Read and change it only with SharedMutex held. The pointers are not counted references.
std::map<std::pair<std::uint64_t, int>, CSharedMesh*>& SharedMeshes()
{
    static std::map<std::pair<std::uint64_t, int>, CSharedMesh*> meshes;
    return meshes;
}

CSharedMesh::~CSharedMesh()
{
    // The lock is taken before the base class is torn down, so a lookup that holds it can still
    // read the reference count of a mesh waiting here.
    std::lock_guard<std::mutex> lock(SharedMutex());
    auto& meshes = SharedMeshes();
    auto it = meshes.find(m_key);
    // Between the count reaching 0 and this lock, SharedMesh may have put a new mesh under the
    // same key. Comparing the pointer keeps that newer entry in place.
    if (it != meshes.end() && it->second == this)
        meshes.erase(it);
}

// The shared mesh of the kind for the context's device with one reference
// for the caller, built on first demand.
template <class Build>
CKvoMesh* SharedMesh(const sBuildContext& ctx, int kind, Build build)
{
    const std::uint64_t device = ctx.device ? ctx.device->GetDeviceId() : 0;
    // Held across the build as well, so two threads asking for the same key cannot each build a
    // mesh. The price is that building is serialised for all kinds and devices.
    std::lock_guard<std::mutex> lock(SharedMutex());
    auto& meshes = SharedMeshes();
    auto key = std::make_pair(device, kind);
    auto it = meshes.find(key);
    // A mesh whose count already reached 0 is being destroyed.
    if (it != meshes.end() && it->second->GetRefCount() > 0) {
        it->second->Ref();
        return it->second;
    }
    auto* mesh = new CSharedMesh(device, kind);
    CKvoMesh* built = build();
    // Move the primitives into the keyed mesh.
    for (CKvoPrimitive* p : *built->GetPrimitives())
        mesh->AddPrimitive(p);
    // Emptied before the release, so that the temporary mesh goes away without the primitives that
    // now belong to the keyed one. The temporary is a plain CKvoMesh, so releasing it here does
    // not come back to the mutex.
    built->GetPrimitives()->clear();
    built->UnRef();
    // Assignment rather than insert, because the key may still hold a mesh whose count is 0;
    // insert would leave that dying pointer in the map.
    meshes[key] = mesh;
    return mesh;
}

// Meant for the four box and sphere kinds only: any other value would end up in BuildSphere as a
// two-sided sphere. Cone and Cylinder call the template with a RoundKind key instead.
CKvoMesh* SharedMesh(const sBuildContext& ctx, eSharedKind kind)
{
    return SharedMesh(ctx, kind, [&] {
        return (kind == eSolidBox || kind == eTwoSidedBox) ? BuildBox(ctx, kind == eSolidBox)
                                                           : BuildSphere(ctx, kind == eSolidSphere);
    });
}

// The corner form of the box from -half to +half, whatever the signs; a
// NaN gives an empty box.
void HalfExtentBox(CKvoBoundingBox& box, const point3& half)
{
    if (std::isnan(half.x) || std::isnan(half.y) || std::isnan(half.z)) {
        box.SetEmpty();
        return;
    }
    box.SetMinMax(point3(-half.x, -half.y, -half.z), half);
}

// The box before scaling, the same for all four nodes; a null pointer is ignored.
void UnitBox(CKvoBoundingBox* box)
{
    if (box)
        box->SetMinMax(point3(-1, -1, -1), point3(1, 1, 1));
}

} // namespace

// Box.
constinit CKvoClassMember CKvoBox::m_fieldsize =
    KvoFieldMember("size", eSFVec3f, &KvoGetterOf<&CKvoBox::GetSize>, &KvoSetterOf<&CKvoBox::SetSize>);
// Cone.
constinit CKvoClassMember CKvoCone::m_fieldbottomRadius = KvoFieldMember(
    "bottomRadius", eSFFloat, &KvoGetterOf<&CKvoCone::GetBottomRadius>, &KvoSetterOf<&CKvoCone::SetBottomRadius>);
constinit CKvoClassMember CKvoCone::m_fieldheight =
    KvoFieldMember("height", eSFFloat, &KvoGetterOf<&CKvoCone::GetHeight>, &KvoSetterOf<&CKvoCone::SetHeight>);
constinit CKvoClassMember CKvoCone::m_fieldbottom =
    KvoFieldMember("bottom", eSFBool, &KvoGetterOf<&CKvoCone::GetBottom>, &KvoSetterOf<&CKvoCone::SetBottom>);
constinit CKvoClassMember CKvoCone::m_fieldside =
    KvoFieldMember("side", eSFBool, &KvoGetterOf<&CKvoCone::GetSide>, &KvoSetterOf<&CKvoCone::SetSide>);
// Cylinder.
constinit CKvoClassMember CKvoCylinder::m_fieldbottom = KvoFieldMember(
    "bottom", eSFBool, &KvoGetterOf<&CKvoCylinder::GetBottom>, &KvoSetterOf<&CKvoCylinder::SetBottom>);
constinit CKvoClassMember CKvoCylinder::m_fieldheight = KvoFieldMember(
    "height", eSFFloat, &KvoGetterOf<&CKvoCylinder::GetHeight>, &KvoSetterOf<&CKvoCylinder::SetHeight>);
// The field goes through GetCylinderRadius and SetCylinderRadius; GetRadius is the override of the
// base class's virtual function and returns the same value.
constinit CKvoClassMember CKvoCylinder::m_fieldradius =
    KvoFieldMember("radius", eSFFloat, &KvoGetterOf<&CKvoCylinder::GetCylinderRadius>,
                   &KvoSetterOf<&CKvoCylinder::SetCylinderRadius>);
constinit CKvoClassMember CKvoCylinder::m_fieldside =
    KvoFieldMember("side", eSFBool, &KvoGetterOf<&CKvoCylinder::GetSide>, &KvoSetterOf<&CKvoCylinder::SetSide>);
constinit CKvoClassMember CKvoCylinder::m_fieldtop =
    KvoFieldMember("top", eSFBool, &KvoGetterOf<&CKvoCylinder::GetTop>, &KvoSetterOf<&CKvoCylinder::SetTop>);
// Sphere.
constinit CKvoClassMember CKvoSphere::m_fieldradius = KvoFieldMember(
    "radius", eSFFloat, &KvoGetterOf<&CKvoSphere::GetSphereRadius>, &KvoSetterOf<&CKvoSphere::SetSphereRadius>);

namespace {
// These tables list inherited members beside the class's own. A new field needs both its member
// object above and an entry here; the length is then taken from the array.
CKvoClassMember* boxMembers[] = {&CKvoNode::m_fieldmetadata, &CKvoNode::m_methodset_metadata,
                                 &CKvoNode::m_callbackmetadata_changed, &CKvoBox::m_fieldsize,
                                 &CKvoGeometry::m_fieldsolid};
CKvoClassMember* coneMembers[] = {&CKvoNode::m_fieldmetadata,        &CKvoNode::m_methodset_metadata,
                                  &CKvoNode::m_callbackmetadata_changed, &CKvoCone::m_fieldbottomRadius,
                                  &CKvoCone::m_fieldheight,          &CKvoCone::m_fieldbottom,
                                  &CKvoCone::m_fieldside,            &CKvoGeometry::m_fieldsolid};
CKvoClassMember* cylinderMembers[] = {&CKvoNode::m_fieldmetadata,        &CKvoNode::m_methodset_metadata,
                                      &CKvoNode::m_callbackmetadata_changed, &CKvoCylinder::m_fieldbottom,
                                      &CKvoCylinder::m_fieldheight,      &CKvoCylinder::m_fieldradius,
                                      &CKvoCylinder::m_fieldside,        &CKvoGeometry::m_fieldsolid,
                                      &CKvoCylinder::m_fieldtop};
CKvoClassMember* sphereMembers[] = {&CKvoNode::m_fieldmetadata, &CKvoNode::m_methodset_metadata,
                                    &CKvoNode::m_callbackmetadata_changed, &CKvoSphere::m_fieldradius,
                                    &CKvoGeometry::m_fieldsolid};
} // namespace

// Works on true arrays only; on a pointer it would divide the pointer's size by that of one
// element.
#define KVO_COUNT_OF(a) static_cast<std::int32_t>(sizeof a / sizeof a[0])
KVO_IMPLEMENT_CLASS(CKvoBox, CKvoGeometry, &KvoCreate<CKvoBox>, boxMembers, KVO_COUNT_OF(boxMembers))
KVO_IMPLEMENT_CLASS(CKvoCone, CKvoGeometry, &KvoCreate<CKvoCone>, coneMembers, KVO_COUNT_OF(coneMembers))
KVO_IMPLEMENT_CLASS(CKvoCylinder, CKvoGeometry, &KvoCreate<CKvoCylinder>, cylinderMembers,
                    KVO_COUNT_OF(cylinderMembers))
KVO_IMPLEMENT_CLASS(CKvoSphere, CKvoGeometry, &KvoCreate<CKvoSphere>, sphereMembers, KVO_COUNT_OF(sphereMembers))
#undef KVO_COUNT_OF

// Box.
CKvoBox::CKvoBox() : m_size(2, 2, 2) {}
CKvoBox::~CKvoBox() = default;

// Without a world it returns before the base class is realized. The mesh is fetched only while
// m_mesh is null, and the node keeps the one reference SharedMesh hands out. The unit box is 2
// wide, so the scale is half the size: size (4, 2, 6) gives (2, 1, 3).
void CKvoBox::Realize()
{
    sBuildContext ctx;
    if (!GetBuildContext(this, &ctx))
        return;
    if (!m_mesh)
        m_mesh = SharedMesh(ctx, m_solid ? eSolidBox : eTwoSidedBox);
    SetGeometryScale(m_size.x / 2, m_size.y / 2, m_size.z / 2);
    CKvoGeometry::Realize();
}

// Scale and bounding box are derived from the same size and must be renewed together; the change
// mark is cleared last, once both are done.
void CKvoBox::Update()
{
    if (!IsChanged())
        return;
    SetGeometryScale(m_size.x / 2, m_size.y / 2, m_size.z / 2);
    GenBoundingBox();
    ClearChanged();
}

void CKvoBox::GenBoundingBox()
{
    HalfExtentBox(Box(), m_size * 0.5f);
}

void CKvoBox::GetUnscaledBoundingBox(CKvoBoundingBox* box)
{
    UnitBox(box);
}

void CKvoBox::SetSize(point3 size)
{
    m_size = size;
    SetBoundsDirty();
}

void CKvoBox::GetSize(point3* size)
{
    if (size)
        *size = m_size;
}

// Cone.
CKvoCone::CKvoCone() = default;
CKvoCone::~CKvoCone() = default;

void CKvoCone::Realize()
{
    sBuildContext ctx;
    if (!GetBuildContext(this, &ctx))
        return;
    if (!m_mesh) {
        const bool solid = m_solid != 0;
        // The key and the builder must be given the same flags, since a later node with an equal
        // key receives this mesh unbuilt. The lambda runs before SharedMesh returns, so capturing
        // locals by reference holds.
        m_mesh = SharedMesh(ctx, RoundKind(eCone, ctx, (m_side ? 1 : 0) | (m_bottom ? 2 : 0), solid),
                            [&] { return BuildCone(ctx, m_side, m_bottom, solid); });
    }
    SetGeometryScale(m_bottomRadius, m_height / 2, m_bottomRadius);
    CKvoGeometry::Realize();
}

// The box follows the size, so that a grown Cone is not culled by a stale box.
void CKvoCone::Update()
{
    if (!IsChanged())
        return;
    SetGeometryScale(m_bottomRadius, m_height / 2, m_bottomRadius);
    GenBoundingBox();
    ClearChanged();
}

void CKvoCone::GenBoundingBox()
{
    // Matches the scale applied to the unit box: radius 3 and height 4 give corners (-3, -2, -3)
    // and (3, 2, 3). The part flags play no role, so a Cone without its side keeps the full box.
    HalfExtentBox(Box(), point3(m_bottomRadius, m_height / 2, m_bottomRadius));
}

void CKvoCone::GetUnscaledBoundingBox(CKvoBoundingBox* box)
{
    UnitBox(box);
}

void CKvoCone::SetBottomRadius(float radius)
{
    m_bottomRadius = radius;
    SetBoundsDirty();
}

void CKvoCone::SetHeight(float height)
{
    m_height = height;
    SetBoundsDirty();
}

void CKvoCone::SetBottom(bool on)
{
    m_bottom = on;
    // Marks a change without dirtying the bounds, as the box depends on radius and height alone.
    SetChanged();
}

void CKvoCone::SetSide(bool on)
{
    m_side = on;
    SetChanged();
}

// Cylinder.
CKvoCylinder::CKvoCylinder() = default;
CKvoCylinder::~CKvoCylinder() = default;

void CKvoCylinder::Realize()
{
    sBuildContext ctx;
    if (!GetBuildContext(this, &ctx))
        return;
    if (!m_mesh) {
        const bool solid = m_solid != 0;
        // Three part bits here: side 1, top 2, bottom 4. Cone uses 2 for its bottom, but the
        // different base kind keeps the keys apart.
        m_mesh = SharedMesh(ctx,
                            RoundKind(eCylinder, ctx, (m_side ? 1 : 0) | (m_top ? 2 : 0) | (m_bottom ? 4 : 0), solid),
                            [&] { return BuildCylinder(ctx, m_side, m_top, m_bottom, solid); });
    }
    SetGeometryScale(m_radius, m_height / 2, m_radius);
    CKvoGeometry::Realize();
}

void CKvoCylinder::Update()
{
    if (!IsChanged())
        return;
    // Radius scales x and z, while height is halved because the unit cylinder is already 2 high.
    SetGeometryScale(m_radius, m_height / 2, m_radius);
    GenBoundingBox();
    ClearChanged();
}

float CKvoCylinder::GetRadius()
{
    return m_radius;
}

void CKvoCylinder::GenBoundingBox()
{
    HalfExtentBox(Box(), point3(m_radius, m_height / 2, m_radius));
}

void CKvoCylinder::GetUnscaledBoundingBox(CKvoBoundingBox* box)
{
    UnitBox(box);
}

void CKvoCylinder::SetBottom(bool on)
{
    m_bottom = on;
    SetChanged();
}

void CKvoCylinder::SetHeight(float height)
{
    m_height = height;
    SetBoundsDirty();
}

void CKvoCylinder::SetCylinderRadius(float radius)
{
    m_radius = radius;
    SetBoundsDirty();
}

void CKvoCylinder::SetSide(bool on)
{
    m_side = on;
    SetChanged();
}

void CKvoCylinder::SetTop(bool on)
{
    m_top = on;
    SetChanged();
}

// Sphere.
CKvoSphere::CKvoSphere() = default;
CKvoSphere::~CKvoSphere() = default;

void CKvoSphere::Realize()
{
    sBuildContext ctx;
    if (!GetBuildContext(this, &ctx))
        return;
    // Only the solid flag selects the kind; the radius is left to the scale, so spheres of
    // different sizes share one mesh.
    if (!m_mesh)
        m_mesh = SharedMesh(ctx, m_solid ? eSolidSphere : eTwoSidedSphere);
    SetGeometryScale(m_radius, m_radius, m_radius);
    CKvoGeometry::Realize();
}

void CKvoSphere::Update()
{
    if (!IsChanged())
        return;
    SetGeometryScale(m_radius, m_radius, m_radius);
    GenBoundingBox();
    ClearChanged();
}

float CKvoSphere::GetRadius()
{
    return m_radius;
}

void CKvoSphere::GenBoundingBox()
{
    // Equal half extents on all axes: the box encloses the sphere and touches it at six points.
    HalfExtentBox(Box(), point3(m_radius, m_radius, m_radius));
}

void CKvoSphere::GetUnscaledBoundingBox(CKvoBoundingBox* box)
{
    UnitBox(box);
}

void CKvoSphere::SetSphereRadius(float radius)
{
    m_radius = radius;
    SetBoundsDirty();
}
