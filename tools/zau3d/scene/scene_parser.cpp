/*
 * Turns TOML text into a Scene, checking values as they are read and stopping at the first fault.
 * parse_scene_file loads the text for parse_scene_text, which parses it into a table and lets
 * read_scene walk down through the listener, environment and source readers. They share one const
 * Reader, whose checks return an accepted value or throw a Failure with file, line and key;
 * parse_scene_text catches it and returns the error inside. Duration is read before the sources,
 * because it bounds their start times. The caller's Scene is assigned only once the whole walk has
 * succeeded.
 */
#include "tools/zau3d/scene/scene_parser.h"

#include <toml++/toml.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <sstream>
#include <string_view>

#include "tools/zau3d/scene/orientation.h"
#include "tools/zau3d/scene/sound_limits.h"

namespace zau3d {
namespace {

// Thrown inside the reader only; parse_scene_text turns it into its result.
struct Failure {
    SceneError error;
};

// Supplies the words after "found" in type errors, article included. The default branch serves the
// date, time and date-time kinds of TOML.
const char* type_name(toml::node_type type) {
    switch (type) {
        case toml::node_type::table:
            return "a table";
        case toml::node_type::array:
            return "an array";
        case toml::node_type::string:
            return "a string";
        case toml::node_type::integer:
            return "an integer";
        case toml::node_type::floating_point:
            return "a number";
        case toml::node_type::boolean:
            return "a boolean";
        default:
            return "a date or time";
    }
}

// Its only state is the file name for messages, so one object can serve all the read functions by
// const reference. A value that comes back from a check has the right type and lies within the
// limits given, so callers convert it without testing again.
class Reader {
public:
    explicit Reader(std::string file) : file_(std::move(file)) {}

    // Takes the line from the node itself. Being noreturn, it lets a function such as
    // read_eax_environment end on a failure without a return value.
    [[noreturn]] void fail(const toml::node& at, const std::string& key,
                           const std::string& message) const {
        throw Failure{{file_, at.source().begin.line, key, message}};
    }

    [[noreturn]] void fail_line(uint32_t line, const std::string& key,
                                const std::string& message) const {
        throw Failure{{file_, line, key, message}};
    }

    // Every key of `table` must be one of `allowed`.
    void only_keys(const toml::table& table, const std::string& path,
                   std::initializer_list<std::string_view> allowed) const {
        // Refusing unknown keys turns a misspelt optional key into an error; otherwise its default
        // would silently apply.
        for (auto&& [key, node] : table) {
            if (std::find(allowed.begin(), allowed.end(), key.str()) != allowed.end()) continue;
            std::string names;
            for (std::string_view name : allowed) {
                names += names.empty() ? "" : ", ";
                names += name;
            }
            fail_line(key.source().begin.line, join(path, key.str()),
                      "unknown key (expected one of: " + names + ")");
        }
    }

    // At the root the path is empty and the key stands alone, as in "rate"; below it the two are
    // joined, as in "listener.path".
    static std::string join(const std::string& path, std::string_view key) {
        return path.empty() ? std::string(key) : path + "." + std::string(key);
    }

    // The reference points into the parsed document, so it is valid only while the root table in
    // parse_scene_text lives.
    const toml::table& table(const toml::node& node, const std::string& key) const {
        if (!node.is_table())
            fail(node, key, std::string("expected a table, found ") + type_name(node.type()));
        return *node.as_table();
    }

