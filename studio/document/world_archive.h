// What the world-file records need of the document that drives an archive
// (file version, write version limit, undo-snapshot mode, the generic node
// being read, the merge palette), node references kept as serial numbers
// between reading and resolving, and the transfer helpers the records share.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <unordered_map>
#include <vector>

#include "platform/mfc/carchive.h"
#include "platform/mfc/coblist.h"
#include "platform/mfc/cstring.h"

class CNode__;

// The newest world-file version this studio reads and writes.
constexpr std::int32_t kWorldFileVersion = 132;
// The write version limit outside the older-format save: above every gate.
constexpr std::int32_t kWriteVersionUnlimited = 10000;

// The document's world-file bookkeeping. The document class derives from it;
// an archive without such a document uses a default state (newest version,
// no limit, no snapshot).
struct CWorldFileState {
  virtual ~CWorldFileState() = default;

  std::int32_t m_nFileMarker = 1;
  // The version of the file being read; readers test their gates with it.
  std::int32_t m_nFileVersion = kWorldFileVersion;
  // The version writers test their gates with.
  std::int32_t m_nWriteVersionLimit = kWriteVersionUnlimited;
  // While set, node references are written and read as the raw identifiers
  // that the snapshot walk (pointers to numbers) left in the reference fields.
  std::int32_t m_nUndoSnapshot = 0;
  // The node being written (or the reload switch while reading) of a snapshot;
  // while non-zero, plain groups carry no children list.
  std::int32_t m_nUndoSnapshotValue = 0;
  // Files before version 111 name, with each IS record, the node type of the
  // embedded node it belongs to; the upgrade passes move the records there.
  std::map<CObject*, CString> m_PendingIsTargets;
  // The generic node whose record is being read.
  CNode__* m_pGenericBeingRead = nullptr;
  // The merged file's palette while a merged subtree is read.
  CObList* m_pMergeMaterials = nullptr;
  // While a world file's scene is read or written, the palette by position
  // (reading: the file's palette, m_pMergeMaterials) and the position of each
  // palette material (writing: the first position, as GetMaterialIndex
  // gives). Every appearance names its material by position, and finding it
  // by walking the palette list made a big world's save and reopen take
  // time growing with the square of its materials.
  const std::vector<CObject*>* m_pPaletteAt = nullptr;
  const std::unordered_map<const CObject*, std::int32_t>* m_pPalettePositions = nullptr;
  // How many nested objects the reader is inside.
  std::int32_t m_nReadDepth = 0;
  // The archive for which the mesh editor's state was asked, and the answer:
  // the mesh editor's index-map records are present in it only when a mesh
  // edit was in progress (asked once per archive).
  const CArchive* m_pMeshEditArchive = nullptr;
  bool m_bMeshEditInArchive = false;
  // While set, the document transfers a character animation of the humanoid:
  // animations store their animated nodes by the H-Anim names of the
  // enclosing joints and leave their behaviour entries out.
  std::int32_t m_bTransferCharacterAnimation = 0;
  CNode__* m_pTransferHumanoid = nullptr;
  // Resolves a snapshot's parent identifier to the node (set by the snapshot
  // reader); without it the parent link of a snapshot root is left alone.
  std::function<CNode__*(std::int32_t)> m_resolveSnapshotId;
};

// The state of the document that drives the archive (a default one when
// the archive has none; its values are those of a new document).
CWorldFileState& WorldState(CArchive& ar);

// The version a record tests: the write limit when storing, the file version
// when loading.
inline std::int32_t RecordVersion(CArchive& ar) {
  const CWorldFileState& st = WorldState(ar);
  return ar.IsStoring() ? st.m_nWriteVersionLimit : st.m_nFileVersion;
}

