// studio_drive [--size WxH] STEP...
// starts the studio as main_window_shot does (a scratch settings file unless
// ZORV_SETTINGS_FILE is set, the staged tree as installation folder, a test
// responder answering its dialogs) and runs the steps in order, each once
// the idle queue has drained:
//   new                       File > New
//   open FILE                 a ".zvw" as File > Open; anything else
//                             imported into a new world as the command
//                             line does
//   menu "A>B>C"              a menu-bar item by its texts (no "&", no
//                             "\t" part)
//   cmd ID                    a command
//   key "Ctrl+Shift+F7"       a key through the accelerators (else to the
//                             focused window)
//   select DEF                the first node of that DEF name made current
//   answer TEMPLATE [CONTROL=VALUE | press=ID]...
//                             scripts the next modal dialog of the template
//                             (0 any); edits and combos take the text,
//                             checks and radios 0/1, press clicks a button;
//                             unless a press ended it IDOK is pressed last
//   sheet [CONTROL=VALUE | press=ID]...
//                             scripts the next modal property sheet: values
//                             go to its active page, presses in order (Back
//                             12323, Next 12324, Finish 12325, OK 1, Cancel
//                             2, else a button of the active page)
//   file PATH                 the next file dialog takes PATH and OK
//   box ID                    the next message box is answered with ID
//   drop FILE                 the file dropped on the main window
//   queue LINE                one automation line
//   copy SRC DST              copies a file (for files changed between steps)
//   dump FILE                 the listing below
//   shot FILE.png             a picture of the main window
// Shown dialogs print "dialog <template> <caption> <result>", message boxes
// "box <text>", opened addresses "url <address>" (line ends as "\n").
// Dump lines, tab-separated (CR LF and LF in texts as "\n", tabs as "\t"):
//   client W H                            the MDI client area
//   view I KIND X Y W H                   per view in document order (3d,
//                                         xsect, texcoord); its frame in the
//                                         client
//   active I                              the active view (-1 none)
//   layout KIND SPLITX SPLITY GUI SECOND  the current arrangement
//   document TITLEBASE PATH MODIFIED      (PATH "-" without one)
//   current DEF|-                         the current node's DEF name, else
//                                         its carrier Transform's
//   sheet 0|1
//   tree 0|1
//   tool MODE                             the document's tool mode
//   grid I SPACING DIVISIONS SHOW SNAP OPTIONS   per 3-D view
//   window CAPTION TEXT                   per visible modeless window
//   node DEPTH TYPE DEF|-                 the scene, depth first
//   clipboard TEXT                        the clipboard's text
// After the last step the main frame closes as File > Exit does (a modified
// world is not saved), so that the settings are written.
// Exit status: 0, 3 when a step failed, 1 when the studio did not start.
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/mfc/cfile.h"
#include "platform/ui/cdialog.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/commdlg.h"
#include "platform/ui/controls.h"
#include "platform/ui/frame.h"
#include "platform/ui/menu.h"
#include "platform/ui/propsheet.h"
#include "platform/ui/qt_bridge.h"
#include "platform/ui/test_responder.h"
#include "platform/ui/uiapp.h"
#include "platform/ui/winmsg.h"
#include "platform/win/process_init.h"
#include "platform/win/version.h"
#include "studio/document/document_panels.h"
#include "studio/document/tool_mode.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/group.h"
#include "studio/scene/node_base.h"
#include "studio/shell/main_frame.h"
#include "studio/shell/studio_app.h"
#include "studio/view/vrml_view.h"

ZORV_VERSION_RECORD("Zorv Studio", "Studio test driver", "studio_drive", "studio_drive");

namespace {

CStudioApp theApp;

struct Step {
  std::string verb;
  std::vector<std::string> args;
};

// Texts in printed and dumped lines: line ends and tabs written out.
std::string Escape(const CString& text) {
  std::string out;
  const std::string in = text.GetString();
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] == '\r' && i + 1 < in.size() && in[i + 1] == '\n') {
      out += "\\n";
      ++i;
    } else if (in[i] == '\n' || in[i] == '\r') {
      out += "\\n";
    } else if (in[i] == '\t') {
      out += "\\t";
    } else {
      out += in[i];
    }
  }
  return out;
}

