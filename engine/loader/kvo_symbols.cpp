/*
 * Turns the declarations met while loading a scene file into classes and fills the nodes made from
 * them. A run-time class symbol collects inherited and declared members, publishes them as one
 * member table and writes initial values into each new node. PROTO symbols replay a recorded body
 * into an instance, while an EXTERNPROTO symbol queues its instances until its file is loaded and
 * resolved or given up. Symbols live in their loader, so nodes hold an attachment that keeps that
 * loader alive. Resolving, queueing and giving up meet under one lock.
 */
#include "engine/loader/kvo_symbols.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/core/kvo_error.h"
#include "engine/core/kvo_field.h"
#include "engine/core/kvo_world.h"
#include "engine/host/application.h"
#include "engine/loader/kvo_file_loader.h"
#include "engine/loader/proto_builder.h"
#include "engine/nodes/kvo_proto.h"
#include "engine/nodes/kvo_scene.h"
#include "engine/nodes/kvo_shader_program.h"
#include "engine/script/kvo_script.h"

namespace {
// What one replay made for the application, kept by the node it was made
// for (a scene, or an EXTERNPROTO instance whose body came late): a
// replaced world's nodes go with it, not at the end of the process. It
// also holds what the node held before (its loader's life), released after
// the nodes, which may use that loader's classes.
class CKvoMadeObjects : public CKvoRefObject {
public:
    // The keeper may be null. Otherwise it is referenced here, since the attachment it came from
    // is about to be replaced by this object.
    explicit CKvoMadeObjects(CKvoRefObject* keeper) : m_keeper(keeper)
    {
        if (m_keeper)
            m_keeper->Ref();
    }
    ~CKvoMadeObjects() override
    {
        // Last made first: the list holds one reference on each object, given back here.
        for (auto it = objects.rbegin(); it != objects.rend(); ++it)
            (*it)->UnRef();
        if (m_keeper)
            m_keeper->UnRef();
    }
    cApplication::ObjectList objects;

private:
    CKvoRefObject* m_keeper;
};
} // namespace

void KvoInstantiateOwned(CKvoClassSymbol* owner, CKvoObject* object)
{
    owner->Instantiate(object);
}

// Takes over the caller's reference on the value, which the destructor gives back; the name gets a
// reference of its own in the base class. The member is only pointed to and must outlive its use
// through this symbol.
CKvoAttributeSymbol::CKvoAttributeSymbol(CKvoString* name, CKvoClassMember* member, CKvoField* value)
    : CKvoSymbol(name), m_member(member), m_value(value)
{
}

CKvoAttributeSymbol::~CKvoAttributeSymbol()
{
    if (m_value)
        m_value->UnRef();
}

// Takes over the caller's reference on the new value, as the constructor does; null leaves the
// attribute without an initial value.
void CKvoAttributeSymbol::SetValue(CKvoField* value)
{
    if (m_value)
        m_value->UnRef();
    m_value = value;
}

// The list owns its symbols but not the class members they point to.
CKvoAttributeList::~CKvoAttributeList()
{
    for (CKvoAttributeSymbol* s : m_items)
        delete s;
}

namespace {

// FNV-1a over the name's bytes.
std::uint64_t AttributeKey(const char* name)
{
    std::uint64_t k = 1469598103934665603ull;
    for (const char* p = name; *p; ++p)
        k = (k ^ static_cast<unsigned char>(*p)) * 1099511628211ull;
    return k;
}

} // namespace

// Takes ownership of the symbol. The slots form an open-addressed index over m_items, kept at most
// half full and a power of two in size. The first symbol makes 16 slots; the ninth (18 > 16) asks
// for at least 36, so 64 are made and every item is indexed again. That reindexing runs in the
// order of adding, which keeps the earlier of two equal names ahead.
int CKvoAttributeList::Add(CKvoAttributeSymbol* symbol)
{
    m_items.push_back(symbol);
    // Names never change once a symbol is made.
    m_keys.push_back(AttributeKey(symbol->GetText()));
    if (m_items.size() * 2 > m_slots.size()) {
        std::size_t slots = 16;
        while (slots < m_items.size() * 4)
            slots *= 2;
        m_slots.assign(slots, -1);
        for (std::size_t i = 0; i < m_items.size(); ++i)
            Index(i);
    } else {
        Index(m_items.size() - 1);
    }
    return GetCount();
}