    // Accepts integers as well as floats, so both 2 and 2.0 will do. Both bounds are inclusive.
    double number(const toml::node& node, const std::string& key, double min, double max) const {
        if (!node.is_number()) {
            fail(node, key, std::string("expected a number, found ") + type_name(node.type()));
        }
        // toml++ gives no double for an integer it cannot hold exactly, and 0 must not stand in.
        if (node.is_integer()) {
            const int64_t whole = node.value<int64_t>().value_or(0);
            // 9007199254740992 (2^53) still passes, while 9007199254740993 is refused, since a
            // double would round it to its neighbour.
            if (whole > kExactInteger || whole < -kExactInteger) {
                fail(node, key,
                     std::to_string(whole) +
                         " cannot be held exactly as a number (integers beyond 2^53 cannot)");
            }
        }
        const double value = node.is_integer()
                                 ? static_cast<double>(node.value<int64_t>().value_or(0))
                                 : node.value<double>().value_or(0.0);
        // TOML allows inf and nan. The finite test is needed for nan, which compares false with
        // both bounds and would slip through them.
        if (!std::isfinite(value) || value < min || value > max) {
            std::ostringstream range;
            range << "must lie between " << min << " and " << max;
            fail(node, key, range.str());
        }
        return value;
    }

    // A float is refused even when it is whole, so 3.0 fails where 3 passes. Callers narrow the
    // result to 32 bits, and the bounds they pass are what keeps that cast lossless.
    int64_t integer(const toml::node& node, const std::string& key, int64_t min,
                    int64_t max) const {
        if (!node.is_integer()) {
            fail(node, key, std::string("expected an integer, found ") + type_name(node.type()));
        }
        const int64_t value = node.value<int64_t>().value_or(0);
        if (value < min || value > max) {
            fail(node, key,
                 "must lie between " + std::to_string(min) + " and " + std::to_string(max));
        }
        return value;
    }

    std::string text(const toml::node& node, const std::string& key) const {
        if (!node.is_string()) {
            fail(node, key, std::string("expected a string, found ") + type_name(node.type()));
        }
        return node.value<std::string>().value_or("");
    }

    // Both sizes are inclusive. Equal ones ask for an exact count ("expected 3 entries");
    // otherwise the message says "1 or more", which suits callers that pass kMany as the maximum.
    // A minimum of 1 lets callers take the first item without a null check.
    const toml::array& array(const toml::node& node, const std::string& key, size_t min_size,
                             size_t max_size) const {
        if (!node.is_array()) {
            fail(node, key, std::string("expected an array, found ") + type_name(node.type()));
        }
        const toml::array& items = *node.as_array();
        if (items.size() < min_size || items.size() > max_size) {
            const std::string count = min_size == max_size ? std::to_string(min_size)
                                                           : std::to_string(min_size) + " or more";
            fail(node, key,
                 "expected " + count + " entries, found " + std::to_string(items.size()));
        }
        return items;
    }

    Vec3 vec3(const toml::node& node, const std::string& key) const {
        const toml::array& items = array(node, key, 3, 3);
        Vec3 out{};
        for (size_t i = 0; i < 3; ++i) {
            // Entries are numbered from 0 in messages, as in "listener.position[2]", whereas
            // sources are counted from 1. The exact size checked above makes the dereference
            // valid.
            out[i] = number(*items.get(i), key + "[" + std::to_string(i) + "]", -kFar, kFar);
        }
        return out;
    }

    Vec3 direction(const toml::node& node, const std::string& key) const {
        const Vec3 v = vec3(node, key);
        // Refuses lengths below 1e-9, since such a vector points nowhere. The vector is returned
        // as written, not scaled to unit length.
        if (std::hypot(v[0], v[1], v[2]) < 1e-9) fail(node, key, "must not be a zero vector");
        return v;
    }

    // [[t, x, y, z], ...] with strictly increasing times.
    std::vector<Keyframe> path(const toml::node& node, const std::string& key) const {
        const toml::array& items = array(node, key, 1, kMany);
        std::vector<Keyframe> out;
        for (size_t i = 0; i < items.size(); ++i) {
            const std::string at = key + "[" + std::to_string(i) + "]";
            // The expected shape is made part of the key, so a wrong count is reported together
            // with the layout it should have.
            const toml::array& frame = array(*items.get(i), at + " ([t, x, y, z])", 4, 4);
            Keyframe k;
            k.time = number(*frame.get(0), at + "[0]", 0.0, kLongest);
            for (size_t axis = 0; axis < 3; ++axis) {
                k.position[axis] = number(*frame.get(axis + 1),
                                          at + "[" + std::to_string(axis + 1) + "]", -kFar, kFar);
            }
            // motion_at searches the path by time, so the order has to be settled here. Equal
            // times are refused too: an object cannot be in two places at once.
            if (!out.empty() && k.time <= out.back().time) {
                fail(*items.get(i), at, "keyframe times must increase");
            }
            out.push_back(k);
        }
        return out;
    }

