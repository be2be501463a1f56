/*
 * Draws the backdrop behind a layer's scene: a clear colour, up to two colour-graded spheres and
 * up to six pictures on the inside of a cube. The setters only store an array, notify listeners
 * and mark what is stale; Realize does the first build and Update redoes the marked parts.
 * Pictures come back through one url loader per face, and their textures are swapped under the
 * world's lock. Render uses the node's own camera, which takes the viewer's rotation and field of
 * view but not its position. One face index, 0 to 5, ties together urls, loaders, textures and
 * meshes.
 */
#include "engine/nodes/kvo_background.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <vector>

#include "engine/behaviour/kvo_layer.h"
#include "engine/core/kvo_world.h"
#include "engine/host/application.h"
#include "engine/nodes/kvo_proto.h"
#include "engine/nodes/kvo_scene.h"
#include "engine/nodes/kvo_texture.h"
#include "engine/render/kvo_texture_cache.h"
#include "engine/render/kvo_texture_data.h"
#include "engine/render/kvo_camera.h"
#include "engine/render/kvo_device.h"
#include "engine/render/kvo_mesh.h"
#include "engine/render/kvo_primitive.h"

using BG = CKvoBackground;

// With constinit the compiler rejects an initializer that is not constant, so these members are
// ready before any dynamic initialization runs. A field and its set_ method name the same setter,
// so both routes store, notify and mark alike.
constinit CKvoClassMember BG::m_fieldgroundAngle =
    KvoFieldMember("groundAngle", eMFFloat, &KvoGetterOf<&BG::GetGroundAngle>, &KvoSetterOf<&BG::SetGroundAngle>);
constinit CKvoClassMember BG::m_fieldgroundColor =
    KvoFieldMember("groundColor", eMFColor, &KvoGetterOf<&BG::GetGroundColor>, &KvoSetterOf<&BG::SetGroundColor>);
constinit CKvoClassMember BG::m_fieldbackUrl =
    KvoFieldMember("backUrl", eMFString, &KvoGetterOf<&BG::GetBackUrl>, &KvoSetterOf<&BG::SetBackUrl>);
constinit CKvoClassMember BG::m_fieldbottomUrl =
    KvoFieldMember("bottomUrl", eMFString, &KvoGetterOf<&BG::GetBottomUrl>, &KvoSetterOf<&BG::SetBottomUrl>);
constinit CKvoClassMember BG::m_fieldfrontUrl =
    KvoFieldMember("frontUrl", eMFString, &KvoGetterOf<&BG::GetFrontUrl>, &KvoSetterOf<&BG::SetFrontUrl>);
constinit CKvoClassMember BG::m_fieldleftUrl =
    KvoFieldMember("leftUrl", eMFString, &KvoGetterOf<&BG::GetLeftUrl>, &KvoSetterOf<&BG::SetLeftUrl>);
constinit CKvoClassMember BG::m_fieldrightUrl =
    KvoFieldMember("rightUrl", eMFString, &KvoGetterOf<&BG::GetRightUrl>, &KvoSetterOf<&BG::SetRightUrl>);
constinit CKvoClassMember BG::m_fieldtopUrl =
    KvoFieldMember("topUrl", eMFString, &KvoGetterOf<&BG::GetTopUrl>, &KvoSetterOf<&BG::SetTopUrl>);
constinit CKvoClassMember BG::m_fieldskyAngle =
    KvoFieldMember("skyAngle", eMFFloat, &KvoGetterOf<&BG::GetSkyAngle>, &KvoSetterOf<&BG::SetSkyAngle>);
constinit CKvoClassMember BG::m_fieldskyColor =
    KvoFieldMember("skyColor", eMFColor, &KvoGetterOf<&BG::GetSkyColor>, &KvoSetterOf<&BG::SetSkyColor>);
constinit CKvoClassMember BG::m_methodset_groundAngle =
    KvoMethodMember("set_groundAngle", eMFFloat, &KvoSetterOf<&BG::SetGroundAngle>);
constinit CKvoClassMember BG::m_methodset_groundColor =
    KvoMethodMember("set_groundColor", eMFColor, &KvoSetterOf<&BG::SetGroundColor>);
constinit CKvoClassMember BG::m_methodset_backUrl =
    KvoMethodMember("set_backUrl", eMFString, &KvoSetterOf<&BG::SetBackUrl>);
constinit CKvoClassMember BG::m_methodset_bottomUrl =
    KvoMethodMember("set_bottomUrl", eMFString, &KvoSetterOf<&BG::SetBottomUrl>);
constinit CKvoClassMember BG::m_methodset_frontUrl =
    KvoMethodMember("set_frontUrl", eMFString, &KvoSetterOf<&BG::SetFrontUrl>);
constinit CKvoClassMember BG::m_methodset_leftUrl =
    KvoMethodMember("set_leftUrl", eMFString, &KvoSetterOf<&BG::SetLeftUrl>);
constinit CKvoClassMember BG::m_methodset_rightUrl =
    KvoMethodMember("set_rightUrl", eMFString, &KvoSetterOf<&BG::SetRightUrl>);
