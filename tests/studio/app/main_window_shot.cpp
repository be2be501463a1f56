// main_window_shot [--dump FILE] [--command ID]... [--open WORLD] [--select DEF] OUT.png [STUDIO-ARGUMENT]...
// starts the studio as the program does (a scratch settings file, a test
// responder answering its dialogs, the arguments after the picture's name as
// its command line), lets the main window lay itself out, photographs it and
// closes it. --open WORLD gives the studio the world as its command line's
// file; --select DEF makes the node of that DEF name current (with its
// property sheet) before the photograph. With --dump it then writes a listing of the window, one line a
// thing, tab-separated, in the main window's client coordinates:
//   frame W H
//   bar INDEX X Y W H SHOWN TOTAL      per visible tool bar (INDEX of the bar
//                                      table; SHOWN the buttons laid out in
//                                      the bar, not in an overflow; TOTAL its
//                                      buttons without separators)
//   tree X Y W H docked|floating       the node tree window, when there is one
//   view I X Y W H CAPTION             per 3-D view: its drawing area, caption
//   command ID enabled|disabled checked|unchecked
//                                      per --command, as the View menu shows it
// Run under xvfb-run to see the window as a desktop shows it.
#include <QAction>
#include <QApplication>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QToolBar>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/ui/frame.h"
#include "platform/ui/test_responder.h"
#include "platform/win/process_init.h"
#include "platform/win/version.h"
#include "studio/document/document_panels.h"
#include "studio/document/vrml_doc.h"
#include "studio/shell/document_windows.h"
#include "studio/shell/main_frame.h"
#include "studio/shell/node_tree_wnd.h"
#include "studio/shell/studio_app.h"
#include "studio/view/vrml_view.h"
#include "tests/studio/roundtrip/scene_lister.h"

ZORV_VERSION_RECORD("Zorv Studio", "Main window photograph", "main_window_shot", "main_window_shot");

