// The base of every scene node: parents, the state word of dirty bits and
// its markers, path instances (one render-graph object per path by which the
// update traversal reaches the node), the queue of deferred events, the
// metadata field and the per-frame hooks that layers and the update visitor
// call.
#pragma once

#include <cstdint>
#include <deque>
#include <list>
#include <type_traits>
#include <unordered_set>
#include <vector>

#include "engine/core/kvo_allocator.h"
#include "engine/core/kvo_bounding_box.h"
#include "engine/core/kvo_object.h"
#include "engine/core/kvo_string.h"
#include "engine/core/point3.h"

class CKvoField;
class CKvoGroup;
class CKvoLayer;
class CKvoNode;
class CKvoProto;
class CKvoScene;
class CKvoTransform;
class CKvoUpdateVisitor;
class CKvoWorld;

// Bits of the state word.
enum eKvoNodeState : std::uint32_t {
    eKvoStateChanged = 1,
    eKvoStateChildChanged = 2,
    eKvoStateMatrixDirty = 4,
    eKvoStateChildMatrixDirty = 8,
    eKvoStateChildrenDirty = 16,
    eKvoStateChildChildrenDirty = 32,
    eKvoStateRealizeDirty = 64,
    eKvoStateChildRealizeDirty = 128,
    eKvoStateSolidChanged = 256,
    // Any dirty bit of 0-7.
    eKvoStateAnyDirty = 0xFF,
    // Anything that needs a Traverse (bits 2-7).
    eKvoStateTraverse = 0xFC,
    // The node's own matrix, children and realize bits: its whole subtree
    // must be visited.
    eKvoStateSubtree = 0x54,
    eKvoStateRealize = 0xC0
};

struct sKvoPathInstance;

// The path of grouping nodes from the outermost one down to the parent of
// the node being visited. The traversal's path also knows, for each group on
// it, the path instance of that group it is in, so that what a node keeps of
// the path is a link to its parent's instance.
class KVO_API CKvoNodePath {
public:
    int GetSize() const { return static_cast<int>(m_groups.size()); }
    CKvoGroup* operator[](int i) const { return m_groups[static_cast<std::size_t>(i)]; }
    void Add(CKvoGroup* group) { Add(group, nullptr); }
    // The group and its path instance under the path so far (null when not
    // known).
    void Add(CKvoGroup* group, sKvoPathInstance* instance)
    {
        m_groups.push_back(group);
        m_instances.push_back(instance);
    }
    // The instance of group i that the path runs through; null when not known.
    sKvoPathInstance* InstanceAt(int i) const { return m_instances[static_cast<std::size_t>(i)]; }
    // Nothing on an empty path.
    void RemoveLast()
    {
        if (!m_groups.empty()) {
            m_groups.pop_back();
            m_instances.pop_back();
        }
    }
    void Clear()
    {
        m_groups.clear();
        m_instances.clear();
    }
    // Same length and the same groups in the same order.
    bool operator==(const CKvoNodePath& other) const { return m_groups == other.m_groups; }

private:
    std::vector<CKvoGroup*, CKvoAllocator<CKvoGroup*>> m_groups;
    std::vector<sKvoPathInstance*, CKvoAllocator<sKvoPathInstance*>> m_instances;
};

// The render-graph object that one path instance of a node owns: a render
// group, a drawable, a render light or a sensor's record. Deleted through its
// virtual destructor with the node.
class KVO_API CKvoInstanceData : public CKvoAllocated {
public:
    virtual ~CKvoInstanceData();
};

// One path by which the traversal reached the node, and what the node made
// for it. The path is kept as the parent group and the parent's own path
// instance it was reached under (the path to the parent), so a record takes
// the same room at any depth and shared paths are kept once; a path whose
// parent instance is not known (one made by hand) is kept as a copy.
struct KVO_API sKvoPathInstance : public CKvoAllocated {
    CKvoInstanceData* data = nullptr;
    CKvoGroup* parent = nullptr;
    const sKvoPathInstance* up = nullptr;
    std::int32_t length = 0;
    CKvoNodePath* copy = nullptr;
    ~sKvoPathInstance() { delete copy; }
    // Takes the path.
    void SetPath(const CKvoNodePath& path);
    // True when the path kept is the one given.
    bool HasPath(const CKvoNodePath& path) const;
};

