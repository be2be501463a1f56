// Routes engine objects and engine containers through the one engine
// allocator (KvoAllocate / KvoFree), so that running out of memory anywhere is
// the exception CKvoError("Out of memory").
#pragma once

#include <cstddef>
#include <new>

#include "engine/core/kvo_error.h"

// Base of classes whose objects are made with new: their storage comes from
// KvoAllocate and goes back through KvoFree.
struct KVO_API CKvoAllocated {
    static void* operator new(std::size_t size) { return KvoAllocate(size); }
    static void operator delete(void* memory) noexcept { KvoFree(memory); }
    // Placement forms stay available (containers construct in place).
    static void* operator new(std::size_t, void* place) noexcept { return place; }
    static void operator delete(void*, void*) noexcept {}
};

// A standard allocator over the engine allocator, for engine containers.
template <class T>
struct CKvoAllocator {
    using value_type = T;

    CKvoAllocator() noexcept = default;
    template <class U>
    CKvoAllocator(const CKvoAllocator<U>&) noexcept {}

    T* allocate(std::size_t n)
    {
        if (n > static_cast<std::size_t>(-1) / sizeof(T))
            throw CKvoError("Out of memory");
        return static_cast<T*>(KvoAllocate(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t) noexcept { KvoFree(p); }

    template <class U>
    bool operator==(const CKvoAllocator<U>&) const noexcept { return true; }
};
