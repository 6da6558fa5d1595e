// A program that is its own host: it defines the DUV_/VOK_ operations the module imports, loads
// the module file with a plain dlopen and looks at exactly what DUV_Main registers and withdraws.
// It does not link the host library, so the module's imports can only resolve from here.
#include <dlfcn.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/host_api.h"
#include "platform/zau_types.h"
#include "tests/module/expected_tables.h"

namespace {

// Stub versions of the DUV_ and VOK_ imports write each call into one shared record, and a single
// test loads the module, runs DUV_Main with 1 and then with 0, and compares that record with the
// expected tables. Registrations are copied in depth, withdrawals are kept as raw arguments, and
// the VOK_ stubs just log their names so that the test can demand an empty log. Function pointers
// taken from the registrations point into the module, so they are called before the unload and the
// dlclose.
struct CopiedEntry {
    int32_t kind;
    std::string name;
    uintptr_t value;
    int32_t subtype;
};

// count keeps the number the module passed and entries what was really copied, so the two differ
// when a positive count comes with a null table.
struct Registration {
    HPROVIDER handle;
    std::string interface_name;
    int32_t count;
    std::vector<CopiedEntry> entries;
};

// The pointers are stored unread, because null is the expected value and a std::string cannot be
// built from null.
struct Withdrawal {
    HPROVIDER handle;
    const char* interface_name;
    int32_t count;
    const InterfaceEntry* entries;
};

// Each vector keeps call order, which the test relies on when it picks registrations and
// withdrawals by index.
struct PlainHost {
    std::vector<uint32_t> allocations;  // arguments of DUV_alloc_provider_handle
    std::vector<Registration> registrations;
    std::vector<Withdrawal> withdrawals;
    std::vector<std::string> other_calls;
    // Starts away from kHostHandle (3), so a table registered under the wrong handle shows up.
    HPROVIDER next_handle = 7;
};

// Built on first use and shared by the stubs and the test. It is not reset, so the counts run over
// the whole process.
PlainHost& host() {
    static PlainHost state;
    return state;
}

// Passed to DUV_Main as the handle the host already owns; the module asks for the second one
// itself.
constexpr HPROVIDER kHostHandle = 3;

}  // namespace

