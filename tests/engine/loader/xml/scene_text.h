// A scene written as text for comparisons: every node with its type, DEF
// name and inputOutput fields, node fields followed into their nodes (a node
// met before is written as USE), then the number of routes.
#pragma once

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "engine/core/color.h"
#include "engine/core/kvo_array.h"
#include "engine/core/kvo_field.h"
#include "engine/core/kvo_image.h"
#include "engine/core/kvo_string.h"
#include "engine/core/point3.h"
#include "engine/core/rotation.h"
#include "engine/core/vertex_records.h"
#include "engine/nodes/kvo_node.h"
#include "engine/nodes/kvo_proto.h"
#include "engine/nodes/kvo_scene.h"

namespace scene_text {

// The %g format keeps six significant digits, so the float 0.1, which is 0.100000001 as a double,
// is written 0.1. Values that differ only past the sixth digit give the same text.
inline std::string Number(double v)
{
    char text[40];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

inline std::string TypeName(CKvoNode* node)
{
    // A node without a class, or whose class has no name, is written as a question mark.
    std::string name = node->GetClass() && node->GetClass()->GetName() ? node->GetClass()->GetName() : "?";
    // Run-time classes are numbered per process.
    if (name.rfind("ScriptClass_", 0) == 0)
        return "Script";
    if (name.rfind("ShaderClass_", 0) == 0)
        return "ShaderProgram";
    return name;
}

// One Writer makes one text: m_seen is carried from root to root, so a node shown under the first
// root is a USE under the second.
class Writer {
public:
    std::string Scene(CKvoScene* scene)
    {
        std::string out;
        CKvoArray<CKvoNode*>* roots = scene->GetRootNodes();
        for (std::size_t i = 0; roots && i < roots->size(); ++i)
            out += Node((*roots)[i], 0);
        if (roots)
            roots->UnRef(); // the scene hands over a new array
        out += "routes " + std::to_string(scene->GetRouteCount()) + "\n";
        return out;
    }

    std::string Node(CKvoNode* node, int depth)
    {
        std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
        if (!node)
            return indent + "NULL\n";
        CKvoString* def = node->GetName();
        std::string name = def && def->GetBuf() ? def->GetBuf() : "";
        // The node is put in m_seen before its fields are followed, so a node that contains itself
        // ends in a USE line rather than in endless recursion.
        if (!m_seen.insert(node).second)
            return indent + "USE " + name + "\n";
        std::string out = indent + TypeName(node) + (name.empty() ? "" : " DEF " + name) + "\n";
        // A proto's body nodes come before its fields, one level deeper.
        if (auto* proto = dynamic_cast<CKvoProto*>(node)) {
            CKvoArray<CKvoNode*>* body = nullptr;
            proto->GetBodyNodes(&body);
            for (std::size_t i = 0; body && i < body->size(); ++i)
                out += Node((*body)[i], depth + 1);
            if (body)
                body->UnRef();
        }
        // The classes are walked from the node's own up to its base, so a name declared again
        // lower down is written once, from the lowest class. The kind is tested before the insert,
        // so a member that is not a field does not use up its name.
        std::set<std::string> written;
        for (CKvoClass* cls = node->GetClass(); cls; cls = cls->GetSuperClass()) {
            CKvoClassMember** members = cls->GetMemberTable();
            for (int i = 0; members && i < cls->GetNumMembers(); ++i) {
                CKvoClassMember* m = members[i];
                const CKvoClassMember* r = m ? m->Resolved() : nullptr;
                if (!r || r->m_kind != eKvoField || !written.insert(r->m_name).second)
                    continue;
                out += Field(node, m, depth + 1);
            }
        }
        return out;
    }

private:
    // Gives one line of name and values; the text of child nodes is gathered apart and put after
    // the line break. With the node at depth 0, its field lines are indented two spaces and the
    // nodes inside them four.
    std::string Field(CKvoNode* node, CKvoClassMember* member, int depth)
    {
        std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
        CKvoField* field = CKvoField::CreateField(node, member);
        if (!field)
            return {};
        std::string out = indent + member->Resolved()->m_name + ":";
        // For numbers, bools and vectors data points at the value itself; for strings, nodes and
        // lists it points at a pointer, hence the extra dereference. The field is released only
        // after the switch has read through data.
        void* data = field->GetData();
        eValueType type = member->Resolved()->m_type;
        std::string nodes;
        switch (type) {
        case eSFBool: out += *static_cast<bool*>(data) ? " TRUE" : " FALSE"; break;
        case eSFInt32: out += " " + std::to_string(*static_cast<int*>(data)); break;
        case eSFFloat: out += " " + Number(*static_cast<float*>(data)); break;
        case eSFDouble: case eSFTime: out += " " + Number(*static_cast<double*>(data)); break;
        case eSFColor: case eSFVec3f: case eSFVec2f: case eSFRotation: {
            int n = type == eSFVec2f ? 2 : type == eSFRotation ? 4 : 3;
            for (int k = 0; k < n; ++k)
                out += " " + Number(static_cast<float*>(data)[k]);
            break;
        }
        case eSFString: {
            CKvoString* s = *static_cast<CKvoString**>(data);
            out += " \"" + std::string(s && s->GetBuf() ? s->GetBuf() : "") + "\"";
            break;
        }
        case eSFImage: {
            auto* image = static_cast<sKvoImage*>(data);
            CKvoPixelArray* pixels = image->GetPixels();
            out += " image " + std::to_string(pixels ? pixels->size() : 0);
            break;
        }
        case eSFNode:
            nodes = Node(*static_cast<CKvoNode**>(data), depth + 1);
            break;
        case eMFNode: {
            auto* array = *static_cast<CKvoArray<CKvoNode*>**>(data);
            for (std::size_t i = 0; array && i < array->size(); ++i)
                nodes += Node((*array)[i], depth + 1);
            break;
        }
        case eMFString: {
            auto* array = *static_cast<CKvoArray<CKvoString*>**>(data);
            for (std::size_t i = 0; array && i < array->size(); ++i)
                out += " \"" + std::string((*array)[i] && (*array)[i]->GetBuf() ? (*array)[i]->GetBuf() : "") + "\"";
            break;
        }
        case eMFInt32: Each<int>(data, &out); break;
        case eMFBool: Each<bool>(data, &out); break;
        case eMFFloat: Each<float>(data, &out); break;
        case eMFDouble: case eMFTime: Each<double>(data, &out); break;
        case eMFVec2f: Floats<sKvoPoint2>(data, 2, &out); break;
        case eMFColor: Floats<color3>(data, 3, &out); break;
        case eMFVec3f: Floats<point3>(data, 3, &out); break;
        case eMFRotation: Floats<sKvoRotation>(data, 4, &out); break;
        default: break;
        }
        field->UnRef();
        return out + "\n" + nodes;
    }

    template <class T>
    static void Each(void* data, std::string* out)
    {
        auto* array = *static_cast<CKvoArray<T>**>(data);
        // The values go through double, so bools in a list come out as 1 and 0, unlike the TRUE
        // and FALSE of a single bool.
        for (std::size_t i = 0; array && i < array->size(); ++i)
            *out += " " + Number(static_cast<double>((*array)[i]));
    }

    // The tuples are that many floats each.
    template <class T>
    static void Floats(void* data, std::size_t width, std::string* out)
    {
        auto* array = *static_cast<CKvoArray<T>**>(data);
        if (!array)
            return;
        // Reading the tuples as one run of floats needs T to be exactly width floats without
        // padding: two point3 values give six numbers.
        const float* f = reinterpret_cast<const float*>(array->data());
        for (std::size_t i = 0; i < array->size() * width; ++i)
            *out += " " + Number(f[i]);
    }

    std::set<CKvoNode*> m_seen;
};

inline std::string Of(CKvoScene* scene)
{
    // A fresh Writer for each call, so nothing seen in one scene counts in the next. A null scene
    // has its own text, different from that of a scene without nodes and routes, which is the line
    // "routes 0".
    return scene ? Writer().Scene(scene) : std::string("(no scene)\n");
}

} // namespace scene_text
