// The scene nodes that stand for single X3D nodes with a fixed set of fields:
// the shape, lights, the sound with its audio clip, inline, metadata, fog,
// navigation info, viewpoint and background with its colour entries.
#pragma once

#include "platform/mfc/wintypes.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/node_base.h"

class CAppearance;
class CMaterial;

// The X3D Shape: owns its geometry (or a USE reference to shared geometry) and
// its appearance; keeps the view's display list and bounding-box cache.
class CShape : public CNode__ {
  DECLARE_SERIAL(CShape)
 public:
  CShape();
  // Takes ownership of both and becomes their parent.
  CShape(CNode__* geometry, CAppearance* appearance);
  // Deletes the geometry and the appearance, then gives up the display list.
  ~CShape() override;
  void Serialize(CArchive& ar) override;

  // Whether a texture of the appearance (or of the appearance that a USE
  // appearance stands for) has a source.
  bool HasTexture();
  // Whether such a texture also generates its texture coordinates.
  bool HasGeneratedTexCoords();
  // The material of the appearance; null without an appearance.
  CMaterial* GetMaterial();
  // The appearance whose textures count: the USE target when the appearance
  // is a USE instance of another appearance.
  CAppearance* GetEffectiveAppearance();

  CString GetTypeName() override;
  // The tree image of the geometry.
  int GetTreeImage(int selected) override;
  void GetBoundingBox(double*, double*) override {}
  int Write(CSceneWriter*) override { return 0; }
  void Draw(CVrmlView*, int) override {}
  bool IsTriggerable() override;
  bool IsChildNode() override { return true; }

  CNode__* m_pGeometry = nullptr;       // owned
  CAppearance* m_pAppearance = nullptr;  // owned
  // 1: the drawing data must be rebuilt; 4: the bounding box must be recomputed.
  std::int32_t m_nRedrawBits = 5;
  std::int32_t m_bDisplayListStale = 1;
  std::int32_t m_nDrawWord = 0;
  std::int32_t m_nDisplayList = -1;  // -1 or 0: none
  std::int32_t m_nDrawWord2 = 0;
  double m_BBox[6] = {0, 0, 0, 0, 0, 0};  // minimum x, y, z, maximum x, y, z
  // The first word, when not 0, draws the shape without lighting.
  std::int32_t m_OptionWords[4] = {0, 0, 0, 0};
  // The edited spine vertebra, its valid flag, the property page shown and the
  // texture layer shown, remembered between edit sessions.
  std::int32_t m_EditState[4] = {0, 0, 0, 0};
  std::int32_t m_nDrawWord3 = 0;
};

enum LightType : std::int32_t { kLightPoint = 0, kLightDirectional = 1, kLightSpot = 2 };

// The X3D PointLight, DirectionalLight and SpotLight; placed by the Transform
// group that encloses it.
class CLight : public CNode__ {
  DECLARE_SERIAL(CLight)
 public:
  CLight();
  ~CLight() override;
  void Serialize(CArchive& ar) override;

  CString GetTypeName() override;
  int GetTreeImage(int selected) override;
  void GetBoundingBox(double*, double*) override {}
  int Write(CSceneWriter*) override { return 0; }
  void Draw(CVrmlView*, int) override {}
  bool IsTriggerable() override { return true; }
  bool IsBehaviorNode() override { return true; }
  bool IsChildNode() override { return true; }
  // 4 for a directional light, 2 for the others.
  int GetCategory() override { return m_nLightType == kLightDirectional ? 4 : 2; }

  std::int32_t m_nLightType = kLightDirectional;
  double m_dAmbientIntensity = 0.0;
  double m_dBeamWidth = 0.392699;
  double m_dCutOffAngle = 0.785398;
  double m_dIntensity = 1.0;
  double m_dRadius = 100.0;
  double m_Attenuation[3] = {1, 0, 0};
  double m_Color[3] = {1, 1, 1};
  std::int32_t m_bOn = 1;
  std::int32_t m_bRunningOn = 1;  // the on state while the simulation runs
  std::int32_t m_bIsHeadlight = 0;
  double m_Direction[3] = {0, 0, -1};
  double m_Location[3] = {0, 0, 0};
};

// The X3D Sound together with its AudioClip source.
class CSound : public CNode__ {
  DECLARE_SERIAL(CSound)
 public:
  CSound();
  ~CSound() override;
  void Serialize(CArchive& ar) override;