// Node references between reading and the resolving walk hold a number (a
// serial number, or a palette position in a material field) in the pointer
// field. The number sits in the low 32 bits under an explicit tag in the top
// bits: an address in the kernel's half of the address space, which no
// user-space allocation on 64-bit Linux ever has, so a node pointer can never
// read as a number. Tagged values are never dereferenced; the resolving walks
// replace them.
static_assert(sizeof(void*) == 8, "node references keep numbers in 64-bit pointer fields");
inline constexpr std::uintptr_t kSerialRefTag = 0xA5C0000000000000u;
inline constexpr std::uintptr_t kSerialRefTagMask = 0xFFFFFFFF00000000u;
// The pointer-field form of a 32-bit number (any class of field).
template <typename T>
inline T* NumberToRef(std::uint32_t value) {
  return reinterpret_cast<T*>(kSerialRefTag | static_cast<std::uintptr_t>(value));
}
// A serial number as a reference; 0 is no reference.
inline CNode__* SerialToRef(std::int32_t serial) {
  return serial ? NumberToRef<CNode__>(static_cast<std::uint32_t>(serial)) : nullptr;
}
// True when the field holds a number left by reading or by the snapshot walk.
// (Takes any pointer field without converting it to a class pointer.)
inline bool IsSerialRef(const void* ref) {
  return (reinterpret_cast<std::uintptr_t>(ref) & kSerialRefTagMask) == kSerialRefTag;
}
inline std::int32_t RefToSerialValue(const void* ref) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(ref)));
}
// A palette position held in a material pointer field between the snapshot
// walks (pointers to numbers and back): position p is kept as p + 1, a
// material outside the palette (-1) as 0xFFFFFFFF.
template <typename T>
inline T* MaterialPositionToRef(std::int32_t position) {
  return NumberToRef<T>(position < 0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(position) + 1u);
}
inline std::int32_t RefToMaterialPosition(const void* ref) {
  std::int32_t v = RefToSerialValue(ref);
  return v == -1 ? -1 : v - 1;
}
// The int32 stored for a node reference: 0 for none, the number a field holds
// already, else the node's serial number.
std::int32_t NodeRefToFile(const CNode__* ref);
// A reference to a material of the palette (a ROUTE end, a USE target):
// palette materials are no scene nodes and have no serial number of their
// own, so the reference stores the palette entry as a negative number,
// -1 - position. A stored negative number is such a palette entry.
inline std::int32_t PaletteEntryToRefValue(std::int32_t position) { return -1 - position; }
inline std::int32_t RefValueToPaletteEntry(std::int32_t value) {
  return static_cast<std::int32_t>(-1 - static_cast<std::int64_t>(value));
}
// The palette position of a material while a scene is written: the first
// position, as GetMaterialIndex gives; -1 when it is not in the palette.
std::int32_t PalettePositionForFile(CArchive& ar, const CObject* material);
// The palette material at a stored position while a scene is read (the
// merged file's palette while a file is merged); null for a negative or
// unknown position.
CObject* PaletteEntryFromFile(CArchive& ar, std::int32_t position);
// Stores or reads one node reference field. A palette material is stored as
// its palette entry; reading one (outside an undo snapshot, whose walk
// resolves it) gives the palette's material at once.
void SerializeNodeRef(CArchive& ar, CNode__*& ref);

// Transfer helpers: store or load the same items in one code path.
template <typename T>
inline void Xfer(CArchive& ar, T& value) {
  if (ar.IsStoring())
    ar << value;
  else
    ar >> value;
}
inline void Xfer(CArchive& ar, CString& text) {
  if (ar.IsStoring())
    ar << text;
  else
    ar >> text;
}
inline void XferDoubles(CArchive& ar, double* values, int count) {
  for (int i = 0; i < count; ++i) Xfer(ar, values[i]);
}
inline void XferInts(CArchive& ar, std::int32_t* values, int count) {
  for (int i = 0; i < count; ++i) Xfer(ar, values[i]);
}
// A throw-away field: written as the given value, read and discarded.
void XferIgnoredInt(CArchive& ar, std::int32_t written = 0);
void XferIgnoredText(CArchive& ar);

// Nesting of objects read inside objects is limited, so that a hostile file
// cannot exhaust the stack; deeper files raise the archive exception. The
// scene readers accept 1,000 levels of nesting, and a level of the file
// becomes up to three nested records (a carrier, the node and its inner
// group); the document's root, ground and import groups and the parts of a
// node (an Appearance and its textures, a geometry and its coordinates) add
// a few more. So every world that imports also opens after a save.
constexpr std::int32_t kMaxImportedNesting = 1000;
constexpr std::int32_t kMaxWorldReadDepth = 3 * kMaxImportedNesting + 64;
class WorldReadDepthGuard {
 public:
  explicit WorldReadDepthGuard(CArchive& ar);
  ~WorldReadDepthGuard() { --m_state.m_nReadDepth; }
  WorldReadDepthGuard(const WorldReadDepthGuard&) = delete;
  WorldReadDepthGuard& operator=(const WorldReadDepthGuard&) = delete;

 private:
  CWorldFileState& m_state;
};

// Reads an object reference that must be a new object of the class (or a
// derived one) and that the caller owns; null for a null reference.
template <typename T>
T* ReadOwned(CArchive& ar) {
  WorldReadDepthGuard depth(ar);
  return static_cast<T*>(ar.ReadOwnedObject(T::GetThisClass()));
}

// Reads a metadata node for `owner` (a metadata or generic node; any other
// node class is refused) and makes `owner` its parent.
CNode__* ReadMetadataNode(CArchive& ar, CNode__* owner);

// An object list held inline (a count, then object references): stores the
// list, or reads elements of the class and appends each as soon as it has
// been read, so that a failure leaves every element read so far with its
// owner. The caller owns the elements.
void SerializeOwnedList(CArchive& ar, CObList& list, const CRuntimeClass* elementClass);

// An object reference to an object list (class "CObList") whose elements the
// owner holds: stores it, or reads a new list (a back reference to a list
// read before would share it, and is refused) of elements of the class. The
// list is handed to `out` before its elements are read.
void SerializeOwnedListRef(CArchive& ar, CObList*& out, const CRuntimeClass* elementClass);
