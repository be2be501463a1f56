// The mesh processor: the studio's working model of a polygon mesh with
// shared points, undirected edges, directed edges and faces, used by the
// boolean operations and the mesh editor. It loads face sets and NURBS
// control nets, prepares faces (normals, planes, plane frames), finishes them
// (coplanar neighbours merged, collinear vertices removed) and writes faces
// back into a face set.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/mfc/cobarray.h"
#include "platform/mfc/cobject.h"
#include "platform/mfc/coblist.h"

class CArchive;
class CFaces;
class CNode__;
class CNurbsSurface;
class CProgressDlg;
class CVrmlDoc;
class CBoolEdge;
class CBoolSegment;

// Membership bits of faces: the first and the second result.
constexpr int kBoolFirstResult = 128;
constexpr int kBoolSecondResult = 256;
constexpr int kBoolMembershipMask = 0x180;

class CBoolPoint : public CObject {
  DECLARE_SERIAL(CBoolPoint)
 public:
  CBoolPoint() = default;
  void Serialize(CArchive& ar) override;

  double m_pos[3] = {0, 0, 0};
  std::int32_t m_useCount = 0;
  std::int32_t m_index = -1;        // processor's counter; output position after WriteFaceSet
  std::int32_t m_sourceIndex = -1;  // coordinate index it came from, -1 when made by an operation
  float m_value = 0.0f;             // per-point scalar of the face set
  // Creation order within the processor (not stored): lookups answer the
  // newest matching point.
  std::uint64_t m_serial = 0;
};

class CBoolEdge : public CObject {
  DECLARE_SERIAL(CBoolEdge)
 public:
  CBoolEdge() = default;
  CBoolEdge(CBoolPoint* start, CBoolPoint* end, int index) : m_start(start), m_end(end), m_index(index) {}
  void Serialize(CArchive& ar) override;

  CBoolPoint* m_start = nullptr;
  CBoolPoint* m_end = nullptr;
  std::int32_t m_index = -1;
  std::int32_t m_editCount1 = 0;  // mesh editor counters, not stored
  std::int32_t m_editCount2 = 0;
  // The point indices read from an archive, resolved into the references by
  // the loader of the editor state.
  std::int32_t m_storedStart = -1;
  std::int32_t m_storedEnd = -1;
  std::uint64_t m_serial = 0;  // creation order, not stored
};

class CBoolDirEdge : public CObject {
  DECLARE_SERIAL(CBoolDirEdge)
 public:
  CBoolDirEdge() = default;
  void Serialize(CArchive& ar) override;

  CBoolPoint* StartPoint() const { return m_edge ? (m_reversed ? m_edge->m_end : m_edge->m_start) : nullptr; }
  CBoolPoint* EndPoint() const { return m_edge ? (m_reversed ? m_edge->m_start : m_edge->m_end) : nullptr; }

  std::int32_t m_index = 0;
  CBoolEdge* m_edge = nullptr;
  std::int32_t m_reversed = 0;
  float m_u = 0.0f;
  float m_v = 0.0f;
  std::int32_t m_storedEdge = -1;  // edge index read from an archive
};

// An intersection segment of the boolean operations: its two points and the
// directed edges it enters and leaves its face by (none inside the face).
class CBoolSegment : public CBoolDirEdge {
 public:
  CBoolPoint* m_startPoint = nullptr;
  CBoolPoint* m_endPoint = nullptr;
  CBoolDirEdge* m_entryEdge = nullptr;
  CBoolDirEdge* m_exitEdge = nullptr;
};

class CBoolFace : public CObject {
  DECLARE_SERIAL(CBoolFace)
 public:
  CBoolFace() = default;
  void Serialize(CArchive& ar) override;
  // Deletes the directed edges read by a load that failed; the processor
  // owns them otherwise.
  void DeleteLoadedEdges();

  // Adds a directed edge at the position (after it, or in its place with
  // replace; appended without a position) and widens the box by both points.
  void AddDirEdge(CBoolDirEdge* edge, POSITION position, int replace);
  // Takes the boundary of h (from after f round to f) in place of e.
  void Absorb(CBoolDirEdge* e, CBoolFace* h, CBoolDirEdge* f);
  bool HoldsEdge(const CBoolEdge* edge) const;

  int FaceClass() const { return m_flags & 7; }
  void SetFaceClass(int c) { m_flags = (m_flags & ~7) | (c & 7); }
  bool IsDegenerate() const { return (m_shapeFlags & 1) != 0; }

