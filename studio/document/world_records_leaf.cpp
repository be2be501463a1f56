// World-file records of the texture, light, sound, inline, metadata,
// environment and viewpoint node classes, of the background's colour
// entries, and of sensors, animations, their behaviour entries and key data.
#include <cstddef>

#include "studio/document/vrml_doc_data.h"
#include "studio/document/world_archive.h"
#include "studio/scene/appearance.h"
#include "studio/scene/aux_records.h"
#include "studio/scene/hanim.h"
#include "studio/scene/cross_section.h"
#include "studio/scene/field_values.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/sensors_animation.h"
#include "studio/shell/studio_app.h"

namespace {

// A count that a file gives for items that follow it.
std::int32_t CheckedLeafCount(CArchive& ar, std::int32_t count) {
  if (count < 0) AfxThrowArchiveException(CArchiveException::genericException, ar.m_strFileName);
  return count;
}

// A text written always but read only from files newer than `gate`.
void XferReadGated(CArchive& ar, std::int32_t version, std::int32_t gate, CString& text) {
  if (ar.IsStoring() || version > gate) Xfer(ar, text);
}
template <typename T>
void XferReadGated(CArchive& ar, std::int32_t version, std::int32_t gate, T& value) {
  if (ar.IsStoring() || version > gate) Xfer(ar, value);
}

// The metadata flag and node that files of versions 109 and 110 held for an
// embedded node; it becomes the embedded node's metadata.
void ReadOldEmbeddedMetadata(CArchive& ar, CNode__& embedded) {
  std::int32_t has = 0;
  ar >> has;
  if (!has) return;
  delete embedded.m_pMetadata;
  embedded.m_pMetadata = nullptr;
  embedded.m_pMetadata = ReadMetadataNode(ar, &embedded);
}

// Removes the behaviour entries without a target.
void PurgeTargetlessTriggers(CObList& triggers) {
  for (POSITION pos = triggers.GetHeadPosition(); pos;) {
    POSITION at = pos;
    auto* trigger = static_cast<CTrigger*>(triggers.GetNext(pos));
    if (!trigger || !trigger->m_pTarget) {
      triggers.RemoveAt(at);
      delete trigger;
    }
  }
}

// An optional object list held by pointer: a count (0 for none), then the
// list when the count is not 0. The list is owned by the field as soon as it
// is made, so that a failure leaves every element read with its owner.
void XferOptionalList(CArchive& ar, CObList*& list, const CRuntimeClass* elementClass, bool countPresent,
                      bool listPresent) {
  std::int32_t count = list ? static_cast<std::int32_t>(list->GetCount()) : 0;
  if (countPresent) Xfer(ar, count);
  if (!countPresent || !listPresent || count == 0) return;
  if (ar.IsStoring()) {
    SerializeOwnedList(ar, *list, elementClass);
    return;
  }
  if (!list) list = new CObList(10);
  SerializeOwnedList(ar, *list, elementClass);
}

// A throw-away double: written as 0, read and discarded.
void XferIgnoredDouble(CArchive& ar) {
  double unused = 0.0;
  Xfer(ar, unused);
}

// The int32 that stands for an appearance's material: the palette position
// (-1 for none or for a material outside the palette). In an undo snapshot
// the field already holds the number the snapshot walk left in it.
std::int32_t MaterialToFile(CArchive& ar, CMaterial* material) {
  const CWorldFileState& st = WorldState(ar);
  auto* doc = dynamic_cast<const CVrmlDocData*>(&st);
  if (st.m_nUndoSnapshot) {
    if (!material) return 0;
    if (IsSerialRef(material)) return RefToSerialValue(material);
    // A material the snapshot walk did not number is stored as its position.
    return RefToSerialValue(MaterialPositionToRef<CMaterial>(doc ? doc->GetMaterialIndex(material) : -1));
  }
  return PalettePositionForFile(ar, material);
}

// The material for a stored int32: the palette material at the position
// (in the merged file's palette while a file is merged), none for a negative
// or unknown position.
CMaterial* MaterialFromFile(CArchive& ar, std::int32_t value) {
  const CWorldFileState& st = WorldState(ar);
  if (st.m_nUndoSnapshot)
    return value ? NumberToRef<CMaterial>(static_cast<std::uint32_t>(value)) : nullptr;
  return dynamic_cast<CMaterial*>(PaletteEntryFromFile(ar, value));
}

// A record held in place (no object tag), made by class name on reading; a
// file naming a record that this build cannot make is refused.
void XferInPlaceRecord(CArchive& ar, CObject*& record, const char* className) {
  if (ar.IsStoring()) {
    record->Serialize(ar);
    return;
  }
  delete record;
  record = nullptr;
  record = CRuntimeClass::CreateObject(className);
  if (!record) AfxThrowArchiveException(CArchiveException::badClass, ar.m_strFileName);
  record->Serialize(ar);
}

// Stores or reads the first element of a layer list as one object reference.
template <typename T>
void XferFirstLayer(CArchive& ar, CObList& list) {
  if (ar.IsStoring()) {
    ar.WriteObject(list.IsEmpty() ? nullptr : list.GetHead());
  } else if (T* layer = ReadOwned<T>(ar)) {
    list.AddTail(layer);
  }
}

// During a character-animation transfer an animated node is named by the
// H-Anim name of the joint that encloses it (empty when none); reading finds
// the joint of that name in the receiving humanoid and takes its node.
void XferJointName(CArchive& ar, CNode__*& node) {
  CWorldFileState& st = WorldState(ar);
  CString name;
  if (ar.IsStoring()) {
    // (In a snapshot the field holds a number, which names no joint.)
    for (CNode__* n = st.m_nUndoSnapshot ? nullptr : node; n; n = n->GetParent())
      if (CHAnimJoint* joint = n->AsHAnimJoint(true)) {
        name = joint->m_strHAnimName;
        break;
      }
    ar << name;
    return;
  }
  ar >> name;
  node = nullptr;
  auto* doc = dynamic_cast<CVrmlDocData*>(&st);
  if (name.IsEmpty() || !doc || !st.m_pTransferHumanoid) return;
  if (CNode__* joint = doc->FindHAnimJointByName(name, st.m_pTransferHumanoid)) node = joint->ResolveLinkedNode();
}

}  // namespace

