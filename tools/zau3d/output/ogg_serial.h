// libsndfile gives each Ogg stream a random serial number, so two renders of one scene would
// differ in every page's serial and checksum. The finished file gets a fixed serial instead.
#pragma once

#include <cstdint>
#include <string>

namespace zau3d {

inline constexpr uint32_t kOggSerial = 0x7a617533;  // "zau3"

// Rewrites, in place, the serial of every page of the Ogg file at `path` to `serial`, with each
// page's checksum made anew. False with `error` set if the file is not whole Ogg pages.
bool set_ogg_serial(const std::string& path, uint32_t serial, std::string* error);

}  // namespace zau3d
