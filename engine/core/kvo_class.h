// Static class records of the engine's object model: every engine class has
// one CKvoClass that names it, can create its objects, and lists its X3D
// members (fields, events in and out) by name in CKvoClassMember records.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/core/kvo_export.h"

class CKvoObject;
class CKvoCallbackList;
class CKvoClassSymbol;
struct CKvoClassMember;

// X3D field types, single and multiple kinds interleaved: an even code is a
// single-valued type, the next odd code its multiple-valued twin.
enum eValueType : std::int32_t {
    eSFBool = 0,
    eMFBool = 1,
    eSFColor = 2,
    eMFColor = 3,
    eSFDouble = 4,
    eMFDouble = 5,
    eSFFloat = 6,
    eMFFloat = 7,
    eSFImage = 8,
    eMFImage = 9,
    eSFInt32 = 10,
    eMFInt32 = 11,
    eSFNode = 12,
    eMFNode = 13,
    eSFRotation = 14,
    eMFRotation = 15,
    eSFString = 16,
    eMFString = 17,
    eSFTime = 18,
    eMFTime = 19,
    eSFVec2f = 20,
    eMFVec2f = 21,
    eSFVec3f = 22,
    eMFVec3f = 23,
    // No field type: an inherited alias before it is resolved, and members
    // whose arguments have no single field type.
    eNoValueType = 24
};

// What kind of X3D member a record describes.
enum eKvoClassMemberType : std::int32_t {
    eKvoInitializeOnly = 1, // accessor 2: setter
    eKvoField = 2,          // inputOutput; accessor 1: getter, accessor 2: setter
    eKvoEventIn = 4,        // inputOnly; accessor 1: method function
    eKvoEventOut = 8,       // outputOnly; accessor 1: where its callback list lives
    eKvoInherited = 16      // alias; accessor 1: the base class's member record
};

// Getter, setter and method functions: the object and the address of a value
// in the layout of the member's eValueType.
using KvoAccessor = void (*)(CKvoObject* object, void* value);
// Answers the callback list of an event out inside the object.
using KvoCallbackListAccessor = CKvoCallbackList* (*)(CKvoObject* object);
// Default-constructs an object of a class.
using KvoCreateFunction = CKvoObject* (*)();

// One machine word of a member record; which form it holds depends on the kind.
union KvoMemberWord {
    KvoAccessor function;
    KvoCallbackListAccessor list;
    CKvoClassMember* inherited;
    std::intptr_t index; // members of run-time classes made by the loader
};

// The record of one member. The "set_f" and "f_changed" forms of an
// inputOutput field f are members of their own.
struct KVO_API CKvoClassMember {
    const char* m_name;
    eValueType m_type;
    eKvoClassMemberType m_kind;
    KvoMemberWord m_accessor1;
    KvoMemberWord m_accessor2;

    const char* GetName() const { return m_name; }
    eValueType GetValueType() const { return m_type; }
    eKvoClassMemberType GetMemberType() const { return m_kind; }

    // The record that stands behind this one: an alias that has not been
    // resolved yet answers the base member it names, so that values and
    // events can be dispatched through it safely at any time.
    const CKvoClassMember* Resolved() const
    {
        const CKvoClassMember* m = this;
        while (m->m_kind == eKvoInherited && m->m_accessor1.inherited)
            m = m->m_accessor1.inherited;
        return m;
    }
};

// Builders of static member records.
constexpr CKvoClassMember KvoInitMember(const char* name, eValueType type, KvoAccessor setter)
{
    return {name, type, eKvoInitializeOnly, {.function = nullptr}, {.function = setter}};
}
constexpr CKvoClassMember KvoFieldMember(const char* name, eValueType type, KvoAccessor getter,
                                         KvoAccessor setter)
{
    return {name, type, eKvoField, {.function = getter}, {.function = setter}};
}
constexpr CKvoClassMember KvoMethodMember(const char* name, eValueType type, KvoAccessor method)
{
    return {name, type, eKvoEventIn, {.function = method}, {.function = nullptr}};
}
constexpr CKvoClassMember KvoCallbackMember(const char* name, eValueType type, KvoCallbackListAccessor list)
{
    return {name, type, eKvoEventOut, {.list = list}, {.function = nullptr}};
}
// A base member that a class re-lists. Its name is final from the start; its
// type is eNoValueType until FixupInherited copies the base record over it.
constexpr CKvoClassMember KvoInheritedMember(const char* name, CKvoClassMember* base)
{
    return {name, eNoValueType, eKvoInherited, {.inherited = base}, {.function = nullptr}};
}

// The static record of one class.
class KVO_API CKvoClass {
public:
    // Records are static data, complete before any code runs. A record with
    // a super class starts with its fix-up pending.
    constexpr CKvoClass(const char* name, KvoCreateFunction create, CKvoClassMember** members,
                        std::int32_t numMembers, CKvoClass* superClass)
        : m_name(name),
          m_createObject(create),
          m_members(members),
          m_numMembers(numMembers),
          m_superClass(superClass),
          m_fixupPending(true)
    {
    }
    // A root record, complete as stored.
    constexpr CKvoClass(const char* name, KvoCreateFunction create, CKvoClassMember** members,
                        std::int32_t numMembers)
        : m_name(name),
          m_createObject(create),
          m_members(members),
          m_numMembers(numMembers),
          m_superClass(nullptr),
          m_fixupPending(false)
    {
    }
    CKvoClass(const CKvoClass&) = delete;
    CKvoClass& operator=(const CKvoClass&) = delete;

    // A new object of the class (count 1), or null for an abstract class.
    CKvoObject* Create();

