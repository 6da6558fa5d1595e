/*
 * Translates three generations of EAX property calls into one pair of EAX 3.0 records, one for the
 * listener and one for each buffer. A caller first maps the GUID with eax_set_of() and checks the
 * id and data size with eax_payload_bytes(); the get and set functions then index tables and copy
 * bytes without checking again. A setter overlays the caller's bytes on the pending record, pulls
 * the fields into range, appends a note for a value it had to clamp and marks the state as
 * changed. Applying the pending record is left to the caller. EAX 1.0 volume, damping and reverb
 * mix are also kept as given, because their conversion to EAX 3.0 loses detail.
 */
#include "dsound/eax/eax_properties.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace dsound {

namespace {

// Copies instead of casting the pointer, since the caller's buffer comes as void* with no promise
// of alignment. T must be trivially copyable, and the caller must already have checked that
// sizeof(T) bytes are there.
template <class T>
T read(const void* data) {
    T v;
    std::memcpy(&v, data, sizeof v);
    return v;
}

// The counterpart of read(): the caller's buffer may be unaligned and must have room for sizeof(T)
// bytes.
template <class T>
void write(void* out, const T& v) {
    std::memcpy(out, &v, sizeof v);
}

// Joins several notes from one call with a semicolon, so a record with two bad fields gives one
// line of text.
void note(std::string& notes, const std::string& text) {
    if (!notes.empty()) notes += "; ";
    notes += text;
}

// Limits are inclusive. Room 500 with limits -10000..0 returns 0 and notes "Room 500 outside
// -10000..0, clamped to 0"; a value in range leaves the notes alone.
int32_t level(const char* name, int32_t v, int32_t low, int32_t high, std::string& notes) {
    if (v >= low && v <= high) return v;
    const int32_t c = std::clamp(v, low, high);
    note(notes, std::string(name) + " " + std::to_string(v) + " outside " + std::to_string(low) +
                    ".." + std::to_string(high) + ", clamped to " + std::to_string(c));
    return c;
}

// %g keeps six significant digits, so 0.1f reads as 0.1 and not as its longer exact value; its
// output for a float fits well within 32 characters.
std::string float_text(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", double{v});
    return text;
}

// NaN fails both comparisons and so reaches the clamp.
float value(const char* name, float v, float low, float high, std::string& notes) {
    if (v >= low && v <= high) return v;
    // std::clamp would hand NaN back unchanged, as neither of its comparisons holds, so NaN is
    // sent to the low limit. An infinity clamps normally to the limit on its side.
    const float c = std::isnan(v) ? low : std::clamp(v, low, high);
    note(notes, std::string(name) + " " + float_text(v) + " outside " + float_text(low) + ".." +
                    float_text(high) + ", clamped to " + float_text(c));
    return c;
}

// Unknown bits are dropped and the known ones kept: with valid 0x3F, 0x141 becomes 0x1.
DWORD flags(const char* name, DWORD v, DWORD valid, std::string& notes) {
    if ((v & ~valid) == 0) return v;
    char text[96];
    std::snprintf(text, sizeof text, "%s 0x%X has bits outside 0x%X, cleared", name, unsigned(v),
                  unsigned(valid));
    note(notes, text);
    return v & valid;
}

// The value is unsigned, so a caller's -1 arrives as 4294967295 and ends at 25, the last
// environment. This differs from eax_preset(), which falls back to 0; callers here clamp first, so
// that fallback is not reached from them.
DWORD environment(DWORD v, std::string& notes) {
    if (v < kEaxEnvironmentCount) return v;
    note(notes, "Environment " + std::to_string(v) + " outside 0.." +
                    std::to_string(kEaxEnvironmentCount - 1) + ", clamped to " +
                    std::to_string(kEaxEnvironmentCount - 1));
    return kEaxEnvironmentCount - 1;
}

// A 3D direction of at most unit length.
void pan(const char* name, float (&v)[3], std::string& notes) {
    // NaN goes first: one NaN component would make the length NaN, fail the length test below and
    // spread to all three components in the division.
    for (float& c : v) {
        if (std::isnan(c)) c = 0.0f;
    }
    // The squares are taken in double because a large float squared, such as 1e20, would overflow
    // a float.
    const double length =
        std::sqrt(double{v[0]} * v[0] + double{v[1]} * v[1] + double{v[2]} * v[2]);
    // The small tolerance lets through a vector that was normalised in float and came out a hair
    // over 1. A longer one keeps its direction: (3, 0, 4) has length 5 and becomes (0.6, 0, 0.8).
    if (length <= 1.0 + 1e-6) return;
    note(notes, std::string(name) + " of length " + float_text(static_cast<float>(length)) +
                    " outside 0..1, shortened to 1");
    for (float& c : v)
        c = static_cast<float>(c / length);
}

// Every field of a listener record into its range.
Eax3Listener clamped(Eax3Listener l, std::string& n) {
    // Taken on its own the environment number is just a field here: clamping it loads no preset,
    // and clamping the size below rescales nothing. Those effects belong to the single-property
    // setters.
    l.environment = environment(l.environment, n);
    l.environment_size = value("EnvironmentSize", l.environment_size, 1.0f, 100.0f, n);
    l.environment_diffusion = value("EnvironmentDiffusion", l.environment_diffusion, 0.0f, 1.0f, n);
    l.room = level("Room", l.room, -10000, 0, n);
    l.room_hf = level("RoomHF", l.room_hf, -10000, 0, n);
    l.room_lf = level("RoomLF", l.room_lf, -10000, 0, n);
    l.decay_time = value("DecayTime", l.decay_time, 0.1f, 20.0f, n);
    l.decay_hf_ratio = value("DecayHFRatio", l.decay_hf_ratio, 0.1f, 2.0f, n);
    l.decay_lf_ratio = value("DecayLFRatio", l.decay_lf_ratio, 0.1f, 2.0f, n);
    l.reflections = level("Reflections", l.reflections, -10000, 1000, n);
    l.reflections_delay = value("ReflectionsDelay", l.reflections_delay, 0.0f, 0.3f, n);
    pan("ReflectionsPan", l.reflections_pan, n);
    l.reverb = level("Reverb", l.reverb, -10000, 2000, n);
    l.reverb_delay = value("ReverbDelay", l.reverb_delay, 0.0f, 0.1f, n);
    pan("ReverbPan", l.reverb_pan, n);
    l.echo_time = value("EchoTime", l.echo_time, 0.075f, 0.25f, n);
    l.echo_depth = value("EchoDepth", l.echo_depth, 0.0f, 1.0f, n);
    l.modulation_time = value("ModulationTime", l.modulation_time, 0.04f, 4.0f, n);
    l.modulation_depth = value("ModulationDepth", l.modulation_depth, 0.0f, 1.0f, n);
    l.air_absorption_hf = value("AirAbsorptionHF", l.air_absorption_hf, -100.0f, 0.0f, n);
    l.hf_reference = value("HFReference", l.hf_reference, 1000.0f, 20000.0f, n);
    l.lf_reference = value("LFReference", l.lf_reference, 20.0f, 1000.0f, n);
    l.room_rolloff_factor = value("RoomRolloffFactor", l.room_rolloff_factor, 0.0f, 10.0f, n);
    l.flags = flags("Flags", l.flags, kEax3ListenerFlagsValid, n);
    return l;
}

// Room here is the buffer's own level and may rise to 1000, while the listener's Room stops at 0.
// Works on a copy, so the caller's record changes only when the result is assigned back.
Eax3Buffer clamped(Eax3Buffer b, std::string& n) {
    b.direct = level("Direct", b.direct, -10000, 1000, n);
    b.direct_hf = level("DirectHF", b.direct_hf, -10000, 0, n);
    b.room = level("Room", b.room, -10000, 1000, n);
    b.room_hf = level("RoomHF", b.room_hf, -10000, 0, n);
    b.obstruction = level("Obstruction", b.obstruction, -10000, 0, n);
    b.obstruction_lf_ratio = value("ObstructionLFRatio", b.obstruction_lf_ratio, 0.0f, 1.0f, n);
    b.occlusion = level("Occlusion", b.occlusion, -10000, 0, n);
    b.occlusion_lf_ratio = value("OcclusionLFRatio", b.occlusion_lf_ratio, 0.0f, 1.0f, n);
    b.occlusion_room_ratio = value("OcclusionRoomRatio", b.occlusion_room_ratio, 0.0f, 10.0f, n);
    b.occlusion_direct_ratio =
        value("OcclusionDirectRatio", b.occlusion_direct_ratio, 0.0f, 10.0f, n);
    b.exclusion = level("Exclusion", b.exclusion, -10000, 0, n);
    b.exclusion_lf_ratio = value("ExclusionLFRatio", b.exclusion_lf_ratio, 0.0f, 1.0f, n);
    b.outside_volume_hf = level("OutsideVolumeHF", b.outside_volume_hf, -10000, 0, n);
    b.doppler_factor = value("DopplerFactor", b.doppler_factor, 0.0f, 10.0f, n);
    b.rolloff_factor = value("RolloffFactor", b.rolloff_factor, 0.0f, 10.0f, n);
    b.room_rolloff_factor = value("RoomRolloffFactor", b.room_rolloff_factor, 0.0f, 10.0f, n);
    b.air_absorption_factor = value("AirAbsorptionFactor", b.air_absorption_factor, 0.0f, 10.0f, n);
    b.flags = flags("Flags", b.flags, kEaxBufferFlagsValid, n);
    return b;
}

// Where each EAX 3.0 id's bytes lie in its record.
struct Span {
    uint32_t offset;
    uint32_t bytes;
};

// Takes the size from the field itself, so the two pan vectors get 12 bytes and the scalars 4
// without being written out by hand.
#define ZAU_FIELD(record, field)                       \
    Span {                                             \
        offsetof(record, field), sizeof(record::field) \
    }
// Indexed by id minus the ENVIRONMENT id, so the rows must stand in id order, whatever the order
// of the record's fields.
const Span kListener3[] = {
    ZAU_FIELD(Eax3Listener, environment),
    ZAU_FIELD(Eax3Listener, environment_size),
    ZAU_FIELD(Eax3Listener, environment_diffusion),
    ZAU_FIELD(Eax3Listener, room),
    ZAU_FIELD(Eax3Listener, room_hf),
    ZAU_FIELD(Eax3Listener, room_lf),
    ZAU_FIELD(Eax3Listener, decay_time),
    ZAU_FIELD(Eax3Listener, decay_hf_ratio),
    ZAU_FIELD(Eax3Listener, decay_lf_ratio),
    ZAU_FIELD(Eax3Listener, reflections),
    ZAU_FIELD(Eax3Listener, reflections_delay),
    ZAU_FIELD(Eax3Listener, reflections_pan),
    ZAU_FIELD(Eax3Listener, reverb),
    ZAU_FIELD(Eax3Listener, reverb_delay),
    ZAU_FIELD(Eax3Listener, reverb_pan),
    ZAU_FIELD(Eax3Listener, echo_time),
    ZAU_FIELD(Eax3Listener, echo_depth),
    ZAU_FIELD(Eax3Listener, modulation_time),
    ZAU_FIELD(Eax3Listener, modulation_depth),
    ZAU_FIELD(Eax3Listener, air_absorption_hf),
    ZAU_FIELD(Eax3Listener, hf_reference),
    ZAU_FIELD(Eax3Listener, lf_reference),
    ZAU_FIELD(Eax3Listener, room_rolloff_factor),
    ZAU_FIELD(Eax3Listener, flags),
};  // ids 2..25
// The first three rows cover groups of neighbouring fields and overlap the single-field rows
// further down, so the same bytes can be reached by two ids. Their byte counts rely on each level
// being followed directly by its ratios in Eax3Buffer.
const Span kBuffer3[] = {
    Span{offsetof(Eax3Buffer, obstruction), 8},  // obstruction and its LF ratio
    Span{offsetof(Eax3Buffer, occlusion), 16},   // occlusion and its three ratios
    Span{offsetof(Eax3Buffer, exclusion), 8},    // exclusion and its LF ratio
    ZAU_FIELD(Eax3Buffer, direct),
    ZAU_FIELD(Eax3Buffer, direct_hf),
    ZAU_FIELD(Eax3Buffer, room),
    ZAU_FIELD(Eax3Buffer, room_hf),
    ZAU_FIELD(Eax3Buffer, obstruction),
    ZAU_FIELD(Eax3Buffer, obstruction_lf_ratio),
    ZAU_FIELD(Eax3Buffer, occlusion),
    ZAU_FIELD(Eax3Buffer, occlusion_lf_ratio),
    ZAU_FIELD(Eax3Buffer, occlusion_room_ratio),
    ZAU_FIELD(Eax3Buffer, occlusion_direct_ratio),
    ZAU_FIELD(Eax3Buffer, exclusion),
    ZAU_FIELD(Eax3Buffer, exclusion_lf_ratio),
    ZAU_FIELD(Eax3Buffer, outside_volume_hf),
    ZAU_FIELD(Eax3Buffer, doppler_factor),
    ZAU_FIELD(Eax3Buffer, rolloff_factor),
    ZAU_FIELD(Eax3Buffer, room_rolloff_factor),
    ZAU_FIELD(Eax3Buffer, air_absorption_factor),
    ZAU_FIELD(Eax3Buffer, flags),
};  // ids 2..22
#undef ZAU_FIELD
// Catches a row added or lost, which would shift the ids after it or let an accepted id index past
// the end. Two swapped rows would still pass.
static_assert(std::size(kListener3) == 24 && std::size(kBuffer3) == 21);

// A gain ratio as hundredths of a decibel; 0 and below are silence.
int32_t ratio_to_mb(float ratio, int32_t high) {
    // Written as a negated comparison so that NaN also counts as silence, along with zero and
    // negative ratios, which have no usable logarithm.
    if (!(ratio > 0.0f)) return -10000;
    const double mb = std::round(2000.0 * std::log10(double{ratio}));
    // The value was rounded before this cast because a cast cuts toward zero: a ratio of 0.3 gives
    // -1045.76, stored as -1046. A ratio of 0.5 gives -602 and 1 gives 0.
    return static_cast<int32_t>(std::clamp<double>(mb, -10000.0, high));
}

// Replaces the whole pending record, so earlier uncommitted edits to the listener are lost. Volume
// and damping are stored directly, not through the setters below, so that the preset keeps its own
// Reverb and HF ratio: environment 0 has volume 0.5 beside Reverb 200, where set_eax1_volume()
// would force -602.
void load_environment(EaxListenerState& s, DWORD env) {
    const EaxPreset& p = eax_preset(env);
    s.pending = p.listener;
    s.eax1_volume = p.eax1.volume;
    s.eax1_damping = p.eax1.damping;
}

void set_eax1_volume(EaxListenerState& s, float volume) {
    // The volume sets the late reverb's level (a reading of EAX 1.0's single volume control).
    s.eax1_volume = volume;
    s.pending.reverb = ratio_to_mb(volume, 0);
}

// The damping is kept as given for later reads, while the HF ratio can't go below 0.1: damping 0
// reads back as 0 but is rendered with ratio 0.1. Callers have already capped it at 2, which is
// also the ratio's upper limit.
void set_eax1_damping(EaxListenerState& s, float damping) {
    s.eax1_damping = damping;
    s.pending.decay_hf_ratio = std::max(0.1f, damping);
}

void set_eax1_listener(EaxListenerState& s, ULONG id, const void* data, std::string& n) {
    switch (id) {
        case DSPROPERTY_EAX_ALL: {
            const auto r = read<Eax1Listener>(data);
            // The preset must be loaded first, as it overwrites the decay time, Reverb and HF
            // ratio that the next three steps set from the caller's record.
            load_environment(s, environment(r.environment, n));
            set_eax1_volume(s, value("Volume", r.volume, 0.0f, 1.0f, n));
            s.pending.decay_time = value("DecayTime", r.decay_time, 0.1f, 20.0f, n);
            set_eax1_damping(s, value("Damping", r.damping, 0.0f, 2.0f, n));
            break;
        }
        case DSPROPERTY_EAX_ENVIRONMENT:
            load_environment(s, environment(read<DWORD>(data), n));
            break;
        case DSPROPERTY_EAX_VOLUME:
            set_eax1_volume(s, value("Volume", read<float>(data), 0.0f, 1.0f, n));
            break;
        case DSPROPERTY_EAX_DECAYTIME:
            // EAX 1.0 decay time has no copy of its own; it shares the field that the later sets
            // use.
            s.pending.decay_time = value("DecayTime", read<float>(data), 0.1f, 20.0f, n);
            break;
        case DSPROPERTY_EAX_DAMPING:
            set_eax1_damping(s, value("Damping", read<float>(data), 0.0f, 2.0f, n));
            break;
    }
}

void set_eax2_listener(EaxListenerState& s, ULONG id, const void* data, std::string& n) {
    switch (id) {
        case DSPROPERTY_EAXLISTENER_NONE:
            return;
        case DSPROPERTY_EAXLISTENER_ENVIRONMENT:
            load_environment(s, environment(read<DWORD>(data), n));
            return;
        case DSPROPERTY_EAXLISTENER_ENVIRONMENTSIZE:
            // Setting the size alone rescales the dependent times and levels. The same size inside
            // ALLPARAMETERS is simply stored, since that record brings its own values for them.
            s.pending =
                rescaled(s.pending, value("EnvironmentSize", read<float>(data), 1.0f, 100.0f, n));
            return;
        default:
            break;
    }
    // A single field: its place in the record follows from the id.
    Eax2Listener r = to_eax2(s.pending);
    // For a single field, the current settings are converted to the EAX 2.0 layout, one field is
    // overwritten and the record is converted back, so the other fields keep their values.
    if (id == DSPROPERTY_EAXLISTENER_ALLPARAMETERS) {
        r = read<Eax2Listener>(data);
    } else {
        // Relies on the fields of Eax2Listener being four bytes each and in id order from ROOM.
        // The id three past ROOM lands at offset 12, which is decay_time.
        std::memcpy(reinterpret_cast<uint8_t*>(&r) + (id - DSPROPERTY_EAXLISTENER_ROOM) * 4, data,
                    4);
    }
    // Must come before from_eax2(), which masks off foreign bits silently; checking here puts them
    // in the notes.
    r.flags = flags("Flags", r.flags, kEaxListenerFlagsValid, n);
    from_eax2(s.pending, r);
    s.pending = clamped(s.pending, n);
}

void set_eax3_listener(EaxListenerState& s, ULONG id, const void* data, std::string& n) {
    switch (id) {
        case DSPROPERTY_EAX30LISTENER_NONE:
            return;
        case DSPROPERTY_EAX30LISTENER_ALLPARAMETERS:
            // The record is taken whole: its environment number loads no preset and its size
            // rescales nothing.
            s.pending = clamped(read<Eax3Listener>(data), n);
            return;
        case DSPROPERTY_EAX30LISTENER_ENVIRONMENT:
            load_environment(s, environment(read<DWORD>(data), n));
            return;
        case DSPROPERTY_EAX30LISTENER_ENVIRONMENTSIZE:
            s.pending =
                rescaled(s.pending, value("EnvironmentSize", read<float>(data), 1.0f, 100.0f, n));
            return;
        default:
            break;
    }
    // Ids 0 and 1 returned above and eax_payload_bytes() refuses those past FLAGS, so the index
    // stays within the table as long as callers check there first.
    const Span f = kListener3[id - DSPROPERTY_EAX30LISTENER_ENVIRONMENT];
    Eax3Listener r = s.pending;
    std::memcpy(reinterpret_cast<uint8_t*>(&r) + f.offset, data, f.bytes);
    s.pending = clamped(r, n);
}

}  // namespace

