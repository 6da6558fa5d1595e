// A client that opens the host library itself with RTLD_LOCAL, as a plug-in host might, instead of
// linking it: provider modules must still find the host's operations.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include "host/zau.h"

namespace {

template <typename F>
F entry(void* library, const char* name) {
    return reinterpret_cast<F>(dlsym(library, name));
}

TEST(LocalClient, LoadsAModuleThroughAHostOpenedLocally) {
    void* host = dlopen(ZAU_HOST_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(host, nullptr) << dlerror();
    auto startup = entry<int32_t (*)(const ZauStartup*)>(host, "zau_startup");
    auto shutdown = entry<void (*)()>(host, "zau_shutdown");
    auto load = entry<int32_t (*)(const char*)>(host, "zau_load_provider_module");
    auto providers = entry<int32_t (*)(HPROVIDER*, int32_t)>(host, "zau_providers");
    auto last_error = entry<const char* (*)()>(host, "zau_last_error");
    ASSERT_TRUE(startup && shutdown && load && providers && last_error);

    ASSERT_EQ(startup(nullptr), 1);
    EXPECT_GT(load(ZAU_GOOD_MODULE), 0) << last_error();
    EXPECT_EQ(providers(nullptr, 0), 2);
    shutdown();
    dlclose(host);
}

}  // namespace
