/*
 * Builds the JSON summary of a render by streaming text piece by piece, then saves it.
 * write_report formats through report_json, which passes names through the escaping helper and
 * time lists through the array helper.
 */
#include "tools/zau3d/report.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace zau3d {
namespace {

std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// The stream's default precision applies: six significant digits, so 1234.5678 is written as
// 1234.57.
std::string times(const std::vector<double>& values) {
    std::ostringstream out;
    out << "[";
    for (size_t i = 0; i < values.size(); ++i)
        out << (i ? ", " : "") << values[i];
    out << "]";
    return out.str();
}

}  // namespace

std::string report_json(const RenderReport& report, const std::string& wav_path) {
    std::ostringstream out;
    out << "{\n  \"wav\": " << quoted(wav_path) << ",\n  \"duration\": " << report.duration
        << ",\n  \"rate\": " << report.rate << ",\n  \"wall_seconds\": " << report.wall_seconds
        << ",\n  \"sources\": [";
    for (size_t i = 0; i < report.sources.size(); ++i) {
        const SourceReport& s = report.sources[i];
        out << (i ? ",\n" : "\n") << "    {\"name\": " << quoted(s.name)
            << ", \"starts\": " << times(s.starts) << ", \"end_callbacks\": " << s.ends.size()
            << ", \"ends\": " << times(s.ends) << "}";
    }
    out << "\n  ]\n}\n";
    return out.str();
}

bool write_report(const RenderReport& report, const std::string& wav_path, const std::string& path,
                  std::string* error) {
    std::ofstream file(path, std::ios::trunc);
    file << report_json(report, wav_path);
    // Closing flushes the buffered text, so a failed write shows in the stream state tested next,
    // as does a failed open.
    file.close();
    if (!file) {
        *error = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace zau3d
