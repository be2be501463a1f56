// Collections: growth rules, list and map operations, Serialize forms.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "archive_classes.h"

namespace {

using Bytes = std::vector<BYTE>;

// Runs `write` on a storing archive over a memory file and returns a copy of what arrived there.
Bytes StoreWith(const std::function<void(CArchive&)>& write) {
  CMemFile file;
  {
    // The archive lives in a block of its own because it buffers: its end flushes the last bytes
    // into the file, and only then are the buffer and the length complete.
    CArchive ar(&file, CArchive::store);
    write(ar);
  }
  return Bytes(file.GetBufferData(), file.GetBufferData() + file.GetLength());
}

// Takes the bytes by value, because the memory file works on the caller's buffer and wants it
// writable. The copy outlives both the file and the archive.
void LoadWith(Bytes bytes, const std::function<void(CArchive&)>& read) {
  CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
  CArchive ar(&file, CArchive::load);
  read(ar);
}

// Serializes `from` and reads the bytes into `to`; returns the bytes.
template <class C>
Bytes RoundTrip(C& from, C& to) {
  Bytes bytes = StoreWith([&](CArchive& ar) { from.Serialize(ar); });
  LoadWith(bytes, [&](CArchive& ar) { to.Serialize(ar); });
  return bytes;
}

}  // namespace

TEST(Arrays, GrowthRule) {
  // Capacity after each Add with no growth step: an eighth of the size,
  // clamped to 4..1024, and never less than asked for.
  CDWordArray a;
  std::vector<INT_PTR> capacities;
  for (int i = 0; i < 14; ++i) {
    a.Add(static_cast<DWORD>(i));
    capacities.push_back(a.GetAllocSize());
  }
  // The first allocation is exact, giving 1. After that an eighth of these small sizes is below 4,
  // so the step is 4: 1, 5, 9, 13, 17.
  EXPECT_EQ(capacities, (std::vector<INT_PTR>{1, 5, 5, 5, 5, 9, 9, 9, 9, 13, 13, 13, 13, 17}));
  // Jumps from capacity 17 straight to 100, since one step of 4 would not be enough. The next call
  // then needs one element more and takes a whole step.
  a.SetSize(100);
  a.SetSize(101);
  EXPECT_EQ(a.GetAllocSize(), 112);  // 100 + 100 / 8
  a.SetSize(20000);
  a.SetSize(20001);
  // An eighth of 20000 is 2500, which is cut to 1024, so 20000 + 1024.
  EXPECT_EQ(a.GetAllocSize(), 21024);  // the step is at most 1024
  EXPECT_EQ(a[13], 13u);
  EXPECT_EQ(a[150], 0u);  // new elements are zero

  CWordArray b;
  // Size 0 with a step of 32 sets the step before there are elements; the first Add then allocates
  // 32, and going to 33 elements adds another 32.
  b.SetSize(0, 32);  // a step of its own
  b.Add(1);
  EXPECT_EQ(b.GetAllocSize(), 32);
  b.SetSize(33);
  EXPECT_EQ(b.GetAllocSize(), 64);
  b.FreeExtra();
  EXPECT_EQ(b.GetAllocSize(), 33);
  b.RemoveAll();
  EXPECT_EQ(b.GetAllocSize(), 0);
}

TEST(Arrays, InsertRemoveAndAliasing) {
  CStringArray s;
  s.Add("a");
  s.Add(CString("d"));
  // Inserts two copies of b, giving a, b, b, d; SetAt then turns the second b into c.
  s.InsertAt(1, "b", 2);
  s.SetAt(2, "c");
  // Index 6 with only four elements makes the size 7, with empty texts at 4 and 5. RemoveAt(4)
  // takes one of them, which leaves the single empty field in the joined text.
  s.InsertAt(6, "g");  // past the end: the gap is empty texts
  s.RemoveAt(4);
  std::string joined;
  for (INT_PTR i = 0; i < s.GetSize(); ++i) joined += s[i].str() + ",";
  EXPECT_EQ(joined, "a,b,c,d,,g,");
  // Adding an element of the array itself while it grows.
  for (int i = 0; i < 40; ++i) s.Add(s[0]);
  // The last index after 6 + 40 elements. The argument refers into storage that Add may replace,
  // so its value has to survive the move.
  EXPECT_EQ(s[45], "a");
  CStringArray t;
  t.Copy(s);
  t.Append(s);
  EXPECT_EQ(t.GetSize(), 2 * s.GetSize());
  // Asking for one element more than there are throws; the count is not cut down to fit.
  EXPECT_THROW(s.RemoveAt(0, s.GetSize() + 1), CInvalidArgException);
}

