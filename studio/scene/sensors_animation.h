// The studio's behaviour model: sensors and animation nodes own behaviour
// entries; animation nodes hold per-node key records with their keys.
#pragma once

#include "studio/scene/field_values.h"
#include "studio/scene/node_base.h"

class CTriggerEndpoint;
class CHAnimHumanoid;
class CGroup;
class CVrmlDoc;

// One behaviour entry: a target node, its action and the owner's event.
class CTrigger : public CObject {
  DECLARE_SERIAL(CTrigger)
 public:
  CTrigger() = default;
  CTrigger(const CTrigger& source)
      : CObject(), m_pTarget(source.m_pTarget), m_nAction(source.m_nAction), m_nEvent(source.m_nEvent) {}
  void Serialize(CArchive& ar) override;

  // ---- export (studio/export) ----
  // The entry as a network of event-utility nodes and ROUTE lines, with the
  // source node (the entry's owner) as sender; nothing for a gone target or
  // a code without an X3D counterpart.
  void WriteNetwork(CSceneWriter* writer, CNode__* source);
  // The target's side (the action) and the source's side (the event) as one
  // or two endpoint records each; the count goes out, the word returned is
  // empty when the code has no export.
  CString GetTargetEndpoints(CSceneWriter* writer, CTriggerEndpoint* endpoints, int& count);
  CString GetSourceEndpoints(CNode__* source, CTriggerEndpoint* endpoints, int& count);

  CNode__* m_pTarget = nullptr;  // not owned
  std::int32_t m_nAction = 0;
  std::int32_t m_nEvent = 0;
};

// One key of an animation: a transform (or a field value) at a time.
class CKeyData : public CObject {
  DECLARE_SERIAL(CKeyData)
 public:
  CKeyData() = default;
  CKeyData(const CKeyData* source, bool shallow);
  ~CKeyData() override;
  void Serialize(CArchive& ar) override;
  // 0 translation, 1 rotation, 2 scale; any other part gives the translation.
  double* GetTransformPart(int part);

  // Key value setters (keys are records, not nodes: they never notify). Each
  // stores the value and returns whether it changed by more than the edit
  // tolerance.
  int SetFraction(double value);
  // Null parts are kept; the scale is made positive with a floor of 1e-4.
  int SetTransform(const double* translation, const double* rotation, const double* scale);
  int CopyTransform(const CKeyData* key);
  // Takes the transform of the node when it is a Transform or vertebra group,
  // else of the nearest such group above it; 0 when there is none.
  int SetFromNode(CNode__* node);
  // 1 when the value moved by at least the edit tolerance.
  int SetFirstCurveParameter(double value);
  int SetSecondCurveParameter(double value);
  // Curve vector number column + 3 * row (row limited to 0..2); 0 for a
  // column outside 0..2.
  int SetCurveVector(int column, const double* vector, int row);
  // Takes the vertebra transforms, vertebra sections and cross section of an
  // extrusion, sweep or sculpture into the key; returns whether anything was
  // taken.
  int CaptureGeometry(CNode__* geometry);
  // The key of vertebra `index` (defined with the export): that element of
  // the vertebra list when it has one, else the key itself.
  CKeyData* GetVertebraKey(int index);

  double m_Translation[3] = {0, 0, 0};
  double m_Rotation[4] = {0, 0, 1, 0};
  double m_Scale[3] = {1, 1, 1};
  double m_dTime = 0.0;
  double m_KeyValues[29] = {};
  CField* m_pFieldValue = nullptr;
  CObList* m_pVertebraKeys = nullptr;
  CObList* m_pVertebraCrossSections = nullptr;
  CObject* m_pCrossSection = nullptr;  // a C2DData record, owned
};

// The Transform or vertebra group that gives a node its transform: the node
// itself when it is one, else the nearest one above it; null when none.
CGroup* FindKeyTransformGroup(CNode__* node);

