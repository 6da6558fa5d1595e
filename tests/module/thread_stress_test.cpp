// Both providers under threads, in real time: eight client threads allocate, load, start, stop,
// resume, end, release and move random handles (their own and each other's), one thread reads
// status and counts, one deactivates and re-activates at random moments. The first client and the
// deactivating thread sometimes hold the host lock across a group of their calls, as a game may,
// deactivation included; a deactivation that a call waiting for that lock holds up is refused, and
// done again once the lock is let go. A watchdog ends the
// process when nothing moves for a long time. Afterwards every play that nothing interrupted has
// ended with exactly one callback, no play has had two, and the final deactivation leaves nothing.
//
// ZAU_STRESS_SECONDS sets how long the clients run (default 3); ZAU_STRESS_SEED repeats a run;
// ZAU_STRESS_OPENAL=1 places the sound with OpenAL Soft instead of the null renderer.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/module/fixture.h"

namespace ztest {
namespace {

using namespace std::chrono_literals;

constexpr int kClients = 8;
constexpr int kSlotsPerProvider = 24;  // more than the software voices: allocation fails too
constexpr uint32_t kMaxPlays = 1u << 21;
constexpr auto kNoProgressLimit = 60s;  // generous: a loaded 2-core machine is slow, not stuck

uint32_t env_number(const char* name, uint32_t fallback) {
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0') return fallback;
    return static_cast<uint32_t>(std::strtoul(text, nullptr, 10));
}

// Interruptions of one voice. An operation that can end or change a play marks itself busy and
// moves the epoch before it calls the module; a play is undisturbed while the epoch it left
// stays and nobody else was busy when it had started.
struct Watch {
    std::atomic<int> busy{0};
    std::atomic<uint64_t> epoch{0};
    // A play (id + 1; 0: none) that interruptions pass by until it has ended or its provider has
    // been deactivated (epoch), so that some plays run to their end however slow the machine.
    std::atomic<uint32_t> shield{0};
    std::atomic<uint64_t> shield_activation{0};
};

// Plays by id (the callback's user value is id + 1): how many end callbacks each has had.
struct Ledger {
    std::unique_ptr<std::atomic<uint16_t>[]> ends { new std::atomic<uint16_t>[ kMaxPlays ]() };
    std::atomic<uint32_t> next{0};
    std::atomic<uint64_t> callbacks{0};
    std::atomic<uint64_t> strangers{0};  // callbacks with a value no play was given

    static Ledger*& current() {
        static Ledger* ledger = nullptr;
        return ledger;
    }
    static void callback(UserValue user) {
        Ledger* ledger = current();
        ledger->callbacks.fetch_add(1);
        const auto id = static_cast<uint64_t>(user);
        if (id == 0 || id > ledger->next.load()) {
            ledger->strangers.fetch_add(1);
            return;
        }
        ledger->ends[id - 1].fetch_add(1);
    }
};

struct Play {
    uint32_t id;
    Watch* voice;
    uint64_t voice_epoch;
    int provider;
    uint64_t activation_epoch;
};

class ThreadStress : public ModuleTest {
protected:
    ThreadStress() : ModuleTest(0, ZAU_CLOCK_REAL) {}

    Provider& provider(int i) { return i == 0 ? sw : hw; }

    void fresh_callback(Provider& p, H3DSAMPLE s) {
        const uint32_t id = ledger_.next.fetch_add(1);
        if (id < kMaxPlays) p.Z3D_set_3D_EOS(static_cast<UserValue>(id) + 1, s, &Ledger::callback);
    }

    bool shielded(const Watch& w, int pi) {
        const uint32_t play = w.shield.load();
        return play != 0 && ledger_.ends[play - 1].load() == 0 &&
               w.shield_activation.load() == activation_[pi].epoch.load();
    }

    Watch& watch(H3DSAMPLE s) {
        std::lock_guard hold(watches_mutex_);
        auto& slot = watches_[s];
        if (!slot) slot = std::make_unique<Watch>();
        return *slot;
    }