TEST(Lists, OperationsAndBlocks) {
  // A block size of 3 with five elements makes the list need more than one block of nodes.
  CStringList l(3);
  EXPECT_EQ(l.GetBlockSize(), 3);
  l.AddTail("b");
  l.AddHead("a");
  POSITION c = l.AddTail("c");
  l.InsertBefore(c, "bc");
  l.InsertAfter(c, "d");
  std::string all;
  // GetNext returns the element at p and moves p on; p becomes null after the last element, which
  // ends the loop. GetPrev does the same towards the head.
  for (POSITION p = l.GetHeadPosition(); p;) all += l.GetNext(p).str();
  EXPECT_EQ(all, "abbccd");
  std::string back;
  for (POSITION p = l.GetTailPosition(); p;) back += l.GetPrev(p).str();
  EXPECT_EQ(back, "dcbcba");
  // A position stays valid while neighbours are inserted around it.
  EXPECT_EQ(l.Find("c"), c);
  // The search starts after the given position, so the only "a", at the head itself, is not found.
  EXPECT_EQ(l.Find("a", l.GetHeadPosition()), nullptr);
  EXPECT_EQ(l.GetAt(l.FindIndex(2)), "bc");
  EXPECT_EQ(l.FindIndex(6), nullptr);
  l.RemoveAt(c);
  EXPECT_EQ(l.RemoveHead(), "a");
  EXPECT_EQ(l.RemoveTail(), "d");
  EXPECT_EQ(l.GetCount(), 2);
  CStringList copy;
  copy.AddTail(&l);
  // Adding a list at the head keeps its order: the result is b, bc, b, bc. Adding its elements
  // singly from front to back would put bc first.
  copy.AddHead(&l);
  EXPECT_EQ(copy.GetCount(), 4);
  EXPECT_EQ(copy.GetHead(), "b");
  while (!copy.IsEmpty()) copy.RemoveHead();  // emptied: blocks released
  copy.AddTail("again");
  EXPECT_EQ(copy.GetHead(), "again");

  CObList objects;
  CTestItem x;
  objects.AddTail(&x);
  CObList other;
  // CObList is itself a CObject, so its pointer could also be stored as one element. The head
  // being &x shows that the list overload was taken.
  other.AddTail(&objects);  // appends the list's elements
  EXPECT_EQ(other.GetHead(), &x);
}

TEST(Maps, LookupRemoveAndIteration) {
  CMapStringToString m;
  EXPECT_EQ(m.GetHashTableSize(), 17u);
  for (int i = 0; i < 500; ++i) {
    CString k, v;
    k.Format("key%d", i);
    v.Format("value%d", i);
    m.SetAt(k, v);
  }
  // The index operator finds the existing entry and replaces its value, so the count stays at 500.
  m["key7"] = "seven";
  EXPECT_EQ(m.GetCount(), 500);
  EXPECT_GT(m.GetHashTableSize(), 17u);  // grown to keep chains short
  CString v;
  EXPECT_TRUE(m.Lookup("key7", v));
  EXPECT_EQ(v, "seven");
  EXPECT_FALSE(m.Lookup("KEY7", v));  // keys compare exactly
  LPCTSTR stored = nullptr;
  // Gives back a pointer to the key text held by the map itself, not a copy.
  EXPECT_TRUE(m.LookupKey("key8", stored));
  EXPECT_STREQ(stored, "key8");
  EXPECT_TRUE(m.RemoveKey("key9"));
  EXPECT_FALSE(m.RemoveKey("key9"));
  std::set<std::string> keys;
  POSITION pos = m.GetStartPosition();
  // GetNextAssoc fills in the pair and moves pos on, to null after the last one. The order is that
  // of the hash table, so the keys are gathered in a set; 499 distinct keys mean that none but the
  // removed key9 was skipped.
  while (pos) {
    CString k, val;
    m.GetNextAssoc(pos, k, val);
    keys.insert(k.str());
  }
  EXPECT_EQ(keys.size(), 499u);
  EXPECT_EQ(keys.count("key9"), 0u);

  CMapPtrToPtr pp;
  int a = 0, b = 0;
  pp[&a] = &b;
  void* got = nullptr;
  EXPECT_TRUE(pp.Lookup(&a, got));
  EXPECT_EQ(got, &b);
  CMapWordToPtr wp;
  wp.SetAt(3, &a);
  EXPECT_TRUE(wp.RemoveKey(3));
  EXPECT_TRUE(wp.IsEmpty());
  EXPECT_EQ(wp.GetStartPosition(), nullptr);
}

