// The working curve of the 2-D cross-section editor and the two transfers
// between it and the cross section of the geometry that the context
// Transform group carries (revolution profile, extrusion or sweep section,
// sculptured surface vertebra section).
#pragma once

#include <vector>

class CGroup;
class CNode__;

class CCurvePointArray {
 public:
  int GetCount() const { return static_cast<int>(m_x.size()); }
  void RemoveAll() {
    m_x.clear();
    m_y.clear();
  }
  void Add(double x, double y) {
    m_x.push_back(x);
    m_y.push_back(y);
  }
  void CopyFrom(const CCurvePointArray& other) {
    m_x = other.m_x;
    m_y = other.m_y;
  }
  std::vector<double> m_x;
  std::vector<double> m_y;
};

// The Transform group whose geometry a copy or paste of the cross-section
// clipboard is working on; set only for the duration of one of them.
extern CGroup* g_pCrossSectionContext;

// The geometry of the context group's Shape (or the context's own
// geometry), or null.
CNode__* GetCrossSectionContextGeometry();
// Fills the curve from the context geometry's current cross section; the
// curve is emptied when there is none.
void LoadEditCurveFromGeometry(CCurvePointArray& curve);
// Applies the curve to the context geometry's cross section (the given
// vertebra of a sculptured surface, its current one for null). The number
// of changes; 0 when nothing took it.
int ApplyEditCurveToGeometry(const CCurvePointArray& curve, CGroup* vertebra);
