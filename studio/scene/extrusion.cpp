/*
 * Holds the life cycle, spine editing and derived path data of geometry made by moving or turning
 * a 2-D section. A sweep owns a list of vertebra groups plus a current index, and the editing
 * methods work relative to that index. One section serves the whole sweep, whereas a sculpture
 * overrides the section lookups to read each vertebra's own. Edits that reshape the data report
 * through MarkGeometryDerivedDataStale or SetModified. Path lengths are measured from the vertebra
 * matrices, so these must be current before UpdatePathLengths runs.
 */
#include "studio/scene/extrusion.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "studio/scene/group.h"
#include "studio/scene/mesh_geometry.h"
#include "studio/scene/numeric.h"
#include "studio/scene/nurbs_text.h"

// The second argument must name the direct base class, since MFC walks that chain for run-time
// type checks. Loading creates objects through the default constructor, so each class needs one.
// Changing the schema number makes MFC reject archives stored with another number.
IMPLEMENT_SERIAL(CExtrusion, CGeo, 1)
IMPLEMENT_SERIAL(CSweep, CExtrusion, 1)
IMPLEMENT_SERIAL(CSculpture, CSweep, 1)
IMPLEMENT_SERIAL(CRevolution, CGeo, 1)

namespace {

// The cast is unchecked, so a vertebra's section slot must hold a C2DData or null. Null passes
// through, and callers test only the result.
C2DData* SectionOf(CGroup* vertebra) {
  return vertebra ? static_cast<C2DData*>(vertebra->m_pCrossSection) : nullptr;
}

}  // namespace

// The node kind selects the cast, so it must match the object's real class. Kinds without a flag
// here, such as the revolution, only have their owning Shape invalidated.
void MarkGeometryDerivedDataStale(CNode__* geometry, int changed) {
  if (!changed || !geometry) return;
  switch (geometry->m_nNodeKind) {
    case kNodeExtrusion: case kNodeSweep: case kNodeSculpture:
      static_cast<CExtrusion*>(geometry)->m_nurbsStale = 1;
      break;
    case kNodeFaces:
      static_cast<CFaces*>(geometry)->m_meshStale = 1;
      break;
    default:
      break;
  }
  // The owning Shape rebuilds its display list and caches from the new data.
  CNode__::InvalidateOwningShape(geometry, changed);
}

// The appearance classes answer this once they exist; until then no texture
// counts as loaded, so the textured-only path-length update waits for an
// explicit one.
bool ShapeHasLoadedTexture(CNode__*) { return false; }

// ---------------------------------------------------------------- extrusion

CExtrusion::CExtrusion(int kind) : CGeo(kind), m_crossSection(new C2DData) {}

CExtrusion::CExtrusion() : CExtrusion(kNodeExtrusion) {}

// The section is cloned because each destructor deletes its own. A source without one still yields
// an empty section, so a new copy never starts with null.
CExtrusion::CExtrusion(CExtrusion* source, CNode__* newParent, int copyFlags)
    : CGeo(source, newParent, copyFlags),
      m_depth(source->m_depth),
      m_crossSection(source->m_crossSection ? new C2DData(*source->m_crossSection) : new C2DData),
      m_forceMesh(source->m_forceMesh),
      m_middle(source->m_middle),
      m_solid(source->m_solid),
      m_creaseAngle(source->m_creaseAngle),
      m_beginCap(source->m_beginCap),
      m_endCap(source->m_endCap),
      m_ccw(source->m_ccw),
      m_grid(source->m_grid),
      m_surfaceType(source->m_surfaceType),
      m_uTessellation(source->m_uTessellation),
      m_vTessellation(source->m_vTessellation) {}

CExtrusion::~CExtrusion() {
  delete m_nurbs;
  m_nurbs = nullptr;
  delete m_crossSection;
  m_crossSection = nullptr;
}

