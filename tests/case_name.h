// Readable, stable names for parameterised cases: letters and digits only, as GoogleTest wants,
// built from what the case is about, never from its bytes.
#pragma once

#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>

namespace case_name {

// "source[1].volume between 0 and 1" -> "source_1_volume_between_0_and_1"
inline std::string words(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (std::isalnum(static_cast<unsigned char>(c)) != 0) {
            out += c;
        } else if (!out.empty() && out.back() != '_') {
            out += '_';
        }
    }
    while (!out.empty() && out.back() == '_')
        out.pop_back();
    return out.empty() ? "none" : out;
}

// -0.5 -> "Minus0_5", 10.5 -> "10_5", NaN -> "NaN"
inline std::string number(double value) {
    if (std::isnan(value)) return "NaN";
    char text[32];
    std::snprintf(text, sizeof text, "%g", std::fabs(value));
    std::string out = value < 0 ? "Minus" : "";
    for (char c : std::string(text))
        out += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return out;
}

}  // namespace case_name
