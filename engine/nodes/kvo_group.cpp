#include "engine/nodes/kvo_group.h"
#include "engine/nodes/kvo_tree_depth.h"

#include <cfloat>
#include <cstddef>

#include "engine/nodes/kvo_light.h"
#include "engine/render/kvo_render_graph.h"
#include "engine/render/kvo_update_visitor.h"

constinit CKvoClassMember CKvoGroup::m_fieldchildren =
    KvoFieldMember("children", eMFNode, &KvoGetterOf<&CKvoGroup::LendChildren>, &KvoSetterOf<&CKvoGroup::SetChildren>);
constinit CKvoClassMember CKvoGroup::m_fieldbboxCenter = KvoFieldMember(
    "bboxCenter", eSFVec3f, &KvoGetterOf<&CKvoGroup::GetBboxCenter>, &KvoSetterOf<&CKvoGroup::SetBboxCenter>);
constinit CKvoClassMember CKvoGroup::m_fieldbboxSize = KvoFieldMember(
    "bboxSize", eSFVec3f, &KvoGetterOf<&CKvoGroup::GetBboxSize>, &KvoSetterOf<&CKvoGroup::SetBboxSize>);
constinit CKvoClassMember CKvoGroup::m_methodaddChildren =
    KvoMethodMember("addChildren", eMFNode, &KvoSetterOf<&CKvoGroup::AddChildren>);
constinit CKvoClassMember CKvoGroup::m_methodremoveChildren =
    KvoMethodMember("removeChildren", eMFNode, &KvoSetterOf<&CKvoGroup::RemoveChildren>);
constinit CKvoClassMember CKvoGroup::m_methodset_children =
    KvoMethodMember("set_children", eMFNode, &KvoSetterOf<&CKvoGroup::SetChildren>);
constinit CKvoClassMember CKvoGroup::m_methodset_bboxCenter =
    KvoMethodMember("set_bboxCenter", eSFVec3f, &KvoSetterOf<&CKvoGroup::SetBboxCenter>);
constinit CKvoClassMember CKvoGroup::m_methodset_bboxSize =
    KvoMethodMember("set_bboxSize", eSFVec3f, &KvoSetterOf<&CKvoGroup::SetBboxSize>);
constinit CKvoClassMember CKvoGroup::m_callbackchildren_changed =
    KvoCallbackMember("children_changed", eMFNode, &CKvoGroup::ChildrenChangedList);
constinit CKvoClassMember CKvoGroup::m_callbackbboxCenter_changed =
    KvoCallbackMember("bboxCenter_changed", eSFVec3f, &CKvoGroup::BboxCenterChangedList);
constinit CKvoClassMember CKvoGroup::m_callbackbboxSize_changed =
    KvoCallbackMember("bboxSize_changed", eSFVec3f, &CKvoGroup::BboxSizeChangedList);

namespace {
CKvoClassMember* groupMembers[] = {&CKvoNode::m_fieldmetadata,
                                   &CKvoNode::m_methodset_metadata,
                                   &CKvoNode::m_callbackmetadata_changed,
                                   &CKvoGroup::m_fieldchildren,
                                   &CKvoGroup::m_fieldbboxCenter,
                                   &CKvoGroup::m_fieldbboxSize,
                                   &CKvoGroup::m_methodaddChildren,
                                   &CKvoGroup::m_methodremoveChildren,
                                   &CKvoGroup::m_methodset_children,
                                   &CKvoGroup::m_methodset_bboxCenter,
                                   &CKvoGroup::m_methodset_bboxSize,
                                   &CKvoGroup::m_callbackchildren_changed,
                                   &CKvoGroup::m_callbackbboxCenter_changed,
                                   &CKvoGroup::m_callbackbboxSize_changed};
}

KVO_IMPLEMENT_CLASS(CKvoGroup, CKvoNode, &KvoCreate<CKvoGroup>, groupMembers,
                    static_cast<std::int32_t>(sizeof groupMembers / sizeof groupMembers[0]))

