// Truncated, corrupt and hostile record streams raise the archive exception
// and leave nothing behind (run under AddressSanitizer).
#include <gtest/gtest.h>

#include "record_test_support.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/group.h"
#include "studio/scene/hanim.h"

namespace {

// A small world graph: a Transform wrapper around a group holding H-Anim
// nodes, a generic node with a node field and IS bindings.
CGroup* MakeGraph() {
  double identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  auto* ground = new CGroup;
  ground->m_strDefName = "GROUND";
  auto* root = new CGroup(identity, nullptr, ground);
  auto* humanoid = new CHAnimHumanoid;
  humanoid->m_strHAnimName = "Body";
  auto* joint = new CHAnimJoint;
  joint->m_strHAnimName = "HumanoidRoot";
  humanoid->AddChild(joint);
  joint->AddChild(new CHAnimSegment);
  ground->AddChild(humanoid);
  auto* generic = new CGenericNode("Script");
  auto* field = new CNodeField("SFNode", "n");
  field->m_pNode = new CGenericNode("Box");
  generic->m_Fields.AddTail(field);
  generic->AddIsConnection("url", "u");
  ground->AddChild(generic);
  return root;
}

// Reads a root object; true when it was read, false on the archive exception.
bool ReadRoot(const Bytes& bytes, int version) {
  try {
    LoadWith(bytes, version, [&](CArchive& ar) {
      std::unique_ptr<CObject> root(ar.ReadOwnedObject(RUNTIME_CLASS(CNode__)));
    });
    return true;
  } catch (CArchiveException&) {
    return false;
  }
}

Bytes GraphBytes() {
  std::unique_ptr<CGroup> root(MakeGraph());
  return StoreWith(kWriteVersionUnlimited, [&](CArchive& ar) { ar.WriteObject(root.get()); });
}

void PutWord(Bytes& b, size_t at, uint16_t w) { std::memcpy(&b[at], &w, 2); }
void PutInt(Bytes& b, size_t at, int32_t v) { std::memcpy(&b[at], &v, 4); }

}  // namespace

TEST(HostileRecords, EveryTruncationRaisesTheArchiveException) {
  Bytes full = GraphBytes();
  ASSERT_TRUE(ReadRoot(full, 131));
  for (size_t n = 0; n < full.size(); ++n) {
    Bytes cut(full.begin(), full.begin() + static_cast<long>(n));
    EXPECT_FALSE(ReadRoot(cut, 131)) << n;
  }
}

TEST(HostileRecords, UnknownClassAndOtherSchemaAreRefused) {
  Bytes full = GraphBytes();
  // The first class record: 0xFFFF, schema, name length, "CGroup".
  ASSERT_EQ(full[0], 0xFF);
  ASSERT_EQ(full[1], 0xFF);
  Bytes schema = full;
  PutWord(schema, 2, 2);
  EXPECT_FALSE(ReadRoot(schema, 131));
  Bytes unknown = full;
  unknown[6] = 'X';  // "CXroup"
  EXPECT_FALSE(ReadRoot(unknown, 131));
}

TEST(HostileRecords, BackReferencesThatWouldShareOrCycleAreRefused) {
  // A group listed among its own children: the writer emits a back
  // reference to the group inside its own record.
  CGroup g;
  g.m_Children.AddTail(&g);
  Bytes cyclic = StoreWith(131, [&](CArchive& ar) { ar.WriteObject(&g); });
  g.m_Children.RemoveAll();
  EXPECT_FALSE(ReadRoot(cyclic, 131));

  // One node in the children lists of two groups.
  CGroup root, a, b, shared;
  root.m_Children.AddTail(&a);
  root.m_Children.AddTail(&b);
  a.m_Children.AddTail(&shared);
  b.m_Children.AddTail(&shared);
  Bytes twice = StoreWith(131, [&](CArchive& ar) { ar.WriteObject(&root); });
  root.m_Children.RemoveAll();
  a.m_Children.RemoveAll();
  b.m_Children.RemoveAll();
  EXPECT_FALSE(ReadRoot(twice, 131));
}

