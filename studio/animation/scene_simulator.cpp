// The scene simulator: its construction, life cycle, clock and step loop,
// and the bindable stacks that behaviour actions bind and unbind.
#include "studio/animation/scene_simulator.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "studio/animation/browser_output_dlg.h"
#include "studio/animation/transform_snapshots.h"
#include "studio/document/creation_hooks.h"
#include "studio/document/document_panels.h"
#include "studio/document/scene_walker.h"
#include "studio/document/selection_services.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/numeric.h"
#include "studio/scene/sensors_animation.h"
#include "platform/ui/cwnd.h"
#include "platform/ui/frame.h"
#include "studio/view/vrml_view.h"

// The one running simulator, through which node actions and the hooks reach it. The constructor
// sets it once a recording, if asked for, is open; Destroy or the destructor clears it.
CSceneSimulator* g_pSceneSimulator = nullptr;
// View data saved by Start and loaded again by End. With keepViews the simulator's own
// m_LocalViews is used instead, and this copy stays as it was.
CViewData SavedEditorViews;

namespace {

// The application's idle processing reaches the simulation through this.
bool SimulationIdle() { return g_pSceneSimulator && g_pSceneSimulator->OnIdle(); }

// End deletes the simulator on this path, so pointers to it are dead afterwards.
void EndRunningSimulation() {
  if (g_pSceneSimulator) g_pSceneSimulator->End(false, false, false);
}

// A simulation that belongs to another document goes on running.
void EndSimulationOf(CVrmlDoc* document) {
  if (g_pSceneSimulator && g_pSceneSimulator->m_pDocument == document) g_pSceneSimulator->End(false, false, false);
}

// Installs the simulation's entries for the document and the shell.
void InstallSimulationHooks() {
  g_pfnSimulationIdle = &SimulationIdle;
  GetCreationHooks().endSimulation = &EndRunningSimulation;
  GetCreationHooks().endSimulationOf = &EndSimulationOf;
}

// Installs the hooks during static initialisation, before a simulator exists; they do nothing
// while the global pointer is null. The constructor repeats the same assignments, which changes
// nothing.
struct HookInstaller {
  HookInstaller() { InstallSimulationHooks(); }
} g_hookInstaller;

// Every group's simulation-hidden bit is cleared when a simulation ends.
void ClearSimulationHiding(CNode__* node, int depth) {
  // The depth limit ends the recursion if groups should ever contain each other in a loop.
  if (!node || depth > 10000) return;
  if (CGroup* group = node->m_nNodeKind == kNodeGroup ? node->AsGroup() : nullptr) {
    group->m_nOptions &= ~1u;
    for (POSITION pos = group->m_Children.GetHeadPosition(); pos;)
      ClearSimulationHiding(static_cast<CNode__*>(group->m_Children.GetNext(pos)), depth + 1);
  }
}

}  // namespace

// Returned by reference, so the clock can be replaced. The default counts milliseconds from its
// first call, since the origin is set then and not at program start.
std::function<std::int64_t()>& CSceneSimulator::RealClock() {
  static std::function<std::int64_t()> clock = [] {
    static const auto origin = std::chrono::steady_clock::now();
    return static_cast<std::int64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - origin).count());
  };
  return clock;
}

// ---------------------------------------------------------------- construction

CSceneSimulator::CSceneSimulator(CVrmlDoc* document, int mode, const char* path, int previewMode,
                                 const double* framingBox, const int* fixedSize, double recordingLength,
                                 bool keepViews)
    : m_pDocument(document), m_nMode(mode), m_dRecordingLength(recordingLength), m_nPreviewMode(previewMode) {
  InstallSimulationHooks();
  if (path) m_strPath = path;
  m_bPreview = previewMode != 0;
  if (framingBox) {
    m_FramingBox[0] = framingBox[0];
    m_FramingBox[1] = framingBox[1];
    // Entries 0 and 1 are the centre, 2 and 3 the size. The size grows by 30 percent to leave a
    // margin: a width of 10 becomes 13.
    m_FramingBox[2] = framingBox[2] * 1.3;
    m_FramingBox[3] = framingBox[3] * 1.3;
  }
  if (fixedSize) {
    m_FixedSize[0] = fixedSize[0];
    m_FixedSize[1] = fixedSize[1];
    m_bFixedSize = 1;
  }
  // The defaults are created before the recording can fail, so the destructor finds them in both
  // cases.
  m_pDefaultBackground = new CBackG;
  m_pDefaultFog = new CFog;
  m_pDefaultNavigationInfo = new CNavInfo;
  // A recording asks for its parameters and opens its file first; a
  // cancelled dialog or a file that cannot be made starts nothing.
  if (m_nMode == 1 && !m_strPath.IsEmpty() && !OpenRecording(m_strPath.GetString())) {
    // An object that fails here is neither registered nor started: the hooks cannot reach it, and
    // its creator still has to delete it.
    m_bFailedToOpen = 1;
    return;
  }
  // Invalid geometry gives way to default boxes (none while the scene has
  // no such replacement).
  if (m_pDocument) CSceneWalker(m_pDocument, SceneWalkOp::ReplaceInvalidGeometry, 0).Walk(nullptr);
  // Must come before Start, because actions fired while starting look the simulator up through
  // this pointer.
  g_pSceneSimulator = this;

  Start(false, keepViews);
  // Pairs with the counter: the destructor lowers the document's count only if this flag was set.
  m_bStarted = 1;
  if (m_pDocument) ++m_pDocument->m_nRunningSimulations;
}

