/*
 * Reads and writes the properties of one voice on behalf of the host's sample handles. An entry
 * resolves its handle through InUse, which yields a voice only while it is in use; setters then do
 * nothing and getters return zero or leave their outputs alone. Setters store the value in the
 * voice first and, where DirectSound has a matching setting, send it on to the voice's buffer
 * through SendToNode. The stored fields are therefore the lasting record, whether or not a buffer
 * exists at the time.
 */
#include "engine/properties.h"

#include <cmath>

#include "core/active_call.h"
#include "core/host_lock_guard.h"
#include "core/provider_instance.h"
#include "core/shared_field.h"
#include "core/voice_table.h"
#include "engine/buffer_pool.h"

namespace {

// The voice a setter or getter acts on, for the length of the entry: one of an active provider's
// voices, and not free. Otherwise voice() is null and the entry does what it does on a free voice.
class InUse {
public:
    explicit InUse(H3DSAMPLE sample) : active_(sample) {}
    Sample3D* voice() const {
        Sample3D* voice = active_.voice();
        if (voice == nullptr || LoadField(voice->state) == SampleState::Free) return nullptr;
        return voice;
    }
    // Dereferenced without a check, so ask for it only after voice() has returned a voice.
    ProviderInstance& owner() const { return *active_.owner(); }

private:
    ActiveVoice active_;
};

// Nearest whole degree, halves to even, as an unsigned 32-bit word; values beyond 32 bits wrap
// as their low word would.
DWORD RoundedAngle(float degrees) {
    // Infinities and NaN have no integer value to convert, so they become 0 degrees.
    if (!std::isfinite(degrees)) return 0;
    const double rounded = std::nearbyint(static_cast<double>(degrees));
    const double limit = 4294967296.0;
    const double wrapped = std::fmod(rounded, limit);
    // Negative angles move up by 2^32, the two's complement word: -90 gives 4294967296 - 90 =
    // 4294967206. Going through int64_t keeps the conversion in range, as a float cast straight to
    // an unsigned type is undefined for negative values.
    const auto whole = static_cast<int64_t>(wrapped < 0 ? wrapped + limit : wrapped);
    return static_cast<DWORD>(static_cast<uint32_t>(whole));
}

// The four volume factors differ only in the field they store, which the member pointer selects.
// The volume is then worked out afresh from all four, so the order in which they are set does not
// matter.
void SetAttenuation(H3DSAMPLE sample, float Sample3D::*field, float value) {
    const InUse use(sample);
    Sample3D* voice = use.voice();
    if (voice == nullptr) return;
    StoreField(voice->*field, value);
    VolumeUpdate(*voice);
}

float GetFloat(H3DSAMPLE sample, float Sample3D::*field) {
    const InUse use(sample);
    const Sample3D* voice = use.voice();
    return voice == nullptr ? 0.0f : LoadField(voice->*field);
}

// One call on an interface of the voice's buffer node, read inside the bracket, where a format
// change releases it; nothing without a node or interface.
template <typename Interface, typename Call>
void SendToNode(const Sample3D& voice, Interface* BufferNode::*member, Call call) {
    // The node may be read before the lock is taken: a format change remakes it in place, and pool
    // nodes are freed only at deactivation, after the admitted calls have returned.
    BufferNode* node = LoadPublished(voice.buffer);
    if (node == nullptr) return;
    HostLockGuard bracket;
    if (Interface* target = LoadField(node->*member)) call(target);
}

}  // namespace

// Turns a linear gain into DirectSound's hundredths of a decibel, where 0 is full volume and
// -10000 is silence.
int32_t GainToAttenuation(float gain) {
    // A NaN gain fails both tests below; silence is the safe reading of it.
    if (!(gain > 0.001f)) return -10000;
    // Gains above 1 end here too, since a DirectSound buffer can only be attenuated.
    if (gain >= 0.9999f) return 0;
    // The factor makes a gain of 0.001 land on -10000, so the curve meets the silence limit
    // without a step. A gain of 0.5 gives -0.30103 * 3333.3333, rounded to -1003.
    const float value = std::log10(gain) * 3333.3333f;
    return static_cast<int32_t>(std::lrintf(value));
}

