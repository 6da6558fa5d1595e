// What a render or play settles before anything is staged or made: the scene with the command
// line's settings in it, the files it will write and their format, and what the command line
// asked for that has no effect. A plan that cannot be made is refused with its exit status.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/zau3d/commands/commands.h"
#include "tools/zau3d/output/output_file.h"
#include "tools/zau3d/scene/scene.h"

namespace zau3d {

// A run that ends before it is done: what to say, and the exit status.
struct Refusal {
    std::string text;
    int status = kFailure;
};

struct RenderPlan {
    Scene scene;
    // The sound file's format; none when playing live.
    std::optional<OutputFormat> format;
    std::string format_note;  // how the format was fitted to the sound's size, if it was
    // The picture: both files, or neither.
    std::string png_path;
    std::string svg_path;
    std::vector<std::string> option_warnings;

    bool writes_sound() const { return format.has_value(); }
    bool draws_picture() const { return !png_path.empty(); }
};

// Checks the command line against the scene and settles every file: no output may clash with
// an input or another output, nor be unwritable as named, before the render.
std::optional<Refusal> plan_render(Scene scene, const RenderCommand& command, RenderPlan* plan);

}  // namespace zau3d