CSceneSimulator::~CSceneSimulator() {
  // The output window is told to let go of the simulator but is not deleted here.
  if (m_pOutputWindow) m_pOutputWindow->Detach();
  CloseRecording();
  if (m_bStarted && m_pDocument) --m_pDocument->m_nRunningSimulations;
  while (!m_SavedStates.IsEmpty()) delete m_SavedStates.RemoveHead();
  while (!m_OwnedObjects.IsEmpty()) delete m_OwnedObjects.RemoveHead();
  delete m_pFramedSnapshot;
  delete m_pDefaultViewpointGroup;
  delete m_pDefaultBackground;
  delete m_pDefaultFog;
  delete m_pDefaultNavigationInfo;
  // Needed when the object is deleted directly; after Destroy the pointer is already null and this
  // is skipped.
  if (g_pSceneSimulator == this) {
    g_pSceneSimulator = nullptr;
    SimulationActive = 0;
  }
}

// The view the simulation runs in while it is still one of the document's
// views (a closed window takes its view with it).
CVrmlView* CSceneSimulator::LiveView() {
  if (!m_pView || !m_pDocument) return nullptr;
  for (POSITION pos = m_pDocument->GetFirstVrmlViewPosition(); pos;)
    if (m_pDocument->GetNextVrmlView(pos) == m_pView) return m_pView;
  // The stored pointer is only compared, not followed, because its view may be gone. Once it is
  // missed it is forgotten, and later calls return null at once.
  m_pView = nullptr;
  return nullptr;
}

// ---------------------------------------------------------------- life cycle