void CTextureTransform::Serialize(CArchive& ar) {
  Xfer(ar, m_dRotation);
  XferDoubles(ar, m_Center, 2);
  XferDoubles(ar, m_Translation, 2);
  XferDoubles(ar, m_Scale, 2);
  CNode__::Serialize(ar);
  if (ar.IsLoading()) SetFields(nullptr, nullptr, nullptr, nullptr);
}

void CImageTexture::Serialize(CArchive& ar) {
  const std::int32_t version = RecordVersion(ar);
  Xfer(ar, m_strUrls[0]);
  // A texture read from a world file has no image yet: it loads one when
  // it is next drawn.
  if (ar.IsLoading()) m_bReloadImage = 1;
  if (version > 128)
    for (int i = 1; i < 6; ++i) {
      // Faces never made are stored as the empty texts they read as.
      if (ar.IsStoring() && !m_strUrls.HasFaces()) {
        CString none;
        Xfer(ar, none);
      } else {
        Xfer(ar, m_strUrls[i]);
      }
    }
  XferReadGated(ar, version, 1, m_bUseAdditionalUrl);
  XferReadGated(ar, version, 1, m_strUrlEdit);
  if (version > 46) Xfer(ar, m_nTextureFlags);
  if (version > 54) Xfer(ar, m_nStoredInteger);
  if (version > 80) Xfer(ar, m_dSpeed);
  if (version > 88) {
    Xfer(ar, m_nLayerMode);
    Xfer(ar, m_nLayerSource);
    Xfer(ar, m_nLayerFunction);
    Xfer(ar, m_nTexGenMode);
  }
  if (version > 129) Xfer(ar, m_nEnvMapForm);
  if (version > 120) {
    // Written from a copy, so that storing makes no settings part.
    CMovieSoundSettings sound = GetMovieSound();
    Xfer(ar, sound.m_bMovieSound);
    Xfer(ar, sound.m_bSoundSpatialize);
    Xfer(ar, sound.m_dSoundPriority);
    Xfer(ar, sound.m_dSoundIntensity);
    Xfer(ar, sound.m_dSoundMinFront);
    Xfer(ar, sound.m_dSoundMaxFront);
    Xfer(ar, sound.m_dSoundMinBack);
    Xfer(ar, sound.m_dSoundMaxBack);
    XferDoubles(ar, sound.m_SoundDirection, 3);
    XferDoubles(ar, sound.m_SoundLocation, 3);
    if (ar.IsLoading()) MovieSound() = sound;
  }
  CNode__::Serialize(ar);
}

