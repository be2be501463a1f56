/*
 * A scene is a PROTO instance whose root nodes live in one of two places: the root layer when one
 * is set, otherwise the scene's own group children. The root node methods each make that choice
 * again, so nodes are not carried over by them if the layer is set later. World URL and META
 * entries are kept beside this as plain scene data.
 */
#include "engine/nodes/kvo_scene.h"

#include "engine/behaviour/kvo_layer.h"
#include "engine/core/kvo_error.h"
#include "engine/loader/kvo_symbols.h"

KVO_IMPLEMENT_CLASS(CKvoScene, CKvoProto, &KvoCreate<CKvoScene>, nullptr, 0)

namespace {
// One META entry: the name symbol and the value it holds a reference on.
class MetaSymbol : public CKvoSymbol {
public:
    // Takes its own reference on the value, so the caller may release its own afterwards. A null
    // value is allowed.
    MetaSymbol(CKvoString* name, CKvoString* value) : CKvoSymbol(name), m_value(value)
    {
        if (m_value)
            m_value->Ref();
    }
    ~MetaSymbol() override
    {
        if (m_value)
            m_value->UnRef();
    }
    CKvoString* m_value;
};
} // namespace

CKvoScene::CKvoScene() : m_meta(new CKvoSymbolTable(32)) {}

CKvoScene::~CKvoScene()
{
    KvoFree(m_worldUrl);
    delete m_meta;
}

CKvoClass* CKvoScene::GetClass()
{
    return m_protoSymbol ? m_protoSymbol->GetClass() : m_classdata;
}

CKvoArray<CKvoNode*>* CKvoScene::GetRootNodes()
{
    CKvoArray<CKvoNode*>* out = nullptr;
    if (m_rootLayer)
        m_rootLayer->GetChildren(&out);
    else
        CKvoGroup::GetChildren(&out);
    return out;
}

// Keeps a private copy of the text; null clears the URL.
void CKvoScene::SetWorldURL(const char* url)
{
    KvoFree(m_worldUrl);
    m_worldUrl = url ? KvoCopyString(url) : nullptr;
}

// The string is lent without a reference. Null means either that no entry has this name or that
// the entry holds a null value.
CKvoString* CKvoScene::GetMetaData(CKvoString* name)
{
    if (!name || !name->GetBuf())
        return nullptr;
    // The cast relies on SetMetaData putting nothing but MetaSymbol objects into this table.
    auto* entry = static_cast<MetaSymbol*>(m_meta->LookupSymbol(name->GetBuf()));
    return entry ? entry->m_value : nullptr;
}

void CKvoScene::SetMetaData(CKvoString* name, CKvoString* value)
{
    if (!name || !name->GetBuf())
        return;
    m_meta->AddSymbol(new MetaSymbol(name, value));
}

CKvoNode* CKvoScene::GetExportedNode(const char*)
{
    return nullptr;
}

void CKvoScene::AddRootNode(CKvoNode* node)
{
    if (!node)
        return;
    // Keep the node alive while it moves.
    node->Ref();
    // Detached from its old group first, so the node is not a child in two places. Without the
    // extra reference, that removal could drop the last one and destroy it.
    if (CKvoNode* parent = node->GetParent())
        if (parent->IsGroup())
            static_cast<CKvoGroup*>(parent)->RemoveChild(node);
    if (m_rootLayer) {
        // The world stays locked while the layer's children change; a layer with no world is
        // changed without a lock.
        CKvoWorld* world = m_rootLayer->GetWorld();
        if (world)
            reinterpret_cast<CKvoObject*>(world)->Lock();
        m_rootLayer->AddChild(node);
        if (world)
            reinterpret_cast<CKvoObject*>(world)->Unlock();
    } else {
        AddChild(node);
    }
    // Gives back the temporary reference, leaving the new parent to keep the node alive.
    node->UnRef();
}

void CKvoScene::RemoveRootNode(CKvoNode* node)
{
    if (m_rootLayer) {
        CKvoWorld* world = m_rootLayer->GetWorld();
        if (world)
            reinterpret_cast<CKvoObject*>(world)->Lock();
        m_rootLayer->RemoveChild(node);
        if (world)
            reinterpret_cast<CKvoObject*>(world)->Unlock();
    } else {
        RemoveChild(node);
    }
}
