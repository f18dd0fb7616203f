// The main of a test program that holds the tests of several files of one folder
// (tarnix_add_test_folder). CTest runs the program once per file, in a process of its own:
//   --tarnix_test_file=NAME.cpp   runs only the tests defined in NAME.cpp (together with any
//                                 --gtest_filter given), and fails when the file has none;
//   --tarnix_test_files=A.cpp,..  runs no test: fails unless every test of the program is
//                                 defined in one of the files named, and each of them defines
//                                 one, so that no test is left out of the per-file runs.
// Without either, the program runs all its tests, as any GoogleTest program does.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::string baseName(const char* path) {
    const std::string_view text = path ? path : "";
    const auto slash = text.find_last_of('/');
    return std::string(slash == std::string_view::npos ? text : text.substr(slash + 1));
}

// Removes --NAME=VALUE from the arguments and returns VALUE (empty when absent).
std::string takeOption(int& argc, char** argv, std::string_view name) {
    const std::string prefix = "--" + std::string(name) + "=";
    std::string value;
    int kept = 0;
    for (int i = 0; i < argc; ++i) {
        if (i > 0 && std::strncmp(argv[i], prefix.c_str(), prefix.size()) == 0) {
            value = argv[i] + prefix.size();
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    argv[argc] = nullptr;
    return value;
}

struct RegisteredTest {
    std::string fullName;
    std::string file;
};

std::vector<RegisteredTest> registeredTests() {
    std::vector<RegisteredTest> tests;
    const auto* unit = ::testing::UnitTest::GetInstance();
    for (int s = 0; s < unit->total_test_suite_count(); ++s) {
        const auto* suite = unit->GetTestSuite(s);
        for (int t = 0; t < suite->total_test_count(); ++t) {
            const auto* info = suite->GetTestInfo(t);
            tests.push_back(
                {std::string(info->test_suite_name()) + "." + info->name(), baseName(info->file())});
        }
    }
    return tests;
}

// Keeps the tests of `file` by excluding every other test through the negative part of the
// filter, so a filter given on the command line still narrows the run.
bool selectFile(const std::string& file) {
    std::string excluded;
    int selected = 0;
    for (const auto& test : registeredTests()) {
        if (test.file == file) {
            ++selected;
        } else {
            excluded += (excluded.empty() ? "" : ":") + test.fullName;
        }
    }
    if (selected == 0) {
        std::fprintf(stderr, "no test of %s in this program\n", file.c_str());
        return false;
    }
    if (excluded.empty()) return true;
    std::string filter = GTEST_FLAG_GET(filter);
    const auto dash = filter.find('-');
    filter = dash == std::string::npos ? filter + "-" + excluded : filter + ":" + excluded;
    GTEST_FLAG_SET(filter, filter);
    return true;
}

bool checkFiles(const std::string& list) {
    std::set<std::string> files;
    for (size_t start = 0; start <= list.size();) {
        const auto comma = std::min(list.find(',', start), list.size());
        if (comma > start) files.insert(list.substr(start, comma - start));
        start = comma + 1;
    }
    std::set<std::string> seen;
    bool ok = true;
    for (const auto& test : registeredTests()) {
        if (files.count(test.file) == 0) {
            std::fprintf(stderr, "%s (%s) is run by no per-file test\n", test.fullName.c_str(),
                         test.file.c_str());
            ok = false;
        }
        seen.insert(test.file);
    }
    for (const auto& file : files) {
        if (seen.count(file) == 0) {
            std::fprintf(stderr, "%s defines no test in this program\n", file.c_str());
            ok = false;
        }
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string file = takeOption(argc, argv, "tarnix_test_file");
    const std::string files = takeOption(argc, argv, "tarnix_test_files");
    ::testing::InitGoogleTest(&argc, argv);
    if (!files.empty()) return checkFiles(files) ? 0 : 1;
    if (!file.empty() && !selectFile(file)) return 1;
    return RUN_ALL_TESTS();
}
