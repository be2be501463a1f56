// Class records: lookup along the super-class chain, inherited aliases and
// their fix-up, class identity, and generic member access.
#include <gtest/gtest.h>

#include "engine/core/kvo_object.h"

namespace {

// A small bindable-like base and a viewpoint-like class that re-lists the
// base's set_bind and isBound as inherited aliases.
class TBindable : public CKvoObject {
    KVO_DECLARE_CLASS(TBindable)

public:
    // The new state is stored before the event is raised, so a listener that looks at the object
    // already sees it. The event always goes through the base's own record, also when the object
    // is of a derived class.
    void SetBind(bool b)
    {
        bound = b;
        ++bindCalls;
        CallCallbacks(&m_callbackisBound, &bound);
    }
    void SetDescription(int d) { description = d; }
    int GetDescription() const { return description; }

    bool bound = false;
    // Lets a test prove that no dispatch path reached SetBind.
    int bindCalls = 0;
    // Starts at 1 while the derived class's ownDescription starts at 5, so the two members named
    // "description" can be told apart.
    int description = 1;
    CKvoCallbackList isBoundList;

    static CKvoClassMember m_methodset_bind;
    static CKvoClassMember m_callbackisBound;
    static CKvoClassMember m_valuedescription;
};

class TViewpoint : public TBindable {
    KVO_DECLARE_CLASS(TViewpoint)

public:
    void SetType(int t) { type = t; }
    void SetOwnDescription(int d) { ownDescription = d; }
    int GetOwnDescription() const { return ownDescription; }

    int type = 0;
    int ownDescription = 5;