void CLight::Serialize(CArchive& ar) {
  Xfer(ar, m_bOn);
  Xfer(ar, m_nLightType);
  Xfer(ar, m_dAmbientIntensity);
  Xfer(ar, m_dBeamWidth);
  Xfer(ar, m_dCutOffAngle);
  Xfer(ar, m_dIntensity);
  Xfer(ar, m_dRadius);
  XferDoubles(ar, m_Attenuation, 3);
  XferDoubles(ar, m_Color, 3);
  if (RecordVersion(ar) > 54) Xfer(ar, m_bIsHeadlight);
  CNode__::Serialize(ar);
}

void CSound::Serialize(CArchive& ar) {
  const std::int32_t version = RecordVersion(ar);
  const bool storing = ar.IsStoring();
  Xfer(ar, m_strUrl);
  Xfer(ar, m_bLoop);
  XferReadGated(ar, version, 20, m_bStartWithSimulation);
  Xfer(ar, m_dPitch);
  Xfer(ar, m_dIntensity);
  Xfer(ar, m_dPriority);
  Xfer(ar, m_dMinFront);
  Xfer(ar, m_dMaxFront);
  Xfer(ar, m_dMinBack);
  Xfer(ar, m_dMaxBack);
  Xfer(ar, m_bUseAdditionalUrl);
  Xfer(ar, m_strUrlEdit);
  if (!storing && version > 90 && version < 111) XferIgnoredText(ar);
  if (version > 120) Xfer(ar, m_bSpatialize);
  if (!storing && (version == 109 || version == 110)) ReadOldEmbeddedMetadata(ar, m_AudioClipNode);
  if (version > 110) m_AudioClipNode.Serialize(ar);
  CNode__::Serialize(ar);
}

void CInLine::Serialize(CArchive& ar) {
  Xfer(ar, m_strUrl);
  if (RecordVersion(ar) > 125) {
    if (ar.IsStoring()) {
      ar << static_cast<int>(m_Imports.GetCount());
      for (POSITION pos = m_Imports.GetHeadPosition(); pos;) ar << m_Imports.GetNext(pos);
    } else {
      std::int32_t count = 0;
      ar >> count;
      CheckedLeafCount(ar, count);
      m_Imports.RemoveAll();
      for (std::int32_t i = 0; i < count; ++i) {
        CString text;
        ar >> text;
        m_Imports.AddTail(text);
      }
    }
  }
  CNode__::Serialize(ar);
  // Its world is loaded on the next idle call.
  if (ar.IsLoading())
    if (CStudioApp* app = CStudioApp::Get()) app->QueueProtoResolve(this);
}

void CMetadata::Serialize(CArchive& ar) {
  Xfer(ar, m_strName);
  Xfer(ar, m_strReference);
  Xfer(ar, m_nMetadataType);
  Xfer(ar, m_nIntValue);
  Xfer(ar, m_dDoubleValue);
  Xfer(ar, m_strStringValue);
  SerializeOwnedList(ar, m_Members, RUNTIME_CLASS(CMetadata));
  if (ar.IsLoading())
    for (POSITION pos = m_Members.GetHeadPosition(); pos;)
      static_cast<CNode__*>(m_Members.GetNext(pos))->SetParent(this);
  CNode__::Serialize(ar);
}

