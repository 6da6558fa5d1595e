// What the module's streaming can keep fed, and how much sound a scene may hold.
#pragma once

#include <cstdint>
#include <string>

namespace zau3d {

// The module plays a sound through a 32768-byte buffer, refilling each 16384-byte half on a 50 ms
// service tick. A half that lasts less than a tick (at 16 bits, above 163840 Hz) is played again
// before it is refilled: gaps, and a sound that runs long. A half must last 1.5 ticks here,
// which leaves room for the renderer's 10 ms lead, timer jitter in live play and some Doppler.
inline constexpr uint32_t kHalfBytes = 16384;
inline constexpr double kTickSeconds = 0.050;
inline constexpr double kTicksPerHalf = 1.5;

// The highest playback rate the streaming keeps fed for samples of `bits` (8 or 16):
// 109226 Hz at 16 bits; at 8 bits above any rate DirectSound takes.
uint32_t max_fed_rate(int32_t bits);

// DirectSound's lowest playback rate.
inline constexpr int32_t kMinPlaybackRate = 100;

// Sound files above this rate are resampled to kLoadRate when loaded.
inline constexpr uint32_t kResampleAbove = 96000;
inline constexpr uint32_t kLoadRate = 48000;

// The sample data all of a scene's sounds may take together, as the module holds it (16-bit
// mono): 1 GiB, about 93 minutes at 96 kHz. Larger scenes are refused before anything is
// allocated.
inline constexpr uint64_t kMaxSoundBytes = uint64_t{1} << 30;

// A scene file is text of a few kilobytes; anything beyond this is not one.
inline constexpr uint64_t kMaxSceneFileBytes = 16u << 20;

// "1.5 GiB", "12.0 MiB": sizes in messages.
std::string size_text(uint64_t bytes);

// Why a sound of `bytes` is refused when `left` of kMaxSoundBytes remain.
std::string over_budget(uint64_t bytes, uint64_t frames, uint64_t left);

}  // namespace zau3d
