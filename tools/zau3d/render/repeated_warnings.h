// While a device is stuck the provider warns of its stuck cursor at every restart of every voice,
// several times a second each: enough to bury everything else on the terminal. While a filter
// lives, standard error goes through it: that warning is passed at most once a second, with a line
// saying how many were held back (quiet: never); everything else passes at once.
#pragma once

#include <chrono>
#include <string>
#include <thread>

namespace zau3d {

class RepeatedWarningFilter {
public:
    static constexpr std::chrono::seconds kInterval{1};

    // Without a pipe, standard error stays as it is.
    explicit RepeatedWarningFilter(bool quiet = false);
    ~RepeatedWarningFilter();
    RepeatedWarningFilter(const RepeatedWarningFilter&) = delete;
    RepeatedWarningFilter& operator=(const RepeatedWarningFilter&) = delete;

private:
    void pass_through();
    void line(const std::string& text);
    void write_out(const std::string& text) const;

    bool quiet_;
    int original_ = -1;  // standard error as it was
    int read_end_ = -1;
    std::thread reader_;
    // The reader's own: what it holds of a line, the last warning passed, how many held back.
    std::chrono::steady_clock::time_point last_passed_{};
    bool passed_any_ = false;
    unsigned held_ = 0;
};

}  // namespace zau3d
