// Table entries are thin: they forward to the engine and never let an exception cross into the
// host. Shared<Fn> serves both tables; Bound<V, Fn> binds an operation to one provider.
#pragma once

#include <type_traits>

#include "core/provider_instance.h"

template <typename R>
R Fallback() {
    if constexpr (!std::is_void_v<R>) return R{};
}

template <auto Fn>
struct Shared;

template <typename R, typename... A, R (*Fn)(A...)>
struct Shared<Fn> {
    static R Call(A... args) noexcept {
        try {
            return Fn(args...);
        } catch (...) {
            return Fallback<R>();
        }
    }
};

template <ProviderVariant V, auto Fn>
struct Bound;

template <ProviderVariant V, typename R, typename... A, R (*Fn)(ProviderInstance&, A...)>
struct Bound<V, Fn> {
    static R Call(A... args) noexcept {
        try {
            return Fn(Instance(V), args...);
        } catch (...) {
            return Fallback<R>();
        }
    }
};
