/*
 * Checks the way of an update from archive file to staged tree. The first tests unpack small
 * archives into a workspace and look at the hashes, the refusals and the limits of
 * extractUpdateArchive. The installer tests build on the same fixture and go through prepare,
 * which adds the archive digest, the manifest signature, and the identity and version checks.
 * Refused updates have to leave nothing behind, so the tests also look at the folders on disk.
 */
#include "update/update_archive.h"

#include <gtest/gtest.h>

#include <fstream>

#include "update/system_app_update_installer.h"
#include "update_test_support.h"

namespace tarnix {
namespace {

using Kind = AppUpdateInstallationError::Kind;
using testing::ArchiveEntry;

// The workspace and the outside folder are siblings in the scratch folder, so a path that climbs
// out of the workspace has a real place to land where the tests can see it. The scratch folder is
// declared first because the paths are built from it.
struct ArchiveFixture : ::testing::Test {
    testing::ScratchFolder scratch;
    testing::TestKey key;
    std::filesystem::path archive = scratch.path / "update.tar";
    std::filesystem::path workspace = scratch.path / "workspace";
    std::filesystem::path outside = scratch.path / "outside";

    void SetUp() override {
        std::filesystem::create_directories(workspace);
        std::filesystem::create_directories(outside);
    }

    // Replaces the archive file but does not empty the workspace. A test that extracts more than
    // once has to clear it in between, or files from the last run may get in the way.
    std::expected<ExtractedUpdate, AppUpdateInstallationError> extract(
        const std::vector<ArchiveEntry>& entries, UpdateArchiveLimits limits = {}) {
        testing::writeArchive(archive, entries);
        return extractUpdateArchive(archive, workspace, limits);
    }
};

TEST_F(ArchiveFixture, ExtractsAndHashesTheTree) {
    auto parts = testing::signedUpdate(testing::sampleTree(), key);
    auto extracted = extract(parts.entries);
    ASSERT_TRUE(extracted);
    EXPECT_EQ(extracted->manifestBytes, parts.manifest);
    // The map is keyed by the path inside the tree, without the leading "tree/" of the archive
    // entry.
    EXPECT_EQ(extracted->files.at("bin/tarnix"), sha256Hex(testing::sampleTree().at("bin/tarnix")));
    // Equal sizes show that the manifest, its signature and the folders are not counted among the
    // files.
    EXPECT_EQ(extracted->files.size(), testing::sampleTree().size());
}

TEST_F(ArchiveFixture, RefusesHostileEntriesWithoutWritingOutside) {
    auto base = testing::signedUpdate(testing::sampleTree(), key).entries;
    // Starts from a complete, correctly signed archive, so the entry added at the end is the sole
    // reason to refuse it.
    const struct {
        const char* name;
        ArchiveEntry entry;
    } cases[] = {
        {"parent component", {"tree/../../outside/evil", "x"}},
        {"absolute path", {(outside / "evil").string(), "x"}},
        {"symlink out", {"tree/bin/link", "", AE_IFLNK, outside.string()}},
        {"relative symlink out", {"tree/link", "", AE_IFLNK, "../../outside"}},
        {"hard link", {"tree/bin/hard", "", AE_IFREG, "tree/bin/tarnix"}},
        {"device", {"tree/dev", "", AE_IFCHR}},
        {"fifo", {"tree/fifo", "", AE_IFIFO}},
        {"entry outside the tree", {"extra.txt", "x"}},
        {"second copy of a file", {"tree/bin/tarnix", "replaced"}},
        {"second manifest", {"manifest.json", "{}"}},
    };
    for (const auto& c : cases) {
        // An emptied workspace makes sure that the refusal is not caused by files of the case
        // before.
        std::filesystem::remove_all(workspace);
        std::filesystem::create_directories(workspace);
        auto entries = base;
        entries.push_back(c.entry);
        auto result = extract(entries);
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error().kind, Kind::invalidArchive) << c.name;
        // The error alone is not enough: an entry could be written first and refused afterwards.
        EXPECT_TRUE(std::filesystem::is_empty(outside)) << c.name;
    }
}

TEST_F(ArchiveFixture, LimitsAndMissingParts) {
    auto entries = testing::signedUpdate(testing::sampleTree(), key).entries;
    // The limit not named keeps its default, so each of these two calls runs into one limit.
    EXPECT_EQ(extract(entries, {.maxEntries = 3}).error().kind, Kind::invalidArchive);
    std::filesystem::remove_all(workspace);
    std::filesystem::create_directories(workspace);
    EXPECT_EQ(extract(entries, {.maxTotalBytes = 10}).error().kind, Kind::invalidArchive);
    std::filesystem::remove_all(workspace);
    std::filesystem::create_directories(workspace);
    // A well-formed archive without a manifest is reported as a missing application, not as a
    // broken archive.
    EXPECT_EQ(extract({{"tree", "", AE_IFDIR}, {"tree/a", "x"}}).error().kind, Kind::applicationMissing);
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // archive is read.
    std::ofstream(archive) << "not an archive";
    EXPECT_EQ(extractUpdateArchive(archive, workspace).error().kind, Kind::invalidArchive);
}

TEST_F(ArchiveFixture, ReadsGzipAndNoOtherCompression) {
    const auto entries = testing::signedUpdate(testing::sampleTree(), key).entries;
    const struct {
        const char* name;
        // A libarchive function that sets the compression of the archive being written. The
        // content is the same in the three cases, so the filter decides the result.
        int (*filter)(struct archive*);
        bool readable;
    } cases[] = {
        {"gzip", archive_write_add_filter_gzip, true},
        {"xz", archive_write_add_filter_xz, false},
        {"compress", archive_write_add_filter_compress, false},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(workspace);
        std::filesystem::create_directories(workspace);
        testing::writeArchive(archive, entries, c.filter);
        auto result = extractUpdateArchive(archive, workspace);
        EXPECT_EQ(bool(result), c.readable) << c.name;
        if (!c.readable) {
            EXPECT_EQ(result.error().kind, Kind::invalidArchive) << c.name;
        }
    }
}

// Adds an installer and the release it is asked to prepare. Version 1.3.0 and build 50 match what
// signedUpdate makes by default; the digest stays empty until a test fills it in.
struct InstallerFixture : ArchiveFixture {
    std::filesystem::path temporary = scratch.path / "tmp";
    AppUpdateRelease release{"1.3.0", 50, "https://updates.tarnix.test/api/v1/downloads/a", "", ""};

