#include "dsound/openal/openal_renderer.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

#include "dsound/openal/device_watch.h"
#include "dsound/openal/openal_voice.h"
#include "dsound/openal/spatial_mapping.h"

namespace dsound {

namespace {

// Output is mixed this much at a time, and each source is fed about this much ahead of what it
// has played: the write cursor's lead.
constexpr uint32_t kPeriodMs = 10;
constexpr uint32_t kLeadMs = 10;
// A playback device mixes one update (about 23 ms) at a time on its own schedule: each source is
// kept that much ahead of what it has mixed and of its cursor (cursor_pace.h), and no more, so
// the write cursor leads by about one update and a block.
constexpr uint32_t kRealTimeLeadMs = 0;
// Far shorter than kRealTimeLeadMs, so a pass skipped because the device lock was taken leaves
// plenty queued. The same interval paces the polling in wait_unless_failed().
constexpr auto kFeederInterval = std::chrono::milliseconds(5);

constexpr const char* kDefaultResampler = "11th order Sinc";

// The longest finish() waits for what a playback device holds to be heard.
constexpr std::chrono::milliseconds kLongestDrain{500};

const char* layout_name(DWORD speaker_config) {
    switch (DSSPEAKER_CONFIG(speaker_config)) {
        case DSSPEAKER_QUAD:
            return "quad";
        case DSSPEAKER_SURROUND:
            return "surround";
        case DSSPEAKER_5POINT1:
            return "5.1";
        case DSSPEAKER_7POINT1:
            return "7.1";
        default:
            return nullptr;
    }
}

std::string speakers_name(DWORD speaker_config) {
    if (const char* layout = layout_name(speaker_config)) return layout;
    switch (DSSPEAKER_CONFIG(speaker_config)) {
        case DSSPEAKER_HEADPHONE:
            return "headphones";
        case DSSPEAKER_MONO:
            return "mono";
        default:
            return "stereo";
    }
}

// The constructor applies this without the orientation test in set_listener(), so front and top
// must be usable as they stand. They match the initial last_front_ and last_top_.
ListenerParams default_listener() {
    ListenerParams l;
    l.params.dwSize = sizeof(DS3DLISTENER);
    l.params.vOrientFront = {0.0f, 0.0f, 1.0f};
    l.params.vOrientTop = {0.0f, 1.0f, 0.0f};
    l.params.flDistanceFactor = DS3D_DEFAULTDISTANCEFACTOR;
    l.params.flRolloffFactor = DS3D_DEFAULTROLLOFFFACTOR;
    l.params.flDopplerFactor = DS3D_DEFAULTDOPPLERFACTOR;
    return l;
}

// The squared length of front x top, which is zero when either vector is zero or the two are
// parallel. Front (0,0,1) with top (0,2,0) gives cx = -2 and a sum of 4, so it passes without
// being normalised; top (0,0,1) gives 0 and fails. A NaN component also fails, since the
// comparison is then false.
bool usable_orientation(const DS3DLISTENER& l) {
    const D3DVECTOR& f = l.vOrientFront;
    const D3DVECTOR& t = l.vOrientTop;
    const float cx = f.y * t.z - f.z * t.y;
    const float cy = f.z * t.x - f.x * t.z;
    const float cz = f.x * t.y - f.y * t.x;
    return cx * cx + cy * cy + cz * cz > 1e-12f;
}

class OpenALRenderer final : public Renderer {
public:
    OpenALRenderer(const OpenALConfig& config, std::shared_ptr<VoiceHost> host)
        : host_(std::move(host)),
          sink_(config.sink ? config.sink : &null_sink_),
          speaker_config_(config.speaker_config),
          rate_(config.output.rate) {
        // The listener is sent before deferral begins. From defer_updates() on, source and
        // listener changes collect until a render period, a feeder pass or finish() processes
        // them.
        host_->listener = default_listener();
        CurrentContext current(*host_->output);
        apply_listener();
        host_->output->functions().defer_updates();
        check_output();
    }

    // The output is made once and never replaced: read without the device lock.
    bool hrtf_active() const { return host_->output->hrtf_active(); }

    ~OpenALRenderer() override {
        stop();
        if (failed_) host_->output->abandon();
    }

    void stop() override {
        stop_ = true;
        if (feeder_.joinable()) feeder_.join();
    }

    std::string failure() const override {
        std::lock_guard hold(status_mutex_);
        return failure_;
    }

    std::vector<std::string> warnings() const override {
        std::lock_guard hold(status_mutex_);
        return warnings_;
    }

