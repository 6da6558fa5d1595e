/*
 * Swaps standard error's descriptor for a pipe, and a reader thread cuts what arrives into lines,
 * drops or counts the repeated warning and writes the rest to the saved descriptor. As the
 * descriptor itself is swapped, output from libraries in the process passes through too. After
 * construction only the reader touches the counters and times, so they need no lock until the
 * destructor has joined it.
 */
#include "tools/zau3d/render/repeated_warnings.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace zau3d {
namespace {

constexpr const char kStuckCursor[] = "Warning: DirectSound 3D playback reset due to non-moving";

// Whether `text` is, or could still become, the repeated warning.
bool may_be_warning(const std::string& text) {
    // Only the shared length is compared, so "Warn" and even an empty text still count as
    // possible.
    const size_t n = std::min(text.size(), sizeof kStuckCursor - 1);
    return text.compare(0, n, kStuckCursor, n) == 0;
}

}  // namespace

RepeatedWarningFilter::RepeatedWarningFilter(bool quiet) : quiet_(quiet) {
    int ends[2];
    if (::pipe(ends) != 0) return;
    original_ = ::dup(STDERR_FILENO);
    if (original_ < 0 || ::dup2(ends[1], STDERR_FILENO) < 0) {
        if (original_ >= 0) ::close(original_);
        // -1 tells the destructor that nothing was swapped and no reader runs.
        original_ = -1;
        ::close(ends[0]);
        ::close(ends[1]);
        return;
    }
    ::close(ends[1]);
    read_end_ = ends[0];
    reader_ = std::thread([this] { pass_through(); });
}

RepeatedWarningFilter::~RepeatedWarningFilter() {
    if (original_ < 0) return;
    // The pipe's last write end goes, so the reader sees its end once it has passed everything.
    std::fflush(stderr);
    ::dup2(original_, STDERR_FILENO);
    reader_.join();
    ::close(read_end_);
    ::close(original_);
}

void RepeatedWarningFilter::write_out(const std::string& text) const {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(original_, text.data() + done, text.size() - done);
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

void RepeatedWarningFilter::line(const std::string& text) {
    if (!may_be_warning(text) || text.size() < sizeof kStuckCursor - 1) {
        write_out(text);
        return;
    }
    if (quiet_) return;
    const auto now = std::chrono::steady_clock::now();
    // With warnings at 0.0, 0.3, 0.6 and 1.2 seconds, the first passes, two are held, and the
    // fourth is preceded by a line saying 2 more.
    if (passed_any_ && now - last_passed_ < kInterval) {
        ++held_;
        return;
    }
    if (held_ > 0) {
        write_out("zau3d: " + std::to_string(held_) +
                  " more stuck-cursor warnings in the last second, not shown\n");
        held_ = 0;
    }
    write_out(text);
    last_passed_ = now;
    passed_any_ = true;
}

void RepeatedWarningFilter::pass_through() {
    std::string pending;
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::read(read_end_, chunk, sizeof chunk);
        if (n <= 0) break;
        pending.append(chunk, static_cast<size_t>(n));
        for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
            line(pending.substr(0, end + 1));
            pending.erase(0, end + 1);
        }
        // A progress bar redraws itself without a line feed: what cannot become the warning
        // goes out at once.
        if (!pending.empty() && !may_be_warning(pending)) {
            write_out(pending);
            pending.clear();
        }
    }
    // What is left has no line feed, and may be a warning cut short; it goes out even when quiet.
    write_out(pending);
    if (held_ > 0) {
        write_out("zau3d: " + std::to_string(held_) + " more stuck-cursor warnings, not shown\n");
    }
}

}  // namespace zau3d