// A menu text as the steps name it: no "&" marks, nothing from the tab on.
std::string MenuText(const CString& text) {
  std::string out;
  const std::string in = text.GetString();
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] == '\t') break;
    if (in[i] == '&') {
      if (i + 1 < in.size() && in[i + 1] == '&') out += in[++i];
      continue;
    }
    out += in[i];
  }
  return out;
}

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) break;
    start = at + 1;
  }
  return parts;
}

class Driver {
 public:
  explicit Driver(std::vector<Step> steps) : m_steps(std::move(steps)) {}
  int Run();
  CTestResponder m_responder;

 private:
  bool RunStep(const Step& step);
  bool Fail(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    return false;
  }
  void Drain();
  void PrintShown();
  bool Menu(const std::string& path);
  bool Key(const std::string& text);
  bool Open(const std::string& file);
  void ScriptDialog(UINT templateId, std::vector<std::string> items);
  void ScriptSheet(std::vector<std::string> items);
  bool Dump(const std::string& path);
  void ListNodes(FILE* out, CNode__* node, int depth);
  CMainFrame* Frame() { return dynamic_cast<CMainFrame*>(AfxGetMainFrame()); }

  std::vector<Step> m_steps;
  size_t m_dialogsPrinted = 0, m_boxesPrinted = 0, m_urlsPrinted = 0;
};

void Driver::Drain() {
  // Posted calls, paints and the idle work until nothing more is waiting.
  for (int round = 0; round < 50; ++round) {
    AfxPumpEvents();
    LONG count = 0;
    bool more = false;
    // As the idle time of the message loop: the menus and bars first.
    if (CFrameWnd* frame = AfxGetMainFrame()) frame->OnIdleUpdateCmdUI();
    while (AfxGetApp() && AfxGetApp()->m_pMainWnd && theApp.OnIdle(count++)) {
      more = true;
      if (count > 200) break;
      AfxPumpEvents();
    }
    AfxPumpEvents();
    if (!more && round >= 2) break;
  }
}

void Driver::PrintShown() {
  const auto& dialogs = m_responder.Dialogs();
  for (; m_dialogsPrinted < dialogs.size(); ++m_dialogsPrinted) {
    const auto& d = dialogs[m_dialogsPrinted];
    std::printf("dialog %u %s %d\n", d.templateId, Escape(d.caption).c_str(), d.result);
  }
  const auto& boxes = m_responder.MessageBoxes();
  for (; m_boxesPrinted < boxes.size(); ++m_boxesPrinted)
    std::printf("box %s\n", Escape(boxes[m_boxesPrinted].text).c_str());
  const auto& urls = m_responder.OpenedUrls();
  for (; m_urlsPrinted < urls.size(); ++m_urlsPrinted) std::printf("url %s\n", urls[m_urlsPrinted].c_str());
  std::fflush(stdout);
}

bool Driver::Menu(const std::string& path) {
  CMainFrame* frame = Frame();
  CMenu* menu = frame ? frame->GetMenu() : nullptr;
  const std::vector<std::string> names = Split(path, '>');
  for (size_t level = 0; menu && level < names.size(); ++level) {
    int found = -1;
    for (int pos = 0; pos < menu->GetMenuItemCount(); ++pos) {
      CString text;
      menu->GetMenuString(pos, text, MF_BYPOSITION);
      if (MenuText(text) == names[level]) {
        found = pos;
        break;
      }
    }
    if (found < 0) {
      std::string items;
      for (int pos = 0; pos < menu->GetMenuItemCount(); ++pos) {
        CString text;
        menu->GetMenuString(pos, text, MF_BYPOSITION);
        items += (items.empty() ? "" : ", ") + MenuText(text);
      }
      std::fprintf(stderr, "(the menu holds: %s)\n", items.c_str());
      break;
    }
    if (level + 1 < names.size()) {
      menu = menu->GetSubMenu(found);
      continue;
    }
    const UINT id = menu->GetMenuItemID(found);
    if (id == 0 || id == static_cast<UINT>(-1)) break;
    CCmdUI state;
    state.m_nID = id;
    frame->UpdateCommandState(state);
    if (!state.m_bEnabled) return Fail("menu item " + path + " is disabled");
    frame->SendCommand(id);
    return true;
  }
  return Fail("no menu item " + path);
}