// Asks through the virtual getter, so a derived class can supply another section. A single point
// spans no surface, hence at least two.
int CExtrusion::CanBuildMesh() {
  C2DData* section = GetCrossSection();
  return section && section->m_pointCount > 1;
}

int CExtrusion::GetCrossSectionPointCount() {
  C2DData* section = GetCrossSection();
  return section ? section->m_pointCount : 0;
}

int CExtrusion::GetKeepOrientation() { return m_crossSection ? m_crossSection->m_keepOrientation : 0; }

// A straight extrusion has no path arrays; the empty body lets callers use any member of the
// family alike.
void CExtrusion::UpdatePathLengths(bool) {}

// ---------------------------------------------------------------- sweep

CSweep::CSweep(int kind) : CExtrusion(kind) { m_vTessellation = -4; }

CSweep::CSweep() : CSweep(kNodeSweep) {}

CSweep::CSweep(CNode__* parent) : CSweep() { SetParent(parent); }

CSweep::CSweep(CSweep* source, CNode__* newParent, int copyFlags) : CExtrusion(source, newParent, copyFlags) {
  m_editSpine = 0;
  m_currentVertebra = 0;
  for (POSITION pos = source->m_spine.GetHeadPosition(); pos;) {
    auto* vertebra = static_cast<CNode__*>(source->m_spine.GetNext(pos));
    // A vertebra that yields no clone is left out, so the copy's spine may be shorter than the
    // source's.
    if (CNode__* clone = CloneNode(vertebra, this, copyFlags)) {
      clone->SetParent(this);
      m_spine.AddTail(clone);
    }
  }
  // Without a complete pair the copy keeps null arrays and a count of 0, and UpdatePathLengths
  // allocates them when it next runs.
  if (source->m_pathCount >= 2 && source->m_pathAux && source->m_pathLengths) {
    m_pathCount = source->m_pathCount;
    m_pathAux = new double[static_cast<size_t>(m_pathCount)];
    m_pathLengths = new double[static_cast<size_t>(m_pathCount)];
    std::copy(source->m_pathAux, source->m_pathAux + m_pathCount, m_pathAux);
    std::copy(source->m_pathLengths, source->m_pathLengths + m_pathCount, m_pathLengths);
  }
}

CSweep::~CSweep() {
  while (!m_spine.IsEmpty()) {
    auto* vertebra = static_cast<CNode__*>(m_spine.RemoveHead());
    // The vertebra is already off the list and loses its parent before deletion, so it no longer
    // points at a sweep that is being destroyed.
    vertebra->SetParent(nullptr);
    delete vertebra;
  }
  FreePathArrays();
}

void CSweep::FreePathArrays() {
  delete[] m_pathAux;
  delete[] m_pathLengths;
  m_pathAux = m_pathLengths = nullptr;
  m_pathCount = 0;
}

int CSweep::CanBuildMesh() { return CExtrusion::CanBuildMesh() && GetVertebraCount() >= 2; }

CGroup* CSweep::GetVertebra(int index) {
  if (m_spine.IsEmpty()) return nullptr;
  // An out-of-range index silently means the first vertebra. Callers that must not hit the wrong
  // one, such as DeleteVertebraAt, check the range themselves.
  if (index < 0 || index >= GetVertebraCount()) index = 0;
  return static_cast<CGroup*>(m_spine.GetAt(m_spine.FindIndex(index)));
}

// Clamps without storing, whereas GetCurrentVertebra resets a bad index to 0 and keeps that. With
// 5 vertebrae and a stored index of 7, this returns 4.
int CSweep::GetCurrentVertebraIndex() {
  const int n = GetVertebraCount();
  if (n == 0) return 0;
  return std::clamp(static_cast<int>(m_currentVertebra), 0, n - 1);
}

CGroup* CSweep::FindMarkedVertebra() {
  for (POSITION pos = m_spine.GetHeadPosition(); pos;) {
    auto* vertebra = static_cast<CGroup*>(m_spine.GetNext(pos));
    if (vertebra->m_nPreviewMark == 4) return vertebra;
  }
  return nullptr;
}

