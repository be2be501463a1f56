// World-file records of the texture, light, sound, inline, metadata,
// environment and viewpoint node classes, of the background's colour
// entries, and of sensors, animations, their behaviour entries and key data.
#include "studio/document/world_archive.h"
#include "studio/scene/appearance.h"
#include "studio/scene/cross_section.h"
#include "studio/scene/field_values.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/sensors_animation.h"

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
  if (version > 128)
    for (int i = 1; i < 6; ++i) Xfer(ar, m_strUrls[i]);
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
    Xfer(ar, m_bMovieSound);
    Xfer(ar, m_bSoundSpatialize);
    Xfer(ar, m_dSoundPriority);
    Xfer(ar, m_dSoundIntensity);
    Xfer(ar, m_dSoundMinFront);
    Xfer(ar, m_dSoundMaxFront);
    Xfer(ar, m_dSoundMinBack);
    Xfer(ar, m_dSoundMaxBack);
    XferDoubles(ar, m_SoundDirection, 3);
    XferDoubles(ar, m_SoundLocation, 3);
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
    std::int32_t hasDeformation = 0;
    Xfer(ar, hasDeformation);
    // This studio keeps no deformation records: a file that holds one is
    // refused rather than read with the record's bytes taken for the fields
    // that follow it.
    if (!storing && hasDeformation) AfxThrowArchiveException(CArchiveException::badClass, ar.m_strFileName);
  }
  if (version > 54) Xfer(ar, m_nCycles);
  if (version > 64) XferInts(ar, m_EditorState, 11);
  if (version > 77) Xfer(ar, m_nStoredInteger);
  if (version > 121) Xfer(ar, m_bEaseInOut);
  SerializeOwnedList(ar, m_NodeKeys, RUNTIME_CLASS(CNodeKeyData));
  if (storing || version >= 1) SerializeOwnedList(ar, m_Triggers, RUNTIME_CLASS(CTrigger));
  CNode__::Serialize(ar);
  if (!storing) PurgeTargetlessTriggers(m_Triggers);
}
