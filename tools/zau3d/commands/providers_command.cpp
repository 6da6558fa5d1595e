// `zau3d providers`: the providers a module offers, their attributes and preferences.
#include <cstdio>

#include "tools/zau3d/commands/commands.h"
#include "tools/zau3d/render/provider_voices.h"
#include "tools/zau3d/render/z3d_api.h"

namespace zau3d {
namespace {

// Returns the status so that a caller can report and leave in one statement.
int fail(const std::string& text) {
    std::fprintf(stderr, "zau3d: %s\n", text.c_str());
    return kFailure;
}

}  // namespace

int run_providers(const std::string& module_path, uint32_t hw_voices) {
    // Opened before the providers are listed, and kept until the function returns because the loop
    // below still activates them.
    SilentHost host;
    std::string error;
    if (!host.open(module_path, hw_voices, &error)) return fail(error);
    const std::vector<ProviderListing> providers = list_providers();
    std::printf("%s: %zu provider%s\n", module_path.c_str(), providers.size(),
                providers.size() == 1 ? "" : "s");
    for (const ProviderListing& p : providers) {
        std::printf("\nprovider %u: %s\n", p.handle, p.name.c_str());
        for (const auto& [name, value] : p.attributes) {
            std::string shown = value;
            // Fixed by the module on activation from what the device offers: read it so.
            if (name == kMaxSamples) {
                // A provider that fails to activate does not end the listing: the reason takes the
                // place of its count, as "none: " and the error, and the exit status is
                // unaffected.
                const auto voices = activated_voices(p.handle, &error);
                shown = voices ? std::to_string(*voices) + " when activated" : "none: " + error;
                // Only the hardware count is shown with the device's setting. With hw_voices 32
                // and 32 voices read, the line ends "32 when activated on this device (--hw-voices
                // 32; at most 96)".
                if (voices && p.name == provider_title(ProviderKind::Hardware)) {
                    shown += " on this device (--hw-voices " + std::to_string(hw_voices) +
                             "; at most " + std::to_string(kHardwareVoices) + ")";
                }
            }
            std::printf("  attribute  %-28s %s\n", (name + ":").c_str(), shown.c_str());
        }
        for (const std::string& name : p.preferences) {
            std::printf("  preference %s\n", name.c_str());
        }
    }
    // A module that opens but offers no provider still prints its "0 providers" line, then counts
    // as a failure.
    return providers.empty() ? 1 : 0;
}

}  // namespace zau3d
