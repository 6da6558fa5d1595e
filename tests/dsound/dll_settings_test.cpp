// The fault text dsound.dll for Wine reads from ZAU_DSOUND_FAULTS, and what it arms.
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "dsound/winelib/dll_settings.h"
#include "fixture.h"

namespace dsound_test {
namespace {

// One row of the parse table: a text, then either the settings it must give or the exact message
// it must be refused with. A row that expects settings leaves error empty, since the test compares
// the message just for refused texts.
struct SettingsCase {
    std::string name;
    std::string text;
    std::optional<dsound::DllSettings> expected;  // none: refused
    std::string error;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SettingsCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const SettingsCase& c, std::ostream* out) {
    *out << c.name;
}

// Starts from default settings and lets change edit them, so a row names just the field that
// differs and keeps working when a default changes. The parameter is a plain function pointer, so
// the lambda passed in cannot capture anything.
dsound::DllSettings with(void (*change)(dsound::DllSettings&)) {
    dsound::DllSettings s;
    change(s);
    return s;
}

class DllSettingsTest : public ::testing::TestWithParam<SettingsCase> {};

// Runs once for each row of the Texts table, taking the refusal branch or the field comparison
// according to whether the row expects settings.
TEST_P(DllSettingsTest, ParsesOrSaysWhatIsWrong) {
    const SettingsCase& c = GetParam();
    std::string error;
    const auto parsed = dsound::parse_dll_settings(c.text, &error);
    // This has to be fatal: past it both optionals are known to be in the same state, so after the
    // refusal branch returns, both can be dereferenced. The streamed error shows why a text that
    // should parse was refused.
    ASSERT_EQ(parsed.has_value(), c.expected.has_value()) << error;
    if (!parsed) {
        EXPECT_EQ(error, c.error);
        return;
    }
    // The fields are compared one by one, so a field added to DllSettings goes unchecked until it
    // gets a line here.
    EXPECT_EQ(parsed->fail_create_buffer, c.expected->fail_create_buffer);
    EXPECT_EQ(parsed->fail_query_3d_buffer, c.expected->fail_query_3d_buffer);
    EXPECT_EQ(parsed->fail_get_caps, c.expected->fail_get_caps);
    EXPECT_EQ(parsed->refuse_listener, c.expected->refuse_listener);
    EXPECT_EQ(parsed->hw3d_buffers, c.expected->hw3d_buffers);
    EXPECT_EQ(parsed->stall_ms, c.expected->stall_ms);
}

// The row's name becomes part of the test's name, so it must be unique in the table and hold just
// letters, digits or underscores. The Everything row fills DllSettings by position, so reordering
// that struct's fields changes what the row means. UnknownItem puts a valid item first to show
// that one bad item refuses the whole text.
INSTANTIATE_TEST_SUITE_P(
    Texts, DllSettingsTest,
    ::testing::Values(
        SettingsCase{"Empty", "", dsound::DllSettings{}, ""},
        SettingsCase{"Everything",
                     "fail-create-buffer=2,fail-query-3d-buffer=1,fail-get-caps,refuse-listener,"
                     "hw3d-buffers=0,stall-ms=250",
                     dsound::DllSettings{2, 1, true, true, 0, 250}, ""},
        SettingsCase{"EmptyItemsSkipped", ",,refuse-listener,",
                     with([](dsound::DllSettings& s) { s.refuse_listener = true; }), ""},
        SettingsCase{"UnknownItem", "hw3d-buffers=4,lose-everything", std::nullopt,
                     "unknown item 'lose-everything'"},
        SettingsCase{"CountWithoutValue", "fail-create-buffer", std::nullopt,
                     "'fail-create-buffer' needs a whole number: 'fail-create-buffer'"},
        SettingsCase{"CountNotANumber", "hw3d-buffers=-1", std::nullopt,
                     "'hw3d-buffers' needs a whole number: 'hw3d-buffers=-1'"},
        SettingsCase{"CountTooLarge", "stall-ms=99999999999", std::nullopt,
                     "'stall-ms' needs a whole number: 'stall-ms=99999999999'"},
        SettingsCase{"FlagWithValue", "fail-get-caps=1", std::nullopt,
                     "'fail-get-caps' takes no value: 'fail-get-caps=1'"}),
    [](const ::testing::TestParamInfo<SettingsCase>& info) { return info.param.name; });

TEST(DllSettingsApply, ArmsTheDeviceFaults) {
    auto device = dsound::Device::create({});
    // A null error pointer is accepted by callers that do not want the message, and this valid
    // text parses with it.
    const auto settings =
        dsound::parse_dll_settings("fail-create-buffer=2,fail-get-caps,refuse-listener", nullptr);
    ASSERT_TRUE(settings);
    dsound::apply_dll_settings(*settings, *device);
    IDirectSound* ds = device->direct_sound();

    DSCAPS caps{};
    // DirectSound wants dwSize filled in before the call. With it set, the failure checked next
    // comes from the armed fault and not from a malformed structure.
    caps.dwSize = sizeof caps;
    EXPECT_EQ(ds->GetCaps(&caps), DSERR_GENERIC);
    void* listener = nullptr;
    EXPECT_EQ(device->primary_buffer()->QueryInterface(IID_IDirectSound3DListener, &listener),
              DSERR_NOINTERFACE);
    Desc desc;
    IDirectSoundBuffer* first = nullptr;
    IDirectSoundBuffer* second = nullptr;
    // The 2 in fail-create-buffer=2 picks the call that fails, counted from one after the settings
    // are applied: the first buffer is created, the second gets DSERR_OUTOFMEMORY. The first must
    // exist for the test to go on, hence the ASSERT.
    ASSERT_EQ(ds->CreateSoundBuffer(desc.get(), &first, nullptr), DS_OK);
    EXPECT_EQ(ds->CreateSoundBuffer(desc.get(), &second, nullptr), DSERR_OUTOFMEMORY);
    EXPECT_EQ(second, nullptr);
    // Just the first creation succeeded, so there is one buffer reference to give back.
    first->Release();
}

}  // namespace
}  // namespace dsound_test