enum eKvoLentState : std::uint8_t {
    eKvoNotLent = 0,    // the queue copies the record
    eKvoLentIdle = 1,   // with its owner
    eKvoLentQueued = 2, // in a queue or being handled
    eKvoLentOrphan = 3  // its owner is gone: the queue frees it when done
};

// An event waiting for delivery to a node's event in: what a deferred route
// records when its source fires. The value holder is a field of the member's
// type.
struct KVO_API sKvoEvent {
    CKvoNode* target = nullptr;
    CKvoClassMember* member = nullptr;
    CKvoField* value = nullptr;
    // Who queued the event (a route), so that its events can be taken back
    // when it goes away; null when nobody needs to.
    const void* origin = nullptr;
    // An event record that its owner lends to the queue instead of having
    // it copied: the queue keeps the record itself while it is queued or
    // being handled, then hands it back, or frees it (value included) when
    // the owner gave it up meanwhile.
    eKvoLentState lent = eKvoNotLent;
};

// A short list of pointers of which nearly every node holds one entry (its
// parent, its path instance): the first entry is kept in place, so such a
// list allocates nothing and is two words where a list or a vector would
// allocate and carry three. Entries may not be added or removed while the
// list is walked (nothing that walks one does).
template <class T>
class CKvoShortList {
public:
    using value_type = T;
    using const_iterator = T const*;

    CKvoShortList() = default;
    ~CKvoShortList() { clear(); }
    CKvoShortList(const CKvoShortList&) = delete;
    CKvoShortList& operator=(const CKvoShortList&) = delete;

    const_iterator begin() const { return Items(); }
    const_iterator end() const { return Items() + m_size; }
    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    T front() const { return Items()[0]; }
    T operator[](std::size_t i) const { return Items()[i]; }
    void push_back(T item)
    {
        if (m_size == m_capacity)
            Grow();
        Items()[m_size++] = item;
    }
    // Removes every place that holds the item; the others keep their order.
    void remove(T item)
    {
        T* items = Items();
        std::uint32_t kept = 0;
        for (std::uint32_t i = 0; i < m_size; ++i)
            if (items[i] != item)
                items[kept++] = items[i];
        m_size = kept;
    }
    void clear()
    {
        if (m_capacity > 1)
            KvoFree(m_many);
        m_one = nullptr;
        m_size = 0;
        m_capacity = 1;
    }

private:
    T const* Items() const { return m_capacity > 1 ? m_many : &m_one; }
    T* Items() { return m_capacity > 1 ? m_many : &m_one; }
    void Grow()
    {
        const std::uint32_t capacity = m_capacity < 2 ? 4 : m_capacity * 2;
        auto* items = static_cast<T*>(KvoAllocate(capacity * sizeof(T)));
        const T* old = Items();
        for (std::uint32_t i = 0; i < m_size; ++i)
            items[i] = old[i];
        if (m_capacity > 1)
            KvoFree(m_many);
        m_many = items;
        m_capacity = capacity;
    }

    union {
        T m_one = nullptr;
        T* m_many;
    };
    std::uint32_t m_size = 0;
    std::uint32_t m_capacity = 1;
};

// The groups that hold a node, in the order they took it; a group that holds
// it twice is listed twice.
using CKvoParentList = CKvoShortList<CKvoNode*>;

class KVO_API CKvoNode : public CKvoObject {
public:
    using ParentList = CKvoParentList;

    CKvoNode();
    ~CKvoNode() override;

    CKvoClass* GetClass() override;
    static CKvoClass m_class;
    static CKvoClass* m_classdata;
    static CKvoClass* GetClassData() { return m_classdata; }
    // The three members every node record lists first.
    static CKvoClassMember m_fieldmetadata;
    static CKvoClassMember m_methodset_metadata;
    static CKvoClassMember m_callbackmetadata_changed;

    // Path instances.
    virtual CKvoInstanceData* GetCurrentInstance();
    virtual CKvoInstanceData* GetInstance(int i);
    virtual CKvoInstanceData* FindInstance(CKvoNodePath& path);
    virtual void AddInstance(CKvoInstanceData* data, CKvoNodePath& path);

