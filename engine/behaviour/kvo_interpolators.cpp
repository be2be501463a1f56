/*
 * Turns a fraction into an interpolated value and sends it out as value_changed. Each SetFraction
 * reads the keys and key values from m_data, finds the pair of keys around the fraction, blends
 * their values in the way that suits the type, and calls the callbacks of m_valueChanged. Single
 * values go through Evaluate with a blend function, while the coordinate interpolators go through
 * EvaluateGroups, which refills an array held by the node. The record macro ties the fields and
 * events to the class members.
 */
#include "engine/behaviour/kvo_interpolators.h"

#include <cmath>

#include "engine/behaviour/kvo_interpolator_math.h"
#include "engine/behaviour/kvo_member_records.h"
#include "engine/core/hsv_color.h"
#include "engine/core/quaternion.h"

// The record members of one interpolator class: keyValue and value_changed
// of the given field types, value_changed raised from m_valueChanged.
#define KVO_INTERPOLATOR_RECORD(cls, T, keyValueCode, valueCode)                                                    \
    KVO_FIELD_RECORD(cls, key, Key, eMFFloat, CKvoArray<float>*)                                                    \
    KVO_FIELD_RECORD(cls, keyValue, KeyValue, keyValueCode, CKvoArray<T>*)                                          \
    KVO_EVENT_IN_RECORD(cls, set_fraction, SetFraction, eSFFloat)                                                   \
    KVO_EVENT_OUT_RECORD(cls, value_changed, valueCode, m_valueChanged)                                             \
    KVO_EVENT_OUT_RECORD(cls, key_changed, eMFFloat, m_keyChanged)                                                  \
    KVO_EVENT_OUT_RECORD(cls, keyValue_changed, keyValueCode, m_keyValueChanged)                                    \
    KVO_NODE_CLASS_RECORD(cls, CKvoNode, &cls::m_fieldkey, &cls::m_fieldkeyValue, &cls::m_methodset_fraction,       \
                          &cls::m_methodset_key, &cls::m_methodset_keyValue, &cls::m_callbackvalue_changed,         \
                          &cls::m_callbackkey_changed, &cls::m_callbackkeyValue_changed)

// The last argument is the type sent by value_changed. The two coordinate classes send a whole
// array per fraction, so theirs is a multiple-value code; the others send one value.
KVO_INTERPOLATOR_RECORD(CKvoColorInterpolator, color3, eMFColor, eSFColor)
KVO_INTERPOLATOR_RECORD(CKvoCoordinateInterpolator, point3, eMFVec3f, eMFVec3f)
KVO_INTERPOLATOR_RECORD(CKvoCoordinateInterpolator2D, sKvoPoint2, eMFVec2f, eMFVec2f)
KVO_INTERPOLATOR_RECORD(CKvoNormalInterpolator, point3, eMFVec3f, eSFVec3f)
KVO_INTERPOLATOR_RECORD(CKvoOrientationInterpolator, sKvoRotation, eMFRotation, eSFRotation)
KVO_INTERPOLATOR_RECORD(CKvoPositionInterpolator, point3, eMFVec3f, eSFVec3f)
KVO_INTERPOLATOR_RECORD(CKvoPositionInterpolator2D, sKvoPoint2, eMFVec2f, eSFVec2f)
KVO_INTERPOLATOR_RECORD(CKvoScalarInterpolator, float, eMFFloat, eSFFloat)

#undef KVO_INTERPOLATOR_RECORD

