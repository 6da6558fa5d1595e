// Scene files: TOML, checked key by key so that a mistake is reported with the file, the line and
// the key it concerns.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "tools/zau3d/scene/scene.h"

namespace zau3d {

struct SceneError {
    std::string file;
    uint32_t line = 0;  // 0: not tied to a line
    std::string key;    // e.g. "source[2].cone.inner"; empty for syntax errors
    std::string message;

    // "file:line: key: message"
    std::string text() const;
};

// Reads and checks a scene. Either `scene` is filled and the result is empty, or nothing usable
// comes back and the error says why.
std::optional<SceneError> parse_scene_file(const std::string& path, Scene* scene);
std::optional<SceneError> parse_scene_text(const std::string& text, const std::string& file,
                                           Scene* scene);

}  // namespace zau3d