constinit CKvoClassMember BG::m_methodset_topUrl =
    KvoMethodMember("set_topUrl", eMFString, &KvoSetterOf<&BG::SetTopUrl>);
constinit CKvoClassMember BG::m_methodset_skyAngle =
    KvoMethodMember("set_skyAngle", eMFFloat, &KvoSetterOf<&BG::SetSkyAngle>);
constinit CKvoClassMember BG::m_methodset_skyColor =
    KvoMethodMember("set_skyColor", eMFColor, &KvoSetterOf<&BG::SetSkyColor>);
// The type named here has to agree with what Replace sends, which is the address of the array
// slot: a listener to groundAngle_changed receives a pointer to the FloatArray pointer.
constinit CKvoClassMember BG::m_callbackgroundAngle_changed =
    KvoCallbackMember("groundAngle_changed", eMFFloat, &KvoCallbackListOf<&BG::m_groundAngleChanged>);
constinit CKvoClassMember BG::m_callbackgroundColor_changed =
    KvoCallbackMember("groundColor_changed", eMFColor, &KvoCallbackListOf<&BG::m_groundColorChanged>);
constinit CKvoClassMember BG::m_callbackbackUrl_changed =
    KvoCallbackMember("backUrl_changed", eMFString, &KvoCallbackListOf<&BG::m_backUrlChanged>);
constinit CKvoClassMember BG::m_callbackbottomUrl_changed =
    KvoCallbackMember("bottomUrl_changed", eMFString, &KvoCallbackListOf<&BG::m_bottomUrlChanged>);
constinit CKvoClassMember BG::m_callbackfrontUrl_changed =
    KvoCallbackMember("frontUrl_changed", eMFString, &KvoCallbackListOf<&BG::m_frontUrlChanged>);
constinit CKvoClassMember BG::m_callbackleftUrl_changed =
    KvoCallbackMember("leftUrl_changed", eMFString, &KvoCallbackListOf<&BG::m_leftUrlChanged>);
constinit CKvoClassMember BG::m_callbackrightUrl_changed =
    KvoCallbackMember("rightUrl_changed", eMFString, &KvoCallbackListOf<&BG::m_rightUrlChanged>);
constinit CKvoClassMember BG::m_callbacktopUrl_changed =
    KvoCallbackMember("topUrl_changed", eMFString, &KvoCallbackListOf<&BG::m_topUrlChanged>);
constinit CKvoClassMember BG::m_callbackskyAngle_changed =
    KvoCallbackMember("skyAngle_changed", eMFFloat, &KvoCallbackListOf<&BG::m_skyAngleChanged>);
constinit CKvoClassMember BG::m_callbackskyColor_changed =
    KvoCallbackMember("skyColor_changed", eMFColor, &KvoCallbackListOf<&BG::m_skyColorChanged>);

namespace {
// The table handed to the class macro below. Inherited members (metadata, bind, isBound) are
// listed beside the node's own, so a new field needs its three definitions above and three entries
// here.
CKvoClassMember* backgroundMembers[] = {&CKvoNode::m_fieldmetadata, &CKvoNode::m_methodset_metadata,
                                        &CKvoNode::m_callbackmetadata_changed,
                                        &BG::m_fieldgroundAngle,
                                        &BG::m_fieldgroundColor,
                                        &BG::m_fieldbackUrl,
                                        &BG::m_fieldbottomUrl,
                                        &BG::m_fieldfrontUrl,
                                        &BG::m_fieldleftUrl,
                                        &BG::m_fieldrightUrl,
                                        &BG::m_fieldtopUrl,
                                        &BG::m_fieldskyAngle,
                                        &BG::m_fieldskyColor,
                                        &CKvoBindableNode::m_methodset_bind,
                                        &BG::m_methodset_groundAngle,
                                        &BG::m_methodset_groundColor,
                                        &BG::m_methodset_backUrl,
                                        &BG::m_methodset_bottomUrl,
                                        &BG::m_methodset_frontUrl,
                                        &BG::m_methodset_leftUrl,
                                        &BG::m_methodset_rightUrl,
                                        &BG::m_methodset_topUrl,
                                        &BG::m_methodset_skyAngle,
                                        &BG::m_methodset_skyColor,
                                        &BG::m_callbackgroundAngle_changed,
                                        &BG::m_callbackgroundColor_changed,
                                        &BG::m_callbackbackUrl_changed,
                                        &BG::m_callbackbottomUrl_changed,
                                        &BG::m_callbackfrontUrl_changed,
                                        &BG::m_callbackleftUrl_changed,
                                        &BG::m_callbackrightUrl_changed,
                                        &BG::m_callbacktopUrl_changed,
                                        &BG::m_callbackskyAngle_changed,
                                        &BG::m_callbackskyColor_changed,
                                        &CKvoBindableNode::m_callbackisBound};
} // namespace

