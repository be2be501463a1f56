// A shape's look: the material (shared through the document's palette), the
// texture transforms, the image and movie textures, and the appearance that
// holds one texture and one texture transform per layer.
#pragma once

#include <array>
#include <memory>
#include <utility>

#include "studio/scene/generic_node.h"
#include "studio/scene/node_base.h"

class RGBImageRec;
class CAppearance;
class CStringList;
class CVrmlDoc;

// The X3D Material. Every material lives in a document's palette; appearances
// only point at one.
class CMaterial : public CNode__ {
  DECLARE_SERIAL(CMaterial)
 public:
  // The X3D XML reader (studio/import).
  bool ReadXml(CXmlParse* context, IXMLDOMNode* element) override;
  CMaterial();
  // Applies the defaults, then the given values (each may be null) through
  // SetFields, which limits them to 0..1.
  CMaterial(const char* defName, const double* ambientIntensity, const double* diffuseColor,
            const double* emissiveColor, const double* shininess, const double* specularColor,
            const double* transparency, const int* option);
  // Copies the source's node base and values.
  explicit CMaterial(const CMaterial* source);
  ~CMaterial() override;
  void Serialize(CArchive& ar) override;

  void SetDefaults();
  // Copies in every given value (null: left alone), limits the colours and
  // intensities to 0..1 and reports whether the summed change exceeds the edit
  // tolerance; a changed option or DEF name counts 1.
  int SetFields(const double* ambientIntensity, const double* diffuseColor, const double* emissiveColor,
                const double* shininess, const double* specularColor, const double* transparency,
                const int* option, const char* defName);
  // All fields of another material, its DEF name included.
  int CopyFrom(const CMaterial* source);
  // All six values within 0.001 (Euclidean distance of each value vector).
  bool IsEquivalent(const CMaterial* other) const;
  // Reads a classic Material body up to its '}' (0), or to the end of the
  // text (1); IS connections go to the appearance's Material child.
  int ReadMaterialFields(CVrmlParse* reader, CAppearance* appearance);
  int ReadVrml(CVrmlParse* reader) override;

  CString& GetTypeName(CString& text, int elementName) override;
  int GetTreeImage(int selected) override;
  void GetBoundingBox(double* boxMin, double* boxMax, CVrmlView* view, int flags) override;
  int Write(CSceneWriter*) override;
  void Draw(CVrmlView*, int) override {}
  bool IsChildNode() override { return false; }

  double m_dAmbientIntensity = 0.2;
  double m_DiffuseColor[3] = {0.8, 0.8, 0.8};
  double m_EmissiveColor[3] = {0, 0, 0};
  double m_dShininess = 0.2;
  double m_SpecularColor[3] = {0, 0, 0};
  double m_dTransparency = 0.0;
  std::int32_t m_nOption = 0;
};

// The X3D TextureTransform, with the 2-D texture matrix made from its fields.
class CTextureTransform : public CNode__ {
  DECLARE_SERIAL(CTextureTransform)
 public:
  // The X3D XML reader (studio/import).
  bool ReadXml(CXmlParse* context, IXMLDOMNode* element) override;
  CTextureTransform();
  ~CTextureTransform() override;
  void Serialize(CArchive& ar) override;

  // Copies in the given parts (each may be null; scale, center and translation
  // are s, t pairs), rebuilds the texture matrix and the drawing matrix, and
  // reports whether the summed change exceeds 0.01.
  int SetFields(const double* scale, const double* rotation, const double* center, const double* translation);
  CTextureTransform(const CTextureTransform* source, CNode__* newParent, int copyFlags);
  int SetValues(double scaleS, double scaleT, double rotation, double centerS, double centerT, double translationS,
                double translationT);
  // Scale 1 1, rotation 0, center 0 0, translation 0 0.
  int Reset();
  // Center, scale, translation and rotation within 0.001.
  bool IsEquivalent(const CTextureTransform* other) const;
  // Stores the 2-D texture matrix directly (six doubles).
  int SetMatrix(const double* matrix);
  bool SetFieldFromAttribute(CVrmlDoc* document, const char* fieldName, CField* value, int flags) override;
  // The 4x4 column-major float matrix for drawing, made from the texture
  // matrix when asked for.
  std::array<float, 16> DrawMatrix() const;
  int ReadVrml(CVrmlParse* reader) override;
  // export
  // Whether rotation, scale, translation or center differs from the default.
  bool IsNonDefault(CSceneWriter* writer);