// The bounds' defaults stand for an unset box: a size of -1 asks the
// children.
struct CKvoGroup::GroupExtras : public CKvoAllocated {
    static constexpr point3 kCenter{0, 0, 0};
    static constexpr point3 kSize{-1, -1, -1};
    point3 center = kCenter;
    point3 size = kSize;
    CKvoCallbackList centerChanged;
    CKvoCallbackList sizeChanged;
    CKvoCallbackList childrenChanged;
    CKvoArray<CKvoNode*>* childrenArray = nullptr;
    // Made with the first light.
    ChildList* directionalLights = nullptr;
};

CKvoCallbackList* CKvoGroup::ChildrenChangedList(CKvoObject* object)
{
    return &static_cast<CKvoGroup*>(object)->ExtrasOfGroup()->childrenChanged;
}

CKvoCallbackList* CKvoGroup::BboxCenterChangedList(CKvoObject* object)
{
    return &static_cast<CKvoGroup*>(object)->ExtrasOfGroup()->centerChanged;
}

CKvoCallbackList* CKvoGroup::BboxSizeChangedList(CKvoObject* object)
{
    return &static_cast<CKvoGroup*>(object)->ExtrasOfGroup()->sizeChanged;
}

CKvoGroup::CKvoGroup() = default;

CKvoGroup::GroupExtras* CKvoGroup::ExtrasOfGroup()
{
    if (!m_extrasOfGroup)
        m_extrasOfGroup = new GroupExtras;
    return m_extrasOfGroup;
}

CKvoBoundingBox& CKvoGroup::Box()
{
    if (!m_box)
        m_box = new CachedBox;
    return m_box->box;
}

const CKvoBoundingBox& CKvoGroup::GetCachedBoundingBox() const
{
    static const CKvoBoundingBox empty;
    return m_box ? m_box->box : empty;
}

namespace {
// The children that groups being destroyed on this thread let go of, waiting
// for their last reference to be dropped by the outermost such destructor:
// a deep world is released level after level in one loop, never one nested
// destructor per level.
thread_local std::vector<CKvoNode*, CKvoAllocator<CKvoNode*>>* t_pendingRelease = nullptr;
} // namespace

CKvoGroup::~CKvoGroup()
{
    ReleaseChildren();
    if (m_extrasOfGroup && m_extrasOfGroup->childrenArray)
        m_extrasOfGroup->childrenArray->UnRef();
    delete m_lightGroup;
    delete m_extrasOfGroup;
    delete m_box;
}

namespace {
// The engine allocator's own list of lights, for the groups that hold one.
CKvoGroup::ChildList* NewGroupLightList()
{
    void* place = KvoAllocate(sizeof(CKvoGroup::ChildList));
    return new (place) CKvoGroup::ChildList;
}

void DeleteGroupLightList(CKvoGroup::ChildList* lights)
{
    if (!lights)
        return;
    using List = CKvoGroup::ChildList;
    lights->~List();
    KvoFree(lights);
}
} // namespace

const CKvoGroup::ChildList& CKvoGroup::GetDirectionalLights() const
{
    static const ChildList none;
    return m_extrasOfGroup && m_extrasOfGroup->directionalLights ? *m_extrasOfGroup->directionalLights : none;
}

CKvoLightGroup* CKvoGroup::GetLightGroup() const
{
    if (!m_lightGroup)
        m_lightGroup = new CKvoLightGroup;
    return m_lightGroup;
}