bool Driver::Key(const std::string& text) {
  bool ctrl = false, shift = false, alt = false;
  UINT vk = 0;
  for (const std::string& part : Split(text, '+')) {
    if (part == "Ctrl") ctrl = true;
    else if (part == "Shift") shift = true;
    else if (part == "Alt") alt = true;
    else if (part.size() > 1 && part[0] == 'F' && std::isdigit(static_cast<unsigned char>(part[1])))
      vk = VK_F1 + static_cast<UINT>(std::atoi(part.c_str() + 1)) - 1;
    else if (part == "Del") vk = 0x2E;
    else if (part == "Esc") vk = 0x1B;
    else if (part == "Home") vk = 0x24;
    else if (part == "End") vk = 0x23;
    else if (part == "PgUp") vk = 0x21;
    else if (part == "PgDn" || part == "PgDown") vk = 0x22;
    else if (part == "Enter") vk = 0x0D;
    else if (part.size() == 1) vk = static_cast<UINT>(std::toupper(static_cast<unsigned char>(part[0])));
    else return Fail("no key " + text);
  }
  CMainFrame* frame = Frame();
  if (!frame || !vk) return Fail("no key " + text);
  // The active child frame's keys first, then the main frame's.
  std::vector<CFrameWnd*> frames;
  if (auto* mdi = dynamic_cast<CMDIFrameWnd*>(frame))
    if (CFrameWnd* child = mdi->GetActiveFrame(); child && child != frame) frames.push_back(child);
  frames.push_back(frame);
  for (CFrameWnd* f : frames) {
    if (!f->m_hAccelTable) continue;
    if (const WORD id = AfxFindAccelerator(f->m_hAccelTable, vk, ctrl, shift, alt)) {
      frame->SendCommand(id);
      return true;
    }
  }
  // No accelerator: the key goes to the focused window, else the active view.
  QWidget* target = QApplication::focusWidget();
  if (!target)
    if (CView* view = frame->GetActiveView()) target = view->GetQWidget();
  if (!target) return Fail("no window for the key " + text);
  Qt::KeyboardModifiers mods;
  if (ctrl) mods |= Qt::ControlModifier;
  if (shift) mods |= Qt::ShiftModifier;
  if (alt) mods |= Qt::AltModifier;
  int qtKey = 0;
  if (vk >= VK_F1 && vk <= VK_F1 + 23) qtKey = Qt::Key_F1 + static_cast<int>(vk - VK_F1);
  else if (vk == 0x2E) qtKey = Qt::Key_Delete;
  else if (vk == 0x1B) qtKey = Qt::Key_Escape;
  else if (vk == 0x24) qtKey = Qt::Key_Home;
  else if (vk == 0x23) qtKey = Qt::Key_End;
  else if (vk == 0x21) qtKey = Qt::Key_PageUp;
  else if (vk == 0x22) qtKey = Qt::Key_PageDown;
  else if (vk == 0x0D) qtKey = Qt::Key_Return;
  else qtKey = static_cast<int>(vk);
  QKeyEvent press(QEvent::KeyPress, qtKey, mods);
  QKeyEvent release(QEvent::KeyRelease, qtKey, mods);
  QApplication::sendEvent(target, &press);
  QApplication::sendEvent(target, &release);
  return true;
}

bool Driver::Open(const std::string& file) {
  const CString path = CFile::FullPath(file.c_str());
  const bool world = path.GetLength() > 4 && path.Right(4).CompareNoCase(".zvw") == 0;
  if (world) {
    if (!theApp.OpenDocumentFile(path)) return Fail("cannot open " + file);
    return true;
  }
  // As the command line does: a new world, the file imported into it.
  theApp.OnFileNew();
  Drain();
  CVrmlDoc* doc = GetCurrentDocument();
  if (!doc || !doc->RunQueuedCommand("Import " + path)) return Fail("cannot import " + file);
  return true;
}

namespace {

// CONTROL=VALUE on a dialog: edits and combos take the text, checks and
// radios 0/1.
void SetControlValue(CWnd& dlg, const std::string& name, const std::string& value) {
  CWnd* control = dlg.GetDlgItem(std::atoi(name.c_str()));
  if (auto* button = dynamic_cast<CButton*>(control)) {
    button->SetCheck(std::atoi(value.c_str()) ? BST_CHECKED : BST_UNCHECKED);
  } else if (auto* combo = dynamic_cast<CComboBox*>(control)) {
    const int index = combo->FindStringExact(-1, value.c_str());
    if (index >= 0)
      combo->SetCurSel(index);
    else
      combo->SetWindowText(value.c_str());
  } else if (control) {
    control->SetWindowText(value.c_str());
  }
}

}  // namespace

