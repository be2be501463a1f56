// The mesh processor: the studio's working model of a polygon mesh with
// shared points, undirected edges, directed edges and faces, used by the
// boolean operations and the mesh editor. It loads face sets and NURBS
// control nets, prepares faces (normals, planes, plane frames), finishes them
// (coplanar neighbours merged, collinear vertices removed) and writes faces
// back into a face set.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include "platform/mfc/cobarray.h"
#include "platform/mfc/cobject.h"
#include "platform/mfc/coblist.h"
#include "platform/mfc/cstring.h"
#include "platform/mfc/geometry.h"

class CArchive;
class CFaces;
class CNode__;
class CNurbsSurface;
class CProgressDlg;
class CVrmlDoc;
class CBoolEdge;
class CBoolSegment;
class CMeshProcessor;
class CCmdUI;
class CDC;
class CGroup;
class CMeshEditPage;
class CShape;
class CVrmlView;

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
  CBoolSegment* m_next = nullptr;      // the following segment of its chain
  CBoolSegment* m_previous = nullptr;  // the preceding one
  // Where the segment starts on its entry edge and ends on its exit edge, as
  // fractions of the edge's length from its start (0 without the edge).
  double m_entryParam = 0;
  double m_exitParam = 0;
  // 0 unvisited, 1 boundary-to-boundary chain, 2 closed loop, -1 discarded,
  // 33 bridge; while splitting, +8 walked forwards and +16 backwards.
  std::int32_t m_mark = 0;
};

// Where a further piece begins while one face is split.
struct CBoolResumePoint {
  CBoolPoint* m_point = nullptr;
  double m_param = 0;
  CBoolDirEdge* m_edge = nullptr;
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
  // The boolean operations' face geometry. ClipLine: the parameters at which
  // the line p + t d (d a unit vector) crosses the face's boundary first and
  // last, with the edges crossed; no edges when it crosses once or never.
  static void ClipLine(const CBoolFace* face, const double* p, const double* d, double& low, double& high,
                       CBoolDirEdge*& entry, CBoolDirEdge*& exit);
  // The texture coordinate at a point of the face, from its first three corners.
  static void TexCoordAt(const CBoolFace* face, const double* point, float& u, float& v);
  // Whether a directed edge of a and one of b lie on the same edge.
  static bool SharesEdge(const CBoolFace* a, const CBoolFace* b);
  // The mesh editor's hit test inside a picked triangle at pixel (x, y):
  // out receives one point (vertex), two (side) or three (triangle), by the
  // keys held (Q vertex, Space side, Shift triangle) and the 10-pixel rules.
  int PickElement(CMeshProcessor* processor, CVrmlView* view, const double* matrix, int x, int y, CBoolPoint** out);
  // Refinement: splits the sides not kept into pieces no longer than the
  // maximum and replaces the triangle (marked 2) by a strip in the second
  // faces; 0 when nothing is split.
  int SplitLongEdges(CMeshProcessor* processor, double maximum, const int* keep);

  // The corner starting at the point of that index; its texture coordinate in uv.
  CBoolDirEdge* FindCornerByIndex(int pointIndex, float* uv) const;
  // True when every corner starts where the one before it ends, round the face.
  bool IsClosedLoop() const;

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

// Reverses each triangle's corners, every point keeping its own texture coordinate.
void InvertTriangles(const std::vector<CBoolFace*>& faces);

// A texture-selected point of the mesh editor: its current and anchor
// texture coordinates and the corners (directed edges) that carry them.
class CTextSel : public CObject {
  DECLARE_SERIAL(CTextSel)
 public:
  CTextSel() = default;
  void Serialize(CArchive& ar) override;
  // Moves the entry to (u, v) in texture space, its corners to T^-1 (u, v);
  // 0 when the change is 1e-7 or less.
  int SetTexCoord(double u, double v, const double* t);

  double m_current[2] = {0, 0};
  double m_anchor[2] = {0, 0};
  CBoolPoint* m_point = nullptr;
  CObList m_corners{4};  // CBoolDirEdge, not owned
  // The indices read from an archive until the editor resolves them.
  std::int32_t m_storedPoint = -1;
  std::vector<std::int32_t> m_storedCorners;
};

// An entry of the drag set: where its point started and how much of the
// drag it follows.
class CSOIDragData : public CObject {
  DECLARE_SERIAL(CSOIDragData)
 public:
  CSOIDragData() = default;
  void Serialize(CArchive& ar) override;

  double m_start[3] = {0, 0, 0};
  double m_weight = 1.0;
  CBoolPoint* m_point = nullptr;
  std::int32_t m_storedPoint = -1;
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

