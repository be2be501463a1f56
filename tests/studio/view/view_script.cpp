// view_script: a world in a document with one 3-D view, off screen, driven
// by script lines through the view's own handlers.
//
//   view_script [--size WxH] [--ortho] [--view front|top|right|iso] [--plain]
//               [--background R,G,B] (--new | WORLD) [SCRIPT]
//
// WORLD is opened (".zvw") or imported; the script lines come from SCRIPT, or
// from standard input without one. --plain hides the grid, the ground axis,
// the icons and the title bar; --background sets the view's own clear colour.
//
// Verbs (one a line; "#" starts a comment):
//   press|move|release|click X Y [shift] [ctrl] [alt]
//   drag X0 Y0 X1 Y1 [STEPS] [mods]
//   keydown|keyup KEY          F6-F8, X, Y, Z, D, shift, ctrl, alt
//   tool N                     the tool mode
//   command ID                 "disabled" when its update handler disables it
//   state ID                   -> enabled E checked C
//   pick X Y [FLAGS]           -> pick LABEL part P axis A | pick none
//   hover X Y, leave           -> hover LABEL|none ("leave": the cursor goes
//                                 outside and the hover timer ticks)
//   current                    -> current LABEL|none
//   count TYPE                 -> count N (nodes of that X3D type)
//   caption, status, toolmode, mode, camera
//   where X Y Z                -> pixel PX PY
//   menu X Y                   -> menu ID, then "ID TEXT" per item ("-" a
//                                 separator, "> TEXT" ... "<" a sub-menu)
//   shot FILE.png, save FILE.zvw, export FILE.x3d
//   grid SPACING [snap] [show]  the view's grid (global frame)
//   widget on|off              setting "WidgetVisible" (off by default)
//   pane ID                    -> pane TEXT (35540, 61191-61193)
//   section DEF                opens the cross-section editor on that
//                              Shape's Transform; later lines act in the
//                              editor window
//   view3d                     later lines act in the 3-D view again
//   points                     -> points N, then "X Y" per point of the
//                                 editor's working curve
// Message boxes are answered OK (or their default) and printed as
// "box TEXT".
// LABEL is the DEF name (a carried node's: its carrier's), else the node's
// label. Bad input: a message on
// standard error and exit status 1.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/mfc/msgbox.h"
#include "platform/ui/dialog_template.h"
#include "platform/ui/frame.h"
#include "platform/ui/menu.h"
#include "platform/ui/test_responder.h"
#include "platform/ui/uiapp.h"
#include "studio/document/document_panels.h"
#include "studio/document/tool_mode.h"
#include "studio/document/vrml_doc.h"
#include "studio/modelling/edit_curve.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/shell/studio_app.h"
#include "studio/view/image_writers.h"
#include "studio/view/pick_filter.h"
#include "studio/view/vrml_view.h"

namespace {

// Reads the command line, builds a document with one off-screen window, then turns each script
// line into direct calls on the view or the document and prints the answers on standard output.
// Control goes from main through Run to Step, and a non-zero result from a step ends the run and
// becomes the exit status. Lines act on the current view, which is the 3-D view or an editor
// window made when the document asks its panels for one. Document, panels and view must be wired
// together, and the scene fitted and drawn, before the first line runs.
int Usage() {
  std::fprintf(stderr,
               "usage: view_script [--size WxH] [--ortho] [--view front|top|right|iso] [--plain] "
               "[--background R,G,B] (--new | WORLD) [SCRIPT]\n");
  return 1;
}

// Only the text is lowered, so the tail must be given in lower case: "World.ZVW" matches ".zvw".
// The length test comes first because the index below would wrap around for a text shorter than
// the tail.
bool EndsWithNoCase(const std::string& text, const char* tail) {
  std::size_t n = std::strlen(tail);
  if (text.size() < n) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(text[text.size() - n + i])) != tail[i]) return false;
  return true;
}

