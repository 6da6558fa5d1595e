// Seeded random operation sequences on both providers in virtual time, with faults injected at
// random (buffer creation and host allocation failures, lost buffers, stalled cursors, a refused
// listener, failing 3D interfaces and caps, the clock crossing 2^32), and the invariants checked
// after every step: valid state words, the active count, no buffer shared by two voices, at most
// one end callback per play, every play the client left alone ended with one callback, and
// nothing left after deactivation. Some loads are bursts of format switches (8- and 16-bit mono
// data at the rates games use); the DirectSound buffers held and the heap stay flat over the run.
// Now and then an end callback tries to unload the module or close the output (both refused from
// inside the streaming routine) or deactivates its own provider.
//
// ZAU_SOAK_SEQUENCES sets how many sequences run (default 2000; 400 under AddressSanitizer, 100
// under ThreadSanitizer); ZAU_SOAK_SEED runs that one sequence alone, as the failure message
// says, and ZAU_SOAK_TRACE=1 prints its steps. ZAU_SOAK_OPENAL=1 places the sound with OpenAL Soft
// instead of the null renderer, without the clock's jumps (and wraps) between sequences.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/buffer_node.h"
#include "core/voice_table.h"
#include "tests/heap_in_use.h"
#include "tests/module/fixture.h"

namespace ztest {
namespace {

constexpr int kSteps = 60;
// A few seconds in CI in every build: the sanitizers run it several (ThreadSanitizer some 35)
// times slower.
#if defined(__SANITIZE_THREAD__)
constexpr uint32_t kDefaultSequences = 100;
#elif defined(__SANITIZE_ADDRESS__)
constexpr uint32_t kDefaultSequences = 400;
#else
constexpr uint32_t kDefaultSequences = 2000;
#endif

uint32_t env_number(const char* name, uint32_t fallback) {
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0') return fallback;
    return static_cast<uint32_t>(std::strtoul(text, nullptr, 10));
}

enum Fault {
    kCreateFails,
    kHostAllocFails,
    kQuery3DFails,
    kBufferLost,
    kAllBuffersLost,
    kStall,
    kListenerRefused,
    kCapsFail,
    kClockWrap,
    kFaultKinds
};
constexpr const char* kFaultNames[kFaultKinds] = {
    "creation failure", "host allocation failure", "3D interface refused", "lost buffer",
    "all buffers lost", "stalled cursors",         "listener refused",     "caps failure",
    "clock wrap"};

// One play: started with a callback whose user value is its id + 1.
struct Play {
    int provider;
    H3DSAMPLE voice;
    bool finite;             // a loop count other than 0
    bool left_alone = true;  // nothing the client did since could end or restart it
    bool lost = false;       // its buffer was lost before or while it played
    int ends = 0;
};

// End callbacks land here; the soak runs on one thread.
std::vector<Play>* g_plays = nullptr;
int g_strangers = 0;
// What an end callback may go on to do, with the play's provider; null: nothing.
void (*g_after_end)(int provider) = nullptr;

void OnEnd(UserValue user) {
    const auto id = static_cast<size_t>(user);
    if (g_plays == nullptr || id == 0 || id > g_plays->size()) {
        ++g_strangers;
        return;
    }
    ++(*g_plays)[id - 1].ends;
    if (g_after_end != nullptr) g_after_end((*g_plays)[id - 1].provider);
}

enum CallbackAction { kUnloadInCallback, kCloseInCallback, kDeactivateInCallback, kActionKinds };
constexpr const char* kActionNames[kActionKinds] = {"unload", "close", "deactivation"};

// Weights of the operations by their index in the names below: plays and time often, so that
// plays run to their end between the interruptions.
constexpr std::array<uint32_t, 16> kWeights = {4, 3, 3, 12, 2, 2, 2, 2, 2, 1, 1, 3, 3, 16, 1, 5};

class FaultSoak : public ModuleTest {
protected:
    struct Rng {
        std::mt19937 engine;
        explicit Rng(uint32_t seed) : engine(seed) {}
        uint32_t below(uint32_t n) { return engine() % n; }
        bool chance(uint32_t percent) { return below(100) < percent; }
    };

    Provider& provider(int i) { return i == 0 ? sw : hw; }

