/*
 * Draws a scene as one page, written as a PNG and then as an SVG: a top view, a side view and a
 * legend on the left, and a timeline of the sources above the channels' levels on the right. One
 * routine draws the page on whichever cairo context it is given, so both files show the same
 * picture. A View maps scene units to the page for the two views, while the time graphs share one
 * mapping from seconds to x. The drawing functions share the context's colour, line width, dash
 * and font size, so each sets what it needs before it draws. A source keeps its index throughout,
 * which is what gives it the same colour everywhere.
 */
#include "tools/zau3d/pictures/plot.h"

#include <cairo-svg.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>

#include "tools/zau3d/pictures/time_ticks.h"

namespace zau3d {
namespace {

// The page size: pixels in the PNG, points in the SVG. The boxes in draw() are laid out for it.
constexpr double kWidth = 1600;
constexpr double kHeight = 900;
// The bottom of the level graphs; anything quieter is drawn there.
constexpr double kFloorDb = -60.0;

struct Rgb {
    double r, g, b;
};

// Twenty colours of high contrast on white, told apart by hue and by lightness; strong ones
// first.
constexpr std::array<Rgb, 20> kPalette{
    {{0.00, 0.40, 0.65}, {0.75, 0.00, 0.20}, {0.00, 0.53, 0.34}, {0.95, 0.52, 0.00},
     {0.53, 0.34, 0.57}, {0.53, 0.18, 0.09}, {0.40, 0.71, 0.96}, {0.90, 0.35, 0.13},
     {0.38, 0.31, 0.59}, {0.55, 0.71, 0.00}, {0.70, 0.27, 0.42}, {0.17, 0.24, 0.15},
     {0.96, 0.65, 0.00}, {0.90, 0.56, 0.67}, {0.40, 0.27, 0.13}, {0.52, 0.52, 0.51},
     {0.00, 0.75, 0.75}, {0.76, 0.70, 0.50}, {0.86, 0.83, 0.00}, {0.10, 0.10, 0.45}}};

// The colours repeat after the palette ends: source 20 looks like source 0.
Rgb colour(size_t i) {
    return kPalette[i % kPalette.size()];
}

void set(cairo_t* cr, const Rgb& c, double alpha = 1.0) {
    cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha);
}

struct Box {
    double x, y, w, h;
};

// `y` is the baseline. `x` is the left end of the text, or its right end with `right` set, found
// by stepping back by the measured advance.
void text_at(cairo_t* cr, double x, double y, const std::string& text, double size,
             bool right = false) {
    cairo_set_font_size(cr, size);
    cairo_text_extents_t ext;
    cairo_text_extents(cr, text.c_str(), &ext);
    cairo_move_to(cr, right ? x - ext.x_advance : x, y);
    cairo_show_text(cr, text.c_str());
}

void text_centred(cairo_t* cr, double x, double y, const std::string& text, double size) {
    cairo_set_font_size(cr, size);
    cairo_text_extents_t ext;
    cairo_text_extents(cr, text.c_str(), &ext);
    cairo_move_to(cr, x - ext.x_advance / 2, y);
    cairo_show_text(cr, text.c_str());
}

void frame(cairo_t* cr, const Box& b) {
    cairo_set_source_rgb(cr, 0.6, 0.6, 0.6);
    cairo_set_line_width(cr, 1.0);
    cairo_rectangle(cr, b.x, b.y, b.w, b.h);
    cairo_stroke(cr);
}

// Grid values come from repeated addition, so what should be zero may be a tiny remainder; it is
// printed as 0, not as something like 1e-17.
std::string number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", std::fabs(v) < 1e-9 ? 0.0 : v);
    return text;
}

// A round step that gives about `count` lines over `span`.
double round_step(double span, double count) {
    // The raw step is rounded down to 1, 2 or 5 times a power of ten. A span of 22 with 8 lines
    // gives 2.75, so the step is 2 and about 11 lines appear. `span` must be above zero for the
    // logarithm.
    const double raw = span / count;
    const double unit = std::pow(10.0, std::floor(std::log10(raw)));
    return raw / unit >= 5 ? 5 * unit : raw / unit >= 2 ? 2 * unit : unit;
}

