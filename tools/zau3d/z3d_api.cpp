/*
 * Finds a provider's functions, attributes and preferences by name through zau_find_interface()
 * and turns the raw entry values into typed pointers or text. bind() does this for functions and
 * serves both the full table in resolve_z3d_api() and the single query function the listing code
 * needs. Reading an attribute takes two steps: its entry holds a token, and the provider's query
 * function turns that token into the value. find_provider() and list_providers() walk the loaded
 * providers and rely on provider_name() for their names.
 */
#include "tools/zau3d/z3d_api.h"

#include <cstdio>
#include <utility>

namespace zau3d {
namespace {

// Looks up one function entry and stores it in `out` as type F. The cast can't check the
// signature, so F has to match what the provider exports under that name; a mismatch would show
// only when the pointer is called. An entry whose value is 0 counts as missing, and on failure
// `out` is left as it was.
template <typename F>
bool bind(HPROVIDER provider, const char* table, const char* name, F* out, std::string* error) {
    const InterfaceEntry* entry = zau_find_interface(provider, table, name, kEntryFunction);
    if (entry == nullptr || entry->value == 0) {
        *error = std::string("the provider has no ") + name + " in \"" + table + "\"";
        return false;
    }
    *out = reinterpret_cast<F>(entry->value);
    return true;
}

using QueryAttribute = uintptr_t (*)(int32_t);

// Turns the untyped result of an attribute query into text; the entry's subtype says whether the
// value is a pointer to characters, a bit pattern or a number. Passing the text subtype for a
// plain number would make it read that number as an address.
std::string show_value(uintptr_t value, int32_t subtype) {
    char text[64];
    switch (subtype) {
        case kSubtypeText:
            // The characters are copied into the returned string, so the listing doesn't depend on
            // the provider's memory afterwards.
            return value == 0 ? "" : reinterpret_cast<const char*>(value);
        case kSubtypeHex:
            std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
            return text;
        default:
            // Narrowed to 32 bits first so that the sign survives: 0xffffffff in a 64-bit value
            // prints as -1, not 4294967295.
            std::snprintf(text, sizeof text, "%lld",
                          static_cast<long long>(static_cast<int32_t>(value)));
            return text;
    }
}

// Attribute names are the module's: the broker finds entries by name only.
constexpr const char* kProviderAttributes[] = {"Name", "Version", kMaxSamples, "Mute at maximum"};
constexpr const char* kSampleAttributes[] = {"DirectSound sample buffer"};
// "Mute at maximum" is also looked up as an attribute. The two are separate kinds of entry, so a
// provider may show it in both lists, in one or in neither.
constexpr const char* kPreferences[] = {"Mute at maximum"};

}  // namespace

bool resolve_z3d_api(HPROVIDER p, Z3dApi* api, std::string* error) {
    const char* a = kAudioServices;
    const char* s = kSampleServices;
    // Filled locally and copied out only when complete, so a failed call leaves the caller's table
    // untouched.
    Z3dApi out;
    // The chain stops at the first failed lookup, which keeps that entry's name in `error`. Each
    // line pairs a name with a field of its own signature, and a new field of Z3dApi needs a line
    // here or it stays null.
    const bool ok =
        bind(p, a, "PROVIDER_query_attribute", &out.query_attribute, error) &&
        bind(p, a, "Z3D_startup", &out.startup, error) &&
        bind(p, a, "Z3D_error", &out.error, error) &&
        bind(p, a, "Z3D_shutdown", &out.shutdown, error) &&
        bind(p, a, "Z3D_activate", &out.activate, error) &&
        bind(p, a, "Z3D_allocate_3D_sample_handle", &out.allocate_sample, error) &&
        bind(p, a, "Z3D_release_3D_sample_handle", &out.release_sample, error) &&
        bind(p, a, "Z3D_start_3D_sample", &out.start_sample, error) &&
        bind(p, a, "Z3D_end_3D_sample", &out.end_sample, error) &&
        bind(p, a, "Z3D_set_3D_sample_data", &out.set_sample_data, error) &&
        bind(p, a, "Z3D_set_3D_sample_volume", &out.set_sample_volume, error) &&
        bind(p, a, "Z3D_set_3D_sample_playback_rate", &out.set_sample_playback_rate, error) &&
        bind(p, a, "Z3D_set_3D_sample_loop_count", &out.set_sample_loop_count, error) &&
        bind(p, a, "Z3D_3D_sample_status", &out.sample_status, error) &&
        bind(p, a, "Z3D_set_3D_sample_distances", &out.set_sample_distances, error) &&
        bind(p, a, "Z3D_3D_open_listener", &out.open_listener, error) &&
        bind(p, a, "Z3D_3D_close_listener", &out.close_listener, error) &&
        bind(p, a, "Z3D_set_3D_position", &out.set_position, error) &&
        bind(p, a, "Z3D_set_3D_velocity_vector", &out.set_velocity_vector, error) &&
        bind(p, a, "Z3D_set_3D_orientation", &out.set_orientation, error) &&
        bind(p, s, "Z3D_set_3D_EOS", &out.set_eos, error) &&
        bind(p, s, "Z3D_set_3D_speaker_type", &out.set_speaker_type, error) &&
        bind(p, s, "Z3D_set_3D_sample_obstruction", &out.set_sample_obstruction, error) &&
        bind(p, s, "Z3D_set_3D_sample_occlusion", &out.set_sample_occlusion, error) &&
        bind(p, s, "Z3D_set_3D_sample_exclusion", &out.set_sample_exclusion, error) &&
        bind(p, s, "Z3D_set_3D_sample_cone", &out.set_sample_cone, error) &&
        bind(p, s, "Z3D_set_3D_rolloff_factor", &out.set_rolloff_factor, error) &&
        bind(p, s, "Z3D_set_3D_doppler_factor", &out.set_doppler_factor, error) &&
        bind(p, s, "Z3D_set_3D_distance_factor", &out.set_distance_factor, error);
    if (ok) *api = out;
    return ok;
}

std::string provider_name(HPROVIDER provider) {
    QueryAttribute query = nullptr;
    // bind() needs somewhere to write its message, but here a missing function just means a
    // provider without a name.
    std::string ignored;
    if (!bind(provider, kAudioServices, "PROVIDER_query_attribute", &query, &ignored)) return "";
    const InterfaceEntry* name =
        zau_find_interface(provider, kAudioServices, "Name", kEntryAttribute);
    if (name == nullptr) return "";
    // The name is read as text without consulting the entry's subtype.
    return show_value(query(static_cast<int32_t>(name->value)), kSubtypeText);
}

HPROVIDER find_provider(const std::string& name) {
    HPROVIDER handles[64];
    const int32_t count = zau_providers(handles, 64);
    // Bounded by the array as well as by the count, so a count above 64 can't lead past the end.
    // If two providers share a name, the first in the broker's order is returned.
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
        std::string ignored;
        // Without the query function no attribute value can be read, but the provider is still
        // listed, and its sample attributes and preferences are looked up regardless.
        if (bind(handles[i], kAudioServices, "PROVIDER_query_attribute", &query, &ignored)) {
            for (const char* attribute : kProviderAttributes) {
                const InterfaceEntry* e =
                    zau_find_interface(handles[i], kAudioServices, attribute, kEntryAttribute);
                // An attribute the provider lacks is left out, not shown as empty.
                if (e == nullptr) continue;
                listing.attributes.emplace_back(
                    attribute, show_value(query(static_cast<int32_t>(e->value)), e->subtype));
            }
        }
        // A sample attribute has a value only per sample; list it with its token.
        for (const char* attribute : kSampleAttributes) {
            // The query function bound above takes a token and no sample handle, so it isn't
            // called here; the entry's value is printed as the token itself.
            const InterfaceEntry* e =
                zau_find_interface(handles[i], kSampleServices, attribute, kEntryAttribute);
            if (e == nullptr) continue;
            listing.attributes.emplace_back(attribute,
                                            "per sample (token " + std::to_string(e->value) + ")");
        }
        for (const char* preference : kPreferences) {
            // Only the presence of a preference is recorded; its value isn't read.
            if (zau_find_interface(handles[i], kAudioServices, preference, kEntryPreference)) {
                listing.preferences.emplace_back(preference);
            }
        }
        out.push_back(std::move(listing));
    }
    return out;
}

}  // namespace zau3d
