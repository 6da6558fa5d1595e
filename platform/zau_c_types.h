// What the host's C client API (host/zau.h) shares with the modules: the mark of an exported host
// operation, provider handles and the rows of an interface table. C99 as well as C++.
#pragma once

#include <stdint.h>

#if defined(_WIN32)
#if defined(ZAU_HOST_BUILD)
#define ZAU_HOST_API __declspec(dllexport)
#else
#define ZAU_HOST_API __declspec(dllimport)
#endif
#else
#define ZAU_HOST_API __attribute__((visibility("default")))
#endif

typedef uint32_t HPROVIDER;

// One row of an interface table; the host copies rows during registration.
typedef struct InterfaceEntry {
    int32_t kind;
    const char* name;
    uintptr_t value;  // function address, or the token of an attribute or preference
    int32_t subtype;
} InterfaceEntry;

// An entry's kind.
enum { kEntryFunction = 0, kEntryAttribute = 1, kEntryPreference = 2 };

// How the host shows an attribute's or preference's value.
enum { kSubtypeDecimal = 2, kSubtypeHex = 3, kSubtypeText = 7 };
