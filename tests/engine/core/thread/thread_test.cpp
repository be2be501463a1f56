// The engine's thread base and lock, and objects touched from several
// threads. Run under ThreadSanitizer and AddressSanitizer.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/kvo_object.h"
#include "engine/core/kvo_thread.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// What a worker did, kept outside the worker so it can be read after the
// worker has freed itself.
struct Probe {
    // Guards the flags, destroyedOn and passes below, which the worker writes while the test's
    // thread reads them.
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false;
    bool sawStop = false;
    bool returned = false;
    bool released = false;
    bool destroyed = false;
    std::thread::id destroyedOn;
    int passes = 0;

    // Takes a pointer to member, so one function serves the five flags. The write happens under
    // the mutex so that a waiter cannot miss it between testing its condition and going to sleep.
    void Mark(bool Probe::*flag)
    {
        {
            std::lock_guard<std::mutex> g(mutex);
            this->*flag = true;
        }
        changed.notify_all();
    }
    // Answers the flag's value when the wait ends: true at once if it was already set, false if
    // the limit ran out first.
    bool WaitFor(bool Probe::*flag, std::chrono::milliseconds limit)
    {
        std::unique_lock<std::mutex> l(mutex);
        return changed.wait_for(l, limit, [&] { return this->*flag; });
    }
    // Waits for at least n passes, so a worker that runs on past n still satisfies it. Tests that
    // need an exact count read Passes() afterwards.
    bool WaitPasses(int n, std::chrono::milliseconds limit)
    {
        std::unique_lock<std::mutex> l(mutex);
        return changed.wait_for(l, limit, [&] { return passes >= n; });
    }
    bool Is(bool Probe::*flag)
    {
        std::lock_guard<std::mutex> g(mutex);
        return this->*flag;
    }
    int Passes()
    {
        std::lock_guard<std::mutex> g(mutex);
        return passes;
    }
};

// A worker whose mode picks how its procedure treats a request to stop. It reports through the
// shared Probe, because the object may already be gone when the test looks.
class TWorker : public cThread {
public:
    enum Mode { kLoop, kIgnoreStop, kReturnAtOnce, kSelfSuspend };

    TWorker(std::shared_ptr<Probe> p, Mode m) : probe(std::move(p)), mode(m) {}
    // The thread id is stored before the destroyed flag is set, so whoever sees the flag also
    // finds the id. The inner block must end first: Mark takes the same mutex, which is not
    // recursive.
    ~TWorker() override
    {
        {
            std::lock_guard<std::mutex> g(probe->mutex);
            probe->destroyedOn = std::this_thread::get_id();
        }
        probe->Mark(&Probe::destroyed);
    }

    unsigned long ThreadProc() override
    {
        probe->Mark(&Probe::started);
        switch (mode) {
        case kLoop:
            for (;;) {
                // The running flag is read under the object's lock and the lock is given back
                // before the test, so leaving the loop does not keep it held.
                Lock();
                bool running = IsRunning();
                Unlock();
                if (!running)
                    break;
                Pass();
                std::this_thread::sleep_for(1ms);
            }
            probe->Mark(&Probe::sawStop);
            break;
        case kIgnoreStop:
            // Does not look at IsRunning, so End has to run into its timeout. The 20 s limit lets
            // the procedure finish even if the test stops early and does not mark released.
            probe->WaitFor(&Probe::released, 20s);
            break;
        case kReturnAtOnce:
            break;
        case kSelfSuspend:
            while (IsRunning()) {
                // The pass is counted before suspending, so one Resume yields one further pass.
                // End has to wake the thread as well, or the loop would not get to see IsRunning
                // turn false.
                Pass();
                Suspend();
            }
            probe->Mark(&Probe::sawStop);
            break;
        }
        // Marked before the procedure returns, so a test that has seen the done signal can rely on
        // this flag without waiting.
        probe->Mark(&Probe::returned);
        return 0;
    }

private:
    void Pass()
    {
        {
            std::lock_guard<std::mutex> g(probe->mutex);
            ++probe->passes;
        }
        probe->changed.notify_all();
    }