void CSceneSimulator::Start(bool restart, bool keepViews) {
  // Both a first start and a restart reset this run state. The view layout, the saved views and
  // the frame size are set up only the first time, since End leaves them in place for a restart.
  m_dFramesPerSecond = 0;
  m_nLastMeasure = 0;
  m_nMeasureSteps = 0;
  m_nDragMode = 0;
  m_nSteppedClock = 0;
  m_nStepCount = 0;
  m_bOutputOpen = 0;
  m_pCurrentViewpoint = nullptr;
  m_nCurrentViewpoint = -1;
  m_bKeyRedrawRequest = 0;
  m_bKeepViews = keepViews ? 1 : 0;
  std::memset(m_KeyDown, 0, sizeof m_KeyDown);
  m_pSensorUnderMouse = nullptr;
  m_pPressedNode = nullptr;
  m_pActiveDrag = nullptr;
  m_SensorOffsets.clear();
  m_StoredOffsets.clear();
  m_HeadlightStates.clear();
  m_nTransition = 0;
  m_bNavigating = 0;
  SetIdentityMatrix(m_UserOffset);
  // Has to be set before behaviours start: bindable nodes and sensors ignore actions while this is
  // not 2.
  SimulationActive = 2;
  CVrmlDoc* doc = m_pDocument;

  if (!restart && doc) {
    m_pView = doc->GetActiveVrmlView();
    if (m_pView) m_pView->SaveViewData(m_bKeepViews ? &m_LocalViews : &SavedEditorViews);
    doc->EnterSimulationLayout(&m_HiddenViews, m_pView, nullptr, 0);
    doc->EndToolMode(false);
    // A recording fixes the view's size: its frame window grows or shrinks
    // by what the view lacks.
    if (m_pView && m_nFrameWidth > 0 && m_nFrameHeight > 0)
      if (CFrameWnd* frame = m_pView->GetParentFrame(); frame && frame->GetSafeHwnd()) {
        CRect rect;
        frame->GetWindowRect(&rect);
        // GetWindowRect gives screen coordinates, but MoveWindow on a child frame expects those of
        // the parent's client area.
        if (CWnd* parent = frame->GetParent()) parent->ScreenToClient(&rect);
        m_PreviousFrameRect[0] = rect.left;
        m_PreviousFrameRect[1] = rect.top;
        m_PreviousFrameRect[2] = rect.Width();
        m_PreviousFrameRect[3] = rect.Height();
        m_bFrameResized = 1;
        // Adds the difference between the wanted and the present view size, so borders are kept: a
        // frame 820 wide with a view of 800 becomes 660 for a recording width of 640.
        frame->MoveWindow(rect.left, rect.top, rect.Width() + m_nFrameWidth - m_pView->m_nClientWidth,
                          rect.Height() + m_nFrameHeight - m_pView->m_nClientHeight);
      }
  }

  // The behaviour nodes (in reverse scene order), the listed viewpoints and
  // the keyboard sensors.
  m_BehaviourNodes.RemoveAll();
  m_Viewpoints.RemoveAll();
  m_KeyboardSensors.RemoveAll();
  m_nSensorFlags = 0;
  if (doc) {
    CSceneWalker(doc, SceneWalkOp::MarkProximityGroups, 0).Walk(nullptr);
    CSceneWalker collect(doc, SceneWalkOp::CollectSimulationNodes, 0);
    collect.m_list = &m_BehaviourNodes;
    collect.m_list2 = &m_Viewpoints;
    collect.m_collection = &m_KeyboardSensors;
    // The walk returns flags for the sensors it met. Step uses them to skip viewer tests (bits 6)
    // and pointer tests (bits 0x31) in scenes that need neither.
    m_nSensorFlags = collect.Walk(nullptr);
  }

  // The default viewpoint at the bottom of its stack, the first listed
  // viewpoint bound above it.
  delete m_pDefaultViewpointGroup;
  // The default viewpoint stands where the editor's camera stood (a world
  // without viewpoints opens as the author last saw it), or without a view
  // where a browser's default viewpoint stands, 10 units up the z axis.
  double defaultPlace[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 10};
  // Once the simulation has saved the editor's camera, the view holds the moving one, so the saved
  // copy is preferred.
  if (CVrmlView* active = LiveView()) {
    if (m_bViewCameraSaved)
      InverseViewRotation(m_SavedViewMatrix, m_SavedEye, defaultPlace);
    else
      InverseViewRotation(active->m_viewMatrix, active->m_eye, defaultPlace);
  }
  m_pDefaultViewpoint = new CViewPoint;
  // The group takes the viewpoint as its child; later only the group is deleted and the viewpoint
  // pointer is just cleared.
  m_pDefaultViewpointGroup = new CGroup(defaultPlace, nullptr, m_pDefaultViewpoint);
  m_ViewpointStack.RemoveAll();
  m_ViewpointStack.AddTail(m_pDefaultViewpoint);
  // The tail of a stack is its top. With the default at the bottom, unbinding the scene's own
  // viewpoints still leaves one to look from.
  if (!m_Viewpoints.IsEmpty()) {
    m_pCurrentViewpoint = static_cast<CNode__*>(m_Viewpoints.GetHead());
    m_nCurrentViewpoint = 0;
    m_ViewpointStack.AddTail(m_pCurrentViewpoint);
  } else {
    m_pCurrentViewpoint = m_pDefaultViewpoint;
  }

  CVrmlView* view = LiveView();
  // A framing box (the 3-D text preview) places the current viewpoint so
  // that the box fills the view.
  const double boxWidth = m_FramingBox[2], boxHeight = m_FramingBox[3];
  // A box with a side of nearly zero or of 10000 and more is ignored. A scene's own viewpoint is
  // moved only in a preview.
  if (boxWidth > 1e-7 && boxWidth < 10000 && boxHeight > 1e-7 && boxHeight < 10000 && view &&
      (m_pCurrentViewpoint == m_pDefaultViewpoint || m_bPreview)) {
    const double aspect =
        view->m_nClientHeight > 0 ? static_cast<double>(view->m_nClientWidth) / view->m_nClientHeight : 1.0;
    double horizontal = 0.7, vertical = 0.7;
    FieldOfViewAngles(aspect, static_cast<CViewPoint*>(m_pCurrentViewpoint)->m_dFieldOfView, view->m_nFovMode,
                      &horizontal, &vertical);
    // Distance at which both sides fit, so the larger one counts. A box of 13 by 6.5 with both
    // angles at 0.785 needs about 15.7 for the width and 7.8 for the height, giving 15.7.
    const double d = std::max(boxWidth / (2 * std::tan(horizontal / 2)), boxHeight / (2 * std::tan(vertical / 2)));
    if (CGroup* carrier = FindKeyTransformGroup(m_pCurrentViewpoint)) {
      // A scene viewpoint gets its place back at the end.
      if (carrier != m_pDefaultViewpointGroup && !m_pFramedSnapshot) {
        m_pFramedGroup = carrier;
        m_pFramedSnapshot = SnapshotTransform(carrier);
      }
      const double place[3] = {m_FramingBox[0], m_FramingBox[1], d};
      carrier->SetNodeTransform(place, nullptr, nullptr, nullptr, 1, 1);
    }
  }

  // The other three stacks follow the same pattern: the default at the bottom, then the scene's
  // current or first node if there is one.
  m_BackgroundStack.RemoveAll();
  m_BackgroundStack.AddTail(m_pDefaultBackground);
  if (doc && doc->m_pCurrentBackground) m_BackgroundStack.AddTail(doc->m_pCurrentBackground);
  m_FogStack.RemoveAll();
  m_FogStack.AddTail(m_pDefaultFog);
  if (CNode__* fog = doc ? doc->FindFirstFog() : nullptr) m_FogStack.AddTail(fog);
  m_NavigationStack.RemoveAll();
  m_NavigationStack.AddTail(m_pDefaultNavigationInfo);
  if (CNode__* info = doc ? doc->FindFirstNavigationInfo() : nullptr) {
    m_NavigationStack.AddTail(info);
    const CString type = static_cast<CNavInfo*>(info)->GetNavigationType();
    // The tests look for the word anywhere in the type text; if both occur, LOOK wins because it
    // is tested last.
    if (type.Find("EXAMINE") >= 0) m_nDragMode = 3;
    if (type.Find("LOOK") >= 0) m_nDragMode = 2;
  }

  if (doc) std::memset(doc->m_ViewerPosition, 0, sizeof doc->m_ViewerPosition);
  if (m_nMode != 0 && m_nRecording == 0) {
    m_bOutputOpen = 1;
    m_LogLines.clear();
    // A restart opens a new window; the old one stays without owner.
    if (m_pOutputWindow) m_pOutputWindow->Detach();
    m_pOutputWindow = nullptr;
    if (OutputWindowEnabled()) {
      m_pOutputWindow = new CBrowserOutputDlg(this, nullptr);
      // Without a window the log still runs, since m_bOutputOpen stays set and LogLine collects
      // the lines.
      if (!m_pOutputWindow->GetSafeHwnd()) {
        delete m_pOutputWindow;
        m_pOutputWindow = nullptr;
      } else {
        m_pOutputWindow->FillTree(m_BehaviourNodes);
      }
    }
  }

  // Resets the clock start before behaviours receive their start time.
  const int t = GetTime(true);
  for (POSITION pos = m_BehaviourNodes.GetHeadPosition(); pos;)
    static_cast<CNode__*>(m_BehaviourNodes.GetNext(pos))->StartBehavior(t, &m_SavedStates);
  // Events fire in a second pass, after all collected nodes have saved their state. In a single
  // pass an animation could change a node before that node had saved itself.
  for (POSITION pos = m_BehaviourNodes.GetHeadPosition(); pos;) {
    auto* node = static_cast<CNode__*>(m_BehaviourNodes.GetNext(pos));
    if (node->m_nNodeKind == kNodeTProc) {
      FireAnimationEvent(static_cast<CTProc*>(node), t, 200, doc, 0);
      // The skins of the humanoids the animation keys follow their joints.
      if (!restart && doc) doc->CollectDeformableSkins(node);
    }
  }

  // The camera starts at the current viewpoint; the view draws from it.
  if (view && !m_bViewCameraSaved) {
    // Keeps the editor's camera before UpdateCamera replaces it; End copies it back into the view.
    std::memcpy(m_SavedViewMatrix, view->m_viewMatrix, sizeof m_SavedViewMatrix);
    std::memcpy(m_SavedEye, view->m_eye, sizeof m_SavedEye);
    m_bViewCameraSaved = 1;
  }
  GetViewpointMatrix(m_pCurrentViewpoint, m_ViewpointMatrix);
  UpdateCamera(t, nullptr, nullptr, true);

  if (view && doc) {
    doc->MarkViewsForFullRedraw(false);
    view->InvalidateLights();
    doc->UpdateDeformedSkins();
    // Makes the first idle call arrange the view windows, once Start has finished.
    m_bStartedMark = 1;
  }
}