extern "C" {

// Hands out 7 first and leaves next_handle at 8, from which the test works back to the handle
// given.
HPROVIDER DUV_alloc_provider_handle(uint32_t module) {
    host().allocations.push_back(module);
    return host().next_handle++;
}

int32_t DUV_register_interface(HPROVIDER provider, const char* interface_name, int32_t entry_count,
                               const InterfaceEntry* entries) {
    // A null name becomes a visible marker, since building a std::string from null is undefined.
    Registration r{
        provider, interface_name != nullptr ? interface_name : "<null>", entry_count, {}};
    // Names and values are copied during the call, so the later checks do not depend on the module
    // keeping its table. A null table copies nothing.
    for (int32_t i = 0; i < entry_count && entries != nullptr; ++i) {
        r.entries.push_back({entries[i].kind, entries[i].name != nullptr ? entries[i].name : "",
                             entries[i].value, entries[i].subtype});
    }
    host().registrations.push_back(r);
    return 1;
}

int32_t DUV_unregister_interface(HPROVIDER provider, const char* interface_name,
                                 int32_t entry_count, const InterfaceEntry* entries) {
    host().withdrawals.push_back({provider, interface_name, entry_count, entries});
    return 1;
}

// Loading and unloading must not reach any of these.
int32_t VOK_get_preference(uint32_t) {
    host().other_calls.push_back("VOK_get_preference");
    return 0;
}
int32_t VOK_set_preference(uint32_t, int32_t) {
    host().other_calls.push_back("VOK_set_preference");
    return 0;
}
int32_t VOK_digital_handle_release(void*) {
    host().other_calls.push_back("VOK_digital_handle_release");
    return 0;
}
int32_t VOK_digital_handle_reacquire(void*) {
    host().other_calls.push_back("VOK_digital_handle_reacquire");
    return 0;
}
// Clears whichever outputs were supplied, so a caller does not go on with uninitialised pointers.
void VOK_get_DirectSound_info(void*, IDirectSound** ds, IDirectSoundBuffer** primary) {
    host().other_calls.push_back("VOK_get_DirectSound_info");
    if (ds != nullptr) *ds = nullptr;
    if (primary != nullptr) *primary = nullptr;
}
void VOK_set_error(const char*) {
    host().other_calls.push_back("VOK_set_error");
}
// The callback is dropped, so no timer runs in this host.
HTIMER VOK_register_timer(TimerCallback) {
    host().other_calls.push_back("VOK_register_timer");
    return -1;
}
void VOK_set_timer_period(HTIMER, uint32_t) {
    host().other_calls.push_back("VOK_set_timer_period");
}
void VOK_set_timer_frequency(HTIMER, uint32_t) {
    host().other_calls.push_back("VOK_set_timer_frequency");
}
void VOK_start_timer(HTIMER) {
    host().other_calls.push_back("VOK_start_timer");
}
void VOK_stop_timer(HTIMER) {
    host().other_calls.push_back("VOK_stop_timer");
}
void VOK_release_timer_handle(HTIMER) {
    host().other_calls.push_back("VOK_release_timer_handle");
}
void* VOK_mem_alloc_lock(uint32_t) {
    host().other_calls.push_back("VOK_mem_alloc_lock");
    return nullptr;
}
void VOK_mem_free_lock(void*) {
    host().other_calls.push_back("VOK_mem_free_lock");
}
uint32_t VOK_ms_count(void) {
    host().other_calls.push_back("VOK_ms_count");
    return 0;
}
void VOK_lock(void) {
    host().other_calls.push_back("VOK_lock");
}
void VOK_unlock(void) {
    host().other_calls.push_back("VOK_unlock");
}

}  // extern "C"