  CString GetTypeName() override;
  int GetTreeImage(int selected) override { return selected ? 38 : 19; }
  void GetBoundingBox(double*, double*) override {}
  int Write(CSceneWriter*) override { return 0; }
  void Draw(CVrmlView*, int) override {}
  bool IsTriggerable() override { return true; }
  bool IsBehaviorNode() override { return true; }
  bool IsChildNode() override { return true; }

  std::int32_t m_bUseAdditionalUrl = 0;
  CString m_strUrlEdit = "http://";
  CString m_strUrl;
  std::int32_t m_bLoop = 0;
  std::int32_t m_bStartWithSimulation = 0;
  double m_dPitch = 1.0;
  double m_dIntensity = 1.0;
  double m_dMinFront = 10.0;
  double m_dMaxFront = 500.0;
  double m_dMinBack = 10.0;
  double m_dMaxBack = 500.0;
  double m_dPriority = 0.0;
  std::int32_t m_bSpatialize = 1;
  std::int32_t m_bPlaying = 0;
  double m_Direction[3] = {0, 0, 1};
  double m_Location[3] = {0, 0, 0};
  std::int32_t m_nReserved = 0;
  CGenericNode m_AudioClipNode;  // the AudioClip's further fields
  std::int32_t m_PlayState[2] = {0, 0};
  CString m_strPlayState;
  std::int32_t m_nReserved2 = 0;
};

// The X3D Inline.
class CInLine : public CNode__ {
  DECLARE_SERIAL(CInLine)
 public:
  CInLine();
  ~CInLine() override;
  void Serialize(CArchive& ar) override;

  CString GetTypeName() override;
  int GetTreeImage(int selected) override { return selected ? 37 : 18; }
  void GetBoundingBox(double*, double*) override {}
  int Write(CSceneWriter*) override { return 0; }
  void Draw(CVrmlView*, int) override {}
  bool IsBehaviorNode() override { return true; }
  bool IsChildNode() override { return true; }

  CString m_strUrl;  // not exported when it begins with "#JN_"
  // Three texts per IMPORT of this inline: an empty text, the exported DEF
  // name and the AS name (empty when there is none).
  CStringList m_Imports{10};
};

enum MetadataType : std::int32_t {
  kMetadataString = 0, kMetadataDouble = 1, kMetadataFloat = 2, kMetadataInteger = 3, kMetadataSet = 4
};

// MetadataString, MetadataDouble, MetadataFloat, MetadataInteger and MetadataSet.
class CMetadata : public CNode__ {
  DECLARE_SERIAL(CMetadata)
 public:
  CMetadata();
  // Deletes the members of the set.
  ~CMetadata() override;
  void Serialize(CArchive& ar) override;

  CString GetTypeName() override;
  int GetTreeImage(int selected) override { return selected ? 37 : 18; }
  void GetBoundingBox(double*, double*) override {}
  int Write(CSceneWriter*) override { return 0; }
  void Draw(CVrmlView*, int) override {}
  bool IsChildNode() override { return false; }

  CString m_strName;
  CString m_strReference;
  std::int32_t m_nMetadataType = kMetadataString;
  std::int32_t m_nIntValue = 0;
  double m_dDoubleValue = 0.0;
  CString m_strStringValue;
  CObList m_Members{10};  // CMetadata nodes of a set, owned; their parent is this node
};

// The string-table entries of the metadata type names, by type.
extern const UINT kMetadataTypeNameIds[5];

// The X3D Fog.
class CFog : public CNode__ {
  DECLARE_SERIAL(CFog)
 public:
  CFog();
  ~CFog() override;
  void Serialize(CArchive& ar) override;

  CString GetTypeName() override;
  int GetTreeImage(int selected) override;
  void GetBoundingBox(double*, double*) override {}
  int Write(CSceneWriter*) override { return 0; }
  void Draw(CVrmlView*, int) override {}
  bool IsTriggerable() override { return true; }
  bool IsBehaviorNode() override { return true; }
  int GetRequiredLevel() override { return 27; }
  bool IsChildNode() override { return true; }

  double m_Color[3] = {0, 0, 0};
  std::int32_t m_nFogType = 0;  // 1 "EXPONENTIAL", anything else "LINEAR"
  double m_dVisibilityRange = 30.0;
};

// The X3D NavigationInfo.
class CNavInfo : public CNode__ {
  DECLARE_SERIAL(CNavInfo)
 public:
  CNavInfo();
  ~CNavInfo() override;
  void Serialize(CArchive& ar) override;

