// Stores and loads mesh records through an archive over memory.
#pragma once

#include <vector>

#include "platform/mfc/carchive.h"
#include "platform/mfc/cfile.h"

using MeshBytes = std::vector<BYTE>;

template <typename Fn>
MeshBytes StoreMesh(Fn fn) {
  CMemFile file;
  {
    CArchive ar(&file, CArchive::store);
    fn(ar);
    ar.Close();
  }
  MeshBytes out(static_cast<size_t>(file.GetLength()));
  file.SeekToBegin();
  if (!out.empty()) file.Read(out.data(), static_cast<UINT>(out.size()));
  return out;
}

// Runs fn on a loading archive; the archive exception passes to the caller.
template <typename Fn>
void LoadMesh(const MeshBytes& bytes, Fn fn) {
  MeshBytes copy = bytes;
  CMemFile file(copy.empty() ? nullptr : copy.data(), static_cast<UINT>(copy.size()));
  CArchive ar(&file, CArchive::load);
  try {
    fn(ar);
    ar.Close();
  } catch (...) {
    ar.Abort();
    throw;
  }
}