void CFog::Serialize(CArchive& ar) {
  XferDoubles(ar, m_Color, 3);
  Xfer(ar, m_nFogType);
  Xfer(ar, m_dVisibilityRange);
  CNode__::Serialize(ar);
}

void CNavInfo::Serialize(CArchive& ar) {
  XferDoubles(ar, m_AvatarSize, 3);
  Xfer(ar, m_strNavigationType);
  Xfer(ar, m_bHeadlight);
  Xfer(ar, m_dSpeed);
  Xfer(ar, m_dVisibilityLimit);
  if (RecordVersion(ar) > 75) Xfer(ar, m_strTransitionType);
  CNode__::Serialize(ar);
}

void CViewPoint::Serialize(CArchive& ar) {
  const std::int32_t version = RecordVersion(ar);
  Xfer(ar, m_strDescription);
  Xfer(ar, m_bJump);
  XferReadGated(ar, version, 20, m_dFieldOfView);
  if (version > 54) {
    Xfer(ar, m_nStateMark);
    Xfer(ar, m_bBoundInitially);
  }
  CNode__::Serialize(ar);
  if (ar.IsLoading()) m_nStateMark = 0;
}

void CBackGData::Serialize(CArchive& ar) {
  Xfer(ar, m_nColor);
  Xfer(ar, m_dAngle);
}

void CBackG::Serialize(CArchive& ar) {
  const std::int32_t version = RecordVersion(ar);
  for (int face = 0; face < 6; ++face) {
    Xfer(ar, m_FaceUseAdditionalUrl[face]);
    Xfer(ar, m_strFaceUrls[face]);
    Xfer(ar, m_strFaceUrlEdits[face]);
  }
  if (version > 45) Xfer(ar, m_bRandomPanorama);
  if (version > 54) {
    Xfer(ar, m_nStoredInteger);
    Xfer(ar, m_bBoundInitially);
  }
  if (ar.IsStoring() || version > 10) {
    SerializeOwnedList(ar, m_SkyColors, RUNTIME_CLASS(CBackGData));
    SerializeOwnedList(ar, m_GroundColors, RUNTIME_CLASS(CBackGData));
  }
  CNode__::Serialize(ar);
}

void CTrigger::Serialize(CArchive& ar) {
  Xfer(ar, m_nAction);
  Xfer(ar, m_nEvent);
  SerializeNodeRef(ar, m_pTarget);
}

void CKeyData::Serialize(CArchive& ar) {
  const std::int32_t version = RecordVersion(ar);
  const bool storing = ar.IsStoring();
  Xfer(ar, m_dTime);
  if (version > 122) {
    XferDoubles(ar, m_KeyValues, 29);
  } else if (version > 50) {
    for (int i = 0; i < 5; ++i) {
      double unused = 0.0;
      Xfer(ar, unused);
    }
  }
  std::int32_t holdsField = m_pFieldValue ? 1 : 0;
  if (version > 112) Xfer(ar, holdsField);
  else if (!storing) holdsField = 0;
  if (holdsField == 1) {
    if (storing) {
      ar.WriteObject(m_pFieldValue);
    } else {
      delete m_pFieldValue;
      m_pFieldValue = nullptr;
      m_pFieldValue = ReadOwned<CField>(ar);
    }
  } else {
    XferDoubles(ar, m_Translation, 3);
    XferDoubles(ar, m_Rotation, 4);
    XferDoubles(ar, m_Scale, 3);
  }
  XferOptionalList(ar, m_pVertebraKeys, RUNTIME_CLASS(CKeyData), version > 30, version > 30);
  // The cross-section counts are written from version 31 on but read only
  // from version 32 on; the lists and the record follow from version 32.
  const bool countsPresent = storing ? version > 30 : version > 31;
  XferOptionalList(ar, m_pVertebraCrossSections, RUNTIME_CLASS(C2DData), countsPresent, version > 31);
  std::int32_t hasCrossSection = m_pCrossSection ? 1 : 0;
  if (countsPresent) Xfer(ar, hasCrossSection);
  if (countsPresent && version > 31 && hasCrossSection) {
    if (!storing) {
      delete m_pCrossSection;
      m_pCrossSection = nullptr;
      m_pCrossSection = new C2DData;
    }
    m_pCrossSection->Serialize(ar);
  }
}