// Follows the field order of Eax2Listener, which the id arithmetic in the setter and getter
// depends on. Flags known only to EAX 3.0 are masked off, so an EAX 2.0 caller doesn't see them.
Eax2Listener to_eax2(const Eax3Listener& l) {
    return {l.room,
            l.room_hf,
            l.room_rolloff_factor,
            l.decay_time,
            l.decay_hf_ratio,
            l.reflections,
            l.reflections_delay,
            l.reverb,
            l.reverb_delay,
            l.environment,
            l.environment_size,
            l.environment_diffusion,
            l.air_absorption_hf,
            l.flags & kEaxListenerFlagsValid};
}

// Fields without an EAX 2.0 counterpart, such as RoomLF, the pans, echo and modulation, keep what
// they held.
void from_eax2(Eax3Listener& l, const Eax2Listener& r) {
    l.room = r.room;
    l.room_hf = r.room_hf;
    l.room_rolloff_factor = r.room_rolloff_factor;
    l.decay_time = r.decay_time;
    l.decay_hf_ratio = r.decay_hf_ratio;
    l.reflections = r.reflections;
    l.reflections_delay = r.reflections_delay;
    l.reverb = r.reverb;
    l.reverb_delay = r.reverb_delay;
    l.environment = r.environment;
    l.environment_size = r.environment_size;
    l.environment_diffusion = r.environment_diffusion;
    l.air_absorption_hf = r.air_absorption_hf;
    // The flags EAX 2.0 does not know are kept.
    l.flags = (l.flags & ~kEaxListenerFlagsValid) | (r.flags & kEaxListenerFlagsValid);
}