namespace {

CStudioApp theApp;

// A widget's rectangle in the main window's client coordinates.
QRect InMainWindow(QWidget* widget, QWidget* main) {
  if (!widget || !main) return {};
  const QPoint topLeft = widget->isWindow() ? main->mapFromGlobal(widget->mapToGlobal(QPoint(0, 0)))
                                            : widget->mapTo(main, QPoint(0, 0));
  return QRect(topLeft, widget->size());
}

void PrintRect(FILE* out, const QRect& r) { std::fprintf(out, "\t%d\t%d\t%d\t%d", r.x(), r.y(), r.width(), r.height()); }

void WriteListing(FILE* out, CMainFrame* frame, const std::vector<UINT>& commands) {
  QWidget* main = frame->GetQWidget();
  std::fprintf(out, "frame\t%d\t%d\n", main->width(), main->height());
  for (int i = 0; i < CMainFrame::kBarCount; ++i) {
    CToolBar& bar = frame->GetToolBar(i);
    QToolBar* widget = bar.GetBarWidget();
    if (!widget || !widget->isVisible()) continue;
    int shown = 0, total = 0;
    for (int b = 0; b < bar.GetCount(); ++b) {
      if (bar.GetButtonStyle(b) & TBBS_SEPARATOR) continue;
      ++total;
      QAction* action = bar.GetButtonAction(b);
      QWidget* button = action ? widget->widgetForAction(action) : nullptr;
      if (button && button->isVisible()) ++shown;
    }
    std::fprintf(out, "bar\t%d", i);
    PrintRect(out, InMainWindow(widget, main));
    std::fprintf(out, "\t%d\t%d\n", shown, total);
  }
  CVrmlDoc* doc = GetCurrentDocument();
  auto* windows = doc ? dynamic_cast<CDocumentWindows*>(doc->m_pPanels) : nullptr;
  if (CSceneTreeDlg* tree = windows ? windows->GetSceneTree() : nullptr; tree && tree->GetQWidget()) {
    std::fprintf(out, "tree");
    PrintRect(out, InMainWindow(tree->GetQWidget(), main));
    std::fprintf(out, "\t%s\n", tree->m_bFloating ? "floating" : "docked");
  }
  int index = 0;
  for (CView* view : doc ? AfxGetDocumentViews(doc) : std::vector<CView*>()) {
    auto* vrml = dynamic_cast<CVrmlView*>(view);
    if (!vrml || vrml->m_nViewKind != kViewKind3D || !vrml->GetQWidget() || !vrml->GetQWidget()->isVisible()) continue;
    std::fprintf(out, "view\t%d", index++);
    PrintRect(out, InMainWindow(vrml->GetQWidget(), main));
    std::fprintf(out, "\t%s\n", vrml->m_strCaption.GetString());
  }
  for (UINT id : commands) {
    CCmdUI state;
    state.m_nID = id;
    frame->UpdateCommandState(state);
    std::fprintf(out, "command\t%u\t%s\t%s\n", id, state.m_bEnabled ? "enabled" : "disabled",
                 state.m_nCheck ? "checked" : "unchecked");
  }
}

int Usage() {
  std::fprintf(stderr,
               "usage: main_window_shot [--dump FILE] [--command ID]... [--open WORLD] [--select DEF] OUT.png "
               "[STUDIO-ARGUMENT]...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string out, dump, world, select;
  std::vector<UINT> commands;
  std::vector<char*> args = {argv[0]};
  for (int i = 1; i < argc; ++i) {
    if (out.empty() && std::strcmp(argv[i], "--dump") == 0 && i + 1 < argc) {
      dump = argv[++i];
    } else if (out.empty() && std::strcmp(argv[i], "--open") == 0 && i + 1 < argc) {
      world = argv[++i];
    } else if (out.empty() && std::strcmp(argv[i], "--select") == 0 && i + 1 < argc) {
      select = argv[++i];
    } else if (out.empty() && std::strcmp(argv[i], "--command") == 0 && i + 1 < argc) {
      commands.push_back(static_cast<UINT>(std::strtoul(argv[++i], nullptr, 10)));
    } else if (out.empty()) {
      out = argv[i];
    } else {
      args.push_back(argv[i]);
    }
  }
  if (out.empty()) return Usage();
  char pattern[] = "/tmp/zorv-shot-XXXXXX";
  if (!mkdtemp(pattern)) return 2;
  const std::string scratch = pattern;
  setenv("ZORV_SETTINGS_FILE", (scratch + "/settings.ini").c_str(), 1);
  ZorvInitProcess();
  CTestResponder responder;
  if (!world.empty()) args.push_back(world.data());
  const int studioArgc = static_cast<int>(args.size());
  args.push_back(nullptr);
  // The staged installation's support files.
  theApp.SetSettingString("Install", "installdir", ZORV_STAGE_DIR);
  if (!AfxWinInit(studioArgc, args.data()) || !theApp.InitInstance()) {
    std::fprintf(stderr, "The studio did not start\n");
    return 1;
  }
  int result = 0;
  QTimer::singleShot(1500, [&] {
    auto* frame = dynamic_cast<CMainFrame*>(AfxGetMainFrame());
    if (!select.empty()) {
      auto* doc = dynamic_cast<CVrmlDoc*>(frame ? frame->GetActiveDocument() : nullptr);
      CNode__* found = nullptr;
      SceneLister lister([&](CNode__* node, const CString&, int) {
        if (!found && node->m_strDefName == select.c_str()) found = node;
      });
      if (doc && doc->m_pRootGroup) lister.ListChildrenOf(doc->m_pRootGroup);
      if (!found) {
        std::fprintf(stderr, "No node named %s\n", select.c_str());
        result = 1;
      } else {
        doc->SetCurrentNode(found, true);
        // The views make room for the sheet, as the next idle call has them.
        if (doc->m_pPanels) doc->m_pPanels->ArrangeViewWindows();
        for (int i = 0; i < 20; ++i) QApplication::processEvents();
      }
    }
    QWidget* w = frame ? frame->GetQWidget() : nullptr;
    if (!w || !w->grab().save(QString::fromStdString(out))) {
      std::fprintf(stderr, "No picture of the main window\n");
      result = 1;
    }
    if (frame && !dump.empty()) {
      if (FILE* f = std::fopen(dump.c_str(), "w")) {
        WriteListing(f, frame, commands);
        std::fclose(f);
      } else {
        std::fprintf(stderr, "Cannot write %s\n", dump.c_str());
        result = 1;
      }
    }
    // The photograph's studio closes without asking to save what it opened.
    for (POSITION tp = theApp.GetFirstDocTemplatePosition(); tp;) {
      CDocTemplate* tmpl = theApp.GetNextDocTemplate(tp);
      for (POSITION dp = tmpl->GetFirstDocPosition(); dp;) tmpl->GetNextDoc(dp)->SetModifiedFlag(FALSE);
    }
    if (frame) frame->OnClose();
  });
  const int code = theApp.Run();
  std::filesystem::remove_all(scratch);
  return result ? result : code;
}
