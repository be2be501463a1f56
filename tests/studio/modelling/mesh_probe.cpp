// mesh_probe: builds one geometry's mesh from fields given on the command
// line, or welds a face list read from standard input, and prints the counts.
//
//   mesh_probe box SX SY SZ | sphere R N K | cone R H PARTS N |
//              cylinder R H PARTS N | elevation NX NZ COUNT |
//              extrusion MIDDLE BEGIN END | revolution SIDES SWEEP |
//              nurbs CU CV TU TV
//     -> "points P triangles T texcoords X valid V" or "none"
//   mesh_probe merge < "x y z" lines, a blank line, index lines ending in -1
//     -> "points P faces F"
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "studio/modelling/mesh_processor.h"
#include "studio/scene/extrusion.h"
#include "studio/scene/geometry.h"
#include "studio/scene/mesh_geometry.h"
#include "studio/scene/nurbs_text.h"

namespace {

// Returns the exit status 2, so that a caller can end with "return Usage()".
int Usage() {
  std::fprintf(stderr,
               "usage: mesh_probe box SX SY SZ | sphere R N K | cone R H PARTS N | cylinder R H PARTS N |\n"
               "       elevation NX NZ COUNT | extrusion MIDDLE BEGIN END | revolution SIDES SWEEP |\n"
               "       nurbs CU CV TU TV | merge < faces\n");
  return 2;
}

// Walks the index list once, counting each negative entry as the end of a triangle: 0 1 2 -1 0 2 3
// -1 counts as 2. Corners after the last -1 are range-checked but not counted.
void Report(CGeo* geometry) {
  CFaces* mesh = geometry->BuildMesh(nullptr);
  if (!mesh) {
    std::printf("none\n");
    return;
  }
  int triangles = 0;
  bool valid = true;
  for (int k = 0; k < mesh->m_coordIndexCount; ++k) {
    const int i = mesh->m_coordIndex[k];
    if (i < 0) ++triangles;
    // -1 passes as the closing mark; a lower value or one at or past the point count makes the
    // mesh invalid.
    if (i < -1 || i >= mesh->m_pointCount) valid = false;
  }
  if (mesh->m_texCoordIndex) {
    // Texture indices run parallel to the coordinate indices, closing marks included, so the two
    // lists must have the same length.
    if (mesh->m_texCoordIndexCount != mesh->m_coordIndexCount) valid = false;
    for (int k = 0; k < mesh->m_texCoordIndexCount; ++k)
      if (mesh->m_texCoordIndex[k] < -1 || mesh->m_texCoordIndex[k] >= mesh->m_texCoordCount) valid = false;
  }
  std::printf("points %d triangles %d texcoords %d valid %d\n", mesh->m_pointCount, triangles, mesh->m_texCoordCount,
              valid ? 1 : 0);
  // Comes after the printing, because the mesh must not be read once it has been given back.
  ReleaseBuiltMesh(geometry, mesh);
}

// Reads points until the first blank line after them and indices from there on, then sends the
// face set through the processor and counts the faces that come back.
int Merge() {
  auto faces = std::make_unique<CFaces>();
  std::vector<double> points;
  std::vector<std::int32_t> indices;
  std::string line;
  bool inIndices = false;
  while (std::getline(std::cin, line)) {
    // A blank line before the first point is skipped, and so are those within the indices. The \r
    // lets a line with a CR LF ending count as blank.
    if (line.find_first_not_of(" \t\r") == std::string::npos) {
      if (!points.empty()) inIndices = true;
      continue;
    }
    std::istringstream in(line);
    if (!inIndices) {
      double x, y, z;
      // A malformed point line ends the run with status 2; in the index part, text that is no
      // number only ends the reading of its line.
      if (!(in >> x >> y >> z)) return Usage();
      points.insert(points.end(), {x, y, z});
    } else {
      long long v;
      while (in >> v) indices.push_back(static_cast<std::int32_t>(v));
    }
  }
  faces->m_pointCount = static_cast<std::int32_t>(points.size() / 3);
  // One spare element keeps the array from having length zero on empty input; the counts leave it
  // out.
  faces->m_points = new double[points.size() + 1];
  std::copy(points.begin(), points.end(), faces->m_points);
  faces->m_coordIndexCount = static_cast<std::int32_t>(indices.size());
  faces->m_coordIndex = new std::int32_t[indices.size() + 1];
  std::copy(indices.begin(), indices.end(), faces->m_coordIndex);
  CMeshProcessor processor(nullptr);
  // The order is load, prepare, finish, write. The same result flag goes to the load, finish and
  // write steps, since it marks the faces that belong together.
  processor.LoadFaceSet(faces.get(), processor.m_faces1, nullptr, 0, kBoolFirstResult, 0);
  processor.PrepareFaces(processor.m_faces1);
  // The 1 asks for the removal of collinear vertices, so a point in the middle of a merged side
  // can vanish from the printed count.
  processor.FinishFaces(processor.m_faces1, 1, kBoolFirstResult);
  // Writes back into the object that was loaded, so the counts below are those of the result and
  // not of the input.
  processor.WriteFaceSet(processor.m_faces1, faces.get(), nullptr, kBoolFirstResult, nullptr, 0, nullptr);
  int count = 0;
  for (int k = 0; k < faces->m_coordIndexCount; ++k)
    if (faces->m_coordIndex[k] < 0) ++count;
  std::printf("points %d faces %d\n", faces->m_pointCount, count);
  return 0;
}

// The count is taken from xs, so ys must be at least as long. The record only points into the two
// vectors, which live until the return. The caller owns the new section.
C2DData* Section(std::vector<double> xs, std::vector<double> ys) {
  auto* section = new C2DData;
  C2DPointsRecord record{xs.data(), ys.data(), static_cast<int>(xs.size())};
  section->SetCrossSection(&record);
  return section;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string kind = argv[1];
  // A missing argument or one that is no number reads as 0 here and in integer below.
  auto number = [&](int i) { return i < argc ? std::strtod(argv[i], nullptr) : 0.0; };
  auto integer = [&](int i) { return i < argc ? static_cast<int>(std::strtol(argv[i], nullptr, 10)) : 0; };
  if (kind == "merge") return Merge();
  if (kind == "box" && argc == 5) {
    CBox box;
    box.m_size[0] = number(2);
    box.m_size[1] = number(3);
    box.m_size[2] = number(4);
    Report(&box);
  } else if (kind == "sphere" && argc == 5) {
    CSphere sphere;
    sphere.m_radius = number(2);
    sphere.m_latitudeSides = integer(3);
    sphere.m_longitudeSides = integer(4);
    Report(&sphere);
  } else if ((kind == "cone" || kind == "cylinder") && argc == 6) {
    if (kind == "cone") {
      CCone cone;
      cone.m_radius = number(2);
      cone.m_height = number(3);
      cone.m_parts = integer(4);
      cone.m_sides = integer(5);
      Report(&cone);
    } else {
      CCylinder cylinder;
      cylinder.m_radius = number(2);
      cylinder.m_height = number(3);
      cylinder.m_parts = integer(4);
      cylinder.m_sides = integer(5);
      Report(&cylinder);
    }
  } else if (kind == "elevation" && argc == 5) {
    CElevationGrid grid;
    grid.m_xDimension = integer(2);
    grid.m_zDimension = integer(3);
    const int count = integer(4);
    // COUNT is independent of NX times NZ, so a grid can be given too few heights, such as 3 by 3
    // with 4. Outside 1 to 67108864 the heights are not set at all.
    if (count > 0 && count <= (1 << 26)) {
      grid.m_heights = new double[static_cast<size_t>(count)]();
      grid.m_heightCount = count;
    }
    Report(&grid);
  } else if (kind == "extrusion" && argc == 5) {
    CExtrusion extrusion;
    // The section made by the constructor is freed before its pointer is replaced.
    delete extrusion.m_crossSection;
    // A unit square, closed by repeating its first point as the fifth.
    extrusion.m_crossSection = Section({0, 1, 1, 0, 0}, {0, 0, 1, 1, 0});
    extrusion.m_middle = integer(2);
    extrusion.m_beginCap = integer(3);
    extrusion.m_endCap = integer(4);
    extrusion.m_depth = 1.0;
    Report(&extrusion);
  } else if (kind == "revolution" && argc == 4) {
    CRevolution revolution;
    C2DPointsRecord record;
    const double xs[2] = {1, 1}, ys[2] = {0, 1};
    record.xs = xs;
    record.ys = ys;
    record.count = 2;
    revolution.SetProfile(&record);
    revolution.m_sides = integer(2);
    revolution.m_sweepAngle = number(3);
    Report(&revolution);
  } else if (kind == "nurbs" && argc == 6) {
    CNurbsSurface surface;
    const int cu = integer(2), cv = integer(3);
    // The product is formed in 64 bits: 65536 by 65536 would overflow an int before the limit of
    // 4194304 points is compared. A refused size leaves the surface with the net it was
    // constructed with.
    if (cu > 0 && cv > 0 && static_cast<long long>(cu) * cv <= (1 << 22)) {
      // The 4 is lowered to the number of points in that direction when the net is smaller: 3
      // columns give 3.
      surface.m_nurbs->SetDimensions(cu, cv, std::min(cu, 4), std::min(cv, 4), false, false);
      for (int j = 0; j < cv; ++j)
        for (int i = 0; i < cu; ++i) {
          // Three floats for a point, row after row: with 5 columns, i = 2 and j = 1 start at
          // float 21.
          float* p = surface.m_nurbs->m_points + 3 * (static_cast<size_t>(j) * cu + i);
          p[0] = static_cast<float>(i);
          p[1] = 0.0f;
          p[2] = static_cast<float>(j);
        }
      surface.m_nurbs->m_uKnots.SetDefaultKnots();
      surface.m_nurbs->m_vKnots.SetDefaultKnots();
    }
    surface.m_nurbs->m_uKnots.m_tessellation = integer(4);
    surface.m_nurbs->m_vKnots.m_tessellation = integer(5);
    Report(&surface);
  } else {
    return Usage();
  }
  // A geometry that printed "none" also ends with status 0.
  return 0;
}
