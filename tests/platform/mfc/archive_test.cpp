// The archive's byte layout and its behaviour on bad streams.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "archive_classes.h"

namespace {

using Bytes = std::vector<BYTE>;

Bytes Store(const std::function<void(CArchive&)>& write) {
  CMemFile file;
  {
    CArchive ar(&file, CArchive::store);
    write(ar);
    ar.Close();
  }
  // The archive buffers its output, so the bytes are taken only after Close has passed them to the
  // file.
  const BYTE* p = file.GetBufferData();
  return Bytes(p, p + file.GetLength());
}

// Runs the reader over a copy of the bytes.
void Load(const Bytes& bytes, const std::function<void(CArchive&)>& read) {
  // CMemFile reads from this block in place, so the copy has to outlive both the file and the
  // archive.
  Bytes copy = bytes;
  CMemFile file(copy.data(), static_cast<UINT>(copy.size()));
  CArchive ar(&file, CArchive::load);
  // Close is left to the reader. Tests that depend on what Close checks or moves call it
  // themselves.
  read(ar);
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Turns a thrown archive exception into its cause, and a normal return into none. Other exception
// types pass through and fail the test.
int ArchiveCause(const std::function<void()>& f) {
  try {
    f();
  } catch (const CArchiveException& e) {
    return e.m_cause;
  }
  return CArchiveException::none;
}

}  // namespace

// Lengths up to 254 take one byte. From 255 on, FF is followed by a 16-bit length, and from 0xFFFE
// on, FF FF FF by a 32-bit one, low byte first: 300 is 0x012C, so FF 2C 01. 0xFFFE can't use the
// 16-bit form, because FF FE FF is the marker for UTF-16 text.
TEST(ArchiveFormat, TextLengthPrefixes) {
  struct Case {
    size_t length;
    Bytes prefix;
  } cases[] = {
      {0, {0x00}},
      {10, {0x0A}},
      {254, {0xFE}},
      {255, {0xFF, 0xFF, 0x00}},
      {300, {0xFF, 0x2C, 0x01}},
      {0xFFFD, {0xFF, 0xFD, 0xFF}},
      {0xFFFE, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
      {70000, {0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}},
  };
  for (const Case& c : cases) {
    std::string text(c.length, 'x');
    // A repeating alphabet instead of one letter makes a shifted or lost byte show up in the
    // comparison.
    for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
    Bytes bytes = Store([&](CArchive& ar) { ar << CString(text); });
    EXPECT_EQ(bytes, Cat({c.prefix, Text(text)})) << "length " << c.length;
    CString back;
    Load(bytes, [&](CArchive& ar) { ar >> back; });
    EXPECT_EQ(back.str(), text) << "length " << c.length;
  }
}

// Counts are 16-bit words, with FFFF as the escape to a 32-bit value. 0xFFFE is still an ordinary
// count here, unlike in text lengths; 0xFFFF itself has to use the escape. 70000 is 0x11170,
// giving FF FF 70 11 01 00.
TEST(ArchiveFormat, CountPrefixes) {
  struct Case {
    DWORD_PTR count;
    Bytes bytes;
  } cases[] = {
      {0, {0x00, 0x00}},
      {0xFFFE, {0xFE, 0xFF}},
      {0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}},
      {70000, {0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}},
  };
  for (const Case& c : cases) {
    Bytes bytes = Store([&](CArchive& ar) { ar.WriteCount(c.count); });
    EXPECT_EQ(bytes, c.bytes) << c.count;
    DWORD_PTR back = 0;
    Load(bytes, [&](CArchive& ar) { back = ar.ReadCount(); });
    EXPECT_EQ(back, c.count);
  }
}

TEST(ArchiveFormat, NumberSizesAndOrder) {
  Bytes bytes = Store([](CArchive& ar) {
    ar << static_cast<BYTE>(0x12) << static_cast<WORD>(0x3456) << static_cast<LONG>(-2) << static_cast<DWORD>(0x89ABCDEF)
       << 1.0 << 2.0f << true << static_cast<LONGLONG>(-1) << static_cast<short>(-3) << 'c'
       << static_cast<BOOL>(TRUE);
  });
  // Values are packed without padding, low byte first: the LONG -2 is FE FF FF FF and the short -3
  // is FD FF. A LONG has to stay four bytes wide even where the platform's long has eight.
  Bytes expected = {0x12, 0x56, 0x34, 0xFE, 0xFF, 0xFF, 0xFF, 0xEF, 0xCD, 0xAB, 0x89,
                    0, 0, 0, 0, 0, 0, 0xF0, 0x3F,   // 1.0
                    0, 0, 0, 0x40,                  // 2.0f
                    0x01,                           // bool: one byte
                    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFD, 0xFF, 'c',
                    0x01, 0, 0, 0};                 // BOOL: an int
  EXPECT_EQ(bytes, expected);
  Load(bytes, [](CArchive& ar) {
    BYTE b; WORD w; LONG l; DWORD d; double x; float f; bool t; LONGLONG q; short s; char c; BOOL B;
    ar >> b >> w >> l >> d >> x >> f >> t >> q >> s >> c >> B;
    EXPECT_EQ(b, 0x12); EXPECT_EQ(w, 0x3456); EXPECT_EQ(l, -2); EXPECT_EQ(d, 0x89ABCDEFu);
    EXPECT_EQ(x, 1.0); EXPECT_EQ(f, 2.0f); EXPECT_TRUE(t); EXPECT_EQ(q, -1); EXPECT_EQ(s, -3);
    EXPECT_EQ(c, 'c'); EXPECT_EQ(B, TRUE);
  });
}

TEST(ArchiveFormat, SharedObjectIsWrittenOnceAndReadShared) {
  CTestItem a(7, "A"), b(8, "B");
  // Classes and objects draw their indices from one counter that starts at 1, with 0 kept for
  // null. A new class is written as FFFF, schema, name length and name. A known class is its index
  // with bit 0x8000 set, and a known object is the bare index.
  Bytes bytes = Store([&](CArchive& ar) { ar << &a << &b << &a; });
  // Each record: the value (4 bytes), the name (text), a null reference.
  Bytes expected = Cat({{0xFF, 0xFF, 0x01, 0x00, 0x09, 0x00}, Text("CTestItem"),
                        {0x07, 0, 0, 0, 0x01, 'A', 0x00, 0x00},  // A: index 2
                        {0x01, 0x80},                            // class 1 again
                        {0x08, 0, 0, 0, 0x01, 'B', 0x00, 0x00},  // B: index 3
                        {0x02, 0x00}});                          // A again
  EXPECT_EQ(bytes, expected);

  CObject *p1 = nullptr, *p2 = nullptr, *p3 = nullptr;
  Load(bytes, [&](CArchive& ar) { ar >> p1 >> p2 >> p3; });
  // Only two owners for three pointers: p3 is the same object as p1 and would be deleted twice.
  std::unique_ptr<CObject> own1(p1), own2(p2);
  ASSERT_TRUE(p1 && p2);
  EXPECT_EQ(p1, p3);
  EXPECT_NE(p1, p2);
  ASSERT_TRUE(p1->IsKindOf(RUNTIME_CLASS(CTestItem)));
  EXPECT_EQ(static_cast<CTestItem*>(p1)->m_name, "A");
  EXPECT_EQ(static_cast<CTestItem*>(p2)->m_value, 8);
}

TEST(ArchiveFormat, GraphRoundTripKeepsSharingAndCycles) {
  auto* root = new CTestGroup;
  root->m_name = "root";
  auto* sub = new CTestGroup;
  sub->m_name = "sub";
  auto* x = new CTestItem(1, "x");
  auto* y = new CTestItem(2, "y");
  x->m_pRef = y;
  y->m_pRef = x;  // a cycle of references
  // While storing, y is first met through x's reference, before sub's list names it. Loading
  // therefore creates y as a plain reference and gives it an owner only later, by index. y's
  // reference back to x works because x has its index before its fields are read.
  root->m_children.AddTail(x);
  root->m_children.AddTail(sub);
  sub->m_children.AddTail(y);
  // A null child is stored as index 0 and still counts, so the loaded list must have three
  // entries.
  root->m_children.AddTail(static_cast<CObject*>(nullptr));
  // Deleting the root frees the whole graph once: each item sits in exactly one child list, and
  // m_pRef owns nothing.
  std::unique_ptr<CTestGroup> owner(root);
  Bytes bytes = Store([&](CArchive& ar) { ar << root; });

  CTestGroup* back = nullptr;
  Load(bytes, [&](CArchive& ar) { back = static_cast<CTestGroup*>(ar.ReadOwnedObject(RUNTIME_CLASS(CTestGroup))); });
  std::unique_ptr<CTestGroup> backOwner(back);
  ASSERT_EQ(back->m_children.GetCount(), 3);
  POSITION pos = back->m_children.GetHeadPosition();
  auto* bx = static_cast<CTestItem*>(back->m_children.GetNext(pos));
  auto* bsub = static_cast<CTestGroup*>(back->m_children.GetNext(pos));
  EXPECT_EQ(back->m_children.GetNext(pos), nullptr);
  auto* by = static_cast<CTestItem*>(bsub->m_children.GetHead());
  EXPECT_EQ(bx->m_pRef, by);
  EXPECT_EQ(by->m_pRef, bx);
  EXPECT_EQ(bsub->m_name, "sub");
}

TEST(ArchiveFormat, LargeIndicesUseTheEscapeForms) {
  // 0x7FFF objects give indices past the 2-byte forms: the class keeps index
  // 1, the objects take 2 .. 0x8000.
  const int n = 0x7FFF;
  std::vector<std::unique_ptr<CTestItem>> items;
  // items[i] gets index i + 2, since the class takes 1 and the null references inside the items
  // use up no index.
  for (int i = 0; i < n; ++i) items.push_back(std::make_unique<CTestItem>(i, ""));
  auto* other = new CTestVersioned;  // a second class after 0x7FFF indices
  std::unique_ptr<CTestVersioned> otherOwner(other);
  CTestVersioned other2;
  size_t mark = 0, markClass = 0, markClassAgain = 0;
  Bytes bytes = Store([&](CArchive& ar) {
    for (auto& it : items) ar << it.get();
    CMemFile* f = static_cast<CMemFile*>(ar.GetFile());
    // Without the flush, bytes still in the archive's buffer would be missing from the length, and
    // the mark would point too early.
    ar.Flush();
    mark = static_cast<size_t>(f->GetLength());
    ar << items[0x7FFD].get();  // index 0x7FFF
    ar << items[0x7FFC].get();  // index 0x7FFE
    ar.Flush();
    markClass = static_cast<size_t>(f->GetLength());
    ar << other;  // new class: index 0x8001, object 0x8002
    ar.Flush();
    markClassAgain = static_cast<size_t>(f->GetLength());
    ar << &other2;  // class 0x8001 again
  });
  Bytes tail(bytes.begin() + static_cast<long>(mark), bytes.begin() + static_cast<long>(markClass));
  // 0x7FFF is the escape word, so index 0x7FFF can't be written in two bytes: it becomes FF 7F and
  // then the 32-bit index. 0x7FFE is the last index with the short form, FE 7F.
  EXPECT_EQ(tail, (Bytes{0xFF, 0x7F, 0xFF, 0x7F, 0x00, 0x00, 0xFE, 0x7F}));
  Bytes classAgain(bytes.begin() + static_cast<long>(markClassAgain), bytes.begin() + static_cast<long>(markClassAgain) + 6);
  // In the escaped form the class bit moves to the top of the 32-bit value: class 0x8001 is
  // 0x80008001, stored as 01 80 00 80.
  EXPECT_EQ(classAgain, (Bytes{0xFF, 0x7F, 0x01, 0x80, 0x00, 0x80}));

  std::vector<CObject*> back;
  Load(bytes, [&](CArchive& ar) {
    // The n items, two repeats and two versioned objects make n + 4 reads.
    for (int i = 0; i < n + 4; ++i) back.push_back(ar.ReadObject(nullptr));
  });
  EXPECT_EQ(back[n], back[0x7FFD]);
  EXPECT_EQ(back[n + 1], back[0x7FFC]);
  ASSERT_TRUE(back[n + 3]->IsKindOf(RUNTIME_CLASS(CTestVersioned)));
  // Entries n and n + 1 are repeats of earlier items, so they are left out of the deletes.
  for (int i = 0; i < n; ++i) delete back[i];
  delete back[n + 2];
  delete back[n + 3];
}

TEST(ArchiveErrors, BadStreamsRaiseTheMatchingCause) {
  CTestItem a(1, "a");
  Bytes good = Store([&](CArchive& ar) { ar << &a; });
  // Swaps the class name in a good stream: the 6 header bytes and the 9 letters of CTestItem are
  // dropped, and a header with the new name's length goes in front of the unchanged object data.
  auto renamed = [&](const char* name) {
    Bytes b = {0xFF, 0xFF, 0x01, 0x00, static_cast<BYTE>(strlen(name)), 0x00};
    Bytes rest(good.begin() + 6 + 9, good.end());
    return Cat({b, Text(name), rest});
  };
  Bytes schema2 = good;
  // Bytes 0 and 1 are the new-class tag, so byte 2 is the low byte of the schema.
  schema2[2] = 0x02;
  // The index cases start with nothing loaded, so index 5 can't exist yet, either as an object (05
  // 00) or as a class (05 80). The big one uses the escape word 7FFF followed by the 32-bit index
  // 0x10000.
  struct Case {
    const char* what;
    Bytes bytes;
    const CRuntimeClass* expected;
    int cause;
  } cases[] = {
      {"unregistered class", renamed("CNoSuchClass"), nullptr, CArchiveException::badClass},
      {"class that cannot be created", renamed("CTestAbstract"), nullptr, CArchiveException::badClass},
      {"schema 2 of a schema-1 class", schema2, nullptr, CArchiveException::badSchema},
      {"not of the expected class", good, RUNTIME_CLASS(CTestGroup), CArchiveException::badClass},
      {"object index never given", {0x05, 0x00}, nullptr, CArchiveException::badIndex},
      {"class index never given", {0x05, 0x80}, nullptr, CArchiveException::badIndex},
      {"big object index", {0xFF, 0x7F, 0x00, 0x00, 0x01, 0x00}, nullptr, CArchiveException::badIndex},
      {"empty stream", {}, nullptr, CArchiveException::endOfFile},
  };
  for (const Case& c : cases) {
    // If ReadObject throws, the delete is never reached; any partly read object is the archive's
    // to release.
    int cause = ArchiveCause([&] { Load(c.bytes, [&](CArchive& ar) { delete ar.ReadObject(c.expected); }); });
    EXPECT_EQ(cause, c.cause) << c.what;
  }
  // The declared base decides: CTestOddItem is a CTestItem in C++ only.
  CTestOddItem odd;
  Bytes oddBytes = Store([&](CArchive& ar) { ar << &odd; });
  // The check follows the runtime class chain, which runs from CTestOddItem to CTestGroup to
  // CObject and never passes CTestItem.
  EXPECT_EQ(ArchiveCause([&] { Load(oddBytes, [&](CArchive& ar) { delete ar.ReadObject(RUNTIME_CLASS(CTestItem)); }); }),
            CArchiveException::badClass);
  EXPECT_EQ(ArchiveCause([&] { Load(oddBytes, [&](CArchive& ar) { delete ar.ReadObject(RUNTIME_CLASS(CTestGroup)); }); }),
            CArchiveException::none);
}

TEST(ArchiveErrors, EveryTruncationFailsCleanly) {
  // A graph cut at every length gives endOfFile, and the objects read so far
  // are released (AddressSanitizer checks the leaks).
  std::unique_ptr<CTestGroup> root(new CTestGroup);
  // 300 characters need the three-byte length prefix, so some cuts fall inside the prefix as well
  // as inside the text.
  root->m_name = CString('n', 300);
  auto* sub = new CTestGroup;
  auto* x = new CTestItem(5, "five");
  // A self-reference makes the archive look up an object that is still being read.
  x->m_pRef = x;
  sub->m_children.AddTail(x);
  root->m_children.AddTail(sub);
  root->m_children.AddTail(new CTestItem(6, "six"));
  Bytes bytes = Store([&](CArchive& ar) { ar << root.get(); });
  // The cut stops one byte short of the full stream, so no pass holds a complete graph. Cut 0 is
  // the empty stream.
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    Bytes part(bytes.begin(), bytes.begin() + static_cast<long>(cut));
    int cause = ArchiveCause([&] { Load(part, [](CArchive& ar) { delete ar.ReadOwnedObject(nullptr); }); });
    EXPECT_EQ(cause, CArchiveException::endOfFile) << "cut at " << cut;
  }
}

