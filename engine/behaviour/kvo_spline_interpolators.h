// The spline interpolators (SplinePositionInterpolator, its 2-D twin and
// SplineScalarInterpolator), which blend key values along cubic Hermite
// curves with tangents from the neighbouring values or from keyVelocity, and
// EaseInEaseOut, which reshapes a fraction with per-key ease lengths.
#pragma once

#include "engine/core/kvo_array.h"
#include "engine/core/kvo_interpolator_core.h"
#include "engine/core/point3.h"
#include "engine/core/vertex_records.h"
#include "engine/nodes/kvo_node.h"

// The key data of a spline: the interpolators' key data (key, keyValue,
// keyVelocity, closed; every setter marks it changed, which here means the
// tangents are out of date), normalizeVelocity, and the tangents computed
// from them, cached until one of them changes.
template <class T>
class KVO_API CKvoSplineData : public CKvoInterpolatorCore<T> {
public:
    CKvoSplineData();
    ~CKvoSplineData() override;

    virtual void SetNormalizeVelocity(bool normalize);
    virtual void GetNormalizeVelocity(bool* normalize);
    virtual bool GetNormalizeVelocity();

    // The curve's value at f (the zero value with fewer than two usable
    // keys); recomputes the tangents first when they are out of date.
    T Evaluate(float f);

private:
    void computeTangents();

    // One element per usable key; empty until computed.
    CKvoArray<T>* m_outgoing;
    CKvoArray<T>* m_incoming;
    bool m_normalizeVelocity = false;
    T m_zero{};
};

extern template class CKvoSplineData<point3>;
extern template class CKvoSplineData<sKvoPoint2>;
extern template class CKvoSplineData<float>;

// The members every spline interpolator has, forwarding to its key data.
#define KVO_SPLINE_MEMBERS(T)                                                                      \
public:                                                                                            \
    static CKvoClassMember m_fieldkey;                                                             \
    static CKvoClassMember m_fieldkeyValue;                                                        \
    static CKvoClassMember m_fieldkeyVelocity;                                                     \
    static CKvoClassMember m_fieldclosed;                                                          \
    static CKvoClassMember m_fieldnormalizeVelocity;                                               \
    static CKvoClassMember m_methodset_fraction;                                                   \
    static CKvoClassMember m_methodset_key;                                                        \
    static CKvoClassMember m_methodset_keyValue;                                                   \
    static CKvoClassMember m_methodset_keyVelocity;                                                \
    static CKvoClassMember m_methodset_closed;                                                     \
    static CKvoClassMember m_methodset_normalizeVelocity;                                          \
    static CKvoClassMember m_callbackvalue_changed;                                                \
    static CKvoClassMember m_callbackkey_changed;                                                  \
    static CKvoClassMember m_callbackkeyValue_changed;                                             \
    static CKvoClassMember m_callbackkeyVelocity_changed;                                          \
    static CKvoClassMember m_callbackclosed_changed;                                               \
    static CKvoClassMember m_callbacknormalizeVelocity_changed;                                    \
    virtual void SetFraction(float fraction)                                                       \
    {                                                                                              \
        T value = m_data.Evaluate(fraction);                                                       \
        m_valueChanged.CallCallbacks(&value);                                                      \
    }                                                                                              \
    virtual void SetKey(CKvoArray<float>* key) { m_data.SetKey(key); }                             \
    virtual void GetKey(CKvoArray<float>** key) { m_data.GetKey(key); }                            \
    virtual CKvoArray<float>* GetKey() { return m_data.GetKey(); }                                 \
    virtual void SetKeyValue(CKvoArray<T>* v) { m_data.SetKeyValue(v); }                           \
    virtual void GetKeyValue(CKvoArray<T>** v) { m_data.GetKeyValue(v); }                          \
    virtual CKvoArray<T>* GetKeyValue() { return m_data.GetKeyValue(); }                           \
    virtual void SetKeyVelocity(CKvoArray<T>* v) { m_data.SetKeyVelocity(v); }                     \
    virtual void GetKeyVelocity(CKvoArray<T>** v) { m_data.GetKeyVelocity(v); }                    \
    virtual CKvoArray<T>* GetKeyVelocity() { return m_data.GetKeyVelocity(); }                     \
    virtual void SetClosed(bool closed) { m_data.SetClosed(closed); }                              \
    virtual void GetClosed(bool* closed) { m_data.GetClosed(closed); }                             \
    virtual bool GetClosed() { return m_data.GetClosed(); }                                        \
    virtual void SetNormalizeVelocity(bool normalize) { m_data.SetNormalizeVelocity(normalize); }  \
    virtual void GetNormalizeVelocity(bool* normalize) { m_data.GetNormalizeVelocity(normalize); } \
    virtual bool GetNormalizeVelocity() { return m_data.GetNormalizeVelocity(); }                  \
                                                                                                   \
