// The reference-counted growable array that carries the value of every
// multiple-valued field. Arrays move between nodes, fields and listeners by
// reference count; they are copied element by element only on request.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "engine/core/kvo_node_ref.h"
#include "engine/core/kvo_refobject.h"
#include "engine/core/kvo_string.h"

// Arrays of strings and of nodes hold one reference on every element they
// store: push_back, Set and growing take it, overwriting, shrinking, clear and
// destruction release it. Such arrays are changed through those operations,
// so their element access is read-only. Arrays of values own plain copies.
template <class T>
struct KvoArrayElement {
    static constexpr bool holdsReference = false;
};
template <>
struct KvoArrayElement<CKvoString*> {
    static constexpr bool holdsReference = true;
    static void Ref(CKvoString* s)
    {
        if (s)
            s->Ref();
    }
    static void UnRef(CKvoString* s)
    {
        if (s)
            s->UnRef();
    }
};
template <>
struct KvoArrayElement<CKvoNode*> {
    static constexpr bool holdsReference = true;
    static void Ref(CKvoNode* n)
    {
        if (n)
            KvoNodeObject(n)->Ref();
    }
    static void UnRef(CKvoNode* n)
    {
        if (n)
            KvoNodeObject(n)->UnRef();
    }
};

template <class T>
class CKvoArray : public CKvoRefObject {
    static_assert(std::is_nothrow_move_constructible_v<T>, "array elements must move without throwing");
    using Element = KvoArrayElement<T>;
    static constexpr bool kRef = Element::holdsReference;

public:
    using value_type = T;

    // Count 1, no elements, room for capacity elements.
    explicit CKvoArray(std::size_t capacity = 0)
    {
        if (capacity)
            reserve(capacity);
    }
    ~CKvoArray() override
    {
        clear();
        KvoFree(m_begin);
    }
    CKvoArray(const CKvoArray&) = delete;
    CKvoArray& operator=(const CKvoArray&) = delete;

    std::size_t size() const { return static_cast<std::size_t>(m_end - m_begin); }
    bool empty() const { return m_begin == m_end; }
    std::size_t capacity() const { return static_cast<std::size_t>(m_capacity - m_begin); }

    const T* data() const { return m_begin; }
    const T* begin() const { return m_begin; }
    const T* end() const { return m_end; }
    const T& operator[](std::size_t i) const { return m_begin[i]; }

    T* data() requires(!kRef) { return m_begin; }
    T* begin() requires(!kRef) { return m_begin; }
    T* end() requires(!kRef) { return m_end; }
    T& operator[](std::size_t i) requires(!kRef) { return m_begin[i]; }

    void reserve(std::size_t n)
    {
        if (n > capacity())
            Grow(n);
    }

    void push_back(const T& value)
    {
        if (m_end == m_capacity)
            Grow(NextCapacity(size() + 1));
        ::new (static_cast<void*>(m_end)) T(value);
        ++m_end;
        if constexpr (kRef)
            Element::Ref(value);
    }

    // Replaces element i (arrays of strings and nodes: the new one is
    // referenced before the old one is released).
    void Set(std::size_t i, const T& value)
    {
        if constexpr (kRef) {
            Element::Ref(value);
            T old = m_begin[i];
            m_begin[i] = value;
            Element::UnRef(old);
        } else {
            m_begin[i] = value;
        }
    }

    // New elements are value-initialised (0, 0.0, false, null).
    void resize(std::size_t n)
    {
        std::size_t count = size();
        if (n < count) {
            DestroyTail(n);
            return;
        }
        reserve(n);
        for (; count < n; ++count, ++m_end)
            ::new (static_cast<void*>(m_end)) T();
    }

    void clear() { DestroyTail(0); }

private:
    static std::size_t NextCapacity(std::size_t needed)
    {
        std::size_t cap = 8;
        while (cap < needed)
            cap *= 2;
        return cap;
    }

    void Grow(std::size_t n)
    {
        if (n < 2 * capacity())
            n = 2 * capacity();
        if (n > static_cast<std::size_t>(-1) / sizeof(T))
            throw CKvoError("Out of memory");
        T* fresh = static_cast<T*>(KvoAllocate(n * sizeof(T)));
        std::size_t count = size();
        std::uninitialized_move(m_begin, m_end, fresh);
        std::destroy(m_begin, m_end);
        KvoFree(m_begin);
        m_begin = fresh;
        m_end = fresh + count;
        m_capacity = fresh + n;
    }

    void DestroyTail(std::size_t keep)
    {
        T* cut = m_begin + keep;
        while (m_end != cut) {
            --m_end;
            if constexpr (kRef)
                Element::UnRef(*m_end);
            m_end->~T();
        }
    }

    T* m_begin = nullptr;
    T* m_end = nullptr;
    T* m_capacity = nullptr;
};

// Stores an array in a slot that holds one reference and is never null: the
// new array is referenced before the held one is released, so storing the
// held array again keeps it alive (also as its only reference); a null
// array stores a new empty one.
template <class A>
void KvoHoldArray(A*& slot, A* value)
{
    if (value)
        value->Ref();
    else
        value = new A;
    slot->UnRef();
    slot = value;
}
