// The base of every node that holds children: the children list with its
// references and parent links, bboxCenter/bboxSize and a cached box, dirty
// bits passed down the tree, the generic update traversal that keeps one
// render group per path instance, the light group of the lights scoped to
// the group, and the select mechanism of Switch and LOD.
#pragma once

#include <list>

#include "engine/core/kvo_array.h"
#include "engine/nodes/kvo_child_list.h"
#include "engine/nodes/kvo_node.h"

class CKvoLightGroup;
class CKvoRenderGroup;

class KVO_API CKvoGroup : public CKvoNode {
    KVO_DECLARE_CLASS(CKvoGroup)

public:
    using ChildList = CKvoChildList;

    CKvoGroup();
    ~CKvoGroup() override;

    static CKvoClassMember m_fieldchildren;
    static CKvoClassMember m_fieldbboxCenter;
    static CKvoClassMember m_fieldbboxSize;
    static CKvoClassMember m_methodaddChildren;
    static CKvoClassMember m_methodremoveChildren;
    static CKvoClassMember m_methodset_children;
    static CKvoClassMember m_methodset_bboxCenter;
    static CKvoClassMember m_methodset_bboxSize;
    static CKvoClassMember m_callbackchildren_changed;
    static CKvoClassMember m_callbackbboxCenter_changed;
    static CKvoClassMember m_callbackbboxSize_changed;

    // Overrides of the node base.
    void SetChildDirty(std::uint32_t bits) override;
    void Realize() override;
    void Update() override;
    bool IsGroup() override;
    bool HasDescendant(CKvoNode* node) override;
    void PreTraverse() override;
    void Traverse(CKvoUpdateVisitor* visitor) override;
    void PostTraverse() override;
    void SetMatrixDirty() override;
    void SetBoundsDirty() override;
    void SetRealizeDirty() override;
    float GetRadius() override;
    void GetBoundingBox(CKvoBoundingBox* box) override;
    void GetObjectCenter(point3* center) override;
    int GetTriangleCount() override;
    void SetBaseUrl(CKvoString* url) override;

    virtual void SetChildrenDirty();
    // Null, the group itself and any ancestor of the group are refused.
    virtual void AddChild(CKvoNode* node);
    virtual void RemoveChild(CKvoNode* node);
    virtual void AddChildren(CKvoArray<CKvoNode*>* nodes);
    virtual void RemoveChildren(CKvoArray<CKvoNode*>* nodes);
    virtual void SetChildren(CKvoArray<CKvoNode*>* nodes);
    // Hands out a new array of the children with a reference for the caller.
    virtual void GetChildren(CKvoArray<CKvoNode*>** out);
    // The children member's getter: the same array, lent as every member
    // getter lends its value (fields and IS forwarding take their own
    // reference). The group keeps it until the next GetChildren.
    void LendChildren(CKvoArray<CKvoNode*>** out);
    virtual void ChildChanged(CKvoNode* node);
    virtual void NotifyChildren();
    virtual void SetGroupFlag(std::uint8_t flag);
    virtual std::uint8_t GetGroupFlag();
    virtual void SetBboxCenter(point3 center);
    virtual void GetBboxCenter(point3* center);
    virtual void GetBboxCenter2(point3* center);
    virtual void SetBboxSize(point3 size);
    virtual void GetBboxSize(point3* size);
    virtual void GetBboxSize2(point3* size);
    // True for a group that is drawn as a layer of its own (Layer2D,
    // Layer3D): its content stays out of the box and radius of the groups
    // above it, whose layer it is not drawn in.
    virtual bool IsSeparateLayer() { return false; }

    void RemoveAllChildren();
    // The render group of path instance i, made (owned by the instance) when
    // missing; an existing one takes the path.
    CKvoRenderGroup* GetRenderGroup(int i, CKvoNodePath& path);

    const ChildList& GetChildList() const { return m_children; }
    int GetChildCount() const { return static_cast<int>(m_children.size()); }
    // Made on first use: most groups of a big world never hold or pass on a
    // light before they are drawn.
    CKvoLightGroup* GetLightGroup() const;
    const ChildList& GetDirectionalLights() const;

    // The select mechanism: with the flag set only the selected child is
    // traversed (-1: none).
    void SetSelectFlag(bool on) { m_selectFlag = on ? 1 : 0; }
    bool GetSelectFlag() const { return m_selectFlag != 0; }
    void SetSelectedChild(int index) { m_selectedChild = index; }
    int GetSelectedChild() const { return m_selectedChild; }
    void SetNotifyFlag(bool on) { m_notify = on ? 1 : 0; }
    bool GetNotifyFlag() const { return m_notify != 0; }
    // The box as last computed; empty until one is.
    const CKvoBoundingBox& GetCachedBoundingBox() const;

protected:
    // Empties the children list (and the directional lights) into the
    // list given, each child unlinked but still referenced.
    void TakeChildren(ChildList& children);
    // The destructor's RemoveAllChildren: the children's references are
    // dropped in one loop for the whole world below, not per level.
    void ReleaseChildren();
    // The small members sit together so that no padding falls between
    // members: nearly every node of a world is a group.
    ChildList m_children;
    std::uint8_t m_groupFlag = 0;
    std::uint8_t m_notify = 1;
    // Set while AddChildren adds to a group not realized: its closing
    // SetChildrenDirty gives the added children their realize marks.
    std::uint8_t m_marksDeferred = 0;
    std::uint8_t m_selectFlag = 0;
    std::int32_t m_selectedChild = -1;
    // What nearly no group of a world is given, made when the first of it
    // is set, listened to or asked for: bboxCenter and bboxSize with their
    // callback lists, the children_changed list, the array last handed out
    // by GetChildren and the directional lights among the children (those
    // last three were a word each on every group).
    struct GroupExtras;
    GroupExtras* m_extrasOfGroup = nullptr;
    GroupExtras* ExtrasOfGroup();
    // The box as last computed, made when one is first computed: the Shapes
    // and Appearances of a world never compute one, and it was six words.
    struct CachedBox : public CKvoAllocated {
        CKvoBoundingBox box;
    };
    CachedBox* m_box = nullptr;
    CKvoBoundingBox& Box();
    mutable CKvoLightGroup* m_lightGroup = nullptr;
    static CKvoCallbackList* ChildrenChangedList(CKvoObject* object);
    // The bboxCenter_changed and bboxSize_changed lists.
    static CKvoCallbackList* BboxCenterChangedList(CKvoObject* object);
    static CKvoCallbackList* BboxSizeChangedList(CKvoObject* object);
};
