// Feeds arbitrary point lists through cross-section processing and cap
// triangulation: interpreted as (x, y) doubles, with the first byte choosing
// the orientation rule and axis mode.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "studio/scene/cross_section.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::uint8_t mode = data[0];
  ++data;
  --size;
  const size_t count = std::min<size_t>(size / 16, 256);
  std::vector<double> xs(count), ys(count);
  for (size_t i = 0; i < count; ++i) {
    std::memcpy(&xs[i], data + 16 * i, 8);
    std::memcpy(&ys[i], data + 16 * i + 8, 8);
  }
  C2DData section;
  section.m_keepOrientation = mode & 1;
  section.m_axisMode = (mode >> 1) & 1;
  C2DPointsRecord record{xs.data(), ys.data(), static_cast<int>(count)};
  section.SetCrossSection(&record);
  if (count > 0) section.SetPoint(static_cast<int>(mode) % static_cast<int>(count), ys[0], xs[0]);
  C2DData copy(section);
  copy.ReversePoints();
  copy.SetCrossSection(nullptr);
  return 0;
}