// The count is derived from the table's size, so it follows when entries are added or removed.
KVO_IMPLEMENT_CLASS(CKvoBackground, CKvoBindableNode, &KvoCreate<CKvoBackground>, backgroundMembers,
                    static_cast<std::int32_t>(sizeof backgroundMembers / sizeof backgroundMembers[0]))

CKvoBackground::CKvoBackground()
    : m_groundAngle(new FloatArray), m_groundColor(new ColorArray), m_skyAngle(new FloatArray),
      m_skyColor(new ColorArray)
{
    // Methods such as IsPlainColor and LoadPanoramaTextures read the arrays without a null check,
    // so each slot gets an empty array from the start.
    for (StringArray*& urls : m_urls)
        urls = new StringArray;
    // A new node has a single black sky colour and no ground colour, which IsPlainColor accepts:
    // Realize then builds no spheres and Render clears to black.
    m_skyColor->push_back(color3(0, 0, 0));
    for (int i = 0; i < 6; ++i)
        m_panoramaUrls[i].Attach(this, i);
}

// Members made on demand (textures, faces, base url, spheres, camera) may still be null and are
// checked; the arrays exist from the constructor on and are released unchecked.
CKvoBackground::~CKvoBackground()
{
    // No face load may call into the node once its destruction began.
    for (CKvoPanoramaUrl& url : m_panoramaUrls)
        url.Cancel();
    for (CKvoGraphics::Texture*& texture : m_textures)
        if (texture) {
            texture->UnRef();
            texture = nullptr;
        }
    // The face meshes are shared with other Backgrounds. Releasing the last reference runs the
    // mesh's destructor, which takes FaceMutex, so this must not be done while holding that mutex.
    for (CKvoMesh*& face : m_faces)
        if (face) {
            face->UnRef();
            face = nullptr;
        }
    if (m_baseUrl)
        m_baseUrl->UnRef();
    if (m_skyMesh)
        m_skyMesh->UnRef();
    if (m_groundMesh)
        m_groundMesh->UnRef();
    if (m_camera)
        m_camera->UnRef();
    m_groundAngle->UnRef();
    m_groundColor->UnRef();
    for (StringArray* urls : m_urls)
        urls->UnRef();
    m_skyAngle->UnRef();
    m_skyColor->UnRef();
}

// Null when the world, its application or the device is absent; RebuildSpheres and
// BuildPanoramaFaces then return without building anything.
CKvoDevice* CKvoBackground::Device()
{
    CKvoWorld* world = GetWorld();
    cApplication* app = world ? world->GetApp() : nullptr;
    return app ? app->GetDevice() : nullptr;
}

void CKvoBackground::Realize()
{
    // Read before the base class runs, since its Realize may change the answer. Everything below
    // happens only on the first call.
    const bool first = !IsRealized();
    CKvoBindableNode::Realize();
    CKvoWorld* world = GetWorld();
    if (!first || !world)
        return;
    // With at most one sky colour and fewer than two ground colours there is nothing to grade, and
    // the clear colour alone does the job.
    if (!IsPlainColor())
        RebuildSpheres();
    BuildPanoramaFaces();
    // A base url set before realization wins over the context's. This step has to come before
    // LoadPanoramaTextures, which passes m_baseUrl to each loader.
    if (!m_baseUrl) {
        CKvoProto* context = GetProtoContext();
        if (!context)
            context = GetContainingScene();
        // A scene or proto context hands out its base url with a reference.
        if (CKvoString* base = context ? context->GetBaseUrl() : nullptr) {
            // SetBaseUrl takes a reference of its own, so the one that came with the context's
            // string is given back right after.
            SetBaseUrl(base);
            base->UnRef();
        }
    }
    LoadPanoramaTextures();
    // What the fields' setters marked before realization is built now.
    ClearStateBits(kSpheresChanged | kUrlsChanged);
    // The far distance of 2 leaves room for the spheres (radius about 1.414) and for the cube's
    // corners, at the square root of 3, about 1.732. The 90 degree field of view is a starting
    // value; Render overwrites it with the viewer's.
    if (!m_camera) {
        m_camera = new CKvoCamera(world->GetApp(), -1, false);
        m_camera->SetPosition(point3(0, 0, 0));
        m_camera->SetFieldOfView(1.5707963f);
        m_camera->SetNearDistance(0.125);
        m_camera->SetFarDistance(2.0);
    }
}

// Two separate bits keep a colour change from fetching the pictures again, and a url change from
// rebuilding the spheres.
void CKvoBackground::Update()
{
    if (!IsChanged())
        return;
    if (IsRealized() && GetWorld()) {
        // There is no IsPlainColor test here: when the colours have become plain, RebuildSpheres
        // is still needed to drop the old spheres.
        if (TestStateBits(kSpheresChanged))
            RebuildSpheres();
        // A changed url is fetched again.
        if (TestStateBits(kUrlsChanged)) {
            BuildPanoramaFaces();
            LoadPanoramaTextures();
        }
    }
    // The bits are cleared even when the node is not realized yet. Nothing is lost by that,
    // because Realize builds from the current fields and not from the bits.
    ClearStateBits(kSpheresChanged | kUrlsChanged);
    ClearChanged();
}

