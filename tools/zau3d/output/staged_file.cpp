#include "tools/zau3d/output/staged_file.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>

namespace zau3d {
namespace {

// Waits until standard output takes more, or a stop signal came. False once one came.
bool wait_to_write(const StopOnSignals* stop) {
    if (stop == nullptr) return true;
    for (;;) {
        if (stop->signal() != 0) return false;
        pollfd fds[2] = {{STDOUT_FILENO, POLLOUT, 0}, {stop->wake_fd(), POLLIN, 0}};
        const int ready = ::poll(fds, stop->wake_fd() >= 0 ? 2 : 1, -1);
        if (ready < 0 && errno != EINTR) return true;  // the write says what is wrong
        if (stop->signal() != 0) return false;
        if (ready > 0 && fds[0].revents != 0) return true;
    }
}

bool copy_to_standard_output(const std::string& path, std::string* error,
                             const StopOnSignals* stop) {
    const int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        *error = "cannot read back " + path + ": " + std::strerror(errno);
        return false;
    }
    // With a stop to heed, no write may block for long: after a wait, a pipe takes this much
    // without blocking.
    const size_t most = stop != nullptr ? PIPE_BUF : size_t{1} << 16;
    char block[1 << 16];
    bool ok = true;
    bool stopped = false;
    for (;;) {
        const ssize_t got = ::read(in, block, sizeof block);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        for (ssize_t done = 0; done < got;) {
            if (!wait_to_write(stop)) {
                stopped = true;
                break;
            }
            const size_t size = std::min(static_cast<size_t>(got - done), most);
            const ssize_t put = ::write(STDOUT_FILENO, block + done, size);
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) {
                ok = false;
                break;
            }
            done += put;
        }
        if (!ok || stopped) break;
    }
    const int why = errno;
    ::close(in);
    if (stopped) {
        *error = "interrupted";
        return false;
    }
    if (!ok) *error = std::string("cannot write to standard output: ") + std::strerror(why);
    return ok;
}

// Where a path that is a symbolic link finally leads (to a file there or not yet), so that the
// link is kept and its file replaced; the path itself when it is no link.
std::string link_target(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path p(path);
    for (int hops = 0; hops < 40 && fs::is_symlink(p, ec); ++hops) {
        const fs::path target = fs::read_symlink(p, ec);
        if (ec) break;
        p = target.is_absolute() ? target : p.parent_path() / target;
    }
    return p.string();
}

}  // namespace

StagedFile::~StagedFile() {
    discard();
}

void StagedFile::discard() {
    if (!temp_.empty() && (!committed_ || final_ == kStandardOutput)) std::remove(temp_.c_str());
    forget_staged_file(slot_);
    slot_ = -1;
    temp_.clear();
}

bool StagedFile::create(const std::string& final_path, std::string* error,
                        const std::string& role) {
    final_ = final_path;
    role_ = role;
    std::filesystem::path pattern;
    if (final_path == kStandardOutput) {
        std::error_code ec;
        pattern = std::filesystem::temp_directory_path(ec) / "zau3d-stdout.";
        if (ec) pattern = "/tmp/zau3d-stdout.";
    } else {
        const std::filesystem::path p(target_ = link_target(final_path));
        // Hidden and unique: never a name the user might own.
        pattern = p.parent_path() / ("." + p.filename().string() + ".");
    }
    // O_EXCL never takes over a file that exists; 0666 lets the umask decide, as for any file
    // the user's programs make.
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%08x", random());
        std::string name = pattern.string() + suffix + ".partial";
        // Remembered before it exists: a second signal just after the creation removes it too.
        const int slot = remember_staged_file(name);
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            temp_ = std::move(name);
            slot_ = slot;
            return true;
        }
        forget_staged_file(slot);
        if (errno != EEXIST) {
            *error = "cannot write " +
                     (final_path == kStandardOutput ? name + " (" + role + ")" : title()) + ": " +
                     std::strerror(errno);
            return false;
        }
    }
    *error = "cannot write " + title() + ": no free temporary name";
    return false;
}

bool StagedFile::commit(std::string* error, const StopOnSignals* stop) {
    if (final_ == kStandardOutput) {
        committed_ = copy_to_standard_output(temp_, error, stop);
        return committed_;
    }
    if (std::rename(temp_.c_str(), target_.c_str()) != 0) {
        *error = "cannot write " + title() + ": " + std::strerror(errno);
        return false;
    }
    committed_ = true;
    forget_staged_file(slot_);
    slot_ = -1;
    return true;
}

}  // namespace zau3d