  CString& GetTypeName(CString& text, int elementName) override;
  int GetTreeImage(int selected) override;
  void GetBoundingBox(double* boxMin, double* boxMax, CVrmlView* view, int flags) override;
  int Write(CSceneWriter*) override;
  void Draw(CVrmlView*, int) override {}
  bool IsChildNode() override { return false; }

  double m_Center[2] = {0, 0};
  double m_dRotation = 0.0;
  double m_Scale[2] = {1, 1};
  double m_Translation[2] = {0, 0};
  // The 2-D affine texture matrix: the 2x2 part column by column, then the
  // translation.
  double m_Matrix[6] = {1, 0, 0, 1, 0, 0};
};

// Bits of a texture's flag word.
constexpr std::int32_t kTextureRepeatS = 1;
constexpr std::int32_t kTextureRepeatT = 2;
constexpr std::int32_t kTextureMovie = 4;
constexpr std::int32_t kTextureLoop = 8;
constexpr std::int32_t kTextureStartWithSimulation = 16;

// The multi-texture layer modes, sources and functions, and the texture
// coordinate generation modes (index 1 to 11; entry 0 is "no generation").
extern const char* const kMultiTextureModeNames[20];
extern const char* const kMultiTextureSourceNames[4];
extern const char* const kMultiTextureFunctionNames[3];
extern const char* const kTexCoordGeneratorModeNames[12];
// The texture-coordinate generation mode of a name ("OFF", "SPHERE" ...),
// compared whole and without regard to case; 0 for any other text.
int TexGenModeFromName(const char* text);
// The layer mode of the bump-map layer ("DOTPRODUCT3").
constexpr std::int32_t kBumpMapLayerMode = 19;

// The Sound a movie texture plays its sound track through; the defaults are
// those of every texture.
struct CMovieSoundSettings {
  std::int32_t m_bMovieSound = 0;
  std::int32_t m_bSoundSpatialize = 1;
  double m_dSoundPriority = 0.0;
  double m_dSoundIntensity = 1.0;
  double m_dSoundMinFront = 10.0;
  double m_dSoundMaxFront = 500.0;
  double m_dSoundMinBack = 10.0;
  double m_dSoundMaxBack = 500.0;
  double m_SoundDirection[3] = {0, 0, 1};
  double m_SoundLocation[3] = {0, 0, 0};
};

// The six URLs of a texture: URL 0, which every texture has, and URLs 1 to 5,
// the further faces of a cube environment map, which most textures never
// use: they are made together on the first write access to one of them. A
// face not made reads as empty.
class CTextureUrls {
 public:
  static constexpr int kCount = 6;
  CString& operator[](int index) {
    if (index == 0) return m_strFirst;
    if (!m_pFaces) m_pFaces = std::make_unique<CString[]>(kCount - 1);
    return m_pFaces[index - 1];
  }
  const CString& operator[](int index) const {
    if (index == 0) return m_strFirst;
    return m_pFaces ? m_pFaces[index - 1] : Empty();
  }
  // Whether the further faces are made (URL 0 always is).
  bool HasFaces() const { return m_pFaces != nullptr; }

 private:
  static const CString& Empty() {
    static const CString empty;
    return empty;
  }
  CString m_strFirst;
  std::unique_ptr<CString[]> m_pFaces;
};

// The X3D ImageTexture and MovieTexture (flag 4); URLs 1 to 5 are the further
// faces of a cube environment map.
class CImageTexture : public CNode__ {
  DECLARE_SERIAL(CImageTexture)
 public:
  // The X3D XML reader (studio/import).
  bool ReadXml(CXmlParse* context, IXMLDOMNode* element) override;
  CImageTexture();
  ~CImageTexture() override;
  void Serialize(CArchive& ar) override;

  // Clears the reload flag and loads URL 0, resolved against the document,
  // into the image slot through the image cache. 0 without a document.
  int LoadImage(CVrmlDoc* document);
  // A non-empty first URL, or IS connections that may supply one; a USE
  // has the source of the texture it names.
  bool HasSource() const;
  // Layer mode 0 and no texture-coordinate generation.
  bool IsPlain() const { return m_nLayerMode == 0 && m_nTexGenMode == 0; }
  bool IsMovie() const { return (m_nTextureFlags & kTextureMovie) != 0; }

