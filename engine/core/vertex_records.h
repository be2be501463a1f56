// Vertex records handed to the graphics device. Their field order and widths
// are the vertex-buffer layouts the device library reads, so every record is
// a plain structure of 32-bit fields without padding, checked below.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "engine/core/color.h"
#include "engine/core/point3.h"

// Texture coordinates (SFVec2f).
struct KVO_API sKvoPoint2 {
    float x, y; // u, v

    sKvoPoint2() = default;
    constexpr sKvoPoint2(float u, float v) : x(u), y(v) {}
};

// Plain vertex: position, normal and texture coordinates.
struct KVO_API sVertex {
    point3 position;
    point3 normal;
    float u, v;

    sVertex() = default;
    constexpr sVertex(const point3& p, const point3& n, float u_, float v_) : position(p), normal(n), u(u_), v(v_) {}
};

// Pre-lit vertex: position, a reserved word that is always 0, packed diffuse
// and specular colours, texture coordinates.
struct KVO_API sLitVertex {
    point3 position;
    std::uint32_t reserved;
    std::uint32_t diffuse;
    std::uint32_t specular;
    float u, v;

    sLitVertex() = default;
    constexpr sLitVertex(const point3& p, std::uint32_t diffuse_, std::uint32_t specular_, float u_, float v_)
        : position(p), reserved(0), diffuse(diffuse_), specular(specular_), u(u_), v(v_)
    {
    }
};

// Transformed-and-lit vertex of the device interface (screen position, the
// reciprocal of w, packed colours, texture coordinates). The engine only
// copies it.
struct KVO_API sTLVertex {
    float sx, sy, sz;
    float rhw;
    std::uint32_t diffuse;
    std::uint32_t specular;
    float u, v;

    sTLVertex() = default;
};

// Lit render vertex of the primitives. The colour defaults to opaque white.
struct KVO_API sKvoVertex {
    point3 position;
    point3 normal;
    std::uint32_t diffuse; // packed ARGB
    sKvoPoint2 tex;

    // Only the texture coordinates are set.
    sKvoVertex() : tex(0.0f, 0.0f) {}
    explicit sKvoVertex(const point3& p) : position(p), diffuse(0xFFFFFFFFu), tex(0.0f, 0.0f) {}
    sKvoVertex(const point3& p, const point3& n) : position(p), normal(n), diffuse(0xFFFFFFFFu), tex(0.0f, 0.0f) {}
    sKvoVertex(const point3& p, const point3& n, const sKvoPoint2& t)
        : position(p), normal(n), diffuse(0xFFFFFFFFu), tex(t)
    {
    }
    sKvoVertex(const point3& p, const point3& n, const sKvoPoint2& t, std::uint32_t color)
        : position(p), normal(n), diffuse(color), tex(t)
    {
    }
    sKvoVertex(const point3& p, const point3& n, const sKvoPoint2& t, const color4& color)
        : position(p), normal(n), diffuse(color.MakeDWord()), tex(t)
    {
    }
    sKvoVertex(float x, float y, float z) : position(x, y, z), diffuse(0xFFFFFFFFu), tex(0.0f, 0.0f) {}
    sKvoVertex(float x, float y, float z, float nx, float ny, float nz)
        : position(x, y, z), normal(nx, ny, nz), diffuse(0xFFFFFFFFu), tex(0.0f, 0.0f)
    {
    }
    sKvoVertex(float x, float y, float z, float nx, float ny, float nz, float u, float v)
        : position(x, y, z), normal(nx, ny, nz), diffuse(0xFFFFFFFFu), tex(u, v)
    {
    }

    void SetNormal(const point3& n) { normal = n; }
    void SetDiffuseColor(std::uint32_t color) { diffuse = color; }
    // Packed without clamping: the caller keeps the channels within 0..1.
    void SetDiffuseColor(const color4& color) { diffuse = color.MakeDWord(); }
    void SetTexCoords(const sKvoPoint2& t) { tex = t; }
    void Assign(float x, float y, float z) { position = point3(x, y, z); }
    void SetVec(const point3& p) { position = p; }
};

// Unlit render vertex of lines and points.
struct KVO_API sKvoUnlitVertex {
    point3 position;
    std::uint32_t diffuse; // packed ARGB
    sKvoPoint2 tex;

    sKvoUnlitVertex() : tex(0.0f, 0.0f) {}
    explicit sKvoUnlitVertex(const point3& p) : position(p), diffuse(0xFFFFFFFFu), tex(0.0f, 0.0f) {}
    sKvoUnlitVertex(const point3& p, const sKvoPoint2& t) : position(p), diffuse(0xFFFFFFFFu), tex(t) {}
    sKvoUnlitVertex(const point3& p, const sKvoPoint2& t, std::uint32_t color) : position(p), diffuse(color), tex(t) {}
    sKvoUnlitVertex(const point3& p, const sKvoPoint2& t, const color4& color)
        : position(p), diffuse(color.MakeDWord()), tex(t)
    {
    }
    sKvoUnlitVertex(float x, float y, float z) : position(x, y, z), diffuse(0xFFFFFFFFu), tex(0.0f, 0.0f) {}
    sKvoUnlitVertex(float x, float y, float z, float u, float v) : position(x, y, z), diffuse(0xFFFFFFFFu), tex(u, v) {}

    void SetVec(const point3& p) { position = p; }
    void SetDiffuseColor(std::uint32_t color) { diffuse = color; }
    void SetDiffuseColor(const color4& color) { diffuse = color.MakeDWord(); }
    void SetTexCoords(const sKvoPoint2& t) { tex = t; }
};

// Face description consumed by the render core's mesh builder; the engine's
// inline code only copies it whole. Every field is 32 bits wide. A pointer
// does not fit 32 bits on a 64-bit system, so each array is named by a
// 32-bit handle that the render core resolves; counts come first.
struct KVO_API sKvoIndexedFaceList {
    std::int32_t coordCount;
    std::uint32_t coords; // point3 array
    std::int32_t normalCount;
    std::uint32_t normals; // point3 array
    std::int32_t colorCount;
    std::uint32_t colors; // color3 array
    std::int32_t texCoordCount;
    std::uint32_t texCoords; // sKvoPoint2 array
    std::int32_t coordIndexCount;
    std::uint32_t coordIndices; // faces ended by -1
    std::int32_t normalIndexCount;
    std::uint32_t normalIndices;
    std::int32_t colorIndexCount;
    std::uint32_t colorIndices;
    std::int32_t texCoordIndexCount;
    std::uint32_t texCoordIndices;
    std::uint32_t extra; // not read by the mesh builder
};

static_assert(sizeof(sKvoPoint2) == 8);
static_assert(sizeof(sVertex) == 32 && sizeof(sLitVertex) == 32 && sizeof(sTLVertex) == sizeof(sVertex));
static_assert(sizeof(sKvoVertex) == 36);
static_assert(std::is_standard_layout_v<sKvoVertex>);
static_assert(offsetof(sKvoVertex, normal) == 12);
static_assert(offsetof(sKvoVertex, diffuse) == 24);
static_assert(offsetof(sKvoVertex, tex) == 28);
static_assert(sizeof(sKvoUnlitVertex) == 24);
static_assert(offsetof(sKvoUnlitVertex, diffuse) == 12);
static_assert(offsetof(sKvoUnlitVertex, tex) == 16);
static_assert(sizeof(sKvoIndexedFaceList) == 68);
static_assert(std::is_trivially_copyable_v<sKvoVertex> && std::is_trivially_copyable_v<sKvoUnlitVertex>);