// Steps to the next free slot, wrapping at the end. It ends because Add keeps at least half of the
// slots free. Names are not compared, so a duplicate lands further along the same path and Probe
// meets the first one added before it.
void CKvoAttributeList::Index(std::size_t item)
{
    const std::size_t mask = m_slots.size() - 1;
    std::size_t slot = SlotOf(m_keys[item]);
    while (m_slots[slot] >= 0)
        slot = (slot + 1) & mask;
    m_slots[slot] = static_cast<std::int32_t>(item);
}

CKvoAttributeSymbol* CKvoAttributeList::Find(const char* name) const
{
    return Probe(name, 0, true);
}

// The slots are keyed by name only, so a search by member walks all items and compares addresses.
CKvoAttributeSymbol* CKvoAttributeList::Find(const CKvoClassMember* member) const
{
    for (CKvoAttributeSymbol* s : m_items)
        if (s->GetMember() == member)
            return s;
    return nullptr;
}

CKvoAttributeSymbol* CKvoAttributeList::Find(const char* name, int kindMask) const
{
    return Probe(name, kindMask, false);
}

// Follows the path Index took for the same key; the first free slot proves that no match was
// filed. With a kind mask, an attribute of the right name but the wrong kind is passed over, and
// the search goes on to a later one of the same name. With anyKind the member is not looked at.
CKvoAttributeSymbol* CKvoAttributeList::Probe(const char* name, int kindMask, bool anyKind) const
{
    // Before the first Add there are no slots: the mask would wrap around and the loop would index
    // an empty vector.
    if (!name || m_slots.empty())
        return nullptr;
    const std::uint64_t key = AttributeKey(name);
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t slot = SlotOf(key);; slot = (slot + 1) & mask) {
        const std::int32_t i = m_slots[slot];
        if (i < 0)
            return nullptr;
        CKvoAttributeSymbol* s = m_items[static_cast<std::size_t>(i)];
        if (m_keys[static_cast<std::size_t>(i)] == key && std::strcmp(s->GetText(), name) == 0 &&
            (anyKind || (s->GetMember()->Resolved()->m_kind & kindMask)))
            return s;
    }
}

// The symbol owns the creation reference of the default "children" string until
// SetDefaultContainerField replaces it.
CKvoClassSymbol::CKvoClassSymbol(CKvoString* name, CKvoClass* cls)
    : CKvoSymbol(name), m_class(cls), m_containerField(new CKvoString("children"))
{
}

CKvoClassSymbol::~CKvoClassSymbol()
{
    m_containerField->UnRef();
}

// Nothing to fill in for a plain class; the run-time classes override this.
void CKvoClassSymbol::Instantiate(CKvoObject*) {}

int CKvoClassSymbol::AddAttribute(const char* name, CKvoClassMember* member)
{
    auto* text = new CKvoString(name ? name : "");
    int count = m_attributes.Add(new CKvoAttributeSymbol(text, member));
    // The symbol holds its own reference on the name.
    text->UnRef();
    return count;
}

CKvoAttributeSymbol* CKvoClassSymbol::FindAttributeByMember(const CKvoClassMember* member)
{
    return m_attributes.Find(member);
}

CKvoAttributeSymbol* CKvoClassSymbol::FindAttribute(const char* name, int kindMask)
{
    return m_attributes.Find(name, kindMask);
}

CKvoAttributeSymbol* CKvoClassSymbol::FindAttribute(const char* name)
{
    return m_attributes.Find(name);
}

void CKvoClassSymbol::SetDefaultContainerField(CKvoString* name)
{
    if (!name)
        return;
    // The new name is referenced before the old one is released, so passing the string already
    // held does not destroy it.
    name->Ref();
    m_containerField->UnRef();
    m_containerField = name;
}

// The base gets a null class because m_ownClass, a member, is not built yet at that point; m_class
// is set at the end. The class takes its name from the symbol's own text, which lives as long as
// the symbol.
CKvoRunTimeClassSymbol::CKvoRunTimeClassSymbol(CKvoString* name, KvoCreateFunction create, CKvoClass* base)
    : CKvoClassSymbol(name, nullptr), m_ownClass(nullptr, create, nullptr, 0, base)
{
    m_ownClass.SetName(GetText());
    m_ownClass.SetOwnerSymbol(this);
    // The members of a run-time class are complete as declared.
    m_ownClass.FixupInherited();
    m_class = &m_ownClass;
}

