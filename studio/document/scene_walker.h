// The scene walker: one depth-first traversal of a scene or subtree with one
// action per operation code, used by every whole-scene operation (numbering,
// resolving references, collecting dependants, finders, collectors, clean-up
// passes). A caller makes a walker on the stack, sets the fields the
// operation reads, calls Walk and reads the result, the found node, the
// filled lists or the accumulated text.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>

#include "platform/mfc/cmaps.h"
#include "platform/mfc/cobject.h"
#include "platform/mfc/coblist.h"
#include "platform/mfc/cstring.h"

class CNode__;
class CGroup;
class CGenericNode;
class CVrmlDocData;
class CVrmlView;
class CTreeDialog;

enum class SceneWalkOp : int {
  MarkChanged = 1, FindNode = 2, CollectDependants = 3, NumberNodes = 4, NumbersToPointersAfterLoad = 5,
  FindBySerial = 6, SetUpLights = 7, BuildTreeItems = 8, ShowAll = 9, ReplaceMaterial = 10,
  PointersToNumbers = 11, NumbersToPointers = 12, ReplaceNodeReferencesQuiet = 13, FindByNamePrefix = 15,
  ImportFixUp = 16, AddTreeItem = 17, ReloadTextures = 18, UpdateNameCounters = 19, RefreshTreeItem = 20,
  CollectSimulationNodes = 22, FindBoundBackground = 23, SaveSerialNumbers = 24, RestoreSerialNumbers = 25,
  CollectOutsideDependencies = 26, CollectMaterials = 27, RetargetCopiedReferences = 28, FindLight = 29,
  TextureFileReport = 30, MediaFileReport = 31, AnchorReport = 33, TextureReport = 34, MediaReport = 35,
  PasteAppearance = 37, PrepareGestures = 39, MakeDefNameUnique = 40, PasteAppearanceToShapes = 41,
  FindGestureAnimation = 42, AddGestureTriggers = 43, ConvertToFaces = 44, ReplaceNodeReferences = 45,
  ShapeOperation = 47, ReplaceInvalidGeometry = 52, DropGroupHelper = 53, FindFog = 54,
  FindNavigationInfo = 55, RemoveAboveLevel = 56, ShapeRebuildWithDocument = 58, ShapeRebuild = 59,
  FindAnimationOf = 62, SpineKeyPass = 63, SpineKeyPass2 = 64, TrimAnimationKeyData = 65,
  ClearShapeMark = 66, FindTriggerOf = 68, RegenerateDisplay = 69, FindSubdividedFaces = 70,
  FindPointerTrigger = 71, CollectByClass = 72, RenameHAnimNodes = 73, FindHAnimNamed = 74,
  AddJointsToAnimation = 76, FindJointByName = 77, MapReferencedNodes = 78, CollectOutsideDependencies2 = 79,
  FindByHAnimName = 80, RetargetToSkeleton = 81, SortAnimationKeys = 82, MarkJointCenters = 83,
  CopyJointLimits = 84, ClearNodeMark = 85, AnimationChangeMasks = 86, HumanoidPass = 87, FindByKind = 88,
  ClearGroupMarks = 89, MarkReferencedGroups = 90, ClassifySelection = 92, MarkImagesForReload = 93,
  MarkProximityGroups = 94, ClearAppearanceMark = 95, ResetJointPose = 97, BuildJointRecords = 98,
  AccumulateJointTransforms = 99, CountJoints = 100, CollectViewpoints = 101, FindByKind2 = 102,
  AddJointEnvelopes = 103, RemoveHAnimHelpers = 104, RemoveJointEnvelopes = 105, CollectHumanoids = 106,
  CollectHAnimNodes = 107, SoundPass = 108, MapAnimatedNodes = 109, CollectPublishFiles = 110,
  RewriteFileReferences = 111, CollectHAnimJoints = 112, CollectViewpointsAll = 113, FindGroupOfSubtype = 114,
  ClearAnimationMark = 115, CollectBehaviourEntries = 116, CollectFaceSets = 117, ComponentFlags = 118,
  FindViewpoint = 119, FindSensorType3 = 120, FixMediaKinds = 121, GenericPass = 123, GeometryPass = 124,
  NameNodes = 126, FindGenericOfType = 127, FindGenericByField = 128, CollectGenericOfType = 129,
  CollectGenericByName = 130, JointPlacementPass = 131, CheckLayers = 132, ProtoPass = 133, SetSolid = 134,
  FindByDocTest = 136, CopyMaterials = 137, MarkInternal = 138, CollectNamedGeneric = 139,
  GenericCleanUpStep1 = 140, MapJoints = 141, GenericCleanUpStep2 = 142, FindByDocNumber = 143,
  CollectNodesOfKind = 144, NumberForDoc = 145, NameRoutesAndInlines = 146, ConvertGenericRoutes = 147,
  FindByPath = 148, RenameRouteFields = 150, RenameIsFields = 151, CountNodes = 152, RouteCleanUp = 153,
  FindNodeWithoutRefs = 154, CollectRoutes = 155, ConvertTimeSensors = 156, InsertProtoPass = 157,
  MakeFileReferencesRelative = 158, GenericImportFixUp = 160, MarkPlainRefTargets = 161,
  RetargetRefsByMap = 162, MarkReferencedMaterials = 163, MapReferrers = 164, CollectShapes = 165,
  ResolveImportPlaceholders = 166, ShapeImportFixUp = 167, RedirectUsesQuiet = 168, RedirectUses = 169,
  GenericCleanUp = 170, CollectFlaggedChildren = 171, DropGenericUses = 172, FindByDefName = 173,
  SetTransparency = 174, ShapeNumberPass = 175, ShapePass = 176, NameInnerGroups = 177,
  CountReferences = 178, RefreshUseCopies = 179, VisitEach = 180
};

