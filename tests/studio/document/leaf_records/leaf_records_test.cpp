// World-file records of the leaf scene nodes: round trips of every class,
// the layouts of older files, and hostile input (run under AddressSanitizer).
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "../records/record_test_support.h"
#include "studio/document/world_archive.h"
#include "studio/scene/appearance.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"

namespace {

// Each maker function returns a heap node with chosen field values, and the kRoundTrips table
// pairs it with a check that expects those values on the node read back. The round-trip test runs
// every row at kWorldFileVersion, and the truncation test reuses the makers to fill one group, so
// a new row is covered by both. The tests of older layouts either store a made node at an older
// version or write a record by hand in the order its reader takes the fields. Expected numbers are
// written out again in the checks, so a maker and its check have to change together. Malformed
// input has to end in a CArchiveException.
CString Numbered(const char* format, int i) {
  CString text;
  // The format has to take exactly one int: "face%d.png" with i = 2 gives "face2.png".
  text.FormatUnchecked(format, i);
  return text;
}

// The caller owns the result, as with the other makers. The two elements of center, translation
// and scale differ, so a reader that swapped them would fail the check.
CTextureTransform* MakeTextureTransform() {
  auto* t = new CTextureTransform;
  t->m_dRotation = 0.5;
  t->m_Center[0] = 0.25;
  t->m_Center[1] = 0.75;
  t->m_Translation[0] = 2;
  t->m_Translation[1] = -1;
  t->m_Scale[0] = 3;
  t->m_Scale[1] = 4;
  t->m_Matrix[0] = 99;  // stale: reading rebuilds it from the fields
  return t;
}

CImageTexture* MakeImageTexture() {
  auto* t = new CImageTexture;
  // Every face gets its own URL, so a lost or shifted array element shows up by its number.
  for (int i = 0; i < 6; ++i) t->m_strUrls[i].Format("face%d.png", i);
  t->m_bUseAdditionalUrl = 1;
  t->m_strUrlEdit = "http://host/a.png";
  // Two flags are combined because the check compares the whole word; a reader that kept just one
  // of the bits would fail.
  t->m_nTextureFlags = kTextureMovie | kTextureRepeatS;
  t->m_nStoredInteger = 7;
  t->m_dSpeed = 2.5;
  t->m_nLayerMode = 3;
  t->m_nLayerSource = 2;
  t->m_nLayerFunction = 1;
  t->m_nTexGenMode = 5;
  t->m_nEnvMapForm = 1;
  t->MovieSound().m_bMovieSound = 1;
  t->MovieSound().m_bSoundSpatialize = 0;
  t->MovieSound().m_dSoundPriority = 0.5;
  t->MovieSound().m_dSoundIntensity = 0.25;
  // The four distances run from 1 to 4 in field order, so two of them exchanged in the record
  // cannot go unnoticed.
  t->MovieSound().m_dSoundMinFront = 1;
  t->MovieSound().m_dSoundMaxFront = 2;
  t->MovieSound().m_dSoundMinBack = 3;
  t->MovieSound().m_dSoundMaxBack = 4;
  t->MovieSound().m_SoundDirection[1] = 1;
  t->MovieSound().m_SoundLocation[2] = 5;
  return t;
}

CLight* MakeLight() {
  auto* l = new CLight;
  l->m_bOn = 0;
  l->m_nLightType = kLightSpot;
  // The neighbouring doubles are all different (0.1, 0.2, 0.3, 0.4), which ties each one to its
  // place in the record.
  l->m_dAmbientIntensity = 0.1;
  l->m_dBeamWidth = 0.2;
  l->m_dCutOffAngle = 0.3;
  l->m_dIntensity = 0.4;
  l->m_dRadius = 5;
  l->m_Attenuation[1] = 0.5;
  l->m_Color[2] = 0.25;
  l->m_bIsHeadlight = 1;
  return l;
}

CSound* MakeSound() {
  auto* s = new CSound;
  s->m_strUrl = "a.wav";
  s->m_bLoop = 1;
  s->m_bStartWithSimulation = 1;
  s->m_dPitch = 2;
  s->m_dIntensity = 0.5;
  s->m_dPriority = 0.75;
  s->m_dMinFront = 1;
  s->m_dMaxFront = 2;
  s->m_dMinBack = 3;
  s->m_dMaxBack = 4;
  s->m_bUseAdditionalUrl = 1;
  s->m_strUrlEdit = "http://x/a.wav";
  s->m_bSpatialize = 0;
  // The clip is a node embedded in the sound, so its text has to travel inside the sound's own
  // record.
  s->m_AudioClipNode.SetText("clip text");
  return s;
}

CInLine* MakeInline() {
  auto* n = new CInLine;
  n->m_strUrl = "other.wrl";
  // The empty string is deliberate: it has to count as an entry. If it were dropped, the check
  // would find two imports instead of three, and "Local" at index 1.
  n->m_Imports.AddTail(CString());
  n->m_Imports.AddTail(CString("Exported"));
  n->m_Imports.AddTail(CString("Local"));
  return n;
}

CMetadata* MakeMetadata() {
  auto* m = new CMetadata;
  m->m_strName = "set";
  m->m_strReference = "ref";
  m->m_nMetadataType = kMetadataSet;
  auto* member = new CMetadata;
  member->m_strName = "inner";
  // The type says double, yet the integer and string values are filled too. The check expects all
  // three back, so the record has to keep them whatever the type is.
  member->m_nMetadataType = kMetadataDouble;
  member->m_dDoubleValue = 1.5;
  member->m_nIntValue = 3;
  member->m_strStringValue = "s";
  // AddTail on the list only stores the pointer, so the parent link is set separately.
  member->SetParent(m);
  m->m_Members.AddTail(member);
  return m;
}

CFog* MakeFog() {
  auto* f = new CFog;
  f->m_Color[0] = 0.5;
  f->m_nFogType = 1;
  f->m_dVisibilityRange = 12;
  return f;
}

CNavInfo* MakeNavInfo() {
  auto* n = new CNavInfo;
  n->m_AvatarSize[1] = 2;
  n->m_strNavigationType = "FLY";
  n->m_bHeadlight = 0;
  n->m_dSpeed = 3;
  n->m_dVisibilityLimit = 100;
  n->m_strTransitionType = "TELEPORT";
  return n;
}

CViewPoint* MakeViewPoint() {
  auto* v = new CViewPoint;
  v->m_strDescription = "Entry";
  v->m_bJump = 0;
  v->m_dFieldOfView = 1.2;
  // A mark of 0 would come back as 0 in either case; starting from 1 is what makes the reset on
  // reading visible.
  v->m_nStateMark = 1;
  v->m_bBoundInitially = 0;
  return v;
}

CBackG* MakeBackground() {
  auto* b = new CBackG;
  for (int i = 0; i < 6; ++i) {
    b->m_strFaceUrls[i].Format("f%d.jpg", i);
    // The flags alternate 0, 1, 0, 1, 0, 1, so a shift by one face changes every value.
    b->m_FaceUseAdditionalUrl[i] = i % 2;
    b->m_strFaceUrlEdits[i].Format("http://h/%d", i);
  }
  b->m_bRandomPanorama = 1;
  b->m_nStoredInteger = 9;
  b->m_bBoundInitially = 0;
  // Two sky entries against one ground entry: if the lists were exchanged on reading, the counts
  // alone would give it away.
  b->m_SkyColors.AddTail(new CBackGData(RGB(1, 2, 3), 0.0));
  b->m_SkyColors.AddTail(new CBackGData(RGB(4, 5, 6), 1.0));
  b->m_GroundColors.AddTail(new CBackGData(RGB(7, 8, 9), 0.5));
  return b;
}

// Returns void because ASSERT_TRUE needs that. A missing entry ends this helper before GetAt gets
// a null position, while the calling check carries on. Colors compare as packed values: RGB(1, 2,
// 3) is 0x00030201.
void ExpectColor(CObList& list, int index, COLORREF color, double angle) {
  POSITION pos = list.FindIndex(index);
  ASSERT_TRUE(pos);
  auto* entry = static_cast<CBackGData*>(list.GetAt(pos));
  EXPECT_EQ(entry->m_nColor, color);
  EXPECT_EQ(entry->m_dAngle, angle);
}

// One table row. make hands a new node to its caller, and check receives the reread node through
// the base pointer and casts it itself.
struct RoundTripCase {
  const char* name;
  std::function<CNode__*()> make;
  std::function<void(CNode__*)> check;
};

template <typename T>
T& As(CNode__* node) {
  T* typed = dynamic_cast<T*>(node);
  EXPECT_TRUE(typed);
  return *typed;
}

// The order of the rows is also the order of the children in the truncation test's group.
const RoundTripCase kRoundTrips[] = {
    {"texture transform", [] { return static_cast<CNode__*>(MakeTextureTransform()); },
     [](CNode__* n) {
       auto& t = As<CTextureTransform>(n);
       EXPECT_EQ(t.m_dRotation, 0.5);
       EXPECT_EQ(t.m_Center[1], 0.75);
       EXPECT_EQ(t.m_Translation[0], 2);
       EXPECT_EQ(t.m_Translation[1], -1);
       EXPECT_EQ(t.m_Scale[0], 3);
       EXPECT_EQ(t.m_Scale[1], 4);
       // The matrix is the one the fields give, not the stale value.
       CTextureTransform fresh;
       // These repeat the inputs of MakeTextureTransform. SetFields then yields the expected
       // matrix without the formula being spelled out here, and the 99 planted by the maker would
       // fail at index 0 if the reader kept it.
       double scale[2] = {3, 4}, center[2] = {0.25, 0.75}, translation[2] = {2, -1}, rotation = 0.5;
       fresh.SetFields(scale, &rotation, center, translation);
       // The elements are computed, so the comparison allows a few units of rounding; the plain
       // fields above must match exactly.
       for (int i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(t.m_Matrix[i], fresh.m_Matrix[i]) << i;
     }},
    {"image texture", [] { return static_cast<CNode__*>(MakeImageTexture()); },
     [](CNode__* n) {
       auto& t = As<CImageTexture>(n);
       for (int i = 0; i < 6; ++i) EXPECT_EQ(t.m_strUrls[i], Numbered("face%d.png", i)) << i;
       EXPECT_EQ(t.m_bUseAdditionalUrl, 1);
       EXPECT_EQ(t.m_strUrlEdit, "http://host/a.png");
       EXPECT_EQ(t.m_nTextureFlags, kTextureMovie | kTextureRepeatS);
       EXPECT_EQ(t.m_nStoredInteger, 7);
       EXPECT_EQ(t.m_dSpeed, 2.5);
       EXPECT_EQ(t.m_nLayerMode, 3);
       EXPECT_EQ(t.m_nLayerSource, 2);
       EXPECT_EQ(t.m_nLayerFunction, 1);
       EXPECT_EQ(t.m_nTexGenMode, 5);
       EXPECT_EQ(t.m_nEnvMapForm, 1);
       EXPECT_EQ(t.GetMovieSound().m_bMovieSound, 1);
       EXPECT_EQ(t.GetMovieSound().m_bSoundSpatialize, 0);
       EXPECT_EQ(t.GetMovieSound().m_dSoundPriority, 0.5);
       EXPECT_EQ(t.GetMovieSound().m_dSoundIntensity, 0.25);
       EXPECT_EQ(t.GetMovieSound().m_dSoundMinFront, 1);
       EXPECT_EQ(t.GetMovieSound().m_dSoundMaxFront, 2);
       EXPECT_EQ(t.GetMovieSound().m_dSoundMinBack, 3);
       EXPECT_EQ(t.GetMovieSound().m_dSoundMaxBack, 4);
       EXPECT_EQ(t.GetMovieSound().m_SoundDirection[1], 1);
       EXPECT_EQ(t.GetMovieSound().m_SoundLocation[2], 5);
     }},
    {"light", [] { return static_cast<CNode__*>(MakeLight()); },
     [](CNode__* n) {
       auto& l = As<CLight>(n);
       EXPECT_EQ(l.m_bOn, 0);
       EXPECT_EQ(l.m_nLightType, kLightSpot);
       // Exact equality is intended. A value that passed through a float on the way would come
       // back as about 0.1000000015 and fail.
       EXPECT_EQ(l.m_dAmbientIntensity, 0.1);
       EXPECT_EQ(l.m_dBeamWidth, 0.2);
       EXPECT_EQ(l.m_dCutOffAngle, 0.3);
       EXPECT_EQ(l.m_dIntensity, 0.4);
       EXPECT_EQ(l.m_dRadius, 5);
       EXPECT_EQ(l.m_Attenuation[1], 0.5);
       EXPECT_EQ(l.m_Color[2], 0.25);
       EXPECT_EQ(l.m_bIsHeadlight, 1);
     }},
    {"sound", [] { return static_cast<CNode__*>(MakeSound()); },
     [](CNode__* n) {
       auto& s = As<CSound>(n);
       EXPECT_EQ(s.m_strUrl, "a.wav");
       EXPECT_EQ(s.m_bLoop, 1);
       EXPECT_EQ(s.m_bStartWithSimulation, 1);
       EXPECT_EQ(s.m_dPitch, 2);
       EXPECT_EQ(s.m_dIntensity, 0.5);
       EXPECT_EQ(s.m_dPriority, 0.75);
       EXPECT_EQ(s.m_dMinFront, 1);
       EXPECT_EQ(s.m_dMaxFront, 2);
       EXPECT_EQ(s.m_dMinBack, 3);
       EXPECT_EQ(s.m_dMaxBack, 4);
       EXPECT_EQ(s.m_bUseAdditionalUrl, 1);
       EXPECT_EQ(s.m_strUrlEdit, "http://x/a.wav");
       EXPECT_EQ(s.m_bSpatialize, 0);
       EXPECT_EQ(s.m_AudioClipNode.GetText(), "clip text");
     }},
    {"inline", [] { return static_cast<CNode__*>(MakeInline()); },
     [](CNode__* n) {
       auto& i = As<CInLine>(n);
       EXPECT_EQ(i.m_strUrl, "other.wrl");
       // The count is asserted first because FindIndex(1) and GetTail below need entries to exist.
       ASSERT_EQ(i.m_Imports.GetCount(), 3);
       EXPECT_EQ(i.m_Imports.GetAt(i.m_Imports.FindIndex(1)), "Exported");
       EXPECT_EQ(i.m_Imports.GetTail(), "Local");
     }},
    {"metadata", [] { return static_cast<CNode__*>(MakeMetadata()); },
     [](CNode__* n) {
       auto& m = As<CMetadata>(n);
       EXPECT_EQ(m.m_strName, "set");
       EXPECT_EQ(m.m_strReference, "ref");
       EXPECT_EQ(m.m_nMetadataType, kMetadataSet);
       ASSERT_EQ(m.m_Members.GetCount(), 1);
       auto* member = static_cast<CMetadata*>(m.m_Members.GetHead());
       // The parent has to be the reread set, whose address is new, so the reader must make this
       // link itself rather than restore a stored one.
       EXPECT_EQ(member->GetParent(), &m);
       EXPECT_EQ(member->m_strName, "inner");
       EXPECT_EQ(member->m_nMetadataType, kMetadataDouble);
       EXPECT_EQ(member->m_dDoubleValue, 1.5);
       EXPECT_EQ(member->m_nIntValue, 3);
       EXPECT_EQ(member->m_strStringValue, "s");
     }},
    {"fog", [] { return static_cast<CNode__*>(MakeFog()); },
     [](CNode__* n) {
       auto& f = As<CFog>(n);
       EXPECT_EQ(f.m_Color[0], 0.5);
       EXPECT_EQ(f.m_nFogType, 1);
       EXPECT_EQ(f.m_dVisibilityRange, 12);
     }},
    {"navigation info", [] { return static_cast<CNode__*>(MakeNavInfo()); },
     [](CNode__* n) {
       auto& v = As<CNavInfo>(n);
       EXPECT_EQ(v.m_AvatarSize[1], 2);
       EXPECT_EQ(v.m_strNavigationType, "FLY");
       EXPECT_EQ(v.m_bHeadlight, 0);
       EXPECT_EQ(v.m_dSpeed, 3);
       EXPECT_EQ(v.m_dVisibilityLimit, 100);
       EXPECT_EQ(v.m_strTransitionType, "TELEPORT");
     }},
    {"viewpoint", [] { return static_cast<CNode__*>(MakeViewPoint()); },
     [](CNode__* n) {
       auto& v = As<CViewPoint>(n);
       EXPECT_EQ(v.m_strDescription, "Entry");
       EXPECT_EQ(v.m_bJump, 0);
       EXPECT_EQ(v.m_dFieldOfView, 1.2);
       EXPECT_EQ(v.m_nStateMark, 0);  // a stored mark of 1 reads as 0
       EXPECT_EQ(v.m_bBoundInitially, 0);
     }},
    {"background", [] { return static_cast<CNode__*>(MakeBackground()); },
     [](CNode__* n) {
       auto& b = As<CBackG>(n);
       for (int i = 0; i < 6; ++i) {
         EXPECT_EQ(b.m_strFaceUrls[i], Numbered("f%d.jpg", i)) << i;
         EXPECT_EQ(b.m_FaceUseAdditionalUrl[i], i % 2) << i;
       }
       EXPECT_EQ(b.m_strFaceUrlEdits[5], "http://h/5");
       EXPECT_EQ(b.m_bRandomPanorama, 1);
       EXPECT_EQ(b.m_nStoredInteger, 9);
       EXPECT_EQ(b.m_bBoundInitially, 0);
       // Both counts are asserted before the entries are compared, so an extra entry fails as well
       // as a missing one.
       ASSERT_EQ(b.m_SkyColors.GetCount(), 2);
       ASSERT_EQ(b.m_GroundColors.GetCount(), 1);
       ExpectColor(b.m_SkyColors, 0, RGB(1, 2, 3), 0.0);
       ExpectColor(b.m_SkyColors, 1, RGB(4, 5, 6), 1.0);
       ExpectColor(b.m_GroundColors, 0, RGB(7, 8, 9), 0.5);
     }},
};

}  // namespace

TEST(LeafRecords, EveryClassSurvivesARoundTrip) {
  for (const RoundTripCase& c : kRoundTrips) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<CNode__> node(c.make());
    // Name and serial belong to the base class and are set here for every row. In the records
    // written by hand further down, the base part follows the class's own fields, so a field read
    // with the wrong size would tend to spoil these as well.
    node->m_strDefName = "Named";
    node->m_nSerial = 17;
    auto back = RoundTrip(*node, kWorldFileVersion);
    ASSERT_TRUE(back);
    // This asks for the exact class, which is stricter than the dynamic_cast in As, where a
    // derived class would also pass.
    EXPECT_EQ(back->GetRuntimeClass(), node->GetRuntimeClass());
    EXPECT_EQ(back->m_nNodeKind, node->m_nNodeKind);
    EXPECT_EQ(back->m_strDefName, "Named");
    EXPECT_EQ(back->m_nSerial, 17);
    c.check(back.get());
  }
}

