/*
 * Finds the words for why a sound file was refused. sound_file_refusal prefers the error
 * libsndfile reports; when there is none, sound_file_fault reads the beginning of the file itself
 * and, if it is a WAVE file, has wav_fault walk the chunks and name the first fault it meets.
 * Where no particular fault is found, a general sentence is returned, so a caller can append the
 * result to its message without a check.
 */
#include "tools/zau3d/sounds/sound_file_faults.h"

#include <sndfile.h>

#include <cstdint>
#include <fstream>
#include <vector>

namespace zau3d {
namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xfffe;

// The headers of a file fit in this much of its beginning.
constexpr size_t kHeadBytes = 1 << 16;

// The top byte is widened to unsigned before its shift, as 0x80 or more shifted by 24 would not
// fit an int. Bounds are the caller's to check.
uint32_t le32(const std::vector<unsigned char>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

uint16_t le16(const std::vector<unsigned char>& b, size_t at) {
    return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

std::string count(uint64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string wav_fault(const std::vector<unsigned char>& head) {
    bool data = false;
    // The first chunk follows the 12 bytes of RIFF tag, size and WAVE tag. Each turn needs 8
    // bytes, for the chunk's name and size.
    for (size_t at = 12; at + 8 <= head.size();) {
        const std::string id(head.begin() + static_cast<std::ptrdiff_t>(at),
                             head.begin() + static_cast<std::ptrdiff_t>(at + 4));
        const uint32_t size = le32(head, at + 4);
        if (id == "data") data = true;
        if (id == "fmt ") {
            // Tests both the size the chunk claims and the bytes really read, since the fields
            // below reach 16 bytes past the chunk's header.
            if (size < 16 || at + 8 + 16 > head.size()) {
                return "its 'fmt ' chunk is too short (" + count(size, "byte", "bytes") +
                       ", at least 16)";
            }
            const size_t f = at + 8;
            const uint16_t format = le16(head, f);
            const uint16_t channels = le16(head, f + 2);
            const uint32_t rate = le32(head, f + 4);
            const uint16_t align = le16(head, f + 12);
            const uint16_t bits = le16(head, f + 14);
            if (channels == 0) return "its header gives it no channels";
            if (rate == 0) return "its header gives a sample rate of 0 Hz";
            const bool linear =
                format == kFormatPcm || format == kFormatFloat || format == kFormatExtensible;
            if (linear && bits == 0) return "its header gives samples of 0 bits";
            // Each sample takes whole bytes, so 2 channels of 12 bits need 2 * 2 = 4. Compressed
            // formats are left out of the comparison, as their block size does not follow this
            // rule.
            const uint64_t frame = uint64_t{channels} * ((bits + 7u) / 8u);
            if (linear && align != frame) {
                return "its header says a frame takes " + count(align, "byte", "bytes") + ", but " +
                       count(channels, "channel", "channels") + " of " + std::to_string(bits) +
                       (channels == 1 ? " bits takes " : " bits take ") + std::to_string(frame);
            }
        }
        // Chunks are padded to an even size; a size beyond the head ends the walk.
        const uint64_t next = at + 8 + uint64_t{size} + (size & 1u);
        if (next > head.size() || (id == "data" && size == 0xffffffffu)) break;
        at = static_cast<size_t>(next);
    }
    if (!data) return "a WAV file with no 'data' chunk where its header says";
    return "its WAV header is damaged in a way libsndfile does not name";
}

}  // namespace

std::string sound_file_fault(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> head(kHeadBytes);
    in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
    // Cut to what was really read, so that the size checks on `head` hold for files shorter than
    // the buffer.
    head.resize(static_cast<size_t>(in.gcount()));
    if (head.empty()) return "the file is empty";
    const auto tag = [&](size_t at, const char* text) {
        return head.size() >= at + 4 &&
               std::string(head.begin() + static_cast<std::ptrdiff_t>(at),
                           head.begin() + static_cast<std::ptrdiff_t>(at + 4)) == text;
    };
    if ((tag(0, "RIFF") || tag(0, "RF64") || tag(0, "BW64")) && tag(8, "WAVE")) {
        return wav_fault(head);
    }
    return "its header is damaged or of a kind that cannot be read";
}

// With a null `file`, libsndfile answers for the last open that failed, so this has to be called
// before another file is opened.
std::string sound_file_refusal(const std::string& path, SNDFILE* file) {
    if (sf_error(file) != SF_ERR_NO_ERROR) return sf_strerror(file);
    return sound_file_fault(path);
}

}  // namespace zau3d