void CKvoGroup::SetChildDirty(std::uint32_t bits)
{
    m_state |= bits;
    // A subtree whose nodes all hold the bits already is not walked: a world
    // that is built bottom up marks each group's subtree as it is added to
    // the next group, and again for the root.
    if ((bits & ~std::uint32_t{m_markedBelow}) == 0)
        return;
    // Depth first with a stack of its own, so that no depth of world runs
    // out of the thread's stack; each group's below marks are taken once
    // its children are all done.
    struct Frame {
        CKvoGroup* group;
        std::size_t next;
        std::uint32_t below;
    };
    std::vector<Frame, CKvoAllocator<Frame>> stack;
    stack.push_back({this, 0, eKvoStateAnyDirty});
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next == top.group->m_children.size()) {
            CKvoGroup* done = top.group;
            done->m_markedBelow = static_cast<std::uint8_t>(top.below);
            stack.pop_back();
            if (!stack.empty())
                stack.back().below &= MarkedThrough(done);
            continue;
        }
        CKvoNode* child = top.group->m_children[top.next++];
        if (child->IsGroup()) {
            auto* group = static_cast<CKvoGroup*>(child);
            group->m_state |= bits;
            if ((bits & ~std::uint32_t{group->m_markedBelow}) != 0) {
                stack.push_back({group, 0, eKvoStateAnyDirty});
                continue;
            }
        } else {
            child->SetChildDirty(bits);
        }
        top.below &= MarkedThrough(child);
    }
}

thread_local int CKvoTreeDepth::s_depth = 0;
thread_local bool CKvoTreeDepth::s_cut = false;

void CKvoGroup::Realize()
{
    CKvoTreeDepth depth;
    if (!depth.Within())
        return;
    CKvoNode::Realize();
    // By index, as every walk that calls into the children: a child that
    // adds a node to this group moves the others, and the node added is
    // walked too.
    for (std::size_t i = 0; i < m_children.size(); ++i) {
        CKvoNode* child = m_children[i];
        if (!child->IsRealized())
            child->Realize();
    }
}

void CKvoGroup::Update()
{
    ClearChanged();
}

bool CKvoGroup::IsGroup()
{
    return true;
}

bool CKvoGroup::HasDescendant(CKvoNode* node)
{
    CKvoTreeDepth depth;
    if (!depth.Within())
        return false;
    for (CKvoNode* child : m_children)
        if (child == node)
            return true;
    for (CKvoNode* child : m_children)
        if (child->HasDescendant(node))
            return true;
    return false;
}

void CKvoGroup::PreTraverse()
{
    CKvoTreeDepth depth;
    if (!IsRealized() || !depth.Within())
        return;
    CKvoNode::PreTraverse();
    if (!TestStateBits(eKvoStateAnyDirty))
        return;
    // A light group not made yet is empty already.
    if (m_lightGroup && TestStateBits(eKvoStateChildrenDirty))
        m_lightGroup->Clear();
    const bool all = TestStateBits(eKvoStateSubtree) != 0;
    for (std::size_t i = 0; i < m_children.size(); ++i) {
        CKvoNode* child = m_children[i];
        if (all || child->TestStateBits(eKvoStateAnyDirty))
            child->PreTraverse();
    }
    ClearStateBits(eKvoStateChanged | eKvoStateChildChanged);
}