// A save at an older version leaves out the fields newer than it, and the
// reader of that version takes the same layout.
TEST(LeafRecords, OlderVersionsKeepDefaultsForLaterFields) {
  std::unique_ptr<CImageTexture> texture(MakeImageTexture());
  auto t = RoundTrip(*texture, 100);
  EXPECT_EQ(t->m_strUrls[0], "face0.png");
  // Version 100 stores one URL, so the other elements stay as constructed. The same holds for the
  // environment form and the movie sound below: the maker set the last distance to 4, and 500.0 is
  // the constructor's value.
  EXPECT_TRUE(t->m_strUrls[1].IsEmpty());
  EXPECT_EQ(t->m_nLayerMode, 3);  // newer than 88
  EXPECT_EQ(t->m_nEnvMapForm, 0);
  EXPECT_EQ(t->GetMovieSound().m_bMovieSound, 0);
  EXPECT_EQ(t->GetMovieSound().m_dSoundMaxBack, 500.0);

  std::unique_ptr<CNavInfo> nav(MakeNavInfo());
  // Version 75 lies between two fields: the visibility limit is already stored, the transition
  // type is not yet.
  auto n = RoundTrip(*nav, 75);
  EXPECT_EQ(n->m_dVisibilityLimit, 100);
  EXPECT_TRUE(n->m_strTransitionType.IsEmpty());

  std::unique_ptr<CLight> light(MakeLight());
  // At version 54 the radius is kept, but the headlight flag of 1 is left out and reads as 0.
  auto l = RoundTrip(*light, 54);
  EXPECT_EQ(l->m_dRadius, 5);
  EXPECT_EQ(l->m_bIsHeadlight, 0);

  std::unique_ptr<CBackG> background(MakeBackground());
  // The maker's values are the opposite of the defaults here: random panorama goes from 1 to 0 and
  // bound initially from 0 to 1, which proves that neither was stored.
  auto b = RoundTrip(*background, 45);
  EXPECT_EQ(b->m_bRandomPanorama, 0);
  EXPECT_EQ(b->m_bBoundInitially, 1);
  EXPECT_EQ(b->m_SkyColors.GetCount(), 2);

  std::unique_ptr<CInLine> inl(MakeInline());
  auto i = RoundTrip(*inl, 125);
  EXPECT_EQ(i->m_strUrl, "other.wrl");
  EXPECT_EQ(i->m_Imports.GetCount(), 0);
}