void Driver::ScriptSheet(std::vector<std::string> items) {
  m_responder.ExpectSheet([items](CPropertySheet& sheet) {
    for (const std::string& item : items) {
      const size_t eq = item.find('=');
      if (eq == std::string::npos) continue;
      const std::string name = item.substr(0, eq), value = item.substr(eq + 1);
      CPropertyPage* page = sheet.GetActivePage();
      if (name != "press") {
        if (page) SetControlValue(*page, name, value);
        continue;
      }
      const int id = std::atoi(value.c_str());
      if (id == ID_WIZBACK) sheet.PressButton(PSBTN_BACK);
      else if (id == ID_WIZNEXT) sheet.PressButton(PSBTN_NEXT);
      else if (id == ID_WIZFINISH) sheet.PressButton(PSBTN_FINISH);
      else if (id == IDOK) sheet.PressButton(PSBTN_OK);
      else if (id == IDCANCEL) sheet.PressButton(PSBTN_CANCEL);
      else if (page) page->PressButton(id);
    }
  });
}

void Driver::ScriptDialog(UINT templateId, std::vector<std::string> items) {
  m_responder.ExpectDialog(templateId, [items](CDialog& dlg) {
    for (const std::string& item : items) {
      if (dlg.HasEnded()) return;
      const size_t eq = item.find('=');
      if (eq == std::string::npos) continue;
      const std::string name = item.substr(0, eq), value = item.substr(eq + 1);
      if (name == "press") {
        dlg.PressButton(std::atoi(value.c_str()));
        continue;
      }
      SetControlValue(dlg, name, value);
    }
    if (!dlg.HasEnded()) dlg.PressButton(IDOK);
  });
}

void Driver::ListNodes(FILE* out, CNode__* node, int depth) {
  if (!node) return;
  CString type;
  node->GetTypeName(type, 0);
  std::fprintf(out, "node\t%d\t%s\t%s\n", depth, Escape(type).c_str(),
               node->m_strDefName.IsEmpty() ? "-" : Escape(node->m_strDefName).c_str());
  if (CGroup* group = node->AsGroup())
    for (POSITION pos = group->m_Children.GetHeadPosition(); pos;)
      ListNodes(out, static_cast<CNode__*>(group->m_Children.GetNext(pos)), depth + 1);
}

