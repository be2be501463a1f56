// The stored forms of the mesh records: exact layouts, and refusal of bad
// streams with the archive exception.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "mesh_record_io.h"
#include "studio/modelling/mesh_processor.h"

namespace {

// Copies the bytes because a field may start at an offset that does not suit its type, such as the
// double at 4. The value must lie wholly inside b.
template <typename T>
T Read(const MeshBytes& b, size_t at) {
  T v;
  std::memcpy(&v, &b[at], sizeof(T));
  return v;
}

}  // namespace

TEST(MeshRecords, StoredFieldsAreByteExact) {
  CBoolPoint point;
  point.m_value = 2.5f;
  point.m_pos[0] = 1;
  point.m_pos[1] = -2;
  point.m_pos[2] = 3.25;
  point.m_index = 7;
  point.m_sourceIndex = 9;
  MeshBytes bytes = StoreMesh([&](CArchive& ar) { point.Serialize(ar); });
  // 4 + 3 * 8 + 2 * 4 = 36: the fields are stored one after another, without the padding a struct
  // copy could bring in.
  ASSERT_EQ(bytes.size(), 36u);
  EXPECT_EQ(Read<float>(bytes, 0), 2.5f);
  EXPECT_EQ(Read<double>(bytes, 4), 1.0);
  EXPECT_EQ(Read<double>(bytes, 12), -2.0);
  EXPECT_EQ(Read<double>(bytes, 20), 3.25);
  EXPECT_EQ(Read<int>(bytes, 28), 7);
  EXPECT_EQ(Read<int>(bytes, 32), 9);

  CBoolPoint a, b;
  a.m_index = 3;
  b.m_index = 4;
  CBoolEdge edge(&a, &b, 11);
  bytes = StoreMesh([&](CArchive& ar) { edge.Serialize(ar); });
  // Three ints: the edge names its end points by index and stores no positions.
  ASSERT_EQ(bytes.size(), 12u);
  EXPECT_EQ(Read<int>(bytes, 0), 3);
  EXPECT_EQ(Read<int>(bytes, 4), 4);
  EXPECT_EQ(Read<int>(bytes, 8), 11);

  CBoolDirEdge dir;
  dir.m_edge = &edge;
  dir.m_reversed = 1;
  dir.m_index = 5;
  dir.m_u = 0.25f;
  dir.m_v = 0.75f;
  bytes = StoreMesh([&](CArchive& ar) { dir.Serialize(ar); });
  ASSERT_EQ(bytes.size(), 20u);
  // The directed edge refers to its edge by index too, so 11 stands here in place of the pointer.
  EXPECT_EQ(Read<int>(bytes, 0), 11);
  EXPECT_EQ(Read<int>(bytes, 4), 1);
  EXPECT_EQ(Read<int>(bytes, 8), 5);
  EXPECT_EQ(Read<float>(bytes, 12), 0.25f);
  EXPECT_EQ(Read<float>(bytes, 16), 0.75f);
}