bool CSceneSimulator::OnIdle() {
  if (m_bStartedMark) {
    m_bStartedMark = 0;
    if (m_pDocument && m_pDocument->m_pPanels) m_pDocument->m_pPanels->ArrangeViewWindows();
  }
  // A paused simulation takes no step and reports false.
  if (m_nMode == kPaused) return false;
  Step();
  return true;
}

// Returns the current time in milliseconds and updates m_dElapsed. The real clock is scaled by the
// document's time factor and held within two thousand million either way so that it fits an int;
// the stepped clock is taken as it is.
int CSceneSimulator::GetTime(bool reset) {
  if (reset) m_nClockStart = 0;
  int t;
  if (m_nMode == kRealClock || m_nRecording == 3) {
    const double factor = m_pDocument ? m_pDocument->m_dAnimationTimeFactor : 1.0;
    const double scaled = static_cast<double>(RealClock()()) * factor;
    t = scaled > 2.0e9 ? 2000000000 : (scaled < -2.0e9 ? -2000000000 : static_cast<int>(scaled));
  } else {
    t = m_nSteppedClock;
  }
  m_nCurrentTime = t;
  // A start of zero counts as unset, so elapsed time runs from the first positive reading: clock
  // values 0, 50 and 100 give 0, 0 and 0.05 seconds.
  if (m_nClockStart > 0) {
    m_dElapsed = (t - m_nClockStart) * 0.001;
  } else {
    m_dElapsed = 0;
    m_nClockStart = t;
  }
  return t;
}

