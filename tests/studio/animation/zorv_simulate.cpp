// zorv_simulate: runs a world through the studio's scene simulation off
// screen and writes the scene's state before and after.
//
//   zorv_simulate [--debug] [--steps N] [--step-size S] [--size WxH]
//                 [--animate TARGET:AX,AY,AZ:SECONDS[:noloop]] [--trace TARGET]
//                 [--shot K:FILE.png]... [--log FILE] [--touch TARGET:ACTION]
//                 [--click X,Y@K]... [--snapshot K:FILE]...
//                 [--record FILE.avi|FILE.gif --fps F --length L --rsize WxH
//                  [--time-factor K] [--transparent]] WORLD STATE.txt
//
// The world is opened (".zvw", ".tvx") or imported into a document with one
// 3-D view of the size. STATE.txt.before receives the state of every
// Transform, Switch, LOD, light and sensor in scene order; the simulation
// (Debug then Run, or the stepped clock without the log) makes N idle calls
// (20 by default), ends, and STATE.txt receives the state again. --animate
// first adds the looping animation "SimAnim" that turns TARGET's Transform
// once about the axis in the cycle; TARGET is a DEF name or "#N", the N-th
// Transform carrying a Shape in scene order. --trace prints the target's
// transform after every step; --shot writes the view's frame after step K.
// --touch adds the TouchSensor "SimTouch" beside TARGET's Shape whose one
// entry ("Is Clicked") gives "SimAnim" the action; --click presses and
// releases the left button at that view pixel before step K; --snapshot
// takes a snapshot after step K, the save dialog answered with FILE; --log
// writes the simulation's log at the end. --record runs the recording
// command with its dialog answered instead of the steps: the program idles
// until the recording ends itself (at most 10,000 calls) and prints
// "frames N size WxH rate K" (and the time per frame on standard error).
// Exit status 0 done, 1 the world could not be read, 2 TARGET not found.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/mfc/msgbox.h"
#include "platform/ui/controls.h"
#include "platform/ui/cdialog.h"
#include "platform/ui/commdlg.h"
#include "platform/ui/dialog_template.h"
#include "platform/ui/test_responder.h"
#include <chrono>
#include <fstream>
#include "studio/animation/scene_simulator.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/sensors_animation.h"
#include "studio/shell/studio_app.h"
#include "studio/view/image_writers.h"
#include "studio/view/vrml_view.h"

namespace {

// Returns 3 so that main can write "return Usage()" and bad arguments get an exit status apart
// from 0, 1 and 2.
int Usage() {
  std::fprintf(stderr,
               "usage: zorv_simulate [--debug] [--steps N] [--step-size S] [--size WxH] "
               "[--animate TARGET:AX,AY,AZ:SECONDS[:noloop]] [--trace TARGET] [--shot K:FILE.png]... "
               "[--log FILE] [--touch TARGET:ACTION] [--click X,Y@K]... [--snapshot K:FILE]... "
               "[--record FILE.avi|FILE.gif --fps F --length L --rsize WxH [--time-factor K] [--transparent]] "
               "WORLD STATE.txt\n");
  return 3;
}

// Only the text is lowered, so tail must be given in lower case: "A.ZVW" matches ".zvw". A text
// shorter than the tail does not match.
bool EndsWithNoCase(const std::string& text, const char* tail) {
  std::size_t n = std::strlen(tail);
  if (text.size() < n) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(text[text.size() - n + i])) != tail[i]) return false;
  return true;
}

// The scene in walk order: the node, then its children.
template <class Visit>
void WalkScene(CNode__* node, Visit& visit, int depth = 0) {
  // The depth limit bounds the recursion; nodes nested deeper than 5000 levels are left out of the
  // walk.
  if (!node || depth > 5000) return;
  visit(node);
  if (CGroup* group = node->m_nNodeKind == kNodeGroup ? node->AsGroup() : nullptr)
    for (POSITION pos = group->m_Children.GetHeadPosition(); pos;)
      WalkScene(static_cast<CNode__*>(group->m_Children.GetNext(pos)), visit, depth + 1);
}

