// The scene a render plays: a listener, sources with their sounds and motion, and the listener-wide
// factors. Plain values; scene_parser.h reads them from TOML, demo_scene.h builds the demo.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zau3d {

using Vec3 = std::array<double, 3>;

// One keyframe of a path: where the object is at `time` seconds.
struct Keyframe {
    double time = 0.0;
    Vec3 position{};
};

// Which way an object faces: its front and its up (at right angles once normalised).
struct Facing {
    Vec3 front{0.0, 0.0, 1.0};
    Vec3 up{0.0, 1.0, 0.0};
};

// A facing keyframe: front and up at `time` seconds; keyframes are interpolated by the shortest
// rotation between them.
struct FacingKey {
    double time = 0.0;
    Facing facing;
};

// A yaw/pitch keyframe, in degrees: yaw about the up axis (0 = +z, 90 = +x), pitch above the
// horizon. Angles are interpolated as numbers, so 0 to 720 turns twice.
struct Turn {
    double time = 0.0;
    double yaw = 0.0;
    double pitch = 0.0;
};

// Either keyframes (interpolated, see motion_paths.h) or a start position moving at a constant
// velocity. Velocities are in distance units per second.
struct Motion {
    Vec3 position{};
    Vec3 velocity{};
    std::vector<Keyframe> path;  // non-empty: the path decides, position and velocity are unused
};

enum class Wave { Sine, Square, Noise, Chirp };

struct ToneSpec {
    Wave wave = Wave::Sine;
    double frequency = 440.0;  // Hz; a chirp's first frequency
    double to = 0.0;           // a chirp's last frequency; 0: four times `frequency`
    double seconds = 1.0;
    double amplitude = 0.5;  // peak, 0..1
    uint32_t seed = 1;       // noise

    bool operator==(const ToneSpec&) const = default;
};

struct Cone {
    double inner = 360.0;  // degrees
    double outer = 360.0;
    // Outside the outer cone: 0..1 on the same gain curve as SourceSpec::volume.
    double outside_volume = 1.0;
    // Front of the source. [t, yaw] or [t, yaw, pitch] keyframes turn it; otherwise
    // `orientation` holds still.
    Vec3 orientation{0.0, 0.0, 1.0};
    std::vector<Turn> turn;
};

struct SourceSpec {
    std::string name;
    std::string sound;        // WAV path as written in the scene; empty when `tone` is used
    uint32_t sound_line = 0;  // where `sound` stands, for messages about the file
    std::optional<ToneSpec> tone;
    uint32_t tone_line = 0;
    std::vector<double> starts{0.0};  // seconds; each one starts the sound again from its beginning
    Motion motion;
    int32_t loops = 1;  // 0: without end
    // 0..1, not a linear gain: the module sends 33.3 * log10(volume) dB (with obstruction,
    // occlusion and exclusion multiplied in first), so 0.5 is -10 dB, 0.1 is -33.3 dB, 0.05 is
    // -43.4 dB, and 0.001 or less is silence.
    double volume = 1.0;
    double min_distance = 1.0;
    double max_distance = 200.0;
    std::optional<Cone> cone;
    double obstruction = 0.0;
    double occlusion = 0.0;
    double exclusion = 0.0;
    std::optional<int32_t> rate;  // playback rate in Hz; none: the sound's own rate
    uint32_t rate_line = 0;
};

struct ListenerSpec {
    Motion motion;
    Vec3 front{0.0, 0.0, 1.0};
    Vec3 up{0.0, 1.0, 0.0};
    // Either of these turns the listener over time (front and up above are then unused).
    std::vector<FacingKey> facing_path;  // front and up in each path keyframe
    std::vector<Turn> turn;              // or yaw/pitch keyframes
};

// The EAX 2.0 room the listener is in: a preset, with any of the listener record's fields
// given over it (levels in mB, times in seconds).
struct EaxRoom {
    std::string name;  // the preset's, or "custom" for a table
    uint32_t environment = 0;
    std::optional<uint32_t> flags;
    std::optional<double> environment_size;
    std::optional<double> environment_diffusion;
    std::optional<int32_t> room;
    std::optional<int32_t> room_hf;
    std::optional<double> room_rolloff_factor;
    std::optional<double> decay_time;
    std::optional<double> decay_hf_ratio;
    std::optional<int32_t> reflections;
    std::optional<double> reflections_delay;
    std::optional<int32_t> reverb;
    std::optional<double> reverb_delay;
    std::optional<double> air_absorption_hf;  // mB per metre
};

// The 26 environments' names in their numbering, lower case.
extern const char* const kEaxRoomNames[26];

struct Environment {
    double rolloff = 1.0;
    double doppler = 1.0;
    double distance_factor = 1.0;  // metres per distance unit
    std::optional<EaxRoom> room;   // none: no room, the sound stays dry
};

enum class Speakers { Mono, Stereo, Headphones, Quad, Surround, FivePointOne, SevenPointOne };
enum class ProviderKind { Software, Hardware };

struct Scene {
    std::string file;        // where it came from, for messages; "built-in demo" for the demo
    std::string directory;   // sound paths are relative to it
    double duration = 10.0;  // seconds
    uint32_t rate = 44100;
    Speakers speakers = Speakers::Stereo;
    ProviderKind provider = ProviderKind::Software;
    ListenerSpec listener;
    Environment environment;
    std::vector<SourceSpec> sources;
};

// "source[2]": a source as the scene file counts them, from 1.
std::string source_key(size_t index);
// Where a source's sound file is read from: relative to the scene file's folder.
std::string sound_file_path(const Scene& scene, const SourceSpec& source);

// Names as the command line and scene files spell them.
std::optional<Speakers> speakers_from_name(const std::string& name);
std::optional<ProviderKind> provider_from_name(const std::string& name);
const char* speakers_name(Speakers speakers);
// The provider's "Name" attribute.
const char* provider_title(ProviderKind provider);

// The host's speaker type (for Z3D_set_3D_speaker_type) and DirectSound's speaker configuration
// (for the host's digital output) of a layout.
int32_t host_speaker_type(Speakers speakers);
uint32_t dsound_speaker_config(Speakers speakers);
// The channels a render of the layout has.
uint32_t speaker_channels(Speakers speakers);

}  // namespace zau3d
