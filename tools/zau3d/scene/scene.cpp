/*
 * Holds the fixed vocabulary of scenes: speaker layouts, provider names and room names, with the
 * numbers or titles they map to. The speaker conversions all read one table, so a layout's name,
 * host type, DirectSound configuration and channel count stay together in a row. Lookups by name
 * return nothing for an unknown spelling, and leave the message to the caller.
 */
#include "tools/zau3d/scene/scene.h"

#include <filesystem>
#include <utility>

#include "platform/dsound_api.h"

namespace zau3d {
namespace {

// One layout per row; a new Speakers value needs a row here, or row_of answers with the stereo
// one.
struct SpeakerRow {
    Speakers speakers;
    const char* name;
    int32_t host_type;
    uint32_t dsound;
    uint32_t channels;  // what the renderer writes: OpenAL has no L-C-R-S, surround is 5.1
};

// Host speaker types 0..5 name six layouts; any other DirectSound value travels as value + 128.
constexpr SpeakerRow kSpeakerRows[] = {
    {Speakers::Mono, "mono", 128 + static_cast<int32_t>(DSSPEAKER_MONO), DSSPEAKER_MONO, 1},
    {Speakers::Stereo, "stereo", 0, DSSPEAKER_STEREO, 2},
    {Speakers::Headphones, "headphones", 1, DSSPEAKER_HEADPHONE, 2},
    {Speakers::Quad, "quad", 3, DSSPEAKER_QUAD, 4},
    {Speakers::Surround, "surround", 2, DSSPEAKER_SURROUND, 6},
    {Speakers::FivePointOne, "5.1", 4, DSSPEAKER_5POINT1, 6},
    {Speakers::SevenPointOne, "7.1", 5, DSSPEAKER_7POINT1, 8},
};

const SpeakerRow& row_of(Speakers speakers) {
    for (const SpeakerRow& row : kSpeakerRows) {
        if (row.speakers == speakers) return row;
    }
    // Index 1 is the stereo row, so reordering the table changes this fallback.
    return kSpeakerRows[1];
}

}  // namespace

// The position is the environment number, so the order matters: "generic" is 0, "cave" is 8 and
// "psychotic" is 25.
const char* const kEaxRoomNames[26] = {
    "generic",    "paddedcell",    "room",       "bathroom",  "livingroom", "stoneroom",
    "auditorium", "concerthall",   "cave",       "arena",     "hangar",     "carpetedhallway",
    "hallway",    "stonecorridor", "alley",      "forest",    "city",       "mountains",
    "quarry",     "plain",         "parkinglot", "sewerpipe", "underwater", "drugged",
    "dizzy",      "psychotic"};

std::string source_key(size_t index) {
    return "source[" + std::to_string(index + 1) + "]";
}

std::string sound_file_path(const Scene& scene, const SourceSpec& source) {
    std::filesystem::path path(source.sound);
    // An absolute path, or a scene without a directory, leaves the path as written; otherwise
    // "a.wav" in a scene from "scenes" becomes "a.wav" inside "scenes".
    if (path.is_relative() && !scene.directory.empty()) path = scene.directory / path;
    return path.string();
}

std::optional<Speakers> speakers_from_name(const std::string& name) {
    // The comparison is exact, so "Stereo" is not recognised.
    for (const SpeakerRow& row : kSpeakerRows) {
        if (name == row.name) return row.speakers;
    }
    return std::nullopt;
}

std::optional<ProviderKind> provider_from_name(const std::string& name) {
    if (name == "software") return ProviderKind::Software;
    if (name == "hardware") return ProviderKind::Hardware;
    return std::nullopt;
}

const char* speakers_name(Speakers speakers) {
    return row_of(speakers).name;
}

const char* provider_title(ProviderKind provider) {
    return provider == ProviderKind::Software ? "DirectSound3D Software Emulation"
                                              : "DirectSound3D Hardware Support";
}

int32_t host_speaker_type(Speakers speakers) {
    return row_of(speakers).host_type;
}

uint32_t dsound_speaker_config(Speakers speakers) {
    return row_of(speakers).dsound;
}

uint32_t speaker_channels(Speakers speakers) {
    return row_of(speakers).channels;
}

}  // namespace zau3d
