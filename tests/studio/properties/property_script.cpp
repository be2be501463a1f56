// property_script (--new | WORLD) [SCRIPT]: the studio's application and main
// frame off screen, with scratch settings and the test responder; opens
// WORLD (imported unless it is a .zvw world file) and runs the script's lines
// (standard input without SCRIPT) against the node property sheet.
//
// Verbs:
//   select DEF | select-nth TYPE N | create KIND [X Y Z]
//   select-field OWNER NAME  the field declaration NAME of the Script with DEF
//                         name OWNER or of the PROTO named OWNER
//       -> "selected LABEL" or "selected none"
//   fields -> "field NAME ACCESS TYPE" per field declaration of the current
//             node (a Script, a PROTO declaration, interface or instance)
//   tabs -> "code C", "tab I icon N tip "TIP" page CLASS" lines, "active I"
//   page CLASS|I          activates a page
//   set ID TEXT           types into a control of the active page, then leaves it
//   type ID TEXT          types without leaving (TEXT and dump's texts use the
//                         escapes \n, \t and \\)
//   command ID            a command through the main frame to the active view
//                         and document
//   click ID | choose ID TEXT|#I | slider ID POS | key enter|escape
//   dump -> "page CLASS", then one "ctl ..." line per control (lists and
//           combo boxes add "sel I" and "item" lines)
//   expect TEMPLATE ACTIONS  the next modal dialog of that template runs the
//           ';'-separated actions set ID TEXT, click ID, choose ID TEXT, ok, cancel,
//           dump (prints "dialog TEMPLATE" and the dialog's "ctl" lines)
//   expect-file PATH | expect-color R G B
//   value FIELD           the current node's field as one line of text (a
//                         Script's url: its source text)
//   undo | redo | save FILE.zvw | export FILE.x3d | shot FILE.png
// Message boxes get their default answer and are printed as box "TEXT".
// A bad line: a message on standard error and exit status 1.
#include <QPixmap>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ui/commdlg.h"
#include "platform/ui/frame.h"
#include "platform/ui/test_responder.h"
#include "platform/ui/uiapp.h"
#include "platform/ui/winmsg.h"
#include "studio/document/vrml_doc.h"
#include "studio/properties/node_page.h"
#include "studio/properties/node_prop_sheet.h"
#include "studio/scene/field_values.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/group.h"
#include "studio/shell/child_frame.h"
#include "studio/shell/document_windows.h"
#include "studio/shell/main_frame.h"
#include "studio/shell/startup_splash.h"
#include "studio/view/vrml_view.h"
#include "tests/studio/roundtrip/scene_lister.h"
#include "tests/studio/shell/shell_test_support.h"

namespace {

// Thrown by any helper below when a script line can't be carried out. It unwinds to main, which
// adds the line number and ends the run. What the line did before the throw stays done, and the
// event pump and box printing at the end of Run are skipped for it.
struct BadLine {
  std::string message;
};

// Keeps each text on one output line, so that a test can compare output line by line. Carriage
// returns are dropped: an edit's "a", CR, LF, "b" prints as a\nb, and Unquote turns that back into
// CR LF. Double quotes pass through unchanged.
std::string Quote(const CString& text) {
  std::string out;
  for (const char* p = text.GetString(); *p; ++p) {
    if (*p == '\\') out += "\\\\";
    else if (*p == '\n') out += "\\n";
    else if (*p == '\t') out += "\\t";
    else if (*p == '\r') continue;
    else out += *p;
  }
  return out;
}

// The escapes of Quote read back: "\n" a line break (CR LF, as edits
// hold them), "\t" a tab, "\\" a backslash.
std::string Unquote(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // A backslash that ends the text has nothing to escape and is kept as it is.
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    // The increment consumes the escaped character too, so "\\n" (two backslashes, then n) gives
    // one backslash and an n, not a line break. An unknown escape such as \q keeps both of its
    // characters.
    const char next = text[++i];
    if (next == 'n') out += "\r\n";
    else if (next == 't') out += '\t';
    else if (next == '\\') out += '\\';
    else out += std::string("\\") + next;
  }
  return out;
}

