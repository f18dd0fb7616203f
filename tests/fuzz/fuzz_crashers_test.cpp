// Every input that ever made a fuzz target crash, hang or break a check (kept in
// tests/fuzz/crashers/<target>/) goes through that target again in every unit-test run.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/fuzz_target.h"

namespace tarnix {
namespace {

namespace fs = std::filesystem;

fs::path crashersFolder() {
    const char* source = std::getenv("TARNIX_SOURCE_DIR");
    return fs::path(source ? source : ".") / "tests" / "fuzz" / "crashers";
}

std::vector<uint8_t> readAll(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(FuzzCrashers, EveryKeptInputPassesItsTarget) {
    ASSERT_TRUE(fs::is_directory(crashersFolder())) << crashersFolder();
    int inputs = 0;
    for (const auto& folder : fs::directory_iterator(crashersFolder())) {
        if (!folder.is_directory()) continue;
        const std::string name = folder.path().filename().string();
        const auto target = fuzz::targets().find(name);
        ASSERT_NE(target, fuzz::targets().end()) << "no fuzz target named " << name;
        for (const auto& file : fs::directory_iterator(folder.path())) {
            if (!file.is_regular_file()) continue;
            SCOPED_TRACE(file.path().string());
            const std::vector<uint8_t> bytes = readAll(file.path());
            target->second(bytes);  // a fault aborts the program or trips the sanitizer build
            ++inputs;
        }
    }
    EXPECT_GT(inputs, 0);
}

}  // namespace
}  // namespace tarnix