// The keys of one animated node.
class CNodeKeyData : public CObject {
  DECLARE_SERIAL(CNodeKeyData)
 public:
  CNodeKeyData() = default;
  CNodeKeyData(const CNodeKeyData* source, bool shallow);
  ~CNodeKeyData() override;
  void Serialize(CArchive& ar) override;
  // Orders the keys by time and makes the rotations continuous and complete;
  // returns whether anything changed.
  bool SortKeys();
  void ClearVertebraKeys();
  void ClearVertebraCrossSections();
  void ClearCrossSections();

  // The number of vertebra transforms or vertebra sections in the first key
  // of a sweep or sculpture Shape; 0 otherwise.
  int GetSpineKeyCount();
  int GetSectionKeyCount();
  // Whether the first key of an extrusion-family Shape holds a cross-section.
  bool HasCrossSectionKey();
  // Sets or clears channel bits; setting returns 1 when none of them was
  // set, clearing returns the bits that were set.
  int SetChannelBits(int mask, bool on);
  // Captures the animated node's extrusion, sweep or sculpture geometry into
  // every key.
  void CaptureGeometryKeys();
  // What the keys change against the animated node's current state, as bits
  // 1 translation, 2 rotation (compared as 3x3 matrices), 4 scale and 8
  // cross-section points; a difference is a distance above 1e-7.
  // Against the transform of the node's nearest Transform (or vertebra) group.
  int GetTransformChangeMask();
  // Against vertebra i of the node's sweep or sculpture: the vertebra keys
  // (bits 1, 2, 4) and, for a sculpture, the vertebra sections of equal point
  // count (bit 8).
  int GetVertebraChangeMask(int vertebra);
  // The vertebra masks of all vertebrae when the keys carry vertebra keys or
  // sections, and bit 8 when a key's cross-section of the geometry's point
  // count differs from the geometry's current one.
  int GetShapeChangeMask();
  // ---- spine bookkeeping (studio/modelling) ----
  // Keeps the per-vertebra keys in step with the spine: the vertebra at the
  // index was removed, or one was inserted before it (after it with append).
  void UpdateVertebraKeys(int index, bool remove, bool append);
  // Appends at least two keys evenly spread over 0..1, each with the node's
  // current transform.
  void InitKeys(CNode__* node, int keyCount);

  // ---- key tangents and splines (studio/animation) ----
  // The flags word (m_nInterpolation) holds per channel c (0 translation,
  // 1 rotation, 2 scale) the bits c Spline, c + 3 Closed, c + 6 Normalize,
  // c + 9 tangency End, c + 12 tangency All and c + 15 tangents valid.
  // A key's user tangent of channel c is m_KeyValues[2 + 3c], its incoming
  // tangent m_KeyValues[11 + 3c] and its outgoing m_KeyValues[20 + 3c].
  // The curve value of channel c at t between the neighbouring keys a and b;
  // out stays untouched while the tangents cannot be made valid.
  void EvaluateSpline(int channel, double t, CKeyData* a, CKeyData* b, double* out);
  // Fills the incoming and outgoing tangents of the channel in every key
  // and sets the valid bit (nothing with Spline off or fewer than two keys).
  void ComputeTangents(int channel);

  CObList m_Keys{10};
  CNode__* m_pNode = nullptr;  // not owned
  std::int32_t m_nUnstored = 0;
  std::int32_t m_nChannels = 7;
  std::int32_t m_nInterpolation = 0;
  CString m_strName;
  // Set at simulation start when the animated node's subtree holds a light.
  std::int32_t m_bHasLight = 0;
};

// The cubic Hermite curve from p0 to p1 with the tangents t0 and t1 at t.
void HermiteInterpolate(double t, const double* p0, const double* p1, const double* t0, const double* t1,
                        double* out);

