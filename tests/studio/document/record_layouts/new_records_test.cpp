// The records this studio writes for text-wizard settings, bump maps and the
// auxiliary classes: their bytes, round trips, creation by name, the mesh
// editor's rule, queued loading, node lists, the character-animation
// transfer and hostile input (run under AddressSanitizer).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>

#include "../records/byte_builder.h"
#include "../records/record_test_support.h"
#include "studio/document/world_archive.h"
#include "studio/scene/appearance.h"
#include "studio/scene/aux_records.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/group.h"
#include "studio/scene/hanim.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/node_ptr_list.h"
#include "studio/scene/sensors_animation.h"
#include "studio/scene/text_wizard.h"
#include "studio/shell/studio_app.h"
#include "studio/view/bump_map.h"

namespace {

// Created on the first call and never deleted, so its queue is still there whenever a test's nodes
// are destroyed.
CStudioApp& App() {
  static CStudioApp* app = new CStudioApp;
  return *app;
}

// Switches the mesh editor's state for the lifetime of the object.
class MeshEditScope {
 public:
  // The previous query is kept and put back by the destructor, so scopes can nest, and a test that
  // leaves early through an ASSERT does not leave the editor state switched on for the next one.
  MeshEditScope() { m_previous = SetMeshEditQuery([] { return true; }); }
  ~MeshEditScope() { SetMeshEditQuery(m_previous); }

