/*
 * Two groups that select one child at a time: CKvoSwitch by an index set from outside, CKvoLOD by
 * the distance of the viewer. Both turn on the group's select flag and steer it through the
 * selected child index, where -1 means none. The LOD owns a proximity sensor that reports viewer
 * positions to ViewerMoved; this notes the wanted child and flags the node, and Update then turns
 * the child into an index. The sensor is no child, so the LOD passes each traversal step on to it.
 */
#include "engine/nodes/kvo_switch.h"
#include "engine/nodes/kvo_tree_depth.h"

#include <cfloat>
#include <iterator>

#include "engine/core/kvo_callback.h"
#include "engine/nodes/kvo_view_sensors.h"

using SW = CKvoSwitch;

// Reads the group's own child list, so "choice" and "children" are two names for the same nodes.
constinit CKvoClassMember SW::m_fieldchoice =
    KvoFieldMember("choice", eMFNode, &KvoGetterOf<&CKvoGroup::LendChildren>, &KvoSetterOf<&SW::SetChoice>);
// The cast picks one of the two GetWhichChoice overloads; the bare name would be ambiguous.
constinit CKvoClassMember SW::m_fieldwhichChoice =
    KvoFieldMember("whichChoice", eSFInt32, &KvoGetterOf<static_cast<void (SW::*)(int*)>(&SW::GetWhichChoice)>,
                   &KvoSetterOf<&SW::SetWhichChoice>);
constinit CKvoClassMember SW::m_methodset_choice =
    KvoMethodMember("set_choice", eMFNode, &KvoSetterOf<&SW::SetChoice>);
constinit CKvoClassMember SW::m_methodset_whichChoice =
    KvoMethodMember("set_whichChoice", eSFInt32, &KvoSetterOf<&SW::SetWhichChoice>);
constinit CKvoClassMember SW::m_callbackchoice_changed =
    KvoCallbackMember("choice_changed", eMFNode, &KvoCallbackListOf<&SW::m_choiceChanged>);
constinit CKvoClassMember SW::m_callbackwhichChoice_changed =
    KvoCallbackMember("whichChoice_changed", eSFInt32, &KvoCallbackListOf<&SW::m_whichChoiceChanged>);

constinit CKvoClassMember CKvoLOD::m_fieldcenter =
    KvoFieldMember("center", eSFVec3f, &KvoGetterOf<static_cast<void (CKvoLOD::*)(point3*)>(&CKvoLOD::GetCenter)>,
                   &KvoSetterOf<&CKvoLOD::SetCenter>);
constinit CKvoClassMember CKvoLOD::m_fieldlevel =
    KvoFieldMember("level", eMFNode, &KvoGetterOf<&CKvoGroup::LendChildren>, &KvoSetterOf<&CKvoLOD::SetLevel>);
constinit CKvoClassMember CKvoLOD::m_fieldrange =
    KvoFieldMember("range", eMFFloat, &KvoGetterOf<&CKvoLOD::GetRange>, &KvoSetterOf<&CKvoLOD::SetRange>);
constinit CKvoClassMember CKvoLOD::m_methodset_center =
    KvoMethodMember("set_center", eSFVec3f, &KvoSetterOf<&CKvoLOD::SetCenter>);
constinit CKvoClassMember CKvoLOD::m_methodset_level =
    KvoMethodMember("set_level", eMFNode, &KvoSetterOf<&CKvoLOD::SetLevel>);
constinit CKvoClassMember CKvoLOD::m_methodset_range =
    KvoMethodMember("set_range", eMFFloat, &KvoSetterOf<&CKvoLOD::SetRange>);
constinit CKvoClassMember CKvoLOD::m_callbackcenter_changed =
    KvoCallbackMember("center_changed", eSFVec3f, &KvoCallbackListOf<&CKvoLOD::m_centerChanged>);
constinit CKvoClassMember CKvoLOD::m_callbacklevel_changed =
    KvoCallbackMember("level_changed", eMFNode, &KvoCallbackListOf<&CKvoLOD::m_levelChanged>);
constinit CKvoClassMember CKvoLOD::m_callbackrange_changed =
    KvoCallbackMember("range_changed", eMFFloat, &KvoCallbackListOf<&CKvoLOD::m_rangeChanged>);

