// mesh_fuzz_seeds RECORDS_DIR GEOMETRY_DIR: writes the seed inputs of the
// two mesh fuzz targets: one file per mesh record (its selector byte and
// its stored form, as fuzz_mesh_records reads it) and one per geometry
// class as a world file stores it (fuzz_geometry_mesh). The seeds in the
// source tree were made by it; run it again when a stored form changes.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/mfc/carchive.h"
#include "platform/mfc/cfile.h"
#include "platform/mfc/framework.h"
#include "studio/document/vrml_doc_data.h"
#include "studio/modelling/mesh_processor.h"
#include "studio/scene/extrusion.h"
#include "studio/scene/geometry.h"
#include "studio/scene/mesh_geometry.h"
#include "studio/scene/nurbs_text.h"

namespace {

// WriteSeed makes a new one for each seed, so no document state passes from one seed to the next.
struct SeedDoc : CDocument, CVrmlDocData {};

// Stores into memory first, then copies the bytes to path. A selector of 0 or more becomes a
// leading byte; a negative one is left out. False means the file could not be opened, written in
// full or closed.
template <typename Fn>
bool WriteSeed(const std::string& path, int selector, Fn store) {
  CMemFile file;
  SeedDoc doc;
  {
    CArchive ar(&file, CArchive::store);
    ar.m_pDocument = &doc;
    store(ar);
    // The archive buffers its output, so it is closed here, before the length of the memory file
    // is read below.
    ar.Close();
  }
  std::vector<BYTE> bytes(static_cast<size_t>(file.GetLength()));
  file.SeekToBegin();
  if (!bytes.empty()) file.Read(bytes.data(), static_cast<UINT>(bytes.size()));
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return false;
  bool ok = true;
  // The record fuzz target takes this byte modulo 4 to choose the reader, so 0 to 3 must keep the
  // order point, edge, directed edge, face.
  if (selector >= 0) ok = std::fputc(selector, out) != EOF;
  ok = ok && std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  // fclose runs first, so the file is closed after a failed write too and a failed flush counts as
  // an error.
  return std::fclose(out) == 0 && ok;
}

double* Copy(std::vector<double> values) {
  auto* out = new double[values.size()];
  std::copy(values.begin(), values.end(), out);
  return out;
}

std::int32_t* CopyInts(std::vector<std::int32_t> values) {
  auto* out = new std::int32_t[values.size()];
  std::copy(values.begin(), values.end(), out);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: mesh_fuzz_seeds RECORDS_DIR GEOMETRY_DIR\n");
    return 2;
  }
  const std::string records = argv[1], geometry = argv[2];
  bool ok = true;

  // The four records.
  CBoolPoint a, b;
  // An edge is stored with the indices of its end points, so the one below is written as 3, 4, 11.
  a.m_index = 3;
  b.m_index = 4;
  // The &= still calls WriteSeed after an earlier failure, so one bad path does not keep the other
  // seeds from being tried.
  ok &= WriteSeed(records + "/point", 0, [&](CArchive& ar) { a.Serialize(ar); });
  CBoolEdge edge(&a, &b, 11);
  ok &= WriteSeed(records + "/edge", 1, [&](CArchive& ar) { edge.Serialize(ar); });
  CBoolDirEdge first, second;
  // Two separate objects on one edge: a face that lists the same directed edge object twice is
  // refused on loading.
  first.m_edge = second.m_edge = &edge;
  first.m_index = 2;
  second.m_index = 3;
  ok &= WriteSeed(records + "/dir-edge", 2, [&](CArchive& ar) { first.Serialize(ar); });
  {
    CBoolFace face;
    face.m_flags = kBoolSecondResult | 1;
    face.m_dirEdges.AddTail(&first);
    face.m_dirEdges.AddTail(&second);
    // The face reader expects an archived object with its class, so this record goes through
    // WriteObject and not Serialize.
    ok &= WriteSeed(records + "/face-two-edges", 3, [&](CArchive& ar) { ar.WriteObject(&face); });
    // The list points at two stack objects; it is emptied before the face is destroyed.
    face.m_dirEdges.RemoveAll();
  }