// Leaves out the exclusion pair, the direct occlusion ratio and the Doppler and rolloff factors,
// which Eax2Buffer has no place for.
Eax2Buffer to_eax2(const Eax3Buffer& b) {
    return {b.direct,
            b.direct_hf,
            b.room,
            b.room_hf,
            b.room_rolloff_factor,
            b.obstruction,
            b.obstruction_lf_ratio,
            b.occlusion,
            b.occlusion_lf_ratio,
            b.occlusion_room_ratio,
            b.outside_volume_hf,
            b.air_absorption_factor,
            b.flags};
}

// The fields left out by to_eax2() stay untouched in b. Unlike the listener version, the flags are
// replaced as a whole, and clamped() checks them afterwards.
void from_eax2(Eax3Buffer& b, const Eax2Buffer& r) {
    b.direct = r.direct;
    b.direct_hf = r.direct_hf;
    b.room = r.room;
    b.room_hf = r.room_hf;
    b.room_rolloff_factor = r.room_rolloff_factor;
    b.obstruction = r.obstruction;
    b.obstruction_lf_ratio = r.obstruction_lf_ratio;
    b.occlusion = r.occlusion;
    b.occlusion_lf_ratio = r.occlusion_lf_ratio;
    b.occlusion_room_ratio = r.occlusion_room_ratio;
    b.outside_volume_hf = r.outside_volume_hf;
    b.air_absorption_factor = r.air_absorption_factor;
    b.flags = r.flags;
}

