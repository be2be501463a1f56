// The extrusion family's cross-section edits: each routes to the right
// section (the shared one of an extrusion or sweep, the profile of a
// revolution, one per vertebra of a sculpture), re-processes it and marks
// the geometry for rebuilding.
#include "studio/scene/extrusion.h"
#include "studio/scene/group.h"

namespace {

C2DData* SectionOf(CObject* vertebra) {
  return vertebra ? static_cast<C2DData*>(static_cast<CGroup*>(vertebra)->m_pCrossSection) : nullptr;
}

}  // namespace

int CExtrusion::SetKeepOrientation(int flag) {
  if (!m_crossSection) return 0;
  const int changed = m_crossSection->m_keepOrientation != flag ? 1 : 0;
  m_crossSection->m_keepOrientation = flag;
  MarkGeometryDerivedDataStale(this, changed);
  SetModified(changed);
  return changed;
}

void CExtrusion::ReverseCrossSection() {
  if (!m_crossSection) return;
  m_crossSection->ReversePoints();
  m_crossSection->SetCrossSection(nullptr);
  SetModified(1);
  MarkGeometryDerivedDataStale(this, 1);
}

int CExtrusion::SetCrossSection(const C2DPointsRecord* record, CGroup*, bool) {
  if (!m_crossSection) return 0;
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

int CSculpture::SetKeepOrientation(int flag) {
  int changed = 0;
  for (POSITION pos = m_spine.GetHeadPosition(); pos;) {
    C2DData* section = SectionOf(m_spine.GetNext(pos));
    if (!section) continue;
    const int old = section->m_keepOrientation;
    if (old != flag) ++changed;
    section->m_keepOrientation = flag;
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

int CSculpture::SetCrossSection(const C2DPointsRecord* record, CGroup* vertebra, bool all) {
  int sum = 0;
  if (all) {
    for (POSITION pos = m_spine.GetHeadPosition(); pos;)
      if (C2DData* section = SectionOf(m_spine.GetNext(pos))) {
        section->m_creaseAngle = m_creaseAngle;
        sum += section->SetCrossSection(record);
      }
  } else {
    C2DData* section = SectionOf(vertebra ? vertebra : GetCurrentVertebra());
    if (!section) {
      SetModified(0);
      return 0;
    }
    section->m_creaseAngle = m_creaseAngle;
    sum = section->SetCrossSection(record);
  }
  if (sum) {
    MarkGeometryDerivedDataStale(this, sum);
    UpdatePathLengths(false);
  }
  SetModified(sum);
  return sum;
}

int CSculpture::CopyCrossSectionPoints(const C2DData* source, CGroup* vertebra, bool all) {
  int sum = 0;
  if (all) {
    for (POSITION pos = m_spine.GetHeadPosition(); pos;)
      if (C2DData* section = SectionOf(m_spine.GetNext(pos))) {
        section->m_creaseAngle = m_creaseAngle;
        sum += section->CopyPointsFrom(source);
      }
  } else {
    C2DData* section = SectionOf(vertebra ? vertebra : GetCurrentVertebra());
    if (!section) {
      SetModified(0);
      return 0;
    }
    section->m_creaseAngle = m_creaseAngle;
    sum = section->CopyPointsFrom(source);
  }
  if (sum) {
    MarkGeometryDerivedDataStale(this, sum);
    UpdatePathLengths(false);
  }
  SetModified(sum);
  return sum;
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

int CRevolution::SetKeepOrientation(int flag) {
  if (!m_profile) return 0;
  const int changed = m_profile->m_keepOrientation != flag ? 1 : 0;
  m_profile->m_keepOrientation = flag;
  MarkGeometryDerivedDataStale(this, changed);
  SetModified(changed);
  return changed;
}