// The new string is referenced before the old one is released, so passing the string already held
// cannot destroy it in between. Null clears the base url.
void CKvoBackground::SetBaseUrl(CKvoString* url)
{
    if (url)
        url->Ref();
    if (m_baseUrl)
        m_baseUrl->UnRef();
    m_baseUrl = url;
}

// The caller receives a reference of its own and has to release it; the result is null when no
// base url is set.
CKvoString* CKvoBackground::GetBaseUrl()
{
    if (m_baseUrl)
        m_baseUrl->Ref();
    return m_baseUrl;
}

// Both old spheres go first, so a node without a device or with unusable fields ends up with null
// meshes, which Render skips.
void CKvoBackground::RebuildSpheres()
{
    if (m_skyMesh)
        m_skyMesh->UnRef();
    if (m_groundMesh)
        m_groundMesh->UnRef();
    m_skyMesh = m_groundMesh = nullptr;
    CKvoDevice* device = Device();
    if (!device)
        return;
    // A sphere needs at least two colours and exactly one angle fewer than colours, for example 3
    // colours with 2 angles, as the first colour sits at the pole. The test also guarantees that
    // the angle array is not empty when its last element is read. If it fails there is no sky
    // sphere and the clear colour shows.
    if (m_skyColor->size() > 1 && m_skyAngle->size() + 1 == m_skyColor->size()) {
        m_skyMesh = BuildSphere(device, 1.4143136f, (*m_skyAngle)[m_skyAngle->size() - 1], true);
        ColorSphere(m_skyMesh, m_skyAngle, m_skyColor, true);
    }
    if (m_groundColor->size() > 1 && m_groundAngle->size() + 1 == m_groundColor->size()) {
        // The ground's radius is slightly smaller than the sky's 1.4143136, so where both cover
        // the same direction the ground lies in front.
        m_groundMesh = BuildSphere(device, 1.4142135f, (*m_groundAngle)[m_groundAngle->size() - 1], false);
        ColorSphere(m_groundMesh, m_groundAngle, m_groundColor, false);
    }
}

// Makes a cap of 18 rings with 18 vertices each, from the pole to maxAngle: the sky starts at the
// top (+y), the ground at the bottom. Vertices start out white and ColorSphere tints them
// afterwards. The caller owns the returned mesh's reference.
CKvoMesh* CKvoBackground::BuildSphere(CKvoDevice* device, float radius, float maxAngle, bool sky)
{
    constexpr int kRings = 18, kSegments = 18;
    auto* p = new CKvoIndexedTriangleList(device);
    CKvoVertexList& vertices = *p->GetVertices();
    CKvoIndexList& indices = *p->GetIndices();
    vertices.reserve(kRings * kSegments);
    for (int k = 0; k < kRings; ++k) {
        // Dividing by 17, one less than the ring count, puts the last ring exactly at maxAngle.
        // With maxAngle 1.7, ring 10 of the sky lies 1.0 radian below the top, and ring 10 of the
        // ground 1.0 radian above the bottom.
        const float ring = sky ? k * maxAngle / 17.0f : 3.1415925f - k * maxAngle / 17.0f;
        // The first ring's vertices meet at the pole.
        const float sinRing = k == 0 ? 0.0f : std::sin(ring);
        const float cosRing = std::cos(ring);
        for (int sgm = 0; sgm < kSegments; ++sgm) {
            // Starts at three quarters of a turn, which is the -z direction, and advances 20
            // degrees per segment, so 18 segments close the circle.
            const float seg = 4.712389f + sgm * 0.34906584f;
            // The normal passed with each vertex is the negated position, pointing inwards because
            // the sphere is seen from its centre.
            const point3 position(radius * sinRing * std::cos(seg), radius * cosRing, radius * sinRing * std::sin(seg));
            vertices.push_back(sKvoVertex(position, -position, sKvoPoint2(0, 0), 0xFFFFFFFFu));
        }
    }
    // Vertices are stored ring by ring. The highest index is 17 * 18 + 17 = 323, well within 16
    // bits.
    auto v = [](int k, int sgm) { return static_cast<std::uint16_t>(k * kSegments + sgm); };
    auto add = [&indices](std::uint16_t a, std::uint16_t b, std::uint16_t c) {
        indices.push_back(a);
        indices.push_back(b);
        indices.push_back(c);
    };
    // All vertices of ring 0 coincide, so the first band takes one triangle per segment. The
    // ground's rings run upwards from the bottom, which mirrors the winding, so its last two
    // corners are swapped to keep the same side facing inwards.
    for (int sgm = 0; sgm < kSegments; ++sgm) {
        // Segment 17 joins back to segment 0, so no extra column of vertices is needed at the
        // seam.
        const int next = (sgm + 1) % kSegments;
        if (sky)
            add(v(0, sgm), v(1, sgm), v(1, next));
        else
            add(v(0, sgm), v(1, next), v(1, sgm));
    }
    // The remaining bands have two distinct edges, so each segment is a quad split into two
    // triangles. Starting at 2 skips the band already made at the pole.
    for (int k = 2; k < kRings; ++k)
        for (int sgm = 0; sgm < kSegments; ++sgm) {
            const int next = (sgm + 1) % kSegments;
            if (sky) {
                add(v(k, next), v(k - 1, next), v(k - 1, sgm));
                add(v(k, sgm), v(k, next), v(k - 1, sgm));
            } else {
                add(v(k, next), v(k - 1, sgm), v(k - 1, next));
                add(v(k, sgm), v(k - 1, sgm), v(k, next));
            }
        }
    p->InvalidateBoundingBox();
    auto* mesh = new CKvoMesh;
    mesh->AddPrimitive(p);
    p->BufferVertices(device);
    return mesh;
}