    // Marking.
    virtual void SetStateDirty(std::uint32_t bits);
    virtual void SetChildDirty(std::uint32_t bits);

    virtual void Realize();
    virtual bool IsRealized();
    virtual void Update();

    // Ancestor queries, through first parents.
    virtual CKvoWorld* GetWorld();
    virtual CKvoScene* GetContainingScene();
    virtual CKvoProto* GetProtoContext();
    virtual CKvoLayer* GetLayer();

    virtual bool IsGroup();
    virtual bool HasDescendant(CKvoNode* node);
    virtual bool HasAncestor(CKvoNode* node);
    virtual void AddParent(CKvoGroup* group);
    // AddParent's link without its realize marks: for a group that gives
    // the child those same marks itself right after (CKvoGroup::AddChild).
    void LinkParent(CKvoGroup* group);
    virtual void RemoveParent(CKvoGroup* group);
    virtual void ParentChanged(CKvoGroup* group);
    virtual void NotifyParents();
    virtual ParentList* GetParents();
    virtual CKvoNode* GetParent();
    virtual CKvoTransform* GetParentTransform();

    // The per-frame hooks.
    virtual void PreTraverse();
    virtual void Traverse(CKvoUpdateVisitor* visitor);
    virtual void PostTraverse();

    virtual void HandleMessage(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d, std::uint32_t e,
                               std::uint32_t f, std::uint32_t g, std::uint32_t h);
    virtual void SetNodeFlag(std::uint8_t flag);
    virtual std::uint8_t GetNodeFlag();

    // Events. The queue keeps its own copy of each event (value included),
    // so an event record the caller reuses may be changed at once; a lent
    // record (one with its lent flag) is queued itself.
    virtual int QueueEvent(sKvoEvent* event);
    virtual bool ProcessEvents();
    virtual void HandleEvent(sKvoEvent* event);
    // Drops the queued events of that origin without delivering them; every
    // queued event for a null origin.
    void DiscardQueuedEvents(const void* origin);

    virtual CKvoNode* GetImplementation();

    // The state word.
    virtual void SetStateBits(std::uint32_t bits);
    virtual void ClearStateBits(std::uint32_t bits);
    virtual void ClearState();
    virtual std::uint32_t TestStateBits(std::uint32_t bits);
    virtual std::uint32_t GetState();
    virtual bool IsChanged();
    virtual void ClearChanged();
    virtual void SetMatrixDirty();
    virtual void SetChanged();
    virtual void SetBoundsDirty();
    virtual void SetRealizeDirty();

    // Bounds.
    virtual float GetRadius();
    virtual void GetBoundingBox(CKvoBoundingBox* box);
    virtual void GetObjectCenter(point3* center);
    virtual int GetTriangleCount();

    virtual void SetBaseUrl(CKvoString* url);
    // A new string owned by the caller.
    virtual CKvoString* GetBaseUrl();
    virtual void SetName(CKvoString* name);
    virtual CKvoString* GetName();
    virtual int GetInstanceCount();
    virtual bool GetInterface(int interfaceId, void** out);
    // A pointer-sized slot of the node that its users may fill.
    virtual void** GetExtraData();
    // An object attached to the node, reference-held; null only clears.
    virtual void SetAttachment(CKvoRefObject* object);
    virtual CKvoRefObject* GetAttachment();

    // The metadata field: only metadata nodes (or null) are taken.
    void SetMetadata(CKvoNode* node);
    CKvoNode* GetMetadata() const { return m_extras ? m_extras->metadata : nullptr; }

