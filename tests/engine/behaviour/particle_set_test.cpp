// ParticleSet: the squares built from coord, size and color, the chunks of
// 10,922 particles, and turning them towards the camera.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/behaviour/kvo_particle_set.h"
#include "engine/nodes/kvo_geometry_data.h"
#include "engine/render/kvo_camera.h"
#include "engine/render/kvo_mesh.h"
#include "engine/render/kvo_primitive.h"
#include "tests/engine/nodes/world_fixture.h"

namespace particle_set_test {

// The array comes back with the reference it was created with, so a caller hands it to a setter
// and then calls UnRef.
template <class T>
CKvoArray<T>* Array(const std::vector<T>& values)
{
    auto* a = new CKvoArray<T>;
    for (const T& v : values)
        a->push_back(v);
    return a;
}

// The local references to the array and the coordinate are dropped once their new holder has them.
// The set itself is returned with its creation reference still open, which Take gives up.
CKvoParticleSet* Particles(const std::vector<point3>& points)
{
    auto* ps = new CKvoParticleSet;
    auto* c = new CKvoCoordinate;
    CKvoArray<point3>* a = Array(points);
    c->SetPoint(a);
    a->UnRef();
    ps->SetCoord(c);
    c->UnRef();
    return ps;
}

// The pointers are borrowed from the mesh and no reference is taken, so fetch them again after
// anything that may rebuild it. A set without a mesh gives an empty list, which lets the size
// assertions fail instead of dereferencing null.
std::vector<CKvoPrimitive*> Quads(CKvoParticleSet* ps)
{
    if (!ps->GetMesh())
        return {};
    return {ps->GetMesh()->GetPrimitives()->begin(), ps->GetMesh()->GetPrimitives()->end()};
}

struct sParticleWorld {
    // After UnRef the world keeps the set alive, so the returned pointer is good only while this
    // sParticleWorld exists.
    CKvoParticleSet* Take(CKvoParticleSet* ps)
    {
        w.Add(ps);
        ps->UnRef();
        return ps;
    }
    // Looks from the position along the direction.
    void Look(const point3& position, const point3& direction)
    {
        CKvoCamera* camera = w.world->GetCamera();
        camera->SetPosition(position);
        camera->SetOrientation(direction, point3(0, 1, 0));
        camera->SetToDevice(w.device);
    }
    void Turn(CKvoParticleSet* ps) { ps->UpdateBillboards(w.device, w.world->GetCamera(), matrix4::Identity); }
    CRecordingWorld w;
};

TEST(ParticleSet, NothingWithoutACoordinate)
{
    sParticleWorld pw;
    CKvoParticleSet* none = pw.Take(new CKvoParticleSet);
    EXPECT_EQ(none->GetMesh(), nullptr);
    auto* other = new CKvoParticleSet;
    auto* color = new CKvoColor;
    // The coord field takes a node of another type without complaint; the set must then behave as
    // if it had no coordinate.
    other->SetCoord(color);
    color->UnRef();
    pw.Take(other);
    EXPECT_EQ(other->GetMesh(), nullptr);
}

TEST(ParticleSet, SizesAndColoursPerParticle)
{
    sParticleWorld pw;
    CKvoParticleSet* plain = pw.Take(Particles({{0, 0, 0}, {5, 0, 0}}));
    auto quads = Quads(plain);
    ASSERT_EQ(quads.size(), 1u);
    // Each particle owns six consecutive vertices, so particle i starts at vertex 6 * i and two
    // particles make 12.
    ASSERT_EQ(quads[0]->GetVertices()->size(), 12u);
    EXPECT_EQ(quads[0]->GetVertex(0).position, point3(-0.5f, 0.5f, 0));
    // Vertex 10 is 6 * 1 + 4, the upper right corner of the second particle: 5 + 0.5 with the
    // default edge of 1.
    EXPECT_EQ(quads[0]->GetVertex(10).position, point3(5.5f, 0.5f, 0));
    EXPECT_EQ(quads[0]->GetVertex(6).diffuse, color4::White.MakeDWord());
    EXPECT_EQ(plain->GetRenderFlags(), 0);

    CKvoParticleSet* ps = Particles({{0, 0, 0}, {5, 0, 0}, {9, 0, 0}});
    // One size for three particles: the first gets edge 4, so its corners lie 2 from the centre,
    // and the others run past the end of the array.
    CKvoArray<float>* sizes = Array<float>({4.0f});
    ps->SetSize(sizes);
    sizes->UnRef();
    auto* c = new CKvoColor;
    CKvoArray<color3>* colors = Array<color3>({color3(1, 0, 0), color3(0, 1, 0)});
    c->SetColor(colors);
    colors->UnRef();
    ps->SetColor(c);
    c->UnRef();
    pw.Take(ps);
    quads = Quads(ps);
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_EQ(quads[0]->GetVertex(1).position, point3(-2, -2, 0));
    // The size array ends: edge 1.
    EXPECT_EQ(quads[0]->GetVertex(7).position, point3(4.5f, -0.5f, 0));
    EXPECT_EQ(quads[0]->GetVertex(0).diffuse, color4(color3(1, 0, 0), 1).MakeDWord());
    // The colour list ends: its last colour repeats.
    EXPECT_EQ(quads[0]->GetVertex(17).diffuse, color4(color3(0, 1, 0), 1).MakeDWord());
    EXPECT_EQ(ps->GetRenderFlags(), 2);
}

TEST(ParticleSet, ChunksOfTenThousandNineHundredTwentyTwo)
{
    sParticleWorld pw;
    // One particle more than a chunk holds. A full chunk has 6 * 10,922 = 65,532 vertices, and a
    // further square would bring it to 65,538, beyond what 16 bits can count.
    std::vector<point3> points(10923);
    for (std::size_t i = 0; i < points.size(); ++i)
        points[i] = point3(static_cast<float>(i % 100), static_cast<float>(i / 100), 0);
    CKvoParticleSet* ps = pw.Take(Particles(points));
    auto quads = Quads(ps);
    ASSERT_EQ(quads.size(), 2u);
    EXPECT_EQ(quads[0]->GetVertices()->size(), 6u * 10922u);
    EXPECT_EQ(quads[1]->GetVertices()->size(), 6u);
    ASSERT_NE(ps->GetSmallParticleMesh(), nullptr);
    EXPECT_EQ(ps->GetSmallParticleMesh()->GetPrimitives()->size(), 2u);
}

TEST(ParticleSet, SquaresFaceTheCameraAndStayWhileItIsStill)
{
    // Few particles take the plain path, many the octree's.
    for (int count : {3, 400}) {
        sParticleWorld pw;
        std::vector<point3> points;
        // All centres have x = 0 and z = 0, so once the squares lie in the y-z plane every corner
        // has x = 0, whichever particle it belongs to.
        for (int i = 0; i < count; ++i)
            points.emplace_back(0.0f, static_cast<float>(i) * 0.01f - 1.0f, 0.0f);
        CKvoParticleSet* ps = pw.Take(Particles(points));
        auto quads = Quads(ps);
        ASSERT_EQ(quads.size(), 1u);
        // The counts 3 and 400 lie on either side of the limit: an octree is expected only above
        // 256 particles.
        EXPECT_EQ(quads[0]->GetOctree() != nullptr, count > 256) << count;
        // Seen from the side (+x), the squares turn into the y-z plane.
        pw.Look(point3(20, 0, 0), point3(-1, 0, 0));
        pw.Turn(ps);
        EXPECT_TRUE(ps->BillboardsValid());
        for (int i = 0; i < count; ++i)
            for (int k = 0; k < 6; ++k)
                ASSERT_NEAR(quads[0]->GetVertex(6 * i + k).position.x, 0.0f, 1e-5f) << count << " " << i;
        // x = 0 alone would also hold for a square collapsed to a point; half an edge along z
        // shows that it kept its size. The sign is left open.
        const sKvoVertex v = quads[0]->GetVertex(0);
        EXPECT_NEAR(std::fabs(v.position.z), 0.5f, 1e-5f);
        // Moved by less than 0.001: the squares are left as they are.
        sKvoVertex marked = v;
        // A position that turning could not produce: if it survives the next Turn, the vertices
        // were not rewritten.
        marked.position = point3(7, 7, 7);
        (*quads[0]->GetVertices())[0] = marked;
        pw.Look(point3(20.0005f, 0, 0), point3(-1, 0, 0));
        pw.Turn(ps);
        EXPECT_EQ(quads[0]->GetVertex(0).position, point3(7, 7, 7));
        // Now 0.01 from where the squares were last turned, past the threshold, so the marker is
        // overwritten.
        pw.Look(point3(20.01f, 0, 0), point3(-1, 0, 0));
        pw.Turn(ps);
        EXPECT_NEAR(quads[0]->GetVertex(0).position.x, 0.0f, 1e-5f);
    }
}

TEST(ParticleSet, NewPointsBuildTheSquaresAnew)
{
    sParticleWorld pw;
    CKvoParticleSet* ps = pw.Take(Particles({{0, 0, 0}}));
    CKvoNode* node = nullptr;
    ps->GetCoord(&node);
    auto* coordinate = static_cast<CKvoCoordinate*>(node);
    CKvoArray<point3>* moved = Array<point3>({{3, 0, 0}, {6, 0, 0}});
    // The points change on the coordinate node and no setter of the set is called, so the set has
    // to pick up the change through its child during the frame.
    coordinate->SetPoint(moved);
    moved->UnRef();
    pw.w.Frame();
    // Fetched only after the frame, since the rebuild may replace the primitives.
    auto quads = Quads(ps);
    ASSERT_EQ(quads.size(), 1u);
    ASSERT_EQ(quads[0]->GetVertices()->size(), 12u);
    // Vertex 6 is the first corner of the second particle, on its left edge: 6 - 0.5 = 5.5.
    EXPECT_NEAR(quads[0]->GetVertex(6).position.x, 5.5f, 1e-5f);
}

} // namespace particle_set_test
