/*
 * Runs one instance of a prototype: it passes values between the instance's interface members and
 * the nodes of its body. Each interface member has an index, and that index selects its IS links
 * inward and its listener entry outward. Values that arrive before FinishInstance wait in two
 * queues and are then replayed through the links. Events from inner nodes come back through
 * Forwarding records to the instance's own listeners. The symbol and the link slots must be set
 * before AddIS, which otherwise finds no list and does nothing.
 */
#include "engine/nodes/kvo_proto.h"

#include <cstdio>
#include <cstring>

#include "engine/behaviour/kvo_route.h"
#include "engine/core/kvo_field.h"
#include "engine/loader/kvo_symbols.h"
#include "engine/nodes/kvo_scene.h"

// No member table: the interface differs per prototype and lives in the class that the symbol
// supplies through GetClass.
KVO_IMPLEMENT_CLASS(CKvoProto, CKvoGroup, &KvoCreate<CKvoProto>, nullptr, 0)

CKvoProto::CKvoProto() = default;

CKvoProto::~CKvoProto()
{
    // m_routes owns one reference per route, the one AddRoute created it with.
    for (CKvoRoute* route : m_routes)
        route->UnRef();
    m_routes.clear();
    // Inner nodes may outlive the instance: they lose its listeners, then
    // the references the IS links hold on them.
    for (Forwarding& f : m_forwarding)
        if (f.callback)
            f.node->RemoveCallback(f.nodeMember, f.callback);
    m_forwarding.clear();
    for (ISLinkList& links : m_isLinks) {
        for (ISLink& link : links)
            link.node->UnRef();
        links.clear();
    }
    for (CKvoNode* node : m_defNodes)
        if (node)
            node->UnRef();
    // Filled only if FinishInstance never ran, since it empties both queues.
    for (CKvoField* f : m_queued)
        f->UnRef();
    for (CKvoField* f : m_queuedInitial)
        f->UnRef();
    if (m_implementation)
        m_implementation->UnRef();
    if (m_protoBaseUrl)
        m_protoBaseUrl->UnRef();
}

// Finds the member by address in the class table, then returns the index stored in the member, not
// its table position. -1 stands for a null or foreign member, or an instance that has no symbol
// yet.
std::intptr_t CKvoProto::MemberIndex(const CKvoClassMember* member) const
{
    if (!member || !m_protoSymbol)
        return -1;
    // Only the members of our own run-time class carry an index.
    CKvoClass* cls = m_protoSymbol->GetClass();
    CKvoClassMember** table = cls->GetMemberTable();
    for (std::int32_t i = 0; i < cls->GetNumMembers(); ++i)
        if (table[i] == member)
            return member->m_accessor1.index;
    return -1;
}

// Returns null unless the member was announced with AddInterfaceEventOut. The pointer is the
// handle for RemoveCallback, which deletes it, so it must not be used after that.
CKvoCallback* CKvoProto::AddCallback(CKvoClassMember* member, KvoCallbackFunction function, void* userData)
{
    EventOutEntry* entry = FindInterfaceEventOut(member);
    if (!entry)
        return nullptr;
    auto* callback = new CKvoCallback(function, this, member, userData);
    entry->callbacks.AddCallback(callback);
    return callback;
}

void CKvoProto::RemoveCallback(CKvoClassMember* member, CKvoCallback* callback)
{
    EventOutEntry* entry = FindInterfaceEventOut(member);
    if (!entry || !callback)
        return;
    entry->callbacks.RemoveCallback(callback);
    delete callback;
}

void CKvoProto::CallCallbacks(CKvoClassMember* member, void* value)
{
    if (EventOutEntry* entry = FindInterfaceEventOut(member))
        entry->callbacks.CallCallbacks(value);
}

