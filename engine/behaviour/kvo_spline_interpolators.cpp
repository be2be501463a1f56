/*
 * Computes spline and ease curves over a list of keys. For a spline, a setter marks the key data
 * changed, and the next Evaluate rebuilds the tangents once and then blends the two keys around
 * the fraction with cubic Hermite weights. The ease node caches nothing and works out each
 * fraction from its key and ease arrays. The macro in the middle defines the member records of the
 * three spline node classes, which differ only in their value type.
 */
#include "engine/behaviour/kvo_spline_interpolators.h"

#include <vector>

#include "engine/behaviour/kvo_interpolator_math.h"
#include "engine/behaviour/kvo_member_records.h"

using namespace kvo_interp;

// The tangents are out of date until first computed.
template <class T>
CKvoSplineData<T>::CKvoSplineData() : m_outgoing(new CKvoArray<T>), m_incoming(new CKvoArray<T>)
{
    this->m_changed = true;
}

template <class T>
CKvoSplineData<T>::~CKvoSplineData()
{
    m_outgoing->UnRef();
    m_incoming->UnRef();
}

template <class T>
void CKvoSplineData<T>::SetNormalizeVelocity(bool normalize)
{
    // The flag alters the tangents, so they have to be rebuilt even though no key or value has
    // changed.
    m_normalizeVelocity = normalize;
    this->m_changed = true;
}

template <class T>
void CKvoSplineData<T>::GetNormalizeVelocity(bool* normalize)
{
    if (normalize)
        *normalize = m_normalizeVelocity;
}

template <class T>
bool CKvoSplineData<T>::GetNormalizeVelocity()
{
    return m_normalizeVelocity;
}

namespace {
// A length that is not above 1e-20 counts as 1.
float SafeLength(float length)
{
    return length > 1e-20f ? length : 1.0f;
}
} // namespace

