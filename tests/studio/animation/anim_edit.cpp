// anim_edit WORLD OUT.txt < SCRIPT: key-frame editing through the animation
// page, off screen. WORLD is imported, a new animation node "EditAnim" is
// made current and its page shown in the node property sheet; the script's
// lines then drive the page as a person would:
//
//   add TARGET              Add Node, with TARGET picked (a DEF name, or "#N":
//                           the N-th Transform carrying a Shape in scene order)
//   key N | next | previous | fraction F
//   insert-before | insert-after | delete
//   edit on|off             the "Animation Timeline" check
//   move TARGET X Y Z       the transform setter, as the views' tools call it
//   turn TARGET AX AY AZ A
//   spline C on|off | closed C on|off   (C 0 translation, 1 rotation, 2 scale)
//   copy-state | paste-state
//   remove                  Remove (the current animated node)
//   autostart on|off        the "AutoStart" check
//   scrub F                 the timeline's scrub slider dragged to F, released
//   export FILE.x3d         the scene exported as X3D
//   print                   appends the page's state to OUT.txt
//   shot FILE.png | shot-timeline FILE.png   a picture of the main window or
//                           of the timeline window
//
// Exit status 0 done, 1 the world could not be read (or a bad line), 2 a
// TARGET not found.
#include <QPixmap>
#include <QWidget>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

#include "platform/ui/controls.h"
#include "platform/ui/frame.h"
#include "platform/ui/test_responder.h"
#include "platform/ui/uiapp.h"
#include "platform/ui/winmsg.h"
#include "studio/animation/timeline_dlg.h"
#include "studio/animation/tproc_page.h"
#include "studio/document/vrml_doc.h"
#include "studio/properties/node_prop_sheet.h"
#include "studio/scene/group.h"
#include "studio/scene/sensors_animation.h"
#include "studio/shell/child_frame.h"
#include "studio/shell/document_windows.h"
#include "studio/shell/main_frame.h"
#include "studio/shell/startup_splash.h"
#include "studio/view/vrml_view.h"
#include "tests/studio/shell/shell_test_support.h"

namespace {

// Thrown for a line that cannot be carried out and for a missing page or control. main prints the
// message with the line number, stops the script and returns 1.
struct BadLine {
  std::string message;
};

// Kept apart from BadLine so that main can return 2 for it.
struct TargetMissing {};

// Visits a node before its children, in list order, which is the order the "#N" targets count in.
// The visitor comes by reference, so its captured state lasts through the recursion. A null node
// or a depth over 5000 ends that branch.
template <class Visit>
void WalkScene(CNode__* node, Visit& visit, int depth = 0) {
  if (!node || depth > 5000) return;
  visit(node);
  if (CGroup* group = node->m_nNodeKind == kNodeGroup ? node->AsGroup() : nullptr)
    for (POSITION pos = group->m_Children.GetHeadPosition(); pos;)
      WalkScene(static_cast<CNode__*>(group->m_Children.GetNext(pos)), visit, depth + 1);
}

// Gives null for an empty target, an unknown DEF name or a number out of range. A DEF name yields
// the group FindKeyTransformGroup finds for the node, the same lookup Print uses.
CGroup* FindTarget(CVrmlDoc* doc, const std::string& target) {
  if (target.empty()) return nullptr;
  if (target[0] == '#') {
    // Text that is no number gives 0. Counting starts at 1, so "#0" and "#x" match nothing.
    const int wanted = std::atoi(target.c_str() + 1);
    int count = 0;
    CGroup* found = nullptr;
    auto visit = [&](CNode__* node) {
      // The walk cannot be stopped early, so once a group is found the remaining visits return at
      // once.
      if (found || node->m_nNodeKind != kNodeGroup) return;
      CGroup* group = node->AsGroup();
      if (group->m_nSubtype != kGroupTransform) return;
      for (POSITION pos = group->m_Children.GetHeadPosition(); pos;)
        if (static_cast<CNode__*>(group->m_Children.GetNext(pos))->m_nNodeKind == kNodeShape) {
          // Leaving the loop at the first Shape counts a Transform once however many Shapes it
          // holds. Only direct children are looked at, so a Shape deeper down counts for its own
          // parent.
          if (++count == wanted) found = group;
          break;
        }
    };
    WalkScene(doc->m_pRootGroup, visit);
    return found;
  }
  CNode__* node = doc->FindNodeByDefName(target.c_str(), nullptr, nullptr, false);
  return node ? FindKeyTransformGroup(node) : nullptr;
}

// Turns one script line at a time into the calls the page's controls would cause. The sheet, page
// and controls are looked up anew at each use, so no pointer to them outlives a command that
// rebuilds them. The document and the output file belong to main.
class Script {
 public:
  Script(CVrmlDoc* doc, FILE* out) : doc_(doc), out_(out) {}