  // ---- the boolean operations (mesh_boolean*.cpp) ----
  // Code 0 the first cut by the second, 1 union, 2 intersection; result mode
  // 1 one face set (the first node's), 2 the second node's, other two face
  // sets. Always 1, also when aborted or when nothing intersects (then
  // nothing changes).
  int BooleanOperation(CFaces* first, CFaces* second, int code, int mode);
  int RunBooleanOperation(CFaces* first, CFaces* second, int code, int mode) {
    return BooleanOperation(first, second, code, mode);
  }
  void FindIntersections();
  int SplitObjectFaces(CObList& list, int membership);
  int ChainSegments(CBoolFace* face);
  void SplitFace(CBoolFace* face);
  CBoolPoint* AddPieceEdge(CBoolPoint* from, CBoolPoint* to, CBoolFace*& piece, CBoolFace* face, int close);
  void SortFaces();
  // Tests: face pairs and sorting by the plain nested scans instead of the
  // spatial index and the edge map.
  std::int32_t m_nestedScans = 0;
  // The face pairs FindIntersections examined (after the box test), in order.
  std::vector<std::pair<int, int>>* m_pairLog = nullptr;
  // The class a new piece starts with while one face is split.
  std::int32_t m_newPieceClass = 1;

  // Re-enters every point in the lookup after positions were changed in place.
  void RebuildPointLookup();
  // Appends points and edges read from a snapshot (their links resolved) to
  // the records and the lookups.
  void EnterLoadedRecords(const std::vector<CBoolPoint*>& points, const std::vector<CBoolEdge*>& edges);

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

  // ---- the mesh editor (mesh_editor*.cpp) ----
  // Lifetime: the geometry node loads and writes back.
  int LoadForEditing(CNode__* node, CMeshEditPage* page, int argument);
  int WriteBack(CNode__* node, int mergeCoplanar);
  // A new face set (the caller owns it) made from the node through the processor.
  static CFaces* MakeFaceSet(CFaces* node, CDWordArray* sourceIndices, int triangulate);
  double* GetCoordinates(int count, double* array);
  void GetControlPoints(int count, int rowLength, float* floats);

  // Drawing and hover.
  void Draw(CVrmlView* view, int flags, int textured);
  void DrawOverlay(CVrmlView* view, int hints);
  void SetHover(CBoolPoint* const* record);
  // The triangle that the pick pass named (names count the faces from 1).
  CBoolFace* FindFaceByPickName(int name);

  // Selection.
  void SetSelection(const std::vector<CBoolPoint*>& points, int flags, const std::vector<CBoolFace*>* faces);
  int SelectPoint(CBoolPoint* point, int remove, int allowRepeat);
  int ClearSelection(int quiet);
  void SelectAll(int override);
  void DeselectAll();
  void KeepLastSelected();
  void SelectFacesFromPick(CBoolPoint* const* record, CBoolFace* face, int flags);
  void SelectInRectangle(CPoint corner1, CPoint corner2, int flags, CVrmlView* view, const double* matrix);
  void CountSelection();
  void CountEdgeUses();
  void SaveSelection();
  void RestoreSelection();
  bool IsSelected(const CBoolPoint* point) const;
  bool IsSelectionFrozen() const { return (m_sphereLocked || m_generationOn) && !m_selectionOverride; }

