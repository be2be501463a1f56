// The shader nodes of an Appearance: the base, a grouping node that binds
// its device programs when a drawable that uses it is drawn, and
// ProgramShader, which holds one vertex and one fragment ShaderProgram.
#pragma once

#include "engine/core/kvo_array.h"
#include "engine/core/kvo_callback.h"
#include "engine/nodes/kvo_group.h"

class CKvoDevice;
class CKvoShaderProgram;

class KVO_API CKvoShaderNode : public CKvoGroup {
public:
    ~CKvoShaderNode() override;

    virtual void ApplyToDevice(CKvoDevice* device) = 0;

protected:
    CKvoShaderNode() = default;
};

class KVO_API CKvoProgramShader : public CKvoShaderNode {
    KVO_DECLARE_CLASS(CKvoProgramShader)

public:
    using NodeArray = CKvoArray<CKvoNode*>;

    CKvoProgramShader();
    ~CKvoProgramShader() override;

    static CKvoClassMember m_fieldprograms;
    static CKvoClassMember m_methodset_programs;
    static CKvoClassMember m_callbackprograms_changed;

    // Holds the list; each ShaderProgram in it becomes the vertex or the
    // fragment program by its type (the last of a kind wins); others are
    // ignored.
    void SetPrograms(NodeArray* value);
    void GetPrograms(NodeArray** out) { *out = m_programs; }

    // Replace the program of that kind: the old one leaves the children,
    // the new one joins them.
    virtual void SetFragmentProgram(CKvoShaderProgram* program);
    virtual void SetVertexProgram(CKvoShaderProgram* program);
    CKvoShaderProgram* GetFragmentProgram() const { return m_fragment; }
    CKvoShaderProgram* GetVertexProgram() const { return m_vertex; }

    void AddChild(CKvoNode* node) override;
    void RemoveChild(CKvoNode* node) override;
    // The group realize; a listed program of an unknown type, which fills
    // no slot and so is no child, gives its warning here.
    void Realize() override;
    void Update() override;
    // Binds the device programs of the vertex and fragment programs that
    // are set (a program without one binds none).
    void ApplyToDevice(CKvoDevice* device) override;

protected:
    NodeArray* m_programs;
    CKvoShaderProgram* m_fragment = nullptr;
    CKvoShaderProgram* m_vertex = nullptr;
    CKvoCallbackList m_programsChanged;
};
