// Where a virtual-time render goes: interleaved float frames, one period at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace dsound {

class Sink {
public:
    virtual ~Sink() = default;
    // The layout of every later write; called before the first write and whenever the output
    // layout changes.
    virtual bool open(uint32_t rate, uint32_t channels, std::string* error) = 0;
    virtual void write(const float* frames, uint32_t frame_count) = 0;
};

class NullSink final : public Sink {
public:
    bool open(uint32_t, uint32_t, std::string*) override { return true; }
    void write(const float*, uint32_t) override {}
};

class MemorySink final : public Sink {
public:
    bool open(uint32_t rate, uint32_t channels, std::string* error) override;
    void write(const float* frames, uint32_t frame_count) override;

    uint32_t rate() const { return rate_; }
    uint32_t channels() const { return channels_; }
    const std::vector<float>& samples() const { return samples_; }

private:
    uint32_t rate_ = 0;
    uint32_t channels_ = 0;
    std::vector<float> samples_;
};

// A WAV file through libsndfile, 16-bit PCM or 32-bit float. The file is written from the first
// open(), when the layout is known, but whether `path` can be written is checked here: null, and
// `error` (if given) says why, when it cannot. A file this call had to create and nothing was
// ever written to is removed again with the sink.
std::unique_ptr<Sink> make_wav_sink(const std::string& path, bool float_samples,
                                    std::string* error = nullptr);

// Hands every write to `frames` with the layout of the last open().
using FramesCallback = void (*)(void* user, const float* frames, uint32_t frame_count,
                                uint32_t channels, uint32_t rate);
std::unique_ptr<Sink> make_callback_sink(FramesCallback frames, void* user);

}  // namespace dsound
