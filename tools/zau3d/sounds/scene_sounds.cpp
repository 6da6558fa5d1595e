#include "tools/zau3d/sounds/scene_sounds.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "tools/zau3d/scene/sound_limits.h"
#include "tools/zau3d/sounds/doppler_feed.h"

namespace zau3d {
namespace {

// Two paths that name one file share its sound.
std::string file_key(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path canonical = std::filesystem::canonical(path, ec);
    return ec ? path : canonical.string();
}

std::string where(const Scene& scene, uint32_t line, size_t source, const char* key) {
    return scene.file + (line != 0 ? ":" + std::to_string(line) : "") + ": " + source_key(source) +
           "." + key + ": ";
}

}  // namespace

std::vector<const PcmSound*> SceneSounds::per_source() const {
    std::vector<const PcmSound*> out;
    for (const size_t index : of_source)
        out.push_back(&distinct[index]);
    return out;
}

uint32_t tone_rate(uint32_t scene_rate) {
    return scene_rate <= kResampleAbove ? scene_rate : kLoadRate;
}

namespace {

// One sound the scene needs, before it is made: which sources share a sound, and what each
// distinct one will take, so that a scene too large is refused before any sound is made.
struct Distinct {
    size_t source = 0;  // the first source that plays it
    std::string file;   // canonical path; empty for a tone
    SoundPlan plan;
    // Files above it are loaded at kLoadRate; lower for a file Doppler would take beyond what
    // the streaming keeps fed.
    uint32_t resample_above = kResampleAbove;
};

// What is known of every source before its sound is planned.
struct SourceKeys {
    std::vector<std::string> files;  // canonical; empty for a tone
    std::vector<double> shifts;      // the highest Doppler shift each source's motion gives
};

SourceKeys source_keys(const Scene& scene) {
    SourceKeys keys;
    for (const SourceSpec& s : scene.sources) {
        keys.files.push_back(s.tone ? "" : file_key(sound_file_path(scene, s)));
        keys.shifts.push_back(
            max_doppler_shift(s.motion, scene.listener.motion, scene.environment));
    }
    return keys;
}

// The plan of a sound file, at the rate every source that plays it, at its rate and highest
// Doppler shift, can be kept fed at.
bool plan_file(const Scene& scene, const SourceKeys& keys, size_t i, Distinct* d,
               std::string* error) {
    const SourceSpec& s = scene.sources[i];
    std::string why;
    if (!plan_sound_file(sound_file_path(scene, s), &d->plan, &why)) {
        *error = where(scene, s.sound_line, i, "sound") + why;
        return false;
    }
    double fastest = 0.0;
    for (size_t j = i; j < scene.sources.size(); ++j) {
        if (scene.sources[j].tone || keys.files[j] != keys.files[i]) continue;
        fastest = std::max(fastest,
                           scene.sources[j].rate.value_or(static_cast<int32_t>(d->plan.file_rate)) *
                               keys.shifts[j]);
    }
    if (d->plan.rate == d->plan.file_rate && d->plan.file_rate > kLoadRate &&
        fastest > max_fed_rate(d->plan.bits)) {
        d->resample_above = kLoadRate;
        if (!plan_sound_file(sound_file_path(scene, s), &d->plan, &why, kLoadRate)) {
            *error = where(scene, s.sound_line, i, "sound") + why;
            return false;
        }
    }
    return true;
}

// The index of source `i`'s sound in `distinct`, planned and counted against the budget the
// first time a source plays it.
std::optional<size_t> find_or_plan(const Scene& scene, const SourceKeys& keys, size_t i,
                                   std::vector<Distinct>* distinct, uint64_t* planned,
                                   std::string* error) {
    const SourceSpec& s = scene.sources[i];
    for (size_t index = 0; index < distinct->size(); ++index) {
        const SourceSpec& first = scene.sources[(*distinct)[index].source];
        if (s.tone ? first.tone && *first.tone == *s.tone
                   : (*distinct)[index].file == keys.files[i]) {
            return index;
        }
    }
    Distinct d{i, keys.files[i], {}};
    if (s.tone) {
        d.plan.rate = tone_rate(scene.rate);
        d.plan.frames = tone_frames(*s.tone, d.plan.rate);
        d.plan.bytes = d.plan.frames * 2;
    } else if (!plan_file(scene, keys, i, &d, error)) {
        return std::nullopt;
    }
    if (d.plan.bytes > kMaxSoundBytes - *planned) {
        *error = where(scene, s.tone ? s.tone_line : s.sound_line, i, s.tone ? "tone" : "sound") +
                 (s.tone ? "" : s.sound + ": ") +
                 over_budget(d.plan.bytes, d.plan.frames, kMaxSoundBytes - *planned);
        return std::nullopt;
    }
    *planned += d.plan.bytes;
    distinct->push_back(std::move(d));
    return distinct->size() - 1;
}

// Source `i`'s `rate` for its sound as made or loaded, checked against what DirectSound plays
// and what the streaming keeps fed.
bool settle_rate(const Scene& scene, size_t i, const SoundPlan& plan,
                 std::optional<int32_t>* settled, std::string* error) {
    const SourceSpec& s = scene.sources[i];
    std::optional<int32_t> rate = s.rate;
    *settled = rate;
    if (!rate) return true;
    // `rate` is relative to the sound's own rate: a sound made or loaded at another rate plays
    // at the same speed and pitch as the original would.
    const uint32_t own = s.tone ? scene.rate : plan.file_rate;
    std::string played;
    if (own != plan.rate) {
        rate = static_cast<int32_t>(std::lround(static_cast<double>(*rate) * plan.rate / own));
        played = " (" + std::to_string(*rate) + " Hz for the sound " +
                 (s.tone ? "made" : "resampled") + " at " + std::to_string(plan.rate) +
                 " Hz from " + std::to_string(own) + " Hz)";
    }
    if (*rate < kMinPlaybackRate) {
        *error = where(scene, s.rate_line, i, "rate") + std::to_string(*s.rate) + " Hz" + played +
                 " is below the " + std::to_string(kMinPlaybackRate) +
                 " Hz DirectSound plays at least";
        return false;
    }
    if (static_cast<uint32_t>(*rate) > max_fed_rate(plan.bits)) {
        const int32_t bits = plan.bits;
        *error = where(scene, s.rate_line, i, "rate") + std::to_string(*s.rate) + " Hz" + played +
                 " is more than the streaming keeps fed for " + std::to_string(bits) +
                 "-bit sound: at most " + std::to_string(max_fed_rate(bits)) + " Hz, where a " +
                 std::to_string(kHalfBytes) + "-byte half of the buffer lasts " +
                 std::to_string(static_cast<int>(kTicksPerHalf * kTickSeconds * 1000)) +
                 " ms, 1.5 of the 50 ms refill ticks";
        return false;
    }
    *settled = rate;
    return true;
}

// Why a loaded file was resampled, when it was.
std::optional<std::string> resample_warning(const SourceSpec& s, size_t source,
                                            const PcmSound& sound) {
    if (sound.file_rate == 0) return std::nullopt;
    if (sound.file_rate <= kResampleAbove) {
        return source_key(source) + ".sound: " + s.sound + " is at " +
               std::to_string(sound.file_rate) + " Hz: resampled to " + std::to_string(sound.rate) +
               " Hz when loaded, since Doppler would take it beyond what the streaming keeps fed";
    }
    return source_key(source) + ".sound: " + s.sound + " is at " + std::to_string(sound.file_rate) +
           " Hz: resampled to " + std::to_string(sound.rate) +
           " Hz when loaded, as every file above " + std::to_string(kResampleAbove) +
           " Hz is, to leave the streaming (which keeps at most " +
           std::to_string(max_fed_rate(16)) +
           " Hz fed for 16-bit sound) room for `rate` and Doppler";
}

// Makes or loads every distinct sound, in the order first played.
bool make_sounds(const Scene& scene, const std::vector<Distinct>& distinct, SceneSounds* out,
                 std::string* error, const std::atomic<int>* stop) {
    uint64_t used = 0;
    for (const Distinct& d : distinct) {
        if (stop != nullptr && stop->load(std::memory_order_relaxed) != 0) {
            *error = "interrupted";
            return false;
        }
        const SourceSpec& s = scene.sources[d.source];
        PcmSound sound;
        if (s.tone) {
            sound = make_tone(*s.tone, d.plan.rate);
        } else {
            std::string why;
            // The file may have grown since it was planned.
            if (!load_sound_file(sound_file_path(scene, s), &sound, &why, kMaxSoundBytes - used,
                                 d.resample_above)) {
                *error = where(scene, s.sound_line, d.source, "sound") + why;
                return false;
            }
            if (auto warning = resample_warning(s, d.source, sound)) {
                out->warnings.push_back(std::move(*warning));
            }
        }
        used += sound.bytes.size();
        out->distinct.push_back(std::move(sound));
    }
    return true;
}

}  // namespace

bool load_scene_sounds(const Scene& scene, SceneSounds* sounds, std::string* error,
                       const std::atomic<int>* stop) {
    SceneSounds out;
    const SourceKeys keys = source_keys(scene);
    std::vector<Distinct> distinct;
    uint64_t planned = 0;
    for (size_t i = 0; i < scene.sources.size(); ++i) {
        const std::optional<size_t> index =
            find_or_plan(scene, keys, i, &distinct, &planned, error);
        if (!index) return false;
        const SoundPlan& plan = distinct[*index].plan;
        std::optional<int32_t> rate;
        if (!settle_rate(scene, i, plan, &rate, error)) return false;
        out.of_source.push_back(*index);
        out.rates.push_back(rate);
        if (auto warning = doppler_feed_warning(source_key(i), keys.shifts[i],
                                                rate.value_or(plan.rate), plan.bits)) {
            out.warnings.push_back(std::move(*warning));
        }
    }
    if (!make_sounds(scene, distinct, &out, error, stop)) return false;
    *sounds = std::move(out);
    return true;
}

}  // namespace zau3d
