// A progress bar on standard error, drawn only when that is a terminal.
#pragma once

#include <string>

namespace zau3d {

class ProgressBar {
public:
    // `enabled` false draws nothing; true draws only if standard error is a terminal.
    ProgressBar(std::string label, bool enabled);
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    void update(double fraction);
    void finish();

private:
    std::string label_;
    bool active_;
    int shown_ = -1;  // per mille last drawn
};

}  // namespace zau3d