  CObList m_dirEdges{10};
  CObList m_segments{10};
  double m_boxMin[3] = {0, 0, 0};
  double m_boxMax[3] = {0, 0, 0};
  double m_plane[4] = {0, 0, 1, 0};
  double m_planeFrame[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  std::int32_t m_flags = 0;
  std::int32_t m_shapeFlags = 0;
};

// A vertex where directed edge e ends and f, its successor in the face, starts.
class CBoolCollinearVertex : public CObject {
 public:
  CBoolFace* m_face = nullptr;
  CBoolDirEdge* m_e = nullptr;
  CBoolDirEdge* m_f = nullptr;
};

class CMeshProcessor : public CObject {
 public:
  explicit CMeshProcessor(CVrmlDoc* document);
  ~CMeshProcessor() override;
  CMeshProcessor(const CMeshProcessor&) = delete;
  CMeshProcessor& operator=(const CMeshProcessor&) = delete;

  void Reset();
  CBoolPoint* AddPoint(const double* position);
  CBoolPoint* FindOrAddPoint(const double* position);
  CBoolPoint* MatchPoint(const double* position, const double* matrix, CObList* segmentsA, CObList* segmentsB,
                         int sourceIndex, int noSearch, float value);
  CBoolDirEdge* AddDirEdge(CBoolPoint* start, CBoolPoint* end, float u, float v, CBoolEdge* candidate);
  // Throws the abort signal (int 1) when the progress window saw Abort.
  void CheckAbort();

  void LoadFaceSet(CFaces* faces, CObList& target, const double* worldMatrix, int flip, int membership,
                   int ignoreTextureTransform);
  void LoadControlGrid(CNurbsSurface* surface, CObList& target);
  // A triangle (a, b, c) in the first faces (list 1) or the second (else),
  // with the texture coordinates at the three indices of texCoords (float
  // pairs; zeros without); none when two points are the same.
  CBoolFace* AddTriangle(CBoolPoint* a, CBoolPoint* b, CBoolPoint* c, int list, CBoolFace* templateFace,
                         const float* texCoords, int ia, int ib, int ic, CBoolDirEdge** cornersOut = nullptr);
  void PrepareFaces(CObList& faces);
  void FinishFaces(CObList& faces, int removeCollinear, int mask);
  void WriteFaceSet(CObList& faces, CFaces* target, const double* worldMatrix, int mask, CNode__* textureNode,
                    int ignoreShapeTextureTransform, CDWordArray* sourceIndices);

  // Re-enters every point in the lookup after positions were changed in place.
  void RebuildPointLookup();

  // ---- state ----
  std::int32_t m_booleanMode = 0;
  std::int32_t m_operation = 0;
  std::int32_t m_reverseFirst = 1;
  std::int32_t m_reverseSecond = 0;
  std::int32_t m_texCoords = 1;
  CVrmlDoc* m_pDocument = nullptr;
  CBoolPoint* m_pPieceStart = nullptr;
  CObList m_points{64};
  CObList m_edges{64};
  CObList m_dirEdges{64};
  CObList m_faces1{64};
  CObList m_faces2{64};
  CObList m_resultFaces{64};
  std::int32_t m_currentMembership = kBoolFirstResult;
  std::int32_t m_nextPointIndex = 1;
  std::int32_t m_nextEdgeIndex = 1;
  std::int32_t m_nextDirEdgeIndex = 1;
  CProgressDlg* m_pProgress = nullptr;
  std::int32_t m_subdivisionLevel = 0;
  std::int32_t m_facesLoaded = 0;
  std::int32_t m_closedGrid = 0;
  CDWordArray m_mergedIndices;
  // Point index to point, keyed by the whole index.
  std::unordered_map<std::int32_t, CBoolPoint*> m_indexMap;
  double m_boxMin[3] = {0, 0, 0};
  double m_boxMax[3] = {0, 0, 0};

  // ---- the mesh editor's state (its operations come with the editor) ----
  CNode__* m_pEditNode = nullptr;
  void* m_pHover = nullptr;
  CObList m_selection{10};     // refers to points, not owned
  CObList m_texSelection{10};  // owned
  CObList m_dragSet{10};       // owned
  std::int32_t m_dragState = 0;
  std::int32_t m_generationState = 0;
  double m_editMatrix[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};

 private:
  struct CellKey {
    long long x, y, z;
    bool operator==(const CellKey& o) const { return x == o.x && y == o.y && z == o.z; }
  };
  struct CellHash {
    size_t operator()(const CellKey& k) const;
  };
  struct PairHash {
    size_t operator()(const std::pair<const void*, const void*>& k) const;
  };
  static bool CellOf(const double* p, CellKey& key);
  void EnterPoint(CBoolPoint* point);
  CBoolPoint* FindNewestMatch(const double* p) const;
  void MergeTouchingFaces(std::vector<CBoolFace*>& group);

  std::unordered_map<CellKey, std::vector<CBoolPoint*>, CellHash> m_pointCells;
  std::vector<CBoolPoint*> m_unhashedPoints;  // positions too large (or not finite) for a cell
  std::unordered_map<std::pair<const void*, const void*>, std::vector<CBoolEdge*>, PairHash> m_edgeLookup;
  std::uint64_t m_serial = 0;
};