// Page placement of scene units: `a` to the right, `b` up the page, one scale for both.
struct View {
    Box box;
    // The scene point (ca, cb) lands at the middle of the box; `scale` is page units per scene
    // unit.
    double ca = 0, cb = 0, scale = 1;
    std::pair<double, double> page(double a, double b) const {
        // Page y grows downwards, so `b` is subtracted. With centre 0 and scale 10, the point (3,
        // 2) lies 30 right of and 20 above the middle.
        return {box.x + box.w / 2 + (a - ca) * scale, box.y + box.h / 2 - (b - cb) * scale};
    }
};

// Grid lines with their numbers outside the box: below for `a`, to the left for `b`.
void grid(cairo_t* cr, const View& v, double step, double b_step, const char* a_name,
          const char* b_name) {
    const Box& b = v.box;
    // The scene range the box covers, found by undoing page() at its edges.
    const double a0 = v.ca - b.w / 2 / v.scale, a1 = v.ca + b.w / 2 / v.scale;
    const double b0 = v.cb - b.h / 2 / v.scale, b1 = v.cb + b.h / 2 / v.scale;
    cairo_set_line_width(cr, 1.0);
    // Starts at the first multiple of the step inside the box, so that 0 gets a line when it is in
    // view: from -11 with step 2, ceil(-5.5) * 2 = -10.
    for (double g = std::ceil(a0 / step) * step; g <= a1; g += step) {
        const double x = v.page(g, 0).first;
        cairo_set_source_rgb(cr, 0.90, 0.90, 0.90);
        cairo_move_to(cr, x, b.y);
        cairo_line_to(cr, x, b.y + b.h);
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 0.35, 0.35, 0.35);
        text_centred(cr, x, b.y + b.h + 15, number(g), 11);
    }
    for (double g = std::ceil(b0 / b_step) * b_step; g <= b1; g += b_step) {
        const double y = v.page(0, g).second;
        cairo_set_source_rgb(cr, 0.90, 0.90, 0.90);
        cairo_move_to(cr, b.x, y);
        cairo_line_to(cr, b.x + b.w, y);
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 0.35, 0.35, 0.35);
        text_at(cr, b.x - 5, y + 4, number(g), 11, true);
    }
    text_at(cr, b.x + b.w, b.y + b.h + 30, a_name, 12, true);
    text_at(cr, b.x - 5, b.y - 6, b_name, 12, true);
}

// `a` and `b` pick the axes shown: 0 and 2 for the top view, 0 and 1 for the side view. With no
// points nothing is drawn.
void polyline(cairo_t* cr, const View& v, const std::vector<Vec3>& points, int a, int b) {
    for (size_t k = 0; k < points.size(); ++k) {
        auto [px, py] = v.page(points[k][a], points[k][b]);
        if (k == 0) {
            cairo_move_to(cr, px, py);
        } else {
            cairo_line_to(cr, px, py);
        }
    }
    cairo_stroke(cr);
}

// A triangle at (x, y) pointing along the page direction (ux, uy).
void arrowhead(cairo_t* cr, double x, double y, double ux, double uy, double size) {
    // The tip lies `size` ahead of (x, y); the two back corners lie 0.6 of it behind and as far to
    // either side. (ux, uy) must have length 1, or the triangle changes size.
    cairo_move_to(cr, x + ux * size, y + uy * size);
    cairo_line_to(cr, x - ux * size * 0.6 - uy * size * 0.6, y - uy * size * 0.6 + ux * size * 0.6);
    cairo_line_to(cr, x - ux * size * 0.6 + uy * size * 0.6, y - uy * size * 0.6 - ux * size * 0.6);
    cairo_close_path(cr);
    cairo_fill(cr);
}

struct Extent {
    // Starting from -1 to 1 keeps every span at 2 or more, even for an empty scene or one where
    // nothing moves, so the scales never divide by zero. It also keeps the origin in view.
    double min_x = -1, max_x = 1, min_y = -1, max_y = 1, min_z = -1, max_z = 1;
    void add(const Vec3& p) {
        min_x = std::min(min_x, p[0]);
        max_x = std::max(max_x, p[0]);
        min_y = std::min(min_y, p[1]);
        max_y = std::max(max_y, p[1]);
        min_z = std::min(min_z, p[2]);
        max_z = std::max(max_z, p[2]);
    }
};