// A version-20 viewpoint: no field of view in the file.
TEST(LeafRecords, Version20ViewpointHasNoFieldOfView) {
  CViewPoint base;
  base.m_strDefName = "Old";
  Bytes bytes = StoreWith(20, [&](CArchive& ar) {
    // The literal 0 is written as an int and is read as the jump flag. Its type matters, because
    // another width would shift everything after it.
    ar << CString("Desc") << 0;
    // The qualified call skips virtual dispatch and writes only the base part. A plain Serialize
    // would add the viewpoint's own fields a second time.
    base.CNode__::Serialize(ar);
  });
  CViewPoint v;
  // Serialize is called directly on both sides, so the bytes hold no class header such as
  // WriteObject puts in front of an object.
  LoadWith(bytes, 20, [&](CArchive& ar) { v.Serialize(ar); });
  EXPECT_EQ(v.m_strDescription, "Desc");
  EXPECT_EQ(v.m_bJump, 0);
  // Nothing in the file sets this, so it is the constructor's default, about a quarter of pi.
  EXPECT_EQ(v.m_dFieldOfView, 0.785398);
  EXPECT_EQ(v.m_strDefName, "Old");
}

// A version-110 sound: a discarded text, and the audio clip's metadata in
// place of the embedded node's record.
TEST(LeafRecords, Version110SoundGivesItsMetadataToTheAudioClip) {
  CSound base;
  base.m_strDefName = "Snd";
  CMetadata metadata;
  metadata.m_strName = "clipMeta";
  Bytes bytes = StoreWith(110, [&](CArchive& ar) {
    ar << CString("b.wav") << 1 << 1;
    // Every element must be a double literal so that each takes eight bytes. The first is read as
    // the pitch and the last as the back maximum; checking both ends shows that the reader takes
    // exactly seven.
    for (double d : {1.5, 0.5, 0.0, 1.0, 2.0, 3.0, 4.0}) ar << d;
    ar << 0 << CString("http://") << CString("old text") << 1;
    // Unlike the fields before it, the metadata goes in as a whole object with its class, so
    // reading creates a new node.
    ar.WriteObject(&metadata);
    base.CNode__::Serialize(ar);
  });
  CSound s;
  LoadWith(bytes, 110, [&](CArchive& ar) { s.Serialize(ar); });
  EXPECT_EQ(s.m_strUrl, "b.wav");
  EXPECT_EQ(s.m_dPitch, 1.5);
  EXPECT_EQ(s.m_dMaxBack, 4.0);
  EXPECT_EQ(s.m_strDefName, "Snd");
  auto* clipMeta = dynamic_cast<CMetadata*>(s.m_AudioClipNode.m_pMetadata);
  ASSERT_TRUE(clipMeta);
  EXPECT_EQ(clipMeta->m_strName, "clipMeta");
  // The parent is the clip node embedded in the sound, not the sound itself.
  EXPECT_EQ(clipMeta->GetParent(), &s.m_AudioClipNode);
}