// Only declared members are freed, with the name copies made by AddField; the inherited ones in
// the table belong to the base class. The attributes go later, in the base destructor, and do not
// touch their member there.
CKvoRunTimeClassSymbol::~CKvoRunTimeClassSymbol()
{
    for (CKvoClassMember* m : m_ownMembers) {
        KvoFree(const_cast<char*>(m->m_name));
        delete m;
    }
}

// Must run before CompleteClass, so that inherited members come first in the table. The base's
// members are shared by pointer, not copied.
void CKvoRunTimeClassSymbol::InheritBaseMembers(CKvoClass* base)
{
    if (!base)
        return;
    CKvoClassMember** table = base->GetMemberTable();
    for (std::int32_t i = 0; i < base->GetNumMembers(); ++i) {
        m_memberTable.push_back(table[i]);
        AddAttribute(table[i]->m_name, table[i]);
    }
    // Handed over again after each growth, as push_back may have moved the vector's storage.
    m_ownClass.SetMembers(m_memberTable.data(), static_cast<std::int32_t>(m_memberTable.size()));
}

// The new field can be found by name at once but enters the class's member table only with the
// next CompleteClass. Its index counts declared fields alone, not inherited ones, and matches the
// storage InstantiateRunTimeNode allocates. The list owns the returned attribute.
CKvoAttributeSymbol* CKvoRunTimeClassSymbol::AddField(CKvoString* name, eValueType type, eKvoClassMemberType kind,
                                                       void* value)
{
    auto* member = new CKvoClassMember{KvoCopyString(name ? name->GetBuf() : ""), type, kind,
                                       {.index = m_declared}, {.function = nullptr}};
    ++m_declared;
    m_ownMembers.push_back(member);
    // Without a value the attribute stays empty, and instantiation leaves that field as the node
    // set it up.
    CKvoField* field = value ? CKvoField::CreateField(type, value) : nullptr;
    auto* attribute = new CKvoAttributeSymbol(name ? name : new CKvoString(""), member, field);
    if (!name)
        attribute->GetName()->UnRef();
    // Filed last, as the list computes its key from the symbol's name.
    m_attributes.Add(attribute);
    return attribute;
}

// May be called repeatedly, and each instantiation does so. With 5 inherited and 3 declared
// members the first call finds none of the own ones in the table and makes it 8 long; after a
// fourth AddField the next call counts 3 and appends only the fourth.
void CKvoRunTimeClassSymbol::CompleteClass()
{
    // The own members not in the table yet are the last ones declared.
    std::size_t inTable = 0;
    for (CKvoClassMember* m : m_memberTable)
        for (CKvoClassMember* o : m_ownMembers)
            if (m == o)
                ++inTable;
    for (std::size_t i = inTable; i < m_ownMembers.size(); ++i)
        m_memberTable.push_back(m_ownMembers[i]);
    m_ownClass.SetMembers(m_memberTable.data(), static_cast<std::int32_t>(m_memberTable.size()));
}

void CKvoRunTimeClassSymbol::InstantiateRunTimeNode(CKvoObject* object)
{
    auto* node = static_cast<CKvoRunTimeNode*>(object);
    // The node's class lives in this symbol: the node keeps its loader.
    if (m_life)
        node->SetAttachment(m_life);
    // A declaration that was never ended still gives its nodes every field.
    CompleteClass();
    // The class and the field storage must be in place before any value is written below.
    node->SetRunTimeClass(&m_ownClass);
    node->AllocFields(m_declared);
    for (CKvoClassMember* m : m_ownMembers)
        if (m->m_kind == eKvoEventOut)
            node->AddFieldEntry(m);
    for (int i = 0; i < m_attributes.GetCount(); ++i) {
        CKvoAttributeSymbol* a = m_attributes.Get(i);
        if (a->GetValue())
            node->SetValue(a->GetMember(), a->GetValue()->GetData());
    }
}

CKvoScriptClassSymbol::CKvoScriptClassSymbol(CKvoString* name)
    : CKvoRunTimeClassSymbol(name, &KvoCreate<CKvoScript>, CKvoScript::GetClassData())
{
    InheritBaseMembers(CKvoScript::GetClassData());
}

void CKvoScriptClassSymbol::Instantiate(CKvoObject* object)
{
    InstantiateRunTimeNode(object);
}