    std::mutex watches_mutex_;
    std::map<H3DSAMPLE, std::unique_ptr<Watch>> watches_;
    std::atomic<H3DSAMPLE> slots_[2][kSlotsPerProvider] = {};
    Watch activation_[2];  // busy and epoch of each provider's deactivations

    std::mutex plays_mutex_;
    std::vector<Play> plays_;
    Ledger ledger_;

    std::vector<std::vector<uint8_t>> sounds_;
    std::atomic<uint64_t> progress_{0};
    std::atomic<uint64_t> operations_{0};
    std::atomic<uint64_t> deactivations_{0};
    std::atomic<uint64_t> held_deactivations_{0};     // under the host lock
    std::atomic<uint64_t> refused_deactivations_{0};  // of those, held up by a call in flight
    std::atomic<bool> stop_{false};
    std::atomic<const char*> doing_[kClients + 2] = {};
};

struct Rng {
    std::mt19937 engine;
    explicit Rng(uint32_t seed) : engine(seed) {}
    int below(int n) { return static_cast<int>(engine() % static_cast<uint32_t>(n)); }
    float between(float a, float b) {
        return a + (b - a) * static_cast<float>(engine() % 10001u) / 10000.0f;
    }
};

TEST_F(ThreadStress, ClientsStatusAndDeactivationRace) {
    const uint32_t seconds = env_number("ZAU_STRESS_SECONDS", 3);
    const uint32_t seed =
        env_number("ZAU_STRESS_SEED", static_cast<uint32_t>(std::random_device{}()));
    std::printf("thread stress: %u s, seed %u (ZAU_STRESS_SEED=%u repeats it)\n", seconds, seed,
                seed);
    std::fflush(stdout);  // the seed must show even when the run crashes

    Ledger::current() = &ledger_;
    for (uint32_t i = 0; i < 6; ++i) {
        // 0.05 s to 0.5 s at 22050 Hz, 16 bits: plays end often within the run.
        sounds_.push_back(pcm_bytes(2205 + i * 3969, i));
    }
    if (env_number("ZAU_STRESS_OPENAL", 0) != 0) {
        ZauDigitalConfig config = zau_digital_config_defaults();
        config.renderer = ZAU_RENDER_OPENAL;
        config.sink = ZAU_SINK_MEMORY;
        reopen_output(config);
    }
    activate_ok(sw);
    activate_ok(hw);

    auto client = [&](int index) {
        Rng rng(seed + static_cast<uint32_t>(index) * 7919u);
        int held_for = 0;  // operations left to run under the host lock
        while (!stop_.load()) {
            if (index == 0 && held_for == 0 && rng.below(8) == 0) {
                VOK_lock();
                held_for = 1 + rng.below(8);
            }
            const int pi = rng.below(2);
            Provider& p = provider(pi);
            Provider& any = provider(rng.below(2));  // entries of either table take either handle
            std::atomic<H3DSAMPLE>& slot = slots_[pi][rng.below(kSlotsPerProvider)];
            H3DSAMPLE s = slot.load();
            int op = s == nullptr ? 0 : rng.below(16);
            if (op >= 1 && op <= 9 && shielded(watch(s), pi)) op = 15;
            const char* names[] = {"allocate", "play",    "load",     "start", "stop", "resume",
                                   "end",      "release", "offset",   "loop",  "move", "velocity",
                                   "volume",   "rate",    "listener", "status"};
            doing_[index].store(names[op]);
            if (op == 0) {
                if (s == nullptr) {
                    H3DSAMPLE got = p.Z3D_allocate_3D_sample_handle();
                    // The allocation reset a voice that a stale handle in another slot (from an
                    // earlier activation) may have been playing on meanwhile.
                    if (got != nullptr) watch(got).epoch.fetch_add(1);
                    H3DSAMPLE expected = nullptr;
                    if (got != nullptr && !slot.compare_exchange_strong(expected, got)) {
                        Watch& w = watch(got);
                        w.busy.fetch_add(1);
                        w.epoch.fetch_add(1);
                        p.Z3D_release_3D_sample_handle(got);
                        w.busy.fetch_sub(1);
                    }
                }
            } else if (s == nullptr || op == 15) {
                if (s != nullptr) {
                    const uint32_t state = any.Z3D_3D_sample_status(s);
                    EXPECT_TRUE(state == kFree || state == kDone || state == kPlaying ||
                                state == kStopped || state == kPlayingNotified)
                        << "state word " << state;
                }
            } else if (op == 1) {
                Watch& w = watch(s);
                // Whoever was busy already may call the module after this play has started,
                // yet be done again before the check below: such a play is not alone either.
                const uint64_t activation_before = activation_[pi].epoch.load();
                const bool quiet_before = activation_[pi].busy.load() == 0;
                const bool first = w.busy.fetch_add(1) == 0;
                const uint64_t mine = w.epoch.fetch_add(1) + 1;
                const auto& data = sounds_[static_cast<size_t>(rng.below(6))];
                const SoundInfo info = sound_info(data);
                const uint32_t id = ledger_.next.fetch_add(1);
                bool loaded = p.Z3D_set_3D_sample_data(s, &info) == 1;
                if (loaded && id < kMaxPlays) {
                    any.Z3D_set_3D_EOS(static_cast<UserValue>(id) + 1, s, &Ledger::callback);
                    any.Z3D_set_3D_sample_loop_count(s, 1 + rng.below(2));
                    any.Z3D_start_3D_sample(s);
                    const bool alone = first && quiet_before && w.busy.load() == 1 &&
                                       w.epoch.load() == mine && activation_[pi].busy.load() == 0 &&
                                       activation_[pi].epoch.load() == activation_before;
                    if (alone) {
                        std::lock_guard hold(plays_mutex_);
                        plays_.push_back(Play{id, &w, mine, pi, activation_before});
                        // Half the plays; the others are open to every interruption.
                        if (rng.below(2) == 0) {
                            w.shield_activation.store(activation_before);
                            w.shield.store(id + 1);
                        }
                    }
                }
                w.busy.fetch_sub(1);
            } else if (op <= 9) {
                Watch& w = watch(s);
                w.busy.fetch_add(1);
                w.epoch.fetch_add(1);
                switch (op) {
                    case 2: {
                        // Valid and refused records alike.
                        const auto& data = sounds_[static_cast<size_t>(rng.below(6))];
                        const int32_t bits[] = {16, 8, 16, 0, 24, -8};
                        const int32_t channels = rng.below(8) == 0 ? 2 : 1;
                        const SoundInfo info =
                            sound_info(data, 11025 + rng.below(33075), bits[rng.below(6)], channels,
                                       rng.below(10) == 0 ? 3 : kWaveFormatPcm);
                        any.Z3D_set_3D_sample_data(s, &info);
                        break;
                    }
                    case 3:
                        // A start or resume may end again: each under a callback value of its
                        // own, so that two callbacks for one value are always a fault.
                        fresh_callback(any, s);
                        any.Z3D_start_3D_sample(s);
                        break;
                    case 4:
                        any.Z3D_stop_3D_sample(s);
                        break;
                    case 5:
                        fresh_callback(any, s);
                        any.Z3D_resume_3D_sample(s);
                        break;
                    case 6:
                        any.Z3D_end_3D_sample(s);
                        break;
                    case 7:
                        if (slot.compare_exchange_strong(s, nullptr)) {
                            any.Z3D_release_3D_sample_handle(s);
                        }
                        break;
                    case 8:
                        any.Z3D_set_3D_sample_offset(s, static_cast<uint32_t>(rng.below(60000)));
                        break;
                    case 9:
                        any.Z3D_set_3D_sample_loop_block(s, rng.below(4000), rng.below(40000) - 1);
                        break;
                    default:
                        break;
                }
                w.busy.fetch_sub(1);
            } else {
                // Changes that must never end or restart a play.
                switch (op) {
                    case 10:
                        any.Z3D_set_3D_position(s, rng.between(-50, 50), rng.between(-50, 50),
                                                rng.between(-50, 50));
                        break;
                    case 11:
                        any.Z3D_set_3D_velocity_vector(s, rng.between(-0.05f, 0.05f), 0,
                                                       rng.between(-0.05f, 0.05f));
                        any.Z3D_3D_auto_update_position(s, rng.below(2));
                        break;
                    case 12:
                        any.Z3D_set_3D_sample_volume(s, rng.between(0, 1));
                        any.Z3D_set_3D_sample_distances(s, rng.between(50, 300),
                                                        rng.between(0.5f, 5));
                        any.Z3D_set_3D_sample_cone(s, rng.between(0, 360), 360,
                                                   rng.between(0, 127));
                        break;
                    case 13:
                        any.Z3D_set_3D_sample_playback_rate(s, 8000 + rng.below(40000));
                        any.Z3D_set_3D_sample_obstruction(s, rng.between(0, 1));
                        break;
                    case 14: {
                        H3DPOBJECT listener = p.Z3D_3D_open_listener();
                        p.Z3D_set_3D_position(listener, rng.between(-5, 5), 0, rng.between(-5, 5));
                        p.Z3D_set_3D_orientation(listener, 0, 0, 1, 0, 1, 0);
                        p.Z3D_set_3D_rolloff_factor(rng.between(0.5f, 2));
                        p.Z3D_3D_close_listener(listener);
                        break;
                    }
                    default:
                        break;
                }
            }
            if (held_for > 0 && --held_for == 0) VOK_unlock();
            operations_.fetch_add(1);
            progress_.fetch_add(1);
        }
        if (held_for > 0) VOK_unlock();
        doing_[index].store("finished");
    };

    auto reader = [&] {
        Rng rng(seed ^ 0x5eedu);
        while (!stop_.load()) {
            doing_[kClients].store("status");
            const int pi = rng.below(2);
            Provider& p = provider(pi);
            const int32_t active = p.Z3D_active_3D_sample_count();
            EXPECT_GE(active, 0);
            EXPECT_LE(active, 96);  // the most voices a provider has
            H3DSAMPLE s = slots_[pi][rng.below(kSlotsPerProvider)].load();
            if (s != nullptr) {
                p.Z3D_3D_sample_status(s);
                p.Z3D_3D_sample_offset(s);
                p.Z3D_3D_sample_length(s);
                p.Z3D_3D_sample_loop_count(s);
                float x = 0, y = 0, z = 0;
                p.Z3D_3D_position(s, &x, &y, &z);
                EXPECT_FALSE(std::isnan(x) || std::isnan(y) || std::isnan(z));
            }
            progress_.fetch_add(1);
            operations_.fetch_add(1);
        }
        doing_[kClients].store("finished");
    };

    auto deactivator = [&] {
        Rng rng(seed ^ 0xdeadu);
        while (!stop_.load()) {
            doing_[kClients + 1].store("waiting");
            std::this_thread::sleep_for(std::chrono::milliseconds(100 + rng.below(900)));
            if (stop_.load()) break;
            const int pi = rng.below(2);
            Provider& p = provider(pi);
            doing_[kClients + 1].store("deactivate");
            activation_[pi].busy.fetch_add(1);
            activation_[pi].epoch.fetch_add(1);
            bool held = rng.below(3) == 0;
            if (held) {
                VOK_lock();
                held_deactivations_.fetch_add(1);
            }
            int32_t result = p.Z3D_activate(0);
            if (held && result == kResultAlready) {
                // A call in flight waits for the lock: the provider stayed active.
                refused_deactivations_.fetch_add(1);
                VOK_unlock();
                held = false;
                result = p.Z3D_activate(0);
            }
            EXPECT_EQ(result, kResultDone) << zau_last_error();
            if (rng.below(2) == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(rng.below(20)));
            doing_[kClients + 1].store("activate");
            EXPECT_EQ(p.Z3D_activate(1), kResultDone) << zau_last_error();
            if (held) VOK_unlock();
            activation_[pi].busy.fetch_sub(1);
            deactivations_.fetch_add(1);
            progress_.fetch_add(1);
        }
        doing_[kClients + 1].store("finished");
    };

    std::atomic<bool> watchdog_done{false};
    std::thread watchdog([&] {
        uint64_t seen = progress_.load();
        auto last = std::chrono::steady_clock::now();
        while (!watchdog_done.load()) {
            std::this_thread::sleep_for(100ms);
            const uint64_t now_seen = progress_.load();
            if (now_seen != seen) {
                seen = now_seen;
                last = std::chrono::steady_clock::now();
                continue;
            }
            if (std::chrono::steady_clock::now() - last < kNoProgressLimit) continue;
            std::fprintf(stderr, "thread stress: no progress for %lld s (seed %u); threads:\n",
                         static_cast<long long>(kNoProgressLimit.count()), seed);
            for (int i = 0; i < kClients + 2; ++i) {
                const char* what = doing_[i].load();
                std::fprintf(stderr, "  %d: %s\n", i, what == nullptr ? "-" : what);
            }
            std::fflush(stderr);
            std::_Exit(3);  // the stuck threads cannot be joined
        }
    });

    const auto began = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int i = 0; i < kClients; ++i)
        threads.emplace_back(client, i);
    threads.emplace_back(reader);
    threads.emplace_back(deactivator);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    stop_.store(true);
    for (auto& t : threads)
        t.join();
    const double ran =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();