CGroup* CSweep::GetCurrentVertebra() {
  if (m_spine.IsEmpty()) return nullptr;
  if (m_currentVertebra < 0 || m_currentVertebra >= GetVertebraCount()) m_currentVertebra = 0;
  return GetVertebra(m_currentVertebra);
}

// Steps from the clamped index and wraps: with 3 vertebrae, index 2 becomes 3 and then 0.
CGroup* CSweep::NextVertebra() {
  const int n = GetVertebraCount();
  if (n == 0) return nullptr;
  m_currentVertebra = GetCurrentVertebraIndex() + 1;
  if (m_currentVertebra >= n) m_currentVertebra = 0;
  return GetCurrentVertebra();
}

// The mirror of NextVertebra: with 3 vertebrae, index 0 becomes -1 and then 2.
CGroup* CSweep::PreviousVertebra() {
  const int n = GetVertebraCount();
  if (n == 0) return nullptr;
  m_currentVertebra = GetCurrentVertebraIndex() - 1;
  if (m_currentVertebra < 0) m_currentVertebra = n - 1;
  return GetCurrentVertebra();
}

// -1 and -2 are commands, so they never count as positions. Other values wrap to an end rather
// than by remainder: with 4 vertebrae, 9 selects the first and -3 the last.
CGroup* CSweep::SelectVertebra(int index) {
  if (!m_editSpine) return nullptr;
  if (index == -1) return NextVertebra();
  if (index == -2) return PreviousVertebra();
  const int n = GetVertebraCount();
  if (n == 0) return nullptr;
  if (index >= n) index = 0;
  if (index < 0) index = n - 1;
  m_currentVertebra = index;
  return GetCurrentVertebra();
}

// Places a new vertebra next to the current one and makes it current. Beyond either end the
// position is extrapolated, otherwise it is the midpoint of two neighbours. Both need two
// vertebrae, so a spine of one cannot grow this way. The section is not copied;
// InsertVertebraWithSection does that.
CGroup* CSweep::InsertVertebra(bool after) {
  if (!m_editSpine) return nullptr;
  const int n = GetVertebraCount();
  const int i = m_currentVertebra;
  if (i < 0 || i >= n) return nullptr;
  auto translation = [this](int k) { return GetVertebra(k)->m_Translation; };
  double point[3];
  if (i == 0 && !after) {
    if (n < 2) return nullptr;
    // Mirrors the second vertebra through the first: x values of 0 and 3 put the new one at -3.
    for (int c = 0; c < 3; ++c) point[c] = 2 * translation(0)[c] - translation(1)[c];
  } else if (i == n - 1 && after) {
    if (i < 1) return nullptr;
    for (int c = 0; c < 3; ++c) point[c] = 2 * translation(i)[c] - translation(i - 1)[c];
  } else {
    // Inserting after index 1 averages 1 and 2; inserting before it averages 0 and 1. The end
    // cases were taken above.
    const int a = after ? i : i - 1;
    const int b = a + 1;
    if (a < 0 || b >= n) return nullptr;
    for (int c = 0; c < 3; ++c) point[c] = (translation(a)[c] + translation(b)[c]) / 2;
  }
  CGroup* current = GetVertebra(i);
  auto* vertebra = new CGroup;
  vertebra->SetParent(this);
  vertebra->m_nSubtype = kGroupVertebra;
  // The new vertebra takes the current one's frame; only its place differs.
  CopyVector(4, current->m_Rotation, vertebra->m_Rotation);
  CopyVector(4, current->m_ScaleOrientation, vertebra->m_ScaleOrientation);
  CopyVector(3, current->m_Scale, vertebra->m_Scale);
  CopyVector(3, current->m_Center, vertebra->m_Center);
  vertebra->m_nConstraintMask = current->m_nConstraintMask;
  CopyVector(3, point, vertebra->m_Translation);
  // The fields were written directly, so the matrix must be rebuilt; OrientSpine and
  // UpdatePathLengths read it rather than the translation alone.
  vertebra->RebuildMatrix();
  POSITION pos = m_spine.FindIndex(i);
  if (after) {
    m_spine.InsertAfter(pos, vertebra);
    m_currentVertebra = i + 1;
  } else {
    m_spine.InsertBefore(pos, vertebra);
    // The index stays, but the old vertebra has moved up one place, so i now denotes the new one.
    m_currentVertebra = i;
  }
  SetModified(1);
  return vertebra;
}

