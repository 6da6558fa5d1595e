// Runs the built zau3d program in a scratch folder and reads back what it wrote.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tools/zau3d/pictures/wav_levels.h"

namespace zau3d_test {

struct ProgramRun {
    int status = -1;  // exit status; -1 if it did not exit normally
    std::string out;
    std::string err;
};

// One source of a --report file.
struct ReportedSource {
    std::string name;
    std::vector<double> starts;
    std::vector<double> ends;
};

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::filesystem::path file(const std::string& name) const { return dir_ / name; }
    std::string write_file(const std::string& name, const std::string& text) const;
    // `environment` adds NAME=VALUE entries to the program's environment.
    ProgramRun run(const std::vector<std::string>& args,
                   const std::vector<std::string>& environment = {}) const;

    // Renders `scene` (TOML text) to out.wav with a report; fails the test if the program does.
    zau3d::Wav render(const std::string& scene, std::vector<ReportedSource>* report = nullptr,
                      const std::vector<std::string>& extra = {}) const;

    static std::vector<ReportedSource> read_report(const std::filesystem::path& path);
    static nlohmann::json read_json(const std::filesystem::path& path);

private:
    std::filesystem::path dir_;
};

}  // namespace zau3d_test