    static CKvoClassMember m_inheritedset_bind;
    static CKvoClassMember m_inheritedisBound;
    static CKvoClassMember m_inittype;
    static CKvoClassMember m_valuedescription;
};

// The accessor is a generic wrapper around SetBind. It takes the value as an untyped pointer, so
// callers must pass the address of a bool.
CKvoClassMember TBindable::m_methodset_bind = KvoMethodMember("set_bind", eSFBool, &KvoSetterOf<&TBindable::SetBind>);
CKvoClassMember TBindable::m_callbackisBound =
    KvoCallbackMember("isBound", eSFBool, &KvoCallbackListOf<&TBindable::isBoundList>);
CKvoClassMember TBindable::m_valuedescription = KvoFieldMember(
    "description", eSFInt32, &KvoGetterOf<&TBindable::GetDescription>, &KvoSetterOf<&TBindable::SetDescription>);
// The count in the class declaration below has to match this array, here 3, since an array passed
// as a pointer does not carry its length.
CKvoClassMember* bindableMembers[] = {&TBindable::m_methodset_bind, &TBindable::m_callbackisBound,
                                      &TBindable::m_valuedescription};
// The null creator makes the class abstract: its record can be searched, but Create answers null.
KVO_IMPLEMENT_CLASS(TBindable, CKvoObject, nullptr, bindableMembers, 3)

CKvoClassMember TViewpoint::m_inheritedset_bind = KvoInheritedMember("set_bind", &TBindable::m_methodset_bind);
// An alias is given only a name and the base's record. Kind, type and accessors are taken over
// from that record when the alias is resolved.
CKvoClassMember TViewpoint::m_inheritedisBound = KvoInheritedMember("isBound", &TBindable::m_callbackisBound);
// Only a setter is supplied, so the member can be written by generic access but not read.
CKvoClassMember TViewpoint::m_inittype = KvoInitMember("type", eSFInt32, &KvoSetterOf<&TViewpoint::SetType>);
CKvoClassMember TViewpoint::m_valuedescription =
    KvoFieldMember("description", eSFInt32, &KvoGetterOf<&TViewpoint::GetOwnDescription>,
                   &KvoSetterOf<&TViewpoint::SetOwnDescription>);
CKvoClassMember* viewpointMembers[] = {&TViewpoint::m_inheritedset_bind, &TViewpoint::m_inheritedisBound,
                                       &TViewpoint::m_inittype, &TViewpoint::m_valuedescription};
KVO_IMPLEMENT_CLASS(TViewpoint, TBindable, &KvoCreate<TViewpoint>, viewpointMembers, 4)

TEST(KvoClass, AliasResolvesToTheBaseMemberAfterFixup)
{
    CKvoClass* vp = TViewpoint::GetClassData();
    // The lookup is what resolves the aliases. Before the first one, a class with inherited
    // members reports a pending fix-up.
    CKvoClassMember* m = vp->FindClassMember("set_bind");
    // The class's own entry, now indistinguishable from the base member.
    ASSERT_EQ(m, &TViewpoint::m_inheritedset_bind);
    // The alias has taken over the kind of its target, so kind-based searches such as FindMethod
    // now find it as well.
    EXPECT_EQ(m->m_kind, eKvoEventIn);
    EXPECT_EQ(m->m_type, eSFBool);
    EXPECT_EQ(m->m_accessor1.function, TBindable::m_methodset_bind.m_accessor1.function);
    EXPECT_STREQ(m->m_name, "set_bind");
    EXPECT_FALSE(vp->IsFixupPending());
    EXPECT_FALSE(TBindable::GetClassData()->IsFixupPending());
    EXPECT_EQ(vp->FindMethod("set_bind"), m);

    // Dispatch through the alias reaches the base's code and the base's list.
    TViewpoint v;
    // The listener adds one only for a true payload, so a count of 1 shows both that the event
    // arrived and that it carried the new state.
    int heard = 0;
    CKvoCallback* cb = v.AddCallback(vp->FindCallback("isBound"),
                                     [](CKvoObject*, CKvoClassMember*, void* value, void* user) {
                                         if (*static_cast<bool*>(value))
                                             ++*static_cast<int*>(user);
                                     },
                                     &heard);
    ASSERT_NE(cb, nullptr);
    bool on = true;
    // The path is alias record, copied accessor, TBindable::SetBind, then the isBound event on the
    // base's list.
    v.CallMethod(m, &on);
    EXPECT_TRUE(v.bound);
    EXPECT_EQ(heard, 1);
    v.RemoveCallback(vp->FindCallback("isBound"), cb);
}

TEST(KvoClass, TypedLookupMatchesTheKindExactly)
{
    CKvoClass* vp = TViewpoint::GetClassData();
    // "type" exists but is an initializeOnly member, so the search for exposed values passes it
    // over. FindInit and the search that ignores the kind both find it.
    EXPECT_EQ(vp->FindValue("type"), nullptr);
    EXPECT_EQ(vp->FindInit("type"), &TViewpoint::m_inittype);
    EXPECT_EQ(vp->FindClassMember("type"), &TViewpoint::m_inittype);
    // A name in both the class and its base answers the class's own entry.
    EXPECT_EQ(vp->FindValue("description"), &TViewpoint::m_valuedescription);
    // Searching from the base never sees the derived entry, because the lookup only goes upwards.
    EXPECT_EQ(TBindable::GetClassData()->FindValue("description"), &TBindable::m_valuedescription);
    // Exact, case-sensitive names; no event-name forms are added or stripped.
    for (const char* name : {"Type", "bind", "set_type", "isBound_changed", "", "descriptio"})
        EXPECT_EQ(vp->FindClassMember(name), nullptr) << name;
    EXPECT_EQ(vp->FindClassMember(nullptr), nullptr);
    // "set_bind" exists with another kind: it is an event in, so the callback search does not
    // accept it.
    EXPECT_EQ(vp->FindCallback("set_bind"), nullptr);
}

TEST(KvoClass, GenericAccessDispatchesOnlyMatchingKinds)
{
    CKvoClass* vp = TViewpoint::GetClassData();
    TViewpoint v;
    int value = 42;
    // SetValue accepts initializeOnly members as well as exposed fields. GetValue accepts only the
    // latter of these two, as shown further down.
    v.SetValue(vp->FindInit("type"), &value);
    EXPECT_EQ(v.type, 42);
    v.SetValue(vp->FindValue("description"), &value);
    int out = -1;
    v.GetValue(vp->FindValue("description"), &out);
    // The 42 went into ownDescription and came back from there, because the lookup gave the
    // derived record with its own getter and setter.
    EXPECT_EQ(out, 42);
    EXPECT_EQ(v.description, 1) << "the base's member of the same name is not touched";

    // Reading a method, an initializeOnly member or nothing leaves the value.
    out = -1;
    v.GetValue(vp->FindMethod("set_bind"), &out);
    v.GetValue(vp->FindInit("type"), &out);
    v.GetValue(nullptr, &out);
    // The marker -1 is still there after three refused reads, so a caller has to initialise its
    // variable before calling GetValue.
    EXPECT_EQ(out, -1);
    v.SetValue(nullptr, &value);
    v.CallMethod(nullptr, &value);
    // Calling an event out as a method calls nothing.
    v.CallMethod(vp->FindCallback("isBound"), &value);
    // Neither the null member nor the event out led to SetBind, so the counter never moved.
    EXPECT_EQ(v.bindCalls, 0);
}

TEST(KvoClass, CreateAndIsA)
{
    // Create hands over an object with one reference, which the caller must release with UnRef.
    CKvoObject* o = TViewpoint::GetClassData()->Create();
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->GetClass(), TViewpoint::GetClassData());
    EXPECT_EQ(o->GetRefCount(), 1);
    o->UnRef();
    EXPECT_EQ(TBindable::GetClassData()->Create(), nullptr);