    uint32_t output_rate() const override { return host_->output->device_rate(); }

    void finish() override {
        AlOutput& out = *host_->output;
        // A joinable feeder also proves that device_lock_ has been set, which the lock below
        // relies on.
        if (!out.real_time() || !feeder_.joinable()) return;
        // What was mixed before now is heard after the device's latency and the update being
        // played; the sources go on meanwhile, so the scene's last milliseconds are heard.
        const auto latency = std::chrono::milliseconds(out.latency_ns().value_or(0) / 1'000'000);
        const auto update = std::chrono::milliseconds(out.update_ms());
        // With 40 ms latency and 20 ms updates this waits 60 ms, and the wait after the fade 80
        // ms. The cap keeps a huge reported latency from stalling the caller.
        const auto drain = std::min<std::chrono::milliseconds>(latency + update, kLongestDrain);
        if (!wait_unless_failed(drain)) return;
        {
            // OpenAL Soft ramps a gain change over its next mix, so this is a short fade.
            std::lock_guard hold(*device_lock_);
            CurrentContext current(out);
            alListenerf(AL_GAIN, 0.0f);
            out.functions().process_updates();
            out.functions().defer_updates();
        }
        // One update longer than the first wait, because the fade itself takes a mix before it
        // starts through the device's latency.
        wait_unless_failed(
            std::min<std::chrono::milliseconds>(latency + 2 * update, kLongestDrain));
    }

    void set_device_lock(std::recursive_mutex& lock) override {
        if (!host_->output->real_time() || feeder_.joinable() || stop_) return;
        device_lock_ = &lock;
        feeder_ = std::thread([this] { feed_loop(); });
    }

    std::unique_ptr<Voice> create_voice(Stream& stream, const VoiceParams& params) override {
        auto voice = std::make_unique<OpenALVoice>(stream, params, host_);
        // A voice that got no source never joined host_->voices, so dropping it here leaves no
        // dangling pointer in the list.
        if (!voice->valid()) return nullptr;
        return voice;
    }

    void set_listener(const ListenerParams& listener) override {
        host_->listener = listener;
        if (!usable_orientation(listener.params)) {
            // Keep the last orientation OpenAL can use rather than a degenerate one.
            host_->listener.params.vOrientFront = last_front_;
            host_->listener.params.vOrientTop = last_top_;
        }
        // Voices are only marked here and recompute their settings at the next service(), so
        // several listener moves within one period cost one update per voice.
        CurrentContext current(*host_->output);
        apply_listener();
        for (OpenALVoice* v : host_->voices)
            v->refresh();
    }

    void set_environment(const Eax3Listener& environment) override {
        CurrentContext current(*host_->output);
        if (!host_->environment) {
            host_->efx = load_efx(alcGetContextsDevice(host_->output->context()));
            if (!host_->efx.loaded()) {
                add_warnings(
                    {"environment: this OpenAL has no ALC_EXT_EFX, so nothing is "
                     "heard of it"});
                return;
            }
            host_->environment = std::make_unique<EnvironmentReverb>(*host_->output, host_->efx);
            if (!host_->environment->valid()) {
                add_warnings(
                    {"environment: OpenAL gave no effect slot, so nothing is heard of "
                     "it"});
            }
            for (OpenALVoice* v : host_->voices)
                v->refresh();
        }
        host_->environment->apply(environment);
    }

    std::string set_speaker_config(DWORD config) override {
        if (config == speaker_config_) return {};
        speaker_config_ = config;
        return reset_output("speakers " + speakers_name(config));
    }

    std::string set_output_format(const Format& format) override {
        if (format.rate == rate_ || format.rate == 0) return {};
        rate_ = format.rate;
        return reset_output("rate " + std::to_string(rate_) + " Hz");
    }

    void set_output_volume(LONG volume) override {
        // The gain is deferred like other properties and is heard from the next processed batch.
        CurrentContext current(*host_->output);
        alListenerf(AL_GAIN, volume_to_gain(volume));
    }

    bool paces_itself() const override { return host_->output->real_time(); }
    void advance(uint32_t ms) override { advance_us(uint64_t{ms} * 1000); }

