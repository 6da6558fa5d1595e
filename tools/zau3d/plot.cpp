/*
 * Lays out and paints one fixed-size page with cairo: a map on the left, with a timeline of
 * sounding sources above per-channel level strips on the right. write_plots runs the same draw
 * routine on an image surface and then on an SVG surface, so both files share one layout. Each
 * panel receives a Box in page units and maps its data into it, with time_to_x shared by
 * everything that has a time axis. Colour, line width, dashes and font live in the cairo context
 * and carry over from one helper to the next, so each step sets what it depends on.
 */
#include "tools/zau3d/plot.h"

#include <cairo-svg.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>

namespace zau3d {
namespace {

constexpr double kWidth = 1600;
constexpr double kHeight = 900;
// Bottom of the level strips; quieter windows, including digital silence, are drawn at this value.
constexpr double kFloorDb = -60.0;

struct Rgb {
    double r, g, b;
};

constexpr std::array<Rgb, 8> kPalette{{{0.12, 0.47, 0.71},
                                       {0.84, 0.15, 0.16},
                                       {0.17, 0.63, 0.17},
                                       {1.00, 0.50, 0.05},
                                       {0.58, 0.40, 0.74},
                                       {0.55, 0.34, 0.29},
                                       {0.89, 0.47, 0.76},
                                       {0.09, 0.75, 0.81}}};

// Wraps after eight, so the ninth source shares the first one's colour. Map, legend and timeline
// all pass the source's index, which keeps a source the same colour across them.
Rgb colour(size_t i) {
    return kPalette[i % kPalette.size()];
}

struct Box {
    double x, y, w, h;
};

// `y` is the text baseline. With `right` set, `x` is where the text ends, so its advance is
// measured first; that needs the font size set beforehand. The current source colour is used.
void text_at(cairo_t* cr, double x, double y, const std::string& text, double size,
             bool right = false) {
    cairo_set_font_size(cr, size);
    cairo_text_extents_t ext;
    cairo_text_extents(cr, text.c_str(), &ext);
    cairo_move_to(cr, right ? x - ext.x_advance : x, y);
    cairo_show_text(cr, text.c_str());
}

// Leaves its grey and line width set in the context, so callers choose their own colour
// afterwards.
void frame(cairo_t* cr, const Box& b) {
    cairo_set_source_rgb(cr, 0.6, 0.6, 0.6);
    cairo_set_line_width(cr, 1.0);
    cairo_rectangle(cr, b.x, b.y, b.w, b.h);
    cairo_stroke(cr);
}

// x to the right, z (the listener's default front) up the page.
void draw_map(cairo_t* cr, const PlotData& d, const Box& box) {
    // Starting from -1 to 1 on both axes keeps the origin in view and the span above zero, even
    // when nothing moves or there are no paths.
    double min_x = -1, max_x = 1, min_z = -1, max_z = 1;
    auto extend = [&](const Vec3& p) {
        min_x = std::min(min_x, p[0]);
        max_x = std::max(max_x, p[0]);
        min_z = std::min(min_z, p[2]);
        max_z = std::max(max_z, p[2]);
    };
    for (const Vec3& p : d.listener_path)
        extend(p);
    for (const SourceTrack& s : d.sources) {
        for (const Vec3& p : s.path)
            extend(p);
    }
    // One span serves both axes so that distances are not distorted, with a tenth added as margin.
    // The untouched default range of 2 gives 2.2, which in a 760-unit box is about 345 page units
    // per scene unit.
    const double span = std::max(max_x - min_x, max_z - min_z) * 1.1;
    const double cx = (min_x + max_x) / 2, cz = (min_z + max_z) / 2;
    const double scale = std::min(box.w, box.h) / span;
    // z is subtracted because page y grows downwards while the map shows z growing upwards.
    auto to_page = [&](const Vec3& p) {
        return std::pair{box.x + box.w / 2 + (p[0] - cx) * scale,
                         box.y + box.h / 2 - (p[2] - cz) * scale};
    };

    frame(cr, box);
    // The clip lasts until the matching restore and trims grid lines, circles and paths that run
    // past the box.
    cairo_save(cr);
    cairo_rectangle(cr, box.x, box.y, box.w, box.h);
    cairo_clip(cr);

    // Grid at a round step.
    const double raw = span / 8;
    // Rounds an eighth of the span down to 1, 2 or 5 times a power of ten. A span of 2.2 gives
    // 0.275, whose power of ten is 0.1; the ratio 2.75 selects 0.2.
    const double step = std::pow(10.0, std::floor(std::log10(raw)));
    const double grid = raw / step >= 5 ? 5 * step : raw / step >= 2 ? 2 * step : step;
    cairo_set_source_rgb(cr, 0.92, 0.92, 0.92);
    cairo_set_line_width(cr, 1.0);
    // Starting at a multiple of the grid puts a line through 0. The range reaches a full span
    // either side of the centre, and the clip cuts off the excess.
    for (double g = std::floor((cx - span) / grid) * grid; g <= cx + span; g += grid) {
        auto [px, py] = to_page({g, 0, 0});
        (void)py;
        cairo_move_to(cr, px, box.y);
        cairo_line_to(cr, px, box.y + box.h);
    }
    for (double g = std::floor((cz - span) / grid) * grid; g <= cz + span; g += grid) {
        auto [px, py] = to_page({0, 0, g});
        (void)px;
        cairo_move_to(cr, box.x, py);
        cairo_line_to(cr, box.x + box.w, py);
    }
    cairo_stroke(cr);

    // Where each source falls silent: its maximum distance from the listener.
    if (!d.listener_path.empty()) {
        auto [lx, ly] = to_page(d.listener_path.front());
        const double dashes[] = {6.0, 6.0};
        cairo_set_dash(cr, dashes, 2, 0);
        cairo_set_line_width(cr, 1.2);
        for (size_t i = 0; i < d.sources.size(); ++i) {
            const double radius = d.sources[i].max_distance * scale;
            // A zero distance draws nothing, and a circle with a radius wider than the box is left
            // out.
            if (radius <= 0 || radius > box.w) continue;
            const Rgb c = colour(i);
            cairo_set_source_rgba(cr, c.r, c.g, c.b, 0.7);
            // Without a new subpath, cairo_arc would draw a line to the circle from any current
            // point.
            cairo_new_sub_path(cr);
            cairo_arc(cr, lx, ly, radius, 0, 2 * std::numbers::pi);
            cairo_stroke(cr);
        }
        // Back to solid lines, or the source paths below would come out dashed.
        cairo_set_dash(cr, nullptr, 0, 0);
    }

    for (size_t i = 0; i < d.sources.size(); ++i) {
        const SourceTrack& s = d.sources[i];
        if (s.path.empty()) continue;
        const Rgb c = colour(i);
        cairo_set_source_rgb(cr, c.r, c.g, c.b);
        cairo_set_line_width(cr, 2.5);
        // All pieces of a source form one line, so separate soundings are joined by a straight
        // segment.
        for (size_t k = 0; k < s.path.size(); ++k) {
            auto [px, py] = to_page(s.path[k]);
            if (k == 0) {
                cairo_move_to(cr, px, py);
            } else {
                cairo_line_to(cr, px, py);
            }
        }
        cairo_stroke(cr);
        // The end square is painted after the start dot. For a source that stays put, both land on
        // the same spot and mark it even though the line has no length.
        auto [sx, sy] = to_page(s.path.front());
        cairo_arc(cr, sx, sy, 5, 0, 2 * std::numbers::pi);
        cairo_fill(cr);
        auto [ex, ey] = to_page(s.path.back());
        cairo_rectangle(cr, ex - 4, ey - 4, 8, 8);
        cairo_fill(cr);
    }

    // The listener: a triangle pointing where it faces.
    if (!d.listener_path.empty()) {
        auto [lx, ly] = to_page(d.listener_path.front());
        const double fx = d.listener_front[0], fz = d.listener_front[2];
        const double len = std::max(1e-9, std::hypot(fx, fz));
        const double ux = fx / len, uy = -fz / len;  // page direction of the front
        cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
        // (ux, uy) is the page direction and (-uy, ux) its perpendicular. Facing straight ahead
        // gives (0, -1): the tip is 14 above the centre and the base corners are 8 below it, 8 to
        // either side.
        cairo_move_to(cr, lx + ux * 14, ly + uy * 14);
        cairo_line_to(cr, lx - ux * 8 - uy * 8, ly - uy * 8 + ux * 8);
        cairo_line_to(cr, lx - ux * 8 + uy * 8, ly - uy * 8 - ux * 8);
        cairo_close_path(cr);
        cairo_fill(cr);
        text_at(cr, lx + 12, ly + 18, "listener", 14);
    }
    cairo_restore(cr);

    // Legend: the paths crowd round the listener, so names go in a corner.
    for (size_t i = 0; i < d.sources.size(); ++i) {
        const Rgb c = colour(i);
        const double y = box.y + 22 + 20 * i;
        cairo_set_source_rgb(cr, c.r, c.g, c.b);
        cairo_set_line_width(cr, 2.5);
        cairo_move_to(cr, box.x + 12, y - 5);
        cairo_line_to(cr, box.x + 36, y - 5);
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
        text_at(cr, box.x + 44, y, d.sources[i].name, 13);
    }
    cairo_set_source_rgb(cr, 0.4, 0.4, 0.4);
    text_at(cr, box.x + 12, box.y + box.h - 12, "dot: start, square: end, dashed: maximum distance",
            12);

    cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
    char label[96];
    std::snprintf(label, sizeof label, "top view: x right, z ahead; grid %g units", grid);
    text_at(cr, box.x, box.y - 8, label, 14);
}

// Times outside the scene are held at the box edges, and the floor on duration avoids dividing by
// zero. In a box at x 960 and 600 wide, 5 s of 10 s lands on 1260.
double time_to_x(const Box& b, double t, double duration) {
    return b.x + b.w * std::clamp(t / std::max(duration, 1e-9), 0.0, 1.0);
}

void draw_time_axis(cairo_t* cr, const Box& b, double duration) {
    // The comparisons are strict: 40 s still gets a tick every 2 s, while 41 s gets one every 10
    // s.
    const double step = duration > 40 ? 10 : duration > 8 ? 2 : duration > 2 ? 0.5 : 0.1;
    cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
    // The step is added repeatedly, so the small tolerance keeps the final tick despite rounding;
    // %g hides the same drift in the labels.
    for (double t = 0; t <= duration + 1e-9; t += step) {
        const double x = time_to_x(b, t, duration);
        cairo_move_to(cr, x, b.y + b.h);
        cairo_line_to(cr, x, b.y + b.h + 5);
        cairo_stroke(cr);
        char label[32];
        std::snprintf(label, sizeof label, "%g", t);
        text_at(cr, x - 6, b.y + b.h + 20, label, 12);
    }
    text_at(cr, b.x + b.w, b.y + b.h + 36, "time (s)", 13, true);
}

void draw_timeline(cairo_t* cr, const PlotData& d, const Box& box) {
    frame(cr, box);
    // The floor of one avoids dividing by zero when there are no sources.
    const double row = box.h / std::max<size_t>(1, d.sources.size());
    for (size_t i = 0; i < d.sources.size(); ++i) {
        const Rgb c = colour(i);
        const double y = box.y + row * i;
        for (const auto& [from, to] : d.sources[i].sounding) {
            const double x0 = time_to_x(box, from, d.duration);
            const double x1 = time_to_x(box, to, d.duration);
            cairo_set_source_rgb(cr, c.r, c.g, c.b);
            // The bar fills the middle 60% of its row and is at least one unit wide, so a very
            // short sound still shows.
            cairo_rectangle(cr, x0, y + row * 0.2, std::max(1.0, x1 - x0), row * 0.6);
            cairo_fill(cr);
        }
        cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
        // The font shrinks with the row: with 16 sources in 240 units, each row is 15 high and the
        // text is 12.
        text_at(cr, box.x - 8, y + row * 0.5 + 5, d.sources[i].name, std::min(13.0, row * 0.8),
                true);
    }
    text_at(cr, box.x, box.y - 8, "sources sounding (start to end callback)", 14);
}

void draw_levels(cairo_t* cr, const PlotData& d, const Box& box) {
    const size_t channels = d.levels.rms.size();
    // Must come before the gap arithmetic, where channels - 1 would wrap round for an unsigned
    // zero.
    if (channels == 0) return;
    const double gap = 6;
    const double strip = (box.h - gap * (channels - 1)) / channels;
    for (size_t c = 0; c < channels; ++c) {
        const Box b{box.x, box.y + c * (strip + gap), box.w, strip};
        frame(cr, b);
        const std::vector<double>& rms = d.levels.rms[c];
        cairo_set_source_rgba(cr, 0.15, 0.35, 0.6, 0.85);
        // The outline starts on the baseline and returns to it after the last window, so the fill
        // covers the area beneath the curve.
        cairo_move_to(cr, b.x, b.y + b.h);
        for (size_t w = 0; w < rms.size(); ++w) {
            // Zero has no logarithm, so it goes straight to the floor. An RMS of 0.1 is -20 dB,
            // and dividing by -60 places it a third of the way down the strip; 0 dB is the top
            // edge.
            const double db = rms[w] > 0 ? std::max(kFloorDb, 20 * std::log10(rms[w])) : kFloorDb;
            // Each value is placed at the middle of its window.
            const double x = time_to_x(b, (w + 0.5) * d.levels.window_seconds, d.duration);
            cairo_line_to(cr, x, b.y + b.h * (db / kFloorDb));
        }
        cairo_line_to(cr, time_to_x(b, rms.size() * d.levels.window_seconds, d.duration),
                      b.y + b.h);
        cairo_close_path(cr);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
        const std::string name = c < d.channel_names.size() ? d.channel_names[c] : "";
        text_at(cr, b.x - 8, b.y + b.h / 2 + 5, name, std::min(13.0, strip * 0.6), true);
        if (c == 0) text_at(cr, b.x + b.w, b.y - 8, "level, 0 to -60 dBFS", 14, true);
    }
    // One axis, under the whole stack, serves all the strips.
    draw_time_axis(cr, Box{box.x, box.y, box.w, box.h}, d.duration);
}

// Expects a fresh context and selects the font that every text_at call relies on. The background
// is painted first because an RGB24 image starts out black and an SVG page starts out empty.
void draw(cairo_t* cr, const PlotData& d) {
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    text_at(cr, 40, 40, d.title, 22);

    draw_map(cr, d, Box{40, 90, 760, 760});
    // The map ends at x 800, which leaves 160 units for the names written right-aligned to the
    // left of these panels.
    const double right = 960;
    const double width = kWidth - right - 40;
    // Thirty units per source up to eight, after which the rows get thinner. The level panel takes
    // the remaining height, less 60 at the bottom for the tick labels and the axis caption.
    const double sources_h = std::min(240.0, 30.0 * std::max<size_t>(1, d.sources.size()));
    draw_timeline(cr, d, Box{right, 90, width, sources_h});
    const double top = 90 + sources_h + 50;
    draw_levels(cr, d, Box{right, top, width, kHeight - top - 60});
}

}  // namespace

// The PNG is written first, and if that fails the SVG is not attempted. `error` must point to a
// string, as a failure writes to it unchecked.
bool write_plots(const PlotData& data, const std::string& png_path, const std::string& svg_path,
                 std::string* error) {
    {
        cairo_surface_t* png = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
        cairo_t* cr = cairo_create(png);
        draw(cr, data);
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
    // Finishing flushes the SVG to disk, so the status is read after it, when write errors are
    // known, and before the surface is destroyed.
    cairo_surface_finish(svg);
    const cairo_status_t status = cairo_surface_status(svg);
    cairo_surface_destroy(svg);
    // Gives back the font caches cairo keeps for the whole process, which leak checkers report.
    cairo_debug_reset_static_data();
    // Comes after the cairo reset, which drops cairo's own hold on fontconfig objects. Both calls
    // need the context and surfaces to be destroyed already, and they affect the whole process, so
    // no other cairo or fontconfig objects may be in use at this point.
    FcFini();
    if (status != CAIRO_STATUS_SUCCESS) {
        *error = svg_path + ": " + cairo_status_to_string(status);
        return false;
    }
    return true;
}

}  // namespace zau3d
