// The arithmetic that the interpolator nodes share over their value types
// (SFVec3f, SFVec2f, SFFloat): linear blends, differences, scaling, lengths
// and the component test of the closed splines; and the key search that
// every interpolator and sequencer uses.
#pragma once

#include <cmath>
#include <cstddef>

#include "engine/core/kvo_array.h"
#include "engine/core/point3.h"
#include "engine/core/vertex_records.h"

namespace kvo_interp {

inline point3 Add(const point3& a, const point3& b) { return point3(a.x + b.x, a.y + b.y, a.z + b.z); }
inline point3 Sub(const point3& a, const point3& b) { return point3(a.x - b.x, a.y - b.y, a.z - b.z); }
inline point3 Scale(const point3& a, float f) { return point3(a.x * f, a.y * f, a.z * f); }
inline float Length(const point3& a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }
inline bool Differs(const point3& a, const point3& b, float tolerance)
{
    return std::fabs(a.x - b.x) >= tolerance || std::fabs(a.y - b.y) >= tolerance ||
           std::fabs(a.z - b.z) >= tolerance;
}

inline sKvoPoint2 Add(const sKvoPoint2& a, const sKvoPoint2& b) { return sKvoPoint2(a.x + b.x, a.y + b.y); }
inline sKvoPoint2 Sub(const sKvoPoint2& a, const sKvoPoint2& b) { return sKvoPoint2(a.x - b.x, a.y - b.y); }
inline sKvoPoint2 Scale(const sKvoPoint2& a, float f) { return sKvoPoint2(a.x * f, a.y * f); }
inline float Length(const sKvoPoint2& a) { return std::sqrt(a.x * a.x + a.y * a.y); }
inline bool Differs(const sKvoPoint2& a, const sKvoPoint2& b, float tolerance)
{
    return std::fabs(a.x - b.x) >= tolerance || std::fabs(a.y - b.y) >= tolerance;
}

inline float Add(float a, float b) { return a + b; }
inline float Sub(float a, float b) { return a - b; }
inline float Scale(float a, float f) { return a * f; }
inline float Length(float a) { return std::fabs(a); }
// Scalar ends are compared exactly.
inline bool Differs(float a, float b, float) { return a != b; }

// a + (b - a) t, per component.
template <class T>
T Lerp(const T& a, const T& b, float t)
{
    return Add(a, Scale(Sub(b, a), t));
}

// The usable key count: the keys, cut to the number of values.
inline std::size_t UsableKeys(std::size_t keys, std::size_t values)
{
    return keys > values ? values : keys;
}

// Where f falls among the first n keys. The index is that of the first key
// greater than f (n when none is; 0 also when f is not a number); t is the
// position between the key before it and it (0 when the two are equal).
struct sKeySpan {
    std::size_t index;
    float t;
};
inline sKeySpan FindSpan(const CKvoArray<float>& key, std::size_t n, float f)
{
    std::size_t i = 0;
    while (i < n && f >= key[i])
        ++i;
    float t = 0.0f;
    if (i > 0 && i < n) {
        const float span = key[i] - key[i - 1];
        t = span != 0.0f ? (f - key[i - 1]) / span : 0.0f;
    }
    return {i, t};
}

} // namespace kvo_interp
