/*
 * Puts the values of H-Anim humanoid, joint, segment and site nodes on property pages and writes
 * edits back. LoadHAnimPages hands each page the node and copies the node's values into the page's
 * members, and DoDataExchange moves them between members and controls. When an edit or the name
 * box loses the focus, CHAnimPage::OnCommand reads the controls into the members and asks the
 * sheet to apply. ApplyHAnimPages then compares the members with the node and adds up the changes.
 * Joint angles are radians in the node and degrees on the page.
 */
#include "studio/properties/hanim_pages.h"

#include <cmath>

#include "platform/ui/controls.h"
#include "platform/ui/ddx.h"
#include "platform/ui/winmsg.h"
#include "studio/animation/hanim_names.h"
#include "studio/properties/node_prop_sheet.h"
#include "studio/properties/page_values.h"
#include "studio/scene/hanim.h"
#include "studio/shell/dialog_data_exchange.h"

namespace {

// Each registration ties a page id to a function that creates the page; LoadHAnimPages and
// ApplyHAnimPages look the pages up under the same ids.
const NodePageRegistration kHumanoidRegistration(kPageHumanoid, []() -> CNodePage* { return new CHumanoidDlg; });
const NodePageRegistration kJointRegistration(kPageJoint, []() -> CNodePage* { return new CJointDlg; });
const NodePageRegistration kSegmentRegistration(kPageSegment, []() -> CNodePage* { return new CSegmentDlg; });
const NodePageRegistration kSiteRegistration(kPageSite, []() -> CNodePage* { return new CSiteDlg; });

// Fills the name box only while it is empty, so a second call adds no duplicates. A missing
// control, a control that is not a combo box or a null list leaves the page as it is.
void FillNameBox(CWnd* page, const CStringList* names) {
  auto* box = dynamic_cast<CComboBox*>(page->GetDlgItem(1014));
  if (!box || !names || box->GetCount() != 0) return;
  for (POSITION pos = names->GetHeadPosition(); pos;) box->AddString(names->GetNext(pos));
}

// Compares exactly, with no tolerance. ApplyTo can afford this because it first replaces unedited
// entries with the stored values.
bool DiffersHAnim(const double* a, const double* b, int n) {
  for (int i = 0; i < n; ++i)
    if (a[i] != b[i]) return true;
  return false;
}

}  // namespace

IMPLEMENT_DYNAMIC(CHAnimPage, CNodePage)

BOOL CHAnimPage::OnCommand(UINT nID, UINT nCode) {
  CWnd* control = GetDlgItem(static_cast<int>(nID));
  // Notification codes have a meaning only per control class, so the kind is checked before the
  // code is taken for an edit's.
  const bool edit = control && nCode == EN_KILLFOCUS && control->GetControlKind() == ZorvCtlKind::Edit;
  if (edit || (nID == 1014 && nCode == CBN_KILLFOCUS)) {
    // The members must be read from the controls first, since ApplyTo works from the members and
    // would otherwise apply the old values.
    UpdateData(TRUE);
    ApplySheet();
    return TRUE;
  }
  return CNodePage::OnCommand(nID, nCode);
}

// ------------------------------------------------------------- humanoid

IMPLEMENT_DYNAMIC(CHumanoidDlg, CHAnimPage)

CHumanoidDlg::CHumanoidDlg() : CHAnimPage(356) {}

// Key handling is the framework's own on this page.
BOOL CHumanoidDlg::PreTranslateMessage(MSG* pMsg) { return CPropertyPage::PreTranslateMessage(pMsg); }

void CHumanoidDlg::DoDataExchange(CDataExchange* pDX) {
  CNodePage::DoDataExchange(pDX);
  DdxString(pDX, 1016, m_strInfo);
  DdxString(pDX, 1014, m_strName);
  DdxString(pDX, 1015, m_strVersion);
  DdxString(pDX, 1017, m_strNamingPrefix);
}

// A null humanoid leaves the members unchanged; LoadHAnimPages passes null when the node is of
// another kind.
void CHumanoidDlg::LoadFrom(CHAnimHumanoid* humanoid) {
  if (!humanoid) return;
  m_strName = humanoid->m_strHAnimName;
  m_strInfo = humanoid->m_strInfo;
  m_strVersion = humanoid->m_strVersion;
  m_strNamingPrefix = humanoid->m_strNamePrefix;
}

