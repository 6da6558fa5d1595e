/*
 * Builds, at compile time, a table of listener settings indexed by environment number, and hands
 * out a reference to one row. Each row pairs a full EAX 3.0 record with the EAX 1.0 values for the
 * same number. A row starts in make(), which fills the constants the rows share, and may then pass
 * through echo() or modulation() to replace those defaults. load_environment() in
 * eax_properties.cpp copies a row's listener record over the pending one without clamping it, so
 * the values here must already lie within the ranges enforced there.
 */
#include "dsound/eax/eax_presets.h"

namespace dsound {

namespace {

// Size, diffusion, Room, RoomHF, decay, HF ratio, Reflections, delay, Reverb, delay, flags;
// then EAX 1.0's volume, decay and damping. Room rolloff 0, air absorption -5 mB/m, RoomLF 0,
// DecayLFRatio 1 and references 5000/250 Hz in all; echo 0.25 s and modulation 0.25 s, both of
// depth 0, unless given.
constexpr EaxPreset make(DWORD env, const char* name, float size, float diffusion, int32_t room,
                         int32_t room_hf, float decay, float hf_ratio, int32_t reflections,
                         float reflections_delay, int32_t reverb, float reverb_delay, DWORD flags,
                         float volume1, float decay1, float damping1) {
    // The initialisers are positional and follow the field order of Eax3Listener, then
    // Eax1Listener. Adding or moving a field in either record means editing this list too; where
    // neighbouring types agree, a slip still compiles. The environment number goes into both
    // records so that they can't disagree.
    return {name,
            {env,
             size,
             diffusion,
             room,
             room_hf,
             0,
             decay,
             hf_ratio,
             1.0f,
             reflections,
             reflections_delay,
             {0.0f, 0.0f, 0.0f},
             reverb,
             reverb_delay,
             {0.0f, 0.0f, 0.0f},
             0.25f,
             0.0f,
             0.25f,
             0.0f,
             -5.0f,
             5000.0f,
             250.0f,
             0.0f,
             flags},
            {env, volume1, decay1, damping1}};
}

// Takes the row by value and returns the altered copy, so calls can be nested inside the constant
// table; the fields it does not name keep what make() gave them.
constexpr EaxPreset echo(EaxPreset p, float time, float depth) {
    p.listener.echo_time = time;
    p.listener.echo_depth = depth;
    return p;
}

// Touches other fields than echo(), so the two can wrap one row in either order. Row 24 uses both:
// echo 0.25 s at depth 1, modulation 0.81 s at depth 0.31.
constexpr EaxPreset modulation(EaxPreset p, float time, float depth) {
    p.listener.modulation_time = time;
    p.listener.modulation_depth = depth;
    return p;
}

// The position in the array is the lookup key, so row N must be the one built with make(N, ...).
// Some rows sit exactly on the limits used when settings are clamped: row 17 has size 100,
// reflections delay 0.3 s and reverb delay 0.1 s, the largest values allowed for each. A missing
// row would still compile and leave a zeroed entry with a null name at the end.
constexpr EaxPreset kPresets[kEaxEnvironmentCount] = {
    make(0, "generic", 7.5f, 1.0f, -1000, -100, 1.49f, 0.83f, -2602, 0.007f, 200, 0.011f, 0x3f,
         0.5f, 1.493f, 0.5f),
    make(1, "paddedcell", 1.4f, 1.0f, -1000, -6000, 0.17f, 0.1f, -1204, 0.001f, 207, 0.002f, 0x3f,
         0.25f, 0.1f, 0.0f),
    make(2, "room", 1.9f, 1.0f, -1000, -454, 0.4f, 0.83f, -1646, 0.002f, 53, 0.003f, 0x3f, 0.417f,
         0.4f, 0.666f),
    make(3, "bathroom", 1.4f, 1.0f, -1000, -1200, 1.49f, 0.54f, -370, 0.007f, 1030, 0.011f, 0x3f,
         0.653f, 1.499f, 0.166f),
    make(4, "livingroom", 2.5f, 1.0f, -1000, -6000, 0.5f, 0.1f, -1376, 0.003f, -1104, 0.004f, 0x3f,
         0.208f, 0.478f, 0.0f),
    make(5, "stoneroom", 11.6f, 1.0f, -1000, -300, 2.31f, 0.64f, -711, 0.012f, 83, 0.017f, 0x3f,
         0.5f, 2.309f, 0.888f),
    make(6, "auditorium", 21.6f, 1.0f, -1000, -476, 4.32f, 0.59f, -789, 0.02f, -289, 0.03f, 0x3f,
         0.403f, 4.279f, 0.5f),
    make(7, "concerthall", 19.6f, 1.0f, -1000, -500, 3.92f, 0.7f, -1230, 0.02f, -2, 0.029f, 0x3f,
         0.5f, 3.961f, 0.5f),
    make(8, "cave", 14.6f, 1.0f, -1000, 0, 2.91f, 1.3f, -602, 0.015f, -302, 0.022f, 0x1f, 0.5f,
         2.886f, 1.304f),
    make(9, "arena", 36.2f, 1.0f, -1000, -698, 7.24f, 0.33f, -1166, 0.02f, 16, 0.03f, 0x3f, 0.361f,
         7.284f, 0.332f),
    make(10, "hangar", 50.3f, 1.0f, -1000, -1000, 10.05f, 0.23f, -602, 0.02f, 198, 0.03f, 0x3f,
         0.5f, 10.0f, 0.3f),
    make(11, "carpetedhallway", 1.9f, 1.0f, -1000, -4000, 0.3f, 0.1f, -1831, 0.002f, -1630, 0.03f,
         0x3f, 0.153f, 0.259f, 2.0f),
    make(12, "hallway", 1.8f, 1.0f, -1000, -300, 1.49f, 0.59f, -1219, 0.007f, 441, 0.011f, 0x3f,
         0.361f, 1.493f, 0.0f),
    make(13, "stonecorridor", 13.5f, 1.0f, -1000, -237, 2.7f, 0.79f, -1214, 0.013f, 395, 0.02f,
         0x3f, 0.444f, 2.697f, 0.638f),
    echo(make(14, "alley", 7.5f, 0.3f, -1000, -270, 1.49f, 0.86f, -1204, 0.007f, -4, 0.011f, 0x3f,
              0.25f, 1.752f, 0.776f),
         0.125f, 0.95f),
    echo(make(15, "forest", 38.0f, 0.3f, -1000, -3300, 1.49f, 0.54f, -2560, 0.162f, -229, 0.088f,
              0x3f, 0.111f, 3.145f, 0.472f),
         0.125f, 1.0f),
    make(16, "city", 7.5f, 0.5f, -1000, -800, 1.49f, 0.67f, -2273, 0.007f, -1691, 0.011f, 0x3f,
         0.111f, 2.767f, 0.224f),
    echo(make(17, "mountains", 100.0f, 0.27f, -1000, -2500, 1.49f, 0.21f, -2780, 0.3f, -1434, 0.1f,
              0x1f, 0.194f, 7.841f, 0.472f),
         0.25f, 1.0f),
    echo(make(18, "quarry", 17.5f, 1.0f, -1000, -1000, 1.49f, 0.83f, -10000, 0.061f, 500, 0.025f,
              0x3f, 1.0f, 1.499f, 0.5f),
         0.125f, 0.7f),
    echo(make(19, "plain", 42.5f, 0.21f, -1000, -2000, 1.49f, 0.5f, -2466, 0.179f, -1926, 0.1f,
              0x3f, 0.097f, 2.767f, 0.224f),
         0.25f, 1.0f),
    make(20, "parkinglot", 8.3f, 1.0f, -1000, 0, 1.65f, 1.5f, -1363, 0.008f, -1153, 0.012f, 0x1f,
         0.208f, 1.652f, 1.5f),
    make(21, "sewerpipe", 1.7f, 0.8f, -1000, -1000, 2.81f, 0.14f, 429, 0.014f, 1023, 0.021f, 0x3f,
         0.652f, 2.886f, 0.25f),
    modulation(make(22, "underwater", 1.8f, 1.0f, -1000, -4000, 1.49f, 0.1f, -449, 0.007f, 1700,
                    0.011f, 0x3f, 1.0f, 1.499f, 0.0f),
               1.18f, 0.348f),
    modulation(make(23, "drugged", 1.9f, 0.5f, -1000, 0, 8.39f, 1.39f, -115, 0.002f, 985, 0.03f,
                    0x1f, 0.875f, 8.392f, 1.388f),
               0.25f, 1.0f),
    modulation(echo(make(24, "dizzy", 1.8f, 0.6f, -1000, -400, 17.23f, 0.56f, -1713, 0.02f, -613,
                         0.03f, 0x1f, 0.139f, 17.234f, 0.666f),
                    0.25f, 1.0f),
               0.81f, 0.31f),
    modulation(make(25, "psychotic", 1.0f, 0.5f, -1000, -151, 7.56f, 0.91f, -626, 0.02f, 774, 0.03f,
                    0x1f, 0.486f, 7.563f, 0.806f),
               4.0f, 1.0f),
};

}  // namespace

// A number past the table yields row 0 rather than reading beyond the array. The reference points
// into static storage, so it stays valid for the life of the module.
const EaxPreset& eax_preset(DWORD environment) {
    return kPresets[environment < kEaxEnvironmentCount ? environment : 0];
}

}  // namespace dsound