  CNodePropSheet* Sheet() {
    CNodePropSheet* sheet = TestApp().m_pPropSheet;
    if (!sheet) throw BadLine{"no property sheet"};
    return sheet;
  }
  CTProcDlg* Page() {
    CTProcDlg* page = FindAnimationPage(Sheet());
    if (!page) throw BadLine{"no animation page"};
    return page;
  }
  CWnd* Control(int id) {
    CWnd* c = Page()->GetDlgItem(id);
    if (!c) throw BadLine{"no control " + std::to_string(id)};
    return c;
  }
  // The box gets its new state first, then the click is delivered by hand, so the page's handler
  // already finds the state the script asked for.
  void Check(int id, bool on) {
    auto* button = dynamic_cast<CButton*>(Control(id));
    if (!button) throw BadLine{"not a button"};
    button->SetCheck(on ? 1 : 0);
    Page()->OnCommand(static_cast<UINT>(id), BN_CLICKED);
  }
  // The edit mode that makes channel c the page's active one.
  void UseChannel(int c) {
    // Indexed by channel: translation is mode 2, rotation mode 3 and scale mode 1.
    static const int kModes[3] = {2, 3, 1};
    if (c < 0 || c > 2) throw BadLine{"bad channel"};
    doc_->m_nTransformMode = kModes[c];
  }
  static bool OnOff(const std::string& word) {
    if (word == "on") return true;
    if (word == "off") return false;
    throw BadLine{"on or off expected: " + word};
  }

