/*
 * Turns an EAX listener into EFX reverb values and keeps them in one effect and one effect slot.
 * The constructor creates both, apply() maps the listener through map_environment(), writes the
 * values to the effect and attaches it to the slot, and the destructor deletes both. Everything
 * hangs on slot_: while it is zero, valid() is false and apply() does nothing.
 */
#include "dsound/openal/environment_reverb.h"

#include <algorithm>
#include <cmath>

#include "dsound/openal/openal_output.h"

namespace dsound {

// Amplitude gain, hence 2000 mB to a factor of ten: -2000 gives 0.1, 0 gives 1 and +1000 about
// 3.16. The formula alone would give 0.00001 at -10000; the test makes it true zero.
float mb_to_gain(double mb) {
    if (mb <= -10000.0) return 0.0f;
    return static_cast<float>(std::pow(10.0, mb / 2000.0));
}

// Levels in mB become linear gains before they are clamped, since EFX's limits are gains; times,
// ratios and frequencies are clamped as they are.
ReverbSettings map_environment(const Eax3Listener& l) {
    ReverbSettings s;
    const double size = std::clamp(l.environment_size, 1.0f, 100.0f);
    // Density grows with the cube of the size: size 1 gives 0.0625, size 2 gives 0.5, and from
    // about 2.52 on it stays at 1.
    s.density = static_cast<float>(std::min(1.0, size * size * size / 16.0));
    s.diffusion = std::clamp(l.environment_diffusion, 0.0f, 1.0f);
    // A level above 0 mB would be a gain over 1 and is held at 1.
    s.gain = std::clamp(mb_to_gain(l.room), 0.0f, 1.0f);
    s.gain_hf = std::clamp(mb_to_gain(l.room_hf), 0.0f, 1.0f);
    s.gain_lf = std::clamp(mb_to_gain(l.room_lf), 0.0f, 1.0f);
    s.decay_time =
        std::clamp(l.decay_time, AL_EAXREVERB_MIN_DECAY_TIME, AL_EAXREVERB_MAX_DECAY_TIME);
    s.decay_hf_ratio = std::clamp(l.decay_hf_ratio, AL_EAXREVERB_MIN_DECAY_HFRATIO,
                                  AL_EAXREVERB_MAX_DECAY_HFRATIO);
    s.decay_lf_ratio = std::clamp(l.decay_lf_ratio, AL_EAXREVERB_MIN_DECAY_LFRATIO,
                                  AL_EAXREVERB_MAX_DECAY_LFRATIO);
    s.reflections_gain =
        std::clamp(mb_to_gain(l.reflections), 0.0f, AL_EAXREVERB_MAX_REFLECTIONS_GAIN);
    s.reflections_delay = std::clamp(l.reflections_delay, 0.0f, AL_EAXREVERB_MAX_REFLECTIONS_DELAY);
    s.late_reverb_gain = std::clamp(mb_to_gain(l.reverb), 0.0f, AL_EAXREVERB_MAX_LATE_REVERB_GAIN);
    s.late_reverb_delay = std::clamp(l.reverb_delay, 0.0f, AL_EAXREVERB_MAX_LATE_REVERB_DELAY);
    s.echo_time = std::clamp(l.echo_time, AL_EAXREVERB_MIN_ECHO_TIME, AL_EAXREVERB_MAX_ECHO_TIME);
    s.echo_depth = std::clamp(l.echo_depth, 0.0f, 1.0f);
    s.modulation_time = std::clamp(l.modulation_time, AL_EAXREVERB_MIN_MODULATION_TIME,
                                   AL_EAXREVERB_MAX_MODULATION_TIME);
    s.modulation_depth = std::clamp(l.modulation_depth, 0.0f, 1.0f);
    s.hf_reference =
        std::clamp(l.hf_reference, AL_EAXREVERB_MIN_HFREFERENCE, AL_EAXREVERB_MAX_HFREFERENCE);
    s.lf_reference =
        std::clamp(l.lf_reference, AL_EAXREVERB_MIN_LFREFERENCE, AL_EAXREVERB_MAX_LFREFERENCE);
    // At -100 mB the gain is about 0.891, just under EFX's minimum of 0.892, so it is raised to
    // that.
    s.air_absorption_gain_hf =
        std::clamp(mb_to_gain(l.air_absorption_hf), AL_EAXREVERB_MIN_AIR_ABSORPTION_GAINHF,
                   AL_EAXREVERB_MAX_AIR_ABSORPTION_GAINHF);
    s.room_rolloff_factor = std::clamp(l.room_rolloff_factor, 0.0f, 10.0f);
    s.decay_hf_limit = (l.flags & EAXLISTENERFLAGS_DECAYHFLIMIT) != 0;
    return s;
}

EnvironmentReverb::EnvironmentReverb(const AlOutput& output, const EfxFunctions& efx)
    : output_(output), efx_(efx) {
    // Clears any error left by earlier calls, so the check below sees only this constructor's own.
    alGetError();
    efx_.gen_effects(1, &effect_);
    // slot_ is still zero here, so the early return leaves the object invalid.
    if (alGetError() != AL_NO_ERROR) {
        effect_ = 0;
        return;
    }
    efx_.effecti(effect_, AL_EFFECT_TYPE, AL_EFFECT_EAXREVERB);
    efx_.gen_slots(1, &slot_);
    // OpenAL keeps the first error until it is read, so this check covers setting the reverb type
    // as well as creating the slot.
    if (alGetError() != AL_NO_ERROR) slot_ = 0;
}

EnvironmentReverb::~EnvironmentReverb() {
    // The constructor and apply() need the context made current by their caller; the destructor
    // sees to it itself.
    CurrentContext current(output_);
    // Each name is tested on its own, because a failed constructor can leave an effect without a
    // slot.
    if (slot_) efx_.delete_slots(1, &slot_);
    if (effect_) efx_.delete_effects(1, &effect_);
}

void EnvironmentReverb::apply(const Eax3Listener& listener) {
    if (!valid()) return;
    const ReverbSettings s = map_environment(listener);
    auto set = [&](ALenum param, float v) { efx_.effectf(effect_, param, v); };
    set(AL_EAXREVERB_DENSITY, s.density);
    set(AL_EAXREVERB_DIFFUSION, s.diffusion);
    set(AL_EAXREVERB_GAIN, s.gain);
    set(AL_EAXREVERB_GAINHF, s.gain_hf);
    set(AL_EAXREVERB_GAINLF, s.gain_lf);
    set(AL_EAXREVERB_DECAY_TIME, s.decay_time);
    set(AL_EAXREVERB_DECAY_HFRATIO, s.decay_hf_ratio);
    set(AL_EAXREVERB_DECAY_LFRATIO, s.decay_lf_ratio);
    set(AL_EAXREVERB_REFLECTIONS_GAIN, s.reflections_gain);
    set(AL_EAXREVERB_REFLECTIONS_DELAY, s.reflections_delay);
    set(AL_EAXREVERB_LATE_REVERB_GAIN, s.late_reverb_gain);
    set(AL_EAXREVERB_LATE_REVERB_DELAY, s.late_reverb_delay);
    set(AL_EAXREVERB_ECHO_TIME, s.echo_time);
    set(AL_EAXREVERB_ECHO_DEPTH, s.echo_depth);
    set(AL_EAXREVERB_MODULATION_TIME, s.modulation_time);
    set(AL_EAXREVERB_MODULATION_DEPTH, s.modulation_depth);
    set(AL_EAXREVERB_HFREFERENCE, s.hf_reference);
    set(AL_EAXREVERB_LFREFERENCE, s.lf_reference);
    set(AL_EAXREVERB_AIR_ABSORPTION_GAINHF, s.air_absorption_gain_hf);
    set(AL_EAXREVERB_ROOM_ROLLOFF_FACTOR, s.room_rolloff_factor);
    efx_.effecti(effect_, AL_EAXREVERB_DECAY_HFLIMIT, s.decay_hf_limit ? AL_TRUE : AL_FALSE);
    // A slot copies its effect when the effect is attached: a changed effect is attached again.
    efx_.sloti(slot_, AL_EFFECTSLOT_EFFECT, static_cast<ALint>(effect_));
}

}  // namespace dsound