 private:
  MeshEditQuery m_previous;
};

// Copies four bytes in the host's byte order; memcpy is used because the offset need not be
// aligned. The caller must make sure that at + 4 lies within the bytes.
std::int32_t IntAt(const Bytes& b, size_t at) {
  std::int32_t v = 0;
  std::memcpy(&v, &b[at], 4);
  return v;
}

TEST(NewRecords, TextWizardRecordBeginsWithTheMaterialIndexTwice) {
  CTextWizardData w;
  Bytes bytes = StoreWith(kWriteVersionUnlimited, [&](CArchive& ar) { w.Serialize(ar); });
  ByteBuilder head;
  // The expected start is 4 + 4 + 8 + 4 = 20 bytes: the index twice, the depth, then another
  // integer.
  head.I(0).I(0).D(0.2).I(1);
  ASSERT_GT(bytes.size(), head.Bytes().size());
  EXPECT_TRUE(std::equal(head.Bytes().begin(), head.Bytes().end(), bytes.begin()));
  // A reader that took the index once would be four bytes off: the second
  // index is the one kept.
  bytes[4] = 7;
  CTextWizardData back;
  LoadWith(bytes, kWorldFileVersion, [&](CArchive& ar) { back.Serialize(ar); });
  EXPECT_EQ(back.m_materialIndex, 7);
  EXPECT_DOUBLE_EQ(back.m_depth, 0.2);
}

TEST(NewRecords, AuxiliaryRecordsHaveTheirSizes) {
  CBinaryArray empty;
  // An empty array is nothing but its four-byte count.
  EXPECT_EQ(StoreWith(kWriteVersionUnlimited, [&](CArchive& ar) { empty.Serialize(ar); }).size(), 4u);
  CDeformationData deformation;
  Bytes d = StoreWith(kWriteVersionUnlimited, [&](CArchive& ar) { deformation.Serialize(ar); });
  ByteBuilder expected;
  // Two integers, five doubles and the node number make 8 + 40 + 4 = 52 bytes, which puts the
  // number at offset 48. A null node is written as -1.
  expected.I(0).I(1).Ds({1.0, 2.0, 0, 0, 0}).I(-1);
  EXPECT_EQ(d.size(), 52u);
  EXPECT_EQ(d, expected.Bytes());
  CGroup target;
  // A live node is written by its serial number, so the 17 set here must turn up at offset 48.
  target.m_nSerial = 17;
  deformation.m_pNode = &target;
  d = StoreWith(kWriteVersionUnlimited, [&](CArchive& ar) { deformation.Serialize(ar); });
  EXPECT_EQ(IntAt(d, 48), 17);
  CDeformationData read;
  LoadWith(d, kWorldFileVersion, [&](CArchive& ar) { read.Serialize(ar); });
  // Reading keeps only the number. The pointer stays null, because this record alone has no node
  // to match the number with.
  EXPECT_EQ(read.m_nStoredNode, 17);
  EXPECT_EQ(read.m_pNode, nullptr);
  // In an undo snapshot the field already holds the snapshot's number.
  RecordTestDoc snapshot;
  snapshot.m_nUndoSnapshot = 1;
  // The pointer field carries the number 23 in disguise and must not be dereferenced. The snapshot
  // flag on the document makes the writer store that number and not look for a serial in a node.
  deformation.m_pNode = SerialToRef(23);
  d = StoreWith(kWriteVersionUnlimited, [&](CArchive& ar) { deformation.Serialize(ar); }, &snapshot);
  EXPECT_EQ(IntAt(d, 48), 23);

  CSubMapData map;
  map.m_pEntries = new std::int32_t[2]{4, 5};
  map.m_nCount = 2;
  map.m_nValue = 9;
  // Outside a mesh edit the record writes no bytes at all, although the map holds two entries.
  EXPECT_TRUE(StoreWith(kWriteVersionUnlimited, [&](CArchive& ar) { map.Serialize(ar); }).empty());
}

TEST(NewRecords, SubMapRecordsTravelOnlyDuringAMeshEdit) {
  // The scope covers both the store and the load below, so both take place while the editor counts
  // as active.
  MeshEditScope editing;
  CSubMapData map;
  map.m_pEntries = new std::int32_t[2]{4, 5};
  map.m_nCount = 2;
  map.m_nValue = 9;
  Bytes bytes = StoreWith(kWriteVersionUnlimited, [&](CArchive& ar) { map.Serialize(ar); });
  ByteBuilder expected;
  // The count comes first, then the value, then the entries: 2, 9, 4, 5.
  expected.Ints({2, 9, 4, 5});
  EXPECT_EQ(bytes, expected.Bytes());
  CSubMapData back;
  LoadWith(bytes, kWorldFileVersion, [&](CArchive& ar) { back.Serialize(ar); });
  ASSERT_EQ(back.m_nCount, 2);
  EXPECT_EQ(back.m_pEntries[1], 5);
  EXPECT_EQ(back.m_nValue, 9);
}

TEST(NewRecords, RecordsAreMadeByClassName) {
  for (const char* name : {"CBinaryArray", "CFieldData", "CDeformationData", "CSubMapData", "CTextWizardData",
                           "CWizardData", "CBumpMapData", "CBumpMapLayer"}) {
    // The class is looked up by its text name alone, so a class missing from the runtime registry
    // would give null here.
    std::unique_ptr<CObject> made(CRuntimeClass::CreateObject(name));
    ASSERT_TRUE(made) << name;
    EXPECT_STREQ(made->GetRuntimeClass()->m_lpszClassName, name);
  }
  CFieldData field;
  field.m_strTexts[0] = "SFFloat";
  field.m_strTexts[2] = "speed";
  field.m_nValue = 3;
  // WriteObject stores the class along with the data. That is why the reader below can ask for any
  // CObject and still get a CFieldData back.
  Bytes bytes = StoreWith(kWriteVersionUnlimited, [&](CArchive& ar) { ar.WriteObject(&field); });
  std::unique_ptr<CObject> back;
  LoadWith(bytes, kWorldFileVersion, [&](CArchive& ar) { back.reset(ar.ReadOwnedObject(RUNTIME_CLASS(CObject))); });
  auto* f = dynamic_cast<CFieldData*>(back.get());
  ASSERT_TRUE(f);
  EXPECT_STREQ(f->m_strTexts[2].GetString(), "speed");
  EXPECT_EQ(f->m_nValue, 3);
  CBinaryArray words;
  // The negative middle value shows that the sign survives the round trip.
  words.m_pValues = new std::int32_t[3]{1, -2, 3};
  words.m_nCount = 3;
  CBinaryArray wordsBack;
  RoundTripInPlace(words, wordsBack, kWriteVersionUnlimited);
  ASSERT_EQ(wordsBack.m_nCount, 3);
  EXPECT_EQ(wordsBack.m_pValues[1], -2);
}

// A shape whose appearance holds a one-layer bump map and a group holding a
// text-wizard record.
std::unique_ptr<CGroup> WizardAndBumpMapScene() {
  auto group = std::make_unique<CGroup>();
  auto* wizard = new CTextWizardData;
  wizard->m_text = "Zorv";
  // Differs from the value 1 a reader ends up with when the switch is not in the file, so the test
  // can tell a stored switch from a default one.
  wizard->m_frontFaces = 0;
  std::strcpy(wizard->m_font.lfFaceName, "Serif");
  wizard->m_font.lfWeight = 700;
  group->SetWizardData(wizard);
  auto* look = new CAppearance;
  auto* bump = new CBumpMapData;
  bump->m_strOutputFile = "bump.jpg";
  bump->AddLayer()->m_strBaseTexture = "rock.png";
  look->m_pBumpMap = bump;
  // The shape has no geometry, so writing and reading a null geometry is covered as well.
  group->AddChild(new CShape(nullptr, look));
  return group;
}

TEST(NewRecords, BumpMapsAndTextWizardRecordsWriteReadAndWriteAgainAlike) {
  for (int version : {kWriteVersionUnlimited, 26}) {
    SCOPED_TRACE(version);
    std::unique_ptr<CGroup> group = WizardAndBumpMapScene();
    Bytes first = StoreWith(version, [&](CArchive& ar) { ar.WriteObject(group.get()); });
    std::unique_ptr<CGroup> back;
    // The reader has to be told the version the bytes were written for, because the record's
    // layout depends on it.
    LoadWith(first, version == 26 ? 26 : kWorldFileVersion,
             [&](CArchive& ar) { back.reset(ReadOwned<CGroup>(ar)); });
    ASSERT_TRUE(back);
    auto* wizard = dynamic_cast<CTextWizardData*>(back->m_pTextWizard);
    ASSERT_TRUE(wizard);
    EXPECT_STREQ(wizard->m_text.GetString(), "Zorv");
    EXPECT_STREQ(wizard->m_font.lfFaceName, "Serif");
    EXPECT_EQ(wizard->m_font.lfWeight, 700);
    // The face switches are written above limit 47 only.
    EXPECT_EQ(wizard->m_frontFaces, version > 47 ? 0 : 1);
    // The embedded appearance must name the newly read wizard as its parent, not the one that was
    // written.
    EXPECT_EQ(wizard->m_appearance.GetParent(), wizard);
    if (version > 66) {
      auto* shape = static_cast<CShape*>(back->m_Children.GetHead());
      auto* bump = dynamic_cast<CBumpMapData*>(shape->m_pAppearance->m_pBumpMap);
      ASSERT_TRUE(bump);
      ASSERT_EQ(bump->GetLayerCount(), 1);
      EXPECT_STREQ(bump->GetLayerAt(0)->m_strBaseTexture.GetString(), "rock.png");
    }
    // This holds at limit 26 too: what the first save left out is missing from the group read
    // back, so the second save has nothing more to write.
    EXPECT_EQ(StoreWith(version, [&](CArchive& ar) { ar.WriteObject(back.get()); }), first);
  }
}

// Only the archive exception counts as a failed read. Anything else passes through and fails the
// test, so a truncated file cannot hide a different kind of error.
bool ReadsBack(const Bytes& bytes, const std::function<void(CArchive&)>& read) {
  try {
    LoadWith(bytes, kWorldFileVersion, read);
    return true;
  } catch (CArchiveException&) {
    return false;
  }
}

TEST(NewRecords, EveryTruncationRaisesTheArchiveException) {
  // Without an active mesh edit the sub-map record would be empty, and the loop below would have
  // no bytes to cut.
  MeshEditScope editing;
  std::unique_ptr<CGroup> group = WizardAndBumpMapScene();
  CBinaryArray words;
  words.m_pValues = new std::int32_t[2]{1, 2};
  words.m_nCount = 2;
  CSubMapData map;
  map.m_pEntries = new std::int32_t[1]{3};
  map.m_nCount = 1;
  CFieldData field;
  field.m_strTexts[1] = "x";
  CDeformationData deformation;
  CNodePtrList list;
  // The list only borrows the group, which the unique_ptr above still owns.
  list.AddTail(group.get());
  const struct {
    const char* name;
    std::function<void(CArchive&)> write;
    std::function<void(CArchive&)> read;
  } kCases[] = {
      {"group", [&](CArchive& ar) { ar.WriteObject(group.get()); },
       [](CArchive& ar) { std::unique_ptr<CGroup> g(ReadOwned<CGroup>(ar)); }},
      {"binary array", [&](CArchive& ar) { words.Serialize(ar); }, [](CArchive& ar) { CBinaryArray r; r.Serialize(ar); }},
      {"sub map", [&](CArchive& ar) { map.Serialize(ar); }, [](CArchive& ar) { CSubMapData r; r.Serialize(ar); }},
      {"field", [&](CArchive& ar) { field.Serialize(ar); }, [](CArchive& ar) { CFieldData r; r.Serialize(ar); }},
      {"deformation", [&](CArchive& ar) { deformation.Serialize(ar); },
       [](CArchive& ar) { CDeformationData r; r.Serialize(ar); }},
      {"node list", [&](CArchive& ar) { list.Serialize(ar); },
       [](CArchive& ar) {
         // The list does not delete its nodes, so the reader frees them itself: in the catch block
         // for those read before the cut, and after a complete read for all of them.
         CNodePtrList r;
         try {
           r.Serialize(ar);
         } catch (...) {
           while (!r.IsEmpty()) delete r.RemoveHead();
           throw;
         }
         while (!r.IsEmpty()) delete r.RemoveHead();
       }},
  };
  for (const auto& c : kCases) {
    Bytes full = StoreWith(kWriteVersionUnlimited, c.write);
    // The whole record has to read first; otherwise a reader that always throws would pass every
    // cut below.
    ASSERT_TRUE(ReadsBack(full, c.read)) << c.name;
    // Tries each shorter length, from no bytes up to one byte less than the full record. The
    // 52-byte deformation record, for example, is cut at 0 to 51.
    for (size_t n = 0; n < full.size(); ++n) {
      Bytes cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
      EXPECT_FALSE(ReadsBack(cut, c.read)) << c.name << " cut at " << n;
    }
  }
}

TEST(NewRecords, HugeCountsInShortFilesFailWithoutAHugeAllocation) {
  MeshEditScope editing;
  ByteBuilder words;
  // The count asks for almost 8 GB of integers while only eight bytes follow. The reader has to
  // raise the archive exception, and the array must still be null afterwards.
  words.I(0x7FFFFFFF).Ints({1, 2});
  CBinaryArray array;
  EXPECT_THROW(LoadWith(words.Bytes(), kWorldFileVersion, [&](CArchive& ar) { array.Serialize(ar); }),
               CArchiveException);
  EXPECT_EQ(array.m_pValues, nullptr);
  ByteBuilder negative;
  // A count of -1 must be refused as well; converted to an unsigned size it would become enormous.
  negative.I(-1);
  EXPECT_THROW(LoadWith(negative.Bytes(), kWorldFileVersion, [&](CArchive& ar) { array.Serialize(ar); }),
               CArchiveException);
  ByteBuilder entries;
  // Count, value and a single entry: far too little for the entries the count promises.
  entries.I(0x7FFFFFFF).I(0).I(5);
  CSubMapData map;
  EXPECT_THROW(LoadWith(entries.Bytes(), kWorldFileVersion, [&](CArchive& ar) { map.Serialize(ar); }),
               CArchiveException);
  ByteBuilder layers;
  // In MFC's count encoding the word 0xFFFF announces that a 32-bit count follows. Here that count
  // is 0x7FFFFFFF, with no layer data behind it.
  layers.Ints({1, 4, 4}).S("").W(0xFFFF).I(0x7FFFFFFF);
  CBumpMapData bump;
  EXPECT_THROW(LoadWith(layers.Bytes(), kWorldFileVersion, [&](CArchive& ar) { bump.Serialize(ar); }),
               CArchiveException);
}

TEST(NewRecords, AFullFaceNameIsTerminatedInMemory) {
  CTextWizardData w;
  // The name serves as a marker for finding the face name's place in the bytes, so the test needs
  // no fixed offset.
  std::strcpy(w.m_font.lfFaceName, "FACEMARK");
  Bytes bytes = StoreWith(kWriteVersionUnlimited, [&](CArchive& ar) { w.Serialize(ar); });
  auto at = std::search(bytes.begin(), bytes.end(), "FACEMARK", "FACEMARK" + 8);
  ASSERT_NE(at, bytes.end());
  // Fills all 32 characters of the field, leaving no terminating zero in the file.
  std::fill(at, at + 32, 'A');
  CTextWizardData back;
  LoadWith(bytes, kWorldFileVersion, [&](CArchive& ar) { back.Serialize(ar); });
  // The last of the 32 characters has to give way to the terminator, which leaves 31 letters.
  EXPECT_EQ(std::strlen(back.m_font.lfFaceName), 31u);
}

TEST(NewRecords, InlinesAndExternalProtosAreQueuedForLoading) {
  // Fetched before anything is loaded, since the queue that the nodes enter belongs to the
  // application object.
  CStudioApp& app = App();
  CGroup group;
  auto* inl = new CInLine;
  inl->m_strUrl = "other.wrl";
  group.AddChild(inl);
  auto* proto = new CGenericNode("ExternProtoDeclare");
  group.AddChild(proto);
  group.AddChild(new CGenericNode("ProtoDeclare"));
  Bytes bytes = StoreWith(kWriteVersionUnlimited, [&](CArchive& ar) { ar.WriteObject(&group); });
  // Emptied right before the load, so that the count below covers only nodes read from these
  // bytes.
  app.m_protoResolveQueue.RemoveAll();
  std::unique_ptr<CGroup> back;
  LoadWith(bytes, kWorldFileVersion, [&](CArchive& ar) { back.reset(ReadOwned<CGroup>(ar)); });
  // Two of the three children are queued, in child order: the inline and the external proto. The
  // plain ProtoDeclare is left out.
  ASSERT_EQ(app.m_protoResolveQueue.GetCount(), 2);
  EXPECT_EQ(app.m_protoResolveQueue.GetHead(), back->m_Children.GetHead());
  EXPECT_EQ(app.m_protoResolveQueue.GetTail(), back->m_Children.GetAt(back->m_Children.FindIndex(1)));
  // Deleted nodes leave the queue.
  back.reset();
  EXPECT_TRUE(app.m_protoResolveQueue.IsEmpty());
}

TEST(NewRecords, NodeListsLeaveOutViewLayersAndInternalTransforms) {
  CGroup plain;
  CGroup layer;
  // A group with a nonzero owning view counts as a view layer and is skipped when the list is
  // written.
  layer.m_nOwningView = 1;
  CGroup internal;
  // It takes both the transform subtype and the internal flag to make the internal transform this
  // test expects to be left out.
  internal.m_nSubtype = kGroupTransform;
  internal.m_nFlags2 = kNodeFlag2Internal;
  CNodePtrList list;
  list.AddTail(&plain);
  list.AddTail(&layer);
  list.AddTail(&internal);
  Bytes bytes = StoreWith(kWriteVersionUnlimited, [&](CArchive& ar) { list.Serialize(ar); });
  CNodePtrList back;
  // Reading appends to a list that already has content: the earlier node stays at the head and the
  // one stored group follows, which makes two.
  auto* earlier = new CGroup;
  back.AddTail(earlier);
  LoadWith(bytes, kWorldFileVersion, [&](CArchive& ar) { back.Serialize(ar); });
  ASSERT_EQ(back.GetCount(), 2);
  EXPECT_EQ(back.GetHead(), earlier);
  while (!back.IsEmpty()) delete back.RemoveHead();
}

// A humanoid whose joint "l_knee" holds a light, and another joint without
// counterpart; an animation animates both lights.
struct Humanoid {
  // The hip is optional so that a source with both joints can meet a target with only the knee.
  // Without it hipLight stays null. The joints and lights belong to the humanoid member and go
  // with it.
  Humanoid(bool withHip) {
    knee = new CHAnimJoint;
    knee->m_strHAnimName = "l_knee";
    kneeLight = new CLight;
    knee->AddChild(kneeLight);
    humanoid.AddChild(knee);
    if (withHip) {
      auto* hip = new CHAnimJoint;
      hip->m_strHAnimName = "l_hip";
      hipLight = new CLight;
      hip->AddChild(hipLight);
      humanoid.AddChild(hip);
    }
  }
  CHAnimHumanoid humanoid;
  CHAnimJoint* knee = nullptr;
  CLight* kneeLight = nullptr;
  CLight* hipLight = nullptr;
};

TEST(NewRecords, CharacterAnimationsTravelByJointName) {
  Humanoid from(true);
  CTProc anim;
  // One key record for each light, so the source animation holds two.
  for (CNode__* node : {static_cast<CNode__*>(from.kneeLight), static_cast<CNode__*>(from.hipLight)}) {
    auto* keys = new CNodeKeyData;
    keys->m_pNode = node;
    keys->m_Keys.AddTail(new CKeyData);
    anim.m_NodeKeys.AddTail(keys);
  }
  auto* trigger = new CTrigger;
  trigger->m_pTarget = from.kneeLight;
  anim.m_Triggers.AddTail(trigger);

  RecordTestDoc source;
  // The flag and the humanoid on the document switch the writer to the transfer form, which goes
  // by joint names. The same animation stored without them gives different bytes, as checked
  // below.
  source.m_bTransferCharacterAnimation = 1;
  source.m_pTransferHumanoid = &from.humanoid;
  Bytes bytes = StoreWith(kWriteVersionUnlimited, [&](CArchive& ar) { anim.Serialize(ar); }, &source);
  Bytes plain = StoreWith(kWriteVersionUnlimited, [&](CArchive& ar) { anim.Serialize(ar); });
  EXPECT_NE(bytes, plain);

  // This humanoid has no "l_hip", so the keys of the hip light find no place and only one of the
  // two records arrives.
  Humanoid to(false);
  RecordTestDoc target;
  target.m_bTransferCharacterAnimation = 1;
  target.m_pTransferHumanoid = &to.humanoid;
  CTProc back;
  LoadWith(bytes, kWorldFileVersion, [&](CArchive& ar) { back.Serialize(ar); }, &target);
  ASSERT_EQ(back.m_NodeKeys.GetCount(), 1);
  auto* keys = static_cast<CNodeKeyData*>(back.m_NodeKeys.GetHead());
  // The keys must now drive the node that the target's own knee resolves to, not the light of the
  // source figure.
  EXPECT_EQ(keys->m_pNode, to.knee->ResolveLinkedNode());
  EXPECT_EQ(keys->m_Keys.GetCount(), 1);
  // The source animation had one trigger; the transfer does not carry it over.
  EXPECT_TRUE(back.m_Triggers.IsEmpty());
  // The joint is found through the document's lookup by H-Anim name.
  EXPECT_EQ(target.FindHAnimJointByName("l_knee", &to.humanoid), to.knee);
  // The lookup distinguishes upper and lower case, so "L_knee" finds nothing.
  EXPECT_EQ(target.FindHAnimJointByName("L_knee", &to.humanoid), nullptr);
}

}  // namespace