// The whole text must be a decimal number: "12x" and "12 " throw. Empty text needs its own test,
// because strtol then stops at the terminator, just as it does after a good number.
int Number(const std::string& text) {
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end) throw BadLine{"not a number: " + text};
  return static_cast<int>(value);
}

// The words that dump prints after a control's id. Kinds without a case of their own print as
// "window".
const char* KindName(ZorvCtlKind kind) {
  switch (kind) {
    case ZorvCtlKind::Static: return "static";
    case ZorvCtlKind::Picture: return "picture";
    case ZorvCtlKind::Frame: return "frame";
    case ZorvCtlKind::Group: return "group";
    case ZorvCtlKind::Edit: return "edit";
    case ZorvCtlKind::Button: return "button";
    case ZorvCtlKind::Check: return "check";
    case ZorvCtlKind::Radio: return "radio";
    case ZorvCtlKind::Combo: return "combo";
    case ZorvCtlKind::List: return "list";
    case ZorvCtlKind::Progress: return "progress";
    case ZorvCtlKind::Slider: return "slider";
    case ZorvCtlKind::ScrollBar: return "scrollbar";
    case ZorvCtlKind::Tab: return "tab";
    case ZorvCtlKind::Tree: return "tree";
    case ZorvCtlKind::ListView: return "listview";
    default: return "window";
  }
}

// Chooses an entry of a combo box or list box by its text or "#index".
bool Choose(CWnd* control, const std::string& choice) {
  // "#2" picks the entry with index 2, counted from 0. A lone "#" is looked up as text, because
  // the index form needs at least one more character. An entry whose text starts with "#" and goes
  // on can therefore be chosen only by its index.
  int index = -1;
  if (auto* combo = dynamic_cast<CComboBox*>(control)) {
    index = choice.size() > 1 && choice[0] == '#' ? Number(choice.substr(1)) : combo->FindStringExact(-1, choice.c_str());
    if (index < 0 || index >= combo->GetCount()) return false;
    // Only the selection is set here. The choose verb sends the page its change notification
    // afterwards; a choose step inside a dialog sends none.
    combo->SetCurSel(index);
    return true;
  }
  if (auto* list = dynamic_cast<CListBox*>(control)) {
    index = choice.size() > 1 && choice[0] == '#' ? Number(choice.substr(1)) : list->FindStringExact(-1, choice.c_str());
    if (index < 0 || index >= list->GetCount()) return false;
    list->SetCurSel(index);
    return true;
  }
  return false;
}

// Runs script lines one at a time against one document. Between lines it remembers only how many
// message boxes it has printed. The sheet, the active page and its controls are looked up again
// for each use, because a selection or an undo may rebuild the pages and leave an old pointer
// dangling.
class Script {
 public:
  Script(CVrmlDoc* doc, CMainFrame* frame, CTestResponder& responder, const std::string& folder)
      : doc_(doc), frame_(frame), responder_(responder), folder_(folder) {}

  void Run(const std::string& line) {
    std::istringstream in(line);
    std::string verb;
    in >> verb;
    // Blank lines and lines that start with "#" do nothing, but main still counts them.
    if (verb.empty() || verb[0] == '#') return;
    std::string rest;
    std::getline(in, rest);
    // Only the one blank after the verb goes. Further blanks belong to the argument, so "set 1010
    // a" types " a" with its leading blank.
    if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
    Do(verb, rest);
    // Work that the verb left in the event queue finishes before the next line runs. The boxes are
    // printed after it, so that one raised by queued work appears under the line that caused it.
    AfxPumpEvents();
    PrintBoxes();
  }