// Colours a sphere from BuildSphere ring by ring, interpolating between the colours whose keys
// enclose the ring. The literal 18 and 17 below must stay equal to that method's ring and segment
// counts, or the wrong vertices are coloured.
void CKvoBackground::ColorSphere(CKvoMesh* mesh, const FloatArray* angles, const ColorArray* colors, bool sky)
{
    if (!mesh || !angles || !colors || angles->empty() || colors->empty() || !mesh->GetPrimitives() ||
        mesh->GetPrimitives()->empty())
        return;
    // The last angle is the sphere's extent, so dividing by it maps angles to 0..1 from pole to
    // edge. Angles 0.5 and 1.5 give the keys 0, 0.333 and 1.
    const float last = (*angles)[angles->size() - 1];
    // Keys: 0, then each angle over the last one, clamped.
    std::vector<float> keys{0.0f};
    for (std::size_t i = 0; keys.size() < colors->size() && i < angles->size(); ++i) {
        const float key = last != 0.0f ? (*angles)[i] / last : 0.0f;
        keys.push_back(key < 0.0f ? 0.0f : (key > 1.0f ? 1.0f : key));
    }
    // Limits the search to indices that are valid in both keys and colours.
    const int n = static_cast<int>(std::min(keys.size(), colors->size()));
    CKvoPrimitive* p = mesh->GetPrimitives()->front();
    CKvoVertexList& vertices = *p->GetVertices();
    for (int k = 0; k < 18; ++k) {
        // Ring k lies at k / 17 of the extent. If the last angle is 0, every key and every f is 0,
        // so the search runs to the end and each ring gets the last colour.
        const float f = last != 0.0f ? (k * last / 17.0f) / last : 0.0f;
        int i = 0;
        // Finds the first key beyond f, so the ring lies between keys i - 1 and i. Reaching n
        // means no key is larger, as at the edge ring where f is 1.
        while (i < n && !(keys[static_cast<std::size_t>(i)] > f))
            ++i;
        color3 c;
        if (i == 0) {
            c = (*colors)[0];
        } else if (i == n) {
            c = (*colors)[static_cast<std::size_t>(n - 1)];
        } else {
            const float k0 = keys[static_cast<std::size_t>(i - 1)], k1 = keys[static_cast<std::size_t>(i)];
            // With keys 0, 0.333 and 1, ring 3 has f = 0.176 and t = 0.176 / 0.333, about 0.53:
            // roughly halfway from the first colour to the second.
            const float t = k1 != k0 ? (f - k0) / (k1 - k0) : 0.0f;
            const color3& a = (*colors)[static_cast<std::size_t>(i - 1)];
            const color3& b = (*colors)[static_cast<std::size_t>(i)];
            c = color3(a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t);
        }
        const std::uint32_t packed = color4(c, 1.0f).MakeDWordSafe();
        for (int sgm = 0; sgm < 18; ++sgm)
            vertices[static_cast<std::size_t>(k * 18 + sgm)].diffuse = packed;
    }
    (void)sky;
    // BuildSphere already buffered the vertices as white, so the primitive has to be updated once
    // the new colours are in.
    p->UpdatePrimitive();
}

// ---- panorama faces -----------------------------------------------------------

