// The data nodes of composed geometry: shared arrays, change bits and
// marks, the classification of children, texture coordinate generation
// modes and their stages.
#include <gtest/gtest.h>

#include "engine/nodes/kvo_indexed_face_set.h"
#include "engine/nodes/kvo_multi_texture_coordinate.h"
#include "geometry_test_util.h"

namespace geometry_data_test {

// Drives texture coordinate nodes and an indexed face set, mostly by setting data and then
// checking what a frame, a state bit or the recorded device calls show. Two tests build nodes by
// hand; the last two obtain them from the loader, so the same face set code also runs on parsed
// input. Nodes are reference counted: whoever creates one releases it after handing it to an
// array, a parent or a world. The helper below releases its string once the generator has it, and
// calls Update() before the mode is read.
CKvoTextureCoordinateGenerator* Generator(const char* mode)
{
    auto* g = new CKvoTextureCoordinateGenerator;
    auto* text = new CKvoString(mode);
    g->SetMode(text);
    text->UnRef();
    g->Update();
    return g;
}

TEST(GeometryData, GeneratorModesAreExactNames)
{
    // Matching is case sensitive: "SPHERE" gives 1 while "sphere" gives 0, the value for a name
    // that is not recognised.
    const std::pair<const char*, int> cases[] = {{"SPHERE", 1},
                                                 {"CAMERASPACENORMAL", 2},
                                                 {"CAMERASPACEPOSITION", 3},
                                                 {"CAMERASPACEREFLECTIONVECTOR", 4},
                                                 {"sphere", 0},
                                                 {"", 0}};
    for (auto [mode, expected] : cases) {
        CKvoTextureCoordinateGenerator* g = Generator(mode);
        EXPECT_EQ(g->GetTexGenMode(), expected) << mode;
        g->UnRef();
    }
    // A generator that never had a mode set or Update() called must report 0 too.
    auto* fresh = new CKvoTextureCoordinateGenerator;
    EXPECT_EQ(fresh->GetTexGenMode(), 0);
    // The generator is not a kind of CKvoTextureCoordinate, so code that sorts children by class
    // has to test for it separately.
    EXPECT_FALSE(fresh->GetClass()->IsA(CKvoTextureCoordinate::GetClassData()));
    fresh->UnRef();
}

TEST(GeometryData, MultiTextureCoordinateSetsEachStage)
{
    for (int multi : {1, 0}) {
        CGeometryWorld w;
        w.app.SetOptions(eKvoOptionMultiTexturing, multi);
        auto* coords = new CKvoMultiTextureCoordinate;
        auto* nodes = new CKvoArray<CKvoNode*>;
        auto* t = new CKvoTextureCoordinate;
        nodes->push_back(t);
        // The array keeps the node alive from here, and later the multi node does, so t and g
        // remain valid for the comparisons below.
        t->UnRef();
        CKvoTextureCoordinateGenerator* g = Generator("CAMERASPACENORMAL");
        nodes->push_back(g);
        g->UnRef();
        coords->SetTexCoord(nodes);
        nodes->UnRef();
        EXPECT_EQ(coords->GetChildCount(), 2);
        EXPECT_EQ(coords->GetTextureCoordinate(0), t);
        EXPECT_EQ(coords->GetTextureCoordinateGenerator(1), g);
        EXPECT_EQ(coords->GetTextureCoordinate(1), nullptr);
        w.Take(coords);
        // Drops whatever adding the node recorded, leaving only the calls ApplyTexGen makes.
        w.log.Clear();
        // The result is false with the option on and off, although both runs set stage states, so
        // false does not mean that nothing was done.
        EXPECT_FALSE(coords->ApplyTexGen(w.device, 0, 2));
        const auto calls = w.log.Starting("SetStageState");
        // Stage 0 holds plain coordinates and gets 0; stage 1 holds the CAMERASPACENORMAL
        // generator and gets its mode, 2. With multitexturing off, the second entry is not applied
        // at all.
        if (multi)
            EXPECT_EQ(calls, (std::vector<std::string>{"SetStageState(0,10,0)", "SetStageState(1,10,2)"}));
        else
            EXPECT_EQ(calls, (std::vector<std::string>{"SetStageState(0,10,0)"}));
    }
}

TEST(GeometryData, ChildrenAreClassifiedAndChangesReachTheGeometry)
{
    CGeometryWorld w;
    auto* ifs = new CKvoIndexedFaceSet;
    auto* coord = MakeCoordinate({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    auto* normal = new CKvoNormal;
    ifs->AddChild(coord);
    ifs->AddChild(normal);
    CKvoNode* stored = nullptr;
    ifs->GetCoord(&stored);
    EXPECT_EQ(stored, coord);
    ifs->GetNormal(&stored);
    EXPECT_EQ(stored, normal);
    auto* generator = new CKvoTextureCoordinateGenerator;
    ifs->SetTexCoord(generator); // stored, though no class matches
    EXPECT_EQ(ifs->GetTexCoord(), generator);
    // Setting null must also unlink the parent. The generator outlives this because the test still
    // holds its own reference.
    ifs->SetTexCoord(nullptr);
    EXPECT_EQ(ifs->GetTexCoord(), nullptr);
    EXPECT_TRUE(generator->GetParents()->empty());
    SetArray(ifs, &CKvoIndexedFaceSet::SetCoordIndex, {0, 1, 2});
    w.Take(ifs);
    w.Frame();
    // Clearing before each change makes the bits tested next come from that change alone, not from
    // the first build.
    ifs->ClearState();
    // The change is made on the normal node, yet the bit is expected on the face set that holds
    // it.
    SetArray(normal, &CKvoNormal::SetVector, {point3(0, 0, 1)});
    EXPECT_TRUE(ifs->TestStateBits(eKvoChangedNormal));
    EXPECT_TRUE(ifs->IsChanged());
    ifs->ClearState();
    coord->PointsChanged();
    EXPECT_TRUE(ifs->TestStateBits(eKvoChangedCoord | eKvoStateMatrixDirty));
    ifs->ClearState();
    ifs->SetNormalPerVertex(false);
    EXPECT_TRUE(ifs->TestStateBits(eKvoChangedNormalPerVertex));
    EXPECT_TRUE(ifs->IsChanged());
    w.Frame();
    EXPECT_EQ(ifs->GetTriangleCount(), 1);
    // Take() already gave up the reference to ifs, so only the data nodes are released here.
    coord->UnRef();
    normal->UnRef();
    generator->UnRef();
}

} // namespace geometry_data_test

#include <fstream>
#include <sstream>

#include "engine/loader/kvo_file_loader.h"
#include "engine/nodes/kvo_scene.h"

namespace geometry_data_test {

// The fuzz seed of hostile geometry, read by the classic reader and built in
// a world with a device and in one without: every builder stays within its
// lists (the ASan run of this test checks that).
TEST(GeometryData, HostileGeometryFromTheReaderBuilds)
{
    std::ifstream in(std::string(ZORV_TEST_DATA) + "/loader/fuzz-classic/geometry.x3dv");
    ASSERT_TRUE(in);
    std::stringstream text;
    text << in.rdbuf();
    for (bool device : {true, false}) {
        CGeometryWorld w;
        cApplication bare(nullptr, nullptr);
        CKvoString world(text.str().c_str());
        CKvoScene* scene = CKvoFileLoader::CreateScene(&world, nullptr, device ? &w.app : &bare, 0);
        ASSERT_NE(scene, nullptr);
        // The world takes over the scene's reference.
        auto* own = new CKvoWorld(device ? static_cast<cApplication*>(&w.app) : &bare, scene);
        own->Realize();
        // Without a device the world is only realized; traversal and rendering need the recording
        // one.
        if (device) {
            CKvoUpdateVisitor visitor;
            own->Traverse(&visitor);
            own->Render(w.device);
        }
        own->UnRef();
        CKvoFileLoader::UnloadAllClassSymbols();
    }
}

} // namespace geometry_data_test

namespace geometry_data_test {

// What a route does: the event in of a Coordinate read from a world, called
// through its class record, rebuilds the face set at the next frame.
TEST(GeometryData, EventInOfALoadedCoordinateRebuildsTheFaceSet)
{
    {
        CGeometryWorld w;
        CKvoString text("#X3D V3.0 utf8\nPROFILE Immersive\n"
                        "Shape { geometry DEF F IndexedFaceSet { coordIndex [ 0 1 2 ] "
                        "coord DEF C Coordinate { point [ 0 0 0, 1 0 0, 0 1 0 ] } } }\n");
        CKvoScene* scene = CKvoFileLoader::CreateScene(&text, nullptr, &w.app, 0);
        ASSERT_NE(scene, nullptr);
        // Both pointers are borrowed from the scene, which the layer keeps alive after the release
        // below.
        CKvoNode* coord = scene->GetNamedNode("C");
        auto* ifs = static_cast<CKvoIndexedFaceSet*>(scene->GetNamedNode("F"));
        ASSERT_TRUE(KvoIsNodeOf(coord, CKvoCoordinate::GetClassData()));
        ASSERT_TRUE(KvoIsNodeOf(ifs, CKvoIndexedFaceSet::GetClassData()));
        w.world->GetLayer()->AddChild(scene);
        scene->UnRef();
        w.world->Realize();
        w.Frame();
        EXPECT_EQ(ifs->GetTriangleCount(), 1);
        CKvoClassMember* setPoint = coord->GetClass()->FindMethod("set_point");
        ASSERT_NE(setPoint, nullptr);
        CKvoArray<point3>* points = MakeArray<point3>({point3(0, 0, 0), point3(4, 0, 0), point3(0, 4, 0)});
        // Arguments go by address, so an array argument is passed as a pointer to the array
        // pointer.
        coord->CallMethod(setPoint, &points);
        points->UnRef();
        w.Frame();
        CKvoBoundingBox box;
        ifs->GetBoundingBox(&box);
        point3 lo, hi;
        box.GetMinMax(lo, hi);
        // The loaded points reach only (1, 1, 0), so a maximum of (4, 4, 0) shows that the box
        // follows the new points.
        EXPECT_EQ(hi, point3(4, 4, 0));
    }
    // The inner block has ended, so the world and its loaded nodes are released before the class
    // symbols are unloaded.
    CKvoFileLoader::UnloadAllClassSymbols();
}

} // namespace geometry_data_test
