// The environmental-audio property sets a 3D secondary buffer's IKsPropertySet answers: their
// GUIDs, ids and records as clients lay them out (every field 4 bytes, on both architectures).
#pragma once

#include <cstdint>

#include "platform/dsound_api.h"

namespace dsound {

inline constexpr ULONG KSPROPERTY_SUPPORT_GET = 1;
inline constexpr ULONG KSPROPERTY_SUPPORT_SET = 2;

// EAX 1.0.
inline constexpr GUID DSPROPSETID_EAX_ReverbProperties = {
    0x4a4e6fc1, 0xc341, 0x11d1, {0xb7, 0x3a, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
inline constexpr GUID DSPROPSETID_EAXBUFFER_ReverbProperties = {
    0x4a4e6fc0, 0xc341, 0x11d1, {0xb7, 0x3a, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
// EAX 2.0.
inline constexpr GUID DSPROPSETID_EAX20_ListenerProperties = {
    0x0306a6a8, 0xb224, 0x11d2, {0x99, 0xe5, 0x00, 0x00, 0xe8, 0xd8, 0xc7, 0x22}};
inline constexpr GUID DSPROPSETID_EAX20_BufferProperties = {
    0x0306a6a7, 0xb224, 0x11d2, {0x99, 0xe5, 0x00, 0x00, 0xe8, 0xd8, 0xc7, 0x22}};

// EAX 3.0.
inline constexpr GUID DSPROPSETID_EAX30_ListenerProperties = {
    0xa8fa6882, 0xb476, 0x11d3, {0xbd, 0xb9, 0x00, 0xc0, 0xf0, 0x2d, 0xdf, 0x87}};
inline constexpr GUID DSPROPSETID_EAX30_BufferProperties = {
    0xa8fa6881, 0xb476, 0x11d3, {0xbd, 0xb9, 0x00, 0xc0, 0xf0, 0x2d, 0xdf, 0x87}};

// The top bit of an EAX 2.0 or 3.0 id defers the setting to the next commit.
inline constexpr ULONG kEaxDeferred = 0x80000000u;

// EAX 1.0 listener ids.
enum : ULONG {
    DSPROPERTY_EAX_ALL = 0,
    DSPROPERTY_EAX_ENVIRONMENT = 1,
    DSPROPERTY_EAX_VOLUME = 2,
    DSPROPERTY_EAX_DECAYTIME = 3,
    DSPROPERTY_EAX_DAMPING = 4,
};
// EAX 1.0 buffer ids.
enum : ULONG { DSPROPERTY_EAXBUFFER_ALL = 0, DSPROPERTY_EAXBUFFER_REVERBMIX = 1 };
inline constexpr float kEax1ReverbMixByDistance = -1.0f;

// EAX 2.0 listener ids: 2..15 name the record's fields in order.
enum : ULONG {
    DSPROPERTY_EAXLISTENER_NONE = 0,
    DSPROPERTY_EAXLISTENER_ALLPARAMETERS = 1,
    DSPROPERTY_EAXLISTENER_ROOM = 2,
    DSPROPERTY_EAXLISTENER_ROOMHF,
    DSPROPERTY_EAXLISTENER_ROOMROLLOFFFACTOR,
    DSPROPERTY_EAXLISTENER_DECAYTIME,
    DSPROPERTY_EAXLISTENER_DECAYHFRATIO,
    DSPROPERTY_EAXLISTENER_REFLECTIONS,
    DSPROPERTY_EAXLISTENER_REFLECTIONSDELAY,
    DSPROPERTY_EAXLISTENER_REVERB,
    DSPROPERTY_EAXLISTENER_REVERBDELAY,
    DSPROPERTY_EAXLISTENER_ENVIRONMENT,
    DSPROPERTY_EAXLISTENER_ENVIRONMENTSIZE,
    DSPROPERTY_EAXLISTENER_ENVIRONMENTDIFFUSION,
    DSPROPERTY_EAXLISTENER_AIRABSORPTIONHF,
    DSPROPERTY_EAXLISTENER_FLAGS,  // 15
};
// EAX 2.0 buffer ids: 2..14 name the record's fields in order.
enum : ULONG {
    DSPROPERTY_EAXBUFFER_NONE = 0,
    DSPROPERTY_EAXBUFFER_ALLPARAMETERS = 1,
    DSPROPERTY_EAXBUFFER_DIRECT = 2,
    DSPROPERTY_EAXBUFFER_DIRECTHF,
    DSPROPERTY_EAXBUFFER_ROOM,
    DSPROPERTY_EAXBUFFER_ROOMHF,
    DSPROPERTY_EAXBUFFER_ROOMROLLOFFFACTOR,
    DSPROPERTY_EAXBUFFER_OBSTRUCTION,
    DSPROPERTY_EAXBUFFER_OBSTRUCTIONLFRATIO,
    DSPROPERTY_EAXBUFFER_OCCLUSION,
    DSPROPERTY_EAXBUFFER_OCCLUSIONLFRATIO,
    DSPROPERTY_EAXBUFFER_OCCLUSIONROOMRATIO,
    DSPROPERTY_EAXBUFFER_OUTSIDEVOLUMEHF,
    DSPROPERTY_EAXBUFFER_AIRABSORPTIONFACTOR,
    DSPROPERTY_EAXBUFFER_FLAGS,  // 14
};

// EAX 3.0 listener ids: 2..25 name the record's fields in order, the two pans 12 bytes each.
enum : ULONG {
    DSPROPERTY_EAX30LISTENER_NONE = 0,
    DSPROPERTY_EAX30LISTENER_ALLPARAMETERS = 1,
    DSPROPERTY_EAX30LISTENER_ENVIRONMENT = 2,
    DSPROPERTY_EAX30LISTENER_ENVIRONMENTSIZE = 3,
    DSPROPERTY_EAX30LISTENER_REFLECTIONSPAN = 13,
    DSPROPERTY_EAX30LISTENER_REVERBPAN = 16,
    DSPROPERTY_EAX30LISTENER_FLAGS = 25,
};
// EAX 3.0 buffer ids: 2..4 set obstruction, occlusion and exclusion with their ratios at once,
// 5..22 name the record's fields in order.
enum : ULONG {
    DSPROPERTY_EAX30BUFFER_NONE = 0,
    DSPROPERTY_EAX30BUFFER_ALLPARAMETERS = 1,
    DSPROPERTY_EAX30BUFFER_OBSTRUCTIONPARAMETERS = 2,
    DSPROPERTY_EAX30BUFFER_OCCLUSIONPARAMETERS = 3,
    DSPROPERTY_EAX30BUFFER_EXCLUSIONPARAMETERS = 4,
    DSPROPERTY_EAX30BUFFER_DIRECT = 5,
    DSPROPERTY_EAX30BUFFER_OCCLUSIONDIRECTRATIO = 14,
    DSPROPERTY_EAX30BUFFER_EXCLUSION = 15,
    DSPROPERTY_EAX30BUFFER_EXCLUSIONLFRATIO = 16,
    DSPROPERTY_EAX30BUFFER_FLAGS = 22,
};

// EAX 2.0 listener flags: which fields follow a change of the environment size.
inline constexpr DWORD EAXLISTENERFLAGS_DECAYTIMESCALE = 0x01;
inline constexpr DWORD EAXLISTENERFLAGS_REFLECTIONSSCALE = 0x02;
inline constexpr DWORD EAXLISTENERFLAGS_REFLECTIONSDELAYSCALE = 0x04;
inline constexpr DWORD EAXLISTENERFLAGS_REVERBSCALE = 0x08;
inline constexpr DWORD EAXLISTENERFLAGS_REVERBDELAYSCALE = 0x10;
inline constexpr DWORD EAXLISTENERFLAGS_DECAYHFLIMIT = 0x20;
inline constexpr DWORD EAXLISTENERFLAGS_ECHOTIMESCALE = 0x40;        // EAX 3.0
inline constexpr DWORD EAXLISTENERFLAGS_MODULATIONTIMESCALE = 0x80;  // EAX 3.0
inline constexpr DWORD kEaxListenerFlagsValid = 0x3f;
inline constexpr DWORD kEax3ListenerFlagsValid = 0xff;
// EAX 2.0 buffer flags: levels OpenAL works out from distance and cone.
inline constexpr DWORD EAXBUFFERFLAGS_DIRECTHFAUTO = 0x01;
inline constexpr DWORD EAXBUFFERFLAGS_ROOMAUTO = 0x02;
inline constexpr DWORD EAXBUFFERFLAGS_ROOMHFAUTO = 0x04;
inline constexpr DWORD kEaxBufferFlagsValid = 0x07;

inline constexpr DWORD kEaxEnvironmentCount = 26;

struct Eax1Listener {
    DWORD environment;
    float volume;
    float decay_time;
    float damping;
};

// Levels in hundredths of a decibel (mB), times in seconds.
struct Eax2Listener {
    int32_t room;
    int32_t room_hf;
    float room_rolloff_factor;
    float decay_time;
    float decay_hf_ratio;
    int32_t reflections;
    float reflections_delay;
    int32_t reverb;
    float reverb_delay;
    DWORD environment;
    float environment_size;       // metres
    float environment_diffusion;  // 0..1
    float air_absorption_hf;      // mB per metre
    DWORD flags;
};

struct Eax2Buffer {
    int32_t direct;
    int32_t direct_hf;
    int32_t room;
    int32_t room_hf;
    float room_rolloff_factor;
    int32_t obstruction;
    float obstruction_lf_ratio;
    int32_t occlusion;
    float occlusion_lf_ratio;
    float occlusion_room_ratio;
    int32_t outside_volume_hf;
    float air_absorption_factor;
    DWORD flags;
};

// EAX 3.0's records. The device keeps these, EAX 2.0's being their subsets.
struct Eax3Listener {
    DWORD environment;
    float environment_size;
    float environment_diffusion;
    int32_t room;
    int32_t room_hf;
    int32_t room_lf;
    float decay_time;
    float decay_hf_ratio;
    float decay_lf_ratio;
    int32_t reflections;
    float reflections_delay;
    float reflections_pan[3];
    int32_t reverb;
    float reverb_delay;
    float reverb_pan[3];
    float echo_time;
    float echo_depth;
    float modulation_time;
    float modulation_depth;
    float air_absorption_hf;
    float hf_reference;  // Hz
    float lf_reference;
    float room_rolloff_factor;
    DWORD flags;
};

struct Eax3Buffer {
    int32_t direct;
    int32_t direct_hf;
    int32_t room;
    int32_t room_hf;
    int32_t obstruction;
    float obstruction_lf_ratio;
    int32_t occlusion;
    float occlusion_lf_ratio;
    float occlusion_room_ratio;
    float occlusion_direct_ratio;
    int32_t exclusion;  // the send only
    float exclusion_lf_ratio;
    int32_t outside_volume_hf;
    float doppler_factor;
    float rolloff_factor;
    float room_rolloff_factor;
    float air_absorption_factor;
    DWORD flags;
};

static_assert(sizeof(Eax3Listener) == 112);
static_assert(sizeof(Eax3Buffer) == 72);
static_assert(sizeof(Eax1Listener) == 16);
static_assert(sizeof(Eax2Listener) == 56);
static_assert(sizeof(Eax2Buffer) == 52);

inline constexpr Eax3Buffer kEaxBufferDefaults = {0, 0,     0,    0,    0,    0.0f,
                                                  0, 0.25f, 1.5f, 1.0f, 0,    1.0f,
                                                  0, 0.0f,  0.0f, 0.0f, 0.0f, kEaxBufferFlagsValid};

// Between the device's records and EAX 2.0's: the fields EAX 2.0 has, the rest kept.
Eax2Listener to_eax2(const Eax3Listener& l);
void from_eax2(Eax3Listener& l, const Eax2Listener& r);
Eax2Buffer to_eax2(const Eax3Buffer& b);
void from_eax2(Eax3Buffer& b, const Eax2Buffer& r);

}  // namespace dsound
