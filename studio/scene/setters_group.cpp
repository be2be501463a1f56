// The setters of the grouping nodes and of the H-Anim groups.
#include "studio/scene/group.h"
#include "studio/scene/hanim.h"
#include "studio/scene/setter_rules.h"

using namespace setter_rules;

int CGroup::SetSubtypeAndAnchor(int subtype, const char* description, const char* url, const char* parameter) {
  int changed = StoreExact<std::int32_t>(m_nSubtype, subtype);
  // A null text leaves its member alone, while an empty one clears it. Extra() is called only when
  // there is a parameter to store.
  if (description) changed |= StoreText(m_strDescription, description);
  if (url) changed |= StoreText(m_strUrl, url);
  if (parameter) changed |= StoreText(Extra().m_strParameter, parameter);
  SetModified(changed);
  return changed;
}

// The choices of a Switch or LOD are Transform wrappers; the content of every
// choice but the selected one is hidden.
int CGroup::SetWhichChoice(int index) {
  if (!AsLODOrSwitch() || m_Children.IsEmpty()) return 0;
  int count = static_cast<int>(m_Children.GetCount());
  // With three children, 7 becomes 2. A negative index becomes -1, which matches no child, so the
  // content of every choice is hidden.
  if (index > count - 1) index = count - 1;
  if (index < 0) index = -1;
  int i = 0;
  for (POSITION pos = m_Children.GetHeadPosition(); pos; ++i) {
    auto* item = static_cast<CNode__*>(m_Children.GetNext(pos));
    // Visibility is applied on every call, even when the index equals the stored one, so the
    // content follows the selection after children were added. The returned result covers the
    // index alone.
    if (CNode__* content = item->GetLinkedNode()) content->SetHidden(i == index ? 0 : 1);
  }
  int changed = StoreExact<std::int32_t>(m_nWhichChoice, index);
  SetModified(changed);
  return changed;
}

CGroup* CGroup::AddChoice() {
  // The nine values of an identity 3x3 matrix followed by three zeros, so the wrapper starts
  // without a transformation.
  static const double kIdentity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  auto* choice = new CGroup();
  choice->m_nSubtype = kGroupLODLevel;
  new CGroup(kIdentity, this, choice);  // the wrapper, now a child of this group
  // The caller gets the inner group, to fill with content, and not the wrapper that stands in the
  // child list.
  return choice;
}

int CGroup::SetLodRange(double range) {
  // Applied before the comparison, so the test sees the value that will be stored: -2 becomes 2,
  // and 0 becomes 1e-4.
  range = Positive(range);
  int changed = SumDiffers(1, &m_dRange, &range, GetEditTolerance());
  m_dRange = range;
  SetModified(changed);
  return changed;
}

int CGroup::SetLocked(int locked) {
  int changed = StoreExact<std::int32_t>(m_nLocked, locked);
  SetModified(changed);
  return changed;
}

int CGroup::SetCollide(int collide) {
  int changed = StoreExact<std::int32_t>(m_nCollide, collide);
  SetModified(changed);
  return changed;
}

int CGroup::SetAxisOfRotation(const double* axis) {
  if (!axis) return 0;
  // The axis is stored as given, without being brought to unit length. The three component changes
  // are summed for the test.
  int changed = StoreSum(3, Extra().m_AxisOfRotation, axis);
  SetModified(changed);
  return changed;
}

int CGroup::SetHideOnExport(int hide) {
  int changed = StoreExact<std::int32_t>(m_nHideOnExport, hide);
  SetModified(changed);
  return changed;
}

int CGroup::SetWizardData(CObject* record) {
  // The group owns the record and deletes the one it replaces. Without this early return, passing
  // the current record again would delete it and keep a dangling pointer. Passing null drops the
  // record.
  if (m_pTextWizard == record) return 0;
  delete m_pTextWizard;
  m_pTextWizard = record;
  SetModified(1);
  return 1;
}