    // Every frame that has ended by the new time is rendered, so a step that ends between two
    // milliseconds ends at the frame it falls in.
    void advance_us(uint64_t us) override {
        AlOutput& out = *host_->output;
        if (out.real_time()) return;
        CurrentContext current(out);
        // Total time is converted, not each step, so rounding never accumulates. At 44100 Hz, 15
        // ms gives a target of 661 (661.5 cut down), rendered as 441 + 220 frames; 1 ms more gives
        // 705, so 44 frames follow.
        advanced_us_ += us;
        const uint64_t target = advanced_us_ * out.rate() / 1000000;
        const auto period = static_cast<uint32_t>(out.rate() * kPeriodMs / 1000);
        while (rendered_frames_ < target) {
            const auto frames =
                static_cast<uint32_t>(std::min<uint64_t>(period, target - rendered_frames_));
            render_period(frames);
        }
    }

private:
    void apply_listener() {
        const ListenerSettings s = map_listener(host_->listener);
        alListenerfv(AL_POSITION, s.position.data());
        alListenerfv(AL_ORIENTATION, s.orientation.data());
        // Whatever reaches this point has passed the orientation test or is the default, so it can
        // serve as the fallback for a later degenerate one.
        last_front_ = host_->listener.params.vOrientFront;
        last_top_ = host_->listener.params.vOrientTop;
    }

    // `asked` names the change, for the warning if the output cannot follow it. What was asked
    // is kept, so the next change asks for both.
    std::string reset_output(const std::string& asked) {
        AlOutput& out = *host_->output;
        CurrentContext current(out);
        std::string error;
        if (!out.reset(rate_, speaker_config_, &error)) {
            std::string why = asked + ": " + error + ", so the output stays at " +
                              std::to_string(out.rate()) + " Hz in " +
                              std::to_string(out.channel_count()) + " channels";
            add_warnings({why});
            return why;
        }
        check_output();
        // Frames from here on are counted at the new rate.
        advanced_us_ = 0;
        rendered_frames_ = 0;
        sink_open_ = false;
        sink_failed_ = false;
        for (OpenALVoice* v : host_->voices)
            v->reapply();
        return {};
    }

    // The order matters: service() queues enough audio and sends changed settings,
    // process_updates() makes them take effect together, and only then is the period mixed.
    // collect() comes after the mix because it reads how far each source has played, which moves
    // the play cursor.
    void render_period(uint32_t frames) {
        AlOutput& out = *host_->output;
        const AlFunctions& fn = out.functions();
        for (OpenALVoice* v : host_->voices)
            v->service(frames, kLeadMs);
        fn.process_updates();
        mix_.resize(size_t{frames} * out.channel_count());
        out.render(mix_.data(), frames);
        fn.defer_updates();
        for (OpenALVoice* v : host_->voices)
            v->collect();
        rendered_frames_ += frames;
        write_sink(frames);
    }

    void write_sink(uint32_t frames) {
        AlOutput& out = *host_->output;
        if (!sink_open_ && !sink_failed_) {
            std::string error;
            sink_open_ = sink_->open(out.rate(), out.channel_count(), &error);
            sink_failed_ = !sink_open_;
            if (sink_failed_) {
                // Nothing more is heard: the output has failed, not only warned.
                std::string why =
                    "the output could not be opened (" + error + "), so nothing rendered is kept";
                add_warnings({why});
                std::lock_guard hold(status_mutex_);
                failure_ = std::move(why);
            }
        }
        if (sink_open_) sink_->write(mix_.data(), frames);
    }

    // Records, once each, what the output does other than asked.
    void check_output() {
        const AlOutput& out = *host_->output;
        std::vector<std::string> found;
        if (out.hrtf_asked() && !out.hrtf_active()) {
            found.push_back("headphones: OpenAL Soft has no HRTF data for " +
                            std::to_string(out.device_rate()) +
                            " Hz output, so this is plain stereo");
        }
        if (out.real_time() && out.device_rate() != rate_) {
            found.push_back("rate: the sound device plays at " + std::to_string(out.device_rate()) +
                            " Hz, not the " + std::to_string(rate_) +
                            " Hz asked for (a playback device takes the rate its sound system, "
                            "or the HRTF data set, gives)");
        }
        const char* layout = layout_name(speaker_config_);
        if (out.real_time() && layout) {
            found.push_back(std::string("speakers ") + layout +
                            ": OpenAL Soft 1.19 cannot ask a playback device for a layout, so "
                            "this plays in the sound system's own (render it to a file for " +
                            layout + ")");
        }
        add_warnings(std::move(found));
    }

    void add_warnings(std::vector<std::string> found) {
        std::lock_guard hold(status_mutex_);
        for (std::string& w : found) {
            if (std::find(warnings_.begin(), warnings_.end(), w) == warnings_.end()) {
                warnings_.push_back(std::move(w));
            }
        }
    }