// Only the paths count here. Silence rings may reach beyond the result and are cut off by the
// map's clip.
Extent extent_of(const PlotData& d) {
    Extent e;
    for (const Vec3& p : d.listener_path)
        e.add(p);
    for (const SourceTrack& s : d.sources) {
        for (const Vec3& p : s.path)
            e.add(p);
    }
    return e;
}

// Where each source falls silent: its maximum distance from the listener's start.
void draw_silence_rings(cairo_t* cr, const PlotData& d, const View& v) {
    if (d.listener_path.empty()) return;
    auto [lx, ly] = v.page(d.listener_path.front()[0], d.listener_path.front()[2]);
    const double dashes[] = {6.0, 6.0};
    cairo_set_dash(cr, dashes, 2, 0);
    cairo_set_line_width(cr, 1.2);
    for (size_t i = 0; i < d.sources.size(); ++i) {
        const double radius = d.sources[i].max_distance * v.scale;
        // A ring with no radius, or with one larger than the box is wide, is left out.
        if (radius <= 0 || radius > v.box.w) continue;
        set(cr, colour(i), 0.6);
        // Without a new sub-path, cairo_arc would join the circle to any current point with a
        // line.
        cairo_new_sub_path(cr);
        cairo_arc(cr, lx, ly, radius, 0, 2 * std::numbers::pi);
        cairo_stroke(cr);
    }
    // The dash pattern belongs to the shared context; left on, it would break up every later line.
    cairo_set_dash(cr, nullptr, 0, 0);
}

// The labels already written on the map, so that none covers another.
class MapLabels {
public:
    explicit MapLabels(cairo_t* cr) : cr_(cr) {}

    // Leaves the context's font size changed, so text drawn later must set its own, as text_at
    // does.
    double width_of(const std::string& text, double size) const {
        cairo_set_font_size(cr_, size);
        cairo_text_extents_t ext;
        cairo_text_extents(cr_, text.c_str(), &ext);
        return ext.x_advance;
    }
    // Strict comparisons: labels that merely touch do not overlap.
    bool overlaps(const Box& label) const {
        return std::any_of(labels_.begin(), labels_.end(), [&](const Box& o) {
            return label.x < o.x + o.w && o.x < label.x + label.w && label.y < o.y + o.h &&
                   o.y < label.y + label.h;
        });
    }
    void take(const Box& label) { labels_.push_back(label); }

private:
    cairo_t* cr_;
    std::vector<Box> labels_;
};

// Each source's path, a square where it ends, and a ring at every place a start was heard, with
// its times where that has room.
void draw_source_tracks(cairo_t* cr, const PlotData& d, const View& v, MapLabels* labels) {
    const Box& box = v.box;
    for (size_t i = 0; i < d.sources.size(); ++i) {
        const SourceTrack& s = d.sources[i];
        if (s.path.empty()) continue;
        set(cr, colour(i));
        cairo_set_line_width(cr, 2.5);
        polyline(cr, v, s.path, 0, 2);
        auto [ex, ey] = v.page(s.path.back()[0], s.path.back()[2]);
        cairo_rectangle(cr, ex - 4, ey - 4, 8, 8);
        cairo_fill(cr);
        cairo_set_line_width(cr, 2.0);
        for (const StartMark& mark : s.start_marks) {
            auto [sx, sy] = v.page(mark.position[0], mark.position[2]);
            set(cr, colour(i));
            cairo_new_sub_path(cr);
            cairo_arc(cr, sx, sy, 6, 0, 2 * std::numbers::pi);
            cairo_stroke(cr);
            // Measured at the size the label is drawn with below; the two must change together.
            const double w = labels->width_of(mark.label, 10);
            // Above right of the ring, else above left, below right, below left, under, over: the
            // first place inside the view that covers no other label.
            for (const auto& [dx, dy] :
                 {std::pair{8.0, -16.0}, std::pair{-8.0 - w, -16.0}, std::pair{8.0, 4.0},
                  std::pair{-8.0 - w, 4.0}, std::pair{-w / 2, 9.0}, std::pair{-w / 2, -22.0}}) {
                const Box label{sx + dx, sy + dy, w, 12};
                if (label.x < box.x || label.x + w > box.x + box.w || labels->overlaps(label)) {
                    continue;
                }
                // Claimed at once, so the next marks, of this source and of later ones, avoid it.
                labels->take(label);
                text_at(cr, label.x, label.y + label.h - 2, mark.label, 10);
                break;
            }
        }
    }
}