  void Run(const std::string& line) {
    std::istringstream in(line);
    std::string verb;
    // A blank line, or one whose first word begins with "#", does nothing. This does not clash
    // with "#N" targets, since those come after a verb.
    if (!(in >> verb) || verb[0] == '#') return;
    if (verb == "add") {
      std::string target;
      in >> target;
      // The target is resolved before the button is pressed, so a missing one leaves the page out
      // of its picking state.
      CGroup* group = FindTarget(doc_, target);
      if (!group) throw TargetMissing{};
      Page()->OnCommand(1096, BN_CLICKED);
      Page()->OnNodePicked(group);
      doc_->SetToolMode(0, true);
    } else if (verb == "key") {
      // A missing number leaves -1 here, which the range check below refuses.
      int index = -1;
      in >> index;
      auto* combo = dynamic_cast<CComboBox*>(Control(1090));
      if (!combo || index < 0 || index >= combo->GetCount()) throw BadLine{"no key " + std::to_string(index)};
      combo->SetCurSel(index);
      // The selection is made before the notice is sent, because the notice carries no index and
      // the handler has to ask the combo box.
      Page()->OnCommand(1090, CBN_SELCHANGE);
    } else if (verb == "next") {
      Page()->OnCommand(1107, BN_CLICKED);
    } else if (verb == "previous") {
      Page()->OnCommand(1108, BN_CLICKED);
    } else if (verb == "fraction") {
      std::string value;
      in >> value;
      Control(1094)->SetWindowText(value.c_str());
      // Losing the focus is what makes the page take the typed fraction; setting the text is just
      // the typing.
      Page()->OnCommand(1094, EN_KILLFOCUS);
    } else if (verb == "insert-before" || verb == "insert-after" || verb == "delete") {
      const UINT id = verb == "insert-before" ? 1583 : verb == "insert-after" ? 1582 : 1496;
      // The timeline window gets the button's command when there is one; otherwise the page's own
      // methods are called.
      if (CTimelineDlg* timeline = Page()->GetTimeline()) timeline->OnCommand(id, BN_CLICKED);
      else if (id == 1583) Page()->InsertKeyBefore();
      else if (id == 1582) Page()->InsertKeyAfter();
      else Page()->DeleteKey();
    } else if (verb == "edit") {
      std::string word;
      in >> word;
      Check(1101, OnOff(word));
    } else if (verb == "move" || verb == "turn") {
      std::string target;
      // A move uses the first three numbers. A turn uses four, the axis and then the angle in
      // radians. Numbers left out at the end of the line stay 0.
      double v[4] = {0, 0, 0, 0};
      in >> target >> v[0] >> v[1] >> v[2];
      if (verb == "turn") in >> v[3];
      CGroup* group = FindTarget(doc_, target);
      if (!group) throw TargetMissing{};
      if (verb == "move") group->SetNodeTransform(v, nullptr, nullptr, nullptr, 0, 0);
      else group->SetNodeTransform(nullptr, v, nullptr, nullptr, 0, 0);
      // In the edit mode a move reaches the shown key when the views draw, so this redraw, with
      // the event pump at the end of Run, stores it before the next script line.
      doc_->RedrawAllViews(0);
    } else if (verb == "spline" || verb == "closed") {
      int channel = -1;
      std::string word;
      in >> channel >> word;
      // The two checks act on the active channel. The mode is therefore set first and the controls
      // are reloaded for it; without that the click would change another channel's option.
      UseChannel(channel);
      Page()->LoadControls();
      Check(verb == "spline" ? 1105 : 1819, OnOff(word));
    } else if (verb == "autostart") {
      std::string word;
      in >> word;
      Check(1099, OnOff(word));
    } else if (verb == "remove") {
      Page()->OnCommand(1097, BN_CLICKED);
    } else if (verb == "copy-state") {
      Page()->OnCommand(1167, BN_CLICKED);
    } else if (verb == "paste-state") {
      Page()->OnCommand(1168, BN_CLICKED);
    } else if (verb == "scrub") {
      double f = 0;
      in >> f;
      CTimelineDlg* timeline = Page()->GetTimeline();
      if (!timeline) throw BadLine{"no timeline"};
      // The slider runs from 0 to 10000 for fractions 0 to 1. The added half rounds, so 0.625
      // gives 6250 and a product just below a whole number does not lose a step.
      const int pos = static_cast<int>(f * 10000 + 0.5);
      // The same position is sent twice, first as a drag and then as the release.
      timeline->OnScrub(pos, false);
      timeline->OnScrub(pos, true);
    } else if (verb == "export") {
      std::string file;
      in >> file;
      doc_->ExportScene(file.c_str(), 0xA2, nullptr);
    } else if (verb == "shot" || verb == "shot-timeline") {
      std::string file;
      in >> file;
      // Gives the idle handlers up to eight rounds, stopping when they report no more work, so
      // that the picture shows the updated controls.
      for (LONG count = 0; count < 8 && TestApp().OnIdle(count); ++count) {
      }
      AfxPumpEvents();
      // The cast gives both branches a common type. The timeline may be null, which the next check
      // turns into a bad line.
      CWnd* window = verb == "shot" ? static_cast<CWnd*>(CMainFrame::Get()) : Page()->GetTimeline();
      if (!window || !window->GetQWidget() || !window->GetQWidget()->grab().save(QString::fromStdString(file), "PNG"))
        throw BadLine{"cannot write " + file};
    } else if (verb == "print") {
      Print();
    } else {
      throw BadLine{"unknown verb " + verb};
    }
    // Handles the events the command has posted, so that the next line meets a settled page.
    AfxPumpEvents();
  }

