// Opens the shell's start-up and update dialogs for a person to look at or
// for screenshots:
//
//   dialog_demo tip|update|demo|splash|sheet|sheet2|wizard [--shot <file.png>]
//   dialog_demo opengl|display|grid|widget|helpsystem|background|exportoptions|avatar [--shot <file.png>]
//   dialog_demo history|tree [--shot <file.png>]   (modeless windows)
//   dialog_demo curve-map W H LEFT TOP RIGHT BOTTOM VMIN VMAX T V
//   dialog_demo tree-dump SEED
//
// "curve-map" paints a curve plot of that client size, margins and value
// range and prints "x y" of the point of time T and value V, or "none" when
// the range has no height. "tree-dump" builds a seeded random scene, opens
// its docked node tree off screen and prints "S depth T|N hidden label" for
// every node the tree walk visits (T: a Transform group; hidden 1: kept out
// of the tree), then "I depth expanded label" for every item in order.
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
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>

#include "platform/mfc/msgbox.h"
#include "platform/ui/dialog_template.h"
#include "platform/ui/gdi.h"
#include "platform/ui/listctrl.h"
#include "platform/ui/propsheet.h"
#include "platform/ui/tooltip.h"
#include "platform/ui/treectrl.h"
#include "platform/ui/uiapp.h"
#include "platform/win/version.h"
#include "studio/document/scene_walker.h"
#include "studio/document/undo_records.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/appearance.h"
#include "studio/scene/geometry.h"
#include "studio/scene/grid_data.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/view_dep_background.h"
#include "studio/shell/background_image_dlg.h"
#include "studio/shell/check_updates_dlg.h"
#include "studio/shell/curve_plot.h"
#include "studio/shell/document_windows.h"
#include "studio/shell/node_tree_wnd.h"
#include "studio/shell/options_dlg.h"
#include "studio/shell/undo_history_wnd.h"
#include "studio/document/vrml_doc_data.h"
#include "studio/shell/export_dialogs.h"
#include "studio/view/vrml_view.h"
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


const double kIdentity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};

CShape* AddShape(CVrmlDoc& doc, CNode__* parent, const CString& name) {
  auto* shape = new CShape(new CBox(1, 1, 1, nullptr), new CAppearance(static_cast<CMaterial*>(doc.GetMaterialAt(0))));
  shape->m_strDefName = name;
  new CGroup(kIdentity, parent, shape);
  return shape;
}

CGroup* AddGroup(CVrmlDoc& doc, CNode__* parent, const CString& name) {
  (void)doc;
  auto* group = new CGroup(kIdentity, nullptr, nullptr);
  group->m_strDefName = name;
  new CGroup(kIdentity, parent, group);
  return group;
}

// A seeded random scene: groups in carriers, bare Transform groups, shapes,
// some of them kept out of the tree; unique DEF names.
void BuildRandomScene(CVrmlDoc& doc, unsigned seed) {
  std::mt19937 random(seed);
  int counter = 0;
  auto name = [&counter](const char* prefix) {
    CString n;
    n.Format("%s%d", prefix, ++counter);
    return n;
  };
  std::function<void(CNode__*, int)> fill = [&](CNode__* parent, int depth) {
    const int children = static_cast<int>(random() % 4) + (depth == 0 ? 2 : 0);
    for (int i = 0; i < children; ++i) {
      const unsigned kind = random() % 6;
      if (kind <= 1 || depth >= 4) {
        AddShape(doc, parent, name("Shape"));
      } else if (kind <= 3) {
        CGroup* group = AddGroup(doc, parent, name("Group"));
        if (random() % 7 == 0) group->m_nFlags2 |= kNodeFlag2NoTree;
        fill(group, depth + 1);
      } else {
        // A Transform group of its own with a group inside it.
        auto* transform = new CGroup(kIdentity, nullptr, nullptr);
        transform->m_nSubtype = kGroupTransform;
        transform->m_strDefName = name("Transform");
        static_cast<CGroup*>(parent)->AddChild(transform);
        CGroup* inner = AddGroup(doc, transform, name("Inner"));
        fill(inner, depth + 1);
      }
    }
  };
  fill(doc.GetGroundGroup(), 0);
  doc.RenumberScene();
  doc.SetCurrentNode(nullptr);
}

