// How many voices a provider gets: the module fixes its "Maximum supported samples" when the
// provider is activated, from what the device offers, so it is read by activating it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "host/zau.h"

namespace zau3d {

// The host in virtual time, a silent output whose device offers `hw3d_buffers` 3D voices, and a
// module loaded on it.
class SilentHost {
public:
    SilentHost() = default;
    SilentHost(const SilentHost&) = delete;
    SilentHost& operator=(const SilentHost&) = delete;
    ~SilentHost();

    bool open(const std::string& module_path, uint32_t hw3d_buffers, std::string* error);

private:
    bool started_ = false;
    bool output_open_ = false;
    int32_t module_ = 0;
};

// Activates `provider` (whose module is loaded, with an output open), reads its voice count and
// deactivates it again. Empty with `error` saying why when it will not start or activate.
std::optional<uint32_t> activated_voices(HPROVIDER provider, std::string* error);

// The same for the provider titled `title` in the module at `module_path`, on a silent output
// in virtual time whose device offers `hw3d_buffers` 3D voices: what a render would get, asked
// for before anything is made for it.
std::optional<uint32_t> provider_voices(const std::string& module_path, const std::string& title,
                                        uint32_t hw3d_buffers, std::string* error);

}  // namespace zau3d
