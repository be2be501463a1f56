// The settings of the Extruded 3D Text Wizard that a group of generated text
// keeps, so that the text can be regenerated and edited again. The record is
// laid out as a scene node (to embed an appearance and reuse the node base's
// world-file record) but never stands in the scene graph.
#pragma once

#include <cstdint>

#include "platform/mfc/coblist.h"
#include "platform/mfc/wintypes.h"
#include "studio/scene/appearance.h"
#include "studio/scene/node_base.h"

// The base of the wizards' records; adds nothing to the node base. Its
// run-time class names CObject as its base, as the stored files expect.
class CWizardData : public CNode__ {
  DECLARE_SERIAL(CWizardData)
 public:
  CWizardData();
  CWizardData(const CWizardData* source, CNode__* newParent, int copyFlags);

  CString& GetTypeName(CString& text, int elementName) override;
  int GetTreeImage(int selected) override;
  void GetBoundingBox(double* boxMin, double* boxMax, CVrmlView* view, int flags) override;
  int Write(CSceneWriter*) override { return 0; }
  void Draw(CVrmlView*, int) override {}
  bool IsChildNode() override { return false; }
};

// The text builder's and text node page's state kept with the record.
struct CTextNodeState {
  std::int32_t m_nMode = 0;
  CString m_strFirst;
  CString m_strSecond;
  std::int32_t m_Values[4] = {0, 0, 0, 0};
};

class CTextWizardData : public CWizardData {
  DECLARE_SERIAL(CTextWizardData)
 public:
  CTextWizardData();
  // A record whose appearance is a copy of the given one.
  explicit CTextWizardData(const CAppearance* appearance);
  // Copies every member but the split lines and the per-letter values.
  CTextWizardData(const CTextWizardData* source, CNode__* newParent, int copyFlags);
  ~CTextWizardData() override;
  CTextWizardData(const CTextWizardData&) = delete;
  CTextWizardData& operator=(const CTextWizardData&) = delete;
  void Serialize(CArchive& ar) override;

  // Whether both records produce the same text (the preview is kept then).
  bool IsSameAs(CTextWizardData* other);

  std::int32_t m_materialIndex = 0;
  CAppearance m_appearance;
  double m_depth = 0.2;
  std::int32_t m_precision = 1;  // 0 Crude, 1 Normal, 2 Fine, 3 Way Fine
  std::int32_t m_makeFillet = 0;
  std::int32_t m_filletShape = 0;  // 0 rounded, 1 45 degree
  std::int32_t m_filletSide = 0;   // 0 front, 1 back, 2 both
  std::int32_t m_filletSize = 0;   // 0 small, 1 medium, 2 large
  std::int32_t m_justification = 1;  // 0 left, 1 center, 2 right
  std::int32_t m_lettersAsFaceSets = 0;
  CString m_text;
  CStringList m_textLines{10};  // split by the text builder; not copied or stored
  std::int32_t m_characterDance = 1;
  double m_staggerDelay = 0.5;
  std::int32_t m_characterDanceType = 6;
  std::int32_t m_startMode = 0;  // 0 autostart, 1 when clicked, 2 by the user
  double m_characterDancePeriod = 4.0;
  std::int32_t m_wholeTextDanceType = 0;
  double m_wholeTextDancePeriod = 12.0;
  std::int32_t m_wholeTextDance = 0;
  std::int32_t m_frontFaces = 1;
  std::int32_t m_sideFaces = 1;
  std::int32_t m_backFaces = 1;
  double m_horizontalGap = 0.0;
  double m_verticalGap = 0.0;
  double m_scale[3] = {1, 1, 1};
  LOGFONTA m_font{};
  CTextNodeState m_textNodeState;
  double* m_letterValues = nullptr;  // owned
  std::int32_t m_letterValueCount = 0;
  double m_textNodeScale[2] = {1, 1};
  // The Text node's maxExtent for the builder (0: none); not stored.
  double m_textNodeLength = 0.0;

 private:
  void AdoptAppearance();
};
