// CKvoFileLoader::CreateScene of the reference X3D XML inputs of benchgen.py
// (big-mesh.x3d: one IndexedFaceSet of 1.5 M points; many-shapes.x3d:
// 200,000 named shapes), measured in the same run as the floor of an XML
// loader (a libxml2 SAX2 parse without work in its callbacks) and, when it is
// installed, tovrmlx3d converting the same file; LoadScene is the reading
// alone, without making the nodes; CreateScene reports the faces and points
// that the scene's IndexedFaceSets hold (ifs_faces, points). Report the load
// as a ratio to the floor. ZORV_BENCH_INPUTS names the folder that benchgen.py wrote.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "bench/common/peer_converter.h"
#include "bench/common/xml_floor.h"
#include <thread>

#include "engine/loader/kvo_file_loader.h"
#include "engine/nodes/kvo_geometry_data.h"
#include "engine/nodes/kvo_indexed_face_set.h"
#include "engine/nodes/kvo_scene.h"

extern char** environ;

namespace {

bool Input(benchmark::State& state, const char* name, std::string* path)
{
    const char* folder = std::getenv("ZORV_BENCH_INPUTS");
    if (!folder) {
        state.SkipWithError("set ZORV_BENCH_INPUTS to the folder that benchgen.py wrote");
        return false;
    }
    *path = std::string(folder) + "/" + name;
    if (!std::ifstream(*path)) {
        state.SkipWithError(("missing " + *path).c_str());
        return false;
    }
    return true;
}

void XmlFloor(benchmark::State& state, const char* name)
{
    std::string path;
    if (Input(state, name, &path))
        xml_floor::Time(state, path);
}

// The faces and points that the scene's IndexedFaceSets hold: what shows
// that the face set and its Coordinate were built with their arrays.
void CountFaceSets(CKvoNode* node, std::int64_t* faces, std::int64_t* points)
{
    if (!node)
        return;
    if (KvoIsNodeOf(node, CKvoIndexedFaceSet::GetClassData())) {
        auto* ifs = static_cast<CKvoIndexedFaceSet*>(node->GetImplementation());
        CKvoIndexedFaceSet::IndexArray* index = nullptr;
        ifs->GetCoordIndex(&index);
        bool open = false;
        for (int i : *index) {
            if (i == -1) {
                *faces += open ? 1 : 0;
                open = false;
            } else {
                open = true;
            }
        }
        *faces += open ? 1 : 0;
        if (auto* coord = KvoDataNode<CKvoCoordinate>(ifs->GetCoordNode()))
            *points += static_cast<std::int64_t>(coord->GetPointArray()->size());
        return;
    }
    if (node->IsGroup())
        for (CKvoNode* child : static_cast<CKvoGroup*>(node)->GetChildList())
            CountFaceSets(child, faces, points);
}

void CreateScene(benchmark::State& state, const char* name)
{
    std::string path;
    if (!Input(state, name, &path))
        return;
    for (auto _ : state) {
        CKvoScene* scene = CKvoFileLoader::CreateScene(path.c_str(), nullptr, nullptr, 0);
        if (!scene) {
            state.SkipWithError("the load failed");
            break;
        }
        state.PauseTiming();
        std::int64_t faces = 0, points = 0;
        CountFaceSets(scene, &faces, &points);
        if (faces || points) {
            state.counters["ifs_faces"] = static_cast<double>(faces);
            state.counters["points"] = static_cast<double>(points);
        }
        scene->UnRef();
        CKvoFileLoader::UnloadAllClassSymbols();
        state.ResumeTiming();
    }
}

// The reading alone: the scene symbol with its recorded stream, no nodes made.
void LoadScene(benchmark::State& state, const char* name)
{
    std::string path;
    if (!Input(state, name, &path))
        return;
    for (auto _ : state) {
        if (!CKvoFileLoader::LoadScene(path.c_str(), nullptr, nullptr, 0)) {
            state.SkipWithError("the load failed");
            break;
        }
        state.PauseTiming();
        CKvoFileLoader::UnloadAllClassSymbols();
        state.ResumeTiming();
    }
}

// tovrmlx3d FILE --encoding=classic, its output dropped.
void Tovrmlx3d(benchmark::State& state, const char* name)
{
    std::string path;
    if (!Input(state, name, &path))
        return;
    peer_converter::Run(state, path, "--encoding=classic");
}

} // namespace

BENCHMARK_CAPTURE(XmlFloor, big_mesh, "big-mesh.x3d")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(LoadScene, big_mesh, "big-mesh.x3d")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(CreateScene, big_mesh, "big-mesh.x3d")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(Tovrmlx3d, big_mesh, "big-mesh.x3d")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(XmlFloor, many_shapes, "many-shapes.x3d")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(LoadScene, many_shapes, "many-shapes.x3d")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(CreateScene, many_shapes, "many-shapes.x3d")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(Tovrmlx3d, many_shapes, "many-shapes.x3d")->Unit(benchmark::kMillisecond)->Iterations(1);
