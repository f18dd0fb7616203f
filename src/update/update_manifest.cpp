/*
 * Decides whether a staged update tree is exactly what a signed manifest describes. One path
 * checks the signature over the raw manifest bytes, decodes them strictly and compares the
 * identity with the expected one; the other walks the tree and hashes its files. The two meet in a
 * comparison of path and digest, which relies on the decoder having refused repeated paths. Nearly
 * every refusal is reported as signatureInvalid; a wrong identifier, a wrong version or build and
 * a missing tree have kinds of their own.
 */
#include "update/update_manifest.h"

#include <sys/stat.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>

namespace tarnix {

namespace {

using Json = nlohmann::json;
using Kind = AppUpdateInstallationError::Kind;

std::unexpected<AppUpdateInstallationError> failure(Kind kind) {
    return std::unexpected(AppUpdateInstallationError::of(kind));
}

// Equal counts and the presence of every listed key together mean that the object has exactly
// these keys. Callers test this before they index, since reading an absent key of a constant JSON
// object with [] is undefined.
bool hasOnlyKeys(const Json& object, std::initializer_list<std::string_view> keys) {
    if (!object.is_object() || object.size() != keys.size()) return false;
    return std::all_of(keys.begin(), keys.end(), [&](std::string_view key) { return object.contains(key); });
}

// Upper-case digits are refused because matchFilesToManifest compares this text directly with the
// lower-case output of hexDigest.
bool isLowerHex64(const Json& value) {
    if (!value.is_string()) return false;
    const auto& text = value.get_ref<const std::string&>();
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

std::expected<UpdateManifestFile, AppUpdateInstallationError> fileFrom(const Json& item) {
    if (!hasOnlyKeys(item, {"path", "sha256", "executable"}) || !item["path"].is_string() ||
        !isLowerHex64(item["sha256"]) || !item["executable"].is_boolean())
        return failure(Kind::signatureInvalid);
    UpdateManifestFile file{item["path"].get<std::string>(), item["sha256"].get<std::string>(),
                            item["executable"].get<bool>()};
    if (!isSafeRelativePath(file.path)) return failure(Kind::signatureInvalid);
    return file;
}

struct SignatureFile {
    std::string keyId;
    std::string signature;
};

// With exceptions turned off the parser returns a discarded value for malformed text, which must
// be tested before the fields are touched.
std::optional<SignatureFile> decodeSignatureFile(std::string_view bytes) {
    Json json = Json::parse(bytes, nullptr, false);
    if (json.is_discarded() || !hasOnlyKeys(json, {"keyId", "signature"}) || !json["keyId"].is_string() ||
        !json["signature"].is_string())
        return std::nullopt;
    return SignatureFile{json["keyId"].get<std::string>(), json["signature"].get<std::string>()};
}

// Calls itself for each folder and carries the path so far in the prefix, so the keys of the map
// are relative to the root and joined with "/", as in the manifest: "share", then "share/tarnix",
// then "share/tarnix/install-root".
std::expected<void, AppUpdateInstallationError> hashFolder(const std::filesystem::path& root,
                                                           const std::string& prefix,
                                                           std::map<std::string, std::string>& found) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(root / prefix, error)) {
        const std::string relative = (prefix.empty() ? "" : prefix + "/") + entry.path().filename().string();
        struct stat status {};
        // lstat looks at the entry itself and does not follow a link, so a link to a regular file
        // lands in the refusing branch instead of being hashed as its target.
        if (::lstat(entry.path().c_str(), &status) != 0) return failure(Kind::signatureInvalid);
        if (S_ISDIR(status.st_mode)) {
            if (auto r = hashFolder(root, relative, found); !r) return r;
        } else if (S_ISREG(status.st_mode)) {
            auto digest = sha256HexOfFile(entry.path());
            if (!digest) return failure(Kind::signatureInvalid);
            found[relative] = *digest;
        } else {
            return failure(Kind::signatureInvalid);  // links, devices, sockets, pipes
        }
    }
    // A folder that cannot be opened makes the loop run zero times and sets the error; without
    // this test it would pass for an empty one.
    if (error) return failure(Kind::signatureInvalid);
    return {};
}

}  // namespace

