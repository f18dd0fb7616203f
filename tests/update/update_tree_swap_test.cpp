/*
 * Runs updates from signed archive to replaced tree inside a scratch folder. The fixture lays out
 * an installed 1.2.0, prepared() unpacks and verifies a 1.3.0 archive, and install then hands the
 * result to a helper program, after which the tests look at the tree, its neighbours and the
 * workspace. Other tests cover refusals, of a shared prefix and of trees owned by a package
 * manager, and the mapping of a privileged command's exit status to an error.
 */
#include "update/update_tree_swap.h"

#include <gtest/gtest.h>

#include <fstream>

#include "update/system_app_update_installer.h"
#include "update_test_support.h"

namespace tarnix {
namespace {

using Kind = AppUpdateInstallationError::Kind;

// A file that cannot be opened reads as an empty string, so callers compare with text that is not
// empty.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Creates the parent folders first, because ofstream does not. Modes are left to the umask, so
// nothing written here is executable.
void writeTree(const std::filesystem::path& root, const std::map<std::string, std::string>& files) {
    for (const auto& [path, content] : files) {
        std::filesystem::create_directories((root / path).parent_path());
        std::ofstream(root / path) << content;
    }
}

// An installed tree at <scratch>/opt/tarnix with the test helper in it, and a prepared
// update of version 1.3.0.
struct SwapFixture : ::testing::Test {
    // Must stay declared before prefix and temporary: members are initialized in declaration
    // order, and both paths are built from scratch.path.
    testing::ScratchFolder scratch;
    testing::TestKey key;
    std::filesystem::path prefix = scratch.path / "opt" / "tarnix";
    std::filesystem::path temporary = scratch.path / "tmp";

    void SetUp() override {
        writeTree(prefix, testing::sampleTree("1.2.0"));
        // sampleTree has put a text file at this path. It is replaced by a program that can run,
        // and copy_file would fail on the existing file without overwrite_existing.
        std::filesystem::copy_file(TARNIX_TEST_HELPER, prefix / "libexec/tarnix/tarnix-update-helper",
                                   std::filesystem::copy_options::overwrite_existing);
    }

    // Each call makes a new installer, so nothing passes from prepare to install except the
    // PreparedAppUpdate and the files on disk. The helper gets the same public key as the
    // verifier, in the form "k1=<key>". The tool paths that do not exist keep the machine's own
    // pkexec and dpkg-query out of the test.
    SystemAppUpdateInstaller installer() {
        return SystemAppUpdateInstaller({prefix,
                                         "com.tarnix.app",
                                         testing::verifierFor(key),
                                         prefix / "libexec/tarnix/tarnix-update-helper",
                                         {"k1=" + key.publicKeyBase64()},
                                         temporary,
                                         {},
                                         "/nonexistent/pkexec",
                                         "/nonexistent/dpkg-query"});
    }

    PreparedAppUpdate prepared() {
        const auto archive = scratch.path / "update.tar";
        testing::writeArchive(archive, testing::signedUpdate(testing::sampleTree(), key).entries);
        // The digest is computed from the archive just written, because prepare compares the two.
        // It cannot be a constant: the key, and with it the signature inside, differs on each run.
        AppUpdateRelease release{"1.3.0", 50, "https://updates.tarnix.test/api/v1/downloads/a",
                                 *sha256HexOfFile(archive), ""};
        return *installer().prepare(archive, release);
    }