namespace {

CKvoClassMember* switchMembers[] = {&CKvoNode::m_fieldmetadata,
                                    &CKvoNode::m_methodset_metadata,
                                    &CKvoNode::m_callbackmetadata_changed,
                                    &CKvoGroup::m_fieldchildren,
                                    &SW::m_fieldchoice,
                                    &SW::m_fieldwhichChoice,
                                    &CKvoGroup::m_methodset_children,
                                    &SW::m_methodset_choice,
                                    &SW::m_methodset_whichChoice,
                                    &CKvoGroup::m_callbackchildren_changed,
                                    &SW::m_callbackchoice_changed,
                                    &SW::m_callbackwhichChoice_changed};

CKvoClassMember* lodMembers[] = {&CKvoNode::m_fieldmetadata,
                                 &CKvoNode::m_methodset_metadata,
                                 &CKvoNode::m_callbackmetadata_changed,
                                 &CKvoLOD::m_fieldcenter,
                                 &CKvoGroup::m_fieldchildren,
                                 &CKvoLOD::m_fieldlevel,
                                 &CKvoLOD::m_fieldrange,
                                 &CKvoLOD::m_methodset_center,
                                 &CKvoGroup::m_methodset_children,
                                 &CKvoLOD::m_methodset_level,
                                 &CKvoLOD::m_methodset_range,
                                 &CKvoLOD::m_callbackcenter_changed,
                                 &CKvoGroup::m_callbackchildren_changed,
                                 &CKvoLOD::m_callbacklevel_changed,
                                 &CKvoLOD::m_callbackrange_changed};

// The last argument is the LOD given to AddCallback in its constructor; value points to the new
// position. A null value is ignored.
void OnLodViewerMoved(CKvoObject*, CKvoClassMember*, void* value, void* lod)
{
    if (value)
        static_cast<CKvoLOD*>(lod)->ViewerMoved(*static_cast<point3*>(value));
}

} // namespace

KVO_IMPLEMENT_CLASS(CKvoSwitch, CKvoGroup, &KvoCreate<CKvoSwitch>, switchMembers, static_cast<std::int32_t>(std::size(switchMembers)))
KVO_IMPLEMENT_CLASS(CKvoLOD, CKvoGroup, &KvoCreate<CKvoLOD>, lodMembers, static_cast<std::int32_t>(std::size(lodMembers)))

CKvoSwitch::CKvoSwitch()
{
    SetSelectFlag(true);
    SetSelectedChild(-1);
}

CKvoSwitch::~CKvoSwitch() = default;

void CKvoSwitch::Realize()
{
    CKvoGroup::Realize();
    SetChanged();
}

// Nothing is left to compute, because SetWhichChoice stores the index at once.
void CKvoSwitch::Update()
{
    ClearChanged();
}

// The index is checked here and not when it is set. With three children 0 to 2 give a node, while
// -1 and 3 give null; an index set too early starts to work once enough children exist.
CKvoNode* CKvoSwitch::GetChosenChild()
{
    const int which = GetSelectedChild();
    if (which < 0 || which >= GetChildCount())
        return nullptr;
    return m_children[static_cast<std::size_t>(which)];
}

float CKvoSwitch::GetRadius()
{
    CKvoTreeDepth depth;
    // Past the depth limit the descent stops and the radius is 0, the same answer as for no chosen
    // child.
    CKvoNode* child = depth.Within() ? GetChosenChild() : nullptr;
    return child ? child->GetRadius() : 0.0f;
}

void CKvoSwitch::GetBoundingBox(CKvoBoundingBox* box)
{
    CKvoTreeDepth depth;
    // Past the limit, or with no chosen child, the box is not written, so the caller must have
    // given it a value.
    if (!depth.Within())
        return;
    if (CKvoNode* child = GetChosenChild())
        child->GetBoundingBox(box);
}

void CKvoSwitch::GetObjectCenter(point3* center)
{
    CKvoTreeDepth depth;
    // The centre is likewise left as it was when there is nothing to ask.
    if (!depth.Within())
        return;
    if (CKvoNode* child = GetChosenChild())
        child->GetObjectCenter(center);
}

void CKvoSwitch::SetWhichChoice(int index)
{
    // Setting the current index again sends no event.
    if (index == GetSelectedChild())
        return;
    // Stored before the listeners run, so one that asks for the choice gets the new index. An
    // index outside the list is accepted and reported as it is: 7 with three children sends 7 and
    // selects nothing.
    SetSelectedChild(index);
    SetChildrenDirty();
    m_whichChoiceChanged.CallCallbacks(&index);
}

void CKvoSwitch::GetWhichChoice(int* out)
{
    *out = GetSelectedChild();
}

int CKvoSwitch::GetWhichChoice()
{
    return GetSelectedChild();
}

void CKvoSwitch::SetChoice(CKvoArray<CKvoNode*>* nodes)
{
    // No index is set here; whichChoice now counts in the new list.
    SetChildren(nodes);
    m_choiceChanged.CallCallbacks(&nodes);
}

void CKvoSwitch::GetChoice(CKvoArray<CKvoNode*>** out)
{
    GetChildren(out);
}