void CSceneSimulator::Step() {
  // The step size is in seconds; adding 0.5 rounds to whole milliseconds, so 0.04 advances the
  // clock by 40.
  if (m_nMode != kRealClock) m_nSteppedClock += static_cast<int>(m_dStepSize * 1000 + 0.5);
  // Tests the elapsed time of the previous reading, as the clock is read only below. FinishPreview
  // takes the place of End here, so nothing of the object is used after it.
  if (m_nRecording == 3 && m_dRecordingLength < m_dElapsed) {
    FinishPreview();
    return;
  }
  const int t = GetTime(false);
  // Keeps the elapsed times of the last ten steps, overwriting the oldest.
  m_ElapsedRing[m_nStepCount % 10] = m_dElapsed;
  CVrmlDoc* doc = m_pDocument;
  if (doc) doc->UpdateStatusBar(GetStatusText(false));
  if (m_bOutputOpen) {
    CString line;
    line.Format("\r\nStep Number %d\r\n", m_nStepCount);
    LogLine(line, 0);
    line.Format("Time = %f\r\n", m_dElapsed);
    LogLine(line, 0);
  }
  int r = 0;
  // Results are joined bit by bit, so each node takes its step even when an earlier one has
  // already reported a change.
  for (POSITION pos = m_BehaviourNodes.GetHeadPosition(); pos;)
    r |= static_cast<CNode__*>(m_BehaviourNodes.GetNext(pos))->StepBehavior(t, doc);
  bool redraw = false;
  CVrmlView* view = m_nStepCount >= 10 ? LiveView() : nullptr;
  const bool navigating = m_bNavigating || (view && view->m_nInteractionMode == 45);
  // The first ten steps always take the other branch and redraw. Later, a step without changes,
  // navigation or camera transition skips that work and clears the rate, so the status bar stops
  // showing it.
  if (r == 0 && m_nStepCount >= 10 && !navigating && m_nTransition == 0) {
    m_dFramesPerSecond = 0;
    m_nLastMeasure = 0;
    m_nMeasureSteps = 0;
  } else {
    UpdateCamera(t, nullptr, nullptr, false);
    // Viewer sensors are tested after the camera has moved, and their results join r before the
    // full redraw is decided.
    if (m_nSensorFlags & 6)
      for (POSITION pos = m_BehaviourNodes.GetHeadPosition(); pos;) {
        auto* node = static_cast<CNode__*>(m_BehaviourNodes.GetNext(pos));
        if (node->m_nNodeKind == kNodeSensor) r |= TestViewerSensor(static_cast<CSensor*>(node), t);
      }
    if ((r & 2) && doc) doc->MarkViewsForFullRedraw(false);
    // The rate is taken over 50 active steps: 2000 ms between two measurements gives 25 frames per
    // second.
    if (m_nMeasureSteps % 50 == 0) {
      if (m_nLastMeasure > 0 && t != m_nLastMeasure) m_dFramesPerSecond = 50 / ((t - m_nLastMeasure) * 0.001);
      m_nLastMeasure = t;
    }
    ++m_nMeasureSteps;
    if (doc) doc->UpdateDeformedSkins();
    redraw = true;
  }
  // Pointer sensors, when the mouse moved since the last step.
  const bool moved = m_MouseAt[0] != m_LastMouse[0] || m_MouseAt[1] != m_LastMouse[1];
  // An x of -100000 or less is not treated as a mouse position. An active drag gets the movement;
  // otherwise sensors under the mouse are looked for, unless a window has captured the mouse.
  if (moved && m_MouseAt[0] > -100000) {
    if (!m_pActiveDrag) {
      if ((m_nSensorFlags & 0x31) && !CWnd::GetCapture() && UpdateMouseOver(t, m_MouseAt[0], m_MouseAt[1])) redraw = true;
    } else if (UpdateDragOutput(t)) {
      redraw = true;
    }
    m_LastMouse[0] = m_MouseAt[0];
    m_LastMouse[1] = m_MouseAt[1];
  }
  // However many causes there were, the views are drawn once per step.
  if ((redraw || m_bKeyRedrawRequest) && doc) {
    doc->RedrawAllViews(0);
    ++m_nRedrawCount;
  }
  m_bKeyRedrawRequest = 0;
  ++m_nStepCount;
  // Comes after the redraw, so the recorded frame shows this step's state.
  if (m_nRecording == 1 || m_nRecording == 2) CaptureFrame();
}