class CSensor : public CNode__ {
  DECLARE_SERIAL(CSensor)
 public:
  // Reads the classic body (studio/import): 1 at its '}'.
  int ReadVrml(CVrmlParse* reader) override;
  // The X3D XML reader (studio/import).
  bool ReadXml(CXmlParse* context, IXMLDOMNode* element) override;
  CSensor();
  CSensor(const CSensor* source, CNode__* newParent, int copyFlags);
  ~CSensor() override;
  void Serialize(CArchive& ar) override;
  CString& GetTypeName(CString& text, int elementName) override;
  int GetTreeImage(int selected) override;
  void GetBoundingBox(double* boxMin, double* boxMax, CVrmlView* view, int flags) override;
  int Write(CSceneWriter*) override;
  // drawing
  void Draw(CVrmlView* view, int flags) override;
  bool IsChildNode() override { return true; }
  bool IsTriggerable() override { return true; }
  bool IsBehaviorNode() override { return true; }
  int GetCategory() override;
  CString GetDescription() const { return m_strDescription; }
  // Sets every behaviour entry whose event is not valid for the sensor type to 0.
  void ValidateTriggerEvents();
  // ---- behaviour (studio/animation) ----
  void StartBehavior(int timeMs, CObList* savedStates) override;
  void StopBehavior(CObList* savedStates) override;
  int Fire(int action, int timeMs, CVrmlDoc* document, CTrigger* entry, CNode__* source, int value,
           const double* data) override;
  CString GetActionName(int action, int generic) override;
  // The networks of the sensor's behaviour entries, once per pass
  // (studio/export).
  void WriteTriggerNetworks(CSceneWriter* writer);

  // Settings and behaviour entries; each notifies and returns whether the
  // value changed.
  int SetSensorType(int type);
  int SetEnabled(int flag);
  int SetModifierKeys(int shift, int control, int alt);
  int SetSize(const double* size);
  CTrigger* AddTrigger(CNode__* target, int action, int event);
  int SetTriggerAction(int index, int action);
  int SetTriggerEvent(int index, int event);
  int DeleteTrigger(int index);

  // The keyboard sensor's key index mapped to a virtual key (-1 none), an
  // action key number (-1 none) and a character.
  int GetVirtualKey() const;
  bool IsActionKey() const;
  int GetActionKey() const;
  char GetKeyCharacter() const;

  double m_Size[3] = {1, 1, 1};
  double m_WorkCenter[3] = {0, 0, 0};
  double m_WorkRotation[4] = {0, 0, 1, 0};
  std::int32_t m_nKeyIndex = 0;
  std::int32_t m_nUnstored = 0;
  std::int32_t m_nModifierKeys = 0;
  std::int32_t m_bEnabled = 1;
  std::int32_t m_nSensorType = 0;
  CObList m_Triggers{10};
  std::int32_t m_nDrag[2] = {0, 0};
  double m_DragPoint[3] = {0, 0, 0};
  std::uint8_t m_bDragByte = 0;
  std::int32_t m_bAutoOffset = 1;
  std::int32_t m_bFirstLimit = 0;
  std::int32_t m_bSecondLimit = 0;
  double m_dFirstMin = 0.0;
  double m_dFirstMax = -1.0;
  double m_dSecondMin = 0.0;
  double m_dSecondMax = -1.0;
  double m_dDiskAngle = 0.2617993877991667;
  CString m_strDescription;
  // The simulation's state of the sensor (not stored): the enabled flag
  // from before the start, and isActive.
  std::int32_t m_bSavedEnabled = 1;
  std::int32_t m_bActive = 0;
};

// The studio's animation node.
class CTProc : public CNode__ {
  DECLARE_SERIAL(CTProc)
 public:
  // Reads the classic body (studio/import): 1 at its '}'.
  int ReadVrml(CVrmlParse* reader) override;
  CTProc();
  // Removes the source's behaviour entries that have no target first.
  CTProc(CTProc* source, CNode__* newParent, int copyFlags);
  ~CTProc() override;
  void Serialize(CArchive& ar) override;
  CString& GetTypeName(CString& text, int elementName) override;
  int GetTreeImage(int selected) override;
  void GetBoundingBox(double* boxMin, double* boxMax, CVrmlView* view, int flags) override;
  // The animation's TimeSensor at its place in the scene (studio/export).
  int Write(CSceneWriter* writer) override;
  bool IsChildNode() override { return true; }
  bool IsTriggerable() override { return true; }
  bool IsBehaviorNode() override { return true; }
  void SetModified(int changed) override;
  // The property sheet's key-editing and timeline state for this animation,
  // kept around an undo step; the detail "; Editing " and the DEF name of
  // the animated node whose keys are edited (studio/document).
  void SaveEditState(CVrmlDoc* document) override;
  void RestoreEditState(CVrmlDoc* document) override;
  const char* GetEditDescription(void* state) override;