CGroup* CSweep::InsertVertebraWithSection(bool after) {
  // Fetched before the insertion, which moves the current index to the new vertebra. If the
  // current vertebra has no section, nothing is inserted.
  C2DData* section = SectionOf(GetCurrentVertebra());
  if (!section) return nullptr;
  CGroup* vertebra = InsertVertebra(after);
  if (vertebra) {
    delete vertebra->m_pCrossSection;
    vertebra->m_pCrossSection = new C2DData(*section);
  }
  return vertebra;
}

// Works without Edit Spine mode and leaves the current index alone.
CGroup* CSweep::AppendVertebra(const double* matrix, int value) {
  auto* vertebra = new CGroup(matrix, nullptr, nullptr);
  vertebra->m_nSubtype = kGroupVertebra;
  vertebra->SetParent(this);
  vertebra->SetTransformFromMatrix(matrix, false, value);
  m_spine.AddTail(vertebra);
  SetModified(1);
  return vertebra;
}

CGroup* CSweep::DeleteCurrentVertebra() { return DeleteVertebra(GetCurrentVertebra()); }

CGroup* CSweep::DeleteVertebraAt(int index) {
  // Checked here because GetVertebra would answer a bad index with the first vertebra, which would
  // then be deleted.
  if (index < 0 || index >= GetVertebraCount()) return nullptr;
  return DeleteVertebra(GetVertebra(index));
}

// Destroys the vertebra, so the caller's pointer is dead afterwards. The stored index is not
// moved: deleting B from A, B, C at index 1 makes C current, while deleting C at index 2 falls
// back to A. Emptying the spine returns null.
CGroup* CSweep::DeleteVertebra(CGroup* vertebra) {
  if (!vertebra) return nullptr;
  // A vertebra of another sweep is not found and stays untouched.
  POSITION pos = m_spine.Find(vertebra);
  if (!pos) return nullptr;
  m_spine.RemoveAt(pos);
  vertebra->SetParent(nullptr);
  delete vertebra;
  SetModified(1);
  return GetCurrentVertebra();
}

void CSweep::PropagateSectionPoint(int index) {
  C2DData* source = SectionOf(GetCurrentVertebra());
  double x = 0, y = 0;
  if (source && index >= 0 && index < source->m_pointCount) {
    x = source->GetX(index);
    y = source->GetY(index);
  }
  int changed = 0;
  for (POSITION pos = m_spine.GetHeadPosition(); pos;)
    if (C2DData* section = SectionOf(static_cast<CGroup*>(m_spine.GetNext(pos))))
      changed += section->SetPoint(index, x, y);
  // The changes are summed over the spine, so the Shape is invalidated once at most.
  MarkGeometryDerivedDataStale(this, changed);
}

