/*
 * Manages the reference-counted arrays of the key data and compiles the template for its seven
 * element types. The key, key value and key velocity setters go through KvoHoldArray, which stores
 * an empty array for null, while the two extra arrays go through Hold and may be null; this is why
 * the destructor tests only the extras. The array setters and SetClosed raise the changed flag
 * without comparing old and new, and only SetChanged can lower it.
 */
#include "engine/core/kvo_interpolator_core.h"

namespace {

// Stores a new array in place of the held one: the new one is referenced
// first, so storing the held array (also its only reference) keeps it alive.
template <class A>
void Hold(A*& slot, A* value)
{
    if (value)
        value->Ref();
    if (slot)
        slot->UnRef();
    slot = value;
}

} // namespace

template <class T>
CKvoInterpolatorCore<T>::CKvoInterpolatorCore()
    : m_key(new CKvoArray<float>), m_keyValue(new CKvoArray<T>), m_keyVelocity(new CKvoArray<T>)
{
}

template <class T>
CKvoInterpolatorCore<T>::~CKvoInterpolatorCore()
{
    m_key->UnRef();
    m_keyValue->UnRef();
    m_keyVelocity->UnRef();
    for (CKvoRefObject* extra : m_extra)
        if (extra)
            extra->UnRef();
}

template <class T>
void CKvoInterpolatorCore<T>::SetKey(CKvoArray<float>* key)
{
    KvoHoldArray(m_key, key);
    m_changed = true;
}

template <class T>
void CKvoInterpolatorCore<T>::GetKey(CKvoArray<float>** key)
{
    if (key)
        *key = m_key;
}

template <class T>
CKvoArray<float>* CKvoInterpolatorCore<T>::GetKey()
{
    return m_key;
}

template <class T>
void CKvoInterpolatorCore<T>::SetKeyValue(CKvoArray<T>* keyValue)
{
    KvoHoldArray(m_keyValue, keyValue);
    m_changed = true;
}

template <class T>
void CKvoInterpolatorCore<T>::GetKeyValue(CKvoArray<T>** keyValue)
{
    if (keyValue)
        *keyValue = m_keyValue;
}

template <class T>
CKvoArray<T>* CKvoInterpolatorCore<T>::GetKeyValue()
{
    return m_keyValue;
}

template <class T>
void CKvoInterpolatorCore<T>::SetKeyVelocity(CKvoArray<T>* keyVelocity)
{
    KvoHoldArray(m_keyVelocity, keyVelocity);
    m_changed = true;
}

template <class T>
void CKvoInterpolatorCore<T>::GetKeyVelocity(CKvoArray<T>** keyVelocity)
{
    if (keyVelocity)
        *keyVelocity = m_keyVelocity;
}

template <class T>
CKvoArray<T>* CKvoInterpolatorCore<T>::GetKeyVelocity()
{
    return m_keyVelocity;
}

template <class T>
void CKvoInterpolatorCore<T>::SetClosed(bool closed)
{
    m_closed = closed;
    m_changed = true;
}

template <class T>
void CKvoInterpolatorCore<T>::GetClosed(bool* closed)
{
    if (closed)
        *closed = m_closed;
}

template <class T>
bool CKvoInterpolatorCore<T>::GetClosed()
{
    return m_closed;
}

// Unlike the setters above, this leaves the changed flag alone.
template <class T>
void CKvoInterpolatorCore<T>::SetValue(const T& value)
{
    m_value = value;
}

template <class T>
void CKvoInterpolatorCore<T>::SetExtraArrays(CKvoRefObject* first, CKvoRefObject* second)
{
    // Both slots are replaced on each call: a null argument releases the array held there instead
    // of keeping it.
    Hold(m_extra[0], first);
    Hold(m_extra[1], second);
    m_changed = true;
}

// The member bodies are visible in this file only, so a new element type needs a line here and a
// matching extern declaration in the header; without the line here its users fail to link.
template class CKvoInterpolatorCore<point3>;
template class CKvoInterpolatorCore<sKvoRotation>;
template class CKvoInterpolatorCore<color3>;
template class CKvoInterpolatorCore<sKvoPoint2>;
template class CKvoInterpolatorCore<float>;
template class CKvoInterpolatorCore<bool>;
template class CKvoInterpolatorCore<int>;
