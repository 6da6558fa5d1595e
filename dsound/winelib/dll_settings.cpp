/*
 * Parses the comma-separated fault text into a DllSettings and arms a finished device with the
 * result. Parsing is all or nothing: the first bad item ends it without settings, so a device is
 * never armed from half a text. Each item is matched to either a number or a flag, and that choice
 * also picks the error message.
 */
#include "dsound/winelib/dll_settings.h"

#include <charconv>

namespace dsound {

namespace {

bool parse_count(std::string_view text, uint32_t& out) {
    if (text.empty()) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    // The whole text must be digits: "12x" stops early, and 4294967296 overflows the 32 bits; both
    // are refused.
    return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

std::optional<DllSettings> parse_dll_settings(std::string_view text, std::string* error) {
    DllSettings settings;
    while (!text.empty()) {
        const size_t comma = text.find(',');
        const std::string_view item = text.substr(0, comma);
        // The item is cut off before it is examined, so each `continue` below moves forward.
        // Without a comma, substr took all the rest and the loop ends after this item.
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        if (item.empty()) continue;
        const size_t equals = item.find('=');
        const std::string_view name = item.substr(0, equals);
        const bool has_value = equals != std::string_view::npos;
        const std::string_view value = has_value ? item.substr(equals + 1) : std::string_view();

        // At most one pointer gets set, since the names differ; if both stay null, the name is
        // unknown.
        uint32_t* count = nullptr;
        bool* flag = nullptr;
        if (name == "fail-create-buffer") count = &settings.fail_create_buffer;
        if (name == "fail-query-3d-buffer") count = &settings.fail_query_3d_buffer;
        if (name == "hw3d-buffers") count = &settings.hw3d_buffers;
        if (name == "stall-ms") count = &settings.stall_ms;
        if (name == "fail-get-caps") flag = &settings.fail_get_caps;
        if (name == "refuse-listener") flag = &settings.refuse_listener;

        // A repeated name overwrites: "stall-ms=5,stall-ms=9" gives 9.
        if (count != nullptr && has_value && parse_count(value, *count)) continue;
        if (flag != nullptr && !has_value) {
            *flag = true;
            continue;
        }
        // Reached by unknown names, by counts with a missing or bad number ("stall-ms",
        // "stall-ms=x"), and by flags given a value ("refuse-listener=1").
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
    if (settings.stall_ms > 0) device.stall(settings.stall_ms);
}

}  // namespace dsound
