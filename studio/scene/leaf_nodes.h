// The scene nodes that stand for single X3D nodes with a fixed set of fields:
// the shape, lights, the sound with its audio clip, inline, metadata, fog,
// navigation info, viewpoint and background with its colour entries.
#pragma once

#include "platform/mfc/wintypes.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/node_base.h"

class CAppearance;
class CImageTexture;
class RGBImageRec;
class CVrmlDoc;
class CFaces;
class CMaterial;
class CMapPtrToWord;

// The X3D Shape: owns its geometry (or a USE reference to shared geometry) and
// its appearance; keeps the view's display list and bounding-box cache.
class CShape : public CNode__ {
  DECLARE_SERIAL(CShape)
 public:
  // Refuses a shape without studio geometry, and every shape unless the
  // import reads typed shapes, so that the element is kept whole as a
  // generic node (studio/import).
  bool ReadXml(CXmlParse* context, IXMLDOMNode* element) override;
  CShape();
  // Takes ownership of both and becomes their parent.
  CShape(CNode__* geometry, CAppearance* appearance);
  // Copies the appearance and the geometry; the drawing state starts over.
  CShape(const CShape* source, CNode__* newParent, int copyFlags);
  // The Edit Spine state and the multi-texture layer of the property sheet
  // for this Shape, kept around an undo step (studio/document).
  void SaveEditState(CVrmlDoc* document) override;
  void RestoreEditState(CVrmlDoc* document) override;
  // Replaces the geometry pointer (the caller keeps the old geometry) and
  // points the document's USEs of the old geometry at the new one.
  int SetGeometry(CNode__* geometry, CVrmlDoc* document);
  int SetMaterial(CNode__* material);
  // Marks the display data and the box for rebuild and the geometry's
  // caches stale; returns the geometry.
  CNode__* InvalidateCaches();
  void MarkShapeCachesStale() override { InvalidateCaches(); }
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
  // Whether a texture of the appearance is a movie texture, and the first
  // such texture (null when none).
  bool HasMovieTexture() { return GetMovieTexture() != nullptr; }
  CImageTexture* GetMovieTexture();

  CString& GetTypeName(CString& text, int elementName) override;
  // The tree image of the geometry.
  int GetTreeImage(int selected) override;
  void GetBoundingBox(double* boxMin, double* boxMax, CVrmlView* view, int flags) override;
  int Write(CSceneWriter*) override;
  // export
  // The DEF name of the geometry's node: its own, else the Shape's DEF name
  // + "_Geo", else empty (studio/export).
  CString GetGeometryDefName();
  // The multi-texture Appearance of the Shape (studio/export).
  void WriteMultiTextureAppearance(CSceneWriter* writer);
  // The face set a wireframe Shape is written with: the geometry itself when
  // it is a face set without subdivision, else a temporary one built from the
  // geometry's mesh and held until ReleaseExportGeometry; null when the
  // geometry gives no mesh (studio/export).
  CFaces* GetExportGeometry(CVrmlDoc* document);
  void ReleaseExportGeometry();
  bool IsTriggerable() override;
  // The movie actions go to the first movie texture (studio/animation).
  int Fire(int action, int timeMs, CVrmlDoc* document, CTrigger* entry, CNode__* source, int value,
           const double* data) override;
  CString GetActionName(int action, int generic) override;
  bool IsChildNode() override { return true; }
  int GetChildAt(int index, CNodeListItem* item) override;
  bool GetRefAt(int index, CFileRefItem* item) override;
  // Reads a classic Shape body: 1 when the shape has a geometry at its '}'.
  int ReadVrml(CVrmlParse* reader) override;
  // Gives the shape an appearance (with the material, which may be null)
  // when it has none, and at least as many textures as texture transforms.
  void EnsureAppearance(CMaterial* material);
  // The image of the Shape's current texture when it has one loaded, else
  // null (studio/document).
  RGBImageRec* GetCurrentTextureImage();
  // ---- appearance copy (studio/document) ----
  // Replaces this Shape's appearance contents with copies of the source
  // Shape's (its material shared, textures and transforms copied).
  void CopyAppearanceFrom(CShape* source);
  void CopyAppearanceContents(CAppearance* source);
  // ---- modelling (studio/modelling) ----
  // A missing or unusable geometry becomes a 0.01 Box (no undo step);
  // true when it was replaced.
  bool ReplaceInvalidGeometry(CVrmlDoc* document);
  // The USE copies among the Shape's appearance parts whose source (or the
  // source's Appearance) is in the pending set, or all with null, are made
  // again from their source.
  void RefreshUseCopies(CMapPtrToWord* pending);