// The document's windows as the script sees them: the last status text is
// kept, and the hover timers of the one view are stopped.
class ScriptPanels : public CDocumentPanels {
 public:
  void ShowStatusText(const CString& text) override { status = text; }
  void StopHoverTimers() override {
    // The document already holds this object while it loads the world, before main has a view to
    // store here, hence the null check.
    if (view) view->KillHoverTimer();
  }
  // The New Window command: a frame of the script's size whose view takes
  // what the document holds pending (an editor window).
  void OpenWindowOnActiveView() override {
    auto* frame = new CFrameWnd;
    CCreateContext context;
    context.m_pNewViewClass = RUNTIME_CLASS(CVrmlView);
    context.m_pCurrentDoc = doc;
    if (!frame->LoadFrame(0, WS_OVERLAPPEDWINDOW, nullptr, &context)) return;
    auto* made = dynamic_cast<CVrmlView*>(frame->GetActiveView());
    if (!made) return;
    // Showing the frame and running the pending events may lay the view out again, so its size is
    // set before and after. OnSize is then called directly, so that the initial update works with
    // the script's size.
    frame->MoveWindow(0, 0, width, height);
    made->MoveWindow(0, 0, width, height);
    frame->ShowWindow(SW_SHOWNORMAL);
    AfxPumpEvents();
    made->MoveWindow(0, 0, width, height);
    made->OnSize(0, width, height);
    made->OnInitialUpdate();
    opened = made;
  }
  CString status;
  CVrmlView* view = nullptr;
  CVrmlView* opened = nullptr;
  CVrmlDoc* doc = nullptr;
  int width = 0, height = 0;
};

// Set once in main before the script runs; Label needs it to name nodes that have no DEF name.
CVrmlDoc* g_document = nullptr;

// Tries the node's own DEF name, then its carrier's, then the document's label. The parent counts
// as carrier only when this node is its linked node: an unnamed Shape linked to a Transform named
// "Lid" prints as Lid, while one that is merely among a named group's children gets the document's
// label.
CString Label(CNode__* node) {
  if (!node) return "none";
  if (!node->m_strDefName.IsEmpty()) return node->m_strDefName;
  // A node carried by a Transform of its own goes by the carrier's name.
  if (CNode__* parent = node->GetParent(); parent && parent->m_nNodeKind == kNodeGroup &&
                                           parent->GetLinkedNode() == node && !parent->m_strDefName.IsEmpty())
    return parent->m_strDefName;
  CString label = g_document->GetNodeLabel(node);
  label.Trim();
  return label;
}

// Walks the tree depth first, from a Shape to its geometry and from a group to its children. Nodes
// held elsewhere, such as an appearance, are not reached. A null node ends its branch, so a Shape
// without geometry needs no test. The count is added to, so the caller must start it at 0, and the
// type is compared with regard to case.
void CountType(CNode__* node, const std::string& type, int& count) {
  if (!node) return;
  CString name;
  node->GetTypeName(name, 1);
  if (type == name.GetString()) ++count;
  if (node->m_nNodeKind == kNodeShape) {
    auto* shape = static_cast<CShape*>(node);
    CountType(shape->m_pGeometry, type, count);
  }
  if (CGroup* group = node->m_nNodeKind == kNodeGroup ? node->AsGroup() : nullptr)
    for (POSITION pos = group->m_Children.GetHeadPosition(); pos;)
      CountType(static_cast<CNode__*>(group->m_Children.GetNext(pos)), type, count);
}

void PrintMenu(CMenu* menu) {
  for (int i = 0; i < menu->GetMenuItemCount(); ++i) {
    CString text;
    menu->GetMenuString(static_cast<UINT>(i), text, MF_BYPOSITION);
    // The part after the tab is the shortcut text: "Open\tCtrl+O" prints as "Open".
    if (int tab = text.Find('\t'); tab >= 0) text = text.Left(tab);
    // Sub-menus are tested first, since such an item has no command number of its own to print. Of
    // the rest, only an item with number 0 and no text counts as a separator.
    if (CMenu* sub = menu->GetSubMenu(i)) {
      std::printf("> %s\n", text.GetString());
      PrintMenu(sub);
      std::printf("<\n");
    } else if (menu->GetMenuItemID(i) == 0 && text.IsEmpty()) {
      std::printf("-\n");
    } else {
      std::printf("%u %s\n", menu->GetMenuItemID(i), text.GetString());
    }
  }
}

