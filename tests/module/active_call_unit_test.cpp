// The call gate on its own: a client thread passes it over and over while another thread
// deactivates and activates the provider round after round. No call the gate admits may still
// be running once the deactivation's wait has ended and the teardown has begun.
#include <atomic>
#include <cstdint>
#include <thread>

#include <gtest/gtest.h>

#include "core/active_call.h"
#include "core/provider_instance.h"

namespace {

TEST(ActiveCallGate, NoAdmittedCallRunsIntoATeardown) {
    ProviderInstance& instance = Instance(ProviderVariant::Software);
    ASSERT_EQ(instance.calls_in_flight, 0);
    ASSERT_TRUE(BeginChange(instance, Activity::Inactive));
    EndChange(instance, Activity::Active);

    std::atomic<bool> stop{false};
    std::atomic<bool> torn_down{false};
    std::atomic<uint64_t> admitted{0};
    std::atomic<uint64_t> overlaps{0};
    std::thread client([&] {
        while (!stop.load(std::memory_order_relaxed)) {
            const ActiveCall call(instance);
            if (!call) continue;
            admitted.fetch_add(1, std::memory_order_relaxed);
            if (torn_down.load()) overlaps.fetch_add(1);
        }
    });
    for (int round = 0; round < 1000 && overlaps.load() == 0; ++round) {
        // Each deactivation begins once the client is passing the gate of this activation.
        const uint64_t seen = admitted.load();
        while (admitted.load() < seen + 2)
            std::this_thread::yield();
        if (!BeginChange(instance, Activity::Active) || !WaitForActiveCalls(instance, 2000)) {
            ADD_FAILURE() << "round " << round << ": no deactivation, or a call not ended in 2 s";
            break;
        }
        // The teardown: long enough for a call that slipped past the gate to see it.
        torn_down.store(true);
        for (int i = 0; i < 20; ++i)
            std::this_thread::yield();
        torn_down.store(false);
        EndChange(instance, Activity::Inactive);
        if (!BeginChange(instance, Activity::Inactive)) {
            ADD_FAILURE() << "round " << round << ": no activation";
            break;
        }
        EndChange(instance, Activity::Active);
    }
    stop.store(true);
    client.join();
    EndChange(instance, Activity::Inactive);
    EXPECT_GT(admitted.load(), 0u) << "no call was admitted: the run shows nothing";
    EXPECT_EQ(overlaps.load(), 0u) << "calls admitted that ran into a teardown";
}

}  // namespace