namespace {

// Tells whether the bytes read as one complete node. The node is freed at once, since only success
// or refusal matters.
bool LeafReadsBack(const Bytes& bytes) {
  try {
    LoadWith(bytes, kWorldFileVersion, [&](CArchive& ar) {
      std::unique_ptr<CObject> root(ar.ReadOwnedObject(RUNTIME_CLASS(CNode__)));
    });
    return true;
  } catch (CArchiveException&) {
    // Only the archive's exception counts as a refusal; any other type passes through and fails
    // the calling test.
    return false;
  }
}

}  // namespace

TEST(LeafRecords, EveryTruncationRaisesTheArchiveException) {
  CGroup group;
  // One group holds a node from every row, so the cuts below fall inside each class's record.
  for (const RoundTripCase& c : kRoundTrips) group.AddChild(c.make());
  Bytes full = StoreWith(kWorldFileVersion, [&](CArchive& ar) { ar.WriteObject(&group); });
  // Without this, a record that never reads at all would satisfy the whole loop below.
  ASSERT_TRUE(LeafReadsBack(full));
  // Starts with the empty file and stops one byte short of the full one. Even that last cut has to
  // fail, so the reader must need every byte of the record.
  for (size_t n = 0; n < full.size(); ++n) {
    Bytes cut(full.begin(), full.begin() + static_cast<long>(n));
    EXPECT_FALSE(LeafReadsBack(cut)) << n;
  }
}

