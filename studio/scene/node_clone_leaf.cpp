// Copy constructors of the leaf nodes. A Shape copies its appearance and
// geometry; an appearance its textures and transforms but shares its palette
// material; everything else copies its values.
#include "studio/scene/appearance.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/node_copy.h"
#include "studio/scene/numeric.h"
#include "studio/scene/scene_services.h"

// Copying a Shape runs down the tree: the shape creates new appearance and geometry nodes with
// itself as parent, and the appearance does the same for its textures, transforms and other nodes.
// Each constructor here first lets the CNode__ base copy the common part, then sets its own node
// kind and takes over its fields, handing the same copy flags to the nodes below. Nodes held by
// value, as in CAppearance and CSound, are copied with a null parent in the initializer list and
// adopted at the end of the body. State that belongs to drawing or loading is partly reset or
// computed anew instead of copied.
CShape::CShape(const CShape* source, CNode__* newParent, int copyFlags) : CNode__(source, newParent, copyFlags) {
  m_nNodeKind = kNodeShape;
  if (source->m_pAppearance) m_pAppearance = new CAppearance(source->m_pAppearance, this, copyFlags);
  m_pGeometry = CloneGeometry(source->m_pGeometry, this, copyFlags);
  // The drawing state starts over (no display list, everything to rebuild);
  // the cached box and the option and edit words are kept.
  CopyVector(6, source->m_BBox, m_BBox);
  CopyInts(4, source->m_OptionWords, m_OptionWords);
  CopyInts(4, source->m_EditState, m_EditState);
}

CAppearance::CAppearance(const CAppearance* source, CNode__* newParent, int copyFlags)
    : CNode__(source, newParent, copyFlags),
      m_MaterialNode(&source->m_MaterialNode, nullptr, copyFlags),
      m_MultiTextureNode(&source->m_MultiTextureNode, nullptr, copyFlags),
      m_MultiTextureTransformNode(&source->m_MultiTextureTransformNode, nullptr, copyFlags) {
  m_nNodeKind = kNodeAppearance;
  // Only the pointer is taken over, so a change made to the material through one appearance also
  // shows in the other.
  m_pMaterial = source->m_pMaterial;
  // AddTail keeps the source order, so a texture and a transform at matching positions stay
  // matched in the copy. The casts in these three loops check nothing: each list must hold only
  // nodes of the class named in its loop. An empty list gives a null start position and the loop
  // is skipped.
  for (POSITION pos = source->m_Textures.GetHeadPosition(); pos;)
    m_Textures.AddTail(new CImageTexture(static_cast<const CImageTexture*>(source->m_Textures.GetNext(pos)), this,
                                         copyFlags));
  for (POSITION pos = source->m_TextureTransforms.GetHeadPosition(); pos;)
    m_TextureTransforms.AddTail(new CTextureTransform(
        static_cast<const CTextureTransform*>(source->m_TextureTransforms.GetNext(pos)), this, copyFlags));
  for (POSITION pos = source->m_OtherNodes.GetHeadPosition(); pos;)
    m_OtherNodes.AddTail(
        new CGenericNode(static_cast<const CGenericNode*>(source->m_OtherNodes.GetNext(pos)), this, copyFlags));
  m_nStoredInteger = source->m_nStoredInteger;
  CopyInts(4, source->m_LegacyLayerWords, m_LegacyLayerWords);
  CopyVector(3, source->m_MultiTextureColor, m_MultiTextureColor);
  m_dMultiTextureAlpha = source->m_dMultiTextureAlpha;
  // The bump map is duplicated through a function pointer that may be unset. Without it, or
  // without a bump map in the source, this constructor leaves m_pBumpMap unassigned.
  if (source->m_pBumpMap && g_pfnCopyBumpMap) m_pBumpMap = g_pfnCopyBumpMap(source->m_pBumpMap);
  // Completes the three nodes that were copied with a null parent; until this runs they have no
  // owner. The null last argument means that no container field is given.
  AdoptEmbeddedNode(this, m_MaterialNode, "Material", nullptr);
  AdoptEmbeddedNode(this, m_MultiTextureNode, "MultiTexture", nullptr);
  AdoptEmbeddedNode(this, m_MultiTextureTransformNode, "MultiTextureTransform", nullptr);
}

