#pragma once
// The manifest of an update archive: the identifier, version and build it carries and the
// SHA-256 of every file of the install tree, signed with Ed25519 by a key of the build's key
// table (a detached signature beside it). An archive holds "manifest.json", "manifest.sig"
// and the install tree below "tree/".

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "update/app_update_installation_error.h"
#include "update/signed_document_verifier.h"

namespace tarnix {

inline constexpr std::string_view kManifestName = "manifest.json";
inline constexpr std::string_view kManifestSignatureName = "manifest.sig";
inline constexpr std::string_view kTreeName = "tree";
// The marker file every install tree carries; a folder without it is never replaced.
inline constexpr const char* kInstallMarker = "share/tarnix/install-root";

struct UpdateManifestFile {
    std::string path;  // relative to the tree, "/"-separated
    std::string sha256;
    bool executable = false;

    friend bool operator==(const UpdateManifestFile&, const UpdateManifestFile&) = default;
};

struct UpdateManifest {
    std::string identifier;
    std::string version;
    int64_t buildNumber = 0;
    std::vector<UpdateManifestFile> files;
};

// A relative path of plain names: no leading "/", no empty, "." or ".." component, no
// backslash or NUL.
bool isSafeRelativePath(std::string_view path);

std::expected<UpdateManifest, AppUpdateInstallationError> decodeUpdateManifest(std::string_view json);

// What a prepared update must match: the running build's identifier and the release's
// version and build number.
struct UpdateExpectation {
    std::string identifier;
    std::string version;
    int64_t buildNumber = 0;
};

// Signature by a key of the verifier's table, then the strict manifest and its identity.
std::expected<UpdateManifest, AppUpdateInstallationError> verifySignedManifest(
    const SignedDocumentVerifier& verifier, std::string_view manifestBytes, std::string_view signatureBytes,
    const UpdateExpectation& expected);

// The files found (path to SHA-256) must be exactly the manifest's, with its digests.
std::expected<void, AppUpdateInstallationError> matchFilesToManifest(
    const std::map<std::string, std::string>& found, const UpdateManifest& manifest);

// Walks a staged tree (no symbolic links, only folders and regular files) and hashes every
// file; the error names the first entry that is refused.
std::expected<std::map<std::string, std::string>, AppUpdateInstallationError> hashTree(
    const std::filesystem::path& root);

}  // namespace tarnix