  // Every geometry class, with a little data where a default has none.
  std::vector<std::pair<std::string, std::unique_ptr<CGeo>>> classes;
  classes.emplace_back("box", std::make_unique<CBox>());
  classes.emplace_back("sphere", std::make_unique<CSphere>());
  classes.emplace_back("cone", std::make_unique<CCone>());
  classes.emplace_back("cylinder", std::make_unique<CCylinder>());
  for (int level : {0, 1}) {
    auto faces = std::make_unique<CFaces>();
    faces->m_pointCount = 4;
    faces->m_points = Copy({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0});
    faces->m_coordIndexCount = 5;
    faces->m_coordIndex = CopyInts({0, 1, 2, 3, -1});
    faces->m_subdivisionLevel = level;
    classes.emplace_back("faces-subdivision-" + std::to_string(level), std::move(faces));
  }
  {
    // A damaged face set: coordinate and texture indices at or past their
    // counts, as a fuzzed world file once held them.
    auto faces = std::make_unique<CFaces>();
    faces->m_pointCount = 4;
    faces->m_points = Copy({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0});
    faces->m_coordIndexCount = 9;
    // Valid indices are 0 to 3. The list holds 4, the first one past them; 0x7FFFFFFF, the largest
    // 32-bit value; and -5, negative but not the closing -1.
    faces->m_coordIndex = CopyInts({0, 1, 4, -1, 2, 3, 0x7FFFFFFF, -5, -1});
    faces->m_texCoordCount = 1;
    faces->m_texCoords = Copy({0.5, 0.5});
    faces->m_texCoordIndexCount = 9;
    // As long as the coordinate list and with -1 at the same places, 3 and 8, so only the value 1
    // is out of range.
    faces->m_texCoordIndex = CopyInts({0, 1, 0, -1, 0, 0, 0, 0, -1});
    classes.emplace_back("faces-index-past-points", std::move(faces));
  }
  const char* kinds[] = {"triangles", "fans", "strips", "quads"};
  const int kindCodes[] = {kTriSetTriangles, kTriSetFans, kTriSetStrips, kTriSetQuads};
  for (int k = 0; k < 4; ++k)
    for (int indexed : {0, 1}) {
      auto set = std::make_unique<CTriSet>(kindCodes[k], indexed);
      set->m_pointCount = 6;
      set->m_points = Copy({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 2, 0, 0, 2, 1, 0});
      set->m_countCount = indexed ? 8 : 2;
      // The field has two readings: indexed, it holds point indices with -1 between groups;
      // otherwise it holds group sizes, and 3 + 3 uses up the six points.
      set->m_counts = indexed ? CopyInts({0, 1, 2, 3, -1, 3, 4, 5}) : CopyInts({3, 3});
      classes.emplace_back(std::string("triset-") + kinds[k] + (indexed ? "-indexed" : ""), std::move(set));
    }
  {
    auto grid = std::make_unique<CElevationGrid>();
    grid->m_xDimension = 3;
    grid->m_zDimension = 2;
    grid->m_heights = Copy({0, 1, 2, 3, 4, 5});
    grid->m_heightCount = 6;
    classes.emplace_back("elevation-grid", std::move(grid));
  }
  classes.emplace_back("extrusion", std::make_unique<CExtrusion>());
  classes.emplace_back("sweep", std::make_unique<CSweep>());
  classes.emplace_back("sculpture", std::make_unique<CSculpture>());
  classes.emplace_back("revolution", std::make_unique<CRevolution>());
  classes.emplace_back("nurbs-surface", std::make_unique<CNurbsSurface>());
  classes.emplace_back("text", std::make_unique<CText>());
  classes.emplace_back("geometry-reference", std::make_unique<CGeoRef>());
  for (auto& [name, node] : classes)
    ok &= WriteSeed(geometry + "/" + name, -1, [&](CArchive& ar) { ar.WriteObject(node.get()); });
  if (!ok) std::fprintf(stderr, "Error: a seed could not be written\n");
  return ok ? 0 : 1;
}