int Depth(CNode__* node) {
  int depth = 0;
  for (CNode__* p = node->GetParent(); p; p = p->GetParent()) ++depth;
  return depth;
}

int TreeDump(unsigned seed) {
  CVrmlDoc doc;
  doc.BuildDefaultScene();
  BuildRandomScene(doc, seed);
  // The nodes the tree walk visits: the walk's own decisions, printed.
  InstallSceneTreeHooks();
  SceneWalkerHooks& hooks = GetSceneWalkerHooks();
  const SceneWalkerHooks saved = hooks;
  hooks.isKeptOutOfTree = [&doc](CNode__* node) {
    const bool hidden = CSceneTreeDlg::IsHiddenFromTree(node);
    std::printf("S %d %s %d %s\n", Depth(node), node->IsTransformGroup() ? "T" : "N", hidden ? 1 : 0,
                doc.GetNodeLabel(node).GetString());
    return hidden;
  };
  hooks.addTreeItem = [](CTreeDialog*, CNode__*) {};
  CSceneWalker walker(&doc, SceneWalkOp::BuildTreeItems, 0);
  walker.m_tree = reinterpret_cast<CTreeDialog*>(&doc);
  walker.Walk(doc.m_pRootGroup);
  hooks = saved;
  CWnd host;
  host.CreateEx(0, nullptr, "host", WS_POPUP, 0, 0, 300, 600, nullptr);
  CDocumentWindows windows(&doc);
  windows.m_pParent = &host;
  CSceneTreeDlg* tree = windows.ShowSceneTree();
  if (!tree) return 1;
  std::function<void(HTREEITEM, int)> items = [&](HTREEITEM item, int depth) {
    for (; item; item = tree->m_tree.GetNextSiblingItem(item)) {
      const bool expanded = (tree->m_tree.GetItemState(item, TVIS_EXPANDED) & TVIS_EXPANDED) != 0;
      std::printf("I %d %d %s\n", depth, expanded ? 1 : 0, tree->m_tree.GetItemText(item).GetString());
      items(tree->m_tree.GetChildItem(item), depth + 1);
    }
  };
  items(tree->m_tree.GetRootItem(), 0);
  return 0;
}

int CurveMap(char** a) {
  CCurvePlot plot;
  const int w = std::atoi(a[0]), h = std::atoi(a[1]);
  plot.m_nLeftMargin = std::atoi(a[2]);
  plot.m_nTopMargin = std::atoi(a[3]);
  plot.m_nRightMargin = std::atoi(a[4]);
  plot.m_nBottomMargin = std::atoi(a[5]);
  plot.m_dValueMin = std::atof(a[6]);
  plot.m_dValueMax = std::atof(a[7]);
  const double t = std::atof(a[8]), v = std::atof(a[9]);
  auto* curve = new CPlotCurve;
  curve->m_values = {static_cast<float>(plot.m_dValueMin), static_cast<float>(plot.m_dValueMax)};
  plot.m_curves.AddTail(curve);
  plot.SetClientSize(w, h);
  CBitmap bitmap;
  if (w > 0 && h > 0 && bitmap.CreateBitmap(w, h)) {
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    dc.SelectObject(&bitmap);
    plot.DrawPlot(&dc);
  }
  if (plot.m_dValueMax == plot.m_dValueMin) {
    std::printf("none\n");
    return 0;
  }
  CPoint p = plot.ToPoint(t, v);
  std::printf("%d %d\n", static_cast<int>(p.x), static_cast<int>(p.y));
  return 0;
}

