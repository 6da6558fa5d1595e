// The module's one export, and its load notification on Windows.
#include "core/active_call.h"
#include "core/provider_instance.h"
#include "engine/activation.h"
#include "module/interface_tables.h"
#include "platform/host_api.h"

#if defined(_WIN32)
#define ZAU_MODULE_EXPORT __declspec(dllexport)
#else
#define ZAU_MODULE_EXPORT __attribute__((visibility("default")))
#endif

namespace {

// Both tables are built for the same variant, so the entries bound to an instance behind one
// handle all reach the same one.
void RegisterProvider(HPROVIDER handle, ProviderVariant variant) {
    const auto audio = AudioServicesTable(variant);
    DUV_register_interface(handle, kAudioServices, kAudioEntryCount, audio.data());
    const auto sample = SampleServicesTable(variant);
    DUV_register_interface(handle, kSampleServices, kSampleEntryCount, sample.data());
}

}  // namespace

// A nonzero load registers both providers and zero takes them down again. Exceptions stop here
// because the caller sees a C interface, and the result is 1 on either path.
extern "C" ZAU_MODULE_EXPORT int32_t DUV_Main(HPROVIDER provider, int32_t load) {
    try {
        if (load != 0) {
            // The host hands in one handle, so the second provider's is allocated here, before it
            // is registered, and kept for the unload branch.
            SecondProviderHandle() = DUV_alloc_provider_handle(0);
            RegisterProvider(provider, ProviderVariant::Software);
            RegisterProvider(SecondProviderHandle(), ProviderVariant::Hardware);
        } else {
            // Active providers hold timers, host blocks, the listener and buffers: let them go
            // before the code that owns them does.
            for (ProviderVariant variant : {ProviderVariant::Software, ProviderVariant::Hardware}) {
                if (IsActive(Instance(variant))) Deactivate(Instance(variant));
            }
            DUV_unregister_interface(provider, nullptr, 0, nullptr);
            DUV_unregister_interface(SecondProviderHandle(), nullptr, 0, nullptr);
        }
    } catch (...) {
    }
    return 1;
}

#if defined(_WIN32)
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    // DllMain acts on process attach alone, so per-thread notifications can be switched off.
    if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(instance);
    return TRUE;
}
#endif
