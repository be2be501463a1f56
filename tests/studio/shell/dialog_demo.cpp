// Opens the shell's start-up and update dialogs for a person to look at or
// for screenshots:
//
//   dialog_demo tip|update|demo|splash|sheet|sheet2|wizard [--shot <file.png>]
//
// "sheet" (its second page first: "sheet2") and "wizard" show the window layer's property sheet (icon tabs, a
// tree and a report list) and a wizard with made-up pages.
//
// With --shot the window is saved as a PNG after it has been shown and the
// program ends. The resources and the tips file come from the source tree;
// the settings go to ZORV_SETTINGS_FILE when that is set.
#include <QApplication>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/ui/dialog_template.h"
#include "platform/ui/gdi.h"
#include "platform/ui/listctrl.h"
#include "platform/ui/propsheet.h"
#include "platform/ui/tooltip.h"
#include "platform/ui/treectrl.h"
#include "platform/ui/uiapp.h"
#include "platform/win/version.h"
#include "studio/shell/check_updates_dlg.h"
#include "studio/shell/startup_splash.h"
#include "studio/shell/studio_app.h"
#include "studio/shell/tip_of_day_dlg.h"

ZORV_VERSION_RECORD("Zorv Studio", "Dialog demonstration", "dialog_demo", "dialog_demo")

namespace {

void ShootWhenShown(const std::string& file, bool closeModal) {
  // The splash lives 750 ms: it is taken sooner.
  QTimer::singleShot(closeModal ? 800 : 300, [file, closeModal] {
    QWidget* w = QApplication::activeModalWidget();
    if (!w) {
      for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible()) w = top;
    }
    if (w) {
      // The window with its frame when the display has one.
      QPixmap shot = w->screen() ? w->screen()->grabWindow(0, w->frameGeometry().x(), w->frameGeometry().y(),
                                                          w->frameGeometry().width(), w->frameGeometry().height())
                                 : QPixmap();
      if (shot.isNull()) shot = w->grab();
      if (!shot.save(QString::fromStdString(file))) std::fprintf(stderr, "could not write %s\n", file.c_str());
      if (closeModal) w->close();
    }
    if (!closeModal) QApplication::quit();
  });
}

const char kDemoPages[] =
    "dialog 9901 \"Box\"\n"
    "  group \"Size\"\n"
    "    form\n"
    "      edit 1001 label=\"Width:\" width=50\n"
    "      edit 1002 label=\"Height:\" width=50\n"
    "      edit 1003 label=\"Depth:\" width=50\n"
    "    end\n"
    "  end\n"
    "  check 1004 \"Solid\"\n"
    "  stretch\n"
    "end\n"
    "dialog 9902 \"Scene\"\n"
    "  tree 1059 buttons lines linesatroot width=160 height=80\n"
    "  listctrl 1060 width=160 height=50\n"
    "end\n"
    "dialog 9903 \"Options\"\n"
    "  static -1 \"Choose how the text is built.\" wrap width=160\n"
    "  radio 1101 \"Extruded text\" group\n"
    "  radio 1102 \"Cookie cutter\"\n"
    "  stretch\n"
    "end\n";

class CDemoBoxPage : public CPropertyPage {
 public:
  CDemoBoxPage() : CPropertyPage(9901) {}
  BOOL OnInitDialog() override {
    CPropertyPage::OnInitDialog();
    SetDlgItemText(1001, "2");
    SetDlgItemText(1002, "1.5");
    SetDlgItemText(1003, "2");
    CheckDlgButton(1004, 1);
    return TRUE;
  }
};

