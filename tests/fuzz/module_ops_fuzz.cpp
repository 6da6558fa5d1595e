// Operation sequences decoded from the input, run against the module file through the real host
// in virtual time, with hostile arguments: null, foreign, misaligned and stale handles, NaN and
// infinite floats, huge and negative sizes, offsets and loop blocks past the data, bits, channels
// and rates out of range. After each input both providers are deactivated and nothing may be left:
// no host block, no timer, no DirectSound object, no misuse of DirectSound.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "dsound/device.h"
#include "host/zau_testing.h"
#include "platform/zau_types.h"
#include "tests/provider_binding.h"

namespace {

// Each input is decoded byte by byte into at most 256 operations on two providers that stay loaded
// for the whole process. A first part of the input fills the foreign memory and decides which
// providers start active; after that each step draws a provider, an operation and its arguments.
// Handles, released handles and callback plans pile up during an input, so later steps and end
// callbacks can reuse what earlier ones left. At the end the injected faults are switched off
// before both providers are deactivated, and only then is anything left over counted as a failure,
// which aborts the process.
[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "module fuzz: %s\n", what.c_str());
    std::abort();
}

// One provider's entries, all bound when the module is loaded.
using Provider = provider_binding::BoundProvider;

// The input, read from the front; zeros once it is used up.
class Reader {
public:
    // The bytes are not copied, so the input must outlive the reader.
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    // Checked between steps only: an operation that runs out of bytes halfway finishes with zeros
    // as its remaining arguments.
    bool done() const { return at_ >= size_; }
    uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    // Most significant byte first: 12 34 56 78 reads as 0x12345678, and with only 12 34 left the
    // result is 0x12340000.
    uint32_t word() {
        uint32_t w = 0;
        for (int i = 0; i < 4; ++i)
            w = w << 8 | byte();
        return w;
    }
    // One byte selects the source: below 16 a table entry, below 128 a small number, otherwise
    // four more bytes taken as they are. Edge values thus cost one byte of input instead of a
    // lucky guess of four.
    int32_t integer() {
        static constexpr int32_t table[] = {
            0,     1,      -1,         2,          16384,         32768,
            65536, -32768, INT32_MAX,  INT32_MIN,  INT32_MAX - 1, INT32_MIN + 1,
            22050, 44100,  1000000000, -1000000000};
        const uint8_t pick = byte();
        if (pick < 16) return table[pick];
        // 16 to 127 become -48 to 63.
        if (pick < 128) return static_cast<int32_t>(pick) - 64;
        return static_cast<int32_t>(word());
    }
    float real() {
        const float inf = std::numeric_limits<float>::infinity();
        // Twenty entries, matching the bound of 20 below; a value added here needs that bound
        // raised as well.
        static const float table[] = {0.0f,   -0.0f, 1.0f,   -1.0f,  0.5f,    2.0f, 127.0f,
                                      360.0f, 1e38f, -1e38f, 1e-38f, 1e-45f,  inf,  -inf,
                                      NAN,    -NAN,  100.0f, 0.001f, 1000.0f, 10.0f};
        const uint8_t pick = byte();
        if (pick < 20) return table[pick];
        // 20 to 159 become -17.5 to 17.25 in quarter steps, and 90 gives 0.
        if (pick < 160) return static_cast<float>(static_cast<int>(pick) - 90) * 0.25f;
        // Any bit pattern may result, NaNs and denormals included; memcpy reinterprets the bits
        // without breaking the aliasing rules.
        const uint32_t bits = word();
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

private:
    const uint8_t* data_;
    size_t size_;
    // Never passes size_, since byte() moves it only while it is below.
    size_t at_ = 0;
};

// Used for the first open and for each reopening, so every device has the same limits.
ZauDigitalConfig output_config() {
    ZauDigitalConfig config = zau_digital_config_defaults();
    config.hw3d_buffers = 8;  // few hardware voices, so that they run out
    return config;
}

struct Host {
    Provider* providers[2] = {nullptr, nullptr};
    int32_t module = 0;
    uint32_t inputs = 0;
};

// Built once, on the first input, and kept for the life of the process; the providers are never
// deleted. Any step that fails aborts, so no input ever sees a half-built host.
Host& host() {
    static Host h = [] {
        Host made;
        ZauStartup startup = zau_startup_defaults();
        // Time moves only when an operation advances it, so an input that failed does the same
        // again when replayed.
        startup.clock = ZAU_CLOCK_VIRTUAL;
        if (zau_startup(&startup) != 1) fail(zau_last_error());
        const ZauDigitalConfig config = output_config();
        if (zau_open_digital(&config) != 1) fail(zau_last_error());
        made.module = zau_load_provider_module(ZAU_MODULE_PATH);
        if (made.module == 0) fail(std::string("loading the module: ") + zau_last_error());
        HPROVIDER handles[2] = {};
        // Exactly two, because the steps choose a provider with one bit of the input.
        if (zau_providers(handles, 2) != 2) fail("the module should register two providers");
        for (int i = 0; i < 2; ++i) {
            made.providers[i] = new Provider;
            std::string missing;
            if (!made.providers[i]->bind(handles[i], missing)) fail("no entries " + missing);
        }
        return made;
    }();
    return h;
}

// What an end callback does to its own voice, or to its provider, from inside the streaming
// service: the input chooses when it sets the callback.
struct Plan {
    Provider* provider;
    // Whatever pick_handle gave, so it may be null, stale or a voice of the other provider.
    H3DSAMPLE voice;
    // The value modulo 8 chooses the action, and bit 3 the sample width of a reload: 5 reloads
    // 16-bit data, 13 the same with 8-bit data.
    uint8_t action;
};
// Points at a local of the running input and is null between inputs, when OnEnd returns at once.
std::vector<Plan>* g_plans = nullptr;
uint8_t g_reload[4096];  // data a callback loads; lives as long as the process

// The user value is a plan's number counted from 1, so 0 can mean none: the first plan set passes
// 1 and is read from index 0.
void OnEnd(UserValue user) {
    if (g_plans == nullptr || user == 0 || user > g_plans->size()) return;
    const Plan plan = (*g_plans)[user - 1];
    Provider& p = *plan.provider;
    switch (plan.action % 8) {
        case 1:
            // The main loop's handle list is not told, so later steps go on using this voice as a
            // stale handle.
            p.Z3D_release_3D_sample_handle(plan.voice);
            break;
        case 2:
            p.Z3D_start_3D_sample(plan.voice);
            break;
        case 3:
            // Takes away the callback that is running at this moment.
            p.Z3D_set_3D_EOS(UserValue{0}, plan.voice, EndOfSampleCallback{nullptr});
            break;
        case 4:
            p.Z3D_end_3D_sample(plan.voice);
            break;
        // The voice gets new data and starts again from its own end callback. 4096 bytes at 11025
        // Hz last about 186 ms in 16 bits and 372 ms in 8, so a later advance can end it again.
        // The record is gone when this returns; only g_reload stays.
        case 5: {
            SoundInfo info{};
            info.format = kWaveFormatPcm;
            info.data = g_reload;
            info.data_len = sizeof g_reload;
            info.rate = 11025;
            info.bits = plan.action & 8 ? 8 : 16;
            info.channels = 1;
            p.Z3D_set_3D_sample_data(plan.voice, static_cast<const SoundInfo*>(&info));
            p.Z3D_start_3D_sample(plan.voice);
            break;
        }
        case 6:
            // Deactivates the whole provider from inside a callback, with its other voices
            // possibly still playing.
            p.Z3D_activate(int32_t{0});
            break;
        case 7:
            p.Z3D_set_3D_sample_loop_count(plan.voice, int32_t{2});
            break;
        default:
            break;
    }
}

// The device and its primary buffer belong to the open output and exist between inputs too;
// anything else listed counts as the module's.
std::vector<dsound::LiveObject> module_objects() {
    std::vector<dsound::LiveObject> out;
    for (const auto& o : zau_dsound_device()->live_objects()) {
        if (o.kind != "device" && o.kind != "primary") out.push_back(o);
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    Host& h = host();
    // The device keeps every released object answerable for stale calls: a new device now and
    // then, so that a long run does not grow without end. Nothing is active between inputs.
    if (++h.inputs % 500 == 0) {
        // Runs before the 500th, 1000th and so on input is decoded, with both providers inactive
        // since the end of the one before.
        zau_close_digital();
        const ZauDigitalConfig config = output_config();
        if (zau_open_digital(&config) != 1) fail(zau_last_error());
    }
    // Fetched after the possible reopening, which replaces the device.
    dsound::Device* device = zau_dsound_device();
    // The list grows over the device's whole life, so an input is judged only by what it adds.
    const size_t misuses_before = device->misuses().size();
    Reader in(input, size);

    // Data blocks live until both providers are deactivated: the module reads them in place.
    std::vector<std::vector<uint8_t>> blocks;
    // Voices of both providers share this list, and released ones are not taken out. A step can
    // therefore hand a provider the other one's voice, or release the same voice twice.
    std::vector<H3DSAMPLE> handles;
    std::vector<H3DSAMPLE> released;
    std::vector<Plan> plans;
    g_plans = &plans;
    // Memory that is no voice, filled from the input, so that code reading a handle's contents
    // meets bytes the input chose.
    uint8_t foreign[64] = {};
    for (uint8_t& b : foreign)
        b = in.byte();

    const uint8_t which = in.byte();
    for (int i = 0; i < 2; ++i) {
        // Provider 0 starts active on every input, provider 1 only when the low bit is set;
        // otherwise its entries are called inactive until operation 33 activates it.
        if (i == 0 || (which & 1) != 0) h.providers[i]->Z3D_activate(int32_t{1});
    }

    // The remainder by 8 chooses the kind of handle and the quotient the index, so half of all
    // bytes take the plain list. 28 is kind 4, index 3; with two handles that wraps to handle 1.
    auto pick_handle = [&]() -> H3DSAMPLE {
        const uint8_t pick = in.byte();
        switch (pick % 8) {
            case 0:
                return nullptr;
            case 1:
                return foreign;
            case 2:
                if (handles.empty()) return nullptr;
                // Off by 1 to 3 bytes: a byte of 18 adds 1, 10 adds 2 and 2 adds 3.
                return reinterpret_cast<uint8_t*>(handles[pick / 8 % handles.size()]) + 1 +
                       pick % 3;
            case 3:
                return released.empty() ? nullptr : released[pick / 8 % released.size()];
            default:
                return handles.empty() ? nullptr : handles[pick / 8 % handles.size()];
        }
    };

    // The limit bounds the time a long input can take.
    for (int step = 0; step < 256 && !in.done(); ++step) {
        Provider& p = *h.providers[in.byte() & 1];
        // Numbers 0 to 38 have a case of their own and 39 falls to the default, the shutdown.
        const uint8_t op = in.byte() % 40;
        switch (op) {
            case 0: {
                H3DSAMPLE s = p.Z3D_allocate_3D_sample_handle();
                // A byte divided by 8 is at most 31, so pick_handle could not reach a 33rd entry.
                // Voices beyond the limit are left for the deactivation to free.
                if (s != nullptr && handles.size() < 32) handles.push_back(s);
                break;
            }
            case 1: {
                H3DSAMPLE s = pick_handle();
                p.Z3D_release_3D_sample_handle(s);
                // Misaligned pointers are kept here as well; null and the foreign memory have
                // kinds of their own in pick_handle.
                if (s != nullptr && s != static_cast<void*>(foreign)) released.push_back(s);
                break;
            }
            case 2: {
                // The length handed over is never more than the block holds: a client that lies
                // about its own memory cannot be told from one that does not.
                const uint32_t real = in.word() % 200000;
                // When the outer vector grows it moves the blocks, but their bytes stay where they
                // are, so pointers handed over earlier remain good.
                blocks.emplace_back(real);
                // Only the first 64 bytes come from the input and the rest stay zero, so a large
                // block does not use the input up.
                for (uint32_t i = 0; i < real && i < 64; ++i)
                    blocks.back()[i] = in.byte();
                SoundInfo info{};
                info.format = in.byte() < 200 ? kWaveFormatPcm : in.integer();
                info.data = in.byte() < 240 ? blocks.back().data() : nullptr;
                // Modulo real + 1 lets the shortened length reach both 0 and the full block.
                info.data_len = in.byte() < 200 ? real : (real == 0 ? 0 : in.word() % (real + 1));
                info.rate = in.integer();
                info.bits = in.byte() < 128 ? (in.byte() < 128 ? 16 : 8) : in.integer();
                info.channels = in.byte() < 200 ? 1 : in.integer();
                H3DSAMPLE s = pick_handle();
                const SoundInfo* given = in.byte() < 250 ? &info : nullptr;
                p.Z3D_set_3D_sample_data(s, given);
                break;
            }
            case 3:
                p.Z3D_start_3D_sample(pick_handle());
                break;
            case 4:
                p.Z3D_stop_3D_sample(pick_handle());
                break;
            case 5:
                p.Z3D_resume_3D_sample(pick_handle());
                break;
            case 6:
                p.Z3D_end_3D_sample(pick_handle());
                break;
            case 7: {
                // The handle is drawn in a statement of its own because C++ leaves the order of
                // evaluating arguments open: two draws inside one call could decode the same input
                // differently under another compiler. The other cases follow the same rule.
                H3DSAMPLE s = pick_handle();
                p.Z3D_set_3D_sample_volume(s, in.real());
                break;
            }
            case 8: {
                H3DSAMPLE s = pick_handle();
                p.Z3D_set_3D_sample_playback_rate(s, in.integer());
                break;
            }
            case 9: {
                H3DSAMPLE s = pick_handle();
                // Negative numbers become huge offsets: -1 is passed as 4294967295.
                p.Z3D_set_3D_sample_offset(s, static_cast<uint32_t>(in.integer()));
                break;
            }
            case 10: {
                H3DSAMPLE s = pick_handle();
                p.Z3D_set_3D_sample_loop_count(s, in.integer());
                break;
            }
            case 11: {
                H3DSAMPLE s = pick_handle();
                const int32_t a = in.integer();
                p.Z3D_set_3D_sample_loop_block(s, a, in.integer());
                break;
            }
            case 12: {
                // The results are dropped: what counts is that each query survives any handle.
                H3DSAMPLE s = pick_handle();
                p.Z3D_3D_sample_status(s);
                p.Z3D_3D_sample_volume(s);
                p.Z3D_3D_sample_playback_rate(s);
                p.Z3D_3D_sample_offset(s);
                p.Z3D_3D_sample_length(s);
                p.Z3D_3D_sample_loop_count(s);
                p.Z3D_active_3D_sample_count();
                break;
            }
            case 13: {
                H3DSAMPLE s = pick_handle();
                const float a = in.real();
                p.Z3D_set_3D_sample_distances(s, a, in.real());
                float x = 0, y = 0;
                // Half the time one out-pointer is null.
                p.Z3D_3D_sample_distances(s, &x, in.byte() < 128 ? &y : nullptr);
                break;
            }
            case 14: {
                H3DSAMPLE s = pick_handle();
                const float a = in.real();
                const float b = in.real();
                p.Z3D_set_3D_sample_cone(s, a, b, in.real());
                float x = 0, y = 0, z = 0;
                p.Z3D_3D_sample_cone(s, &x, &y, in.byte() < 128 ? &z : nullptr);
                break;
            }
            case 15: {
                H3DSAMPLE s = pick_handle();
                p.Z3D_set_3D_sample_obstruction(s, in.real());
                break;
            }
            case 16: {
                H3DSAMPLE s = pick_handle();
                p.Z3D_set_3D_sample_occlusion(s, in.real());
                break;
            }
            case 17: {
                H3DSAMPLE s = pick_handle();
                p.Z3D_set_3D_sample_exclusion(s, in.real());
                break;
            }
            case 18:
            case 19:
            case 20:
            case 21: {
                // 3D objects: a voice, the listener, or anything pick_handle gives.
                H3DPOBJECT o = in.byte() < 64 ? p.Z3D_3D_open_listener() : pick_handle();
                // Drawn for all four operations; those that take more numbers draw them in their
                // own branch.
                const float x = in.real();
                const float y = in.real();
                const float z = in.real();
                if (op == 18) p.Z3D_set_3D_position(o, x, y, z);
                if (op == 19) p.Z3D_set_3D_velocity(o, x, y, z, in.real());
                if (op == 20) p.Z3D_set_3D_velocity_vector(o, x, y, z);
                if (op == 21) {
                    const float a = in.real();
                    const float b = in.real();
                    p.Z3D_set_3D_orientation(o, x, y, z, a, b, in.real());
                }
                break;
            }
            case 22: {
                H3DPOBJECT o = in.byte() < 64 ? p.Z3D_3D_open_listener() : pick_handle();
                float v[6] = {};
                // One flag places the nulls, and either value gives at least one: true leaves out
                // the third velocity component, false the second of the position and the fifth of
                // the orientation.
                const bool some = in.byte() < 128;
                p.Z3D_3D_position(o, &v[0], some ? &v[1] : nullptr, &v[2]);
                p.Z3D_3D_velocity(o, &v[0], &v[1], some ? nullptr : &v[2]);
                p.Z3D_3D_orientation(o, &v[0], &v[1], &v[2], &v[3], some ? &v[4] : nullptr, &v[5]);
                break;
            }
            case 23: {
                H3DPOBJECT o = in.byte() < 64 ? p.Z3D_3D_open_listener() : pick_handle();
                p.Z3D_3D_update_position(o, in.real());
                p.Z3D_3D_auto_update_position(o, in.integer());
                break;
            }
            case 24: {
                H3DSAMPLE s = pick_handle();
                const bool with = in.byte() < 200;
                // The vector may move its plans when it grows, so the callback gets a number, not
                // a pointer to its plan.
                plans.push_back(Plan{&p, s, in.byte()});
                // The size after the push is the new plan's number, so it is at least 1.
                p.Z3D_set_3D_EOS(UserValue{plans.size()}, s,
                                 with ? &OnEnd : EndOfSampleCallback{nullptr});
                break;
            }
            case 25: {
                H3DSAMPLE s = pick_handle();
                p.Z3D_3D_sample_query_attribute(s, in.integer());
                int32_t value = in.integer();
                const int32_t number = in.integer();
                const void* given = in.byte() < 128 ? &value : nullptr;
                p.Z3D_3D_set_sample_preference(s, number, given);
                break;
            }
            case 26:
                p.Z3D_set_3D_speaker_type(in.integer());
                p.Z3D_3D_speaker_type();
                break;
            case 27:
                p.Z3D_set_3D_rolloff_factor(in.real());
                p.Z3D_set_3D_doppler_factor(in.real());
                p.Z3D_set_3D_distance_factor(in.real());
                p.Z3D_3D_rolloff_factor();
                p.Z3D_3D_doppler_factor();
                p.Z3D_3D_distance_factor();
                break;
            case 28: {
                // Opening and closing are chosen apart, so a listener can be closed as an object
                // and the other way round, and half the time the pointer is swapped for any handle
                // at all.
                H3DPOBJECT o = in.byte() < 128 ? p.Z3D_3D_open_listener() : p.Z3D_3D_open_object();
                if (in.byte() < 128) o = pick_handle();
                (in.byte() < 128 ? p.Z3D_3D_close_listener : p.Z3D_3D_close_object)(o);
                break;
            }
            case 29: {
                const int32_t token = in.integer();
                p.PROVIDER_query_attribute(token);
                int32_t value = in.integer();
                const int32_t number = in.integer();
                const void* given = in.byte() < 200 ? &value : nullptr;
                p.Z3D_set_provider_preference(number, given);
                break;
            }
            case 30:
            case 31:
            case 32:
                // Up to 1020 ms in steps of 4. Three operation numbers lead here, since voices end
                // and callbacks run only as time passes.
                zau_advance(in.byte() * 4u);
                break;
            case 33:
                // Deactivation and activation at any moment; handles from before go stale.
                if (p.Z3D_activate(int32_t{0}) == 0) {
                    // The handles stay in the first list too, so ordinary picks also meet them
                    // stale.
                    released.insert(released.end(), handles.begin(), handles.end());
                }
                p.Z3D_activate(int32_t{1});
                break;
            case 34:
                if (!handles.empty()) {
                    // The attribute's value is used as a 3D buffer pointer, and is 0 when there is
                    // none. QueryInterface leads from it to the sound buffer the device is told to
                    // lose.
                    const uintptr_t b = p.Z3D_3D_sample_query_attribute(
                        handles[in.byte() % handles.size()], int32_t{2});
                    void* out = nullptr;
                    auto* b3 = reinterpret_cast<IDirectSound3DBuffer*>(b);
                    if (b3 != nullptr && b3->QueryInterface(IID_IDirectSoundBuffer, &out) >= 0) {
                        auto* buffer = static_cast<IDirectSoundBuffer*>(out);
                        device->lose_buffer(buffer);
                        // Gives back the reference QueryInterface added; kept, it would show up as
                        // an object left after deactivation.
                        buffer->Release();
                    }
                }
                break;
            case 35:
                device->stall(in.byte() * 10u);
                break;
            case 36:
                // 0 switches the fault off again, as the end of the input does.
                device->fail_create_buffer(in.byte() % 4);
                break;
            case 37:
                zau_mem_fail_nth(in.byte() % 4);
                break;
            case 38:
                p.Z3D_startup();
                p.Z3D_error();
                break;
            default:
                p.Z3D_shutdown();
                break;
        }
    }

    // Faults still pending are cleared first, so they hit neither the deactivation nor the next
    // input.
    device->stall(0);
    device->fail_create_buffer(0);
    zau_mem_fail_nth(0);
    // Both, whatever the input chose at its start, since operation 33 may have activated either
    // one.
    for (int i = 0; i < 2; ++i)
        h.providers[i]->Z3D_activate(int32_t{0});
    // Not before the deactivation, so a callback run by it still finds its plan, and before the
    // vector goes out of scope.
    g_plans = nullptr;
    std::string left;
    for (const auto& o : module_objects())
        left += " " + o.kind;
    if (!left.empty()) fail("DirectSound objects left after deactivation:" + left);
    // The count can be compared with zero, not with a figure from before, because an input that
    // left a block would already have aborted.
    if (zau_mem_live_blocks() != 0) fail("host blocks left after deactivation");
    if (zau_timer_count() != 0) fail("timers left after deactivation");
    const auto misuses = device->misuses();
    if (misuses.size() != misuses_before) fail("DirectSound misuse: " + misuses.back());
    return 0;
}