// Shader nodes go by default into the parent's "programs" field instead of "children".
CKvoShaderClassSymbol::CKvoShaderClassSymbol(CKvoString* name)
    : CKvoRunTimeClassSymbol(name, &KvoCreate<CKvoShaderProgram>, CKvoShaderProgram::GetClassData())
{
    InheritBaseMembers(CKvoShaderProgram::GetClassData());
    auto* programs = new CKvoString("programs");
    SetDefaultContainerField(programs);
    programs->UnRef();
}

void CKvoShaderClassSymbol::Instantiate(CKvoObject* object)
{
    InstantiateRunTimeNode(object);
}

CKvoProtoSymbol::CKvoProtoSymbol(cApplication* app, CKvoString* name, CKvoProtoSymbol* enclosing, int external)
    : CKvoProtoSymbol(app, name, enclosing, external, &KvoCreate<CKvoProto>, CKvoProto::GetClassData())
{
}

// A nonzero external marks an EXTERNPROTO: it gets no builder of its own, and Instantiate takes
// that as the sign to use the resolved declaration or to wait for it.
CKvoProtoSymbol::CKvoProtoSymbol(cApplication* app, CKvoString* name, CKvoProtoSymbol* enclosing, int external,
                                 KvoCreateFunction create, CKvoClass* base)
    : CKvoRunTimeClassSymbol(name, create, base),
      m_classTable(32),
      m_nodeTable(32),
      m_enclosing(enclosing),
      m_external(external),
      m_app(app)
{
    if (!external)
        m_builder = new ProtoBuilder(app, this);
}

CKvoProtoSymbol::~CKvoProtoSymbol()
{
    // Each queued instance carries a reference taken in Instantiate.
    for (CKvoProto* instance : m_waiting)
        instance->UnRef();
    // The node table no longer knows these symbols, so it would not delete them.
    for (CKvoSymbol* s : m_hidden)
        delete s;
    delete m_builder;
    // The resolved declaration's loader may go once this one does not use it.
    if (m_resolvedLife)
        m_resolvedLife->UnRef();
}

// Prefixes the text with the place of the declaration; without an application the message is
// dropped.
void CKvoProtoSymbol::Say(const std::string& text)
{
    if (m_app)
        m_app->WriteToConsole((m_declaredAt + text).c_str());
}

// Gives up on the file: the queued instances stay empty, and later ones are not queued. Once a
// builder is resolved this changes nothing, so a late failure cannot undo a success.
void CKvoProtoSymbol::EndWaiting()
{
    std::vector<CKvoProto*, CKvoAllocator<CKvoProto*>> waiting;
    m_lock.Lock();
    if (!m_resolvedBuilder) {
        m_loadEnded = true;
        waiting.swap(m_waiting);
    }
    m_lock.Unlock();
    // Released outside the lock, since dropping a last reference runs the instance's destructor.
    for (CKvoProto* instance : waiting)
        instance->UnRef();
}

void CKvoProtoSymbol::HandleUrlFailed(CKvoString*)
{
    EndWaiting();
}

// The URLs and the base must be set before Load, because the handlers below read the base when a
// result comes in.
void CKvoProtoSymbol::StartLoading(CKvoArray<CKvoString*>* urls, CKvoString* baseUrl)
{
    SetUrl(urls);
    SetBaseUrl(baseUrl);
    Load(m_app, false);
}