    // position/velocity or path, from the keys of `table`.
    Motion motion(const toml::table& table, const std::string& path_name) const {
        Motion out;
        const toml::node* position = table.get("position");
        const toml::node* velocity = table.get("velocity");
        const toml::node* keyframes = table.get("path");
        if (keyframes != nullptr) {
            const std::string key = join(path_name, "path");
            // A path would override the other two keys, so giving both is an error rather than a
            // silent choice. Without any of the three, the object rests at the origin.
            if (position != nullptr || velocity != nullptr) {
                fail(*keyframes, key, "give either path or position/velocity, not both");
            }
            out.path = path(*keyframes, key);
            return out;
        }
        if (position != nullptr) out.position = vec3(*position, join(path_name, "position"));
        if (velocity != nullptr) out.velocity = vec3(*velocity, join(path_name, "velocity"));
        return out;
    }

    // Largest magnitude of a coordinate, velocity or vector component, and the upper bound of
    // source distances.
    static constexpr double kFar = 1e6;
    // A double has 53 significant bits, so every integer up to this magnitude is held exactly.
    static constexpr int64_t kExactInteger = int64_t{1} << 53;
    // Bounds the scene's duration and keyframe times. Keyframes are not held to the duration, so a
    // path may run on past the end of the scene.
    static constexpr double kLongest = 3600.0;  // seconds
    static constexpr size_t kMany = std::numeric_limits<size_t>::max();

private:
    std::string file_;
};

// [[t, yaw], [t, yaw, pitch], ...] in degrees, with increasing times.
std::vector<Turn> read_turns(const Reader& r, const toml::node& node, const std::string& key) {
    const toml::array& items = r.array(node, key, 1, Reader::kMany);
    std::vector<Turn> out;
    for (size_t i = 0; i < items.size(); ++i) {
        const std::string at = key + "[" + std::to_string(i) + "]";
        const toml::node& item = *items.get(i);
        // Anything but an array counts as size 0 and so wants 2 entries; r.array then reports the
        // wrong type. Four entries also want 2, and fail with "expected 2 entries, found 4".
        const size_t size = item.is_array() ? item.as_array()->size() : 0;
        const size_t wanted = size == 3 ? 3 : 2;
        const toml::array& frame =
            r.array(item, at + " ([t, yaw] or [t, yaw, pitch])", wanted, wanted);
        Turn turn;
        turn.time = r.number(*frame.get(0), at + "[0]", 0, Reader::kLongest);
        // Yaw may run to 100 full turns either way, because a turn of several rounds is written as
        // one large angle. Pitch stops at straight up or down, and stays 0 when left out.
        turn.yaw = r.number(*frame.get(1), at + "[1]", -36000, 36000);
        if (size == 3) turn.pitch = r.number(*frame.get(2), at + "[2]", -90, 90);
        if (!out.empty() && turn.time <= out.back().time) {
            r.fail(item, at, "keyframe times must increase");
        }
        out.push_back(turn);
    }
    return out;
}

// [[t, x, y, z], ...], or [[t, x, y, z, fx, fy, fz, ux, uy, uz], ...] where each keyframe also
// turns the listener to face front with up above.
void read_listener_path(const Reader& r, const toml::node& node, ListenerSpec* listener) {
    const std::string key = "listener.path";
    const toml::array& items = r.array(node, key, 1, Reader::kMany);
    const toml::node& first = *items.get(0);
    // The first keyframe decides the form for the whole path: after one with 10 numbers, a later
    // one with 4 fails, and the other way round. Mixed forms would leave some keyframes without a
    // facing.
    const bool facing = first.is_array() && first.as_array()->size() == 10;
    for (size_t i = 0; i < items.size(); ++i) {
        const std::string at = key + "[" + std::to_string(i) + "]";
        const size_t size = facing ? 10 : 4;
        const toml::array& frame =
            r.array(*items.get(i),
                    at + (facing ? " ([t, x, y, z, fx, fy, fz, ux, uy, uz], as the first)"
                                 : " ([t, x, y, z] or [t, x, y, z, fx, fy, fz, ux, uy, uz])"),
                    size, size);
        std::array<double, 10> v{};
        v[0] = r.number(*frame.get(0), at + "[0]", 0.0, Reader::kLongest);
        for (size_t k = 1; k < size; ++k) {
            v[k] = r.number(*frame.get(k), at + "[" + std::to_string(k) + "]", -Reader::kFar,
                            Reader::kFar);
        }
        // The path being filled also serves as the record of the last time, so the listener must
        // arrive with an empty path.
        if (!listener->motion.path.empty() && v[0] <= listener->motion.path.back().time) {
            r.fail(*items.get(i), at, "keyframe times must increase");
        }
        listener->motion.path.push_back({v[0], {v[1], v[2], v[3]}});
        if (!facing) continue;
        FacingKey k;
        k.time = v[0];
        // Stores the corrected facing, because slerp needs orthonormal ones: front (0, 0, 2) with
        // up (0, 1, 1) is kept as (0, 0, 1) and (0, 1, 0).
        if (!orthonormal({{v[4], v[5], v[6]}, {v[7], v[8], v[9]}}, &k.facing)) {
            r.fail(*items.get(i), at, "front and up must be non-zero and not parallel");
        }
        listener->facing_path.push_back(k);
    }
}

void read_listener(const Reader& r, const toml::table& t, ListenerSpec* listener) {
    r.only_keys(t, "listener", {"position", "velocity", "path", "front", "up", "turn"});
    const toml::node* path = t.get("path");
    // The listener's path has its own reader since its keyframes may carry facings, which
    // Reader::motion does not accept. The conflict with position and velocity is therefore checked
    // here again.
    if (path != nullptr) {
        if (t.get("position") != nullptr || t.get("velocity") != nullptr) {
            r.fail(*path, "listener.path", "give either path or position/velocity, not both");
        }
        read_listener_path(r, *path, listener);
    } else {
        listener->motion = r.motion(t, "listener");
    }
    const toml::node* turn = t.get("turn");
    if (turn != nullptr) listener->turn = read_turns(r, *turn, "listener.turn");
    // Has to come after the path is read, because only then is it known whether the keyframes hold
    // facings.
    const bool turning = turn != nullptr || !listener->facing_path.empty();
    for (const char* fixed : {"front", "up"}) {
        const toml::node* n = t.get(fixed);
        if (n == nullptr) continue;
        if (turning) {
            r.fail(*n, std::string("listener.") + fixed,
                   "give either front/up or a turning listener (turn, or front and up in the "
                   "path keyframes), not both");
        }
    }
    if (turn != nullptr && !listener->facing_path.empty()) {
        r.fail(*turn, "listener.turn",
               "give either turn or front and up in the path keyframes, not both");
    }
    // Reached with a turning listener only when neither key is present, so the defaults stay and
    // pass the test below.
    if (const toml::node* n = t.get("front")) listener->front = r.direction(*n, "listener.front");
    if (const toml::node* n = t.get("up")) listener->up = r.direction(*n, "listener.up");
    Facing fixed;
    // Used as a test alone: the listener keeps the vectors as written. Giving just front = [0, 1,
    // 0] fails, because the default up is parallel to it; with no up key to point at, the error
    // takes the table's line.
    if (!orthonormal({listener->front, listener->up}, &fixed)) {
        const toml::node* up = t.get("up");
        r.fail(up != nullptr ? *up : static_cast<const toml::node&>(t), "listener.up",
               "must not be parallel to front");
    }
}

// An environment by name (any case) or by number.
uint32_t read_eax_environment(const Reader& r, const toml::node& n, const std::string& key) {
    // The bounds match the 26 entries of kEaxRoomNames, which read_eax_room indexes with the
    // result.
    if (n.is_integer()) return static_cast<uint32_t>(r.integer(n, key, 0, 25));
    if (!n.is_string()) {
        r.fail(
            n, key,
            std::string("expected an environment's name or number, found ") + type_name(n.type()));
    }
    std::string name = r.text(n, key);
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which bytes above 0x7f would be where char is signed. "SewerPipe" becomes "sewerpipe" and
    // yields 21.
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (uint32_t i = 0; i < 26; ++i) {
        if (name == kEaxRoomNames[i]) return i;
    }
    std::string names;
    for (const char* known : kEaxRoomNames)
        names += std::string(names.empty() ? "" : ", ") + known;
    // Reads the text again, so the message shows the spelling in the scene and not the lower-cased
    // copy.
    r.fail(
        n, key,
        "unknown environment \"" + r.text(n, key) + "\" (expected 0..25 or one of: " + names + ")");
}

EaxRoom read_eax_room(const Reader& r, const toml::node& n) {
    const std::string key = "environment.room";
    EaxRoom room;
    // The short form: room = "cave" or room = 8 gives environment 8 under the name "cave", with no
    // field set over the preset.
    if (!n.is_table()) {
        room.environment = read_eax_environment(r, n, key);
        room.name = kEaxRoomNames[room.environment];
        return room;
    }
    const toml::table& t = *n.as_table();
    r.only_keys(t, key,
                {"environment", "flags", "environment_size", "environment_diffusion", "room",
                 "room_hf", "room_rolloff_factor", "decay_time", "decay_hf_ratio", "reflections",
                 "reflections_delay", "reverb", "reverb_delay", "air_absorption_hf"});
    // A table gets this name even if it sets nothing but the environment, which stays 0 (generic)
    // when it is not given.
    room.name = "custom";
    const auto field = [&](const char* name) { return t.get(name); };
    const auto sub = [&](const char* name) { return key + "." + name; };
    if (const toml::node* f = field("environment"))
        room.environment = read_eax_environment(r, *f, sub("environment"));
    if (const toml::node* f = field("flags"))
        room.flags = static_cast<uint32_t>(r.integer(*f, sub("flags"), 0, 0x3f));
    // Fields that are absent stay empty, which keeps "not given" apart from a given 0. Levels must
    // be written as integers, so -500.0 is refused, while the amounts below take either form.
    const auto level = [&](const char* name, int32_t min, int32_t max,
                           std::optional<int32_t>* out) {
        if (const toml::node* f = field(name))
            *out = static_cast<int32_t>(r.integer(*f, sub(name), min, max));
    };
    const auto amount = [&](const char* name, double min, double max, std::optional<double>* out) {
        if (const toml::node* f = field(name)) *out = r.number(*f, sub(name), min, max);
    };
    amount("environment_size", 1, 100, &room.environment_size);
    amount("environment_diffusion", 0, 1, &room.environment_diffusion);
    level("room", -10000, 0, &room.room);
    level("room_hf", -10000, 0, &room.room_hf);
    amount("room_rolloff_factor", 0, 10, &room.room_rolloff_factor);
    amount("decay_time", 0.1, 20, &room.decay_time);
    amount("decay_hf_ratio", 0.1, 2, &room.decay_hf_ratio);
    level("reflections", -10000, 1000, &room.reflections);
    amount("reflections_delay", 0, 0.3, &room.reflections_delay);
    level("reverb", -10000, 2000, &room.reverb);
    amount("reverb_delay", 0, 0.1, &room.reverb_delay);
    amount("air_absorption_hf", -100, 0, &room.air_absorption_hf);
    return room;
}

void read_environment(const Reader& r, const toml::table& t, Environment* env) {
    r.only_keys(t, "environment", {"rolloff", "doppler", "distance_factor", "room"});
    if (const toml::node* n = t.get("room")) env->room = read_eax_room(r, *n);
    if (const toml::node* n = t.get("rolloff"))
        env->rolloff = r.number(*n, "environment.rolloff", 0, 10);
    if (const toml::node* n = t.get("doppler"))
        env->doppler = r.number(*n, "environment.doppler", 0, 10);
    // The lower bound keeps the factor above zero; rolloff and doppler may be 0.
    if (const toml::node* n = t.get("distance_factor")) {
        env->distance_factor = r.number(*n, "environment.distance_factor", 1e-6, 1e6);
    }
}

ToneSpec read_tone(const Reader& r, const toml::table& t, const std::string& key) {
    r.only_keys(t, key, {"wave", "frequency", "to", "seconds", "amplitude", "seed"});
    ToneSpec tone;
    // The keys are not checked against the wave, so a sine may carry `to` or `seed` as well.
    if (const toml::node* n = t.get("wave")) {
        const std::string wave = r.text(*n, key + ".wave");
        if (wave == "sine") {
            tone.wave = Wave::Sine;
        } else if (wave == "square") {
            tone.wave = Wave::Square;
        } else if (wave == "noise") {
            tone.wave = Wave::Noise;
        } else if (wave == "chirp") {
            tone.wave = Wave::Chirp;
        } else {
            r.fail(*n, key + ".wave",
                   "unknown wave \"" + wave + "\" (expected sine, square, noise or chirp)");
        }
    }
    if (const toml::node* n = t.get("frequency")) {
        tone.frequency = r.number(*n, key + ".frequency", 1, 20000);
    }
    // The minimum is 1, so a scene cannot write the 0 that stands for four times the frequency;
    // leaving the key out gives it.
    if (const toml::node* n = t.get("to")) tone.to = r.number(*n, key + ".to", 1, 20000);
    if (const toml::node* n = t.get("seconds"))
        tone.seconds = r.number(*n, key + ".seconds", 0.001, 600);
    if (const toml::node* n = t.get("amplitude"))
        tone.amplitude = r.number(*n, key + ".amplitude", 0, 1);
    if (const toml::node* n = t.get("seed")) {
        // The upper bound is the largest 32-bit value, so the cast loses nothing.
        tone.seed = static_cast<uint32_t>(r.integer(*n, key + ".seed", 0, 0xffffffffLL));
    }
    return tone;
}

Cone read_cone(const Reader& r, const toml::table& t, const std::string& key) {
    r.only_keys(t, key, {"inner", "outer", "outside_volume", "orientation", "turn"});
    Cone cone;
    if (const toml::node* n = t.get("inner")) cone.inner = r.number(*n, key + ".inner", 0, 360);
    if (const toml::node* n = t.get("outer")) cone.outer = r.number(*n, key + ".outer", 0, 360);
    if (const toml::node* n = t.get("outside_volume")) {
        cone.outside_volume = r.number(*n, key + ".outside_volume", 0, 1);
    }
    // Compared after both are read, since either may be a default: outer = 90 alone fails, because
    // inner is still 360.
    if (cone.inner > cone.outer) {
        r.fail(t, key + ".inner", "the inner angle must not exceed the outer angle");
    }
    const toml::node* orientation = t.get("orientation");
    const toml::node* turn = t.get("turn");
    if (orientation != nullptr && turn != nullptr) {
        r.fail(*turn, key + ".turn", "give either orientation or turn, not both");
    }
    if (orientation != nullptr) cone.orientation = r.direction(*orientation, key + ".orientation");
    if (turn != nullptr) cone.turn = read_turns(r, *turn, key + ".turn");
    return cone;
}

SourceSpec read_source(const Reader& r, const toml::table& t, const std::string& key,
                       double duration) {
    r.only_keys(
        t, key,
        {"name", "sound", "tone", "start", "position", "velocity", "path", "loops", "volume",
         "min_distance", "max_distance", "cone", "obstruction", "occlusion", "exclusion", "rate"});
    SourceSpec s;
    // An unnamed source goes by its key, such as "source[2]", in the report.
    s.name = key;
    if (const toml::node* n = t.get("name")) s.name = r.text(*n, key + ".name");

    const toml::node* sound = t.get("sound");
    const toml::node* tone = t.get("tone");
    // True when both are missing and also when both are given, so one test covers the two
    // mistakes.
    if ((sound == nullptr) == (tone == nullptr)) {
        r.fail(t, key, "give exactly one of sound (a WAV file) or tone");
    }
    if (sound != nullptr) {
        s.sound = r.text(*sound, key + ".sound");
        if (s.sound.empty()) r.fail(*sound, key + ".sound", "must name a file");
        // The file is not opened here; its line is kept so that a later message about it can point
        // into the scene.
        s.sound_line = sound->source().begin.line;
    } else {
        s.tone = read_tone(r, r.table(*tone, key + ".tone"), key + ".tone");
        s.tone_line = tone->source().begin.line;
    }

    if (const toml::node* n = t.get("start")) {
        // The default holds a start at 0, which would otherwise be played in addition to the given
        // times.
        s.starts.clear();
        if (n->is_array()) {
            const toml::array& items = r.array(*n, key + ".start", 1, Reader::kMany);
            for (size_t i = 0; i < items.size(); ++i) {
                s.starts.push_back(r.number(
                    *items.get(i), key + ".start[" + std::to_string(i) + "]", 0, duration));
            }
            // Unlike keyframes, equal start times are allowed. A start may also fall exactly on
            // the duration.
            if (!std::is_sorted(s.starts.begin(), s.starts.end())) {
                r.fail(*n, key + ".start", "start times must not decrease");
            }
        } else {
            s.starts.push_back(r.number(*n, key + ".start", 0, duration));
        }
    }
    s.motion = r.motion(t, key);
    if (const toml::node* n = t.get("loops")) {
        s.loops = static_cast<int32_t>(r.integer(*n, key + ".loops", 0, 1000000));
    }
    if (const toml::node* n = t.get("volume")) s.volume = r.number(*n, key + ".volume", 0, 1);
    if (const toml::node* n = t.get("min_distance")) {
        s.min_distance = r.number(*n, key + ".min_distance", 1e-6, Reader::kFar);
    }
    if (const toml::node* n = t.get("max_distance")) {
        s.max_distance = r.number(*n, key + ".max_distance", 1e-6, Reader::kFar);
    }
    // Checked against the defaults too: min_distance = 300 alone fails, because max_distance is
    // 200 unless given.
    if (s.min_distance > s.max_distance) {
        r.fail(t, key + ".min_distance", "must not exceed max_distance");
    }
    if (const toml::node* n = t.get("cone")) {
        s.cone = read_cone(r, r.table(*n, key + ".cone"), key + ".cone");
    }
    if (const toml::node* n = t.get("obstruction"))
        s.obstruction = r.number(*n, key + ".obstruction", 0, 1);
    if (const toml::node* n = t.get("occlusion"))
        s.occlusion = r.number(*n, key + ".occlusion", 0, 1);
    if (const toml::node* n = t.get("exclusion"))
        s.exclusion = r.number(*n, key + ".exclusion", 0, 1);
    // Without this key the optional stays empty and the sound keeps its own rate.
    if (const toml::node* n = t.get("rate")) {
        s.rate = static_cast<int32_t>(r.integer(*n, key + ".rate", 100, 200000));
        s.rate_line = n->source().begin.line;
    }
    return s;
}

void read_scene(const Reader& r, const toml::table& root, Scene* scene) {
    r.only_keys(root, "",
                {"duration", "rate", "speakers", "provider", "listener", "source", "environment"});
    const toml::node* duration = root.get("duration");
    if (duration == nullptr) r.fail_line(0, "duration", "missing (the scene's length in seconds)");
    scene->duration = r.number(*duration, "duration", 0.01, Reader::kLongest);
    if (const toml::node* n = root.get("rate")) {
        scene->rate = static_cast<uint32_t>(r.integer(*n, "rate", 8000, 192000));
    }
    if (const toml::node* n = root.get("speakers")) {
        // The name tables live in scene.cpp, while the message below spells the choices out, so a
        // new layout has to be added in both places.
        const std::string name = r.text(*n, "speakers");
        const auto speakers = speakers_from_name(name);
        if (!speakers) {
            r.fail(*n, "speakers",
                   "unknown layout \"" + name +
                       "\" (expected mono, stereo, headphones, quad, surround, "
                       "5.1 or 7.1)");
        }
        scene->speakers = *speakers;
    }
    if (const toml::node* n = root.get("provider")) {
        const std::string name = r.text(*n, "provider");
        const auto provider = provider_from_name(name);
        if (!provider) {
            r.fail(*n, "provider",
                   "unknown provider \"" + name + "\" (expected software or hardware)");
        }
        scene->provider = *provider;
    }
    if (const toml::node* n = root.get("listener")) {
        read_listener(r, r.table(*n, "listener"), &scene->listener);
    }
    if (const toml::node* n = root.get("environment")) {
        read_environment(r, r.table(*n, "environment"), &scene->environment);
    }
    if (const toml::node* n = root.get("source")) {
        if (!n->is_array_of_tables()) {
            r.fail(*n, "source", "expected [[source]] tables");
        }
        const toml::array& sources = *n->as_array();
        for (size_t i = 0; i < sources.size(); ++i) {
            // The same counting from 1 as source_key, so messages from the parser and from later
            // stages name a source alike.
            const std::string key = "source[" + std::to_string(i + 1) + "]";
            scene->sources.push_back(
                read_source(r, r.table(*sources.get(i), key), key, scene->duration));
        }
    }
}

}  // namespace

std::string SceneError::text() const {
    std::string out = file;
    if (line != 0) out += ":" + std::to_string(line);
    out += ": ";
    if (!key.empty()) out += key + ": ";
    return out + message;
}

std::optional<SceneError> parse_scene_text(const std::string& text, const std::string& file,
                                           Scene* scene) {
    // Declared outside the try block because the readers hold references into it until read_scene
    // returns.
    toml::table root;
    try {
        root = toml::parse(text, file);
    } catch (const toml::parse_error& e) {
        return SceneError{file, e.source().begin.line, "",
                          "syntax error: " + std::string(e.description())};
    }
    // Filled apart from the caller's object, so a failure halfway leaves `*scene` as it was.
    Scene out;
    out.file = file;
    // Sound paths are later resolved against this folder; it is empty for a bare file name, and
    // they then stay as written.
    out.directory = std::filesystem::path(file).parent_path().string();
    try {
        read_scene(Reader(file), root, &out);
    } catch (const Failure& failure) {
        return failure.error;
    }
    *scene = std::move(out);
    return std::nullopt;
}

std::optional<SceneError> parse_scene_file(const std::string& path, Scene* scene) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return SceneError{path, 0, "", "cannot open the scene file"};
    // Read with a bound, so that a device or a huge file is refused at once.
    std::string content;
    char block[1 << 16];
    // The last block is usually short: read() then reports failure although gcount() is above
    // zero. Of 70000 bytes the first pass takes 65536 and the second 4464, and the third gets none
    // and ends the loop.
    while (in.read(block, sizeof block) || in.gcount() > 0) {
        content.append(block, static_cast<size_t>(in.gcount()));
        // Tested after each block, so at most one block beyond the limit is held in memory.
        if (content.size() > kMaxSceneFileBytes) {
            return SceneError{path, 0, "",
                              "larger than " + size_text(kMaxSceneFileBytes) +
                                  ", which no scene file is; is it the right file?"};
        }
    }
    // The loop ends in the same way at the end of the file and on a read error; only bad() tells
    // them apart, and without it a truncated scene would be parsed.
    if (in.bad()) return SceneError{path, 0, "", "cannot read the scene file"};
    return parse_scene_text(content, path, scene);
}

}  // namespace zau3d
