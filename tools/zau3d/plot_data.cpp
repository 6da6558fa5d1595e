/*
 * Turns a scene, its render report and the rendered audio into the data a plot is drawn from.
 * Motions are sampled into points at a fixed step, first for the listener over the whole scene,
 * then for each source over the spans in which it sounded. Those spans come from pairing the
 * report's start times with its end times. The channel curves come from the audio itself, and a
 * channel that stays silent gets a note.
 */
#include "tools/zau3d/plot_data.h"

#include <algorithm>
#include <cmath>

#include "tools/zau3d/orientation.h"
#include "tools/zau3d/paths.h"

namespace zau3d {
namespace {

constexpr double kLevelWindow = 0.05;  // seconds per point of the level curves
constexpr double kPathStep = 0.05;     // seconds between the points of a drawn path
constexpr int kPoses = 8;              // facings drawn along the listener's path

// The end point is added after the loop, so the path reaches `to` exactly and holds one point even
// when `from` equals `to`. From 0 to 0.12 it samples about 0, 0.05, 0.10 and then 0.12.
std::vector<Vec3> sample_path(const Motion& motion, double from, double to, double since) {
    std::vector<Vec3> points;
    for (double t = from; t < to; t += kPathStep)
        points.push_back(motion_at(motion, t, since).position);
    points.push_back(motion_at(motion, to, since).position);
    return points;
}

// `channel` must be a valid index into `levels.rms`. A channel with no windows counts as silent,
// since all_of is true for an empty range.
bool silent(const Levels& levels, size_t channel) {
    const std::vector<double>& rms = levels.rms[channel];
    return std::all_of(rms.begin(), rms.end(), [](double v) { return v < 1e-6; });
}

std::string silence_note(const std::string& name) {
    if (name == "LFE") return "silent: OpenAL Soft sends nothing to the LFE channel";
    if (name == "centre") return "silent: a phantom centre (--phantom-centre) leaves it empty";
    return "silent";
}

}  // namespace

PlotData plot_data(const Scene& scene, const RenderReport& report, const Wav& wav,
                   const std::string& title) {
    PlotData d;
    d.title = title;
    d.duration = scene.duration;
    const ListenerSpec& listener = scene.listener;
    d.listener_path = sample_path(listener.motion, 0.0, scene.duration, 0.0);
    // Both ends are included, so there are kPoses + 1 poses: a 16 s scene gives 0, 2, 4 and so on
    // up to 16.
    for (int k = 0; k <= kPoses; ++k) {
        const double t = scene.duration * k / kPoses;
        d.listener_poses.push_back(
            {t, motion_at(listener.motion, t).position, listener_facing_at(listener, t).front});
    }
    // Scene and report are matched by index, so both must list the sources in the same order; the
    // shorter list ends the loop.
    for (size_t i = 0; i < scene.sources.size() && i < report.sources.size(); ++i) {
        const SourceSpec& spec = scene.sources[i];
        const SourceReport& r = report.sources[i];
        SourceTrack track;
        track.name = spec.name;
        track.max_distance = spec.max_distance;
        for (size_t k = 0; k < r.starts.size(); ++k) {
            const double from = r.starts[k];
            const double next = k + 1 < r.starts.size() ? r.starts[k + 1] : scene.duration;
            // The first end callback after this start, if it came before the next start.
            double to = next;
            for (double end : r.ends) {
                // With starts 0 and 2, one end at 1.5 and a 5 s scene, the spans are 0 to 1.5 and
                // 2 to 5.
                if (end >= from && end <= next) {
                    to = end;
                    break;
                }
            }
            track.sounding.emplace_back(from, to);
            track.starts.emplace_back(from, motion_at(spec.motion, from, from).position);
            const std::vector<Vec3> piece = sample_path(spec.motion, from, to, from);
            track.path.insert(track.path.end(), piece.begin(), piece.end());
        }
        d.sources.push_back(std::move(track));
    }
    d.levels = channel_levels(wav, kLevelWindow);
    d.channel_names = channel_names(wav.channels);
    // Notes run parallel to the names; an empty note means there is nothing to say about that
    // channel.
    d.channel_notes.assign(d.channel_names.size(), "");
    for (size_t c = 0; c < d.channel_names.size() && c < d.levels.rms.size(); ++c) {
        if (silent(d.levels, c)) d.channel_notes[c] = silence_note(d.channel_names[c]);
    }
    return d;
}

}  // namespace zau3d
