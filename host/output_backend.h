// What DigitalOutput asks of the DirectSound it runs on: the software DirectSound with its sink
// (Linux), or the system's with its window (Windows). DigitalOutput owns the rules (when to open,
// close, release and reacquire, and what is refused while providers hold objects); a back end
// only makes and drops what it is told to. Every call is made with DigitalOutput's lock held.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/clock.h"
#include "host/zau.h"
#include "platform/dsound_api.h"

namespace dsound {
class Device;
}

namespace zau {

class OutputBackend {
public:
    virtual ~OutputBackend() = default;

    // The back end's own checks of an otherwise valid configuration: false with `why`, the text
    // that follows "zau_open_digital: ".
    virtual bool check(const ZauDigitalConfig& config, std::string* why) = 0;
    // What outlives a release (the sink, the window), made from a checked configuration; false
    // with `error`, the whole error text.
    virtual bool open(const ZauDigitalConfig& config, std::string* error) = 0;
    // The device goes, then what open() made.
    virtual void close() = 0;

    // Makes the device anew; false with `error`, and no device.
    virtual bool acquire(std::string* error) = 0;
    virtual void drop_device() = 0;
    virtual bool has_device() const = 0;
    // How many objects of the device others hold (0: none), and how the refusal counts them:
    // "3 DirectSound object(s) of the output".
    virtual int held_by_others() const = 0;
    virtual std::string held_text(int held) const = 0;

    // Without new references; null without a device.
    virtual IDirectSound* direct_sound() const = 0;
    virtual IDirectSoundBuffer* primary_buffer() const = 0;

    virtual std::string failure() const = 0;
    virtual std::string warnings() const = 0;  // one per line
    virtual uint32_t rate() const = 0;         // while open
    virtual void finish() = 0;
    // Moves the output on to the clock's `now_us`; false when its output plays on its own clock
    // and needs no such step.
    virtual bool follow_clock(uint64_t now_us) = 0;

    // The software DirectSound and its memory sink; null and 0 on the system's.
    virtual dsound::Device* software_device() const = 0;
    virtual uint32_t memory_output(const float** samples, int32_t* channels) const = 0;
};

// The back end this build runs on, defined by its one source file.
std::unique_ptr<OutputBackend> make_output_backend(Clock& clock);

}  // namespace zau