namespace {

using DuvMain = int32_t (*)(HPROVIDER, int32_t);

// The ASSERTs leave this function but not the calling test. They stand before the loop because it
// indexes entries up to count.
void expect_table(const Registration& r, HPROVIDER handle, const char* interface_name,
                  const ztest::ExpectedEntry* expected, size_t count) {
    EXPECT_EQ(r.handle, handle) << interface_name;
    EXPECT_EQ(r.interface_name, interface_name);
    ASSERT_EQ(r.count, static_cast<int32_t>(count)) << interface_name;
    ASSERT_EQ(r.entries.size(), count);
    for (size_t i = 0; i < count; ++i) {
        const auto& got = r.entries[i];
        const auto& want = expected[i];
        SCOPED_TRACE(std::string(interface_name) + " row " + std::to_string(i + 1) + " " +
                     want.name);
        EXPECT_EQ(got.kind, want.kind);
        EXPECT_EQ(got.name, want.name);
        EXPECT_EQ(got.subtype, want.subtype);
        // A function's address cannot be known beforehand, so non-null is enough. Other rows are
        // cut to 32 bits, which lets a negative token match however it was widened to uintptr_t.
        if (want.kind == kEntryFunction) {
            EXPECT_NE(got.value, 0u);
        } else {
            EXPECT_EQ(static_cast<int32_t>(got.value), want.token);
        }
    }
}

// Gives the first function row of that name, or null, which callers assert on. The cast is
// unchecked: F must match the module's real signature.
template <typename F>
F function_at(const Registration& r, const char* name) {
    for (const auto& e : r.entries) {
        if (e.kind == kEntryFunction && e.name == name) return reinterpret_cast<F>(e.value);
    }
    return nullptr;
}

TEST(PlainHost, LoadRegistersBothProvidersAndUnloadWithdrawsThem) {
    // RTLD_NOW resolves the imports during the load, so one that this program does not define
    // fails here and not at a later call.
    void* module = dlopen(ZAU_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    auto duv_main = reinterpret_cast<DuvMain>(dlsym(module, "DUV_Main"));
    ASSERT_NE(duv_main, nullptr) << "DUV_Main is not exported";

    ASSERT_EQ(duv_main(kHostHandle, 1), 1);
    ASSERT_EQ(host().allocations.size(), 1u) << "one second provider handle";
    EXPECT_EQ(host().allocations[0], 0u);
    // With one allocation, 8 - 1 gives 7, the handle the module received.
    const HPROVIDER second = host().next_handle - 1;

    ASSERT_EQ(host().registrations.size(), 4u);
    const auto& regs = host().registrations;
    // The order is part of the check: both tables of the host's handle, then both of the second.
    expect_table(regs[0], kHostHandle, ztest::kAudioServicesName, ztest::kAudioTable, 45);
    expect_table(regs[1], kHostHandle, ztest::kSampleServicesName, ztest::kSampleTable, 20);
    expect_table(regs[2], second, ztest::kAudioServicesName, ztest::kAudioTable, 45);
    expect_table(regs[3], second, ztest::kSampleServicesName, ztest::kSampleTable, 20);

    // The tables of the two handles reach two different instances.
    using Query = uintptr_t (*)(int32_t);
    auto sw_query = function_at<Query>(regs[0], "PROVIDER_query_attribute");
    auto hw_query = function_at<Query>(regs[2], "PROVIDER_query_attribute");
    ASSERT_NE(sw_query, nullptr);
    ASSERT_NE(hw_query, nullptr);
    // The same query returns a string's address for -100 and a plain number for -101, hence the
    // cast on one pair only.
    EXPECT_STREQ(reinterpret_cast<const char*>(sw_query(-100)), "DirectSound3D Software Emulation");
    EXPECT_STREQ(reinterpret_cast<const char*>(hw_query(-100)), "DirectSound3D Hardware Support");
    EXPECT_EQ(sw_query(-101), 258u);
    EXPECT_EQ(hw_query(-101), 258u);

    using Startup = int32_t (*)();
    auto sw_startup = function_at<Startup>(regs[0], "Z3D_startup");
    auto hw_startup = function_at<Startup>(regs[2], "Z3D_startup");
    auto sw_shutdown = function_at<Startup>(regs[0], "Z3D_shutdown");
    auto hw_shutdown = function_at<Startup>(regs[2], "Z3D_shutdown");
    ASSERT_TRUE(sw_startup && hw_startup && sw_shutdown && hw_shutdown);
    EXPECT_EQ(sw_startup(), 0);
    EXPECT_EQ(hw_startup(), 0) << "the hardware provider's count is its own";
    EXPECT_EQ(sw_shutdown(), 0);
    EXPECT_EQ(hw_shutdown(), 0);
    // front() on an empty vector would be undefined, but the message is evaluated only when the
    // expectation fails.
    EXPECT_TRUE(host().other_calls.empty()) << "first call: " << host().other_calls.front();

    ASSERT_EQ(duv_main(kHostHandle, 0), 1);
    EXPECT_EQ(host().allocations.size(), 1u) << "no new handle at unload";
    EXPECT_EQ(host().registrations.size(), 4u);
    ASSERT_EQ(host().withdrawals.size(), 2u);
    // Two withdrawals answer four registrations: each names a handle and no interface.
    for (const auto& w : host().withdrawals) {
        EXPECT_EQ(w.interface_name, nullptr);
        EXPECT_EQ(w.count, 0);
        EXPECT_EQ(w.entries, nullptr);
    }
    EXPECT_EQ(host().withdrawals[0].handle, kHostHandle);
    EXPECT_EQ(host().withdrawals[1].handle, second) << "the hardware handle kept from the load";
    EXPECT_TRUE(host().other_calls.empty()) << "first call: " << host().other_calls.front();

    // Comes last, because the function pointers above are invalid once the module is unmapped.
    EXPECT_EQ(dlclose(module), 0) << dlerror();
}

}  // namespace