// A GUID that matches none of the six gives EaxSet::none, which the property set reports as
// unsupported.
EaxSet eax_set_of(const GUID& set) {
    if (set == DSPROPSETID_EAX_ReverbProperties) return EaxSet::listener1;
    if (set == DSPROPSETID_EAXBUFFER_ReverbProperties) return EaxSet::buffer1;
    if (set == DSPROPSETID_EAX20_ListenerProperties) return EaxSet::listener2;
    if (set == DSPROPSETID_EAX20_BufferProperties) return EaxSet::buffer2;
    if (set == DSPROPSETID_EAX30_ListenerProperties) return EaxSet::listener3;
    if (set == DSPROPSETID_EAX30_BufferProperties) return EaxSet::buffer3;
    return EaxSet::none;
}

// An empty result means the id does not exist, while 0 means it exists and carries no data, so
// callers must test the optional and not just its value. It expects an id without the deferral
// bit; with that bit still set the id would be too large and be refused.
std::optional<uint32_t> eax_payload_bytes(EaxSet set, ULONG id) {
    switch (set) {
        case EaxSet::listener1:
            if (id == DSPROPERTY_EAX_ALL) return sizeof(Eax1Listener);
            if (id <= DSPROPERTY_EAX_DAMPING) return 4;
            return std::nullopt;
        case EaxSet::buffer1:
            // Both ids of this set carry the same single float, so they share one size and the
            // setter doesn't tell them apart.
            if (id <= DSPROPERTY_EAXBUFFER_REVERBMIX) return 4;
            return std::nullopt;
        case EaxSet::listener2:
            if (id == DSPROPERTY_EAXLISTENER_NONE) return 0;
            if (id == DSPROPERTY_EAXLISTENER_ALLPARAMETERS) return sizeof(Eax2Listener);
            if (id <= DSPROPERTY_EAXLISTENER_FLAGS) return 4;
            return std::nullopt;
        case EaxSet::buffer2:
            if (id == DSPROPERTY_EAXBUFFER_NONE) return 0;
            if (id == DSPROPERTY_EAXBUFFER_ALLPARAMETERS) return sizeof(Eax2Buffer);
            if (id <= DSPROPERTY_EAXBUFFER_FLAGS) return 4;
            return std::nullopt;
        case EaxSet::listener3:
            if (id == DSPROPERTY_EAX30LISTENER_NONE) return 0;
            if (id == DSPROPERTY_EAX30LISTENER_ALLPARAMETERS) return sizeof(Eax3Listener);
            // NONE and ALLPARAMETERS have returned by now, so the subtraction can't wrap below
            // zero.
            if (id <= DSPROPERTY_EAX30LISTENER_FLAGS) {
                return kListener3[id - DSPROPERTY_EAX30LISTENER_ENVIRONMENT].bytes;
            }
            return std::nullopt;
        case EaxSet::buffer3:
            if (id == DSPROPERTY_EAX30BUFFER_NONE) return 0;
            if (id == DSPROPERTY_EAX30BUFFER_ALLPARAMETERS) return sizeof(Eax3Buffer);
            if (id <= DSPROPERTY_EAX30BUFFER_FLAGS) {
                return kBuffer3[id - DSPROPERTY_EAX30BUFFER_OBSTRUCTIONPARAMETERS].bytes;
            }
            return std::nullopt;
        case EaxSet::none:
            break;
    }
    return std::nullopt;
}