namespace dsound_test {
namespace {

// Case is ignored but the rest must match exactly: "5.1 " with a trailing space is refused. So is
// "surround51", which is a channels value in OpenAL Soft's files, not a player's setting.
TEST(PlayerSettings, ValuesParseAnyCaseAndUnknownOnesAreRefused) {
    using dsound::HrtfSetting;
    using dsound::SpeakerSetting;
    EXPECT_EQ(dsound::parse_hrtf_setting(""), HrtfSetting::automatic);
    EXPECT_EQ(dsound::parse_hrtf_setting("Auto"), HrtfSetting::automatic);
    EXPECT_EQ(dsound::parse_hrtf_setting("ON"), HrtfSetting::on);
    EXPECT_EQ(dsound::parse_hrtf_setting("off"), HrtfSetting::off);
    EXPECT_FALSE(dsound::parse_hrtf_setting("yes").has_value());
    EXPECT_EQ(dsound::parse_speaker_setting("5.1"), SpeakerSetting::surround51);
    EXPECT_EQ(dsound::parse_speaker_setting("7.1"), SpeakerSetting::surround71);
    EXPECT_EQ(dsound::parse_speaker_setting("Headphones"), SpeakerSetting::headphones);
    EXPECT_FALSE(dsound::parse_speaker_setting("5.1 ").has_value());
    EXPECT_FALSE(dsound::parse_speaker_setting("surround51").has_value());

    // HRTF left automatic or turned off lets the speaker layout decide. Turned on, it overrides
    // the layout, so the last row reports headphones although 5.1 was chosen.
    const struct {
        HrtfSetting hrtf;
        SpeakerSetting speakers;
        DWORD config;
    } answers[] = {
        {HrtfSetting::automatic, SpeakerSetting::automatic, DSSPEAKER_STEREO},
        {HrtfSetting::off, SpeakerSetting::quad, DSSPEAKER_QUAD},
        {HrtfSetting::automatic, SpeakerSetting::surround51, DSSPEAKER_5POINT1},
        {HrtfSetting::off, SpeakerSetting::surround71, DSSPEAKER_7POINT1},
        {HrtfSetting::off, SpeakerSetting::headphones, DSSPEAKER_HEADPHONE},
        // OpenAL Soft plays HRTF in stereo only: asked for, it is what the device has.
        {HrtfSetting::on, SpeakerSetting::surround51, DSSPEAKER_HEADPHONE},
    };
    for (const auto& a : answers)
        EXPECT_EQ(dsound::speaker_config_for({a.hrtf, a.speakers}), a.config);
}

// What OpenAL Soft's own files ask for: the general section's channels, the last file's.
TEST(PlayerSettings, ConfiguredLayoutIsTheLastFilesGeneralChannels) {
    using dsound::SpeakerSetting;
    // Keys before any section header count as general, names match in any case, and quotes,
    // comments and a carriage return are stripped. Both surround61 and surround51rear come out as
    // 5.1. An unmapped last value such as ambi2 gives automatic and does not fall back to the quad
    // of the earlier file.
    const struct {
        std::vector<std::string> files;
        SpeakerSetting expected;
    } cases[] = {
        {{}, SpeakerSetting::automatic},
        {{"channels = surround51\n"}, SpeakerSetting::surround51},
        {{"[general]\n  Channels=\"quad\"  # four\n"}, SpeakerSetting::quad},
        {{"[general]\nchannels = stereo\n", "[pulse]\nchannels = surround71\n"},
         SpeakerSetting::stereo},
        {{"channels = surround71\n", "drivers = wave\n"}, SpeakerSetting::surround71},
        {{"channels = surround71\n", "[General]\nchannels = mono\n"}, SpeakerSetting::mono},
        {{"channels = surround61\n"}, SpeakerSetting::surround51},
        {{"channels = surround51rear\r\n"}, SpeakerSetting::surround51},
        {{"channels = quad\n", "channels = ambi2\n"}, SpeakerSetting::automatic},
        {{"# channels = quad\n"}, SpeakerSetting::automatic},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dsound::configured_speakers(c.files), c.expected)
            << (c.files.empty() ? "" : c.files.back());
}

// The user's keys come after our decoders (theirs win), the player's layout and HRTF after both.
TEST(PlayerSettings, ConfigurationPutsDecodersFirstAndThePlayersChoiceLast) {
    using dsound::HrtfSetting;
    using dsound::SpeakerSetting;
    // The user's text has no section for its first key and no final newline. The [general] written
    // before it gives drivers a section, and a newline is added after it. Because the text ends
    // inside [decoder], [general] is opened again, or channels and hrtf would be read as decoder
    // keys.
    const std::string text = dsound::openal_configuration_text(
        "/d/51", "/d/71", "drivers = wave\n[decoder]\nsurround51 = mine",
        {HrtfSetting::off, SpeakerSetting::surround51});
    EXPECT_EQ(text,
              "[decoder]\nhq-mode = false\nsurround51 = /d/51\nsurround71 = /d/71\n"
              "[general]\ndrivers = wave\n[decoder]\nsurround51 = mine\n"
              "[general]\nchannels = surround51\nhrtf = false\n");
    // With nothing chosen the closing block is left out altogether, so the user's own channels and
    // hrtf keys would stand.
    EXPECT_EQ(dsound::openal_configuration_text("a", "b", "", {}),
              "[decoder]\nhq-mode = false\nsurround51 = a\nsurround71 = b\n[general]\n");
    EXPECT_EQ(dsound::openal_configuration_text("a", "b", "", {HrtfSetting::on, {}}),
              "[decoder]\nhq-mode = false\nsurround51 = a\nsurround71 = b\n[general]\n"
              "[general]\nhrtf = true\n");
    // The short update comes before the user's keys, so a period_size of theirs wins.
    EXPECT_EQ(dsound::openal_configuration_text("a", "b", "period_size = 2048\n", {}, true),
              "[decoder]\nhq-mode = false\nsurround51 = a\nsurround71 = b\n[general]\n"
              "period_size = 441\nperiod_size = 2048\n");
}

// Where a player's file sets the update, ours is left out (openal_setup asks for it).
TEST(PlayerSettings, GeneralKeyIsTheLastFilesOutsideOtherSections) {
    // The later file does set period_size, but under [pulse], so the general value of the first
    // file stands. It comes back as text with its quotes removed.
    EXPECT_EQ(
        dsound::configured_general(
            {"[general]\nPeriod_Size = \"512\"\n", "[pulse]\nperiod_size = 64\n"}, "period_size"),
        "512");
    EXPECT_EQ(dsound::configured_general({"period_size = 512\n", "period_size=1024 # x\n"},
                                         "period_size"),
              "1024");
    // A commented-out key does not count, and periods is not taken for period_size. An empty
    // string means that the key is not set.
    EXPECT_EQ(dsound::configured_general({"# period_size = 512\n", "periods = 2\n"}, "period_size"),
              "");
}

}  // namespace
}  // namespace dsound_test