CKvoLOD::CKvoLOD() : m_range(new FloatArray), m_sensor(new CKvoProximitySensor)
{
    SetSelectFlag(true);
    SetSelectedChild(-1);
    // Owner and callback are set before the sensor is realized, so its first position report
    // already reaches the LOD.
    m_sensor->SetOwnerNode(this);
    m_sensor->AddCallback(&CKvoProximitySensor::m_callbackposition_changed, &OnLodViewerMoved, this);
    // The largest float on each axis makes the region practically unbounded, so the sensor follows
    // the viewer at any distance.
    m_sensor->SetSize(point3(FLT_MAX, FLT_MAX, FLT_MAX));
}

CKvoLOD::~CKvoLOD()
{
    m_sensor->UnRef();
    m_range->UnRef();
}

void CKvoLOD::Realize()
{
    CKvoGroup::Realize();
    m_sensor->Realize();
}

void CKvoLOD::Update()
{
    // The index is searched anew because the child list may have changed since ViewerMoved ran.
    // With children A, B, C and current level B it becomes 1; a level no longer in the list gives
    // -1. A node listed twice gives its first place. m_currentLevel is only compared, never
    // dereferenced.
    int selected = -1;
    for (std::size_t i = 0; i < m_children.size(); ++i)
        if (m_children[i] == m_currentLevel) {
            selected = static_cast<int>(i);
            break;
        }
    SetSelectedChild(selected);
    ClearChanged();
}

void CKvoLOD::PreTraverse()
{
    CKvoGroup::PreTraverse();
    m_sensor->PreTraverse();
}

void CKvoLOD::Traverse(CKvoUpdateVisitor* visitor)
{
    // The sensor runs only when the LOD's own traverse bit is set, and before the children; the
    // group's traversal is called in either case.
    if (TestStateBits(eKvoStateTraverse))
        m_sensor->Traverse(visitor);
    CKvoGroup::Traverse(visitor);
}

void CKvoLOD::PostTraverse()
{
    CKvoGroup::PostTraverse();
    m_sensor->PostTraverse();
}

// With ranges 10 and 50 and three children, distance 5 gives child 0, 10 gives child 1 (the test
// is strictly less) and 60 gives child 2. With only two children 60 is cut back to child 1.
// Without ranges the first child is always taken. The position must be in the same space as the
// centre.
CKvoNode* CKvoLOD::ComputeLevel(float x, float y, float z)
{
    if (m_children.empty())
        return nullptr;
    const float d = (m_center - point3(x, y, z)).Mag();
    const int n = static_cast<int>(m_range->size());
    int i = n;
    // The first range above the distance wins, so the ranges have to ascend: after 50, an entry of
    // 10 could never be chosen.
    for (int k = 0; k < n; ++k)
        if (d < (*m_range)[static_cast<std::size_t>(k)]) {
            i = k;
            break;
        }
    const int count = GetChildCount();
    if (i >= count)
        i = count - 1;
    return m_children[static_cast<std::size_t>(i)];
}

void CKvoLOD::ViewerMoved(const point3& position)
{
    CKvoNode* level = ComputeLevel(position.x, position.y, position.z);
    // Most moves stay within one level and end here, without dirtying the children.
    if (level == m_currentLevel)
        return;
    m_currentLevel = level;
    SetChildrenDirty();
    // The flag is needed for Update, which alone writes the selected index.
    SetChanged();
}

void CKvoLOD::SetCenter(point3 value)
{
    m_center = value;
    SetMatrixDirty();
    // The level is not computed again here; the new centre counts from the next ViewerMoved on.
    m_centerChanged.CallCallbacks(&m_center);
}

void CKvoLOD::GetCenter(point3* out)
{
    *out = m_center;
}

void CKvoLOD::GetCenter2(point3* out)
{
    // Accepts a null out, unlike GetCenter.
    if (out)
        *out = m_center;
}

void CKvoLOD::SetLevel(CKvoArray<CKvoNode*>* nodes)
{
    SetChildren(nodes);
    m_levelChanged.CallCallbacks(&nodes);
}

void CKvoLOD::GetLevel(CKvoArray<CKvoNode*>** out)
{
    GetChildren(out);
}

void CKvoLOD::SetRange(FloatArray* range)
{
    // Null becomes a new empty array, so m_range is never null and ComputeLevel can read it
    // unchecked. The new array already carries the reference the LOD keeps; only a passed one
    // needs Ref.
    FloatArray* value = range ? range : new FloatArray;
    if (range)
        value->Ref();
    // Comes after the Ref above, so setting the array already held does not destroy it.
    m_range->UnRef();
    m_range = value;
    SetChanged();
    m_rangeChanged.CallCallbacks(&m_range);
}

void CKvoLOD::GetRange(FloatArray** out)
{
    *out = m_range;
}
