// The provider entries the program calls, looked up by name in the provider's two tables through
// the host's broker.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/zau.h"
#include "platform/provider_interface.h"

namespace zau3d {

// The voices a provider gets, fixed when it is activated.
inline constexpr const char* kMaxSamples = kAttributeMaxSamples;

// Every function entry of both tables, as the interface's declaration lists them.
using Z3dApi = ProviderEntries;

// Fills every entry; false with `error` naming each entry the provider lacks.
bool resolve_z3d_api(HPROVIDER provider, Z3dApi* api, std::string* error);

// The provider whose "Name" attribute is `name`; 0 when none of the loaded ones has it.
HPROVIDER find_provider(const std::string& name);

// The "Name" of a provider, "" when it has none.
std::string provider_name(HPROVIDER provider);

// Every provider with its attributes and preferences as "name: value" lines.
struct ProviderListing {
    HPROVIDER handle = 0;
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::vector<std::string> preferences;
};
std::vector<ProviderListing> list_providers();

}  // namespace zau3d