void CKvoGroup::Traverse(CKvoUpdateVisitor* visitor)
{
    CKvoTreeDepth depth;
    if (!IsRealized() || !visitor || !depth.Within())
        return;
    CKvoRenderGroup* parentGroup = visitor->GetCurrentGroup();
    const bool realizing = TestStateBits(eKvoStateRealizeDirty) != 0;
    CKvoRenderGroup* rg;
    sKvoPathInstance* record;
    if (realizing) {
        const int i = m_currentInstance++;
        rg = GetRenderGroup(i, visitor->GetNodePath());
        record = InstanceRecord(i);
    } else {
        record = FindInstanceRecord(visitor->GetNodePath());
        rg = record ? static_cast<CKvoRenderGroup*>(record->data) : nullptr;
    }
    if (!rg)
        return;
    rg->SetCollide(visitor->GetCollide());
    if (realizing && parentGroup)
        parentGroup->AddChild(rg);
    if (!TestStateBits(eKvoStateTraverse))
        return;

    visitor->SetCurrentGroup(rg);
    visitor->PushPath(this, record);
    if (TestStateBits(eKvoStateChildrenDirty)) {
        rg->RemoveAllChildren();
        CKvoNode* owner = parentGroup ? parentGroup->GetOwner() : nullptr;
        if (owner != this) {
            GetLightGroup()->Clear();
            m_lightGroup->SetParent(owner && owner->IsGroup() ? static_cast<CKvoGroup*>(owner)->GetLightGroup()
                                                              : nullptr);
        }
    }
    if (TestStateBits(eKvoStateMatrixDirty) && m_box && !m_box->box.IsEmpty()) {
        matrix4 world;
        visitor->GetWorldMatrix(&world);
        CKvoBoundingBox box = m_box->box;
        for (point3& p : box.m_points)
            p = world * p;
        rg->SetBoundingBox(box);
    }
    const bool all = TestStateBits(eKvoStateSubtree) != 0;
    int index = 0;
    for (std::size_t i = 0; i < m_children.size(); ++i) {
        CKvoNode* child = m_children[i];
        const bool skip = m_selectFlag && index != m_selectedChild;
        ++index;
        if (skip)
            continue;
        if (all || child->TestStateBits(eKvoStateTraverse))
            child->Traverse(visitor);
    }
    visitor->SetCurrentGroup(parentGroup);
    visitor->PopPath();
}

void CKvoGroup::PostTraverse()
{
    CKvoTreeDepth depth;
    if (!IsRealized() || !depth.Within())
        return;
    if (TestStateBits(eKvoStateTraverse)) {
        const bool all = TestStateBits(eKvoStateSubtree) != 0;
        for (std::size_t i = 0; i < m_children.size(); ++i) {
            CKvoNode* child = m_children[i];
            if (all || child->TestStateBits(eKvoStateTraverse))
                child->PostTraverse();
        }
        ClearStateBits(eKvoStateTraverse);
    }
    CKvoNode::PostTraverse();
}

void CKvoGroup::SetMatrixDirty()
{
    SetStateBits(eKvoStateMatrixDirty);
    SetStateDirty(eKvoStateChildMatrixDirty);
    for (CKvoNode* child : m_children)
        child->SetChildDirty(eKvoStateMatrixDirty);
}

void CKvoGroup::SetBoundsDirty()
{
    SetStateBits(eKvoStateChanged | eKvoStateMatrixDirty);
    SetStateDirty(eKvoStateChildChanged | eKvoStateChildMatrixDirty);
    for (CKvoNode* child : m_children)
        child->SetChildDirty(eKvoStateMatrixDirty);
}

void CKvoGroup::SetRealizeDirty()
{
    SetStateBits(eKvoStateRealizeDirty);
    SetStateDirty(eKvoStateChildRealizeDirty);
    for (CKvoNode* child : m_children)
        child->SetChildDirty(eKvoStateRealizeDirty);
}

