// The key data that every interpolator node and every navigation animation
// of the viewer owns: the key fractions, one value per key, a further
// per-key array (the spline forms' velocities), two more arrays kept for
// the larger forms, a boolean setting, a changed flag and one stored value.
// Compiled once in the engine for the element types the interpolators use.
#pragma once

#include "engine/core/color.h"
#include "engine/core/kvo_array.h"
#include "engine/core/point3.h"
#include "engine/core/rotation.h"
#include "engine/core/vertex_records.h"

template <class T>
class KVO_API CKvoInterpolatorCore : public CKvoAllocated {
public:
    using value_type = T;

    // Empty key, key value and velocity arrays; no further arrays.
    CKvoInterpolatorCore();
    // Releases every array held.
    virtual ~CKvoInterpolatorCore();
    CKvoInterpolatorCore(const CKvoInterpolatorCore&) = delete;
    CKvoInterpolatorCore& operator=(const CKvoInterpolatorCore&) = delete;

    // Each array setter references the new array before releasing the held
    // one (storing the held array keeps it alive), stores it uncopied and
    // sets the changed flag; a null array stores an empty one. The getters
    // with a pointer copy into it when it is not null; no reference is
    // handed out.
    virtual void SetKey(CKvoArray<float>* key);
    virtual void GetKey(CKvoArray<float>** key);
    virtual CKvoArray<float>* GetKey();
    virtual void SetKeyValue(CKvoArray<T>* keyValue);
    virtual void GetKeyValue(CKvoArray<T>** keyValue);
    virtual CKvoArray<T>* GetKeyValue();
    virtual void SetKeyVelocity(CKvoArray<T>* keyVelocity);
    virtual void GetKeyVelocity(CKvoArray<T>** keyVelocity);
    virtual CKvoArray<T>* GetKeyVelocity();
    // The boolean setting (closed, for the spline forms); sets changed.
    virtual void SetClosed(bool closed);
    virtual void GetClosed(bool* closed);
    virtual bool GetClosed();
    // Copies one element into the stored value.
    virtual void SetValue(const T& value);

    const T& GetValue() const { return m_value; }
    bool IsChanged() const { return m_changed; }
    void SetChanged(bool changed) { m_changed = changed; }
    // The two further arrays (null when none), held like the others.
    void SetExtraArrays(CKvoRefObject* first, CKvoRefObject* second);
    CKvoRefObject* GetExtraArray(int i) const { return i == 0 ? m_extra[0] : i == 1 ? m_extra[1] : nullptr; }

protected:
    CKvoArray<float>* m_key;
    CKvoArray<T>* m_keyValue;
    CKvoArray<T>* m_keyVelocity;
    CKvoRefObject* m_extra[2] = {nullptr, nullptr};
    bool m_closed = false;
    bool m_changed = false;
    T m_value{};
};

// The name the interpolator and animation code knows the same object by.
template <class T>
using CKvoInterpolatorData = CKvoInterpolatorCore<T>;

extern template class CKvoInterpolatorCore<point3>;
extern template class CKvoInterpolatorCore<sKvoRotation>;
extern template class CKvoInterpolatorCore<color3>;
extern template class CKvoInterpolatorCore<sKvoPoint2>;
extern template class CKvoInterpolatorCore<float>;
// The key data of the Boolean and integer sequencers.
extern template class CKvoInterpolatorCore<bool>;
extern template class CKvoInterpolatorCore<int>;
