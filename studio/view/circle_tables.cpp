// The ring tables of the primitives, built on first use.
#include "studio/view/circle_tables.h"

#include <cmath>
#include <mutex>

namespace {

constexpr int kTableCount = 32;  // 0, 4, ..., 124 sides
// The angle step constant of the tables, a little below 2*pi on purpose:
// stored worlds were meshed with it.
constexpr double kFullTurn = 6.28318530718;

struct Tables {
  double cos[kTableCount][4 * (kTableCount - 1) + 1];
  double sin[kTableCount][4 * (kTableCount - 1) + 1];
};

Tables g_tables;
std::once_flag g_filled;

void Build() {
  for (int t = 0; t < kTableCount; ++t) {
    int n = 4 * t;
    for (int i = 0; i < n; ++i) {
      g_tables.cos[t][i] = std::cos(i * kFullTurn / n);
      g_tables.sin[t][i] = std::sin(i * kFullTurn / n);
    }
    g_tables.cos[t][n] = n > 0 ? g_tables.cos[t][0] : 1.0;
    g_tables.sin[t][n] = n > 0 ? g_tables.sin[t][0] : 0.0;
  }
}

int TableOf(int sides) {
  if (sides < 0 || sides % 4 != 0 || sides / 4 >= kTableCount) return -1;
  return sides / 4;
}

}  // namespace

void CircleTables::Fill() { std::call_once(g_filled, Build); }

const double* CircleTables::Cos(int sides) {
  int t = TableOf(sides);
  if (t < 0) return nullptr;
  Fill();
  return g_tables.cos[t];
}

const double* CircleTables::Sin(int sides) {
  int t = TableOf(sides);
  if (t < 0) return nullptr;
  Fill();
  return g_tables.sin[t];
}

int CircleTables::AngleIndex(int i, int sides) {
  if (sides <= 0) return 0;
  long long k = static_cast<long long>(i) + (3LL * sides) / 4;
  long long r = k % sides;
  return static_cast<int>(r < 0 ? r + sides : r);
}