int CGroup::SetConstraintMask(int mask, bool combine) {
  // Combining adds bits to the stored mask: 5 with 2 gives 7. Otherwise the mask is replaced,
  // giving 2.
  int changed = StoreExact<std::int32_t>(m_nConstraintMask, combine ? (m_nConstraintMask | mask) : mask);
  SetModified(changed);
  return changed;
}

int CGroup::SetConstraintBits(int mask, bool on) {
  // Changes only the bits in the mask: switching 2 off in 7 leaves 5, and switching it on again
  // restores 7. Bits already in the requested state give no change.
  int changed = StoreExact<std::int32_t>(m_nConstraintMask, on ? (m_nConstraintMask | mask) : (m_nConstraintMask & ~mask));
  SetModified(changed);
  return changed;
}

// The rotation alone: no constraints, no normal form, no matrix rebuild.
int CGroup::SetRotation(const double* rotation) {
  if (!rotation) return 0;
  // Compared before the copy overwrites the old rotation. The distance over all four numbers is
  // Euclidean: two changes of 0.6 times the tolerance give about 0.85 and do not count, whereas
  // their sum of 1.2 would.
  int changed = DistanceDiffers(4, m_Rotation, rotation, GetEditTolerance());
  CopyVector(4, rotation, m_Rotation);
  SetModified(changed);
  return changed;
}

// ---- H-Anim groups ----

namespace {

int SetNameText(CNode__* node, CString& member, const char* name) {
  // A null text is stored as an empty one, so null clears the member and is no request to leave it
  // alone.
  int changed = StoreText(member, name);
  node->SetModified(changed);
  return changed;
}

int SetEach(CNode__* node, int n, double* member, const double* value) {
  if (!value) return 0;
  // Each component is tested by itself: three changes of 0.9 times the tolerance are stored but
  // reported as 0. A null array, in contrast, returns above without storing or notifying.
  int changed = StoreEach(n, member, value);
  node->SetModified(changed);
  return changed;
}

}  // namespace

int CHAnimSite::SetName(const char* name) { return SetNameText(this, m_strHAnimName, name); }
int CHAnimJoint::SetName(const char* name) { return SetNameText(this, m_strHAnimName, name); }
int CHAnimSegment::SetName(const char* name) { return SetNameText(this, m_strHAnimName, name); }
int CHAnimHumanoid::SetName(const char* name) { return SetNameText(this, m_strHAnimName, name); }
int CHAnimHumanoid::SetInfo(const char* info) { return SetNameText(this, m_strInfo, info); }
int CHAnimHumanoid::SetVersion(const char* version) { return SetNameText(this, m_strVersion, version); }
int CHAnimHumanoid::SetNamePrefix(const char* prefix) { return SetNameText(this, m_strNamePrefix, prefix); }

int CHAnimJoint::SetLlimit(const double* limit) { return SetEach(this, 3, m_LLimit, limit); }
int CHAnimJoint::SetUlimit(const double* limit) { return SetEach(this, 3, m_ULimit, limit); }
int CHAnimJoint::SetLimitOrientation(const double* rotation) { return SetEach(this, 4, m_LimitOrientation, rotation); }
int CHAnimJoint::SetStiffness(const double* stiffness) { return SetEach(this, 3, m_Stiffness, stiffness); }
int CHAnimSegment::SetCenterOfMass(const double* center) { return SetEach(this, 3, m_CenterOfMass, center); }

int CHAnimSegment::SetMass(double mass) {
  int changed = SumDiffers(1, &m_dMass, &mass, GetEditTolerance());
  // The mass is stored without any limit, so a negative or zero value is kept as given.
  m_dMass = mass;
  SetModified(changed);
  return changed;
}

int CHAnimSegment::SetMomentsOfInertia(const double* moments) {
  if (!moments) return 0;
  // Summed over all nine numbers, unlike the limits of a joint: nine changes of 0.2 times the
  // tolerance add up to 1.8 and count as a change.
  int changed = StoreSum(9, m_MomentsOfInertia, moments);
  SetModified(changed);
  return changed;
}