// The listener: its path, and a triangle for the way it faces, at even times.
void draw_listener(cairo_t* cr, const PlotData& d, const View& v) {
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    cairo_set_line_width(cr, 1.5);
    polyline(cr, v, d.listener_path, 0, 2);
    struct Drawn {
        double x, y, ux, uy;
    };
    std::vector<Drawn> drawn;  // the triangles already drawn: where, and which way
    for (size_t k = 0; k < d.listener_poses.size(); ++k) {
        const ListenerPose& pose = d.listener_poses[k];
        auto [lx, ly] = v.page(pose.position[0], pose.position[2]);
        const double len = std::hypot(pose.front[0], pose.front[2]);
        if (len < 1e-6) continue;  // facing straight up or down: no direction on this view
        // Scene z points up the page while page y grows downwards, hence the minus sign.
        const double ux = pose.front[0] / len, uy = -pose.front[2] / len;
        // A listener that turns where it stands: each later facing steps out along itself, a
        // little further each time, so that the turn can be read.
        size_t stacked = 0;
        bool shown = false;  // the same place and facing: nothing new to draw
        for (const Drawn& o : drawn) {
            // Triangles 10 or more page units away are at another place and do not count towards
            // the stack.
            if (std::hypot(o.x - lx, o.y - ly) >= 10) continue;
            ++stacked;
            // The dot product of two unit vectors is the cosine of the angle between them, so this
            // is true for facings less than 10 degrees apart.
            shown = shown || o.ux * ux + o.uy * uy > std::cos(10 * std::numbers::pi / 180);
        }
        if (shown) continue;
        drawn.push_back({lx, ly, ux, uy});
        // The first triangle at a place sits on it; the next stands 20 out, the one after 26.
        const double out = stacked == 0 ? 0 : 14 + 6.0 * stacked;
        // The first pose is solid. Later ones darken with their index: the fifth of 8 (k = 4) gets
        // 0.35 + 0.5 * 4 / 8 = 0.6.
        const double alpha = k == 0 ? 1.0 : 0.35 + 0.5 * k / d.listener_poses.size();
        cairo_set_source_rgba(cr, 0.1, 0.1, 0.1, alpha);
        arrowhead(cr, lx + ux * out, ly + uy * out, ux, uy, k == 0 ? 15 : 10);
    }
    if (!d.listener_poses.empty()) {
        const ListenerPose& first = d.listener_poses.front();
        auto [lx, ly] = v.page(first.position[0], first.position[2]);
        cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
        // These offsets put the text inside the place draw_map() kept for it; change both
        // together.
        text_at(cr, lx + 12, ly + 20, "listener", 13);
    }
}

// x to the right, z (the listener's default front) up the page.
void draw_map(cairo_t* cr, const PlotData& d, const Box& box, const Extent& e) {
    // The larger of the two spans plus a tenth of margin serves both axes, so distances are true
    // in every direction.
    const double span = std::max(e.max_x - e.min_x, e.max_z - e.min_z) * 1.1;
    // A scene 20 units across has a span of 22, so a box of 580 gives about 26.4 page units per
    // scene unit.
    View v{box, (e.min_x + e.max_x) / 2, (e.min_z + e.max_z) / 2, std::min(box.w, box.h) / span};
    const double step = round_step(span, 8);
    frame(cr, box);
    // Drawn before the clip is set, because its numbers stand outside the box.
    grid(cr, v, step, step, "x", "z");
    // The clip lasts until the matching restore; the title, which stands above the box, has to
    // wait for that.
    cairo_save(cr);
    cairo_rectangle(cr, box.x, box.y, box.w, box.h);
    cairo_clip(cr);
    draw_silence_rings(cr, d, v);
    MapLabels labels(cr);
    // The listener's label is written last, over the paths, but its place is kept first.
    if (!d.listener_poses.empty()) {
        const ListenerPose& first = d.listener_poses.front();
        auto [lx, ly] = v.page(first.position[0], first.position[2]);
        // Kept before the sources are drawn, so that their time labels move out of its way.
        labels.take({lx + 12, ly + 8, labels.width_of("listener", 13), 15});
    }
    draw_source_tracks(cr, d, v, &labels);
    draw_listener(cr, d, v);
    cairo_restore(cr);

    cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
    text_at(cr, box.x, box.y - 8, "top view (x right, z ahead, units)", 14);
}