  CString GetNavigationType() const { return m_strNavigationType; }

  CString GetTypeName() override;
  int GetTreeImage(int selected) override;
  void GetBoundingBox(double*, double*) override {}
  int Write(CSceneWriter*) override { return 0; }
  void Draw(CVrmlView*, int) override {}
  bool IsTriggerable() override { return true; }
  bool IsBehaviorNode() override { return true; }
  int GetRequiredLevel() override { return 27; }
  bool IsChildNode() override { return true; }

  // One navigation type per line, lines separated by "\r\n".
  CString m_strNavigationType = "WALK\r\nANY";
  CString m_strTransitionType;
  double m_AvatarSize[3] = {0.25, 1.6, 0.75};
  std::int32_t m_bHeadlight = 1;
  std::int32_t m_nFlag = 1;
  double m_dSpeed = 1.0;
  double m_dVisibilityLimit = 0.0;
};

// The X3D Viewpoint; its position and orientation are those of the Transform
// group that encloses it.
class CViewPoint : public CNode__ {
  DECLARE_SERIAL(CViewPoint)
 public:
  CViewPoint();
  ~CViewPoint() override;
  void Serialize(CArchive& ar) override;

  // The description, or the DEF name when the description is empty.
  CString GetDescription() const { return m_strDescription.IsEmpty() ? m_strDefName : m_strDescription; }

  CString GetTypeName() override;
  int GetTreeImage(int selected) override { return selected ? 36 : 17; }
  void GetBoundingBox(double*, double*) override {}
  int Write(CSceneWriter*) override { return 0; }
  void Draw(CVrmlView*, int) override {}
  bool IsTriggerable() override { return true; }
  bool IsBehaviorNode() override { return true; }
  bool IsChildNode() override { return true; }
  int GetCategory() override { return 4; }

  CString m_strDescription;
  std::int32_t m_bJump = 1;
  double m_dFieldOfView = 0.785398;
  std::int32_t m_nStateMark = 0;  // reset whenever a world file is read
  std::int32_t m_bBoundInitially = 1;
  double m_ViewMatrix[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
};

// One colour of a background's sky or ground: the packed colour 0x00BBGGRR
// and the angle in radians at which it applies.
class CBackGData : public CObject {
  DECLARE_SERIAL(CBackGData)
 public:
  CBackGData() = default;
  CBackGData(COLORREF color, double angle) : m_nColor(color), m_dAngle(angle) {}
  CBackGData(const CBackGData& source) : CObject(), m_nColor(source.m_nColor), m_dAngle(source.m_dAngle) {}
  void Serialize(CArchive& ar) override;

  COLORREF m_nColor = 0;
  double m_dAngle = 0.0;
};

// The background's faces, in the order front, back, right, left, top, bottom.
extern const char* const kBackgroundFaceFieldNames[6];

// The X3D Background.
class CBackG : public CNode__ {
  DECLARE_SERIAL(CBackG)
 public:
  CBackG();
  // Deletes the entries of both colour lists.
  ~CBackG() override;
  void Serialize(CArchive& ar) override;

  // Sorts the sky list and then the ground list by angle, one step at a time
  // so that equal angles keep their order. A selection (list 0 sky, 1 ground,
  // and the entry's index) follows its entry. True when any entry moved.
  bool SortColorAngles(int selectedList = -1, int* selectedIndex = nullptr);

  CString GetTypeName() override;
  int GetTreeImage(int selected) override { return selected ? 59 : 58; }
  void GetBoundingBox(double*, double*) override {}
  int Write(CSceneWriter*) override { return 0; }
  void Draw(CVrmlView*, int) override {}
  bool IsTriggerable() override { return true; }
  bool IsBehaviorNode() override { return true; }
  bool IsChildNode() override { return true; }

  CString m_strFaceUrls[6];
  std::int32_t m_FaceUseAdditionalUrl[6] = {0, 0, 0, 0, 0, 0};
  CString m_strFaceUrlEdits[6] = {"http://", "http://", "http://", "http://", "http://", "http://"};
  std::int32_t m_FaceDrawWords[6] = {0, 0, 0, 0, 0, 0};
  CObList m_SkyColors{10};     // CBackGData, owned
  CObList m_GroundColors{10};  // CBackGData, owned
  std::int32_t m_bRandomPanorama = 0;
  std::int32_t m_nStoredInteger = 0;
  std::int32_t m_bBoundInitially = 1;
  std::int32_t m_nReserved = 0;
};
