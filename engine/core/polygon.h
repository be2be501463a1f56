// Convex polygon: a count of points in use, a capacity and an array of that
// capacity taken from the engine allocator.
#pragma once

#include <type_traits>
#include <utility>

#include "engine/core/kvo_error.h"

template <class T>
struct polygon {
    static_assert(std::is_trivially_copyable_v<T>, "polygon points are plain values");

    int count;    // points in use
    int capacity; // room in points
    T* points;

    polygon() : count(0), capacity(0), points(nullptr) {}
    // Room for the given number of points, none in use.
    explicit polygon(int room) : count(0), capacity(0), points(nullptr) { Reserve(room); }
    // Takes a copy of n points.
    polygon(const T* src, int n) : count(0), capacity(0), points(nullptr)
    {
        if (n <= 0)
            return;
        Reserve(n);
        for (int k = 0; k < n; ++k)
            points[k] = src[k];
        count = n;
    }
    // A copy has the source's capacity and its points in use; a source
    // without an array gives a copy without one.
    polygon(const polygon& other) : count(0), capacity(0), points(nullptr)
    {
        if (!other.points)
            return;
        Reserve(other.capacity);
        for (int k = 0; k < other.count; ++k)
            points[k] = other.points[k];
        count = other.count;
    }
    polygon(polygon&& other) noexcept : count(other.count), capacity(other.capacity), points(other.points)
    {
        other.count = other.capacity = 0;
        other.points = nullptr;
    }
    polygon& operator=(const polygon& other)
    {
        if (this != &other) {
            polygon copy(other);
            Swap(copy);
        }
        return *this;
    }
    polygon& operator=(polygon&& other) noexcept
    {
        if (this != &other) {
            polygon gone(std::move(other));
            Swap(gone);
        }
        return *this;
    }
    ~polygon() { KvoFree(points); }

    void Swap(polygon& other) noexcept
    {
        std::swap(count, other.count);
        std::swap(capacity, other.capacity);
        std::swap(points, other.points);
    }

    // Grows the array to hold at least room points, keeping those in use.
    void Reserve(int room)
    {
        if (room <= capacity)
            return;
        T* grown = static_cast<T*>(KvoAllocate(sizeof(T) * static_cast<std::size_t>(room)));
        for (int k = 0; k < count; ++k)
            grown[k] = points[k];
        KvoFree(points);
        points = grown;
        capacity = room;
    }

    // Appends one point, growing the array when it is full, so that clipping
    // never writes past the end of an output that was given too little room.
    void Append(const T& p)
    {
        T value = p; // p may be one of this polygon's own points
        if (count == capacity)
            Reserve(capacity < 4 ? 8 : capacity * 2);
        points[count++] = value;
    }

    void Clear() { count = 0; }
};