namespace {

using namespace kvo_interp;

// The value of a single-valued interpolator at f: the first value below the
// keys, the last at or above them, else the blend of the two around f.
// False when there are no usable keys.
template <class T, class Blend>
bool Evaluate(CKvoInterpolatorData<T>& data, float f, T& out, Blend blend)
{
    const CKvoArray<float>& key = *data.GetKey();
    const CKvoArray<T>& values = *data.GetKeyValue();
    const std::size_t n = UsableKeys(key.size(), values.size());
    // out is left untouched here, so the value the caller put in it beforehand is what gets sent.
    if (n == 0)
        return false;
    const sKeySpan span = FindSpan(key, n, f);
    // With keys 0, 0.5, 1 and f = 0.25 the index is 1 and t is 0.5, so values 0 and 1 are blended
    // halfway. With f = 1 the index is 3, equal to n, and the last value is taken as it is.
    if (span.index == 0)
        out = values[0];
    else if (span.index == n)
        out = values[n - 1];
    else
        out = blend(values[span.index - 1], values[span.index], span.t);
    return true;
}

// Rebuilds out with k = values / keys elements per key, blended per element.
template <class T>
void EvaluateGroups(CKvoInterpolatorData<T>& data, float f, CKvoArray<T>& out)
{
    // Cleared before the key test, so a node without usable keys sends an empty array and not the
    // previous result.
    out.clear();
    const CKvoArray<float>& key = *data.GetKey();
    const CKvoArray<T>& values = *data.GetKeyValue();
    const std::size_t n = UsableKeys(key.size(), values.size());
    if (n == 0)
        return;
    // n never exceeds the number of values, so k is at least 1. Values left over by the division
    // are not read: 7 values on 3 keys give k = 2 and the seventh is ignored.
    const std::size_t k = values.size() / n;
    const sKeySpan span = FindSpan(key, n, f);
    if (span.index == 0 || span.index == n) {
        const std::size_t group = span.index == 0 ? 0 : n - 1;
        for (std::size_t j = 0; j < k; ++j)
            out.push_back(values[group * k + j]);
        return;
    }
    const std::size_t a = (span.index - 1) * k;
    const std::size_t b = span.index * k;
    for (std::size_t j = 0; j < k; ++j)
        out.push_back(Lerp(values[a + j], values[b + j], span.t));
}

// Blends in HSV, with hue in degrees taken the shorter way round the circle.
color3 BlendColor(const color3& a, const color3& b, float t)
{
    const sKvoHsvColor ha = RgbToHsv(a);
    const sKvoHsvColor hb = RgbToHsv(b);
    float d = hb.h - ha.h;
    // From hue 350 to 10, d is -340 and becomes 20, so the blend passes through 0 and not through
    // green and blue. A difference of exactly -180 becomes 180, so opposite hues turn upwards.
    if (d <= -180.0f || d > 180.0f)
        d = d < 0.0f ? d + 360.0f : d - 360.0f;
    float hue = std::fmod(ha.h + d * t, 360.0f);
    // fmod keeps the sign of its first argument: from 10 to 350 at t = 0.75 the hue is -5, which
    // becomes 355.
    if (hue < 0.0f)
        hue += 360.0f;
    return HsvToRgb(hue, ha.s + (hb.s - ha.s) * t, ha.v + (hb.v - ha.v) * t);
}

// Spherical blend of the two directions, which turns at an even rate and keeps unit length.
point3 BlendNormal(const point3& a, const point3& b, float t)
{
    const point3 na = Scale(a, 1.0f / Length(a));
    const point3 nb = Scale(b, 1.0f / Length(b));
    float c = na.x * nb.x + na.y * nb.y + na.z * nb.z;
    // Rounding can push the dot product of two unit vectors just past 1, where acos gives NaN.
    c = c < -1.0f ? -1.0f : (c > 1.0f ? 1.0f : c);
    const float theta = std::acos(c);
    float wa = 1.0f;
    float wb = 0.0f;
    // For nearly equal directions the sine would be a divisor close to zero, so the weights stay 1
    // and 0 and the first normal is used. At 90 degrees and t = 0.5 both weights are about 0.707.
    if (theta >= 1.1920929e-7f) {
        const float s = std::sin(theta);
        wa = std::sin((1.0f - t) * theta) / s;
        wb = std::sin(t * theta) / s;
    }
    return Add(Scale(na, wa), Scale(nb, wb));
}

sKvoRotation BlendOrientation(const sKvoRotation& a, const sKvoRotation& b, float t)
{
    // Matching rotations skip the quaternions, so the axis and angle come back exactly as stored.
    // The axes may differ by less than 0.001 per component, but the angles must be identical.
    if (std::fabs(a.x - b.x) < 0.001f && std::fabs(a.y - b.y) < 0.001f && std::fabs(a.z - b.z) < 0.001f &&
        a.angle == b.angle)
        return a;
    sKvoQuaternion qa;
    sKvoQuaternion qb;
    sKvoQuaternion q;
    QuaternionFromAxisAngle(qa, a.x, a.y, a.z, a.angle);
    QuaternionFromAxisAngle(qb, b.x, b.y, b.z, b.angle);
    SlerpQuaternion(t, qa, qb, q);
    return QuaternionToRotation(q);
}

template <class T>
T BlendLinear(const T& a, const T& b, float t)
{
    return Lerp(a, b, t);
}

} // namespace

