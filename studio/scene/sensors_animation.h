// The studio's behaviour model: sensors and animation nodes own behaviour
// entries; animation nodes hold per-node key records with their keys.
#pragma once

#include "studio/scene/field_values.h"
#include "studio/scene/node_base.h"


// One behaviour entry: a target node, its action and the owner's event.
class CTrigger : public CObject {
  DECLARE_SERIAL(CTrigger)
 public:
  CTrigger() = default;
  CTrigger(const CTrigger& source)
      : CObject(), m_pTarget(source.m_pTarget), m_nAction(source.m_nAction), m_nEvent(source.m_nEvent) {}
  void Serialize(CArchive& ar) override;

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

  CObList m_Keys{10};
  CNode__* m_pNode = nullptr;  // not owned
  std::int32_t m_nUnstored = 0;
  std::int32_t m_nChannels = 7;
  std::int32_t m_nInterpolation = 0;
  CString m_strName;
};

class CSensor : public CNode__ {
  DECLARE_SERIAL(CSensor)
 public:
  CSensor();
  CSensor(const CSensor* source, CNode__* newParent, int copyFlags);
  ~CSensor() override;
  void Serialize(CArchive& ar) override;
  CString& GetTypeName(CString& text, int elementName) override;
  int GetTreeImage(int selected) override;
  void GetBoundingBox(double*, double*) override {}
  int Write(CSceneWriter*) override { return 0; }
  void Draw(CVrmlView*, int) override {}
  bool IsChildNode() override { return true; }
  bool IsTriggerable() override { return true; }
  bool IsBehaviorNode() override { return true; }
  int GetCategory() override;
  CString GetDescription() const { return m_strDescription; }
  // Sets every behaviour entry whose event is not valid for the sensor type to 0.
  void ValidateTriggerEvents();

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
};

// The studio's animation node.
class CTProc : public CNode__ {
  DECLARE_SERIAL(CTProc)
 public:
  CTProc();
  // Removes the source's behaviour entries that have no target first.
  CTProc(CTProc* source, CNode__* newParent, int copyFlags);
  ~CTProc() override;
  void Serialize(CArchive& ar) override;
  CString& GetTypeName(CString& text, int elementName) override;
  int GetTreeImage(int selected) override;
  void GetBoundingBox(double*, double*) override {}
  int Write(CSceneWriter*) override { return 0; }
  void Draw(CVrmlView*, int) override {}
  bool IsChildNode() override { return true; }
  bool IsTriggerable() override { return true; }
  bool IsBehaviorNode() override { return true; }
  void SetModified(int changed) override;

  CKeyData* GetKey(int nodeIndex, int keyIndex, CNodeKeyData** record = nullptr);
  bool SortKeys();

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
};