 private:
  CNodePropSheet* Sheet() {
    CNodePropSheet* sheet = TestApp().m_pPropSheet;
    if (!sheet) throw BadLine{"no property sheet"};
    return sheet;
  }
  CNodePage* ActivePage() {
    auto* page = dynamic_cast<CNodePage*>(Sheet()->GetActivePage());
    if (!page) throw BadLine{"no active page"};
    return page;
  }
  CWnd* Control(const std::string& id) {
    CWnd* control = ActivePage()->GetDlgItem(Number(id));
    if (!control) throw BadLine{"no control " + id + " on the active page"};
    return control;
  }
  // Cuts at the first blank only: "1010 a b" gives "1010" and "a b". Without a blank the second
  // part is empty, so "set 1010" clears the control.
  static std::pair<std::string, std::string> Split(const std::string& rest) {
    const size_t blank = rest.find(' ');
    if (blank == std::string::npos) return {rest, ""};
    return {rest.substr(0, blank), rest.substr(blank + 1)};
  }
  void PrintBoxes() {
    // The responder's list is read from where the last call stopped, so each box is printed once.
    // This relies on nobody clearing the list during the run.
    const auto& boxes = responder_.MessageBoxes();
    for (; boxesShown_ < boxes.size(); ++boxesShown_)
      std::printf("box \"%s\"\n", Quote(boxes[boxesShown_].text).c_str());
  }
  void Selected() {
    CNode__* node = doc_->m_pCurrentNode;
    if (node)
      std::printf("selected %s\n", Quote(doc_->GetNodeLabel(node)).c_str());
    else
      std::printf("selected none\n");
  }
  // Returns the first match in the lister's order, or null. The walk goes on after a hit, but
  // match isn't called again, which matters for a match that counts, as in select-nth.
  CNode__* FindNode(const std::function<bool(CNode__*, const CString&)>& match) {
    CNode__* found = nullptr;
    SceneLister lister([&](CNode__* node, const CString& element, int) {
      if (!found && match(node, element)) found = node;
    });
    if (doc_->m_pRootGroup) lister.ListChildrenOf(doc_->m_pRootGroup);
    return found;
  }

  // The "field" declarations of a Script, or of a PROTO's interface.
  static std::vector<CGenericNode*> DeclarationsOf(CVrmlDoc* doc, CGenericNode* node) {
    std::vector<CGenericNode*> out;
    if (!node) return out;
    // Where the declarations hang depends on the node: a Script holds them itself, a PROTO
    // declaration holds them in its ProtoInterface child, and an instance has to be traced to its
    // declaration through the document. When that holder can't be found, the result is empty.
    CGenericNode* holder = node;
    if (node->m_strNodeType == "ProtoDeclare" || node->m_strNodeType == "ExternProtoDeclare")
      holder = node->FindChildOfType("ProtoInterface", false);
    else if (node->m_strNodeType == "ProtoInstance")
      holder = doc->FindProtoDeclarationParts(node, nullptr);
    if (!holder) return out;
    CObList list;
    FindGenericNodesBelow(holder, "field", list, false);
    for (POSITION pos = list.GetHeadPosition(); pos;) out.push_back(static_cast<CGenericNode*>(list.GetNext(pos)));
    return out;
  }
  CNode__* FindFieldDeclaration(const std::string& owner, const std::string& name) {
    // A Script is known by its DEF name, a PROTO declaration by its name field; PROTO instances
    // are not considered. The first owner that matches decides: if it lacks the field the result
    // is null, even if a later owner of the same name has it.
    CNode__* holder = FindNode([&](CNode__* n, const CString&) {
      CGenericNode* g = n->AsGenericNode();
      if (!g) return false;
      if (g->m_strNodeType == "Script") return n->m_strDefName == owner.c_str();
      return (g->m_strNodeType == "ProtoDeclare" || g->m_strNodeType == "ExternProtoDeclare") &&
             g->GetFieldValueText("name") == owner.c_str();
    });
    for (CGenericNode* field : DeclarationsOf(doc_, holder ? holder->AsGenericNode() : nullptr))
      if (field->GetFieldValueText("name") == name.c_str()) return field;
    return nullptr;
  }
  void Fields() {
    CNode__* node = doc_->m_pCurrentNode;
    if (!node) throw BadLine{"no current node"};
    // A current node that isn't generic gives an empty list, so nothing is printed and the line
    // still succeeds.
    for (CGenericNode* field : DeclarationsOf(doc_, node->AsGenericNode()))
      std::printf("field %s %s %s\n", Quote(field->GetFieldValueText("name")).c_str(),
                  Quote(field->GetFieldValueText("accessType")).c_str(), Quote(field->GetFieldValueText("type")).c_str());
  }

