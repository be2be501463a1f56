#include "engine/nodes/kvo_node.h"

#include <cfloat>

#include "engine/core/kvo_field.h"
#include "engine/core/kvo_metadata.h"
#include "engine/nodes/kvo_group.h"
#include "engine/nodes/kvo_transform.h"

namespace {

// Copies the metadata pointer out without a new reference.
void GetMetadataValue(CKvoObject* object, void* value)
{
    if (value)
        *static_cast<CKvoNode**>(value) = static_cast<CKvoNode*>(object)->GetMetadata();
}

void SetMetadataValue(CKvoObject* object, void* value)
{
    static_cast<CKvoNode*>(object)->SetMetadata(value ? *static_cast<CKvoNode**>(value) : nullptr);
}

// Frees a queued event, or hands a lent one back to its owner.
void ReleaseEvent(sKvoEvent* event)
{
    if (event->lent == eKvoLentQueued) {
        event->lent = eKvoLentIdle;
        return;
    }
    if (event->value)
        event->value->UnRef();
    delete event;
}
} // namespace

constinit CKvoClassMember CKvoNode::m_fieldmetadata =
    KvoFieldMember("metadata", eSFNode, &GetMetadataValue, &SetMetadataValue);
constinit CKvoClassMember CKvoNode::m_methodset_metadata =
    KvoMethodMember("set_metadata", eSFNode, &SetMetadataValue);
constinit CKvoClassMember CKvoNode::m_callbackmetadata_changed =
    KvoCallbackMember("metadata_changed", eSFNode, &CKvoNode::MetadataChangedList);

namespace {
CKvoClassMember* nodeMembers[] = {&CKvoNode::m_fieldmetadata, &CKvoNode::m_methodset_metadata,
                                  &CKvoNode::m_callbackmetadata_changed};
}

KVO_IMPLEMENT_CLASS(CKvoNode, CKvoObject, nullptr, nodeMembers, 3)

CKvoInstanceData::~CKvoInstanceData() = default;

CKvoCallbackList* CKvoNode::MetadataChangedList(CKvoObject* object)
{
    return &static_cast<CKvoNode*>(object)->GetExtras()->metadataChanged;
}

bool KvoIsNodeOf(CKvoNode* node, CKvoClass* cls)
{
    if (!node || !cls)
        return false;
    CKvoNode* impl = node->GetImplementation();
    if (!impl)
        return false;
    CKvoClass* own = impl->GetClass();
    // The node's own class needs no walk of the class chain.
    return own && (own == cls || own->IsA(cls));
}

namespace {
// The name of every unnamed node: one string that is never released, so it
// outlives every node, not one made per node. Nodes take no reference on it:
// its count would be an atomic operation on one line shared by every node
// made or freed, on whichever thread (a world loading on a worker while the
// main thread frees the last one).
CKvoString* SharedEmptyNodeName()
{
    static CKvoString* const empty = new CKvoString("");
    return empty;
}

void HoldNodeName(CKvoString* name)
{
    if (name != SharedEmptyNodeName())
        name->Ref();
}

void DropNodeName(CKvoString* name)
{
    if (name != SharedEmptyNodeName())
        name->UnRef();
}
} // namespace

CKvoNode::CKvoNode() : m_name(SharedEmptyNodeName()) {}

CKvoNode::~CKvoNode()
{
    for (sKvoPathInstance* instance : m_instances) {
        delete instance->data;
        delete instance;
    }
    m_instances.clear();
    DropNodeName(m_name);
    // The attachment goes last: it may keep what the node's class and its
    // queued events' members belong to (the loader of a PROTO instance).
    CKvoRefObject* attachment = nullptr;
    if (m_extras) {
        attachment = m_extras->attachment;
        if (m_extras->metadata)
            KvoNodeObject(m_extras->metadata)->UnRef();
        if (EventQueue* events = m_extras->events) {
            for (sKvoEvent* event : *events)
                ReleaseEvent(event);
            events->~EventQueue();
            KvoFree(events);
        }
        delete m_extras;
        m_extras = nullptr;
    }
    m_parents.clear();
    if (attachment)
        attachment->UnRef();
}

CKvoClass* CKvoNode::GetClass()
{
    return m_classdata;
}

CKvoInstanceData* CKvoNode::GetCurrentInstance()
{
    return m_currentInstance > 0 ? GetInstance(m_currentInstance - 1) : nullptr;
}

CKvoInstanceData* CKvoNode::GetInstance(int i)
{
    if (i < 0 || i >= static_cast<int>(m_instances.size()))
        return nullptr;
    return m_instances[static_cast<std::size_t>(i)]->data;
}

