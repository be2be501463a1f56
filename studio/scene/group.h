// The one grouping node class: every X3D grouping node, told apart by its
// subtype; Transform groups (subtype 3) also carry a single node as wrappers.
#pragma once

#include <memory>

#include "studio/scene/generic_node.h"
#include "studio/scene/node_base.h"


enum GroupSubtype : std::int32_t {
  kGroupPlain = 0, kGroupAnchor = 1, kGroupBillboard = 2, kGroupTransform = 3, kGroupVertebra = 4,
  kGroupLOD = 5, kGroupSwitch = 6, kGroupLODLevel = 7, kGroupCollision = 8, kGroupLayer2D = 9,
  kGroupLayer3D = 10, kGroupLayoutGroup = 11, kGroupScreenGroup = 12, kGroupCADAssembly = 13,
  kGroupCADFace = 14, kGroupCADLayer = 15, kGroupCADPart = 16
};

// The settings only some groups use: the Layer and Layout values, the CAD
// name, the Anchor parameter and the Billboard axis; the defaults are those
// of every group.
struct CGroupSettings {
  double m_AxisOfRotation[3] = {0, 0, 0};
  double m_LayoutRegion[4] = {1, 1, 1, 1};
  std::int32_t m_nLayerType = 0;
  std::int32_t m_nAutoOrient = 0;
  double m_dTransparency = 0.0;
  double m_Offset[2] = {0, 0};
  double m_Size[2] = {1, 1};
  std::int32_t m_OffsetUnits[2] = {1, 1};
  std::int32_t m_SizeUnits[2] = {1, 1};
  std::int32_t m_Align[2] = {1, 1};
  std::int32_t m_ScaleMode[2] = {2, 2};
  CString m_strCADName;
  CString m_strParameter;

  bool operator==(const CGroupSettings&) const = default;
};

// The settings with the interface field names of a PROTO instance's carrier
// (see CGroup::kCarrierBoundChannel), which a copy of the settings leaves.
struct CGroupExtra : CGroupSettings {
  CString m_strTexts[4];
};

class CGroup : public CNode__ {
  DECLARE_SERIAL(CGroup)
 public:
  CGroup();
  // A group with the given 3x4 matrix attached under the parent; with a
  // linked node, a Transform wrapper whose first child is that node.
  CGroup(const double* matrix, CNode__* parent, CNode__* linkedNode);
  ~CGroup() override;
  void Serialize(CArchive& ar) override;

  CString& GetTypeName(CString& text, int elementName) override;
  int GetTreeImage(int selected) override;
  // 42 Layer2D, 41 Layer3D, 43 LayoutGroup, 8 any other group.
  int GetPageImage() override;
  // 4 for a Layer2D, Layer3D or LayoutGroup, else the stored category.
  int GetCategory() override;
  void GetBoundingBox(double* boxMin, double* boxMax, CVrmlView* view, int flags) override;
  // The export of the group (studio/export).
  int Write(CSceneWriter* writer) override;
  // drawing
  void Draw(CVrmlView* view, int flags) override;
  // Places a Layout group, ScreenGroup or Billboard for the view before its
  // children are drawn (studio/view).
  void UpdatePlacement(CVrmlView* view, bool selected);
  // The nearest ancestor that is a Layer2D or a LayoutGroup, or null.
  CGroup* FindLayoutParent();
  // Places a Layer2D group over the window by its Layout fields (studio/view).
  CViewData* DrawLayer(CVrmlView* view, int flags) override;
  bool IsChildNode() override { return true; }
  // Reads the body of a classic grouping node up to its closing brace.
  int ReadVrml(CVrmlParse* reader) override;
  // Reads the group's fields by subtype and its children (studio/import).
  bool ReadXml(CXmlParse* context, IXMLDOMNode* element) override;
  bool IsTriggerable() override { return m_nSubtype != kGroupLOD; }
  // ---- behaviour (studio/animation) ----
  // A Switch keeps its choice, a group with option bit 2 its transform, for
  // the end of the simulation.
  void StartBehavior(int timeMs, CObList* savedStates) override;
  void StopBehavior(CObList* savedStates) override;
  int Fire(int action, int timeMs, CVrmlDoc* document, CTrigger* entry, CNode__* source, int value,
           const double* data) override;
  CString GetActionName(int action, int generic) override;
  bool CanAddChild() override { return m_nLocked == 0; }
  int GetChildAt(int index, CNodeListItem* item) override;
  int CollectChildren(CObList& list, bool clear) override;
  // The H-Anim fields of the H-Anim classes, before (after false) or after
  // the children.
  virtual void WriteHAnimFields(CSceneWriter*, bool /*after*/) {}
  // translation, rotation, scaleOrientation, scale and center, each left out
  // at its default.
  void WriteTransformFields(CSceneWriter* writer);
  // Whether the H-Anim writers leave the group's own node out.
  bool OmitsOwnNode(CSceneWriter* writer);
  // The children of a humanoid without a linked group: the Viewpoints under
  // "viewpoints", the others under "skeleton" (studio/export).
  void WriteHumanoidChildren(CSceneWriter* writer);