void CNodeKeyData::Serialize(CArchive& ar) {
  const std::int32_t version = RecordVersion(ar);
  if (version > 50) {
    Xfer(ar, m_nChannels);
    Xfer(ar, m_nInterpolation);
    if (ar.IsLoading() && version < 123) m_nChannels = m_nInterpolation = 0;
  }
  if (WorldState(ar).m_bTransferCharacterAnimation)
    XferJointName(ar, m_pNode);
  else
    SerializeNodeRef(ar, m_pNode);
  if (version > 112) Xfer(ar, m_strName);
  SerializeOwnedList(ar, m_Keys, RUNTIME_CLASS(CKeyData));
}

void CSensor::Serialize(CArchive& ar) {
  const std::int32_t version = RecordVersion(ar);
  Xfer(ar, m_nSensorType);
  XferDoubles(ar, m_Size, 3);
  if (version > 51) {
    XferIgnoredInt(ar);
    Xfer(ar, m_nModifierKeys);
  }
  if (version > 54) Xfer(ar, m_bEnabled);
  if (version > 75) {
    Xfer(ar, m_bAutoOffset);
    Xfer(ar, m_bFirstLimit);
    Xfer(ar, m_bSecondLimit);
    Xfer(ar, m_dFirstMin);
    Xfer(ar, m_dFirstMax);
    Xfer(ar, m_dSecondMin);
    Xfer(ar, m_dSecondMax);
    Xfer(ar, m_dDiskAngle);
  }
  if (version > 77) Xfer(ar, m_strDescription);
  if (version > 79) Xfer(ar, m_nKeyIndex);
  SerializeOwnedList(ar, m_Triggers, RUNTIME_CLASS(CTrigger));
  CNode__::Serialize(ar);
  if (ar.IsLoading()) ValidateTriggerEvents();
}

void CTProc::Serialize(CArchive& ar) {
  const std::int32_t version = RecordVersion(ar);
  const bool storing = ar.IsStoring();
  if (storing) PurgeTargetlessTriggers(m_Triggers);
  Xfer(ar, m_bLoop);
  Xfer(ar, m_bAutoStart);
  Xfer(ar, m_dDuration);
  XferReadGated(ar, version, 18, m_nGesture);
  XferReadGated(ar, version, 23, m_bWalkTrigger);
  if (version > 29) {
    // Written as 0; an older file's deformation record is read and dropped.
    std::int32_t hasDeformation = 0;
    Xfer(ar, hasDeformation);
    if (!storing && hasDeformation) {
      CDeformationData unused;
      unused.Serialize(ar);
    }
  }
  if (version > 54) Xfer(ar, m_nCycles);
  if (version > 64) XferInts(ar, m_EditorState, 11);
  if (version > 77) Xfer(ar, m_nStoredInteger);
  if (version > 121) Xfer(ar, m_bEaseInOut);
  SerializeOwnedList(ar, m_NodeKeys, RUNTIME_CLASS(CNodeKeyData));
  // A character animation travels without its behaviour entries.
  const bool transfer = WorldState(ar).m_bTransferCharacterAnimation != 0;
  if (!transfer && (storing || version >= 1)) SerializeOwnedList(ar, m_Triggers, RUNTIME_CLASS(CTrigger));
  CNode__::Serialize(ar);
  if (!storing) PurgeTargetlessTriggers(m_Triggers);
  // Key records whose joint the receiving humanoid lacks animate nothing.
  if (!storing && transfer)
    for (POSITION pos = m_NodeKeys.GetHeadPosition(); pos;) {
      POSITION at = pos;
      auto* keys = static_cast<CNodeKeyData*>(m_NodeKeys.GetNext(pos));
      if (!keys->m_pNode) {
        m_NodeKeys.RemoveAt(at);
        delete keys;
      }
    }
}