void sKvoPathInstance::SetPath(const CKvoNodePath& path)
{
    const int n = path.GetSize();
    length = n;
    parent = n > 0 ? path[n - 1] : nullptr;
    up = n > 0 ? path.InstanceAt(n - 1) : nullptr;
    if (n > 0 && !up) {
        if (!copy)
            copy = new CKvoNodePath;
        *copy = path;
    } else if (copy) {
        delete copy;
        copy = nullptr;
    }
}

bool sKvoPathInstance::HasPath(const CKvoNodePath& path) const
{
    const int n = path.GetSize();
    if (n != length)
        return false;
    if (copy)
        return *copy == path;
    if (n == 0)
        return true;
    if (parent != path[n - 1])
        return false;
    // The parent's instance that the path runs through is the path to the
    // parent: the same instance, the same path.
    if (const sKvoPathInstance* through = path.InstanceAt(n - 1))
        return up == through;
    // A path made by hand: compared group by group up the links.
    const sKvoPathInstance* at = up;
    for (int i = n - 2; i >= 0; --i) {
        if (!at)
            return false;
        if (at->copy)
            return at->length == i + 1 && [&] {
                for (int k = 0; k <= i; ++k)
                    if ((*at->copy)[k] != path[k])
                        return false;
                return true;
            }();
        if (at->length != i + 1 || at->parent != path[i])
            return false;
        at = at->up;
    }
    return true;
}

sKvoPathInstance* CKvoNode::FindInstanceRecord(const CKvoNodePath& path) const
{
    for (sKvoPathInstance* instance : m_instances)
        if (instance->HasPath(path))
            return instance;
    return nullptr;
}

CKvoInstanceData* CKvoNode::FindInstance(CKvoNodePath& path)
{
    sKvoPathInstance* instance = FindInstanceRecord(path);
    return instance ? instance->data : nullptr;
}

void CKvoNode::AddInstance(CKvoInstanceData* data, CKvoNodePath& path)
{
    auto* instance = new sKvoPathInstance;
    instance->data = data;
    instance->SetPath(path);
    m_instances.push_back(instance);
}

CKvoInstanceData* CKvoNode::ReuseInstance(int i, CKvoNodePath& path)
{
    if (i < 0 || i >= static_cast<int>(m_instances.size()))
        return nullptr;
    sKvoPathInstance* instance = m_instances[static_cast<std::size_t>(i)];
    instance->SetPath(path);
    return instance->data;
}

void CKvoNode::SetStateDirty(std::uint32_t bits)
{
    m_state |= bits;
    // Up a line of single parents, as nearly every node of a world has, with
    // nothing to remember.
    CKvoNode* node = this;
    while (node->m_parents.size() == 1) {
        node = node->m_parents.front();
        node->m_state |= bits;
    }
    if (node->m_parents.empty())
        return;
    // Above a node that several groups hold (DEF and USE), lines meet again:
    // every ancestor is marked once, however many paths lead to it. A shared
    // subgraph would otherwise be walked once per path, twice as often per
    // level of sharing.
    ForEachAncestorOnce(node, [bits](CKvoNode* ancestor) {
        ancestor->m_state |= bits;
        return true;
    });
}

void CKvoNode::SetStateDirtyOtherParents(CKvoNode* child, CKvoNode* parent, std::uint32_t bits)
{
    for (CKvoNode* other : child->m_parents)
        if (other != parent)
            other->SetStateDirty(bits);
}

void CKvoNode::SetChildDirty(std::uint32_t bits)
{
    m_state |= bits;
}

void CKvoNode::Realize()
{
    m_realized = 1;
    SetRealizeDirty();
}

bool CKvoNode::IsRealized()
{
    return m_realized != 0;
}

void CKvoNode::Update()
{
    ClearChanged();
}

CKvoWorld* CKvoNode::GetWorld()
{
    return m_parents.empty() ? nullptr : m_parents.front()->GetWorld();
}

CKvoScene* CKvoNode::GetContainingScene()
{
    return m_parents.empty() ? nullptr : m_parents.front()->GetContainingScene();
}

CKvoProto* CKvoNode::GetProtoContext()
{
    return m_parents.empty() ? nullptr : m_parents.front()->GetProtoContext();
}

CKvoLayer* CKvoNode::GetLayer()
{
    return m_parents.empty() ? nullptr : m_parents.front()->GetLayer();
}

bool CKvoNode::IsGroup()
{
    return false;
}

bool CKvoNode::HasDescendant(CKvoNode*)
{
    return false;
}

