// The module file's dynamic symbols: one export, the host operations left for the loader.
#include <cstdio>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace {

// The output of a command, or "" when it cannot be run.
std::string run(const std::string& command) {
    std::string out;
    // The shell runs the command, so the 2>&1 in the callers' commands folds error messages into
    // the returned text, where a failing assertion prints them.
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char chunk[4096];
    size_t n = 0;
    while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0)
        out.append(chunk, n);
    pclose(pipe);
    return out;
}

// The last field of each line of nm output, without its symbol version.
std::set<std::string> names(const std::string& nm_output) {
    std::set<std::string> out;
    std::istringstream lines(nm_output);
    std::string line;
    while (std::getline(lines, line)) {
        const auto space = line.find_last_of(' ');
        std::string name = space == std::string::npos ? line : line.substr(space + 1);
        name = name.substr(0, name.find('@'));
        if (!name.empty()) out.insert(name);
    }
    return out;
}

const std::string kModule = ZAU_MODULE_PATH;

// What a sanitizer runtime may add to an instrumented shared object by itself.
bool sanitizer_symbol(const std::string& name) {
#if defined(ZAU_SANITIZE_BUILD)
    // rfind with position 0 can only match at the start, so each test is a prefix test. "___asan"
    // needs its own entry because its third underscore keeps "__asan" from matching there.
    return name.rfind("__asan", 0) == 0 || name.rfind("__ubsan", 0) == 0 ||
           name.rfind("__sanitizer", 0) == 0 || name.rfind("__odr_asan", 0) == 0 ||
           name.rfind("___asan", 0) == 0;
#else
    (void)name;
    // Without instrumentation no extra name is excused, so DUV_Main must be the only export.
    return false;
#endif
}

TEST(ModuleSymbols, OnlyDuvMainIsExported) {
    const std::string out = run("nm -D --defined-only '" + kModule + "' 2>&1");
    const auto defined = names(out);
    ASSERT_FALSE(defined.empty()) << "nm gave nothing for " << kModule << ":\n" << out;
    // An error message from nm is split into names as well, so the set may be non-empty after a
    // failure; this count is what catches it. A set holds a name once, so the count is 0 or 1.
    EXPECT_EQ(defined.count("DUV_Main"), 1u) << out;
    for (const auto& name : defined) {
        if (name == "DUV_Main") continue;
        EXPECT_TRUE(sanitizer_symbol(name)) << "exported besides DUV_Main: " << name;
    }
}

TEST(ModuleSymbols, HostOperationsStayUndefined) {
    const std::string out = run("nm -D --undefined-only '" + kModule + "' 2>&1");
    const auto undefined = names(out);
    // A name fails here if the module defines it, but also if the module no longer refers to it,
    // so dropping the last use of an operation means dropping its entry.
    const char* imports[] = {"DUV_alloc_provider_handle",
                             "DUV_register_interface",
                             "DUV_unregister_interface",
                             "VOK_get_preference",
                             "VOK_set_preference",
                             "VOK_digital_handle_release",
                             "VOK_digital_handle_reacquire",
                             "VOK_get_DirectSound_info",
                             "VOK_set_error",
                             "VOK_register_timer",
                             "VOK_set_timer_period",
                             "VOK_set_timer_frequency",
                             "VOK_start_timer",
                             "VOK_stop_timer",
                             "VOK_release_timer_handle",
                             "VOK_mem_alloc_lock",
                             "VOK_mem_free_lock",
                             "VOK_ms_count",
                             "VOK_lock",
                             "VOK_unlock"};
    for (const char* name : imports) {
        EXPECT_EQ(undefined.count(name), 1u) << name << " is not left for the loader";
    }
    // The defined symbols are checked by prefix, which also catches host-style names that the list
    // above lacks.
    const auto defined = names(run("nm -D --defined-only '" + kModule + "' 2>&1"));
    for (const auto& name : defined) {
        EXPECT_NE(name.rfind("VOK_", 0), 0u) << "the module defines its own " << name;
        // DUV_Main carries the prefix itself and is the one permitted definition.
        if (name != "DUV_Main") {
            EXPECT_NE(name.rfind("DUV_", 0), 0u) << "the module defines its own " << name;
        }
    }
}

TEST(ModuleSymbols, NotLinkedAgainstTheHostLibrary) {
    const std::string out = run("readelf -d '" + kModule + "' 2>&1");
    // This must come first: output from a failed readelf would not contain "zau32" either, and the
    // next check would pass on it.
    ASSERT_NE(out.find("NEEDED"), std::string::npos) << out;
    // The search covers the whole dynamic section, so a run path or soname containing "zau32"
    // fails too.
    EXPECT_EQ(out.find("zau32"), std::string::npos) << out;
}

}  // namespace
