// The display-free core of the document: the scene root, the editing and
// naming state that whole-scene operations share, the world-file bookkeeping
// and the values kept in the world file's header. `CVrmlDoc` derives from it;
// the operations declared here that belong to later commands are kept to the
// least that keeps the scene correct until those commands complete them.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/mfc/coblist.h"
#include "platform/mfc/cstring.h"
#include "studio/document/view_data.h"
#include "studio/document/world_archive.h"
#include "studio/scene/node_base.h"

class CArchive;
class CException;
class CGroup;
class CPublishOptionsData;
class CSkinEnv;

// The choices of the Export Options dialog that the world file keeps.
struct CExportOptions {
  std::int32_t m_nExtrusionMode = 0;
  std::int32_t m_nRevolutionMode = 0;
  std::int32_t m_nSweptSurfaceMode = 0;
  std::int32_t m_nIndentSize = 1;
  std::int32_t m_bCompress = 1;
  std::int32_t m_nFaceSetTriangulation = 0;
  std::int32_t m_nFaceSetTextureTransform = 0;
  std::int32_t m_bBoundingBoxes = 0;
  std::int32_t m_nNurbsSurfaceMode = 0;
  std::int32_t m_bAllAsFaceSets = 0;
  std::int32_t m_nMirrorSites = 0;
  std::int32_t m_nSubdivisionProto = 0;
  std::int32_t m_nCoordinatePrecision = 5;
  std::int32_t m_nTexCoordPrecision = 3;
  std::int32_t m_nThirdPrecision = 3;
  std::int32_t m_nExtensionNodes = 1;
  std::int32_t m_bHAnimSingleMesh = 0;
  std::int32_t m_nDefaultFileType = 0;
  std::int32_t m_nAnimationProto = 0;
  std::int32_t m_bProtoInstancesAsExtensions = 0;
  // Not kept in the world file.
  std::int32_t m_nNoEventUtilityProtos = 0;
};

// Number of node kinds with a default-name prefix and counter (index = kind).
constexpr int kNodeKindCount = 35;
// The string-table id of the name prefix of index k is this base plus k.
constexpr unsigned kIdsNamePrefixBase = 36100;

// The six Background URL field names and the four Transform field names, in
// the order the document's commands use them.
extern const char* const kBackgroundUrlFields[6];
extern const char* const kTransformFieldNames[4];

class CVrmlDocData : public CWorldFileState {
 public:
  CVrmlDocData();
  ~CVrmlDocData() override;
  CVrmlDocData(const CVrmlDocData&) = delete;
  CVrmlDocData& operator=(const CVrmlDocData&) = delete;

  // ---- scene and editing state ----
  // Set by the exporter while it runs; walks skip internal nodes meanwhile.
  std::uint8_t m_bExporting = 0;
  CGroup* m_pRootGroup = nullptr;  // owned

  // Whether the node stands in a carrier Transform that the studio shows
  // merged with it.
  bool HasCarrierTransform(CNode__* node);
  CGroup* m_pWorkingGroup = nullptr;
  CNode__* m_pCurrentNode = nullptr;
  std::int32_t m_nNextSerial = 1;
  CString m_NamePrefixes[kNodeKindCount];
  std::int32_t m_NameCounters[kNodeKindCount] = {};
  // The record of the skin-envelope editor: non-null exactly while it runs.
  CSkinEnv* skinEnvelopeRecord = nullptr;
  // The Background the document shows.
  CNode__* m_pCurrentBackground = nullptr;
  // The material of the skin-envelope editor's shapes.
  CNode__* m_pEnvelopeMaterial = nullptr;
  // The material palette (CMaterial nodes, owned).
  CObList m_Materials{10};
  // The material given to new shapes: the palette's first after a new
  // document or a load.
  CNode__* m_pCurrentMaterial = nullptr;
  // The group of support models that are not part of the user's scene, and
  // the materials of its nodes (both owned).
  CGroup* m_pUtilityGroup = nullptr;
  CObList m_UtilityMaterials{10};
  // Set while the intro demo world is shown.
  std::int32_t m_bIntroDemo = 0;
  // While set, merging leaves serial numbers unresolved.
  std::int32_t m_bSuppressReferenceResolution = 0;

