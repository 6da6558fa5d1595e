/*
 * Draws a text progress bar on standard error, rewriting one terminal line in place until it is
 * finished.
 */
#include "tools/zau3d/render/progress.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zau3d {

ProgressBar::ProgressBar(std::string label, bool enabled)
    : label_(std::move(label)), active_(enabled && isatty(STDERR_FILENO) == 1) {}

ProgressBar::~ProgressBar() {
    finish();
}

void ProgressBar::update(double fraction) {
    if (!active_) return;
    const int per_mille = static_cast<int>(std::lround(std::clamp(fraction, 0.0, 1.0) * 1000));
    // Integer division groups the values in fives: after 427 is drawn, the next redraw comes at
    // 430. At 427, 17 of the 40 cells are filled.
    if (per_mille / 5 == shown_ / 5) return;  // redraw every half percent
    shown_ = per_mille;
    constexpr int kWidth = 40;
    const int filled = per_mille * kWidth / 1000;
    char bar[kWidth + 1];
    for (int i = 0; i < kWidth; ++i)
        bar[i] = i < filled ? '#' : '.';
    bar[kWidth] = '\0';
    std::fprintf(stderr, "\r%s [%s] %5.1f%%", label_.c_str(), bar, per_mille / 10.0);
    std::fflush(stderr);
}

void ProgressBar::finish() {
    if (!active_) return;
    // Ends the bar's line only if one was drawn. Clearing `active_` then makes the destructor's
    // call and later updates do nothing.
    if (shown_ >= 0) std::fputc('\n', stderr);
    active_ = false;
}

}  // namespace zau3d