// Doubling the size doubles the times and lowers the levels by 602 mB, each only where its flag is
// set. From size 7.5 to 15, a decay of 1.49 s becomes 2.98 s, Reflections -2602 becomes -3204 and
// Reverb 200 becomes -402.
Eax3Listener rescaled(const Eax3Listener& listener, float size) {
    Eax3Listener l = listener;
    const double s = double{size} / listener.environment_size;
    l.environment_size = size;
    // A ratio that is zero, negative or NaN can't be used for scaling, and 1 changes nothing; the
    // new size has already been stored in these cases.
    if (!(s > 0.0) || s == 1.0) return l;
    const double level_change = -2000.0 * std::log10(s);
    auto scale_level = [&](int32_t mb, int32_t high) {
        return static_cast<int32_t>(
            std::clamp(std::round(mb + level_change), -10000.0, 1.0 * high));
    };
    // The product is held to the same limits that clamped() uses, without a note, since the caller
    // did not supply this value.
    auto scale_time = [&](float t, float low, float high) {
        return static_cast<float>(std::clamp(t * s, double{low}, double{high}));
    };
    if (l.flags & EAXLISTENERFLAGS_DECAYTIMESCALE) {
        l.decay_time = scale_time(l.decay_time, 0.1f, 20.0f);
    }
    if (l.flags & EAXLISTENERFLAGS_REFLECTIONSSCALE) {
        l.reflections = scale_level(l.reflections, 1000);
    }
    if (l.flags & EAXLISTENERFLAGS_REFLECTIONSDELAYSCALE) {
        l.reflections_delay = scale_time(l.reflections_delay, 0.0f, 0.3f);
    }
    if (l.flags & EAXLISTENERFLAGS_REVERBSCALE) l.reverb = scale_level(l.reverb, 2000);
    if (l.flags & EAXLISTENERFLAGS_REVERBDELAYSCALE) {
        l.reverb_delay = scale_time(l.reverb_delay, 0.0f, 0.1f);
    }
    // The echo range is narrow, so this often meets a limit: 0.25 s stays at 0.25 s when the size
    // doubles, and 0.125 s stops at 0.075 s when it halves.
    if (l.flags & EAXLISTENERFLAGS_ECHOTIMESCALE) {
        l.echo_time = scale_time(l.echo_time, 0.075f, 0.25f);
    }
    if (l.flags & EAXLISTENERFLAGS_MODULATIONTIMESCALE) {
        l.modulation_time = scale_time(l.modulation_time, 0.04f, 4.0f);
    }
    return l;
}