  // Writes the current key's index, then for each animated node its transform in the scene
  // followed by its keys. The flags belong to the node and are repeated on each of its key lines.
  void Print() {
    CTProcDlg* page = Page();
    CTProc* animation = page->GetAnimation();
    std::fprintf(out_, "current %d\n", page->m_keyIndex);
    for (POSITION pos = animation->m_NodeKeys.GetHeadPosition(); pos;) {
      auto* entry = static_cast<CNodeKeyData*>(animation->m_NodeKeys.GetNext(pos));
      CGroup* group = entry->m_pNode ? FindKeyTransformGroup(entry->m_pNode) : nullptr;
      const double zero[4] = {0, 0, 1, 0};
      const double* t = group ? group->m_Translation : zero;
      const double* r = group ? group->m_Rotation : zero;
      std::fprintf(out_, "node %s translation %.6g %.6g %.6g rotation %.6g %.6g %.6g %.6g\n",
                   entry->m_pNode ? entry->m_pNode->m_strDefName.GetString() : "", t[0], t[1], t[2], r[0], r[1],
                   r[2], r[3]);
      int index = 0;
      for (POSITION k = entry->m_Keys.GetHeadPosition(); k; ++index) {
        auto* key = static_cast<CKeyData*>(entry->m_Keys.GetNext(k));
        std::fprintf(out_,
                     "key %d fraction %.6g translation %.6g %.6g %.6g rotation %.6g %.6g %.6g %.6g scale %.6g %.6g "
                     "%.6g flags %d\n",
                     index, key->m_dTime, key->m_Translation[0], key->m_Translation[1], key->m_Translation[2],
                     key->m_Rotation[0], key->m_Rotation[1], key->m_Rotation[2], key->m_Rotation[3], key->m_Scale[0],
                     key->m_Scale[1], key->m_Scale[2], entry->m_nInterpolation);
      }
    }
    // What has been printed stays in the file even if a later line brings the program down.
    std::fflush(out_);
  }

 private:
  CVrmlDoc* doc_;
  FILE* out_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: anim_edit WORLD OUT.txt < SCRIPT\n");
    return 3;
  }
  // Qt reads this when its application object is made, so it comes before the rest. The last
  // argument 0 keeps a platform already chosen in the environment.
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
  CTestResponder responder;
  auto* frame = new CMainFrame;
  if (!frame->LoadFrame(128, 0x00CF8000, nullptr, nullptr)) {
    std::fprintf(stderr, "the main frame could not be made\n");
    return 1;
  }
  app.m_pMainWnd = frame;
  frame->MoveWindow(0, 0, 1200, 800);
  frame->ShowWindow(SW_SHOWNORMAL);
  auto* tmpl = new CStudioDocTemplate(129, RUNTIME_CLASS(CVrmlDoc), RUNTIME_CLASS(CChildFrame), RUNTIME_CLASS(CVrmlView));
  tmpl->SetDocStrings("\nUntitled\nZorvStudio\nZorvStudio Files (*.zvw)\n.zvw\nZorvStudio.Document\nZorvStudio Document");
  auto* doc = dynamic_cast<CVrmlDoc*>(tmpl->OpenDocumentFile(nullptr));
  int status = 0;
  FILE* out = nullptr;
  if (!doc || !doc->ImportWeb3DFile(argv[1], nullptr, nullptr, 0, nullptr)) {
    std::fprintf(stderr, "cannot import %s\n", argv[1]);
    status = 1;
  } else if (!(out = std::fopen(argv[2], "a"))) {
    std::fprintf(stderr, "cannot write %s\n", argv[2]);
    status = 1;
  } else {
    AfxPumpEvents();
    doc->CreateAnimationNode(nullptr, nullptr, false);
    doc->m_pCurrentNode->m_strDefName = "EditAnim";
    if (!TestApp().m_pPropSheet) doc->SetCurrentNode(doc->m_pCurrentNode, true);
    AfxPumpEvents();
    Script script(doc, out);
    int number = 0;
    try {
      CNodePropSheet* sheet = script.Sheet();
      sheet->ActivatePage(script.Page());
      AfxPumpEvents();
      for (std::string line; std::getline(std::cin, line);) {
        ++number;
        script.Run(line);
      }
    } catch (const BadLine& bad) {
      std::fprintf(stderr, "line %d: %s\n", number, bad.message.c_str());
      status = 1;
    } catch (const TargetMissing&) {
      std::fprintf(stderr, "line %d: target not found\n", number);
      status = 2;
    }
    std::fclose(out);
  }
  // Also reached after a failure. The documents close while their template and the main frame
  // still exist, and the last pump handles what the closing has posted.
  tmpl->CloseAllDocuments(FALSE);
  delete tmpl;
  frame->DestroyWindow();
  app.m_pMainWnd = nullptr;
  AfxPumpEvents();
  return status;
}