bool Driver::Dump(const std::string& path) {
  FILE* out = std::fopen(path.c_str(), "w");
  if (!out) return Fail("cannot write " + path);
  CMainFrame* frame = Frame();
  QMdiArea* area = frame ? frame->GetMDIArea() : nullptr;
  const QSize client = area ? area->viewport()->size() : QSize(0, 0);
  std::fprintf(out, "client\t%d\t%d\n", client.width(), client.height());
  CVrmlDoc* doc = GetCurrentDocument();
  CView* active = frame ? frame->GetActiveView() : nullptr;
  int activeIndex = -1, index = 0;
  std::vector<CVrmlView*> views;
  for (CView* view : doc ? AfxGetDocumentViews(doc) : std::vector<CView*>()) {
    auto* vrml = dynamic_cast<CVrmlView*>(view);
    if (!vrml) continue;
    views.push_back(vrml);
    const char* kind = vrml->m_nViewKind == kViewKindCrossSection     ? "xsect"
                       : vrml->m_nViewKind == kViewKindTexCoordEditor ? "texcoord"
                                                                      : "3d";
    QRect r;
    if (CFrameWnd* f = vrml->GetParentFrame(); f && f->GetQWidget()) r = f->GetQWidget()->geometry();
    std::fprintf(out, "view\t%d\t%s\t%d\t%d\t%d\t%d\n", index, kind, r.x(), r.y(), r.width(), r.height());
    if (view == active) activeIndex = index;
    ++index;
  }
  std::fprintf(out, "active\t%d\n", activeIndex);
  if (doc) {
    std::fprintf(out, "layout\t%d\t%g\t%g\t%d\t%d\n", doc->m_nLayoutKind, doc->m_dSplitX, doc->m_dSplitY,
                 doc->m_bPropertyPagesShown, doc->m_nLayoutSecondFlag);
    CString title;
    doc->GetTitleBase(title);
    std::fprintf(out, "document\t%s\t%s\t%d\n", Escape(title).c_str(),
                 doc->GetPathName().IsEmpty() ? "-" : Escape(doc->GetPathName()).c_str(), doc->IsModified() ? 1 : 0);
    CString current = "-";
    if (CNode__* node = doc->m_pCurrentNode) {
      if (!node->m_strDefName.IsEmpty())
        current = node->m_strDefName;
      else if (CNode__* linked = node->GetLinkedNode(); linked && !linked->m_strDefName.IsEmpty())
        current = linked->m_strDefName;
      else if (CGroup* carrier = node->FindTransform(); carrier && !carrier->m_strDefName.IsEmpty())
        current = carrier->m_strDefName;  // the node shown merged with its carrier
    }
    std::fprintf(out, "current\t%s\n", Escape(current).c_str());
    std::fprintf(out, "sheet\t%d\n", doc->m_pPanels && doc->m_pPanels->HasPropertySheet() ? 1 : 0);
    std::fprintf(out, "tree\t%d\n", doc->m_pPanels && doc->m_pPanels->HasSceneTree() ? 1 : 0);
    std::fprintf(out, "tool\t%d\n", static_cast<int>(ToolMode));
    for (size_t i = 0; i < views.size(); ++i) {
      if (views[i]->m_nViewKind != kViewKind3D) continue;
      const CGridData& g = views[i]->m_grid;
      std::fprintf(out, "grid\t%zu\t%g\t%d\t%d\t%d\t%u\n", i, g.m_dSpacing, g.m_nDivisions, g.m_bShowGrid,
                   g.m_bSnapToGrid, g.m_nOptions);
    }
  }
  // The visible modeless windows: their caption and the text of their first
  // multi-line edit (else their first line edit).
  QWidget* mainWidget = frame ? frame->GetQWidget() : nullptr;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (top == mainWidget || !top->isVisible()) continue;
    auto* dialog = dynamic_cast<CDialog*>(ZorvWindowBridge::WindowOf(top));
    if (!dialog) continue;
    CString caption;
    dialog->GetWindowText(caption);
    QString text;
    if (auto* plain = top->findChild<QPlainTextEdit*>())
      text = plain->toPlainText();
    else if (auto* line = top->findChild<QLineEdit*>())
      text = line->text();
    std::fprintf(out, "window\t%s\t%s\n", Escape(caption).c_str(), Escape(FromQ(text)).c_str());
  }
  if (doc) ListNodes(out, doc->m_pRootGroup, 0);
  std::string clipboard;
  if (OpenClipboard(nullptr)) {
    if (HANDLE block = GetClipboardData(CF_TEXT))
      if (auto* bytes = static_cast<const char*>(GlobalLock(block))) {
        clipboard = bytes;
        GlobalUnlock(block);
      }
    CloseClipboard();
  }
  std::fprintf(out, "clipboard\t%s\n", Escape(CString(clipboard.c_str())).c_str());
  std::fclose(out);
  return true;
}

bool Driver::RunStep(const Step& step) {
  const std::string& verb = step.verb;
  const auto& a = step.args;
  CMainFrame* frame = Frame();
  if (!frame) return Fail("the main window is gone");
  if (verb == "new") {
    theApp.OnFileNew();
  } else if (verb == "open") {
    return Open(a[0]);
  } else if (verb == "menu") {
    return Menu(a[0]);
  } else if (verb == "cmd") {
    frame->SendCommand(static_cast<UINT>(std::strtoul(a[0].c_str(), nullptr, 10)));
  } else if (verb == "key") {
    return Key(a[0]);
  } else if (verb == "select") {
    CVrmlDoc* doc = GetCurrentDocument();
    CNode__* node = doc ? doc->FindNodeByDefName(a[0].c_str(), nullptr, nullptr, false) : nullptr;
    if (!node) return Fail("no node " + a[0]);
    doc->SetCurrentNode(node);
  } else if (verb == "answer") {
    ScriptDialog(static_cast<UINT>(std::strtoul(a[0].c_str(), nullptr, 10)),
                 std::vector<std::string>(a.begin() + 1, a.end()));
  } else if (verb == "sheet") {
    ScriptSheet(a);
  } else if (verb == "file") {
    const CString path = CFile::FullPath(a[0].c_str());
    m_responder.ExpectDialog(0, [path](CDialog& dlg) {
      if (auto* files = dynamic_cast<CFileDialog*>(&dlg)) files->SetChosenPath(path);
      dlg.PressButton(IDOK);
    });
  } else if (verb == "box") {
    m_responder.AnswerMessageBox(std::atoi(a[0].c_str()));
  } else if (verb == "drop") {
    frame->OnDropFiles({CFile::FullPath(a[0].c_str())}, CPoint(0, 0));
  } else if (verb == "queue") {
    CVrmlDoc* doc = GetCurrentDocument();
    if (!doc) return Fail("no document for the line " + a[0]);
    if (!doc->RunQueuedCommand(a[0].c_str())) return Fail("the line failed: " + a[0]);
  } else if (verb == "copy") {
    std::error_code error;
    std::filesystem::copy_file(a[0], a[1], std::filesystem::copy_options::overwrite_existing, error);
    if (error) return Fail("no copy of " + a[0] + " to " + a[1]);
  } else if (verb == "dump") {
    return Dump(a[0]);
  } else if (verb == "shot") {
    QWidget* w = frame->GetQWidget();
    if (!w || !w->grab().save(QString::fromStdString(a[0]))) return Fail("no picture " + a[0]);
  }
  return true;
}