void CAppearance::Serialize(CArchive& ar) {
  const std::int32_t version = RecordVersion(ar);
  const bool storing = ar.IsStoring();
  std::int32_t material = storing ? MaterialToFile(ar, m_pMaterial) : 0;
  Xfer(ar, material);
  if (!storing) m_pMaterial = MaterialFromFile(ar, material);
  std::int32_t hasTextures = m_Textures.IsEmpty() ? 0 : 1;
  std::int32_t hasTransforms = m_TextureTransforms.IsEmpty() ? 0 : 1;
  Xfer(ar, hasTextures);
  Xfer(ar, hasTransforms);
  // The layers that the constructor made give way to the stored ones.
  if (!storing) ReleaseLayers();
  if (version > 88) {
    SerializeOwnedList(ar, m_Textures, RUNTIME_CLASS(CImageTexture));
    SerializeOwnedList(ar, m_TextureTransforms, RUNTIME_CLASS(CTextureTransform));
  } else {
    if (hasTextures) XferFirstLayer<CImageTexture>(ar, m_Textures);
    if (hasTransforms) XferFirstLayer<CTextureTransform>(ar, m_TextureTransforms);
  }
  if (!storing) {
    for (POSITION pos = m_Textures.GetHeadPosition(); pos;)
      static_cast<CNode__*>(m_Textures.GetNext(pos))->SetParent(this);
    for (POSITION pos = m_TextureTransforms.GetHeadPosition(); pos;)
      static_cast<CNode__*>(m_TextureTransforms.GetNext(pos))->SetParent(this);
  }
  if (version > 61) {
    Xfer(ar, m_nStoredInteger);
    XferIgnoredInt(ar);
  }
  // Fields of older layouts that this studio no longer keeps.
  if (version >= 49 && version <= 61) {
    for (int i = 0; i < 3; ++i) XferIgnoredInt(ar);
    XferIgnoredDouble(ar);
    XferIgnoredInt(ar);
  }
  if (version >= 50 && version <= 61)
    for (int i = 0; i < 5; ++i) XferIgnoredDouble(ar);
  if (version >= 55 && version <= 61) {
    XferIgnoredInt(ar);
    XferIgnoredInt(ar);
  }
  if (version >= 57 && version <= 61) XferIgnoredInt(ar);
  if (version > 88) {
    XferDoubles(ar, m_MultiTextureColor, 3);
    Xfer(ar, m_dMultiTextureAlpha);
  } else if (version >= 63) {
    // The first layer word is written as 0 but read back.
    std::int32_t firstWord = storing ? 0 : m_LegacyLayerWords[0];
    Xfer(ar, firstWord);
    if (!storing) m_LegacyLayerWords[0] = firstWord;
    Xfer(ar, m_LegacyLayerWords[1]);
    Xfer(ar, m_LegacyLayerWords[2]);
    XferDoubles(ar, m_MultiTextureColor, 3);
    Xfer(ar, m_dMultiTextureAlpha);
  }
  if (version >= 64 && version <= 88) Xfer(ar, m_LegacyLayerWords[3]);
  if (version > 66) {
    std::int32_t hasBumpMap = m_pBumpMap ? 1 : 0;
    Xfer(ar, hasBumpMap);
    if (hasBumpMap) XferInPlaceRecord(ar, m_pBumpMap, "CBumpMapData");
  }
  if (!storing && version >= 93 && version <= 110) {
    XferIgnoredText(ar);
    XferIgnoredText(ar);
  }
  if (!storing && (version == 109 || version == 110)) {
    ReadOldEmbeddedMetadata(ar, m_MultiTextureNode);
    ReadOldEmbeddedMetadata(ar, m_MultiTextureTransformNode);
  }
  if (version > 110) {
    m_MultiTextureNode.Serialize(ar);
    m_MultiTextureTransformNode.Serialize(ar);
    m_MaterialNode.Serialize(ar);
  }
  // Version 132: the nodes kept by type name (a PROTO instance as material,
  // shaders ...), each under its field.
  if (version > 131) {
    SerializeOwnedList(ar, m_OtherNodes, RUNTIME_CLASS(CGenericNode));
    if (!storing)
      for (POSITION pos = m_OtherNodes.GetHeadPosition(); pos;)
        static_cast<CNode__*>(m_OtherNodes.GetNext(pos))->SetParent(this);
  }
  CNode__::Serialize(ar);
}

