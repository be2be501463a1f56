// The children of a group, in order: an array that holds up to two nodes
// in its own words and moves to an engine block past that. A world's
// Transforms, Shapes, Appearances and geometry nodes hold one or two
// children each, and a list made a block of its own for every child.
// Iterators are pointers: adding or erasing a node moves the others, so
// walks that may add children go by index.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/core/kvo_error.h"

class CKvoNode;

class CKvoChildList {
public:
    using value_type = CKvoNode*;
    using size_type = std::size_t;
    using iterator = CKvoNode**;
    using const_iterator = CKvoNode* const*;

    // The inline words are read only below the size: nothing to clear.
    CKvoChildList() noexcept {}
    ~CKvoChildList()
    {
        if (OnHeap())
            KvoFree(m_heap);
    }
    CKvoChildList(const CKvoChildList&) = delete;
    CKvoChildList& operator=(const CKvoChildList&) = delete;

    size_type size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    iterator begin() { return Data(); }
    iterator end() { return Data() + m_size; }
    const_iterator begin() const { return Data(); }
    const_iterator end() const { return Data() + m_size; }
    CKvoNode* front() const { return Data()[0]; }
    CKvoNode* back() const { return Data()[m_size - 1]; }
    CKvoNode* operator[](size_type i) const { return Data()[i]; }

    void push_back(CKvoNode* node)
    {
        if (m_size == m_capacity) [[unlikely]]
            Grow(m_capacity * 2);
        Data()[m_size++] = node;
    }
    // Takes out the node at the place; answers the place of the one after it.
    iterator erase(const_iterator at)
    {
        CKvoNode** data = Data();
        const auto index = static_cast<std::size_t>(at - data);
        std::memmove(data + index, data + index + 1, (m_size - index - 1) * sizeof(CKvoNode*));
        --m_size;
        return data + index;
    }
    void clear() { m_size = 0; }
    // Room for that many nodes in all, taken at once.
    void reserve(size_type count)
    {
        if (count > m_capacity)
            Grow(static_cast<std::uint32_t>(count));
    }
    // The lists trade their nodes (and blocks): no node moves.
    void swap(CKvoChildList& other)
    {
        unsigned char held[sizeof(CKvoChildList)];
        std::memcpy(held, static_cast<void*>(this), sizeof held);
        std::memcpy(static_cast<void*>(this), static_cast<const void*>(&other), sizeof held);
        std::memcpy(static_cast<void*>(&other), held, sizeof held);
    }

private:
    static constexpr std::uint32_t kInline = 2;
    bool OnHeap() const { return m_capacity > kInline; }
    CKvoNode** Data() { return OnHeap() ? m_heap : m_inline; }
    CKvoNode* const* Data() const { return OnHeap() ? m_heap : m_inline; }
    // Moves the nodes to a block of that room.
    void Grow(std::uint32_t capacity)
    {
        auto** fresh = static_cast<CKvoNode**>(KvoAllocate(capacity * sizeof(CKvoNode*)));
        std::memcpy(fresh, Data(), m_size * sizeof(CKvoNode*));
        if (OnHeap())
            KvoFree(m_heap);
        m_heap = fresh;
        m_capacity = capacity;
    }

    union {
        CKvoNode* m_inline[kInline];
        CKvoNode** m_heap;
    };
    std::uint32_t m_size = 0;
    std::uint32_t m_capacity = kInline;
};

static_assert(sizeof(CKvoChildList) == 3 * sizeof(void*), "a child list takes the words of the list it replaced");