TEST(ArchiveErrors, AnObjectCannotGetTwoOwners) {
  // A group whose child list names the same item twice, and one that holds
  // itself: both are refused instead of leading to a double delete.
  Bytes twice = Cat({{0xFF, 0xFF, 0x01, 0x00, 0x0A, 0x00}, Text("CTestGroup"), {0x00, 0x02, 0x00},
                     {0xFF, 0xFF, 0x01, 0x00, 0x09, 0x00}, Text("CTestItem"), {0, 0, 0, 0, 0x00, 0x00, 0x00},
                     {0x04, 0x00}});
  Bytes self = Cat({{0xFF, 0xFF, 0x01, 0x00, 0x0A, 0x00}, Text("CTestGroup"), {0x00, 0x01, 0x00, 0x02, 0x00}});
  for (const Bytes& b : {twice, self}) {
    EXPECT_EQ(ArchiveCause([&] { Load(b, [](CArchive& ar) { delete ar.ReadOwnedObject(nullptr); }); }),
              CArchiveException::badIndex);
  }
}

TEST(ArchiveErrors, OwnershipCheckRefusesObjectsWithoutOwner) {
  // An item whose reference is a new item that no list owns.
  Bytes orphan = Cat({{0xFF, 0xFF, 0x01, 0x00, 0x09, 0x00}, Text("CTestItem"), {1, 0, 0, 0, 0x00},
                      {0x01, 0x80}, {2, 0, 0, 0, 0x00, 0x00, 0x00}});
  CObject* root = nullptr;
  int cause = ArchiveCause([&] {
    Load(orphan, [&](CArchive& ar) {
      ar.SetOwnershipCheck(TRUE);
      // Root lives outside the lambda and is set before Close, so it can still be deleted when
      // Close throws.
      root = ar.ReadOwnedObject(nullptr);
      ar.Close();
    });
  });
  EXPECT_EQ(cause, CArchiveException::badIndex);
  delete root;  // the orphan itself was deleted by the archive
  // The same reference to an item that a list owns later is accepted.
  CTestGroup group;
  auto* x = new CTestItem(1, "x");
  auto* y = new CTestItem(2, "y");
  // y is created through this reference before the list reaches it, so at that moment it has no
  // owner. The check has to wait for the end of the load, or this valid graph would be refused.
  x->m_pRef = y;
  group.m_children.AddTail(x);
  group.m_children.AddTail(y);
  Bytes bytes = Store([&](CArchive& ar) { ar << &group; });
  Load(bytes, [&](CArchive& ar) {
    ar.SetOwnershipCheck(TRUE);
    std::unique_ptr<CObject> back(ar.ReadOwnedObject(nullptr));
    ar.Close();
    EXPECT_EQ(static_cast<CTestGroup*>(back.get())->m_children.GetCount(), 2);
  });
}