  // The copy shares the image record and reloads its own image.
  CImageTexture(const CImageTexture* source, CNode__* newParent, int copyFlags);
  // URL index 0..5; a relative name found below the folder is made full.
  int SetUrl(const char* url, const char* folder, int index);
  int SetUrlEditText(const char* text);
  // Same URLs, URL edit text, flags and layer settings.
  bool IsEquivalent(const CImageTexture* other) const;
  // Sets or clears flag bits without notifying: 1 when setting bits none of
  // which was set, 1 when clearing bits any of which was set.
  int SetFlag(bool on, std::int32_t bits);
  int SetUseAdditionalUrl(int use);
  // The movie's sound: the flag; priority, intensity, minimum front, maximum
  // front, minimum back, maximum back; direction; location (each may be null).
  int SetMovieSoundSettings(int movieSound, const double* numbers, const double* direction, const double* location);
  bool SetFieldFromAttribute(CVrmlDoc* document, const char* fieldName, CField* value, int flags) override;
  // Reads a classic ImageTexture or MovieTexture body: 1 at its '}', 0 when
  // the text ends first.
  int ReadVrml(CVrmlParse* reader) override;
  // export
  // The DEF name the export gives a movie texture and its Sound's source:
  // "MovieTexture_" + the Shape's DEF name, numbered when the Shape has none
  // or the name is taken in the writer's scope.
  CString GetMovieExportName(CSceneWriter* writer);

  CString& GetTypeName(CString& text, int elementName) override;
  int GetTreeImage(int selected) override;
  void GetBoundingBox(double* boxMin, double* boxMax, CVrmlView* view, int flags) override;
  int Write(CSceneWriter*) override;
  void Draw(CVrmlView*, int) override {}
  bool IsChildNode() override { return false; }
  // ---- movie playback during a simulation (studio/animation) ----
  void StartBehavior(int timeMs, CObList* savedStates) override;
  int StepBehavior(int timeMs, CVrmlDoc* document) override;
  void StopBehavior(CObList* savedStates) override;
  int Fire(int action, int timeMs, CVrmlDoc* document, CTrigger* entry, CNode__* source, int value,
           const double* data) override;
  void PlayOrStopMovie(int play, int restart);

  CTextureUrls m_strUrls;
  RGBImageRec* m_pImage = nullptr;  // belongs to the image cache (or, kept-size, to its loader)
  std::int32_t m_bUseAdditionalUrl = 0;
  CString m_strUrlEdit = "http://";
  std::int32_t m_nTextureFlags = kTextureRepeatS | kTextureRepeatT | kTextureLoop;
  std::int32_t m_nStoredInteger = 0;
  std::uint8_t m_bReloadImage = 0;
  double m_dSpeed = 1.0;
  std::int32_t m_nLayerMode = 0;
  std::int32_t m_nLayerSource = 0;
  std::int32_t m_nLayerFunction = 0;
  std::int32_t m_nTexGenMode = 0;
  std::int32_t m_nEnvMapForm = 0;
  std::int32_t m_bPlaying = 0;

  // The movie's sound settings, which most textures never need:
  // MovieSound() makes them on first use (for writing); GetMovieSound()
  // reads them, or the defaults while there are none. A texture without them
  // equals one whose settings hold the defaults.
  CMovieSoundSettings& MovieSound();
  const CMovieSoundSettings& GetMovieSound() const;

 private:
  std::unique_ptr<CMovieSoundSettings> m_pMovieSound;
};

// Asks the window layer which texture layer its multi-texture page shows for
// the given shape: the layer index, or -1 when the page does not show that
// shape. Without an installed query no page is shown.
using TextureLayerQuery = int (*)(CNode__* shape);
TextureLayerQuery SetTextureLayerQuery(TextureLayerQuery query);

// The X3D Appearance: the material, the texture layers, the further fields of
// Material, MultiTexture and MultiTextureTransform, and the bump-map record.
class CAppearance : public CNode__ {
  DECLARE_SERIAL(CAppearance)
 public:
  // The X3D XML reader (studio/import).
  bool ReadXml(CXmlParse* context, IXMLDOMNode* element) override;
  CAppearance();
  explicit CAppearance(CMaterial* material);
  ~CAppearance() override;
  void Serialize(CArchive& ar) override;

