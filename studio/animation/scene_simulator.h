// The studio's internal scene simulation: one object runs the edited scene
// as a browser would inside a 3-D view (Quick Preview on the real clock,
// Debug on a stepped clock that the user runs, pauses and steps), fires the
// behaviour entries, plays the animations, and at the end takes every change
// back. At most one exists at a time, reached through g_pSceneSimulator.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/mfc/cobject.h"
#include "platform/mfc/cobarray.h"
#include "platform/mfc/coblist.h"
#include "platform/mfc/cstring.h"
#include "studio/document/tool_mode.h"
#include "studio/document/view_data.h"

class CNode__;
class CTProc;
class CSensor;
class CTrigger;
class CVrmlDoc;
class CVrmlView;
class CGroup;
class CViewPoint;
class CBackG;
class CFog;
class CNavInfo;
class CKeyData;

// 2 while a simulation runs, 0 otherwise (the one state the editor's command
// handlers and the drawing read).
inline int& SimulationActive = g_nSimulationState;

// The editor's view set-up while a simulation runs.
extern CViewData SavedEditorViews;

class CSceneSimulator : public CObject {
 public:
  // Modes: 0 running on the real clock, 1 running on the stepped clock, 2
  // paused on the stepped clock.
  enum { kRealClock = 0, kStepped = 1, kPaused = 2 };
  // Builds and starts a simulation of the document (mode 0 Quick Preview,
  // 2 Debug, 1 a recording to the path). The framing box is centre x, y,
  // width, height; the fixed size two ints; both may be null.
  CSceneSimulator(CVrmlDoc* document, int mode, const char* path, int previewMode, const double* framingBox,
                  const int* fixedSize, double recordingLength, bool keepViews);
  ~CSceneSimulator() override;
  CSceneSimulator(const CSceneSimulator&) = delete;
  CSceneSimulator& operator=(const CSceneSimulator&) = delete;

  // ---- life cycle ----
  void Start(bool restart, bool keepViews);
  // One idle call of the application: false while paused (no more idle time
  // wanted), else one step and true.
  bool OnIdle();
  void Step();
  // The simulation clock in ms; with reset the clock start is taken again.
  int GetTime(bool reset);
  // Only while paused: run on (one step at once), or one step.
  void Run();
  void StepOnce();
  // A stepped run pauses; the previous mode is returned. The real clock
  // cannot be paused.
  int Pause();
  void Restart();
  void Terminate();
  // Stops every behaviour and restores the scene and the views; unless
  // restarting or keeping the object, destroys the simulator.
  void End(bool restart, bool keepObject, bool keepViews);
  void Destroy();

  // ---- the log (written only while the output window is open) ----
  void LogLine(const char* text, int depth);
  void RecordEvent(CNode__* node, int code, int timeMs, CTrigger* entry, CNode__* source);
  // The Browser Output window went away: logging stops.
  void DetachOutputWindow();
  class CBrowserOutputDlg* m_pOutputWindow = nullptr;
  // Tests and batch runs keep the log without the window.
  static bool& OutputWindowEnabled();
  bool IsOutputOpen() const { return m_bOutputOpen != 0; }
  // The lines written since the output was opened (each with its
  // indentation of three blanks per level).
  const std::vector<std::string>& GetLogLines() const { return m_LogLines; }
  static constexpr std::size_t kMaxLogLines = 100000;
  void ClearLog() { m_LogLines.clear(); }
  // The status-bar text; with the flag set the frame rate is left out.
  CString GetStatusText(bool withoutRate);

  // ---- the bindable stacks (the last element is the bound node) ----
  // 1 when the stack changed.
  int BindViewpoint(CNode__* node, bool unbind);
  int BindBackground(CNode__* node, bool unbind);
  int BindFog(CNode__* node, bool unbind);
  int BindNavigationInfo(CNode__* node, bool unbind);
  static int BindOnStack(CNode__* node, bool unbind, CObList& stack);
  CNode__* GetBoundFog();
  CNode__* GetBoundNavigationInfo();
  CNode__* GetBoundViewpoint();

  // ---- navigation and the simulation camera ----
  // t = 0 means now; a viewpoint (or an offset matrix) starts a move to it.
  void UpdateCamera(int timeMs, CNode__* viewpoint, const double* offset, bool immediate);
  // By index (or -1), node or DEF name; an unknown one goes to the default
  // viewpoint.
  void GoToViewpoint(int index, CNode__* node, bool immediate, const char* name);
  void GoToViewpointByName(const char* name);
  void NextViewpoint(int delta);
  void Straighten();
  void SetDragMode(int mode);
  void SetSpeed(int speed);
  // Puts the viewpoint names into the first submenu of the first submenu
  // (ids 35000 on).
  void FillViewpointMenu(class CMenu* menu);
  // A navigation drag of the view: begun at the press, moved, ended. The
  // key flags are the mouse message's (MK_SHIFT 4, MK_CONTROL 8) and Alt.
  void BeginNavigationDrag(int x, int y, UINT keyFlags, bool alt);
  void MoveNavigationDrag(int x, int y, UINT keyFlags, bool alt);
  void EndNavigationDrag();
  // The world matrix of a viewpoint node (its carrier's).
  void GetViewpointMatrix(CNode__* viewpoint, double* out);
  // The headlight state of a navigation info while the simulation runs.
  int GetHeadlightState(CNode__* navigationInfo);
  void ToggleHeadlight();

