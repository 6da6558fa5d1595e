#include "tools/zau3d/output/stop_signals.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <iterator>

namespace zau3d {
namespace {

// A signal handler can reach nothing else. It may run on any thread, so these are atomics
// (lock-free, which a handler may use).
std::atomic<int> g_signal{0};
std::atomic<int> g_wake_read{-1};
std::atomic<int> g_wake_write{-1};

// A slot is free, taken (being filled or emptied: the handler leaves it alone) or holds a path
// the handler may remove. The handler takes a full slot for good, so its path cannot change
// under the unlink.
enum SlotState : int { kFree = 0, kTaken = 1, kFull = 2 };

struct StagedSlot {
    std::atomic<int> state{kFree};
    char path[PATH_MAX];
};

static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads the slots");

// A run stages four files at most; the rest is room for programs that make more.
constexpr int kSlots = 16;
StagedSlot g_staged[kSlots];

void remove_staged_files() {
    for (StagedSlot& slot : g_staged) {
        int expected = kFull;
        if (slot.state.compare_exchange_strong(expected, kTaken, std::memory_order_acquire)) {
            ::unlink(slot.path);
        }
    }
}

void on_signal(int number) {
    int first = 0;
    if (!g_signal.compare_exchange_strong(first, number, std::memory_order_relaxed)) {
        // The second: the first's promise is kept, then the program ends as a shell counts it.
        remove_staged_files();
        ::_exit(128 + number);
    }
    const int saved = errno;
    const int wake = g_wake_write.load(std::memory_order_relaxed);
    if (wake >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t put = ::write(wake, &byte, 1);
    }
    errno = saved;
}

}  // namespace

StopOnSignals::StopOnSignals() {
    g_signal.store(0, std::memory_order_relaxed);
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
        g_wake_read.store(ends[0], std::memory_order_relaxed);
        g_wake_write.store(ends[1], std::memory_order_relaxed);
    }
    struct sigaction action {};
    action.sa_handler = on_signal;
    // One handler at a time on a thread, so that the first signal is counted before a second.
    sigemptyset(&action.sa_mask);
    for (const int number : kStopSignals)
        sigaddset(&action.sa_mask, number);
    // No SA_RESTART: a blocked read or write returns, and its caller looks at the flag.
    action.sa_flags = 0;
    for (size_t i = 0; i < std::size(kStopSignals); ++i) {
        sigaction(kStopSignals[i], nullptr, &old_stop_[i]);
        // A signal the program was started to ignore (nohup, a script's background job) stays
        // ignored.
        installed_[i] = old_stop_[i].sa_handler != SIG_IGN;
        if (installed_[i]) sigaction(kStopSignals[i], &action, nullptr);
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &old_pipe_);
}

StopOnSignals::~StopOnSignals() {
    // After a stop the program is on its way out: a further signal still ends it with the
    // status the first one gave, not by the default action.
    if (g_signal.load(std::memory_order_relaxed) == 0) {
        for (size_t i = 0; i < std::size(kStopSignals); ++i) {
            if (installed_[i]) sigaction(kStopSignals[i], &old_stop_[i], nullptr);
        }
    }
    sigaction(SIGPIPE, &old_pipe_, nullptr);
    const int wake_read = g_wake_read.exchange(-1, std::memory_order_relaxed);
    const int wake_write = g_wake_write.exchange(-1, std::memory_order_relaxed);
    if (wake_read >= 0) ::close(wake_read);
    if (wake_write >= 0) ::close(wake_write);
}

const std::atomic<int>* StopOnSignals::flag() const {
    return &g_signal;
}

int StopOnSignals::signal() const {
    return g_signal.load(std::memory_order_relaxed);
}

int StopOnSignals::wake_fd() const {
    return g_wake_read.load(std::memory_order_relaxed);
}

int remember_staged_file(const std::string& path) {
    if (path.size() >= PATH_MAX) return -1;
    for (int i = 0; i < kSlots; ++i) {
        StagedSlot& slot = g_staged[i];
        int expected = kFree;
        if (!slot.state.compare_exchange_strong(expected, kTaken, std::memory_order_acquire)) {
            continue;
        }
        std::memcpy(slot.path, path.c_str(), path.size() + 1);
        slot.state.store(kFull, std::memory_order_release);
        return i;
    }
    return -1;
}

void forget_staged_file(int slot) {
    if (slot < 0 || slot >= kSlots) return;
    int expected = kFull;
    // Taken by the handler: it is removing the file and ending the program.
    if (g_staged[slot].state.compare_exchange_strong(expected, kTaken, std::memory_order_acquire)) {
        g_staged[slot].state.store(kFree, std::memory_order_release);
    }
}

}  // namespace zau3d