CImageTexture::CImageTexture(const CImageTexture* source, CNode__* newParent, int copyFlags)
    : CNode__(source, newParent, copyFlags) {
  m_nNodeKind = kNodeImageTexture;
  // The first URL is copied in any case; the others, from index 1 to kCount - 1, only when the
  // source uses separate faces. Otherwise they keep their initial state.
  m_strUrls[0] = source->m_strUrls[0];
  if (source->m_strUrls.HasFaces())
    for (int i = 1; i < CTextureUrls::kCount; ++i) m_strUrls[i] = source->m_strUrls[i];
  m_pImage = source->m_pImage;
  m_bUseAdditionalUrl = source->m_bUseAdditionalUrl;
  m_strUrlEdit = source->m_strUrlEdit;
  m_nTextureFlags = source->m_nTextureFlags;
  m_nStoredInteger = source->m_nStoredInteger;
  m_bReloadImage = 1;  // the copy loads its own image
  m_dSpeed = source->m_dSpeed;
  m_nLayerMode = source->m_nLayerMode;
  m_nLayerSource = source->m_nLayerSource;
  m_nLayerFunction = source->m_nLayerFunction;
  m_nTexGenMode = source->m_nTexGenMode;
  m_nEnvMapForm = source->m_nEnvMapForm;
  m_bPlaying = source->m_bPlaying;
  // The sound settings are assigned by value through the accessor, so the two textures do not
  // share one sound object. A texture without movie sound skips the call.
  if (source->m_pMovieSound) MovieSound() = *source->m_pMovieSound;
}

CTextureTransform::CTextureTransform(const CTextureTransform* source, CNode__* newParent, int copyFlags)
    : CNode__(source, newParent, copyFlags) {
  m_nNodeKind = kNodeTextureTransform;
  CopyVector(2, source->m_Center, m_Center);
  m_dRotation = source->m_dRotation;
  CopyVector(2, source->m_Scale, m_Scale);
  CopyVector(2, source->m_Translation, m_Translation);
  // The matrix is computed from the copied fields, not taken from the source, so it must come
  // after all four. In the order given for MakeTextureMatrix, with center (0.5, 0.5), scale (2,
  // 2), no rotation and no translation, the point (1, 1) goes to (1.5, 1.5), then (3, 3), then
  // (2.5, 2.5).
  MakeTextureMatrix(m_Scale, m_dRotation, m_Translation, m_Center, m_Matrix);
}

CLight::CLight(const CLight* source, CNode__* newParent, int copyFlags) : CNode__(source, newParent, copyFlags) {
  m_nNodeKind = kNodeLight;
  m_nLightType = source->m_nLightType;
  m_dAmbientIntensity = source->m_dAmbientIntensity;
  m_dBeamWidth = source->m_dBeamWidth;
  m_dCutOffAngle = source->m_dCutOffAngle;
  m_dIntensity = source->m_dIntensity;
  m_dRadius = source->m_dRadius;
  CopyVector(3, source->m_Attenuation, m_Attenuation);
  CopyVector(3, source->m_Color, m_Color);
  m_bOn = source->m_bOn;
  // Copied separately from m_bOn and not derived from it, so a light whose two states differ keeps
  // that difference in the copy.
  m_bRunningOn = source->m_bRunningOn;
  m_bIsHeadlight = source->m_bIsHeadlight;
  // Direction (0, 0, -1) and location (0, 0, 0): the enclosing Transform
  // places the light when it is drawn.
}

CSound::CSound(const CSound* source, CNode__* newParent, int copyFlags)
    : CNode__(source, newParent, copyFlags), m_AudioClipNode(&source->m_AudioClipNode, nullptr, copyFlags) {
  m_nNodeKind = kNodeSound;
  m_bUseAdditionalUrl = source->m_bUseAdditionalUrl;
  m_strUrlEdit = source->m_strUrlEdit;
  m_strUrl = source->m_strUrl;
  m_bLoop = source->m_bLoop;
  m_bStartWithSimulation = source->m_bStartWithSimulation;
  m_dPitch = source->m_dPitch;
  m_dIntensity = source->m_dIntensity;
  m_dMinFront = source->m_dMinFront;
  m_dMaxFront = source->m_dMaxFront;
  m_dMinBack = source->m_dMinBack;
  m_dMaxBack = source->m_dMaxBack;
  m_dPriority = source->m_dPriority;
  m_bSpatialize = source->m_bSpatialize;
  m_nReserved = source->m_nReserved;
  m_nReserved2 = source->m_nReserved2;
  // Direction, location and the playback state start at their defaults.
  AdoptEmbeddedNode(this, m_AudioClipNode, "AudioClip", nullptr);
}

CInLine::CInLine(const CInLine* source, CNode__* newParent, int copyFlags) : CNode__(source, newParent, copyFlags) {
  m_nNodeKind = kNodeInline;
  m_strUrl = source->m_strUrl;
  for (POSITION pos = source->m_Imports.GetHeadPosition(); pos;) m_Imports.AddTail(source->m_Imports.GetNext(pos));
  // The loaded world goes with the copy (a duplicate, a PROTO expansion).
  if (CNode__* content = source->GetContent()) {
    // CloneNode may return null. The copy then keeps its URL and imports but gets no content,
    // local file or exported nodes, as these are set only together with the cloned world.
    if (CNode__* copy = CloneNode(content, this, copyFlags)) {
      copy->SetParent(this);
      SetDerivedNode(copy);
      SetLocalFile(source->GetLocalFile());
      for (POSITION pos = source->m_ExportedNodes.GetHeadPosition(); pos;)
        m_ExportedNodes.AddTail(source->m_ExportedNodes.GetNext(pos));
    }
  }
}

