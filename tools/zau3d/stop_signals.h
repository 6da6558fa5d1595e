// Ctrl-C (SIGINT) and SIGTERM during a run: the render stops at its next step and fails like any
// other, so that its staged files are removed and the user's old files stay; a second signal
// ends the program at once, as usual. A reader of standard output that goes away (SIGPIPE) makes
// the write fail instead of ending the program, so the staged copy is removed too.
#pragma once

#include <csignal>

namespace zau3d {

class StopOnSignals {
public:
    StopOnSignals();
    StopOnSignals(const StopOnSignals&) = delete;
    StopOnSignals& operator=(const StopOnSignals&) = delete;
    // Puts the previous handlers back.
    ~StopOnSignals();

    // Non-zero once a signal came: for RenderOptions::stop.
    const volatile std::sig_atomic_t* flag() const;
    // The signal that came, 0 if none.
    int signal() const;

private:
    struct sigaction old_int_ {};
    struct sigaction old_term_ {};
    struct sigaction old_pipe_ {};
};

}  // namespace zau3d