TEST(MeshRecords, LoadedRecordsKeepStoredIndicesApartFromReferences) {
  CBoolPoint a, b;
  a.m_index = 3;
  b.m_index = 4;
  CBoolEdge edge(&a, &b, 11);
  CBoolDirEdge dir;
  dir.m_edge = &edge;
  dir.m_index = 2;
  CBoolFace face;
  face.m_flags = kBoolSecondResult | 1;
  face.m_dirEdges.AddTail(&dir);
  face.m_dirEdges.AddTail(&dir);  // a repeated edge is written as a back reference
  MeshBytes bytes = StoreMesh([&](CArchive& ar) {
    // The edge goes first and is read first, so it is complete when the face behind it is refused,
    // and its fields can be checked after the exception.
    edge.Serialize(ar);
    ar.WriteObject(&face);
  });
  face.m_dirEdges.RemoveAll();
  // Storing has changed the live face: the flags were kBoolSecondResult | 1 before it.
  EXPECT_EQ(face.m_flags, kBoolFirstResult | 1);
  CBoolEdge loadedEdge;
  std::unique_ptr<CBoolFace> loaded;
  // The same directed edge twice in one face is one owner too many: refused.
  EXPECT_THROW(LoadMesh(bytes,
                        [&](CArchive& ar) {
                          loadedEdge.Serialize(ar);
                          loaded.reset(static_cast<CBoolFace*>(ar.ReadOwnedObject(RUNTIME_CLASS(CBoolFace))));
                        }),
               CArchiveException);
  EXPECT_EQ(loadedEdge.m_storedStart, 3);
  EXPECT_EQ(loadedEdge.m_storedEnd, 4);
  // Loading fills only the stored indices; the pointers stay null until something resolves them.
  EXPECT_EQ(loadedEdge.m_start, nullptr);

  CBoolDirEdge second;
  // A separate object on the same edge: sharing an edge is accepted, sharing a directed edge is
  // not.
  second.m_edge = &edge;
  second.m_index = 3;
  face.m_dirEdges.AddTail(&dir);
  face.m_dirEdges.AddTail(&second);
  bytes = StoreMesh([&](CArchive& ar) { ar.WriteObject(&face); });
  face.m_dirEdges.RemoveAll();
  LoadMesh(bytes, [&](CArchive& ar) { loaded.reset(static_cast<CBoolFace*>(ar.ReadOwnedObject(RUNTIME_CLASS(CBoolFace)))); });
  ASSERT_TRUE(loaded);
  ASSERT_EQ(loaded->m_dirEdges.GetCount(), 2);
  auto* first = static_cast<CBoolDirEdge*>(loaded->m_dirEdges.GetHead());
  EXPECT_EQ(first->m_storedEdge, 11);
  EXPECT_EQ(first->m_edge, nullptr);
  EXPECT_EQ(first->m_index, 2);
  // The loaded directed edges are heap objects, unlike dir and second, and are deleted while the
  // face that lists them still exists.
  loaded->DeleteLoadedEdges();
}

TEST(MeshRecords, BadStreamsRaiseTheArchiveExceptionAndLeakNothing) {
  CBoolPoint a, b;
  CBoolEdge edge(&a, &b, 1);
  CBoolDirEdge d1, d2;
  d1.m_edge = d2.m_edge = &edge;
  CBoolFace face;
  face.m_dirEdges.AddTail(&d1);
  face.m_dirEdges.AddTail(&d2);
  MeshBytes good = StoreMesh([&](CArchive& ar) { ar.WriteObject(&face); });
  face.m_dirEdges.RemoveAll();
  int refused = 0;
  // Tries each length from 0 to one byte short of the whole, so the refusals must equal the full
  // size. An exception of another class would not be caught and would fail the test.
  for (size_t n = 0; n < good.size(); ++n) {
    MeshBytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
    try {
      LoadMesh(cut, [&](CArchive& ar) {
        std::unique_ptr<CBoolFace> f(static_cast<CBoolFace*>(ar.ReadOwnedObject(RUNTIME_CLASS(CBoolFace))));
        if (f) f->DeleteLoadedEdges();
      });
    } catch (CArchiveException&) {
      ++refused;
    }
  }
  EXPECT_EQ(refused, static_cast<int>(good.size()));
  // A point in the place of a directed edge is the wrong class.
  CBoolPoint stray;
  CBoolFace holder;
  // The valid edge comes first, so one directed edge has already been read when the wrong class is
  // met.
  holder.m_dirEdges.AddTail(&d1);
  holder.m_dirEdges.AddTail(&stray);
  MeshBytes wrong = StoreMesh([&](CArchive& ar) { ar.WriteObject(&holder); });
  holder.m_dirEdges.RemoveAll();
  EXPECT_THROW(LoadMesh(wrong,
                        [&](CArchive& ar) {
                          // The exception comes before the pointer gets an object, so what was
                          // loaded up to then is the reader's to free.
                          std::unique_ptr<CObject> f(ar.ReadOwnedObject(RUNTIME_CLASS(CBoolFace)));
                        }),
               CArchiveException);
}
