// The interface broker: provider handles and the tables registered on them. Registration copies
// the rows and every name, so nothing points into the caller's memory afterwards (a module may be
// unloaded while the broker still answers). Entries found stay valid until they are withdrawn.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/errors.h"
#include "platform/zau_types.h"

namespace zau {

inline constexpr int32_t kAnyKind = -1;

class Broker {
public:
    explicit Broker(ErrorText& errors);

    // `owner` is the module the handle belongs to (0: none); 0 when no handle is left.
    HPROVIDER allocate(int32_t owner);

    // Replaces an interface of the same name on the same handle.
    bool register_interface(HPROVIDER provider, const char* interface_name, int32_t entry_count,
                            const InterfaceEntry* entries);
    // No name: everything on the handle. A name and no entries: that interface. A name and
    // entries: those rows (by name and kind), and the interface once it has none left.
    // False when the handle is unknown or nothing matched.
    bool unregister_interface(HPROVIDER provider, const char* interface_name, int32_t entry_count,
                              const InterfaceEntry* entries);

    const InterfaceEntry* find(HPROVIDER provider, const char* interface_name,
                               const char* entry_name, int32_t kind) const;
    // Row `index` of one interface in registration order; null past its end.
    const InterfaceEntry* entry_at(HPROVIDER provider, const char* interface_name,
                                   int32_t index) const;
    // Handles with at least one interface, ascending.
    std::vector<HPROVIDER> providers() const;
    // Handles allocated for `owner`.
    std::vector<HPROVIDER> owned_by(int32_t owner) const;

    void reset();

private:
    // Each row lives in its own allocation, so an entry handed out stays where it is while other
    // rows and interfaces come and go.
    struct Row {
        std::string name;
        InterfaceEntry entry{};  // entry.name points into name
    };
    struct Interface {
        std::string name;
        std::vector<std::unique_ptr<Row>> rows;
    };
    struct Provider {
        int32_t owner = 0;
        std::vector<Interface> interfaces;
    };

    // The provider a handle names, or null with "operation: N is not a provider handle" set.
    Provider* provider_locked(const char* operation, HPROVIDER provider);
    const Interface* find_interface_locked(HPROVIDER provider, const char* name) const;

    ErrorText& errors_;
    mutable std::mutex mutex_;
    std::map<HPROVIDER, Provider> providers_;  // guarded by mutex_
    HPROVIDER next_handle_ = 1;                // guarded by mutex_
};

}  // namespace zau