// The last branch takes whatever is not EAX 1.0 or 2.0, so the caller must pass a listener set.
// The state is marked changed even if the id was NONE or the value is the same as before.
void set_listener_property(EaxListenerState& s, EaxSet set, ULONG id, const void* data,
                           std::string& notes) {
    if (set == EaxSet::listener1) {
        set_eax1_listener(s, id, data, notes);
    } else if (set == EaxSet::listener2) {
        set_eax2_listener(s, id, data, notes);
    } else {
        set_eax3_listener(s, id, data, notes);
    }
    s.changed = true;
}

void set_buffer_property(EaxBufferState& s, EaxSet set, ULONG id, const void* data,
                         std::string& n) {
    Eax3Buffer& b = s.pending;
    s.changed = true;
    if (set == EaxSet::buffer1) {
        float mix = read<float>(data);
        // The marker for mixing by distance bypasses the clamp, so that it is stored exactly and
        // still compares equal below.
        if (mix != kEax1ReverbMixByDistance) mix = value("ReverbMix", mix, 0.0f, 1.0f, n);
        s.eax1_mix = mix;
        if (mix == kEax1ReverbMixByDistance) {
            b.flags |= EAXBUFFERFLAGS_ROOMAUTO;
            b.room = 0;
        } else {
            // A fixed mix clears the automatic flag and sets the level by hand: 0.5 gives Room
            // -602 and 0 gives -10000.
            b.flags &= ~EAXBUFFERFLAGS_ROOMAUTO;
            b.room = ratio_to_mb(mix, 0);
        }
        return;
    }
    if (id == DSPROPERTY_EAXBUFFER_NONE) return;  // NONE is 0 in both later sets
    if (set == EaxSet::buffer2) {
        // As for the listener, a round trip through the EAX 2.0 layout changes one field and
        // leaves those EAX 2.0 lacks alone.
        Eax2Buffer r = to_eax2(b);
        if (id == DSPROPERTY_EAXBUFFER_ALLPARAMETERS) {
            r = read<Eax2Buffer>(data);
        } else {
            std::memcpy(reinterpret_cast<uint8_t*>(&r) + (id - DSPROPERTY_EAXBUFFER_DIRECT) * 4,
                        data, 4);
        }
        from_eax2(b, r);
    } else if (id == DSPROPERTY_EAX30BUFFER_ALLPARAMETERS) {
        b = read<Eax3Buffer>(data);
    } else {
        // The row may span a group: the occlusion parameters id copies 16 bytes, a level and three
        // ratios, in one step.
        const Span f = kBuffer3[id - DSPROPERTY_EAX30BUFFER_OBSTRUCTIONPARAMETERS];
        std::memcpy(reinterpret_cast<uint8_t*>(&b) + f.offset, data, f.bytes);
    }
    // Runs after the raw bytes are in place, because until then the pending record may hold
    // out-of-range values or NaN.
    b = clamped(b, n);
}