// x to the right, y up: how high things are.
void draw_side(cairo_t* cr, const PlotData& d, const Box& box, const Extent& e) {
    const double span_x = (e.max_x - e.min_x) * 1.1;
    const double span_y = std::max(2.0, (e.max_y - e.min_y) * 1.3);
    // The tighter axis sets the single scale, so slopes look as they are. In a box of 580 by 120,
    // spans of 22 and 2.6 allow 26.4 and 46.2; 26.4 is used.
    View v{box, (e.min_x + e.max_x) / 2, (e.min_y + e.max_y) / 2,
           std::min(box.w / span_x, box.h / span_y)};
    frame(cr, box);
    // A shallow box: its heights get a step of their own, so that they carry a few numbers.
    grid(cr, v, round_step(box.w / v.scale, 8), round_step(box.h / v.scale, 4), "x", "y");
    cairo_save(cr);
    cairo_rectangle(cr, box.x, box.y, box.w, box.h);
    cairo_clip(cr);
    for (size_t i = 0; i < d.sources.size(); ++i) {
        set(cr, colour(i));
        cairo_set_line_width(cr, 2.5);
        polyline(cr, v, d.sources[i].path, 0, 1);
        for (const auto& [t, p] : d.sources[i].starts) {
            auto [sx, sy] = v.page(p[0], p[1]);
            cairo_new_sub_path(cr);
            cairo_arc(cr, sx, sy, 5, 0, 2 * std::numbers::pi);
            cairo_stroke(cr);
        }
    }
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    cairo_set_line_width(cr, 1.5);
    polyline(cr, v, d.listener_path, 0, 1);
    if (!d.listener_path.empty()) {
        // A filled dot marks where the listener's path begins.
        auto [lx, ly] = v.page(d.listener_path.front()[0], d.listener_path.front()[1]);
        cairo_arc(cr, lx, ly, 5, 0, 2 * std::numbers::pi);
        cairo_fill(cr);
    }
    cairo_restore(cr);
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
    text_at(cr, box.x, box.y - 8, "side view (x right, y up): height", 14);
}

// Outside every plot: a swatch and the name of each source.
void draw_legend(cairo_t* cr, const PlotData& d, const Box& box) {
    // Rows are 22 high until the sources no longer fit, then shrink: 40 sources in a height of 580
    // get 14.5 each. The 1 avoids dividing by zero without sources.
    const double row = std::min(22.0, box.h / std::max<size_t>(1, d.sources.size()));
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
    text_at(cr, box.x, box.y - 8, "sources", 14);
    for (size_t i = 0; i < d.sources.size(); ++i) {
        const double y = box.y + row * i + row * 0.7;
        set(cr, colour(i));
        cairo_rectangle(cr, box.x, y - row * 0.55, 18, row * 0.6);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0.15, 0.15, 0.15);
        text_at(cr, box.x + 24, y, d.sources[i].name, std::min(13.0, row * 0.75));
    }
    const char* key[] = {"on the views:",
                         "ring: a start, with its time",
                         "square: last position",
                         "dashed: maximum distance",
                         "black line: the listener's path",
                         "triangles: where it faces,",
                         "  every 1/8 of the scene,",
                         "  darker later; turning in",
                         "  place, stepped out ahead"};
    cairo_set_source_rgb(cr, 0.4, 0.4, 0.4);
    // The key follows the last source. Even when the rows fill the box it starts at 710 and its
    // last line is at 830, still on the page.
    double y = box.y + row * d.sources.size() + 30;
    for (const char* line : key) {
        text_at(cr, box.x, y, line, 11);
        y += 15;
    }
}

// Times outside the scene are held at the box's edges, and the tiny minimum keeps a duration of 0
// from dividing by zero.
double time_to_x(const Box& b, double t, double duration) {
    return b.x + b.w * std::clamp(t / std::max(duration, 1e-9), 0.0, 1.0);
}

