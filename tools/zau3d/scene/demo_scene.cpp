#include "tools/zau3d/scene/demo_scene.h"

#include <cmath>
#include <numbers>

namespace zau3d {
namespace {

ToneSpec tone(Wave wave, double frequency, double seconds, double amplitude) {
    ToneSpec t;
    t.wave = wave;
    t.frequency = frequency;
    t.seconds = seconds;
    t.amplitude = amplitude;
    return t;
}

// A circle round the origin at `radius`, once every `period` seconds, as keyframes.
std::vector<Keyframe> orbit(double radius, double period, double from, double to) {
    std::vector<Keyframe> path;
    for (double t = from; t <= to + 1e-9; t += 0.2) {
        const double a = 2 * std::numbers::pi * (t - from) / period;
        path.push_back({t, {radius * std::sin(a), 0.0, radius * std::cos(a)}});
    }
    return path;
}

}  // namespace

Scene demo_scene() {
    Scene scene;
    scene.file = "built-in demo";
    scene.duration = 20.0;
    scene.rate = 44100;

    // A hum that loops without end, circling the listener twice.
    SourceSpec hum;
    hum.name = "hum (loops, orbits)";
    hum.tone = tone(Wave::Sine, 220.0, 2.0, 0.6);
    hum.loops = 0;
    hum.motion.path = orbit(4.0, 10.0, 0.0, 20.0);
    scene.sources.push_back(hum);

    // A beacon ahead whose narrow cone sweeps past the listener: loud only while it points here.
    SourceSpec beacon;
    beacon.name = "beacon (cone turns)";
    beacon.tone = tone(Wave::Square, 880.0, 0.25, 0.35);
    beacon.loops = 0;
    beacon.motion.position = {0.0, 0.0, 6.0};
    beacon.starts = {2.0};
    Cone cone;
    cone.inner = 40.0;
    cone.outer = 100.0;
    cone.outside_volume = 0.05;
    cone.turn = {{2.0, 90.0}, {18.0, 270.0}};  // 180: facing the listener, at 10 s
    beacon.cone = cone;
    scene.sources.push_back(beacon);

    // A car passing in front at 40 units per second: its pitch drops as it goes by.
    SourceSpec car;
    car.name = "car (Doppler, 3 loops)";
    car.tone = tone(Wave::Square, 180.0, 0.5, 0.5);
    car.loops = 3;
    car.starts = {6.0};
    car.min_distance = 3.0;
    car.motion.path = {{6.0, {-30.0, 0.0, 3.0}}, {7.5, {30.0, 0.0, 3.0}}};
    scene.sources.push_back(car);

    // One-shot bells on the left, played four times.
    SourceSpec bell;
    bell.name = "bell (one-shot x4)";
    bell.tone = tone(Wave::Sine, 660.0, 0.35, 0.7);
    bell.starts = {1.0, 3.5, 12.0, 14.5};
    bell.motion.position = {-3.0, 0.0, 1.0};
    scene.sources.push_back(bell);

    // Bursts of noise behind to the right, each played twice over.
    SourceSpec burst;
    burst.name = "noise (2 loops)";
    burst.tone = tone(Wave::Noise, 1.0, 0.4, 0.4);
    burst.tone->seed = 7;
    burst.loops = 2;
    burst.starts = {5.0, 16.0};
    burst.motion.position = {3.0, 0.0, -2.0};
    scene.sources.push_back(burst);

    // A rising chirp that walks away behind the listener until max distance mutes it.
    SourceSpec away;
    away.name = "chirp (to max distance)";
    away.tone = tone(Wave::Chirp, 300.0, 1.5, 0.6);
    away.tone->to = 1200.0;
    away.loops = 0;
    away.starts = {10.0};
    away.max_distance = 30.0;
    away.motion.path = {{10.0, {1.0, 0.0, -1.0}}, {19.0, {8.0, 0.0, -36.0}}};
    scene.sources.push_back(away);

    return scene;
}

}  // namespace zau3d