// Tangents per usable key i: the velocity V[i] (from keyVelocity, or half
// the difference of the neighbouring values) times the factor that fits the
// spans on either side of the key: 2 (key[i+1] - key[i]) / D going out and
// 2 (key[i] - key[i-1]) / D coming in, D = key[i+1] - key[i-1]. An open end
// has zero tangents; a wrapped neighbour lies one key span (1) further.
template <class T>
void CKvoSplineData<T>::computeTangents()
{
    m_outgoing->clear();
    m_incoming->clear();
    const CKvoArray<float>& key = *this->m_key;
    const CKvoArray<T>& values = *this->m_keyValue;
    const CKvoArray<T>& velocity = *this->m_keyVelocity;
    const std::size_t n = UsableKeys(key.size(), values.size());
    // Also protects prevOf below, where n - 2 would wrap round for a single key. The tangent
    // arrays stay empty, which Evaluate takes as having no curve.
    if (n <= 1)
        return;
    const bool normalizing = m_normalizeVelocity && !velocity.empty();
    float meanChord = 0.0f;
    if (normalizing) {
        for (std::size_t j = 1; j < n; ++j)
            meanChord += SafeLength(Length(Sub(values[j], values[j - 1])));
        // Average distance between neighbouring values: 0, 1 and 4 have chords 1 and 3, so the
        // mean is 2.
        meanChord /= static_cast<float>(n - 1);
    }
    bool wrap = this->m_closed && n >= 3;
    // On a closed curve the last key repeats the first, so the neighbour beyond an end skips that
    // duplicate. With n = 4, the key before 0 is 2 and the key after 3 is 1.
    auto prevOf = [n](std::size_t j) { return j == 0 ? n - 2 : j - 1; };
    auto nextOf = [n](std::size_t j) { return j == n - 1 ? 1 : j + 1; };
    std::vector<T> v(n, m_zero);
    if (velocity.size() == values.size()) {
        // Normalizing keeps a velocity's direction but gives it the mean chord as its length: with
        // a mean of 2, a velocity of 4 becomes 2.
        for (std::size_t j = 0; j < n; ++j)
            v[j] = normalizing ? Scale(velocity[j], meanChord / SafeLength(Length(velocity[j]))) : velocity[j];
        // Lets the end keys take part in the span factors below; otherwise their given velocities
        // would be multiplied by 0.
        wrap = true;
    } else {
        // A curve marked closed whose end values differ by more than the tolerance is treated as
        // open.
        if (wrap && Differs(values[0], values[n - 1], 0.001f))
            wrap = false;
        // Two velocities belong to the first and last key only; the inner keys keep the difference
        // of their neighbours. Wrapping is switched on so that the two are not zeroed.
        const bool ends = velocity.size() == 2;
        if (ends)
            wrap = true;
        // For values 0, 1 and 4 the middle key gets (4 - 0) / 2 = 2. The end entries are filled as
        // well, but an open curve scales them by 0 later.
        for (std::size_t j = 0; j < n; ++j)
            v[j] = Scale(Sub(values[nextOf(j)], values[prevOf(j)]), 0.5f);
        if (ends) {
            v[0] = velocity[0];
            v[n - 1] = velocity[1];
            if (normalizing) {
                // Here each end velocity takes the length of its own adjoining chord, not the
                // mean: 1 at the start and 3 at the end for values 0, 1 and 4.
                const float start = SafeLength(Length(Sub(values[0], values[1])));
                const float end = SafeLength(Length(Sub(values[n - 1], values[n - 2])));
                v[0] = Scale(v[0], start / SafeLength(Length(v[0])));
                v[n - 1] = Scale(v[n - 1], end / SafeLength(Length(v[n - 1])));
            }
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        float in = 0.0f;
        float out = 0.0f;
        const bool end = i == 0 || i == n - 1;
        if (!end || wrap) {
            const std::size_t prev = prevOf(i);
            const std::size_t next = nextOf(i);
            // With keys 0, 0.25 and 1, the key before the first is 0.25 - 1 = -0.75, which keeps
            // the keys in rising order across the seam.
            const float prevKey = key[prev] - (i == 0 ? 1.0f : 0.0f);
            const float nextKey = key[next] + (i == n - 1 ? 1.0f : 0.0f);
            const float span = nextKey - prevKey;
            // Keys that coincide give no span to divide by; both factors then stay 0 and the
            // tangents are flat. Otherwise the factors add up to 2: keys 0, 0.25 and 1 give the
            // middle key 0.5 coming in and 1.5 going out.
            if (span > 1e-20f) {
                in = 2.0f * (key[i] - prevKey) / span;
                out = 2.0f * (nextKey - key[i]) / span;
            }
        }
        m_outgoing->push_back(Scale(v[i], out));
        m_incoming->push_back(Scale(v[i], in));
    }
}

template <class T>
T CKvoSplineData<T>::Evaluate(float f)
{
    if (this->m_changed) {
        this->m_changed = false;
        computeTangents();
    }
    const CKvoArray<float>& key = *this->m_key;
    const CKvoArray<T>& values = *this->m_keyValue;
    const std::size_t n = UsableKeys(key.size(), values.size());
    // A single usable key also ends here, because computeTangents leaves the arrays empty for it.
    // The size check keeps the indexing below within bounds.
    if (n == 0 || m_outgoing->size() != n || m_incoming->size() != n)
        return m_zero;
    // Index 0 means before the first key and n means at or past the last; in between, the span
    // runs from key index - 1 to key index, with t as the position inside it.
    const sKeySpan span = FindSpan(key, n, f);
    if (span.index == 0)
        return values[0];
    if (span.index == n)
        return values[n - 1];
    const float t = span.t;
    const float t2 = t * t;
    const float t3 = t2 * t;
    // At t = 0 only h00 is 1 and at t = 1 only h01, so the curve passes through every key value.
    // At t = 0.5 the weights are 0.5, 0.5, 0.125 and -0.125.
    const float h00 = 2 * t3 - 3 * t2 + 1;
    const float h01 = -2 * t3 + 3 * t2;
    const float h10 = t3 - 2 * t2 + t;
    const float h11 = t3 - t2;
    const std::size_t i = span.index;
    // The span leaves its first key on the outgoing tangent and reaches its second on the incoming
    // one; swapping them would bend curves with uneven keys wrongly.
    return Add(Add(Scale(values[i - 1], h00), Scale(values[i], h01)),
               Add(Scale((*m_outgoing)[i - 1], h10), Scale((*m_incoming)[i], h11)));
}

// The template bodies are in this file only, so a further value type needs a line here and an
// extern line in the header.
template class CKvoSplineData<point3>;
template class CKvoSplineData<sKvoPoint2>;
template class CKvoSplineData<float>;

// The key value and velocity fields use the multiple-value code mfCode, while value_changed uses
// the single-value sfCode, because each fraction sends one value.
#define KVO_SPLINE_RECORD(cls, T, mfCode, sfCode)                                                                   \
    KVO_FIELD_RECORD(cls, key, Key, eMFFloat, CKvoArray<float>*)                                                    \
    KVO_FIELD_RECORD(cls, keyValue, KeyValue, mfCode, CKvoArray<T>*)                                                \
    KVO_FIELD_RECORD(cls, keyVelocity, KeyVelocity, mfCode, CKvoArray<T>*)                                          \
    KVO_FIELD_RECORD(cls, closed, Closed, eSFBool, bool)                                                            \
    KVO_FIELD_RECORD(cls, normalizeVelocity, NormalizeVelocity, eSFBool, bool)                                      \
    KVO_EVENT_IN_RECORD(cls, set_fraction, SetFraction, eSFFloat)                                                   \
    KVO_EVENT_OUT_RECORD(cls, value_changed, sfCode, m_valueChanged)                                                   \
    KVO_EVENT_OUT_RECORD(cls, key_changed, eMFFloat, m_keyChanged)                                                     \
    KVO_EVENT_OUT_RECORD(cls, keyValue_changed, mfCode, m_keyValueChanged)                                             \
    KVO_EVENT_OUT_RECORD(cls, keyVelocity_changed, mfCode, m_keyVelocityChanged)                                       \
    KVO_EVENT_OUT_RECORD(cls, closed_changed, eSFBool, m_closedChanged)                                                \
    KVO_EVENT_OUT_RECORD(cls, normalizeVelocity_changed, eSFBool, m_normalizeVelocityChanged)                          \
    KVO_NODE_CLASS_RECORD(cls, CKvoNode, &cls::m_fieldkey, &cls::m_fieldkeyValue, &cls::m_fieldkeyVelocity,        \
                          &cls::m_fieldclosed, &cls::m_fieldnormalizeVelocity, &cls::m_methodset_fraction,          \
                          &cls::m_methodset_key, &cls::m_methodset_keyValue, &cls::m_methodset_keyVelocity,         \
                          &cls::m_methodset_closed, &cls::m_methodset_normalizeVelocity,                            \
                          &cls::m_callbackvalue_changed, &cls::m_callbackkey_changed,                               \
                          &cls::m_callbackkeyValue_changed, &cls::m_callbackkeyVelocity_changed,                    \
                          &cls::m_callbackclosed_changed, &cls::m_callbacknormalizeVelocity_changed)

KVO_SPLINE_RECORD(CKvoSplinePositionInterpolator, point3, eMFVec3f, eSFVec3f)
KVO_SPLINE_RECORD(CKvoSplinePositionInterpolator2D, sKvoPoint2, eMFVec2f, eSFVec2f)
KVO_SPLINE_RECORD(CKvoSplineScalarInterpolator, float, eMFFloat, eSFFloat)

KVO_FIELD_RECORD(CKvoEaseInEaseOut, key, Key, eMFFloat, CKvoArray<float>*)
KVO_FIELD_RECORD(CKvoEaseInEaseOut, easeInEaseOut, EaseInEaseOut, eMFVec2f, CKvoArray<sKvoPoint2>*)
KVO_EVENT_IN_RECORD(CKvoEaseInEaseOut, set_fraction, SetFraction, eSFFloat)
KVO_EVENT_OUT_RECORD(CKvoEaseInEaseOut, modifiedFraction_changed, eSFFloat, m_modifiedFractionChanged)
KVO_EVENT_OUT_RECORD(CKvoEaseInEaseOut, key_changed, eMFFloat, m_keyChanged)
KVO_EVENT_OUT_RECORD(CKvoEaseInEaseOut, easeInEaseOut_changed, eMFVec2f, m_easeChanged)

#undef KVO_SPLINE_RECORD

KVO_NODE_CLASS_RECORD(CKvoEaseInEaseOut, CKvoNode, &CKvoEaseInEaseOut::m_fieldkey,
                      &CKvoEaseInEaseOut::m_fieldeaseInEaseOut, &CKvoEaseInEaseOut::m_methodset_fraction,
                      &CKvoEaseInEaseOut::m_methodset_key, &CKvoEaseInEaseOut::m_methodset_easeInEaseOut,
                      &CKvoEaseInEaseOut::m_callbackmodifiedFraction_changed, &CKvoEaseInEaseOut::m_callbackkey_changed,
                      &CKvoEaseInEaseOut::m_callbackeaseInEaseOut_changed)

CKvoEaseInEaseOut::CKvoEaseInEaseOut() : m_key(new CKvoArray<float>), m_ease(new CKvoArray<sKvoPoint2>) {}

CKvoEaseInEaseOut::~CKvoEaseInEaseOut()
{
    m_key->UnRef();
    m_ease->UnRef();
}

// Speed rises evenly over easeOut, stays constant, then falls evenly over easeIn; k scales the
// whole so that it ends at 1. With both eases at 0.25, k is 2/3, and at t = 0.25 the first two
// formulas both give 1/6, so the pieces join without a jump.
float CKvoEaseInEaseOut::Ease(float t, float easeOut, float easeIn)
{
    const float sum = easeOut + easeIn;
    if (sum < 0.000001f)
        return t;
    // Overlapping eases are shrunk in proportion until they just meet: 0.9 and 0.6 become 0.6 and
    // 0.4, which leaves no constant part and makes k = 1.
    if (sum > 1.0f) {
        easeOut /= sum;
        easeIn /= sum;
    }
    const float k = 1.0f / (2.0f - easeOut - easeIn);
    // With t at least 0, this branch is entered only when easeOut is above 0, so the division is
    // defined.
    if (t < easeOut)
        return (k / easeOut) * t * t;
    if (t < 1.0f - easeIn)
        return k * (2.0f * t - easeOut);
    return 1.0f - (k / easeIn) * (1.0f - t) * (1.0f - t);
}

void CKvoEaseInEaseOut::SetFraction(float fraction)
{
    const CKvoArray<float>& key = *m_key;
    const CKvoArray<sKvoPoint2>& ease = *m_ease;
    const std::size_t n = UsableKeys(key.size(), ease.size());
    float value = 0.0f;
    if (n > 0) {
        const sKeySpan span = FindSpan(key, n, fraction);
        if (span.index == n) {
            value = 1.0f;
        } else if (span.index > 0) {
            const std::size_t i = span.index;
            // A span uses the y of its first key and the x of its second, so the x of the first
            // key and the y of the last have no effect.
            const float u = Ease(span.t, ease[i - 1].y, ease[i].x);
            // Maps the eased position back onto the keys: between keys 0.2 and 0.6, u = 0.5 gives
            // 0.4.
            value = key[i - 1] + u * (key[i] - key[i - 1]);
        }
    }
    // Sent on every call, even with no usable keys, when the value is 0.
    m_modifiedFractionChanged.CallCallbacks(&value);
}

void CKvoEaseInEaseOut::SetKey(CKvoArray<float>* key)
{
    KvoHoldArray(m_key, key);
}

// Hands out the node's own array without adding a reference; a caller that keeps it must take one.
// The other array getters below do the same.
void CKvoEaseInEaseOut::GetKey(CKvoArray<float>** key)
{
    if (key)
        *key = m_key;
}

CKvoArray<float>* CKvoEaseInEaseOut::GetKey()
{
    return m_key;
}

void CKvoEaseInEaseOut::SetEaseInEaseOut(CKvoArray<sKvoPoint2>* ease)
{
    KvoHoldArray(m_ease, ease);
}

void CKvoEaseInEaseOut::GetEaseInEaseOut(CKvoArray<sKvoPoint2>** ease)
{
    if (ease)
        *ease = m_ease;
}

CKvoArray<sKvoPoint2>* CKvoEaseInEaseOut::GetEaseInEaseOut()
{
    return m_ease;
}