// Reads the local file as a scene of its own and looks for the PROTO in it. The asset returned
// holds the scene symbol, which HandleAssetLoaded casts back when another declaration shares it. A
// refused, unreadable or unmatched file gives null and releases the waiting instances.
CKvoAsset* CKvoProtoSymbol::HandleUrlLoaded(CKvoString* url, CKvoString* localFile)
{
    if (!url || !localFile || !localFile->GetBuf())
        return nullptr;
    const char* path = localFile->GetBuf();
    const char* problem = CKvoFileLoader::RefusedNestedLoad(path);
    if (problem) {
        Say(std::string("Warning: EXTERNPROTO '") + GetText() + "': '" + path + "' " + problem + "; not loaded");
        EndWaiting();
        return nullptr;
    }
    // The PROTO's own references (nested EXTERNPROTOs, textures of its body)
    // are relative to the file that defines it: its web folder when it came
    // from the web (the local file is then a cache copy).
    const std::string full = CKvoUrlObject::ComputeFullName(url->GetBuf(), GetBaseUrl() ? GetBaseUrl()->GetBuf() : "");
    auto* base = new CKvoString(CKvoUrlObject::IsWebPath(full.c_str()) ? CKvoUrlObject::ComputeBaseUrl(full.c_str()).c_str()
                                                                       : CKvoUrlObject::ComputeBaseUrl(path).c_str());
    CKvoSceneSymbol* loaded = nullptr;
    // Keeps the loaded file's loader while the symbol is used: by this
    // declaration once resolved, and by the asset while it is cached.
    CKvoRefObject* keeper = nullptr;
    // A load error becomes a console warning; loaded stays null and leads to EndWaiting below.
    try {
        CKvoFileLoader::NameScope named(path, CKvoUrlObject::IsWebPath(full.c_str()) ? full.c_str() : nullptr);
        loaded = CKvoFileLoader::LoadScene(path, base, m_app, 1, &keeper);
    } catch (const CKvoError& e) {
        Say(std::string("Warning: EXTERNPROTO '") + GetText() + "': " + e.GetText());
    }
    CKvoAsset* asset = nullptr;
    if (loaded && Resolve(loaded, url->GetBuf(), base))
        asset = new CKvoAsset(localFile, 0, loaded, keeper);
    else
        EndWaiting();
    // The local reference goes last, after Resolve and the asset have had their use of the loaded
    // symbols.
    if (keeper)
        keeper->UnRef();
    base->UnRef();
    return asset;
}

// The shared file was parsed for another request, so only the search for the PROTO remains.
void CKvoProtoSymbol::HandleAssetLoaded(CKvoString* url, CKvoAsset* asset)
{
    if (!url || !asset || !Resolve(static_cast<CKvoSceneSymbol*>(asset->GetData()), url->GetBuf(), GetBaseUrl()))
        EndWaiting();
}

// An attribute of the right name but the wrong kind does not hide one in an enclosing scope: the
// search then continues outward.
CKvoAttributeSymbol* CKvoProtoSymbol::FindAttribute(const char* name, int kindMask)
{
    if (CKvoAttributeSymbol* s = m_attributes.Find(name, kindMask))
        return s;
    return m_enclosing ? m_enclosing->FindAttribute(name, kindMask) : nullptr;
}

CKvoAttributeSymbol* CKvoProtoSymbol::FindAttribute(const char* name)
{
    if (CKvoAttributeSymbol* s = m_attributes.Find(name))
        return s;
    return m_enclosing ? m_enclosing->FindAttribute(name) : nullptr;
}

// A class name declared twice keeps its first meaning, since the table's lookup answers the oldest
// entry. Node names work the other way: AddNodeSymbol takes out the old one, so the latest wins.
void CKvoProtoSymbol::AddClassSymbol(CKvoClassSymbol* symbol)
{
    m_classTable.AddSymbol(symbol);
}

void CKvoProtoSymbol::AddNodeSymbol(CKvoNodeSymbol* symbol)
{
    // The hidden symbol stays alive with the scope: recorded code refers to
    // its name text.
    if (CKvoSymbol* old = m_nodeTable.ReplaceSymbol(symbol))
        m_hidden.push_back(old);
}

// Once resolved, the search runs in the defining file's scope alone and does not come back to the
// scopes around this declaration.
CKvoClassSymbol* CKvoProtoSymbol::LookupClassSymbol(const char* name)
{
    if (m_resolved)
        return m_resolved->LookupClassSymbol(name);
    if (auto* s = static_cast<CKvoClassSymbol*>(m_classTable.LookupSymbol(name)))
        return s;
    return m_enclosing ? m_enclosing->LookupClassSymbol(name) : nullptr;
}

CKvoNodeSymbol* CKvoProtoSymbol::LookupNodeSymbol(const char* name)
{
    if (auto* s = static_cast<CKvoNodeSymbol*>(m_nodeTable.LookupSymbol(name)))
        return s;
    return m_enclosing ? m_enclosing->LookupNodeSymbol(name) : nullptr;
}

CKvoClassMember* CKvoProtoSymbol::MapMember(const CKvoClassMember* member)
{
    if (!member || !member->m_name)
        return nullptr;
    // A declaration whose field differs in type from the definition's is no
    // match: its values could not be read as the definition's.
    CKvoAttributeSymbol* s = m_attributes.Find(member->m_name);
    // The kind is not compared, only the name and the type.
    if (!s || s->GetMember()->m_type != member->m_type)
        return nullptr;
    return s->GetMember();
}