// One H-Anim joint's record made by the joint-record walk: its place in the
// joint hierarchy, its position and its bone length.
class CWalkJointRecord : public CObject {
 public:
  CWalkJointRecord(std::int32_t number, CNode__* joint, const double* point);
  ~CWalkJointRecord() override { m_Children.RemoveAll(); }

  CNode__* m_pJoint;
  CObList m_Children{10};  // records of the joints directly below; not owned
  std::int32_t m_nNumber;
  CWalkJointRecord* m_pParent = nullptr;
  double m_Point[3];
  double m_dLength = 0.0;
};

// Receives the generic nodes of walk 160 when the walk's argument points at
// one (the XML import's context); without one the document's own step runs.
class CGenericNodeVisitor {
 public:
  virtual void VisitGenericNode(CGenericNode* node) = 0;

 protected:
  ~CGenericNodeVisitor() = default;
};

class CSceneWalker : public CObject {
 public:
  CSceneWalker(CVrmlDocData* document, SceneWalkOp op, std::intptr_t arg);
  CSceneWalker(CVrmlDocData* document, int op, std::intptr_t arg);
  ~CSceneWalker() override;
  CSceneWalker(const CSceneWalker&) = delete;
  CSceneWalker& operator=(const CSceneWalker&) = delete;

  void Init(CVrmlDocData* document, int op, std::intptr_t arg);
  // Walks the subtree of node (the document's root group when null; nothing
  // without node and document) and returns m_result.
  int Walk(CNode__* node);
  // True when the operation, with the fields set as they are, provably
  // changes nothing in any tree: its only action is a step that this
  // document leaves empty, or it has nothing to apply. Walk then visits no
  // node.
  bool ChangesNothing() const;

  // ":    File is Found" or ":    File is Missing" for a texture path
  // resolved against the document folder.
  static CString GetFileStatusText(CVrmlDocData* document, const char* path);
  // The node of the copy below copyRoot that stands for the referenced node.
  CNode__* FindCounterpart(CNode__* reference, CNode__* copyRoot, bool useTargetVariant);
  // The node below root with the number, else the part entry of a node
  // there with it (the search of USE targets and ROUTE ends).
  CNode__* FindNumberedBelow(CNode__* root, std::int32_t number);
  // For a reference into skeleton m_arg: the joint of skeleton m_node with the
  // same H-Anim name as the joint holding the reference, as its linked node.
  CNode__* FindHAnimCounterpart(CNode__* reference);

  static int WalkNumbersToPointers(CVrmlDocData* document, CNode__* node);
  static int WalkPointersToNumbers(CVrmlDocData* document, CNode__* node);