TEST(HostileRecords, HugeAndNegativeCountsRaiseWithoutHugeAllocations) {
  CGroup g;
  g.m_nVisibleCount = 1;
  g.m_pVisible = new std::int32_t[1]{1};
  g.Extra().m_strCADName = "n";
  Bytes b = StoreWith(131, [&](CArchive& ar) { ar.WriteObject(&g); });
  // The visible count is the int32 1 just before the int32 1 of the entry and
  // the one-character name "n".
  size_t at = 0;
  for (size_t i = 0; i + 10 <= b.size(); ++i) {
    int32_t c, v;
    std::memcpy(&c, &b[i], 4);
    std::memcpy(&v, &b[i + 4], 4);
    if (c == 1 && v == 1 && b[i + 8] == 1 && b[i + 9] == 'n') at = i;
  }
  ASSERT_NE(at, 0u);
  Bytes huge = b;
  PutInt(huge, at, 0x7FFFFFFF);
  EXPECT_FALSE(ReadRoot(huge, 131));
  Bytes negative = b;
  PutInt(negative, at, -5);
  EXPECT_FALSE(ReadRoot(negative, 131));

  // A children count far beyond the stream.
  CGroup empty;
  Bytes e = StoreWith(131, [&](CArchive& ar) { ar.WriteObject(&empty); });
  // The children count of a plain group follows its class record (12 bytes)
  // and 170 bytes of fields; make it a 4-byte count far beyond the stream.
  const size_t countAt = 12 + 170;
  ASSERT_EQ(e[countAt], 0);
  ASSERT_EQ(e[countAt + 1], 0);
  Bytes bigList(e.begin(), e.begin() + static_cast<long>(countAt));
  for (BYTE by : {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}) bigList.push_back(by);
  bigList.insert(bigList.end(), e.begin() + static_cast<long>(countAt + 2), e.end());
  EXPECT_FALSE(ReadRoot(bigList, 131));
}

TEST(HostileRecords, AClassThatIsNoNodeInAChildListIsRefused) {
  CGroup g;
  auto* list = new CObList;
  list->AddTail(new CIsConnect("a", "b"));
  g.m_pIsList = list;
  // Write a group whose IS list element is a group: the reader expects
  // CIsConnect there.
  auto* wrong = new CGroup;
  list->AddTail(wrong);
  Bytes b = StoreWith(131, [&](CArchive& ar) { ar.WriteObject(&g); });
  list->RemoveTail();
  delete wrong;
  EXPECT_FALSE(ReadRoot(b, 131));
}

TEST(HostileRecords, NestingDeeperThanTheLimitIsRefused) {
  auto build = [](int depth) {
    auto* top = new CGroup;
    CGroup* g = top;
    for (int i = 0; i < depth; ++i) {
      auto* c = new CGroup;
      g->AddChild(c);
      g = c;
    }
    return std::unique_ptr<CGroup>(top);
  };
  auto shallow = build(200);
  EXPECT_TRUE(ReadRoot(StoreWith(131, [&](CArchive& ar) { ar.WriteObject(shallow.get()); }), 131));
  auto deep = build(kMaxWorldReadDepth + 10);
  EXPECT_FALSE(ReadRoot(StoreWith(131, [&](CArchive& ar) { ar.WriteObject(deep.get()); }), 131));
}

TEST(HostileRecords, ARecordNamingAnotherNodeKindIsRefused) {
  // A generic node that claims to be a group would be cast to one.
  CGenericNode generic("Box");
  generic.m_nNodeKind = kNodeGroup;
  EXPECT_FALSE(ReadRoot(StoreWith(131, [&](CArchive& ar) { ar.WriteObject(&generic); }), 131));
  generic.m_nNodeKind = kNodeGeneric;
  EXPECT_TRUE(ReadRoot(StoreWith(131, [&](CArchive& ar) { ar.WriteObject(&generic); }), 131));
}

TEST(HostileRecords, AHugeTextLengthEndsInTheArchiveException) {
  CGroup g;
  g.m_strDefName = "Q";
  Bytes b = StoreWith(131, [&](CArchive& ar) { ar.WriteObject(&g); });
  size_t at = 0;
  for (size_t i = 0; i + 1 < b.size(); ++i)
    if (b[i] == 1 && b[i + 1] == 'Q') at = i;
  ASSERT_NE(at, 0u);
  Bytes huge(b.begin(), b.begin() + static_cast<long>(at));
  for (BYTE by : {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}) huge.push_back(by);
  huge.insert(huge.end(), b.begin() + static_cast<long>(at + 2), b.end());
  EXPECT_FALSE(ReadRoot(huge, 131));
}
