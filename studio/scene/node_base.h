// The abstract scene node: what every studio node shares (kind code, DEF
// name, flag words, parent link, serial numbers, IS connections, metadata,
// USE target, embedded children) and the casts and parent-chain helpers that
// classify any node without allocation or virtual calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/mfc/carchive.h"
#include "platform/mfc/cobject.h"
#include "platform/mfc/coblist.h"
#include "platform/mfc/cstring.h"

class CArchive;
class CField;
class CGroup;
class CGenericNode;
class CMetadata;
class CHAnimJoint;
class CHAnimHumanoid;
class CHAnimSegment;
class CHAnimSite;
class CNodeListItem;
class CFileRefItem;
class CSceneWriter;
class CTextureTransform;
class CTrigger;
class CVrmlView;
class CViewData;
class CVrmlParse;
class CVrmlDoc;
class CXmlParse;
struct IXMLDOMNode;

// Node kind codes.
enum NodeKindCode : std::int32_t {
  kNodeBox = 1, kNodeSphere = 2, kNodeCone = 3, kNodeCylinder = 4, kNodeExtrusion = 5,
  kNodeSweep = 6, kNodeSculpture = 7, kNodeRevolution = 8, kNodeFaces = 9, kNodeShape = 10,
  kNodeGroup = 11, kNodeMaterial = 12, kNodeRef = 13, kNodeViewPoint = 14, kNodeInline = 15,
  kNodeSound = 16, kNodeLight = 17, kNodeSensor = 18, kNodeTProc = 19, kNodeBackground = 20,
  kNodeWizardData = 21, kNodeAppearance = 22, kNodeFog = 23, kNodeNavInfo = 24,
  kNodeImageTexture = 25, kNodeTextureTransform = 26, kNodeNurbsSurface = 27,
  kNodeGeneric = 28, kNodeText = 29, kNodeMetadata = 30, kNodeRoute = 31, kNodeGeoRef = 32,
  kNodeTriSet = 33, kNodeElevationGrid = 34
};

// Bits of the first flag word.
constexpr std::uint32_t kNodeFlagWireframe = 1;
constexpr std::uint32_t kNodeFlagHidden = 4;
// Bits of the second flag word.
constexpr std::uint32_t kNodeFlag2Internal = 1;
constexpr std::uint32_t kNodeFlag2NoTree = 4;
constexpr std::uint32_t kNodeFlag2Exported = 8;

// One IS binding of a node inside a PROTO body: a field of the node and the
// PROTO interface field it is connected to.
class CIsConnect : public CObject {
  DECLARE_SERIAL(CIsConnect)
 public:
  CIsConnect() = default;
  CIsConnect(const char* nodeField, const char* protoField) : m_strNodeField(nodeField), m_strProtoField(protoField) {}
  CIsConnect(const CIsConnect& source)
      : CObject(), m_strNodeField(source.m_strNodeField), m_strProtoField(source.m_strProtoField),
        m_nTransformSync(source.m_nTransformSync) {}
  void Serialize(CArchive& ar) override;
  // Whether the node field is one of "translation", "rotation", "scale" and
  // "center" (exact), the fields that can follow an instance's transform.
  bool IsTransformField() const;
  // The sync flag, first cleared when the node field is no transform field.
  int CheckTransformSync();

  CString m_strNodeField;
  CString m_strProtoField;
  std::int32_t m_nTransformSync = 0;
};

// Appends a copy of every record of the source to the destination, made
// (block size 10) when none is given; the destination unchanged without a
// source.
CObList* CopyIsConnectList(const CObList* source, CObList* destination);
// A new record (flag 0) appended to the list, made when the pointer is empty.
CIsConnect* AddIsConnect(CObList*& list, const char* nodeField, const char* protoField);
// Appends an existing record, making the list when the pointer is empty.
void AppendIsConnect(CObList*& list, CIsConnect* record);

class CNode__ : public CObject {
  DECLARE_DYNAMIC(CNode__)
 public:
  CNode__();
  // Copy constructor: copies the node's identity and flags; bit 1 (value 2)
  // of the copy flags drops the USE target.
  CNode__(const CNode__* source, CNode__* newParent, int copyFlags);
  ~CNode__() override;

  // A world read from a file is a node per element: node blocks come from
  // free lists per size, cut from large blocks, as those of fields do (see
  // field_pool.cpp).
  static void* operator new(std::size_t size);
  static void operator delete(void* block, std::size_t size) noexcept;