// The setters' results are added up as the count of changes; there is no comparison here, so each
// setter is called on every apply.
int CHumanoidDlg::ApplyTo(CHAnimHumanoid* humanoid) {
  if (!humanoid) return 0;
  return humanoid->SetName(m_strName) + humanoid->SetVersion(m_strVersion) + humanoid->SetInfo(m_strInfo) +
         humanoid->SetNamePrefix(m_strNamingPrefix);
}

// ------------------------------------------------------------- joint

IMPLEMENT_DYNAMIC(CJointDlg, CHAnimPage)

CJointDlg::CJointDlg() : CHAnimPage(353) {}

// Asks for the joint names only, passing null for the segment list. If no list comes back, the
// pointer stays null and FillNameBox does nothing.
void CJointDlg::InitPage() {
  const CStringList* joints = nullptr;
  GetHAnimNameLists(m_pDoc, &joints, nullptr);
  FillNameBox(this, joints);
}

// The angle and both sets of limits pass through here in degrees; only LoadFrom and ApplyTo deal
// with radians.
void CJointDlg::DoDataExchange(CDataExchange* pDX) {
  CNodePage::DoDataExchange(pDX);
  DdxString(pDX, 1014, m_strName);
  DdxDouble(pDX, 1012, m_limitAngle);
  DdxDouble(pDX, 1015, m_lowerLimits[0]);
  DdxDouble(pDX, 1016, m_lowerLimits[1]);
  DdxDouble(pDX, 1017, m_lowerLimits[2]);
  DdxDouble(pDX, 1021, m_stiffness[0]);
  DdxDouble(pDX, 1022, m_stiffness[1]);
  DdxDouble(pDX, 1023, m_stiffness[2]);
  DdxDouble(pDX, 1018, m_upperLimits[0]);
  DdxDouble(pDX, 1019, m_upperLimits[1]);
  DdxDouble(pDX, 1020, m_upperLimits[2]);
  DdxDouble(pDX, 1010, m_limitAxis[0]);
  DdxDouble(pDX, 1011, m_limitAxis[1]);
  DdxDouble(pDX, 1013, m_limitAxis[2]);
  DdxDouble(pDX, 1024, m_markerSize);
}

void CJointDlg::LoadFrom(CHAnimJoint* joint) {
  if (!joint) return;
  m_strName = joint->m_strHAnimName;
  for (int i = 0; i < 3; ++i) {
    m_limitAxis[i] = joint->m_LimitOrientation[i];
    // The degrees go into the edited member and into its m_loaded twin, which ApplyTo later uses
    // to tell an edited angle from an untouched one. A stored limit of 0.5 radians gives about
    // 28.648 in both.
    m_lowerLimits[i] = m_loadedLower[i] = joint->m_LLimit[i] * page_values::kDegreesPerRadian;
    m_upperLimits[i] = m_loadedUpper[i] = joint->m_ULimit[i] * page_values::kDegreesPerRadian;
    m_stiffness[i] = joint->m_Stiffness[i];
  }
  // The fourth orientation entry is the angle, the first three are the axis, which needs no
  // conversion.
  m_limitAngle = m_loadedAngle = joint->m_LimitOrientation[3] * page_values::kDegreesPerRadian;
  m_markerSize = joint->m_dPoseNumber;
}

