#include "dsound/openal/openal_voice.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "dsound/openal/sample_coding.h"
#include "dsound/openal/spatial_mapping.h"

namespace dsound {

namespace {

// Blocks hold at least this much audio at the rate they are consumed, and 3D blocks at least
// the renderer's block size. 2D blocks stay small: their pan is baked in, and heard only after
// what was queued before.
constexpr uint32_t kBlockMs = 10;
constexpr uint32_t kMinBlockFrames = 32;
// Real time: blocks of about this much, so what is queued ahead of the cursor (the write
// cursor's lead) stays within OpenAL's update and one block; 2 ms blocks took more CPU time
// (10.0 against 8.9 % of a core for 96 sources) for 1 to 3 ms of lead.
constexpr uint32_t kRealTimeBlockMs = 5;
// Updates a starting device mixes at once beyond the first (its sound server's whole buffer).
constexpr double kStartUpdates = 3;
// Beyond the mix itself, so the resampler never reads past the end of the queue.
constexpr uint32_t kResamplerPadding = 32;

// OpenAL Soft steps through a source in fixed point, 12 fraction bits, the step rounded from
// pitch x source rate / output rate: a pitch that gives the same step sounds the same. (A finer
// stepping would miss changes below 1/4096 of a step, under a cent.)
constexpr double kStepOne = 4096.0;
// Where a rounding of ours might fall on the other side of OpenAL's, the pitch is sent.
constexpr double kStepMargin = 1.0 / 64;

bool same_step(float a, float b, double rate_ratio) {
    const double x = a * rate_ratio * kStepOne;
    const double y = b * rate_ratio * kStepOne;
    const double rx = std::floor(x + 0.5);
    if (rx != std::floor(y + 0.5)) return false;
    return std::abs(x - rx) < 0.5 - kStepMargin && std::abs(y - rx) < 0.5 - kStepMargin;
}

}  // namespace

OpenALVoice::OpenALVoice(Stream& stream, const VoiceParams& params, std::shared_ptr<VoiceHost> host)
    : stream_(stream), host_(std::move(host)), params_(params) {
    CurrentContext current(*host_->output);
    alGetError();
    alGenSources(1, &source_);
    if (alGetError() != AL_NO_ERROR) {
        source_ = 0;
        return;
    }
    alSourcei(source_, AL_SOURCE_RESAMPLER_SOFT, host_->resampler);
    host_->voices.push_back(this);
    apply();
}

OpenALVoice::~OpenALVoice() {
    if (!source_) return;
    CurrentContext current(*host_->output);
    alSourceStop(source_);
    alSourcei(source_, AL_BUFFER, 0);
    alDeleteSources(1, &source_);
    paths_.reset();
    for (const Block& b : queue_)
        alDeleteBuffers(1, &b.buffer);
    if (!spare_.empty()) alDeleteBuffers(static_cast<ALsizei>(spare_.size()), spare_.data());
    std::erase(host_->voices, this);
}

void OpenALVoice::set_params(const VoiceParams& params) {
    if (!source_) return;
    params_ = params;
    dirty_ = true;
}

void OpenALVoice::refresh() {
    if (source_ && params_.spatial) dirty_ = true;
}

void OpenALVoice::reapply() {
    if (source_) apply();
}

void OpenALVoice::apply() {
    dirty_ = false;
    const SourceSettings s = map_source(params_, host_->listener, stream_.format().rate);
    // Blocks queued in one coding cannot be followed by blocks in the other: what was queued is
    // dropped and fed again from the play cursor.
    const bool direct = plays_direct(params_);
    if (direct != direct_ && (!queue_.empty() || fed_ != 0)) {
        drop_queue();
        stream_.unfeed();
    }
    direct_ = direct;
    // A mono output has no front pair for direct channels; there the stereo source is mixed down.
    const bool direct_channels = direct_ && host_->output->channel_count() > 1;
    const bool all = !sent_valid_;
    if (all || direct_channels != direct_channels_) {
        alSourcei(source_, AL_DIRECT_CHANNELS_SOFT, direct_channels ? AL_TRUE : AL_FALSE);
        direct_channels_ = direct_channels;
    }
    send(s, all);
    apply_environment();
    sent_ = s;
    sent_.pitch = sent_pitch_;
    sent_valid_ = true;
    pitch_ = sent_pitch_;
}

void OpenALVoice::send(const SourceSettings& s, bool all) {
    const SourceSettings& o = sent_;
    if (all || s.relative != o.relative) {
        alSourcei(source_, AL_SOURCE_RELATIVE, s.relative ? AL_TRUE : AL_FALSE);
    }
    if (all || s.position != o.position) alSourcefv(source_, AL_POSITION, s.position.data());
    if (all || s.direction != o.direction) alSourcefv(source_, AL_DIRECTION, s.direction.data());
    auto set = [&](ALenum param, float value, float old) {
        if (all || value != old) alSourcef(source_, param, value);
    };
    set(AL_CONE_INNER_ANGLE, s.inner_angle, o.inner_angle);
    set(AL_CONE_OUTER_ANGLE, s.outer_angle, o.outer_angle);
    set(AL_CONE_OUTER_GAIN, s.outer_gain, o.outer_gain);
    set(AL_REFERENCE_DISTANCE, s.reference_distance, o.reference_distance);
    set(AL_MAX_DISTANCE, s.max_distance, o.max_distance);
    set(AL_ROLLOFF_FACTOR, s.rolloff, o.rolloff);
    set(AL_GAIN, s.gain, o.gain);
    // Doppler moves the pitch a little every period; a move OpenAL would not hear is not sent.
    const double ratio = static_cast<double>(stream_.format().rate) / host_->output->rate();
    if (all || (s.pitch != o.pitch && !same_step(s.pitch, o.pitch, ratio))) {
        alSourcef(source_, AL_PITCH, s.pitch);
        sent_pitch_ = s.pitch;
    }
}

void OpenALVoice::flush() {
    if (!source_) return;
    CurrentContext current(*host_->output);
    drop_queue();
}

void OpenALVoice::drop_queue() {
    source_playing_ = false;
    alSourceStop(source_);
    alSourcei(source_, AL_BUFFER, 0);
    for (const Block& b : queue_)
        spare_.push_back(b.buffer);
    queue_.clear();
    fed_ = unqueued_ = played_ = mixed_ = 0;
    pace_ = CursorPace{};
    clocked_ = false;
    held_ = false;
}

bool OpenALVoice::feed_block(uint32_t frames) {
    const Format& f = stream_.format();
    const uint32_t align = f.block_align();
    if (align == 0) return false;
    std::vector<uint8_t>& raw = host_->feed_raw;
    std::vector<float>& converted = host_->feed_converted;
    raw.resize(size_t{frames} * align);
    uint32_t taken = 0;
    // Straight from the ring where it can be: OpenAL copies the block anyway.
    const uint8_t* data = stream_.feed_view(raw.data(), frames * align, taken);
    const uint32_t got = taken / align;
    if (got == 0) return false;

    ALuint buffer;
    if (spare_.empty()) {
        alGenBuffers(1, &buffer);
    } else {
        buffer = spare_.back();
        spare_.pop_back();
    }
    const auto rate = static_cast<ALsizei>(f.rate);
    if (direct_) {
        // A 3D buffer's pan (IDirectSound lets one have the control) is never heard.
        const PanGains pan = pan_gains(params_.spatial ? 0 : params_.pan);
        converted.resize(size_t{got} * 2);
        for (uint32_t i = 0; i < got; ++i) {
            const uint32_t first = i * f.channels;
            const float left = sample_at(data, first, f);
            const float right = f.channels == 2 ? sample_at(data, first + 1, f) : left;
            converted[size_t{i} * 2] = left * pan.left;
            converted[size_t{i} * 2 + 1] = right * pan.right;
        }
        alBufferData(buffer, AL_FORMAT_STEREO_FLOAT32, converted.data(),
                     static_cast<ALsizei>(converted.size() * sizeof(float)), rate);
    } else if (const ALenum as_is = queued_format(f); as_is != 0 && f.channels == 1) {
        alBufferData(buffer, as_is, data, static_cast<ALsizei>(got * align), rate);
    } else {
        // A stereo 3D buffer (IDirectSound takes them) is placed as its mono mixdown.
        converted.resize(got);
        mono_floats(data, got, f, converted.data());
        alBufferData(buffer, AL_FORMAT_MONO_FLOAT32, converted.data(),
                     static_cast<ALsizei>(converted.size() * sizeof(float)), rate);
    }
    alSourceQueueBuffers(source_, 1, &buffer);
    queue_.push_back({buffer, got});
    fed_ += got;
    return got == frames;
}

bool OpenALVoice::hold_settings() {
    // A 2D buffer's pan is in the blocks fed from now on; OpenAL would apply a new gain or pitch
    // at its next mix, ahead of the blocks already queued. In real time (a queue of about an
    // update) they wait until OpenAL is within half an update of the first block of the new pan,
    // so volume, pan and frequency set together are heard together.
    if (!host_->output->real_time() || !direct_ || plays_direct(params_) != direct_ ||
        !stream_.playing()) {
        return false;
    }
    const double half_update =
        0.5 * host_->output->update_seconds() * stream_.format().rate * pitch_;
    if (!held_) {
        if (static_cast<double>(fed_) <= static_cast<double>(mixed_) + half_update) return false;
        held_ = true;
        held_from_ = fed_;
    }
    if (static_cast<double>(held_from_) > static_cast<double>(mixed_) + half_update) return true;
    held_ = false;
    return false;
}

void OpenALVoice::service(uint32_t out_frames, uint32_t lead_ms) {
    if (!source_) return;
    if (dirty_ && !hold_settings()) apply();
    if (!stream_.playing()) {
        if (!queue_.empty() || fed_ != 0) drop_queue();
        return;
    }
    const uint32_t out_rate = host_->output->rate();
    Sizing& z = sizing_;
    if (z.pitch != pitch_ || z.out_frames != out_frames || z.lead_ms != lead_ms ||
        z.out_rate != out_rate) {
        z = {pitch_, out_frames, lead_ms, out_rate};
        const double rate_in = static_cast<double>(stream_.format().rate) * pitch_;
        const double wanted_s = static_cast<double>(out_frames) / out_rate + lead_ms / 1000.0;
        z.target = static_cast<uint64_t>(std::ceil(wanted_s * rate_in)) + kResamplerPadding;
        z.start_extra = static_cast<uint64_t>(
            std::ceil(kStartUpdates * host_->output->update_seconds() * rate_in));
        // A power of two, so blocks keep their size (and OpenAL its storage) while Doppler
        // moves the pitch a little.
        const bool real_time = host_->output->real_time();
        const uint32_t least = direct_ || real_time ? kMinBlockFrames : host_->block_frames;
        const uint32_t block_ms = real_time ? kRealTimeBlockMs : kBlockMs;
        z.block = std::bit_ceil(
            std::max(least, static_cast<uint32_t>(std::ceil(rate_in * block_ms / 1000.0))));
    }
    // Counted from the cursor, which runs up to an update ahead of what OpenAL mixed
    // (cursor_pace.h), or from what was mixed where the cursor lags it (OpenAL mixed more than an
    // update at once): counted from the cursor alone, the next mix then ran dry now and then. A
    // device that has not run yet takes several updates at once when it starts.
    const uint64_t target = clocked_ ? z.target + z.start_extra : z.target;
    while (fed_ - std::max(played_, mixed_) < target) {
        if (!feed_block(z.block)) break;
    }

    if (!source_playing_ && !queue_.empty()) {
        alSourcePlay(source_);
        source_playing_ = true;
        // The cursor counts from here, not from the next round's collect().
        if (host_->output->real_time() && !pace_.started) {
            begin_pace(pace_, mixed_, PaceClock::now());
        }
    }
}

void OpenALVoice::collect(PaceClock::time_point now) {
    if (!source_ || queue_.empty()) return;
    // Counted from the oldest block still queued, finished or not. One query a period: the
    // finished blocks follow from it.
    ALint offset = 0;
    alGetSourcei(source_, AL_SAMPLE_OFFSET, &offset);
    uint64_t at = unqueued_ + static_cast<uint64_t>(std::max(offset, 0));
    bool dry = false;
    if (offset <= 0) {
        // At the very start, or stopped because it played every block it was given.
        ALint processed = 0;
        alGetSourcei(source_, AL_BUFFERS_PROCESSED, &processed);
        dry = static_cast<size_t>(processed) >= queue_.size();
    }
    if (dry) {
        at = fed_;
        source_playing_ = false;
    }
    at = std::min(at, fed_);
    mixed_ = at;
    uint64_t cursor = at;
    if (host_->output->real_time()) {
        if (dry) {
            pace_ = CursorPace{};  // it starts again from where it ran out
            clocked_ = false;
        } else {
            PaceInput in;
            in.mixed = at;
            in.fed = fed_;
            in.rate = static_cast<double>(stream_.format().rate) * pitch_;
            in.update_s = host_->output->update_seconds();
            in.now = now;
            const PaceStep step = pace(pace_, in);
            cursor = std::max(played_, step.cursor);
            clocked_ = step.clocked;
            // The device stands still (starting, or stalled): the source goes on from the cursor
            // once it runs, so what it plays matches what the client reads.
            if (step.seek && cursor > unqueued_ && cursor < fed_) {
                alSourcei(source_, AL_SAMPLE_OFFSET, static_cast<ALint>(cursor - unqueued_));
                mixed_ = at = cursor;
            }
        }
    }
    if (cursor > played_) {
        const uint64_t frames = cursor - played_;
        played_ = cursor;
        stream_.consume(static_cast<uint32_t>(frames * stream_.format().block_align()));
    }

    // A block is surely finished once the read position is past its end.
    size_t finished = 0;
    uint64_t end = unqueued_;
    for (const Block& b : queue_) {
        end += b.frames;
        if (!(end < at || dry)) break;
        ++finished;
    }
    // Finished blocks are taken back two at a time (or all once dry), halving the unqueue calls;
    // a finished block left queued changes nothing heard, and offsets count it.
    if (finished == 0 || (finished == 1 && !dry)) return;
    unqueued_ids_.resize(finished);
    alSourceUnqueueBuffers(source_, static_cast<ALsizei>(finished), unqueued_ids_.data());
    for (size_t i = 0; i < finished; ++i) {
        unqueued_ += queue_.front().frames;
        spare_.push_back(queue_.front().buffer);
        queue_.pop_front();
    }
}

}  // namespace dsound