  // drawing
  void Draw(CVrmlView* view, int flags) override;
  // The cached bounding box of the geometry as lines (studio/view).
  void DrawBoxOutline(CVrmlView* view);

  CNode__* m_pGeometry = nullptr;       // owned
  CAppearance* m_pAppearance = nullptr;  // owned
  CFaces* m_pExportGeometry = nullptr;   // owned while the Shape is written
  // 1: the drawing data must be rebuilt; 4: the bounding box must be recomputed.
  std::int32_t m_nRedrawBits = 5;
  std::int32_t m_bDisplayListStale = 1;
  std::int32_t m_nDrawWord = 0;
  std::int32_t m_nDisplayList = -1;  // -1 or 0: none
  std::int32_t m_nDrawWord2 = 0;
  double m_BBox[6] = {0, 0, 0, 0, 0, 0};  // minimum x, y, z, maximum x, y, z
  // The first word, when not 0, draws the shape without lighting.
  std::int32_t m_OptionWords[4] = {0, 0, 0, 0};
  // The edited spine vertebra, whether Edit Spine was on, the spine point and
  // the texture layer shown, remembered around an undo step.
  std::int32_t m_EditState[4] = {0, 0, 0, 0};
  std::int32_t m_nDrawWord3 = 0;
};

enum LightType : std::int32_t { kLightPoint = 0, kLightDirectional = 1, kLightSpot = 2 };

// The X3D PointLight, DirectionalLight and SpotLight; placed by the Transform
// group that encloses it.
class CLight : public CNode__ {
  DECLARE_SERIAL(CLight)
 public:
  // Reads the classic body (studio/import): 1 at its '}'.
  int ReadVrml(CVrmlParse* reader) override;
  // The X3D XML reader (studio/import).
  bool ReadXml(CXmlParse* context, IXMLDOMNode* element) override;
  CLight();
  CLight(const CLight* source, CNode__* newParent, int copyFlags);
  ~CLight() override;
  // on, type, ambientIntensity, beamWidth, cutOffAngle, intensity, radius,
  // attenuation (3, may be null), color (3, may be null).
  int SetFields(int on, int type, double ambientIntensity, double beamWidth, double cutOffAngle, double intensity,
                double radius, const double* attenuation, const double* color);
  // The "Is Headlight" option.
  int SetOption(int option);
  bool SetFieldFromAttribute(CVrmlDoc* document, const char* fieldName, CField* value, int flags) override;

  void Serialize(CArchive& ar) override;

  CString& GetTypeName(CString& text, int elementName) override;
  int GetTreeImage(int selected) override;
  void GetBoundingBox(double* boxMin, double* boxMax, CVrmlView* view, int flags) override;
  int Write(CSceneWriter*) override;
  // drawing
  void Draw(CVrmlView* view, int flags) override;
  bool IsTriggerable() override { return true; }
  bool IsBehaviorNode() override { return true; }
  // Switched by behaviour entries; the on flag from before the start comes
  // back at the end (studio/animation).
  void StartBehavior(int timeMs, CObList* savedStates) override;
  void StopBehavior(CObList* savedStates) override;
  int Fire(int action, int timeMs, CVrmlDoc* document, CTrigger* entry, CNode__* source, int value,
           const double* data) override;
  CString GetActionName(int action, int generic) override;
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
  std::int32_t m_bSavedOn = 1;    // the on flag from before a simulation (not stored)
  std::int32_t m_bIsHeadlight = 0;
  double m_Direction[3] = {0, 0, -1};
  double m_Location[3] = {0, 0, 0};
};