namespace {
// Keeps a value given before the instance is finished.
void Queue(std::vector<CKvoField*, CKvoAllocator<CKvoField*>>& fields,
           std::vector<CKvoClassMember*, CKvoAllocator<CKvoClassMember*>>& members, CKvoClassMember* member,
           void* value)
{
    CKvoField* field = CKvoField::CreateField(member->m_type, value);
    // Returning before either push keeps the two vectors the same length; FinishInstance pairs
    // them by position.
    if (!field)
        return;
    fields.push_back(field);
    members.push_back(member);
}
} // namespace

void CKvoProto::SetValue(CKvoClassMember* member, void* value)
{
    if (!member)
        return;
    // SetValue and CallMethod share this queue, so their calls are replayed in the order they came
    // in.
    if (!m_finished) {
        Queue(m_queued, m_queuedMembers, member, value);
        return;
    }
    ISLinkList* links = GetISLinks(member);
    if (!links)
        return;
    for (ISLink& link : *links) {
        // The inner member's kind decides the call, not the interface member's, so one value can
        // set a field in one node and trigger an eventIn in another.
        eKvoClassMemberType kind = link.member->Resolved()->m_kind;
        if (kind == eKvoEventIn)
            link.node->CallMethod(link.member, value);
        else if (kind == eKvoEventOut)
            link.node->CallCallbacks(link.member, value);
        else
            link.node->SetValue(link.member, value);
    }
}

// Leaves the value untouched before the instance is finished or when there are no links. All links
// are given the same pointer, so with several of them the last answer stands.
void CKvoProto::GetValue(CKvoClassMember* member, void* value)
{
    if (!m_finished)
        return;
    if (ISLinkList* links = GetISLinks(member))
        for (ISLink& link : *links)
            link.node->GetValue(link.member, value);
}

void CKvoProto::CallMethod(CKvoClassMember* member, void* value)
{
    if (!member)
        return;
    if (!m_finished) {
        Queue(m_queued, m_queuedMembers, member, value);
        return;
    }
    if (ISLinkList* links = GetISLinks(member))
        for (ISLink& link : *links)
            link.node->CallMethod(link.member, value);
}

void CKvoProto::Realize()
{
    // An unfinished instance ignores the call, so Realize has to come after FinishInstance to have
    // an effect.
    if (m_finished)
        CKvoGroup::Realize();
}

CKvoProto* CKvoProto::GetProtoContext()
{
    return this;
}

CKvoNode* CKvoProto::GetImplementation()
{
    return m_implementation;
}

void CKvoProto::SetBaseUrl(CKvoString* url)
{
    // The new string is referenced before the old one is released; in the other order, setting the
    // same string again could destroy it.
    if (url)
        url->Ref();
    if (m_protoBaseUrl)
        m_protoBaseUrl->UnRef();
    m_protoBaseUrl = url;
    CKvoGroup::SetBaseUrl(url);
}

// Hands out a separate string object each time, empty if no URL is set, so the caller never gets
// m_protoBaseUrl itself.
CKvoString* CKvoProto::GetBaseUrl()
{
    return m_protoBaseUrl ? m_protoBaseUrl->Clone() : new CKvoString("");
}

// Deliberately empty: the children are the body, and SetBody installs them by calling the
// CKvoGroup version directly.
void CKvoProto::SetChildren(CKvoArray<CKvoNode*>*) {}

// Appends slots, so a second call adds to the first. The total must exceed the highest member
// index, or GetISLinks returns null for that member.
void CKvoProto::InitISLinks(int count)
{
    for (int i = 0; i < count; ++i)
        m_isLinks.emplace_back();
}

void CKvoProto::SetDefCount(int count)
{
    if (count < 0)
        return;
    // Shrinking releases the nodes in the slots that go: from 5 to 3 it lets go of slots 3 and 4.
    // Growing adds null slots.
    for (std::size_t i = static_cast<std::size_t>(count); i < m_defNodes.size(); ++i)
        if (m_defNodes[i])
            m_defNodes[i]->UnRef();
    m_defNodes.resize(static_cast<std::size_t>(count), nullptr);
}

