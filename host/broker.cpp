/*
 * Keeps, under one mutex, a map from provider handle to the interfaces registered on it, each a
 * list of separately allocated rows. Registering or unregistering on a handle that allocate did
 * not give out fails with the error text set, while lookups on one quietly return null.
 * Registration builds its private copy first and takes the lock only to put it in place. Functions
 * ending in _locked expect the mutex to be held already; it is not recursive, so they must not
 * take it again.
 */
#include "host/broker.h"

#include <algorithm>

#include "host/trace.h"

namespace zau {

namespace {

std::string handle_error(const char* operation, HPROVIDER provider) {
    return std::string(operation) + ": " + std::to_string(provider) + " is not a provider handle";
}

}  // namespace

Broker::Broker(ErrorText& errors) : errors_(errors) {}

HPROVIDER Broker::allocate(int32_t owner) {
    std::lock_guard guard(mutex_);
    // The last handle given out is UINT32_MAX - 1. Stopping here keeps next_handle_ from wrapping
    // to 0, the failure value, and then to handles already in use.
    if (next_handle_ == UINT32_MAX) {
        errors_.set("DUV_alloc_provider_handle: out of provider handles");
        return 0;
    }
    HPROVIDER handle = next_handle_++;
    // Creates the map entry with no interfaces, so providers() leaves the handle out until
    // something is registered on it.
    providers_[handle].owner = owner;
    trace("DUV_alloc_provider_handle -> %u (module %d)", handle, owner);
    return handle;
}

bool Broker::register_interface(HPROVIDER provider, const char* interface_name, int32_t entry_count,
                                const InterfaceEntry* entries) {
    const char* op = "DUV_register_interface";
    if (interface_name == nullptr) {
        errors_.set(std::string(op) + ": no interface name");
        return false;
    }
    // No entries with a null table is accepted: it registers an interface without rows, which
    // still makes providers() list the handle.
    if (entry_count < 0 || (entry_count > 0 && entries == nullptr)) {
        errors_.set(std::string(op) + ": \"" + interface_name + "\": bad entry table");
        return false;
    }
    // Copy everything before taking the lock; the caller's table is read only during this call.
    Interface copy{interface_name, {}};
    copy.rows.reserve(static_cast<size_t>(entry_count));
    for (int32_t i = 0; i < entry_count; ++i) {
        // Rows are checked while the copy is built, so a bad row at any position leaves the
        // registered tables as they were.
        if (entries[i].name == nullptr) {
            errors_.set(std::string(op) + ": \"" + interface_name + "\": entry " +
                        std::to_string(i) + " has no name");
            return false;
        }
        auto row = std::make_unique<Row>();
        row->name = entries[i].name;
        row->entry = entries[i];
        // The struct copy above brought the caller's name pointer along; this turns it to the
        // row's own string. A short string may be stored inside the Row itself, so moving a Row
        // would break the pointer.
        row->entry.name = row->name.c_str();
        copy.rows.push_back(std::move(row));
    }

    std::lock_guard guard(mutex_);
    Provider* target = provider_locked(op, provider);
    if (target == nullptr) return false;
    auto& list = target->interfaces;
    // Pointers handed out from the replaced table end here. The new table goes to the back of the
    // list.
    std::erase_if(list, [&](const Interface& known) { return known.name == copy.name; });
    trace("%s(%u, \"%s\", %d)", op, provider, interface_name, entry_count);
    list.push_back(std::move(copy));
    return true;
}

bool Broker::unregister_interface(HPROVIDER provider, const char* interface_name,
                                  int32_t entry_count, const InterfaceEntry* entries) {
    const char* op = "DUV_unregister_interface";
    if (entry_count < 0 || (entry_count > 0 && entries == nullptr)) {
        errors_.set(std::string(op) + ": bad entry table");
        return false;
    }
    std::lock_guard guard(mutex_);
    Provider* owner = provider_locked(op, provider);
    if (owner == nullptr) return false;
    auto& list = owner->interfaces;
    if (interface_name == nullptr) {
        trace("%s(%u, all)", op, provider);
    } else {
        trace("%s(%u, \"%s\", %d)", op, provider, interface_name, entry_count);
    }
    if (interface_name == nullptr) {
        bool had_any = !list.empty();
        list.clear();
        // With no name the entries are ignored; an empty handle gives false without an error text.
        return had_any;
    }
    auto known = std::find_if(list.begin(), list.end(),
                              [&](const Interface& i) { return i.name == interface_name; });
    if (known == list.end()) {
        errors_.set(std::string(op) + ": \"" + interface_name + "\" is not registered on " +
                    std::to_string(provider));
        return false;
    }
    if (entry_count == 0) {
        list.erase(known);
        return true;
    }
    // Name and kind must both match, and kAnyKind is no wildcard here as it is in find. With rows
    // A/0 and A/1, an entry A/0 removes only the first.
    auto named = [&](const std::unique_ptr<Row>& row) {
        for (int32_t i = 0; i < entry_count; ++i) {
            if (entries[i].name != nullptr && entries[i].kind == row->entry.kind &&
                row->name == entries[i].name) {
                return true;
            }
        }
        return false;
    };
    // One match is enough for success: of three entries with one registered, that one goes and the
    // result is true.
    if (std::erase_if(known->rows, named) == 0) {
        errors_.set(std::string(op) + ": none of those entries is registered in \"" +
                    interface_name + "\"");
        return false;
    }
    if (known->rows.empty()) list.erase(known);
    return true;
}

Broker::Provider* Broker::provider_locked(const char* operation, HPROVIDER provider) {
    auto it = providers_.find(provider);
    if (it != providers_.end()) return &it->second;
    errors_.set(handle_error(operation, provider));
    return nullptr;
}

const Broker::Interface* Broker::find_interface_locked(HPROVIDER provider, const char* name) const {
    if (name == nullptr) return nullptr;
    auto it = providers_.find(provider);
    if (it == providers_.end()) return nullptr;
    for (const Interface& known : it->second.interfaces) {
        if (known.name == name) return &known;
    }
    return nullptr;
}

const InterfaceEntry* Broker::find(HPROVIDER provider, const char* interface_name,
                                   const char* entry_name, int32_t kind) const {
    if (entry_name == nullptr) return nullptr;
    std::lock_guard guard(mutex_);
    const Interface* table = find_interface_locked(provider, interface_name);
    if (table == nullptr) return nullptr;
    for (const auto& row : table->rows) {
        // Rows are tried in registration order, so with kAnyKind a name used under two kinds gives
        // the row registered first.
        if ((kind == kAnyKind || row->entry.kind == kind) && row->name == entry_name) {
            return &row->entry;
        }
    }
    return nullptr;
}

const InterfaceEntry* Broker::entry_at(HPROVIDER provider, const char* interface_name,
                                       int32_t index) const {
    std::lock_guard guard(mutex_);
    const Interface* table = find_interface_locked(provider, interface_name);
    // A caller can list an interface by counting up from 0 until null. Withdrawing a row shifts
    // the later ones down by one index.
    if (table == nullptr || index < 0 || static_cast<size_t>(index) >= table->rows.size()) {
        return nullptr;
    }
    return &table->rows[static_cast<size_t>(index)]->entry;
}

std::vector<HPROVIDER> Broker::providers() const {
    std::lock_guard guard(mutex_);
    std::vector<HPROVIDER> out;
    for (const auto& [handle, provider] : providers_) {
        if (!provider.interfaces.empty()) out.push_back(handle);
    }
    return out;
}

std::vector<HPROVIDER> Broker::owned_by(int32_t owner) const {
    std::lock_guard guard(mutex_);
    std::vector<HPROVIDER> out;
    for (const auto& [handle, provider] : providers_) {
        // Unlike providers(), this includes handles that have no interface.
        if (provider.owner == owner) out.push_back(handle);
    }
    return out;
}

void Broker::reset() {
    std::lock_guard guard(mutex_);
    providers_.clear();
    // Numbering starts again, so a handle kept from before the reset may later name a different
    // provider.
    next_handle_ = 1;
}

}  // namespace zau