  // ---- commands ----
  // Shows the Step Size dialog and keeps the value on OK.
  void EditStepSize();

  // ---- recording and snapshots ----
  // Asks for the parameters and opens the AVI or GIF writer (or sets up a
  // preview); false when cancelled or the file cannot be made.
  bool OpenRecording(const char* path);
  void CaptureFrame();
  void CloseRecording();
  void FinishPreview();
  // The view's last frame: bottom-up rows of 3-byte pixels (blue, green,
  // red); false without a view that has drawn.
  bool ReadFramePixels(int width, int height, unsigned char* buffer);
  void TakeSnapshot();
  // Writes the snapshot by the path's last three characters (jpg, png, gif,
  // bmp, any case; PNG and GIF ask for the transparency first); false when
  // nothing was written.
  bool WriteSnapshotFile(const CString& path, const unsigned char* buffer, int width, int height);
  // The view's last drawn frame as bottom-up blue, green, red rows of the
  // size; false when the view has none.
  static bool CopyViewFrame(CVrmlView* view, int width, int height, unsigned char* buffer);
  // The frame source (draws the view, then copies its frame); tests
  // replace it.
  static std::function<bool(CSceneSimulator*, int, int, unsigned char*)>& FrameReader();
  int m_nPlaybackRate = 0;
  void* m_pGifWriter = nullptr;
  void* m_pAviWriter = nullptr;
  int m_bRecordingOpen = 0;
  int m_nFramesWritten = 0;
  // Set when a recording's set-up failed: the simulation never started and
  // the creator deletes the object.
  int m_bFailedToOpen = 0;
  std::vector<unsigned char> m_FrameBuffer;

  // ---- sensors ----
  // The sensor (or Anchor group, for a click) that governs the node.
  static CNode__* FindSensorForNode(CNode__* node, bool forClick);
  int OnSensorClick(CNode__* node, int timeMs, CNode__* pressed);
  void OnMouseDown(int x, int y, CVrmlView* view);
  void OnMouseUp(int x, int y, CVrmlView* view);
  void OnMouseMove(int x, int y, CVrmlView* view);
  int OnKey(bool keyUp, int keyCode, UINT keyFlags, CVrmlView* view);
  int FireKeySensors(bool keyUp, int keyCode, UINT keyFlags, CVrmlView* view);
  int UpdateMouseOver(int timeMs, int x, int y);
  int TestViewerSensor(CSensor* sensor, int timeMs);
  int UpdateDragOutput(int timeMs);
  bool DragPlane(int x, int y, double* hit);
  bool DragCylinder(int x, int y, double* angle);
  void DragSphere(int x, int y, double* rotation);
  double GetAxisViewAngle(int x, int y);
  // The pick ray of a view pixel in world coordinates, from the simulation
  // camera.
  void GetPixelRay(int x, int y, double* origin, double* direction);
  // The node under a view pixel; tests replace it.
  static std::function<CNode__*(CSceneSimulator*, int, int)>& PickHook();
  // The size of the view in pixels (the frame size while recording).
  void GetViewSize(int* width, int* height);
  // The sensor's kept offset (12 doubles, cleared at the start).
  double* SensorOffset(CSensor* sensor);