void CSceneSimulator::Run() {
  if (m_nMode != kPaused) return;
  // Running resumes on the stepped clock, so the time spent paused is not counted.
  m_nMode = kStepped;
  Step();
}

void CSceneSimulator::StepOnce() {
  if (m_nMode == kPaused) Step();
}

int CSceneSimulator::Pause() {
  const int previous = m_nMode;
  // A simulation on the real clock cannot be paused and keeps its mode. The caller gets the
  // earlier mode in either case.
  if (m_nMode != kRealClock) m_nMode = kPaused;
  return previous;
}

void CSceneSimulator::Restart() {
  // Ending first puts the nodes back, so that Start saves their original state again and not the
  // state the run had reached.
  End(true, false, false);
  Start(true, m_bKeepViews != 0);
}

void CSceneSimulator::Terminate() {
  if (m_nRecording == 3)
    FinishPreview();
  else
    End(false, false, false);
}

// Undoes what Start did, then deletes the object unless restart or keepObject is set. Callers must
// not use the simulator after the deleting form.
void CSceneSimulator::End(bool restart, bool keepObject, bool keepViews) {
  // Putting views back and redrawing can lead to another request to end; the flag makes that
  // nested call return.
  if (m_bEnding) return;
  m_bEnding = 1;
  CVrmlDoc* doc = m_pDocument;
  CVrmlView* view = LiveView();
  if (SimulationActive == 2) {
    if (doc) doc->FindActiveBackground();
    // Uses the same node order as Start, because each node takes its snapshots from the head of
    // the shared list.
    for (POSITION pos = m_BehaviourNodes.GetHeadPosition(); pos;)
      static_cast<CNode__*>(m_BehaviourNodes.GetNext(pos))->StopBehavior(&m_SavedStates);
    // What no node took back is dropped.
    while (!m_SavedStates.IsEmpty()) delete m_SavedStates.RemoveHead();
    if (view && m_bViewCameraSaved) {
      std::memcpy(view->m_viewMatrix, m_SavedViewMatrix, sizeof m_SavedViewMatrix);
      std::memcpy(view->m_eye, m_SavedEye, sizeof m_SavedEye);
      view->m_bSimulationCamera = 0;
    }
    // Lets the Start of a restart save the camera again.
    m_bViewCameraSaved = 0;
    m_pSensorUnderMouse = nullptr;
    m_pPressedNode = nullptr;
    m_pActiveDrag = nullptr;
    m_bNavigating = 0;
    if (!restart) {
      if (!keepViews && view) {
        view->LoadViewData(m_bKeepViews ? &m_LocalViews : &SavedEditorViews, true, false);
        if (doc) doc->MarkViewsForFullRedraw(false);
      }
      if (doc) {
        // Only the views that are still there come back.
        std::vector<std::pair<CVrmlDoc*, void*>> live;
        // Views closed during the run must not be shown again. If no listing service is installed,
        // the list stays empty and no hidden view is kept.
        if (GetSelectionServices().listAllViews) GetSelectionServices().listAllViews(live);
        for (POSITION pos = m_HiddenViews.GetHeadPosition(); pos;) {
          // GetNext has already moved pos on, so the element at the remembered position can be
          // removed without breaking the loop.
          POSITION here = pos;
          void* hidden = m_HiddenViews.GetNext(pos);
          if (std::none_of(live.begin(), live.end(), [hidden](const auto& item) { return item.second == hidden; }))
            m_HiddenViews.RemoveAt(here);
        }
        // The recording is closed before its frame window goes back to the old size.
        CloseRecording();
        if (m_bFrameResized && view)
          if (CFrameWnd* frame = view->GetParentFrame(); frame && frame->GetSafeHwnd())
            frame->MoveWindow(m_PreviousFrameRect[0], m_PreviousFrameRect[1], m_PreviousFrameRect[2],
                              m_PreviousFrameRect[3]);
        m_bFrameResized = 0;
        doc->LeaveSimulationLayout(&m_HiddenViews, view, nullptr, true);
        m_HiddenViews.RemoveAll();
        CSceneWalker(doc, SceneWalkOp::SoundPass, 0).Walk(nullptr);
        // The WAV buffers are released with the simulation.
        for (POSITION pos = m_BehaviourNodes.GetHeadPosition(); pos;) {
          auto* node = static_cast<CNode__*>(m_BehaviourNodes.GetNext(pos));
          if (node->m_nNodeKind == kNodeSound) static_cast<CSound*>(node)->ReleaseWav();
        }
      }
    }
    // Done on a restart too; clearing the snapshot lets the next Start take a fresh one.
    if (m_pFramedSnapshot) {
      RestoreTransform(m_pFramedGroup, m_pFramedSnapshot);
      delete m_pFramedSnapshot;
      m_pFramedSnapshot = nullptr;
      m_pFramedGroup = nullptr;
    }
    // Deletes the default viewpoint with its group, and the stack that still names it is emptied
    // right after. The default background, fog and navigation nodes stay for a restart and go with
    // the destructor.
    delete m_pDefaultViewpointGroup;
    m_pDefaultViewpointGroup = nullptr;
    m_pDefaultViewpoint = nullptr;
    m_ViewpointStack.RemoveAll();
    m_BackgroundStack.RemoveAll();
    m_FogStack.RemoveAll();
    m_NavigationStack.RemoveAll();
    if (doc) ClearSimulationHiding(doc->m_pRootGroup, 0);
    // The skins the simulation deformed get their points back.
    if (!restart && doc) doc->ClearSkinDeformRecords(true);
  }
  if (doc) {
    std::memset(doc->m_ViewerPosition, 0, sizeof doc->m_ViewerPosition);
    doc->m_nFiringDepth = 0;
  }
  m_bOutputOpen = 0;
  if (m_pOutputWindow) m_pOutputWindow->Detach();
  m_pOutputWindow = nullptr;
  // Draws the restored scene while m_bEnding is still set, so an end request raised by the drawing
  // is ignored.
  if (doc) doc->RedrawAllViews(0);
  m_bEnding = 0;
  // Must be the last statement, since it deletes this object.
  if (!restart && !keepObject) Destroy();
}

