// zorv_wizard: runs the animation wizards off screen, their pages answered
// from the options and Finish (or OK) pressed, and saves the world.
//
//   zorv_wizard WORLD OUT.zvw animate TARGET [--loop 0|1] [--period P]
//               [--trigger 0|1|2] [--rotate AXIS]
//               [--translate AXIS DISTANCE oneway|backforth]
//               [--scale AXIS VALUE oneway|backforth] [--cancel]
//   zorv_wizard WORLD OUT.zvw camera [--distance D]
//               [--sideways full|backforth SWEEP PERIOD | --sideways off]
//               [--tilt NOMINAL SWEEP PERIOD | --tilt off] [--description TEXT]
//
// Axes 0-5 are +X, +Y, +Z, -X, -Y, -Z; the scale axis 0-3 (3 uniform).
// Rotation, translation and scale are off unless given. TARGET is a DEF
// name or "#N", the N-th Transform carrying a Shape in scene order; its
// Shape is selected. --cancel answers the wizard with Cancel. The program
// prints "target #K" (the target's Transform as numbered in the saved
// world), then per animation the wizard made "animation NAME period P loop L
// autostart A" and one "key I fraction F translation X Y Z rotation AX AY AZ
// A scale X Y Z" line per key of its first animated node, "group NAME" per
// group made and "sensor NAME type T entry EVENT ACTION TARGET" per sensor.
// Exit status 0 done, 1 the world could not be read (or saved), 2 TARGET
// not found, 3 bad arguments.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/frame.h"
#include "platform/ui/propsheet.h"
#include "platform/ui/cdialog.h"
#include "platform/ui/test_responder.h"
#include "platform/ui/uiapp.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/group.h"
#include "studio/scene/sensors_animation.h"
#include "studio/shell/child_frame.h"
#include "studio/shell/document_windows.h"
#include "studio/shell/main_frame.h"
#include "studio/shell/startup_splash.h"
#include "studio/view/vrml_view.h"
#include "tests/studio/shell/shell_test_support.h"

