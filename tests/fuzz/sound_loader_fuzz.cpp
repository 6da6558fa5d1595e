// The sound-file loader on any bytes, through a file as it reads them: a sound the module can
// take, or an error, never a crash, a hang or a leak.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/zau3d/sounds/pcm_sound.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "sound loader: %s\n", what);
    std::abort();
}

const std::string& input_path() {
    static const std::string path = [] {
        const char* dir = std::getenv("TMPDIR");
        return std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/zau3d-fuzz-sound-" +
               std::to_string(getpid()) + ".bin";
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = input_path();
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) fail("cannot write the input file");
    if (size > 0 && std::fwrite(data, 1, size, file) != size) fail("cannot write the input file");
    std::fclose(file);

    zau3d::PcmSound sound;
    std::string error;
    const bool loaded = zau3d::load_sound_file(path, &sound, &error);
    std::remove(path.c_str());
    if (!loaded) {
        if (error.empty()) fail("refused without a message");
        return 0;
    }
    if (sound.bits != 8 && sound.bits != 16) fail("a width the module does not take");
    if (sound.bytes.empty() || sound.bytes.size() % static_cast<size_t>(sound.bits / 8) != 0) {
        fail("no frames, or a part of a frame");
    }
    if (sound.rate == 0) fail("a rate of 0");
    return 0;
}