void CKvoProto::AddInterfaceEventOut(CKvoClassMember* member)
{
    m_eventOuts.emplace_back();
    // An entry with -1 is never matched, because FindInterfaceEventOut gives up on negative
    // indices before searching.
    m_eventOuts.back().index = member ? member->m_accessor1.index : -1;
}

CKvoProto::EventOutEntry* CKvoProto::FindInterfaceEventOut(const CKvoClassMember* member)
{
    std::intptr_t index = MemberIndex(member);
    if (index < 0)
        return nullptr;
    for (EventOutEntry& entry : m_eventOuts)
        if (entry.index == index)
            return &entry;
    return nullptr;
}

CKvoProto::ISLinkList* CKvoProto::GetISLinks(const CKvoClassMember* member)
{
    std::intptr_t index = MemberIndex(member);
    if (index < 0 || static_cast<std::size_t>(index) >= m_isLinks.size())
        return nullptr;
    return &m_isLinks[static_cast<std::size_t>(index)];
}

void CKvoProto::AddIS(CKvoClassMember* interfaceMember, CKvoNode* node, CKvoClassMember* nodeMember)
{
    ISLinkList* links = GetISLinks(interfaceMember);
    if (!links || !node || !nodeMember)
        return;
    // The link keeps its node alive: a node made by the body but kept in no
    // field of it still receives the instance's values safely.
    node->Ref();
    links->push_back({node, nodeMember});
    // Only eventOuts need a path from the inner node outward; the other kinds are served by the
    // link alone.
    if (interfaceMember->m_kind == eKvoEventOut)
        ForwardEventOut(interfaceMember, node, nodeMember);
}

void CKvoProto::ForwardEventOut(CKvoClassMember* interfaceMember, CKvoNode* node, CKvoClassMember* nodeMember)
{
    m_forwarding.push_back({this, interfaceMember, node, nodeMember, nullptr});
    // The record's address is the callback's user data, so records must not move while registered;
    // m_forwarding needs a container that keeps elements in place as it grows. The record is
    // stored first with a null callback, which the destructor skips if AddCallback returns null.
    m_forwarding.back().callback = node->AddCallback(nodeMember, &CKvoProto::InnerEventOut, &m_forwarding.back());
}

void CKvoProto::InnerEventOut(CKvoObject*, CKvoClassMember*, void* value, void* userData)
{
    auto* record = static_cast<Forwarding*>(userData);
    record->instance->HandleInnerEventOut(record->member, value);
}

void CKvoProto::HandleInnerEventOut(CKvoClassMember* interfaceMember, void* value)
{
    // Events that inner nodes send while queued values are replayed do not leave the instance if
    // it is not yet realized.
    if (IsRealized())
        CallCallbacks(interfaceMember, value);
}

// The first node becomes the implementation node, so order matters. A null or empty array changes
// nothing.
void CKvoProto::SetBody(CKvoArray<CKvoNode*>* nodes)
{
    if (!nodes || nodes->empty())
        return;
    SetImplementationNode((*nodes)[0]);
    CKvoGroup::SetChildren(nodes);
}

void CKvoProto::SetImplementationNode(CKvoNode* node)
{
    if (node)
        node->Ref();
    if (m_implementation)
        m_implementation->UnRef();
    m_implementation = node;
}

// Initial values have their own queue, which is replayed first. If SetValue gives A and this call
// then gives B for the same member, B is applied first and A ends up in force.
void CKvoProto::SetInitialValue(CKvoClassMember* member, void* value)
{
    if (!member)
        return;
    if (m_finished)
        SetValue(member, value);
    else
        Queue(m_queuedInitial, m_queuedInitialMembers, member, value);
}

CKvoRoute* CKvoProto::FindRoute(CKvoNode* source, CKvoClassMember* eventOut, CKvoNode* target,
                                CKvoClassMember* eventIn)
{
    for (CKvoRoute* route : m_routes)
        if (route->GetSource() == source && route->GetEventOut() == eventOut && route->GetTarget() == target &&
            route->GetEventIn() == eventIn)
            return route;
    return nullptr;
}