  // State and housekeeping.
  void FinishEdit(int quiet, int keepPreview);
  void UpdateViews(int hint);
  void SyncWithNode(int mode);
  void SetShowBaseMesh(bool show);
  bool GetStatusText(CString& text);
  void OnUpdateCommand(CCmdUI* cmdUI);
  bool IsCommandEnabled(UINT id);
  bool IsSphereActive();
  int GetEditMode();
  CBoolPoint* FindPointByIndex(int index);
  CBoolDirEdge* FindDirEdgeByIndex(int index);
  void CollectSelectedFaces(std::vector<CBoolFace*>& list, int anyCorner);
  void CollectTrianglesAndCorners(std::vector<CBoolFace*>& list);
  void CollectEdgesAndPoints(const std::vector<CBoolFace*>& faces, std::vector<CBoolEdge*>& edges,
                             std::vector<CBoolPoint*>& points);
  // The edited geometry's Shape, or null.
  CShape* EditedShape() const;
  CFaces* EditedFaceSet() const;
  // Projects a point to pixels: the test projector when one is set, else the view's.
  bool ProjectPoint(CVrmlView* view, const double* matrix, const double* p, double* pixel) const;
  // Topology operations (mesh_topology.cpp): the "ifs edit" commands that
  // change the triangles, each recording a full undo snapshot first.
  void DeleteTriangles(int adjacent);
  void RemoveSelectedVertices();
  void PopFaces(int breakAway);
  void BreakAwayFaces() { PopFaces(1); }
  void TurnEdges();
  void CopySelectedTriangles(int inPlace);
  void CopyIntoNewFaceSet();
  void FillGaps();
  void CreateTriangle();
  void MergeCollocatedVertices(int ignoreAttributes);
  void MergeCoplanarFaces();
  void InvertSelectedTriangles();
  void OpenMirrorDialog();
  void MirrorSelectedTriangles(const int* axes, int copy);
  // Their shared steps.
  void RemoveVertices(const std::vector<CBoolPoint*>& points);
  void TriangulatePolygon(CBoolFace* face);
  void DuplicateTriangles(std::vector<CBoolPoint*>& points, std::vector<CBoolFace*>& faces, int anyCorner,
                          int inPlace);
  int FillBoundaryLoops();
  CBoolDirEdge* FindBoundaryCornerFrom(CBoolPoint* point);
  CBoolFace* AddTriangleFromPoints(CBoolPoint* a, CBoolPoint* b, CBoolPoint* c);
  void CollectEdgeFacePairs(std::vector<std::pair<CBoolFace*, CBoolFace*>>& faces,
                            std::vector<CBoolEdge*>& corners);
  void ComputeFacePlanes();
  // Takes the faces out of the first faces and deletes them with their corners.
  void EraseFaces(const std::vector<CBoolFace*>& faces);

  // Refinement (mesh_refine.cpp): mode 0 all, 1 adjacent edges, 2 selected
  // edges, 3 vertices in the sphere, 4 selected triangles.
  void Refine(int mode);
  void RefineEdges(const std::vector<CBoolPoint*>* points, int mode);
  void RefineSelectedTriangles();
  CBoolFace* AddTriangleOnDirEdge(CBoolDirEdge* corner, CBoolPoint* p, int list, CBoolFace* templateFace,
                                  const float* uvEnd, const float* uvPoint);

  // Vertex dragging and the sphere of influence (mesh_editor_drag.cpp).
  void OnVertexDrag(const double* current, const double* start, int phase, const double* sphereRecord);
  void BuildDragSet(const double* startMatrix, const double* sphereRecord);
  void ClearDragSet();
  void SetSphereLock(int on);
  int FitSphereToSelection(int shape);
  void CenterSphereOnSelection();
  void GetSelectionBounds(double* centre, double* size);
  void AverageSelectedNormal(double* normal);
  void ForcePlanar();

  // Texture-coordinate generation (mesh_texgen.cpp). G is the page's local
  // generation transform as a 2-D matrix; rows are CTexCoordMappingData.
  void GenerateTexCoords(int mappingType, const double* g, CObArray* rows);
  void SetGenerationActive(int on);
  void ToggleTexGen();
  void SelectCornersOfSelectedTriangles();
  void GeneratePlanar(const std::vector<CBoolFace*>& triangles, const double* g);
  void GenerateCylindrical(const std::vector<CBoolFace*>& triangles, const double* g);
  void GenerateSpherical(const std::vector<CBoolFace*>& triangles, const double* g);
  void GenerateEnvironment(const std::vector<CBoolFace*>& triangles, const double* g);
  void GenerateFromPixelMap(const std::vector<CBoolFace*>& triangles, CObArray* rows);
  // The edited Shape's current texture transform as a 2-D matrix; false without one.
  bool GetTextureMatrix(double* matrix) const;

  // Texture-coordinate editing (mesh_texcoord_edit.cpp). Texture-space
  // positions are corner coordinates mapped through T, the Shape's texture
  // transform.
  void SetTexCoordView(CVrmlView* view) { m_pTexView = view; }
  // Closes the texture-coordinate editor window that shows this processor;
  // the window forgets the processor first, so it does not report back.
  void CloseTexCoordWindow();
  // A rectangle dragged in the window while generation is on (window pixels).
  void SetGenerationRectangle(int x1, int y1, int x2, int y2);
  void PickTexCoord(const double* p, int flags);
  void SelectTexCoordsAt(const float* uv, const double* t, CBoolPoint* atPoint, int selectPoints);
  void AddTexSelCorner(CBoolPoint* point, CBoolDirEdge* corner, const double* uv, int remove);
  CTextSel* FindTexSel(CBoolPoint* point, POSITION* position);
  void ClearTexSel(int quiet);
  void OnTexCoordDrag(const double* offset, int begin, int end);
  void SyncTexSel();
  void ShowSelectedTexCoord();
  void SetSelectedTexCoord(double u, double v);
  // The texture-space rectangle the editor window shows: umin, vmin, umax, vmax.
  bool GetTexCoordExtent(double* rectangle);
  void DrawTexCoordOverlay(CDC* dc, int hints);
  void DrawUnitSquare(CDC* dc, const double* matrix);
  // The page's local generation transform L as a 2-D matrix (identity without a page).
  void GetGenerationMatrix(double* matrix);