TEST(ArchiveErrors, WrongDirection) {
  CMemFile file;
  CArchive store(&file, CArchive::store);
  int x = 0;
  // The cause names the mode the archive is in, not the operation tried: reading from a storing
  // archive gives writeOnly.
  EXPECT_EQ(ArchiveCause([&] { store >> x; }), CArchiveException::writeOnly);
  // Ends the storing archive before a second one is opened on the same file.
  store.Abort();
  CArchive load(&file, CArchive::load);
  EXPECT_EQ(ArchiveCause([&] { load << 1; }), CArchiveException::readOnly);
}

TEST(ArchiveFormat, VersionableSchemaReportsTheSchemaRead) {
  // Stored with schema 2; a stream with schema 1 is read too.
  CTestVersioned v;
  v.m_value = 9;
  Bytes bytes = Store([&](CArchive& ar) { ar << &v; });
  ASSERT_EQ(bytes[2], 0x02);
  for (BYTE schema : {BYTE{2}, BYTE{1}}) {
    // Patches the low schema byte in place. CTestItem, which lacks VERSIONABLE_SCHEMA, refuses a
    // schema other than its own with badSchema; here the class accepts it and sees the number
    // through GetObjectSchema.
    bytes[2] = schema;
    CObject* p = nullptr;
    Load(bytes, [&](CArchive& ar) { ar >> p; });
    std::unique_ptr<CObject> own(p);
    EXPECT_EQ(static_cast<CTestVersioned*>(p)->m_schemaRead, schema);
    EXPECT_EQ(static_cast<CTestVersioned*>(p)->m_value, 9);
  }
}