  // drawing
  // The animation icon (studio/view).
  void Draw(CVrmlView* view, int flags) override;
  // The motion path of every animated node through its keys' translations.
  void DrawPath(CVrmlView* view);

  // ---- key-data trims (studio/modelling) ----
  // Drops, per track, the key data its animated geometry's kind cannot use.
  void TrimKeyDataByKind();
  // Drops, per track, the vertebra transforms and sections whose channels
  // do not differ from the geometry.
  void TrimKeyDataByChannels();
  // ---- playback (studio/animation) ----
  void StartBehavior(int timeMs, CObList* savedStates) override;
  int StepBehavior(int timeMs, CVrmlDoc* document) override;
  void StopBehavior(CObList* savedStates) override;
  int Fire(int action, int timeMs, CVrmlDoc* document, CTrigger* entry, CNode__* source, int value,
           const double* data) override;
  CString GetActionName(int action, int generic) override;
  // 0 "Starts", 1 "Cycles", 2 "Stops", others empty.
  CString GetEventName(int event);
  // Shows the animation at the cycle fraction for the channels of the mask
  // (1 translation, 2 rotation, 4 scale; negative: all). With a single node
  // only its entry; with a buffer nothing is applied and the translation,
  // rotation and scale (3 + 4 + 3 doubles) go there. The earlier key's
  // index and the local fraction go out; result flags 1, or 3 for an entry
  // whose subtree holds a light.
  int ApplyFraction(double fraction, int mask, int* keyIndexOut, double* localOut, CNode__* single,
                    double* buffer);
  // One entry between two keys at the local fraction t; with a buffer the
  // values go there (result 1), else onto the Transform group (result 0).
  int InterpolateKeys(double t, CNodeKeyData* entry, int mask, int splineFlags, CKeyData* earlier,
                      CKeyData* later, CGroup* transform, double* buffer);

  CKeyData* GetKey(int nodeIndex, int keyIndex, CNodeKeyData** record = nullptr);
  bool SortKeys();

  // Settings; each notifies and returns whether the value changed.
  int SetLoop(int loop);
  int SetAutoStart(int autoStart);
  int SetCycleInterval(double seconds);
  int SetGesture(int gesture);
  int SetWalkTrigger(int walkTrigger);
  int SetCountOption(int count);

  // Behaviour entries.
  CTrigger* AddTrigger(CNode__* target, int action, int event);
  int SetTriggerAction(int index, int action);
  int SetTriggerEvent(int index, int event);
  int DeleteTrigger(int index);
  // Removes and deletes the entries whose target is null.
  void PurgeDeadTriggers();
  // Whether the export writes the animation as an avatar gesture: an avatar
  // export (flag 0x08) of an animation with a gesture number or the walk
  // mark (defined with the export).
  bool IsAvatarGestureExport(CSceneWriter* writer);