    static int pick_operation(Rng& rng, size_t handles) {
        if (handles < 2 && rng.chance(50)) return 0;
        uint32_t total = 0;
        for (uint32_t w : kWeights)
            total += w;
        uint32_t at = rng.below(total);
        int op = 0;
        while (at >= kWeights[static_cast<size_t>(op)]) {
            at -= kWeights[static_cast<size_t>(op)];
            ++op;
        }
        return op;
    }

    // Runs one sequence; returns "" or what went wrong first.
    std::string run_sequence(uint32_t seed);
    std::string check_invariants(const char* after);
    std::string audit_after_deactivation();
    void end_plays_of(H3DSAMPLE s);
    void note_fault(Fault f) {
        ++faults_[f];
        if (trace_) std::printf("  fault: %s\n", kFaultNames[f]);
    }
    // A start or resume under a callback of its own, followed when the voice then plays.
    template <typename Begin>
    void follow_play(int pi, H3DSAMPLE s, Begin begin);
    void activate_with_faults(int pi, Rng& rng);
    // Run inside an end callback of provider `pi`, with the sequence's own random numbers.
    void act_in_callback(int pi);
    // Loads `s` over and over, 8 and 16 bits in turn, at rates of the seed's choosing.
    void switch_formats(Provider& p, H3DSAMPLE s, const std::vector<uint8_t>& data, Rng& rng);

