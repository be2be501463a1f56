#include "studio/view/circle_tables.h"

#include <cmath>
#include <mutex>
#include <vector>

namespace {

struct Tables {
  std::vector<double> cos[32];
  std::vector<double> sin[32];
};

Tables& Storage() {
  static Tables tables;
  return tables;
}

std::once_flag g_filled;

void Build() {
  Tables& t = Storage();
  for (int slot = 0; slot < 32; ++slot) {
    int n = 4 * slot;
    t.cos[slot].assign(static_cast<std::size_t>(n) + 1, 1.0);
    t.sin[slot].assign(static_cast<std::size_t>(n) + 1, 0.0);
    for (int i = 0; i < n; ++i) {
      t.cos[slot][i] = std::cos(i * 6.28318530718 / n);
      t.sin[slot][i] = std::sin(i * 6.28318530718 / n);
    }
    if (n > 0) {
      t.cos[slot][n] = t.cos[slot][0];
      t.sin[slot][n] = t.sin[slot][0];
    }
  }
}

int Slot(int sides) { return sides >= 0 && sides <= 124 && sides % 4 == 0 ? sides / 4 : -1; }

}  // namespace

void CircleTables::Fill() { std::call_once(g_filled, Build); }

const double* CircleTables::Cos(int sides) {
  Fill();
  int slot = Slot(sides);
  return slot < 0 ? nullptr : Storage().cos[slot].data();
}

const double* CircleTables::Sin(int sides) {
  Fill();
  int slot = Slot(sides);
  return slot < 0 ? nullptr : Storage().sin[slot].data();
}

int CircleTables::AngleIndex(int i, int sides) {
  if (sides <= 0) return 0;
  int k = (i + (3 * sides) / 4) % sides;
  return k < 0 ? k + sides : k;
}