    // The number of events waiting.
    int GetQueuedEventCount() const
    {
        return m_extras && m_extras->events ? static_cast<int>(m_extras->events->size()) : 0;
    }

protected:
    // SetStateDirty of the child, save for the walk above the parent given:
    // the child and its other parents' lines up are marked, and the caller
    // marks that parent's own line once for all its children. Inline for
    // the child held by that parent alone: nearly every child of a world.
    static void SetStateDirtyBelow(CKvoNode* child, CKvoNode* parent, std::uint32_t bits)
    {
        child->m_state |= bits;
        if (child->m_parents.size() != 1 || child->m_parents.front() != parent)
            SetStateDirtyOtherParents(child, parent, bits);
    }
    // SetStateDirty of each parent of the child but that one.
    static void SetStateDirtyOtherParents(CKvoNode* child, CKvoNode* parent, std::uint32_t bits);
    // Calls visit on every ancestor of the node once, nearest first along
    // each line, however many paths lead to it; a visit that answers false
    // ends the walk. Iterative, so no depth of world runs out of stack.
    template <class Visit>
    static bool ForEachAncestorOnce(CKvoNode* node, Visit visit)
    {
        std::vector<CKvoNode*, CKvoAllocator<CKvoNode*>> pending(node->m_parents.begin(), node->m_parents.end());
        std::unordered_set<CKvoNode*, std::hash<CKvoNode*>, std::equal_to<CKvoNode*>, CKvoAllocator<CKvoNode*>> seen;
        while (!pending.empty()) {
            CKvoNode* n = pending.back();
            pending.pop_back();
            if (!seen.insert(n).second)
                continue;
            if (!visit(n))
                return false;
            for (CKvoNode* p : n->m_parents)
                pending.push_back(p);
        }
        return true;
    }
    // The dirty bits (0-7) that the node and every node below it hold.
    static std::uint32_t MarkedThrough(const CKvoNode* node) { return node->m_state & node->m_markedBelow; }
    // Takes the bits from the below marks of every ancestor that has them:
    // the node (or a node below it) has lost them, or a node without them
    // now hangs below the node.
    void DropMarkedBelow(std::uint32_t bits);
    // The data of path instance i after giving it the path; null when the
    // node has no such instance yet.
    CKvoInstanceData* ReuseInstance(int i, CKvoNodePath& path);
    // The record of path instance i, or of the first one with the path;
    // null when there is none.
    sKvoPathInstance* InstanceRecord(int i) const
    {
        return i >= 0 && i < static_cast<int>(m_instances.size()) ? m_instances[static_cast<std::size_t>(i)] : nullptr;
    }
    sKvoPathInstance* FindInstanceRecord(const CKvoNodePath& path) const;

    // The members are laid out so that no padding falls between them: a
    // world makes every node of it, and each word is memory the system must
    // clear before first use.
    ParentList m_parents;
    std::int32_t m_realized = 0;
    std::uint32_t m_state = 0;
    CKvoString* m_name;
    CKvoShortList<sKvoPathInstance*> m_instances;
    std::int32_t m_currentInstance = 0;
    std::uint8_t m_nodeFlag = 1;
    // The dirty bits (0-7) that every node below this one holds for sure
    // (through the children of groups; all of them for a node without
    // children), so that marking a subtree stops where its bits are all
    // there already. Kept true by what changes it: a node that loses state
    // bits takes them from the below marks of its ancestors, and a group
    // given a child takes those the child's subtree lacks. An ancestor's
    // below marks are never more than those of the nodes under it, so that
    // climb stops at the first node without them.
    std::uint8_t m_markedBelow = 0xFF;
    // The queue of deferred events, made when the first event is queued:
    // most nodes never receive one, and an empty std::deque already holds
    // a map and a 512-byte block.
    using EventQueue = std::deque<sKvoEvent*, CKvoAllocator<sKvoEvent*>>;
    // What nearly no node of a world has, made when the first of it is
    // set, listened to or used: the event queue, the metadata node and its
    // listeners, the user slot and the attachment. They were five words on
    // every node.
    struct Extras : public CKvoAllocated {
        EventQueue* events = nullptr;
        CKvoNode* metadata = nullptr;
        CKvoCallbackList metadataChanged;
        void* extraData = nullptr;
        CKvoRefObject* attachment = nullptr;
    };
    Extras* m_extras = nullptr;
    Extras* GetExtras()
    {
        if (!m_extras)
            m_extras = new Extras;
        return m_extras;
    }
    static CKvoCallbackList* MetadataChangedList(CKvoObject* object);
};

static_assert(std::is_base_of_v<CKvoObject, CKvoNode>);

// True when the node's implementation is of the class: the class itself, one
// with the same create function, or one derived from it.
KVO_API bool KvoIsNodeOf(CKvoNode* node, CKvoClass* cls);
