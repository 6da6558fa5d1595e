// The seam between the software DirectSound and whatever makes its buffers audible. The device
// keeps DirectSound's semantics (ring buffers, cursors, statuses, parameter sets, deferred commit);
// a renderer only consumes bytes from each buffer's Stream and places them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "dsound/eax/eax_records.h"
#include "platform/dsound_api.h"

namespace dsound {

// How a sample is coded: integers (8 bits unsigned, 16 signed), 32-bit IEEE floats, or the
// 8-bit companding codes a primary buffer may be given.
enum class Coding : uint8_t { pcm, ieee_float, alaw, mulaw };

struct Format {
    uint32_t rate = 22050;
    uint16_t channels = 1;
    uint16_t bits = 16;
    Coding coding = Coding::pcm;

    uint32_t block_align() const { return uint32_t{channels} * (bits / 8u); }
    uint32_t bytes_per_second() const { return rate * block_align(); }
};

// Everything a renderer needs to place one secondary buffer, as committed (deferred settings are
// applied by the device before a renderer sees them).
struct VoiceParams {
    LONG volume = 0;  // hundredths of a decibel, -10000..0
    LONG pan = 0;     // -10000..10000
    DWORD frequency = 22050;
    bool spatial = false;      // DSBCAPS_CTRL3D
    bool mute_at_max = false;  // DSBCAPS_MUTE3DATMAXDISTANCE
    DS3DBUFFER params3d{};     // valid when spatial

    // Its paths into the environment, once the device has one.
    Eax3Buffer eax = kEaxBufferDefaults;
};

struct ListenerParams {
    DS3DLISTENER params{};
};

// One secondary buffer's ring and cursors, shared by every renderer so the arithmetic is written
// once. All calls are made with the device lock held.
class Stream {
public:
    virtual ~Stream() = default;

    // Copies up to `bytes` from the write cursor on (the data handed to the renderer) and moves the
    // write cursor past them; a non-looping buffer gives fewer bytes at its end. Returns the count.
    // Whole blocks only; never more than the ring holds unplayed; nothing while the device is
    // stalled or the buffer stopped. `out` may be null: the bytes are taken without a copy.
    virtual uint32_t feed(void* out, uint32_t bytes) = 0;

    // As feed(), but without the copy where the bytes lie in one run of the ring: returns where
    // they are (valid until the next call on the stream), or copies them into `scratch` (room
    // for `bytes`) and returns that. `taken` gets the count.
    virtual const uint8_t* feed_view(uint8_t* scratch, uint32_t bytes, uint32_t& taken) {
        taken = feed(scratch, bytes);
        return scratch;
    }

    // Moves the play cursor by `bytes` the renderer has played (whole blocks, rounded down; at most
    // queued()); a non-looping buffer stops when its play cursor reaches the end, and its play
    // cursor then reads 0.
    virtual void consume(uint32_t bytes) = 0;

    // Bytes fed but not yet consumed.
    virtual uint32_t queued() const = 0;

    // The renderer dropped what it was fed and not yet played (it must queue it again, coded
    // differently): the next feed starts at the play cursor again.
    virtual void unfeed() = 0;

    virtual bool playing() const = 0;
    virtual const Format& format() const = 0;
};

// The renderer's side of one secondary buffer.
class Voice {
public:
    virtual ~Voice() = default;

    virtual void set_params(const VoiceParams& params) = 0;

    // The device discarded what was queued (Stop, SetCurrentPosition, Restore, loss): drop any
    // audio already taken from the stream and not yet heard.
    virtual void flush() = 0;
};

// The device holds its lock for every call it makes into a renderer or a voice. A real-time
// renderer's own thread takes the same lock around its work with streams and voices.
class Renderer {
public:
    virtual ~Renderer() = default;

    virtual void set_device_lock(std::recursive_mutex& lock) { (void)lock; }

    // The stream outlives the voice.
    virtual std::unique_ptr<Voice> create_voice(Stream& stream, const VoiceParams& params) = 0;

    virtual void set_listener(const ListenerParams& listener) = 0;
    // The listener's environmental reverb, committed. Until the first call every voice stays
    // dry: a client that never asks for an environment hears none.
    virtual void set_environment(const Eax3Listener& environment) { (void)environment; }
    // Empty when the output follows; else why it could not (also one of warnings()), and the
    // output goes on as it was.
    virtual std::string set_speaker_config(DWORD config) = 0;
    virtual std::string set_output_format(const Format& format) = 0;
    // The primary buffer's volume: a gain on everything output, in hundredths of a decibel.
    virtual void set_output_volume(LONG volume) = 0;

    // True for a real-time renderer, driven by its own thread: advance and advance_us do nothing.
    virtual bool paces_itself() const { return false; }
    // Virtual time: advance the output by `ms`, consuming from every playing stream. A real-time
    // renderer is driven by its own thread and ignores this.
    virtual void advance(uint32_t ms) = 0;
    // The same in microseconds. A renderer that counts frames takes every one; the others are
    // moved by whole milliseconds, the rest carried to the next step.
    virtual void advance_us(uint64_t us) {
        carried_us_ += us;
        for (uint64_t ms = carried_us_ / 1000; ms > 0;) {
            const auto step = static_cast<uint32_t>(std::min<uint64_t>(ms, UINT32_MAX));
            advance(step);
            ms -= step;
        }
        carried_us_ %= 1000;
    }

    // Why the output stopped for good (the sound system went away or froze, or the sink could
    // not be opened); empty while it plays.
    virtual std::string failure() const { return {}; }
    // What the output quietly did other than asked (headphones without HRTF at this rate, say),
    // each once, in order.
    virtual std::vector<std::string> warnings() const { return {}; }
    // The frames per second the output runs at, where that can differ from the rate asked (a
    // playback device takes its sound system's); 0: the rate asked.
    virtual uint32_t output_rate() const { return 0; }
    // Real time: lets the device play out what it was given, fading out its last milliseconds,
    // and returns once that has been heard. Called without the device lock, which the renderer's
    // thread goes on taking meanwhile.
    virtual void finish() {}
    // Real time: stops the renderer's own thread for good, as the process ends; nothing is fed or
    // asked of the sound system from then on. Called without the device lock.
    virtual void stop() {}

private:
    uint64_t carried_us_ = 0;  // less than a millisecond not yet passed on to advance()
};

// Cursors advance by device time x frequency; nothing is heard.
std::unique_ptr<Renderer> make_null_renderer();

}  // namespace dsound