bool CKvoNode::HasAncestor(CKvoNode* node)
{
    // A node that no group holds yet (every group while a world is built)
    // has no ancestor to look for.
    if (m_parents.empty())
        return false;
    return !ForEachAncestorOnce(this, [node](CKvoNode* ancestor) { return ancestor != node; });
}

void CKvoNode::AddParent(CKvoGroup* group)
{
    m_parents.push_back(group);
    SetRealizeDirty();
}

void CKvoNode::LinkParent(CKvoGroup* group)
{
    m_parents.push_back(group);
}

void CKvoNode::RemoveParent(CKvoGroup* group)
{
    m_parents.remove(group);
    SetRealizeDirty();
}

void CKvoNode::ParentChanged(CKvoGroup*) {}

void CKvoNode::NotifyParents()
{
    for (CKvoNode* parent : m_parents)
        static_cast<CKvoGroup*>(parent)->ChildChanged(this);
}

CKvoNode::ParentList* CKvoNode::GetParents()
{
    return &m_parents;
}

CKvoNode* CKvoNode::GetParent()
{
    return m_parents.empty() ? nullptr : m_parents.front();
}

// Only first parents are followed.
CKvoTransform* CKvoNode::GetParentTransform()
{
    CKvoNode* parent = GetParent();
    if (!parent)
        return nullptr;
    CKvoClass* cls = parent->GetClass();
    if (cls && cls->IsA(CKvoTransform::GetClassData()))
        return static_cast<CKvoTransform*>(parent);
    return parent->GetParentTransform();
}

void CKvoNode::PreTraverse()
{
    m_currentInstance = 0;
    if (IsChanged())
        Update();
}

void CKvoNode::Traverse(CKvoUpdateVisitor*) {}

void CKvoNode::PostTraverse()
{
    ClearState();
}

void CKvoNode::HandleMessage(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                             std::uint32_t, std::uint32_t, std::uint32_t)
{
}

void CKvoNode::SetNodeFlag(std::uint8_t flag)
{
    m_nodeFlag = flag;
    SetRealizeDirty();
}

std::uint8_t CKvoNode::GetNodeFlag()
{
    return m_nodeFlag;
}

int CKvoNode::QueueEvent(sKvoEvent* event)
{
    if (!event)
        return GetQueuedEventCount();
    Extras* extras = GetExtras();
    if (!extras->events) {
        void* place = KvoAllocate(sizeof(EventQueue));
        try {
            extras->events = new (place) EventQueue;
        } catch (...) {
            KvoFree(place);
            throw;
        }
    }
    EventQueue* events = extras->events;
    if (event->lent == eKvoLentIdle) {
        events->push_back(event);
        event->lent = eKvoLentQueued;
        return static_cast<int>(events->size());
    }
    auto* copy = new sKvoEvent(*event);
    copy->value = nullptr;
    try {
        if (event->value)
            copy->value = CKvoField::CreateField(event->value->GetType(), event->value->GetData());
        events->push_back(copy);
    } catch (...) {
        if (copy->value)
            copy->value->UnRef();
        delete copy;
        throw;
    }
    return static_cast<int>(events->size());
}

bool CKvoNode::ProcessEvents()
{
    bool handled = false;
    // The queue stays while the node lives: a handler may queue more.
    EventQueue* events = m_extras ? m_extras->events : nullptr;
    while (events && !events->empty()) {
        sKvoEvent* event = events->front();
        events->pop_front();
        try {
            HandleEvent(event);
        } catch (...) {
            ReleaseEvent(event);
            throw;
        }
        ReleaseEvent(event);
        handled = true;
    }
    return handled;
}

void CKvoNode::DiscardQueuedEvents(const void* origin)
{
    EventQueue* events = m_extras ? m_extras->events : nullptr;
    if (!events)
        return;
    for (auto it = events->begin(); it != events->end();) {
        sKvoEvent* event = *it;
        if (origin && event->origin != origin) {
            ++it;
            continue;
        }
        it = events->erase(it);
        ReleaseEvent(event);
    }
}

void CKvoNode::HandleEvent(sKvoEvent* event)
{
    // An event without a value holder has nothing to deliver.
    if (!event || event->target != this || !event->value)
        return;
    CallMethod(event->member, event->value->GetData());
}

CKvoNode* CKvoNode::GetImplementation()
{
    return this;
}

void CKvoNode::SetStateBits(std::uint32_t bits)
{
    m_state |= bits;
}

