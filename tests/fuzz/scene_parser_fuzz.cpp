// The scene parser on any text: a scene or an error with its place, never a crash, a hang or a
// leak.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/zau3d/scene/scene_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    zau3d::Scene scene;
    const auto error = zau3d::parse_scene_text(text, "fuzz.toml", &scene);
    if (error && error->message.empty()) {
        std::fprintf(stderr, "scene parser: an error without a message\n");
        std::abort();
    }
    if (error) (void)error->text();
    return 0;
}
