// The playback devices dsound.dll for Wine lists from OpenAL Soft's names: order, GUIDs that
// stay the same from run to run, and which device a GUID opens.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "dsound/winelib/playback_devices.h"

namespace dsound_test {
namespace {

std::vector<std::string> names_of(const std::vector<dsound::PlaybackDevice>& devices) {
    std::vector<std::string> names;
    for (const auto& d : devices)
        names.push_back(d.name);
    return names;
}

TEST(PlaybackDevices, DefaultFirstThenOpenALOrderEachOnce) {
    struct Case {
        const char* what;
        std::vector<std::string> names;
        std::string default_name;
        std::vector<std::string> listed;
    };
    // Each row pins one rule. With A, an empty name, B and A again, and B as default, B moves to
    // the front, A keeps its first place, and the empty name and the repeat are dropped. A default
    // missing from the names is still listed first, unless there are no names at all.
    const Case cases[] = {
        {"default in the middle", {"HDMI", "Analog", "USB"}, "Analog", {"Analog", "HDMI", "USB"}},
        {"default last", {"HDMI", "Analog"}, "Analog", {"Analog", "HDMI"}},
        {"default already first", {"Analog", "HDMI"}, "Analog", {"Analog", "HDMI"}},
        {"default not in the list", {"HDMI"}, "Other", {"Other", "HDMI"}},
        {"no default", {"HDMI", "Analog"}, "", {"HDMI", "Analog"}},
        {"a name twice, an empty one", {"A", "", "B", "A"}, "B", {"B", "A"}},
        {"no devices", {}, "Analog", {}},
    };
    for (const Case& c : cases) {
        const auto devices = dsound::list_playback_devices(c.names, c.default_name);
        EXPECT_EQ(names_of(devices), c.listed) << c.what;
        // The GUID in a listing must be the one derived from the name alone, so neither position
        // nor being the default may affect it.
        for (const auto& d : devices)
            EXPECT_EQ(d.guid, dsound::playback_device_guid(d.name)) << c.what;
    }
}

TEST(PlaybackDevices, GuidsAreFixedByTheNameAndApart) {
    // Written down once: a program that saved a device's GUID finds it in later runs and builds.
    const GUID wave = dsound::playback_device_guid("Wave File Writer");
    // These bytes pin the derivation itself: any change to how names become GUIDs fails here, and
    // would orphan the GUIDs programs have saved.
    const GUID first_made = {
        0x3803de70, 0xa90c, 0x85a4, {0xbd, 0xbe, 0xf0, 0x1f, 0xee, 0x7f, 0xf7, 0x05}};
    EXPECT_EQ(wave, first_made);
    EXPECT_EQ(wave.Data3 & 0xf000, 0x8000);  // version 8: made from a name
    EXPECT_EQ(wave.Data4[0] & 0xc0, 0x80);   // the RFC 4122 variant
    // The first three differ only in case or a trailing space, so names must be used exactly as
    // given, without folding or trimming. The empty name must also get a GUID of its own.
    const std::vector<std::string> names = {"Wave File Writer",
                                            "wave file writer",
                                            "Wave File Writer ",
                                            "ALSA Default",
                                            "A",
                                            "B",
                                            "Built-in Audio Analog Stereo",
                                            "Built-in Audio Digital Stereo (HDMI)",
                                            ""};
    std::set<std::string> seen;
    for (const std::string& name : names) {
        const GUID g = dsound::playback_device_guid(name);
        // The copied string has its own storage, so equality shows that the characters decide the
        // GUID and not the object holding them.
        EXPECT_EQ(g, dsound::playback_device_guid(std::string(name))) << name;
        // These values ask for the default device, so a device that carried one could not be
        // chosen by its own GUID.
        EXPECT_FALSE(g == GUID_NULL || g == DSDEVID_DefaultPlayback ||
                     g == DSDEVID_DefaultVoicePlayback)
            << name;
        // The raw bytes serve as a key that std::set can order; building the string from a range
        // keeps zero bytes inside the GUID.
        const auto* b = reinterpret_cast<const unsigned char*>(&g);
        EXPECT_TRUE(seen.insert(std::string(b, b + sizeof g)).second) << name << " repeats a GUID";
    }
}

TEST(PlaybackDevices, DefaultsChooseTheFirstAGuidItsDevice) {
    const auto devices = dsound::list_playback_devices({"HDMI", "Analog", "USB"}, "Analog");
    ASSERT_EQ(devices.size(), 3u);
    const GUID defaults[] = {GUID_NULL, DSDEVID_DefaultPlayback, DSDEVID_DefaultVoicePlayback};
    EXPECT_EQ(dsound::choose_playback_device(devices, nullptr)->name, "Analog");
    for (const GUID& id : defaults)
        EXPECT_EQ(dsound::choose_playback_device(devices, &id)->name, "Analog");
    for (const auto& d : devices)
        EXPECT_EQ(dsound::choose_playback_device(devices, &d.guid)->name, d.name);
    // A well-formed GUID whose device is not listed must give no device, not fall back to the
    // default.
    const GUID unknown = dsound::playback_device_guid("Gone");
    EXPECT_FALSE(dsound::choose_playback_device(devices, &unknown).has_value());
    // With nothing listed, even a request for the default gives an empty result, so callers must
    // check before dereferencing it.
    EXPECT_FALSE(dsound::choose_playback_device({}, nullptr).has_value());
    EXPECT_FALSE(dsound::choose_playback_device({}, &DSDEVID_DefaultPlayback).has_value());
}

}  // namespace
}  // namespace dsound_test
