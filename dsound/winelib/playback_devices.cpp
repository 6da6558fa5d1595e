/*
 * Gives playback devices GUIDs derived from their names, orders them with the default first, and
 * finds one again from a GUID. Choosing relies on that order, since a request for the default
 * takes the front of the list.
 */
#include "dsound/winelib/playback_devices.h"

#include <algorithm>
#include <cstdint>

namespace dsound {

namespace {

uint64_t fnv1a(std::string_view text, uint64_t hash) {
    for (const char c : text) {
        // The cast keeps bytes above 0x7f from being sign-extended where char is signed, which
        // would change the hash between platforms.
        hash ^= static_cast<uint8_t>(c);
        hash *= 0x100000001b3ull;
    }
    return hash;
}

}  // namespace

GUID playback_device_guid(std::string_view name) {
    // The prefix keeps these GUIDs apart from any other name-made ones.
    constexpr std::string_view kSpace = "zau3d dsound playback device:";
    const uint64_t high = fnv1a(name, fnv1a(kSpace, 0xcbf29ce484222325ull));
    // The second hash starts from the first one's seed with its halves swapped. Changing a seed,
    // the prefix or the 0x5a changes the GUIDs programs have saved.
    const uint64_t low = fnv1a(name, fnv1a(kSpace, 0x84222325cbf29ce4ull) ^ 0x5a);
    GUID g{};
    g.Data1 = static_cast<uint32_t>(high >> 32);
    g.Data2 = static_cast<uint16_t>(high >> 16);
    // The top four bits give way to the version: 0xabcd becomes 0x8bcd.
    g.Data3 = static_cast<uint16_t>((high & 0x0fff) | 0x8000);  // version 8
    for (int i = 0; i < 8; ++i)
        g.Data4[i] = static_cast<uint8_t>(low >> (56 - 8 * i));
    g.Data4[0] = static_cast<uint8_t>((g.Data4[0] & 0x3f) | 0x80);  // the RFC 4122 variant
    return g;
}

std::vector<PlaybackDevice> list_playback_devices(const std::vector<std::string>& names,
                                                  const std::string& default_name) {
    std::vector<PlaybackDevice> devices;
    auto add = [&](const std::string& name) {
        if (name.empty()) return;
        if (std::any_of(devices.begin(), devices.end(),
                        [&](const PlaybackDevice& d) { return d.name == name; })) {
            return;
        }
        devices.push_back({playback_device_guid(name), name});
    };
    if (names.empty()) return devices;
    // Added first to take the front; its second appearance in `names` is then dropped. Names A, B,
    // A with default B give B, A.
    add(default_name);
    for (const std::string& name : names)
        add(name);
    return devices;
}

std::optional<PlaybackDevice> choose_playback_device(const std::vector<PlaybackDevice>& devices,
                                                     const GUID* id) {
    if (devices.empty()) return std::nullopt;
    // Null is tested first because the other comparisons read through `id`.
    if (id == nullptr || *id == GUID_NULL || *id == DSDEVID_DefaultPlayback ||
        *id == DSDEVID_DefaultVoicePlayback) {
        return devices.front();
    }
    for (const PlaybackDevice& d : devices) {
        if (d.guid == *id) return d;
    }
    return std::nullopt;
}

}  // namespace dsound
