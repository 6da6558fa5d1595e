// Loading provider modules: clear errors for files that are not modules, and a good module's
// whole life through the host.
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "host_fixture.h"

namespace {

namespace fs = std::filesystem;

// These numbers must match the constants of the same names in good_module.cpp, which defines them
// for itself. The module counts its loads in 200 and its unloads in 201, and stores the number of
// its second handle in 203. A non-zero 202 asks it to leave a timer running, whose ticks then add
// to that same preference.
constexpr uint32_t kPrefLoads = 200;
constexpr uint32_t kPrefUnloads = 201;
constexpr uint32_t kPrefLeaveTimer = 202;
constexpr uint32_t kPrefSecondHandle = 203;

struct LoadFailure {
    const char* label;
    std::string path;  // empty: a text file the test writes
    // A fragment the error text must contain, not the whole message.
    const char* reason;
};

class LoaderErrors : public HostTest, public ::testing::WithParamInterface<LoadFailure> {};

// Each case must return 0, name the path in double quotes along with the reason, and leave no
// provider behind. The last check matters for MainRefuses, whose module registers a table before
// its DUV_Main returns 0.
TEST_P(LoaderErrors, NameTheFileAndTheReason) {
    const LoadFailure& c = GetParam();
    std::string path = c.path;
    if (path.empty()) {
        // The process id keeps test processes that run at the same time from writing or removing
        // each other's file.
        path = (fs::temp_directory_path() / ("zau_host_text_" + std::to_string(getpid()) + ".z3d"))
                   .string();
        // The unnamed stream is destroyed at the end of this statement, so the text is flushed and
        // the file closed before the host opens it.
        std::ofstream(path) << "this is not a shared object\n";
    }
    EXPECT_EQ(zau_load_provider_module(path.c_str()), 0);
    const std::string error = last_error();
    EXPECT_NE(error.find("\"" + path + "\""), std::string::npos) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_EQ(zau_providers(nullptr, 0), 0);
    // Only the file written above is removed; the other paths, among them the temporary directory
    // itself, must stay.
    if (c.path.empty()) fs::remove(path);
}

// The label becomes part of the test's name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoaderErrors,
    ::testing::Values(LoadFailure{"MissingFile", "/nonexistent/zauds3d.z3d", "No such file"},
                      LoadFailure{"Directory", fs::temp_directory_path().string(),
                                  "not a regular file"},
                      LoadFailure{"TextFile", "", "not loadable"},
                      LoadFailure{"NoDuvMain", ZAU_NO_MAIN_MODULE, "no DUV_Main"},
                      LoadFailure{"MainRefuses", ZAU_REFUSING_MODULE, "refused"}),
    [](const auto& info) { return info.param.label; });

// A plain TEST, because the HostTest fixture would have started the host already.
TEST(LoaderBeforeStartup, IsRefused) {
    EXPECT_EQ(zau_load_provider_module(ZAU_GOOD_MODULE), 0);
    EXPECT_NE(std::string(zau_last_error()).find("not started"), std::string::npos);
}

using Loader = HostTest;

TEST_F(Loader, NoPathIsRefused) {
    EXPECT_EQ(zau_load_provider_module(nullptr), 0);
    EXPECT_EQ(zau_load_provider_module(""), 0);
    EXPECT_NE(last_error().find("no file name"), std::string::npos);
    zau_unload_provider_module(77);
    EXPECT_NE(last_error().find("not a loaded module"), std::string::npos);
}

