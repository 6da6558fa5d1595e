// The device's one EAX reverb effect slot, carrying the listener's environment. Every 3D voice
// sends to it (voice_paths.h).
#pragma once

#include "dsound/eax/eax_records.h"
#include "dsound/openal/efx.h"

namespace dsound {

class AlOutput;

// AL_EFFECT_EAXREVERB's values for a listener, each within what EFX accepts (two EAX extremes,
// Reflections +1000 mB and AirAbsorptionHF -100 mB/m, lie just beyond it). The pans are not
// sent: which way EFX's pan vectors point against EAX's is not settled here.
struct ReverbSettings {
    float density = 1.0f;
    float diffusion = 1.0f;
    float gain = 0.32f;
    float gain_hf = 0.89f;
    float gain_lf = 1.0f;
    float decay_time = 1.49f;
    float decay_hf_ratio = 0.83f;
    float decay_lf_ratio = 1.0f;
    float reflections_gain = 0.05f;
    float reflections_delay = 0.007f;
    float late_reverb_gain = 1.26f;
    float late_reverb_delay = 0.011f;
    float echo_time = 0.25f;
    float echo_depth = 0.0f;
    float modulation_time = 0.25f;
    float modulation_depth = 0.0f;
    float air_absorption_gain_hf = 0.994f;
    float hf_reference = 5000.0f;
    float lf_reference = 250.0f;
    float room_rolloff_factor = 0.0f;
    bool decay_hf_limit = true;
};

ReverbSettings map_environment(const Eax3Listener& listener);

// Hundredths of a decibel to a gain; -10000 and below are silence.
float mb_to_gain(double mb);

class EnvironmentReverb {
public:
    // With the output's context current. valid() is false when OpenAL gave no slot or effect.
    EnvironmentReverb(const AlOutput& output, const EfxFunctions& efx);
    ~EnvironmentReverb();
    EnvironmentReverb(const EnvironmentReverb&) = delete;
    EnvironmentReverb& operator=(const EnvironmentReverb&) = delete;

    bool valid() const { return slot_ != 0; }
    ALuint slot() const { return slot_; }
    // With the context current; heard from the next period.
    void apply(const Eax3Listener& listener);

private:
    const AlOutput& output_;
    const EfxFunctions& efx_;
    ALuint effect_ = 0;
    ALuint slot_ = 0;
};

}  // namespace dsound