class CDemoScenePage : public CPropertyPage {
 public:
  CDemoScenePage() : CPropertyPage(9902) {}
  BOOL OnInitDialog() override {
    CPropertyPage::OnInitDialog();
    auto* tree = static_cast<CTreeCtrl*>(GetDlgItem(1059));
    HTREEITEM root = tree->InsertItem("Scene");
    HTREEITEM group = tree->InsertItem("Transform01", root);
    tree->InsertItem("Box01", group);
    tree->InsertItem("Viewpoint01", root);
    tree->Expand(root, TVE_EXPAND);
    tree->SetItemState(group, TVIS_BOLD, TVIS_BOLD);
    auto* list = static_cast<CListCtrl*>(GetDlgItem(1060));
    list->InsertColumn(0, "Field", LVCFMT_LEFT, 90);
    list->InsertColumn(1, "Value", LVCFMT_LEFT, 120);
    list->SetExtendedStyle(LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
    const char* rows[][2] = {{"size", "2 1.5 2"}, {"solid", "TRUE"}};
    for (int i = 0; i < 2; ++i) {
      list->InsertItem(i, rows[i][0]);
      list->SetItemText(i, 1, rows[i][1]);
    }
    list->SetCheck(1, TRUE);
    return TRUE;
  }
};

class CDemoWizardPage : public CPropertyPage {
 public:
  CDemoWizardPage(UINT id, bool first, bool last) : CPropertyPage(id), m_first(first), m_last(last) {}
  BOOL OnSetActive() override {
    auto* sheet = GetSheet();
    sheet->SetWizardButtons((m_first ? 0 : PSWIZB_BACK) | (m_last ? PSWIZB_FINISH : PSWIZB_NEXT));
    return CPropertyPage::OnSetActive();
  }
  bool m_first, m_last;
};

void RunDemoSheet(bool wizard, int startPage) {
  std::string errors;
  AfxParseDialogTemplates(kDemoPages, "demo.dlg", "", &errors);
  if (!errors.empty()) std::fputs(errors.c_str(), stderr);
  if (wizard) {
    CDemoWizardPage options(9903, true, false), size(9901, false, true);
    CPropertySheet sheet("Text Wizard");
    sheet.AddPage(&options);
    sheet.AddPage(&size);
    sheet.SetWizardMode();
    std::printf("wizard ended with %d\n", static_cast<int>(sheet.DoModal()));
    return;
  }
  CDemoBoxPage box;
  CDemoScenePage scene;
  CPropertySheet sheet("Box01");
  sheet.AddPage(&box);
  sheet.AddPage(&scene);
  sheet.SetActivePage(startPage);
  // Icon tabs: coloured cells with tips instead of texts.
  CBitmap strip;
  strip.CreateBitmap(48, 24);
  {
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    dc.SelectObject(&strip);
    dc.FillSolidRect(0, 0, 48, 24, RGB(255, 255, 255));
    dc.FillSolidRect(4, 4, 16, 16, RGB(200, 60, 40));
    dc.FillSolidRect(28, 4, 16, 16, RGB(40, 120, 200));
  }
  CImageList icons;
  icons.Create(24, 24, ILC_COLOR24 | ILC_MASK, 0, 0);
  icons.Add(&strip, RGB(255, 255, 255));
  CToolTipCtrl tips;
  // The tabs are set up once the window exists.
  QTimer::singleShot(0, [&] {
    CTabCtrl* tabs = sheet.GetTabControl();
    if (!tabs) return;
    tabs->SetImageList(&icons);
    tips.Create(&sheet);
    const char* names[] = {"Box", "Scene"};
    for (int i = 0; i < 2; ++i) {
      char empty[] = "";
      TCITEM item{TCIF_TEXT | TCIF_IMAGE, 0, 0, empty, 0, i, 0};
      tabs->SetItem(i, &item);
      RECT rect;
      tabs->GetItemRect(i, &rect);
      tips.AddTool(tabs, names[i], &rect, static_cast<UINT_PTR>(1000 + i));
    }
    tabs->SetToolTips(&tips);
  });
  std::printf("sheet ended with %d\n", static_cast<int>(sheet.DoModal()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: dialog_demo tip|update|demo|splash|sheet|wizard [--shot <file.png>]\n");
    return 2;
  }
  std::string which = argv[1];
  std::string shot;
  for (int i = 2; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--shot") == 0) shot = argv[i + 1];

  AfxEnsureUiApplication();
  CStudioApp app;
  app.SetRegistryKey("OstrelaZorvStudio");
  app.m_installDir = ZORV_SOURCE_DIR "/studio/res/top/";
  app.m_bIntroDemo = 1;
  std::string errors;
  AfxLoadResourceFolder(ZORV_SOURCE_DIR "/studio/res/stf", &errors);
  if (!errors.empty()) std::fputs(errors.c_str(), stderr);
  AfxSetMessageBoxCaption("ZorvStudio");

  if (!shot.empty()) ShootWhenShown(shot, which != "splash");
  if (which == "tip") {
    app.OnTipOfTheDay();
  } else if (which == "update") {
    CCheckUpdatesDlg dlg;
    dlg.DoModal();
  } else if (which == "demo") {
    app.AskIntroDemo();
    std::printf("intro demo setting: %d\n", app.m_bIntroDemo);
  } else if (which == "splash") {
    CStartupSplash::Enable(TRUE);
    CStartupSplash::Show(nullptr);
    if (shot.empty()) QTimer::singleShot(1500, [] { QApplication::quit(); });
    AfxRunEventLoop();
  } else if (which == "sheet" || which == "sheet2" || which == "wizard") {
    RunDemoSheet(which == "wizard", which == "sheet2" ? 1 : 0);
  } else {
    std::fprintf(stderr, "unknown dialog: %s\n", which.c_str());
    return 2;
  }
  return 0;
}
