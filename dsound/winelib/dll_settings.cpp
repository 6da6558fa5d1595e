/*
 * Turns text into settings and settings back into text: a list of faults, a player's HRTF and
 * speaker values, and OpenAL Soft configuration files. The parsers give nullopt for text they do
 * not know, while a layout read from configuration files falls back to automatic.
 * configured_speakers finds its key through configured_general, and openal_configuration_text
 * writes a layout back out through openal_channels. No state is kept between calls;
 * apply_dll_settings hands the parsed faults on to a Device.
 */
#include "dsound/winelib/dll_settings.h"

#include <charconv>

namespace dsound {

namespace {

// Accepts decimal digits alone: a sign, a blank or a value above 32 bits makes from_chars fail.
bool parse_count(std::string_view text, uint32_t& out) {
    if (text.empty()) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    // from_chars stops at the first character it cannot use, so "12x" parses as 12 without an
    // error; comparing the end rejects it. `out` may already hold 12 by then, so a caller must
    // drop it on false.
    return error == std::errc() && end == text.data() + text.size();
}

std::string lower(std::string_view text) {
    std::string out(text);
    // Changes ASCII letters only, so the result does not depend on the locale and the bytes of
    // UTF-8 text stay as they are.
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace

std::optional<HrtfSetting> parse_hrtf_setting(std::string_view text) {
    const std::string t = lower(text);
    if (t.empty() || t == "auto") return HrtfSetting::automatic;
    if (t == "on") return HrtfSetting::on;
    if (t == "off") return HrtfSetting::off;
    return std::nullopt;
}

std::optional<SpeakerSetting> parse_speaker_setting(std::string_view text) {
    const std::string t = lower(text);
    if (t.empty() || t == "auto") return SpeakerSetting::automatic;
    if (t == "stereo") return SpeakerSetting::stereo;
    if (t == "headphones") return SpeakerSetting::headphones;
    if (t == "quad") return SpeakerSetting::quad;
    if (t == "5.1") return SpeakerSetting::surround51;
    if (t == "7.1") return SpeakerSetting::surround71;
    return std::nullopt;
}

DWORD speaker_config_for(const PlayerSettings& settings) {
    // HRTF on is tested before the layout and overrides it: with 7.1 speakers the answer is still
    // headphones.
    if (settings.hrtf == HrtfSetting::on) return DSSPEAKER_HEADPHONE;
    switch (settings.speakers) {
        case SpeakerSetting::headphones:
            return DSSPEAKER_HEADPHONE;
        case SpeakerSetting::quad:
            return DSSPEAKER_QUAD;
        case SpeakerSetting::surround51:
            return DSSPEAKER_5POINT1;
        case SpeakerSetting::surround71:
            return DSSPEAKER_7POINT1;
        case SpeakerSetting::mono:
            return DSSPEAKER_MONO;
        // The automatic layout ends here too.
        default:
            return DSSPEAKER_STEREO;
    }
}

std::string configured_general(const std::vector<std::string>& files, std::string_view key) {
    auto trim = [](std::string_view t) {
        const size_t first = t.find_first_not_of(" \t\r");
        if (first == std::string_view::npos) return std::string_view();
        // A character that is not blank exists by now, so the second search cannot fail. For " ab
        // " first is 1 and the last is 2, which gives a length of 2.
        return t.substr(first, t.find_last_not_of(" \t\r") - first + 1);
    };
    std::string found;
    for (const std::string& file : files) {
        std::string_view text = file;
        // Set again for each file, so a section left open at the end of one does not carry into
        // the next.
        bool general = true;  // keys before any section are general ones
        while (!text.empty()) {
            const size_t end = text.find('\n');
            std::string_view line = text.substr(0, end);
            // The rest is cut off before the line is examined, so the `continue`s below cannot
            // loop on the same line; a last line without a newline empties the text.
            text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
            // The comment goes first, then the blanks, so "quad  # rear" leaves "quad". A '#'
            // inside quotes also starts a comment.
            line = trim(line.substr(0, line.find('#')));
            if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
                // Another section, such as one for a single device, switches the keys off until
                // the next [general].
                general = lower(trim(line.substr(1, line.size() - 2))) == "general";
                continue;
            }
            const size_t equals = line.find('=');
            if (!general || equals == std::string_view::npos) continue;
            // Only the file's side is lowered, so a `key` with capitals would match nothing.
            if (lower(trim(line.substr(0, equals))) != key) continue;
            std::string_view value = trim(line.substr(equals + 1));
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
                value = value.substr(1, value.size() - 2);
            }
            // Overwrites what an earlier line or file gave, even with an empty value: "channels =
            // quad" followed by "channels =" ends as empty, the same as not set.
            found = lower(value);
        }
    }
    return found;
}

SpeakerSetting configured_speakers(const std::vector<std::string>& files) {
    const std::string channels = configured_general(files, "channels");
    if (channels == "mono") return SpeakerSetting::mono;
    if (channels == "stereo") return SpeakerSetting::stereo;
    if (channels == "quad") return SpeakerSetting::quad;
    if (channels == "surround51" || channels == "surround51rear" || channels == "surround61") {
        return SpeakerSetting::surround51;
    }
    if (channels == "surround71") return SpeakerSetting::surround71;
    return SpeakerSetting::automatic;
}

std::string_view openal_channels(SpeakerSetting speakers) {
    switch (speakers) {
        case SpeakerSetting::stereo:
            return "stereo";
        case SpeakerSetting::quad:
            return "quad";
        case SpeakerSetting::surround51:
            return "surround51";
        case SpeakerSetting::surround71:
            return "surround71";
        case SpeakerSetting::mono:
            return "mono";
        // automatic and headphones have no name of their own here; the empty view tells the caller
        // to write no channels key.
        default:
            return {};
    }
}

std::string openal_configuration_text(std::string_view decoder51, std::string_view decoder71,
                                      std::string_view user, const PlayerSettings& player,
                                      bool short_updates) {
    // The order of the blocks decides which value holds, as a later key replaces an earlier one:
    // our defaults, then the user's text, then the player's choices.
    std::string text = "[decoder]\nhq-mode = false\nsurround51 = " + std::string(decoder51) +
                       "\nsurround71 = " + std::string(decoder71) + "\n";
    // A file may begin with keys before any section: they are general ones.
    text += "[general]\n";
    // 10 ms updates in place of 1024 frames: the play cursor moves in smaller steps and the
    // write cursor leads by less (fed one update ahead).
    if (short_updates) text += "period_size = " + std::string(kShortPeriodFrames) + "\n";
    text += user;
    // Without this newline the "[general]" below would be joined to the user's last line and lost
    // as a section header.
    if (!user.empty() && user.back() != '\n') text += '\n';
    const std::string_view channels = openal_channels(player.speakers);
    if (channels.empty() && player.hrtf == HrtfSetting::automatic) return text;
    // The user's text may have ended inside another section, so the general one is opened again.
    // With quad and HRTF off the text ends "[general]\nchannels = quad\nhrtf = false\n".
    text += "[general]\n";
    if (!channels.empty()) text += "channels = " + std::string(channels) + "\n";
    if (player.hrtf != HrtfSetting::automatic) {
        text += player.hrtf == HrtfSetting::on ? "hrtf = true\n" : "hrtf = false\n";
    }
    return text;
}

std::optional<DllSettings> parse_dll_settings(std::string_view text, std::string* error) {
    DllSettings settings;
    while (!text.empty()) {
        const size_t comma = text.find(',');
        const std::string_view item = text.substr(0, comma);
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        // Doubled, leading or trailing commas are harmless: "a,,b" has two items.
        if (item.empty()) continue;
        const size_t equals = item.find('=');
        // Without an '=' the position is npos and the whole item is the name. Names are compared
        // exactly, with no trimming or change of case.
        const std::string_view name = item.substr(0, equals);
        const bool has_value = equals != std::string_view::npos;
        const std::string_view value = has_value ? item.substr(equals + 1) : std::string_view();

        // At most one of the two pointers is set: it says which kind of item this is and where its
        // value goes. Both stay null for an unknown name.
        uint32_t* count = nullptr;
        bool* flag = nullptr;
        if (name == "fail-create-buffer") count = &settings.fail_create_buffer;
        if (name == "fail-query-3d-buffer") count = &settings.fail_query_3d_buffer;
        if (name == "hw3d-buffers") count = &settings.hw3d_buffers;
        if (name == "stall-ms") count = &settings.stall_ms;
        if (name == "fail-get-caps") flag = &settings.fail_get_caps;
        if (name == "refuse-listener") flag = &settings.refuse_listener;

        // "stall-ms" and "stall-ms=" both fall through to the error, the first for having no
        // value, the second because parse_count refuses empty text. When an item is repeated, the
        // last number stays.
        if (count != nullptr && has_value && parse_count(value, *count)) continue;
        if (flag != nullptr && !has_value) {
            *flag = true;
            continue;
        }
        // Parsing stops at the first bad item, and the items accepted before it are discarded with
        // `settings`.
        if (error != nullptr) {
            if (count == nullptr && flag == nullptr) {
                *error = "unknown item '" + std::string(item) + "'";
            } else if (count != nullptr) {
                *error =
                    "'" + std::string(name) + "' needs a whole number: '" + std::string(item) + "'";
            } else {
                *error = "'" + std::string(name) + "' takes no value: '" + std::string(item) + "'";
            }
        }
        return std::nullopt;
    }
    return settings;
}

void apply_dll_settings(const DllSettings& settings, Device& device) {
    device.fail_create_buffer(settings.fail_create_buffer);
    device.fail_query_3d_buffer(settings.fail_query_3d_buffer);
    device.fail_get_caps(settings.fail_get_caps);
    device.refuse_listener(settings.refuse_listener);
    // A stall of 0 is the default and makes no call on the device.
    if (settings.stall_ms > 0) device.stall(settings.stall_ms);
}

}  // namespace dsound