  // Navigation state.
  double m_Camera[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  double m_ViewpointMatrix[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  double m_UserOffset[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  double m_SavedViewMatrix[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  double m_SavedEye[3] = {0, 0, 0};
  int m_bViewCameraSaved = 0;
  int m_nTransition = 0;  // 0 none, 1 to a viewpoint, 2 to a user offset
  int m_nTransitionStart = 0;
  double m_TransitionFrom[12] = {};
  double m_TransitionTo[12] = {};
  int m_nSpeed = 2;
  int m_bNavigating = 0;
  int m_NavigationPress[2] = {0, 0};
  int m_NavigationMouse[2] = {0, 0};
  UINT m_nNavigationKeys = 0;
  int m_bNavigationAlt = 0;
  double m_ExamineCamera[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  double m_ExaminePivot[3] = {0, 0, 0};
  int m_nDirectionCursor = 0;
  // The view's zoom factor for walking (1 without a view).
  double m_dZoomFactor = 1.0;
  std::map<CNode__*, std::vector<double>> m_StoredOffsets;
  std::map<CNode__*, int> m_HeadlightStates;

  // Sensor state.
  CSensor* m_pSensorUnderMouse = nullptr;
  CNode__* m_pPressedNode = nullptr;
  CSensor* m_pActiveDrag = nullptr;
  int m_PressPoint[2] = {0, 0};
  int m_LastMouse[2] = {-100000, -100000};
  int m_MouseAt[2] = {-100000, -100000};
  double m_DragMatrix[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  double m_DragInverse[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  double m_DragStart[3] = {0, 0, 0};
  double m_dDragStartAngle = 0;
  std::uint8_t m_bDiskMode = 0;
  double m_LastDragOutput[12] = {};
  std::uint8_t m_KeyDown[128] = {};
  std::map<CSensor*, std::vector<double>> m_SensorOffsets;

  // The real clock in ms (monotonic; process CPU time would stall while the
  // studio waits for events). Tests replace it.
  static std::function<std::int64_t()>& RealClock();
  // The view while it is one of the document's views, else null.
  CVrmlView* LiveView();

  // ---- state ----
  CVrmlDoc* m_pDocument = nullptr;
  int m_nMode = 0;
  int m_nRecording = 0;  // 0 none, 1 AVI, 2 animated GIF, 3 recording preview
  CString m_strPath;
  double m_dRecordingLength = 0.0;
  int m_nFrameCount = -1;
  int m_nFrameWidth = -1;
  int m_nFrameHeight = -1;

  double m_dStepSize = 0.25;
  int m_nSteppedClock = 0;
  int m_nClockStart = 0;
  int m_nCurrentTime = 0;
  double m_dElapsed = 0.0;
  double m_ElapsedRing[10] = {};
  int m_nStepCount = 0;

  double m_dFramesPerSecond = 0.0;
  int m_nLastMeasure = 0;
  int m_nMeasureSteps = 0;

  CVrmlView* m_pView = nullptr;
  int m_PreviousFrameRect[4] = {0, 0, 0, 0};
  int m_bWasMaximized = 0;
  int m_bFrameResized = 0;

  CObList m_BehaviourNodes{10};  // not owned
  CObList m_Viewpoints{10};      // not owned
  CObList m_KeyboardSensors{10};  // not owned
  CObList m_SavedStates{10};     // owned snapshots
  CObList m_OwnedObjects{10};    // owned
  CPtrList m_HiddenViews{10};    // the views the simulation layout hid
  int m_nSensorFlags = 0;

  CViewPoint* m_pDefaultViewpoint = nullptr;  // owned, carried by the group below
  CBackG* m_pDefaultBackground = nullptr;     // owned
  CNavInfo* m_pDefaultNavigationInfo = nullptr;  // owned
  CFog* m_pDefaultFog = nullptr;              // owned
  CGroup* m_pDefaultViewpointGroup = nullptr;  // owned while the simulation runs
  CNode__* m_pCurrentViewpoint = nullptr;
  // A scene viewpoint's carrier that a framing box placed, and its place
  // from before.
  CGroup* m_pFramedGroup = nullptr;
  CKeyData* m_pFramedSnapshot = nullptr;  // owned
  int m_nCurrentViewpoint = -1;
  CObList m_ViewpointStack{10};
  CObList m_BackgroundStack{10};
  CObList m_FogStack{10};
  CObList m_NavigationStack{10};
  int m_nDragMode = 0;  // 0 Walk, 1 Slide, 2 Look, 3 Examine

  int m_nPreviewMode = 0;
  int m_bPreview = 0;
  double m_FramingBox[4] = {0, 0, -1.0, -1.0};
  int m_FixedSize[2] = {0, 0};
  int m_bFixedSize = 0;
  int m_bKeepViews = 0;
  CViewData m_LocalViews;

  int m_bStartedMark = 0;
  int m_bStarted = 0;
  int m_bOutputOpen = 0;
  int m_bKeyRedrawRequest = 0;
  // Redraws asked of the document's views (for the frame-economy rule).
  int m_nRedrawCount = 0;
  std::vector<std::string> m_LogLines;
  int m_bEnding = 0;
};

extern CSceneSimulator* g_pSceneSimulator;

class CSoundDevice;
// The output device that simulated sounds play on (made at the first
// sound; null without one). Tests replace it.
std::function<CSoundDevice*()>& SimulationSoundDevice();

// A 24-bit BMP of a snapshot buffer (bottom-up blue, green, red rows).
bool WriteBmpSnapshot(const char* path, const unsigned char* buffer, int width, int height, std::size_t size);

// The behaviour firings (Part of the behaviour model): an animation node
// raises an event, or a sensor does; both return the ORed result flags.
int FireAnimationEvent(CTProc* animation, int timeMs, int event, CVrmlDoc* document, int resume, int = 0,
                       int = 0);
int FireSensorEvent(CSensor* sensor, int timeMs, int event, CVrmlDoc* document, int value, const double* data);
// The name of an animation event (empty for the unnamed ones) and of a
// sensor event by sensor type.
CString GetAnimationEventName(int event);
CString GetSensorEventName(int sensorType, int event);
// The action names that the triggers page offers for a target.
int GetTargetActionNames(CNode__* target, CStringArray& names);
// "Binds", "Unbinds" or an empty text.
CString GetBindActionName(int action);
// Writes the "Triggered ...: %s==> action\r\n" line of a target's firing at
// the document's firing depth and records the event.
void LogTargetFiring(const char* kind, CNode__* node, int action, int timeMs, CVrmlDoc* document, CTrigger* entry,
                     CNode__* source, const CString& actionName);
// The deepest nesting of firings: deeper cascades stop with one log line.
constexpr int kMaxFiringDepth = 64;
