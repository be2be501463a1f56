/*
 * Checks the edits that change an animation: its settings, the nodes it animates, their keys, the
 * curve values and the triggers. A CTProc holds a list of CNodeKeyData records, one per animated
 * node, and a record holds a list of CKeyData keys. An edit of a key index has to reach the whole
 * list of records, which is why the tests look at the second record as well as the first. The
 * setters answer with a number, 0 when nothing counted as changed. The last test runs random edits
 * and checks that the records still agree.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "studio/scene/edit_tolerance.h"
#include "studio/scene/group.h"
#include "studio/scene/sensors_animation.h"

namespace {

// Three rows of axes, then the translation in elements 9 to 11.
const double kIdentity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};

// An animation with records whose keys carry the given translations at
// evenly spread fractions.
struct Animation {
  CTProc proc;
  CNodeKeyData* AddRecord(std::initializer_list<std::array<double, 3>> translations) {
    auto* record = new CNodeKeyData;
    int n = static_cast<int>(translations.size()), i = 0;
    for (const auto& t : translations) {
      auto* key = new CKeyData;
      // Three translations land at 0, 0.5 and 1. A single key gets 0, because n - 1 would make the
      // division one by zero.
      key->m_dTime = n > 1 ? double(i++) / (n - 1) : 0;
      // A null pointer leaves that part of the transform alone, so a test can add rotation and
      // scale later without losing the translation.
      key->SetTransform(t.data(), nullptr, nullptr);
      record->m_Keys.AddTail(key);
    }
    proc.m_NodeKeys.AddTail(record);
    return record;
  }
  CKeyData* Key(int node, int key) { return proc.GetKey(node, key); }
};

TEST(AnimationEdits, SettingsNormaliseAndNotify) {
  CTProc proc;
  auto* record = new CNodeKeyData;
  proc.m_NodeKeys.AddTail(record);
  // A setter that notifies clears the 0x38000 bits of the record. The lambda reads them and sets
  // them again, so an answer covers just the edits since the previous call.
  auto notified = [&] {
    bool cleared = (record->m_nInterpolation & 0x38000) == 0;
    record->m_nInterpolation |= 0x38000;
    return cleared;
  };
  // Sets the bits for the first time; the answer is dropped because no edit has been made yet.
  notified();

  EXPECT_EQ(proc.SetGesture(12), 0);  // 12 becomes 0, which it already was
  EXPECT_EQ(proc.m_nGesture, 0);
  EXPECT_FALSE(notified());
  EXPECT_EQ(proc.SetGesture(8), 1);
  EXPECT_TRUE(notified());
  // A negative gesture also becomes 0, but here the value was 8, so this one counts as a change.
  EXPECT_EQ(proc.SetGesture(-1), 1);
  EXPECT_EQ(proc.m_nGesture, 0);

  // 0 is raised to the lower limit 1, which the count already had; 20000 below is lowered to the
  // upper limit 10000.
  EXPECT_EQ(proc.SetCountOption(0), 0);
  EXPECT_EQ(proc.m_nCycles, 1);
  EXPECT_EQ(proc.SetCountOption(20000), 1);
  EXPECT_EQ(proc.m_nCycles, 10000);
  // Sets the bits again after the count edits, so that the next check speaks for the interval
  // alone.
  notified();

  // A negative interval is stored as its magnitude, and 0 is raised to 1e-4. Setting 1e-4
  // afterwards therefore finds the same value and notifies nobody.
  EXPECT_EQ(proc.SetCycleInterval(-3), 1);
  EXPECT_DOUBLE_EQ(proc.m_dDuration, 3);
  EXPECT_TRUE(notified());
  EXPECT_EQ(proc.SetCycleInterval(0), 1);
  EXPECT_DOUBLE_EQ(proc.m_dDuration, 1e-4);
  EXPECT_TRUE(notified());
  EXPECT_EQ(proc.SetCycleInterval(1e-4), 0);
  EXPECT_FALSE(notified());

  // Looping is on from the start, so switching it on changes nothing and switching it off does.
  EXPECT_EQ(proc.SetLoop(1), 0);
  EXPECT_EQ(proc.SetLoop(0), 1);
  EXPECT_EQ(proc.SetAutoStart(1), 1);
  EXPECT_EQ(proc.SetWalkTrigger(1), 1);
  EXPECT_EQ(proc.m_bWalkTrigger, 1);
}

TEST(AnimationEdits, InitKeysSpreadsAtLeastTwoKeysWithTheNodeTransform) {
  CGroup transform(kIdentity, nullptr, nullptr);
  transform.m_nSubtype = kGroupTransform;
  transform.m_Translation[0] = 5;
  CGroup inner;
  transform.AddChild(&inner);

  struct Case {
    int count;
    std::vector<double> fractions;
  };
  // Counts below two, negative ones included, give two keys, so both ends of the cycle have one.
  // Five keys lie at i / 4.
  const Case cases[] = {{1, {0, 1}}, {-4, {0, 1}}, {5, {0, 0.25, 0.5, 0.75, 1}}};
  for (const Case& c : cases) {
    CNodeKeyData record;
    record.InitKeys(&inner, c.count);
    ASSERT_EQ(record.m_Keys.GetCount(), static_cast<INT_PTR>(c.fractions.size())) << c.count;
    int i = 0;
    for (POSITION pos = record.m_Keys.GetHeadPosition(); pos; ++i) {
      auto* key = static_cast<CKeyData*>(record.m_Keys.GetNext(pos));
      EXPECT_DOUBLE_EQ(key->m_dTime, c.fractions[i]);
      EXPECT_DOUBLE_EQ(key->m_Translation[0], 5);  // from the group above the node
    }
  }
  // The local inner is destroyed before transform, being declared after it. The list must drop its
  // pointer first, or transform would be left with a child that no longer exists.
  transform.m_Children.RemoveAll();
}

TEST(AnimationEdits, AddAnimatedNodeFollowsTheFirstRecordsKeys) {
  CTProc proc;
  CGroup first(kIdentity, nullptr, nullptr), second(kIdentity, nullptr, nullptr);
  first.m_nSubtype = second.m_nSubtype = kGroupTransform;
  second.m_Translation[1] = 7;
  // With no record to follow yet, the requested count of 3 is used.
  CNodeKeyData* a = proc.AddAnimatedNode(&first, false, 3);
  ASSERT_EQ(proc.GetKeyCount(), 3);
  // Marks the first key with a curve value and a spine, to show which of the two a new record
  // takes over.
  static_cast<CKeyData*>(a->m_Keys.GetHead())->m_KeyValues[0] = 0.25;
  static_cast<CKeyData*>(a->m_Keys.GetHead())->m_pVertebraKeys = new CObList(10);

  // Asks for 9 keys but gets 3, with the first record's fractions and curve values. The transform
  // still comes from the node being added, hence the 7 below.
  CNodeKeyData* b = proc.AddAnimatedNode(&second, false, 9);
  EXPECT_EQ(proc.GetAnimatedNodeCount(), 2);
  EXPECT_EQ(b->m_pNode, &second);
  ASSERT_EQ(b->m_Keys.GetCount(), 3);
  CKeyData* bKey = proc.GetKey(1, 1);
  EXPECT_DOUBLE_EQ(bKey->m_dTime, 0.5);
  EXPECT_DOUBLE_EQ(bKey->m_Translation[1], 7);
  EXPECT_DOUBLE_EQ(proc.GetKey(1, 0)->m_KeyValues[0], 0.25);
  EXPECT_EQ(proc.GetKey(1, 0)->m_pVertebraKeys, nullptr);  // the first node's spine stays its own

  CTProc bare;
  // With true as the second argument the record starts without keys, even though 5 are asked for.
  EXPECT_EQ(bare.AddAnimatedNode(&first, true, 5)->m_Keys.GetCount(), 0);

  // Only the node of the record is exchanged; its keys stay.
  proc.SetAnimatedNodeAt(&first, 1);
  EXPECT_EQ(b->m_pNode, &first);
  proc.SetAnimatedNodeAt(&second, 7);  // out of range: nothing
  EXPECT_EQ(proc.DeleteAnimatedNode(2), 0);
  EXPECT_EQ(proc.DeleteAnimatedNode(-1), 0);
  EXPECT_EQ(proc.DeleteAnimatedNode(0), 1);
  EXPECT_EQ(proc.GetAnimatedNodeCount(), 1);
}

TEST(AnimationEdits, InsertKeyAfterPutsTheMeanBetweenTwoKeysInEveryRecord) {
  Animation anim;
  anim.AddRecord({{0, 0, 0}, {2, 4, 6}});
  anim.AddRecord({{1, 1, 1}, {3, 3, 3}});
  CKeyData* a = anim.Key(0, 0);
  CKeyData* b = anim.Key(0, 1);
  // Rotations are an axis followed by an angle. The axes (0, 1, 0) and (1, 0, 0) average to (0.5,
  // 0.5, 0), which is scaled back to unit length and gives sqrt(0.5) twice; the angles 1 and 3
  // give 2.
  double ra[4] = {0, 1, 0, 1}, rb[4] = {1, 0, 0, 3}, sa[3] = {1, 1, 1}, sb[3] = {3, 1, 2};
  a->SetTransform(nullptr, ra, sa);
  b->SetTransform(nullptr, rb, sb);
  a->m_pVertebraKeys = new CObList(10);
  b->m_pVertebraKeys = new CObList(10);
  // The first key gets vertebrae at x = 0, 1, 2 and the second at 2, 3. The pairs average to 1 and
  // 2, and the third vertebra has no partner.
  for (int i = 0; i < 3; ++i) {
    auto* va = new CKeyData;
    va->m_Translation[0] = i;
    a->m_pVertebraKeys->AddTail(va);
    if (i < 2) {
      auto* vb = new CKeyData;
      vb->m_Translation[0] = i + 2;
      b->m_pVertebraKeys->AddTail(vb);
    }
  }

  // The result is the number of records that received a key, here both.
  EXPECT_EQ(anim.proc.InsertKeyAfter(0), 2);
  ASSERT_EQ(anim.proc.GetKeyCount(), 3);
  CKeyData* mid = anim.Key(0, 1);
  EXPECT_DOUBLE_EQ(mid->m_dTime, 0.5);
  EXPECT_DOUBLE_EQ(mid->m_Translation[0], 1);
  EXPECT_DOUBLE_EQ(mid->m_Translation[1], 2);
  EXPECT_DOUBLE_EQ(mid->m_Translation[2], 3);
  EXPECT_NEAR(mid->m_Rotation[0], std::sqrt(0.5), 1e-12);
  EXPECT_NEAR(mid->m_Rotation[1], std::sqrt(0.5), 1e-12);
  EXPECT_DOUBLE_EQ(mid->m_Rotation[3], 2);
  EXPECT_DOUBLE_EQ(mid->m_Scale[0], 2);
  EXPECT_DOUBLE_EQ(mid->m_Scale[2], 1.5);
  ASSERT_NE(mid->m_pVertebraKeys, nullptr);
  ASSERT_EQ(mid->m_pVertebraKeys->GetCount(), 2);  // as far as both lists reach
  EXPECT_DOUBLE_EQ(static_cast<CKeyData*>(mid->m_pVertebraKeys->GetTail())->m_Translation[0], 2);
  // The later key is the same object as before, moved up by one index.
  EXPECT_EQ(anim.Key(0, 2), b);
  EXPECT_DOUBLE_EQ(anim.Key(1, 1)->m_Translation[0], 2);
  EXPECT_DOUBLE_EQ(anim.Key(1, 1)->m_dTime, 0.5);
}

TEST(AnimationEdits, InsertKeyAfterLowersTheIndexAndNeverPassesTheLastKey) {
  Animation anim;
  anim.AddRecord({{0, 0, 0}, {2, 0, 0}, {4, 0, 0}});
  EXPECT_EQ(anim.proc.InsertKeyAfter(-3), 1);  // raised to 0
  EXPECT_DOUBLE_EQ(anim.Key(0, 1)->m_Translation[0], 1);
  // There are four keys now, so 99 becomes 3.
  EXPECT_EQ(anim.proc.InsertKeyAfter(99), 0);  // lowered to the last key: no successor
  EXPECT_EQ(anim.proc.GetKeyCount(), 4);

  Animation single, none, mixed;
  single.AddRecord({{1, 2, 3}});
  EXPECT_EQ(single.proc.InsertKeyAfter(0), 0);
  EXPECT_EQ(single.proc.GetKeyCount(), 1);
  EXPECT_EQ(none.proc.InsertKeyAfter(0), 0);
  // The record without keys comes first on purpose: it must neither stop the insertion in the next
  // one nor be counted in the result.
  mixed.AddRecord({});
  mixed.AddRecord({{0, 0, 0}, {2, 0, 0}});
  EXPECT_EQ(mixed.proc.InsertKeyAfter(0), 1);  // the key-less record gets nothing
  EXPECT_EQ(mixed.proc.m_NodeKeys.GetCount(), 2);
  EXPECT_EQ(static_cast<CNodeKeyData*>(mixed.proc.m_NodeKeys.GetHead())->m_Keys.GetCount(), 0);
}

TEST(AnimationEdits, RetimingAndDeletingActOnEveryRecord) {
  Animation anim;
  anim.AddRecord({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
  anim.AddRecord({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});

  // The fraction is limited to 0 to 1 and the result counts the records changed. Key 1 goes from
  // 0.5 to 1 in both, so repeating the call with 1 gives 0.
  EXPECT_EQ(anim.proc.SetKeyFraction(1.7, 1), 2);
  EXPECT_DOUBLE_EQ(anim.Key(0, 1)->m_dTime, 1);
  EXPECT_DOUBLE_EQ(anim.Key(1, 1)->m_dTime, 1);
  EXPECT_EQ(anim.proc.SetKeyFraction(1, 1), 0);
  // The fractions now read 0, 1, 0: retiming a key does not move it in the list.
  EXPECT_EQ(anim.proc.SetKeyFraction(-0.2, 2), 2);
  EXPECT_DOUBLE_EQ(anim.proc.GetKeyFraction(2), 0);
  EXPECT_EQ(anim.proc.SetKeyFraction(0.3, 3), 0);
  // An index without a key reads as 0.5, whether it is too high or negative.
  EXPECT_DOUBLE_EQ(anim.proc.GetKeyFraction(3), 0.5);
  EXPECT_DOUBLE_EQ(anim.proc.GetKeyFraction(-1), 0.5);

  EXPECT_EQ(anim.proc.DeleteKey(3), 0);
  EXPECT_EQ(anim.proc.DeleteKey(-1), 0);
  // Unlike retiming, deletion answers 1 for success, not the number of records; both lose their
  // key.
  EXPECT_EQ(anim.proc.DeleteKey(0), 1);
  EXPECT_EQ(anim.proc.GetKeyCount(), 2);
  EXPECT_EQ(static_cast<CNodeKeyData*>(anim.proc.m_NodeKeys.GetTail())->m_Keys.GetCount(), 2);
  // The key retimed to 1 has moved from index 1 to index 0.
  EXPECT_DOUBLE_EQ(anim.Key(1, 0)->m_dTime, 1);

  CTProc empty;
  EXPECT_EQ(empty.SetKeyFraction(0.5, 0), 0);
  EXPECT_EQ(empty.DeleteKey(0), 0);
  EXPECT_EQ(empty.GetKeyCount(), 0);
}

TEST(AnimationEdits, CurveParametersAreClampedAndReadFromTheLastRecord) {
  Animation anim;
  anim.AddRecord({{0, 0, 0}, {1, 0, 0}});
  anim.AddRecord({{0, 0, 0}});
  EXPECT_EQ(anim.proc.SetKeyCurveParameters(0, 1.5, -2), 2);  // (1, 0) in both: first changed twice
  EXPECT_DOUBLE_EQ(anim.Key(1, 0)->m_KeyValues[0], 1);
  EXPECT_DOUBLE_EQ(anim.Key(1, 0)->m_KeyValues[1], 0);
  // The result counts changed values, not records: one key with two new values also gives 2.
  EXPECT_EQ(anim.proc.SetKeyCurveParameters(1, 0.5, 0.5), 2);  // only the first record has key 1

  // Starting at 9 shows that the call writes both values even when it returns null.
  double first = 9, second = 9;
  EXPECT_EQ(anim.proc.GetKeyCurveParameters(1, first, second), nullptr);  // the last record has none
  EXPECT_DOUBLE_EQ(first, 0.5);
  EXPECT_DOUBLE_EQ(second, 0.5);
  EXPECT_EQ(anim.proc.GetKeyCurveParameters(0, first, second), anim.Key(1, 0));
  EXPECT_DOUBLE_EQ(first, 1);
  // No record has key 5, so the values are reset to 0 instead of keeping the 0.5 or 1 read before.
  EXPECT_EQ(anim.proc.GetKeyCurveParameters(5, first, second), nullptr);
  EXPECT_DOUBLE_EQ(first, 0);
}

TEST(AnimationEdits, KeyValueSettersStoreAndMeasureAgainstTheEditTolerance) {
  CKeyData key;
  // A scale is stored as its magnitude and never below 1e-4, so -3 becomes 3 while 0 and 1e-9 are
  // raised.
  double scale[3] = {-3, 0, 1e-9};
  EXPECT_EQ(key.SetTransform(nullptr, nullptr, scale), 1);
  EXPECT_DOUBLE_EQ(key.m_Scale[0], 3);
  EXPECT_DOUBLE_EQ(key.m_Scale[1], 1e-4);
  EXPECT_DOUBLE_EQ(key.m_Scale[2], 1e-4);
  EXPECT_EQ(key.SetTransform(nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(key.CopyTransform(nullptr), 0);

  double v[3] = {1, 2, 3};
  // The vectors follow the two curve parameters, three columns to a row. Row 1, column 2 is vector
  // 1 * 3 + 2 = 5, which starts at 2 + 5 * 3 = 17.
  EXPECT_EQ(key.SetCurveVector(2, v, 1), 1);  // vector 5
  EXPECT_DOUBLE_EQ(key.m_KeyValues[2 + 15], 1);
  EXPECT_DOUBLE_EQ(key.m_KeyValues[2 + 17], 3);
  EXPECT_EQ(key.SetCurveVector(0, v, 9), 1);  // row limited to 2: vector 6
  EXPECT_DOUBLE_EQ(key.m_KeyValues[2 + 18], 1);
  // A row that is too high is limited, but a column outside 0 to 2 is refused.
  EXPECT_EQ(key.SetCurveVector(3, v, 0), 0);
  EXPECT_EQ(key.SetCurveVector(-1, v, 0), 0);

  // This global selects the tolerance for the whole process, so it has to go back to 0 before the
  // test ends.
  g_nRedoAvailable = 1;  // coarse tolerance 0.02
  EXPECT_EQ(key.SetFraction(0.01), 0);
  EXPECT_DOUBLE_EQ(key.m_dTime, 0.01);  // stored all the same
  EXPECT_EQ(key.SetFirstCurveParameter(0.02), 1);  // at least the tolerance counts
  EXPECT_EQ(key.SetSecondCurveParameter(0.019), 0);
  double t[3] = {0.01, 0.005, 0};
  EXPECT_EQ(key.SetTransform(t, nullptr, nullptr), 0);
  g_nRedoAvailable = 0;
  // The step from 0.01 is only 2e-7, which the fine tolerance counts and the coarse one would not.
  EXPECT_EQ(key.SetFraction(0.0100002), 1);

  CGroup vertebra;
  vertebra.m_nSubtype = kGroupVertebra;
  vertebra.m_Translation[2] = 4;
  EXPECT_EQ(key.SetFromNode(&vertebra), 1);
  EXPECT_DOUBLE_EQ(key.m_Translation[2], 4);
  // A group that is neither a transform nor a vertebra has nothing to give the key.
  CGroup plain;
  EXPECT_EQ(key.SetFromNode(&plain), 0);
  EXPECT_EQ(key.SetFromNode(nullptr), 0);
}

TEST(AnimationEdits, TriggersAndChannels) {
  CTProc proc;
  CGroup target;
  // A trigger without a target is dead. One is placed on each side of the live trigger, so the
  // purge has to shift its index from 1 to 0.
  proc.AddTrigger(nullptr, 1, 1);
  CTrigger* live = proc.AddTrigger(&target, 2, 3);
  proc.AddTrigger(nullptr, 1, 1);
  EXPECT_EQ(proc.SetTriggerAction(0, 5), 1);  // dead entries purged first: index 0 is the live one
  EXPECT_EQ(proc.m_Triggers.GetCount(), 1);
  EXPECT_EQ(live->m_nAction, 5);
  // The event was 3 already, and index 1 below no longer exists after the purge.
  EXPECT_EQ(proc.SetTriggerEvent(0, 3), 0);
  EXPECT_EQ(proc.SetTriggerEvent(1, 3), 0);
  EXPECT_EQ(proc.DeleteTrigger(1), 0);
  EXPECT_EQ(proc.DeleteTrigger(0), 1);
  EXPECT_TRUE(proc.m_Triggers.IsEmpty());
  EXPECT_EQ(proc.SetTriggerAction(0, 1), 0);

  CNodeKeyData record;
  record.m_nChannels = 0;
  EXPECT_EQ(record.SetChannelBits(2, true), 1);
  EXPECT_EQ(record.SetChannelBits(3, true), 0);  // bit 2 was set already
  EXPECT_EQ(record.m_nChannels, 3);
  // Of the bits in 6 only 2 was set in 3, so 2 is returned and 1 remains.
  EXPECT_EQ(record.SetChannelBits(6, false), 2);
  EXPECT_EQ(record.m_nChannels, 1);
}

// Any sequence of key edits, with any indexes, keeps every animated node's
// keys in step: the same count and the same fractions.
TEST(AnimationEdits, EditSequencesKeepEveryRecordInStep) {
  // The fixed seed makes the run repeat exactly, so the round and step printed on a failure lead
  // back to the same edit.
  std::mt19937 random(7);
  CGroup transform(kIdentity, nullptr, nullptr);
  transform.m_nSubtype = kGroupTransform;
  for (int round = 0; round < 20; ++round) {
    CTProc proc;
    // Starting with no nodes is included, so edits of an empty animation are tried too.
    int nodes = static_cast<int>(random() % 4);
    for (int n = 0; n < nodes; ++n) proc.AddAnimatedNode(&transform, false, static_cast<int>(random() % 4));
    for (int step = 0; step < 60; ++step) {
      // Indexes run from -2 to 5, beyond both ends of short key lists.
      int index = static_cast<int>(random() % 8) - 2;
      switch (random() % 6) {
        case 0: proc.InsertKeyAfter(index); break;
        case 1: proc.DeleteKey(index); break;
        // Fractions run from -0.2 to 1.2, so the limits at 0 and 1 are reached as well.
        case 2: proc.SetKeyFraction((random() % 15) / 10.0 - 0.2, index); break;
        case 3: proc.SetKeyCurveParameters(index, 0.3, 2); break;
        case 4: proc.AddAnimatedNode(&transform, false, 2); break;
        default: proc.DeleteAnimatedNode(index); break;
      }
      // May find no record at all; it is used only inside the loop, which needs at least two.
      CNodeKeyData* first = static_cast<CNodeKeyData*>(ObListGetAt(proc.m_NodeKeys, 0));
      for (int n = 1; n < proc.GetAnimatedNodeCount(); ++n) {
        auto* record = static_cast<CNodeKeyData*>(ObListGetAt(proc.m_NodeKeys, n));
        // Must come before the fractions and must stop the test, since the next loop reads keys by
        // an index taken from the first record.
        ASSERT_EQ(record->m_Keys.GetCount(), first->m_Keys.GetCount()) << round << " " << step;
        for (int k = 0; k < first->m_Keys.GetCount(); ++k)
          ASSERT_DOUBLE_EQ(proc.GetKey(n, k)->m_dTime, proc.GetKey(0, k)->m_dTime);
      }
    }
  }
}

}  // namespace
