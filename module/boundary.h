// Table entries are thin: they forward to the engine and never let an exception cross into the
// host. What escapes is recorded as the host records its own: "operation: what()". Shared serves
// both tables; Bound binds an operation to one provider.
#pragma once

#include <algorithm>
#include <cstddef>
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

template <EntryName Name, auto Fn>
struct Shared;

template <EntryName Name, typename R, typename... A, R (*Fn)(A...)>
struct Shared<Name, Fn> {
    static constexpr const char* name() { return Name.text; }
    static R Call(A... args) noexcept {
        return AtBoundary<R>(Name.text, [&] { return Fn(args...); });
    }
};

template <EntryName Name, ProviderVariant V, auto Fn>
struct Bound;

template <EntryName Name, ProviderVariant V, typename R, typename... A,
          R (*Fn)(ProviderInstance&, A...)>
struct Bound<Name, V, Fn> {
    static constexpr const char* name() { return Name.text; }
    static R Call(A... args) noexcept {
        return AtBoundary<R>(Name.text, [&] { return Fn(Instance(V), args...); });
    }
};