  void AddChild(CNode__* node);
  CNode__* GetChoiceNode(int index);
  void SetBoundsFromExtent(const double* minimum, const double* maximum);
  bool ReplaceChild(CNode__* newChild, CNode__* oldChild);
  // Derives translation, rotation and scale from a 4x3 matrix (three basis
  // rows, then the translation row) and rebuilds the group's matrix.
  int SetTransformFromMatrix(const double* matrix, bool rotationOnly, int ignoreMask);
  // Rebuilds the matrix from translation, rotation, center and scale.
  void RebuildMatrix();

  // ---- copying ----
  // Copies the group with its children (only the settings with bit 0 of the
  // copy flags, unless the source is a Transform group).
  CGroup(const CGroup* source, CNode__* newParent, int copyFlags);
  // The group's own settings, not its children, linked node, Layout node,
  // cross-section record or texts.
  void CopyFrom(const CGroup* source);

  // ---- the transform setter; each part may be null (left alone) ----
  int SetNodeTransform(const double* translation, const double* rotation, const double* center,
                       const double* scale, int ignoreMask, int quiet);
  int ResetTransform();
  int ResetTransformQuiet();
  // The identity transform whatever the constraint mask, without a change
  // notification; then every part of the transform is locked (mask 4095).
  void ResetAndLockTransform();
  // The record: translation (3), center (3), scale (3), rotation (4).
  int SetTransformFromRecord(const double* record, int ignoreMask, int quiet);
  // Translation, rotation and scale of an animation key (a CKeyData).
  int ApplyKey(const CObject* key);
  // All four parts of the nearest Transform or vertebra group at or above
  // the node; 0 when there is none.
  int CopyTransformOf(CNode__* node);
  // The transform record: translation, center, scale, rotation (studio/document).
  void GetTransformRecord(double* record) const;
  int SetRotation(const double* rotation);
  int SetConstraintMask(int mask, bool combine);
  int SetConstraintBits(int mask, bool on);

  // ---- the other setters ----
  int SetSubtypeAndAnchor(int subtype, const char* description, const char* url, const char* parameter);
  int SetWhichChoice(int index);
  // export
  // An LOD's level for the viewer position and the group's world matrix
  // (3x4, translation last): made the active child and returned; 0 when
  // unchanged (studio/export).
  int UpdateLodLevel(const double* viewer, const double* matrix);
  CGroup* AddChoice();
  int SetLodRange(double range);
  int SetLocked(int locked);
  int SetCollide(int collide);
  int SetAxisOfRotation(const double* axis);
  int SetHideOnExport(int hide);
  // The group owns the record; a replaced record is deleted.
  int SetWizardData(CObject* record);

