// Stand-ins for the nodes a drawable draws with: a geometry whose mesh is one
// primitive spanning a box and whose drawing is logged by name, a shader
// that binds recorded device programs, a texture of several stages, and a
// shape that makes one drawable per path instance.
#pragma once

#include <string>

#include "engine/nodes/kvo_geometry.h"
#include "engine/nodes/kvo_shader_node.h"
#include "engine/nodes/kvo_texture.h"
#include "engine/render/kvo_render_state.h"
#include "engine/render/kvo_update_visitor.h"
#include "engine/render/kvo_mesh.h"
#include "recording_device.h"

class CTestGeometry : public CKvoGeometry {
public:
    CTestGeometry(CCallLog* log, const char* name) : m_log(log), m_name(name) {}

    // A mesh of one triangle whose box runs from mn to mx.
    void MakeMesh(CKvoDevice* device, const point3& mn, const point3& mx)
    {
        auto* mesh = new CKvoMesh;
        auto* p = new CKvoTriangleList(device, false);
        p->AddVertex(sKvoVertex(mn));
        p->AddVertex(sKvoVertex(mx));
        p->AddVertex(sKvoVertex(point3(mn.x, mx.y, mn.z)));
        mesh->AddPrimitive(p);
        SetMesh(mesh);
    }
    void Render(CKvoDevice* device, int level) override
    {
        m_log->Add("Draw(%s,%d)", m_name.c_str(), level);
        CKvoGeometry::Render(device, level);
    }

private:
    CCallLog* m_log;
    std::string m_name;
};

class CTestShader : public CKvoShaderNode {
public:
    explicit CTestShader(CCallLog* log) : m_vertex(log), m_fragment(log) {}
    void ApplyToDevice(CKvoDevice* device) override
    {
        device->SetVertexShader(&m_vertex);
        device->SetFragmentShader(&m_fragment);
    }

private:
    CRecordingShader m_vertex, m_fragment;
};

class CTestTexture : public CKvoTexture {
public:
    CTestTexture(CCallLog* log, int stages, bool alpha) : m_log(log), m_stages(stages), m_alpha(alpha) {}
    bool HasAlpha() override { return m_alpha; }
    int GetStageCount() override { return m_stages; }
    void ApplyStages(CKvoDevice*, bool blend, bool lit, int first, int count) override
    {
        m_log->Add("Texture.ApplyStages(%d,%d,%d,%d)", blend ? 1 : 0, lit ? 1 : 0, first, count);
    }

private:
    CCallLog* m_log;
    int m_stages;
    bool m_alpha;
};

// A shape as the traversal protocol has it: one drawable per path instance,
// given the visitor's world matrix and added to the current render group.
class CTestShape : public CKvoGroup {
public:
    CTestShape(CTestGeometry* geometry, const point3& at) : m_geometry(geometry), m_at(at)
    {
        m_geometry->Ref();
    }
    ~CTestShape() override { m_geometry->UnRef(); }

    void GetBoundingBox(CKvoBoundingBox* box) override
    {
        Box().SetCenterSize(m_at, point3(1, 1, 1));
        if (box)
            *box = GetCachedBoundingBox();
    }
    void Traverse(CKvoUpdateVisitor* visitor) override
    {
        const bool realizing = TestStateBits(eKvoStateRealize) != 0;
        CKvoDrawable* d;
        if (realizing) {
            int i = m_currentInstance++;
            d = static_cast<CKvoDrawable*>(ReuseInstance(i, visitor->GetNodePath()));
            if (!d) {
                d = new CKvoDrawable;
                d->SetOwner(this);
                AddInstance(d, visitor->GetNodePath());
            }
        } else {
            d = static_cast<CKvoDrawable*>(FindInstance(visitor->GetNodePath()));
        }
        if (!d)
            return;
        d->SetGeometry(m_geometry);
        matrix4 w;
        visitor->GetWorldMatrix(&w);
        d->GetRenderState()->SetMatrix(matrix4::Translation(m_at) * w);
        d->GetRenderState()->SetLightGroup(visitor->GetCurrentLightGroup());
        d->SetCollide(visitor->GetCollide());
        if (realizing)
            visitor->AddDrawable(d);
    }

private:
    CTestGeometry* m_geometry;
    point3 m_at;
};
