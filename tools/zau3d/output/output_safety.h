// Checked before anything is rendered: no output may be one of the run's inputs or another of
// its outputs (compared as the files they are, so links count), and every output's folder must
// take a new file.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zau3d {

struct NamedFile {
    std::string role;  // how the message names it: "the scene", "source[2].sound", "--plot"
    std::string path;
};

// The first problem found, as a message; empty when every output is safe to write.
std::optional<std::string> check_outputs(const std::vector<NamedFile>& inputs,
                                         const std::vector<NamedFile>& outputs);

}  // namespace zau3d
