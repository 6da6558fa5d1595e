// The rendered sound file: its format chosen by the file name's extension (through libsndfile),
// written under a temporary name as the frames come and renamed when the render is complete.
// The frames are measured on the way (level_meter.h), before they are rounded to the file's
// samples.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/zau3d/output/staged_file.h"
#include "tools/zau3d/render/level_meter.h"

namespace zau3d {

struct OutputFormat {
    int major = SF_FORMAT_WAV;  // libsndfile's container
    int subtype = SF_FORMAT_PCM_16;
    const char* name = "WAV";
};

// .wav, .flac, .ogg (Vorbis), .aiff/.aif, or "-" (WAV on standard output); `bits` is 16, 24
// or 32f (float), 16 when not given. Empty with `error` set for any other extension, or for a
// sample size the format cannot hold.
std::optional<OutputFormat> output_format(const std::string& path,
                                          const std::optional<std::string>& bits,
                                          std::string* error);

// Fits `format` to a sound of `frames` frames of `channels` channels before anything is
// rendered: WAV and AIFF count their sizes in 32 bits, so a WAV beyond 4 GiB becomes RF64 (WAV
// with 64-bit sizes; `note` says so) and an AIFF beyond it is refused with `error` set.
bool fit_format(OutputFormat* format, uint64_t frames, uint32_t channels, std::string* note,
                std::string* error);

class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    // Stages the file; nothing is written until the first frames.
    bool create(const std::string& path, const OutputFormat& format, std::string* error);

    // ZauFramesCallback: `user` is the OutputFile.
    static void take_frames(void* user, const float* frames, uint32_t frame_count,
                            uint32_t channels, uint32_t rate);

    // Closes the file and puts it in place. False with `error` set if any write failed, or
    // "interrupted" if a signal `stop` sees ended the copy to standard output.
    bool commit(std::string* error, const StopOnSignals* stop = nullptr);

    // Where the finished sound can be read back (for the picture): the final file, or the
    // staged copy of what went to standard output.
    std::string readable_path() const;
    LevelSummary summary() const { return meter_.summary(); }

private:
    void write(const float* frames, uint32_t frame_count, uint32_t channels, uint32_t rate);
    // Writes what was gathered: a write per period costs a call into libsndfile and a system
    // call each.
    void flush();
    bool open(uint32_t channels, uint32_t rate);

    OutputFormat format_;
    StagedFile staged_;
    SNDFILE* file_ = nullptr;
    uint32_t channels_ = 0;
    uint32_t rate_ = 0;
    std::string error_;  // the first failure; later frames are dropped
    LevelMeter meter_;
    std::vector<float> pending_;  // frames not yet written, in the file's layout
};

}  // namespace zau3d
