/*
 * Lets the user name an X3D node type in a modal dialog and supplies the creation commands with
 * their window-side services. InstallCreationUiHooks stores three callbacks in the shared
 * CreationHooks object: one loads cursors, one runs the dialog and one reads the clipboard. The
 * last two return false when there is no answer, and leave the caller's string untouched then.
 */
#include "studio/shell/node_type_dlg.h"

#include "platform/mfc/msgbox.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/controls.h"
#include "platform/ui/ddx.h"
#include "platform/ui/menu.h"
#include "studio/document/creation_hooks.h"

namespace {

// X3D node types without a studio class of their own that Create Other
// offers; any other name may be typed.
const char* const kOfferedTypes[] = {
    "BooleanFilter", "BooleanSequencer", "BooleanToggle", "BooleanTrigger", "ColorInterpolator",
    "CoordinateInterpolator", "CylinderSensor", "IntegerSequencer", "IntegerTrigger", "KeySensor",
    "LineSet", "NormalInterpolator", "OrientationInterpolator", "PlaneSensor", "PointSet",
    "PositionInterpolator", "ScalarInterpolator", "SphereSensor", "StringSensor", "TimeTrigger",
    "TouchSensor", "WorldInfo"};

}  // namespace

BOOL CNodeTypeDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  if (auto* combo = dynamic_cast<CComboBox*>(GetDlgItem(1388)))
    for (const char* type : kOfferedTypes) combo->AddString(type);
  return TRUE;
}

void CNodeTypeDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  // The combo box's text is exchanged, not a list index, so a typed name outside the offered list
  // comes through unchanged.
  DDX_CBString(pDX, 1388, m_strNodeType);
}

void InstallCreationUiHooks() {
  CreationHooks& hooks = GetCreationHooks();
  hooks.loadCursor = [](int id) { return AfxLoadCursor(static_cast<UINT>(id)); };
  hooks.askNodeType = [](CString& typeName) {
    CNodeTypeDlg dialog;
    if (dialog.DoModal() != IDOK) return false;
    typeName = dialog.m_strNodeType;
    return true;
  };
  hooks.clipboardText = [](CString& text) {
    // The format is tested first, so the clipboard is not opened without text. Once it is open,
    // every path below reaches CloseClipboard.
    if (!IsClipboardFormatAvailable(CF_TEXT) || !OpenClipboard(nullptr)) return false;
    bool got = false;
    if (HANDLE data = GetClipboardData(CF_TEXT)) {
      if (const char* chars = static_cast<const char*>(GlobalLock(reinterpret_cast<HGLOBAL>(data)))) {
        // The text is taken while the block is locked. The clipboard owns the handle, so it is
        // unlocked but not freed.
        text = chars;
        got = true;
        GlobalUnlock(reinterpret_cast<HGLOBAL>(data));
      }
    }
    CloseClipboard();
    return got;
  };
}
