// The user's own OpenAL Soft configuration (~/.alsoftrc, the XDG folders, ALSOFT_CONF) must not
// change what these tests measure: it is hidden before any device is opened, which is when
// OpenAL Soft reads it.
#include <cstdlib>

namespace {

[[maybe_unused]] const bool kUserConfigurationHidden = [] {
    const char* nowhere = "/nonexistent/zau-test-home";
    setenv("HOME", nowhere, 1);
    setenv("XDG_CONFIG_HOME", nowhere, 1);
    setenv("XDG_CONFIG_DIRS", nowhere, 1);
    unsetenv("ALSOFT_CONF");
    return true;
}();

}  // namespace