// Returns the Windows virtual-key code, which for a letter is its upper-case character. Names are
// matched with regard to case, so "x" is unknown. 0 means unknown, and the caller turns it into an
// error.
int VirtualKeyOf(const std::string& key) {
  if (key == "F6") return 0x75;
  if (key == "F7") return 0x76;
  if (key == "F8") return 0x77;
  if (key == "X" || key == "Y" || key == "Z" || key == "D") return key[0];
  if (key == "shift") return VK_SHIFT;
  if (key == "ctrl") return VK_CONTROL;
  if (key == "alt") return VK_MENU;
  return 0;
}

// Holds what lasts from one line to the next. The section and view3d verbs change the view that
// later lines act on, while view3d itself stays at the window main made. The pointers are
// borrowed, and width and height must be the view's client size because Shot sizes its pixel
// buffer by them.
struct Script {
  CVrmlDoc* doc = nullptr;
  CVrmlView* view = nullptr;
  CVrmlView* view3d = nullptr;
  ScriptPanels* panels = nullptr;
  int width = 0, height = 0;
  int line = 0;

  // Returns 1 so that a step can print its message and stop the run in one return statement.
  int Fail(const std::string& text) {
    std::fprintf(stderr, "Error: line %d: %s\n", line, text.c_str());
    return 1;
  }

  // The key flags of the trailing words; false on an unknown word.
  static bool Modifiers(const std::vector<std::string>& words, std::size_t from, UINT& flags) {
    // Cleared first, so a line without trailing words gives 0 and succeeds. "shift ctrl" gives
    // MK_SHIFT | MK_CONTROL, 4 + 8 = 12.
    flags = 0;
    for (std::size_t i = from; i < words.size(); ++i) {
      if (words[i] == "shift")
        flags |= MK_SHIFT;
      else if (words[i] == "ctrl")
        flags |= MK_CONTROL;
      else if (words[i] == "alt")
        flags |= 0x20;
      else
        return false;
    }
    return true;
  }

  // Holds the modifiers while the handlers run.
  static void HoldModifiers(UINT flags, bool down) {
    // Handlers may look at the keyboard state as well as at the flags they are given, so both must
    // agree. Each call with true needs one with false and the same flags, or the keys stay down
    // for later lines. The release also ends a hold that a keydown line began on the same key.
    if (flags & MK_SHIFT) AfxSimulateKeyState(VK_SHIFT, down);
    if (flags & MK_CONTROL) AfxSimulateKeyState(VK_CONTROL, down);
    if (flags & 0x20) AfxSimulateKeyState(VK_MENU, down);
  }

  // Takes view coordinates and converts them, since SetCursorPos works in screen coordinates. The
  // mouse helpers call it before the handler, so code that asks for the cursor finds the same
  // point as the one passed in.
  void MoveCursorTo(int x, int y) {
    POINT p{x, y};
    view->ClientToScreen(&p);
    SetCursorPos(p.x, p.y);
  }

  void Press(int x, int y, UINT flags) {
    MoveCursorTo(x, y);
    view->OnLButtonDown(flags | MK_LBUTTON, CPoint(x, y));
  }
  void Move(int x, int y, UINT flags) {
    MoveCursorTo(x, y);
    // The button flag follows the view's own record, so a move after a press arrives as a drag and
    // one after the release as plain movement, without the script saying which.
    view->OnMouseMove(flags | (view->m_bButtonDown ? MK_LBUTTON : 0), CPoint(x, y));
  }
  void Release(int x, int y, UINT flags) {
    MoveCursorTo(x, y);
    // MK_LBUTTON is left out because the button is no longer down when a button-up message
    // arrives.
    view->OnLButtonUp(flags, CPoint(x, y));
  }