// A document with a few scene nodes and undo steps for the modeless windows.
void FillDemoDocument(CVrmlDoc& doc) {
  doc.BuildDefaultScene();
  CGroup* parts = AddGroup(doc, doc.GetGroundGroup(), "Parts");
  AddShape(doc, parts, "Wheel");
  AddShape(doc, parts, "Axle");
  AddShape(doc, doc.GetGroundGroup(), "Body");
  doc.RenumberScene();
  const char* steps[][2] = {{"Create Node: Body", "2"}, {"Create Node: Parts", "2"}, {"Delete: Spare", "3"},
                            {"Move: Wheel", "1"}};
  for (auto& step : steps) {
    CUndoState* state = doc.PushUndoRecord(1, 1, std::atoi(step[1]));
    state->m_nKind = kUndoNothing;
    state->m_pRecord->m_After.m_nKind = kUndoNothing;
    state->SetText(step[0]);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: dialog_demo tip|update|demo|splash|sheet|wizard|opengl|display|grid|widget|helpsystem|"
                 "history|background|tree [--shot <file.png>]\n"
                 "       dialog_demo curve-map W H LEFT TOP RIGHT BOTTOM VMIN VMAX T V\n"
                 "       dialog_demo tree-dump SEED\n");
    return 2;
  }
  std::string which = argv[1];
  if (which == "curve-map") {
    if (argc != 12) {
      std::fprintf(stderr, "usage: dialog_demo curve-map W H LEFT TOP RIGHT BOTTOM VMIN VMAX T V\n");
      return 2;
    }
    return CurveMap(argv + 2);
  }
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

  const bool modeless = which == "splash" || which == "history" || which == "tree";
  // Documents made from the source tree miss the built support models: the
  // studio's complaint about them goes to the console, not on screen.
  if (which == "history" || which == "tree" || which == "background")
    AfxSetMessageBoxHandler([](LPCTSTR text, UINT, UINT) {
      std::fprintf(stderr, "[message box] %s\n", text);
      return IDOK;
    });
  if (!shot.empty()) ShootWhenShown(shot, !modeless);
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
  } else if (which == "tree-dump") {
    if (argc != 3) {
      std::fprintf(stderr, "usage: dialog_demo tree-dump SEED\n");
      return 2;
    }
    return TreeDump(static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)));
  } else if (which == "opengl") {
    COpenGLOptionsDlg dlg;
    dlg.m_strExtensions = "GL_ARB_multitexture GL_EXT_texture_object GL_EXT_vertex_array";
    dlg.m_bCompiledArraysAvailable = 0;
    dlg.DoModal();
  } else if (which == "exportoptions") {
    CExportOptionsDlg dlg;
    dlg.FromOptions(CExportOptions());
    dlg.DoModal();
  } else if (which == "avatar") {
    CAvatarOptionsDlg dlg;
    dlg.DoModal();
  } else if (which == "display") {
    CDisplayOptionsDlg dlg(nullptr);
    dlg.FromValues(CDisplayOptionValues());
    dlg.DoModal();
  } else if (which == "grid") {
    CGridSettingsDlg dlg;
    dlg.FromGrid(CGridData());
    dlg.DoModal();
  } else if (which == "widget") {
    CWidgetOptionsDlg dlg;
    dlg.m_nOrientation = 1;
    dlg.DoModal();
  } else if (which == "helpsystem") {
    CHelpSystemDlg dlg;
    dlg.DoModal();
  } else if (which == "background") {
    CVrmlDoc doc;
    doc.BuildDefaultScene();
    CVrmlView view;
    view.AttachDocument(&doc);
    view.m_viewDepBackground.m_bShow = 1;
    view.m_viewDepBackground.m_bMovie = 1;
    view.m_viewDepBackground.m_strFile = "clouds.avi";
    CBackgroundImageDlg dlg(&view, &view.m_viewDepBackground);
    dlg.DoModal();
  } else if (which == "history" || which == "tree") {
    CVrmlDoc doc;
    FillDemoDocument(doc);
    CWnd host;
    CDocumentWindows windows(&doc);
    if (which == "tree") {
      host.CreateEx(0, nullptr, "Zorv Studio", WS_POPUP, 40, 40, 260, 420, nullptr);
      host.ShowWindow(SW_SHOW);
      windows.m_pParent = &host;
      windows.m_treeArea = CRect(0, 0, 260, 420);
      windows.ShowSceneTree();
    } else {
      windows.ShowUndoHistory();
      doc.Undo();
    }
    if (shot.empty()) QTimer::singleShot(4000, [] { QApplication::quit(); });
    AfxRunEventLoop();
  } else if (which == "sheet" || which == "sheet2" || which == "wizard") {
    RunDemoSheet(which == "wizard", which == "sheet2" ? 1 : 0);
  } else {
    std::fprintf(stderr, "unknown dialog: %s\n", which.c_str());
    return 2;
  }
  return 0;
}