int Driver::Run() {
  int result = 0;
  for (const Step& step : m_steps) {
    Drain();
    const bool ok = RunStep(step);
    PrintShown();
    if (!ok) {
      result = 3;
      break;
    }
  }
  Drain();
  PrintShown();
  // As File > Exit, without saving what the steps changed.
  for (POSITION tp = theApp.GetFirstDocTemplatePosition(); tp;) {
    CDocTemplate* tmpl = theApp.GetNextDocTemplate(tp);
    for (POSITION dp = tmpl->GetFirstDocPosition(); dp;) tmpl->GetNextDoc(dp)->SetModifiedFlag(FALSE);
  }
  if (CMainFrame* frame = Frame()) frame->OnClose();
  return result;
}

int Usage() {
  std::fprintf(stderr, "usage: studio_drive [--size WxH] STEP...\n");
  return 1;
}

// The steps of the command line; false on a step that is not known or
// lacks its argument.
bool ParseSteps(int argc, char** argv, int first, std::vector<Step>& steps) {
  static const char* const kOneArgument[] = {"open", "menu", "cmd", "key", "select", "file",
                                             "box",  "drop", "queue", "dump", "shot"};
  for (int i = first; i < argc;) {
    Step step;
    step.verb = argv[i++];
    if (step.verb == "new") {
    } else if (step.verb == "sheet") {
      while (i < argc && std::strchr(argv[i], '=')) step.args.push_back(argv[i++]);
    } else if (step.verb == "answer") {
      if (i >= argc) return false;
      step.args.push_back(argv[i++]);
      while (i < argc && std::strchr(argv[i], '=')) step.args.push_back(argv[i++]);
    } else if (step.verb == "copy") {
      if (i + 1 >= argc) return false;
      step.args.push_back(argv[i++]);
      step.args.push_back(argv[i++]);
    } else {
      bool known = false;
      for (const char* verb : kOneArgument) known = known || step.verb == verb;
      if (!known || i >= argc) {
        std::fprintf(stderr, "unknown step or missing argument: %s\n", step.verb.c_str());
        return false;
      }
      step.args.push_back(argv[i++]);
    }
    steps.push_back(std::move(step));
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int first = 1, width = 0, height = 0;
  if (argc > 2 && std::strcmp(argv[1], "--size") == 0) {
    if (std::sscanf(argv[2], "%dx%d", &width, &height) != 2 || width < 1 || height < 1) return Usage();
    first = 3;
  }
  std::vector<Step> steps;
  if (!ParseSteps(argc, argv, first, steps)) return Usage();
  std::string scratch;
  if (!std::getenv("ZORV_SETTINGS_FILE")) {
    char pattern[] = "/tmp/zorv-drive-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    scratch = pattern;
    setenv("ZORV_SETTINGS_FILE", (scratch + "/settings.ini").c_str(), 1);
  }
  ZorvInitProcess();
  std::vector<char*> args = {argv[0], nullptr};
  int result = 1;
  {
    Driver driver(std::move(steps));
    theApp.SetSettingString("Install", "installdir", ZORV_STAGE_DIR);
    if (!AfxWinInit(1, args.data()) || !theApp.InitInstance()) {
      std::fprintf(stderr, "The studio did not start\n");
    } else {
      if (width > 0)
        if (CFrameWnd* frame = AfxGetMainFrame()) frame->MoveWindow(0, 0, width, height);
      QTimer::singleShot(0, [&] { result = driver.Run(); });
      theApp.Run();
    }
  }
  if (!scratch.empty()) std::filesystem::remove_all(scratch);
  return result;
}
