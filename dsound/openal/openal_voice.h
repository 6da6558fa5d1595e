// One secondary buffer as an OpenAL source, fed from the buffer's Stream in small queued blocks.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "dsound/openal/cursor_pace.h"
#include "dsound/openal/efx.h"
#include "dsound/openal/environment_reverb.h"
#include "dsound/openal/openal_output.h"
#include "dsound/openal/spatial_mapping.h"
#include "dsound/openal/voice_paths.h"
#include "dsound/renderer.h"

namespace dsound {

class OpenALVoice;

// What every voice of one renderer shares. Held by the renderer and by each voice, so the
// OpenAL context lives until the last of them is gone. Guarded by the device lock.
struct VoiceHost {
    std::unique_ptr<AlOutput> output;
    ALint resampler = 0;
    uint32_t block_frames = 1024;  // a power of two
    ListenerParams listener;
    std::vector<OpenALVoice*> voices;
    EfxFunctions efx;
    // Made at the device's first environment; every 3D voice sends to it from then on.
    std::unique_ptr<EnvironmentReverb> environment;
    // Scratch for the block being fed (a ring's wrap, a conversion to floats): voices are fed one
    // at a time under the device lock, so one pair serves them all.
    std::vector<uint8_t> feed_raw;
    std::vector<float> feed_converted;
};

class OpenALVoice final : public Voice {
public:
    OpenALVoice(Stream& stream, const VoiceParams& params, std::shared_ptr<VoiceHost> host);
    ~OpenALVoice() override;

    // False when OpenAL had no source left to give.
    bool valid() const { return source_ != 0; }

    // Kept until the next service(): OpenAL applies changes only at the next period anyway, and
    // sending them there needs no context switch per call and sends a setting changed several
    // times between two periods once.
    void set_params(const VoiceParams& params) override;
    void flush() override;

    // The listener moved: distance-dependent settings (Doppler, mute at max distance) change at
    // the next service().
    void refresh();
    // The output was reopened: settings that depend on its layout change.
    void reapply();

    // Before mixing `out_frames` output frames: tops the queue up to that much and `lead_ms`
    // more, and starts or stops the source as the stream plays or not. Sends the settings that
    // changed since the last period first.
    void service(uint32_t out_frames, uint32_t lead_ms);

    // After mixing: hands what OpenAL has played back to the stream (the play cursor) and
    // recycles the finished blocks. In real time the cursor is paced between OpenAL's mixes
    // (cursor_pace.h) from the clock at `now`.
    void collect(PaceClock::time_point now = {});

private:
    struct Block {
        ALuint buffer;
        uint32_t frames;
    };

    // What service() feeds up to and in what blocks, kept while its inputs stay the same.
    struct Sizing {
        float pitch = -1.0f;
        uint32_t out_frames = 0;
        uint32_t lead_ms = 0;
        uint32_t out_rate = 0;
        uint64_t target = 0;
        uint64_t start_extra = 0;  // real time, while the cursor runs by the clock
        uint32_t block = 0;
    };

    void apply();
    // True while a 2D voice's new gain and pitch wait for its queued blocks of the old pan.
    bool hold_settings();
    void send(const SourceSettings& s, bool all);
    // The direct filter and the send to the environment (voice_paths.cpp).
    void apply_environment();
    bool feed_block(uint32_t frames);
    void drop_queue();

    Stream& stream_;
    std::shared_ptr<VoiceHost> host_;
    VoiceParams params_;
    ALuint source_ = 0;
    float pitch_ = 1.0f;
    bool direct_ = false;  // 2D: fed as panned float stereo, played on the front speakers
    bool direct_channels_ = false;
    // What OpenAL was last told, so an update sends only what changed: every property call
    // takes the context's locks.
    SourceSettings sent_;
    float sent_pitch_ = 1.0f;
    bool sent_valid_ = false;
    bool dirty_ = false;           // params_ or the listener changed since the last apply()
    bool source_playing_ = false;  // since our last alSourcePlay, until it ran dry or was stopped
    std::vector<ALuint> unqueued_ids_;
    Sizing sizing_;
    std::unique_ptr<VoicePaths> paths_;  // while the voice sends to an environment

    std::deque<Block> queue_;
    std::vector<ALuint> spare_;
    // Frames since the last flush: fed to OpenAL, unqueued after playing, handed to consume().
    uint64_t fed_ = 0;
    uint64_t unqueued_ = 0;
    uint64_t played_ = 0;
    // What OpenAL had mixed at the last collect(), and the cursor's pacing (real time).
    uint64_t mixed_ = 0;
    CursorPace pace_;
    bool clocked_ = false;
    bool held_ = false;       // settings wait until OpenAL nears held_from_ (hold_settings)
    uint64_t held_from_ = 0;  // the first frame fed with the new pan  // the device has not run
                              // yet, or stalled (cursor_pace.h)
};

}  // namespace dsound
