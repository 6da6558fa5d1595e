// Exported entries are C: no exception may leave them. What can throw inside is running out of
// memory (or threads), which becomes the entry's failure result and the host's error text.
#pragma once

#include <exception>
#include <string>

#include "host/host.h"

namespace zau {

template <typename R, typename F>
R at_boundary(const char* operation, R failure, F&& body) noexcept {
    try {
        return body();
    } catch (const std::exception& e) {
        try {
            host().errors.set(std::string(operation) + ": " + e.what());
        } catch (...) {
        }
    } catch (...) {
    }
    return failure;
}

template <typename F>
void at_boundary(const char* operation, F&& body) noexcept {
    at_boundary(operation, 0, [&] {
        body();
        return 0;
    });
}

}  // namespace zau