  void Create(const std::string& rest) {
    std::istringstream in(rest);
    std::string kind;
    // Coordinates that are missing or unreadable stay 0: "create box 5" places the box at 5 0 0.
    // The extrusion is made without using the point.
    double point[3] = {0, 0, 0};
    in >> kind >> point[0] >> point[1] >> point[2];
    CGroup* made = nullptr;
    if (kind == "box") made = doc_->CreatePrimitiveAt(1, point);
    else if (kind == "sphere") made = doc_->CreatePrimitiveAt(2, point);
    else if (kind == "cone") made = doc_->CreatePrimitiveAt(3, point);
    else if (kind == "cylinder") made = doc_->CreatePrimitiveAt(4, point);
    else if (kind == "text") made = doc_->CreatePrimitiveAt(29, point);
    else if (kind == "group") made = doc_->CreateGroup(point, nullptr, false, 0);
    else if (kind == "switch") made = doc_->CreateSwitch(point);
    else if (kind == "light") made = doc_->CreateLight(point, nullptr, false);
    else if (kind == "viewpoint") made = doc_->CreateViewpoint(point, nullptr, false);
    else if (kind == "fog") made = doc_->CreateFog(point);
    else if (kind == "navinfo") made = doc_->CreateNavigationInfo(point);
    else if (kind == "sound") made = doc_->CreateSound(point);
    else if (kind == "background") made = doc_->CreateBackground(point);
    else if (kind == "inline") made = doc_->CreateInline(point);
    else if (kind == "sensor") made = doc_->CreateSensor(point, nullptr, false, 0);
    else if (kind == "animation") made = doc_->CreateAnimationNode(point, nullptr, false);
    else if (kind == "extrusion") made = doc_->CreateExtrusion(1, nullptr, nullptr);
    else if (kind == "joint") made = doc_->CreateHAnimNode(1, point);
    else throw BadLine{"unknown kind: " + kind};
    // Some create calls may leave nothing current, and the new node is then selected here, so that
    // the page verbs on the following lines have something to act on.
    if (made && doc_->m_pCurrentNode == nullptr) doc_->SetCurrentNode(made, true);
    // Selects the current node once more when the application has no sheet yet, since the page
    // verbs throw without one.
    if (made && !TestApp().m_pPropSheet) doc_->SetCurrentNode(doc_->m_pCurrentNode, true);
    // Prints the current node, not the returned group. For a primitive these differ: "create box"
    // reports the Box shape and not the Transform that carries it.
    Selected();
  }

  void Tabs() {
    CNodePropSheet* sheet = Sheet();
    std::printf("code %d\n", sheet->GetPageSetCode());
    CTabCtrl* bar = sheet->GetTabControl();
    for (int i = 0; bar && i < sheet->GetPageCount(); ++i) {
      // Asks for the picture index alone. It starts as -1, which is what gets printed if the tab
      // bar fills in nothing.
      TCITEM item{TCIF_IMAGE, 0, 0, nullptr, 0, -1, 0};
      bar->GetItem(i, &item);
      RECT r{};
      bar->GetItemRect(i, &r);
      CString tip;
      if (CToolTipCtrl* tips = sheet->GetTabToolTips()) {
        MSG msg{};
        msg.message = WM_MOUSEMOVE;
        tips->RelayEvent(&msg);
        // The tip is looked up at the middle of the tab: one that spans 10 to 50 is probed at 30.
        // A sheet without tool tips prints an empty tip.
        tip = tips->TipFor(bar, {(r.left + r.right) / 2, (r.top + r.bottom) / 2});
      }
      std::printf("tab %d icon %d tip \"%s\" page %s\n", i, item.iImage, Quote(tip).c_str(),
                  sheet->GetPage(i)->GetRuntimeClass()->m_lpszClassName);
    }
    std::printf("active %d\n", sheet->GetActiveIndex());
  }