// Writes one line for each node of a kept kind. The index counts every node visited, printed or
// not, so a node has the same number in two state files as long as the structure of the scene is
// unchanged.
bool WriteState(CVrmlDoc* doc, const std::string& path) {
  FILE* out = std::fopen(path.c_str(), "w");
  if (!out) return false;
  int index = 0;
  auto visit = [&](CNode__* node) {
    ++index;
    const char* name = node->m_strDefName.GetString();
    if (CGroup* group = node->m_nNodeKind == kNodeGroup ? node->AsGroup() : nullptr) {
      // Vertebra groups carry the same transform fields and are written as Transforms too.
      if (group->m_nSubtype == kGroupTransform || group->m_nSubtype == kGroupVertebra)
        std::fprintf(out, "%d Transform %s t %.9g %.9g %.9g r %.9g %.9g %.9g %.9g s %.9g %.9g %.9g c %.9g %.9g %.9g\n",
                     index, name, group->m_Translation[0], group->m_Translation[1], group->m_Translation[2],
                     group->m_Rotation[0], group->m_Rotation[1], group->m_Rotation[2], group->m_Rotation[3],
                     group->m_Scale[0], group->m_Scale[1], group->m_Scale[2], group->m_Center[0], group->m_Center[1],
                     group->m_Center[2]);
      if (group->m_nSubtype == kGroupSwitch || group->m_nSubtype == kGroupLOD)
        std::fprintf(out, "%d %s %s choice %d\n", index, group->m_nSubtype == kGroupSwitch ? "Switch" : "LOD", name,
                     group->m_nWhichChoice);
    } else if (node->m_nNodeKind == kNodeLight) {
      std::fprintf(out, "%d Light %s on %d\n", index, name, static_cast<CLight*>(node)->m_bOn);
    } else if (node->m_nNodeKind == kNodeSensor) {
      std::fprintf(out, "%d Sensor %s enabled %d\n", index, name, static_cast<CSensor*>(node)->m_bEnabled);
    }
  };
  WalkScene(doc->m_pRootGroup, visit);
  // Buffered output may fail only when the file is closed, so the result of fclose decides
  // success.
  return std::fclose(out) == 0;
}

// Finds the group whose transform a TARGET means, or null. "#N" counts from 1; text that is not a
// number gives 0, which no group reaches.
CGroup* FindTarget(CVrmlDoc* doc, const std::string& target) {
  if (target.empty()) return nullptr;
  if (target[0] == '#') {
    const int wanted = std::atoi(target.c_str() + 1);
    int count = 0;
    CGroup* found = nullptr;
    auto visit = [&](CNode__* node) {
      // The walk cannot be broken off, so after a hit the remaining visits return at once.
      if (found || node->m_nNodeKind != kNodeGroup) return;
      CGroup* group = node->AsGroup();
      if (group->m_nSubtype != kGroupTransform) return;
      for (POSITION pos = group->m_Children.GetHeadPosition(); pos;)
        if (static_cast<CNode__*>(group->m_Children.GetNext(pos))->m_nNodeKind == kNodeShape) {
          if (++count == wanted) found = group;
          // Leaving the loop at the first Shape makes a Transform with several Shapes count once.
          break;
        }
    };
    WalkScene(doc->m_pRootGroup, visit);
    return found;
  }
  CNode__* node = doc->FindNodeByDefName(target.c_str(), nullptr, nullptr, false);
  // The named node need not be a Transform itself; the group that holds its keyed transform is
  // returned in its place.
  return node ? FindKeyTransformGroup(node) : nullptr;
}