// Copies a metadata set recursively, one constructor call for each nested member, with the new set
// as the parent.
CMetadata::CMetadata(const CMetadata* source, CNode__* newParent, int copyFlags)
    : CNode__(source, newParent, copyFlags) {
  m_nNodeKind = kNodeMetadata;
  m_strName = source->m_strName;
  m_strReference = source->m_strReference;
  m_nMetadataType = source->m_nMetadataType;
  m_nIntValue = source->m_nIntValue;
  m_dDoubleValue = source->m_dDoubleValue;
  m_strStringValue = source->m_strStringValue;
  // The value fields above are copied for every type, but only a set goes on to its members.
  if (m_nMetadataType != kMetadataSet) return;
  for (POSITION pos = source->m_Members.GetHeadPosition(); pos;) {
    auto* member = static_cast<CNode__*>(source->m_Members.GetNext(pos));
    // The kind is tested before the cast because the list elements are untyped. Null entries and
    // other nodes are left out, so a list of metadata, null, metadata gives a copy with two
    // members.
    if (member && member->m_nNodeKind == kNodeMetadata)
      m_Members.AddTail(new CMetadata(static_cast<CMetadata*>(member), this, copyFlags));
  }
}

CFog::CFog(const CFog* source, CNode__* newParent, int copyFlags) : CNode__(source, newParent, copyFlags) {
  m_nNodeKind = kNodeFog;
  CopyVector(3, source->m_Color, m_Color);
  m_nFogType = source->m_nFogType;
  m_dVisibilityRange = source->m_dVisibilityRange;
}

CNavInfo::CNavInfo(const CNavInfo* source, CNode__* newParent, int copyFlags) : CNode__(source, newParent, copyFlags) {
  m_nNodeKind = kNodeNavInfo;
  // Read through the getter, so the copy stores what the getter answers, while the transition type
  // is taken straight from its field.
  m_strNavigationType = source->GetNavigationType();
  m_strTransitionType = source->m_strTransitionType;
  CopyVector(3, source->m_AvatarSize, m_AvatarSize);
  m_bHeadlight = source->m_bHeadlight;
  // Set to 1 whatever the source holds.
  m_nFlag = 1;
  m_dSpeed = source->m_dSpeed;
  m_dVisibilityLimit = source->m_dVisibilityLimit;
}

CViewPoint::CViewPoint(const CViewPoint* source, CNode__* newParent, int copyFlags)
    : CNode__(source, newParent, copyFlags) {
  m_nNodeKind = kNodeViewPoint;
  m_strDescription = source->m_strDescription;
  m_bJump = source->m_bJump;
  m_dFieldOfView = source->m_dFieldOfView;
  m_nStateMark = source->m_nStateMark;
  // Copying a viewpoint that is bound initially gives two viewpoints with this setting.
  m_bBoundInitially = source->m_bBoundInitially;
  // The view matrix starts as the identity.
}

CBackG::CBackG(const CBackG* source, CNode__* newParent, int copyFlags) : CNode__(source, newParent, copyFlags) {
  m_nNodeKind = kNodeBackground;
  // The four arrays run in parallel: index i means the same face in each, so they are copied
  // together.
  for (int i = 0; i < 6; ++i) {
    m_strFaceUrls[i] = source->m_strFaceUrls[i];
    m_strFaceUrlEdits[i] = source->m_strFaceUrlEdits[i];
    m_FaceUseAdditionalUrl[i] = source->m_FaceUseAdditionalUrl[i];
    m_FaceDrawWords[i] = source->m_FaceDrawWords[i];
  }
  // The colour entries are plain data objects, not nodes: their own copy constructor duplicates
  // them, without parent or copy flags. New objects are made so that the two backgrounds do not
  // share entries, and the order is kept.
  for (POSITION pos = source->m_SkyColors.GetHeadPosition(); pos;)
    m_SkyColors.AddTail(new CBackGData(*static_cast<const CBackGData*>(source->m_SkyColors.GetNext(pos))));
  for (POSITION pos = source->m_GroundColors.GetHeadPosition(); pos;)
    m_GroundColors.AddTail(new CBackGData(*static_cast<const CBackGData*>(source->m_GroundColors.GetNext(pos))));
  m_bRandomPanorama = source->m_bRandomPanorama;
  m_nStoredInteger = source->m_nStoredInteger;
  m_bBoundInitially = source->m_bBoundInitially;
  m_nReserved = source->m_nReserved;
}
