/*
 * Keeps a ProgramShader's vertex and fragment programs in two slots beside the child list and
 * binds their device shaders for drawing. SetPrograms sorts its list by type into SetVertexProgram
 * and SetFragmentProgram, which only add and remove children; AddChild and RemoveChild do the
 * writing of the slots. The list is held apart from the children, so Realize can still find a
 * program there that fits neither slot.
 */
#include "engine/nodes/kvo_shader_node.h"

#include "engine/core/kvo_world.h"
#include "engine/host/application.h"
#include "engine/nodes/kvo_shader_program.h"
#include "engine/render/kvo_device.h"

CKvoShaderNode::~CKvoShaderNode() = default;

// ---- ProgramShader ------------------------------------------------------------

constinit CKvoClassMember CKvoProgramShader::m_fieldprograms =
    KvoFieldMember("programs", eMFNode, &KvoGetterOf<&CKvoProgramShader::GetPrograms>,
                   &KvoSetterOf<&CKvoProgramShader::SetPrograms>);
// The field and the set_ event share one setter, so a value from the scene file and a later event
// take the same path.
constinit CKvoClassMember CKvoProgramShader::m_methodset_programs =
    KvoMethodMember("set_programs", eMFNode, &KvoSetterOf<&CKvoProgramShader::SetPrograms>);
constinit CKvoClassMember CKvoProgramShader::m_callbackprograms_changed =
    KvoCallbackMember("programs_changed", eMFNode, &KvoCallbackListOf<&CKvoProgramShader::m_programsChanged>);

namespace {
CKvoClassMember* programShaderMembers[] = {&CKvoNode::m_fieldmetadata, &CKvoNode::m_methodset_metadata,
                                           &CKvoNode::m_callbackmetadata_changed,
                                           &CKvoProgramShader::m_fieldprograms,
                                           &CKvoProgramShader::m_methodset_programs,
                                           &CKvoProgramShader::m_callbackprograms_changed};

// The ShaderProgram a node stands for (a PROTO instance counts as its first
// node), or null.
CKvoShaderProgram* ProgramOf(CKvoNode* node)
{
    // The cast starts from GetImplementation because a PROTO instance is itself no
    // CKvoShaderProgram.
    return KvoIsNodeOf(node, CKvoShaderProgram::GetClassData())
               ? static_cast<CKvoShaderProgram*>(node->GetImplementation())
               : nullptr;
}
} // namespace

KVO_IMPLEMENT_CLASS(CKvoProgramShader, CKvoGroup, &KvoCreate<CKvoProgramShader>, programShaderMembers,
                    static_cast<std::int32_t>(sizeof programShaderMembers / sizeof programShaderMembers[0]))

CKvoProgramShader::CKvoProgramShader() : m_programs(new NodeArray) {}

CKvoProgramShader::~CKvoProgramShader()
{
    m_programs->UnRef();
}

void CKvoProgramShader::SetPrograms(NodeArray* value)
{
    KvoHoldArray(m_programs, value);
    // With a list of V1, F1, V2, V1 joins the children first and leaves again when V2 takes the
    // vertex slot.
    for (CKvoNode* node : *m_programs) {
        CKvoShaderProgram* program = ProgramOf(node);
        if (!program)
            continue;
        if (program->GetShaderType() == CKvoShaderProgram::eFragment)
            SetFragmentProgram(program);
        else if (program->GetShaderType() == CKvoShaderProgram::eVertex)
            SetVertexProgram(program);
    }
    SetChanged();
    m_programsChanged.CallCallbacks(&m_programs);
}

// m_fragment is not written here: RemoveChild clears it and AddChild fills it, by the program's
// type. Null just empties the slot.
void CKvoProgramShader::SetFragmentProgram(CKvoShaderProgram* program)
{
    if (program == m_fragment)
        return;
    // The old program has to leave first. AddChild overwrites m_fragment, so a removal after it
    // would take out the new program.
    if (m_fragment)
        RemoveChild(m_fragment);
    if (program)
        AddChild(program);
}

void CKvoProgramShader::SetVertexProgram(CKvoShaderProgram* program)
{
    if (program == m_vertex)
        return;
    // Same order as for the fragment program, and for the same reason.
    if (m_vertex)
        RemoveChild(m_vertex);
    if (program)
        AddChild(program);
}

void CKvoProgramShader::AddChild(CKvoNode* node)
{
    // AddChild returns nothing, so an unchanged count is the sign of a refusal.
    const int before = GetChildCount();
    CKvoGroup::AddChild(node);
    // A refused child (the node itself or an ancestor) fills no slot.
    if (GetChildCount() == before)
        return;
    if (CKvoShaderProgram* program = ProgramOf(node)) {
        if (program->GetShaderType() == CKvoShaderProgram::eFragment)
            m_fragment = program;
        else if (program->GetShaderType() == CKvoShaderProgram::eVertex)
            m_vertex = program;
    }
}

void CKvoProgramShader::RemoveChild(CKvoNode* node)
{
    // The slot is cleared before the base call, which may release the program. Only the slot that
    // holds this very program is cleared; removing another one of the same type leaves it filled.
    if (CKvoShaderProgram* program = ProgramOf(node)) {
        if (program->GetShaderType() == CKvoShaderProgram::eFragment && program == m_fragment)
            m_fragment = nullptr;
        else if (program->GetShaderType() == CKvoShaderProgram::eVertex && program == m_vertex)
            m_vertex = nullptr;
    }
    CKvoGroup::RemoveChild(node);
}

void CKvoProgramShader::Realize()
{
    // Read before the base call, which can turn the node realized; a repeated Realize then gives
    // no second warning.
    const bool first = !IsRealized();
    CKvoShaderNode::Realize();
    CKvoWorld* world = GetWorld();
    if (!first || !world)
        return;
    for (CKvoNode* node : *m_programs)
        if (CKvoShaderProgram* program = ProgramOf(node);
            program && program->GetShaderType() == CKvoShaderProgram::eUnknown)
            program->WarnUnknownType(world->GetApp());
}

void CKvoProgramShader::Update()
{
    for (CKvoShaderProgram* program : {m_fragment, m_vertex})
        if (program && program->IsChanged())
            program->Update();
}

void CKvoProgramShader::ApplyToDevice(CKvoDevice* device)
{
    if (!device)
        return;
    // An empty slot makes no call, so the device keeps the shader of that kind it had. A filled
    // slot passes its program's shader even when that is null.
    if (m_vertex)
        device->SetVertexShader(m_vertex->GetDeviceShader());
    if (m_fragment)
        device->SetFragmentShader(m_fragment->GetDeviceShader());
}
