// Runs the boolean operations on two small triangle soups made of arbitrary
// bytes: no crash, no hang, written face sets index only what they hold,
// and the spatial index and edge map give what the nested scans give.
//
// Bytes: operation code, result mode, then for each soup its point count
// (1-12) and triangle count (1-16); then each soup's coordinates (one signed
// byte each, in sixteenths) and its corner indices (modulo the point count).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/mfc/msgbox.h"
#include "studio/modelling/mesh_processor.h"
#include "studio/scene/mesh_geometry.h"
#include "studio/scene/numeric.h"

namespace {

struct Reader {
  const uint8_t* data;
  size_t size, at = 0;
  uint8_t Next() { return at < size ? data[at++] : 0; }
};

CFaces* Soup(Reader& in, int points, int triangles) {
  auto* f = new CFaces;
  f->m_pointCount = points;
  f->m_points = new double[3 * static_cast<size_t>(points)];
  for (int k = 0; k < 3 * points; ++k) f->m_points[k] = static_cast<int8_t>(in.Next()) / 16.0;
  f->m_coordIndexCount = 4 * triangles;
  f->m_coordIndex = new std::int32_t[4 * static_cast<size_t>(triangles)];
  for (int t = 0; t < triangles; ++t) {
    for (int c = 0; c < 3; ++c) f->m_coordIndex[4 * t + c] = in.Next() % points;
    f->m_coordIndex[4 * t + 3] = -1;
  }
  return f;
}

void Check(const CFaces* f) {
  for (int k = 0; k < f->m_coordIndexCount; ++k)
    if (f->m_coordIndex[k] < -1 || f->m_coordIndex[k] >= f->m_pointCount) std::abort();
}

bool Same(const CFaces* a, const CFaces* b) {
  if (a->m_pointCount != b->m_pointCount || a->m_coordIndexCount != b->m_coordIndexCount || a->m_ccw != b->m_ccw)
    return false;
  for (int k = 0; k < 3 * a->m_pointCount; ++k)
    if (a->m_points[k] != b->m_points[k]) return false;
  for (int k = 0; k < a->m_coordIndexCount; ++k)
    if (a->m_coordIndex[k] != b->m_coordIndex[k]) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    // The operation's progress window needs a window system: the offscreen
    // one when the run has no display.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    AfxSetMessageBoxHandler([](LPCTSTR, UINT, UINT) { return IDOK; });
    return true;
  }();
  (void)quiet;
  Reader in{data, size};
  const int code = in.Next() % 3, mode = in.Next() % 3;
  const int pointsA = in.Next() % 12 + 1, trianglesA = in.Next() % 16 + 1;
  const int pointsB = in.Next() % 12 + 1, trianglesB = in.Next() % 16 + 1;
  std::unique_ptr<CFaces> a(Soup(in, pointsA, trianglesA)), b(Soup(in, pointsB, trianglesB));
  std::unique_ptr<CFaces> results[2][2];
  for (int nested = 0; nested < 2; ++nested) {
    results[nested][0] = std::make_unique<CFaces>(a.get(), nullptr, 0);
    results[nested][1] = std::make_unique<CFaces>(b.get(), nullptr, 0);
    SeedPseudoRandom(1);
    CMeshProcessor processor(nullptr);
    processor.m_nestedScans = nested;
    if (processor.BooleanOperation(results[nested][0].get(), results[nested][1].get(), code, mode) != 1) std::abort();
    Check(results[nested][0].get());
    Check(results[nested][1].get());
  }
  if (!Same(results[0][0].get(), results[1][0].get()) || !Same(results[0][1].get(), results[1][1].get())) std::abort();
  return 0;
}