  void Page(const std::string& which) {
    CNodePropSheet* sheet = Sheet();
    for (int i = 0; i < sheet->GetPageCount(); ++i)
      if (which == sheet->GetPage(i)->GetRuntimeClass()->m_lpszClassName || which == std::to_string(i)) {
        // The page is found by its class name or by its index from 0, and the first that fits is
        // taken.
        sheet->SetActivePage(i);
        return;
      }
    throw BadLine{"no page " + which};
  }

  void Dump() {
    CNodePage* page = ActivePage();
    std::printf("page %s\n", page->GetRuntimeClass()->m_lpszClassName);
    DumpControls(page);
  }

  // Serves both the dump verb and the dump step of an expected dialog, so it takes any window and
  // needs no Script object.
  static void DumpControls(CWnd* page) {
    // Tries every 16-bit id in rising order. The output order thus depends on the ids alone and
    // not on how the page creates its controls, and each id gives at most one line.
    for (int id = 0; id < 0x10000; ++id) {
      CWnd* control = page->GetDlgItem(id);
      if (!control) continue;
      CString text;
      control->GetWindowText(text);
      int checked = 0;
      // Controls that aren't buttons print "checked 0", so that every ctl line has the same
      // fields.
      if (auto* button = dynamic_cast<CButton*>(control)) checked = button->GetCheck();
      std::printf("ctl %d %s enabled %d visible %d checked %d text \"%s\"\n", id, KindName(control->GetControlKind()),
                  control->IsWindowEnabled() ? 1 : 0, control->IsWindowVisible() ? 1 : 0, checked,
                  Quote(text).c_str());
      if (auto* combo = dynamic_cast<CComboBox*>(control)) {
        std::printf("sel %d\n", combo->GetCurSel());
        for (int i = 0; i < combo->GetCount(); ++i) {
          CString item;
          combo->GetLBText(i, item);
          std::printf("item \"%s\"\n", Quote(item).c_str());
        }
      } else if (auto* list = dynamic_cast<CListBox*>(control)) {
        std::printf("sel %d\n", list->GetCurSel());
        for (int i = 0; i < list->GetCount(); ++i) {
          CString item;
          list->GetText(i, item);
          std::printf("item \"%s\"\n", Quote(item).c_str());
        }
      }
    }
  }

  // The current node's field by its X3D name: the node's own, then its
  // geometry's (a Shape), then its carrier Transform's.
  void Value(const std::string& field) {
    CNode__* node = doc_->m_pCurrentNode;
    if (!node) throw BadLine{"no current node"};
    // The DEF name is a member of the node and not one of its fields, so it is answered before the
    // field lookup.
    if (field == "DEF") {
      std::printf("%s\n", Quote(node->m_strDefName).c_str());
      return;
    }
    // A Script with source text prints that text for url. With empty text, url goes through the
    // ordinary lookup below.
    if (CGenericNode* script = node->AsGenericNodeOfType("Script"); script && field == "url" && !script->GetText().IsEmpty()) {
      std::printf("%s\n", Quote(script->GetText()).c_str());
      return;
    }
    std::vector<CNode__*> owners{node};
    if (CNode__* geometry = node->GetShapeGeometry()) owners.push_back(geometry);
    if (CGroup* carrier = node->FindTransform()) owners.push_back(carrier);
    // The order of owners settles names that several of them have: the node itself wins over its
    // geometry, and that wins over the carrier.
    for (CNode__* owner : owners) {
      // The field's type isn't known from its name, so one value of each type is offered to the
      // owner. The first that it accepts is formatted and printed.
      std::vector<CField*> candidates{new CBoolField("SFBool", field.c_str()),   new CIntField("SFInt32", field.c_str()),
                                      new CFloatField("SFFloat", field.c_str()), new CVectorField("SFVec2f", field.c_str(), 2),
                                      new CVectorField("SFVec3f", field.c_str(), 3),
                                      new CVectorField("SFRotation", field.c_str(), 4),
                                      new CStringField("SFString", field.c_str())};
      bool found = false;
      // The loop runs to its end even after a hit, because each candidate must be deleted; the
      // found flag only stops further tries.
      for (CField* value : candidates) {
        if (!found && owner->SetFieldFromAttribute(doc_, field.c_str(), value, 0)) {
          CString text;
          value->FormatValue(text, true, nullptr);
          std::printf("%s\n", Quote(text).c_str());
          found = true;
        }
        delete value;
      }
      if (found) return;
    }
    throw BadLine{"no field " + field};
  }

