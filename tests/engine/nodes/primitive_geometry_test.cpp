// Box, Cone, Cylinder and Sphere: unit meshes by quality, part flags, sizes
// through the geometry scale, boxes, shared meshes per device and solid
// flag, texture seams and the class records.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/nodes/kvo_primitive_geometry.h"
#include "engine/render/kvo_mesh.h"
#include "world_fixture.h"

namespace {

// Puts box, cone, cylinder and sphere nodes into a recording world and checks the meshes, scales
// and boxes they end up with. Realized adds a node to the world and drops the test's reference, so
// the returned pointer relies on the world keeping the node. The mesh is read straight after that
// call, so part flags, the solid flag and the options that shape it are set beforehand. Sizes
// changed later are checked after w.Frame(). Meshes are shared within a world, so tests compare
// mesh pointers to see which nodes share one.
template <class T>
T* Realized(CRecordingWorld& w, T* node)
{
    w.Add(node);
    node->UnRef();
    return node;
}

// Gives one entry per primitive in mesh order. A cylinder lists its side first, then its caps, and
// a cone without its bottom has a single entry.
std::vector<int> TriangleCounts(CKvoGeometry* g)
{
    std::vector<int> counts;
    for (CKvoPrimitive* p : *g->GetMesh()->GetPrimitives())
        counts.push_back(p->NumTriangles());
    return counts;
}

void ExpectBox(CKvoGeometry* g, const point3& mn, const point3& mx)
{
    CKvoBoundingBox box;
    g->GetBoundingBox(&box);
    point3 a, b;
    box.GetMinMax(a, b);
    EXPECT_EQ(a, mn);
    EXPECT_EQ(b, mx);
}

TEST(PrimitiveGeometry, DefaultQualityTriangleCounts)
{
    CRecordingWorld w;
    // 27 segments give the cone 27 side triangles and 27 in its base, while the cylinder side
    // takes two per segment, 54. The sphere's 960 is 2 * 32 * 15, for 32 columns and 15 bands.
    EXPECT_EQ(TriangleCounts(Realized(w, new CKvoCone)), (std::vector<int>{27, 27}));
    EXPECT_EQ(TriangleCounts(Realized(w, new CKvoCylinder)), (std::vector<int>{54, 27, 27}));
    EXPECT_EQ(TriangleCounts(Realized(w, new CKvoSphere)), (std::vector<int>{960}));
    CKvoBox* box = Realized(w, new CKvoBox);
    EXPECT_EQ(box->GetMesh()->NumTriangles(), 12);
    EXPECT_EQ(box->GetTriangleCount(), 12);
    EXPECT_EQ(box->GetMesh()->GetPrimitives()->size(), 6u);
}

TEST(PrimitiveGeometry, QualityOptionSetsTheSegments)
{
    // The last number is six per cell of columns times bands, and a third of it is the triangle
    // count: 6 * 24 * 11 / 3 = 528 for quality 0 and 2208 for quality 2.
    for (auto [quality, round, sphere] : {std::tuple{0, 18, 6 * 24 * 11}, std::tuple{2, 36, 6 * 48 * 23}}) {
        // Each quality needs a new world: a sphere reuses the mesh already made in its world even
        // after the quality option changes, so the second pass would see the first counts.
        CRecordingWorld w;
        w.app.SetOptions(eKvoOptionPrimitiveQuality, quality);
        EXPECT_EQ(TriangleCounts(Realized(w, new CKvoCone)), (std::vector<int>{round, round}));
        // Each band of the sphere holds two triangles per column.
        EXPECT_EQ(Realized(w, new CKvoSphere)->GetTriangleCount(), sphere / 3);
    }
}

TEST(PrimitiveGeometry, NoPartsGiveAnEmptyMesh)
{
    CRecordingWorld w;
    auto* cone = new CKvoCone;
    cone->SetSide(false);
    cone->SetBottom(false);
    auto* cylinder = new CKvoCylinder;
    cylinder->SetSide(false);
    cylinder->SetTop(false);
    cylinder->SetBottom(false);
    for (CKvoGeometry* g : {static_cast<CKvoGeometry*>(cone), static_cast<CKvoGeometry*>(cylinder)}) {
        Realized(w, g);
        ASSERT_NE(g->GetMesh(), nullptr);
        EXPECT_EQ(g->GetMesh()->NumTriangles(), 0);
        EXPECT_EQ(g->GetTriangleCount(), 0);
    }
    // An empty mesh must also get through a whole frame, not only through being built.
    w.Frame();
}

TEST(PrimitiveGeometry, BoxSizeActsThroughTheScaleOnTheSharedMesh)
{
    CRecordingWorld w;
    CKvoBox* box = Realized(w, new CKvoBox);
    CKvoBox* other = Realized(w, new CKvoBox);
    EXPECT_EQ(box->GetMesh(), other->GetMesh());
    CKvoMesh* shared = box->GetMesh();
    // The unit mesh reaches from -1 to 1, so the scale is half the size: (4, 1, 2) gives (2, 0.5,
    // 1). The other box uses the same mesh, so the size must not go into its vertices.
    box->SetSize(point3(4, 1, 2));
    w.Frame();
    point3 s;
    box->GetGeometryScale(&s);
    EXPECT_EQ(s, point3(2, 0.5f, 1));
    ExpectBox(box, point3(-2, -0.5f, -1), point3(2, 0.5f, 1));
    EXPECT_EQ(box->GetMesh(), shared);
    CKvoBoundingBox unit;
    box->GetUnscaledBoundingBox(&unit);
    point3 a, b;
    unit.GetMinMax(a, b);
    EXPECT_EQ(a, point3(-1, -1, -1));
    EXPECT_EQ(b, point3(1, 1, 1));
}

TEST(PrimitiveGeometry, CurvedPrimitivesRecomputeTheirBoxWithTheirSize)
{
    CRecordingWorld w;
    CKvoCone* cone = Realized(w, new CKvoCone);
    CKvoCylinder* cylinder = Realized(w, new CKvoCylinder);
    CKvoSphere* sphere = Realized(w, new CKvoSphere);
    cone->SetBottomRadius(3);
    cone->SetHeight(4);
    cylinder->SetCylinderRadius(0.5f);
    cylinder->SetHeight(6);
    sphere->SetSphereRadius(2);
    w.Frame();
    ExpectBox(cone, point3(-3, -2, -3), point3(3, 2, 3));
    ExpectBox(cylinder, point3(-0.5f, -3, -0.5f), point3(0.5f, 3, 0.5f));
    ExpectBox(sphere, point3(-2, -2, -2), point3(2, 2, 2));
    point3 s;
    cone->GetGeometryScale(&s);
    // The radius scales x and z, and half the height scales y: 4 / 2 = 2.
    EXPECT_EQ(s, point3(3, 2, 3));
    EXPECT_FLOAT_EQ(sphere->GetRadius(), 2);
}

TEST(PrimitiveGeometry, NegativeSizesAreUsedAndNaNGivesAnEmptyBox)
{
    CRecordingWorld w;
    CKvoBox* box = Realized(w, new CKvoBox);
    box->SetSize(point3(-2, 2, 2));
    w.Frame();
    point3 s;
    box->GetGeometryScale(&s);
    // The sign is kept, neither clamped nor made positive: -2 / 2 = -1.
    EXPECT_EQ(s, point3(-1, 1, 1));
    CKvoSphere* sphere = Realized(w, new CKvoSphere);
    sphere->SetSphereRadius(std::numeric_limits<float>::quiet_NaN());
    w.Frame();
    CKvoBoundingBox b;
    sphere->GetBoundingBox(&b);
    // NaN is not equal even to itself, so corners could not be compared as ExpectBox does.
    EXPECT_TRUE(b.IsEmpty());
}

TEST(PrimitiveGeometry, SolidAndTwoSidedSpheresUseTwoMeshes)
{
    CRecordingWorld w;
    CKvoSphere* solid = Realized(w, new CKvoSphere);
    auto* twoSided = new CKvoSphere;
    twoSided->SetSolid(false);
    Realized(w, twoSided);
    EXPECT_NE(solid->GetMesh(), twoSided->GetMesh());
    EXPECT_EQ(solid->GetMesh()->GetPrimitives()->front()->GetBackFaces(), nullptr);
    EXPECT_NE(twoSided->GetMesh()->GetPrimitives()->front()->GetBackFaces(), nullptr);
    // The next one of the same kind reuses the mesh, whatever the quality now.
    w.app.SetOptions(eKvoOptionPrimitiveQuality, 2);
    EXPECT_EQ(Realized(w, new CKvoSphere)->GetMesh(), solid->GetMesh());
}

TEST(PrimitiveGeometry, ConesAndCylindersShareAMeshByTheirParts)
{
    // Equal parts, solid flag and quality: one unit mesh, sized by the
    // scale; any of them different: a mesh of its own, never rebuilt.
    CRecordingWorld w;
    CKvoCone* cone = Realized(w, new CKvoCone);
    auto* tall = new CKvoCone;
    tall->SetHeight(5);
    EXPECT_EQ(Realized(w, tall)->GetMesh(), cone->GetMesh());
    auto* open = new CKvoCone;
    open->SetBottom(false);
    EXPECT_NE(Realized(w, open)->GetMesh(), cone->GetMesh());
    EXPECT_EQ(TriangleCounts(open), (std::vector<int>{27}));
    CKvoCylinder* cylinder = Realized(w, new CKvoCylinder);
    EXPECT_EQ(Realized(w, new CKvoCylinder)->GetMesh(), cylinder->GetMesh());
    auto* twoSided = new CKvoCylinder;
    twoSided->SetSolid(false);
    EXPECT_NE(Realized(w, twoSided)->GetMesh(), cylinder->GetMesh());
    w.app.SetOptions(eKvoOptionPrimitiveQuality, 2);
    EXPECT_NE(Realized(w, new CKvoCylinder)->GetMesh(), cylinder->GetMesh());
    CKvoMesh* shared = cone->GetMesh();
    // The part flags took effect when the mesh was built. The tall cone shares that mesh, so
    // changing it here would take the side off both.
    cone->SetSide(false);
    w.Frame();
    EXPECT_EQ(cone->GetMesh(), shared);
}

TEST(PrimitiveGeometry, EachDeviceGetsItsOwnSharedMeshes)
{
    CRecordingWorld first;
    CKvoMesh* a = Realized(first, new CKvoBox)->GetMesh();
    // The first world is still alive, so the two meshes exist together and cannot get the same
    // address by reuse of freed memory.
    CRecordingWorld second;
    CKvoMesh* b = Realized(second, new CKvoBox)->GetMesh();
    EXPECT_NE(a, b);
    // Each mesh's buffers come from its own device's graphics object.
    auto* bufferA = static_cast<CRecordingBuffer*>(a->GetPrimitives()->front()->GetBuffer());
    auto* bufferB = static_cast<CRecordingBuffer*>(b->GetPrimitives()->front()->GetBuffer());
    ASSERT_NE(bufferA, nullptr);
    ASSERT_NE(bufferB, nullptr);
    first.Frame();
    second.Frame();
}

TEST(PrimitiveGeometry, TheSeamFollowsTheCoordinateOption)
{
    for (auto [option, seamZ] : {std::pair{1, -1.0f}, std::pair{0, 1.0f}}) {
        CRecordingWorld w;
        w.app.SetOptions(eKvoOptionCoordinateSwitch, option);
        CKvoCylinder* cylinder = Realized(w, new CKvoCylinder);
        CKvoPrimitive* side = cylinder->GetMesh()->GetPrimitives()->front();
        EXPECT_NEAR(side->GetVertex(0).position.z, seamZ, 1e-6);
        EXPECT_FLOAT_EQ(side->GetVertex(0).tex.x, 0);
        // The closing pair repeats the first place with s = 1.
        const int last = side->GetVertices()->size() - 2;
        // Side vertices come in pairs, so size - 2 is the first vertex of the closing pair.
        EXPECT_NEAR(side->GetVertex(last).position.z, seamZ, 1e-5);
        EXPECT_FLOAT_EQ(side->GetVertex(last).tex.x, 1);
        // The Sphere keeps its seam at the back.
        CKvoSphere* sphere = Realized(w, new CKvoSphere);
        // A row has 32 + 1 vertices because the seam vertex is repeated, so this index is the
        // first vertex of the second row. The first row lies at the pole, where the seam's
        // direction cannot be seen. One band down, z is -sin(pi / 15), about -0.208, for both
        // options.
        EXPECT_NEAR(sphere->GetMesh()->GetPrimitives()->front()->GetVertex(32 + 1 + 0).position.z,
                    -std::sin(3.1415925f / 15), 1e-5);
    }
}

TEST(PrimitiveGeometry, BoxFacesRunCounterClockwiseFromOutside)
{
    CRecordingWorld w;
    CKvoBox* box = Realized(w, new CKvoBox);
    for (CKvoPrimitive* p : *box->GetMesh()->GetPrimitives()) {
        tri t;
        p->GetTriangle(0, &t);
        // The cross product of two edges points to the side from which the corners run
        // counter-clockwise. The box is centred on the origin, so the triangle's centre, taken as
        // a vector, points outward, and a positive dot product means both agree.
        point3 n = Cross(t.v[1] - t.v[0], t.v[2] - t.v[0]);
        point3 centre = (t.v[0] + t.v[1] + t.v[2]) * (1.0f / 3);
        EXPECT_GT(Dot(n, centre), 0) << "face through " << centre.x << "," << centre.y << "," << centre.z;
        EXPECT_EQ(p->GetVertex(0).diffuse, 0xFFFFFFFFu);
    }
}

TEST(PrimitiveGeometry, ClassRecordsCreateAndNameTheFields)
{
    struct Case {
        CKvoClass* cls;
        std::vector<const char*> fields;
    };
    // metadata is declared on CKvoNode, so finding it through the box's record shows that
    // FindValue also searches base classes.
    for (const Case& c : {Case{CKvoBox::GetClassData(), {"size", "solid", "metadata"}},
                          Case{CKvoCone::GetClassData(), {"bottomRadius", "height", "bottom", "side", "solid"}},
                          Case{CKvoCylinder::GetClassData(), {"bottom", "height", "radius", "side", "top", "solid"}},
                          Case{CKvoSphere::GetClassData(), {"radius", "solid"}}}) {
        EXPECT_TRUE(c.cls->IsA(CKvoGeometry::GetClassData()));
        CKvoObject* o = c.cls->Create();
        ASSERT_NE(o, nullptr);
        for (const char* f : c.fields)
            EXPECT_NE(c.cls->FindValue(f), nullptr) << c.cls->GetName() << "." << f;
        o->UnRef();
    }
    // The field accessors reach the setters.
    auto* cone = new CKvoCone;
    float h = 5;
    CKvoCone::GetClassData()->FindValue("height")->m_accessor2.function(cone, &h);
    EXPECT_FLOAT_EQ(cone->GetHeight(), 5);
    EXPECT_TRUE(cone->IsChanged());
    bool solid = true;
    // The assignment yields solid itself, so its address can be passed on, and it is already false
    // when the accessor reads it.
    CKvoCone::GetClassData()->FindValue("solid")->m_accessor2.function(cone, &(solid = false));
    EXPECT_FALSE(cone->GetSolid());
    EXPECT_TRUE(cone->TestStateBits(eKvoStateSolidChanged));
    cone->UnRef();
}

} // namespace