namespace {

// Files of versions 49 to 88 hold a shape's look as a list of appearances
// with one texture layer each. Every appearance with both a texture and a
// transform gives its legacy layer words to that texture; the first
// appearance then takes the layers of the others, which are deleted.
CAppearance* MergeOldAppearances(CObList& appearances) {
  auto usable = [](CAppearance* a) {
    if (a->m_Textures.IsEmpty() || a->m_TextureTransforms.IsEmpty()) return false;
    auto* texture = static_cast<CImageTexture*>(a->m_Textures.GetHead());
    texture->m_nLayerMode = a->m_LegacyLayerWords[0];
    texture->m_nLayerSource = a->m_LegacyLayerWords[1];
    texture->m_nLayerFunction = a->m_LegacyLayerWords[2];
    texture->m_nTexGenMode = a->m_LegacyLayerWords[3];
    return true;
  };
  if (appearances.IsEmpty()) return nullptr;
  auto* first = static_cast<CAppearance*>(appearances.RemoveHead());
  usable(first);
  while (!appearances.IsEmpty()) {
    auto* other = static_cast<CAppearance*>(appearances.RemoveHead());
    if (usable(other)) {
      auto* texture = static_cast<CNode__*>(other->m_Textures.RemoveHead());
      auto* transform = static_cast<CNode__*>(other->m_TextureTransforms.RemoveHead());
      first->m_Textures.AddTail(texture);
      first->m_TextureTransforms.AddTail(transform);
      texture->SetParent(first);
      transform->SetParent(first);
    }
    delete other;
  }
  return first;
}

}  // namespace

void CShape::Serialize(CArchive& ar) {
  const std::int32_t version = RecordVersion(ar);
  const bool storing = ar.IsStoring();
  // Files of versions 49 to 88 hold the list form. Saves below 49 write the
  // single reference that readers of those versions expect, so that the
  // older-format save (limit 26) reads back.
  const bool appearanceList = version >= 49 && version <= 88;
  if (storing) {
    if (appearanceList) {
      CObList one(10);
      if (m_pAppearance) one.AddTail(m_pAppearance);
      SerializeOwnedList(ar, one, RUNTIME_CLASS(CAppearance));
    } else {
      ar.WriteObject(m_pAppearance);
    }
    ar.WriteObject(m_pGeometry);
  } else {
    delete m_pAppearance;
    m_pAppearance = nullptr;
    delete m_pGeometry;
    m_pGeometry = nullptr;
    if (appearanceList) {
      CObList read(10);
      try {
        SerializeOwnedList(ar, read, RUNTIME_CLASS(CAppearance));
      } catch (...) {
        while (!read.IsEmpty()) delete static_cast<CNode__*>(read.RemoveHead());
        throw;
      }
      m_pAppearance = MergeOldAppearances(read);
    } else {
      m_pAppearance = ReadOwned<CAppearance>(ar);
    }
    if (m_pAppearance) m_pAppearance->SetParent(this);
    m_pGeometry = ReadOwned<CNode__>(ar);
    if (m_pGeometry) m_pGeometry->SetParent(this);
  }
  if (version > 64) XferInts(ar, m_EditState, 4);
  if (version > 75) XferInts(ar, m_OptionWords, 4);
  CNode__::Serialize(ar);
}