  // The node operations; later subsystems define the ones marked there.
  void Serialize(CArchive& ar) override;
  // The node's type name into text (returned): with elementName clear the
  // name shown to the user, with it set the X3D element the node becomes.
  virtual CString& GetTypeName(CString& text, int elementName) = 0;
  virtual int GetTreeImage(int selected) = 0;
  // The image of the node's property page.
  virtual int GetPageImage() { return 0; }
  // Widens (or, for the primitives, sets) the box in the parent's
  // coordinates; flags bit 0 is the fit mode (studio/view).
  virtual void GetBoundingBox(double* boxMin, double* boxMax, CVrmlView* view, int flags) = 0;
  virtual int Write(CSceneWriter* writer) = 0;
  virtual void Draw(CVrmlView* view, int flags) = 0;
  // ---- behaviour (studio/animation) ----
  // Once per behaviour node when a simulation starts: the node may append
  // snapshots of what it will change to the saved states (time in ms).
  virtual void StartBehavior(int /*timeMs*/, CObList* /*savedStates*/) {}
  // Once per simulation step; result flags 1 (draw a new frame) and 2
  // (lights changed: every view is redrawn in full).
  virtual int StepBehavior(int /*timeMs*/, CVrmlDoc* /*document*/) { return 0; }
  // When the simulation ends: takes back, from the head of the saved states
  // and in the order of its start, the snapshots the node appended.
  virtual void StopBehavior(CObList* /*savedStates*/) {}
  // Whether the node may be the target of a behaviour entry.
  virtual bool IsTriggerable() { return false; }
  // Performs an action of a behaviour entry fired by the source with the
  // event value (a flag, or the number of doubles of data); result flags.
  virtual int Fire(int /*action*/, int /*timeMs*/, CVrmlDoc* /*document*/, CTrigger* /*entry*/,
                   CNode__* /*source*/, int /*value*/, const double* /*data*/) {
    return 0;
  }
  // The action's name; with generic set a toggle is "Toggles", else named
  // after the current state.
  virtual CString GetActionName(int /*action*/, int /*generic*/) { return CString(); }
  virtual bool IsBehaviorNode() { return false; }
  virtual int GetRequiredLevel() { return 1; }
  virtual void BeginEdit(void*) {}
  virtual void EndEdit(void*) {}
  virtual const char* GetEditDescription(void*) { return nullptr; }
  // Reads the node from an X3D XML element (studio/import); false makes the
  // import read the element as a generic node instead.
  virtual bool ReadXml(CXmlParse* context, IXMLDOMNode* element);
  // Keep in the node, and bring back, the state of the property sheet's
  // editors for it around an undo step (the document is passed).
  virtual void SaveEditState(CVrmlDoc*) {}
  virtual void RestoreEditState(CVrmlDoc*) {}
  virtual int GetChildAt(int index, CNodeListItem* item);
  virtual bool GetRefAt(int /*index*/, CFileRefItem* /*item*/) { return false; }
  // Places a layer group into the view; the view's previous state, or null.
  virtual CViewData* DrawLayer(CVrmlView*, int /*flags*/) { return nullptr; }
  virtual bool SetFieldFromAttribute(CVrmlDoc*, const char* /*fieldName*/, CField*, int /*flags*/) { return false; }
  virtual bool CanAddChild() { return false; }
  virtual int CollectChildren(CObList& list, bool clear);
  virtual bool IsChildNode() = 0;
  virtual const char* GetHAnimName() { return nullptr; }
  // The node at or below this one whose H-Anim name is the name, or null
  // (studio/export).
  CNode__* FindNodeByHAnimName(const char* name);
  virtual int ReadVrml(CVrmlParse*) { return 0; }
  virtual void SetModified(int changed);
  virtual int GetCategory() { return m_nCategory; }

  // Casts by kind code.
  CNode__* AsShape() { return m_nNodeKind == kNodeShape ? this : nullptr; }
  CNode__* AsAppearance() { return m_nNodeKind == kNodeAppearance ? this : nullptr; }
  CNode__* AsRoute() { return m_nNodeKind == kNodeRoute ? this : nullptr; }
  CNode__* AsInline() { return m_nNodeKind == kNodeInline ? this : nullptr; }
  CGenericNode* AsGenericNode();
  CNode__* AsMetadata() { return m_nNodeKind == kNodeMetadata ? this : nullptr; }
  CNode__* AsBackground() { return m_nNodeKind == kNodeBackground ? this : nullptr; }
  CNode__* AsGeometry();
  CGenericNode* AsGenericNodeOfType(const char* typeName);
  CNode__* GetRefTarget();
  // For a Shape: its geometry (may be null), that geometry's node kind, the
  // current texture transform of its appearance; null or 0 for other nodes.
  CNode__* GetShapeGeometry();
  int GetShapeGeometryKind();
  // A Shape whose geometry is an extrusion, sweep, sculptured surface or
  // revolution (geometry kinds 5 to 8).
  bool IsExtrusionFamilyShape();
  CTextureTransform* GetShapeTextureTransform();
  // Whether a light lies at or below the node (one walk, references followed).
  bool HasLightInSubtree();
  // A Shape whose geometry is an extrusion, sweep, sculpture or revolution
  // (studio/document).
  bool HasCrossSectionGeometry();
  // A node the scene tree gives no item: second-flag bit value 4, or a
  // grouping node with option bit 128 or an owning view (studio/document).
  bool IsKeptOutOfTree();