  void Expect(const std::string& rest) {
    auto [id, actions] = Split(rest);
    const UINT templateId = static_cast<UINT>(Number(id));
    std::vector<std::string> steps;
    std::stringstream list(actions);
    // "set 1010 a b; ok" becomes the steps "set 1010 a b" and "ok". Blanks before a step are
    // trimmed, those after it stay part of its text, and a text can't contain a semicolon.
    for (std::string step; std::getline(list, step, ';');) {
      while (!step.empty() && step.front() == ' ') step.erase(0, 1);
      if (!step.empty()) steps.push_back(step);
    }
    // This only registers the steps; they run when the dialog opens, during a later line. They are
    // captured by value because the locals here are gone by then. A step whose control isn't there
    // is passed over, unlike on a page, where it ends the run.
    responder_.ExpectDialog(templateId, [steps, templateId](CDialog& dialog) {
      for (const std::string& step : steps) {
        auto [verb, args] = Split(step);
        auto [control, text] = Split(args);
        if (verb == "set") {
          if (CWnd* c = dialog.GetDlgItem(std::atoi(control.c_str()))) c->SetWindowText(Unquote(text).c_str());
        } else if (verb == "click") {
          dialog.PressButton(std::atoi(control.c_str()));
        } else if (verb == "choose") {
          if (CWnd* c = dialog.GetDlgItem(std::atoi(control.c_str()))) Choose(c, text);
        } else if (verb == "ok") {
          dialog.OnOK();
        } else if (verb == "cancel") {
          dialog.OnCancel();
        } else if (verb == "dump") {
          std::printf("dialog %u\n", templateId);
          DumpControls(&dialog);
        }
        // ok, cancel or a pressed button may have ended the dialog, and the steps that remain must
        // not touch it then.
        if (dialog.HasEnded()) return;
      }
    });
  }

