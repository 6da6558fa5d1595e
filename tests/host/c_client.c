/* A client written in C99: host/zau.h must compile as C, and its calls, constants, records and
 * defaults must work from C as they do from C++. Exits nonzero, naming the check, on a failure. */
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include "host/zau.h"

/* Takes the host through one whole life from C: startup, a refused and an accepted open, a
   provider module loaded and searched, then unload, close and shutdown. The order matters, since
   each stage relies on the state the one before left. A failed check is printed and counted but
   does not stop the run, so one run can report several, and the count decides the exit code. */
static int failures = 0;

/* Prints the host's last error as well, which may stem from an earlier call when the failed check
   is about a plain value. */
static void check(int ok, const char* what) {
    if (!ok) {
        fprintf(stderr, "c_client: %s (last error: \"%s\")\n", what, zau_last_error());
        ++failures;
    }
}

static int starts_with(const char* text, const char* prefix) {
    return strncmp(text, prefix, strlen(prefix)) == 0;
}

/* The records' layout as a C compiler sees it: the binary contract every client is built to. */
static void check_layout(void) {
    /* Offsets are written in pointer sizes so that one formula serves 32-bit and 64-bit builds:
       ZauDigitalConfig takes 24 + 6 * 8 = 72 bytes with 8-byte pointers and 48 with 4-byte ones. */
    const size_t p = sizeof(void*);
    check(sizeof(ZauStartup) == 8 && offsetof(ZauStartup, ms_start) == 4, "ZauStartup layout");
    check(offsetof(ZauDigitalConfig, speaker_config) == 4 &&
              offsetof(ZauDigitalConfig, renderer) == 8 && offsetof(ZauDigitalConfig, sink) == 12 &&
              offsetof(ZauDigitalConfig, path) == 16 &&
              offsetof(ZauDigitalConfig, wav_float) == 16 + p &&
              offsetof(ZauDigitalConfig, hw3d_buffers) == 20 + p &&
              offsetof(ZauDigitalConfig, resampler) == 24 + p &&
              offsetof(ZauDigitalConfig, frames) == 24 + 2 * p &&
              offsetof(ZauDigitalConfig, frames_user) == 24 + 3 * p &&
              offsetof(ZauDigitalConfig, device) == 24 + 4 * p &&
              offsetof(ZauDigitalConfig, hrtf) == 24 + 5 * p &&
              sizeof(ZauDigitalConfig) == 24 + 6 * p,
          "ZauDigitalConfig layout");
    check(sizeof(InterfaceEntry) == 4 * p && offsetof(InterfaceEntry, name) == p &&
              offsetof(InterfaceEntry, value) == 2 * p &&
              offsetof(InterfaceEntry, subtype) == 3 * p,
          "InterfaceEntry layout");
}

int main(void) {
    ZauStartup startup = zau_startup_defaults();
    ZauDigitalConfig config = zau_digital_config_defaults();
    ZauDigitalConfig zeroed;
    HPROVIDER providers[4];
    const InterfaceEntry* twice;
    const InterfaceEntry* name;
    int32_t module;
    int32_t count;
    int32_t (*twice_function)(int32_t);

    check_layout();
    /* Above the largest signed 32-bit value, so the field has to be unsigned. */
    startup.ms_start = 4000000000u;
    check(startup.clock == ZAU_CLOCK_VIRTUAL, "the default clock is virtual");
    check(zau_startup(&startup) == 1, "zau_startup");
    check(zau_startup(&startup) == 0, "a second zau_startup is refused");

    memset(&zeroed, 0, sizeof zeroed);
    check(zau_open_digital(&zeroed) == 0, "a zeroed configuration is refused");
    check(starts_with(zau_last_error(), "zau_open_digital: rate 0 "), "the refusal names the rate");
    /* Also shows that the refused open left nothing behind that blocks a good one. */
    check(zau_open_digital(&config) == 1, "zau_open_digital with the defaults");
    check(zau_output_rate() == 44100, "the default rate");
    check(strcmp(zau_output_failure(), "") == 0, "no output failure");
    zau_advance(10);
    zau_advance_us(500);
    check(zau_memory_output(NULL, NULL) == 0, "no memory sink, no frames");

    module = zau_load_provider_module(ZAU_GOOD_MODULE);
    check(module > 0, "zau_load_provider_module");
    /* Room for four, so that a surplus provider would show in the count. */
    count = zau_providers(providers, 4);
    check(count == 2, "two providers registered");
    /* Checks do not stop the run, and without a provider the first array element would be
       uninitialized. */
    if (count > 0) {
        twice = zau_find_interface(providers[0], "Good services", "twice", kEntryFunction);
        check(twice != NULL && twice->kind == kEntryFunction, "the function entry is found");
        if (twice != NULL) {
            /* The entry holds the function as a plain value, so the cast has to name its exact
               signature. */
            twice_function = (int32_t(*)(int32_t))twice->value;
            check(twice_function(21) == 42, "the entry's function is called");
        }
        name = zau_interface_entry(providers[0], "Good services", 0);
        check(name != NULL && name->kind == kEntryAttribute && name->subtype == kSubtypeText &&
                  strcmp((const char*)name->value, "Good provider") == 0,
              "the first row is the attribute");
        /* The name exists, but as a function. */
        check(zau_find_interface(providers[0], "Good services", "twice", kEntryAttribute) == NULL,
              "the kind chooses");
    }
    zau_unload_provider_module(module);
    check(zau_providers(NULL, 0) == 0, "nothing registered after the unload");

    zau_close_digital();
    check(zau_output_rate() == 0, "closed");
    zau_shutdown();
    /* The same configuration opened before, so the refusal comes from the shutdown. */
    check(zau_open_digital(&config) == 0, "nothing opens after zau_shutdown");
    return failures == 0 ? 0 : 1;
}
