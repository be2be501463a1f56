// Round trips of world-file records through CArchive over a CMemFile, at a
// chosen file version, with a document that carries the world-file state.
#pragma once

#include <cstring>
#include <memory>
#include <vector>

#include "platform/mfc/carchive.h"
#include "platform/mfc/cfile.h"
#include "platform/mfc/framework.h"
#include "studio/document/world_header.h"

struct RecordTestDoc : CDocument, CVrmlDocData {};

using Bytes = std::vector<BYTE>;

// Runs fn(archive) on a storing archive whose document writes `version`.
template <typename Fn>
Bytes StoreWith(int version, Fn fn, RecordTestDoc* docIn = nullptr) {
  RecordTestDoc local;
  RecordTestDoc& doc = docIn ? *docIn : local;
  doc.m_nWriteVersionLimit = version;
  CMemFile file;
  {
    CArchive ar(&file, CArchive::store);
    ar.m_pDocument = &doc;
    fn(ar);
    ar.Close();
  }
  Bytes out(static_cast<size_t>(file.GetLength()));
  file.SeekToBegin();
  if (!out.empty()) file.Read(out.data(), static_cast<UINT>(out.size()));
  return out;
}

// Runs fn(archive) on a loading archive over the bytes at file `version`.
template <typename Fn>
void LoadWith(const Bytes& bytes, int version, Fn fn, RecordTestDoc* docIn = nullptr, bool ownershipCheck = true) {
  RecordTestDoc local;
  RecordTestDoc& doc = docIn ? *docIn : local;
  doc.m_nFileVersion = version;
  Bytes copy = bytes;
  CMemFile file(copy.empty() ? nullptr : copy.data(), static_cast<UINT>(copy.size()));
  CArchive ar(&file, CArchive::load);
  ar.m_pDocument = &doc;
  ar.SetOwnershipCheck(ownershipCheck);
  try {
    fn(ar);
    ar.Close();
  } catch (...) {
    ar.Abort();
    throw;
  }
}

// An object written as a tagged reference at `version` and read back.
template <typename T>
std::unique_ptr<T> RoundTrip(T& object, int version) {
  Bytes bytes = StoreWith(version, [&](CArchive& ar) { ar.WriteObject(&object); });
  std::unique_ptr<T> back;
  LoadWith(bytes, version, [&](CArchive& ar) {
    back.reset(static_cast<T*>(ar.ReadOwnedObject(T::GetThisClass())));
  });
  return back;
}

// A record written in place (no tag) at `version` and read into `into`.
template <typename T>
void RoundTripInPlace(T& object, T& into, int version) {
  Bytes bytes = StoreWith(version, [&](CArchive& ar) { object.Serialize(ar); });
  LoadWith(bytes, version, [&](CArchive& ar) { into.Serialize(ar); });
}
