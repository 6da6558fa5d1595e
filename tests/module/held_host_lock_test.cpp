// A client that holds the host lock around a group of calls, deactivation and shutdown included,
// while a looping voice plays in real time: nothing hangs (a watchdog ends the process), and no
// other thread gets the lock before the client lets go of it.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "tests/module/fixture.h"
#include "tests/module/watchdog.h"

namespace ztest {
namespace {

using namespace std::chrono_literals;

// What else waits for the lock while the client holds it.
enum class Other { Nothing, ModuleCall, PlainLock };

struct Case {
    const char* name;
    Other other;
};

class HeldHostLock : public ModuleTest, public ::testing::WithParamInterface<Case> {
protected:
    HeldHostLock() : ModuleTest(0, ZAU_CLOCK_REAL) {}

    void SetUp() override {
        ModuleTest::SetUp();
        if (HasFatalFailure()) return;
        VOK_set_preference(kPrefLockProtection, 1);
        activate_ok(sw);
        if (HasFatalFailure()) return;
        s_ = voice_with(sw, data_, 44100);
        if (HasFatalFailure()) return;
        sw.Z3D_set_3D_sample_loop_count(s_, 0);
        sw.Z3D_start_3D_sample(s_);
    }

    // Starts the other waiter once the client holds the lock; `inside` is set once it has
    // the lock (or its call has returned).
    std::thread start_other(Other other, std::atomic<bool>& inside) {
        if (other == Other::Nothing) return {};
        return std::thread([this, other, &inside] {
            if (other == Other::ModuleCall) {
                sw.Z3D_set_3D_sample_volume(s_, 0.5f);
                inside = true;
            } else {
                VOK_lock();
                inside = true;
                VOK_unlock();
            }
        });
    }

    const std::vector<uint8_t> data_ = pcm_bytes(20000);
    H3DSAMPLE s_ = nullptr;
};

TEST_P(HeldHostLock, DeactivationEndsAndTheLockStaysTheClients) {
    Watchdog watchdog(60s, std::string("deactivation under the host lock, ") + GetParam().name);
    std::atomic<bool> inside{false};
    VOK_lock();
    std::thread other = start_other(GetParam().other, inside);
    std::this_thread::sleep_for(200ms);  // the streaming routine now waits for the lock too
    const int32_t result = deactivate(sw);
    const std::string reason = zau_last_error();
    const bool other_got_in = inside.load();
    VOK_unlock();
    if (other.joinable()) other.join();

    EXPECT_FALSE(other_got_in) << "another thread had the host lock while the client held it";
    if (GetParam().other == Other::ModuleCall) {
        // The call admitted before the deactivation waits for the lock: deactivation cannot
        // finish, and says so, leaving everything as it was for the client to try again.
        EXPECT_EQ(result, kResultAlready);
        EXPECT_NE(reason.find("has not returned"), std::string::npos) << reason;
        EXPECT_NE(reason.find("host lock"), std::string::npos) << reason;
        EXPECT_EQ(sw.Z3D_3D_sample_status(s_), kPlaying) << "the provider did not stay active";
        EXPECT_EQ(buffer_volume(sw, s_), -1003) << "the waiting call was lost";
        EXPECT_EQ(deactivate(sw), kResultDone) << zau_last_error();
    } else {
        EXPECT_EQ(result, kResultDone) << reason;
    }
    EXPECT_EQ(zau_timer_count(), 0);
}

// A group of voice calls under the lock while the streaming routine, which serves the voice,
// waits for it.
TEST_P(HeldHostLock, VoiceCallsEnd) {
    Watchdog watchdog(60s, std::string("voice calls under the host lock, ") + GetParam().name);
    std::atomic<bool> inside{false};
    VOK_lock();
    std::thread other = start_other(GetParam().other, inside);
    std::this_thread::sleep_for(200ms);
    sw.Z3D_stop_3D_sample(s_);
    const uint32_t stopped = sw.Z3D_3D_sample_status(s_);
    const SoundInfo info = sound_info(data_, 22050, 8);
    const int32_t loaded = sw.Z3D_set_3D_sample_data(s_, &info);
    sw.Z3D_start_3D_sample(s_);
    sw.Z3D_end_3D_sample(s_);
    const bool other_got_in = inside.load();
    VOK_unlock();
    if (other.joinable()) other.join();
    EXPECT_FALSE(other_got_in) << "another thread had the host lock while the client held it";
    EXPECT_EQ(stopped, kStopped);
    EXPECT_EQ(loaded, 1) << zau_last_error();
    EXPECT_EQ(sw.Z3D_3D_sample_status(s_), kDone);
}

// A call into a module while it is unloaded is the client's own fault, so no module call waits.
using HeldHostLockAtTheEnd = HeldHostLock;

TEST_P(HeldHostLockAtTheEnd, UnloadAndShutdownEnd) {
    Watchdog watchdog(60s,
                      std::string("unload and shutdown under the host lock, ") + GetParam().name);
    std::atomic<bool> inside{false};
    VOK_lock();
    std::thread other = start_other(GetParam().other, inside);
    std::this_thread::sleep_for(200ms);
    // The module deactivates its providers as it goes; the host stops its timer thread.
    zau_unload_provider_module(module_id_);
    module_id_ = 0;
    EXPECT_EQ(zau_timer_count(), 0);
    zau_shutdown();
    const bool other_got_in = inside.load();
    VOK_unlock();
    if (other.joinable()) other.join();
    EXPECT_FALSE(other_got_in) << "another thread had the host lock while the client held it";
}

// In virtual time the routines run on whichever thread advances the clock: here another client
// thread, whose streaming routine waits for the lock while the first deactivates.
using HeldHostLockVirtual = ModuleTest;

TEST_F(HeldHostLockVirtual, DeactivationWhileAnotherThreadAdvancesEnds) {
    Watchdog watchdog(60s, "deactivation under the host lock while another thread advances");
    VOK_set_preference(kPrefLockProtection, 1);
    activate_ok(sw);
    const auto data = pcm_bytes(20000);
    H3DSAMPLE s = voice_with(sw, data, 44100);
    ASSERT_NE(s, nullptr);
    sw.Z3D_set_3D_sample_loop_count(s, 0);
    sw.Z3D_start_3D_sample(s);
    std::atomic<bool> stop{false};
    std::atomic<int> advances{0};
    std::thread advancer([&] {
        while (!stop.load()) {
            zau_advance(10);
            advances.fetch_add(1);
        }
    });
    VOK_lock();
    // Until the advancing thread is stuck: its routine waits for the lock.
    int seen = -1;
    while (advances.load() != seen) {
        seen = advances.load();
        std::this_thread::sleep_for(50ms);
    }
    const int32_t result = deactivate(sw);
    VOK_unlock();
    stop.store(true);
    advancer.join();
    EXPECT_EQ(result, kResultDone) << zau_last_error();
}

INSTANTIATE_TEST_SUITE_P(Waiting, HeldHostLock,
                         ::testing::Values(Case{"Nothing", Other::Nothing},
                                           Case{"ModuleCall", Other::ModuleCall},
                                           Case{"PlainLock", Other::PlainLock}),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Waiting, HeldHostLockAtTheEnd,
                         ::testing::Values(Case{"Nothing", Other::Nothing},
                                           Case{"PlainLock", Other::PlainLock}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ztest
