/*
 * Checks a run's outputs before they are written, by reducing each path to the file it leads to
 * and comparing those identities rather than the spellings. The inputs are identified first; then
 * each named output is tested against the inputs, against the outputs accepted before it, and for
 * whether its place can be written. The first problem ends the search and is returned as the
 * message. Nothing is created or changed here, so the answer describes the file system only as it
 * was at the moment of the call.
 */
#include "tools/zau3d/output/output_safety.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "tools/zau3d/output/staged_file.h"

namespace zau3d {
namespace {

namespace fs = std::filesystem;

// What a path finally names: symbolic links followed as far as they lead (even to a file not
// yet there), then the same file by device and inode if it exists.
struct Identity {
    fs::path resolved;
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;

    // Two existing files match by device and inode, which also catches hard links whose paths
    // differ. If either is missing there is no inode to compare, so the resolved paths decide.
    bool same(const Identity& other) const {
        if (exists && other.exists) return device == other.device && inode == other.inode;
        return resolved == other.resolved;
    }
};

Identity identify(const std::string& path) {
    std::error_code ec;
    fs::path p = fs::absolute(path, ec);
    // The limit of 40 ends the walk when links form a loop.
    for (int hops = 0; hops < 40 && fs::is_symlink(p, ec); ++hops) {
        const fs::path target = fs::read_symlink(p, ec);
        if (ec) break;
        // A relative target counts from the link's own folder: /a/link leading to b/c becomes
        // /a/b/c.
        p = target.is_absolute() ? target : p.parent_path() / target;
    }
    Identity id;
    // Unlike canonical(), this accepts a path whose last parts do not exist yet, as a new output's
    // usually do not.
    id.resolved = fs::weakly_canonical(p, ec);
    if (ec) id.resolved = p.lexically_normal();
    struct stat st {};
    if (::stat(id.resolved.c_str(), &st) == 0) {
        id.exists = true;
        id.device = st.st_dev;
        id.inode = st.st_ino;
    }
    return id;
}

std::optional<std::string> check_writable(const NamedFile& out, const Identity& id) {
    std::error_code ec;
    if (fs::is_directory(id.resolved, ec)) {
        return "cannot write " + out.path + " (" + out.role + "): it is a folder";
    }
    const fs::path folder = id.resolved.parent_path();
    if (!fs::is_directory(folder, ec)) {
        return "cannot write " + out.path + " (" + out.role + "): no folder " + folder.string();
    }
    // Adding a name to a folder takes both write and search permission on it.
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        return "cannot write " + out.path + " (" + out.role + "): folder " + folder.string() +
               ": " + std::strerror(errno);
    }
    // A file the user has made read-only is not replaced behind their back.
    if (id.exists && ::access(id.resolved.c_str(), W_OK) != 0) {
        return "cannot write " + out.path + " (" + out.role + "): " + std::strerror(errno);
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> check_outputs(const std::vector<NamedFile>& inputs,
                                         const std::vector<NamedFile>& outputs) {
    std::vector<Identity> input_ids;
    for (const NamedFile& in : inputs)
        input_ids.push_back(identify(in.path));
    std::vector<std::pair<const NamedFile*, Identity>> seen;
    const NamedFile* to_standard_output = nullptr;
    for (const NamedFile& out : outputs) {
        // Standard output has no identity to compare, so it is only counted: one output may go
        // there.
        if (out.path == kStandardOutput) {
            if (to_standard_output != nullptr) {
                return "refusing to write " + out.role +
                       " to standard output: " + to_standard_output->role + " goes there";
            }
            to_standard_output = &out;
            continue;
        }
        if (out.path.empty()) continue;
        const Identity id = identify(out.path);
        for (size_t i = 0; i < inputs.size(); ++i) {
            if (id.same(input_ids[i])) {
                return "refusing to write " + out.path + " (" + out.role +
                       "): it is the run's input " + inputs[i].path + " (" + inputs[i].role + ")";
            }
        }
        for (const auto& [other, other_id] : seen) {
            if (id.same(other_id)) {
                return "refusing to write " + out.path + " (" + out.role +
                       "): it is also the output " + other->path + " (" + other->role + ")";
            }
        }
        if (auto problem = check_writable(out, id)) return problem;
        // Stored only after its own checks, so an output is never compared with itself. The
        // pointer stays good because `outputs` outlives `seen`.
        seen.emplace_back(&out, id);
    }
    return std::nullopt;
}

}  // namespace zau3d