// The slot must already exist through SetDefCount. Passing null empties it; otherwise the slot
// holds its own reference.
void CKvoProto::SetDefNode(CKvoNode* node, int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= m_defNodes.size())
        return;
    if (node)
        node->Ref();
    if (m_defNodes[static_cast<std::size_t>(index)])
        m_defNodes[static_cast<std::size_t>(index)]->UnRef();
    m_defNodes[static_cast<std::size_t>(index)] = node;
}

CKvoNode* CKvoProto::GetDefNode(int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= m_defNodes.size())
        return nullptr;
    return m_defNodes[static_cast<std::size_t>(index)];
}

// The symbol only maps the name to a slot number; the node comes from this instance, so each
// instance answers with its own node.
CKvoNode* CKvoProto::GetNamedNode(const char* name)
{
    if (!m_protoSymbol || !name)
        return nullptr;
    CKvoNodeSymbol* symbol = m_protoSymbol->LookupNodeSymbol(name);
    return symbol ? GetDefNode(symbol->GetDefIndex()) : nullptr;
}

CKvoArray<CKvoNode*>* CKvoProto::GetRootNodes()
{
    CKvoArray<CKvoNode*>* out = nullptr;
    CKvoGroup::GetChildren(&out);
    return out;
}

CKvoNode* CKvoProto::CreateNode(const char* typeName)
{
    if (!m_protoSymbol || !typeName)
        return nullptr;
    CKvoClassSymbol* symbol = m_protoSymbol->LookupClassSymbol(typeName);
    if (!symbol || !symbol->CanCreate())
        return nullptr;
    // The cast does no conversion, so the looked-up class must create objects whose address is
    // that of their CKvoNode part.
    auto* node = reinterpret_cast<CKvoNode*>(symbol->GetClass()->Create());
    if (node && m_protoBaseUrl)
        node->SetBaseUrl(m_protoBaseUrl);
    return node;
}

// Replays a queued value by the interface member's kind, whichever call queued it. Kinds not
// listed, such as eventOut, are dropped.
void CKvoProto::Apply(CKvoClassMember* member, void* value)
{
    switch (member->m_kind) {
    case eKvoInitializeOnly:
    case eKvoField:
        SetValue(member, value);
        break;
    case eKvoEventIn:
        CallMethod(member, value);
        break;
    default:
        break;
    }
}

void CKvoProto::FinishInstance()
{
    // Set before the replay: otherwise SetValue and CallMethod would queue each value again,
    // growing the very vector being walked.
    m_finished = true;
    auto drain = [this](auto& fields, auto& members) {
        for (std::size_t i = 0; i < fields.size(); ++i) {
            // Queued values name the members of the instance's own
            // declaration, which its IS links are filed under (an EXTERNPROTO's
            // body is translated into them when it is replayed).
            Apply(members[i], fields[i]->GetData());
            fields[i]->UnRef();
        }
        fields.clear();
        members.clear();
    };
    drain(m_queuedInitial, m_queuedInitialMembers);
    drain(m_queued, m_queuedMembers);
}

namespace {
// Tries the name as given, then with the suffix, so "size" also finds "size_changed". snprintf
// cuts an overlong name to the buffer, and the lookup then runs on the shortened text.
CKvoClassMember* FindEventOut(CKvoNode* node, const char* name)
{
    CKvoClass* cls = node->GetClass();
    if (CKvoClassMember* m = cls->FindCallback(name))
        return m;
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "%s_changed", name);
    return cls->FindCallback(buffer);
}
// The counterpart for inputs, with a prefix: "size" also finds "set_size".
CKvoClassMember* FindEventIn(CKvoNode* node, const char* name)
{
    CKvoClass* cls = node->GetClass();
    if (CKvoClassMember* m = cls->FindMethod(name))
        return m;
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "set_%s", name);
    return cls->FindMethod(buffer);
}
} // namespace

