/*
 * Feeds scene text to parse_scene_text and checks either the Scene it fills or the error it
 * returns, where an empty error means success. One test parses a long scene and compares the
 * fields, another tries the different ways of writing a room. A table of faulty scenes then checks
 * the line, the key and part of the message of the error, and that a refused scene leaves the
 * caller's Scene alone. The text is passed in directly, so the path beside it only supplies the
 * folder and the name shown in errors.
 */
#include <gtest/gtest.h>

#include "tests/case_name.h"
#include "tools/zau3d/scene/scene_parser.h"

namespace zau3d {
namespace {

// The first source spells out nearly everything and the second leaves most keys out, so one parse
// checks both the values read and the defaults that stand in for missing keys.
TEST(SceneParser, ReadsEveryKey) {
    const char* text = R"(
duration = 2.5
rate = 22050
speakers = "quad"
provider = "hardware"

[listener]
position = [1, 2, 3]
front = [0, 0, -1]
up = [0, 1, 0]
velocity = [0.5, 0, 0]

[environment]
rolloff = 2
doppler = 0.5
distance_factor = 0.3

[[source]]
name = "a"
sound = "sounds/a.wav"
start = [0.5, 1.5]
path = [[0, 0, 0, 5], [2, 5, 0, 0]]
loops = 0
volume = 0.8
min_distance = 2
max_distance = 50
cone = { inner = 30, outer = 90, outside_volume = 0.2, turn = [[0, 0], [2, 90]] }
obstruction = 0.1
occlusion = 0.2
exclusion = 0.3
rate = 11025

[[source]]
tone = { wave = "chirp", frequency = 200, to = 800, seconds = 0.5, amplitude = 0.3, seed = 4 }
position = [-1, 0, 0]
velocity = [2, 0, 0]
cone = { orientation = [1, 0, 0] }
)";
    Scene s;
    // The directory expected below is this path without its last part: /scenes/x.toml gives
    // /scenes.
    const auto error = parse_scene_text(text, "/scenes/x.toml", &s);
    ASSERT_FALSE(error) << error->text();
    EXPECT_EQ(s.directory, "/scenes");
    EXPECT_DOUBLE_EQ(s.duration, 2.5);
    EXPECT_EQ(s.rate, 22050u);
    EXPECT_EQ(s.speakers, Speakers::Quad);
    EXPECT_EQ(s.provider, ProviderKind::Hardware);
    EXPECT_EQ(s.listener.motion.position, (Vec3{1, 2, 3}));
    EXPECT_EQ(s.listener.motion.velocity, (Vec3{0.5, 0, 0}));
    EXPECT_EQ(s.listener.front, (Vec3{0, 0, -1}));
    EXPECT_DOUBLE_EQ(s.environment.rolloff, 2.0);
    EXPECT_DOUBLE_EQ(s.environment.doppler, 0.5);
    EXPECT_DOUBLE_EQ(s.environment.distance_factor, 0.3);
    // Asserted rather than expected, since the references below index both sources.
    ASSERT_EQ(s.sources.size(), 2u);

    const SourceSpec& a = s.sources[0];
    EXPECT_EQ(a.name, "a");
    EXPECT_EQ(a.sound, "sounds/a.wav");
    EXPECT_EQ(a.sound_line, 20u);
    EXPECT_EQ(a.starts, (std::vector<double>{0.5, 1.5}));
    ASSERT_EQ(a.motion.path.size(), 2u);
    // A path entry is time first, then x, y and z: [2, 5, 0, 0] is the point (5, 0, 0) at 2 s.
    EXPECT_EQ(a.motion.path[1].position, (Vec3{5, 0, 0}));
    EXPECT_EQ(a.loops, 0);
    EXPECT_DOUBLE_EQ(a.volume, 0.8);
    EXPECT_DOUBLE_EQ(a.min_distance, 2.0);
    EXPECT_DOUBLE_EQ(a.max_distance, 50.0);
    ASSERT_TRUE(a.cone);
    EXPECT_DOUBLE_EQ(a.cone->outer, 90.0);
    EXPECT_EQ(a.cone->turn.size(), 2u);
    EXPECT_DOUBLE_EQ(a.exclusion, 0.3);
    EXPECT_EQ(a.rate, 11025);

