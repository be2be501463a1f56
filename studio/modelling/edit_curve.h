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
  CCurvePointArray() {
    m_x.reserve(32);
    m_y.reserve(32);
  }
  int GetCount() const { return static_cast<int>(m_x.size()); }
  // The points the two arrays hold room for: 32 at first, doubled whenever
  // a point lands past the end.
  int GetCapacity() const {
    int capacity = m_nCapacity;
    while (capacity < GetCount()) capacity *= 2;
    return capacity;
  }
  void RemoveAll() {
    m_x.clear();
    m_y.clear();
  }
  void Add(double x, double y) { AddPoint(x, y); }
  // Stores the point at the index, growing the curve to index + 1 points
  // when needed (points between stay at 0). Returns index + 1; 0 for a
  // negative index.
  int SetPoint(int index, double x, double y);
  int AddPoint(double x, double y) { return SetPoint(GetCount(), x, y); }
  // Replaces the points by the other curve's (the editor state stays).
  void CopyFrom(const CCurvePointArray& other) {
    m_x = other.m_x;
    m_y = other.m_y;
    while (m_nCapacity < other.GetCount()) m_nCapacity *= 2;
  }
  // Reverses the order of the points in place.
  void Reverse();
  std::vector<double> m_x;
  std::vector<double> m_y;

  // The cross-section editor's state of the curve it edits: the point mode
  // (1 insert, 2 add at end, 3 delete, 4 move), the point being edited, the
  // Transform that carries the edited Shape, the lock that keeps the point
  // count, the sculpture insertion under way and the shadow sections shown
  // (0x1 the clipboard, 0x2 the next vertebra's, 0x4 the previous one's).
  int m_nPointMode = 1;
  int m_nCurrentIndex = -1;
  CGroup* m_pOwner = nullptr;
  int m_bLocked = 0;
  int m_bInserted = 0;
  int m_nShadowFlags = 0;
  // A flag word the editor keeps for itself; 0 when the curve is made.
  int m_nEditorFlags = 0;

 private:
  int m_nCapacity = 32;
};

// The program's 2-D cross-section clipboard (the document's copy and paste
// commands fill and read it; the editor shows it as a shadow).
CCurvePointArray& CrossSectionClipboard();

// The Transform group whose geometry a copy or paste of the cross-section
// clipboard is working on; set only for the duration of one of them.
extern CGroup* g_pCrossSectionContext;

// The geometry of the context group's Shape (or the context's own
// geometry), or null.
CNode__* GetCrossSectionContextGeometry();
// Fills the curve from the geometry of its edited node (the context group
// when the curve has none): a revolution's profile, an extrusion's or
// sweep's section, a sculptured surface's current vertebra section; the
// curve is emptied when there is none.
void LoadEditCurveFromGeometry(CCurvePointArray& curve);
// Applies the curve to the context geometry's cross section (the given
// vertebra of a sculptured surface, its current one for null). The number
// of changes; 0 when nothing took it.
int ApplyEditCurveToGeometry(const CCurvePointArray& curve, CGroup* vertebra);