protected:                                                                                         \
    CKvoSplineData<T> m_data;                                                                      \
    CKvoCallbackList m_valueChanged;                                                               \
    CKvoCallbackList m_keyChanged;                                                                 \
    CKvoCallbackList m_keyValueChanged;                                                            \
    CKvoCallbackList m_keyVelocityChanged;                                                         \
    CKvoCallbackList m_closedChanged;                                                              \
    CKvoCallbackList m_normalizeVelocityChanged;                                                   \
                                                                                                   \
public:

class KVO_API CKvoSplinePositionInterpolator : public CKvoNode {
    KVO_DECLARE_CLASS(CKvoSplinePositionInterpolator)
    KVO_SPLINE_MEMBERS(point3)
};

class KVO_API CKvoSplinePositionInterpolator2D : public CKvoNode {
    KVO_DECLARE_CLASS(CKvoSplinePositionInterpolator2D)
    KVO_SPLINE_MEMBERS(sKvoPoint2)
};

class KVO_API CKvoSplineScalarInterpolator : public CKvoNode {
    KVO_DECLARE_CLASS(CKvoSplineScalarInterpolator)
    KVO_SPLINE_MEMBERS(float)
};

// Sends 0 without usable keys or below the first key, 1 at or above the
// last, and in between the eased position between the two keys around f.
class KVO_API CKvoEaseInEaseOut : public CKvoNode {
    KVO_DECLARE_CLASS(CKvoEaseInEaseOut)

public:
    CKvoEaseInEaseOut();
    ~CKvoEaseInEaseOut() override;

    static CKvoClassMember m_fieldkey;
    static CKvoClassMember m_fieldeaseInEaseOut;
    static CKvoClassMember m_methodset_fraction;
    static CKvoClassMember m_methodset_key;
    static CKvoClassMember m_methodset_easeInEaseOut;
    static CKvoClassMember m_callbackmodifiedFraction_changed;
    static CKvoClassMember m_callbackkey_changed;
    static CKvoClassMember m_callbackeaseInEaseOut_changed;

    virtual void SetFraction(float fraction);
    virtual void SetKey(CKvoArray<float>* key);
    virtual void GetKey(CKvoArray<float>** key);
    virtual CKvoArray<float>* GetKey();
    virtual void SetEaseInEaseOut(CKvoArray<sKvoPoint2>* ease);
    virtual void GetEaseInEaseOut(CKvoArray<sKvoPoint2>** ease);
    virtual CKvoArray<sKvoPoint2>* GetEaseInEaseOut();

    // The eased position t in [0, 1] of one key span with the ease-out of
    // its first key and the ease-in of its second.
    static float Ease(float t, float easeOut, float easeIn);

private:
    CKvoArray<float>* m_key;
    CKvoArray<sKvoPoint2>* m_ease;
    CKvoCallbackList m_modifiedFractionChanged;
    CKvoCallbackList m_keyChanged;
    CKvoCallbackList m_easeChanged;
};