namespace {

// A unit cube seen from inside: the four corners of each face (in the order
// of the url fields) with its inward normal; texture coordinates (1, 1),
// (0, 1), (0, 0), (1, 0) at the corners.
struct sPanoramaFace {
    float corners[4][3];
    float normal[3];
};
// Seen from the centre, front is at z = -1 and back at z = +1. The row order has to match the
// m_urls indices used by the url setters, or pictures land on the wrong sides.
const sPanoramaFace kPanoramaFaces[6] = {
    {{{-1, 1, 1}, {1, 1, 1}, {1, -1, 1}, {-1, -1, 1}}, {0, 0, -1}},     // back
    {{{1, -1, -1}, {-1, -1, -1}, {-1, -1, 1}, {1, -1, 1}}, {0, 1, 0}},  // bottom
    {{{1, 1, -1}, {-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}}, {0, 0, 1}},  // front
    {{{-1, 1, -1}, {-1, 1, 1}, {-1, -1, 1}, {-1, -1, -1}}, {1, 0, 0}},  // left
    {{{1, 1, 1}, {1, 1, -1}, {1, -1, -1}, {1, -1, 1}}, {-1, 0, 0}},     // right
    {{{1, 1, 1}, {-1, 1, 1}, {-1, 1, -1}, {1, 1, -1}}, {0, -1, 0}},     // top
};
// Corner 0 is a picture's upper right and corner 2 its lower left: the front face's corner (1, 1,
// -1) takes (1, 1), and (-1, -1, -1) takes (0, 0).
const float kPanoramaTexCoords[4][2] = {{1, 1}, {0, 1}, {0, 0}, {1, 0}};

// The face meshes that Background nodes share, one per device and face: a
// device's buffers are useless to another device. The cache holds no
// reference: a mesh leaves it when its last Background lets it go.
class CPanoramaFaceMesh : public CKvoMesh {
public:
    CPanoramaFaceMesh(std::uint64_t device, int face) : m_key(device, face) {}
    ~CPanoramaFaceMesh() override;
    std::pair<std::uint64_t, int> m_key;
};

std::mutex& FaceMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Access to the returned map requires FaceMutex to be held, as in both places that use it.
std::map<std::pair<std::uint64_t, int>, CPanoramaFaceMesh*>& FaceMeshes()
{
    static std::map<std::pair<std::uint64_t, int>, CPanoramaFaceMesh*> meshes;
    return meshes;
}

// The entry is erased only if it still points to this mesh. While this one was dying,
// PanoramaFaceMesh may have stored a replacement under the same key, and that one has to stay.
CPanoramaFaceMesh::~CPanoramaFaceMesh()
{
    std::lock_guard<std::mutex> lock(FaceMutex());
    auto& meshes = FaceMeshes();
    auto it = meshes.find(m_key);
    if (it != meshes.end() && it->second == this)
        meshes.erase(it);
}

// The face's shared mesh for the device, with one reference for the caller.
CKvoMesh* PanoramaFaceMesh(CKvoDevice* device, int face)
{
    std::lock_guard<std::mutex> lock(FaceMutex());
    auto& meshes = FaceMeshes();
    const auto key = std::make_pair(device->GetDeviceId(), face);
    auto it = meshes.find(key);
    // A mesh whose count already reached 0 is being destroyed.
    if (it != meshes.end() && it->second->GetRefCount() > 0) {
        it->second->Ref();
        return it->second;
    }
    const sPanoramaFace& f = kPanoramaFaces[face];
    auto* p = new CKvoIndexedTriangleList(device);
    CKvoVertexList& vertices = *p->GetVertices();
    const point3 normal(f.normal[0], f.normal[1], f.normal[2]);
    for (int k = 0; k < 4; ++k)
        vertices.push_back(sKvoVertex(point3(f.corners[k][0], f.corners[k][1], f.corners[k][2]), normal,
                                      sKvoPoint2(kPanoramaTexCoords[k][0], kPanoramaTexCoords[k][1]),
                                      0xFFFFFFFFu));
    // The quad (0, 1, 2, 3) as two triangles.
    for (std::uint16_t i : {0, 1, 2, 0, 2, 3})
        p->GetIndices()->push_back(i);
    p->InvalidateBoundingBox();
    auto* mesh = new CPanoramaFaceMesh(device->GetDeviceId(), face);
    mesh->AddPrimitive(p);
    p->BufferVertices(device);
    mesh->SetDiffuseColor(color4::White);
    // This may overwrite the entry of a mesh that is being destroyed; the destructor's check for
    // this allows for it.
    meshes[key] = mesh;
    return mesh;
}

} // namespace

CKvoAsset* CKvoPanoramaUrl::HandleUrlLoaded(CKvoString* url, CKvoString* localFile)
{
    CKvoTextureData* data = m_owner ? m_owner->OnPanoramaLoaded(url, localFile, m_face) : nullptr;
    // The same asset as an ImageTexture's, so that either may use the
    // other's from the cache.
    return new CKvoAsset(localFile, 1, data);
}

// Takes a picture that is already decoded, so only the texture remains to be made. The kind is
// checked first because the cast is valid only for assets holding texture data.
void CKvoPanoramaUrl::HandleAssetLoaded(CKvoString*, CKvoAsset* asset)
{
    if (m_owner && asset && asset->GetKind() == 1)
        m_owner->UsePanoramaData(static_cast<CKvoTextureData*>(asset->GetData()), m_face);
}

void CKvoBackground::BuildPanoramaFaces()
{
    CKvoDevice* device = Device();
    if (!device)
        return;
    for (int i = 0; i < 6; ++i) {
        // The new mesh is fetched before the old one is released. When both are the same shared
        // mesh its count never touches 0, which would destroy it and force a rebuild.
        CKvoMesh* mesh = PanoramaFaceMesh(device, i);
        if (m_faces[i])
            m_faces[i]->UnRef();
        m_faces[i] = mesh;
    }
}