    SystemAppUpdateInstaller installer() {
        return SystemAppUpdateInstaller(
            {scratch.path / "prefix", "com.tarnix.app", testing::verifierFor(key), "", {}, temporary, {}});
    }
    // Takes the digest from the archive just written, so even an altered archive gets past the
    // checksum and has to be caught by the manifest checks behind it.
    std::expected<PreparedAppUpdate, AppUpdateInstallationError> prepare(
        const std::vector<ArchiveEntry>& entries) {
        testing::writeArchive(archive, entries);
        release.sha256 = *sha256HexOfFile(archive);
        return installer().prepare(archive, release);
    }
    // Looks for content, not for the folder itself: an empty com.tarnix.update folder counts as
    // cleaned up.
    bool workspaceLeft() const {
        return std::filesystem::exists(temporary / "com.tarnix.update") &&
               !std::filesystem::is_empty(temporary / "com.tarnix.update");
    }
};

TEST_F(InstallerFixture, PreparesAVerifiedStagedTree) {
    auto prepared = prepare(testing::signedUpdate(testing::sampleTree(), key).entries);
    ASSERT_TRUE(prepared) << errorDescription(prepared.error());
    EXPECT_EQ(prepared->version, "1.3.0");
    EXPECT_EQ(prepared->buildNumber, 50);
    EXPECT_TRUE(std::filesystem::exists(prepared->tree / "bin/tarnix"));
    EXPECT_TRUE(std::filesystem::exists(prepared->manifest));
    // The tree has to be runnable as staged, so the owner's execute bit must survive the
    // extraction.
    const auto mode = std::filesystem::status(prepared->tree / "bin/tarnix").permissions();
    EXPECT_NE(mode & std::filesystem::perms::owner_exec, std::filesystem::perms::none);
}

TEST_F(InstallerFixture, RefusesTamperedUpdatesAndRemovesTheWorkspace) {
    testing::TestKey stranger;
    const auto tree = testing::sampleTree();
    auto tamperedFile = testing::signedUpdate(tree, key);
    tamperedFile.entries.back().content += "!";  // one byte more in a file, archive digest updated
    auto extraFile = testing::signedUpdate(tree, key);
    extraFile.entries.push_back({"tree/bin/extra", "x"});
    auto missingFile = testing::signedUpdate(tree, key);
    // The manifest still lists the file removed here, so the comparison has to work both ways: no
    // file too many and none too few.
    missingFile.entries.pop_back();
    auto otherIdentity = testing::signedUpdate(tree, key);
    otherIdentity.manifest = testing::manifestFor(tree, "1.3.0", 50, "com.other.app");
    // Entry 0 holds the manifest and entry 1 its signature. Both are replaced together, so the
    // signature is valid and the refusal comes from the identity.
    otherIdentity.entries[0].content = otherIdentity.manifest;
    otherIdentity.entries[1].content =
        "{\"keyId\":\"k1\",\"signature\":\"" + encodeBase64(key.sign(otherIdentity.manifest)) + "\"}";
    // The expected kinds separate content that does not fit the signed manifest from a properly
    // signed update that is not the one asked for. Build 51 instead of 50 is enough for a
    // mismatch, even though it is newer.
    const struct {
        const char* name;
        std::vector<ArchiveEntry> entries;
        Kind expected;
    } cases[] = {
        {"file changed", tamperedFile.entries, Kind::signatureInvalid},
        {"extra file", extraFile.entries, Kind::signatureInvalid},
        {"missing file", missingFile.entries, Kind::signatureInvalid},
        {"signed by a stranger", testing::signedUpdate(tree, stranger).entries, Kind::signatureInvalid},
        {"other identity", otherIdentity.entries, Kind::identityMismatch},
        {"other version", testing::signedUpdate(tree, key, "1.3.1", 50).entries, Kind::versionMismatch},
        {"other build", testing::signedUpdate(tree, key, "1.3.0", 51).entries, Kind::versionMismatch},
    };
    for (const auto& c : cases) {
        auto prepared = prepare(c.entries);
        ASSERT_FALSE(prepared) << c.name;
        EXPECT_EQ(prepared.error().kind, c.expected) << c.name;
        EXPECT_FALSE(workspaceLeft()) << c.name;
    }
}

TEST_F(InstallerFixture, ChecksTheArchiveDigestFirst) {
    testing::writeArchive(archive, testing::signedUpdate(testing::sampleTree(), key).entries);
    release.sha256 = *sha256HexOfFile(archive);
    {
        // The digest was taken before this byte is changed. The inner block closes the file, so
        // that the change is on disk when prepare reads it.
        std::fstream file(archive, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(20);
        file.put('\x7f');
    }
    EXPECT_EQ(installer().prepare(archive, release).error().kind, Kind::checksumMismatch);
    // The archive is still the altered one, so invalidDownload instead of checksumMismatch shows
    // that the form of the digest is checked before its value.
    release.sha256 = "xyz";
    EXPECT_EQ(installer().prepare(archive, release).error().kind, Kind::invalidDownload);
    // Neither refusal got as far as creating the workspace folder, so nothing was unpacked.
    EXPECT_FALSE(std::filesystem::exists(temporary / "com.tarnix.update"));
}

}  // namespace
}  // namespace tarnix
