/*
 * Lets code outside the scene graph look up, create, change and connect live nodes through
 * reference-counted handles. An execution context turns names into nodes and wraps them in handles
 * that share the context's sink. A handle keeps copies of its node's fields; setting a copy fires
 * a callback that records the field and lists the handle with the sink, and the value reaches the
 * node when the sink commits. A handle over the sink's own node skips that queue and writes at
 * once. Where both locks are needed, the world's comes before the handle's. The matrix class
 * stands apart as plain arithmetic.
 */
#include "engine/host/kvo_sai.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/behaviour/kvo_route.h"
#include "engine/core/kvo_field.h"
#include "engine/core/kvo_string.h"
#include "engine/core/kvo_world.h"
#include "engine/core/matrix_inverse.h"
#include "engine/core/quaternion.h"
#include "engine/loader/kvo_file_loader.h"
#include "engine/loader/kvo_symbol_table.h"
#include "engine/nodes/kvo_node.h"
#include "engine/nodes/kvo_proto.h"
#include "engine/nodes/kvo_scene.h"
#include "engine/nodes/kvo_transform.h"

KVO_IMPLEMENT_CLASS(CKvoSAINode, CKvoObject, nullptr, nullptr, 0)
KVO_IMPLEMENT_CLASS(CKvoSAIRoute, CKvoObject, nullptr, nullptr, 0)
KVO_IMPLEMENT_CLASS(CKvoExecutionContext, CKvoObject, nullptr, nullptr, 0)
KVO_IMPLEMENT_CLASS(CKvoSAIScene, CKvoExecutionContext, nullptr, nullptr, 0)
KVO_IMPLEMENT_CLASS(CKvoSAIMatrix4, CKvoObject, nullptr, nullptr, 0)

// ---- the event sink ----

CKvoSAINodeEventSink::~CKvoSAINodeEventSink()
{
    // What is still listed was never committed: the list's references go.
    for (CKvoSAINode* handle : m_changedNodes)
        handle->UnRef();
}

void CKvoSAINodeEventSink::NotifyNodeChanged(CKvoSAINode* handle)
{
    if (!handle || std::find(m_changedNodes.begin(), m_changedNodes.end(), handle) != m_changedNodes.end())
        return;
    // The reference keeps the handle, and with it the waiting values, alive until the commit even
    // if the client lets go of it first.
    handle->Ref();
    m_changedNodes.push_back(handle);
}

void CKvoSAINodeEventSink::CommitNodeChanges()
{
    // A commit may send events that list further handles: each listed
    // handle is visited once, by position.
    for (std::size_t i = 0; i < m_changedNodes.size(); ++i) {
        CKvoSAINode* handle = m_changedNodes[i];
        // The place is emptied before the commit so that a handle notified again meanwhile is not
        // found in the list and is appended anew. With A and B listed, a new change to A during
        // its own commit gives null, B, A, and this loop reaches the second A because size() is
        // read again on each pass.
        m_changedNodes[i] = nullptr;
        if (!handle)
            continue;
        try {
            handle->CommitChanges(true);
        } catch (...) {
            // The list no longer holds this handle, so its reference must be given back here
            // before the exception goes on.
            handle->UnRef();
            throw;
        }
        handle->UnRef();
    }
    // The entries are released: what remains are empty places, which the
    // list's owner clears.
    std::erase(m_changedNodes, nullptr);
}

void CKvoSAINodeEventSink::ClearNodeChangedList()
{
    // Must follow CommitNodeChanges: a handle still listed here would lose its place without its
    // reference being released.
    m_changedNodes.clear();
}

void CKvoSAINodeEventSink::FlushBuffer()
{
    CommitNodeChanges();
    ClearNodeChangedList();
}

void CKvoSAINodeEventSink::DropNodeChanges()
{
    // The list is swapped out first, so whatever reaches the sink while handles are being released
    // finds it empty.
    std::vector<CKvoSAINode*> dropped;
    dropped.swap(m_changedNodes);
    for (CKvoSAINode* handle : dropped) {
        // Comes before UnRef, which may destroy the handle.
        handle->ClearChanges();
        handle->UnRef();
    }
}

// ---- node handles ----