void CKvoGroup::SetChildrenDirty()
{
    SetStateBits(eKvoStateChildrenDirty);
    // Every child's child-realize mark goes up through this group to each
    // ancestor: that line is marked here once, with the children mark,
    // instead of once per child. The marks only add bits, so the states
    // reached are the same.
    SetStateDirty(m_children.empty() ? eKvoStateChildChildrenDirty
                                     : eKvoStateChildChildrenDirty | eKvoStateChildRealizeDirty);
    // Each child's children mark and its realize marks (SetRealizeDirty:
    // realize-dirty on the child and its subtree, child-realize-dirty on the
    // child and every ancestor) in one walk of its subtree: a world of many
    // shapes would otherwise be walked twice from end to end. The marks only
    // add bits, so their order changes nothing.
    //
    // A group of many children (a world's root) has them all out of the
    // cache by the time it is marked, and each is a wait on memory; the
    // child a few places ahead is fetched meanwhile: the words the marks
    // read (its class, state, below marks and parents, and its own
    // children when it is a group, at the same places as in this group).
    const char* self = reinterpret_cast<const char*>(static_cast<CKvoNode*>(this));
    const std::ptrdiff_t stateAt = reinterpret_cast<const char*>(&m_state) - self;
    const std::ptrdiff_t markedAt = reinterpret_cast<const char*>(&m_markedBelow) - self;
    const std::ptrdiff_t childrenAt = reinterpret_cast<const char*>(&m_children) - self;
    constexpr int kAhead = 4;
    auto ahead = m_children.begin();
    for (int i = 0; i < kAhead && ahead != m_children.end(); ++i)
        ++ahead;
    // What every child's subtree holds once marked: the group's below marks.
    std::uint32_t below = eKvoStateAnyDirty;
    for (CKvoNode* child : m_children) {
        if (ahead != m_children.end()) {
            const char* next = reinterpret_cast<const char*>(*ahead);
            __builtin_prefetch(next);
            __builtin_prefetch(next + stateAt);
            __builtin_prefetch(next + markedAt);
            __builtin_prefetch(next + childrenAt);
            ++ahead;
        }
        child->SetChildDirty(eKvoStateChildrenDirty | eKvoStateRealizeDirty);
        SetStateDirtyBelow(child, this, eKvoStateChildRealizeDirty);
        below &= MarkedThrough(child);
    }
    m_markedBelow = static_cast<std::uint8_t>(below);
}

float CKvoGroup::GetRadius()
{
    if (GetCachedBoundingBox().IsEmpty())
        GetBoundingBox(nullptr);
    point3 mn, mx;
    GetCachedBoundingBox().GetMinMax(mn, mx);
    return (mx - mn).Mag() * 0.5f;
}

void CKvoGroup::GetBoundingBox(CKvoBoundingBox* box)
{
    CKvoTreeDepth depth;
    if (!depth.Within()) {
        if (box)
            *box = CKvoBoundingBox();
        return;
    }
    const point3 size = m_extrasOfGroup ? m_extrasOfGroup->size : GroupExtras::kSize;
    if (size.x == -1.0f || size.y == -1.0f || size.z == -1.0f) {
        // Only grouping children carry a box of their own; a nested layer
        // is drawn apart and keeps its box to itself.
        bool first = true;
        for (std::size_t i = 0; i < m_children.size(); ++i) {
            CKvoNode* child = m_children[i];
            CKvoClass* cls = child->GetClass();
            if (!cls || !cls->IsA(CKvoGroup::GetClassData()))
                continue;
            if (static_cast<CKvoGroup*>(child)->IsSeparateLayer())
                continue;
            CKvoBoundingBox b;
            child->GetBoundingBox(&b);
            if (b.IsEmpty())
                continue;
            if (first)
                Box() = b;
            else
                m_box->box.Merge(b);
            first = false;
        }
    } else {
        Box().SetCenterSize(m_extrasOfGroup->center, m_extrasOfGroup->size);
    }
    if (box)
        *box = GetCachedBoundingBox();
}

void CKvoGroup::GetObjectCenter(point3* center)
{
    if (GetCachedBoundingBox().IsEmpty())
        GetBoundingBox(nullptr);
    if (!center || GetCachedBoundingBox().IsEmpty())
        return;
    point3 mn, mx;
    GetCachedBoundingBox().GetMinMax(mn, mx);
    *center = (mn + mx) * 0.5f;
}

int CKvoGroup::GetTriangleCount()
{
    CKvoTreeDepth depth;
    if (!depth.Within())
        return 0;
    int n = 0;
    for (std::size_t i = 0; i < m_children.size(); ++i) {
        CKvoNode* child = m_children[i];
        n += child->GetTriangleCount();
    }
    return n;
}

void CKvoGroup::SetBaseUrl(CKvoString* url)
{
    CKvoTreeDepth depth;
    if (!depth.Within())
        return;
    for (std::size_t i = 0; i < m_children.size(); ++i) {
        CKvoNode* child = m_children[i];
        child->SetBaseUrl(url);
    }
}

