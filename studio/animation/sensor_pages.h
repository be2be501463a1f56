// The sensor page and the triggers page of the node property sheet: a
// sensor's settings and behaviour entries, and the behaviour entries and
// multi-user triggers of an animation node. Entry edits change the node at
// once.
#pragma once

#include "platform/mfc/cstring.h"
#include "studio/properties/node_page.h"

class CNode__;
class CSensor;
class CTProc;
class CVrmlDoc;
class CObList;
class CStringArray;

// The action names a behaviour entry's target offers, by its kind: movie
// actions for a Shape, group actions or the levels of a Switch or LOD,
// bindable, light and sensor actions, else the start and stop actions (with
// "ROUTE to enable (advanced)" for an animation node).
int GetTriggerActionNames(CNode__* target, CStringArray& names);

class CSensorDlg : public CNodePage {
  DECLARE_DYNAMIC(CSensorDlg)
 public:
  CSensorDlg();
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnCommand(UINT nID, UINT nCode) override;

  void SetNode(CSensor* sensor, CVrmlDoc* document);
  void AddTriggerTarget(CNode__* node);
  void FillTriggerList();
  void FillActionList();
  void FillEventList();
  void FillKeyList();
  void UpdateControls();
  void StepTrigger(int step);
  // The controls into the page and the page into the sensor.
  void ReadBack();
  CSensor* GetSensor() const { return m_pSensor; }

  int m_type = 0;
  int m_entry = -1;
  int m_action = 0;
  int m_event = 0;
  double m_size[3] = {1, 1, 1};
  int m_shift = 0, m_control = 0, m_alt = 0;
  int m_key = 0;
  int m_enabled = 1;
  int m_cumulative = 1;
  int m_constrain1 = 0, m_constrain2 = 0;
  double m_min1 = 0, m_max1 = -1, m_min2 = 0, m_max2 = -1;
  double m_diskAngle = 15;  // degrees
  CString m_strDescription;
  CString m_strTypeLabel;
  CString m_strActionLabel{"Trigger Node will..."};

 protected:
  const NodePageTip* Tips(int& count) const override;
  void InitPage() override;

 private:
  void WriteSensor();
  void ShowValues();
  CSensor* m_pSensor = nullptr;
  CVrmlDoc* m_pDoc = nullptr;
  int m_lastShown = -2;
  int m_bExchanging = 0;
};

class CTriggerDlg : public CNodePage {
  DECLARE_DYNAMIC(CTriggerDlg)
 public:
  CTriggerDlg();
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnCommand(UINT nID, UINT nCode) override;
  BOOL OnSetActive() override;

  void SetNode(CTProc* animation, CVrmlDoc* document);
  void AddTriggerTarget(CNode__* node);
  void FillTriggerList();
  void FillActionList();
  void UpdateControls();
  void StepTrigger(int step);
  void ReadBack();
  CTProc* GetAnimation() const { return m_pAnimation; }

  int m_entry = -1;
  int m_event = 0;
  int m_action = 0;
  int m_walk = 0;
  int m_gestures = 0;
  int m_gesture = 0;
  CString m_strEventLabel;
  CString m_strActionLabel{"The Triggered Node will..."};

 protected:
  const NodePageTip* Tips(int& count) const override;
  void InitPage() override;

 private:
  void ShowValues();
  CTProc* m_pAnimation = nullptr;
  CVrmlDoc* m_pDoc = nullptr;
  int m_lastShown = -2;
  int m_bExchanging = 0;
};

// The sheet's side (LoadSensorPages, ApplyTriggerPage and
// AddTriggerTargetToPage are declared with the sheet).
class CNodePropSheet;
CSensorDlg* FindSensorPage(CNodePropSheet* sheet);
CTriggerDlg* FindTriggerPage(CNodePropSheet* sheet);
