// The linear interpolator nodes: each turns set_fraction into value_changed
// by piecewise blending between the key values of the keys around the
// fraction (colours in HSV, orientations by slerp, normals spherically, the
// rest linearly). They hold their key and keyValue arrays in one key-data
// object and send value_changed on every set_fraction.
#pragma once

#include "engine/core/color.h"
#include "engine/core/kvo_interpolator_core.h"
#include "engine/nodes/kvo_node.h"

// The members every interpolator has: the record's key, keyValue,
// set_fraction, value_changed (and the declared key_changed and
// keyValue_changed), SetFraction and the six key operations, which forward
// to the key data. T is the key value element type.
#define KVO_INTERPOLATOR_MEMBERS(T)                                                                \
public:                                                                                            \
    static CKvoClassMember m_fieldkey;                                                             \
    static CKvoClassMember m_fieldkeyValue;                                                        \
    static CKvoClassMember m_methodset_fraction;                                                   \
    static CKvoClassMember m_methodset_key;                                                        \
    static CKvoClassMember m_methodset_keyValue;                                                   \
    static CKvoClassMember m_callbackvalue_changed;                                                \
    static CKvoClassMember m_callbackkey_changed;                                                  \
    static CKvoClassMember m_callbackkeyValue_changed;                                             \
    virtual void SetFraction(float fraction);                                                      \
    virtual void SetKey(CKvoArray<float>* key) { m_data.SetKey(key); }                             \
    virtual void GetKey(CKvoArray<float>** key) { m_data.GetKey(key); }                            \
    virtual CKvoArray<float>* GetKey() { return m_data.GetKey(); }                                 \
    virtual void SetKeyValue(CKvoArray<T>* keyValue) { m_data.SetKeyValue(keyValue); }             \
    virtual void GetKeyValue(CKvoArray<T>** keyValue) { m_data.GetKeyValue(keyValue); }            \
    virtual CKvoArray<T>* GetKeyValue() { return m_data.GetKeyValue(); }                           \
                                                                                                   \
protected:                                                                                         \
    CKvoInterpolatorData<T> m_data;                                                                \
    CKvoCallbackList m_valueChanged;                                                               \
    CKvoCallbackList m_keyChanged;                                                                 \
    CKvoCallbackList m_keyValueChanged;                                                            \
                                                                                                   \
public:

// Sends (1, 1, 1) without usable keys; blends in HSV, hue the short way.
class KVO_API CKvoColorInterpolator : public CKvoNode {
    KVO_DECLARE_CLASS(CKvoColorInterpolator)
    KVO_INTERPOLATOR_MEMBERS(color3)
};

// Sends k = values / keys points per key, blended per point; an empty
// array without usable keys. The node owns the array it sends.
class KVO_API CKvoCoordinateInterpolator : public CKvoNode {
    KVO_DECLARE_CLASS(CKvoCoordinateInterpolator)
    KVO_INTERPOLATOR_MEMBERS(point3)
public:
    CKvoCoordinateInterpolator();
    ~CKvoCoordinateInterpolator() override;

private:
    CKvoArray<point3>* m_output;
};

class KVO_API CKvoCoordinateInterpolator2D : public CKvoNode {
    KVO_DECLARE_CLASS(CKvoCoordinateInterpolator2D)
    KVO_INTERPOLATOR_MEMBERS(sKvoPoint2)
public:
    CKvoCoordinateInterpolator2D();
    ~CKvoCoordinateInterpolator2D() override;

private:
    CKvoArray<sKvoPoint2>* m_output;
};

// Sends one normal: (0, 1, 0) without usable keys; blends spherically.
class KVO_API CKvoNormalInterpolator : public CKvoNode {
    KVO_DECLARE_CLASS(CKvoNormalInterpolator)
    KVO_INTERPOLATOR_MEMBERS(point3)
};

// Sends (0, 1, 0, 0) without usable keys; slerps along the shorter arc.
class KVO_API CKvoOrientationInterpolator : public CKvoNode {
    KVO_DECLARE_CLASS(CKvoOrientationInterpolator)
    KVO_INTERPOLATOR_MEMBERS(sKvoRotation)
};

class KVO_API CKvoPositionInterpolator : public CKvoNode {
    KVO_DECLARE_CLASS(CKvoPositionInterpolator)
    KVO_INTERPOLATOR_MEMBERS(point3)
};

class KVO_API CKvoPositionInterpolator2D : public CKvoNode {
    KVO_DECLARE_CLASS(CKvoPositionInterpolator2D)
    KVO_INTERPOLATOR_MEMBERS(sKvoPoint2)
};

class KVO_API CKvoScalarInterpolator : public CKvoNode {
    KVO_DECLARE_CLASS(CKvoScalarInterpolator)
    KVO_INTERPOLATOR_MEMBERS(float)
};