    // False if the output failed during the wait.
    bool wait_unless_failed(std::chrono::milliseconds wait) {
        const auto until = std::chrono::steady_clock::now() + wait;
        while (std::chrono::steady_clock::now() < until) {
            if (failed_) return false;
            std::this_thread::sleep_for(kFeederInterval);
        }
        return !failed_;
    }

    // One look at the playback device; true when it has failed for good.
    bool watch_device() {
        const AlOutput& out = *host_->output;
        const std::string why =
            watch_.look(out.connected(), out.clock_ns(), std::chrono::steady_clock::now());
        if (why.empty()) return false;
        {
            std::lock_guard hold(status_mutex_);
            failure_ = why;
        }
        // Set after the reason is stored, so a thread that sees the flag finds failure() already
        // filled in.
        failed_ = true;
        return true;
    }

    void feed_loop() {
        while (!stop_) {
            // A device that went away or froze takes no more: its sources are left as they are.
            if (watch_device()) return;
            // try_lock: the device may hold its lock while it destroys this renderer.
            if (device_lock_->try_lock()) {
                {
                    AlOutput& out = *host_->output;
                    CurrentContext current(out);
                    const auto now = PaceClock::now();
                    const auto update_frames =
                        static_cast<uint32_t>(std::ceil(out.update_seconds() * out.rate()));
                    for (OpenALVoice* v : host_->voices)
                        v->collect(now);
                    for (OpenALVoice* v : host_->voices)
                        v->service(update_frames, kRealTimeLeadMs);
                    host_->output->functions().process_updates();
                    host_->output->functions().defer_updates();
                }
                device_lock_->unlock();
            }
            std::this_thread::sleep_for(kFeederInterval);
        }
    }

    // Shared with each voice, so a voice that outlives the renderer still has a context in which
    // to delete its source and buffers.
    std::shared_ptr<VoiceHost> host_;
    NullSink null_sink_;
    // Never null: without a configured sink it points at null_sink_ in this same object, so the
    // mix is simply discarded.
    Sink* sink_;
    bool sink_open_ = false;
    bool sink_failed_ = false;
    DWORD speaker_config_;
    uint32_t rate_;
    D3DVECTOR last_front_{0.0f, 0.0f, 1.0f};
    D3DVECTOR last_top_{0.0f, 1.0f, 0.0f};
    // Totals since the last output reset, used only in virtual time.
    uint64_t advanced_us_ = 0;
    uint64_t rendered_frames_ = 0;
    std::vector<float> mix_;

    std::recursive_mutex* device_lock_ = nullptr;
    std::thread feeder_;
    std::atomic<bool> stop_{false};

    DeviceWatch watch_;  // the feeder's
    std::atomic<bool> failed_{false};
    // Guards failure_ and warnings_. Lock order: the device lock, then this one; nothing is
    // taken while it is held.
    mutable std::mutex status_mutex_;
    std::string failure_;
    std::vector<std::string> warnings_;
};

}  // namespace

std::unique_ptr<Renderer> make_openal_renderer(const OpenALConfig& config, std::string* error) {
    std::string local;
    std::string& err = error ? *error : local;
    if (config.output.rate < 8000 || config.output.rate > 192000) {
        err = "output rate " + std::to_string(config.output.rate) + " Hz is out of range";
        return nullptr;
    }
    auto host = std::make_shared<VoiceHost>();
    host->block_frames = std::bit_ceil(std::max<uint32_t>(config.feed_block_frames, 1));
    host->output = AlOutput::open(config.real_time, config.output.rate, config.speaker_config,
                                  OutputChoice{config.device, config.hrtf, config.hrtf_use}, &err);
    if (!host->output) return nullptr;

    const std::string wanted = config.resampler.empty() ? kDefaultResampler : config.resampler;
    std::vector<std::string> names;
    host->resampler = host->output->find_resampler(wanted, &names);
    if (host->resampler < 0) {
        err = "OpenAL Soft has no resampler named \"" + wanted + "\"; it offers:";
        for (const std::string& n : names)
            err += " \"" + n + "\"";
        return nullptr;
    }
    return std::make_unique<OpenALRenderer>(config, std::move(host));
}

bool openal_hrtf_active(const Renderer& renderer) {
    const auto* openal = dynamic_cast<const OpenALRenderer*>(&renderer);
    return openal != nullptr && openal->hrtf_active();
}

}  // namespace dsound
