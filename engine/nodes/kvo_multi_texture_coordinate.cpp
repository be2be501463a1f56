/*
 * Holds a list of texture coordinate nodes and, for a draw pass, sets up coordinate generation on
 * the device stages from a range of that list. Script and route access goes through the member
 * records, which lead to SetTexCoord; it swaps the array, marks the node changed and tells
 * listeners. Update later passes the change on to the entries, and ApplyTexGen reads them through
 * the typed getters, which answer null for an entry of another class.
 */
#include "engine/nodes/kvo_multi_texture_coordinate.h"

#include <algorithm>

#include "engine/core/kvo_world.h"
#include "engine/host/application.h"
#include "engine/nodes/kvo_geometry_data.h"
#include "engine/render/kvo_device.h"

using MTC = CKvoMultiTextureCoordinate;

constinit CKvoClassMember MTC::m_fieldtexCoord =
    KvoFieldMember("texCoord", eMFNode, &KvoGetterOf<&MTC::GetTexCoord>, &KvoSetterOf<&MTC::SetTexCoord>);
constinit CKvoClassMember MTC::m_methodset_texCoord =
    KvoMethodMember("set_texCoord", eMFNode, &KvoSetterOf<&MTC::SetTexCoord>);
constinit CKvoClassMember MTC::m_callbacktexCoord_changed =
    KvoCallbackMember("texCoord_changed", eMFNode, &KvoCallbackListOf<&MTC::m_texCoordChanged>);

namespace {
CKvoClassMember* multiTexCoordMembers[] = {&CKvoNode::m_fieldmetadata, &CKvoNode::m_methodset_metadata,
                                           &CKvoNode::m_callbackmetadata_changed, &MTC::m_fieldtexCoord,
                                           &MTC::m_methodset_texCoord, &MTC::m_callbacktexCoord_changed};
}

// The count must match the length of multiTexCoordMembers.
KVO_IMPLEMENT_CLASS(CKvoMultiTextureCoordinate, CKvoGroup, &KvoCreate<CKvoMultiTextureCoordinate>,
                    multiTexCoordMembers, 6)

MTC::CKvoMultiTextureCoordinate() : m_texCoord(new NodeArray) {}

MTC::~CKvoMultiTextureCoordinate()
{
    m_texCoord->UnRef();
}

CKvoTextureCoordinate* MTC::GetTextureCoordinate(int i)
{
    if (i < 0 || i >= GetCount())
        return nullptr;
    CKvoNode* entry = (*m_texCoord)[static_cast<std::size_t>(i)];
    // A null entry, or one without an implementation, fails this test. The class is checked on the
    // implementation, so the cast must be applied to that too, not to the entry.
    return KvoIsNodeOf(entry, CKvoTextureCoordinate::GetClassData())
               ? static_cast<CKvoTextureCoordinate*>(entry->GetImplementation())
               : nullptr;
}

CKvoTextureCoordinateGenerator* MTC::GetTextureCoordinateGenerator(int i)
{
    if (i < 0 || i >= GetCount())
        return nullptr;
    CKvoNode* entry = (*m_texCoord)[static_cast<std::size_t>(i)];
    return KvoIsNodeOf(entry, CKvoTextureCoordinateGenerator::GetClassData())
               ? static_cast<CKvoTextureCoordinateGenerator*>(entry->GetImplementation())
               : nullptr;
}

bool MTC::ApplyTexGen(CKvoDevice* device, int first, int count)
{
    CKvoWorld* world = GetWorld();
    if (!world)
        return false;
    int n = GetCount();
    cApplication* app = world->GetApp();
    if (app && app->GetOptions(eKvoOptionMultiTexturing) == 0)
        n = std::min(n, 1);
    bool reload = false;
    // Entries are numbered from first, device stages from 0: with first 2, count 2 and three
    // entries, end is 3 and only entry 2 is applied, on stage 0.
    const int end = std::min(first + count, n);
    for (int i = 0; first + i < end; ++i) {
        if (CKvoTextureCoordinateGenerator* g = GetTextureCoordinateGenerator(first + i)) {
            // The call stands left of the || so that it still runs for later stages once reload is
            // true.
            reload = g->ApplyTexGen(device, i) || reload;
        } else if (device) {
            device->SetStageState(i, 10, 0);
        }
    }
    return reload;
}

int MTC::GetCount()
{
    return static_cast<int>(m_texCoord->size());
}

void MTC::Update()
{
    if (IsChanged()) {
        for (int i = 0; i < GetCount(); ++i) {
            if (CKvoTextureCoordinate* t = GetTextureCoordinate(i))
                t->Update();
            else if (CKvoTextureCoordinateGenerator* g = GetTextureCoordinateGenerator(i))
                g->Update();
        }
    }
    ClearChanged();
}

void MTC::SetTexCoord(NodeArray* nodes)
{
    KvoHoldArray(m_texCoord, nodes);
    SetChildren(m_texCoord);
    // ClearChanged leaves this bit set; ClearState drops it.
    SetStateBits(256);
    SetChanged();
    // Called last, so listeners find the new array and marks in place.
    m_texCoordChanged.CallCallbacks(&m_texCoord);
}