// Does not lock by itself: both callers hold the world's lock around it. The slot already holds
// the new texture when the old one is released, and setting the same texture again is harmless
// because its reference is taken first.
void CKvoBackground::SetPanoramaTexture(int face, CKvoGraphics::Texture* texture)
{
    if (texture)
        texture->Ref();
    CKvoGraphics::Texture* old = m_textures[face];
    m_textures[face] = texture;
    if (old)
        old->UnRef();
}

// One face with both picture and mesh is enough. Until the first picture arrives this is false,
// and Render shows only spheres or the clear colour.
bool CKvoBackground::HasPanorama() const
{
    for (int i = 0; i < 6; ++i)
        if (m_textures[i] && m_faces[i])
            return true;
    return false;
}

// Starts over for all six faces, even if one url changed, since they share one state bit. A face
// whose url list is empty, or begins with an empty string, stays without a texture.
void CKvoBackground::LoadPanoramaTextures()
{
    CKvoWorld* world = GetWorld();
    if (!world)
        return;
    world->Lock();
    for (int i = 0; i < 6; ++i)
        SetPanoramaTexture(i, nullptr);
    world->Unlock();
    for (int i = 0; i < 6; ++i) {
        StringArray* urls = m_urls[i];
        CKvoPanoramaUrl& loader = m_panoramaUrls[i];
        // A load still running for an earlier url is not waited for (it may
        // wait for the world's lock that this frame holds): the network
        // thread serves requests in order, so the new picture lands last.
        if (urls->empty() || !(*urls)[0] || !(*urls)[0]->GetBuf() || !*(*urls)[0]->GetBuf())
            continue;
        loader.SetUrl(urls);
        loader.SetBaseUrl(m_baseUrl);
        loader.Load(world->GetApp(), false);
    }
}

CKvoTextureData* CKvoBackground::OnPanoramaLoaded(CKvoString* url, CKvoString* localFile, int face)
{
    CKvoWorld* world = GetWorld();
    if (!world || face < 0 || face >= 6)
        return nullptr;
    const char* local = localFile ? localFile->GetBuf() : nullptr;
    // The local file's name decides the format first; the url's name is tried only when that gives
    // none. If neither does, the face stays without a picture.
    int format = CKvoImageTexture::FormatOfName(local);
    if (format < 0)
        format = CKvoImageTexture::FormatOfName(url ? url->GetBuf() : nullptr);
    if (format < 0)
        return nullptr;
    // Decoding happens before the world's lock is taken; only the texture exchange in
    // UsePanoramaData runs under it.
    CKvoTextureData* data = CKvoTextureData::LoadTextureData(world->GetApp(), local, format);
    UsePanoramaData(data, face);
    return data;
}

// Shared end of both loading routes. The range check protects the index into m_textures, and null
// data, as from a failed decode, leaves the face as it was.
void CKvoBackground::UsePanoramaData(CKvoTextureData* data, int face)
{
    CKvoWorld* world = GetWorld();
    if (!data || !world || face < 0 || face >= 6)
        return;
    cApplication* app = world->GetApp();
    world->Lock();
    try {
        SetPanoramaTexture(face, FindOrCreateCachedTexture(data, app ? app->GetDevice() : nullptr, 0, 0, 0));
    } catch (...) {
        // The lock is released by hand, so an exception has to unlock before it travels on;
        // otherwise the world would stay locked.
        world->Unlock();
        throw;
    }
    world->Unlock();
}

