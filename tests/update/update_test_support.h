/*
 * Builds matching sets of key, manifest, signature and archive, so that a test can run the real
 * verification on data it made itself. A map of paths to contents goes through manifestFor, which
 * hashes it, then signedUpdate, which signs that exact text and lists the archive entries, and
 * writeArchive puts them on disk. verifierFor accepts signatures of the same TestKey under the id
 * "k1", the id that signedUpdate writes and envelopeFor uses by default.
 */
#pragma once
// Test keys made at run time, signed envelopes and policies, and tar archives written with
// libarchive, shared by the self-update tests.

#include <archive.h>
#include <archive_entry.h>
#include <openssl/evp.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "update/signed_document_verifier.h"
#include "update/update_crypto.h"
#include "update/update_manifest.h"
#include "update/update_policy.h"

namespace tarnix::testing {

inline const ServiceEndpoint kEndpoint{"updates.tarnix.test", 443};

// Each object generates its own Ed25519 pair, so a signature checks out just against the public
// key of the same object. A second TestKey therefore serves as a wrong key. The unique_ptr makes
// the class movable but not copyable.
class TestKey {
  public:
    TestKey() {
        // The pointer must start as null: EVP_PKEY_keygen then allocates the key, and key_ takes
        // ownership of it below.
        EVP_PKEY* key = nullptr;
        EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
        EVP_PKEY_keygen_init(context);
        EVP_PKEY_keygen(context, &key);
        EVP_PKEY_CTX_free(context);
        key_.reset(key);
    }
    std::string publicKeyBase64() const {
        unsigned char raw[32];
        // Holds the buffer size on the way in and the number of bytes written on the way out. The
        // result is the bare 32-byte key, without a DER or PEM wrapping.
        size_t length = sizeof raw;
        EVP_PKEY_get_raw_public_key(key_.get(), raw, &length);
        return encodeBase64(std::string(reinterpret_cast<char*>(raw), length));
    }
    std::string sign(std::string_view message) const {
        unsigned char signature[64];
        size_t length = sizeof signature;
        EVP_MD_CTX* context = EVP_MD_CTX_new();
        // The digest argument is null because Ed25519 does its own hashing and OpenSSL refuses a
        // separate digest for it. For the same reason the message goes through the one-shot
        // EVP_DigestSign and not through update calls.
        EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key_.get());
        EVP_DigestSign(context, signature, &length, reinterpret_cast<const unsigned char*>(message.data()),
                       message.size());
        EVP_MD_CTX_free(context);
        return std::string(reinterpret_cast<char*>(signature), length);
    }

  private:
    struct Free {
        void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
    };
    std::unique_ptr<EVP_PKEY, Free> key_;
};

// The signature covers the raw document, not its Base64 form. Passing another keyId gives an
// envelope whose key verifierFor does not list.
inline SignedEnvelope envelopeFor(std::string_view document, const TestKey& key, std::string keyId = "k1") {
    return {std::move(keyId), encodeBase64(document), encodeBase64(key.sign(document))};
}

// Dereferences the parse result unchecked, so the argument must be a valid strict timestamp ending
// in Z.
inline platform::Date at(const char* timestamp) {
    return *parseStrictUTCTimestamp(timestamp);
}

// The policy lasts 15 minutes (900 seconds) from generatedAt and gets no requirements here; tests
// add their own. The digest has the 64 characters of a hex SHA-256 but belongs to no archive, so a
// test that prepares an update needs a release with a computed digest.
inline AppUpdatePolicy samplePolicy(platform::Date generatedAt) {
    AppUpdatePolicy policy;
    policy.schemaVersion = 1;
    policy.generatedAt = generatedAt;
    policy.expiresAt = generatedAt + std::chrono::seconds(900);
    policy.latest = {"1.3.0", 50, "https://updates.tarnix.test/api/v1/downloads/tarnix-1.3.0.tar.gz",
                     std::string(64, 'a'), "- Faster"};
    return policy;
}

struct ArchiveEntry {
    // A path and a content alone make a regular file. A link on a regular file turns the entry
    // into a hard link, and writeArchive then ignores the content.
    ArchiveEntry(std::string entryPath, std::string entryContent = {}, unsigned entryType = AE_IFREG,
                 std::string linkTarget = {})
        : path(std::move(entryPath)),
          content(std::move(entryContent)),
          type(entryType),
          link(std::move(linkTarget)) {}
    std::string path;
    std::string content;
    unsigned type = AE_IFREG;
    std::string link;  // symlink target or hardlink source
};