// The object must come from new. The globals are cleared before the delete, so code reached from
// the destructor no longer finds a running simulation.
void CSceneSimulator::Destroy() {
  if (g_pSceneSimulator == this) g_pSceneSimulator = nullptr;
  SimulationActive = 0;
  delete this;
}

// ---------------------------------------------------------------- log

void CSceneSimulator::LogLine(const char* text, int depth) {
  if (!m_bOutputOpen || !text) return;
  // Indents three spaces per level, at most 50: depth 5 gives 15 spaces, depth 20 gives 50.
  std::string line(depth > 0 ? static_cast<std::size_t>(std::min(depth * 3, 50)) : 0, ' ');
  line += text;
  if (m_pOutputWindow) m_pOutputWindow->AppendText(line.c_str());
  // The log keeps its latest lines: a long run of many animations would
  // otherwise grow without bound.
  if (m_LogLines.size() >= kMaxLogLines) m_LogLines.erase(m_LogLines.begin(), m_LogLines.begin() + kMaxLogLines / 2);
  m_LogLines.push_back(std::move(line));
}

void CSceneSimulator::RecordEvent(CNode__* node, int code, int timeMs, CTrigger* entry, CNode__* source) {
  if (m_bOutputOpen && m_pOutputWindow) m_pOutputWindow->RecordEvent(node, code, timeMs, entry, source);
}

void CSceneSimulator::DetachOutputWindow() {
  // Only forgets the window without calling it, and stops the log as well.
  m_pOutputWindow = nullptr;
  m_bOutputOpen = 0;
}

// The returned reference is the switch itself; turned off, Start opens no window but still
// collects log lines.
bool& CSceneSimulator::OutputWindowEnabled() {
  static bool enabled = true;
  return enabled;
}

CString CSceneSimulator::GetStatusText(bool withoutRate) {
  CString text;
  if (m_nRecording == 3) {
    text.Format("Preview of Animated AVI.  Time = %10.3f / %10.3f", m_dElapsed, m_dRecordingLength);
  } else if (m_nRecording != 0) {
    text.Format("Recording Animation.  Time = %10.3f / %10.3f", m_dElapsed, m_dRecordingLength);
  } else if (!withoutRate && m_dFramesPerSecond > 1e-7 && m_dFramesPerSecond < 5000) {
    text.Format("Drag to Walk: Shift to Slide, CTRL to Look: Time = %10.3f: Rate = %8.2f Frames per Sec", m_dElapsed,
                m_dFramesPerSecond);
  } else {
    text.Format("Drag to Walk: Shift to Slide, CTRL to Look: Time = %10.3f", m_dElapsed);
  }
  return text;
}

