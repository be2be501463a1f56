// The extrusion family's cross-section edits: each routes to the right
// section (the shared one of an extrusion or sweep, the profile of a
// revolution, one per vertebra of a sculpture), re-processes it and marks
// the geometry for rebuilding.
#include "studio/scene/extrusion.h"
#include "studio/scene/group.h"

namespace {

// A vertebra without a cross-section gives null just as a null vertebra does, so callers need a
// single test. Both casts are unchecked: what is passed must be a CGroup whose m_pCrossSection
// holds a C2DData.
C2DData* SectionOf(CObject* vertebra) {
  return vertebra ? static_cast<C2DData*>(static_cast<CGroup*>(vertebra)->m_pCrossSection) : nullptr;
}

}  // namespace

// The old flag is compared before it is overwritten, and by value: going from 1 to 2 counts as a
// change although both are nonzero. Without a section the result is 0, the same as for no change.
int CExtrusion::SetKeepOrientation(int flag) {
  if (!m_crossSection) return 0;
  const int changed = m_crossSection->m_keepOrientation != flag ? 1 : 0;
  m_crossSection->m_keepOrientation = flag;
  MarkGeometryDerivedDataStale(this, changed);
  SetModified(changed);
  return changed;
}

// Reversal is not tested for a difference: with a section present the object is marked modified on
// each call.
void CExtrusion::ReverseCrossSection() {
  if (!m_crossSection) return;
  m_crossSection->ReversePoints();
  // No record is passed, so the section works on the points it already holds. This has to follow
  // ReversePoints to see the new order.
  m_crossSection->SetCrossSection(nullptr);
  SetModified(1);
  MarkGeometryDerivedDataStale(this, 1);
}

// The group and the bool are ignored, since one section serves the whole body; CSculpture uses the
// same parameters to pick vertebrae.
int CExtrusion::SetCrossSection(const C2DPointsRecord* record, CGroup*, bool) {
  if (!m_crossSection) return 0;
  // The section has a crease angle of its own, so the current one is handed over before the points
  // are processed.
  m_crossSection->m_creaseAngle = m_creaseAngle;
  const int changed = m_crossSection->SetCrossSection(record);
  if (changed) {
    MarkGeometryDerivedDataStale(this, changed);
    UpdatePathLengths(false);
  }
  SetModified(changed);
  return changed;
}

int CExtrusion::CopyCrossSectionPoints(const C2DData* section, CGroup*, bool) {
  if (!m_crossSection) return 0;
  m_crossSection->m_creaseAngle = m_creaseAngle;
  const int changed = m_crossSection->CopyPointsFrom(section);
  if (changed) {
    MarkGeometryDerivedDataStale(this, changed);
    UpdatePathLengths(false);
  }
  SetModified(changed);
  return changed;
}

// Follows the same steps as SetCrossSection but without a record, which suits a changed setting
// such as the crease angle where the points stay the same.
int CExtrusion::ReprocessCrossSection() {
  if (!m_crossSection) return 0;
  m_crossSection->m_creaseAngle = m_creaseAngle;
  const int changed = m_crossSection->SetCrossSection(nullptr);
  if (changed) {
    MarkGeometryDerivedDataStale(this, changed);
    UpdatePathLengths(false);
  }
  SetModified(changed);
  return changed;
}

// The result counts the sections whose flag differed. With old flags 1, 0, 1 and a new flag of 0
// it is 2, and those two sections are processed again.
int CSculpture::SetKeepOrientation(int flag) {
  int changed = 0;
  for (POSITION pos = m_spine.GetHeadPosition(); pos;) {
    C2DData* section = SectionOf(m_spine.GetNext(pos));
    if (!section) continue;
    const int old = section->m_keepOrientation;
    if (old != flag) ++changed;
    section->m_keepOrientation = flag;
    // Switching the flag off needs the points processed again at once; switching it on just stores
    // the flag.
    if (old && !flag) {
      section->SetCrossSection(nullptr);
      MarkGeometryDerivedDataStale(this, 1);
    }
  }
  MarkGeometryDerivedDataStale(this, changed);
  SetModified(changed);
  return changed;
}

void CSculpture::ReverseCrossSection() {
  C2DData* section = SectionOf(GetCurrentVertebra());
  if (!section) return;
  section->ReversePoints();
  section->SetCrossSection(nullptr);
  SetModified(1);
  MarkGeometryDerivedDataStale(this, 1);
}

namespace {

// Applies a point edit to every vertebra's section (all) or to one
// vertebra's (the given one, else the current one); each section takes the
// sculpture's crease angle first. The sculpture is marked for rebuilding and
// its path lengths updated when any point changed; returns the change count.
template <class Edit>
int EditSculptureSections(CSculpture* sculpture, CGroup* vertebra, bool all, Edit edit) {
  int sum = 0;
  if (all) {
    for (POSITION pos = sculpture->m_spine.GetHeadPosition(); pos;)
      if (C2DData* section = SectionOf(sculpture->m_spine.GetNext(pos))) {
        section->m_creaseAngle = sculpture->m_creaseAngle;
        sum += edit(section);
      }
  } else {
    C2DData* section = SectionOf(vertebra ? vertebra : sculpture->GetCurrentVertebra());
    // Having no section to edit is reported like an edit without effect: SetModified gets 0 and 0
    // is returned.
    if (!section) {
      sculpture->SetModified(0);
      return 0;
    }
    section->m_creaseAngle = sculpture->m_creaseAngle;
    sum = edit(section);
  }
  if (sum) {
    MarkGeometryDerivedDataStale(sculpture, sum);
    sculpture->UpdatePathLengths(false);
  }
  sculpture->SetModified(sum);
  return sum;
}

}  // namespace

// The edit runs before this returns, so the lambda may hold the bare record pointer. With all set,
// the vertebra argument has no influence.
int CSculpture::SetCrossSection(const C2DPointsRecord* record, CGroup* vertebra, bool all) {
  return EditSculptureSections(this, vertebra, all, [record](C2DData* section) { return section->SetCrossSection(record); });
}

int CSculpture::CopyCrossSectionPoints(const C2DData* source, CGroup* vertebra, bool all) {
  return EditSculptureSections(this, vertebra, all, [source](C2DData* section) { return section->CopyPointsFrom(source); });
}

int CSculpture::ReprocessCrossSection() {
  int sum = 0;
  for (POSITION pos = m_spine.GetHeadPosition(); pos;)
    if (C2DData* section = SectionOf(m_spine.GetNext(pos))) {
      section->m_creaseAngle = m_creaseAngle;
      sum += section->SetCrossSection(nullptr);
    }
  SetModified(sum);
  if (sum) UpdatePathLengths(false);
  return sum;
}

void CRevolution::ReverseProfile() {
  if (!m_profile) return;
  m_profile->ReversePoints();
  m_profile->SetCrossSection(nullptr);
  SetModified(1);
  MarkGeometryDerivedDataStale(this, 1);
}

// The profile takes the place of the shared section here; a revolution without one reports 0, as
// if nothing changed.
int CRevolution::SetKeepOrientation(int flag) {
  if (!m_profile) return 0;
  const int changed = m_profile->m_keepOrientation != flag ? 1 : 0;
  m_profile->m_keepOrientation = flag;
  MarkGeometryDerivedDataStale(this, changed);
  SetModified(changed);
  return changed;
}