  // ---- the world file ----
  // The default scene: a root Transform group whose linked node is the
  // ground group "GROUND"; the working group becomes the ground group, the
  // current material the palette's first and the scene is numbered. Any
  // earlier root is deleted.
  void BuildDefaultScene();
  // Saves (storing archive) or opens (loading archive) the whole document.
  // Opening reads into temporaries and replaces the document's scene and
  // palette only when everything was read; a refused version leaves the
  // default scene (through OnWorldRefused) and returns normally.
  void SerializeWorldFile(CArchive& ar);
  // The header (see SerializeWorldHeader); a refused complete read shows the
  // version message.
  bool ReadWriteHeader(CArchive& ar, bool complete);
  // Reads a world file into the open scene; the root of the merged subtree
  // (null when nothing was read). Flags: 0x200 attaches to nothing, 0x10 to
  // the ground group, else to the working group.
  CNode__* MergeWorldArchive(CArchive& ar, std::uint32_t flags);
  // Makes the utility group when there is none: a Transform group whose
  // linked group is named "Utility_Nodes".
  CGroup* SetUpUtilityGroup();
  // Reads a support world into the utility group; returns its root.
  CNode__* LoadSupportWorldArchive(CArchive& ar);
  // Folds the incoming materials into the target list (the palette by
  // default); equal materials are shared, the others appended. A material
  // that a node of the subtree references (a USE, a ROUTE end, animated
  // keys) is never shared; a caller that knows no reference of the subtree
  // can name a material passes false for mayBeReferenced, and the subtree
  // is not searched for them.
  void MergeNewMaterials(CObList& incoming, CNode__* subtreeRoot, CObList* target, bool recordUndo,
                         bool mayBeReferenced = true);
  // Numbers the subtree (the scene for null) from `first`: its nodes, then
  // their part entries; returns the next free number.
  std::int32_t NumberSubtree(CNode__* start, std::int32_t first);
  // Numbers the scene from 1 and keeps the next number.
  void RenumberScene();
  // The ground group: the root's linked node.
  CGroup* GetGroundGroup() const;

  // The report of a world file that could not be opened: an error of the
  // archive is shown with its own text, which names the file. True when it
  // was reported; the document's failure report uses the framework's
  // otherwise.
  static bool ReportWorldFileException(LPCTSTR pathName, const CException* e, BOOL saving);

  // ---- operations that whole-scene walks hand nodes to ----
  // The commands, importers, exporters and tools that own these steps fill
  // them in; until then each leaves the node as it is.
  // The import fix-up tells whether it made a node (the passes after it
  // then look at every kind of node).
  virtual bool PostImportFixUp(CNode__* /*node*/, void* /*map*/) { return false; }
  virtual void GenericImportFixUp(CNode__* /*generic*/, void* /*map*/) {}
  virtual void ShapeImportFixUp(CNode__* /*shape*/, void* /*map*/) {}
  virtual void RenameWithMap(CNode__* /*node*/, void* /*usedNames*/) {}
  virtual void NameRoute(CNode__* /*route*/) {}
  virtual void AssignDefaultName(CNode__* /*node*/) {}
  virtual void GenericCleanUpStep(CNode__* /*node*/, int /*step*/) {}
  virtual void CleanUpGenericNode(CNode__* /*generic*/) {}
  // True when a generic "ROUTE" node was turned into a studio route.
  virtual bool ConvertGenericRoute(CNode__* /*generic*/) { return false; }
  // The number of animations made from a generic "TimeSensor"; the run is
  // the walk's argument (the working lists of the animation conversion).
  virtual int TimeSensorStep(CNode__* /*timeSensor*/, std::intptr_t /*run*/) { return 0; }
  virtual void RouteCleanUp(CNode__* /*node*/) {}
  virtual bool RouteTest(CNode__* /*route*/) { return true; }
  virtual bool MatchesDocTest(CNode__* /*node*/, const CString& /*text*/, void* /*map*/) { return false; }
  virtual bool MatchesPath(CNode__* /*node*/, const CString& /*path*/) { return false; }
  virtual int InsertProtoStep(CNode__* /*transform*/, std::intptr_t /*protoNode*/) { return 0; }
  virtual void ProtoStep(CNode__* /*node*/, void* /*map*/) {}
  virtual void MakeNodeFileReferencesRelative(CNode__* /*node*/) {}
  // True, with the message, when a layering group stands where it must not.
  virtual bool CheckLayerPlacement(CNode__* /*node*/, CString& /*message*/) { return false; }
  virtual void HumanoidStep(CNode__* /*humanoid*/) {}
  virtual void JointPlacementStep(CNode__* /*joint*/, std::intptr_t /*arg*/) {}
  virtual void ShapeStep(CNode__* /*shape*/, int /*index*/, double /*number*/) {}
  virtual void GeometryStep(CNode__* /*geometry*/) {}
  virtual void GenericWriterStep(CNode__* /*generic*/) {}
  virtual void SoundStep(CNode__* /*sound*/) {}
  virtual CNode__* ConvertShapeToFaces(CNode__* /*shape*/) { return nullptr; }
  virtual void PasteAppearanceTo(CNode__* /*shape*/) {}
  // True when the shape's geometry was replaced.
  virtual bool ReplaceInvalidGeometry(CNode__* /*shape*/) { return false; }
  virtual void RebuildShape(CNode__* /*shape*/, bool /*withDocument*/) {}
  virtual void HAnimToolStep(int /*op*/, CNode__* /*node*/, std::intptr_t /*arg*/, int /*flags*/) {}
  // A publisher's new text for a file reference; false keeps the reference.
  virtual bool MapPublishedReference(const CString& /*reference*/, CString& /*mapped*/) { return false; }