    // The list includes the prefix itself, so a clean result is exactly {"tarnix"}. A staged copy
    // or an old tree left beside it would show up as a further name.
    std::vector<std::string> entriesBesidePrefix() const {
        std::vector<std::string> names;
        for (auto& e : std::filesystem::directory_iterator(prefix.parent_path()))
            names.push_back(e.path().filename());
        return names;
    }
};

TEST_F(SwapFixture, InstallsThroughTheHelperAndLeavesNothingBehind) {
    const PreparedAppUpdate update = prepared();
    auto installed = installer().install(update);
    ASSERT_TRUE(installed) << errorDescription(installed.error());
    EXPECT_EQ(readFile(prefix / "bin/tarnix"), testing::sampleTree().at("bin/tarnix"));
    EXPECT_EQ(entriesBesidePrefix(), std::vector<std::string>{"tarnix"});
    EXPECT_FALSE(std::filesystem::exists(update.workspace));
    using std::filesystem::perms;
    // The archive stores this file as 0644, so 0755 has to come from the manifest's executable
    // flag. The mask keeps the setuid, setgid and sticky bits in the comparison, so a stray one
    // fails it too.
    EXPECT_EQ(std::filesystem::status(prefix / "bin/tarnix").permissions() & perms::mask, perms(0755));
    EXPECT_EQ(std::filesystem::status(prefix / kInstallMarker).permissions() & perms::mask, perms(0644));
    EXPECT_EQ(std::filesystem::status(prefix / "share").permissions() & perms::mask, perms(0755));
}

TEST_F(SwapFixture, AStagedFileChangedAfterPreparationLeavesTheInstallUntouched) {
    const PreparedAppUpdate update = prepared();
    // Appends after prepare has already verified the tree, so the change can be caught just by a
    // second check against the signed manifest during installation.
    std::ofstream(update.tree / "bin/tarnix", std::ios::app) << "tampered";
    auto installed = installer().install(update);
    ASSERT_FALSE(installed);
    // The helper's own cause comes back, not a generic refusal.
    EXPECT_EQ(installed.error().kind, Kind::commandFailed);
    EXPECT_NE(installed.error().message.find("does not match its signed manifest"), std::string::npos)
        << installed.error().message;
    EXPECT_EQ(readFile(prefix / "bin/tarnix"), testing::sampleTree("1.2.0").at("bin/tarnix"));
    EXPECT_EQ(entriesBesidePrefix(), std::vector<std::string>{"tarnix"});
    // The workspace is removed after a failed installation as well as after a successful one.
    EXPECT_FALSE(std::filesystem::exists(update.workspace));
}

TEST_F(SwapFixture, RefusesATreeThatIsNotOurs) {
    const PreparedAppUpdate update = prepared();
    // The install marker is still in place here, so the extra folder alone must be enough for the
    // refusal.
    std::filesystem::create_directories(prefix / "lib");  // a shared prefix such as /usr/local
    EXPECT_EQ(installer().install(update).error().kind, Kind::currentApplicationUnavailable);
    auto verifier = testing::verifierFor(key);
    // Calls the swap directly, past the installer's checks, with the scratch folder as the tree to
    // replace. The refusal must therefore come from swapInstalledTree itself.
    TreeSwapRequest request{
        update.tree, update.manifest, update.signature, scratch.path, "x", {"com.tarnix.app", "1.3.0", 50}};
    EXPECT_FALSE(swapInstalledTree(request, *verifier));  // no install marker
}

// A package manager's tree is refused whichever of dpkg, rpm or pacman owns it; a tool that
// disowns the binary, or is absent, leaves the tree installable.
TEST_F(SwapFixture, RefusesATreeAPackageManagerOwns) {
    const std::string binary = (prefix / "bin/tarnix").string();
    // A stand-in tool that owns the binary when asked with `query`, and nothing otherwise.
    auto tool = [&](const std::string& name, const std::string& query, bool owns) {
        const auto path = scratch.path / "tools" / name;
        std::filesystem::create_directories(path.parent_path());
        // The script exits with 0 or 1 when asked the expected question about this binary, and
        // with 2 for other arguments, so a wrong query is not taken for ownership. The stream is a
        // temporary that closes at the end of the statement; Linux refuses to execute a file that
        // is still open for writing.
        std::ofstream(path) << "#!/bin/sh\n[ \"$1\" = \"" << query << "\" ] && [ \"$2\" = \"" << binary
                            << "\" ] && exit " << (owns ? 0 : 1) << "\nexit 2\n";
        std::filesystem::permissions(path, std::filesystem::perms(0755));
        return path.string();
    };
    const struct {
        const char* owner;  // the tool that owns the binary, or none
        bool refused;
    } cases[] = {{"dpkg-query", true}, {"rpm", true}, {"pacman", true}, {"none", false}};
    for (const auto& c : cases) {
        SystemAppUpdateInstallerConfiguration configuration{prefix,
                                                            "com.tarnix.app",
                                                            testing::verifierFor(key),
                                                            prefix / "libexec/tarnix/tarnix-update-helper",
                                                            {},
                                                            temporary,
                                                            {}};
        // std::string makes this a comparison of texts and not of pointers. The three scripts are
        // rewritten for each case, so the owner of the previous case does not linger.
        configuration.dpkgQueryPath = tool("dpkg-query", "-S", c.owner == std::string("dpkg-query"));
        configuration.rpmPath = tool("rpm", "-qf", c.owner == std::string("rpm"));
        configuration.pacmanPath = tool("pacman", "-Qo", c.owner == std::string("pacman"));
        auto installable = SystemAppUpdateInstaller(configuration).checkInstallable();
        EXPECT_EQ(!installable, c.refused) << c.owner;
        if (c.refused) {
            EXPECT_EQ(installable.error().kind, Kind::packageManaged) << c.owner;
        }
    }
}

TEST(PrivilegedInstallation, ReportsItsOwnCause) {
    using Step = InstallStep;
    auto outcome = [](int status, std::string error) {
        return privilegedInstallationOutcome({status, "", std::move(error)});
    };
    EXPECT_EQ(outcome(0, ""), Step{});
    // pkexec exits with 126 when the user dismisses the dialog and with 127 when authorization is
    // not obtained, which is why these two do not end up as plain command failures.
    EXPECT_EQ(outcome(126, "").error().kind, Kind::cancelled);
    EXPECT_EQ(outcome(127, "Not authorized").error().kind, Kind::permissionDenied);
    EXPECT_EQ(outcome(1, "  the copied update does not match its signed manifest\n").error(),
              AppUpdateInstallationError::failed("the copied update does not match its signed manifest"));
    // Blank error output counts as none, so the message falls back to the exit status.
    EXPECT_EQ(outcome(3, " \n").error(),
              AppUpdateInstallationError::failed("The update command failed (status 3)."));
}

}  // namespace
}  // namespace tarnix
