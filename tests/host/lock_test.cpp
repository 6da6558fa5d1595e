// The global host lock: re-entrant for its holder, exclusive between threads.
#include <thread>

#include "host_fixture.h"

namespace {

using GlobalLock = HostTest;

// Called holding the lock once: lets go of it, and checks another thread got it only then.
void ExpectOthersWaitUntilReleased() {
    std::atomic<bool> other_has_it{false};
    std::thread other([&] {
        VOK_lock();
        other_has_it = true;
        VOK_unlock();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(other_has_it);
    VOK_unlock();
    other.join();
    EXPECT_TRUE(other_has_it);
}

TEST_F(GlobalLock, TheHolderTakesItAgain) {
    VOK_lock();
    VOK_lock();
    VOK_lock();
    VOK_unlock();
    VOK_unlock();
    // Still held once: another thread cannot have it yet.
    ExpectOthersWaitUntilReleased();
}

TEST_F(GlobalLock, TwoThreadsNeverInsideTogether) {
    long counter = 0;  // deliberately not atomic: the lock is what protects it
    std::atomic<int> inside{0};
    std::atomic<bool> overlap{false};
    auto work = [&] {
        for (int i = 0; i < 20000; ++i) {
            VOK_lock();
            VOK_lock();  // nested, as a provider's brackets nest
            if (inside.fetch_add(1) != 0) overlap = true;
            ++counter;
            inside.fetch_sub(1);
            VOK_unlock();
            VOK_unlock();
        }
    };
    std::thread a(work);
    std::thread b(work);
    a.join();
    b.join();
    EXPECT_FALSE(overlap);
    EXPECT_EQ(counter, 40000);
}

TEST_F(GlobalLock, UnlockWithoutHoldingIsAnErrorNotACrash) {
    VOK_unlock();
    EXPECT_NE(last_error().find("does not hold"), std::string::npos);
    // Unlocking another thread's lock does not release it.
    VOK_lock();
    std::thread other([] { VOK_unlock(); });
    other.join();
    ExpectOthersWaitUntilReleased();
}

}  // namespace