  bool Shot(const std::string& file) {
    // Four bytes a pixel: 400 by 300 needs 480000. The cast makes the whole product a size_t, not
    // an int.
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 4);
    // A cross-section editor has a drawing routine of its own; the kind of the current view
    // decides which picture is taken.
    if (view->m_nViewKind == kViewKindCrossSection) {
      view->AcquireDC();
      view->FitOrthoView(0, nullptr, nullptr);
      view->DrawSectionEditor();
      view->ReleaseGLDC();
      return view->ReadFrame(pixels.data(), pixels.size()) &&
             WritePngFile(file.c_str(), pixels.data(), width, height, pixels.size());
    }
    view->AcquireDC();
    view->FitOrthoView(0, nullptr, nullptr);
    view->DrawScene(nullptr, 0);
    // The result is kept so that the context is released even when reading fails; in that case no
    // file is written.
    const bool drawn = view->ReadFrame(pixels.data(), pixels.size());
    view->ReleaseGLDC();
    return drawn && WritePngFile(file.c_str(), pixels.data(), width, height, pixels.size());
  }

  static bool Int(const std::string& text, int& out) {
    char* end = nullptr;
    // Base 0 also accepts hexadecimal and octal: "0x22" is 34 and "010" is 8. The whole word must
    // be a number, so "12px" is refused, and a refused word leaves the output as it was.
    const long v = std::strtol(text.c_str(), &end, 0);
    if (text.empty() || *end) return false;
    out = static_cast<int>(v);
    return true;
  }

  int Run(std::istream& in) {
    std::string text;
    while (std::getline(in, text)) {
      // Counted before blank lines are skipped, so that an error message gives the line's true
      // place in the script.
      ++line;
      // Cuts at the first "#" wherever it stands, so no argument can contain one. The split below
      // is at white space, so file names and DEF names cannot hold spaces either.
      if (auto hash = text.find('#'); hash != std::string::npos) text.erase(hash);
      std::istringstream words(text);
      std::vector<std::string> w;
      for (std::string word; words >> word;) w.push_back(word);
      if (w.empty()) continue;
      if (int rc = Step(w)) return rc;
      // Output to a pipe is buffered, so without this a program feeding lines one by one would
      // wait for its answers.
      std::fflush(stdout);
    }
    return 0;
  }

  // Runs one line, already split into at least one word. Each branch checks its word count before
  // it uses the arguments, then returns 0 to go on or the result of Fail to stop. Answers such as
  // "none" and "disabled" count as success.
  int Step(const std::vector<std::string>& w) {
    const std::string& verb = w[0];
    int a = 0, b = 0, c = 0, d = 0;
    UINT flags = 0;
    if (verb == "press" || verb == "move" || verb == "release" || verb == "click") {
      if (w.size() < 3 || !Int(w[1], a) || !Int(w[2], b) || !Modifiers(w, 3, flags))
        return Fail("expected: " + verb + " X Y [shift] [ctrl] [alt]");
      // The modifiers are held around the handlers and let go afterwards. A click is a press and a
      // release at the same point, with no move between them.
      HoldModifiers(flags, true);
      if (verb == "press" || verb == "click") Press(a, b, flags);
      if (verb == "move") Move(a, b, flags);
      if (verb == "release" || verb == "click") Release(a, b, flags);
      HoldModifiers(flags, false);
      return 0;
    }
    if (verb == "drag") {
      int steps = 8;
      std::size_t mods = 5;
      if (w.size() < 5 || !Int(w[1], a) || !Int(w[2], b) || !Int(w[3], c) || !Int(w[4], d))
        return Fail("expected: drag X0 Y0 X1 Y1 [STEPS] [mods]");
      // The step count may be left out: in "drag 0 0 80 40 shift" the fifth argument is no number,
      // so steps stays 8 and the word is read as a modifier.
      if (w.size() > 5 && Int(w[5], steps)) mods = 6;
      if (steps < 1 || !Modifiers(w, mods, flags)) return Fail("expected: drag X0 Y0 X1 Y1 [STEPS] [mods]");
      HoldModifiers(flags, true);
      Press(a, b, flags);
      // Multiplying before dividing keeps the whole-number points spread along the line, and the
      // last one falls exactly on the end. From 0 to 100 in 8 steps gives 12, 25, 37 and so on up
      // to 100.
      for (int i = 1; i <= steps; ++i) Move(a + (c - a) * i / steps, b + (d - b) * i / steps, flags);
      Release(c, d, flags);
      HoldModifiers(flags, false);
      return 0;
    }
    if (verb == "keydown" || verb == "keyup") {
      const int key = w.size() == 2 ? VirtualKeyOf(w[1]) : 0;
      if (!key) return Fail("expected: " + verb + " F6|F7|F8|X|Y|Z|D|shift|ctrl|alt");
      const bool down = verb == "keydown";
      // Only modifiers enter the simulated keyboard state, where they stay down until a keyup
      // line. Other keys reach the view through the message alone.
      if (key == VK_SHIFT || key == VK_CONTROL || key == VK_MENU) AfxSimulateKeyState(key, down);
      MSG msg{};
      msg.message = down ? WM_KEYDOWN : WM_KEYUP;
      msg.wParam = static_cast<WPARAM>(key);
      msg.hwnd = view->GetSafeHwnd();
      // The message is handed over directly and does not pass through the queue.
      view->PreTranslateMessage(&msg);
      return 0;
    }
    if (verb == "tool") {
      if (w.size() != 2 || !Int(w[1], a)) return Fail("expected: tool N");
      doc->SetToolMode(a, false);
      return 0;
    }
    if (verb == "command" || verb == "state") {
      if (w.size() != 2 || !Int(w[1], a) || a <= 0) return Fail("expected: " + verb + " ID");
      CCmdUI ui;
      ui.m_nID = static_cast<UINT>(a);
      // The update handler runs before the command, as MFC does for menus and buttons. FALSE keeps
      // an ID from being disabled merely because it has no command handler.
      ui.DoUpdate(view, FALSE);
      if (verb == "state") {
        std::printf("enabled %d checked %d\n", ui.m_bEnabled ? 1 : 0, ui.m_nCheck);
        return 0;
      }
      // A disabled command is not sent, but it is an answer and not an error, so the script goes
      // on.
      if (!ui.m_bEnabled) {
        std::printf("disabled\n");
        return 0;
      }
      view->OnCommand(static_cast<UINT>(a), 0);
      return 0;
    }
    if (verb == "pick") {
      int pickFlags = 0;
      if (w.size() < 3 || w.size() > 4 || !Int(w[1], a) || !Int(w[2], b) || (w.size() == 4 && !Int(w[3], pickFlags)))
        return Fail("expected: pick X Y [FLAGS]");
      CPickFilter filter;
      filter.LoadSettings(view);
      // These start at -1, which is what gets printed for part and axis when the pick does not set
      // them.
      int part = -1, axis = -1, element = -1;
      int dummyRecord = 0;
      // The record pointer is passed only with flag 0x10 and is null otherwise. Neither the record
      // nor the element is printed.
      CNode__* node = view->PickNode(&filter, a, b, nullptr, pickFlags, &part, &axis,
                                     (pickFlags & 0x10) ? &dummyRecord : nullptr, &element);
      if (!node)
        std::printf("pick none\n");
      else
        std::printf("pick %s part %d axis %d\n", Label(node).GetString(), part, axis);
      return 0;
    }
    if (verb == "hover") {
      if (w.size() != 3 || !Int(w[1], a) || !Int(w[2], b)) return Fail("expected: hover X Y");
      // Goes through the ordinary move handler, so after an unreleased press it acts as a step of
      // a drag. The answer is then read from the document's preview node.
      Move(a, b, 0);
      std::printf("hover %s\n", Label(doc->m_pPreviewNode).GetString());
      return 0;
    }
    if (verb == "leave") {
      // The point lies above and to the left of the view, so the cursor is outside when the timer
      // handler runs. Calling that handler directly avoids waiting for a real tick.
      MoveCursorTo(-50, -50);
      view->OnTimer(777);
      std::printf("hover %s\n", Label(doc->m_pPreviewNode).GetString());
      return 0;
    }
    if (verb == "current") {
      std::printf("current %s\n", Label(doc->m_pCurrentNode).GetString());
      return 0;
    }
    if (verb == "count") {
      if (w.size() != 2) return Fail("expected: count TYPE");
      int count = 0;
      CountType(reinterpret_cast<CNode__*>(doc->m_pRootGroup), w[1], count);
      std::printf("count %d\n", count);
      return 0;
    }
    if (verb == "grid") {
      if (w.size() < 2) return Fail("expected: grid SPACING [snap] [show]");
      const double spacing = std::atof(w[1].c_str());
      // Written as a negation so that NaN is refused too. atof gives 0 for a word that is no
      // number, so this test also catches plain text.
      if (!(spacing > 0)) return Fail("grid spacing must be above 0");
      view->m_grid.m_dSpacing = spacing;
      // The minor spacing follows from the spacing just set, so it has to be worked out again.
      view->m_grid.UpdateMinorSpacing();
      // Both switches are cleared before the words are read, so each line states the whole
      // setting: "grid 0.5 snap" snaps to a hidden grid.
      view->m_grid.m_bSnapToGrid = 0;
      view->m_grid.m_bShowGrid = 0;
      for (std::size_t i = 2; i < w.size(); ++i) {
        if (w[i] == "snap")
          view->m_grid.m_bSnapToGrid = 1;
        else if (w[i] == "show")
          view->m_grid.m_bShowGrid = 1;
        else
          return Fail("expected: grid SPACING [snap] [show]");
      }
      return 0;
    }
    if (verb == "widget") {
      if (w.size() != 2 || (w[1] != "on" && w[1] != "off")) return Fail("expected: widget on|off");
      // Only the stored setting changes here; nothing is redrawn by this verb.
      if (CStudioApp* app = CStudioApp::Get()) app->SetSettingInt("Config", "WidgetVisible", w[1] == "on" ? 1 : 0);
      return 0;
    }
    if (verb == "pane") {
      if (w.size() != 2 || !Int(w[1], a)) return Fail("expected: pane ID");
      // The pane handlers are called directly and leave their text in this object, from which it
      // is printed, so no status bar is needed.
      CCmdUI pane;
      pane.m_nID = static_cast<UINT>(a);
      if (a == 35540)
        view->OnUpdateWidgetPane(&pane);
      else if (a >= 61191 && a <= 61193)
        view->OnUpdateAxisPane(&pane);
      else
        return Fail("no such pane");
      std::printf("pane %s\n", pane.m_strText.GetString());
      return 0;
    }
    if (verb == "section") {
      if (w.size() != 2) return Fail("expected: section DEF");
      CNode__* node = doc->FindNodeByDefName(w[1].c_str(), nullptr, nullptr, false);
      // A named group is used itself, and another kind of node leads to its Transform. An unknown
      // name and a node without a Transform both end in the same message.
      CNode__* group = !node ? nullptr : node->m_nNodeKind == kNodeGroup ? node : node->FindTransform();
      if (!group) return Fail("no node named \"" + w[1] + "\"");
      panels->opened = nullptr;
      doc->OpenCrossSectionEditor(group);
      // Success is judged by whether the document can now find an editor view for the group, not
      // by whether this call made a window.
      if (CVrmlView* editor = doc->FindCrossSectionView(group)) {
        view = editor;
      } else {
        return Fail("\"" + w[1] + "\" has no cross section to edit");
      }
      return 0;
    }
    if (verb == "view3d") {
      // Only the target of later lines changes; the editor window stays open.
      view = view3d;
      return 0;
    }
    if (verb == "points") {
      CCurvePointArray* curve = view->m_pCrossSection;
      if (!curve) return Fail("points: not in a cross-section editor");
      std::printf("points %d\n", curve->GetCount());
      // Six significant digits hide rounding noise: 0.30000000000000004 prints as 0.3.
      for (int i = 0; i < curve->GetCount(); ++i) std::printf("%.6g %.6g\n", curve->m_x[i], curve->m_y[i]);
      return 0;
    }
    if (verb == "caption") {
      // The text printed below is the view's stored copy, so it is brought up to date first.
      view->UpdateCaption(false);
      std::printf("caption %s\n", view->m_strCaption.GetString());
      return 0;
    }
    if (verb == "status") {
      std::printf("status %s\n", panels->status.GetString());
      return 0;
    }
    if (verb == "toolmode") {
      std::printf("toolmode %d\n", ToolMode);
      return 0;
    }
    if (verb == "mode") {
      std::printf("mode %d\n", view->m_nInteractionMode);
      return 0;
    }
    if (verb == "camera") {
      std::printf("ppu %.9g\n", view->m_dPixelsPerUnit);
      return 0;
    }
    if (verb == "where") {
      double p[3];
      for (int k = 0; k < 3; ++k) {
        char* end = nullptr;
        // Tested on the first pass, before a word is indexed. The check after strtod refuses
        // trailing characters, as in "1.5m".
        if (w.size() != 4) return Fail("expected: where X Y Z");
        p[k] = std::strtod(w[static_cast<std::size_t>(k) + 1].c_str(), &end);
        if (*end) return Fail("expected: where X Y Z");
      }
      // Uses the current view's projection, so the pixel can be given to press or pick while that
      // view stays current.
      const CPoint px = view->WorldToScreenPoint(p[0], p[1], p[2]);
      std::printf("pixel %ld %ld\n", static_cast<long>(px.x), static_cast<long>(px.y));
      return 0;
    }
    if (verb == "menu") {
      if (w.size() != 3 || !Int(w[1], a) || !Int(w[2], b)) return Fail("expected: menu X Y");
      CTestResponder responder;
      bool shown = false;
      // The menu exists only while the context-menu handler is running, so it is printed from
      // inside this callback. Returning 0 chooses no item, so no command follows.
      responder.AnswerMenu([&](CMenu& menu) -> UINT {
        shown = true;
        std::printf("menu %u\n", view->m_nLastContextMenu);
        PrintMenu(&menu);
        return 0;
      });
      POINT p{a, b};
      // OnContextMenu takes a screen point, unlike the mouse handlers, which take view
      // coordinates.
      view->ClientToScreen(&p);
      view->OnContextMenu(view, CPoint(p.x, p.y));
      if (!shown) std::printf("menu none\n");
      return 0;
    }
    if (verb == "shot" || verb == "save" || verb == "export") {
      if (w.size() != 2) return Fail("expected: " + verb + " FILE");
      std::error_code error;
      const std::string file = std::filesystem::absolute(w[1], error).string();
      bool ok = false;
      if (verb == "shot") ok = Shot(file);
      if (verb == "save") ok = doc->OnSaveDocument(file.c_str()) != FALSE;
      if (verb == "export") ok = doc->ExportScene(file.c_str(), 0x22, nullptr);
      if (!ok) return Fail(file + ": could not be written");
      return 0;
    }
    return Fail("unknown verb \"" + verb + "\"");
  }
};

}  // namespace