void CKvoGroup::AddChild(CKvoNode* node)
{
    // A group may not hold itself or an ancestor: marking and traversal
    // would never end. A group that nothing holds yet (every group while a
    // world is built) has no ancestor, and the walk is not called at all.
    if (!node || node == this || (!m_parents.empty() && HasAncestor(node)))
        return;
    // AddParent's marks are the realize marks that SetChildrenDirty gives
    // every child. When that follows (below, or at the end of AddChildren)
    // with nothing realized in between, the child's subtree is walked once,
    // there, instead of twice.
    const bool realize = IsRealized() && !node->IsRealized();
    if (!realize && (m_notify || m_marksDeferred))
        node->LinkParent(this);
    else
        node->AddParent(this);
    KvoNodeObject(node)->Ref();
    m_children.push_back(node);
    // The group's below marks keep only what the child's subtree holds.
    if (const std::uint32_t lost = m_markedBelow & ~MarkedThrough(node)) {
        m_markedBelow = static_cast<std::uint8_t>(m_markedBelow & ~lost);
        if (!m_parents.empty())
            DropMarkedBelow(lost);
    }
    if (realize)
        node->Realize();
    if (CKvoNode* impl = node->GetImplementation(); impl && KvoIsNodeOf(impl, CKvoDirectionalLight::GetClassData())) {
        GroupExtras* extras = ExtrasOfGroup();
        if (!extras->directionalLights)
            extras->directionalLights = NewGroupLightList();
        KvoNodeObject(impl)->Ref();
        extras->directionalLights->push_back(impl);
    }
    if (m_notify)
        SetChildrenDirty();
}

void CKvoGroup::RemoveChild(CKvoNode* node)
{
    if (!node)
        return;
    int removed = 0;
    for (auto it = m_children.begin(); it != m_children.end();) {
        if (*it == node) {
            it = m_children.erase(it);
            ++removed;
        } else {
            ++it;
        }
    }
    if (!removed)
        return;
    ChildList* lights = m_extrasOfGroup ? m_extrasOfGroup->directionalLights : nullptr;
    if (CKvoNode* impl = lights ? node->GetImplementation() : nullptr) {
        for (auto it = lights->begin(); it != lights->end();) {
            if (*it == impl) {
                it = lights->erase(it);
                KvoNodeObject(impl)->UnRef();
            } else {
                ++it;
            }
        }
    }
    node->RemoveParent(this);
    for (int i = 0; i < removed; ++i)
        KvoNodeObject(node)->UnRef();
    if (m_notify)
        SetChildrenDirty();
}

void CKvoGroup::TakeChildren(ChildList& children)
{
    children.swap(m_children);
    ChildList* lights = nullptr;
    if (m_extrasOfGroup)
        std::swap(lights, m_extrasOfGroup->directionalLights);
    if (lights)
        for (CKvoNode* light : *lights)
            KvoNodeObject(light)->UnRef();
    DeleteGroupLightList(lights);
    for (CKvoNode* child : children)
        child->RemoveParent(this);
}

void CKvoGroup::ReleaseChildren()
{
    ChildList children;
    TakeChildren(children);
    if (t_pendingRelease) {
        for (CKvoNode* child : children)
            t_pendingRelease->push_back(child);
        return;
    }
    std::vector<CKvoNode*, CKvoAllocator<CKvoNode*>> pending(children.begin(), children.end());
    t_pendingRelease = &pending;
    while (!pending.empty()) {
        CKvoNode* child = pending.back();
        pending.pop_back();
        KvoNodeObject(child)->UnRef();
    }
    t_pendingRelease = nullptr;
}

void CKvoGroup::RemoveAllChildren()
{
    ChildList children;
    TakeChildren(children);
    for (CKvoNode* child : children)
        KvoNodeObject(child)->UnRef();
    SetChildrenDirty();
}

