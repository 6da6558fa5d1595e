/*
 * Finds a provider's functions, attributes and preferences by name through the host, and turns
 * them into callable pointers or printable text. An attribute takes two steps: its entry holds a
 * token, and the provider's own query function turns that token into a value. Nothing here starts
 * or activates a provider, and `Session::open` does its lookups before either.
 */
#include "tools/zau3d/render/z3d_api.h"

#include <cstdio>
#include <utility>

namespace zau3d {
namespace {

// One entry by name; false when the provider lacks it.
template <typename F>
bool bind(HPROVIDER provider, const char* table, const char* name, F* out) {
    // `F` must match the named function's real signature, since the cast below checks nothing. On
    // failure `out` is left as it was.
    const InterfaceEntry* entry = zau_find_interface(provider, table, name, kEntryFunction);
    if (entry == nullptr || entry->value == 0) return false;
    *out = reinterpret_cast<F>(entry->value);
    return true;
}

using QueryAttribute = entry_type::PROVIDER_query_attribute*;

// `subtype` decides how the same bits are read: 255 is "0xff" as hex and "255" by default, and as
// text the value is the address of a string, copied into the result.
std::string show_value(uintptr_t value, int32_t subtype) {
    char text[64];
    switch (subtype) {
        case kSubtypeText:
            return value == 0 ? "" : reinterpret_cast<const char*>(value);
        case kSubtypeHex:
            std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
            return text;
        default:
            // Narrowing to 32 signed bits first makes 0xffffffff print as -1, not 4294967295.
            std::snprintf(text, sizeof text, "%lld",
                          static_cast<long long>(static_cast<int32_t>(value)));
            return text;
    }
}

// Attribute names are the module's: the broker finds entries by name only.
#define ZAU3D_ROW_NAME(name, token, subtype) name,
// Each list is expanded with the name macro in the slot of the wanted kind and the empty one in
// the others, so a row added to a service list turns up here by itself.
constexpr const char* kProviderAttributes[] = {
    ZAU_AUDIO_SERVICES(ZAU3D_ROW_NAME, ZAU_INTERFACE_NO_ROW, ZAU_INTERFACE_NO_ROW)};
constexpr const char* kSampleAttributes[] = {
    ZAU_SAMPLE_SERVICES(ZAU3D_ROW_NAME, ZAU_INTERFACE_NO_ROW, ZAU_INTERFACE_NO_ROW)};
constexpr const char* kPreferences[] = {
    ZAU_AUDIO_SERVICES(ZAU_INTERFACE_NO_ROW, ZAU3D_ROW_NAME, ZAU_INTERFACE_NO_ROW)};
#undef ZAU3D_ROW_NAME

}  // namespace

bool resolve_z3d_api(HPROVIDER provider, Z3dApi* api, std::string* error) {
    // Filled aside and copied over only when complete, so a failure leaves the caller's table
    // untouched.
    Z3dApi out;
    std::string missing;
    // A missing entry and one with a null address both come back as 0.
    const auto find = [provider](const char* table, const char* name) -> uintptr_t {
        const InterfaceEntry* entry = zau_find_interface(provider, table, name, kEntryFunction);
        return entry == nullptr ? 0 : entry->value;
    };
    const auto lacking = [&missing](const char* table, const char* name) {
        missing += std::string(missing.empty() ? "" : ", ") + name + " in \"" + table + "\"";
    };
    if (!BindProviderEntries(out, find, lacking)) {
        *error = "the provider has no " + missing;
        return false;
    }
    *api = out;
    return true;
}

std::string provider_name(HPROVIDER provider) {
    QueryAttribute query = nullptr;
    if (!bind(provider, kAudioServices, "PROVIDER_query_attribute", &query)) return "";
    // The entry's value is the token to ask with, not the name itself.
    const InterfaceEntry* name =
        zau_find_interface(provider, kAudioServices, kAttributeName, kEntryAttribute);
    if (name == nullptr) return "";
    return show_value(query(static_cast<int32_t>(name->value)), kSubtypeText);
}

HPROVIDER find_provider(const std::string& name) {
    HPROVIDER handles[64];
    const int32_t count = zau_providers(handles, 64);
    // The second bound keeps the loop inside the array if the count is above 64; providers past
    // that are not looked at. The first exact match wins.
    for (int32_t i = 0; i < count && i < 64; ++i) {
        if (provider_name(handles[i]) == name) return handles[i];
    }
    return 0;
}

std::vector<ProviderListing> list_providers() {
    std::vector<ProviderListing> out;
    HPROVIDER handles[64];
    const int32_t count = zau_providers(handles, 64);
    for (int32_t i = 0; i < count && i < 64; ++i) {
        ProviderListing listing;
        listing.handle = handles[i];
        listing.name = provider_name(handles[i]);
        QueryAttribute query = nullptr;
        // Without a query function the provider's own attributes are left out, but the lookups
        // further down do not need it and still run.
        if (bind(handles[i], kAudioServices, "PROVIDER_query_attribute", &query)) {
            for (const char* attribute : kProviderAttributes) {
                const InterfaceEntry* e =
                    zau_find_interface(handles[i], kAudioServices, attribute, kEntryAttribute);
                // Names this provider lacks are skipped, so the listing shows just what it has, in
                // the service list's order.
                if (e == nullptr) continue;
                listing.attributes.emplace_back(
                    attribute, show_value(query(static_cast<int32_t>(e->value)), e->subtype));
            }
        }
        // A sample attribute has a value only per sample; list it with its token.
        for (const char* attribute : kSampleAttributes) {
            const InterfaceEntry* e =
                zau_find_interface(handles[i], kSampleServices, attribute, kEntryAttribute);
            if (e == nullptr) continue;
            listing.attributes.emplace_back(attribute,
                                            "per sample (token " + std::to_string(e->value) + ")");
        }
        for (const char* preference : kPreferences) {
            // Finding the entry is enough: a preference is listed by name, without its value.
            if (zau_find_interface(handles[i], kAudioServices, preference, kEntryPreference)) {
                listing.preferences.emplace_back(preference);
            }
        }
        out.push_back(std::move(listing));
    }
    return out;
}

}  // namespace zau3d
