// An output written under a temporary name beside its final one and renamed when complete, so
// that a failed or interrupted run leaves the user's old file as it was and no half file. An
// output that is a symbolic link stays one: the file it leads to is replaced.
#pragma once

#include <string>

#include "tools/zau3d/output/stop_signals.h"

namespace zau3d {

inline constexpr const char* kStandardOutput = "-";

class StagedFile {
public:
    StagedFile() = default;
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;
    // Removes the temporary file unless it was committed.
    ~StagedFile();

    // Makes an empty temporary file for `final_path` ("-": standard output, staged in the
    // system's temporary folder). False with `error` set when that cannot be done. `role` (the
    // option that named it) goes into every message about it.
    bool create(const std::string& final_path, std::string* error, const std::string& role = "");

    const std::string& temp_path() const { return temp_; }
    const std::string& final_path() const { return final_; }
    // "out.wav (-o)": the file as messages name it.
    std::string title() const { return role_.empty() ? final_ : final_ + " (" + role_ + ")"; }

    // Renames the temporary file to the final name, or copies it to standard output. A file
    // staged for standard output stays readable at temp_path() until this object goes. A
    // signal that `stop` sees ends the copy at once, with `error` "interrupted".
    bool commit(std::string* error, const StopOnSignals* stop = nullptr);

    // Removes the temporary file now, for a program about to leave without its destructors.
    void discard();

private:
    std::string final_;
    std::string target_;  // final_, or where the symbolic link final_ leads
    std::string role_;
    std::string temp_;
    int slot_ = -1;  // where a second signal finds temp_
    bool committed_ = false;
};

}  // namespace zau3d
