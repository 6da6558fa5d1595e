// Why a sound file cannot be read, in the program's own words where libsndfile gives none: it
// refuses some files saying only "No Error.".
#pragma once

#include <sndfile.h>

#include <string>

namespace zau3d {

// libsndfile's reason why `file` (null: the last sf_open) failed, or, where it gives none, what
// is wrong with the file at `path` as far as its header shows.
std::string sound_file_refusal(const std::string& path, SNDFILE* file);

// What is wrong with the file at `path`, read from its header: the numbers of a WAV file's
// 'fmt ' chunk that do not fit together, a chunk missing, or that the header is of no known kind.
std::string sound_file_fault(const std::string& path);

}  // namespace zau3d