// Fills one instance: the recorded body first, then the initial values, then FinishInstance. The
// values come from the defining declaration; when that is another one, each is matched to a member
// of this declaration and skipped if there is none.
void CKvoProtoSymbol::ReplayInto(CKvoProto* instance, ProtoBuilder* stream, CKvoProtoSymbol* defining)
{
    if (stream) {
        // The stream belongs to the defining declaration and may serve several others, so the
        // served one is set for this replay only and cleared after it.
        stream->SetServedDeclaration(defining != this ? this : nullptr);
        CKvoArray<CKvoNode*>* body = nullptr;
        stream->Replay(instance, &body);
        stream->SetServedDeclaration(nullptr);
        if (body) {
            instance->SetBody(body);
            body->UnRef();
        }
    }
    CKvoAttributeList* attributes = defining->GetAttributes();
    for (int i = 0; i < attributes->GetCount(); ++i) {
        CKvoAttributeSymbol* a = attributes->Get(i);
        if (a->GetValue()) {
            CKvoClassMember* member = defining != this ? MapMember(a->GetMember()) : a->GetMember();
            if (member)
                instance->SetInitialValue(member, a->GetValue()->GetData());
        }
    }
    instance->FinishInstance();
}

// Three ways on from the common setup: a PROTO replays its own body, a resolved EXTERNPROTO
// replays the found one, and an unresolved one queues the instance for Resolve.
void CKvoProtoSymbol::Instantiate(CKvoObject* object)
{
    auto* instance = reinterpret_cast<CKvoProto*>(object);
    // The instance's class and interface live in this symbol: it keeps
    // their loader.
    if (m_life)
        instance->SetAttachment(m_life);
    instance->SetProtoSymbol(this);
    instance->InitISLinks(m_declared);
    for (CKvoClassMember* m : m_ownMembers)
        if (m->m_kind == eKvoEventOut)
            instance->AddInterfaceEventOut(m);
    if (m_builder) {
        ReplayInto(instance, m_builder, this);
        return;
    }
    // Checking and queueing happen under one lock; otherwise Resolve could empty the queue in
    // between and the instance would wait for good. The replay itself runs unlocked.
    m_lock.Lock();
    if (m_resolvedBuilder) {
        m_lock.Unlock();
        ReplayInto(instance, m_resolvedBuilder, m_resolved);
        return;
    }
    // Its file could not be had: the instance stays empty.
    if (m_loadEnded) {
        m_lock.Unlock();
        return;
    }
    // The queue's reference keeps the instance alive until Resolve, EndWaiting or the destructor
    // releases it.
    instance->Ref();
    m_waiting.push_back(instance);
    m_lock.Unlock();
}