    // Wait for every undisturbed play to end; the watchdog fails a wait that never ends.
    auto undisturbed = [&](const Play& play) {
        return play.voice->epoch.load() == play.voice_epoch &&
               activation_[play.provider].epoch.load() == play.activation_epoch;
    };
    size_t waiting = 0;
    do {
        waiting = 0;
        for (const Play& play : plays_) {
            if (undisturbed(play) && ledger_.ends[play.id].load() == 0) ++waiting;
        }
        progress_.fetch_add(waiting == 0 ? 1 : 0);
        if (waiting > 0) std::this_thread::sleep_for(20ms);
    } while (waiting > 0);

    size_t ended_alone = 0;
    for (const Play& play : plays_) {
        if (undisturbed(play)) ++ended_alone;
    }
    for (int pi = 0; pi < 2; ++pi)
        EXPECT_EQ(deactivate(provider(pi)), kResultDone) << zau_last_error();
    const uint64_t callbacks_at_deactivation = ledger_.callbacks.load();
    std::this_thread::sleep_for(200ms);
    watchdog_done.store(true);
    watchdog.join();

    EXPECT_EQ(ledger_.callbacks.load(), callbacks_at_deactivation)
        << "end callbacks after the final deactivation";
    EXPECT_EQ(ledger_.strangers.load(), 0u) << "callbacks with a value no play was given";
    const uint32_t plays = std::min(ledger_.next.load(), kMaxPlays);
    uint32_t twice = 0;
    for (uint32_t id = 0; id < plays; ++id) {
        if (ledger_.ends[id].load() > 1) ++twice;
    }
    EXPECT_EQ(twice, 0u) << "plays that were told of their end more than once";
    EXPECT_GT(ended_alone, 0u) << "no play ran to its end undisturbed: the run shows nothing";
    std::printf(
        "thread stress: %d client threads, 1 status thread, 1 deactivating; %.1f s, "
        "%llu operations, %llu deactivations (%llu under the host lock, %llu of them refused "
        "while a call waited for it), %u callback values given, %zu plays undisturbed to their "
        "end with one callback, %llu callbacks\n",
        kClients, ran, static_cast<unsigned long long>(operations_.load()),
        static_cast<unsigned long long>(deactivations_.load()),
        static_cast<unsigned long long>(held_deactivations_.load()),
        static_cast<unsigned long long>(refused_deactivations_.load()), plays, ended_alone,
        static_cast<unsigned long long>(ledger_.callbacks.load()));
    Ledger::current() = nullptr;
    // The fixture's audit follows: no DirectSound object, host block or timer left.
}

// A load of another width on one thread gives up the voice's buffer while a setter on another
// thread sends to it: a setter that found the buffer must not call it after it is gone.
using ReloadRace = ActiveSoftwareTest;

TEST_F(ReloadRace, SettersWhileAnotherThreadChangesTheFormat) {
    const std::vector<uint8_t> data = pcm_bytes(4000);
    H3DSAMPLE s = voice_with(sw, data);
    ASSERT_NE(s, nullptr);
    std::atomic<bool> done{false};
    std::atomic<int> sets{0};
    std::thread setter([&] {
        for (int i = 0; !done.load(); ++i, sets.fetch_add(1)) {
            sw.Z3D_set_3D_sample_volume(s, (i % 10) / 10.0f);
            sw.Z3D_set_3D_sample_playback_rate(s, 11025 + i % 1000);
            sw.Z3D_set_3D_sample_cone(s, 90, 180, 0.5f);
            sw.Z3D_set_3D_position(s, 1, 0, static_cast<float>(i % 7));
            sw.Z3D_set_3D_sample_obstruction(s, 0.25f);
        }
    });
    // Each change of width makes a buffer (kept by the device for stale calls), so a few hundred.
    for (int i = 0; i < 400; ++i) {
        // Each load waits for the setter to be under way again, so the two always overlap.
        const int seen = sets.load();
        while (sets.load() < seen + 2)
            std::this_thread::yield();
        const SoundInfo info = sound_info(data, 22050, i % 2 == 0 ? 8 : 16);
        EXPECT_EQ(sw.Z3D_set_3D_sample_data(s, &info), 1) << zau_last_error();
    }
    done.store(true);
    setter.join();
    // The fixture's audit fails the test on any call through a released interface.
}

// A thread swaps each voice's end-of-sample callback and its value in pairs while the clock
// runs and the voices end over and over: every callback is called with its own value, never the
// other callback's.
using EosPairRace = ActiveSoftwareTest;

constexpr UserValue kFirstValue = 1;
constexpr UserValue kSecondValue = 2;
std::atomic<uint64_t> pair_calls{0};
std::atomic<uint64_t> pair_mismatches{0};

void FirstOfThePair(UserValue user) {
    pair_calls.fetch_add(1);
    if (user != kFirstValue) pair_mismatches.fetch_add(1);
}

void SecondOfThePair(UserValue user) {
    pair_calls.fetch_add(1);
    if (user != kSecondValue) pair_mismatches.fetch_add(1);
}

TEST_F(EosPairRace, EachCallbackGetsItsOwnValue) {
    pair_calls = 0;
    pair_mismatches = 0;
    const std::vector<uint8_t> data = pcm_bytes(64);
    std::vector<H3DSAMPLE> voices;
    for (int i = 0; i < 16; ++i) {
        voices.push_back(voice_with(sw, data));
        ASSERT_NE(voices.back(), nullptr);
        sw.Z3D_set_3D_EOS(kFirstValue, voices.back(), &FirstOfThePair);
    }
    std::atomic<bool> done{false};
    std::thread swapper([&] {
        for (bool second = true; !done.load(); second = !second) {
            for (H3DSAMPLE s : voices) {
                if (second) {
                    sw.Z3D_set_3D_EOS(kSecondValue, s, &SecondOfThePair);
                } else {
                    sw.Z3D_set_3D_EOS(kFirstValue, s, &FirstOfThePair);
                }
            }
        }
    });
    for (int round = 0; round < 4000; ++round) {
        for (H3DSAMPLE s : voices)
            sw.Z3D_start_3D_sample(s);
        for (int tick = 0; tick < 4; ++tick)
            advance(50);
    }
    done.store(true);
    swapper.join();
    EXPECT_GT(pair_calls.load(), 0u) << "no voice ended: the run shows nothing";
    EXPECT_EQ(pair_mismatches.load(), 0u) << "of " << pair_calls.load() << " callbacks";
}

}  // namespace
}  // namespace ztest