namespace {

// Visits a node before its children, in child order, and follows only the child lists of groups.
// The visitor is taken by reference so that one object keeps its counts through the recursion,
// which is why callers pass a named lambda. A null node is skipped, and the depth limit ends the
// recursion in very deep or circular scenes.
template <class Visit>
void WalkScene(CNode__* node, Visit& visit, int depth = 0) {
  if (!node || depth > 5000) return;
  visit(node);
  if (CGroup* group = node->m_nNodeKind == kNodeGroup ? node->AsGroup() : nullptr)
    for (POSITION pos = group->m_Children.GetHeadPosition(); pos;)
      WalkScene(static_cast<CNode__*>(group->m_Children.GetNext(pos)), visit, depth + 1);
}

// Only direct children count. With a Shape two Transforms down, the inner Transform carries it and
// the outer one does not, which decides how the #N numbers fall.
bool CarriesShape(CNode__* node) {
  CGroup* group = node->m_nNodeKind == kNodeGroup ? node->AsGroup() : nullptr;
  if (!group || group->m_nSubtype != kGroupTransform) return false;
  for (POSITION pos = group->m_Children.GetHeadPosition(); pos;)
    if (static_cast<CNode__*>(group->m_Children.GetNext(pos))->m_nNodeKind == kNodeShape) return true;
  return false;
}

// Numbers count from 1, so #0 or a # without digits matches no Transform and gives null. A name is
// looked up first and then resolved to a Transform by FindKeyTransformGroup, so the result need
// not be the named node itself.
CGroup* FindTarget(CVrmlDoc* doc, const std::string& target) {
  if (target.empty()) return nullptr;
  if (target[0] == '#') {
    const int wanted = std::atoi(target.c_str() + 1);
    int count = 0;
    CGroup* found = nullptr;
    auto visit = [&](CNode__* node) {
      // The order of the tests matters: the count grows only for a node that carries a Shape and
      // only until the match. The walk itself still runs to its end.
      if (!found && CarriesShape(node) && ++count == wanted) found = node->AsGroup();
    };
    WalkScene(doc->m_pRootGroup, visit);
    return found;
  }
  CNode__* node = doc->FindNodeByDefName(target.c_str(), nullptr, nullptr, false);
  return node ? FindKeyTransformGroup(node) : nullptr;
}

// The reverse of the #N lookup. It uses the same walk and the same test, so its number leads back
// to the same Transform in an unchanged scene. The result is 0 if the group is not reached or has
// no Shape directly below it.
int NumberOf(CVrmlDoc* doc, CGroup* wanted) {
  int count = 0, found = 0;
  auto visit = [&](CNode__* node) {
    // The comma operator counts the node before comparing it, so the first carrier is number 1.
    if (!found && CarriesShape(node) && (++count, node == wanted)) found = count;
  };
  WalkScene(doc->m_pRootGroup, visit);
  return found;
}

// The values the dialogs are answered with, filled by Parse. The animation wizard gets its
// switches and settings from here even where no option was given. The camera dialog is touched
// only where a has flag is set, so its own proposals stand otherwise.
struct Options {
  std::string mode, target, description;
  int loop = 1, trigger = 0, cancel = 0;
  double period = 10;
  int rotate = 0, rotationAxis = 1;
  int translate = 0, translationAxis = 0, translationMotion = 0;
  double distance = 5;
  int scale = 0, scaleAxis = 3, scaleMotion = 0;
  double scaleValue = 2;
  bool hasDistance = false, hasSideways = false, hasTilt = false, hasDescription = false;
  double cameraDistance = 20;
  int sideways = 1, lateralMotion = 0;
  double lateralSweep = 90, lateralPeriod = 10;
  int upAndDown = 1;
  double nominal = 0, tiltSweep = 60, tiltPeriod = 3;
};

// The result is the offset of the radio button: 0 for back and forth, 1 for one way. Any word
// other than oneway counts as back and forth.
int Motion(const char* word) { return std::strcmp(word, "oneway") == 0 ? 1 : 0; }

// Fills the options from the mode onwards; the world and the output path stay in argv for main. An
// option that lacks its values matches no branch and ends in the final refusal. Options of the
// other mode are accepted and have no effect.
bool Parse(int argc, char** argv, Options& o) {
  if (argc < 4) return false;
  o.mode = argv[3];
  int i = 4;
  if (o.mode == "animate") {
    if (argc < 5) return false;
    o.target = argv[i++];
  } else if (o.mode != "camera") {
    return false;
  }
  // True if n more arguments follow the current one. With argc 7 and i at 5, one value is there
  // but not two.
  auto need = [&](int n) { return i + n < argc; };
  for (; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--loop" && need(1)) o.loop = std::atoi(argv[++i]);
    else if (a == "--period" && need(1)) o.period = std::atof(argv[++i]);
    else if (a == "--trigger" && need(1)) o.trigger = std::atoi(argv[++i]);
    else if (a == "--cancel") o.cancel = 1;
    else if (a == "--rotate" && need(1)) o.rotate = 1, o.rotationAxis = std::atoi(argv[++i]);
    else if (a == "--translate" && need(3)) {
      o.translate = 1;
      o.translationAxis = std::atoi(argv[++i]);
      o.distance = std::atof(argv[++i]);
      o.translationMotion = Motion(argv[++i]);
    } else if (a == "--scale" && need(3)) {
      o.scale = 1;
      o.scaleAxis = std::atoi(argv[++i]);
      o.scaleValue = std::atof(argv[++i]);
      o.scaleMotion = Motion(argv[++i]);
    } else if (a == "--distance" && need(1)) {
      o.hasDistance = true;
      o.cameraDistance = std::atof(argv[++i]);
    } else if (a == "--sideways" && need(1)) {
      o.hasSideways = true;
      // The index now stands on the kind, so the check below asks for the two numbers after it.
      const std::string kind = argv[++i];
      if (kind == "off") {
        o.sideways = 0;
      } else if (need(2)) {
        // Here 1 means back and forth, the opposite of what Motion returns, because the camera
        // dialog has its two buttons in the other order.
        o.lateralMotion = kind == "backforth" ? 1 : 0;
        o.lateralSweep = std::atof(argv[++i]);
        o.lateralPeriod = std::atof(argv[++i]);
      } else {
        return false;
      }
    } else if (a == "--tilt" && need(1)) {
      o.hasTilt = true;
      // The next word is only looked at and not consumed, so that in the other case the check for
      // three values still counts the nominal angle.
      if (std::strcmp(argv[i + 1], "off") == 0) {
        ++i;
        o.upAndDown = 0;
      } else if (need(3)) {
        o.nominal = std::atof(argv[++i]);
        o.tiltSweep = std::atof(argv[++i]);
        o.tiltPeriod = std::atof(argv[++i]);
      } else {
        return false;
      }
    } else if (a == "--description" && need(1)) {
      o.hasDescription = true;
      o.description = argv[++i];
    } else {
      return false;
    }
  }
  return true;
}

// Seventeen significant digits bring a double back unchanged from text, so a value typed into a
// page loses nothing on the way.
CString Number(double value) {
  CString text;
  text.Format("%.17g", value);
  return text;
}

// The wizard's pages answered as a person would: each page's controls set
// while it is shown, then Next, and Finish on the summary.
void AnswerAnimationWizard(CTestResponder& responder, const Options& o) {
  // Only queues the answer; the script runs later, when the wizard opens its sheet. The options
  // are therefore captured by value.
  responder.ExpectSheet([o](CPropertySheet& sheet) {
    CPropertyPage* page = sheet.GetActivePage();
    page->SetDlgItemText(1002, Number(o.period));
    page->CheckDlgButton(1003, o.loop ? 1 : 0);
    // A trigger outside 0 to 2 falls back to 0, so that no button outside the group is addressed.
    // Trigger 2 selects button 1006.
    page->CheckRadioButton(1004, 1006, 1004 + (o.trigger < 0 || o.trigger > 2 ? 0 : o.trigger));
    sheet.PressButton(PSBTN_NEXT);
    // The active page changes with each Next, so the pointer has to be fetched again before the
    // next controls are set.
    page = sheet.GetActivePage();
    // The switch is set even when it is 0, because the wizard can propose rotation as already on.
    // The axis matters only when the switch is on.
    page->CheckDlgButton(1010, o.rotate);
    if (o.rotate) page->CheckRadioButton(1011, 1016, 1011 + o.rotationAxis);
    sheet.PressButton(PSBTN_NEXT);
    page = sheet.GetActivePage();
    page->CheckDlgButton(1020, o.translate);
    if (o.translate) {
      page->CheckRadioButton(1021, 1026, 1021 + o.translationAxis);
      // Button 1027 is back and forth and 1028 is one way, in line with the values of Motion.
      page->CheckRadioButton(1027, 1028, 1027 + o.translationMotion);
      page->SetDlgItemText(1029, Number(o.distance));
    }
    sheet.PressButton(PSBTN_NEXT);
    page = sheet.GetActivePage();
    page->CheckDlgButton(1030, o.scale);
    if (o.scale) {
      // Scale axis 3, the uniform one, selects button 1034.
      page->CheckRadioButton(1031, 1034, 1031 + o.scaleAxis);
      page->SetDlgItemText(1035, Number(o.scaleValue));
      page->CheckRadioButton(1036, 1037, 1036 + o.scaleMotion);
    }
    sheet.PressButton(PSBTN_NEXT);
    // Four presses of Next have led from the first page to the summary, the fifth page, where
    // Finish or Cancel is pressed.
    sheet.PressButton(o.cancel ? PSBTN_CANCEL : PSBTN_FINISH);
  });
}

// Queues the answer to the camera dialog. A field is written only if its option was given, and the
// details of a movement only if that movement is on, so a run without options shows what the
// dialog proposes by itself.
void AnswerCameraWizard(CTestResponder& responder, const Options& o) {
  responder.ExpectDialog(282, [o](CDialog& dlg) {
    if (o.hasDescription) dlg.SetDlgItemText(1050, o.description.c_str());
    if (o.hasDistance) dlg.SetDlgItemText(1051, Number(o.cameraDistance));
    if (o.hasSideways) {
      dlg.CheckDlgButton(1052, o.sideways);
      if (o.sideways) {
        dlg.SetDlgItemText(1053, Number(o.lateralPeriod));
        dlg.CheckRadioButton(1054, 1055, 1054 + o.lateralMotion);
        dlg.SetDlgItemText(1056, Number(o.lateralSweep));
      }
    }
    if (o.hasTilt) {
      dlg.CheckDlgButton(1057, o.upAndDown);
      if (o.upAndDown) {
        dlg.SetDlgItemText(1058, Number(o.tiltPeriod));
        dlg.SetDlgItemText(1059, Number(o.nominal));
        dlg.SetDlgItemText(1060, Number(o.tiltSweep));
      }
    }
    dlg.PressButton(o.cancel ? IDCANCEL : IDOK);
  });
}

// Prints the nodes that are in the scene now and were not in the given set, compared by address.
// They are printed in scene order, so an animation's key lines directly follow its own line and
// readers can attribute them to it.
void PrintMade(CVrmlDoc* doc, const std::set<CNode__*>& before) {
  std::vector<CNode__*> made;
  auto visit = [&](CNode__* node) {
    if (!before.count(node)) made.push_back(node);
  };
  WalkScene(doc->m_pRootGroup, visit);
  for (CNode__* node : made) {
    const char* name = node->m_strDefName.GetString();
    if (node->m_nNodeKind == kNodeTProc) {
      auto* animation = static_cast<CTProc*>(node);
      std::printf("animation %s period %.9g loop %d autostart %d\n", name, animation->m_dDuration,
                  animation->m_bLoop ? 1 : 0, animation->m_bAutoStart ? 1 : 0);
      for (int k = 0; k < animation->GetKeyCount(); ++k) {
        // The first argument picks the first animated node. A missing key is skipped while the
        // index keeps counting, so the printed numbers stay true to their positions.
        CKeyData* key = animation->GetKey(0, k);
        if (!key) continue;
        std::printf("key %d fraction %.9g translation %.9g %.9g %.9g rotation %.9g %.9g %.9g %.12g scale %.9g %.9g %.9g\n",
                    k, key->m_dTime, key->m_Translation[0], key->m_Translation[1], key->m_Translation[2],
                    key->m_Rotation[0], key->m_Rotation[1], key->m_Rotation[2], key->m_Rotation[3], key->m_Scale[0],
                    key->m_Scale[1], key->m_Scale[2]);
      }
    } else if (node->m_nNodeKind == kNodeGroup && node->AsGroup()->m_nSubtype == kGroupPlain) {
      std::printf("group %s\n", name);
    } else if (node->m_nNodeKind == kNodeSensor) {
      auto* sensor = static_cast<CSensor*>(node);
      std::printf("sensor %s type %d", name, sensor->m_nSensorType);
      // All entries of a sensor go on the sensor's own line, one after the other; the line ends
      // only after the loop. An entry without a target prints a dash, which keeps the number of
      // words fixed.
      for (POSITION pos = sensor->m_Triggers.GetHeadPosition(); pos;) {
        auto* entry = static_cast<CTrigger*>(sensor->m_Triggers.GetNext(pos));
        std::printf(" entry %d %d %s", entry->m_nEvent, entry->m_nAction,
                    entry->m_pTarget ? entry->m_pTarget->m_strDefName.GetString() : "-");
      }
      std::printf("\n");
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (argc < 4 || !Parse(argc, argv, o)) {
    std::fprintf(stderr,
                 "usage: zorv_wizard WORLD OUT.zvw animate TARGET [--loop 0|1] [--period P] [--trigger 0|1|2] "
                 "[--rotate AXIS] [--translate AXIS DISTANCE oneway|backforth] [--scale AXIS VALUE "
                 "oneway|backforth] [--cancel]\n"
                 "       zorv_wizard WORLD OUT.zvw camera [--distance D] [--sideways full|backforth SWEEP PERIOD|off] "
                 "[--tilt NOMINAL SWEEP PERIOD|off] [--description TEXT]\n");
    return 3;
  }
  // The last argument keeps a platform that the caller has already set, so the program can also be
  // run on a real display.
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
  // The responder has to exist before anything can open a dialog, since no person is there to
  // answer one.
  CTestResponder responder;
  auto* frame = new CMainFrame;
  if (!frame->LoadFrame(128, 0x00CF8000, nullptr, nullptr)) {
    std::fprintf(stderr, "the main frame could not be made\n");
    return 1;
  }
  app.m_pMainWnd = frame;
  auto* tmpl = new CStudioDocTemplate(129, RUNTIME_CLASS(CVrmlDoc), RUNTIME_CLASS(CChildFrame), RUNTIME_CLASS(CVrmlView));
  tmpl->SetDocStrings("\nUntitled\nZorvStudio\nZorvStudio Files (*.zvw)\n.zvw\nZorvStudio.Document\nZorvStudio Document");
  auto* doc = dynamic_cast<CVrmlDoc*>(tmpl->OpenDocumentFile(nullptr));
  // From here on a failure only sets the status. Later steps are skipped by testing it, and the
  // closing steps at the end run in each case.
  int status = 0;
  if (!doc || !doc->ImportWeb3DFile(argv[1], nullptr, nullptr, 0, nullptr)) {
    std::fprintf(stderr, "Error: %s: the world could not be read\n", argv[1]);
    status = 1;
  }
  CGroup* target = nullptr;
  if (status == 0 && o.mode == "animate") {
    target = FindTarget(doc, o.target);
    if (!target) {
      std::fprintf(stderr, "Error: %s: no such Transform\n", o.target.c_str());
      status = 2;
    }
  }
  if (status == 0) {
    AfxPumpEvents();
    // The set is taken after the import and before the wizard, so that PrintMade can tell the
    // wizard's nodes from those of the world.
    std::set<CNode__*> before;
    auto collect = [&](CNode__* node) { before.insert(node); };
    WalkScene(doc->m_pRootGroup, collect);
    if (target) {
      CNode__* linked = target->GetLinkedNode();
      // The wizard works on the selected node. That is the Shape linked to the Transform, or the
      // Transform itself if it has no linked node.
      doc->SetCurrentNode(linked ? linked : target);
      // The answer must be queued before the command below, which opens the wizard and returns
      // only after it has been answered.
      AnswerAnimationWizard(responder, o);
      doc->OnAnimateSelectedNode();
    } else {
      AnswerCameraWizard(responder, o);
      doc->OnGenerateAnimatedCamera();
    }
    // Messages shown by the studio go to the error output, so that the standard output holds
    // nothing but the lines a caller parses.
    for (const auto& box : responder.MessageBoxes()) std::fprintf(stderr, "%s\n", box.text.GetString());
    if (!doc->OnSaveDocument(argv[2])) {
      std::fprintf(stderr, "Error: %s: could not be saved\n", argv[2]);
      status = 1;
    }
    // The number is counted after the wizard has changed the scene. It can therefore differ from
    // the #N given on the command line, and it is the one to use with the saved world.
    if (target) std::printf("target #%d\n", NumberOf(doc, target));
    PrintMade(doc, before);
  }
  // The documents are closed while their template and the main frame still exist; then the
  // template goes, then the frame. The pointer in the application is cleared afterwards, before
  // the last events are handled.
  tmpl->CloseAllDocuments(FALSE);
  delete tmpl;
  frame->DestroyWindow();
  app.m_pMainWnd = nullptr;
  AfxPumpEvents();
  return status;
}