    // Shared with the test, so the probe outlives whichever of the two lets go first.
    std::shared_ptr<Probe> probe;
    Mode mode;
};

long long MillisecondsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

TEST(cThread, EndWakesANeverResumedThreadAndReturnsPromptly)
{
    auto probe = std::make_shared<Probe>();
    auto* w = new TWorker(probe, TWorker::kLoop);
    // With 1 as the second argument the thread starts suspended; the other tests pass 0 and their
    // procedure runs without a Resume.
    w->Begin(eKvoThreadPriorityNormal, 1);
    std::this_thread::sleep_for(30ms);
    EXPECT_FALSE(probe->Is(&Probe::started)) << "a thread started suspended waits";
    EXPECT_FALSE(w->GetSyncHandle()->IsSet());

    auto start = Clock::now();
    w->End(true); // the owner forgets w now
    EXPECT_LT(MillisecondsSince(start), 5000);
    EXPECT_TRUE(probe->Is(&Probe::sawStop));
    // The procedure first runs when End wakes it. By then the running flag is down, so the loop
    // ends at its first check and counts no pass.
    EXPECT_EQ(probe->Passes(), 0);
    EXPECT_TRUE(probe->WaitFor(&Probe::destroyed, 10s));
}

TEST(cThread, EndGivesUpOnAThreadThatIgnoresTheFlagWithoutFreeingIt)
{
    auto probe = std::make_shared<Probe>();
    auto* w = new TWorker(probe, TWorker::kIgnoreStop);
    // In milliseconds. It is kept short so that the test can watch End give up.
    w->SetEndTimeout(150);
    w->Begin(eKvoThreadPriorityNormal, 0);
    ASSERT_TRUE(probe->WaitFor(&Probe::started, 10s));

    auto start = Clock::now();
    w->End(true);
    long long waited = MillisecondsSince(start);
    // The lower bound lies 10 ms under the timeout of 150 to leave room for clock rounding; the
    // upper one shows that End did not wait for the procedure.
    EXPECT_GE(waited, 140);
    EXPECT_LT(waited, 5000);
    EXPECT_FALSE(probe->Is(&Probe::destroyed)) << "freed while its procedure still runs";

    // When the procedure returns at last, the thread frees its object itself.
    probe->Mark(&Probe::released);
    ASSERT_TRUE(probe->WaitFor(&Probe::destroyed, 10s));
    // destroyedOn is a plain field, so it is read under the probe's mutex. The comparison shows
    // that the worker's thread freed the object, not the caller of End.
    std::lock_guard<std::mutex> g(probe->mutex);
    EXPECT_NE(probe->destroyedOn, std::this_thread::get_id());
}

TEST(cThread, AProcedureThatReturnsAtOnceSignalsDoneAndIsFreed)
{
    auto probe = std::make_shared<Probe>();
    auto* w = new TWorker(probe, TWorker::kReturnAtOnce);
    w->Begin(eKvoThreadPriorityNormal, 0);
    // Until the owner has called End the object stays valid.
    ASSERT_TRUE(w->GetSyncHandle()->Wait(10000));
    EXPECT_TRUE(probe->Is(&Probe::returned));
    EXPECT_FALSE(probe->Is(&Probe::destroyed));
    EXPECT_TRUE(w->GetSyncHandle()->Wait(0)) << "the signal stays for a later waiter";

    auto start = Clock::now();
    w->End(true);
    EXPECT_LT(MillisecondsSince(start), 5000);
    EXPECT_TRUE(probe->WaitFor(&Probe::destroyed, 10s));
}

