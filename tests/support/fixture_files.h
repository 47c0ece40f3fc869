#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace quarrow::testing {

// The folder of the build's generated workbooks, or one of its sub-folders.
inline std::filesystem::path fixture_dir(const std::string& sub = {}) {
    const std::filesystem::path dir(QUARROW_FIXTURE_DIR);
    return sub.empty() ? dir : dir / sub;
}

// Runs a script of tests/fixtures that writes workbooks into `dir`, unless `made` (one of the files
// it writes) is there already. CTest runs the scripts before the tests; this makes a direct run of
// a test binary work too.
inline ::testing::AssertionResult make_fixtures(const std::string& script, const std::filesystem::path& dir,
                                                const std::string& made = {}) {
    if (!made.empty() && std::filesystem::exists(dir / made)) return ::testing::AssertionSuccess();
    const std::string command = std::string("/usr/bin/python3 '") + QUARROW_SOURCE_DIR + "/tests/fixtures/" + script +
                                "' '" + dir.string() + "'";
    if (std::system(command.c_str()) == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the fixture script failed: " << command;
}

// A path in a temporary folder of this test process's own.
inline std::string temp_path(const std::string& name) {
    const auto dir = std::filesystem::path(::testing::TempDir()) / ("quarrow-tests-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return (dir / name).string();
}

// Writes bytes to such a path and returns the path.
inline std::string write_file(const std::string& name, const std::string& bytes) {
    const std::string path = temp_path(name);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

}  // namespace quarrow::testing