// Builds complete arrays first, because the setters take a whole vector: editing one component
// sends the other components along with their stored values.
int CJointDlg::ApplyTo(CHAnimJoint* joint) {
  if (!joint) return 0;
  int changes = joint->SetName(m_strName);
  double orientation[4], lower[3], upper[3], stiffness[3];
  for (int i = 0; i < 3; ++i) {
    orientation[i] = page_values::Kept(m_limitAxis[i], joint->m_LimitOrientation[i]);
    // An angle turned into degrees and back need not give the same double. KeptAngle therefore
    // gets the page's degrees, the loaded degrees and the stored radians, so that an unedited
    // angle keeps its exact radians and does not count as a change.
    lower[i] = page_values::KeptAngle(m_lowerLimits[i], m_loadedLower[i], joint->m_LLimit[i]);
    upper[i] = page_values::KeptAngle(m_upperLimits[i], m_loadedUpper[i], joint->m_ULimit[i]);
    stiffness[i] = page_values::Kept(m_stiffness[i], joint->m_Stiffness[i]);
  }
  orientation[3] = page_values::KeptAngle(m_limitAngle, m_loadedAngle, joint->m_LimitOrientation[3]);
  if (DiffersHAnim(orientation, joint->m_LimitOrientation, 4)) changes += joint->SetLimitOrientation(orientation);
  if (DiffersHAnim(lower, joint->m_LLimit, 3)) changes += joint->SetLlimit(lower);
  if (DiffersHAnim(upper, joint->m_ULimit, 3)) changes += joint->SetUlimit(upper);
  if (DiffersHAnim(stiffness, joint->m_Stiffness, 3)) changes += joint->SetStiffness(stiffness);
  const double marker = page_values::Kept(m_markerSize, joint->m_dPoseNumber);
  // This value is written straight to the field, so marking the joint modified and counting the
  // change, which are left to the setters above, are done by hand.
  if (std::fabs(marker - joint->m_dPoseNumber) > 1e-7) {
    joint->m_dPoseNumber = marker;
    joint->SetModified(1);
    ++changes;
  }
  // What the joint holds now is what the page shows unedited.
  for (int i = 0; i < 3; ++i) {
    // This has to follow the setters. Suppose a limit was loaded as 30, applied as 45 and then
    // typed back to 30: against the old base of 30 it would look unedited and 45 would stay in the
    // joint.
    m_loadedLower[i] = joint->m_LLimit[i] * page_values::kDegreesPerRadian;
    m_loadedUpper[i] = joint->m_ULimit[i] * page_values::kDegreesPerRadian;
  }
  m_loadedAngle = joint->m_LimitOrientation[3] * page_values::kDegreesPerRadian;
  return changes;
}

// ------------------------------------------------------------- segment

IMPLEMENT_DYNAMIC(CSegmentDlg, CHAnimPage)

CSegmentDlg::CSegmentDlg() : CHAnimPage(354) {}

// Calls CPropertyPage directly, so any key handling of CNodePage is bypassed on this page.
BOOL CSegmentDlg::PreTranslateMessage(MSG* pMsg) { return CPropertyPage::PreTranslateMessage(pMsg); }

// The counterpart of the joint page's set-up: only the segment list is requested.
void CSegmentDlg::InitPage() {
  const CStringList* segments = nullptr;
  GetHAnimNameLists(m_pDoc, nullptr, &segments);
  FillNameBox(this, segments);
}

void CSegmentDlg::DoDataExchange(CDataExchange* pDX) {
  CNodePage::DoDataExchange(pDX);
  DdxDouble(pDX, 1389, m_centerOfMass[0]);
  DdxDouble(pDX, 1390, m_centerOfMass[1]);
  DdxDouble(pDX, 1391, m_centerOfMass[2]);
  DdxDouble(pDX, 1027, m_mass);
  // The nine ids are not consecutive: 1027 lies between them and belongs to the mass, so the loop
  // needs this table. The index in the table is the index in m_moments.
  static const int kMomentIds[9] = {1024, 1025, 1026, 1028, 1029, 1030, 1031, 1032, 1033};
  for (int i = 0; i < 9; ++i) DdxDouble(pDX, kMomentIds[i], m_moments[i]);
  DdxString(pDX, 1014, m_strName);
}

void CSegmentDlg::LoadFrom(CHAnimSegment* segment) {
  if (!segment) return;
  m_strName = segment->m_strHAnimName;
  for (int i = 0; i < 3; ++i) m_centerOfMass[i] = segment->m_CenterOfMass[i];
  m_mass = segment->m_dMass;
  for (int i = 0; i < 9; ++i) m_moments[i] = segment->m_MomentsOfInertia[i];
}