TEST(ArchiveFormat, Utf16TextIsReadAsUtf8) {
  // The marker FF FE FF, then the length in characters and UTF-16 units.
  Bytes bytes = {0xFF, 0xFE, 0xFF, 0x03, 'a', 0x00, 0xE9, 0x00, 0xAC, 0x20};
  CString s;
  Load(bytes, [&](CArchive& ar) { ar >> s; });
  EXPECT_EQ(s.str(), "a\xC3\xA9\xE2\x82\xAC");
}

TEST(ArchiveFormat, LinesAndBlocks) {
  Bytes bytes = Store([](CArchive& ar) {
    ar.WriteString("first\r\nsecond\nlast");
    BYTE block[3] = {1, 2, 3};
    ar.Write(block, 3);
  });
  Load(bytes, [](CArchive& ar) {
    CString line;
    ASSERT_TRUE(ar.ReadString(line));
    EXPECT_EQ(line, "first");
    char buf[16];
    // The limit leaves out the terminator, so 15 is the most that fits a buffer of 16. This form
    // keeps the newline, while the CString form drops it together with a preceding carriage
    // return.
    ASSERT_NE(ar.ReadString(buf, 15), nullptr);
    EXPECT_STREQ(buf, "second\n");
    ASSERT_TRUE(ar.ReadString(line));
    // "last" has no line end, so the three block bytes are read as part of the same line. Only the
    // first four characters are compared.
    EXPECT_EQ(line.Left(4), "last");
    EXPECT_FALSE(ar.ReadString(line));
  });
}

TEST(ArchiveFormat, ClosingALoadingArchiveGivesBackUnreadBytes) {
  Bytes bytes = {1, 2, 3, 4, 5, 6};
  CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
  {
    CArchive ar(&file, CArchive::load);
    WORD w;
    ar >> w;
    ar.Close();
  }
  // The archive may have buffered all six bytes. Close moves the file back over those not
  // consumed, so after one WORD the position is 2.
  EXPECT_EQ(file.GetPosition(), 2u);
}
