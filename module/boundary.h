// Table entries are thin: they forward to the engine and never let an exception cross into the
// host. What escapes is recorded as the host records its own: "operation: what()".
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <type_traits>

#include "core/provider_instance.h"

// An entry's name as a template argument, so each entry's boundary knows what to call itself.
template <std::size_t N>
struct EntryName {
    char text[N];
    constexpr EntryName(const char (&name)[N]) { std::copy_n(name, N, text); }
};

// Writes "operation: what" into the host's error text, without allocating.
void RecordEscape(const char* operation, const char* what) noexcept;

template <typename R>
R Fallback() {
    if constexpr (!std::is_void_v<R>) return R{};
}

template <typename R, typename Body>
R AtBoundary(const char* operation, Body&& body) noexcept {
    try {
        return body();
    } catch (const std::exception& e) {
        RecordEscape(operation, e.what());
    } catch (...) {
        RecordEscape(operation, "unknown exception");
    }
    return Fallback<R>();
}

// One entry's boundary: the declared type R(A...), forwarding to the inner function. An inner
// function of the declared type serves both tables as one entry; one that takes a
// ProviderInstance& first is bound to provider V.
template <EntryName Name, typename Declared, auto Inner>
struct Shared;

template <EntryName Name, typename R, typename... A, R (*Inner)(A...)>
struct Shared<Name, R(A...), Inner> {
    static R Call(A... args) noexcept {
        return AtBoundary<R>(Name.text, [&] { return Inner(args...); });
    }
};

template <EntryName Name, ProviderVariant V, typename Declared, auto Inner>
struct Bound;

template <EntryName Name, ProviderVariant V, typename R, typename... A,
          R (*Inner)(ProviderInstance&, A...)>
struct Bound<Name, V, R(A...), Inner> {
    static R Call(A... args) noexcept {
        return AtBoundary<R>(Name.text, [&] { return Inner(Instance(V), args...); });
    }
};

template <typename Declared, typename Inner>
inline constexpr bool kServesBoth = false;
template <typename R, typename... A>
inline constexpr bool kServesBoth<R(A...), R (*)(A...)> = true;

template <typename Declared, typename Inner>
inline constexpr bool kServesOne = false;
template <typename R, typename... A>
inline constexpr bool kServesOne<R(A...), R (*)(ProviderInstance&, A...)> = true;

// The address of the boundary an entry declared as `Declared` registers for provider V. Fails to
// compile unless the inner function has exactly the declared type, after its instance if any.
template <EntryName Name, ProviderVariant V, typename Declared, auto Inner>
uintptr_t EntryAddress() {
    using InnerType = decltype(Inner);
    static_assert(kServesBoth<Declared, InnerType> || kServesOne<Declared, InnerType>,
                  "the inner function's type is not the entry's declared type");
    if constexpr (kServesBoth<Declared, InnerType>) {
        return reinterpret_cast<uintptr_t>(&Shared<Name, Declared, Inner>::Call);
    } else if constexpr (kServesOne<Declared, InnerType>) {
        return reinterpret_cast<uintptr_t>(&Bound<Name, V, Declared, Inner>::Call);
    } else {
        return 0;
    }
}
