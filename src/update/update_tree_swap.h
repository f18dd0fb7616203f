#pragma once
// The install step the helper program runs: copies the staged tree beside the installed
// one under a hidden name, verifies the copy once more (the manifest's signature by a key of
// the build's table, identity, version and build, and exactly the manifest's files with
// their digests), then exchanges the two trees in one rename and removes the old one. On any
// failure before the exchange the installed tree is untouched and the copy is removed.

#include <expected>
#include <filesystem>
#include <string>

#include "update/signed_document_verifier.h"
#include "update/update_manifest.h"

namespace tarnix {

struct TreeSwapRequest {
    std::filesystem::path stagedTree;
    std::filesystem::path manifest;
    std::filesystem::path signature;
    std::filesystem::path target;  // the installed tree (the install prefix)
    std::string suffix;            // makes the hidden names beside the target unique
    UpdateExpectation expected;
    bool privileged = false;  // the copy is given to root
};

// The error text says what failed, for the helper's standard error.
std::expected<void, std::string> swapInstalledTree(const TreeSwapRequest& request,
                                                   const SignedDocumentVerifier& verifier);

}  // namespace tarnix