// ParseAnimate sets the target, the axis and the seconds from the text; loop stays true unless
// "noloop" is given.
struct AnimateOption {
  std::string target;
  double axis[3] = {0, 1, 0};
  double seconds = 4;
  bool loop = true;
};

// Splits at the colons: "#2:0,1,0:4" gives the three parts "#2", "0,1,0" and "4", and a fourth may
// only be "noloop". On false the option can be partly filled, so the caller must not use it.
bool ParseAnimate(const std::string& text, AnimateOption& option) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t at; (at = text.find(':', start)) != std::string::npos; start = at + 1)
    parts.push_back(text.substr(start, at - start));
  parts.push_back(text.substr(start));
  if (parts.size() < 3 || parts.size() > 4) return false;
  option.target = parts[0];
  if (std::sscanf(parts[1].c_str(), "%lf,%lf,%lf", &option.axis[0], &option.axis[1], &option.axis[2]) != 3)
    return false;
  option.seconds = std::atof(parts[2].c_str());
  // Written as a negation so that a value that is not a number is refused along with zero and
  // negatives.
  if (!(option.seconds > 0)) return false;
  if (parts.size() == 4) {
    if (parts[3] != "noloop") return false;
    option.loop = false;
  }
  return !option.target.empty();
}

// Builds an animation with one entry for the transform and hangs it into the scene before the
// simulation starts. It starts by itself and is found later by its name.
void AddSpin(CVrmlDoc* doc, CGroup* transform, const AnimateOption& option) {
  auto* animation = new CTProc;
  animation->m_strDefName = "SimAnim";
  animation->m_bLoop = option.loop ? 1 : 0;
  animation->m_bAutoStart = 1;
  animation->m_dDuration = option.seconds;
  auto* entry = new CNodeKeyData;
  entry->m_pNode = transform;
  // The key times are fractions of the cycle: 0, 0.25, 0.5, 0.75 and 1, at 0, 90, 180, 270 and 360
  // degrees. The first and last keys alone would have the same orientation; the quarter turns
  // between them fix the direction.
  for (int k = 0; k < 5; ++k) {
    auto* key = new CKeyData;
    key->m_dTime = k * 0.25;
    const double rotation[4] = {option.axis[0], option.axis[1], option.axis[2], k * 1.5707963267948966};
    // Position and scale are copied from the transform, so only the rotation changes. The keys
    // replace the transform's own rotation and do not add to it.
    key->SetTransform(transform->m_Translation, rotation, transform->m_Scale);
    entry->m_Keys.AddTail(key);
  }
  animation->m_NodeKeys.AddTail(entry);
  static const double kIdentity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  // The working group is used where the document has one, otherwise the root.
  CNode__* parent = doc->m_pWorkingGroup ? static_cast<CNode__*>(doc->m_pWorkingGroup) : doc->m_pRootGroup;
  new CGroup(kIdentity, parent, animation);
}

// Width and height must be those of the view, as the buffer takes four bytes for each of its
// pixels.
bool Shoot(CVrmlView* view, int width, int height, const std::string& path) {
  view->AcquireDC();
  view->DrawScene(nullptr, 0);
  std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 4);
  const bool drawn = view->ReadFrame(pixels.data(), pixels.size());
  // The context is released whether or not the read worked, and no file is written for a frame
  // that could not be read.
  view->ReleaseGLDC();
  return drawn && WritePngFile(path.c_str(), pixels.data(), width, height, pixels.size());
}

}  // namespace