// The X3D Sound together with its AudioClip source.
class CSound : public CNode__ {
  DECLARE_SERIAL(CSound)
 public:
  // Reads the classic body (studio/import): 1 at its '}'.
  int ReadVrml(CVrmlParse* reader) override;
  // The X3D XML reader (studio/import).
  bool ReadXml(CXmlParse* context, IXMLDOMNode* element) override;
  CSound();
  CSound(const CSound* source, CNode__* newParent, int copyFlags);
  ~CSound() override;
  // url, loop, start with simulation, spatialize, pitch, maxBack, maxFront,
  // minBack, minFront, priority, intensity.
  int SetFields(const char* url, int loop, int option, int spatialize, double pitch, double maxBack, double maxFront,
                double minBack, double minFront, double priority, double intensity);
  int SetUrl(const char* url, const char* folder);
  int SetUrlChoice(int choice);
  int SetUrlEditText(const char* text);
  bool SetFieldFromAttribute(CVrmlDoc* document, const char* fieldName, CField* value, int flags) override;

  void Serialize(CArchive& ar) override;

  CString& GetTypeName(CString& text, int elementName) override;
  int GetTreeImage(int selected) override;
  void GetBoundingBox(double* boxMin, double* boxMax, CVrmlView* view, int flags) override;
  int Write(CSceneWriter*) override;
  // drawing
  void Draw(CVrmlView* view, int flags) override;
  bool IsTriggerable() override { return true; }
  bool IsBehaviorNode() override { return true; }
  bool IsChildNode() override { return true; }
  int GetChildAt(int index, CNodeListItem* item) override;
  bool GetRefAt(int index, CFileRefItem* item) override;
  // export
  // The stored AudioClip DEF name, else "AClip_" + the Sound's DEF name.
  CString GetAudioClipName();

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

  // ---- playback during a simulation (studio/animation) ----
  void StartBehavior(int timeMs, CObList* savedStates) override;
  void StopBehavior(CObList* savedStates) override;
  int Fire(int action, int timeMs, CVrmlDoc* document, CTrigger* entry, CNode__* source, int value,
           const double* data) override;
  CString GetActionName(int action, int generic) override;
  void PlayOrStop(int play, int restart);
  void PlayWav(const char* path, int loop, int restart);
  void StopWav();
  void ReleaseWav();
  void PlayMidi(const char* path, int restart);
  void StopMidi();
  // The loaded WAV buffer (a platform sound buffer, owned), its file and the
  // play position saved at the last stop.
  void* m_pWavBuffer = nullptr;
  CString m_strLoadedWav;
  std::int32_t m_nSavedPosition = 0;
};

// The X3D Inline.
class CInLine : public CNode__ {
  DECLARE_SERIAL(CInLine)
 public:
  // Reads the classic body (studio/import): 1 at its '}'.
  int ReadVrml(CVrmlParse* reader) override;
  // The X3D XML reader (studio/import).
  bool ReadXml(CXmlParse* context, IXMLDOMNode* element) override;
  CInLine();
  CInLine(const CInLine* source, CNode__* newParent, int copyFlags);
  ~CInLine() override;
  // A changed URL queues the inline for loading on idle.
  int SetUrl(const char* url);
  void Serialize(CArchive& ar) override;

  CString& GetTypeName(CString& text, int elementName) override;
  int GetTreeImage(int selected) override;
  void GetBoundingBox(double* boxMin, double* boxMax, CVrmlView* view, int flags) override;
  int Write(CSceneWriter*) override;
  // Draws the loaded content (studio/view).
  void Draw(CVrmlView* view, int flags) override;
  bool IsBehaviorNode() override { return true; }
  bool IsChildNode() override { return true; }
  bool GetRefAt(int index, CFileRefItem* item) override;
  // Loads the world of the url as the content (studio/document): the
  // previous content is deleted; true when a world was loaded.
  bool LoadContent(CVrmlDoc* document);
  // The loaded world (a grouping node, owned, its parent link here), or null.
  CNode__* GetContent() const { return GetDerivedNode(); }

  CString m_strUrl;
  // Three texts per exported node of the loaded content: its node type, its
  // DEF name and its export alias; rebuilt when the content is loaded.
  CStringList m_ExportedNodes{10};  // not exported when it begins with "#JN_"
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
  // Metadata is read with the node it describes; always false.
  bool ReadXml(CXmlParse* context, IXMLDOMNode* element) override;
  CMetadata();
  // A set copies its metadata members.
  CMetadata(const CMetadata* source, CNode__* newParent, int copyFlags);
  // Deletes the members of the set.
  ~CMetadata() override;
  void Serialize(CArchive& ar) override;