    // The first member of that name in this class, then in its bases.
    CKvoClassMember* FindClassMember(const char* name);
    // The same walk, matching only members of exactly that kind.
    CKvoClassMember* FindClassMember(const char* name, eKvoClassMemberType kind);
    CKvoClassMember* FindInit(const char* name) { return FindClassMember(name, eKvoInitializeOnly); }
    CKvoClassMember* FindValue(const char* name) { return FindClassMember(name, eKvoField); }
    CKvoClassMember* FindMethod(const char* name) { return FindClassMember(name, eKvoEventIn); }
    CKvoClassMember* FindCallback(const char* name) { return FindClassMember(name, eKvoEventOut); }

    // Resolves the inherited aliases of the table, the ancestors' first.
    void FixupInherited();
    bool IsFixupPending() const { return m_fixupPending.load(std::memory_order_acquire); }

    // The class's own members, resolved.
    CKvoClassMember** GetMemberTable();
    std::int32_t GetNumMembers() const { return m_numMembers; }
    CKvoClass* GetSuperClass() const { return m_superClass; }
    KvoCreateFunction GetCreateObject() const { return m_createObject; }

    // 1 when this class is the other one, shares its non-null create function,
    // or has such a class among its bases; otherwise 0.
    // The answer for a target that is a registered (static) record is kept in
    // this record after the first walk: a record's bases and create function
    // never change, and a static target never goes away, so the answer holds
    // for the record's whole life. Type tests on every child added (lights,
    // appearances, geometry) then cost a bit test instead of a chain walk.
    int IsA(const CKvoClass* other) const
    {
        if (!other)
            return 0;
        if (other == this)
            return 1;
        const unsigned slot = other->m_memoSlot.load(std::memory_order_relaxed);
        if (slot < kMemoSlots) {
            const std::uint64_t memo = m_isAMemo[slot / 32].load(std::memory_order_relaxed);
            const unsigned shift = (slot % 32) * 2;
            if ((memo >> shift) & 1)
                return static_cast<int>((memo >> (shift + 1)) & 1);
        }
        return IsAUnknown(other);
    }

    const char* GetName() const { return m_name; }
    // The scene loader registers a class under its X3D node name.
    void SetName(const char* name) { m_name = name; }

    // Run-time classes made by the scene loader: the symbol that owns the
    // record prepares every object the record creates, and the member table
    // grows as the symbol's fields are declared.
    CKvoClassSymbol* GetOwnerSymbol() const { return m_ownerSymbol; }
    void SetOwnerSymbol(CKvoClassSymbol* owner) { m_ownerSymbol = owner; }
    void SetMembers(CKvoClassMember** members, std::int32_t count)
    {
        m_members = members;
        m_numMembers = count;
    }

private:
    void EnsureResolved()
    {
        if (IsFixupPending())
            FixupInherited();
    }
    void FixupLocked();
    // IsA for an answer not kept yet: the walk, kept when the target has a slot.
    int IsAUnknown(const CKvoClass* other) const;
    int WalkIsA(const CKvoClass* other) const;
    // The memo slot of this record as a target of IsA, given on its first use
    // as one when the record is registered; kNoMemoSlot otherwise.
    unsigned MemoSlot() const;

    friend struct KvoClassRegistrar;
    static constexpr unsigned kMemoWords = 2;
    // Each word keeps 32 targets: a "known" bit and the answer bit above it.
    static constexpr unsigned kMemoSlots = kMemoWords * 32;
    static constexpr std::uint8_t kSlotUnassigned = 0xff;
    static constexpr unsigned kNoMemoSlot = 0xffff;

    const char* m_name;
    KvoCreateFunction m_createObject;
    CKvoClassMember** m_members;
    std::int32_t m_numMembers;
    CKvoClass* m_superClass;
    std::atomic<bool> m_fixupPending;
    CKvoClassSymbol* m_ownerSymbol = nullptr;
    // Answers of IsA for registered targets, by their memo slot.
    mutable std::atomic<std::uint64_t> m_isAMemo[kMemoWords] = {};
    mutable std::atomic<std::uint8_t> m_memoSlot{kSlotUnassigned};
    std::atomic<bool> m_registered{false};
};

// Every record defined with KVO_IMPLEMENT_CLASS is registered under its C++
// class name as it stands at start-up, so that the scene loader can find the
// records of node classes by name whether or not they are built yet.
struct KVO_API KvoClassRegistrar {
    KvoClassRegistrar(const char* cppName, CKvoClass* cls);
};
// The record registered under that C++ class name, or null.
KVO_API CKvoClass* KvoFindRegisteredClass(const char* cppName);

// Hands an object just created by a run-time class to the symbol that owns
// the class (defined by the scene loader).
KVO_API void KvoInstantiateOwned(CKvoClassSymbol* owner, CKvoObject* object);

// Declares the class record, its m_classdata pointer, GetClassData and the
// GetClass override of an engine class.
#define KVO_DECLARE_CLASS(cls)                                                                     \
public:                                                                                            \
    static CKvoClass m_class;                                                                      \
    static CKvoClass* m_classdata;                                                                 \
    static CKvoClass* GetClassData() { return m_classdata; }                                       \
    CKvoClass* GetClass() override { return m_classdata; }

// Defines the record of cls with its super class, create function (or
// nullptr) and member table (an array of CKvoClassMember*, or nullptr with 0).
#define KVO_IMPLEMENT_CLASS(cls, base, create, table, count)                                       \
    constinit CKvoClass cls::m_class(#cls, create, table, count, &base::m_class);                  \
    constinit CKvoClass* cls::m_classdata = &cls::m_class;                                         \
    static const KvoClassRegistrar kvo_registrar_##cls(#cls, &cls::m_class);