TEST_F(Loader, AGoodModuleRegistersAndIsWithdrawnAtUnload) {
    const int32_t module = zau_load_provider_module(ZAU_GOOD_MODULE);
    ASSERT_GT(module, 0) << last_error();
    EXPECT_EQ(VOK_get_preference(kPrefLoads), 1);

    HPROVIDER handles[4] = {};
    // One handle is the one passed to DUV_Main, the other the one the module allocated itself; the
    // next check relies on that second one being listed last.
    ASSERT_EQ(zau_providers(handles, 4), 2);
    EXPECT_EQ(static_cast<int32_t>(handles[1]), VOK_get_preference(kPrefSecondHandle));
    for (HPROVIDER h : {handles[0], handles[1]}) {
        // DUV_Main has returned by now, and its tables were on its stack, so these lookups rely on
        // the host having copied the rows, and for the second handle the attribute's name too.
        const InterfaceEntry* name =
            zau_find_interface(h, "Good services", "Name", kEntryAttribute);
        ASSERT_NE(name, nullptr) << h;
        EXPECT_STREQ(reinterpret_cast<const char*>(name->value), "Good provider");
        const InterfaceEntry* twice =
            zau_find_interface(h, "Good services", "twice", kEntryFunction);
        ASSERT_NE(twice, nullptr);
        // The entry holds a bare address, so this cast must agree with the signature of twice in
        // the module.
        EXPECT_EQ(reinterpret_cast<int32_t (*)(int32_t)>(twice->value)(21), 42);
    }

    zau_unload_provider_module(module);
    EXPECT_EQ(VOK_get_preference(kPrefUnloads), 1);
    // The second handle too, which the module left registered.
    EXPECT_EQ(zau_providers(nullptr, 0), 0);
    EXPECT_EQ(zau_find_interface(handles[1], "Good services", "Name", -1), nullptr);

    // And it loads again as a new module.
    const int32_t again = zau_load_provider_module(ZAU_GOOD_MODULE);
    ASSERT_GT(again, 0) << last_error();
    // A number kept from the first load must not come to mean the new module.
    EXPECT_NE(again, module);
    // The counter lives in the host, so it carries on from 1 across the unload.
    EXPECT_EQ(VOK_get_preference(kPrefLoads), 2);
    EXPECT_EQ(zau_providers(nullptr, 0), 2);
}

TEST_F(Loader, TheSameFileTwiceIsRefused) {
    ASSERT_GT(zau_load_provider_module(ZAU_GOOD_MODULE), 0) << last_error();
    EXPECT_EQ(zau_load_provider_module(ZAU_GOOD_MODULE), 0);
    EXPECT_NE(last_error().find("already loaded"), std::string::npos);
    // Still 1, so the refusal came without running DUV_Main a second time.
    EXPECT_EQ(VOK_get_preference(kPrefLoads), 1);
    EXPECT_EQ(zau_providers(nullptr, 0), 2);
}

// Either thread may win. Whichever does, DUV_Main runs once and its two providers are registered
// once.
TEST_F(Loader, TwoThreadsLoadingTheSameFileGetOneModule) {
    std::atomic<int> loaded{0};
    auto load = [&] {
        if (zau_load_provider_module(ZAU_GOOD_MODULE) > 0) ++loaded;
    };
    std::thread a(load);
    std::thread b(load);
    a.join();
    b.join();
    EXPECT_EQ(loaded, 1);
    EXPECT_EQ(VOK_get_preference(kPrefLoads), 1);
    EXPECT_EQ(zau_providers(nullptr, 0), 2);
}

TEST_F(Loader, TimersAModuleLeavesAreReleasedBeforeItsCodeGoes) {
    // Must be set before the load, as DUV_Main reads it there to decide on the timer. The 1 is
    // also the value that the ticks count up from.
    VOK_set_preference(kPrefLeaveTimer, 1);
    const int32_t module = zau_load_provider_module(ZAU_GOOD_MODULE);
    ASSERT_GT(module, 0) << last_error();
    ASSERT_EQ(zau_timer_count(), 1);
    // The module's period is 10000 microseconds, so three ticks fall due within 35 ms, and they
    // must have run by the time this returns.
    zau_advance(35);
    EXPECT_EQ(VOK_get_preference(kPrefLeaveTimer), 4);  // 1 + ticks at 10, 20, 30 ms

    zau_unload_provider_module(module);
    EXPECT_EQ(zau_timer_count(), 0);
    zau_advance(100);  // would call into the closed file if the timer were left
    EXPECT_EQ(VOK_get_preference(kPrefLeaveTimer), 4);
}

TEST_F(Loader, ShutdownUnloadsModules) {
    ASSERT_GT(zau_load_provider_module(ZAU_GOOD_MODULE), 0) << last_error();
    restart(ZAU_CLOCK_VIRTUAL);
    EXPECT_EQ(zau_providers(nullptr, 0), 0);
    // The file was closed, so it loads afresh rather than as "already loaded".
    EXPECT_GT(zau_load_provider_module(ZAU_GOOD_MODULE), 0) << last_error();
}

}  // namespace
