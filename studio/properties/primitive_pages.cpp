/*
 * Supplies the property pages of the four geometry primitives by tying the controls of each dialog
 * template to page members. Static registrations give the sheet one maker per slot, so it can
 * create a page without including its class. DoDataExchange moves values between controls and
 * members in either direction, and the tip tables pair control ids with string ids. Nothing here
 * touches a scene node.
 */
#include "studio/properties/primitive_pages.h"

#include "platform/ui/ddx.h"
#include "studio/properties/node_prop_sheet.h"
#include "studio/shell/dialog_data_exchange.h"

namespace {

// These objects are built during static initialization, so RegisterNodePageMaker has to work at
// that time, whatever order the source files are initialized in.
const NodePageRegistration kBoxRegistration(kPageBox, []() -> CNodePage* { return new CBoxDlg; });
const NodePageRegistration kConeRegistration(kPageCone, []() -> CNodePage* { return new CConeDlg; });
const NodePageRegistration kCylinderRegistration(kPageCylinder, []() -> CNodePage* { return new CCylinderDlg; });
const NodePageRegistration kSphereRegistration(kPageSphere, []() -> CNodePage* { return new CSphereDlg; });

template <size_t N>
const NodePageTip* TipTable(const NodePageTip (&tips)[N], int& count) {
  // N comes from the array's type, so the count follows the table when a row is added. The tables
  // are static because the returned pointer outlives the call to Tips.
  count = static_cast<int>(N);
  return tips;
}

}  // namespace

IMPLEMENT_DYNAMIC(CBoxDlg, CNodePage)
IMPLEMENT_DYNAMIC(CConeDlg, CNodePage)
IMPLEMENT_DYNAMIC(CCylinderDlg, CNodePage)
IMPLEMENT_DYNAMIC(CSphereDlg, CNodePage)

CBoxDlg::CBoxDlg() : CNodePage(131) {}
CConeDlg::CConeDlg() : CNodePage(133) {}
CCylinderDlg::CCylinderDlg() : CNodePage(135) {}
CSphereDlg::CSphereDlg() : CNodePage(134) {}

void CBoxDlg::DoDataExchange(CDataExchange* pDX) {
  CNodePage::DoDataExchange(pDX);
  DdxDouble(pDX, 1010, m_width);
  DdxDouble(pDX, 1007, m_height);
  DdxDouble(pDX, 1008, m_depth);
  DDX_Check(pDX, 1691, m_solid);
}

void CConeDlg::DoDataExchange(CDataExchange* pDX) {
  CNodePage::DoDataExchange(pDX);
  DdxDouble(pDX, 1008, m_height);
  DdxDouble(pDX, 1009, m_radius);
  DDX_Check(pDX, 1465, m_showBottom);
  DDX_Check(pDX, 1464, m_showSides);
  // Control ids have a meaning per template only: 1010 is the width on the box page but the side
  // count here, and 1465 is a check box here but a number on the sphere page.
  DdxInt(pDX, 1010, m_sides);
  DDX_Check(pDX, 1691, m_solid);
}

void CCylinderDlg::DoDataExchange(CDataExchange* pDX) {
  CNodePage::DoDataExchange(pDX);
  DdxDouble(pDX, 1008, m_height);
  DdxDouble(pDX, 1009, m_radius);
  DdxInt(pDX, 1010, m_sides);
  DDX_Check(pDX, 1464, m_showSides);
  DDX_Check(pDX, 1465, m_showBottom);
  DDX_Check(pDX, 1466, m_showTop);
  DDX_Check(pDX, 1691, m_solid);
}

void CSphereDlg::DoDataExchange(CDataExchange* pDX) {
  CNodePage::DoDataExchange(pDX);
  DdxDouble(pDX, 1009, m_radius);
  DdxInt(pDX, 1011, m_latitudeSides);
  DdxInt(pDX, 1465, m_longitudeSides);
  DDX_Check(pDX, 1691, m_solid);
}

const NodePageTip* CBoxDlg::Tips(int& count) const {
  static const NodePageTip tips[] = {{1010, 35171}, {1007, 35172}, {1008, 35173}};
  return TipTable(tips, count);
}

const NodePageTip* CConeDlg::Tips(int& count) const {
  static const NodePageTip tips[] = {{1009, 35169}, {1008, 35170}, {1464, 35401}, {1465, 35402}, {1010, 61498}};
  return TipTable(tips, count);
}

const NodePageTip* CCylinderDlg::Tips(int& count) const {
  static const NodePageTip tips[] = {{1008, 35168}, {1009, 35167}, {1464, 35401},
                                     {1465, 35402}, {1466, 35403}, {1010, 61499}};
  return TipTable(tips, count);
}

const NodePageTip* CSphereDlg::Tips(int& count) const {
  static const NodePageTip tips[] = {{1009, 35166}, {1011, 61500}, {1465, 61501}};
  return TipTable(tips, count);
}
