#pragma once
// Safe extraction of an update archive (a compressed tar read with libarchive) into a
// private workspace. Only folders and regular files are written, every path is a relative
// path of plain names ("./" prefixes aside), nothing is ever written through a link, an
// existing entry is never overwritten, and the entry count and the bytes written are
// bounded, so a hostile archive cannot write outside the workspace or fill the disk. Every
// tree file is hashed while it is written.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <string>

#include "update/app_update_installation_error.h"

namespace tarnix {

struct UpdateArchiveLimits {
    uint64_t maxEntries = 10'000;
    uint64_t maxTotalBytes = 2ull << 30;  // of all tree files together
    uint64_t maxMetadataBytes = 1 << 20;  // manifest and signature, each
};

struct ExtractedUpdate {
    std::filesystem::path tree;                // workspace/tree
    std::map<std::string, std::string> files;  // tree-relative path to SHA-256
    std::string manifestBytes;
    std::string signatureBytes;
};

// Extracts into workspace (an existing, empty, private folder). Refused entries and
// unreadable archives give invalidArchive; a missing manifest, signature or tree gives
// applicationMissing. What was written stays for the caller to remove with the workspace.
std::expected<ExtractedUpdate, AppUpdateInstallationError> extractUpdateArchive(
    const std::filesystem::path& archive, const std::filesystem::path& workspace,
    const UpdateArchiveLimits& limits = {});

}  // namespace tarnix
