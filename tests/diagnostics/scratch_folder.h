/*
 * Gives file-based tests a private directory and small helpers to read, write and name files in
 * it. The directory's path depends only on the test name and process id, so a second instance in
 * the same test would wipe the first one's files.
 */
#pragma once
// A fresh folder per test, removed afterwards.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace tarnix::testing {

class ScratchFolder {
  public:
    ScratchFolder() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name =
            std::string("tarnix-diag-") + (info ? info->name() : "test") + "-" + std::to_string(::getpid());
        // Parameterised test names contain slashes; "Reads/0" becomes "Reads_0", which keeps the
        // path a single folder.
        for (char& c : name) {
            if (c == '/') c = '_';
        }
        path_ = std::filesystem::temp_directory_path() / name;
        // Process ids are reused, so a run that was killed may have left files here.
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~ScratchFolder() {
        // The overload taking an error code keeps a failed removal from throwing out of the
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream stream(path, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

inline void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    stream << bytes;
}

// A name the log store gives a rotated file; names sort in the order of n.
inline std::string rotatedLogName(int n) {
    // For n = 7 the timestamp part is 1600000000007 and the last group 000000000007.
    const std::string tail = std::to_string(n);
    return "tarnix-" + std::to_string(1'600'000'000'000 + n) + "-00000000-0000-4000-8000-" +
           std::string(12 - tail.size(), '0') + tail + ".jsonl";
}

}  // namespace tarnix::testing
