// Registered listeners of the engine's events out, and the per-event list
// that every raising object embeds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/kvo_allocator.h"
#include "engine/core/kvo_class.h"

// A listener: called with the raising object, the event's member record, the
// address of the new value (in the layout of the member's eValueType) and the
// user data given at registration.
using KvoCallbackFunction = void (*)(CKvoObject* object, CKvoClassMember* member, void* value, void* userData);

// One registered listener.
class KVO_API CKvoCallback : public CKvoAllocated {
public:
    CKvoCallback(KvoCallbackFunction function, CKvoObject* object, CKvoClassMember* member, void* userData)
        : m_function(function), m_object(object), m_member(member), m_userData(userData)
    {
    }
    virtual ~CKvoCallback();

    KvoCallbackFunction m_function;
    CKvoObject* m_object;
    CKvoClassMember* m_member;
    void* m_userData;
};

// The listeners of one event out, called in the order they were added. The
// list owns its entries and deletes them when it is destroyed.
//
// A listener may remove its own entry or any other entry of the same list
// while the list is delivering: removed entries are skipped at once and never
// touched again, the others are still called once each. Entries added during
// a delivery are first called by the next one. Delivery allocates nothing.
//
// Not polymorphic: a node embeds one list for each of its events out (a
// Transform nine), so a table pointer in each would be a word per event on
// every node of a world.
class KVO_API CKvoCallbackList {
public:
    CKvoCallbackList() = default;
    ~CKvoCallbackList();

    CKvoCallbackList(const CKvoCallbackList&) = delete;
    CKvoCallbackList& operator=(const CKvoCallbackList&) = delete;

    // Appends the entry and answers the new number of entries.
    int AddCallback(CKvoCallback* callback);
    // Unlinks every place that holds the entry (duplicates included); the
    // entry itself is not deleted here.
    void RemoveCallback(CKvoCallback* callback);
    // Calls every entry with the value. Every setter of a node delivers
    // here, and nearly always to no listener: that case is no call.
    void CallCallbacks(void* value)
    {
        if (m_storage)
            Deliver(value);
    }

    int GetCount() const;

private:
    void Deliver(void* value);
    void Compact();

    // Every event out of every node embeds a list and most lists never get
    // a listener, so the entries and the delivery state live in a block
    // made by the first AddCallback: an unused list is one word.
    struct Storage;
    Storage* m_storage = nullptr;
};

// The lists of a node's events out, made together when one of them is
// first asked for (a listener, a route): nearly no node of a big world ever
// has a listener, and a list is a word on every node while the block is one.
// Delivering to a block not made yet is no call.
template <std::size_t N>
class CKvoCallbackBlock {
public:
    CKvoCallbackBlock() = default;
    ~CKvoCallbackBlock() { delete m_lists; }

    CKvoCallbackBlock(const CKvoCallbackBlock&) = delete;
    CKvoCallbackBlock& operator=(const CKvoCallbackBlock&) = delete;

    // List i, the block made when missing.
    CKvoCallbackList* Get(std::size_t i)
    {
        if (!m_lists)
            m_lists = new Lists;
        return &m_lists->lists[i];
    }
    void CallCallbacks(std::size_t i, void* value)
    {
        if (m_lists)
            m_lists->lists[i].CallCallbacks(value);
    }

private:
    struct Lists : public CKvoAllocated {
        CKvoCallbackList lists[N];
    };
    Lists* m_lists = nullptr;
};
