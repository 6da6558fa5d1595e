// Ctrl-C (SIGINT), SIGTERM and a closed terminal (SIGHUP) during a run: the render stops at its
// next step and fails like any other, so that its staged files are removed and the user's old
// files stay; a signal the program was started to ignore stays ignored. A second signal ends
// the program at once, as usual, but removes the staged files first: only SIGKILL leaves one. A
// reader of standard output that goes away (SIGPIPE) makes the write fail instead of ending the
// program, so the staged copy is removed too.
#pragma once

#include <atomic>
#include <csignal>
#include <cstddef>
#include <iterator>
#include <string>

namespace zau3d {

inline constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

class StopOnSignals {
public:
    StopOnSignals();
    StopOnSignals(const StopOnSignals&) = delete;
    StopOnSignals& operator=(const StopOnSignals&) = delete;
    // Puts the previous handlers back; after a stop signal, only SIGPIPE's.
    ~StopOnSignals();

    // Non-zero once a signal came: for RenderOptions::stop.
    const std::atomic<int>* flag() const;
    // The signal that came, 0 if none.
    int signal() const;
    // Becomes readable when a signal comes, whichever thread took it: a wait for a file can
    // wait for this too. -1 if it could not be made.
    int wake_fd() const;

private:
    struct sigaction old_stop_[std::size(kStopSignals)]{};
    bool installed_[std::size(kStopSignals)] = {};
    struct sigaction old_pipe_ {};
};

// The temporary files a second signal removes before it ends the program. A staged file is
// remembered from its creation until it is renamed into place or removed; the slot is -1 when
// there was no room (the file is then removed only by the normal clean-up).
int remember_staged_file(const std::string& path);
void forget_staged_file(int slot);

}  // namespace zau3d