namespace {

// Holds the lock of the world a node lives in (if any) for the scope: what
// an outside caller does to a live node must not meet the render thread's
// traversal. The world's lock is taken before a handle's.
class WorldLockOf {
public:
    explicit WorldLockOf(CKvoNode* node) : m_world(node ? node->GetWorld() : nullptr)
    {
        if (m_world)
            reinterpret_cast<CKvoObject*>(m_world)->Lock();
    }
    ~WorldLockOf()
    {
        if (m_world)
            reinterpret_cast<CKvoObject*>(m_world)->Unlock();
    }
    WorldLockOf(const WorldLockOf&) = delete;
    WorldLockOf& operator=(const WorldLockOf&) = delete;

private:
    // Kept from construction, so the unlock goes to the world that was locked even if the node has
    // left it in the meantime.
    CKvoWorld* m_world;
};

} // namespace

CKvoSAINode::CKvoSAINode() = default;

// With holdNode false the caller must keep the node alive for as long as the handle is used,
// because m_node stays a plain pointer. A null node gives an empty handle whose lookups answer
// null.
CKvoSAINode::CKvoSAINode(CKvoNode* node, bool holdNode) : m_node(node), m_holdsNode(holdNode)
{
    if (m_node) {
        if (m_holdsNode)
            m_node->Ref();
        m_nodeClass = m_node->GetClass();
        InitFromClass();
    }
}

CKvoSAINode::CKvoSAINode(CKvoClass* cls)
{
    if (cls && cls->GetCreateObject()) {
        // No Ref here: the reference that comes with the new node becomes the handle's own, and
        // the destructor releases it because m_holdsNode keeps its default of true.
        m_node = reinterpret_cast<CKvoNode*>(cls->Create());
        if (m_node) {
            m_nodeClass = m_node->GetClass();
            InitFromClass();
        }
    }
}

CKvoSAINode::~CKvoSAINode()
{
    // Only m_fields owns references; m_changedFields points to the same objects and needs no
    // release.
    for (CKvoField* field : m_fields)
        field->UnRef();
    if (m_node && m_holdsNode)
        m_node->UnRef();
}

void CKvoSAINode::InitFromClass()
{
    if (!m_nodeClass)
        return;
    // Making a field reads the node (some getters fill lazy state), so it
    // is done under the world's lock, as the render thread may be
    // traversing the same node.
    const WorldLockOf worldLock(m_node);
    // While this is set, FieldChanged ignores notices, so filling the copies does not count as a
    // client's change.
    m_refreshing = true;
    // The record's own members, then those its bases list that it does not
    // (a run-time class of the loader lists only what the file declares).
    std::vector<const char*> names;
    // Goes from the node's class up through its bases, so where two classes list the same name the
    // most derived member gets the field.
    for (CKvoClass* c = m_nodeClass; c; c = c->GetSuperClass()) {
        CKvoClassMember** members = c->GetMemberTable();
        const int count = c->GetNumMembers();
        for (int i = 0; i < count; ++i) {
            const char* name = members[i]->GetName();
            if (!name || std::find_if(names.begin(), names.end(), [&](const char* n) {
                             return std::strcmp(n, name) == 0;
                         }) != names.end())
                continue;
            CKvoField* field = CKvoField::CreateField(m_node, members[i]);
            if (!field)
                continue;
            // Recorded only once a field exists: if none could be made for a member, a base's
            // member of the same name still gets its turn.
            names.push_back(name);
            field->AddCallback(&CKvoField::m_callbackvalue_changed, &FieldChanged, this);
            m_fields.push_back(field);
        }
    }
    m_refreshing = false;
}

void CKvoSAINode::FieldChanged(CKvoObject* object, CKvoClassMember*, void*, void* userData)
{
    auto* self = static_cast<CKvoSAINode*>(userData);
    // A value that was read back from the node must not be queued to be written to it again.
    if (!self->m_refreshing)
        self->HandleChange(static_cast<CKvoField*>(object));
}

void CKvoSAINode::HandleChange(CKvoField* field)
{
    Lock();
    // Unlocks on every way out, including an exception thrown while a change is committed at once.
    struct Unlock {
        CKvoSAINode* h;
        ~Unlock() { h->Unlock(); }
    } unlock{this};
    // A script's assignment to its own node takes effect at once.
    if (m_sink && m_node && m_sink->GetSinkNode() == m_node) {
        CommitChange(m_node, field);
        return;
    }
    // A field that is already listed keeps its place, and its value is read only at the commit.
    // Setting x to 1, y to 2 and then x to 3 therefore sends x = 3 first and y = 2 second; the 1
    // never reaches the node.
    if (std::find(m_changedFields.begin(), m_changedFields.end(), field) == m_changedFields.end())
        m_changedFields.push_back(field);
    // Without a sink the change just waits in m_changedFields until someone calls CommitChanges on
    // the handle.
    if (m_sink)
        m_sink->NotifyNodeChanged(this);
}