  // Group subtype casts and tests.
  CGroup* AsGroup();
  int GetGroupSubtype();
  bool IsTransformGroup() { return GetGroupSubtype() == 3 && m_nNodeKind == kNodeGroup; }
  CNode__* GetLinkedNode();
  CNode__* ResolveLinkedNode();
  CGroup* AsLODOrSwitch();
  bool IsLODOrSwitch() { return AsLODOrSwitch() != nullptr; }
  bool IsCADGroup();
  CGroup* AsCADFace();
  CGroup* AsCADLayer();
  CGroup* AsCADPart();
  bool IsLayer2D() { return IsGroupOfSubtype(9); }
  bool IsLayer3D() { return IsGroupOfSubtype(10); }
  bool IsLayoutGroup() { return IsGroupOfSubtype(11); }
  bool IsScreenGroup() { return IsGroupOfSubtype(12); }
  bool IsLayeringGroup() { return IsLayer2D() || IsLayer3D() || IsScreenGroup() || IsLayoutGroup(); }
  CHAnimJoint* AsHAnimJoint(bool strict);
  CHAnimHumanoid* AsHAnimHumanoid(bool strict);
  CGroup* AsHAnimSegment(bool strict);
  CGroup* AsHAnimSite(bool strict);
  CGroup* AsHAnimNode(bool strict);
  bool IsHAnimNode(bool strict) { return AsHAnimNode(strict) != nullptr; }

  // Parent chain; the static forms accept a null node.
  CNode__* SetParent(CNode__* parent) { return m_pParent = parent; }
  CNode__* GetParent() const { return m_pParent; }
  static bool IsInSubtreeOf(const CNode__* node, const CNode__* ancestor);
  static bool IsHiddenInherited(const CNode__* node);
  static bool IsWireframeInherited(const CNode__* node);
  CGroup* FindTransform();
  // The Appearance at or above the node; null once the climb meets a child
  // node, a grouping node, a generic node or the top.
  CNode__* GetEnclosingAppearance();
  CNode__* GetParentSkippingTransform();
  CGroup* GetOwnerGroup();
  CGroup* GetOwnerGroupTransform();
  bool IsFreeChildNode();
  // The node itself or its nearest ancestor that takes children; null when none.
  CNode__* FindAcceptingAncestor();
  CGenericNode* FindEnclosingProtoDeclare(bool includeExtern);
  CGroup* FindEnclosingLayer();
  // The node itself or its nearest ancestor that is a generic node or a
  // Layer2D, Layer3D, LayoutGroup or ScreenGroup; null when none is.
  CNode__* FindEnclosingLayeringNode();
  CNode__* FindChildLevelNode();
  bool LookupIsConnection(const char* fieldName, CString& interfaceField);
  bool SetFlagBits(std::uint32_t& flagWord, std::uint32_t mask, bool set);
  void AttachToParent(CNode__* target);
  void DetachFromParent();
  void MarkEnclosingProtosChanged(bool includeSelf);
  CIsConnect* AddIsConnection(const char* nodeField, const char* protoField);

  // ---- change notification and the setters every node has ----
  // When changed is non-zero and the node is not null, marks the Shape that
  // owns the node (found upwards, through a carrier Transform) for rebuild;
  // returns changed, or 0 when no Shape or Transform lies above.
  static int InvalidateOwningShape(CNode__* node, int changed);
  // The Shape's rebuild marks (display list, bounds, geometry caches); only
  // the Shape class does something here.
  virtual void MarkShapeCachesStale() {}
  // Each returns whether the value changed and notifies with that result.
  int SetDefName(CString name);
  int SetDefNameText(const char* name);
  int SetHidden(int hidden);
  int SetWireframe(int wireframe);
  int SetContainerField(const char* name);
  int SetMetadata(CNode__* metadata);
  // A nameless target first gets a default DEF name from the document.
  int SetUseTarget(CNode__* target);
  // The DEF name and the first flag word of another node.
  void CopyNameAndFlags(const CNode__* source);
  // The DEF name the export gives a Transform that carries this node's
  // place (studio/export).
  CString GetTransformDefName();