  // Empties both layer lists and deletes their nodes.
  void ReleaseLayers();

  // Copies the layers; the palette material is shared.
  CAppearance(const CAppearance* source, CNode__* newParent, int copyFlags);
  int SetMaterial(CNode__* material);
  // Same multi-texture colour, equivalent materials, and pairwise equivalent
  // textures and texture transforms.
  bool IsEquivalent(const CAppearance* other) const;
  // MultiTexture color (3) and alpha, each limited to 0..1.
  int SetMultiTextureColorAlpha(const double* colorAlpha);
  // Refuses to remove the last texture; an index out of range means the last.
  bool RemoveTexture(int index);
  // Copies the texture and transform of a layer to the end (or the front);
  // returns the new layer's index, 0 when nothing was copied.
  int DuplicateTexture(int index, bool inFront);
  bool SetFieldFromAttribute(CVrmlDoc* document, const char* fieldName, CField* value, int flags) override;

  // The texture of the layer that the multi-texture page shows for this
  // appearance's shape; else the first plain texture; else the first texture.
  CImageTexture* GetCurrentTexture();
  // The first plain texture, else the first texture.
  CImageTexture* GetFirstTexture();
  // The transform of the page's layer; else the one at the index of the first
  // plain texture; else the first transform.
  CTextureTransform* GetCurrentTextureTransform();
  CImageTexture* GetFirstPlainTexture();
  // The first texture with the layer mode (19 finds the bump-map layer).
  CImageTexture* FindTextureByMode(int mode);
  // Reads a classic appearance value (DEF, USE or an Appearance body).
  int ReadVrml(CVrmlParse* reader) override;
  // Makes the transform list as long as the texture list and gives the
  // textures, in list order, the mode, function and source codes named.
  void ApplyMultiTextureSettings(CVrmlDoc* document, CStringList& modes, CStringList& functions,
                                 CStringList& sources);

  CString& GetTypeName(CString& text, int elementName) override;
  int GetTreeImage(int selected) override;
  void GetBoundingBox(double* boxMin, double* boxMax, CVrmlView* view, int flags) override;
  // The shape's writer writes the appearance.
  int Write(CSceneWriter*) override { return 0; }
  // export
  // The plain and the wireframe Appearance (studio/export).
  void WriteAppearance(CSceneWriter* writer);
  void WriteWireframeAppearance(CSceneWriter* writer);
  // The kept nodes of the fields the studio does not model, field by field.
  void WriteOtherFields(CSceneWriter* writer);
  void Draw(CVrmlView*, int) override {}
  bool IsChildNode() override { return false; }

  CMaterial* m_pMaterial = nullptr;  // a palette material, not owned
  // One layer in most appearances: list nodes come one at a time.
  CObList m_Textures{1};             // CImageTexture layers, owned
  CObList m_TextureTransforms{1};    // CTextureTransform per layer, owned
  CGenericNode m_MaterialNode;
  // Nodes of the appearance that the studio has no class for, kept by type
  // name under the field they stand in (their container field), in file
  // order, owned: a material, texture or texture transform of another kind
  // (a PROTO instance such as "material Gold { }", a node of a later X3D
  // version), one per field, and the nodes of the fields the studio does not
  // model (shaders, lineProperties, fillProperties ...). The palette material
  // and the texture layers, when they are set, are written in their fields
  // instead of a kept node.
  CObList m_OtherNodes{1};
  // The first kept node of the field; null without.
  CGenericNode* GetOtherNode(const char* field) const;
  // Puts the node (null: none) in the field's place, deleting the ones there.
  void SetOtherNode(const char* field, CGenericNode* node);
  // Appends a node to the field's kept nodes.
  void AddOtherNode(const char* field, CGenericNode* node);
  CGenericNode m_MultiTextureNode;
  CGenericNode m_MultiTextureTransformNode;
  CObject* m_pBumpMap = nullptr;     // a CBumpMapData record, owned
  std::int32_t m_nStoredInteger = 1;
  std::int32_t m_LegacyLayerWords[4] = {0, 0, 0, 0};
  double m_MultiTextureColor[3] = {1, 1, 1};
  double m_dMultiTextureAlpha = 1.0;

 private:
  void SetUpLayers(CMaterial* material);
  int GetShownLayer();
};