void get_listener_property(const EaxListenerState& s, EaxSet set, ULONG id, void* out) {
    const Eax3Listener& l = s.pending;
    if (set == EaxSet::listener1) {
        // Volume and damping come from their own copies, since working back from the record would
        // lose detail: damping 0 is held there as ratio 0.1.
        const Eax1Listener r{l.environment, s.eax1_volume, l.decay_time, s.eax1_damping};
        switch (id) {
            case DSPROPERTY_EAX_ALL:
                write(out, r);
                break;
            case DSPROPERTY_EAX_ENVIRONMENT:
                write(out, r.environment);
                break;
            case DSPROPERTY_EAX_VOLUME:
                write(out, r.volume);
                break;
            case DSPROPERTY_EAX_DECAYTIME:
                write(out, r.decay_time);
                break;
            case DSPROPERTY_EAX_DAMPING:
                write(out, r.damping);
                break;
        }
        return;
    }
    if (id == DSPROPERTY_EAXLISTENER_NONE) return;  // NONE is 0 in both later sets
    if (set == EaxSet::listener2) {
        const Eax2Listener r = to_eax2(l);
        if (id == DSPROPERTY_EAXLISTENER_ALLPARAMETERS) {
            write(out, r);
        } else {
            // Uses the same offset rule as the setter, so a field is read from the place it was
            // written to.
            std::memcpy(
                out, reinterpret_cast<const uint8_t*>(&r) + (id - DSPROPERTY_EAXLISTENER_ROOM) * 4,
                4);
        }
        return;
    }
    if (id == DSPROPERTY_EAX30LISTENER_ALLPARAMETERS) {
        write(out, l);
        return;
    }
    const Span f = kListener3[id - DSPROPERTY_EAX30LISTENER_ENVIRONMENT];
    std::memcpy(out, reinterpret_cast<const uint8_t*>(&l) + f.offset, f.bytes);
}