void CKvoGroup::AddChildren(CKvoArray<CKvoNode*>* nodes)
{
    m_notify = 0;
    // Only additions come before the closing marks, so every child added
    // is still a child there and takes its realize marks then.
    // (An addition that throws leaves the group marking as it goes.)
    struct Deferral {
        std::uint8_t& flag;
        ~Deferral() { flag = 0; }
    } deferral{m_marksDeferred};
    m_marksDeferred = IsRealized() ? 0 : 1;
    if (nodes) {
        // A world's root takes all its nodes at once: one block for them,
        // not a copy into fresh pages at every doubling.
        m_children.reserve(m_children.size() + nodes->size());
        for (CKvoNode* node : *nodes)
            AddChild(node);
    }
    m_marksDeferred = 0;
    m_notify = 1;
    SetChildrenDirty();
}

void CKvoGroup::RemoveChildren(CKvoArray<CKvoNode*>* nodes)
{
    m_notify = 0;
    if (nodes)
        for (CKvoNode* node : *nodes)
            RemoveChild(node);
    m_notify = 1;
    SetChildrenDirty();
}

void CKvoGroup::SetChildren(CKvoArray<CKvoNode*>* nodes)
{
    // The array may be the cached children array, which the removal below
    // would not touch, or any array the caller keeps.
    if (nodes)
        nodes->Ref();
    RemoveAllChildren();
    AddChildren(nodes);
    if (nodes)
        nodes->UnRef();
}

void CKvoGroup::GetChildren(CKvoArray<CKvoNode*>** out)
{
    auto* array = new CKvoArray<CKvoNode*>(m_children.size());
    for (CKvoNode* child : m_children)
        array->push_back(child);
    GroupExtras* extras = ExtrasOfGroup();
    if (extras->childrenArray)
        extras->childrenArray->UnRef();
    extras->childrenArray = array;
    if (out) {
        array->Ref();
        *out = array;
    }
}

void CKvoGroup::LendChildren(CKvoArray<CKvoNode*>** out)
{
    CKvoArray<CKvoNode*>* array = nullptr;
    GetChildren(&array);
    if (array)
        array->UnRef();
    if (out)
        *out = array;
}

void CKvoGroup::ChildChanged(CKvoNode*) {}

void CKvoGroup::NotifyChildren()
{
    for (std::size_t i = 0; i < m_children.size(); ++i) {
        CKvoNode* child = m_children[i];
        child->ParentChanged(this);
    }
}

void CKvoGroup::SetGroupFlag(std::uint8_t flag)
{
    m_groupFlag = flag;
}

std::uint8_t CKvoGroup::GetGroupFlag()
{
    return m_groupFlag;
}

void CKvoGroup::SetBboxCenter(point3 center)
{
    ExtrasOfGroup()->center = center;
    SetMatrixDirty();
    m_extrasOfGroup->centerChanged.CallCallbacks(&m_extrasOfGroup->center);
}

void CKvoGroup::GetBboxCenter(point3* center)
{
    if (center)
        *center = m_extrasOfGroup ? m_extrasOfGroup->center : GroupExtras::kCenter;
}

void CKvoGroup::GetBboxCenter2(point3* center)
{
    GetBboxCenter(center);
}

void CKvoGroup::SetBboxSize(point3 size)
{
    ExtrasOfGroup()->size = size;
    SetMatrixDirty();
    m_extrasOfGroup->sizeChanged.CallCallbacks(&m_extrasOfGroup->size);
}

void CKvoGroup::GetBboxSize(point3* size)
{
    if (size)
        *size = m_extrasOfGroup ? m_extrasOfGroup->size : GroupExtras::kSize;
}

void CKvoGroup::GetBboxSize2(point3* size)
{
    GetBboxSize(size);
}

CKvoRenderGroup* CKvoGroup::GetRenderGroup(int i, CKvoNodePath& path)
{
    if (CKvoInstanceData* data = ReuseInstance(i, path))
        return static_cast<CKvoRenderGroup*>(data);
    auto* rg = new CKvoRenderGroup;
    rg->SetOwner(this);
    AddInstance(rg, path);
    return rg;
}
