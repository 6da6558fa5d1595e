// An end-of-sample callback, which runs inside the provider's streaming routine (on the host's
// timer thread in real time, on the advancing thread in virtual time), calls what would tear down
// that routine or the module its code is in: each is done safely or refused with a reason, never
// a crash or a hang (a watchdog ends the process).
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>

#include "tests/module/fixture.h"
#include "tests/module/watchdog.h"

namespace ztest {
namespace {

using namespace std::chrono_literals;

enum class Action { Unload, Close, Deactivate, DeactivateAndClose, Shutdown };

struct Case {
    const char* name;
    Action action;
};

// What the callback did, the first time it was called; read once `calls` is nonzero.
struct CallbackRun {
    Action action = Action::Unload;
    Provider* provider = nullptr;
    int32_t module = 0;
    std::atomic<int> calls{0};
    std::mutex mutex;
    int32_t result = -1;  // the deactivation's
    std::string error;    // zau_last_error after the call that is to be refused, if any

    static void callback(UserValue user) {
        auto* run = reinterpret_cast<CallbackRun*>(user);
        std::lock_guard hold(run->mutex);
        if (run->calls.load() == 0) run->act();
        run->calls.fetch_add(1);
    }

    void act() {
        switch (action) {
            case Action::Unload:
                zau_unload_provider_module(module);
                error = zau_last_error();
                break;
            case Action::Close:
                zau_close_digital();
                error = zau_last_error();
                break;
            case Action::Deactivate:
                result = provider->Z3D_activate(0);
                break;
            case Action::DeactivateAndClose:
                result = provider->Z3D_activate(0);
                zau_close_digital();
                error = zau_last_error();
                break;
            case Action::Shutdown:
                zau_shutdown();
                error = zau_last_error();
                break;
        }
    }
};

class CallbackTeardown : public ModuleTest,
                         public ::testing::WithParamInterface<std::tuple<int32_t, Case>> {
protected:
    CallbackTeardown() : ModuleTest(0, std::get<0>(GetParam())) {}

    bool real_time() const { return std::get<0>(GetParam()) == ZAU_CLOCK_REAL; }
    Action action() const { return std::get<1>(GetParam()).action; }

    // Runs the routines until the callback has been called and for a while after it.
    void run_past_the_callback() {
        for (int waited = 0; run_.calls.load() == 0 && waited < 10000; waited += 10) {
            if (real_time()) {
                std::this_thread::sleep_for(10ms);
            } else {
                advance(10);
            }
        }
        if (real_time()) {
            std::this_thread::sleep_for(300ms);
        } else {
            advance(300);
        }
    }

    CallbackRun run_;
    const std::vector<uint8_t> data_ = pcm_bytes(4000);
};

TEST_P(CallbackTeardown, IsSafeOrRefusedWithAReason) {
    Watchdog watchdog(60s, std::string("end-of-sample callback: ") + std::get<1>(GetParam()).name);
    // Activated through the raw entry: the callback may deactivate behind the fixture's back.
    ASSERT_EQ(sw.Z3D_activate(1), kResultDone) << zau_last_error();
    H3DSAMPLE s = voice_with(sw, data_, 44100);
    ASSERT_NE(s, nullptr);
    run_.action = action();
    run_.provider = &sw;
    run_.module = module_id_;
    sw.Z3D_set_3D_EOS(reinterpret_cast<UserValue>(&run_), s, &CallbackRun::callback);
    sw.Z3D_start_3D_sample(s);
    run_past_the_callback();
    ASSERT_GT(run_.calls.load(), 0) << "the sample never ended";

    std::lock_guard hold(run_.mutex);
    switch (action()) {
        case Action::Unload:
            EXPECT_NE(run_.error.find("inside a timer routine"), std::string::npos) << run_.error;
            EXPECT_EQ(zau_providers(nullptr, 0), 2) << "the module went";
            EXPECT_EQ(sw.Z3D_activate(1), kResultAlready) << "the provider did not stay active";
            break;
        case Action::Close:
            EXPECT_NE(run_.error.find("still held"), std::string::npos) << run_.error;
            EXPECT_NE(device(), nullptr) << "the output closed under an active provider";
            break;
        case Action::Deactivate:
        case Action::DeactivateAndClose:
            EXPECT_EQ(run_.result, kResultDone);
            EXPECT_EQ(zau_timer_count(), 0);
            EXPECT_EQ(zau_mem_live_blocks(), 0);
            if (action() == Action::DeactivateAndClose) {
                EXPECT_EQ(device(), nullptr) << run_.error;
            } else {
                EXPECT_TRUE(module_objects().empty());
                EXPECT_EQ(sw.Z3D_3D_sample_status(s), kFree);
            }
            break;
        case Action::Shutdown:
            EXPECT_NE(run_.error.find("inside a timer routine"), std::string::npos) << run_.error;
            EXPECT_EQ(zau_providers(nullptr, 0), 2) << "the host shut down";
            break;
    }
}

constexpr Case kCases[] = {
    {"Unload", Action::Unload},         {"Close", Action::Close},
    {"Deactivate", Action::Deactivate}, {"DeactivateAndClose", Action::DeactivateAndClose},
    {"Shutdown", Action::Shutdown},
};

INSTANTIATE_TEST_SUITE_P(Clocks, CallbackTeardown,
                         ::testing::Combine(::testing::Values(ZAU_CLOCK_VIRTUAL, ZAU_CLOCK_REAL),
                                            ::testing::ValuesIn(kCases)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) == ZAU_CLOCK_REAL
                                                    ? "Real"
                                                    : "Virtual") +
                                    std::get<1>(info.param).name;
                         });

}  // namespace
}  // namespace ztest
