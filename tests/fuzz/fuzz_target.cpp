/*
 * Keeps the table of targets, the abort that turns a failed property into a crash, and the
 * temporary folder; the table and the folder are built on first use.
 */
#include "fuzz/fuzz_target.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace tarnix::fuzz {

std::map<std::string, Target>& targets() {
    // A function-local static, because Registration objects in other source files insert during
    // static initialization, in no fixed order between files.
    static std::map<std::string, Target> all;
    return all;
}

void check(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

namespace {
struct Scratch {
    std::string path;
    Scratch() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tarnix-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("no scratch folder");
        path = pattern;
    }
    ~Scratch() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};
}  // namespace

const std::string& scratchFolder() {
    static Scratch scratch;
    return scratch.path;
}

}  // namespace tarnix::fuzz
