// A provider's function entries bound by name through the host's broker, all of them, as the one
// declaration of the interface lists them. The module tests and the Windows tests share it.
#pragma once

#include <cstdint>
#include <string>

#include "host/zau.h"
#include "platform/provider_interface.h"

namespace provider_binding {

struct BoundProvider : ProviderEntries {
    HPROVIDER handle = 0;

    // Binds every entry of both tables; false, with `missing` naming each entry the provider
    // lacks ("name, name"), when any is absent.
    bool bind(HPROVIDER provider, std::string& missing);

    // The "Name" attribute as text; "" when it cannot be read.
    std::string name() const;
    int32_t max_samples() const {
        return static_cast<int32_t>(PROVIDER_query_attribute(kTokenMaxSamples));
    }
};

}  // namespace provider_binding
