#include "tools/zau3d/stop_signals.h"

namespace zau3d {
namespace {

// A signal handler can reach nothing else.
volatile std::sig_atomic_t g_signal = 0;

void on_signal(int number) {
    g_signal = number;
}

}  // namespace

StopOnSignals::StopOnSignals() {
    g_signal = 0;
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    // The next one is the default again: a second Ctrl-C ends a run that does not stop.
    action.sa_flags = SA_RESETHAND;
    sigaction(SIGINT, &action, &old_int_);
    sigaction(SIGTERM, &action, &old_term_);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &old_pipe_);
}

StopOnSignals::~StopOnSignals() {
    sigaction(SIGINT, &old_int_, nullptr);
    sigaction(SIGTERM, &old_term_, nullptr);
    sigaction(SIGPIPE, &old_pipe_, nullptr);
}

const volatile std::sig_atomic_t* StopOnSignals::flag() const {
    return &g_signal;
}

int StopOnSignals::signal() const {
    return g_signal;
}

}  // namespace zau3d