// ---------------------------------------------------------------- bindable stacks

int CSceneSimulator::BindOnStack(CNode__* node, bool unbind, CObList& stack) {
  // Returns 1 only if the top changed. With A, B, C and C on top, unbinding B leaves A, C and
  // returns 0, while binding A gives B, C, A and returns 1. A node is moved and not added twice.
  if (stack.IsEmpty() || !node) return 0;
  POSITION found = stack.Find(node);
  if (unbind) {
    if (!found) return 0;
    const bool top = stack.GetTail() == node;
    stack.RemoveAt(found);
    return top ? 1 : 0;
  }
  if (stack.GetTail() == node) return 0;
  if (found) stack.RemoveAt(found);
  stack.AddTail(node);
  return 1;
}

int CSceneSimulator::BindViewpoint(CNode__* node, bool unbind) {
  // Noted before the stack changes, as the node may no longer be there afterwards.
  const bool top = !m_ViewpointStack.IsEmpty() && m_ViewpointStack.GetTail() == node;
  int changed = BindOnStack(node, unbind, m_ViewpointStack);
  if (!changed || m_ViewpointStack.IsEmpty()) return changed;
  auto* now = static_cast<CNode__*>(m_ViewpointStack.GetTail());
  // A bind moves to the node (a jump animated); an unbind of the top goes
  // to the new top at once.
  if (!unbind || top) {
    UpdateCamera(0, now, nullptr, unbind);
    int index = 0;
    // Stays -1 if the new top is not a listed viewpoint, such as the default one.
    m_nCurrentViewpoint = -1;
    for (POSITION pos = m_Viewpoints.GetHeadPosition(); pos; ++index)
      if (m_Viewpoints.GetNext(pos) == now) {
        m_nCurrentViewpoint = index;
        break;
      }
    if (m_pDocument) m_pDocument->RedrawAllViews(0);
  }
  return changed;
}

int CSceneSimulator::BindBackground(CNode__* node, bool unbind) {
  int changed = BindOnStack(node, unbind, m_BackgroundStack);
  if (changed && m_pDocument && !m_BackgroundStack.IsEmpty()) {
    CNode__* top = static_cast<CNode__*>(m_BackgroundStack.GetTail());
    // The document knows nothing of the simulator's default background; null stands for it.
    m_pDocument->m_pCurrentBackground = top == m_pDefaultBackground ? nullptr : top;
  }
  return changed;
}

int CSceneSimulator::BindFog(CNode__* node, bool unbind) { return BindOnStack(node, unbind, m_FogStack); }

int CSceneSimulator::BindNavigationInfo(CNode__* node, bool unbind) {
  int changed = BindOnStack(node, unbind, m_NavigationStack);
  // Records the node's headlight flag on each bind request, even if the node was already on top;
  // Start empties the table.
  if (!unbind && node && node->m_nNodeKind == kNodeNavInfo)
    m_HeadlightStates[node] = static_cast<CNavInfo*>(node)->m_bHeadlight;
  if (changed)
    if (CVrmlView* view = LiveView()) view->InvalidateLights();
  return changed;
}

CNode__* CSceneSimulator::GetBoundFog() {
  // The top of the stack is the bound node; null is returned only while the stack is empty, as it
  // is after End.
  return m_FogStack.IsEmpty() ? nullptr : static_cast<CNode__*>(m_FogStack.GetTail());
}

CNode__* CSceneSimulator::GetBoundNavigationInfo() {
  return m_NavigationStack.IsEmpty() ? nullptr : static_cast<CNode__*>(m_NavigationStack.GetTail());
}

CNode__* CSceneSimulator::GetBoundViewpoint() {
  return m_ViewpointStack.IsEmpty() ? nullptr : static_cast<CNode__*>(m_ViewpointStack.GetTail());
}

// ---------------------------------------------------------------- the document's commands

void CVrmlDoc::OnQuickPreview() {
  StopLiveModes();
  StartQuickPreview();
}

void CVrmlDoc::StartQuickPreview() {
  // One simulation at a time: a second request is dropped.
  if (g_pSceneSimulator) return;
  EndToolMode(false);
  // The result is not stored because the constructor registers the object and Destroy deletes it.
  // Mode 0 runs without the output log.
  new CSceneSimulator(this, 0, nullptr, 0, nullptr, nullptr, 0.0, false);
}

void CVrmlDoc::OnDebugScene() {
  StopLiveModes();
  if (g_pSceneSimulator) return;
  EndToolMode(false);
  // Any mode but 0 makes Start open the output log, which is what sets this command apart from the
  // quick preview.
  new CSceneSimulator(this, 2, nullptr, 0, nullptr, nullptr, 0.0, false);
}