// Lets the segments vote. Each compares its direction with the three values at m_Matrix + 3 of its
// end vertebra, and only a majority against reverses the spine; a tie keeps it. A direction of (0,
// 2, 0) against (0, -1, 0) gives -2 and counts as opposing.
void CSweep::OrientSpine() {
  if (GetVertebraCount() >= 2) {
    C2DData* section = GetCrossSection();
    // A section that asks to keep its orientation blocks the reversal, but the path lengths are
    // still updated below.
    if (!section || !section->m_keepOrientation) {
      int agreeing = 0, opposing = 0;
      POSITION pos = m_spine.GetHeadPosition();
      auto* previous = static_cast<CGroup*>(m_spine.GetNext(pos));
      while (pos) {
        auto* next = static_cast<CGroup*>(m_spine.GetNext(pos));
        double d[3];
        SubtractVectors(3, next->m_Translation, previous->m_Translation, d);
        // The small negative limit lets perpendicular or zero-length segments count as agreeing
        // despite rounding.
        if (DotProduct(3, d, next->m_Matrix + 3) >= -1e-7) ++agreeing;
        else ++opposing;
        previous = next;
      }
      if (opposing > agreeing) {
        std::vector<CObject*> order;
        while (!m_spine.IsEmpty()) order.push_back(m_spine.RemoveTail());
        // Taking from the tail has already reversed the order, so appending in sequence turns A,
        // B, C into C, B, A. The same objects return, with their matrices unchanged.
        for (CObject* vertebra : order) m_spine.AddTail(vertebra);
        MarkGeometryDerivedDataStale(this, 1);
      }
    }
  }
  UpdatePathLengths(false);
}

C2DData* CSweep::GetPathSection(CGroup*) { return m_crossSection; }

// For each section point, sums the distance it travels from vertebra to vertebra. Point j must
// therefore exist in every section; a missing section or a differing count drops both arrays
// instead of leaving old lengths behind.
void CSweep::UpdatePathLengths(bool onlyIfTextured) {
  if (onlyIfTextured) {
    CNode__* shape = GetParent();
    if (!shape || shape->m_nNodeKind != kNodeShape || !ShapeHasLoadedTexture(shape)) return;
  }
  C2DData* section = GetCrossSection();
  if (!section || section->m_pointCount < 2) {
    FreePathArrays();
    return;
  }
  const int n = section->m_pointCount;
  std::vector<C2DData*> sections;
  for (POSITION pos = m_spine.GetHeadPosition(); pos;) {
    C2DData* own = GetPathSection(static_cast<CGroup*>(m_spine.GetNext(pos)));
    if (!own || own->m_pointCount != n) {
      FreePathArrays();
      return;
    }
    sections.push_back(own);
  }
  // m_pathCount is the number of entries in use, not the capacity. Going from 10 points to 6 keeps
  // the buffers, but going on to 8 allocates again.
  if (n > m_pathCount || !m_pathAux || !m_pathLengths) {
    FreePathArrays();
    m_pathAux = new double[static_cast<size_t>(n)];
    m_pathLengths = new double[static_cast<size_t>(n)];
  }
  m_pathCount = n;
  ZeroVector(n, m_pathAux);
  ZeroVector(n, m_pathLengths);
  for (int j = 0; j < n; ++j) {
    double previous[3] = {0, 0, 0};
    int k = 0;
    for (POSITION pos = m_spine.GetHeadPosition(); pos; ++k) {
      auto* vertebra = static_cast<CGroup*>(m_spine.GetNext(pos));
      // The section lies in the local XZ plane with its y axis negated: the point (2, 3) becomes
      // (2, 0, -3) before the vertebra's matrix places it.
      const double local[3] = {sections[k]->GetX(j), 0.0, -sections[k]->GetY(j)};
      double placed[3];
      TransformPoint(vertebra->m_Matrix, local, placed);
      // The first vertebra only supplies the starting position; without this test the distance
      // from the origin would be added.
      if (k > 0) m_pathLengths[j] += VectorDistance(3, previous, placed);
      CopyVector(3, placed, previous);
    }
    // Keeps every length above zero, even when all vertebrae coincide or the spine is empty.
    m_pathLengths[j] = std::max(m_pathLengths[j], 0.01);
  }
}

// ---------------------------------------------------------------- sculpture

CSculpture::CSculpture() : CSweep(kNodeSculpture) { SetKeepOrientation(1); }

CSculpture::CSculpture(CNode__* parent) : CSculpture() { SetParent(parent); }