void draw_time_axis(cairo_t* cr, const Box& b, double duration) {
    // Set before time_axis() calls back to measure labels, and equal to the size the labels are
    // drawn with, so the widths it is given are the real ones.
    cairo_set_font_size(cr, 11);
    const TimeAxis axis = time_axis(duration, b.w, [&](const std::string& label) {
        cairo_text_extents_t ext;
        cairo_text_extents(cr, label.c_str(), &ext);
        return ext.x_advance;
    });
    cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
    cairo_set_line_width(cr, 1.0);
    for (const TimeTick& tick : axis.ticks) {
        const double x = time_to_x(b, tick.seconds, duration);
        cairo_move_to(cr, x, b.y + b.h);
        cairo_line_to(cr, x, b.y + b.h + 5);
        cairo_stroke(cr);
        text_centred(cr, x, b.y + b.h + 18, tick.label, 11);
    }
    text_at(cr, b.x + b.w, b.y + b.h + 34, "time (" + axis.unit + ")", 12, true);
}

void draw_timeline(cairo_t* cr, const PlotData& d, const Box& box) {
    frame(cr, box);
    // The whole height is shared out evenly, one lane to a source.
    const double row = box.h / std::max<size_t>(1, d.sources.size());
    for (size_t i = 0; i < d.sources.size(); ++i) {
        const double y = box.y + row * i;
        set(cr, colour(i));
        for (const auto& [from, to] : d.sources[i].sounding) {
            const double x0 = time_to_x(box, from, d.duration);
            const double x1 = time_to_x(box, to, d.duration);
            // At least 1 wide, so that even a very short sound can be seen.
            cairo_rectangle(cr, x0, y + row * 0.2, std::max(1.0, x1 - x0), row * 0.6);
            cairo_fill(cr);
            // Its start, marked as on the views.
            cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
            cairo_rectangle(cr, x0, y + row * 0.1, 1.5, row * 0.8);
            cairo_fill(cr);
            set(cr, colour(i));
        }
        cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
        text_at(cr, box.x - 8, y + row * 0.5 + 4, d.sources[i].name, std::min(12.0, row * 0.8),
                true);
    }
    text_at(cr, box.x, box.y - 8, "sources sounding (start to end callback)", 14);
}

double db_to_y(const Box& b, double db) {
    // Both values are zero or below, so the quotient runs from 0 at the top to 1 at the bottom:
    // -15 dB lies a quarter of the way down.
    return b.y + b.h * (std::clamp(db, kFloorDb, 0.0) / kFloorDb);
}

void draw_levels(cairo_t* cr, const PlotData& d, const Box& box) {
    const size_t channels = d.levels.rms.size();
    // Without channels there are no lanes to divide the height among, and the time axis is left
    // out too.
    if (channels == 0) return;
    const double gap = 8;
    // There is one gap fewer than there are lanes: 6 channels in a height of 612 get (612 - 40) /
    // 6, about 95.3 each.
    const double strip = (box.h - gap * (channels - 1)) / channels;
    // Both steps divide the 60 dB range evenly, so a label always falls on the floor.
    const double tick = strip >= 70 ? 20 : 30;  // dB between tick labels
    for (size_t c = 0; c < channels; ++c) {
        const Box b{box.x, box.y + c * (strip + gap), box.w, strip};
        cairo_set_line_width(cr, 1.0);
        for (double db = 0; db >= kFloorDb; db -= tick) {
            const double y = db_to_y(b, db);
            // The two end lines would lie on the lane's frame, so only the ones between are drawn.
            if (db < 0 && db > kFloorDb) {
                cairo_set_source_rgb(cr, 0.90, 0.90, 0.90);
                cairo_move_to(cr, b.x, y);
                cairo_line_to(cr, b.x + b.w, y);
                cairo_stroke(cr);
            }
            cairo_set_source_rgb(cr, 0.35, 0.35, 0.35);
            // The end labels stay inside their lane, clear of the next one's.
            const double at = db == 0 ? y + 9 : db <= kFloorDb ? y - 1 : y + 4;
            text_at(cr, b.x + b.w + 4, at, number(db), 10);
        }
        frame(cr, b);
        const std::vector<double>& rms = d.levels.rms[c];
        cairo_set_source_rgba(cr, 0.15, 0.35, 0.6, 0.85);
        // The outline starts on the floor at time 0, passes through the levels and comes back down
        // to the floor, so that filling it gives a solid area.
        cairo_move_to(cr, b.x, b.y + b.h);
        for (size_t w = 0; w < rms.size(); ++w) {
            // A level of 0 has no logarithm and goes to the floor.
            const double db = rms[w] > 0 ? 20 * std::log10(rms[w]) : kFloorDb;
            // Each value is placed at the middle of its window: with windows of 0.1 s, the third
            // (w = 2) is at 0.25 s.
            cairo_line_to(cr, time_to_x(b, (w + 0.5) * d.levels.window_seconds, d.duration),
                          db_to_y(b, db));
        }
        // The right edge is the end of the last window, held to the box if that window runs past
        // the duration.
        cairo_line_to(cr, time_to_x(b, rms.size() * d.levels.window_seconds, d.duration),
                      b.y + b.h);
        cairo_close_path(cr);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
        // The lists of names and notes may be shorter than the channels; a missing entry is drawn
        // as nothing.
        const std::string name = c < d.channel_names.size() ? d.channel_names[c] : "";
        text_at(cr, b.x - 8, b.y + b.h / 2 + 4, name, std::min(12.0, strip * 0.6), true);
        const std::string note = c < d.channel_notes.size() ? d.channel_notes[c] : "";
        if (!note.empty()) {
            cairo_set_source_rgb(cr, 0.45, 0.45, 0.45);
            text_at(cr, b.x + 8, b.y + b.h / 2 + 4, note, std::min(12.0, strip * 0.6));
        }
    }
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
    text_at(cr, box.x, box.y - 8, "level of each output channel (RMS, dBFS)", 14);
    // One axis under the whole stack serves every lane, since they all have the same x range.
    draw_time_axis(cr, box, d.duration);
}