void CKvoSAINode::CommitChange(CKvoNode* node, CKvoField* field)
{
    CKvoClassMember* member = field->GetMemberID();
    if (!node || !member)
        return;
    // The kind decides how the value travels: stored fields are set, an eventIn is delivered as a
    // call into the node, and an eventOut is sent to the callbacks registered on it. The data is
    // the field's value at this moment, not at the time of the change.
    switch (member->Resolved()->m_kind) {
    case eKvoField:
    case eKvoInitializeOnly:
        node->SetValue(member, field->GetData());
        break;
    case eKvoEventIn:
        node->CallMethod(member, field->GetData());
        break;
    case eKvoEventOut:
        node->CallCallbacks(member, field->GetData());
        break;
    default:
        break;
    }
}

CKvoField* CKvoSAINode::GetField(const char* name)
{
    if (!name || !m_nodeClass)
        return nullptr;
    return GetField(m_nodeClass->FindClassMember(name));
}

CKvoField* CKvoSAINode::GetField(CKvoClassMember* member)
{
    if (!member)
        return nullptr;
    CKvoField* found = nullptr;
    // A member may stand for another one, so two different members also match when they resolve to
    // the same one.
    for (CKvoField* field : m_fields)
        if (field->GetMemberID() == member || field->GetMemberID()->Resolved() == member->Resolved()) {
            found = field;
            break;
        }
    // Only the eKvoField kind is read back; events and initialize-only members answer the copy the
    // handle holds.
    if (!found || member->Resolved()->m_kind != eKvoField)
        return found;
    Lock();
    const bool pending = std::find(m_changedFields.begin(), m_changedFields.end(), found) != m_changedFields.end();
    // Released before the world's lock is asked for. Holding it across that step would reverse the
    // lock order and could deadlock with the render thread.
    Unlock();
    // A field with a change waiting answers that value: the node gets it
    // only when the sink commits (in the frame's event step, so that
    // beginUpdate holds back reads as well as writes).
    if (pending)
        return found;
    // Otherwise it is read back from the node, under the world's lock,
    // which is taken before the handle's (the frame's order).
    CKvoWorld* world = m_node ? m_node->GetWorld() : nullptr;
    if (world)
        reinterpret_cast<CKvoObject*>(world)->Lock();
    Lock();
    m_refreshing = true;
    try {
        found->UpdateFromNode();
    } catch (...) {
        // A flag left set would make the handle ignore later client changes, so it is reset before
        // both locks are released in reverse order.
        m_refreshing = false;
        Unlock();
        if (world)
            reinterpret_cast<CKvoObject*>(world)->Unlock();
        throw;
    }
    m_refreshing = false;
    Unlock();
    if (world)
        reinterpret_cast<CKvoObject*>(world)->Unlock();
    return found;
}

void CKvoSAINode::UpdateValues()
{
    Lock();
    m_refreshing = true;
    for (CKvoField* field : m_fields)
        field->UpdateFromNode();
    m_refreshing = false;
    Unlock();
}

void CKvoSAINode::ClearChanges()
{
    Lock();
    // Only the list is emptied. The copies keep their changed values until they are next read back
    // from the node.
    m_changedFields.clear();
    Unlock();
}

void CKvoSAINode::CommitChanges(bool clear)
{
    Lock();
    struct Unlock {
        CKvoSAINode* h;
        ~Unlock() { h->Unlock(); }
    } unlock{this};
    // Sending may change the list (a script's reply to its own event):
    // the changes as they stand now are committed.
    std::vector<CKvoField*> pending = m_changedFields;
    // Cleared before sending, so a change made during the loop stays listed for a later commit.
    // With clear false the list remains, and the next commit sends the same fields again.
    if (clear)
        m_changedFields.clear();
    for (CKvoField* field : pending)
        CommitChange(m_node, field);
}

std::size_t CKvoSAINode::GetPendingCount()
{
    Lock();
    const std::size_t n = m_changedFields.size();
    Unlock();
    return n;
}

// ---- route handles ----

CKvoSAIRoute::CKvoSAIRoute(CKvoRoute* route, CKvoSAINode* from, CKvoSAINode* to)
    : m_route(route), m_from(from), m_to(to)
{
    if (m_route)
        m_route->Ref();
    if (m_from)
        m_from->Ref();
    if (m_to)
        m_to->Ref();
}