void CKvoColorInterpolator::SetFraction(float fraction)
{
    // White is sent when there are no usable keys.
    color3 value(1.0f, 1.0f, 1.0f);
    Evaluate(m_data, fraction, value, BlendColor);
    m_valueChanged.CallCallbacks(&value);
}

CKvoCoordinateInterpolator::CKvoCoordinateInterpolator() : m_output(new CKvoArray<point3>) {}

CKvoCoordinateInterpolator::~CKvoCoordinateInterpolator()
{
    m_output->UnRef();
}

void CKvoCoordinateInterpolator::SetFraction(float fraction)
{
    EvaluateGroups(m_data, fraction, *m_output);
    // An array event passes the address of the array pointer. The same array is refilled at the
    // next fraction, so a receiver that keeps the pointer sees its contents change.
    m_valueChanged.CallCallbacks(&m_output);
}

CKvoCoordinateInterpolator2D::CKvoCoordinateInterpolator2D() : m_output(new CKvoArray<sKvoPoint2>) {}

CKvoCoordinateInterpolator2D::~CKvoCoordinateInterpolator2D()
{
    m_output->UnRef();
}

void CKvoCoordinateInterpolator2D::SetFraction(float fraction)
{
    EvaluateGroups(m_data, fraction, *m_output);
    m_valueChanged.CallCallbacks(&m_output);
}

void CKvoNormalInterpolator::SetFraction(float fraction)
{
    point3 value(0.0f, 1.0f, 0.0f);
    Evaluate(m_data, fraction, value, BlendNormal);
    m_valueChanged.CallCallbacks(&value);
}

void CKvoOrientationInterpolator::SetFraction(float fraction)
{
    sKvoRotation value(0.0f, 1.0f, 0.0f, 0.0f);
    Evaluate(m_data, fraction, value, BlendOrientation);
    // The value is a local, so the pointer is good only during the call and a receiver must copy
    // what it needs.
    m_valueChanged.CallCallbacks(&value);
}

void CKvoPositionInterpolator::SetFraction(float fraction)
{
    point3 value(0.0f, 0.0f, 0.0f);
    Evaluate(m_data, fraction, value, BlendLinear<point3>);
    m_valueChanged.CallCallbacks(&value);
}

void CKvoPositionInterpolator2D::SetFraction(float fraction)
{
    sKvoPoint2 value(0.0f, 0.0f);
    Evaluate(m_data, fraction, value, BlendLinear<sKvoPoint2>);
    m_valueChanged.CallCallbacks(&value);
}

void CKvoScalarInterpolator::SetFraction(float fraction)
{
    float value = 0.0f;
    // With keys 0 and 1 and values 10 and 20, a fraction of 0.25 sends 12.5; without usable keys 0
    // is sent.
    Evaluate(m_data, fraction, value, BlendLinear<float>);
    m_valueChanged.CallCallbacks(&value);
}