TEST(LeafRecords, HostileCountsAndMemberClassesAreRefused) {
  // An inline whose import count is negative.
  CInLine base;
  // The base part still follows the count, so the data does not run out early. A reader that took
  // -1 as an empty list would succeed, and the test would fail.
  Bytes negative = StoreWith(kWorldFileVersion, [&](CArchive& ar) {
    ar << CString("x.wrl") << -1;
    base.CNode__::Serialize(ar);
  });
  CInLine inl;
  EXPECT_THROW(LoadWith(negative, kWorldFileVersion, [&](CArchive& ar) { inl.Serialize(ar); }), CArchiveException);
  // A huge count in a short file ends at the end of the file.
  Bytes huge = StoreWith(kWorldFileVersion, [&](CArchive& ar) { ar << CString("x.wrl") << 0x7fffffff; });
  // No base part follows here, so the very first of the 2147483647 promised strings is already
  // missing.
  CInLine inl2;
  EXPECT_THROW(LoadWith(huge, kWorldFileVersion, [&](CArchive& ar) { inl2.Serialize(ar); }), CArchiveException);

  // A metadata set whose member is a fog node.
  std::unique_ptr<CMetadata> set(MakeMetadata());
  // The fog is added behind the valid member, so the reader has to check the class of each member,
  // not just the first.
  auto* fog = new CFog;
  set->m_Members.AddTail(fog);
  Bytes wrong = StoreWith(kWorldFileVersion, [&](CArchive& ar) { ar.WriteObject(set.get()); });
  // Storing the mixed list goes through without complaint; the refusal is the reader's task.
  EXPECT_FALSE(LeafReadsBack(wrong));
}
