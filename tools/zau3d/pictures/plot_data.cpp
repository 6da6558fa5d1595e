/*
 * Turns a scene, its render report and the rendered WAV into the plain values a picture needs.
 * Motions are sampled into point lists, starts and end callbacks become sounding intervals, and
 * the samples become level curves with a note for each silent channel. The helpers keep no state,
 * and plot_data calls them in turn, filling one PlotData that it returns. Scene sources and report
 * entries are paired by index, so both lists must be in the same order.
 */
#include "tools/zau3d/pictures/plot_data.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tools/zau3d/scene/motion_paths.h"
#include "tools/zau3d/scene/orientation.h"

namespace zau3d {
namespace {

constexpr double kLevelWindow = 0.05;  // seconds per point of the level curves
constexpr double kPathStep = 0.05;     // seconds between the points of a drawn path
constexpr int kPoses = 8;              // facings drawn along the listener's path

// The end point is added outside the loop, so the path reaches `to` whatever the step, and an
// empty interval still gives one point. From 0 to 0.12 the samples fall at 0, 0.05, 0.1 and 0.12.
std::vector<Vec3> sample_path(const Motion& motion, double from, double to, double since) {
    std::vector<Vec3> points;
    for (double t = from; t < to; t += kPathStep)
        points.push_back(motion_at(motion, t, since).position);
    points.push_back(motion_at(motion, to, since).position);
    return points;
}

// The limit of 1e-6 is -120 dB relative to full scale. A channel with no windows counts as silent
// too, since all_of holds for an empty range.
bool silent(const Levels& levels, size_t channel) {
    const std::vector<double>& rms = levels.rms[channel];
    return std::all_of(rms.begin(), rms.end(), [](double v) { return v < 1e-6; });
}

// Matches the exact spellings that channel_names returns, so renaming a channel there would lose
// its explanation here.
std::string silence_note(const std::string& name) {
    if (name == "LFE") return "silent: OpenAL Soft sends nothing to the LFE channel";
    if (name == "centre") return "silent: a phantom centre (--phantom-centre) leaves it empty";
    return "silent";
}

// Starts this close together share a ring; past this many times a label counts the rest.
constexpr double kSamePlace = 1e-3;
constexpr size_t kTimesShown = 4;

std::string seconds_text(double t) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", t);
    return text;
}

// Groups starts by place with a linear search, keeping marks in order of first appearance. Each
// start is compared with the position that opened the mark, so a mark does not drift as starts
// join it. Starts at 1, 2, 3, 4 and 5 s in one spot give "1, 2, 3, 4 s and 1 more".
std::vector<StartMark> start_marks(const std::vector<std::pair<double, Vec3>>& starts) {
    std::vector<StartMark> marks;
    std::vector<std::vector<double>> times;
    for (const auto& [t, p] : starts) {
        size_t m = 0;
        for (; m < marks.size(); ++m) {
            const Vec3& q = marks[m].position;
            if (std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]) <= kSamePlace) break;
        }
        if (m == marks.size()) {
            marks.push_back({p, ""});
            // `times` grows together with `marks`, because both are indexed by the same m.
            times.emplace_back();
        }
        times[m].push_back(t);
    }
    for (size_t m = 0; m < marks.size(); ++m) {
        std::string label;
        for (size_t k = 0; k < times[m].size() && k < kTimesShown; ++k)
            label += (k == 0 ? "" : ", ") + seconds_text(times[m][k]);
        label += " s";
        if (times[m].size() > kTimesShown) {
            label += " and " + std::to_string(times[m].size() - kTimesShown) + " more";
        }
        marks[m].label = label;
    }
    return marks;
}

}  // namespace

PlotData plot_data(const Scene& scene, const RenderReport& report, const Wav& wav,
                   const std::string& title) {
    PlotData d;
    d.title = title;
    d.duration = scene.duration;
    const ListenerSpec& listener = scene.listener;
    d.listener_path = sample_path(listener.motion, 0.0, scene.duration, 0.0);
    // The bound is inclusive, so both ends of the scene get a pose: a 10 s scene has them at 0,
    // 1.25 and so on up to 10.
    for (int k = 0; k <= kPoses; ++k) {
        const double t = scene.duration * k / kPoses;
        d.listener_poses.push_back(
            {t, motion_at(listener.motion, t).position, listener_facing_at(listener, t).front});
    }
    for (size_t i = 0; i < scene.sources.size() && i < report.sources.size(); ++i) {
        const SourceSpec& spec = scene.sources[i];
        const SourceReport& r = report.sources[i];
        SourceTrack track;
        track.name = spec.name;
        track.max_distance = spec.max_distance;
        // Relies on starts in ascending order. With starts at 1 and 3.7, one end at 2 and a 10 s
        // scene, the intervals are 1 to 2 and 3.7 to 10.
        for (size_t k = 0; k < r.starts.size(); ++k) {
            const double from = r.starts[k];
            const double next = k + 1 < r.starts.size() ? r.starts[k + 1] : scene.duration;
            // The first end callback after this start, if it came before the next start.
            double to = next;
            for (double end : r.ends) {
                if (end >= from && end <= next) {
                    to = end;
                    break;
                }
            }
            track.sounding.emplace_back(from, to);
            track.starts.emplace_back(from, motion_at(spec.motion, from, from).position);
            // Passing `from` as the last argument evaluates each piece relative to its own start,
            // whereas the listener's path is relative to 0.
            const std::vector<Vec3> piece = sample_path(spec.motion, from, to, from);
            track.path.insert(track.path.end(), piece.begin(), piece.end());
        }
        track.start_marks = start_marks(track.starts);
        d.sources.push_back(std::move(track));
    }
    d.levels = channel_levels(wav, kLevelWindow);
    d.channel_names = channel_names(wav.channels);
    d.channel_notes.assign(d.channel_names.size(), "");
    for (size_t c = 0; c < d.channel_names.size() && c < d.levels.rms.size(); ++c) {
        if (silent(d.levels, c)) d.channel_notes[c] = silence_note(d.channel_names[c]);
    }
    return d;
}

}  // namespace zau3d