  // ---- DEF names (studio/document) ----
  // The index of the node's name prefix and counter: a Shape with a
  // geometry counts as its geometry's kind, every other node as its own.
  int GetNameTypeIndex();
  // Names an H-Anim node after its H-Anim name behind the prefix; a joint
  // or humanoid also names its linked node "childof_" + prefix + name.
  void ApplyHAnimDefName(const CString& prefix);
  // ApplyHAnimDefName with the prefix of the humanoid the node stands in.
  void ApplyHumanoidDefName();

  // ---- the embedded nodes (a node's own generic nodes of further fields) ----
  // The list, made when the first embedded node is added; read without one,
  // it is empty. Few entries (a handful per node): list nodes come in blocks
  // of four, or of the number that the node class making the list gives
  // when it always embeds the same few nodes.
  CObList& EmbeddedChildren(int blockSize = 4);
  const CObList& GetEmbeddedChildren() const { return m_pEmbeddedChildren ? *m_pEmbeddedChildren : EmptyList(); }

  // ---- the texts few nodes have, kept apart until one is set ----
  // The X3D type name the last export wrote the node as (empty before).
  const CString& GetWrittenTypeName() const { return m_pTexts ? m_pTexts->m_strWrittenTypeName : EmptyText(); }
  void SetWrittenTypeName(const char* typeName);
  // The local copy of the file an Inline or external PROTO names (empty: none).
  const CString& GetLocalFile() const { return m_pTexts ? m_pTexts->m_strLocalFile : EmptyText(); }
  void SetLocalFile(const CString& file);
  // The name the node is exported under (an IMPORT/EXPORT alias; empty: none).
  const CString& GetExportName() const { return m_pTexts ? m_pTexts->m_strExportName : EmptyText(); }
  void SetExportName(const CString& name);

  // ---- the links few nodes have, kept with the rare texts ----
  // The node a change notification of a carrier Transform goes to instead
  // (null: none).
  CNode__* GetChangeTarget() const { return m_pTexts ? m_pTexts->m_pChangeTarget : nullptr; }
  void SetChangeTarget(CNode__* target);
  // A node derived from this one that it owns (null: none); deleted with it.
  CNode__* GetDerivedNode() const { return m_pTexts ? m_pTexts->m_pDerivedNode : nullptr; }
  void SetDerivedNode(CNode__* node);

  // The members are ordered so that no padding lies between them.
  std::int32_t m_bModified = 1;
  std::int32_t m_nSerial = 0;
  std::int32_t m_nSpareSerial = 0;
  std::int32_t m_nCategory = 0;
  CString m_strDefName;
  std::int32_t m_nNodeKind = 0;
  std::int32_t m_nPreviewMark = 0;
  CObList* m_pIsList = nullptr;
  CNode__* m_pMetadata = nullptr;  // a CMetadata node, owned
  CNode__* m_pUseTarget = nullptr;
  void* m_hTreeItem = nullptr;
  CNode__* m_pParent = nullptr;
  std::uint32_t m_nFlags = 0;
  std::uint8_t m_bProtoChanged = 0;
  CString m_strContainerField;
  std::uint32_t m_nFlags2 = 0;
  // The channels in which some animation of the node changes it (bits 1
  // translation, 2 rotation, 4 scale), filled by the scene walks that
  // prepare an export; not copied, not stored.
  std::int32_t m_nAnimatedChannels = 0;

 private:
  struct RareTexts {
    CString m_strWrittenTypeName;
    CString m_strLocalFile;
    CString m_strExportName;
    CNode__* m_pChangeTarget = nullptr;
    CNode__* m_pDerivedNode = nullptr;
  };
  static const CString& EmptyText();
  static const CObList& EmptyList();
  std::unique_ptr<CObList> m_pEmbeddedChildren;
  // Made when one of the texts or links is first set to something; never
  // shrinks.
  RareTexts& Texts();
  std::unique_ptr<RareTexts> m_pTexts;

  bool IsGroupOfSubtype(int subtype) { return m_nNodeKind == kNodeGroup && GetGroupSubtype() == subtype; }
};

// The element at the index of an object list, or null when out of range.
CObject* ObListGetAt(CObList& list, INT_PTR index);
// Walks index steps from the head; the out position receives the element's
// position; null (position untouched) when out of range.
CNode__* ListGetAtIndex(CObList& list, INT_PTR index, POSITION* positionOut = nullptr);

// A copy of a node and its subtree under the new parent (the clone factory);
// null when the node is null or cannot be copied.
CNode__* CloneNode(CNode__* node, CNode__* parent, int copyFlags);
// A copy of a geometry node; null when the source is null or no geometry.
CNode__* CloneGeometry(CNode__* geometry, CNode__* parent, int copyFlags);

// Makes the text a valid DEF name in place: characters other than letters,
// digits, '-' and '_' become '_', and an "A" goes in front when the first
// character is no letter. Returns whether the text changed.
bool MakeValidDefName(CString& name);