CKvoSAIRoute::~CKvoSAIRoute()
{
    if (m_route)
        m_route->UnRef();
    if (m_from)
        m_from->UnRef();
    if (m_to)
        m_to->UnRef();
}

// ---- execution contexts ----

CKvoExecutionContext::CKvoExecutionContext(cApplication* app, CKvoProto* proto, CKvoSAINodeEventSink* sink)
    : m_app(app), m_proto(proto), m_sink(sink)
{
}

// Releases nothing: the application, proto and sink are borrowed pointers and must outlive their
// use through the context.
CKvoExecutionContext::~CKvoExecutionContext() = default;

CKvoSAINode* CKvoExecutionContext::MakeHandle(CKvoNode* node)
{
    if (!node)
        return nullptr;
    auto* handle = new CKvoSAINode(node);
    // The handle keeps a plain pointer to the sink, so the sink must still exist whenever a field
    // of the handle is changed.
    handle->SetSink(m_sink);
    return handle;
}

const char* CKvoExecutionContext::GetSpecificationVersion()
{
    return m_proto ? m_proto->GetSpecificationVersion() : nullptr;
}

eKvoX3DEncoding CKvoExecutionContext::GetEncoding()
{
    return m_proto ? static_cast<eKvoX3DEncoding>(m_proto->GetEncoding()) : eKvoEncodingUnknown;
}

CKvoProfileInfo* CKvoExecutionContext::GetProfile()
{
    return nullptr;
}

std::vector<CKvoComponentInfo*>* CKvoExecutionContext::GetComponents()
{
    // An empty list, never null; the caller deletes it.
    return new std::vector<CKvoComponentInfo*>;
}

const char* CKvoExecutionContext::GetWorldURL()
{
    return m_proto ? m_proto->GetWorldURL() : nullptr;
}

CKvoSAINode* CKvoExecutionContext::GetNode(const char* name)
{
    return m_proto && name ? MakeHandle(m_proto->GetNamedNode(name)) : nullptr;
}

CKvoSAINode* CKvoExecutionContext::GetImportedNode(const char*)
{
    return nullptr;
}

CKvoSAINode* CKvoExecutionContext::CreateNode(const char* type)
{
    if (!type || !*type)
        return nullptr;
    // The context's own type table is asked first, so types known only to this scene or proto can
    // be made as well.
    CKvoNode* node = m_proto ? m_proto->CreateNode(type) : nullptr;
    if (!node) {
        // A context without a type table of its own (an empty scene) makes
        // the standard node types.
        auto* symbol = static_cast<CKvoClassSymbol*>(CKvoFileLoader::GetClassSymbols()->LookupSymbol(type));
        if (symbol && symbol->CanCreate())
            node = reinterpret_cast<CKvoNode*>(symbol->GetClass()->Create());
    }
    if (!node)
        return nullptr;
    CKvoSAINode* handle = MakeHandle(node);
    // The handle has taken its own reference, so the one from creation is given back and the node
    // then lives as long as its holders.
    node->UnRef();
    return handle;
}

CKvoSAINode* CKvoExecutionContext::CreateProto(const char* name)
{
    // The declaration is checked first, so a name that is no proto declaration gives null here
    // even where CreateNode could make a node of it.
    return GetProtoDeclaration(name) && m_proto ? [&]() -> CKvoSAINode* {
        CKvoNode* node = m_proto->CreateNode(name);
        if (!node)
            return nullptr;
        CKvoSAINode* handle = MakeHandle(node);
        node->UnRef();
        return handle;
    }()
                                                : nullptr;
}

CKvoProtoSymbol* CKvoExecutionContext::GetProtoDeclaration(const char* name)
{
    CKvoProtoSymbol* table = m_proto ? m_proto->GetProtoSymbol() : nullptr;
    if (!table || !name)
        return nullptr;
    // The table can also hold symbols that are not protos; for those the cast gives null.
    return dynamic_cast<CKvoProtoSymbol*>(table->LookupClassSymbol(name));
}

void CKvoExecutionContext::GetProtoDeclarations(int* count, CKvoProtoSymbol*** list)
{
    std::vector<CKvoProtoSymbol*> found;
    if (CKvoProtoSymbol* table = m_proto ? m_proto->GetProtoSymbol() : nullptr) {
        CKvoSymbolTable* symbols = table->GetClassSymbols();
        for (int i = 0; i < symbols->GetCount(); ++i)
            if (auto* proto = dynamic_cast<CKvoProtoSymbol*>(symbols->GetSymbol(i)))
                found.push_back(proto);
    }
    if (count)
        *count = static_cast<int>(found.size());
    // One place more than needed is allocated and left unset, so the array is never of zero length
    // and the caller must go by the count.
    if (list) {
        *list = new CKvoProtoSymbol*[found.size() + 1];
        std::copy(found.begin(), found.end(), *list);
    }
}

