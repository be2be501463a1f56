// What the scene model's setters need of the studio's later layers (the
// document, the property sheet). The scene model comes first in the layer
// order, so those layers install their functions here when they start; while
// nothing is installed the setters do without (no default naming, no page
// refresh) or fall back to the clone factory.
#pragma once

class CNode__;
class CGroup;
class CVrmlDoc;

// Gives a nameless node a default DEF name from the current document; null
// while there is no document.
using AssignDefaultNameFunc = void (*)(CNode__* node);
extern AssignDefaultNameFunc g_pfnAssignDefaultName;

// The document's duplication of a node with its carrier chain (no target
// parent, no selection); null falls back to the clone factory.
using DuplicateNodeFunc = CNode__* (*)(CVrmlDoc* document, CNode__* node);
extern DuplicateNodeFunc g_pfnDuplicateNode;

// Points every USE of the old node in the document's scene at the new one
// (a Shape's geometry was replaced).
using RedirectUsesFunc = void (*)(CVrmlDoc* document, CNode__* oldNode, CNode__* newNode);
extern RedirectUsesFunc g_pfnRedirectUses;

// Reloads the six face images of a Background after its face URLs changed.
using ReloadBackgroundFacesFunc = void (*)(CNode__* background);
extern ReloadBackgroundFacesFunc g_pfnReloadBackgroundFaces;

// Told after every reported transform change of a grouping node, so that an
// open animation page reloads its keys.
using TransformChangedFunc = void (*)(CGroup* group);
extern TransformChangedFunc g_pfnTransformChanged;

// The document's PROTO-apply state: while the document pushes the field
// values of a PROTO instance through the IS connections of the body, it keeps
// the instance's target node and the apply flag (bit 0) here and restores both
// afterwards. Everything runs on the user-interface thread.
struct ProtoApplyState {
  CNode__* m_pTarget = nullptr;
  int m_nApplyFlag = 0;
};
extern ProtoApplyState g_ProtoApplyState;

// The studio's "EnforceJointLimits" setting (section "Config", default 1).
bool JointLimitsEnforced();

// Copies an appearance's bump-map record (its class belongs to the view
// layer, which installs the function); while none is installed a copied
// appearance has no bump map.
class CObject;
using CopyBumpMapFunc = CObject* (*)(const CObject* record);
extern CopyBumpMapFunc g_pfnCopyBumpMap;

// Takes a node that is being deleted out of the application's queue of
// PROTO declarations and Inlines waiting to be loaded.
void DropQueuedProtoResolve(CObject* node);
