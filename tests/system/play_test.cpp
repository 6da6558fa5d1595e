// `play` on OpenAL Soft's wave back-end, which writes what the device plays to a file in real
// time: what is heard live, compared with what `render` writes.
#include <cmath>
#include <string>

#include "tests/system/program.h"

namespace zau3d_test {
namespace {

using zau3d::rms_between;
using zau3d::Wav;

class Play : public ProgramTest {
protected:
    // Plays `scene` and reads back what the device played.
    Wav play(const std::string& scene, const std::vector<std::string>& extra = {}) {
        const std::string conf =
            write_file("wave.conf",
                       "[general]\ndrivers = wave\nchannels = stereo\nsample-type = int16\n"
                       "frequency = 44100\n[wave]\nfile = " +
                           file("played.wav").string() + "\n");
        std::vector<std::string> args{"play", write_file("play.toml", scene), "--alsoft-conf",
                                      conf};
        args.insert(args.end(), extra.begin(), extra.end());
        last_ = run(args);
        EXPECT_EQ(last_.status, 0) << last_.err;
        Wav wav;
        std::string error;
        EXPECT_TRUE(zau3d::read_wav(file("played.wav").string(), &wav, &error)) << error;
        return wav;
    }

    ProgramRun last_;
};

std::string loud_scene(int sources) {
    std::string scene = "duration = 1.0\n";
    for (int i = 0; i < sources; ++i) {
        const double a = 2.0 * M_PI * i / sources;
        scene += "[[source]]\ntone = { frequency = " + std::to_string(200 + 37 * i) +
                 ", seconds = 1.0, amplitude = 1.0 }\nposition = [" + std::to_string(std::sin(a)) +
                 ", 0, " + std::to_string(std::cos(a)) + "]\n";
    }
    return scene;
}

double level_db(const Wav& wav, double from, double to) {
    double power = 0.0;
    for (uint32_t c = 0; c < wav.channels; ++c)
        power += std::pow(rms_between(wav, c, from, to), 2.0);
    return 10.0 * std::log10(power / wav.channels);
}

// Neither has a limiter: a mix far above full scale clips alike in both, at the same level.
TEST_F(Play, SoundsAsLoudAsTheRender) {
    for (int sources : {1, 8}) {
        const std::string scene = loud_scene(sources);
        const Wav rendered = render(scene);
        const Wav played = play(scene);
        EXPECT_NEAR(level_db(played, 0.35, 0.75), level_db(rendered, 0.35, 0.75), 0.5)
            << sources << " sources";
    }
}

}  // namespace
}  // namespace zau3d_test