    const SourceSpec& b = s.sources[1];
    // A source without a name is called by its place in the file, counted from one, so the second
    // becomes source[2].
    EXPECT_EQ(b.name, "source[2]");
    ASSERT_TRUE(b.tone);
    EXPECT_EQ(b.tone->wave, Wave::Chirp);
    EXPECT_DOUBLE_EQ(b.tone->to, 800.0);
    EXPECT_EQ(b.tone->seed, 4u);
    // With no start key, a source starts once, at 0 s.
    EXPECT_EQ(b.starts, (std::vector<double>{0.0}));
    EXPECT_EQ(b.motion.velocity, (Vec3{2, 0, 0}));
    EXPECT_EQ(b.cone->orientation, (Vec3{1, 0, 0}));
    // This cone gives only an orientation; its inner angle falls back to 360 degrees, a full
    // circle.
    EXPECT_DOUBLE_EQ(b.cone->inner, 360.0);
    EXPECT_FALSE(b.rate);
}

// A room may be a name in any letter case, a number, or a table of fields, written inline or as
// its own section. The first two take the known name and number; a table is named custom.
TEST(SceneParser, ReadsTheRoomByNameNumberOrFields) {
    struct Case {
        const char* room;
        const char* name;
        uint32_t environment;
    };
    // Number 21 must come back as sewerpipe, and PSYCHOTIC as lower-case psychotic with number 25.
    // The inline table is custom, yet keeps 8, the number its environment field names as cave.
    for (const Case& c :
         {Case{"\"Hangar\"", "hangar", 10}, Case{"\"PSYCHOTIC\"", "psychotic", 25},
          Case{"0", "generic", 0}, Case{"21", "sewerpipe", 21},
          Case{"{ environment = \"cave\", decay_time = 1.0, room = -500, flags = 7 }", "custom",
               8}}) {
        Scene s;
        const auto error = parse_scene_text(
            std::string("duration = 1\n[environment]\nroom = ") + c.room + "\n", "x.toml", &s);
        ASSERT_FALSE(error) << error->text();
        ASSERT_TRUE(s.environment.room) << c.room;
        EXPECT_EQ(s.environment.room->name, c.name);
        EXPECT_EQ(s.environment.room->environment, c.environment);
    }
    Scene s;
    ASSERT_FALSE(parse_scene_text(
        "duration = 1\n[environment.room]\ndecay_time = 1.5\nroom = -500\nflags = 7\n", "x.toml",
        &s));
    const EaxRoom& room = *s.environment.room;
    // No environment was given in this section, so the number is 0.
    EXPECT_EQ(room.environment, 0u);
    EXPECT_EQ(room.decay_time, 1.5);
    EXPECT_EQ(room.room, -500);
    EXPECT_EQ(room.flags, 7u);
    // A field left out stays unset instead of reading as a number, so it can be told apart from
    // one given as 0.
    EXPECT_FALSE(room.reverb);
    // Parses into the same Scene again: the room of the previous parse must not survive when the
    // new text has none.
    ASSERT_FALSE(parse_scene_text("duration = 1\n[environment]\nrolloff = 2\n", "x.toml", &s));
    EXPECT_FALSE(s.environment.room);
}

// One faulty scene and the error expected for it. Lines count from one; 0 means that no line can
// be named, as for a missing key. The key is empty when the text is not valid TOML, since no key
// was reached.
struct BadScene {
    const char* text;
    uint32_t line;
    const char* key;
    const char* message;  // part of it
};

class SceneParserErrors : public ::testing::TestWithParam<BadScene> {};

// The line and the key must match exactly, the message only in part, so its wording can grow
// around the tested piece. The duration of -1 set beforehand shows whether a failed parse wrote to
// the Scene: even texts with a valid duration = 1 ahead of the fault must leave it at -1.
TEST_P(SceneParserErrors, NameTheLineAndTheKey) {
    const BadScene& c = GetParam();
    Scene s;
    s.duration = -1.0;  // must stay as it was
    const auto error = parse_scene_text(c.text, "bad.toml", &s);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->file, "bad.toml");
    EXPECT_EQ(error->line, c.line) << error->text();
    EXPECT_EQ(error->key, c.key) << error->text();
    EXPECT_NE(error->message.find(c.message), std::string::npos) << error->text();
    EXPECT_DOUBLE_EQ(s.duration, -1.0);
}