void CKvoNode::ClearStateBits(std::uint32_t bits)
{
    const std::uint32_t lost = m_state & bits & eKvoStateAnyDirty;
    m_state &= ~bits;
    if (lost && !m_parents.empty())
        DropMarkedBelow(lost);
}

void CKvoNode::ClearState()
{
    const std::uint32_t lost = m_state & eKvoStateAnyDirty;
    m_state = 0;
    if (lost && !m_parents.empty())
        DropMarkedBelow(lost);
}

void CKvoNode::DropMarkedBelow(std::uint32_t bits)
{
    // Iterative: a climb stops at an ancestor that has none of the bits in
    // its below marks, so each ancestor is taken once and the walk is no
    // deeper than the world.
    struct Pending {
        CKvoNode* node;
        std::uint32_t bits;
    };
    std::vector<Pending, CKvoAllocator<Pending>> pending;
    CKvoNode* node = this;
    for (;;) {
        for (CKvoNode* parent : node->m_parents) {
            const std::uint32_t held = parent->m_markedBelow & bits;
            if (held) {
                parent->m_markedBelow = static_cast<std::uint8_t>(parent->m_markedBelow & ~held);
                pending.push_back({parent, held});
            }
        }
        if (pending.empty())
            return;
        node = pending.back().node;
        bits = pending.back().bits;
        pending.pop_back();
    }
}

std::uint32_t CKvoNode::TestStateBits(std::uint32_t bits)
{
    return m_state & bits;
}

std::uint32_t CKvoNode::GetState()
{
    return m_state;
}

bool CKvoNode::IsChanged()
{
    return TestStateBits(eKvoStateChanged) != 0;
}

void CKvoNode::ClearChanged()
{
    ClearStateBits(eKvoStateChanged);
}

void CKvoNode::SetMatrixDirty()
{
    SetStateBits(eKvoStateMatrixDirty);
    SetStateDirty(eKvoStateChildMatrixDirty);
}

void CKvoNode::SetChanged()
{
    SetStateBits(eKvoStateChanged);
    SetStateDirty(eKvoStateChildChanged);
}

void CKvoNode::SetBoundsDirty()
{
    SetStateBits(eKvoStateChanged | eKvoStateMatrixDirty);
    SetStateDirty(eKvoStateChildChanged | eKvoStateChildMatrixDirty);
}

void CKvoNode::SetRealizeDirty()
{
    SetStateBits(eKvoStateRealizeDirty);
    SetStateDirty(eKvoStateChildRealizeDirty);
}

float CKvoNode::GetRadius()
{
    return 0.0f;
}

void CKvoNode::GetBoundingBox(CKvoBoundingBox* box)
{
    if (box)
        *box = CKvoBoundingBox();
}

void CKvoNode::GetObjectCenter(point3*) {}

int CKvoNode::GetTriangleCount()
{
    return 0;
}

void CKvoNode::SetBaseUrl(CKvoString*) {}

CKvoString* CKvoNode::GetBaseUrl()
{
    return new CKvoString("");
}

void CKvoNode::SetName(CKvoString* name)
{
    if (name == m_name)
        return;
    if (!name)
        name = SharedEmptyNodeName();
    HoldNodeName(name);
    DropNodeName(m_name);
    m_name = name;
}

CKvoString* CKvoNode::GetName()
{
    return m_name;
}

int CKvoNode::GetInstanceCount()
{
    return static_cast<int>(m_instances.size());
}

bool CKvoNode::GetInterface(int, void**)
{
    return false;
}

void** CKvoNode::GetExtraData()
{
    return &GetExtras()->extraData;
}

void CKvoNode::SetAttachment(CKvoRefObject* object)
{
    if (!object && !m_extras)
        return;
    GetExtras();
    // Referenced before the held one is released: storing the held object
    // again keeps it alive.
    if (object)
        object->Ref();
    if (m_extras->attachment)
        m_extras->attachment->UnRef();
    m_extras->attachment = object;
}

CKvoRefObject* CKvoNode::GetAttachment()
{
    return m_extras ? m_extras->attachment : nullptr;
}

void CKvoNode::SetMetadata(CKvoNode* node)
{
    if (node && !KvoIsNodeOf(node, CKvoMetadataNode::GetClassData()))
        return;
    // Without the block there is neither a node to drop nor a listener.
    if (!node && !m_extras)
        return;
    Extras* extras = GetExtras();
    if (node)
        KvoNodeObject(node)->Ref();
    if (extras->metadata)
        KvoNodeObject(extras->metadata)->UnRef();
    extras->metadata = node;
    extras->metadataChanged.CallCallbacks(&extras->metadata);
}