std::vector<CKvoSAINode*>* CKvoExecutionContext::GetRootNodes()
{
    auto* out = new std::vector<CKvoSAINode*>;
    if (!m_proto)
        return out;
    CKvoArray<CKvoNode*>* roots = m_proto->GetRootNodes();
    if (roots) {
        for (CKvoNode* node : *roots)
            if (CKvoSAINode* handle = MakeHandle(node))
                out->push_back(handle);
        // The array came with a reference for this method; the nodes stay alive through the
        // references of their new handles.
        roots->UnRef();
    }
    return out;
}

CKvoSAIRoute* CKvoExecutionContext::AddRoute(CKvoSAINode* from, const char* fromEvent, CKvoSAINode* to,
                                             const char* toEvent)
{
    if (!m_proto || !from || !to || !from->GetNode() || !to->GetNode())
        return nullptr;
    // Locks the world of the source node only, and keeps it until the route handle is built.
    const WorldLockOf worldLock(from->GetNode());
    CKvoRoute* route = m_proto->AddRouteByName(m_app, from->GetNode(), fromEvent, to->GetNode(), toEvent);
    // The route handle takes a reference of its own. The context's reference stays in place until
    // RemoveRoute gives it back.
    return route ? new CKvoSAIRoute(route, from, to) : nullptr;
}

void CKvoExecutionContext::RemoveRoute(CKvoSAIRoute* handle)
{
    CKvoRoute* route = handle ? handle->GetRoute() : nullptr;
    if (!m_proto || !route)
        return;
    // The lock is found through the source node; a handle without one runs the removal unlocked.
    const WorldLockOf worldLock(handle->GetFrom() ? handle->GetFrom()->GetNode() : nullptr);
    // Only a route this context keeps is taken out (and its reference given
    // back); the handle keeps its own.
    for (int i = 0; i < m_proto->GetRouteCount(); ++i)
        if (m_proto->GetRoute(i) == route) {
            // Taken off the context's list first, then disconnected, then released. The handle's
            // own reference keeps the route valid throughout. A second call for the same route
            // finds nothing in the list and does nothing.
            m_proto->RemoveRoute(route);
            route->Disconnect();
            route->UnRef();
            return;
        }
}

std::vector<CKvoSAIRoute*>* CKvoExecutionContext::GetRoutes()
{
    return nullptr;
}

// ---- scene contexts ----

CKvoSAIScene::CKvoSAIScene(cApplication* app, CKvoScene* scene, CKvoSAINodeEventSink* sink)
    : CKvoExecutionContext(app, scene, sink)
{
}

CKvoSAIScene::CKvoSAIScene(cApplication* app, CKvoScene* scene, CKvoSAINodeEventSink* sink, bool adoptScene)
    : CKvoExecutionContext(app, scene, sink), m_adopted(adoptScene ? scene : nullptr)
{
}

CKvoSAIScene::~CKvoSAIScene()
{
    // Released through m_adopted rather than m_proto, because SetProto may have pointed the
    // context at something else since.
    if (m_adopted)
        m_adopted->UnRef();
}

CKvoScene* CKvoSAIScene::GetScene()
{
    // The cast is unchecked. The constructors pass a scene, so anything given to SetProto on this
    // class must be a scene too.
    return static_cast<CKvoScene*>(m_proto);
}

CKvoString* CKvoSAIScene::GetMetaData(const char* name)
{
    if (!GetScene() || !name)
        return nullptr;
    CKvoString key(name);
    return GetScene()->GetMetaData(&key);
}

void CKvoSAIScene::SetMetaData(CKvoString* name, CKvoString* value)
{
    if (GetScene())
        GetScene()->SetMetaData(name, value);
}

CKvoSAINode* CKvoSAIScene::GetExportedNode(const char* name)
{
    return GetScene() && name ? MakeHandle(GetScene()->GetExportedNode(name)) : nullptr;
}

void CKvoSAIScene::AddRootNode(CKvoSAINode* node)
{
    if (GetScene() && node && node->GetNode())
        GetScene()->AddRootNode(node->GetNode());
}

