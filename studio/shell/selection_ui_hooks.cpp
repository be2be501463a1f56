// The window layer's part of the document's selection services: the marker
// text on the system clipboard, the screen resolution of 3-D text fonts and
// the Animation Time Factor, Node DEF Names and Metadata Editor dialogs.
#include "platform/mfc/msgbox.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/screen_metrics.h"
#include <cstring>

#include "studio/document/selection_services.h"
#include "studio/shell/def_names_dlg.h"
#include "studio/shell/header_metadata_dlg.h"
#include "studio/view/vrml_view.h"
#include "studio/shell/export_nodes_dlg.h"
#include "studio/shell/metadata_edit_dlg.h"
#include "studio/shell/node_type_dlg.h"
#include "studio/shell/time_factor_dlg.h"

void InstallSelectionUiHooks() {
  SelectionServices& services = GetSelectionServices();
  services.screenPixelsPerInchY = [] { return GetScreenLogPixelsY(); };
  services.askTimeFactor = [](double& factor) {
    CTimeFactorDlg dialog;
    dialog.m_dFactor = factor;
    if (dialog.DoModal() != IDOK) return false;
    factor = dialog.m_dFactor;
    return true;
  };
  services.editNodeNames = [](CVrmlDoc* document, CNode__* node) {
    CDefNamesDlg dialog(document, node);
    dialog.DoModal();
  };
  services.editNodeMetadata = [](CVrmlDoc* document, CNode__* node) {
    CMetadataEditDlg dialog(document, node);
    dialog.DoModal();
  };
  services.editExportedNodes = [](CVrmlDoc* document, CNode__* node) {
    CExportNodesDlg dialog(document, node);
    dialog.DoModal();
  };
  services.editHeaderPairs = [](CStringList* list, int mode) {
    CHeaderMetadataDlg dialog(0, list, mode);
    dialog.DoModal();
  };
  services.setStandardView = [](void* view, int index) {
    auto* target = static_cast<CVrmlView*>(view);
    switch (index) {
      case 0: target->SetLeftView(); break;
      case 1: target->SetFrontView(); break;
      case 2: target->SetRightView(); break;
      case 3: target->SetTopView(); break;
      case 4: target->SetBottomView(); break;
      case 5: target->SetBackView(); break;
      default: break;
    }
  };
  services.setClipboardText = [](const CString& text) {
    // A movable zero-initialised block of the text's length plus one, set
    // as display text with the main window's clipboard ownership.
    HGLOBAL block = GlobalAlloc(GHND, static_cast<SIZE_T>(text.GetLength()) + 1);
    if (!block) return false;
    if (char* bytes = static_cast<char*>(GlobalLock(block))) {
      std::memcpy(bytes, text.GetString(), static_cast<size_t>(text.GetLength()));
      GlobalUnlock(block);
    }
    if (!OpenClipboard(nullptr)) {
      GlobalFree(block);
      return false;
    }
    EmptyClipboard();
    const bool set = SetClipboardData(CF_TEXT, block) != nullptr;
    if (!set) GlobalFree(block);
    CloseClipboard();
    return set;
  };
}