bool isSafeRelativePath(std::string_view path) {
    if (path.empty() || path.front() == '/' || path.find('\\') != std::string_view::npos ||
        path.find('\0') != std::string_view::npos)
        return false;
    size_t start = 0;
    // The bound includes the size itself so that a trailing slash is noticed: for "a/" the second
    // round starts at 2, finds an empty part and refuses the path.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        std::string_view part = path.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        start = end + 1;
    }
    return true;
}

std::expected<UpdateManifest, AppUpdateInstallationError> decodeUpdateManifest(std::string_view text) {
    Json json = Json::parse(text, nullptr, false);
    if (json.is_discarded() || !hasOnlyKeys(json, {"identifier", "version", "buildNumber", "files"}) ||
        !json["identifier"].is_string() || !json["version"].is_string() ||
        !json["buildNumber"].is_number_integer() || !json["files"].is_array())
        return failure(Kind::signatureInvalid);
    UpdateManifest manifest{json["identifier"].get<std::string>(),
                            json["version"].get<std::string>(),
                            json["buildNumber"].get<int64_t>(),
                            {}};
    std::set<std::string> paths;
    for (const auto& item : json["files"]) {
        auto file = fileFrom(item);
        if (!file) return std::unexpected(file.error());
        // Repeated paths have to be refused here, because matchFilesToManifest compares counts: a
        // manifest listing "a" twice would otherwise match a tree of "a" and "b" and leave "b"
        // unnoticed.
        if (!paths.insert(file->path).second) return failure(Kind::signatureInvalid);
        manifest.files.push_back(std::move(*file));
    }
    return manifest;
}

std::expected<UpdateManifest, AppUpdateInstallationError> verifySignedManifest(
    const SignedDocumentVerifier& verifier, std::string_view manifestBytes, std::string_view signatureBytes,
    const UpdateExpectation& expected) {
    auto signature = decodeSignatureFile(signatureBytes);
    if (!signature) return failure(Kind::signatureInvalid);
    // The signature covers the manifest's bytes as they were received, so it is checked on them
    // before any decoding; a manifest that was parsed and written again could differ in spacing or
    // key order.
    if (!verifier.verifyDetached(signature->keyId, manifestBytes, signature->signature))
        return failure(Kind::signatureInvalid);
    auto manifest = decodeUpdateManifest(manifestBytes);
    if (!manifest) return manifest;
    if (manifest->identifier != expected.identifier) return failure(Kind::identityMismatch);
    if (manifest->version != expected.version || manifest->buildNumber != expected.buildNumber)
        return failure(Kind::versionMismatch);
    return manifest;
}

std::expected<void, AppUpdateInstallationError> matchFilesToManifest(
    const std::map<std::string, std::string>& found, const UpdateManifest& manifest) {
    // With distinct manifest paths, equal counts plus a hit for every manifest entry leave no room
    // for an additional file in the tree.
    if (found.size() != manifest.files.size()) return failure(Kind::signatureInvalid);
    for (const auto& file : manifest.files) {
        auto it = found.find(file.path);
        if (it == found.end() || it->second != file.sha256) return failure(Kind::signatureInvalid);
    }
    return {};
}

std::expected<std::map<std::string, std::string>, AppUpdateInstallationError> hashTree(
    const std::filesystem::path& root) {
    struct stat status {};
    // Here too lstat is used, so a root that is itself a symbolic link counts as missing.
    if (::lstat(root.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
        return failure(Kind::applicationMissing);
    std::map<std::string, std::string> found;
    if (auto r = hashFolder(root, "", found); !r) return std::unexpected(r.error());
    return found;
}

}  // namespace tarnix