  CString& GetTypeName(CString& text, int elementName) override;
  int GetTreeImage(int selected) override;
  void GetBoundingBox(double* boxMin, double* boxMax, CVrmlView* view, int flags) override;
  int Write(CSceneWriter*) override;
  void Draw(CVrmlView*, int) override {}
  bool IsChildNode() override { return false; }

  // Reads the body of a classic metadata node (the cursor after its "{").
  int ReadVrml(CVrmlParse* reader) override;
  // The value as text by metadata type (empty for a set); setting it from a
  // text returns whether the value changed.
  void GetValueString(CString& text);
  bool SetValueFromString(const char* text);
  // Takes the child out of this node's metadata slot or else out of the
  // set's members, and clears its parent link in every case.
  int RemoveChild(CNode__* child);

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
  // Reads the classic body (studio/import): 1 at its '}'.
  int ReadVrml(CVrmlParse* reader) override;
  // The X3D XML reader (studio/import).
  bool ReadXml(CXmlParse* context, IXMLDOMNode* element) override;
  CFog();
  CFog(const CFog* source, CNode__* newParent, int copyFlags);
  ~CFog() override;
  int SetColor(const double* color);
  int SetVisibilityRange(double range);
  int SetFogType(int type);
  bool SetFieldFromAttribute(CVrmlDoc* document, const char* fieldName, CField* value, int flags) override;

  void Serialize(CArchive& ar) override;

  CString& GetTypeName(CString& text, int elementName) override;
  int GetTreeImage(int selected) override;
  void GetBoundingBox(double* boxMin, double* boxMax, CVrmlView* view, int flags) override;
  int Write(CSceneWriter*) override;
  void Draw(CVrmlView*, int) override {}
  bool IsTriggerable() override { return true; }
  bool IsBehaviorNode() override { return true; }
  // Bound and unbound on the simulation's stack (studio/animation).
  int Fire(int action, int timeMs, CVrmlDoc* document, CTrigger* entry, CNode__* source, int value,
           const double* data) override;
  CString GetActionName(int action, int generic) override;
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
  // Reads the classic body (studio/import): 1 at its '}'.
  int ReadVrml(CVrmlParse* reader) override;
  // The X3D XML reader (studio/import).
  bool ReadXml(CXmlParse* context, IXMLDOMNode* element) override;
  CNavInfo();
  CNavInfo(const CNavInfo* source, CNode__* newParent, int copyFlags);
  ~CNavInfo() override;
  int SetAvatarSize(const double* size);
  int SetHeadlight(int headlight);
  int SetSpeed(double speed);
  int SetVisibilityLimit(double limit);
  void Serialize(CArchive& ar) override;

  CString GetNavigationType() const { return m_strNavigationType; }

  CString& GetTypeName(CString& text, int elementName) override;
  int GetTreeImage(int selected) override;
  void GetBoundingBox(double* boxMin, double* boxMax, CVrmlView* view, int flags) override;
  int Write(CSceneWriter*) override;
  void Draw(CVrmlView*, int) override {}
  bool IsTriggerable() override { return true; }
  bool IsBehaviorNode() override { return true; }
  // Bound and unbound on the simulation's stack (studio/animation).
  int Fire(int action, int timeMs, CVrmlDoc* document, CTrigger* entry, CNode__* source, int value,
           const double* data) override;
  CString GetActionName(int action, int generic) override;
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
  CViewPoint(const CViewPoint* source, CNode__* newParent, int copyFlags);
  ~CViewPoint() override;
  // Returns how many of the three changed.
  int SetFields(const char* description, int jump, double fieldOfView);
  // Values below 1e-7 or above 3.14159255359 become 0.785398.
  int SetFieldOfView(double fieldOfView);
  bool SetFieldFromAttribute(CVrmlDoc* document, const char* fieldName, CField* value, int flags) override;

  void Serialize(CArchive& ar) override;

  // ---- X3D XML reading (the carrier takes position and orientation) ----
  bool ReadXml(CXmlParse* context, IXMLDOMNode* element) override;
  // Reads a classic Viewpoint body into the node and its carrier (the
  // node's parent while the body is read): 1 at its '}'.
  int ReadVrml(CVrmlParse* reader) override;