TEST(cThread, AThreadSuspendsItselfUntilResumedOrEnded)
{
    auto probe = std::make_shared<Probe>();
    auto* w = new TWorker(probe, TWorker::kSelfSuspend);
    w->Begin(eKvoThreadPriorityNormal, 0);
    ASSERT_TRUE(probe->WaitPasses(1, 10s));
    // Gives a worker that failed to suspend time to count a second pass, and a correct one time to
    // get from Pass into Suspend before the Resume below.
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(probe->Passes(), 1);
    w->Resume();
    ASSERT_TRUE(probe->WaitPasses(2, 10s));
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(probe->Passes(), 2);

    auto start = Clock::now();
    w->End(true);
    EXPECT_LT(MillisecondsSince(start), 5000);
    EXPECT_TRUE(probe->Is(&Probe::sawStop));
    EXPECT_TRUE(probe->WaitFor(&Probe::destroyed, 10s));
}

TEST(cThread, ErrorTextAndPriority)
{
    cThread t; // never started: its owner may delete it
    EXPECT_STREQ(t.Error(), "");
    struct Case {
        std::string text;
        // How many leading characters survive: 999 at most. Texts of 1200 and 1000 are cut to 999,
        // one of 999 fits whole, and "short" after the long ones shows that nothing of an earlier
        // text remains.
        size_t stored;
    } cases[] = {{std::string(1200, 'a'), 999}, {std::string(999, 'b'), 999}, {std::string(1000, 'c'), 999},
                 {"short", 5},                   {"", 0}};
    for (const Case& c : cases) {
        t.SetError(c.text.c_str());
        EXPECT_EQ(std::string(t.Error()), c.text.substr(0, c.stored)) << c.text.size();
    }
    t.SetError(nullptr);
    EXPECT_STREQ(t.Error(), "Unspecified.");

    t.SetPriority(eKvoThreadPriorityHighest);
    EXPECT_EQ(t.GetPriority(), 2);
    t.SetPriority(eKvoThreadPriorityNormal);
    EXPECT_EQ(t.GetPriority(), 0);
    // Without Begin there is no running state and no handle, and End has to return without waiting
    // for one.
    EXPECT_FALSE(t.IsRunning());
    EXPECT_EQ(t.GetSyncHandle(), nullptr);
    t.End(true); // nothing to stop
}

TEST(KvoCriticalSection, IsReentrantAndExcludesOtherThreads)
{
    CKvoCriticalSection section;
    // Locked twice before the other thread exists, so that thread is bound to block until both are
    // undone.
    section.Lock();
    section.Lock();
    std::atomic<bool> entered{false};
    std::thread other([&] {
        section.Lock();
        entered = true;
        section.Unlock();
    });
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(entered);
    section.Unlock();
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(entered) << "held until every Lock is paired";
    section.Unlock();
    other.join();
    EXPECT_TRUE(entered);
}

// Counts its destructions in a counter owned by the test, which can still be read once the object
// is gone.
class TTracked : public CKvoObject {
public:
    explicit TTracked(std::atomic<int>* d) : destroyed(d) {}
    ~TTracked() override { ++*destroyed; }
    std::atomic<int>* destroyed;
};