int main(int argc, char** argv) {
  int width = 400, height = 300;
  bool ortho = false, plain = false, newWorld = false, background = false;
  double colour[3] = {0.3, 0.3, 0.3};
  std::string viewName, world, scriptFile;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--size" && i + 1 < argc) {
      // Both numbers are needed and each must lie from 16 to 4096: "800x600" passes, while "800"
      // and "5000x300" end in the usage text.
      if (std::sscanf(argv[++i], "%dx%d", &width, &height) != 2 || width < 16 || height < 16 || width > 4096 ||
          height > 4096)
        return Usage();
    } else if (a == "--ortho") {
      ortho = true;
    } else if (a == "--plain") {
      plain = true;
    } else if (a == "--view" && i + 1 < argc) {
      viewName = argv[++i];
    } else if (a == "--background" && i + 1 < argc) {
      if (std::sscanf(argv[++i], "%lf,%lf,%lf", &colour[0], &colour[1], &colour[2]) != 3) return Usage();
      background = true;
    } else if (a == "--new") {
      newWorld = true;
    } else if (!a.empty() && a[0] == '-') {
      // An option that lacks its value also ends here: "--size" as the last word fails the test
      // above and starts with a dash.
      return Usage();
    } else if (!newWorld && world.empty()) {
      // The first plain word is the world unless --new came before it, in which case it is the
      // script. So --new has to stand ahead of the script name.
      world = a;
    } else if (scriptFile.empty()) {
      scriptFile = a;
    } else {
      return Usage();
    }
  }
  if (world.empty() && !newWorld) return Usage();
  {
    std::error_code error;
    // Paths are made absolute before the application starts, so a later change of working
    // directory cannot affect them.
    if (!world.empty()) world = std::filesystem::absolute(world, error).string();
    if (!scriptFile.empty()) scriptFile = std::filesystem::absolute(scriptFile, error).string();
  }
  std::ifstream scriptStream;
  if (!scriptFile.empty()) {
    scriptStream.open(scriptFile);
    if (!scriptStream) {
      std::fprintf(stderr, "Error: %s: the script could not be read\n", scriptFile.c_str());
      return 1;
    }
  }
  // Qt chooses its platform when the application object is made, so this must come first. A value
  // already in the environment is kept, which lets the windows be shown on a real display.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);

  AfxEnsureUiApplication();
  AfxLoadResourceFolder(ZORV_STAGE_DIR "/stf");
  CStudioApp app;
  app.m_installDir = ZORV_STAGE_DIR "/";
  app.m_bBatch = 1;
  // The widget starts hidden whatever an earlier run left.
  app.SetSettingInt("Config", "WidgetVisible", 0);
  // After the application, which installs a handler of its own.
  AfxSetMessageBoxHandler([](LPCTSTR text, UINT type, UINT) {
    std::printf("box %s\n", text);
    // Answering at once keeps a message box from waiting for a user who is not there.
    return AfxDefaultMessageBoxAnswer(type);
  });

  auto* document = new CVrmlDoc;
  g_document = document;
  document->OnNewDocument();
  auto* panels = new ScriptPanels;
  // Attached before the world is read, so that status texts sent during loading are kept.
  document->m_pPanels = panels;
  if (!newWorld) {
    bool ok;
    // A ".zvw" file is opened as the document, and any other file is imported into the new one. An
    // open can return success and still be marked as refused, so both are checked.
    if (EndsWithNoCase(world, ".zvw"))
      ok = document->OnOpenDocument(world.c_str()) && !document->m_bOpenRefused;
    else
      ok = document->ImportWeb3DFile(world.c_str(), nullptr, nullptr, 4, nullptr) != nullptr;
    if (!ok) {
      std::fprintf(stderr, "Error: %s: the world could not be read\n", world.c_str());
      return 1;
    }
  }

  auto* frame = new CFrameWnd;
  CCreateContext context;
  context.m_pNewViewClass = RUNTIME_CLASS(CVrmlView);
  context.m_pCurrentDoc = document;
  if (!frame->LoadFrame(0, WS_OVERLAPPEDWINDOW, nullptr, &context)) {
    std::fprintf(stderr, "Error: the view window could not be made\n");
    return 1;
  }
  auto* view = dynamic_cast<CVrmlView*>(frame->GetActiveView());
  if (!view) {
    std::fprintf(stderr, "Error: the view window could not be made\n");
    return 1;
  }
  panels->view = view;
  panels->doc = document;
  frame->MoveWindow(0, 0, width, height);
  view->MoveWindow(0, 0, width, height);
  frame->ShowWindow(SW_SHOWNORMAL);
  AfxPumpEvents();
  view->MoveWindow(0, 0, width, height);
  view->OnSize(0, width, height);
  // The size is read back because the window may not have got exactly what was asked for. From
  // here on, the pictures and the editor windows use the real client size.
  RECT rc;
  view->GetClientRect(&rc);
  width = rc.right;
  height = rc.bottom;
  panels->width = width;
  panels->height = height;
  view->m_nViewKind = kViewKind3D;
  view->m_bOrthographic = ortho ? 1 : 0;
  if (background) {
    view->m_bOwnBackground = 1;
    for (int k = 0; k < 3; ++k) view->m_backgroundColour[k] = colour[k];
  }
  if (plain) {
    view->m_grid.m_bShowGrid = 0;
    view->m_bShowGroundAxis = 0;
    view->m_bAlwaysShowIcons = 0;
    view->m_nShowIfSelected = 0;
    view->m_bShowViewpointLightIcons = 0;
    view->m_bShowUtilityIcons = 0;
    view->m_bShowTitleBar = 0;
  }
  // The direction is set before the zoom below, because what fits the window depends on where the
  // view looks from.
  if (!viewName.empty()) {
    if (viewName == "front")
      view->SetFrontView();
    else if (viewName == "top")
      view->SetTopView();
    else if (viewName == "right")
      view->SetRightView();
    else if (viewName == "iso")
      view->SetIsoView();
    else
      return Usage();
  }
  view->ZoomToFit(nullptr);
  // Draws once with the context held, so that the first script line meets a view already fitted
  // and drawn.
  view->AcquireDC();
  view->FitOrthoView(0, nullptr, nullptr);
  view->DrawScene(nullptr, 0);
  view->ReleaseGLDC();

  Script script;
  script.doc = document;
  script.view = view;
  script.view3d = view;
  script.panels = panels;
  script.width = width;
  script.height = height;
  const int rc2 = script.Run(scriptFile.empty() ? std::cin : scriptStream);
  // _Exit does not flush the standard streams, so output still in the buffer would be lost without
  // this.
  std::fflush(stdout);
  // The process ends here: the windows and the document go with it.
  std::_Exit(rc2);
}
