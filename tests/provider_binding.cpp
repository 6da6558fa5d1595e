/*
 * Fills the entry pointers a provider offers by looking each up by table and name, and gathers the
 * names not found. bind must come before name, which calls through a bound entry.
 */
#include "tests/provider_binding.h"

namespace provider_binding {

bool BoundProvider::bind(HPROVIDER provider, std::string& missing) {
    handle = provider;
    const auto find = [provider](const char* table, const char* name) -> uintptr_t {
        const InterfaceEntry* entry = zau_find_interface(provider, table, name, kEntryFunction);
        return entry == nullptr ? 0 : entry->value;
    };
    // `missing` is appended to: two absent entries read "a, b".
    const auto lacking = [&missing](const char*, const char* name) {
        missing += std::string(missing.empty() ? "" : ", ") + name;
    };
    return BindProviderEntries(*this, find, lacking);
}

std::string BoundProvider::name() const {
    if (PROVIDER_query_attribute == nullptr) return "";
    const auto* text = reinterpret_cast<const char*>(PROVIDER_query_attribute(kTokenName));
    return text == nullptr ? "" : text;
}

}  // namespace provider_binding