// The options are parsed in full before anything is opened. Added nodes enter the scene before the
// first state is written, so both state files number the same nodes.
int main(int argc, char** argv) {
  bool debug = false;
  int steps = 20, width = 320, height = 240;
  double stepSize = 0.25;
  bool animate = false;
  AnimateOption spin;
  std::string traceTarget, world, state;
  // The key is the step number, and one step may have several entries.
  std::map<int, std::vector<std::string>> shots;
  std::map<int, std::vector<std::pair<int, int>>> clicks;
  std::map<int, std::vector<std::string>> snapshots;
  std::string logFile, touchTarget, record;
  int touchAction = 0, recordWidth = 200, recordHeight = 200;
  // These stay text because they are typed into the recording dialog's fields as given.
  std::string fps = "4", length = "10", timeFactor;
  bool transparent = false;
  // Makes a path independent of any later change of the working directory.
  auto absolute = [](const std::string& path) {
    std::error_code error;
    return std::filesystem::absolute(path, error).string();
  };
  for (int i = 1; i < argc; ++i) {
    // An option that takes a value matches only if another argument follows. As the last argument
    // it falls through to the test for a leading dash and ends in the usage text.
    std::string a = argv[i];
    if (a == "--debug") {
      debug = true;
    } else if (a == "--steps" && i + 1 < argc) {
      steps = std::atoi(argv[++i]);
      // Zero is allowed: the simulation then starts and ends without a step, and both states are
      // still written.
      if (steps < 0 || steps > 1000000) return Usage();
    } else if (a == "--step-size" && i + 1 < argc) {
      stepSize = std::atof(argv[++i]);
      if (!(stepSize > 0) || stepSize > 3600) return Usage();
    } else if (a == "--size" && i + 1 < argc) {
      if (std::sscanf(argv[++i], "%dx%d", &width, &height) != 2 || width < 1 || height < 1 || width > 8192 ||
          height > 8192)
        return Usage();
    } else if (a == "--animate" && i + 1 < argc) {
      if (!ParseAnimate(argv[++i], spin)) return Usage();
      animate = true;
    } else if (a == "--trace" && i + 1 < argc) {
      traceTarget = argv[++i];
    } else if (a == "--shot" && i + 1 < argc) {
      std::string value = argv[++i];
      // The first colon separates the step from the path, so the path itself may contain colons.
      std::size_t colon = value.find(':');
      if (colon == std::string::npos || colon == 0 || colon + 1 == value.size()) return Usage();
      std::error_code error;
      // Steps are counted from 1, so a shot for step 0, or for a step beyond the last, is not
      // taken.
      shots[std::atoi(value.substr(0, colon).c_str())].push_back(
          std::filesystem::absolute(value.substr(colon + 1), error).string());
    } else if (a == "--log" && i + 1 < argc) {
      logFile = absolute(argv[++i]);
    } else if (a == "--touch" && i + 1 < argc) {
      std::string value = argv[++i];
      // Here the last colon counts, since the action stands at the end and the target may contain
      // colons.
      std::size_t colon = value.rfind(':');
      if (colon == std::string::npos || colon == 0 || colon + 1 == value.size()) return Usage();
      touchTarget = value.substr(0, colon);
      touchAction = std::atoi(value.substr(colon + 1).c_str());
    } else if (a == "--click" && i + 1 < argc) {
      int x, y, k;
      if (std::sscanf(argv[++i], "%d,%d@%d", &x, &y, &k) != 3) return Usage();
      clicks[k].push_back({x, y});
    } else if (a == "--snapshot" && i + 1 < argc) {
      std::string value = argv[++i];
      std::size_t colon = value.find(':');
      if (colon == std::string::npos || colon == 0 || colon + 1 == value.size()) return Usage();
      snapshots[std::atoi(value.substr(0, colon).c_str())].push_back(absolute(value.substr(colon + 1)));
    } else if (a == "--record" && i + 1 < argc) {
      record = absolute(argv[++i]);
    } else if (a == "--fps" && i + 1 < argc) {
      fps = argv[++i];
    } else if (a == "--length" && i + 1 < argc) {
      length = argv[++i];
    } else if (a == "--time-factor" && i + 1 < argc) {
      timeFactor = argv[++i];
    } else if (a == "--rsize" && i + 1 < argc) {
      if (std::sscanf(argv[++i], "%dx%d", &recordWidth, &recordHeight) != 2) return Usage();
    } else if (a == "--transparent") {
      transparent = true;
    } else if (!a.empty() && a[0] == '-') {
      return Usage();
    } else if (world.empty()) {
      // Of the arguments without a dash the first is the world and the second the state file; a
      // third is an error.
      world = a;
    } else if (state.empty()) {
      state = a;
    } else {
      return Usage();
    }
  }
  if (world.empty() || state.empty()) return Usage();
  {
    std::error_code error;
    world = std::filesystem::absolute(world, error).string();
    state = std::filesystem::absolute(state, error).string();
  }

  // Messages go to standard error and get their default answer, so the program does not wait for a
  // user.
  AfxSetMessageBoxHandler([](LPCTSTR text, UINT type, UINT) {
    std::fprintf(stderr, "%s\n", text);
    return AfxDefaultMessageBoxAnswer(type);
  });
  CStudioApp app;
  app.m_installDir = ZORV_STAGE_DIR "/";
  app.m_bBatch = 1;

  auto* document = new CVrmlDoc;
  document->OnNewDocument();
  bool ok;
  // The extension decides between opening and importing. Opening can return true and still mark
  // the document as refused, so both are checked.
  if (EndsWithNoCase(world, ".zvw") || EndsWithNoCase(world, ".tvx"))
    ok = document->OnOpenDocument(world.c_str()) && !document->m_bOpenRefused;
  else
    ok = document->ImportWeb3DFile(world.c_str(), nullptr, nullptr, 4, nullptr) != nullptr;
  if (!ok) {
    std::fprintf(stderr, "Error: %s: the world could not be read\n", world.c_str());
    delete document;
    return 1;
  }

  auto* view = new CVrmlView;
  // The simulator takes its view from the document, so the view is attached and sized before one
  // is made.
  view->AttachDocument(document);
  view->OnSize(0, width, height);
  view->ZoomToFit(nullptr);

  CGroup* traced = nullptr;
  if (animate) {
    CGroup* target = FindTarget(document, spin.target);
    if (!target) {
      std::fprintf(stderr, "Error: %s: no such Transform\n", spin.target.c_str());
      return 2;
    }
    AddSpin(document, target, spin);
  }
  if (!touchTarget.empty()) {
    CGroup* target = FindTarget(document, touchTarget);
    // The animation is looked up by name, so it may come from --animate or from the world itself.
    // The target needs a parent because the sensor is placed beside it.
    CNode__* animation = document->FindNodeByDefName("SimAnim", nullptr, nullptr, false);
    if (!target || !target->GetParent() || !animation) {
      std::fprintf(stderr, "Error: %s: no such Transform (or no SimAnim)\n", touchTarget.c_str());
      return 2;
    }
    auto* sensor = new CSensor;
    sensor->m_strDefName = "SimTouch";
    auto* entry = new CTrigger;
    entry->m_pTarget = animation;
    entry->m_nAction = touchAction;
    entry->m_nEvent = 0;
    sensor->m_Triggers.AddTail(entry);
    static const double kIdentity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    // First among the Shape's siblings, so that it governs the Shape
    // before any sensor the world has there.
    CGroup* parent = target->GetParent()->AsGroup();
    CGroup* carrier = new CGroup(kIdentity, parent, sensor);
    // The constructor has already linked the carrier into the parent's list; it is taken out there
    // and put at the head, so that it is not listed twice.
    if (parent && parent->m_Children.Find(carrier)) {
      parent->m_Children.RemoveAt(parent->m_Children.Find(carrier));
      parent->m_Children.AddHead(carrier);
    }
  }
  // The groups added above carry no Shape, so they do not shift the count of a "#N" target.
  if (!traceTarget.empty() && !(traced = FindTarget(document, traceTarget))) {
    std::fprintf(stderr, "Error: %s: no such Transform\n", traceTarget.c_str());
    return 2;
  }

  if (!WriteState(document, state + ".before")) {
    std::fprintf(stderr, "Error: %s.before could not be written\n", state.c_str());
    return 1;
  }

  std::string templateErrors;
  AfxLoadDialogTemplates(ZORV_STAGE_DIR "/stf/animation.dlg", &templateErrors);
  // The responder answers dialogs as they open, so each answer must be registered before the call
  // that opens the dialog.
  CTestResponder responder;
  if (!record.empty()) {
    // The recording command with its dialog answered; frames are timed as
    // they are drawn and read, and as they are written.
    responder.ExpectDialog(273, [&](CDialog& dlg) {
      dlg.SetDlgItemText(1157, fps.c_str());
      dlg.SetDlgItemText(1155, length.c_str());
      dlg.SetDlgItemText(1158, std::to_string(recordWidth).c_str());
      dlg.SetDlgItemText(1159, std::to_string(recordHeight).c_str());
      // Without --time-factor the dialog keeps the value it opens with.
      if (!timeFactor.empty()) dlg.SetDlgItemText(1172, timeFactor.c_str());
      if (auto* box = dynamic_cast<CButton*>(dlg.GetDlgItem(1170))) box->SetCheck(transparent ? 1 : 0);
      dlg.PressButton(IDOK);
    });
    int frames = 0;
    double readMs = 0;
    // The previous reader is kept and put back after the run, because the replacement refers to
    // local variables of this block.
    const auto reader = CSceneSimulator::FrameReader();
    double drawMs = 0, captureMs = 0;
    CSceneSimulator::FrameReader() = [&](CSceneSimulator* s, int w, int h, unsigned char* out) {
      CVrmlView* live = s->LiveView();
      if (!live) return false;
      // The context is acquired before the clock starts and released after it stops, so neither is
      // part of the measured time.
      live->AcquireDC();
      const auto start = std::chrono::steady_clock::now();
      live->DrawScene(nullptr, 0);
      const auto drawn = std::chrono::steady_clock::now();
      const bool ok = CSceneSimulator::CopyViewFrame(live, w, h, out);
      const auto copied = std::chrono::steady_clock::now();
      live->ReleaseGLDC();
      drawMs += std::chrono::duration<double, std::milli>(drawn - start).count();
      captureMs += std::chrono::duration<double, std::milli>(copied - drawn).count();
      readMs += std::chrono::duration<double, std::milli>(copied - start).count();
      if (ok) ++frames;
      return ok;
    };
    // With a file to write, the constructor runs the recording dialog, which the answer above
    // fills in and closes.
    auto* recording = new CSceneSimulator(document, CSceneSimulator::kStepped, record.c_str(), 0, nullptr, nullptr,
                                          0.0, false);
    if (recording->m_bFailedToOpen) {
      delete recording;
      std::fprintf(stderr, "Error: %s: the recording did not start\n", record.c_str());
      return 1;
    }
    // The size and rate are copied now, because the recording ends itself in the loop and must not
    // be read afterwards.
    const int w = recording->m_nFrameWidth, h = recording->m_nFrameHeight, rate = recording->m_nPlaybackRate;
    // The view takes the size of the recorded frame, since the frames are copied from it.
    view->OnSize(0, w, h);
    const auto start = std::chrono::steady_clock::now();
    int calls = 0;
    // The global becomes null when the recording ends. The limit stops a recording that does not
    // end, and the End below then closes it.
    while (g_pSceneSimulator && calls < 10000) {
      g_pSceneSimulator->OnIdle();
      ++calls;
    }
    if (g_pSceneSimulator) g_pSceneSimulator->End(false, false, false);
    const double totalMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    CSceneSimulator::FrameReader() = reader;
    std::printf("frames %d size %dx%d rate %d\n", frames, w, h, rate);
    // Also keeps the averages from dividing by zero when no frame was read.
    if (frames > 0) {
      // Writing (and the step itself) is what the run took beyond drawing
      // and capturing.
      const double all = totalMs / frames, draw = drawMs / frames, capture = captureMs / frames;
      // An example: 10 ms in all with 4 of drawing and 3 of capture leaves 3 for the rest, and the
      // percentage printed is 100 * (3 + 3) / 4 = 150.
      const double rest = all - readMs / frames;
      std::fprintf(stderr,
                   "per frame: %.2f ms in all: drawing %.2f, capture %.2f, writing and stepping %.2f; capture and "
                   "writing add %.1f %% to drawing\n",
                   all, draw, capture, rest, draw > 0 ? 100 * (capture + rest) / draw : 0.0);
    }
    const bool written = WriteState(document, state);
    delete view;
    delete document;
    return written ? 0 : 1;
  }

  CSceneSimulator* sim;
  if (debug) {
    document->OnDebugScene();
    // OnDebugScene leaves its simulator in the global, which is null if none started. The step
    // size is set before the first step, so it holds for all of them.
    sim = g_pSceneSimulator;
    if (sim) sim->m_dStepSize = stepSize;
  } else {
    sim = new CSceneSimulator(document, CSceneSimulator::kStepped, nullptr, 0, nullptr, nullptr, 0.0, false);
    sim->m_dStepSize = stepSize;
  }
  if (!sim) {
    std::fprintf(stderr, "Error: the simulation did not start\n");
    return 1;
  }
  for (int k = 1; k <= steps; ++k) {
    // Looking up a step without entries adds an empty list, so no test is needed. The clicks come
    // before the step so that it already shows their effect.
    for (const auto& [x, y] : clicks[k]) {
      sim->OnMouseDown(x, y, view);
      sim->OnMouseUp(x, y, view);
    }
    // Debug is paused at first, and Run both releases it and takes a step. Calling OnIdle as well
    // in round 1 would put the count one step ahead.
    if (debug && k == 1) sim->Run();
    else sim->OnIdle();
    if (traced)
      std::printf("step %d time %.3f rotation %.9g %.9g %.9g %.9g translation %.9g %.9g %.9g\n", k,
                  sim->m_nCurrentTime * 0.001, traced->m_Rotation[0], traced->m_Rotation[1], traced->m_Rotation[2],
                  traced->m_Rotation[3], traced->m_Translation[0], traced->m_Translation[1],
                  traced->m_Translation[2]);
    for (const std::string& file : snapshots[k]) {
      // The name is captured by copy, so the answer does not depend on the loop variable. A dialog
      // that is no file dialog is just confirmed.
      responder.ExpectDialog(0, [file](CDialog& dlg) {
        if (auto* files = dynamic_cast<CFileDialog*>(&dlg)) files->SetChosenPath(file.c_str());
        dlg.PressButton(IDOK);
      });
      responder.ExpectDialog(296, [](CDialog& dlg) { dlg.PressButton(IDOK); });
      sim->TakeSnapshot();
      // Drops answers that were not used, so that they cannot meet a dialog of a later step.
      responder.Clear();
    }
    for (const std::string& file : shots[k])
      if (!Shoot(view, width, height, file)) std::fprintf(stderr, "Error: %s: the frame could not be written\n",
                                                          file.c_str());
  }
  if (!logFile.empty()) {
    // Binary mode writes the "\r\n" in the log lines unchanged.
    std::ofstream log(logFile, std::ios::binary);
    for (const std::string& line : sim->GetLogLines()) log << line;
  }
  // The log is read before this call and the state written after it, because End puts the scene
  // back: the second state shows what restoration left, not the last step.
  sim->End(false, false, false);
  const bool written = WriteState(document, state);
  // The view is deleted before the document it is attached to.
  delete view;
  delete document;
  if (!written) {
    std::fprintf(stderr, "Error: %s could not be written\n", state.c_str());
    return 1;
  }
  return 0;
}
