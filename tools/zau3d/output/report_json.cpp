/*
 * Turns a finished render's report and its settings into indented JSON text ending in a newline.
 * The objects are ordered_json, so the keys come out in the order they are written here. Text that
 * does not apply becomes null, and so does the decibel value of a silent channel, while the levels
 * are left out altogether when the report has none.
 */
#include "tools/zau3d/output/report_json.h"

#include <cmath>
#include <nlohmann/json.hpp>

namespace zau3d {
namespace {

// null for silence: JSON has no -infinity.
nlohmann::ordered_json decibels(double level) {
    // The cut is at -140 dB, as 20 * log10(1e-7) = -140. Above it a level of 1.0 gives 0 and 0.5
    // gives about -6.02.
    if (level < 1e-7) return nullptr;
    return 20.0 * std::log10(level);
}

nlohmann::ordered_json levels_json(const LevelSummary& levels) {
    nlohmann::ordered_json channels = nlohmann::ordered_json::array();
    for (const ChannelLevel& c : levels.channels) {
        // A list of pairs that each begin with a string becomes a JSON object, so every channel is
        // one object in the array.
        channels.push_back({{"name", c.name},
                            {"peak", c.peak},
                            {"peak_dbfs", decibels(c.peak)},
                            {"rms", c.rms},
                            {"rms_dbfs", decibels(c.rms)}});
    }
    return {{"frames", levels.frames},
            {"channels", channels},
            {"clipped_samples", levels.clipped},
            {"text", levels.line()}};
}

}  // namespace

std::string report_json(const RenderReport& report, const ReportSetting& setting) {
    // Both branches are wrapped in the JSON type because a conditional needs one common type for
    // null and text.
    const auto text_or_null = [](const std::string& text) {
        return text.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(text);
    };
    nlohmann::ordered_json sources = nlohmann::ordered_json::array();
    for (const SourceReport& s : report.sources) {
        sources.push_back({{"name", s.name},
                           {"starts", s.starts},
                           {"end_callbacks", s.ends.size()},
                           {"ends", s.ends}});
    }
    // A live play writes no file: null, not an empty name.
    nlohmann::ordered_json root = {{"program", setting.program},
                                   {"output", text_or_null(setting.output)},
                                   {"format", text_or_null(setting.format)},
                                   {"speakers", setting.speakers},
                                   {"provider", setting.provider},
                                   {"hrtf", text_or_null(setting.hrtf)},
                                   {"room", text_or_null(setting.room)},
                                   {"duration", report.duration},
                                   {"rate", report.rate},
                                   {"wall_seconds", report.wall_seconds},
                                   {"sources", sources},
                                   {"distinct_sounds", report.distinct_sounds},
                                   {"sound_bytes", report.sound_bytes},
                                   {"warnings", report.warnings}};
    // Added last, so the key stands at the end of the object; a reader must allow for its absence.
    if (report.levels) root["levels"] = levels_json(*report.levels);
    // nlohmann writes each double with the digits that read back as the same value.
    return root.dump(2) + "\n";
}

}  // namespace zau3d