// In keys, sources count from one but array entries from zero: source[1].path[1] is the second
// point of the first source, and source[1].position[1] is its y. When a fault belongs to a whole
// source, such as giving both tone and sound, the line is that of its [[source]] header. Apart
// from the broken syntax and the missing duration, each text has one fault, so the order of the
// parser's checks does not decide the result.
INSTANTIATE_TEST_SUITE_P(
    Cases, SceneParserErrors,
    ::testing::Values(
        BadScene{"duration = 1\nrate = [\n", 2, "", "syntax error"},
        BadScene{"rate = 44100\n", 0, "duration", "missing"},
        BadScene{"duration = 1\nspeed = 3\n", 2, "speed", "unknown key"},
        BadScene{"duration = 1\n[[source]]\ntone = {}\nvolum = 1\n", 4, "source[1].volum",
                 "unknown key"},
        BadScene{"duration = 1\n[[source]]\ntone = {}\nvolume = \"loud\"\n", 4, "source[1].volume",
                 "expected a number, found a string"},
        BadScene{"duration = 1\n[[source]]\ntone = {}\nloops = 1.5\n", 4, "source[1].loops",
                 "expected an integer"},
        BadScene{"duration = 1\n[[source]]\ntone = {}\n[[source]]\nsound = 3\n", 5,
                 "source[2].sound", "expected a string"},
        BadScene{"duration = 1\n[[source]]\nposition = [0, 0]\ntone = {}\n", 3,
                 "source[1].position", "expected 3 entries"},
        BadScene{"duration = 1\n[[source]]\ntone = { wave = \"saw\" }\n", 3, "source[1].tone.wave",
                 "unknown wave"},
        BadScene{"duration = 1\n[[source]]\ntone = {}\nsound = \"a.wav\"\n", 2, "source[1]",
                 "exactly one of"},
        BadScene{"duration = 1\n[[source]]\ntone = {}\npath = [[0, 0, 0, 0], [0, 1, 0, 0]]\n", 4,
                 "source[1].path[1]", "times must increase"},
        BadScene{"duration = 1\n[[source]]\ntone = {}\nstart = 2\n", 4, "source[1].start",
                 "between 0 and 1"},
        BadScene{"duration = 1\n[[source]]\ntone = {}\nvolume = 1.5\n", 4, "source[1].volume",
                 "between 0 and 1"},
        BadScene{"duration = 1\nspeakers = \"9.1\"\n", 2, "speakers", "unknown layout"},
        BadScene{"duration = 1\n[listener]\nfront = [0, 0, 0]\n", 3, "listener.front",
                 "zero vector"},
        // One past 2^53 has no double; it must not read as 0 (silent) or as 2^53.
        BadScene{"duration = 1\n[[source]]\ntone = {}\nvolume = 9007199254740993\n", 4,
                 "source[1].volume", "9007199254740993 cannot be held exactly"},
        BadScene{"duration = 1\n[[source]]\ntone = {}\nposition = [0, -9007199254740993, 0]\n", 4,
                 "source[1].position[1]", "cannot be held exactly"},
        BadScene{"duration = 1\n[environment]\nroom = \"garage\"\n", 3, "environment.room",
                 "unknown environment \"garage\" (expected 0..25 or one of: generic,"},
        BadScene{"duration = 1\n[environment]\nroom = 26\n", 3, "environment.room",
                 "between 0 and 25"},
        BadScene{"duration = 1\n[environment]\nroom = 1.5\n", 3, "environment.room",
                 "expected an environment's name or number, found a number"},
        BadScene{"duration = 1\n[environment.room]\ndecay = 1\n", 3, "environment.room.decay",
                 "unknown key (expected one of: environment, flags,"},
        BadScene{"duration = 1\n[environment.room]\nenvironment = \"x\"\n", 3,
                 "environment.room.environment", "unknown environment"},
        BadScene{"duration = 1\n[environment.room]\ndecay_time = 30\n", 3,
                 "environment.room.decay_time", "between 0.1 and 20"},
        BadScene{"duration = 1\n[environment.room]\nroom = 500\n", 3, "environment.room.room",
                 "between -10000 and 0"},
        BadScene{"duration = 1\n[environment.room]\nreflections = -10001\n", 3,
                 "environment.room.reflections", "between -10000 and 1000"},
        BadScene{"duration = 1\n[environment.room]\nair_absorption_hf = -101\n", 3,
                 "environment.room.air_absorption_hf", "between -100 and 0"},
        BadScene{"duration = 1\n[environment.room]\nflags = 64\n", 3, "environment.room.flags",
                 "between 0 and 63"},
        BadScene{"duration = 1\n[environment.room]\nreverb = 1.5\n", 3, "environment.room.reverb",
                 "expected an integer"}),
    [](const auto& info) {
        // The key alone would not do as a test name: environment.room occurs in three cases, and
        // GoogleTest requires names within a suite to be unique. A new case therefore needs its
        // own pair of key and message.
        return case_name::words(std::string(info.param.key) + " " + info.param.message);
    });

}  // namespace
}  // namespace zau3d