  // Hooks of the document class: the standard materials of a new palette, the
  // default scene after a refused file, the generic-node clean-up after a load.
  virtual void FillStandardPalette() {}
  virtual void OnWorldRefused() { BuildDefaultScene(); }
  // The upgrade passes over a scene just read from a world file.
  virtual void UpgradeLoadedWorld(CNode__* /*root*/) {}
  // Two palette materials are equal within 0.001 in every colour value.
  virtual bool MaterialsEqual(CNode__* /*a*/, CNode__* /*b*/) { return false; }
  // Whether a material carries a metadata node.
  virtual bool MaterialHasMetadata(CNode__* material) { return material && material->m_pMetadata; }
  // Gives every shape below the subtree that uses `from` the material `to`.
  virtual void ReplaceMaterial(CNode__* /*subtree*/, CNode__* /*from*/, CNode__* /*to*/) {}
  // The same for a list of (from, to) pairs, in list order; no `to` is a
  // `from`. By default one ReplaceMaterial per pair.
  virtual void ReplaceMaterials(CNode__* subtree, const std::vector<std::pair<CNode__*, CNode__*>>& pairs) {
    for (const auto& pair : pairs) ReplaceMaterial(subtree, pair.first, pair.second);
  }
  // The cell of a material in the palette index that the merge of new
  // materials looks equal ones up in: two materials whose cells differ by
  // more than one step in any of the three numbers are never equal. False
  // when the material has no cell (it is then compared with every one).
  virtual bool GetMaterialCell(CNode__* /*material*/, std::int64_t* /*cell*/) { return false; }

  // ---- operations the scene walker uses ----
  // The node below `start` (the root group when null) whose serial number is
  // `serial`, first in depth-first order; null when none.
  CNode__* FindNodeBySerial(CNode__* start, std::int32_t serial);
  // The first H-Anim joint below `start` (the root group when null) whose
  // H-Anim name is `name` (exact); null when none.
  CNode__* FindHAnimJointByName(const char* name, CNode__* start);
  // The position of a material in the palette, -1 when it is not there.
  std::int32_t GetMaterialIndex(const CNode__* material) const;
  // The palette material at a position; a position past the end, or a
  // negative one, gives the last material; an empty palette gives null.
  CNode__* GetMaterialAt(std::int32_t index) const;
  // Whether the position names a material of the palette.
  bool IsMaterialPosition(std::int32_t index) const;
  // The text that names a node in the scene tree, history and messages.
  CString GetNodeLabel(CNode__* node) const;
  // Records an edit of a node for undo: before (null, node) and after (node,
  // null) a change. Kept by the undo list once it exists.
  virtual void RecordNodeEdit(CNode__* before, CNode__* after);

  // The flags of the current world-file operation.
  std::uint32_t m_nFileOperationFlags = 0;
  double m_dAnimationTimeFactor = 1.0;
  CString m_strWorldInfo;
  CString m_strWorldTitle;
  CViewData m_SavedViews[5];
  CLayoutData m_Layouts[6];
  // Whether the document had a scene tree window (written) / read from the file.
  std::int32_t m_bTreeWindowOpen = 0;
  std::int32_t m_TreeWindowRect[4] = {200, 200, 600, 600};
  CExportOptions m_Export;
  std::int32_t m_ReservedValues[5] = {1, 400, 400, 0, 0};
  CString m_strReserved;
  CPublishOptionsData* m_pPublishOptions;  // owned
  double m_dAvatarHeight = 1.7;
  std::int32_t m_bScaleAvatar = 1;
  CStringList m_HeaderMetadata;
  CStringList m_ComponentLevels;
  // Set after the layouts were read: the next draw recalls a layout.
  std::int32_t m_nLayoutRequest = 0;
  // Set whenever something changes what the views show; cleared when the
  // cached bounding boxes of the scene are recomputed (UpdateSceneBounds).
  std::int32_t m_bBoundsDirty = 1;
  std::int32_t m_bLayoutUseDefault = 0;
};