// The background is painted first because it covers the whole page. The font face chosen here
// holds for all text; only its size changes later.
void draw(cairo_t* cr, const PlotData& d) {
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    text_at(cr, 40, 36, d.title, 20);

    // Both views use the same extent, so x is centred on the same value in each.
    const Extent e = extent_of(d);
    draw_map(cr, d, Box{70, 100, 580, 580}, e);
    draw_side(cr, d, Box{70, 735, 580, 120}, e);
    draw_legend(cr, d, Box{680, 100, 230, 580});
    const double right = 1040;
    const double width = kWidth - right - 50;
    // The timeline gets 22 per source up to 300, which it reaches at 14 sources; beyond that the
    // lanes become thinner.
    const double sources_h = std::min(300.0, 22.0 * std::max<size_t>(1, d.sources.size()));
    draw_timeline(cr, d, Box{right, 100, width, sources_h});
    const double top = 100 + sources_h + 50;
    // The levels take the height that is left, less 50 at the bottom for the time axis: with 4
    // sources `top` is 238 and the height 612.
    draw_levels(cr, d, Box{right, top, width, kHeight - top - 50});
}

}  // namespace

bool write_plots(const PlotData& data, const std::string& png_path, const std::string& svg_path,
                 std::string* error) {
    {
        // The PNG is finished before the SVG is begun, so a failure here returns without touching
        // the SVG's path.
        cairo_surface_t* png = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
        cairo_t* cr = cairo_create(png);
        draw(cr, data);
        // The surface holds its own reference, so it outlives the context and can still be
        // written.
        cairo_destroy(cr);
        const cairo_status_t status = cairo_surface_write_to_png(png, png_path.c_str());
        cairo_surface_destroy(png);
        if (status != CAIRO_STATUS_SUCCESS) {
            *error = png_path + ": " + cairo_status_to_string(status);
            return false;
        }
    }
    cairo_surface_t* svg = cairo_svg_surface_create(svg_path.c_str(), kWidth, kHeight);
    cairo_t* cr = cairo_create(svg);
    draw(cr, data);
    cairo_destroy(cr);
    // Finishing writes out what remains of the SVG, so an error in writing may appear only now.
    // The status is therefore read after this and before the surface is destroyed.
    cairo_surface_finish(svg);
    const cairo_status_t status = cairo_surface_status(svg);
    cairo_surface_destroy(svg);
    // Gives back the font caches cairo keeps for the whole process, which leak checkers report.
    cairo_debug_reset_static_data();
    // Comes after both surfaces are gone and cairo has dropped its caches, because those can hold
    // fontconfig objects. Nothing else in the process may be using cairo or fontconfig at this
    // point.
    FcFini();
    if (status != CAIRO_STATUS_SUCCESS) {
        *error = svg_path + ": " + cairo_status_to_string(status);
        return false;
    }
    return true;
}

}  // namespace zau3d
