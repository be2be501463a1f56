// The base of every node that holds children: the children list with its
// references and parent links, bboxCenter/bboxSize and a cached box, dirty
// bits passed down the tree, the generic update traversal that keeps one
// render group per path instance, the light group of the lights scoped to
// the group, and the select mechanism of Switch and LOD.
#pragma once

#include <list>

#include "engine/core/kvo_array.h"
#include "engine/nodes/kvo_node.h"

class CKvoLightGroup;
class CKvoRenderGroup;

class KVO_API CKvoGroup : public CKvoNode {
    KVO_DECLARE_CLASS(CKvoGroup)

public:
    using ChildList = std::list<CKvoNode*, CKvoAllocator<CKvoNode*>>;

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
    // The box as last computed.
    const CKvoBoundingBox& GetCachedBoundingBox() const { return m_box; }

protected:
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
    // The array last handed out by GetChildren; null until then.
    CKvoArray<CKvoNode*>* m_childrenArray = nullptr;
    // bboxCenter and bboxSize and their callback lists, made when either is
    // first set or listened to: nearly no group of a world is given them,
    // and they were eight words on each.
    struct BoundsHint;
    BoundsHint* m_bounds = nullptr;
    BoundsHint* Bounds();
    CKvoBoundingBox m_box;
    // The directional lights among the children, made with the first one:
    // few groups ever hold one.
    ChildList* m_directionalLights = nullptr;
    mutable CKvoLightGroup* m_lightGroup = nullptr;
    CKvoCallbackList m_childrenChanged;
    // The bboxCenter_changed and bboxSize_changed lists live in the box
    // hint block, made for the first listener as for the first value.
    static CKvoCallbackList* BboxCenterChangedList(CKvoObject* object);
    static CKvoCallbackList* BboxSizeChangedList(CKvoObject* object);
};
