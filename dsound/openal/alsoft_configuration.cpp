#include "dsound/openal/alsoft_configuration.h"

#include <AL/alc.h>
#include <AL/alext.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

namespace dsound {

namespace {

// Sets an environment variable for the scope and puts back what was there.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) {
            setenv(name, value->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedVariable() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

}  // namespace

bool load_alsoft_configuration(const std::string& file, std::string* error) {
    std::error_code ec;
    const std::filesystem::path path = std::filesystem::absolute(file, ec);
    if (ec || !std::filesystem::is_regular_file(path, ec) || !std::ifstream(path).good()) {
        *error = "cannot read the OpenAL Soft configuration " + file;
        return false;
    }
    const std::string folder = path.parent_path().string();
    // A folder that holds no alsoft.conf stands in for the user's and the system's.
    const std::string nowhere = (path.parent_path() / "no-alsoft-conf-here").string();
    {
        // Without HOME neither ~/.alsoftrc nor ~/.config/alsoft.conf is looked for.
        const ScopedVariable home("HOME", std::nullopt);
        const ScopedVariable config_home("XDG_CONFIG_HOME", nowhere);
        const ScopedVariable config_dirs("XDG_CONFIG_DIRS", nowhere);
        const ScopedVariable conf("ALSOFT_CONF", path.string());
        const ScopedVariable dir("ZAU_ALSOFT_DIR", folder);
        // The first device opened makes OpenAL Soft read its configuration.
        auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
            alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
        ALCdevice* device = open ? open(nullptr) : nullptr;
        if (!device) {
            *error = "OpenAL Soft could not open a loopback device";
            return false;
        }
        alcCloseDevice(device);
    }
    return true;
}

}  // namespace dsound
