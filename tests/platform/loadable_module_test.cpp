#include "platform/core/loadable_module.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace tarnix::platform {
namespace {

TEST(LoadableModule, AModuleThatCannotBeLoadedGivesAnErrorThatSaysWhy) {
    // Of this process alone: runs side by side (other builds, other checkouts) clear their own.
    const auto folder = std::filesystem::temp_directory_path() /
                        ("tarnix-loadable-module-test-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);

    // Not in any folder searched: the error names the file and the folders.
    auto missing = moduleSymbol("tarnix-no-such-module", "entry", {folder});
    ASSERT_FALSE(missing.has_value());
    EXPECT_NE(missing.error().find("tarnix-no-such-module.so not found"), std::string::npos)
        << missing.error();
    EXPECT_NE(missing.error().find(folder.string()), std::string::npos) << missing.error();

    // A file that is no shared object: the loader's reason.
    std::ofstream(folder / "tarnix-broken.so") << "not a shared object";
    auto broken = moduleSymbol("tarnix-broken", "entry", {folder});
    ASSERT_FALSE(broken.has_value());
    EXPECT_NE(broken.error().find("tarnix-broken.so: "), std::string::npos) << broken.error();
    std::filesystem::remove_all(folder);
}

TEST(LoadableModule, ModulesAreLookedForBesideTheExecutableThenInTheInstallTreesLibexecFolder) {
    const auto folders = moduleFolders();
    ASSERT_EQ(folders.size(), 2u);
    const auto executable = std::filesystem::read_symlink("/proc/self/exe");
    EXPECT_EQ(folders[0], executable.parent_path());
    EXPECT_EQ(folders[1], (executable.parent_path() / "../libexec/tarnix").lexically_normal());
}

}  // namespace
}  // namespace tarnix::platform