  // ---- export of the behaviour pass (studio/export) ----
  // The interpolators (or the animation PROTO instance) and EaseInEaseOut,
  // once per scope; nothing for an animation that nothing starts or hears.
  void WriteKeyframeNodes(CSceneWriter* writer);
  // Queues the ROUTE lines of the interpolators, then writes the networks of
  // the animation's behaviour entries; once per pass.
  void WriteKeyframeRoutes(CSceneWriter* writer);
  // The interpolators of animated node n (of vertebra j, or -1) for the
  // channels of the mask (1 translation, 2 rotation, 4 scale); splines only
  // with a record whose options ask for them.
  void WriteInterpolators(CSceneWriter* writer, CObList& keys, int n, int j, int mask, CNodeKeyData* record);
  // The key and keyValue fields of one part (0 translation, 1 rotation, 2
  // scale), count values a key; keys that linear interpolation gives are
  // left out unless all are kept.
  void WriteKeysAndValues(CSceneWriter* writer, CObList& keys, int j, int part, int count, bool keepAll);
  void WriteEaseInEaseOut(CSceneWriter* writer);
  CString GetEaseInEaseOutName() const { return m_strDefName + "_EIEO"; }
  // The Script that rebuilds the points of the swept, sculptured or extruded
  // shapes that the animation morphs; once per pass. The entries are the
  // scope's behaviour entries (the writer's when not given).
  void WriteShapeScript(CSceneWriter* writer);
  void WriteShapeScript(CSceneWriter* writer, CObList& entries);
  // Whether the animation is written at all: something starts or hears it,
  // or it is an avatar gesture.
  bool PassesExportTest(CSceneWriter* writer, CObList& entries);
  // The sum over the records of section keys, spine keys and cross-section
  // keys: non-zero when the animation morphs an extrusion-family shape.
  int CountShapeKeys();

  // Animated nodes and their keys; every record keeps the same keys.
  int GetAnimatedNodeCount();
  // Whether an animated-node entry names the node (studio/document).
  bool AnimatesNode(const CNode__* node);
  int GetKeyCount();
  CNodeKeyData* AddAnimatedNode(CNode__* node, bool withoutKeys, int keyCount);
  // The humanoid of the first keyed node that is, or hangs in, an H-Anim
  // joint of a humanoid; null when none (studio/animation).
  CHAnimHumanoid* FindKeyedHumanoid();
  // Removes and deletes the key data whose node is null.
  void RemoveUnboundKeyData();
  void SetAnimatedNodeAt(CNode__* node, int index);
  int DeleteAnimatedNode(int index);
  double GetKeyFraction(int index);
  int SetKeyFraction(double fraction, int index);
  // Inserts, in every record, the mean of key index and its successor
  // between the two; returns the number of keys inserted.
  int InsertKeyAfter(int index);
  int DeleteKey(int index);
  int SetKeyCurveParameters(int index, double first, double second);
  CKeyData* GetKeyCurveParameters(int index, double& first, double& second);
  // Every key of animated node n takes the node's current value of one
  // channel (1 translation, 2 rotation, 4 scale), when key k exists
  // (studio/document).
  void CopyCurrentValueToAllKeys(int animatedNode, int key, int channel);

  std::int32_t m_EditorState[11] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1};
  std::int32_t m_bLoop = 1;
  double m_dDuration = 10.0;
  CObList m_NodeKeys{10};
  std::int32_t m_bAutoStart = 0;
  CObList m_Triggers{10};
  std::int32_t m_nGesture = 0;
  std::int32_t m_bWalkTrigger = 0;
  std::int32_t m_bEaseInOut = 0;
  std::int32_t m_nCycles = 1;
  std::int32_t m_Playback[7] = {0, 0, 0, 0, 0, 0, 0};
  std::int32_t m_nStoredInteger = 0;
  std::uint8_t m_bNamePrefix = 0;
  std::int32_t m_nUnstored = 0;
  // The simulation's playback state (not stored): running, the start on the
  // simulation clock and the elapsed time at the last stop (ms), and the
  // last cycle fraction applied.
  std::int32_t m_bRunning = 0;
  std::int32_t m_nStartTime = 0;
  std::int32_t m_nElapsedAtStop = 0;
  double m_dLastFraction = 0.0;
  double m_dLastCycle = 0.0;
};

class C2DData;
// The cross section between a and b at t into out, when all three have the
// same number of points.
void InterpolateCrossSection(double t, C2DData* a, C2DData* b, C2DData* out);