TEST(CollectionSerialize, ExactForms) {
  CDWordArray d;
  d.Add(0x01020304);
  d.Add(5);
  CDWordArray d2;
  // A two-byte count comes first, then each element in four bytes, low byte first: 0x01020304
  // becomes 04 03 02 01.
  EXPECT_EQ(RoundTrip(d, d2), (Bytes{0x02, 0x00, 0x04, 0x03, 0x02, 0x01, 0x05, 0x00, 0x00, 0x00}));
  EXPECT_EQ(d2[0], 0x01020304u);

  CStringList l;
  l.AddTail("ab");
  l.AddTail("");
  CStringList l2;
  // Each text is a length byte and its characters without a terminator, so the empty text is the
  // single byte 00.
  EXPECT_EQ(RoundTrip(l, l2), (Bytes{0x02, 0x00, 0x02, 'a', 'b', 0x00}));
  EXPECT_EQ(l2.GetTail(), "");

  CMapStringToString m;
  m["k"] = "v";
  CMapStringToString m2;
  // One pair, written as key and then value, after the count.
  EXPECT_EQ(RoundTrip(m, m2), (Bytes{0x01, 0x00, 0x01, 'k', 0x01, 'v'}));
  EXPECT_EQ(m2["k"], "v");

  CByteArray b;
  b.Add(9);
  CByteArray b2;
  EXPECT_EQ(RoundTrip(b, b2), (Bytes{0x01, 0x00, 0x09}));
}

TEST(CollectionSerialize, ObjectCollectionsRoundTrip) {
  CTestItem x(1, "x"), y(2, "y");
  CObList list;
  list.AddTail(&x);
  list.AddTail(&y);
  list.AddTail(&x);  // shared: written once
  CObArray array;
  array.Add(&y);
  array.Add(nullptr);
  CMapStringToOb map;
  map["first"] = &x;
  CMapWordToOb wmap;
  wmap[7] = &y;
  // All four collections go through one archive, which remembers the objects already written.
  // Separate archives would write x and y again, and the loaded collections would no longer share
  // them.
  Bytes bytes = StoreWith([&](CArchive& ar) {
    list.Serialize(ar);
    array.Serialize(ar);
    map.Serialize(ar);
    wmap.Serialize(ar);
  });
  CObList list2;
  CObArray array2;
  CMapStringToOb map2;
  CMapWordToOb wmap2;
  // The reading order must match the writing order, as the stream is read from front to back.
  LoadWith(bytes, [&](CArchive& ar) {
    list2.Serialize(ar);
    array2.Serialize(ar);
    map2.Serialize(ar);
    wmap2.Serialize(ar);
  });
  ASSERT_EQ(list2.GetCount(), 3);
  CObject* bx = list2.GetHead();
  CObject* by = list2.GetAt(list2.FindIndex(1));
  EXPECT_EQ(list2.GetTail(), bx);
  EXPECT_EQ(array2[0], by);
  EXPECT_EQ(array2[1], nullptr);
  CObject* found = nullptr;
  EXPECT_TRUE(map2.Lookup("first", found));
  EXPECT_EQ(found, bx);
  EXPECT_EQ(wmap2[7], by);
  EXPECT_EQ(static_cast<CTestItem*>(by)->m_name, "y");
  // Loading made one heap object for x and one for y, however often they are listed. The
  // collections do not own them, so each is deleted once here.
  delete bx;
  delete by;
}

TEST(CollectionSerialize, TemplatesAndLargeCounts) {
  // The count must exceed 65534 to need the long form. Multiples of 0.5 are exact in a double, so
  // plain equality holds below.
  CArray<double, double> a;
  for (int i = 0; i < 70000; ++i) a.Add(i * 0.5);
  CArray<double, double> a2;
  Bytes bytes = RoundTrip(a, a2);
  EXPECT_EQ(bytes.size(), 6u + 70000u * 8u);  // FF FF and a 4-byte count
  EXPECT_EQ(a2.GetSize(), 70000);
  EXPECT_EQ(a2[69999], 69999 * 0.5);

  CList<CString, const CString&> l;
  l.AddTail(CString("one"));
  CList<CString, const CString&> l2;
  RoundTrip(l, l2);
  EXPECT_EQ(l2.GetHead(), "one");

  CMap<int, int, CString, LPCTSTR> m;
  m[42] = "answer";
  CMap<int, int, CString, LPCTSTR> m2;
  RoundTrip(m, m2);
  CString v;
  EXPECT_TRUE(m2.Lookup(42, v));
  EXPECT_EQ(v, "answer");

  // A count far beyond the stream ends in endOfFile, not in a huge allocation.
  Bytes huge = {0xFF, 0xFF, 0xF0, 0xFF, 0xFF, 0x7F, 1, 2, 3};
  // The count after FF FF is F0 FF FF 7F, or 0x7FFFFFF0 elements, while only three bytes follow,
  // less than one DWORD.
  CDWordArray d;
  try {
    LoadWith(huge, [&](CArchive& ar) { d.Serialize(ar); });
    ADD_FAILURE() << "no exception";
  } catch (const CArchiveException& e) {
    EXPECT_EQ(e.m_cause, CArchiveException::endOfFile);
  }
}