    CKvoObject* plain = CKvoObject::GetClassData()->Create();
    EXPECT_EQ(plain->GetClass(), CKvoObject::GetClassData());
    plain->UnRef();

    // Records made by hand for the identity check. A and B have different names but the same
    // creator function, and they count as the same class. C and D both have a null creator, which
    // must not be taken as a match.
    static CKvoClass sharedA("A", &KvoCreate<CKvoObject>, nullptr, 0, &CKvoObject::m_class);
    static CKvoClass sharedB("B", &KvoCreate<CKvoObject>, nullptr, 0);
    static CKvoClass abstractA("C", nullptr, nullptr, 0);
    static CKvoClass abstractB("D", nullptr, nullptr, 0);
    // The expected value is the answer to "is self the same as other, or derived from it". It
    // works in one direction only: TViewpoint is a TBindable, but not the reverse.
    struct Case {
        CKvoClass* self;
        CKvoClass* other;
        int expected;
    } cases[] = {
        {TViewpoint::GetClassData(), TBindable::GetClassData(), 1},
        {TViewpoint::GetClassData(), CKvoObject::GetClassData(), 1},
        {TBindable::GetClassData(), TViewpoint::GetClassData(), 0},
        {&sharedA, &sharedB, 1},
        {&abstractA, &abstractB, 0},
        {&abstractA, &abstractA, 1},
        {&abstractA, nullptr, 0},
    };
    // The second round answers registered targets from what the first kept.
    for (int round = 0; round < 2; ++round)
        for (const Case& c : cases)
            EXPECT_EQ(c.self->IsA(c.other), c.expected)
                << c.self->GetName() << " / " << (c.other ? c.other->GetName() : "null") << ", round " << round;
}

// A class that nothing looks up, so its alias stays unresolved.
class TPendingSensor : public TBindable {
    KVO_DECLARE_CLASS(TPendingSensor)

public:
    static CKvoClassMember m_inheritedisBound;
};
CKvoClassMember TPendingSensor::m_inheritedisBound = KvoInheritedMember("isBound", &TBindable::m_callbackisBound);
CKvoClassMember* pendingMembers[] = {&TPendingSensor::m_inheritedisBound};
// Only the record may be used directly in the tests. A name lookup on this class anywhere in the
// program would resolve the alias and defeat the test below.
KVO_IMPLEMENT_CLASS(TPendingSensor, TBindable, &KvoCreate<TPendingSensor>, pendingMembers, 1)

TEST(KvoClass, EventsRaisedThroughAnUnresolvedAliasReachTheBaseList)
{
    // Getting the class data alone does not resolve anything, so the alias is still pending here.
    ASSERT_TRUE(TPendingSensor::GetClassData()->IsFixupPending());
    TPendingSensor s;
    int heard = 0;
    // The alias record is passed directly, without a lookup by name, so that AddCallback has to
    // reach the base's list from an unresolved record.
    CKvoCallback* cb = s.AddCallback(&TPendingSensor::m_inheritedisBound,
                                     [](CKvoObject*, CKvoClassMember*, void*, void* user) { ++*static_cast<int*>(user); },
                                     &heard);
    ASSERT_NE(cb, nullptr);
    bool value = true;
    s.CallCallbacks(&TPendingSensor::m_inheritedisBound, &value);
    s.SetBind(true); // raised by the base through its own record: the same list
    // One call came from raising the alias and one from SetBind. With separate lists for alias and
    // base, only one of the two would have been heard.
    EXPECT_EQ(heard, 2);
    EXPECT_EQ(s.isBoundList.GetCount(), 1);
    // Adding and raising through the alias follow it to its target each time without resolving the
    // record.
    EXPECT_TRUE(TPendingSensor::GetClassData()->IsFixupPending());
    s.RemoveCallback(&TPendingSensor::m_inheritedisBound, cb);
    EXPECT_EQ(s.isBoundList.GetCount(), 0);
}

} // namespace
