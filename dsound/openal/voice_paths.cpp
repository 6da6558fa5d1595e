/*
 * Turns a voice's EAX levels into the gains of two low-pass filters, one on the direct path and
 * one on the reverb send, and puts them on its OpenAL source. OpenALVoice::apply_environment
 * decides whether the voice is wet; if so, map_paths computes plain settings and VoicePaths::apply
 * sends those that differ from the last ones sent. When the voice stops being wet, dry takes the
 * filters and the send off the source before its VoicePaths object goes.
 */
#include "dsound/openal/voice_paths.h"

#include <algorithm>
#include <cmath>

#include "dsound/openal/environment_reverb.h"
#include "dsound/openal/openal_voice.h"
#include "dsound/openal/spatial_mapping.h"

namespace dsound {

namespace {

// OpenAL Soft takes filter gains up to 4 (+12 dB): Direct and Room reach +1000 mB (3.16).
constexpr float kMaxFilterGain = 4.0f;

// How far outside the cone's volume law the listener stands: 0 inside, 1 outside, between in
// the transition, read off the cone's gain with a probe outside volume.
double outside_fraction(const DS3DBUFFER& source, const DS3DLISTENER& listener) {
    // The cone's gain is linear in decibels across the transition, so its level over the probe's
    // is the fraction: halfway gives -3000 of -6000 mB, hence 0.5. The buffer's own outside volume
    // would not do, as 0 there gives the same gain at every angle.
    constexpr LONG kProbe = -6000;
    DS3DBUFFER probe = source;
    probe.lConeOutsideVolume = kProbe;
    const double gain = cone_gain(probe, listener);
    // The logarithm needs a positive gain; zero or NaN counts as fully outside.
    if (!(gain > 0.0)) return 1.0;
    return std::clamp(2000.0 * std::log10(gain) / kProbe, 0.0, 1.0);
}

}  // namespace

PathSettings map_paths(const VoiceParams& voice, const ListenerParams& listener) {
    const Eax3Buffer& b = voice.eax;
    PathSettings s;
    const double obstruction_lf = b.obstruction * double{b.obstruction_lf_ratio};
    const double occlusion_lf = b.occlusion * double{b.occlusion_lf_ratio};
    const double direct_ratio = b.occlusion_direct_ratio;
    // GAINHF multiplies GAIN, so the filter's highs get only the difference hf - lf. Obstruction
    // -1000 with an LF ratio of 0.25 gives lf -250 and hf -1000: GAIN takes -250, GAINHF -750, and
    // the highs end at -1000.
    const double lf = obstruction_lf + occlusion_lf * direct_ratio;
    const double hf = b.obstruction + b.occlusion * direct_ratio;
    const double outside_hf =
        b.outside_volume_hf * outside_fraction(voice.params3d, listener.params);
    s.direct_gain = std::min(mb_to_gain(b.direct + lf), kMaxFilterGain);
    // EFX takes no GAINHF above 1, so highs that come out louder than the lows are held level with
    // them.
    s.direct_gain_hf = std::min(mb_to_gain(b.direct_hf + hf - lf + outside_hf), 1.0f);

    const double room_ratio = b.occlusion_room_ratio;
    const double exclusion_lf = b.exclusion * double{b.exclusion_lf_ratio};
    const double send_lf = occlusion_lf * room_ratio + exclusion_lf;
    const double send_hf = b.occlusion * room_ratio + b.exclusion;
    s.send_gain = std::min(mb_to_gain(b.room + send_lf), kMaxFilterGain);
    s.send_gain_hf = std::min(mb_to_gain(b.room_hf + send_hf - send_lf), 1.0f);

    // EFX accepts 0 to 10 for both factors and refuses anything beyond with an error.
    s.room_rolloff_factor = std::clamp(b.room_rolloff_factor, 0.0f, 10.0f);
    s.air_absorption_factor = std::clamp(b.air_absorption_factor, 0.0f, 10.0f);
    s.direct_hf_auto = (b.flags & EAXBUFFERFLAGS_DIRECTHFAUTO) != 0;
    s.send_auto = (b.flags & EAXBUFFERFLAGS_ROOMAUTO) != 0;
    s.send_hf_auto = (b.flags & EAXBUFFERFLAGS_ROOMHFAUTO) != 0;
    return s;
}

VoicePaths::VoicePaths(const EfxFunctions& efx) : efx_(efx) {
    // Clears an older error, so that the check below speaks for gen_filters alone. A filter that
    // cannot be made stays 0, and apply and the destructor pass over it.
    alGetError();
    efx_.gen_filters(1, &direct_);
    if (alGetError() != AL_NO_ERROR) direct_ = 0;
    efx_.gen_filters(1, &send_);
    if (alGetError() != AL_NO_ERROR) send_ = 0;
    for (ALuint f : {direct_, send_}) {
        if (f) efx_.filteri(f, AL_FILTER_TYPE, AL_FILTER_LOWPASS);
    }
}

VoicePaths::~VoicePaths() {
    if (direct_) efx_.delete_filters(1, &direct_);
    if (send_) efx_.delete_filters(1, &send_);
}

void VoicePaths::apply(ALuint source, const PathSettings& s, ALuint slot) {
    if (sent_valid_ && s == sent_ && slot == sent_slot_) return;
    // Before the first apply and after dry the source's state is unknown, so everything is sent.
    const bool all = !sent_valid_;
    const PathSettings& o = sent_;
    // A source copies a filter when it is set: a changed filter is set again.
    if (direct_ &&
        (all || s.direct_gain != o.direct_gain || s.direct_gain_hf != o.direct_gain_hf)) {
        efx_.filterf(direct_, AL_LOWPASS_GAIN, s.direct_gain);
        efx_.filterf(direct_, AL_LOWPASS_GAINHF, s.direct_gain_hf);
        alSourcei(source, AL_DIRECT_FILTER, static_cast<ALint>(direct_));
    }
    // Slot and filter travel in one call, so a new slot sends the filter again even at equal
    // gains.
    if (send_ && (all || slot != sent_slot_ || s.send_gain != o.send_gain ||
                  s.send_gain_hf != o.send_gain_hf)) {
        efx_.filterf(send_, AL_LOWPASS_GAIN, s.send_gain);
        efx_.filterf(send_, AL_LOWPASS_GAINHF, s.send_gain_hf);
        alSource3i(source, AL_AUXILIARY_SEND_FILTER, static_cast<ALint>(slot), 0,
                   static_cast<ALint>(send_));
    }
    auto set_f = [&](ALenum param, float v, float old) {
        if (all || v != old) alSourcef(source, param, v);
    };
    auto set_b = [&](ALenum param, bool v, bool old) {
        if (all || v != old) alSourcei(source, param, v ? AL_TRUE : AL_FALSE);
    };
    set_f(AL_ROOM_ROLLOFF_FACTOR, s.room_rolloff_factor, o.room_rolloff_factor);
    set_f(AL_AIR_ABSORPTION_FACTOR, s.air_absorption_factor, o.air_absorption_factor);
    set_b(AL_DIRECT_FILTER_GAINHF_AUTO, s.direct_hf_auto, o.direct_hf_auto);
    set_b(AL_AUXILIARY_SEND_FILTER_GAIN_AUTO, s.send_auto, o.send_auto);
    set_b(AL_AUXILIARY_SEND_FILTER_GAINHF_AUTO, s.send_hf_auto, o.send_hf_auto);
    sent_ = s;
    sent_slot_ = slot;
    sent_valid_ = true;
}

void VoicePaths::dry(ALuint source) {
    alSourcei(source, AL_DIRECT_FILTER, AL_FILTER_NULL);
    alSource3i(source, AL_AUXILIARY_SEND_FILTER, AL_EFFECTSLOT_NULL, 0, AL_FILTER_NULL);
    alSourcef(source, AL_ROOM_ROLLOFF_FACTOR, 0.0f);
    alSourcef(source, AL_AIR_ABSORPTION_FACTOR, 0.0f);
    // Makes a later apply send everything, the auto flags included, which are not reset here.
    sent_valid_ = false;
}

void OpenALVoice::apply_environment() {
    const EnvironmentReverb* env = host_->environment.get();
    const bool wet = env != nullptr && env->valid() && params_.spatial && !direct_;
    if (!wet) {
        // The source keeps its own copy of the filters, so dry must come before the reset.
        if (paths_) {
            paths_->dry(source_);
            paths_.reset();
        }
        return;
    }
    if (!paths_) paths_ = std::make_unique<VoicePaths>(host_->efx);
    paths_->apply(source_, map_paths(params_, host_->listener), env->slot());
}

}  // namespace dsound
