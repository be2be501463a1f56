// Helpers of the geometry node tests: a recording world whose application
// keeps its warnings, arrays made from lists, and data nodes made from
// values.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "engine/core/kvo_array.h"
#include "engine/nodes/kvo_geometry_data.h"
#include "engine/render/kvo_mesh.h"
#include "world_fixture.h"

class CWarningApplication : public CTestApplication {
public:
    void Warn(const char* text) override { warnings.emplace_back(text); }
    std::vector<std::string> warnings;
};

// A recording world whose application keeps its warnings.
struct CGeometryWorld : CRecordingWorldOf<CWarningApplication> {
    // Realizes the node in the main layer; the world keeps it alive.
    template <class T>
    T* Take(T* node)
    {
        Add(node);
        node->UnRef();
        return node;
    }
};

// A new array (count 1, the caller's) holding the values.
template <class T>
CKvoArray<T>* MakeArray(std::initializer_list<T> values)
{
    auto* a = new CKvoArray<T>;
    for (const T& v : values)
        a->push_back(v);
    return a;
}
template <class T>
CKvoArray<T>* MakeArray(const std::vector<T>& values)
{
    auto* a = new CKvoArray<T>;
    a->reserve(values.size());
    for (const T& v : values)
        a->push_back(v);
    return a;
}

// Calls the setter with the array and drops the caller's reference.
template <class N, class C, class T, class V>
void SetArray(N* node, void (C::*setter)(CKvoArray<T>*), const V& values)
{
    CKvoArray<T>* a = MakeArray<T>(values);
    (node->*setter)(a);
    a->UnRef();
}
template <class N, class C, class T>
void SetArray(N* node, void (C::*setter)(CKvoArray<T>*), std::initializer_list<T> values)
{
    CKvoArray<T>* a = MakeArray<T>(values);
    (node->*setter)(a);
    a->UnRef();
}

inline CKvoCoordinate* MakeCoordinate(const std::vector<point3>& points)
{
    auto* c = new CKvoCoordinate;
    SetArray(c, &CKvoCoordinate::SetPoint, points);
    return c;
}

inline CKvoColor* MakeColor(const std::vector<color3>& colors)
{
    auto* c = new CKvoColor;
    SetArray(c, &CKvoColor::SetColor, colors);
    return c;
}

// Gives the geometry the data node through the setter and drops the
// caller's reference.
template <class G, class C, class N>
void Give(G* geometry, void (C::*setter)(CKvoNode*), N* node)
{
    (geometry->*setter)(node);
    node->UnRef();
}

inline std::uint32_t Packed(const color3& c)
{
    return color4(c, 1.0f).MakeDWord();
}

inline std::vector<CKvoPrimitive*> Primitives(CKvoGeometry* g)
{
    if (!g->GetMesh())
        return {};
    return std::vector<CKvoPrimitive*>(g->GetMesh()->GetPrimitives()->begin(), g->GetMesh()->GetPrimitives()->end());
}