  // Editor state, undo snapshots and the clipboard (mesh_editor_state.cpp).
  void SerializeSection(CArchive& ar, int section);
  void SerializeDragPositions(CArchive& ar);
  void SerializeCornerTexCoords(CArchive& ar);
  void SerializeEditorState(CArchive& ar);
  void SerializeFull(CArchive& ar);
  void SerializeSelectedTriangles(CArchive& ar);
  void WriteEditorState(CArchive& ar, CNode__* shape, int useSphereRecord);
  void ReadEditorState(CArchive& ar);
  void RecordPositionsUndo();
  void RecordTexCoordsUndo();
  bool RecordStateUndo(CNode__* shape, int useSphereRecord);
  bool RecordFullUndo();
  void RecordStateAndRefresh(CNode__* shape);
  void RestoreUndoState(const char* file, int section);
  void CopyTriangles();
  void CutTriangles();
  void PasteTriangles();
  // Where Copy and Cut put the mesh clipboard.
  static CString ClipboardPath();

  CNode__* m_pEditNode = nullptr;
  CBoolPoint* m_hover[3] = {nullptr, nullptr, nullptr};
  CObList m_selection{10};     // refers to points, not owned
  CObList m_texSelection{10};  // owned CTextSel
  CObList m_dragSet{10};       // owned CSOIDragData
  std::int32_t m_dragState = 0;  // 0 none, 1 vertex drag, 2 texture drag
  std::int32_t m_sphereLocked = 0;
  std::int32_t m_generationOn = 0;
  CVrmlView* m_pTexView = nullptr;
  CMeshEditPage* m_pPage = nullptr;
  std::int32_t m_loadArgument = 0;
  double m_editMatrix[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};  // drag start matrix
  double m_sphereRecord[13] = {0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0};
  std::int32_t m_pendingState[2] = {0, 0};
  CNode__* m_pPendingShape = nullptr;  // the Shape of the state snapshot being written
  std::int32_t m_capturing = 0;
  std::vector<std::array<double, 4>> m_captureList;  // (index, three values) per record
  std::int32_t m_restoring = 0;
  CObList m_savedSelection{10};  // owned point copies
  std::int32_t m_selectedTriangles = 0;
  std::int32_t m_selectedEdges = 0;
  bool m_bShowBaseMesh = false;
  bool m_selectionOverride = false;
  // Tests project points without a view: world point to pixel (x, y).
  std::function<bool(const double*, double*)> m_projector;
  // The direction towards the viewer for the rectangle's back-face test when
  // no view is given.
  double m_towardsViewer[3] = {0, 0, 1};

 private:
  void ResolveSelectionIndices(const std::vector<int>& indices);
  std::unordered_map<const CBoolPoint*, int> m_selectedSet;  // point to count in the selection list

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
  // An edge made by the boolean operations (index -1), entered in the lookup.
  CBoolEdge* NewBoolEdge(CBoolPoint* start, CBoolPoint* end);
  // A segment on the edge, appended to the face's segments and the directed edges.
  CBoolSegment* NewSegment(CBoolFace* face, CBoolEdge* edge, int reversed, CBoolDirEdge* entry, CBoolDirEdge* exit);
  void IntersectPair(CBoolFace* a, CBoolFace* b);
  void SplitFaceWalk(CBoolFace* face);
  void SortFacesNested();
  // Points an existing corner along the edge between two points (found or made).
  void RelinkCorner(CBoolDirEdge* corner, CBoolPoint* start, CBoolPoint* end);
  // Re-enters every edge in the lookup after endpoints were redirected.
  void RebuildEdgeLookup();
  // The finishing steps of the topology commands: resync, recount, rebuild, redraw.
  void FinishTopologyChange(int resyncMode);

  std::unordered_map<CellKey, std::vector<CBoolPoint*>, CellHash> m_pointCells;
  std::vector<CBoolPoint*> m_unhashedPoints;  // positions too large (or not finite) for a cell
  std::unordered_map<std::pair<const void*, const void*>, std::vector<CBoolEdge*>, PairHash> m_edgeLookup;
  std::uint64_t m_serial = 0;
};