TEST(KvoRefObject, CountsMayChangeOnSeveralThreads)
{
    std::atomic<int> destroyed{0};
    auto* o = new TTracked(&destroyed);
    constexpr int kThreads = 4;
    // The object starts with one reference, so this makes five. The threads' Ref and UnRef pairs
    // cancel out and each thread drops one more, leaving the creator's single reference.
    for (int i = 0; i < kThreads; ++i)
        o->Ref(); // one reference for each thread to drop at the end
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([o] {
            for (int n = 0; n < 20000; ++n) {
                o->Ref();
                o->UnRef();
            }
            o->UnRef();
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(o->GetRefCount(), 1);
    EXPECT_EQ(destroyed, 0);
    o->UnRef();
    EXPECT_EQ(destroyed, 1);

    // The last reference dropped on another thread deletes the object there.
    auto* shared = new TTracked(&destroyed);
    // Two references, one dropped on each thread. Which drop comes last varies from run to run, so
    // the test checks just that there was one more destruction, after the join.
    shared->Ref();
    std::thread last([shared] { shared->UnRef(); });
    shared->UnRef();
    last.join();
    EXPECT_EQ(destroyed, 2);
}

// The object's lock is made by its first Lock; threads that lock a new
// object at the same moment must still end up excluding each other.
TEST(KvoObject, ThreadsLockingANewObjectAtOnceShareOneLock)
{
    std::atomic<int> destroyed{0};
    for (int round = 0; round < 20; ++round) {
        auto* o = new TTracked(&destroyed);
        // A starting gate: the threads spin until all four have arrived, so that their first Lock
        // calls fall as close together as possible. A new object per round repeats that first call
        // 20 times.
        std::atomic<int> ready{0};
        // These three are plain variables on purpose, guarded by the object's lock alone. Two
        // threads inside at once would show as most above 1, as a total short of 4 x 200 = 800, or
        // as a data race under ThreadSanitizer.
        int inside = 0;
        int most = 0;
        long total = 0;
        std::vector<std::thread> threads;
        for (int i = 0; i < 4; ++i) {
            threads.emplace_back([&] {
                ++ready;
                while (ready.load() < 4) {
                }
                for (int n = 0; n < 200; ++n) {
                    o->Lock();
                    o->Lock(); // still re-entrant
                    most = std::max(most, ++inside);
                    ++total;
                    --inside;
                    o->Unlock();
                    o->Unlock();
                }
            });
        }
        for (std::thread& t : threads)
            t.join();
        EXPECT_EQ(most, 1) << "round " << round;
        EXPECT_EQ(total, 800);
        o->UnRef();
    }
    EXPECT_EQ(destroyed, 20);
}

// A class whose first lookup happens on two threads at once.
class TBase : public CKvoObject {
    KVO_DECLARE_CLASS(TBase)

public:
    // Ignores its argument and counts calls. The counter is atomic because four threads call it on
    // the same object without a lock.
    void Fire(bool) { ++fired; }
    std::atomic<int> fired{0};
    static CKvoClassMember m_methodset_fire;
};
class TDerived : public TBase {
    KVO_DECLARE_CLASS(TDerived)

public:
    static CKvoClassMember m_inheritedset_fire;
};
CKvoClassMember TBase::m_methodset_fire = KvoMethodMember("set_fire", eSFBool, &KvoSetterOf<&TBase::Fire>);
CKvoClassMember* baseMembers[] = {&TBase::m_methodset_fire};
KVO_IMPLEMENT_CLASS(TBase, CKvoObject, nullptr, baseMembers, 1)
CKvoClassMember TDerived::m_inheritedset_fire = KvoInheritedMember("set_fire", &TBase::m_methodset_fire);
// The derived class lists a member of its own that refers to the base's set_fire, so a lookup has
// something to resolve through the parent class.
CKvoClassMember* derivedMembers[] = {&TDerived::m_inheritedset_fire};
KVO_IMPLEMENT_CLASS(TDerived, TBase, &KvoCreate<TDerived>, derivedMembers, 1)

TEST(KvoClass, FirstLookupsOnSeveralThreadsResolveTheClassOnce)
{
    // The race exists just for the first lookup. The class data is static and this test leaves it
    // resolved, so nothing earlier in the process may have looked up a member of TDerived.
    ASSERT_TRUE(TDerived::GetClassData()->IsFixupPending());
    TDerived object;
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&] {
            while (!go) {
            }
            CKvoClassMember* m = TDerived::GetClassData()->FindMethod("set_fire");
            // The lookup answers the derived class's own member, yet calling it ends in
            // TBase::Fire, as the count of 4 below shows.
            EXPECT_EQ(m, &TDerived::m_inheritedset_fire);
            bool on = true;
            object.CallMethod(m, &on);
        });
    }
    go = true;
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(object.fired, 4);
    EXPECT_FALSE(TDerived::GetClassData()->IsFixupPending());
}

} // namespace