  // The description, or the DEF name when the description is empty.
  CString GetDescription() const { return m_strDescription.IsEmpty() ? m_strDefName : m_strDescription; }

  CString& GetTypeName(CString& text, int elementName) override;
  int GetTreeImage(int selected) override;
  void GetBoundingBox(double* boxMin, double* boxMax, CVrmlView* view, int flags) override;
  int Write(CSceneWriter*) override;
  // drawing
  void Draw(CVrmlView* view, int flags) override;
  bool IsTriggerable() override { return true; }
  bool IsBehaviorNode() override { return true; }
  // Bound and unbound on the simulation's stack (studio/animation).
  int Fire(int action, int timeMs, CVrmlDoc* document, CTrigger* entry, CNode__* source, int value,
           const double* data) override;
  CString GetActionName(int action, int generic) override;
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
  // Reads the classic body (studio/import): 1 at its '}'.
  int ReadVrml(CVrmlParse* reader) override;
  // The X3D XML reader (studio/import).
  bool ReadXml(CXmlParse* context, IXMLDOMNode* element) override;
  CBackG();
  CBackG(const CBackG* source, CNode__* newParent, int copyFlags);
  // Deletes the entries of both colour lists.
  ~CBackG() override;

  // Colour entries: an index outside the list changes nothing; entry 0's
  // angle is 0, the others are limited to 0..pi.
  int SetSkyColor(int index, COLORREF color, double angle);
  int SetGroundColor(int index, COLORREF color, double angle);
  COLORREF GetColor(CObList& list, int index);
  COLORREF GetSkyColor(int index);
  COLORREF GetGroundColor(int index);
  double GetSkyAngle(int index);
  double GetGroundAngle(int index);
  // Inserts after entry i; returns the new entry's index. No notification.
  int InsertColorEntry(CObList& list, int index);
  int InsertSkyColor(int index);
  int InsertGroundColor(int index);
  // Keeps the last entry of a list.
  void DeleteSkyColor(int index);
  void DeleteGroundColor(int index);
  // Face i: 0 front, 1 back, 2 right, 3 left, 4 top, 5 bottom.
  int SetFaceUrl(int face, const char* url, const char* folder);
  int SetFaceUrlChoice(int face, int choice);
  int SetFaceUrlEditText(int face, const char* text);
  // A panorama of the application's list (negative: a random one); returns
  // the number of faces whose URL changed.
  int SetPanorama(int index);
  int SetPanoramaFaces(const char* name);
  // The random-panorama and the bound-initially options.
  int SetFirstOption(int option);
  int SetSecondOption(int option);
  bool SetFieldFromAttribute(CVrmlDoc* document, const char* fieldName, CField* value, int flags) override;

  void Serialize(CArchive& ar) override;

  // Sorts the sky list and then the ground list by angle, one step at a time
  // so that equal angles keep their order. A selection (list 0 sky, 1 ground,
  // and the entry's index) follows its entry. True when any entry moved.
  bool SortColorAngles(int selectedList = -1, int* selectedIndex = nullptr);

  CString& GetTypeName(CString& text, int elementName) override;
  int GetTreeImage(int selected) override;
  void GetBoundingBox(double* boxMin, double* boxMax, CVrmlView* view, int flags) override;
  int Write(CSceneWriter*) override;
  // drawing
  // The background icon (studio/view).
  void Draw(CVrmlView* view, int flags) override;
  // The sky and ground bands and the face images round the camera (studio/view).
  void DrawBackground(CVrmlView* view);
  bool IsTriggerable() override { return true; }
  bool IsBehaviorNode() override { return true; }
  // Bound and unbound on the simulation's stack (studio/animation).
  int Fire(int action, int timeMs, CVrmlDoc* document, CTrigger* entry, CNode__* source, int value,
           const double* data) override;
  CString GetActionName(int action, int generic) override;
  bool IsChildNode() override { return true; }
  bool GetRefAt(int index, CFileRefItem* item) override;

  // The panorama images of the six faces, as the image cache holds them
  // (studio/document); cleared before the cache releases them.
  void ReleasePanoramaImage(RGBImageRec* image);
  void LoadPanoramaImages(CVrmlDoc* document, bool reload);
  RGBImageRec* m_pPanoramaImages[6] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};  // the cache's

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
