// The base of every scriptable engine thing: a reference-counted object with
// a lock of its own, a static class record, and per-event callback lists.
// Members are reached by name through the class record, then set, read,
// called or listened to through the generic operations here.
#pragma once

#include <atomic>
#include <cstddef>
#include <tuple>
#include <type_traits>

#include "engine/core/kvo_callback.h"
#include "engine/core/kvo_class.h"
#include "engine/core/kvo_critical_section.h"
#include "engine/core/kvo_refobject.h"

class KVO_API CKvoObject : public CKvoRefObject {
public:
    CKvoObject() = default;
    ~CKvoObject() override;

    CKvoObject(const CKvoObject&) = delete;
    CKvoObject& operator=(const CKvoObject&) = delete;

    // Registers a listener on an event out of this object and answers the new
    // entry, which the caller keeps to remove it later. Null when the member
    // is not an event out.
    virtual CKvoCallback* AddCallback(CKvoClassMember* member, KvoCallbackFunction function, void* userData);
    // Removes every place of the entry from the member's list, then deletes it.
    virtual void RemoveCallback(CKvoClassMember* member, CKvoCallback* callback);
    // Delivers the value to every listener of the event.
    virtual void CallCallbacks(CKvoClassMember* member, void* value);
    // Stores a value through an initializeOnly or inputOutput member's setter.
    virtual void SetValue(CKvoClassMember* member, void* value);
    // Copies an inputOutput member's value out; any other member leaves the
    // out value untouched.
    virtual void GetValue(CKvoClassMember* member, void* value);
    // Calls an event in (a method member).
    virtual void CallMethod(CKvoClassMember* member, void* value);

    virtual CKvoClass* GetClass();
    static CKvoClass m_class;
    static CKvoClass* m_classdata;
    static CKvoClass* GetClassData() { return m_classdata; }

    // The object's own lock, for callers that guard one object across threads.
    void Lock() { ObjectLock()->Lock(); }
    void Unlock() { m_lock.load(std::memory_order_acquire)->Unlock(); }
    bool TryLock() { return ObjectLock()->TryLock(); }

protected:
    // The callback list of an event out, or null for a member of another kind.
    CKvoCallbackList* getCallbackList(CKvoClassMember* member);

private:
    // The lock, made by the first Lock: few objects are ever locked, and
    // every node, field and string would otherwise carry a whole mutex.
    CKvoCriticalSection* ObjectLock()
    {
        CKvoCriticalSection* lock = m_lock.load(std::memory_order_acquire);
        return lock ? lock : MakeLock();
    }
    CKvoCriticalSection* MakeLock();

    std::atomic<CKvoCriticalSection*> m_lock{nullptr};
};

// Makes a default-constructed object of T: the create function of T's record.
template <class T>
CKvoObject* KvoCreate()
{
    return new T;
}

// Accessor functions for member records, made from typed member functions:
//   KvoSetterOf<&C::SetSize>            (setter or method taking one value)
//   KvoGetterOf<&C::GetSize>            (getter answering the value, or
//                                        filling a value through a pointer)
//   KvoCallbackListOf<&C::m_sizeChanged> (the list of an event out)
//   KvoCallbackListIn<&C::m_listeners, I> (list I of a callback block)
namespace kvo_detail {
template <class F>
struct MemberFn;
template <class C, class R, class... A>
struct MemberFn<R (C::*)(A...)> {
    using Class = C;
    using Result = R;
    static constexpr std::size_t arity = sizeof...(A);
    using Arg = std::tuple_element_t<0, std::tuple<A..., void>>;
};
template <class C, class R, class... A>
struct MemberFn<R (C::*)(A...) const> : MemberFn<R (C::*)(A...)> {};
template <class M>
struct DataMember;
template <class C, class T>
struct DataMember<T C::*> {
    using Class = C;
};
} // namespace kvo_detail

template <auto Setter>
void KvoSetterOf(CKvoObject* object, void* value)
{
    using F = kvo_detail::MemberFn<decltype(Setter)>;
    using V = std::remove_cvref_t<typename F::Arg>;
    (static_cast<typename F::Class*>(object)->*Setter)(*static_cast<V*>(value));
}

template <auto Getter>
void KvoGetterOf(CKvoObject* object, void* value)
{
    using F = kvo_detail::MemberFn<decltype(Getter)>;
    auto* self = static_cast<typename F::Class*>(object);
    if constexpr (F::arity == 0)
        *static_cast<std::remove_cvref_t<typename F::Result>*>(value) = (self->*Getter)();
    else
        (self->*Getter)(static_cast<typename F::Arg>(value));
}

template <auto List>
CKvoCallbackList* KvoCallbackListOf(CKvoObject* object)
{
    using D = kvo_detail::DataMember<decltype(List)>;
    return &(static_cast<typename D::Class*>(object)->*List);
}

// List I of a class's callback block (KvoCallbackListIn<&C::m_listeners, I>).
template <auto Block, std::size_t I>
CKvoCallbackList* KvoCallbackListIn(CKvoObject* object)
{
    using D = kvo_detail::DataMember<decltype(Block)>;
    return (static_cast<typename D::Class*>(object)->*Block).Get(I);
}