// Like the joint's ApplyTo, but without angles, so no loaded copies are needed: the segment's own
// values are the base for the comparison.
int CSegmentDlg::ApplyTo(CHAnimSegment* segment) {
  if (!segment) return 0;
  int changes = segment->SetName(m_strName);
  double center[3], moments[9];
  for (int i = 0; i < 3; ++i) center[i] = page_values::Kept(m_centerOfMass[i], segment->m_CenterOfMass[i]);
  for (int i = 0; i < 9; ++i) moments[i] = page_values::Kept(m_moments[i], segment->m_MomentsOfInertia[i]);
  if (DiffersHAnim(center, segment->m_CenterOfMass, 3)) changes += segment->SetCenterOfMass(center);
  if (DiffersHAnim(moments, segment->m_MomentsOfInertia, 9)) changes += segment->SetMomentsOfInertia(moments);
  // The setter runs only if the mass really differs, which keeps an unedited mass out of the
  // count.
  const double mass = page_values::Kept(m_mass, segment->m_dMass);
  if (mass != segment->m_dMass) changes += segment->SetMass(mass);
  return changes;
}

// ------------------------------------------------------------- site

IMPLEMENT_DYNAMIC(CSiteDlg, CHAnimPage)

CSiteDlg::CSiteDlg() : CHAnimPage(355) {}

BOOL CSiteDlg::PreTranslateMessage(MSG* pMsg) { return CPropertyPage::PreTranslateMessage(pMsg); }

// The name is the page's only value, so there is no LoadFrom or ApplyTo; the sheet functions below
// access m_strName directly.
void CSiteDlg::DoDataExchange(CDataExchange* pDX) {
  CNodePage::DoDataExchange(pDX);
  DdxString(pDX, 1014, m_strName);
}

// ------------------------------------------------------------- the sheet's side

void LoadHAnimPages(CNodePropSheet* sheet, CNode__* node) {
  // Every H-Anim page that the sheet has gets the node, whatever its kind. The casts then give
  // null for pages of another kind, whose values stay untouched.
  if (!sheet || !node) return;
  CVrmlDoc* document = sheet->GetDocument();
  if (auto* page = dynamic_cast<CHumanoidDlg*>(sheet->Page(kPageHumanoid))) {
    page->SetNode(node, document);
    page->LoadFrom(dynamic_cast<CHAnimHumanoid*>(node));
  }
  if (auto* page = dynamic_cast<CJointDlg*>(sheet->Page(kPageJoint))) {
    page->SetNode(node, document);
    page->LoadFrom(dynamic_cast<CHAnimJoint*>(node));
  }
  if (auto* page = dynamic_cast<CSegmentDlg*>(sheet->Page(kPageSegment))) {
    page->SetNode(node, document);
    page->LoadFrom(dynamic_cast<CHAnimSegment*>(node));
  }
  if (auto* page = dynamic_cast<CSiteDlg*>(sheet->Page(kPageSite))) {
    page->SetNode(node, document);
    if (auto* site = dynamic_cast<CHAnimSite*>(node)) page->m_strName = site->m_strHAnimName;
  }
}

// Applies whichever pages exist; a page whose kind does not match the node adds 0. For a joint
// node, only the joint page can contribute to the sum.
int ApplyHAnimPages(CNodePropSheet* sheet, CNode__* node) {
  if (!sheet || !node) return 0;
  int changes = 0;
  if (auto* page = dynamic_cast<CHumanoidDlg*>(sheet->Page(kPageHumanoid)))
    changes += page->ApplyTo(dynamic_cast<CHAnimHumanoid*>(node));
  if (auto* page = dynamic_cast<CJointDlg*>(sheet->Page(kPageJoint)))
    changes += page->ApplyTo(dynamic_cast<CHAnimJoint*>(node));
  if (auto* page = dynamic_cast<CSegmentDlg*>(sheet->Page(kPageSegment)))
    changes += page->ApplyTo(dynamic_cast<CHAnimSegment*>(node));
  if (auto* page = dynamic_cast<CSiteDlg*>(sheet->Page(kPageSite)))
    if (auto* site = dynamic_cast<CHAnimSite*>(node)) changes += site->SetName(page->m_strName);
  return changes;
}
