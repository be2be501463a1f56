/*
 * Computes texture coordinate matrices and hands them to the device, for one stage or for a list
 * of them. The setters record a value and mark the node changed; Update folds centre, rotation,
 * scale and translation into the matrix, and ApplyStage gives that matrix to stage 0, so a change
 * shows only after Update has run. The multi transform keeps a list of such nodes as its children,
 * updates them when it is itself marked changed, and maps a window of the list onto the device
 * stages from 0 up.
 */
#include "engine/nodes/kvo_texture_transform.h"

#include <algorithm>

#include "engine/core/kvo_world.h"
#include "engine/host/application.h"
#include "engine/render/kvo_device.h"

using TT = CKvoTextureTransform;

constinit CKvoClassMember TT::m_fieldcenter =
    KvoFieldMember("center", eSFVec2f, &KvoGetterOf<&TT::GetCenterValue>, &KvoSetterOf<&TT::SetCenterValue>);
constinit CKvoClassMember TT::m_fieldrotation =
    KvoFieldMember("rotation", eSFFloat, &KvoGetterOf<&TT::GetRotationValue>, &KvoSetterOf<&TT::SetRotationValue>);
constinit CKvoClassMember TT::m_fieldscale =
    KvoFieldMember("scale", eSFVec2f, &KvoGetterOf<&TT::GetScaleValue>, &KvoSetterOf<&TT::SetScaleValue>);
constinit CKvoClassMember TT::m_fieldtranslation = KvoFieldMember(
    "translation", eSFVec2f, &KvoGetterOf<&TT::GetTranslationValue>, &KvoSetterOf<&TT::SetTranslationValue>);
constinit CKvoClassMember TT::m_methodset_center =
    KvoMethodMember("set_center", eSFVec2f, &KvoSetterOf<&TT::SetCenterValue>);
constinit CKvoClassMember TT::m_methodset_rotation =
    KvoMethodMember("set_rotation", eSFFloat, &KvoSetterOf<&TT::SetRotationValue>);
constinit CKvoClassMember TT::m_methodset_scale =
    KvoMethodMember("set_scale", eSFVec2f, &KvoSetterOf<&TT::SetScaleValue>);
constinit CKvoClassMember TT::m_methodset_translation =
    KvoMethodMember("set_translation", eSFVec2f, &KvoSetterOf<&TT::SetTranslationValue>);
constinit CKvoClassMember TT::m_callbackcenter_changed =
    KvoCallbackMember("center_changed", eSFVec2f, &KvoCallbackListOf<&TT::m_centerChanged>);
constinit CKvoClassMember TT::m_callbackrotation_changed =
    KvoCallbackMember("rotation_changed", eSFFloat, &KvoCallbackListOf<&TT::m_rotationChanged>);
constinit CKvoClassMember TT::m_callbackscale_changed =
    KvoCallbackMember("scale_changed", eSFVec2f, &KvoCallbackListOf<&TT::m_scaleChanged>);
constinit CKvoClassMember TT::m_callbacktranslation_changed =
    KvoCallbackMember("translation_changed", eSFVec2f, &KvoCallbackListOf<&TT::m_translationChanged>);

namespace {
CKvoClassMember* textureTransformMembers[] = {
    &CKvoNode::m_fieldmetadata,         &CKvoNode::m_methodset_metadata,     &CKvoNode::m_callbackmetadata_changed,
    &TT::m_fieldcenter,                 &TT::m_fieldrotation,                &TT::m_fieldscale,
    &TT::m_fieldtranslation,            &TT::m_methodset_center,             &TT::m_methodset_rotation,
    &TT::m_methodset_scale,             &TT::m_methodset_translation,        &TT::m_callbackcenter_changed,
    &TT::m_callbackrotation_changed,    &TT::m_callbackscale_changed,        &TT::m_callbacktranslation_changed};

// Application option 3: 0 limits multi-texturing to the first stage.
bool MultiTexturing(CKvoNode* node)
{
    // A node outside a world, or in one without an application, counts as allowed, so the option
    // limits stages only where it can be read.
    CKvoWorld* world = node->GetWorld();
    cApplication* app = world ? world->GetApp() : nullptr;
    return !app || app->GetOptions(eKvoOptionMultiTexturing) != 0;
}
} // namespace

// The record names the node base: class tests treat transforms as plain nodes.
KVO_IMPLEMENT_CLASS(CKvoTextureTransform, CKvoNode, &KvoCreate<CKvoTextureTransform>, textureTransformMembers,
                    static_cast<std::int32_t>(sizeof textureTransformMembers / sizeof textureTransformMembers[0]))

CKvoTextureTransform::CKvoTextureTransform() : m_matrix(matrix4::Identity)
{
    // The starting identity lacks the flip of t that Update builds in, so a new node is marked
    // changed before any value is set.
    SetChanged();
}

CKvoTextureTransform::~CKvoTextureTransform() = default;

void CKvoTextureTransform::SetCenter(float x, float y)
{
    m_center = sKvoPoint2(x, y);
    SetChanged();
}

void CKvoTextureTransform::SetRotation(float angle)
{
    m_rotation = angle;
    SetChanged();
}

void CKvoTextureTransform::SetScale(float x, float y)
{
    m_scale = sKvoPoint2(x, y);
    SetChanged();
}

void CKvoTextureTransform::SetTranslation(float x, float y)
{
    m_translation = sKvoPoint2(x, y);
    SetChanged();
}