  void Do(const std::string& verb, const std::string& rest) {
    auto [first, second] = Split(rest);
    if (verb == "select") {
      // The whole rest of the line is the DEF name. Without a match the selection is cleared and
      // "selected none" is printed; this is not a bad line.
      doc_->SetCurrentNode(FindNode([&](CNode__* n, const CString&) { return n->m_strDefName == rest.c_str(); }), true);
      Selected();
    } else if (verb == "select-nth") {
      // N counts from 1. With N = 2 the first node of the type lowers the counter to 1 and the
      // second lowers it to 0, which matches. The type is compared first, so that other nodes
      // don't count.
      int wanted = Number(second);
      CNode__* node = FindNode([&](CNode__*, const CString& element) {
        return element == first.c_str() && --wanted == 0;
      });
      doc_->SetCurrentNode(node, true);
      Selected();
    } else if (verb == "select-field") {
      doc_->SetCurrentNode(FindFieldDeclaration(first, second), true);
      Selected();
    } else if (verb == "fields") {
      Fields();
    } else if (verb == "create") {
      Create(rest);
    } else if (verb == "tabs") {
      Tabs();
    } else if (verb == "page") {
      Page(rest);
    } else if (verb == "set" || verb == "type") {
      CWnd* control = Control(first);
      control->SetWindowText(Unquote(second).c_str());
      // Leaving the control is what makes the page take the text over. After "type" the text is
      // only in the control, so that a script can test what enter or escape does with it.
      if (verb == "set") ActivePage()->OnCommand(static_cast<UINT>(Number(first)), EN_KILLFOCUS);
    } else if (verb == "click") {
      // Called for its check alone: a missing control ends the run here instead of being pressed.
      Control(first);
      ActivePage()->PressButton(Number(first));
    } else if (verb == "choose") {
      if (!Choose(Control(first), second)) throw BadLine{"no entry " + second};
      // Setting a selection from code is followed by the notification that a user's choice would
      // send, so that the page reacts to it.
      ActivePage()->OnCommand(static_cast<UINT>(Number(first)),
                              dynamic_cast<CComboBox*>(Control(first)) ? CBN_SELCHANGE : LBN_SELCHANGE);
    } else if (verb == "slider") {
      auto* slider = dynamic_cast<CSliderCtrl*>(Control(first));
      if (!slider) throw BadLine{"not a slider: " + first};
      slider->SetPos(Number(second));
      // Moving the slider alone doesn't tell the page, so the scroll message is passed to it
      // directly, with the position but no control pointer.
      ActivePage()->OnHScroll(SB_THUMBPOSITION, static_cast<UINT>(Number(second)), nullptr);
    } else if (verb == "key") {
      MSG msg{};
      msg.message = WM_KEYUP;
      if (rest == "enter") msg.wParam = VK_RETURN;
      else if (rest == "escape") msg.wParam = VK_ESCAPE;
      else throw BadLine{"unknown key: " + rest};
      // The key goes straight to the active page as a key release, whichever control has the
      // focus.
      ActivePage()->PreTranslateMessage(&msg);
    } else if (verb == "dump") {
      Dump();
    } else if (verb == "command") {
      // Through the main frame to the active view and its document.
      frame_->OnCommand(static_cast<UINT>(Number(first)), 0);
      AfxPumpEvents();
    } else if (verb == "expect") {
      Expect(rest);
    } else if (verb == "expect-file") {
      const std::string path = rest;
      // Registered under template 0, unlike the dialogs of the expect verb, which name their
      // template. The path is copied into the handler, which runs only when a later line opens the
      // dialog.
      responder_.ExpectDialog(0, [path](CDialog& dialog) {
        if (auto* file = dynamic_cast<CFileDialog*>(&dialog)) file->SetChosenPath(path.c_str());
        dialog.OnOK();
      });
    } else if (verb == "expect-color") {
      std::istringstream in(rest);
      int r = 0, g = 0, b = 0;
      // All three numbers are needed. Checking them here reports the mistake on this line and not
      // when the dialog opens.
      if (!(in >> r >> g >> b)) throw BadLine{"expect-color needs R G B"};
      responder_.ExpectDialog(0, [r, g, b](CDialog& dialog) {
        if (auto* colour = dynamic_cast<CColorDialog*>(&dialog)) colour->m_cc.rgbResult = RGB(r, g, b);
        dialog.EndDialog(IDOK);
      });
    } else if (verb == "value") {
      Value(rest);
    } else if (verb == "undo") {
      doc_->Undo();
    } else if (verb == "redo") {
      doc_->Redo();
    } else if (verb == "save") {
      if (!doc_->OnSaveDocument(rest.c_str())) throw BadLine{"cannot save " + rest};
    } else if (verb == "export") {
      doc_->ExportScene(rest.c_str(), 0xA2, nullptr);
    } else if (verb == "shot") {
      // The idle work first (a sheet that grew gets its room there).
      for (LONG count = 0; count < 8 && TestApp().OnIdle(count); ++count) {
      }
      AfxPumpEvents();
      if (!frame_->GetQWidget()->grab().save(QString::fromStdString(rest), "PNG")) throw BadLine{"cannot write " + rest};
    } else {
      throw BadLine{"unknown verb: " + verb};
    }
  }

  // Borrowed pointers. main closes the document and destroys the frame while this object still
  // exists, so no line may be run after that.
  CVrmlDoc* doc_;
  CMainFrame* frame_;
  CTestResponder& responder_;
  std::string folder_;
  // Index of the first box in the responder's list that hasn't been printed yet.
  size_t boxesShown_ = 0;
};

}  // namespace