// Compressed by `filter` (archive_write_add_filter_gzip as the release packaging does).
inline void writeArchive(const std::filesystem::path& path, const std::vector<ArchiveEntry>& entries,
                         int (*filter)(struct archive*) = archive_write_add_filter_gzip) {
    struct archive* writer = archive_write_new();
    // libarchive wants the filter and the format chosen before the file is opened.
    filter(writer);
    archive_write_set_format_pax_restricted(writer);
    archive_write_open_filename(writer, path.c_str());
    for (const auto& e : entries) {
        struct archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.path.c_str());
        archive_entry_set_filetype(entry, e.type);
        // Files are stored as 0644 even below bin/, so an executable bit on an installed file
        // cannot have come from the archive.
        archive_entry_set_perm(entry, e.type == AE_IFDIR ? 0755 : 0644);
        if (e.type == AE_IFLNK) archive_entry_set_symlink(entry, e.link.c_str());
        if (e.type == AE_IFREG && !e.link.empty()) archive_entry_set_hardlink(entry, e.link.c_str());
        // The size goes into the header, which precedes the data, so it must be set first and
        // match what is written. Folders and links carry no data and declare 0.
        archive_entry_set_size(entry,
                               e.type == AE_IFREG && e.link.empty() ? la_int64_t(e.content.size()) : 0);
        archive_write_header(writer, entry);
        if (e.type == AE_IFREG && e.link.empty())
            archive_write_data(writer, e.content.data(), e.content.size());
        archive_entry_free(entry);
    }
    // Closing writes the end of the archive and flushes the filter; the file is not complete
    // before this.
    archive_write_close(writer);
    archive_write_free(writer);
}

// A signed update of the given files (path to content), as the release packaging makes it.
struct UpdateArchiveParts {
    std::string manifest;
    std::string signature;
    std::vector<ArchiveEntry> entries;
};

// Paths and versions are pasted in unescaped, so they must hold no quotes or backslashes. The map
// iterates in sorted order, which makes the text the same for the same files. For instance,
// bin/tarnix gets "executable":true and share/applications/tarnix.desktop gets false.
inline std::string manifestFor(const std::map<std::string, std::string>& files, const std::string& version,
                               int64_t build, const std::string& identifier = "com.tarnix.app") {
    std::string json = "{\"identifier\":\"" + identifier + "\",\"version\":\"" + version +
                       "\",\"buildNumber\":" + std::to_string(build) + ",\"files\":[";
    bool first = true;
    for (const auto& [path, content] : files) {
        json += std::string(first ? "" : ",") + "{\"path\":\"" + path + "\",\"sha256\":\"" +
                sha256Hex(content) + "\",\"executable\":" + (path.starts_with("bin/") ? "true" : "false") +
                "}";
        first = false;
    }
    return json + "]}";
}

inline UpdateArchiveParts signedUpdate(const std::map<std::string, std::string>& files, const TestKey& key,
                                       const std::string& version = "1.3.0", int64_t build = 50) {
    UpdateArchiveParts parts;
    parts.manifest = manifestFor(files, version, build);
    // The signature is made over the same bytes that go into manifest.json; changing
    // parts.manifest afterwards breaks the match.
    parts.signature = "{\"keyId\":\"k1\",\"signature\":\"" + encodeBase64(key.sign(parts.manifest)) + "\"}";
    parts.entries.push_back({"manifest.json", parts.manifest});
    parts.entries.push_back({"manifest.sig", parts.signature});
    // Just the top folder gets an entry of its own. Folders below it, such as tree/bin, are
    // implied by the file paths.
    parts.entries.push_back({"tree", "", AE_IFDIR});
    for (const auto& [path, content] : files) parts.entries.push_back({"tree/" + path, content});
    return parts;
}

// The version appears in bin/tarnix alone, so reading that file tells which tree is installed. The
// helper here is plain text and cannot run.
inline std::map<std::string, std::string> sampleTree(const std::string& version = "1.3.0") {
    return {{"bin/tarnix", "#!/bin/sh\necho " + version + "\n"},
            {"libexec/tarnix/tarnix-update-helper", "helper"},
            {"share/applications/tarnix.desktop", "[Desktop Entry]\n"},
            {kInstallMarker, "tarnix install tree\n"}};
}

inline std::shared_ptr<const SignedDocumentVerifier> verifierFor(const TestKey& key) {
    return std::make_shared<const SignedDocumentVerifier>(
        *SignedDocumentVerifier::fromKeyTable({{"k1", key.publicKeyBase64()}}, kEndpoint));
}

// A fresh folder below the test output folder, removed by the destructor.
struct ScratchFolder {
    std::filesystem::path path;
    ScratchFolder() {
        // The process id separates test programs running at the same time, and the counter
        // separates folders within one program.
        path = std::filesystem::temp_directory_path() /
               ("tarnix-update-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++));
        // A process id can come round again, so a folder left by an earlier run is cleared first.
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~ScratchFolder() { std::filesystem::remove_all(path); }
    static int& counter() {
        static int n = 0;
        return n;
    }
};

}  // namespace tarnix::testing