  // ---- field exchange by X3D field name ----
  bool SetFieldFromAttribute(CVrmlDoc* document, const char* fieldName, CField* value, int flags) override;
  // The transform parts named in the mask (1 translation, 2 rotation, 4
  // scale, 8 center).
  bool ExchangeTransformPart(CVrmlDoc* document, const char* fieldName, CField* value, int flags, int partMask);
  // Appends the nodes as children, each grouping node that is no Transform
  // wrapped in a new Transform group.
  void AppendChildrenWrapped(CObList& nodes);

  // Most groups are carrier Transforms with one child: list nodes come in
  // blocks of four.
  CObList m_Children{4};
  CNode__* m_pLinkedNode = nullptr;
  CGenericNode m_LayoutNode{"Layout"};
  // A PROTO instance's carrier: bit 8 + ch of m_nOptions marks channel ch
  // (0 translation, 1 rotation, 2 scale, 3 center) as bound to the
  // instance's interface field named by m_strTexts[ch] of the extra part.
  static constexpr std::uint32_t kCarrierBoundChannel = 0x100;
  static constexpr std::uint32_t kCarrierBoundMask = 0xF00;
  // The extra part, which most groups never need: Extra() makes it on first
  // use (for writing); GetExtra() reads it, or the defaults while there is
  // none. A group without the part equals one whose part holds the defaults.
  CGroupExtra& Extra();
  const CGroupExtra& GetExtra() const;
  double m_Translation[3] = {0, 0, 0};
  double m_Rotation[4] = {0, 0, 1, 0};
  double m_ScaleOrientation[4] = {0, 0, 1, 0};
  double m_Scale[3] = {1, 1, 1};
  double m_Center[3] = {0, 0, 0};
  double m_Matrix[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  double m_BBoxSize[3] = {-1, -1, -1};
  double m_BBoxCenter[3] = {0, 0, 0};
  double m_dRange = 1.0;
  std::int32_t m_nWhichChoice = 0;
  std::int32_t m_nSavedWhichChoice = 0;
  std::int32_t m_nLocked = 0;
  std::int32_t m_nCollide = 0;
  std::uint32_t m_nOptions = 0;
  std::int32_t m_bIdentity = 0;
  CObject* m_pTextWizard = nullptr;  // a CTextWizardData record, owned
  std::int32_t m_nConstraintMask = 0;
  std::int32_t m_nHideOnExport = 0;
  std::int32_t m_nStoredInteger = 0;
  std::int32_t m_nOwningView = 0;
  std::int32_t m_nVisibleCount = 0;
  std::int32_t m_nSubtype = 0;
  std::int32_t* m_pVisible = nullptr;
  // The range list of an imported LOD, owned, until the import's fix-up
  // gives the ranges to the levels; never stored in the world file.
  std::int32_t m_nPendingRangeCount = 0;
  double* m_pPendingRanges = nullptr;
  std::int32_t m_nExtra1 = 0;
  std::int32_t m_nExtra2 = 0;
  CString m_strDescription;
  CString m_strUrl;
  CObject* m_pCrossSection = nullptr;  // a C2DData record, owned

 private:
  void SetUpLayoutNode();
  std::unique_ptr<CGroupExtra> m_pExtra;
};

// The Layout and layer keywords as codes, decided by the first letter in
// either case: align B or L 0, R or T 2, else 1; scaleMode F 2, P 1, S 3,
// else 0; units F 1, P 2, else 0; layer type B 1, M 2, else 0.
int ParseLayoutAlign(const CString& text);
int ParseLayoutScaleMode(const CString& text);
int ParseLayoutUnits(const CString& text);
int ParseLayerType(const CString& text);

// Whether the node is a view's background layer (a group with an owning
// view) or the Transform that carries one: the editor's own, never part of
// a saved or exported world.
inline bool IsViewLayerNode(CNode__* node) {
  CNode__* resolved = node ? node->ResolveLinkedNode() : nullptr;
  CGroup* group = resolved && resolved->m_nNodeKind == kNodeGroup ? resolved->AsGroup() : nullptr;
  return group && group->m_nOwningView != 0;
}
