// Small record classes that exist so that world files holding them can be
// read: an integer array, a text field description, the data of a
// deformation and the mesh editor's index map. None stands in the scene.
#pragma once

#include <cstdint>

#include "platform/mfc/cobject.h"
#include "platform/mfc/cstring.h"

class CNode__;

// A count and an owned array of that many 32-bit words.
class CBinaryArray : public CObject {
  DECLARE_SERIAL(CBinaryArray)
 public:
  CBinaryArray() = default;
  CBinaryArray(const CBinaryArray&) = delete;
  CBinaryArray& operator=(const CBinaryArray&) = delete;
  ~CBinaryArray() override { delete[] m_pValues; }
  void Serialize(CArchive& ar) override;

  std::int32_t m_nCount = 0;
  std::int32_t* m_pValues = nullptr;  // owned
};

// Three texts and an integer.
class CFieldData : public CObject {
  DECLARE_SERIAL(CFieldData)
 public:
  CFieldData() = default;
  void Serialize(CArchive& ar) override;

  CString m_strTexts[3];
  std::int32_t m_nValue = 0;
};

// A deformation's data: a node, two integers and five values. Older files
// carry one inside some records; it is read and dropped.
class CDeformationData : public CObject {
  DECLARE_SERIAL(CDeformationData)
 public:
  CDeformationData() = default;
  void Serialize(CArchive& ar) override;

  CNode__* m_pNode = nullptr;  // not owned
  // The node number a file gave; never resolved.
  std::int32_t m_nStoredNode = -1;
  std::int32_t m_Integers[2] = {0, 1};
  double m_Values[5] = {1.0, 2.0, 0.0, 0.0, 0.0};
};

// The mesh editor's index map: an owned array of words, its count and a
// further value. Its record is present only in files written while a mesh
// edit was in progress.
class CSubMapData : public CObject {
  DECLARE_SERIAL(CSubMapData)
 public:
  CSubMapData() = default;
  CSubMapData(const CSubMapData&) = delete;
  CSubMapData& operator=(const CSubMapData&) = delete;
  ~CSubMapData() override { delete[] m_pEntries; }
  void Serialize(CArchive& ar) override;

  std::int32_t* m_pEntries = nullptr;  // owned
  std::int32_t m_nCount = 0;
  std::int32_t m_nValue = 0;
};

// Whether the mesh editor holds a face set at the moment (its property page
// shows one, or a shape whose geometry is one). The modelling layer installs
// the query; without it no mesh edit is in progress.
using MeshEditQuery = bool (*)();
MeshEditQuery SetMeshEditQuery(MeshEditQuery query);
bool IsMeshEditInProgress();