void get_buffer_property(const EaxBufferState& s, EaxSet set, ULONG id, void* out) {
    if (set == EaxSet::buffer1) {
        // Returns the mix as stored, including the by-distance marker, which a Room level of 0
        // could not express.
        write(out, s.eax1_mix);
        return;
    }
    const Eax3Buffer& b = s.committed;
    if (id == DSPROPERTY_EAXBUFFER_NONE) return;
    if (set == EaxSet::buffer2) {
        const Eax2Buffer r = to_eax2(b);
        if (id == DSPROPERTY_EAXBUFFER_ALLPARAMETERS) {
            write(out, r);
        } else {
            std::memcpy(
                out, reinterpret_cast<const uint8_t*>(&r) + (id - DSPROPERTY_EAXBUFFER_DIRECT) * 4,
                4);
        }
        return;
    }
    if (id == DSPROPERTY_EAX30BUFFER_ALLPARAMETERS) {
        write(out, b);
        return;
    }
    // The size copied is the one eax_payload_bytes() reported for this id, which is what the
    // caller compared with the output buffer.
    const Span f = kBuffer3[id - DSPROPERTY_EAX30BUFFER_OBSTRUCTIONPARAMETERS];
    std::memcpy(out, reinterpret_cast<const uint8_t*>(&b) + f.offset, f.bytes);
}

}  // namespace dsound