void CKvoTextureTransform::Update()
{
    const sKvoPoint2 c = m_center, s = m_scale, t = m_translation;
    matrix4 a = matrix4::AxisAngle(point3(0, 0, 1), m_rotation) * matrix4::Scale(point3(s.x, s.y, 1));
    a.Place(point3(-c.x, -c.y, 0));
    matrix4 m = matrix4::Translation(point3(t.x + c.x, t.y + c.y, 0)) * a;
    // The device form acts on (s, t, 1) and gives (s', 1 - t').
    m.m[1] = -m.m[1];
    m.m[5] = -m.m[5];
    // The shift moves from the fourth column to the third, where the 1 of (s, t, 1) picks it up.
    // With only a translation of (0.25, 0.1), entries 8 and 9 become 0.25 and 0.9 and entry 5 is
    // -1, so (0.5, 0.5) goes to (0.75, 0.4), and 0.4 is 1 minus the plain t' of 0.6.
    m.m[8] = m.m[12];
    m.m[9] = 1 - m.m[13];
    // Cleared only after the copy above; left in place, the shift would stand in the matrix twice.
    m.m[12] = 0;
    m.m[13] = 0;
    m_matrix = m;
    ClearChanged();
}

void CKvoTextureTransform::ApplyStages(CKvoDevice* device, int, int)
{
    ApplyStage(device);
}

void CKvoTextureTransform::ApplyStage(CKvoDevice* device)
{
    if (device)
        device->SetStageMatrix(0, &m_matrix);
}

int CKvoTextureTransform::GetStageCount()
{
    return 1;
}

void SetTextureStageMatrix(CKvoDevice* device, const matrix4* matrix)
{
    // A null matrix leaves stage 0 with the one it had and does not reset it to identity.
    if (device && matrix)
        device->SetStageMatrix(0, matrix);
}

// ---- MultiTextureTransform ------------------------------------------------------

using MTT = CKvoMultiTextureTransform;

constinit CKvoClassMember MTT::m_fieldtextureTransform =
    KvoFieldMember("textureTransform", eMFNode, &KvoGetterOf<&MTT::GetTextureTransforms>,
                   &KvoSetterOf<&MTT::SetTextureTransforms>);
constinit CKvoClassMember MTT::m_methodset_textureTransform =
    KvoMethodMember("set_textureTransform", eMFNode, &KvoSetterOf<&MTT::SetTextureTransforms>);
constinit CKvoClassMember MTT::m_callbacktextureTransform_changed =
    KvoCallbackMember("textureTransform_changed", eMFNode, &KvoCallbackListOf<&MTT::m_transformsChanged>);

namespace {
CKvoClassMember* multiTextureTransformMembers[] = {
    &CKvoNode::m_fieldmetadata, &CKvoNode::m_methodset_metadata, &CKvoNode::m_callbackmetadata_changed,
    &MTT::m_fieldtextureTransform, &MTT::m_methodset_textureTransform, &MTT::m_callbacktextureTransform_changed};

// Gives null for an index past the end, an empty entry or a node of another class, so callers need
// a single test.
CKvoTextureTransform* TransformAt(CKvoArray<CKvoNode*>* list, std::size_t i)
{
    CKvoNode* node = list && i < list->size() ? (*list)[i] : nullptr;
    return KvoIsNodeOf(node, CKvoTextureTransform::GetClassData())
               ? static_cast<CKvoTextureTransform*>(node->GetImplementation())
               : nullptr;
}
} // namespace

KVO_IMPLEMENT_CLASS(CKvoMultiTextureTransform, CKvoTextureTransform, &KvoCreate<CKvoMultiTextureTransform>,
                    multiTextureTransformMembers,
                    static_cast<std::int32_t>(sizeof multiTextureTransformMembers /
                                              sizeof multiTextureTransformMembers[0]))

CKvoMultiTextureTransform::CKvoMultiTextureTransform() : m_transforms(new NodeArray) {}

CKvoMultiTextureTransform::~CKvoMultiTextureTransform()
{
    if (m_transforms)
        m_transforms->UnRef();
}

void CKvoMultiTextureTransform::SetTextureTransforms(NodeArray* value)
{
    // The list is held first, as the children and the callbacks are both fed from the member and
    // not from the argument.
    KvoHoldArray(m_transforms, value);
    SetChildren(m_transforms);
    SetChanged();
    m_transformsChanged.CallCallbacks(&m_transforms);
}

int CKvoMultiTextureTransform::GetStageCount()
{
    // Counts entries of whatever kind, so that list index and stage number stay in step even where
    // an entry is no transform.
    return m_transforms ? static_cast<int>(m_transforms->size()) : 0;
}

void CKvoMultiTextureTransform::Realize()
{
    CKvoGroup::Realize();
    // Update skips the list unless this node is marked, so the mark makes the first update after
    // realizing compute the matrices.
    SetChanged();
}

void CKvoMultiTextureTransform::Update()
{
    if (IsChanged() && m_transforms)
        for (std::size_t i = 0; i < m_transforms->size(); ++i)
            if (CKvoTextureTransform* t = TransformAt(m_transforms, i))
                t->Update();
    ClearChanged();
}

void CKvoMultiTextureTransform::ApplyStages(CKvoDevice* device, int firstStage, int stageCount)
{
    if (!device)
        return;
    int n = GetStageCount();
    if (!MultiTexturing(this) && n > 1)
        n = 1;
    // With 4 entries, firstStage 1 and stageCount 2, end is min(4, 3) = 3, and entries 1 and 2 go
    // to device stages 0 and 1. With multi-texturing off, n and end are 1 and the loop does not
    // run.
    const int end = std::min(n, firstStage + stageCount);
    // An entry that is no transform is skipped, and no matrix is sent for its device stage.
    for (int h = firstStage; h < end; ++h)
        if (CKvoTextureTransform* t = TransformAt(m_transforms, static_cast<std::size_t>(h)))
            device->SetStageMatrix(h - firstStage, &t->GetMatrix());
}