void CKvoSAIScene::RemoveRootNode(CKvoSAINode* node)
{
    if (GetScene() && node && node->GetNode())
        GetScene()->RemoveRootNode(node->GetNode());
}

// ---- matrices ----

CKvoSAIMatrix4::CKvoSAIMatrix4()
{
    m_m.MakeIdent();
}

CKvoSAIMatrix4::CKvoSAIMatrix4(CKvoArray<double>* values)
{
    m_m.MakeIdent();
    if (!values)
        return;
    // Values beyond sixteen are ignored and missing ones keep the identity's: an array of 2, 0, 0
    // changes only the first three elements. Each double is narrowed to float.
    const std::size_t n = std::min<std::size_t>(values->size(), 16);
    for (std::size_t i = 0; i < n; ++i)
        m_m.m[i] = static_cast<float>((*values)[i]);
}

CKvoSAIMatrix4::CKvoSAIMatrix4(const matrix4& m) : m_m(m) {}

CKvoSAIMatrix4::CKvoSAIMatrix4(const CKvoSAIMatrix4& other) : CKvoObject(), m_m(other.m_m) {}

CKvoSAIMatrix4::~CKvoSAIMatrix4() = default;

void CKvoSAIMatrix4::setTransform(const point3& translation, const sKvoRotation& rotation, const point3& scale,
                                  const sKvoRotation& scaleOrientation, const point3& center)
{
    CKvoTransform::ComposeMatrix(&m_m, translation, rotation, scale, scaleOrientation, center);
}

void CKvoSAIMatrix4::getTransform(point3& translation, sKvoRotation& rotation, point3& scale) const
{
    translation = point3(m_m.m[12], m_m.m[13], m_m.m[14]);
    scale = point3(m_m.m[0], m_m.m[5], m_m.m[10]);
    sKvoQuaternion q;
    QuaternionFromMatrix(q, m_m);
    rotation = QuaternionToRotation(q);
}

CKvoSAIMatrix4* CKvoSAIMatrix4::inverse() const
{
    matrix4 out;
    // A singular matrix gives the identity.
    InvertMatrix4(out.m, m_m);
    return new CKvoSAIMatrix4(out);
}

CKvoSAIMatrix4* CKvoSAIMatrix4::transpose() const
{
    matrix4 out;
    // Swaps row and column: element 12 (row 3, column 0) goes to 3, so a translation in 12, 13, 14
    // ends up in 3, 7, 11.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out.m[4 * c + r] = m_m.m[4 * r + c];
    return new CKvoSAIMatrix4(out);
}

CKvoSAIMatrix4* CKvoSAIMatrix4::multLeft(const CKvoSAIMatrix4& m) const
{
    matrix4 out;
    // The argument is the first operand here and the second in multRight; the order matters
    // because matrix products do not commute.
    matrix4::MatMult(m.m_m, m_m, out);
    return new CKvoSAIMatrix4(out);
}

CKvoSAIMatrix4* CKvoSAIMatrix4::multRight(const CKvoSAIMatrix4& m) const
{
    matrix4 out;
    matrix4::MatMult(m_m, m.m_m, out);
    return new CKvoSAIMatrix4(out);
}

point3 CKvoSAIMatrix4::multVecMatrix(const point3& v) const
{
    const float* e = m_m.m;
    // The point counts as having a fourth coordinate of 1, and elements 3, 7, 11 and 15 are not
    // used, so there is no perspective divide. With the identity plus a translation of 10 in
    // element 12, the point (1, 2, 3) gives (11, 2, 3).
    return point3(v.x * e[0] + v.y * e[4] + v.z * e[8] + e[12], v.x * e[1] + v.y * e[5] + v.z * e[9] + e[13],
                  v.x * e[2] + v.y * e[6] + v.z * e[10] + e[14]);
}

point3 CKvoSAIMatrix4::multMatrixVec(const point3& v) const
{
    return multVecMatrix(v);
}

CKvoString* CKvoSAIMatrix4::toString() const
{
    std::string text;
    char number[32];
    for (int i = 0; i < 16; ++i) {
        // "%g" keeps six significant digits, so 0.1234567 is written as 0.123457 and the text does
        // not restore the exact floats. The longest piece, separator included, fits well within
        // the 32 characters.
        std::snprintf(number, sizeof number, i ? ", %g" : "%g", static_cast<double>(m_m.m[i]));
        text += number;
    }
    return new CKvoString(text.c_str());
}