void VolumeUpdate(Sample3D& voice) {
    // Each factor takes away its share of what the others leave: volume 1 with obstruction 0.5,
    // occlusion 0.5 and exclusion 0 gives 0.25, sent as -2007. Any one of the three at 1 silences
    // the voice.
    const float gain = LoadField(voice.volume) * (1.0f - LoadField(voice.obstruction)) *
                       (1.0f - LoadField(voice.occlusion)) * (1.0f - LoadField(voice.exclusion));
    const LONG value = GainToAttenuation(gain);
    SendToNode(voice, &BufferNode::buffer, [&](IDirectSoundBuffer* b) { b->SetVolume(value); });
}

// The caller holds an ActiveCall on `instance`, so its listener stays.
void ConeUpdate(ProviderInstance& instance, Sample3D& voice) {
    const DWORD inner = RoundedAngle(LoadField(voice.cone_inner));
    const DWORD outer = RoundedAngle(LoadField(voice.cone_outer));
    const LONG outside = GainToAttenuation(LoadField(voice.cone_outer_volume));
    SendToNode(voice, &BufferNode::buffer3d, [&](IDirectSound3DBuffer* b) {
        // Both settings are deferred so that the one commit below applies them together; without a
        // listener they stay pending.
        b->SetConeAngles(inner, outer, DS3D_DEFERRED);
        b->SetConeOutsideVolume(outside, DS3D_DEFERRED);
        if (instance.listener != nullptr) instance.listener->CommitDeferredSettings();
    });
}

void Z3D_set_3D_sample_volume_(H3DSAMPLE sample, float volume) {
    SetAttenuation(sample, &Sample3D::volume, volume);
}
float Z3D_3D_sample_volume_(H3DSAMPLE sample) {
    return GetFloat(sample, &Sample3D::volume);
}

void Z3D_set_3D_sample_obstruction_(H3DSAMPLE sample, float value) {
    SetAttenuation(sample, &Sample3D::obstruction, value);
}
float Z3D_3D_sample_obstruction_(H3DSAMPLE sample) {
    return GetFloat(sample, &Sample3D::obstruction);
}

void Z3D_set_3D_sample_occlusion_(H3DSAMPLE sample, float value) {
    SetAttenuation(sample, &Sample3D::occlusion, value);
}
float Z3D_3D_sample_occlusion_(H3DSAMPLE sample) {
    return GetFloat(sample, &Sample3D::occlusion);
}

void Z3D_set_3D_sample_exclusion_(H3DSAMPLE sample, float value) {
    SetAttenuation(sample, &Sample3D::exclusion, value);
}
float Z3D_3D_sample_exclusion_(H3DSAMPLE sample) {
    return GetFloat(sample, &Sample3D::exclusion);
}

void Z3D_set_3D_sample_playback_rate_(H3DSAMPLE sample, int32_t rate) {
    const InUse use(sample);
    Sample3D* voice = use.voice();
    if (voice == nullptr) return;
    // Stored even without a buffer: EnsureBuffer reads this field for the sample rate of the
    // buffer it makes.
    StoreField(voice->rate, rate);
    SendToNode(*voice, &BufferNode::buffer, [&](IDirectSoundBuffer* b) {
        b->SetFrequency(static_cast<DWORD>(static_cast<uint32_t>(rate)));
    });
}
int32_t Z3D_3D_sample_playback_rate_(H3DSAMPLE sample) {
    const InUse use(sample);
    const Sample3D* voice = use.voice();
    return voice == nullptr ? 0 : LoadField(voice->rate);
}

void Z3D_set_3D_sample_offset_(H3DSAMPLE sample, uint32_t offset) {
    const InUse use(sample);
    // Only recorded; no buffer call is made here.
    if (Sample3D* voice = use.voice()) StoreField(voice->offset, offset);
}
uint32_t Z3D_3D_sample_offset_(H3DSAMPLE sample) {
    const InUse use(sample);
    const Sample3D* voice = use.voice();
    return voice == nullptr ? 0 : LoadField(voice->offset);
}