CSculpture::CSculpture(CSculpture* source, CNode__* newParent, int copyFlags) : CSweep(source, newParent, copyFlags) {}

C2DData* CSculpture::GetVertebraCrossSection(int index) {
  if (m_spine.IsEmpty()) return nullptr;
  return SectionOf(index < 0 ? GetCurrentVertebra() : GetVertebra(index));
}

// Reads the first vertebra, so the answer does not depend on which one is current.
int CSculpture::GetCrossSectionPointCount() {
  if (m_spine.IsEmpty()) return 0;
  C2DData* first = SectionOf(GetVertebra(0));
  return first ? first->m_pointCount : 0;
}

// One vertebra with the flag set is enough to answer for the whole sculpture.
int CSculpture::GetKeepOrientation() {
  for (POSITION pos = m_spine.GetHeadPosition(); pos;) {
    C2DData* section = SectionOf(static_cast<CGroup*>(m_spine.GetNext(pos)));
    if (section && section->m_keepOrientation) return 1;
  }
  return 0;
}

int CSculpture::CanBuildMesh() {
  if (GetVertebraCount() <= 1) return 0;
  // -1 means that no section has been counted yet. Sections of 4, 4 and 5 points fail, since
  // neighbouring rows must pair up point by point.
  int count = -1;
  for (POSITION pos = m_spine.GetHeadPosition(); pos;) {
    C2DData* section = SectionOf(static_cast<CGroup*>(m_spine.GetNext(pos)));
    if (!section || section->m_pointCount <= 1) return 0;
    if (count >= 0 && section->m_pointCount != count) return 0;
    count = section->m_pointCount;
  }
  return 1;
}

// Makes the inherited path-length loop follow each vertebra's own section instead of a shared one.
C2DData* CSculpture::GetPathSection(CGroup* vertebra) { return SectionOf(vertebra); }

// ---------------------------------------------------------------- revolution

CRevolution::CRevolution() : CGeo(kNodeRevolution), m_profile(new C2DData) {
  // Set before the points are processed, so the first processing already sees the axis mode.
  m_profile->m_axisMode = 1;
  m_profile->SetCrossSection(nullptr);
}

// Stores the angles directly, without the adjustment and notification of SetAngles.
CRevolution::CRevolution(double startAngle, double sweepAngle, CNode__* parent) : CRevolution() {
  m_startAngle = startAngle;
  m_sweepAngle = sweepAngle;
  SetParent(parent);
}

CRevolution::CRevolution(CRevolution* source, CNode__* newParent, int copyFlags)
    : CGeo(source, newParent, copyFlags),
      m_startAngle(source->m_startAngle),
      m_sweepAngle(source->m_sweepAngle),
      m_middle(source->m_middle),
      m_solid(source->m_solid),
      m_creaseAngle(source->m_creaseAngle),
      m_beginCap(source->m_beginCap),
      m_endCap(source->m_endCap),
      m_grid(source->m_grid),
      m_ccw(source->m_ccw),
      m_sides(source->m_sides),
      m_profile(source->m_profile ? new C2DData(*source->m_profile) : new C2DData) {
  // Needed when the source had no profile, as the fresh section created then has not been given
  // the mode.
  m_profile->m_axisMode = 1;
}

CRevolution::~CRevolution() {
  delete m_profile;
  m_profile = nullptr;
}

int CRevolution::CanBuildMesh() { return m_profile && m_profile->m_pointCount > 1; }

int CRevolution::GetKeepOrientation() { return m_profile ? m_profile->m_keepOrientation : 0; }

// Compares pointers only and never dereferences the argument, so an object of any class can be
// asked about.
int CSweep::FindVertebraIndex(CObject* vertebra) const {
  int index = 0;
  for (POSITION pos = m_spine.GetHeadPosition(); pos; ++index)
    if (m_spine.GetNext(pos) == vertebra) return index;
  return -1;
}