  int m_stop = 0;
  int m_op = 0;
  int m_noDescent = 0;
  int m_followRefs = 0;
  std::intptr_t m_arg = 0;
  CNode__* m_node = nullptr;
  int m_result = 0;
  int m_value = 1;
  CNode__* m_found = nullptr;
  CNode__* m_exclude = nullptr;
  int m_flags = 0;
  int m_index = 0;
  CVrmlView* m_view = nullptr;
  int m_level = 0;
  CTreeDialog* m_tree = nullptr;
  CVrmlDocData* m_doc = nullptr;
  CObList* m_list = nullptr;
  CObList* m_list2 = nullptr;
  double* m_aux = nullptr;
  CObList* m_list3 = nullptr;
  void* m_param1 = nullptr;
  void* m_param2 = nullptr;
  double m_matrix[12];
  double m_number = 0.0;
  std::intptr_t m_param5 = 0;
  bool m_walkFields = true;
  // VisitEach: called with every node visited, in walk order.
  std::function<void(CNode__*)> m_visitNode;
  bool m_includeInternal = true;
  bool m_includeProtoDecls = true;
  void* m_collection = nullptr;
  void* m_map = nullptr;
  CString m_text;
  CString m_text2;
  CStringList m_strings{10};

 private:
  // The walk below one node.
  int Visit(CNode__* node);
  // The action of m_op for one node; false when the visit ends at once.
  bool Act(CNode__* node);
  void ActDependants(CNode__* node);
  void ActOutsideDependencies(CNode__* node);
  void ActReferencesToNumbers(CNode__* node);
  void ActNumbersToReferences(CNode__* node, bool materials);
  void ActRetargetCopy(CNode__* node);
  void ActReplaceReferences(CNode__* node, bool recordUndo);
  void ActRedirectUses(CNode__* node, bool recordUndo);
  void ActMapReferences(CNode__* node, bool withReferrer);
  void ActMarkReferencedGroups(CNode__* node);
  void ActJointRecord(CNode__* node);
  void ActAccumulateJoint(CNode__* node);
  void ActSimulationNodes(CNode__* node);
  void Found(CNode__* node, bool setFound);
  // Appends a node to m_list when there is one.
  void Collect(CNode__* node);
  // The node whose serial number is `serial` below the topmost ancestor of
  // `from` (a table built once per ancestor and walk); with `parts`, a part
  // entry of a node there (an Appearance, a TextureTransform ...) is found
  // when no node has the number.
  CNode__* LookUpSerial(CNode__* from, std::int32_t serial, bool parts = false);

  bool m_skipChildren = false;
  bool m_restoreMatrix = false;
  std::unordered_map<const CNode__*, std::unordered_map<std::int32_t, CNode__*>> m_serialTables;
  std::unordered_map<const CNode__*, std::unordered_map<std::int32_t, CNode__*>> m_partSerialTables;
};

// A Transform group that only places its one object, its linked node (a
// carrier): it has no number of its own, as the node it carries stands for it.
bool IsObjectCarrier(CNode__* node);
// Gives the part entries of the node (CNode__::GetChildAt: its Appearance,
// material node, textures, geometry, coordinate nodes ...), except the node
// itself and its carrier, the counter's value as their numbers; then a
// carrier that one of the node's references names (a USE, a reference or a
// ROUTE end) and that has no number yet gets one.
void NumberPartEntries(CVrmlDocData* document, CNode__* node, std::int32_t& counter);
// The part entry of the node (not the node itself) whose number is `number`.
CNode__* FindPartWithNumber(CVrmlDocData* document, CNode__* node, std::int32_t number);

// Operations of the views and the scene tree that the walker hands nodes
// to; the view and shell layers fill them in, the display-free build leaves
// them empty.
struct SceneWalkerHooks {
  std::function<void(CVrmlView*, CNode__* light, int& index)> setUpLight;
  std::function<void(CVrmlView*, CGroup*)> beginTransform;
  std::function<void(CVrmlView*, CGroup*)> endTransform;
  std::function<void(CTreeDialog*, CNode__*)> addTreeItem;
  std::function<void(CVrmlDocData*, CNode__*)> refreshTreeItem;
  std::function<bool(CNode__*)> isKeptOutOfTree;
};
SceneWalkerHooks& GetSceneWalkerHooks();