uint32_t Z3D_3D_sample_length_(H3DSAMPLE sample) {
    const InUse use(sample);
    const Sample3D* voice = use.voice();
    return voice == nullptr ? 0 : LoadField(voice->data_len);
}

void Z3D_set_3D_sample_loop_count_(H3DSAMPLE sample, int32_t count) {
    const InUse use(sample);
    if (Sample3D* voice = use.voice()) StoreField(voice->loop_count, count);
}
int32_t Z3D_3D_sample_loop_count_(H3DSAMPLE sample) {
    const InUse use(sample);
    const Sample3D* voice = use.voice();
    return voice == nullptr ? 0 : LoadField(voice->loop_count);
}

void Z3D_set_3D_sample_loop_block_(H3DSAMPLE sample, int32_t start, int32_t end) {
    const InUse use(sample);
    Sample3D* voice = use.voice();
    if (voice == nullptr) return;
    const int64_t width = LoadField(voice->bytes_per_sample);
    // Data narrower than a byte per sample has no whole samples to align to.
    int64_t aligned = start;
    // Rounds to the nearest multiple of the sample width, halves upward for positive starts: with
    // 2-byte samples 5 becomes (5 + 1) / 2 * 2 = 6, while 4 stays 4. The sum is 64-bit, so it
    // cannot overflow.
    if (width > 0) aligned = ((start + width / 2) / width) * width;
    // Only the rounding can pass INT32_MAX, so width is above zero here. A start of 2147483647
    // with 2-byte samples rounds to 2147483648 and is brought back to 2147483646, the last aligned
    // value that fits.
    if (aligned > INT32_MAX) aligned = (static_cast<int64_t>(INT32_MAX) / width) * width;
    StoreField(voice->loop_start, static_cast<int32_t>(aligned));
    StoreField(voice->loop_end, end);
}

void Z3D_set_3D_sample_cone_(H3DSAMPLE sample, float inner, float outer, float outer_volume) {
    const InUse use(sample);
    Sample3D* voice = use.voice();
    if (voice == nullptr) return;
    StoreField(voice->cone_inner, inner);
    StoreField(voice->cone_outer, outer);
    StoreField(voice->cone_outer_volume, outer_volume);
    ConeUpdate(use.owner(), *voice);
}

void Z3D_3D_sample_cone_(H3DSAMPLE sample, float* inner, float* outer, float* outer_volume) {
    const InUse use(sample);
    const Sample3D* voice = use.voice();
    if (voice == nullptr) return;
    // Callers may pass null for the values they don't want.
    if (inner != nullptr) *inner = LoadField(voice->cone_inner);
    if (outer != nullptr) *outer = LoadField(voice->cone_outer);
    if (outer_volume != nullptr) *outer_volume = LoadField(voice->cone_outer_volume);
}

// Takes a voice already resolved, so the caller must hold the active call that keeps the
// instance's listener in place.
void SetSampleDistances(ProviderInstance& instance, Sample3D& voice, float max, float min) {
    StoreField(voice.max_distance, max);
    StoreField(voice.min_distance, min);
    SendToNode(voice, &BufferNode::buffer3d, [&](IDirectSound3DBuffer* b) {
        // Deferred like the cone settings, so that both limits change in one commit.
        b->SetMaxDistance(max, DS3D_DEFERRED);
        b->SetMinDistance(min, DS3D_DEFERRED);
        if (instance.listener != nullptr) instance.listener->CommitDeferredSettings();
    });
}

void Z3D_set_3D_sample_distances_(H3DSAMPLE sample, float max, float min) {
    const InUse use(sample);
    Sample3D* voice = use.voice();
    if (voice == nullptr) return;
    SetSampleDistances(use.owner(), *voice, max, min);
}

void Z3D_3D_sample_distances_(H3DSAMPLE sample, float* max, float* min) {
    const InUse use(sample);
    const Sample3D* voice = use.voice();
    if (voice == nullptr) return;
    if (max != nullptr) *max = LoadField(voice->max_distance);
    if (min != nullptr) *min = LoadField(voice->min_distance);
}
