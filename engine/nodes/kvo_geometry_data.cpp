/*
 * Implements four nodes that each hold one shared array, and a generator node that turns a mode
 * name into a device code. The array setters all pass through ReplaceData, which swaps the array,
 * marks the node, notifies the parents and sends the event. The generator works in two stages:
 * SetMode stores the text, Update translates it into a number, and ApplyTexGen hands that number
 * to the device. A new mode therefore has no effect on drawing until Update has run.
 */
#include "engine/nodes/kvo_geometry_data.h"

#include "engine/nodes/kvo_group.h"
#include "engine/render/kvo_device.h"

// The array members of the four array nodes: field, event in, event out.
#define KVO_DATA_MEMBERS(cls, name, type, setter, getter, list)                                               \
    constinit CKvoClassMember cls::m_field##name =                                                           \
        KvoFieldMember(#name, type, &KvoGetterOf<&cls::getter>, &KvoSetterOf<&cls::setter>);                  \
    constinit CKvoClassMember cls::m_methodset_##name = KvoMethodMember("set_" #name, type, &KvoSetterOf<&cls::setter>); \
    constinit CKvoClassMember cls::m_callback##name##_changed =                                              \
        KvoCallbackMember(#name "_changed", type, &KvoCallbackListOf<&cls::list>);

// The class name is pasted into the table's name, so several expansions can share this file's
// unnamed namespace. The 6 must match the number of entries listed.
#define KVO_DATA_CLASS(cls, name)                                                                             \
    namespace {                                                                                               \
    CKvoClassMember* cls##Members[] = {&CKvoNode::m_fieldmetadata, &CKvoNode::m_methodset_metadata,           \
                                       &CKvoNode::m_callbackmetadata_changed, &cls::m_field##name,            \
                                       &cls::m_methodset_##name, &cls::m_callback##name##_changed};           \
    }                                                                                                         \
    KVO_IMPLEMENT_CLASS(cls, CKvoNode, &KvoCreate<cls>, cls##Members, 6)

// The name argument is both pasted and turned into text: color yields m_fieldcolor,
// m_methodset_color and m_callbackcolor_changed, exposed as "color", "set_color" and
// "color_changed". Changing it changes the names that the members are registered under.
KVO_DATA_MEMBERS(CKvoColor, color, eMFColor, SetColor, GetColor, m_colorChanged)
KVO_DATA_MEMBERS(CKvoCoordinate, point, eMFVec3f, SetPoint, GetPoint, m_pointChanged)
KVO_DATA_MEMBERS(CKvoNormal, vector, eMFVec3f, SetVector, GetVector, m_vectorChanged)
KVO_DATA_MEMBERS(CKvoTextureCoordinate, point, eMFVec2f, SetPoint, GetPoint, m_pointChanged)
KVO_DATA_CLASS(CKvoColor, color)
KVO_DATA_CLASS(CKvoCoordinate, point)
KVO_DATA_CLASS(CKvoNormal, vector)
KVO_DATA_CLASS(CKvoTextureCoordinate, point)

namespace {
// Steps 1 to 5 of every array setter: share the array, mark the node, tell
// the geometries that hold it, send the event.
template <class A>
void ReplaceData(CKvoNode* node, A*& slot, A* value, CKvoCallbackList& changed)
{
    // The slot is a reference to the node's own pointer, so the swap takes effect in the node
    // itself.
    KvoHoldArray(slot, value);
    node->SetChanged();
    node->NotifyParents();
    // Sent last, so a listener that reads the node finds the new array in place and the parents
    // already notified. It receives the address of the pointer, not the array.
    changed.CallCallbacks(&slot);
}
} // namespace

// The node starts with an array of its own, so m_color is not null before the first set. The other
// three array nodes do the same.
CKvoColor::CKvoColor() : m_color(new Array) {}
CKvoColor::~CKvoColor()
{
    m_color->UnRef();
}
void CKvoColor::SetColor(Array* value)
{
    ReplaceData(this, m_color, value, m_colorChanged);
}

CKvoCoordinate::CKvoCoordinate() : m_point(new Array) {}
CKvoCoordinate::~CKvoCoordinate()
{
    m_point->UnRef();
}
void CKvoCoordinate::SetPoint(Array* value)
{
    ReplaceData(this, m_point, value, m_pointChanged);
}
// Marks the node and notifies its parents as SetPoint does, but the array object stays the same
// and no event is sent. It suits points that were edited in place.
void CKvoCoordinate::PointsChanged()
{
    SetChanged();
    NotifyParents();
}

CKvoNormal::CKvoNormal() : m_vector(new Array) {}
CKvoNormal::~CKvoNormal()
{
    m_vector->UnRef();
}
void CKvoNormal::SetVector(Array* value)
{
    ReplaceData(this, m_vector, value, m_vectorChanged);
}

CKvoTextureCoordinate::CKvoTextureCoordinate() : m_point(new Array) {}
CKvoTextureCoordinate::~CKvoTextureCoordinate()
{
    m_point->UnRef();
}
void CKvoTextureCoordinate::SetPoint(Array* value)
{
    ReplaceData(this, m_point, value, m_pointChanged);
}

// TextureCoordinateGenerator.
using TCG = CKvoTextureCoordinateGenerator;
// constinit makes the compiler set up these members before any run-time initialisation, so their
// use does not depend on the order in which source files are initialised.
constinit CKvoClassMember TCG::m_fieldmode =
    KvoFieldMember("mode", eSFString, &KvoGetterOf<&TCG::GetMode>, &KvoSetterOf<&TCG::SetMode>);
constinit CKvoClassMember TCG::m_fieldparameter =
    KvoFieldMember("parameter", eMFFloat, &KvoGetterOf<&TCG::GetParameter>, &KvoSetterOf<&TCG::SetParameter>);
constinit CKvoClassMember TCG::m_methodset_mode = KvoMethodMember("set_mode", eSFString, &KvoSetterOf<&TCG::SetMode>);
constinit CKvoClassMember TCG::m_methodset_parameter =
    KvoMethodMember("set_parameter", eMFFloat, &KvoSetterOf<&TCG::SetParameter>);
constinit CKvoClassMember TCG::m_callbackmode_changed =
    KvoCallbackMember("mode_changed", eSFString, &KvoCallbackListOf<&TCG::m_modeChanged>);
constinit CKvoClassMember TCG::m_callbackparameter_changed =
    KvoCallbackMember("parameter_changed", eMFFloat, &KvoCallbackListOf<&TCG::m_parameterChanged>);

namespace {
CKvoClassMember* generatorMembers[] = {&CKvoNode::m_fieldmetadata, &CKvoNode::m_methodset_metadata,
                                       &CKvoNode::m_callbackmetadata_changed, &TCG::m_fieldmode,
                                       &TCG::m_fieldparameter, &TCG::m_methodset_mode,
                                       &TCG::m_methodset_parameter, &TCG::m_callbackmode_changed,
                                       &TCG::m_callbackparameter_changed};
}
// The 9 is the length of generatorMembers and must change together with it.
KVO_IMPLEMENT_CLASS(CKvoTextureCoordinateGenerator, CKvoNode, &KvoCreate<CKvoTextureCoordinateGenerator>,
                    generatorMembers, 9)

TCG::CKvoTextureCoordinateGenerator() : m_mode(new CKvoString("SPHERE")), m_parameter(new FloatArray) {}

TCG::~CKvoTextureCoordinateGenerator()
{
    // The mode can be null because SetMode accepts null, hence the check.
    if (m_mode)
        m_mode->UnRef();
    m_parameter->UnRef();
}

// Null is allowed and makes the next Update choose code 0. The new string is referenced before the
// old one is released, so passing the current string again cannot free it.
void TCG::SetMode(CKvoString* mode)
{
    if (mode)
        mode->Ref();
    if (m_mode)
        m_mode->UnRef();
    m_mode = mode;
    SetChanged();
    m_modeChanged.CallCallbacks(&m_mode);
}

void TCG::SetParameter(FloatArray* value)
{
    KvoHoldArray(m_parameter, value);
    // Here the event goes out before the node is marked changed, the reverse of SetMode, so a
    // listener runs ahead of that mark.
    m_parameterChanged.CallCallbacks(&m_parameter);
    SetChanged();
}

void TCG::Update()
{
    static const char* const modes[] = {"SPHERE", "CAMERASPACENORMAL", "CAMERASPACEPOSITION",
                                        "CAMERASPACEREFLECTIONVECTOR"};
    // Reset first, so that a null or unknown mode ends as 0 instead of keeping the previous code.
    m_texGenMode = 0;
    for (int i = 0; i < 4; ++i)
        if (m_mode && (*m_mode == modes[i])) {
            // Codes start at 1 because 0 means no match: "SPHERE" gives 1 and
            // "CAMERASPACEPOSITION", at index 2, gives 3. The order of the list therefore fixes
            // the codes, and ApplyTexGen tests for 1 and 4.
            m_texGenMode = i + 1;
            break;
        }
    ClearChanged();
}

// Sends the code for the given stage, including 0, which replaces a code set earlier. The result
// is true for "SPHERE" and "CAMERASPACEREFLECTIONVECTOR" and depends on the mode alone, so it is
// also valid with a null device.
bool TCG::ApplyTexGen(CKvoDevice* device, int stage)
{
    if (device)
        device->SetStageState(stage, 10, m_texGenMode);
    return m_texGenMode == 1 || m_texGenMode == 4;
}
