#include "dsound/openal/sink.h"

#include <sndfile.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace dsound {

bool MemorySink::open(uint32_t rate, uint32_t channels, std::string* error) {
    if (rate == 0 || channels == 0) {
        if (error) *error = "memory sink: rate and channel count must be positive";
        return false;
    }
    // Frames of another layout cannot be read back as this one.
    if (rate != rate_ || channels != channels_) samples_.clear();
    rate_ = rate;
    channels_ = channels;
    return true;
}

void MemorySink::write(const float* frames, uint32_t frame_count) {
    samples_.insert(samples_.end(), frames, frames + size_t{frame_count} * channels_);
}

namespace {

// The WAVE_FORMAT_EXTENSIBLE speaker mask of the layouts the renderer produces.
bool channel_map(uint32_t channels, std::vector<int>* map) {
    switch (channels) {
        case 4:
            *map = {SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT, SF_CHANNEL_MAP_REAR_LEFT,
                    SF_CHANNEL_MAP_REAR_RIGHT};
            return true;
        case 6:
            *map = {SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT,     SF_CHANNEL_MAP_CENTER,
                    SF_CHANNEL_MAP_LFE,  SF_CHANNEL_MAP_SIDE_LEFT, SF_CHANNEL_MAP_SIDE_RIGHT};
            return true;
        case 8:
            *map = {SF_CHANNEL_MAP_LEFT,      SF_CHANNEL_MAP_RIGHT,     SF_CHANNEL_MAP_CENTER,
                    SF_CHANNEL_MAP_LFE,       SF_CHANNEL_MAP_REAR_LEFT, SF_CHANNEL_MAP_REAR_RIGHT,
                    SF_CHANNEL_MAP_SIDE_LEFT, SF_CHANNEL_MAP_SIDE_RIGHT};
            return true;
        default:
            return false;
    }
}

// Frames gathered before one write to the file: a write per period costs a call into libsndfile
// and a system call each.
constexpr uint32_t kGatherFrames = 65536;

// Opened at the first open() with that layout; a later layout change cannot be expressed in
// one WAV file and is refused.
class WavSink final : public Sink {
public:
    WavSink(std::string path, bool float_samples, bool created)
        : path_(std::move(path)), float_samples_(float_samples), created_(created) {}
    ~WavSink() override {
        if (file_) {
            flush();
            sf_close(file_);
        } else if (created_) {
            std::remove(path_.c_str());  // only the empty file the probe left
        }
    }

    bool open(uint32_t rate, uint32_t channels, std::string* error) override {
        if (file_) {
            if (rate == rate_ && channels == channels_) return true;
            if (error) *error = path_ + ": the output layout changed after the file was started";
            failed_ = true;
            return false;
        }
        std::vector<int> map;
        const bool extensible = channel_map(channels, &map);
        SF_INFO info{};
        info.samplerate = static_cast<int>(rate);
        info.channels = static_cast<int>(channels);
        info.format = (extensible ? SF_FORMAT_WAVEX : SF_FORMAT_WAV) |
                      (float_samples_ ? SF_FORMAT_FLOAT : SF_FORMAT_PCM_16);
        file_ = sf_open(path_.c_str(), SFM_WRITE, &info);
        if (!file_) {
            if (error) *error = path_ + ": " + sf_strerror(nullptr);
            failed_ = true;
            return false;
        }
        if (extensible) {
            sf_command(file_, SFC_SET_CHANNEL_MAP_INFO, map.data(),
                       static_cast<int>(map.size() * sizeof(int)));
        }
        // Loud peaks are clipped in 16-bit files rather than wrapped round.
        sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
        rate_ = rate;
        channels_ = channels;
        failed_ = false;
        pending_.reserve(size_t{kGatherFrames} * channels);
        return true;
    }

    void write(const float* frames, uint32_t frame_count) override {
        if (!file_ || failed_) return;
        const size_t samples = size_t{frame_count} * channels_;
        if (pending_.size() + samples > pending_.capacity()) flush();
        if (samples >= pending_.capacity()) {
            sf_writef_float(file_, frames, frame_count);
            return;
        }
        pending_.insert(pending_.end(), frames, frames + samples);
    }

private:
    void flush() {
        if (pending_.empty()) return;
        sf_writef_float(file_, pending_.data(),
                        static_cast<sf_count_t>(pending_.size() / channels_));
        pending_.clear();
    }

    std::string path_;
    bool float_samples_;
    bool created_;
    SNDFILE* file_ = nullptr;
    uint32_t rate_ = 0;
    uint32_t channels_ = 0;
    bool failed_ = false;
    std::vector<float> pending_;  // frames not yet written, in the file's layout
};

}  // namespace

std::unique_ptr<Sink> make_wav_sink(const std::string& path, bool float_samples,
                                    std::string* error) {
    // Appending neither truncates an existing file nor writes to it; it only proves we may.
    std::error_code ec;
    const bool existed = std::filesystem::exists(path, ec);
    std::FILE* probe = path.empty() ? nullptr : std::fopen(path.c_str(), "ab");
    if (!probe) {
        if (error) *error = path.empty() ? "no file name" : std::strerror(errno);
        return nullptr;
    }
    std::fclose(probe);
    return std::make_unique<WavSink>(path, float_samples, !existed);
}

}  // namespace dsound