void CKvoBackground::Render(CKvoDevice* device)
{
    if (!device)
        return;
    CKvoLayer* layer = GetLayer();
    CKvoCamera* viewer = layer ? layer->GetCamera() : nullptr;
    const bool panorama = HasPanorama();
    // False when there is nothing to draw beyond the clear, or no viewer camera to follow. In that
    // case the device's matrices and stages are left alone.
    const bool draws = m_camera && viewer && (m_skyMesh || m_groundMesh || panorama);
    matrix4 saved;
    if (draws) {
        // Only the viewer's rotation applies.
        point3 direction, up;
        viewer->GetOrientation(&direction, &up);
        m_camera->SetOrientation(direction, up);
        m_camera->SetFieldOfView(viewer->GetFieldOfView());
        m_camera->SetToDevice(device);
        device->GetWorldMatrix(&saved);
        // The layer's own matrix (the coordinate convention's z flip), so
        // the spheres face the camera as the scene does.
        device->SetWorldMatrix(&layer->GetLayerMatrix());
        device->EnableLighting(false);
        device->EnableFog(false);
        matrix4 reset;
        device->GetDefaultStageMatrix(&reset);
        // Brings every stage to a known state, so that textures or matrices left by earlier
        // drawing do not show up on the spheres.
        for (int i = 0; i < 8; ++i) {
            device->SetStageTexture(i, nullptr);
            device->SetStageMatrix(i, &reset);
            device->SetStageState(i, 8, 16);
            device->SetStageState(i, 10, 0);
        }
        device->SetStageState(0, 2, 1);
        device->SetStageState(0, 3, 0);
        device->SetStageMatrix(0, &matrix4::Identity);
    }
    // Runs in every case. The clear colour is the last sky colour, the same as the sky sphere's
    // edge, so the area that the sphere leaves open continues its gradient without a visible step.
    device->Clear(true, true, GetBackgroundColor().MakeDWordSafe(), 1.0f);
    if (!draws)
        return;
    // Sky, ground, then pictures: faces with alpha are blended, so what should show through them
    // has to be drawn already.
    if (m_skyMesh)
        m_skyMesh->Render(device, 0);
    if (m_groundMesh)
        m_groundMesh->Render(device, 0);
    if (panorama) {
        // The faces' texture coordinates count t upwards as every
        // texture's do: through the identity this device would show the
        // pictures upside down, so they take the device's own stage matrix.
        matrix4 stage;
        device->GetDefaultStageMatrix(&stage);
        device->SetStageMatrix(0, &stage);
        for (int i = 0; i < 6; ++i) {
            CKvoGraphics::Texture* texture = m_textures[i];
            // A missing picture leaves its side open, and the spheres or the clear colour show
            // there.
            if (!texture || !m_faces[i])
                continue;
            device->SetStageTexture(0, texture);
            device->SetStageState(0, 0, 1);
            device->SetStageState(0, 1, 1);
            // Device states carry over from one face to the next, so both branches set states 4
            // and 8; a grey picture followed by a coloured one would otherwise keep the grey
            // settings.
            if (texture->IsGrayScale()) {
                device->SetStageState(0, 4, 1);
                device->SetStageState(0, 5, 0);
                device->SetStageState(0, 8, 0);
            } else {
                device->SetStageState(0, 4, 0);
                device->SetStageState(0, 8, 17);
            }
            // Blending is switched explicitly both ways for the same reason: an opaque face may
            // follow one with alpha.
            if (texture->HasAlpha()) {
                device->EnableAlphaBlend(true);
                device->SetStageState(0, 9, 0);
                device->SetStageState(0, 6, 0);
            } else {
                device->EnableAlphaBlend(false);
                device->SetStageState(0, 9, 16);
            }
            m_faces[i]->Render(device, 0);
        }
        // The scene starts from no texture and no blending.
        device->SetStageTexture(0, nullptr);
        device->EnableAlphaBlend(false);
    }
    // Puts back the matrix saved above. The node's camera stays on the device, and lighting and
    // fog stay off, so later drawing cannot count on their earlier values.
    device->SetWorldMatrix(&saved);
}

bool CKvoBackground::IsPlainColor()
{
    return m_skyColor->size() <= 1 && m_groundColor->size() < 2;
}

// Opaque black when there is no sky colour; otherwise the last one, which for a single colour is
// the whole sky.
color4 CKvoBackground::GetBackgroundColor()
{
    if (m_skyColor->empty())
        return color4(0, 0, 0, 1);
    return color4((*m_skyColor)[m_skyColor->size() - 1], 1.0f);
}

// Common path of all the setters. Listeners are called once the slot holds the new array, so they
// see the new value, and they are called even if the same array is set again. Both marks are
// needed: Update returns at once without SetChanged, and without the bits it would rebuild
// nothing.
template <class A>
void CKvoBackground::Replace(A*& slot, A* value, CKvoCallbackList& changed, std::uint32_t bits)
{
    KvoHoldArray(slot, value);
    changed.CallCallbacks(&slot);
    SetStateBits(bits);
    SetChanged();
}

void CKvoBackground::SetGroundAngle(FloatArray* value)
{
    Replace(m_groundAngle, value, m_groundAngleChanged, kSpheresChanged);
}

void CKvoBackground::SetGroundColor(ColorArray* value)
{
    Replace(m_groundColor, value, m_groundColorChanged, kSpheresChanged);
}

// The url setters differ only in slot and callback list; the slot number is the face index, here 0
// for back.
void CKvoBackground::SetBackUrl(StringArray* value)
{
    Replace(m_urls[0], value, m_backUrlChanged, kUrlsChanged);
}

void CKvoBackground::SetBottomUrl(StringArray* value)
{
    Replace(m_urls[1], value, m_bottomUrlChanged, kUrlsChanged);
}

void CKvoBackground::SetFrontUrl(StringArray* value)
{
    Replace(m_urls[2], value, m_frontUrlChanged, kUrlsChanged);
}

void CKvoBackground::SetLeftUrl(StringArray* value)
{
    Replace(m_urls[3], value, m_leftUrlChanged, kUrlsChanged);
}

void CKvoBackground::SetRightUrl(StringArray* value)
{
    Replace(m_urls[4], value, m_rightUrlChanged, kUrlsChanged);
}

void CKvoBackground::SetTopUrl(StringArray* value)
{
    Replace(m_urls[5], value, m_topUrlChanged, kUrlsChanged);
}

void CKvoBackground::SetSkyAngle(FloatArray* value)
{
    Replace(m_skyAngle, value, m_skyAngleChanged, kSpheresChanged);
}

void CKvoBackground::SetSkyColor(ColorArray* value)
{
    Replace(m_skyColor, value, m_skyColorChanged, kSpheresChanged);
}
