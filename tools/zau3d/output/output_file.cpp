/*
 * Turns rendered float frames into a sound file. output_format picks the container and sample type
 * from the path and --bits, and fit_format adjusts them once the sound's length is known. An
 * OutputFile is then created on a staged path, fed through take_frames, and committed. The
 * libsndfile handle is opened by the first block, since that is what brings the channel count and
 * rate. Errors while writing are kept in error_, where the first one stops further output, and
 * commit reports it instead of putting the file in place.
 */
#include "tools/zau3d/output/output_file.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <vector>

#include "tools/zau3d/output/ogg_serial.h"
#include "tools/zau3d/scene/sound_limits.h"

namespace zau3d {
namespace {

// Frames gathered before one write to the file.
constexpr uint32_t kGatherFrames = 65536;

// Sample data a WAV or AIFF file can count in its 32-bit sizes, less room for the headers.
constexpr uint64_t kMaxClassicBytes = (uint64_t{1} << 32) - (uint64_t{1} << 16);

// A row with both flags false marks a compressed format, which takes no --bits at all.
struct ExtensionRow {
    const char* extension;
    int major;
    const char* name;
    bool integers;  // 16 and 24 bits
    bool floats;    // 32f
};

// The WAV row must stay first: output_format uses it for standard output, where there is no
// extension to go by.
constexpr ExtensionRow kExtensions[] = {
    {".wav", SF_FORMAT_WAV, "WAV", true, true},
    {".flac", SF_FORMAT_FLAC, "FLAC", true, false},
    {".ogg", SF_FORMAT_OGG, "Ogg Vorbis", false, false},
    {".aiff", SF_FORMAT_AIFF, "AIFF", true, true},
    {".aif", SF_FORMAT_AIFF, "AIFF", true, true},
};

std::string lower(std::string text) {
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which a
    // plain char beyond ASCII may have.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The speaker masks of the layouts the renderer produces, as WAVE_FORMAT_EXTENSIBLE names them.
std::vector<int> channel_map(uint32_t channels) {
    // The order is that of the samples within a frame. Other counts, mono and stereo among them,
    // give an empty map, which open() takes as no need for an extensible header.
    switch (channels) {
        case 4:
            return {SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT, SF_CHANNEL_MAP_REAR_LEFT,
                    SF_CHANNEL_MAP_REAR_RIGHT};
        case 6:
            return {SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT,     SF_CHANNEL_MAP_CENTER,
                    SF_CHANNEL_MAP_LFE,  SF_CHANNEL_MAP_SIDE_LEFT, SF_CHANNEL_MAP_SIDE_RIGHT};
        case 8:
            return {SF_CHANNEL_MAP_LEFT,      SF_CHANNEL_MAP_RIGHT,     SF_CHANNEL_MAP_CENTER,
                    SF_CHANNEL_MAP_LFE,       SF_CHANNEL_MAP_REAR_LEFT, SF_CHANNEL_MAP_REAR_RIGHT,
                    SF_CHANNEL_MAP_SIDE_LEFT, SF_CHANNEL_MAP_SIDE_RIGHT};
        default:
            return {};
    }
}

}  // namespace

std::optional<OutputFormat> output_format(const std::string& path,
                                          const std::optional<std::string>& bits,
                                          std::string* error) {
    const ExtensionRow* row = &kExtensions[0];
    if (path != kStandardOutput) {
        const std::string extension = lower(std::filesystem::path(path).extension().string());
        row = nullptr;
        for (const ExtensionRow& r : kExtensions) {
            if (extension == r.extension) row = &r;
        }
        if (row == nullptr) {
            *error = path + ": unknown output format \"" + extension +
                     "\" (expected .wav, .flac, .ogg or .aiff, or - for WAV on standard output)";
            return std::nullopt;
        }
    }
    OutputFormat format;
    format.major = row->major;
    format.name = row->name;
    // 16 bits when --bits is not given. The option itself is tested below, so that Ogg Vorbis
    // refuses a size that was asked for but not this default.
    const std::string size = bits.value_or("16");
    if (!row->integers && !row->floats) {
        if (bits) {
            *error = "--bits: " + std::string(row->name) + " is compressed and has no sample size";
            return std::nullopt;
        }
        format.subtype = SF_FORMAT_VORBIS;
        return format;
    }
    if (size == "32f" && !row->floats) {
        *error = "--bits 32f: " + std::string(row->name) + " holds integer samples only (16 or 24)";
        return std::nullopt;
    }
    if (size == "16") {
        format.subtype = SF_FORMAT_PCM_16;
    } else if (size == "24") {
        format.subtype = SF_FORMAT_PCM_24;
    } else if (size == "32f") {
        format.subtype = SF_FORMAT_FLOAT;
    } else {
        *error = "--bits: expected 16, 24 or 32f, not \"" + size + "\"";
        return std::nullopt;
    }
    return format;
}

bool fit_format(OutputFormat* format, uint64_t frames, uint32_t channels, std::string* note,
                std::string* error) {
    if (format->major != SF_FORMAT_WAV && format->major != SF_FORMAT_AIFF) return true;
    const uint64_t sample_bytes = format->subtype == SF_FORMAT_PCM_16   ? 2
                                  : format->subtype == SF_FORMAT_PCM_24 ? 3
                                                                        : 4;
    // For example, 8 channels of 32f at 48000 Hz take 1,536,000 bytes a second and pass the limit
    // of 4,294,901,760 bytes after about 46.6 minutes.
    const uint64_t bytes = frames * channels * sample_bytes;
    // Room for the headers within the 32-bit sizes.
    if (bytes <= kMaxClassicBytes) return true;
    const std::string size = size_text(bytes);
    if (format->major == SF_FORMAT_AIFF) {
        *error = std::string("the sound would take about ") + size +
                 ", more than an AIFF file holds (4 GiB): write .wav (RF64 beyond 4 GiB) or "
                 ".flac";
        return false;
    }
    // The sample type is kept; only the container changes, and the caller gets a note rather than
    // an error.
    format->major = SF_FORMAT_RF64;
    format->name = "RF64";
    *note = "the sound takes about " + size +
            ", more than a WAV file holds (4 GiB): written as RF64, " + "WAV with 64-bit sizes";
    return true;
}

OutputFile::~OutputFile() {
    // Reached with an open handle only when commit was not called; commit clears file_ after
    // closing, so it is not closed twice.
    if (file_ != nullptr) sf_close(file_);
}

bool OutputFile::create(const std::string& path, const OutputFormat& format, std::string* error) {
    // Kept for open(): nothing is handed to libsndfile until the first frames arrive.
    format_ = format;
    return staged_.create(path, error, "-o");
}

void OutputFile::take_frames(void* user, const float* frames, uint32_t frame_count,
                             uint32_t channels, uint32_t rate) {
    // `user` must be the OutputFile itself, as the cast is unchecked.
    static_cast<OutputFile*>(user)->write(frames, frame_count, channels, rate);
}

bool OutputFile::open(uint32_t channels, uint32_t rate) {
    const std::vector<int> map = channel_map(channels);
    SF_INFO info{};
    info.samplerate = static_cast<int>(rate);
    info.channels = static_cast<int>(channels);
    // Speaker masks need the extensible header.
    const int major =
        format_.major == SF_FORMAT_WAV && !map.empty() ? SF_FORMAT_WAVEX : format_.major;
    info.format = major | format_.subtype;
    // Checked ahead of sf_open so that a layout or rate the format cannot take is reported by its
    // own numbers.
    if (sf_format_check(&info) == 0) {
        error_ = staged_.final_path() + ": " + format_.name + " cannot hold " +
                 std::to_string(channels) + " channels at " + std::to_string(rate) + " Hz";
        return false;
    }
    file_ = sf_open(staged_.temp_path().c_str(), SFM_WRITE, &info);
    if (file_ == nullptr) {
        // There is no handle after a failed open; libsndfile gives the reason for it when asked
        // with a null one.
        error_ = "cannot write " + staged_.title() + ": " + sf_strerror(nullptr);
        return false;
    }
    if (!map.empty()) {
        // Sent before any frames are written, as the map belongs in the header. The size is in
        // bytes, not entries.
        sf_command(file_, SFC_SET_CHANNEL_MAP_INFO, const_cast<int*>(map.data()),
                   static_cast<int>(map.size() * sizeof(int)));
    }
    // Loud peaks are clipped in integer files rather than wrapped round.
    sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    // A float file's PEAK chunk carries the time it was written: one scene would not give the
    // same bytes twice.
    sf_command(file_, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    // From here on the layout is fixed, and write() refuses a block that differs.
    channels_ = channels;
    rate_ = rate;
    pending_.reserve(size_t{kGatherFrames} * channels);
    return true;
}

void OutputFile::write(const float* frames, uint32_t frame_count, uint32_t channels,
                       uint32_t rate) {
    // The callback returns nothing, so an error cannot stop the caller from here: later blocks are
    // dropped and the message waits for commit.
    if (!error_.empty()) return;
    if (file_ == nullptr && !open(channels, rate)) return;
    if (channels != channels_ || rate != rate_) {
        error_ = staged_.final_path() + ": the output layout changed after the file was started";
        return;
    }
    // Metered as rendered, before any clipping in an integer file.
    meter_.add(frames, frame_count, channels, rate);
    const size_t samples = size_t{frame_count} * channels;
    // Flushes before adding, so the buffer stays within its reserve: with 65000 frames waiting, a
    // block of 1000 would make 66000, over 65536, so the 65000 go out first. A single block larger
    // than that is still taken whole.
    if (pending_.size() + samples > size_t{kGatherFrames} * channels) flush();
    pending_.insert(pending_.end(), frames, frames + samples);
}

void OutputFile::flush() {
    if (file_ == nullptr || pending_.empty() || !error_.empty()) return;
    const auto frames = static_cast<sf_count_t>(pending_.size() / channels_);
    // sf_writef_float counts frames, not samples, hence the division by channels_ above.
    if (sf_writef_float(file_, pending_.data(), frames) != frames) {
        error_ = "cannot write " + staged_.title() + ": " + sf_strerror(file_);
    }
    pending_.clear();
}

bool OutputFile::commit(std::string* error, const StopOnSignals* stop) {
    if (error_.empty() && file_ == nullptr) error_ = "the render produced no sound";
    // Writes the last, partly filled buffer, which must happen before the close; it does nothing
    // if there is an error already.
    flush();
    if (file_ != nullptr) {
        // Closed even after an error, but a failure here is recorded only if there was none
        // before, so the first cause is the one reported.
        if (sf_close(file_) != 0 && error_.empty()) {
            error_ = "cannot write " + staged_.title();
        }
        file_ = nullptr;
    }
    // The same scene gives the same bytes, in Ogg too.
    if (error_.empty() && format_.major == SF_FORMAT_OGG) {
        // Needs the file closed, since it reopens it by path. Its result shows in error_, which
        // the next test reads.
        set_ogg_serial(staged_.temp_path(), kOggSerial, &error_);
    }
    if (!error_.empty()) {
        *error = error_;
        return false;
    }
    // Reached only without an error, so a failed sound is not handed on to its final path.
    return staged_.commit(error, stop);
}

// Sound sent to standard output has no file under its final name to read back, so the staged copy
// is named instead.
std::string OutputFile::readable_path() const {
    return staged_.final_path() == kStandardOutput ? staged_.temp_path() : staged_.final_path();
}

}  // namespace zau3d