bool CKvoProtoSymbol::Resolve(CKvoProtoSymbol* loaded, const char* url, CKvoString* baseUrl)
{
    if (!loaded)
        return false;
    // The part after '#' names the PROTO: "parts.wrl#Wheel" looks for Wheel, while "parts.wrl"
    // looks for this declaration's own name. A URL ending in '#' resolves nothing.
    const char* hash = url ? std::strchr(url, '#') : nullptr;
    const char* name = hash ? hash + 1 : GetText();
    if (!name || !*name)
        return false;
    // Only the file's own class table is searched, and a class there that is not a PROTO counts as
    // not found.
    auto* found = dynamic_cast<CKvoProtoSymbol*>(
        static_cast<CKvoClassSymbol*>(loaded->GetClassSymbols()->LookupSymbol(name)));
    if (!found) {
        // The instances stay empty; the console says why.
        char text[1024];
        std::snprintf(text, sizeof text, "Warning: EXTERNPROTO '%s': no PROTO named '%s' in '%s'", GetText(), name,
                      url ? url : "");
        Say(text);
        return false;
    }
    // The found declaration's loader stays while this one uses it.
    CKvoRefObject* life = found->GetLife() != m_life ? found->GetLife() : nullptr;
    // Null when both declarations share one loader; no reference is then taken, so a loader is not
    // held by a symbol of its own.
    if (life)
        life->Ref();
    // The result is published and the queue taken in one step: an instance is either in the list
    // taken here or finds the builder by itself.
    m_lock.Lock();
    m_resolved = found;
    m_resolvedBuilder = found->GetBuilder();
    CKvoRefObject* before = m_resolvedLife;
    m_resolvedLife = life;
    auto waiting = std::move(m_waiting);
    m_waiting.clear();
    m_lock.Unlock();
    if (before)
        before->UnRef();
    for (CKvoProto* instance : waiting) {
        // The nodes of a body made now go with the instance, and so with
        // its world, not with the application.
        auto* made = new CKvoMadeObjects(instance->GetAttachment());
        // Redirects the objects made by the replay into this instance's own list. The previous
        // target is put back on both ways out.
        cApplication::ObjectList* outer = cApplication::SetLoadObjects(&made->objects);
        try {
            ReplayInto(instance, m_resolvedBuilder, m_resolved);
        } catch (...) {
            cApplication::SetLoadObjects(outer);
            // The objects already made stay with the instance even when the replay fails halfway.
            // The old attachment is not lost, as made holds it as its keeper.
            instance->SetAttachment(made);
            made->UnRef();
            throw;
        }
        cApplication::SetLoadObjects(outer);
        instance->SetAttachment(made);
        made->UnRef();
        if (baseUrl)
            instance->SetBaseUrl(baseUrl);
        // A late body in a running world is realized under the world's lock.
        if (CKvoWorld* world = instance->GetWorld()) {
            CKvoObject* lock = reinterpret_cast<CKvoObject*>(world);
            lock->Lock();
            instance->Realize();
            lock->Unlock();
        }
        // The queue's reference, possibly the last one, so nothing may use the instance after
        // this.
        instance->UnRef();
    }
    return true;
}

// A scene is treated as a PROTO that is not external: it gets a builder, and its top-level nodes
// are recorded as a body.
CKvoSceneSymbol::CKvoSceneSymbol(cApplication* app, CKvoString* name, CKvoProtoSymbol* enclosing)
    : CKvoProtoSymbol(app, name, enclosing, 0, &KvoCreate<CKvoScene>, CKvoScene::GetClassData())
{
}

CKvoSceneSymbol::~CKvoSceneSymbol()
{
    for (CKvoString* s : m_metaKeys)
        s->UnRef();
    for (CKvoString* s : m_metaValues)
        s->UnRef();
    KvoFree(m_version);
}

// Stores both or neither, so equal positions in the two vectors always form a pair. A repeated key
// is kept as a further pair.
void CKvoSceneSymbol::AddMetaData(CKvoString* key, CKvoString* value)
{
    if (!key || !value)
        return;
    key->Ref();
    value->Ref();
    m_metaKeys.push_back(key);
    m_metaValues.push_back(value);
}

// Keeps a copy of the text; null clears the version.
void CKvoSceneSymbol::SetSpecificationVersion(const char* version)
{
    KvoFree(m_version);
    m_version = version ? KvoCopyString(version) : nullptr;
}

// Makes a scene from the recorded file and ties everything made on the way to its lifetime. Each
// call builds a separate scene with its own object list.
CKvoScene* CKvoSceneSymbol::CreateScene(cApplication* app, CKvoString* baseUrl)
{
    auto* kept = new CKvoMadeObjects(m_life);
    cApplication::ObjectList* outer = cApplication::SetLoadObjects(&kept->objects);
    CKvoScene* scene = nullptr;
    try {
        scene = reinterpret_cast<CKvoScene*>(m_class->Create());
    } catch (...) {
        // With no scene to hold them, the objects made so far are released together with kept.
        cApplication::SetLoadObjects(outer);
        kept->UnRef();
        throw;
    }
    cApplication::SetLoadObjects(outer);
    // Attached only after creation, so that it replaces the attachment given while the scene was
    // being filled; kept itself holds m_life, and the loader stays.
    scene->SetAttachment(kept);
    kept->UnRef();
    scene->SetApplication(app);
    scene->SetEncoding(m_encoding);
    scene->SetSpecificationVersion(m_version);
    std::size_t n = std::min(m_metaKeys.size(), m_metaValues.size());
    for (std::size_t i = 0; i < n; ++i)
        scene->SetMetaData(m_metaKeys[i], m_metaValues[i]);
    if (baseUrl)
        scene->SetBaseUrl(baseUrl);
    return scene;
}
