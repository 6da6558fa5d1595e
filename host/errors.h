// The host's last error text: what VOK_set_error stores and zau_last_error reads back. The host
// writes its own failures here too, so a client has one place to look.
#pragma once

#include <mutex>
#include <string>
#include <string_view>

namespace zau {

class ErrorText {
public:
    void set(std::string_view text);
    std::string get() const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::string text_;  // guarded by mutex_
};

}  // namespace zau