    std::array<uint64_t, kFaultKinds> faults_{};
    uint64_t steps_ = 0;
    uint64_t plays_total_ = 0;
    uint64_t plays_ended_alone_ = 0;  // left alone and told of their end once
    uint64_t plays_lost_ended_ = 0;   // of those, plays whose buffer was lost
    std::vector<Play> plays_;
    std::vector<H3DSAMPLE> handles_[2];  // every handle allocated since the last activation
    bool active_[2] = {false, false};
    std::map<H3DSAMPLE, size_t> playing_;  // voice -> index of its current play
    std::set<H3DSAMPLE> refused_;          // voices whose last load was refused
    std::set<H3DSAMPLE> lost_;             // voices whose buffer has been lost
    std::vector<std::vector<uint8_t>> sounds_;
    Rng* sequence_rng_ = nullptr;   // while a sequence runs
    std::string callback_failure_;  // what an action in a callback found wrong
    std::array<uint64_t, kActionKinds> callback_actions_{};
    static FaultSoak* running_;  // whose act_in_callback g_after_end reaches
    bool trace_ = false;
    bool openal_ = false;  // ZAU_SOAK_OPENAL=1  // ZAU_SOAK_TRACE=1: every step on standard output
};

FaultSoak* FaultSoak::running_ = nullptr;

void FaultSoak::act_in_callback(int pi) {
    if (sequence_rng_ == nullptr || !sequence_rng_->chance(8)) return;
    const auto action = static_cast<CallbackAction>(sequence_rng_->below(kActionKinds));
    ++callback_actions_[action];
    if (trace_) std::printf("  in an end callback: %s\n", kActionNames[action]);
    switch (action) {
        case kUnloadInCallback:
            zau_unload_provider_module(module_id_);
            if (zau_providers(nullptr, 0) != 2) {
                callback_failure_ += "an unload from inside an end callback was done; ";
            }
            break;
        case kCloseInCallback:
            zau_close_digital();
            if (device() == nullptr) {
                callback_failure_ += "the output closed under an active provider; ";
            }
            break;
        default:
            if (provider(pi).Z3D_activate(0) != kResultDone) {
                callback_failure_ += "a deactivation from inside an end callback failed: " +
                                     std::string(zau_last_error()) + "; ";
            }
            active_[pi] = false;
            for (H3DSAMPLE h : handles_[pi])
                end_plays_of(h);
            break;
    }
}

// Whatever the client does to a voice that could end or restart its current play.
void FaultSoak::end_plays_of(H3DSAMPLE s) {
    auto it = playing_.find(s);
    if (it == playing_.end()) return;
    plays_[it->second].left_alone = false;
    playing_.erase(it);
}

template <typename Begin>
void FaultSoak::follow_play(int pi, H3DSAMPLE s, Begin begin) {
    end_plays_of(s);
    plays_.push_back(Play{pi, s, false});
    provider(pi).Z3D_set_3D_EOS(static_cast<UserValue>(plays_.size()), s, &OnEnd);
    begin();
    const auto* voice = static_cast<const Sample3D*>(s);
    Play& play = plays_.back();
    play.finite = voice->loop_count != 0;
    play.lost = lost_.count(s) != 0;
    if (voice->state == SampleState::Playing) {
        playing_[s] = plays_.size() - 1;
    } else {
        play.left_alone = false;
    }
}

void FaultSoak::activate_with_faults(int pi, Rng& rng) {
    Provider& p = provider(pi);
    const bool refuse = rng.chance(10);
    const bool caps = pi == 1 && rng.chance(10);
    if (refuse) {
        device()->refuse_listener(true);
        note_fault(kListenerRefused);
    }
    if (caps) {
        device()->fail_get_caps(true);
        note_fault(kCapsFail);
    }
    const int32_t result = p.Z3D_activate(1);
    device()->refuse_listener(false);
    device()->fail_get_caps(false);
    if (refuse || caps) {
        EXPECT_EQ(result, kResultDevice) << "activation under a refused listener or caps";
        if (result == kResultDone) p.Z3D_activate(0);
        return;
    }
    EXPECT_EQ(result, kResultDone) << zau_last_error();
    active_[pi] = result == kResultDone;
    handles_[pi].clear();
}

void FaultSoak::switch_formats(Provider& p, H3DSAMPLE s, const std::vector<uint8_t>& data,
                               Rng& rng) {
    static constexpr int32_t kRates[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000};
    const uint32_t loads = 2 + rng.below(9);
    int32_t bits = rng.chance(50) ? 8 : 16;
    for (uint32_t i = 0; i < loads; ++i, bits = 24 - bits) {
        const SoundInfo info = sound_info(data, kRates[rng.below(7)], bits);
        if (p.Z3D_set_3D_sample_data(s, &info) == 1) {
            refused_.erase(s);
        } else {
            refused_.insert(s);
        }
    }
}

std::string FaultSoak::check_invariants(const char* after) {
    std::ostringstream out;
    std::set<const BufferNode*> nodes;
    std::set<const IDirectSoundBuffer*> buffers;
    for (int pi = 0; pi < 2; ++pi) {
        if (!active_[pi]) continue;
        int32_t playing = 0;
        std::set<H3DSAMPLE> seen;
        for (H3DSAMPLE s : handles_[pi]) {
            if (!seen.insert(s).second) continue;
            const auto* voice = static_cast<const Sample3D*>(s);
            const uint32_t state = voice->state;
            if (state != SampleState::Free && state != SampleState::Done &&
                state != SampleState::Playing && state != SampleState::Stopped &&
                state != (SampleState::Playing | SampleState::EndNotified)) {
                out << "invalid state word " << state << " after " << after << "; ";
            }
            if (state == SampleState::Playing) ++playing;
            if (state == SampleState::Free || voice->buffer == nullptr) continue;
            if (!nodes.insert(voice->buffer).second) out << "a buffer node shared by two voices; ";
            if (voice->buffer->owner != voice) out << "a voice's node names another owner; ";
            if (voice->buffer->buffer != nullptr && !buffers.insert(voice->buffer->buffer).second) {
                out << "a DirectSound buffer shared by two voices; ";
            }
        }
        const int32_t counted = provider(pi).Z3D_active_3D_sample_count();
        if (counted != playing) {
            out << provider(pi).name() << ": active count " << counted << " with " << playing
                << " voices playing, after " << after << "; ";
        }
    }
    for (size_t i = 0; i < plays_.size(); ++i) {
        if (plays_[i].ends > 1)
            out << "play " << i << " told of its end " << plays_[i].ends << " times; ";
    }
    if (g_strangers != 0) out << "an end callback with a value no play was given; ";
    return out.str();
}

std::string FaultSoak::audit_after_deactivation() {
    std::ostringstream out;
    for (const auto& o : module_objects())
        out << "left alive: " << o.kind << " (refs " << o.references << "); ";
    if (zau_mem_live_blocks() != 0) out << zau_mem_live_blocks() << " host blocks not freed; ";
    if (zau_timer_count() != 0) out << zau_timer_count() << " timers not released; ";
    if (device()->held_buffers() > dsound::kReleasedBuffersKept) {
        out << device()->held_buffers() << " DirectSound buffers still held; ";
    }
    for (const auto& m : device()->misuses())
        out << "DirectSound misuse: " << m << "; ";
    return out.str();
}

std::string FaultSoak::run_sequence(uint32_t seed) {
    Rng rng(seed);
    plays_.clear();
    playing_.clear();
    refused_.clear();
    lost_.clear();
    g_strangers = 0;
    g_plays = &plays_;
    sequence_rng_ = &rng;
    callback_failure_.clear();
    running_ = this;
    g_after_end = [](int provider) { running_->act_in_callback(provider); };

    // The clock at a place of the seed's choosing, often just before it wraps. Nothing is active
    // between sequences, so the jump runs no timer.
    const bool wrap = rng.chance(30);
    const uint32_t target = wrap ? 0u - (1 + rng.below(4000)) : rng.engine();
    // OpenAL Soft would render all the time jumped over: it only follows the clock.
    if (!openal_) {
        if (wrap) note_fault(kClockWrap);
        advance(target - now());
    }

    for (int pi = 0; pi < 2; ++pi) {
        if (pi == 0 || rng.chance(60)) activate_with_faults(pi, rng);
    }
    std::string failure = check_invariants("activation");

    const char* names[] = {"allocate",   "load",    "refused load", "play",   "start", "stop",
                           "resume",     "end",     "release",      "offset", "loop",  "move",
                           "properties", "advance", "reactivate",   "fault"};
    for (int step = 0; step < kSteps && failure.empty(); ++step, ++steps_) {
        const int pi = rng.chance(50) ? 0 : 1;
        Provider& p = provider(pi);
        std::vector<H3DSAMPLE>& mine = handles_[pi];
        H3DSAMPLE s = mine.empty() ? nullptr : mine[rng.below(static_cast<uint32_t>(mine.size()))];
        const int op = pick_operation(rng, mine.size());
        if (op == 0) {
            H3DSAMPLE got = p.Z3D_allocate_3D_sample_handle();
            if (got != nullptr) mine.push_back(got);
        } else if (op == 13) {
            advance(1 + rng.below(400));
        } else if (op == 14) {
            if (active_[pi]) {
                EXPECT_EQ(p.Z3D_activate(0), kResultDone);
                active_[pi] = false;
                for (H3DSAMPLE h : mine)
                    end_plays_of(h);
                if (!active_[1 - pi] && failure.empty()) failure = audit_after_deactivation();
            }
            activate_with_faults(pi, rng);
        } else if (op == 15) {
            switch (rng.below(5)) {
                case 0:
                    device()->fail_create_buffer(1 + rng.below(3));
                    note_fault(kCreateFails);
                    break;
                case 1:
                    zau_mem_fail_nth(1 + rng.below(3));
                    note_fault(kHostAllocFails);
                    break;
                case 2:
                    device()->fail_query_3d_buffer(1 + rng.below(2));
                    note_fault(kQuery3DFails);
                    break;
                case 3:
                    if (s != nullptr && buffer(p, s) != nullptr) {
                        device()->lose_buffer(buffer(p, s));
                        note_fault(kBufferLost);
                        lost_.insert(s);
                        if (auto it = playing_.find(s); it != playing_.end()) {
                            plays_[it->second].lost = true;
                        }
                    } else if (rng.chance(20)) {
                        device()->lose_all_buffers();
                        note_fault(kAllBuffersLost);
                        for (int other = 0; other < 2; ++other)
                            lost_.insert(handles_[other].begin(), handles_[other].end());
                        for (auto& [voice, index] : playing_)
                            plays_[index].lost = true;
                    }
                    break;
                default:
                    device()->stall(50 + rng.below(1500));
                    note_fault(kStall);
                    break;
            }
        } else if (s != nullptr) {
            const auto& data = sounds_[rng.below(static_cast<uint32_t>(sounds_.size()))];
            switch (op) {
                case 1:
                case 2: {
                    end_plays_of(s);
                    if (op == 1 && rng.chance(25)) {
                        switch_formats(p, s, data, rng);
                        break;
                    }
                    const int32_t bits[] = {8, 16, 0, 4, 24, 32, -16};
                    const int32_t b = op == 1 ? (rng.chance(50) ? 8 : 16) : bits[rng.below(7)];
                    SoundInfo info =
                        sound_info(data, 11025 + static_cast<int32_t>(rng.below(33076)), b);
                    if (op == 2 && rng.chance(30)) info.format = 2;
                    if (op == 2 && rng.chance(20)) info.channels = 2;
                    if (p.Z3D_set_3D_sample_data(s, &info) == 1) {
                        refused_.erase(s);
                    } else {
                        refused_.insert(s);
                    }
                    break;
                }
                case 3: {
                    // A load, a callback and a start: a play the soak follows.
                    end_plays_of(s);
                    const SoundInfo info =
                        sound_info(data, 11025 + static_cast<int32_t>(rng.below(33076)),
                                   rng.chance(50) ? 8 : 16);
                    if (p.Z3D_set_3D_sample_data(s, &info) != 1) {
                        refused_.insert(s);
                        break;
                    }
                    refused_.erase(s);
                    const int32_t loops =
                        rng.chance(10) ? 0 : 1 + static_cast<int32_t>(rng.below(3));
                    p.Z3D_set_3D_sample_loop_count(s, loops);
                    follow_play(pi, s, [&] { p.Z3D_start_3D_sample(s); });
                    break;
                }
                case 4:
                    follow_play(pi, s, [&] { p.Z3D_start_3D_sample(s); });
                    // Refused data would play with no buffer and never end.
                    if (refused_.count(s) != 0 &&
                        static_cast<const Sample3D*>(s)->state == SampleState::Playing) {
                        failure = "a voice whose last load was refused started playing";
                    }
                    break;
                case 5:
                    end_plays_of(s);
                    p.Z3D_stop_3D_sample(s);
                    break;
                case 6:
                    follow_play(pi, s, [&] { p.Z3D_resume_3D_sample(s); });
                    break;
                case 7:
                    end_plays_of(s);
                    p.Z3D_end_3D_sample(s);
                    break;
                case 8:
                    end_plays_of(s);
                    p.Z3D_release_3D_sample_handle(s);
                    break;
                case 9:
                    end_plays_of(s);
                    p.Z3D_set_3D_sample_offset(s, rng.below(50000));
                    break;
                case 10:
                    end_plays_of(s);
                    p.Z3D_set_3D_sample_loop_block(s, static_cast<int32_t>(rng.below(30000)),
                                                   static_cast<int32_t>(rng.below(40000)) - 1);
                    break;
                case 11:
                    p.Z3D_set_3D_position(s, 1.0f * rng.below(100), 0, -1.0f * rng.below(100));
                    p.Z3D_set_3D_velocity_vector(s, 0.01f * rng.below(5), 0, 0);
                    p.Z3D_3D_auto_update_position(s, static_cast<int32_t>(rng.below(2)));
                    break;
                default:
                    p.Z3D_set_3D_sample_volume(s, 0.01f * rng.below(101));
                    p.Z3D_set_3D_sample_playback_rate(
                        s, 11025 + static_cast<int32_t>(rng.below(33076)));
                    p.Z3D_set_3D_sample_distances(s, 10.0f + rng.below(300), 1.0f);
                    p.Z3D_set_3D_sample_cone(s, 1.0f * rng.below(361), 360, 0.01f * rng.below(128));
                    break;
            }
        }
        if (trace_) {
            std::printf("step %d at %u ms: %s on %s voice %p (state %u)\n", step, now(), names[op],
                        pi == 0 ? "software" : "hardware", s,
                        s == nullptr ? 0u : static_cast<const Sample3D*>(s)->state);
        }
        if (failure.empty()) failure = callback_failure_;
        if (failure.empty()) failure = check_invariants(names[op]);
    }

    // The faults end; every play the client left alone must now end, with one callback.
    device()->fail_create_buffer(0);
    device()->fail_query_3d_buffer(0);
    device()->stall(0);
    zau_mem_fail_nth(0);
    for (int tick = 0; tick < 300 && failure.empty(); ++tick) {
        advance(50);
        failure = callback_failure_ + check_invariants("the wait for the ends");
    }
    if (failure.empty()) {
        std::ostringstream out;
        for (size_t i = 0; i < plays_.size(); ++i) {
            const Play& play = plays_[i];
            if (!play.left_alone || !play.finite || play.ends != 0 || !active_[play.provider])
                continue;
            out << "play " << i << " (" << provider(play.provider).name()
                << ") left alone, never told of its end; ";
        }
        failure = out.str();
        plays_total_ += plays_.size();
        for (const Play& play : plays_) {
            plays_ended_alone_ += play.left_alone && play.ends == 1 ? 1 : 0;
            plays_lost_ended_ += play.left_alone && play.lost && play.ends == 1 ? 1 : 0;
        }
    }
    for (int pi = 0; pi < 2; ++pi) {
        if (!active_[pi]) continue;
        EXPECT_EQ(provider(pi).Z3D_activate(0), kResultDone);
        active_[pi] = false;
    }
    if (failure.empty()) failure = audit_after_deactivation();
    if (failure.empty()) failure = check_invariants("deactivation");
    g_plays = nullptr;
    g_after_end = nullptr;
    sequence_rng_ = nullptr;
    return failure;
}

TEST_F(FaultSoak, RandomSequencesKeepTheInvariants) {
    trace_ = env_number("ZAU_SOAK_TRACE", 0) != 0;
    openal_ = env_number("ZAU_SOAK_OPENAL", 0) != 0;
    if (openal_) {
        ZauDigitalConfig config = zau_digital_config_defaults();
        config.renderer = ZAU_RENDER_OPENAL;
        config.sink = ZAU_SINK_MEMORY;
        config.hw3d_buffers = 16;
        reopen_output(config);
    }
    for (uint32_t i = 0; i < 5; ++i)
        sounds_.push_back(pcm_bytes(1000 + i * 9000, i));

    const char* one = std::getenv("ZAU_SOAK_SEED");
    const uint32_t base = one != nullptr && *one != '\0' ? env_number("ZAU_SOAK_SEED", 0) : 0x50a4u;
    const uint32_t count =
        one != nullptr && *one != '\0' ? 1 : env_number("ZAU_SOAK_SEQUENCES", kDefaultSequences);
    uint32_t failed = 0;
    // The heap once the stores that only fill up (OpenAL Soft's, the soak's own) have filled.
    const uint32_t warm = count / 10;
    size_t heap_warm = 0;
    for (uint32_t i = 0; i < count && failed < 3; ++i) {
        if (i == warm) heap_warm = heap::in_use();
        const uint32_t seed = base + i * 2654435761u;
        const std::string failure = run_sequence(seed);
        if (!failure.empty()) {
            ++failed;
            ADD_FAILURE() << "sequence with seed " << seed << " (ZAU_SOAK_SEED=" << seed
                          << " runs it alone): " << failure;
        }
    }
    uint64_t total = 0;
    std::ostringstream list;
    for (int f = 0; f < kFaultKinds; ++f) {
        total += faults_[f];
        list << " " << kFaultNames[f] << " " << faults_[f] << ";";
    }
    std::printf(
        "fault soak: %u sequences, %llu steps, %llu plays (%llu left alone and ended with "
        "one callback, %llu of them on a lost buffer), %llu faults injected:%s\n",
        count, static_cast<unsigned long long>(steps_),
        static_cast<unsigned long long>(plays_total_),
        static_cast<unsigned long long>(plays_ended_alone_),
        static_cast<unsigned long long>(plays_lost_ended_), static_cast<unsigned long long>(total),
        list.str().c_str());
    std::printf(
        "fault soak: in end callbacks, %llu unloads and %llu closes refused, %llu "
        "deactivations\n",
        static_cast<unsigned long long>(callback_actions_[kUnloadInCallback]),
        static_cast<unsigned long long>(callback_actions_[kCloseInCallback]),
        static_cast<unsigned long long>(callback_actions_[kDeactivateInCallback]));
    EXPECT_GT(total, 0u);
    EXPECT_GT(plays_ended_alone_, 0u) << "no play ran to its end: the soak shows nothing";
    // Not with OpenAL Soft: the memory sink keeps every frame rendered.
    if (count >= 20 && failed == 0 && !openal_) {
        // A buffer or node kept per load would be some 0.6 KB, 9 KB a sequence.
        const long long grown =
            static_cast<long long>(heap::in_use()) - static_cast<long long>(heap_warm);
        EXPECT_LT(grown, 256 * 1024) << "the heap grew over " << count - warm << " sequences";
    }
}

}  // namespace
}  // namespace ztest
