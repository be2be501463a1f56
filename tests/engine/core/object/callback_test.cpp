// Reference counting and callback lists: delivery order, removal (also
// during delivery), duplicates, and ownership of the entries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/kvo_object.h"

namespace {

// Test object with one event-out member. Its changed list is a plain data member, so the callback
// entries held in it go away together with the object.
class TRaiser : public CKvoObject {
    KVO_DECLARE_CLASS(TRaiser)

public:
    // The flag is optional and not owned. It must outlive the object, because the destructor
    // writes through it.
    explicit TRaiser(bool* destroyed = nullptr) : destroyed(destroyed) {}
    ~TRaiser() override
    {
        if (destroyed)
            *destroyed = true;
    }
    bool* destroyed;
    CKvoCallbackList changed;
    int plain = 0;
    static CKvoClassMember m_callbackchanged;
};
// Ties the name "changed" to the list member. AddCallback, RemoveCallback and CallCallbacks are
// all given this record and find the list through its accessor.
CKvoClassMember TRaiser::m_callbackchanged = KvoCallbackMember("changed", eSFInt32, &KvoCallbackListOf<&TRaiser::changed>);
CKvoClassMember* raiserMembers[] = {&TRaiser::m_callbackchanged};
KVO_IMPLEMENT_CLASS(TRaiser, CKvoObject, &KvoCreate<TRaiser>, raiserMembers, 1)

// What the listeners saw, and which entries they remove while called.
struct Log {
    // One "index=value " group per call, each with a trailing space. Listener 1 called with 7 adds
    // "1=7 ", so the expected strings end in a space too.
    std::string calls;
    TRaiser* raiser = nullptr;
    // Filled in the order of registration, so position i is the entry of the listener with index
    // i.
    std::vector<CKvoCallback*> entries;
    int removeAt = -1;   // index of the listener that removes
    int removeWhat = -1; // index of the entry it removes
};

struct Listener {
    Log* log;
    int index;
};

// Shared listener function. The user pointer tells the registrations apart, and the value pointer
// is read as an int because the member is declared eSFInt32.
void Listen(CKvoObject* object, CKvoClassMember* member, void* value, void* user)
{
    auto* l = static_cast<Listener*>(user);
    Log& log = *l->log;
    EXPECT_EQ(object, log.raiser);
    EXPECT_EQ(member, &TRaiser::m_callbackchanged);
    log.calls += std::to_string(l->index) + "=" + std::to_string(*static_cast<int*>(value)) + " ";
    // The call is logged before the removal, so a listener that removes itself still shows up in
    // the delivery during which it does so.
    if (l->index == log.removeAt) {
        CKvoCallback* victim = log.entries[log.removeWhat];
        log.raiser->RemoveCallback(&TRaiser::m_callbackchanged, victim);
    }
}

TEST(KvoRefObject, CountsAndDeletesAtZero)
{
    bool destroyed = false;
    auto* o = new TRaiser(&destroyed);
    // A new object starts with one reference, owned by its creator. Ref and UnRef go 1, 2, 1, and
    // the final UnRef reaches 0 and deletes it, after which only the outside flag may be read.
    EXPECT_EQ(o->GetRefCount(), 1);
    o->Ref();
    o->UnRef();
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(o->GetRefCount(), 1);
    o->UnRef();
    EXPECT_TRUE(destroyed);
}

TEST(KvoCallbackList, DeliversInOrderAndSurvivesRemovalDuringDelivery)
{
    struct Case {
        const char* what;
        // The pair -1, -1 means that nothing is removed, since no listener has index -1.
        int removeAt, removeWhat;
        const char* first;  // calls of the delivery in which the removal happens
        const char* second; // calls of the next delivery
    } cases[] = {
        {"no removal", -1, -1, "0=7 1=7 2=7 ", "0=7 1=7 2=7 "},
        {"a listener removes itself", 1, 1, "0=7 1=7 2=7 ", "0=7 2=7 "},
        {"a listener removes a later one", 0, 2, "0=7 1=7 ", "0=7 1=7 "},
        {"a listener removes an earlier one", 2, 0, "0=7 1=7 2=7 ", "1=7 2=7 "},
        {"the last listener removes itself", 2, 2, "0=7 1=7 2=7 ", "0=7 1=7 "},
    };
    for (const Case& c : cases) {
        TRaiser r;
        Log log;
        log.raiser = &r;
        log.removeAt = c.removeAt;
        log.removeWhat = c.removeWhat;
        Listener listeners[3] = {{&log, 0}, {&log, 1}, {&log, 2}};
        // The loop variable must be a reference: &l is stored as the user pointer and has to be
        // the address of the array element, which stays valid through both deliveries.
        for (Listener& l : listeners)
            log.entries.push_back(r.AddCallback(&TRaiser::m_callbackchanged, &Listen, &l));
        int value = 7;
        r.CallCallbacks(&TRaiser::m_callbackchanged, &value);
        EXPECT_EQ(log.calls, c.first) << c.what;
        // Switches the removal off for the second delivery. In the case 0, 2 listener 0 is still
        // registered and would otherwise pass the already removed entry 2 again.
        log.removeAt = -1;
        log.calls.clear();
        r.CallCallbacks(&TRaiser::m_callbackchanged, &value);
        EXPECT_EQ(log.calls, c.second) << c.what;
        EXPECT_EQ(r.changed.GetCount(), c.removeAt < 0 ? 3 : 2) << c.what;
    }
}

TEST(KvoCallbackList, RemovingFirstKeepsSecondAndDuplicatesGoTogether)
{
    TRaiser r;
    Log log;
    log.raiser = &r;
    Listener a{&log, 0}, b{&log, 1};
    CKvoCallback* first = r.AddCallback(&TRaiser::m_callbackchanged, &Listen, &a);
    CKvoCallback* second = r.AddCallback(&TRaiser::m_callbackchanged, &Listen, &b);
    // Removal goes by entry, not by function: both entries use Listen, yet only the one for
    // listener 0 disappears.
    r.RemoveCallback(&TRaiser::m_callbackchanged, first);
    int value = 3;
    r.CallCallbacks(&TRaiser::m_callbackchanged, &value);
    EXPECT_EQ(log.calls, "1=3 ");

    // An entry placed twice through the list itself is called twice and
    // unlinked from both places by one removal.
    EXPECT_EQ(r.changed.AddCallback(second), 2);
    log.calls.clear();
    r.CallCallbacks(&TRaiser::m_callbackchanged, &value);
    EXPECT_EQ(log.calls, "1=3 1=3 ");
    // Removing through the list itself unlinks the entry but does not free it, which is why the
    // test deletes it afterwards.
    r.changed.RemoveCallback(second);
    EXPECT_EQ(r.changed.GetCount(), 0);
    log.calls.clear();
    r.CallCallbacks(&TRaiser::m_callbackchanged, &value);
    EXPECT_EQ(log.calls, "");
    delete second;

    // A list destroyed with a duplicated entry deletes it once.
    auto* list = new CKvoCallbackList;
    // This entry is never delivered, so it does not matter that the log has no raiser set.
    auto* twice = new CKvoCallback(&Listen, &r, &TRaiser::m_callbackchanged, &a);
    list->AddCallback(twice);
    list->AddCallback(twice);
    delete list;
}

TEST(KvoCallbackList, EntriesDieWithTheRaisingObjectAndBadMembersAreRefused)
{
    bool destroyed = false;
    auto* r = new TRaiser(&destroyed);
    Log log;
    Listener a{&log, 0};
    EXPECT_NE(r->AddCallback(&TRaiser::m_callbackchanged, &Listen, &a), nullptr);
    EXPECT_NE(r->AddCallback(&TRaiser::m_callbackchanged, &Listen, &a), nullptr);
    // A null member or a null function yields no entry, so these two calls add nothing that would
    // have to be released.
    EXPECT_EQ(r->AddCallback(nullptr, &Listen, &a), nullptr);
    EXPECT_EQ(r->AddCallback(&TRaiser::m_callbackchanged, nullptr, &a), nullptr);
    r->RemoveCallback(&TRaiser::m_callbackchanged, nullptr);
    r->UnRef(); // the list deletes its two entries (LeakSanitizer checks)
    EXPECT_TRUE(destroyed);
}

} // namespace