// Exit status 2 means wrong usage, 1 a failed start or a bad script line, and 0 that every line
// ran.
int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: property_script (--new | WORLD) [SCRIPT]\n");
    return 2;
  }
  // The last argument keeps a platform that the caller has already set. This has to come before
  // the application is made, because Qt chooses its platform then.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ScratchFolder folder;
  UseFreshSettings(folder);
  LoadShellResources();
  CStartupSplash::Enable(FALSE);
  AfxInstallFrameShell();
  CStudioApp& app = TestApp();
  app.m_bIntroDemo = app.m_introDemoPending = 0;
  app.m_bBatch = 0;
  app.m_bSceneTreeShown = 0;
  app.m_installDir = ZORV_STAGE_DIR "/";
  // Made before the frame and the document, so that boxes raised while the world opens are
  // answered as well. They are printed after the first script line that does something.
  CTestResponder responder;
  auto* frame = new CMainFrame;
  if (!frame->LoadFrame(128, 0x00CF8000, nullptr, nullptr)) {
    std::fprintf(stderr, "the main frame could not be made\n");
    return 1;
  }
  app.m_pMainWnd = frame;
  // A fixed size, so that pictures from the shot verb don't depend on a default window size.
  frame->MoveWindow(0, 0, 1200, 800);
  frame->ShowWindow(SW_SHOWNORMAL);
  auto* tmpl = new CStudioDocTemplate(129, RUNTIME_CLASS(CVrmlDoc), RUNTIME_CLASS(CChildFrame), RUNTIME_CLASS(CVrmlView));
  // Seven parts in MFC's order, separated by line breaks. The first, the window title, is empty;
  // the fifth is the file extension.
  tmpl->SetDocStrings("\nUntitled\nZorvStudio\nZorvStudio Files (*.zvw)\n.zvw\nZorvStudio.Document\nZorvStudio Document");
  const std::string world = argv[1];
  CVrmlDoc* doc = nullptr;
  // The length is tested before the ending is cut out, because size() - 4 would wrap around for a
  // shorter name. The comparison is case-sensitive: "a.zvw" is opened as a document, "a.ZVW" is
  // imported into a new one.
  if (world == "--new" || world.size() < 4 || world.substr(world.size() - 4) != ".zvw") {
    doc = dynamic_cast<CVrmlDoc*>(tmpl->OpenDocumentFile(nullptr));
    if (doc && world != "--new" && !doc->ImportWeb3DFile(world.c_str(), nullptr, nullptr, 0, nullptr)) {
      std::fprintf(stderr, "cannot import %s\n", world.c_str());
      return 1;
    }
  } else {
    doc = dynamic_cast<CVrmlDoc*>(tmpl->OpenDocumentFile(world.c_str()));
  }
  if (!doc) {
    std::fprintf(stderr, "cannot open %s\n", world.c_str());
    return 1;
  }
  AfxPumpEvents();
  Script script(doc, frame, responder, folder.path());
  std::ifstream file;
  if (argc == 3) {
    file.open(argv[2]);
    if (!file) {
      std::fprintf(stderr, "cannot read %s\n", argv[2]);
      return 1;
    }
  }
  std::istream& in = argc == 3 ? static_cast<std::istream&>(file) : std::cin;
  int status = 0;
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    // Counts each line read, blank ones and comments too, so that the number in an error message
    // is the line's place in the script.
    ++number;
    try {
      script.Run(line);
      // Flushed after each line, so that the results so far are out before a later error message
      // or a crash.
      std::fflush(stdout);
    } catch (const BadLine& bad) {
      std::fprintf(stderr, "line %d: %s\n", number, bad.message.c_str());
      status = 1;
      // Leaves only the loop: the document and the frame are still closed in order below.
      break;
    }
  }
  // The documents go first, while their template and the main frame still exist, then the
  // template, then the frame. The frame isn't deleted here, because an MFC frame window deletes
  // itself when it is destroyed.
  tmpl->CloseAllDocuments(FALSE);
  delete tmpl;
  frame->DestroyWindow();
  app.m_pMainWnd = nullptr;
  AfxPumpEvents();
  return status;
}