CKvoRoute* CKvoProto::AddRouteByName(cApplication* app, CKvoNode* source, const char* eventOut, CKvoNode* target,
                                     const char* eventIn)
{
    if (!source || !target || !eventOut || !eventIn)
        return nullptr;
    CKvoClassMember* out = FindEventOut(source, eventOut);
    CKvoClassMember* in = FindEventIn(target, eventIn);
    // Both ends must be found before a route is made, so a failure leaves m_routes unchanged.
    if (!out || !in)
        return nullptr;
    return AddRoute(app, source, out, target, in);
}

CKvoRoute* CKvoProto::AddRoute(cApplication* app, CKvoNode* source, CKvoClassMember* eventOut, CKvoNode* target,
                               CKvoClassMember* eventIn)
{
    auto* route = new CKvoRoute(app, source, eventOut, target, eventIn, 1);
    // The list keeps the reference from creation; the caller gets a plain pointer that lasts as
    // long as the list or another owner holds the route. Equal routes are not merged.
    m_routes.push_back(route);
    return route;
}

// Takes the route off the list without releasing it, so the list's reference passes to the caller,
// as DeleteRoute relies on.
void CKvoProto::RemoveRoute(CKvoRoute* route)
{
    for (auto it = m_routes.begin(); it != m_routes.end(); ++it)
        if (*it == route) {
            m_routes.erase(it);
            return;
        }
}

void CKvoProto::DeleteRouteByName(CKvoNode* source, const char* eventOut, CKvoNode* target, const char* eventIn)
{
    if (!source || !target || !eventOut || !eventIn)
        return;
    CKvoClassMember* out = FindEventOut(source, eventOut);
    CKvoClassMember* in = FindEventIn(target, eventIn);
    if (out && in)
        DeleteRoute(source, out, target, in);
}

// A deleted route also stops delivering and is released, unlike a route that
// is only taken out of the list.
void CKvoProto::DeleteRoute(CKvoNode* source, CKvoClassMember* eventOut, CKvoNode* target, CKvoClassMember* eventIn)
{
    // FindRoute returns the first match only, so of two equal routes one stays active.
    if (CKvoRoute* route = FindRoute(source, eventOut, target, eventIn)) {
        RemoveRoute(route);
        route->Disconnect();
        route->UnRef();
    }
}

const char* CKvoProto::GetSpecificationVersion()
{
    CKvoScene* scene = GetContainingScene();
    // Asks the enclosing scene. The comparison with this instance stops the call from recursing
    // into itself without end when it is its own containing scene. GetEncoding and GetWorldURL
    // follow the same pattern.
    return scene && scene != static_cast<CKvoProto*>(this) ? scene->GetSpecificationVersion() : nullptr;
}

int CKvoProto::GetEncoding()
{
    CKvoScene* scene = GetContainingScene();
    return scene && scene != static_cast<CKvoProto*>(this) ? scene->GetEncoding() : 0;
}

const char* CKvoProto::GetWorldURL()
{
    CKvoScene* scene = GetContainingScene();
    return scene && scene != static_cast<CKvoProto*>(this) ? scene->GetWorldURL() : nullptr;
}

void CKvoProto::GetBodyNodes(CKvoArray<CKvoNode*>** out)
{
    CKvoGroup::GetChildren(out);
}

void CKvoProto::SetProtoSymbol(CKvoProtoSymbol* symbol)
{
    // Takes no reference, so the symbol must outlive the instance.
    m_protoSymbol = symbol;
}

CKvoProtoSymbol* CKvoProto::GetProtoSymbol()
{
    return m_protoSymbol;
}


CKvoClass* CKvoProto::GetClass()
{
    // Until a symbol is set, the instance reports the general CKvoProto class, which has no
    // interface members of its own.
    return m_protoSymbol ? m_protoSymbol->GetClass() : m_classdata;
}
